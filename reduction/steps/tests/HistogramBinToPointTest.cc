/*
 * Checks the conversion of a binned spectrum into points, comparing centres, values and errors
 * exactly. A table feeds spectra through the constructor that takes one, which converts at once;
 * the second test goes step by step through SetTarget and Convert, including calls made too early.
 * Results belong to the last Convert, not to the current target.
 */
#include "reduction/steps/HistogramBinToPoint.hh"

#include "reduction/steps/tests/StepsTestData.hh"

#include <gtest/gtest.h>

using namespace steps_test;

TEST(HistogramBinToPoint, CentresAndDensities) {
    struct Case {
        const char* what;
        Vec x, y, e;
        std::string key;
        Int4 value;
        Vec px, py, pe;
    };
    // Without keys, edges 0, 1, 3 have widths 1 and 2, so 2 and 4 become 2/1 and 4/2;
    // NormByBinWidth 1 and isHistogram 0 keep the values undivided. Descending edges give negative
    // widths and so negative errors. A zero-width bin cannot be divided: its value stays and its
    // error turns negative, and a zero error becomes -1e-32 because minus zero would not compare
    // below zero.
    const Case cases[] = {
        {"no header keys", {0, 1, 3}, {2, 4}, {1, 2}, "", 0, {0.5, 2}, {2, 2}, {1, 1}},
        {"NormByBinWidth 1", {0, 1, 3}, {2, 4}, {1, 2}, "NormByBinWidth", 1, {0.5, 2}, {2, 4}, {1, 2}},
        {"NormByBinWidth 2", {0, 1, 3}, {2, 4}, {1, 2}, "NormByBinWidth", 2, {0.5, 2}, {2, 2}, {1, 1}},
        {"isHistogram 0", {0, 1, 3}, {2, 4}, {1, 2}, "isHistogram", 0, {0.5, 2}, {2, 4}, {1, 2}},
        {"isHistogram 1", {0, 1, 3}, {2, 4}, {1, 2}, "isHistogram", 1, {0.5, 2}, {2, 2}, {1, 1}},
        {"descending edges", {3, 1, 0}, {2, 4}, {1, 2}, "", 0, {2, 0.5}, {-1, -4}, {-0.5, -2}},
        {"point data", {0, 1, 3}, {2, 4, 8}, {1, 2, 3}, "", 0, {0.5, 2}, {2, 2}, {1, 1}},
        {"zero-width bin kept and masked", {4, 6, 6, 8}, {1, 3, 3}, {1, 2, 1}, "", 0, {5, 6, 7}, {0.5, 3, 1.5},
         {0.5, -2, 0.5}},
        {"zero-width bin of zero error", {4, 6, 6}, {1, 3}, {1, 0}, "", 0, {5, 6}, {0.5, 3}, {0.5, -1e-32}},
    };
    for (const Case& c : cases) {
        ElementContainer ec;
        ec.Add("X", c.x);
        ec.Add("Y", c.y);
        ec.Add("E", c.e);
        ec.SetKeys("X", "Y", "E");
        if (!c.key.empty()) ec.AddToHeader(c.key, c.value);
        HistogramBinToPoint hp(&ec);
        EXPECT_TRUE(hp.isConverted()) << c.what;
        EXPECT_EQ(hp.PutX(), c.px) << c.what;
        EXPECT_EQ(hp.PutY(), c.py) << c.what;
        EXPECT_EQ(hp.PutE(), c.pe) << c.what;
        EXPECT_EQ(hp.PutXo(), c.x) << c.what;
        EXPECT_EQ(ec.PutY(), c.y) << c.what << ": the spectrum is not changed";
    }
}

TEST(HistogramBinToPoint, BeforeConvertAndWithoutTarget) {
    HistogramBinToPoint hp;
    std::vector<std::string> log = LogOf([&] { EXPECT_TRUE(hp.PutY().empty()); });
    EXPECT_EQ(log, (std::vector<std::string>{"ERROR : HistogramBinToPoint >> Convert() is needed."}));
    log = LogOf([&] { hp.Convert(); });
    EXPECT_EQ(log, (std::vector<std::string>{"ERROR : HistogramBinToPoint >> No data is set."}));
    EXPECT_FALSE(hp.isConverted());

    ElementContainer ec;
    ec.Add("X", Vec{0, 2, 4});
    ec.Add("Y", Vec{4, 8});
    ec.Add("E", Vec{2, 2});
    ec.SetKeys("X", "Y", "E");
    hp.SetTarget(&ec);
    EXPECT_EQ(hp.PutXo(), (Vec{0, 2, 4})) << "the edges need no conversion";
    hp.Convert();
    EXPECT_EQ(hp.PutY(), (Vec{2, 4}));

    ElementContainer other;
    other.Add("X", Vec{0, 1, 2});
    other.Add("Y", Vec{1, 1});
    other.Add("E", Vec{1, 1});
    other.SetKeys("X", "Y", "E");
    hp.SetTarget(&other);
    // The new target's unit widths would give 1, 1, so 2, 4 can only come from the earlier
    // conversion.
    EXPECT_EQ(hp.PutY(), (Vec{2, 4})) << "results stay until the next Convert";
    hp.Convert();
    EXPECT_EQ(hp.PutY(), (Vec{1, 1}));
}
