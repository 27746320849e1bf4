// Decoder of the trigger network's 8-byte records: trigger records (header
// 0x54: time of flight, signal id, type id and contents), T0 records (0x5B:
// 40-bit pulse id) and instrument-clock records (0x5C). The filter's worker
// threads decode records on one shared decoder at the same time: nothing
// changes after construction. The decoder owns its dictionary and tools.
#ifndef VELKARIS_VELKARISKWISTELEVENTDECODERBASE_HH
#define VELKARIS_VELKARISKWISTELEVENTDECODERBASE_HH

#include "core/StringTools.hh"
#include "facility/YxaPhysicalConstants.hh"
#include "reduction/cases/VelkarisKwistelDictionary.hh"
#include "reduction/environment/VelkarisHeader.hh"

#include <string>
#include <vector>

class VelkarisKwistelEventDecoderBase {
private:
    UChar _TrigHeader;
    StringTools* _st;
    std::string _MessageTag;
    VelkarisKwistelDictionary* _Dictionary;

public:
    // Number of values of a decoded trigger record.
    static const UInt4 kNumOfValues = 12;

    VelkarisKwistelEventDecoderBase();
    ~VelkarisKwistelEventDecoderBase();
    VelkarisKwistelEventDecoderBase(const VelkarisKwistelEventDecoderBase&) = delete;
    VelkarisKwistelEventDecoderBase& operator=(const VelkarisKwistelEventDecoderBase&) = delete;

    void Initialize();

    bool isTrigEvent(UChar buf) const { return buf == 0x54; }
    bool isHeaderT0(UChar aByte) const { return aByte == 0x5B; }
    bool isHeaderClock(UChar aByte) const { return aByte == 0x5C; }
    // Signal ids a trigger record may carry: 0-7, 14-23 and 31.
    static bool isValidSid1(UInt4 sid1) { return sid1 <= 7 || (sid1 >= 14 && sid1 <= 23) || sid1 == 31; }

    // Byte 0 is not looked at.
    static UInt8 decodePulseIdEvent(const UChar* buf) {
        return (static_cast<UInt8>(buf[3]) << 32) | (static_cast<UInt8>(buf[4]) << 24) |
               (static_cast<UInt8>(buf[5]) << 16) | (static_cast<UInt8>(buf[6]) << 8) | static_cast<UInt8>(buf[7]);
    }
    static Double decodeInstClockEvent(const UChar* buf) {
        const UInt4 sec = (static_cast<UInt4>(buf[1]) << 22) + (static_cast<UInt4>(buf[2]) << 14) +
                          (static_cast<UInt4>(buf[3]) << 6) + (static_cast<UInt4>(buf[4]) >> 2);
        const UInt4 frac = (static_cast<UInt4>(buf[4] & 3) << 13) + (static_cast<UInt4>(buf[5]) << 5) +
                           (static_cast<UInt4>(buf[6]) >> 3);
        const UInt4 ticks = (static_cast<UInt4>(buf[6] & 7) << 8) + static_cast<UInt4>(buf[7]);
        return static_cast<Double>(frac) / 32768.0 + static_cast<Double>(sec) +
               static_cast<Double>(ticks) * YXA_NODRIK_CLOCK_SEC;
    }
    UInt8 _decodePulseIdEvent(UChar buf[]) { return decodePulseIdEvent(buf); }
    Double _decodeInstClockEvent(UChar buf[]) { return decodeInstClockEvent(buf); }

    // 0 on success; -1 for another header or an invalid signal id (the TOF
    // is then already written); -2 when values does not hold 12 entries.
    Int4 DecodeTrigEvent(const UChar* data, std::vector<UInt4>* values, UInt4 index = 0) const {
        if (!isTrigEvent(data[0])) return -1;
        if (values == NULL || values->size() != kNumOfValues) return -2;
        UInt4* v = values->data();
        v[0] = (static_cast<UInt4>(data[1]) << 16) + (static_cast<UInt4>(data[2]) << 8) + data[3];
        for (UInt4 i = 1; i < kNumOfValues; ++i) v[i] = 0;
        const UInt4 sid1 = static_cast<UInt4>(data[4]) >> 3;
        const UInt4 sid2 = static_cast<UInt4>(data[4]) & 7;
        if (!isValidSid1(sid1)) return -1;
        v[1] = index;
        v[2] = sid1;
        v[3] = sid2;
        DecodeContents(data, sid2, v + 4);
        return 0;
    }

    // Text form of one raw record given as eight byte values: signal name,
    // TOF in microseconds, type name, contents. Empty for anything that is
    // not a valid trigger record.
    std::vector<std::string> DumpTrigEvent(std::vector<UInt4> evt, bool debug = true);

    // The eight content values of a record of type sid2 (zeros where unused).
    static void DecodeContents(const UChar* data, UInt4 sid2, UInt4* out) {
        switch (sid2) {
        case 1:
            for (UInt4 k = 0; k < 8; ++k) out[k] = (data[7] >> k) & 1u;
            break;
        case 2:
        case 3:
            out[0] = (static_cast<UInt4>(data[5]) << 16) + (static_cast<UInt4>(data[6]) << 8) + data[7];
            break;
        case 4:
            out[0] = static_cast<UInt4>(data[5]) * 8 + ((static_cast<UInt4>(data[6]) >> 3) & 0x1E);
            out[1] = (static_cast<UInt4>(data[6]) & 7) * 256 + data[7];
            break;
        default:
            break;
        }
    }
};

#endif
