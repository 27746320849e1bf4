// Arbitrary bytes as MWPC, RPMT or WLSF32 event records, decoded with a fixed
// small readout wiring and two-dimensional detector description (the readout
// decoder tests' instrument). The first byte picks the decoder (bits 0-1:
// MWPC, RPMT, WLSF32), the board and module the records are said to come
// from (bits 2-3 module, bits 4-5 board; board 2 is a readout gate, 3 is
// beyond the tables) and a double-frame boundary in the wiring (bit 6).
#include "fuzz/ReductionFuzzing.hh"
#include "reduction/events/VelkarisReadoutMWPCEventDecoder.hh"
#include "reduction/events/VelkarisReadoutRPMTEventDecoder.hh"
#include "reduction/events/VelkarisReadoutWLSF32EventDecoder.hh"

#include <memory>
#include <sstream>
#include <stdexcept>

namespace {

// DAQ 0 module 0: detector 0, X 0-7 x Y 80-87 and detector 1, X 8-9 x Y 80-81;
// DAQ 0 module 2: detector 2, X 0-3 x Y 508-511; DAQ 2 module 0: a gate.
std::string Wiring(bool withFrame) {
    struct Det {
        int daq, mod, detId, xs, xn, ys, yn;
    };
    const Det dets[] = {{0, 0, 0, 0, 8, 80, 8}, {0, 0, 1, 8, 2, 80, 2}, {0, 2, 2, 0, 4, 508, 4}};
    std::ostringstream x;
    x << reduction_fuzz::kXmlHead << "<wiringInfo inst=\"FUZ\" version=\"1.5\" update=\"20250101000000\"><pixelInfo>"
      << "<daq daqId=\"0\">";
    int lastMod = -1;
    for (const Det& d : dets) {
        if (d.mod != lastMod) {
            if (lastMod >= 0) x << "</module>";
            x << "<module moduleNo=\"" << d.mod << "\" detType=\"RPMT\" n=\"" << (d.mod == 0 ? 2 : 1) << "\">";
            lastMod = d.mod;
        }
        x << "<detector i=\"" << (d.detId == 1 ? 1 : 0) << "\" detId=\"" << d.detId << "\" numAxis=\"2\" numPixel=\""
          << d.xn * d.yn << "\"><axis i=\"0\" size=\"" << d.xn << "\" label=\"x\" start=\"" << d.xs << "\"/>"
          << "<axis i=\"1\" size=\"" << d.yn << "\" label=\"y\" start=\"" << d.ys << "\"/></detector>";
    }
    x << "</module></daq><daq daqId=\"2\"><module moduleNo=\"0\" detType=\"READOUTGATE\"/></daq></pixelInfo>"
      << "<tofBinInfo><tofBin patternId=\"0\" offsetBin=\"0\">0-63</tofBin>"
      << "<tofBin patternId=\"0\" offsetBin=\"0\" maskPtnId=\"0\">64-67</tofBin>"
      << "<tofBin patternId=\"1\" offsetBin=\"12.5\">68-83</tofBin></tofBinInfo>"
      << "<tofBinPatternList><tofBinPattern patternId=\"0\" type=\"2\">0,40000,10000</tofBinPattern>"
      << "<tofBinPattern patternId=\"1\" type=\"2\">1000,5000,1000</tofBinPattern></tofBinPatternList>"
      << "<tofMaskPatternList n=\"1\"><tofMaskPattern maskPtnId=\"0\" i=\"0\">100:200</tofMaskPattern>"
      << "</tofMaskPatternList>"
      << (withFrame ? "<frameInfo frameNo=\"2\" boundary=\"3000\" type=\"tof\"/>" : "") << "</wiringInfo>";
    return x.str();
}

std::string Detector() {
    return std::string(reduction_fuzz::kXmlHead) +
           "<detectorInfo inst=\"FUZ\" version=\"1.5\" update=\"20250101000000\">"
           "<instrumentInfo><L1>18000</L1><samplePosition>0,0,0</samplePosition>"
           "<TypicalL2>4000</TypicalL2><TypicalDS>0.01</TypicalDS></instrumentInfo>"
           "<positionInfo n=\"3\">"
           "<position detId=\"0\" i=\"0\" numAxis=\"2\">0,0,4000,800,0,0,0,800,0,400,400,100,100</position>"
           "<position detId=\"1\" i=\"1\" numAxis=\"2\">1000,0,4000,200,0,0,0,200,0,100,100,100,100</position>"
           "<position detId=\"2\" i=\"2\" numAxis=\"2\">0,1000,4000,400,0,0,0,400,0,200,200,100,100</position>"
           "</positionInfo><bankInfo n=\"1\"><bank bankId=\"0\" i=\"0\" name=\"all\">0-2</bank></bankInfo>"
           "</detectorInfo>";
}

// Made once per kind and frame setting, freed at exit: the reader tables
// live in mapped blocks, which the leak checker does not search for pointers.
typedef VelkarisReadoutEventDecoderTemplate<WiringInfoEditorReadout, DetectorInfoEditorReadout2d> ReadoutDecoder;

ReadoutDecoder* Decoder(unsigned kind, bool withFrame) {
    static std::unique_ptr<ReadoutDecoder> d[6];
    std::unique_ptr<ReadoutDecoder>& p = d[kind * 2 + (withFrame ? 1 : 0)];
    if (!p) {
        if (kind == 0) p.reset(new VelkarisReadoutMWPCEventDecoder());
        else if (kind == 1) p.reset(new VelkarisReadoutRPMTEventDecoder());
        else p.reset(new VelkarisReadoutWLSF32EventDecoder());
        if (p->SetParametersFromFiles(Wiring(withFrame), Detector()) != 0) std::abort();
    }
    return p.get();
}

int B(uint32_t v) { return static_cast<int>(v & 0xFF); }

std::string Bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s.push_back(static_cast<char>(b));
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    auto t0 = [](uint32_t pid) {
        return Bytes({0xB7, 0, 0, 0, B(pid << 1), B(pid >> 7), B(pid >> 15), B(pid >> 23)});
    };
    auto clock = [](uint32_t sec) { return Bytes({0xB9, B(sec), B(sec >> 8), B(sec >> 16), B(sec >> 24), 1, 2, 3}); };
    auto mwpc = [](uint32_t tof, uint32_t x, uint32_t y) {
        return Bytes({0xB5, B(tof), B(tof >> 8), B(tof >> 16), B((y & 0xF) << 4), B(y >> 4), B(x), 0});
    };
    auto rpmt = [](uint32_t tof, uint32_t x, uint32_t y) {
        return Bytes({0xB5, B(tof), B(tof >> 8), B(tof >> 16), B((x & 1) << 7), B(x >> 1), B((y & 0x1F) << 3), B(y >> 5)});
    };
    auto wlsN = [](uint32_t tof, uint32_t mode, uint32_t x, uint32_t y) {
        return Bytes({B(((tof & 0xF) << 4) | ((mode & 3) << 2)), B(tof >> 4), B(x), B(y)});
    };
    auto wlsT0 = [](uint32_t high) { return Bytes({0x06, 0, 0, B(high << 4)}); };
    std::string m = t0(1) + clock(1700000000u), r = m, w = wlsT0(3);
    for (uint32_t i = 0; i < 12; ++i) {
        m += mwpc(40000 + 900 * i, i % 11, 80 + i % 9);
        r += rpmt(40000 + 900 * i, i % 11, 80 + i % 9);
        w += wlsN(100 * i, i % 4, i % 5, 508 + i % 4);
    }
    m += t0(2) + mwpc(1000, 1, 508);
    r += t0(2) + rpmt(1000, 1, 508);
    w += wlsT0(1) + wlsN(7, 0, 1, 80);
    reduction_fuzz::Seed(*argc, *argv,
                         reduction_fuzz::Seeds{{"seed-mwpc", std::string(1, '\x00') + m},
                                               {"seed-rpmt", std::string(1, '\x01') + r},
                                               {"seed-wlsf32", std::string(1, '\x02') + w},
                                               {"seed-mod2", std::string(1, '\x09') + r},
                                               {"seed-frame", std::string(1, '\x40') + m}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const unsigned kind = (data[0] & 3) % 3;
    const UInt4 moduleNo = (data[0] >> 2) & 3;
    const UInt4 daqId = (data[0] >> 4) & 3;
    ReadoutDecoder* d = Decoder(kind, (data[0] & 0x40) != 0);
    const size_t es = d->PutEventSize();
    const UChar* rec = data + 1;
    const size_t n = (size - 1) / es;
    std::vector<Double> offsets = {0.0, 40000.0, 80000.0};
    d->ClearPrevT0Event(1);
    for (size_t i = 0; i < n; ++i, rec += es) {
        UInt4 pixel = 0;
        Double tof = 0.0;
        UInt4 type = 0;
        try {
            type = d->DecodeEventData(daqId, moduleNo, rec, &pixel, &tof, &offsets, 1);
        } catch (const std::out_of_range&) {
            // A board or module beyond the tables: the converter drops the frame.
            continue;
        }
        if (!d->IsNeutronEvent(type)) continue;
        d->ConvertPixelIdToInnerId(pixel);
        d->CalcIncrementVal(&tof, &pixel);
        if (i < 4) {
            std::vector<Double> bins = d->PutHistBin(pixel);
            std::vector<Double> errors(bins.empty() ? 0 : bins.size() - 1, 1.0);
            d->SetMaskOnError(pixel, bins, errors);
            d->PutPixelPosition(pixel);
        }
    }
    try {
        if (size > es) d->decodeEventDataPy(daqId, std::string(reinterpret_cast<const char*>(data + 1), es));
    } catch (const std::out_of_range&) {
    }
    d->ClearPrevT0Event(1);
    // The lines about single records start counting afresh, as after a module.
    d->ReportLeftOutWarnings();
    return 0;
}
