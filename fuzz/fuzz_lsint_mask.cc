// Arbitrary bytes as a mask file of the total-scattering merge, applied to a
// small matrix (three detectors of six pixels, two of them sharing a PSDID):
// the pixel list, then the merge over it.
#include "fuzz/ReductionFuzzing.hh"
#include "totalscattering/MergLumo.hh"

#include <cmath>
#include <iostream>
#include <streambuf>

namespace {

ElementContainerMatrix Instrument() {
    HeaderBase h;
    h.Add("L1", 18000.0);
    ElementContainerMatrix m(h);
    for (Int4 d = 0; d < 3; ++d) {
        ElementContainerArray eca;
        eca.AddToHeader("PSDID", d == 2 ? 1 : d);
        for (Int4 p = 0; p < 6; ++p) {
            ElementContainer ec;
            ec.Add("TOF", std::vector<Double>{1000, 2000, 3000, 4000}, "microsecond");
            ec.Add("Intensity", std::vector<Double>{5, 6, 7}, "neutrons");
            ec.Add("Error", std::vector<Double>{1, 1, 2}, "neutrons");
            ec.SetKeys("TOF", "Intensity", "Error");
            ec.AddToHeader("PIXELID", 100 * d + p);
            const Double tt = 0.3 + 0.2 * d + 0.05 * p;
            ec.AddToHeader("PixelPosition", std::vector<Double>{2000 * std::sin(tt), 0.0, 2000 * std::cos(tt)});
            eca.Add(ec);
        }
        m.Add(eca);
    }
    return m;
}

// The merge reports its progress on standard output; the fuzzer needs none of it.
struct NullBuffer : std::streambuf {
    int overflow(int c) override { return c; }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Kept to the end of the process: the standard streams flush after every
    // static object is gone.
    std::cout.rdbuf(new NullBuffer);
    reduction_fuzz::Seed(*argc, *argv,
                         reduction_fuzz::Seeds{
                             {"seed-tokens", "title\n0 1.3 1.2-4\n# 2\n#1 word 0.07 0.1.2\n"},
                             {"seed-crlf", "title\r\n1.0-99\r\n0.\r\n2.5-\r\n.-3\r\n"},
                             {"seed-title-only", "only a title"},
                         });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = reduction_fuzz::WorkDir() + "/lsint-mask.txt";
    reduction_fuzz::WriteFile(path, data, size);
    ElementContainerMatrix m = Instrument();
    MergLumo merge;
    const std::list<std::vector<std::string> > pixels = merge.UnMask(m, path);
    if (pixels.size() > 18) std::abort();
    const UInt4 steps = size > 0 ? data[0] % 5 : 2;
    ElementContainerArray out = merge.LsintMerg(m, steps, path);
    if (out.PutSize() != (steps == 1 ? 1u : steps + 1u)) std::abort();
    return 0;
}
