// The monitor's set-up, bookkeeping, file discovery, index road and outputs
// on the small instrument of MonitorTestSupport.hh.
#include "core/ReadSerializationFile.hh"
#include "reduction/monitor/VelkarisEventDataMonitorNodrik.hh"
#include "reduction/monitor/tests/MonitorTestSupport.hh"

using namespace velkaris_monitor_test;

namespace {

// The protected state the tests look at.
class Peek : public VelkarisEventDataMonitorNodrik {
public:
    using VelkarisEventDataMonitorNodrik::_updatedCases;
    using VelkarisEventDataMonitorNodrik::_dataModules;
    using VelkarisEventDataMonitorNodrik::T0ReadPositions;
};

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

class MonitorTest : public MonitorFilesTest {
protected:
    void Start(Peek& m, const std::string& caseInfo = "") {
        out = Captured([&] { m.ParameterSet(wiring, detector, caseInfo, 2); });
        ASSERT_TRUE(m.isGoodStatus) << out;
    }
    std::string Run(const std::function<void()>& f) { return out = Captured(f); }
    std::string out;
};

Double Sum(VelkarisEventDataConverterNodrik* c) {
    Double s = 0.0;
    for (UInt4 p = 0; p < 12; ++p)
        for (Double v : c->PutHist(p)) s += v;
    return s;
}

// ---- index road ----

TEST_F(MonitorTest, IndexRoadCountsEveryFrameOnceAsFilesGrow) {
    const std::string stream = ModuleStream(0, 2, 40, 15, 3);
    const std::string index = IndexOf(root, stream);
    const std::string edb = root + "/m.edb", t0b = root + "/m.t0b";
    Peek m;
    Start(m);
    m.AddDataFiles(t0b, edb, 0);
    ASSERT_EQ(m._leftT0IndexTable.size(), 1u);

    // Nothing indexed yet: the T0 read error, every call, nothing changes.
    WriteFile(edb, stream.substr(0, 800));
    WriteFile(t0b, "");
    for (int i = 0; i < 2; ++i) {
        Run([&] { m.Increment(0u); });
        EXPECT_FALSE(m.isGoodStatus);
        EXPECT_TRUE(Has(out, " could not read correctly T0Index Event file")) << out;
        EXPECT_EQ(m.T0ReadPositions[0], 0u);
    }
    // (event bytes, index records) per call: the index ahead of the events,
    // then behind, then both whole.
    const std::vector<std::pair<size_t, size_t> > steps = {
        {800, 40}, {2400, 43}, {2408, 61}, {stream.size(), index.size() / 8}};
    for (const std::pair<size_t, size_t>& s : steps) {
        WriteFile(edb, stream.substr(0, s.first));
        WriteFile(t0b, index.substr(0, s.second * 8));
        Run([&] { m.Increment(0u); });
    }
    EXPECT_TRUE(m.isGoodStatus) << out;
    // All events on disk up to the last T0: nothing left over; the next read
    // starts at that T0 again and finds nothing new to count.
    EXPECT_TRUE(m._leftT0IndexTable[0].empty());
    const Double total = Sum(m.PutEventDataConverter());
    Run([&] { m.Increment(0u); });
    EXPECT_FALSE(m.isGoodStatus);
    EXPECT_EQ(Sum(m.PutEventDataConverter()), total);

    // The same as counting all frames in one go.
    VelkarisEventDataConverterNodrik ref;
    Run([&] {
        ASSERT_TRUE(ref.LoadParamFiles(wiring, detector));
        ref.SetHistAllocation(2);
    });
    T0TreatToolsNodrik tools;
    UInt8 count = 0;
    const std::vector<UInt8> all = tools.putSlicedT0IndexEvent(0, t0b, &count);
    std::vector<UInt8> rel(all);
    for (UInt8& r : rel) r -= all.front();
    ref.PreIncrement(0, 0, reinterpret_cast<const UChar*>(stream.data()) + all.front() * 8, rel);
    for (UInt4 p = 0; p < 12; ++p) EXPECT_EQ(m.PutEventDataConverter()->PutHist(p), ref.PutHist(p)) << p;
    EXPECT_GT(total, 100.0);
}

TEST_F(MonitorTest, IndexRoadRefusals) {
    Peek m;
    Run([&] { m.Increment(0u); });
    EXPECT_TRUE(Has(out, " Increment >> index is too large.")) << out;
    m.AddDataFiles(root + "/a.t0b", root + "/a.edb", 0);
    Run([&] { m.Increment(0u); });
    EXPECT_TRUE(Has(out, " Did not set parameters (ParameterSet)")) << out;
    Start(m);
    Run([&] { m.Increment(1u); });
    EXPECT_TRUE(Has(out, " Increment >> index is too large.")) << out;
    EXPECT_FALSE(m.isGoodStatus);
    m.AddDataFiles(std::vector<std::string>{"b.t0b", "c.t0b"}, std::vector<std::string>{"b.edb"},
                   std::vector<UInt4>{1, 2});
    // Only the set the lists hold whole is added, with its own left-over list.
    EXPECT_EQ(m._leftT0IndexTable.size(), 2u);
    m.ClearDataFileSets();
    EXPECT_TRUE(m._leftT0IndexTable.empty());
}

// ---- set-up and bookkeeping ----

TEST_F(MonitorTest, ParameterSetReplacesTheConverterAndKeepsKickerCounts) {
    Peek m;
    Run([&] { m.ParameterSet(root + "/none.xml", detector); });
    EXPECT_FALSE(m.isGoodStatus);
    EXPECT_EQ(m.PutEventDataConverter(), nullptr);
    EXPECT_EQ(m.PutNumOfCases(), 0u);
    Start(m);
    VelkarisEventDataConverterNodrik* first = m.PutEventDataConverter();
    EXPECT_EQ(first->_NumOfMulTh, 2u);
    EXPECT_EQ(m.PutKickerCounts(), std::vector<Int4>(2, 0));
    m.SetRunNumber(77);
    EXPECT_EQ(first->_RunNumbers, std::vector<UInt4>(1, 77));
    // Thread count 0 keeps the converter's own; the run number carries over.
    Run([&] { m.ParameterSet(wiring, detector, "", 0); });
    ASSERT_TRUE(m.isGoodStatus);
    EXPECT_EQ(m.PutEventDataConverter()->_NumOfMulTh, VelkarisGetNumOfMulTh());
    EXPECT_EQ(m.PutEventDataConverter()->_RunNumbers, std::vector<UInt4>(1, 77));
    EXPECT_TRUE(m.PutCaseModuleList().empty());
}

TEST_F(MonitorTest, ModuleRegistrationDumpAndUpdatedCases) {
    Peek m;
    Run([&] { m.AddDataModule(3, 5); });
    ASSERT_EQ(m._dataModules.size(), 4u);
    ASSERT_EQ(m._dataModules[3].size(), 6u);
    for (UInt4 k = 0; k < 6; ++k) EXPECT_EQ(m._dataModules[3][k] != nullptr, k == 5) << k;
    Run([&] { m.AddDataModule(3, 5); });
    EXPECT_TRUE(Has(out, "AddDataModules >> already added given daqId,modNo = 3,5")) << out;
    EXPECT_EQ(m.PutDataModuleList().size(), 1u);

    m.PutDataModule(3, 5)->Edbfiles.push_back(std::make_pair("/d/x.edb", 5000000000ull));
    m.PutDataModule(3, 5)->T0bfiles.push_back(std::make_pair("/d/x.t0b", 16ull));
    EXPECT_EQ(Captured([&] { m.Dump(0); }),
              "daqId=3,modNo=5, EDB file=/d/x.edb,size=5000000000\ndaqId=3,modNo=5, T0B file=/d/x.t0b,size=16\n");
    EXPECT_EQ(Captured([&] { m.Dump(2); }), "");
    // Without a converter every module is refused, and nothing is counted.
    m.isGoodStatus = true;
    Run([&] { m.Increment(true); });
    EXPECT_FALSE(m.isGoodStatus);
    EXPECT_TRUE(Has(out, "Did not set parameters")) << out;

    m._updatedCases = {3, 1, 3, 2};
    EXPECT_EQ(m.PutUpdatedCases(), (std::vector<UInt4>{1, 2, 3}));
    EXPECT_EQ(m._updatedCases, (std::vector<UInt4>{1, 2, 3}));

    // Without a converter there are no modules to take from the wiring.
    Run([&] { m.AddAllDataModules(); });
    EXPECT_TRUE(m.PutDataModuleList().empty());
    Start(m);
    Run([&] { m.AddAllDataModules(); });
    EXPECT_EQ(m.PutDataModuleList(), (std::vector<std::pair<UInt4, UInt4> >{{0, 0}, {0, 1}}));
    EXPECT_TRUE(Has(out, "AddAllDataModules >>> caseInfoStore is NULL ")) << out;
}

// ---- file discovery ----

TEST_F(MonitorTest, FindTargetFile) {
    Peek m;
    Start(m);
    m.SetDataFolder(data);
    const std::string xur = data + "/XUR/XUR001234_x/", old = data + "/XUR_old/XUR001234_y/";
    WriteFile(old + "XUR001234_00_000_000.edb", "12345678");
    WriteFile(xur + "XUR001234_00_000_000.edb.part", "1234567812345678");
    WriteFile(data + "/XUR/XUR001234_z/XUR001234_00_001_000.edb", "1");
    struct Case {
        const char* what;
        UInt4 run, daq, mod, seq;
        bool fixed;
        std::string path;
        UInt8 size;
    };
    // The folder flag keeps XUR_old out; a longer name is taken for the
    // file; the first run folder found is kept for good.
    const std::vector<Case> cases = {
        {"run above six digits", 1000000, 0, 0, 0, true, "", 0},
        {"suffixed name", 1234, 0, 0, 0, true, xur + "XUR001234_00_000_000.edb.part", 16},
        {"another run folder is no longer searched", 1234, 0, 1, 0, true, "", 0},
        {"no sequence 1", 1234, 0, 0, 1, true, "", 0},
    };
    for (const Case& c : cases) {
        const std::pair<std::string, UInt8> r = m.FindTargetFile(c.run, c.daq, c.mod, c.seq, "edb", c.fixed);
        EXPECT_EQ(r.first, c.path) << c.what;
        EXPECT_EQ(r.second, c.size) << c.what;
    }
    EXPECT_EQ(m.PutRunFolder(), xur);

    Peek n;
    Start(n);
    n.SetDataFolder(std::string(5000, 'x'));
    std::pair<std::string, UInt8> r;
    Run([&] { r = n.FindTargetFile(1234, 0, 0, 0, "edb"); });
    EXPECT_EQ(r.first, "");
    EXPECT_TRUE(Has(out, "FindTargetFile >> the data folder name is too long")) << out;
}

TEST_F(MonitorTest, UpdateFailsWhenAModuleHasNoNewDataAndCountsNothing) {
    Peek m;
    Start(m);
    m.SetRunNumber(kRun);
    m.SetDataFolder(data);
    Run([&] { m.AddAllDataModules(); });
    const std::string s0 = ModuleStream(0, 2, 10, 10, 1), s1 = ModuleStream(1, 1, 10, 10, 2);
    PutRunFile("XUR001234_00_000_000.edb", s0.substr(0, s0.size() / 2));
    PutRunFile("XUR001234_00_000_000.t0b", IndexOf(root, s0));
    bool ok = true;
    // Module 1 has no files at all.
    Run([&] { ok = m.Update(); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Has(out, "UpdateDataModules() >>> failed update daqid=0, modNo=1")) << out;
    EXPECT_TRUE(Has(out, "Update() >>> UpdateDataModules Fails")) << out;
    EXPECT_EQ(Sum(m.PutEventDataConverter()), 0.0);
    PutRunFile("XUR001234_00_000_000.edb", s0);
    PutRunFile("XUR001234_00_001_000.edb", s1);
    PutRunFile("XUR001234_00_001_000.t0b", IndexOf(root, s1));
    Run([&] { ok = m.Update(); });
    EXPECT_TRUE(ok) << out;
    const Double total = Sum(m.PutEventDataConverter());
    EXPECT_GT(total, 0.0);
    // Nothing grew: refused, and nothing counted twice.
    Run([&] { ok = m.Update(); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(Sum(m.PutEventDataConverter()), total);
    // With the histogram flag clear nothing is counted, the positions move on.
    WriteFile(RunFolder("XUR001234") + "/XUR001234_00_000_000.edb", s0 + Pulse(0, kFirstPid + 11));
    WriteFile(RunFolder("XUR001234") + "/XUR001234_00_001_000.edb", s1 + Pulse(1, kFirstPid + 11));
    Run([&] { ok = m.Update(false); });
    EXPECT_TRUE(ok) << out;
    EXPECT_EQ(Sum(m.PutEventDataConverter()), total);
    EXPECT_TRUE(m.PutDataModule(0, 0)->LeftT0IndexTable.empty());
}

// ---- outputs ----

TEST_F(MonitorTest, OutputsAndTheirFailures) {
    Peek m;
    ElementContainerMatrix ecm;
    Run([&] { m.Output(&ecm); });
    EXPECT_FALSE(m.isGoodStatus);
    const std::string archive = root + "/out.bin";
    Run([&] { m.Output(archive); });
    EXPECT_FALSE(m.isGoodStatus);
    EXPECT_FALSE(std::filesystem::exists(archive));

    Start(m);
    // Kickers: a case beyond the list leaves the header as it was.
    HeaderBase h;
    m.SetKickers(&h, 5);
    EXPECT_EQ(h.CheckKey("KICKERCOUNT"), 0);
    m.SetKickers(&h, 1);
    EXPECT_EQ(h.PutInt4("KICKERCOUNT"), 0);
    // No module has taken data: both ends are the date of clock 0.
    m.SetMeasTimeSliced(&h);
    const std::vector<Double> zero = T0TreatToolsNodrik().convertInstClockToDateTime(0.0);
    std::vector<Double> both(zero);
    both.insert(both.end(), zero.begin(), zero.end());
    EXPECT_EQ(h.PutDoubleVector("MEASPERIOD"), both);

    // Before any event: zero counts (not the placeholders of a converter
    // without a run), on the bins of the wiring.
    Run([&] { m.Output(&ecm); });
    ASSERT_TRUE(m.isGoodStatus) << out;
    ASSERT_EQ(ecm.PutSize(), 3u);
    EXPECT_EQ(ecm(0, 0)->PutY(), std::vector<Double>(40, 0.0));
    EXPECT_EQ(ecm(0, 0)->PutX().size(), 41u);
    EXPECT_EQ(ecm(0, 0)->PutHeaderPointer()->PutString("Label"), "Run999999(0,0)");

    // An archive that cannot be written is no result.
    Run([&] { m.Output(root + "/no/such/folder/out.bin"); });
    EXPECT_FALSE(m.isGoodStatus);
    EXPECT_TRUE(Has(out, "Output >> cannot write")) << out;
    Run([&] { m.Output(archive); });
    ASSERT_TRUE(m.isGoodStatus) << out;
    ElementContainerMatrix back;
    ReadSerializationFile<boost::archive::binary_iarchive>(archive.c_str()).Load(back);
    EXPECT_EQ(back(2, 3)->PutY(), std::vector<Double>(40, 0.0));

    ElementContainer ec;
    Run([&] { m.OutputEC(&ec, 11, 1); });
    EXPECT_TRUE(m.isGoodStatus) << out;
    EXPECT_EQ(ec.PutY(), std::vector<Double>(40, 0.0));
    EXPECT_EQ(ec.PutHeaderPointer()->PutInt4("KICKERCOUNT"), 0);
    ElementContainer none;
    Run([&] { m.OutputEC(&none, 11, 3); });
    EXPECT_FALSE(m.isGoodStatus);
}

// ---- cases ----

TEST_F(MonitorTest, CaseUpdateWithoutTriggerModulesAndTriggerModulesAreLeftAlone) {
    const std::string caseInfo = root + "/case.xml";
    WriteFile(caseInfo, kwistel_test::DioCaseInfo());
    Peek one;
    Start(one);
    bool ok = false;
    Run([&] { ok = one.IncrementCases(); });
    EXPECT_TRUE(ok && one.isGoodStatus) << "one case: nothing to read";

    Peek m;
    Start(m, caseInfo);
    EXPECT_EQ(m.PutNumOfCases(), 3u);
    Run([&] { ok = m.IncrementCases(); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Has(out, " IncrementCases >> No KWINSTEL cases.")) << out;

    WriteFile(wiring, Wiring(true));
    Peek t;
    Start(t, caseInfo);
    ASSERT_EQ(t.PutCaseModuleList(), (std::vector<std::vector<UInt4> >{{0, 1, 1, 0}}));
    Run([&] { t.AddAllDataModules(); });
    EXPECT_EQ(t.PutDataModuleList().size(), 3u);
    // A trigger module is no detector module: no message, nothing done.
    EXPECT_EQ(Run([&] { t.Increment(1, 0); }), "");
    // A trigger index with one T0 record closes no frame: not ready, the
    // read position stays.
    t.SetRunNumber(kRun);
    t.SetDataFolder(data);
    const std::string trig = TriggerStream(3);
    PutRunFile("XUR001234_01_000_000.edb", trig);
    PutRunFile("XUR001234_01_000_000.t0b", IndexOf(root, trig).substr(0, 24));
    Run([&] { t.UpdateDataModule(1, 0); });
    Run([&] { ok = t.IncrementCases(); });
    EXPECT_FALSE(ok) << out;
    EXPECT_EQ(t.PutDataModule(1, 0)->CurrentPosi_t0b, 0u);
    EXPECT_TRUE(t.PutPulseIdList().empty());
}

}  // namespace
