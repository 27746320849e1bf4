// The repair of readout RPMT event files: choosing the target files and
// realigning the stream of words.
#include "smallangle/rpmt/CorrectEventRPMT.hh"
#include "reduction/conversion/tests/ConversionTestSupport.hh"

#include <gtest/gtest.h>

#include <filesystem>

using namespace velkaris_conversion_test;

namespace {

// One four-byte word of the stream: header, tag, two zero bytes. The tags differ between words, so
// a comparison of outputs shows which words were kept.
std::string W(int header, int tag) {
    std::string s(4, '\0');
    s[0] = static_cast<char>(header);
    s[1] = static_cast<char>(tag);
    return s;
}

// The search resumes one character after a hit, so overlapping matches count too.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

TEST(CorrectEventRPMT, NamesOfTargetsAndOutputs) {
    EXPECT_EQ(CorrectEventRPMT::Pattern("SAS", 123, 15, 2), "SAS000123_15_002");
    // A two-letter instrument code is padded on the left to three characters.
    EXPECT_EQ(CorrectEventRPMT::Pattern("SA", 123, 15, 2), " SA000123_15_002");
    // Only the run number is exchanged; module and file index come from the input name.
    EXPECT_EQ(CorrectEventRPMT::OutputName("SAS000123_15_002_001.edb", 456, "SAS", "edb"), "SAS000456_15_002_001.edb");
}

class CorrectEventTest : public RunTreeTest {
protected:
    // The base SetUp goes first because both folders are made under its root.
    void SetUp() override {
        RunTreeTest::SetUp();
        in = root + "/in";
        out = root + "/out";
        std::filesystem::create_directories(in);
        std::filesystem::create_directories(out);
    }
    // Repairs the files (in name order) into run 456; returns what was said.
    std::string Repair(const std::vector<std::string>& files, bool* ok) {
        // The index is appended to "00", so at most ten files keep the three-digit form that
        // SetTarget selects.
        for (size_t i = 0; i < files.size(); ++i) WriteFile(in + "/SAS000123_15_002_00" + std::to_string(i) + ".edb", files[i]);
        CorrectEventRPMT c;
        return Captured([&] {
            // A failed ASSERT leaves just this lambda, and *ok then keeps the caller's value;
            // callers therefore start with false.
            ASSERT_TRUE(c.SetTarget(in, 123, 15, 2));
            *ok = c.Execute(out, 456);
        });
    }
    std::string Out(size_t i) { return ReadFile(out + "/SAS000456_15_002_00" + std::to_string(i) + ".edb"); }
    std::string in, out;
};

TEST_F(CorrectEventTest, TargetsAreTheModulesFilesOfTheRightLength) {
    // Written out of order on purpose. The last three must be left out: a four-digit index,
    // another extension, another module.
    for (const char* name : {"SAS000123_15_002_001.edb", "SAS000123_15_002_000.edb", "SAS000123_15_002_0001.edb",
                             "SAS000123_15_002_001.dat", "SAS000123_15_003_001.edb"})
        WriteFile(in + "/" + name, "");
    CorrectEventRPMT c;
    std::string said = Captured([&] { ASSERT_TRUE(c.SetTarget(in, 123, 15, 2)); });
    EXPECT_EQ(c.PutTargetFiles(), (std::vector<std::string>{"SAS000123_15_002_000.edb", "SAS000123_15_002_001.edb"}));
    // All five names are reported, including those not chosen.
    EXPECT_EQ(Count(said, "file="), 5u);
    said = Captured([&] { EXPECT_FALSE(c.SetTarget(in, 124, 15, 2)); });
    EXPECT_NE(said.find("SetTarget : File not found"), std::string::npos);
    // A failed SetTarget also drops the earlier folder, so the Execute below has nothing to work
    // on and must refuse.
    EXPECT_TRUE(c.PutDataDir().empty());
    said = Captured([&] { EXPECT_FALSE(c.Execute(out, 456)); });
    said = Captured([&] { EXPECT_FALSE(c.SetTarget(root + "/none", 123, 15, 2)); });
    EXPECT_NE(said.find("SetTarget : not found dataDir= " + root + "/none"), std::string::npos);
}

TEST_F(CorrectEventTest, StreamsAreRealignedOnHeaders) {
    // A sound record is a headed word followed by a word whose first byte is 0; B5 marks neutrons,
    // B7 the records counted as "b7 count".
    const std::string n1 = W(0xB5, 1) + W(0, 2), t0 = W(0xB7, 3) + W(0, 4), n2 = W(0xB5, 5) + W(0, 6);
    // The field bugs counts messages, not words: three stray leading words give one. A B5 word
    // followed by another B5 is dropped alone, since the second starts a record of its own. A
    // first word left over at the end vanishes without a message.
    struct Case {
        const char* what;
        std::string stream, expected;
        size_t bugs, t0s;
    } cases[] = {
        {"sound stream", n1 + t0, n1 + t0, 0, 1},
        {"leading words without header", W(1, 0) + W(2, 0) + W(3, 0) + n1, n1, 1, 0},
        {"neutron without its second word", W(0xB5, 9) + n2 + t0, n2 + t0, 1, 1},
        {"record of another kind", W(0xB3, 1) + W(0, 2) + n1, n1, 1, 0},
        {"first word at the end", n1 + W(0xB5, 7), n1, 0, 0},
    };
    for (const Case& c : cases) {
        // Emptied so that this case's file 0 is the sole target.
        std::filesystem::remove_all(in);
        std::filesystem::create_directories(in);
        bool ok = false;
        const std::string said = Repair({c.stream}, &ok);
        EXPECT_TRUE(ok) << c.what;
        EXPECT_EQ(Out(0), c.expected) << c.what;
        EXPECT_EQ(Count(said, "BUG FOUND"), c.bugs) << c.what;
        EXPECT_NE(said.find("b7 count=" + std::to_string(c.t0s)), std::string::npos) << c.what;
    }
}

TEST_F(CorrectEventTest, RecordsOverFileBoundariesAndEmptyFiles) {
    const std::string n1 = W(0xB5, 1) + W(0, 2), t0 = W(0xB7, 3) + W(0, 4);
    bool ok = false;
    // The record split over files 0 and 1 goes whole into file 1; file 2 is
    // empty and file 3 is still read.
    const std::string said = Repair({n1 + W(0xB7, 3), W(0, 4), "", n1}, &ok);
    ASSERT_TRUE(ok);
    // File 0 loses its trailing B7 word, which waits for its partner; output 1 thus has 8 bytes
    // although input 1 has 4.
    EXPECT_EQ(Out(0), n1);
    EXPECT_EQ(Out(1), t0);
    EXPECT_EQ(Out(2), "");
    EXPECT_EQ(Out(3), n1);
    // The split record is counted once, not once per file.
    EXPECT_NE(said.find("b7 count=1"), std::string::npos);
    EXPECT_NE(said.find(in + "/SAS000123_15_002_003.edb -->> " + out + "/SAS000456_15_002_003.edb"),
              std::string::npos);
}

TEST_F(CorrectEventTest, AnOutputThatIsAnInputIsRefused) {
    const std::string n1 = W(0xB5, 1) + W(0, 2);
    WriteFile(in + "/SAS000123_15_002_000.edb", n1);
    CorrectEventRPMT c;
    Captured([&] {
        ASSERT_TRUE(c.SetTarget(in, 123, 15, 2));
        // Same folder and same run number make the output name equal to the input name. The
        // refusal has to come before the output is opened, as opening for writing would empty the
        // input.
        EXPECT_FALSE(c.Execute(in, 123));
    });
    EXPECT_EQ(ReadFile(in + "/SAS000123_15_002_000.edb"), n1);
}

}  // namespace
