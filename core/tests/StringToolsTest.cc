/*
 * Checks conversions between text and numbers, the joining of vectors into one string, and two
 * ways of splitting text. Each test feeds a StringTools object literal inputs and compares exact
 * results, including how unreadable, signed and out-of-range numbers come out. The last table pins
 * down how trimming and delimiters interact.
 */
#include "core/StringTools.hh"
#include "core/tests/TestSupport.hh"

#include <cmath>
#include <limits>

namespace {

typedef std::vector<std::string> Strings;

}  // namespace

TEST(StringTools, NumbersFromText) {
    StringTools st;
    struct Case {
        const char* text;
        Double d;
        Int4 i;
        UInt4 u;
    } cases[] = {
        {"12abc", 12.0, 12, 12},
        {"abc", 0.0, 0, 0},
        {"", 0.0, 0, 0},
        {"  \t-12", -12.0, -12, 12},
        {"-5", -5.0, -5, 5},
        {"2.75e1x", 27.5, 2, 2},
        {"+7", 7.0, 7, 7},
        // Beyond Int4: the signed reading saturates, the unsigned keeps the magnitude.
        {"4000000000", 4e9, std::numeric_limits<Int4>::max(), 4000000000u},
        {"-99999999999", -99999999999.0, std::numeric_limits<Int4>::min(), std::numeric_limits<UInt4>::max()},
    };
    // Each text goes through all four readings, which stop at the first character they cannot use:
    // "2.75e1x" is 27.5 as a floating-point number, but 2 as an integer because the point ends it.
    // The unsigned reading drops the sign, so "-5" gives 5, and a magnitude beyond its range gives
    // the maximum.
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(st.StringToDouble(c.text), c.d) << c.text;
        EXPECT_FLOAT_EQ(st.StringToFloat(c.text), static_cast<Float>(c.d)) << c.text;
        EXPECT_EQ(st.StringToInt4(c.text), c.i) << c.text;
        EXPECT_EQ(st.StringToUInt4(c.text), c.u) << c.text;
    }
}

TEST(StringTools, NumbersToText) {
    StringTools st;
    EXPECT_EQ(st.DoubleToString(1.0 / 3.0), "0.333333");
    EXPECT_EQ(st.DoubleToString(-2.5), "-2.500000");
    EXPECT_EQ(st.FloatToString(0.5f), "0.500000");
    EXPECT_EQ(st.Int4ToString(-4), "-4");
    EXPECT_EQ(st.UInt4ToString(4294967295u), "4294967295");
    // The largest double needs more than 300 characters in "%f": nothing is cut.
    std::string big = st.DoubleToString(std::numeric_limits<Double>::max());
    // 309 digits before the point, then the point and six decimals.
    EXPECT_EQ(big.size(), 309u + 7u);
    EXPECT_EQ(big.substr(0, 6), "179769");
}

TEST(StringTools, Joins) {
    StringTools st;
    EXPECT_EQ(st.VecUInt4ToString({1, 2, 3}), "1 2 3");
    EXPECT_EQ(st.VecInt4ToString({-1, 0, 7}), "-1 0 7");
    EXPECT_EQ(st.VecDoubleToString({0.5, 2}), "0.500000 2.000000");
    // Pieces are joined by one blank and not quoted, so "b c" can no longer be told from two
    // pieces.
    EXPECT_EQ(st.VecStringToString({"a", "b c"}), "a b c");
    EXPECT_EQ(st.VecUInt4ToString({9}), "9");
    EXPECT_EQ(st.VecDoubleToString({}), "");
    EXPECT_EQ(st.VecStringToString({}), "");
}

TEST(StringTools, SplitAtBlankTabComma) {
    StringTools st;
    struct Case {
        const char* text;
        Strings expected;
    } cases[] = {
        {",,a\t b,,", {"a", "b"}},
        {"1 2,3\t4", {"1", "2", "3", "4"}},
        {"", {}},
        {" ,\t", {}},
        {"a;b\n", {"a;b\n"}},
    };
    // Only blank, tab and comma separate here; a semicolon or newline stays in the piece.
    for (const Case& c : cases) EXPECT_EQ(st.SplitString(c.text), c.expected) << c.text;
}

TEST(StringTools, SplitAtDelimiterSet) {
    StringTools st;
    struct Case {
        const char* text;
        const char* delims;
        bool trim;
        Strings expected;
    } cases[] = {
        {"a;b;;c", ";", true, {"a", "b", "c"}},
        {"abc", "", true, {"abc"}},
        {"a b c", "", true, {"a b c"}},
        {"", "", true, {}},
        {" 1, 2 ,3\n", ",", true, {"1", "2", "3"}},
        // Only blanks delimit: tabs and newlines are dropped, blanks split.
        {"a b\tc\n", " ", true, {"a", "bc"}},
        // A blank is dropped before it can split when d holds another character.
        {"1 2,3", ", ", true, {"12", "3"}},
        {" 1, 2 ,3", ",", false, {" 1", " 2 ", "3"}},
        {"x\ty", "\t", true, {"x", "y"}},
        {";;", ";", true, {}},
    };
    // With trim on, blanks, tabs and newlines are removed even inside a piece, except a character
    // that is the sole delimiter, which still splits. An empty delimiter set returns the text
    // whole, inner blanks included.
    for (const Case& c : cases) {
        EXPECT_EQ(st.SplitString(c.text, c.delims, c.trim), c.expected)
            << "'" << c.text << "' at '" << c.delims << "' trim " << c.trim;
    }
}
