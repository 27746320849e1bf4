// Helpers shared by the core tests.
#ifndef KOLTA_TESTS_TESTSUPPORT_HH
#define KOLTA_TESTS_TESTSUPPORT_HH

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace kolta_test {

// Runs f and returns what it printed on standard output.
inline std::string Captured(const std::function<void()>& f) {
    ::testing::internal::CaptureStdout();
    f();
    return ::testing::internal::GetCapturedStdout();
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

}  // namespace kolta_test

#endif
