/*
 * Folds the two-width pseudo-Voigt mixture with the resolution held by the object. eval checks the
 * count and unpacks p; PseudoVoigt2ConvFunc then prepares the resolution, checks both widths and
 * passes the mixture to weightedMean.
 */
#include "fitting/functions/TulvPseudoVoigt2Conv.hh"

#include "fitting/functions/OptrellChecks.hh"
#include "fitting/functions/OptrellConvolution.hh"

#include <cmath>
#include <limits>

using optrell::requireCount;
using optrell::requireParam;

namespace {
const char* const kClass = "TulvPseudoVoigt2Conv";
}

TulvPseudoVoigt2Conv::TulvPseudoVoigt2Conv() : TulvFuncBase("pseudo_voigt_2Conv", "pv2c", 5) {}
// A copy starts without a resolution.
TulvPseudoVoigt2Conv::TulvPseudoVoigt2Conv(const TulvPseudoVoigt2Conv& other) : TulvFuncBase(other) {}

// The mixture without folding, taken from the two members. The folded path writes the same formula
// with the static value functions, so both must change together.
Double TulvPseudoVoigt2Conv::PseudoVoigt2Func(const Double x, const Double h, const Double c, const Double wG,
                                              const Double wL, const Double eta) const {
    return eta * gaussian.eval(x, h, c, wG) + (1.0 - eta) * lorentzian.eval(x, h, c, wL);
}

Double TulvPseudoVoigt2Conv::PseudoVoigt2ConvFunc(const Double x, const Double h, const Double c, const Double wG,
                                                  const Double wL, const Double eta) {
    // A failed preparation gives NaN before either width is looked at.
    if (!optrell::prepareResolution(*this, kClass)) return std::numeric_limits<Double>::quiet_NaN();
    // The widths are independent, so each needs its own check, made under the name of the profile
    // that uses it. Both come before the folding, so they run once per call and not once per
    // point.
    requireParam(wG != 0.0, "TulvGaussian", "eval", "w != 0.0");
    requireParam(wL != 0.0, "TulvLorentzian", "eval", "w != 0.0");
    return optrell::weightedMean(*this, x, [h, c, wG, wL, eta](const Double d) {
        return eta * TulvGaussian::value(d, h, c, wG) + (1.0 - eta) * TulvLorentzian::value(d, h, c, wL);
    });
}

Double TulvPseudoVoigt2Conv::eval(const Double x, const std::vector<Double>& p) {
    requireCount(p, 5, kClass, "eval");
    return PseudoVoigt2ConvFunc(x, p[0], p[1], p[2], p[3], p[4]);
}

Double TulvPseudoVoigt2Conv::der1st(const Double x, const std::vector<Double>& p) { return optrell::notImplemented("der1st"); }
Double TulvPseudoVoigt2Conv::der2nd(const Double x, const std::vector<Double>& p) { return optrell::notImplemented("der2nd"); }
std::vector<Double> TulvPseudoVoigt2Conv::gradient(const Double x, const std::vector<Double>& p) { return {}; }
