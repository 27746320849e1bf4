/*
 * Checks the unfolded peak, step and background functions through their public value, derivative
 * and gradient calls. A table of smooth functions is compared with finite differences, and further
 * tests pin hand-derived values, agreement between scalar and vector overloads, and the exceptions
 * for bad parameters. The triangle and trapezoid have their own tables because their slopes jump
 * at the corners. Refusals are recognised by the failed condition at the end of the
 * invalid_argument message, while a parameter list that is too short mostly shows as out_of_range.
 * The last test covers the name, symbol and parameter count that the base class carries.
 */
#include "fitting/functions/TulvAugmentedLorentzian.hh"
#include "fitting/functions/TulvConstant.hh"
#include "fitting/functions/TulvDampedHarmonicOscillator.hh"
#include "fitting/functions/TulvErrorFunction.hh"
#include "fitting/functions/TulvExponential.hh"
#include "fitting/functions/TulvGaussian.hh"
#include "fitting/functions/TulvLorentzian.hh"
#include "fitting/functions/TulvPolynomial1.hh"
#include "fitting/functions/TulvPolynomial2.hh"
#include "fitting/functions/TulvPolynomial3.hh"
#include "fitting/functions/TulvPseudoVoigt1.hh"
#include "fitting/functions/TulvPseudoVoigt2.hh"
#include "fitting/functions/TulvTrapezoid.hh"
#include "fitting/functions/TulvTriangle.hh"
#include "fitting/functions/tests/FunctionTestSupport.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

using optrell_test::diffParam;
using optrell_test::diffX;
using optrell_test::scaleOf;

namespace {
const double PI = std::acos(-1.0);

// A function that is differentiable at all sampled points, with the parameters at which it is
// tested. Functions with corners are left out because central differences average the two slopes
// there.
struct Smooth {
    std::shared_ptr<TulvFuncBase> f;
    std::vector<double> p;
    std::string name, symbol;
    // Expected both from getNumberOfParam and as the length of the gradient.
    unsigned count;
};

// The parameter sets satisfy the functions' own conditions: widths are non-zero, and the
// oscillator has w0 = 1.5 above g = 0.4.
std::vector<Smooth> smoothFunctions() {
    return {
        {std::make_shared<TulvGaussian>(), {2.0, 0.5, 1.3}, "gaussian", "g", 3},
        {std::make_shared<TulvLorentzian>(), {2.0, 0.5, 1.3}, "lorentzian", "l", 3},
        {std::make_shared<TulvAugmentedLorentzian>(), {2.0, 0.5, 1.3, 1.7}, "augmented lorentzian", "al", 4},
        {std::make_shared<TulvPseudoVoigt1>(), {2.0, 0.5, 1.3, 0.3}, "pseudo_voigt_1", "pv1", 4},
        {std::make_shared<TulvPseudoVoigt2>(), {2.0, 0.5, 1.3, 0.7, 0.3}, "pseudo_voigt_2", "pv2", 5},
        {std::make_shared<TulvDampedHarmonicOscillator>(), {2.0, 1.5, 0.4}, "Damped Harmonic Oscillator", "dho", 3},
        {std::make_shared<TulvErrorFunction>(), {2.0, 0.5, 1.3}, "TulvErrorFunction", "erf", 3},
        {std::make_shared<TulvConstant>(), {1.5}, "constant", "c", 1},
        {std::make_shared<TulvPolynomial1>(), {1.5}, "polynomial1", "p1", 1},
        {std::make_shared<TulvPolynomial2>(), {1.5}, "polynomial2", "p2", 1},
        {std::make_shared<TulvPolynomial3>(), {1.5}, "polynomial3", "p3", 1},
        {std::make_shared<TulvExponential>(), {1.5, -0.3}, "exponential", "e", 2},
    };
}
}  // namespace

// Every analytic derivative and gradient element against central differences
// of the value, at points on both flanks and near the centre.
TEST(PeakFunctions, DerivativesAndGradientsAgreeWithFiniteDifferences) {
    for (Smooth& s : smoothFunctions()) {
        EXPECT_EQ(s.f->getName(), s.name);
        EXPECT_EQ(s.f->getSymbol(), s.symbol);
        EXPECT_EQ(s.f->getNumberOfParam(), s.count) << s.name;
        for (double x : {-2.1, -0.4, 0.3, 0.9, 1.7, 3.2}) {
            const double d1 = s.f->der1st(x, s.p), fd1 = diffX(*s.f, x, s.p, false);
            EXPECT_NEAR(d1, fd1, 1e-6 * scaleOf(d1, fd1)) << s.name << " der1st at " << x;
            // The reference here is the difference of der1st, which the lines above have compared
            // with eval. The tolerance is ten times wider than for the first derivative.
            const double d2 = s.f->der2nd(x, s.p), fd2 = diffX(*s.f, x, s.p, true);
            EXPECT_NEAR(d2, fd2, 1e-5 * scaleOf(d2, fd2)) << s.name << " der2nd at " << x;
            const std::vector<double> g = s.f->gradient(x, s.p);
            // Stops the test on a mismatch, because the loop below uses the gradient's length to
            // index the parameters as well.
            ASSERT_EQ(g.size(), s.count) << s.name;
            for (size_t k = 0; k < g.size(); ++k) {
                const double fd = diffParam(*s.f, x, s.p, k);
                // scaleOf does not go below 1e-6, so elements that are zero are still allowed a
                // difference of 1e-12.
                EXPECT_NEAR(g[k], fd, 1e-6 * scaleOf(g[k], fd)) << s.name << " gradient " << k << " at " << x;
            }
        }
    }
}

// Reference numbers that follow from the formulas, which fix what the width and height parameters
// mean.
TEST(PeakFunctions, KnownValues) {
    TulvGaussian g;
    EXPECT_DOUBLE_EQ(g.eval(1.0, {3.0, 1.0, 0.5}), 3.0);
    // The width is the half width at half maximum: one width (0.5) from the centre, the height 3
    // has dropped to 1.5.
    EXPECT_DOUBLE_EQ(g.eval(1.5, {3.0, 1.0, 0.5}), 1.5);
    EXPECT_DOUBLE_EQ(g.eval(0.5, {3.0, 1.0, 0.5, 99.0}), 1.5);  // a fourth value is ignored
    EXPECT_DOUBLE_EQ(g.eval(0.5, 3.0, 1.0, 0.5), 1.5);
    EXPECT_DOUBLE_EQ(TulvGaussian::LOG2, 0.6931471805599453);

    TulvLorentzian l;
    // The first parameter of the Lorentzian is its area, not its height, so the peak value is 3 /
    // (pi * 0.5), about 1.91.
    EXPECT_NEAR(l.eval(2.0, {3.0, 2.0, 0.5}), 3.0 / (PI * 0.5), 1e-14);
    double area = 0.0;
    // Midpoint sum with steps of 0.01. The tails cut off beyond 2000 hold about 2 * 3 * 0.5 / (pi
    // * 2000) = 0.0005, which is why the tolerance is 1e-3.
    for (double x = -2000.0; x < 2000.0; x += 0.01) area += l.eval(x + 0.005, {3.0, 0.0, 0.5}) * 0.01;
    EXPECT_NEAR(area, 3.0, 1e-3);
    EXPECT_DOUBLE_EQ(l.denominator(3.0, 1.0, 2.0, 2.0), 16.0);

    TulvAugmentedLorentzian al;
    // N(p) is Gamma(p) / (Gamma(p - 1/2) * sqrt(pi)). At p = 1 both remaining factors are
    // sqrt(pi), giving 1/pi; at 1.5 it is (sqrt(pi)/2) / sqrt(pi) = 0.5.
    EXPECT_NEAR(al.N(1.0), 1.0 / PI, 1e-15);
    EXPECT_NEAR(al.N(1.5), 0.5, 1e-15);
    EXPECT_NEAR(al.N(2.0), 2.0 / PI, 1e-15);
    // With exponent 1 the augmented form reduces to the plain Lorentzian.
    for (double x : {-1.0, 0.2, 3.0}) EXPECT_NEAR(al.eval(x, {2.0, 0.1, 0.7, 1.0}), l.eval(x, {2.0, 0.1, 0.7}), 1e-14);
    // At the centre only the prefactor h * N(p) / w remains, here 2 * 0.5 / 0.7.
    EXPECT_NEAR(al.eval(0.1, {2.0, 0.1, 0.7, 1.5}), 2.0 / (2 * 0.7), 1e-14);

    TulvPseudoVoigt1 pv1;
    // The last parameter is the Gaussian share: 0.5 takes half of the Gaussian peak 1 and half of
    // the Lorentzian peak 1/pi. The two lines below check the pure ends, 1 for Gaussian and 0 for
    // Lorentzian.
    EXPECT_NEAR(pv1.eval(0.0, {1.0, 0.0, 1.0, 0.5}), 0.5 + 0.5 / PI, 1e-15);
    EXPECT_DOUBLE_EQ(pv1.eval(0.7, {1.0, 0.2, 1.0, 1.0}), g.eval(0.7, 1.0, 0.2, 1.0));
    EXPECT_DOUBLE_EQ(pv1.eval(0.7, {1.0, 0.2, 1.0, 0.0}), l.eval(0.7, 1.0, 0.2, 1.0));

    TulvDampedHarmonicOscillator dho;
    // The oscillator is odd in x, so it must vanish at zero and change sign with x.
    EXPECT_EQ(dho.eval(0.0, {1.0, 2.0, 0.3}), 0.0);
    EXPECT_DOUBLE_EQ(dho.eval(-1.2, {1.0, 2.0, 0.3}), -dho.eval(1.2, {1.0, 2.0, 0.3}));
    double oscArea = 0.0;
    // Starts half a step above zero to sample midpoints. The step of 0.0001 is fine against the
    // damping 0.01, which sets how narrow the peak near 2 is.
    for (double x = 0.00005; x < 400.0; x += 0.0001) oscArea += dho.eval(x, {1.0, 2.0, 0.01}) * 0.0001;
    // Exactly (1/pi)(pi/2 + atan(a/b)), a = w0^2 - 2g^2, b = 2g sqrt(w0^2 - g^2): h as g -> 0.
    const double a = 4.0 - 2e-4, b = 0.02 * std::sqrt(4.0 - 1e-4);
    EXPECT_NEAR(oscArea, (PI / 2 + std::atan(a / b)) / PI, 1e-5);

    TulvErrorFunction erf;
    EXPECT_EQ(erf.eval(1.0, {2.0, 1.0, 0.5}), 0.0);
    // One width from the centre the argument of erf is sqrt(ln 2), whose error function is
    // 0.76097. Far out the step levels off at plus or minus the height, so its full rise is twice
    // the first parameter.
    EXPECT_NEAR(erf.eval(1.5, {2.0, 1.0, 0.5}), 0.760968108550488 * 2.0, 1e-14);
    EXPECT_NEAR(erf.eval(100.0, {2.0, 1.0, 0.5}), 2.0, 1e-14);
    EXPECT_NEAR(erf.eval(-100.0, {2.0, 1.0, 0.5}), -2.0, 1e-14);
    const std::vector<double> eg = erf.gradient(1.0, {2.0, 1.0, 0.5});
    // At the centre the curve passes through zero for any height or width, so those two elements
    // vanish. The centre's element is minus the slope in x, because the function depends on x - c.
    EXPECT_EQ(eg[0], 0.0);
    EXPECT_NEAR(eg[1], -TulvErrorFunction::N * TulvErrorFunction::A * 2.0 / 0.5, 1e-14);
    EXPECT_EQ(eg[2], 0.0);

    TulvPolynomial2 p2;
    // 2 * 9 = 18, slope 4 * -3 = -12 and curvature 4. The gradient is x squared, whatever the
    // coefficient.
    EXPECT_EQ(p2.eval(-3.0, {2.0}), 18.0);
    EXPECT_EQ(p2.der1st(-3.0, {2.0}), -12.0);
    EXPECT_EQ(p2.der2nd(-3.0, {2.0}), 4.0);
    EXPECT_EQ(p2.gradient(-3.0, {2.0}), std::vector<double>({9.0}));
    TulvExponential e;
    // With rate 0 the exponential is 1, so the elements are 1 and 2 * 1.5 = 3.
    EXPECT_EQ(e.gradient(1.5, {2.0, 0.0}), std::vector<double>({1.0, 3.0}));
}

// Each scalar form returns what the vector form or gradient element gives.
TEST(PeakFunctions, ScalarFormsMatchVectorForms) {
    const double x = 0.8;
    TulvGaussian g;
    // Loose numbers select the scalar overload and a braced list selects the vector one.
    EXPECT_DOUBLE_EQ(g.der1st(x, 2, 0.5, 1.3), g.der1st(x, {2, 0.5, 1.3}));
    EXPECT_DOUBLE_EQ(g.der2nd(x, 2, 0.5, 1.3), g.der2nd(x, {2, 0.5, 1.3}));
    // Gradient elements follow the parameter order height, centre, width, so index 2 is the width.
    EXPECT_DOUBLE_EQ(g.derW(x, 2, 0.5, 1.3), g.gradient(x, {2, 0.5, 1.3})[2]);
    TulvLorentzian l;
    EXPECT_DOUBLE_EQ(l.derW(x, 2, 0.5, 1.3), l.gradient(x, {2, 0.5, 1.3})[2]);
    TulvAugmentedLorentzian al;
    EXPECT_DOUBLE_EQ(al.derW(x, 2, 0.5, 1.3, 1.7), al.gradient(x, {2, 0.5, 1.3, 1.7})[2]);
    EXPECT_DOUBLE_EQ(al.derP(x, 2, 0.5, 1.3, 1.7), al.gradient(x, {2, 0.5, 1.3, 1.7})[3]);
    EXPECT_DOUBLE_EQ(al.der2nd(x, 2, 0.5, 1.3, 1.7), al.der2nd(x, {2, 0.5, 1.3, 1.7}));
    TulvPseudoVoigt2 pv2;
    EXPECT_DOUBLE_EQ(pv2.der1st(x, 2, 0.5, 1.3, 0.7, 0.3), pv2.der1st(x, {2, 0.5, 1.3, 0.7, 0.3}));
    TulvDampedHarmonicOscillator dho;
    // The oscillator's order is height, w0, g; it has no centre parameter.
    EXPECT_DOUBLE_EQ(dho.derW0(x, 2, 1.5, 0.4), dho.gradient(x, {2, 1.5, 0.4})[1]);
    EXPECT_DOUBLE_EQ(dho.derG(x, 2, 1.5, 0.4), dho.gradient(x, {2, 1.5, 0.4})[2]);
    TulvErrorFunction erf;
    EXPECT_DOUBLE_EQ(erf.derH(x, 2, 0.5, 1.3), erf.gradient(x, {2, 0.5, 1.3})[0]);
    EXPECT_DOUBLE_EQ(erf.derC(x, 2, 0.5, 1.3), erf.gradient(x, {2, 0.5, 1.3})[1]);
    EXPECT_DOUBLE_EQ(erf.derW(x, 2, 0.5, 1.3), erf.gradient(x, {2, 0.5, 1.3})[2]);
}

namespace {
// Returns the message of an invalid_argument, or a fixed text when f returns normally. Other
// exception types pass through, so an out_of_range is not mistaken for a refusal.
template <class F>
std::string refusal(F f) {
    try {
        f();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "not refused";
}

// The size test comes first because s.size() - tail.size() would wrap around for a shorter s.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

// The wording of the condition shows which check fired: some vector forms test p[2] or p.at(2)
// themselves, others pass on to a scalar form that tests w.
TEST(PeakFunctions, RefusedParametersNameTheirCondition) {
    TulvGaussian g;
    TulvLorentzian l;
    TulvAugmentedLorentzian al;
    TulvPseudoVoigt1 pv1;
    TulvPseudoVoigt2 pv2;
    TulvDampedHarmonicOscillator dho;
    TulvErrorFunction erf;
    // Comparisons with NaN are false, so abs(w0) > abs(g) refuses it, while the opposite test
    // abs(w0) <= abs(g) would let it through.
    const double nan = std::nan("");
    // condition is the expected end of the message. The Gaussian rows show that eval takes three
    // or more values while der1st and gradient demand exactly three. The oscillator refuses |w0| =
    // |g| as well as |w0| < |g|, whatever the sign of g.
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* condition;
    } cases[] = {
        {"g eval short", [&] { g.eval(0, {1, 2}); }, "p.size() >= NumberOfParamForGaussian"},
        {"g der1st long", [&] { g.der1st(0, {1, 2, 3, 4}); }, "p.size() == NumberOfParamForGaussian"},
        {"g gradient long", [&] { g.gradient(0, {1, 2, 3, 4}); }, "p.size() == NumberOfParamForGaussian"},
        {"g eval w0", [&] { g.eval(0, {1, 2, 0}); }, "p[2] != 0.0"},
        {"g der2nd w0", [&] { g.der2nd(0, {1, 2, 0}); }, "p[2] != 0.0"},
        {"g scalar w0", [&] { g.derW(0, 1, 2, 0); }, "w != 0.0"},
        {"l eval w0", [&] { l.eval(0, {1, 2, 0}); }, "w != 0.0"},
        {"l denominator w0", [&] { l.denominator(0, 2, 0, 1); }, "w != 0.0"},
        {"al eval w0", [&] { al.eval(0, {1, 2, 0, 1}); }, "w != 0.0"},
        {"al der1st w0", [&] { al.der1st(0, {1, 2, 0, 1}); }, "w != 0.0"},
        {"al der2nd w0", [&] { al.der2nd(0, {1, 2, 0, 1}); }, "p[2] != 0.0"},
        {"al gradient w0", [&] { al.gradient(0, {1, 2, 0, 1}); }, "p[2] != 0.0"},
        {"al scalar w0", [&] { al.derP(0, 1, 2, 0, 1); }, "w != 0.0"},
        {"pv1 eval w0", [&] { pv1.eval(0, {1, 2, 0, 0.5}); }, "w != 0.0"},
        {"pv1 gradient w0", [&] { pv1.gradient(0, {1, 2, 0, 0.5}); }, "p[2] != 0.0"},
        {"pv2 wL0", [&] { pv2.eval(0, {1, 2, 1, 0, 0.5}); }, "w != 0.0"},
        {"dho critical", [&] { dho.eval(1, {1, 2, 2}); }, "abs(w0) > abs(g)"},
        {"dho critical negative", [&] { dho.der1st(1, {1, 2, -2}); }, "abs(w0) > abs(g)"},
        {"dho overdamped", [&] { dho.gradient(1, {1, 1, 2}); }, "abs(w0) > abs(g)"},
        {"dho nan", [&] { dho.derG(1, 1, nan, 0.5); }, "abs(w0) > abs(g)"},
        {"erf w0", [&] { erf.eval(0, {1, 2, 0}); }, "p.at(2) != 0.0"},
        {"erf scalar w0", [&] { erf.derC(0, 1, 2, 0); }, "w != 0.0"},
    };
    // The second call to refusal only builds the failure text; gtest evaluates the streamed part
    // when the check fails.
    for (const Case& c : cases) EXPECT_TRUE(endsWith(refusal(c.call), c.condition)) << c.name << ": " << refusal(c.call);
}

// Nothing reads past a parameter vector.
TEST(PeakFunctions, ShortVectorsRaiseOutOfRange) {
    TulvLorentzian l;
    TulvAugmentedLorentzian al;
    TulvPseudoVoigt1 pv1;
    TulvPseudoVoigt2 pv2;
    TulvDampedHarmonicOscillator dho;
    TulvErrorFunction erf;
    TulvConstant c;
    TulvExponential e;
    TulvPolynomial3 p3;
    // One value short for the Lorentzian, the oscillator and the error function, which take three.
    const std::vector<double> two{1, 2};
    EXPECT_THROW(l.eval(0, two), std::out_of_range);
    EXPECT_THROW(al.gradient(0, {1, 2, 3}), std::out_of_range);
    EXPECT_THROW(pv1.der2nd(0, {1, 2, 3}), std::out_of_range);
    EXPECT_THROW(pv2.gradient(0, {1, 2, 3, 4}), std::out_of_range);
    EXPECT_THROW(dho.der1st(0, two), std::out_of_range);
    EXPECT_THROW(erf.gradient(0, two), std::out_of_range);
    EXPECT_THROW(c.eval(0, {}), std::out_of_range);
    // Derivatives and gradient of a constant do not depend on its value and work with an empty
    // list, unlike eval.
    EXPECT_EQ(c.der1st(0, {}), 0.0);
    EXPECT_EQ(c.der2nd(0, {}), 0.0);
    EXPECT_EQ(c.gradient(0, {}), std::vector<double>({1.0}));
    EXPECT_THROW(e.der2nd(0, {1}), std::out_of_range);
    // The slope needs the coefficient, but the gradient is just x cubed, 8 at x = 2, and needs no
    // parameter.
    EXPECT_THROW(p3.der1st(0, {}), std::out_of_range);
    EXPECT_EQ(p3.gradient(2.0, {}), std::vector<double>({8.0}));
}

// Gamma poles and overflow give NaN or the finite limit, never a GSL abort.
TEST(PeakFunctions, AugmentedNormalisationAwayFromGslPoles) {
    TulvAugmentedLorentzian al;
    // At zero and negative whole numbers Gamma(p) in the numerator has a pole, and the result is
    // NaN.
    EXPECT_TRUE(std::isnan(al.N(0.0)));
    EXPECT_TRUE(std::isnan(al.N(-3.0)));
    // Here the pole is in the denominator: p - 1/2 is 0, and for -1.5 it is -2, so the quotient
    // tends to zero.
    EXPECT_EQ(al.N(0.5), 0.0);
    EXPECT_EQ(al.N(-1.5), 0.0);
    EXPECT_TRUE(std::isnan(al.N(std::nan(""))));
    // Past the range of GSL's gamma: through the logarithms.
    EXPECT_NEAR(al.N(400.0) / (std::exp(std::lgamma(400.0) - std::lgamma(399.5)) / std::sqrt(PI)), 1.0, 1e-12);
    // Just above the pole at 0 the value is about -1.6e9. The check is therefore on the ratio to
    // the reference, not on the difference.
    const double tiny = std::tgamma(1e-10) / (std::tgamma(1e-10 - 0.5) * std::sqrt(PI));
    EXPECT_NEAR(al.N(1e-10) / tiny, 1.0, 1e-12);
    // Index 3 is the derivative with respect to the exponent, which is NaN at exponent 0, where N
    // itself is.
    EXPECT_TRUE(std::isnan(al.gradient(0.3, {1, 0, 1, 0.0})[3]));
}

// The triangle at its corners, inside its two slopes and outside.
TEST(BackgroundFunctions, TriangleCornersAndRegions) {
    TulvTriangle t;
    // The largest double stands in for the infinite curvature at a corner, positive where the
    // slope increases and negative where it decreases.
    const double M = std::numeric_limits<double>::max();
    // Height 2 over 0, 1, 3: the rising slope is 2 and the falling slope is -1.
    const std::vector<double> p{2.0, 0.0, 1.0, 3.0};
    // Corner slopes are means of the two sides: (0 + 2) / 2 = 1 at 0, (2 - 1) / 2 = 0.5 at 1 and
    // (-1 + 0) / 2 = -0.5 at 3. The gradient is not averaged but uses the region to the right of
    // the corner: at x = 1 the falling side gives h * (t2 - x) / (t2 - t1)^2 = 2 * 2 / 4 = 1 for
    // t1.
    struct Row {
        double x, f, d1, d2;
        std::vector<double> grad;
    } rows[] = {
        {-1.0, 0.0, 0.0, 0.0, {0, 0, 0, 0}},
        {0.0, 0.0, 1.0, M, {0, -2, 0, 0}},
        {0.5, 1.0, 2.0, 0.0, {0.5, -1, -1, 0}},
        {1.0, 2.0, 0.5, -M, {1, 0, 1, 0}},
        {2.0, 1.0, -1.0, 0.0, {0.5, 0, 0.5, 0.5}},
        {3.0, 0.0, -0.5, M, {0, 0, 0, 0}},
        {4.0, 0.0, 0.0, 0.0, {0, 0, 0, 0}},
    };
    for (const Row& r : rows) {
        EXPECT_DOUBLE_EQ(t.eval(r.x, p), r.f) << r.x;
        EXPECT_DOUBLE_EQ(t.eval(r.x, 2.0, 0.0, 1.0, 3.0), r.f) << r.x;
        EXPECT_DOUBLE_EQ(t.der1st(r.x, p), r.d1) << r.x;
        EXPECT_EQ(t.der2nd(r.x, p), r.d2) << r.x;
        EXPECT_EQ(t.gradient(r.x, p), r.grad) << r.x;
    }
    // A negative height keeps the signs of the corner curvatures.
    EXPECT_EQ(t.der2nd(1.0, {-2.0, 0.0, 1.0, 3.0}), -M);
    // Inside each region the gradient is the derivative of the value.
    for (double x : {0.3, 0.8, 1.4, 2.6})
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(t.gradient(x, p)[k], optrell_test::diffParam(t, x, p, k), 1e-6) << x << " " << k;
}

// The same scheme as for the triangle, with a flat top between t1 and t2.
TEST(BackgroundFunctions, TrapezoidCornersAndRegions) {
    TulvTrapezoid t;
    const double M = std::numeric_limits<double>::max();
    // Height first, then the four boundaries: the rising slope is 1 and the falling slope is -1/2.
    const std::vector<double> p{1.0, 0.0, 1.0, 2.0, 4.0};
    // Corner slopes are again means, such as (0 - 0.5) / 2 = -0.25 at 2. The gradient there comes
    // from the falling side: (t3 - x) / (t3 - t2)^2 = 2 / 4 = 0.5 for t2.
    struct Row {
        double x, f, d1, d2;
        std::vector<double> grad;
    } rows[] = {
        {-0.5, 0.0, 0.0, 0.0, {0, 0, 0, 0, 0}},
        {0.0, 0.0, 0.5, M, {0, -1, 0, 0, 0}},
        {0.5, 0.5, 1.0, 0.0, {0.5, -0.5, -0.5, 0, 0}},
        {1.0, 1.0, 0.5, -M, {1, 0, 0, 0, 0}},
        {1.5, 1.0, 0.0, 0.0, {1, 0, 0, 0, 0}},
        {2.0, 1.0, -0.25, -M, {1, 0, 0, 0.5, 0}},
        {3.0, 0.5, -0.5, 0.0, {0.5, 0, 0, 0.25, 0.25}},
        {4.0, 0.0, -0.25, M, {0, 0, 0, 0, 0}},
        {5.0, 0.0, 0.0, 0.0, {0, 0, 0, 0, 0}},
    };
    for (const Row& r : rows) {
        EXPECT_DOUBLE_EQ(t.eval(r.x, p), r.f) << r.x;
        // The scalar form takes the height last, after the boundaries, whereas the vector form has
        // it first.
        EXPECT_DOUBLE_EQ(t.eval(r.x, 0.0, 1.0, 2.0, 4.0, 1.0), r.f) << r.x;
        EXPECT_DOUBLE_EQ(t.der1st(r.x, p), r.d1) << r.x;
        EXPECT_EQ(t.der2nd(r.x, p), r.d2) << r.x;
        EXPECT_EQ(t.gradient(r.x, p), r.grad) << r.x;
    }
    // These points stay clear of the corners, where a central difference would mix the two sides.
    for (double x : {0.3, 1.4, 2.6, 3.9})
        for (size_t k = 0; k < 5; ++k)
            EXPECT_NEAR(t.gradient(x, p)[k], optrell_test::diffParam(t, x, p, k), 1e-6) << x << " " << k;
}

// Neighbouring boundaries must differ and increase, since the slopes divide by their distance.
TEST(BackgroundFunctions, BoundariesMustIncrease) {
    TulvTriangle tri;
    TulvTrapezoid trp;
    const double nan = std::nan("");
    // Boundaries are checked from left to right: 3, 2, 1 breaks both rules and the first one is
    // reported. A NaN boundary fails the strict comparison too.
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* condition;
    } cases[] = {
        {"tri t0 = t1", [&] { tri.eval(0, {1, 1, 1, 2}); }, "t0 < t1"},
        {"tri t1 = t2 gradient", [&] { tri.gradient(0, {1, 0, 2, 2}); }, "t1 < t2"},
        {"tri nan", [&] { tri.derT2(0, 1, 0, nan, 2); }, "t0 < t1"},
        {"tri both wrong", [&] { tri.der1st(0, 1, 3, 2, 1); }, "t0 < t1"},
        {"trp t1 = t2", [&] { trp.eval(0, {1, 0, 1, 1, 2}); }, "t1 < t2"},
        {"trp t2 > t3 scalar", [&] { trp.derH(0, 0, 1, 3, 2, 1); }, "t2 < t3"},
        {"trp der2nd", [&] { trp.der2nd(0, {1, 2, 1, 3, 4}); }, "t0 < t1"},
    };
    for (const Case& c : cases) EXPECT_TRUE(endsWith(refusal(c.call), c.condition)) << c.name << ": " << refusal(c.call);
    // A missing boundary is reported as out_of_range, not as a failed ordering.
    EXPECT_THROW(tri.eval(0, {1, 0, 1}), std::out_of_range);
    EXPECT_THROW(trp.gradient(0, {1, 0, 1, 2}), std::out_of_range);
}

// A copy takes over name, symbol and count, and changing it with set leaves the original alone.
TEST(FunctionBase, DumpSetAndCopies) {
    TulvGaussian g;
    TulvGaussian copy(g);
    EXPECT_EQ(copy.getName(), "gaussian");
    EXPECT_EQ(copy.getNumberOfParam(), 3u);
    copy.set("renamed", "r", 7);
    EXPECT_EQ(copy.getName(), "renamed");
    EXPECT_EQ(copy.getSymbol(), "r");
    EXPECT_EQ(copy.getNumberOfParam(), 7u);
    EXPECT_EQ(g.getName(), "gaussian");
    testing::internal::CaptureStdout();
    g.dump();
    // Empty strings show the column widths of dump: name padded to 20, symbol to 10 and count
    // right-aligned in 5, with single spaces between them.
    copy.set("", "", 0);
    copy.dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "gaussian             g              3\n" + std::string(20, ' ') + " " + std::string(10, ' ') + "     0\n");
    TulvErrorFunction erf;
    TulvErrorFunction erfCopy(erf);
    EXPECT_DOUBLE_EQ(erfCopy.der1st(0.2, {1, 0, 1}), erf.der1st(0.2, {1, 0, 1}));
}
