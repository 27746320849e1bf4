#include "facility/BinCount.hh"

#include <gtest/gtest.h>

#include <sstream>

TEST(BinCount, SliceRangesOfWholeWidthsGiveThatManyBins) {
    struct Case {
        Double min, max, width;
        Double first, last, count;
    } cases[] = {
        // Ranges between two grid edges: exactly (max - min) / width bins.
        {-1.05, -0.95, 0.1, -1.05, -0.95, 1},
        {0.95, 1.05, 0.1, 0.95, 1.05, 1},
        {2.95, 3.05, 0.1, 2.95, 3.05, 1},
        {-0.05, 0.05, 0.1, -0.05, 0.05, 1},
        {-0.25, 0.25, 0.1, -0.25, 0.25, 5},
        {0.5, 3.5, 1.0, 0.5, 3.5, 3},
        {0.1 + 0.2 + 0.65, 1.05, 0.1, 0.95, 1.05, 1},  // a limit that is a sum of tenths
        // Ordinary ranges: the edges at or beyond the limits.
        {-1.2, 1.2, 0.5, -1.25, 1.25, 5},
        {0.7, 3.0, 1.0, 0.5, 3.5, 3},
        {0.0, 1.0, 1.0, -0.5, 1.5, 2},
        {2.0, 2.0, 1.0, 1.5, 2.5, 1},
        {0.12, 0.38, 0.1, 0.05, 0.45, 4},
        {-3.0, -0.5, 1.0, -3.5, -0.5, 3},
        {1.0, 1.0, 0.1, 0.95, 1.05, 1},
        {0.95, 0.95, 0.1, 0.95, 1.05, 1},  // no extent on an edge: the bin above
        {1.0, 0.0, 0.5, 0.75, 0.75, 0},    // reversed: no bins
    };
    for (const Case& c : cases) {
        std::ostringstream name;
        name << "(" << c.min << ", " << c.max << ", " << c.width << ")";
        const std::vector<Double> r = CalcSliceRangeAsBinCenterZero(c.min, c.max, c.width);
        ASSERT_EQ(r.size(), 3u) << name.str();
        EXPECT_NEAR(r[0], c.first, 1e-12) << name.str();
        EXPECT_NEAR(r[1], c.last, 1e-12) << name.str();
        EXPECT_EQ(r[2], c.count) << name.str();
    }
    // Widths that cannot lay bins give no bins.
    for (Double w : {0.0, -1.0, 1e-12}) {
        const std::vector<Double> r = CalcSliceRangeAsBinCenterZero(-2.0, 3.0, w);
        EXPECT_EQ(r, (std::vector<Double>{-2.0, -2.0, 0.0})) << w;
    }
}

TEST(BinCount, IndicesTakeNearWholeQuotientsAsWhole) {
    struct Case {
        Double x, w, offset, floor, ceil;
    } cases[] = {
        {0.3, 0.1, 0.0, 3, 3},     // 0.3 / 0.1 = 2.9999999999999996
        {0.7, 0.1, 0.0, 7, 7},     // 7.000000000000001
        {0.35, 0.1, 0.0, 3, 4},
        {-0.3, 0.1, 0.0, -3, -3},
        {1.05, 0.1, -0.5, 10, 10},
        {0.0, 1.0, -0.5, -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloorBinIndex(c.x, c.w, c.offset), c.floor) << c.x << "/" << c.w << "+" << c.offset;
        EXPECT_EQ(CeilBinIndex(c.x, c.w, c.offset), c.ceil) << c.x << "/" << c.w << "+" << c.offset;
    }
}
