/*
 * Checks the reader of the analysis environment file, which maps a run number and a mode to the
 * names of wiring, detector and mask files. A constructor finds the file, in the run's own
 * parameter folder or the installed one, and Parse appends its periods to _FileHistory, which
 * PutParamFiles then searches. The tests feed Parse with XML text built from small helpers, or lay
 * out folders in a temporary tree to exercise the search. Exact log lines are compared, since
 * several failures differ only in their message.
 */
#include "reduction/detector/VelkarisAnaEnvironReader.hh"
#include "reduction/detector/tests/DetectorTestSupport.hh"
#include "reduction/environment/VelkarisRunDataPathDict.hh"

#include <filesystem>
#include <memory>

using namespace detector_test;
namespace fs = std::filesystem;

namespace {

typedef std::vector<std::string> Strings;

// The environ and analysis elements are left open here; whoever appends to this text has to close
// them.
const std::string kAnalysisHead =
    "<?xml version=\"1.0\"?><environ><analysis><instcode>XUR</instcode>"
    "<originwiringfile>wiring_org.xml</originwiringfile><positioningfile>detector_org.xml</positioningfile>";

std::string EnvironXml(const std::string& periods) {
    return kAnalysisHead + "<infofilehistory>" + periods + "</infofilehistory></analysis></environ>";
}

// A period without params elements holds its file names directly, and the reader files them under
// mode 0.
std::string SinglePeriod(const std::string& start, const std::string& end, const std::string& tag) {
    return "<period startrun=\"" + start + "\" endrun=\"" + end + "\"><wiringinfo>w_" + tag +
           ".xml</wiringinfo><detectorinfo>d_" + tag + ".xml</detectorinfo></period>";
}

// Installation base, user folder and data root in one temporary tree.
class AnaEnvironTest : public DetectorTest {
protected:
    // The environment variables point the search at this tree instead of a real installation. The
    // run path dictionary is cleared here and again in TearDown, so that a folder found in one
    // test's tree is not carried into the next.
    void SetUp() override {
        DetectorTest::SetUp();
        base = dir + "/base";
        user = dir + "/user";
        data = dir + "/data";
        fs::create_directories(base + "/XUR/ana/xml");
        fs::create_directories(user + "/ana/xml");
        fs::create_directories(data + "/XUR");
        env.Set(VELKARIS_DEFINE_BASE_DIR, base.c_str());
        env.Set(VELKARIS_DEFINE_INST_CODE, "XUR");
        env.Set(VELKARIS_DEFINE_USR_DIR, user.c_str());
        env.Set(VELKARIS_DEFINE_DATA_DIR, data.c_str());
        VelkarisClearRunDataPathDict();
    }
    void TearDown() override {
        VelkarisClearRunDataPathDict();
        // The nested tree is removed in one go and made is emptied before the base TearDown runs.
        fs::remove_all(dir);
        made.clear();
        DetectorTest::TearDown();
    }
    // The parameter folder of a run, with its own environment file.
    std::string RunParamFolder(UInt4 runNo) {
        char name[32];
        // Run 1000 gives XUR001000_20240101. Even a ten-digit run number needs only 23 characters
        // with the closing zero, so the buffer is large enough.
        snprintf(name, sizeof name, "XUR%06u_20240101", runNo);
        const std::string folder = data + "/XUR/" + name + "/params/Velkaris";
        fs::create_directories(folder);
        return folder;
    }
    // A reader that has read nothing (the default file does not exist),
    // made without its messages, for the tests of Parse.
    std::unique_ptr<VelkarisAnaEnvironReader> Blank() {
        std::unique_ptr<VelkarisAnaEnvironReader> r;
        // The constructor logs errors when it finds no file, and Captured keeps those out of the
        // test's output. Where a test has written the installed file beforehand, the reader does
        // read it.
        Captured([&] { r.reset(new VelkarisAnaEnvironReader("")); });
        return r;
    }
    std::string base, user, data;
};

TEST_F(AnaEnvironTest, ChoosesThePeriodAndModeOfARun) {
    // The five periods cover an overlap (150 to 199), a gap (251 to 299), a reversed range,
    // several modes with mode 1 left out, and a mode written with a leading zero.
    const std::string periods =
        SinglePeriod("100", "199", "a") + SinglePeriod("150", "250", "b") + SinglePeriod("300", "400", "c") +
        "<period startrun=\"500\" endrun=\"400\"><params mode=\"0\"><wiringinfo>w_m0.xml</wiringinfo>"
        "<detectorinfo>d_m0.xml</detectorinfo><maskinfo>m_m0.txt</maskinfo></params>"
        "<params mode=\"2\"><wiringinfo>w_m2.xml</wiringinfo><detectorinfo>d_m2.xml</detectorinfo><maskinfo/></params>"
        "<wiringinfo>ignored.xml</wiringinfo></period>"
        "<period startrun=\"600\" endrun=\"700\"><params mode=\"01\"><wiringinfo>w_01.xml</wiringinfo></params></period>";
    auto blank = Blank();
    VelkarisAnaEnvironReader& reader = *blank;
    // _Status tells how the constructor fared, and here it found no file. Parse reports its own
    // success by its return value.
    EXPECT_FALSE(reader._Status);
    ASSERT_TRUE(reader.Parse(EnvironXml(periods)));
    EXPECT_EQ(reader._InstCode, "XUR");
    EXPECT_EQ(reader._OrgWiringInfoFile, "wiring_org.xml");
    EXPECT_EQ(reader._OrgDetectorInfoFile, "detector_org.xml");
    ASSERT_EQ(reader._FileHistory.size(), 5u);
    // The lists are indexed by mode number, so modes 0 and 2 give three entries with an empty one
    // for mode 1. The wiringinfo that stands beside the params elements is not taken.
    EXPECT_EQ(reader._FileHistory[3].WiringInfoList, Strings({"w_m0.xml", "", "w_m2.xml"}));
    EXPECT_EQ(reader._FileHistory[3].MaskInfoList, Strings({"m_m0.txt", "", ""}));
    // Both ends of a range are included, and the first period in file order that holds the run is
    // used. Run 500 finds nothing because no number is both at least 500 and at most 400.
    struct Case {
        UInt4 run, mode;
        Strings files;
    } cases[] = {
        {100, 0, {"w_a.xml", "d_a.xml"}},   // start run belongs to the period
        {199, 0, {"w_a.xml", "d_a.xml"}},   // end run too
        {160, 0, {"w_a.xml", "d_a.xml"}},   // overlap: the first period wins
        {220, 0, {"w_b.xml", "d_b.xml"}},
        {280, 0, {}},                       // between periods
        {350, 7, {"w_c.xml", "d_c.xml"}},   // a mode the period lacks: mode 0
        {500, 0, {}},                       // its end lies before its start
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reader.PutParamFiles(c.run, c.mode), c.files) << "run " << c.run << " mode " << c.mode;
    }
    // Run 0 takes the greatest end run: the period 600-700, whose only mode
    // "01" counts as mode 1 but is asked for as "1" and so reads empty names.
    EXPECT_EQ(reader._FileHistory[4].WiringInfoList, Strings({"", ""}));
    EXPECT_EQ(reader.PutParamFiles(0, 0), Strings({"", ""}));

    // A separate reader holds a single period, so that run 0, which picks the period with the
    // greatest end run, lands on these modes.
    auto modes_ = Blank();
    VelkarisAnaEnvironReader& modes = *modes_;
    ASSERT_TRUE(modes.Parse(EnvironXml(
        "<period startrun=\"1\" endrun=\"400\"><params mode=\"0\"><wiringinfo>w_m0.xml</wiringinfo>"
        "<detectorinfo>d_m0.xml</detectorinfo><maskinfo>m_m0.txt</maskinfo></params>"
        "<params mode=\"2\"><wiringinfo>w_m2.xml</wiringinfo><detectorinfo>d_m2.xml</detectorinfo><maskinfo/></params>"
        "<wiringinfo>ignored.xml</wiringinfo></period>")));
    // The mask name is added as a third entry only when it is not empty, so callers must check the
    // size before they read index 2.
    EXPECT_EQ(modes.PutParamFiles(5, 0), Strings({"w_m0.xml", "d_m0.xml", "m_m0.txt"}));
    // Mode 1 has an entry, though an empty one, because mode 2 stretched the lists. It therefore
    // gives empty names and does not fall back to mode 0, as mode 7 did for run 350 above, where
    // the number lay beyond the list.
    EXPECT_EQ(modes.PutParamFiles(5, 1), Strings({"", ""}));
    EXPECT_EQ(modes.PutParamFiles(5, 2), Strings({"w_m2.xml", "d_m2.xml"}));  // empty mask element: two names
    EXPECT_EQ(modes.PutParamFiles(0, 2), Strings({"w_m2.xml", "d_m2.xml"}));
}

TEST_F(AnaEnvironTest, RunZeroTakesTheLastOfThePeriodsEndingLatest) {
    auto reader_ = Blank();
    VelkarisAnaEnvironReader& reader = *reader_;
    ASSERT_TRUE(reader.Parse(EnvironXml(SinglePeriod("1", "50", "a") + SinglePeriod("60", "90", "b") +
                                        SinglePeriod("20", "90", "c") + SinglePeriod("5", "10", "d"))));
    // Periods b and c both end at run 90, and the later one in the file wins. For a normal run
    // number it is the other way round: there the first match wins.
    EXPECT_EQ(reader.PutParamFiles(0), Strings({"w_c.xml", "d_c.xml"}));
    auto zero_ = Blank();
    VelkarisAnaEnvironReader& zero = *zero_;
    ASSERT_TRUE(zero.Parse(EnvironXml("<period startrun=\"1\"><wiringinfo>w</wiringinfo></period>")));
    // A missing endrun attribute reads as 0. Run 0 needs an end run above 0 to pick a period, so
    // it finds nothing here, and it does so without a message.
    EXPECT_EQ(zero._FileHistory[0].Period.second, 0u);
    std::vector<std::string> log = Logged([&] { EXPECT_TRUE(zero.PutParamFiles(0).empty()); });
    EXPECT_TRUE(log.empty());
}

TEST_F(AnaEnvironTest, MissingElementsAreReportedInOrder) {
    // Each text breaks one more step than the one before gets to, and only the first missing
    // element is reported: the fourth lacks infofilehistory as well as positioningfile. A period
    // without startrun counts as no period. Parse takes either XML text or a path, and broken XML
    // gives the same message as a path that does not exist.
    const std::pair<std::string, std::string> cases[] = {
        {"<?xml version=\"1.0\"?><other/>", "Read >> environ not found."},
        {"<?xml version=\"1.0\"?><environ/>", "Read >> analysis not found."},
        {"<?xml version=\"1.0\"?><environ><analysis><originwiringfile>w</originwiringfile><positioningfile>d</positioningfile>"
         "<infofilehistory><period startrun=\"1\"/></infofilehistory></analysis></environ>",
         "Read >> instcode not found."},
        {"<?xml version=\"1.0\"?><environ><analysis><instcode>XUR</instcode><originwiringfile>w</originwiringfile>"
         "</analysis></environ>",
         "Read >> positioningfile not found."},
        {kAnalysisHead + "</analysis></environ>", "Read >> /environ/analysis/infofilehistory not found."},
        {kAnalysisHead + "<infofilehistory><period endrun=\"5\"/></infofilehistory></analysis></environ>",
         "Read >> /environ/analysis/infofilehistory/period not found."},
        {"<?xml version=\"1.0\"?><environ>", "Read >> file not found."},
        {dir + "/none.xml", "Read >> file not found."},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh reader, because Parse adds to what a reader already holds.
        auto reader_ = Blank();
    VelkarisAnaEnvironReader& reader = *reader_;
        std::vector<std::string> log = Logged([&] { EXPECT_FALSE(reader.Parse(c.first)) << c.second; });
        EXPECT_EQ(log, Strings({"ERROR : VelkarisAnaEnvironReader::" + c.second})) << c.first;
        EXPECT_TRUE(reader._FileHistory.empty());
    }
    // What was read before a later check failed stays.
    auto partial_ = Blank();
    VelkarisAnaEnvironReader& partial = *partial_;
    Logged([&] { partial.Parse(cases[3].first); });
    EXPECT_EQ(partial._InstCode, "XUR");
    EXPECT_EQ(partial._OrgWiringInfoFile, "w");
    // An empty history is logged as an error, whereas a run that no period covers gives an empty
    // list in silence.
    std::vector<std::string> log = Logged([&] { EXPECT_TRUE(partial.PutParamFiles(1).empty()); });
    EXPECT_EQ(log, Strings({"ERROR : VelkarisAnaEnvironReader::PutParamFiles : no param file history."}));
}

TEST_F(AnaEnvironTest, ReadsAFileByNameThroughTheParameterSearch) {
    const std::string installed = base + "/XUR/ana/xml/" + VELKARISDEFAULTANAENVIRONFILE;
    // The file is written before Blank is called, so this time the default search succeeds.
    WriteText(installed, EnvironXml(SinglePeriod("1", "10", "inst")));
    auto byDefault_ = Blank();
    VelkarisAnaEnvironReader& byDefault = *byDefault_;
    EXPECT_TRUE(byDefault._Status);
    EXPECT_EQ(byDefault._AnaEnvironFile, installed);
    EXPECT_EQ(byDefault.PutParamFiles(5), Strings({"w_inst.xml", "d_inst.xml"}));

    // A name with a folder: the folder comes from the name, the name keeps its slash.
    fs::create_directories(dir + "/conf/sub");
    WriteText(dir + "/conf/sub/my.xml", EnvironXml(SinglePeriod("1", "10", "mine")));
    std::vector<std::string> log;
    log = Logged([&] {
        VelkarisAnaEnvironReader sub(dir + "/conf/sub/my.xml");
        EXPECT_TRUE(sub._Status);
        // The name is split at its last slash and keeps that slash, and joining folder and name
        // adds another. The double slash names the same file.
        EXPECT_EQ(sub._AnaEnvironFile, dir + "/conf/sub//my.xml");
        EXPECT_EQ(sub._VelkarisParamFolder, dir + "/conf/sub");
    });
    EXPECT_EQ(log, Strings({"Message : VelkarisAnaEnvironReader::introduced Xml Path = " + dir + "/conf/sub",
                            "Message : VelkarisAnaEnvironReader::introduced environ_ana.xml=/my.xml"}));

    log = Logged([&] {
        // With a folder as second argument the bare name is looked up there. On failure
        // _AnaEnvironFile stays empty, so it does not show the path that was tried.
        VelkarisAnaEnvironReader missing("absent.xml", dir);
        EXPECT_FALSE(missing._Status);
        EXPECT_EQ(missing._AnaEnvironFile, "");
    });
    EXPECT_EQ(log, Strings({"ERROR : VelkarisAnaEnvironReader::Read >> cannot find file in given path [" + dir + "/absent.xml",
                            "ERROR : VelkarisAnaEnvironReader::constructor >>  ana_environ is not found. PATH=absent.xml"}));
}

// For a run number the reader looks in that run's parameter folder first and then at the installed
// file. Both files cover run 1000 with different names, so the answer shows which one was read.
TEST_F(AnaEnvironTest, TheRunsOwnCopyComesFirst) {
    WriteText(base + "/XUR/ana/xml/" + VELKARISDEFAULTANAENVIRONFILE, EnvironXml(SinglePeriod("1", "2000", "inst")));
    const std::string own = RunParamFolder(1000);
    WriteText(own + "/" + VELKARISDEFAULTANAENVIRONFILE, EnvironXml(SinglePeriod("1", "2000", "own")));
    // A bare name is looked up in the run's folder first.
    WriteText(own + "/d_own.xml", "x");
    VelkarisAnaEnvironReader reader(1000u);
    EXPECT_TRUE(reader._Status);
    EXPECT_EQ(reader._AnaEnvironFile, own + "/" + VELKARISDEFAULTANAENVIRONFILE);
    EXPECT_EQ(reader._VelkarisParamFolder, own);
    // The third argument decides whether names are resolved. With false they come back as written
    // in the file. With true, d_own.xml becomes a full path because it exists in the run's folder,
    // while w_own.xml was never created and stays a bare name.
    EXPECT_EQ(reader.PutParamFiles(1000, 0, false), Strings({"w_own.xml", "d_own.xml"}));
    EXPECT_EQ(reader.PutParamFiles(1000, 0, true), Strings({"w_own.xml", own + "/d_own.xml"}));

    // No copy with the run: the installed file, after a warning unless quiet.
    std::vector<std::string> log = Logged([&] {
        // The dictionary is cleared before each reader so that every one searches for the run
        // afresh instead of using what an earlier search left.
        VelkarisClearRunDataPathDict();
        VelkarisAnaEnvironReader other(1500u);
        EXPECT_TRUE(other._Status);
        EXPECT_EQ(other.PutParamFiles(1500), Strings({"w_inst.xml", "d_inst.xml"}));
        VelkarisClearRunDataPathDict();
        VelkarisAnaEnvironReader quiet(1500u, true);
        EXPECT_TRUE(quiet._Status);
    });
    // Two readers were made but there is one warning: the second was given true as its quiet
    // argument, which drops the message and still falls back to the installed file.
    EXPECT_EQ(log, Strings({"Warning : VelkarisAnaEnvironReader::Read >> Cannot Found environ_ana.xml in run folder"}));

    // Without the installed file there is nothing left to fall back on. The quiet reader fails
    // without a word, so its caller has to look at _Status.
    fs::remove(base + "/XUR/ana/xml/" + VELKARISDEFAULTANAENVIRONFILE);
    log = Logged([&] {
        VelkarisClearRunDataPathDict();
        VelkarisAnaEnvironReader quiet(1500u, true);
        EXPECT_FALSE(quiet._Status);
    });
    EXPECT_TRUE(log.empty());
    log = Logged([&] {
        VelkarisClearRunDataPathDict();
        VelkarisAnaEnvironReader loud(1500u);
        EXPECT_FALSE(loud._Status);
        EXPECT_EQ(loud.PutParamFiles(1500).size(), 0u);
    });
    // The messages follow the search: no copy with the run, no installed file, the constructor
    // giving up, and then the lookup in an empty history. The path in the second line starts with
    // a slash because its folder part is empty.
    EXPECT_EQ(log, Strings({"Warning : VelkarisAnaEnvironReader::Read >> Cannot Found environ_ana.xml in run folder",
                            "ERROR : VelkarisAnaEnvironReader::Read >> cannot find file in given path [/environ_ana.xml",
                            "ERROR : VelkarisAnaEnvironReader::constructor >>  ana_environ is not found in given runNo folder",
                            "ERROR : VelkarisAnaEnvironReader::PutParamFiles : no param file history."}));
}

// Parse does not reset the reader. Run 7 lies in both periods and is answered by the one read
// first, while run 15 lies only in the second. For a fresh history a new reader is needed.
TEST_F(AnaEnvironTest, ASecondDocumentAppendsItsPeriods) {
    auto reader_ = Blank();
    VelkarisAnaEnvironReader& reader = *reader_;
    ASSERT_TRUE(reader.Parse(EnvironXml(SinglePeriod("1", "10", "a"))));
    ASSERT_TRUE(reader.Parse(EnvironXml(SinglePeriod("5", "20", "b"))));
    EXPECT_EQ(reader._FileHistory.size(), 2u);
    EXPECT_EQ(reader.PutParamFiles(7), Strings({"w_a.xml", "d_a.xml"}));
    EXPECT_EQ(reader.PutParamFiles(15), Strings({"w_b.xml", "d_b.xml"}));
    // Two periods with one start run are both read through the first.
    auto same_ = Blank();
    VelkarisAnaEnvironReader& same = *same_;
    ASSERT_TRUE(same.Parse(EnvironXml(SinglePeriod("1", "10", "a") + SinglePeriod("1", "30", "b"))));
    EXPECT_EQ(same._FileHistory[1].Period.second, 10u);
    EXPECT_EQ(same._FileHistory[1].WiringInfoList, Strings({"w_a.xml"}));
}

// A mode number sets the length of the lists, so a huge one would mean a huge allocation. Modes
// outside 0 to 10000000 are logged and skipped, while the rest of the period is still read and
// Parse succeeds.
TEST_F(AnaEnvironTest, ModeNumbersAreBounded) {
    auto reader_ = Blank();
    VelkarisAnaEnvironReader& reader = *reader_;
    bool ok = false;
    std::vector<std::string> log = Logged([&] {
        ok = reader.Parse(EnvironXml("<period startrun=\"1\" endrun=\"9\"><params mode=\"4000000000\"><wiringinfo>w</wiringinfo>"
                                     "</params><params mode=\"-1\"/><params mode=\"1\"><wiringinfo>w1</wiringinfo></params>"
                                     "</period>"));
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(log, Strings({"ERROR : VelkarisAnaEnvironReader::Parse >> mode out of range (0 to 10000000) : 4000000000",
                            "ERROR : VelkarisAnaEnvironReader::Parse >> mode out of range (0 to 10000000) : -1"}));
    // Only mode 1 is left, and it leaves an empty entry at index 0.
    EXPECT_EQ(reader._FileHistory[0].WiringInfoList, Strings({"", "w1"}));
}

TEST_F(AnaEnvironTest, ModesOfAllPeriodsTogetherAreBounded) {
    // Every period may reach the largest mode; without a bound on all of
    // them, a file of many such periods asked for gigabytes per period.
    auto reader_ = Blank();
    VelkarisAnaEnvironReader& reader = *reader_;
    AnaEnvironPeriodInfo held;
    held.Period = std::make_pair(100u, 200u);
    // The history is filled directly, as parsing that many modes would be slow. Filling
    // WiringInfoList alone is enough for the count. Period a adds one mode and brings the total to
    // the bound of 10000001, so the single mode of the next period is refused.
    held.WiringInfoList.resize(10000000);  // one mode short of the bound
    // Moving the period avoids a copy of ten million strings.
    reader._FileHistory.push_back(std::move(held));
    bool ok = false;
    std::vector<std::string> log = Logged([&] {
        ok = reader.Parse(EnvironXml(SinglePeriod("1", "9", "a") +
                                     "<period startrun=\"10\" endrun=\"19\"><params mode=\"0\"><wiringinfo>w</wiringinfo>"
                                     "</params></period>"));
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(log, Strings({"ERROR : VelkarisAnaEnvironReader::Parse >> more than 10000001 modes in all periods at mode : 0"}));
    ASSERT_EQ(reader._FileHistory.size(), 3u);
    EXPECT_EQ(reader.PutParamFiles(5), Strings({"w_a.xml", "d_a.xml"}));
    // The refused period keeps its place in the history but holds no files, so run 15 finds it and
    // still gets an empty list. The held period covers runs 100 to 200 and so answers neither
    // lookup.
    EXPECT_TRUE(reader._FileHistory[2].WiringInfoList.empty());
    EXPECT_TRUE(reader.PutParamFiles(15).empty());
}

TEST_F(AnaEnvironTest, DumpListsPeriodsAndModes) {
    auto reader_ = Blank();
    VelkarisAnaEnvironReader& reader = *reader_;
    // Dump prints plain lines without a time stamp, so the test uses Captured, not Logged. An
    // empty reader still prints its three headings, each with a trailing blank that the comparison
    // includes.
    EXPECT_EQ(Captured([&] { reader.Dump(); }), "InstCode= \noriginal wiringInfo = \noriginal detectorInfo = \n");
    ASSERT_TRUE(reader.Parse(EnvironXml(SinglePeriod("1", "10", "a"))));
    // A period without params elements is shown as mode 0, and the mask line is printed even when
    // there is no mask file.
    EXPECT_EQ(Captured([&] { reader.Dump(); }),
              "InstCode= XUR\noriginal wiringInfo = wiring_org.xml\noriginal detectorInfo = detector_org.xml\n"
              "------------------------\nrun range = 1 - 10\n-----------\n  mode No = 0\n"
              "     WiringInfo = w_a.xml\n     DetectorInfo = d_a.xml\n     MaskInfo = \n");
}

}  // namespace
