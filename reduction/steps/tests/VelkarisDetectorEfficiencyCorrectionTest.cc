// The efficiency correction's search of its files in the reduction
// environment.
#include "reduction/steps/VelkarisDetectorEfficiencyCorrection.hh"

#include "reduction/detector/tests/DetectorTestSupport.hh"
#include "reduction/environment/VelkarisRunDataPathDict.hh"

#include <filesystem>

using namespace detector_test;
namespace fs = std::filesystem;

namespace {

// Makes inherited state readable for the tests. The constructors are taken over unchanged, so an
// object can still be set up from a file name in one step.
class Peek : public VelkarisDetectorEfficiencyCorrection {
public:
    using VelkarisDetectorEfficiencyCorrection::VelkarisDetectorEfficiencyCorrection;
    const std::vector<std::string>& Paths() const { return _XmlPathList; }
    // Both parts are needed: the pointer has to be set and a detector name stored. The failed
    // Initialize calls below must leave this false.
    bool Ready() const { return _MNG != NULL && !_DetName.empty(); }
    bool HasTable() const { return _EffiApproxBox != NULL; }
    std::string Name() const { return _DetName; }
};

const char* kTag = "VelkarisDetectorEfficiencyCorrection::";

// Two tubes of the same size, T with a pressure of 10 and U with 1, so a test can switch between
// structures within one file.
const std::string kTubes =
    "<?xml version=\"1.0\"?><detectorInfo><detectorStructure>"
    "<detector name=\"T\"><wall><element name=\"Al\" wt-ratio=\"1\"/><form><type>cylinder</type>"
    "<out_radius>13</out_radius></form><ratio_T>1</ratio_T><weight_per_volume>2700</weight_per_volume></wall>"
    "<body><element name=\"3He\" wt-ratio=\"1\"/><form><type>cylinder</type><out_radius>12.5</out_radius></form>"
    "<pressure>10</pressure><temperature>300</temperature></body></detector>"
    "<detector name=\"U\"><wall><element name=\"Al\" wt-ratio=\"1\"/><form><type>cylinder</type>"
    "<out_radius>13</out_radius></form><weight_per_volume>2700</weight_per_volume></wall>"
    "<body><element name=\"3He\" wt-ratio=\"1\"/><form><type>cylinder</type><out_radius>12.5</out_radius></form>"
    "<pressure>1</pressure><temperature>300</temperature></body></detector>"
    "</detectorStructure></detectorInfo>";

// An installation (instrument XUR) whose environment file sends runs 1-1999
// to tubes_a.xml, and runs 2000-2999 to tubes_a.xml in mode 0 and
// tubes_b.xml (no structure "T") in mode 1.
class EfficiencyEnvTest : public DetectorTest {
protected:
    // The base class goes first because the paths here are built from its dir. Each test gets its
    // own installation, user and data folders, and the environment variables point at them before
    // an object under test is made.
    void SetUp() override {
        DetectorTest::SetUp();
        base = dir + "/base";
        user = dir + "/user";
        xml = base + "/XUR/ana/xml";
        fs::create_directories(xml);
        fs::create_directories(user + "/ana/xml");
        fs::create_directories(dir + "/data/XUR");
        env.Set(VELKARIS_DEFINE_BASE_DIR, base.c_str());
        env.Set(VELKARIS_DEFINE_INST_CODE, "XUR");
        env.Set(VELKARIS_DEFINE_USR_DIR, user.c_str());
        env.Set(VELKARIS_DEFINE_DATA_DIR, (dir + "/data").c_str());
        env.Set("KOLTA_PATH", KOLTA_TEST_BUILD_DIR);
        WriteText(xml + "/tubes_a.xml", kTubes);
        std::string other = kTubes;
        // Replaces the 8 characters of the first name="T", so this file describes V and U. Looking
        // for T in it has to fail although the file itself is found and readable.
        other.replace(other.find("name=\"T\""), 8, "name=\"V\"");
        WriteText(xml + "/tubes_b.xml", other);
        WriteText(xml + "/environ_ana.xml",
                  "<?xml version=\"1.0\"?><environ><analysis><instcode>XUR</instcode>"
                  "<originwiringfile>w.xml</originwiringfile><positioningfile>tubes_a.xml</positioningfile>"
                  "<infofilehistory><period startrun=\"1\" endrun=\"1999\"><wiringinfo>w.xml</wiringinfo>"
                  "<detectorinfo>tubes_a.xml</detectorinfo></period>"
                  "<period startrun=\"2000\" endrun=\"2999\"><params mode=\"0\"><wiringinfo>w.xml</wiringinfo>"
                  "<detectorinfo>tubes_a.xml</detectorinfo></params><params mode=\"1\"><wiringinfo>w.xml</wiringinfo>"
                  "<detectorinfo>tubes_b.xml</detectorinfo></params></period>"
                  "</infofilehistory></analysis></environ>");
        // Cleared after the files and variables are in place, so no run information from an
        // earlier test's folders is used here.
        VelkarisClearRunDataPathDict();
    }
    // The dictionary and the folder tree go before the base class cleans up, the reverse of the
    // order in SetUp, while dir is still at hand.
    void TearDown() override {
        VelkarisClearRunDataPathDict();
        fs::remove_all(dir);
        made.clear();
        DetectorTest::TearDown();
    }
    std::string base, user, xml;
};

TEST_F(EfficiencyEnvTest, SearchFoldersFollowTheEnvironment) {
    Peek c;
    Captured([&] { EXPECT_TRUE(c.Initialize("tubes_a.xml", "T")); });
    EXPECT_TRUE(c.Ready());
    // The instrument's own folder is searched before the general one under the base folder, so a
    // file of the same name there wins.
    EXPECT_EQ(c.Paths(), (std::vector<std::string>{xml, base + "/ana/xml"}));
    EXPECT_GT(c.GetEfficiency(25.0, 0.0), 0.5);
    // A second call appends the folders again; the first ones still lead.
    Captured([&] { EXPECT_TRUE(c.Initialize("tubes_a.xml", "U")); });
    EXPECT_EQ(c.Paths(), (std::vector<std::string>{xml, base + "/ana/xml", xml, base + "/ana/xml"}));
    EXPECT_EQ(c.Name(), "U");

    // Without an instrument code the user's folder comes first.
    env.Set(VELKARIS_DEFINE_INST_CODE, NULL);
    Peek u;
    // The list is filled although the call fails: tubes_a.xml exists just in the XUR folder, which
    // isn't searched without the instrument code. Once the file is copied to the user's folder the
    // same search succeeds.
    Captured([&] { EXPECT_FALSE(u.Initialize("tubes_a.xml", "T")); });
    EXPECT_EQ(u.Paths(), (std::vector<std::string>{user + "/ana/xml", base + "/ana/xml"}));
    fs::copy_file(xml + "/tubes_a.xml", user + "/ana/xml/tubes_a.xml");
    Peek found("tubes_a.xml", "T");
    EXPECT_TRUE(found.Ready());
}

TEST_F(EfficiencyEnvTest, NoFolderKnownIsAWarning) {
    env.Set(VELKARIS_DEFINE_INST_CODE, NULL);
    env.Set(VELKARIS_DEFINE_BASE_DIR, NULL);
    env.Set(VELKARIS_DEFINE_USR_DIR, NULL);
    env.Set("HOME", NULL);
    Peek c;
    // The file is given with its full path, so it can be opened without a search folder. That's
    // why the missing variables lead to a warning and not to a failure.
    const std::vector<std::string> log = Logged([&] { EXPECT_TRUE(c.Initialize(xml + "/tubes_a.xml", "T")); });
    EXPECT_TRUE(HasLine(log, std::string("Warning : ") + kTag + "Initialize > can not get Velkaris environment variables "));
    EXPECT_TRUE(c.Paths().empty());
}

// Goes from a run number and a mode to a detector file through the periods in environ_ana.xml, and
// then looks for the named structure in that file. Either step can fail, and the table has a case
// for each.
TEST_F(EfficiencyEnvTest, InitializeByRunNumber) {
    struct Case {
        const char* name;
        UInt4 run, mode;
        bool ok;
        std::string detName, error;
    } cases[] = {
        {"first period", 1000, 0, true, "T", ""},
        {"mode 0", 2500, 0, true, "T", ""},
        {"mode 1 file lacks T", 2500, 1, false, "T", ""},
        {"mode 3 falls back to mode 0", 2500, 3, true, "T", ""},
        {"no period", 5000, 2, false, "T",
         std::string("ERROR : ") + kTag + "::Initialize with RunNo : Filed to find param files from runNo=5000 and mode No=2"},
    };
    for (const Case& k : cases) {
        VelkarisClearRunDataPathDict();
        Peek c;
        // Starts as the opposite of the expected answer, so the comparison can't pass unless the
        // call really assigned a result.
        bool ok = !k.ok;
        const std::vector<std::string> log = Logged([&] { ok = c.Initialize(k.run, k.detName, k.mode); });
        EXPECT_EQ(ok, k.ok) << k.name;
        EXPECT_EQ(c.Ready(), k.ok) << k.name;
        if (!k.error.empty()) {
            EXPECT_TRUE(HasLine(log, k.error)) << k.name;
        }
    }
    fs::remove(xml + "/environ_ana.xml");
    // The dictionary has to be cleared along with deleting the file, so that this lookup starts
    // anew and has to go to the missing file.
    VelkarisClearRunDataPathDict();
    Peek c;
    const std::vector<std::string> log = Logged([&] { EXPECT_FALSE(c.Initialize(1000, "T")); });
    EXPECT_TRUE(HasLine(log, std::string("ERROR : ") + kTag + "::Initialize with RunNo : Failed to find environ_ana.xml "));
}

TEST_F(EfficiencyEnvTest, ApproximateFileThroughTheParameterSearch) {
    Peek maker;
    Captured([&] { ASSERT_TRUE(maker.Initialize("tubes_a.xml", "T")); });
    // The table is written to the user's folder and later loaded by its bare name, although an
    // instrument code is set. The search for this file therefore includes the user's folder,
    // unlike the folder list that Initialize builds in that situation.
    Captured([&] { ASSERT_TRUE(maker.MakeApproximateData(user + "/ana/xml/eff.dat", 5.0, 100.0, 19, 0.0, 90.0, 9)); });
    Peek c;
    EXPECT_TRUE(c.LoadDataFile("eff.dat"));
    EXPECT_TRUE(c.HasTable());
    Peek byCtor("eff.dat");
    EXPECT_TRUE(byCtor.HasTable());
    // 100.0 and 0.0 are limits of the ranges given to MakeApproximateData, so the table is
    // compared at its edge, where it must agree with the direct calculation almost exactly.
    EXPECT_NEAR(byCtor.GetEfficiencyApproximateVal(100.0, 0.0), maker.GetEfficiency(100.0, 0.0), 1e-12);

    Peek none;
    const std::string out = Captured([&] { EXPECT_FALSE(none.LoadDataFile("absent.dat")); });
    // A missing table file gives false without a message under this class's tag, so callers have
    // to look at the return value.
    EXPECT_EQ(out.find(kTag), std::string::npos);
    EXPECT_FALSE(none.HasTable());
    EXPECT_FALSE(none.LoadDataFile(""));

    // The inherited correction on the derived object.
    ElementContainerArray arr;
    ElementContainer ec;
    ec.Add("Energy", std::vector<Double>{-5.0, 5.0}, "meV");
    ec.Add("Intensity", std::vector<Double>{2.0}, "counts");
    ec.Add("Error", std::vector<Double>{0.5}, "counts");
    ec.SetKeys("Energy", "Intensity", "Error");
    ec.PutHeaderPointer()->Add("PixelPosition", std::vector<Double>{0.0, 0.0, 2000.0});
    arr.Add(ec);
    ElementContainerMatrix m;
    m.PutHeaderPointer()->Add("Ei", 50.0);
    m.Add(arr);
    byCtor.Execute(&m);
    // The bin from -5 to 5 is centred on 0, and the efficiency expected is the one at Ei itself,
    // 50. The intensity of 2 is divided by it, so a lower efficiency gives a larger corrected
    // value.
    EXPECT_DOUBLE_EQ(m(0)->PutPointer(0)->PutY()[0], 2.0 / byCtor.GetEfficiencyApproximateVal(50.0, 0.0));
    EXPECT_EQ(m(0)->PutPointer(0)->PutE()[0], 0.5);
}

}  // namespace
