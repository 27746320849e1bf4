// The RPMT front end on the small readout instrument of the readout tests,
// its description files found through the analysis environment.
#include "reduction/readout/VelkarisGetRPMTHistogram.hh"
#include "reduction/frontend/tests/FrontEndTestSupport.hh"
#include "reduction/readout/tests/ReadoutTestSupport.hh"

namespace {

using velkaris_frontend_test::Environ;
using velkaris_frontend_test::Has;
using namespace velkaris_readout_test;

// Both detector streams are built in SetUp and written as one run, and the same stream objects
// later serve as the expected result. A test calls the front end on the run files and then
// CheckCounts compares its matrix with what the streams hold. A change to the pixel formulas in
// SetUp must therefore keep to the ranges CheckCounts uses: 0 to 11 for det0 and 12 to 15 for
// det1.
class RPMTFrontEndTest : public RunTreeTest {
protected:
    void SetUp() override {
        RunTreeTest::SetUp();
        env.Set("VELKARIS_MULTH", "2");
        xml = root + "/base/XUR/ana/xml";
        WriteFile(xml + "/WiringInfo_XUR.xml", Wiring(DefaultDets(), {}));
        WriteFile(xml + "/DetectorInfo_XUR.xml", Detector());
        WriteFile(xml + "/environ_ana.xml", Environ("mask_XUR.txt"));
        WriteFile(xml + "/mask_XUR.txt", "1\n");
        // Run 1234 without a gate: six frames of both detectors.
        for (UInt8 p = 1; p <= 6; ++p) {
            det0.T0(p);
            det1.T0(p);
            for (UInt4 k = 0; k < 5; ++k) {
                // The last argument is the pixel, x * 3 + y, so 0 to 11. For p = 1 and k = 1, x is
                // 2 and y is 0, which gives pixel 6, and the first argument is 4096 + 682 + 9000 =
                // 13778.
                const UInt4 x = (p + k) % 4, y = (p * 2 + k) % 3;
                det0.N(4096 + ((p * 3001 + k * 1777) % 4096) + 9000 * (k % 3), x, y, static_cast<Int4>(x * 3 + y));
            }
            // Odd frames go to pixel 15 and even ones to 13, so pixels 12 and 14 get no event here
            // and test the empty case.
            det1.N(4096 + p * 500, 10 + p % 2, 21, 12 + (p % 2) * 2 + 1);
        }
        PutRunFile("XUR001234_00_000_000.edb", det0.bytes);
        PutRunFile("XUR001234_00_001_000.edb", det1.bytes);
    }
    // Every pixel's counts against the streams': pixel ids are in the
    // spectra's headers.
    void CheckCounts(ElementContainerMatrix& m) {
        UInt4 seen = 0;
        for (UInt4 i = 0; i < m.PutSize(); ++i) {
            for (UInt4 j = 0; j < m.PutPointer(i)->PutSize(); ++j) {
                // The pixel is taken from the header and not from i and j, so the check does not
                // depend on how the spectra are spread over the arrays.
                const Int4 pixel = m(i, j)->PutHeaderPointer()->PutInt4("PIXELID");
                const ModuleStream& s = pixel < 12 ? det0 : det1;
                EXPECT_EQ(m(i, j)->PutY(), s.CountsOf(static_cast<UInt4>(pixel))) << "pixel " << pixel;
                ++seen;
            }
        }
        // Without this total, 12 pixels of det0 and 4 of det1, an empty matrix would pass the
        // loops above.
        EXPECT_EQ(seen, 16u);
    }
    ModuleStream det0{RPMT}, det1{RPMT};
    std::string xml, output;
};

TEST_F(RPMTFrontEndTest, ByRunNumberMaskedWithTheRunsMask) {
    VelkarisGetRPMTHist f;
    Captured([&] { ASSERT_TRUE(f.SetRunNo(1234)); });
    ElementContainerMatrix m;
    bool ok = false;
    // The result is asserted outside the lambda so that a failure can show the captured output.
    output = Captured([&] { ok = f.SetElementContainerMatrix(&m, data); });
    ASSERT_TRUE(ok) << output;
    CheckCounts(m);
    EXPECT_TRUE(Has(output, "VelkarisGetHistogramTemplate::SetMask >>> MaskInfo = " + xml + "/mask_XUR.txt"))
        << output;
    UInt4 masked = 0;
    for (UInt4 i = 0; i < m.PutSize(); ++i) masked += m.PutPointer(i)->PutHeaderPointer()->PutInt4("MASKED");
    EXPECT_GT(masked, 0u);
    // The pixel angles are not this road's.
    EXPECT_EQ(m(0, 0)->PutHeaderPointer()->CheckKey("PixelPolarAngle"), 0u);
}

TEST_F(RPMTFrontEndTest, FilesGivenDirectlyAndWhatIsRefused) {
    // Replaces the file of SetUp by one that is given an empty mask name.
    WriteFile(xml + "/environ_ana.xml", Environ(""));
    VelkarisGetRPMTHistogram f;
    ElementContainerMatrix m;
    bool ok = true;
    // No run yet: no description files.
    output = Captured([&] { ok = f.SetElementContainerMatrix(&m, data); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Has(output, "ERROR : VelkarisGetRPMTHistogram >> SetElementContainerMatrix >> Not found file = \n"))
        << output;

    // Pattern 0 and the unset pattern apply no shift; no mask file: no message.
    for (const char* shift : {"0", ""}) {
        SCOPED_TRACE(shift);
        VelkarisGetRPMTHistogram g;
        // The empty string stands for the unset pattern: SetTofShiftInfo is then not called at
        // all.
        if (*shift != '\0') {
            ASSERT_TRUE(g.SetTofShiftInfo(shift));
        }
        ElementContainerMatrix n;
        output = Captured([&] {
            ok = g.SetElementContainerMatrix(&n, std::vector<UInt4>{1234}, xml + "/WiringInfo_XUR.xml",
                                             xml + "/DetectorInfo_XUR.xml", data, "");
        });
        ASSERT_TRUE(ok) << output;
        CheckCounts(n);
        EXPECT_FALSE(Has(output, "MaskInfo")) << output;
    }

    VelkarisGetRPMTHistogram g;
    // Month 13, day 45 and hour 99 do not exist. The refusal is expected from the later
    // SetElementContainerMatrix call.
    Captured([&] { g.SetTimeRange("2025/13/45,10:00:00,2025/1/1,99:00:00"); });
    ElementContainerMatrix n;
    output = Captured([&] {
        ok = g.SetElementContainerMatrix(&n, std::vector<UInt4>{1234}, xml + "/WiringInfo_XUR.xml",
                                         xml + "/DetectorInfo_XUR.xml", data, "");
    });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Has(output, "VelkarisGetRPMTHistogram >> SetElementContainerMatrix >> TimeRange is invalid "))
        << output;
    output = Captured([&] {
        // The bad time range is still set in g, so this also needs the run number to be reported
        // in spite of it.
        ok = g.SetElementContainerMatrix(&n, std::vector<UInt4>{1234567}, xml + "/WiringInfo_XUR.xml",
                                         xml + "/DetectorInfo_XUR.xml", data, "");
    });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Has(output, "run number 1234567 has more than six digits")) << output;
}

}  // namespace
