// A monitor update counts the new frames of all modules in one call: that
// call must count every frame as a PreIncrement call per module does, with
// each module's own clock table (leading entries, gaps of a missed pulse),
// case lists and data, whatever the records hold.
#include "reduction/conversion/tests/ConversionTestSupport.hh"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace velkaris_conversion_test;

namespace {

struct Module {
    Stream s;
    std::vector<UInt8> t0;
    std::vector<Double> clocks;
    std::vector<std::vector<UInt4>*> cases;
};

TEST(MonitorModuleCounting, OneCallCountsAsAPreIncrementPerModule) {
    std::mt19937 rng(17);
    // Case lists: all case 2, none, pairs (case 1 from 0, case 2 from 500 us), all case 1.
    std::vector<UInt4> all2 = {2}, none = {0, 0}, pairs = {1, 0, 2, 20000}, all1 = {1};
    std::vector<std::vector<UInt4>*> lists = {&all2, &none, &pairs, &all1};

    std::vector<Module> modules(6);
    for (size_t m = 0; m < modules.size(); ++m) {
        Module& mod = modules[m];
        const UInt4 frames = m == 4 ? 0 : 40 + rng() % 80;
        for (UInt4 f = 0; f < frames; ++f) {
            mod.t0.push_back(mod.s.Records());
            mod.s.T0();
            const UInt4 n = rng() % 30;
            for (UInt4 i = 0; i < n; ++i) {
                if (rng() % 9 == 0) mod.s.Junk();
                // Now and then a pixel past the histograms, a TOF shifted by
                // the frame offsets, a NaN, an infinity or a record that throws.
                const UInt4 pixel = rng() % 23 == 0 ? 40 : 10 + rng() % 4;
                const int flag = rng() % 5 == 0 ? static_cast<int>(rng() % 6) : 0;
                mod.s.N(pixel, 10.0 * (rng() % 100) + 5.0, flag);
            }
            mod.cases.push_back(lists[rng() % lists.size()]);
        }
        mod.t0.push_back(mod.s.Records());
        // Leading entries: none, one or two; a gap longer than a frame here and there.
        const size_t lead = m % 3;
        for (size_t k = 0; k < lead + mod.t0.size(); ++k)
            mod.clocks.push_back(rng() % 11 == 0 ? 70000.0 : 100.0 + (rng() % 400));
        if (m == 2) mod.cases.clear();            // all case 1
        if (m == 5) mod.clocks.resize(mod.t0.size() - 2);  // refused: clocks short
    }

    for (UInt4 threads : {1u, 3u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        PairConverter plain, together;
        for (PairConverter* c : {&plain, &together}) {
            c->_CaseDecoder->_NumOfCases = 2;
            c->_EventDecoder->weight = 0.75;  // exact sums in any order
            Captured([&] {
                ASSERT_TRUE(c->SetEventParams("", ""));
                c->SetHistAllocation(threads);
            });
        }
        std::vector<PairConverter::ModuleFrames> jobs;
        for (size_t m = 0; m < modules.size(); ++m) {
            Module& mod = modules[m];
            const UInt4 daq = static_cast<UInt4>(m / 2), mo = static_cast<UInt4>(m % 2);
            Captured([&] { plain.PreIncrement(daq, mo, mod.s.Data(), mod.t0, mod.clocks, &mod.cases); });
            PairConverter::ModuleFrames f;
            f.daqId = daq;
            f.moduleNo = mo;
            f.data = mod.s.Data();
            f.T0Table = mod.t0;
            f.ClockTable = mod.clocks;
            f.CaseTable = mod.cases;
            jobs.push_back(f);
        }
        const std::string out = Captured([&] { together.PreIncrementModules(jobs); });
        EXPECT_NE(out.find("Invalid size between T0Table and ClockTable"), std::string::npos) << out;
        ASSERT_GT(Total(plain), 100.0);
        ASSERT_EQ(plain._gslHist->size(), together._gslHist->size());
        for (UInt4 h = 0; h < plain._gslHist->size(); ++h) EXPECT_EQ(Counts(together, h), Counts(plain, h)) << h;
    }
}

}  // namespace
