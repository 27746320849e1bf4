/*
 * Decodes pulse ids and clock times from 8-byte readout records, and registers the class for
 * direct scans during static initialization.
 */
#include "reduction/events/T0TreatToolsReadout.hh"

static const bool kReadoutDirectScan = T0TreatToolsBase::RegisterDirectScan<T0TreatToolsReadout>();

UInt8 T0TreatToolsReadout::decodePulseIdEvent(UChar* event) {
    // Bit 0 of byte 4 is dropped: 0x03 there contributes 1.
    return (UInt8(event[4]) >> 1) + (UInt8(event[5]) << 7) + (UInt8(event[6]) << 15) + (UInt8(event[7]) << 23);
}

Double T0TreatToolsReadout::decodeInstClockEvent(UChar* event) {
    const UInt4 sec = UInt4(event[1]) | (UInt4(event[2]) << 8) | (UInt4(event[3]) << 16) | (UInt4(event[4]) << 24);
    const UInt4 usec = UInt4(event[5]) | (UInt4(event[6]) << 8) | (UInt4(event[7]) << 16);
    return Double(sec) + Double(usec) / 1000.0 / 1000.0;
}
