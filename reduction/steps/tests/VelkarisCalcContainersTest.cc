#include "reduction/steps/VelkarisCalcContainers.hh"

#include "reduction/steps/tests/StepsTestData.hh"

#include <gtest/gtest.h>

#include <cmath>

using namespace steps_test;

namespace {

ElementContainer Hist(const Vec& y, const Vec& e) {
    Vec x(y.size() + 1);
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<Double>(i);
    return Pixel(x, y, e, 0, "Energy");
}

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

ElementContainerMatrix MatrixOf(const std::vector<std::vector<ElementContainer> >& arrays) {
    ElementContainerMatrix m;
    for (size_t j = 0; j < arrays.size(); ++j) m.Add(Detector(static_cast<Int4>(j), arrays[j]));
    return m;
}

}  // namespace

TEST(VelkarisCalcContainers, CheckOperator) {
    VelkarisCalcContainers cc;
    const std::pair<std::string, UInt4> cases[] = {{"+", 1}, {"-", 2}, {"*", 3}, {"/", 4}, {"", 0},
                                                   {" +", 0}, {"+ ", 0}, {"plus", 0}, {"%", 0}, {"++", 0}};
    for (const auto& c : cases) EXPECT_EQ(cc.CheckOperator(c.first), c.second) << "'" << c.first << "'";
}

TEST(VelkarisCalcContainers, FillingBinRules) {
    // One bin: (op, c1, yA, eA, c2, yB, eB) -> (y, e).
    struct Case { std::string op; Double c1, yA, eA, c2, yB, eB, y, e; };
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
    };
    VelkarisCalcContainers cc;
    for (const Case& c : cases) {
        const std::string name = c.op + " c1=" + std::to_string(c.c1) + " eA=" + std::to_string(c.eA);
        for (int kind = 0; kind < 2; ++kind) {
            ElementContainerArray A, B, T;
            A.Add(Hist({c.yA}, {c.eA}));
            B.Add(Hist({c.yB}, {c.eB}));
            ElementContainerMatrix mA, mB, mT;
            mA.Add(A);
            mB.Add(B);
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
            EXPECT_EQ(r->PutX(), Vec({0, 1})) << name;
        }
    }
}

TEST(VelkarisCalcContainers, FillingShapesOthersAndHeaders) {
    VelkarisCalcContainers cc;
    Vec y(100, 2.0), e(100, 1.0);
    ElementContainer h = Hist(y, e);
    h.Add("Extra", Vec{7, 8}, "K");
    h.AddToHeader("MASKED", 0);
    ElementContainerMatrix A = MatrixOf({{h, h}}), B = MatrixOf({{h, h}}), T;
    T.AddToHeader("KEEP", 1);
    A(0)->AddToHeader("TAG", "a");
    ASSERT_TRUE(cc.CalcContainers(&T, 1.0, &A, "+", 1.0, &B));
    EXPECT_EQ(T.PutHeaderPointer()->PutInt4("KEEP"), 1) << "target header stays";
    EXPECT_EQ(T(0)->PutHeaderPointer()->PutString("TAG"), "a");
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
    EXPECT_EQ(pT(0)->PutY(), Vec(100, 6.0));
    EXPECT_EQ(pT(0)->PutYKey(), "S");

    ElementContainerMatrix e1, e2, eT = MatrixOf({{h}});
    ASSERT_TRUE(cc.CalcContainers(&eT, 1.0, &e1, "+", 1.0, &e2));
    EXPECT_EQ(eT.PutSize(), 0u);
}

TEST(VelkarisCalcContainers, FillingRefusals) {
    VelkarisCalcContainers cc;
    ElementContainer h = Hist({1, 2}, {1, 1});
    ElementContainer longer = Hist({1, 2, 3}, {1, 1, 1});
    std::vector<ElementContainer> six(6, h), sixBad(6, h);
    sixBad[5] = longer;
    ElementContainerMatrix A = MatrixOf({six, six, six}), B = MatrixOf({six, six, sixBad});
    ElementContainerMatrix T = MatrixOf({{h}, {h}, {h}, {h}});
    auto log = LogOf([&] { EXPECT_FALSE(cc.CalcContainers(&T, 1.0, &A, "+", 1.0, &B)); });
    EXPECT_TRUE(Contains(log, "CalcContainers >> ECM(2,5) sizes are different"));
    ASSERT_EQ(T.PutSize(), 2u) << "only completed arrays stay";
    EXPECT_EQ(T(1)->PutSize(), 6u);

    // count before operator; target untouched
    ElementContainerMatrix two = MatrixOf({six, six});
    T = MatrixOf({{h}});
    log = LogOf([&] { EXPECT_FALSE(cc.CalcContainers(&T, 1.0, &A, "x", 1.0, &two)); });
    EXPECT_EQ(log, std::vector<std::string>({"ERROR : CalcContainers >> ECM sizes are dirrerent"}));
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

TEST(VelkarisCalcContainers, PowerForms) {
    VelkarisCalcContainers cc;
    ElementContainerArray A, B, T;
    A.Add(Hist({3}, {-1}));
    B.Add(Hist({2}, {1}));
    auto log = LogOf([&] { EXPECT_FALSE(cc.CalcContainers(&T, 1.0, &A, 2.0, "+", 1.0, &B, 0.0)); });
    EXPECT_EQ(log, std::vector<std::string>({"ERROR : CalcContainers >> argument pow1 and pow2 must be over 0.0."}));
    ASSERT_TRUE(cc.CalcContainers(&T, 1.0, &A, 2.0, "+", 1.0, &B, 1.0));
    EXPECT_DOUBLE_EQ(T(0)->PutY()[0], 11.0);
    EXPECT_DOUBLE_EQ(T(0)->PutE()[0], std::sqrt(36.0 + 1.0)) << "powered operands carry no mark";
    EXPECT_EQ(A(0)->PutY(), Vec({3})) << "operand unchanged";

    ElementContainerMatrix mA, mB, mT;
    mA.Add(A);
    mB.Add(B);
    ASSERT_TRUE(cc.CalcContainers(&mT, 2.0, &mA, 1.0, "*", 1.0, &mB, 2.0));
    EXPECT_DOUBLE_EQ(mT(0, 0)->PutY()[0], 24.0);
}

TEST(VelkarisCalcContainers, ReturningForms) {
    VelkarisCalcContainers cc;
    ElementContainer a = Points({1, 2, 3}, {0.3, 0.4, 1}), b = Points({4, 0, 6}, {0.4, 0.3, 1});
    ElementContainer s = cc.CalcContainers(1.0, &a, "+", 1.0, &b);
    EXPECT_EQ(s.PutY(), Vec({5, 2, 9}));
    EXPECT_NEAR(s.PutE()[0], 0.5, 1e-12);
    ElementContainer q = cc.CalcContainers(1.0, &a, "/", 1.0, &b);
    EXPECT_EQ(q.PutY()[1], 0.0);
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
    ElementContainerArray bs(Detector(0, {b, b, b, b}));
    ElementContainerMatrix r5 = cc.CalcContainers(1.0, &mA, "+", 2.0, &bs);
    EXPECT_EQ(r5(1, 0)->PutY(), Vec({9, 2, 15}));
    EXPECT_EQ(bs(1)->PutY(), Vec({4, 0, 6}));
}
