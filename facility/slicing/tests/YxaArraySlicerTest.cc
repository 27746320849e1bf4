/*
 * Synthetic maps are loaded into YxaArraySlicer and cut along X, along Y or along a slanted line,
 * and the edges, values, errors, labels and messages are checked. Rectangular maps use numbers
 * small enough to work out by hand. Powder maps have curved |Q| boundaries, so two reference
 * routines here recompute every bin from the boundaries and cells that the slicer itself hands
 * out; they check the cutting, while one boundary is checked separately from the scattering angle.
 * Building a powder slicer prints a notice, which is why those objects are created inside an
 * output capture and held by a pointer.
 */
#include "facility/slicing/YxaArraySlicer.hh"
#include "facility/slicing/tests/SlicingTestSupport.hh"
#include "facility/YxaHeader.hh"
#include "facility/YxaPhysicalConstants.hh"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace slicing_test;

namespace {

// Index map: 10 containers, rows 0 ... 100 (X edges), value 100 c + r,
// error 1.
ElementContainerArray IndexMap(size_t columns = 10) {
    // A value names its own cell: 207 is column 2, row 7. This stays unique because there are only
    // 100 rows.
    ElementContainerArray a;
    a.AddToHeader("RUNNUMBER", std::string("SIK000042"));
    for (size_t c = 0; c < columns; ++c) {
        Vec y(100), e(100, 1.0);
        for (size_t r = 0; r < 100; ++r) y[r] = 100.0 * c + r;
        a.Add(Spectrum(Edges(100), y, e, "TOF", "Intensity", "Error"));
    }
    return a;
}

// Energy-transfer spectra of a powder: edges -10 ... 40 meV, one container per
// angle (degrees), value 1 + angle / 100, error 0.1. A negative angle masks
// the container.
ElementContainerArray Powder(const Vec& angles, Double Ei) {
    // Both array headers matter. The same array with Ei = 0 is taken as a rectangular map, as one
    // of the tests shows.
    ElementContainerArray a;
    a.AddToHeader("SAMPLETYPE", std::string("Powder"));
    a.AddToHeader("Ei", Ei);
    for (Double ang : angles) {
        // The absolute value keeps the data of a masked container positive; only the sign of the
        // angle decides whether it is masked.
        ElementContainer ec = Spectrum(Edges(50, -10.0), Vec(50, 1.0 + std::fabs(ang) / 100.0), Vec(50, 0.1),
                                       "Energy", "Intensity", "Error");
        if (ang < 0)
            ec.AddToHeader("MASKED", 1);
        else
            ec.AddToHeader("PixelPolarAngle", Vec{ang, 1.0});
        a.Add(ec);
    }
    return a;
}

// Row r1 is not included: Column(3, 20, 30) holds 320 ... 329, the ten rows between the edges 20
// and 30.
Vec Column(size_t c, size_t r0, size_t r1) {
    Vec v;
    for (size_t r = r0; r < r1; ++r) v.push_back(100.0 * c + r);
    return v;
}

// The list must not be empty, since the sum is divided by its length.
Double Mean(const Vec& v) {
    Double s = 0;
    for (Double d : v) s += d;
    return s / v.size();
}

}  // namespace

// Centres become edges at their midpoints, and the outer edges lie half a step outside: 10, 20, 30
// give 5, 15, 25, 35. A single centre gets a width of 1, and without a header the container index
// supplies the edges.
TEST(YxaArraySlicer, XEdgesFromHeadersAndKeys) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, Double> > headers;  // key "Xaxis" or "pos"
        const char* keyX;
        Vec edges;
    } cases[] = {
        {"Xaxis 10 20 30", {{"Xaxis", 10}, {"Xaxis", 20}, {"Xaxis", 30}}, "", {5, 15, 25, 35}},
        {"Xaxis 10 20", {{"Xaxis", 10}, {"Xaxis", 20}}, "", {5, 15, 25}},
        {"one Xaxis centre", {{"Xaxis", 10}}, "", {9.5, 10.5}},
        {"index", {{"", 0}, {"", 0}, {"", 0}}, "", {0, 1, 2, 3}},
        {"key 3 1 2", {{"pos", 3}, {"pos", 1}, {"pos", 2}}, "pos", {0.5, 1.5, 2.5, 3.5}},
    };
    for (const Case& c : cases) {
        ElementContainerArray a;
        for (size_t i = 0; i < c.headers.size(); ++i) {
            ElementContainer ec = Spectrum({0, 1, 2}, {Double(i), Double(i)}, {1, 1});
            if (std::string(c.headers[i].first) != "") ec.AddToHeader(c.headers[i].first, c.headers[i].second);
            a.Add(ec);
        }
        YxaArraySlicer s(&a, c.keyX);
        ASSERT_FALSE(s.IsInvalid()) << c.name;
        ExpectVec(s.PutXbin(), c.edges, c.name);
        // The positions 3, 1, 2 are sorted, so the container with position 1, which holds the
        // value 1, becomes column 0.
        if (std::string(c.keyX) == "pos") ExpectVec(s.PutIntensity()[0], {1, 1}, "column 0 holds value 1");
    }
}

// In the map a mask appears as the intensity YXA_MASKVALUE with a negative error. For a masked
// container this covers every row, although its own errors were 1.
TEST(YxaArraySlicer, MaskedPointsAndContainersInTheMap) {
    ElementContainerArray a;
    a.Add(Spectrum({0, 1, 2}, {3, 4}, {1, -1}));
    ElementContainer m = Spectrum({0, 1, 2}, {3, 4}, {1, 1});
    m.AddToHeader("MASKED", 1);
    a.Add(m);
    YxaArraySlicer s(&a);
    ExpectVec(s.PutIntensity()[0], {3, YXA_MASKVALUE}, "masked point");
    ExpectVec(s.PutError()[0], {1, -1}, "its error kept");
    ExpectVec(s.PutIntensity()[1], {YXA_MASKVALUE, YXA_MASKVALUE}, "masked container");
    ExpectVec(s.PutError()[1], {-1, -1}, "masked container errors");
}

// A key that cannot be used makes the call return false. An unknown key is reported on standard
// output, a key already taken by the intensity on standard error. Later calls are not affected:
// two empty keys succeed after three refusals.
TEST(YxaArraySlicer, SetAxesReportsKeysItCannotUse) {
    ElementContainerArray a = IndexMap(3);
    YxaArraySlicer s(&a);
    EXPECT_EQ(Stdout([&] { EXPECT_FALSE(s.SetAxes("nothing", "")); }), "YxaArraySlicer::Given KeyX (nothing) is ignored.\n");
    EXPECT_EQ(Stderr([&] { EXPECT_FALSE(s.SetAxes("", "Intensity")); }),
              "YxaArraySlicer::keyY(Intensity) is used as Intensity \n");
    EXPECT_EQ(Stdout([&] { EXPECT_FALSE(s.SetAxes("", "nothing")); }), "YxaArraySlicer::Given KeyY (nothing) is ignored.\n");
    EXPECT_TRUE(s.SetAxes("", ""));
    YxaArraySlicer empty;
    Stderr([&] { EXPECT_FALSE(empty.SetAxes("x", "y")); });
    ElementContainerArray none;
    YxaArraySlicer onEmpty(&none);
    EXPECT_TRUE(onEmpty.IsInvalid());
    Stderr([&] { EXPECT_FALSE(onEmpty.SetAxes("x", "")); });
}

TEST(YxaArraySlicer, YAxisFromTheArrayHeader) {
    ElementContainerArray a = IndexMap(2);
    a.AddToHeader("rows", Edges(100, 0.0, 0.5));
    YxaArraySlicer s(&a);
    ASSERT_TRUE(s.SetAxes("", "rows"));
    // There is one list of row edges per column. 101 values for 100 rows are taken as edges, and
    // reading column 1 shows that the array's vector serves more than the first column.
    ExpectVec(s.PutYbins()[1], Edges(100, 0.0, 0.5), "row edges");
}

TEST(YxaArraySlicer, AxesFromVectorsOfTheArrayHeader) {
    // 3 containers of 2 rows; container i holds the value i. A vector with a
    // value per container (row) gives centres, one more gives edges.
    ElementContainerArray a;
    // Equal values within a container make it easy to see which one ended up as the first column.
    for (int i = 0; i < 3; ++i) a.Add(Spectrum({0, 1, 2}, {Double(i), Double(i)}, {1, 1}));
    a.AddToHeader("xi", std::vector<Int4>{30, 10, 20});
    a.AddToHeader("xd", Vec{3, 1, 2});
    a.AddToHeader("xie", std::vector<Int4>{0, 1, 2, 4});
    a.AddToHeader("xde", Vec{0, 2, 3, 7});
    // Two values for three containers are neither centres (3) nor edges (4). In the same way, four
    // values in "ylong" fit neither two rows nor three row edges.
    a.AddToHeader("xshort", Vec{1, 2});
    a.AddToHeader("yi", std::vector<Int4>{1, 3});
    a.AddToHeader("yd", Vec{1, 3});
    a.AddToHeader("yie", std::vector<Int4>{0, 1, 5});
    a.AddToHeader("yde", Vec{0, 0.5, 2});
    a.AddToHeader("ylong", Vec{0, 1, 2, 3});
    struct Case {
        const char* keyX;
        const char* keyY;
        bool ok;
        Vec xEdges, yEdges, firstColumn;
    } cases[] = {
        {"xi", "", true, {5, 15, 25, 35}, {0, 1, 2}, {1, 1}},
        {"xd", "", true, {0.5, 1.5, 2.5, 3.5}, {0, 1, 2}, {1, 1}},
        {"xie", "", true, {0, 1, 2, 4}, {0, 1, 2}, {0, 0}},
        {"xde", "", true, {0, 2, 3, 7}, {0, 1, 2}, {0, 0}},
        {"", "yi", true, {0, 1, 2, 3}, {0, 2, 4}, {0, 0}},
        {"", "yd", true, {0, 1, 2, 3}, {0, 2, 4}, {0, 0}},
        {"", "yie", true, {0, 1, 2, 3}, {0, 1, 5}, {0, 0}},
        {"", "yde", true, {0, 1, 2, 3}, {0, 0.5, 2}, {0, 0}},
        {"xshort", "", false, {0, 1, 2, 3}, {0, 1, 2}, {0, 0}},
        {"", "ylong", false, {0, 1, 2, 3}, {0, 1, 2}, {0, 0}},
    };
    // Centres are sorted together with their containers: 30, 10, 20 puts container 1 first, hence
    // the first column {1, 1}. Edge vectors leave the order alone. After a refused key the map
    // still has its index columns and the edges of the containers.
    for (const Case& c : cases) {
        YxaArraySlicer s(&a);
        bool ok = false;
        Stdout([&] { ok = s.SetAxes(c.keyX, c.keyY); });
        const std::string name = std::string(c.keyX) + "/" + c.keyY;
        EXPECT_EQ(ok, c.ok) << name;
        ExpectVec(s.PutXbin(), c.xEdges, name + ": X edges");
        ExpectVec(s.PutYbins()[0], c.yEdges, name + ": row edges");
        ExpectVec(s.PutIntensity()[0], c.firstColumn, name + ": first column");
    }
}

// The band 20 ... 30 covers rows 20 to 29. The integral is given its limits in reverse and must
// produce the same band and an ordered label. For column 3 the average is 324.5 and the integral
// 3245, with errors sqrt(10) / 10 and sqrt(10).
TEST(YxaArraySlicer, CutAlongXAveragesAndSumsTheBand) {
    ElementContainerArray a = IndexMap();
    YxaArraySlicer s(&a);
    ElementContainer ave, sum;
    ASSERT_TRUE(s.CutAlongX(&ave, 20, 30, true));
    ASSERT_TRUE(s.CutAlongX(&sum, 30, 20, false));
    ExpectVec(ave.PutX(), Edges(10), "edges");
    EXPECT_EQ(ave.PutXKey(), "Xvalue");
    EXPECT_EQ(ave.PutHeaderPointer()->PutString("Label"), "Ave of 20.000 to 30.000");
    EXPECT_EQ(ave.PutHeaderPointer()->PutString("RUNNUMBER"), "SIK000042");
    EXPECT_EQ(sum.PutHeaderPointer()->PutString("Label"), "Integ 20.000 to 30.000");
    for (size_t c = 0; c < 10; ++c) {
        const Vec band = Column(c, 20, 30);
        EXPECT_NEAR(ave.PutY()[c], Mean(band), 1e-9) << c;
        EXPECT_NEAR(ave.PutE()[c], std::sqrt(10.0) / 10, 1e-12) << c;
        EXPECT_NEAR(sum.PutY()[c], Mean(band) * 10, 1e-9) << c;
        EXPECT_NEAR(sum.PutE()[c], std::sqrt(10.0), 1e-12) << c;
    }
}

TEST(YxaArraySlicer, MaskRectanglesAndTheirClearing) {
    ElementContainerArray a = IndexMap();
    YxaArraySlicer s(&a);
    EXPECT_EQ(Stdout([&] { s.SetMask(3, 20, 5, 29.5); }), "YxaArraySlicer::SetMask > _numMask= 1\n");
    // This second rectangle lies at the corner of the map, far from rows 20 to 29, and so does not
    // alter the cut below.
    Stdout([&] { s.SetMask(0, 0, 0, 0); });
    ElementContainer ec;
    ASSERT_TRUE(s.CutAlongX(&ec, 20, 30));
    for (size_t c = 0; c < 10; ++c) {
        // Column 2 is masked as well, because its upper edge 3 touches the rectangle. Row 29
        // contains 29.5, so these columns lose all ten rows of the band and are left with the mask
        // value and error 0.
        const bool masked = c >= 2 && c <= 5;
        EXPECT_EQ(ec.PutY()[c], masked ? YXA_MASKVALUE : Mean(Column(c, 20, 30))) << c;
        if (masked) {
            EXPECT_EQ(ec.PutE()[c], 0.0) << c;
        }
    }
    // Clearing brings back the original values and restarts the count, so the next rectangle is
    // number 1 again.
    s.ClearMask();
    ElementContainer back;
    ASSERT_TRUE(s.CutAlongX(&back, 20, 30));
    EXPECT_NEAR(back.PutY()[3], Mean(Column(3, 20, 30)), 1e-9);
    EXPECT_EQ(Stdout([&] { s.SetMask(0, 0, 0, 0); }), "YxaArraySlicer::SetMask > _numMask= 1\n");
}

// The limits come in reverse and fall inside columns 2 and 4. Both of these count in full,
// together with column 3: row 7 is (207 + 307 + 407) / 3 = 307, with error sqrt(3) / 3.
TEST(YxaArraySlicer, CutAlongYAddsColumnsRowByRow) {
    ElementContainerArray a = IndexMap();
    YxaArraySlicer s(&a);
    ElementContainer ec;
    ASSERT_TRUE(s.CutAlongY(&ec, 4.5, 2.5));
    EXPECT_EQ(ec.PutHeaderPointer()->PutString("Label"), "Ave of 2.500 to 4.500");
    EXPECT_EQ(ec.PutXKey(), "TOF");
    ExpectVec(ec.PutX(), Edges(100), "row edges");
    EXPECT_NEAR(ec.PutY()[7], (207 + 307 + 407) / 3.0, 1e-9);
    EXPECT_NEAR(ec.PutE()[7], std::sqrt(3.0) / 3, 1e-12);
}

// The arguments are x0, y0, x1, y1. A region that sticks out is clamped, -5 to 0, while one wholly
// beyond the last edge 10 is refused and takes no slot, so the next accepted region becomes number
// 1.
TEST(YxaArraySlicer, ClipRegionsClampRefuseAndKeepTheirOrder) {
    ElementContainerArray a = IndexMap();
    YxaArraySlicer s(&a);
    s.SetClipRegion(-5, 0, 3, 10);
    EXPECT_EQ(Stderr([&] { s.SetClipRegion(20, 0, 30, 10); }), "YxaArraySlicer::SetClipRegion > Out of index range!!\n");
    s.SetClipRegion(5, 50, 7, 60);
    EXPECT_EQ(s.PutNumOfClipRegions(), 2u);
    ElementContainerArray out;
    // The last argument picks the direction: 1 cuts along X, 0 along Y.
    ASSERT_TRUE(s.ExecInteg(&out, true, 1));
    ASSERT_EQ(out.PutSize(), 2u);
    ExpectVec(out(0)->PutX(), {0, 1, 2, 3}, "clamped to the first edge");
    ExpectVec(out(1)->PutX(), {5, 6, 7}, "second region");
    EXPECT_EQ(Stderr([&] { s.SetClipRegion(3, 0, 1, 10); }), "YxaArraySlicer::SetClipRegion > Range error!!\n");

    ElementContainer ec;
    ASSERT_TRUE(s.CutAlongX(&ec, 0, 10));
    EXPECT_EQ(s.PutNumOfClipRegions(), 1u) << "a one-call cut replaces the regions";
}

// The first region lies within row 10 and the second also has no width in X. A region without a
// result still gets an empty container, so output k keeps belonging to region k.
TEST(YxaArraySlicer, AYCutOfOneRowGivesNothing) {
    ElementContainerArray a = IndexMap();
    YxaArraySlicer s(&a);
    s.SetClipRegion(2.5, 10, 4.5, 10.5);
    s.SetClipRegion(2.5, 10, 2.5, 10.5);
    ElementContainerArray out = s.ExecInteg(true, 0);
    ASSERT_EQ(out.PutSize(), 2u);
    EXPECT_EQ(out(0)->PutSize(), 0u);
    ElementContainerArray x = s.ExecInteg(true, 1);
    EXPECT_EQ(x(1)->PutSize(), 0u) << "no X edge inside a zero-width band";
}

// The line has length 5, so bins of 1 give the positions 0 ... 5. The arguments after the two
// points are the full width and the bin.
TEST(YxaArraySlicer, DiagonalCutPositionsAndLabel) {
    ElementContainerArray a = IndexMap();
    YxaArraySlicer s(&a);
    ElementContainer ec;
    ASSERT_TRUE(s.CutDiagonal(&ec, 0, 0, 3, 4, 1.0, 1.0));
    ExpectVec(ec.PutX(), {0, 1, 2, 3, 4, 5}, "positions");
    EXPECT_EQ(ec.PutXKey(), "Xval");
    EXPECT_EQ(ec.PutHeaderPointer()->PutString("Label"), "Average of (0.000,0.000) to (3.000,4.000)");
    // Cell (0.5, 0.5) lies at t = 0.7 on the line: position 1.
    EXPECT_NE(ec.PutY()[1], YXA_MASKVALUE);

    // A line of a whole number of bins ends on its end point however the
    // steps round (0.3 + 0.3 + 0.3 falls short of 0.9).
    ElementContainer tenths;
    ASSERT_TRUE(s.CutDiagonal(&tenths, 0, 0, 0.9, 0, 1.0, 0.3));
    ExpectVec(tenths.PutX(), {0, 0.3, 0.6, 0.9}, "positions of a 0.9 line in steps of 0.3");

    ElementContainer zero;
    // A line of length 0 still yields one position. The nearest cell centres are about 0.71 away,
    // beyond the half width of 0.5, so the position is empty and is marked by the mask value and
    // error -1.
    ASSERT_TRUE(s.CutDiagonal(&zero, 2, 2, 2, 2, 1.0, 1.0));
    ExpectVec(zero.Put("Xval"), {0}, "one position");
    ExpectVec(zero.Put("Intensity"), {YXA_MASKVALUE}, "empty position");
    ExpectVec(zero.Put("Error"), {-1}, "its error");

    ElementContainer refused;
    // With a bin of 0 the test leaves the return value open: false passes, and so does true with
    // nothing in the container. What it insists on is the empty container.
    EXPECT_FALSE(s.CutDiagonal(&refused, 0, 0, 3, 4, 1.0, 0.0) && refused.PutSize() > 0);
    EXPECT_EQ(refused.PutSize(), 0u);
    ElementContainer byValue = s.CutDiagonal(0, 0, 3, 4, 0.0, 1.0);
    EXPECT_EQ(byValue.PutSize(), 0u) << "a width of 0 is refused";
}

namespace {

// 4 index columns of 4 rows (edges 0 ... 4): value 10 c + r + 1, error 1 + c;
// the cell (2, 2) is a masked point.
ElementContainerArray SmallMap() {
    // Both value and error reveal the column: column 3, row 1 holds 32 with error 4. The negative
    // error alone is what masks cell (2, 2).
    ElementContainerArray a;
    a.AddToHeader("RUNNUMBER", std::string("SIK000007"));
    for (int c = 0; c < 4; ++c) {
        Vec y, e;
        for (int r = 0; r < 4; ++r) {
            y.push_back(10.0 * c + r + 1);
            e.push_back(c == 2 && r == 2 ? -1.0 : 1.0 + c);
        }
        a.Add(Spectrum(Edges(4), y, e, "TOF", "Intensity", "Error"));
    }
    return a;
}

}  // namespace

// Averages divide by the number of cells at a position, not by the width: position 1 is (1 + 2 +
// 11) / 3 with error sqrt(1 + 1 + 4) / 3. The integral keeps the bare sums, 14 and sqrt(6).
TEST(YxaArraySlicer, DiagonalCutValuesOfTheCellsNearTheLine) {
    ElementContainerArray a = SmallMap();
    YxaArraySlicer s(&a);
    const Double M = YXA_MASKVALUE;
    // Along y = x from (0, 0) to (4, 4), width 1.5, bin 1: a cell centre
    // (c + 1/2, r + 1/2) lies |r - c| / sqrt 2 off the line, so the cells with
    // |r - c| <= 1 count, at t = (c + r + 1) / sqrt 2, which rounds to the
    // positions 1 1 2 3 4 4 5 for c + r = 0 ... 6. Positions 0 ... 6 (L = 5.66).
    // Position 1: cells (0,0) (0,1) (1,0) = 1, 2, 11 with errors 1, 1, 2;
    // 2: (1,1) = 12 (2); 3: (1,2) (2,1) = 13, 22 (2, 3); 4: (2,3) (3,2) =
    // 24, 33 (3, 4), the masked (2,2) left out; 5: (3,3) = 34 (4).
    struct Case {
        const char* name;
        Vec start, end;
        Double width, bin;
        bool average;
        Vec x, y, e;
    } cases[] = {
        {"diagonal, average", {0, 0}, {4, 4}, 1.5, 1.0, true, {0, 1, 2, 3, 4, 5, 6},
         {M, 14.0 / 3, 12, 17.5, 28.5, 34, M}, {-1, std::sqrt(6.0) / 3, 2, std::sqrt(13.0) / 2, 2.5, 4, -1}},
        {"diagonal, integral", {0, 0}, {4, 4}, 1.5, 1.0, false, {0, 1, 2, 3, 4, 5, 6},
         {M, 14, 12, 35, 57, 34, M}, {-1, std::sqrt(6.0), 2, std::sqrt(13.0), 5, 4, -1}},
        // Up column 1 from y = 0.8: the cell of row 0 lies 0.3 before the
        // start, within half a bin, so position 0; row 3 at t = 2.7 rounds to
        // position 3, beyond the last one (2), and is left out; column 0 and
        // 2 lie 1 off the line, beyond the half width 0.25.
        {"vertical, start within half a bin", {1.5, 0.8}, {1.5, 2.8}, 0.5, 1.0, true, {0, 1, 2}, {11, 12, 13},
         {2, 2, 2}},
        // Along row 1 in bins of 1.5: t = 0.5, 1.5, 2.5, 3.5 to positions
        // 0, 1, 2, 2 (floor(t / 1.5 + 1/2)); positions 0, 1.5, 3.
        {"horizontal, bin 1.5", {0, 1.5}, {3, 1.5}, 0.2, 1.5, false, {0, 1.5, 3}, {2, 12, 22 + 32},
         {1, 2, std::sqrt(9.0 + 16.0)}},
    };
    for (const Case& c : cases) {
        ElementContainer ec;
        ASSERT_TRUE(s.CutDiagonal(&ec, c.start[0], c.start[1], c.end[0], c.end[1], c.width, c.bin, c.average))
            << c.name;
        ExpectVec(ec.Put("Xval"), c.x, std::string(c.name) + ": positions");
        ExpectVec(ec.Put("Intensity"), c.y, std::string(c.name) + ": values", 1e-12);
        // A position that no cell reaches has error -1 here, whereas an empty row of a cut along Y
        // has error 0.
        ExpectVec(ec.Put("Error"), c.e, std::string(c.name) + ": errors", 1e-12);
    }
}

// Row 0 adds 1 + 11 + 21 = 33, or 11 on average. Row 2 has only 3 + 13 = 16 left, and its average
// divides by the two cells that remain, giving 8 with error sqrt(1 + 4) / 2.
TEST(YxaArraySlicer, YCutValuesRowByRow) {
    ElementContainerArray a = SmallMap();
    YxaArraySlicer s(&a);
    const Double M = YXA_MASKVALUE;
    const Double r14 = std::sqrt(1.0 + 4.0 + 9.0);
    // Columns 0 ... 2 add their rows; row 2 of column 2 is masked. Over
    // column 2 alone that row has no cell left.
    struct Case {
        const char* name;
        Vec region;
        bool average;
        Vec x, y, e;
    } cases[] = {
        {"columns 0-2, average", {0.5, 0, 2.5, 4}, true, {0, 1, 2, 3, 4}, {11, 12, 8, 14},
         {r14 / 3, r14 / 3, std::sqrt(5.0) / 2, r14 / 3}},
        {"columns 0-2, integral", {0.5, 0, 2.5, 4}, false, {0, 1, 2, 3, 4}, {33, 36, 16, 42},
         {r14, r14, std::sqrt(5.0), r14}},
        {"rows 1-2 only", {0.5, 1, 2.5, 3}, false, {1, 2, 3}, {36, 16}, {r14, std::sqrt(5.0)}},
        {"column 2", {2.2, 0, 2.8, 4}, true, {0, 1, 2, 3, 4}, {21, 22, M, 24}, {3, 3, 0, 3}},
    };
    for (const Case& c : cases) {
        // Regions add up from call to call. Without clearing, the output would hold the earlier
        // regions too and the size check would fail.
        s.ClearClipRegion();
        s.SetClipRegion(c.region[0], c.region[1], c.region[2], c.region[3]);
        ElementContainerArray out;
        ASSERT_TRUE(s.ExecInteg(&out, c.average, 0)) << c.name;
        ASSERT_EQ(out.PutSize(), 1u) << c.name;
        ExpectVec(out(0)->PutX(), c.x, std::string(c.name) + ": row edges");
        ExpectVec(out(0)->PutY(), c.y, std::string(c.name) + ": values");
        ExpectVec(out(0)->PutE(), c.e, std::string(c.name) + ": errors");
    }
}

// A slicer without data refuses each cut. The one-call form passes through ExecInteg, so its own
// line follows the inner one.
TEST(YxaArraySlicer, InvalidSlicerRefusesIntegration) {
    YxaArraySlicer s;
    ElementContainerArray out;
    EXPECT_EQ(Stderr([&] { EXPECT_FALSE(s.ExecInteg(&out, true, 0)); }), "YxaArraySlicer::ExecInteg > Invalid data!!\n");
    EXPECT_EQ(Stderr([&] { s.CutAlongX(1.0, 2.0); }),
              "YxaArraySlicer::ExecInteg > Invalid data!!\nYxaArraySlicer::CutAlongX > return empty ElementContainer\n");
}

// The sample type alone does not make a powder map: with Ei = 0 the slicer stays rectangular.
TEST(YxaArraySlicer, PowderOrRectangularByEi) {
    ElementContainerArray zero = Powder({10, 20, 30}, 0.0);
    YxaArraySlicer rect(&zero);
    EXPECT_FALSE(rect.IsPowder());
    EXPECT_EQ(rect.PutEi(), 0.0);

    ElementContainerArray p = Powder({10, 20, 30}, 45.0);
    std::unique_ptr<YxaArraySlicer> powderp;
    EXPECT_EQ(Stdout([&] { powderp.reset(new YxaArraySlicer(&p)); }),
              "YxaArraySlicer::\nThis is Powder data with Energy axis.\n");
    YxaArraySlicer& powder = *powderp;
    EXPECT_TRUE(powder.IsPowder());
    EXPECT_EQ(powder.PutEi(), 45.0);

    ElementContainerMatrix m;
    m.AddToHeader("Ei", 30.0);
    m.Add(p);
    // Matrix and array disagree about Ei. The constructor prints the matrix's 30, but the array's
    // 45 is what counts afterwards.
    std::string out = Stdout([&] {
        YxaArraySlicer fromMatrix(&m);
        EXPECT_EQ(fromMatrix.PutEi(), 45.0);
    });
    // 37 characters are exactly the first line with its line break, so whatever is printed after
    // it is not checked here.
    EXPECT_EQ(out.substr(0, 37), "YxaArraySlicer::Constructor > Ei =30\n");
}

// The masked container keeps a column of its own, with angle -1 and masked cells, so column
// numbers still match container numbers: column 3 is the one at 13 degrees with value 1.13. Five
// columns need six boundaries.
TEST(YxaArraySlicer, PowderGapColumnAndQOfTheEdges) {
    ElementContainerArray p = Powder({10, 11, -1, 13, 14}, 45.0);
    std::unique_ptr<YxaArraySlicer> sp;
    Stdout([&] { sp.reset(new YxaArraySlicer(&p)); });
    YxaArraySlicer& s = *sp;
    ASSERT_FALSE(s.IsInvalid());
    ExpectVec(s.PutPolarAngles(), {10, 11, -1, 13, 14}, "columns");
    ASSERT_EQ(s.PutYbins().size(), 6u);
    // |Q| of the edge at 9.5 degrees at the first energy edge, -10 meV.
    const Double k2 = 1.0 / 2.0721248362853326;
    // The first boundary lies half a step below 10 degrees, at 9.5. An energy transfer of -10 meV
    // leaves 45 + 10 = 55 meV for the outgoing neutron, and |Q| is the third side of the triangle
    // formed by the two wave vectors.
    const Double ki = std::sqrt(45 * k2), kf = std::sqrt(55 * k2);
    const Double q = std::sqrt(ki * ki + kf * kf - 2 * ki * kf * std::cos(9.5 * M_PI / 180));
    EXPECT_NEAR(s.PutYbins()[0][0], q, 1e-9);
    ExpectVec(s.PutIntensity()[2], Vec(50, YXA_MASKVALUE), "gap column");
    EXPECT_NEAR(s.PutIntensity()[3][0], 1.13, 1e-12);
}

// A gap with a single unmasked container on either side is refused, while two on each side, as in
// the angles 10, 11, -1, 13, 14, are accepted. The second array has no mask at all but lacks one
// angle, and the message names that container by its index.
TEST(YxaArraySlicer, PowderMapRefusals) {
    ElementContainerArray lone = Powder({10, -1, 12}, 45.0);
    std::unique_ptr<YxaArraySlicer> sp;
    // The two captures are nested because the notice goes to standard output and the refusal to
    // standard error; only the latter is compared.
    std::string err = Stderr([&] { Stdout([&] { sp.reset(new YxaArraySlicer(&lone)); }); });
    YxaArraySlicer& s = *sp;
    EXPECT_EQ(err, "YxaArraySlicer::_MakePowderMap > Inappropriate mask.\n");
    EXPECT_TRUE(s.IsInvalid());
    ElementContainerArray missing = Powder({10, 11}, 45.0);
    missing(1)->PutHeaderPointer()->Erase("PixelPolarAngle");
    std::unique_ptr<YxaArraySlicer> tp;
    err = Stderr([&] { Stdout([&] { tp.reset(new YxaArraySlicer(&missing)); }); });
    EXPECT_TRUE(tp->IsInvalid());
    EXPECT_EQ(err, "YxaArraySlicer::_MakePowderMap >  Missing PixelPolarAngle in EC header:1\n");
}

TEST(YxaArraySlicer, PowderCutsAlongEnergyAndQ) {
    Vec angles;
    for (int k = 0; k < 60; ++k) angles.push_back(5.0 + k);
    ElementContainerArray p = Powder(angles, 45.0);
    std::unique_ptr<YxaArraySlicer> sp;
    Stdout([&] { sp.reset(new YxaArraySlicer(&p)); });
    YxaArraySlicer& s = *sp;

    ElementContainer e;
    ASSERT_TRUE(s.CutAlongY(&e, 1.0, 2.0));
    EXPECT_EQ(e.PutHeaderPointer()->PutString("Label"), "Ave of 1.000 to 2.000");
    const Vec X = e.PutX(), Y = e.PutY();
    ASSERT_GE(X.size(), 2u);
    // The cut starts at the lowest energy edge, but it may stop before 40 because the masked bins
    // at its end are removed.
    EXPECT_EQ(X.front(), -10.0);
    EXPECT_LE(X.back(), 40.0);
    EXPECT_LT(Y.back(), YXA_MASKVALUE) << "trailing masked points are dropped";
    // Values 1 + angle / 100 between 1.05 and 1.64: an area-weighted mean.
    for (Double y : Y)
        if (y < YXA_MASKVALUE) {
            EXPECT_GT(y, 1.04);
            EXPECT_LT(y, 1.65);
        }

    // The bin setting stays with the slicer and governs the following cuts along X until it is set
    // again.
    s.SetQbin(0.1);
    ElementContainer q;
    ASSERT_TRUE(s.CutAlongX(&q, 10, 20));
    const Vec edges = q.PutX();
    EXPECT_EQ(q.PutUnit(q.PutXKey()), "1/A");
    for (size_t i = 0; i < edges.size(); ++i) {
        // The bins are centred on multiples of 0.1, so the edges lie halfway between them: an edge
        // at 1.05 gives 1.05 / 0.1 + 0.5 = 11, a whole number.
        const Double n = edges[i] / 0.1 + 0.5;
        EXPECT_NEAR(n, std::round(n), 1e-6) << "edge " << edges[i];
    }
    const Vec pa = q.PutHeaderPointer()->PutDoubleVector("PixelPolarAngle");
    ASSERT_EQ(pa.size(), 2u);
    EXPECT_EQ(pa[1], 0.0);

    // The limits are given as 2 and 1 and are put in order. The edges are again shifted by half a
    // bin, so they run from 1.05 to 2.05.
    s.SetQbin(0.1, 2, 1);
    ElementContainer r;
    ASSERT_TRUE(s.CutAlongX(&r, 10, 20));
    EXPECT_NEAR(r.PutX().front(), 1.05, 1e-9);
    EXPECT_NEAR(r.PutX().back(), 2.05, 1e-9);

    // A width of 0 turns rebinning off, and the 61 boundaries of the 60 columns become the edges.
    s.SetQbin(0.0);
    ElementContainer raw;
    ASSERT_TRUE(s.CutAlongX(&raw, 10, 20));
    EXPECT_EQ(raw.PutX().size(), s.PutYbins().size()) << "column boundaries as bins";
}

TEST(YxaArraySlicer, EnergyCutAtOneQMixesTheNeighbours) {
    // Two columns of constant values 2 and 4 (errors 1 and 2); one energy bin.
    ElementContainerArray a;
    a.AddToHeader("SAMPLETYPE", std::string("Powder"));
    a.AddToHeader("Ei", 45.0);
    const Double vals[3] = {2, 4, 6};
    for (int k = 0; k < 3; ++k) {
        ElementContainer ec = Spectrum({0, 1}, {vals[k]}, {Double(k + 1)}, "Energy", "Intensity", "Error");
        ec.AddToHeader("PixelPolarAngle", Vec{10.0 + 10 * k, 1.0});
        a.Add(ec);
    }
    std::unique_ptr<YxaArraySlicer> sp;
    Stdout([&] { sp.reset(new YxaArraySlicer(&a)); });
    YxaArraySlicer& s = *sp;
    // The boundary between columns 0 and 1 at the middle of its two corners.
    const Vec q = s.PutYbins()[1];
    // The band has no width, so the cut is a line at one |Q|. Within the energy bin the boundary
    // passes from q[0] to q[1] and meets this line halfway, leaving half of it in column 0 and
    // half in column 1: 0.5 * 2 + 0.5 * 4 = 3.
    const Double x = (q[0] + q[1]) / 2;
    ElementContainer ec;
    ASSERT_TRUE(s.CutAlongY(&ec, x, x));
    ASSERT_EQ(ec.PutY().size(), 1u);
    EXPECT_NEAR(ec.PutY()[0], 3.0, 1e-9);
    EXPECT_NEAR(ec.PutE()[0], std::sqrt(0.25 * 1 + 0.25 * 4), 1e-9);
}

namespace {

// The energy cut of one bin by the area rule, over every column in order.
std::pair<Double, Double> AreaRule(const std::vector<Vec>& q, const std::vector<Vec>& I, const std::vector<Vec>& E,
                                   size_t c, Double x0, Double x1, bool average = true) {
    // Gives twice the area between x and a straight boundary running from qa to qb across the
    // energy bin, counting only the part above x. For qa = 1, qb = 3, x = 2 it is 1 * 1 / (1 + 1)
    // = 0.5, where the triangle has area 0.25. The factor of two cancels once the sums are divided
    // by W.
    auto side = [](Double qa, Double qb, Double x) {
        const Double a = qa - x, b = qb - x;
        if (a < 0 && b < 0) return 0.0;
        if (a >= 0 && b >= 0) return a + b;
        return a < 0 ? b * b / (b - a) : a * a / (a - b);
    };
    Double S = 0, V = 0, W = 0;
    int N = 0;
    for (size_t m = 0; m + 1 < q.size(); ++m) {
        // Written as a negated comparison, the test also skips a cell whose value is not a number.
        if (!(I[m][c] < YXA_MASKVALUE)) continue;
        if (q[m + 1][c] < x0 && q[m + 1][c + 1] < x0) continue;
        // Stopping here relies on the columns being in order of rising |Q|: once all four corners
        // have reached x1, later columns lie beyond the band too.
        if (q[m][c] >= x1 && q[m][c + 1] >= x1 && q[m + 1][c] >= x1 && q[m + 1][c + 1] >= x1) break;
        // The area of the cell above x0 less its area above x1 leaves the part inside the band.
        // Each of the two is the difference between the cell's upper and lower boundary.
        const Double w = (side(q[m + 1][c], q[m + 1][c + 1], x0) - side(q[m][c], q[m][c + 1], x0)) -
                         (side(q[m + 1][c], q[m + 1][c + 1], x1) - side(q[m][c], q[m][c + 1], x1));
        S += w * I[m][c];
        V += w * w * E[m][c] * E[m][c];
        W += w;
        ++N;
    }
    if (W == 0) return {YXA_MASKVALUE, 0.0};
    // The integral is the mean multiplied by the number of cells taken, however small their share,
    // and not a sum of areas.
    if (!average) return {S / W * N, std::sqrt(V) / W * N};
    return {S / W, std::sqrt(V) / W};
}

}  // namespace

TEST(YxaArraySlicer, EnergyCutFollowsTheAreaRuleInEveryBin) {
    Vec angles;
    // Column 30 is a gap, so the cuts also run across a masked column.
    for (int k = 0; k < 80; ++k) angles.push_back(k == 30 ? -1.0 : 4.0 + 1.5 * k);
    ElementContainerArray p = Powder(angles, 45.0);
    for (int k = 0; k < 80; ++k)
        if (k != 30) {
            std::vector<Double>* y = p(k)->PutP("Intensity");
            // The values vary with both column and bin, so that a wrong weight or a shifted bin
            // changes the result. This is done before the slicer is built on the array.
            for (size_t b = 0; b < y->size(); ++b) (*y)[b] = 1.0 + 0.01 * k + 0.001 * b * b;
        }
    std::unique_ptr<YxaArraySlicer> sp;
    Stdout([&] { sp.reset(new YxaArraySlicer(&p)); });
    Stdout([&] { sp->SetMask(2.0, 0.0, 2.2, 5.0); });
    // Boundaries and cells are read after SetMask, so the reference works on the map as it stands
    // when the cuts are made.
    const std::vector<Vec> q = sp->PutYbins(), I = sp->PutIntensity(), E = sp->PutError();
    for (const std::pair<Double, Double>& band : {std::make_pair(1.0, 2.0), std::make_pair(2.5, 4.0)}) {
        ElementContainer ec;
        ASSERT_TRUE(sp->CutAlongY(&ec, band.first, band.second));
        const Vec y = ec.PutY(), e = ec.PutE();
        // The cut can have fewer bins than the map because masked bins at the end are dropped. The
        // loop therefore follows the length of the result, and this check keeps it from passing on
        // next to nothing.
        ASSERT_GT(y.size(), 10u);
        for (size_t c = 0; c < y.size(); ++c) {
            const std::pair<Double, Double> want = AreaRule(q, I, E, c, band.first, band.second);
            // An empty bin holds the large mask value, so the tolerance grows with the expected
            // number.
            EXPECT_NEAR(y[c], want.first, 1e-9 * std::max(1.0, want.first)) << band.first << " bin " << c;
            EXPECT_NEAR(e[c], want.second, 1e-9) << band.first << " bin " << c;
        }
    }
    // The integral is the weighted mean times the number of cells taken.
    ElementContainer sum;
    ASSERT_TRUE(sp->CutAlongY(&sum, 1.0, 2.0, false));
    const Vec y = sum.PutY(), e = sum.PutE();
    ASSERT_GT(y.size(), 10u);
    for (size_t c = 0; c < y.size(); ++c) {
        const std::pair<Double, Double> want = AreaRule(q, I, E, c, 1.0, 2.0, false);
        EXPECT_NEAR(y[c], want.first, 1e-9 * std::max(1.0, want.first)) << "integral bin " << c;
        EXPECT_NEAR(e[c], want.second, 1e-9 * std::max(1.0, want.second)) << "integral bin " << c;
    }
}

namespace {

// The |Q| cut of the energy rows s ... r onto the given edges: each row
// spreads the cells from the first whose lower boundary reaches the first
// edge over the bins by overlap length (boundaries at the row's lower energy
// edge); the rows' weighted means are then averaged or summed per bin.
void QCutRule(const std::vector<Vec>& q, const std::vector<Vec>& I, const std::vector<Vec>& E, size_t s, size_t r,
              const Vec& edges, bool average, Vec& y, Vec& e) {
    // At least one edge is required, since the unsigned subtraction would wrap around for an empty
    // list.
    const size_t nb = edges.size() - 1;
    Vec S(nb, 0.0), V(nb, 0.0), N(nb, 0.0);
    for (size_t row = s; row <= r; ++row) {
        Vec sum(nb, 0.0), sq(nb, 0.0), wt(nb, 0.0);
        for (size_t m = 0; m + 1 < q.size(); ++m) {
            const Double qa = q[m][row], qb = q[m + 1][row];
            // A cell that begins below the first edge is dropped whole, even if its upper part
            // reaches into the first bin.
            if (qa < edges[0] || !(I[m][row] < YXA_MASKVALUE)) continue;
            for (size_t b = 0; b < nb; ++b) {
                // The weight is the length shared by cell and bin. A cell from 1.12 to 1.18 over
                // the edges 1.05, 1.15, 1.25 gives 0.03 to each of the two bins; a value of zero
                // or less means they do not overlap.
                const Double d = std::min(qb, edges[b + 1]) - std::max(qa, edges[b]);
                if (d <= 0) continue;
                sum[b] += d * I[m][row];
                sq[b] += d * d * E[m][row] * E[m][row];
                wt[b] += d;
            }
        }
        for (size_t b = 0; b < nb; ++b) {
            // A row without cells in a bin adds nothing and is not counted, so the average is
            // taken over the rows that reached the bin.
            if (wt[b] == 0) continue;
            S[b] += sum[b] / wt[b];
            V[b] += sq[b] / (wt[b] * wt[b]);
            N[b] += 1;
        }
    }
    y.assign(nb, YXA_MASKVALUE);
    e.assign(nb, 0.0);
    for (size_t b = 0; b < nb; ++b) {
        if (N[b] == 0) continue;
        // Rows with the means 2, 3 and 4 give 3 as the average and 9 as the integral; the error
        // follows the same choice.
        y[b] = average ? S[b] / N[b] : S[b];
        e[b] = average ? std::sqrt(V[b]) / N[b] : std::sqrt(V[b]);
    }
}

}  // namespace

// The intensity grows with the square of the column number and the errors rise too, so using the
// wrong overlap lengths would change both results.
TEST(YxaArraySlicer, QCutFollowsTheRebinningRuleInEveryBin) {
    Vec angles;
    for (int k = 0; k < 60; ++k) angles.push_back(5.0 + 0.5 * k);
    ElementContainerArray p = Powder(angles, 45.0);
    for (int k = 0; k < 60; ++k) {
        std::vector<Double>* y = p(k)->PutP("Intensity");
        std::vector<Double>* er = p(k)->PutP("Error");
        for (size_t b = 0; b < y->size(); ++b) {
            (*y)[b] = 1.0 + 0.01 * k * k + 0.1 * b;
            (*er)[b] = 0.05 + 0.001 * k;
        }
    }
    (*p(20)->PutP("Error"))[13] = -1.0;  // a masked point inside the band
    std::unique_ptr<YxaArraySlicer> sp;
    Stdout([&] { sp.reset(new YxaArraySlicer(&p)); });
    // The masked point reaches the reference through the intensity: the map holds YXA_MASKVALUE
    // there, which is what QCutRule tests.
    const std::vector<Vec> q = sp->PutYbins(), I = sp->PutIntensity(), E = sp->PutError();
    sp->SetQbin(0.1, 1.0, 2.0);
    Vec edges;
    // Limits 1.0 and 2.0 with bins of 0.1 give eleven edges from 1.05 to 2.05, built here
    // independently of the slicer.
    for (int k = 0; k <= 10; ++k) edges.push_back(1.05 + 0.1 * k);
    // Energy band 2.5 ... 4.5 meV: the bins from the one holding 2.5 to the
    // one holding 4.5, rows 12 ... 14 of the edges -10, -9, ...
    for (bool average : {true, false}) {
        ElementContainer ec;
        ASSERT_TRUE(sp->CutAlongX(&ec, 2.5, 4.5, average));
        ExpectVec(ec.PutX(), edges, "edges", 1e-9);
        Vec y, e;
        // Row 12 spans 2 to 3 meV and row 14 spans 4 to 5, so the rows holding 2.5 and 4.5 count
        // in full. The masked point is in row 13, between them.
        QCutRule(q, I, E, 12, 14, edges, average, y, e);
        const Vec gy = ec.PutY(), ge = ec.PutE();
        ASSERT_EQ(gy.size(), y.size());
        for (size_t b = 0; b < y.size(); ++b) {
            EXPECT_LT(y[b], YXA_MASKVALUE) << "every bin of the fixture has cells";
            // The tolerance is relative to the expected value, which works because no bin of this
            // map is empty.
            EXPECT_NEAR(gy[b], y[b], 1e-9 * std::fabs(y[b])) << (average ? "average" : "integral") << " bin " << b;
            EXPECT_NEAR(ge[b], e[b], 1e-9 * std::fabs(e[b])) << (average ? "average" : "integral") << " bin " << b;
        }
    }
}
