/*
 * Checks the lookups of parameter and temporary files against a real folder tree that the fixture
 * builds and points the environment at. A parameter file is looked for in the given folder and as
 * a path by itself, then in the instrument's ana/xml, then in the user's ana/xml, and the first
 * hit is returned. A temporary file is found in the user's ana/tmp but not in the instrument's. A
 * plain miss is an empty string without a message, while a missing setting ends the search with an
 * error.
 */
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

#include <climits>
#include <filesystem>
#include <fstream>

using namespace velkaris_test;
namespace fs = std::filesystem;

namespace {

// A base folder with the instrument "XUR" and a user folder, both in a fresh
// temporary tree that goes with the test.
class FileSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/velkaris-search-XXXXXX";
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // empty root.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        base = root + "/base";
        user = root + "/user";
        // Only the xml folders are made here. The temporary file test relies on ana/tmp not
        // existing at its start.
        fs::create_directories(base + "/XUR/ana/xml");
        fs::create_directories(user + "/ana/xml");
        env.Set(VELKARIS_DEFINE_LOG_QUIET, NULL);
        env.Set(VELKARIS_DEFINE_BASE_DIR, base.c_str());
        env.Set(VELKARIS_DEFINE_INST_CODE, "XUR");
        env.Set(VELKARIS_DEFINE_USR_DIR, user.c_str());
        VelkarisCheckLogQuiet();
        VelkarisLoggerOff();
    }
    void TearDown() override { fs::remove_all(root); }

    std::string Touch(const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        // The unnamed stream closes at the end of the statement, so the file is complete on disk
        // before the path is returned.
        std::ofstream(path) << "x";
        return path;
    }
    // Result of f and the message texts it logged.
    std::pair<std::string, std::vector<std::string> > Run(const std::function<std::string()>& f) {
        std::string r;
        std::vector<std::string> msgs;
        // The call runs inside Captured, so the result and the messages come from one and the same
        // call.
        for (const std::string& l : Lines(Captured([&] { r = f(); }))) msgs.push_back(AfterStamp(l));
        return std::make_pair(r, msgs);
    }

    EnvGuard env;
    std::string root, base, user;
};

}  // namespace

TEST_F(FileSearchTest, ParameterFileSearchOrder) {
    const std::string given = root + "/given";
    Touch(given + "/both.xml");
    Touch(user + "/ana/xml/both.xml");
    Touch(base + "/XUR/ana/xml/inst.xml");
    Touch(base + "/XUR/ana/xml/shared.xml");
    Touch(user + "/ana/xml/shared.xml");
    Touch(user + "/ana/xml/mine.xml");
    const std::string full = Touch(root + "/elsewhere/full.xml");
    // A folder in place of a file shows that the search asks whether the name exists, not whether
    // it is a regular file.
    fs::create_directories(user + "/ana/xml/afolder");

    struct Case { const char* what; std::string name, folder, expected; };
    const Case cases[] = {
        {"given folder first", "both.xml", given, given + "/both.xml"},
        {"full path whatever the folder", full, given, full},
        {"instrument before user", "shared.xml", "", base + "/XUR/ana/xml/shared.xml"},
        {"instrument only", "inst.xml", "", base + "/XUR/ana/xml/inst.xml"},
        {"user only", "mine.xml", "", user + "/ana/xml/mine.xml"},
        {"a folder counts", "afolder", "", user + "/ana/xml/afolder"},
        {"empty name gives the given folder", "", given, given},
        {"empty name gives the first private folder", "", "", base + "/XUR/ana/xml"},
        {"nowhere", "none.xml", given, ""},
    };
    for (const Case& c : cases) {
        auto r = Run([&] { return FindParamFilePath(c.name, c.folder); });
        EXPECT_EQ(r.first, c.expected) << c.what;
        // No message is expected in any row, "nowhere" included: the empty result is the only sign
        // of a miss.
        EXPECT_TRUE(r.second.empty()) << c.what << ": " << (r.second.empty() ? "" : r.second[0]);
    }
}

TEST_F(FileSearchTest, TemporaryFilesOnlyInTheUsersTmpNeverTheSharedOne) {
    Touch(base + "/XUR/ana/tmp/t.xml");  // never looked at for temporary files
    EXPECT_EQ(FindTempFilePath("t.xml"), "");
    // Without the user's ana/tmp nothing is found, not even the shared /tmp.
    EXPECT_EQ(FindTempFilePath(""), "");
    // The file is made in the real /tmp so that a fallback to that folder would find it. It lies
    // outside root, so TearDown does not remove it and the test has to.
    char shared[] = "/tmp/velkaris-shared-XXXXXX";
    int fd = mkstemp(shared);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string sharedName = fs::path(shared).filename();
    EXPECT_EQ(FindTempFilePath(sharedName), "");
    EXPECT_EQ(FindParamFilePath(sharedName), "");
    std::remove(shared);

    // Once the folder exists, an empty name returns the folder itself, as it does for parameter
    // files.
    fs::create_directories(user + "/ana/tmp");
    EXPECT_EQ(FindTempFilePath(""), user + "/ana/tmp");
    Touch(user + "/ana/tmp/t.xml");
    EXPECT_EQ(FindTempFilePath("t.xml"), user + "/ana/tmp/t.xml");
}

TEST_F(FileSearchTest, MissingSettingsStopTheSearchWithTheirError) {
    Touch(user + "/ana/xml/mine.xml");
    const std::string instError = "ERROR : FindParamFilePath >> Not found Environment Variable VELKARIS_BASE_DIR or VELKARIS_INST_CODE";
    env.Set(VELKARIS_DEFINE_BASE_DIR, NULL);
    // A call through a function pointer has no default arguments, hence the explicit empty folder.
    // Both lookups are expected to give the same error text, which names FindParamFilePath.
    for (auto find : {FindParamFilePath, FindTempFilePath}) {
        auto r = Run([&] { return find("mine.xml", ""); });
        EXPECT_EQ(r.first, "");
        EXPECT_EQ(r.second, (std::vector<std::string>{"ERROR : VelkarisEnvGetBaseDir : Not set VELKARIS_BASE_DIR ",
                                                      instError}));
    }
    env.Set(VELKARIS_DEFINE_BASE_DIR, base.c_str());
    // The getter takes an empty code as set and stays silent, so the search's own error is the
    // only line.
    env.Set(VELKARIS_DEFINE_INST_CODE, "");
    EXPECT_EQ(Run([] { return FindParamFilePath("mine.xml"); }).second, std::vector<std::string>{instError});

    // The given folder and the name itself are tried before any setting.
    EXPECT_EQ(Run([&] { return FindParamFilePath("mine.xml", user + "/ana/xml"); }).first, user + "/ana/xml/mine.xml");

    env.Set(VELKARIS_DEFINE_INST_CODE, "XUR");
    env.Set(VELKARIS_DEFINE_USR_DIR, NULL);
    // HOME has to go as well, because it stands in for an unset user folder.
    env.Set("HOME", NULL);
    auto r = Run([] { return FindParamFilePath("mine.xml"); });
    EXPECT_EQ(r.first, "");
    EXPECT_EQ(r.second, (std::vector<std::string>{"ERROR : VelkarisEnvGetUserDir : Not set VELKARIS_USR_DIR ",
                                                  "ERROR : FindParamFilePath >> Not found Environment Variable VELKARIS_USR_DIR"}));
    // With HOME as the user folder, the file is expected under its ana/xml, and the warning does
    // not stop the search.
    env.Set("HOME", user.c_str());
    r = Run([] { return FindParamFilePath("mine.xml"); });
    EXPECT_EQ(r.first, user + "/ana/xml/mine.xml");
    EXPECT_EQ(r.second, std::vector<std::string>{"Warning : VelkarisEnvGetUserDir : Not set VELKARIS_USR_DIR, use HOME "});
}

TEST_F(FileSearchTest, OverlongCandidateIsSkippedNeverCut) {
    // Cut to any fixed length, this folder would name the existing "cut"
    // folder; whole, it is longer than a path may be.
    fs::create_directories(root + "/cut");
    // Each "/." lengthens the path without changing the folder it names, until it has at least
    // PATH_MAX + 10 characters.
    std::string folder = root + "/cut";
    while (folder.size() < PATH_MAX + 10) folder += "/.";
    auto r = Run([&] { return FindParamFilePath("x.xml", folder); });
    EXPECT_EQ(r.first, "");
    EXPECT_TRUE(r.second.empty());
    // An empty name would normally return the given folder. As that one is too long, the answer is
    // the next candidate, the instrument's ana/xml.
    r = Run([&] { return FindParamFilePath("", folder); });
    EXPECT_EQ(r.first, base + "/XUR/ana/xml");
}
