// The readout converter's batched counting against the template's counting
// frame by frame: the same counts in every pixel, case and bin, on blocks
// large enough that each worker adds several batches.
#include "reduction/readout/VelkarisEventDataConverterMWPC.hh"
#include "reduction/readout/tests/ReadoutTestSupport.hh"

#include <gtest/gtest.h>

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
    void Prepare(Conv& conv, const std::string& pattern) {
        const std::string wiring = root + "/wiring.xml", detector = root + "/detector.xml";
        WriteFile(wiring, Wiring(DefaultDets(), {{2, 0}}, TofBins(15, 2, pattern)));
        WriteFile(detector, Detector());
        Captured([&] {
            ASSERT_TRUE(conv.LoadParamFiles(wiring, detector));
            conv._CaseDecoder->_NumOfCases = 2;
            conv.SetHistAllocation(2);
        });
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
    // Case lists by frame: one case, none, a switch within the frame, and no list.
    std::vector<UInt4> one = {1}, two = {2}, none = {0, 0}, pairs = {1, 0, 2, 800000};
    std::vector<std::vector<UInt4>*> caseTable;
    for (size_t f = 0; f + 1 < t0.size(); ++f) {
        std::vector<UInt4>* lists[] = {&one, &two, &pairs, &none, &pairs, NULL};
        caseTable.push_back(lists[f % 6]);
    }
    const std::vector<Double> clocks(t0.size(), 0.0);
    // Edges that arithmetic finds, and edges where it needs the edge values.
    for (const char* pattern : {"0,40000,10000", "0,45000,7", "100,41000,3"}) {
        PlainMWPC plain;
        VelkarisEventDataConverterMWPC batched;
        Prepare(plain, pattern);
        Prepare(batched, pattern);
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
                EXPECT_EQ(batched.PutHist(p, c), want) << pattern << " pixel " << p << " case " << c;
                for (Double v : want) total += v;
            }
        // Over a third of the records land in a bin of one case or the other.
        EXPECT_GT(total, 0.33 * static_cast<Double>(t0.back())) << pattern;
    }
}

}  // namespace
