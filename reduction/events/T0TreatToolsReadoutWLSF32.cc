/*
 * Decodes the 26-bit pulse id of 4-byte records, dropping two marker bits, and registers direct
 * scanning.
 */
#include "reduction/events/T0TreatToolsReadoutWLSF32.hh"

static const bool kWlsf32DirectScan = T0TreatToolsBase::RegisterDirectScan<T0TreatToolsReadoutWLSF32>();

UInt8 T0TreatToolsReadoutWLSF32::decodePulseIdEvent(UChar* event) {
    return (UInt8(event[0]) >> 2) + (UInt8(event[1]) << 6) + (UInt8(event[2]) << 14) + (UInt8(event[3] & 0x0F) << 22);
}
