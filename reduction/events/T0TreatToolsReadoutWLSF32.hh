// T0 tools for the 4-byte WLSF32 records: a record whose two low bits of byte
// 0 are 10 is a T0 with a 26-bit pulse id (byte 0 from bit 2, bytes 1 and 2,
// the low nibble of byte 3); the format has no clock records.
#ifndef VELKARIS_T0TREATTOOLSREADOUTWLSF32_HH
#define VELKARIS_T0TREATTOOLSREADOUTWLSF32_HH

#include "facility/T0TreatToolsBase.hh"

class T0TreatToolsReadoutWLSF32 : public T0TreatToolsBase {
public:
    T0TreatToolsReadoutWLSF32() : T0TreatToolsBase(4) {}

    virtual bool checkHeaderT0(UChar* event) { return (event[0] & 3) == 2; }
    virtual bool checkHeaderClock(UChar*) { return false; }
    virtual UInt8 decodePulseIdEvent(UChar* event);
    virtual Double decodeInstClockEvent(UChar*) { return 0.0; }
    virtual ~T0TreatToolsReadoutWLSF32() {}
};

#endif
