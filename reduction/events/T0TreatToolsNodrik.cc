#include "reduction/events/T0TreatToolsNodrik.hh"

// Raw scans of these tools skip the virtual calls per record.
static const bool kNodrikDirectScan = T0TreatToolsBase::RegisterDirectScan<T0TreatToolsNodrik>();

UInt8 T0TreatToolsNodrik::decodePulseIdEvent(UChar* event) {
    UInt8 pid = 0;
    for (int k = 3; k < 8; ++k) pid = (pid << 8) | event[k];
    return pid;
}

Double T0TreatToolsNodrik::decodeInstClockEvent(UChar* event) {
    const UInt4 sec = (UInt4(event[1]) << 22) + (UInt4(event[2]) << 14) + (UInt4(event[3]) << 6) + (event[4] >> 2);
    const UInt4 frac = (UInt4(event[4] & 3) << 13) + (UInt4(event[5]) << 5) + (event[6] >> 3);
    const UInt4 ticks = (UInt4(event[6] & 7) << 8) + event[7];
    // Summed in this order (fraction, seconds, ticks) so index files made
    // elsewhere from the same records hold the same doubles.
    Double clock = Double(frac) / 32768.0;
    clock += Double(sec);
    clock += Double(ticks) * YXA_NODRIK_CLOCK_SEC;
    return clock;
}
