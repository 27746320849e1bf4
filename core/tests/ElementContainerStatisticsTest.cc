/*
 * Checks the sums, averages, extremes and integrals that an ElementContainer computes over its
 * stored vectors, both the returned numbers and the text printed on bad input. Spectrum builds a
 * container with x, y and e chosen as keys; the tests then run a calculation inside Captured,
 * split the printed text with Lines and compare it with the expected report. An empty list of
 * lines therefore means that the call must stay silent. A refused calculation has to print its
 * report and give back zero or a pair of zeros.
 */
#include "core/ElementContainer.hh"
#include "core/tests/TestSupport.hh"

#include <cmath>

using kolta_test::Captured;
using kolta_test::Lines;
using Vec = std::vector<Double>;
using Strings = std::vector<std::string>;
using Pair = std::pair<Double, Double>;

namespace {

ElementContainer Spectrum(const Vec& x, const Vec& y, const Vec& e) {
    ElementContainer ec;
    ec.Add("x", x);
    ec.Add("y", y);
    ec.Add("e", e);
    EXPECT_TRUE(ec.SetKeys("x", "y", "e"));
    return ec;
}

// An empty vector and an x range without a whole bin end in this same report, because both come
// down to an index range whose start is not below its end.
const Strings kOrderLines{"ElementContainer::Sum(UInt4, UInt4)", "i0 should be smaller than i1"};
const Strings kRangeLines{"ElementContainer::Sum(UInt4, UInt4)", "i0 and i1 should be in the range of array index"};

}  // namespace

// The range is half open: 1 to 3 over {1, 2, 3, 4} adds elements 1 and 2, giving 2 + 3 = 5, and an
// end equal to the size, 4, is still valid.
TEST(SpectrumStatistics, SumOverAnIndexRange) {
    struct Case {
        UInt4 i0, i1;
        Double sum;
        Strings lines;
    } cases[] = {
        {1, 3, 5, {}},
        {0, 4, 10, {}},
        {3, 4, 4, {}},
        {2, 2, 0, kOrderLines},
        {3, 1, 0, kOrderLines},
        // A range past the end is reported and not summed.
        {1, 5, 0, kRangeLines},
    };
    // Small whole numbers add up exactly, so plain and compensated summing must agree to the last
    // bit and print the same reports.
    for (bool safe : {false, true}) {
        ElementContainer ec;
        ec.Add("v", Vec{1, 2, 3, 4});
        ec.safesum = safe;
        for (const Case& c : cases) {
            // Starting from -1 shows that the 0 of a refused range was really returned by the
            // call.
            Double got = -1;
            EXPECT_EQ(Lines(Captured([&] { got = ec.Sum("v", c.i0, c.i1); })), c.lines) << c.i0 << "," << c.i1;
            EXPECT_EQ(got, c.sum) << c.i0 << "," << c.i1 << (safe ? " safesum" : "");
        }
        EXPECT_EQ(ec.Sum("v"), 10);
    }
    ElementContainer none;
    ElementContainer hasEmpty;
    hasEmpty.Add("v", Vec{});
    Double got = -1;
    EXPECT_EQ(Lines(Captured([&] { got = hasEmpty.Sum("v"); })), kOrderLines);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(Lines(Captured([&] { got = none.Sum(); })),
              (Strings{"ElementContainer::Sum( void )", "Ykey have not been set."}));
    EXPECT_EQ(got, 0);
    // The failed lookup prints its own line first; then the order check passes, since 0 < 1, and
    // the range check fails because there are no elements.
    EXPECT_EQ(Lines(Captured([&] { got = none.Sum("w", 0, 1); })),
              (Strings{"w is not registered in this map.", kRangeLines[0], kRangeLines[1]}));
    EXPECT_EQ(got, 0);
}

TEST(SpectrumStatistics, CompensatedSum) {
    ElementContainer ec;
    // 1e-16 is less than half the spacing of doubles just above 1.0, so adding such terms one by
    // one to 1.0 changes nothing. Together the ten million small terms make 1e-9, which the
    // compensated sum has to recover.
    Vec v(10000001, 1e-16);
    v[0] = 1.0;
    ec.Add("v", v);
    EXPECT_EQ(ec.Sum("v"), 1.0);
    ec.safesum = true;
    EXPECT_NEAR(ec.Sum("v"), 1.000000001, 1e-15);
    EXPECT_NEAR(ec.Ave("v") * 10000001, 1.000000001, 1e-12);
    // With safesum still on, the error of the sum is the root of the summed squares: four times
    // 0.01 gives 0.04.
    ec.Add("e", Vec(4, 0.1));
    ec.Replace("v", Vec{1, 2, 3, 4});
    Pair p = ec.Sum("v", "e");
    EXPECT_DOUBLE_EQ(p.first, 10);
    EXPECT_DOUBLE_EQ(p.second, std::sqrt(0.04));
}

TEST(SpectrumStatistics, SumsWithErrors) {
    ElementContainer ec = Spectrum({0, 1, 2, 3}, {1, 2, 3}, {1, 1, 1});
    Pair p = ec.Sum("y", "e");
    EXPECT_DOUBLE_EQ(p.first, 6);
    EXPECT_DOUBLE_EQ(p.second, std::sqrt(3.0));
    // Sum2 takes Y and E from the chosen keys and must match the call that names them.
    EXPECT_EQ(ec.Sum2(), p);
    p = ec.Sum("y", "e", 1, 3);
    EXPECT_EQ(p, Pair(5, std::sqrt(2.0)));
    EXPECT_EQ(ec.Sum(), 6);

    Pair got(-1, -1);
    // Here x has four boundaries and y three values, so x cannot serve as the error vector.
    EXPECT_EQ(Lines(Captured([&] { got = ec.Sum("y", "x"); })),
              (Strings{"ElementContainer::Sum(std::string,std::string)",
                       "The size of Target and Error std::vector should be equal."}));
    EXPECT_EQ(got, Pair(0, 0));
    EXPECT_EQ(Lines(Captured([&] { got = ec.Sum("y", "e", 0, 4); })), kRangeLines);
    EXPECT_EQ(got, Pair(0, 0));

    ElementContainer none;
    EXPECT_EQ(Lines(Captured([&] { got = none.Sum2(); })),
              (Strings{"ElementContainer::Sum( void )", "Ykey or Ekey have not been set."}));
    EXPECT_EQ(got, Pair(0, 0));
}

TEST(SpectrumStatistics, SumAndIntegralOverAnXRange) {
    const Strings sumWrong{"ElementContainer::Sum(Double,Double)", "The values of first and second arguments are wrong."};
    const Strings sumKeys{"ElementContainer::Sum(Double,Double)", "Xkey, Ykey and Ekey have not been set."};
    const Strings intWrong{"ElementContainer::Integrate(Double,Double)",
                           "The values of first and second arguments are wrong."};
    const Strings intKeys{"ElementContainer::Integrate(Double,Double)", "Xkey, Ykey and Ekey have not been set."};
    // Sum counts a bin when both of its edges lie within the limits: 0.5 to 2.0 cuts the first bin
    // and takes the one from 1 to 2, worth 20.
    const ElementContainer h = Spectrum({0, 1, 2, 3}, {10, 20, 30}, {1, 1, 1});
    // Integrate also takes whole bins but multiplies value and error by the bin width, so the bin
    // from 0 to 2 gives 5 * 2 = 10 with error 0.5 * 2 = 1.
    const ElementContainer wide = Spectrum({0, 2, 3}, {5, 6}, {0.5, 1});
    const ElementContainer none;
    // Limits that enclose no whole bin make Sum print a report, while Integrate returns zeros
    // silently. Without keys, Integrate() complains about its limits, not about the keys.
    struct Case {
        const char* what;
        std::function<Pair()> f;
        Pair want;
        Strings lines;
    } cases[] = {
        {"sum of the whole bin inside", [&] { return h.Sum(0.5, 2.0); }, {20, 1}, {}},
        {"sum with edges on boundaries", [&] { return h.Sum(0.0, 3.0); }, {60, std::sqrt(3.0)}, {}},
        {"sum without a whole bin", [&] { return h.Sum(0.5, 1.5); }, {0, 0}, kOrderLines},
        {"sum, limits reversed", [&] { return h.Sum(2.0, 1.0); }, {0, 0}, sumWrong},
        {"sum without keys", [&] { return none.Sum(0.0, 1.0); }, {0, 0}, sumKeys},
        {"sum, limits beyond the grid", [&] { return h.Sum(-5.0, 9.0); }, {60, std::sqrt(3.0)}, {}},
        {"integral of two bins", [&] { return h.Integrate(0, 2); }, {30, std::sqrt(2.0)}, {}},
        {"integral of a wide bin", [&] { return wide.Integrate(0, 2); }, {10, 1}, {}},
        {"integral of a cut bin", [&] { return wide.Integrate(0, 1); }, {0, 0}, {}},
        {"integral, limits equal", [&] { return h.Integrate(1, 1); }, {0, 0}, intWrong},
        {"integral without keys", [&] { return none.Integrate(0, 1); }, {0, 0}, intKeys},
        {"integral of everything", [&] { return h.Integrate(); }, {60, std::sqrt(3.0)}, {}},
        {"integral of everything, without keys", [&] { return none.Integrate(); }, {0, 0}, intWrong},
    };
    for (const Case& c : cases) {
        Pair got(-1, -1);
        EXPECT_EQ(Lines(Captured([&] { got = c.f(); })), c.lines) << c.what;
        EXPECT_DOUBLE_EQ(got.first, c.want.first) << c.what;
        EXPECT_DOUBLE_EQ(got.second, c.want.second) << c.what;
    }

    // Point data integrate the intervals between points with the left value.
    ElementContainer points = Spectrum({0, 1, 3}, {2, 4, 8}, {1, 1, 1});
    // The widths are 1 and 2: 2 * 1 + 4 * 2 = 10, and the error is the root of 1 + 4. The last
    // point opens no interval, so its value 8 does not count.
    EXPECT_EQ(points.Integrate(0, 3), Pair(10, std::sqrt(5.0)));
    EXPECT_EQ(points.Integrate(), Pair(10, std::sqrt(5.0)));

    // Y shortened after the keys were set: the integral stops instead of
    // reading past its end.
    ElementContainer shortened = Spectrum({0, 1, 2}, {1, 2}, {1, 1});
    shortened.PutP("y")->pop_back();
    Pair got(-1, -1);
    EXPECT_EQ(Lines(Captured([&] { got = shortened.Integrate(0, 2); })).size(), 2u);
    // The first bin is still complete and would give 1, but no partial result comes back.
    EXPECT_EQ(got, Pair(0, 0));
}

TEST(SpectrumStatistics, MeansAndExtremes) {
    ElementContainer ec;
    ec.Add("v", Vec{1, 3});
    // Ave with errors weights a value by one over its squared error. Equal errors give the plain
    // mean, and a zero error has no finite weight, so it is refused.
    ec.Add("one", Vec{1, 1});
    ec.Add("zero", Vec{1, 0});
    ec.Add("mixed", Vec{2, -1});
    ec.Add("short", Vec{1});
    ec.Add("m", Vec{3, 1, 2});
    // The largest value occurs twice, at both ends.
    ec.Add("n", Vec{3, 1, 3});
    EXPECT_EQ(ec.Ave("v"), 2);
    EXPECT_EQ(ec.Ave("v", "one"), 2);
    // The weights are 1/4 and 1: (1/4 + 3) / 1.25; the sign of an error does not count.
    EXPECT_DOUBLE_EQ(ec.Ave("v", "mixed"), 2.6);
    Double got = -1;
    EXPECT_EQ(Lines(Captured([&] { got = ec.Ave("v", "zero"); })),
              (Strings{"ElementContainer::Ave(std::string,std::string)", "Each error value shuld not be zero."}));
    EXPECT_EQ(got, 0);
    EXPECT_EQ(Lines(Captured([&] { got = ec.Ave("v", "short"); })),
              (Strings{"ElementContainer::Ave(std::string,std::string)",
                       "The size of Target and Error std::vector should be equal."}));
    EXPECT_EQ(got, 0);
    EXPECT_EQ(ec.Min("m"), 1);
    EXPECT_EQ(ec.Max("m"), 3);
    EXPECT_EQ(ec.Max("n"), 3);
    EXPECT_EQ(ec.Min("short"), 1);
    EXPECT_EQ(ec.Max("short"), 1);
    EXPECT_EQ(Captured([&] { got = ec.Max("absent"); }), "absent is not registered in this map.\n");
    EXPECT_EQ(got, 0);
}
