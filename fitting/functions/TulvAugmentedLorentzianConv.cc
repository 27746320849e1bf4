/*
 * Evaluates the augmented Lorentzian averaged over an instrument resolution held by the object. A
 * vector call checks the count, then the resolution is loaded if needed, the width is checked, and
 * the shape is summed over the bins. The first evaluation can therefore change the object.
 */
#include "fitting/functions/TulvAugmentedLorentzianConv.hh"

#include "fitting/functions/OptrellChecks.hh"
#include "fitting/functions/OptrellConvolution.hh"
#include "fitting/functions/OptrellSpecial.hh"

#include <cmath>
#include <limits>

using optrell::requireCount;
using optrell::requireParam;

namespace {
const char* const kClass = "TulvAugmentedLorentzianConv";
}

TulvAugmentedLorentzianConv::TulvAugmentedLorentzianConv() : TulvFuncBase("augmented lorentzian conv", "alc", 4) {}
// A copy starts without a resolution.
TulvAugmentedLorentzianConv::TulvAugmentedLorentzianConv(const TulvAugmentedLorentzianConv& other) : TulvFuncBase(other) {}

Double TulvAugmentedLorentzianConv::N(const Double m) const { return optrell::augmentedLorentzianNorm(m); }

Double TulvAugmentedLorentzianConv::AugmentedLorentzianFunc(const Double x, const Double h, const Double c,
                                                            const Double w, const Double m) const {
    requireParam(w != 0.0, kClass, "AugmentedLorentzianFunc", "w != 0.0");
    const Double u = (x - c) / w;
    return h * N(m) / (w * std::pow(1.0 + u * u, m));
}

Double TulvAugmentedLorentzianConv::AugmentedLorentzianConvFunc(const Double x, const Double h, const Double c,
                                                                const Double w, const Double m) {
    // Comes before the width check, so an unusable resolution is reported first, and a single edge
    // gives NaN even for w = 0.
    if (!optrell::prepareResolution(*this, kClass)) return std::numeric_limits<Double>::quiet_NaN();
    requireParam(w != 0.0, kClass, "AugmentedLorentzianFunc", "w != 0.0");
    // Norm and width are the same for all bins, so the gamma functions are evaluated once per call
    // and not once per bin.
    const Double scale = h * N(m) / w;
    // d is x minus the bin centre: with edges 1 and 3, x = 5 gives d = 3.
    return optrell::weightedMean(*this, x, [scale, c, w, m](const Double d) {
        const Double u = (d - c) / w;
        return scale / std::pow(1.0 + u * u, m);
    });
}

Double TulvAugmentedLorentzianConv::eval(const Double x, const std::vector<Double>& p) {
    // Only the count is checked here; the width check follows in the called method.
    requireCount(p, 4, kClass, "eval");
    return AugmentedLorentzianConvFunc(x, p[0], p[1], p[2], p[3]);
}

Double TulvAugmentedLorentzianConv::der1st(const Double x, const std::vector<Double>& p) { return optrell::notImplemented("der1st"); }
Double TulvAugmentedLorentzianConv::der2nd(const Double x, const std::vector<Double>& p) { return optrell::notImplemented("der2nd"); }
std::vector<Double> TulvAugmentedLorentzianConv::gradient(const Double x, const std::vector<Double>& p) { return {}; }
