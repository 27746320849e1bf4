/*
 * Pixels of a small matrix are averaged or summed into one spectrum, and the values, errors,
 * masks, header and messages are compared with known results. A selection is a pair of equally
 * long lists, detector indices and pixel indices; without one, the whole target is taken. The
 * forms that fill a container report failure by their Bool, while those that return a container
 * report it by an empty one, with the reasons on standard error. The last case runs the same data
 * with different thread counts.
 */
#include "facility/slicing/AverageElementContainerMatrix.hh"
#include "facility/slicing/tests/SlicingTestSupport.hh"
#include "facility/tests/FacilityTestSupport.hh"
#include "facility/YxaPhysicalConstants.hh"

#include <cmath>

using namespace slicing_test;

namespace {

// One detector of two pixels: y = [2, 4] and [4, 8], errors 1 unless given.
ElementContainerMatrix TwoPixels(const Vec& e2 = {1, 1}, int mask2 = -1) {
    // Both optional arguments act on the second pixel alone. A negative mask2 leaves the MASKED
    // key out, which is not the same as storing 0. DETID is given to the first pixel and to the
    // matrix with different values, so that a clash between the two can be seen.
    ElementContainerArray a;
    ElementContainer p0 = Spectrum({0, 1, 2}, {2, 4}, {1, 1});
    p0.AddToHeader("DETID", 7);
    a.Add(p0);
    ElementContainer p1 = Spectrum({0, 1, 2}, {4, 8}, e2);
    if (mask2 >= 0) p1.AddToHeader("MASKED", mask2);
    a.Add(p1);
    ElementContainerMatrix m;
    m.AddToHeader("RUNNUMBER", std::string("SIK000123"));
    m.AddToHeader("DETID", 99);
    m.Add(a);
    return m;
}

const Double r2 = std::sqrt(2.0);

}  // namespace

// Averages skip a masked bin: bin 1 falls to 4 with error 1 when pixel 1 is masked there. Sums
// still add it, 4 + 8 = 12, and mark the result with a negative error; once every bin is marked
// so, MASKED becomes 1. A whole pixel is left out for MASKED = 1 but not for 2.
TEST(AverageElementContainerMatrix, AverageAndSumOfTwoPixels) {
    struct Case {
        const char* name;
        Vec e2;
        int mask2;
        bool average;
        Vec y, e;
        int masked;
    } cases[] = {
        {"average", {1, 1}, -1, true, {3, 6}, {r2 / 2, r2 / 2}, 0},
        {"sum", {1, 1}, -1, false, {6, 12}, {r2, r2}, 0},
        {"average, bin 1 of pixel 1 masked", {1, -1}, -1, true, {3, 4}, {r2 / 2, 1}, 0},
        {"sum, bin 1 of pixel 1 masked", {1, -1}, -1, false, {6, 12}, {r2, -r2}, 0},
        {"sum, every bin of pixel 1 masked", {-1, -1}, -1, false, {6, 12}, {-r2, -r2}, 1},
        {"MASKED = 2 takes part", {1, 1}, 2, true, {3, 6}, {r2 / 2, r2 / 2}, 0},
        {"MASKED = 1 is left out", {1, 1}, 1, true, {2, 4}, {1, 1}, 0},
    };
    for (const Case& c : cases) {
        ElementContainerMatrix m = TwoPixels(c.e2, c.mask2);
        AverageElementContainerMatrix ave(&m);
        ElementContainer ec;
        ASSERT_TRUE(c.average ? ave.GetAverage(ec) : ave.GetSum(ec)) << c.name;
        ExpectVec(ec.PutY(), c.y, c.name);
        ExpectVec(ec.PutE(), c.e, c.name);
        ExpectVec(ec.PutX(), {0, 1, 2}, c.name);
        EXPECT_EQ(ec.PutHeaderPointer()->PutInt4("MASKED"), c.masked) << c.name;
        EXPECT_EQ(ec.PutUnit("Y"), "yu") << c.name;
    }
}

// On a clash the pixel's value wins, so DETID is 7 and not the 99 of the matrix. RUNNUMBER exists
// on the matrix only and is added.
TEST(AverageElementContainerMatrix, HeaderIsThePixelsWithTheMatrixKeysAdded) {
    ElementContainerMatrix m = TwoPixels();
    AverageElementContainerMatrix ave(&m);
    ElementContainer ec;
    Stdout([&] { ASSERT_TRUE(ave.GetAverage(ec)); });
    EXPECT_EQ(ec.PutHeaderPointer()->PutInt4("DETID"), 7);
    EXPECT_EQ(ec.PutHeaderPointer()->PutString("RUNNUMBER"), "SIK000123");
}

// With no pixel left the call still delivers a spectrum of the right length, filled with zeros and
// flagged by MASKED = 1, and it does not count as a failure.
TEST(AverageElementContainerMatrix, AllMaskedGivesZerosAndNoMessage) {
    ElementContainerMatrix m = TwoPixels({1, 1}, 1);
    m(0, 0)->AddToHeader("MASKED", 1);
    AverageElementContainerMatrix ave(&m);
    ElementContainer ec;
    EXPECT_EQ(Stderr([&] { ec = ave.GetAverage(); }), "");
    ExpectVec(ec.PutY(), {0, 0}, "y");
    ExpectVec(ec.PutE(), {0, 0}, "e");
    EXPECT_EQ(ec.PutHeaderPointer()->PutInt4("MASKED"), 1);
}

// The pairs are (0, 0), (0, 1) and (0, 1), so bin 0 is (2 + 4 + 4) / 3. The repeated pixel enters
// the error as if it were independent: sqrt(1 + 1 + 1) / 3.
TEST(AverageElementContainerMatrix, APixelChosenTwiceWeighsDouble) {
    ElementContainerMatrix m = TwoPixels();
    AverageElementContainerMatrix ave(&m, {0, 0, 0}, {0, 1, 1});
    ElementContainer ec = ave.GetAverage();
    ExpectVec(ec.PutY(), {10.0 / 3, 20.0 / 3}, "weighted");
    ExpectVec(ec.PutE(), {std::sqrt(3.0) / 3, std::sqrt(3.0) / 3}, "errors");
}

TEST(AverageElementContainerMatrix, SelectionRefusals) {
    ElementContainerMatrix m = TwoPixels();
    {
        // The matrix has a single detector, so index 1 is the first one out of range; in the next
        // block pixel 2 is the first beyond two pixels.
        AverageElementContainerMatrix ave(&m, {1}, {0});
        ElementContainer ec;
        EXPECT_EQ(Stderr([&] { ec = ave.GetAverage(); }),
                  "AverageElementContainerMatrix::_Calculate > given psd_vec is invalid. 1\n"
                  "AverageElementContainerMatrix::GetAverage Failed. \n");
        EXPECT_EQ(ec.PutSize(), 0u);
    }
    {
        AverageElementContainerMatrix ave(&m, {0}, {2});
        EXPECT_EQ(Stderr([&] { ave.GetSum(); }),
                  "AverageElementContainerMatrix::_Calculate > given pixel_vec is invalid. \n"
                  "AverageElementContainerMatrix::GetSum Failed. \n");
    }
    {
        // Lists of unequal length are turned down as a whole, and the earlier selection stays in
        // force.
        AverageElementContainerMatrix ave(&m, {0}, {1});
        EXPECT_EQ(Stderr([&] { ave.SetPoints({0, 0}, {0}); }),
                  "AverageElementContainerMatrix::SetPoints >> input std::vector size are invalid.\n");
        EXPECT_EQ(ave.PutPixelVec(), std::vector<UInt4>{1});
    }
}

// The first average fills the empty selection with both pixels. SetTarget does not clear it, so
// pixel 1 is then looked up in a matrix that has only pixel 0 and the call fails.
TEST(AverageElementContainerMatrix, AFilledSelectionIsTestedAgainstTheNextTarget) {
    ElementContainerMatrix big = TwoPixels();
    ElementContainerMatrix small;
    ElementContainerArray one;
    one.Add(Spectrum({0, 1, 2}, {1, 1}, {1, 1}));
    small.Add(one);
    AverageElementContainerMatrix ave(&big);
    ElementContainer ec;
    ASSERT_TRUE(ave.GetAverage(ec));
    EXPECT_EQ(ave.PutPixelVec(), (std::vector<UInt4>{0, 1}));
    ave.SetTarget(&small);
    ElementContainer again;
    EXPECT_NE(Stderr([&] { EXPECT_FALSE(ave.GetAverage(again)); }).find("given pixel_vec is invalid"),
              std::string::npos);
}

// Three kinds of missing data are refused: no target, a target without pixels, and a third pixel
// with one bin where the others have two. The same container is passed each time and is still
// empty at the end, so a failed call leaves it alone.
TEST(AverageElementContainerMatrix, MissingDataIsRefusedNotRead) {
    ElementContainer ec;
    AverageElementContainerMatrix none;
    Stderr([&] { EXPECT_FALSE(none.GetAverage(ec)); });
    ElementContainerMatrix empty;
    AverageElementContainerMatrix noPixel(&empty);
    Stderr([&] { EXPECT_FALSE(noPixel.GetAverage(ec)); });
    ElementContainerMatrix m = TwoPixels();
    m(0)->Add(Spectrum({0, 1}, {5}, {1}));
    AverageElementContainerMatrix shortPixel(&m);
    Stderr([&] { EXPECT_FALSE(shortPixel.GetSum(ec)); });
    EXPECT_EQ(ec.PutSize(), 0u);
}

TEST(AverageElementContainerMatrix, ThreadCountDoesNotChangeTheResult) {
    ElementContainerMatrix m;
    for (int d = 0; d < 3; ++d) {
        ElementContainerArray a;
        for (int p = 0; p < 40; ++p) {
            Vec y(20), e(20);
            for (int b = 0; b < 20; ++b) {
                y[b] = std::sin(d * 40 + p + 0.1 * b);
                // Every seventh bin is masked, shifted by one from pixel to pixel, so each bin
                // misses some pixels but keeps others.
                e[b] = (b + p) % 7 == 0 ? -1.0 : 0.1 + 0.01 * b;
            }
            a.Add(Spectrum(Edges(20), y, e));
        }
        m.Add(a);
    }
    ElementContainer one, two;
    {
        yxa_test::EnvVar env("YXA_MULTH", "1");
        AverageElementContainerMatrix ave(&m);
        ASSERT_TRUE(ave.GetAverage(one));
        env.Set("3");
        AverageElementContainerMatrix ave3(&m);
        ASSERT_TRUE(ave3.GetAverage(two));
    }
    // A small tolerance is allowed because floating-point sums can differ in the last digits when
    // the terms are added in another order.
    ExpectVec(one.PutY(), two.PutY(), "y", 1e-12);
    ExpectVec(one.PutE(), two.PutE(), "e", 1e-12);
}
