#include "smallangle/conversion/T0TreatToolsMuNid.hh"

#include "facility/YxaPhysicalConstants.hh"

// Raw scans of these tools skip the virtual calls per record.
static const bool kMuNidDirectScan = T0TreatToolsBase::RegisterDirectScan<T0TreatToolsMuNid>();

UInt8 T0TreatToolsMuNid::decodePulseIdEvent(UChar* event) {
    UInt8 pid = 0;
    for (int k = 4; k >= 0; --k) pid = (pid << 8) | event[k];
    return pid;
}

Double T0TreatToolsMuNid::decodeInstClockEvent(UChar* event) {
    if (event[7] == 0x47 && event[6] == 0x8B && event[5] == 0xFF) {
        const UInt4 ticks = static_cast<UInt4>(event[8]) | (static_cast<UInt4>(event[9] >> 5) << 8);
        const UInt4 frac = static_cast<UInt4>(event[9] & 0x1F) | (static_cast<UInt4>(event[10]) << 5) |
                           (static_cast<UInt4>(event[11] >> 6) << 13);
        // Bits 0-5 of the seconds sit in the low six bits of byte 11, below
        // the two top bits of the 1/32768-s count.
        const UInt4 sec = static_cast<UInt4>(event[11] & 0x3F) + (static_cast<UInt4>(event[12]) << 6) +
                          (static_cast<UInt4>(event[13]) << 14) + (static_cast<UInt4>(event[14]) << 22);
        Double clock = static_cast<Double>(sec);
        clock += static_cast<Double>(frac) / 32768.0;
        clock += static_cast<Double>(ticks) * YXA_NODRIK_CLOCK_SEC;
        return clock;
    }
    UInt8 count = 0;
    for (int k = 15; k >= 10; --k) count = (count << 8) | event[k];
    return static_cast<Double>(count) / 4100.0;
}
