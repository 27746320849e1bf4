// Helpers shared by the core tests.
#ifndef KOLTA_TESTS_TESTSUPPORT_HH
#define KOLTA_TESTS_TESTSUPPORT_HH

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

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

// A fresh folder under /tmp per test; the files named through Path go with it.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kolta-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        for (const std::string& f : made) std::remove(f.c_str());
        rmdir(dir.c_str());
    }
    std::string Path(const std::string& name) {
        made.push_back(dir + "/" + name);
        return made.back();
    }
    std::string dir;
    std::vector<std::string> made;
};

}  // namespace kolta_test

#endif
