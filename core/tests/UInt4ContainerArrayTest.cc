/*
 * Tests lists of UInt4 containers and the matrix built from such lists. Small run numbers in the
 * headers mark which level a header belongs to, and short count vectors mark which container was
 * reached. The tests follow indexed access down through matrix, array, container and vector,
 * including which level reports a failure. They then check that copies and moves share nothing
 * with their source, that list operators visit the contained elements, and that conversion into
 * spectra keeps headers, positions and empty slots.
 */
#include "core/UInt4ContainerArray.hh"
#include "core/UInt4ContainerMatrix.hh"
#include "core/tests/TestSupport.hh"

#include <algorithm>
#include <functional>

using kolta_test::Captured;
using kolta_test::Lines;
using U = std::vector<UInt4>;
using Strings = std::vector<std::string>;

namespace {

// Has no newline at its end because it is compared with lines already split by Lines.
const char* const kRange = "The argument is too large to return the pointer at NeutronVector::get()";

HeaderBase RunHeader(Int4 run) {
    HeaderBase h;
    h.Add("RUN", run);
    return h;
}

UInt4Container Counts(const std::string& key, const U& values) {
    UInt4Container c;
    c.Add(key, values);
    return c;
}

// Array 0 holds container {a: 1,2; b: 3} and container {a: 4}; array 1 is empty.
UInt4ContainerMatrix SampleMatrix() {
    UInt4ContainerArray first(RunHeader(10));
    UInt4Container c0 = Counts("a", U{1, 2});
    c0.Add("b", U{3});
    first.Add(c0);
    first.Add(Counts("a", U{4}));
    UInt4ContainerMatrix m(RunHeader(1));
    m.Add(first);
    m.Add(UInt4ContainerArray());
    return m;
}

}  // namespace

TEST(UInt4ContainerArray, ConstructionAndHeaders) {
    UInt4ContainerArray empty;
    EXPECT_EQ(empty.PutSize(), 0u);
    EXPECT_TRUE(empty.PutHeaderPointer()->Empty());

    HeaderBase h = RunHeader(5);
    UInt4ContainerArray withHeader(h);
    // Changing the caller's header afterwards must not reach the array, which holds its own copy.
    h.OverWrite("RUN", 6);
    EXPECT_EQ(withHeader.PutHeader().PutInt4("RUN"), 5);

    withHeader.Add(Counts("a", U{1}));
    // The reference to the base type selects construction from the base. The result must carry the
    // header over and own its containers, so the 2 pushed below stays out of the original.
    const UInt4ContainerArray::Base& base = withHeader;
    UInt4ContainerArray fromBase(base);
    fromBase(0u, "a")->push_back(2);
    EXPECT_EQ(withHeader.PutPointer(0)->Put("a"), U{1});
    EXPECT_EQ(fromBase.PutHeader().PutInt4("RUN"), 5);

    UInt4ContainerMatrix m(RunHeader(2));
    EXPECT_EQ(m.PutSize(), 0u);
    EXPECT_EQ(m.PutHeader().PutInt4("RUN"), 2);
}

TEST(UInt4ContainerArray, ElementAccessAndReports) {
    UInt4ContainerMatrix m = SampleMatrix();
    // Refers to the array stored inside the matrix, not to a copy, so pointers obtained through
    // arr and through m can be compared for identity.
    UInt4ContainerArray& arr = *m[0];

    EXPECT_EQ(arr[1], arr.PutPointer(1));
    EXPECT_EQ(arr(1u), arr.PutPointer(1));
    EXPECT_EQ(*arr(0, "b"), U{3});
    // The second index is a position among the container's keys: "a" is 0 and "b" is 1.
    EXPECT_EQ(*arr(0, 1u), U{3});
    EXPECT_EQ(m(0, 1), arr.PutPointer(1));
    EXPECT_EQ(*m(0, 0, 0u), (U{1, 2}));
    EXPECT_EQ(*m(0, 1, "a"), U{4});

    // A failure inside a container prints three lines, one past the end of a list only one, so the
    // expected text also shows which level failed.
    const Strings keyMissing = {"UInt4Container::operator[]", "Cannot find your Key ! zz",
                                "Anyway, NULL pointer is returned."};
    const Strings positionMissing = {"UInt4Container::operator[](index)", "Input index size is too large",
                                     "Anyway, NULL pointer is returned."};
    struct Case {
        const char* name;
        // Returning const void* lets calls that yield container pointers and calls that yield
        // vector pointers share one table.
        std::function<const void*()> call;
        Strings lines;
    } cases[] = {
        {"array [] past end", [&] { return arr[2]; }, {kRange}},
        {"array (i, key) past end", [&] { return arr(2, "a"); }, {kRange}},
        {"array (i, j) past end", [&] { return arr(7, 0u); }, {kRange}},
        {"array absent key", [&] { return arr(0, "zz"); }, keyMissing},
        {"array position past container", [&] { return arr(1, 1u); }, positionMissing},
        {"matrix (i, j) first past end", [&] { return m(2, 0); }, {kRange}},
        {"matrix (i, j) second past end", [&] { return m(1, 0); }, {kRange}},
        // The walk stops at the first level that fails: one report only.
        {"matrix (i, j, k) first past end", [&] { return m(5, 0, 0u); }, {kRange}},
        {"matrix (i, j, key) second past end", [&] { return m(0, 3, "a"); }, {kRange}},
        {"matrix absent key", [&] { return m(0, 0, "zz"); }, keyMissing},
        {"matrix position past container", [&] { return m(0, 1, 1u); }, positionMissing},
    };
    for (const Case& k : cases) {
        // Starts as a non-null address, so the null check below passes only if the call really
        // returned null.
        const void* result = &k;
        std::string out = Captured([&] { result = k.call(); });
        EXPECT_EQ(result, nullptr) << k.name;
        EXPECT_EQ(Lines(out), k.lines) << k.name;
    }

    // An empty slot ends the walk without a container report.
    arr.ClearElement(1);
    std::string out = Captured([&] { EXPECT_EQ(arr(1, "a"), nullptr); });
    EXPECT_EQ(out, "");
}

TEST(UInt4ContainerArray, LentVectorsChangeTheContainerNotEarlierCopies) {
    UInt4ContainerMatrix m = SampleMatrix();
    // Both copies are taken before the writes below. Those writes go through lent pointers, so
    // they must appear in the matrix while the copies keep {1, 2} and {4}.
    UInt4ContainerMatrix before(m);
    UInt4ContainerArray arrayCopy(*m[0]);
    m(0, 0, "a")->push_back(9);
    (*m(0, 1u))("a")->at(0) = 40;
    EXPECT_EQ(m[0]->PutPointer(0)->Put("a"), (U{1, 2, 9}));
    EXPECT_EQ(m[0]->PutPointer(1)->Put("a"), U{40});
    EXPECT_EQ(before(0, 0)->Put("a"), (U{1, 2}));
    EXPECT_EQ(arrayCopy(1)->Put("a"), U{4});
}

TEST(UInt4ContainerArray, CopiesMovesAndAssignmentAreDeep) {
    UInt4ContainerArray src(RunHeader(3));
    src.Add(Counts("a", U{1}));
    src.Add(Counts("b", U{2}));

    UInt4ContainerArray moved(std::move(src));
    // Moving from an array leaves it intact: the source keeps its containers and header, and the
    // new array has separate ones. Code may therefore go on using src, as the rest of this test
    // does.
    EXPECT_EQ(src.PutSize(), 2u);
    EXPECT_EQ(src.PutHeader().PutInt4("RUN"), 3);
    moved(0, "a")->at(0) = 11;
    EXPECT_EQ(src(0, "a")->at(0), 1u);

    UInt4ContainerArray target;
    // The target starts with three containers and the source has two, so assignment must also drop
    // the surplus one.
    target.Add(Counts("x", U{}));
    target.Add(Counts("y", U{}));
    target.Add(Counts("z", U{}));
    target = src;
    EXPECT_EQ(target.PutSize(), 2u);
    EXPECT_EQ(target(1)->PutMergedKey(), "b");
    EXPECT_EQ(target.PutHeader().PutInt4("RUN"), 3);
    target(1, "b")->at(0) = 22;
    EXPECT_EQ(src(1, "b")->at(0), 2u);

    UInt4ContainerArray moveAssigned;
    moveAssigned = std::move(src);
    EXPECT_EQ(src.PutSize(), 2u);
    // Different addresses show that move assignment duplicated the containers instead of taking
    // them over.
    EXPECT_NE(moveAssigned(0), src(0));
    EXPECT_EQ(moveAssigned(0)->Put("a"), U{1});

    UInt4ContainerMatrix m = SampleMatrix();
    UInt4ContainerMatrix mMoved(std::move(m));
    // The matrix follows the same rule on both levels: size, headers and contained arrays stay
    // with the source.
    EXPECT_EQ(m.PutSize(), 2u);
    EXPECT_NE(mMoved(0, 0), m(0, 0));
    UInt4ContainerMatrix mAssigned;
    mAssigned = std::move(m);
    EXPECT_EQ(m.PutSize(), 2u);
    EXPECT_EQ(mAssigned.PutHeader().PutInt4("RUN"), 1);
    EXPECT_EQ((*mAssigned[0]).PutHeader().PutInt4("RUN"), 10);
    EXPECT_EQ(*mAssigned(0, 0, "b"), U{3});
}

TEST(UInt4ContainerArray, ListOperatorsReachEveryContainerStub) {
    UInt4ContainerArray a;
    a.Add(Counts("a", U{1}));
    a.Add(Counts("b", U{2}));
    UInt4ContainerArray b(a);
    // The operators on the list call the operator of each contained element, and those only print
    // a message. Two containers give two lines for += and two for Reverse.
    std::string out = Captured([&] {
        a += b;
        a.Reverse();
    });
    Strings lines = Lines(out);
    // Sorting keeps the comparison independent of the order in which the containers are visited.
    // In byte order the capital U comes before the lower-case o.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (Strings{"UInt4Container::Reverse() not implemented yet",
                              "UInt4Container::Reverse() not implemented yet",
                              "operator += for UInt4Container was not implemented",
                              "operator += for UInt4Container was not implemented"}));
    // The values are unchanged, since the container operators did no arithmetic.
    EXPECT_EQ(a(0)->Put("a"), U{1});

    UInt4ContainerMatrix m = SampleMatrix();
    UInt4ContainerMatrix n(m);
    // Array 0 holds two containers and array 1 none, so the nested walk prints two lines.
    out = Captured([&] { m *= n; });
    EXPECT_EQ(Lines(out), (Strings{"operator *= for UInt4Container was not implemented",
                                   "operator *= for UInt4Container was not implemented"}));
}

TEST(UInt4ContainerArray, ConvertIntoSpectra) {
    // Empty lists keep their headers.
    ElementContainerArray emptyArray = UInt4ContainerArray(RunHeader(4)).ConvertIntoElementContainerArray();
    // The source array was a temporary and is already gone, so the result must own its header.
    EXPECT_EQ(emptyArray.PutSize(), 0u);
    EXPECT_EQ(emptyArray.PutHeader().PutInt4("RUN"), 4);
    ElementContainerMatrix emptyMatrix = UInt4ContainerMatrix(RunHeader(5)).ConvertIntoElementContainerMatrix();
    EXPECT_EQ(emptyMatrix.PutSize(), 0u);
    EXPECT_EQ(emptyMatrix.PutHeader().PutInt4("RUN"), 5);

    // First container: UInt4 keys a and b and a Double key w; second: empty.
    HeaderBase h0 = RunHeader(100);
    UInt4Container first(&h0);
    first.Add("a", U{1, 2});
    first.Add("b", U{3});
    // This key is present to show that conversion takes only the UInt4 vectors: "w" is missing
    // from the keys expected below.
    first.AddDouble("w", std::vector<Double>{0.5});
    UInt4ContainerArray arr(RunHeader(10));
    arr.Add(first);
    arr.Add(UInt4Container());
    ElementContainerArray ea = arr.ConvertIntoElementContainerArray();
    // Stops on a wrong size, because the next lines dereference both elements.
    ASSERT_EQ(ea.PutSize(), 2u);
    EXPECT_EQ(ea.PutHeader().PutInt4("RUN"), 10);
    EXPECT_EQ(ea(0)->PutKeys(), (Strings{"a", "b"}));
    // Counts become Double values one for one, and the vectors keep their differing lengths.
    EXPECT_EQ(ea(0)->Put("a"), (std::vector<Double>{1.0, 2.0}));
    EXPECT_EQ(ea(0)->PutUnit("b"), "None");
    EXPECT_EQ(ea(0)->PutHeader().PutInt4("RUN"), 100);
    // An empty container becomes an empty spectrum with an empty header. It is not left out, so
    // indices match those of the source.
    EXPECT_EQ(ea(1)->PutSize(), 0u);
    EXPECT_TRUE(ea(1)->PutHeaderPointer()->Empty());

    UInt4ContainerMatrix m(RunHeader(1));
    m.Add(arr);
    // An array with a header but no containers must survive as an empty array that still carries
    // run 11.
    m.Add(UInt4ContainerArray(RunHeader(11)));
    ElementContainerMatrix em = m.ConvertIntoElementContainerMatrix();
    ASSERT_EQ(em.PutSize(), 2u);
    // Each level keeps its own run number: 1 for the matrix, 10 and 11 for its arrays.
    EXPECT_EQ(em.PutHeader().PutInt4("RUN"), 1);
    EXPECT_EQ(em(0)->PutHeader().PutInt4("RUN"), 10);
    EXPECT_EQ(em(1)->PutHeader().PutInt4("RUN"), 11);
    EXPECT_EQ(em(0, 0)->Put("b"), std::vector<Double>{3.0});
    EXPECT_EQ(em(1)->PutSize(), 0u);
    // The list headers are copied, not merged.
    EXPECT_EQ(em(0)->PutHeaderPointer()->CheckKey("RUN"), 1u);
    EXPECT_EQ(em.PutHeaderPointer()->CheckKey("RUN"), 1u);

    // Empty slots stay empty slots.
    arr.ClearElement(0);
    ElementContainerArray holes = arr.ConvertIntoElementContainerArray();
    // The cleared slot stays at index 0 as a null pointer, so the empty container after it keeps
    // index 1 and is still converted. Users of the result must check for null.
    ASSERT_EQ(holes.PutSize(), 2u);
    EXPECT_EQ(holes.PutPointer(0), nullptr);
    EXPECT_NE(holes.PutPointer(1), nullptr);
}
