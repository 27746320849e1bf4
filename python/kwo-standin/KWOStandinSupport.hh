// What the stand-in of the backscattering package library answers for the
// operations it does not carry: NaN, -1, an empty result or None, after
// "libKWO stand-in: <Class>::<operation> is not available" once per
// operation on standard output.
#ifndef KWO_STANDIN_KWOSTANDINSUPPORT_HH
#define KWO_STANDIN_KWOSTANDINSUPPORT_HH

#include "core/KoltaHeader.hh"

#include <limits>

namespace kwo_standin {
void NotAvailable(const char* className, const char* operation);
inline Double NaN() { return std::numeric_limits<Double>::quiet_NaN(); }
}  // namespace kwo_standin

#endif
