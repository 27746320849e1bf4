// The weighted mean over a resolution that every convolved model function
// computes: the plain shape at x minus each bin centre, weighted by the bin's
// weight and normalised by the total weight.
#ifndef OPTRELL_OPTRELLCONVOLUTION_HH
#define OPTRELL_OPTRELLCONVOLUTION_HH

#include "fitting/functions/TulvFuncConv.hh"

#include <cstddef>

namespace optrell {

// Loads the resolution file when there are no weights yet. False when the
// resolution has a single edge (the mean is then NaN); std::out_of_range when
// there are no edges or fewer weights than bins.
bool prepareResolution(TulvFuncConv& res, const char* className);

// The derivative notice of the convolved forms; returns the largest double.
Double notImplemented(const char* what);

// One pass over the bins, allocating nothing; the resolution is prepared.
template <class Shape>
inline Double weightedMean(const TulvFuncConv& res, const Double x, Shape shape) {
    const Double* edge = res.ResX.data();
    const Double* weight = res.ResY.data();
    const std::size_t bins = res.ResX.size() - 1;
    Double sum = 0.0, value = 0.0;
    for (std::size_t i = 0; i < bins; ++i) {
        sum += weight[i];
        value += weight[i] * shape(x - 0.5 * (edge[i] + edge[i + 1]));
    }
    return value / sum;
}

}  // namespace optrell

#endif
