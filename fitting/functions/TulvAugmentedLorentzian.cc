/*
 * Evaluates the peak, its derivatives in x and its partial derivatives by parameter. Public calls
 * check their input and then hand over to three static kernels, which hold the formulas and check
 * nothing. The gradient and the single partials build on the same kernels, so a change to the
 * shape has to be carried through all of them.
 */
#include "fitting/functions/TulvAugmentedLorentzian.hh"

#include "fitting/functions/OptrellChecks.hh"
#include "fitting/functions/OptrellSpecial.hh"

#include <cmath>

using optrell::augmentedLorentzianNorm;
using optrell::requireCount;
using optrell::requireParam;

namespace {
const char* const kClass = "TulvAugmentedLorentzian";
}

TulvAugmentedLorentzian::TulvAugmentedLorentzian() : TulvFuncBase("augmented lorentzian", "al", 4) {}
TulvAugmentedLorentzian::TulvAugmentedLorentzian(const TulvAugmentedLorentzian& other) : TulvFuncBase(other) {}

Double TulvAugmentedLorentzian::value(const Double x, const Double h, const Double c, const Double w,
                                      const Double m) {
    const Double u = (x - c) / w;
    return h * augmentedLorentzianNorm(m) / (w * std::pow(1.0 + u * u, m));
}

// Uses m N(m) = (m - 0.5) N(m + 1) to write the derivative with the norm of the next order. For m
// = 1 that is 0.5 * 2/pi = 1/pi, the same as N(1).
Double TulvAugmentedLorentzian::slope(const Double x, const Double h, const Double c, const Double w,
                                      const Double m) {
    const Double u = (x - c) / w;
    return -2.0 * (m - 0.5) / w * u * h * augmentedLorentzianNorm(m + 1.0) / (w * std::pow(1.0 + u * u, m + 1.0));
}

// Applies the same step twice, which brings in N(m + 2). The sign changes where (2m + 1) u^2 = 1;
// for m = 1, h = 1 and w = 1 the value at the centre is -2/pi.
Double TulvAugmentedLorentzian::curvature(const Double x, const Double h, const Double c, const Double w,
                                          const Double m) {
    const Double u = (x - c) / w;
    return ((2.0 * m + 1.0) * u * u - 1.0) * 2.0 * (m - 0.5) * (m + 0.5) / ((m + 1.0) * w * w) * h *
           augmentedLorentzianNorm(m + 2.0) / (w * std::pow(1.0 + u * u, m + 2.0));
}

Double TulvAugmentedLorentzian::N(const Double m) const { return augmentedLorentzianNorm(m); }

Double TulvAugmentedLorentzian::eval(const Double x, const std::vector<Double>& p) {
    // The count is checked before p[2] is read, since operator[] does no bounds check. Values
    // beyond the fourth are ignored.
    requireCount(p, 4, kClass, "eval");
    requireParam(p[2] != 0.0, kClass, "eval", "w != 0.0");
    return value(x, p[0], p[1], p[2], p[3]);
}

Double TulvAugmentedLorentzian::der1st(const Double x, const std::vector<Double>& p) {
    requireCount(p, 4, kClass, "der1st");
    requireParam(p[2] != 0.0, kClass, "der1st", "w != 0.0");
    return slope(x, p[0], p[1], p[2], p[3]);
}

Double TulvAugmentedLorentzian::der2nd(const Double x, const std::vector<Double>& p) {
    requireCount(p, 4, kClass, "der2nd");
    requireParam(p[2] != 0.0, kClass, "der2nd", "p[2] != 0.0");
    return curvature(x, p[0], p[1], p[2], p[3]);
}

// Returns the partials in parameter order h, c, w, m. The first is computed without h rather than
// as f / h, so it also holds at h = 0. The second is the negated slope, because x and c enter only
// as x - c.
std::vector<Double> TulvAugmentedLorentzian::gradient(const Double x, const std::vector<Double>& p) {
    requireCount(p, 4, kClass, "gradient");
    requireParam(p[2] != 0.0, kClass, "gradient", "p[2] != 0.0");
    const Double h = p[0], c = p[1], w = p[2], m = p[3];
    const Double u = (x - c) / w;
    const Double q = 1.0 + u * u;
    const Double f = value(x, h, c, w, m);
    return {augmentedLorentzianNorm(m) / (w * std::pow(q, m)), -slope(x, h, c, w, m),
            f / w * ((2.0 * m - 1.0) * u * u - 1.0) / q,
            f * (optrell::digamma(m) - optrell::digamma(m - 0.5) - std::log(q))};
}

Double TulvAugmentedLorentzian::eval(const Double x, const Double h, const Double c, const Double w,
                                     const Double m) const {
    requireParam(w != 0.0, kClass, "eval", "w != 0.0");
    return value(x, h, c, w, m);
}

Double TulvAugmentedLorentzian::der1st(const Double x, const Double h, const Double c, const Double w,
                                       const Double m) const {
    requireParam(w != 0.0, kClass, "der1st", "w != 0.0");
    return slope(x, h, c, w, m);
}

Double TulvAugmentedLorentzian::der2nd(const Double x, const Double h, const Double c, const Double w,
                                       const Double m) const {
    requireParam(w != 0.0, kClass, "der2nd", "w != 0.0");
    return curvature(x, h, c, w, m);
}

// Same expression as the third gradient entry. It is zero where (2m - 1) u^2 = 1, so for m = 1 at
// one width from the centre.
Double TulvAugmentedLorentzian::derW(const Double x, const Double h, const Double c, const Double w,
                                     const Double m) const {
    requireParam(w != 0.0, kClass, "derW", "w != 0.0");
    const Double u = (x - c) / w;
    return value(x, h, c, w, m) / w * ((2.0 * m - 1.0) * u * u - 1.0) / (1.0 + u * u);
}

// Logarithmic derivative times the value: the digamma difference comes from the norm, and the
// logarithm from the power of 1 + u^2.
Double TulvAugmentedLorentzian::derP(const Double x, const Double h, const Double c, const Double w,
                                     const Double m) const {
    requireParam(w != 0.0, kClass, "derP", "w != 0.0");
    const Double u = (x - c) / w;
    return value(x, h, c, w, m) * (optrell::digamma(m) - optrell::digamma(m - 0.5) - std::log(1.0 + u * u));
}
