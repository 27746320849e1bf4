// The few Mini-XML calls the structure models make, in the shape of the
// library's version-4 interface (options argument, descend-all search), on
// whichever major version is installed. Files are XML 1.0; indentation and
// comments between elements do not change what is found.
#ifndef OPTRELL_OPTRELLMXML_HH
#define OPTRELL_OPTRELLMXML_HH

#include <mxml.h>

#include <cstdio>
#include <string>

namespace OptrellMxml {

// Load options stand for version 4's mxml_options_t; none are needed here.
struct Options {};

mxml_node_t* LoadFile(mxml_node_t* top, const Options* options, FILE* fp);
mxml_node_t* LoadString(mxml_node_t* top, const Options* options, const char* text);
bool SaveFile(mxml_node_t* node, const Options* options, FILE* fp);
std::string SaveString(mxml_node_t* node, const Options* options);
// Descending search below (and not beyond) top, first match in document order.
mxml_node_t* FindElement(mxml_node_t* node, mxml_node_t* top, const char* element, const char* attr = nullptr,
                         const char* value = nullptr);
// The first matching element of a loaded document, the root included (a file
// without a declaration loads as its root element).
mxml_node_t* FindInDocument(mxml_node_t* doc, const char* element, const char* attr = nullptr,
                            const char* value = nullptr);
// The first element of a document (or the node itself when it is one).
mxml_node_t* FirstElement(mxml_node_t* node);

}  // namespace OptrellMxml

#endif
