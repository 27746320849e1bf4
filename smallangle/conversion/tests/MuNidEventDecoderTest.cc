// The MuNid records: T0 tools (T0, clock, pulse id) and the decoder (pixel,
// TOF, T0 slots, geometry, queries before the description files).
#include "smallangle/conversion/MuNidEventDecoder.hh"
#include "smallangle/conversion/T0TreatToolsMuNid.hh"
#include "smallangle/conversion/tests/MuNidTestSupport.hh"

#include <gtest/gtest.h>

#include <cmath>

using namespace sansred_munid_test;

namespace {

// Gives a writable view of the string's own bytes, as the tools take a non-const pointer. It holds
// only while the string lives and is not resized, which is why records are kept in named strings.
UChar* Bytes(std::string& s) { return reinterpret_cast<UChar*>(&s[0]); }

// Checks both header tests against each record kind, then the pulse id and the two clock layouts.
// A T0 counts as a clock only when byte 5 is 0xFF.
TEST(T0TreatToolsMuNid, RecordKindsPulseIdAndClock) {
    T0TreatToolsMuNid t;
    struct Case {
        const char* what;
        std::string rec;
        bool t0, clock;
    } cases[] = {
        {"T0 with clock", MuNidT0(5, 100), true, true},
        {"T0 without clock", MuNidT0(5, 100, 0, 0, false), true, false},
        {"clock record", MuNidClock(4100), false, true},
        {"neutron", MuNidNeutron(1, 1, 1), false, false},
        {"other family", Rec({0, 0, 0, 0, 0, 0xFF, 0x8B, 0x4F, 0, 0, 0, 0, 0, 0, 0, 0}), false, false},
    };
    // The last case has byte 6 of a T0 but byte 7 of a clock record, so neither byte may be judged
    // without the other.
    for (Case& c : cases) {
        EXPECT_EQ(t.checkHeaderT0(Bytes(c.rec)), c.t0) << c.what;
        EXPECT_EQ(t.checkHeaderClock(Bytes(c.rec)), c.clock) << c.what;
    }
    // Five different bytes, so a wrong byte order or a lost byte changes the result.
    std::string pid = MuNidT0(0x0102030405ULL, 0);
    EXPECT_EQ(t.decodePulseIdEvent(Bytes(pid)), 0x0102030405ULL);

    // Every field of the clock at its extreme: seconds use all 30 bits (the
    // low six in byte 11), the 1/32768-s count 15 bits and the ticks 11 bits.
    std::string clock = MuNidT0(1, (1u << 30) - 1, 32767, 2047);
    EXPECT_DOUBLE_EQ(t.decodeInstClockEvent(Bytes(clock)),
                     static_cast<Double>((1u << 30) - 1) + 32767.0 / 32768.0 + 2047 * 2.5e-8);
    // 63 fills just the six seconds bits of byte 11, next to the two count bits there; a wrong
    // mask or shift would mix the fields.
    std::string low = MuNidT0(1, 63, 1, 1);
    EXPECT_DOUBLE_EQ(t.decodeInstClockEvent(Bytes(low)), 63.0 + 1.0 / 32768.0 + 2.5e-8);
    // 41 counts are 0.01 s, so the expected time is 1000000.01 s.
    std::string rec = MuNidClock(4100ULL * 1000000 + 41);
    EXPECT_DOUBLE_EQ(t.decodeInstClockEvent(Bytes(rec)), (4100.0 * 1000000 + 41) / 4100.0);
}

// Fixture with a decoder of its own for each test. The decoder is constructed with the fixture,
// before SetUp runs, and has no wiring until Load is called.
class MuNidDecoderTest : public RunTreeTest {
protected:
    void SetUp() override {
        RunTreeTest::SetUp();
        wiring = root + "/wiring.xml";
        detector = root + "/detector.xml";
    }
    // SetParametersFromFiles reports success as 0. The defaults describe two detectors: 0 with 4 x
    // 3 pixels from id 0, and 1 with 2 x 2 pixels from id 12.
    void Load(const std::string& w = Wiring(DefaultDets(), {}), const std::string& d = Detector()) {
        WriteFile(wiring, w);
        WriteFile(detector, d);
        Captured([&] { ASSERT_EQ(dec.SetParametersFromFiles(wiring, detector), 0); });
    }
    // Decodes one record as DAQ 0. The record is taken by value so that Bytes has a writable
    // string that outlives the call; the three clock offsets are zero and cover frame indexes 0 to
    // 2.
    UInt4 Decode(std::string rec, UInt4 mod, UInt4* pixel, Double* tof, UInt4 slot = 1) {
        std::vector<Double> offsets(3, 0.0);
        return dec.DecodeEventData(0, mod, Bytes(rec), pixel, tof, &offsets, slot);
    }
    std::string wiring, detector;
    MuNidEventDecoder dec;
};

// Covers the window edges, the channel edges and the header bytes. A window takes its start but
// not start + size, so x 4 and y 3 are outside detector 0.
TEST_F(MuNidDecoderTest, NeutronsFindTheirPixelAndTof) {
    Load();
    // Lies beyond the last pixel id, 15, and shows whether a record that is no neutron has left
    // the pixel untouched.
    const UInt4 none = 777;
    // Detector 1 starts at x 10, y 20, so x 11, y 20 is pixel 12 + 1 * 2 + 0 = 14. A channel is
    // 2000 counts: 1999 is still channel 0, and 2000 in x moves one column on, to pixel 3. The two
    // records with a wrong trailer or check byte hold 1000 counts in x and y, which would
    // otherwise be pixel 0.
    struct Case {
        const char* what;
        std::string rec;
        UInt4 mod, code, pixel;
    } cases[] = {
        {"detector 0, x 2, y 1", MuNidNeutron(TofCount(15000), 2, 1), 0, 1, 2 * 3 + 1},
        {"detector 1, x 11, y 20", MuNidNeutron(TofCount(15000), 11, 20), 1, 1, 12 + 1 * 2 + 0},
        {"x at start + size", MuNidNeutron(TofCount(15000), 4, 1), 0, 0, none},
        {"y at start + size", MuNidNeutron(TofCount(15000), 1, 3), 0, 0, none},
        {"last count of channel 0", MuNidNeutronRaw(TofCount(15000), 1999, 1999), 0, 1, 0},
        {"first count of channel 1", MuNidNeutronRaw(TofCount(15000), 2000, 0), 0, 1, 3},
        {"trailer other than 0x4F",
         Rec({0, 0, 0, 0x10, 0, 0, 0x83, 0x47, 0xE8, 3, 0, 0xE8, 3, 0, 0x81, 0x4E}), 0, 0, none},
        {"check byte other than 0x81",
         Rec({0, 0, 0, 0x10, 0, 0, 0x83, 0x47, 0xE8, 3, 0, 0xE8, 3, 0, 0x80, 0x4F}), 0, 0, none},
        {"clock record", MuNidClock(5), 0, 0, none},
        {"T0", MuNidT0(3, 10), 0, 2, none},
    };
    for (Case& c : cases) {
        UInt4 pixel = none;
        Double tof = -1.0;
        EXPECT_EQ(Decode(c.rec, c.mod, &pixel, &tof), c.code) << c.what;
        // The TOF is not compared here: the decoder stores it before it looks up the position, so
        // a neutron outside the window can still change it.
        EXPECT_EQ(pixel, c.pixel) << c.what;
    }
    UInt4 pixel = 0;
    Double tof = 0.0;
    // One count is 0.01 microseconds, so this is about 15000.01; the odd count shows that the last
    // bit is kept.
    ASSERT_EQ(Decode(MuNidNeutron(1500001, 0, 0), 0, &pixel, &tof), 1u);
    EXPECT_DOUBLE_EQ(tof, 1500001.0 * 2684.33455 / 268435455.0 * 1000.0);
    // A zero count is still a neutron, with a TOF of exactly 0.
    ASSERT_EQ(Decode(MuNidNeutron(0, 0, 0), 0, &pixel, &tof), 1u);
    EXPECT_EQ(tof, 0.0);
    // A DAQ board beyond the wiring tables is the caller's range error.
    std::string rec = MuNidNeutron(1, 0, 0);
    std::vector<Double> offsets(3, 0.0);
    EXPECT_THROW(dec.DecodeEventData(7, 0, Bytes(rec), &pixel, &tof, &offsets, 1), std::out_of_range);
}

TEST_F(MuNidDecoderTest, TofOffsetOfThePixelIsAdded) {
    Load(Wiring(DefaultDets(), {},
                "<tofBinInfo><tofBin patternId=\"0\" offsetBin=\"250\">0-15</tofBin></tofBinInfo>"
                "<tofBinPatternList><tofBinPattern patternId=\"0\" type=\"2\">0,40000,10000</tofBinPattern>"
                "</tofBinPatternList>"));
    UInt4 pixel = 0;
    Double tof = 0.0;
    // With a count of 0 the result is the offset alone; x 1, y 1 is pixel 1 * 3 + 1 = 4, within
    // the range 0-15 that has the offset.
    ASSERT_EQ(Decode(MuNidNeutron(0, 1, 1), 0, &pixel, &tof), 1u);
    EXPECT_EQ(pixel, 4u);
    EXPECT_DOUBLE_EQ(tof, 250.0);
}

TEST_F(MuNidDecoderTest, TableQueriesAndGeometry) {
    Load();
    // 4 * 3 pixels of detector 0 and 2 * 2 of detector 1, with ids 0 to 15 and no gap.
    EXPECT_EQ(dec.PutNumOfInnerPixels(), 16u);
    EXPECT_EQ(dec.PutMaxOfPixelId(), 15u);
    EXPECT_EQ(dec.PutPixelIdList(true).size(), 16u);
    EXPECT_EQ(dec.ConvertPixelIdToDetId(13), 1u);
    // The pattern 0,40000,10000 gives five edges and so four bins.
    EXPECT_EQ(dec.PutHistBin(5), (std::vector<Double>{0, 10000, 20000, 30000, 40000}));
    EXPECT_EQ(dec.PutTofBinType(5), 2);
    EXPECT_EQ(dec.PutInstCode(), "XUR");
    EXPECT_EQ(dec._EventSize, 16u);
    // Pixel head + x * ny + y is cell (x, y) of the detector's geometry: x
    // steps along the first axis, y along the second.
    const std::vector<Double> p00 = dec.PutPixelPosition(0), p10 = dec.PutPixelPosition(3),
                              p01 = dec.PutPixelPosition(1);
    ASSERT_EQ(p00.size(), 3u);
    // Pixel 3 is x 1, y 0 and pixel 1 is x 0, y 1; each lies 100 from pixel 0 along its own axis
    // only, so swapped axes would fail.
    EXPECT_NEAR(p10[0] - p00[0], 100.0, 1e-9);
    EXPECT_NEAR(p10[1] - p00[1], 0.0, 1e-9);
    EXPECT_NEAR(p01[1] - p00[1], 100.0, 1e-9);
    EXPECT_NEAR(p01[0] - p00[0], 0.0, 1e-9);
    EXPECT_GT(dec._pixelSolidAngleVect[0], 0.0);
    const std::vector<Double> size = dec.PutTypicalPixelSize(0);
    ASSERT_EQ(size.size(), 3u);
    EXPECT_DOUBLE_EQ(size[0], 400.0 / 12.0);
    EXPECT_DOUBLE_EQ(size[1], 300.0);
    EXPECT_DOUBLE_EQ(dec.PutL1(), 18000.0);
}

TEST_F(MuNidDecoderTest, DetectorRefusedByTheGeometryHasNoPositions) {
    // Detector 1 has no position parameters.
    std::vector<Det> only0(1, DefaultDets()[0]);
    Load(Wiring(DefaultDets(), {}), Detector(only0));
    EXPECT_EQ(dec.PutPixelPosition(3).size(), 3u);
    // 12 and 15 are the first and last pixels of detector 1; an empty vector is the answer for a
    // pixel without a position.
    EXPECT_TRUE(dec.PutPixelPosition(12).empty());
    EXPECT_TRUE(dec.PutPixelPosition(15).empty());
}

// Load is left out on purpose: each query must log the message with its own name and return an
// empty or false answer instead of using the null editors.
TEST_F(MuNidDecoderTest, QueriesBeforeTheFilesReportAndAnswerEmpty) {
    struct Case {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"PutXaxis", [&] { EXPECT_TRUE(dec.PutXaxis().empty()); }},
        {"PutXLabel", [&] { EXPECT_EQ(dec.PutXLabel(2).first, "None"); }},
        {"isValidConvType", [&] { EXPECT_FALSE(dec.isValidConvType(2)); }},
        {"SetTofOriginShift", [&] { EXPECT_FALSE(dec.SetTofOriginShift(1)); }},
    };
    for (Case& c : cases) {
        const std::string said = Captured(c.call);
        EXPECT_NE(said.find(std::string("MuNidEventDecoder >> ") + c.what +
                            " > have not executed SetParametersFromFiles() yet."),
                  std::string::npos)
            << c.what << ": " << said;
    }
    // The form that takes a vector logs the message without a method name, so it is checked apart
    // from the table.
    const std::string said = Captured([&] { EXPECT_FALSE(dec.SetTofOriginShift(1, std::vector<Double>(1, 1.0))); });
    EXPECT_NE(said.find("MuNidEventDecoder >>  have not executed SetParametersFromFiles() yet."), std::string::npos);
    // A failed read leaves no editors.
    WriteFile(wiring, "not xml");
    WriteFile(detector, Detector());
    // The detector file is good, but the broken wiring file alone makes the read fail with -1.
    Captured([&] { EXPECT_EQ(dec.SetParametersFromFiles(wiring, detector), -1); });
    EXPECT_EQ(dec._wirInfo, nullptr);
    EXPECT_EQ(dec._wirDict, nullptr);
}

TEST_F(MuNidDecoderTest, T0SlotsAndTest) {
    Load();
    EXPECT_GE(dec.PutNumOfThreadSlots(), 2u);
    // Five slots are numbered 0 to 4, so slot 4 below is the last that keeps a T0.
    dec.SetNumOfThreadSlots(5);
    UInt4 pixel = 0;
    Double tof = 0.0;
    EXPECT_EQ(Decode(MuNidT0(9, 1), 0, &pixel, &tof, 4), 2u);
    // A slot beyond those kept drops the T0.
    EXPECT_EQ(Decode(MuNidT0(9, 1), 0, &pixel, &tof, 5), 0u);
    dec.SetSimpleMode(true);
    EXPECT_FALSE(dec._isUsedModuleNoInEvent);

    std::string file;
    // More records than Test decodes, so the 101 printed lines show its limit; x 1, y 1 is pixel 4
    // in each of them.
    for (int i = 0; i < 150; ++i) file += MuNidNeutron(TofCount(1000.0 + i), 1, 1);
    WriteFile(root + "/ev.edb", file);
    const std::string said = Captured([&] { EXPECT_TRUE(dec.Test(root + "/ev.edb")); });
    EXPECT_EQ(Lines(said).size(), 101u);
    EXPECT_NE(said.find(" : 4"), std::string::npos);
    EXPECT_NE(Captured([&] { EXPECT_FALSE(dec.Test(root + "/none.edb")); })
                  .find("Test >> fails to open event data file :" + root + "/none.edb"),
              std::string::npos);
}

}  // namespace
