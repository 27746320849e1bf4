/*
 * Checks how four-coordinate points are folded, binned and averaged into a two-dimensional map.
 * The tests build small matrices whose spectra already hold their view vectors, so a calculator
 * can go from SetTarget straight to Slice without a projection step. The map is then read back as
 * bin edges, values and errors, or copied into an array of containers. Points are placed so that
 * the expected bin and value can be worked out by hand, and 1e100 in the value array marks a bin
 * that received nothing. The folding kernels are also called directly, and the last test compares
 * runs under two thread settings.
 */
#include "reduction/projection/SqeProjectionKernels.hh"
#include "reduction/projection/VelkarisSqeCalc.hh"
#include "reduction/projection/VelkarisSqeCalc2.hh"

#include "reduction/projection/tests/ProjectionTestData.hh"

#include <gtest/gtest.h>

#include <memory>

using namespace projection_test;

namespace {

// The entries of c go to Vx, Vy, Vz and Vw in that order, so an index into c is also the axis
// index used by the type and folding arguments of Slice.
struct Point {
    Double c[4];
    Double y, e;
};

// One point-data spectrum carrying the given points as its view vectors.
ElementContainer ViewSpectrum(const std::vector<Point>& pts) {
    Vec v[4], y, e, x;
    for (const Point& p : pts) {
        for (int r = 0; r < 4; ++r) v[r].push_back(p.c[r]);
        y.push_back(p.y);
        e.push_back(p.e);
        // The size is taken before the append, which gives 0, 1, 2 and so on. With the closing
        // edge all bins are one unit wide.
        x.push_back(static_cast<Double>(x.size()));
    }
    x.push_back(static_cast<Double>(x.size()));  // edges, so a single point still has keys
    ElementContainer ec;
    ec.Add("hw", x);
    ec.Add("Intensity", y);
    ec.Add("Error", e);
    ec.SetKeys("hw", "Intensity", "Error");
    const char* keys[4] = {"Vx", "Vy", "Vz", "Vw"};
    for (int r = 0; r < 4; ++r) ec.Add(keys[r], v[r], "1/Ang");
    return ec;
}

// The caller owns the returned matrix and has to keep it alive while a calculator slices it. The
// outer vector gives the spectra of a single array, the inner ones their points.
ElementContainerMatrix* PointMatrix(const std::vector<std::vector<Point> >& spectra) {
    ElementContainerArray eca;
    for (const auto& s : spectra) eca.Add(ViewSpectrum(s));
    ElementContainerMatrix* m = new ElementContainerMatrix();
    m->Add(eca);
    // Marks the whole matrix as point data, so intensities enter the map as given instead of being
    // divided by a bin width.
    m->PutHeaderPointer()->Add("isHistogram", static_cast<Int4>(0));
    return m;
}

// Roles by axis index: Vx is the map's X, Vy its Y, and Vz and Vw are thickness axes, which select
// points but are not drawn.
const Strs kXYTT{"X", "Y", "T", "T"};
// A window far wider than the coordinates used here, so a thickness axis given this range rejects
// no point with finite coordinates.
const Vec kThick{-100, 100};

}  // namespace

TEST(SqeKernels, Folding) {
    struct Case {
        Double c, f, want;
    };
    // A positive fold f gives the distance to the nearest multiple of 2f: 1.7 with f = 1 is 0.3
    // from 2, and 5.25 with f = 0.5 is 0.25 from 5. Zero gives the absolute value, and a negative
    // f leaves the coordinate alone.
    const Case cases[] = {{-0.3, 0, 0.3}, {1.7, 1, 0.3}, {2.6, 1, 0.6}, {-2.6, 1, 0.6},
                          {0.4, 1, 0.4},  {-0.7, -1, -0.7}, {5.25, 0.5, 0.25}};
    for (const Case& k : cases) EXPECT_NEAR(SqeKernels::SqeFoldMirror(k.c, k.f), k.want, 1e-12) << k.c << " " << k.f;
    // A NaN fold position also means no folding. The comparison is exact because the coordinate
    // must come back untouched.
    EXPECT_EQ(SqeKernels::SqeFoldMirror(-0.7, std::nan("")), -0.7);

    // Fold A orders the pair so that the first value is not the larger one, which here swaps 0.5
    // and 0.2.
    Double a = 0.5, b = 0.2;
    SqeKernels::SqeDiagFoldA(a, b);
    EXPECT_EQ(Vec({a, b}), (Vec{0.2, 0.5}));
    // Fold B mirrors across the line a + b = 0 when the sum is negative: 0.5 - 0.8 = -0.3, so the
    // pair is swapped and both signs change. The next pair sums to 0.3 and stays.
    a = 0.5, b = -0.8;
    SqeKernels::SqeDiagFoldB(a, b);
    EXPECT_EQ(Vec({a, b}), (Vec{0.8, -0.5}));
    a = 0.5, b = -0.2;
    SqeKernels::SqeDiagFoldB(a, b);
    EXPECT_EQ(Vec({a, b}), (Vec{0.5, -0.2}));
}

TEST(SqeSlice, GridsAndEdges) {
    struct Case {
        const char* what;
        Vec xr;
        Vec xArray;
    };
    // A range is first centre, last centre and width, and the edges lie half a width outside. For
    // -1 to 1 in steps of 0.5 there are five centres and six edges from -1.25 to 1.25. An end
    // below the start leaves the single edge 1 - 0.25 = 0.75 and therefore no bins.
    const Case cases[] = {
        {"centred on 0", {-1, 1, 0.5}, {-1.25, -0.75, -0.25, 0.25, 0.75, 1.25}},
        {"positive start", {0.5, 2, 0.5}, {0.25, 0.75, 1.25, 1.75, 2.25}},
        {"no bins", {1, 0, 0.5}, {0.75}},
    };
    std::unique_ptr<ElementContainerMatrix> m(PointMatrix({{{{0, 0, 0, 0}, 1, 1}}}));
    VelkarisSqeCalc2 c;
    c.SetTarget(m.get());
    for (const Case& k : cases) {
        c.Slice(k.xr, Vec{-1, 1, 1}, kThick, kThick, kXYTT, Vec{-1, -1, -1, -1});
        ASSERT_EQ(c.PutXArray().size(), k.xArray.size()) << k.what;
        for (size_t i = 0; i < k.xArray.size(); ++i) EXPECT_NEAR(c.PutXArray()[i], k.xArray[i], 1e-12) << k.what;
        // Y runs over the centres -1, 0 and 1, hence three values per X bin, and an empty value
        // array when X has no bins.
        EXPECT_EQ(c.PutDArray().size(), (k.xArray.size() - 1) * 3) << k.what;
    }

    // On the first edge: bin 0; on the last edge: dropped. Thickness
    // windows are half open.
    struct EdgeCase {
        const char* what;
        Point p;
        Int4 bin;  // -1: not counted
    };
    // Bin 2 is the middle X bin, from -0.25 to 0.25, where a point at X = 0 falls. A negative
    // error rejects the whole point, while a NaN error still lets its intensity count.
    const EdgeCase edges[] = {
        {"first X edge", {{-1.25, 0, 0, 0}, 5, 1}, 0},
        {"last X edge", {{1.25, 0, 0, 0}, 5, 1}, -1},
        {"thickness minimum", {{0, 0, -0.5, 0}, 5, 1}, 2},
        {"thickness maximum", {{0, 0, 0.5, 0}, 5, 1}, -1},
        {"NaN coordinate", {{std::nan(""), 0, 0, 0}, 5, 1}, -1},
        {"negative error", {{0, 0, 0, 0}, 5, -1}, -1},
        {"NaN error is kept", {{0, 0, 0, 0}, 5, std::nan("")}, 2},
    };
    for (const EdgeCase& k : edges) {
        std::unique_ptr<ElementContainerMatrix> one(PointMatrix({{k.p}}));
        c.SetTarget(one.get());
        // Y has one bin, from -0.5 to 0.5, so the index into the value array is simply the X bin.
        c.Slice(Vec{-1, 1, 0.5}, Vec{0, 0, 1}, Vec{-0.5, 0.5}, kThick, kXYTT, Vec{-1, -1, -1, -1});
        const Vec d = c.PutDArray();
        ASSERT_EQ(d.size(), 5u) << k.what;
        for (Int4 i = 0; i < 5; ++i) EXPECT_EQ(d[i], i == k.bin ? 5.0 : 1e100) << k.what << " bin " << i;
    }
}

TEST(SqeSlice, FoldingAndDiagonalFolding) {
    // One point per case; the map has 0.1-wide bins over -1..1 on X and Y.
    struct Case {
        const char* what;
        Vec c;
        Vec folding;
        Double x, y;
    };
    // Folding entries 0 to 3 are the fold positions of the four axes, with -1 for none. Entry 4
    // selects the diagonal fold (1 for A, 2 for B, 3 for both) and entries 5 and 6 name its two
    // axes. With both, (0.5, -0.8) becomes (-0.8, 0.5) by A and then (-0.5, 0.8) by B; taking B
    // first ends at the same point.
    const Case cases[] = {
        {"fold 0", {-0.3, 0.5, 0, 0}, {0, -1, -1, -1}, 0.3, 0.5},
        {"fold 1", {1.7, 0.5, 0, 0}, {1, -1, -1, -1}, 0.3, 0.5},
        {"fold -1", {-0.3, -0.6, 0, 0}, {-1, -1, -1, -1}, -0.3, -0.6},
        {"diag A", {0.5, 0.2, 0, 0}, {-1, -1, -1, -1, 1, 0, 1}, 0.2, 0.5},
        {"diag A kept", {0.2, 0.5, 0, 0}, {-1, -1, -1, -1, 1, 0, 1}, 0.2, 0.5},
        {"diag B", {0.5, -0.8, 0, 0}, {-1, -1, -1, -1, 2, 0, 1}, 0.8, -0.5},
        {"diag B kept", {0.5, -0.2, 0, 0}, {-1, -1, -1, -1, 2, 0, 1}, 0.5, -0.2},
        {"diag A and B", {0.5, -0.8, 0, 0}, {-1, -1, -1, -1, 3, 0, 1}, -0.5, 0.8},
        {"six entries never fold", {0.5, 0.2, 0, 0}, {-1, -1, -1, -1, 1, 0}, 0.5, 0.2},
        {"thickness folded", {0.5, 0.5, -0.05, 0}, {-1, -1, 0, -1}, 0.5, 0.5},
    };
    VelkarisSqeCalc2 c;
    for (const Case& k : cases) {
        std::unique_ptr<ElementContainerMatrix> m(PointMatrix({{{{k.c[0], k.c[1], k.c[2], k.c[3]}, 7, 1}}}));
        c.SetTarget(m.get());
        // The third axis accepts 0 up to 0.1, so the point at -0.05 in the last case gets in only
        // if it is folded to 0.05 before the window is tested.
        c.Slice(Vec{-1, 1, 0.1}, Vec{-1, 1, 0.1}, Vec{0, 0.1}, kThick, kXYTT, k.folding);
        const Vec d = c.PutDArray(), xs = c.PutXArray(), ys = c.PutYArray();
        const size_t nY = ys.size() - 1;
        size_t hits = 0;
        for (size_t i = 0; i < d.size(); ++i) {
            if (d[i] == 1e100) continue;
            ++hits;
            // Y varies fastest in the value array: index = ix * nY + iy.
            const size_t ix = i / nY, iy = i % nY;
            // The expected coordinates are bin centres, such as 0.3 in the bin from 0.25 to 0.35,
            // so rounding in the folding cannot push a point into a neighbouring bin.
            EXPECT_TRUE(xs[ix] <= k.x && k.x < xs[ix + 1]) << k.what << ": x bin " << xs[ix];
            EXPECT_TRUE(ys[iy] <= k.y && k.y < ys[iy + 1]) << k.what << ": y bin " << ys[iy];
        }
        // Without this count a map with no filled bin would pass, because the loop would check
        // nothing.
        EXPECT_EQ(hits, 1u) << k.what;
    }
}

TEST(SqeSlice, AveragesMasksAndHistograms) {
    const Point a{{0, 0, 0, 0}, 2, 1}, b{{0.1, 0, 0, 0}, 4, 1};
    std::unique_ptr<ElementContainerMatrix> m(PointMatrix({{a, b}}));
    VelkarisSqeCalc2 c;
    c.SetTarget(m.get());
    // Both points fall in the one bin. The final true asks for the average, (2 + 4) / 2 = 3 with
    // error sqrt(1 + 1) / 2; false below gives the sum 6 with error sqrt(2).
    c.Slice(Vec{0, 0, 1}, Vec{0, 0, 1}, kThick, kThick, kXYTT, Vec{-1, -1, -1, -1}, true);
    EXPECT_EQ(c.PutDArray(), Vec{3});
    EXPECT_NEAR(c.PutEArray()[0], std::sqrt(2.0) / 2, 1e-15);
    c.Slice(Vec{0, 0, 1}, Vec{0, 0, 1}, kThick, kThick, kXYTT, Vec{-1, -1, -1, -1}, false);
    EXPECT_EQ(c.PutDArray(), Vec{6});
    EXPECT_NEAR(c.PutEArray()[0], std::sqrt(2.0), 1e-15);

    // Masked spectrum and masked array contribute nothing.
    (*m)(0, 0)->AddToHeader("MASKED", static_cast<Int4>(1));
    c.Slice(Vec{0, 0, 1}, Vec{0, 0, 1}, kThick, kThick, kXYTT, Vec{-1, -1, -1, -1});
    // The only spectrum is masked, so the bin stays empty: the value is the 1e100 marker, but the
    // error is 0.
    EXPECT_EQ(c.PutDArray(), Vec{1e100});
    EXPECT_EQ(c.PutEArray(), Vec{0});
    (*m)(0, 0)->PutHeaderPointer()->OverWrite("MASKED", static_cast<Int4>(0));
    // The spectrum's own flag was just set back to 0, so the empty map that follows is due to the
    // array's flag alone. The value 2 masks as well as 1 does.
    m->PutPointer(0)->AddToHeader("MASKED", static_cast<Int4>(2));
    c.Slice(Vec{0, 0, 1}, Vec{0, 0, 1}, kThick, kThick, kXYTT, Vec{-1, -1, -1, -1});
    EXPECT_EQ(c.PutDArray(), Vec{1e100});

    // Without "isHistogram" 0 the values are divided by the bin widths.
    ElementContainer h = ViewSpectrum({a, b});
    h.Remove("hw");
    // Unequal widths of 2 and 4 make the division visible; with the unit widths from ViewSpectrum
    // both kinds of data would give the same sum.
    h.Add("hw", Vec{0, 2, 6});
    h.SetKeys("hw", "Intensity", "Error");
    ElementContainerArray eca;
    // Added before the flag is set, so the same numbers enter once as a histogram and once as
    // point data. The matrix is built by hand because PointMatrix would flag all of it as point
    // data.
    eca.Add(h);
    h.AddToHeader("isHistogram", static_cast<Int4>(0));
    eca.Add(h);  // from here on point data
    ElementContainerMatrix hm;
    hm.Add(eca);
    c.SetTarget(&hm);
    c.Slice(Vec{0, 0, 1}, Vec{0, 0, 1}, kThick, kThick, kXYTT, Vec{-1, -1, -1, -1}, false);
    // histogram: 2/2 + 4/4 = 2; point data: 2 + 4 = 6.
    EXPECT_EQ(c.PutDArray(), Vec{8});
}

TEST(SqeSlice, LayoutAndArray) {
    // nX = 2 (X bins at 0 and 1), nY = 3 (Y bins at 0, 1, 2): one point per bin
    // with intensity 10 ix + iy.
    std::vector<Point> pts;
    for (int ix = 0; ix < 2; ++ix)
        for (int iy = 0; iy < 3; ++iy) pts.push_back({{Double(ix), Double(iy), 0, 0}, 10.0 * ix + iy, 0.5});
    std::unique_ptr<ElementContainerMatrix> m(PointMatrix({pts}));
    m->PutHeaderPointer()->Add("RUNNUMBER", static_cast<Int4>(7));
    VelkarisSqeCalc2 c;
    ElementContainerArray eca;
    // Before any slice there is nothing to copy: the call reports an error, returns false and
    // leaves the array empty.
    Strs log = LogOf([&] { EXPECT_FALSE(c.SetSlicedElementContainerArray(&eca)); });
    EXPECT_TRUE(Contains(log, "ERROR"));
    EXPECT_EQ(eca.PutSize(), 0u);

    c.SetTarget(m.get());
    EXPECT_EQ(c.Slice(Vec{0, 1, 1}, Vec{0, 2, 1}, kThick, kThick, kXYTT, Vec{-1, -1, -1, -1}), 0);
    EXPECT_EQ(c.PutDArray(), (Vec{0, 1, 2, 10, 11, 12}));
    EXPECT_EQ(c.PutYArray(), (Vec{-0.5, 0.5, 1.5, 2.5}));

    // A leftover container shows that the array is emptied first: two containers are expected
    // afterwards, one per X bin, not three.
    eca.Add(ElementContainer());
    ASSERT_TRUE(c.SetSlicedElementContainerArray(&eca));
    ASSERT_EQ(eca.PutSize(), 2u);
    EXPECT_EQ(eca.PutHeaderPointer()->PutInt4("isHistogram"), 0);
    EXPECT_EQ(eca.PutHeaderPointer()->PutInt4("RUNNUMBER"), 7);
    // The container of X bin 1. Its own axis, under the default key "X", holds the map's Y edges,
    // while the bin's place on the map's X axis is kept in the header as XRANGE (0.5 to 1.5) and
    // XVAL (the centre, 1).
    ElementContainer* s1 = eca.PutPointer(1);
    EXPECT_EQ(s1->Put("X"), (Vec{-0.5, 0.5, 1.5, 2.5}));
    EXPECT_EQ(s1->PutY(), (Vec{10, 11, 12}));
    EXPECT_EQ(s1->PutE(), (Vec{0.5, 0.5, 0.5}));
    EXPECT_EQ(s1->PutUnit("Intensity"), "arb. unit");
    HeaderBase* h = s1->PutHeaderPointer();
    EXPECT_EQ(h->PutDoubleVector("XRANGE"), (Vec{0.5, 1.5}));
    EXPECT_EQ(h->PutDouble("XVAL"), 1.0);
    EXPECT_EQ(h->PutString("Xunit"), "");
    EXPECT_EQ(h->CheckKey("_UNIT_XVAL"), 1u);

    // The older calculator leaves the units out.
    VelkarisSqeCalc old;
    old.SetTarget(m.get());
    old.Slice(Vec{0, 1, 1}, Vec{0, 2, 1}, kThick, kThick, kXYTT, Vec{-1, -1, -1, -1});
    ElementContainerArray eca2;
    // The second argument names the key that holds the map's Y edges, the third the header entry
    // that holds the X bin centre, which is 0 for the first container.
    ASSERT_TRUE(old.SetSlicedElementContainerArray(&eca2, "Q", "E"));
    EXPECT_EQ(eca2.PutPointer(0)->PutUnit("Q"), "None");
    EXPECT_EQ(eca2.PutPointer(0)->PutHeaderPointer()->CheckKey("Xunit"), 0u);
    EXPECT_EQ(eca2.PutPointer(0)->PutHeaderPointer()->PutDouble("E"), 0.0);
}

TEST(SqeSlice, RefusedRequestsKeepTheMap) {
    std::unique_ptr<ElementContainerMatrix> m(PointMatrix({{{{0, 0, 0, 0}, 3, 1}}}));
    VelkarisSqeCalc2 c;
    c.SetTarget(m.get());
    // Makes a good map of value 3 first, so that each refused request below can be shown to leave
    // it in place.
    c.Slice(Vec{0, 0, 1}, Vec{0, 0, 1}, kThick, kThick, kXYTT, Vec{-1, -1, -1, -1});
    ASSERT_EQ(c.PutDArray(), Vec{3});
    struct Case {
        const char* what;
        Vec xr;
        Strs types;
        Vec folding;
        Vec t1;
    };
    // X, Y and two T must be found among the first four roles, so a second T at index 4 does not
    // count. Diagonal axes run from 0 to 3, an X range needs three numbers with a positive width,
    // and a thickness window needs two.
    const Case cases[] = {
        {"no second T", {0, 0, 1}, {"X", "Y", "T", "Q"}, {-1, -1, -1, -1}, kThick},
        {"no X", {0, 0, 1}, {"Y", "Y", "T", "T"}, {-1, -1, -1, -1}, kThick},
        {"role at 4", {0, 0, 1}, {"X", "Y", "T", "Q", "T"}, {-1, -1, -1, -1}, kThick},
        {"three folding values", {0, 0, 1}, kXYTT, {-1, -1, -1}, kThick},
        {"diagonal axis 4", {0, 0, 1}, kXYTT, {-1, -1, -1, -1, 1, 0, 4}, kThick},
        {"X range of two", {0, 1}, kXYTT, {-1, -1, -1, -1}, kThick},
        {"thickness of one", {0, 0, 1}, kXYTT, {-1, -1, -1, -1}, Vec{0}},
        {"zero width", {0, 1, 0}, kXYTT, {-1, -1, -1, -1}, kThick},
        {"NaN width", {0, 1, std::nan("")}, kXYTT, {-1, -1, -1, -1}, kThick},
    };
    for (const Case& k : cases) {
        // A refused request returns 0, just as the successful slice in LayoutAndArray does, so the
        // return value tells nothing apart. The logged error and the unchanged map are what show
        // the refusal.
        Strs log = LogOf([&] { EXPECT_EQ(c.Slice(k.xr, Vec{0, 0, 1}, k.t1, kThick, k.types, k.folding), 0); });
        EXPECT_TRUE(Contains(log, "ERROR : VelkarisSqeCalc2:: Slice >> ")) << k.what;
        EXPECT_EQ(c.PutDArray(), Vec{3}) << k.what;
    }
    c.SetTarget(NULL);
    Strs log = LogOf([&] { c.Slice(Vec{0, 0, 1}, Vec{0, 0, 1}, kThick, kThick, kXYTT, Vec{-1, -1, -1, -1}); });
    EXPECT_TRUE(Contains(log, "no target"));

    // A spectrum lacking a view vector, or of unequal lengths, is skipped.
    std::unique_ptr<ElementContainerMatrix> m2(PointMatrix({{{{0, 0, 0, 0}, 3, 1}}, {{{0, 0, 0, 0}, 5, 1}}}));
    (*m2)(0, 0)->Remove("Vw");
    (*m2)(0, 1)->Remove("Error");
    (*m2)(0, 1)->Add("Error", Vec{1, 1});
    // Skipping spectra is not a refusal: the slice still runs, and since neither spectrum can be
    // used the old value 3 gives way to an empty map.
    c.SetTarget(m2.get());
    c.Slice(Vec{0, 0, 1}, Vec{0, 0, 1}, kThick, kThick, kXYTT, Vec{-1, -1, -1, -1});
    EXPECT_EQ(c.PutDArray(), Vec{1e100});
}

TEST(SqeSlice, StoredAndListForms) {
    std::unique_ptr<ElementContainerMatrix> m(PointMatrix({{{{0.5, 0.2, 0, 0}, 3, 1}}}));
    VelkarisSqeCalc2 c;
    c.SetTarget(m.get());
    // Each list starts with the role; X and Y then give first centre, last centre and width, while
    // T gives only its two limits. The diagonal list holds the fold type and its two axes.
    Py x("['X', -1, 1, 0.5]"), y("['Y', -1, 1, 0.5]"), t1("['T', -1, 1]"), t2("['T', -1, 1]"), diag("[1, 0, 1]"),
        bad("['Q', 0, 1]");
    // False is returned although the slice is made, so success is judged from the arrays.
    EXPECT_FALSE(c.Slice(x, y, t1, t2, diag));
    EXPECT_EQ(c.PutXArray().size(), 6u) << "the slice was made";
    const Vec d = c.PutDArray();
    // Diagonal fold A moved (0.5, 0.2) to (0.2, 0.5): X bin 2 (0), Y bin 3 (0.5).
    EXPECT_EQ(d[2 * 5 + 3], 3.0);
    EXPECT_EQ(c.PutXtalParams()->PutDiagFolding(), (std::vector<UInt4>{1, 0, 1}));
    LogOf([&] { EXPECT_FALSE(c.Slice(bad, y, t1, t2, diag)); });
    EXPECT_EQ(c.PutDArray(), d) << "refused lists keep the map";
    // No axes are passed, so they come from the parameters stored by the earlier list call.
    // Getting the same bin again also shows that the refused lists did not spoil them.
    EXPECT_FALSE(c.Slice(false));
    EXPECT_EQ(c.PutDArray()[2 * 5 + 3], 3.0);
}

TEST(SqeSlice, OneAndTwoThreadsAgree) {
    std::vector<std::vector<Point> > spectra;
    // Neighbouring spectra overlap in t (each spans 1.3 and starts 0.37 after the last), so they
    // share bins, and seven spectra cannot be split evenly between two threads.
    for (int s = 0; s < 7; ++s) {
        std::vector<Point> pts;
        for (int i = 0; i < 101; ++i) {
            const Double t = 0.37 * s + 0.013 * i;
            pts.push_back({{std::sin(3 * t), std::cos(5 * t), 0.1 * std::sin(t), 0}, 1.0 + t, 0.1 + 0.01 * i});
        }
        spectra.push_back(pts);
    }
    std::unique_ptr<ElementContainerMatrix> m(PointMatrix(spectra));
    Vec d[2], e[2];
    for (int k = 0; k < 2; ++k) {
        // Set before the calculator is built and kept until the end of the pass, so the thread
        // count applies to both construction and slicing.
        EnvGuard env("VELKARIS_MULTH", k == 0 ? "1" : "2");
        VelkarisSqeCalc2 c;
        c.SetTarget(m.get());
        // The third coordinate reaches beyond 0.05 in size, so some points are rejected, and the
        // fold at 0 on Y brings folding into the comparison.
        c.Slice(Vec{-1, 1, 0.25}, Vec{-1, 1, 0.25}, Vec{-0.05, 0.05}, kThick, kXYTT, Vec{-1, 0, -1, -1});
        d[k] = c.PutDArray();
        e[k] = c.PutEArray();
    }
    ASSERT_EQ(d[0].size(), d[1].size());
    Double filled = 0;
    for (size_t i = 0; i < d[0].size(); ++i) {
        // The tolerance is relative because adding in another order changes the rounding. A bin
        // that is empty in one run and filled in the other still fails, as 1e100 exceeds its own
        // tolerance of 1e88 by far.
        EXPECT_NEAR(d[0][i], d[1][i], 1e-12 * std::fabs(d[0][i]));
        EXPECT_NEAR(e[0][i], e[1][i], 1e-12);
        filled += d[0][i] != 1e100;
    }
    // Guards against two empty maps agreeing with each other.
    EXPECT_GT(filled, 10);
}
