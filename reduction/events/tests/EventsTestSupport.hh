// Helpers of the event-decoding tests.
#ifndef VELKARIS_EVENTS_TESTS_EVENTSTESTSUPPORT_HH
#define VELKARIS_EVENTS_TESTS_EVENTSTESTSUPPORT_HH

#include "reduction/environment/tests/VelkarisTestSupport.hh"
#include "reduction/events/VelkarisFilterBase.hh"

#include <fstream>
#include <string>
#include <vector>

namespace velkaris_events_test {

typedef std::vector<UInt4> List;

// A filter table from lists; a list {NONE} stands for a frame without a list.
const UInt4 NONE = 0xDEADBEEFu;

inline std::vector<std::vector<UInt4>*>* MakeTable(const std::vector<List>& lists) {
    std::vector<std::vector<UInt4>*>* t = new std::vector<std::vector<UInt4>*>();
    for (const List& l : lists) t->push_back(l.size() == 1 && l[0] == NONE ? NULL : new List(l));
    return t;
}

inline std::vector<List> TableLists(const std::vector<std::vector<UInt4>*>* t) {
    std::vector<List> out;
    for (const std::vector<UInt4>* l : *t) out.push_back(l == NULL ? List(1, NONE) : *l);
    return out;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string Bytes(const std::vector<int>& v) {
    std::string s;
    for (int b : v) s.push_back(static_cast<char>(b));
    return s;
}

}  // namespace velkaris_events_test

#endif
