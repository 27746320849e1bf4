/*
 * Computes h exp(-ln 2 u^2) with u = (x - c) / w, its first two derivatives in x and its partial
 * derivatives by h, c and w. The vector forms check p and then pass its entries to the scalar
 * forms or to the kernel value(), while the scalar forms check only the width. Single evaluation
 * and addValues accept a p longer than three entries; the vector derivatives and the gradient
 * demand exactly three.
 */
#include "fitting/functions/TulvGaussian.hh"

#include "fitting/functions/OptrellChecks.hh"

using optrell::requireParam;

// The factor ln 2 makes w the half width: at |x - c| = w the exponential is exp(-ln 2) = 0.5.
const Double TulvGaussian::LOG2 = std::log(2.0);

namespace {
const char* const kClass = "TulvGaussian";

// Stricter than the test in eval, which lets extra parameters pass. func is the name of the method
// on whose behalf the check is made.
void checkVectorSize(const std::vector<Double>& p, const char* func) {
    requireParam(p.size() == TulvGaussian::NumberOfParamForGaussian, kClass, func,
                 "p.size() == NumberOfParamForGaussian");
    requireParam(p[2] != 0.0, kClass, func, "p[2] != 0.0");
}
}  // namespace

TulvGaussian::TulvGaussian() : TulvFuncBase("gaussian", "g", NumberOfParamForGaussian) {}
TulvGaussian::TulvGaussian(const TulvGaussian& other) : TulvFuncBase(other) {}

Double TulvGaussian::eval(const Double x, const std::vector<Double>& p) {
    requireParam(p.size() >= NumberOfParamForGaussian, kClass, "eval", "p.size() >= NumberOfParamForGaussian");
    requireParam(p[2] != 0.0, kClass, "eval", "p[2] != 0.0");
    return value(x, p[0], p[1], p[2]);
}

// Adds to out, which must already hold x.size() initialised values. The parameters are checked
// once before the loop, and not at all when x is empty.
void TulvGaussian::addValues(const std::vector<Double>& x, const std::vector<Double>& p, Double* out) {
    if (x.empty()) return;
    requireParam(p.size() >= NumberOfParamForGaussian, kClass, "eval", "p.size() >= NumberOfParamForGaussian");
    requireParam(p[2] != 0.0, kClass, "eval", "p[2] != 0.0");
    const Double h = p[0], c = p[1], w = p[2];
    for (size_t j = 0; j < x.size(); ++j) out[j] += value(x[j], h, c, w);
}

Double TulvGaussian::der1st(const Double x, const std::vector<Double>& p) {
    checkVectorSize(p, "der1st");
    return der1st(x, p[0], p[1], p[2]);
}

Double TulvGaussian::der2nd(const Double x, const std::vector<Double>& p) {
    checkVectorSize(p, "der2nd");
    return der2nd(x, p[0], p[1], p[2]);
}

std::vector<Double> TulvGaussian::gradient(const Double x, const std::vector<Double>& p) {
    std::vector<Double> g;
    g.reserve(NumberOfParamForGaussian);
    appendGradient(x, p, g);
    return g;
}

// Appends the derivatives by h, c and w in that order, behind whatever out already holds. For h =
// 2, c = 0, w = 1, x = 1: e = 0.5 and f = 1, so 0.5, 1.386 and 1.386 are appended.
void TulvGaussian::appendGradient(const Double x, const std::vector<Double>& p, std::vector<Double>& out) {
    checkVectorSize(p, "gradient");
    const Double h = p[0], c = p[1], w = p[2];
    const Double u = (x - c) / w;
    const Double e = std::exp(-LOG2 * u * u);
    const Double f = h * e;
    out.push_back(e);
    // The function depends on x - c, so this is der1st with the sign reversed.
    out.push_back(2.0 * LOG2 / w * u * f);
    out.push_back(2.0 * LOG2 * u * u * f / w);
}

Double TulvGaussian::eval(const Double x, const Double h, const Double c, const Double w) const {
    requireParam(w != 0.0, kClass, "eval", "w != 0.0");
    return value(x, h, c, w);
}

Double TulvGaussian::der1st(const Double x, const Double h, const Double c, const Double w) const {
    requireParam(w != 0.0, kClass, "der1st", "w != 0.0");
    const Double u = (x - c) / w;
    return -(2.0 * LOG2 / w) * u * value(x, h, c, w);
}

Double TulvGaussian::der2nd(const Double x, const Double h, const Double c, const Double w) const {
    requireParam(w != 0.0, kClass, "der2nd", "w != 0.0");
    const Double u = (x - c) / w;
    // Changes sign where u^2 = 1 / (2 ln 2), that is at |u| of about 0.849, the inflection points.
    return (2.0 * LOG2 / (w * w)) * (2.0 * LOG2 * u * u - 1.0) * value(x, h, c, w);
}

Double TulvGaussian::derW(const Double x, const Double h, const Double c, const Double w) const {
    requireParam(w != 0.0, kClass, "derW", "w != 0.0");
    const Double u = (x - c) / w;
    // The same quantity as the third gradient entry; the two must be kept in step.
    return 2.0 * LOG2 * u * u * value(x, h, c, w) / w;
}
