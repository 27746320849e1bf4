// The rule every correction that scales or divides bins keeps: a bin whose
// factor is not a positive finite number keeps its value and gets a negative
// error, so no inf or NaN is written and later steps leave it out. The
// ki/kf factor is here too, so the reduction steps and the tools library
// apply one rule to bins at or beyond the incident energy.
#ifndef VELKARIS_VELKARISBINMASK_HH
#define VELKARIS_VELKARISBINMASK_HH

#include "core/KoltaTypes.hh"

#include <cmath>

namespace velkaris_mask {

// The error of a masked bin: negative, and still negative when it was 0
// (-0.0 reads as not negative).
inline Double MaskedError(Double e) { return e == 0.0 ? -1.0e-32 : -std::fabs(e); }

inline bool UsableFactor(Double f) { return f > 0.0 && std::isfinite(f); }

// y and e multiplied by f, or the bin masked when f cannot be used.
// True when masked.
inline bool ScaleOrMask(Double f, Double& y, Double& e) {
    if (!UsableFactor(f)) {
        e = MaskedError(e);
        return true;
    }
    y *= f;
    e *= f;
    return false;
}

// An incident or final energy a ki/kf factor can be made of.
inline bool UsableEnergy(Double E) { return E > 0.0 && std::isfinite(E); }

// ki/kf at energy transfer hw for the incident energy Ei; 0 (no factor) when
// the final energy Ei - hw is not positive.
inline Double KiKfFromEi(Double Ei, Double hw) {
    const Double Ef = Ei - hw;
    return Ef > 0.0 ? std::sqrt(Ei / Ef) : 0.0;
}

// ki/kf at energy transfer hw for a fixed final energy Ef; 0 when the
// incident energy Ef + hw is not positive.
inline Double KiKfFromEf(Double Ef, Double hw) {
    const Double Ei = Ef + hw;
    return Ei > 0.0 ? std::sqrt(Ei / Ef) : 0.0;
}

}  // namespace velkaris_mask

#endif
