// A small tube instrument written byte by byte, for the front-end and
// pulse-height tests:
//   DAQ 0 module 0: slot 0 tube 0 (pixels 0-3), slot 1 tube 1 (pixels 4-7)
//   DAQ 0 module 1: slot 0 tube 2 (pixels 8-11)
//   DAQ 1 module 0: the trigger-network module (trigger index 0)
// Every pixel is binned [1000, 5000) us in four bins of 1000. Banks: "front"
// holds tubes 0-1, "back" tube 2. The analysis environment (run 1-999999)
// names the wiring, detector and mask files in base/XUR/ana/xml; the mask
// file masks pixel 1 of tube 0 and the whole tube 2.
//
// Trigger runs: frame f is case 1 (input 1) when f is even, case 2 (input
// 2) when odd, switched at the frame's first tick.
#ifndef VELKARIS_FRONTEND_TESTS_FRONTENDTESTSUPPORT_HH
#define VELKARIS_FRONTEND_TESTS_FRONTENDTESTSUPPORT_HH

#include "reduction/cases/tests/KwistelTestSupport.hh"
#include "reduction/conversion/tests/ConversionTestSupport.hh"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace velkaris_frontend_test {

using namespace velkaris_conversion_test;

const std::string kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

inline std::string Wiring(bool withTrigger = true, const std::string& psdLimits = "100,3000") {
    std::string trig =
        withTrigger ? "<daq daqId=\"1\"><module moduleNo=\"0\" detType=\"KWISTEL\" trigIndex=\"0\"/></daq>" : "";
    std::string psd;
    for (int d = 0; d < 3; ++d)
        psd += "<parameter detId=\"" + std::to_string(d) + "\">1000,1,0," + psdLimits + "</parameter>";
    return kHead +
           "<wiringInfo inst=\"XUR\" version=\"1.5\" update=\"20250101000000\">"
           "<pixelInfo><daq daqId=\"0\">"
           "<module moduleNo=\"0\" detType=\"PSD\" n=\"2\">"
           "<detector i=\"0\" detId=\"0\" numAxis=\"1\" numPixel=\"4\" headPixelId=\"0\"/>"
           "<detector i=\"1\" detId=\"1\" numAxis=\"1\" numPixel=\"4\" headPixelId=\"4\"/></module>"
           "<module moduleNo=\"1\" detType=\"PSD\" n=\"1\">"
           "<detector i=\"0\" detId=\"2\" numAxis=\"1\" numPixel=\"4\" headPixelId=\"8\"/></module>"
           "</daq>" +
           trig +
           "</pixelInfo>"
           "<tofBinInfo><tofBin patternId=\"0\" offsetBin=\"0\">All</tofBin></tofBinInfo>"
           "<tofBinPatternList><tofBinPattern patternId=\"0\" type=\"2\">1000,5000,1000</tofBinPattern>"
           "</tofBinPatternList>"
           "<frameInfo frameNo=\"0\" boundary=\"0\" type=\"tof\"/>"
           "<tofTimeDependBackGround><region>None</region></tofTimeDependBackGround>"
           "<psdParam>" +
           psd +
           "</psdParam>"
           "<psdBinInfo psdBinSetId=\"0\">"
           "<positionBin i=\"0\" numPixel=\"4\" deltaX=\"250\" offsetX=\"0\">ALL</positionBin>"
           "</psdBinInfo></wiringInfo>";
}

// Tubes stand along y at 2.5 m from the sample.
inline std::string Detector() {
    return kHead +
           "<detectorInfo inst=\"XUR\" version=\"1.5\" update=\"20250101000000\">"
           "<instrumentInfo><L1>18000</L1><samplePosition>0,0,0</samplePosition>"
           "<TypicalL2>2500</TypicalL2><TypicalDS>0.001</TypicalDS></instrumentInfo>"
           "<positionInfo n=\"3\">"
           "<position detId=\"0\" i=\"0\" numAxis=\"1\">0,0,2500,0,1000,0,500,25.4</position>"
           "<position detId=\"1\" i=\"1\" numAxis=\"1\">1000,0,2500,0,1000,0,500,25.4</position>"
           "<position detId=\"2\" i=\"2\" numAxis=\"1\">-1000,0,2500,0,1000,0,500,25.4</position>"
           "</positionInfo><bankInfo n=\"2\"><bank bankId=\"0\" i=\"0\" name=\"front\">0-1</bank>"
           "<bank bankId=\"1\" i=\"1\" name=\"back\">2</bank></bankInfo>"
           "</detectorInfo>";
}

inline std::string Environ(const std::string& mask = "mask_XUR.txt", UInt4 lastRun = 999999) {
    return "<?xml version=\"1.0\"?><environ><analysis><instcode>XUR</instcode>"
           "<originwiringfile>WiringInfo_XUR.xml</originwiringfile>"
           "<positioningfile>DetectorInfo_XUR.xml</positioningfile>"
           "<infofilehistory><period startrun=\"1\" endrun=\"" + std::to_string(lastRun) + "\">"
           "<wiringinfo>WiringInfo_XUR.xml</wiringinfo><detectorinfo>DetectorInfo_XUR.xml</detectorinfo>" +
           (mask.empty() ? std::string() : "<maskinfo>" + mask + "</maskinfo>") +
           "</period></infofilehistory></analysis></environ>";
}

// Case 1: input 1 rising; case 2: input 2 rising.
inline std::string CaseInfo() {
    return "<?xml version=\"1.0\"?>\n<caseInfo><filters n=\"2\">"
           "<filter i=\"0\" case=\"1\"><signal n=\"1\">"
           "<kwistel i=\"0\" index=\"0\" io=\"DIO1R\" type=\"DIO\">1,x,x,x,x,x,x,x</kwistel></signal>"
           "<timeRange type=\"PASS\"></timeRange></filter>"
           "<filter i=\"1\" case=\"2\"><signal n=\"1\">"
           "<kwistel i=\"0\" index=\"0\" io=\"DIO2R\">x,1,x,x,x,x,x,x</kwistel></signal>"
           "<timeRange type=\"PASS\"></timeRange></filter>"
           "</filters></caseInfo>";
}

inline std::string Bytes(std::initializer_list<UInt4> v) {
    std::string s;
    for (UInt4 b : v) s.push_back(static_cast<char>(b & 0xFF));
    return s;
}

// A neutron of tube `slot` in the middle of its pixel k (charge division
// 1000 R / (L + R) in 250-wide pixels); L + R is the pulse height, 2000 by
// default.
inline std::string Neutron(UInt4 slot, UInt4 k, Double tofUs, UInt4 sum = 2000) {
    const UInt4 ticks = static_cast<UInt4>(std::lround(tofUs / 0.025));
    const UInt4 R = static_cast<UInt4>(std::lround(sum * (250.0 * k + 125.0) / 1000.0)), L = sum - R;
    return Bytes({0x5A, ticks >> 16, ticks >> 8, ticks, slot, L >> 4, ((L & 0xF) << 4) | (R >> 8), R});
}

// A T0 of the module with its pulse id, then an instrument-clock record.
inline std::string Pulse(UInt4 module, UInt4 pid) {
    static EventDataCreator c;
    const std::string clock = c.encodePidClockEvent(static_cast<Int4>(pid), 536457600.0 + 0.04 * pid).substr(8);
    return Bytes({0x5B, 0, module, 0, pid >> 24, pid >> 16, pid >> 8, pid}) + clock;
}

// One neutron: module, tube slot, pixel in the tube, TOF (us), frame.
struct Hit {
    UInt4 module, slot, k;
    Double tof;
    UInt4 frame;
    UInt4 Pixel() const { return module == 0 ? 4 * slot + k : 8 + k; }
    int Bin() const { return (tof < 1000.0 || tof >= 5000.0) ? -1 : static_cast<int>((tof - 1000.0) / 1000.0); }
};

// The event stream of one module over `frames` pulses (pulse ids 1 ...),
// closed by one more T0.
inline std::string ModuleStream(UInt4 module, const std::vector<Hit>& hits, UInt4 frames) {
    std::string s;
    for (UInt4 f = 0; f < frames; ++f) {
        s += Pulse(module, f + 1);
        for (const Hit& h : hits)
            if (h.module == module && h.frame == f) s += Neutron(h.slot, h.k, h.tof);
    }
    return s + Pulse(module, frames + 1);
}

// Trigger frames of pulse ids 1 ... frames, each with one DIO record at tick
// 1: input 1 on even frames, input 2 on odd ones.
inline std::string TriggerStream(UInt4 frames) {
    kwistel_test::Bytes b;
    for (UInt4 f = 0; f < frames; ++f) {
        kwistel_test::PutT0(b, f + 1);
        kwistel_test::PutClock(b, 2000.0 + 0.04 * f);
        kwistel_test::PutDio(b, f % 2 == 0 ? 0 : 1, 1, f % 2 == 0 ? 0x01 : 0x02);
    }
    kwistel_test::PutT0(b, frames + 1);
    kwistel_test::PutClock(b, 2000.0 + 0.04 * frames);
    return std::string(b.begin(), b.end());
}

// The run tree with the description files in the instrument's parameter
// folder and run 1234's module files.
class FrontEndTest : public RunTreeTest {
protected:
    void SetUp() override {
        RunTreeTest::SetUp();
        env.Set("VELKARIS_MULTH", "2");
        xml = root + "/base/XUR/ana/xml";
        WriteFile(xml + "/WiringInfo_XUR.xml", Wiring());
        WriteFile(xml + "/DetectorInfo_XUR.xml", Detector());
        WriteFile(xml + "/environ_ana.xml", Environ());
        WriteFile(xml + "/mask_XUR.txt", "0.1 2\n");
        WriteFile(xml + "/cases_XUR.xml", CaseInfo());
    }
    void WriteRun(const std::vector<Hit>& hits, UInt4 frames, UInt4 triggerFrames) {
        PutRunFile("XUR001234_00_000_000.edb", ModuleStream(0, hits, frames));
        PutRunFile("XUR001234_00_001_000.edb", ModuleStream(1, hits, frames));
        if (triggerFrames > 0) PutRunFile("XUR001234_01_000_000.edb", TriggerStream(triggerFrames));
    }
    std::string xml;
};

inline bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

}  // namespace velkaris_frontend_test

#endif
