/*
 * Covers an array that owns its spectra and one common header. Copying, assigning and appending
 * must duplicate the spectra, so the tests change or delete the source and then read the copy.
 * Access by index, alone or with a key or position, instead lends a pointer into the array, and
 * writing through it changes the stored spectrum. A failed access prints a message and returns
 * null.
 */
#include "core/ElementContainerArray.hh"
#include "core/tests/TestSupport.hh"

using kolta_test::Captured;
using Vec = std::vector<Double>;

namespace {

const std::string kGet = "The argument is too large to return the pointer at NeutronVector::get()\n";

ElementContainer Spectrum(Double scale) {
    ElementContainer ec;
    ec.Add("x", Vec{0, 1, 2}, "ms");
    ec.Add("y", Vec{scale, 2 * scale}, "counts");
    ec.Add("e", Vec{1, 1}, "counts");
    EXPECT_TRUE(ec.SetKeys("x", "y", "e"));
    return ec;
}

// Element i holds Y = {i+1, 2*(i+1)}, so the values show which spectrum was reached: element 1 has
// {2, 4}.
ElementContainerArray ArrayOf(UInt4 n) {
    HeaderBase h;
    h.Add("DETID", 4);
    ElementContainerArray a(h);
    for (UInt4 i = 0; i < n; ++i) a.Add(Spectrum(i + 1));
    return a;
}

}  // namespace

TEST(ElementContainerArray, ConstructorsCopyDeeply) {
    ElementContainerArray empty;
    EXPECT_EQ(empty.PutSize(), 0u);
    EXPECT_TRUE(empty.PutHeader().Empty());

    ElementContainerArray* src = new ElementContainerArray(ArrayOf(2));
    ElementContainerArray copy(*src);
    // Built from a reference to the base type, this copy must be as deep as the other. Both are
    // read only after the source was altered and deleted, so shared storage would show up.
    ElementContainerArray fromBase(static_cast<const ElementContainerArray::Base&>(*src));
    (*src)(0, "y")->at(0) = 100;
    src->PutHeaderPointer()->OverWrite("DETID", 5);
    delete src;
    for (ElementContainerArray* a : {&copy, &fromBase}) {
        ASSERT_EQ(a->PutSize(), 2u);
        EXPECT_EQ(a->PutHeader().PutInt4("DETID"), 4);
        EXPECT_EQ(a->PutPointer(0)->PutY(), (Vec{1, 2}));
        EXPECT_EQ(a->PutPointer(1)->PutY(), (Vec{2, 4}));
        EXPECT_EQ(a->PutPointer(1)->PutUnit("x"), "ms");
    }
}

TEST(ElementContainerArray, AssignmentReturnsTheArray) {
    ElementContainerArray a = ArrayOf(3);
    ElementContainerArray b;
    // An entry that exists only in the target must be gone after the assignment: the header is
    // replaced, not merged.
    b.AddToHeader("OTHER", 1);
    EXPECT_EQ(&(b = a), &b);
    EXPECT_EQ(b.PutSize(), 3u);
    EXPECT_EQ(b.PutHeaderPointer()->CheckKey("OTHER"), 0u);
    EXPECT_EQ(b(2)->PutY(), (Vec{3, 6}));
    EXPECT_NE(b(2), a(2));
}

TEST(ElementContainerArray, ElementAccessLends) {
    ElementContainerArray a = ArrayOf(2);
    EXPECT_EQ(a(1), a.PutPointer(1));
    std::vector<Double>* y = a(1, "y");
    ASSERT_NE(y, nullptr);
    (*y)[0] = 42;
    EXPECT_EQ(a.PutPointer(1)->PutY(), (Vec{42, 4}));
    // Position in key order: e, x, y.
    EXPECT_EQ(a(0, 1u), a.PutPointer(0)->PutP("x"));

    struct Case {
        const char* name;
        std::function<void*()> call;
        std::string report;
    } cases[] = {
        {"index", [&] { return static_cast<void*>(a(2)); }, kGet},
        {"index and key", [&] { return static_cast<void*>(a(2, "y")); }, kGet},
        {"index and position", [&] { return static_cast<void*>(a(2, 0u)); }, kGet},
        {"missing key", [&] { return static_cast<void*>(a(0, "q")); }, "q is not registered in this map.\n"},
        {"position too large", [&] { return static_cast<void*>(a(0, 3u)); }, " The argument, index, is too large.\n"},
    };
    for (const Case& c : cases) {
        // A start value other than null shows that the null came from the call.
        void* got = reinterpret_cast<void*>(1);
        EXPECT_EQ(Captured([&] { got = c.call(); }), c.report) << c.name;
        EXPECT_EQ(got, nullptr) << c.name;
    }
}

TEST(ElementContainerArray, ReverseReversesEverySpectrum) {
    ElementContainerArray a = ArrayOf(2);
    a.Reverse();
    EXPECT_EQ(a(0)->PutX(), (Vec{2, 1, 0}));
    EXPECT_EQ(a(1)->PutY(), (Vec{4, 2}));
}

TEST(ElementContainerArray, AppendsCopiesOfAnotherArray) {
    ElementContainerArray a = ArrayOf(1);
    ElementContainerArray b = ArrayOf(2);
    b.PutHeaderPointer()->OverWrite("DETID", 9);
    // Add returns the new size. Only the spectra of b are taken over; its header, with DETID set
    // to 9, is not.
    EXPECT_EQ(a.Add(b), 3u);
    b(0, "y")->at(0) = -1;
    EXPECT_EQ(a(1)->PutY(), (Vec{1, 2}));
    EXPECT_EQ(a.PutHeader().PutInt4("DETID"), 4);
    // copy appends a duplicate of element 2 at the end and likewise returns the new size.
    EXPECT_EQ(a.copy(2), 4u);
    EXPECT_EQ(a(3)->PutY(), a(2)->PutY());
}
