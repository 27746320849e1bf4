#include "tools/points/HistogramBinToPointWexa.hh"
#include "tools/tests/ToolsTestData.hh"

#include <gtest/gtest.h>

#include <string>

using tools_test::ExpectNear;
using tools_test::Spectrum;
using tools_test::Vec;

namespace {

const std::string kNeedConvert = "HistogramBinToPointWexa >> Convert() is needed.\n";

struct PointCase {
    const char* name;
    Vec x, y, e, scaling;  // an empty scaling means none is stored
    Vec wantX, wantY, wantE, wantS;
};

}  // namespace

TEST(HistogramBinToPointWexaTest, ConvertsBinsToPointsWithPerBinWeights) {
    const PointCase cases[] = {
        {"equal-width-free edges, no Scaling", {0, 1, 3}, {2, 4}, {1, 2}, {}, {0.5, 2}, {2, 2}, {1, 1}, {1, 1}},
        // Each point's weight is its own bin's width times Scaling, so
        // intensity x weight is the bin's detected count for unequal bins too.
        {"unequal bins with Scaling", {0, 1, 3}, {2, 4}, {1, 2}, {3, 5}, {0.5, 2}, {2, 2}, {1, 1}, {3, 10}},
        {"equal bins with Scaling", {0, 2, 4, 6}, {2, 4, 6}, {2, 2, 2}, {1, 2, 3}, {1, 3, 5}, {1, 2, 3},
         {1, 1, 1}, {2, 4, 6}},
        {"Scaling shorter than the points counts as absent", {0, 1, 3}, {2, 4}, {1, 2}, {7}, {0.5, 2}, {2, 2},
         {1, 1}, {1, 1}},
        // Point data: n - 1 points from neighbouring x; the last value unused.
        {"point data", {0, 2, 4}, {2, 4, 9}, {2, 2, 9}, {}, {1, 3}, {1, 2}, {1, 1}, {1, 1}},
        // Descending edges: the same densities as their ascending mirror, by
        // hand 2/1, 4/2 and errors 1/1, 2/2; weights 3 x 1, 5 x 2.
        {"descending edges", {3, 2, 0}, {2, 4}, {1, 2}, {3, 5}, {2.5, 1}, {2, 2}, {1, 1}, {3, 10}},
        // A bin without width keeps its value and is masked (negative error;
        // a tiny one where the error was 0); its weight is 0.
        {"zero-width bins", {0, 1, 1, 1, 3}, {2, 5, 6, 4}, {1, 3, 0, 2}, {}, {0.5, 1, 1, 2}, {2, 5, 6, 2},
         {1, -3, -1e-20, 1}, {1, 1, 1, 1}},
    };
    for (const PointCase& c : cases) {
        ElementContainer ec = Spectrum(c.x, c.y, c.e);
        if (!c.scaling.empty()) ec.Add("Scaling", c.scaling);
        HistogramBinToPointWexa conv(&ec);
        ExpectNear(conv.PutX(), c.wantX, 1e-12, std::string(c.name) + " X");
        ExpectNear(conv.PutY(), c.wantY, 1e-12, std::string(c.name) + " Y");
        ExpectNear(conv.PutE(), c.wantE, 1e-12, std::string(c.name) + " E");
        ExpectNear(conv.PutS(), c.wantS, 1e-12, std::string(c.name) + " S");
        ExpectNear(conv.PutXo(), c.x, 0.0, std::string(c.name) + " Xo");
        ExpectNear(ec.PutX(), c.x, 0.0, std::string(c.name) + " target untouched");
    }
}

TEST(HistogramBinToPointWexaTest, IntensityTimesWeightKeepsTheCountsOfUnequalBins) {
    const Vec x = {0, 0.5, 2, 2.25, 5}, y = {3, 8, 1, 11}, e = {1, 1, 1, 1}, s = {2, 0.5, 4, 1.5};
    ElementContainer ec = Spectrum(x, y, e);
    ec.Add("Scaling", s);
    HistogramBinToPointWexa conv(&ec);
    const Vec py = conv.PutY(), ps = conv.PutS();
    ASSERT_EQ(py.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(py[i] * ps[i], y[i] * s[i], 1e-12) << "bin " << i;
}

TEST(HistogramBinToPointWexaTest, FewerThanTwoEdgesGiveFourEmptyConvertedResults) {
    // A spectrum cannot take keys over a single edge, so its x is read empty.
    ElementContainer single;
    single.Add("x", Vec{1.0});
    single.Add("y", Vec{});
    single.Add("e", Vec{});
    HistogramBinToPointWexa conv;
    conv.SetTarget(&single);
    testing::internal::CaptureStdout();
    conv.Convert();
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(conv.PutX().empty());
    EXPECT_TRUE(conv.PutY().empty());
    EXPECT_TRUE(conv.PutE().empty());
    EXPECT_TRUE(conv.PutS().empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "converted, so no request for Convert";
}

TEST(HistogramBinToPointWexaTest, GettersAskForConvertUntilItRan) {
    HistogramBinToPointWexa conv;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(conv.PutX().empty());
    EXPECT_TRUE(conv.PutS().empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), kNeedConvert + kNeedConvert);

    // Convert without a target says so and changes nothing.
    testing::internal::CaptureStdout();
    conv.Convert();
    EXPECT_TRUE(conv.PutY().empty());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("HistogramBinToPointWexa >>"), std::string::npos);
    EXPECT_NE(out.find(kNeedConvert), std::string::npos) << out;
    EXPECT_TRUE(conv.PutXo().empty());

    ElementContainer ec = Spectrum({0, 1, 3}, {2, 4}, {1, 2});
    conv.SetTarget(&ec);
    EXPECT_EQ(conv.PutXo(), (Vec{0, 1, 3}));
    conv.Convert();
    ExpectNear(conv.PutX(), {0.5, 2}, 0.0, "after SetTarget and Convert");

    // Results stay those of the last conversion after the target changes.
    ElementContainer other = Spectrum({0, 10}, {5}, {5});
    conv.SetTarget(&other);
    ExpectNear(conv.PutX(), {0.5, 2}, 0.0, "kept after SetTarget");
    conv.Convert();
    ExpectNear(conv.PutY(), {0.5}, 0.0, "after the second Convert");
}

TEST(HistogramBinToPointWexaTest, EveryZeroWidthBinReadsAsMasked) {
    ElementContainer ec = Spectrum({0, 1, 1, 2}, {2, 0, 4}, {1, 0, 2});
    HistogramBinToPointWexa conv(&ec);
    const Vec e = conv.PutE();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_GT(e[0], 0.0);
    EXPECT_LT(e[1], 0.0) << "zero counts and zero error in a zero-width bin";
    EXPECT_GT(e[2], 0.0);
}
