// Fixtures shared by the detector-information tests: a loud logger, the debug
// mode off, a small description file and helpers to read log lines.
#ifndef VELKARIS_DETECTOR_TESTS_DETECTORTESTSUPPORT_HH
#define VELKARIS_DETECTOR_TESTS_DETECTORTESTSUPPORT_HH

#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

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
const std::string kSampleXml =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<detectorInfo inst=\"XUR\" version=\"1.5\" update=\"2024-01-01\">\n"
    "  <instrumentInfo>\n"
    "    <L1>18000.0</L1>\n"
    "    <samplePosition>1.0, 2.0, 3.0</samplePosition>\n"
    "    <TypicalL2>4000.0</TypicalL2>\n"
    "    <TypicalDS>25.4</TypicalDS>\n"
    "  </instrumentInfo>\n"
    "  <tfp n=\"2\">\n"
    "    <param pixId=\"1\" i=\"1\">1.5,2.5</param>\n"
    "    <param pixId=\"3\" i=\"2\">3.5,4.5</param>\n"
    "  </tfp>\n"
    "  <positionInfo n=\"3\">\n"
    "    <position detId=\"0\" i=\"0\" numAxis=\"1\">0,0,0,0,1000,0,500,25.4</position>\n"
    "    <position detId=\"1\" i=\"1\" numAxis=\"1\">4000,0,0,0,1000,0,500</position>\n"
    "    <position detId=\"3\" i=\"2\" numAxis=\"2\">0,0,4000,200,0,0,0,200,0,100,100,100,100</position>\n"
    "  </positionInfo>\n"
    "  <bankInfo n=\"2\">\n"
    "    <bank bankId=\"0\" i=\"0\" name=\"front\">0-1</bank>\n"
    "    <bank bankId=\"2\" i=\"1\" name=\"area\">3</bank>\n"
    "  </bankInfo>\n"
    "</detectorInfo>\n";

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
