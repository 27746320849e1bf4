#include "reduction/cases/VelkarisFilterKwistel.hh"
#include "reduction/events/VelkarisEventCasesDecoderTemplate.hh"
#include "reduction/cases/tests/KwistelTestFixtures.hh"
#include "reduction/cases/tests/KwistelTestSupport.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

#include <gtest/gtest.h>
#include <omp.h>

#include <fstream>
#include <memory>

using namespace kwistel_test;
using velkaris_test::AfterStamp;
using velkaris_test::Captured;
using velkaris_test::EnvGuard;
using velkaris_test::Lines;
using velkaris_test::TempDirTest;

namespace {
const UInt8 kPidNear32Bits = (1ull << 32) - 1000;
}  // namespace

class KwistelFilter : public TempDirTest {
protected:
    EnvGuard quiet{"VELKARIS_LOG_QUIET", NULL};

    // The run as one event file with the index the T0 tools make from it.
    void WriteRunWithToolIndex(const DioRun& run, std::string* evt, std::string* t0b) {
        *evt = Path("run.edb");
        *t0b = Path("run.t0b");
        ASSERT_TRUE(WriteFile(*evt, run.data));
        T0TreatToolsNodrik tools;
        Captured([&] {
            ASSERT_EQ(tools.readOrgEvent(*evt), 0u);
            ASSERT_EQ(tools.saveT0IndexEvent(*t0b), 0u);
        });
    }
};

// The whole road: a DIO trigger run written byte by byte, its T0 index made
// by the T0 tools, read in blocks of 1500 frames, sorted and made into the
// case table, on one thread, on a team of two, and with two threads allowed
// but blocks too small for a team. Pulse ids cross 2^32.
TEST_F(KwistelFilter, DioRunEveryFrame) {
    const size_t frames = 3200;
    DioRun run = MakeDioRun(frames, kPidNear32Bits);
    std::string evt, t0b;
    WriteRunWithToolIndex(run, &evt, &t0b);

    Table tables[3];
    const char* threads[3] = {"1", "2", "2"};
    const UInt8 minRecords[3] = {0, 0, 1u << 16};
    const UInt4 team[3] = {1, 2, 1};
    for (int t = 0; t < 3; ++t) {
        std::unique_ptr<VelkarisFilterKwistel> f = MakeFilter(threads[t], DioCaseInfo());
        EXPECT_EQ(f->_MinRecordsForTeam, 1u << 16);
        f->_MinRecordsForTeam = minRecords[t];
        EXPECT_EQ(f->numOfCases, 3u);
        Int4 r = -9;
        // The team goes with the sorting loop: the caller's setting stays.
        const int callers = omp_get_max_threads();
        omp_set_num_threads(5);
        Captured([&] { r = f->ReadCaseEvent(0, {evt}, {t0b}); });
        EXPECT_EQ(omp_get_max_threads(), 5);
        omp_set_num_threads(callers);
        ASSERT_EQ(r, 0) << threads[t];
        EXPECT_TRUE(f->isFilterReady);
        EXPECT_TRUE(f->isTrigTableReady);
        EXPECT_EQ(f->PutFirstT0Clock(), run.firstClock);
        EXPECT_EQ(f->_VKS->_NumOfMulTh, team[t]) << t;
        // The index closes with the end of the file: the last frame is whole.
        tables[t] = CaseTableOf(*f);
        ASSERT_EQ(tables[t].size(), frames) << threads[t];
        ASSERT_EQ(f->filterPulseIdList.size(), frames);
        for (size_t i = 0; i < frames; ++i) {
            ASSERT_EQ(tables[t][i], run.expected[i]) << "thread setting " << threads[t] << ", frame " << i;
            ASSERT_EQ(f->filterPulseIdList[i], run.pids[i]) << i;
        }
        // The per-file tables hold the same frames with their clocks.
        EXPECT_EQ(f->PutFilterPulseIdList(0), f->filterPulseIdList);
        std::vector<Double> clocks = f->PutFilterInstClockList(0);
        ASSERT_EQ(clocks.size(), frames);
        EXPECT_NEAR(clocks[2500], run.firstClock + 0.04 * 2500, 1e-6);
        // The next sorting goes on from the case of the last frame.
        EXPECT_EQ(f->_VCR->_InitialCase, run.expected[frames - 1][0]);
    }
    EXPECT_EQ(tables[0], tables[1]);
    EXPECT_EQ(tables[0], tables[2]);
}

// The same run split over two files, with the split inside a block, gives
// the tables of one file: the zero-length frame at the seam is dropped and
// every pulse id keeps its own frame's cases.
TEST_F(KwistelFilter, RunSplitOverTwoFiles) {
    const size_t frames = 3100, split = 1700;
    DioRun run = MakeDioRun(frames, kPidNear32Bits);
    const UInt8 splitRecord = run.t0Positions[split];
    Bytes first(run.data.begin(), run.data.begin() + static_cast<std::ptrdiff_t>(splitRecord * 8));
    Bytes second(run.data.begin() + static_cast<std::ptrdiff_t>(splitRecord * 8), run.data.end());
    std::vector<UInt8> pos1(run.t0Positions.begin(), run.t0Positions.begin() + split), pos2;
    for (size_t i = split; i < frames; ++i) pos2.push_back(run.t0Positions[i] - splitRecord);

    IndexWriter w;
    const std::string whole = Path("whole.edb"), wholeIdx = Path("whole.t0b");
    const std::string e1 = Path("run_000.edb"), e2 = Path("run_001.edb");
    const std::string i1 = Path("run_000.t0b"), i2 = Path("run_001.t0b");
    ASSERT_TRUE(WriteFile(whole, run.data));
    ASSERT_TRUE(WriteFile(wholeIdx, w.Make(run.t0Positions, run.firstPid, run.firstClock, run.data.size() / 8)));
    ASSERT_TRUE(WriteFile(e1, first));
    ASSERT_TRUE(WriteFile(e2, second));
    ASSERT_TRUE(WriteFile(i1, w.Make(pos1, run.firstPid, run.firstClock, splitRecord)));
    ASSERT_TRUE(WriteFile(i2, w.Make(pos2, run.firstPid + split, run.firstClock + 0.04 * split, second.size() / 8)));

    Table one, two;
    for (const char* threads : {"1", "2"}) {
        std::unique_ptr<VelkarisFilterKwistel> a = MakeFilter(threads, DioCaseInfo());
        Captured([&] { a->ReadTrigEvent(whole, wholeIdx, 0); });
        one = CaseTableOf(*a);
        std::unique_ptr<VelkarisFilterKwistel> b = MakeFilter(threads, DioCaseInfo());
        std::string said = Captured([&] { b->ReadTrigEvent({e1, e2}, {i2, i1}, 0); });
        two = CaseTableOf(*b);
        EXPECT_NE(said.find("VelkarisFilterKwistel::CaseSorting :: data includes no PulseId"), std::string::npos);
        ASSERT_EQ(one.size(), frames) << threads;
        EXPECT_EQ(one, run.expected) << threads;
        EXPECT_EQ(two, one) << threads;
        EXPECT_EQ(b->filterPulseIdList, run.pids) << threads;
    }
}

// Trigger files handed with their own T0 indexes follow each other: the
// frames of the earlier files keep their cases.
TEST_F(KwistelFilter, FilesOfOneSetAreAppended) {
    const size_t frames = 40, split = 25;
    DioRun run = MakeDioRun(frames, 77);
    const UInt8 splitRecord = run.t0Positions[split];
    const std::string e1 = Path("s1.edb"), e2 = Path("s2.edb");
    ASSERT_TRUE(WriteFile(e1, Bytes(run.data.begin(), run.data.begin() + static_cast<std::ptrdiff_t>(splitRecord * 8))));
    ASSERT_TRUE(WriteFile(e2, Bytes(run.data.begin() + static_cast<std::ptrdiff_t>(splitRecord * 8), run.data.end())));
    std::vector<UInt8> t1(run.t0Positions.begin(), run.t0Positions.begin() + split + 1), t2;
    for (size_t i = split; i < frames; ++i) t2.push_back(run.t0Positions[i] - splitRecord);
    t2.push_back(run.data.size() / 8 - splitRecord);
    std::unique_ptr<VelkarisFilterKwistel> f = MakeFilter("2", DioCaseInfo());
    Captured([&] { EXPECT_EQ(f->ReadCaseEventFiles(0, {e1, e2}, {t1, t2}), 0); });
    EXPECT_EQ(CaseTableOf(*f), run.expected);
    EXPECT_EQ(f->filterPulseIdList, run.pids);
}

TEST_F(KwistelFilter, BlockSizesAndShortData) {
    // 3000 T0s: a full block and a last block of 1499 frames; 3001: two full
    // blocks and a last block of one entry.
    for (size_t n : {3000u, 3001u}) {
        DioRun run = MakeDioRun(n, 1);
        const std::string evt = Path("b" + std::to_string(n) + ".edb");
        ASSERT_TRUE(WriteFile(evt, run.data));
        std::unique_ptr<VelkarisFilterKwistel> f = MakeFilter("2", DioCaseInfo());
        Captured([&] { f->ReadTrigEventFile(evt, run.t0Positions, 0); });
        Table t = CaseTableOf(*f);
        ASSERT_EQ(t.size(), n - 1) << n;
        EXPECT_EQ(t, Table(run.expected.begin(), run.expected.end() - 1)) << n;
    }

    // An index that reaches past the data: in the last block a warning and
    // the frames before; in a full block an error and no table.
    DioRun run = MakeDioRun(1600, 1);
    IndexWriter w;
    const std::string evt = Path("short.edb"), idx = Path("short.t0b"), idx2 = Path("short2.t0b");
    Bytes cut(run.data.begin(), run.data.begin() + static_cast<std::ptrdiff_t>(run.t0Positions[1590] * 8));
    ASSERT_TRUE(WriteFile(evt, cut));
    ASSERT_TRUE(WriteFile(idx, w.Make(run.t0Positions, 1, 1000.0, run.data.size() / 8)));
    std::unique_ptr<VelkarisFilterKwistel> f = MakeFilter("2", DioCaseInfo());
    std::vector<std::string> said = Said([&] { f->ReadTrigEvent(evt, idx, 0); });
    EXPECT_TRUE(Contains(said, "Warning : VelkarisFilterKwistel::ReadTrigEvent (Last): Cannot read enough event data "
                               "from file (KwisTEL event file size is smaller)"));
    EXPECT_TRUE(f->isFilterReady);
    EXPECT_EQ(CaseTableOf(*f), Table(run.expected.begin(), run.expected.begin() + 1500));

    Bytes cut2(run.data.begin(), run.data.begin() + static_cast<std::ptrdiff_t>(run.t0Positions[1400] * 8));
    ASSERT_TRUE(WriteFile(evt, cut2));
    std::unique_ptr<VelkarisFilterKwistel> g = MakeFilter("2", DioCaseInfo());
    said = Said([&] { g->ReadTrigEvent(evt, idx, 0); });
    EXPECT_TRUE(Contains(said, "ERROR : VelkarisFilterKwistel::ReadTrigEvent : Cannot read enough event data from "
                               "file (KwisTEL event file size is smaller)"));
    EXPECT_FALSE(g->isTrigTableReady);
    EXPECT_FALSE(g->isFilterReady);
    EXPECT_EQ(g->filterCaseTable, nullptr);

    // An index that goes backwards is refused before anything is read.
    std::unique_ptr<VelkarisFilterKwistel> h = MakeFilter("2", DioCaseInfo());
    said = Said([&] { h->ReadTrigEventFile(evt, std::vector<UInt8>{0, 40, 20}, 0); });
    EXPECT_TRUE(Contains(said, "ERROR : VelkarisFilterKwistel::ReadEventDataFile : T0 index is not in ascending order"));
    EXPECT_FALSE(h->isFilterReady);
}

TEST_F(KwistelFilter, ReadFailures) {
    std::unique_ptr<VelkarisFilterKwistel> f(new VelkarisFilterKwistel());
    DioRun run = MakeDioRun(10, 1);
    std::string evt, t0b;
    WriteRunWithToolIndex(run, &evt, &t0b);
    // Without case information nothing is sorted.
    Captured([&] { EXPECT_EQ(f->ReadCaseEvent(0, {evt}, {t0b}), -1); });
    EXPECT_EQ(f->filterCaseTable, nullptr);
    EXPECT_TRUE(f->PutListOfCases().empty());
    // A refused case-information file keeps the filter as it was.
    Int4 r = 0;
    Said([&] { r = f->ReadCaseInfoFile(Path("none.xml")); });
    EXPECT_EQ(r, -1);
    EXPECT_FALSE(f->isCaseInfoReady);
    Captured([&] { f->ReadCaseInfoFile(DioCaseInfo()); });
    std::vector<std::string> said = Said([&] { f->ReadTrigEvent(evt, Path("missing.t0b"), 0); });
    EXPECT_EQ(said.back(), "ERROR : VelkarisFilterKwistel::ReadTrigEvent >> fails to read T0Index File");
    said = Said([&] { f->ReadTrigEvent(Path("missing.edb"), t0b, 0); });
    EXPECT_EQ(said.back(), "ERROR : VelkarisFilterKwistel::ReadTrigEvent : Cannot read enough event data from file");
    said = Said([&] { EXPECT_EQ(f->ReadCaseEventFiles(2, {evt}, {}), -1); });
    EXPECT_EQ(said.back(), "ERROR : VelkarisFilterKwistel::ReadCaseEventFiles : no trigger file for index 2");
    // MakeCaseTable before any trigger file was read.
    std::unique_ptr<VelkarisFilterKwistel> g = MakeFilter("1", DioCaseInfo());
    g->MakeCaseTable(false);
    EXPECT_FALSE(g->isFilterReady);
}

// The cases decoder of the Nodrik converters aligns the filter's table with
// the neutron T0 index by pulse id.
TEST_F(KwistelFilter, CasesDecoderAlignsNeutronFrames) {
    DioRun run = MakeDioRun(100, kPidNear32Bits);
    std::string evt, t0b;
    WriteRunWithToolIndex(run, &evt, &t0b);
    // Neutron frames: pulse ids 10 later, the last 10 beyond the trigger run.
    Bytes neutrons;
    for (size_t f = 0; f < 100; ++f) {
        PutT0(neutrons, kPidNear32Bits + 10 + f);
        PutClock(neutrons, 1000.4 + 0.04 * static_cast<Double>(f));
    }
    const std::string nevt = Path("n.edb"), nt0b = Path("n.t0b");
    ASSERT_TRUE(WriteFile(nevt, neutrons));
    T0TreatToolsNodrik tools;
    Captured([&] {
        ASSERT_EQ(tools.readOrgEvent(nevt), 0u);
        ASSERT_EQ(tools.saveT0IndexEvent(nt0b), 0u);
    });

    VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik, VelkarisFilterKwistel> dec;
    Captured([&] {
        dec.ReadCaseInfoFile(DioCaseInfo());
        dec.ReadCaseEvent(0, {evt}, {t0b});
        dec.ReadT0IndexEventFile(nt0b);
        dec.CheckCaseTableWithT0Index();
    });
    EXPECT_EQ(dec._NumOfCases, 3u);
    std::vector<std::vector<UInt4>*>* table = dec.PutCaseTable();
    ASSERT_NE(table, nullptr);
    ASSERT_GE(table->size(), 100u);
    for (size_t f = 0; f < 100; ++f) {
        const std::vector<UInt4> expected = f < 90 ? run.expected[f + 10] : std::vector<UInt4>{0, 0};
        EXPECT_EQ(*(*table)[f], expected) << f;
    }
    // An event's case from its frame's list and TOF (ticks of 25 ns).
    std::vector<UInt4> list = {1, 0, 2, 8000};
    Double tof = 8000 * 0.025;
    EXPECT_EQ(dec.GetCaseFromTof(0, &tof, &list), 2u);
}
