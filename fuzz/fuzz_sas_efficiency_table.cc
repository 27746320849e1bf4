// Arbitrary bytes as the binary efficiency table (eleven text records, then
// the wavelength-secant grid), then lookups and the pixel correction of a
// small matrix with it.
#include "fuzz/ReductionFuzzing.hh"
#include "smallangle/corrections/DetectorEffiCorrection.hh"

#include <cmath>
#include <cstring>

namespace {

// Builds 11 zero-filled records of 60 bytes, then appends the doubles in the machine's own byte
// order. With 10 doubles the result is 660 + 80 = 740 bytes, with 150000 it is 1200660.
std::string TableSeed(size_t doubles) {
    std::string out(11 * 60, '\0');
    // Copies six characters without a terminator; the other 54 bytes of the record stay zero.
    for (int n = 0; n < 11; ++n) std::memcpy(&out[n * 60], "record", 6);
    for (size_t c = 0; c < doubles; ++c) {
        // The values rise by 1e-5 per cell, so no two cells of a seed hold the same number.
        const double v = 0.3 + 1e-5 * static_cast<double>(c);
        out.append(reinterpret_cast<const char*>(&v), 8);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    reduction_fuzz::Seed(*argc, *argv,
                         reduction_fuzz::Seeds{{"seed-whole", TableSeed(150000)}, {"seed-short", TableSeed(10)}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = reduction_fuzz::WorkDir() + "/effi.dat";
    reduction_fuzz::WriteFile(path, data, size);
    ElementContainerMatrix m;
    ElementContainerArray* a = new ElementContainerArray();
    a->AddToHeader("DETPOSINFO", std::vector<Double>{0, 0, 4000, 0, 1, 0});
    for (int p = 0; p < 3; ++p) {
        ElementContainer* ec = new ElementContainer();
        // Seen from the origin the three pixels have secants 1, about 1.031 (4123.1 / 4000) and
        // about 1.118 (4472.1 / 4000).
        ec->AddToHeader("PixelPosition", std::vector<Double>{0.0, 1000.0 * p, 4000.0});
        ec->Add("Lamb", std::vector<Double>{0.0, 1.0, 7.5, 14.98, 20.0});
        ec->Add("Intensity", std::vector<Double>(5, 2.0));
        ec->Add("Error", std::vector<Double>(5, 1.0));
        ec->SetKeys("Lamb", "Intensity", "Error");
        a->AddPointer(ec);
    }
    m.AddPointer(a);
    DetectorEffiCorrection c(&m);
    if (!c.LoadEffiData(path)) return 0;
    // The NaN wavelength compares false with any bound, so it takes a different way through range
    // tests than a number that is too large or too small.
    for (Double l : {0.0, 0.005, 7.3, 14.989, 14.99, std::nan("")})
        for (Double s : {1.0, 1.5, 1.989, 2.5}) c.PutTable()->PutApproximateVal(l, s);
    c.Execute();
    return 0;
}
