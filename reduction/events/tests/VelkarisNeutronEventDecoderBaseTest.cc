/*
 * Checks the decoder base class in two ways: as it stands, where its virtual methods give neutral
 * answers and decode nothing, and through a small subclass that decodes a toy format on the
 * inherited thread slots. A T0 record is kept in the slot of the thread number passed, and a later
 * neutron takes its time offset from that same slot, so a T0 has to come first. The slot tests
 * follow this path through growing, clearing, numbers past the end and parallel workers. The
 * fixture settles the log and thread settings before a test body builds its decoder.
 */
#include "reduction/events/VelkarisNeutronEventDecoderBase.hh"
#include "reduction/events/tests/EventsTestSupport.hh"

#include <omp.h>

using namespace velkaris_test;
using namespace velkaris_events_test;

namespace {

// A decoder of a toy format on the base's thread slots: 0x5B T0 (byte 7 an
// offset), 0x5C clock, 0x5A neutron (byte 1 pixel, byte 2 TOF).
class ToyDecoder : public VelkarisNeutronEventDecoderBase {
public:
    ToyDecoder() {
        _HeaderT0Event = 0x5B;
        _HeaderClockEvent = 0x5C;
        _HeaderNeutronEvent = 0x5A;
    }
    // Returns 2 for a T0, 3 for a clock, 1 for a neutron and 0 when the record is refused. The
    // pixel and TOF are written for an accepted neutron and otherwise keep the caller's values.
    UInt4 DecodeEventData(UInt4, UInt4, const UChar* data, UInt4* pixel_id, Double* tof, std::vector<Double>*,
                          UInt4 ThNum = 1) override {
        // A T0 whose thread number has no slot cannot be kept, so it answers 0 instead of 2 and
        // the caller can tell that it was lost.
        if (data[0] == _HeaderT0Event) return _KeepPrevT0Event(ThNum, data) ? _isT0Event : 0;
        if (data[0] == _HeaderClockEvent) return _isClockEvent;
        // A neutron is refused until its slot holds a T0, because the TOF below is byte 2 plus
        // byte 7 of that T0: 5 and 100 make 105.
        if (data[0] != _HeaderNeutronEvent || !_HasPrevT0(ThNum)) return 0;
        *pixel_id = data[1];
        *tof = data[2] + _PrevT0Slot(ThNum)[7];
        return _isNeutronEvent;
    }
    void ClearPrevT0Event(UInt4 ThNum) override { _ClearPrevT0Slot(ThNum); }
};

class DecoderBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.Set(VELKARIS_DEFINE_LOG_QUIET, NULL);
        // Even with one thread asked for, a decoder has to offer slot 1, the default of ThNum; the
        // slot count of 2 expected below rests on this setting.
        env.Set(VELKARIS_DEFINE_MULTH, "1");
        VelkarisCheckLogQuiet();
    }
    EnvGuard env;
};

TEST_F(DecoderBaseTest, FieldsAfterConstruction) {
    VelkarisNeutronEventDecoderBase d;
    EXPECT_EQ(d._MessageTag, "VelkarisNeutronEventDecoderBase >>");
    EXPECT_EQ(d._version, "0.1");
    EXPECT_EQ(d._INVALID_VALUE, 1410065408u);
    EXPECT_EQ(d._MicroSec_Par_Frame, 40000.0);
    EXPECT_EQ(d._EventSize, 8u);
    EXPECT_EQ(d.PutEventSize(), 8u);
    EXPECT_EQ(d._instCode, "XXX");
    EXPECT_EQ(d.PutInstCode(), "XXX");
    EXPECT_TRUE(d._LabelsOfEC.empty());
    d.SetFramePeriod(20000.0);
    EXPECT_EQ(d._MicroSec_Par_Frame, 20000.0);
}

TEST_F(DecoderBaseTest, NeutralAnswers) {
    VelkarisNeutronEventDecoderBase d;
    // Codes 0 and 4 lie on either side of the three known ones and must match none of them.
    for (UInt4 code : {0u, 1u, 2u, 3u, 4u}) {
        EXPECT_EQ(d.IsNeutronEvent(code), code == 1) << code;
        EXPECT_EQ(d.IsT0Event(code), code == 2) << code;
        EXPECT_EQ(d.IsInstClockEvent(code), code == 3) << code;
    }
    for (Int4 type : {-5, -1, 0, 2, 20, 1000}) {
        EXPECT_TRUE(d.isValidConvType(type)) << type;
        EXPECT_FALSE(d.isReverseAxis(type)) << type;
        EXPECT_EQ(d.PutXLabel(type), std::make_pair(std::string("Unknown"), std::string("unknown")));
        EXPECT_EQ(d.PutYLabel(type), std::make_pair(std::string("Intensity"), std::string("counts")));
        EXPECT_EQ(d.PutELabel(type), std::make_pair(std::string("Error"), std::string("counts")));
    }
    for (UInt4 pixel : {0u, 7u, 100000u}) {
        EXPECT_EQ(d.PutTofBinType(pixel), -1) << pixel;
        EXPECT_TRUE(d.PutHistBin(pixel).empty());
        EXPECT_TRUE(d.PutPixelPosition(pixel).empty());
        EXPECT_EQ(d.PutTimeDependBackGroundInfo(pixel), nullptr);
    }
    EXPECT_TRUE(d.PutPixelIdList(true).empty());
    EXPECT_TRUE(d.PutPixelIdList(false).empty());
    EXPECT_TRUE(d.PutXaxis().empty());
    EXPECT_EQ(d.PutNumOfInnerPixels(), 0u);
    EXPECT_EQ(d.PutNumOfPixelForDet(), 0u);
    EXPECT_EQ(d.PutL1(), 0.0);
    EXPECT_EQ(d.PutTypicalL2(), 0.0);
    EXPECT_EQ(d.PutTypicalDS(), 0.0);
    EXPECT_TRUE(d.PutTypicalPixelSize().empty());
    Double tof = 5.0;
    UInt4 pixel = 3;
    EXPECT_EQ(d.CalcIncrementVal(&tof, &pixel), 1.0);
    std::vector<Double> bins{1, 2, 3}, errors{0.5, 0.5};
    d.SetMaskOnError(0, bins, errors);
    EXPECT_EQ(errors, (std::vector<Double>{0.5, 0.5}));

    const std::string t0 = Bytes({0x5B, 0, 0, 0, 0, 0, 0, 1});
    const std::string neutron = Bytes({0x5A, 1, 2, 3, 4, 5, 6, 7});
    EXPECT_TRUE(d.decodeEventDataPy(0, t0).empty());
    EXPECT_TRUE(d.decodeEventDataPy(0, neutron).empty());
    // The odd starting values show that the base returns 0 without writing to its outputs.
    UInt4 pid = 99;
    Double t = -1.0;
    std::vector<Double> offsets(3, 0.0);
    EXPECT_EQ(d.DecodeEventData(0, 0, reinterpret_cast<const UChar*>(neutron.data()), &pid, &t, &offsets), 0u);
    EXPECT_EQ(pid, 99u);
    EXPECT_EQ(t, -1.0);
}

TEST_F(DecoderBaseTest, BaseMessagesCarryThePrefix) {
    VelkarisNeutronEventDecoderBase d;
    // Both results start at 1, so the zeros checked below must come from the calls.
    Int4 ret = 1;
    UInt4 inner = 1;
    std::vector<std::string> lines = Lines(Captured([&] {
        ret = d.SetParametersFromFiles("w.xml", "d.xml");
        d.ClearPrevT0Event(0);
        inner = d.ConvertPixelIdToInnerId(12);
    }));
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(inner, 0u);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(AfterStamp(lines[0]), "Message : VelkarisNeutronEventDecoderBase >>SetParametersFromFiles executes.");
    // The logged name differs from the method called, clearPrevEvent for ClearPrevT0Event, and is
    // held to the letter here.
    EXPECT_EQ(AfterStamp(lines[1]), "Message : VelkarisNeutronEventDecoderBase >>clearPrevEvent executes.");
    EXPECT_EQ(AfterStamp(lines[2]), "Message : VelkarisNeutronEventDecoderBase >>convPixelIdToInnerId executes.");
}

TEST_F(DecoderBaseTest, AtLeastTwoSlotsThatOnlyGrow) {
    ToyDecoder one;
    EXPECT_EQ(one.PutNumOfThreadSlots(), 2u);
    // A request for fewer slots leaves the count alone: 2 stays 2 after 0, and 6 stays 6 after 3.
    // Shrinking would lose T0s that other threads still need.
    one.SetNumOfThreadSlots(0);
    EXPECT_EQ(one.PutNumOfThreadSlots(), 2u);
    one.SetNumOfThreadSlots(6);
    EXPECT_EQ(one.PutNumOfThreadSlots(), 6u);
    one.SetNumOfThreadSlots(3);
    EXPECT_EQ(one.PutNumOfThreadSlots(), 6u);
}

TEST_F(DecoderBaseTest, SlotsKeepTheirT0PerThread) {
    ToyDecoder d;
    const std::string t0 = Bytes({0x5B, 0, 0, 0, 0, 0, 0, 100});
    const std::string n = Bytes({0x5A, 7, 5, 0, 0, 0, 0, 0});
    const UChar* t0p = reinterpret_cast<const UChar*>(t0.data());
    const UChar* np = reinterpret_cast<const UChar*>(n.data());
    std::vector<Double> offsets(3, 0.0);
    UInt4 pixel = 0;
    Double tof = 0.0;

    EXPECT_EQ(d.DecodeEventData(0, 0, np, &pixel, &tof, &offsets, 0), 0u) << "neutron before any T0";
    EXPECT_EQ(d.DecodeEventData(0, 0, t0p, &pixel, &tof, &offsets, 0), 2u);
    EXPECT_EQ(d.DecodeEventData(0, 0, np, &pixel, &tof, &offsets, 0), 1u);
    EXPECT_EQ(pixel, 7u);
    EXPECT_EQ(tof, 105.0);
    EXPECT_EQ(d.DecodeEventData(0, 0, np, &pixel, &tof, &offsets, 1), 0u) << "slot 1 has no T0 yet";
    // Beyond the slots: refused, no memory touched.
    EXPECT_EQ(d.DecodeEventData(0, 0, t0p, &pixel, &tof, &offsets, 2), 0u);
    // Two slots have the numbers 0 and 1, so number 2 was refused above; with three slots the same
    // T0 is accepted.
    d.SetNumOfThreadSlots(3);
    EXPECT_EQ(d.DecodeEventData(0, 0, np, &pixel, &tof, &offsets, 0), 1u) << "growing keeps the T0 of slot 0";
    EXPECT_EQ(d.DecodeEventData(0, 0, t0p, &pixel, &tof, &offsets, 2), 2u);
    d.ClearPrevT0Event(0);
    EXPECT_EQ(d.DecodeEventData(0, 0, np, &pixel, &tof, &offsets, 0), 0u) << "cleared slot";
    // Clearing slot 0 must not touch slot 2, whose T0 still serves this neutron.
    EXPECT_EQ(d.DecodeEventData(0, 0, np, &pixel, &tof, &offsets, 2), 1u);
}

TEST_F(DecoderBaseTest, PythonFormDecodesInSlotOneAndPadsShortRecords) {
    ToyDecoder d;
    EXPECT_TRUE(d.decodeEventDataPy(0, Bytes({0x5A, 7, 5})).empty()) << "no T0 yet";
    // A T0 gives an empty result too, yet it is stored: its 20 is added to the neutron's 5 below
    // to make 25.
    EXPECT_TRUE(d.decodeEventDataPy(0, Bytes({0x5B, 0, 0, 0, 0, 0, 0, 20})).empty());
    // Three bytes: the decoder still reads eight, the rest zero.
    EXPECT_EQ(d.decodeEventDataPy(0, Bytes({0x5A, 7, 5})), (std::vector<Double>{7.0, 25.0}));
    EXPECT_TRUE(d.decodeEventDataPy(0, std::string()).empty());
    EXPECT_TRUE(d.decodeEventDataPy(0, Bytes({0x5C, 1, 2, 3, 4, 5, 6, 7})).empty());
}

TEST_F(DecoderBaseTest, WorkersDecodeInTheirOwnSlotsAtOnce) {
    ToyDecoder d;
    const int threads = 4;
    // The slots are grown before the parallel region, so their number does not change while
    // workers decode.
    d.SetNumOfThreadSlots(threads);
    std::vector<Double> sums(threads, 0.0);
#pragma omp parallel num_threads(threads)
    {
        const int t = omp_get_thread_num();
        std::vector<Double> offsets(3, 0.0);
        // The offset differs per worker: worker 3 gets 30, so its TOF must be 1 + 30 = 31, and a
        // T0 read from another slot would show in its sum.
        std::string t0 = Bytes({0x5B, 0, 0, 0, 0, 0, 0, t * 10});
        std::string n = Bytes({0x5A, t, 1, 0, 0, 0, 0, 0});
        UInt4 pixel = 0;
        Double tof = 0.0;
        d.ClearPrevT0Event(static_cast<UInt4>(t));
        d.DecodeEventData(0, 0, reinterpret_cast<const UChar*>(t0.data()), &pixel, &tof, &offsets, t);
        for (int k = 0; k < 10000; ++k) {
            if (d.DecodeEventData(0, 0, reinterpret_cast<const UChar*>(n.data()), &pixel, &tof, &offsets, t) == 1)
                sums[t] += tof;
        }
    }
    // Worker 3 must reach 10000 * 31 = 310000. Whole numbers of this size are exact in a double,
    // so plain equality works.
    for (int t = 0; t < threads; ++t) EXPECT_EQ(sums[t], 10000.0 * (t * 10 + 1)) << "thread " << t;
}

}  // namespace
