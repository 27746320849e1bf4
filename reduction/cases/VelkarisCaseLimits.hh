// Bounds on what a case-information file may ask for. Case numbers, window
// counts and slicing counts are read from outside files and size tables and
// histograms, so a file asking for more is refused rather than allocated.
#ifndef VELKARIS_VELKARISCASELIMITS_HH
#define VELKARIS_VELKARISCASELIMITS_HH

#include "core/KoltaTypes.hh"

#include <cmath>

// The largest case number (and number of cases) a file may define.
static const UInt4 VELKARIS_MAX_CASE_ID = 1000000;

// The number of whole slices of width step in [lo, hi): false for a step that
// is not a positive number or a count above the limit.
inline bool VelkarisCountOfSlices(double lo, double hi, double step, UInt4* count) {
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(lo) || !std::isfinite(hi)) return false;
    const double n = (hi - lo) / step;
    if (!(n < static_cast<double>(VELKARIS_MAX_CASE_ID) + 1.0)) return false;
    *count = n > 0.0 ? static_cast<UInt4>(n) : 0u;
    return true;
}

#endif
