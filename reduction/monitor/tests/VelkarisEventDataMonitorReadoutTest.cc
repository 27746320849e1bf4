// The MWPC and RPMT monitors follow growing readout runs: every neutron of
// the modules' frames counted once, in its pixel and bin.
#include "reduction/events/T0TreatToolsReadout.hh"
#include "reduction/monitor/VelkarisEventDataMonitorMWPC.hh"
#include "reduction/monitor/VelkarisEventDataMonitorNodrik.hh"
#include "reduction/monitor/VelkarisEventDataMonitorRPMT.hh"
#include "reduction/readout/tests/ReadoutTestSupport.hh"

#include <cmath>

using namespace velkaris_readout_test;

namespace {

// frames frames from pulse id firstPid, a few neutrons each over the
// detector's raw positions (x from xs, y from ys, pixels from head).
void Frames(ModuleStream& s, UInt8 firstPid, UInt4 frames, const Det& d, UInt4 seed) {
    // The seed and f set the count: 1 + (f * 7 + seed) % 5 gives one to five neutrons a frame. f *
    // 7 runs through all residues of 5, so five frames hold 15 and 60 frames hold 180, whatever
    // the seed.
    for (UInt4 f = 0; f < frames; ++f) {
        s.T0(firstPid + f);
        for (UInt4 k = 0; k < 1 + (f * 7 + seed) % 5; ++k) {
            const UInt4 x = (f + k + seed) % d.xn, y = (f * 3 + k) % d.yn;
            // The modulo keeps the time below 40000. The pixel number runs along y first: one step
            // in x moves it by d.yn.
            s.N((f * 977 + k * 7919 + seed * 31) % 40000, d.xs + x, d.ys + y,
                static_cast<Int4>(d.head + x * d.yn + y));
        }
    }
    // A closing T0 ends the last frame: 60 frames from 7000 have T0s 7000 to 7060, 61 in all.
    s.T0(firstPid + frames);
}

// Gets the T0 index from the reduction's own tool by way of two scratch files in root. The names
// are fixed, so the files are read back and removed before the next call.
std::string IndexOf(const std::string& root, const std::string& stream) {
    const std::string edb = root + "/src.edb", t0b = root + "/src.t0b";
    WriteFile(edb, stream);
    T0TreatToolsReadout tools;
    Captured([&] {
        tools.readOrgEvent(edb);
        tools.saveT0IndexEvent(t0b);
    });
    const std::string out = ReadFile(t0b);
    std::remove(edb.c_str());
    std::remove(t0b.c_str());
    return out;
}

class MonitorReadout : public RunTreeTest {
protected:
    void SetUp() override {
        RunTreeTest::SetUp();
        env.Set("VELKARIS_MULTH", "2");
        env.Set("VELKARIS_LOG_QUIET", "y");
    }

    template <class Monitor>
    void Follow(Family family, const char* what) {
        SCOPED_TRACE(what);
        // Each family writes the same file names, so the second call must not start on the first
        // one's run.
        std::filesystem::remove_all(data);
        const std::string wiring = root + "/wiring.xml", detector = root + "/detector.xml";
        WriteFile(wiring, Wiring(DefaultDets(), {}));
        WriteFile(detector, Detector());
        std::vector<ModuleStream> streams(2, ModuleStream(family));
        Frames(streams[0], 7000, 60, DefaultDets()[0], 1);
        Frames(streams[1], 7000, 60, DefaultDets()[1], 2);
        std::vector<std::string> indexes;
        for (const ModuleStream& s : streams) indexes.push_back(IndexOf(root, s.bytes));
        auto grow = [&](double fe, double ft) {
            for (UInt4 m = 0; m < 2; ++m) {
                const std::string stem = "XUR001234_00_00" + std::to_string(m) + "_000";
                // Cuts fall on multiples of 8 bytes. Module 1 runs 0.02 ahead in its events: at fe
                // 0.5 it has 0.52 of them. From 1.0 on the whole stream is written, as 1.02 would
                // point past its end.
                const size_t e = static_cast<size_t>(std::floor(streams[m].Records() * (fe + 0.02 * m))) * 8;
                const size_t t = static_cast<size_t>(std::floor(indexes[m].size() / 8 * ft)) * 8;
                PutRunFile(stem + ".edb", streams[m].bytes.substr(0, fe >= 1.0 ? std::string::npos : e));
                PutRunFile(stem + ".t0b", indexes[m].substr(0, ft >= 1.0 ? std::string::npos : t));
            }
        };
        // The files must be there before AddAllDataModules looks for the run's modules.
        grow(0.2, 0.35);
        Monitor mon;
        std::string out = Captured([&] {
            mon.ParameterSet(wiring, detector, "", 2);
            mon.SetRunNumber(1234);
            mon.SetDataFolder(data);
            mon.AddAllDataModules();
        });
        ASSERT_TRUE(mon.isGoodStatus) << out;
        EXPECT_TRUE(mon.isReadout);
        ASSERT_EQ(mon.PutDataModuleList().size(), 2u);
        // The index is ahead of the events, then behind them (0.45 against 0.5), then ahead again,
        // and whole at the end.
        const std::vector<std::pair<double, double> > steps = {{0.2, 0.35}, {0.5, 0.45}, {0.7, 0.9}, {1.0, 1.0}};
        for (size_t i = 0; i < steps.size(); ++i) {
            // Step 0 counts what was written before the monitor was set up.
            if (i > 0) grow(steps[i].first, steps[i].second);
            bool ok = false;
            out = Captured([&] { ok = mon.Update(); });
            ASSERT_TRUE(ok) << "step " << i << "\n" << out;
        }
        Double total = 0.0;
        for (UInt4 p = 0; p < 16; ++p) {
            // Pixels 0-11 belong to the first module, 12-15 to the second.
            const std::vector<Double> want = p < 12 ? streams[0].CountsOf(p) : streams[1].CountsOf(p);
            const std::vector<Double> got = mon._EDC->PutHist(p);
            EXPECT_EQ(got, want) << "pixel " << p;
            for (Double v : got) total += v;
        }
        // Empty histograms on both sides would compare equal; the two streams hold 360 neutrons
        // together.
        EXPECT_GT(total, 100.0);
        ElementContainerMatrix ecm;
        Captured([&] { mon.Output(&ecm); });
        EXPECT_TRUE(mon.isGoodStatus);
        EXPECT_EQ(ecm.PutHeaderPointer()->PutDoubleVector("MEASPERIOD").size(), 14u);
    }
};

TEST_F(MonitorReadout, GrowingRunsCountEveryNeutronOnce) {
    // Both name sets keep the readout flag.
    EXPECT_TRUE(VelkarisEventDataMonitorTemplate<VelkarisEventDataConverterMWPC>().isReadout);
    EXPECT_FALSE(VelkarisEventDataMonitorTemplate<VelkarisEventDataConverterNodrik>().isReadout);
    Follow<VelkarisEventDataMonitorMWPC>(MWPC, "MWPC");
    Follow<VelkarisEventDataMonitorRPMT>(RPMT, "RPMT");
}

}  // namespace
