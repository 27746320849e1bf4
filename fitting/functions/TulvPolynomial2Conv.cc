/*
 * Evaluates a x^2 folded with the resolution held by the object. eval checks the parameter count,
 * then Polynomial2ConvFunc prepares the resolution and passes the bare power to weightedMean.
 */
#include "fitting/functions/TulvPolynomial2Conv.hh"

#include "fitting/functions/OptrellChecks.hh"
#include "fitting/functions/OptrellConvolution.hh"

#include <cmath>
#include <limits>

using optrell::requireCount;
using optrell::requireParam;

namespace {
const char* const kClass = "TulvPolynomial2Conv";
}

TulvPolynomial2Conv::TulvPolynomial2Conv() : TulvFuncBase("Polynomial2conv", "p2c", 1) {}
// A copy starts without a resolution.
TulvPolynomial2Conv::TulvPolynomial2Conv(const TulvPolynomial2Conv& other) : TulvFuncBase(other) {}

// The power without folding, so x = 3 and a = 2 give 18. The folded path repeats the formula in
// its lambda, so both must change together.
Double TulvPolynomial2Conv::Polynomial2Func(const Double x, const Double a) const {
    const Double d = x;
    return a * d * d;
}

Double TulvPolynomial2Conv::Polynomial2ConvFunc(const Double x, const Double a) {
    // Preparation must come before the mean; if it fails, the result is NaN.
    if (!optrell::prepareResolution(*this, kClass)) return std::numeric_limits<Double>::quiet_NaN();
    return optrell::weightedMean(*this, x, [a](const Double d) { return a * d * d; });
}

Double TulvPolynomial2Conv::eval(const Double x, const std::vector<Double>& p) {
    requireCount(p, 1, kClass, "eval");
    return Polynomial2ConvFunc(x, p[0]);
}

Double TulvPolynomial2Conv::der1st(const Double x, const std::vector<Double>& p) { return optrell::notImplemented("der1st"); }
Double TulvPolynomial2Conv::der2nd(const Double x, const std::vector<Double>& p) { return optrell::notImplemented("der2nd"); }
std::vector<Double> TulvPolynomial2Conv::gradient(const Double x, const std::vector<Double>& p) { return {}; }
