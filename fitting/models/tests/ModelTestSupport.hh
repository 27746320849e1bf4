// Shared helpers of the structure-model tests: temporary folders and files,
// and XML elements parsed from text.
#ifndef OPTRELL_MODELTESTSUPPORT_HH
#define OPTRELL_MODELTESTSUPPORT_HH

#include "fitting/models/OptrellMxml.hh"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

// Folder that lives as long as the object: mkdtemp fills in the X's in place, hence the writable
// array, and the destructor removes everything below it.
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/optrell_models_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const std::string& name, const std::string& text) const {
        const std::string p = path + "/" + name;
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the path is returned.
        std::ofstream(p) << text;
        return p;
    }
};

struct Xml {
    mxml_node_t* doc;
    mxml_node_t* element;
    explicit Xml(const std::string& text)
        : doc(OptrellMxml::LoadString(nullptr, nullptr, text.c_str())), element(OptrellMxml::FirstElement(doc)) {}
    ~Xml() {
        if (doc) mxmlDelete(doc);
    }
    // The marker keeps a missing attribute distinct from an empty one.
    std::string attr(const char* name) const {
        const char* v = mxmlElementGetAttr(element, name);
        return v ? v : "<absent>";
    }
};

#endif
