/*
 * Folds the one-width pseudo-Voigt mixture with the resolution held by the object. eval checks the
 * count and unpacks p; PseudoVoigt1ConvFunc then prepares the resolution, checks the width and
 * passes the mixture to weightedMean.
 */
#include "fitting/functions/TulvPseudoVoigt1Conv.hh"

#include "fitting/functions/OptrellChecks.hh"
#include "fitting/functions/OptrellConvolution.hh"

#include <cmath>
#include <limits>

using optrell::requireCount;
using optrell::requireParam;

namespace {
const char* const kClass = "TulvPseudoVoigt1Conv";
}

TulvPseudoVoigt1Conv::TulvPseudoVoigt1Conv() : TulvFuncBase("pseudo_voigt_1Conv", "pv1c", 4) {}
// A copy starts without a resolution.
TulvPseudoVoigt1Conv::TulvPseudoVoigt1Conv(const TulvPseudoVoigt1Conv& other) : TulvFuncBase(other) {}

// The mixture without folding, taken from the two members. The folded path uses the static value
// functions instead, so the mixing formula stands in two places.
Double TulvPseudoVoigt1Conv::PseudoVoigt1Func(const Double x, const Double h, const Double c, const Double w,
                                              const Double eta) const {
    return eta * gaussian.eval(x, h, c, w) + (1.0 - eta) * lorentzian.eval(x, h, c, w);
}

Double TulvPseudoVoigt1Conv::PseudoVoigt1ConvFunc(const Double x, const Double h, const Double c, const Double w,
                                                  const Double eta) {
    // This test comes first, so a failed preparation gives NaN even when w is zero.
    if (!optrell::prepareResolution(*this, kClass)) return std::numeric_limits<Double>::quiet_NaN();
    // One check, made under the Gaussian's name, covers both profiles because they share w. A NaN
    // width passes it, since NaN != 0.0 is true.
    requireParam(w != 0.0, "TulvGaussian", "eval", "w != 0.0");
    return optrell::weightedMean(*this, x, [h, c, w, eta](const Double d) {
        return eta * TulvGaussian::value(d, h, c, w) + (1.0 - eta) * TulvLorentzian::value(d, h, c, w);
    });
}

Double TulvPseudoVoigt1Conv::eval(const Double x, const std::vector<Double>& p) {
    requireCount(p, 4, kClass, "eval");
    return PseudoVoigt1ConvFunc(x, p[0], p[1], p[2], p[3]);
}

Double TulvPseudoVoigt1Conv::der1st(const Double x, const std::vector<Double>& p) { return optrell::notImplemented("der1st"); }
Double TulvPseudoVoigt1Conv::der2nd(const Double x, const std::vector<Double>& p) { return optrell::notImplemented("der2nd"); }
std::vector<Double> TulvPseudoVoigt1Conv::gradient(const Double x, const std::vector<Double>& p) { return {}; }
