#include "reduction/wiring/WiringInfoXmlNodes.hh"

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

Node& Append(Node& parent, const std::string& name, const std::string& text) {
    return parent.push_back(std::make_pair(name, Node(text)))->second;
}

void SetAttr(Node& el, const std::string& key, const std::string& value) {
    if (el.empty() || el.front().first != kAttrSet) el.push_front(std::make_pair(kAttrSet, Node()));
    Node& attrs = el.front().second;
    for (auto& a : attrs) {
        if (a.first == key) {
            a.second.data() = value;
            return;
        }
    }
    attrs.push_back(std::make_pair(key, Node(value)));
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
