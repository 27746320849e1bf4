/*
 * Evaluates a Gaussian averaged over the resolution held in the same object. eval goes to
 * GaussianConvFunc, which has prepareResolution ready the bins and then lets weightedMean call the
 * shape at the positions it needs. No derivatives are worked out here: the der methods return what
 * notImplemented gives, and gradient returns an empty vector.
 */
#include "fitting/functions/TulvGaussianConv.hh"

#include "fitting/functions/OptrellChecks.hh"
#include "fitting/functions/OptrellConvolution.hh"

#include <cmath>
#include <limits>

using optrell::requireCount;
using optrell::requireParam;

namespace {
const char* const kClass = "TulvGaussianConv";
}

const Double TulvGaussianConv::LOG2 = std::log(2.0);

TulvGaussianConv::TulvGaussianConv() : TulvFuncBase("gaussianConv", "gc", 3) {}
// A copy starts without a resolution.
TulvGaussianConv::TulvGaussianConv(const TulvGaussianConv& other) : TulvFuncBase(other) {}

// The bare shape, without the resolution. at() throws std::out_of_range if p has fewer than three
// entries.
Double TulvGaussianConv::GaussianFunc(const Double x, const std::vector<Double>& p) const {
    const Double h = p.at(0), c = p.at(1), w = p.at(2);
    const Double u = (x - c) / w;
    return h * std::exp(-LOG2 * u * u);
}

Double TulvGaussianConv::GaussianConvFunc(const Double x, const std::vector<Double>& p) {
    const Double h = p.at(0), c = p.at(1), w = p.at(2);
    // Without a usable resolution the result is NaN, which carries through any sum it is added to.
    if (!optrell::prepareResolution(*this, kClass)) return std::numeric_limits<Double>::quiet_NaN();
    // The part of the exponent that is the same for all bins, taken out of the loop to save a
    // division per bin. For w = 2, k is -0.173, and at v = 2 the exponential is 0.5, as it must be
    // at the half width.
    const Double k = -LOG2 / (w * w);
    return optrell::weightedMean(*this, x, [h, c, k](const Double d) {
        const Double v = d - c;
        return h * exp(k * v * v);
    });
}

Double TulvGaussianConv::eval(const Double x, const std::vector<Double>& p) { return GaussianConvFunc(x, p); }
Double TulvGaussianConv::der1st(const Double x, const Double h, const Double c, const Double w) {
    return optrell::notImplemented("der1st");
}
Double TulvGaussianConv::der2nd(const Double x, const Double h, const Double c, const Double w) {
    return optrell::notImplemented("der2nd");
}
Double TulvGaussianConv::derW(const Double x, const Double h, const Double c, const Double w) {
    return optrell::notImplemented("derW");
}

Double TulvGaussianConv::der1st(const Double x, const std::vector<Double>& p) { return optrell::notImplemented("der1st"); }
Double TulvGaussianConv::der2nd(const Double x, const std::vector<Double>& p) { return optrell::notImplemented("der2nd"); }
// Empty, not three zeros: a caller has to test the size before indexing by parameter.
std::vector<Double> TulvGaussianConv::gradient(const Double x, const std::vector<Double>& p) { return {}; }
