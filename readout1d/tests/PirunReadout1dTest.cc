// The one-dimensional readout decoder and converter on the tube instrument
// of PirunTestSupport.hh.
#include "core/ElementContainerArray.hh"
#include "readout1d/PirunEventDataConverterReadout1d.hh"
#include "readout1d/PirunReadout1dEventDecoder.hh"
#include "readout1d/tests/PirunTestSupport.hh"

#include <gtest/gtest.h>

#include <functional>

using namespace pirun_test;

namespace {

// Written out instead of using the decoder's REFUSED_BY_FRAME, so that a change of that code fails
// the tests.
const UInt4 kRefused = 0xFFFFFFFFu;

// Fixture that loads decoders from a wiring and a detector file. The thread setting is made in
// SetUp, before a test builds its decoder, because the decoder sizes its T0 slots from the thread
// count on construction.
class PirunTest : public RunTreeTest {
protected:
    void SetUp() override {
        RunTreeTest::SetUp();
        env.Set("VELKARIS_MULTH", "2");
        wiring = root + "/wiring.xml";
        detector = root + "/detector.xml";
    }
    void Load(PirunReadout1dEventDecoder& d, const std::string& w = Wiring1d()) {
        WriteFile(wiring, w);
        WriteFile(detector, Detector1d());
        // Starts at 1 so that a call that did not happen cannot pass for success. A failed
        // assertion here leaves Load but not the calling test.
        Int4 r = 1;
        Captured([&] { r = d.SetParametersFromFiles(wiring, detector); });
        ASSERT_EQ(r, 0);
    }
    std::vector<std::string> Said(const std::function<void()>& f) {
        std::vector<std::string> out;
        for (const std::string& l : Lines(Captured(f))) out.push_back(AfterStamp(l));
        return out;
    }
    std::string wiring, detector;
};

// Result of one decoded record: the return code and the two values the decoder may have written.
struct Out {
    UInt4 code, pixel;
    Double tof;
};

Out Decode(PirunReadout1dEventDecoder& d, UInt4 daq, UInt4 mod, const std::string& rec,
           std::vector<Double> offsets = {0, 0, 0}, UInt4 thread = 1) {
    // The pixel 77777 and the time -1 cannot come from the test records, so finding them
    // afterwards means that the decoder did not write that output.
    Out o = {0, 77777, -1.0};
    o.code = d.DecodeEventData(daq, mod, reinterpret_cast<const UChar*>(rec.data()), &o.pixel, &o.tof, &offsets,
                               thread);
    return o;
}

TEST_F(PirunTest, RecordsDecodeToTheTubesOfTheirOwnModule) {
    PirunReadout1dEventDecoder d;
    EXPECT_EQ(d._EventSize, 8u);
    EXPECT_FALSE(d._isRequiredPosiInfo);
    EXPECT_EQ(d._MessageTagPirun, "PirunReadout1dEventDecoder >> ");
    // Before the parameter files a neutron finds no tube.
    EXPECT_EQ(Decode(d, 0, 0, ReadoutT0(1)).code, 2u);
    // A T0 is already kept at this point, so the 0 comes from the missing wiring. The slot is then
    // cleared to let the next check start without a T0.
    EXPECT_EQ(Decode(d, 0, 0, Neutron1d(100, 0, 0)).code, 0u);
    d.ClearPrevT0Event(1);
    Load(d);
    // Four tubes of 64 pixels are numbered 0 to 255.
    ASSERT_EQ(d._wirInfo->MaxPixelId, 255u);

    // Without a T0 in this thread's slot nothing counts.
    EXPECT_EQ(Decode(d, 0, 0, Neutron1d(100, 0, 0)).code, 0u);
    EXPECT_EQ(Decode(d, 0, 0, ReadoutT0(7)).code, 2u);
    // Slot 0 gets its own T0 here, which the thread check near the end of the test relies on.
    EXPECT_EQ(Decode(d, 0, 0, ReadoutT0(7), {0, 0, 0}, 0).code, 2u);
    // Tube 1 starts at pixel 64, so its pixel 5 is 69; the second tube of board 1 starts at 192,
    // so its pixel 63 is 255. The time is written before the tube is looked up: an uncounted
    // neutron still shows its raw time but leaves the pixel at 77777, while clock and unknown
    // records leave both alone. The bytes are joined lowest first, so 0x002710 gives 10000.
    struct Case {
        const char* what;
        UInt4 daq, mod;
        std::string rec;
        UInt4 code, pixel;
        Double tof;
    } cases[] = {
        {"first pixel", 0, 0, Neutron1d(0x002710, 0, 0), 1, 0, 10000},
        {"second tube", 0, 0, Neutron1d(5, 1, 5), 1, 69, 5},
        {"bytes 4 and 7 are ignored", 0, 0, Neutron1d(5, 1, 5, 0xFF, 0xAB), 1, 69, 5},
        {"24-bit time of flight", 0, 0, Neutron1d(0xFFFFFF, 0, 63), 1, 63, 16777215},
        {"second board: its own head pixel ids", 1, 0, Neutron1d(9, 0, 0), 1, 128, 9},
        {"second board, second tube, last pixel", 1, 0, Neutron1d(9, 1, 63), 1, 255, 9},
        {"pixel index at the tube's count", 0, 0, Neutron1d(9, 0, 64), 0, 77777, 9},
        {"tube the module lacks", 0, 0, Neutron1d(9, 2, 0), 0, 77777, 9},
        {"module the board lacks", 0, 1, Neutron1d(9, 0, 0), 0, 77777, 9},
        {"board the wiring lacks", 5, 0, Neutron1d(9, 0, 0), 0, 77777, 9},
        {"clock", 0, 0, ReadoutClock(1, 2), 3, 77777, -1},
        {"unknown header", 0, 0, Rec({0x00, 1, 2, 3, 4, 0, 0, 0}), 0, 77777, -1},
        {"other unknown header", 0, 0, Rec({0xB6, 1, 2, 3, 4, 0, 0, 0}), 0, 77777, -1},
    };
    for (const Case& c : cases) {
        const Out o = Decode(d, c.daq, c.mod, c.rec);
        EXPECT_EQ(o.code, c.code) << c.what;
        EXPECT_EQ(o.pixel, c.pixel) << c.what;
        EXPECT_EQ(o.tof, c.tof) << c.what;
    }
    // The clock left the T0 slot alone; clearing it stops neutrons again.
    EXPECT_EQ(Decode(d, 0, 0, Neutron1d(1, 0, 1)).code, 1u);
    // Clears slot 1 alone, so slot 0 still holds the T0 that the next check needs.
    d.ClearPrevT0Event(1);
    EXPECT_EQ(Decode(d, 0, 0, Neutron1d(1, 0, 1)).code, 0u);
    // Thread 0 has its own slot; a thread beyond the slots has none.
    EXPECT_EQ(Decode(d, 0, 0, Neutron1d(1, 0, 1), {0, 0, 0}, 0).code, 1u);
    // Slots are numbered from 0, so the slot count is the first number without a slot. The T0 is
    // refused there, and the neutron after it finds none.
    const UInt4 beyond = d.PutNumOfThreadSlots();
    EXPECT_EQ(Decode(d, 0, 0, ReadoutT0(1), {0, 0, 0}, beyond).code, 0u);
    EXPECT_EQ(Decode(d, 0, 0, Neutron1d(1, 0, 1), {0, 0, 0}, beyond).code, 0u);
}

// The bound itself still counts. Board 1 starts at pixel 128, so index 5 gives 133, which passes,
// and index 6 gives 134, which does not. The pixel is stored before it is compared with the bound,
// which is why 134 is visible although the code is 0.
TEST_F(PirunTest, LargestPixelIdBoundsTheNeutrons) {
    PirunReadout1dEventDecoder d;
    Load(d);
    d._wirInfo->MaxPixelId = 133;
    Decode(d, 0, 0, ReadoutT0(1));
    EXPECT_EQ(Decode(d, 1, 0, Neutron1d(3, 0, 5)).code, 1u);   // 133
    const Out beyond = Decode(d, 1, 0, Neutron1d(3, 0, 6));
    EXPECT_EQ(beyond.code, 0u);
    EXPECT_EQ(beyond.pixel, 134u);
}

// With frame number 2 and boundary 5000, a raw time of 3000 lies before the boundary and takes
// offset index 2 - 1 = 1, giving 3000 + 40000 = 43000. At 6000 the index is 2 - 2 = 0, whose
// offset 0 leaves 6000. A refused neutron keeps its raw time, because the offset is checked before
// it is added.
TEST_F(PirunTest, DoubleFrameOffsetsByBoundary) {
    PirunReadout1dEventDecoder d;
    Load(d, Wiring1d(DefaultTubes(), TofBins(255), "<frameInfo frameNo=\"2\" boundary=\"5000\" type=\"tof\"/>"));
    // Without this flag the decoder skips the offsets altogether and the cases below would mean
    // nothing.
    ASSERT_TRUE(d._isSetFrameBoundary);
    Decode(d, 0, 0, ReadoutT0(1));
    struct Case {
        const char* what;
        UInt4 raw;
        std::vector<Double> offsets;
        UInt4 code;
        Double tof;
    } cases[] = {
        {"before the boundary: previous pulse", 3000, {0, 40000, 80000}, 1, 43000},
        {"after the boundary: own pulse", 6000, {0, 40000, 80000}, 1, 6000},
        {"far after: still own pulse", 90000, {0, 40000, 80000}, 1, 90000},
        {"unknown previous pulse", 3000, {0, -1, 80000}, kRefused, 3000},
        {"offset index outside the list", 3000, {0}, kRefused, 3000},
    };
    for (const Case& c : cases) {
        const Out o = Decode(d, 0, 0, Neutron1d(c.raw, 0, 3), c.offsets);
        EXPECT_EQ(o.code, c.code) << c.what;
        // Holds for the refused cases too, since the pixel is written before the frame offset is
        // looked up.
        EXPECT_EQ(o.pixel, 3u) << c.what;
        EXPECT_EQ(o.tof, c.tof) << c.what;
    }
    // Frame 1: at or after the boundary the index is -1, outside any list.
    // (The dictionary makes frame 1 into 2; the entry is set by hand.)
    d._wirDict->FrameBoundaryInfoList[3]->first = 1;
    // Index 1 - 1 = 0 picks the offset 7, so 3000 becomes 3007.
    EXPECT_EQ(Decode(d, 0, 0, Neutron1d(3000, 0, 3), {7, 40000, 80000}).tof, 3007.0);
    EXPECT_EQ(Decode(d, 0, 0, Neutron1d(6000, 0, 3), {7, 40000, 80000}).code, kRefused);
    // An entry the dictionary found unusable (frame 0) leaves the time alone.
    d._wirDict->FrameBoundaryInfoList[3]->first = 0;
    // The offsets are usable here, so the unchanged 3000 shows that they were not consulted.
    const Out kept = Decode(d, 0, 0, Neutron1d(3000, 0, 3), {7, 40000, 80000});
    EXPECT_EQ(kept.code, 1u);
    EXPECT_EQ(kept.tof, 3000.0);
}

// ---- the converter ----

class PirunConverterTest : public PirunTest {
protected:
    // Both files have to be on disk before LoadParamFiles. The result is carried out of the
    // captured step so that the assertion can stop Prepare itself.
    void Prepare(PirunEventDataConverterReadout1d& conv, const std::string& w, const std::string& det = Detector1d()) {
        WriteFile(wiring, w);
        WriteFile(detector, det);
        bool ok = false;
        Captured([&] {
            ok = conv.LoadParamFiles(wiring, detector);
            conv.SetHistAllocation(2);
        });
        ASSERT_TRUE(ok);
    }
    // Frames of both boards of run `run`: every event of module (daq, 0) is
    // in `streams[daq]`.
    void WriteRun(UInt4 run, TubeStream* s0, TubeStream* s1, UInt4 salt = 0) {
        // Six pulses, each with seven counted neutrons on board 0 and one on board 1. The last
        // argument of N is the pixel id where the neutron should be counted, from which CountsOf
        // gives the expected histogram.
        for (UInt8 p = 1; p <= 6; ++p) {
            s0->T0(p);
            s1->T0(p);
            for (UInt4 k = 0; k < 7; ++k) {
                // Spreads the neutrons over both tubes. For p = 1, k = 0 and salt 0 this is tube
                // 1, index 11, so pixel 75, at 1000 + 3001 = 4001. The remainder keeps times
                // between 1000 and 39999, inside the last bin edge of 40000.
                const UInt4 tube = (p + k + salt) % 2, px = (p * 11 + k * 5 + salt) % 64;
                s0->N(1000 + (p * 3001 + k * 1777 + salt * 13) % 39000, tube, px, static_cast<Int4>(tube * 64 + px));
            }
            // Does not use salt, so board 1 is the same in each run written. Pulse 1 lands on
            // pixel 128 + 64 + 1 = 193.
            s1->N(500 * p, p % 2, p, static_cast<Int4>(128 + (p % 2) * 64 + p));
            // Beyond its tube, and past the bins: not counted.
            s1->N(100, 0, 70, -1);
            s1->N(45000, 0, 1, -1);
        }
        char name[64];
        // The run number is padded to six digits, and the field after it tells the two boards'
        // files apart.
        std::snprintf(name, sizeof name, "XUR%06u_00_000_000.edb", run);
        PutRunFile(name, s0->bytes);
        std::snprintf(name, sizeof name, "XUR%06u_01_000_000.edb", run);
        PutRunFile(name, s1->bytes);
    }
};

// Checks the whole layout without banks: header keys, one array per tube, and each pixel's counts
// against those recorded while the stream was written.
TEST_F(PirunConverterTest, OneArrayPerTubeWithCountsAndKeys) {
    TubeStream s0, s1;
    WriteRun(1234, &s0, &s1);
    PirunEventDataConverterReadout1d conv;
    Prepare(conv, Wiring1d());
    ElementContainerMatrix ecm;
    Int4 r = 1;
    std::vector<std::string> said = Said([&] { r = conv.SetElementContainerMatrix(&ecm, 1234, data); });
    ASSERT_EQ(r, 0);
    HeaderBase* mh = ecm.PutHeaderPointer();
    EXPECT_EQ(mh->PutString("RUNNUMBER"), "1234");
    EXPECT_EQ(mh->PutDouble("MONITORCOUNT"), 0.0);
    EXPECT_EQ(mh->PutString("INSTRUMENT"), "XUR");
    EXPECT_EQ(mh->PutString("SAMPLETYPE"), "unknown");
    // The frames the cases decoder counted (the six pulses of each module).
    const std::vector<UInt4> frames = conv.PutCaseDecoder()->PutNumOfT0ListInCases(1.0);
    ASSERT_EQ(frames.size(), 1u);
    // A lower bound is enough here; the line below ties the header to the exact number the cases
    // decoder gives.
    EXPECT_GE(frames[0], 6u);
    EXPECT_EQ(mh->PutInt4("KICKERCOUNT"), static_cast<Int4>(frames[0]));
    EXPECT_EQ(mh->PutDouble("L1"), 18000.0);
    // The first entry is the one the converter's own fill step sets; the second is there once the
    // whole SetElementContainerMatrix call is done.
    EXPECT_EQ(mh->PutStringVector("DATAPROCESSED"), (std::vector<std::string>{"E2H", "EVENTS TO TOF"}));
    EXPECT_EQ(mh->CheckKey("BANKIDLIST"), 0u);
    EXPECT_EQ(mh->CheckKey("CASEID"), 0u);

    ASSERT_EQ(ecm.PutSize(), 4u);
    // Head pixel id of each default tube, in wiring order.
    const Int4 heads[] = {0, 64, 128, 192};
    for (UInt4 a = 0; a < 4; ++a) {
        ElementContainerArray* eca = ecm.PutPointer(a);
        HeaderBase* ah = eca->PutHeaderPointer();
        EXPECT_EQ(ah->PutInt4("MASKED"), 0);
        EXPECT_EQ(ah->PutString("TYPE"), "PSD");
        EXPECT_EQ(ah->PutInt4("PSDID"), static_cast<Int4>(a));
        EXPECT_EQ(ah->PutInt4("DETID"), static_cast<Int4>(a));
        EXPECT_EQ(ah->CheckKey("BANKID"), 0u);
        EXPECT_EQ(ah->CheckKey("INDEXINBANK"), 0u);
        EXPECT_EQ(ah->PutInt4Vector("MASKEDElementContainer"), std::vector<Int4>{-1});
        ASSERT_EQ(eca->PutSize(), 64u);
        for (UInt4 i = 0; i < 64; ++i) {
            ElementContainer* ec = eca->PutPointer(i);
            HeaderBase* ch = ec->PutHeaderPointer();
            const UInt4 p = static_cast<UInt4>(heads[a]) + i;
            EXPECT_EQ(ch->PutInt4("PIXELID"), static_cast<Int4>(p));
            EXPECT_EQ(ch->PutInt4("PSDID"), static_cast<Int4>(a));
            EXPECT_EQ(ch->PutString("Label"), "Run1234(" + std::to_string(a) + "," + std::to_string(i) + ")");
            // Arrays 0 and 1 are the tubes of board 0 and the other two those of board 1, so the
            // expected counts come from that board's stream.
            const std::vector<Double> want = (a < 2 ? s0 : s1).CountsOf(p);
            ASSERT_EQ(ec->PutY(), want) << "pixel " << p;
            Double total = 0.0;
            for (Double v : want) total += v;
            EXPECT_EQ(ch->PutDouble("TotalCounts"), total);
            // Five edges for four bins, expected also on pixels that no neutron hit.
            EXPECT_EQ(ec->Put("TOF"), (std::vector<Double>{0, 10000, 20000, 30000, 40000}));
        }
    }
    // Every counted neutron landed somewhere.
    Double sum = 0.0;
    for (UInt4 a = 0; a < 4; ++a)
        for (UInt4 i = 0; i < 64; ++i) sum += ecm.PutPointer(a)->PutPointer(i)->PutHeaderPointer()->PutDouble("TotalCounts");
    // 42 neutrons from board 0 and 6 from board 1 make 48; the two uncounted ones per pulse must
    // not appear.
    EXPECT_EQ(sum, 6.0 * 7 + 6.0);
}

TEST_F(PirunConverterTest, ArraysFollowTheWiringWhateverTheDetectorIds) {
    // Detector ids out of order: the third tube record is array 2.
    const std::vector<Tube> tubes = {{0, 0, 7, 0, 64}, {0, 0, 5, 64, 64}, {1, 0, 2, 128, 64}, {1, 0, 6, 192, 64}};
    TubeStream s0, s1;
    WriteRun(1234, &s0, &s1);
    TubeStream t0, t1;
    // The salt 3 shifts tubes, pixels and times on board 0, so the two runs differ there.
    WriteRun(1235, &t0, &t1, 3);
    PirunEventDataConverterReadout1d conv;
    Prepare(conv, Wiring1d(tubes));
    ElementContainerMatrix ecm;
    Int4 r = 1;
    Captured([&] { r = conv.SetElementContainerMatrix(&ecm, std::vector<UInt4>{1234, 1235}, data); });
    ASSERT_EQ(r, 0);
    EXPECT_EQ(ecm.PutHeaderPointer()->PutString("RUNNUMBER"), "1234,1235");
    ASSERT_EQ(ecm.PutSize(), 4u);
    const Int4 ids[] = {7, 5, 2, 6};
    for (UInt4 a = 0; a < 4; ++a) EXPECT_EQ(ecm.PutPointer(a)->PutHeaderPointer()->PutInt4("DETID"), ids[a]);
    // The two runs' counts add.
    for (UInt4 p = 128; p < 256; ++p) {
        // Both runs hit the same pixels on board 1: pixel 193 gets one neutron at 500 from each,
        // so its first bin must hold 2.
        std::vector<Double> want = s1.CountsOf(p), more = t1.CountsOf(p);
        for (size_t b = 0; b < 4; ++b) want[b] += more[b];
        // Pixel 193 is found in array 2 + 65 / 64 = 3 at index 65 % 64 = 1.
        EXPECT_EQ(ecm.PutPointer(2 + (p - 128) / 64)->PutPointer((p - 128) % 64)->PutY(), want) << p;
    }
}

TEST_F(PirunConverterTest, BanksNamedById) {
    std::vector<Tube> tubes = DefaultTubes();
    // A fifth tube, in module 1 of board 1 with pixels 256 to 259, whose detector 4 is put in no
    // bank.
    tubes.push_back({1, 1, 4, 256, 4});
    TubeStream s0, s1;
    WriteRun(1234, &s0, &s1);
    PirunEventDataConverterReadout1d conv;
    Prepare(conv, Wiring1d(tubes, TofBins(259)));
    // Bank 1 is given before bank 0, and bank 2 holds no tube of the wiring.
    ASSERT_TRUE(conv.PutEventDecoder()->_detInfo->SetBankInfo(1, "back", "2-3"));
    ASSERT_TRUE(conv.PutEventDecoder()->_detInfo->SetBankInfo(0, "front", "0-1"));
    ASSERT_TRUE(conv.PutEventDecoder()->_detInfo->SetBankInfo(2, "side", "9"));
    ElementContainerMatrix ecm;
    Int4 r = 1;
    std::vector<std::string> said = Said([&] { r = conv.SetElementContainerMatrix(&ecm, 1234, data); });
    ASSERT_EQ(r, 0);
    ASSERT_EQ(ecm.PutSize(), 5u);
    // The index restarts in each bank, so detector 2 is entry 0 of bank 1; the tube outside the
    // banks gets -1 for both.
    const Int4 bank[] = {0, 0, 1, 1, -1}, index[] = {0, 1, 0, 1, -1};
    for (UInt4 a = 0; a < 5; ++a) {
        HeaderBase* ah = ecm.PutPointer(a)->PutHeaderPointer();
        EXPECT_EQ(ah->PutInt4("BANKID"), bank[a]) << a;
        EXPECT_EQ(ah->PutInt4("INDEXINBANK"), index[a]) << a;
    }
    HeaderBase* mh = ecm.PutHeaderPointer();
    // Ordered by bank id and not by the order of the SetBankInfo calls. Bank 2 is left out because
    // its detector 9 has no tube.
    EXPECT_EQ(mh->PutInt4Vector("BANKIDLIST"), (std::vector<Int4>{0, 1}));
    EXPECT_EQ(mh->PutStringVector("BANKNAMELIST"), (std::vector<std::string>{"front", "back"}));
    EXPECT_EQ(mh->PutInt4Vector("BANKSIZELIST"), (std::vector<Int4>{2, 2}));
    size_t notSet = 0, create = 0;
    for (const std::string& l : said) {
        if (l.find("PirunEventDataConverterReadout1d >> DETID=4 is not set in bank info") != std::string::npos) ++notSet;
        // Two spaces are expected: the tag ends with one and the message starts with another.
        if (l.find("PirunEventDataConverterReadout1d >>  Create Bank Info") != std::string::npos) ++create;
    }
    EXPECT_EQ(notSet, 1u);
    EXPECT_EQ(create, 1u);
}

TEST_F(PirunConverterTest, NegativeConversionTypeLeavesOnlyTheRunKeys) {
    TubeStream s0, s1;
    WriteRun(1234, &s0, &s1);
    PirunEventDataConverterReadout1d conv;
    Prepare(conv, Wiring1d(DefaultTubes(), TofBins(255, 2)));
    // The events are loaded while the type is still valid, so the changed type affects just the
    // fill step called below.
    Captured([&] { ASSERT_EQ(conv.LoadEventDataFiles(1234, data), 0); });
    // The type of the lowest pixel's pattern, turned negative after loading.
    conv.PutEventDecoder()->_wirInfo->TofBinPtnInfo[0]->type = -1;
    ElementContainerMatrix ecm;
    // Starts at 0, the success code, so the -3 has to come from the call.
    Int4 r = 0;
    Captured([&] { r = conv._SetElementContainerMatrix(&ecm, 1); });
    EXPECT_EQ(r, -3);
    EXPECT_EQ(ecm.PutSize(), 0u);
    EXPECT_EQ(ecm.PutHeaderPointer()->PutString("RUNNUMBER"), "1234");
    // Both keys are set after the type check, so their absence shows where the fill stopped.
    EXPECT_EQ(ecm.PutHeaderPointer()->CheckKey("DATAPROCESSED"), 0u);
    EXPECT_EQ(ecm.PutHeaderPointer()->CheckKey("L1"), 0u);
}

TEST_F(PirunConverterTest, MissingModuleMasksItsTubes) {
    TubeStream s0, s1;
    WriteRun(1234, &s0, &s1);
    // Without the file of board 1, tubes 2 and 3 have no data, and the conversion must still
    // succeed with them marked as masked.
    std::filesystem::remove(RunFolder("XUR001234") + "/XUR001234_01_000_000.edb");
    PirunEventDataConverterReadout1d conv;
    Prepare(conv, Wiring1d());
    ElementContainerMatrix ecm;
    Int4 r = 1;
    Captured([&] { r = conv.SetElementContainerMatrix(&ecm, 1234, data); });
    ASSERT_EQ(r, 0);
    ASSERT_EQ(ecm.PutSize(), 4u);
    const Int4 masked[] = {0, 0, 1, 1};
    for (UInt4 a = 0; a < 4; ++a) EXPECT_EQ(ecm.PutPointer(a)->PutHeaderPointer()->PutInt4("MASKED"), masked[a]) << a;
    // The pixel id of the first counted entry serves as the index into array 0, which works
    // because tube 0 starts at pixel 0.
    EXPECT_EQ(ecm.PutPointer(0)->PutPointer(s0.counts.begin()->first)->PutY(), s0.counts.begin()->second);
}

}  // namespace
