/*
 * Checks how two histograms on different grids are brought onto one common grid. Each case hands a
 * left and a right side to a converter and calls prepare, which returns 1 and leaves the grid in
 * NewBin and the rebinned sides in al and ar, or returns -1 with a message and both pointers null.
 * The expected numbers follow from overlap: a bin passes on the fraction of its counts that the
 * new bin covers, and errors add in quadrature.
 */
#include "core/BinConverter.hh"
#include "core/tests/TestSupport.hh"

#include <cmath>

using kolta_test::Captured;
using kolta_test::Lines;
using Vec = std::vector<Double>;

namespace {

// A histogram side: n + 1 boundaries in x, with n values in y and n errors in e.
struct Side {
    Vec x, y, e;
};

// Needs at least one boundary, since x.size() - 1 is unsigned and would wrap on an empty vector;
// the empty grids in the table are therefore written out.
Side Ones(const Vec& x) { return {x, Vec(x.size() - 1, 1.0), Vec(x.size() - 1, 1.0)}; }

// Values 1, 2, 3 and so on make bins distinguishable, so a shift by one bin shows up in the sums.
Side Counting(const Vec& x) {
    Side s{x, {}, Vec(x.size() - 1, 1.0)};
    for (size_t i = 0; i + 1 < x.size(); ++i) s.y.push_back(static_cast<Double>(i + 1));
    return s;
}

}  // namespace

TEST(BinConverter, CommonGridCaseTable) {
    const Double r2 = std::sqrt(2.0);
    struct Case {
        const char* name;
        Side l, r;
        Int4 result;
        std::string message;
        Vec grid, ly, le, ry, re;
    };
    // With a finer and a coarser side the coarser boundaries become the grid: 0,1,2,3,4 against
    // 0,2,4 gives 0,2,4, and the counts 1,2,3,4 become 3 and 7. A negative error marks a masked
    // bin, and the sign carries over to the new bin, as in -r2.
    const Case cases[] = {
        {"ranges apart", Ones({0, 1, 2, 3, 4}), Ones({5, 6, 7}), -1, "operation failed\n", {}, {}, {}, {}, {}},
        {"ranges touching", Ones({0, 1, 2}), Ones({2, 3, 4}), -1,
         "operation failed, new histogram cannot be created\n", {}, {}, {}, {}, {}},
        // Tie of four boundaries each: the left grid wins, opened at 0.5
        // where the common range starts; the right bins 0.5-1.5 and 1.5-2.5
        // give half each to 1-2, and 0.5-1 takes half of both first bins.
        {"shifted grids", Counting({0, 1, 2, 3, 4}), Counting({0.5, 1.5, 2.5, 3.5, 4.5, 5.5}), 1, "",
         {0.5, 1, 2, 3, 4}, {0.5, 2, 3, 4}, {0.5, 1, 1, 1}, {0.5, 1.5, 2.5, 3.5}, {0.5, 1 / r2, 1 / r2, 1 / r2}},
        // A coarse right grid whose last edge inside the common range 0-4000
        // is 2000: the range's end closes it, and 2000-4000 takes 4/5 of the
        // right bin 2000-4500; the left keeps all of its four counts.
        {"coarse grid stopping short of the common end", Ones({0, 1000, 2000, 3000, 4000}), Ones({0, 2000, 4500}),
         1, "", {0, 2000, 4000}, {2, 2}, {r2, r2}, {1, 0.8}, {1, 0.8}},
        // No left boundary inside 1-9: the common range itself is the grid.
        {"no boundary inside the common range", Ones({0, 10}), Ones({1, 9}), 1, "", {1, 9}, {0.8}, {0.8}, {1},
         {1}},
        {"coarser left grid", Ones({0, 2, 4}), Ones({0, 1, 2, 3, 4}), 1, "", {0, 2, 4}, {1, 1}, {1, 1}, {2, 2},
         {r2, r2}},
        {"coarser right grid", Counting({0, 1, 2, 3, 4}), Ones({0, 2, 4}), 1, "", {0, 2, 4}, {3, 7}, {r2, r2},
         {1, 1}, {1, 1}},
        {"masked right bin", Ones({0, 2, 4}), {{0, 1, 2, 3, 4}, {1, 1, 1, 1}, {1, 1, -1, 1}}, 1, "", {0, 2, 4},
         {1, 1}, {1, 1}, {2, 2}, {r2, -r2}},
        {"empty left grid", {{}, {}, {}}, Ones({0, 1}), -1, "operation failed\n", {}, {}, {}, {}, {}},
        {"empty right grid", Ones({0, 1}), {{}, {}, {}}, -1, "operation failed\n", {}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        Side l = c.l;
        BinConverter bc(l.x, l.y, l.e, &c.r.x, &c.r.y, &c.r.e);
        // 0 is neither of the expected results, so a value that was not assigned fails the
        // comparison.
        Int4 got = 0;
        std::string out = Captured([&] { got = bc.prepare(); });
        EXPECT_EQ(got, c.result) << c.name;
        EXPECT_EQ(out, c.message) << c.name;
        // After a failure there is nothing to dereference, so the case must end here.
        if (got != 1) {
            EXPECT_EQ(bc.al, nullptr) << c.name;
            EXPECT_EQ(bc.ar, nullptr) << c.name;
            continue;
        }
        EXPECT_EQ(*bc.NewBin, c.grid) << c.name;
        // got4, want4 and what run in parallel; their order must stay the same.
        const Vec* got4[] = {&bc.al->PutResultValue(), &bc.al->PutResultError(), &bc.ar->PutResultValue(),
                             &bc.ar->PutResultError()};
        const Vec* want4[] = {&c.ly, &c.le, &c.ry, &c.re};
        const char* what[] = {"left values", "left errors", "right values", "right errors"};
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(got4[k]->size(), want4[k]->size()) << c.name << " " << what[k];
            for (size_t i = 0; i < want4[k]->size(); ++i) {
                EXPECT_NEAR((*got4[k])[i], (*want4[k])[i], 1e-12) << c.name << " " << what[k] << " " << i;
            }
        }
    }
}

// Three bins but two values: the grids themselves match, so the failure comes from the rebinning
// step, and prepare must pass it on as -1 without leaving a half-built result.
TEST(BinConverter, ValuesShorterThanTheirGridFailWithTheArrangersReport) {
    Side l{{0, 1, 2, 3}, {1, 1}, {1, 1}};
    Side r = Ones({0, 1, 2, 3});
    BinConverter bc(l.x, l.y, l.e, &r.x, &r.y, &r.e);
    Int4 got = 0;
    std::vector<std::string> lines = Lines(Captured([&] { got = bc.prepare(); }));
    EXPECT_EQ(got, -1);
    // Calling back() on an empty vector is undefined, hence the assertion first.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "The vectors are too short for the numbers of bins; nothing is set.");
    EXPECT_EQ(bc.al, nullptr);
    EXPECT_EQ(bc.ar, nullptr);
}
