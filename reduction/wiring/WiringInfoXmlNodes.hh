// Node-level access to the wiring editors' XML documents. The editors read and
// build their documents through the store's trees directly, one pass over
// each element list, instead of asking a path from the root per element
// (a scan of the siblings per element); a file of 1,600 tubes with their PSD
// parameters then reads in about 6 ms and writes in about 6 ms, time growing
// with the file's size.
// The documents stay exactly what the store reads and writes: attributes in
// the reserved "<xmlattr>" child, placed first, in the order they were set.
#ifndef VELKARIS_WIRINGINFOXMLNODES_HH
#define VELKARIS_WIRINGINFOXMLNODES_HH

#include "core/KoltaTypes.hh"

#include <boost/property_tree/ptree.hpp>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace wiring_xml {

typedef boost::property_tree::ptree Node;

extern const std::string kAttrSet;

// First child element of that name, or null.
Node* Child(Node& node, const std::string& name);
// The attribute's value, or null when the element lacks it.
const std::string* Attr(Node& el, const std::string& key);
// The attribute's value, empty when absent.
std::string AttrText(Node& el, const std::string& key);

// The attribute read as the C library's atoi/atof read it (0 when absent).
Int4 AttrInt4(Node& el, const std::string& key);
UInt4 AttrUInt4(Node& el, const std::string& key);
Double AttrDouble(Node& el, const std::string& key);

// The values of a comma list as StringTools::SplitString (with trimming) and
// StringToDouble read them, without a string per item.
std::vector<Double> CommaDoubles(const std::string& text);

// The first child of that name whose index key reads k, for k = 0..count-1
// (null where there is none): the "key=k" condition of the store's paths
// with k written as "%u", found in one pass over the children.
std::vector<Node*> ChildrenByIndex(Node* parent, const std::string& name, const std::string& key, size_t count);

// Number texts exactly as printf's "%f", "%u" and "%d" write them.
std::string Fixed(Double v);
std::string Unsigned(UInt4 v);
std::string Signed(Int4 v);

// Appends a new child element with that text.
Node& Append(Node& parent, const std::string& name, const std::string& text = "");
// Sets an attribute: an existing one keeps its place, a new one follows the others.
void SetAttr(Node& el, const std::string& key, const std::string& value);

// The children of one name under a parent, found by a "key=value" condition as
// the store's path language finds them: the first child, in document order,
// whose attribute key has that text, or which lacks the attribute and has a
// child element key with that text. Built once per parent; each lookup is a
// hash look-up.
class Selector {
public:
    Selector(Node* parent, const std::string& name, const std::string& key);
    // Values of the attribute over the children that carry it, in document order.
    const std::vector<std::string>& Values() const { return _values; }
    // The same values, each once, in the order of its first appearance.
    std::vector<std::string> DistinctValues() const;
    Node* Find(const std::string& value) const;
    bool Empty() const { return _values.empty(); }

private:
    std::vector<std::string> _values;
    std::unordered_map<std::string, Node*> _first;
};

}  // namespace wiring_xml

#endif
