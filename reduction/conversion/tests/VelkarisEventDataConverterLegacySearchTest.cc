/*
 * Tests how the converter finds the event files (.edb) and T0 index files (.t0b) of the requested
 * runs. A test lays out a small tree of run folders with the RunTreeTest fixture, calls
 * SetDataPathOld through Search, then looks at the status flag, the captured messages and the two
 * file lists, which are kept under a DAQ_module key such as "00_000". Within one test the
 * converter is kept, so a later Search starts from what the earlier one stored unless reset is
 * passed.
 */
#include "reduction/conversion/tests/ConversionTestSupport.hh"

using namespace velkaris_conversion_test;

namespace {

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

typedef std::vector<std::string> Names;
const std::string kTag = "VelkarisEventDataConverterTemplate >> ";

class LegacySearchTest : public RunTreeTest {
protected:
    void SetUp() override {
        RunTreeTest::SetUp();
        Captured([&] { conv.SetEventParams("XUR", ""); });
    }
    static std::string Events() {
        Stream s;
        for (int f = 0; f < 3; ++f) {
            s.T0();
            s.N(10, 150.0);
        }
        return s.bytes;
    }
    std::string Search(const std::string& t0Path, std::vector<UInt4> runs, bool reset = false) {
        return Captured([&] { conv.SetDataPathOld(data, t0Path, runs, reset); });
    }
    // The key is checked first, so a module the search did not store gives an empty list instead
    // of a lookup of a missing key.
    Names Files(const std::string& key) { return conv._DataFiles._Check(key) < 0 ? Names() : conv._DataFiles.Find(key); }
    Names Indexes(const std::string& key) {
        return conv._T0DataFiles._Check(key) < 0 ? Names() : conv._T0DataFiles.Find(key);
    }
    TestConverter conv;
};

TEST_F(LegacySearchTest, InstrumentFoldersAreMergedSlotBySlot) {
    const std::string a = PutRunFile("XUR001234_00_000_000.edb", Events());
    PutRunFile("XUR001234_00_000_000.t0b", "");
    // Slot 000 once more, in another instrument folder. The expected list holds only a, so the
    // file of the default folder wins over a later one with the same name.
    PutRunFile("XUR001234_00_000_000.edb", Events(), "XUR00");
    const std::string b = PutRunFile("XUR001234_00_000_001.edb", Events(), "XUR00");
    const std::string c = PutRunFile("XUR001234_00_000_002.edb", Events(), "XUR99");
    // Slot 009 is used nowhere else, so a file taken from one of these folders would show up as a
    // fourth name under 00_000.
    for (const char* ignored : {"XURA0", "XUR0", "AXUR", "XUR123"})
        PutRunFile("XUR001234_00_000_009.edb", Events(), ignored);
    // Names need not start with the run name inside a run folder.
    const std::string d = PutRunFile("XUR001234_01_000_000.edb", Events());
    // The key comes from the fields after the first underscore: ABC999999_01_000_000.edb is still
    // stored under 01_000.
    std::filesystem::rename(d, RunFolder("XUR001234") + "/ABC999999_01_000_000.edb");
    PutRunFile("XUR001234_01_000_000.t0b", "");
    const std::string out = Search("", {1234});
    EXPECT_TRUE(conv._Status) << out;
    EXPECT_EQ(Files("00_000"), (Names{a, b, c})) << out;
    EXPECT_EQ(Files("01_000"), Names{RunFolder("XUR001234") + "/ABC999999_01_000_000.edb"});
    EXPECT_EQ(Indexes("00_000"), Names{RunFolder("XUR001234") + "/XUR001234_00_000_000.t0b"});
    // Only the module with an index file is handed out.
    EXPECT_EQ(conv.PutDataFiles(0, 0), (Names{a, b, c}));
    EXPECT_EQ(conv.PutDataFiles(0, 0, false), Indexes("00_000"));
    // DAQ 100 and module 1000 are one digit too wide for the two- and three-digit fields of the
    // key, and give an empty list.
    EXPECT_TRUE(conv.PutDataFiles(100, 0).empty());
    EXPECT_TRUE(conv.PutDataFiles(0, 1000).empty());
}

TEST_F(LegacySearchTest, IndexesOutsideTheRunFolderAndMadeOnes) {
    const std::string run = RunFolder("XUR001234");
    const std::string edb = PutRunFile("XUR001234_00_000_000.edb", Events());
    const std::string t0 = root + "/t0";
    std::filesystem::create_directories(t0);

    // The T0 folder's index is used, and becomes the stored T0 folder.
    WriteFile(t0 + "/XUR001234_00_000_000.t0b", "x");
    std::string out = Search(t0, {1234});
    EXPECT_TRUE(conv._Status) << out;
    EXPECT_EQ(Indexes("00_000"), Names{t0 + "/XUR001234_00_000_000.t0b"});
    EXPECT_EQ(conv._LastDataPaths.second, t0 + "/");
    // So the same request searches again and sees a new module.
    PutRunFile("XUR001234_00_001_000.edb", Events());
    WriteFile(t0 + "/XUR001234_00_001_000.t0b", "x");
    out = Search(t0, {1234});
    EXPECT_EQ(Indexes("00_001"), Names{t0 + "/XUR001234_00_001_000.t0b"}) << out;
    // A module whose index the T0 folder lacks gets one made beside its
    // events, not in the T0 folder.
    std::filesystem::remove(t0 + "/XUR001234_00_001_000.t0b");
    out = Search(t0, {1234}, true);
    EXPECT_TRUE(conv._Status) << out;
    EXPECT_EQ(conv._LastDataPaths.second, t0 + "/");
    EXPECT_EQ(Indexes("00_000"), Names{t0 + "/XUR001234_00_000_000.t0b"});
    EXPECT_EQ(Indexes("00_001"), Names{run + "/XUR001234_00_001_000.t0b"}) << out;
    EXPECT_FALSE(std::filesystem::exists(t0 + "/XUR001234_00_001_000.t0b"));
    // Leaves 00_000 as the run's only module, so that the next step starts without an index in
    // either folder.
    std::filesystem::remove(RunFolder("XUR001234") + "/XUR001234_00_001_000.edb");
    std::filesystem::remove(run + "/XUR001234_00_001_000.t0b");

    // No index anywhere: made beside the events, even with a T0 folder given.
    std::filesystem::remove(t0 + "/XUR001234_00_000_000.t0b");
    out = Search(t0, {1234}, true);
    EXPECT_TRUE(conv._Status) << out;
    EXPECT_TRUE(Has(out, kTag + "SetPathToData : There is no t0b file in the dir same as edb.\n")) << out;
    EXPECT_EQ(conv._LastDataPaths.second, run + "/");
    EXPECT_EQ(Indexes("00_000"), Names{run + "/XUR001234_00_000_000.t0b"});
    // The index just made must equal one derived straight from the events: reader loads the saved
    // file, scan goes through the .edb itself.
    T0TreatToolsNodrik reader, scan;
    Captured([&] {
        reader.readT0IndexEvent(run + "/XUR001234_00_000_000.t0b");
        scan.readOrgEvent(edb);
    });
    EXPECT_EQ(reader.putVectorT0Index(), scan.putVectorT0Index());

    // A second run's index kept in the user's temporary folder is found.
    PutRunFile("XUR001235_00_000_000.edb", Events());
    WriteFile(user + "/ana/tmp/XUR001235_00_000_000.t0b", "x");
    out = Search("", {1235}, true);
    EXPECT_TRUE(conv._Status) << out;
    EXPECT_EQ(Indexes("00_000"), Names{user + "/ana/tmp/XUR001235_00_000_000.t0b"});
}

// One module has an index, the other has none and no T0 folder is given: the search is refused.
// When no module has an index they are made instead, which RunsAreConcatenatedInTheirOrder relies
// on.
TEST_F(LegacySearchTest, SomeIndexesWithoutAT0FolderEndTheSearch) {
    PutRunFile("XUR001234_00_000_000.edb", Events());
    PutRunFile("XUR001234_00_000_000.t0b", "");
    PutRunFile("XUR001234_00_001_000.edb", Events());
    std::string out = Search("", {1234});
    EXPECT_FALSE(conv._Status);
    EXPECT_TRUE(Has(out, kTag + "SetDataPath : not found t0Path= \n")) << out;
    // Not remembered: the same request searches again.
    out = Search("", {1234});
    EXPECT_FALSE(conv._Status);
    EXPECT_TRUE(Has(out, "SetDataPath : not found t0Path= ")) << out;
}

// The instrument folder exists but holds no run. That counts as success with empty lists, unlike a
// missing instrument folder, which BadRequestsAreRefused expects to fail.
TEST_F(LegacySearchTest, ARunWithoutFilesAddsNothing) {
    std::filesystem::create_directories(root + "/t0");
    std::filesystem::create_directories(data + "/XUR");
    const std::string out = Search(root + "/t0", {1234});
    EXPECT_TRUE(conv._Status) << out;
    EXPECT_TRUE(Has(out, "SetPathToData : There is no t0b file in the dir same as edb.")) << out;
    EXPECT_EQ(conv._DataFiles.Size(), 0u);
}

TEST_F(LegacySearchTest, RunsAreConcatenatedInTheirOrder) {
    const std::string a = PutRunFile("XUR001234_00_000_000.edb", Events());
    const std::string b = PutRunFile("XUR001235_00_000_001.edb", Events());
    const std::string c = PutRunFile("XUR001235_00_000_000.edb", Events());
    // Runs keep the order of the request and slots are sorted inside a run: 1235 gives c (slot
    // 000) and b (slot 001), then 1234 gives a.
    const std::string out = Search("", {1235, 1234});
    EXPECT_TRUE(conv._Status) << out;
    EXPECT_EQ(Files("00_000"), (Names{c, b, a}));
    // One index per run, not per event file: run 1235 has two slots but adds a single entry.
    EXPECT_EQ(Indexes("00_000").size(), 2u);
    EXPECT_EQ(conv._runNumber, 1234u);
    EXPECT_EQ(conv._RunNumbers, (std::vector<UInt4>{1235, 1234}));
}

TEST_F(LegacySearchTest, ARepeatedRequestReturnsAtOnce) {
    PutRunFile("XUR001234_00_000_000.edb", Events());
    PutRunFile("XUR001234_00_000_000.t0b", "");
    Search("", {1234});
    ASSERT_TRUE(conv._Status);
    PutRunFile("XUR001234_00_001_000.edb", Events());
    PutRunFile("XUR001234_00_001_000.t0b", "");
    // Cleared by hand, so that a true value afterwards shows the early return sets it. The size of
    // 1 below shows that the new module was not looked for.
    conv._Status = false;
    Search("", {1234});
    EXPECT_TRUE(conv._Status);
    EXPECT_EQ(conv._DataFiles.Size(), 1u);
    Search("", {1234}, true);
    EXPECT_EQ(conv._DataFiles.Size(), 2u);
}

TEST_F(LegacySearchTest, BadRequestsAreRefused) {
    PutRunFile("XUR001234_00_000_000.edb", Events());
    const std::string shared = root + "/shared";
    std::filesystem::create_directories(shared);
    // The mode is set by chmod because the one given at creation is narrowed by the umask. The
    // sticky bit does not spare the folder from refusal.
    chmod(shared.c_str(), 01777);
    struct Case {
        const char* what;
        std::string code, dataPath, t0Path;
        std::vector<UInt4> runs;
        std::string line;
    } cases[] = {
        {"missing data root", "XUR", root + "/none", "", {1234}, "SetDataPath : not found dataPath= " + root + "/none"},
        {"missing T0 folder", "XUR", data, root + "/none", {1234}, "SetDataPath : not found t0Path= " + root + "/none"},
        {"shared T0 folder", "XUR", data, shared, {1234}, "SetDataPath : t0Path is a folder every user may write to: "},
        {"seven digits", "XUR", data, "", {1001234}, "SetDataPath : run number above 999999: 1001234"},
        {"two-letter code", "XU", data, "", {1234}, "SetDataPath : the instrument code must have three characters"},
        {"no instrument folder", "ABC", data, "", {1234}, "SetPathToData : There is no path(pathToDataInst) such as \n"},
    };
    for (const Case& c : cases) {
        // The code goes straight into the field, past SetEventParams. The search below passes
        // reset, so no case can be answered from an earlier request.
        conv._instCode = c.code;
        const std::string out = Captured([&] { conv.SetDataPathOld(c.dataPath, c.t0Path, c.runs, true); });
        EXPECT_FALSE(conv._Status) << c.what;
        EXPECT_TRUE(Has(out, kTag + c.line)) << c.what << "\n" << out;
    }
}

}  // namespace
