// Arbitrary bytes as MuNid event records (16 bytes each): decoded with a
// small two-dimensional wiring and detector description, and indexed by the
// MuNid T0 tools as an event file. The first byte picks the board and module
// the records come from (bits 0-1 module, bits 2-3 board; board 3 is beyond
// the tables) and a double-frame boundary in the wiring (bit 6).
#include "fuzz/ReductionFuzzing.hh"
#include "smallangle/conversion/MuNidEventDecoder.hh"
#include "smallangle/conversion/T0TreatToolsMuNid.hh"

#include <memory>
#include <sstream>
#include <stdexcept>

namespace {

// DAQ 0 module 0: detector 0, channels X 0-7 x Y 80-87 and detector 1,
// X 8-9 x Y 80-81; DAQ 0 module 2: detector 2, X 0-3 x Y 8384-8387.
std::string Wiring(bool withFrame) {
    return std::string(reduction_fuzz::kXmlHead) +
           "<wiringInfo inst=\"FUZ\" version=\"1.5\" update=\"20250101000000\"><pixelInfo><daq daqId=\"0\">"
           "<module moduleNo=\"0\" detType=\"MUNID\" n=\"2\">"
           "<detector i=\"0\" detId=\"0\" numAxis=\"2\" numPixel=\"64\"><axis i=\"0\" size=\"8\" label=\"x\" "
           "start=\"0\"/><axis i=\"1\" size=\"8\" label=\"y\" start=\"80\"/></detector>"
           "<detector i=\"1\" detId=\"1\" numAxis=\"2\" numPixel=\"4\"><axis i=\"0\" size=\"2\" label=\"x\" "
           "start=\"8\"/><axis i=\"1\" size=\"2\" label=\"y\" start=\"80\"/></detector></module>"
           "<module moduleNo=\"2\" detType=\"MUNID\" n=\"1\">"
           "<detector i=\"0\" detId=\"2\" numAxis=\"2\" numPixel=\"16\"><axis i=\"0\" size=\"4\" label=\"x\" "
           "start=\"0\"/><axis i=\"1\" size=\"4\" label=\"y\" start=\"8384\"/></detector></module></daq></pixelInfo>"
           "<tofBinInfo><tofBin patternId=\"0\" offsetBin=\"0\">0-63</tofBin>"
           "<tofBin patternId=\"0\" offsetBin=\"0\" maskPtnId=\"0\">64-67</tofBin>"
           "<tofBin patternId=\"1\" offsetBin=\"12.5\">68-83</tofBin></tofBinInfo>"
           "<tofBinPatternList><tofBinPattern patternId=\"0\" type=\"2\">0,40000,10000</tofBinPattern>"
           "<tofBinPattern patternId=\"1\" type=\"2\">1000,5000,1000</tofBinPattern></tofBinPatternList>"
           "<tofMaskPatternList n=\"1\"><tofMaskPattern maskPtnId=\"0\" i=\"0\">100:200</tofMaskPattern>"
           "</tofMaskPatternList>" +
           (withFrame ? "<frameInfo frameNo=\"2\" boundary=\"3000\" type=\"tof\"/>" : "") + "</wiringInfo>";
}

std::string Detector() {
    return std::string(reduction_fuzz::kXmlHead) +
           "<detectorInfo inst=\"FUZ\" version=\"1.5\" update=\"20250101000000\">"
           "<instrumentInfo><L1>18000</L1><samplePosition>0,0,0</samplePosition>"
           "<TypicalL2>4000</TypicalL2><TypicalDS>0.01</TypicalDS></instrumentInfo><positionInfo n=\"3\">"
           "<position detId=\"0\" i=\"0\" numAxis=\"2\">0,0,4000,800,0,0,0,800,0,400,400,100,100</position>"
           "<position detId=\"1\" i=\"1\" numAxis=\"2\">1000,0,4000,200,0,0,0,200,0,100,100,100,100</position>"
           "<position detId=\"2\" i=\"2\" numAxis=\"2\">0,1000,4000,400,0,0,0,400,0,200,200,100,100</position>"
           "</positionInfo><bankInfo n=\"1\"><bank bankId=\"0\" i=\"0\" name=\"all\">0-2</bank></bankInfo>"
           "</detectorInfo>";
}

// Made once per frame setting, freed at exit.
MuNidEventDecoder* Decoder(bool withFrame) {
    static std::unique_ptr<MuNidEventDecoder> d[2];
    std::unique_ptr<MuNidEventDecoder>& p = d[withFrame ? 1 : 0];
    if (!p) {
        p.reset(new MuNidEventDecoder());
        if (p->SetParametersFromFiles(Wiring(withFrame), Detector()) != 0) std::abort();
    }
    return p.get();
}

int B(uint64_t v) { return static_cast<int>(v & 0xFF); }

std::string Bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s.push_back(static_cast<char>(b));
    return s;
}

std::string Neutron(uint32_t c, uint32_t x, uint32_t y) {
    const uint32_t X = x * 2000 + 1000, Y = y * 2000 + 1000;
    return Bytes({0, 0, B((c & 0xF) << 4), B(c >> 4), B(c >> 12), B(c >> 20), 0x83, 0x47, B(Y), B(Y >> 8),
                  B(Y >> 16), B(X), B(X >> 8), B(X >> 16), 0x81, 0x4F});
}

std::string T0(uint64_t pid, uint32_t sec) {
    return Bytes({B(pid), B(pid >> 8), B(pid >> 16), B(pid >> 24), B(pid >> 32), 0xFF, 0x8B, 0x47, 1, 2, 3,
                  B(sec << 0) & 0x3F, B(sec >> 6), B(sec >> 14), B(sec >> 22), 0});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    std::string r = T0(1, 1000000);
    for (uint32_t i = 0; i < 12; ++i) r += Neutron(4000000 + 90000 * i, i % 11, 80 + i % 9);
    r += T0(2, 1000001) + Neutron(100000, 1, 8385);
    r += Bytes({0, 0, 0, 0, 0, 0, 0x87, 0x4F, 0, 0, 1, 2, 3, 4, 5, 6});
    reduction_fuzz::Seed(*argc, *argv,
                         reduction_fuzz::Seeds{{"seed-mod0", std::string(1, '\x00') + r},
                                               {"seed-mod2", std::string(1, '\x02') + r},
                                               {"seed-frame", std::string(1, '\x40') + r}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const UInt4 moduleNo = data[0] & 3;
    const UInt4 daqId = (data[0] >> 2) & 3;
    MuNidEventDecoder* d = Decoder((data[0] & 0x40) != 0);
    const UChar* rec = data + 1;
    const size_t n = (size - 1) / 16;
    std::vector<Double> offsets = {0.0, 40000.0, 80000.0};
    d->ClearPrevT0Event(1);
    for (size_t i = 0; i < n; ++i, rec += 16) {
        UInt4 pixel = 0;
        Double tof = 0.0;
        UInt4 type = 0;
        try {
            type = d->DecodeEventData(daqId, moduleNo, rec, &pixel, &tof, &offsets, 1);
        } catch (const std::out_of_range&) {
            continue;
        }
        if (!d->IsNeutronEvent(type)) continue;
        d->ConvertPixelIdToInnerId(pixel);
        if (i < 4) {
            std::vector<Double> bins = d->PutHistBin(pixel);
            std::vector<Double> errors(bins.empty() ? 0 : bins.size() - 1, 1.0);
            d->SetMaskOnError(pixel, bins, errors);
            d->PutPixelPosition(pixel);
            d->PutTimeDependBackGroundInfo(pixel);
        }
    }
    d->ClearPrevT0Event(1);

    // The same bytes as an event file for the T0 index scan.
    const std::string path = reduction_fuzz::WorkDir() + "/munid.edb";
    reduction_fuzz::WriteFile(path, data + 1, size - 1);
    T0TreatToolsMuNid tools;
    if (tools.readOrgEvent(path) == 0) {
        tools.putVectorT0Index();
        tools.putVectorT0Clock();
    }
    return 0;
}
