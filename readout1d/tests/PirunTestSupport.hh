// Helpers of the one-dimensional readout tests: wiring and detector
// information of a small tube instrument, its raw records and the counts a
// stream of them must give.
//
// Instrument "XUR":
//   DAQ 0 module 0: tubes of detectors 0 and 1, 64 pixels each (0-63, 64-127)
//   DAQ 1 module 0: tubes of detectors 2 and 3, 64 pixels each (128-255)
// TOF bins: 0 .. 40000 us in 4 bins of 10000 us, conversion type 2.
#ifndef PIRUN_TESTS_PIRUNTESTSUPPORT_HH
#define PIRUN_TESTS_PIRUNTESTSUPPORT_HH

#include "reduction/readout/tests/ReadoutTestSupport.hh"

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace pirun_test {

using namespace velkaris_readout_test;

struct Tube {
    int daq, mod, detId, head, n;
};

inline std::vector<Tube> DefaultTubes() {
    return {{0, 0, 0, 0, 64}, {0, 0, 1, 64, 64}, {1, 0, 2, 128, 64}, {1, 0, 3, 192, 64}};
}

inline std::string Wiring1d(const std::vector<Tube>& tubes = DefaultTubes(), const std::string& tofBins = TofBins(255),
                            const std::string& extra = "") {
    std::map<int, std::map<int, std::vector<Tube> > > byModule;
    for (const Tube& t : tubes) byModule[t.daq][t.mod].push_back(t);
    std::ostringstream x;
    x << "<?xml version=\"1.0\" encoding=\"utf-8\"?><wiringInfo inst=\"XUR\" version=\"1.5\" "
         "update=\"20250101000000\"><pixelInfo>";
    for (const auto& b : byModule) {
        x << "<daq daqId=\"" << b.first << "\">";
        for (const auto& m : b.second) {
            x << "<module moduleNo=\"" << m.first << "\" detType=\"PSD\" n=\"" << m.second.size() << "\">";
            for (size_t i = 0; i < m.second.size(); ++i) {
                const Tube& t = m.second[i];
                x << "<detector i=\"" << i << "\" detId=\"" << t.detId << "\" numAxis=\"1\" numPixel=\"" << t.n
                  << "\" headPixelId=\"" << t.head << "\"/>";
            }
            x << "</module>";
        }
        x << "</daq>";
    }
    x << "</pixelInfo>" << tofBins << extra << "</wiringInfo>";
    return x.str();
}

// params: raw <param> elements of the efficiency section; none: no section.
inline std::string Detector1d(const std::string& params = "<param i=\"0\" pixId=\"0\">1.0</param>",
                              bool withSection = true) {
    std::string x =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><detectorInfo inst=\"XUR\" version=\"1.5\" "
        "update=\"20250101000000\"><instrumentInfo><L1>18000</L1><samplePosition>0,0,0</samplePosition>"
        "<TypicalL2>2000</TypicalL2><TypicalDS>0.01</TypicalDS></instrumentInfo>";
    if (withSection) x += "<efficiency>" + params + "</efficiency>";
    return x + "</detectorInfo>";
}

inline std::string Param(int i, unsigned long long pixId, double f) {
    std::ostringstream x;
    x << "<param i=\"" << i << "\" pixId=\"" << pixId << "\">" << f << "</param>";
    return x.str();
}

using record_builders::Neutron1d;

// A module's stream of frames; counts[pixel][bin] of what it must give.
struct TubeStream {
    std::string bytes;
    UInt4 sec = 536457600, usec = 0;
    std::map<UInt4, std::vector<Double> > counts;
    void T0(UInt8 pulseId) {
        bytes += ReadoutT0(pulseId);
        bytes += ReadoutClock(sec, usec);
        usec += 40000;
        if (usec >= 1000000) {
            usec -= 1000000;
            ++sec;
        }
    }
    void N(UInt4 tof, UInt4 tube, UInt4 p, Int4 pixel) {
        bytes += Neutron1d(tof, tube, p);
        if (pixel < 0 || tof >= 40000) return;
        std::vector<Double>& c = counts[static_cast<UInt4>(pixel)];
        c.resize(4, 0.0);
        c[tof / 10000] += 1.0;
    }
    std::vector<Double> CountsOf(UInt4 pixel) const {
        std::map<UInt4, std::vector<Double> >::const_iterator it = counts.find(pixel);
        return it == counts.end() ? std::vector<Double>(4, 0.0) : it->second;
    }
};

}  // namespace pirun_test

#endif
