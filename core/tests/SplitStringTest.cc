/*
 * Runs tables of text and key through one splitter object and compares the returned pieces
 * exactly. The first table covers the two calls that drop empty pieces, the second the call that
 * keeps them, and the last test the calls that also turn each piece into a number. Each test
 * reuses its one SplitString, so a piece left over from an earlier call would show up as a
 * mismatch.
 */
#include "core/SplitString.hh"
#include "core/tests/TestSupport.hh"

namespace {

typedef std::vector<std::string> Strings;

}  // namespace

// The key matches as a whole string, not as a set of characters: "aaa" at "aa" loses its first two
// letters and leaves "a".
TEST(SplitString, PiecesWithoutEmpties) {
    SplitString sp;
    struct Case {
        const char* text;
        const char* key;
        Strings expected;
    } cases[] = {
        {"1#,#2#,#3#,#", "#,#", {"1", "2", "3"}},
        {"a,,b", ",", {"a", "b"}},
        {" a , b ", ",", {" a ", " b "}},
        {"abc", "x", {"abc"}},
        {"ab", "abcdef", {"ab"}},
        {"a#,#b", "#,#", {"a", "b"}},
        {",a,", ",", {"a"}},
        {"aaa", "aa", {"a"}},
        {"", ",", {}},
        {",,,", ",", {}},
        // An empty key leaves the text whole instead of looping.
        {"a,b", "", {"a,b"}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sp.PutStringArray(c.text, c.key), c.expected) << "'" << c.text << "' at '" << c.key << "'";
        EXPECT_EQ(sp.Split(c.text, c.key), c.expected) << c.text;
    }
}

TEST(SplitString, PiecesWithEmpties) {
    SplitString sp;
    struct Case {
        const char* text;
        const char* key;
        Strings expected;
    } cases[] = {
        {"a,,b,", ",", {"a", "", "b"}},
        {",a", ",", {"", "a"}},
        {",", ",", {""}},
        {"", ",", {}},
        {"a##b", "#", {"a", "", "b"}},
        {"ab", "", {"ab"}},
    };
    // A trailing key closes the last piece without opening another, so "a,,b," gives three pieces
    // and "," gives a single empty one.
    for (const Case& c : cases) {
        EXPECT_EQ(sp.PutStringArrayWithSpace(c.text, c.key), c.expected) << "'" << c.text << "'";
    }
}

TEST(SplitString, TypedPieces) {
    SplitString sp;
    // The integer calls convert a blank piece to 0, whereas the floating-point calls below drop
    // it.
    EXPECT_EQ(sp.PutInt4Array("1, ,2", ","), (std::vector<Int4>{1, 0, 2}));
    EXPECT_EQ(sp.PutInt4Array("-3,,x,9z", ","), (std::vector<Int4>{-3, 0, 9}));
    EXPECT_EQ(sp.PutUInt4Array("-7,8", ","), (std::vector<UInt4>{7, 8}));
    EXPECT_EQ(sp.PutUInt4("3,-4,,5", ","), (std::vector<UInt4>{3, 4, 5}));
    // The sign is dropped first, then the value wraps at 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(sp.PutUInt2Array("-1,70000", ","), (std::vector<UInt2>{1, 4464}));
    EXPECT_EQ(sp.PutUInt2Array("32768", ","), (std::vector<UInt2>{32768}));
    // Wraps into the signed range: 40000 - 65536 = -25536.
    EXPECT_EQ(sp.PutInt2Array("40000,-2", ","), (std::vector<Int2>{-25536, -2}));
    EXPECT_EQ(sp.PutDoubleArray("1.5, ,2", ","), (std::vector<Double>{1.5, 2.0}));
    EXPECT_EQ(sp.PutDoubleArray("1,x,2", ","), (std::vector<Double>{1.0, 0.0, 2.0}));
    EXPECT_EQ(sp.PutDouble("0.25#,#-1e3", "#,#"), (std::vector<Double>{0.25, -1000.0}));
    // Only blanks make a piece skippable; a tab is converted (to 0).
    EXPECT_EQ(sp.PutDoubleArray("1,\t,2", ","), (std::vector<Double>{1.0, 0.0, 2.0}));
    EXPECT_EQ(sp.PutFloatArray("0.5,   ,3", ","), (std::vector<Float>{0.5f, 3.0f}));
    EXPECT_TRUE(sp.PutDoubleArray("", ",").empty());
    EXPECT_TRUE(sp.PutInt4Array(",,", ",").empty());
}
