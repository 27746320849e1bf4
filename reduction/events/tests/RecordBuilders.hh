// Raw event records written byte by byte, and the small instruments and
// files the decoder tests and the fuzz targets read them with. Built on the
// standard library alone: the fuzz targets include it without GoogleTest.
#ifndef VELKARIS_EVENTS_TESTS_RECORDBUILDERS_HH
#define VELKARIS_EVENTS_TESTS_RECORDBUILDERS_HH

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace record_builders {

const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

inline int B(uint64_t v) { return static_cast<int>(v & 0xFF); }

inline std::string Bytes(const std::vector<int>& v) {
    std::string s;
    for (int b : v) s.push_back(static_cast<char>(b));
    return s;
}

// ---- Nodrik: 8-byte records, most significant byte first ----
inline std::string NodrikNeutron(uint32_t ticks, uint32_t slot, uint32_t L, uint32_t R) {
    return Bytes({0x5A, B(ticks >> 16), B(ticks >> 8), B(ticks), B(slot), B(L >> 4), B(((L & 0xF) << 4) | (R >> 8)),
                  B(R)});
}

inline std::string NodrikT0(uint32_t module, uint64_t pid = 1) {
    return Bytes({0x5B, 0, B(module), B(pid >> 32), B(pid >> 24), B(pid >> 16), B(pid >> 8), B(pid)});
}

// 30 bits of seconds, 15 bits of 1/32768 s, 11 bits of ticks (0 here).
inline std::string NodrikClock(uint32_t seconds, uint32_t frac) {
    return Bytes({0x5C, B(seconds >> 22), B(seconds >> 14), B(seconds >> 6), B((seconds << 2) | ((frac >> 13) & 3)),
                  B(frac >> 5), B(frac << 3), 0});
}

// frames frames of module 0 of DAQ 0: T0, clock, then neutrons on both
// tubes (a few outside the pulse-height window).
inline std::string NodrikRun(uint32_t frames, uint32_t perFrame) {
    std::string s;
    for (uint32_t f = 0; f < frames; ++f) {
        s += NodrikT0(0, 100 + f);
        s += NodrikClock(536457600u + f / 25, (f % 25) * 1310);
        for (uint32_t i = 0; i < perFrame; ++i) {
            const uint32_t L = 200 + 97 * ((f + i) % 9), R = 300 + 61 * ((f * 3 + i) % 11);
            s += NodrikNeutron(4000 + 1600 * ((i * 7 + f) % 25), i % 3, L, i % 5 == 4 ? 3900 : R);
        }
    }
    return s;
}

const char* const kNoFrameBoundary = "<frameInfo frameNo=\"0\" boundary=\"0\" type=\"tof\"/>";
const char* const kFrameBoundary = "<frameInfo frameNo=\"2\" boundary=\"3000\" type=\"tof\"/>";

// The small Nodrik instrument:
//   DAQ 0 module 0: slot 0 tube 0 (pixels 0-3), slot 1 tube 1 (4-7)
//   DAQ 0 module 2: slot 0 tube 2 (8-11), no position bins
//   DAQ 2 module 0: slot 0 tube 3 (12-15), no position in the detector file
// DAQ 1 and module 1 of DAQ 0 are absent (null in the tables).
inline std::string NodrikWiring(const std::string& inst, const std::string& frame = kNoFrameBoundary,
                                const std::string& region = "None") {
    return std::string(kXmlHead) + "<wiringInfo inst=\"" + inst +
           "\" version=\"1.5\" update=\"20250101000000\">"
           "<pixelInfo>"
           "<daq daqId=\"0\">"
           "<module moduleNo=\"0\" detType=\"PSD\" n=\"2\">"
           "<detector i=\"0\" detId=\"0\" numAxis=\"1\" numPixel=\"4\" headPixelId=\"0\"/>"
           "<detector i=\"1\" detId=\"1\" numAxis=\"1\" numPixel=\"4\" headPixelId=\"4\"/></module>"
           "<module moduleNo=\"2\" detType=\"PSD\" n=\"1\">"
           "<detector i=\"0\" detId=\"2\" numAxis=\"1\" numPixel=\"4\" headPixelId=\"8\"/></module>"
           "</daq>"
           "<daq daqId=\"2\"><module moduleNo=\"0\" detType=\"PSD\" n=\"1\">"
           "<detector i=\"0\" detId=\"3\" numAxis=\"1\" numPixel=\"4\" headPixelId=\"12\"/></module></daq>"
           "</pixelInfo>"
           "<tofBinInfo><tofBin patternId=\"0\" offsetBin=\"0\">All</tofBin>"
           "<tofBin patternId=\"1\" offsetBin=\"12.5\" maskPtnId=\"0\">4-7</tofBin>"
           "<tofBin patternId=\"5\" offsetBin=\"0\">12-15</tofBin></tofBinInfo>"
           "<tofBinPatternList><tofBinPattern patternId=\"0\" type=\"2\">1000,5000,1000</tofBinPattern>"
           "<tofBinPattern patternId=\"1\" type=\"2\">0,40000,10000</tofBinPattern></tofBinPatternList>"
           "<tofMaskPatternList n=\"1\"><tofMaskPattern maskPtnId=\"0\" i=\"0\">100:200,300:400</tofMaskPattern>"
           "</tofMaskPatternList>" +
           frame + "<tofTimeDependBackGround><region>" + region +
           "</region></tofTimeDependBackGround>"
           "<psdParam>"
           "<parameter detId=\"0\">1000,1,0,100,3000</parameter>"
           "<parameter detId=\"1\">3,1,0,100,3000</parameter>"
           "<parameter detId=\"2\">1000,1,100,100,3000</parameter>"
           "<parameter detId=\"3\">1000,1,0,0,3000</parameter>"
           "</psdParam>"
           "<psdBinInfo psdBinSetId=\"0\">"
           "<positionBin i=\"0\" numPixel=\"4\" deltaX=\"250\" offsetX=\"0\">0</positionBin>"
           "<positionBin i=\"1\" numPixel=\"4\" deltaX=\"0\" offsetX=\"0\">1</positionBin>"
           "<positionBin i=\"2\" numPixel=\"4\" deltaX=\"250\" offsetX=\"100\">3</positionBin>"
           "</psdBinInfo></wiringInfo>";
}

// Tubes 0-2 stand along y at 2.5 m; tube 3 has no position. withDet0 false
// leaves tube 0 out and gives tube 1 a shorter, narrower tube.
inline std::string NodrikDetector(const std::string& inst, bool withDet0 = true) {
    std::string pos;
    if (withDet0) pos += "<position detId=\"0\" i=\"0\" numAxis=\"1\">0,0,2500,0,1000,0,500,25.4</position>";
    pos += withDet0 ? "<position detId=\"1\" i=\"1\" numAxis=\"1\">1000,0,2500,0,1000,0,500,25.4</position>"
                    : "<position detId=\"1\" i=\"1\" numAxis=\"1\">1000,0,2500,0,800,0,400,20</position>";
    pos += "<position detId=\"2\" i=\"2\" numAxis=\"1\">-1000,0,2500,0,1000,0,500,25.4</position>";
    return std::string(kXmlHead) + "<detectorInfo inst=\"" + inst +
           "\" version=\"1.5\" update=\"20250101000000\">"
           "<instrumentInfo><L1>18000</L1><samplePosition>0,0,0</samplePosition>"
           "<TypicalL2>2500</TypicalL2><TypicalDS>0.001</TypicalDS></instrumentInfo>"
           "<positionInfo n=\"3\">" +
           pos + "</positionInfo><bankInfo n=\"1\"><bank bankId=\"0\" i=\"0\" name=\"all\">0-3</bank></bankInfo>"
                 "</detectorInfo>";
}

// ---- readout: 8-byte MWPC, RPMT and one-dimensional records, counts least
// significant byte first ----
inline std::string MwpcNeutron(uint32_t tof, uint32_t x, uint32_t y) {
    return Bytes({0xB5, B(tof), B(tof >> 8), B(tof >> 16), B((y & 0xF) << 4), B(y >> 4), B(x), 0});
}
inline std::string RpmtNeutron(uint32_t tof, uint32_t x, uint32_t y) {
    return Bytes({0xB5, B(tof), B(tof >> 8), B(tof >> 16), B((x & 1) << 7), B(x >> 1), B((y & 0x1F) << 3), B(y >> 5)});
}
inline std::string Neutron1d(uint32_t tof, uint32_t tube, uint32_t pixel, int byte4 = 0, int byte7 = 0) {
    return Bytes({0xB5, B(tof), B(tof >> 8), B(tof >> 16), byte4, B(tube), B(pixel), byte7});
}
inline std::string ReadoutT0(uint64_t pulseId) {
    return Bytes({0xB7, 0, 0, 0, B(pulseId << 1), B(pulseId >> 7), B(pulseId >> 15), B(pulseId >> 23)});
}
inline std::string ReadoutClock(uint32_t sec, uint32_t usec) {
    return Bytes({0xB9, B(sec), B(sec >> 8), B(sec >> 16), B(sec >> 24), B(usec), B(usec >> 8), B(usec >> 16)});
}
// ---- 4-byte WLSF32 records ----
// tof: 16 bits; the T0 before it must carry tof >> 12.
inline std::string WlsfNeutron(uint32_t tof, uint32_t x, uint32_t y, uint32_t mode = 0) {
    return Bytes({B(((tof & 0xF) << 4) | ((mode & 3) << 2)), B(tof >> 4), B(x), B(y)});
}
inline std::string WlsfT0(uint64_t pulseId, uint32_t tofHigh4) {
    return Bytes({B(((pulseId & 0x3F) << 2) | 2), B(pulseId >> 6), B(pulseId >> 14),
                  B(((tofHigh4 & 0xF) << 4) | ((pulseId >> 22) & 0xF))});
}

// ---- MuNid: 16-byte records ----
// A neutron at raw position counts (X, Y).
inline std::string MuNidNeutronRaw(uint32_t tofCount, uint32_t X, uint32_t Y) {
    return Bytes({0, 0, B((tofCount & 0xF) << 4), B(tofCount >> 4), B(tofCount >> 12), B(tofCount >> 20), 0x83, 0x47,
                  B(Y), B(Y >> 8), B(Y >> 16), B(X), B(X >> 8), B(X >> 16), 0x81, 0x4F});
}
// A neutron in the middle of position channels (x, y).
inline std::string MuNidNeutron(uint32_t tofCount, uint32_t x, uint32_t y) {
    return MuNidNeutronRaw(tofCount, x * 2000 + 1000, y * 2000 + 1000);
}
// A T0 that carries the clock (sec, 1/32768-s count, 25-ns ticks).
inline std::string MuNidT0(uint64_t pulseId, uint32_t sec, uint32_t frac = 0, uint32_t ticks = 0,
                           bool withClock = true) {
    return Bytes({B(pulseId), B(pulseId >> 8), B(pulseId >> 16), B(pulseId >> 24), B(pulseId >> 32),
                  withClock ? 0xFF : 0, 0x8B, 0x47, B(ticks), B(((ticks >> 8) & 7) << 5 | (frac & 0x1F)), B(frac >> 5),
                  B(((frac >> 13) & 3) << 6 | (sec & 0x3F)), B(sec >> 6), B(sec >> 14), B(sec >> 22), 0});
}
inline std::string MuNidClock(uint64_t count) {
    return Bytes({0, 0, 0, 0, 0, 0, 0x87, 0x4F, 0, 0, B(count), B(count >> 8), B(count >> 16), B(count >> 24),
                  B(count >> 32), B(count >> 40)});
}

// ---- the small two-dimensional instrument of the readout decoders ----
//   DAQ 0 module 0: detector 0, X 0-7 x Y 80-87 (pixels 0-63),
//                   detector 1, X 8-9 x Y 80-81 (pixels 64-67, TOF mask)
//   DAQ 0 module 2: detector 2, X 0-3 x Y 508-511 (pixels 68-83, TOF +12.5)
//   DAQ 2 module 0: a readout gate (no pixels)
struct AreaDet {
    int daq, mod, detId, xs, xn, ys, yn;
};

inline std::vector<AreaDet> AreaDets(int det2FirstY = 508) {
    return {{0, 0, 0, 0, 8, 80, 8}, {0, 0, 1, 8, 2, 80, 2}, {0, 2, 2, 0, 4, det2FirstY, 4}};
}

const char* const kAreaTofBins =
    "<tofBinInfo><tofBin patternId=\"0\" offsetBin=\"0\">0-63</tofBin>"
    "<tofBin patternId=\"0\" offsetBin=\"0\" maskPtnId=\"0\">64-67</tofBin>"
    "<tofBin patternId=\"1\" offsetBin=\"12.5\">68-83</tofBin></tofBinInfo>"
    "<tofBinPatternList><tofBinPattern patternId=\"0\" type=\"2\">0,40000,10000</tofBinPattern>"
    "<tofBinPattern patternId=\"1\" type=\"2\">1000,5000,1000</tofBinPattern></tofBinPatternList>"
    "<tofMaskPatternList n=\"1\"><tofMaskPattern maskPtnId=\"0\" i=\"0\">100:200</tofMaskPattern>"
    "</tofMaskPatternList>";

// extra: elements after the TOF bins (a frame boundary, say); gate: the
// readout gate on DAQ 2.
inline std::string AreaWiring(const std::string& inst, const std::vector<AreaDet>& dets = AreaDets(),
                              const std::string& extra = "", const std::string& detType = "RPMT", bool gate = true) {
    std::map<int, std::map<int, std::vector<AreaDet> > > byModule;
    for (const AreaDet& d : dets) byModule[d.daq][d.mod].push_back(d);
    std::ostringstream x;
    x << kXmlHead << "<wiringInfo inst=\"" << inst << "\" version=\"1.5\" update=\"20250101000000\"><pixelInfo>";
    for (const auto& daq : byModule) {
        x << "<daq daqId=\"" << daq.first << "\">";
        for (const auto& mod : daq.second) {
            x << "<module moduleNo=\"" << mod.first << "\" detType=\"" << detType << "\" n=\"" << mod.second.size()
              << "\">";
            for (size_t i = 0; i < mod.second.size(); ++i) {
                const AreaDet& d = mod.second[i];
                x << "<detector i=\"" << i << "\" detId=\"" << d.detId << "\" numAxis=\"2\" numPixel=\"" << d.xn * d.yn
                  << "\"><axis i=\"0\" size=\"" << d.xn << "\" label=\"x\" start=\"" << d.xs << "\"/>"
                  << "<axis i=\"1\" size=\"" << d.yn << "\" label=\"y\" start=\"" << d.ys << "\"/></detector>";
            }
            x << "</module>";
        }
        x << "</daq>";
    }
    if (gate) x << "<daq daqId=\"2\"><module moduleNo=\"0\" detType=\"READOUTGATE\"/></daq>";
    x << "</pixelInfo>" << kAreaTofBins << extra << "</wiringInfo>";
    return x.str();
}

// Flat detectors facing the sample at 4 m, pixels of 100 mm.
inline std::string AreaDetector(const std::string& inst, bool withDet2 = true) {
    std::string pos =
        "<position detId=\"0\" i=\"0\" numAxis=\"2\">0,0,4000,800,0,0,0,800,0,400,400,100,100</position>"
        "<position detId=\"1\" i=\"1\" numAxis=\"2\">1000,0,4000,200,0,0,0,200,0,100,100,100,100</position>";
    if (withDet2)
        pos += "<position detId=\"2\" i=\"2\" numAxis=\"2\">0,1000,4000,400,0,0,0,400,0,200,200,100,100</position>";
    return std::string(kXmlHead) + "<detectorInfo inst=\"" + inst +
           "\" version=\"1.5\" update=\"20250101000000\">"
           "<instrumentInfo><L1>18000</L1><samplePosition>0,0,0</samplePosition>"
           "<TypicalL2>4000</TypicalL2><TypicalDS>0.01</TypicalDS></instrumentInfo>"
           "<positionInfo n=\"3\">" +
           pos +
           "</positionInfo><bankInfo n=\"1\"><bank bankId=\"0\" i=\"0\" name=\"all\">0-2</bank></bankInfo>"
           "</detectorInfo>";
}

// ---- a detector-information file: a tube (detector 0, width 25.4), a tube
// without width (1), an area detector (3), two banks and two time-focusing
// pairs; afterTfp: elements placed after the pairs ----
inline std::string DetectorSampleXml(const std::string& inst, const std::string& afterTfp = "") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<detectorInfo inst=\"" +
           inst +
           "\" version=\"1.5\" update=\"2024-01-01\">\n"
           "  <instrumentInfo>\n"
           "    <L1>18000.0</L1>\n"
           "    <samplePosition>1.0, 2.0, 3.0</samplePosition>\n"
           "    <TypicalL2>4000.0</TypicalL2>\n"
           "    <TypicalDS>25.4</TypicalDS>\n"
           "  </instrumentInfo>\n"
           "  <tfp n=\"2\">\n"
           "    <param pixId=\"1\" i=\"1\">1.5,2.5</param>\n"
           "    <param pixId=\"3\" i=\"2\">3.5,4.5</param>\n"
           "  </tfp>\n" +
           afterTfp +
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
}

// ---- case information: two trigger counters, an A/B-phase angle counter
// with case conditions and a spin counter ----
const char* const kKwistelCounters =
    "<counters n=\"2\">"
    " <counter i=\"0\" type=\"ABP\">"
    "  <signal n=\"3\">"
    "   <kwistel i=\"0\" io=\"DIO3R\" attr=\"A\"/>"
    "   <kwistel i=\"1\" io=\"DIO4R\" attr=\"B\"/>"
    "   <kwistel i=\"2\" index=\"0\"/>"
    "  </signal>"
    "  <ignoreKickerInCondRange> n </ignoreKickerInCondRange>"
    "  <conversionVal>0.5</conversionVal>"
    "  <originVal unit=\"deg\" priority=\"later\">10</originVal>"
    "  <conditions type=\"1\"><cond case=\"1\">0,10</cond><cond case=\"3\">10,20</cond></conditions>"
    "  <cyclicRegion begin=\"0\" end=\"360\"/>"
    " </counter>"
    " <counter i=\"1\" type=\"SPIN\">"
    "  <signal n=\"1\"><kwistel i=\"0\" io=\"TI\" attr=\"2\"/></signal>"
    "  <ignoreKickerInCondRange/>"
    "  <conditions type=\"2\"><cond>0,1,0.5</cond></conditions>"
    " </counter>"
    "</counters>";

}  // namespace record_builders

#endif
