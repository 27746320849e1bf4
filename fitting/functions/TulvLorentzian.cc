/*
 * Computes h / (pi w (1 + u^2)) with u = (x - c) / w, along with its derivatives in x and by each
 * parameter. The vector forms check the parameter count and unpack p; the width is then refused if
 * zero, either there or in the scalar form they call. Most formulas are written with d = w (1 +
 * u^2), whose derivative is 2u by x and 1 - u^2 by w.
 */
#include "fitting/functions/TulvLorentzian.hh"

#include "fitting/functions/OptrellChecks.hh"

#include <cmath>

using optrell::requireCount;
using optrell::requireParam;

// 1 / pi, since atan2(0, -1) is pi. It makes the area under the curve equal to h.
const Double TulvLorentzian::NC = 1.0 / std::fabs(std::atan2(0.0, -1.0));

namespace {
const char* const kClass = "TulvLorentzian";
}

TulvLorentzian::TulvLorentzian() : TulvFuncBase("lorentzian", "l", 3) {}
TulvLorentzian::TulvLorentzian(const TulvLorentzian& other) : TulvFuncBase(other) {}

Double TulvLorentzian::eval(const Double x, const std::vector<Double>& p) {
    requireCount(p, 3, kClass, "eval");
    return eval(x, p[0], p[1], p[2]);
}

// Adds to the values already in out, which needs room for x.size() of them. Calling value()
// directly avoids repeating the width check at each point.
void TulvLorentzian::addValues(const std::vector<Double>& x, const std::vector<Double>& p, Double* out) {
    if (x.empty()) return;
    requireCount(p, 3, kClass, "eval");
    const Double h = p[0], c = p[1], w = p[2];
    requireParam(w != 0.0, kClass, "eval", "w != 0.0");
    for (size_t j = 0; j < x.size(); ++j) out[j] += value(x[j], h, c, w);
}

Double TulvLorentzian::der1st(const Double x, const std::vector<Double>& p) {
    requireCount(p, 3, kClass, "der1st");
    return der1st(x, p[0], p[1], p[2]);
}

Double TulvLorentzian::der2nd(const Double x, const std::vector<Double>& p) {
    requireCount(p, 3, kClass, "der2nd");
    return der2nd(x, p[0], p[1], p[2]);
}

std::vector<Double> TulvLorentzian::gradient(const Double x, const std::vector<Double>& p) {
    std::vector<Double> g;
    g.reserve(3);
    appendGradient(x, p, g);
    return g;
}

// Appends the derivatives by h, c and w in that order. For h = 1, c = 0, w = 1, x = 1: u = 1 and d
// = 2, giving 0.159, 0.159 and 0.
void TulvLorentzian::appendGradient(const Double x, const std::vector<Double>& p, std::vector<Double>& out) {
    requireCount(p, 3, kClass, "gradient");
    const Double h = p[0], c = p[1], w = p[2];
    requireParam(w != 0.0, kClass, "gradient", "w != 0.0");
    const Double u = (x - c) / w;
    const Double d = w * (1.0 + u * u);
    out.push_back(NC / d);
    out.push_back(2.0 * h * NC * u / (d * d));
    // Zero at |u| = 1: widening the curve at fixed area lowers the middle and raises the tails,
    // and the half-maximum points are where the two balance.
    out.push_back(h * NC * (u * u - 1.0) / (d * d));
}

Double TulvLorentzian::eval(const Double x, const Double h, const Double c, const Double w) const {
    requireParam(w != 0.0, kClass, "eval", "w != 0.0");
    return value(x, h, c, w);
}

Double TulvLorentzian::der1st(const Double x, const Double h, const Double c, const Double w) const {
    requireParam(w != 0.0, kClass, "der1st", "w != 0.0");
    const Double u = (x - c) / w;
    const Double d = w * (1.0 + u * u);
    // The negative of the derivative by c in appendGradient.
    return -2.0 * h * NC * u / (d * d);
}

Double TulvLorentzian::der2nd(const Double x, const Double h, const Double c, const Double w) const {
    requireParam(w != 0.0, kClass, "der2nd", "w != 0.0");
    const Double u = (x - c) / w;
    const Double d = w * (1.0 + u * u);
    // Follows from the first derivative by the quotient rule, where (1 + u^2) - 4u^2 leaves 1 -
    // 3u^2. The sign changes at |u| = 1 / sqrt(3), about 0.577.
    return 2.0 * h * NC * (3.0 * u * u - 1.0) / (d * d * d);
}

Double TulvLorentzian::derW(const Double x, const Double h, const Double c, const Double w) const {
    requireParam(w != 0.0, kClass, "derW", "w != 0.0");
    const Double u = (x - c) / w;
    const Double d = w * (1.0 + u * u);
    return h * NC * (u * u - 1.0) / (d * d);
}

// The common denominator d raised to a power: 1 fits the function itself, 2 the first derivative
// and 3 the second. A negative w makes the base negative, so a fractional power then gives NaN.
Double TulvLorentzian::denominator(const Double x, const Double c, const Double w, const Double power) const {
    requireParam(w != 0.0, kClass, "denominator", "w != 0.0");
    const Double u = (x - c) / w;
    return std::pow(w * (1.0 + u * u), power);
}
