// Arbitrary bytes as a resolution text file, read by a convolved function at
// its first evaluation and then folded with. (Function expressions are not
// fuzzed here: every parser keeps its functions for the life of the process.)
#include "fitting/functions/TulvDeltaConv.hh"
#include "fitting/functions/TulvGaussianConv.hh"
#include "fitting/functions/TulvPseudoVoigt2Conv.hh"
#include "fuzz/ReductionFuzzing.hh"

#include <stdexcept>

namespace {

template <class F>
void evaluate(F& f, const std::vector<Double>& p) {
    for (const Double x : {-1.0, 0.0, 0.5, 3.0}) {
        try {
            f.eval(x, p);
        } catch (const std::out_of_range&) {
        } catch (const std::invalid_argument&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::Seed(*argc, *argv,
                         reduction_fuzz::Seeds{
                             {"seed-resolution", "-1 0\n0 2\n  1   1 \n2\t0\n3 \n4\n5 1 9\nab cd\n"},
                             {"seed-uniform", "0 1\n1 1\n2 1\n3 1\n4 1\n5 1\n"},
                         });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = reduction_fuzz::WorkDir() + "/res.dat";
    reduction_fuzz::WriteFile(path, data, size);
    setenv("OPTRELL_RESOLUTION_FILE", path.c_str(), 1);
    TulvGaussianConv gc;
    evaluate(gc, {1.0, 0.2, 0.5});
    TulvPseudoVoigt2Conv pv2c;
    evaluate(pv2c, {1.0, 0.2, 0.5, 0.3, 0.5});
    TulvDeltaConv dc;
    evaluate(dc, {1.0, 0.1});
    return 0;
}
