/*
 * Small arrays and matrices with known values go through ArrayOperation, and the results, errors,
 * header masks, units and messages are compared with numbers worked out by hand. Calculate writes
 * into its left operand and answers with a Bool, so a test builds new operands wherever it needs
 * the starting values again. A refusal is read from captured standard output and compared as a
 * whole, which makes the exact text and the number of lines part of what is held fixed. The two
 * local builders give children that differ by their index, so a result that landed on the wrong
 * child shows up.
 */
#include "facility/slicing/ArrayOperation.hh"
#include "facility/slicing/tests/SlicingTestSupport.hh"

#include "facility/tests/FacilityTestSupport.hh"

#include <cmath>
#include <functional>

using namespace slicing_test;

namespace {

// Children with y = [5 + k, 7 + k], e = [1, 1].
ElementContainerArray Array(size_t n) {
    // Three X edges go with two values. With n = 0 the array is empty but usable, and one test
    // fills such an array by hand.
    ElementContainerArray a;
    for (size_t k = 0; k < n; ++k) a.Add(Spectrum({0, 1, 2}, {5.0 + k, 7.0 + k}, {1, 1}));
    return a;
}

// All the arrays are alike, so m(i, k) depends on k only. A test that has to tell the arrays apart
// needs an operand that differs from array to array.
ElementContainerMatrix Matrix(size_t arrays, size_t children) {
    ElementContainerMatrix m;
    for (size_t i = 0; i < arrays; ++i) m.Add(Array(children));
    return m;
}

}  // namespace

// Adding or subtracting a plain number leaves the error at 1, while a factor scales it along with
// the value: 5 * 2 = 10 with error 1 * 2 = 2, and 5 / 2 = 2.5 with error 0.5.
TEST(ArrayOperation, ScalarOperatorsFollowTheOperatorTable) {
    struct Case {
        const char* op;
        Double v;
        Vec y, e;
    } cases[] = {
        {"+", 1.0, {6, 8}, {1, 1}},
        {"-", 3.0, {2, 4}, {1, 1}},
        {"*", 2.0, {10, 14}, {2, 2}},
        {"/", 2.0, {2.5, 3.5}, {0.5, 0.5}},
    };
    ArrayOperation op;
    for (const Case& c : cases) {
        ElementContainerArray a = Array(1);
        EXPECT_TRUE(op.Calculate(&a, c.op, c.v)) << c.op;
        ExpectVec(a(0)->PutY(), c.y, std::string("y ") + c.op);
        ExpectVec(a(0)->PutE(), c.e, std::string("e ") + c.op);
        // Child 0 of the second array starts from the same [5, 7] as the array case, so the same
        // expected values apply. Reading array 1 shows that the work goes on past the first array.
        ElementContainerMatrix m = Matrix(2, 1);
        EXPECT_TRUE(op.Calculate(&m, c.op, c.v)) << c.op;
        ExpectVec(m(1, 0)->PutY(), c.y, std::string("matrix y ") + c.op);
    }
}

// A plain number is divided as it stands, so 5 / 0 becomes infinite and the call still succeeds. A
// zero bin in a spectrum operand is treated differently: there the quotient is set to 0.
TEST(ArrayOperation, DivisionByZeroIsNotRefused) {
    ArrayOperation op;
    ElementContainerArray a = Array(1);
    EXPECT_TRUE(op.Calculate(&a, "/", 0.0));
    EXPECT_TRUE(std::isinf(a(0)->PutY()[0]));
}

// Each case breaks one condition only. The list for "add" has three values for three children, so
// nothing but the operator can be refused, and " +" shows that a blank is not trimmed off. The two
// size cases offer two values or two children against three.
TEST(ArrayOperation, RefusalsPrintOneLineAndChangeNothing) {
    ArrayOperation op;
    struct Case {
        const char* name;
        std::function<Bool(ElementContainerArray&)> call;
        const char* line;
    } cases[] = {
        {"leading blank", [&](ElementContainerArray& a) { return op.Calculate(&a, " +", 1.0); },
         "ArrayOperation>> Unavailable operator\n"},
        {"word", [&](ElementContainerArray& a) { return op.Calculate(&a, "add", Vec{1, 1, 1}); },
         "ArrayOperation>> Unavailable operator\n"},
        {"short list", [&](ElementContainerArray& a) { return op.Calculate(&a, "+", Vec{1, 1}); },
         "ArrayOperation>> Size error\n"},
        {"array sizes", [&](ElementContainerArray& a) {
             ElementContainerArray r = Array(2);
             return op.Calculate(&a, "+", &r);
         },
         "ArrayOperation>> Size error\n"},
    };
    for (const Case& c : cases) {
        ElementContainerArray a = Array(3);
        // Starting from true means that the later EXPECT_FALSE can pass only if the call really
        // returned false.
        Bool ok = true;
        EXPECT_EQ(Stdout([&] { ok = c.call(a); }), c.line) << c.name;
        EXPECT_FALSE(ok) << c.name;
        for (size_t k = 0; k < 3; ++k) ExpectVec(a(k)->PutY(), {5.0 + k, 7.0 + k}, c.name);
    }
}

// Children 0 and 1 are usable, child 2 has no keys, and the message counts from zero. Child 0
// comes before the bad one and still keeps [5, 7], so the keys of the children have to be tested
// before the first value is changed.
TEST(ArrayOperation, KeyErrorNamesTheFirstFailingChildAndChangesNone) {
    ArrayOperation op;
    ElementContainerArray a = Array(2);
    a.Add(ElementContainer());
    a.Add(Spectrum({0, 1, 2}, {1, 1}, {1, 1}));
    Bool ok = true;
    EXPECT_EQ(Stdout([&] { ok = op.Calculate(&a, "*", 2.0); }), "ArrayOperation>> Key error: left operand [2]\n");
    EXPECT_FALSE(ok);
    ExpectVec(a(0)->PutY(), {5, 7}, "first child untouched");

    ElementContainerMatrix m = Matrix(2, 2);
    // The added container is the third child of array 1, hence the position [1, 2].
    m(1)->Add(ElementContainer());
    EXPECT_EQ(Stdout([&] { ok = op.Calculate(&m, "+", 1.0); }),
              "ArrayOperation>> Key error: left operand [1, 2]\n");
    EXPECT_FALSE(ok);
}

// Both operands are unusable here, so the message tells which one is looked at first: the right
// operand when the target is a matrix, the left when it is an array.
TEST(ArrayOperation, SpectrumOperandKeyChecksComeInTheirOrder) {
    ArrayOperation op;
    ElementContainer none;
    ElementContainerArray a = Array(1);
    a.Add(ElementContainer());
    ElementContainerMatrix m;
    m.Add(a);
    EXPECT_EQ(Stdout([&] { op.Calculate(&m, "+", &none); }), "ArrayOperation>> Key error: right operand\n");
    EXPECT_EQ(Stdout([&] { op.Calculate(&a, "+", &none); }), "ArrayOperation>> Key error: left operand [1]\n");
}

// Errors add in quadrature: sqrt(1 * 1 + 2 * 2) = sqrt(5) in both bins, whatever the child.
TEST(ArrayOperation, SpectrumOperandCombinesBinByBinWithQuadratureErrors) {
    ArrayOperation op;
    ElementContainerArray a = Array(3);
    ElementContainer r = Spectrum({0, 1, 2}, {1, 2}, {2, 2});
    ASSERT_TRUE(op.Calculate(&a, "+", &r));
    for (size_t k = 0; k < 3; ++k) {
        ExpectVec(a(k)->PutY(), {6.0 + k, 9.0 + k}, "sum");
        ExpectVec(a(k)->PutE(), {std::sqrt(5.0), std::sqrt(5.0)}, "error");
    }
    ExpectVec(r.PutY(), {1, 2}, "right operand untouched");
}

// A nonzero mask on the right is copied with its value, so 2 stays 2. A right mask of 0, or none,
// does not clear a 1 on the left, and no key appears when neither side has one.
TEST(ArrayOperation, MaskTakeoverTable) {
    struct Case {
        int left;   // -1: no key
        int right;  // -1: no key
        int want;   // -1: no key
    } cases[] = {{-1, 1, 1}, {0, 1, 1}, {1, 0, 1}, {0, 0, 0}, {-1, 2, 2}, {1, -1, 1}, {-1, -1, -1}};
    ArrayOperation op;
    for (const Case& c : cases) {
        ElementContainer l = Spectrum({0, 1}, {1}, {1}), r = Spectrum({0, 1}, {1}, {1});
        if (c.left >= 0) l.AddToHeader("MASKED", c.left);
        if (c.right >= 0) r.AddToHeader("MASKED", c.right);
        op.TakeoverMask(&l, &r);
        const std::string name = std::to_string(c.left) + "," + std::to_string(c.right);
        if (c.want < 0) {
            EXPECT_EQ(l.PutHeaderPointer()->CheckKey("MASKED"), 0u) << name;
        } else {
            EXPECT_EQ(l.PutHeaderPointer()->PutInt4("MASKED"), c.want) << name;
        }
    }
}

TEST(ArrayOperation, SpectrumOperandHandsItsMaskToEveryChild) {
    ArrayOperation op;
    ElementContainerArray a = Array(4);
    ElementContainer r = Spectrum({0, 1, 2}, {1, 1}, {1, 1});
    r.AddToHeader("MASKED", 1);
    ASSERT_TRUE(op.Calculate(&a, "*", &r));
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(a(k)->PutHeaderPointer()->PutInt4("MASKED"), 1) << k;
    // The mask of a spectrum operand goes to the children only; the header of the array stays
    // without the key.
    EXPECT_EQ(a.PutHeaderPointer()->CheckKey("MASKED"), 0u);
}

// The right side is masked at three levels: the matrix, array 0 and child (1, 1). Only the first
// and the last reach the left side, and the key on array 0 is not passed on.
TEST(ArrayOperation, MatrixWithMatrixTakesOverAtMatrixAndChildLevelOnly) {
    ArrayOperation op;
    ElementContainerMatrix l = Matrix(2, 2), r = Matrix(2, 2);
    r.AddToHeader("MASKED", 1);
    r(0)->AddToHeader("MASKED", 1);
    r(1, 1)->AddToHeader("MASKED", 1);
    ASSERT_TRUE(op.Calculate(&l, "-", &r));
    EXPECT_EQ(l.PutHeaderPointer()->PutInt4("MASKED"), 1);
    EXPECT_EQ(l(0)->PutHeaderPointer()->CheckKey("MASKED"), 0u);
    EXPECT_EQ(l(1, 1)->PutHeaderPointer()->PutInt4("MASKED"), 1);
    ExpectVec(l(1, 1)->PutY(), {0, 0}, "difference");
}

// Two arrays of size 0 agree in size, so the call succeeds, and the header mask is carried over
// although there is no child to work on.
TEST(ArrayOperation, EmptyArraysPassAndStillTakeOverTheMask) {
    ArrayOperation op;
    ElementContainerArray l, r;
    r.AddToHeader("MASKED", 1);
    EXPECT_TRUE(op.Calculate(&l, "+", &r));
    EXPECT_EQ(l.PutHeaderPointer()->PutInt4("MASKED"), 1);
    EXPECT_TRUE(op.Calculate(&l, "*", 3.0));
}

// With false the list holds one value per array, with true one value per child. So m(1, 0) is [5,
// 7] + 2, while t(1, 0) is [5, 7] + 1.
TEST(ArrayOperation, ValueListDirections) {
    ArrayOperation op;
    ElementContainerMatrix m = Matrix(2, 2);
    ASSERT_TRUE(op.Calculate(&m, "+", Vec{1, 2}, false));
    ExpectVec(m(0, 1)->PutY(), {7, 9}, "array 0 gets 1");
    ExpectVec(m(1, 0)->PutY(), {7, 9}, "array 1 gets 2");
    ElementContainerMatrix t = Matrix(2, 2);
    ASSERT_TRUE(op.Calculate(&t, "+", Vec{1, 2}, true));
    ExpectVec(t(1, 0)->PutY(), {6, 8}, "child 0 gets 1");
    ExpectVec(t(1, 1)->PutY(), {8, 10}, "child 1 gets 2");
    // Two values would fit the two arrays, but with true they are measured against the three
    // children and refused.
    ElementContainerMatrix s = Matrix(2, 3);
    EXPECT_EQ(Stdout([&] { EXPECT_FALSE(op.Calculate(&s, "+", Vec{1, 2}, true)); }), "ArrayOperation>> Size error\n");
}

TEST(ArrayOperation, ArrayOperandDirectionsAndListOfLists) {
    ArrayOperation op;
    ElementContainerArray r;
    r.Add(Spectrum({0, 1, 2}, {1, 1}, {0, 0}));
    r.Add(Spectrum({0, 1, 2}, {2, 2}, {0, 0}));
    ElementContainerMatrix m = Matrix(2, 2);
    ASSERT_TRUE(op.Calculate(&m, "*", &r, true));
    ExpectVec(m(1, 1)->PutY(), {12, 16}, "child 1 times right child 1");
    // With false the right children are matched to the arrays, so three children per array do no
    // harm: f(1, 2) = [7, 9] * 2 = [14, 18].
    ElementContainerMatrix f = Matrix(2, 3);
    ASSERT_TRUE(op.Calculate(&f, "*", &r, false));
    ExpectVec(f(1, 2)->PutY(), {14, 18}, "array 1 times right child 1");

    ElementContainerMatrix l = Matrix(2, 2);
    // The outer list runs over the arrays and the inner one over the children: l(1, 1) = [6, 8] -
    // 4 = [2, 4]. One inner list that is too short is enough for a refusal.
    ASSERT_TRUE(op.Calculate(&l, "-", std::vector<Vec>{{1, 2}, {3, 4}}));
    ExpectVec(l(1, 1)->PutY(), {2, 4}, "list 1, value 1");
    EXPECT_EQ(Stdout([&] { EXPECT_FALSE(op.Calculate(&l, "-", std::vector<Vec>{{1, 2}, {3}})); }),
              "ArrayOperation>> Size error\n");
}

// The tolerance is 0, so both runs must agree to the last bit. Child 0 has a zero divisor in its
// first bin, which takes that branch through both runs as well.
TEST(ArrayOperation, SameResultOnOneAndTwoThreads) {
    ElementContainerArray r;
    for (size_t k = 0; k < 50; ++k) r.Add(Spectrum({0, 1, 2, 3}, {1.0 * k, 2, 3}, {0.5, 0.5, 0.5}));
    ElementContainerArray a = Array(0);
    for (size_t k = 0; k < 50; ++k) a.Add(Spectrum({0, 1, 2, 3}, {2, 1.0 * k, 4}, {1, 1, 1}));
    // The copy has to be taken before the first division, which overwrites a.
    ElementContainerArray b(a);
    {
        yxa_test::EnvVar env("YXA_MULTH", "1");
        ArrayOperation one;
        ASSERT_TRUE(one.Calculate(&a, "/", &r));
        env.Set("2");
        ArrayOperation two;
        ASSERT_TRUE(two.Calculate(&b, "/", &r));
    }
    for (size_t k = 0; k < 50; ++k) ExpectVec(a(k)->PutY(), b(k)->PutY(), "child " + std::to_string(k), 0.0);
}

// Bin 0 gives 4 / 2 = 2 with error sqrt((1 * 2)^2 + (4 * 1)^2) / 2^2. Bin 1 was masked on the
// left, yet the zero divisor replaces its error by 1.
TEST(ArrayOperation, SpectrumOnTheSameGridKeepsMasksZeroDivisorsAndUnits) {
    ArrayOperation op;
    ElementContainerArray a;
    a.Add(Spectrum({0, 1, 2, 3}, {4, 6, 8}, {1, -1, 2}));
    ElementContainer r = Spectrum({0, 1, 2, 3}, {2, 0, 4}, {1, 1, -1});
    std::vector<Double>* lentY = a(0)->PutP("Y");
    ASSERT_TRUE(op.Calculate(&a, "/", &r));
    ExpectVec(a(0)->PutY(), {2, 0, 2}, "quotient; a zero divisor gives 0");
    EXPECT_NEAR(a(0)->PutE()[0], std::sqrt(4.0 + 16.0) / 4.0, 1e-12);
    EXPECT_EQ(a(0)->PutE()[1], 1.0) << "a zero divisor gives error 1, unmasked";
    EXPECT_LT(a(0)->PutE()[2], 0.0) << "a masked bin of the right operand stays masked";
    EXPECT_EQ(a(0)->PutUnit("Y"), "None");
    EXPECT_EQ(a(0)->PutUnit("X"), "xu");
    // The vector is refilled in place, so a pointer obtained before the call still refers to the
    // result.
    EXPECT_EQ(lentY, a(0)->PutP("Y"));

    ElementContainerArray b;
    b.Add(Spectrum({0, 1, 2}, {1, 2}, {1, 1}));
    ElementContainer s = Spectrum({0, 1, 2}, {3, 4}, {1, 1});
    ASSERT_TRUE(op.Calculate(&b, "*", &s));
    EXPECT_EQ(b(0)->PutUnit("Y"), "yu*yu");
    // The left unit is by now "yu*yu" and the right one "yu", and the sum is accepted all the
    // same: 1 * 3 + 3 = 6 and 2 * 4 + 4 = 12.
    ASSERT_TRUE(op.Calculate(&b, "+", &s));
    ExpectVec(b(0)->PutY(), {6, 12}, "sum after the product");
}
