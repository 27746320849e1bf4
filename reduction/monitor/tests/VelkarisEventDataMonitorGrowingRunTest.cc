// A run grows on disk between updates, cut anywhere (inside frames, inside
// T0 index records, T0 index ahead of or behind its events, across sequence
// files); the monitor's histograms must end equal to a one-shot conversion
// of the final files, with and without trigger cases.
#include "reduction/monitor/VelkarisEventDataMonitorNodrik.hh"
#include "reduction/monitor/tests/MonitorTestSupport.hh"

#include <algorithm>
#include <map>

using namespace velkaris_monitor_test;

namespace {

struct Scenario {
    const char* name;
    bool cases;
    UInt8 recordsPerEventFile;  // 0: one event file per module
    bool splitIndex;            // one T0 index file per event file
};

// (event fraction, index fraction) of each module at each step; the last
// step holds the whole run. Index fractions run ahead of and behind the
// events.
const std::vector<std::vector<std::pair<double, double> > > kSteps = {
    {{0.11, 0.30}, {0.07, 0.02}, {0.20, 0.21}},  {{0.23, 0.30}, {0.19, 0.40}, {0.33, 0.30}},
    {{0.41, 0.55}, {0.38, 0.41}, {0.34, 0.37}},  {{0.62, 0.61}, {0.52, 0.80}, {0.58, 0.41}},
    {{0.80, 0.99}, {0.81, 0.82}, {0.77, 0.90}},  {{1.00, 1.00}, {1.00, 1.00}, {1.00, 1.00}},
};

struct Module {
    UInt4 daq, mod;
    std::string stream, index;
};

class MonitorGrowingRun : public RunTreeTest {
protected:
    void SetUp() override {
        RunTreeTest::SetUp();
        env.Set("VELKARIS_MULTH", "2");
        env.Set("VELKARIS_LOG_QUIET", "y");
    }
    std::string Put(const std::string& name, const std::string& text) {
        const std::string path = root + "/" + name;
        WriteFile(path, text);
        return path;
    }
    std::string RunFile(const Module& m, size_t seq, const char* ext) {
        char name[64];
        std::snprintf(name, sizeof(name), "XUR%06u_%02u_%03u_%03zu.%s", kRun, m.daq, m.mod, seq, ext);
        return RunFolder("XUR001234") + "/" + name;
    }
    static UInt8 Cut(size_t bytes, double fraction) {
        return static_cast<UInt8>(std::floor(static_cast<double>(bytes / 8) * fraction));
    }
    // Writes what the acquisition has written of a module at the given fractions.
    void Grow(const Module& m, const Scenario& s, double fe, double ft) {
        const UInt8 events = Cut(m.stream.size(), fe);
        const UInt8 per = s.recordsPerEventFile == 0 ? events + 1 : s.recordsPerEventFile;
        const UInt8 total = m.stream.size() / 8;
        const size_t files = s.recordsPerEventFile == 0 ? 1 : static_cast<size_t>((total + per - 1) / per);
        std::vector<std::string> split;
        if (s.splitIndex) split = SplitIndexWriter().Split(m.index, per, files);
        for (size_t f = 0; f * per < std::max<UInt8>(events, 1); ++f) {
            const UInt8 lo = f * per, hi = std::min(events, (f + 1) * per);
            WriteFile(RunFile(m, f, "edb"), m.stream.substr(lo * 8, (hi - lo) * 8));
            if (!s.splitIndex) continue;
            // A finished event file has its whole index; the one being
            // written a part of it.
            const bool finished = hi == (f + 1) * per && events > hi;
            WriteFile(RunFile(m, f, "t0b"), finished ? split[f] : split[f].substr(0, Cut(split[f].size(), ft) * 8));
        }
        if (!s.splitIndex) WriteFile(RunFile(m, 0, "t0b"), m.index.substr(0, Cut(m.index.size(), ft) * 8));
    }
    std::vector<std::string> Files(const Module& m, const char* ext) {
        std::vector<std::string> out;
        for (size_t f = 0; std::filesystem::exists(RunFile(m, f, ext)); ++f) out.push_back(RunFile(m, f, ext));
        return out;
    }
};

TEST_F(MonitorGrowingRun, EqualsOneShotConversionOfTheFinalFiles) {
    const std::vector<Scenario> scenarios = {
        {"one file per module", false, 0, false},
        {"one file per module, trigger cases", true, 0, false},
        {"event sequence files", false, 997, false},
        {"event and T0 index sequence files", false, 1201, true},
        {"event sequence files, trigger cases", true, 601, false},
    };
    const size_t pulses = 150;
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        std::filesystem::remove_all(data);
        std::vector<Module> modules = {{0, 0, ModuleStream(0, 2, pulses, 20, 11), ""},
                                       {0, 1, ModuleStream(1, 1, pulses, 9, 12), ""}};
        std::vector<std::vector<UInt4> > expectedCases;
        if (s.cases) modules.push_back({1, 0, TriggerStream(pulses, &expectedCases), ""});
        for (Module& m : modules) m.index = IndexOf(root, m.stream);
        const std::string wiring = Put("wiring.xml", Wiring(s.cases));
        const std::string detector = Put("detector.xml", Detector());
        const std::string caseInfo = s.cases ? Put("caseinfo.xml", kwistel_test::DioCaseInfo()) : "";

        for (size_t i = 0; i < modules.size(); ++i) Grow(modules[i], s, kSteps[0][i].first, kSteps[0][i].second);
        // A second monitor, cleared half-way, must end with what the first
        // counted after that point.
        VelkarisEventDataMonitorNodrik monitor, cleared;
        std::string out = Captured([&] {
            for (VelkarisEventDataMonitorNodrik* m : {&monitor, &cleared}) {
                m->ParameterSet(wiring, detector, caseInfo, 2);
                m->SetRunNumber(kRun);
                m->SetDataFolder(data);
                m->AddAllDataModules();
            }
        });
        ASSERT_TRUE(monitor.isGoodStatus && cleared.isGoodStatus) << out;
        ASSERT_EQ(monitor.PutDataModuleList().size(), modules.size());
        const size_t clearAt = 2;
        std::map<std::pair<UInt4, UInt4>, std::vector<Double> > atClear;
        for (size_t step = 0; step < kSteps.size(); ++step) {
            for (size_t i = 0; step > 0 && i < modules.size(); ++i)
                Grow(modules[i], s, kSteps[step][i].first, kSteps[step][i].second);
            bool ok = false, ok2 = false;
            out = Captured([&] {
                ok = monitor.Update();
                ok2 = cleared.Update();
            });
            // A first step whose trigger index holds no whole frame yet may
            // wait; every later one goes through.
            if (step > 0 || !s.cases) {
                ASSERT_TRUE(ok && ok2) << "step " << step << "\n" << out;
            }
            if (step != clearAt) continue;
            for (UInt4 c = 1; c <= monitor.PutNumOfCases(); ++c)
                for (UInt4 p = 0; p < 12; ++p) atClear[std::make_pair(p, c)] = monitor._EDC->PutHist(p, c);
            cleared.Clear();
        }
        for (UInt4 c = 1; c <= monitor.PutNumOfCases(); ++c)
            for (UInt4 p = 0; p < 12; ++p) {
                std::vector<Double> after = monitor._EDC->PutHist(p, c);
                const std::vector<Double>& before = atClear[std::make_pair(p, c)];
                for (size_t b = 0; b < after.size(); ++b) after[b] -= before[b];
                ASSERT_EQ(cleared._EDC->PutHist(p, c), after) << "cleared: pixel " << p << ", case " << c;
            }

        VelkarisEventDataConverterNodrik ref;
        out = Captured([&] {
            ASSERT_TRUE(ref.LoadParamFiles(wiring, detector, caseInfo));
            ref.SetHistAllocation(2);
            if (s.cases) ref.PutCaseDecoder()->ReadCaseEvent(0, Files(modules[2], "edb"), Files(modules[2], "t0b"));
            ASSERT_EQ(ref.LoadEventDataFiles(kRun, data), 0);
        });
        const UInt4 cases = ref.PutNumOfCases();
        ASSERT_EQ(monitor.PutNumOfCases(), cases);
        EXPECT_EQ(cases, s.cases ? 3u : 1u);
        Double total = 0.0;
        for (UInt4 c = 1; c <= cases; ++c) {
            Double inCase = 0.0;
            for (UInt4 p = 0; p < 12; ++p) {
                const std::vector<Double> want = ref.PutHist(p, c);
                const std::vector<Double> got = monitor._EDC->PutHist(p, c);
                ASSERT_EQ(got, want) << "pixel " << p << ", case " << c;
                for (Double v : got) inCase += v;
            }
            EXPECT_GT(inCase, 0.0) << "case " << c;
            total += inCase;
        }
        EXPECT_GT(total, 1000.0);
        // The measurement period: the first and last clock read, no clock
        // increment taken twice over the updates.
        ElementContainerMatrix mine, theirs;
        Captured([&] {
            monitor.Output(&mine);
            ref.SetElementContainerMatrix(&theirs, 1);
        });
        EXPECT_TRUE(monitor.isGoodStatus);
        // From the first T0 to the end of the data, which the index closes
        // one pulse after the last T0. (A one-shot conversion over several
        // T0 index files gives the end of the first one.)
        T0TreatToolsNodrik tools;
        std::vector<Double> want = tools.convertInstClockToDateTime(ClockOf(kFirstPid));
        const std::vector<Double> end = tools.convertInstClockToDateTime(ClockOf(kFirstPid + pulses + 1));
        want.insert(want.end(), end.begin(), end.end());
        const std::vector<Double> got = mine.PutHeaderPointer()->PutDoubleVector("MEASPERIOD");
        const std::vector<Double> one = theirs.PutHeaderPointer()->PutDoubleVector("MEASPERIOD");
        ASSERT_EQ(got.size(), 14u);
        for (size_t i = 0; i < 14; ++i) {
            EXPECT_NEAR(got[i], want[i], 1e-6) << i;
            if (!s.splitIndex) {
                EXPECT_NEAR(got[i], one[i], 1e-6) << i;
            }
        }
        if (s.cases) {
            // Every frame sorted once: frames per case as the trigger run
            // says, and the frame of the closing T0 (up to the end of the
            // data, which the T0 index closes) in the case in force.
            std::vector<Int4> kickers(4, 0);
            for (const std::vector<UInt4>& l : expectedCases) ++kickers[l[0]];
            ++kickers[expectedCases.back()[expectedCases.back().size() - 2]];
            EXPECT_EQ(monitor.PutKickerCounts(), kickers);
        }
    }
}

}  // namespace
