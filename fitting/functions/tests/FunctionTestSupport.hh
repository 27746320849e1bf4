// Central finite differences of a model function's value, for checking its
// analytic derivatives and gradient.
#ifndef OPTRELL_TESTS_FUNCTIONTESTSUPPORT_HH
#define OPTRELL_TESTS_FUNCTIONTESTSUPPORT_HH

#include "fitting/functions/TulvFuncBase.hh"

#include <cmath>
#include <vector>

namespace optrell_test {

// With second set, der1st is differenced once instead of eval twice, which would lose more digits
// to rounding.
inline double diffX(TulvFuncBase& f, double x, const std::vector<double>& p, bool second) {
    const double h = 1e-5 * std::max(1.0, std::fabs(x));
    if (second) return (f.der1st(x + h, p) - f.der1st(x - h, p)) / (2 * h);
    return (f.eval(x + h, p) - f.eval(x - h, p)) / (2 * h);
}

// p is a copy, so the shifts do not reach the caller; k must be a valid index.
inline double diffParam(TulvFuncBase& f, double x, std::vector<double> p, size_t k) {
    const double h = 1e-6 * std::max(1.0, std::fabs(p[k]));
    const double v = p[k];
    p[k] = v + h;
    const double up = f.eval(x, p);
    p[k] = v - h;
    const double down = f.eval(x, p);
    return (up - down) / (2 * h);
}

// The floor keeps a relative tolerance above zero where both values vanish.
inline double scaleOf(double a, double b) { return std::max(1e-6, std::max(std::fabs(a), std::fabs(b))); }

}  // namespace optrell_test

#endif
