// Fixtures shared by the detector-information tests: a loud logger, the debug
// mode off, a small description file and helpers to read log lines.
#ifndef VELKARIS_DETECTOR_TESTS_DETECTORTESTSUPPORT_HH
#define VELKARIS_DETECTOR_TESTS_DETECTORTESTSUPPORT_HH

#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"
#include "reduction/events/tests/RecordBuilders.hh"

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace detector_test {

using namespace velkaris_test;

// Log lines printed by f, each without its time stamp ("ERROR : text").
inline std::vector<std::string> Logged(const std::function<void()>& f) {
    std::vector<std::string> out;
    for (const std::string& l : Lines(Captured(f))) out.push_back(AfterStamp(l));
    return out;
}

inline bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines) {
        if (l == line) return true;
    }
    return false;
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A tube (detector 0, width 25.4), a tube without width (1), an area detector
// (3), two banks and two time-focusing pairs.
const std::string kSampleXml = record_builders::DetectorSampleXml("XUR");

class DetectorTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        env.Set(VELKARIS_DEFINE_LOG_QUIET, NULL);
        env.Set(VELKARIS_DEFINE_DEBUGMODE, NULL);
        VelkarisCheckLogQuiet();
    }
    EnvGuard env;
};

}  // namespace detector_test

#endif
