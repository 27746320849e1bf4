/*
 * Checks a matrix of arrays of spectra for deep copying, indexed access, transposing and the
 * handling of null slots. MatrixOf builds the input from a list of array sizes and gives the
 * spectrum at i, k the value 10 i + k, so one number tells where a spectrum came from: 12 is
 * spectrum 2 of array 1. Header entries on the three levels show which of them an operation keeps.
 */
#include "core/ElementContainerMatrix.hh"
#include "core/tests/TestSupport.hh"

using kolta_test::Captured;
using Vec = std::vector<Double>;

namespace {

const std::string kGet = "The argument is too large to return the pointer at NeutronVector::get()\n";

// Spectrum k of array i holds y = {10 i + k} and a header entry naming it.
ElementContainer Spectrum(UInt4 i, UInt4 k) {
    ElementContainer ec;
    ec.Add("x", Vec{0, 1}, "ms");
    ec.Add("y", Vec{10.0 * i + k}, "counts");
    ec.Add("e", Vec{1}, "counts");
    EXPECT_TRUE(ec.SetKeys("x", "y", "e"));
    ec.AddToHeader("NAME", std::to_string(i) + "," + std::to_string(k));
    return ec;
}

ElementContainerMatrix MatrixOf(const std::vector<UInt4>& sizes) {
    HeaderBase h;
    h.Add("RUN", 17);
    ElementContainerMatrix m(h);
    for (UInt4 i = 0; i < sizes.size(); ++i) {
        HeaderBase ah;
        ah.Add("DETID", static_cast<Int4>(i));
        ElementContainerArray a(ah);
        for (UInt4 k = 0; k < sizes[i]; ++k) a.Add(Spectrum(i, k));
        m.Add(a);
    }
    return m;
}

Double Y(const ElementContainerMatrix& m, UInt4 i, UInt4 k) { return m(i, k)->PutY().at(0); }

}  // namespace

TEST(ElementContainerMatrix, CopiesAreDeepAtEveryLevel) {
    // On the heap so that it can be changed and then deleted before the copies are read. A copy
    // sharing a pointer at some level would show -5 or 99, or touch freed memory.
    ElementContainerMatrix* src = new ElementContainerMatrix(MatrixOf({3, 2}));
    ElementContainerMatrix copy(*src);
    ElementContainerMatrix assigned;
    EXPECT_EQ(&(assigned = *src), &assigned);
    (*src)(1, 1, "y")->at(0) = -5;
    src->PutPointer(0)->PutHeaderPointer()->OverWrite("DETID", 99);
    delete src;
    for (ElementContainerMatrix* m : {&copy, &assigned}) {
        ASSERT_EQ(m->PutSize(), 2u);
        EXPECT_EQ(m->PutHeader().PutInt4("RUN"), 17);
        EXPECT_EQ((*m)(0)->PutHeader().PutInt4("DETID"), 0);
        EXPECT_EQ((*m)(0)->PutSize(), 3u);
        EXPECT_EQ(Y(*m, 1, 1), 11.0);
        EXPECT_EQ((*m)(1, 1)->PutHeader().PutString("NAME"), "1,1");
    }
    // Assigning a smaller matrix drops the surplus arrays with their spectra.
    assigned = MatrixOf({1});
    EXPECT_EQ(assigned.PutSize(), 1u);
    EXPECT_EQ(assigned(0)->PutSize(), 1u);
}

TEST(ElementContainerMatrix, AccessThroughUpToThreeIndices) {
    ElementContainerMatrix m = MatrixOf({2, 3});
    EXPECT_EQ(m(1, 2), m.PutPointer(1)->PutPointer(2));
    EXPECT_EQ(m(1, 2, "y"), m(1, 2)->PutP("y"));
    // Positions follow the sorted keys e, x, y, not the order in which they were added, so 2 is y.
    EXPECT_EQ(m(1, 2, 2u), m(1, 2)->PutP("y"));

    // An index past the end gives one report and a null pointer. A null array or spectrum ends the
    // lookup, so m(0, 2, "y") does not also complain about the key.
    struct Case {
        const char* name;
        std::function<void*()> call;
        std::string report;
    } cases[] = {
        {"array", [&] { return static_cast<void*>(m(2)); }, kGet},
        {"array of two", [&] { return static_cast<void*>(m(2, 0)); }, kGet},
        {"spectrum", [&] { return static_cast<void*>(m(0, 2)); }, kGet},
        {"spectrum, position", [&] { return static_cast<void*>(m(0, 2, 0u)); }, kGet},
        {"spectrum, key", [&] { return static_cast<void*>(m(0, 2, "y")); }, kGet},
        {"array, key", [&] { return static_cast<void*>(m(5, 0, "y")); }, kGet},
        {"missing key", [&] { return static_cast<void*>(m(0, 0, "q")); }, "q is not registered in this map.\n"},
        {"position too large", [&] { return static_cast<void*>(m(0, 0, 3u)); },
         " The argument, index, is too large.\n"},
    };
    for (const Case& c : cases) {
        // A non-null start value, so the check for nullptr passes only if the call itself returned
        // null.
        void* got = reinterpret_cast<void*>(1);
        EXPECT_EQ(Captured([&] { got = c.call(); }), c.report) << c.name;
        EXPECT_EQ(got, nullptr) << c.name;
    }
}

TEST(ElementContainerMatrix, TransposeRectangular) {
    ElementContainerMatrix m = MatrixOf({3, 3});
    ElementContainerMatrix t;
    EXPECT_EQ(Captured([&] { t = m.Transpose(); }), "");
    ASSERT_EQ(t.PutSize(), 3u);
    for (UInt4 k = 0; k < 3; ++k) {
        ASSERT_EQ(t(k)->PutSize(), 2u);
        // Row k gathers spectra from both source arrays, so neither array header would fit and the
        // new one stays empty. Transposing back does not recover DETID.
        EXPECT_TRUE(t(k)->PutHeader().Empty()) << k;
        for (UInt4 i = 0; i < 2; ++i) {
            EXPECT_EQ(Y(t, k, i), 10.0 * i + k) << i << "," << k;
            EXPECT_EQ(t(k, i)->PutHeader().PutString("NAME"), std::to_string(i) + "," + std::to_string(k));
            EXPECT_NE(t(k, i), m(i, k));
        }
    }
    EXPECT_EQ(t.PutHeader().PutInt4("RUN"), 17);
    EXPECT_EQ(t.PutHeader().DumpToString(), m.PutHeader().DumpToString());

    ElementContainerMatrix back = t.Transpose();
    ASSERT_EQ(back.PutSize(), 2u);
    for (UInt4 i = 0; i < 2; ++i) {
        EXPECT_TRUE(back(i)->PutHeader().Empty());
        for (UInt4 k = 0; k < 3; ++k) EXPECT_EQ(Y(back, i, k), Y(m, i, k));
    }
}

// Arrays of unequal size cannot be transposed and come back as a plain copy. Two empty arrays are
// a proper 2 by 0 shape, which turns into 0 by 2 and so has no arrays left.
TEST(ElementContainerMatrix, TransposeOtherShapes) {
    struct Case {
        const char* name;
        std::vector<UInt4> sizes;
        UInt4 arrays;
        bool copied;  // arrays keep their headers only in a plain copy
    } cases[] = {
        {"ragged", {3, 4}, 2, true},
        {"no arrays", {}, 0, true},
        {"two empty arrays", {0, 0}, 0, false},
    };
    for (const Case& c : cases) {
        ElementContainerMatrix m = MatrixOf(c.sizes);
        ElementContainerMatrix t;
        EXPECT_EQ(Captured([&] { t = m.Transpose(); }), "") << c.name;
        EXPECT_EQ(t.PutSize(), c.arrays) << c.name;
        EXPECT_EQ(t.PutHeader().PutInt4("RUN"), 17) << c.name;
        if (c.copied) {
            for (UInt4 i = 0; i < t.PutSize(); ++i) {
                EXPECT_EQ(t(i)->PutSize(), c.sizes[i]) << c.name;
                EXPECT_EQ(t(i)->PutHeader().PutInt4("DETID"), static_cast<Int4>(i)) << c.name;
                EXPECT_NE(t(i), m(i)) << c.name;
            }
        }
    }
}

TEST(ElementContainerMatrix, ReverseAndTeardownOfNestedLists) {
    ElementContainerMatrix m = MatrixOf({2, 2});
    m.Reverse();
    EXPECT_EQ(m(1, 1)->PutX(), (Vec{1, 0}));
    // Leaves a null slot in array 0, which the copy below has to carry over instead of
    // dereferencing.
    m.PutPointer(0)->ClearElement(1);
    ElementContainerMatrix c(m);
    // Index 1 is still in range, so the null comes back without the report of a too large index.
    EXPECT_EQ(Captured([&] { EXPECT_EQ(c(0, 1), nullptr); }), "");
    m.Resize(1);
    m.Allocate(2);
    // Resize dropped array 1, but c was copied before and still has it. The matrix receives a raw
    // pointer to a new copy, which this test does not delete.
    m.Set(1, new ElementContainerArray(*c(1)));
    EXPECT_EQ(Y(m, 1, 0), 10.0);
}
