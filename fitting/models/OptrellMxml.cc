/*
 * Wraps Mini-XML so that loading, saving and searching behave alike under version 3 and version 4.
 * The preprocessor branch picks the library calls and the descend constant, and the functions
 * after it are common to both. A load without a parent may return a declaration node rather than
 * the root element, so callers go on to FindInDocument or FirstElement, which cope with either.
 */
#include "fitting/models/OptrellMxml.hh"

#include <cstdlib>
#include <cstring>

namespace OptrellMxml {

#if MXML_MAJOR_VERSION >= 4
mxml_node_t* LoadFile(mxml_node_t* top, const Options*, FILE* fp) { return mxmlLoadFile(top, nullptr, fp); }
mxml_node_t* LoadString(mxml_node_t* top, const Options*, const char* text) {
    return mxmlLoadString(top, nullptr, text);
}
bool SaveFile(mxml_node_t* node, const Options*, FILE* fp) { return mxmlSaveFile(node, nullptr, fp); }
static char* SaveAlloc(mxml_node_t* node) { return mxmlSaveAllocString(node, nullptr); }
static const int kDescend = MXML_DESCEND_ALL;
#else
// Text content is kept whole (opaque), as version 4 does by default. A
// document is loaded below a node of its own, so comments before the root
// element do not make it "a second root" as Mini-XML 3 would.
template <class Load>
static mxml_node_t* loadDocument(mxml_node_t* top, Load load) {
    // With a parent given, the new nodes are attached there and the result of the load itself is
    // returned.
    if (top != nullptr) return load(top);
    mxml_node_t* doc = mxmlNewElement(MXML_NO_PARENT, "?xml version=\"1.0\"?");
    // A failed load must delete the wrapper here, since the caller receives only null. On success
    // the wrapper is returned instead of the loaded node, which may be just a leading comment.
    if (load(doc) == nullptr) {
        mxmlDelete(doc);
        return nullptr;
    }
    return doc;
}
mxml_node_t* LoadFile(mxml_node_t* top, const Options*, FILE* fp) {
    return loadDocument(top, [fp](mxml_node_t* t) { return mxmlLoadFile(t, fp, MXML_OPAQUE_CALLBACK); });
}
mxml_node_t* LoadString(mxml_node_t* top, const Options*, const char* text) {
    return loadDocument(top, [text](mxml_node_t* t) { return mxmlLoadString(t, text, MXML_OPAQUE_CALLBACK); });
}
// Version 3 reports success as 0, so the comparison turns it into the true that version 4 returns.
bool SaveFile(mxml_node_t* node, const Options*, FILE* fp) { return mxmlSaveFile(node, fp, MXML_NO_CALLBACK) == 0; }
static char* SaveAlloc(mxml_node_t* node) { return mxmlSaveAllocString(node, MXML_NO_CALLBACK); }
static const int kDescend = MXML_DESCEND;
#endif

// An empty string is returned both for a null node and for a failed save.
std::string SaveString(mxml_node_t* node, const Options*) {
    if (node == nullptr) return std::string();
    char* s = SaveAlloc(node);
    if (s == nullptr) return std::string();
    std::string out(s);
    // The library allocated this buffer for the caller, so it is released once its text is copied.
    std::free(s);
    return out;
}

// The search starts after node and does not test node itself, so passing an earlier match
// continues from there.
mxml_node_t* FindElement(mxml_node_t* node, mxml_node_t* top, const char* element, const char* attr,
                         const char* value) {
    if (node == nullptr) return nullptr;
    return mxmlFindElement(node, top, element, attr, value, kDescend);
}

mxml_node_t* FindInDocument(mxml_node_t* doc, const char* element, const char* attr, const char* value) {
    if (doc == nullptr) return nullptr;
    // FindElement would miss a match on doc itself, so the same name and attribute test is made
    // here first. A null value accepts any value of attr.
    if (mxmlGetType(doc) == MXML_ELEMENT) {
        const char* name = mxmlGetElement(doc);
        if (name != nullptr && std::strcmp(name, element) == 0) {
            if (attr == nullptr) return doc;
            const char* v = mxmlElementGetAttr(doc, attr);
            if (v != nullptr && (value == nullptr || std::strcmp(v, value) == 0)) return doc;
        }
    }
    return FindElement(doc, doc, element, attr, value);
}

mxml_node_t* FirstElement(mxml_node_t* node) {
    if (node == nullptr) return nullptr;
    if (mxmlGetType(node) == MXML_ELEMENT) {
        const char* name = mxmlGetElement(node);
        // The declaration and comments are elements to Mini-XML 3.
        if (name != nullptr && name[0] != '?' && name[0] != '!') return node;
    }
    // Passing node as the top keeps the walk inside its subtree.
    for (mxml_node_t* n = mxmlWalkNext(node, node, kDescend); n != nullptr; n = mxmlWalkNext(n, node, kDescend)) {
        if (mxmlGetType(n) != MXML_ELEMENT) continue;
        const char* name = mxmlGetElement(n);
        if (name != nullptr && name[0] != '?' && name[0] != '!') return n;
    }
    return nullptr;
}

}  // namespace OptrellMxml
