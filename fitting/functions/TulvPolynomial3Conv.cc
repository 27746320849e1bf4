/*
 * Evaluates a x^3 folded with the resolution held by the object. eval checks the parameter count,
 * then Polynomial3ConvFunc prepares the resolution and passes the bare power to weightedMean.
 */
#include "fitting/functions/TulvPolynomial3Conv.hh"

#include "fitting/functions/OptrellChecks.hh"
#include "fitting/functions/OptrellConvolution.hh"

#include <cmath>
#include <limits>

using optrell::requireCount;
using optrell::requireParam;

namespace {
const char* const kClass = "TulvPolynomial3Conv";
}

TulvPolynomial3Conv::TulvPolynomial3Conv() : TulvFuncBase("Polynomial3conv", "p3c", 1) {}
// A copy starts without a resolution.
TulvPolynomial3Conv::TulvPolynomial3Conv(const TulvPolynomial3Conv& other) : TulvFuncBase(other) {}

// The power without folding, so x = 2 and a = 3 give 24. The folded path repeats the formula in
// its lambda, so both must change together.
Double TulvPolynomial3Conv::Polynomial3Func(const Double x, const Double a) const {
    const Double d = x;
    return a * d * d * d;
}

Double TulvPolynomial3Conv::Polynomial3ConvFunc(const Double x, const Double a) {
    // Preparation must come before the mean; if it fails, the result is NaN.
    if (!optrell::prepareResolution(*this, kClass)) return std::numeric_limits<Double>::quiet_NaN();
    return optrell::weightedMean(*this, x, [a](const Double d) { return a * d * d * d; });
}

Double TulvPolynomial3Conv::eval(const Double x, const std::vector<Double>& p) {
    requireCount(p, 1, kClass, "eval");
    return Polynomial3ConvFunc(x, p[0]);
}

Double TulvPolynomial3Conv::der1st(const Double x, const std::vector<Double>& p) { return optrell::notImplemented("der1st"); }
Double TulvPolynomial3Conv::der2nd(const Double x, const std::vector<Double>& p) { return optrell::notImplemented("der2nd"); }
std::vector<Double> TulvPolynomial3Conv::gradient(const Double x, const std::vector<Double>& p) { return {}; }
