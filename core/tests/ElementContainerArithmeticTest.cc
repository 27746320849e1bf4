/*
 * Exercises arithmetic on spectra held in ElementContainer, where the length of X decides the
 * path: as many X values as Y values means points, one more means a histogram. Points are combined
 * index by index; histograms have their grids compared first and, where these differ, are brought
 * onto a common grid before values and errors are combined. A negative error marks a masked bin,
 * and the Masked methods treat such bins by rules of their own. Where an operation changes its
 * left operand, a fresh one is built for each case, and printed output is checked along with the
 * numbers.
 */
#include "core/ElementContainer.hh"
#include "core/tests/TestSupport.hh"

#include <cmath>
#include <functional>

using kolta_test::Captured;
using kolta_test::Lines;
using Vec = std::vector<Double>;
using Strings = std::vector<std::string>;

namespace {

// Y and E share one unit here, because the operators combine the units of both. The caller picks
// points or histogram through the length of x: three Y values go with three points or with four
// edges.
ElementContainer Spectrum(const Vec& x, const Vec& y, const Vec& e, const std::string& yUnit = "counts") {
    ElementContainer ec;
    ec.Add("x", x, "ms");
    ec.Add("y", y, yUnit);
    ec.Add("e", e, yUnit);
    EXPECT_TRUE(ec.SetKeys("x", "y", "e"));
    return ec;
}

// The size check is an ASSERT because the loop indexes both vectors by the length of got. A failed
// ASSERT leaves only this helper, so the calling test goes on. NaN needs its own branch, as no
// distance to NaN is ever within the tolerance.
void ExpectNear(const Vec& got, const Vec& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        if (std::isnan(want[i]))
            EXPECT_TRUE(std::isnan(got[i])) << what << " [" << i << "]";
        else
            EXPECT_NEAR(got[i], want[i], 1e-12) << what << " [" << i << "]";
    }
}

using Op = std::function<void(ElementContainer&, const ElementContainer&)>;
const Op kPlus = [](ElementContainer& a, const ElementContainer& b) { a += b; };
const Op kSub = [](ElementContainer& a, const ElementContainer& b) { a -= b; };
const Op kMul = [](ElementContainer& a, const ElementContainer& b) { a *= b; };
const Op kDiv = [](ElementContainer& a, const ElementContainer& b) { a /= b; };

}  // namespace

TEST(SpectrumArithmetic, CompareDecidesWhetherGridsAreTheSame) {
    struct Case {
        const char* what;
        Vec a, b;
        bool same;
    } cases[] = {
        {"identical", {0, 1, 2, 3}, {0, 1, 2, 3}, true},
        {"last edge off by 0.0005", {0, 1, 2, 3}, {0, 1, 2, 3.0005}, true},
        {"slope 0.995", {0, 10, 20, 30}, {0, 10.05, 20.1, 30.15}, true},
        {"slope 0.98", {0, 1, 2}, {0, 1.02, 2.04}, false},
        {"offset 0.002", {0, 1, 2, 3}, {0.002, 1.002, 2.002, 3.002}, false},
        {"offset 0.0009", {0, 1, 2, 3}, {0.0009, 1.0009, 2.0009, 3.0009}, true},
        {"different lengths", {0, 1, 2}, {0, 1, 2, 3}, false},
        {"one value", {5}, {5}, false},
        {"equal values", {1, 1, 1}, {1, 1, 1}, false},
        {"scattered", {0, 1, 2, 3}, {0, 2, 1, 3}, false},
    };
    for (const Case& c : cases) {
        bool got = true;
        EXPECT_EQ(Captured([&] { got = Compare(c.a, c.b); }), "") << c.what;
        EXPECT_EQ(got, c.same) << c.what;
    }
    // Starting from true shows that the call really returned false. An empty vector is reported in
    // words, whereas the unequal lengths in the table above give false without a message.
    bool got = true;
    EXPECT_EQ(Lines(Captured([&] { got = Compare(Vec{}, Vec{1, 2}); })),
              (Strings{"Compare(std::vector,std::vector) (in ElementContainer)", "The size of input vector is zero.",
                       "I cannot compare the vectors."}));
    EXPECT_FALSE(got);
}

// Equal units survive a sum or difference and cancel to "None" in a quotient, but a product is
// spelled out and not turned into a power. Parentheses go around an operand only if it holds a
// plus or minus and the operator is a product or quotient. A left unit of "None" comes back before
// the operator is judged, which is why "%" is reported for counts but not there.
TEST(SpectrumArithmetic, ReArrangeUnitCombinesUnits) {
    struct Case {
        const char *u1, *op, *u2, *result;
        bool illegal;
    } cases[] = {
        {"counts", "+", "counts", "counts", false},   {"counts", "-", "counts", "counts", false},
        {"counts", "*", "counts", "counts*counts", false},
        {"counts", "/", "counts", "None", false},     {"counts", "-", "meV", "counts-meV", false},
        {"counts", "+", "meV", "counts+meV", false},  {"counts", "/", "meV", "counts/meV", false},
        {"a-b", "*", "c", "(a-b)*c", false},          {"c", "/", "a+b", "c/(a+b)", false},
        {"a+b", "*", "a+b", "(a+b)*(a+b)", false},    {"a+b", "-", "c", "a+b-c", false},
        {"None", "%", "meV", "None", false},          {"counts", "None", "None", "None", false},
        {"counts", "^", "meV", "IllegalOperator", true}, {"counts", "%", "counts", "IllegalOperator", true},
    };
    for (const Case& c : cases) {
        std::string got;
        std::string out = Captured([&] { got = ReArrangeUnit(c.u1, c.op, c.u2); });
        EXPECT_EQ(got, c.result) << c.u1 << c.op << c.u2;
        EXPECT_EQ(out, c.illegal ? "Illegal operator\n" : "") << c.u1 << c.op << c.u2;
    }
}

// Left y = 6, -4, 2 with e = 3, 1, 0.5; right y = 2, 0, -1 with e = 1, 2, 0.5.
TEST(SpectrumArithmetic, BinFormulasInBothPaths) {
    // Sums and differences add errors in quadrature: sqrt(9 + 1), sqrt(1 + 4) and sqrt(0.25 +
    // 0.25). A product has the error sqrt((y1*e2)^2 + (y2*e1)^2), so the first bin gives (6*1)^2 +
    // (2*3)^2 = 36 + 36. A quotient divides that same root by y2 squared, here 4.
    const Double s10 = std::sqrt(10.0), s5 = std::sqrt(5.0), sHalf = std::sqrt(0.5);
    struct Case {
        const char* what;
        Op op;
        Vec y, e;
        const char* unit;
    } cases[] = {
        {"+=", kPlus, {8, -4, 1}, {s10, s5, sHalf}, "counts"},
        {"-=", kSub, {4, -4, 3}, {s10, s5, sHalf}, "counts"},
        {"*=", kMul, {12, 0, -2}, {std::sqrt(36.0 + 36.0), 8, std::sqrt(0.25 + 1.0)}, "counts*counts"},
        // y2 = 0 gives y = 0 and e = 1.
        {"/=", kDiv, {3, 0, -2}, {std::sqrt(36.0 + 36.0) / 4, 1, std::sqrt(0.25 + 1.0)}, "None"},
    };
    for (const Case& c : cases) {
        for (bool hist : {false, true}) {
            std::string what = std::string(c.what) + (hist ? " histogram" : " points");
            Vec x = hist ? Vec{0, 1, 2, 3} : Vec{0, 1, 2};
            ElementContainer a = Spectrum(x, {6, -4, 2}, {3, 1, 0.5});
            ElementContainer b = Spectrum(x, {2, 0, -1}, {1, 2, 0.5});
            // An extra vector and a header entry ride along to show that the operators replace
            // only X, Y, E and their units and leave the rest of the left container in place.
            a.Add("other", Vec{9});
            a.AddToHeader("RUN", 7);
            EXPECT_EQ(Captured([&] { c.op(a, b); }), "") << what;
            ExpectNear(a.PutY(), c.y, what + " y");
            ExpectNear(a.PutE(), c.e, what + " e");
            EXPECT_EQ(a.PutX(), x) << what;
            EXPECT_EQ(a.isHist(), hist) << what;
            EXPECT_EQ(a.PutUnit("y"), c.unit) << what;
            EXPECT_EQ(a.PutUnit("e"), c.unit) << what;
            EXPECT_EQ(a.PutUnit("x"), "ms") << what;
            EXPECT_EQ(a.Put("other"), Vec{9}) << what;
            EXPECT_EQ(a.PutHeaderPointer()->PutInt4("RUN"), 7) << what;
            EXPECT_EQ(b.PutY(), (Vec{2, 0, -1})) << what;
        }
    }
}

// The histogram path computes the size of the error from squares, which loses the sign, and then
// makes it negative again if either input was masked: sqrt(1 + 4) becomes -sqrt(5). The point path
// leaves it positive, so a mask does not survive there. Division by zero gives the error 1 in both
// paths, even for masked input. Only a value below zero is a mask; zero is an ordinary error.
TEST(SpectrumArithmetic, MasksInTheHistogramPathOnly) {
    struct Case {
        const char* what;
        Op op;
        Vec e1, e2;  // one bin, y1 = 3, y2 = 2 (or 0 for the division by zero)
        Double y2;
        Vec ePoints, eHist;
    } cases[] = {
        {"+= right masked", kPlus, {1}, {-2}, 2, {std::sqrt(5.0)}, {-std::sqrt(5.0)}},
        {"-= left masked", kSub, {-1}, {2}, 2, {std::sqrt(5.0)}, {-std::sqrt(5.0)}},
        {"*= both masked", kMul, {-1}, {-1}, 2, {std::sqrt(13.0)}, {-std::sqrt(13.0)}},
        {"/= by zero, masked", kDiv, {-1}, {-1}, 0, {1}, {1}},
        {"+= zero error is no mask", kPlus, {0}, {0}, 2, {0}, {0}},
    };
    for (const Case& c : cases) {
        for (bool hist : {false, true}) {
            // Point data need X of the Y length; a one-value X cannot be set as
            // keys, so the point case uses two bins with the same values.
            ElementContainer a, b;
            if (hist) {
                a = Spectrum({0, 1}, {3}, c.e1);
                b = Spectrum({0, 1}, {c.y2}, c.e2);
            } else {
                a = Spectrum({0, 1}, {3, 3}, {c.e1[0], c.e1[0]});
                b = Spectrum({0, 1}, {c.y2, c.y2}, {c.e2[0], c.e2[0]});
            }
            c.op(a, b);
            const Vec& want = hist ? c.eHist : c.ePoints;
            EXPECT_NEAR(a.PutE()[0], want[0], 1e-12) << c.what << (hist ? " histogram" : " points");
        }
    }
}

// The two X vectors share only one value, yet Y is combined by index: 1+3, 2+2, 3+1. For points
// only the lengths have to agree.
TEST(SpectrumArithmetic, PointPathIgnoresXAndKeepsTheLeftOne) {
    ElementContainer a = Spectrum({1, 2, 3}, {1, 2, 3}, {1, 1, 1});
    ElementContainer b = Spectrum({7, 8, 9}, {3, 2, 1}, {1, 1, 1});
    a += b;
    EXPECT_EQ(a.PutX(), (Vec{1, 2, 3}));
    EXPECT_EQ(a.PutY(), (Vec{4, 4, 4}));
    ExpectNear(a.PutE(), Vec(3, std::sqrt(2.0)), "e");
    EXPECT_EQ(a.PutUnit("y"), "counts");
}

// The last edges differ by 0.0005, which Compare accepts as the same grid. The bins are then added
// one to one without any re-binning, and the left container ends up with the X values of the right
// one.
TEST(SpectrumArithmetic, SameGridTakesTheRightGrid) {
    ElementContainer a = Spectrum({0, 1, 2, 3}, {1, 2, 3}, {1, 1, 1});
    ElementContainer b = Spectrum({0, 1, 2, 3.0005}, {1, 1, 1}, {0, 0, 0});
    a += b;
    EXPECT_EQ(a.PutX(), (Vec{0, 1, 2, 3.0005}));
    EXPECT_EQ(a.PutY(), (Vec{2, 3, 4}));
    EXPECT_EQ(a.PutE(), (Vec{1, 1, 1}));
}

// A coarser grid wins over a finer one, whichever side it is on. In the first case the left pairs
// give 1+2 = 3 and 3+4 = 7, then 3+10 = 13 and 7+20 = 27, with the error sqrt(1 + 1) for each
// pair. In the division each right pair sums to 2 with error sqrt(2), so 4/2 = 2 with error
// 4*sqrt(2)/4.
TEST(SpectrumArithmetic, DifferentGridsGoThroughACommonGrid) {
    struct Case {
        const char* what;
        Vec lx, ly, le, rx, ry, re;
        Op op;
        Vec x, y, e;
    } cases[] = {
        {"left summed in pairs onto the right grid", {0, 1, 2, 3, 4}, {1, 2, 3, 4}, {1, 1, 1, 1}, {0, 2, 4}, {10, 20},
         {0, 0}, kPlus, {0, 2, 4}, {13, 27}, {std::sqrt(2.0), std::sqrt(2.0)}},
        {"a masked left bin masks its pair", {0, 1, 2, 3, 4}, {1, 2, 3, 4}, {1, -1, 1, 1}, {0, 2, 4}, {10, 20},
         {0, 0}, kSub, {0, 2, 4}, {-7, -13}, {-std::sqrt(2.0), std::sqrt(2.0)}},
        {"right spread onto the coarser left grid", {0, 2, 4}, {4, 6}, {0, 0}, {0, 1, 2, 3, 4}, {1, 1, 1, 1},
         {1, 1, 1, 1}, kDiv, {0, 2, 4}, {2, 3}, {std::sqrt(2.0) * 4 / 4, std::sqrt(2.0) * 6 / 4}},
        // The left grid, opened at 0.002 where the common range starts: its
        // first bin holds 0.998 of both first bins.
        {"offset grids go through the converter, a tie takes the left grid", {0, 1, 2, 3}, {1, 1, 1}, {0, 0, 0},
         {0.002, 1.002, 2.002, 3.002}, {1, 1, 1}, {0, 0, 0}, kPlus, {0.002, 1, 2, 3}, {1.996, 2, 2}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        ElementContainer a = Spectrum(c.lx, c.ly, c.le);
        // The right operand has another Y unit than the left one. Differing units neither stop a
        // sum or difference nor print a message.
        ElementContainer b = Spectrum(c.rx, c.ry, c.re, "1/s");
        a.Add("other", Vec{5});
        EXPECT_EQ(Captured([&] { c.op(a, b); }), "") << c.what;
        ExpectNear(a.PutX(), c.x, std::string(c.what) + " x");
        ExpectNear(a.PutY(), c.y, std::string(c.what) + " y");
        ExpectNear(a.PutE(), c.e, std::string(c.what) + " e");
        EXPECT_TRUE(a.isHist()) << c.what;
        // Re-binning must not cost the container its keys: X, Y and E are stored under the names
        // they had before, next to the untouched extra vector.
        EXPECT_EQ(a.PutXKey() + a.PutYKey() + a.PutEKey(), "xye") << c.what;
        EXPECT_EQ(a.PutUnit("x"), "ms") << c.what;
        EXPECT_EQ(a.Put("other"), Vec{5}) << c.what;
        EXPECT_EQ(b.PutX(), c.rx) << c.what;
    }
}

// The units are joined the same way whether or not the grids match. "1/s" gets no parentheses in
// the product, since only a plus or minus inside a unit calls for them.
TEST(SpectrumArithmetic, UnitsOfAProductInEitherPath) {
    for (bool sameGrid : {true, false}) {
        ElementContainer a = Spectrum({0, 1, 2}, {1, 2}, {1, 1});
        ElementContainer b = Spectrum(sameGrid ? Vec{0, 1, 2} : Vec{0, 2}, sameGrid ? Vec{1, 1} : Vec{1}, sameGrid ? Vec{0, 0} : Vec{0}, "1/s");
        a *= b;
        EXPECT_EQ(a.PutUnit("y"), "counts*1/s") << sameGrid;
        EXPECT_EQ(a.PutUnit("e"), "counts*1/s") << sameGrid;
    }
}

TEST(SpectrumArithmetic, ShapesThatDoNotFitAreReportedAndChangeNothing) {
    struct Case {
        const char* what;
        ElementContainer right;
        Strings lines;
    } cases[] = {
        {"point data with a histogram", Spectrum({0, 1, 2, 3}, {1, 1, 1}, {1, 1, 1}), {"operation failed"}},
        {"point data of other length", Spectrum({0, 1}, {1, 1}, {1, 1}), {"operation failed"}},
        {"a spectrum without keys",
         ElementContainer(),
         {"None is not registered in this map.", "None is not registered in this map.",
          "None is not registered in this map.", "operation failed"}},
    };
    // The container without keys still has "None" as its three key names, so looking up its X, Y
    // and E prints one line each before the refusal. Whatever the reason for the refusal, the left
    // values and the left unit must be as they were.
    for (const Case& c : cases) {
        ElementContainer a = Spectrum({0, 1, 2}, {1, 2, 3}, {1, 1, 1});
        EXPECT_EQ(Lines(Captured([&] { a += c.right; })), c.lines) << c.what;
        EXPECT_EQ(a.PutX(), (Vec{0, 1, 2})) << c.what;
        EXPECT_EQ(a.PutY(), (Vec{1, 2, 3})) << c.what;
        EXPECT_EQ(a.PutUnit("y"), "counts") << c.what;
    }

    // Two histograms without a common range cannot be combined. Edges 0 to 2 against 5 to 7 have a
    // gap; 0 to 2 against 2 to 4 share a single edge but no width. The two situations are told
    // apart by the first line of the message, and neither may alter the left operand or its keys.
    struct GridCase {
        const char* what;
        Vec rx;
        Strings lines;
    } grids[] = {
        {"grids apart", {5, 6, 7}, {"operation failed", "Bin Conversion error!!"}},
        {"grids touching",
         {2, 3, 4},
         {"operation failed, new histogram cannot be created", "Bin Conversion error!!"}},
    };
    for (const GridCase& g : grids) {
        ElementContainer a = Spectrum({0, 1, 2}, {1, 2}, {1, 1});
        ElementContainer b = Spectrum(g.rx, {1, 1}, {1, 1});
        EXPECT_EQ(Lines(Captured([&] { a -= b; })), g.lines) << g.what;
        EXPECT_EQ(a.PutX(), (Vec{0, 1, 2})) << g.what;
        EXPECT_EQ(a.PutY(), (Vec{1, 2})) << g.what;
        EXPECT_EQ(a.PutXKey(), "x") << g.what;
    }
}

TEST(SpectrumArithmetic, NewContainersMakeNoVectorUnderNone) {
    ElementContainer a, b;
    std::string out = Captured([&] { a += b; });
    // There is no fourth line with a failure: two operands without data count as fitting, and the
    // result is simply empty.
    EXPECT_EQ(Lines(out).size(), 3u);  // the right lookups only
    EXPECT_EQ(a.PutSize(), 0u);
    // Looking up a missing name must not create an entry for it, neither among the vectors nor
    // among the units.
    EXPECT_EQ(a.PutUnitHeaderPointer()->CheckKey("None"), 0u);

    ElementContainer fresh;
    ElementContainer data = Spectrum({0, 1, 2}, {1, 2}, {1, 1});
    // With the empty container on the left, its own missing keys are not reported; only the
    // refusal is printed.
    EXPECT_EQ(Captured([&] { fresh *= data; }), "operation failed\n");
    EXPECT_EQ(fresh.PutSize(), 0u);
}

// Left and right are the same object, so no input may be overwritten while it is still to be read.
// The errors become sqrt(1 + 1) and sqrt(4 + 4), the latter negative for the histogram because
// that bin was masked. Dividing the result by itself must give exactly 1.
TEST(SpectrumArithmetic, ASpectrumCombinedWithItself) {
    for (bool hist : {false, true}) {
        ElementContainer a = hist ? Spectrum({0, 1, 2}, {1, 2}, {1, -2}) : Spectrum({0, 1}, {1, 2}, {1, 2});
        a += a;
        EXPECT_EQ(a.PutY(), (Vec{2, 4})) << hist;
        ExpectNear(a.PutE(), hist ? Vec{std::sqrt(2.0), -std::sqrt(8.0)} : Vec{std::sqrt(2.0), std::sqrt(8.0)},
                   hist ? "histogram" : "points");
        ElementContainer& self = a;
        a /= self;
        EXPECT_EQ(a.PutY(), (Vec{1, 1})) << hist;
    }
}

// The left pairs are 3 and 7 on the right operand's grid, combined with 1 and 2: 4 and 9, 2 and 5,
// 3 and 14, 3 and 3.5. The re-binning has to happen on a copy, which is why the left grid is
// checked for all its five edges afterwards.
TEST(SpectrumArithmetic, BinaryOperatorsLeaveBothOperandsAlone) {
    const ElementContainer a = Spectrum({0, 1, 2, 3, 4}, {1, 2, 3, 4}, {1, 1, 1, 1});
    const ElementContainer b = Spectrum({0, 2, 4}, {1, 2}, {1, 1});
    struct Case {
        const char* what;
        std::function<ElementContainer()> make;
        Vec y;
    } cases[] = {
        {"+", [&] { return a + b; }, {4, 9}},
        {"-", [&] { return a - b; }, {2, 5}},
        {"*", [&] { return a * b; }, {3, 14}},
        {"/", [&] { return a / b; }, {3, 3.5}},
    };
    for (const Case& c : cases) {
        ElementContainer r = c.make();
        ExpectNear(r.PutY(), c.y, c.what);
        EXPECT_EQ(r.PutX(), (Vec{0, 2, 4})) << c.what;
        EXPECT_EQ(a.PutX(), (Vec{0, 1, 2, 3, 4})) << c.what;
        EXPECT_EQ(a.PutY(), (Vec{1, 2, 3, 4})) << c.what;
        EXPECT_EQ(b.PutY(), (Vec{1, 2})) << c.what;
    }
}

// ---- masked arithmetic ----

TEST(MaskedArithmetic, OneBinTable) {
    using MOp = std::function<void(ElementContainer&, const ElementContainer&)>;
    const MOp plus = [](ElementContainer& a, const ElementContainer& b) { a.MaskedPlus(b); };
    const MOp sub = [](ElementContainer& a, const ElementContainer& b) { a.MaskedSub(b); };
    const MOp mul = [](ElementContainer& a, const ElementContainer& b) { a.MaskedMul(b); };
    const MOp div = [](ElementContainer& a, const ElementContainer& b) { a.MaskedDiv(b); };
    // If just one side is masked, a sum, difference or product takes the unmasked value alone,
    // with its sign: 5 minus a masked 3 is 5, a masked 5 minus 3 is -3. If both are masked, the
    // normal result is kept. A quotient is computed as usual in all these cases. The error of a
    // masked result is a flat -1, and even -1e-10 counts as a mask. Unlike the plain operator,
    // dividing by an unmasked zero masks the bin.
    struct Case {
        const char* what;
        MOp op;
        Double yt, et, yr, er, y, e;
    } cases[] = {
        {"plus, other masked", plus, 5, 1, 3, -1e-10, 5, -1},
        {"sub, other masked", sub, 5, 1, 3, -1e-10, 5, -1},
        {"mul, other masked", mul, 5, 1, 3, -1e-10, 5, -1},
        {"div, other masked", div, 5, 1, 3, -1e-10, 5.0 / 3, -1},
        {"plus, this masked", plus, 5, -1, 3, 1, 3, -1},
        {"sub, this masked", sub, 5, -1, 3, 1, -3, -1},
        {"mul, this masked", mul, 5, -1, 3, 1, 3, -1},
        {"div, this masked", div, 5, -1, 3, 1, 5.0 / 3, -1},
        {"plus, both masked", plus, 5, -1, 3, -2, 8, -1},
        {"sub, both masked", sub, 5, -1, 3, -2, 2, -1},
        {"mul, both masked", mul, 5, -1, 3, -2, 15, -1},
        {"div, unmasked", div, 6, 3, 2, 1, 3, std::sqrt(72.0) / 4},
        {"div by zero, unmasked", div, 6, 3, 0, 1, 0, -1},
        {"plus, zero errors", plus, 1, 0, 2, 0, 3, 0},
        {"mul, unmasked", mul, 6, 3, 2, 1, 12, std::sqrt(36.0 + 36.0)},
        {"sub, unmasked", sub, 6, 3, 2, 1, 4, std::sqrt(10.0)},
    };
    for (const Case& c : cases) {
        ElementContainer a = Spectrum({0, 1}, {c.yt}, {c.et});
        ElementContainer b = Spectrum({0, 1}, {c.yr}, {c.er});
        EXPECT_EQ(Captured([&] { c.op(a, b); }), "") << c.what;
        ASSERT_EQ(a.PutY().size(), 1u) << c.what;
        EXPECT_NEAR(a.PutY()[0], c.y, 1e-12) << c.what;
        EXPECT_NEAR(a.PutE()[0], c.e, 1e-12) << c.what;
        EXPECT_EQ(a.PutXKey() + a.PutYKey() + a.PutEKey(), "xye") << c.what;
        EXPECT_TRUE(a.isHist()) << c.what;
        // The masked methods drop all three units, including the "ms" of X, instead of combining
        // them as the plain operators do.
        for (const char* k : {"x", "y", "e"}) EXPECT_EQ(a.PutUnit(k), "None") << c.what << " " << k;
        EXPECT_EQ(b.PutY(), Vec{c.yr}) << c.what;
    }
}

TEST(MaskedArithmetic, DifferentGrids) {
    // This grid is finer: it is summed in pairs onto the other's grid, and a
    // pair holding a masked bin masks its result bin.
    ElementContainer a = Spectrum({0, 1, 2, 3, 4}, {1, 2, 3, 4}, {1, -1, 1, 1});
    ElementContainer b = Spectrum({0, 2, 4}, {10, 20}, {1, 1});
    a.MaskedPlus(b);
    EXPECT_EQ(a.PutX(), (Vec{0, 2, 4}));
    // The first pair holds a masked bin, so the other's 10 stands alone instead of 3+10 = 13. The
    // second is 3+4+20 = 27 with the error sqrt(1 + 1 + 1).
    ExpectNear(a.PutY(), {10, 27}, "finer this y");
    ExpectNear(a.PutE(), {-1, std::sqrt(3.0)}, "finer this e");

    // Same length, other values: the other is re-binned without a tolerance;
    // it covers only half of the bin 0-1, which is masked and keeps this
    // value alone (half of the other's 2 would pass for the whole bin).
    ElementContainer c = Spectrum({0, 1, 2}, {1, 1}, {0, 0});
    ElementContainer d = Spectrum({0.5, 1.5, 2.5}, {2, 4}, {0, 0});
    c.MaskedPlus(d);
    EXPECT_EQ(c.PutX(), (Vec{0, 1, 2}));
    ExpectNear(c.PutY(), {1, 4}, "shifted other y");  // this alone; 1 + 2/2 + 4/2
    ExpectNear(c.PutE(), {-1, 0}, "shifted other e");

    // A background that covers only the first half of this grid: the second
    // half is this value alone, masked, not this value minus nothing.
    ElementContainer s = Spectrum({0, 2, 4}, {11, 15}, {1, 1});
    ElementContainer bg = Spectrum({0, 1, 2}, {1, 2}, {1, 1});
    s.MaskedSub(bg);
    EXPECT_EQ(s.PutX(), (Vec{0, 2, 4}));
    // The background bins 1 and 2 both fall into the bin 0-2, giving 11-3 = 8 and the error sqrt(1
    // + 1 + 1).
    ExpectNear(s.PutY(), {11 - 3, 15}, "half-covered background y");
    ExpectNear(s.PutE(), {std::sqrt(3.0), -1}, "half-covered background e");

    // Equal grids up to rounding are not masked at their ends.
    ElementContainer u = Spectrum({0, 1, 2}, {1, 1}, {1, 1});
    // This grid falls short of the other by 1e-12 at both ends. A coverage check without any
    // margin would call both bins partly covered and set their errors to -1.
    ElementContainer v = Spectrum({1e-12, 1, 2 - 1e-12}, {2, 3}, {1, 1});
    u.MaskedPlus(v);
    EXPECT_GT(u.PutE()[0], 0.0);
    EXPECT_GT(u.PutE()[1], 0.0);

    // The other grid is finer: it is carried onto this grid.
    ElementContainer f = Spectrum({0, 2}, {10}, {1});
    // One masked fine bin is enough to mask the whole coarse bin, so the product is not 10 * (1+2)
    // = 30.
    ElementContainer g = Spectrum({0, 1, 2}, {1, 2}, {0, -1});
    f.MaskedMul(g);
    EXPECT_EQ(f.PutX(), (Vec{0, 2}));
    ExpectNear(f.PutY(), {10}, "masked other takes this value");
    ExpectNear(f.PutE(), {-1}, "masked other e");
}

TEST(MaskedArithmetic, OperandsThatAreNoHistogramsAreRefused) {
    ElementContainer points = Spectrum({0, 1}, {1, 2}, {1, 1});
    ElementContainer hist = Spectrum({0, 1, 2}, {1, 2}, {1, 1});
    ElementContainer keep(points);
    // The refusal has to come before the units are reset, otherwise the container would keep its
    // values but lose "counts".
    EXPECT_EQ(Captured([&] { points.MaskedPlus(hist); }), "operation failed\n");
    EXPECT_EQ(points.PutY(), keep.PutY());
    EXPECT_EQ(points.PutUnit("y"), "counts");
    ElementContainer fresh;
    // Only the last line is checked, because the lookups in the container without keys may print
    // their own lines before it.
    EXPECT_EQ(Lines(Captured([&] { hist.MaskedDiv(fresh); })).back(), "operation failed");
    EXPECT_EQ(hist.PutY(), (Vec{1, 2}));
}

TEST(MaskedArithmetic, IsMaskData) {
    ElementContainer ec;
    Vec a{1, 2, 3}, b{0, 4}, c{0, -1e-10}, empty;
    // One value below zero in either vector is enough. The vectors may differ in length, and an
    // empty vector or a null pointer counts as holding no mask.
    EXPECT_FALSE(ec.IsMaskData(a, &b));
    EXPECT_TRUE(ec.IsMaskData(a, &c));
    EXPECT_TRUE(ec.IsMaskData(c, &a));
    EXPECT_FALSE(ec.IsMaskData(empty, &empty));
    EXPECT_FALSE(ec.IsMaskData(a, nullptr));
}

// ---- bringing two histograms onto one grid ----

TEST(SpectrumArithmetic, Formatter2) {
    // The other grid is coarser: this histogram is re-binned in place.
    {
        ElementContainer a = Spectrum({0, 1, 2, 3, 4}, {1, 2, 3, 4}, {1, 1, 1, 1});
        Vec ox{0, 2, 4}, oy{5, 6}, oe{1, 1};
        // Formatter2 takes these two pointers by reference and may point them at new vectors. If
        // they are unchanged after the call, the caller goes on using its own data.
        const Vec* py = &oy;
        const Vec* pe = &oe;
        EXPECT_EQ(Captured([&] { a.Formatter2(&ox, py, pe); }), "");
        EXPECT_EQ(a.PutX(), (Vec{0, 2, 4}));
        EXPECT_EQ(a.PutY(), (Vec{3, 7}));
        ExpectNear(a.PutE(), {std::sqrt(2.0), std::sqrt(2.0)}, "in place e");
        EXPECT_EQ(py, &oy);
        EXPECT_EQ(a.PutUnit("x"), "ms");
    }
    // The same grid: nothing changes.
    {
        ElementContainer a = Spectrum({0, 1, 2}, {1, 2}, {1, 1});
        // Off by 0.0005, this is still the same grid. The histogram keeps its own X here, whereas
        // the plain operators take over that of the right operand.
        Vec ox{0, 1, 2.0005}, oy{5, 6}, oe{1, 1};
        const Vec* py = &oy;
        const Vec* pe = &oe;
        a.Formatter2(&ox, py, pe);
        EXPECT_EQ(a.PutX(), (Vec{0, 1, 2}));
        EXPECT_EQ(py, &oy);
        EXPECT_EQ(pe, &oe);
    }
    // The other grid is finer: new vectors on this grid, owned by the caller.
    {
        ElementContainer a = Spectrum({0, 2, 4}, {1, 2}, {1, 1});
        Vec ox{0, 1, 2, 3, 4}, oy{1, 2, 3, 4}, oe{1, 1, 1, -1};
        const Vec* py = &oy;
        const Vec* pe = &oe;
        a.Formatter2(&ox, py, pe);
        // These are ASSERTs because of the deletes below: if the pointers still led to oy and oe,
        // deleting them would free local variables.
        ASSERT_NE(py, &oy);
        ASSERT_NE(pe, &oe);
        EXPECT_EQ(*py, (Vec{3, 7}));
        ExpectNear(*pe, {std::sqrt(2.0), -std::sqrt(2.0)}, "other e");
        EXPECT_EQ(a.PutX(), (Vec{0, 2, 4}));
        EXPECT_EQ(oy, (Vec{1, 2, 3, 4}));
        delete py;
        delete pe;
    }
    // Vectors that do not make a histogram are refused before anything is read.
    {
        ElementContainer a = Spectrum({0, 1, 2}, {1, 2}, {1, 1});
        // Four edges need three values, but there is only one. As the pointers are left alone on
        // refusal, there is nothing for the caller to delete.
        Vec ox{0, 1, 2, 3}, oy{1}, oe{1};
        const Vec* py = &oy;
        const Vec* pe = &oe;
        EXPECT_EQ(Captured([&] { a.Formatter2(&ox, py, pe); }), "operation failed\n");
        EXPECT_EQ(py, &oy);
        EXPECT_EQ(a.PutY(), (Vec{1, 2}));
    }
}
