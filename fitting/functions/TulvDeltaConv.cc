/*
 * Turns a tabulated resolution into a peak at p[1] scaled by p[0]. ResX serves as the bin edges
 * and ResY as the bin heights; the table is read when ResY is empty and reused by later calls.
 * eval() only forwards to TulvDeltaConvFunc(), whereas DeltaFunc() is the unfolded delta.
 */
#include "fitting/functions/TulvDeltaConv.hh"

#include "fitting/functions/OptrellChecks.hh"
#include "fitting/functions/OptrellConvolution.hh"

#include <cmath>
#include <limits>
#include <stdexcept>

using optrell::requireCount;
using optrell::requireParam;

namespace {
const char* const kClass = "TulvDeltaConv";
}

TulvDeltaConv::TulvDeltaConv() : TulvFuncBase("DeltaConv", "dc", 2) {}
// A copy starts without a resolution.
TulvDeltaConv::TulvDeltaConv(const TulvDeltaConv& other) : TulvFuncBase(other) {}

Double TulvDeltaConv::DeltaFunc(const Double x, const std::vector<Double>& p) const {
    requireCount(p, 2, kClass, "DeltaFunc");
    // Exact comparison, so any rounding difference between x and x0 gives 0.
    return x == p[1] ? p[0] : 0.0;
}

// The resolution shifted to x0 and scaled to area a, interpolated linearly
// between bin centres; zero on the first and the last centre interval.
Double TulvDeltaConv::TulvDeltaConvFunc(const Double x, const std::vector<Double>& p) {
    requireCount(p, 2, kClass, "TulvDeltaConvFunc");
    if (ResY.empty()) ReadResolutionFile();
    const size_t n = ResX.size();
    // Short tables have to leave before the loops, whose unsigned bound n - 3 would wrap round for
    // n < 3.
    if (n == 2) return 0.0;
    if (n < 2 || ResY.empty()) throw std::out_of_range("TulvDeltaConv: no usable resolution");
    // Three edges make two centres and so one interval, which is both the first and the last.
    if (n == 3) return 0.0;
    const std::vector<Double>& X = ResX;
    const std::vector<Double>& Y = ResY;
    Double area = 0.0;
    // Each height is weighted by the distance to the next centre, (X[k + 2] - X[k]) / 2 after the
    // halving below. at() also proves that Y reaches index n - 3, the highest one read without a
    // check further down.
    for (size_t k = 0; k + 3 <= n; ++k) area += Y.at(k) * (X[k + 2] - X[k]);
    area *= 0.5;
    const Double s = x - p[1];
    size_t i = 0;
    // Leaves i at the last centre below s, which relies on ascending edges.
    for (size_t k = 1; k <= n - 3; ++k)
        if (0.5 * (X[k] + X[k + 1]) < s) i = k;
    if (i == 0 || i == n - 3) return 0.0;
    const Double centre = 0.5 * (X[i] + X[i + 1]);
    // With edges 0, 1, 2, 3, 4 and heights 1, 2, 1, 0 the area is 4; s = 2 gives i = 1, centre 1.5
    // and p[0] * (2 - 0.5) / 4 = 0.375 p[0].
    return p[0] * (Y[i] + (s - centre) * (Y[i + 1] - Y[i]) / ((X[i + 2] - X[i]) / 2.0)) / area;
}

Double TulvDeltaConv::eval(const Double x, const std::vector<Double>& p) { return TulvDeltaConvFunc(x, p); }
Double TulvDeltaConv::der1st(const Double x, const Double a, const Double b, const Double c) {
    return optrell::notImplemented("der1st");
}
Double TulvDeltaConv::der2nd(const Double x, const Double a, const Double b, const Double c) {
    return optrell::notImplemented("der2nd");
}
Double TulvDeltaConv::derW(const Double x, const Double a, const Double b, const Double c) {
    return optrell::notImplemented("derW");
}

Double TulvDeltaConv::der1st(const Double x, const std::vector<Double>& p) { return optrell::notImplemented("der1st"); }
Double TulvDeltaConv::der2nd(const Double x, const std::vector<Double>& p) { return optrell::notImplemented("der2nd"); }
std::vector<Double> TulvDeltaConv::gradient(const Double x, const std::vector<Double>& p) { return {}; }
