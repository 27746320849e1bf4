/*
 * Checks the integers that GaussianEventData draws from a Gaussian cut to a range, by statistics
 * and number by number. The statistical tests draw 100000 events with a fixed seed and allow
 * deviations of about five standard deviations. The exact tests run a second generator on the same
 * seed to predict events, so they depend on how many raw numbers a call takes and in what order.
 * The rest covers parameters that give no event, plain integer draws and the density.
 */
#include "core/GaussianEventData.hh"
#include "core/tests/TestSupport.hh"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace {

// Probability of each integer of [ini, fin] under a Gaussian restricted to the
// integers of that range.
std::vector<double> DiscreteGaussian(double mu, double sigma, int ini, int fin) {
    std::vector<double> p;
    double total = 0.0;
    for (int k = ini; k <= fin; ++k) {
        const double z = (k - mu) / sigma;
        p.push_back(std::exp(-0.5 * z * z));
        total += p.back();
    }
    // Dividing by the sum over the integers makes p add up to 1 however the Gaussian is cut. The
    // range must reach near enough to mu that not all weights underflow to 0.
    for (double& v : p) v /= total;
    return p;
}

// Pearson's test of events against probabilities per integer from ini; cells
// expecting fewer than 5 events are pooled. The bound df + 5 sqrt(2 df) is far
// in the tail, so it grows with the number of cells, not with a guess.
void ExpectFollows(const std::vector<Int4>& events, const std::vector<double>& p, int ini,
                   const std::string& what) {
    std::vector<long> counts(p.size(), 0);
    for (Int4 e : events) {
        // A failed ASSERT leaves only this helper, and the caller goes on to its next case. Both
        // bounds are checked first because e - ini is an index into counts.
        ASSERT_GE(e, ini) << what;
        ASSERT_LT(e - ini, static_cast<long>(p.size())) << what;
        ++counts[e - ini];
    }
    const double n = static_cast<double>(events.size());
    double chi2 = 0.0, pooledExpected = 0.0;
    long pooledObserved = 0;
    int cells = 0;
    for (size_t k = 0; k < p.size(); ++k) {
        const double expected = n * p[k];
        if (expected < 5.0) {
            pooledExpected += expected;
            pooledObserved += counts[k];
            continue;
        }
        chi2 += (counts[k] - expected) * (counts[k] - expected) / expected;
        ++cells;
    }
    if (pooledExpected >= 5.0) {
        chi2 += (pooledObserved - pooledExpected) * (pooledObserved - pooledExpected) / pooledExpected;
        ++cells;
    } else {
        // A handful of expected events at most: a gross excess still shows.
        EXPECT_LE(pooledObserved, 5.0 + 5.0 * std::sqrt(5.0)) << what;
    }
    // The narrow case with sigma 0.3 keeps the integers 49, 50 and 51, expecting about 384, 99233
    // and 384 events, so df is 2 and the bound 2 + 5 * 2 = 12. A single cell would give the bound
    // 0 and fail, so a case needs at least two.
    const double df = cells - 1.0;
    EXPECT_LT(chi2, df + 5.0 * std::sqrt(2.0 * df)) << what << " chi2 over " << cells << " cells";
}

}  // namespace

TEST(GaussianEventData, EventsFollowTheRestrictedGaussian) {
    struct Case {
        const char* name;
        Double mu, sigma;
        Int4 ini, fin;
    } cases[] = {
        {"centred", 50.0, 5.0, 0, 100},
        {"cut at the mean", 0.0, 5.0, 0, 20},
        {"mean between integers", 10.5, 2.0, 0, 30},
        // Narrower than 1/sqrt(2 pi): the peak stays a true Gaussian peak.
        {"narrow", 50.0, 0.3, 40, 60},
        {"narrow near the boundary", 50.0, 0.39, 45, 55},
        {"nearly flat", 50.0, 1000.0, 0, 20},
        {"negative range", -100.0, 3.0, -120, -80},
    };
    const UInt4 n = 100000;
    unsigned long seed = 1;
    for (const Case& k : cases) {
        GaussianEventData g(k.mu, k.sigma, k.ini, k.fin, seed++);
        std::vector<Int4> events = g.Generate(n);
        ASSERT_EQ(events.size(), n) << k.name;
        ExpectFollows(events, DiscreteGaussian(k.mu, k.sigma, k.ini, k.fin), k.ini, k.name);
    }
}

TEST(GaussianEventData, MeanAndWidthOfAWideRange) {
    const UInt4 n = 100000;
    const double mu = 50.0, sigma = 5.0;
    // The range reaches ten sigma to each side of mu, so the cut does not noticeably shift the
    // mean or the width.
    GaussianEventData g(mu, sigma, 0, 100, 31415UL);
    std::vector<Int4> events = g.Generate(n);
    double sum = 0.0, sum2 = 0.0;
    for (Int4 e : events) {
        sum += e;
        sum2 += static_cast<double>(e) * e;
    }
    const double mean = sum / n;
    const double sd = std::sqrt(sum2 / n - mean * mean);
    // Five standard errors of the mean and of the standard deviation.
    EXPECT_NEAR(mean, mu, 5.0 * sigma / std::sqrt(n));
    EXPECT_NEAR(sd, sigma, 5.0 * sigma / std::sqrt(2.0 * n));
}

TEST(GaussianEventData, EachAttemptDrawsTheCandidateThenTheAcceptance) {
    // A width this large accepts every candidate, so each event is the first
    // of two raw numbers reduced onto the range.
    struct Case {
        Int4 ini, fin;
    } cases[] = {{0, 9}, {-5, 5}, {1000, 1000}, {INT_MIN, INT_MAX}};
    for (const Case& k : cases) {
        GaussianEventData g(0.0, 1e300, k.ini, k.fin, 5UL);
        GslRandGenerator twin(5UL);
        // Unsigned arithmetic wraps where Int4 would overflow: -5 to 5 gives 11, while INT_MIN to
        // INT_MAX gives 2^32, which is 0 in 32 bits. That 0 stands for the full range and must not
        // reach the modulo below.
        const UInt4 span = static_cast<UInt4>(k.fin) - static_cast<UInt4>(k.ini) + 1U;
        for (int i = 0; i < 200; ++i) {
            const unsigned long candidate = twin.PutRand();
            // The acceptance number is not needed here, but drawing it keeps twin in step with g
            // for the next event.
            twin.PutRand();
            const UInt4 offset = static_cast<UInt4>(span == 0U ? candidate : candidate % span);
            const Int4 expected = static_cast<Int4>(static_cast<UInt4>(k.ini) + offset);
            ASSERT_EQ(g.Next(), expected) << "[" << k.ini << ", " << k.fin << "] event " << i;
        }
    }
}

TEST(GaussianEventData, EventsThatCannotBeMadeGiveIniMinusOne) {
    const Double nan = std::numeric_limits<Double>::quiet_NaN();
    struct Case {
        const char* name;
        Double mu, sigma;
        Int4 ini, fin;
        // Where no event can be made this is Ini - 1, such as 9 for Ini 10; below INT_MIN it wraps
        // round to INT_MAX. The first case is a real event.
        Int4 expected;
    } cases[] = {
        {"single value at the mean", 7.0, 1.0, 7, 7, 7},
        {"single value far from the mean", 0.0, 1.0, 1000, 1000, 999},
        {"range far in the tail", 0.0, 1.0, 500, 600, 499},
        {"Fin below Ini", 5.0, 1.0, 10, 3, 9},
        {"zero width", 5.0, 0.0, 0, 10, -1},
        {"negative width", 5.0, -2.0, 0, 10, -1},
        {"width not a number", 5.0, nan, 0, 10, -1},
        {"mean not a number", nan, 1.0, 0, 10, -1},
        {"Ini at the bottom of Int4", 0.0, 0.0, INT_MIN, INT_MIN, INT_MAX},
    };
    for (const Case& k : cases) {
        GaussianEventData g(k.mu, k.sigma, k.ini, k.fin, 8UL);
        std::vector<Int4> events = g.Generate(3);
        ASSERT_EQ(events.size(), 3u) << k.name;
        for (Int4 e : events) EXPECT_EQ(e, k.expected) << k.name;
    }
}

TEST(GaussianEventData, GenerateIsSuccessiveNextInOrder) {
    GaussianEventData a(20.0, 4.0, 0, 40, 77UL), b(20.0, 4.0, 0, 40, 77UL);
    // An empty request must take no raw number, or a would run ahead of b and the comparison below
    // would fail.
    EXPECT_TRUE(a.Generate(0).empty());
    std::vector<Int4> events = a.Generate(500);
    ASSERT_EQ(events.size(), 500u);
    for (size_t i = 0; i < events.size(); ++i) ASSERT_EQ(events[i], b.Next()) << "event " << i;

    // The time-seeded form draws from the same distribution.
    GaussianEventData timed(20.0, 4.0, 0, 40);
    // A failed event would come out as -1, so the lower bound also shows that each event was made.
    for (Int4 e : timed.Generate(1000)) {
        ASSERT_GE(e, 0);
        ASSERT_LE(e, 40);
    }
}

TEST(GaussianEventData, RandomIntegersStayInTheirRange) {
    GaussianEventData g(0.0, 1.0, 0, 1, 3UL);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(g.RandInt(0U), 0U);
        ASSERT_LE(g.RandInt(9U), 9U);
        ASSERT_EQ(g.RandInt(7, 7), 7);
    }
    struct Case {
        // lo and hi are the bounds in ascending order: the pair 5, 2 must draw from 2 to 5.
        Int4 a, b, lo, hi;
    } cases[] = {{-3, 3, -3, 3}, {5, 2, 2, 5}, {INT_MIN, INT_MAX, INT_MIN, INT_MAX}, {INT_MAX - 1, INT_MAX, INT_MAX - 1, INT_MAX}};
    for (const Case& k : cases) {
        std::map<Int4, int> seen;
        for (int i = 0; i < 2000; ++i) {
            const Int4 v = g.RandInt(k.a, k.b);
            ASSERT_GE(v, k.lo) << k.a << ".." << k.b;
            ASSERT_LE(v, k.hi) << k.a << ".." << k.b;
            ++seen[v];
        }
        // Small ranges are covered completely.
        if (static_cast<long>(k.hi) - k.lo < 10) {
            // From -3 to 3 all 7 values must turn up; missing one in 2000 even draws is
            // practically impossible.
            EXPECT_EQ(static_cast<long>(seen.size()), static_cast<long>(k.hi) - k.lo + 1) << k.a << ".." << k.b;
        }
    }
}

TEST(GaussianEventData, DensityIsNormalised) {
    struct Case {
        Double mu, sigma;
    } cases[] = {{0.0, 1.0}, {50.0, 5.0}, {-3.0, 0.2}};
    for (const Case& k : cases) {
        GaussianEventData g(k.mu, k.sigma, 0, 1, 1UL);
        const double dx = 0.001 * k.sigma;
        double integral = 0.0;
        // The steps cover ten sigma to each side of mu, beyond which practically nothing is left.
        // The range 0 to 1 given to g must not affect f, or the case with mu 50 could not
        // integrate to 1.
        for (int i = -10000; i <= 10000; ++i) integral += g.f(k.mu + i * dx) * dx;
        EXPECT_NEAR(integral, 1.0, 1e-6) << k.mu << ", " << k.sigma;
        EXPECT_NEAR(g.f(k.mu + k.sigma) / g.f(k.mu), std::exp(-0.5), 1e-12);
        EXPECT_DOUBLE_EQ(g.f(k.mu - 2.0 * k.sigma), g.f(k.mu + 2.0 * k.sigma));
    }
}
