// T0 tools for MuNid event files (16-byte records). Byte 7 tells the record
// family and byte 6 its kind: 0x47/0x8B is a T0 (40-bit pulse id in bytes
// 0-4, little-endian; with byte 5 = 0xFF it also carries the instrument
// clock), 0x4F/0x87 a clock record (48-bit count of 1/4100 s in bytes 10-15).
// A clock-carrying T0 is both a T0 and a clock to the index scan. No state
// of its own.
#ifndef SANSRED_T0TREATTOOLSMUNID_HH
#define SANSRED_T0TREATTOOLSMUNID_HH

#include "facility/T0TreatToolsBase.hh"

class T0TreatToolsMuNid : public T0TreatToolsBase {
public:
    T0TreatToolsMuNid() : T0TreatToolsBase(16) {}

    bool checkHeaderT0(UChar* event) override { return event[7] == 0x47 && event[6] == 0x8B; }
    bool checkHeaderClock(UChar* event) override {
        return (event[7] == 0x4F && event[6] == 0x87) || (event[7] == 0x47 && event[6] == 0x8B && event[5] == 0xFF);
    }
    UInt8 decodePulseIdEvent(UChar* event) override;
    Double decodeInstClockEvent(UChar* event) override;
    ~T0TreatToolsMuNid() override {}
};

#endif
