/*
 * Computes the error-function step and its derivatives, with a TulvGaussian supplying the bell
 * curve. The vector overloads pass checkVector() first and the scalar ones test w again under
 * their own name. The derivatives for c and w are der1st() times a factor, since both parameters
 * enter only through (x - c)/w.
 */
#include "fitting/functions/TulvErrorFunction.hh"

#include "fitting/functions/OptrellChecks.hh"

#include <gsl/gsl_sf_erf.h>

#include <cmath>

using optrell::requireParam;

// A is about 0.8326; N below is 2/sqrt(pi), about 1.128, the slope of erf at 0.
const Double TulvErrorFunction::A = std::sqrt(std::log(2.0));
const Double TulvErrorFunction::N = 2.0 / std::sqrt(std::fabs(std::atan2(0.0, -1.0)));

namespace {
const char* const kClass = "TulvErrorFunction";

void checkVector(const std::vector<Double>& p, const char* func) {
    // at(2) throws std::out_of_range for fewer than three entries, which is what makes the
    // unchecked p[0] to p[2] in the callers valid.
    requireParam(p.at(2) != 0.0, kClass, func, "p.at(2) != 0.0");
}
}  // namespace

TulvErrorFunction::TulvErrorFunction() : TulvFuncBase("TulvErrorFunction", "erf", 3), gaussian(new TulvGaussian) {}
// Each object gets a Gaussian of its own; sharing the pointer would have both destructors delete
// it.
TulvErrorFunction::TulvErrorFunction(const TulvErrorFunction& other)
    : TulvFuncBase(other), gaussian(new TulvGaussian) {}
TulvErrorFunction::~TulvErrorFunction() { delete gaussian; }

Double TulvErrorFunction::eval(const Double x, const std::vector<Double>& p) {
    checkVector(p, "eval");
    return eval(x, p[0], p[1], p[2]);
}

Double TulvErrorFunction::der1st(const Double x, const std::vector<Double>& p) {
    checkVector(p, "der1st");
    return der1st(x, p[0], p[1], p[2]);
}

Double TulvErrorFunction::der2nd(const Double x, const std::vector<Double>& p) {
    checkVector(p, "der2nd");
    return der2nd(x, p[0], p[1], p[2]);
}

std::vector<Double> TulvErrorFunction::gradient(const Double x, const std::vector<Double>& p) {
    checkVector(p, "gradient");
    const Double h = p[0], c = p[1], w = p[2];
    const Double d = der1st(x, h, c, w);
    // One der1st() call serves both entries. At x = c the last one is 0: a change of w leaves the
    // middle of the step where it is.
    return {gsl_sf_erf(A * (x - c) / w), -d, -(x - c) / w * d};
}

Double TulvErrorFunction::eval(const Double x, const Double h, const Double c, const Double w) const {
    requireParam(w != 0.0, kClass, "eval", "w != 0.0");
    // At x = c + w the argument is A and the result about 0.761 h. A negative w mirrors the step.
    return h * gsl_sf_erf(A * (x - c) / w);
}

Double TulvErrorFunction::der1st(const Double x, const Double h, const Double c, const Double w) const {
    requireParam(w != 0.0, kClass, "der1st", "w != 0.0");
    // Chain rule: N comes from erf and A/w from its argument.
    return N * (A / w) * gaussian->eval(x, h, c, w);
}

Double TulvErrorFunction::der2nd(const Double x, const Double h, const Double c, const Double w) const {
    requireParam(w != 0.0, kClass, "der2nd", "w != 0.0");
    return N * (A / w) * gaussian->der1st(x, h, c, w);
}

Double TulvErrorFunction::derH(const Double x, const Double h, const Double c, const Double w) const {
    requireParam(w != 0.0, kClass, "derH", "w != 0.0");
    return gsl_sf_erf(A * (x - c) / w);
}

Double TulvErrorFunction::derC(const Double x, const Double h, const Double c, const Double w) const {
    requireParam(w != 0.0, kClass, "derC", "w != 0.0");
    return -der1st(x, h, c, w);
}

Double TulvErrorFunction::derW(const Double x, const Double h, const Double c, const Double w) const {
    requireParam(w != 0.0, kClass, "derW", "w != 0.0");
    return -(x - c) / w * der1st(x, h, c, w);
}
