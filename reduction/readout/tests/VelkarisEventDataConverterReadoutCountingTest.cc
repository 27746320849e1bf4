// The readout converter's counting in rounds against the template's
// counting frame by frame: the same counts in every pixel, case and bin, on
// blocks large enough for several rounds, with teams of 1 to 3 workers; and
// the case starts it compares as times of flight against the filter's
// division.
#include "reduction/readout/VelkarisEventDataConverterMWPC.hh"
#include "reduction/readout/tests/ReadoutTestSupport.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velkaris_readout_test;

namespace {

// Counts through the template's own PreIncrement, frame by frame.
class PlainMWPC : public VelkarisEventDataConverterMWPC {
public:
    void PreIncrement(UInt4 daqId, UInt4 moduleNo, const UChar* data, std::vector<UInt8> T0Table,
                      std::vector<Double> ClockTable, std::vector<std::vector<UInt4>*>* CaseTable) override {
        VelkarisEventDataConverterMWPC::Base::PreIncrement(daqId, moduleNo, data, T0Table, ClockTable, CaseTable);
    }
};

class ReadoutCountingTest : public RunTreeTest {
protected:
    template <class Conv>
    void Prepare(Conv& conv, const std::string& tofBins, UInt4 team) {
        const std::string wiring = root + "/wiring.xml", detector = root + "/detector.xml";
        WriteFile(wiring, Wiring(DefaultDets(), {{2, 0}}, tofBins));
        WriteFile(detector, Detector());
        Captured([&] {
            ASSERT_TRUE(conv.LoadParamFiles(wiring, detector));
            conv._CaseDecoder->_NumOfCases = 2;
            conv.SetHistAllocation(team);
        });
        ASSERT_EQ(conv._NumOfMulTh, team);
        ASSERT_EQ(conv._NumOfInnerPixels, 16u);
        ASSERT_EQ(conv._gslHist->size(), 32u);
    }
};

// Frames of 4,100 records: neutrons on and beside both detectors, times
// inside and beyond the bins, a record of unknown kind and a record before
// the frame's T0 now and then.
std::string Records(UInt4 frames, std::vector<UInt8>* t0) {
    std::string s;
    UInt8 r = 12345;
    auto next = [&r]() {
        r = r * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<UInt4>(r >> 33);
    };
    for (UInt4 f = 0; f < frames; ++f) {
        t0->push_back(s.size() / 8);
        if (f % 50 == 7) s += MwpcNeutron(100, 1, 1);  // before the T0: not counted
        s += ReadoutT0(1000 + f);
        for (UInt4 k = 0; k < 4100; ++k) {
            const UInt4 v = next();
            if (v % 997 == 0) {
                s += std::string("\x33\0\0\0\0\0\0\0", 8);
                continue;
            }
            const bool det1 = (v >> 3) % 5 == 0;
            const UInt4 x = det1 ? 9 + (v >> 6) % 4 : (v >> 6) % 5;
            const UInt4 y = det1 ? 19 + (v >> 9) % 4 : (v >> 9) % 4;
            s += MwpcNeutron((v >> 12) % 47000, x, y);
        }
    }
    t0->push_back(s.size() / 8);
    return s;
}

TEST_F(ReadoutCountingTest, BatchedCountsEqualFrameByFrameCounts) {
    std::vector<UInt8> t0;
    const std::string records = Records(320, &t0);
    ASSERT_GT(t0.back(), UInt8(1) << 20);  // more than a batch per worker
    // Case lists by frame: one case, none, switches within the frame (at
    // ticks of whole microseconds, so that events fall on the starts), one
    // from the frame's start, and no list.
    std::vector<UInt4> one = {1}, two = {2}, none = {0, 0}, pairs = {1, 0, 2, 800000},
                       three = {2, 40, 1, 400001, 2, 1200000}, fromStart = {2, 0};
    std::vector<std::vector<UInt4>*> caseTable;
    for (size_t f = 0; f + 1 < t0.size(); ++f) {
        std::vector<UInt4>* lists[] = {&one, &two, &pairs, &none, &three, NULL, &fromStart, &pairs};
        caseTable.push_back(lists[f % 8]);
    }
    const std::vector<Double> clocks(t0.size(), 0.0);
    // Edges that arithmetic finds, edges where it needs the edge values,
    // and two binnings (the second with a TOF offset).
    const std::string mixed =
        "<tofBinInfo><tofBin patternId=\"0\" offsetBin=\"0\">0-9</tofBin>"
        "<tofBin patternId=\"1\" offsetBin=\"7.5\">10-15</tofBin></tofBinInfo><tofBinPatternList>"
        "<tofBinPattern patternId=\"0\" type=\"2\">0,45000,7</tofBinPattern>"
        "<tofBinPattern patternId=\"1\" type=\"2\">0,40000,10000</tofBinPattern></tofBinPatternList>";
    const std::vector<std::pair<std::string, UInt4> > layouts = {{TofBins(15, 2, "0,40000,10000"), 2},
                                                                 {TofBins(15, 2, "0,45000,7"), 2},
                                                                 {TofBins(15, 2, "100,41000,3"), 1},
                                                                 {mixed, 3},
                                                                 {mixed, 1}};
    for (const auto& layout : layouts) {
        const std::string& pattern = layout.first;
        PlainMWPC plain;
        VelkarisEventDataConverterMWPC batched;
        Prepare(plain, pattern, layout.second);
        Prepare(batched, pattern, layout.second);
        const UChar* data = reinterpret_cast<const UChar*>(records.data());
        Captured([&] {
            plain.PreIncrement(0, 0, data, t0, clocks, &caseTable);
            batched.PreIncrement(0, 0, data, t0, clocks, &caseTable);
            // Module 1 reads the same records: only detector 1's pixels count.
            plain.PreIncrement(0, 1, data, t0, clocks, &caseTable);
            batched.PreIncrement(0, 1, data, t0, clocks, &caseTable);
        });
        Double total = 0.0;
        for (UInt4 c = 1; c <= 2; ++c)
            for (UInt4 p = 0; p < 16; ++p) {
                const std::vector<Double> want = plain.PutHist(p, c);
                ASSERT_FALSE(want.empty()) << pattern << " pixel " << p << " case " << c;
                EXPECT_EQ(batched.PutHist(p, c), want)
                    << pattern << " team " << layout.second << " pixel " << p << " case " << c;
                for (Double v : want) total += v;
            }
        // Over a third of the records land in a bin of one case or the other.
        EXPECT_GT(total, 0.33 * static_cast<Double>(t0.back())) << pattern;
    }
}

// Starts of trigger cases in ticks of the filter's clock, compared as times
// of flight: the same case as the filter's division for times on, beside
// and far from every start, and for times that are not numbers.
TEST(ReadoutCaseThresholds, SameCasesAsTheFilterDivision) {
    using namespace velkaris_readout_detail;
    const Double clock = YXA_NODRIK_CLOCK_MICROSEC;
    const Double inf = std::numeric_limits<Double>::infinity();
    const std::vector<UInt4> starts = {0u, 1u, 3u, 40u, 799999u, 800000u, 800001u, 123456789u, 4294967295u};
    for (UInt4 s : starts) {
        Double at = 0.0;
        ASSERT_TRUE(TicksThreshold(s, clock, &at)) << s;
        // The least time of flight whose ticks reach the start.
        EXPECT_GE(at / clock, static_cast<Double>(s)) << s;
        EXPECT_LT(std::nextafter(at, -inf) / clock, static_cast<Double>(s)) << s;
    }
    // Lists of (case, start) pairs, one case from the frame's start, and
    // cases starting later.
    const std::vector<std::vector<UInt4> > lists = {
        {2, 0}, {1, 0, 3, 1}, {2, 40, 1, 400001, 2, 1200000}, {3, 799999, 1, 800000, 2, 800001}, {1, 4294967295u}};
    std::vector<Double> tofs = {-1.0, -0.0, 0.0, 1e-300, inf, -inf, std::nan("")};
    for (UInt4 s : starts) {
        Double t = s * clock;
        for (int k = 0; k < 4; ++k) t = std::nextafter(t, -inf);
        for (int k = 0; k < 9; ++k, t = std::nextafter(t, inf)) tofs.push_back(t);
    }
    for (UInt4 us = 0; us < 50000; us += 7) tofs.push_back(us);
    for (const std::vector<UInt4>& L : lists) {
        const size_t pairs = L.size() / 2;
        std::vector<Double> at(pairs);
        for (size_t k = 0; k < pairs; ++k) ASSERT_TRUE(TicksThreshold(L[2 * k + 1], clock, &at[k]));
        size_t cased = 0;
        for (Double tof : tofs) {
            const UInt4 want = velkaris_conversion_detail::KwistelCaseOf(tof, L.data(), pairs);
            EXPECT_EQ(CaseOfThresholds(tof, L.data(), at.data(), pairs), want) << "tof " << tof << " start " << L[1];
            cased += want != 0;
        }
        EXPECT_GT(cased, 0u);
        EXPECT_LT(cased, tofs.size());
    }
}

// The bin of a time in the common binning, found by the guess and its
// neighbours, is the bin of the slot's own view, on edges of even width
// whose scale is not a binary fraction, on edges that do not rise evenly,
// for times on, beside and between the edges and beyond both ends.
TEST(ReadoutSharedBins, GuessAndNeighboursFindTheBinsOfTheView) {
    using namespace velkaris_readout_detail;
    const Double inf = std::numeric_limits<Double>::infinity();
    std::vector<std::vector<Double> > layouts;
    for (const auto& even : std::vector<std::pair<Double, Double> >{{0, 20}, {100, 3}, {0.5, 0.1}}) {
        layouts.emplace_back();
        for (size_t k = 0; k <= 2000; ++k) layouts.back().push_back(even.first + even.second * static_cast<Double>(k));
    }
    layouts.push_back({0, 1, 3, 6, 10, 10.5, 40});
    layouts.push_back({0, 40000});
    size_t uneven = 0;
    for (const std::vector<Double>& edges : layouts) {
        const size_t n = edges.size() - 1;
        std::vector<Double> bins(n, 0.0);
        VelkarisCountSlot c = {bins.data(), edges.data(), n, edges[0], edges[n],
                               static_cast<Double>(n) / (edges[n] - edges[0]), false, 1};
        c.even = VelkarisEdgesAreEven(c);
        uneven += !c.even;
        std::vector<Double> xs = {-inf, inf, std::nan(""), edges[0] - 1.0, edges[n] + 1.0};
        for (size_t k = 0; k <= n; ++k) {
            const Double w = k < n ? edges[k + 1] - edges[k] : 1.0;
            for (Double x : {std::nextafter(edges[k], -inf), edges[k], std::nextafter(edges[k], inf),
                             edges[k] + 0.5 * w, edges[k] + 0.999 * w})
                xs.push_back(x);
        }
        for (Double x : xs) EXPECT_EQ(SharedBinOf(c, bins.data(), x), VelkarisBinOf(c, x)) << n << " bins, x " << x;
    }
    // The layouts that need the neighbours are there.
    EXPECT_GE(uneven, 2u);
}

}  // namespace
