/*
 * Checks slicing of event or histogram data into planes, detector maps and lines, using small data
 * sets whose values encode their own position, so that an expected cell can be worked out by hand.
 * A plane needs a target first, then axis keys, then Slice or GetPlane; a detector map takes its
 * keys in its own call. GetLine works on the plane sliced last or on one handed over with
 * SetPlane. Rows of a result are containers and bins are vector entries, read through Cell.
 * Console texts are compared in full, so a change of wording in the slicer breaks these tests.
 */
#include "facility/slicing/YxaMatrixSlicer.hh"
#include "facility/slicing/tests/SlicingTestSupport.hh"
#include "facility/YxaPhysicalConstants.hh"

#include <cmath>

using namespace slicing_test;

namespace {

// nd detectors ("DETID" 100 + d) of np pixels; TOF edges 0 ... nt, value
// 10 d + p + t / 100 in TOF bin t, error 1.
ElementContainerMatrix Detectors(int nd, int np, int nt) {
    // PIXID restarts at 0 in each detector, so it equals the pixel index, while DETID is the
    // detector index plus 100. Detector 2, pixel 1 with nt = 4 holds 21, 21.01, 21.02 and 21.03,
    // whose mean is 21.015; the fraction shows which TOF bins were used.
    ElementContainerMatrix m;
    for (int d = 0; d < nd; ++d) {
        ElementContainerArray a;
        a.AddToHeader("DETID", 100 + d);
        for (int p = 0; p < np; ++p) {
            Vec y(nt), e(nt, 1.0);
            for (int t = 0; t < nt; ++t) y[t] = 10.0 * d + p + t / 100.0;
            ElementContainer ec = Spectrum(Edges(nt), y, e, "TOF", "Intensity", "Error");
            ec.AddToHeader("PIXID", p);
            a.Add(ec);
        }
        m.Add(a);
    }
    return m;
}

// Point data: one container holding the points (x, y, z) with values, and
// one more point far off every plane (a spectrum needs two X values).
ElementContainerArray Points(Vec x, Vec y, Vec z, Vec v, Vec e) {
    // The vectors are taken by value, so the caller's data stay as they were. At z = 1e6 the extra
    // point lies outside the slabs of thickness 1 around z = 0; its value of 1000 would stand out
    // in a cell if it were let in.
    x.push_back(0);
    y.push_back(0);
    z.push_back(1e6);
    v.push_back(1000);
    e.push_back(1);
    ElementContainer ec;
    ec.Add("x", x);
    ec.Add("y", y);
    ec.Add("z", z);
    ec.Add("Intensity", v);
    ec.Add("Error", e);
    ec.SetKeys("x", "Intensity", "Error");
    ElementContainerArray a;
    a.Add(ec);
    return a;
}

// One cell of a plane: row j, V bin k.
Double Cell(ElementContainerArray& plane, UInt4 j, UInt4 k, const char* key = "Intensity") {
    // j counts rows of the container passed in, including rows that were there before the slice.
    return plane(j)->Put(key)[k];
}

}  // namespace

// Follows the order of calls: without a target SetAxes fails and Slice complains of the data; with
// a target but no keys the complaint moves on to the keys. The keys refused earlier are accepted
// once the target is there.
TEST(YxaMatrixSlicer, NoTargetThenSetTarget) {
    YxaMatrixSlicer s;
    EXPECT_EQ(Stdout([&] { EXPECT_FALSE(s.SetAxes("", "", "TOF")); }), "");
    ElementContainerArray out;
    EXPECT_EQ(Stderr([&] { EXPECT_FALSE(s.Slice(&out, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 1, 1}, 1)); }),
              "YxaMatrixSlicer::Slice > There is no data to slice.\n");
    ElementContainerMatrix m = Detectors(2, 3, 4);
    s.SetTarget(&m);
    EXPECT_EQ(Stderr([&] { s.Slice(&out, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 1, 1}, 1); }),
              "YxaMatrixSlicer::Slice > Keys have not set yet.\n");
    EXPECT_TRUE(s.SetAxes("", "", "TOF"));
}

// An empty key stands for the index along that axis. The X and Y keys name header entries and Z a
// data vector, so TOF as X is refused, as is one key used for two axes or an empty Z. An unknown X
// key is no failure: the slicer prints a notice and falls back to the index.
TEST(YxaMatrixSlicer, AxisResolution) {
    ElementContainerMatrix m = Detectors(2, 3, 4);
    struct Case {
        const char* x;
        const char* y;
        const char* z;
        bool valid;
        const char* out;
    } cases[] = {
        {"", "", "TOF", true, ""},
        {"TOF", "", "", false, ""},
        {"DETID", "", "TOF", true, ""},
        {"", "PIXID", "TOF", true, ""},
        {"DETID", "PIXID", "TOF", true, ""},
        {"PIXID", "DETID", "TOF", true, ""},
        {"DETID", "DETID", "TOF", false, ""},
        {"", "", "", false, ""},
        {"nothing", "", "TOF", true, "YxaMatrixSlicer::SetAxes > KeyX(nothing) is not exist. Use index No\n"},
    };
    for (const Case& c : cases) {
        YxaMatrixSlicer s(&m);
        bool ok = false;
        // The inner capture swallows the error text of refused cases, leaving only standard output
        // for the comparison.
        std::string out = Stdout([&] { Stderr([&] { ok = s.SetAxes(c.x, c.y, c.z); }); });
        EXPECT_EQ(ok, c.valid) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(s.IsValid(), c.valid) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(out, c.out) << c.x << "," << c.y << "," << c.z;
    }
    YxaMatrixSlicer none(&m);
    EXPECT_EQ(Stderr([&] { none.SetAxes("", "", ""); }), "YxaMatrixSlicer::SetAxes > Failed.\n");
}

// Limits are widened to multiples of the step: -0.3 to 0.3 in steps of 0.25 becomes centres from
// -0.5 to 0.5, five in all. A range given in reverse yields the same rows.
TEST(YxaMatrixSlicer, RowsFollowTheBinRule) {
    ElementContainerArray a = Points({0.5}, {0}, {0}, {1}, {1});
    for (const Vec& range : {Vec{0, 1, 0.25}, Vec{1, 0, 0.25}}) {
        YxaMatrixSlicer s(&a);
        ASSERT_TRUE(s.SetAxes("x", "y", "z"));
        ElementContainerArray out;
        // The origin is the place of the first cell, so its y of -0.5 has to match the first V
        // centre. The point at y = 0 is 0.5 away, 0.5 / 0.25 = 2 steps, which puts it in bin 2,
        // centred on 0.
        ASSERT_TRUE(s.Slice(&out, {0, -0.5, 0}, {1, 0, 0}, {0, 1, 0}, range, {-0.3, 0.3, 0.25}, 1.0));
        ASSERT_EQ(out.PutSize(), 5u);
        ExpectVec(out.PutHeaderPointer()->PutDoubleVector("X"), {0, 0.25, 0.5, 0.75, 1.0}, "U centres");
        ExpectVec(out(0)->PutHeaderPointer()->PutDoubleVector("XRANGE"), {-0.125, 0.125}, "first row");
        ExpectVec(out(0)->Put("Y"), {-0.5, -0.25, 0, 0.25, 0.5}, "V centres");
        ExpectVec(out(0)->Put("Y_bin"), {-0.625, -0.375, -0.125, 0.125, 0.375, 0.625}, "V edges");
        EXPECT_EQ(out(0)->PutXKey(), "Y_bin");
        EXPECT_EQ(Cell(out, 2, 2), 1.0) << "the point at (0.5, 0), half a unit from the origin along v";
        EXPECT_EQ(Cell(out, 0, 0), 0.0) << "an empty cell";
        // An error of -1 tells an empty cell from one whose data really sum to 0.
        EXPECT_EQ(Cell(out, 0, 0, "Error"), -1.0) << "an empty cell";
    }
}

// Errors add in quadrature and averaging divides both results by the number of points: errors 3
// and 4 give 5 as a sum and 5 / 2 = 2.5 as an average. A point with value 1e100 or a negative
// error is left out of the count too, so {4, 1e100} averages to 4 and not to half of it.
TEST(YxaMatrixSlicer, CellRuleInBothModes) {
    struct Case {
        Vec v, e;
        bool average;
        Double value, error;
    } cases[] = {
        {{4}, {2}, true, 4, 2}, {{4}, {2}, false, 4, 2}, {{4, 6}, {3, 4}, true, 5, 2.5}, {{4, 6}, {3, 4}, false, 10, 5},
        {{4, 1e100}, {3, 4}, true, 4, 3}, {{4, 6}, {3, -1}, true, 4, 3},
    };
    for (const Case& c : cases) {
        const size_t n = c.v.size();
        // With every listed point at the origin, they share cell (0, 0).
        ElementContainerArray a = Points(Vec(n, 0.0), Vec(n, 0.0), Vec(n, 0.0), c.v, c.e);
        YxaMatrixSlicer s(&a);
        ASSERT_TRUE(s.SetAxes("x", "y", "z"));
        // Averaging is the default, so only the sum cases need a call.
        if (!c.average) s.SetSummationMode();
        ElementContainerArray out;
        ASSERT_TRUE(s.Slice(&out, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}, 1.0));
        EXPECT_NEAR(Cell(out, 0, 0), c.value, 1e-12) << c.v.size() << (c.average ? " average" : " sum");
        EXPECT_NEAR(Cell(out, 0, 0, "Error"), c.error, 1e-12);
    }
}

TEST(YxaMatrixSlicer, NearestBinAndSlabBoundary) {
    // u = -0.4, -0.6, 0.6 and 2.4 bins; z at exactly and beyond half the thickness.
    ElementContainerArray a = Points({-0.4, -0.6, 0.6, 2.4, 1.0, 1.0}, Vec(6, 0.0), {0, 0, 0, 0, 0.5, 0.5000001},
                                     {1, 2, 3, 4, 5, 6}, Vec(6, 1.0));
    YxaMatrixSlicer s(&a);
    ASSERT_TRUE(s.SetAxes("x", "y", "z"));
    // Summation makes each point's share of a cell visible: row 1 must be exactly 3 + 5, without
    // the 6 that lies just outside the slab.
    s.SetSummationMode();
    ElementContainerArray out;
    // The axis vectors have lengths 2 and 3 but give directions only. Were u divided by the length
    // 2, the point at 2.4 would land at 1.2 in row 1 instead of row 2.
    ASSERT_TRUE(s.Slice(&out, {0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 3, 1}, {0, 0, 1}, 1.0));
    ASSERT_EQ(out.PutSize(), 4u);
    EXPECT_EQ(Cell(out, 0, 0), 1.0) << "-0.4 bin goes to bin 0; -0.6 is dropped";
    EXPECT_EQ(Cell(out, 1, 0), 3.0 + 5.0) << "0.6 to bin 1, with the point at half the thickness";
    EXPECT_EQ(Cell(out, 2, 0), 4.0);
}

// The axes are valid here, so each refusal comes from the plane alone: parallel or zero axis
// vectors, a zero or negative step, a range without a step, and a range of 1e12 / 1e-3 = 1e15
// bins, which must be turned down before storage is sized for it.
TEST(YxaMatrixSlicer, RefusedPlanes) {
    ElementContainerArray a = Points({0}, {0}, {0}, {1}, {1});
    YxaMatrixSlicer s(&a);
    ASSERT_TRUE(s.SetAxes("x", "y", "z"));
    ElementContainerArray out;
    struct Case {
        Vec ux, uy, xr, yr;
        const char* line;
    } cases[] = {
        {{1, 0, 0}, {-2, 0, 0}, {0, 1, 1}, {0, 1, 1}, "YxaMatrixSlicer::GetPlane > 3 points are on a same line.\n"},
        {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 1, 1}, "YxaMatrixSlicer::GetPlane > 3 points are on a same line.\n"},
        {{1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 1}, "YxaMatrixSlicer::Slice > xrange is invalid.\n"},
        {{1, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 1, -1}, "YxaMatrixSlicer::Slice > yrange is invalid.\n"},
        {{1, 0, 0}, {0, 1, 0}, {0, 1}, {0, 1, 1}, "YxaMatrixSlicer::Slice > xrange is invalid.\n"},
        {{1, 0, 0}, {0, 1, 0}, {0, 1e12, 1e-3}, {0, 1e12, 1e-3}, "YxaMatrixSlicer::Slice > xrange is invalid.\n"},
    };
    for (const Case& c : cases) {
        bool ok = true;
        EXPECT_EQ(Stderr([&] { ok = s.Slice(&out, {0, 0, 0}, c.ux, c.uy, c.xr, c.yr, 1.0); }), c.line);
        EXPECT_FALSE(ok) << c.line;
    }
    // GetPlane takes the steps as separate arguments and two-value ranges, so here three values
    // are the error. The text names Slice although GetPlane was called.
    EXPECT_EQ(Stderr([&] { s.GetPlane(&out, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1, {0, 1, 1}, {0, 1}, 1.0); }),
              "YxaMatrixSlicer::Slice > xrange is invalid.\n");
    EXPECT_EQ(out.PutSize(), 0u);
}

// New rows are appended after those already in the output, so detector d ends up in row d + 1.
// Masked detectors and pixels still keep their places, as empty cells with error -1.
TEST(YxaMatrixSlicer, OutputKeepsEarlierRowsAndMasksAreSkipped) {
    ElementContainerMatrix m = Detectors(3, 2, 4);
    m(1)->AddToHeader("MASKED", 1);
    m(2, 1)->AddToHeader("MASKED", 1);
    YxaMatrixSlicer s(&m);
    ASSERT_TRUE(s.SetAxes("", "", "TOF"));
    ElementContainerArray out;
    out.Add(Spectrum({0, 1}, {1}, {1}));
    // GetPlane is given three points, not directions: the first is the origin and the others fix
    // the axes. Thickness 4 around TOF = 2 covers 0 to 4 and so takes in all four bin centres, 0.5
    // to 3.5.
    ASSERT_TRUE(s.GetPlane(&out, {0, 0, 2}, {2, 0, 2}, {0, 1, 2}, 1, 1, {0, 2}, {0, 1}, 4.0));
    ASSERT_EQ(out.PutSize(), 4u);
    EXPECT_NEAR(Cell(out, 1, 1), 1 + 0.015, 1e-12) << "detector 0, pixel 1, mean of TOF bins";
    EXPECT_EQ(Cell(out, 2, 0, "Error"), -1.0) << "masked detector";
    EXPECT_EQ(Cell(out, 3, 1, "Error"), -1.0) << "masked pixel";
    EXPECT_NEAR(Cell(out, 3, 0), 20.015, 1e-12);
}

TEST(YxaMatrixSlicer, DetectorMapPlain) {
    ElementContainerMatrix m = Detectors(4, 5, 10);
    YxaMatrixSlicer s(&m);
    ElementContainerArray map;
    // No SetAxes call comes before this, since the keys are passed along. The three bins hold
    // fractions 0.02, 0.03 and 0.04, hence the mean of 0.03.
    ASSERT_TRUE(s.GetPlaneAsDetectMap(&map, "", "", "TOF", {2, 5}));
    ASSERT_EQ(map.PutSize(), 4u);
    for (UInt4 i = 0; i < 4; ++i)
        for (UInt4 j = 0; j < 5; ++j) {
            // TOF bin centres 2.5, 3.5 and 4.5 lie in [2, 5].
            EXPECT_NEAR(Cell(map, i, j), 10.0 * i + j + 0.03, 1e-12) << i << "," << j;
            // Translates a map cell back to detector and pixel; in the plain layout the two pairs
            // are equal.
            EXPECT_EQ(s.PutDetectMapIndex(i, j), (std::vector<Int4>{Int4(i), Int4(j)}));
        }
    EXPECT_EQ(Stderr([&] { EXPECT_TRUE(s.PutDetectMapIndex(4, 0).empty()); }),
              "YxaMatrixSlicer::PutDetectorMapIndex > Failed Convert from [x][y] to (i,j) : index over\n");

    ElementContainerArray whole;
    // An empty range takes in all ten TOF bins: 11 plus the mean of 0 to 0.09 gives 11.045. The
    // DETID key changes the labels, not the order of rows.
    ASSERT_TRUE(s.GetPlaneAsDetectMap(&whole, "DETID", "", "TOF", Vec{}));
    EXPECT_NEAR(Cell(whole, 1, 1), 11.045, 1e-12) << "zrange of one value: the whole TOF vector";
    ExpectVec(whole.PutHeaderPointer()->PutDoubleVector("DETID"), {100, 101, 102, 103}, "detector labels");

    EXPECT_EQ(Stderr([&] { EXPECT_FALSE(s.GetPlaneAsDetectMap(&whole, "", "", "Energy", {0, 1})); }),
              "YxaMatrixSlicer::GetPlaneAsDetectMap > No keyZ in data (Energy)\n");
    // TOF is a data vector and not a header entry, so it cannot label detectors.
    EXPECT_FALSE(s.GetPlaneAsDetectMap(&whole, "TOF", "", "TOF", {0, 1}));
    ElementContainerMatrix one = Detectors(1, 5, 4);
    YxaMatrixSlicer single(&one);
    // A matrix with a single detector is refused even with good keys.
    Stderr([&] { EXPECT_FALSE(single.GetPlaneAsDetectMap(&whole, "", "", "TOF", {0, 1})); });
}

// Banks of 2 and 3 detectors are laid out with one masked separator row between them, 2 + 1 + 3 =
// 6 rows. Detector 2 therefore sits in row 3, and cells of row 2 translate to (-1, -1).
TEST(YxaMatrixSlicer, DetectorMapBankLayout) {
    ElementContainerMatrix m = Detectors(5, 3, 4);
    m.AddToHeader("BANKIDLIST", std::vector<Int4>{1, 2});
    m.AddToHeader("BANKSIZELIST", std::vector<Int4>{2, 3});
    const int bank[5] = {1, 1, 2, 2, 2}, slot[5] = {0, 1, 0, 1, 2};
    for (int d = 0; d < 5; ++d) {
        m(d)->AddToHeader("BANKID", bank[d]);
        m(d)->AddToHeader("INDEXINBANK", slot[d]);
    }
    YxaMatrixSlicer s(&m);
    ElementContainerArray map;
    ASSERT_TRUE(s.GetPlaneAsDetectMap(&map, "", "", "TOF", {0, 4}));
    ASSERT_EQ(map.PutSize(), 6u);
    // The separator shares its lower limit of 1.5 with the first row of the next bank, so it does
    // not shift the labels of the detectors behind it.
    const Vec lows = {-0.5, 0.5, 1.5, 1.5, 2.5, 3.5};
    for (UInt4 r = 0; r < 6; ++r)
        EXPECT_EQ(map(r)->PutHeaderPointer()->PutDoubleVector("XRANGE")[0], lows[r]) << r;
    EXPECT_EQ(map(2)->PutHeaderPointer()->PutInt4("MASKED"), 1);
    EXPECT_EQ(map.PutHeaderPointer()->PutInt4Vector("BANKSEPARATOR"), (std::vector<Int4>{1, 2}));
    EXPECT_EQ(s.PutDetectMapIndex(2, 1), (std::vector<Int4>{-1, -1}));
    EXPECT_EQ(s.PutDetectMapIndex(3, 2), (std::vector<Int4>{2, 2}));
    EXPECT_NEAR(Cell(map, 3, 2), 22.015, 1e-12);

    ElementContainerArray plain;
    // The last argument turns the bank layout off, leaving one row per detector. This call also
    // replaces the index table of the map before.
    ASSERT_TRUE(s.GetPlaneAsDetectMap(&plain, "", "", "TOF", {0, 4}, false));
    EXPECT_EQ(plain.PutSize(), 5u);

    // One size for two bank ids must be refused. The slicer is not given the matrix again, so it
    // has to read these headers at each call.
    m.PutHeaderPointer()->OverWrite("BANKSIZELIST", std::vector<Int4>{2});
    ElementContainerArray bad;
    EXPECT_EQ(Stderr([&] { EXPECT_FALSE(s.GetPlaneAsDetectMap(&bad, "", "", "TOF", {0, 4})); }),
              "YxaMatrixSlicer::GetPlaneAsDetectMap >> invalid Bank Id List in given data.\n");
    EXPECT_EQ(bad.PutSize(), 0u);
    // Row 5 existed in the bank map but not in the plain one with rows 0 to 4, so an empty answer
    // shows that the bank table is no longer in use.
    EXPECT_EQ(s.PutDetectMapIndex(5, 0).size(), 0u) << "the table of the plain map is kept";
}

TEST(YxaMatrixSlicer, LineOfAPlane) {
    YxaMatrixSlicer s;
    EXPECT_EQ(Stderr([&] { EXPECT_EQ(s.GetLine(Vec{0, 0}, Vec{3, 0}, 1, 1).PutSize(), 0u); }),
              "YxaMatrixSlicer::GetLine > There is no valid plane.\n");
    // A plane of 5 rows at u = 0 ... 4 and point data along v.
    ElementContainerArray plane;
    // The U header gives the position of each row, and the X values of a row give its positions
    // along v.
    plane.AddToHeader("U", Vec{0, 1, 2, 3, 4});
    for (int r = 0; r < 5; ++r) plane.Add(Spectrum({-0.4, 0.0, 0.6}, {1.0 + r, 10, 100}, {1, 1, 1}));
    s.SetPlane(&plane);
    s.SetLineKeys("L", "I");
    // The arguments are start, end, step and width. With width 0.1 the points at v = -0.4 and 0.6
    // are too far from the line, and the row at u = 4 lies beyond its end.
    ElementContainer line = s.GetLine(Vec{0, 0}, Vec{3, 0}, 1, 0.1);
    ExpectVec(line.Put("L"), {0, 1, 2, 3}, "positions");
    ExpectVec(line.Put("I"), {10, 10, 10, 10}, "the value at v = 0 of each row");
    ExpectVec(line.PutHeaderPointer()->PutDoubleVector("ENDPOINT"), {3, 0}, "end");

    ElementContainer across = s.GetLine(Vec{0, -2}, Vec{0, 1}, 1, 0.1);
    // Row u = 0 only; t = 1.6 and 2.0 go to position 2, t = 2.6 to position 3.
    ExpectVec(across.Put("I"), {0, 0, 5.5, 100}, "nearest positions");
    // Position 2 averages 1 and 10 to 5.5 with error sqrt(1 + 1) / 2. Empty positions of a line
    // carry error 0, unlike the -1 of empty plane cells.
    ExpectVec(across.Put("Error"), {0, 0, std::sqrt(2.0) / 2, 1}, "empty positions hold 0 and 0");
    // A zero step and a line of no length both give an empty container.
    Stderr([&] { EXPECT_EQ(s.GetLine(Vec{0, 0}, Vec{3, 0}, 0, 1).PutSize(), 0u); });
    Stderr([&] { EXPECT_EQ(s.GetLine(Vec{0, 0}, Vec{0, 0}, 1, 1).PutSize(), 0u); });
}

// Each 6e99 is below the mask value of 1e100, but their sum of 1.2e100 is not. Such a position
// skips both the division and the square root, so its error is 1 + 1 = 2 in either mode, while row
// 0 gives sqrt(9 + 16) = 5, or 2.5 averaged.
TEST(YxaMatrixSlicer, LineSumsAndKeepsAnOverflowingSumRaw) {
    // Rows at u = 0, 1, 2, each with two points near v = 0; row 2 masked.
    ElementContainerArray plane;
    plane.AddToHeader("U", Vec{0, 1, 2});
    plane.Add(Spectrum({-0.2, 0.1}, {1, 2}, {3, 4}));
    plane.Add(Spectrum({-0.2, 0.1}, {6e99, 6e99}, {1, 1}));
    plane.Add(Spectrum({-0.2, 0.1}, {7, 8}, {1, 1}));
    plane(2)->AddToHeader("MASKED", 1);
    struct Case {
        bool average;
        Vec y, e;
    } cases[] = {
        {false, {3, 1.2e100, 0}, {5, 2, 0}},
        {true, {1.5, 1.2e100, 0}, {2.5, 2, 0}},
    };
    for (const Case& c : cases) {
        // A new slicer for each case keeps summation mode from carrying over.
        YxaMatrixSlicer s;
        s.SetPlane(&plane);
        if (!c.average) s.SetSummationMode();
        ElementContainer line = s.GetLine(Vec{0, 0}, Vec{2, 0}, 1, 0.5);
        const std::string mode = c.average ? "average" : "sum";
        ExpectVec(line.PutX(), {0, 1, 2}, mode + ": positions");
        ASSERT_EQ(line.PutY().size(), 3u);
        EXPECT_NEAR(line.PutY()[0], c.y[0], 1e-12) << mode;
        EXPECT_DOUBLE_EQ(line.PutY()[1], c.y[1]) << mode << ": a sum at the mask value stays as it is";
        EXPECT_EQ(line.PutY()[2], c.y[2]) << mode << ": a masked row adds nothing";
        ExpectVec(line.PutE(), c.e, mode + ": errors (the raw squared sum where the sum overflows)");
    }
}

TEST(YxaMatrixSlicer, LineOfASlicedPlaneUsesBinCentres) {
    ElementContainerArray a = Points({0, 1, 2}, {1, 1, 1}, {0, 0, 0}, {5, 6, 7}, {1, 1, 1});
    YxaMatrixSlicer s(&a);
    ASSERT_TRUE(s.SetAxes("x", "y", "z"));
    ElementContainerArray out;
    ASSERT_TRUE(s.Slice(&out, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 2, 1}, {0, 2, 1}, 1.0));
    // Slice has made its plane the current one, so SetPlane is not needed. The row bins are keyed
    // by edges, but the bin of v = 1 starts at 0.5; only its centre lies on the line.
    ElementContainer line = s.GetLine(Vec{0, 1}, Vec{2, 1}, 1, 0.5);
    // "Y" here names the values of the line, not the V centres of a plane row.
    ExpectVec(line.Put("Y"), {5, 6, 7}, "the row of v = 1");
}

// In doubles 0.3 / 0.1 comes out just under 3, so a plain floor would start at 0.2 and add a row.
// The cases pin the count where limits are whole multiples of the step, also for negative limits.
TEST(YxaMatrixSlicer, RangesOfWholeStepsGiveThatManyBins) {
    ElementContainerArray a = Points({0.3, 0.6, 1.0}, {0, 0, 0}, {0, 0, 0}, {5, 6, 7}, {1, 1, 1});
    YxaMatrixSlicer s(&a);
    ASSERT_TRUE(s.SetAxes("x", "y", "z"));
    // Rows are centred on the multiples of the step from the one at or below
    // the lower limit to the first not below the upper one.
    struct Case {
        Vec xrange;
        Vec centres;
    } cases[] = {
        {{0.3, 0.5, 0.1}, {0.3, 0.4, 0.5}},
        {{0.3, 0.6, 0.1}, {0.3, 0.4, 0.5, 0.6}},
        {{0.7, 1.3, 0.1}, {0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.3}},
        {{-0.9, -0.6, 0.1}, {-0.9, -0.8, -0.7, -0.6}},
        {{0.0, 0.3, 0.1}, {0.0, 0.1, 0.2, 0.3}},
    };
    for (const Case& c : cases) {
        ElementContainerArray out;
        ASSERT_TRUE(s.Slice(&out, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, c.xrange, {0, 0, 1}, 1.0));
        const Vec u = out.PutHeaderPointer()->PutDoubleVector(0u);
        ASSERT_EQ(u.size(), c.centres.size()) << c.xrange[0] << ".." << c.xrange[1];
        for (size_t k = 0; k < u.size(); ++k) EXPECT_NEAR(u[k], c.centres[k], 1e-12) << c.xrange[0] << " row " << k;
        EXPECT_EQ(out.PutSize(), c.centres.size()) << c.xrange[0] << ".." << c.xrange[1];
    }
    // The line positions of a whole number of bins end on the end point.
    ElementContainer line = s.GetLine(Vec{0, 0}, Vec{0.9, 0}, 0.3, 0.1);
    // A length of 0.9 in steps of 0.3 must give four positions, with neither the end point lost
    // nor a fifth one added by rounding.
    ExpectVec(line.Put(line.PutXKey()), {0, 0.3, 0.6, 0.9}, "positions");
}

// The result holds a lower and upper limit for each of X, Y and Z in turn. Masking one pixel does
// not narrow the ranges here, as the other detectors also have a pixel 0.
TEST(YxaMatrixSlicer, AxisRanges) {
    ElementContainerMatrix m = Detectors(3, 4, 5);
    m(0, 0)->AddToHeader("MASKED", 1);
    YxaMatrixSlicer s(&m);
    EXPECT_EQ(Stderr([&] { EXPECT_TRUE(s.PutAllAxesRanges().empty()); }),
              "YxaMatrixSlicer::PutAllAxesRanges > Keys have not set yet.\n");
    ASSERT_TRUE(s.SetAxes("", "", "TOF"));
    ExpectVec(s.PutAllAxesRanges(), {0, 2, 0, 3, 0, 5}, "indices and the outer TOF edges");
    // Keys passed in take the place of those set before.
    ExpectVec(s.PutAllAxesRanges("DETID"), {100, 102, 0, 3, 0, 5}, "detector key");
    // The keys go through SetAxes, which is why its message comes first.
    EXPECT_EQ(Stderr([&] { EXPECT_TRUE(s.PutAllAxesRanges("TOF", "", "").empty()); }),
              "YxaMatrixSlicer::SetAxes > Failed.\nYxaMatrixSlicer::PutAllAxesRanges > Keys are invalid.\n");
}

// A single array can be sliced along header keys as a matrix can, but a detector map of it is
// refused.
TEST(YxaMatrixSlicer, ArrayTargetWithHeaderAxesStaysAnArray) {
    ElementContainerMatrix m = Detectors(1, 4, 3);
    ElementContainerArray a = *m(0);
    YxaMatrixSlicer s(&a);
    ASSERT_TRUE(s.SetAxes("DETID", "PIXID", "TOF"));
    ElementContainerArray out;
    // Positions are header values now, so the origin is at 100 and the range from 100 to 100 gives
    // one row. Thickness 3 around 1.5 covers all three TOF bins: 2 plus the mean of 0, 0.01 and
    // 0.02 is 2.01.
    ASSERT_TRUE(s.GetPlane(&out, {100, 0, 1.5}, {101, 0, 1.5}, {100, 1, 1.5}, 1, 1, {100, 100}, {0, 3}, 3.0));
    ASSERT_EQ(out.PutSize(), 1u);
    EXPECT_NEAR(Cell(out, 0, 2), 2.01, 1e-12);
    ExpectVec(s.PutAllAxesRanges(), {100, 100, 0, 3, 0, 3}, "ranges of the array");
    ElementContainerArray map;
    Stderr([&] { EXPECT_FALSE(s.GetPlaneAsDetectMap(&map, "", "", "TOF", {0, 3})); });
}
