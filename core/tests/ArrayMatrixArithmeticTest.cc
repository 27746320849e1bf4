/*
 * Checks element-wise arithmetic on arrays and matrices of histograms by comparing each result
 * with the same operation done on a single spectrum, or with numbers worked out by hand. Small
 * builders produce spectra whose values depend on their index, so a result taken from the wrong
 * position shows up as a mismatch. The tests also follow the headers through each operation, and
 * confirm that the copying forms leave their operands alone while the in-place forms return the
 * object they changed.
 */
#include "core/ElementContainerMatrix.hh"
#include "core/tests/TestSupport.hh"

#include <cmath>
#include <functional>

using Vec = std::vector<Double>;

namespace {

// Two bins need three x edges. Both y values follow the scale but the errors stay at 0.5 and 1.0,
// so Spectrum(3) has y (3, 6) with the same errors as Spectrum(1).
ElementContainer Spectrum(Double scale) {
    ElementContainer ec;
    ec.Add("x", Vec{0, 1, 2});
    ec.Add("y", Vec{scale, 2 * scale});
    ec.Add("e", Vec{0.5, 1.0});
    ec.SetKeys("x", "y", "e");
    return ec;
}

// Scales run from 1 to n, so no two spectra in the array are equal. With n = 0 the result still
// carries the DETID header, which the merge test uses as its starting point.
ElementContainerArray ArrayOf(UInt4 n) {
    HeaderBase h;
    h.Add("DETID", 4);
    ElementContainerArray a(h);
    for (UInt4 i = 0; i < n; ++i) a.Add(Spectrum(i + 1));
    return a;
}

// The n arrays are identical, so an expected value depends only on the inner index, whichever
// array is read.
ElementContainerMatrix MatrixOf(UInt4 n, UInt4 m) {
    ElementContainerMatrix mat;
    mat.AddToHeader("RUN", 9);
    for (UInt4 i = 0; i < n; ++i) mat.Add(ArrayOf(m));
    return mat;
}

// Compares exactly, without tolerance. That holds where both sides went through the same
// floating-point steps; hand-derived values that may round need EXPECT_DOUBLE_EQ instead.
void ExpectSame(const ElementContainer& a, const ElementContainer& b, const std::string& where) {
    EXPECT_EQ(a.PutY(), b.PutY()) << where;
    EXPECT_EQ(a.PutE(), b.PutE()) << where;
    EXPECT_EQ(a.PutX(), b.PutX()) << where;
}

}  // namespace

// Every form against the spectrum's own in-place operation on a copy.
TEST(ArrayMatrixArithmetic, EachSpectrumAsTheSpectrumOperation) {
    // One row ties together three forms of an operation; onSpectrum supplies the reference result,
    // so its operands must match those of the other two.
    struct Case {
        const char* name;
        std::function<ElementContainerArray(const ElementContainerArray&)> onArray;
        std::function<ElementContainerMatrix(const ElementContainerMatrix&)> onMatrix;
        std::function<void(ElementContainer&)> onSpectrum;
    };
    // The pair lambdas capture this by reference, so it has to outlive the table. Their reference
    // operations repeat 2.0 and 0.1 as literals, and both places must change together.
    const std::pair<Double, Double> p(2.0, 0.1);
    const std::vector<Case> cases = {
        {"Mul d", [](const ElementContainerArray& a) { return a.Mul(2.0); },
         [](const ElementContainerMatrix& m) { return m.Mul(2.0); }, [](ElementContainer& e) { e.MulMySelf(2.0); }},
        {"Mul d e", [](const ElementContainerArray& a) { return a.Mul(2.0, 0.1); },
         [](const ElementContainerMatrix& m) { return m.Mul(2.0, 0.1); },
         [](ElementContainer& e) { e.MulMySelf(2.0, 0.1); }},
        {"Mul pair", [&](const ElementContainerArray& a) { return a.Mul(p); },
         [&](const ElementContainerMatrix& m) { return m.Mul(p); }, [](ElementContainer& e) { e.MulMySelf(2.0, 0.1); }},
        {"Plus d", [](const ElementContainerArray& a) { return a.Plus(-1.5); },
         [](const ElementContainerMatrix& m) { return m.Plus(-1.5); }, [](ElementContainer& e) { e.PlusMySelf(-1.5); }},
        {"Plus d e", [](const ElementContainerArray& a) { return a.Plus(1.0, 0.3); },
         [](const ElementContainerMatrix& m) { return m.Plus(1.0, 0.3); },
         [](ElementContainer& e) { e.PlusMySelf(1.0, 0.3); }},
        {"Plus pair", [&](const ElementContainerArray& a) { return a.Plus(p); },
         [&](const ElementContainerMatrix& m) { return m.Plus(p); }, [](ElementContainer& e) { e.PlusMySelf(2.0, 0.1); }},
        {"Pow", [](const ElementContainerArray& a) { return a.Pow(2.0); },
         [](const ElementContainerMatrix& m) { return m.Pow(2.0); }, [](ElementContainer& e) { e.PowMySelf(2.0); }},
    };
    for (const Case& c : cases) {
        const ElementContainerArray a = ArrayOf(3);
        const ElementContainerMatrix m = MatrixOf(2, 3);
        ElementContainerArray ra = c.onArray(a);
        ElementContainerMatrix rm = c.onMatrix(m);
        // Sizes are asserted fatally because the loop below dereferences elements by index.
        ASSERT_EQ(ra.PutSize(), 3u) << c.name;
        ASSERT_EQ(rm.PutSize(), 2u) << c.name;
        EXPECT_EQ(ra.PutHeader().PutInt4("DETID"), 4) << c.name;
        EXPECT_EQ(rm.PutHeader().PutInt4("RUN"), 9) << c.name;
        for (UInt4 i = 0; i < 3; ++i) {
            ElementContainer expected = Spectrum(i + 1);
            c.onSpectrum(expected);
            ExpectSame(*ra(i), expected, std::string(c.name) + " array spectrum " + std::to_string(i));
            ExpectSame(*rm(1, i), expected, std::string(c.name) + " matrix spectrum " + std::to_string(i));
            ExpectSame(*a(i), Spectrum(i + 1), std::string(c.name) + " source unchanged");
            ExpectSame(*m(0, i), Spectrum(i + 1), std::string(c.name) + " source unchanged");
        }
    }
    // A value with a separate error and the same two numbers as a pair must give equal errors.
    EXPECT_EQ(ArrayOf(1).Mul(2.0, 0.1)(0)->PutE(), ArrayOf(1).Mul(std::make_pair(2.0, 0.1))(0)->PutE());
}

TEST(ArrayMatrixArithmetic, InPlaceFormsReturnThemselves) {
    ElementContainerArray a = ArrayOf(2);
    // Comparing addresses proves that the chain returns the array itself rather than a copy.
    // Spectrum 1 goes from (2, 4) to (4, 8) and then to (5, 9).
    EXPECT_EQ(&a.MulMySelf(2.0).PlusMySelf(1.0), &a);
    EXPECT_EQ(a(1)->PutY(), (Vec{5, 9}));
    EXPECT_EQ(&a.PowMySelf(2.0), &a);
    // Spectrum 0 was (3, 5) after the first chain, and squaring gives (9, 25).
    EXPECT_EQ(a(0)->PutY(), (Vec{9, 25}));

    ElementContainerMatrix m = MatrixOf(2, 1);
    // The added constant has zero error, so only the factor 3 changes the errors: (0.5, 1.0)
    // becomes (1.5, 3.0), while y goes from (1, 2) to (4, 7).
    EXPECT_EQ(&m.MulMySelf(3.0).PlusMySelf(std::make_pair(1.0, 0.0)), &m);
    EXPECT_EQ(m(1, 0)->PutY(), (Vec{4, 7}));
    EXPECT_EQ(m(1, 0)->PutE(), (Vec{1.5, 3.0}));

    // With no spectra to work on, the result must still be an array carrying the source's header.
    ElementContainerArray empty;
    empty.AddToHeader("K", 1);
    ElementContainerArray r = empty.Mul(2.0);
    EXPECT_EQ(r.PutSize(), 0u);
    EXPECT_EQ(r.PutHeader().PutInt4("K"), 1);
}

namespace {

ElementContainer Weighted(Double y, Double e) {
    ElementContainer ec;
    ec.Add("x", Vec{0, 1, 2});
    ec.Add("y", Vec{y, y + 1});
    ec.Add("e", Vec{e, e});
    ec.SetKeys("x", "y", "e");
    return ec;
}

}  // namespace

TEST(ArrayMatrixArithmetic, MergeWithWeightPairsChildrenByIndex) {
    ElementContainerArray a = ArrayOf(0);
    ElementContainerArray b;
    b.AddToHeader("OTHER", 1);
    for (int i = 0; i < 3; ++i) {
        a.Add(Weighted(i, 1.0));
        b.Add(Weighted(10 + i, 2.0));
    }
    ElementContainerArray merged = a.MergeWithWeight(b);
    ASSERT_EQ(merged.PutSize(), 3u);
    EXPECT_EQ(merged.PutHeader().PutInt4("DETID"), 4);
    // The merged header comes from the left operand only; a count of 0 means the key is absent.
    EXPECT_EQ(merged.PutHeaderPointer()->CheckKey("OTHER"), 0u);
    for (UInt4 i = 0; i < 3; ++i) {
        // Weights 1 and 1/4: (y + (10 + y) / 4) / 1.25.
        const Double y = i;
        // For i = 2 this is (2 + 12 / 4) / 1.25 = 4.
        EXPECT_DOUBLE_EQ(merged(i)->PutY()[0], (y + (10 + y) / 4) / 1.25) << i;
        EXPECT_DOUBLE_EQ(merged(i)->PutE()[0], 1.0 / std::sqrt(1.25)) << i;
        ExpectSame(*merged(i), a(i)->MergeWithWeight(*b(i)), "spectrum " + std::to_string(i));
    }
    EXPECT_EQ(a(2)->PutY(), (Vec{2, 3}));  // both arrays unchanged
    EXPECT_EQ(b(2)->PutY(), (Vec{12, 13}));

    // A spectrum without partner is taken over as it is, after the list's line.
    b.EraseElement(2);
    // Declared outside the lambda so that the merged array is still available once the output has
    // been captured. Only index 2 lacks a partner, hence exactly one message line.
    ElementContainerArray shortMerge;
    EXPECT_EQ(kolta_test::Captured([&] { shortMerge = a.MergeWithWeight(b); }),
              "The argument is too large to return the pointer at NeutronVector::get()\n");
    ASSERT_EQ(shortMerge.PutSize(), 3u);
    ExpectSame(*shortMerge(2), *a(2), "unpaired spectrum");

    ElementContainerMatrix ma, mb;
    ma.AddToHeader("RUN", 1);
    ma.Add(a);
    mb.Add(b);
    // The right matrix holds one array more than the left; the result keeps the left's size of 1.
    mb.Add(b);
    ElementContainerMatrix mm = ma.MergeWithWeight(mb);
    ASSERT_EQ(mm.PutSize(), 1u);
    EXPECT_EQ(mm.PutHeader().PutInt4("RUN"), 1);
    EXPECT_EQ(mm(0)->PutHeader().PutInt4("DETID"), 4);
    ExpectSame(*mm(0, 1), a(1)->MergeWithWeight(*b(1)), "matrix spectrum 1");
}

TEST(ArrayMatrixArithmetic, AllSumAddsEverySpectrumOnce) {
    ElementContainerMatrix one;
    ElementContainerArray single;
    single.Add(Weighted(3, 0.5));
    one.Add(single);
    ElementContainer res = Weighted(0, 0);
    // Weighted(0, 0) has y (0, 1), so y is overwritten to give a sum that starts at zero in both
    // bins.
    res.Replace("y", Vec{0, 0});
    res.SetKeys("x", "y", "e");
    one.AllSum(res);
    EXPECT_EQ(res.PutY(), (Vec{3, 4}));
    EXPECT_EQ(res.PutE(), (Vec{0.5, 0.5}));

    ElementContainerMatrix m = MatrixOf(2, 3);  // y of spectrum i: (i+1, 2i+2)
    // Multiplying by zero gives a fresh zero start with the same bins and keys.
    ElementContainer sum = res.Mul(0.0);
    m.AllSum(sum);
    // Two arrays of scales 1, 2 and 3 give 2 * 6 = 12 in the first bin and twice that in the
    // second. Errors add in quadrature, six times 0.5² under the root.
    EXPECT_EQ(sum.PutY(), (Vec{12, 24}));
    EXPECT_DOUBLE_EQ(sum.PutE()[0], std::sqrt(6 * 0.25));
    EXPECT_EQ(m(1, 2)->PutY(), (Vec{3, 6}));
}
