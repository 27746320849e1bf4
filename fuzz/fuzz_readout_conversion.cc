// Arbitrary bytes as a whole small run of a readout instrument (a readout
// gate and two detector modules), loaded and filled into a matrix by the
// MWPC, RPMT or WLSF32 converter the way a user converts a run: the run
// folder is searched, the gate's and the modules' T0 indexes made from the
// event files (or a damaged one found beside them), the modules' frames
// matched with the gate's by pulse id and counted block by block.
//
// Input: six option bytes, then the run's bytes.
//   byte 0 bits 0-1  converter (MWPC, RPMT, WLSF32)
//          bit 2     no readout gate in the wiring: every module is read
//                    against the first
//          bit 3     module 0 written as two sequence files
//          bit 4     a T0 index beside module 0: the first byte-5 bytes
//          bit 5     time slicing into two cases
//          bit 6     ignore empty files (block sizing)
//          bit 7     the one-call form SetElementContainerMatrix(matrix,
//                    run, folder), else LoadEventDataFiles, then the matrix
//   bytes 1-2        records of the gate file (8 bytes each), little endian
//   bytes 3-4        records of module 0 (the converter's record size)
//   byte 5           length of the T0 index of bit 4
// The rest of the bytes is module 1.
#include "fuzz/ReductionFuzzing.hh"
#include "reduction/readout/VelkarisEventDataConverterMWPC.hh"
#include "reduction/readout/VelkarisEventDataConverterRPMT.hh"
#include "reduction/readout/VelkarisEventDataConverterWLSF32.hh"

#include <filesystem>
#include <sstream>

namespace {

const UInt4 kRun = 1234;

const std::string& DataFolder() {
    static const std::string f = reduction_fuzz::WorkDir() + "/data";
    return f;
}

const std::string& RunFolder() {
    static const std::string f = DataFolder() + "/FUZ/FUZ001234_20250101";
    return f;
}

std::string RunFile(const std::string& module, UInt4 seq, const std::string& ext = ".edb") {
    return RunFolder() + "/FUZ001234_" + module + "_00" + std::to_string(seq) + ext;
}

// The instrument of the readout converter tests:
//   DAQ 0 module 0: detector 0, X 0-3 x Y 0-2 (pixels 0-11)
//   DAQ 0 module 1: detector 1, X 10-11 x Y 20-21 (pixels 12-15)
//   DAQ 2 module 0: the readout gate (when there is one)
// TOF bins 0 .. 40000 us by 10000 us.
std::string Wiring(bool withGate) {
    struct Det {
        int mod, detId, xs, xn, ys, yn, head;
    };
    const Det dets[] = {{0, 0, 0, 4, 0, 3, 0}, {1, 1, 10, 2, 20, 2, 12}};
    std::ostringstream x;
    x << reduction_fuzz::kXmlHead << "<wiringInfo inst=\"FUZ\" version=\"1.5\" update=\"20250101000000\"><pixelInfo>"
      << "<daq daqId=\"0\">";
    for (const Det& d : dets)
        x << "<module moduleNo=\"" << d.mod << "\" detType=\"MWPC\" n=\"1\"><detector i=\"0\" detId=\"" << d.detId
          << "\" numAxis=\"2\" numPixel=\"" << d.xn * d.yn << "\" headPixelId=\"" << d.head << "\"><axis i=\"0\" size=\""
          << d.xn << "\" label=\"x\" start=\"" << d.xs << "\"/><axis i=\"1\" size=\"" << d.yn << "\" label=\"y\" start=\""
          << d.ys << "\"/></detector></module>";
    x << "</daq>";
    if (withGate) x << "<daq daqId=\"2\"><module moduleNo=\"0\" detType=\"READOUTGATE\"/></daq>";
    x << "</pixelInfo><tofBinInfo><tofBin patternId=\"0\" offsetBin=\"0\">0-15</tofBin></tofBinInfo>"
      << "<tofBinPatternList><tofBinPattern patternId=\"0\" type=\"2\">0,40000,10000</tofBinPattern>"
      << "</tofBinPatternList></wiringInfo>";
    return x.str();
}

std::string Detector() {
    return std::string(reduction_fuzz::kXmlHead) +
           "<detectorInfo inst=\"FUZ\" version=\"1.5\" update=\"20250101000000\">"
           "<instrumentInfo><L1>18000</L1><samplePosition>0,0,0</samplePosition>"
           "<TypicalL2>4000</TypicalL2><TypicalDS>0.01</TypicalDS></instrumentInfo>"
           "<positionInfo n=\"2\">"
           "<position detId=\"0\" i=\"0\" numAxis=\"2\">0,0,4000,400,0,0,0,300,0,200,150,100,100</position>"
           "<position detId=\"1\" i=\"1\" numAxis=\"2\">1000,0,4000,200,0,0,0,200,0,100,100,100,100</position>"
           "</positionInfo><bankInfo n=\"1\"><bank bankId=\"0\" i=\"0\" name=\"all\">0-1</bank></bankInfo>"
           "</detectorInfo>";
}

// ---- records, as the readout electronics write them ----
using record_builders::B;
using record_builders::Bytes;

enum Family { MWPC, RPMT, WLSF };

// A frame's T0 of a module or the gate; MWPC and RPMT T0s carry a clock.
std::string T0(Family f, UInt8 pid, UInt4 frame) {
    if (f == WLSF) return record_builders::WlsfT0(pid, frame % 3);
    const UInt4 sec = 536457600 + frame / 25, usec = (frame % 25) * 40000;
    return record_builders::ReadoutT0(pid) + record_builders::ReadoutClock(sec, usec);
}

std::string Neutron(Family f, UInt4 tof, UInt4 x, UInt4 y) {
    if (f == MWPC) return record_builders::MwpcNeutron(tof, x, y);
    if (f == RPMT) return record_builders::RpmtNeutron(tof, x, y);
    return record_builders::WlsfNeutron(tof, x, y);
}

// The run of the converter tests: gate pulses 100 .. 119 without 112;
// module 0 pulses 103 .. 125 without 110, three neutrons each; module 1
// pulses 101 .. 119, one neutron each.
std::string RunSeed(Family f, bool withGate, uint8_t options) {
    std::string gate, m0, m1;
    if (withGate)
        for (UInt8 p = 100; p <= 119; ++p)
            if (p != 112) gate += T0(MWPC, p, static_cast<UInt4>(p - 100));
    for (UInt8 p = 103; p <= 125; ++p) {
        if (p == 110) continue;
        m0 += T0(f, p, static_cast<UInt4>(p - 100));
        for (UInt4 k = 0; k < 3; ++k)
            m0 += Neutron(f, f == WLSF ? (p * 977 + k * 7919) % 4096 : (p * 977 + k * 7919) % 40000, (p + k) % 4,
                          (p + 2 * k) % 3);
    }
    for (UInt8 p = 101; p <= 119; ++p) {
        m1 += T0(f, p, static_cast<UInt4>(p - 100));
        m1 += Neutron(f, f == WLSF ? (p * 311) % 4096 : (p * 311) % 40000, 10 + p % 2, 20 + (p / 2) % 2);
    }
    const size_t es = f == WLSF ? 4 : 8;
    const size_t g = gate.size() / 8, n0 = m0.size() / es;
    const std::string head = Bytes({options | static_cast<int>(f) | (withGate ? 0 : 4), B(g), B(g >> 8), B(n0), B(n0 >> 8), 0});
    return head + gate + m0 + m1;
}

template <class Conv>
void Convert(Conv& conv, uint8_t opt) {
    if (!conv.LoadParamFiles(Wiring((opt & 0x04) == 0), Detector())) std::abort();
    conv.SetHistAllocation(2);
    if ((opt & 0x20) != 0) conv.SetTimeSlicing({0.0, 0.2, 0.2, 10.0});
    ElementContainerMatrix ecm;
    if ((opt & 0x80) != 0) {
        conv.SetElementContainerMatrix(&ecm, kRun, DataFolder());
        return;
    }
    if (conv.LoadEventDataFiles(kRun, DataFolder()) != 0) return;
    conv.SetElementContainerMatrix(&ecm, 1);
    if ((opt & 0x20) != 0) {
        ElementContainerMatrix second;
        conv.SetElementContainerMatrix(&second, 2);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    reduction_fuzz::Seed(*argc, *argv,
                         reduction_fuzz::Seeds{{"seed-mwpc", RunSeed(MWPC, true, 0)},
                                               {"seed-rpmt", RunSeed(RPMT, true, 0x80)},
                                               {"seed-wlsf32", RunSeed(WLSF, true, 0)},
                                               {"seed-wlsf32-nogate", RunSeed(WLSF, false, 0x80)},
                                               {"seed-mwpc-nogate", RunSeed(MWPC, false, 0x08)},
                                               {"seed-sequence", RunSeed(RPMT, true, 0x48)},
                                               {"seed-slicing", RunSeed(MWPC, true, 0x20)}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const uint8_t opt = data[0];
    const Family family = static_cast<Family>((opt & 3) % 3);
    const size_t es = family == WLSF ? 4 : 8;
    std::string bytes(reinterpret_cast<const char*>(data + 6), size - 6);
    std::error_code ec;
    std::filesystem::remove_all(DataFolder(), ec);
    std::filesystem::create_directories(RunFolder(), ec);
    if ((opt & 0x40) != 0)
        setenv(VELKARIS_DEFINE_IGNORE_EMPTYFILE, "Y", 1);
    else
        unsetenv(VELKARIS_DEFINE_IGNORE_EMPTYFILE);

    const size_t gate = std::min<size_t>(bytes.size(), 8 * (data[1] | (data[2] << 8)));
    if ((opt & 0x04) == 0) reduction_fuzz::WriteFile(RunFile("02_000", 0), bytes.substr(0, gate));
    bytes.erase(0, gate);
    const size_t m0 = std::min<size_t>(bytes.size(), es * (data[3] | (data[4] << 8)));
    if ((opt & 0x08) != 0) {
        const size_t half = m0 / 2 / es * es;
        reduction_fuzz::WriteFile(RunFile("00_000", 0), bytes.substr(0, half));
        reduction_fuzz::WriteFile(RunFile("00_000", 1), bytes.substr(half, m0 - half));
    } else {
        reduction_fuzz::WriteFile(RunFile("00_000", 0), bytes.substr(0, m0));
    }
    if ((opt & 0x10) != 0) reduction_fuzz::WriteFile(RunFile("00_000", 0, ".t0b"), bytes.substr(0, data[5]));
    reduction_fuzz::WriteFile(RunFile("00_001", 0), bytes.substr(m0));

    switch (family) {
        case MWPC: {
            VelkarisEventDataConverterMWPC conv;
            Convert(conv, opt);
            break;
        }
        case RPMT: {
            VelkarisEventDataConverterRPMT conv;
            Convert(conv, opt);
            break;
        }
        default: {
            VelkarisEventDataConverterWLSF32 conv;
            Convert(conv, opt);
            break;
        }
    }
    return 0;
}
