/*
 * Checks the self-term calculation against formulas written out again in the tests and against
 * properties it must have: additivity over kinds, independence from the spectrum at a flight-path
 * ratio of one, and behavior at thresholds and at zero wavelength. The input reader is then fed
 * text through string streams, both accepted and refused. The model tests share one set of sample
 * values and change just what they examine.
 */
#include "selfterm/SelfTerm.hh"
#include "selfterm/TesvarnInput.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

const double kPi = 3.14159265358979323846;

// Two kinds on a four-point grid. Coefficient 4 is zero, so the second cut-off is off unless a
// test turns it on, and the angle of 90 degrees makes the squared sine 0.5.
struct Sample {
    std::vector<double> lambda{0.5, 1.0, 1.5, 3.0};
    std::vector<double> masses{1.0, 16.0};
    std::vector<double> conc{2.0, 1.0};
    std::vector<double> sigma{82.0, 4.2};
    std::vector<double> coef{1.0, 0.5, 2.0, 1.2, 0.0, 4.0, 0.3, 2.0, 0.1};
    double T = 300.0, twoTheta = 90.0, p = 0.7, L1 = 14.0, L2 = 2.0;
    std::vector<double> Run(int kinds = 2) {
        // A new object per run, because TesVarn appends to the stored wavenumbers.
        SelfTerm s;
        return s.TesVarn(lambda, kinds, masses, conc, sigma, T, twoTheta, p, L1, L2, coef);
    }
};

// The efficiency model's values at a few wavelengths, worked by hand from
// 1 - exp(-p lambda).
TEST(SelfTermTest, EfficiencyFactorsFollowTheAbsorptionLaw) {
    Sample s;
    SelfTerm t;
    // Called with zero kinds just to load the grid and detector parameter that Bigfd reads.
    t.TesVarn(s.lambda, 0, s.masses, s.conc, s.sigma, s.T, s.twoTheta, s.p, s.L1, s.L2, s.coef);
    // The leftover 9.0 shows that Bigfd clears its outputs: without that the size would be 5, not
    // 4.
    std::vector<double> eff{9.0}, e1, e2;
    t.Bigfd(eff, e1, e2);
    ASSERT_EQ(eff.size(), s.lambda.size());
    for (size_t i = 0; i < s.lambda.size(); ++i) {
        const double a = s.p * s.lambda[i], b = std::exp(-a);
        EXPECT_NEAR(eff[i], 1.0 - b, 1e-13);
        EXPECT_NEAR(e1[i], -a * b / (1.0 - b), 1e-12);
        EXPECT_NEAR(e2[i], (2.0 - a) * a * b / (1.0 - b), 1e-12);
    }
}

TEST(SelfTermTest, NoKindsGiveZeroEverywhere) {
    Sample s;
    const std::vector<double> v = s.Run(0);
    ASSERT_EQ(v.size(), 4u);
    // Exact comparison is right here, since the sum starts at 0.0 and nothing is added.
    for (double x : v) EXPECT_EQ(x, 0.0);
}

TEST(SelfTermTest, TermsAddOverKindsInProportionToConcentrationAndCrossSection) {
    Sample s;
    const std::vector<double> both = s.Run(2);
    Sample h;
    h.masses = {1.0};
    h.conc = {2.0};
    h.sigma = {82.0};
    Sample o;
    o.masses = {16.0};
    o.conc = {1.0};
    o.sigma = {4.2};
    const std::vector<double> vh = h.Run(1), vo = o.Run(1);
    Sample d = h;
    d.conc = {4.0};
    const std::vector<double> doubled = d.Run(1);
    for (size_t i = 0; i < both.size(); ++i) {
        // The tolerance scales with the value, since the separate runs round differently from the
        // joint sum.
        EXPECT_NEAR(both[i], vh[i] + vo[i], 1e-12 * std::fabs(both[i]));
        EXPECT_NEAR(doubled[i], 2.0 * vh[i], 1e-12 * std::fabs(vh[i]));
    }
}

// With L2 = 0 (R = 1) and no spectrum or temperature dependence the term of
// a heavy kind tends to c sigma / (4 pi m) (2 s^2 (-E1 - 2) + 2 s^2 / m ...):
// checked against the first-order formula with R = 1 written out.
TEST(SelfTermTest, FlightPathRatioOneDropsTheSpectrumFactors) {
    Sample a;
    // R = 14 / 14 = 1 removes the terms with a factor 1 - R, and T = 0 removes those with K. What
    // is left depends on the detector alone, so b's different spectrum must give the same values.
    a.L2 = 0.0;
    a.T = 0.0;
    Sample b = a;
    b.coef = {3.0, 0.9, 5.0, 2.0, 0.0, 3.0, 0.5, 2.0, 0.1};
    const std::vector<double> va = a.Run(), vb = b.Run();
    for (size_t i = 0; i < va.size(); ++i) {
        EXPECT_NEAR(va[i], vb[i], 1e-12 * std::fabs(va[i]));
        const double x = a.p * a.lambda[i], e = std::exp(-x);
        const double E1 = -x * e / (1.0 - e), E2 = (2.0 - x) * x * e / (1.0 - e);
        const double s2 = 0.5;
        const double f1 = 2.0 * s2 * (-E1 + 1.0 - 3.0);
        // The general bracket at R = 1: 2 - 7 + 8 is the constant part, and 7 - 2R becomes the
        // factor 5 of E1.
        const double f2 = 2.0 * s2 + 2.0 * s2 * s2 * (2.0 - 7.0 + 8.0 + 5.0 * E1 + E2);
        double want = 0.0;
        for (size_t k = 0; k < 2; ++k)
            want += a.conc[k] * a.sigma[k] / (4.0 * kPi) / a.masses[k] * (f1 + f2 / a.masses[k]);
        EXPECT_NEAR(va[i], want, 1e-12 * std::fabs(want));
    }
}

TEST(SelfTermTest, SecondCutOffSwitchesOnAboveOneThousandth) {
    // At c4 = 0.001 the second factor is 1 + c4 whatever c7 and c8 are.
    Sample a, b;
    a.coef[4] = b.coef[4] = 0.001;
    b.coef[7] = 99.0;
    b.coef[8] = 7.0;
    const std::vector<double> va = a.Run(), vb = b.Run();
    // The threshold is a strict comparison, so at 0.001 coefficients 7 and 8 aren't read and the
    // results are identical to the last bit.
    for (size_t i = 0; i < va.size(); ++i) EXPECT_EQ(va[i], vb[i]);
    // Just above, c7 and c8 matter.
    a.coef[4] = b.coef[4] = 0.002;
    const std::vector<double> wa = a.Run(), wb = b.Run();
    bool differs = false;
    // One differing point is enough. At wavelength 3 the second factor is close to 1.002 for a,
    // which is past its c7 of 2, but close to 1 for b with c7 at 99.
    for (size_t i = 0; i < wa.size(); ++i) differs = differs || wa[i] != wb[i];
    EXPECT_TRUE(differs);
}

TEST(SelfTermTest, FarAboveTheCutOffTheEpithermalPartVanishes) {
    Sample s;
    s.lambda = {30.0};  // u = (30 - 4) / 0.3, above 80
    SelfTerm t;
    t.TesVarn(s.lambda, 2, s.masses, s.conc, s.sigma, s.T, s.twoTheta, s.p, s.L1, s.L2, s.coef);
    std::vector<double> phi, F1, F2;
    t.Litlfd(phi, F1, F2);
    ASSERT_EQ(phi.size(), 1u);
    const double y = 1.2 * 1.2 / 900.0, M = y * y * std::exp(-y) / 30.0;
    // The capped exponential makes the other part about 1e-33, against an M of about 8.5e-8, so
    // the spectrum is coefficient 2 times M.
    EXPECT_NEAR(phi[0], 2.0 * M, 1e-12 * 2.0 * M);
    // With one part left, its weight cancels and the factor is 2y - 5, about -4.997.
    EXPECT_NEAR(F1[0], 2.0 * y - 5.0, 1e-9);
    EXPECT_TRUE(std::isfinite(F2[0]));
}

TEST(SelfTermTest, ZeroWavelengthSpoilsOnlyItsOwnPoint) {
    Sample s;
    s.lambda = {1.0, 0.0, 2.0};
    const std::vector<double> v = s.Run();
    EXPECT_TRUE(std::isfinite(v[0]));
    // At wavelength zero the absorption exponent is 0 and the efficiency is 0, so its factors are
    // 0/0. Points are computed independently, which keeps the neighbors finite.
    EXPECT_FALSE(std::isfinite(v[1]));
    EXPECT_TRUE(std::isfinite(v[2]));
}

// ---- the input file ----

TEST(TesvarnInputTest, CommentsAfterValuesAndAnyCoefficientLayout) {
    // Text after the values is skipped on the lines before the coefficients. The nine numbers are
    // split over lines, and the last one ends the input without a line feed.
    const char* text =
        "0.5 0.25 3   grid: first, step, count\n"
        "2 kinds\n"
        "1.008 2 82.02 hydrogen\n"
        "15.999 1 4.232 oxygen\n"
        "300.0 K\n"
        "90 two theta\n"
        "0.7 detector\n"
        "14.0 2.5 flight paths\n"
        "1 2 3\n4\n5 6 7 8\n9";
    std::istringstream in(text);
    TesvarnInput got;
    ASSERT_TRUE(ReadTesvarnInput(in, &got));
    // These grid values are exact in binary, so they can be compared with ==; the last is 2 * 0.25
    // + 0.5.
    EXPECT_EQ(got.lambda, (std::vector<double>{0.5, 0.75, 1.0}));
    EXPECT_EQ(got.numKinds, 2);
    EXPECT_EQ(got.masses, (std::vector<double>{1.008, 15.999}));
    EXPECT_EQ(got.concentrations, (std::vector<double>{2.0, 1.0}));
    EXPECT_EQ(got.crossSections, (std::vector<double>{82.02, 4.232}));
    EXPECT_EQ(got.temperature, 300.0);
    EXPECT_EQ(got.twoTheta, 90.0);
    EXPECT_EQ(got.detectorParam, 0.7);
    EXPECT_EQ(got.L1, 14.0);
    EXPECT_EQ(got.L2, 2.5);
    EXPECT_EQ(got.coefficients, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(TesvarnInputTest, RefusesShortOrMalformedOrHugeInput) {
    const std::string good = "1 0.1 2\n0\n300\n90\n0.7\n14 2\n1 2 3 4 5 6 7 8 9\n";
    TesvarnInput got;
    {
        std::istringstream in(good);
        // Shows that the base text is accepted, so the variants below fail because of what was
        // changed in them.
        EXPECT_TRUE(ReadTesvarnInput(in, &got));
        EXPECT_EQ(got.lambda.size(), 2u);
    }
    // In the one-kind-of-two case, 300, 90 and 0.7 are taken as the second kind, 14 as the
    // temperature and 1 as the angle; the detector parameter then meets the end of input. The last
    // text asks for one point more than the limit.
    const std::vector<std::string> bad = {
        "",
        "1 0.1 2\n",
        "1 0.1 2\n0\n300\n90\n0.7\n14 2\n1 2 3 4 5 6 7 8\n",   // eight coefficients
        "1 0.1 2\n2\n1 1 1\n300\n90\n0.7\n14 2\n1 2 3 4 5 6 7 8 9\n",  // one kind of two
        "1 x 2\n0\n300\n90\n0.7\n14 2\n1 2 3 4 5 6 7 8 9\n",
        "1 0.1 10000001\n0\n300\n90\n0.7\n14 2\n1 2 3 4 5 6 7 8 9\n",
    };
    for (const std::string& b : bad) {
        std::istringstream in(b);
        EXPECT_FALSE(ReadTesvarnInput(in, &got)) << b;
    }
    // Zero or negative counts give an empty grid.
    std::istringstream none("1 0.1 -4\n0\n300\n90\n0.7\n14 2\n1 2 3 4 5 6 7 8 9");
    // A count of -4 passes the upper limit and the rest is read as usual. It also replaces
    // whatever grid the earlier reads left in got.
    ASSERT_TRUE(ReadTesvarnInput(none, &got));
    EXPECT_TRUE(got.lambda.empty());
}

}  // namespace
