/*
 * Checks VectorTool: its factories for numbered or blank vectors, its conversions between arrays
 * and vectors, a pair maker and a reader of text lines. The pointer results belong to the caller,
 * so the helpers Owned() and ExpectArrayRoundTrip() put them into smart pointers before looking at
 * them. The file reader is tested against a temporary file that is rewritten for each case and
 * then removed.
 */
#include "core/VectorTool.hh"
#include "core/tests/TestSupport.hh"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>

namespace {

// Takes over a vector from one of the pointer factories, returns a copy of its contents and
// deletes the original on return. A null pointer fails the test but yields an empty vector, so the
// caller's comparison can still run.
template <typename T>
std::vector<T> Owned(std::vector<T>* p) {
    std::unique_ptr<std::vector<T> > hold(p);
    EXPECT_NE(p, nullptr);
    return p == nullptr ? std::vector<T>() : *p;
}

// Round trip through a new array; the array must exist even when empty.
template <typename T>
void ExpectArrayRoundTrip(const std::vector<T>& v, const char* what) {
    VectorTool t;
    // The array form of unique_ptr releases with delete[], which an array made by new[] requires.
    std::unique_ptr<T[]> a(t.VectorToArray(v));
    ASSERT_NE(a.get(), nullptr) << what;
    for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(a[i], v[i]) << what << " element " << i;
    EXPECT_EQ(t.ArrayToVector(a.get(), static_cast<UInt4>(v.size())), v) << what;
}

}  // namespace

TEST(VectorTool, FactoriesByValueAndByPointer) {
    VectorTool t;
    EXPECT_EQ(t.MakeVectorDouble(4), (std::vector<Double>{0, 1, 2, 3}));
    EXPECT_TRUE(t.MakeVectorDouble().empty());
    EXPECT_EQ(t.MakeVectorFloat(3), (std::vector<Float>{0, 1, 2}));
    EXPECT_EQ(t.MakeVectorInt4(3), (std::vector<Int4>{0, 1, 2}));
    EXPECT_EQ(t.MakeVectorUInt4(3), (std::vector<UInt4>{0, 1, 2}));
    // The 16-bit forms by value give zeros, the string form "0".
    EXPECT_EQ(t.MakeVectorInt2(3), (std::vector<Int2>{0, 0, 0}));
    EXPECT_EQ(t.MakeVectorUInt2(3), (std::vector<UInt2>{0, 0, 0}));
    EXPECT_EQ(t.MakeVectorString(2), (std::vector<std::string>{"0", "0"}));
    // Where vector<bool> is packed into 64-bit words, 70 flags need more than one word.
    EXPECT_EQ(t.MakeVectorBool(70), std::vector<Bool>(70, false));

    EXPECT_EQ(Owned(t.MakeVectorDoubleP(4)), (std::vector<Double>{0, 1, 2, 3}));
    EXPECT_EQ(Owned(t.MakeVectorFloatP(3)), (std::vector<Float>{0, 1, 2}));
    EXPECT_EQ(Owned(t.MakeVectorInt4P(3)), (std::vector<Int4>{0, 1, 2}));
    EXPECT_EQ(Owned(t.MakeVectorUInt4P(3)), (std::vector<UInt4>{0, 1, 2}));
    // The pointer forms differ from the value forms here: the 16-bit ones count up from 0, and
    // strings are empty instead of "0".
    EXPECT_EQ(Owned(t.MakeVectorInt2P(3)), (std::vector<Int2>{0, 1, 2}));
    EXPECT_EQ(Owned(t.MakeVectorUInt2P(3)), (std::vector<UInt2>{0, 1, 2}));
    EXPECT_EQ(Owned(t.MakeVectorStringP(2)), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(Owned(t.MakeVectorBoolP(3)), std::vector<Bool>(3, false));
    EXPECT_TRUE(Owned(t.MakeVectorDoubleP()).empty());

    // Sizes that cannot be counts give empty vectors.
    EXPECT_TRUE(t.MakeVectorInt4(-3).empty());
    EXPECT_TRUE(t.MakeVectorInt2(-3).empty());
    EXPECT_TRUE(Owned(t.MakeVectorInt4P(-1)).empty());
    EXPECT_TRUE(Owned(t.MakeVectorInt2P(-1)).empty());
    // The largest 16-bit count is reached without wrapping.
    std::vector<UInt2> big = Owned(t.MakeVectorUInt2P(65535));
    ASSERT_EQ(big.size(), 65535u);
    // Counting starts at 0, so the last of 65535 elements is 65534.
    EXPECT_EQ(big.back(), 65534);
}

TEST(VectorTool, ArraysAndVectors) {
    VectorTool t;
    const Double three[] = {1.5, 2.5, 3.5};
    EXPECT_EQ(t.ArrayToVector(three, 2), (std::vector<Double>{1.5, 2.5}));
    EXPECT_TRUE(t.ArrayToVector(three, 0).empty());
    // A null array gives an empty vector whatever the count, so the 5 must not lead to a read.
    EXPECT_TRUE(t.ArrayToVector(static_cast<const Double*>(nullptr), 5).empty());

    ExpectArrayRoundTrip(std::vector<Double>{1.5, -2}, "Double");
    ExpectArrayRoundTrip(std::vector<Float>{1.5f, -2}, "Float");
    ExpectArrayRoundTrip(std::vector<Int4>{-7, 2147483647}, "Int4");
    ExpectArrayRoundTrip(std::vector<UInt4>{4294967295u, 0}, "UInt4");
    ExpectArrayRoundTrip(std::vector<Int2>{-32768, 5}, "Int2");
    ExpectArrayRoundTrip(std::vector<UInt2>{65535, 5}, "UInt2");
    ExpectArrayRoundTrip(std::vector<std::string>{"a", "", "long text"}, "string");
    ExpectArrayRoundTrip(std::vector<Bool>{true, false, true}, "Bool");
    ExpectArrayRoundTrip(std::vector<Double>{}, "empty Double");
    ExpectArrayRoundTrip(std::vector<std::string>{}, "empty string");
}

TEST(VectorTool, Pair) {
    VectorTool t;
    std::pair<Double, Double> p = t.MakeDoubleDoublePair(1.5, -2);
    EXPECT_EQ(p.first, 1.5);
    EXPECT_EQ(p.second, -2);
}

TEST(VectorTool, ReadVectorString) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Test name and process id keep parallel runs from writing to the same file.
    std::string path = ::testing::TempDir() + "kolta_" + info->name() + "_" + std::to_string(getpid()) + ".txt";
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\n\nb\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"first line\r\n 2 \n", {"first line\r", " 2 "}},
        {"", {}},
    };
    VectorTool t;
    // Empty lines are dropped and a last line without a newline still counts. Blanks and a
    // carriage return stay part of the line.
    for (const Case& c : cases) {
        {
            // The inner block closes the stream, so the text is on disk before it is read. Binary
            // mode keeps "\r\n" exactly as given on every platform.
            std::ofstream out(path.c_str(), std::ios::binary);
            out << c.text;
        }
        std::string printed = kolta_test::Captured([&] { EXPECT_EQ(t.ReadVectorString(path), c.lines) << c.text; });
        EXPECT_EQ(printed, "") << c.text;
    }
    // The same path now serves as the file that cannot be opened.
    std::remove(path.c_str());
    std::vector<std::string> none;
    std::string printed = kolta_test::Captured([&] { none = t.ReadVectorString(path); });
    EXPECT_TRUE(none.empty());
    // A single call prints the report twice.
    EXPECT_EQ(printed, "Cannot open " + path + " !\nCannot open " + path + " !\n");
}
