/*
 * Bins records held in memory into matrices on disk and checks them by opening them with
 * VelkarisD4Matrix or reading the raw bytes; a second part combines two such matrices cell by cell
 * with D4MatrixCalc. A matrix is an XML parameter file plus block files named after it with
 * _00000.bin, each cell being three floats: intensity, summed squared error and point count.
 * Records pass from PutD4matPointer() through AllocateD4MatOnDisk into those files. The calculator
 * needs both inputs opened before it will combine them. Tests list the files they make in the
 * fixture's extra vector so that TearDown can delete them.
 */
#include "reduction/d4matrix/VelkarisD4Matrix.hh"
#include "reduction/d4matrix/VelkarisD4Matrix2.hh"
#include "reduction/d4matrix/tests/D4MatTestData.hh"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <cmath>
#include <unistd.h>

using namespace d4mat_test;

namespace {

using Strs = std::vector<std::string>;
// One entry per matrix axis, in axis order; a list of another length is refused, as the refusal
// cases below check.
const Strs kTitles = {"H", "K", "L", "E"};
const Strs kUnits = {"rlu", "rlu", "rlu", "meV"};

// Builds a record whose four coordinates are already filled in, so it can be binned without a
// projection, provided memory saving is off. Energy gets one zero per point to keep its length
// equal to the other vectors. The inten and err lists are indexed along with pts and must be at
// least as long.
D4MatOne* Points(const std::vector<std::array<Float, 4>>& pts, const FVec& inten, const FVec& err) {
    D4MatOne* r = new D4MatOne();
    for (size_t k = 0; k < pts.size(); ++k) {
        r->Energy->push_back(0.0f);
        r->Vx->push_back(pts[k][0]);
        r->Vy->push_back(pts[k][1]);
        r->Vz->push_back(pts[k][2]);
        r->Vw->push_back(pts[k][3]);
        r->Intensity->push_back(inten[k]);
        r->Error->push_back(err[k]);
    }
    return r;
}

// Deletes the files named in extra before the base class cleans up. The result of std::remove is
// ignored, so a path may be listed even if the file was not made. A test that writes another file
// into dir should add its path here.
class D4Mat2Disk : public TempDirTest {
protected:
    void TearDown() override {
        for (const std::string& f : extra) std::remove(f.c_str());
        TempDirTest::TearDown();
    }
    std::vector<std::string> extra;
};

// Six points go in and three are kept. The first two share cell (0, 0, 1) of plane 0: intensity 6
// + 4 = 10, squared error 2² + 1² = 5, count 2. The last has axis-4 value 4.5, and (4.5 + 1) / 2 =
// 2.75 puts it in plane 2, with 7, 3² = 9 and count 1. The fifth would also fall in plane 2, but
// its error of 0 marks it as masked.
TEST_F(D4Mat2Disk, PointsAreBinnedIntoCellsTheReaderOpens) {
    VelkarisD4Matrix2 m;
    // Binning here reads the Vx to Vw vectors that Points filled, so the matrix has to be in the
    // mode that keeps coordinates in the record.
    m.SetMemorySaving(false);
    m._vbinFileComponents = {"/data/a.vbin"};
    // Axes 1-3: two bins of width 1 (-0.5 .. 1.5); axis 4: three planes of width 2 (-1 .. 5).
    m.PutD4matPointer()->data->push_back(Points({{0.1f, 0.2f, 1.2f, 0.5f},
                                                 {0.3f, -0.1f, 1.4f, 0.0f},
                                                 {1.5f, 0.0f, 0.0f, 0.0f},   // on hi of axis 1: out
                                                 {0.0f, 0.0f, 0.0f, 5.0f},   // on hi4: plane N4, out
                                                 {0.0f, 0.0f, 0.0f, 4.0f},   // masked
                                                 {1.0f, 1.0f, 0.0f, 4.5f}},
                                                {6, 4, 100, 100, 100, 7}, {2, 1, 1, 1, 0, 3}));
    ASSERT_TRUE(m.AllocateD4MatOnDisk({0, 1, 1}, {0, 1, 1}, {0, 1, 1}, {0, 4, 2}, kTitles, kUnits, dir, "cut.xml"));
    extra = {dir + "/cut.xml", dir + "/cut_00000.bin"};
    VelkarisD4Matrix disk;
    ASSERT_TRUE(disk.OpenMat(dir, "cut.xml"));
    ASSERT_EQ(disk.name_of_blocks, Strs({"cut_00000.bin"}));
    EXPECT_EQ(disk.NumBin, std::vector<UInt4>({2, 2, 2, 3}));
    EXPECT_EQ(disk.ax_titles, kTitles);
    EXPECT_EQ(disk.file_components, Strs({"/data/a.vbin"}));
    // The grid has 2 x 2 x 2 x 3 = 24 cells of three floats. The reader counts in cells, not
    // floats, so it is asked for 24 and returns 24.
    std::vector<float> cells(3 * 24);
    ASSERT_EQ(disk.GetPartOfD4Mat(0, cells.data(), 0, 24), 24);
    // Axis 4 varies slowest, then axes 1 and 2, and axis 3 fastest. For example at(2, 1, 1, 0, f)
    // is cell ((2 * 2 + 1) * 2 + 1) * 2 + 0 = 22, which starts at float 66.
    auto at = [&](int j4, int j1, int j2, int j3, int f) { return cells[3 * (((j4 * 2 + j1) * 2 + j2) * 2 + j3) + f]; };
    EXPECT_EQ(at(0, 0, 0, 1, 0), 10.0f);
    EXPECT_EQ(at(0, 0, 0, 1, 1), 5.0f) << "summed squared error";
    EXPECT_EQ(at(0, 0, 0, 1, 2), 2.0f);
    EXPECT_EQ(at(2, 1, 1, 0, 0), 7.0f);
    EXPECT_EQ(at(2, 1, 1, 0, 1), 9.0f);
    // Summing the counts over the whole grid catches a rejected point that landed in a cell the
    // checks above don't look at.
    Double total = 0;
    for (int c = 0; c < 24; ++c) total += cells[3 * c + 2];
    EXPECT_EQ(total, 3.0) << "edge, hi4 and masked points stay out";
}

// A two-number range is one bin as wide as the range, so -1 to 1 is stored with the step 2 filled
// in. The folder may end in a slash and the name may lack .xml; the files still come out as
// cut.xml and cut_00000.bin.
TEST_F(D4Mat2Disk, TwoNumberRangesAndNamesFollowTheGrid) {
    VelkarisD4Matrix2 m;
    m.SetMemorySaving(false);
    ASSERT_TRUE(m.AllocateD4MatOnDisk({-1, 1}, {-1, 1}, {-1, 1}, {0, 83, 1}, kTitles, kUnits, dir + "/", "cut"));
    // One plane of 12 bytes: all 84 planes fit one block.
    extra = {dir + "/cut.xml", dir + "/cut_00000.bin"};
    const std::string xml = ReadBytes(dir + "/cut.xml");
    EXPECT_NE(xml.find("-1.000000,1.000000,2.000000"), std::string::npos);
    // No record was added, so the 84 cells of 12 bytes are all zero, 1008 bytes in total. The
    // block is still written at its full size.
    EXPECT_EQ(ReadBytes(dir + "/cut_00000.bin"), std::string(84 * 12, '\0'));

    // No plane along axis 4 is still a matrix: no block written.
    VelkarisD4Matrix2 none;
    none.SetMemorySaving(false);
    // The axis-4 range 0 to -1 holds no plane. The call succeeds and writes an XML file that
    // counts zero blocks.
    ASSERT_TRUE(none.AllocateD4MatOnDisk({-1, 1}, {-1, 1}, {-1, 1}, {0, -1, 1}, kTitles, kUnits, dir,
                                         "empty"));
    extra.push_back(dir + "/empty.xml");
    EXPECT_NE(ReadBytes(dir + "/empty.xml").find("<numOfFileBlocks>0</numOfFileBlocks>"), std::string::npos);
    EXPECT_NE(access((dir + "/empty_00000.bin").c_str(), F_OK), 0);
}

// Each row breaks one input: a range of a single number, of zero width or with a negative step, a
// wrong number of titles or units, an empty folder name, a grid that is too big, and a folder that
// does not exist. The message tells which check stopped the call, and neither output file may be
// left in dir.
TEST_F(D4Mat2Disk, RefusalsWriteNothing) {
    VelkarisD4Matrix2 m;
    struct Case {
        Vec r1;
        Strs titles, units;
        std::string folder;
        const char* msg;
    } cases[] = {
        {{0}, kTitles, kUnits, dir, "vx_range is invalid."},
        {{1, 1}, kTitles, kUnits, dir, "vx_range is invalid."},
        {{0, 1, -1}, kTitles, kUnits, dir, "vx_range is invalid."},
        {{0, 1}, {"H"}, kUnits, dir, "four entries"},
        {{0, 1}, kTitles, {"a", "b", "c"}, dir, "four entries"},
        {{0, 1}, kTitles, kUnits, "", "data folder is empty"},
        {{0, 1e8, 1}, kTitles, kUnits, dir, "4 GiB"},
        {{0, 1}, kTitles, kUnits, dir + "/missing/sub", "Fail to make new param.xml."},
    };
    for (const Case& c : cases) {
        // Starts as true so that the check fails unless the call itself returned false.
        bool ok = true;
        // The size case needs the other axes large as well: about 1e8 x 1001 x 1001 cells of 12
        // bytes is roughly 1.2e15 bytes, far above 4 GiB. The remaining rows use one-bin axes, so
        // the size check can't hide the error they are meant to show.
        const Vec big = c.r1.size() == 3 && c.r1[1] == 1e8 ? Vec{0, 1e3, 1} : Vec{0, 1};
        const std::vector<std::string> log = LogOf(
            [&] { ok = m.AllocateD4MatOnDisk(c.r1, big, big, {0, 1}, c.titles, c.units, c.folder, "x"); });
        EXPECT_FALSE(ok) << c.msg;
        EXPECT_TRUE(Contains(log, c.msg)) << c.msg;
        EXPECT_NE(access((dir + "/x.xml").c_str(), F_OK), 0) << c.msg;
        EXPECT_NE(access((dir + "/x_00000.bin").c_str(), F_OK), 0) << c.msg;
    }
}

}  // namespace

#include "reduction/d4matrix/D4MatrixCalc.hh"

namespace {

// A 1 x 1 x 1 x 2 matrix whose two cells are given.
void WriteMatrix(const std::string& dir, const std::string& name, const std::vector<float>& cells) {
    // These ranges give outer edges, unlike those of AllocateD4MatOnDisk: {0, 2, 1} is two planes
    // here, while {0, 4, 2} above made three planes around the centres 0, 2 and 4. The {0, 2}
    // argument follows the plane count, as {0, 3} does for the three-plane matrix further down.
    VelkarisD4Matrix2 m;
    ASSERT_EQ(m.SaveParamXmlD4MatOnDisk(dir, name + ".xml", {name + "_00000.bin"}, {0, 2}, {-1, 1, 2},
                                        {-1, 1, 2}, {-1, 1, 2}, {0, 2, 1}, kTitles, kUnits, {}),
              0);
    // The floats are written as they lie in memory. Two cells need six values, in the order
    // intensity, squared error, count for each cell.
    WriteBytes(dir + "/" + name + "_00000.bin",
               std::string(reinterpret_cast<const char*>(cells.data()), cells.size() * sizeof(float)));
}

// Copies the bytes into floats rather than casting the pointer, which avoids alignment trouble.
// Bytes beyond a whole number of floats are left out, so callers check the size before indexing.
std::vector<float> ReadCells(const std::string& path) {
    const std::string b = ReadBytes(path);
    std::vector<float> v(b.size() / 4);
    std::memcpy(v.data(), b.data(), v.size() * 4);
    return v;
}

// Each input cell is first divided by its count, then combined. In cell 0, a gives 6 / 3 = 2 and b
// gives 4 / 2 = 2, so the sum is 4. Squared errors are divided by the count squared: 2 / 9 + 1 /
// 4, about 0.472. The result has count 1, because it is already an average.
TEST_F(D4Mat2Disk, SumAndDifferenceAverageEachCellWithErrorsInQuadrature) {
    WriteMatrix(dir, "a", {6, 2, 3, 5, 1, 0});
    WriteMatrix(dir, "b", {4, 1, 2, 1, 1, 1});
    extra = {dir + "/a.xml", dir + "/a_00000.bin", dir + "/b.xml", dir + "/b_00000.bin",
             dir + "/s.xml", dir + "/s_00000.bin", dir + "/d.xml", dir + "/d_00000.bin"};
    D4MatrixCalc calc;
    // With no matrix opened yet the call only logs a message.
    std::vector<std::string> log = LogOf([&] { calc.CalcBetweenTwo("+", dir, "s"); });
    EXPECT_TRUE(Contains(log, "CalcBetweenTwo >  Two D4Matrixs are not Opened."));
    calc.OpenMat1(dir, "a.xml");
    calc.OpenMat2(dir, "b.xml");
    calc.CalcBetweenTwo("+", dir + "/", "s.xml");
    std::vector<float> s = ReadCells(dir + "/s_00000.bin");
    ASSERT_EQ(s.size(), 6u);
    EXPECT_FLOAT_EQ(s[0], 4.0f);
    EXPECT_FLOAT_EQ(s[1], 2.0f / 9 + 1.0f / 4);
    EXPECT_EQ(s[2], 1.0f);
    // Cell 1 of a has count 0, so there is no average to combine, although b has data there. Such
    // a cell is written as 1e30 with error 0 and count 0.
    EXPECT_EQ(s[3], 1e30f) << "an empty cell in either input";
    EXPECT_EQ(s[4], 0.0f);
    EXPECT_EQ(s[5], 0.0f);
    // The two numbers scale the first and second matrix: 2 * 2 - 0.5 * 2 = 3. In the squared error
    // they enter squared, as 4 * 2 / 9 + 0.25 * 1 / 4, and the terms add even for a difference.
    calc.CalcBetweenTwo("-", 2.0, 0.5, dir, "d");
    std::vector<float> d = ReadCells(dir + "/d_00000.bin");
    EXPECT_FLOAT_EQ(d[0], 2.0f * 6 / 3 - 0.5f * 4 / 2);
    EXPECT_FLOAT_EQ(d[1], 4.0f * 2 / 9 + 0.25f * 1 / 4);
    VelkarisD4Matrix out;
    EXPECT_TRUE(out.OpenMat(dir, "d.xml"));
    EXPECT_EQ(out.NumBin, std::vector<UInt4>({1, 1, 1, 2}));

    // Another operator, or another grid: nothing written.
    log = LogOf([&] { calc.CalcBetweenTwo("*", dir, "m"); });
    EXPECT_TRUE(Contains(log, "operator must be + or -"));
    EXPECT_NE(access((dir + "/m.xml").c_str(), F_OK), 0);
    // Same first three axes but three planes instead of two, so the cells can't be paired with
    // those of a. Its block is 3 cells x 12 bytes = 36 zero bytes.
    VelkarisD4Matrix2 m;
    ASSERT_EQ(m.SaveParamXmlD4MatOnDisk(dir, "c.xml", {"c_00000.bin"}, {0, 3}, {-1, 1, 2}, {-1, 1, 2},
                                        {-1, 1, 2}, {0, 3, 1}, kTitles, kUnits, {}),
              0);
    WriteBytes(dir + "/c_00000.bin", std::string(36, '\0'));
    extra.push_back(dir + "/c.xml");
    extra.push_back(dir + "/c_00000.bin");
    calc.OpenMat2(dir, "c.xml");
    log = LogOf([&] { calc.CalcBetweenTwo("+", dir, "m"); });
    EXPECT_TRUE(Contains(log, "are not equal."));
    EXPECT_NE(access((dir + "/m.xml").c_str(), F_OK), 0);
    log = LogOf([&] { calc.OpenMat1(dir, "nothing.xml"); });
    EXPECT_TRUE(Contains(log, "OpenMat1 > Failure to open D4Matrix "));
    // The failed OpenMat1 also dropped the matrix opened earlier, so the calculator reports that
    // its inputs are not opened rather than going on with a.
    log = LogOf([&] { calc.CalcBetweenTwo("+", dir, "m"); });
    EXPECT_TRUE(Contains(log, "not Opened."));
}

}  // namespace
