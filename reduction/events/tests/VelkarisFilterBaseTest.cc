/*
 * Checks the base filter by itself: its neutral answers, its hold on the case table, and how it
 * resolves frames in which the case changes partway. Tests put a table straight into
 * filterCaseTable, which leaves the filter to free it, then call an operation and compare the
 * lists or the printed lines. Lists hold pairs of case and threshold in clock ticks. The ambiguity
 * mode and TOF range have to be set before CheckAmbiguousFrame, which applies them to the table.
 */
#include "reduction/events/VelkarisFilterBase.hh"
#include "reduction/events/tests/EventsTestSupport.hh"

using namespace velkaris_test;
using namespace velkaris_events_test;

namespace {

class FilterBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.Set(VELKARIS_DEFINE_LOG_QUIET, NULL);
        VelkarisCheckLogQuiet();
    }
    void TearDown() override { f.Clear(); }
    EnvGuard env;
    VelkarisFilterBase f;
};

TEST_F(FilterBaseTest, DefaultsAndNeutralVirtuals) {
    EXPECT_FALSE(f.isFilterReady);
    EXPECT_EQ(f.numOfCases, 1u);
    EXPECT_EQ(f.PutNumOfCases(), 1u);
    EXPECT_EQ(f.filterCaseTable, nullptr);
    EXPECT_TRUE(f.filterPulseIdList.empty());
    EXPECT_EQ(f.PutAmbiguityMode(), 0u);
    EXPECT_TRUE(f.PutAmbiguityTofRange().empty());

    EXPECT_TRUE(f.PutListOfCases().empty());
    EXPECT_EQ(f.ReadCaseEvent(0, {"a.edb"}, {"a.t0b"}), -1);
    EXPECT_EQ(f.ReadCaseInfoFile("/nonexistent/case.xml"), 0);
    EXPECT_EQ(f.ReadCaseEventFiles(0, {}, {}), 0);
    EXPECT_FALSE(f.isTimeSlicing());
    List l{3};
    Double tof = 12.5;
    // Even a one-entry list gives 0, since placing events is left to derived filters.
    EXPECT_EQ(f.GetCaseFromTof(0, &tof, &l), 0u);
    EXPECT_EQ(tof, 12.5);
    f.MakeFilterTables();
    f.MakeTimeSlicingCases({1, 2}, {0.0, 0.04});
    f.SetTimeSlicing({0.0, 1.0});
    EXPECT_EQ(f.filterCaseTable, nullptr);
    EXPECT_EQ(f.numOfCases, 1u);
}

TEST_F(FilterBaseTest, WithoutTableTheTableOperationsReportAndChangeNothing) {
    std::string out = Captured([&] {
        f.DumpCaseTable();
        f.SetAmbiguityMode(1);
        f.CheckAmbiguousFrame();
    });
    std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), 2u) << out;
    EXPECT_EQ(AfterStamp(lines[0]), "ERROR : VelkarisFileterBase::DumpCaseTable > No CaseTable.");
    EXPECT_EQ(AfterStamp(lines[1]), "ERROR : VelkarisFilterBase::CheckAmbigousFrame >> No CaseTable.");
    EXPECT_EQ(f.filterCaseTable, nullptr);
}

TEST_F(FilterBaseTest, DumpPrintsOneLinePerExistingList) {
    // A frame with no list prints nothing but still uses up its number, while an empty list prints
    // a line with nothing after the equals sign.
    f.filterCaseTable = MakeTable({{1, 0}, {NONE}, {}, {2, 0}, {4, 0, 5, 300}});
    std::vector<std::string> lines = Lines(Captured([&] { f.DumpCaseTable(); }));
    EXPECT_EQ(lines, (std::vector<std::string>{"frameNo = 0 case = 1,0", "frameNo = 2 case = ",
                                               "frameNo = 3 case = 2,0", "frameNo = 4 case = 4,0,5,300"}));
}

TEST_F(FilterBaseTest, ClearDeletesTableAndPulseIdsButKeepsReadiness) {
    f.filterCaseTable = MakeTable({{1, 0}, {NONE}});
    f.filterPulseIdList = {7, 8};
    f.isFilterReady = true;
    f.numOfCases = 4;
    // Clear drops just the table and the pulse ids; InitializeBase further down also resets
    // readiness, the case count and the ambiguity settings.
    f.Clear();
    EXPECT_EQ(f.filterCaseTable, nullptr);
    EXPECT_TRUE(f.filterPulseIdList.empty());
    EXPECT_TRUE(f.isFilterReady);
    EXPECT_EQ(f.numOfCases, 4u);
    f.Clear();  // a second clear is harmless
    f.SetAmbiguityMode(2);
    f.SetAmbiguityTofRange({1.0, 2.0});
    f.filterCaseTable = MakeTable({{3, 0}});
    f.filterPulseIdList = {9};
    f.InitializeBase();  // frees the table it still holds (the leak checker sees it)
    EXPECT_EQ(f.filterCaseTable, nullptr);
    EXPECT_TRUE(f.filterPulseIdList.empty());
    EXPECT_FALSE(f.isFilterReady);
    EXPECT_EQ(f.numOfCases, 1u);
    EXPECT_EQ(f.PutAmbiguityMode(), 0u);
    EXPECT_TRUE(f.PutAmbiguityTofRange().empty());
}

struct AmbiguityCase {
    const char* name;
    UInt4 mode;
    std::vector<Double> window;  // microseconds; empty: the whole frame
    std::vector<List> before;
    std::vector<List> after;
};

// A second pair at threshold 0 does not make a frame ambiguous, so modes 1 and 2 keep 2,0,3,0.
// Mode 2 counts pairs, not time: in 0,0,0,10,4,20 case 4 holds from tick 20 on, yet 0 wins two to
// one.
TEST_F(FilterBaseTest, AmbiguousFramesAreResolvedByMode) {
    // Window limits are in microseconds and thresholds in ticks of 0.025 us, so 100 to 200 us
    // means 4000 to 8000, both ends included: 4000 moves its frame to case 6 and 8000 to case 7,
    // while 3999 and 8001 change nothing. In the default window a change at 2000000 ticks, 50000
    // us, comes too late.
    const std::vector<AmbiguityCase> cases = {
        {"mode 0 keeps everything", 0, {}, {{2, 0, 3, 120}, {1}}, {{2, 0, 3, 120}, {1}}},
        {"mode 4 acts as 0", 4, {}, {{2, 0, 3, 120}}, {{2, 0, 3, 120}}},
        {"mode 1 drops ambiguous frames",
         1,
         {},
         {{2, 0}, {2, 0, 3, 0}, {2, 0, 3, 120}, {2, 0, 3, 120, 1, 300}, {NONE}, {5}},
         {{2, 0}, {2, 0, 3, 0}, {0, 0}, {0, 0}, {NONE}, {5}}},
        {"mode 2 takes the majority, the smaller case on a tie",
         2,
         {},
         {{2, 0, 3, 120, 2, 300}, {3, 0, 2, 50}, {0, 0, 0, 10, 4, 20}, {2, 0, 3, 0}, {6, 0}, {}},
         {{2, 0}, {2, 0}, {0, 0}, {2, 0, 3, 0}, {6, 0}, {0, 0}}},
        {"mode 3 carries the case over, default window",
         3,
         {},
         {{1, 0}, {1, 0, 2, 4000}, {2, 0, 1, 2000000}, {1, 0, 3, 10}},
         {{1, 0}, {2, 0}, {2, 0}, {3, 0}}},
        {"mode 3: a threshold below the window keeps the carried case",
         3,
         {100.0, 200.0},
         {{1, 0}, {1, 0, 5, 3999}, {5, 0, 6, 4000}, {6, 0, 7, 8000}, {7, 0, 8, 8001}},
         {{1, 0}, {1, 0}, {6, 0}, {7, 0}, {7, 0}}},
        {"mode 3: one entry, two pairs ending at 0, a different first case",
         3,
         {},
         {{4}, {4, 0, 2, 0}, {7, 0, 1, 50}, {NONE}, {}},
         {{4, 0}, {2, 0}, {7, 0}, {NONE}, {}}},
    };
    for (const AmbiguityCase& c : cases) {
        // A new filter for each case keeps modes, windows and tables from passing on to the next.
        VelkarisFilterBase g;
        g.SetAmbiguityMode(c.mode);
        g.SetAmbiguityTofRange(c.window);
        g.filterCaseTable = MakeTable(c.before);
        g.CheckAmbiguousFrame();
        EXPECT_EQ(TableLists(g.filterCaseTable), c.after) << c.name;
    }  // the destructor frees what is left
}

TEST_F(FilterBaseTest, ModeThreeIgnoresATrailingEntryWithoutThreshold) {
    // Malformed odd lists must not be read past their end.
    f.SetAmbiguityMode(3);
    // The 9 has no threshold and is dropped, so that frame keeps case 1. In the last frame 3
    // already differs from the carried 1 at threshold 0 and wins over the later 4.
    f.filterCaseTable = MakeTable({{1, 0}, {1, 0, 9}, {3, 0, 4, 10, 5}});
    f.CheckAmbiguousFrame();
    EXPECT_EQ(TableLists(f.filterCaseTable), (std::vector<List>{{1, 0}, {1, 0}, {3, 0}}));
}

}  // namespace
