/*
 * Tests the facade that finds the detector description of a run and mode, loads it into an editor
 * and forwards queries to that editor. The fixture builds a small installation in the test folder
 * and points the environment variables at it, so a look-up works on real files. A typical test
 * calls one of the SetRunNo forms, compares the lines it logged and reads L1 back, because L1 is
 * what tells the three description files apart. The run-folder dictionary outlives a single test,
 * so the fixture clears it before and after each one.
 */
#include "reduction/detector/DetectorInfoEditorReadout2d.hh"
#include "reduction/detector/VelkarisDetectorInfoEditorBase.hh"
#include "reduction/detector/VelkarisDetectorInfoEditorNodrik.hh"
#include "reduction/detector/tests/DetectorTestSupport.hh"
#include "reduction/environment/VelkarisRunDataPathDict.hh"

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

using namespace detector_test;
namespace fs = std::filesystem;

// The small-angle library builds the facade over the area-detector editor.
template class VelkarisDetectorInfoEditorTemplate<DetectorInfoEditorReadout2d>;

namespace {

typedef std::vector<std::string> Strings;
// The errors compared below carry the template's name even when the facade is a Base or Nodrik
// one; _MessageTag, in contrast, names the concrete class.
const std::string kTag = "ERROR : VelkarisDetectorInfoEditorTemplate::";

// Gives the sample description another L1 and leaves the rest alone, so 20000.0 becomes the text
// 20000.000000. If the sample no longer held exactly this L1 text, find would return npos and
// replace would throw, so the tests stop instead of running with three equal files.
std::string WithL1(Double L1) {
    std::string xml = kSampleXml;
    const std::string from = "<L1>18000.0</L1>";
    xml.replace(xml.find(from), from.size(), "<L1>" + std::to_string(L1) + "</L1>");
    return xml;
}

// An installation whose environment file sends runs 1-1999 to det_a.xml (L1
// 18000), runs 2000-2999 to det_b.xml (L1 20000) in mode 0 and det_c.xml
// (L1 30000) in mode 1; nothing for later runs.
class DetectorFacadeTest : public DetectorTest {
protected:
    void SetUp() override {
        DetectorTest::SetUp();
        base = dir + "/base";
        user = dir + "/user";
        // Must equal what the file search builds: base folder, instrument code, then ana/xml. Bare
        // names such as det_b.xml are found through this folder.
        xml = base + "/XUR/ana/xml";
        fs::create_directories(xml);
        fs::create_directories(user);
        // Stays empty, so no run folder can supply settings of its own and the environment file
        // below decides.
        fs::create_directories(dir + "/data/XUR");
        env.Set(VELKARIS_DEFINE_BASE_DIR, base.c_str());
        env.Set(VELKARIS_DEFINE_INST_CODE, "XUR");
        env.Set(VELKARIS_DEFINE_USR_DIR, user.c_str());
        env.Set(VELKARIS_DEFINE_DATA_DIR, (dir + "/data").c_str());
        WriteText(xml + "/det_a.xml", WithL1(18000.0));
        WriteText(xml + "/det_b.xml", WithL1(20000.0));
        WriteText(xml + "/det_c.xml", WithL1(30000.0));
        // The first period names its file directly and the second one per mode, so look-ups meet
        // both forms.
        WriteText(xml + "/environ_ana.xml",
                  "<?xml version=\"1.0\"?><environ><analysis><instcode>XUR</instcode>"
                  "<originwiringfile>w.xml</originwiringfile><positioningfile>det_a.xml</positioningfile>"
                  "<infofilehistory><period startrun=\"1\" endrun=\"1999\"><wiringinfo>w.xml</wiringinfo>"
                  "<detectorinfo>det_a.xml</detectorinfo></period>"
                  "<period startrun=\"2000\" endrun=\"2999\"><params mode=\"0\"><wiringinfo>w.xml</wiringinfo>"
                  "<detectorinfo>det_b.xml</detectorinfo></params><params mode=\"1\"><wiringinfo>w.xml</wiringinfo>"
                  "<detectorinfo>det_c.xml</detectorinfo></params></period>"
                  "</infofilehistory></analysis></environ>");
        VelkarisClearRunDataPathDict();
    }
    void TearDown() override {
        VelkarisClearRunDataPathDict();
        fs::remove_all(dir);
        made.clear();
        DetectorTest::TearDown();
    }
    // Log lines without the run-folder dictionary's notes on repeated runs.
    std::vector<std::string> Quiet(const std::function<void()>& f) {
        std::vector<std::string> out;
        // Drops a line if the dictionary's tag occurs anywhere in it. The others keep their order,
        // so a test can still compare the whole log with one expected list.
        for (const std::string& l : Logged(f)) {
            if (l.find("VelkarisRunDataPathDict::") == std::string::npos) out.push_back(l);
        }
        return out;
    }
    std::string base, user, xml;
};

// A default-built facade already lends an editor but is not ready: the forwarding calls return
// 0.0, false or something empty, and log one line with the method's name.
TEST_F(DetectorFacadeTest, AnEmptyFacadeIsNotReady) {
    VelkarisDetectorInfoEditorTemplate<DetectorInfoEditorBase> facade;
    ASSERT_NE(facade.PutDE(), nullptr);
    std::vector<std::string> log = Logged([&] {
        EXPECT_FALSE(facade._CheckDEStatus("PutInstL1"));
        EXPECT_EQ(facade.PutInstL1(), 0.0);
        EXPECT_EQ(facade.PutInstTypicalL2(), 0.0);
        EXPECT_EQ(facade.PutInstTypicalDS(), 0.0);
        EXPECT_FALSE(facade.SetInstInfoL1(1.0));
        EXPECT_FALSE(facade.SetInstInfoSamplePosition(1.0, 2.0, 3.0));
        EXPECT_TRUE(facade.PutBankIdList().empty());
        EXPECT_TRUE(facade.PutBankInfo(0).empty());
        EXPECT_EQ(facade.MakeTempDetectorInfo(), "");
    });
    // The first line appears twice because _CheckDEStatus is called once directly with that name
    // and once more by PutInstL1 itself.
    EXPECT_EQ(log, Strings({kTag + "PutInstL1 >> Not ready ", kTag + "PutInstL1 >> Not ready ",
                            kTag + "PutInstTypicalL2 >> Not ready ", kTag + "PutInstTypicalDS >> Not ready ",
                            kTag + "SetInstInfoL1 >> Not ready ", kTag + "SetInstInfoSamplePosition >> Not ready ",
                            kTag + "PutBankIdList >> Not ready ", kTag + "PutBankInfo >> Not ready ",
                            kTag + "MakeTempDetectorInfo >> Not ready "}));
    // The editor answers -1.0 when it has no L1, where the facade answers 0.0. Reading 1.0 here
    // would mean that the refused SetInstInfoL1 had still reached the editor.
    EXPECT_EQ(facade.PutDE()->PutInstL1(), -1.0);  // nothing was changed

    // Built from XML text, the facade is ready at once, without a run look-up.
    VelkarisDetectorInfoEditorNodrik ready(kSampleXml, true);
    EXPECT_EQ(ready._MessageTag, "VelkarisDetectorInfoEditorNodrik::");
    EXPECT_TRUE(ready._CheckDEStatus("PutInstL1"));
    EXPECT_NE(ready.PutDE()->detPositionInfoVect, nullptr);
    EXPECT_EQ(ready.PutInstL1(), 18000.0);
    EXPECT_EQ(ready.PutBankIdList(), std::vector<Int4>({0, 2}));
    EXPECT_EQ(ready.PutBankInfo(2), Strings({"area", "3"}));
    // An unknown bank id gives an empty list, the same value as a facade that is not ready; only
    // the log tells the two apart.
    EXPECT_TRUE(ready.PutBankInfo(9).empty());
    // A ready editor without instrument record answers -1, silently.
    ready.PutDE()->Clear(1);
    // Readiness does not follow the editor's content. Clear(1) on the lent editor leaves the
    // facade ready, so the call is forwarded and returns the editor's -1.0, not 0.0 with a log
    // line.
    log = Logged([&] { EXPECT_EQ(ready.PutInstL1(), -1.0); });
    EXPECT_TRUE(log.empty());
}

TEST_F(DetectorFacadeTest, SetRunNoReadsTheFileOfTheRunAndMode) {
    VelkarisDetectorInfoEditorBase facade;
    EXPECT_EQ(facade._MessageTag, "VelkarisDetectorInfoEditorBase::");
    // Both texts are refused, but an empty run is silent while ALL logs an error.
    std::vector<std::string> log = Logged([&] { EXPECT_FALSE(facade.SetRunNo("")); });
    EXPECT_TRUE(log.empty());
    log = Logged([&] { EXPECT_FALSE(facade.SetRunNo("ALL")); });
    EXPECT_EQ(log, Strings({kTag + "SetRunNo >> given runNo is invalid (params=ALL)"}));

    // A range is accepted as run text. All three runs lie in the period 1 to 1999, so the expected
    // file does not depend on which of them is looked up.
    log = Quiet([&] { EXPECT_TRUE(facade.SetRunNo("1000-1002")); });
    EXPECT_EQ(log, Strings({"Message : VelkarisDetectorInfoEditorTemplate::SetRunNo >> _detectorfoPath = " + xml +
                            "/det_a.xml"}));
    EXPECT_EQ(facade._detectorInfoPath, xml + "/det_a.xml");
    EXPECT_EQ(facade.PutInstL1(), 18000.0);
    // SetRunNo builds no reader tables.
    EXPECT_EQ(facade.PutDE()->PutTfp(), nullptr);

    // A new file replaces the editor: what was set on the old one is gone.
    ASSERT_TRUE(facade.SetInstInfoL1(1.5));
    ASSERT_TRUE(facade.SetInstInfoSamplePosition(7.0, 7.0, 7.0));
    // Mode 1 of the period 2000 to 2999 names det_c.xml, hence 30000 and not the 1.5 set by hand.
    Quiet([&] { EXPECT_TRUE(facade.SetRunNo(2500u, 1u)); });
    EXPECT_EQ(facade.PutInstL1(), 30000.0);
    Quiet([&] { EXPECT_TRUE(facade.SetRunNo(2500u, 1u)); });
    // WithL1 changes nothing but L1, so 1, 2, 3 is the sample's own position; the sevens set
    // earlier must not survive.
    EXPECT_EQ(facade.PutDE()->PutInstSamplePosition(), std::vector<Double>({1.0, 2.0, 3.0}));
    Quiet([&] { EXPECT_TRUE(facade.SetRunNo("2500", "7")); });  // unknown mode: mode 0
    EXPECT_EQ(facade.PutInstL1(), 20000.0);
}

TEST_F(DetectorFacadeTest, ARunInNoPeriodNeverRereadsThePreviousFile) {
    VelkarisDetectorInfoEditorNodrik facade;
    Quiet([&] { ASSERT_TRUE(facade.SetRunNo(1000u)); });
    // Run 5000 lies after both periods. The path is emptied and the facade stops being ready, so
    // that values of run 1000 cannot pass for those of run 5000.
    std::vector<std::string> log = Quiet([&] { EXPECT_FALSE(facade.SetRunNo(5000u)); });
    EXPECT_EQ(log, Strings({kTag + "SetRunNo >> no detector information for run 5000 in the analysis environment"}));
    EXPECT_EQ(facade._detectorInfoPath, "");
    log = Logged([&] { EXPECT_FALSE(facade._CheckDEStatus("PutInstL1")); });
    EXPECT_EQ(log, Strings({kTag + "PutInstL1 >> Not ready "}));
}

// Scripts hold the editor lent by PutDE across look-ups; it must follow the
// facade's editor, never point to a freed one.
TEST_F(DetectorFacadeTest, ALentEditorFollowsEveryLookUp) {
    VelkarisDetectorInfoEditorNodrik facade;
    // Taken before the first look-up, so the cases cover the change from not ready to ready, the
    // loss at run 5000 and the recovery after it.
    DetectorInfoEditorNodrik* lent = facade.PutDE();
    const struct {
        UInt4 run;
        UInt4 mode;
        bool found;
        // L1 as the lent editor itself reports it, so the failed look-up expects the editor's -1.0
        // and not the facade's 0.0.
        Double L1;
    } cases[] = {{1000, 0, true, 18000.0}, {2500, 1, true, 30000.0}, {5000, 0, false, -1.0}, {2500, 0, true, 20000.0}};
    for (const auto& c : cases) {
        Quiet([&] { EXPECT_EQ(facade.SetRunNo(c.run, c.mode), c.found) << c.run; });
        // The pointer has to stay equal while L1 changes: a look-up renews what the editor holds,
        // not the address the script keeps.
        EXPECT_EQ(facade.PutDE(), lent) << c.run;
        EXPECT_EQ(lent->PutInstL1(), c.L1) << c.run;
    }
    // By its period run 7 belongs to det_a.xml; 30000 shows that the file named in the call wins.
    EXPECT_TRUE(facade.SetRunNoWithDetectorInfo("7", "det_c.xml"));
    EXPECT_EQ(facade.PutDE(), lent);
    EXPECT_EQ(lent->PutInstL1(), 30000.0);
}

TEST_F(DetectorFacadeTest, TheGivenEnvironmentFileIsTheLastResort) {
    // With the installed environment file gone, the path in the third argument is the one source
    // left. It sends runs 1 to 9999 to det_c.xml, which is still found in the installation's
    // folder.
    fs::remove(xml + "/environ_ana.xml");
    WriteText(dir + "/mine.xml",
              "<?xml version=\"1.0\"?><environ><analysis><instcode>XUR</instcode><originwiringfile>w</originwiringfile>"
              "<positioningfile>d</positioningfile><infofilehistory><period startrun=\"1\" endrun=\"9999\">"
              "<wiringinfo>w.xml</wiringinfo><detectorinfo>det_c.xml</detectorinfo></period></infofilehistory>"
              "</analysis></environ>");
    VelkarisDetectorInfoEditorBase facade;
    Quiet([&] { EXPECT_TRUE(facade.SetRunNo(1000u, 0u, dir + "/mine.xml")); });
    EXPECT_EQ(facade.PutInstL1(), 30000.0);
    // Without any environment file nothing changes.
    DetectorInfoEditorBase* kept = facade.PutDE();
    // Differs from a run in no period: there the path and the readiness are dropped, here the
    // editor, its values and the path all stay.
    Quiet([&] { EXPECT_FALSE(facade.SetRunNo(1000u)); });
    EXPECT_EQ(facade.PutDE(), kept);
    EXPECT_EQ(facade.PutInstL1(), 30000.0);
    EXPECT_EQ(facade._detectorInfoPath, xml + "/det_c.xml");
}

TEST_F(DetectorFacadeTest, FilesGivenDirectly) {
    VelkarisDetectorInfoEditorBase facade;
    std::vector<std::string> log = Logged([&] { EXPECT_FALSE(facade.SetRunNoWithDetectorInfo("", "det_b.xml")); });
    EXPECT_TRUE(log.empty());
    // The run text is checked although a usable file is given. All is refused like ALL, and the
    // error names SetRunNo, not the method called.
    log = Logged([&] { EXPECT_FALSE(facade.SetRunNoWithDetectorInfo("All", "det_b.xml")); });
    EXPECT_EQ(log, Strings({kTag + "SetRunNo >> given runNo is invalid (params=All)"}));
    log = Logged([&] { EXPECT_TRUE(facade.SetRunNoWithDetectorInfo("10", "det_b.xml")); });
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(facade._detectorInfoPath, xml + "/det_b.xml");
    EXPECT_EQ(facade.PutInstL1(), 20000.0);
    // A missing file keeps the old editor and its readiness.
    DetectorInfoEditorBase* kept = facade.PutDE();
    log = Logged([&] { EXPECT_FALSE(facade.SetRunNoWithDetectorInfo("10", "absent.xml")); });
    EXPECT_EQ(log, Strings({kTag + "Failed to read DetectorInfo="}));
    EXPECT_EQ(facade.PutDE(), kept);
    // The path is emptied though the editor keeps det_b.xml's values, so an empty path does not
    // mean that the facade is not ready.
    EXPECT_EQ(facade._detectorInfoPath, "");
    EXPECT_EQ(facade.PutInstL1(), 20000.0);
    // "-" is the look-up of the run in mode 0.
    Quiet([&] { EXPECT_TRUE(facade.SetRunNoWithDetectorInfo("2100", "-")); });
    EXPECT_EQ(facade.PutInstL1(), 20000.0);
    // An empty file name works like "-": run 100 falls in the first period and gets det_a.xml.
    Quiet([&] { EXPECT_TRUE(facade.SetRunNoWithDetectorInfo("100", "")); });
    EXPECT_EQ(facade.PutInstL1(), 18000.0);
    // The run-number form with a file reads it into the editor in place.
    kept = facade.PutDE();
    // A std::string as second argument selects the form with a file name; a number in that place
    // is the mode.
    EXPECT_TRUE(facade.SetRunNo(100u, std::string("det_c.xml")));
    EXPECT_EQ(facade.PutDE(), kept);
    EXPECT_EQ(facade.PutInstL1(), 30000.0);
    Quiet([&] { EXPECT_TRUE(facade.SetRunNo(2100u, std::string("-"))); });
    EXPECT_EQ(facade.PutInstL1(), 20000.0);
}

TEST_F(DetectorFacadeTest, TemporaryInformationIsTextOutsideDebugMode) {
    VelkarisDetectorInfoEditorNodrik facade(kSampleXml, true);
    fs::create_directories(dir + "/out");
    const std::string text = facade.MakeTempDetectorInfo(dir + "/out");
    // Outside debug mode the result is the XML itself and not a path, and the given folder stays
    // empty. The text matches OutXml(false), while debug mode writes OutXml(true).
    EXPECT_EQ(text, facade.PutDE()->OutXml(false));
    EXPECT_TRUE(fs::is_empty(dir + "/out"));
}

TEST_F(DetectorFacadeTest, DebugModeWritesAPrivateFileExclusively) {
    env.Set(VELKARIS_DEFINE_DEBUGMODE, "Y");
    VelkarisDetectorInfoEditorNodrik facade(kSampleXml, true);
    const std::string expected = facade.PutDE()->OutXml(true);
    // No folder: the user's ana/tmp, made private.
    std::string path;
    std::vector<std::string> log = Logged([&] { path = facade.MakeTempDetectorInfo(); });
    ASSERT_FALSE(path.empty());
    // The name continues with a number that differs between calls, so the test compares the part
    // up to the process id and then the ending.
    const std::string prefix = user + "/ana/tmp/detectorinfo_tmp_" + std::to_string(getpid()) + "_";
    EXPECT_EQ(path.compare(0, prefix.size(), prefix), 0) << path;
    EXPECT_EQ(path.substr(path.size() - 4), ".xml");
    EXPECT_EQ(ReadText(path), expected);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask removes the file-type bits; 0600 lets the owner alone read and write, and 0700
    // below does the same for the folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((user + "/ana/tmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(HasLine(log, "Message : VelkarisDetectorInfoEditorTemplate::MakeTempDetectorInfo : Temporal DetectorInfo "
                             "file path = " + path));

    // Names in use (a file and a link) are neither followed nor overwritten.
    fs::create_directories(dir + "/out");
    // Occupies the names of five successive seconds, cut to six digits. The second modulo handles
    // the wrap: 999998 is followed by 999999, 0, 1 and 2.
    const long now = static_cast<long>(time(NULL)) % 1000000;
    for (long k = 0; k < 5; ++k) {
        const std::string name = dir + "/out/detectorinfo_tmp_" + std::to_string(getpid()) + "_" +
                                 std::to_string((now + k) % 1000000) + ".xml";
        // Names 0, 2 and 4 become files, 1 and 3 links to a target that does not exist. Opening
        // such a link for plain writing would create the target, which the check for dir/target
        // would reveal.
        if (k % 2 == 0) WriteText(name, "kept");
        else fs::create_symlink(dir + "/target", name);
    }
    Logged([&] { path = facade.MakeTempDetectorInfo(dir + "/out"); });
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(ReadText(path), expected);
    EXPECT_FALSE(fs::exists(dir + "/target"));
    for (const auto& e : fs::directory_iterator(dir + "/out")) {
        // symlink_status looks at the entry itself; the links lead nowhere and have no text to
        // read, so they are skipped like the new file.
        if (e.path().string() != path && !fs::is_symlink(e.symlink_status())) {
            EXPECT_EQ(ReadText(e.path()), "kept");
        }
    }
}

TEST_F(DetectorFacadeTest, TemporaryFilesThatCannotBeWrittenGiveNothing) {
    env.Set(VELKARIS_DEFINE_DEBUGMODE, "Y");
    VelkarisDetectorInfoEditorBase facade(kSampleXml, true);
    // Starts non-empty so that the empty string must come from the call.
    std::string path = "x";
    std::vector<std::string> log = Logged([&] { path = facade.MakeTempDetectorInfo(dir + "/missing"); });
    EXPECT_EQ(path, "");
    ASSERT_FALSE(log.empty());
    // Compares the beginning alone, because the file name after the folder holds the process id
    // and a changing number.
    EXPECT_EQ(log.back().compare(0, (kTag + " Fails to save temporal detector info file as " + dir + "/missing/").size(),
                                 kTag + " Fails to save temporal detector info file as " + dir + "/missing/"),
              0)
        << log.back();
    // A path past 199 characters is refused, not cut.
    const std::string deep = dir + "/" + std::string(150, 'd');
    fs::create_directories(deep);
    log = Logged([&] { path = facade.MakeTempDetectorInfo(deep); });
    EXPECT_EQ(path, "");
    EXPECT_TRUE(fs::is_empty(deep));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("the path is longer than 199 characters"), std::string::npos) << log[0];
    // Without a user folder there is no private place: never the current folder.
    env.Set(VELKARIS_DEFINE_USR_DIR, (dir + "/no-such-user").c_str());
    log = Logged([&] { path = facade.MakeTempDetectorInfo(); });
    EXPECT_EQ(path, "");
    EXPECT_FALSE(fs::exists(dir + "/no-such-user"));
}

}  // namespace
