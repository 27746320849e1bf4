// Reader tables, head-pixel numbering, alive propagation and the lookups.
#include "reduction/wiring/WiringInfoEditorBase.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

using namespace velkaris_test;

namespace {

class WiringTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Done in this order so that the quiet setting is put in place before
        // VelkarisCheckLogQuiet runs. Two tests below read captured messages, so they depend on
        // the logging state set here.
        env.Set(VELKARIS_DEFINE_LOG_QUIET, NULL);
        VelkarisCheckLogQuiet();
    }
    EnvGuard env;
};

// Gives an empty vector for a null table, an index past the end or a null slot, so a failed lookup
// shows up as a mismatch instead of a crash. It can't tell a null slot from an empty entry; tests
// that care compare the slot with nullptr directly.
std::vector<Int4> Entry(std::vector<std::vector<Int4>*>* table, size_t i) {
    if (table == nullptr || i >= table->size() || (*table)[i] == nullptr) return {};
    return *(*table)[i];
}

// Same convention for the bin list: an empty result means that the pixel has no assignment or lies
// outside the list.
std::vector<Double> TofEntry(const WiringInfoEditorBase& ed, size_t p) {
    if (p >= ed.TofBinInfoList.size() || ed.TofBinInfoList[p] == nullptr) return {};
    return *ed.TofBinInfoList[p];
}

// Board 0, module 0: detector 5 at position 0 and detector 3 at position 1.
void TwoDetectorModel(WiringInfoEditorBase& ed) {
    // Detector 5 goes in first and so takes position 0. Ids and positions then run in opposite
    // directions, and a table that mixes up the two orders can't pass.
    ASSERT_TRUE(ed.SetPixelInfo(0, 0, 5, -1, 8, "PSD"));
    ASSERT_TRUE(ed.SetPixelInfo(0, 0, 3, -1, 8, "PSD"));
    ed.MaxDetId = 5;
}

// n detectors 0..n-1 of the given pixel counts, one per module of board 0.
void DetectorsInModules(WiringInfoEditorBase& ed, const std::vector<UInt4>& pixels) {
    // ASSERT_TRUE needs a function returning void, and a failure leaves only this helper, not the
    // calling test.
    for (UInt4 i = 0; i < pixels.size(); ++i) ASSERT_TRUE(ed.SetPixelInfo(0, i, i, -1, pixels[i], "PSD"));
}

}  // namespace

TEST_F(WiringTablesTest, TablesOfTwoDetectorsNumberedByIdAndOrderedByPosition) {
    WiringInfoEditorBase ed;
    TwoDetectorModel(ed);
    ASSERT_TRUE(ed.SetInfoAsReader());

    // Heads follow the detector id: 3 is the lower id and takes pixels 0 to 7, 5 takes 8 to 15,
    // although 5 comes first in the module.
    EXPECT_EQ(ed.PutDetInfo(0, 0, 3)->headPixelId, 0);
    EXPECT_EQ(ed.PutDetInfo(0, 0, 5)->headPixelId, 8);
    EXPECT_EQ(ed.MaxPixelId, 15u);
    EXPECT_EQ(ed.NumOfInnerDet, 2u);
    EXPECT_EQ(ed.NumOfInnerPixel, 16u);

    // The four values are the detector's running index among those stored, its id, its head pixel
    // and its pixel count. Here {0, 5, 8, 8} is index 0, detector 5, pixels from 8, 8 of them.
    EXPECT_EQ(ed.PutPixelInfoStore(0, 0, 0), (std::vector<Int4>{0, 5, 8, 8}));
    EXPECT_EQ(ed.PutPixelInfoStore(0, 0, 1), (std::vector<Int4>{1, 3, 0, 8}));
    EXPECT_TRUE(ed.PutPixelInfoStore(0, 0, 2).empty());
    EXPECT_TRUE(ed.PutPixelInfoStore(1, 0, 0).empty());

    // Sixteen pixels and one closing null slot make 17.
    ASSERT_EQ(ed.PixelConvTable->size(), 17u);
    // One slot serves two directions. The first value is the pixel id of inner index i; the second
    // and third are the inner index and detector id of pixel id i. Slot 0 reads: inner 0 is pixel
    // 8 (detector 5 sits first), while pixel 0 is inner 8 and belongs to detector 3.
    EXPECT_EQ(Entry(ed.PixelConvTable, 0), (std::vector<Int4>{8, 8, 3}));
    EXPECT_EQ(Entry(ed.PixelConvTable, 8), (std::vector<Int4>{0, 0, 5}));
    EXPECT_EQ((*ed.PixelConvTable)[16], nullptr);
    for (Int4 i = 0; i < 8; ++i) {
        EXPECT_EQ(Entry(ed.PixelConvTable, i), (std::vector<Int4>{8 + i, 8 + i, 3})) << "pixel " << i;
        EXPECT_EQ(Entry(ed.PixelConvTable, 8 + i), (std::vector<Int4>{i, i, 5})) << "pixel " << 8 + i;
    }
    // The same mapping as the second value of PixelConvTable, held as a flat list with -1 where a
    // pixel id has no inner index. Pixel 15 is the last of detector 5, so its inner index is 7.
    ASSERT_EQ(ed.PixelIdToInnerId.size(), 17u);
    EXPECT_EQ(ed.PixelIdToInnerId[0], 8);
    EXPECT_EQ(ed.PixelIdToInnerId[8], 0);
    EXPECT_EQ(ed.PixelIdToInnerId[16], -1);
    EXPECT_EQ(ed.ConvertPixelIdToInnerId(15), 7);

    // Slots run from 0 to the largest detector id, 5. The first value is the detector id at inner
    // position i, the second the inner position of detector id i, and -1 marks a direction without
    // an answer. Slot 3 is {-1, 1}: there is no fourth detector, but detector 3 is at position 1.
    // Slots 2 and 4 answer neither question and stay null.
    ASSERT_EQ(ed.DetIdConvTable->size(), 6u);
    EXPECT_EQ(Entry(ed.DetIdConvTable, 0), (std::vector<Int4>{5, -1}));
    EXPECT_EQ(Entry(ed.DetIdConvTable, 1), (std::vector<Int4>{3, -1}));
    EXPECT_EQ((*ed.DetIdConvTable)[2], nullptr);
    EXPECT_EQ(Entry(ed.DetIdConvTable, 3), (std::vector<Int4>{-1, 1}));
    EXPECT_EQ((*ed.DetIdConvTable)[4], nullptr);
    EXPECT_EQ(Entry(ed.DetIdConvTable, 5), (std::vector<Int4>{-1, 0}));
    // Without a trigger module the trigger table isn't created at all, so readers have to test the
    // pointer.
    EXPECT_EQ(ed.TrigInfoStore, nullptr);

    // A second build starts from nothing and gives the same tables.
    ASSERT_TRUE(ed.SetInfoAsReader());
    EXPECT_EQ(ed.PixelConvTable->size(), 17u);
    EXPECT_EQ(Entry(ed.PixelConvTable, 0), (std::vector<Int4>{8, 8, 3}));
}

TEST_F(WiringTablesTest, HeadPixelNumbering) {
    {
        SCOPED_TRACE("fixed heads are kept and raise the largest pixel id");
        WiringInfoEditorBase ed;
        TwoDetectorModel(ed);
        ed.PutDetInfo(0, 0, 5)->headPixelId = 100;
        ed.PutDetInfo(0, 0, 3)->headPixelId = 0;
        ed.FixHeadPixelId(true);
        ASSERT_TRUE(ed.SetInfoAsReader());
        EXPECT_EQ(ed.PutDetInfo(0, 0, 5)->headPixelId, 100);
        EXPECT_EQ(ed.PutDetInfo(0, 0, 3)->headPixelId, 0);
        // Detector 5 covers 100 to 107, which sets the largest id. Pixel 50 falls in the gap after
        // detector 3's 0 to 7 and converts to -1.
        EXPECT_EQ(ed.MaxPixelId, 107u);
        EXPECT_EQ(ed.ConvertPixelIdToInnerId(100), 0);
        EXPECT_EQ(ed.ConvertPixelIdToInnerId(50), -1);
    }
    {
        SCOPED_TRACE("a dead detector keeps its head and does not shift the others");
        WiringInfoEditorBase ed;
        DetectorsInModules(ed, {4, 4, 4});
        // The head is set before the detector is switched off, so there is a value to keep.
        // Detectors 0 and 2 are numbered 0 and 4 as if detector 1 weren't there, yet it still
        // counts among the inner detectors and has its store entry.
        ed.PutDetInfo(0, 1, 1)->headPixelId = 70;
        ed.SetDetAlive(false, 1);
        ASSERT_TRUE(ed.SetInfoAsReader());
        EXPECT_EQ(ed.PutDetInfo(0, 0, 0)->headPixelId, 0);
        EXPECT_EQ(ed.PutDetInfo(0, 1, 1)->headPixelId, 70);
        EXPECT_EQ(ed.PutDetInfo(0, 2, 2)->headPixelId, 4);
        EXPECT_EQ(ed.NumOfInnerDet, 3u);
        EXPECT_EQ(ed.PutPixelInfoStore(0, 1, 0), (std::vector<Int4>{1, 1, 70, 4}));
    }
    {
        SCOPED_TRACE("a detector never numbered has no pixel ids but takes its inner block");
        WiringInfoEditorBase ed;
        DetectorsInModules(ed, {4, 4});
        // Switched off before any numbering, detector 0 has no head. It still occupies inner
        // indices 0 to 3, which pushes detector 1, with pixels 0 to 3, to inner 4 to 7. Hence slot
        // 0 is {-1, 4, 1} and slot 4 is {0, -1, -1}.
        ed.SetDetAlive(false, 0);
        ASSERT_TRUE(ed.SetInfoAsReader());
        EXPECT_EQ(ed.PutDetInfo(0, 1, 1)->headPixelId, 0);
        EXPECT_EQ(ed.NumOfInnerPixel, 8u);
        EXPECT_EQ(ed.ConvertPixelIdToInnerId(0), 4);
        EXPECT_EQ(Entry(ed.PixelConvTable, 0), (std::vector<Int4>{-1, 4, 1}));
        EXPECT_EQ(Entry(ed.PixelConvTable, 4), (std::vector<Int4>{0, -1, -1}));
    }
}

TEST_F(WiringTablesTest, IgnoredAndTriggerModulesAndTwoAxisDetectors) {
    WiringInfoEditorBase ed;
    ASSERT_TRUE(ed.SetPixelInfo(0, 0, 0, -1, 10, "PSD"));
    ASSERT_TRUE(ed.SetPixelInfo(0, 1, 1, -1, 6, "READOUTGATE"));
    ASSERT_TRUE(ed.SetPixelInfo(0, 3, 2, -1, 12, "RPMT", 2));
    VelkarisDetInfo* two = ed.PutDetInfo(0, 3, 2);
    VelkarisDetAxisInfo x, y, z;
    x.label = "x", x.start = 2, x.size = 3;
    y.label = "y", y.start = 5, y.size = 4;
    z.label = "z", z.start = 9, z.size = 9;
    // The z axis stands between the other two to show that it is left out: the store entry ends
    // with start and size of x (2, 3) and then of y (5, 4).
    two->multiAxes = {x, z, y};
    ed.SetPixelInfo(1, 2);
    VelkarisModInfo* trig = (*ed.PixelInfo)[1]->ModList[2];
    trig->type = VELKARIS_KEY_HEAD_DETTYPE_KWISTEL;
    // The values serve as slot numbers whatever the keys are called. Two attributes share the
    // value 3, so slot 3 has to collect two records.
    trig->attributes = {{"trigIndex", "3"}, {"other", "5"}, {"again", "3"}};
    ed.SetIgnoreModuleType("READOUTGATE");
    ASSERT_TRUE(ed.SetInfoAsReader());

    // The ignored module has no store entry and adds nothing to the inner totals: 10 + 12 gives
    // 22. Its 6 pixels still use up pixel ids, which is why detector 2 starts at 10 + 6 = 16, and
    // its pixel count can still be looked up.
    EXPECT_EQ((*(*ed.PixelInfoStore)[0])[1], nullptr);
    EXPECT_EQ(ed.PutNumOfPixelForDet(1), 6u);
    EXPECT_EQ(ed.NumOfInnerDet, 2u);
    EXPECT_EQ(ed.NumOfInnerPixel, 22u);
    EXPECT_EQ(ed.PutPixelInfoStore(0, 3, 0), (std::vector<Int4>{1, 2, 16, 12, 2, 3, 5, 4}));
    EXPECT_EQ((*(*ed.PixelInfoStore)[1])[2], nullptr);

    ASSERT_NE(ed.TrigInfoStore, nullptr);
    // The largest slot number is 5, so there are 6 slots, null where no attribute names them. Slot
    // 3 holds {1, 1, 2} twice, once per attribute with the value 3.
    ASSERT_EQ(ed.TrigInfoStore->size(), 6u);
    for (size_t s : {0, 1, 2, 4}) EXPECT_EQ((*ed.TrigInfoStore)[s], nullptr) << "slot " << s;
    EXPECT_EQ(*(*ed.TrigInfoStore)[3], (std::vector<Int4>{1, 1, 2, 1, 1, 2}));
    EXPECT_EQ(*(*ed.TrigInfoStore)[5], (std::vector<Int4>{1, 1, 2}));
}

TEST_F(WiringTablesTest, BinAssignmentsPerPixel) {
    // One assignment record: the pattern number to give, the pixel ids as text, and the mask
    // pattern number. In the text, "All" covers the model's pixels, commas separate items, and
    // both "0-2" and "9:10" are ranges that include their ends.
    struct Assign {
        UInt4 pattern;
        std::string conts;
        Int4 mask;
    };
    // The field size is the expected length of TofBinInfoList, which can exceed the pixel count:
    // assigning id 12 in a model of 4 pixels gives 13. Each pair in expect is a pixel id with its
    // entry, where {} means no assignment. A refused record doesn't undo earlier ones, so in the
    // reversed-range case pixel 1 keeps pattern 0.
    struct Case {
        const char* name;
        std::vector<UInt4> pixels;
        std::vector<Assign> assigns;
        UInt4 maskPatterns;
        bool ok;
        size_t size;
        std::vector<std::pair<size_t, std::vector<Double> > > expect;
    } cases[] = {
        {"All without pixels assigns nothing", {}, {{0, "All", -1}}, 0, true, 0, {}},
        {"one pixel id grows the list", {4}, {{2, "12", -1}}, 0, true, 13, {{12, {2, 0}}, {3, {}}}},
        {"All then a range: the later wins", {4, 4},
         {{0, "All", -1}, {1, "4-6", -1}}, 0, true, 8,
         {{3, {0, 0}}, {4, {1, 0}}, {6, {1, 0}}, {7, {0, 0}}}},
        {"several items give exactly the listed ids", {8, 8},
         {{3, "0-2,5,9:10", -1}}, 0, true, 16,
         {{0, {3, 0}}, {2, {3, 0}}, {3, {}}, {4, {}}, {5, {3, 0}}, {8, {}}, {9, {3, 0}}, {10, {3, 0}}, {11, {}}}},
        {"a mask pattern that exists is the third value", {2}, {{0, "All", 1}}, 2, true, 2, {{1, {0, 0, 1}}}},
        {"a mask pattern beyond the list is left out", {2}, {{0, "All", 2}}, 2, true, 2, {{0, {0, 0}}}},
        {"mask -1 is none", {2}, {{0, "All", -1}}, 2, true, 2, {{0, {0, 0}}}},
        {"an empty list assigns nothing", {2}, {{0, "", -1}}, 0, true, 2, {{0, {}}, {1, {}}}},
        {"a reversed range is refused", {4}, {{0, "1", -1}, {1, "7-3", -1}}, 0, false, 4, {{1, {0, 0}}}},
        {"an id above the bound is refused", {4}, {{0, "20000001", -1}}, 0, false, 4, {}},
    };
    for (const Case& c : cases) {
        WiringInfoEditorBase ed;
        // Creates the module by itself, so the case without pixels still has a model. An editor
        // with no model at all refuses to build, as LookupsAndClearing shows.
        ed.SetPixelInfo(0, 0);
        for (UInt4 i = 0; i < c.pixels.size(); ++i) ASSERT_TRUE(ed.SetPixelInfo(0, 0, i, -1, c.pixels[i], "PSD"));
        // With maskPatterns at 2 the patterns 0 and 1 exist, so mask 1 is added as a third value
        // while mask 2 is past the end and the entry keeps two values.
        for (UInt4 m = 0; m < c.maskPatterns; ++m) Captured([&] { ed.SetTofMaskPattern(m, {1.0, 2.0}); });
        for (const Assign& a : c.assigns) {
            VelkarisTofBinInfo* rec = new VelkarisTofBinInfo();
            rec->patternId = a.pattern;
            rec->conts = a.conts;
            rec->maskPtnId = a.mask;
            // Records are applied in the order they are pushed. With "All" first and "4-6" second,
            // pixels 4 to 6 end with pattern 1 and pixel 7 keeps pattern 0.
            ed.TofBinInfo.push_back(rec);
        }
        bool ok = false;
        // Captured returns the printed text, so the result of the build comes out through the
        // captured reference.
        std::string out = Captured([&] { ok = ed.SetInfoAsReader(); });
        EXPECT_EQ(ok, c.ok) << c.name;
        // Checked in both directions: a refusal has to print an error, and an accepted list must
        // not.
        EXPECT_EQ(out.find("ERROR") != std::string::npos, !c.ok) << c.name << out;
        EXPECT_EQ(ed.TofBinInfoList.size(), c.size) << c.name;
        for (const auto& e : c.expect) EXPECT_EQ(TofEntry(ed, e.first), e.second) << c.name << " pixel " << e.first;
    }
}

TEST_F(WiringTablesTest, LookupsAndClearing) {
    WiringInfoEditorBase ed;
    EXPECT_TRUE(ed.PutDaqList().empty());
    EXPECT_FALSE(ed.SetInfoAsReader());
    ASSERT_TRUE(ed.SetPixelInfo(1, 0, 2, -1, 10, "PSD"));
    ASSERT_TRUE(ed.SetPixelInfo(1, 3, 4, -1, 20, "PSD"));
    // Boards and modules are listed by their own numbers and gaps are left out: board 0 and
    // modules 1 and 2 don't appear.
    EXPECT_EQ(ed.PutDaqList(), (std::vector<UInt4>{1}));
    EXPECT_EQ(ed.PutModuleList(1), (std::vector<UInt4>{0, 3}));
    EXPECT_TRUE(ed.PutModuleList(0).empty());
    EXPECT_EQ(ed.PutDetectorList(1, 3), (std::vector<UInt4>{4}));
    // Detector 2 exists, but in module 0; the lookup needs the right module and doesn't search the
    // others.
    EXPECT_EQ(ed.PutDetInfo(1, 3, 2), nullptr);
    EXPECT_EQ(ed.PutNumOfPixelForDet(0), 10u);
    EXPECT_EQ(ed.PutNumOfPixelForDet(1), 0u);
    EXPECT_EQ(ed.PutNumOfPixelForDet(4), 20u);
    EXPECT_EQ(ed.PutNumOfPixelForDet(400), 0u);

    ed.Clear(1);
    // The editor is back to its initial state: no model, empty lists, and a build that is refused
    // as at the start.
    EXPECT_EQ(ed.PixelInfo, nullptr);
    EXPECT_TRUE(ed.PutDaqList().empty());
    EXPECT_FALSE(ed.SetInfoAsReader());
}

TEST_F(WiringTablesTest, DetectorRangesAndAlivePropagation) {
    {
        SCOPED_TRACE("one module of eight: a part alive keeps the whole module");
        WiringInfoEditorBase ed;
        for (UInt4 i = 0; i < 8; ++i) ASSERT_TRUE(ed.SetPixelInfo(0, 0, i, -1, 4, "PSD"));
        // The range names detectors 0 to 2, but they share their module with 3 to 7. Since the
        // module stays alive, so do all eight.
        ASSERT_TRUE(ed.SetDetectorRange({0}, {{0, 2}}, "PSD"));
        for (UInt4 i = 0; i < 8; ++i) EXPECT_TRUE(ed.PutDetInfo(0, 0, i)->isAlive) << i;
    }
    {
        SCOPED_TRACE("one detector per module: exactly the range stays alive");
        WiringInfoEditorBase ed;
        DetectorsInModules(ed, {4, 4, 4, 4, 4});
        std::string out;
        // The first list gives a pixel count per range, and 0 keeps the present count. The second
        // range reaches past the last detector, 4, which costs a warning for 5 and 6 but not the
        // result.
        out = Captured([&] { ASSERT_TRUE(ed.SetDetectorRange({0, 16}, {{0, 2}, {4, 6}}, "PSD")); });
        for (UInt4 i = 0; i < 5; ++i) {
            EXPECT_EQ(ed.PutDetInfo(0, i, i)->isAlive, i <= 2 || i == 4) << i;
            // The flag of a module follows its detectors, so module 3 goes off along with detector
            // 3.
            EXPECT_EQ((*ed.PixelInfo)[0]->ModList[i]->isAlive, i <= 2 || i == 4) << i;
        }
        EXPECT_EQ(ed.PutDetInfo(0, 4, 4)->numPixel, 16);
        // Numbering is part of the call. Detectors 0 to 2 keep 4 pixels each and fill 0 to 11,
        // detector 3 is off and takes none, so detector 4 starts at 12.
        EXPECT_EQ(ed.PutDetInfo(0, 4, 4)->headPixelId, 12);
        std::vector<std::string> lines = Lines(out);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(AfterStamp(lines[0]), "Warning : WiringInfoEditorBase::SetDetectorRange >> Not found det_info of 5");
        EXPECT_EQ(AfterStamp(lines[1]), "Warning : WiringInfoEditorBase::SetDetectorRange >> Not found det_info of 6");
    }
    {
        SCOPED_TRACE("all detectors with a new pixel count; mismatched lists change nothing");
        WiringInfoEditorBase ed;
        DetectorsInModules(ed, {4, 4});
        ed.SetDetAlive(false, 1);
        // Two pixel counts for one range. The call has to fail before it touches anything, which
        // the still-dead detector 1 shows.
        EXPECT_FALSE(ed.SetDetectorRange({1, 2}, {{0, 0}}, "PSD"));
        EXPECT_FALSE(ed.PutDetInfo(0, 1, 1)->isAlive);
        // The pair -1, -1 selects all detectors and also revives those that were off. Detector 0
        // now fills 0 to 99, so detector 1 starts at 100.
        ASSERT_TRUE(ed.SetDetectorRange({100}, {{-1, -1}}, "PSD"));
        EXPECT_TRUE(ed.PutDetInfo(0, 1, 1)->isAlive);
        EXPECT_EQ(ed.PutDetInfo(0, 1, 1)->numPixel, 100);
        EXPECT_EQ(ed.PutDetInfo(0, 1, 1)->headPixelId, 100);
    }
}

TEST_F(WiringTablesTest, OverlappingPixelIdsAndLargeTables) {
    {
        SCOPED_TRACE("pixel ids shared by two detectors belong to the later one");
        WiringInfoEditorBase ed;
        DetectorsInModules(ed, {4, 4});
        // Detector 0 covers pixels 0 to 3 and detector 1 covers 2 to 5, so 2 and 3 are claimed
        // twice. Inner indices don't overlap: 0 to 3 and 4 to 7.
        ed.PutDetInfo(0, 0, 0)->headPixelId = 0;
        ed.PutDetInfo(0, 1, 1)->headPixelId = 2;
        ed.FixHeadPixelId(true);
        ASSERT_TRUE(ed.SetInfoAsReader());
        EXPECT_EQ(Entry(ed.PixelConvTable, 0), (std::vector<Int4>{0, 0, 0}));
        EXPECT_EQ(Entry(ed.PixelConvTable, 2), (std::vector<Int4>{2, 4, 1}));
        EXPECT_EQ(Entry(ed.PixelConvTable, 5), (std::vector<Int4>{3, 7, 1}));
        // The largest pixel id is 5, but inner indices run to 7, so the table has to reach the
        // larger of the two. Slot 7 says that inner 7 is pixel 5 and that pixel 7 belongs to
        // nobody.
        EXPECT_EQ(Entry(ed.PixelConvTable, 7), (std::vector<Int4>{5, -1, -1}));
        EXPECT_EQ(ed.ConvertPixelIdToInnerId(3), 5);
        EXPECT_EQ(ed.ConvertPixelIdToInnerId(1), 1);
    }
    {
        SCOPED_TRACE("tables large enough to be built on two threads");
        WiringInfoEditorBase ed;
        const Int4 n = 40000;
        DetectorsInModules(ed, {40000, 40000, 40000});
        ASSERT_TRUE(ed.SetInfoAsReader());
        ASSERT_EQ(ed.PixelConvTable->size(), 3u * n + 1);
        // Mismatches are counted and checked once, so a broken table gives one failure and not up
        // to 120000.
        Int4 wrong = 0;
        for (Int4 i = 0; i < 3 * n; ++i) {
            if (Entry(ed.PixelConvTable, i) != std::vector<Int4>{i, i, i / n} || ed.ConvertPixelIdToInnerId(i) != i) ++wrong;
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ((*ed.PixelConvTable)[3 * n], nullptr);
    }
}

namespace {

// Pixels 0..3n-1 of three detectors of n pixels: entry i is {i, i, i / n}.
Int4 WrongEntries(WiringInfoEditorBase& ed, Int4 n) {
    // A missing table or one of the wrong size gives -1, which fails the callers' comparison with
    // 0 and keeps the loop from reading a null table. ASSERT macros can't be used in a function
    // that returns a value.
    if (ed.PixelConvTable == nullptr || ed.PixelConvTable->size() != 3u * n + 1) return -1;
    Int4 wrong = 0;
    for (Int4 i = 0; i < 3 * n; ++i) {
        if (Entry(ed.PixelConvTable, i) != std::vector<Int4>{i, i, i / n} || ed.ConvertPixelIdToInnerId(i) != i) ++wrong;
    }
    return wrong;
}

}  // namespace

TEST_F(WiringTablesTest, LargeTablesBuiltAgainInTheKeptBlock) {
    // A large block given back is kept for the next one of its size: the
    // tables built in it must be whole, and a block in use is never handed
    // out twice.
    const Int4 n = 40000;
    WiringInfoEditorBase a, b;
    DetectorsInModules(a, {40000, 40000, 40000});
    DetectorsInModules(b, {40000, 40000, 40000});
    ASSERT_TRUE(a.SetInfoAsReader());
    ASSERT_TRUE(a.SetInfoAsReader());  // its own block, given back and taken again
    EXPECT_EQ(WrongEntries(a, n), 0);
    // Gives back the tables but keeps the detectors, so the later SetInfoAsReader can rebuild from
    // the same model.
    a.ClearReader(0);
    ASSERT_TRUE(b.SetInfoAsReader());  // the block a gave back
    EXPECT_EQ(WrongEntries(b, n), 0);
    ASSERT_TRUE(a.SetInfoAsReader());  // a fresh block while b holds the kept one
    EXPECT_EQ(WrongEntries(a, n), 0);
    EXPECT_EQ(WrongEntries(b, n), 0);

    // Another size takes a block of its own; the kept one is let go.
    WiringInfoEditorBase c;
    DetectorsInModules(c, {40001, 40001, 40001});
    // Done before c is built, so that a kept block of the old size exists when c asks for 120003
    // pixels instead of 120000.
    b.ClearReader(0);
    ASSERT_TRUE(c.SetInfoAsReader());
    EXPECT_EQ(WrongEntries(c, 40001), 0);
    c.ClearReader(0);
    ASSERT_TRUE(b.SetInfoAsReader());
    EXPECT_EQ(WrongEntries(b, n), 0);
    // The tables of a were built before c's and not touched since; they must have survived the
    // blocks changing hands around them.
    EXPECT_EQ(WrongEntries(a, n), 0);
}
