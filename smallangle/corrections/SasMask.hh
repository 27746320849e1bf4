// Bin masking shared by the small-angle corrections: a bin that cannot be
// corrected keeps its value and gets a negative error (a tiny negative one
// when the error was 0), so later averages leave it out.
#ifndef SANSRED_SASMASK_HH
#define SANSRED_SASMASK_HH

#include "core/KoltaTypes.hh"
#include "reduction/steps/VelkarisBinMask.hh"

#include <cmath>

inline Double SasMaskedError(Double e) { return velkaris_mask::MaskedError(e); }

// One bin of a division of intensity I (error E): the quotient r with its
// error ne, which takes the sign of E, or, when the bin has no usable divisor
// or either value is not finite, I kept with a masked error. True when masked.
inline bool SasDividedBin(bool usable, Double I, Double E, Double r, Double ne, Double& outI, Double& outE) {
    if (!usable || !std::isfinite(r) || !std::isfinite(ne)) {
        outI = I;
        outE = SasMaskedError(E);
        return true;
    }
    outI = r;
    outE = E < 0.0 ? -ne : ne;
    return false;
}

#endif
