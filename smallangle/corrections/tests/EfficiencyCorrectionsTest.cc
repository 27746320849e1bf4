// The efficiency table file and its lookup, the pixel, monitor and RPMT
// corrections, and the bank correction by the detector structure.
#include "smallangle/corrections/DetectorEffiCorrection.hh"
#include "smallangle/corrections/SASCalcDetectorEffi.hh"
#include "smallangle/corrections/SASDetectorEfficiencyCorrection.hh"
#include "smallangle/corrections/tests/SasTestMatrix.hh"
#include "reduction/conversion/tests/ConversionTestSupport.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

using namespace sas_test;

namespace {

// Table value (i, j) of the synthetic file: linear, so bilinear
// interpolation reproduces it exactly.
Double Cell(UInt4 i, UInt4 j) { return 0.2 + 0.0004 * i + 0.003 * j; }
// The table in physical units: rows step by 0.01 in wavelength from 0 and columns by 0.01 in
// secant from 1, so 0.0004 per row becomes 0.04 and 0.003 per column becomes 0.3. Linear(2.5, 1.0)
// is 0.3.
Double Linear(Double lambda, Double sec) { return 0.2 + 0.04 * lambda + 0.3 * (sec - 1.0); }

// The layout is 11 text records of 60 bytes, then the doubles row by row with 100 columns; the
// default 150000 make 1500 rows. Passing 0 writes the records alone, which gives a file that
// starts well but has no table.
void WriteTable(const std::string& path, size_t doubles = 150000) {
    std::ofstream f(path, std::ios::binary);
    for (int n = 0; n < 11; ++n) {
        char rec[60];
        // Clears the bytes after the text, since all 60 are written.
        std::memset(rec, 0, sizeof(rec));
        std::snprintf(rec, sizeof(rec), "record %d", n);
        f.write(rec, 60);
    }
    for (size_t c = 0; c < doubles; ++c) {
        // Value number 150, for example, is row 1, column 50.
        const Double v = Cell(static_cast<UInt4>(c / 100), static_cast<UInt4>(c % 100));
        f.write(reinterpret_cast<const char*>(&v), 8);
    }
}

class EffiFileTest : public velkaris_conversion_test::RunTreeTest {
protected:
    void SetUp() override {
        RunTreeTest::SetUp();
        table = root + "/effi.dat";
        WriteTable(table);
    }
    std::string table;
};

TEST_F(EffiFileTest, LoadsPrintsRecordsAndInterpolates) {
    SASCalcDetectorEffi e;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(e.loadData(table));
    const std::string out = testing::internal::GetCapturedStdout();
    // The 23 characters are the start line with its line end (12) and the first record with its
    // two-digit number (11).
    EXPECT_EQ(out.substr(0, 23), "Load Start.\n00:record 0") << out;
    EXPECT_NE(out.find("10:record 10\nLoad End.\n"), std::string::npos) << out;
    EXPECT_EQ(e.PutApproximateVal(0.5, 1.0), Cell(50, 0));
    // Row 12.5 and column 12.5 lie midway between four cells, so each has weight 1/4 and the
    // result is 0.2425. Both inputs are exact in binary, which allows the tight tolerance.
    EXPECT_NEAR(e.PutApproximateVal(0.125, 1.125), (Cell(12, 12) + Cell(12, 13) + Cell(13, 12) + Cell(13, 13)) / 4,
                1e-14);
    // Row 1498 and column 98.5 use the last cell that still has neighbours on both sides.
    EXPECT_NEAR(e.PutApproximateVal(14.98, 1.985), Linear(14.98, 1.985), 1e-12);
    struct Case {
        Double l, s;
    } outside[] = {{-0.01, 1.5}, {14.99, 1.5}, {15.5, 1.5}, {3.0, 0.99}, {3.0, 1.99}, {NAN, 1.5}, {3.0, INFINITY}};
    for (const Case& c : outside) EXPECT_EQ(e.PutApproximateVal(c.l, c.s), 0.0) << c.l << "," << c.s;
}

TEST_F(EffiFileTest, MissingOrShortFilesChangeNothing) {
    SASCalcDetectorEffi e;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(e.loadData(table));
    const std::string shortFile = root + "/short.dat";
    // Records only, without a single table value.
    WriteTable(shortFile, 0);
    EXPECT_FALSE(e.loadData(shortFile));
    EXPECT_FALSE(e.loadData(root + "/absent.dat"));
    const std::string truncated = root + "/truncated.dat";
    {
        std::ofstream f(truncated, std::ios::binary);
        f << "abc";
    }
    EXPECT_FALSE(e.loadData(truncated));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Load Start.\nFile is not found.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("File contents has an error."), std::string::npos) << out;
    // Three failed loads have followed the good one by now, so this cell shows that a load
    // replaces the table only on success.
    EXPECT_EQ(e.PutTableValue(7, 3), Cell(7, 3)) << "the table loaded first stays";

    DetectorEffiCorrection d;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(d.LoadEffiData(shortFile));
    // With no table loaded, Execute has to stop at its message; this object has no matrix either.
    d.Execute();
    const std::string o2 = testing::internal::GetCapturedStdout();
    EXPECT_NE(o2.find("DetectorEffiCorrection::Execute : No load efficiency data file"), std::string::npos) << o2;
}

TEST(DetectorEffiCorrection, SecantOfPixel) {
    DetectorEffiCorrection d;
    std::vector<Double> axis = {0, 0, 1}, two = {0, 1};
    std::vector<Double> p1 = {1, 0, 0}, p2 = {1, 0, 1}, origin = {0, 0, 0};
    // The return value 0 stands for unusable geometry: here an axis of two elements, below a pixel
    // at the origin.
    EXPECT_EQ(d.CalcSecAtPixel(&two, &p1), 0.0);
    EXPECT_DOUBLE_EQ(d.CalcSecAtPixel(&axis, &p1), 1.0);
    // This pixel lies 45 degrees off the plane across the axis, hence the square root of 2.
    EXPECT_DOUBLE_EQ(d.CalcSecAtPixel(&axis, &p2), std::sqrt(2.0));
    EXPECT_EQ(d.CalcSecAtPixel(&axis, &origin), 0.0);
    std::vector<Double> longAxis = {0, 0, 2};
    // The results fit |p| / |axis x p|, so an axis of length 2 halves the secant and callers have
    // to pass a unit vector.
    EXPECT_DOUBLE_EQ(d.CalcSecAtPixel(&longAxis, &p1), 0.5) << "the axis is used as given";
}

TEST_F(EffiFileTest, PixelCorrectionByTableAndSecant) {
    const std::vector<Double> lamb = {1.0, 2.5, 14.995};
    std::unique_ptr<ElementContainerMatrix> m(MakeMatrix(
        3, 2, lamb, [](UInt4, UInt4, size_t) { return 10.0; }, [](UInt4, UInt4, size_t) { return 1.0; }));
    // Array 0: tube along y; array 1: no DETPOSINFO; array 2: pixel 1 at the origin.
    m->PutPointer(0)->AddToHeader("DETPOSINFO", std::vector<Double>{0, 0, 4000, 0, 3, 0});
    m->PutPointer(2)->AddToHeader("DETPOSINFO", std::vector<Double>{0, 0, 4000, 0, 1, 0});
    // The axis in DETPOSINFO has length 3, while the secants expected below are those of a unit
    // axis; without scaling in Execute they would come out three times too small.
    m->PutPointer(0)->PutPointer(0)->AddToHeader("PixelPosition", std::vector<Double>{0, 0, 4000});
    m->PutPointer(0)->PutPointer(1)->AddToHeader("PixelPosition", std::vector<Double>{0, 2000, 2000 * std::sqrt(3.0)});
    m->PutPointer(1)->PutPointer(0)->AddToHeader("PixelPosition", std::vector<Double>{0, 0, 4000});
    m->PutPointer(2)->PutPointer(0)->AddToHeader("PixelPosition", std::vector<Double>{0, 0, 0});
    DetectorEffiCorrection d(m.get(), table);
    testing::internal::CaptureStdout();
    d.Execute();
    // The second run divides the already divided values again. Pixel 0 at wavelength 1.0 has
    // efficiency 0.24, so 10 becomes 41.7 and then 173.6.
    d.Execute();
    testing::internal::GetCapturedStdout();
    // Pixel 0: sec 1; pixel 1: 30 degrees off the plane across the tube, sec 1/cos 30.
    const Double secs[] = {1.0, 2.0 / std::sqrt(3.0)};
    for (UInt4 p = 0; p < 2; ++p) {
        const std::vector<Double> y = Y(m.get(), 0, p), e = E(m.get(), 0, p);
        for (size_t k = 0; k < 2; ++k) {
            const Double eff = Linear(lamb[k], secs[p]);
            EXPECT_NEAR(y[k], 10.0 / eff / eff, 1e-9) << p << "," << k;
            EXPECT_NEAR(e[k], 1.0 / eff / eff, 1e-9);
        }
        EXPECT_EQ(y[2], 10.0) << "beyond the table: kept and masked";
        // Still -1 after two runs: masking a bin that is already masked must not turn its error
        // positive again.
        EXPECT_EQ(e[2], -1.0);
    }
    EXPECT_EQ(Y(m.get(), 1, 0), std::vector<Double>(3, 10.0)) << "no DETPOSINFO: skipped";
    EXPECT_EQ(Y(m.get(), 2, 0), std::vector<Double>(3, 10.0)) << "pixel at the origin: skipped";
    EXPECT_EQ(Y(m.get(), 2, 1), std::vector<Double>(3, 10.0)) << "no PixelPosition: skipped";
    EXPECT_EQ(m->PutPointer(0)->PutPointer(0)->PutUnit("Intensity"), "None");
    const std::vector<std::string> rec = m->PutHeaderPointer()->PutStringVector("DATAPROCESSED");
    // One entry was there from the start, and each of the two runs appends one.
    ASSERT_EQ(rec.size(), 3u);
    EXPECT_EQ(rec[1], "DetectorEffiCorrection with " + table);
    EXPECT_EQ(rec[2], rec[1]);
}

TEST(DetectorEffiCorrection, NitrogenMonitor) {
    ElementContainer ec;
    // Wavelength 0 makes the second factor of the efficiency 0, which gives a bin that cannot be
    // divided.
    ec.Add("Lamb", std::vector<Double>{2.0, 6.0, 0.0});
    ec.Add("Y", std::vector<Double>{5.0, 5.0, 5.0});
    ec.Add("E", std::vector<Double>{1.0, 1.0, 0.0});
    ec.SetKeys("Lamb", "Y", "E");
    DetectorEffiCorrection d;
    d.N2MonEffiCorrection(&ec, 100.0);
    for (size_t k = 0; k < 2; ++k) {
        const Double l = k == 0 ? 2.0 : 6.0;
        // At wavelength 2 the factors are about 0.9733 and 0.01201, so the efficiency is about
        // 0.01169 and the value 5 grows to about 428.
        const Double eff = std::exp(-0.0111 * l - 0.004885) * (1.0 - std::exp(-6.0408e-5 * 100.0 * l));
        EXPECT_NEAR(ec.Put("Y")[k], 5.0 / eff, 1e-9);
        EXPECT_NEAR(ec.Put("E")[k], 1.0 / eff, 1e-9);
    }
    EXPECT_EQ(ec.Put("Y")[2], 5.0) << "efficiency 0 at lambda 0: kept";
    // The error was 0, and negating it would not mark the bin, so a tiny negative number is used.
    EXPECT_EQ(ec.Put("E")[2], -1e-32);
    EXPECT_EQ(ec.PutYKey(), "Y");
}

TEST(DetectorEffiCorrectionRPMT, FormulaHeldAtItsMaximum) {
    // One wavelength well below the maximum of the formula, one just below it and one above it.
    const std::vector<Double> lamb = {5.0, 23.0, 30.0};
    std::unique_ptr<ElementContainerMatrix> m(MakeMatrix(
        1, 2, lamb, [](UInt4, UInt4, size_t) { return 2.0; }, [](UInt4, UInt4, size_t) { return 0.5; }));
    DetectorEffiCorrectionRPMT none;
    // Execute needs both a matrix and a formula. The three refusals cover neither, only the
    // formula and only the matrix.
    EXPECT_FALSE(none.Execute());
    none.SetParamsFormula1(0.1, 0.01);
    EXPECT_FALSE(none.Execute()) << "no matrix";
    DetectorEffiCorrectionRPMT r(m.get());
    EXPECT_FALSE(r.Execute()) << "no formula yet";
    EXPECT_TRUE(r.SetParamsFormula1(0.1, 0.01));
    EXPECT_TRUE(r.formula == &DetectorEffiCorrectionRPMT::Formula1);
    ASSERT_TRUE(r.Execute());
    // The efficiency (1 - exp(-a u)) * exp(-b u) peaks where exp(a u) = 1 + a / b; with a = 0.1
    // and b = 0.01 that is u = ln(11) / 0.1.
    const Double lm = std::log(11.0) / 0.1;
    EXPECT_NEAR(lm, 23.979, 1e-3);
    for (size_t k = 0; k < 3; ++k) {
        // Beyond the peak the efficiency is held, not allowed to fall: wavelength 30 uses the
        // value at 23.979, about 0.715, so 2 becomes about 2.80.
        const Double u = std::min(lamb[k], lm);
        const Double eff = (1 - std::exp(-0.1 * u)) * std::exp(-0.01 * u);
        EXPECT_NEAR(Y(m.get(), 0, 1)[k], 2.0 / eff, 1e-12);
        EXPECT_NEAR(E(m.get(), 0, 1)[k], 0.5 / eff, 1e-12);
    }
    // One parameter is too few and is refused, whereas an empty matrix with both parameters counts
    // as success.
    EXPECT_FALSE(DetectorEffiCorrectionRPMT::Formula1(m.get(), {0.1}));
    ElementContainerMatrix empty;
    EXPECT_TRUE(DetectorEffiCorrectionRPMT::Formula1(&empty, {0.1, 0.01}));
}

// ---- the bank correction by the detector structure ----

class SasStructureEffiTest : public velkaris_conversion_test::RunTreeTest {
protected:
    // An approximate table over lambda 1 .. 5 Ang (8 steps) and 0 .. 80
    // degrees (8 steps), cell (i, j) = 0.5 + 0.01 i + 0.002 j; the cell
    // (8, 8) is unfilled (-100).
    void MakeApprox() {
        approx = root + "/approx.dat";
        SASDetectorEfficiencyCorrection conv;
        // The file gives its range as energies, and the shortest wavelength has the highest
        // energy, so 1 Ang sets the maximum. The conversion of the class under test is used so
        // that the limits match its own lookup.
        const Double efMax = conv.LambdaToE(1.0), efMin = conv.LambdaToE(5.0);
        std::ofstream f(approx, std::ios::binary);
        char b[64];
        auto block = [&](const std::string& s) {
            std::memset(b, 0, 64);
            // At most 63 characters are copied, so every 64-byte block ends in a zero byte.
            std::memcpy(b, s.data(), std::min<size_t>(63, s.size()));
            f.write(b, 64);
        };
        char text[64];
        block("sas\n");
        // Seventeen digits let the energies be read back as the same doubles.
        std::snprintf(text, sizeof(text), "%.17g,%.17g,8\n", efMin, efMax);
        block(text);
        block("0,80,8\n");
        block("4\n");
        f.write("xyz\n", 4);
        // Eight steps have nine nodes, so both loops include 8 and write 81 values, with the angle
        // index running fastest.
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 8; ++j) {
                const Double v = (i == 8 && j == 8) ? -100.0 : 0.5 + 0.01 * i + 0.002 * j;
                f.write(reinterpret_cast<const char*>(&v), 8);
            }
    }
    std::string approx;
};

TEST_F(SasStructureEffiTest, LookupAndBankCorrection) {
    MakeApprox();
    SASDetectorEfficiencyCorrection c;
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.GetEfficiencyApproximateVal(2.0, 10.0), 0.0);
    ASSERT_TRUE(c.LoadDataFile(approx));
    // The steps are 0.5 Ang and 10 degrees, so this point is the node (2, 1) with 0.522. The next
    // one lies at (0.5, 1.5), midway between four nodes, and gives 0.508.
    EXPECT_NEAR(c.GetEfficiencyApproximateVal(2.0, 10.0), 0.5 + 0.02 + 0.002, 1e-12);
    EXPECT_NEAR(c.GetEfficiencyApproximateVal(1.25, 15.0), 0.5 + 0.005 + 0.003, 1e-12);
    // The lookup reports its failures by value: 0 without a table, -1 for the wavelength, -2 for
    // the angle and -100 for an unfilled cell. None of them is above 0, so none can pass for an
    // efficiency.
    EXPECT_EQ(c.GetEfficiencyApproximateVal(6.0, 10.0), -1.0);
    EXPECT_EQ(c.GetEfficiencyApproximateVal(2.0, 90.0), -2.0);
    // The point (7.5, 7.5) gives cell (8, 8) a weight of 1/4. The unfilled mark comes back as it
    // is, not blended with the three good neighbours.
    EXPECT_EQ(c.GetEfficiencyApproximateVal(4.75, 75.0), -100.0) << "an unfilled cell of non-zero weight";
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("GetEfficiencyApproximateVal : EffiApproxBox is empty\n"), std::string::npos) << out;
    EXPECT_NE(out.find("GetEfficiencyApproximateVal : Out of range on given lambda = 6\n"), std::string::npos) << out;
    EXPECT_NE(out.find("GetEfficiencyApproximateVal : Out of range on given Theta = 90\n"), std::string::npos) << out;

    // Bank 3: tube along y; pixel 0 across it (theta 0), pixel 1 at 20
    // degrees out of the plane across the tube. Bank 0 has another id.
    const std::vector<Double> lamb = {1.5, 3.0, 4.75, 7.0};
    std::unique_ptr<ElementContainerMatrix> m(MakeMatrix(
        2, 2, lamb, [](UInt4, UInt4, size_t) { return 9.0; }, [](UInt4, UInt4, size_t) { return 3.0; }));
    m->PutPointer(1)->PutHeaderPointer()->OverWrite("BANKID", static_cast<Int4>(3));
    m->PutPointer(1)->AddToHeader("DETPOSINFO", std::vector<Double>{0, 0, 4000, 0, 1, 0});
    const Double th = 20.0 / 180.0 * 3.141592653589793;
    m->PutPointer(1)->PutPointer(0)->AddToHeader("PixelPosition", std::vector<Double>{0, 0, 4000});
    m->PutPointer(1)->PutPointer(1)->AddToHeader("PixelPosition",
                                                 std::vector<Double>{0, 4000 * std::sin(th), 4000 * std::cos(th)});
    // Bank 0 gets a pixel position as well, so a missing position cannot be the reason why it
    // stays unchanged.
    m->PutPointer(0)->PutPointer(0)->AddToHeader("PixelPosition", std::vector<Double>{0, 0, 4000});
    testing::internal::CaptureStdout();
    c.Execute(m.get(), 3);
    // No array has this id, so the call must change nothing; the values below are those of a
    // single division.
    c.Execute(m.get(), 7);
    out = testing::internal::GetCapturedStdout();
    const Double thetas[] = {0.0, 20.0};
    for (UInt4 p = 0; p < 2; ++p) {
        const std::vector<Double> y = Y(m.get(), 1, p), e = E(m.get(), 1, p);
        for (size_t k = 0; k < 2; ++k) {
            // Wavelength 3.0 at 20 degrees is node (4, 2) with efficiency 0.544, so 9 becomes
            // about 16.54.
            const Double eff = 0.5 + 0.01 * (lamb[k] - 1.0) / 0.5 + 0.002 * thetas[p] / 10.0;
            EXPECT_NEAR(y[k], 9.0 / eff, 1e-9) << p << "," << k;
            EXPECT_EQ(e[k], 3.0) << "errors are not divided";
        }
        EXPECT_EQ(y[3], 9.0) << "no table value and no body manager: kept";
        EXPECT_EQ(e[3], -3.0);
    }
    // Wavelength row 7.5 does touch row 8, but at 0 and 20 degrees the columns are far from the
    // unfilled cell, so the bins stay unmasked.
    EXPECT_EQ(E(m.get(), 1, 0)[2], 3.0) << "4.75 Ang at 0 degrees has a value";
    EXPECT_EQ(E(m.get(), 1, 1)[2], 3.0);
    EXPECT_EQ(Y(m.get(), 0, 0), std::vector<Double>(4, 9.0)) << "bank 0 untouched";
}

TEST_F(SasStructureEffiTest, InitializeSetsSearchFoldersAndReportsRuns) {
    SASDetectorEfficiencyCorrection c;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(c.Initialize("absent-detector.xml", "absent-xsec.xml"));
    // The repeated call shows that the folder list is rebuilt each time; appending would leave
    // four entries.
    EXPECT_FALSE(c.Initialize("absent-detector.xml", "absent-xsec.xml"));
    const std::vector<std::string> want = {user + "/ana/xml", root + "/base/ana/xml"};
    EXPECT_EQ(c.PutXmlPath(), want) << "set, not appended";
    EXPECT_EQ(c.PutNumOfBodyManagers(), 0u) << "no half-made managers after a failure";
    EXPECT_FALSE(c.Initialize(4321u, "x.xml"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("SASDetectorEfficiencyCorrection::Initialize with RunNo : 4321 >> Failed to find environ_ana.xml "),
              std::string::npos)
        << out;
    // With this load failed and the managers missing, the object has no source of efficiency left
    // for the Execute below.
    EXPECT_FALSE(c.LoadDataFile("no-such-approx.dat"));
    std::unique_ptr<ElementContainerMatrix> m(MakeMatrix(
        1, 1, {2.0, 3.0}, [](UInt4, UInt4, size_t) { return 4.0; }, [](UInt4, UInt4, size_t) { return 0.0; }));
    m->PutPointer(0)->PutPointer(0)->AddToHeader("PixelPosition", std::vector<Double>{0, 0, 4000});
    c.Execute(m.get(), 0);
    EXPECT_EQ(Y(m.get(), 0, 0), (std::vector<Double>{4.0, 4.0}));
    // Both errors were 0, so they get the tiny negative mark while the intensities stay at 4.
    EXPECT_EQ(E(m.get(), 0, 0), (std::vector<Double>{-1e-32, -1e-32})) << "neither table nor manager: masked";
}

}  // namespace
