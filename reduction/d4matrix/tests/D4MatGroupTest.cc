/*
 * Checks how a group of records is written to one binary file, read back and dumped as text. The
 * tests fill a D4MatGroup, save it into a temporary folder, then either load it into a second
 * group for comparison or patch the saved bytes first and expect a refusal. The byte offsets used
 * here follow from two variable lengths near the start of the file, so FirstRecord has to read
 * those before a record can be reached. Log lines are captured as well, because a failed load is
 * told apart by its report and not just by its return value.
 */
#include "reduction/d4matrix/D4MatGroup.hh"
#include "reduction/d4matrix/tests/D4MatTestData.hh"

#include <gtest/gtest.h>

#include <memory>

using namespace d4mat_test;

namespace {

// Kept as a named string with static lifetime because the case table below stores c_str() pointers
// into it.
const std::string kBroken = "ERROR to load binary data (the data file is invalid or broken)";

class D4MatGroupFile : public TempDirTest {
protected:
    // Record i gets 2 + i pixels of 3 bins and a base of 10 * i, so sizes and values both differ
    // between records. Two records thus hold 6 and 9 points, and a swapped or misaligned record
    // shows up in the comparison.
    void Fill(D4MatGroup& g, UInt4 count) {
        for (UInt4 i = 0; i < count; ++i) g.data->push_back(MakeRecord(2 + i, 3, 10.0f * i));
    }
    // Offset of the first record of a saved file.
    static size_t FirstRecord(const std::string& bytes) {
        // The fixed part is 19 signature bytes, a 4-byte version at 19 and 20 date bytes at 23,
        // which puts the XML length at 43. The XML starts at 47, the header length follows it at
        // 47 + X, the header text at 51 + X, and the record count at 51 + X + H. Records begin 4
        // bytes later.
        const UInt4 X = GetLE<UInt4>(bytes, 43);
        const UInt4 H = GetLE<UInt4>(bytes, 47 + X);
        return 55 + X + H;
    }
};

TEST_F(D4MatGroupFile, AnEmptyGroupRoundTrips) {
    D4MatGroup g;
    g._XtalParam = "<?xml version=\"1.0\"?><visualContParams/>";
    g._HH->Add("RUNNUMBER", 42);
    const std::string path = Path("empty.bin");
    ASSERT_TRUE(g.Save(path));
    const std::string bytes = ReadBytes(path);
    // The explicit length keeps the closing NUL in the expected text; built from the literal
    // alone, the string would stop at 18 characters.
    EXPECT_EQ(bytes.substr(0, 19), std::string("D4MATBINARYSOLVENI\0", 19));
    EXPECT_EQ(GetLE<UInt4>(bytes, 19), 1u);
    // The date field is 20 bytes wide, 19 characters plus one more byte, so the next field starts
    // at 43 and not at 42.
    EXPECT_EQ(bytes.substr(23, 19), g._savedDate);
    EXPECT_EQ(GetLE<UInt4>(bytes, bytes.size() - 4), 0u) << "the file ends with N = 0";
    D4MatGroup back;
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(back.PutSize(), 0u);
    EXPECT_EQ(back._XtalParam, g._XtalParam);
    EXPECT_EQ(back._savedDate, g._savedDate);
    EXPECT_EQ(back._HH->PutInt4("RUNNUMBER"), 42);
}

TEST_F(D4MatGroupFile, PackedAndRawFilesHoldTheSameRecords) {
    D4MatGroup g;
    Fill(g, 3);
    for (bool packed : {false, true}) {
        const std::string path = Path(packed ? "z.bin" : "r.bin");
        ASSERT_TRUE(g.Save(path, packed));
        const std::string bytes = ReadBytes(path);
        // A record starts with its own version number, 1 for raw and 2 for packed, which is
        // separate from the file version at offset 19.
        EXPECT_EQ(GetLE<UInt4>(bytes, FirstRecord(bytes)), packed ? 2u : 1u);
        D4MatGroup back;
        Fill(back, 5);  // discarded by the load
        ASSERT_TRUE(back.Load(path));
        ASSERT_EQ(back.PutSize(), 3u);
        for (UInt4 i = 0; i < 3; ++i) {
            // Fill leaves EFs empty, and saving fills them with one zero per pixel in g itself.
            // That is why g and back can be compared in full after the save.
            if (packed) { EXPECT_EQ(back.PutPointer(i)->EFs->size(), g.PutPointer(i)->NumOfPixels); }
            ExpectSameData(*g.PutPointer(i), *back.PutPointer(i), path);
        }
        EXPECT_EQ(back.PutPointer(3), nullptr);
    }
}

// The slots are null, record 0, record 1, null. Loading gives two records with the gaps closed, so
// slot 2 of the source is matched with slot 1 of the result.
TEST_F(D4MatGroupFile, EmptySlotsAreSkippedAndNotCounted) {
    D4MatGroup g;
    g.data->push_back(nullptr);
    Fill(g, 2);
    g.data->push_back(nullptr);
    EXPECT_EQ(g.PutPointer(0), nullptr);
    const std::string path = Path("slots.bin");
    ASSERT_TRUE(g.Save(path, true));
    D4MatGroup back;
    ASSERT_TRUE(back.Load(path));
    ASSERT_EQ(back.PutSize(), 2u);
    ExpectSameData(*g.PutPointer(2), *back.PutPointer(1), "second filled slot");
}

TEST_F(D4MatGroupFile, RefusedFilesAndTheirReports) {
    D4MatGroup g;
    Fill(g, 1);
    g._XtalParam = "xml";
    const std::string good = Path("good.bin");
    ASSERT_TRUE(g.Save(good));
    const std::string bytes = ReadBytes(good);
    // The string is taken by value, so each case patches its own copy and the good bytes stay
    // intact for the next one.
    auto with = [](std::string s, size_t at, UInt4 v) {
        PutLE(s, at, v);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char* report;
        bool forced;
    };
    // The XML "xml" takes 4 bytes with its NUL, so the header length field sits at 51.
    const size_t hAt = 47 + 4;
    const std::vector<Case> cases = {
        {"other text", "GIF89a and something else entirely", "This is not D4Mat2 Binary Data", false},
        {"short file", "D4MAT", "This is not D4Mat2 Binary Data", false},
        {"file version 2", with(bytes, 19, 2), kBroken.c_str(), true},
        {"cut inside the date", bytes.substr(0, 30), kBroken.c_str(), true},
        {"XML length past the end", with(bytes, 43, 0x7FFFFFFFu), kBroken.c_str(), true},
        {"header length past the end", with(bytes, hAt, 0xFFFFFFF0u), kBroken.c_str(), true},
        {"record count past the end", with(bytes, FirstRecord(bytes) - 4, 0x10000000u), kBroken.c_str(), true},
        {"record cut short", bytes.substr(0, bytes.size() - 1), "Failed to load data : file may be broken.", true},
    };
    // Each row must give false and an empty group. The log is searched just for the rows marked
    // forced, since the other two reports are not required to appear under quiet logging.
    for (const Case& c : cases) {
        const std::string path = Path("bad.bin");
        WriteBytes(path, c.bytes);
        D4MatGroup back;
        bool ok = true;
        std::vector<std::string> log;
        {
            // Quiet logging must not hide the forced reports.
            EnvGuard quiet("VELKARIS_LOG_QUIET", "y");
            VelkarisCheckLogQuiet();
            log = LogOf([&] { ok = back.Load(path); });
        }
        // Called again once the guard has gone out of scope, so that the quiet setting of this
        // case does not carry over into later logging.
        VelkarisCheckLogQuiet();
        {
        }
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(back.PutSize(), 0u) << c.what;
        if (c.forced) { EXPECT_TRUE(Contains(log, c.report)) << c.what; }
    }
    D4MatGroup none;
    EXPECT_FALSE(none.Load(dir + "/missing.bin"));
}

// The records are walked by their own lengths, since there is no table of offsets. The progress
// line for record 3 is expected although that record fails, and none for record 4, which shows
// that loading stops at the first bad record and keeps what came before it.
TEST_F(D4MatGroupFile, ABrokenThirdRecordKeepsTheFirstTwo) {
    D4MatGroup g;
    Fill(g, 10);
    const std::string path = Path("ten.bin");
    ASSERT_TRUE(g.Save(path));
    std::string bytes = ReadBytes(path);
    // The third record's version field becomes 3.
    size_t at = FirstRecord(bytes);
    for (int k = 0; k < 2; ++k) {
        const UInt4 L = GetLE<UInt4>(bytes, at + 4);
        // After the version and header length come L header bytes, then the pixel count p and the
        // point count n. The raw payload is 3n + 6p floats: record 0 has p = 2 and n = 6, so 30
        // floats or 120 bytes follow its 16 + L leading bytes.
        const UInt4 p = GetLE<UInt4>(bytes, at + 8 + L), n = GetLE<UInt4>(bytes, at + 12 + L);
        at += 16 + L + 4 * (3 * n + 6 * p);
    }
    PutLE<UInt4>(bytes, at, 3);
    WriteBytes(path, bytes);
    D4MatGroup back;
    bool ok = true;
    const std::vector<std::string> log = LogOf([&] { ok = back.Load(path); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Contains(log, "Loading 1/10"));
    EXPECT_TRUE(Contains(log, "Loading 3/10"));
    EXPECT_FALSE(Contains(log, "Loading 4/10"));
    EXPECT_TRUE(Contains(log, "Failed to load data : file may be broken."));
    ASSERT_EQ(back.PutSize(), 2u);
    ExpectSameData(*g.PutPointer(1), *back.PutPointer(1), "second record");
}

TEST_F(D4MatGroupFile, SavingReportsWriteFailures) {
    D4MatGroup g;
    Fill(g, 4);
    EXPECT_FALSE(g.Save(dir + "/no/such/dir/f.bin"));
    // On Linux this device opens normally and fails when data reaches it. A small file may sit in
    // the stream buffer until then, so Save has to look at the stream after flushing to return
    // false here.
    EXPECT_FALSE(g.Save("/dev/full"));
    EXPECT_FALSE(g.Save("/dev/full", true));
}

TEST_F(D4MatGroupFile, TextDumpOfAllRecords) {
    const std::string path = Path("dump.txt");
    D4MatGroup empty;
    EXPECT_TRUE(Contains(LogOf([&] { EXPECT_FALSE(empty.DumpSqeAsText(path)); }),
                         "ERROR : Projection calculation does not done."));
    D4MatGroup g;
    Fill(g, 2);
    EXPECT_TRUE(Contains(LogOf([&] { EXPECT_FALSE(g.DumpSqeAsText(path)); }),
                         "ERROR : Projection calculation does not done."));
    // ReadBytes also gives an empty string for a missing file, so this holds whether or not the
    // refused dump created one.
    EXPECT_EQ(ReadBytes(path), "");
    D4MatOne* first = g.PutPointer(0);
    for (std::vector<Float>* v : {first->Vx, first->Vy, first->Vz}) v->assign(first->Intensity->size(), 1.0f);
    // With the first record projected and the second not, the dump gets past the first and fails
    // on the second, hence a different report and 6 lines left behind.
    EXPECT_TRUE(Contains(LogOf([&] { EXPECT_FALSE(g.DumpSqeAsText(path)); }), "ERROR : Failed to dump"));
    EXPECT_EQ(Lines(ReadBytes(path)).size(), first->Intensity->size()) << "the first record's lines stay";
    D4MatOne* second = g.PutPointer(1);
    for (std::vector<Float>* v : {second->Vx, second->Vy, second->Vz}) v->assign(second->Intensity->size(), 2.0f);
    ASSERT_TRUE(g.DumpSqeAsText(path));
    // The expected count is 6 + 9 = 15 and not 21, so a new group dump replaces the 6 lines of the
    // failed one. Within a dump the records follow one another.
    EXPECT_EQ(Lines(ReadBytes(path)).size(), first->Intensity->size() + second->Intensity->size());
    EXPECT_FALSE(g.DumpSqeAsText(dir + "/no/such/dir/x"));
}

TEST(D4MatGroup, ConstantsAndDateText) {
    EXPECT_EQ(D4MatGroup::D4MAT2BINARYSIGNATURE, "D4MATBINARYSOLVENI");
    // The size counts the closing NUL: 18 letters and digits plus 1. The date size is 19 + 1 in
    // the same way.
    EXPECT_EQ(D4MatGroup::D4MAT2BINARYSIGNATURESIZE, 19u);
    EXPECT_EQ(D4MatGroup::D4MAT2BINARYVERSION, 1u);
    EXPECT_EQ(D4MatGroup::D4MAT2BINARYDATESIZE, 20u);
    const std::string d = D4MatGroup::DateText();
    ASSERT_EQ(d.size(), 19u);
    EXPECT_EQ(d[4], '/');
    EXPECT_EQ(d[7], '/');
    EXPECT_EQ(d[10], ' ');
    EXPECT_EQ(d[13], ':');
    EXPECT_EQ(d[16], ':');
    HeaderBase h;
    h.Add("k", 1);
    D4MatGroup g(&h);
    EXPECT_EQ(g._HH->PutInt4("k"), 1);
    EXPECT_NE(g._HH, &h) << "the group keeps a copy";
}

}  // namespace
