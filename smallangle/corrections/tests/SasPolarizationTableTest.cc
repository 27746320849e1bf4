// The polarisation table: its line rules, its lookup and the search for
// its file.
#include "smallangle/corrections/SasPolarizationTable.hh"
#include "smallangle/corrections/P0LambdaCorrection.hh"
#include "reduction/conversion/tests/ConversionTestSupport.hh"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace velkaris_conversion_test;

namespace {

// A row of this table gives the input text and the two columns the reader must leave behind; empty
// vectors mean that no line was accepted.
struct LineCase {
    const char* name;
    const char* text;
    std::vector<Double> lambda;
    std::vector<Double> pol;
};

// Shows that a line counts as data once it has a third non-empty field, whatever that field holds:
// "1.0,0.9,x" passes while "1.0,0.9" is dropped.
TEST(SasPolarizationTable, LineRules) {
    const LineCase cases[] = {
        {"two columns are skipped", "1.0,0.9\n", {}, {}},
        {"third field makes a row", "1.0,0.9,x\n", {1.0}, {0.9}},
        {"blanks and tabs around fields", "  1.5 ,\t0.8 , 0\n", {1.5}, {0.8}},
        {"comment in the first column", "#1,2,3\n2,0.5,0\n", {2.0}, {0.5}},
        {"blank before # is data", " # a,b,c\n", {0.0}, {0.0}},
        {"double commas make no empty field", "3,,0.7,,1\n", {3.0}, {0.7}},
        {"last line without newline", "1,0.9,0\n2,0.8,0", {1.0, 2.0}, {0.9, 0.8}},
        {"empty lines skipped", "\n\n4,0.1,0\n\n", {4.0}, {0.1}},
        {"non-numeric reads 0", "abc,0.5,1\n", {0.0}, {0.5}},
        {"windows line ends", "1,0.9,0\r\n2,0.8,0\r\n", {1.0, 2.0}, {0.9, 0.8}},
    };
    for (const LineCase& c : cases) {
        std::istringstream in(c.text);
        // Both vectors start with five 9s, so an exact match also proves that the reader discards
        // old contents instead of appending to them.
        std::vector<Double> l(5, 9.0), p(5, 9.0);
        SasReadPolarizationLines(in, l, p);
        EXPECT_EQ(l, c.lambda) << c.name;
        EXPECT_EQ(p, c.pol) << c.name;
    }
}

// Lookup is linear between rows and includes both end points. For x = 3.0, halfway from 2 to 4,
// the result is 0.7 + 0.5 * (0.3 - 0.7) = 0.5; just outside, at 0.999 or 4.001, it drops to 0
// rather than holding the end value.
TEST(SasPolarizationTable, LookupInsideEndsAndOutside) {
    const std::vector<Double> l = {1.0, 2.0, 4.0}, p = {0.9, 0.7, 0.3};
    struct Case {
        Double x, want;
    } cases[] = {{1.0, 0.9}, {4.0, 0.3}, {1.5, 0.8}, {3.0, 0.5}, {2.0, 0.7}, {0.999, 0.0}, {4.001, 0.0}};
    for (const Case& c : cases) EXPECT_NEAR(SasPolarizationAt(l, p, c.x), c.want, 1e-12) << c.x;
    EXPECT_EQ(SasPolarizationAt(l, p, std::nan("")), 0.0);
    EXPECT_EQ(SasPolarizationAt({2.0}, {0.9}, 2.0), 0.0) << "one row gives 0 everywhere";
    EXPECT_EQ(SasPolarizationAt({}, {}, 2.0), 0.0);
}

class PolTableFileTest : public RunTreeTest {};

TEST_F(PolTableFileTest, MessagesNameTheGivenFileAndKeepTheOldTable) {
    const std::string path = root + "/pol.txt";
    {
        // The inner block closes the stream, so the text is on disk before the table is read.
        std::ofstream f(path);
        f << "# lambda, P, dP\n1,0.9,0\n2,0.8,0\n";
    }
    std::vector<Double> l, p;
    EXPECT_TRUE(SasSetPolarizationTable("X::", path, l, p));
    EXPECT_EQ(l, (std::vector<Double>{1.0, 2.0}));

    testing::internal::CaptureStdout();
    // l and p still hold the two rows loaded above, which is what makes the size check after this
    // refusal meaningful.
    EXPECT_FALSE(SasSetPolarizationTable("X::", "no-such-table.txt", l, p));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("X::SetPolarizationTable >> No such file (no-such-table.txt)"), std::string::npos) << out;
    EXPECT_EQ(l.size(), 2u) << "table unchanged";

    const std::string comments = root + "/only-comments.txt";
    {
        std::ofstream f(comments);
        f << "# nothing\n";
    }
    EXPECT_TRUE(SasSetPolarizationTable("X::", comments, l, p));
    EXPECT_TRUE(l.empty()) << "a file without data lines empties the table";
}

TEST_F(PolTableFileTest, UnreadableFileIsRefused) {
    // Root bypasses permission bits, so the open would succeed and the refusal could not be
    // provoked.
    if (geteuid() == 0) GTEST_SKIP() << "root reads everything";
    const std::string path = root + "/locked.txt";
    {
        std::ofstream f(path);
        f << "1,0.9,0\n2,0.8,0\n";
    }
    // Permissions go after the write is finished. The file still exists, so the expected message
    // is the failed open and not the missing file.
    std::filesystem::permissions(path, std::filesystem::perms::none);
    // A one-row table serves as a marker that the refused call must leave in place.
    std::vector<Double> l = {5.0}, p = {0.5};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(SasSetPolarizationTable("P0LambdaCorrection::", path, l, p));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("P0LambdaCorrection::SetPolarizationTable >> Failed to open file (" + path + ")"),
              std::string::npos)
        << out;
    EXPECT_EQ(l, std::vector<Double>{5.0});
}

}  // namespace
