/*
 * Checks how 8-byte records become numbers and names. The dictionary maps signal and type ids to
 * names and back; the decoder splits trigger, pulse id and clock records, told apart by their
 * first byte, into fields; the dump prints a trigger record in readable form and returns it as
 * strings. Decoding a trigger record needs the right header and a vector of exactly twelve values.
 * Bad input is answered with a negative code or an empty result, and the tests also fix the order
 * of the checks.
 */
#include "reduction/cases/VelkarisKwistelDictionary.hh"
#include "reduction/cases/VelkarisKwistelEventDecoderBase.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

#include <gtest/gtest.h>

using velkaris_test::AfterStamp;
using velkaris_test::Captured;
using velkaris_test::EnvGuard;
using velkaris_test::Lines;

namespace {
// Callers give eight bytes, since the decode methods get a bare pointer and cannot see the length.
std::vector<UChar> Rec(std::initializer_list<int> bytes) {
    std::vector<UChar> r;
    for (int b : bytes) r.push_back(static_cast<UChar>(b));
    return r;
}
}  // namespace

TEST(KwistelDictionary, NamesAndIdsBothWays) {
    EnvGuard quiet("VELKARIS_LOG_QUIET", NULL);
    VelkarisKwistelDictionary dic;
    struct {
        UInt4 sid1;
        const char* name;
    } trig[] = {{0, "DIO1R"}, {7, "DIO8R"}, {14, "T0R"}, {15, "TI"}, {16, "DIO1F"}, {23, "DIO8F"}, {31, "SW"}, {32, "ANY"}};
    // A falling edge has the id of the rising one plus 16: DIO1R is 0 and DIO1F 16, DIO8R is 7 and
    // DIO8F 23.
    for (const auto& t : trig) {
        EXPECT_EQ(dic.PutTrigString(t.sid1), t.name) << t.sid1;
        EXPECT_EQ(dic.PutTrigIndex(t.name), static_cast<Int4>(t.sid1)) << t.name;
    }
    // The position is the type id; empty entries are ids inside the table that have no name.
    const char* types[] = {"", "DIO", "LADC1", "LADC2", "HADC", "", "", ""};
    for (UInt4 i = 0; i < 8; ++i) EXPECT_EQ(dic.PutTypeString(i), types[i]) << i;
    EXPECT_EQ(dic.PutTypeIndex("HADC"), 4);

    // Unnamed ids are silent; ids past the tables are errors.
    EXPECT_EQ(Captured([&] {
                  EXPECT_EQ(dic.PutTrigString(10), "");
                  EXPECT_EQ(dic.PutTypeString(0), "");
              }),
              "");
    // 33 and 8 are the first ids past the tables. Names must match in full and in case, so dio1f,
    // and LADC without its number, give -1.
    std::vector<std::string> said = Lines(Captured([&] {
        EXPECT_EQ(dic.PutTrigString(33), "");
        EXPECT_EQ(dic.PutTypeString(8), "");
        EXPECT_EQ(dic.PutTrigIndex("dio1f"), -1);
        EXPECT_EQ(dic.PutTrigIndex(""), -1);
        EXPECT_EQ(dic.PutTypeIndex("LADC"), -1);
    }));
    ASSERT_EQ(said.size(), 5u);
    EXPECT_EQ(AfterStamp(said[0]), "ERROR : VelkarisKwistelDictionary:: PutTrigString >> Too high value of sid1");
    EXPECT_EQ(AfterStamp(said[1]), "ERROR : VelkarisKwistelDictionary:: PutTypeString >> Too high value of sid2");
    EXPECT_EQ(AfterStamp(said[2]), "Warning : VelkarisKwistelDictionary:: PutTrigIndex >> Not much Trigger string dio1f");
    EXPECT_EQ(AfterStamp(said[3]), "Warning : VelkarisKwistelDictionary:: PutTrigIndex >> Not much Trigger string ");
    EXPECT_EQ(AfterStamp(said[4]), "Warning : VelkarisKwistelDictionary:: PutTypeIndex >> Not much Type string LADC");
}

TEST(KwistelDecoder, TriggerRecordsByType) {
    VelkarisKwistelEventDecoderBase dec;
    // Byte 4 packs the signal id in its upper five bits and the type in its lower three: 0x0A is
    // signal 1, type 2. Bytes 1 to 3 are the TOF, high byte first, so 01 00 02 is 65538. The
    // output holds TOF, the caller's index, signal and type, then eight places for contents. A DIO
    // byte is spread from its lowest bit up: 0x81 sets the first and the last of them.
    struct Case {
        const char* name;
        std::vector<UChar> rec;
        Int4 ret;
        std::vector<UInt4> values;
    } cases[] = {
        {"LADC1 value", Rec({0x54, 0x00, 0x01, 0x00, 0x0A, 0x00, 0x00, 0x05}), 0, {256, 3, 1, 2, 5, 0, 0, 0, 0, 0, 0, 0}},
        {"DIO flags", Rec({0x54, 0x01, 0x00, 0x02, 0x09, 0x00, 0x00, 0x81}), 0,
         {65538, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1}},
        {"HADC", Rec({0x54, 0, 0, 1, 0x04 | (16 << 3), 0x01, 0xF3, 0x02}), 0, {1, 3, 16, 4, 38, 770, 0, 0, 0, 0, 0, 0}},
        {"SW without contents", Rec({0x54, 0, 0, 7, 0xF9 & 0xF8, 0xFF, 0xFF, 0xFF}), 0,
         {7, 3, 31, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"SID1 31 type 1", Rec({0x54, 0, 0, 2, 0xF9, 0, 0, 0x01}), 0, {2, 3, 31, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
        // Invalid signal ids: only the TOF is written, the rest reset.
        {"SID1 8", Rec({0x54, 0, 0, 9, 0x41, 0, 0, 0}), -1, {9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"SID1 24", Rec({0x54, 0, 0, 9, 0xC2, 0, 0, 0}), -1, {9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Starting from 77 exposes a place the decoder leaves alone: unused ones have to come back
        // as 0.
        std::vector<UInt4> v(12, 77);
        EXPECT_EQ(dec.DecodeTrigEvent(c.rec.data(), &v, 3), c.ret) << c.name;
        EXPECT_EQ(v, c.values) << c.name;
    }
    // The header is checked before the size; a wrong size leaves the vector.
    std::vector<UChar> t0 = Rec({0x5B, 0, 0, 0, 0, 0, 1, 0});
    std::vector<UInt4> eleven(11, 5), thirteen(13, 5), twelve(12, 5);
    EXPECT_EQ(dec.DecodeTrigEvent(t0.data(), &eleven), -1);
    EXPECT_EQ(dec.DecodeTrigEvent(cases[0].rec.data(), &eleven), -2);
    EXPECT_EQ(dec.DecodeTrigEvent(cases[0].rec.data(), &thirteen), -2);
    EXPECT_EQ(eleven, std::vector<UInt4>(11, 5));
    EXPECT_EQ(thirteen, std::vector<UInt4>(13, 5));
    EXPECT_EQ(dec.DecodeTrigEvent(cases[0].rec.data(), NULL), -2);
    // A wrong header leaves even a vector of the right size as it was, unlike an invalid signal
    // id, which resets it.
    EXPECT_EQ(dec.DecodeTrigEvent(t0.data(), &twelve), -1);
    EXPECT_EQ(twelve, std::vector<UInt4>(12, 5));
}

TEST(KwistelDecoder, PulseIdsAndClocks) {
    VelkarisKwistelEventDecoderBase dec;
    EXPECT_TRUE(dec.isHeaderT0(0x5B));
    EXPECT_TRUE(dec.isHeaderClock(0x5C));
    EXPECT_TRUE(dec.isTrigEvent(0x54));
    EXPECT_FALSE(dec.isTrigEvent(0x5B));
    // 40-bit pulse ids; bytes 1 and 2 are not part of it.
    EXPECT_EQ(dec.decodePulseIdEvent(Rec({0x5B, 0xFF, 0xFF, 0, 0, 0, 1, 0}).data()), 256u);
    EXPECT_EQ(dec.decodePulseIdEvent(Rec({0x5B, 0, 0, 1, 0, 0, 0, 0}).data()), 1ull << 32);
    EXPECT_EQ(dec.decodePulseIdEvent(Rec({0x5B, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).data()), (1ull << 40) - 1);
    // After the header come 30 bits of seconds, 15 bits of fraction in steps of 1/32768 and 11
    // bits of 25 ns ticks. The seconds end inside byte 4, so 0x04 there is 1 s.
    EXPECT_EQ(dec.decodeInstClockEvent(Rec({0x5C, 0, 0, 0, 0x04, 0, 0, 0}).data()), 1.0);
    EXPECT_DOUBLE_EQ(dec.decodeInstClockEvent(Rec({0x5C, 0, 0, 0, 0, 0, 0, 1}).data()), 2.5e-8);
    std::vector<UChar> all = Rec({0x5C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // With all bits set, the three parts reach their largest values together, so a part cut at the
    // wrong bit would change the sum.
    EXPECT_DOUBLE_EQ(dec._decodeInstClockEvent(all.data()),
                     (1 << 30) - 1 + 32767.0 / 32768.0 + 2047 * 2.5e-8);
    // Half a second is the top bit of the fraction.
    EXPECT_EQ(dec.decodeInstClockEvent(Rec({0x5C, 0, 0, 0, 0x02, 0, 0, 0}).data()), 0.5);
}

TEST(KwistelDecoder, DumpOfRecords) {
    VelkarisKwistelEventDecoderBase dec;
    std::vector<std::string> r;
    std::string said = Captured([&] { r = dec.DumpTrigEvent({0x54, 0, 0, 40, (16 << 3) | 1, 0, 0, 0x81}); });
    // The result holds the signal name, the TOF in microseconds, the type name and the contents;
    // 40 ticks of 25 ns make 1 microsecond.
    EXPECT_EQ(r, (std::vector<std::string>{"DIO1F", "1.000000", "DIO", "1:0:0:0:0:0:0:1\n"}));
    EXPECT_EQ(Lines(said), (std::vector<std::string>{"cc=84,0,0,40,129,0,0,129,", "tof=1,0,0,40", "SID1=16", "SID2=1",
                                                    "Type=DIO1F= 1:0:0:0:0:0:0:1:1:0:0:0:0:0:0:1"}));
    said = Captured([&] { r = dec.DumpTrigEvent({0x54, 0, 1, 0, (2 << 3) | 2, 0, 1, 2}, true); });
    // 256 ticks are 6.4 microseconds. The content bytes 0, 1, 2 read as one number, 256 + 2 = 258,
    // and the printed line adds the share of each byte.
    EXPECT_EQ(r, (std::vector<std::string>{"DIO3R", "6.400000", "LADC1", "258"}));
    EXPECT_EQ(Lines(said).back(), "Type=DIO3R= 258,0,256,2");
    said = Captured([&] { r = dec.DumpTrigEvent({0x54, 0, 0, 0, (31 << 3) | 4, 0x01, 0xF3, 0x02}); });
    EXPECT_EQ(r[3], "38,770");
    EXPECT_EQ(Lines(said).back(), "Type=SW= F1=38, F2=770");
    said = Captured([&] { r = dec.DumpTrigEvent({0x54, 0, 0, 0, (14 << 3) | 6, 0, 0, 0}); });
    // Type 6 has no name; the record is still returned, with -1 in place of its contents.
    EXPECT_EQ(r[3], "-1");
    EXPECT_EQ(Lines(said).back(), "SID2=6");
    // Not a trigger record, a bad signal id, too few bytes: nothing.
    said = Captured([&] {
        // The raw bytes are printed before the header is checked, so this call still leaves its cc
        // line. The second is silent because of its false, and the third because it has too few
        // bytes.
        EXPECT_TRUE(dec.DumpTrigEvent({0x5B, 0, 0, 0, 0, 0, 0, 0}).empty());
        EXPECT_TRUE(dec.DumpTrigEvent({0x54, 0, 0, 0, 0x41, 0, 0, 0}, false).empty());
        EXPECT_TRUE(dec.DumpTrigEvent({0x54, 0, 0}).empty());
    });
    EXPECT_EQ(Lines(said), (std::vector<std::string>{"cc=91,0,0,0,0,0,0,0,"}));
    // The false silences a valid record as well.
    EXPECT_EQ(Captured([&] { dec.DumpTrigEvent({0x54, 0, 0, 40, 0x81, 0, 0, 0x81}, false); }), "");
}
