/*
 * Checks how points with stored coordinates are cut into maps, volumes and full four-axis
 * histograms. Slice2d appends one element container per X bin to an array, _Slice3D fills a matrix
 * by X and Y with vectors along Z, and MakeSlicedD4MatrixInner keeps a histogram inside the object
 * until it is cleared or written as text. Folding, if asked for, is applied to a point before its
 * bin is found. Bins include their lower edge and not their upper one. Cells without data are
 * marked differently by each form.
 */
#include "reduction/d4matrix/VelkarisD4Matrix2.hh"
#include "reduction/d4matrix/tests/D4MatTestData.hh"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace d4mat_test;

namespace {

using Strs = std::vector<std::string>;
const Strs kUnits = {"u1", "u2", "u3", "u4"};
// Gives each record axis its role: the first is X, the second Y, and the last two are T axes,
// which select points by range and are not binned.
const Strs kTypes = {"X", "Y", "T", "T"};

// A record whose points sit at the given coordinates (stored mode).
D4MatOne* Points(const std::vector<std::array<Float, 4>>& pts, const std::vector<Float>& inten,
                 const std::vector<Float>& err) {
    // Coordinates are set directly, so the tests can place points on chosen edges without any
    // crystal or projection. The lists inten and err run parallel to pts and must be at least as
    // long.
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

// The first index is the X bin, which is one element of the array; the second is the Y bin within
// its vector.
Double Cell(ElementContainerArray& eca, UInt4 i, UInt4 j, const char* what = "Intensity") {
    return eca.PutPointer(i)->Put(what)[j];
}

// The first two points share cell (0, 0): the sum is 2 + 4 = 6 with error sqrt(9 + 16) = 5, and
// the average over two points is 3 with error 2.5. The point at 1.5 lies on an edge and goes to
// the bin above, X bin 2. Those at X = 2.5 and T1 = 1 sit on upper limits and drop out.
TEST(D4Mat2Slice, PointsLandInTheirCellsWithSumsOrAverages) {
    for (bool ave : {true, false}) {
        VelkarisD4Matrix2 m;
        m.SetMemorySaving(false);
        m.SetAveragingOnSlice(ave);
        // X bins of width 1 centred on 0: edges -0.5 .. 2.5; Y likewise.
        m.PutD4matPointer()->data->push_back(Points({{0.1f, 0.2f, 0, 0},
                                                     {-0.2f, 0.3f, 0, 0},
                                                     {1.5f, 0.0f, 0, 0},     // on an edge: bin above
                                                     {2.5f, 0.0f, 0, 0},     // on the last edge: out
                                                     {1.0f, 1.0f, 1.0f, 0},  // T1 at its max: out
                                                     {1.0f, 1.0f, 0, 0}},
                                                    {2, 4, 8, 16, 32, 64}, {3, 4, 1, 1, 1, -1}));
        // An empty slot among the records must be skipped.
        m.PutD4matPointer()->data->push_back(nullptr);
        ElementContainerArray eca;
        ASSERT_TRUE(m.Slice2d(&eca, {0, 2, 1}, {0, 2, 1}, {-1, 1}, {-1, 1}, kTypes, {-1, -1, -1, -1}, kUnits));
        ASSERT_EQ(eca.PutSize(), 3u);
        EXPECT_EQ(eca.PutPointer(0)->Put("ax2"), Vec({-0.5, 0.5, 1.5, 2.5}));
        // The header of each X bin holds its two edges as XRANGE and its centre under the axis
        // key, here 0.5 to 1.5 and 1.
        EXPECT_EQ(eca.PutPointer(1)->PutHeaderPointer()->PutDoubleVector("XRANGE"), Vec({0.5, 1.5}));
        EXPECT_EQ(eca.PutPointer(1)->PutHeaderPointer()->PutDouble("ax1"), 1.0);
        EXPECT_EQ(eca.PutHeaderPointer()->PutString("DRVQ_X_KEY"), "ax1");
        EXPECT_EQ(eca.PutHeaderPointer()->PutString("DRVQ_Y_KEY"), "ax2");
        EXPECT_DOUBLE_EQ(Cell(eca, 0, 0), ave ? 3.0 : 6.0);
        EXPECT_DOUBLE_EQ(Cell(eca, 0, 0, "Error"), ave ? 2.5 : 5.0);
        EXPECT_DOUBLE_EQ(Cell(eca, 2, 0), 8.0);
        // Cell (1, 1) got two candidates, one cut by T1 and one with error -1, so it stays empty.
        // An empty cell of a 2D map reads 1e100 with error 0, in both averaging and summing mode.
        EXPECT_EQ(Cell(eca, 1, 1), 1e100) << "negative error excluded";
        EXPECT_EQ(Cell(eca, 1, 1, "Error"), 0.0);
        // A second slice appends and keeps the first keys.
        ASSERT_TRUE(m.Slice2d(&eca, {-1, 1}, {0, 2, 1}, {0, 2, 1}, {-1, 1}, {"T", "X", "Y", "T"},
                              {-1, -1, -1, -1}, kUnits));
        EXPECT_EQ(eca.PutSize(), 6u);
        EXPECT_EQ(eca.PutHeaderPointer()->PutString("DRVQ_X_KEY"), "ax1");
    }
}

// The first four folding numbers belong to the four axes: -1 leaves an axis alone, 0 takes the
// absolute value and 1 folds with period 1. Three further numbers give a diagonal type and the two
// axes it mixes. Type 1 swaps them, (0.5, 0.2) to (0.2, 0.5); type 2 swaps and changes both signs,
// (0.5, -0.8) to (0.8, -0.5). Modulo folding loses the sign too: -2.25 becomes 0.25, where a plain
// floor would give 0.75.
TEST(D4Mat2Slice, FoldingMapsPointsBeforeBinning) {
    struct Case {
        std::array<Float, 4> p;
        Vec folding;
    } cases[] = {
        {{-0.3f, 0.0f, 0, 0}, {0, -1, -1, -1}},            // |v|: 0.3
        {{-2.25f, 0.0f, 0, 0}, {1, -1, -1, -1}},           // modulo 1: 0.25
        {{0.5f, 0.2f, 0, 0}, {-1, -1, -1, -1, 1, 0, 1}},   // diagonal: (0.2, 0.5)
        {{0.5f, -0.8f, 0, 0}, {-1, -1, -1, -1, 2, 0, 1}}, // anti-diagonal: (0.8, -0.5)
        {{0.5f, 0.2f, 0, 0}, {-1, -1, -1, -1, 0, 0, 1}},   // type 0: no folding
    };
    for (const Case& c : cases) {
        VelkarisD4Matrix2 m;
        m.SetMemorySaving(false);
        m.PutD4matPointer()->data->push_back(Points({c.p}, {5}, {1}));
        ElementContainerArray eca;
        // X: width 0.25 centred on 0 from -1 to 1 (edges -1.125 ..); Y: width 0.25.
        ASSERT_TRUE(m.Slice2d(&eca, {-1, 1, 0.25}, {-1, 1, 0.25}, {-1, 1}, {-1, 1}, kTypes, c.folding, kUnits));
        UInt4 found = 0;
        for (UInt4 i = 0; i < eca.PutSize(); ++i) {
            const Vec in = eca.PutPointer(i)->Put("Intensity");
            for (size_t j = 0; j < in.size(); ++j) {
                // Each case holds one point of intensity 5 and empty cells read 1e100, so the
                // value itself finds the cell.
                if (in[j] == 5.0) {
                    ++found;
                    const Double cx = eca.PutPointer(i)->PutHeaderPointer()->PutDouble("ax1");
                    const Vec ye = eca.PutPointer(i)->Put("ax2");
                    const Double cy = (ye[j] + ye[j + 1]) / 2;
                    // These are bin centres, not the folded values: 0.3 falls in the bin from
                    // 0.125 to 0.375, whose centre is 0.25, and 0.8 in the one around 0.75.
                    const Double wantX[] = {0.25, 0.25, 0.25, 0.75, 0.5};
                    const Double wantY[] = {0.0, 0.0, 0.5, -0.5, 0.25};
                    // The position in the table picks the expected centres, which works because c
                    // is a reference into cases and not a copy.
                    const size_t idx = &c - cases;
                    EXPECT_NEAR(cx, wantX[idx], 1e-12) << idx;
                    EXPECT_NEAR(cy, wantY[idx], 1e-12) << idx;
                }
            }
        }
        // The point must appear exactly once; zero would mean that folding moved it out of range.
        EXPECT_EQ(found, 1u);
    }
}

// The matrix has no records, so these refusals depend on the arguments alone. The last case asks
// for 100001 x 100001 cells, about 1e10, which is more than a 32-bit index can count. The array
// must stay empty after each of them.
TEST(D4Mat2Slice, IncompleteInputsAreRefusedWithTheArrayUntouched) {
    VelkarisD4Matrix2 m;
    ElementContainerArray eca;
    struct Case {
        Vec x, y, t1;
        Strs types;
        Vec folding;
        Strs units;
        const char* msg;
    } cases[] = {
        {{0, 1, 0}, {0, 1, 1}, {0, 1}, kTypes, {-1, -1, -1, -1}, kUnits, "Step of Xbin or Ybin is zero."},
        {{0, 1, 1}, {0, 1, 1}, {0}, kTypes, {-1, -1, -1, -1}, kUnits, " ERROR on T1 range "},
        {{0, 1, 1}, {0, 1, 1}, {0, 1}, {"X", "Y", "T", "Q"}, {-1, -1, -1, -1}, kUnits, "two T axes"},
        {{0, 1, 1}, {0, 1, 1}, {0, 1}, kTypes, {-1, -1, -1}, kUnits, "folding"},
        {{0, 1, 1}, {0, 1, 1}, {0, 1}, kTypes, {-1, -1, -1, -1}, {"a"}, "units"},
        {{0, 1, 1}, {0, 1, 1}, {0, 1}, kTypes, {-1, -1, -1, -1, 1, 0, 7}, kUnits, "between 0 and 3"},
        {{0, 1e5, 1}, {0, 1e5, 1}, {0, 1}, kTypes, {-1, -1, -1, -1}, kUnits, "too large"},
    };
    for (const Case& c : cases) {
        bool ok = true;
        const std::vector<std::string> log =
            LogOf([&] { ok = m.Slice2d(&eca, c.x, c.y, c.t1, {0, 1}, c.types, c.folding, c.units); });
        EXPECT_FALSE(ok) << c.msg;
        EXPECT_TRUE(Contains(log, c.msg)) << c.msg;
        EXPECT_EQ(eca.PutSize(), 0u);
    }
    // The value-returning form gives an empty array on refusal, a map otherwise.
    EXPECT_EQ(m.Slice2d({0, 1, 0}, {0, 1, 1}, {0, 1}, {0, 1}, kTypes, {-1, -1, -1, -1}, kUnits).PutSize(), 0u);
    // A valid request without any record still gives a map, with two X bins centred on 0 and 1.
    EXPECT_EQ(m.Slice2d({0, 1, 1}, {0, 1, 1}, {0, 1}, {0, 1}, kTypes, {-1, -1, -1, -1}, kUnits).PutSize(), 2u);
}

// Builds the same map twice, the second time with VELKARIS_MULTH set to 1, and compares the cells.
// The 5000 points all lie inside the ranges, and many of them share cells.
TEST(D4Mat2Slice, OneAndTwoThreadsGiveTheSameMap) {
    std::vector<std::array<Float, 4>> pts;
    std::vector<Float> in, er;
    for (int k = 0; k < 5000; ++k) {
        pts.push_back({std::sin(0.37f * k), std::cos(0.11f * k), 0.1f * std::sin(0.5f * k), 0.0f});
        in.push_back(1.0f + k % 7);
        er.push_back(0.5f);
    }
    ElementContainerArray a, b;
    {
        VelkarisD4Matrix2 m;
        m.SetMemorySaving(false);
        m.PutD4matPointer()->data->push_back(Points(pts, in, er));
        ASSERT_TRUE(m.Slice2d(&a, {-1, 1, 0.1}, {-1, 1, 0.1}, {-0.2, 0.2}, {-1, 1}, kTypes, {-1, -1, -1, -1},
                              kUnits));
    }
    EnvGuard env;
    // Set before the second matrix is constructed, so the setting holds from its first use.
    env.Set("VELKARIS_MULTH", "1");
    {
        VelkarisD4Matrix2 m;
        m.SetMemorySaving(false);
        m.PutD4matPointer()->data->push_back(Points(pts, in, er));
        ASSERT_TRUE(m.Slice2d(&b, {-1, 1, 0.1}, {-1, 1, 0.1}, {-0.2, 0.2}, {-1, 1}, kTypes, {-1, -1, -1, -1},
                              kUnits));
    }
    ASSERT_EQ(a.PutSize(), b.PutSize());
    for (UInt4 i = 0; i < a.PutSize(); ++i) {
        const Vec x = a.PutPointer(i)->Put("Intensity"), y = b.PutPointer(i)->Put("Intensity");
        // Adding in another order changes the rounding, so the tolerance is relative to the cell.
        // An empty cell must still match an empty one: 1e100 against a real sum is far outside it.
        for (size_t j = 0; j < x.size(); ++j) EXPECT_NEAR(x[j], y[j], 1e-9 * std::fabs(x[j]));
    }
}

}  // namespace

namespace {

// Cell X 0, Y 0, Z 1 holds two points: the average is (6 + 4) / 2 = 5 with error sqrt(4 + 1) / 2.
// The last point has X = -1, which folds to 1, and lands in X 1, Y 1, Z 1 with 7. Axis letters are
// accepted in lower case.
TEST(D4Mat2Slice3d, VolumeCellsHoldTheirPointsAndEmptyCellsAreZeroMinusOne) {
    VelkarisD4Matrix2 m;
    m.SetMemorySaving(false);
    m.PutD4matPointer()->data->push_back(Points({{0.1f, 0.2f, 1.2f, 0.5f},
                                                 {0.2f, -0.1f, 0.9f, 0.0f},
                                                 {1.5f, 0.0f, 0.0f, 0.0f},   // last X edge: out
                                                 {0.0f, 0.0f, 0.0f, 1.0f},   // T at its max: out
                                                 {-1.0f, 1.0f, 1.0f, 0.0f}}, // folded X: |-1| = 1
                                                {6, 4, 100, 100, 7}, {2, 1, 1, 1, 3}));
    ElementContainerMatrix ecm;
    // Puts a child and a header entry in place beforehand. A successful slice replaces the
    // children but keeps header entries of other names.
    ecm.Add(ElementContainerArray());
    ecm.AddToHeader("KEEP", 1);
    ASSERT_TRUE(m._Slice3D(&ecm, {0, 1, 1}, {0, 1, 1}, {0, 1, 1}, {-1, 1}, {"x", "y", "z", "t"},
                           {0, -1, -1, -1, 1, 0, 1}));
    ASSERT_EQ(ecm.PutSize(), 2u) << "the earlier child is gone";
    EXPECT_EQ(ecm.PutHeaderPointer()->PutInt4("KEEP"), 1);
    EXPECT_EQ(ecm.PutHeaderPointer()->PutStringVector("SLICE3DKEYS"), Strs({"Vx", "Vy", "Vz"}));
    ElementContainer* c = ecm.PutPointer(0)->PutPointer(0);
    EXPECT_EQ(c->Put("Zbin"), Vec({-0.5, 0.5, 1.5}));
    EXPECT_EQ(c->Put("Intensity"), Vec({0.0, 5.0}));
    EXPECT_DOUBLE_EQ(c->Put("Error")[1], std::sqrt(5.0) / 2);
    // An empty cell of a volume reads 0 with error -1, not the 1e100 of the 2D map, so the
    // negative error is what tells it from a measured zero.
    EXPECT_EQ(c->Put("Error")[0], -1.0);
    // The Vx and Vz vectors repeat the cell centres for each Z bin: X stays at 0 while Z runs over
    // 0 and 1.
    EXPECT_EQ(c->Put("Vx"), Vec({0.0, 0.0}));
    EXPECT_EQ(c->Put("Vz"), Vec({0.0, 1.0}));
    EXPECT_EQ(ecm.PutPointer(1)->PutPointer(1)->Put("Intensity"), Vec({0.0, 7.0}));
    EXPECT_EQ(ecm.PutPointer(1)->PutHeaderPointer()->PutDoubleVector("XRANGE"), Vec({0.5, 1.5}));

    std::vector<std::string> log;
    log = LogOf([&] { EXPECT_FALSE(m._Slice3D(&ecm, {0, 1, 1}, {0, 1, 1}, {0, 1, 1}, {-1, 1}, {"X", "Y", "T", "T"},
                                              {-1, -1, -1, -1})); });
    EXPECT_TRUE(Contains(log, "VelkarisD4Matrix2::Slice3d >> type is invalid."));
    log = LogOf([&] { EXPECT_FALSE(m._Slice3D(&ecm, {0, 1, 0}, {0, 1, 1}, {0, 1, 1}, {-1, 1}, {"X", "Y", "Z", "T"},
                                              {-1, -1, -1, -1})); });
    EXPECT_TRUE(Contains(log, "width greater than 0"));
    // The refused calls, one without a Z axis and one with a zero step, leave the volume from the
    // earlier slice in place.
    EXPECT_EQ(ecm.PutSize(), 2u);
    EXPECT_EQ(m.Slice3d({0, 1, 1}, {0, 1, 1}, {0, 1, 1}, {-1, 1}, {"X", "Y", "Z", "T"}, {-1, -1, -1}).PutSize(), 0u);
}

}  // namespace

namespace {

class D4Mat2Inner : public TempDirTest {};

// Follows the histogram through its life: reading it is refused before it is made and after it is
// cleared, and in between it can be read again and again with or without averaging.
// PutSlicedD4MatrixToText makes its own histogram and frees it once the file is written.
TEST_F(D4Mat2Inner, HistogramReachesVectorsAndTextInCellOrder) {
    VelkarisD4Matrix2 m;
    m.SetMemorySaving(false);
    m.PutD4matPointer()->data->push_back(Points({{0.1f, 0.0f, 0.0f, 2.0f},
                                                 {1.2f, 0.0f, 0.0f, 0.4f},
                                                 {0.9f, 0.0f, 0.0f, 0.2f},
                                                 {0.0f, 0.0f, 0.0f, 2.5f},   // last axis-4 edge: out
                                                 {0.0f, 0.0f, 0.0f, 1.0f}},  // negative error: out
                                                {3, 5, 7, 100, 100}, {1, 2, 2, 1, -1}));
    Vec a1, a2, a3, a4, in, er;
    EXPECT_FALSE(m.PutSlicedD4MatrixToVectors(&a1, &a2, &a3, &a4, &in, &er));
    // 2 x 1 x 1 x 3 cells: axis 1 centres 0, 1; axis 4 centres 0, 1, 2.
    ASSERT_TRUE(m.MakeSlicedD4MatrixInner({-0.4, 1.4, 1}, {0, 0, 1}, {0, 0, 1}, {-0.4, 2.4, 1}, {-1, -1, -1, -1}));
    ASSERT_TRUE(m.PutSlicedD4MatrixToVectors(&a1, &a2, &a3, &a4, &in, &er, false));
    EXPECT_EQ(a1, Vec({0, 1}));
    EXPECT_EQ(a4, Vec({0, 1, 2}));
    // Axis 4 varies fastest here, unlike in the block files on disk. Index 3 is axis-1 bin 1 with
    // axis-4 bin 0, where 5 + 7 = 12 with error sqrt(4 + 4). Index 1 stays 0 because its point has
    // a negative error.
    EXPECT_EQ(in, Vec({0, 0, 3, 12, 0, 0}));
    EXPECT_DOUBLE_EQ(er[3], std::sqrt(8.0));
    // In this form an empty cell has intensity 0 and error -1e-10, and the text file shows the
    // same pair.
    EXPECT_EQ(er[0], -1e-10);
    // The last argument asks for averages: 12 over two points is 6. The text output is averaged as
    // well, with error sqrt(8) / 2 = 1.41421.
    ASSERT_TRUE(m.PutSlicedD4MatrixToVectors(&a1, &a2, &a3, &a4, &in, &er, true));
    EXPECT_EQ(in[3], 6.0);
    m.ClearSlicedD4MatrixInner();
    EXPECT_FALSE(m.PutSlicedD4MatrixToVectors(&a1, &a2, &a3, &a4, &in, &er));

    const std::string path = Path("inner.txt");
    ASSERT_TRUE(m.PutSlicedD4MatrixToText(path, {-0.4, 1.4, 1}, {0, 0, 1}, {0, 0, 1}, {-0.4, 2.4, 1},
                                          {-1, -1, -1, -1}));
    EXPECT_EQ(ReadBytes(path), "0, 0, 0, 0, 0, -1e-10\n0, 0, 0, 1, 0, -1e-10\n0, 0, 0, 2, 3, 1\n"
                               "1, 0, 0, 0, 6, 1.41421\n1, 0, 0, 1, 0, -1e-10\n1, 0, 0, 2, 0, -1e-10\n");
    EXPECT_FALSE(m.PutSlicedD4MatrixToVectors(&a1, &a2, &a3, &a4, &in, &er)) << "freed after writing";
    std::vector<std::string> log = LogOf([&] {
        EXPECT_FALSE(m.PutSlicedD4MatrixToText(dir + "/no/such/file", {0, 1, 1}, {0, 1, 1}, {0, 1, 1}, {0, 1, 1},
                                               {-1, -1, -1, -1}));
    });
    EXPECT_TRUE(Contains(log, "ERROR to open the given file path : " + dir + "/no/such/file"));
    EXPECT_FALSE(m.MakeSlicedD4MatrixInner({0, 1, 1}, {0, 1, 1}, {0, 1, 1}, {0, 1, 1}, {-1, -1}));
}

}  // namespace

// Bins are centred on whole multiples of the width, so edges lie half a width off them. A limit
// that falls on an edge opens no further bin: 0.95 to 1.05 in steps of 0.1 is the single bin
// around 1. A limit on a centre takes in that whole bin: 0 to 0.3 gives four bins, starting at
// -0.05. The division of a limit by the width may round to either side of a half, which these
// ranges are chosen to test.
TEST(D4Mat2Slice, RangesOfWholeWidthsGiveThatManyBins) {
    // One point at each of -1, 0, 1 and 3 along X; X ranges in widths of 0.1.
    VelkarisD4Matrix2 m;
    m.SetMemorySaving(false);
    m.SetAveragingOnSlice(false);
    // The intensities are distinct powers of two and the map sums, so the value in the first bin
    // tells which points fell into it.
    m.PutD4matPointer()->data->push_back(
        Points({{-1.0f, 0, 0, 0}, {0.0f, 0, 0, 0}, {1.0f, 0, 0, 0}, {3.0f, 0, 0, 0}}, {1, 2, 4, 8}, {1, 1, 1, 1}));
    struct Case {
        std::vector<Double> x;
        UInt4 bins;
        Double firstEdge, inFirst;
    } cases[] = {
        {{-1.05, -0.95, 0.1}, 1, -1.05, 1.0}, {{0.95, 1.05, 0.1}, 1, 0.95, 4.0},
        {{2.95, 3.05, 0.1}, 1, 2.95, 8.0},    {{-0.05, 0.05, 0.1}, 1, -0.05, 2.0},
        {{-0.25, 0.25, 0.1}, 5, -0.25, 1e100}, {{0.0, 0.3, 0.1}, 4, -0.05, 2.0},
        {{0.7, 1.3, 0.2}, 3, 0.7, 1e100},
    };
    for (const Case& c : cases) {
        ElementContainerArray eca;
        ASSERT_TRUE(m.Slice2d(&eca, c.x, {-1, 1, 2}, {-1, 1}, {-1, 1}, kTypes, {-1, -1, -1, -1}, kUnits))
            << c.x[0] << " " << c.x[1];
        ASSERT_EQ(eca.PutSize(), c.bins) << c.x[0] << " " << c.x[1];
        const std::vector<Double> xr = eca.PutPointer(0)->PutHeaderPointer()->PutDoubleVector("XRANGE");
        ASSERT_EQ(xr.size(), 2u);
        EXPECT_NEAR(xr[0], c.firstEdge, 1e-9) << c.x[0] << " " << c.x[1];
        EXPECT_NEAR(xr[1], c.firstEdge + c.x[2], 1e-9) << c.x[0] << " " << c.x[1];
        EXPECT_EQ(Cell(eca, 0, 0), c.inFirst) << c.x[0] << " " << c.x[1];
    }
}
