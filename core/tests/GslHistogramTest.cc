#include "core/GslHistogram.hh"
#include "core/tests/TestSupport.hh"

#include <omp.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using kolta_test::Captured;
using kolta_test::Lines;

namespace {

typedef std::vector<Double> Doubles;

}  // namespace

TEST(GslHistogram, BinsAreClosedBelowAndOpenAbove) {
    Double edges[] = {0.0, 1.0, 2.0, 3.0};
    GslHistogram h(edges, 4);
    const Double nan = std::numeric_limits<Double>::quiet_NaN();
    const Double inf = std::numeric_limits<Double>::infinity();
    struct Case {
        Double x;
        Int4 status;
        Doubles after;  // contents once x is added with weight 1
    } cases[] = {
        {0.0, 0, {1, 0, 0}},  {0.999, 0, {2, 0, 0}}, {1.0, 0, {2, 1, 0}},  {2.5, 0, {2, 1, 1}},
        {3.0, 1, {2, 1, 1}},  {-0.1, 1, {2, 1, 1}},  {nan, 1, {2, 1, 1}},  {inf, 1, {2, 1, 1}},
        {-inf, 1, {2, 1, 1}}, {2.999999, 0, {2, 1, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(h.Increment(c.x), c.status) << c.x;
        EXPECT_EQ(h.PutHistogram(), c.after) << c.x;
    }
}

TEST(GslHistogram, NewAndResetReadOutZeros) {
    Double edges[] = {0.0, 0.5, 2.0};
    GslHistogram h(edges, 3, 2);
    EXPECT_EQ(h.PutHistSize(), 2u);
    EXPECT_EQ(h.PutHistogram(), (Doubles{0, 0}));
    EXPECT_EQ(h.PutHistogramErr(), (Doubles{0, 0}));
    EXPECT_EQ(h.PutHistogramSum(), 0.0);
    EXPECT_EQ(h.PutBin(), (Doubles{0.0, 0.5, 2.0}));
    h.Increment(1.0, 0, 4.0);
    h.Increment(0.1, 1, 9.0);
    EXPECT_EQ(h.PutHistogramSum(), 13.0);
    h.Reset();
    EXPECT_EQ(h.PutHistogram(), (Doubles{0, 0}));
    EXPECT_EQ(h.PutHistogramSum(), 0.0);
    EXPECT_EQ(h.PutBin(), (Doubles{0.0, 0.5, 2.0}));
}

TEST(GslHistogram, CopiesAreSummedOnReadOut) {
    Double edges[] = {0.0, 1.0, 2.0};
    GslHistogram h(edges, 3, 2);
    h.Increment(1.5, 0, 1.0);
    h.Increment(1.5, 1, 2.0);
    EXPECT_EQ(h.PutHistogram(), (Doubles{0.0, 3.0}));
    EXPECT_EQ(h.PutHistogramErr(), (Doubles{0.0, std::sqrt(3.0)}));
    EXPECT_EQ(h.PutHistogramSum(), 3.0);
    // Dump shows copy 0 alone, in GSL's text form.
    EXPECT_EQ(Captured([&] { h.Dump(); }), "0 1 0\n1 2 1\n");
    EXPECT_EQ(h.PutHistPointer(1)->bin[1], 2.0);
    EXPECT_EQ(h.PutHistPointer(0)->range, edges);  // the caller's array, not a copy
    EXPECT_EQ(h.PutHistPointer(2), nullptr);
    // A thread number past the copies counts nothing.
    EXPECT_EQ(h.Increment(1.5, 2), GSL_EINVAL);
    EXPECT_EQ(h.PutHistogramSum(), 3.0);
}

TEST(GslHistogram, VectorIncrements) {
    Double edges[] = {0.0, 1.0, 2.0, 3.0};
    GslHistogram h(edges, 4, 2);
    h.Increment(std::vector<Int4>{1, 1, 2, 3, -1}, 1);
    EXPECT_EQ(h.PutHistogram(), (Doubles{0, 2, 1}));
    h.Increment(Doubles{0.5, 2.5, 7.0}, 0);
    EXPECT_EQ(h.PutHistogram(), (Doubles{1, 2, 2}));
    h.Increment(Doubles{0.5}, 5);  // no such copy
    EXPECT_EQ(h.PutHistogramSum(), 5.0);

    // Long enough that values outside the edges are also looked ahead at.
    const Double nan = std::numeric_limits<Double>::quiet_NaN(), inf = std::numeric_limits<Double>::infinity();
    Doubles mixed;
    for (int k = 0; k < 40; ++k) {
        Doubles odd = {nan, -inf, inf, -1e300, 1e300, 3.0, 1.5};
        mixed.push_back(odd[k % odd.size()]);
    }
    GslHistogram g(edges, 4);
    g.Increment(mixed);
    EXPECT_EQ(g.PutHistogram(), (Doubles{0, 5, 0}));
}

// The bin must be the one the edges give, whether the arithmetic guess from
// the outer edges hits or not.
TEST(GslHistogram, UnevenEdgesMatchGslBins) {
    std::vector<Double> edges;
    for (int i = 0; i <= 200; ++i) edges.push_back(i * i * 0.01 + (i % 3) * 1e-3);
    edges.insert(edges.begin() + 50, edges[50]);  // an empty bin of width 0
    GslHistogram h(edges.data(), static_cast<UInt4>(edges.size()));
    gsl_histogram* ref = gsl_histogram_alloc(edges.size() - 1);
    gsl_histogram_set_ranges(ref, edges.data(), edges.size());
    for (int k = 0; k < 20000; ++k) {
        Double x = -1.0 + k * 0.0211;
        EXPECT_EQ(h.Increment(x), gsl_histogram_increment(ref, x) == GSL_SUCCESS ? 0 : 1) << x;
    }
    for (Double x : edges) {
        h.Increment(x);
        gsl_histogram_increment(ref, x);
    }
    std::vector<Double> got = h.PutHistogram();
    ASSERT_EQ(got.size(), ref->n);
    for (size_t i = 0; i < ref->n; ++i) EXPECT_EQ(got[i], ref->bin[i]) << "bin " << i;
    gsl_histogram_free(ref);
}

TEST(GslHistogram, UnusableEdgesGiveNoBinsInsteadOfEndingTheProcess) {
    Double descending[] = {2.0, 1.0, 0.0};
    Double withNan[] = {0.0, std::numeric_limits<Double>::quiet_NaN(), 2.0};
    Double one[] = {1.0};
    struct Case {
        Double* bin;
        UInt4 size;
    } cases[] = {{descending, 3}, {withNan, 3}, {one, 1}, {one, 0}, {nullptr, 3}};
    for (const Case& c : cases) {
        std::string out;
        {
            GslHistogram* h = nullptr;
            out = Captured([&] { h = new GslHistogram(c.bin, c.size, 2); });
            EXPECT_EQ(h->PutHistSize(), 0u);
            EXPECT_TRUE(h->PutHistogram().empty());
            EXPECT_TRUE(h->PutBin().empty());
            EXPECT_EQ(h->Increment(1.0), GSL_EDOM);
            EXPECT_EQ(h->PutHistPointer(0), nullptr);
            EXPECT_EQ(Captured([&] { h->Dump(); }), "");
            delete h;
        }
        EXPECT_EQ(Lines(out).size(), 2u) << c.size;
        EXPECT_EQ(Lines(out)[0], "GslHistogram::GslHistogram(Double*,UInt4,UInt4)");
    }
}

TEST(GslHistogram, SetReplacesBoundariesAndKeepsCopies) {
    Double a[] = {0.0, 1.0};
    Double b[] = {10.0, 20.0, 30.0};
    GslHistogram h(a, 2, 3);
    h.Increment(0.5, 2);
    h.Set(b, 3);
    EXPECT_EQ(h.PutHistSize(), 2u);
    EXPECT_EQ(h.PutHistogram(), (Doubles{0, 0}));
    EXPECT_EQ(h.Increment(25.0, 2), 0);
    EXPECT_EQ(h.PutHistogram(), (Doubles{0, 1}));
    EXPECT_EQ(h.PutBin(), (Doubles{10, 20, 30}));
    Double bad[] = {1.0, 0.0};
    EXPECT_EQ(Lines(Captured([&] { h.Set(bad, 2); }))[0], "GslHistogram::Set(Double*,UInt4)");
    EXPECT_EQ(h.PutHistSize(), 0u);
}

TEST(GslHistogram, ThreadsFillTheirOwnCopies) {
    std::vector<Double> edges(101);
    for (size_t i = 0; i < edges.size(); ++i) edges[i] = static_cast<Double>(i);
    const int threads = 4, perThread = 100000;
    GslHistogram h(edges.data(), 101, threads);
    int team = 0;
#pragma omp parallel num_threads(threads)
    {
#pragma omp single
        team = omp_get_num_threads();
        UInt4 t = static_cast<UInt4>(omp_get_thread_num());
        for (int k = 0; k < perThread; ++k) h.Increment((k % 100) + 0.5, t);
    }
    EXPECT_EQ(h.PutHistogramSum(), static_cast<Double>(team) * perThread);
    EXPECT_EQ(h.PutHistogram(), Doubles(100, static_cast<Double>(team) * perThread / 100));
    for (int t = 0; t < team; ++t) EXPECT_EQ(h.PutHistPointer(static_cast<UInt4>(t))->bin[7], perThread / 100.0);
}

// Two histograms lent neighbouring places of per-copy blocks count only into
// their own places, read out as owned ones would, and leave the blocks to
// their owner: Set gives owned copies again, and destruction frees nothing
// lent (ASan would report a free of block memory).
TEST(GslHistogram, LentStorageCountsInPlaceAndStaysTheLenders) {
    Double edges[] = {0.0, 1.0, 2.0, 3.0};
    const UInt4 copies = 2, stride = 8;
    std::vector<GslHistogramBlock> blocks;
    for (UInt4 t = 0; t < copies; ++t) blocks.emplace_back(2 * stride);
    for (const GslHistogramBlock& b : blocks) ASSERT_NE(b.Data(), nullptr);
    Double* first[] = {blocks[0].Data(), blocks[1].Data()};
    Double* second[] = {blocks[0].Data() + stride, blocks[1].Data() + stride};
    {
        GslHistogram a(edges, 4, first, copies), b(edges, 4, second, copies);
        EXPECT_TRUE(a.HasLentStorage());
        EXPECT_EQ(a.PutHistPointer(1)->bin, first[1]);
        EXPECT_EQ(a.PutHistogram(), Doubles({0, 0, 0}));
        EXPECT_EQ(a.Increment(0.5, 0), 0);
        EXPECT_EQ(a.Increment(2.5, 1, 2.0), 0);
        EXPECT_EQ(b.Increment(1.5, 1), 0);
        EXPECT_EQ(a.Increment(3.0, 1), 1);
        EXPECT_EQ(a.PutHistogram(), Doubles({1, 0, 2}));
        EXPECT_EQ(b.PutHistogram(), Doubles({0, 1, 0}));
        EXPECT_EQ(a.PutHistogramSum(), 3.0);
        EXPECT_EQ(blocks[1].Data()[2], 2.0);
        EXPECT_EQ(blocks[1].Data()[stride + 1], 1.0);
        // Nothing between the two histograms' places was written.
        for (UInt4 t = 0; t < copies; ++t)
            for (UInt4 i = 3; i < stride; ++i) EXPECT_EQ(blocks[t].Data()[i], 0.0) << t << " " << i;

        a.Reset();
        EXPECT_EQ(a.PutHistogram(), Doubles({0, 0, 0}));
        EXPECT_EQ(b.PutHistogram(), Doubles({0, 1, 0}));

        Double wider[] = {0.0, 1.0, 2.0, 3.0, 4.0, 5.0};
        b.Set(wider, 6);
        EXPECT_FALSE(b.HasLentStorage());
        EXPECT_EQ(b.PutHistogram(), Doubles(5, 0.0));
        EXPECT_EQ(b.Increment(4.5, 1), 0);
        EXPECT_EQ(b.PutHistogram(), Doubles({0, 0, 0, 0, 1}));
        EXPECT_EQ(blocks[1].Data()[stride + 1], 1.0);  // the old place is left as it was
    }
    // The blocks outlive the histograms and still hold what was counted.
    EXPECT_EQ(blocks[1].Data()[stride + 1], 1.0);
}

TEST(GslHistogram, MissingLentStorageFallsBackToOwnedCopies) {
    Double edges[] = {0.0, 1.0, 2.0};
    GslHistogramBlock block(4);
    Double* partial[] = {block.Data(), NULL};
    for (Double* const* storage : {static_cast<Double* const*>(NULL), static_cast<Double* const*>(partial)}) {
        GslHistogram h(edges, 3, storage, 2);
        EXPECT_FALSE(h.HasLentStorage());
        EXPECT_NE(h.PutHistPointer(0)->bin, block.Data());
        EXPECT_EQ(h.Increment(1.5, 1), 0);
        EXPECT_EQ(h.PutHistogram(), Doubles({0, 1}));
    }
    EXPECT_EQ(block.Data()[0], 0.0);
    // Unusable edges give no bins with lent storage too.
    Double bad[] = {1.0, 0.0};
    Double* lent[] = {block.Data()};
    const std::string out = Captured([&] {
        GslHistogram none(bad, 2, lent, 1);
        EXPECT_EQ(none.PutHistSize(), 0u);
        EXPECT_EQ(none.Increment(0.5), 1);
    });
    EXPECT_NE(out.find("the histogram has no bins"), std::string::npos) << out;
}

// Copies other than 0 are made when first counted into or handed out: until
// then every read-out takes them as zeros, and AddCountsTo adds the copies
// without making any. Copy 0 may be lent alone; it stays the lender's.
TEST(GslHistogram, OtherCopiesAreMadeWhenFirstUsed) {
    Double edges[] = {0.0, 1.0, 2.0};
    std::vector<Double> lent(2, 0.0);
    for (Double* copy0 : {static_cast<Double*>(nullptr), lent.data()}) {
        const std::string tag = copy0 == nullptr ? "owned" : "lent";
        {
            GslHistogram h(edges, 3, 4, copy0);
            EXPECT_EQ(h.HasLentStorage(), copy0 != nullptr) << tag;
            EXPECT_EQ(h.PutHistogram(), Doubles({0, 0})) << tag;
            EXPECT_EQ(Captured([&] { h.Dump(); }), "0 1 0\n1 2 0\n") << tag;
            EXPECT_EQ(h.Increment(0.5, 2, 2.0), 0) << tag;
            EXPECT_EQ(h.Increment(1.5, 0), 0) << tag;
            EXPECT_EQ(h.Increment(2.5, 3), 1) << tag;
            Double sums[] = {10.0, 20.0};
            h.AddCountsTo(sums);
            EXPECT_EQ(sums[0], 12.0) << tag;
            EXPECT_EQ(sums[1], 21.0) << tag;
            EXPECT_EQ(h.PutHistogram(), Doubles({2, 1})) << tag;
            EXPECT_EQ(h.PutHistogramSum(), 3.0) << tag;
            if (copy0 != nullptr) {
                EXPECT_EQ(h.PutHistPointer(0)->bin, copy0);
                EXPECT_EQ(lent, Doubles({0, 1}));
            }
            // Handed out, a copy not counted into yet is made, zeroed, and
            // what is written into it is read out.
            gsl_histogram* three = h.PutHistPointer(3);
            ASSERT_NE(three, nullptr) << tag;
            EXPECT_EQ(three->bin[0], 0.0) << tag;
            EXPECT_EQ(three->bin[1], 0.0) << tag;
            three->bin[1] = 4.0;
            EXPECT_EQ(h.PutHistogram(), Doubles({2, 5})) << tag;
            h.Increment(std::vector<Int4>{0, 1, 5}, 1);
            EXPECT_EQ(h.PutHistogram(), Doubles({3, 6})) << tag;
            h.Reset();
            EXPECT_EQ(h.PutHistogramSum(), 0.0) << tag;
            EXPECT_EQ(h.Increment(0.5, 0), 0) << tag;
        }
        // The histogram is gone; lent counts stay the lender's (ASan would
        // report a free of them).
        if (copy0 != nullptr) { EXPECT_EQ(lent, Doubles({1, 0})); }
    }
}

TEST(GslHistogramBlock, StartsZeroedZeroesAgainAndMoves) {
    GslHistogramBlock empty(0);
    EXPECT_EQ(empty.Data(), nullptr);
    empty.Zero();  // nothing to do, no fault

    // Over a huge page, so that the hint is given too.
    const size_t count = (size_t(3) << 20) / sizeof(Double) + 5;
    GslHistogramBlock b(count);
    ASSERT_NE(b.Data(), nullptr);
    EXPECT_EQ(b.Data()[0], 0.0);
    EXPECT_EQ(b.Data()[count - 1], 0.0);
    b.Data()[0] = 1.5;
    b.Data()[count - 1] = 2.5;
    b.Data()[count / 2] = 3.5;

    GslHistogramBlock moved(std::move(b));
    EXPECT_EQ(b.Data(), nullptr);
    ASSERT_NE(moved.Data(), nullptr);
    EXPECT_EQ(moved.Data()[count - 1], 2.5);
    moved.Zero();
    for (size_t i : {size_t(0), count / 2, count - 1}) EXPECT_EQ(moved.Data()[i], 0.0) << i;

    GslHistogramBlock other(16);
    other.Data()[3] = 4.0;
    other = std::move(moved);  // the old memory of other is given back
    ASSERT_NE(other.Data(), nullptr);
    EXPECT_EQ(other.Data()[3], 0.0);
    EXPECT_EQ(moved.Data(), nullptr);
}
