/*
 * Runs the converter's SetDataPath against run folders written to disk for each test, and checks
 * which event files and T0 index files it lists, where it makes missing indexes, and which
 * requests it refuses. A test puts event files in place, calls Search, then reads the result from
 * the converter's status, its two lists and the text it printed. The lists are keyed by the two
 * number fields after the run in a file name, so XUR001234_00_001_000.edb belongs to 00_001. One
 * converter serves all searches of a test and remembers its last request, so a repeated search
 * often has to be forced.
 */
#include "reduction/conversion/tests/ConversionTestSupport.hh"

#include <sys/stat.h>

using namespace velkaris_conversion_test;

namespace {

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

typedef std::vector<std::string> Names;

class DataPathTest : public RunTreeTest {
protected:
    // The base fixture goes first. The code XUR given here is the prefix of the run files the
    // tests write; a search for any other code would not be about them.
    void SetUp() override {
        RunTreeTest::SetUp();
        Captured([&] { conv.SetEventParams("XUR", ""); });
    }
    // Events of three pulses of one module.
    static std::string Events(UInt4 firstPulse = 1) {
        // Pulse ids start at firstPulse, so Events(4) carries on after the three pulses of
        // Events(1), as the second file of one module would.
        Stream s;
        s.pulseId = firstPulse;
        for (int f = 0; f < 3; ++f) {
            s.T0();
            s.N(10, 150.0);
        }
        return s.bytes;
    }
    // An index file of Events() at path.
    void PutIndex(const std::string& path) {
        // The index describes Events() with its default first pulse, whatever module the path
        // names. The scratch event file sits directly under root, outside the run folders, and is
        // overwritten by the next call.
        WriteFile(root + "/scan.edb", Events());
        T0TreatToolsNodrik tools;
        Captured([&] {
            tools.readOrgEvent(root + "/scan.edb");
            tools.saveT0IndexEvent(path);
        });
    }
    // Returns what the search printed; whether it succeeded is in conv._Status. With reset false,
    // a request equal to the last successful one is answered without searching. With make false,
    // missing indexes are not made.
    std::string Search(const std::string& dataPath, const std::string& t0Path, std::vector<UInt4> runs,
                       bool reset = false,
                       std::vector<std::vector<std::vector<std::vector<Int4>*>*>*>* table = NULL,
                       std::vector<std::pair<UInt4, UInt4> >* mask = NULL, bool make = true) {
        return Captured([&] { conv.SetDataPath(dataPath, t0Path, runs, reset, table, mask, make); });
    }
    // The key is checked before Find, so a module that was not listed compares equal to Names(). A
    // key with an empty list looks the same, which is why some tests also check Size().
    Names Files(const std::string& key) { return conv._DataFiles._Check(key) < 0 ? Names() : conv._DataFiles.Find(key); }
    Names Indexes(const std::string& key) {
        return conv._T0DataFiles._Check(key) < 0 ? Names() : conv._T0DataFiles.Find(key);
    }
    // Reads the indexes with a reader of its own, so the expected period does not come from the
    // converter under test.
    static std::vector<Double> Period(const Names& indexes) {
        T0TreatToolsNodrik reader;
        Captured([&] { reader.readT0IndexEvent(indexes); });
        return reader.putMeasPeriodFromT0();
    }
    // Keeps the nine permission bits and drops the file type and sticky bit. A path that cannot be
    // read gives 0, which can never pass for 0600 or 0700.
    static UInt4 Mode(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
    }
    // GoogleTest builds a new fixture for each test, so the lists and the remembered request do
    // not carry over from one test to the next.
    TestConverter conv;
};

TEST_F(DataPathTest, AModuleWithItsIndexIsListed) {
    // File 001 is written before 000, yet the list must come out as 000, 001: the order is by
    // name, not by creation.
    const std::string a = PutRunFile("XUR001234_00_000_001.edb", Events());
    const std::string b = PutRunFile("XUR001234_00_000_000.edb", Events());
    PutIndex(RunFolder("XUR001234") + "/XUR001234_00_000_000.t0b");
    // Two names that must not match: one has a further suffix, the other a first field of one
    // digit. Either would show up as a third file or a second key.
    PutRunFile("XUR001234_00_000_000.edb.bak", Events());
    PutRunFile("XUR001234_0_000_000.edb", Events());
    const std::string out = Search("", "", {1234});
    EXPECT_TRUE(conv._Status) << out;
    EXPECT_EQ(conv._DataFiles.Size(), 1u);
    EXPECT_EQ(Files("00_000"), (Names{b, a}));
    EXPECT_EQ(Indexes("00_000"), Names{RunFolder("XUR001234") + "/XUR001234_00_000_000.t0b"});
    EXPECT_EQ(conv._RunNumbers, std::vector<UInt4>{1234});
    EXPECT_EQ(conv._runNumber, 1234u);
    // The empty data path is remembered as the data root it was resolved to, so a later request
    // that spells out the root counts as the same one.
    EXPECT_EQ(conv._LastDataPaths, std::make_pair(data, std::string()));
    EXPECT_TRUE(Has(out, "Message : VelkarisEventDataConverterTemplate >> SetDataPath >>> Search in " +
                             RunFolder("XUR001234")))
        << out;
    EXPECT_FALSE(Has(out, "T0 index file made")) << out;
    // The measurement period, as the index gives it.
    EXPECT_EQ(conv._MeasTimeList, Period(Indexes("00_000")));
    // One run gives 14 values here. The tests below rely on it: with two runs the list has 28, and
    // the second run's period starts at position 14.
    EXPECT_EQ(conv._MeasTimeList.size(), 14u);
    EXPECT_EQ(conv.PutMeasTimeList(), conv._MeasTimeList);
    EXPECT_EQ(conv.PutDataFiles(0, 0), Files("00_000"));
    EXPECT_EQ(conv.PutDataFiles(0, 0, false), Indexes("00_000"));
}

// The places are tried in this order: the T0 folder if one is given, the run folder, then ana/tmp
// under the user folder. A place is passed over when it is read-only, and the run folder also when
// everybody may write to it, although writing there would succeed.
TEST_F(DataPathTest, MissingIndexesAreMadeInTheT0FolderBesideTheEventsOrInThePrivateTempFolder) {
    const std::string folder = RunFolder("XUR001234");
    // Two files of one module, pulses from 1 and from 4. They share a single index, named after
    // the first file.
    const Names events = {PutRunFile("XUR001234_00_000_000.edb", Events(1)),
                          PutRunFile("XUR001234_00_000_001.edb", Events(4))};
    const std::string name = "XUR001234_00_000_000.t0b";
    // The reference is built straight from the same two event files, so an index that covered only
    // the first would differ.
    T0TreatToolsNodrik expected;
    Captured([&] { expected.readOrgEvent(events); });

    // t0FolderMode 0: no T0 folder given.
    const std::string t0 = root + "/t0";
    struct Case {
        const char* what;
        UInt4 runFolderMode;
        UInt4 t0FolderMode;
        std::string madeIn;
        // Permissions the made index must have; 0 leaves them unchecked. They are demanded only
        // for the private folder.
        UInt4 mode;
    } cases[] = {
        {"beside the events", 0755, 0, folder, 0},
        {"run folder everybody may write to", 0777, 0, user + "/ana/tmp", 0600},
        {"read-only run folder", 0555, 0, user + "/ana/tmp", 0600},
        {"the T0 folder first", 0755, 0755, t0, 0},
        {"the T0 folder before the private folder", 0777, 0700, t0, 0},
        {"read-only T0 folder: beside the events", 0755, 0555, folder, 0},
        {"read-only T0 and run folders", 0555, 0555, user + "/ana/tmp", 0600},
    };
    for (const Case& c : cases) {
        const bool readOnly = c.runFolderMode == 0555 || c.t0FolderMode == 0555;
        if (readOnly && geteuid() == 0) continue;  // root writes anyway
        // Each case must start without an index in any of the three places, or the search would
        // find the old one and make nothing.
        std::filesystem::remove(folder + "/" + name);
        std::filesystem::remove_all(user + "/ana");
        std::filesystem::remove_all(t0);
        if (c.t0FolderMode != 0) {
            std::filesystem::create_directories(t0);
            // create_directories leaves the mode to the umask; chmod sets exactly the one the case
            // asks for.
            chmod(t0.c_str(), c.t0FolderMode);
        }
        const std::string t0Path = c.t0FolderMode != 0 ? t0 : "";
        chmod(folder.c_str(), c.runFolderMode);
        const std::string out = Search("", t0Path, {1234}, true);
        // Restored before the checks, so the second search below meets an ordinary run folder. It
        // must still take the index already made in the private folder rather than make another
        // beside the events.
        chmod(folder.c_str(), 0755);
        EXPECT_TRUE(conv._Status) << c.what << out;
        const std::string made = c.madeIn + "/" + name;
        EXPECT_EQ(Indexes("00_000"), Names{made}) << c.what << out;
        EXPECT_TRUE(Has(out, "SetDataPath2 : T0 index file made: " + made)) << c.what << out;
        if (c.mode != 0) {
            EXPECT_EQ(Mode(made), c.mode) << c.what;
        }
        // The folder was removed before the search, so the search itself created it, open to its
        // owner only, even in the cases that put the index elsewhere.
        EXPECT_EQ(Mode(user + "/ana/tmp"), 0700u) << c.what;
        T0TreatToolsNodrik reader;
        Captured([&] { reader.readT0IndexEvent(made); });
        EXPECT_EQ(reader.putVectorT0Index(), expected.putVectorT0Index()) << c.what;
        EXPECT_EQ(reader.putVectorPulseId(), expected.putVectorPulseId()) << c.what;
        // Nothing but the index is left in its folder.
        size_t entries = 0;
        // Counts names that begin with a dot, each adding 1. The plain number of entries would not
        // do, since the run folder also holds the two event files.
        for (auto& e : std::filesystem::directory_iterator(c.madeIn)) entries += e.path().filename().string()[0] == '.';
        EXPECT_EQ(entries, 0u) << c.what;
        // Nor in the folders tried before it.
        EXPECT_FALSE(std::filesystem::exists(folder + "/" + name) && c.madeIn != folder) << c.what;
        EXPECT_FALSE(std::filesystem::exists(t0 + "/" + name) && c.madeIn != t0) << c.what;
        // A second search finds it and makes nothing.
        const std::string again = Search("", t0Path, {1234}, true);
        EXPECT_EQ(Indexes("00_000"), Names{made}) << c.what << again;
        EXPECT_FALSE(Has(again, "T0 index file made")) << c.what << again;
        // Clearing a folder needs write permission on it, and the next case starts by removing
        // this one.
        if (c.t0FolderMode != 0) chmod(t0.c_str(), 0755);
    }
    // Without making, a module without index keeps its events only.
    std::filesystem::remove(folder + "/" + name);
    // The private folder is searched as well, so an index left there by a case above would be
    // found and the module would not be without one.
    std::filesystem::remove_all(user + "/ana");
    const std::string out = Search("", "", {1234}, true, NULL, NULL, false);
    EXPECT_TRUE(conv._Status) << out;
    EXPECT_EQ(Files("00_000"), events);
    EXPECT_TRUE(Indexes("00_000").empty());
    // The events are still in _DataFiles, but PutDataFiles gives none of them for a module without
    // an index.
    EXPECT_TRUE(conv.PutDataFiles(0, 0).empty());
    EXPECT_TRUE(Has(out, "SetDataPath > t0dataFileList is empty.")) << out;
}

// Module 00_000 has its index in the T0 folder and 00_001 has none anywhere, so one search both
// takes an index and makes one.
TEST_F(DataPathTest, IndexesKeptInTheT0FolderAreTakenAndMissingOnesAreMadeThere) {
    PutRunFile("XUR001234_00_000_000.edb", Events());
    PutRunFile("XUR001234_00_001_000.edb", Events());
    const std::string t0 = root + "/t0";
    std::filesystem::create_directories(t0);
    PutIndex(t0 + "/XUR001234_00_000_000.t0b");
    const std::string out = Search("", t0, {1234}, true);
    EXPECT_TRUE(conv._Status) << out;
    EXPECT_EQ(Indexes("00_000"), Names{t0 + "/XUR001234_00_000_000.t0b"}) << out;
    // The module the T0 folder lacks gets its index made there.
    EXPECT_EQ(Indexes("00_001"), Names{t0 + "/XUR001234_00_001_000.t0b"}) << out;
    EXPECT_FALSE(std::filesystem::exists(RunFolder("XUR001234") + "/XUR001234_00_001_000.t0b"));
    const std::string made = t0 + "/XUR001234_00_001_000.t0b";
    EXPECT_TRUE(Has(out, "T0TreatToolsBase::saveT0IndexEvent >> T0Index are saved " + made)) << out;
    EXPECT_EQ(Period(Indexes("00_000")), std::vector<Double>(conv._MeasTimeList.begin(), conv._MeasTimeList.begin() + 14));
}

// A module whose events cannot be read is reported and left without an index, but the search as a
// whole still succeeds.
TEST_F(DataPathTest, UnreadableEventsLeaveTheModuleWithoutIndex) {
    PutRunFile("XUR001234_00_000_000.edb", std::string(64, '\x11'));
    const std::string out = Search("", "", {1234});
    EXPECT_TRUE(conv._Status) << out;
    EXPECT_TRUE(Has(out, "SetDataPath2 : can not read using default T0TreatTools, file=\n      " +
                             RunFolder("XUR001234") + "/XUR001234_00_000_000.edb\n"))
        << out;
    EXPECT_TRUE(Indexes("00_000").empty());
}

// Sorting goes by the whole path, not the file name: 001 from the earlier run folder comes before
// 000 from the later one. The index in the later folder is empty and is still the one listed, so
// the choice does not look at its content.
TEST_F(DataPathTest, ANameInTwoRunFoldersIsListedOnce) {
    const std::string second = data + "/XUR/XUR001234_20250102";
    WriteFile(second + "/XUR001234_00_000_000.edb", Events());
    WriteFile(second + "/XUR001234_00_000_000.t0b", "");
    const std::string first = PutRunFile("XUR001234_00_000_000.edb", Events());
    PutRunFile("XUR001234_00_000_001.edb", Events());
    PutIndex(RunFolder("XUR001234") + "/XUR001234_00_000_000.t0b");
    const std::string out = Search("", "", {1234});
    EXPECT_TRUE(conv._Status) << out;
    // Run folders come best first (the later date), and wins a name; each
    // list is sorted.
    EXPECT_EQ(Files("00_000"), (Names{RunFolder("XUR001234") + "/XUR001234_00_000_001.edb",
                                      second + "/XUR001234_00_000_000.edb"}));
    EXPECT_EQ(Indexes("00_000"), Names{second + "/XUR001234_00_000_000.t0b"});
    (void)first;
}

// The runs are asked for as 1235, 1234, so sorting by run or by path would turn the list round.
TEST_F(DataPathTest, RunsAreListedInTheirOrder) {
    const std::string a = PutRunFile("XUR001234_00_000_000.edb", Events());
    const std::string b = PutRunFile("XUR001235_00_000_000.edb", Events());
    const std::string c = PutRunFile("XUR001235_01_002_000.edb", Events());
    const std::string out = Search("", "", {1235, 1234});
    EXPECT_TRUE(conv._Status) << out;
    EXPECT_EQ(Files("00_000"), (Names{b, a}));
    EXPECT_EQ(Files("01_002"), Names{c});
    EXPECT_EQ(Indexes("00_000").size(), 2u);
    EXPECT_EQ(conv._runNumber, 1234u);
    // Two runs of 14 values. Run 1235 has a second module, 01_002, which adds nothing: the period
    // is taken once per run.
    ASSERT_EQ(conv._MeasTimeList.size(), 28u);
    const std::vector<Double> p = Period(Names{Indexes("00_000")[1]});
    ASSERT_EQ(p.size(), 14u);
    EXPECT_EQ(std::vector<Double>(conv._MeasTimeList.begin() + 14, conv._MeasTimeList.end()), p);
}

TEST_F(DataPathTest, APixelTableChoosesTheModules) {
    for (const char* name : {"XUR001234_00_000_000.edb", "XUR001234_00_001_000.edb", "XUR001234_00_002_000.edb"})
        PutRunFile(name, Events());
    // DAQ 0 with modules 0 and 1; DAQ 1 none.
    std::vector<Int4> pixel = {0, 1, 0, 8};
    // The position in mods is the module number. Two entries let modules 0 and 1 through; module 2
    // lies past the end, so 00_002 is not listed although its file exists.
    std::vector<std::vector<Int4>*> dets = {&pixel};
    std::vector<std::vector<std::vector<Int4>*>*> mods = {&dets, &dets};
    std::vector<std::vector<std::vector<std::vector<Int4>*>*>*> table = {&mods, NULL};
    std::string out = Search("", "", {1234}, true, &table);
    EXPECT_TRUE(conv._Status) << out;
    EXPECT_EQ(conv._DataFiles.Size(), 2u);
    EXPECT_EQ(Files("00_002"), Names());
    // A mask entry is a pair of DAQ and module. This one takes out 00_001, which the table alone
    // would let through, leaving one module of two.
    std::vector<std::pair<UInt4, UInt4> > mask = {{0, 1}};
    out = Search("", "", {1234}, true, &table, &mask);
    EXPECT_EQ(conv._DataFiles.Size(), 1u);
    EXPECT_EQ(Files("00_001"), Names());
    EXPECT_EQ(Files("00_000").size(), 1u);
}

TEST_F(DataPathTest, OnlyASuccessfulSearchIsRemembered) {
    PutRunFile("XUR001234_00_000_000.edb", Events());
    Search("", "", {1234});
    ASSERT_TRUE(conv._Status);
    // The same request is not searched again; a forced one is.
    PutRunFile("XUR001234_00_001_000.edb", Events());
    // Cleared by hand, so finding it true again shows that the repeated call set it, although
    // nothing was searched.
    conv._Status = false;
    std::string out = Search(data, "", {1234});
    EXPECT_TRUE(conv._Status);
    EXPECT_FALSE(Has(out, "Search in")) << out;
    EXPECT_EQ(conv._DataFiles.Size(), 1u);
    Search("", "", {1234}, true);
    EXPECT_EQ(conv._DataFiles.Size(), 2u);

    // A failed search is searched again when asked again.
    out = Search("", "", {1234, 1236});
    EXPECT_FALSE(conv._Status) << out;
    PutRunFile("XUR001236_00_000_000.edb", Events());
    // The folders found for a run are remembered by the process, beyond a single converter. They
    // are forgotten here so that the new folder of run 1236 can be seen.
    VelkarisClearRunDataPathDict();
    out = Search("", "", {1234, 1236});
    EXPECT_TRUE(conv._Status) << out;
    EXPECT_EQ(Files("00_000").size(), 2u);
}

// Three outcomes: a run with an empty folder only brings a warning while another run has data;
// alone it ends the search; a run without any folder, 1299, ends it even beside a good run.
TEST_F(DataPathTest, RunsWithoutDataAreWarnedOrEndTheSearch) {
    const std::string a = PutRunFile("XUR001234_00_000_000.edb", Events());
    std::filesystem::create_directories(RunFolder("XUR001235"));
    std::string out = Search("", "", {1234, 1235});
    EXPECT_TRUE(conv._Status) << out;
    EXPECT_TRUE(Has(out, "Warning : VelkarisEventDataConverterTemplate >> SetDataPath : There is no data file of "
                         "XUR001235"))
        << out;
    EXPECT_EQ(Files("00_000"), Names{a});

    out = Search("", "", {1235}, true);
    EXPECT_FALSE(conv._Status);
    EXPECT_TRUE(Has(out, "ERROR : VelkarisEventDataConverterTemplate >> SetDataPath >> No data of given run(s) = 1235,"))
        << out;
    out = Search("", "", {1234, 1299}, true);
    EXPECT_FALSE(conv._Status) << out;
}

// Run 1001234 ends in the six digits of run 001234, which does exist, so cutting the number short
// would read another run's files. Each request must be refused before the first folder is
// searched.
TEST_F(DataPathTest, RequestsThatCouldReadTheWrongFilesAreRefused) {
    PutRunFile("XUR001234_00_000_000.edb", Events());
    const std::string shared = root + "/shared";
    std::filesystem::create_directories(shared);
    // The sticky bit, as on /tmp, does not make the folder acceptable: it stays writable by
    // everybody.
    chmod(shared.c_str(), 01777);
    struct Case {
        const char* what;
        std::string code;
        std::vector<UInt4> runs;
        std::string t0Path;
        std::string error;
    } cases[] = {
        {"run number of seven digits", "XUR", {1234, 1001234}, "", "SetDataPath : run number above 999999: 1001234"},
        {"code of two characters", "XU", {1234}, "", "SetDataPath : the instrument code must have three characters"},
        {"code of four characters", "XURX", {1234}, "", "SetDataPath : the instrument code must have three characters"},
        {"no run", "XUR", {}, "", "SetDataPath : no run number is given"},
        {"missing T0 folder", "XUR", {1234}, root + "/none", "SetDataPath : not found t0Path= " + root + "/none"},
        {"shared T0 folder", "XUR", {1234}, shared, "SetDataPath : t0Path is a folder every user may write to: "},
    };
    for (const Case& c : cases) {
        // Set directly and anew for each case, so a bad code does not carry over into the next
        // one.
        conv._instCode = c.code;
        const std::string out = Search("", c.t0Path, c.runs, true);
        EXPECT_FALSE(conv._Status) << c.what;
        EXPECT_TRUE(Has(out, "ERROR : VelkarisEventDataConverterTemplate >> " + c.error)) << c.what << "\n" << out;
        EXPECT_FALSE(Has(out, "Search in")) << c.what;
    }
    EXPECT_TRUE(std::filesystem::is_empty(shared));
}

// The user folder named here does not exist. The search must fail and must not create it, whereas
// a missing ana/tmp inside an existing user folder is made.
TEST_F(DataPathTest, TheSearchNeedsAPrivateTempFolder) {
    PutRunFile("XUR001234_00_000_000.edb", Events());
    env.Set("VELKARIS_USR_DIR", (root + "/nobody").c_str());
    const std::string out = Search("", "", {1234});
    EXPECT_FALSE(conv._Status);
    EXPECT_TRUE(Has(out, "SetPathToData : Cannot find path to store temploral files such as ~/ana/tmp")) << out;
    EXPECT_FALSE(std::filesystem::exists(root + "/nobody"));
}

// The order of the searches matters: the empty path fails first, and succeeds at the end only
// because the search with an explicit path has found the run in between.
TEST_F(DataPathTest, NoDataRootIsReportedAndSearchedOn) {
    PutRunFile("XUR001234_00_000_000.edb", Events());
    env.Set("VELKARIS_DATA_DIR", NULL);
    std::string out = Search("", "", {1234});
    EXPECT_TRUE(Has(out, "SetPathToData : Not Found Data Path")) << out;
    EXPECT_FALSE(conv._Status);
    out = Search(data, "", {1234});
    EXPECT_TRUE(conv._Status) << out;
    // The run's folders are remembered by the process: found without a data root.
    out = Search("", "", {1234}, true);
    EXPECT_TRUE(conv._Status) << out;
}

}  // namespace
