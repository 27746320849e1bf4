// The Nodrik front end from a run number to masked matrices, on the small
// instrument of FrontEndTestSupport.hh with its trigger module.
#include "reduction/frontend/VelkarisGetNodrikHistogram.hh"
#include "reduction/frontend/tests/FrontEndTestSupport.hh"

using namespace velkaris_frontend_test;

namespace {

// Six frames; even frames are case 1, odd frames case 2. Module 1 (tube 2)
// has hits too; pixel 1 and tube 2 are masked by the run's mask file.
const std::vector<Hit> kHits = {
    {0, 0, 0, 1500.0, 0}, {0, 0, 0, 1500.0, 1}, {0, 0, 0, 2500.0, 2}, {0, 0, 1, 1200.0, 0}, {0, 0, 1, 1200.0, 3},
    {0, 1, 2, 4500.0, 1}, {0, 1, 2, 4600.0, 3}, {0, 1, 2, 4700.0, 5}, {0, 1, 3, 800.0, 0},  {0, 1, 3, 3300.0, 4},
    {1, 0, 0, 1100.0, 0}, {1, 0, 3, 3900.0, 5},
};
const UInt4 kFrames = 6;

// Expected counts of (pixel, case, bin).
std::map<std::vector<UInt4>, Double> Expected(const std::vector<Hit>& hits, bool byCase) {
    std::map<std::vector<UInt4>, Double> c;
    for (const Hit& h : hits)
        if (h.Bin() >= 0) c[{h.Pixel(), byCase ? h.frame % 2 + 1 : 1u, static_cast<UInt4>(h.Bin())}] += 1.0;
    return c;
}

class NodrikFrontEndTest : public FrontEndTest {
protected:
    bool Load(VelkarisGetNodrikHistogram& f) {
        bool ok = false;
        output = Captured([&] { ok = f.LoadEventDataFiles(data, ""); });
        return ok;
    }
    bool Fill(VelkarisGetNodrikHistogram& f, ElementContainerMatrix& m, UInt4 caseId) {
        bool ok = false;
        output = Captured([&] { ok = f.SetElementContainerMatrix(&m, caseId); });
        return ok;
    }
    void CheckCounts(ElementContainerMatrix& m, UInt4 caseId, const std::map<std::vector<UInt4>, Double>& expected) {
        ASSERT_EQ(m.PutSize(), 3u);
        for (UInt4 d = 0; d < 3; ++d) {
            ASSERT_EQ(m.PutPointer(d)->PutSize(), 4u);
            for (UInt4 k = 0; k < 4; ++k) {
                const UInt4 pixel = 4 * d + k;
                const std::vector<Double> y = m(d, k)->PutY();
                ASSERT_EQ(y.size(), 4u) << pixel;
                for (UInt4 b = 0; b < 4; ++b) {
                    const auto it = expected.find({pixel, caseId, b});
                    EXPECT_EQ(y[b], it == expected.end() ? 0.0 : it->second)
                        << "pixel " << pixel << " case " << caseId << " bin " << b;
                }
            }
        }
    }
    std::string output;
};

TEST_F(NodrikFrontEndTest, TwoCasesGiveExactCountsKickersAndTheRunsMask) {
    WriteRun(kHits, kFrames, kFrames);
    const std::map<std::vector<UInt4>, Double> expected = Expected(kHits, true);
    for (const char* threads : {"1", "2"}) {
        SCOPED_TRACE(std::string("VELKARIS_MULTH=") + threads);
        env.Set("VELKARIS_MULTH", threads);
        VelkarisGetNodrikHistogram f;
        ASSERT_TRUE(f.GetStatus());
        std::string out = Captured([&] {
            ASSERT_TRUE(f.SetRunNo(1234));
            ASSERT_TRUE(f.SetCaseInfo("cases_XUR.xml"));
        });
        ASSERT_TRUE(Load(f)) << output;
        EXPECT_EQ(f.PutListOfCases(), (std::vector<UInt4>{1, 2}));
        for (UInt4 caseId : {1u, 2u}) {
            ElementContainerMatrix m;
            ASSERT_TRUE(Fill(f, m, caseId)) << output;
            CheckCounts(m, caseId, expected);
            HeaderBase* h = m.PutHeaderPointer();
            EXPECT_EQ(h->PutInt4("CASEID"), static_cast<Int4>(caseId));
            // Three frames of each case, and the frame the closing T0s open
            // (pulse 7), which keeps case 2 in force.
            EXPECT_EQ(h->PutInt4("KICKERCOUNT"), caseId == 1 ? 3 : 4) << "case " << caseId;
            // The mask file: pixel 1 of tube 0 and all of tube 2.
            for (UInt4 d = 0; d < 3; ++d)
                for (UInt4 k = 0; k < 4; ++k)
                    EXPECT_EQ(m(d, k)->PutHeaderPointer()->PutInt4("MASKED"), (d == 0 && k == 1) || d == 2 ? 1 : 0)
                        << d << "," << k;
            EXPECT_TRUE(Has(output, "VelkarisGetHistogramTemplate::SetMask >>> MaskInfo = " + xml + "/mask_XUR.txt"))
                << output;
            // Pixel angles were written.
            EXPECT_EQ(m(0, 0)->PutHeaderPointer()->CheckKey("PixelPolarAngle"), 1u);
        }
    }
}

TEST_F(NodrikFrontEndTest, AShortTriggerStreamLeavesTheFramesItMissesWithoutACase) {
    // The trigger stream ends with frame 3 and its closing T0 (pulse 5),
    // whose frame keeps case 2; frame 5 (pulse 6) has no trigger frame.
    WriteRun(kHits, kFrames, 4);
    std::map<std::vector<UInt4>, Double> expected;
    for (const Hit& h : kHits)
        if (h.frame < 5 && h.Bin() >= 0) expected[{h.Pixel(), h.frame < 4 ? h.frame % 2 + 1 : 2u, UInt4(h.Bin())}] += 1;
    // Matched by pulse id and by position: the position match once counted
    // the whole module as case 1 when the trigger stream was shorter.
    for (bool byPulseId : {true, false}) {
        SCOPED_TRACE(byPulseId ? "by pulse id" : "by position");
        VelkarisGetNodrikHistogram f;
        f.SetFlagOfPulseIdCheck(byPulseId);
        Captured([&] {
            f.SetRunNo(1234);
            f.SetCaseInfo("cases_XUR.xml");
        });
        ASSERT_TRUE(Load(f)) << output;
        for (UInt4 caseId : {1u, 2u}) {
            ElementContainerMatrix m;
            ASSERT_TRUE(Fill(f, m, caseId)) << output;
            CheckCounts(m, caseId, expected);
        }
    }
}

TEST_F(NodrikFrontEndTest, WithoutCasesEveryNeutronIsCaseOne) {
    WriteRun(kHits, kFrames, 0);
    VelkarisGetNodrikHistogram f;
    Captured([&] { ASSERT_TRUE(f.SetRunNo(1234)); });
    ASSERT_TRUE(Load(f)) << output;
    ElementContainerMatrix m;
    f.SetFlagToAddTofBin(true);
    ASSERT_TRUE(Fill(f, m, 1)) << output;
    CheckCounts(m, 1, Expected(kHits, false));
    // The T0 index: seven T0s and the end of the data.
    EXPECT_EQ(m.PutHeaderPointer()->PutInt4("KICKERCOUNT"), static_cast<Int4>(kFrames + 2));
    EXPECT_EQ(m(0, 0)->Put(std::string("TOF")), (std::vector<Double>{1000, 2000, 3000, 4000, 5000}));
    // A case the run does not have.
    ElementContainerMatrix none;
    EXPECT_FALSE(Fill(f, none, 2)) << output;
}

TEST_F(NodrikFrontEndTest, WhatWasAskedForButCannotBeSetUpFailsTheLoad) {
    WriteRun(kHits, kFrames, kFrames);
    WriteFile(xml + "/empty_cases.xml", "<?xml version=\"1.0\"?>\n<nothing/>");
    WriteFile(xml + "/slices.txt", "0,0.1\n0.1,0.2\n");
    struct Case {
        const char* name;
        std::function<void(VelkarisGetNodrikHistogram&)> ask;
        bool trigger;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"unreadable case information", [](VelkarisGetNodrikHistogram& f) { f.SetCaseInfo("empty_cases.xml"); },
         true, "LoadEventDataFiles >> case information cannot be read: "},
        {"case information without trigger files",
         [](VelkarisGetNodrikHistogram& f) { f.SetCaseInfo("cases_XUR.xml"); }, false,
         "LoadEventDataFiles >> no case table could be made for run 1234"},
        {"dates that are no dates",
         [](VelkarisGetNodrikHistogram& f) { f.SetTimeRange("2025/13/45,10:00:00,2025/1/1,99:00:00"); }, true,
         "SetElementContainerMatrix >> TimeRange is invalid "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.trigger) {
            std::filesystem::remove(RunFolder("XUR001234") + "/XUR001234_01_000_000.edb");
            std::filesystem::remove(RunFolder("XUR001234") + "/XUR001234_01_000_000.t0b");
        }
        VelkarisGetNodrikHistogram f;
        Captured([&] {
            f.SetRunNo(1234);
            c.ask(f);
        });
        EXPECT_FALSE(Load(f)) << output;
        EXPECT_TRUE(Has(output, "ERROR : VelkarisGetNodrikHistogram >> " + c.error)) << output;
        EXPECT_EQ(f.PutEventDataConverterNodrik(), nullptr);
        ElementContainerMatrix m;
        EXPECT_FALSE(Fill(f, m, 1));
        EXPECT_TRUE(Has(output, "SetElementContainerMatrix( ecm, caseId ) >> LoadEventDataFiles is required."));
        if (!c.trigger) WriteRun(kHits, kFrames, kFrames);
    }
}

TEST_F(NodrikFrontEndTest, TimeSlicesAreCasesOfTheirOwn) {
    // Pulses 40 ms apart: slice 1 holds frames 0-2, slice 2 frames 3-4; the
    // last frame of each slice is left out.
    WriteRun(kHits, kFrames, kFrames);
    WriteFile(xml + "/slices.txt", "# seconds from the first pulse\n0,0.1\n0.1,0.18\n");
    VelkarisGetNodrikHistogram f;
    Captured([&] {
        ASSERT_TRUE(f.SetRunNo(1234));
        ASSERT_TRUE(f.SetTimeRange("slices.txt"));
    });
    ASSERT_TRUE(Load(f)) << output;
    EXPECT_EQ(f.PutListOfCases(), (std::vector<UInt4>{1, 2}));
    std::map<std::vector<UInt4>, Double> expected;
    for (const Hit& h : kHits) {
        const UInt4 slice = h.frame <= 1 ? 1 : (h.frame == 3 ? 2 : 0);
        if (slice != 0 && h.Bin() >= 0) expected[{h.Pixel(), slice, UInt4(h.Bin())}] += 1;
    }
    for (UInt4 caseId : {1u, 2u}) {
        ElementContainerMatrix m;
        ASSERT_TRUE(Fill(f, m, caseId)) << output;
        CheckCounts(m, caseId, expected);
    }
}

TEST_F(NodrikFrontEndTest, FillBeforeLoadIsRefusedAndLeavesTheMatrixAlone) {
    VelkarisGetNodrikHistogram f;
    EXPECT_EQ(f.PutEventDataConverterNodrik(), nullptr);
    EXPECT_EQ(f.PutEventDataConverterNodrikWithPH(), nullptr);
    ElementContainerMatrix m;
    EXPECT_FALSE(Fill(f, m, 2));
    EXPECT_TRUE(Has(output, "ERROR : VelkarisGetNodrikHistogram >> SetElementContainerMatrix( ecm, caseId ) >> "
                            "LoadEventDataFiles is required."))
        << output;
    EXPECT_EQ(m.PutSize(), 0u);
    std::vector<UInt4> cases;
    Captured([&] { cases = f.PutListOfCases(); });
    EXPECT_TRUE(cases.empty());
    // Without a run there are no description files to load.
    EXPECT_FALSE(Load(f));
    EXPECT_TRUE(Has(output, "LoadEventDataFiles >> Not found file = ")) << output;
}

TEST_F(NodrikFrontEndTest, OneCallRoadWithFilesGiven) {
    WriteRun(kHits, kFrames, kFrames);
    VelkarisGetNodrikHistogram f;
    Captured([&] { f.SetRunNo(1234); });
    ElementContainerMatrix m;
    bool ok = false;
    output = Captured([&] {
        ok = f.SetElementContainerMatrix(&m, std::vector<UInt4>{1234}, xml + "/WiringInfo_XUR.xml",
                                         xml + "/DetectorInfo_XUR.xml", false, data, "");
    });
    ASSERT_TRUE(ok) << output;
    // No cases on this road: everything is case 1, and the run's mask holds.
    CheckCounts(m, 1, Expected(kHits, false));
    EXPECT_EQ(m(0, 1)->PutHeaderPointer()->PutInt4("MASKED"), 1);
    ASSERT_NE(f.PutEventDataConverterNodrik(), nullptr);

    // A run that is not there releases the converter; the TOF bins asked
    // for are not stored.
    f.SetFlagToAddTofBin(true);
    ElementContainerMatrix n;
    output = Captured([&] {
        ok = f.SetElementContainerMatrix(&n, std::vector<UInt4>{1235}, xml + "/WiringInfo_XUR.xml",
                                         xml + "/DetectorInfo_XUR.xml", false, data, "");
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(f.PutEventDataConverterNodrik(), nullptr);
    for (UInt4 i = 0; i < n.PutSize(); ++i)
        for (UInt4 j = 0; j < n.PutPointer(i)->PutSize(); ++j) EXPECT_EQ(n(i, j)->CheckKey("TOF"), 0u);

    // Run numbers with more than six digits name no run folder.
    output = Captured([&] {
        ok = f.SetElementContainerMatrix(&n, std::vector<UInt4>{1000000}, xml + "/WiringInfo_XUR.xml",
                                         xml + "/DetectorInfo_XUR.xml");
    });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Has(output, "run number 1000000 has more than six digits")) << output;
}

TEST_F(NodrikFrontEndTest, PulseHeightsWhenTheDetectorParameterAsksForThem) {
    WriteRun(kHits, kFrames, kFrames);
    VelkarisGetNodrikHistogram f;
    Captured([&] {
        ASSERT_TRUE(f.SetRunNo(1234));
        ASSERT_TRUE(f.SetDetParam("psd-ph"));
    });
    EXPECT_TRUE(f._isPulseHeight);
    ASSERT_TRUE(Load(f)) << output;
    EXPECT_EQ(f.PutEventDataConverterNodrik(), nullptr);
    ASSERT_NE(f.PutEventDataConverterNodrikWithPH(), nullptr);
    ElementContainerMatrix m;
    ASSERT_TRUE(Fill(f, m, 1)) << output;
    CheckCounts(m, 1, Expected(kHits, false));
    // Every hit of tube 0 inside the bins has pulse height 2000.
    const std::vector<Int4> ph = m.PutPointer(0)->PutHeaderPointer()->PutInt4Vector("PulseHeight");
    ASSERT_GT(ph.size(), 2000u);
    EXPECT_EQ(ph[2000], 5);
}

}  // namespace
