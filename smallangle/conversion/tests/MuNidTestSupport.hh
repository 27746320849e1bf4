// Helpers of the MuNid tests: 16-byte records written byte by byte, and a
// module's event stream with the counts it must give.
//
// Instrument "XUR" (the run tree of the converter tests), wiring and detector
// information of the readout tests:
//   DAQ 0 module 0: detector 0, X 0-3 x Y 0-2 (pixels 0-11)
//   DAQ 0 module 1: detector 1, X 10-11 x Y 20-21 (pixels 12-15)
// TOF bins: 0 .. 40000 us in 4 bins of 10000 us.
#ifndef SANSRED_CONVERSION_TESTS_MUNIDTESTSUPPORT_HH
#define SANSRED_CONVERSION_TESTS_MUNIDTESTSUPPORT_HH

#include "reduction/readout/tests/ReadoutTestSupport.hh"

#include <map>
#include <string>
#include <vector>

namespace sansred_munid_test {

using namespace velkaris_readout_test;

// The TOF count that gives about tofMicroSec.
inline UInt4 TofCount(Double tofMicroSec) {
    return static_cast<UInt4>(tofMicroSec * 268435455.0 / 2684.33455 / 1000.0 + 0.5);
}

using record_builders::MuNidClock;
using record_builders::MuNidNeutron;
using record_builders::MuNidNeutronRaw;
using record_builders::MuNidT0;

// A module's stream: frames 40 ms apart, counts[pixel][bin] of bins of 10000 us.
class MuNidStream {
public:
    std::string bytes;
    UInt4 sec = 536457600;
    UInt4 frac = 0;
    std::map<UInt4, std::vector<Double> > counts;

    void T0(UInt8 pulseId) {
        bytes += MuNidT0(pulseId, sec, frac);
        frac += 1311;  // about 40 ms
        if (frac >= 32768) {
            frac -= 32768;
            ++sec;
        }
    }
    void N(Double tof, UInt4 x, UInt4 y, Int4 pixel) {
        bytes += MuNidNeutron(TofCount(tof), x, y);
        if (pixel < 0 || tof >= 40000.0) return;
        std::vector<Double>& c = counts[static_cast<UInt4>(pixel)];
        c.resize(4, 0.0);
        c[static_cast<size_t>(tof / 10000.0)] += 1.0;
    }
    std::vector<Double> CountsOf(UInt4 pixel) const {
        std::map<UInt4, std::vector<Double> >::const_iterator it = counts.find(pixel);
        return it == counts.end() ? std::vector<Double>(4, 0.0) : it->second;
    }
};

}  // namespace sansred_munid_test

#endif
