/*
 * Mixes a Gaussian and a Lorentzian of common height parameter, centre and width by the weight
 * eta. The vector forms check the count and unpack p into the scalar forms, which combine the two
 * members' results linearly. The gradient blends the members' own gradients in the same way.
 */
#include "fitting/functions/TulvPseudoVoigt1.hh"

#include "fitting/functions/OptrellChecks.hh"

using optrell::requireCount;
using optrell::requireParam;

namespace {
const char* const kClass = "TulvPseudoVoigt1";
}

TulvPseudoVoigt1::TulvPseudoVoigt1() : TulvFuncBase("pseudo_voigt_1", "pv1", 4) {}
// The two profile members are not in the initialiser list, so a copy default-constructs them.
TulvPseudoVoigt1::TulvPseudoVoigt1(const TulvPseudoVoigt1& other) : TulvFuncBase(other) {}

Double TulvPseudoVoigt1::eval(const Double x, const std::vector<Double>& p) {
    requireCount(p, 4, kClass, "eval");
    return eval(x, p[0], p[1], p[2], p[3]);
}

Double TulvPseudoVoigt1::der1st(const Double x, const std::vector<Double>& p) {
    requireCount(p, 4, kClass, "der1st");
    return der1st(x, p[0], p[1], p[2], p[3]);
}

Double TulvPseudoVoigt1::der2nd(const Double x, const std::vector<Double>& p) {
    requireCount(p, 4, kClass, "der2nd");
    return der2nd(x, p[0], p[1], p[2], p[3]);
}

std::vector<Double> TulvPseudoVoigt1::gradient(const Double x, const std::vector<Double>& p) {
    requireCount(p, 4, kClass, "gradient");
    const Double eta = p[3];
    // Both profiles share h, c and w, so one slice serves both. The count check must come first,
    // since the slice reads three entries unchecked.
    const std::vector<Double> hcw(p.begin(), p.begin() + 3);
    const std::vector<Double> g = gaussian.gradient(x, hcw);
    const std::vector<Double> l = lorentzian.gradient(x, hcw);
    // The first three entries blend with the same weights as the value: eta = 0.25 with g[0] = 0.8
    // and l[0] = 0.4 gives 0.5. The last is the derivative by eta, which is G - L.
    return {eta * g[0] + (1.0 - eta) * l[0], eta * g[1] + (1.0 - eta) * l[1], eta * g[2] + (1.0 - eta) * l[2],
            gaussian.eval(x, p[0], p[1], p[2]) - lorentzian.eval(x, p[0], p[1], p[2])};
}

Double TulvPseudoVoigt1::eval(const Double x, const Double h, const Double c, const Double w,
                              const Double eta) const {
    return eta * gaussian.eval(x, h, c, w) + (1.0 - eta) * lorentzian.eval(x, h, c, w);
}

Double TulvPseudoVoigt1::der1st(const Double x, const Double h, const Double c, const Double w,
                                const Double eta) const {
    return eta * gaussian.der1st(x, h, c, w) + (1.0 - eta) * lorentzian.der1st(x, h, c, w);
}

Double TulvPseudoVoigt1::der2nd(const Double x, const Double h, const Double c, const Double w,
                                const Double eta) const {
    return eta * gaussian.der2nd(x, h, c, w) + (1.0 - eta) * lorentzian.der2nd(x, h, c, w);
}
