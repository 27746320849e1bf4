// The weighted mean over a resolution that every convolved model function
// computes: the plain shape at x minus each bin centre, weighted by the bin's
// weight and normalised by the total weight.
#ifndef OPTRELL_OPTRELLCONVOLUTION_HH
#define OPTRELL_OPTRELLCONVOLUTION_HH

#include "fitting/functions/TulvFuncConv.hh"

#include <cmath>
#include <cstddef>

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__GLIBC__)
// glibc's vector forms of exp (libmvec): the bin loop below evaluates two
// bins per instruction (gc+lc+cc, 400 bins, 10^6 points: 3.8 s -> 2.0 s).
extern "C" double exp(double) noexcept __attribute__((__simd__("notinbranch")));
#endif

namespace optrell {

// Loads the resolution file when there are no weights yet. False when the
// resolution has a single edge (the mean is then NaN); std::out_of_range when
// there are no edges or fewer weights than bins.
bool prepareResolution(TulvFuncConv& res, const char* className);

// The derivative notice of the convolved forms; returns the largest double.
Double notImplemented(const char* what);

// One pass over the bins, allocating nothing; the resolution is prepared.
// The sums run in vector lanes, so the last bits may differ from a plain
// left-to-right sum.
template <class Shape>
inline Double weightedMean(const TulvFuncConv& res, const Double x, Shape shape) {
    const Double* edge = res.ResX.data();
    const Double* weight = res.ResY.data();
    const std::size_t bins = res.ResX.size() - 1;
    Double sum = 0.0, value = 0.0;
#pragma omp simd reduction(+ : sum, value)
    for (std::size_t i = 0; i < bins; ++i) {
        sum += weight[i];
        value += weight[i] * shape(x - 0.5 * (edge[i] + edge[i + 1]));
    }
    return value / sum;
}

}  // namespace optrell

#endif
