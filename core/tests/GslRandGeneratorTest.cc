/*
 * Checks the raw, bounded and floating-point draws of GslRandGenerator and how it is seeded.
 * Several tests run a twin on the same seed, whose raw numbers show what another call should have
 * made of them; this works only while both have taken equally many numbers. Uniformity is judged
 * with fixed seeds, so those results repeat from run to run.
 */
#include "core/GslRandGenerator.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <vector>

namespace {

const unsigned long kMaxRaw = 2147483646UL;

// Pearson's statistic of observed counts against equal expectations; the bound
// df + 5 sqrt(2 df) lies far in the tail, so only a real skew exceeds it.
void ExpectUniform(const std::vector<long>& counts, long n, const char* what) {
    const double expected = static_cast<double>(n) / counts.size();
    double chi2 = 0.0;
    for (long c : counts) chi2 += (c - expected) * (c - expected) / expected;
    const double df = counts.size() - 1.0;
    // For 20 cells df is 19 and the bound about 19 + 5 * 6.16 = 49.8. With one cell the bound
    // would be 0 and the strict comparison would fail, so callers pass at least two.
    EXPECT_LT(chi2, df + 5.0 * std::sqrt(2.0 * df)) << what;
}

}  // namespace

TEST(GslRandGenerator, RawNumbersSpanTheWholeRange) {
    GslRandGenerator g(12345UL);
    EXPECT_EQ(g.PutMin(), 0UL);
    EXPECT_EQ(g.PutMax(), kMaxRaw);

    const long n = 100000;
    unsigned long lo = kMaxRaw, hi = 0;
    for (long i = 0; i < n; ++i) {
        unsigned long r = g.PutRand();
        ASSERT_LE(r, kMaxRaw) << "draw " << i;
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    // Missing the outer thousandth at either end in 1e5 uniform draws has
    // probability e^-100.
    EXPECT_LT(lo, kMaxRaw / 1000);
    EXPECT_GT(hi, kMaxRaw - kMaxRaw / 1000);
}

TEST(GslRandGenerator, BoundedDraws) {
    struct Case {
        UInt4 max;
        bool rawPassesThrough;  // Max + 1 is 0 in 32 bits, or above every raw number
    } cases[] = {
        {0U, false}, {1U, false}, {9U, false}, {1000U, false},
        {2147483646U, true}, {2147483647U, true}, {4294967295U, true},
    };
    for (const Case& k : cases) {
        GslRandGenerator g(777UL), twin(777UL);
        const long n = 20000;
        // Only a small Max gets one counter per value; the large ones would need billions, so they
        // get a single unused cell.
        std::vector<long> counts(k.max < 1000U ? k.max + 1 : 1, 0);
        for (long i = 0; i < n; ++i) {
            unsigned long raw = twin.PutRand();
            unsigned long v = g.PutRand(k.max);
            ASSERT_LE(v, static_cast<unsigned long>(k.max)) << "Max " << k.max;
            if (k.rawPassesThrough) {
                ASSERT_EQ(v, raw) << "Max " << k.max;
            } else {
                // With Max 9 a raw 12345 gives 5. The raw numbers do not divide evenly among the
                // remainders, but the skew is far too small to show in 20000 draws.
                ASSERT_EQ(v, raw % (k.max + 1UL)) << "Max " << k.max;
            }
            if (k.max < 1000U) ++counts[v];
        }
        if (k.max > 0U && k.max < 1000U) ExpectUniform(counts, n, "PutRand(Max) cells");
    }
}

TEST(GslRandGenerator, SeedsReproduceSequences) {
    GslRandGenerator a(42UL), b(42UL), other(43UL);
    int sameAsOther = 0;
    for (int i = 0; i < 1000; ++i) {
        unsigned long va = a.PutRand();
        ASSERT_EQ(va, b.PutRand()) << "draw " << i;
        if (va == other.PutRand()) ++sameAsOther;
    }
    // Unrelated sequences agree at a given place about once in 2^31 draws, so even one match in
    // 1000 is unlikely and three mean related sequences.
    EXPECT_LT(sameAsOther, 3);

    // A child seeded from the parent does not replay the parent's continuation.
    GslRandGenerator child(a.PutNextSeed());
    int sameAsParent = 0;
    for (int i = 0; i < 1000; ++i) {
        if (child.PutRand() == a.PutRand()) ++sameAsParent;
    }
    EXPECT_LT(sameAsParent, 3);
}

TEST(GslRandGenerator, DefaultSeedIsTheTimeInSeconds) {
    // Retry when the second turns over between reading the clock and seeding.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::time_t before = std::time(NULL);
        GslRandGenerator timed;
        // The clock is read on both sides of the construction: if the readings agree, the seed
        // taken in between must equal before. Otherwise it could be either second, and the attempt
        // is dropped.
        if (std::time(NULL) != before) continue;
        GslRandGenerator seeded(static_cast<unsigned long>(before));
        for (int i = 0; i < 100; ++i) ASSERT_EQ(timed.PutRand(), seeded.PutRand()) << "draw " << i;
        return;
    }
    FAIL() << "the clock never stayed in one second";
}

TEST(GslRandGenerator, EveryDrawingCallTakesOneNumberOfTheSameSequence) {
    GslRandGenerator g(2024UL), twin(2024UL);
    for (int i = 0; i < 300; ++i) {
        const unsigned long raw = twin.PutRand();
        // The three calls take turns, so one that took no number, or two, would put g out of step
        // with twin and fail the later comparisons.
        switch (i % 3) {
            case 0: {
                const Double d = g.PutDouble();
                EXPECT_DOUBLE_EQ(d, static_cast<Double>(raw) / static_cast<Double>(kMaxRaw)) << i;
                EXPECT_GE(d, 0.0);
                EXPECT_LE(d, 1.0);
                break;
            }
            case 1: EXPECT_EQ(g.PutRand(), raw) << i; break;
            default: EXPECT_EQ(g.PutNextSeed(), raw) << i; break;
        }
    }
}

TEST(GslRandGenerator, DoublesAreUniformOnTheUnitInterval) {
    GslRandGenerator g(99UL);
    const long n = 100000;
    double sum = 0.0;
    std::vector<long> cells(20, 0);
    for (long i = 0; i < n; ++i) {
        const Double d = g.PutDouble();
        sum += d;
        // PutDouble can return exactly 1.0, which would give cell 20, past the end; the minimum
        // puts it into cell 19. A draw of 0.37 goes to cell 7.
        ++cells[std::min<long>(19, static_cast<long>(d * 20.0))];
    }
    // Five standard errors of the mean of U(0, 1).
    EXPECT_NEAR(sum / n, 0.5, 5.0 * std::sqrt(1.0 / 12.0 / n));
    ExpectUniform(cells, n, "PutDouble cells");
}
