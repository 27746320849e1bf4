/*
 * Checks the rebinning of a histogram onto another grid, by summing with Binning and by a weighted
 * mean with Averaging. An arranger is built with the bin counts, filled by SetHist, run once, and
 * then read through its getters; a second run is refused. Case tables pin the edge cases by
 * hand-worked numbers, while a random test compares the bin searches and sums with simple linear
 * versions written here. An inspector class opens the private searches and overlap lists to the
 * tests.
 */
#include "core/DoubleBinArrange.hh"
#include "core/tests/TestSupport.hh"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using kolta_test::Captured;
using kolta_test::Lines;
using Vec = std::vector<Double>;

// Reads the private overlap lists and searches of the arranger.
class DoubleBinArrangeInspector {
public:
    explicit DoubleBinArrangeInspector(DoubleBinArrange& d) : d_(d) {}
    // Makes the overlap lists before reading them, so a test may ask without running Averaging
    // first. Indexes does the same, and the two can be called in either order.
    const std::vector<Double>& Fractions(UInt4 i) const {
        d_._MakeOverlapLists();
        return d_._OverlapFraction->ref(i);
    }
    const std::vector<UInt4>& Indexes(UInt4 i) const {
        d_._MakeOverlapLists();
        return d_._OverlapIndex->ref(i);
    }
    Int4 SelectOrigBin(Double x) const { return d_.SelectOrigBin(x); }
    Int4 SelectResultBin(Double x) const { return d_.SelectResultBin(x); }

private:
    // A reference, so the arranger must outlive the inspector.
    DoubleBinArrange& d_;
};

namespace {

const Double kNaN = std::numeric_limits<Double>::quiet_NaN();
const char* kStopLine = "The vectors are too short for the numbers of bins; nothing is set.";

struct Hist {
    Vec x, y, e;
};

// ---- reference forms: the linear scans and entry lists, step by step ----

Int4 LinearOrigBin(const Vec& bnd, Double x) {
    // Returns -3 below the grid, -2 above it and -4 for NaN, which fails each comparison and falls
    // through to the end. The last boundary belongs to the last bin: 3 on the grid 0,1,2,3 gives
    // bin 2. The strict comparison passes over zero-width bins, so 1 on the grid 0,1,1,2 also
    // gives bin 2.
    size_t n = bnd.size() - 1;
    if (x < bnd[0]) return -3;
    if (x > bnd[n]) return -2;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (x < bnd[i + 1]) return static_cast<Int4>(i);
    }
    return x <= bnd[n] ? static_cast<Int4>(n - 1) : -4;
}

// Differs from the source search at the upper end: here the last boundary is already outside and
// gives -2.
Int4 LinearResultBin(const Vec& bnd, Double x) {
    size_t m = bnd.size() - 1;
    if (x < bnd[0]) return -3;
    if (x >= bnd[m]) return -2;
    for (size_t i = 0; i + 1 < m; ++i) {
        if (x < bnd[i + 1]) return static_cast<Int4>(i);
    }
    return x < bnd[m] ? static_cast<Int4>(m - 1) : -4;
}

// Sums, for each result bin, the source values times the covered fraction of their bins, and adds
// the errors times the same fractions in quadrature.
void ReferenceBinning(const Hist& h, const Vec& r, Vec& value, Vec& error) {
    Int4 n = static_cast<Int4>(h.x.size() - 1);
    size_t m = r.size() - 1;
    value.assign(m, 0.0);
    error.assign(m, 0.0);
    for (size_t i = 0; i < m; ++i) {
        Double a = r[i], b = r[i + 1];
        Int4 lo = LinearOrigBin(h.x, a), hi = LinearOrigBin(h.x, b);
        // Both edges lie on the same side of the source grid, so nothing overlaps and the zeros
        // stay. With codes -3 and -2 the result bin spans the whole grid and must go on.
        if (lo < 0 && lo == hi) continue;
        // An edge outside the grid is replaced by the first or the last source bin.
        Int4 first = lo < 0 ? 0 : lo, last = hi >= 0 ? hi : n - 1;
        std::vector<Int4> idx;
        Vec frac;
        for (Int4 j = first; j <= last; ++j) {
            Double s = h.x[j], u = h.x[j + 1], o;
            // Four ways to overlap: result bin inside the source bin, result bin ending in it,
            // starting in it, or covering it. For 0.5 to 2.5 on unit bins the lengths are 0.5, 1
            // and 0.5.
            if (s <= a && b <= u) o = b - a;
            else if (a <= s && b < u) o = b - s;
            else if (u <= b && s < a) o = u - a;
            else o = u - s;
            // Touching bins add nothing. For ordered edges this also drops zero-width source bins,
            // which would otherwise divide 0 by 0.
            if (o != 0) {
                idx.push_back(j);
                frac.push_back(o / (u - s));
            }
        }
        Double g = 0;
        bool neg = false;
        for (size_t q = 0; q < idx.size(); ++q) {
            value[i] += frac[q] * h.y[idx[q]];
            g += (frac[q] * h.e[idx[q]]) * (frac[q] * h.e[idx[q]]);
            // One negative error among the contributing bins makes the result's error negative.
            // Squaring loses the sign, so it is kept apart: errors 1,-1,1 with fractions 0.5,1,0.5
            // give -sqrt(1.5).
            neg = neg || h.e[idx[q]] < 0;
        }
        error[i] = neg ? -std::sqrt(g) : std::sqrt(g);
    }
}

// Builds a new arranger for each call, because one object accepts a single computation.
std::pair<Vec, Vec> Arrange(const Hist& h, const Vec& r, bool average) {
    DoubleBinArrange d(static_cast<UInt4>(h.x.size() - 1), static_cast<UInt4>(r.size() - 1));
    d.SetHist(h.x, h.y, h.e, r);
    if (average) {
        d.Averaging();
    } else {
        d.Binning();
    }
    return {d.PutResultValue(), d.PutResultError()};
}

const Hist kThreeUnits{{0, 1, 2, 3}, {1, 1, 1}, {1, 1, 1}};

}  // namespace

// The edge-case table: a source histogram, a result grid, and the expected
// values and errors of both computations.
TEST(DoubleBinArrange, BinningAndAveragingCaseTable) {
    const Double r2 = std::sqrt(2.0), r15 = std::sqrt(1.5);
    struct Case {
        const char* name;
        Hist h;
        Vec r;
        Vec binV, binE, aveV, aveE;
    };
    // The mean weights each bin by fraction / error^2, and its error is 1 / sqrt(sum of weights).
    // Values 1 and 4 with errors 1 and 2 give (1 + 4/4) / 1.25 = 1.6. A result bin reaching past
    // the source grid keeps its partial sum in Binning but gets 0 in Averaging. The masked bin
    // turns the summed error negative, while the mean uses its square and stays positive. Bins
    // with zero error have no finite weight and are left out of the mean.
    const Case cases[] = {
        {"half bins at both ends", kThreeUnits, {0.5, 2.5}, {2}, {r15}, {1}, {1 / r2}},
        {"grid reaching past both ends", kThreeUnits, {-1, 0.5, 2.5, 4},
         {0.5, 2, 0.5}, {0.5, r15, 0.5}, {0, 1, 0}, {0, 1 / r2, 0}},
        {"result grid wholly outside", kThreeUnits, {4, 5, 6}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
        {"result bin inside one source bin", {{0, 2, 4}, {4, 8}, {2, 2}}, {0.5, 1.5}, {2}, {1}, {4}, {2 * r2}},
        {"ending on a source boundary", kThreeUnits, {0.5, 2}, {1.5}, {std::sqrt(1.25)}, {1}, {1 / std::sqrt(1.5)}},
        {"masked source bin", {{0, 1, 2, 3}, {1, 1, 1}, {1, -1, 1}}, {0.5, 2.5}, {2}, {-r15}, {1}, {1 / r2}},
        {"all errors zero", {{0, 1, 2, 3}, {1, 2, 3}, {0, 0, 0}}, {0.5, 2.5}, {4}, {0}, {0}, {0}},
        {"one zero error skipped in the mean", {{0, 1, 2}, {2, 4}, {1, 0}}, {0, 2}, {6}, {1}, {2}, {1}},
        {"weights by inverse variance", {{0, 1, 2}, {1, 4}, {1, 2}}, {0, 2}, {5}, {std::sqrt(5.0)},
         {(1.0 + 4.0 / 4) / 1.25}, {1 / std::sqrt(1.25)}},
        {"identity grid", {{0, 1, 3}, {5, 7}, {1, 2}}, {0, 1, 3}, {5, 7}, {1, 2}, {5, 7}, {1, 2}},
    };
    for (const Case& c : cases) {
        std::pair<Vec, Vec> bin = Arrange(c.h, c.r, false), ave = Arrange(c.h, c.r, true);
        ASSERT_EQ(bin.first.size(), c.binV.size()) << c.name;
        for (size_t i = 0; i < c.binV.size(); ++i) {
            EXPECT_NEAR(bin.first[i], c.binV[i], 1e-12) << c.name << " binning value " << i;
            EXPECT_NEAR(bin.second[i], c.binE[i], 1e-12) << c.name << " binning error " << i;
            EXPECT_NEAR(ave.first[i], c.aveV[i], 1e-12) << c.name << " averaging value " << i;
            EXPECT_NEAR(ave.second[i], c.aveE[i], 1e-12) << c.name << " averaging error " << i;
        }
    }
}

TEST(DoubleBinArrange, OverlapListsOfTheMean) {
    struct Case {
        const char* name;
        Hist h;
        Vec r;
        UInt4 bin;
        std::vector<UInt4> idx;
        Vec frac;
    };
    // The largest Double under 1: it leaves about 1.1e-16 of the first bin, within the tolerance,
    // so the fraction must become exactly 0.
    const Double below1 = std::nextafter(1.0, 0.0);
    // These lists differ from the reference sums in two ways: a bin that is merely touched stays
    // in with fraction 0, and a result bin partly outside the source grid has empty lists.
    const Case cases[] = {
        {"spanning three bins", kThreeUnits, {0.5, 2.5}, 0, {0, 1, 2}, {0.5, 1, 0.5}},
        {"touching bin kept with fraction 0", kThreeUnits, {0.5, 2}, 0, {0, 1, 2}, {0.5, 1, 0}},
        {"inside one bin", kThreeUnits, {1.25, 1.75}, 0, {1}, {0.5}},
        {"reaching below the grid", kThreeUnits, {-1, 0.5, 1.5}, 0, {}, {}},
        {"reaching above the grid", kThreeUnits, {2.5, 3.5}, 0, {}, {}},
        // With three unit bins the tolerance is 1e-15.
        {"near-1 fraction snapped to 1", kThreeUnits, {kThreeUnits.x[0] + 2.220446049250313e-16, 1.5}, 0,
         {0, 1}, {1.0, 0.5}},
        {"near-0 fraction snapped to 0", kThreeUnits, {below1, 1.5}, 0, {0, 1}, {0.0, 0.5}},
    };
    for (const Case& c : cases) {
        DoubleBinArrange d(static_cast<UInt4>(c.h.x.size() - 1), static_cast<UInt4>(c.r.size() - 1));
        d.SetHist(c.h.x, c.h.y, c.h.e, c.r);
        DoubleBinArrangeInspector in(d);
        // Exact comparison on purpose; a tolerance here would hide whether the snapping to 0 and 1
        // took place.
        EXPECT_EQ(in.Indexes(c.bin), c.idx) << c.name;
        EXPECT_EQ(in.Fractions(c.bin), c.frac) << c.name;
    }
}

TEST(DoubleBinArrange, LocatingValuesOnTheGrids) {
    DoubleBinArrange d(3, 2);
    d.SetHist({0, 1, 2, 3}, {1, 1, 1}, {1, 1, 1}, {0, 1.5, 3});
    DoubleBinArrangeInspector in(d);
    struct Case {
        Double x;
        Int4 orig, result;
    };
    // The value 3 is the upper end of both grids and shows the difference: bin 2 in the source
    // grid, but outside (-2) in the result grid.
    const Case cases[] = {
        {-0.5, -3, -3}, {0, 0, 0},   {0.5, 0, 0},  {1, 1, 0}, {1.5, 1, 1},
        {2, 2, 1},      {3, 2, -2},  {3.5, -2, -2}, {kNaN, -4, -4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(in.SelectOrigBin(c.x), c.orig) << "source grid at " << c.x;
        EXPECT_EQ(in.SelectResultBin(c.x), c.result) << "result grid at " << c.x;
    }
}

// The bisections must give the very bins of a scan from the first bin, and
// Binning the very sums of the entry lists, on any ascending grid, including
// repeated boundaries and values right on them.
TEST(DoubleBinArrange, SameIndexesAndSumsAsTheLinearScan) {
    // A fixed seed repeats the same generator sequence, so the round number in a failure message
    // can be reproduced.
    std::mt19937 gen(12345);
    std::uniform_real_distribution<Double> uni(0.0, 1.0);
    for (int round = 0; round < 200; ++round) {
        // Every fourth round allows up to 400 source bins, the others up to 40.
        size_t n = 1 + gen() % (round % 4 == 0 ? 400 : 40), m = 1 + gen() % 15;
        Hist h;
        Double x = uni(gen) - 0.5;
        for (size_t i = 0; i <= n; ++i) {
            h.x.push_back(x);
            if (gen() % 5) x += uni(gen);  // a fifth of the bins have zero width
        }
        for (size_t i = 0; i < n; ++i) {
            h.y.push_back(uni(gen) * 10);
            // About one error in seven is negative, to exercise the masking sign.
            h.e.push_back(gen() % 7 ? uni(gen) : -uni(gen));
        }
        Vec r;
        // The result edges are drawn from a range 0.5 wider than the source grid at each end, so
        // some fall outside it.
        Double lo = h.x.front() - 0.5, span = h.x.back() - h.x.front() + 1.0;
        for (size_t i = 0; i <= m; ++i) r.push_back(lo + span * uni(gen));
        if (round % 3 == 0) r[m / 2] = h.x[n / 2];  // an edge right on a source boundary
        // Unordered result edges are outside the contract, yet must not
        // change which bins are found.
        if (round % 5 != 4) std::sort(r.begin(), r.end());

        DoubleBinArrange d(static_cast<UInt4>(n), static_cast<UInt4>(m));
        d.SetHist(h.x, h.y, h.e, r);
        DoubleBinArrangeInspector in(d);
        // Probes sit right on the boundaries of both grids, where a bisection is most likely to
        // pick the neighbouring bin, and NaN is added at the end.
        Vec probes(h.x);
        probes.insert(probes.end(), r.begin(), r.end());
        probes.push_back(kNaN);
        for (Double p : probes) {
            ASSERT_EQ(in.SelectOrigBin(p), LinearOrigBin(h.x, p)) << "round " << round << " x " << p;
            // A bisection has no defined answer on an unsorted grid, so the result search is
            // compared on sorted edges only; the source grid is ascending in each round.
            if (std::is_sorted(r.begin(), r.end())) {
                ASSERT_EQ(in.SelectResultBin(p), LinearResultBin(r, p)) << "round " << round << " x " << p;
            }
        }
        d.Binning();
        Vec v, e;
        ReferenceBinning(h, r, v, e);
        // Compared bit for bit: adding the same terms in another order could change the last digit
        // and fail here.
        ASSERT_EQ(d.PutResultValue(), v) << "round " << round;
        ASSERT_EQ(d.PutResultError(), e) << "round " << round;
    }
}

TEST(DoubleBinArrange, SecondComputationIsRefused) {
    const std::string averaged =
        "You have already executed \"Averaging()\", please extract the result and destruct this object.\n";
    const std::string binned =
        "You have already executed \"Binning()\", please extract the result and destruct this object.\n";
    struct Case {
        const char* name;
        bool firstAverage, secondAverage;
        std::string message;
        // Binning gives 2 and Averaging 1 for this histogram, so the value shows that the first
        // result was kept.
        Double value;
    };
    const Case cases[] = {
        {"Binning after Averaging", true, false, averaged, 1},
        {"Averaging after Averaging", true, true, averaged, 1},
        {"Binning after Binning", false, false, binned, 2},
        {"Averaging after Binning", false, true, binned, 2},
    };
    for (const Case& c : cases) {
        DoubleBinArrange d(3, 1);
        d.SetHist(kThreeUnits.x, kThreeUnits.y, kThreeUnits.e, {0.5, 2.5});
        c.firstAverage ? d.Averaging() : d.Binning();
        std::string out = Captured([&] { c.secondAverage ? d.Averaging() : d.Binning(); });
        // The message names the computation that ran first, not the one being refused.
        EXPECT_EQ(out, c.message) << c.name;
        EXPECT_DOUBLE_EQ(d.PutResultValue()[0], c.value) << c.name;
    }
}

TEST(DoubleBinArrange, SizeReports) {
    const std::string unequal = "The sizes of SourceValue and SourceError should be equal";
    const std::string boundary =
        "The set of vectors should be applied to the histogram. The size of SourceBinBoundary should be larger "
        "than that of SourceValue by one.";
    const std::string stop =
        "DoubleBinArrange::SetHist(std::vector<Double>,std::vector<Double>,std::vector<Double>,std::vector<Double>)";
    struct Case {
        const char* name;
        UInt4 n, m;
        Hist h;
        Vec r;
        std::vector<std::string> lines;
        bool set;
    };
    // Vectors longer than the counts need are reported yet used; any that is too short stops
    // SetHist. With counts of 5 the vectors agree with each other, so just the two stop lines
    // appear.
    const Case cases[] = {
        {"consistent", 3, 1, kThreeUnits, {0.5, 2.5}, {}, true},
        {"longer error vector goes on", 3, 1, {{0, 1, 2, 3}, {1, 1, 1}, {1, 1, 1, 1}}, {0.5, 2.5}, {unequal}, true},
        {"point data goes on", 3, 1, {{0, 1, 2, 3}, {1, 1, 1, 1}, {1, 1, 1, 1}}, {0.5, 2.5}, {boundary}, true},
        {"short error vector stops", 3, 1, {{0, 1, 2, 3}, {1, 1, 1}, {1, 1}}, {0.5, 2.5},
         {unequal, stop, kStopLine}, false},
        {"short boundary stops", 3, 1, {{0, 1, 2}, {1, 1, 1}, {1, 1, 1}}, {0.5, 2.5}, {boundary, stop, kStopLine},
         false},
        {"counts larger than the vectors stop", 5, 1, kThreeUnits, {0.5, 2.5}, {stop, kStopLine}, false},
        {"short result grid stops", 3, 4, kThreeUnits, {0.5, 2.5}, {stop, kStopLine}, false},
    };
    for (const Case& c : cases) {
        DoubleBinArrange d(c.n, c.m);
        std::string out = Captured([&] { d.SetHist(c.h.x, c.h.y, c.h.e, c.r); });
        EXPECT_EQ(Lines(out), c.lines) << c.name;
        EXPECT_EQ(d.isSet(), c.set) << c.name;
        // Binning must be harmless after a refused SetHist too: it leaves one zero per result bin.
        d.Binning();
        if (c.set) {
            EXPECT_NEAR(d.PutResultValue()[0], 2.0, 1e-12) << c.name;
        } else {
            EXPECT_EQ(d.PutResultValue(), Vec(c.m, 0.0)) << c.name;
        }
    }
}

TEST(DoubleBinArrange, ResultGridGetters) {
    DoubleBinArrange d(3, 2);
    d.SetHist(kThreeUnits.x, kThreeUnits.y, kThreeUnits.e, {0.5, 1, 2.5});
    EXPECT_EQ(d.PutResultBinMin(), (Vec{0.5, 1}));
    EXPECT_EQ(d.PutResultBinMax(), (Vec{1, 2.5}));
    // The bin centres: (0.5 + 1) / 2 = 0.75 and (1 + 2.5) / 2 = 1.75.
    EXPECT_EQ(d.PutResultBin(), (Vec{0.75, 1.75}));
    EXPECT_EQ(d.PutResultBinVector(), (Vec{0.5, 1, 2.5}));
    EXPECT_EQ(d.PutResultValue(), (Vec{0, 0}));  // nothing computed yet
}

TEST(DoubleBinArrange, ZeroCountsAndZeroWidthComputeNothingWrong) {
    // With no result bins the single boundary 0.5 is not kept either, so the grid getter returns
    // an empty vector.
    DoubleBinArrange noResult(3, 0);
    noResult.SetHist(kThreeUnits.x, kThreeUnits.y, kThreeUnits.e, {0.5});
    noResult.Binning();
    EXPECT_TRUE(noResult.PutResultBinVector().empty());
    EXPECT_TRUE(noResult.PutResultValue().empty());

    // One boundary and no source bins: there is nothing to average, and the result is 0 instead of
    // a division by a zero weight.
    DoubleBinArrange noSource(0, 1);
    noSource.SetHist({1}, {}, {}, {0, 2});
    noSource.Averaging();
    EXPECT_EQ(noSource.PutResultValue(), Vec{0});
    EXPECT_EQ(noSource.PutResultError(), Vec{0});

    // A zero-width last source bin under a zero-width result bin: the mean's
    // tolerance comes out NaN and must not be turned into an integer.
    DoubleBinArrange zero(2, 1);
    zero.SetHist({0, 1, 1}, {1, 5}, {1, 1}, {1, 1});
    DoubleBinArrangeInspector in(zero);
    // Both edges equal 1, which the search places in the last bin, 1. Its fraction is 0 / 0, hence
    // the NaN expected below.
    ASSERT_EQ(in.Indexes(0), std::vector<UInt4>{1});
    EXPECT_TRUE(std::isnan(in.Fractions(0)[0]));
}
