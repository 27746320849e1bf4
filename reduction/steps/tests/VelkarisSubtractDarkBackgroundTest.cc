/*
 * Checks that VelkarisSubtractDarkBackground takes a background, scaled by the ratio of the kicker
 * counts, off a sample in place. RunOf builds both matrices from short lists, Execute changes the
 * sample and only reads the background, and the tests compare intensities, errors and log lines.
 * They also fix which refusals leave the sample as it was and which leave it partly subtracted.
 */
#include "reduction/steps/VelkarisSubtractDarkBackground.hh"

#include "reduction/steps/tests/StepsTestData.hh"

#include <gtest/gtest.h>

#include <cmath>

using namespace steps_test;

namespace {

// Each Vec holds n intensities and then n errors, and the edges 0 to n follow from its length:
// {10, 5, 3, 2} gives two bins with intensities 10, 5 and errors 3, 2. A negative kickers leaves
// KICKERCOUNT out of the header.
ElementContainerMatrix RunOf(Int4 kickers, const std::vector<std::vector<Vec> >& detectors) {
    ElementContainerMatrix m;
    for (size_t d = 0; d < detectors.size(); ++d) {
        std::vector<ElementContainer> px;
        for (const Vec& ye : detectors[d]) {
            const size_t n = ye.size() / 2;
            Vec x(n + 1);
            for (size_t i = 0; i <= n; ++i) x[i] = static_cast<Double>(i);
            px.push_back(Pixel(x, Vec(ye.begin(), ye.begin() + n), Vec(ye.begin() + n, ye.end())));
        }
        m.Add(Detector(static_cast<Int4>(d), px));
    }
    if (kickers >= 0) m.AddToHeader("KICKERCOUNT", kickers);
    return m;
}

}  // namespace

TEST(VelkarisSubtractDarkBackground, ScaledSubtractionAndErrors) {
    struct Case { Int4 ks, kb; Vec sam, bak; Vec y, e; };
    // Each Vec: intensities then errors.
    const Case cases[] = {
        {100, 100, {10, 5, 3, 2}, {4, 9, 4, 1}, {6, -4}, {5, std::sqrt(5.0)}},
        {100, 200, {10, 5, 3, 2}, {4, 9, 4, 2}, {8, 0.5}, {std::sqrt(13.0), std::sqrt(5.0)}},
        {100, 100, {10, 5, -3, 2}, {4, 9, 4, 1}, {6, -4}, {-5, std::sqrt(5.0)}},
        {0, 100, {10, 5, 3, 2}, {4, 9, 4, 1}, {10, 5}, {3, 2}},
    };
    for (const Case& c : cases) {
        ElementContainerMatrix sam = RunOf(c.ks, {{c.sam}}), bak = RunOf(c.kb, {{c.bak}});
        sam(0, 0)->AddToHeader("MASKED", 1);
        VelkarisSubtractDarkBackground sub;
        ASSERT_TRUE(sub.Execute(&sam, &bak)) << c.ks << "/" << c.kb;
        EXPECT_EQ(sam(0, 0)->PutY(), c.y) << c.ks << "/" << c.kb;
        const Vec e = sam(0, 0)->PutE();
        for (size_t i = 0; i < e.size(); ++i) EXPECT_NEAR(e[i], c.e[i], 1e-12) << c.ks << "/" << c.kb << " bin " << i;
        EXPECT_EQ(bak(0, 0)->PutY(), Vec(c.bak.begin(), c.bak.begin() + 2)) << "the background is only read";
        EXPECT_EQ(sam(0, 0)->PutHeaderPointer()->PutInt4("MASKED"), 1);
        EXPECT_EQ(sam(0, 0)->PutUnit("Intensity"), "counts");
    }
}

TEST(VelkarisSubtractDarkBackground, RefusalsAndPartialMismatch) {
    VelkarisSubtractDarkBackground sub;
    const Vec one = {5, 1};
    // The third detector has a pixel more than its background. The first two already hold 5 - 10 /
    // 10 * 5 = 0 when that is noticed, so a false result does not mean an untouched sample.
    ElementContainerMatrix sam = RunOf(10, {{one}, {one}, {one, one}});
    ElementContainerMatrix bak = RunOf(10, {{one}, {one}, {one}});
    std::vector<std::string> log = LogOf([&] { EXPECT_FALSE(sub.Execute(&sam, &bak)); });
    EXPECT_EQ(log, (std::vector<std::string>{"ERROR : VelkarisSubtractDarkBackground::Execute >>> Not same data structure."}));
    EXPECT_EQ(sam(0, 0)->PutY(), (Vec{0})) << "detectors before the mismatch stay subtracted";
    EXPECT_EQ(sam(1, 0)->PutY(), (Vec{0}));
    EXPECT_EQ(sam(2, 0)->PutY(), (Vec{5}));

    struct Case { ElementContainerMatrix s, b; const char* message; };
    // These refusals come before anything is subtracted. A background count of 0 is refused
    // because it is the divisor, while a sample count of 0 is accepted.
    Case cases[] = {
        {RunOf(10, {{one}}), RunOf(10, {{one}, {one}}), "Execute >>> Not same data structure."},
        {RunOf(10, {{one}}), RunOf(10, {{{5, 6, 1, 1}}}), "Execute >>> Not same data structure."},
        {RunOf(-1, {{one}}), RunOf(10, {{one}}), "Execute >>> Data does not include kicker counts."},
        {RunOf(10, {{one}}), RunOf(-1, {{one}}), "Execute >>> Data does not include kicker counts."},
        {RunOf(10, {{one}}), RunOf(0, {{one}}), "Execute >>> The kicker count of the background is 0."},
    };
    for (Case& c : cases) {
        log = LogOf([&] { EXPECT_FALSE(sub.Execute(&c.s, &c.b)) << c.message; });
        EXPECT_EQ(log, (std::vector<std::string>{std::string("ERROR : VelkarisSubtractDarkBackground::") + c.message}));
        EXPECT_EQ(c.s(0, 0)->PutY(), (Vec{5})) << c.message;
        EXPECT_EQ(c.s(0, 0)->PutE(), (Vec{1})) << c.message;
    }

    // A negative count (sample or background) would add the background: 5 -
    // (10 / -3) * 5 is no subtraction.
    for (int which = 0; which < 2; ++which) {
        // RunOf would drop a negative count, so a valid one is overwritten afterwards, in the
        // sample for 0 and in the background for 1.
        ElementContainerMatrix s = RunOf(10, {{one}}), b = RunOf(10, {{one}});
        (which == 0 ? s : b).PutHeaderPointer()->OverWrite("KICKERCOUNT", static_cast<Int4>(-3));
        log = LogOf([&] { EXPECT_FALSE(sub.Execute(&s, &b)) << which; });
        EXPECT_TRUE(Contains(log, "Execute >>> A kicker count is negative")) << which;
        EXPECT_EQ(s(0, 0)->PutY(), (Vec{5})) << which;
        EXPECT_EQ(s(0, 0)->PutE(), (Vec{1})) << which;
    }
}

TEST(VelkarisSubtractDarkBackground, TwiceSubtractsTwice) {
    // Nothing keeps a second call from subtracting again: 10 - 3 - 3 = 4. Callers must run the
    // step once per sample.
    ElementContainerMatrix sam = RunOf(1, {{{10, 0}}}), bak = RunOf(1, {{{3, 0}}});
    VelkarisSubtractDarkBackground sub;
    ASSERT_TRUE(sub.Execute(&sam, &bak));
    ASSERT_TRUE(sub.Execute(&sam, &bak));
    EXPECT_EQ(sam(0, 0)->PutY(), (Vec{4}));
}
