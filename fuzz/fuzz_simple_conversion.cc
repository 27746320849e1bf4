// Arbitrary bytes as the event files of a bench module, counted by the simple
// Nodrik converter the way a bench script does it (two modules of eight tubes
// of ten pixels, no description files): each file is handed over with
// ReadEventData, its T0 index found beside it or made from the files, and
// the counts filled into a matrix.
//
// Input: two option bytes, then the module's bytes.
//   byte 0 bits 0-1  module the files are said to hold (2 and 3 are outside
//                    the layout)
//          bit 2     two files, cut on a record boundary at byte 1 of 255
//          bit 3     a T0 index beside the first file: the first byte-1
//                    bytes of the input, raw
//          bit 4     the first file handed over again at the end
#include "fuzz/ReductionFuzzing.hh"
#include "reduction/conversion/VelkarisEventDataConverterSimpleNodrik.hh"

#include <filesystem>

namespace {

const std::string& BenchFolder() {
    static const std::string f = reduction_fuzz::WorkDir() + "/bench";
    return f;
}

std::string EventFile(size_t k) { return BenchFolder() + "/m" + std::to_string(k) + ".edb"; }

// The bench module of the converter's tests: with A, B, C = 1000, 1, 0 and
// position bins of 10, pulse heights L + R = 2000 with R = 20k + 10 put an
// event at the middle of pixel k; tube slot s gets pixel (f + s) % 10 and
// TOF 150 + 100 s in frame f.
std::string BenchModule(uint32_t frames) {
    std::string s = reduction_fuzz::NodrikNeutron(6000, 0, 1990, 10);
    for (uint32_t f = 0; f < frames; ++f) {
        s += reduction_fuzz::NodrikT0(0, 100 + f);
        s += reduction_fuzz::NodrikClock(536457600u + f / 25, (f % 25) * 1310);
        for (uint32_t slot = 0; slot < 8; ++slot) {
            const uint32_t R = 20 * ((f + slot) % 10) + 10;
            s += reduction_fuzz::NodrikNeutron(40 * (150 + 100 * slot), slot, 2000 - R, R);
        }
    }
    return s + reduction_fuzz::NodrikT0(0, 100 + frames);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    const std::string module = BenchModule(7);
    reduction_fuzz::Seed(*argc, *argv,
                         reduction_fuzz::Seeds{{"seed-one", std::string("\x00\x00", 2) + module},
                                               {"seed-two", std::string("\x04\x80", 2) + module},
                                               {"seed-again", std::string("\x14\x40", 2) + module},
                                               {"seed-index", std::string("\x08\x20", 2) + module},
                                               {"seed-run", std::string("\x00\x00", 2) + reduction_fuzz::NodrikRun(6, 5)},
                                               {"seed-outside", std::string("\x02\x00", 2) + module}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t opt = data[0];
    std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    std::error_code ec;
    std::filesystem::remove_all(BenchFolder(), ec);
    std::filesystem::create_directories(BenchFolder(), ec);

    if ((opt & 0x08) != 0) {
        const size_t n = std::min<size_t>(bytes.size(), data[1]);
        reduction_fuzz::WriteFile(BenchFolder() + "/m0.t0b", bytes.substr(0, n));
        bytes.erase(0, n);
    }
    const size_t files = (opt & 0x04) != 0 ? 2 : 1;
    const size_t cut = files == 2 ? bytes.size() * data[1] / 255 / 8 * 8 : bytes.size();
    reduction_fuzz::WriteFile(EventFile(0), bytes.substr(0, cut));
    if (files == 2) reduction_fuzz::WriteFile(EventFile(1), bytes.substr(cut));

    VelkarisEventDataConverterSimpleNodrik conv;
    conv.SetNumOfMod(2);
    conv.SetNumOfPixel(10);
    conv.SetPsdParam(1000.0, 1.0, 0.0);
    conv.SetPsdPH(0.0, 4096.0);
    conv.SetPsdInfo(10.0, 0.0);
    if (!conv.SetHistParams("tof,0,1000,100")) std::abort();
    const UInt4 moduleNo = opt & 3;
    for (size_t k = 0; k < files; ++k) conv.ReadEventData(moduleNo, EventFile(k));
    if ((opt & 0x10) != 0) conv.ReadEventData(moduleNo, EventFile(0));
    ElementContainerMatrix ecm;
    conv.SetElementContainerMatrix(&ecm);
    return 0;
}
