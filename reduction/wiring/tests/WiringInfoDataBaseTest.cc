/*
 * Checks the plain record types that hold wiring information: frame boundary, detector, module,
 * DAQ and time-of-flight pattern. Records are filled directly through their public fields, then
 * read back through the alive lists, copy constructors and SetParams. DAQ records point to modules
 * and modules to detectors, so a null entry stands for an empty slot and a slot's position
 * matters. The fixture puts logging into a known state first, because refusals are compared by
 * their message text.
 */
#include "reduction/wiring/WiringInfoDataBase.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

using namespace velkaris_test;

namespace {

class WiringRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.Set(VELKARIS_DEFINE_LOG_QUIET, NULL);
        VelkarisCheckLogQuiet();
    }
    EnvGuard env;
};

// Returns a raw heap object. The tests store it in a module's DetList and never delete it
// themselves.
VelkarisDetInfo* Det(Int4 id, bool alive) {
    VelkarisDetInfo* d = new VelkarisDetInfo();
    d->detId = id;
    d->isAlive = alive;
    return d;
}

}  // namespace

// Each case starts from 9, 9.0 and "ei", values no accepted case produces, so a refusal must leave
// all three fields untouched. Frame 4 with value -1.0 reports the frame number, which shows that
// the frame is checked before the sign.
TEST_F(WiringRecordsTest, FrameBoundarySetParamsChecksFrameThenSignThenType) {
    const std::string invalid = "ERROR : VelkarisFrameBoundaryInfo::SetParams >> invalid param ";
    struct Case {
        const char* name;
        UInt4 fn;
        Double bv;
        std::string bt;
        bool ok;
        UInt4 frameNo;
        Double value;
        std::string type;
        std::string message;
    } cases[] = {
        {"frame 0 resets whatever is given", 0, 7.5, "energy", true, 0, 0.0, "tof", ""},
        {"frame 1 lower-cases the type", 1, 20.0, "LAMBDA", true, 1, 20.0, "lambda", ""},
        {"frame 1 keeps an empty type", 1, 20.0, "", true, 1, 20.0, "", ""},
        {"frame 1 refuses another type", 1, 20.0, "wavelength", false, 9, 9.0, "ei",
         invalid + "(boundary type must be tof, lambda, energy and ei) \n"},
        {"frames 2 and 3 are time of flight", 2, 20.0, "energy", true, 2, 20.0, "tof", ""},
        {"negative value, frame 3", 3, -1.0, "tof", false, 9, 9.0, "ei", invalid + "(boundary Value is minus) \n"},
        {"negative value, frame 1", 1, -0.5, "tof", false, 9, 9.0, "ei", invalid + "(boundary Value is minus) \n"},
        {"minus zero passes", 1, -0.0, "tof", true, 1, -0.0, "tof", ""},
        {"frame 4 is refused before the value", 4, -1.0, "tof", false, 9, 9.0, "ei",
         invalid + "(frameNo is invalid.) \n"},
    };
    for (const Case& c : cases) {
        VelkarisFrameBoundaryInfo f;
        f.frameNo = 9;
        f.boundaryValue = 9.0;
        f.boundaryType = "ei";
        bool ok = false;
        std::string out = Captured([&] { ok = f.SetParams(c.fn, c.bv, c.bt); });
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(f.frameNo, c.frameNo) << c.name;
        // Minus zero compares equal to zero here, so that case proves acceptance, not that the
        // sign bit survives.
        EXPECT_EQ(f.boundaryValue, c.value) << c.name;
        EXPECT_EQ(f.boundaryType, c.type) << c.name;
        EXPECT_EQ(AfterStamp(out), c.message) << c.name;
    }
}

TEST_F(WiringRecordsTest, AliveListsCountEverySlotAndSkipEmptyAndDead) {
    VelkarisModInfo mod;
    mod.DetList = {Det(0, true), nullptr, Det(2, false), Det(3, true)};
    // Slot 1 is empty and slot 2 is dead, which leaves 0 and 3.
    EXPECT_EQ(mod.PutAliveList(), (std::vector<UInt4>{0, 3}));

    VelkarisDaqInfo daq;
    EXPECT_TRUE(daq.PutAliveList().empty());
    daq.ClearList();
    EXPECT_TRUE(daq.ModList.empty());
    // These modules carry no ids, so the expected 2 can only be a slot position: slot 0 is dead
    // and slot 1 is empty.
    daq.ModList = {new VelkarisModInfo(), nullptr, new VelkarisModInfo()};
    daq.ModList[0]->isAlive = false;
    EXPECT_EQ(daq.PutAliveList(), (std::vector<UInt4>{2}));
}

TEST_F(WiringRecordsTest, CopiesAreDeepAndKeepEmptySlots) {
    VelkarisDaqInfo* daq = new VelkarisDaqInfo();
    VelkarisModInfo* mod = new VelkarisModInfo();
    mod->type = "PSD";
    mod->attributes.push_back(std::make_pair("trigIndex", "5"));
    VelkarisDetInfo* det = Det(4, true);
    VelkarisDetAxisInfo ax;
    ax.label = "x";
    ax.size = 8;
    det->multiAxes.push_back(ax);
    mod->DetList = {nullptr, det};
    daq->ModList = {nullptr, mod};

    // Slot 0 is null at both levels, so the copy has to pass over empty slots without
    // dereferencing them and still keep later entries at their positions.
    VelkarisDaqInfo* copy = new VelkarisDaqInfo(*daq);
    ASSERT_EQ(copy->ModList.size(), 2u);
    EXPECT_EQ(copy->ModList[0], nullptr);
    VelkarisModInfo* cmod = copy->ModList[1];
    ASSERT_NE(cmod, mod);
    ASSERT_EQ(cmod->DetList.size(), 2u);
    EXPECT_EQ(cmod->DetList[0], nullptr);
    ASSERT_NE(cmod->DetList[1], det);
    EXPECT_EQ(cmod->attributes, mod->attributes);
    cmod->DetList[1]->detId = 99;
    cmod->DetList[1]->multiAxes[0].size = 3;
    EXPECT_EQ(det->detId, 4);
    EXPECT_EQ(det->multiAxes[0].size, 8u);
    // The copy goes first and the original is read afterwards; a shared module or detector would
    // already be freed at that point.
    delete copy;
    EXPECT_EQ(daq->ModList[1]->DetList[1]->detId, 4);
    delete daq;

    VelkarisTofBinPattern pat;
    pat.PatternVect->assign({1000.0, 20000.0, 10.0});
    VelkarisTofBinPattern pcopy(pat);
    ASSERT_NE(pcopy.PatternVect, pat.PatternVect);
    EXPECT_EQ(*pcopy.PatternVect, *pat.PatternVect);
}

TEST_F(WiringRecordsTest, DefaultsAndTagNames) {
    // A new detector counts as alive, while -1 marks an id or count that has not been set.
    VelkarisDetInfo d;
    EXPECT_TRUE(d.isAlive);
    EXPECT_EQ(d.detId, -1);
    EXPECT_EQ(d.headPixelId, -1);
    EXPECT_EQ(d.numPixel, -1);
    VelkarisTofBinInfo b;
    EXPECT_EQ(b.maskPtnId, -1);
    VelkarisFrameBoundaryInfo f;
    EXPECT_EQ(f.boundaryType, VelkarisFrameBoundaryInfo::BOUNDARYTYPE_TOF);
    EXPECT_EQ(WiringInfoTagDefineBase::WINFO, "/wiringInfo");
    EXPECT_EQ(WiringInfoTagDefineBase::WINFO_FRAMEINFO, "frameInfo");
    EXPECT_EQ(WiringInfoTagDefineBase::WINFO_TOFDOUBLEFRAME, "tofDoubleFrameBoundary");
}
