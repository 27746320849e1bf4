#include "reduction/wiring/WiringInfoXmlNodes.hh"

#include "core/StringTools.hh"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_set>

namespace wiring_xml {

const std::string kAttrSet = "<xmlattr>";

Node* Child(Node& node, const std::string& name) {
    // Callers ask for sections and conditions among a handful of children.
    for (auto& ch : node) {
        if (ch.first == name) return &ch.second;
    }
    return nullptr;
}

const std::string* Attr(Node& el, const std::string& key) {
    if (el.empty() || el.front().first != kAttrSet) return nullptr;
    Node& attrs = el.front().second;
    for (auto& a : attrs) {
        if (a.first == key) return &a.second.data();
    }
    return nullptr;
}

std::string AttrText(Node& el, const std::string& key) {
    const std::string* v = Attr(el, key);
    return v == nullptr ? std::string() : *v;
}

Int4 AttrInt4(Node& el, const std::string& key) {
    const std::string* v = Attr(el, key);
    return v == nullptr ? 0 : StringTools::ReadInt4(v->c_str());
}

UInt4 AttrUInt4(Node& el, const std::string& key) {
    const std::string* v = Attr(el, key);
    return v == nullptr ? 0 : StringTools::ReadUInt4(v->c_str());
}

Double AttrDouble(Node& el, const std::string& key) {
    const std::string* v = Attr(el, key);
    return v == nullptr ? 0.0 : std::atof(v->c_str());
}

namespace {

// An item of digits, signs, points and exponents read whole by from_chars is
// the value atof gives (both round correctly); anything else (a "+", hex,
// "inf", spaces inside, a tail atof ignores, a range error) is left to atof.
bool FastDouble(const char* b, const char* e, Double& v) {
    for (const char* p = b; p != e; ++p) {
        const char c = *p;
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E')) return false;
    }
    std::from_chars_result r = std::from_chars(b, e, v);
    return r.ec == std::errc() && r.ptr == e;
}

}  // namespace

std::vector<Double> CommaDoubles(const std::string& text) {
    std::vector<Double> out;
    std::string item;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        if (comma == std::string::npos) comma = text.size();
        Double v = 0.0;
        if (comma > pos && FastDouble(text.data() + pos, text.data() + comma, v)) {
            out.push_back(v);
            pos = comma + 1;
            continue;
        }
        item.clear();
        for (size_t i = pos; i < comma; ++i) {
            char c = text[i];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') item.push_back(c);
        }
        if (!item.empty()) out.push_back(std::atof(item.c_str()));
        pos = comma + 1;
    }
    return out;
}

namespace {

// k when the text is k written as "%u" and below count; else count.
size_t IndexOf(const std::string& text, size_t count) {
    if (text.empty() || text.size() > 19 || (text[0] == '0' && text.size() > 1)) return count;
    size_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return count;
        v = v * 10 + static_cast<size_t>(c - '0');
    }
    return v < count ? v : count;
}

// Every element is appended as a copy of an empty child that already holds
// its name: a property tree has no move, so a temporary pair would cost two
// more allocations and two frees per element. The names of the documents are
// a few tags; any beyond the first 64 are made on the spot.
const Node::value_type& Empty(const std::string& name) {
    thread_local std::vector<std::unique_ptr<Node::value_type> > items;
    thread_local std::unique_ptr<Node::value_type> spare;
    for (const auto& v : items) {
        if (v->first == name) return *v;
    }
    if (items.size() >= 64) {
        spare.reset(new Node::value_type(name, Node()));
        return *spare;
    }
    items.emplace_back(new Node::value_type(name, Node()));
    return *items.back();
}

}  // namespace

std::vector<Node*> ChildrenByIndex(Node* parent, const std::string& name, const std::string& key, size_t count) {
    std::vector<Node*> out(count, nullptr);
    if (parent == nullptr) return out;
    for (auto& ch : *parent) {
        if (ch.first != name) continue;
        const std::string* v = Attr(ch.second, key);
        if (v == nullptr) {
            Node* c = Child(ch.second, key);
            if (c == nullptr) continue;
            v = &c->data();
        }
        size_t k = IndexOf(*v, count);
        if (k < count && out[k] == nullptr) out[k] = &ch.second;
    }
    return out;
}

// to_chars gives the digits of "%f" (both exact to the last decimal) without
// the format parsing of printf, which was a tenth of the document build.
std::string Fixed(Double v) {
    char buf[400];
    if (std::isfinite(v)) {
        std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
        if (r.ec == std::errc()) return std::string(buf, r.ptr);
    }
    std::snprintf(buf, sizeof buf, "%f", v);
    return buf;
}

std::string Unsigned(UInt4 v) {
    char buf[16];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string Signed(Int4 v) {
    char buf[16];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

Node& Append(Node& parent, const std::string& name, const std::string& text) {
    Node& el = parent.push_back(Empty(name))->second;
    if (!text.empty()) el.data() = text;
    return el;
}

void SetAttr(Node& el, const std::string& key, const std::string& value) {
    if (el.empty() || el.front().first != kAttrSet) el.push_front(Empty(kAttrSet));
    Node& attrs = el.front().second;
    for (auto& a : attrs) {
        if (a.first == key) {
            a.second.data() = value;
            return;
        }
    }
    attrs.push_back(Empty(key))->second.data() = value;
}

Selector::Selector(Node* parent, const std::string& name, const std::string& key) {
    if (parent == nullptr) return;
    for (auto& ch : *parent) {
        if (ch.first != name) continue;
        const std::string* v = Attr(ch.second, key);
        if (v != nullptr) {
            _values.push_back(*v);
            _first.emplace(*v, &ch.second);
            continue;
        }
        Node* c = Child(ch.second, key);
        if (c != nullptr) _first.emplace(c->data(), &ch.second);
    }
}

std::vector<std::string> Selector::DistinctValues() const {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const std::string& v : _values) {
        if (seen.insert(v).second) out.push_back(v);
    }
    return out;
}

Node* Selector::Find(const std::string& value) const {
    auto hit = _first.find(value);
    return hit == _first.end() ? nullptr : hit->second;
}

}  // namespace wiring_xml
