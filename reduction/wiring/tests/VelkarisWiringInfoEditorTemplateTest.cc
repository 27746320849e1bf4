// The run-number wiring facades: files chosen by run and mode, the settings
// forwarded to the editor, and the edited wiring information handed out as
// text or as a private temporary file.
#include "reduction/wiring/VelkarisWiringInfoEditorBase.hh"
#include "reduction/wiring/VelkarisWiringInfoEditorNodrik.hh"
#include "reduction/environment/VelkarisRunDataPathDict.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace velkaris_test;
namespace fs = std::filesystem;

namespace {

typedef std::vector<std::string> Strings;
// Messages from the shared template carry the literal text <T1>, whichever editor type the facade
// uses.
const std::string kTag = "ERROR : VelkarisWiringInfoEditorTemplate<T1>::";

// The temporary stream is closed at the end of the statement, so the text is on disk before the
// next call reads it.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A file that cannot be opened reads as an empty string, so comparisons with real content fail
// instead of throwing.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One tube of n pixels, a bin pattern 0 and a frame boundary.
std::string Wiring(int n) {
    // Only the pixel count differs between the files made here, so PutNumOfPixelForDet tells which
    // one was read.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><wiringInfo inst=\"XUR\" version=\"1.5\" update=\"20240101\">"
           "<pixelInfo><daq daqId=\"0\"><module moduleNo=\"0\" detType=\"PSD\" n=\"1\">"
           "<detector i=\"0\" detId=\"0\" numAxis=\"1\" numPixel=\"" +
           std::to_string(n) +
           "\"/></module></daq></pixelInfo>"
           "<tofBinInfo><tofBin patternId=\"0\">All</tofBin></tofBinInfo>"
           "<tofBinPatternList><tofBinPattern patternId=\"0\" type=\"2\">0,40000,100</tofBinPattern>"
           "</tofBinPatternList><frameInfo frameNo=\"2\" boundary=\"30000.000000\" type=\"tof\"/></wiringInfo>";
}

// An installation whose environment file sends runs 1-1999 to w_a.xml (8
// pixels), runs 2000-2999 to w_b.xml (16) in mode 0 and to w_c.xml (32) with
// the mask file mask_c.xml in mode 1; nothing for later runs.
class WiringFacadeTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // Log quieting would hide the messages the tests compare, and debug mode makes
        // MakeTempWiringInfo write files, so neither may leak in from the caller's environment.
        env.Set(VELKARIS_DEFINE_LOG_QUIET, NULL);
        env.Set(VELKARIS_DEFINE_DEBUGMODE, NULL);
        base = dir + "/base";
        user = dir + "/user";
        xml = base + "/XUR/ana/xml";
        fs::create_directories(xml);
        fs::create_directories(user);
        fs::create_directories(dir + "/data/XUR");
        env.Set(VELKARIS_DEFINE_BASE_DIR, base.c_str());
        env.Set(VELKARIS_DEFINE_INST_CODE, "XUR");
        env.Set(VELKARIS_DEFINE_USR_DIR, user.c_str());
        env.Set(VELKARIS_DEFINE_DATA_DIR, (dir + "/data").c_str());
        VelkarisCheckLogQuiet();
        WriteText(xml + "/w_a.xml", Wiring(8));
        WriteText(xml + "/w_b.xml", Wiring(16));
        WriteText(xml + "/w_c.xml", Wiring(32));
        WriteText(xml + "/mask_c.xml", "<?xml version=\"1.0\"?><mask/>");
        // The first period names its files directly, the second through params per mode. That
        // covers runs whose mode is ignored as well as runs where it decides.
        WriteText(xml + "/environ_ana.xml",
                  "<?xml version=\"1.0\"?><environ><analysis><instcode>XUR</instcode>"
                  "<originwiringfile>w_a.xml</originwiringfile><positioningfile>d.xml</positioningfile>"
                  "<infofilehistory><period startrun=\"1\" endrun=\"1999\"><wiringinfo>w_a.xml</wiringinfo>"
                  "<detectorinfo>d.xml</detectorinfo></period>"
                  "<period startrun=\"2000\" endrun=\"2999\"><params mode=\"0\"><wiringinfo>w_b.xml</wiringinfo>"
                  "<detectorinfo>d.xml</detectorinfo></params><params mode=\"1\"><wiringinfo>w_c.xml</wiringinfo>"
                  "<detectorinfo>d.xml</detectorinfo><maskinfo>mask_c.xml</maskinfo></params></period>"
                  "</infofilehistory></analysis></environ>");
        // Cleared before and after each test, so that no look-up made for another test's folder
        // answers here.
        VelkarisClearRunDataPathDict();
    }
    void TearDown() override {
        VelkarisClearRunDataPathDict();
        // The tree goes in one step, and the list of made files is emptied before the base class
        // does its own clean-up.
        fs::remove_all(dir);
        made.clear();
        TempDirTest::TearDown();
    }
    // Log lines without stamps and without the run-folder dictionary's notes.
    static Strings Logged(const std::function<void()>& f) {
        // The body runs inside the capture, so its log lines are collected while its EXPECTs still
        // count. An ASSERT in the lambda leaves only the lambda, not the test.
        Strings out;
        for (const std::string& l : Lines(Captured(f))) {
            if (l.find("VelkarisRunDataPathDict::") == std::string::npos) out.push_back(AfterStamp(l));
        }
        return out;
    }
    EnvGuard env;
    // xml is the folder below base where the wiring, mask and environment files are found by bare
    // name.
    std::string base, user, xml;
};

TEST_F(WiringFacadeTest, NothingWorksBeforeAFileIsFound) {
    VelkarisWiringInfoEditorNodrik facade;
    // The reference reaches members the facade hides: there are two _Status members, false in the
    // facade and true in the template, and two forms of SetDetParam.
    VelkarisWiringInfoEditorTemplate<WiringInfoEditorNodrik>& tmpl = facade;
    EXPECT_EQ(facade._MessageTag, "VelkarisWiringInfoEditorNodrik::");
    EXPECT_FALSE(facade._Status);
    EXPECT_FALSE(facade._withPH);
    EXPECT_TRUE(tmpl._Status);
    EXPECT_EQ(facade._DetType, "PSD");
    EXPECT_EQ(facade._runNo, 0u);
    EXPECT_EQ(facade.PutMaskPtnId(), -1);
    EXPECT_EQ(facade.PutWE(), nullptr);

    // Nine calls give eight messages, as PutNumOfPixelForDet answers 0 silently. The order of the
    // calls is the order expected in the log.
    Strings log = Logged([&] {
        EXPECT_FALSE(facade.SetConversionParameter("tof,0,40000,10"));
        EXPECT_FALSE(facade.SetDetRange());
        EXPECT_FALSE(tmpl.SetDetParam());
        EXPECT_FALSE(facade.SetFrameInfo());
        EXPECT_FALSE(facade.SetMaskInfo());
        EXPECT_FALSE(facade.SetTimeDependBackGroundInfo());
        EXPECT_EQ(facade.PutNumOfPixelForDet(), 0u);
        EXPECT_EQ(facade.MakeTempWiringInfo(), "");
        EXPECT_FALSE(facade.SetDetParam("psd-ph"));
    });
    // SetMaskInfo reports itself as SetMaskParam, and the MakeTempWiringInfo message has a blank
    // at each end; the comparison is exact.
    EXPECT_EQ(log, Strings({kTag + "SetConversionParameter >> SetRunNo must be done at first.",
                            kTag + "SetDetRange >> SetRunNo must be done at first.",
                            kTag + "SetDetParam >> SetRunNo must be done at first.",
                            kTag + "SetFrameInfo >> SetRunNo must be done at first.",
                            kTag + "SetMaskParam >> SetRunNo must be done at first.",
                            kTag + "SetTimeDependBackGroundInfo >> SetRunNo must be done at first.",
                            kTag + " MakeTempWiringInfo >> No SetRunNo ",
                            "ERROR : VelkarisWiringInfoEditorNodrik::SetDetParam >> SetRunNo must be done at first."}));
    // The refused "psd-ph" must not have switched pulse height on.
    EXPECT_FALSE(facade._withPH);

    VelkarisWiringInfoEditorBase other;
    EXPECT_EQ(other._MessageTag, "VelkarisWiringInfoEditorBase::");
}

TEST_F(WiringFacadeTest, SetRunNoReadsTheFileOfTheRunAndMode) {
    VelkarisWiringInfoEditorBase facade;
    Strings log = Logged([&] { EXPECT_FALSE(facade.SetRunNo("")); });
    EXPECT_EQ(log, Strings({kTag + "SetRunNo >> run number argument is empty"}));
    log = Logged([&] { EXPECT_FALSE(facade.SetRunNo("ALL")); });
    EXPECT_EQ(log, Strings({kTag + "SetRunNo >> given runNo is invalid (params=ALL)"}));
    // Neither refused argument may leave run numbers behind.
    EXPECT_TRUE(facade._runNos.empty());

    // The range expands to three runs, and the first one, 1000, picks the file.
    log = Logged([&] { EXPECT_TRUE(facade.SetRunNo("1000-1002")); });
    EXPECT_EQ(log, Strings({"Message : VelkarisWiringInfoEditorTemplate<T1>::SetRunNo > _wiringInfoPath = " + xml +
                            "/w_a.xml"}));
    EXPECT_EQ(facade._runNos, std::vector<UInt4>({1000, 1001, 1002}));
    EXPECT_EQ(facade._runNo, 1000u);
    EXPECT_EQ(facade.PutWiringInfoPath(), xml + "/w_a.xml");
    EXPECT_EQ(facade.PutNumOfPixelForDet(), 8u);
    EXPECT_EQ(facade._maskInfoPath, "");

    // Mode 1 brings its mask file; mode 0 of the same period has none and
    // leaves it; an unknown mode is mode 0.
    const struct {
        // The order of the cases matters: the first sets the mask path and the others must leave
        // it alone. Run 10 lies in a period without modes, so mode 1 still gives the 8 pixels of
        // w_a.xml.
        UInt4 run;
        UInt4 mode;
        UInt4 pixels;
    } cases[] = {{2500, 1, 32}, {2500, 0, 16}, {2500, 7, 16}, {10, 1, 8}};
    for (const auto& c : cases) {
        // Marks the present editor's content, so a look-up that failed to renew it would still
        // show the mark.
        facade.PutWE()->InstCode = "changed";
        Logged([&] { EXPECT_TRUE(facade.SetRunNo(c.run, c.mode)) << c.run << " " << c.mode; });
        EXPECT_EQ(facade.PutWE()->InstCode, "XUR") << "a new editor every time";
        EXPECT_EQ(facade.PutNumOfPixelForDet(), c.pixels) << c.run << " " << c.mode;
        EXPECT_EQ(facade._maskInfoPath, xml + "/mask_c.xml") << c.run << " " << c.mode;
    }
    // Each call replaces the run list; nothing of 2500 or 1000-1002 remains.
    EXPECT_EQ(facade._runNos, std::vector<UInt4>({10}));
}

TEST_F(WiringFacadeTest, ARunInNoPeriodNeverRereadsThePreviousFile) {
    VelkarisWiringInfoEditorNodrik facade;
    Logged([&] { ASSERT_TRUE(facade.SetRunNo(1000u)); });
    ASSERT_TRUE(facade.SetConversionParameter("tof,0,40000,10", 1));
    // Run 5000 lies after the last period, which ends at 2999. The run number is taken over, but
    // the path and the pixels of run 1000 must be gone.
    Strings log = Logged([&] { EXPECT_FALSE(facade.SetRunNo(5000u)); });
    EXPECT_EQ(log, Strings({kTag + "SetRunNo >> no wiring information for run 5000 in the analysis environment"}));
    EXPECT_EQ(facade.PutWiringInfoPath(), "");
    EXPECT_EQ(facade._runNo, 5000u);
    EXPECT_EQ(facade.PutNumOfPixelForDet(), 0u);
    log = Logged([&] { EXPECT_EQ(facade.MakeTempWiringInfo(), ""); });
    EXPECT_EQ(log, Strings({kTag + " MakeTempWiringInfo >> No SetRunNo "}));
    // The settings of the facade survive for the next run.
    Logged([&] { ASSERT_TRUE(facade.SetRunNo(1000u)); });
    // The pattern id set before the failed look-up is still 1, although the editor's content has
    // changed twice since.
    EXPECT_EQ(facade.PutTofBinPtnId(), 1u);
}

// Scripts hold the editor lent by PutWE across look-ups; it must follow the
// facade's editor, never point to a freed one.
TEST_F(WiringFacadeTest, ALentEditorFollowsEveryLookUp) {
    VelkarisWiringInfoEditorNodrik facade;
    Logged([&] { ASSERT_TRUE(facade.SetRunNo(1000u)); });
    WiringInfoEditorNodrik* lent = facade.PutWE();
    // The failing look-up sits between two good ones, so the lent pointer must show 0 pixels after
    // it, not the 32 from before, and then work again.
    const struct {
        UInt4 run;
        UInt4 mode;
        bool found;
        UInt4 pixels;
    } cases[] = {{2500, 1, true, 32}, {5000, 0, false, 0}, {2500, 0, true, 16}};
    for (const auto& c : cases) {
        Logged([&] { EXPECT_EQ(facade.SetRunNo(c.run, c.mode), c.found) << c.run; });
        EXPECT_EQ(facade.PutWE(), lent) << c.run;
        EXPECT_EQ(lent->PutNumOfPixelForDet(0), c.pixels) << c.run;
    }
    // Naming the file skips the look-up by run, and the lent editor has to follow this way too.
    EXPECT_TRUE(facade.SetRunNoWithWiringInfo("7", "w_a.xml"));
    EXPECT_EQ(facade.PutWE(), lent);
    EXPECT_EQ(lent->PutNumOfPixelForDet(0), 8u);
}

TEST_F(WiringFacadeTest, TheGivenEnvironmentFileIsTheLastResort) {
    // With the installed file gone, only the one passed as an argument can answer. It sends run
    // 1000 to w_c.xml with 32 pixels, where the installed one would have given 8.
    fs::remove(xml + "/environ_ana.xml");
    WriteText(dir + "/mine.xml",
              "<?xml version=\"1.0\"?><environ><analysis><instcode>XUR</instcode><originwiringfile>w</originwiringfile>"
              "<positioningfile>d</positioningfile><infofilehistory><period startrun=\"1\" endrun=\"9999\">"
              "<wiringinfo>w_c.xml</wiringinfo><detectorinfo>d.xml</detectorinfo></period></infofilehistory>"
              "</analysis></environ>");
    VelkarisWiringInfoEditorBase facade;
    Logged([&] { EXPECT_TRUE(facade.SetRunNo(1000u, 0u, dir + "/mine.xml")); });
    EXPECT_EQ(facade.PutNumOfPixelForDet(), 32u);
    // Without any environment file the run numbers change, nothing else.
    WiringInfoEditorBase* kept = facade.PutWE();
    // No environment file is passed this time, so the call fails, yet the run list is already
    // replaced. Unlike a run that lies in no period, this keeps editor and path.
    Logged([&] { EXPECT_FALSE(facade.SetRunNo("1200,1300")); });
    EXPECT_EQ(facade.PutWE(), kept);
    EXPECT_EQ(facade.PutNumOfPixelForDet(), 32u);
    EXPECT_EQ(facade._runNos, std::vector<UInt4>({1200, 1300}));
    EXPECT_EQ(facade.PutWiringInfoPath(), xml + "/w_c.xml");
}

TEST_F(WiringFacadeTest, FilesGivenDirectly) {
    VelkarisWiringInfoEditorBase facade;
    // Before any run: a missing file leaves the facade without editor.
    Strings log = Logged([&] { EXPECT_FALSE(facade.SetRunNo(7u, std::string("absent.xml"))); });
    EXPECT_EQ(log, Strings({kTag + "Failed to read WiringInfo="}));
    EXPECT_EQ(facade.PutWE(), nullptr);
    // The run number is stored even though reading the file failed.
    EXPECT_EQ(facade._runNos, std::vector<UInt4>({7}));

    log = Logged([&] { EXPECT_TRUE(facade.SetRunNo(7u, std::string("w_b.xml"))); });
    // A file named directly is read without the path message that a look-up logs.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(facade.PutWiringInfoPath(), xml + "/w_b.xml");
    EXPECT_EQ(facade.PutNumOfPixelForDet(), 16u);

    // Run numbers are checked before the file: w_c.xml exists and would give 32 pixels, but run 7
    // and its 16 pixels stay.
    log = Logged([&] { EXPECT_FALSE(facade.SetRunNoWithWiringInfo("", "w_c.xml")); });
    EXPECT_EQ(log, Strings({kTag + "SetRunNo >> run number argument is empty"}));
    log = Logged([&] { EXPECT_FALSE(facade.SetRunNoWithWiringInfo("ALL", "w_c.xml")); });
    EXPECT_EQ(log, Strings({kTag + "SetRunNo >> given runNo is invalid (params=ALL)"}));
    EXPECT_EQ(facade._runNos, std::vector<UInt4>({7}));
    EXPECT_EQ(facade.PutNumOfPixelForDet(), 16u);

    // Single runs and ranges can be mixed, and the blank after the comma is accepted.
    EXPECT_TRUE(facade.SetRunNoWithWiringInfo("1234, 1240-1242", "w_c.xml"));
    EXPECT_EQ(facade._runNos, std::vector<UInt4>({1234, 1240, 1241, 1242}));
    EXPECT_EQ(facade._runNo, 1234u);
    EXPECT_EQ(facade.PutNumOfPixelForDet(), 32u);

    // A missing file keeps the old editor; a file that is no wiring file
    // leaves a new editor that has read nothing.
    WiringInfoEditorBase* kept = facade.PutWE();
    log = Logged([&] { EXPECT_FALSE(facade.SetRunNoWithWiringInfo("10", "absent.xml")); });
    EXPECT_EQ(log, Strings({kTag + "Failed to read WiringInfo="}));
    EXPECT_EQ(facade.PutWE(), kept);
    EXPECT_EQ(facade.PutNumOfPixelForDet(), 32u);
    // The path is emptied although the old editor and its 32 pixels are kept, so the path alone
    // does not tell whether an editor is loaded.
    EXPECT_EQ(facade.PutWiringInfoPath(), "");
    WriteText(xml + "/broken.xml", "not xml");
    Logged([&] { EXPECT_FALSE(facade.SetRunNo(10u, std::string("broken.xml"))); });
    EXPECT_FALSE(facade.PutWE()->_Status);
    EXPECT_EQ(facade.PutNumOfPixelForDet(), 0u);

    // "-" (and an empty name with run numbers) is the look-up in mode 0.
    Logged([&] { EXPECT_TRUE(facade.SetRunNo(2100u, std::string("-"))); });
    EXPECT_EQ(facade.PutNumOfPixelForDet(), 16u);
    // The first run of the list decides: run 100 leads to w_a.xml with 8 pixels, though 2100 alone
    // gives 16.
    Logged([&] { EXPECT_TRUE(facade.SetRunNoWithWiringInfo("100,2100", "")); });
    EXPECT_EQ(facade.PutNumOfPixelForDet(), 8u);
    EXPECT_EQ(facade._runNos, std::vector<UInt4>({100, 2100}));
    Logged([&] { EXPECT_TRUE(facade.SetRunNoWithWiringInfo("2100", "-")); });
    EXPECT_EQ(facade.PutNumOfPixelForDet(), 16u);
}

TEST_F(WiringFacadeTest, SettingsReachTheEditorAndTheHandedOutText) {
    VelkarisWiringInfoEditorBase facade;
    Logged([&] { ASSERT_TRUE(facade.SetRunNo(100u)); });
    // Too few values for a tof pattern: the call is refused and the pattern id 2 given with it is
    // not taken over.
    Strings log = Logged([&] { EXPECT_FALSE(facade.SetConversionParameter("tof,1,2", 2)); });
    // Only the last line is compared, as other messages may come before it.
    EXPECT_EQ(log.back(), kTag + "SetConversionParameter >> Some Parameters are invalid.");
    EXPECT_EQ(facade.PutTofBinPtnId(), 0u);
    ASSERT_TRUE(facade.SetConversionParameter("tof,0,40000,10", 2));
    EXPECT_EQ(facade.PutTofBinPtnId(), 2u);
    EXPECT_TRUE(facade.SetDetParam("psd"));
    EXPECT_EQ(facade._DetType, "PSD");
    // The file gives 8 pixels, so 4 shows that the setting reached the editor.
    EXPECT_TRUE(facade.SetDetRange("All:4"));
    EXPECT_EQ(facade.PutNumOfPixelForDet(), 4u);
    EXPECT_TRUE(facade.SetTimeDependBackGroundInfo("100-200"));
    EXPECT_EQ(facade.PutWE()->TimeDependBackGroundRegion.TofRegion, std::make_pair(100.0, 200.0));

    // Text outside debug mode, nothing written; the bin assignments are
    // replaced by one of the chosen pattern in any case.
    fs::create_directories(dir + "/out");
    // A folder is given but no file is asked for, so the result is the document itself and the
    // folder stays empty.
    const std::string text = facade.MakeTempWiringInfo(dir + "/out");
    EXPECT_TRUE(fs::is_empty(dir + "/out"));
    EXPECT_EQ(text, facade.PutWE()->OutXml(false));
    EXPECT_EQ(text.compare(0, 5, "<?xml"), 0);
    // The file assigned pattern 0 to all pixels. One record remains, now with the chosen pattern
    // 2, no offset and no mask.
    ASSERT_EQ(facade.PutWE()->TofBinInfo.size(), 1u);
    const VelkarisTofBinInfo* bin = facade.PutWE()->TofBinInfo[0];
    EXPECT_EQ(bin->patternId, 2u);
    EXPECT_EQ(bin->offset, 0.0);
    EXPECT_EQ(bin->maskPtnId, -1);
    EXPECT_NE(text.find("<tofBin patternId=\"2\" offsetBin=\"0.000000\">All</tofBin>"), std::string::npos) << text;

    // The text reads back as a wiring file.
    WiringInfoEditorBase back;
    ASSERT_TRUE(back.Read(text));
    // 4 pixels, not the file's 8, so the text carries the edited state.
    EXPECT_EQ(back.PutNumOfPixelForDet(), 4u);
}

TEST_F(WiringFacadeTest, MaskSettings) {
    VelkarisWiringInfoEditorBase facade;
    Logged([&] { ASSERT_TRUE(facade.SetRunNo(2500u, 1u)); });
    // Starts from a look-up that brings a mask file, so the next step can show it being dropped.
    ASSERT_EQ(facade._maskInfoPath, xml + "/mask_c.xml");

    // TOF ranges without a file: no mask file, pattern 3 applied.
    EXPECT_TRUE(facade.SetMaskInfo("NoFile,100-200", 3));
    EXPECT_EQ(facade._maskInfoPath, "");
    EXPECT_EQ(facade.PutMaskPtnId(), 3);
    // The assignment is checked only after this call, as it rewrites the bin records with the
    // chosen mask pattern.
    facade.MakeTempWiringInfo();
    EXPECT_EQ(facade.PutWE()->TofBinInfo[0]->maskPtnId, 3);

    // A file found through the parameter search; then DEFAULT keeps it.
    EXPECT_TRUE(facade.SetMaskInfo("mask_c.xml", 1));
    EXPECT_EQ(facade._maskInfoPath, xml + "/mask_c.xml");
    EXPECT_TRUE(facade.SetMaskInfo("DEFAULT", 2));
    EXPECT_EQ(facade._maskInfoPath, xml + "/mask_c.xml");
    EXPECT_EQ(facade.PutMaskPtnId(), 2);

    // The rows run in order on one facade. A missing file leaves pattern 2 in place, while the bad
    // range resets it to -1, which the last row then finds unchanged.
    const struct {
        const char* params;
        UInt4 id;
        Int4 ptnAfter;
        const char* message;
    } refused[] = {
        {"absent.xml", 5, 2, "SetMaskParam >> mask file is not found (absent.xml)"},
        {"NoFile,abc", 4, -1, "SetMaskParam >> Failed to SetMaskInfo."},
        {"NoFile", 20000000, -1, "SetMaskParam >> mask pattern id is out of range (20000000)"},
    };
    for (const auto& c : refused) {
        Strings log = Logged([&] { EXPECT_FALSE(facade.SetMaskInfo(c.params, c.id)) << c.params; });
        ASSERT_FALSE(log.empty()) << c.params;
        EXPECT_EQ(log.back(), kTag + c.message) << c.params;
        EXPECT_EQ(facade.PutMaskPtnId(), c.ptnAfter) << c.params;
    }
    // With the pattern at -1 the rewritten record has no mask again, although 3 was applied
    // before.
    facade.MakeTempWiringInfo();
    EXPECT_EQ(facade.PutWE()->TofBinInfo[0]->maskPtnId, -1);
}

TEST_F(WiringFacadeTest, FrameSettings) {
    VelkarisWiringInfoEditorBase facade;
    Logged([&] { ASSERT_TRUE(facade.SetRunNo(100u)); });
    // A reference into the editor, so each row sees the current values. It relies on no further
    // SetRunNo, which would renew the editor's content.
    const VelkarisFrameBoundaryInfo& frame = facade.PutWE()->FrameBoundaryInfo;
    // The rows build on each other, and a refused one must show the values of the row before.
    // "nOnE" keeps the file's frame 2 at 30000, a name sets frame 1 with the type in lower case, a
    // number sets a tof frame, and "0,0" goes back to frame 0.
    const struct {
        const char* params;
        bool ok;
        UInt4 frameNo;
        Double boundary;
        const char* type;
        const char* message;  // "" for none
    } cases[] = {
        {"nOnE", true, 2, 30000.0, "tof", ""},
        {"Lambda, 3.5", true, 1, 3.5, "lambda", ""},
        {"2,35000", true, 2, 35000.0, "tof", ""},
        {"EI,12", true, 1, 12.0, "ei", ""},
        {"abc", false, 1, 12.0, "ei", "SetFrameInfo : Wrong parameters ( ABC )"},
        {"4,100", false, 1, 12.0, "ei", "SetFrameInfo params are invalid 4,100"},
        {"1,2,3", false, 1, 12.0, "ei", ""},
        {"0,0", true, 0, 0.0, "tof", ""},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected result, so a call that never ran would be
        // noticed.
        bool ok = !c.ok;
        Strings log = Logged([&] { ok = facade.SetFrameInfo(c.params); });
        EXPECT_EQ(ok, c.ok) << c.params;
        EXPECT_EQ(frame.frameNo, c.frameNo) << c.params;
        EXPECT_EQ(frame.boundaryValue, c.boundary) << c.params;
        EXPECT_EQ(frame.boundaryType, c.type) << c.params;
        // An empty message means the log must be empty: "1,2,3" is refused without a word.
        EXPECT_EQ(log, std::string(c.message).empty() ? Strings() : Strings({kTag + c.message})) << c.params;
    }
}

TEST_F(WiringFacadeTest, DetectorTypesOfTheNodrikFacade) {
    VelkarisWiringInfoEditorNodrik facade;
    Logged([&] { ASSERT_TRUE(facade.SetRunNo(100u)); });
    // A refused type must leave both the type and the pulse height flag as they were.
    Strings log = Logged([&] { EXPECT_FALSE(facade.SetDetParam("rpmt")); });
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(facade._DetType, "PSD");
    EXPECT_FALSE(facade._withPH);
    // The suffix and its range set the pulse height flag but do not appear in the type, which
    // becomes PSD,MON as in the editor.
    EXPECT_TRUE(facade.SetDetParam("psd-ph[10:200],mon"));
    EXPECT_TRUE(facade._withPH);
    EXPECT_EQ(facade._DetType, facade.PutWE()->_detType);
    EXPECT_EQ(facade._DetType, "PSD,MON");
    // The template's own form follows the editor's type too.
    VelkarisWiringInfoEditorTemplate<WiringInfoEditorNodrik>& tmpl = facade;
    EXPECT_TRUE(tmpl.SetDetParam("psd"));
    EXPECT_EQ(facade._DetType, "PSD");
}

TEST_F(WiringFacadeTest, TemporaryFilesArePrivateAndExclusive) {
    VelkarisWiringInfoEditorNodrik facade;
    Logged([&] { ASSERT_TRUE(facade.SetRunNo(100u)); });
    // MakeTempWiringInfo runs first because it rewrites the bin assignments; the XML taken before
    // it would differ from the file's content.
    const std::string expected = [&] {
        facade.MakeTempWiringInfo();
        return facade.PutWE()->OutXml(true);
    }();

    // A file wanted, no folder: the user's ana/tmp, made private.
    std::string path;
    Strings log = Logged([&] { path = facade.MakeTempWiringInfo("", true); });
    ASSERT_FALSE(path.empty());
    // The process id is part of the name, which keeps processes that share the folder apart. The
    // rest of the name varies, so only this prefix and the ending are checked.
    const std::string prefix = user + "/ana/tmp/wiringinfo_tmp_" + std::to_string(getpid()) + "_";
    EXPECT_EQ(path.compare(0, prefix.size(), prefix), 0) << path;
    EXPECT_EQ(path.substr(path.size() - 4), ".xml");
    EXPECT_EQ(ReadText(path), expected);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The file may be read and written by its owner only, and the folder made for it is closed to
    // others as well.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((user + "/ana/tmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(log, Strings({"Message : VelkarisWiringInfoEditorTemplate<T1>::MakeTempWiringInfo : Temporal "
                            "WiringInfo file path = " + path}));
    // The path goes straight to the constructor, which shows that the file is readable as wiring
    // information.
    WiringInfoEditorNodrik back(path);
    EXPECT_TRUE(back._Status);

    // Debug mode writes too; names in use (a file and a link) are neither
    // followed nor overwritten.
    env.Set(VELKARIS_DEFINE_DEBUGMODE, "Y");
    fs::create_directories(dir + "/out");
    // Names are expected to end in the clock's seconds modulo 1000000. Five successive ones are
    // taken, so the first choices are in use even if a second or two passes before the call.
    const long now = static_cast<long>(time(NULL)) % 1000000;
    for (long k = 0; k < 5; ++k) {
        const std::string name = dir + "/out/wiringinfo_tmp_" + std::to_string(getpid()) + "_" +
                                 std::to_string((now + k) % 1000000) + ".xml";
        // Steps 0, 2 and 4 become ordinary files, 1 and 3 links to a target that does not exist.
        // Writing through a link would create that target.
        if (k % 2 == 0) WriteText(name, "kept");
        else fs::create_symlink(dir + "/target", name);
    }
    Logged([&] { path = facade.MakeTempWiringInfo(dir + "/out"); });
    ASSERT_FALSE(path.empty());
    // The added 5 is the length of "/out/".
    EXPECT_EQ(path.compare(0, dir.size() + 5, dir + "/out/"), 0) << path;
    EXPECT_EQ(ReadText(path), expected);
    EXPECT_FALSE(fs::exists(dir + "/target"));
    for (const auto& e : fs::directory_iterator(dir + "/out")) {
        // Links are left out, since their target does not exist and would read as empty text.
        if (e.path().string() != path && !fs::is_symlink(e.symlink_status())) {
            EXPECT_EQ(ReadText(e.path()), "kept");
        }
    }
}

TEST_F(WiringFacadeTest, TemporaryFilesThatCannotBeWrittenGiveNothing) {
    VelkarisWiringInfoEditorBase facade;
    Logged([&] { ASSERT_TRUE(facade.SetRunNo(100u)); });
    // Starts non-empty, so the empty result must come from the call.
    std::string path = "x";
    Strings log = Logged([&] { path = facade.MakeTempWiringInfo(dir + "/missing", true); });
    EXPECT_EQ(path, "");
    ASSERT_EQ(log.size(), 1u);
    // Compared as a prefix, because the process id and the number that follow vary. A folder named
    // by the caller is not created when missing.
    const std::string failed = kTag + " Fails to save temporal wiring info file as " + dir + "/missing/wiringinfo_tmp_";
    EXPECT_EQ(log[0].compare(0, failed.size(), failed), 0) << log[0];

    // A path past 199 characters is refused, not cut.
    const std::string deep = dir + "/" + std::string(150, 'd');
    fs::create_directories(deep);
    log = Logged([&] { path = facade.MakeTempWiringInfo(deep, true); });
    EXPECT_EQ(path, "");
    // A shortened path could have left a file under a wrong name, so the folder must stay empty.
    EXPECT_TRUE(fs::is_empty(deep));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("the path is longer than 199 characters"), std::string::npos) << log[0];

    // Without a private folder: an error, never the shared /tmp or the
    // current folder.
    env.Set(VELKARIS_DEFINE_USR_DIR, (dir + "/no-such-user").c_str());
    env.Set("HOME", (dir + "/no-such-user").c_str());
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    fs::create_directories(dir + "/cwd");
    // The working folder is an empty one during the call, so a file dropped there by mistake would
    // show up.
    ASSERT_EQ(chdir((dir + "/cwd").c_str()), 0);
    log = Logged([&] { path = facade.MakeTempWiringInfo("", true); });
    // Goes back before the results are checked, since the folder is removed in TearDown and the
    // working folder is shared by the whole process.
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(path, "");
    EXPECT_EQ(log, Strings({kTag + " MakeTempWiringInfo >> Not found temporal directory. Maybe you did not set "
                                   "Velkaris environment variables "}));
    EXPECT_TRUE(fs::is_empty(dir + "/cwd"));
    // The user folder that was named must not be created either.
    EXPECT_FALSE(fs::exists(dir + "/no-such-user"));
}

}  // namespace
