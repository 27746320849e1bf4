/*
 * Keeps several XML documents, each a Boost property tree stored under a key, and reads, searches,
 * edits and writes them by path. Loading runs through ParseXml, which builds the tree aside, and
 * _store, which puts it in the map. Many calls come in layers: one takes the current key, the next
 * looks up the tree, the last works on a node. Paths pass through _trimPath, which rewrites them
 * with dots and commas, before _getNode or _lastSegmentParent walks them. The map holds bare
 * pointers that this class frees. Python.h stands first because Python wants it before the
 * standard headers.
 */
#include <Python.h>

#include "facility/BoostXmlParser.hh"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <new>
#include <sstream>

using boost::property_tree::ptree;

namespace {

const std::string kAttrSet = "<xmlattr>";
const std::string kComment = "<xmlcomment>";
const std::string kAutoKey = "BOOSTXMLPARSERKEY";
const std::string kStringKey = "stringxml";

// The reader, the writer and the tree's own destructor recurse once per
// element level; a document nested deeper than this (never a real description
// file; 50000 levels overflowed the stack) is refused before it is parsed.
const size_t kMaxDepth = 2000;

// First child of that name in document order. A short child list is scanned
// (the attribute set comes first); a long one asks the name index, whose
// equal names keep insertion order, and scans only when the name repeats,
// since insertion order is document order only while children are appended.
// Against two index look-ups per step a condition query on one element of a
// 10^5-element tree went from 470 to 350 ns.
ptree* FirstChild(ptree& node, const std::string& name) {
    if (node.size() > 8) {
        auto hit = node.find(name);
        if (hit == node.not_found()) return nullptr;
        auto next = std::next(hit);
        // The index sorts by name, so a different name in the next entry shows that this is the
        // only child called name.
        if (next == node.not_found() || next->first != name) return &hit->second;
    }
    for (auto& ch : node) {
        if (ch.first == name) return &ch.second;
    }
    return nullptr;
}

ptree* Attribute(ptree& el, const std::string& key) {
    ptree* attrs = FirstChild(el, kAttrSet);
    return attrs == nullptr ? nullptr : FirstChild(*attrs, key);
}

void SetAttribute(ptree& el, const std::string& key, const std::string& value) {
    ptree* attrs = FirstChild(el, kAttrSet);
    // The reader puts the attribute set first; created ones go there too.
    if (attrs == nullptr) attrs = &el.insert(el.begin(), std::make_pair(kAttrSet, ptree()))->second;
    ptree* a = FirstChild(*attrs, key);
    // An attribute that exists keeps its place and only changes its value, so this function does
    // not make a name occur twice.
    if (a != nullptr) {
        a->data() = value;
    } else {
        attrs->push_back(std::make_pair(key, ptree(value)));
    }
}

// Compares the first child of that name only: with two id children 1 and 2, the value 2 does not
// match.
bool ChildTextIs(ptree& el, const std::string& key, const std::string& value) {
    ptree* c = FirstChild(el, key);
    return c != nullptr && c->data() == value;
}

// Splits at each dot and keeps empty pieces: a..b gives a, an empty name and b, and an empty path
// gives one empty name. FollowCreate relies on seeing them to refuse such a path.
std::vector<std::string> Segments(const std::string& path) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t dot = path.find('.', start);
        out.push_back(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return out;
}

// Follows the segments without creating anything; null when a step fails.
ptree* Follow(ptree& start, const std::string& path) {
    // An empty path means the starting node itself; without this line it would be looked up as one
    // empty name.
    if (path.empty()) return &start;
    ptree* n = &start;
    for (const std::string& seg : Segments(path)) {
        // Takes the first child at every step and does not come back to a later one: if the first
        // of two b elements lacks c, then b.c fails even if the second has it.
        n = FirstChild(*n, seg);
        if (n == nullptr) return nullptr;
    }
    return n;
}

// Follows the segments, reusing the first child of each name and creating what
// is missing as a new last child. With newLast the last segment is always a
// new element. An empty segment names no element that could be written back
// as XML, so nothing is created for it and the result is null.
ptree* FollowCreate(ptree& start, const std::string& path, bool newLast) {
    std::vector<std::string> segs = Segments(path);
    // All names are checked before the first node is made, so a refused path leaves no half-built
    // branch.
    for (const std::string& s : segs) {
        if (s.empty()) return nullptr;
    }
    ptree* n = &start;
    for (size_t i = 0; i < segs.size(); ++i) {
        bool last = i + 1 == segs.size();
        ptree* c = (last && newLast) ? nullptr : FirstChild(*n, segs[i]);
        // A property tree keeps its children in nodes of their own, so pointers already taken stay
        // valid when a sibling is appended.
        if (c == nullptr) c = &n->push_back(std::make_pair(segs[i], ptree()))->second;
        n = c;
    }
    return n;
}

// One test of an element: with attribute set, key names an attribute, otherwise a child element
// whose text is compared.
struct Condition {
    bool attribute;
    std::string key;
    std::string value;
};

// False when a condition holds neither "=" nor ":".
bool ParseConditions(StringTools* st, const std::string& text, std::vector<Condition>& out) {
    for (const std::string& c : st->SplitString(text, ",", true)) {
        // The equals sign is looked for first, so a colon before it belongs to the name:
        // xml:lang=en asks for the attribute xml:lang, while name:abc asks for a child called name
        // with the text abc.
        size_t eq = c.find('=');
        if (eq != std::string::npos) {
            out.push_back({true, c.substr(0, eq), c.substr(eq + 1)});
            continue;
        }
        size_t colon = c.find(':');
        if (colon == std::string::npos) return false;
        out.push_back({false, c.substr(0, colon), c.substr(colon + 1)});
    }
    return true;
}

// The search takes an empty attribute value as "any value"; removal does not.
bool Meets(ptree& el, const std::vector<Condition>& conds, bool emptyMatchesAny) {
    for (const Condition& c : conds) {
        if (c.attribute) {
            ptree* a = Attribute(el, c.key);
            // An attribute that is present decides the condition alone. When it is missing, the
            // same key is tried as a child element, so id=3 also accepts an element with a child
            // id of text 3.
            if (a != nullptr) {
                if (!((emptyMatchesAny && c.value.empty()) || a->data() == c.value)) return false;
                continue;
            }
        }
        if (!ChildTextIs(el, c.key, c.value)) return false;
    }
    // An element meets an empty list of conditions, which lets _eraseNode use the same test for a
    // bare name.
    return true;
}

inline bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Deepest element nesting of a text, counted the way the reader nests: start
// tags open, end tags close, empty-element tags, comments, CDATA, processing
// instructions and the document type declaration do not nest. Unknown or
// broken markup counts as opening, so the figure never falls below the
// reader's own depth.
size_t NestingDepth(const char* p, const char* end) {
    // Works on the text alone, since the depth has to be known before anything recurses. An outer
    // element holding an empty-element tag and a normal child gives 2: the outer one counts 1, the
    // empty one nothing, the child 2.
    size_t depth = 0, deepest = 0;
    auto skipTo = [&](const char* from, const char* mark) -> const char* {
        std::string m(mark);
        const char* hit = std::search(from, end, m.begin(), m.end());
        return hit == end ? end : hit + m.size();
    };
    while (p < end) {
        const char* lt = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
        if (lt == nullptr) break;
        p = lt + 1;
        if (p >= end) break;
        if (*p == '!') {
            if (end - p >= 3 && p[1] == '-' && p[2] == '-') {
                p = skipTo(p + 3, "-->");
            } else if (end - p >= 8 && std::memcmp(p, "![CDATA[", 8) == 0) {
                p = skipTo(p + 8, "]]>");
            } else if (end - p >= 9 && std::memcmp(p, "!DOCTYPE", 8) == 0 && IsXmlSpace(p[8])) {
                // The internal subset in brackets may hold ">".
                while (p < end && *p != '>') {
                    if (*p++ != '[') continue;
                    // Brackets are counted because the subset may nest them; a closing angle
                    // bracket inside is passed over until the count is back at 0.
                    for (int open = 1; p < end && open > 0; ++p) {
                        if (*p == '[') ++open;
                        else if (*p == ']') --open;
                    }
                }
                if (p < end) ++p;
            } else {
                p = skipTo(p + 1, ">");
            }
        } else if (*p == '?') {
            p = skipTo(p + 1, "?>");
        } else if (*p == '/') {
            // A surplus end tag must not take the unsigned count below 0, where it would wrap to a
            // huge depth.
            if (depth > 0) --depth;
            p = skipTo(p + 1, ">");
        } else {
            // A quote starts a value only after "=": elsewhere in a tag it is a
            // name character or an error, and the reader stops at errors.
            const char* q = p;
            while (q < end && !IsXmlSpace(*q) && *q != '/' && *q != '>' && *q != '?' && *q != '\0') ++q;
            bool selfClosing = false;
            while (q < end) {
                while (q < end && IsXmlSpace(*q)) ++q;
                if (q >= end || *q == '>' || *q == '/') {
                    // Only a slash directly followed by the closing bracket makes an empty
                    // element; a lone slash counts as an opening tag.
                    selfClosing = q + 1 < end && q[0] == '/' && q[1] == '>';
                    break;
                }
                const char* name = q;
                while (q < end && !IsXmlSpace(*q) && !std::strchr("/<>=?!", *q) && *q != '\0') ++q;
                while (q < end && IsXmlSpace(*q)) ++q;
                if (q == name || q >= end || *q != '=') break;
                ++q;
                while (q < end && IsXmlSpace(*q)) ++q;
                if (q >= end || (*q != '"' && *q != '\'')) break;
                // Jumps to the matching quote, so that a slash or bracket inside the value is not
                // taken for the end of the tag. A quote that is never closed counts the tag as
                // open and ends the scan.
                const char* close = static_cast<const char*>(std::memchr(q + 1, *q, static_cast<size_t>(end - q - 1)));
                if (close == nullptr) {
                    q = end;
                    break;
                }
                q = close + 1;
            }
            if (!selfClosing && ++depth > deepest) deepest = depth;
            p = q;
        }
    }
    return deepest;
}

namespace rx = boost::property_tree::detail::rapidxml;

// Empty children to copy from, one per element or attribute name of a
// document. A child is appended as a copy of a value that already holds its
// name: a property tree has no move, so a temporary pair would cost two more
// allocations and two frees per node (on a wiring file of 1,600 tubes the
// temporaries were a fifth of the read).
class EmptyChildren {
public:
    // Once the table is full, the reference for a name outside it is good only until the next such
    // name, which replaces _spare; AddReaderNode copies it into the tree at once. The search is a
    // linear pass over at most 64 names, comparing length and bytes.
    const ptree::value_type& Get(const char* name, size_t size) {
        for (const auto& v : _items) {
            if (v->first.size() == size && std::memcmp(v->first.data(), name, size) == 0) return *v;
        }
        // A document of many distinct names keeps the first ones only.
        if (_items.size() >= kMaxNames) {
            _spare.reset(new ptree::value_type(std::string(name, size), ptree()));
            return *_spare;
        }
        // Held by pointer, so a reference given out earlier stays valid when the vector grows.
        _items.emplace_back(new ptree::value_type(std::string(name, size), ptree()));
        return *_items.back();
    }
    const ptree::value_type& Get(const std::string& name) { return Get(name.data(), name.size()); }

private:
    static const size_t kMaxNames = 64;
    std::vector<std::unique_ptr<ptree::value_type> > _items;
    std::unique_ptr<ptree::value_type> _spare;
};

// One reader node into the tree, as the library's own XML reader builds it
// (text concatenated into the element's value, attributes under "<xmlattr>",
// comments as "<xmlcomment>" children).
void AddReaderNode(rx::xml_node<char>* node, ptree& pt, EmptyChildren& empty) {
    switch (node->type()) {
    case rx::node_element: {
        ptree& el = pt.push_back(empty.Get(node->name(), node->name_size()))->second;
        // Attributes go in before the child nodes, which makes the set the first child, where a
        // scan in FirstChild meets it soonest. An element without attributes gets no set.
        if (node->first_attribute() != nullptr) {
            ptree& attrs = el.push_back(empty.Get(kAttrSet))->second;
            for (rx::xml_attribute<char>* a = node->first_attribute(); a != nullptr; a = a->next_attribute()) {
                ptree& v = attrs.push_back(empty.Get(a->name(), a->name_size()))->second;
                v.data().assign(a->value(), a->value_size());
            }
        }
        for (rx::xml_node<char>* c = node->first_node(); c != nullptr; c = c->next_sibling()) {
            // One level of recursion for each level of elements, which the check against kMaxDepth
            // in ParseXml keeps within bounds.
            AddReaderNode(c, el, empty);
        }
        break;
    }
    case rx::node_data:
    case rx::node_cdata:
        // Text on both sides of a child is joined: ab, a child, then cd leaves the value abcd on
        // the element, without a record of where the child stood.
        pt.data().append(node->value(), node->value_size());
        break;
    case rx::node_comment: {
        ptree& c = pt.push_back(empty.Get(kComment))->second;
        c.data().assign(node->value(), node->value_size());
        break;
    }
    default:
        break;
    }
}

// Scratch memory of the reader's nodes for one large document: a few large
// chunks, bump-allocated and released whole after the read, where the
// reader's own pool would take a small allocation after another. The nodes
// take about five times the text. Small documents keep the reader's pool.
class ReaderArena {
public:
    // Six times the text, but between 2 MiB and 256 MiB: 10 MiB of text takes a chunk of 60 MiB,
    // 100 MiB of text starts with 256 MiB and adds chunks as needed.
    explicit ReaderArena(size_t textSize) : _chunk(std::min<size_t>(std::max<size_t>(textSize * 6, 2u << 20), 256u << 20)) {}
    ~ReaderArena() {
        for (void* c : _chunks) std::free(c);
    }
    ReaderArena(const ReaderArena&) = delete;
    ReaderArena& operator=(const ReaderArena&) = delete;

    void* Allocate(size_t n) {
        // Rounds up to a multiple of 16, so 20 becomes 32 and each piece starts at a multiple of
        // 16 from the start of its chunk.
        n = (n + 15) & ~static_cast<size_t>(15);
        if (n > _left) {
            // What is left of the old chunk is given up. A request above the usual size gets a
            // chunk of its own length.
            size_t size = std::max(n, _chunk);
            void* p = std::malloc(size);
            // The reader does not expect a null from its allocator; the exception ends up in
            // ParseXml, which returns false.
            if (p == nullptr) throw std::bad_alloc();
            _chunks.push_back(p);
            _next = static_cast<char*>(p);
            _left = size;
        }
        void* p = _next;
        _next += n;
        _left -= n;
        return p;
    }

    // The reader takes plain functions; the arena of the running read is
    // found through the thread.
    static thread_local ReaderArena* current;
    static void* Alloc(std::size_t n) { return current->Allocate(n); }
    // Pieces are not returned singly; the destructor frees the chunks.
    static void Free(void*) {}

private:
    size_t _chunk;
    std::vector<void*> _chunks;
    char* _next = nullptr;
    size_t _left = 0;
};
thread_local ReaderArena* ReaderArena::current = nullptr;

const size_t kArenaFrom = 1u << 20;

// Parses XML text (changed in place) into tree; false on any reader error.
// The same reader flags as the library's read_xml with trim_whitespace,
// without its character-by-character copy of the input. It
// resolves only the predefined and numeric character references: it fetches
// no external entity and opens no file named inside the document.
bool ParseXml(std::vector<char>& text, ptree& tree) {
    if (NestingDepth(text.data(), text.data() + text.size()) > kMaxDepth) return false;
    // The reader takes a null-terminated text and finds the end by it.
    text.push_back('\0');
    try {
        // Declared before the document and so destroyed after it: the document still walks its
        // memory blocks while it is torn down, and those lie in the arena.
        std::unique_ptr<ReaderArena> arena;
        rx::xml_document<char> doc;
        if (text.size() >= kArenaFrom) {
            arena.reset(new ReaderArena(text.size()));
            ReaderArena::current = arena.get();
            doc.set_allocator(ReaderArena::Alloc, ReaderArena::Free);
        }
        // The nodes point into the text instead of copying it, so text has to stay as it is until
        // the loop below has copied them.
        doc.parse<rx::parse_normalize_whitespace | rx::parse_trim_whitespace | rx::parse_comment_nodes>(text.data());
        ptree local;
        EmptyChildren empty;
        for (rx::xml_node<char>* child = doc.first_node(); child != nullptr; child = child->next_sibling()) {
            AddReaderNode(child, local, empty);
        }
        // Reached only when everything worked; an error leaves the caller's tree as it was.
        tree.swap(local);
        return true;
    } catch (...) {
        return false;
    }
}

// A directory or an unreadable file is a reading error, not an empty
// document. The buffer is sized once from the file's length (plus the
// terminator the reader needs), so a large file is neither copied nor
// touched twice while it grows.
bool ReadFile(const std::string& name, std::vector<char>& out) {
    FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) return false;
    struct stat st;
    // The length is only a hint for the reservation. The loop below reads to the end whatever it
    // says, and something that is not a regular file has no useful length.
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) out.reserve(static_cast<size_t>(st.st_size) + 1);
    char chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    // Opening a directory for reading can succeed on POSIX systems; the error then shows at the
    // first read and is told from a normal end of file here.
    bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

}  // namespace

BoostXmlParser::BoostXmlParser() { Initialize(); }

BoostXmlParser::BoostXmlParser(std::string xmlfile) {
    Initialize();
    // The result is not passed on; PutSize is 0 if the document could not be read.
    Load(xmlfile);
}

BoostXmlParser::BoostXmlParser(std::string key, std::string xmlfile) {
    Initialize();
    Load(key, xmlfile);
}

BoostXmlParser::~BoostXmlParser() {
    // Frees the trees first: the map holds bare pointers and is still needed to reach them.
    Clear("", false);
    delete _trees;
    delete _st;
}

void BoostXmlParser::Initialize() {
    _MessageTop = "BoostXmlParser::";
    _currentKey = "";
    // Both helpers must exist before Load runs, which is why each constructor starts with this
    // method.
    _st = new StringTools();
    _trees = new Map<ptree*>();
    _isQuiet = false;
    _isLoadXmlString = false;
    _isDebugMode = false;
}

// A gated message is dropped in quiet mode; the others appear regardless. The text goes to
// standard output, not to stderr.
void BoostXmlParser::_say(bool gated, const std::string& text) {
    if (gated && _isQuiet) return;
    std::cout << _MessageTop << text << std::endl;
}

void BoostXmlParser::_echo(const std::vector<std::string>& list) {
    if (!_isDebugMode) return;
    for (const std::string& s : list) std::cout << s << ",";
    std::cout << std::endl;
}

ptree* BoostXmlParser::_tree(const std::string& key) {
    const Int4 i = _trees->_Check(key);
    return i < 0 ? nullptr : _trees->Put(static_cast<UInt4>(i));
}

void BoostXmlParser::_store(const std::string& key, ptree* tree) {
    const Int4 i = _trees->_Check(key);
    if (i >= 0) {
        // The old tree is freed with everything in it, so node pointers handed out for this key by
        // PutNode or PutFoundChildNodes end here. The entry is removed as well because the map
        // refuses a key it already holds.
        delete _trees->Put(static_cast<UInt4>(i));
        _trees->Remove(static_cast<UInt4>(i));
    }
    _trees->Add(key, tree);
}

std::string BoostXmlParser::_MakeNewKey() {
    // Numbered from the count of trees, skipping numbers in use, so an
    // automatic key never replaces a stored document.
    UInt4 n = PutSize();
    std::string key;
    do {
        // If automatic keys 0, 1 and 2 were given and the first tree was cleared, the count is 2;
        // number 2 is in use, so the new key ends in 3.
        key = kAutoKey + _st->UInt4ToString(n++);
    } while (hasKey(key));
    return key;
}

// ---- loading -------------------------------------------------------------------

bool BoostXmlParser::Load(std::string arg) {
    // Text is recognised by its XML declaration alone. A document without one is taken for a file
    // name here and has to go through LoadFromString.
    if (arg.compare(0, 5, "<?xml") == 0) {
        _isLoadXmlString = true;
        return LoadFromString(arg);
    }
    _isLoadXmlString = false;
    std::string key = _MakeNewKey();
    _currentKey = key;
    return Load(key, arg);
}

bool BoostXmlParser::Load(std::string key, std::string arg) {
    if (arg.compare(0, 5, "<?xml") == 0) {
        _isLoadXmlString = true;
        return LoadFromString(key, arg);
    }
    _isLoadXmlString = false;
    ptree* tree = new ptree();
    std::vector<char> text;
    // The tree is built aside and stored only on success, so a failed read leaves a document
    // already under this key untouched.
    if (!ReadFile(arg, text) || !ParseXml(text, *tree)) {
        delete tree;
        return false;
    }
    _store(key, tree);
    _currentKey = key;
    return true;
}

bool BoostXmlParser::LoadFromString(std::string xmlstring) {
    // Texts loaded without a key share this one, so each replaces the one before.
    _currentKey = kStringKey;
    return LoadFromString(kStringKey, xmlstring);
}

bool BoostXmlParser::LoadFromString(std::string key, std::string xmlstring) {
    ptree* tree = new ptree();
    std::vector<char> text;
    // Leaves room for the terminator that ParseXml appends, which avoids a second copy of the
    // text.
    text.reserve(xmlstring.size() + 1);
    text.assign(xmlstring.begin(), xmlstring.end());
    if (!ParseXml(text, *tree)) {
        delete tree;
        return false;
    }
    _store(key, tree);
    _currentKey = key;
    _isLoadXmlString = true;
    return true;
}

bool BoostXmlParser::isLoadXmlString() { return _isLoadXmlString; }

// ---- keys and trees --------------------------------------------------------------

bool BoostXmlParser::CreateNewTree(std::string key) {
    if (key.empty()) {
        key = _MakeNewKey();
        _currentKey = key;
    }
    if (hasKey(key)) {
        _say(false, " Already this key is used; ( key= " + key + ")");
        return false;
    }
    _trees->Add(key, new ptree());
    _currentKey = key;
    return true;
}

bool BoostXmlParser::CopyTree(std::string org_key, std::string new_key) {
    ptree* org = _tree(org_key);
    if (org == nullptr) {
        _say(true, "ChangeCurrent failed : cannot find such a key (" + org_key + ")");
        return false;
    }
    ptree* copy = new ptree(*org);
    const bool inUse = hasKey(new_key);
    // A key in use is refused by the map with its own message; the tree
    // already stored under it stays and becomes current all the same.
    _trees->Add(new_key, copy);
    // The map has not taken the copy, so it still has to be freed here.
    if (inUse) delete copy;
    _currentKey = new_key;
    return !inUse;
}

bool BoostXmlParser::ChangeCurrent(std::string key) {
    if (!hasKey(key)) {
        _say(true, "ChangeCurrent failed : cannot find such a key (" + key + ")");
        return false;
    }
    _currentKey = key;
    return true;
}

std::string BoostXmlParser::PutCurrentKey() { return _currentKey; }

std::vector<std::string> BoostXmlParser::PutKeys() {
    std::vector<std::string> keys;
    keys.reserve(_trees->Size());
    for (UInt4 i = 0; i < _trees->Size(); ++i) keys.push_back(_trees->PutKey(i));
    return keys;
}

UInt4 BoostXmlParser::PutSize() { return _trees->Size(); }

bool BoostXmlParser::hasKey(std::string key) { return _tree(key) != nullptr; }

void BoostXmlParser::Clear(std::string key, bool isForced) {
    // An empty key clears all trees; each is deleted before the map forgets its pointer.
    if (key.empty()) {
        for (UInt4 i = 0; i < _trees->Size(); ++i) delete _trees->Put(i);
        _trees->Clear();
        return;
    }
    const Int4 i = _trees->_Check(key);
    if (i >= 0) {
        delete _trees->Put(static_cast<UInt4>(i));
        _trees->Remove(static_cast<UInt4>(i));
        return;
    }
    if (!isForced) _say(true, " No such key (" + key + ")");
}

// ---- writing ---------------------------------------------------------------------

bool BoostXmlParser::Save(std::string path) {
    if (_currentKey.empty()) {
        _say(true, "Save:: no current tree");
        return false;
    }
    return Save(_currentKey, path);
}

bool BoostXmlParser::Save(std::string key, std::string path) {
    ptree* tree = _tree(key);
    if (tree == nullptr) {
        _say(true, "Save : invalid key = " + key);
        return false;
    }
    boost::property_tree::write_xml(path, *tree, std::locale(),
                                    boost::property_tree::xml_writer_make_settings<std::string>(' ', 4, "utf-8"));
    return true;
}

std::string BoostXmlParser::OutToString(std::string key, std::string path, bool withIndent) {
    // An empty key stands for the current one; the shorter overloads rely on this and pass an
    // empty string.
    if (key.empty()) {
        if (_currentKey.empty()) {
            _say(true, "OutToString:: no current tree");
            return "";
        }
        key = _currentKey;
    }
    ptree* tree = _tree(key);
    if (tree == nullptr) {
        _say(true, "OutToString : invalid key = " + key);
        return "";
    }
    // With a path, the writer treats the element found as the top of a document, so what is inside
    // it comes out, without its own tag or attributes.
    ptree* subject = tree;
    if (!path.empty()) {
        path = _trimPath(path);
        bool found = false;
        subject = _getNode(*tree, path, found, false);
        if (!found) {
            _say(true, "OutToString : path not found : " + path);
            return "";
        }
    }
    // Writing reads the subject only, so no copy of it is needed.
    std::ostringstream out;
    try {
        boost::property_tree::write_xml(
            out, *subject,
            boost::property_tree::xml_writer_make_settings<std::string>(' ', withIndent ? 4 : 0, "utf-8"));
    } catch (...) {
        return "";
    }
    return out.str();
}

std::string BoostXmlParser::OutToString(std::string path, bool withIndent) {
    return OutToString(std::string(), path, withIndent);
}

std::string BoostXmlParser::OutToString(bool withIndent) {
    return OutToString(std::string(), std::string(), withIndent);
}

std::string BoostXmlParser::OutAllToString(bool withIndent) {
    // The whole of the current tree, not all the trees.
    return OutToString(std::string(), std::string(), withIndent);
}

std::string BoostXmlParser::OutAllToString(std::string key, bool withIndent) {
    return OutToString(key, std::string(), withIndent);
}

// ---- editing ---------------------------------------------------------------------

bool BoostXmlParser::AddElement(std::string key, std::string path, std::string cont) {
    ptree* tree = _tree(key);
    if (tree == nullptr) {
        _say(false, "AddElement:: no key = " + key);
        return false;
    }
    path = _trimPath(path);
    bool found = false;
    // With create set, missing steps of the path are made, including an element that satisfies its
    // conditions.
    ptree* el = _getNode(*tree, path, found, true);
    if (!found) {
        _say(false, "AddElement::False to search path=" + path);
        return false;
    }
    // Replaces the text and leaves attributes and children alone.
    el->data() = cont;
    return true;
}

bool BoostXmlParser::AddElement(std::string path, std::string cont) {
    if (_currentKey.empty()) {
        _say(false, "AddElement:: no current tree");
        return false;
    }
    return AddElement(_currentKey, path, cont);
}

bool BoostXmlParser::AddElement(std::string key, std::string path, std::vector<std::string> attr_v,
                                std::vector<std::string> val_v) {
    ptree* tree = _tree(key);
    if (tree == nullptr) {
        _say(false, "AddToTree:: no key = " + key);
        return false;
    }
    path = _trimPath(path);
    // Refused before anything is created: a name without a value is a caller's slip.
    if (val_v.size() < attr_v.size()) {
        _say(false, "AddElement:: fewer values than attributes at path=" + path);
        return false;
    }
    bool found = false;
    ptree* el = _getNode(*tree, path, found, true);
    if (!found) {
        _say(false, "AddElement::False to search path=" + path);
        return false;
    }
    // Surplus values are ignored; a name given twice ends up with the last value.
    for (size_t i = 0; i < attr_v.size(); ++i) SetAttribute(*el, attr_v[i], val_v[i]);
    return true;
}

bool BoostXmlParser::AddElement(std::string path, std::vector<std::string> attr_v, std::vector<std::string> val_v) {
    if (_currentKey.empty()) {
        _say(false, "AddElement:: no current tree ");
        return false;
    }
    return AddElement(_currentKey, path, attr_v, val_v);
}

bool BoostXmlParser::_listsToStrings(PyObject* attr_v, PyObject* val_v, std::vector<std::string>& attrs,
                                     std::vector<std::string>& vals) {
    // The converter gives an empty vector for a list it refuses; setting no
    // attribute at all would then pass for success.
    if (CppToPython::IsList(attr_v) && CppToPython::IsList(val_v)) {
        CppToPython conv;
        attrs = conv.ListToStringVector(attr_v);
        vals = conv.ListToStringVector(val_v);
        // Two empty lists pass, since 0 equals 0; the element is then found or made without
        // setting an attribute.
        if (attrs.size() == static_cast<size_t>(PyList_Size(attr_v)) &&
            vals.size() == static_cast<size_t>(PyList_Size(val_v))) {
            return true;
        }
    }
    _say(false, "AddElement:: attribute names and values must be lists of strings");
    return false;
}

bool BoostXmlParser::AddElement(std::string key, std::string path, PyObject* attr_v, PyObject* val_v) {
    std::vector<std::string> attrs, vals;
    if (!_listsToStrings(attr_v, val_v, attrs, vals)) return false;
    return AddElement(key, path, attrs, vals);
}

bool BoostXmlParser::AddElement(std::string path, PyObject* attr_v, PyObject* val_v) {
    std::vector<std::string> attrs, vals;
    if (!_listsToStrings(attr_v, val_v, attrs, vals)) return false;
    return AddElement(path, attrs, vals);
}

bool BoostXmlParser::RemoveElement(std::string key, std::string path, std::string attr) {
    ptree* tree = _tree(key);
    if (tree == nullptr) {
        _say(true, "AddToTree:: no key = " + key);
        return false;
    }
    // Without attr the matching elements themselves go, with it only that attribute of each match.
    return _eraseNode(*tree, _trimPath(path), attr);
}

bool BoostXmlParser::RemoveElement(std::string path, std::string attr) {
    if (_currentKey.empty()) {
        _say(true, "RemoveElement:: no current tree");
        return false;
    }
    return RemoveElement(_currentKey, path, attr);
}

// ---- queries -----------------------------------------------------------------------

std::string BoostXmlParser::PutContent(std::string key, std::string path, std::string attr) {
    ptree* tree = _tree(key);
    if (tree == nullptr) {
        _say(true, "PutContent:: no key = " + key);
        return "";
    }
    return PutContent(tree, path, attr);
}

std::string BoostXmlParser::PutContent(std::string path, std::string attr) {
    if (_currentKey.empty()) {
        _say(true, "PutContent:: no current tree");
        return "";
    }
    return PutContent(_currentKey, path, attr);
}

std::string BoostXmlParser::PutContent(std::string path) { return PutContent(path, std::string()); }

std::string BoostXmlParser::PutContent(ptree* curNode, std::string path, std::string attr) {
    path = _trimPath(path);
    if (curNode == nullptr) {
        _say(true, "PutContent::False to search path=" + path);
        return "";
    }
    bool found = false;
    ptree* el = _getNode(*curNode, path, found, false);
    if (!found) {
        _say(true, "PutContent::False to search path=" + path);
        return "";
    }
    // An empty result may also mean an element with no text; hasPath tells that from a missing
    // path.
    if (attr.empty()) return el->data();
    ptree* a = Attribute(*el, attr);
    if (a == nullptr) {
        _say(true, "PutContent >> attribute(" + attr + ") is not existed in " + path + ".");
        return "";
    }
    return a->data();
}

std::string BoostXmlParser::putTextContent(std::string key, std::string path, std::string attr) {
    return PutContent(key, path, attr);
}

std::vector<std::string> BoostXmlParser::PutAttValList(std::string key, std::string path, std::string attr) {
    ptree* tree = _tree(key);
    if (tree == nullptr) {
        _say(true, "PutContent:: no key = " + key);
        return std::vector<std::string>();
    }
    return PutAttValList(tree, path, attr);
}

std::vector<std::string> BoostXmlParser::PutAttValList(std::string path, std::string attr) {
    if (_currentKey.empty()) {
        _say(true, "AddElement:: no current tree");
        return std::vector<std::string>();
    }
    return PutAttValList(_currentKey, path, attr);
}

bool BoostXmlParser::_lastSegmentParent(ptree& node, const std::string& path, ptree*& parent,
                                        std::string& parentPath, std::string& last) {
    // a.b.c splits into the parent a.b and the last name c. A single name leaves an empty parent
    // path, for which _getNode returns the starting node.
    size_t dot = path.rfind('.');
    parentPath = dot == std::string::npos ? std::string() : path.substr(0, dot);
    last = dot == std::string::npos ? path : path.substr(dot + 1);
    bool found = false;
    parent = _getNode(node, parentPath, found, false);
    return found;
}

std::vector<std::string> BoostXmlParser::PutAttValList(ptree* curNode, std::string path, std::string attr) {
    std::vector<std::string> out;
    if (curNode == nullptr) return out;
    ptree* parent = nullptr;
    std::string parentPath, last;
    if (!_lastSegmentParent(*curNode, _trimPath(path), parent, parentPath, last)) return out;
    for (auto& ch : *parent) {
        // The last segment is compared as a plain name; conditions are honoured in the segments
        // before it.
        if (ch.first != last) continue;
        ptree* a = Attribute(ch.second, attr);
        // Elements without the attribute are passed over, so the list can be shorter than the
        // number of elements and its positions need not match theirs.
        if (a != nullptr) out.push_back(a->data());
    }
    return out;
}

std::vector<std::string> BoostXmlParser::PutElemContList(std::string key, std::string path, std::string elename) {
    ptree* tree = _tree(key);
    if (tree == nullptr) {
        _say(true, "PutElemContList >>> no key = " + key);
        return std::vector<std::string>();
    }
    return PutElemContList(tree, path, elename);
}

std::vector<std::string> BoostXmlParser::PutElemContList(std::string path, std::string elename) {
    if (_currentKey.empty()) {
        _say(true, "PutElemContList >>> no current tree");
        return std::vector<std::string>();
    }
    return PutElemContList(_currentKey, path, elename);
}

std::vector<std::string> BoostXmlParser::PutElemContList(ptree* curNode, std::string path, std::string elename) {
    std::vector<std::string> out;
    ptree* parent = nullptr;
    std::string parentPath, last;
    if (curNode != nullptr && _lastSegmentParent(*curNode, _trimPath(path), parent, parentPath, last)) {
        for (auto& ch : *parent) {
            if (ch.first != last) continue;
            // Visits each matching element in turn and each of its children with that name, so two
            // elements holding two and one of them give three texts, in tree order.
            for (auto& g : ch.second) {
                if (g.first == elename) out.push_back(g.second.data());
            }
        }
    }
    _echo(out);
    return out;
}

std::vector<std::string> BoostXmlParser::PutChildrenElemNames(std::string key, std::string path) {
    ptree* tree = _tree(key);
    if (tree == nullptr) {
        _say(true, "PutChildrenElemNames >>> no key = " + key);
        return std::vector<std::string>();
    }
    return PutChildrenElemNames(tree, path);
}

std::vector<std::string> BoostXmlParser::PutChildrenElemNames(std::string path) {
    if (_currentKey.empty()) {
        _say(true, "PutChildElemNames >>> no current tree");
        return std::vector<std::string>();
    }
    return PutChildrenElemNames(_currentKey, path);
}

std::vector<std::string> BoostXmlParser::PutChildrenElemNames(ptree* curNode, std::string path) {
    std::vector<std::string> out;
    if (curNode != nullptr) {
        bool found = false;
        ptree* el = _getNode(*curNode, _trimPath(path), found, false);
        if (found) {
            // Repeats are kept, and the attribute set and comments appear under their reserved
            // names.
            for (auto& ch : *el) out.push_back(ch.first);
        }
    }
    _echo(out);
    return out;
}

std::vector<ptree*> BoostXmlParser::_selectByLastSegment(ptree& node, const std::string& path, bool& parentFound,
                                                        std::string& parentPath) {
    std::vector<ptree*> out;
    ptree* parent = nullptr;
    std::string last;
    parentFound = _lastSegmentParent(node, path, parent, parentPath, last);
    if (!parentFound) return out;
    // Reads one condition, on an attribute and by exact value: tube,id=3 selects the children tube
    // whose id is 3. Unlike Meets it does not turn to child text, and an empty value matches only
    // an empty attribute.
    size_t comma = last.rfind(',');
    if (comma == std::string::npos) {
        for (auto& ch : *parent) {
            if (ch.first == last) out.push_back(&ch.second);
        }
        return out;
    }
    std::string name = last.substr(0, comma);
    std::string cond = last.substr(comma + 1);
    size_t eq = cond.find('=');
    if (eq == std::string::npos) return out;
    std::string key = cond.substr(0, eq);
    std::string value = cond.substr(eq + 1);
    for (auto& ch : *parent) {
        if (ch.first != name) continue;
        ptree* a = Attribute(ch.second, key);
        if (a != nullptr && a->data() == value) out.push_back(&ch.second);
    }
    return out;
}

UInt4 BoostXmlParser::PutNumOfElements(std::string key, std::string path) {
    ptree* tree = _tree(key);
    if (tree == nullptr) {
        _say(true, "PutContent:: no key = " + key);
        return 0;
    }
    return PutNumOfElements(tree, path);
}

UInt4 BoostXmlParser::PutNumOfElements(std::string path) {
    if (_currentKey.empty()) {
        _say(true, "AddElement:: no current tree");
        return 0;
    }
    return PutNumOfElements(_currentKey, path);
}

UInt4 BoostXmlParser::PutNumOfElements(ptree* curNode, std::string path) {
    return static_cast<UInt4>(PutFoundChildNodes(curNode, path).size());
}

std::vector<ptree*> BoostXmlParser::PutFoundChildNodes(ptree* curNode, std::string path) {
    path = _trimPath(path);
    std::vector<ptree*> out;
    bool parentFound = false;
    size_t dot = path.rfind('.');
    // Worked out here as well, so that the message has a path when curNode is null and the
    // selection does not run.
    std::string parentPath = dot == std::string::npos ? std::string() : path.substr(0, dot);
    if (curNode != nullptr) out = _selectByLastSegment(*curNode, path, parentFound, parentPath);
    // A parent without matching children gives an empty list and no message.
    if (!parentFound) _say(true, "PutNumOfElements >> not found path=" + parentPath);
    return out;
}

bool BoostXmlParser::hasPath(std::string key, std::string path) {
    ptree* tree = _tree(key);
    if (tree == nullptr) {
        _say(true, "PutContent:: no key = " + key);
        return false;
    }
    return hasPath(tree, path);
}

bool BoostXmlParser::hasPath(std::string path) {
    if (_currentKey.empty()) {
        _say(true, "hasPath:: no current tree");
        return false;
    }
    return hasPath(_currentKey, path);
}

bool BoostXmlParser::hasPath(ptree* curNode, std::string path) {
    if (curNode == nullptr) return false;
    bool found = false;
    // Only found counts; a missing path is an answer here and prints nothing.
    _getNode(*curNode, _trimPath(path), found, false);
    return found;
}

ptree* BoostXmlParser::PutNode(std::string path, std::string attr) {
    if (_currentKey.empty()) {
        _say(true, "PutContent:: no current tree");
        return nullptr;
    }
    return PutNode(_currentKey, path, attr);
}

ptree* BoostXmlParser::PutNode(std::string key, std::string path, std::string attr) {
    ptree* tree = _tree(key);
    if (tree == nullptr) {
        _say(true, "PutContent:: no key = " + key);
        return nullptr;
    }
    return PutNode(tree, path, attr);
}

ptree* BoostXmlParser::PutNode(ptree* curNode, std::string path, std::string attr) {
    path = _trimPath(path);
    if (curNode == nullptr) {
        _say(true, "PutContent::False to search path=" + path);
        return nullptr;
    }
    bool found = false;
    ptree* el = _getNode(*curNode, path, found, false);
    if (!found) {
        _say(true, "PutContent::False to search path=" + path);
        return el;
    }
    // A missing attribute is only reported; the element is returned all the same.
    if (!attr.empty() && Attribute(*el, attr) == nullptr) {
        _say(true, "PutContent >> attribute(" + attr + ") is not existed in " + path + ".");
    }
    return el;
}

void BoostXmlParser::SetQuiet(bool isquiet) { _isQuiet = isquiet; }

void BoostXmlParser::SetDebugMode(bool isDebugMode) {
    _isDebugMode = isDebugMode;
    // The two modes are tied: leaving debug mode also silences the gated messages until SetQuiet
    // or this method turns them on again.
    _isQuiet = !isDebugMode;
}

// ---- path language -------------------------------------------------------------------

std::string BoostXmlParser::_trimPath(std::string path) {
    // /a/b[@id='3']/c becomes a.b,id=3.c: slashes turn into dots, the bracket into a comma and its
    // content, and the leading dot goes. Blanks are dropped everywhere, also inside a quoted
    // value.
    std::string p;
    p.reserve(path.size());
    for (char c : path) {
        if (c == ' ') continue;
        p.push_back(c == '/' ? '.' : c);
    }
    size_t open;
    // Each pass rewrites one bracket, so two in a row give two conditions: [@a='1'][@b='2']
    // becomes ,a=1,b=2.
    while ((open = p.find("[@")) != std::string::npos) {
        size_t close = p.find(']', open);
        if (close == std::string::npos) {
            std::cout << _MessageTop << "Invalid XPath format, not bracket:" << p << std::endl;
            break;
        }
        std::string inner;
        for (size_t i = open + 2; i < close; ++i) {
            if (p[i] != '\'' && p[i] != '"') inner.push_back(p[i]);
        }
        p = p.substr(0, open) + "," + inner + p.substr(close + 1);
    }
    if (!p.empty() && p.front() == '.') p.erase(0, 1);
    if (!p.empty() && p.back() == '.') p.pop_back();
    return p;
}

ptree* BoostXmlParser::_getNode(ptree& node, std::string path, bool& found, bool create) {
    // The caller must set found to false first, as this method only ever sets it to true. The
    // returned pointer is never null: after a failure it is the node at which the search, or its
    // last recursion, began.
    if (path.empty()) {
        found = true;
        return &node;
    }
    size_t comma = path.find(',');
    if (comma == std::string::npos) {
        // The plain search goes first; only if it fails does FollowCreate walk the existing part
        // again and add the rest.
        ptree* n = Follow(node, path);
        if (n == nullptr && create) n = FollowCreate(node, path, false);
        if (n == nullptr) return &node;
        found = true;
        return n;
    }

    // For a.b,id=3.c the head is a.b, the condition id=3 and the rest c. The conditions end at the
    // next dot.
    std::string head = path.substr(0, comma);
    std::string tail = path.substr(comma + 1);
    size_t dot = tail.find('.');
    std::string condText = tail.substr(0, dot);
    std::string rest = dot == std::string::npos ? std::string() : tail.substr(dot + 1);

    std::vector<Condition> conds;
    if (!ParseConditions(_st, condText, conds)) return &node;

    ptree* parent = &node;
    std::string name = head;
    size_t hdot = head.rfind('.');
    if (hdot != std::string::npos) {
        // The conditions are tested on the parent's children of that name in turn, not just on the
        // first. If the parent is missing, the whole dotted head stays as the name and normally
        // matches no child.
        ptree* p = Follow(node, head.substr(0, hdot));
        if (p != nullptr) {
            parent = p;
            name = head.substr(hdot + 1);
        }
    }

    for (auto& ch : *parent) {
        if (ch.first != name || !Meets(ch.second, conds, true)) continue;
        if (rest.empty()) {
            found = true;
            return &ch.second;
        }
        // The first element that meets the conditions is final: if the rest is missing under it,
        // it is made there or the search fails, and later siblings are not tried.
        return _getNode(ch.second, rest, found, create);
    }

    if (!create) return &node;
    // The last name is always a new element, so a sibling of the same name with other values is
    // not changed. The conditions are then written into it, so that the same path can find it next
    // time.
    ptree* el = FollowCreate(node, head, true);
    if (el == nullptr) return &node;
    for (const Condition& c : conds) {
        if (c.attribute) {
            SetAttribute(*el, c.key, c.value);
        } else {
            el->push_back(std::make_pair(c.key, ptree(c.value)));
        }
    }
    if (rest.empty()) {
        found = true;
        return el;
    }
    return _getNode(*el, rest, found, true);
}

bool BoostXmlParser::_eraseNode(ptree& node, std::string path, std::string attr) {
    if (path.empty()) return false;
    ptree* parent = nullptr;
    std::string parentPath, selector;
    if (!_lastSegmentParent(node, path, parent, parentPath, selector)) return false;

    std::string name = selector;
    std::vector<Condition> conds;
    size_t comma = selector.find(',');
    // Each condition after the first comma counts, so tube,id=3,type:A needs both to hold.
    if (comma != std::string::npos) {
        name = selector.substr(0, comma);
        if (!ParseConditions(_st, selector.substr(comma + 1), conds)) return false;
    }

    bool removed = false;
    for (auto it = parent->begin(); it != parent->end();) {
        if (it->first != name || !Meets(it->second, conds, false)) {
            ++it;
            continue;
        }
        if (attr.empty()) {
            // erase returns the following child, so the loop goes on through all matches without
            // stepping over one.
            it = parent->erase(it);
            removed = true;
            continue;
        }
        ptree* attrs = FirstChild(it->second, kAttrSet);
        if (attrs != nullptr && attrs->erase(attr) > 0) {
            removed = true;
            // The last attribute takes the empty set with it, so the element looks like one that
            // never had attributes.
            if (attrs->empty()) it->second.erase(kAttrSet);
        }
        ++it;
    }
    return removed;
}
