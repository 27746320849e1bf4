// Editing operations of the wiring-information editor and their text forms.
#include "reduction/wiring/WiringInfoEditorBase.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

#include <gmock/gmock.h>

using namespace velkaris_test;

namespace {

// The instrument code is unset as well, so a value in the developer's own environment cannot make
// the first SetInstInfo call succeed.
class WiringEditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.Set(VELKARIS_DEFINE_LOG_QUIET, NULL);
        env.Set(VELKARIS_DEFINE_INST_CODE, NULL);
        VelkarisCheckLogQuiet();
    }
    EnvGuard env;
};

// Strips the stamp line by line, because one call can log several messages and each carries its
// own stamp.
std::vector<std::string> AfterStamps(const std::string& out) {
    std::vector<std::string> ret;
    for (const std::string& l : Lines(out)) ret.push_back(AfterStamp(l));
    return ret;
}

// An editor that counts as read, with PSD detectors 0-9 in board 0 module 0,
// MON detectors 10-11 in module 1 and UPSD detector 12 in module 2.
void ReadModel(WiringInfoEditorBase& ed) {
    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper; the
    // calling test would carry on with a partial model.
    for (UInt4 i = 0; i < 10; ++i) ASSERT_TRUE(ed.SetPixelInfo(0, 0, i, -1, 128, "PSD"));
    ASSERT_TRUE(ed.SetPixelInfo(0, 1, 10, -1, 1, "MON"));
    ASSERT_TRUE(ed.SetPixelInfo(0, 1, 11, -1, 1, "MON"));
    ASSERT_TRUE(ed.SetPixelInfo(0, 2, 12, -1, 64, "UPSD"));
    // Makes the editor count as read without loading a file. The text setters refuse to work
    // before this.
    ed.IgnoredXml(true);
}

}  // namespace

TEST_F(WiringEditingTest, InstrumentFields) {
    WiringInfoEditorBase ed;
    // Without arguments the instrument code comes from the environment. When that fails, the code
    // and the update time both stay empty.
    std::string out = Captured([&] { EXPECT_FALSE(ed.SetInstInfo()); });
    EXPECT_EQ(AfterStamps(out), std::vector<std::string>{"ERROR : VelkarisEnvGetInstCode : Not set VELKARIS_INST_CODE "});
    EXPECT_EQ(ed.InstCode, "");
    EXPECT_EQ(ed.Update, "");
    env.Set(VELKARIS_DEFINE_INST_CODE, "SIK");
    EXPECT_TRUE(ed.SetInstInfo());
    EXPECT_EQ(ed.InstCode, "SIK");
    // The generated time has the same 14-digit form as the explicit one below, such as
    // 20200101120000. The pattern must match the whole string.
    EXPECT_THAT(ed.Update, testing::MatchesRegex("20[0-9]{12}"));
    EXPECT_EQ(ed.Version, "1.5");
    EXPECT_TRUE(ed.SetInstInfo("ABC", "20200101120000", "2.0"));
    EXPECT_EQ(ed.InstCode, "ABC");
    EXPECT_EQ(ed.Update, "20200101120000");
    EXPECT_EQ(ed.Version, "2.0");
}

TEST_F(WiringEditingTest, BuildingAndDeletingThePixelMap) {
    WiringInfoEditorBase ed;
    // Module 1 is set before module 0 exists, so the list grows to two entries and slot 0 stays
    // null. Code walking ModList must expect such gaps.
    ASSERT_TRUE(ed.SetPixelInfo(0, 1, 7, 0, 128, "PSD"));
    ASSERT_EQ(ed.PixelInfo->size(), 1u);
    ASSERT_EQ((*ed.PixelInfo)[0]->ModList.size(), 2u);
    EXPECT_EQ((*ed.PixelInfo)[0]->ModList[0], nullptr);
    EXPECT_EQ((*ed.PixelInfo)[0]->ModList[1]->type, "PSD");
    EXPECT_EQ(ed.PutDetectorList(0, 1), (std::vector<UInt4>{7}));
    EXPECT_EQ(ed.PutDetInfo(0, 1, 7)->numAxis, 1);
    EXPECT_EQ(ed.MaxDetId, 0u);
    // A detector id belongs to one module at a time. Detector 7 already sits in module 1, so
    // asking for it in module 2 is refused instead of moving it.
    std::string out = Captured([&] { EXPECT_FALSE(ed.SetPixelInfo(0, 2, 7, 0, 128, "PSD")); });
    EXPECT_EQ(AfterStamps(out), std::vector<std::string>{"ERROR : WiringInfoEditorBase::SetPixelInfo > This DetId=7 is "
                                                         "already existed in other module (daq=0,mod=1)."});
    // The same detector in the same module is changed in place.
    ASSERT_TRUE(ed.SetPixelInfo(0, 1, 7, 5, 64, "MON", 2));
    EXPECT_EQ(ed.PutDetInfo(0, 1, 7)->numPixel, 64);
    EXPECT_EQ(ed.PutDetInfo(0, 1, 7)->headPixelId, 5);
    // The pixel count and head pixel follow the second call, but the type stays "PSD" although
    // "MON" was passed.
    EXPECT_EQ(ed.PutDetInfo(0, 1, 7)->detType, "PSD");
    out = Captured([&] {
        // Each refusal logs one line. A head pixel of -1 is accepted elsewhere in these tests,
        // while -5 is not. The list size checked afterwards shows that the huge DAQ id did not
        // enlarge PixelInfo.
        EXPECT_FALSE(ed.SetPixelInfo(20000000));
        EXPECT_FALSE(ed.SetPixelInfo(0, 1, 8, -5, 1, "PSD"));
        EXPECT_FALSE(ed.SetPixelInfo(0, 1, 8, 9999999, 3, "PSD"));
    });
    EXPECT_EQ(Lines(out).size(), 3u) << out;
    EXPECT_EQ(ed.PixelInfo->size(), 1u);

    ASSERT_TRUE(ed.SetPixelInfo(0, 1, 8, -1, 8, "PSD"));
    ASSERT_TRUE(ed.SetPixelInfo(0, 1, 9, -1, 8, "PSD"));
    // Detectors 7, 8 and 9 occupy slots 0, 1 and 2. Deleting 8 empties slot 1 without shifting 9
    // down, and a second delete finds nothing and returns false.
    EXPECT_TRUE(ed.DeleteDetector(8));
    EXPECT_FALSE(ed.DeleteDetector(8));
    EXPECT_FALSE(ed.DeleteDetector(100));
    ASSERT_EQ((*ed.PixelInfo)[0]->ModList[1]->DetList.size(), 3u);
    EXPECT_EQ((*ed.PixelInfo)[0]->ModList[1]->DetList[1], nullptr);
    ASSERT_TRUE(ed.SetInfoAsReader());
    // The third argument is the slot, not the detector id: slot 2 gives an entry whose element 1
    // is detector 9. The emptied slot 1 gives an empty vector.
    EXPECT_EQ(ed.PutPixelInfoStore(0, 1, 2)[1], 9);
    EXPECT_TRUE(ed.PutPixelInfoStore(0, 1, 1).empty());

    // Module 0 is only a gap in the list, so there is nothing to delete.
    EXPECT_FALSE(ed.DeleteModule(0, 0));
    ASSERT_TRUE(ed.SetPixelInfo(2, 0, 20, -1, 8, "PSD"));
    EXPECT_TRUE(ed.DeleteModule(0, 1));
    // Deleting a module also clears its detectors from DetInfoList, the lookup by detector id;
    // otherwise entries 7 and 9 would still point to a removed module.
    EXPECT_EQ(ed.DetInfoList[7], nullptr);
    EXPECT_EQ(ed.DetInfoList[9], nullptr);
    EXPECT_TRUE(ed.DeleteDaq(0));
    EXPECT_EQ(ed.PutDaqList(), (std::vector<UInt4>{2}));
    // Removing the last DAQ sets PixelInfo itself to null, not to an empty list. PutDaqList and
    // DeleteDaq must therefore cope with a null PixelInfo.
    EXPECT_TRUE(ed.DeleteDaq(2));
    EXPECT_EQ(ed.PixelInfo, nullptr);
    EXPECT_TRUE(ed.PutDaqList().empty());
    EXPECT_FALSE(ed.DeleteDaq(2));
}

TEST_F(WiringEditingTest, AllPixelInfoRenumbersTheChangedDetectors) {
    WiringInfoEditorBase ed;
    ASSERT_TRUE(ed.SetPixelInfo(0, 0, 0, 0, 128, "PSD"));
    ASSERT_TRUE(ed.SetPixelInfo(0, 0, 1, 128, 128, "PSD"));
    ASSERT_TRUE(ed.SetPixelInfo(0, 1, 2, 256, 1, "MON"));
    // Limited to DAQ 0, module 0, this gives detectors 0 and 1 the heads 0 and 64. Detector 2 lies
    // outside the selection and keeps 256, even though the pixels before it now end at 128.
    ASSERT_TRUE(ed.SetAllPixelInfo(64, "PSD", 1, 0));
    EXPECT_EQ(ed.PutDetInfo(0, 0, 0)->numPixel, 64);
    EXPECT_EQ(ed.PutDetInfo(0, 0, 1)->headPixelId, 64);
    EXPECT_EQ(ed.PutDetInfo(0, 1, 2)->headPixelId, 256);
    // Without a selection the numbering runs on through both modules: heads 0 and 32 for the
    // 32-pixel detectors, then 32 + 32 = 64 for detector 2.
    ASSERT_TRUE(ed.SetAllPixelInfo(32));
    EXPECT_EQ(ed.PutDetInfo(0, 0, 1)->headPixelId, 32);
    EXPECT_EQ(ed.PutDetInfo(0, 1, 2)->headPixelId, 64);
    // An unknown DAQ and an unknown module inside a valid DAQ are told apart by their messages.
    std::string out = Captured([&] {
        EXPECT_FALSE(ed.SetAllPixelInfo(8, "PSD", 1, 3));
        EXPECT_FALSE(ed.SetAllPixelInfo(8, "PSD", 1, 0, 7));
    });
    EXPECT_EQ(AfterStamps(out), (std::vector<std::string>{"ERROR : WiringInfoEditorBase:: DaqId is invalid.",
                                                          "ERROR : WiringInfoEditorBase:: DaqId or ModNo is invalid."}));
}

TEST_F(WiringEditingTest, AliveSetters) {
    struct Case {
        const char* name;
        UInt4 first, last;
        std::vector<UInt4> dead;
    } cases[] = {
        {"first only", 3, 999999999, {3}},
        {"a range", 3, 5, {3, 4, 5}},
        {"a range cut at the end", 10, 1000000, {10, 11, 12}},
        {"beyond the list", 50, 60, {}},
    };
    for (const Case& c : cases) {
        WiringInfoEditorBase ed;
        ReadModel(ed);
        ed.SetDetAlive(false, c.first, c.last);
        for (UInt4 id = 0; id < 13; ++id) {
            bool dead = std::find(c.dead.begin(), c.dead.end(), id) != c.dead.end();
            // Element 1 of a DetInfoList entry is the module number, so the loop finds each
            // detector without repeating the layout built by ReadModel.
            EXPECT_EQ(ed.PutDetInfo(0, (*ed.DetInfoList[id])[1], id)->isAlive, !dead) << c.name << " detector " << id;
        }
    }
    WiringInfoEditorBase ed;
    ReadModel(ed);
    ed.SetModAlive(false, 0, 1, 2);
    EXPECT_TRUE((*ed.PixelInfo)[0]->ModList[0]->isAlive);
    EXPECT_FALSE((*ed.PixelInfo)[0]->ModList[1]->isAlive);
    EXPECT_FALSE((*ed.PixelInfo)[0]->ModList[2]->isAlive);
    // DAQ 5 does not exist; the call must pass without touching anything.
    ed.SetModAlive(false, 5, 0);
    ed.SetDaqAlive(false, 0);
    EXPECT_FALSE((*ed.PixelInfo)[0]->isAlive);
    // Nothing is propagated by the setters themselves.
    EXPECT_TRUE(ed.PutDetInfo(0, 1, 10)->isAlive);
}

TEST_F(WiringEditingTest, PatternsAndAssignments) {
    WiringInfoEditorBase ed;
    // The first argument is the slot and the second the conversion type. Starting at slot 1 leaves
    // slot 0 null.
    EXPECT_TRUE(ed.SetTofBinPattern(1, 2, {0, 40000, 10}));
    ASSERT_EQ(ed.TofBinPtnInfo.size(), 2u);
    EXPECT_EQ(ed.TofBinPtnInfo[0], nullptr);
    EXPECT_EQ(*ed.TofBinPtnInfo[1]->PatternVect, (std::vector<Double>{0, 40000, 10}));
    std::string out = Captured([&] {
        // The parameter count depends on the type: type 2 takes exactly 3, type 20 takes 4, 5 or
        // 6. Type 4 is unknown, so it is refused even with a count that suits another type.
        EXPECT_FALSE(ed.SetTofBinPattern(1, 2, {0, 40000}));
        EXPECT_FALSE(ed.SetTofBinPattern(1, 20, {1, 2, 3}));
        EXPECT_FALSE(ed.SetTofBinPattern(1, 4, {1, 2, 3}));
    });
    EXPECT_EQ(AfterStamps(out),
              (std::vector<std::string>{
                  "ERROR : WiringInfoEditorBase::SetTofBinPattern > the number of parameters for given conv type(2) is invalid. It must be 3",
                  "ERROR : WiringInfoEditorBase::SetTofBinPattern > the number of parameters for given conv type(20) is invalid. It must be 5,6,4",
                  "ERROR : WiringInfoEditorBase::SetTofBinPattern > Conversion Type No is invalid.(4)"}));
    EXPECT_TRUE(ed.DeleteTofBinPattern(1));
    EXPECT_FALSE(ed.DeleteTofBinPattern(1));
    EXPECT_FALSE(ed.DeleteTofBinPattern(7));

    // Values are taken in pairs, giving 100-200 and 300-400. The fifth value, 500, has no partner
    // and is dropped, yet the call still succeeds.
    out = Captured([&] { EXPECT_TRUE(ed.SetTofMaskPattern(1, {100, 200, 300, 400, 500})); });
    EXPECT_EQ(AfterStamps(out), std::vector<std::string>{"Message : WiringInfoEditorBase::SetTofMaskPattern > Tof Mask"
                                                         "100.000000-200.000000300.000000-400.000000"});
    EXPECT_EQ(ed.TofMaskPtnInfo[1]->PatternVect.size(), 2u);
    out = Captured([&] { EXPECT_FALSE(ed.SetTofMaskPattern(2, {-5, 200})); });
    EXPECT_EQ(Lines(out).size(), 1u);
    // The refused pattern 2 must not leave an empty slot behind, so the size stays at 2.
    EXPECT_EQ(ed.TofMaskPtnInfo.size(), 2u);

    // The list is read as start and end pairs, and an end of 0 stands for a single number: 20, 0
    // becomes "20" while 0, 12 becomes "0-12".
    EXPECT_TRUE(ed.SetTofBinInfo(std::vector<UInt4>{0, 12, 15, 16, 20, 0, 25, 29}, 1));
    ASSERT_EQ(ed.TofBinInfo.size(), 2u);
    EXPECT_EQ(ed.TofBinInfo[0], nullptr);
    EXPECT_EQ(ed.TofBinInfo[1]->conts, "0-12,15-16,20,25-29");
    EXPECT_EQ(ed.TofBinInfo[1]->offset, 0.0);
    EXPECT_EQ(ed.TofBinInfo[1]->maskPtnId, -1);
    EXPECT_TRUE(ed.SetTofBinInfo(std::vector<UInt4>{3}, 1, 2.0, 1));
    EXPECT_EQ(ed.TofBinInfo[1]->conts, "");
    // Neither call gives a list of numbers. The first covers everything and is stored as "All",
    // the second spells out a range from 0 to 99. They land in slots 2 and 3, behind the two
    // entries already there.
    EXPECT_TRUE(ed.SetTofBinInfo(5, 2.5));
    EXPECT_TRUE(ed.SetTofBinInfo(0u, 99u, 3u));
    ASSERT_EQ(ed.TofBinInfo.size(), 4u);
    EXPECT_EQ(ed.TofBinInfo[2]->conts, "All");
    EXPECT_EQ(ed.TofBinInfo[2]->offset, 2.5);
    EXPECT_EQ(ed.TofBinInfo[3]->conts, "0-99");
    // A start above its end is refused, and so is an end as large as 30000000. Each writes one
    // line.
    out = Captured([&] {
        EXPECT_FALSE(ed.SetTofBinInfo(9u, 3u, 0u));
        EXPECT_FALSE(ed.SetTofBinInfo(0u, 30000000u, 0u));
    });
    EXPECT_EQ(Lines(out).size(), 2u);
    ed.DeleteAllTofBinInfo();
    EXPECT_TRUE(ed.TofBinInfo.empty());
    ed.DeleteAllTofBinPattern();
    EXPECT_TRUE(ed.TofBinPtnInfo.empty());

    // Once all entries are deleted the section still prints its heading, so an empty list can be
    // told from a section that was not asked for.
    out = Captured([&] { ed.Dump(3); });
    EXPECT_EQ(out, "===== TofBinInfo ====\n");
    ed.SetTofBinInfo(0);
    EXPECT_EQ(Captured([&] { ed.Dump(3); }), "===== TofBinInfo ====\nPattern ID=0, Offset=0, cont=All\n");
}

// A comma separates frame number and value, as in "2,250.5", while a colon separates type and
// value and implies frame 1, as in "lambda:4.5". "None" in either spelling succeeds and changes
// nothing. The start values 9, 9.0 and "ei" make an untouched record visible.
TEST_F(WiringEditingTest, FrameText) {
    struct Case {
        const char* text;
        bool ok;
        UInt4 frameNo;
        Double value;
        std::string type;
        std::string message;
    } cases[] = {
        {"2,250.5", true, 2, 250.5, "tof", ""},
        {"4,100", false, 9, 9.0, "ei", "ERROR : WiringInfoEditorBase::SetFrameInfo params are invalid 4,100"},
        {"lambda:4.5", true, 1, 4.5, "lambda", ""},
        {"None", true, 9, 9.0, "ei", ""},
        {"NONE", true, 9, 9.0, "ei", ""},
        {"time:4.5", false, 9, 9.0, "ei",
         "ERROR : VelkarisFrameBoundaryInfo::SetParams >> invalid param (boundary type must be tof, lambda, energy and ei) \n"
         "ERROR : WiringInfoEditorBase::SetFrameInfo params are invalidtime:4.5"},
        {"17", false, 9, 9.0, "ei", ""},
        {"1,2,3", true, 9, 9.0, "ei", ""},
    };
    for (const Case& c : cases) {
        WiringInfoEditorBase ed;
        ed.IgnoredXml(true);
        ed.FrameBoundaryInfo.frameNo = 9;
        ed.FrameBoundaryInfo.boundaryValue = 9.0;
        ed.FrameBoundaryInfo.boundaryType = "ei";
        // Starts as the opposite of the expected result, so the check cannot pass unless the
        // captured call really assigns it.
        bool ok = !c.ok;
        std::string out = Captured([&] { ok = ed.SetFrameInfo(c.text); });
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(ed.FrameBoundaryInfo.frameNo, c.frameNo) << c.text;
        EXPECT_EQ(ed.FrameBoundaryInfo.boundaryValue, c.value) << c.text;
        EXPECT_EQ(ed.FrameBoundaryInfo.boundaryType, c.type) << c.text;
        std::string msgs;
        // "time:4.5" logs twice, first from SetParams and then from the editor, so the lines are
        // joined to compare both messages and their order.
        for (const std::string& l : AfterStamps(out)) msgs += (msgs.empty() ? "" : "\n") + l;
        EXPECT_EQ(msgs, c.message) << c.text;
    }
    WiringInfoEditorBase unread;
    std::string out = Captured([&] { EXPECT_FALSE(unread.SetFrameInfo("2,250.5")); });
    EXPECT_EQ(AfterStamps(out), std::vector<std::string>{
                                    "ERROR : WiringInfoEditorBase::SetFrameInfo >> Read( wiringInfo ) must be done at first."});
    // Only the text form insists on a prior read; the numeric form works on a fresh editor.
    EXPECT_TRUE(unread.SetFrameInfo(3, 10.0, "tof"));
    EXPECT_EQ(unread.FrameBoundaryInfo.frameNo, 3u);
}

TEST_F(WiringEditingTest, DetectorTypes) {
    struct Case {
        const char* text;
        bool ok;
        std::string detType;
    } cases[] = {
        {"psd", true, "PSD"}, {"upsd,A:1", true, "UPSD"}, {"monitor", true, "MON"},
        {"Scin1d", true, "SCIN1D"}, {"xpsd", false, ""},
    };
    for (const Case& c : cases) {
        WiringInfoEditorBase ed;
        ed._detType = "OLD";
        bool ok = !c.ok;
        std::string out = Captured([&] { ok = ed.SetDetParam(c.text); });
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(ed._detType, c.detType) << c.text;
        EXPECT_EQ(out.empty(), c.ok) << c.text;
    }
    WiringInfoEditorBase ed;
    ReadModel(ed);
    // Adds two special cases to the model: a module without detectors, and a detector whose type
    // is empty. Neither can contradict the chosen type, so both must stay alive.
    ASSERT_TRUE(ed.SetPixelInfo(0, 3));
    ASSERT_TRUE(ed.SetPixelInfo(1, 0, 13, -1, 4, ""));
    ASSERT_TRUE(ed.SetUseDetectorType("UPSD"));
    EXPECT_TRUE((*ed.PixelInfo)[0]->ModList[0]->isAlive);   // PSD is part of UPSD
    EXPECT_FALSE((*ed.PixelInfo)[0]->ModList[1]->isAlive);  // MON
    EXPECT_TRUE((*ed.PixelInfo)[0]->ModList[2]->isAlive);   // UPSD
    EXPECT_TRUE((*ed.PixelInfo)[0]->ModList[3]->isAlive);   // holds no detector
    EXPECT_TRUE((*ed.PixelInfo)[1]->ModList[0]->isAlive);   // empty type
    ASSERT_TRUE(ed.SetUseDetectorType(""));
    EXPECT_FALSE((*ed.PixelInfo)[0]->ModList[0]->isAlive);
}

TEST_F(WiringEditingTest, DetectorRangeText) {
    {
        WiringInfoEditorBase ed;
        // The checks run in a fixed order: first the read state, then the detector type from
        // SetDetParam. The second message can therefore appear only after IgnoredXml.
        std::string out = Captured([&] { EXPECT_FALSE(ed.SetDetRange("All")); });
        EXPECT_EQ(AfterStamps(out), std::vector<std::string>{
                                        "ERROR : WiringInfoEditorBase::SetDetRange >> Read( wiringInfo ) must be done at first."});
        ed.IgnoredXml(true);
        out = Captured([&] { EXPECT_FALSE(ed.SetDetRange("All")); });
        EXPECT_EQ(AfterStamps(out), std::vector<std::string>{
                                        "ERROR : WiringInfoEditorBase::SetDetRange >> SetDetParam must be done at first."});
    }
    {
        SCOPED_TRACE("All:100 gives every PSD detector 100 pixels");
        WiringInfoEditorBase ed;
        ReadModel(ed);
        // Every detector is switched off first, so the test can see that "All" revives them
        // whatever their type. The pixel count reaches only the PSD detectors: 0-9 get 100, 10 and
        // 11 keep 1, and 12 keeps 64.
        ed.SetDetAlive(false, 0, 12);
        ASSERT_TRUE(ed.SetDetParam("PSD"));
        ASSERT_TRUE(ed.SetDetRange("All:100"));
        for (UInt4 id = 0; id < 13; ++id) {
            VelkarisDetInfo* det = ed.PutDetInfo(0, (*ed.DetInfoList[id])[1], id);
            EXPECT_TRUE(det->isAlive) << id;
            EXPECT_EQ(det->numPixel, id < 10 ? 100 : (id < 12 ? 1 : 64)) << id;
        }
    }
    {
        SCOPED_TRACE("ranges with and without a pixel count");
        WiringInfoEditorBase ed;
        for (UInt4 i = 0; i < 30; ++i) ASSERT_TRUE(ed.SetPixelInfo(0, i, i, -1, 128, "PSD"));
        ed.IgnoredXml(true);
        ASSERT_TRUE(ed.SetDetParam("PSD"));
        // A count belongs only to the range it is attached to, so 20-29 get 64 pixels and 0-9 keep
        // 128. Detectors 10-19 are not named and are switched off. The blank after the comma is
        // tolerated.
        ASSERT_TRUE(ed.SetDetRange("0-9, 20-29:64"));
        for (UInt4 id = 0; id < 30; ++id) {
            VelkarisDetInfo* det = ed.PutDetInfo(0, id, id);
            EXPECT_EQ(det->isAlive, id < 10 || id >= 20) << id;
            EXPECT_EQ(det->numPixel, id >= 20 ? 64 : 128) << id;
        }
        std::string out = Captured([&] { EXPECT_FALSE(ed.SetDetRange("0-9-3")); });
        EXPECT_EQ(AfterStamps(out), std::vector<std::string>{
                                        "ERROR : WiringInfoEditorBase::SetDetRange : Cannot read your parameters =0-9-3"});
        // A text that cannot be read must leave the earlier selection as it was, so detector 0 is
        // still alive.
        EXPECT_TRUE(ed.PutDetInfo(0, 0, 0)->isAlive);
        out = Captured([&] { EXPECT_FALSE(ed.SetDetRange("0-3,:")); });
        EXPECT_EQ(Lines(out).size(), 1u);
        // An empty text turns every detector off.
        EXPECT_TRUE(ed.SetDetRange(""));
        EXPECT_FALSE(ed.PutDetInfo(0, 0, 0)->isAlive);
    }
}

TEST_F(WiringEditingTest, MaskBackgroundAndConversionText) {
    WiringInfoEditorBase ed;
    // The unary plus turns each captureless lambda into a plain function pointer. Without it the
    // three lambdas would have different types and could not share one initializer list.
    for (auto* f : {+[](WiringInfoEditorBase& e) { return e.SetMaskInfo("x", 0); },
                    +[](WiringInfoEditorBase& e) { return e.SetTimeDependBackGroundInfo("None"); },
                    +[](WiringInfoEditorBase& e) { return e.SetConversionParameter("tof,0,40000,10"); }}) {
        std::string out = Captured([&] { EXPECT_FALSE(f(ed)); });
        EXPECT_NE(out.find("Read( wiringInfo ) must be done at first."), std::string::npos) << out;
    }
    ed.IgnoredXml(true);

    // "NoFile" leaves the file path empty, and the ranges after it become the mask pattern in the
    // slot given by the second argument.
    std::string out = Captured([&] { EXPECT_TRUE(ed.SetMaskInfo("NoFile,100-200,300-400", 1)); });
    EXPECT_EQ(AfterStamps(out), std::vector<std::string>{"Message : WiringInfoEditorBase::SetTofMaskPattern > Tof Mask"
                                                         "100.000000-200.000000300.000000-400.000000"});
    EXPECT_EQ(ed._maskXmlFilePath, "");
    ASSERT_EQ(ed.TofMaskPtnInfo.size(), 2u);
    EXPECT_EQ(ed.TofMaskPtnInfo[1]->PatternVect,
              (std::vector<std::pair<Double, Double> >{{100, 200}, {300, 400}}));
    EXPECT_TRUE(ed.SetMaskInfo("mask_default.xml", 0));
    EXPECT_EQ(ed._maskXmlFilePath, "DEFAULT");
    // The file name is stored before the "5" is rejected, so the call returns false with the path
    // already changed. The later "None" succeeds and leaves that path in place.
    EXPECT_FALSE(ed.SetMaskInfo("mine.xml,5", 0));
    EXPECT_EQ(ed._maskXmlFilePath, "mine.xml");
    EXPECT_TRUE(ed.SetMaskInfo("None", 0));
    EXPECT_EQ(ed._maskXmlFilePath, "mine.xml");
    EXPECT_FALSE(ed.SetMaskInfo("", 0));

    Captured([&] { EXPECT_TRUE(ed.SetTimeDependBackGroundInfo("1000-2000")); });
    EXPECT_EQ(ed.TimeDependBackGroundRegion.TofRegion, std::make_pair(1000.0, 2000.0));
    ASSERT_NE(ed.PutTimeDependBackGroundList(), nullptr);
    // "None" resets the region to 0-0, and with that region the list getter returns null. Callers
    // have to check the pointer before using it.
    Captured([&] { EXPECT_TRUE(ed.SetTimeDependBackGroundInfo("None")); });
    EXPECT_EQ(ed.TimeDependBackGroundRegion.TofRegion, std::make_pair(0.0, 0.0));
    EXPECT_EQ(ed.PutTimeDependBackGroundList(), nullptr);
    EXPECT_FALSE(ed.SetTimeDependBackGroundInfo("abc"));

    // The key is matched without regard to case and fixes the conversion type: "tof" gives 2 and
    // "hw" gives 20. Without a second argument the pattern goes into slot 0.
    EXPECT_TRUE(ed.SetConversionParameter("TOF,0,40000,10"));
    ASSERT_FALSE(ed.TofBinPtnInfo.empty());
    EXPECT_EQ(ed.TofBinPtnInfo[0]->type, 2);
    EXPECT_EQ(*ed.TofBinPtnInfo[0]->PatternVect, (std::vector<Double>{0, 40000, 10}));
    EXPECT_TRUE(ed.SetConversionParameter("hw,100,-10,40,1", 2));
    EXPECT_EQ(ed.TofBinPtnInfo[2]->type, 20);
    struct Case {
        const char* text;
        std::string message;
    } cases[] = {
        {"", "ERROR : WiringInfoEditorBase::SetConversionParameter >> params is empty."},
        {"tof,0,40000", "ERROR : WiringInfoEditorBase::SetConversionParameter >> parameter is invalid ( the number of params is invalid.)"},
        {"tof,100,50,10", "ERROR : WiringInfoConversionDictionary::CheckParamsType002 : invalid param : start_ch>end_ch\n"
                          "ERROR : WiringInfoEditorBase::SetConversionParameter >> some parameters are invalid"},
        {"x,1,2,3", "ERROR : WiringInfoConversionDictionary::PutConvType >> no KeyCode (x)"},
    };
    for (const Case& c : cases) {
        out = Captured([&] { EXPECT_FALSE(ed.SetConversionParameter(c.text, 5)); });
        std::string msgs;
        for (const std::string& l : AfterStamps(out)) msgs += (msgs.empty() ? "" : "\n") + l;
        EXPECT_EQ(msgs, c.message) << c.text;
    }
    // The last successful call filled slot 2, which makes three entries. The failed calls aimed at
    // slot 5 must not have grown the list.
    EXPECT_EQ(ed.TofBinPtnInfo.size(), 3u);
}

TEST_F(WiringEditingTest, DumpOfTheModel) {
    WiringInfoEditorBase ed;
    // Dump output has no stamp, so it is compared as it stands. The argument picks one section;
    // here that is the pixel section of an empty editor, a heading and a blank line.
    EXPECT_EQ(Captured([&] { ed.Dump(1); }), "======== PixelInfo ========\n\n");
    ASSERT_TRUE(ed.SetPixelInfo(0, 0, 3, 0, 8, "PSD"));
    // Only the detector is dead, so the dump marks it (X) while its DAQ and module keep (O).
    ed.SetDetAlive(false, 3);
    ASSERT_TRUE(ed.SetTofBinPattern(0, 2, {0, 100, 10}));
    ASSERT_TRUE(ed.SetFrameInfo(2, 250.5));
    EXPECT_EQ(Captured([&] { ed.Dump(); }),
              "======== PixelInfo ========\n"
              "---- DAQ ID=0----\n"
              "DAQ ID=0(O), ModuleNo=0(O)\n"
              "           (X) [PSD] detId= 3, headPixelId=0, numPixels=8\n"
              "\n"
              "==== TofBinPattern ====\n"
              "Pattern ID=0, Type=2\n"
              "0,100,10,\n"
              "===== TofBinInfo ====\n"
              "===== FrameBoundaryInfo ====\n"
              "FrameNo = 2, boundary=250.5, type = tof\n");
    // A number that names no section prints nothing, not even a heading.
    EXPECT_EQ(Captured([&] { ed.Dump(9); }), "");
}
