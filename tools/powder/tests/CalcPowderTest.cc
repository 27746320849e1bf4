/*
 * Tests the averagings on small synthetic matrices whose right answer is known. In the range tests
 * every point carries its own |Q| as intensity, so an average must fall inside the bin it was put
 * in; other tests use small numbers that can be summed by hand. Standard output is captured around
 * each averaging, both to check the printed ranges and to count refusal messages.
 */
#include "tools/powder/CalcPowder.hh"

#include "tools/tests/ToolsTestData.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace tools_test;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

const double kK = 0.482596368;
const double kPi = 3.141592653589793;

// Uses the constant of SetPolarAngle, so it reproduces the elastic limits.
double ElasticQ(double Ei, double deg) { return std::sqrt(2 * kK * Ei * (1 - std::cos(deg * kPi / 180))); }
// Inverse of ElasticQ: a pixel placed at AngleOfQ(Ei, 0.37) makes 0.37 the limit that
// SetPolarAngle finds.
double AngleOfQ(double Ei, double Q) { return std::acos(1 - Q * Q / (2 * kK * Ei)) * 180 / kPi; }
// Repeats the expression of ToPowderBase with the same constant and order of operations, because
// the edges are compared for exact equality.
double Edge(double Ei, double Q) { return std::acos(Q * Q * (-2.0720953) * 0.5 / Ei + 1.0) * 180 / kPi; }

ElementContainer Pixel(double polar, const Vec& y, const Vec& e) {
    Vec x(y.size() + 1);
    // One edge more than there are y values, running from -5 in steps of 1, so the spectra pass as
    // histograms.
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = -5.0 + i;
    ElementContainer ec = Spectrum(x, y, e);
    ec.AddToHeader("PixelPolarAngle", Vec{polar, 0.1});
    return ec;
}

// One PSD array of pixels at the given angles; y of every point is f(angle, k).
template <typename F>
ElementContainerMatrix Powder(double Ei, const std::vector<double>& angles, F f, UInt4 nE = 4) {
    ElementContainerMatrix m;
    m.AddToHeader("Ei", Ei);
    std::vector<ElementContainer> px;
    for (double a : angles) {
        Vec y(nE), e(nE, 1.0);
        for (UInt4 k = 0; k < nE; ++k) y[k] = f(a, k);
        px.push_back(Pixel(a, y, e));
    }
    m.Add(Array("PSD", px));
    return m;
}

// Takes ownership of the returned matrix, so that it is deleted at the end of the test.
std::unique_ptr<ElementContainerMatrix> Quiet(ElementContainerMatrix* r) { return std::unique_ptr<ElementContainerMatrix>(r); }

}  // namespace

TEST(CalcPowderFindIndex, StepsFromTheStartBin) {
    // FindIndex does not touch the source, so none is needed.
    CalcPowder cp(nullptr);
    std::vector<Double> edges = {0, 1, 2, 3, 4};
    struct Case {
        double v;
        UInt4 start, want;
    };
    // Covers a hint below, at and above the right bin. The value 1.0 lies on an edge and belongs
    // to the upper bin, 0.2 from bin 3 walks down to 0, and 5.0 lies beyond the last edge and is
    // clamped to bin 3.
    const Case cases[] = {{0.5, 0, 0}, {1.0, 0, 1}, {3.9, 0, 3}, {0.2, 3, 0}, {2.5, 2, 2}, {5.0, 1, 3}, {3.5, 3, 3}};
    for (const Case& c : cases) EXPECT_EQ(cp.FindIndex(c.v, 4, edges, c.start), c.want) << c.v << " from " << c.start;
}

TEST(CalcPowderElastic, BinsWholePixelsByAngle) {
    const double Ei = 45.0;
    std::vector<double> angles;
    for (double a = 5; a <= 120; a += 2.5) angles.push_back(a);
    // Every point carries its pixel's elastic Q: each bin's average must lie
    // inside the bin.
    ElementContainerMatrix m = Powder(Ei, angles, [&](double a, UInt4) { return ElasticQ(Ei, a); });
    CalcPowder cp(&m);
    CaptureStdout();
    auto r = Quiet(cp.ToPowder(1.0, 6.0, 0.5));
    const std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("minAngle: 5  maxAngle: 120\n"), std::string::npos) << out;
    // The pixels reach from about 0.41 to 8.07 in elastic |Q|, so neither 1 nor 6 lies a full bin
    // outside the data and both are kept as given.
    EXPECT_NE(out.find("startQ: 1  endQ: 6  deltaQ: 0.5\n"), std::string::npos) << out;
    ASSERT_EQ(r->PutSize(), 1u);
    EXPECT_EQ(r->PutHeaderPointer()->PutString("SAMPLETYPE"), "Powder");
    EXPECT_EQ(r->PutHeaderPointer()->PutDouble("Ei"), Ei);
    ElementContainerArray* a = r->PutPointer(0);
    const std::vector<Double> W = a->PutHeaderPointer()->PutDoubleVector("Bin");
    std::vector<Double> want;
    for (int i = 0; i <= 10; ++i) {
        const double Q = 1.0 + i * 0.5;
        // At Ei = 45 even Q = 6 gives a cosine of about 0.17, so all eleven edges stay.
        if (std::fabs(Q * Q * (-2.0720953) * 0.5 / Ei + 1.0) <= 1.0) want.push_back(Edge(Ei, Q));
    }
    EXPECT_EQ(W, want);
    // A fixed number, since Edge shares its formula with the code under test and would not show an
    // error common to both.
    EXPECT_NEAR(Edge(45, 3.0), 37.553, 5e-4);
    const std::vector<Double> centers = a->PutHeaderPointer()->PutDoubleVector("BinCenter");
    ASSERT_EQ(a->PutSize(), centers.size());
    ASSERT_GT(a->PutSize(), 3u);
    for (UInt4 j = 0; j < a->PutSize(); ++j) {
        ElementContainer* ec = a->PutPointer(j);
        const double c = ec->PutHeaderPointer()->PutDouble("PolarAngle");
        EXPECT_EQ(c, centers[j]);
        const double q = ec->PutY()[0];
        // The second value of "PixelPolarAngle" is the half width, so centre minus and plus it are
        // the bin's edges. The margin of 0.01 covers the slightly different constants behind
        // ElasticQ and the edges.
        EXPECT_GE(q, ElasticQ(Ei, c - ec->PutHeaderPointer()->PutDoubleVector("PixelPolarAngle")[1]) - 0.01) << j;
        EXPECT_LT(q, ElasticQ(Ei, c + ec->PutHeaderPointer()->PutDoubleVector("PixelPolarAngle")[1]) + 0.01) << j;
        EXPECT_EQ(ec->PutXKey(), "Energy");
        // Results keep the energy axis of the first pixel.
        EXPECT_EQ(ec->PutX(), m(0, 0)->PutX());
    }
    EXPECT_EQ(m(0, 3)->PutHeaderPointer()->PutDouble("PolarAngle"), angles[3]) << "written into the source";
}

TEST(CalcPowderElastic, EdgesMasksAndWeights) {
    const double Ei = 20.0;
    // The angles of |Q| = 1, 2 and 3 are the three edges of two bins, which lets pixels be placed
    // exactly on an edge.
    const double w0 = Edge(Ei, 1.0), w1 = Edge(Ei, 2.0), w2 = Edge(Ei, 3.0);
    // Pixels: on the inner edge, inside bin 0, masked, on the last edge.
    ElementContainerMatrix m = Powder(Ei, {w1, (w0 + w1) / 2, (w0 + w1) / 2, w2, (w1 + w2) / 2},
                                      [](double, UInt4 k) { return 1.0 + k; });
    m(0, 2)->AddToHeader("MASKED", 1);
    // Far below the other angles, so the range printed would start at 1 if masked pixels counted.
    m(0, 2)->PutHeaderPointer()->OverWrite("PixelPolarAngle", Vec{1.0});
    m(0, 4)->Add("Scaling", Vec{3, 3, 3, 3});
    m(0, 4)->Replace("Intensity", Vec{5, 5, 5, 5});
    m(0, 4)->SetKeys("Energy", "Intensity", "Error");
    // The 2 shows that only the value 1 masks: point 1 loses this pixel and point 2 keeps it.
    m(0, 4)->AddToHeader("DetailedMask", std::vector<Int4>{0, 1, 2, 0});
    // This pixel has no scaling vector, so its errors decide which points count.
    m(0, 1)->Replace("Error", Vec{1, 0, -1, 1});
    m(0, 1)->SetKeys("Energy", "Intensity", "Error");
    CalcPowder cp(&m);
    CaptureStdout();
    auto r = Quiet(cp.ToPowder(1.0, 3.0, 1.0));
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(out.find("minAngle: 1 "), std::string::npos) << "a masked pixel does not widen the range";
    EXPECT_EQ(m(0, 2)->PutHeaderPointer()->PutDouble("PolarAngle"), 1.0) << "but is given its angle";
    ElementContainerArray* a = r->PutPointer(0);
    // The pixel at w2 lies on the last edge, which is exclusive, and adds to neither bin.
    ASSERT_EQ(a->PutSize(), 2u);
    // Bin 0: pixel 1 alone; its zero and negative errors keep points 1 and 2 out.
    EXPECT_EQ(a->PutPointer(0)->PutY(), (Vec{1, 0, 0, 4}));
    // Points that received nothing read 0 with error -1 and weight 0.
    EXPECT_EQ(a->PutPointer(0)->PutE(), (Vec{1, -1, -1, 1}));
    EXPECT_EQ(a->PutPointer(0)->Put("Scaling"), (Vec{1, 0, 0, 1}));
    // Bin 1: pixel 0 (on the inner edge) and pixel 4 (weight 3, point 1 masked).
    EXPECT_EQ(a->PutPointer(1)->PutY(), (Vec{(1 + 15) / 4.0, 2, (3 + 15) / 4.0, (4 + 15) / 4.0}));
    EXPECT_EQ(a->PutPointer(1)->Put("Scaling"), (Vec{4, 1, 4, 4}));
    // Pixel 0 adds error 1 with weight 1, and pixel 4 error 1 with weight 3, hence 1 + 9 under the
    // root and 4 below.
    EXPECT_DOUBLE_EQ(a->PutPointer(1)->PutE()[0], std::sqrt(1 + 9.0) / 4);
}

TEST(CalcPowderElastic, StartEndAndAutoBin) {
    const double Ei = 45.0;
    ElementContainerMatrix m =
        Powder(Ei, {AngleOfQ(Ei, 0.37), AngleOfQ(Ei, 2.0), AngleOfQ(Ei, 5.02)}, [](double, UInt4) { return 1.0; });
    struct Case {
        double s, e;
        const char* line;
    };
    // All three requests end at the same range: limits of 0.37 and 5.02 rounded outwards for -1,
    // whole bins cut off for 0 and 10, and nothing to change for 0.3 and 5.1.
    const Case cases[] = {{-1, -1, "startQ: 0.3  endQ: 5.1  deltaQ: 0.1\n"},
                          {0, 10, "startQ: 0.3  endQ: 5.1  deltaQ: 0.1\n"},
                          {0.3, 5.1, "startQ: 0.3  endQ: 5.1  deltaQ: 0.1\n"}};
    for (const Case& c : cases) {
        CalcPowder cp(&m);
        CaptureStdout();
        auto r = Quiet(cp.ToPowder(c.s, c.e, 0.1));
        const std::string out = GetCapturedStdout();
        EXPECT_NE(out.find(c.line), std::string::npos) << c.s << " " << c.e << ": " << out;
        // Each pixel falls into a bin of its own, and the empty bins between them give no
        // spectrum.
        EXPECT_EQ(r->PutPointer(0)->PutSize(), 3u);
    }
    CalcPowder cp(&m);
    CaptureStdout();
    auto r = Quiet(cp.ToPowderAutoBin(0.1));
    const std::string out = GetCapturedStdout();
    // The range is 0.37 - 0.005 to 5.02 + 0.005. 4.65 / 0.1 is cut to 46 and raised to 47 bins, so
    // the width becomes 4.66 / 47.
    EXPECT_NE(out.find("startQ: 0.365  endQ: 5.025  deltaQ: 0.0991489\n"), std::string::npos) << out;
    // 47 bins have 48 edges; "Bin" lists them all, though only a few bins are filled.
    EXPECT_EQ(r->PutPointer(0)->PutHeaderPointer()->PutDoubleVector("Bin").size(), 48u);
}

TEST(CalcPowderRect, ConstantQCuts) {
    const double Ei = 30.0;
    std::vector<double> angles;
    for (double a = 3; a <= 135; a += 1.5) angles.push_back(a);
    const UInt4 nE = 20;
    // x runs from -5 to 15 meV; every point carries its own |Q|.
    auto q = [&](double a, UInt4 k) {
        // The energy transfer at the middle of bin k, the same point at which ToPowderRectBase
        // takes the final energy.
        const double w = -5.0 + k + 0.5, Ef = Ei - w;
        return std::sqrt(kK * (Ei + Ef - 2 * std::sqrt(Ei * Ef) * std::cos(a * kPi / 180)));
    };
    ElementContainerMatrix m = Powder(Ei, angles, q, nE);
    CalcPowder cp(&m);
    CaptureStdout();
    auto r = Quiet(cp.ToPowderRect(0.5, 6.0, 0.5));
    GetCapturedStdout();
    EXPECT_EQ(r->PutHeaderPointer()->PutString("SAMPLETYPE"), "Rect");
    ElementContainerArray* a = r->PutPointer(0);
    EXPECT_EQ(a->PutHeaderPointer()->PutString("SAMPLETYPE"), "Rect");
    ASSERT_GT(a->PutSize(), 5u);
    for (UInt4 i = 0; i < a->PutSize(); ++i) {
        ElementContainer* ec = a->PutPointer(i);
        const std::vector<Double> range = ec->PutHeaderPointer()->PutDoubleVector("XRANGE");
        ASSERT_EQ(range.size(), 2u);
        EXPECT_NEAR(range[1] - range[0], 0.5, 1e-12);
        const Vec y = ec->PutY(), s = ec->Put("Scaling");
        for (UInt4 k = 0; k < nE; ++k) {
            // No pixel reached this |Q| at this energy, so y is a filler 0 and not an average.
            if (s[k] <= 0) continue;
            // The average of values that all lie in one bin lies there too; the small margin
            // allows for rounding and the constants' last digits.
            EXPECT_GE(y[k], range[0] - 1e-4) << "bin " << i << " point " << k;
            EXPECT_LT(y[k], range[1] + 1e-4) << "bin " << i << " point " << k;
        }
    }
}

TEST(CalcPowderRefusals, HeaderOnlyResultsWithOneMessage) {
    auto one = [](double) { return 1.0; };
    struct Case {
        const char* what;
        // Each case holds its own matrix, because an averaging writes angles into its source, and
        // the CalcPowder below points at this member.
        ElementContainerMatrix m;
        int op;  // 0 ToPowder, 1 ToPowderAutoBin, 2 ToPowderRect
        double s, e, w;
    };
    ElementContainerMatrix ok = Powder(20.0, {10, 20, 30}, [](double, UInt4) { return 1.0; });
    ElementContainerMatrix noArray;
    noArray.AddToHeader("Ei", 20.0);
    ElementContainerMatrix emptyFirst;
    emptyFirst.AddToHeader("Ei", 20.0);
    // The second array does hold pixels; the source is still refused because the axis and keys
    // come from the first array alone.
    emptyFirst.Add(ElementContainerArray());
    emptyFirst.Add(*ok.PutPointer(0));
    ElementContainerMatrix noEi = ok;
    noEi.PutHeaderPointer()->Erase("Ei");
    ElementContainerMatrix negEi = ok;
    negEi.PutHeaderPointer()->OverWrite("Ei", -3.0);
    ElementContainerMatrix point;
    point.AddToHeader("Ei", 20.0);
    // Two x values for two y values, so this is point data and not a histogram.
    point.Add(Array("PSD", {Spectrum({1, 2}, {1, 1}, {1, 1})}));
    (void)one;
    // The requests fail at different stages. A bad source or width is refused before any angle is
    // set. For 40 to 50 the end is first pulled back to 2, as the data end near 1.6, and so lies
    // below the start. A start equal to the end passes _BinCount with 0 bins and fails in
    // ToPowderBase for want of a second edge.
    std::vector<Case> cases = {
        {"no array", noArray, 0, 1, 2, 0.1},
        {"empty first array", emptyFirst, 2, 1, 2, 0.1},
        {"no Ei", noEi, 0, 1, 2, 0.1},
        {"negative Ei", negEi, 1, 0, 0, 0.1},
        {"zero width", ok, 0, 1, 2, 0.0},
        {"negative width", ok, 2, 1, 2, -0.5},
        {"NaN width", ok, 1, 0, 0, std::nan("")},
        {"end below start", ok, 0, 3, 1, 0.1},
        {"edges beyond the elastic reach", ok, 0, 40, 50, 1.0},
        {"one edge only", ok, 0, 1.0, 1.0, 0.1},
        {"rect: point data", point, 2, 1, 2, 0.1},
    };
    // By reference, as CalcPowder takes a pointer to a matrix it may modify.
    for (Case& c : cases) {
        CalcPowder cp(&c.m);
        CaptureStdout();
        std::unique_ptr<ElementContainerMatrix> r(c.op == 0 ? cp.ToPowder(c.s, c.e, c.w)
                                                  : c.op == 1 ? cp.ToPowderAutoBin(c.w)
                                                              : cp.ToPowderRect(c.s, c.e, c.w));
        const std::string out = GetCapturedStdout();
        EXPECT_EQ(r->PutSize(), 0u) << c.what;
        std::size_t n = 0;
        // Counts the message prefix, which shows that the repeated checks in the Base methods do
        // not report a refusal twice.
        for (std::size_t p = out.find("CalcPowder::"); p != std::string::npos; p = out.find("CalcPowder::", p + 1)) ++n;
        EXPECT_EQ(n, 1u) << c.what << ": " << out;
    }
}

TEST(CalcPowderElastic, SkipsPixelsItCannotRead) {
    ElementContainerMatrix m = Powder(20.0, {20, 20, 20, 20, 20}, [](double, UInt4) { return 2.0; });
    // Without this key SetPolarAngle writes no "PolarAngle", and ViewPixel then skips the pixel.
    m(0, 1)->PutHeaderPointer()->Erase("PixelPolarAngle");
    // One weight for four points: too short, so the pixel is dropped and not averaged unweighted.
    m(0, 2)->Add("Scaling", Vec{1.0});
    m(0, 3)->AddToHeader("DetailedMask", std::vector<Int4>{0, 0});
    // Five values where the first pixel has four, so this pixel does not fit the common axis.
    m(0, 4)->Replace("Intensity", Vec{7, 7, 7, 7, 7});
    m(0, 4)->Add("Energy2", Vec{0, 1, 2, 3, 4, 5});
    m(0, 4)->SetKeys("Energy2", "Intensity", "Error");
    m(0, 0)->Replace("Intensity", Vec{9, 9, 9, 9});
    m(0, 0)->SetKeys("Energy", "Intensity", "Error");
    m.Add(Array("PSD", {Pixel(20, {4, 4, 4, 4}, {1, 1, 1, 1})}));
    CalcPowder cp(&m);
    CaptureStdout();
    auto r = Quiet(cp.ToPowder(0.1, 3.0, 0.2));
    GetCapturedStdout();
    ASSERT_EQ(r->PutPointer(0)->PutSize(), 1u);
    // Only y = 9 from pixel 0 and y = 4 from the second array remain, and (9 + 4) / 2 is 6.5; sums
    // run across arrays. Any skipped pixel that slipped in would shift this value.
    EXPECT_EQ(r->PutPointer(0)->PutPointer(0)->PutY(), (Vec{6.5, 6.5, 6.5, 6.5})) << "pixels 0 and the second array";
}
