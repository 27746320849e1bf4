// A small Nodrik instrument with an optional trigger network, whose run is
// written to disk piece by piece as an acquisition would, for the monitor's
// tests and benchmark:
//   DAQ 0 module 0: tubes 0 and 1 (pixels 0-7); DAQ 0 module 1: tube 2
//   (pixels 8-11); with cases DAQ 1 module 0 is a trigger module (index 0)
//   whose DIO records sort the frames into cases 1 to 3.
// Pixels are binned 0-8000 us in 40 bins of 200 us.
#ifndef VELKARIS_MONITOR_TESTS_MONITORTESTSUPPORT_HH
#define VELKARIS_MONITOR_TESTS_MONITORTESTSUPPORT_HH

#include "reduction/cases/tests/KwistelTestSupport.hh"
#include "reduction/conversion/tests/ConversionTestSupport.hh"
#include "reduction/events/T0TreatToolsNodrik.hh"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace velkaris_monitor_test {

using namespace velkaris_conversion_test;

const UInt4 kRun = 1234;
const UInt8 kFirstPid = 5000;

inline std::string Head() { return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"; }

inline std::string Wiring(bool withTrigger, UInt4 bins = 40) {
    const std::string width = std::to_string(8000 / bins);
    return Head() +
           "<wiringInfo inst=\"XUR\" version=\"1.5\" update=\"20250101000000\">"
           "<pixelInfo><daq daqId=\"0\">"
           "<module moduleNo=\"0\" detType=\"PSD\" n=\"2\">"
           "<detector i=\"0\" detId=\"0\" numAxis=\"1\" numPixel=\"4\" headPixelId=\"0\"/>"
           "<detector i=\"1\" detId=\"1\" numAxis=\"1\" numPixel=\"4\" headPixelId=\"4\"/></module>"
           "<module moduleNo=\"1\" detType=\"PSD\" n=\"1\">"
           "<detector i=\"0\" detId=\"2\" numAxis=\"1\" numPixel=\"4\" headPixelId=\"8\"/></module></daq>" +
           (withTrigger ? "<daq daqId=\"1\"><module moduleNo=\"0\" detType=\"KWISTEL\" n=\"0\" trigIndex=\"0\"/></daq>"
                        : "") +
           "</pixelInfo>"
           "<tofBinInfo><tofBin patternId=\"0\" offsetBin=\"0\">All</tofBin></tofBinInfo>"
           "<tofBinPatternList><tofBinPattern patternId=\"0\" type=\"2\">0," +
           "8000," + width +
           "</tofBinPattern></tofBinPatternList>"
           "<frameInfo frameNo=\"0\" boundary=\"0\" type=\"tof\"/>"
           "<tofTimeDependBackGround><region>None</region></tofTimeDependBackGround>"
           "<psdParam><parameter detId=\"0\">1000,1,0,100,3000</parameter>"
           "<parameter detId=\"1\">1000,1,0,100,3000</parameter>"
           "<parameter detId=\"2\">1000,1,0,100,3000</parameter></psdParam>"
           "<psdBinInfo psdBinSetId=\"0\">"
           "<positionBin i=\"0\" numPixel=\"4\" deltaX=\"250\" offsetX=\"0\">ALL</positionBin>"
           "</psdBinInfo></wiringInfo>";
}

inline std::string Detector() {
    return Head() +
           "<detectorInfo inst=\"XUR\" version=\"1.5\" update=\"20250101000000\">"
           "<instrumentInfo><L1>18000</L1><samplePosition>0,0,0</samplePosition>"
           "<TypicalL2>2500</TypicalL2><TypicalDS>0.001</TypicalDS></instrumentInfo>"
           "<positionInfo n=\"3\">"
           "<position detId=\"0\" i=\"0\" numAxis=\"1\">0,0,2500,0,1000,0,500,25.4</position>"
           "<position detId=\"1\" i=\"1\" numAxis=\"1\">1000,0,2500,0,1000,0,500,25.4</position>"
           "<position detId=\"2\" i=\"2\" numAxis=\"1\">-1000,0,2500,0,1000,0,500,25.4</position>"
           "</positionInfo><bankInfo n=\"1\"><bank bankId=\"0\" i=\"0\" name=\"all\">0-2</bank></bankInfo>"
           "</detectorInfo>";
}

inline std::string Rec(std::initializer_list<UInt4> v) {
    std::string s;
    for (UInt4 b : v) s.push_back(static_cast<char>(b & 0xFF));
    return s;
}

// A neutron of tube slot in the middle of its pixel k.
inline std::string Neutron(UInt4 slot, UInt4 k, Double tofUs) {
    const UInt4 ticks = static_cast<UInt4>(std::lround(tofUs / 0.025));
    const UInt4 R = 500 * k + 250, L = 2000 - R;
    return Rec({0x5A, ticks >> 16, ticks >> 8, ticks, slot, L >> 4, ((L & 0xF) << 4) | (R >> 8), R});
}

inline Double ClockOf(UInt8 pid) { return 536457600.0 + 0.04 * static_cast<Double>(pid - kFirstPid); }

// A T0 with its pulse id, then its instrument clock.
inline std::string Pulse(UInt4 module, UInt8 pid) {
    kwistel_test::Bytes clock;
    kwistel_test::PutClock(clock, ClockOf(pid));
    return Rec({0x5B, 0, module, 0, static_cast<UInt4>(pid >> 24), static_cast<UInt4>(pid >> 16),
                static_cast<UInt4>(pid >> 8), static_cast<UInt4>(pid)}) +
           std::string(clock.begin(), clock.end());
}

// A module's stream over pulses frames, with eventsPerFrame neutrons on
// average in its tubes, closed by one more T0; a few records before the
// first T0 are never counted.
inline std::string ModuleStream(UInt4 module, UInt4 tubes, size_t pulses, size_t eventsPerFrame, UInt4 seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<UInt4> tube(0, tubes - 1), pixel(0, 3), spread(0, 2 * eventsPerFrame);
    std::uniform_real_distribution<Double> tof(10.0, 8200.0);
    std::string s = Neutron(0, 1, 100.0) + Neutron(0, 2, 200.0);
    for (size_t p = 0; p < pulses; ++p) {
        s += Pulse(module, kFirstPid + p);
        const UInt4 n = spread(rng);
        for (UInt4 i = 0; i < n; ++i) s += Neutron(tube(rng), pixel(rng), std::floor(tof(rng)) + 0.5);
    }
    return s + Pulse(module, kFirstPid + pulses);
}

// A trigger stream of the DIO run of the trigger tests over the same
// pulses, closed by one more T0.
inline std::string TriggerStream(size_t pulses, std::vector<std::vector<UInt4> >* expected = NULL) {
    kwistel_test::DioRun run = kwistel_test::MakeDioRun(pulses, kFirstPid, 0, 5);
    if (expected != NULL) *expected = run.expected;
    kwistel_test::PutT0(run.data, kFirstPid + pulses);
    kwistel_test::PutClock(run.data, run.firstClock + 0.04 * static_cast<Double>(pulses));
    return std::string(run.data.begin(), run.data.end());
}

// The T0 index of a stream, as the library writes it for a one-shot conversion.
inline std::string IndexOf(const std::string& root, const std::string& stream) {
    const std::string edb = root + "/index-source.edb", t0b = root + "/index-source.t0b";
    WriteFile(edb, stream);
    T0TreatToolsNodrik tools;
    velkaris_test::Captured([&] {
        tools.readOrgEvent(edb);
        tools.saveT0IndexEvent(t0b);
    });
    const std::string out = ReadFile(t0b);
    std::remove(edb.c_str());
    std::remove(t0b.c_str());
    return out;
}

// T0 index files that follow event sequence files of `records` records
// each: file k holds the entries of event file k with indexes counted from
// its start and a closing entry at its end, as an acquisition writes them.
class SplitIndexWriter : public T0TreatToolsNodrik {
public:
    std::vector<std::string> Split(const std::string& index, UInt8 records, size_t files) {
        T0TreatToolsNodrik reader;
        std::vector<UInt8> idx, pid;
        std::vector<Double> clock;
        {
            const std::string tmp = "/tmp/velkaris-monitor-split-" + std::to_string(getpid()) + ".t0b";
            WriteFile(tmp, index);
            velkaris_test::Captured([&] { reader.readT0IndexEvent(tmp); });
            idx = reader.putVectorT0Index();
            pid = reader.putVectorPulseId();
            clock = reader.putVectorT0Clock();
            std::remove(tmp.c_str());
        }
        std::vector<std::string> out(files);
        for (size_t f = 0; f < files; ++f) {
            const UInt8 lo = f * records, hi = (f + 1) * records;
            std::string b;
            UChar k[8], l[8], rec[8];
            bool first = true;
            for (size_t i = 0; i < idx.size(); ++i) {
                if (idx[i] < lo || (idx[i] >= hi && f + 1 < files)) continue;
                if (first) {
                    encodePidClockEvent(k, l, pid[i], clock[i]);
                    b.append(reinterpret_cast<char*>(k), 8);
                    b.append(reinterpret_cast<char*>(l), 8);
                }
                encodeT0InfoEvent(rec, idx[i] - lo);
                b.append(reinterpret_cast<char*>(rec), 8);
                encodeClockIncEvent(rec, first ? 0.0 : clock[i] - clock[i - 1]);
                b.append(reinterpret_cast<char*>(rec), 8);
                first = false;
            }
            if (f + 1 < files) {
                encodeT0InfoEvent(rec, records);
                b.append(reinterpret_cast<char*>(rec), 8);
            }
            out[f] = b;
        }
        return out;
    }
};

// A run folder with the plain wiring and detector files above, counted by
// two workers.
class MonitorFilesTest : public RunTreeTest {
protected:
    void SetUp() override {
        RunTreeTest::SetUp();
        env.Set("VELKARIS_MULTH", "2");
        wiring = root + "/wiring.xml";
        detector = root + "/detector.xml";
        WriteFile(wiring, Wiring(false));
        WriteFile(detector, Detector());
    }
    std::string wiring, detector;
};

}  // namespace velkaris_monitor_test

#endif
