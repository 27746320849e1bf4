/*
 * Evaluates the linear term a x averaged over the object's own resolution. eval checks the
 * parameter count and passes the coefficient to Polynomial1ConvFunc, which prepares the resolution
 * before weightedMean runs. Derivatives are left to notImplemented, and gradient returns an empty
 * vector.
 */
#include "fitting/functions/TulvPolynomial1Conv.hh"

#include "fitting/functions/OptrellChecks.hh"
#include "fitting/functions/OptrellConvolution.hh"

#include <cmath>
#include <limits>

using optrell::requireCount;
using optrell::requireParam;

namespace {
const char* const kClass = "TulvPolynomial1Conv";
}

TulvPolynomial1Conv::TulvPolynomial1Conv() : TulvFuncBase("polynomial1conv", "p1c", 1) {}
// A copy starts without a resolution.
TulvPolynomial1Conv::TulvPolynomial1Conv(const TulvPolynomial1Conv& other) : TulvFuncBase(other) {}

Double TulvPolynomial1Conv::Polynomial1Func(const Double x, const Double a) const {
    const Double d = x;
    return a * d;
}

Double TulvPolynomial1Conv::Polynomial1ConvFunc(const Double x, const Double a) {
    // NaN marks a missing resolution, so it cannot be mistaken for a real value such as 0.
    if (!optrell::prepareResolution(*this, kClass)) return std::numeric_limits<Double>::quiet_NaN();
    // The shape is linear, so a is a plain factor: doubling it doubles the result.
    return optrell::weightedMean(*this, x, [a](const Double d) { return a * d; });
}

Double TulvPolynomial1Conv::eval(const Double x, const std::vector<Double>& p) {
    requireCount(p, 1, kClass, "eval");
    return Polynomial1ConvFunc(x, p[0]);
}

Double TulvPolynomial1Conv::der1st(const Double x, const std::vector<Double>& p) { return optrell::notImplemented("der1st"); }
Double TulvPolynomial1Conv::der2nd(const Double x, const std::vector<Double>& p) { return optrell::notImplemented("der2nd"); }
std::vector<Double> TulvPolynomial1Conv::gradient(const Double x, const std::vector<Double>& p) { return {}; }
