// Helpers of the readout converter tests: wiring and detector information of
// a small readout instrument, raw records of the three formats written byte
// by byte, and event streams with the counts they must give.
//
// Instrument "XUR" (the run tree of the converter tests):
//   DAQ 0 module 0: detector 0, X 0-3 x Y 0-2 (pixels 0-11)
//   DAQ 0 module 1: detector 1, X 10-11 x Y 20-21 (pixels 12-15)
//   DAQ 2 module 0: the readout gate
// TOF bins: 0 .. 40000 us in 4 bins of 10000 us, conversion type 2.
#ifndef VELKARIS_READOUT_TESTS_READOUTTESTSUPPORT_HH
#define VELKARIS_READOUT_TESTS_READOUTTESTSUPPORT_HH

#include "reduction/conversion/tests/ConversionTestSupport.hh"
#include "reduction/events/tests/RecordBuilders.hh"

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace velkaris_readout_test {

using namespace velkaris_conversion_test;

struct Det {
    int daq, mod, detId, xs, xn, ys, yn, head;
};

inline std::vector<Det> DefaultDets() { return {{0, 0, 0, 0, 4, 0, 3, 0}, {0, 1, 1, 10, 2, 20, 2, 12}}; }

// type: the conversion type of the TOF-bin pattern.
inline std::string TofBins(int lastPixel, int type = 2, const std::string& pattern = "0,40000,10000") {
    return "<tofBinInfo><tofBin patternId=\"0\" offsetBin=\"0\">0-" + std::to_string(lastPixel) +
           "</tofBin></tofBinInfo><tofBinPatternList><tofBinPattern patternId=\"0\" type=\"" + std::to_string(type) +
           "\">" + pattern + "</tofBinPattern></tofBinPatternList>";
}

// gates: (DAQ, module) of readout-gate modules; extraModules: raw module
// elements (a trigger module, say) added to their DAQ boards.
inline std::string Wiring(const std::vector<Det>& dets = DefaultDets(),
                          const std::vector<std::pair<int, int> >& gates = {{2, 0}},
                          const std::string& tofBins = TofBins(15),
                          const std::map<int, std::string>& extraModules = {}) {
    std::map<int, std::map<int, std::vector<Det> > > byModule;
    for (const Det& d : dets) byModule[d.daq][d.mod].push_back(d);
    std::map<int, std::string> extra = extraModules;
    for (const auto& g : gates)
        extra[g.first] += "<module moduleNo=\"" + std::to_string(g.second) + "\" detType=\"READOUTGATE\"/>";
    std::ostringstream x;
    x << "<?xml version=\"1.0\" encoding=\"utf-8\"?><wiringInfo inst=\"XUR\" version=\"1.5\" "
         "update=\"20250101000000\"><pixelInfo>";
    std::map<int, bool> boards;
    for (const auto& b : byModule) boards[b.first] = true;
    for (const auto& b : extra) boards[b.first] = true;
    for (const auto& b : boards) {
        x << "<daq daqId=\"" << b.first << "\">";
        for (const auto& mod : byModule[b.first]) {
            x << "<module moduleNo=\"" << mod.first << "\" detType=\"MWPC\" n=\"" << mod.second.size() << "\">";
            for (size_t i = 0; i < mod.second.size(); ++i) {
                const Det& d = mod.second[i];
                x << "<detector i=\"" << i << "\" detId=\"" << d.detId << "\" numAxis=\"2\" numPixel=\""
                  << d.xn * d.yn << "\" headPixelId=\"" << d.head << "\"><axis i=\"0\" size=\"" << d.xn
                  << "\" label=\"x\" start=\"" << d.xs << "\"/><axis i=\"1\" size=\"" << d.yn
                  << "\" label=\"y\" start=\"" << d.ys << "\"/></detector>";
            }
            x << "</module>";
        }
        x << extra[b.first] << "</daq>";
    }
    x << "</pixelInfo>" << tofBins << "</wiringInfo>";
    return x.str();
}

// Flat detectors at 4 m; banks: raw <bank> elements.
inline std::string Detector(const std::vector<Det>& dets = DefaultDets(),
                            const std::string& banks = "<bank bankId=\"0\" i=\"0\" name=\"all\">0-1</bank>") {
    std::ostringstream pos;
    for (size_t i = 0; i < dets.size(); ++i)
        pos << "<position detId=\"" << dets[i].detId << "\" i=\"" << i << "\" numAxis=\"2\">" << 1000 * i
            << ",0,4000," << 100 * dets[i].xn << ",0,0,0," << 100 * dets[i].yn << ",0," << 50 * dets[i].xn << ","
            << 50 * dets[i].yn << ",100,100</position>";
    std::string x =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><detectorInfo inst=\"XUR\" version=\"1.5\" "
        "update=\"20250101000000\"><instrumentInfo><L1>18000</L1><samplePosition>0,0,0</samplePosition>"
        "<TypicalL2>4000</TypicalL2><TypicalDS>0.01</TypicalDS></instrumentInfo><positionInfo n=\"" +
        std::to_string(dets.size()) + "\">" + pos.str() + "</positionInfo>";
    size_t n = 0;
    for (size_t p = banks.find("<bank "); p != std::string::npos; p = banks.find("<bank ", p + 1)) ++n;
    x += "<bankInfo n=\"" + std::to_string(n) + "\">" + banks + "</bankInfo>";
    return x + "</detectorInfo>";
}

using record_builders::B;
using record_builders::MwpcNeutron;
using record_builders::ReadoutClock;
using record_builders::ReadoutT0;
using record_builders::RpmtNeutron;
using record_builders::WlsfNeutron;
using record_builders::WlsfT0;

inline std::string Rec(const std::vector<int>& v) { return record_builders::Bytes(v); }

enum Family { MWPC, RPMT, WLSF };

// A module's event stream with the counts it must give: counts[pixel][bin].
class ModuleStream {
public:
    explicit ModuleStream(Family f = MWPC) : family(f) {}
    Family family;
    std::string bytes;
    UInt4 sec = 536457600;
    UInt4 usec = 0;
    UInt4 tofHigh = 0;
    std::map<UInt4, std::vector<Double> > counts;

    UInt4 RecordSize() const { return family == WLSF ? 4 : 8; }
    UInt8 Records() const { return bytes.size() / RecordSize(); }
    // A frame's T0 (and, for MWPC and RPMT, its clock 40 ms after the last).
    void T0(UInt8 pulseId, UInt4 wlsfTofHigh = 0) {
        if (family == WLSF) {
            bytes += WlsfT0(pulseId, wlsfTofHigh);
            tofHigh = wlsfTofHigh;
            return;
        }
        bytes += ReadoutT0(pulseId);
        bytes += ReadoutClock(sec, usec);
        usec += 40000;
        if (usec >= 1000000) {
            usec -= 1000000;
            ++sec;
        }
    }
    // A neutron at raw position (x, y); counted (pixel, bin) when pixel is
    // not negative. WLSF32 TOFs take the upper bits of the T0 before them.
    void N(UInt4 tof, UInt4 x, UInt4 y, Int4 pixel, bool counted = true) {
        if (family == MWPC) bytes += MwpcNeutron(tof, x, y);
        if (family == RPMT) bytes += RpmtNeutron(tof, x, y);
        if (family == WLSF) {
            bytes += WlsfNeutron(tof & 0xFFF, x, y);
            tof = (tofHigh << 12) + (tof & 0xFFF);
        }
        if (!counted || pixel < 0 || tof >= 40000) return;
        std::vector<Double>& c = counts[static_cast<UInt4>(pixel)];
        c.resize(4, 0.0);
        c[tof / 10000] += 1.0;
    }
    std::vector<Double> CountsOf(UInt4 pixel) const {
        std::map<UInt4, std::vector<Double> >::const_iterator it = counts.find(pixel);
        return it == counts.end() ? std::vector<Double>(4, 0.0) : it->second;
    }
};

}  // namespace velkaris_readout_test

#endif
