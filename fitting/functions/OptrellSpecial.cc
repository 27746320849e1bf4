#include "fitting/functions/OptrellSpecial.hh"

#include <gsl/gsl_sf_gamma.h>
#include <gsl/gsl_sf_psi.h>

#include <cmath>
#include <limits>

namespace optrell {

namespace {

bool isPole(const Double x) { return x <= 0.0 && x == std::floor(x); }

// log|Gamma(x)| and its sign, away from the poles; the C library never calls
// an error handler.
Double logGamma(const Double x, int& sign) {
    int s = 1;
    const Double lg = ::lgamma_r(x, &s);
    sign = s;
    return lg;
}

}  // namespace

Double augmentedLorentzianNorm(const Double m) {
    const Double nan = std::numeric_limits<Double>::quiet_NaN();
    if (!std::isfinite(m) || isPole(m)) return nan;
    const Double a = m - 0.5;
    if (isPole(a)) return 0.0;
    // Inside this range GSL's gamma neither overflows nor meets a pole.
    if (m > 1e-3 && a > 1e-3 && m < 170.0) return gsl_sf_gamma(m) / (gsl_sf_gamma(a) * gsl_sf_gamma(0.5));
    int sm = 1, sa = 1;
    const Double lm = logGamma(m, sm);
    const Double la = logGamma(a, sa);
    return sm * sa * std::exp(lm - la) / std::sqrt(std::fabs(std::atan2(0.0, -1.0)));
}

Double digamma(const Double x) {
    if (!std::isfinite(x) || isPole(x)) return std::numeric_limits<Double>::quiet_NaN();
    return gsl_sf_psi(x);
}

}  // namespace optrell
