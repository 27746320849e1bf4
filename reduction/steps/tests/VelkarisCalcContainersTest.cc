/*
 * Checks c1*A op c2*B, with op one of +, -, * and /, on single containers, arrays and matrices.
 * CalcContainers is called in three families of overloads: some fill a target and return a bool,
 * some raise the operands to a power first, and some return the result. Small helpers build
 * spectra with known values, the call runs, often inside LogOf so that its messages can be
 * compared, and values, errors, headers and sizes are then read back. A negative stored error is a
 * mark that the filling forms carry into the result and the power forms drop. After a refusal the
 * tests also look at what is left in the target.
 */
#include "reduction/steps/VelkarisCalcContainers.hh"

#include "reduction/steps/tests/StepsTestData.hh"

#include <gtest/gtest.h>

#include <cmath>

using namespace steps_test;

namespace {

// Histogram data: x holds bin edges 0, 1, ..., n, one more than the y values, so y {3} comes with
// x {0, 1}. The size checks below rely on that extra edge.
ElementContainer Hist(const Vec& y, const Vec& e) {
    Vec x(y.size() + 1);
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<Double>(i);
    return Pixel(x, y, e, 0, "Energy");
}

// Point data: x is exactly as long as y, and the three vectors get names of their own, so a
// calculation that assumed n + 1 edges or fixed key names would show up.
ElementContainer Points(const Vec& y, const Vec& e) {
    Vec x(y.size());
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<Double>(i);
    ElementContainer ec;
    ec.Add("Q", x, "1/Ang");
    ec.Add("S", y, "arb");
    ec.Add("dS", e, "arb");
    ec.SetKeys("Q", "S", "dS");
    return ec;
}

// Array j of the matrix gets the containers of arrays[j]. The inner lists may differ in length,
// which the refusal tests use to make operands whose shapes disagree in one place.
ElementContainerMatrix MatrixOf(const std::vector<std::vector<ElementContainer> >& arrays) {
    ElementContainerMatrix m;
    for (size_t j = 0; j < arrays.size(); ++j) m.Add(Detector(static_cast<Int4>(j), arrays[j]));
    return m;
}

}  // namespace

// The text must match an operator completely to get its code from 1 to 4. A blank before or after
// it, a doubled sign or a word gives 0, so nothing is trimmed or read as a prefix.
TEST(VelkarisCalcContainers, CheckOperator) {
    VelkarisCalcContainers cc;
    const std::pair<std::string, UInt4> cases[] = {{"+", 1}, {"-", 2}, {"*", 3}, {"/", 4}, {"", 0},
                                                   {" +", 0}, {"+ ", 0}, {"plus", 0}, {"%", 0}, {"++", 0}};
    for (const auto& c : cases) EXPECT_EQ(cc.CheckOperator(c.first), c.second) << "'" << c.first << "'";
}

TEST(VelkarisCalcContainers, FillingBinRules) {
    // One bin: (op, c1, yA, eA, c2, yB, eB) -> (y, e).
    struct Case { std::string op; Double c1, yA, eA, c2, yB, eB, y, e; };
    // The first row gives y = 2*3 + 1*4 = 10 and e = sqrt((2*1)^2 + (1*2)^2) = sqrt(8). For a
    // quotient such as 6/2 the error is sqrt((1*2)^2 + (6*1)^2) / 2^2 = sqrt(40)/4. A denominator
    // of zero, from c2 = 0 or from yB = -0.0, gives y = 0 and e = -1 instead of an infinity.
    const Case cases[] = {
        {"+", 2, 3, 1, 1, 4, 2, 10, std::sqrt(8.0)},
        {"-", 1, 3, -1, 2, 4, 0.5, -5, -std::sqrt(2.0)},
        {"*", 2, 3, 1, 1, 4, 2, 24, std::sqrt(144.0 + 64.0)},
        // a coefficient's sign marks nothing
        {"*", -1, 3, 1, 1, 4, 2, -12, std::sqrt(36.0 + 16.0)},
        {"+", -1, 3, 1, 1, 4, 2, 1, std::sqrt(5.0)},
        // a stored negative error marks every operator
        {"*", 1, 3, 1, 1, 4, -2, 12, -std::sqrt(36.0 + 16.0)},
        {"/", 1, 6, -1, 1, 2, 1, 3, -std::sqrt(36.0 + 4.0) / 4.0},
        {"/", 1, 6, 1, 2, 3, 1, 1, std::sqrt(144.0 + 36.0) / 36.0},
        {"/", 1, 6, 1, 0, 3, 1, 0, -1},
        {"/", 1, 6, 1, 1, -0.0, 1, 0, -1},
        // a marked operand keeps the result marked when the error comes out 0
        {"*", 1, 3, -1, 1, 0, 0, 0, -1e-32},
        {"+", 0, 2, -1, 0, 3, 1, 0, -1e-32},
    };
    VelkarisCalcContainers cc;
    for (const Case& c : cases) {
        const std::string name = c.op + " c1=" + std::to_string(c.c1) + " eA=" + std::to_string(c.eA);
        // Kind 0 runs the array form and kind 1 the matrix form on the same numbers, so both must
        // follow one set of bin rules.
        for (int kind = 0; kind < 2; ++kind) {
            ElementContainerArray A, B, T;
            A.Add(Hist({c.yA}, {c.eA}));
            B.Add(Hist({c.yB}, {c.eB}));
            ElementContainerMatrix mA, mB, mT;
            mA.Add(A);
            mB.Add(B);
            // Points into T or mT, which both live until the end of this pass, so the checks below
            // can be shared by the two forms.
            ElementContainer* r = NULL;
            if (kind == 0) {
                ASSERT_TRUE(cc.CalcContainers(&T, c.c1, &A, c.op, c.c2, &B)) << name;
                r = T(0);
            } else {
                ASSERT_TRUE(cc.CalcContainers(&mT, c.c1, &mA, c.op, c.c2, &mB)) << name;
                r = mT(0, 0);
            }
            ASSERT_NE(r, nullptr) << name;
            EXPECT_NEAR(r->PutY()[0], c.y, 1e-12) << name;
            EXPECT_NEAR(r->PutE()[0], c.e, 1e-12) << name;
            // The sign needs a check of its own: for an expected -1e-32 the tolerance of 1e-12
            // above would also accept +0, and a lost mark would go unnoticed.
            EXPECT_EQ(r->PutE()[0] < 0.0, c.e < 0.0) << name << ": the mark";
            EXPECT_EQ(r->PutX(), Vec({0, 1})) << name;
        }
    }
}

// Covers what goes along with the numbers: lengths, units, vectors besides x, y and error, and
// headers. The matrix and array forms differ here, since one keeps the additional vectors and the
// other does not.
TEST(VelkarisCalcContainers, FillingShapesOthersAndHeaders) {
    VelkarisCalcContainers cc;
    Vec y(100, 2.0), e(100, 1.0);
    ElementContainer h = Hist(y, e);
    h.Add("Extra", Vec{7, 8}, "K");
    h.AddToHeader("MASKED", 0);
    ElementContainerMatrix A = MatrixOf({{h, h}}), B = MatrixOf({{h, h}}), T;
    T.AddToHeader("KEEP", 1);
    // The tag is set on array 0 of operand A and is expected on array 0 of the result, while KEEP
    // belongs to the target matrix itself and has to survive the fill.
    A(0)->AddToHeader("TAG", "a");
    ASSERT_TRUE(cc.CalcContainers(&T, 1.0, &A, "+", 1.0, &B));
    EXPECT_EQ(T.PutHeaderPointer()->PutInt4("KEEP"), 1) << "target header stays";
    EXPECT_EQ(T(0)->PutHeaderPointer()->PutString("TAG"), "a");
    // 100 bins need 101 edges, and each y value is 1*2 + 1*2 = 4.
    EXPECT_EQ(T(0, 1)->PutX().size(), 101u);
    EXPECT_EQ(T(0, 1)->PutY(), Vec(100, 4.0));
    EXPECT_EQ(T(0, 1)->Put("Extra"), Vec({7, 8})) << "matrix form keeps other vectors";
    EXPECT_EQ(T(0, 1)->PutUnit("Extra"), "K");
    EXPECT_EQ(T(0, 1)->PutUnit("Intensity"), "counts");

    ElementContainerArray aA, aB, aT;
    aA.Add(h);
    aB.Add(h);
    ASSERT_TRUE(cc.CalcContainers(&aT, 1.0, &aA, "-", 1.0, &aB));
    EXPECT_EQ(aT(0)->CheckKey("Extra"), 0u) << "array form drops other vectors";

    // point data keep all n values
    ElementContainerArray pA, pB, pT;
    pA.Add(Points(Vec(100, 3.0), Vec(100, 1.0)));
    pB.Add(Points(Vec(100, 1.0), Vec(100, 1.0)));
    ASSERT_TRUE(cc.CalcContainers(&pT, 1.0, &pA, "*", 2.0, &pB));
    EXPECT_EQ(pT(0)->PutX().size(), 100u);
    // Each point is (1*3) * (2*1) = 6. The result takes over the key names of the operands, here S
    // for y, and x stays at 100 values because points have no closing edge.
    EXPECT_EQ(pT(0)->PutY(), Vec(100, 6.0));
    EXPECT_EQ(pT(0)->PutYKey(), "S");

    // Two matrices without arrays are valid operands. The call succeeds and the array that eT held
    // before is gone, so a caller can't take leftover contents for a result.
    ElementContainerMatrix e1, e2, eT = MatrixOf({{h}});
    ASSERT_TRUE(cc.CalcContainers(&eT, 1.0, &e1, "+", 1.0, &e2));
    EXPECT_EQ(eT.PutSize(), 0u);
}

// Two kinds of refusal are told apart. Faults that show up before the calculation, such as counts,
// operator or target, leave the target as it was; a fault met inside the data stops the work and
// leaves the arrays finished so far.
TEST(VelkarisCalcContainers, FillingRefusals) {
    VelkarisCalcContainers cc;
    ElementContainer h = Hist({1, 2}, {1, 1});
    ElementContainer longer = Hist({1, 2, 3}, {1, 1, 1});
    std::vector<ElementContainer> six(6, h), sixBad(6, h);
    sixBad[5] = longer;
    // The operands agree in the number of arrays and in the containers per array, and differ in
    // the last container of the last array, so the mismatch is met as late as possible.
    ElementContainerMatrix A = MatrixOf({six, six, six}), B = MatrixOf({six, six, sixBad});
    ElementContainerMatrix T = MatrixOf({{h}, {h}, {h}, {h}});
    auto log = LogOf([&] { EXPECT_FALSE(cc.CalcContainers(&T, 1.0, &A, "+", 1.0, &B)); });
    // The message gives the array index and then the container index, both counted from 0: array
    // 2, container 5.
    EXPECT_TRUE(Contains(log, "CalcContainers >> ECM(2,5) sizes are different"));
    // The target started with four arrays. Arrays 0 and 1 were completed before the mismatch, so
    // two remain, and neither the old contents nor a half-filled third array is left.
    ASSERT_EQ(T.PutSize(), 2u) << "only completed arrays stay";
    EXPECT_EQ(T(1)->PutSize(), 6u);

    // count before operator; target untouched
    ElementContainerMatrix two = MatrixOf({six, six});
    T = MatrixOf({{h}});
    // Both the count (3 against 2) and the operator are wrong here. The log is compared as a
    // whole, so the operator must not be reported as well.
    log = LogOf([&] { EXPECT_FALSE(cc.CalcContainers(&T, 1.0, &A, "x", 1.0, &two)); });
    EXPECT_EQ(log, std::vector<std::string>({"ERROR : CalcContainers >> ECM sizes are dirrerent"}));
    // With A on both sides the counts agree, so the operator is what gets refused. An object may
    // be both operands as long as it isn't the target.
    log = LogOf([&] { EXPECT_FALSE(cc.CalcContainers(&T, 1.0, &A, "x", 1.0, &A)); });
    EXPECT_TRUE(Contains(log, "CalcContainers >> operator is invalid."));
    EXPECT_EQ(T.PutSize(), 1u);

    // the target as operand is refused before anything is freed
    EXPECT_FALSE(cc.CalcContainers(&A, 1.0, &A, "+", 1.0, &B));
    EXPECT_EQ(A.PutSize(), 3u);
    EXPECT_EQ(A(0, 0)->PutY(), Vec({1, 2}));

    // y or error vectors shorter than the x grid are refused, nothing read past
    ElementContainerArray a1, b1, t1;
    a1.Add(h);
    a1.Add(Hist({1, 2}, {1, 1}));
    b1.Add(h);
    // Shortened through the pointer from PutP, the error vector ends up with one value beside two
    // y values and three edges. Child 0 of the same array is sound, so t1 keeps that one result
    // when child 1 is refused.
    ElementContainer bShort = Hist({1, 2}, {1, 1});
    (*bShort.PutP("Error")).resize(1);
    b1.Add(bShort);
    log = LogOf([&] { EXPECT_FALSE(cc.CalcContainers(&t1, 1.0, &a1, "+", 1.0, &b1)); });
    EXPECT_TRUE(Contains(log, "CalcContainers >> ECA(1)"));
    EXPECT_EQ(t1.PutSize(), 1u);

    ElementContainerArray three(Detector(0, {h, h, h})), four(Detector(0, {h, h, h, h}));
    log = LogOf([&] { EXPECT_FALSE(cc.CalcContainers(&t1, 1.0, &three, "+", 1.0, &four)); });
    EXPECT_EQ(log, std::vector<std::string>({"ERROR : CalcContainers >> ECA sizes are different"}));
}

// Here each operand is raised to its power before the coefficient is applied. A power of 0 is
// refused for either operand; this test sets pow2 to 0, and the refusal table further down does
// the same with pow1.
TEST(VelkarisCalcContainers, PowerForms) {
    VelkarisCalcContainers cc;
    ElementContainerArray A, B, T;
    A.Add(Hist({3}, {-1}));
    B.Add(Hist({2}, {1}));
    auto log = LogOf([&] { EXPECT_FALSE(cc.CalcContainers(&T, 1.0, &A, 2.0, "+", 1.0, &B, 0.0)); });
    EXPECT_EQ(log, std::vector<std::string>({"ERROR : CalcContainers >> argument pow1 and pow2 must be over 0.0."}));
    ASSERT_TRUE(cc.CalcContainers(&T, 1.0, &A, 2.0, "+", 1.0, &B, 1.0));
    EXPECT_DOUBLE_EQ(T(0)->PutY()[0], 11.0);
    // The values add up as 3^2 + 2^1 = 11. The error of 3^2 is |2*3*(-1)| = 6 and that of 2^1 is
    // 1, so the absolute value removes the minus sign of the stored -1 and the result is positive.
    EXPECT_DOUBLE_EQ(T(0)->PutE()[0], std::sqrt(36.0 + 1.0)) << "powered operands carry no mark";
    EXPECT_EQ(A(0)->PutY(), Vec({3})) << "operand unchanged";

    ElementContainerMatrix mA, mB, mT;
    mA.Add(A);
    mB.Add(B);
    ASSERT_TRUE(cc.CalcContainers(&mT, 2.0, &mA, 1.0, "*", 1.0, &mB, 2.0));
    // 2 * 3^1 * 1 * 2^2 = 24, with the powers 1 and 2 the other way round from the array call, so
    // swapped exponents would give 2*9*2 = 36.
    EXPECT_DOUBLE_EQ(mT(0, 0)->PutY()[0], 24.0);
}

// These overloads have no bool to report failure. A refused calculation returns an empty object
// and logs a message, so a caller has to look at the size of what comes back.
TEST(VelkarisCalcContainers, ReturningForms) {
    VelkarisCalcContainers cc;
    ElementContainer a = Points({1, 2, 3}, {0.3, 0.4, 1}), b = Points({4, 0, 6}, {0.4, 0.3, 1});
    ElementContainer s = cc.CalcContainers(1.0, &a, "+", 1.0, &b);
    EXPECT_EQ(s.PutY(), Vec({5, 2, 9}));
    EXPECT_NEAR(s.PutE()[0], 0.5, 1e-12);
    ElementContainer q = cc.CalcContainers(1.0, &a, "/", 1.0, &b);
    EXPECT_EQ(q.PutY()[1], 0.0);
    // Point 1 divides 2 by 0. The returned value is 0 with an error of +1, whereas the filling
    // forms store -1 for the same case, so the two families can't be swapped without looking at
    // the sign.
    EXPECT_EQ(q.PutE()[1], 1.0);
    ElementContainer bad;
    auto log = LogOf([&] { bad = cc.CalcContainers(1.0, &a, "add", 1.0, &b); });
    EXPECT_EQ(log, std::vector<std::string>({"ERROR : CalcContainers >> operator is invalid."}));
    EXPECT_EQ(bad.PutSize(), 0u);

    ElementContainerArray A3(Detector(0, {a, a, a})), B4(Detector(0, {b, b, b, b}));
    ElementContainerArray r;
    log = LogOf([&] { r = cc.CalcContainers(1.0, &A3, "+", 1.0, &B4); });
    EXPECT_EQ(log, std::vector<std::string>(
                       {"ERROR : CalcContainers >> The Number of Containers in Arguments are different."}));
    EXPECT_EQ(r.PutSize(), 0u);

    // form 4: only array 2 differs -> an empty array in its place
    ElementContainerMatrix mA = MatrixOf({{a}, {a}, {a, a}, {a}}), mB = MatrixOf({{b}, {b}, {b}, {b}});
    ElementContainerMatrix mr;
    log = LogOf([&] { mr = cc.CalcContainers(1.0, &mA, "-", 1.0, &mB); });
    EXPECT_EQ(log.size(), 1u);
    ASSERT_EQ(mr.PutSize(), 4u);
    EXPECT_EQ(mr(2)->PutSize(), 0u);
    EXPECT_EQ(mr(3, 0)->PutY(), Vec({-3, 2, -3}));
    EXPECT_EQ(mr.PutHeaderPointer()->CheckKey("DETID"), 0);
    EXPECT_EQ(mr(0)->PutHeaderPointer()->CheckKey("DETID"), 0) << "result arrays have empty headers";

    // forms 3, 5 and 6 scale B by c2 and leave it unchanged
    ElementContainerArray r3 = cc.CalcContainers(1.0, &A3, "+", 2.0, &b);
    EXPECT_EQ(r3(2)->PutY(), Vec({9, 2, 15}));
    EXPECT_EQ(b.PutY(), Vec({4, 0, 6}));
    ElementContainerMatrix r6 = cc.CalcContainers(1.0, &mA, "+", 2.0, &b);
    EXPECT_EQ(r6(2, 1)->PutY(), Vec({9, 2, 15}));
    // As many spectra as mA has arrays. They are all equal, so the same sum as above is expected,
    // and bs is read afterwards to show that the factor 2 went into a copy.
    ElementContainerArray bs(Detector(0, {b, b, b, b}));
    ElementContainerMatrix r5 = cc.CalcContainers(1.0, &mA, "+", 2.0, &bs);
    EXPECT_EQ(r5(1, 0)->PutY(), Vec({9, 2, 15}));
    EXPECT_EQ(bs(1)->PutY(), Vec({4, 0, 6}));
}

TEST(VelkarisCalcContainers, ReturningFormArithmetic) {
    // Point spectra (a, b) with coefficients 2 and 3: c1*a op c2*b with the
    // container operators' errors.
    struct Case { std::string op; Vec y, e; };
    const Double ya = 2, ea = 0.5, yb = 4, eb = 0.25;
    // The scaled operands are p = 4 with error 1 and q = 12 with error 0.75. The product is 48
    // with error hypot(1*12, 4*0.75) = hypot(12, 3), and the quotient 1/3 has that same error
    // divided by 144.
    const Double p = 2 * ya, sp = 2 * ea, q = 3 * yb, sq = 3 * eb;
    const Case cases[] = {
        {"+", {p + q}, {std::hypot(sp, sq)}},
        {"-", {p - q}, {std::hypot(sp, sq)}},
        {"*", {p * q}, {std::hypot(sp * q, p * sq)}},
        {"/", {p / q}, {std::hypot(sp * q, p * sq) / (q * q)}},
    };
    VelkarisCalcContainers cc;
    ElementContainer a = Points({ya, ya}, {ea, ea}), b = Points({yb, yb}, {eb, eb});
    for (const Case& c : cases) {
        ElementContainer r = cc.CalcContainers(2.0, &a, c.op, 3.0, &b);
        ASSERT_EQ(r.PutY().size(), 2u) << c.op;
        // Index 1, the last point, is compared, so a loop that stopped one short on point data
        // would be caught.
        EXPECT_NEAR(r.PutY()[1], c.y[0], 1e-12) << c.op;
        EXPECT_NEAR(r.PutE()[1], c.e[0], 1e-12) << c.op;
    }
    EXPECT_EQ(a.PutY(), Vec({ya, ya}));
    EXPECT_EQ(b.PutE(), Vec({eb, eb}));
}

namespace {

// One spectrum per child (arrays) or per array (matrices), each Hist({y}, {1}).
void Fill(ElementContainerArray& c, const Vec& ys) {
    for (Double y : ys) c.Add(Hist({y}, {1}));
}
// Same meaning for a matrix: one array with one container per value. The overloads let the
// template below build either kind with one call, and the value counts are the counts that get
// compared.
void Fill(ElementContainerMatrix& c, const Vec& ys) {
    for (Double y : ys) {
        ElementContainerArray a;
        a.Add(Hist({y}, {1}));
        c.Add(a);
    }
}
Double FirstY(ElementContainerArray& c) { return c(0)->PutY()[0]; }
Double FirstY(ElementContainerMatrix& c) { return c(0, 0)->PutY()[0]; }

// The refusals that the filling and power forms of one kind share: each
// refused call leaves the target (and the operands) as they were.
template <class C>
void CheckSharedRefusals(const std::string& countMessage) {
    // Each case starts from fresh objects, makes one call and compares the complete log, so an
    // additional message fails a case as much as a missing one does.
    VelkarisCalcContainers cc;
    struct Case {
        std::string name;
        bool power;
        int target;  // 0 the third object, 1 A, 2 B
        bool nullA;
        // A has two entries in each case, so 2 here means equal counts and 3 a mismatch.
        size_t bCount;
        std::string op;
        Double pow1;
        std::vector<std::string> log;
    };
    const std::string pfx = "ERROR : CalcContainers >> ";
    // An empty expected log means that the call must say nothing. A null operand is refused
    // silently, with false as the sole sign of it.
    const std::vector<std::string> none;
    const std::vector<std::string> invalid = {pfx + "operator is invalid."};
    const std::vector<std::string> asOperand = {pfx + "target must not be one of the operands"};
    const std::vector<std::string> count = {pfx + countMessage};
    const std::vector<std::string> powers = {pfx + "argument pow1 and pow2 must be over 0.0."};
    const Case cases[] = {
        {"null operand", false, 0, true, 2, "+", 1, none},
        {"counts differ", false, 0, false, 3, "+", 1, count},
        {"counts before operator", false, 0, false, 3, "x", 1, count},
        {"operator", false, 0, false, 2, "x", 1, invalid},
        {"target is A", false, 1, false, 2, "+", 1, asOperand},
        {"target is B", false, 2, false, 2, "+", 1, asOperand},
        {"power: null operand", true, 0, true, 2, "+", 1, none},
        {"power: counts differ", true, 0, false, 3, "+", 1, count},
        {"power: operator", true, 0, false, 2, "/", 1, none},
        {"power: operator text", true, 0, false, 2, "x", 1, invalid},
        {"power: target is A", true, 1, false, 2, "+", 1, asOperand},
        {"power: target is B", true, 2, false, 2, "+", 1, asOperand},
        {"power: pow1 not over 0", true, 0, false, 2, "+", 0, powers},
    };
    for (const Case& c : cases) {
        C A, B, T;
        // The first values 2, 5 and 9 differ, so the checks at the end can tell which object was
        // overwritten if a refusal came too late.
        Fill(A, {2, 3});
        Fill(B, Vec(c.bCount, 5.0));
        Fill(T, {9});
        // When A or B is the target, T takes no part in the call, and it's the checks on A and B
        // that show whether the operand was emptied.
        C* target = c.target == 0 ? &T : (c.target == 1 ? &A : &B);
        C* a = c.nullA ? NULL : &A;
        bool ok = true;
        auto log = LogOf([&] {
            ok = c.power ? cc.CalcContainers(target, 1.0, a, c.pow1, c.op, 1.0, &B, 1.0)
                         : cc.CalcContainers(target, 1.0, a, c.op, 1.0, &B);
        });
        if (c.name == "power: operator") {
            // The one call here that works: a control for the table.
            EXPECT_TRUE(ok) << c.name;
            ASSERT_EQ(T.PutSize(), 2u) << c.name;
            // 2^1 / 5^1 = 0.4, and T grows from one entry to two. Without a call that succeeds, a
            // function that refused everything would pass the table.
            EXPECT_DOUBLE_EQ(FirstY(T), 0.4) << c.name;
            continue;
        }
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(log, c.log) << c.name;
        ASSERT_EQ(T.PutSize(), 1u) << c.name;
        EXPECT_EQ(FirstY(T), 9.0) << c.name;
        ASSERT_EQ(A.PutSize(), 2u) << c.name;
        EXPECT_EQ(FirstY(A), 2.0) << c.name;
        ASSERT_EQ(B.PutSize(), c.bCount) << c.name;
        EXPECT_EQ(FirstY(B), 5.0) << c.name;
    }
}

}  // namespace

TEST(VelkarisCalcContainers, FillingAndPowerFormsShareTheirRefusals) {
    {
        // The same assertions run for both kinds, so the trace is what tells which kind a failure
        // came from.
        SCOPED_TRACE("array forms");
        CheckSharedRefusals<ElementContainerArray>("ECA sizes are different");
    }
    {
        SCOPED_TRACE("matrix forms");
        CheckSharedRefusals<ElementContainerMatrix>("ECM sizes are dirrerent");
    }
}

TEST(VelkarisCalcContainers, PowerFormsOnValuesAndErrors) {
    // A^2 op B^3 on one bin: y = 3, e = 0.5 -> y 9, e |2*3*0.5| = 3;
    // y = 2, e = 0.25 -> y 8, e |3*4*0.25| = 3; coefficients 2 and 0.5.
    struct Case { std::string op; Double y, e; };
    // p = 2*9 = 18 with error 2*3 = 6, and q = 0.5*8 = 4 with error 0.5*3 = 1.5. The product is 72
    // with error hypot(18*1.5, 4*6) = hypot(27, 24); the quotient is 4.5 with that error divided
    // by 16.
    const Double p = 18, sp = 6, q = 4, sq = 1.5;
    const Case cases[] = {
        {"+", p + q, std::hypot(sp, sq)},
        {"-", p - q, std::hypot(sp, sq)},
        {"*", p * q, std::hypot(p * sq, q * sp)},
        {"/", p / q, std::hypot(p * sq, q * sp) / (q * q)},
    };
    VelkarisCalcContainers cc;
    for (const Case& c : cases) {
        ElementContainerArray A, B, T;
        A.Add(Hist({3}, {0.5}));
        B.Add(Hist({2}, {0.25}));
        ElementContainerMatrix mA, mB, mT;
        mA.Add(A);
        mB.Add(B);
        ASSERT_TRUE(cc.CalcContainers(&T, 2.0, &A, 2.0, c.op, 0.5, &B, 3.0)) << c.op;
        ASSERT_TRUE(cc.CalcContainers(&mT, 2.0, &mA, 2.0, c.op, 0.5, &mB, 3.0)) << c.op;
        for (ElementContainer* r : {T(0), mT(0, 0)}) {
            EXPECT_NEAR(r->PutY()[0], c.y, 1e-12) << c.op;
            EXPECT_NEAR(r->PutE()[0], c.e, 1e-12) << c.op;
        }
        EXPECT_EQ(mA(0, 0)->PutY(), Vec({3})) << "operand unchanged";
        EXPECT_EQ(B(0)->PutE(), Vec({0.25})) << "operand unchanged";
    }
}
