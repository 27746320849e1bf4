// Azimuthal profiles: zero-centred azimuth bins, the |Q| ring, the windows,
// averaging against summing, and the refusals.
#include "smallangle/reduction/CalcAzimuthProfile.hh"
#include "smallangle/reduction/tests/SasReductionTestSupport.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace sas_test;

namespace {

// Pixel with one bin at in-plane radius q and the given azimuth; qz is set apart from q, so it
// raises the three-dimensional |Q| without moving the azimuth.
ElementContainer AtAzimuth(Double deg, Double q, Double y, Double e, Double qz = 0.0, Double lam = 5.0) {
    const Double r = deg * M_PI / 180.0;
    return OneBin(q * std::cos(r), q * std::sin(r), qz, y, e, lam);
}

TEST(CalcAzimuthProfileTest, ZeroCentredBins) {
    CalcAzimuthProfile p;
    // Bins are centred on multiples of the width. A limit on a centre moves out by half a bin, as
    // 20 to 15; one on an edge moves out by a whole bin, as 0.03 to 0.01. From -5 to 365 there are
    // 37 bins of 10, hence 38 edges.
    const struct {
        Double w, a, b, lower, upper;
        size_t nEdges;
    } cases[] = {{10, 0, 360, -5, 365, 38}, {10, -30, 30, -35, 35, 8}, {10, 20, 80, 15, 85, 8}, {10, 80, 20, 15, 85, 8},
                 // limits on edges, whatever their rounding
                 {0.02, 0.03, 0.09, 0.01, 0.11, 6}, {0.02, 0.05, 0.11, 0.03, 0.13, 6}, {0.1, 0.95, 1.05, 0.85, 1.15, 4}};
    for (const auto& c : cases) {
        // This call gets ordered limits, while SetAzimuthBinning below gets them as listed, so the
        // 80, 20 row also checks reversed input.
        const std::pair<Double, Double> le = p.MakeBinsZeroCenter(std::min(c.a, c.b), std::max(c.a, c.b), c.w);
        EXPECT_DOUBLE_EQ(le.first, c.lower) << c.a << "," << c.b;
        EXPECT_DOUBLE_EQ(le.second, c.upper) << c.a << "," << c.b;
        ElementContainerMatrix ecm;
        ecm.Add(Bank(0, 0, {AtAzimuth(0, 0.05, 1, 1)}));
        CalcAzimuthProfile q(&ecm);
        ASSERT_TRUE(q.SetAzimuthBinning(c.w, c.a, c.b));
        ASSERT_TRUE(q.SetQRadius(0.05, 0.01));
        EXPECT_EQ(q.Execute().Put("Azimuth").size(), c.nEdges) << c.a << "," << c.b;
    }
    EXPECT_FALSE(p.SetAzimuthBinning(0.0));
    EXPECT_FALSE(p.SetAzimuthBinning(-1.0));
}

TEST(CalcAzimuthProfileTest, RingAndAzimuthPlacement) {
    ElementContainerMatrix ecm;
    ElementContainer masked = AtAzimuth(90, 0.05, 100, 1);
    masked.AddToHeader("MASKED", 1);
    // At 90 degrees only 8 and 10 may count: 50 has a negative error, 99 lies off the ring and 100
    // is masked. Each excluded value is large enough to show in the sums.
    ecm.Add(Bank(0, 0, {AtAzimuth(357, 0.05, 2, 1), AtAzimuth(0, 0.05, 4, 1), AtAzimuth(180, 0.05, 6, 2),
                        AtAzimuth(90, 0.05, 8, 3), AtAzimuth(90, 0.05, 10, 4), AtAzimuth(90, 0.05, 50, -1),
                        AtAzimuth(90, 0.08, 99, 1), masked}));
    CalcAzimuthProfile p(&ecm);
    ASSERT_TRUE(p.SetAzimuthBinning(10));
    ASSERT_TRUE(p.SetQRadius(0.05, 0.01));
    ElementContainer avg = p.GetProfileAverage();
    const std::vector<Double> I = avg.PutY(), E = avg.PutE();
    ASSERT_EQ(I.size(), 37u);
    // 357 and 0 share the first bin; 180 (Qy = 0, Qx < 0) lies in bin 18.
    EXPECT_DOUBLE_EQ(I[0], 3.0);
    EXPECT_DOUBLE_EQ(E[0], std::sqrt(2.0) / 2.0);
    EXPECT_DOUBLE_EQ(I[18], 6.0);
    // Bin 9 spans 85 to 95: (8 + 10) / 2 = 9, with error sqrt(9 + 16) / 2 = 2.5. The sum further
    // down keeps 18 and 5 undivided.
    EXPECT_DOUBLE_EQ(I[9], 9.0);
    EXPECT_DOUBLE_EQ(E[9], 2.5);
    // A bin without data gives 0 and not the NaN of a division by a zero count.
    EXPECT_EQ(I[5], 0.0);
    EXPECT_EQ(E[5], 0.0);
    ElementContainer sum = p.GetProfileSum();
    EXPECT_DOUBLE_EQ(sum.PutY()[9], 18.0);
    EXPECT_DOUBLE_EQ(sum.PutE()[9], 5.0);
    EXPECT_EQ(avg.PutXKey(), "Azimuth");
    EXPECT_EQ(avg.PutUnit("Azimuth"), "degree");
}

TEST(CalcAzimuthProfileTest, QzAndWavelengthWindows) {
    ElementContainerMatrix ecm;
    // In-plane |Q| 0.05; the three-dimensional |Q| of the second is 0.0583.
    ecm.Add(Bank(0, 0, {AtAzimuth(0, 0.05, 1, 1, 0.0, 3.0), AtAzimuth(0, 0.05, 1, 1, 0.03, 7.0)}));
    CalcAzimuthProfile p(&ecm);
    ASSERT_TRUE(p.SetAzimuthBinning(10));
    ASSERT_TRUE(p.SetQRadius(0.05, 0.01));
    EXPECT_DOUBLE_EQ(p.GetProfileSum(false).PutY()[0], 2.0);
    EXPECT_DOUBLE_EQ(p.Execute(true, false).PutY()[0], 1.0);
    // The limits are given in reverse and still select 6 to 8, which holds only the pixel at 7.
    ASSERT_TRUE(p.SetLambRange(8.0, 6.0));
    EXPECT_DOUBLE_EQ(p.GetProfileSum().PutY()[0], 1.0);
    EXPECT_FALSE(p.SetLambRange(-1.0, 6.0));
    // Taken literally, 0 to 0 would shut out both wavelengths, so the 1.0 below shows that it does
    // not. That 1.0 is the pixel with Qz 0.03; the one with Qz 0 falls outside.
    ASSERT_TRUE(p.SetLambRange(0.0, 0.0));
    ASSERT_TRUE(p.SetQzRange(0.01, 0.05));
    EXPECT_DOUBLE_EQ(p.GetProfileSum().PutY()[0], 1.0);
}

TEST(CalcAzimuthProfileTest, WrappedWindowAndRefusals) {
    ElementContainerMatrix ecm;
    ecm.Add(Bank(0, 0, {AtAzimuth(330, 0.05, 1, 1), AtAzimuth(20, 0.05, 2, 1), AtAzimuth(90, 0.05, 4, 1)}));
    CalcAzimuthProfile p(&ecm);
    // Without a binning the result is an empty container.
    EXPECT_EQ(p.Execute().PutSize(), 0u);
    ASSERT_TRUE(p.SetAzimuthBinning(10, -30, 30));
    EXPECT_TRUE(p.SetQRadius(0.05, 0.01));
    // Both refused calls leave the ring at 0.05, as the sums below still find its pixels.
    EXPECT_FALSE(p.SetQRadius(0.004, 0.01));
    EXPECT_FALSE(p.SetQRadius(0.0, 0.01));
    ElementContainer s = p.GetProfileSum();
    const std::vector<Double> I = s.PutY();
    ASSERT_EQ(I.size(), 7u);
    EXPECT_DOUBLE_EQ(I[0], 1.0);  // 330 -> -30
    // 20 degrees lies (20 + 35) / 10 = 5.5 widths from the first edge, so in bin 5. The total of 3
    // shows that the 4 at 90 degrees stayed out.
    EXPECT_DOUBLE_EQ(I[5], 2.0);
    EXPECT_DOUBLE_EQ(std::accumulate(I.begin(), I.end(), 0.0), 3.0);
    CalcAzimuthProfile none;
    none.SetAzimuthBinning(10);
    EXPECT_EQ(none.Execute().PutSize(), 0u);
}

}  // namespace
