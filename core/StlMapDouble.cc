#include "core/StlMapDouble.hh"

#include <algorithm>
#include <iostream>
#include <iterator>

namespace {

void ReportNotRegistered(const std::string& key) { std::cout << key << " is not registered in this map." << std::endl; }
void ReportIndexTooLarge() { std::cout << " The argument, index, is too large." << std::endl; }
void ReportHasNot(const std::string& key) { std::cout << key << " has not registered in this map." << std::endl; }

// One stand-in per thread, so a caller writing into it never disturbs another
// thread's failed look-up, and the next failure hands it out empty again.
std::vector<Double>& BlankForKey() {
    thread_local std::vector<Double> blank;
    blank.clear();
    return blank;
}
std::vector<Double>& BlankForIndex() {
    thread_local std::vector<Double> blank;
    blank.clear();
    return blank;
}
// Serves both forms of ref, so a miss in either one clears what the other returned earlier on the
// same thread.
std::vector<Double>& BlankForRef() {
    thread_local std::vector<Double> blank;
    blank.clear();
    return blank;
}

}  // namespace

StlMapDouble::Store::const_iterator StlMapDouble::_At(UInt4 index) const {
    // The range is checked first because advancing an iterator past the end is undefined. The end
    // iterator tells the caller that nothing was found.
    if (index >= _data.size()) return _data.end();
    // Map iterators move one node at a time, so the cost grows with the index. In a loop over many
    // entries, look-up by name is cheaper.
    return std::next(_data.begin(), static_cast<std::ptrdiff_t>(index));
}

StlMapDouble::Store::iterator StlMapDouble::_At(UInt4 index) {
    if (index >= _data.size()) return _data.end();
    return std::next(_data.begin(), static_cast<std::ptrdiff_t>(index));
}

UInt4 StlMapDouble::Size(const std::string& key) const {
    Store::const_iterator it = _data.find(key);
    return it == _data.end() ? 0 : static_cast<UInt4>(it->second.size());
}

// Gives the position that _At would accept for this name, found by counting from the start. With
// names "E", "X" and "Y" stored, "X" gives 1. The signed result leaves room for -1, meaning not
// stored.
Int8 StlMapDouble::PutIndexNumber(const std::string& Key) const {
    Int8 i = 0;
    for (Store::const_iterator it = _data.begin(); it != _data.end(); ++it, ++i) {
        if (it->first == Key) return i;
    }
    return -1;
}

// The list is in map order, so entry i names the vector that index i reaches.
std::vector<std::string> StlMapDouble::PutKeyList() const {
    std::vector<std::string> keys;
    keys.reserve(_data.size());
    for (const Store::value_type& e : _data) keys.push_back(e.first);
    return keys;
}

void StlMapDouble::DumpKeyList() const {
    UInt4 i = 0;
    for (const Store::value_type& e : _data) std::cout << i++ << "\t" << e.first << std::endl;
}

void StlMapDouble::Append(const std::string& key, const std::vector<Double>& value) {
    // An existing vector is left as it is. Changing one takes Replace, or writing through a lent
    // reference.
    if (_data.count(key)) {
        std::cout << key << " has already registered in this map." << std::endl;
        std::cout << "Please retry with the other key." << std::endl;
        return;
    }
    _data.emplace(key, value);
}

std::vector<Double>& StlMapDouble::Put(const std::string& key) {
    Store::iterator it = _data.find(key);
    if (it == _data.end()) {
        ReportNotRegistered(key);
        return BlankForKey();
    }
    return it->second;
}

// The index refers to the current name order. Adding a name that sorts earlier shifts the later
// positions up by one.
std::vector<Double>& StlMapDouble::Put(UInt4 index) {
    Store::iterator it = _At(index);
    if (it == _data.end()) {
        ReportIndexTooLarge();
        return BlankForIndex();
    }
    return it->second;
}

std::vector<Double>& StlMapDouble::ref(const std::string& key) {
    Store::iterator it = _data.find(key);
    if (it == _data.end()) {
        ReportNotRegistered(key);
        return BlankForRef();
    }
    return it->second;
}

const std::vector<Double>& StlMapDouble::ref(const std::string& key) const {
    Store::const_iterator it = _data.find(key);
    if (it == _data.end()) {
        ReportNotRegistered(key);
        return BlankForRef();
    }
    return it->second;
}

// Unlike Put, a miss gives NULL, so the caller can tell it from a stored vector that is empty.
std::vector<Double>* StlMapDouble::PutPointer(UInt4 index) {
    Store::iterator it = _At(index);
    if (it == _data.end()) {
        ReportIndexTooLarge();
        return NULL;
    }
    return &it->second;
}

const std::vector<Double>* StlMapDouble::PutPointer(UInt4 index) const {
    Store::const_iterator it = _At(index);
    if (it == _data.end()) {
        ReportIndexTooLarge();
        return NULL;
    }
    return &it->second;
}

std::vector<Double>* StlMapDouble::PutPointer(const std::string& key) {
    Store::iterator it = _data.find(key);
    if (it == _data.end()) {
        ReportNotRegistered(key);
        return NULL;
    }
    return &it->second;
}

const std::vector<Double>* StlMapDouble::PutPointer(const std::string& key) const {
    Store::const_iterator it = _data.find(key);
    if (it == _data.end()) {
        ReportNotRegistered(key);
        return NULL;
    }
    return &it->second;
}

void StlMapDouble::Erase(const std::string& key) {
    // erase returns how many entries it removed, so 0 means the name was absent. After a removal,
    // the names that sort later move down one position.
    if (_data.erase(key) == 0) ReportHasNot(key);
}

// Never adds a name. The assignment reuses the stored vector object, so references to that vector
// stay valid, though pointers to its elements may not.
void StlMapDouble::Replace(const std::string& key, const std::vector<Double>& value) {
    Store::iterator it = _data.find(key);
    if (it == _data.end()) {
        ReportHasNot(key);
        return;
    }
    // value may be the stored vector itself, lent earlier by Put or ref, in which case there is
    // nothing to copy.
    if (&it->second != &value) it->second = value;
}

// A vector already stored under NewKey is overwritten without a message, unlike in Append.
void StlMapDouble::Copy(const std::string& OldKey, const std::string& NewKey) {
    Store::iterator from = _data.find(OldKey);
    if (from == _data.end()) {
        ReportHasNot(OldKey);
        std::cout << OldKey << " is not copied." << std::endl;
        return;
    }
    // Source and target are the same entry, so the work is already done.
    if (OldKey == NewKey) return;
    _data[NewKey] = from->second;  // map nodes never move, so from stays valid
}

// Turns round the values inside each vector, so 1, 2, 3 becomes 3, 2, 1. The names and their
// positions stay as they are.
void StlMapDouble::Reverse() {
    for (Store::value_type& e : _data) std::reverse(e.second.begin(), e.second.end());
}
