// T0 tools for the 8-byte records of the MWPC and RPMT readout: T0 records
// start with 0xB7 and carry a 31-bit pulse id in bytes 4 (from bit 1) to 7;
// clock records start with 0xB9 and carry whole seconds (bytes 1 to 4) and
// microseconds (bytes 5 to 7), both least significant byte first. The
// readout decoders also take 0x00 as a clock record; these tools do not.
#ifndef VELKARIS_T0TREATTOOLSREADOUT_HH
#define VELKARIS_T0TREATTOOLSREADOUT_HH

#include "facility/T0TreatToolsBase.hh"

class T0TreatToolsReadout : public T0TreatToolsBase {
public:
    T0TreatToolsReadout() : T0TreatToolsBase(8) {}

    virtual bool checkHeaderT0(UChar* event) { return event[0] == 0xB7; }
    virtual bool checkHeaderClock(UChar* event) { return event[0] == 0xB9; }
    virtual UInt8 decodePulseIdEvent(UChar* event);
    virtual Double decodeInstClockEvent(UChar* event);
    virtual ~T0TreatToolsReadout() {}
};

#endif
