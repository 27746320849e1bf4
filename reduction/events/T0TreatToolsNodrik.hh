// T0 tools for Nodrik event files (8-byte records): T0 records start with
// 0x5B and carry a 40-bit pulse id in bytes 3 to 7; clock records start with
// 0x5C and carry 30 bits of seconds, 15 bits of 1/32768 s and 11 bits of
// 25-ns ticks. Trigger-network (Kwistel) files use the same T0 and clock
// records, so they are indexed with these tools too. No state of its own.
#ifndef VELKARIS_T0TREATTOOLSNODRIK_HH
#define VELKARIS_T0TREATTOOLSNODRIK_HH

#include "facility/T0TreatToolsBase.hh"

class T0TreatToolsNodrik : public T0TreatToolsBase {
public:
    T0TreatToolsNodrik() : T0TreatToolsBase(8) {}

    virtual bool checkHeaderT0(UChar* event) { return event[0] == 0x5B; }
    virtual bool checkHeaderClock(UChar* event) { return event[0] == 0x5C; }
    virtual UInt8 decodePulseIdEvent(UChar* event);
    virtual Double decodeInstClockEvent(UChar* event);
    virtual ~T0TreatToolsNodrik() {}
};

#endif
