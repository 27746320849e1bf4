// The Nodrik decoder on the small hand-made instrument of the record
// builders (tubes 0-3 on DAQ 0 modules 0 and 2 and DAQ 2 module 0).
#include "reduction/events/EventDataCreator.hh"
#include "reduction/events/VelkarisNodrikEventDecoderBase.hh"
#include "reduction/events/tests/EventsTestSupport.hh"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>

using namespace velkaris_test;
using namespace velkaris_events_test;

namespace {

using record_builders::NodrikNeutron;
using record_builders::NodrikT0;

// Frame and region are put into otherwise fixed wiring, so a test can vary one setting and keep
// the rest.
std::string Wiring(const std::string& frame = record_builders::kNoFrameBoundary, const std::string& region = "None") {
    return record_builders::NodrikWiring("TST", frame, region);
}

// Passing false leaves detector 0 without a position, which Geometry uses to reach the fallback of
// PutTypicalPixelSize.
std::string Detector(bool withDet0 = true) { return record_builders::NodrikDetector("TST", withDet0); }

class NodrikDecoderTest : public DecoderTest {
protected:
    // The last argument is the return value the set-up should give, 0 for success and -1 for the
    // failing inputs below. The log of the set-up can be searched in setUpOutput afterwards.
    void Load(VelkarisNodrikEventDecoderBase& d, const std::string& wiring = Wiring(),
              const std::string& detector = Detector(), Int4 expect = 0) {
        LoadFrom(d, wiring, detector, expect);
    }
};

TEST_F(NodrikDecoderTest, Construction) {
    VelkarisNodrikEventDecoderBase d;
    EXPECT_EQ(d._MessageTagNodrik, "VelkarisNodrikEventDecoderBase >> ");
    EXPECT_EQ(d._EventSize, 8u);
    EXPECT_EQ(d._HeaderNeutronEvent, 0x5A);
    EXPECT_EQ(d._HeaderT0Event, 0x5B);
    EXPECT_EQ(d._HeaderClockEvent, 0x5C);
    EXPECT_EQ(d._instCode, "XXX");
    // A thread setting of 1 still gives the default slot 1.
    EXPECT_GE(d.PutNumOfThreadSlots(), 2u);
    EXPECT_FALSE(d._isSetFrameBoundary);
    EXPECT_TRUE(d._isUsedModuleNoInEvent);
    ASSERT_NE(d._wirInfo, nullptr);
    ASSERT_NE(d._detInfo, nullptr);
    // The dictionary is the wiring editor's own object and not a copy, so the two pointers have to
    // be dropped together, as FailedSetUpLeavesNoEditors checks.
    EXPECT_EQ(d._wirDict, d._wirInfo->PutConversionDictionary());
    EXPECT_TRUE(d._pixelPositionVect.empty());
    EXPECT_TRUE(d._pixelSolidAngleVect.empty());
    // A fresh decoder answers from its empty editors, without errors.
    std::string out = Captured([&] {
        EXPECT_EQ(d.PutXLabel(2), d._wirDict->PutXLabel(2));
        EXPECT_EQ(d.PutNumOfInnerPixels(), 0u);
        EXPECT_TRUE(d.PutPixelIdList(true).empty());
        // Keeping a T0 needs no table, so it is accepted before any set-up. The neutron after it
        // is dropped, because no wiring leads from its slot to a pixel.
        Out o = Decode(d, 0, 0, NodrikT0(0));
        EXPECT_EQ(o.ret, 2u);
        o = Decode(d, 0, 0, NodrikNeutron(40000, 0, 500, 500));
        EXPECT_EQ(o.ret, 0u);
    });
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    out = Captured([&] { d.CalcPixelPosition(); });
    EXPECT_EQ(AfterStamps(out), std::vector<std::string>{"ERROR : VelkarisNodrikEventDecoderBase >>  not ready wiring info."});
}

TEST_F(NodrikDecoderTest, SetUpAndPixelTables) {
    VelkarisNodrikEventDecoderBase d;
    Load(d);
    EXPECT_NE(setUpOutput.find("Message : VelkarisNodrikEventDecoderBase >> SetParametersFromFilesBase finished "
                               "successfully. "),
              std::string::npos)
        << setUpOutput;
    EXPECT_EQ(d._instCode, "TST");
    EXPECT_EQ(d.PutNumOfInnerPixels(), 16u);
    EXPECT_EQ(d.PutMaxOfPixelId(), 15u);
    EXPECT_EQ(d.PutNumOfPixelForDet(1), 4u);
    std::vector<UInt4> all;
    for (UInt4 p = 0; p < 16; ++p) all.push_back(p);
    EXPECT_EQ(d.PutPixelIdList(true), all);
    EXPECT_EQ(d.PutPixelIdList(false), all);
    for (UInt4 p = 0; p < 16; ++p) {
        EXPECT_EQ(d.ConvertPixelIdToInnerId(p), p) << p;
        // Pixels are numbered tube by tube, four to a tube: pixel 13 belongs to detector 13 / 4 =
        // 3.
        EXPECT_EQ(d.ConvertPixelIdToDetId(p), p / 4) << p;
    }
    // An id outside the 16 pixels yields the largest UInt4 value, so a caller has to test for it
    // before using the result as an index.
    EXPECT_EQ(d.ConvertPixelIdToDetId(100), 0xFFFFFFFFu);
    EXPECT_FALSE(d._isSetFrameBoundary);
    // The dictionary got the geometry.
    EXPECT_EQ(d._wirDict->PutL1(), 18000.0);
    ASSERT_EQ(d._wirDict->PutPixelPositions().size(), 16u);
    ASSERT_NE(d._wirDict->PutPixelPositions()[0], nullptr);
    EXPECT_EQ(*d._wirDict->PutPixelPositions()[0], *d._pixelPositionVect[0]);
}

TEST_F(NodrikDecoderTest, FailedSetUpLeavesNoEditors) {
    VelkarisNodrikEventDecoderBase d;
    // The first set-up succeeds so that the failing one has tables to throw away; otherwise the
    // empty vectors checked below would prove nothing.
    Load(d);
    ASSERT_FALSE(d._pixelPositionVect.empty());
    Load(d, Path("missing.xml"), Detector(), -1);
    EXPECT_NE(setUpOutput.find("ERROR : VelkarisNodrikEventDecoderBase >> SetParametersFromFilesBase fails. "),
              std::string::npos)
        << setUpOutput;
    EXPECT_EQ(d._wirInfo, nullptr);
    EXPECT_EQ(d._detInfo, nullptr);
    EXPECT_EQ(d._wirDict, nullptr);
    EXPECT_TRUE(d._pixelPositionVect.empty());
    EXPECT_TRUE(d.PutPixelPosition(0).empty());

    // Members that need the dictionary report it and answer neutrally.
    const std::string tail = " > have not executed SetParametersFromFiles() yet.";
    const std::string prefix = "ERROR : VelkarisNodrikEventDecoderBase >> ";
    struct Case {
        const char* op;
        // Calls one method and tells whether its answer was neutral, so the loop can check the
        // answer and the log line together.
        std::function<bool()> neutral;
    } cases[] = {
        {"PutXaxis", [&] { return d.PutXaxis().empty(); }},
        {"PutLambda", [&] { return d.PutLambda(0).empty(); }},
        {"PutXLabel", [&] { return d.PutXLabel(2) == std::make_pair(std::string("None"), std::string("None")); }},
        {"PutYLabel", [&] { return d.PutYLabel(2) == std::make_pair(std::string("None"), std::string("None")); }},
        {"PutELabel", [&] { return d.PutELabel(2) == std::make_pair(std::string("None"), std::string("None")); }},
        {"isReverseAxis", [&] { return !d.isReverseAxis(3); }},
        {"isValidConvType", [&] { return !d.isValidConvType(2); }},
        {"SetTofOriginShift", [&] { return !d.SetTofOriginShift(0); }},
        {"PutHistBin", [&] { return d.PutHistBin(0).empty(); }},
    };
    for (const Case& c : cases) {
        bool neutral = false;
        std::string out = Captured([&] { neutral = c.neutral(); });
        EXPECT_TRUE(neutral) << c.op;
        EXPECT_EQ(AfterStamps(out), std::vector<std::string>{prefix + c.op + tail}) << c.op;
    }
    // The list form of SetTofOriginShift logs the same text without its own name, so it does not
    // fit the table above.
    std::string out = Captured([&] { EXPECT_FALSE(d.SetTofOriginShift(1, std::vector<Double>{1.0})); });
    EXPECT_EQ(AfterStamps(out), std::vector<std::string>{prefix + " have not executed SetParametersFromFiles() yet."});
    // Quiet neutral answers.
    out = Captured([&] {
        EXPECT_EQ(d.PutTofBinType(0), -1);
        EXPECT_EQ(d.PutTimeDependBackGroundInfo(0), nullptr);
        EXPECT_EQ(d.PutNumOfInnerPixels(), 0u);
        EXPECT_TRUE(d.PutPixelIdList(true).empty());
        EXPECT_EQ(d.PutL1(), 0.0);
        EXPECT_TRUE(d.PutTypicalPixelSize().empty());
        // Without a dictionary masking is skipped silently, and the errors have to come back
        // unchanged.
        std::vector<Double> bins{0, 1}, errors{1};
        d.SetMaskOnError(0, bins, errors);
        EXPECT_EQ(errors, std::vector<Double>{1});
        EXPECT_EQ(Decode(d, 0, 0, NodrikNeutron(40000, 0, 500, 500)).ret, 0u);
    });
    EXPECT_EQ(out, "");

    // A later set-up makes it whole again.
    Load(d);
    EXPECT_EQ(d.PutNumOfInnerPixels(), 16u);
    EXPECT_EQ(Decode(d, 0, 0, NodrikT0(0)).ret, 2u);
    EXPECT_EQ(Decode(d, 0, 0, NodrikNeutron(40000, 0, 500, 500)).pixel, 2u);
}

TEST_F(NodrikDecoderTest, NeutronRecords) {
    VelkarisNodrikEventDecoderBase d;
    Load(d);
    const std::string warn = "Warning : VelkarisNodrikEventDecoderBase >> ";
    // Slot 1 leads to tube 1, whose pixels start at 4 and whose TOF gets 12.5 added. Module 2
    // leads to tube 2, where a negative position is dropped before the missing bins can cause a
    // warning. Board 2 holds tube 3, with pixels from 12: an index between -1 and 0 is cut towards
    // zero and still counts as its first pixel, while L and R both 0 give 0 / 0 and no pixel.
    struct Case {
        const char* name;
        UInt4 daq, mod, slot, L, R, ticks;
        UInt4 ret, pixel;
        Double tof;
        std::string message;
    } cases[] = {
        {"middle of tube 0", 0, 0, 0, 500, 500, 40000, 1, 2, 1000.0, ""},
        {"largest TOF count", 0, 0, 0, 500, 500, 16777215, 1, 2, 419430.375, ""},
        {"first pixel", 0, 0, 0, 900, 100, 40, 1, 0, 1.0, ""},
        {"last pixel", 0, 0, 0, 100, 900, 40, 1, 3, 1.0, ""},
        {"position at the tube's end", 0, 0, 0, 0, 1000, 40, 0, kNone, 1.0, ""},
        {"L + R at LLD", 0, 0, 0, 50, 50, 40, 1, 2, 1.0, ""},
        {"L + R below LLD", 0, 0, 0, 50, 49, 40, 0, kNone, 1.0, ""},
        {"L + R at HLD", 0, 0, 0, 1500, 1500, 40, 1, 2, 1.0, ""},
        {"L + R above HLD", 0, 0, 0, 1501, 1500, 40, 0, kNone, 1.0, ""},
        {"deltaX 0 truncates the position", 0, 0, 1, 500, 500, 40000, 1, 5, 1012.5, ""},
        {"deltaX 0, far end", 0, 0, 1, 0, 1000, 40000, 1, 7, 1012.5, ""},
        {"negative position", 0, 2, 0, 1000, 0, 40, 0, kNone, 1.0, ""},
        {"no position bins", 0, 2, 0, 500, 500, 40, 0, kNone, 1.0, warn + " bininfo is NULL at det_id=2"},
        {"index in (-1, 0) is pixel 0", 2, 0, 0, 1000, 0, 40, 1, 12, 1.0, ""},
        {"offset position", 2, 0, 0, 500, 500, 40, 1, 13, 1.0, ""},
        {"not a number", 2, 0, 0, 0, 0, 40, 0, kNone, 1.0, ""},
        {"empty tube slot", 0, 0, 5, 500, 500, 40, 0, kNone, 1.0, ""},
        {"absent DAQ board", 1, 0, 0, 500, 500, 40, 0, kNone, 1.0,
         warn + "Given DaqId is not defined in WiringInfo. (1)"},
        {"absent module", 0, 1, 0, 500, 500, 40, 0, kNone, 1.0,
         warn + "Given moduleNo is not defined in WiringInfo. (1)"},
    };
    for (const Case& c : cases) {
        // Slot 1 is emptied for each row, and the T0 sent next carries the row's own module
        // number; another number would add a mismatch warning to the log.
        d.ClearPrevT0Event(1);
        // The T0 is accepted even for an absent board or module, since the tables are consulted
        // when the neutron arrives.
        ASSERT_EQ(Decode(d, c.daq, c.mod, NodrikT0(c.mod)).ret, 2u) << c.name;
        Out o;
        std::string out = Captured([&] { o = Decode(d, c.daq, c.mod, NodrikNeutron(c.ticks, c.slot, c.L, c.R)); });
        EXPECT_EQ(o.ret, c.ret) << c.name;
        EXPECT_EQ(o.pixel, c.pixel) << c.name;
        // The TOF is written on the neutron path even when the record is dropped.
        EXPECT_DOUBLE_EQ(o.tof, c.tof) << c.name;
        std::vector<std::string> expected;
        if (!c.message.empty()) expected.push_back(c.message);
        EXPECT_EQ(AfterStamps(out), expected) << c.name;
    }
    // Tables that do not reach the record's board or module are malformed.
    d.ClearPrevT0Event(1);
    // Board 1 and module 1 are gaps inside the tables, which cost a warning and the record. Board
    // 3, and module 3 on board 0, lie past the end, where the lookup throws.
    Decode(d, 3, 0, NodrikT0(0));
    EXPECT_THROW(Decode(d, 3, 0, NodrikNeutron(40, 0, 500, 500)), std::out_of_range);
    Decode(d, 0, 3, NodrikT0(3));
    EXPECT_THROW(Decode(d, 0, 3, NodrikNeutron(40, 0, 500, 500)), std::out_of_range);
}

TEST_F(NodrikDecoderTest, HeadersAndThreadSlots) {
    VelkarisNodrikEventDecoderBase d;
    Load(d);
    const std::string n = NodrikNeutron(40000, 0, 500, 500);
    // Before any T0 of the slot.
    EXPECT_EQ(Decode(d, 0, 0, n, 0).ret, 0u);
    EXPECT_EQ(Decode(d, 0, 0, NodrikT0(0), 0).ret, 2u);
    EXPECT_EQ(Decode(d, 0, 0, n, 0).ret, 1u);
    EXPECT_EQ(Decode(d, 0, 0, n, 1).ret, 0u) << "slot 1 saw no T0";
    // Clock and unknown headers leave the slot as it was.
    for (int h : {0x5C, 0x00, 0x5D, 0xFF}) {
        // Header 0x5C answers 3 and the unknown ones 0. The neutron sent after each must still
        // decode, which shows that the T0 in the slot was not overwritten.
        const Out o = Decode(d, 0, 0, Bytes({h, 0, 7, 0, 0, 0, 0, 0}), 0);
        EXPECT_EQ(o.ret, h == 0x5C ? 3u : 0u) << h;
        EXPECT_EQ(o.pixel, kNone) << h;
        EXPECT_EQ(Decode(d, 0, 0, n, 0).ret, 1u) << h;
    }
    d.ClearPrevT0Event(0);
    EXPECT_EQ(Decode(d, 0, 0, n, 0).ret, 0u);
    EXPECT_EQ(Decode(d, 0, 0, NodrikT0(0), 0).ret, 2u);
    EXPECT_EQ(Decode(d, 0, 0, n, 0).ret, 1u);
    // A thread number beyond the slots finds none: even its T0 is dropped.
    const UInt4 slots = d.PutNumOfThreadSlots();
    EXPECT_EQ(Decode(d, 0, 0, NodrikT0(0), slots).ret, 0u);
    EXPECT_EQ(Decode(d, 0, 0, n, slots).ret, 0u);
    // Clearing a slot that does not exist has to do nothing; slot 0 still has its T0 at the end of
    // the test.
    d.ClearPrevT0Event(slots);
    // Slots count from 0, so with slots + 2 of them the number slots + 1 is the last valid one.
    d.SetNumOfThreadSlots(slots + 2);
    EXPECT_EQ(Decode(d, 0, 0, NodrikT0(0), slots + 1).ret, 2u);
    EXPECT_EQ(Decode(d, 0, 0, n, slots + 1).ret, 1u);
    EXPECT_EQ(Decode(d, 0, 0, n, 0).ret, 1u) << "growing keeps the slots";
}

TEST_F(NodrikDecoderTest, ModuleCheckAndSimpleMode) {
    VelkarisNodrikEventDecoderBase d;
    Load(d);
    const std::string n = NodrikNeutron(40000, 0, 500, 500);
    // The T0 names module 1 while the neutrons are handed over as module 0, so the module check
    // finds a mismatch.
    Decode(d, 0, 0, NodrikT0(1));
    Out a, b;
    std::string out = Captured([&] {
        a = Decode(d, 0, 0, n);
        b = Decode(d, 0, 0, n);
    });
    const std::string line = "Warning : VelkarisNodrikEventDecoderBase >> T0 Event is broken becase module No 1 in "
                             "T0Event is not same as given moduleNo 0";
    // Two neutrons against one T0 give two lines: the check runs per neutron, not once when the T0
    // is stored.
    EXPECT_EQ(AfterStamps(out), (std::vector<std::string>{line, line}));
    // Still counted, with the module given.
    EXPECT_EQ(a.ret, 1u);
    EXPECT_EQ(a.pixel, 2u);
    EXPECT_EQ(b.ret, 1u);

    EXPECT_FALSE(d.PutSimpleMode());
    // Simple mode switches two flags together: the decoder stops comparing module numbers and the
    // wiring editor's _isReadXml is set. Changing one flag alone would leave the two objects in
    // different modes.
    d.SetSimpleMode(true);
    EXPECT_TRUE(d.PutSimpleMode());
    EXPECT_FALSE(d._isUsedModuleNoInEvent);
    EXPECT_TRUE(d._wirInfo->_isReadXml);
    out = Captured([&] {
        // The T0 is kept in simple mode too.
        EXPECT_EQ(Decode(d, 0, 0, NodrikT0(1)).ret, 2u);
        EXPECT_EQ(Decode(d, 0, 0, n).ret, 1u);
    });
    // The mismatch that caused a warning above is now passed over, and the neutron is still
    // counted.
    EXPECT_EQ(out, "");
    d.SetSimpleMode(false);
    EXPECT_TRUE(d._isUsedModuleNoInEvent);
    EXPECT_FALSE(d._wirInfo->_isReadXml);
}

// The offset added depends on K, the frameNo, and on where the TOF lies. With K 2 and the boundary
// at 10000, a TOF of 5000 takes offsets[1] and becomes 5000 + 40000 = 45000, while 20000 takes
// offsets[0] and becomes 20005; 60000 is left alone. With K 3 the index is one higher: 5000 +
// 80000 = 85000 and 20000 + 40000 = 60000.
TEST_F(NodrikDecoderTest, DoubleFrameCorrection) {
    struct Case {
        const char* name;
        const char* frame;
        Double tof;
        // A negative entry drops the record that would use it: the result is 0 and the TOF stays
        // at the uncorrected 5000.
        std::vector<Double> offsets;
        UInt4 ret;
        Double result;
    } cases[] = {
        {"K 2, before the boundary", "frameNo=\"2\" boundary=\"10000\"", 5000, {5, 40000, 80000}, 1, 45000},
        {"K 2, in the next frame", "frameNo=\"2\" boundary=\"10000\"", 20000, {5, 40000, 80000}, 1, 20005},
        {"K 2, beyond", "frameNo=\"2\" boundary=\"10000\"", 60000, {5, 40000, 80000}, 1, 60000},
        {"negative offset drops", "frameNo=\"2\" boundary=\"10000\"", 5000, {5, -1, 80000}, 0, 5000},
        {"K 3, before the boundary", "frameNo=\"3\" boundary=\"50000\"", 5000, {5, 40000, 80000}, 1, 85000},
        {"K 3, in the next frame", "frameNo=\"3\" boundary=\"50000\"", 20000, {5, 40000, 80000}, 1, 60000},
    };
    for (const Case& c : cases) {
        VelkarisNodrikEventDecoderBase d;
        Load(d, Wiring(std::string("<frameInfo ") + c.frame + " type=\"tof\"/>"));
        ASSERT_TRUE(d._isSetFrameBoundary) << c.name;
        Decode(d, 0, 0, NodrikT0(0));
        // The record holds ticks, hence the factor 40: a TOF of 60000 becomes 2400000, still below
        // the largest count of 16777215.
        const Out o = Decode(d, 0, 0, NodrikNeutron(static_cast<UInt4>(c.tof * 40), 0, 500, 500), 1, c.offsets);
        EXPECT_EQ(o.ret, c.ret) << c.name;
        EXPECT_DOUBLE_EQ(o.tof, c.result) << c.name;
    }
    // An offset index beyond the list is malformed input.
    VelkarisNodrikEventDecoderBase d;
    Load(d, Wiring("<frameInfo frameNo=\"2\" boundary=\"10000\" type=\"tof\"/>"));
    Decode(d, 0, 0, NodrikT0(0));
    // A TOF of 5000 lies before the boundary and needs offsets[1], but the list has one entry, so
    // the lookup throws instead of reading past its end.
    EXPECT_THROW(Decode(d, 0, 0, NodrikNeutron(5000 * 40, 0, 500, 500), 1, std::vector<Double>{0}), std::out_of_range);
}

TEST_F(NodrikDecoderTest, RefusedFrameBoundaryFailsTheSetUp) {
    VelkarisNodrikEventDecoderBase d;
    // A wavelength boundary needs every pixel's position; tube 3 has none.
    Load(d, Wiring("<frameInfo frameNo=\"1\" boundary=\"1.0\" type=\"lambda\"/>"), Detector(), -1);
    EXPECT_NE(setUpOutput.find("ERROR : VelkarisNodrikEventDecoderBase >> SetParameterFromFilesBase >> "
                               "SetFrameBounadryInfoList failed"),
              std::string::npos)
        << setUpOutput;
    // A refused boundary fails the set-up as a whole, and the editors are dropped just as they are
    // for a missing file.
    EXPECT_EQ(d._wirInfo, nullptr);
    EXPECT_EQ(d._wirDict, nullptr);
    EXPECT_FALSE(d._isSetFrameBoundary);
}

// PutDetIdPixNoFromEvent gives the detector and the index inside its tube, not the pixel id:
// detector 1 with index 3 stands for pixel 1 * 4 + 3 = 7.
TEST_F(NodrikDecoderTest, DetIdAndPositionIndexFromRecords) {
    VelkarisNodrikEventDecoderBase d;
    Load(d);
    struct Case {
        const char* name;
        UInt4 daq, t0Module, slot, L, R;
        bool found;
        UInt4 det, index;
        const char* message;
    } cases[] = {
        {"tube 0", 0, 0, 0, 500, 500, true, 0, 2, ""},
        {"tube 1", 0, 0, 1, 0, 1000, true, 1, 3, ""},
        {"module from the T0: 2", 0, 2, 0, 500, 500, false, kNone, kNone, " bininfo is NULL at det_id=2"},
        {"module from the T0: absent 1", 0, 1, 0, 500, 500, false, kNone, kNone, ""},
        {"board beyond the tables", 5, 0, 0, 500, 500, false, kNone, kNone, ""},
        {"absent board", 1, 0, 0, 500, 500, false, kNone, kNone, ""},
        {"tube 3, offset position", 2, 0, 0, 500, 500, true, 3, 1, ""},
        {"below LLD", 0, 0, 0, 10, 10, false, kNone, kNone, ""},
    };
    for (const Case& c : cases) {
        d.ClearPrevT0Event(1);
        Decode(d, c.daq, c.t0Module, NodrikT0(c.t0Module));
        UInt4 det = kNone, index = kNone;
        // Starting from true and kNone, a refused record must return false itself and leave both
        // outputs unwritten.
        bool found = true;
        const std::string rec = NodrikNeutron(40000, c.slot, c.L, c.R);
        std::string out = Captured([&] {
            // The module argument is 0 in every row, but the module used comes from the T0 in the
            // slot, so a T0 of module 2 leads to tube 2. Unlike DecodeEventData, a board past the
            // end of the tables gives false here and no exception.
            found = d.PutDetIdPixNoFromEvent(c.daq, 0, reinterpret_cast<const UChar*>(rec.data()), &det, &index, 1);
        });
        EXPECT_EQ(found, c.found) << c.name;
        EXPECT_EQ(det, c.det) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
        if (*c.message == '\0') {
            EXPECT_EQ(out, "") << c.name;
        } else {
            EXPECT_EQ(AfterStamps(out),
                      std::vector<std::string>{std::string("Warning : VelkarisNodrikEventDecoderBase >> ") + c.message})
                << c.name;
        }
    }
    // Not a neutron, or no T0 in the slot.
    UInt4 det = kNone, index = kNone;
    // Slot 1 still holds the T0 of the last row, so this refusal is due to the header. The next
    // one, after the slot is cleared, is due to the missing T0.
    const std::string t0 = NodrikT0(0);
    EXPECT_FALSE(d.PutDetIdPixNoFromEvent(0, 0, reinterpret_cast<const UChar*>(t0.data()), &det, &index, 1));
    d.ClearPrevT0Event(1);
    const std::string rec = NodrikNeutron(40000, 0, 500, 500);
    EXPECT_FALSE(d.PutDetIdPixNoFromEvent(0, 0, reinterpret_cast<const UChar*>(rec.data()), &det, &index, 1));
    EXPECT_EQ(det, kNone);
}

TEST_F(NodrikDecoderTest, BinsAxesAndLabels) {
    VelkarisNodrikEventDecoderBase d;
    Load(d);
    std::string out = Captured([&] {
        EXPECT_EQ(d.PutHistBin(0), (std::vector<Double>{1000, 2000, 3000, 4000, 5000}));
        EXPECT_EQ(d.PutXaxis(), d._wirDict->PutXaxis());
        EXPECT_FALSE(d.PutXaxis().empty());
        // Pixel 4 is the first of tube 1, which follows another bin pattern than tube 0 and so has
        // other edges.
        EXPECT_EQ(d.PutHistBin(4), (std::vector<Double>{0, 10000, 20000, 30000, 40000}));
        EXPECT_EQ(d.PutTofBinType(0), 2);
        EXPECT_EQ(d.PutTofBinType(4), 2);
        EXPECT_EQ(d.PutTofBinType(12), -1) << "pattern 5 does not exist";
        EXPECT_EQ(d.PutTofBinType(100), -1) << "no TOF-bin entry";
        EXPECT_FALSE(d.PutLambda(0).empty());
        // Label and axis questions have to agree with the dictionary for types such as -1 and 99
        // as well, whatever it answers.
        for (Int4 type : {2, 3, 20, -1, 99}) {
            EXPECT_EQ(d.PutXLabel(type), d._wirDict->PutXLabel(type)) << type;
            EXPECT_EQ(d.PutYLabel(type), d._wirDict->PutYLabel(type)) << type;
            EXPECT_EQ(d.PutELabel(type), d._wirDict->PutELabel(type)) << type;
            EXPECT_EQ(d.isReverseAxis(type), static_cast<bool>(d._wirDict->isReverseXaxis(type))) << type;
            EXPECT_EQ(d.isValidConvType(type), static_cast<bool>(d._wirDict->isValidConvType(type))) << type;
        }
    });
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    EXPECT_TRUE(d.isValidConvType(2));
    EXPECT_TRUE(d.isReverseAxis(3) == static_cast<bool>(d._wirDict->isReverseXaxis(3)));

    const std::string prefix = "ERROR : VelkarisNodrikEventDecoderBase >> ";
    // Two different gaps give an empty list, each with its own message: pixel 100 has no bin entry
    // at all, while pixel 12 has one that names the undefined pattern 5. PutTofBinType answers -1
    // for both without logging an error.
    out = Captured([&] { EXPECT_TRUE(d.PutHistBin(100).empty()); });
    EXPECT_EQ(AfterStamps(out), std::vector<std::string>{prefix + "PutHistBin : TofBinInfo[pixelId]=NULL : pixel_id=100"});
    out = Captured([&] { EXPECT_TRUE(d.PutHistBin(12).empty()); });
    EXPECT_EQ(AfterStamps(out), std::vector<std::string>{prefix + "PutHistBin : TofBinPtnInfo[ tof_pat_id ]=NULL : pat_id=5"});
}

// Masking turns an error negative where its bin touches a mask range, ends included. Ten edges
// make nine bins: 90-100 touches 100 and 200-210 touches 200, so both are masked, while 210-250
// and 250-290 lie between the ranges and keep their errors. 290-310 and 310-410 meet the second
// range, and 410-420 is past it.
TEST_F(NodrikDecoderTest, MaskOnError) {
    VelkarisNodrikEventDecoderBase d;
    Load(d);
    // Pixel 4 uses mask ranges 100-200 and 300-400.
    const std::vector<Double> bins{90, 100, 150, 200, 210, 250, 290, 310, 410, 420};
    struct Case {
        const char* name;
        UInt4 pixel;
        // Zero cannot carry the mark by its sign, so it becomes -1e-30. An error that is already
        // negative stays as it is, so masking twice does not undo the mark.
        std::vector<Double> errors, expected;
    } cases[] = {
        {"edge, inside, inside, edge, out, out, start, end, out", 4,
         {1, 0, 2, 3, 4, 5, 6, 7, 8},
         {-1, -1e-30, -2, -3, 4, 5, -6, -7, 8}},
        {"already masked stays masked", 4, {-1, 1, 1, 1, 1, 1, 1, 1, 1}, {-1, -1, -1, -1, 1, 1, -1, -1, 1}},
        {"pixel without a mask pattern", 0, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"no errors", 4, {}, {}},
    };
    for (const Case& c : cases) {
        // Each row works on copies because the call changes the errors in place; the bins must
        // come back unaltered.
        std::vector<Double> b = bins, e = c.errors;
        std::string out = Captured([&] { d.SetMaskOnError(c.pixel, b, e); });
        EXPECT_EQ(e, c.expected) << c.name;
        EXPECT_EQ(b, bins) << c.name;
        EXPECT_EQ(out, "") << c.name;
    }
    // A pixel without a mask pattern is passed over silently, but one without a TOF bin entry is
    // logged as an error. Its errors stay untouched too.
    std::vector<Double> b = bins, e(9, 1.0);
    std::string out = Captured([&] { d.SetMaskOnError(100, b, e); });
    EXPECT_EQ(AfterStamps(out), std::vector<std::string>{"ERROR : VelkarisNodrikEventDecoderBase >> SetMaskOnError : "
                                                         "TofBinInfoList[pixelId]=NULL : pixel_id=100"});
    EXPECT_EQ(e, std::vector<Double>(9, 1.0));
}

TEST_F(NodrikDecoderTest, TimeDependBackGround) {
    VelkarisNodrikEventDecoderBase none;
    Load(none);
    // The bins are fetched here as well, so the null pointer below comes from the missing region
    // and not from the order of calls.
    none.PutHistBin(0);
    EXPECT_EQ(none.PutTimeDependBackGroundInfo(0), nullptr);

    VelkarisNodrikEventDecoderBase d;
    Load(d, Wiring("<frameInfo frameNo=\"0\" boundary=\"0\" type=\"tof\"/>", "100-200"));
    // Not placed among the bins yet.
    EXPECT_EQ(d.PutTimeDependBackGroundInfo(0), nullptr);
    // PutHistBin also places the region among the pixel's bins, so a caller has to fetch the bins
    // before asking for the background or it gets a null pointer.
    Captured([&] { d.PutHistBin(0); });
    std::vector<Double>* r = d.PutTimeDependBackGroundInfo(0);
    ASSERT_NE(r, nullptr);
    // The edges of pixel 0 begin at 1000, so the region 100-200 lies ahead of all its bins.
    EXPECT_EQ(*r, (std::vector<Double>{1, 100, 200})) << "before the first edge";
    EXPECT_EQ(d.PutTimeDependBackGroundInfo(1000), nullptr);
}

TEST_F(NodrikDecoderTest, Geometry) {
    VelkarisNodrikEventDecoderBase d;
    Load(d);
    ASSERT_EQ(d._pixelPositionVect.size(), 16u);
    ASSERT_EQ(d._pixelSolidAngleVect.size(), 16u);
    // A tube of length 1000 centred on 0 and cut into four pixels of 250 has its first centre at
    // -500 + 125 = -375, and the others follow 250 apart.
    const Double ys[] = {-375, -125, 125, 375};
    for (UInt4 k = 0; k < 4; ++k) {
        const std::vector<Double> p = d.PutPixelPosition(k);
        ASSERT_EQ(p.size(), 3u) << k;
        EXPECT_NEAR(p[0], 0.0, 1e-9) << k;
        EXPECT_NEAR(p[1], ys[k], 1e-9) << k;
        EXPECT_NEAR(p[2], 2500.0, 1e-9) << k;
        EXPECT_EQ(*d._pixelPositionVect[k], d._detInfo->CalcPsdPixelPosition(0, k, 4)) << k;
        EXPECT_GT(d._pixelSolidAngleVect[k], 0.0) << k;
        EXPECT_DOUBLE_EQ(d._pixelSolidAngleVect[k], d._detInfo->CalcPsdPixelSolidAngle(0, k, 4)) << k;
    }
    EXPECT_NEAR(d.PutPixelPosition(4)[0], 1000.0, 1e-9);
    // Tube 3 has no position; pixel 100 belongs to no tube.
    EXPECT_TRUE(d.PutPixelPosition(12).empty());
    // Tube 3 keeps its places in both tables, with a null pointer and a solid angle of 0, so a
    // pixel id still works as an index. Code that reads the position table directly has to check
    // for null.
    EXPECT_EQ(d._pixelPositionVect[12], nullptr);
    EXPECT_EQ(d._pixelSolidAngleVect[12], 0.0);
    EXPECT_TRUE(d.PutPixelPosition(100).empty());
    EXPECT_EQ(d.PutL1(), 18000.0);
    EXPECT_EQ(d.PutTypicalL2(), 2500.0);
    EXPECT_EQ(d.PutTypicalDS(), 0.001);
    EXPECT_EQ(d.PutTypicalPixelSize(), (std::vector<Double>{250.0, 25.4, 25.4}));
    EXPECT_EQ(d.PutTypicalPixelSize(1), (std::vector<Double>{250.0, 25.4, 25.4}));
    EXPECT_TRUE(d.PutTypicalPixelSize(3).empty()) << "no position";

    // Without a position for detector 0 the first detector with one serves.
    VelkarisNodrikEventDecoderBase e;
    Load(e, Wiring(), Detector(false));
    // The size differs from the 250, 25.4 and 25.4 of detector 0, which shows that another
    // detector was used. Detector 3, also without a position, gave an empty list above instead of
    // a substitute.
    EXPECT_EQ(e.PutTypicalPixelSize(0), (std::vector<Double>{200.0, 20.0, 20.0}));
    EXPECT_TRUE(e.PutPixelPosition(0).empty());

    const std::vector<Double> last = d.PutPixelPosition(3);
    // Clear empties the pixel tables but keeps what CalcPixelPosition needs, so they can be filled
    // again without another set-up. The position to compare with is copied beforehand.
    d.Clear();
    EXPECT_TRUE(d._pixelPositionVect.empty());
    EXPECT_TRUE(d._pixelSolidAngleVect.empty());
    Captured([&] { d.CalcPixelPosition(); });
    EXPECT_EQ(d._pixelPositionVect.size(), 16u);
    EXPECT_EQ(d.PutPixelPosition(3), last);
}

TEST_F(NodrikDecoderTest, RecordsOfTheTestEventWriter) {
    VelkarisNodrikEventDecoderBase d;
    Load(d);
    const std::string script = Path("script.txt"), events = Path("events.edb"), trig = Path("trig.edb");
    // Each k line writes a T0 and a clock record and each n line one neutron, so the script makes
    // 2 + 1 + 1 + 2 = 6 records of 8 bytes, 48 in all.
    WriteBytes(script, "k:10:100\nn:500\nn:1500\nk\n");
    EventDataCreator creator;
    Captured([&] { ASSERT_TRUE(creator.output(script, events, trig)); });
    const std::string data = ReadBytes(events);
    ASSERT_EQ(data.size(), 48u);
    std::vector<UInt4> results, pixels;
    std::vector<Double> tofs;
    std::string out = Captured([&] {
        // Records follow each other without separators, so the data is cut every 8 bytes. They are
        // decoded in file order, because a neutron needs the T0 ahead of it.
        for (size_t i = 0; i < data.size(); i += 8) {
            const Out o = Decode(d, 0, 0, data.substr(i, 8));
            results.push_back(o.ret);
            if (o.ret == 1) {
                pixels.push_back(o.pixel);
                tofs.push_back(o.tof);
            }
        }
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(results, (std::vector<UInt4>{2, 3, 1, 1, 2, 3}));
    EXPECT_EQ(pixels, (std::vector<UInt4>{2, 2}));
    ASSERT_EQ(tofs.size(), 2u);
    EXPECT_DOUBLE_EQ(tofs[0], 500.0);
    EXPECT_DOUBLE_EQ(tofs[1], 1500.0);

    // Single records through the script form: slot 1, module 0.
    d.ClearPrevT0Event(1);
    EXPECT_TRUE(d.decodeEventDataPy(0, creator.encodeNeutronEvent(1000.0, 0, 1)).empty()) << "no T0 yet";
    // The encoder returns the T0 followed by the clock record, and the first 8 bytes are the T0.
    // Its empty result hides that it was stored; the neutron below now decodes.
    EXPECT_TRUE(d.decodeEventDataPy(0, creator.encodePidClockEvent(1, 0.0).substr(0, 8)).empty());
    const std::vector<Double> got = d.decodeEventDataPy(0, creator.encodeNeutronEvent(1000.0, 0x1F, 1));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], 5.0);
    // Pixel 5 lies in tube 1, which adds its 12.5 to the 1000 that was encoded.
    EXPECT_DOUBLE_EQ(got[1], 1012.5);
}

TEST_F(NodrikDecoderTest, SlotsDecodeConcurrently) {
    VelkarisNodrikEventDecoderBase d;
    Load(d);
    const int threads = 4;
    d.SetNumOfThreadSlots(threads);
    // Thread t sees its own T0 and t + 1 neutrons per pixel of tube 0.
    const UInt4 Rs[] = {100, 300, 600, 900};
    std::vector<std::vector<UInt4> > counts(threads, std::vector<UInt4>(4, 0));
    int ran = 0;
#pragma omp parallel num_threads(threads)
    {
        const UInt4 t = static_cast<UInt4>(omp_get_thread_num());
#pragma omp single
        // OpenMP may start fewer threads than asked for, so one thread notes the real number for
        // the check after the region.
        ran = omp_get_num_threads();
        std::vector<Double> offsets(3, 0.0);
        const std::string t0 = NodrikT0(0);
        UInt4 pixel = 0;
        Double tof = 0.0;
        for (int rep = 0; rep < 200; ++rep) {
            // The slot is cleared at the end of each round, so without a new T0 the neutrons of
            // the later rounds would be refused.
            d.DecodeEventData(0, 0, reinterpret_cast<const UChar*>(t0.data()), &pixel, &tof, &offsets, t);
            for (UInt4 k = 0; k < 4; ++k) {
                const std::string n = NodrikNeutron(40000 + k, 0, 1000 - Rs[k], Rs[k]);
                // Thread t sends t + 1 copies, so the expected counts differ by thread and a count
                // added to another thread's row would be noticed.
                for (UInt4 m = 0; m <= t; ++m) {
                    // The bound on the pixel keeps a wrong one from writing past the row; it would
                    // show up as a missing count instead.
                    if (d.DecodeEventData(0, 0, reinterpret_cast<const UChar*>(n.data()), &pixel, &tof, &offsets,
                                          t) == 1 &&
                        pixel < 4)
                        ++counts[t][pixel];
                }
            }
            // The next frame's records are not decoded against this T0.
            d.ClearPrevT0Event(t);
        }
    }
    for (int t = 0; t < threads; ++t) {
        // Thread 3 counts 200 * 4 = 800 per pixel, and a thread that did not start leaves its row
        // at 0.
        EXPECT_EQ(counts[t], std::vector<UInt4>(4, t < ran ? 200 * (t + 1) : 0)) << t;
    }
}

}  // namespace

namespace {

// Decodes with the exception, if any, as part of the result.
struct Result {
    Out out;
    bool threw;
    // Comparing bytes also tells 0.0 from -0.0 and lets identical NaN patterns match, which the ==
    // operator would not.
    bool operator==(const Result& o) const {
        // The TOF to the bit: the counting pass must bin exactly as the plain path.
        return threw == o.threw && out.ret == o.out.ret && out.pixel == o.out.pixel &&
               std::memcmp(&out.tof, &o.out.tof, sizeof(Double)) == 0;
    }
};

Result TryDecode(VelkarisNodrikEventDecoderBase& d, UInt4 daq, UInt4 mod, const std::string& rec) {
    // These values stay in place when Decode throws, because the assignment is not reached; threw
    // then tells an exception apart from a plain result of 0.
    Result r = {{0, kNone, -1.0}, false};
    try {
        // The list covers the index 1 that K 2 needs, so an out_of_range comes from the decoder's
        // tables and not from a short offset list.
        r.out = Decode(d, daq, mod, rec, 1, std::vector<Double>{5, 40000, 80000});
    } catch (const std::out_of_range&) {
        r.threw = true;
    }
    return r;
}

}  // namespace

// A counting pass decodes from flat copies of the tables; every record of
// every board, module and tube slot, inside and outside the tables, must
// give what the plain path gives: result, pixel, TOF, warning, exception.
TEST_F(NodrikDecoderTest, CountingPassDecodesAsThePlainPath) {
    const std::string frames[] = {"<frameInfo frameNo=\"0\" boundary=\"0\" type=\"tof\"/>",
                                  "<frameInfo frameNo=\"2\" boundary=\"10000\" type=\"tof\"/>"};
    for (const std::string& frame : frames) {
        VelkarisNodrikEventDecoderBase plain, pass;
        Load(plain, Wiring(frame));
        Load(pass, Wiring(frame));
        // Hand-made oddities of the tables: a TOF bin entry too short for its
        // offset (pixel 6), a tube whose parameters are too short (tube 3).
        for (VelkarisNodrikEventDecoderBase* d : {&plain, &pass}) {
            // Both decoders get the same changes, and before PrepareDecoding, since later ones
            // would not reach the copies.
            d->_wirInfo->TofBinInfoList.at(6)->resize(1);
            (*d->_wirInfo->PsdParamsList).at(3)->resize(4);
        }
        pass.PrepareDecoding();
        // The fixed seed repeats the same records on each run, so a failure can be reproduced.
        std::mt19937 rng(7);
        // Mostly pulse heights inside the discriminator window, some anywhere.
        std::uniform_int_distribution<UInt4> pulse(0, 1500), anyPulse(0, 4095), tick(0, 0xFFFFFF);
        size_t neutrons = 0, compared = 0;
        std::string plainOut, passOut;
        for (UInt4 daq = 0; daq < 4; ++daq) {
            for (UInt4 mod = 0; mod < 4; ++mod) {
                for (UInt4 slot = 0; slot < 8; ++slot) {
                    for (int k = 0; k < 40; ++k) {
                        // Sums around the discriminators as well as anywhere.
                        UInt4 L = pulse(rng), R = pulse(rng);
                        if (k % 4 == 1) L = anyPulse(rng);
                        // A small L is completed to land exactly on a limit: L 40 gets R 60 for a
                        // sum of 100, or R 2960 for 3000. Capping L at 100 keeps the unsigned
                        // subtraction from wrapping below zero.
                        if (k % 4 == 0) R = (k % 8 == 0 ? 100u : 3000u) - std::min(L, 100u);
                        // Every fifth record stays under 800000 ticks, a TOF below 20000, so
                        // values on both sides of the boundary at 10000 turn up more often than in
                        // the full range up to 419430.375.
                        const std::string n = NodrikNeutron(k % 5 == 0 ? tick(rng) % 800000 : tick(rng), slot, L, R);
                        Result a, b;
                        plainOut += Captured([&] {
                            // Both decoders get this T0 ahead of every neutron; without it the
                            // records would be refused before any table is used.
                            TryDecode(plain, daq, mod, NodrikT0(mod));
                            a = TryDecode(plain, daq, mod, n);
                        });
                        passOut += Captured([&] {
                            TryDecode(pass, daq, mod, NodrikT0(mod));
                            b = TryDecode(pass, daq, mod, n);
                        });
                        ++compared;
                        neutrons += a.out.ret == 1;
                        ASSERT_TRUE(a == b) << frame << " daq " << daq << " module " << mod << " slot " << slot
                                            << " L " << L << " R " << R << ": " << a.out.ret << "/" << b.out.ret
                                            << " " << a.out.pixel << "/" << b.out.pixel << " " << a.out.tof << "/"
                                            << b.out.tof << " " << a.threw << "/" << b.threw;
                        // For a dropped record the pixel is still kNone, so the lookup of an id
                        // without a pixel is compared here as well.
                        EXPECT_EQ(pass.ConvertPixelIdToInnerId(a.out.pixel),
                                  plain.ConvertPixelIdToInnerId(a.out.pixel));
                    }
                }
            }
        }
        // The logs are compared with their stamps removed, so the text, number and order of the
        // warnings must all agree.
        EXPECT_EQ(AfterStamps(passOut), AfterStamps(plainOut)) << frame;
        EXPECT_NE(plainOut, "") << "the warnings of absent boards and modules are compared too";
        // Two tubes decode; of their 80 records about 30 are neutrons (pixel
        // 6 throws, many sums are beyond the window).
        EXPECT_GT(neutrons, 20u) << "enough records are counted to compare (" << compared << " compared)";
        // Id 15 is the last pixel and 16 the first one past it, so the copies are checked on both
        // sides of the table's end.
        for (UInt4 p : {0u, 5u, 11u, 15u, 16u, 1000u, 0xFFFFFFFFu})
            EXPECT_EQ(pass.ConvertPixelIdToInnerId(p), plain.ConvertPixelIdToInnerId(p)) << p;
        pass.FinishDecoding();
    }
}

// The copies live from the first PrepareDecoding to its FinishDecoding:
// tables changed after the pass decode as changed.
TEST_F(NodrikDecoderTest, CountingPassEndsWithItsLastFinish) {
    VelkarisNodrikEventDecoderBase d;
    Load(d);
    const std::string n = NodrikNeutron(40000, 0, 500, 500);
    Decode(d, 0, 0, NodrikT0(0));
    ASSERT_EQ(Decode(d, 0, 0, n).pixel, 2u);
    // Refers into the decoder's own table, so writing to it changes what the plain path reads. It
    // belongs to the first set-up and is not used after the second Load.
    std::vector<Double>& tube0 = *(*d._wirInfo->PsdParamsList).at(0);
    // Passes nest: two calls of PrepareDecoding need two of FinishDecoding before the copies are
    // given up.
    d.PrepareDecoding();
    d.PrepareDecoding();
    // The position index of the record drops from 2.0 to 1.0, so pixel 2 or pixel 1 tells whether
    // the copy or the table was read.
    tube0[0] = 500.0;  // halves every position of tube 0
    EXPECT_EQ(Decode(d, 0, 0, n).pixel, 2u) << "inside the pass: the copy";
    d.FinishDecoding();
    EXPECT_EQ(Decode(d, 0, 0, n).pixel, 2u) << "the outer pass still runs";
    d.FinishDecoding();
    EXPECT_EQ(Decode(d, 0, 0, n).pixel, 1u) << "after the pass: the tables";
    d.FinishDecoding();  // one too many changes nothing
    EXPECT_EQ(Decode(d, 0, 0, n).pixel, 1u);
    // Set-up again inside a pass: the copies of the old tables go.
    d.PrepareDecoding();
    // The open pass copied the halved tube, which would give pixel 1. Pixel 2 below shows that the
    // newly loaded table is used although the pass has not ended.
    Load(d);
    Decode(d, 0, 0, NodrikT0(0));
    EXPECT_EQ(Decode(d, 0, 0, n).pixel, 2u);
    d.FinishDecoding();
}
