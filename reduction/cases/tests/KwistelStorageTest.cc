/*
 * Tests VelkarisOneKwistelStorage, which collects case events per thread and frame and turns them
 * into rows of case changes. The order of calls is StartFrame, then for each frame StartAFrame,
 * the Add calls and AddPulseId (or DropAFrame), then MergeOnMulTh or MergeOnMulThInFrameOrder to
 * join the threads, and last Merge, which makes one row per frame. Event kinds are read back
 * separately: 0 for counters, 1 for DIO, 2 and 3 for the ADCs. The tests cover frame order,
 * refused input, empty storage, debug output and the rules that combine AND, OR and counter cases.
 */
#include "reduction/cases/VelkarisOneKwistelStorage.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

#include <gtest/gtest.h>

using velkaris_test::AfterStamp;
using velkaris_test::Captured;
using velkaris_test::EnvGuard;
using velkaris_test::Lines;

namespace {
// Merge hands over allocated rows that the caller must delete, so each is copied and then freed.
// isAnd is indexed by case number, n is the number of counter cases (0 for none), and pre is the
// case in force before the first frame.
std::vector<std::vector<UInt4> > MergeAll(VelkarisOneKwistelStorage& s, std::vector<bool> isAnd, UInt4 n,
                                          UInt4 pre = 0) {
    std::vector<std::vector<UInt4>*> t;
    EXPECT_TRUE(s.Merge(&t, isAnd, n, pre));
    std::vector<std::vector<UInt4> > out;
    for (size_t i = 0; i < t.size(); ++i) {
        out.push_back(*t[i]);
        delete t[i];
    }
    return out;
}

// The flat list has no case count, so event borders can be read only while TOFs and case numbers
// differ.
std::vector<UInt4> CasesOf(const std::vector<VelkarisOneCase>& events) {
    std::vector<UInt4> out;
    for (const VelkarisOneCase& e : events) {
        out.push_back(e.TOF);
        out.insert(out.end(), e.Cases.begin(), e.Cases.end());
    }
    return out;
}
}  // namespace

TEST(KwistelStorage, ThreadsMergeByPulseIdOrByFrameOrder) {
    VelkarisOneKwistelStorage s(2);
    s.StartFrame();
    const UInt8 big = (1ull << 32) + 7;  // 40-bit ids survive
    struct {
        UInt4 th;
        UInt8 pid;
        UInt4 tof;
    } frames[] = {{0, 1, 10}, {0, 3, 30}, {1, 2, 20}, {1, big, 40}};
    // TOF rises by 10 with the rank of the pulse id, and the clock is half the TOF. The merged
    // lists therefore show whether events and clocks moved along with their ids when the two
    // threads were interleaved.
    for (const auto& f : frames) {
        s.StartAFrame(f.th);
        EXPECT_TRUE(s.AddFilterCaseSort(f.th, 1, f.tof, {f.th + 1}));
        EXPECT_TRUE(s.AddPulseId(f.th, f.pid, 0.5 * f.tof));
    }
    EXPECT_TRUE(s.MergeOnMulTh());
    EXPECT_EQ(s.PulseIdTable, (std::vector<UInt8>{1, 2, 3, big}));
    EXPECT_EQ(s.InstClockTable, (std::vector<Double>{5, 10, 15, 20}));
    for (UInt4 i = 0; i < 4; ++i) EXPECT_EQ(s.PutMergedEvents(1, i)[0].TOF, 10 * (i + 1)) << i;

    // Equal ids: the higher thread first. In frame order: thread after thread.
    for (bool frameOrder : {false, true}) {
        // Starts the storage afresh, so frames of the round before do not mix with these four.
        s.StartFrame();
        UInt8 pids[2][2] = {{5, 9}, {5, 6}};
        for (UInt4 th = 0; th < 2; ++th) {
            for (int k = 0; k < 2; ++k) {
                s.StartAFrame(th);
                // The TOF encodes the origin as 100 x thread + frame, so 101 is the second frame
                // of thread 1. Merged by id, the two frames with id 5 give 100 and 0, then id 6
                // gives 101 and id 9 gives 1.
                s.AddFilterCaseSort(th, 1, 100 * th + k, {1});
                s.AddPulseId(th, pids[th][k]);
            }
        }
        EXPECT_TRUE(frameOrder ? s.MergeOnMulThInFrameOrder() : s.MergeOnMulTh());
        std::vector<UInt4> tofs;
        for (UInt4 i = 0; i < 4; ++i) tofs.push_back(s.PutMergedEvents(1, i)[0].TOF);
        if (frameOrder) {
            EXPECT_EQ(s.PulseIdTable, (std::vector<UInt8>{5, 9, 5, 6}));
            EXPECT_EQ(tofs, (std::vector<UInt4>{0, 1, 100, 101}));
        } else {
            EXPECT_EQ(s.PulseIdTable, (std::vector<UInt8>{5, 5, 6, 9}));
            EXPECT_EQ(tofs, (std::vector<UInt4>{100, 0, 101, 1}));
        }
    }
}

TEST(KwistelStorage, RecordingRulesAndRefusals) {
    VelkarisOneKwistelStorage s(2);
    s.StartFrame();
    EXPECT_EQ(Captured([&] { s.StartAFrame(2); }), "## _multh is larger\n");
    s.StartAFrame(0);
    EXPECT_TRUE(s.AddFilterCaseSort(0, 4, 1, {7}));  // HADC goes with LADC1
    EXPECT_TRUE(s.AddFilterCaseSort(0, 3, 2, {8}));
    // Kinds 1 to 4 are accepted, so 0 and 5 fail. Threads count from 0, which puts thread 2
    // outside a storage of two, and a thread must open a frame before it can record.
    EXPECT_FALSE(s.AddFilterCaseSort(0, 0, 3, {9}));
    EXPECT_FALSE(s.AddFilterCaseSort(0, 5, 3, {9}));
    EXPECT_FALSE(s.AddFilterCaseSort(2, 1, 3, {9}));
    EXPECT_FALSE(s.AddFilterCaseSort(1, 1, 3, {9}));  // thread 1 opened no frame
    EXPECT_FALSE(s.AddCounterCaseSort(2, 0, 1));
    EXPECT_TRUE(s.AddCounterCaseSort(0, 0, 4));
    EXPECT_FALSE(s.AddPulseId(2, 1));
    // One event repeated, one empty, one longer, one shorter again.
    for (std::vector<UInt4> c : std::vector<std::vector<UInt4> >{{3}, {3}, {}, {4, 3}, {3}})
        s.AddFilterCaseSort(0, 1, 50, c);
    s.AddPulseId(0, 11);
    // A frame without pulse id is taken back and leaves nothing behind.
    s.StartAFrame(0);
    s.AddFilterCaseSort(0, 1, 60, {5});
    // The event at TOF 60 goes with its frame, so id 11 stays the only merged frame and asking for
    // frame 1 gives nothing.
    s.DropAFrame(0);
    s.MergeOnMulTh();
    EXPECT_EQ(s.PulseIdTable, (std::vector<UInt8>{11}));
    EXPECT_EQ(CasesOf(s.PutMergedEvents(2, 0)), (std::vector<UInt4>{1, 7}));
    EXPECT_EQ(CasesOf(s.PutMergedEvents(3, 0)), (std::vector<UInt4>{2, 8}));
    EXPECT_EQ(CasesOf(s.PutMergedEvents(0, 0)), (std::vector<UInt4>{0, 4}));
    // Five calls leave two events: the repeat and the empty list add nothing, {4, 3} is kept in
    // rising order, and the shorter {3} after it adds nothing either.
    EXPECT_EQ(CasesOf(s.PutMergedEvents(1, 0)), (std::vector<UInt4>{50, 3, 50, 3, 4}));
    EXPECT_TRUE(s.PutMergedEvents(1, 1).empty());
    EXPECT_TRUE(s.PutMergedEvents(6, 0).empty());
}

TEST(KwistelStorage, MergeWithoutFramesOrTables) {
    EnvGuard quiet("VELKARIS_LOG_QUIET", NULL);
    VelkarisOneKwistelStorage s(1);
    std::vector<std::vector<UInt4>*> t;
    EXPECT_FALSE(s.Merge(NULL, {}, 0));
    // Merge refuses a NULL result pointer, and it also fails while StartFrame has not yet been
    // called.
    std::string said = Captured([&] { EXPECT_FALSE(s.Merge(&t, {}, 0)); });
    EXPECT_EQ(AfterStamp(Lines(said)[0]), "ERROR : VelkarisOneKwistelStoragi::Merge > _DIOCaseTable=NULL");
    s.StartFrame();
    // With no frame opened the merge writes to the log but still succeeds, and Merge then gives a
    // table without rows.
    std::vector<std::string> lines = Lines(Captured([&] { EXPECT_TRUE(s.MergeOnMulTh()); }));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(AfterStamp(lines[0]),
              "ERROR : VelkarisOneKwistelStorage::_MergeTableOnMulTh > _PulseIdTableMulThIndex is empty.");
    EXPECT_TRUE(s.Merge(&t, {}, 0));
    EXPECT_TRUE(t.empty());
    EXPECT_TRUE(s.PutMergedTable(0, {}, 0).empty());
}

TEST(KwistelStorage, DebugModeNamesItsSteps) {
    VelkarisOneKwistelStorage s(1);
    s.SetDebugMode(true);
    std::vector<std::string> out = Lines(Captured([&] {
        s.StartFrame();
        s.StartAFrame(0);
        s.AddPulseId(0, 1);
        s.MergeOnMulTh();
    }));
    // The clearing steps appear twice, first from StartFrame and again at the end of MergeOnMulTh,
    // which empties the per-thread tables once they are merged.
    std::vector<std::string> expected = {
        "## ClearTableMulThAll start", "## ClearTableMulThAll Clear DIO fin", "## ClearTableMulThAll Clear ADC1 fin",
        "## ClearTableMulThAll Clear ADC2 fin", "## ClearTableMulThAll Clear COUNT fin", "----Merge DIO",
        "----Merge ADC1", "----Merge ADC2", "----Merge COUNT", "----ClearTableMulThAll", "## ClearTableMulThAll start",
        "## ClearTableMulThAll Clear DIO fin", "## ClearTableMulThAll Clear ADC1 fin",
        "## ClearTableMulThAll Clear ADC2 fin", "## ClearTableMulThAll Clear COUNT fin"};
    EXPECT_EQ(out, expected);
}

// One frame per entry: (sid2, TOF, cases) filter events and (TOF, case)
// counter events, sorted on thread 0.
struct FrameSpec {
    std::vector<std::tuple<UInt4, UInt4, std::vector<UInt4> > > filters;
    std::vector<std::pair<UInt4, UInt4> > counters;
};

static void Fill(VelkarisOneKwistelStorage& s, const std::vector<FrameSpec>& frames) {
    s.StartFrame();
    // Ids rise in the order of the specs, so merging by pulse id keeps spec k as row k of the
    // result.
    UInt8 pid = 100;
    for (const FrameSpec& f : frames) {
        s.StartAFrame(0);
        for (const auto& e : f.filters) s.AddFilterCaseSort(0, std::get<0>(e), std::get<1>(e), std::get<2>(e));
        for (const auto& c : f.counters) s.AddCounterCaseSort(0, c.first, c.second);
        s.AddPulseId(0, pid++);
    }
    s.MergeOnMulTh();
}

TEST(KwistelStorage, MergeMakesCaseChanges) {
    typedef std::vector<std::vector<UInt4> > Table;
    struct Case {
        const char* name;
        // A frame without events still makes a row with the inherited case: after {3, 0, 2, 100}
        // comes {2, 0}. A repeated case adds no pair, as with counter case 1 at TOF 0 and again at
        // 70.
        std::vector<FrameSpec> frames;
        // In the AND example, case 1 is in the DIO list from TOF 100 and in the ADC list from 200,
        // so it starts at 200; it ends at 300, when the ADC list changes to case 2. Where case 1
        // is OR and case 2 is AND, case 1 starts at 100 and stays, because only one kind holds
        // case 2.
        std::vector<bool> isAnd;
        // With n = 3 and pre = 1 the start is filter case 1 with counter case 1. Filter case 2 at
        // TOF 100 gives (2 - 1) x 3 + 1 = 4, counter case 3 at 150 gives 6, and the next frame
        // starts from 6 until filter case 0 ends it at TOF 10.
        UInt4 n, pre;
        // A combined case needs both parts at the same time. Where filter case 1 ends at TOF 20
        // and the first counter case comes at 30, they do not overlap, so the row stays {0, 0}.
        Table expected;
    } cases[] = {
        {"filters only, one DIO list",
         {{{{1, 100, {2}}, {1, 300, {1}}}, {}}},
         {false, false, false},
         0,
         0,
         {{0, 0, 2, 100, 1, 300}}},
        {"case in force carries into the next frame",
         {{{{1, 100, {2}}}, {}}, {{}, {}}, {{{1, 0, {1}}}, {}}},
         {false, false, false},
         0,
         3,
         // Two pairs at TOF 0: the second covers the whole frame.
         {{3, 0, 2, 100}, {2, 0}, {2, 0, 1, 0}}},
        {"counters only",
         {{{}, {{50, 2}}}, {{}, {}}, {{}, {{0, 1}, {70, 1}}}},
         {},
         2,
         1,
         {{1, 0, 2, 50}, {2, 0}, {2, 0, 1, 0}}},
        {"AND case needs every kind of the frame",
         {{{{1, 100, {1}}, {2, 200, {1}}, {2, 300, {2}}}, {}}},
         {true, true, true},
         0,
         0,
         {{0, 0, 1, 200, 0, 300}}},
        {"OR case wins over an AND case of another kind",
         {{{{1, 100, {1}}, {2, 200, {2}}}, {}}},
         {true, false, true},
         0,
         0,
         {{0, 0, 1, 100}}},
        // Filter case g and counter case f combine into (g - 1) x N + f.
        {"filters with counters",
         {{{{1, 100, {2}}}, {{0, 1}, {150, 3}}}, {{{1, 10, {0}}}, {{20, 2}}}},
         {false, false, false},
         3,
         1,
         {{1, 0, 4, 100, 6, 150}, {6, 0, 0, 10}}},
        // No filter case (or no counter case) gives no combined case, also
        // after the other list is used up.
        {"no filter case with counters",
         {{{{1, 10, {1}}, {1, 20, {0}}}, {{30, 1}}}},
         {false, false},
         2,
         0,
         {{0, 0}}},
        {"counters configured but never a counter case",
         {{{{1, 100, {2}}}, {}}},
         {false, false, false},
         3,
         0,
         {{0, 0}}},
        {"no cases at all", {{{}, {}}, {{}, {}}}, {}, 0, 0, {{0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        VelkarisOneKwistelStorage s(1);
        Fill(s, c.frames);
        EXPECT_EQ(MergeAll(s, c.isAnd, c.n, c.pre), c.expected) << c.name;
    }
}
