/*
 * Checks what the logger prints, stores and dumps. Two switches act independently: quiet stops
 * printing, and on/off decides whether messages are stored. Both belong to one shared logger
 * instance, so their state would carry over from test to test if the fixture did not reset it.
 * Printed text is read back through Captured, stored text through the Put functions, which select
 * by level.
 */
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>
#include <thread>

using namespace velkaris_test;

namespace {

// Every test starts from a loud logger that stores nothing.
class LoggerTest : public TempDirTest {
protected:
    // Off and Clear are both needed: Off keeps the messages already stored, and Clear keeps the
    // storing flag as it is.
    void SetUp() override {
        TempDirTest::SetUp();
        env.Set(VELKARIS_DEFINE_LOG_QUIET, NULL);
        log = VelkarisLogger::getInstance();
        VelkarisCheckLogQuiet();
        VelkarisLoggerOff();
        VelkarisLoggerClear();
    }
    // The shared logger outlives the fixture, so its flag and lists are reset before the base
    // class finishes.
    void TearDown() override {
        VelkarisLoggerOff();
        VelkarisLoggerClear();
        TempDirTest::TearDown();
    }
    EnvGuard env;
    VelkarisLogger* log = nullptr;
};

// A file that cannot be opened also reads as an empty string, so a caller who needs to know that
// it exists must test that separately.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST_F(LoggerTest, SingleLineHasStampLevelAndText) {
    std::string out = Captured([] { VelkarisError("disk full"); });
    // MatchesRegex has to match the whole text, so this also rules out a second line or anything
    // after the newline.
    EXPECT_THAT(out, testing::MatchesRegex("\\[[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\] "
                                           "ERROR : disk full\n"));
    EXPECT_TRUE(VelkarisPutErrorMessages().empty());
}

// The force argument holds for its own call only: the warning after it is hidden again.
TEST_F(LoggerTest, QuietSuppressesUnlessForcedAndStaysQuiet) {
    env.Set(VELKARIS_DEFINE_LOG_QUIET, "Y");
    VelkarisCheckLogQuiet();
    EXPECT_EQ(Captured([] { VelkarisError("hidden"); }), "");
    EXPECT_EQ(AfterStamp(Captured([] { VelkarisError("shown", true); })), "ERROR : shown\n");
    EXPECT_EQ(Captured([] { VelkarisWarning("hidden again"); }), "");
}

TEST_F(LoggerTest, StoredMessagesByLevel) {
    VelkarisLoggerOn();
    EXPECT_TRUE(VelkarisLoggerStatus());
    Captured([] {
        VelkarisWarning("w1");
        VelkarisError("e1");
    });
    // Level 0 is a plain message, 1 a warning and 2 an error, while -1 selects all of them in the
    // order they were added.
    EXPECT_EQ(log->PutMessages(-1), (std::vector<std::string>{"w1", "e1"}));
    EXPECT_EQ(log->PutMessages(1), (std::vector<std::string>{"w1"}));
    EXPECT_EQ(VelkarisPutWarningMessages(), (std::vector<std::string>{"w1"}));
    EXPECT_EQ(VelkarisPutErrorMessages(), (std::vector<std::string>{"e1"}));
    EXPECT_TRUE(VelkarisPutMessages().empty());
    EXPECT_EQ(log->PutLevels(), (std::vector<Int4>{1, 2}));

    // Switching storing off keeps what was stored; Clear keeps the flags.
    VelkarisLoggerOff();
    // The count of two below shows that this third message was printed without being stored.
    Captured([] { VelkarisMessage("not kept"); });
    EXPECT_EQ(log->PutMessages(-1).size(), 2u);
    VelkarisLoggerOn();
    VelkarisLoggerClear();
    EXPECT_TRUE(VelkarisLoggerStatus());
    EXPECT_TRUE(log->PutMessages(-1).empty());
}

// Quiet affects printing alone, so a silent run can still be examined afterwards through the
// stored messages.
TEST_F(LoggerTest, QuietStillStores) {
    env.Set(VELKARIS_DEFINE_LOG_QUIET, "y");
    VelkarisCheckLogQuiet();
    VelkarisLoggerOn();
    EXPECT_EQ(Captured([] { VelkarisMessage("kept quietly"); }), "");
    EXPECT_EQ(VelkarisPutMessages(), (std::vector<std::string>{"kept quietly"}));
}

TEST_F(LoggerTest, BatchForms) {
    VelkarisLoggerOn();
    // Mismatched lengths: one plain line, nothing stored.
    EXPECT_EQ(Captured([&] { log->Add(std::vector<Int4>{0, 1}, std::vector<std::string>{"a"}); }),
              "VelkarisLoggerAdd :: arguments sizes are not same.\n");
    // The form with stamps compares all three lengths: one level and one text without a stamp are
    // refused as well.
    EXPECT_EQ(Captured([&] {
                  log->Add(std::vector<Int4>{0}, std::vector<std::string>{"a"}, std::vector<std::string>{});
              }),
              "VelkarisLoggerAdd :: arguments sizes are not same.\n");
    EXPECT_TRUE(log->PutMessages(-1).empty());

    // No blank between the bracket and the level name in batch lines.
    std::string out = Captured([&] {
        log->Add(std::vector<Int4>{0, 2}, std::vector<std::string>{"m", "e"},
                 std::vector<std::string>{"T1", "T2"});
    });
    EXPECT_EQ(out, "[T1]Message : m\n[T2]ERROR : e\n");
    out = Captured([&] { log->Add(std::vector<Int4>{1}, std::vector<std::string>{"w"}); });
    // Without given stamps the logger makes its own, 10 characters of date, a blank and 8 of time,
    // which gives the 19 in the pattern.
    EXPECT_THAT(out, testing::MatchesRegex("\\[[0-9/: ]{19}\\]Warning : w\n"));
    // The refused batches left nothing behind, and the accepted ones are appended in call order.
    EXPECT_EQ(log->PutMessages(-1), (std::vector<std::string>{"m", "e", "w"}));
}

TEST_F(LoggerTest, QuietBatchPrintsNothingButStores) {
    env.Set(VELKARIS_DEFINE_LOG_QUIET, "Y");
    VelkarisCheckLogQuiet();
    VelkarisLoggerOn();
    EXPECT_EQ(Captured([&] { log->Add(std::vector<Int4>{0}, std::vector<std::string>{"x"}); }), "");
    EXPECT_EQ(VelkarisPutMessages(), (std::vector<std::string>{"x"}));
}

TEST_F(LoggerTest, DumpToConsoleCutsAndToFileKeepsWholeLines) {
    // Nothing stored: a console dump prints nothing, a file dump makes an empty file.
    EXPECT_EQ(Captured([] { VelkarisLoggerDump(); }), "");
    std::string empty = Path("empty.log");
    VelkarisLoggerDump(empty);
    // ReadFile returns an empty string for a missing file too, so the file's existence is checked
    // on its own.
    std::ifstream probe(empty);
    EXPECT_TRUE(probe.good());
    EXPECT_EQ(ReadFile(empty), "");

    VelkarisLoggerOn();
    std::string longText(300, 'x');
    // A fixed stamp makes the whole dumped line predictable.
    Captured([&] { log->Add(std::vector<Int4>{1}, std::vector<std::string>{longText}, {"TT"}); });
    std::string console = Captured([] { VelkarisLoggerDump(); });
    // "[TT] Warning : " takes 15 characters, so 240 of the 300 letters fit into the 255 and the
    // newline comes on top. Dumped lines have a blank after the bracket, unlike batch lines.
    EXPECT_EQ(console, ("[TT] Warning : " + longText).substr(0, 255) + "\n");
    std::string file = Path("dump.log");
    VelkarisLoggerDump(file);
    EXPECT_EQ(ReadFile(file), "[TT] Warning : " + longText + "\n");
}

TEST_F(LoggerTest, UnopenableDumpFileAndUnknownLevelAreReported) {
    VelkarisLoggerOn();
    Captured([] { VelkarisMessage("m"); });
    std::string out = Captured([&] { VelkarisLoggerDump(dir + "/no/such/folder/x.log"); });
    EXPECT_NE(out.find("cannot open"), std::string::npos) << out;

    // A level outside the known ones is reported first. The message is then still printed, as
    // UNKNOWN, and stored under its own number.
    out = Captured([&] { log->Add(7, "odd"); });
    std::vector<std::string> lines = Lines(out);
    // This must be fatal, because the next checks index both lines.
    ASSERT_EQ(lines.size(), 2u) << out;
    EXPECT_NE(lines[0].find("unknown level 7"), std::string::npos);
    EXPECT_EQ(AfterStamp(lines[1]), "UNKNOWN : odd");
    EXPECT_EQ(log->PutMessages(7), (std::vector<std::string>{"odd"}));
}

TEST_F(LoggerTest, ConcurrentCallsKeepListsAndLinesWhole) {
    VelkarisLoggerOn();
    const int perThread = 500;
    std::string out = Captured([&] {
        std::vector<std::thread> team;
        for (int t = 0; t < 4; ++t)
            team.emplace_back([t] {
                // t is captured by value since the loop goes on changing it, and perThread needs
                // no capture because it is a constant known at compile time.
                for (int i = 0; i < perThread; ++i) VelkarisWarning("thread " + std::to_string(t) + " line");
            });
        // The threads are joined inside the captured call, so all 4 * 500 = 2000 lines are written
        // before the capture ends.
        for (auto& th : team) th.join();
    });
    std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), 4u * perThread);
    // The order between threads is left open. What must hold is that no line is mixed with
    // another.
    for (const std::string& l : lines)
        ASSERT_THAT(AfterStamp(l), testing::MatchesRegex("Warning : thread [0-3] line")) << l;
    // Texts and levels are read back as separate lists, so both must have grown by one entry per
    // call.
    EXPECT_EQ(log->PutMessages(-1).size(), 4u * perThread);
    EXPECT_EQ(log->PutLevels().size(), 4u * perThread);
}
