// Bin masking shared by the small-angle corrections: a bin that cannot be
// corrected keeps its value and gets a negative error (a tiny negative one
// when the error was 0), so later averages leave it out.
#ifndef SANSRED_SASMASK_HH
#define SANSRED_SASMASK_HH

#include "core/KoltaTypes.hh"

#include <cmath>

inline Double SasMaskedError(Double e) { return e == 0.0 ? -1.0e-32 : -std::fabs(e); }

#endif
