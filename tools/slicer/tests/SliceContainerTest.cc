/*
 * Checks that SliceContainer turns sums into values, appends on repeated filling and refuses lists
 * that are too short. The lists are named variables, because the container takes them by non-const
 * reference.
 */
#include "tools/slicer/SliceContainer.hh"
#include "tools/tests/ToolsTestData.hh"

#include <gtest/gtest.h>

#include <cmath>

using tools_test::ExpectNear;
using tools_test::Vec;

TEST(SliceContainerTest, TurnsSumsIntoValuesAndLeavesEmptyBinsAtZero) {
    // Bin 0 gives 6 / 2 = 3 with error sqrt(4) / 2 = 1. The weights 0 and -1 must give 0 for value
    // and error, where a plain division would give an infinite value and -7.
    Vec x = {0, 1, 2, 3, 4}, sums = {6, 5, 7, 9}, vars = {4, 9, 1, 1}, weights = {2, 0, -1, 3};
    SliceContainer sc(x, sums, vars, weights, -1.0, 0.5, 2.0);
    ExpectNear(sc.X(), x, 0.0, "edges");
    ExpectNear(sc.Y(), {3, 0, 0, 3}, 1e-15, "values");
    ExpectNear(sc.Er(), {1, 0, 0, 1.0 / 3.0}, 1e-15, "errors");
    ExpectNear(sc.Sc(), weights, 0.0, "weights kept, negatives included");
    EXPECT_EQ(sc.PutFp(), -1.0);
    EXPECT_EQ(sc.PutMp(), 0.5);
    EXPECT_EQ(sc.PutEp(), 2.0);
}

TEST(SliceContainerTest, AppendsAndChecksLengths) {
    SliceContainer empty;
    EXPECT_EQ(empty.PutFp(), 0.0);
    EXPECT_EQ(empty.PutMp(), 0.0);
    EXPECT_EQ(empty.PutEp(), 0.0);

    Vec x = {5}, none;
    // No sums means no bins, but x still needs its one closing edge.
    SliceContainer edgeOnly(x, none, none, none, 1, 2, 3);
    ExpectNear(edgeOnly.X(), {5}, 0.0, "an empty histogram keeps its one edge");
    EXPECT_TRUE(edgeOnly.Y().empty());

    SliceContainer twice;
    Vec x1 = {0, 1}, s1 = {2}, v1 = {4}, w1 = {2};
    twice.SetCountData(x1, s1, v1, w1);
    twice.SetCountData(x1, s1, v1, w1);
    // Edges are not merged: two fills of one bin leave four edges for two values.
    ExpectNear(twice.X(), {0, 1, 0, 1}, 0.0, "second histogram behind the first");
    ExpectNear(twice.Y(), {1, 1}, 0.0, "values of both");

    struct ShortCase {
        const char* name;
        Vec x, s, v, w;
    };
    const ShortCase shorts[] = {
        {"x without its last edge", {0, 1}, {1, 1}, {1, 1}, {1, 1}},
        {"variances short", {0, 1, 2}, {1, 1}, {1}, {1, 1}},
        {"weights short", {0, 1, 2}, {1, 1}, {1, 1}, {}},
    };
    // Copied by value, since the constructor cannot bind to the const table entries.
    for (ShortCase c : shorts) {
        testing::internal::CaptureStdout();
        SliceContainer sc(c.x, c.s, c.v, c.w, 1, 2, 3);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("SliceContainer::SetCountData"), std::string::npos) << c.name;
        EXPECT_TRUE(sc.X().empty()) << c.name;
        EXPECT_TRUE(sc.Y().empty()) << c.name;
        // The bounds are set before the lists are checked.
        EXPECT_EQ(sc.PutMp(), 2.0) << c.name << ": bounds still set";
    }
}
