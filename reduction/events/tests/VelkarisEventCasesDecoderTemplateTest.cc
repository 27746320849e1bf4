/*
 * Tests the decoder that gives neutron frames the case lists found in trigger events. The decoder
 * holds a T0 tools object and a filter, both chosen by template arguments; with fakes for them a
 * test sets the neutron pulse ids and the filter's answer, calls ReadCaseEvent and compares the
 * case table. Within that call the filter builds its own table, ambiguous frames are resolved, and
 * the result is aligned with the neutron T0s. Further tests cover the TOF shift, the frame counts
 * per case, and T0 index files written through EventDataCreator.
 */
#include "reduction/events/EventDataCreator.hh"
#include "reduction/events/T0TreatToolsNodrik.hh"
#include "reduction/events/VelkarisEventCasesDecoderBase.hh"
#include "reduction/events/VelkarisEventCasesDecoderTemplate.hh"
#include "reduction/events/tests/EventsTestSupport.hh"

#include <cmath>

using namespace velkaris_test;
using namespace velkaris_events_test;

namespace {

// T0 tools whose lists a test sets directly; the template calls these
// non-virtual queries on its own T0 tools type.
class FakeT0Tools : public T0TreatToolsBase {
public:
    // A lone 0 stands for no T0 information; the decoder then leaves its case table as it is.
    std::vector<UInt8> pulseIds{0};
    std::vector<UInt8> t0Index{0};
    std::vector<UInt8> PutPulseId() { return pulseIds; }
    std::vector<UInt8> PutT0Index() { return t0Index; }
    void Set(const std::vector<UInt8>& pids) {
        pulseIds = pids;
        t0Index.clear();
        // Made-up positions 0, 100, 200 and so on keep the index as long as the pulse id list.
        for (size_t i = 0; i < pids.size(); ++i) t0Index.push_back(i * 100);
    }
};

// A filter that answers as configured and places TOFs by the pair rule.
class FakeFilter : public VelkarisFilterBase {
public:
    // Returned by both event readers. A negative value also keeps them from installing the next
    // table, while 0 counts as success.
    Int4 readResult = 0;
    Int4 infoResult = 0;
    UInt4 infoCases = 1;
    bool slicing = false;
    // Installed by the next successful read, so it has to be filled before that call.
    std::vector<List> nextTable;
    std::vector<UInt8> nextPulseIds;
    std::vector<std::vector<UInt8> > t0ListsSeen;
    std::vector<UInt8> slicingPids;
    std::vector<Double> slicingSecs;
    int calls = 0;

    ~FakeFilter() { Clear(); }
    Int4 ReadCaseEvent(UInt4, std::vector<std::string>, std::vector<std::string>) override {
        ++calls;
        if (readResult >= 0) Install();
        return readResult;
    }
    Int4 ReadCaseEventFiles(UInt4, std::vector<std::string>, std::vector<std::vector<UInt8> > t0) override {
        ++calls;
        t0ListsSeen = t0;
        if (readResult >= 0) Install();
        return readResult;
    }
    Int4 ReadCaseInfoFile(std::string) override {
        if (infoResult >= 0) numOfCases = infoCases;
        return infoResult;
    }
    UInt4 GetCaseFromTof(UInt4, Double* tof, std::vector<UInt4>* l) override {
        // The list holds pairs of case and threshold in clock ticks. Searching from the last pair
        // back lets the latest threshold already reached win, and stopping below 2 keeps the
        // unsigned k from wrapping. For 2,0,3,40000 a TOF of 1000 us is 40000 ticks and gives case
        // 3.
        for (size_t k = l->size(); k >= 2; k -= 2)
            if (*tof / YXA_NODRIK_CLOCK_MICROSEC >= (*l)[k - 1]) return (*l)[k - 2];
        return 0;
    }
    bool isTimeSlicing() override { return slicing; }
    void MakeTimeSlicingCases(std::vector<UInt8> pids, std::vector<Double> secs) override {
        slicingPids = pids;
        slicingSecs = secs;
        Install();
    }
    void SetTimeSlicing(std::vector<Double> w) override { numOfCases = static_cast<UInt4>(w.size() / 2); }
    void Install() {
        // The old table belongs to the filter and must be freed before the pointer is replaced.
        Clear();
        filterCaseTable = MakeTable(nextTable);
        filterPulseIdList = nextPulseIds;
        // Clear does not touch this flag, and CheckCaseTableWithT0Index builds nothing while it is
        // false.
        isFilterReady = true;
    }
    void SetAmbiguity(UInt4 mode) { _AmbiguityMode = mode; }
};

typedef VelkarisEventCasesDecoderTemplate<FakeT0Tools, FakeFilter> Decoder;
typedef VelkarisEventCasesDecoderTemplate<T0TreatToolsBase, VelkarisFilterBase> Generic;

class CasesDecoderTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // A quiet setting left in the environment would hide the messages that tests compare, so
        // it is removed before the logger looks at it again.
        env.Set(VELKARIS_DEFINE_LOG_QUIET, NULL);
        VelkarisCheckLogQuiet();
    }
    EnvGuard env;
};

TEST_F(CasesDecoderTest, GenericInstanceNeverMakesATable) {
    Generic g;
    EXPECT_EQ(g.PutCaseTable(), nullptr);
    EXPECT_EQ(g._NumOfCases, 1u);
    EXPECT_TRUE(g.isCheckedPulseId);
    EXPECT_EQ(g._pixelPositionVect, nullptr);
    EXPECT_FALSE(g.PutFilter()->isFilterReady);
    g.ReadCaseInfoFile("/nonexistent/caseinfo.xml");
    EXPECT_EQ(g._NumOfCases, 1u) << "the base filter answers 0 and has one case";
    std::string out;
    // The base filter answers -1 here, which makes the decoder report an error and make no table.
    out = Captured([&] { g.ReadCaseEvent(0, {"a.edb"}, {"a.t0b"}); });
    EXPECT_EQ(AfterStamp(Lines(out).at(0)), "ERROR : ReadCaseEvent :: _FF->ReadCaseEvent return minus.");
    g.CheckCaseTableWithT0Index();
    // This time the base filter answers 0, but it was never made ready, so there is still no
    // table.
    g.ReadCaseEventFiles(0, {}, {});
    EXPECT_EQ(g.PutCaseTable(), nullptr);
    EXPECT_EQ(g.PutT0Index(), (std::vector<UInt8>{0}));
    EXPECT_EQ(g.PutPulseId(), (std::vector<UInt8>{0}));
    EXPECT_TRUE(g.PutMeasPeriodFromT0().empty());
    EXPECT_TRUE(g.PutListOfCases().empty());
    // Without a table the result is a single entry of 1, not one counter per case.
    EXPECT_EQ(g.PutNumOfT0ListInCases(), (std::vector<UInt4>{1}));
    // Both overloads answer 0 for a missing file too, so the return value does not tell whether an
    // index was read.
    Captured([&] { EXPECT_EQ(g.ReadT0IndexEventFile(dir + "/missing.t0b"), 0); });
    Captured([&] { EXPECT_EQ(g.ReadT0IndexEventFile(std::vector<std::string>{dir + "/missing.t0b"}, 2), 0); });
    EXPECT_TRUE(g.SetRangeOfSingleTimeSlicing(10.0, 20.0));
    Double tof = 123.0;
    List l{4, 0, 5, 10};
    EXPECT_EQ(g.GetCaseFromTof(0, &tof, &l), 0u) << "the base filter places no event";
    UInt4 pixel = 1, c = 1;
    EXPECT_EQ(g.CalcIncrementPosi(&tof, &pixel, &c), 123.0);
}

struct AlignCase {
    const char* name;
    bool byPulseId;
    std::vector<UInt8> neutronPids;
    std::vector<UInt8> filterPids;
    std::vector<List> filterTable;
    std::vector<List> expected;
};

// By pulse id, the table gets one entry per neutron T0, and a T0 without a trigger frame of the
// same id gets [0, 0]: ids 10 to 13 against 11 and 13 fill only the second and fourth. By
// position, ids are ignored and the length is the smaller of neutron T0s minus one and trigger
// frames: 5 and 10 give 4, 5 and 2 give 2. The last T0 is left out there because it only closes
// the list.
TEST_F(CasesDecoderTest, CaseTableIsAlignedWithTheNeutronT0s) {
    const std::vector<AlignCase> cases = {
        {"gaps in the trigger frames", true, {10, 11, 12, 13}, {11, 13}, {{1, 0}, {2, 0}},
         {{0, 0}, {1, 0}, {0, 0}, {2, 0}}},
        {"trigger frames before the neutron frames are skipped", true, {10, 11}, {5, 6, 11}, {{4, 0}, {5, 0}, {6, 0}},
         {{0, 0}, {6, 0}}},
        {"neutron frames after the last trigger frame", true, {1, 2, 3}, {1}, {{3, 0}}, {{3, 0}, {0, 0}, {0, 0}}},
        {"a trigger frame without a list gives none", true, {1, 2}, {1, 2}, {{NONE}, {2, 0, 3, 40}},
         {{0, 0}, {2, 0, 3, 40}}},
        {"by position: T0 entries minus one", false, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}},
         {{1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {"by position: fewer trigger frames", false, {1, 2, 3, 4, 5}, {1, 2}, {{1, 0}, {2, 0}}, {{1, 0}, {2, 0}}},
    };
    for (const AlignCase& c : cases) {
        Decoder d;
        // Has to be set before the read, because ReadCaseEvent does the alignment itself.
        d.isCheckedPulseId = c.byPulseId;
        d.PutT0TreatTools()->Set(c.neutronPids);
        d.PutFilter()->nextTable = c.filterTable;
        d.PutFilter()->nextPulseIds = c.filterPids;
        Captured([&] { d.ReadCaseEvent(0, {"trig.edb"}, {"trig.t0b"}); });
        ASSERT_NE(d.PutCaseTable(), nullptr) << c.name;
        EXPECT_EQ(TableLists(d.PutCaseTable()), c.expected) << c.name;
    }
}

TEST_F(CasesDecoderTest, CountMismatchWarnsAndAmbiguousFramesAreResolvedFirst) {
    Decoder d;
    d.PutT0TreatTools()->Set({10, 11, 12, 13});
    d.PutFilter()->SetAmbiguity(1);
    d.PutFilter()->nextTable = {{1, 0, 2, 50}, {2, 0}};
    d.PutFilter()->nextPulseIds = {11, 13};
    std::vector<std::string> lines = Lines(Captured([&] { d.ReadCaseEvent(0, {}, {}); }));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(AfterStamp(lines[0]),
              "Warning : VelkarisEventCasesDecoderTemplate >> CheckCaseTableWithT0Index >> WARNING!! ");
    EXPECT_EQ(lines[1], "                  The number of T0 in Neutron Event files is different from that of Case Table");
    EXPECT_EQ(lines[2], "                  [Neutron, Case]=[4,2]");
    // Mode 1 turns the list 1,0,2,50 of pulse 11 into [0, 0] before the alignment, so it ends up
    // like pulses 10 and 12, which have no trigger frame at all.
    EXPECT_EQ(TableLists(d.PutCaseTable()), (std::vector<List>{{0, 0}, {0, 0}, {0, 0}, {2, 0}}));
    // Sizes that agree (one closing T0 more than trigger frames) say nothing.
    d.PutT0TreatTools()->Set({11, 13, 14});
    EXPECT_EQ(Captured([&] { d.CheckCaseTableWithT0Index(); }), "");
}

TEST_F(CasesDecoderTest, NoT0InformationLeavesTheTable) {
    Decoder d;
    d.PutT0TreatTools()->Set({1, 2});
    d.PutFilter()->nextTable = {{1, 0}, {2, 0}};
    d.PutFilter()->nextPulseIds = {1, 2};
    Captured([&] { d.ReadCaseEvent(0, {}, {}); });
    std::vector<std::vector<UInt4>*>* before = d.PutCaseTable();
    ASSERT_NE(before, nullptr);
    // The T0 index still has two entries, so it is the lone pulse id that stops the work.
    d.PutT0TreatTools()->pulseIds = {0};
    std::vector<std::string> lines = Lines(Captured([&] { d.CheckCaseTableWithT0Index(); }));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(AfterStamp(lines[0]), "ERROR : VelkarisEventCasesDecoderTemplate >> No T0 Index Information, nothing to do.");
    // The address is compared as well as the lists, to show that the table was left alone and not
    // rebuilt.
    EXPECT_EQ(d.PutCaseTable(), before);
    EXPECT_EQ(TableLists(d.PutCaseTable()), (std::vector<List>{{1, 0}, {2, 0}}));
}

TEST_F(CasesDecoderTest, FailedOrUnreadyFiltersKeepTheOldTable) {
    Decoder d;
    d.PutT0TreatTools()->Set({1, 2, 3});
    d.PutFilter()->nextTable = {{1, 0}, {2, 0}};
    d.PutFilter()->nextPulseIds = {1, 2};
    Captured([&] { d.ReadCaseEvent(0, {}, {}); });
    std::vector<List> built = TableLists(d.PutCaseTable());
    // The fake keeps its earlier table and stays ready after a negative answer, so the decoder has
    // to stop on the return value alone.
    d.PutFilter()->readResult = -1;
    std::string out = Captured([&] { d.ReadCaseEvent(0, {}, {}); });
    EXPECT_EQ(AfterStamp(Lines(out).at(0)), "ERROR : ReadCaseEvent :: _FF->ReadCaseEvent return minus.");
    EXPECT_EQ(TableLists(d.PutCaseTable()), built);
    EXPECT_EQ(Captured([&] { d.ReadCaseEventFiles(0, {}, {}); }), "") << "a negative answer is silent here";
    EXPECT_EQ(TableLists(d.PutCaseTable()), built);
    d.PutFilter()->isFilterReady = false;
    // Pulses 7 and 8 match no trigger id and would give two [0, 0] lists, so an unchanged table
    // shows that the unready filter was refused first.
    d.PutT0TreatTools()->Set({7, 8});
    d.CheckCaseTableWithT0Index();
    EXPECT_EQ(TableLists(d.PutCaseTable()), built);
}

TEST_F(CasesDecoderTest, ReadyFilterWithoutTableGivesFramesNoCase) {
    for (bool byPulseId : {true, false}) {
        Decoder d;
        d.isCheckedPulseId = byPulseId;
        d.PutT0TreatTools()->Set({1, 2, 3});
        FakeFilter* f = d.PutFilter();
        // The ids and the flag are set by hand while filterCaseTable stays null, a state that
        // Install does not produce.
        f->filterPulseIdList = {1, 2};
        f->isFilterReady = true;
        Captured([&] { d.CheckCaseTableWithT0Index(); });
        ASSERT_NE(d.PutCaseTable(), nullptr);
        // By pulse id each of the three T0s gets an entry; by position the smaller of 3 - 1 and 2
        // trigger ids gives two.
        const std::vector<List> expected(byPulseId ? 3 : 2, List{0, 0});
        EXPECT_EQ(TableLists(d.PutCaseTable()), expected) << byPulseId;
    }
}

TEST_F(CasesDecoderTest, ClearByIndex) {
    Decoder d;
    d.PutT0TreatTools()->Set({1, 2});
    d.PutFilter()->nextTable = {{1, 0}};
    d.PutFilter()->nextPulseIds = {1};
    Captured([&] { d.ReadCaseEvent(0, {}, {}); });
    ASSERT_NE(d.PutCaseTable(), nullptr);
    // Index 2 leaves the case table alone, while 1 and 0 both drop it.
    d.Clear(2);
    EXPECT_NE(d.PutCaseTable(), nullptr);
    d.Clear(1);
    EXPECT_EQ(d.PutCaseTable(), nullptr);
    Captured([&] { d.ReadCaseEvent(0, {}, {}); });
    d.Clear(0);
    EXPECT_EQ(d.PutCaseTable(), nullptr);
    // Clearing again when there is no table must do no harm.
    d.Clear(0);
}

TEST_F(CasesDecoderTest, CaseOfAnEventAndTheTofShift) {
    Decoder d;
    List single{3}, pairs{2, 0, 3, 40000};
    Double tof = 999.9;
    EXPECT_EQ(d.GetCaseFromTof(0, &tof, &pairs), 2u);
    // 40000 ticks of 0.025 us put the threshold at 1000 us, and a TOF equal to it already belongs
    // to case 3.
    tof = 1000.0;
    EXPECT_EQ(d.GetCaseFromTof(0, &tof, &pairs), 3u);
    EXPECT_EQ(tof, 1000.0) << "no shift without shift tables";
    // The fake filter would read through the null list, so the decoder has to answer 0 without
    // asking it.
    EXPECT_EQ(d.GetCaseFromTof(0, &tof, nullptr), 0u);

    std::vector<Double> p0{3.0, 0.0, 0.0}, p1{0.0, 4.0, 3.0};
    std::vector<std::vector<Double>*> positions{&p0, &p1, nullptr};
    std::vector<Double> L1{9.0}, shift{2.0};
    // The single L1 and shift values are spread over all three pixels. L2 is the length of the
    // position vector, so 0, 4, 3 gives 5, and a null position counts as 0. The decoder keeps the
    // address of the positions, not a copy.
    d.SetParamsForShiftTof(&positions, &L1, &shift);
    EXPECT_EQ(d._pixelPositionVect, &positions);
    EXPECT_EQ(d.PutL2OfPixel(), (std::vector<Double>{3.0, 5.0, 0.0}));
    EXPECT_EQ(d.PutL1OfPixel(), (std::vector<Double>{9.0, 9.0, 9.0}));
    EXPECT_EQ(d.PutT0ShiftOfPixel(), (std::vector<Double>{2.0, 2.0, 2.0}));
    // The shifted TOF is TOF * L2 / (L1 + L2) - shift: 1200 * 3 / 12 - 2 = 298.
    EXPECT_DOUBLE_EQ(d.ShiftTofAtSample(1200.0, 0), 298.0);
    EXPECT_DOUBLE_EQ(d.ShiftTofAtSample(1400.0, 1), 1400.0 * 5.0 / 14.0 - 2.0);
    EXPECT_DOUBLE_EQ(d.ShiftTofAtSample(1200.0, 2), -2.0) << "no position: L2 = 0";
    EXPECT_EQ(d.ShiftTofAtSample(1200.0, 3), 1200.0) << "beyond the positions";

    tof = 1200.0;
    // The decoder answers one-entry lists itself; the fake filter finds no pair in them and would
    // give 0.
    EXPECT_EQ(d.GetCaseFromTof(0, &tof, &single), 3u);
    EXPECT_EQ(tof, 1200.0) << "a one-entry list never shifts";
    tof = 1200.0;
    // Unshifted, 1200 us is past the 1000 us threshold and would give case 3, so the shift must
    // come before the lookup.
    EXPECT_EQ(d.GetCaseFromTof(0, &tof, &pairs), 2u) << "298 us is below the threshold";
    EXPECT_DOUBLE_EQ(tof, 298.0) << "the caller sees the shifted TOF";
    UInt4 pixel = 0, c = 0;
    // The TOF is taken as it stands; a second shift would give 298 * 3 / 12 - 2 = 72.5.
    EXPECT_DOUBLE_EQ(d.CalcIncrementPosi(&tof, &pixel, &c), 298.0);
}

TEST_F(CasesDecoderTest, ShiftParametersAcceptedOrRefused) {
    std::vector<Double> a{1, 0, 0}, b{0, 2, 0};
    std::vector<std::vector<Double>*> two{&a, &b}, none;
    std::vector<Double> one{10.0}, perPixel{10.0, 20.0}, three{1, 2, 3}, zeroL1{0.0};
    Decoder d;
    // L1 and shift may each have one value for all pixels or one value per pixel.
    d.SetParamsForShiftTof(&two, &perPixel, &one);
    EXPECT_EQ(d.PutL1OfPixel(), (std::vector<Double>{10.0, 20.0}));
    EXPECT_EQ(d.PutT0ShiftOfPixel(), (std::vector<Double>{10.0, 10.0}));

    struct Refused {
        const char* name;
        std::vector<std::vector<Double>*>* pos;
        std::vector<Double>* l1;
        std::vector<Double>* shift;
    };
    for (const Refused& r : std::vector<Refused>{{"three L1 values for two pixels", &two, &three, &one},
                                                 {"three shifts for two pixels", &two, &one, &three},
                                                 {"no positions", nullptr, &one, &one},
                                                 {"no L1 list", &two, nullptr, &one},
                                                 {"no shift list", &two, &one, nullptr}}) {
        // Good parameters go in first, so the empty lists below show that a refusal also wipes
        // what was set before.
        d.SetParamsForShiftTof(&two, &perPixel, &one);
        d.SetParamsForShiftTof(r.pos, r.l1, r.shift);
        EXPECT_TRUE(d.PutL2OfPixel().empty()) << r.name;
        EXPECT_TRUE(d.PutL1OfPixel().empty()) << r.name;
        EXPECT_TRUE(d.PutT0ShiftOfPixel().empty()) << r.name;
        EXPECT_EQ(d._pixelPositionVect, nullptr) << r.name;
    }
    // An empty position list is accepted, not refused: its address is kept, and pixel 0 then lies
    // beyond the positions.
    d.SetParamsForShiftTof(&none, &one, &one);
    EXPECT_EQ(d._pixelPositionVect, &none);
    EXPECT_TRUE(d.PutL2OfPixel().empty());
    EXPECT_EQ(d.ShiftTofAtSample(50.0, 0), 50.0);
    // L1 + L2 = 0 leaves the TOF alone instead of dividing by zero.
    std::vector<std::vector<Double>*> origin{nullptr};
    // The null position gives L2 = 0 and L1 is 0 too. The result stays 50, so the shift of 10 is
    // not subtracted either.
    d.SetParamsForShiftTof(&origin, &zeroL1, &one);
    EXPECT_EQ(d.ShiftTofAtSample(50.0, 0), 50.0);
}

TEST_F(CasesDecoderTest, FramesPerCase) {
    Decoder d;
    d.PutFilter()->infoCases = 3;
    d.ReadCaseInfoFile("case.xml");
    EXPECT_EQ(d._NumOfCases, 3u);
    d.PutT0TreatTools()->Set({1, 2, 3, 4, 5, 6});
    // At 0.5 us, or 20 ticks, frames 3 and 6 count for case 0, frame 1 for case 1, and frames 2
    // and 4 for case 2.
    d.PutFilter()->nextTable = {{1}, {2, 0}, {0, 0}, {2, 0, 3, 40}, {7, 0}, {NONE}};
    d.PutFilter()->nextPulseIds = {1, 2, 3, 4, 5, 6};
    Captured([&] { d.ReadCaseEvent(0, {}, {}); });
    // Frame 6 has no trigger list: [0, 0]; case 7 is beyond the counters.
    EXPECT_EQ(d.PutNumOfT0ListInCases(0.5), (std::vector<UInt4>{2, 1, 2, 0}));
    // 1.0 us is 40 ticks, which reaches the second threshold of frame 4 and moves it from case 2
    // to case 3.
    EXPECT_EQ(d.PutNumOfT0ListInCases(1.0), (std::vector<UInt4>{2, 1, 1, 1}));
    // With a shift every frame starts again from the given TOF.
    std::vector<Double> p{1.0, 0.0, 0.0};
    std::vector<std::vector<Double>*> pos{&p};
    std::vector<Double> L1{1.0}, shift{-0.5};
    // The shifted TOF is 1.0 * 1 / (1 + 1) + 0.5 = 1.0, so the expected counts equal those without
    // a shift.
    d.SetParamsForShiftTof(&pos, &L1, &shift);
    EXPECT_EQ(d.PutNumOfT0ListInCases(1.0), (std::vector<UInt4>{2, 1, 1, 1}));

    // A failed read falls back to one case and does not keep the earlier 3.
    d.PutFilter()->infoResult = -1;
    d.ReadCaseInfoFile("bad.xml");
    EXPECT_EQ(d._NumOfCases, 1u);
    // Four limits make two time windows, and the decoder takes over the filter's count of 2.
    d.SetTimeSlicing({0, 10, 10, 20});
    EXPECT_EQ(d._NumOfCases, 2u);
}

class CasesDecoderFileTest : public CasesDecoderTest {
protected:
    // A Nodrik event file of pulses 10 to 14 and its T0 index file.
    std::string MakeIndex(const std::string& name) {
        const std::string script = Path(name + ".txt");
        WriteBytes(script, "k:10:100\nn:500\nk\nn:600\nk\nk\nk\n");
        const std::string edb = Path(name + ".edb"), trig = Path(name + "_trig.edb"), t0b = Path(name + ".t0b");
        Captured([&] {
            EventDataCreator c;
            // The order is fixed: the event file must exist before it is scanned, and the scan
            // fills the lists that are then saved.
            c.output(script, edb, trig);
            T0TreatToolsNodrik tt;
            tt.readOrgEvent(std::vector<std::string>{edb});
            tt.saveT0IndexEvent(t0b);
        });
        return t0b;
    }
};

TEST_F(CasesDecoderFileTest, IndexFilesAndTimeSlicing) {
    const std::string t0b = MakeIndex("run");
    VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik, FakeFilter> d;
    Captured([&] { EXPECT_EQ(d.ReadT0IndexEventFile(t0b), 0); });
    const std::vector<UInt8> pids = d.PutPulseId();
    ASSERT_GE(pids.size(), 5u);
    EXPECT_EQ(std::vector<UInt8>(pids.begin(), pids.begin() + 5), (std::vector<UInt8>{10, 11, 12, 13, 14}));
    EXPECT_EQ(d.PutT0Index().size(), pids.size());

    // Time slicing builds the table from the T0 index alone, frame by frame.
    FakeFilter* f = d.PutFilter();
    f->slicing = true;
    // There are at least five T0s but four lists, and just these four come out, so the frames are
    // matched by place and not by pulse id.
    f->nextTable = {{1}, {1}, {0}, {2}};
    f->nextPulseIds = {10, 11, 12, 13};
    Captured([&] { d.ReadCaseEvent(0, {"unused.edb"}, {t0b}); });
    EXPECT_EQ(f->calls, 0) << "no trigger events are read";
    EXPECT_EQ(f->slicingPids, d.PutT0TreatTools()->putVectorPulseId());
    EXPECT_EQ(f->slicingSecs, d.PutT0TreatTools()->putT0SecVector());
    EXPECT_EQ(TableLists(d.PutCaseTable()), (std::vector<List>{{1}, {1}, {0}, {2}}));

    // One T0 list per index file reaches the filter.
    f->slicing = false;
    f->nextTable = {{1, 0}};
    f->nextPulseIds = {10};
    const std::string t0b2 = MakeIndex("run2");
    Captured([&] { d.ReadCaseEventFiles(0, {"a.edb", "b.edb"}, {t0b, t0b2}); });
    ASSERT_EQ(f->t0ListsSeen.size(), 2u);
    // Both index files come from the same script, so their T0 lists must be equal.
    EXPECT_EQ(f->t0ListsSeen[0], f->t0ListsSeen[1]);
    EXPECT_EQ(f->t0ListsSeen[0], d.PutT0Index());
    ASSERT_NE(d.PutCaseTable(), nullptr);
    EXPECT_EQ(TableLists(d.PutCaseTable())[0], (List{1, 0}));
}

TEST_F(CasesDecoderFileTest, TimeSlicingWithoutFilterTableGivesEveryFrameNoCase) {
    const std::string t0b = MakeIndex("run");
    VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik, VelkarisFilterBase> d;
    // The base filter builds no table and does not become ready, yet the decoder makes one with
    // [0, 0] for every T0 index entry, the last included.
    Captured([&] { d.MakeTimeSlicingCases({t0b}); });
    ASSERT_NE(d.PutCaseTable(), nullptr);
    EXPECT_EQ(TableLists(d.PutCaseTable()), std::vector<List>(d.PutT0Index().size(), List{0, 0}));
}

TEST(CasesDecoderBaseTest, EmptyDefaults) {
    VelkarisEventCasesDecoderBase b;
    EXPECT_EQ(b._NumOfCases, 1u);
    Double tof = 3.5;
    UInt4 pixel = 1, c = 2;
    EXPECT_EQ(b.CalcIncrementPosi(&tof, &pixel, &c), 3.5);
    List l{4, 0, 5, 9}, empty;
    // The base class gives the first entry whatever the TOF; by the pair rule 3.5 us is 140 ticks,
    // past the threshold 9, and would give 5.
    EXPECT_EQ(b.GetCaseFromTof(0, &tof, &l), 4u);
    EXPECT_EQ(b.GetCaseFromTof(0, &tof, &empty), 0u);
    EXPECT_TRUE(b.PutT0Index().empty());
    EXPECT_TRUE(b.PutT0ClockDiff().empty());
    EXPECT_EQ(b.PutCaseTable(), nullptr);
    b.ReadCaseInfoFile("x");
    b.ReadCaseEvent(0, {}, {});
    b.ReadCaseEventFiles(0, {}, {});
    b.CheckCaseTableWithT0Index();
    EXPECT_EQ(b._NumOfCases, 1u);
}

}  // namespace
