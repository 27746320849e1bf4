/*
 * Computes the damped oscillator curve, its first two x-derivatives and its three parameter
 * derivatives in closed form. The vector overloads check the count, then pass h, w0 and g to the
 * scalar ones, which test the damping under their own name. The formulas share s = sqrt(w0^2 -
 * g^2), e = w0^2 - x^2 and the denominator d = e^2 + 4 g^2 x^2.
 */
#include "fitting/functions/TulvDampedHarmonicOscillator.hh"

#include "fitting/functions/OptrellChecks.hh"

using optrell::requireCount;
using optrell::requireParam;

// atan2(0, -1) is pi, so N = 4/pi, about 1.273.
const Double TulvDampedHarmonicOscillator::N = 4.0 / std::fabs(std::atan2(0.0, -1.0));

namespace {
const char* const kClass = "TulvDampedHarmonicOscillator";

// Also refuses a NaN.
void checkDamping(const Double w0, const Double g, const char* func) {
    // Strict, because s = 0 at |w0| = |g| would divide by zero in derW0() and derG(). Absolute
    // values let w0 = 5 with g = -3 pass.
    requireParam(std::fabs(w0) > std::fabs(g), kClass, func, "abs(w0) > abs(g)");
}
}  // namespace

TulvDampedHarmonicOscillator::TulvDampedHarmonicOscillator()
    : TulvFuncBase("Damped Harmonic Oscillator", "dho", 3) {}
TulvDampedHarmonicOscillator::TulvDampedHarmonicOscillator(const TulvDampedHarmonicOscillator& other)
    : TulvFuncBase(other) {}

Double TulvDampedHarmonicOscillator::eval(const Double x, const std::vector<Double>& p) {
    requireCount(p, 3, kClass, "eval");
    return eval(x, p[0], p[1], p[2]);
}

Double TulvDampedHarmonicOscillator::der1st(const Double x, const std::vector<Double>& p) {
    requireCount(p, 3, kClass, "der1st");
    return der1st(x, p[0], p[1], p[2]);
}

Double TulvDampedHarmonicOscillator::der2nd(const Double x, const std::vector<Double>& p) {
    requireCount(p, 3, kClass, "der2nd");
    return der2nd(x, p[0], p[1], p[2]);
}

std::vector<Double> TulvDampedHarmonicOscillator::gradient(const Double x, const std::vector<Double>& p) {
    requireCount(p, 3, kClass, "gradient");
    const Double h = p[0], w0 = p[1], g = p[2];
    checkDamping(w0, g, "gradient");
    const Double s = std::sqrt(w0 * w0 - g * g);
    const Double e = w0 * w0 - x * x;
    const Double d = e * e + 4.0 * g * g * x * x;
    // The first entry is the value divided by h, written without h so that it also holds at h = 0.
    return {N * g * s * x / d, derW0(x, h, w0, g), derG(x, h, w0, g)};
}

Double TulvDampedHarmonicOscillator::eval(const Double x, const Double h, const Double w0, const Double g) const {
    checkDamping(w0, g, "eval");
    // With h = 1, w0 = 5, g = 3 and x = 5: s = 4, e = 0, d = 900, and the result is N * 60 / 900,
    // about 0.085.
    return value(x, h, w0, g, N);
}

Double TulvDampedHarmonicOscillator::der1st(const Double x, const Double h, const Double w0,
                                            const Double g) const {
    checkDamping(w0, g, "der1st");
    const Double s = std::sqrt(w0 * w0 - g * g);
    const Double e = w0 * w0 - x * x;
    const Double d = e * e + 4.0 * g * g * x * x;
    // Quotient rule: the bracket is d - x d'. At x = 0 it is w0^4 and d^2 is w0^8, so the slope
    // there is N h g s / w0^4.
    return N * h * g * s * (e * (w0 * w0 + 3.0 * x * x) - 4.0 * g * g * x * x) / (d * d);
}

Double TulvDampedHarmonicOscillator::der2nd(const Double x, const Double h, const Double w0,
                                            const Double g) const {
    checkDamping(w0, g, "der2nd");
    const Double s = std::sqrt(w0 * w0 - g * g);
    const Double e = w0 * w0 - x * x;
    const Double d = e * e + 4.0 * g * g * x * x;
    // The leading factor x makes the curvature 0 at the origin, as an odd curve requires.
    return 4.0 * N * h * g * s * x *
           (3.0 * (x * x + w0 * w0) * e * (e - 2.0 * g * g) - 8.0 * g * g * x * x * (w0 * w0 - g * g)) /
           (d * d * d);
}

Double TulvDampedHarmonicOscillator::derW0(const Double x, const Double h, const Double w0,
                                           const Double g) const {
    checkDamping(w0, g, "derW0");
    const Double s2 = w0 * w0 - g * g;
    const Double s = std::sqrt(s2);
    const Double e = w0 * w0 - x * x;
    const Double d = e * e + 4.0 * g * g * x * x;
    // w0 enters through both s and d: the first two terms of the bracket are d and come from s,
    // the third comes from differentiating d.
    return N * h * g * x * w0 * (e * e + 4.0 * g * g * x * x - 4.0 * s2 * e) / (s * d * d);
}

Double TulvDampedHarmonicOscillator::derG(const Double x, const Double h, const Double w0, const Double g) const {
    checkDamping(w0, g, "derG");
    const Double s2 = w0 * w0 - g * g;
    const Double s = std::sqrt(s2);
    const Double e = w0 * w0 - x * x;
    const Double d = e * e + 4.0 * g * g * x * x;
    // The product g s has the derivative (w0^2 - 2 g^2) / s, hence the first term; the second
    // comes from the g^2 in d.
    return N * h * x * ((w0 * w0 - 2.0 * g * g) * d - 8.0 * g * g * x * x * s2) / (s * d * d);
}
