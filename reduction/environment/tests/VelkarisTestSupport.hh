// Helpers shared by the reduction library's tests.
#ifndef VELKARIS_TESTS_VELKARISTESTSUPPORT_HH
#define VELKARIS_TESTS_VELKARISTESTSUPPORT_HH

#include "core/tests/TestSupport.hh"

#include <cstdlib>
#include <map>
#include <string>

namespace velkaris_test {

using kolta_test::Captured;
using kolta_test::Lines;
using kolta_test::TempDirTest;

// Sets or unsets environment variables for one scope and puts back what was
// there before.
class EnvGuard {
public:
    EnvGuard() {}
    EnvGuard(const std::string& name, const char* value) { Set(name, value); }
    ~EnvGuard() {
        for (const auto& kv : _saved) {
            if (kv.second.first) setenv(kv.first.c_str(), kv.second.second.c_str(), 1);
            else unsetenv(kv.first.c_str());
        }
    }
    // A null value unsets the variable.
    void Set(const std::string& name, const char* value) {
        if (_saved.find(name) == _saved.end()) {
            const char* old = std::getenv(name.c_str());
            _saved[name] = std::make_pair(old != NULL, old != NULL ? std::string(old) : std::string());
        }
        if (value == NULL) unsetenv(name.c_str());
        else setenv(name.c_str(), value, 1);
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::map<std::string, std::pair<bool, std::string> > _saved;
};

// The text after the "[time] " stamp of a log line.
inline std::string AfterStamp(const std::string& line) {
    size_t p = line.find("] ");
    return p == std::string::npos ? line : line.substr(p + 2);
}

}  // namespace velkaris_test

#endif
