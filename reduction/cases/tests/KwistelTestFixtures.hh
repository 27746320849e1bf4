// What the case-information, filter and sorting tests share: case-information
// text, filters made with a thread setting, their case tables and the log
// lines they print.
#ifndef VELKARIS_CASES_TESTS_KWISTELTESTFIXTURES_HH
#define VELKARIS_CASES_TESTS_KWISTELTESTFIXTURES_HH

#include "reduction/cases/VelkarisFilterKwistel.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kwistel_test {

typedef std::vector<std::vector<UInt4> > Table;

// A case-information document around the given sections.
inline std::string Xml(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<caseInfo>" + body + "</caseInfo>";
}

// The filter's case table by value; an absent list is an empty one.
inline Table CaseTableOf(const VelkarisFilterBase& f) {
    Table t;
    if (f.filterCaseTable == NULL) return t;
    for (const std::vector<UInt4>* l : *f.filterCaseTable) t.push_back(l == NULL ? std::vector<UInt4>() : *l);
    return t;
}

// Log lines without their stamps.
inline std::vector<std::string> Said(const std::function<void()>& f) {
    std::vector<std::string> out;
    for (const std::string& l : velkaris_test::Lines(velkaris_test::Captured(f)))
        out.push_back(velkaris_test::AfterStamp(l));
    return out;
}

inline bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
        if (l == text) return true;
    return false;
}

// A filter made with the given thread setting and case information.
inline std::unique_ptr<VelkarisFilterKwistel> MakeFilter(const char* threads, const std::string& caseInfo) {
    velkaris_test::EnvGuard mulTh("VELKARIS_MULTH", threads);
    std::unique_ptr<VelkarisFilterKwistel> f(new VelkarisFilterKwistel());
    velkaris_test::Captured([&] { EXPECT_EQ(f->ReadCaseInfoFile(caseInfo), 0); });
    return f;
}

}  // namespace kwistel_test

#endif
