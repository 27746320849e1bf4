// Special functions of the model functions, kept away from the poles and
// overflows where GSL would call its error handler (whose default aborts).
#ifndef OPTRELL_OPTRELLSPECIAL_HH
#define OPTRELL_OPTRELLSPECIAL_HH

#include "core/KoltaTypes.hh"

namespace optrell {

// Gamma(m) / (Gamma(m - 1/2) Gamma(1/2)): NaN at a pole of Gamma(m) or for a
// non-finite m, 0 at a pole of Gamma(m - 1/2).
Double augmentedLorentzianNorm(const Double m);

// The digamma function; NaN at its poles and for non-finite arguments.
Double digamma(const Double x);

}  // namespace optrell

#endif
