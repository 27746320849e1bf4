/*
 * Mixes a Gaussian and a Lorentzian that share h and c but have their own widths. The vector forms
 * check the count and unpack p into the scalar forms, which weight the profiles by eta and 1 -
 * eta. The gradient is built from the members' values, slopes and width derivatives.
 */
#include "fitting/functions/TulvPseudoVoigt2.hh"

#include "fitting/functions/OptrellChecks.hh"

using optrell::requireCount;

namespace {
const char* const kClass = "TulvPseudoVoigt2";
}

TulvPseudoVoigt2::TulvPseudoVoigt2() : TulvFuncBase("pseudo_voigt_2", "pv2", 5) {}
TulvPseudoVoigt2::TulvPseudoVoigt2(const TulvPseudoVoigt2& other) : TulvFuncBase(other) {}

Double TulvPseudoVoigt2::eval(const Double x, const std::vector<Double>& p) {
    requireCount(p, 5, kClass, "eval");
    return eval(x, p[0], p[1], p[2], p[3], p[4]);
}

Double TulvPseudoVoigt2::der1st(const Double x, const std::vector<Double>& p) {
    requireCount(p, 5, kClass, "der1st");
    return der1st(x, p[0], p[1], p[2], p[3], p[4]);
}

Double TulvPseudoVoigt2::der2nd(const Double x, const std::vector<Double>& p) {
    requireCount(p, 5, kClass, "der2nd");
    return der2nd(x, p[0], p[1], p[2], p[3], p[4]);
}

// Entries follow the order of p: h, c, wG, wL, eta. Both profiles are linear in h, so the first
// entry is the mixture at height 1 and needs no division by h. They depend on x - c, so the centre
// entry is minus the slope in x: slopes 0.8 and 0.4 with eta = 0.25 give -0.5. Each width moves
// only its own profile.
std::vector<Double> TulvPseudoVoigt2::gradient(const Double x, const std::vector<Double>& p) {
    requireCount(p, 5, kClass, "gradient");
    const Double h = p[0], c = p[1], wG = p[2], wL = p[3], eta = p[4];
    const Double g = gaussian.eval(x, h, c, wG);
    const Double l = lorentzian.eval(x, h, c, wL);
    return {eta * gaussian.eval(x, 1.0, c, wG) + (1.0 - eta) * lorentzian.eval(x, 1.0, c, wL),
            -(eta * gaussian.der1st(x, h, c, wG) + (1.0 - eta) * lorentzian.der1st(x, h, c, wL)),
            eta * gaussian.derW(x, h, c, wG), (1.0 - eta) * lorentzian.derW(x, h, c, wL), g - l};
}

Double TulvPseudoVoigt2::eval(const Double x, const Double h, const Double c, const Double wG, const Double wL,
                              const Double eta) const {
    return eta * gaussian.eval(x, h, c, wG) + (1.0 - eta) * lorentzian.eval(x, h, c, wL);
}

Double TulvPseudoVoigt2::der1st(const Double x, const Double h, const Double c, const Double wG, const Double wL,
                                const Double eta) const {
    return eta * gaussian.der1st(x, h, c, wG) + (1.0 - eta) * lorentzian.der1st(x, h, c, wL);
}

Double TulvPseudoVoigt2::der2nd(const Double x, const Double h, const Double c, const Double wG, const Double wL,
                                const Double eta) const {
    return eta * gaussian.der2nd(x, h, c, wG) + (1.0 - eta) * lorentzian.der2nd(x, h, c, wL);
}
