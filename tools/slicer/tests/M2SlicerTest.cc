/*
 * Checks how M2Slicer cuts one-dimensional profiles out of a two-dimensional map, from the list
 * arithmetic up to whole slices. The static helpers are tested first on plain vectors. The later
 * tests build a map with Grid or by hand, load it through SetData, mostly by way of Set, and then
 * slice along X or Y. Expected numbers come from the formulas that filled the map or are worked
 * out by hand. Grid mode 0 rounds a band to whole rows or columns, while mode 1 counts the part of
 * a cell that lies inside the band.
 */
#include "tools/slicer/M2Slicer.hh"
#include "tools/tests/ToolsTestData.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

using tools_test::ExpectNear;
using tools_test::Vec;

namespace {

// A map on a grid whose rows share their column edges: corner (i, j) is
// (xEdges[j], yEdges[i]).
struct SliceMap {
    // Cell lists hold rows * cols entries and corner lists (rows + 1) * (cols + 1), both with the
    // column index running fastest.
    UInt4 rows = 0, cols = 0;
    Vec ct, er, sc, x, y;
};

using CellFn = std::function<Double(UInt4, UInt4)>;

// Both edge lists need at least one entry, because the sizes are unsigned and an empty list would
// wrap around. The functions are called as (row, column) while the map is built, so a lambda that
// captures locals by reference is fine here.
SliceMap Grid(const Vec& xEdges, const Vec& yEdges, CellFn I, CellFn E, CellFn W) {
    SliceMap m;
    m.rows = static_cast<UInt4>(yEdges.size() - 1);
    m.cols = static_cast<UInt4>(xEdges.size() - 1);
    for (UInt4 i = 0; i < m.rows; ++i)
        for (UInt4 j = 0; j < m.cols; ++j) {
            m.ct.push_back(I(i, j));
            m.er.push_back(E(i, j));
            m.sc.push_back(W(i, j));
        }
    // Corners run one further than cells in both directions, hence <= in both loops. With kX and
    // kY that makes 7 * 6 = 42 corners for 30 cells.
    for (UInt4 i = 0; i <= m.rows; ++i)
        for (UInt4 j = 0; j <= m.cols; ++j) {
            m.x.push_back(xEdges[j]);
            m.y.push_back(yEdges[i]);
        }
    return m;
}

// Loads the map with its output captured and dropped, so it must not be called while another
// capture is running. Without weights it passes a null pointer, which makes SetData derive them
// from the errors.
bool Set(M2Slicer& s, const SliceMap& m, bool weights, Int4 grid = 0) {
    testing::internal::CaptureStdout();
    const bool ok = s.SetData(m.ct, m.er, weights ? &m.sc : nullptr, m.x, m.y, m.rows, m.cols, grid);
    testing::internal::GetCapturedStdout();
    return ok;
}

// Intensity, error and weight all change with row and column, so a slice that takes a wrong line
// or swaps the indices gives other numbers.
Double Intensity(UInt4 i, UInt4 j) { return 1.0 + 0.5 * i + 0.25 * j * j; }
Double Error(UInt4 i, UInt4 j) { return 0.1 + 0.01 * (i + j); }
// Runs from 0.5 to 4.5 and never reaches 0, so no cell of a map filled with it is masked. Cell (1,
// 2) has 0.5 + 13 % 5 = 3.5.
Double Weight(UInt4 i, UInt4 j) { return 0.5 + ((i * 7 + j * 3) % 5); }

const Vec kX = {0, 1, 2.5, 3, 4.5, 6};          // five columns of unequal width
const Vec kY = {0, 0.5, 2, 2.25, 4, 5, 7.5};   // six rows of unequal height

}  // namespace

TEST(M2SlicerListsTest, NearestEdgeRule) {
    const Vec e = {0, 1, 2, 3};
    struct Case {
        Double v;
        bool high;
        UInt4 want;
    };
    // The edges are one apart, so the digits behind the point are the fraction of the bin. The
    // last two rows lie outside the edges and are clamped to the first and the last one.
    const Case cases[] = {
        {1.5, false, 2},       // halfway goes to the upper edge
        {1.4999, false, 1},    // just under goes to the lower one
        {1.4999995, false, 2}, // the threshold is 0.499999, not 0.5
        {2.9, false, 2},       // in the last bin a low bound takes the lower edge
        {2.9, true, 3},        // a high bound follows the fraction there
        {2.2, true, 2},
        {-5, false, 0},
        {10, true, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(M2Slicer::NearestEdge(e, c.v, c.high, 1), c.want) << "v=" << c.v << " high=" << c.high;
}

TEST(M2SlicerListsTest, UniformReHistogrammingCentresBinsOnMultiplesOfTheWidth) {
    Vec edges = {0.1, 0.5, 1.0, 2.0}, s = {1, 2, 3}, v = {1, 1, 1}, w = {1, 1, 1};
    // InciceDat rewrites all four lists in place. With width 0.5 the centres 0, 0.5, 1, 1.5 and 2
    // are needed to cover 0.1 to 2.0, which makes five bins from -0.25 to 2.25.
    M2Slicer::InciceDat(edges, s, v, w, 0.5);
    ExpectNear(edges, {-0.25, 0.25, 0.75, 1.25, 1.75, 2.25}, 1e-12, "new edges");
    ASSERT_EQ(w.size(), 5u);
    Double total = 0;
    for (Double x : s) total += x;
    EXPECT_NEAR(total, 6.0, 1e-12) << "the sums are shared out, not lost";

    // Profiles whose ends lie on new edges keep them as the outer edges,
    // however the steps round.
    struct Case {
        Vec edges, want;
    } onEdges[] = {
        {{0.15, 0.3, 0.45}, {0.05, 0.15, 0.25, 0.35, 0.45}},
        {{0.25, 0.45, 0.65}, {0.15, 0.25, 0.35, 0.45, 0.55, 0.65}},
        {{0.45, 0.6, 0.75}, {0.35, 0.45, 0.55, 0.65, 0.75}},
    };
    for (const Case& c : onEdges) {
        // Fresh copies for each case, since the call overwrites its arguments and the case table
        // is const.
        Vec e = c.edges, s1 = {1, 1}, v1 = {1, 1}, w1 = {1, 1};
        M2Slicer::InciceDat(e, s1, v1, w1, 0.1);
        ExpectNear(e, c.want, 1e-12, "edges on the grid");
    }

    for (Double width : {0.0, -1.0}) {
        Vec e2 = {0.1, 0.5}, s2 = {1}, v2 = {1}, w2 = {1};
        M2Slicer::InciceDat(e2, s2, v2, w2, width);
        ExpectNear(e2, {0.1, 0.5}, 0.0, "width <= 0 changes nothing");
        ExpectNear(s2, {1}, 0.0, "width <= 0 keeps the sums");
    }
}

TEST(M2SlicerListsTest, ProportionalSharingAndAccumulation) {
    Vec ns = {0, 0}, nv = {0, 0}, nw = {0, 0};
    // The old bin [0, 2] overlaps each new bin by half, so its sum 4 and variance 4 give 2 to each
    // and its weight 2 gives 1. The share is not squared for the variance.
    M2Slicer::Average({0, 1, 2}, ns, nv, nw, {0, 2}, {4}, {4}, {2});
    ExpectNear(ns, {2, 2}, 1e-15, "sums");
    ExpectNear(nv, {2, 2}, 1e-15, "variances share linearly");
    ExpectNear(nw, {1, 1}, 1e-15, "weights");

    // Parts of old bins outside the new range are lost; a masked bin adds nothing.
    Vec s2 = {0, 0}, v2 = {0, 0}, w2 = {0, 0};
    // Old bin [0, 2] gives 2 * 1/2 = 1 to the first new bin, and [2.5, 4] gives 3 * 0.5/1.5 = 1 to
    // the second. The 7 of the bin between them has weight 0 and must not show up.
    M2Slicer::Average({1, 2, 3}, s2, v2, w2, {0, 2, 2.5, 4}, {2, 7, 3}, {2, 7, 3}, {2, 0, 3});
    ExpectNear(s2, {1, 1}, 1e-12, "half of the first old bin, a third of the last");

    // Old bins of zero width go whole into the new bin that holds them.
    Vec s3 = {0, 0}, v3 = {0, 0}, w3 = {0, 0};
    // The bin [1.5, 1.5] has no width to form a share from, so its 5 goes undivided to [1, 2] and
    // meets the 1 of [1.5, 1.8] there.
    M2Slicer::Average({0, 1, 2}, s3, v3, w3, {1.5, 1.5, 1.8}, {5, 1}, {5, 1}, {1, 1});
    ExpectNear(s3, {0, 6}, 1e-12, "zero-width bin");

    // Normalise-and-add: the destination weight stays; a weightless source adds nothing.
    Vec Y = {2, 0, 4}, E = {1, 0, 1}, S = {2, 0, 2};
    // The source is scaled to the destination weight first. In entry 0 the factor is 2 / 1, so the
    // sum becomes 2 + 3 * 2 = 8 and the variance 1 + 1 * 4 = 5. Entry 1 has no destination weight
    // yet and takes over the source's sum, variance and weight as they are.
    M2Slicer::Add(Y, E, S, {3, 5, 9}, {1, 2, 1}, {1, 4, 0});
    ExpectNear(Y, {8, 5, 4}, 1e-15, "sums");
    ExpectNear(E, {5, 2, 1}, 1e-15, "variances");
    ExpectNear(S, {2, 4, 2}, 1e-15, "weights");
    Vec shorter = {1, 1};
    M2Slicer::Add(Y, E, S, shorter, shorter, shorter);
    ExpectNear(Y, {8, 5, 4}, 0.0, "lists of another length add nothing");
}

TEST(M2SlicerTest, SetDataRefusesMisshapenArraysWithTheirLines) {
    const SliceMap m = Grid(kX, kY, Intensity, Error, Weight);
    // The printed text is compared as a whole, so the trailing blank and the line break belong to
    // it.
    const std::string sig = " in M2Slicer::SetData(PyObject*,PyObject*,PyObject*,PyObject*,PyObject*,int) \n";
    struct Case {
        const char* name;
        Vec ct, er, x, y;
        std::string want;
    };
    // One value short is enough for a refusal. The shortened X list also serves as the Y list: its
    // values are level from row to row, so its length is what is wrong with it.
    Vec shortV(m.ct.begin(), m.ct.end() - 1);
    Vec shortX(m.x.begin(), m.x.end() - 1);
    const Case cases[] = {
        {"intensity", shortV, m.er, m.x, m.y, "error at making of CtMat" + sig},
        {"error", m.ct, shortV, m.x, m.y, "error at making of ErMat" + sig},
        {"x corners", m.ct, m.er, shortX, m.y, "error at making of XMat" + sig},
        {"y corners", m.ct, m.er, m.x, shortX, "error at making of YMat" + sig},
    };
    for (const Case& c : cases) {
        M2Slicer s;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(s.SetData(c.ct, c.er, &m.sc, c.x, c.y, m.rows, m.cols, 0)) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.want) << c.name;
        // A refused SetData leaves the slicer unloaded, and a slice asked for afterwards must say
        // so and return null.
        testing::internal::CaptureStdout();
        EXPECT_EQ(s.XSlice(0, 1, 2, 0, 0), nullptr) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "data is not prepared\n") << c.name;
    }
    // A missing weight list is no refusal: the data are loaded and a warning is printed.
    M2Slicer s;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(s.SetData(m.ct, m.er, nullptr, m.x, m.y, m.rows, m.cols, 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "warning: no scaling data\n");
}

TEST(M2SlicerTest, WithoutWeightsErrorsMaskCells) {
    // One row of four cells: negative error, zero error with counts, zero
    // error without counts, an ordinary cell.
    SliceMap m = Grid({0, 1, 2, 3, 4}, {0, 1}, Intensity, Error, Weight);
    m.ct = {5, 5, 0, 3};
    m.er = {-1, 0, 0, 2};
    M2Slicer s;
    ASSERT_TRUE(Set(s, m, false));
    // The band takes in the single row, so every bin is one cell and shows what weight that cell
    // was given.
    std::unique_ptr<SliceContainer> r(s.XSliceAverage(0, 0.5, 1, 0));
    ASSERT_NE(r, nullptr);
    // A negative error, or a zero error on a cell with counts, masks the cell. Zero error without
    // counts is a valid empty measurement of weight 1. Bins 1 and 2 both have the value 0, and the
    // weight alone tells them apart.
    ExpectNear(r->Sc(), {0, 0, 1, 1}, 0.0, "weights");
    ExpectNear(r->Y(), {0, 0, 0, 3}, 0.0, "values");
    ExpectNear(r->Er(), {0, 0, 0, 2}, 0.0, "errors");
}

TEST(M2SlicerTest, SharedGridSlicesAreWeightedMeansAndIntegrals) {
    const SliceMap m = Grid(kX, kY, Intensity, Error, Weight);
    M2Slicer s;
    ASSERT_TRUE(Set(s, m, true));
    // X band [0.4, 4.3]: row edges 0.5 .. 4 after rounding, rows 1, 2, 3.
    // Y band [0.9, 4.6]: column edges 1 .. 4.5, columns 1, 2, 3.
    struct Case {
        const char* name;
        bool alongX;
        UInt4 mode;
        std::vector<UInt4> lines;
    };
    // The lines are the rows summed for an X slice and the columns summed for a Y slice.
    const Case cases[] = {
        {"X average", true, 0, {1, 2, 3}},
        {"X integral", true, 1, {1, 2, 3}},
        {"Y average", false, 0, {1, 2, 3}},
        {"Y integral", false, 1, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<SliceContainer> r(c.alongX ? s.XSlice(0.4, 1.0, 4.3, 0, c.mode)
                                                   : s.YSlice(0.9, 2.0, 4.6, 0, c.mode));
        ASSERT_NE(r, nullptr) << c.name;
        const UInt4 bins = c.alongX ? m.cols : m.rows;
        Vec want(bins), wantErr(bins);
        // Recomputes each bin straight from the cell formulas. An average is the weighted mean
        // with error sqrt(sum of (W * E)^2) / sum of W. An integral leaves the weights out and
        // multiplies by the line's extent h. For column 0 of the X slice the average is (2.5 * 1.5
        // + 4.5 * 2 + 1.5 * 2.5) / 8.5 = 1.94, and the integral is 1.5 * 1.5 + 2 * 0.25 + 2.5 *
        // 1.75 = 7.125.
        for (UInt4 b = 0; b < bins; ++b) {
            Double num = 0, den = 0, var = 0, integral = 0, ivar = 0;
            for (UInt4 k : c.lines) {
                // k runs across the band and b along the profile, so the two change places between
                // row and column with the slice direction.
                const UInt4 i = c.alongX ? k : b, j = c.alongX ? b : k;
                const Double h = c.alongX ? kY[k + 1] - kY[k] : kX[k + 1] - kX[k];
                num += Weight(i, j) * Intensity(i, j);
                den += Weight(i, j);
                var += std::pow(Weight(i, j) * Error(i, j), 2);
                integral += Intensity(i, j) * h;
                ivar += std::pow(Error(i, j) * h, 2);
            }
            want[b] = c.mode == 1 ? integral : num / den;
            wantErr[b] = c.mode == 1 ? std::sqrt(ivar) : std::sqrt(var) / den;
        }
        ExpectNear(r->Y(), want, 1e-12, std::string(c.name) + " values");
        ExpectNear(r->Er(), wantErr, 1e-12, std::string(c.name) + " errors");
        ExpectNear(r->X(), c.alongX ? kX : kY, 0.0, std::string(c.name) + " edges");
    }
    // The reported bounds are the rounded edges, not the values asked for. The middle follows
    // different rules for the two directions: X gives the middle of the row holding the centre, Y
    // the centre of the whole band.
    std::unique_ptr<SliceContainer> x(s.XSliceAverage(0.4, 1.0, 4.3, 0));
    EXPECT_EQ(x->PutFp(), 0.5);
    EXPECT_EQ(x->PutMp(), 1.25) << "middle of the central row [0.5, 2]";
    EXPECT_EQ(x->PutEp(), 4.0);
    std::unique_ptr<SliceContainer> y(s.YSliceAverage(0.9, 2.0, 4.6, 0));
    EXPECT_EQ(y->PutFp(), 1.0);
    EXPECT_EQ(y->PutMp(), 2.75) << "centre of the rounded band [1, 4.5]";
    EXPECT_EQ(y->PutEp(), 4.5);
}

TEST(M2SlicerTest, NarrowBandsGiveTheCentralLineAlone) {
    const SliceMap m = Grid(kX, kY, Intensity, Error, Weight);
    M2Slicer s;
    ASSERT_TRUE(Set(s, m, true));
    // Same nearest edge for low and high.
    std::unique_ptr<SliceContainer> x(s.XSliceAverage(2.05, 2.1, 2.15, 0));
    ASSERT_NE(x, nullptr);
    // With a single line the weight cancels out of the mean, so the cell's own intensity comes
    // back.
    for (UInt4 j = 0; j < m.cols; ++j) EXPECT_NEAR(x->Y()[j], Intensity(2, j), 1e-12) << "row 2, column " << j;
    // All three positions collapse to the middle of row 2, (2 + 2.25) / 2.
    EXPECT_EQ(x->PutFp(), 2.125);
    EXPECT_EQ(x->PutMp(), 2.125);
    EXPECT_EQ(x->PutEp(), 2.125);
    std::unique_ptr<SliceContainer> y(s.YSliceAverage(2.45, 2.5, 2.55, 0));
    ASSERT_NE(y, nullptr);
    for (UInt4 i = 0; i < m.rows; ++i) EXPECT_NEAR(y->Y()[i], Intensity(i, 2), 1e-12) << "column 2, row " << i;
    EXPECT_EQ(y->PutMp(), 2.5) << "the lower edge of the central column";
    // Both bounds on the first edge: the first row with the first edge as its bounds.
    std::unique_ptr<SliceContainer> first(s.XSliceIntegrate(-0.1, 0.1, 0.1, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->PutFp(), 0.0);
    EXPECT_EQ(first->PutEp(), 0.0);
    EXPECT_NEAR(first->Y()[0], Intensity(0, 0) * 0.5, 1e-12) << "integral over the first row's height";
}

TEST(M2SlicerTest, RefusalsAndRebinnedWidths) {
    const SliceMap m = Grid(kX, kY, Intensity, Error, Weight);
    M2Slicer s;
    ASSERT_TRUE(Set(s, m, true));
    // The three bands have their centre below the low bound, lie above the map's top of 7.5, and
    // lie below its bottom of 0.
    for (auto band : {std::vector<Double>{1, 0.5, 2}, {8, 9, 10}, {-3, -2, -1}}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(s.XSlice(band[0], band[1], band[2], 0, 0), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "error at checking slice range in XSlice\n");
    }
    testing::internal::CaptureStdout();
    // For a Y slice a centre outside the band is refused without any output, unlike for an X
    // slice.
    EXPECT_EQ(s.YSlice(2, 1, 3, 0, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // Width 1: bins centred on multiples of 1 covering [0, 6].
    std::unique_ptr<SliceContainer> r(s.XSliceAverage(0.4, 1.0, 4.3, 1.0));
    ASSERT_NE(r, nullptr);
    ExpectNear(r->X(), {-0.5, 0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5}, 1e-12, "edges");
    // On a constant map every covered bin keeps the constant, whatever the weights.
    const SliceMap flat = Grid(kX, kY, [](UInt4, UInt4) { return 3.0; }, Error, Weight);
    // Loads a second map into the same slicer, which replaces the first one for the slices that
    // follow.
    ASSERT_TRUE(Set(s, flat, true));
    std::unique_ptr<SliceContainer> f(s.XSliceAverage(0.4, 1.0, 4.3, 1.0));
    // The end bins reach half a unit past the map. They keep the value 3 because sum and weight
    // are shared out by the same fraction.
    for (std::size_t b = 0; b < f->Y().size(); ++b) EXPECT_NEAR(f->Y()[b], 3.0, 1e-12) << "bin " << b;
    std::unique_ptr<SliceContainer> fi(s.YSliceIntegrate(0.9, 2.0, 4.6, 0.5));
    ASSERT_NE(fi, nullptr);
    // The first and last bins extend past the map's Y range and are left out. Writing b + 1 < size
    // also avoids the wrap that size - 1 would have on an empty list.
    for (std::size_t b = 1; b + 1 < fi->Y().size(); ++b)
        EXPECT_NEAR(fi->Y()[b], 3.0 * 3.5, 1e-9) << "integral over the band's 3.5 of width, bin " << b;
}

TEST(M2SlicerTest, BoundsAndWidthsThatNameNoBinsAreRefused) {
    const Double inf = INFINITY, nan = NAN;
    const SliceMap m = Grid(kX, kY, Intensity, Error, Weight);  // X 0..6, Y 0..7.5
    struct Case {
        const char* what;
        bool alongX;
        Double low, centre, high, width;
        const char* line;  // after "error at checking slice "
    };
    // Each row has one fault: the range rows use width 0, and the width rows use a valid band. A
    // width of 1e-9 over the 6 units of X would lay 6e9 bins, so it has to be refused before any
    // list is sized.
    const Case cases[] = {
        {"X: infinite low", true, -inf, 1, 2, 0, "range in XSlice"},
        {"X: infinite high", true, 1, 2, inf, 0, "range in XSlice"},
        {"X: NaN low", true, nan, 1, 2, 0, "range in XSlice"},
        {"X: infinite width", true, 1, 2, 3, inf, "width in XSlice"},
        {"X: NaN width", true, 1, 2, 3, nan, "width in XSlice"},
        {"X: width laying 6e9 bins", true, 1, 2, 3, 1e-9, "width in XSlice"},
        {"Y: band right of the map", false, 20, 21, 22, 0, "range in YSlice"},
        {"Y: band left of the map", false, -3, -2, -1, 0, "range in YSlice"},
        {"Y: infinite low", false, -inf, 1, 2, 0, "range in YSlice"},
        {"Y: infinite high", false, 1, 2, inf, 0, "range in YSlice"},
        {"Y: infinite width", false, 1, 2, 3, inf, "width in YSlice"},
        {"Y: width laying 7.5e9 bins", false, 1, 2, 3, 1e-9, "width in YSlice"},
    };
    // Both grid modes must refuse with the same line, although they treat a band differently.
    for (Int4 grid : {0, 1}) {
        M2Slicer s;
        ASSERT_TRUE(Set(s, m, true, grid));
        for (const Case& c : cases) {
            testing::internal::CaptureStdout();
            SliceContainer* r = c.alongX ? s.XSliceAverage(c.low, c.centre, c.high, c.width)
                                         : s.YSliceIntegrate(c.low, c.centre, c.high, c.width);
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(r, nullptr) << c.what << ", grid mode " << grid;
            // EXPECT_EQ does not end the test, so a slice returned against expectation is still
            // freed here.
            delete r;
            EXPECT_EQ(out, std::string("error at checking slice ") + c.line + "\n") << c.what << ", grid mode " << grid;
        }
        // The same map still slices.
        std::unique_ptr<SliceContainer> ok(s.YSliceAverage(1, 2, 3, 0.5));
        EXPECT_NE(ok, nullptr) << grid;
    }
}

TEST(M2SlicerTest, CornersThatRunDownwardsOrAreNoNumbersAreRefused) {
    const std::string sig = " in M2Slicer::SetData(PyObject*,PyObject*,PyObject*,PyObject*,PyObject*,int) \n";
    // Reversed copies keep the number of corners, so the array lengths are right and the direction
    // alone causes the refusal.
    const Vec downX(kX.rbegin(), kX.rend()), downY(kY.rbegin(), kY.rend());
    Vec nanX = kX;
    nanX[2] = NAN;
    struct Case {
        const char* what;
        Vec x, y;
        std::string line;
    };
    const Case cases[] = {
        {"X running downwards", downX, kY, "error at making of XMat" + sig},
        {"Y running downwards", kX, downY, "error at making of YMat" + sig},
        {"a NaN X corner", nanX, kY, "error at making of XMat" + sig},
        {"an infinite Y corner", kX, Vec{0, 0.5, 2, 2.25, 4, 5, INFINITY}, "error at making of YMat" + sig},
    };
    for (Int4 grid : {0, 1}) {
        for (const Case& c : cases) {
            const SliceMap m = Grid(c.x, c.y, Intensity, Error, Weight);
            M2Slicer s;
            // SetData is called directly instead of through Set, because the printed line is part
            // of the check.
            testing::internal::CaptureStdout();
            const bool ok = s.SetData(m.ct, m.er, &m.sc, m.x, m.y, m.rows, m.cols, grid);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.what << ", grid mode " << grid;
            EXPECT_FALSE(ok) << c.what << ", grid mode " << grid;
            testing::internal::CaptureStdout();
            EXPECT_EQ(s.YSliceIntegrate(1, 2, 3, 0), nullptr) << c.what;
            testing::internal::GetCapturedStdout();
        }
    }
    // Level steps (cells of zero width) are no descent.
    const SliceMap level = Grid({0, 1, 1, 2}, {0, 1, 1, 2}, Intensity, Error, Weight);
    M2Slicer s;
    EXPECT_TRUE(Set(s, level, true));
}

TEST(M2SlicerDistortedTest, BandOverlapOnASharedGrid) {
    const Vec xe = {0, 1, 2, 3};
    const SliceMap m = Grid(xe, {0, 1, 2}, Intensity, Error, Weight);
    M2Slicer s;
    ASSERT_TRUE(Set(s, m, true, 1));
    std::unique_ptr<SliceContainer> avg(s.YSliceAverage(0.5, 1.0, 2.5, 0));
    std::unique_ptr<SliceContainer> integ(s.YSliceIntegrate(0.5, 1.0, 2.5, 0));
    ASSERT_NE(avg, nullptr);
    ASSERT_NE(integ, nullptr);
    // Part of each column inside the band [0.5, 2.5]. The columns are 1 wide, so the covered width
    // and the covered fraction are the same number.
    const Vec overlap = {0.5, 1.0, 0.5};
    for (UInt4 i = 0; i < 2; ++i) {
        Double num = 0, den = 0, sum = 0;
        for (UInt4 j = 0; j < 3; ++j) {
            // Row 0 has weights 0.5, 3.5, 1.5 and intensities 1, 1.25, 2. The average is 6.125 /
            // 4.5 = 1.361 and the integral 0.5 + 1.25 + 1 = 2.75.
            num += overlap[j] * Weight(i, j) * Intensity(i, j);
            den += overlap[j] * Weight(i, j);
            sum += overlap[j] * Intensity(i, j);
        }
        EXPECT_NEAR(avg->Y()[i], num / den, 1e-12) << "average, row " << i;
        EXPECT_NEAR(integ->Y()[i], sum, 1e-12) << "integral, row " << i;
    }
    ExpectNear(avg->X(), {0, 1, 2}, 0.0, "one bin per row");
    // In this mode the bounds come back as they were asked for, without rounding to column edges.
    EXPECT_EQ(avg->PutFp(), 0.5);
    EXPECT_EQ(avg->PutMp(), 1.0);
    EXPECT_EQ(avg->PutEp(), 2.5);
}

TEST(M2SlicerDistortedTest, RowsCoveredLessThanAQuarterAreEmptyOrDropped) {
    // Eight columns of width 0.5 on [0, 4]; masked cells (weight 0) leave a
    // row covered only by its unmasked ones. Band [0, 4].
    const Vec xe = {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4};
    // covered: 0.5 (dropped, before the first), 4 (full), 0.5 (empty bin),
    // 1 (exactly a quarter: kept), 0.5 (dropped, after the last).
    const std::vector<std::vector<int> > open = {{7}, {0, 1, 2, 3, 4, 5, 6, 7}, {7}, {6, 7}, {7}};
    const SliceMap m = Grid(xe, {0, 1, 2, 3, 4, 5}, [](UInt4, UInt4) { return 2.0; }, Error, [&](UInt4 i, UInt4 j) {
        for (int c : open[i])
            if (static_cast<UInt4>(c) == j) return 1.0;
        return 0.0;
    });
    M2Slicer s;
    ASSERT_TRUE(Set(s, m, true, 1));
    std::unique_ptr<SliceContainer> r(s.YSliceAverage(0, 2, 4, 0));
    ASSERT_NE(r, nullptr);
    // Row 2 falls short as well but lies between two kept rows. It stays as a bin with weight 0,
    // so the edges run on without a gap.
    ExpectNear(r->X(), {1, 2, 3, 4}, 0.0, "rows 1 to 3");
    ExpectNear(r->Y(), {2, 0, 2}, 1e-12, "values");
    EXPECT_EQ(r->Sc()[1], 0.0);
}

TEST(M2SlicerDistortedTest, LinesShareShearedRowsAndIgnoreTheMode) {
    // One row, two columns; the middle edge runs from x = 1 at the bottom to
    // x = 2 at the top. The line x = 1.25 spends a quarter of the height in
    // the right column and the rest in the left.
    SliceMap m;
    m.rows = 1;
    m.cols = 2;
    m.ct = {2, 6};
    m.er = {1, 1};
    m.sc = {1, 1};
    // The bottom corners come first, then the top ones. The middle edge is at x = 1 + y, so the
    // line x = 1.25 is right of it below y = 0.25 and left of it above.
    m.x = {0, 1, 2, 0, 2, 2};
    m.y = {0, 0, 0, 1, 1, 1};
    M2Slicer s;
    ASSERT_TRUE(Set(s, m, true, 1));
    for (UInt4 mode : {0u, 1u}) {
        // Three equal bounds ask for a line instead of a band. A line has no width to integrate
        // over, so both modes must give 0.75 * 2 + 0.25 * 6 = 3.
        std::unique_ptr<SliceContainer> r(s.YSlice(1.25, 1.25, 1.25, 0, mode));
        ASSERT_NE(r, nullptr) << "mode " << mode;
        ExpectNear(r->Y(), {0.75 * 2 + 0.25 * 6}, 1e-12, "shared value");
        ExpectNear(r->Sc(), {1.0}, 1e-12, "weight");
    }
    // A line beside the map is missed by every row: no result.
    EXPECT_EQ(s.YSlice(5, 5, 5, 0, 0), nullptr);
}

TEST(M2SlicerDistortedTest, ZeroAreaCellsAddNothing) {
    SliceMap m;
    m.rows = 1;
    m.cols = 3;
    // The 100 sits in the cell without area at x = 1, inside the band. The outer cells are each
    // covered by half, giving (0.5 * 2 + 0.5 * 2) / 1 = 2, and any share of the 100 would move
    // that.
    m.ct = {2, 100, 2};
    m.er = {1, 1, 1};
    m.sc = {1, 1, 1};
    m.x = {0, 1, 1, 2, 0, 1, 1, 2};  // the middle cell has no width
    m.y = {0, 0, 0, 0, 1, 1, 1, 1};
    M2Slicer s;
    ASSERT_TRUE(Set(s, m, true, 1));
    std::unique_ptr<SliceContainer> r(s.YSliceAverage(0.5, 1, 1.5, 0));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->Y().size(), 1u);
    EXPECT_NEAR(r->Y()[0], 2.0, 1e-12);
}
