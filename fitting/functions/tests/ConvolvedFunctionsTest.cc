/*
 * Checks functions folded with a binned resolution, where the value is the sum of weight times
 * plain shape at x minus the bin centre, divided by the sum of the weights. A table pairs folded
 * classes with their unfolded counterparts, and the tests write ResX (edges) and ResY (weights)
 * straight into the object before calling eval. An object without weights turns to the file named
 * by OPTRELL_RESOLUTION_FILE on its first evaluation, so tests that reach that path must set the
 * variable beforehand. Separate tests cover the delta function, which interpolates the resolution
 * instead of averaging, as well as refused parameters and the loading of the file.
 */
#include "fitting/functions/TulvAugmentedLorentzian.hh"
#include "fitting/functions/TulvAugmentedLorentzianConv.hh"
#include "fitting/functions/TulvConstantConv.hh"
#include "fitting/functions/TulvDampedHarmonicOscillator.hh"
#include "fitting/functions/TulvDampedHarmonicOscillatorConv.hh"
#include "fitting/functions/TulvDeltaConv.hh"
#include "fitting/functions/TulvGaussian.hh"
#include "fitting/functions/TulvGaussianConv.hh"
#include "fitting/functions/TulvLorentzian.hh"
#include "fitting/functions/TulvLorentzianConv.hh"
#include "fitting/functions/TulvPolynomial1Conv.hh"
#include "fitting/functions/TulvPolynomial2Conv.hh"
#include "fitting/functions/TulvPolynomial3Conv.hh"
#include "fitting/functions/TulvPseudoVoigt1.hh"
#include "fitting/functions/TulvPseudoVoigt1Conv.hh"
#include "fitting/functions/TulvPseudoVoigt2.hh"
#include "fitting/functions/TulvPseudoVoigt2Conv.hh"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// One row of the comparison table. The folded object is reachable both as a model function and as
// the holder of its resolution.
struct Convolved {
    std::shared_ptr<TulvFuncBase> f;
    // Points at the same object as f and does not own it, so it is valid only while f lives.
    TulvFuncConv* res;
    std::shared_ptr<TulvFuncBase> plain;  // null: a power of x
    // Read only when plain is null; the rows with a plain function pass 0.
    int power;
    // Goes unchanged to both the folded and the plain function, so the two must agree on the order
    // of their parameters.
    std::vector<double> p;
    std::string name, symbol;
};

// C must convert to both TulvFuncBase and TulvFuncConv. The concrete shared_ptr supplies both
// pointers without a cast.
template <class C>
Convolved make(std::shared_ptr<TulvFuncBase> plain, int power, std::vector<double> p, std::string name,
               std::string symbol) {
    auto f = std::make_shared<C>();
    return {f, f.get(), plain, power, p, name, symbol};
}

// Builds new objects on every call, so resolutions set by one test do not reach another. The three
// polynomials have a single coefficient and are compared with p[0] * x^power rather than with a
// second class.
std::vector<Convolved> weighted() {
    return {
        make<TulvPolynomial1Conv>(nullptr, 1, {1.5}, "polynomial1conv", "p1c"),
        make<TulvPolynomial2Conv>(nullptr, 2, {1.5}, "Polynomial2conv", "p2c"),
        make<TulvPolynomial3Conv>(nullptr, 3, {1.5}, "Polynomial3conv", "p3c"),
        make<TulvGaussianConv>(std::make_shared<TulvGaussian>(), 0, {2.0, 0.3, 0.8}, "gaussianConv", "gc"),
        make<TulvLorentzianConv>(std::make_shared<TulvLorentzian>(), 0, {2.0, 0.3, 0.8}, "lorentzianConv", "lc"),
        make<TulvAugmentedLorentzianConv>(std::make_shared<TulvAugmentedLorentzian>(), 0, {2.0, 0.3, 0.8, 1.4},
                                          "augmented lorentzian conv", "alc"),
        make<TulvPseudoVoigt1Conv>(std::make_shared<TulvPseudoVoigt1>(), 0, {2.0, 0.3, 0.8, 0.4},
                                   "pseudo_voigt_1Conv", "pv1c"),
        make<TulvPseudoVoigt2Conv>(std::make_shared<TulvPseudoVoigt2>(), 0, {2.0, 0.3, 0.8, 0.5, 0.4},
                                   "pseudo_voigt_2Conv", "pv2c"),
        make<TulvDampedHarmonicOscillatorConv>(std::make_shared<TulvDampedHarmonicOscillator>(), 0, {2.0, 1.5, 0.3},
                                               "Damped Harmonic Oscillator Conv", "dhoc"),
    };
}

// For the second-power row at x = 0.6 this gives 1.5 * 0.36 = 0.54.
double plainAt(const Convolved& c, double x) {
    if (c.plain) return c.plain->eval(x, c.p);
    // x is often negative here, since a bin centre was subtracted; pow stays finite because the
    // exponent is a whole number.
    return c.p[0] * std::pow(x, c.power);
}

// Keeps the built-in resolution file out of every test.
struct NoResolutionFile {
    // The last argument makes setenv replace a value that the environment already holds.
    NoResolutionFile() { setenv("OPTRELL_RESOLUTION_FILE", "/nonexistent/optrell-test/res.dat", 1); }
    // The variable is removed, not put back to what it was before the guard.
    ~NoResolutionFile() { unsetenv("OPTRELL_RESOLUTION_FILE"); }
};

}  // namespace

// The weighted mean against a direct sum over an uneven resolution, and the
// one-bin resolution that picks out a single centre.
TEST(ConvolvedFunctions, WeightedMeanOfThePlainShape) {
    // Needed by the case with both vectors cleared below: the lookup must fail there whatever the
    // environment holds.
    NoResolutionFile guard;
    // The bins differ in width, with centres -0.7, -0.15, 0.5, 1.05 and 1.6, so using an edge in
    // place of a centre, or weighting by width, would show up.
    const std::vector<double> X{-1.0, -0.4, 0.1, 0.9, 1.2, 2.0};
    const std::vector<double> Y{0.5, 2.0, 3.0, 1.0, 0.25};
    for (Convolved& c : weighted()) {
        EXPECT_EQ(c.f->getName(), c.name);
        EXPECT_EQ(c.f->getSymbol(), c.symbol);
        EXPECT_EQ(c.f->getNumberOfParam(), c.p.size()) << c.name;
        // Weights must be present before eval, otherwise the object goes looking for the file.
        c.res->ResX = X;
        c.res->ResY = Y;
        for (double x : {-1.3, 0.2, 0.7, 2.5}) {
            double s = 0, v = 0;
            for (size_t i = 0; i + 1 < X.size(); ++i) {
                s += Y[i];
                // For x = 0.2 the first bin evaluates the plain shape at 0.2 - (-0.7) = 0.9.
                v += Y[i] * plainAt(c, x - 0.5 * (X[i] + X[i + 1]));
            }
            // The tolerance is relative for results above 1 and absolute below.
            EXPECT_NEAR(c.f->eval(x, c.p), v / s, 1e-12 * std::max(1.0, std::fabs(v / s))) << c.name << " at " << x;
        }
        // Scaling every weight changes nothing.
        const double before = c.f->eval(0.4, c.p);
        for (double& w : c.res->ResY) w *= 7.5;
        EXPECT_NEAR(c.f->eval(0.4, c.p), before, 1e-12 * std::max(1.0, std::fabs(before))) << c.name;
        // Only the bin [0, 1] has weight, so the mean collapses to the plain shape at 1.1 - 0.5 =
        // 0.6.
        c.res->ResX = {-1, 0, 1, 2};
        c.res->ResY = {0, 2, 0};
        EXPECT_NEAR(c.f->eval(1.1, c.p), plainAt(c, 0.6), 1e-12 * std::max(1.0, std::fabs(plainAt(c, 0.6)))) << c.name;
        // One edge makes no bin. The weights are still there, so no file is sought, and the
        // quotient of two empty sums is NaN.
        c.res->ResX = {3.0};
        EXPECT_TRUE(std::isnan(c.f->eval(0.0, c.p))) << c.name;
        // Two bins but one weight: the missing second weight raises out_of_range instead of
        // counting as zero.
        c.res->ResX = {0, 1, 2};
        c.res->ResY = {1};
        EXPECT_THROW(c.f->eval(0.0, c.p), std::out_of_range) << c.name;
        // With both vectors empty the file is tried, and the guard makes that fail.
        c.res->ResX.clear();
        c.res->ResY.clear();
        EXPECT_THROW(c.f->eval(0.0, c.p), std::out_of_range) << c.name;

        // The derivatives do not throw: they print a notice and return the largest double. The
        // capture has to enclose both calls, since the two lines are compared as one text.
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.f->der1st(0.0, c.p), std::numeric_limits<double>::max());
        EXPECT_EQ(c.f->der2nd(0.0, c.p), std::numeric_limits<double>::max());
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Convolution::der1st is not implemented\nConvolution::der2nd is not implemented\n");
        EXPECT_TRUE(c.f->gradient(0.0, c.p).empty());
    }
}

// Values that can be worked out by hand, plus what a copy and the static constants hold.
TEST(ConvolvedFunctions, KnownCases) {
    TulvGaussianConv gc;
    gc.ResX = {-1, 0, 1, 2};
    gc.ResY = {0, 2, 0};
    // The single weighted bin is centred at 0.5, so x = 1.8 lands on the Gaussian's centre 1.3 and
    // returns the full height.
    EXPECT_DOUBLE_EQ(gc.eval(1.3 + 0.5, {4.0, 1.3, 0.2}), 4.0);
    TulvPolynomial1Conv p1;
    // The bin is centred at 0 and its weight 3 cancels, leaving 2 * 2.5 = 5.
    p1.ResX = {-1, 1};
    p1.ResY = {3};
    EXPECT_EQ(p1.eval(2.5, {2.0}), 5.0);
    // Moving the centre to 1 gives 2 * (2.5 - 1) = 3, while the unfolded Polynomial1Func below
    // still returns 5.
    p1.ResX = {0, 2};
    EXPECT_EQ(p1.eval(2.5, {2.0}), 3.0);
    EXPECT_EQ(p1.Polynomial1Func(2.5, 2.0), 5.0);
    // A folded constant is the constant itself, so it needs no resolution. Its derivative and
    // gradient do not read the parameters either, and only eval rejects an empty list.
    TulvConstantConv cc;
    EXPECT_EQ(cc.eval(9.0, {1.25}), 1.25);
    EXPECT_THROW(cc.eval(9.0, {}), std::out_of_range);
    EXPECT_EQ(cc.der1st(1.0, {}), 0.0);
    EXPECT_EQ(cc.gradient(1.0, {}), std::vector<double>({1.0}));
    // A copy starts without a resolution.
    TulvGaussianConv copy(gc);
    EXPECT_TRUE(copy.ResX.empty());
    EXPECT_EQ(copy.getName(), "gaussianConv");
    // The tolerances here and below are smaller than the spacing of doubles near these values, so
    // only the exact double passes.
    EXPECT_NEAR(TulvDampedHarmonicOscillatorConv::N, 1.2732395447351628, 1e-16);
    EXPECT_NEAR(TulvGaussianConv::LOG2, 0.6931471805599453, 1e-16);
}

// The delta function reads the resolution itself at x - x0, interpolating between bin centres and
// dividing by a normalisation.
TEST(ConvolvedFunctions, DeltaIsTheShiftedResolution) {
    NoResolutionFile guard;
    TulvDeltaConv d;
    d.ResX = {0, 1, 2, 3, 4, 5};
    d.ResY = {1, 1, 1, 1, 1};
    // With unit weights the normalisation is 0.5 * (4 * 2) = 4, hence 0.25 inside. The centres run
    // from 0.5 to 4.5, but values are non-zero only above 1.5 and up to 3.5: the lower limit is
    // excluded and the upper one included.
    struct Row {
        double x, value;
    } rows[] = {{2.25, 0.25}, {3.0, 0.25}, {1.5, 0.0}, {0.2, 0.0}, {3.5, 0.25}, {3.6, 0.0}};
    for (const Row& r : rows) EXPECT_DOUBLE_EQ(d.eval(r.x, {1.0, 0.0}), r.value) << r.x;
    // Shifted by x0, scaled by a, interpolated between centres.
    d.ResY = {1, 2, 4, 2, 1};
    // Four of the five weights enter, giving R = 9.
    const double R = 0.5 * (1 * 2 + 2 * 2 + 4 * 2 + 2 * 2);
    // x - x0 = 2 lies halfway between the centres 1.5 (weight 2) and 2.5 (weight 4), so the result
    // is 3 * 3 / 9 = 1.
    EXPECT_DOUBLE_EQ(d.eval(10.0 + 2.0, {3.0, 10.0}), 3.0 * (2 + 0.5 * (4 - 2)) / R);
    // The unfolded form returns the amplitude where x equals x0 and zero at the other point tried.
    EXPECT_EQ(d.DeltaFunc(1.0, {2.0, 1.0}), 2.0);
    EXPECT_EQ(d.DeltaFunc(1.5, {2.0, 1.0}), 0.0);

    // One bin offers no pair of centres to interpolate between, and the result is zero rather than
    // an exception.
    d.ResX = {0, 1};
    d.ResY = {1};
    EXPECT_EQ(d.eval(0.5, {1.0, 0.0}), 0.0);
    // No weights: the (missing) file replaces the edges too.
    d.ResY.clear();
    EXPECT_THROW(d.eval(0.5, {1.0, 0.0}), std::out_of_range);
    // A single edge raises here, unlike the weighted mean, which gives NaN.
    d.ResX = {0};
    d.ResY = {1};
    EXPECT_THROW(d.eval(0.5, {1.0, 0.0}), std::out_of_range);
    d.ResX = {0, 1, 2};
    d.ResY = {1, 1};
    EXPECT_EQ(d.eval(0.5, {1.0, 0.0}), 0.0);
    d.ResX = {0, 1, 2, 3, 4};
    d.ResY = {1};
    EXPECT_THROW(d.eval(0.5, {1.0, 0.0}), std::out_of_range);
    EXPECT_THROW(d.eval(0.5, {1.0}), std::out_of_range);
    testing::internal::CaptureStdout();
    EXPECT_EQ(d.derW(0, 1, 2, 3), std::numeric_limits<double>::max());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Convolution::derW is not implemented\n");
}

// Parameter checks run after the resolution has been obtained, so an object needs usable edges and
// weights before a bad width is reported as invalid_argument.
TEST(ConvolvedFunctions, RefusalsOnlyWithAUsableResolution) {
    NoResolutionFile guard;
    TulvAugmentedLorentzianConv alc;
    TulvPseudoVoigt1Conv pv1c;
    TulvPseudoVoigt2Conv pv2c;
    TulvDampedHarmonicOscillatorConv dhoc;
    // Without a resolution the missing file comes first.
    EXPECT_THROW(alc.eval(0, {1, 0, 0, 1}), std::out_of_range);
    // The base pointers let one loop fill the resolutions of four different classes.
    for (TulvFuncConv* r : std::vector<TulvFuncConv*>{&alc, &pv1c, &pv2c, &dhoc}) {
        r->ResX = {0, 1, 2};
        r->ResY = {1, 1};
    }
    // condition is the expected end of the exception message. The lambdas capture the objects by
    // reference and run while those are still in scope. The oscillator row has w0 equal to g,
    // which the strict comparison refuses.
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string condition;
    } cases[] = {
        {"alc", [&] { alc.eval(0, {1, 0, 0, 1}); }, "w != 0.0"},
        {"alc plain", [&] { alc.AugmentedLorentzianFunc(0, 1, 0, 0, 1); }, "w != 0.0"},
        {"pv1c", [&] { pv1c.eval(0, {1, 0, 0, 0.5}); }, "w != 0.0"},
        {"pv2c", [&] { pv2c.eval(0, {1, 0, 1, 0, 0.5}); }, "w != 0.0"},
        {"dhoc", [&] { dhoc.eval(0, {1, 1, 1}); }, "abs(w0) > abs(g)"},
    };
    for (const Case& c : cases) {
        // Stays in place when the call returns normally, so the comparison below fails with a
        // readable text.
        std::string what = "not refused";
        try {
            c.call();
        } catch (const std::invalid_argument& e) {
            what = e.what();
        }
        // Compares only the tail of the message. The min keeps substr in range when the message is
        // shorter than the condition.
        EXPECT_EQ(what.substr(what.size() - std::min(what.size(), c.condition.size())), c.condition) << c.name;
    }
    // The folded Gaussian does not refuse a zero width; the result is merely not finite.
    TulvGaussianConv gc;
    gc.ResX = {0, 1};
    gc.ResY = {1};
    EXPECT_FALSE(std::isfinite(gc.eval(0.5, {1, 0, 0})));
}

// The test form folds over the built-in test resolution, each weight placed
// at its bin's lower edge.
TEST(ConvolvedFunctions, LorentzTestForm) {
    TulvLorentzianConv lc;
    TulvLorentzian l;
    // These arguments have to match the grid that LorentzConvFuncTest uses internally, or the two
    // sums would differ.
    const std::vector<double> X = lc.ResolTestXbin(-100, 100, 1);
    const std::vector<double> Y = lc.ResolTestYbin(-100, 100, 1, 0.07);
    double s = 0, v = 0;
    for (size_t i = 0; i + 1 < X.size(); ++i) {
        s += Y[i];
        // Subtracts the lower edge X[i], not the bin centre that eval uses.
        v += Y[i] * l.eval(1.5 - X[i], 2.0, 0.5, 1.0);
    }
    EXPECT_NEAR(lc.LorentzConvFuncTest(1.5, {2.0, 0.5, 1.0}), v / s, 1e-15);
    EXPECT_THROW(lc.LorentzFunc(0, {1, 2}), std::out_of_range);
    // Evaluating the test form leaves the object's own resolution empty.
    EXPECT_TRUE(lc.ResX.empty());
}

TEST(ConvolvedFunctions, EmptyResolutionLoadsTheFileOnce) {
    // mkdtemp overwrites the X characters in place, so this has to be a writable array.
    char tmpl[] = "/tmp/optrell-conv-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/res.dat";
    FILE* f = std::fopen(path.c_str(), "w");
    // Lines hold an edge and a weight. Only the bin [0, 1] has weight, so x = 0.7 is evaluated at
    // 0.7 - 0.5 = 0.2, the Gaussian's centre.
    std::fputs("-1 0\n0 2\n1 0\n2 0\n", f);
    std::fclose(f);
    // Must precede the first eval, which does the loading.
    setenv("OPTRELL_RESOLUTION_FILE", path.c_str(), 1);
    TulvGaussianConv gc;
    // Four edges, four weights: the last weight takes no part.
    EXPECT_DOUBLE_EQ(gc.eval(0.5 + 0.2, {3.0, 0.2, 0.4}), 3.0);
    EXPECT_EQ(gc.ResX.size(), 4u);
    // With the file gone, the second evaluation can succeed only from the edges and weights kept
    // in gc.
    std::remove(path.c_str());
    EXPECT_DOUBLE_EQ(gc.eval(0.5 + 0.2, {3.0, 0.2, 0.4}), 3.0);  // kept, not read again
    unsetenv("OPTRELL_RESOLUTION_FILE");
    // rmdir removes only an empty directory, so it follows the removal of the file.
    rmdir(tmpl);
}
