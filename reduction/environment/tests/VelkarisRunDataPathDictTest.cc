/*
 * Checks the search for run data below a data root, laid out as instrument folders (XUR, XUR00 to
 * XUR99) that hold run folders such as XUR000123_20240101. Lookups of a run go through a shared
 * dictionary keyed by code and run number: a stored list of folders is returned as it is, and
 * otherwise the disk is searched and the result stored. Finding the latest run and a run's
 * params/Velkaris folder is checked on the same tree. Because the dictionary outlives a test, the
 * fixture clears it before and after each one.
 */
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

#include <filesystem>
#include <fstream>

using namespace velkaris_test;
namespace fs = std::filesystem;

namespace {

// A data root in a fresh temporary tree; the dictionary starts empty.
class RunDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/velkaris-rundata-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        env.Set(VELKARIS_DEFINE_LOG_QUIET, NULL);
        env.Set(VELKARIS_DEFINE_DATA_DIR, root.c_str());
        env.Set(VELKARIS_DEFINE_INST_CODE, "XUR");
        VelkarisCheckLogQuiet();
        VelkarisLoggerOff();
        // Several tests use the same run keys, so an entry left from another test would be
        // returned in place of a search in this tree.
        VelkarisClearRunDataPathDict();
    }
    void TearDown() override {
        VelkarisClearRunDataPathDict();
        fs::remove_all(root);
    }
    // Returns the path in the same form the search is expected to give, so tests can compare the
    // two directly.
    std::string Folder(const std::string& rel) {
        fs::create_directories(root + "/" + rel);
        return root + "/" + rel;
    }
    std::string File(const std::string& rel) {
        fs::create_directories(fs::path(root + "/" + rel).parent_path());
        std::ofstream(root + "/" + rel) << "x";
        return root + "/" + rel;
    }
    template <typename F>
    std::vector<std::string> Logged(F f) {
        std::vector<std::string> out;
        for (const std::string& l : Lines(Captured(f))) out.push_back(AfterStamp(l));
        return out;
    }

    EnvGuard env;
    std::string root;
};

}  // namespace

TEST(RunDataAddPath, ExactlyOneSeparator) {
    struct Case { std::string path, name, expected; };
    const Case cases[] = {{"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"", "b", "b"}, {"/", "b", "/b"}};
    for (const Case& c : cases) {
        std::string p = c.path, n = c.name;
        // The first string is changed in place. An empty path gets no separator, so "b" stays
        // relative and does not turn into "/b".
        _addPath(&p, &n);
        EXPECT_EQ(p, c.expected) << "'" << c.path << "' + '" << c.name << "'";
    }
}

// The position carries the meaning: index 0 is the plain code and index n + 1 the folder with
// digits n. A gap is an empty string, and the list ends at the highest folder present, so XUR02
// without XUR01 gives four entries.
TEST_F(RunDataTest, InstrumentFoldersByTheirTwoDigits) {
    const std::string xur = Folder("XUR"), xur00 = Folder("XUR00"), xur02 = Folder("XUR02");
    // None of the next names may count: a letter among the digits, a single character after the
    // code, and another instrument.
    Folder("XUR0A");
    Folder("XURX");
    Folder("ABC01");
    File("XUR01");  // a file is not a folder
    EXPECT_EQ(FindInstDataFolders("XUR"), (std::vector<std::string>{xur, xur00, "", xur02}));
    // A root that already ends in a slash must not give a double one.
    EXPECT_EQ(FindInstDataFolders("XUR", root + "/"), (std::vector<std::string>{root + "/XUR", root + "/XUR00", "", root + "/XUR02"}));
    const std::string xur99 = Folder("XUR99");
    std::vector<std::string> all = FindInstDataFolders("XUR");
    // XUR99 sits at index 99 + 1 = 100, which makes 101 entries, most of them empty.
    ASSERT_EQ(all.size(), 101u);
    EXPECT_EQ(all[100], xur99);

    // No data root: the errors, and nothing.
    env.Set(VELKARIS_DEFINE_DATA_DIR, NULL);
    // The filler entry shows that the empty result was really returned by the call.
    std::vector<std::string> got{"x"};
    EXPECT_EQ(Logged([&] { got = FindInstDataFolders("XUR"); }),
              (std::vector<std::string>{"ERROR : VelkarisEnvGetDataDir : Not set VELKARIS_DATA_DIR ",
                                        "ERROR : FindRootDataFolder : VELKARIS_DATA_DIR is empty. "}));
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(Logged([&] { got = FindInstDataFolders("XUR", root + "/nothing"); }),
              std::vector<std::string>{"ERROR : FindRootDataFolder : not found dataPath= " + root + "/nothing"});
    EXPECT_TRUE(got.empty());
}

// A run folder's name has 3 + 6 + 1 + 8 = 18 characters: code, run number, underscore and date.
// The latest date comes first, whichever instrument folder holds it, so the one in XUR00 leads
// here.
TEST_F(RunDataTest, RunFoldersBestFirstAndRemembered) {
    const std::string a = Folder("XUR/XUR000123_20240101");
    const std::string b = Folder("XUR00/XUR000123_20240201");
    const std::string c = Folder("XUR/XUR000123_20231231");
    Folder("XUR/XUR000123_2024010");    // 17 characters
    Folder("XUR/XUR000123_202401011");  // 19 characters
    Folder("XUR/XUR000124_20240101");   // another run
    File("XUR00/XUR000123_20250101");   // not a folder

    std::vector<std::string> found;
    EXPECT_TRUE(Logged([&] { found = FindRunDataFolders("XUR", 123); }).empty());
    EXPECT_EQ(found, (std::vector<std::string>{b, a, c}));
    EXPECT_EQ(VelkarisPutRunDataPathFromDict("XUR000123"), found);

    // Remembered: the folders are not looked at again.
    fs::remove_all(b);
    // This form takes the code from VELKARIS_INST_CODE, and the next one is given no folders to
    // search. Both reach the same key, XUR000123, and so the same entry.
    EXPECT_EQ(FindRunDataFolders(123), found);
    EXPECT_EQ(FindRunDataFolders("XUR", 123, std::vector<std::string>()), found);
}

TEST_F(RunDataTest, RegisteredFoldersAndEmptyResults) {
    // Registered paths are stored and returned without a check that they exist.
    VelkarisAddRunDataPathToDict("XUR000777", {"/nowhere/a", "/nowhere/b"});
    EXPECT_EQ(FindRunDataFolders("XUR", 777), (std::vector<std::string>{"/nowhere/a", "/nowhere/b"}));

    // Run 0: nothing, and the dictionary is not touched.
    EXPECT_TRUE(FindRunDataFolders("XUR", 0).empty());
    EXPECT_TRUE(VelkarisPutRunDataPathFromDict("XUR000000").empty());

    // A run found nowhere is stored empty and searched again next time.
    Folder("XUR");
    // The first search leaves an empty entry. The second finds nothing usable in it, searches
    // again, and storing under the existing key draws the warning.
    EXPECT_TRUE(Logged([] { FindRunDataFolders("XUR", 5); }).empty());
    EXPECT_EQ(Logged([] { FindRunDataFolders("XUR", 5); }),
              std::vector<std::string>{"Warning : VelkarisRunDataPathDict::Add  Already Added this runNo = XUR000005"});
    const std::string later = Folder("XUR/XUR000005_20240101");
    // The empty entry is still there, so the search that now finds the folder also gives one line.
    EXPECT_EQ(Logged([] { FindRunDataFolders("XUR", 5); }).size(), 1u);
    EXPECT_EQ(FindRunDataFolders("XUR", 5), std::vector<std::string>{later});

    // A listed instrument folder that is missing is reported and skipped.
    VelkarisClearRunDataPathDict();
    std::vector<std::string> got;
    // The empty entry is passed over without a message, as it is how FindInstDataFolders marks a
    // gap. The missing folder is warned about, and the search still reaches the last one.
    EXPECT_EQ(Logged([&] { got = FindRunDataFolders("XUR", 5, {root + "/gone", "", root + "/XUR"}); }),
              std::vector<std::string>{"Warning : FindRunDataFolders : Cannot open path such as " + root + "/gone"});
    EXPECT_EQ(got, std::vector<std::string>{later});

    std::string out = Captured([] { VelkarisDumpRunDataPathDict(); });
    // Only run 5 was looked up since the clearing, so there is a single entry, at index 0.
    EXPECT_EQ(out, "Index\tKey\tValue\n0\tXUR000005\n");
}

// A key has exactly nine characters, three of code and six of run number, so any other length is
// refused before the dictionary or the disk is used.
TEST_F(RunDataTest, RunKeysThatWouldBeCutAreRefused) {
    Folder("XUR/XUR100000_20240101");
    // 1000000 cut to six digits would be run 100000's key.
    VelkarisAddRunDataPathToDict("XUR100000", {"/kept"});
    std::vector<std::string> got{"x"};
    EXPECT_EQ(Logged([&] { got = FindRunDataFolders("XUR", 1000000); }),
              std::vector<std::string>{"ERROR : FindRunDataFolders : run number 1000000 is above 999999."});
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(Logged([&] { got = FindRunDataFolders("XURX", 10000); }),
              std::vector<std::string>{"ERROR : FindRunDataFolders : instrument code \"XURX\" must have three characters."});
    EXPECT_TRUE(got.empty());
    // A code that is too short is refused just like one that is too long.
    EXPECT_EQ(Logged([&] { got = FindRunDataFolders("XU", 10000); }).size(), 1u);
    EXPECT_TRUE(got.empty());
    // The refused calls neither returned nor changed the entry of run 100000.
    EXPECT_EQ(VelkarisPutRunDataPathFromDict("XUR100000"), std::vector<std::string>{"/kept"});
    std::string folder = "x";
    // The search for the environment folder applies the same limit and gives one message, not one
    // for each step.
    EXPECT_EQ(Logged([&] { folder = FindEnvironFolderInRunData("XUR", 1000000); }).size(), 1u);
    EXPECT_EQ(folder, "");

    env.Set(VELKARIS_DEFINE_INST_CODE, NULL);
    // This older variable would stand in for the missing code, so it has to be unset too.
    env.Set("VELKARIS_SYS_NAME", NULL);
    EXPECT_EQ(Logged([&] { got = FindRunDataFolders(5); }),
              (std::vector<std::string>{"ERROR : VelkarisEnvGetInstCode : Not set VELKARIS_INST_CODE ",
                                        "ERROR : FindRunDataFolder : InstCode is not defined."}));
    // Only the last line is compared: it is the caller's own error, which follows the one from the
    // getter.
    EXPECT_EQ(Logged([&] { folder = FindEnvironFolderInRunData(5); }).back(),
              "ERROR : FindEnvironFolderInRunData : InstCode is not defined.");
    EXPECT_EQ(folder, "");
}

TEST_F(RunDataTest, LatestRunNumber) {
    // 0 means that no run was found, which works because run 0 is not a valid run.
    EXPECT_EQ(PutLatestRunNoFromDataFolder("XUR"), 0u);  // no data folder at all
    Folder("XUR/XUR000010_20240101");
    Folder("XUR02/XUR000480_20240101");
    Folder("XUR/XUR900001_20240101");   // above the default bound
    Folder("XUR/XUR-00500_20240101");   // not a run number
    Folder("XUR/XUR000999_2024010");    // 17 characters
    File("XUR/XUR000700_20240101");     // not a folder
    Folder("XUR/ABC000800_20240101");   // another instrument
    // 480 wins although it lies in XUR02: the largest number over all instrument folders counts,
    // not the first folder's.
    EXPECT_EQ(PutLatestRunNoFromDataFolder(), 480u);
    EXPECT_EQ(PutLatestRunNoFromDataFolder("XUR", 100), 10u);
    // The bound is inclusive: a run equal to it is returned, and with 9 as the bound even run 10
    // is left out.
    EXPECT_EQ(PutLatestRunNoFromDataFolder("XUR", 900001), 900001u);
    EXPECT_EQ(PutLatestRunNoFromDataFolder("XUR", 9), 0u);
    EXPECT_EQ(PutLatestRunNoFromDataFolder("XURR"), 0u);
}

TEST_F(RunDataTest, EnvironFolderOnlyInTheBestRunFolder) {
    // The newest run folder has no params, while the older one has the wanted folder. The empty
    // result shows that the search does not go on to the older one.
    Folder("XUR/XUR000042_20240201");
    Folder("XUR/XUR000042_20240101/params/Velkaris");
    EXPECT_EQ(FindEnvironFolderInRunData("XUR", 42), "");

    // Clearing makes the next call list the run folders from disk again.
    VelkarisClearRunDataPathDict();
    Folder("XUR/XUR000042_20240201/params");
    // A file with a similar name must not be taken for the folder.
    File("XUR/XUR000042_20240201/params/Velkaris.xml");
    EXPECT_EQ(FindEnvironFolderInRunData("XUR", 42), "");
    const std::string params = Folder("XUR/XUR000042_20240201/params/Velkaris");
    // The run folder is remembered from the call before, yet the new params folder is found: only
    // run folders are remembered, and what lies below them is looked up on each call.
    EXPECT_EQ(FindEnvironFolderInRunData("XUR", 42), params);
    EXPECT_EQ(FindEnvironFolderInRunData(42), params);
    EXPECT_EQ(FindEnvironFolderInRunData("XUR", 42, std::vector<std::string>()), params);
    EXPECT_EQ(FindEnvironFolderInRunData("XUR", 43), "");
}
