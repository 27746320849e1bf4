/*
 * Tests a grid of spectra whose rows may differ in length or be empty. Grid fills every position
 * with a number derived from its coordinates, so a misplaced spectrum shows up as a wrong value.
 * The tests take the grid through element access, the flat packed form and back, conversion to a
 * matrix, and copying. The grid's own header is followed separately from the headers of the
 * spectra.
 */
#include "core/TwoDimElementContainer.hh"
#include "core/tests/TestSupport.hh"

using kolta_test::Captured;
using UInts = std::vector<UInt4>;
using Vec = std::vector<Double>;

namespace {

const std::string kGet = "The argument is too large to return the pointer at NeutronVector::get()\n";

// Puts the number into both the data and the header, so a test can see whether the two travel
// together.
ElementContainer Numbered(Double n) {
    ElementContainer ec;
    ec.Add("y", Vec{n, n + 0.5});
    ec.AddToHeader("N", static_cast<Int4>(n));
    return ec;
}

// Spectrum (x, y) of the grid holds the number 10 x + y.
TwoDimElementContainer Grid(const UInts& dims) {
    TwoDimElementContainer t(dims);
    for (UInt4 x = 0; x < dims.size(); ++x)
        for (UInt4 y = 0; y < dims[x]; ++y) *t(x, y) = Numbered(10 * x + y);
    // For dimensions {3, 0, 2} the positions hold 0, 1, 2, then nothing for row 1, then 20 and 21.
    return t;
}

}  // namespace

TEST(TwoDimElementContainer, ShapeAccessAndReports) {
    TwoDimElementContainer t = Grid({3, 0, 2});
    EXPECT_EQ(t.PutDimension(), (UInts{3, 0, 2}));
    EXPECT_EQ(t(2, 1)->Put("y"), (Vec{21, 21.5}));
    EXPECT_EQ(t.Put(0, 2).Put("y"), (Vec{2, 2.5}));
    ElementContainer missing;
    // Row 1 exists but has no columns, so even column 0 is out of range. Access by value then
    // yields an empty container, while the pointer form below yields null.
    EXPECT_EQ(Captured([&] { missing = t.Put(1, 0); }), kGet);
    EXPECT_EQ(missing.PutSize(), 0u);
    EXPECT_EQ(Captured([&] { EXPECT_EQ(t(3, 0), nullptr); }), kGet);

    t.InputHeader(HeaderBase());
    t.PutHeaderPointer()->Add("RUN", 42);
    EXPECT_EQ(t.PutHeader().PutInt4("RUN"), 42);
}

TEST(TwoDimElementContainer, PackedFormRoundTrip) {
    TwoDimElementContainer t = Grid({3, 0, 2});
    std::vector<ElementContainer> packed = t.PutPackedContainer();
    ASSERT_EQ(packed.size(), 5u);
    // Packing goes row by row and skips the empty row, so 20 follows 2 directly.
    const Vec order = {0, 1, 2, 20, 21};
    for (size_t k = 0; k < 5; ++k) EXPECT_EQ(packed[k].Put("y")[0], order[k]) << k;

    TwoDimElementContainer u({3, 0, 2});
    std::vector<ElementContainer> given;
    for (int k = 0; k < 7; ++k) given.push_back(Numbered(100 + k));  // two beyond the sum
    // Five positions take the first five spectra; the two surplus ones are ignored.
    u.InputPackedContainer(given);
    std::vector<ElementContainer> back = u.PutPackedContainer();
    ASSERT_EQ(back.size(), 5u);
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(back[k].Put("y"), given[k].Put("y")) << k;
        EXPECT_EQ(back[k].PutHeader().PutInt4("N"), static_cast<Int4>(100 + k)) << k;
    }

    // Fewer spectra than positions: the rest keep what they held.
    TwoDimElementContainer w = Grid({2, 2});
    w.InputPackedContainer({Numbered(7), Numbered(8), Numbered(9)});
    // 7 and 8 fill row 0 and 9 goes to (1, 0), so (1, 1) still holds its original 11.
    EXPECT_EQ(w(1, 0)->Put("y")[0], 9);
    EXPECT_EQ(w(1, 1)->Put("y")[0], 11);
}

TEST(TwoDimElementContainer, ConvertToMatrix) {
    TwoDimElementContainer t = Grid({3, 0, 2});
    t.PutHeaderPointer()->Add("INST", std::string("X1"));
    ElementContainerMatrix m = t.ConvertToMatrix();
    ASSERT_EQ(m.PutSize(), 3u);
    EXPECT_EQ(m.PutHeader().PutString("INST"), "X1");
    const UInts sizes = {3, 0, 2};
    for (UInt4 x = 0; x < 3; ++x) {
        EXPECT_EQ(m(x)->PutSize(), sizes[x]);
        // The grid's header goes to the matrix alone; the arrays made for the rows get empty ones.
        EXPECT_TRUE(m(x)->PutHeader().Empty());
    }
    EXPECT_EQ(m(2, 1)->Put("y")[0], 21);
    // The matrix holds copies.
    t(2, 1)->SetValue("y", 0, -1);
    EXPECT_EQ(m(2, 1)->Put("y")[0], 21);

    // A grid without positions still passes its header on.
    TwoDimElementContainer empty;
    EXPECT_TRUE(empty.PutPackedContainer().empty());
    empty.PutHeaderPointer()->Add("K", 1);
    ElementContainerMatrix none = empty.ConvertToMatrix();
    EXPECT_EQ(none.PutSize(), 0u);
    EXPECT_EQ(none.PutHeader().PutInt4("K"), 1);
}

TEST(TwoDimElementContainer, CopiesAreDeep) {
    TwoDimElementContainer* src = new TwoDimElementContainer(Grid({2, 1}));
    src->PutHeaderPointer()->Add("RUN", 7);
    TwoDimElementContainer copy(*src);
    // The target starts with another shape, so assignment has to replace the dimensions as well as
    // the content.
    TwoDimElementContainer assigned = Grid({5});
    assigned = *src;
    TwoDimElementContainer& same = assigned;
    assigned = same;  // self-assignment keeps the content
    (*src)(0, 1)->SetValue("y", 0, -5);
    src->PutHeaderPointer()->OverWrite("RUN", 8);
    // The source is changed and then deleted before the checks, so a copy that shared its storage
    // would show -5 and 8 or read freed memory.
    delete src;
    for (TwoDimElementContainer* t : {&copy, &assigned}) {
        EXPECT_EQ(t->PutDimension(), (UInts{2, 1}));
        EXPECT_EQ(t->PutHeader().PutInt4("RUN"), 7);
        EXPECT_EQ((*t)(0, 1)->Put("y")[0], 1);
        EXPECT_EQ((*t)(1, 0)->Put("y")[0], 10);
    }
}
