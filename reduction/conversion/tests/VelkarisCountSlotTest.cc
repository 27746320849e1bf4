#include "reduction/conversion/VelkarisCountSlot.hh"
#include "reduction/conversion/tests/ConversionTestSupport.hh"

#include <cmath>
#include <limits>
#include <memory>
#include <random>

using namespace velkaris_conversion_test;

namespace {

const Double kNaN = std::numeric_limits<Double>::quiet_NaN();
const Double kInf = std::numeric_limits<Double>::infinity();

// The counting step must put every x where GslHistogram::Increment does.
TEST(VelkarisCountSlot, BinsAreGslHistogramsBins) {
    std::vector<Double> even, uneven;
    for (int i = 0; i <= 10; ++i) {
        even.push_back(10.0 * i);
        uneven.push_back(std::sqrt(100.0 * i) * 10.0);
    }
    for (std::vector<Double>* edges : {&even, &uneven}) {
        GslHistogram reference(edges->data(), static_cast<UInt4>(edges->size()), 2);
        GslHistogram counted(edges->data(), static_cast<UInt4>(edges->size()), 2);
        const VelkarisCountSlot s = VelkarisMakeCountSlot(&counted, 1);
        std::vector<Double> xs = {0.0, 9.999999, 10.0, 55.5, 99.999, 100.0, -1e-12, -5.0, 1e300, kNaN, kInf, -kInf};
        for (Double e : *edges) xs.push_back(e);
        std::mt19937 rng(5);
        for (int i = 0; i < 1000; ++i) xs.push_back(std::uniform_real_distribution<Double>(-5.0, 105.0)(rng));
        for (Double x : xs) {
            reference.Increment(x, 1, 1.0);
            Double* bin = VelkarisBinOf(s, x);
            if (bin != NULL) *bin += 1.0;
        }
        EXPECT_EQ(counted.PutHistogram(), reference.PutHistogram());
        EXPECT_EQ(counted.PutHistPointer(0)->bin[0], 0.0);  // copy 0 untouched
    }
    // A copy that does not exist, or a histogram without bins, counts nothing.
    Double one[] = {0.0};
    GslHistogram none(one, 1, 1);
    std::vector<Double> e = {0.0, 1.0};
    GslHistogram h(e.data(), 2, 1);
    for (const VelkarisCountSlot& s : {VelkarisMakeCountSlot(&none, 0), VelkarisMakeCountSlot(&h, 1),
                                       VelkarisMakeCountSlot(NULL, 0)})
        EXPECT_EQ(VelkarisBinOf(s, 0.5), nullptr);
}

TEST(VelkarisCountSlot, PendingCountsArriveInOrderAndAllOfThem) {
    std::vector<Double> edges = {0.0, 1.0, 2.0, 3.0};
    for (size_t n : {0, 1, 15, 16, 17, 31, 32, 33, 100, 1000}) {
        GslHistogram h(edges.data(), 4, 1);
        VelkarisCountSlot s = VelkarisMakeCountSlot(&h, 0);
        std::vector<Double> expected(3, 0.0);
        {
            VelkarisPendingCounts pending;
            for (size_t i = 0; i < n; ++i) {
                const Double x = (i * 7 % 40) / 10.0;  // some past the last edge
                // Weights whose sum depends on the order of adding.
                const Double w = (i % 3 == 0) ? 1e16 : (i % 3 == 1 ? 1.0 : -1e16);
                pending.Add(&s, x, w);
                if (x < 3.0) expected[static_cast<size_t>(x)] += w;
            }
        }
        EXPECT_EQ(h.PutHistogram(), expected) << n << " events";
    }
}

// Edges called even skip the edge check per event, so the verdict must
// never be wrong: with it, every edge, its neighbours and random x must land
// where bisection puts them; and a verdict of false must come where the
// guess goes wrong somewhere.
TEST(VelkarisCountSlot, EvenEdgesAreOnlyThoseWhereTheGuessIsAlwaysRight) {
    auto ramp = [](int n, Double lo, Double step) {
        std::vector<Double> e;
        for (int i = 0; i <= n; ++i) e.push_back(lo + step * i);
        return e;
    };
    std::vector<Double> nudged = ramp(10, 0.0, 1.0);
    nudged[5] = std::nextafter(5.0, 6.0);  // x = 5 is in bin 4, the guess says 5
    std::vector<Double> flat = ramp(10, 0.0, 1.0);
    flat[4] = flat[5];  // an empty bin
    std::vector<Double> nan = ramp(10, 0.0, 1.0);
    nan[3] = kNaN;
    std::vector<Double> sqrtEdges;
    for (int i = 0; i <= 10; ++i) sqrtEdges.push_back(std::sqrt(100.0 * i) * 10.0);
    // Rounded steps may go either way; whichever verdict, it must hold.
    enum Verdict { kEven, kUneven, kEither };
    struct Case {
        const char* name;
        std::vector<Double> edges;
        Verdict even;
    } cases[] = {
        {"integer steps", ramp(400, 0.0, 100.0), kEven},
        {"steps of 0.1 from 0.3", ramp(1000, 0.3, 0.1), kEither},
        {"steps of 0.1 from 0", ramp(1000, 0.0, 0.1), kEither},
        {"steps of 25 ns", ramp(4000, 1000.0, 0.025), kEither},
        {"one bin", {-3.0, 7.5}, kEven},
        {"one edge nudged by an ulp", nudged, kUneven},
        {"an empty bin", flat, kUneven},
        {"a NaN edge", nan, kUneven},
        {"square-root edges", sqrtEdges, kUneven},
    };
    for (const Case& c : cases) {
        // Made by hand: GslHistogram refuses edges that do not rise.
        std::vector<Double> bins(c.edges.size() - 1, 0.0);
        const size_t n = bins.size();
        VelkarisCountSlot s = {bins.data(), c.edges.data(), n, c.edges[0], c.edges[n],
                               static_cast<Double>(n) / (c.edges[n] - c.edges[0]), false, 0};
        const bool even = VelkarisEdgesAreEven(s);
        if (c.even != kEither) { EXPECT_EQ(even ? kEven : kUneven, c.even) << c.name; }
        if (!even) continue;
        s.even = true;
        std::vector<Double> xs;
        for (size_t k = 0; k < c.edges.size(); ++k) {
            xs.push_back(c.edges[k]);
            xs.push_back(std::nextafter(c.edges[k], -kInf));
            xs.push_back(std::nextafter(c.edges[k], kInf));
        }
        std::mt19937 rng(3);
        std::uniform_real_distribution<Double> any(c.edges.front(), c.edges.back());
        for (int i = 0; i < 10000; ++i) xs.push_back(any(rng));
        for (Double x : xs) {
            Double* bin = VelkarisBinOf(s, x);
            const bool inside = x >= c.edges.front() && x < c.edges.back();
            ASSERT_EQ(bin != NULL, inside) << c.name << " x=" << x;
            if (inside) {
                ASSERT_EQ(static_cast<size_t>(bin - s.bin), VelkarisFindBin(s.edge, s.n, x)) << c.name << " x=" << x;
            }
        }
    }
}

// A table makes a slot's view when a pass first reaches it: slots sharing
// an edge array share its verdict, past the budget of edges to check slots
// stay uneven (slower, never wrong), and a new pass trusts no view of the
// last one, whose histograms may have been replaced since.
TEST(VelkarisCountSlot, TableMakesViewsPerPass) {
    std::vector<Double> even = {0.0, 10.0, 20.0, 30.0};
    std::vector<Double> uneven = {0.0, 1.0, 4.0, 9.0};
    std::vector<std::unique_ptr<GslHistogram> > owned;
    std::vector<GslHistogram*> hists;
    for (std::vector<Double>* e : {&even, &even, &uneven, &even, &uneven}) {
        owned.emplace_back(new GslHistogram(e->data(), 4, 2));
        hists.push_back(owned.back().get());
    }
    hists.push_back(NULL);  // a pixel without bins
    for (size_t budget : {VelkarisCountSlotTable::kEdgeBudget, size_t(3)}) {
        VelkarisCountSlotTable table(budget);
        table.Begin(hists.data(), hists.size(), 1);
        ASSERT_EQ(table.Size(), hists.size());
        std::vector<bool> verdicts;
        for (size_t i = 0; i < hists.size(); ++i) {
            VelkarisCountSlot& s = table.Slots()[i];
            EXPECT_FALSE(table.IsMade(s)) << i;
            table.Make(s);
            EXPECT_TRUE(table.IsMade(s)) << i;
            EXPECT_EQ(s.bin, i < 5 ? hists[i]->PutHistPointer(1)->bin : NULL) << i;
            verdicts.push_back(s.even);
        }
        if (budget == 3)  // fewer edges than one array has
            EXPECT_EQ(verdicts, std::vector<bool>(6, false));
        else
            EXPECT_EQ(verdicts, (std::vector<bool>{true, true, false, true, false, false}));
    }

    // Counting through a table across a replaced histogram.
    VelkarisCountSlotTable table;
    table.Begin(hists.data(), hists.size(), 0);
    {
        VelkarisPendingCounts pending(&table);
        for (int i = 0; i < 40; ++i) pending.Add(table.Slots() + 0, 15.0, 1.0);
    }
    EXPECT_EQ(owned[0]->PutHistogram(), (std::vector<Double>{0.0, 40.0, 0.0}));
    std::unique_ptr<GslHistogram> replaced(new GslHistogram(uneven.data(), 4, 1));
    hists[0] = replaced.get();
    table.Begin(hists.data(), hists.size(), 0);
    {
        VelkarisPendingCounts pending(&table);
        for (int i = 0; i < 40; ++i) pending.Add(table.Slots() + 0, 5.0, 1.0);
    }
    EXPECT_EQ(replaced->PutHistogram(), (std::vector<Double>{0.0, 0.0, 40.0}));
    EXPECT_EQ(owned[0]->PutHistogram(), (std::vector<Double>{0.0, 40.0, 0.0})) << "the old one is left alone";
}

// Slots of the common binning go to their bins without their views; the
// rest (another even binning, uneven edges, no bins) through them. Whichever
// slot a pass reaches first sets the common binning, so both orders are
// counted, across passes, against the plainest path: a view without the
// even shortcut, one event after the other. Weights whose sum depends on the
// order of adding must come out to the last bit.
TEST(VelkarisCountSlot, CommonBinningCountsAsEveryViewDoes) {
    std::vector<Double> common, other, uneven;
    for (int i = 0; i <= 400; ++i) {
        common.push_back(100.0 * i);
        other.push_back(-50.0 + 37.5 * i);
        uneven.push_back(std::sqrt(i / 400.0) * 40000.0);
    }
    Double single[] = {0.0};
    GslHistogram noBins(single, 1, 2);
    std::vector<std::unique_ptr<GslHistogram> > owned;
    std::vector<GslHistogram*> hists;
    for (size_t p = 0; p < 4096; ++p) {
        std::vector<Double>* e = (p % 7 == 3) ? &other : (p % 11 == 5 ? &uneven : &common);
        owned.emplace_back(new GslHistogram(e->data(), 401, 2));
        hists.push_back(owned.back().get());
    }
    hists[9] = NULL;
    hists[20] = &noBins;
    const std::vector<Double> awkward = {0.0, 40000.0, -1e-9, 39999.999999, kNaN, kInf, -kInf, 1e300, -50.0, 14950.0};
    std::mt19937_64 rng(17);
    for (size_t first : {size_t(3), size_t(0), size_t(5), size_t(9)}) {  // other, common, uneven, none
        for (GslHistogram* h : hists)
            if (h != NULL) h->Reset();
        VelkarisCountSlotTable table;
        std::vector<VelkarisCountSlot> plain(hists.size());
        for (size_t k = 0; k < hists.size(); ++k) plain[k] = VelkarisMakeCountSlot(hists[k], 1);
        for (int pass = 0; pass < 2; ++pass) {
            table.Begin(hists.data(), hists.size(), 0);
            VelkarisPendingCounts pending(&table);
            for (int i = 0; i < 40000; ++i) {
                const size_t k = (i == 0) ? first : static_cast<size_t>(rng() % hists.size());
                const UInt8 r = rng();
                const Double x = (r % 13 == 0) ? awkward[(r >> 8) % awkward.size()]
                                               : std::uniform_real_distribution<Double>(-100.0, 40100.0)(rng);
                const Double w = (r % 3 == 0) ? 1e16 : ((r % 3 == 1) ? 1.0 + (r >> 40) * 1e-9 : -1e16);
                pending.Add(table.Slots() + k, x, w);
                Double* bin = VelkarisBinOf(plain[k], x);
                if (bin != NULL) *bin += w;
            }
        }
        // An even first slot sets the common binning; the others never do.
        EXPECT_EQ(table.Fast()[first] != NULL, table.Slots()[first].even) << first;
        EXPECT_EQ(table.Fast()[0] != NULL, first != 3 || !table.Slots()[3].even) << first;
        EXPECT_TRUE(table.HasUncommon());
        for (size_t k = 0; k < hists.size(); ++k) {
            if (hists[k] == NULL || hists[k] == &noBins) continue;
            const gsl_histogram* a = hists[k]->PutHistPointer(0);
            const gsl_histogram* b = hists[k]->PutHistPointer(1);
            ASSERT_EQ(std::vector<Double>(a->bin, a->bin + a->n), std::vector<Double>(b->bin, b->bin + b->n))
                << "slot " << k << ", first slot " << first;
        }
    }
}

}  // namespace

namespace {

// A worker's events wait in the table's batch from call to call (frames of a
// few events each) until it releases them, or until the next pass begins:
// every one must arrive, each bin's in their order, across the two batches
// in flight and the uncommon slots beside the common ones.
TEST(VelkarisCountSlot, HeldEventsArriveAcrossCallsInOrder) {
    std::vector<Double> common, uneven;
    for (int i = 0; i <= 40; ++i) {
        common.push_back(10.0 * i);
        uneven.push_back(std::sqrt(i / 40.0) * 400.0);
    }
    std::vector<std::unique_ptr<GslHistogram> > owned;
    std::vector<GslHistogram*> hists;
    for (size_t p = 0; p < 64; ++p) {
        owned.emplace_back(new GslHistogram(p % 5 == 2 ? uneven.data() : common.data(), 41, 2));
        hists.push_back(owned.back().get());
    }
    std::vector<VelkarisCountSlot> plain(hists.size());
    for (size_t k = 0; k < hists.size(); ++k) plain[k] = VelkarisMakeCountSlot(hists[k], 1);
    std::mt19937_64 rng(23);
    VelkarisCountSlotTable table;
    auto frames = [&](size_t events, size_t perFrame) {
        for (size_t done = 0; done < events;) {
            VelkarisPendingCounts frame(&table);
            for (size_t i = 0; i < perFrame && done < events; ++i, ++done) {
                const size_t k = rng() % hists.size();
                const UInt8 r = rng();
                const Double x = (r % 17 == 0) ? 400.0 : static_cast<Double>(r % 4100) / 10.0 - 1.0;
                const Double w = (r % 3 == 0) ? 1e16 : ((r % 3 == 1) ? 1.0 + (r >> 40) * 1e-9 : -1e16);
                frame.Add(table.Slots() + k, x, w);
                Double* bin = VelkarisBinOf(plain[k], x);
                if (bin != NULL) *bin += w;
            }
        }
    };
    auto same = [&](const char* when) {
        for (size_t k = 0; k < hists.size(); ++k) {
            const gsl_histogram* a = hists[k]->PutHistPointer(0);
            const gsl_histogram* b = hists[k]->PutHistPointer(1);
            ASSERT_EQ(std::vector<Double>(a->bin, a->bin + a->n), std::vector<Double>(b->bin, b->bin + b->n))
                << when << ", slot " << k;
        }
    };
    // Frame sizes around and across the batch: 1, 3, 255, 256, 257 events.
    for (size_t perFrame : {size_t(1), size_t(3), size_t(255), size_t(256), size_t(257)}) {
        table.Begin(hists.data(), hists.size(), 0);
        table.Hold();
        frames(1000 + perFrame, perFrame);
        table.ReleaseHeld();
        same("released");
    }
    // A pass left without its release still counts all it held.
    table.Begin(hists.data(), hists.size(), 0);
    table.Hold();
    frames(300, 7);
    table.Begin(hists.data(), hists.size(), 0);
    same("next pass begun");
    // Without holding, each frame's events arrive by its end.
    frames(77, 77);
    same("not held");
}

}  // namespace
