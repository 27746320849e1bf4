/*
 * These tests run Levenberg-Marquardt fits on histograms computed from known parameters, so a
 * correct fit has to return the values that went in. The helpers build the data and a complete set
 * of settings and wait for a running fit to end. A typical test takes settings through checkParam
 * and toInnerForm, calls fit, polls isFitting and then reads parameters, history and trend. Other
 * tests cover refused settings, the converted argument arrays, the reuse of worker threads, and
 * two data sets fitted with a single parameter vector.
 */
#include "fitting/functions/TulvConstant.hh"
#include "fitting/functions/TulvGaussian.hh"
#include "fitting/functions/TulvLorentzian.hh"
#include "fitting/framework/TulvWorkers.hh"
#include "fitting/lmfit/TulvLevmarImmutables.hh"
#include "fitting/lmfit/TulvMultiDataLevmar.hh"
#include "fitting/lmfit/TulvNewLevmar.hh"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The pointers do not own the functions. The function objects are locals or members in the tests
// and are declared before the minimiser, so they are destroyed after it.
typedef std::vector<TulvFuncBase*> Funcs;

// A histogram of `bins` bins over [lo, hi] holding the sum of funcs at the
// bin centres, errors err.
ElementContainer histogram(Funcs funcs, const std::vector<Double>& p, Double lo, Double hi, UInt4 bins, Double err) {
    // There is one more edge than there are values. With lo = -10, hi = 10 and 200 bins the bins
    // are 0.1 wide, x has 201 entries and the first value is taken at -9.95.
    std::vector<Double> x, y, e;
    for (UInt4 i = 0; i <= bins; ++i) x.push_back(lo + (hi - lo) * i / bins);
    TulvFuncComb comb(funcs, p);
    for (UInt4 i = 0; i < bins; ++i) {
        // Without added noise the residuals at the true parameters are zero apart from rounding,
        // which is what allows tolerances near 1e-6 in the tests.
        y.push_back(comb.eval(0.5 * (x[i] + x[i + 1])));
        e.push_back(err);
    }
    ElementContainer ec;
    ec.Add("x", x, "meV");
    ec.Add("y", y, "counts");
    ec.Add("e", e, "counts");
    ec.SetKeys("x", "y", "e");
    return ec;
}

// Polls every 2 ms and gives up after 60 seconds, so a fit that hangs fails the test instead of
// blocking the run. The steady clock keeps that limit independent of changes to the system time.
template <class M>
void waitForEnd(M& m) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (m.isFitting() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // A failed ASSERT returns from this helper and not from the test that called it, and it needs
    // a function returning void.
    ASSERT_FALSE(m.isFitting());
}

// Gives 1, 2, ..., m, not a row of ones. Used as link ids this ties no parameter to another, since
// every position refers to itself; m = 4 gives 1, 2, 3, 4.
std::vector<Double> ones(UInt4 m) {
    std::vector<Double> v;
    for (UInt4 i = 0; i < m; ++i) v.push_back(i + 1.0);
    return v;
}

// Holds the function objects by value while funcs() hands out their addresses, so a Peaks object
// has to outlive the fits that use them.
struct Peaks {
    TulvGaussian g;
    TulvLorentzian l;
    TulvConstant c;
    Funcs funcs() { return Funcs{&g, &l, &c}; }
    // The values follow the order in funcs(): three for the Gaussian, three for the Lorentzian and
    // one for the constant. Changing that order means reordering truth and start as well.
    std::vector<Double> truth{3.0, -2.0, 1.0, 5.0, 2.5, 1.5, 0.5};
    std::vector<Double> start{2.0, -1.5, 1.5, 3.0, 2.0, 1.0, 0.2};
};

// Starts from the minimiser's defaults for this data and adds what depends on the model. Tests
// then change single entries with replace, so the keys must already be present when this returns.
TulvParamSet settings(TulvNewLevmar& m, ElementContainer& ec, Funcs funcs, std::vector<Double> start) {
    TulvParamSet s = m.setDefaultParam(ec);
    s.add("functions", funcs);
    s.add("parameter values", start);
    std::vector<Double> links = ones(static_cast<UInt4>(start.size()));
    s.add("link ids", links);
    // Bounds need one entry per parameter. The range of -100 to 100 is wide enough that no true
    // value used with these settings lies near a limit.
    std::vector<Double> lo(start.size(), -100.0), hi(start.size(), 100.0);
    s.add("lower bounds", lo);
    s.add("upper bounds", hi);
    return s;
}

TEST(TulvNewLevmar, FitsPeaksAndBackgroundToTheTruth) {
    // Both ways of getting derivatives must reach the same minimum, so the whole test runs once
    // with numerical differences and once without.
    for (bool numerical : {true, false}) {
        Peaks pk;
        ElementContainer ec = histogram(pk.funcs(), pk.truth, -10.0, 10.0, 200, 0.5);
        TulvDomain dom(ec, -10.0, 10.0);
        testing::internal::CaptureStdout();
        std::string out;
        {
            // The minimiser lives in an inner scope, so it is destroyed before the captured output
            // is collected and text written up to that point is included.
            TulvNewLevmar m;
            TulvParamSet s = settings(m, ec, pk.funcs(), pk.start);
            s.replace("use numerical diff", numerical);
            ASSERT_TRUE(m.checkParam(ec, dom, s));
            m.toInnerForm(ec, dom, s);
            m.fit();
            // A result of 0 says that the fit was accepted. It is read before the wait, so it
            // tells nothing about convergence.
            EXPECT_EQ(0, m.getFitResult());
            waitForEnd(m);
            const TulvParamSet r = m.getFittedParam();
            const std::vector<Double> p = r.getVector("parameter values");
            ASSERT_EQ(7u, p.size());
            // The tolerance grows with the size of the value: 6e-6 for a true value of 5.0 and
            // 1.5e-6 for 0.5.
            for (size_t i = 0; i < 7; ++i) EXPECT_NEAR(pk.truth[i], p[i], 1e-6 * (1 + std::fabs(pk.truth[i]))) << i;
            const std::vector<Int4> counts = m.getConvergenceHistoryForInt4("iteration count");
            const std::vector<Int4> stats = m.getConvergenceHistoryForInt4("termination stat");
            ASSERT_GE(counts.size(), 2u);
            EXPECT_EQ(0, counts.front());
            // Snapshots before the last one must carry status 8 and the last must carry another
            // value. Writing i + 1 < size avoids the unsigned wrap that size - 1 would give for an
            // empty history.
            for (size_t i = 0; i + 1 < stats.size(); ++i) EXPECT_EQ(8, stats[i]);
            EXPECT_NE(8, stats.back());
            EXPECT_EQ(7u, r.getVectorSize("param errors"));
            // The fitted curve is computed here, ahead of the conversion that writes it out. The
            // test with two data sets checks that converting without this step throws.
            m.eval();
            ElementContainer res;
            m.toElementContainer(ec, res);
            const std::vector<Double> y = res.PutY(), y0 = ec.PutY();
            ASSERT_EQ(200u, y.size());
            for (size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y0[i], y[i], 1e-6);
            EXPECT_EQ("counts", res.PutUnit("y"));
            EXPECT_EQ("Levenberg-Marquardt", res.PutHeaderPointer()->PutString("method"));
            // The default constraint setting is reported as box, so the bounds must appear in the
            // header and equation rows must not.
            EXPECT_EQ("box", res.PutHeaderPointer()->PutString("constrain"));
            EXPECT_EQ(1, res.PutHeaderPointer()->CheckKey("lower bounds"));
            EXPECT_EQ(0, res.PutHeaderPointer()->CheckKey("equations 0"));
            const std::vector<std::vector<Double> > trend = m.getTrend();
            // One data set contributes three curves to the trend; the test with two data sets
            // expects six.
            ASSERT_EQ(3u, trend.size());
            EXPECT_EQ(200u, trend[2].size());
        }
        out = testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string::npos, out.find("Convergence Process")) << numerical;
        EXPECT_NE(std::string::npos, out.find("Fitting Results")) << numerical;
        EXPECT_NE(std::string::npos, out.find("Values of Fitted Parameters and Their Errors")) << numerical;
    }
}

// Two Gaussians share their third parameter through a common link id, and the fit must keep the
// two positions equal throughout, in the values and in the errors.
TEST(TulvNewLevmar, LinkedWidthsStayTiedWhileMinimising) {
    for (bool numerical : {true, false}) {
        TulvGaussian g1, g2;
        TulvConstant c;
        Funcs f{&g1, &g2, &c};
        const std::vector<Double> truth{4.0, -3.0, 1.2, 2.0, 3.0, 1.2, 0.1};
        ElementContainer ec = histogram(f, truth, -10.0, 10.0, 150, 0.2);
        TulvDomain dom(ec, -10.0, 10.0);
        testing::internal::CaptureStdout();
        {
            TulvNewLevmar m;
            TulvParamSet s = settings(m, ec, f, {3.0, -2.5, 0.8, 1.5, 2.5, 2.0, 0.0});
            // The sixth entry repeats id 3, which ties parameter index 5 to index 2. Their start
            // values, 2.0 and 0.8, differ on purpose so that the tie cannot come from equal input.
            std::vector<Double> links{1, 2, 3, 4, 5, 3, 7};
            s.replace("link ids", links);
            s.replace("use numerical diff", numerical);
            s.replace("constrain", static_cast<Int4>(0));
            ASSERT_TRUE(m.checkParam(ec, dom, s));
            m.toInnerForm(ec, dom, s);
            m.fit();
            waitForEnd(m);
            const TulvParamSet r = m.getFittedParam();
            const std::vector<Double> p = r.getVector("parameter values");
            const std::vector<Double> e = r.getVector("param errors");
            for (size_t i = 0; i < 7; ++i) EXPECT_NEAR(truth[i], p[i], 1e-6) << i << " numerical " << numerical;
            // Exact equality is intended, because tied positions must hold the same number and not
            // two results that happen to be close.
            EXPECT_EQ(p[2], p[5]);
            EXPECT_EQ(e[2], e[5]);
        }
        testing::internal::GetCapturedStdout();
    }
}

// Walks one minimiser through its states: before conversion, converted, stopped, refused and
// converted again. The order of the calls is the subject of the test, so moving one changes what
// is checked.
TEST(TulvNewLevmar, ReadersBeforeFitAndOneFitPerConversion) {
    Peaks pk;
    ElementContainer ec = histogram(pk.funcs(), pk.truth, -10.0, 10.0, 100, 1.0);
    TulvDomain dom(ec, -10.0, 10.0);
    TulvNewLevmar m;
    EXPECT_FALSE(m.isFitting());
    EXPECT_EQ(NULL, m.getLatestConvergenceStat());
    EXPECT_THROW(m.eval(), std::runtime_error);
    EXPECT_THROW(m.getFittedParam(), std::runtime_error);
    TulvParamSet s = settings(m, ec, pk.funcs(), pk.start);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Without a preceding toInnerForm there is nothing to fit, and fit() reports that through a
    // result of -1 instead of throwing.
    m.fit();
    EXPECT_EQ(-1, m.getFitResult());
    m.toInnerForm(ec, dom, s);
    // Conversion alone starts nothing and yields no results yet, so the trend and the output
    // container are still refused.
    EXPECT_FALSE(m.isFitting());
    EXPECT_THROW(m.getTrend(), std::runtime_error);
    ElementContainer res;
    EXPECT_THROW(m.toElementContainer(ec, res), std::runtime_error);
    // A stop before the first chunk: the initial and the stop snapshot only.
    m.stopFit();
    // The stop was requested before this call and must still take effect. The fit is accepted with
    // result 0 and then ends without doing an iteration.
    m.fit();
    EXPECT_EQ(0, m.getFitResult());
    waitForEnd(m);
    // A conversion is used up by one fit, so a second fit() without a new toInnerForm is refused
    // with -1.
    m.fit();
    EXPECT_EQ(-1, m.getFitResult());
    const std::vector<Int4> counts = m.getConvergenceHistoryForInt4("iteration count");
    const std::vector<Int4> stats = m.getConvergenceHistoryForInt4("termination stat");
    // The iteration count stays at 0 in both snapshots while the status goes from 8 to 9. The
    // extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((std::vector<Int4>{0, 0}), counts);
    EXPECT_EQ((std::vector<Int4>{8, 9}), stats);
    ASSERT_NE(nullptr, m.getLatestConvergenceStat());
    EXPECT_EQ(9, m.getLatestConvergenceStat()->getInt4("termination stat"));
    // After the end a new conversion refits.
    m.toInnerForm(ec, dom, s);
    m.fit();
    waitForEnd(m);
    // A status other than 9 shows that the earlier stop request does not carry over into the new
    // fit.
    EXPECT_NE(9, m.getLatestConvergenceStat()->getInt4("termination stat"));
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("force-quit by user"));
}

TEST(TulvNewLevmar, ToInnerFormWhileFittingIsRefusedAndTheDestructorStopsTheFit) {
    Peaks pk;
    ElementContainer ec = histogram(pk.funcs(), pk.truth, -10.0, 10.0, 2000, 1.0);
    TulvDomain dom(ec, -10.0, 10.0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        // Leaving this scope destroys the minimiser while its fit may still be running. The data,
        // domain and functions are declared outside, so they remain valid while the destructor
        // ends the work.
        TulvNewLevmar m;
        TulvParamSet s = settings(m, ec, pk.funcs(), pk.start);
        // The high iteration limit, the output at every iteration and the 2000 bins make it likely
        // that the fit is still running when the next lines are reached.
        s.replace("max iterations", static_cast<UInt4>(100000));
        s.replace("output interval", static_cast<UInt4>(1));
        s.replace("history capacity", static_cast<UInt4>(1000));
        m.toInnerForm(ec, dom, s);
        m.fit();
        // A quick fit may already have ended, and then a new conversion is allowed, so the refusal
        // is expected only while the fit runs.
        if (m.isFitting()) {
            EXPECT_THROW(m.toInnerForm(ec, dom, s), std::runtime_error);
        }
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}

TEST(TulvNewLevmar, LaterFitsReuseTheWorkerThreads) {
    Peaks pk;
    ElementContainer ec = histogram(pk.funcs(), pk.truth, -10.0, 10.0, 100, 0.5);
    TulvDomain dom(ec, -10.0, 10.0);
    unsigned afterFirst = 0;
    std::vector<Double> first;
    testing::internal::CaptureStdout();
    for (int k = 0; k < 3; ++k) {
        // A new minimiser is made in every round, so threads that are reused must outlive the
        // object that first needed them.
        TulvNewLevmar m;
        TulvParamSet s = settings(m, ec, pk.funcs(), pk.start);
        ASSERT_TRUE(m.checkParam(ec, dom, s));
        m.toInnerForm(ec, dom, s);
        m.fit();
        waitForEnd(m);
        const std::vector<Double> p = m.getFittedParam().getVector("parameter values");
        m.endFit();
        if (k == 0) {
            // The count belongs to the process and may include threads started by earlier tests.
            // The test therefore compares it with the count after the first round and expects no
            // fixed number.
            afterFirst = TulvWorkers::started();
            first = p;
        }
        // The same fit on reused threads gives the same numbers.
        EXPECT_EQ(first, p) << k;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_GE(afterFirst, 2u);
    EXPECT_EQ(afterFirst, TulvWorkers::started());
}

TEST(TulvLevmarChecks, SettingsTheChecksRefuse) {
    Peaks pk;
    ElementContainer ec = histogram(pk.funcs(), pk.truth, -10.0, 10.0, 100, 1.0);
    // The casts select the constructor that takes indices instead of the one that takes energies.
    // The domain from 0 to 6 holds too few points for the seven parameters.
    TulvDomain dom(ec, -10.0, 10.0), tiny(ec, static_cast<UInt4>(0), static_cast<UInt4>(6));
    TulvNewLevmar m;
    // One row of the table: edit changes fresh settings, small selects the tiny domain, and ok is
    // the expected verdict. The lambdas capture nothing, which lets them convert to a plain
    // function pointer.
    struct Case {
        std::string name;
        void (*edit)(TulvParamSet&);
        bool small;
        bool ok;
    } cases[] = {
        {"defaults", [](TulvParamSet&) {}, false, true},
        {"capacity 1000", [](TulvParamSet& s) { s.replace("history capacity", static_cast<UInt4>(1000)); }, false, true},
        {"capacity 1001", [](TulvParamSet& s) { s.replace("history capacity", static_cast<UInt4>(1001)); }, false, false},
        {"capacity 1", [](TulvParamSet& s) { s.replace("history capacity", static_cast<UInt4>(1)); }, false, false},
        {"capacity 0", [](TulvParamSet& s) { s.replace("history capacity", static_cast<UInt4>(0)); }, false, false},
        {"constrain 8", [](TulvParamSet& s) { s.replace("constrain", static_cast<Int4>(8)); }, false, false},
        {"diff method 2", [](TulvParamSet& s) { s.replace("diff method", static_cast<Int4>(2)); }, false, false},
        {"no constrain key", [](TulvParamSet& s) { s.erase("constrain"); }, false, false},
        {"interval = max", [](TulvParamSet& s) { s.replace("output interval", static_cast<UInt4>(1000)); }, false, true},
        {"short link ids", [](TulvParamSet& s) { std::vector<Double> l{1, 2, 3}; s.replace("link ids", l); }, false, false},
        {"link id 0", [](TulvParamSet& s) { s.replace("link ids", 0u, 0.0); }, false, false},
        {"link id 2.5", [](TulvParamSet& s) { s.replace("link ids", 1u, 2.5); }, false, false},
        {"few points", [](TulvParamSet&) {}, true, false},
        {"lb > ub", [](TulvParamSet& s) { s.replace("lower bounds", 2u, 200.0); }, false, false},
        {"long lower bounds", [](TulvParamSet& s) { std::vector<Double> l(8, 0.0); s.replace("lower bounds", l); }, false, false},
        {"only older thresholds", [](TulvParamSet& s) {
             // These three keys have older counterparts in the defaults, such as the gradient
             // tolerance. Settings that keep just the older ones must still pass, whereas the next
             // case removes both gradient keys and is refused.
             s.erase("gradient thresh");
             s.erase("param. diff. thresh");
             s.erase("residu. err. thresh");
         }, false, true},
        {"no thresholds", [](TulvParamSet& s) {
             s.erase("gradient thresh");
             s.erase("gradient tolerance");
         }, false, false},
        {"dependent equations", [](TulvParamSet& s) {
             s.replace("constrain", static_cast<Int4>(2));
             // A row holds seven coefficients and then the right-hand side, so the first reads p0
             // + p3 = 2. The second is twice the first and adds no condition, which makes the rows
             // dependent.
             std::vector<std::vector<Double> > eq{{1, 0, 0, 1, 0, 0, 0, 2}, {2, 0, 0, 2, 0, 0, 0, 4}};
             s.add("equations", eq);
         }, false, false},
        {"equation", [](TulvParamSet& s) {
             s.replace("constrain", static_cast<Int4>(2));
             std::vector<std::vector<Double> > eq{{1, 0, 0, 1, 0, 0, 0, 2}};
             s.add("equations", eq);
         }, false, true},
        {"type 4 without weights", [](TulvParamSet& s) { s.replace("constrain", static_cast<Int4>(4));
             // Constraint type 4 is given equations but no weights, and the check must accept that
             // the weights are left out.
             std::vector<std::vector<Double> > eq{{1, 0, 0, 1, 0, 0, 0, 2}};
             s.add("equations", eq); }, false, true},
    };
    for (const Case& c : cases) {
        // Settings are rebuilt for every case so that one edit cannot affect the next.
        TulvParamSet s = settings(m, ec, pk.funcs(), pk.start);
        c.edit(s);
        testing::internal::CaptureStderr();
        const Bool ok = m.checkParam(ec, c.small ? tiny : dom, s);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.ok, ok) << c.name << "\n" << err;
        if (!c.ok) {
            // A refusal has to say why on stderr; a bare false is not enough.
            EXPECT_FALSE(err.empty()) << c.name;
        }
    }
    // The refusal of dependent equations names their count and key.
    TulvParamSet s = settings(m, ec, pk.funcs(), pk.start);
    s.replace("constrain", static_cast<Int4>(2));
    s.add("equations", std::vector<std::vector<Double> >{{1, 0, 0, 1, 0, 0, 0, 2}, {2, 0, 0, 2, 0, 0, 0, 4}});
    testing::internal::CaptureStderr();
    m.checkParam(ec, dom, s);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("the 2 rows of equations are more than the parameters or dependent"), std::string::npos) << err;
}

TEST(TulvLevmarArgs, ReferenceValuesOptionsAndConstraintArrays) {
    TulvGaussian g;
    TulvConstant c;
    Funcs f{&g, &c};
    const std::vector<Double> truth{2.0, 0.0, 1.0, 1.0};
    // Ten points and four parameters leave 6 degrees of freedom, the 6 under the square roots
    // below.
    ElementContainer ec = histogram(f, truth, -5.0, 5.0, 10, 2.0);
    TulvDomain dom(ec, -5.0, 5.0);
    TulvNewLevmar m;
    TulvParamSet s = settings(m, ec, f, truth);
    s.replace("diff method", static_cast<Int4>(1));
    s.replace("constrain", static_cast<Int4>(7));
    // Rows have four coefficients and a constant, so the inequality row puts 1 on p2 and has the
    // constant 0.5.
    std::vector<std::vector<Double> > eq{{1, 0, 0, 0, 2}, {0, 0, 0, 1, 1}}, ineq{{0, 0, 1, 0, 0.5}};
    s.add("equations", eq);
    s.add("inequalites", ineq);
    TulvLevmarImmutables im;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(im.checkParam(ec, dom, s));
    testing::internal::GetCapturedStderr();
    im.toInnerForm(ec, dom, s);
    const TulvLevmarArgs& a = im.args;
    EXPECT_EQ(4u, a.nParam);
    EXPECT_EQ(10u, a.nRef);
    const std::vector<Double> y = ec.PutY();
    // Counts are divided by the error and by the root of points minus parameters: 2 * sqrt(10 - 4)
    // is about 4.899. With this scaling the sum of squared residuals is directly the reduced
    // chi-square.
    for (UInt4 i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(y[i] / (2.0 * std::sqrt(6.0)), a.ref[i]) << i;
    EXPECT_EQ(5u, a.nOpts);
    EXPECT_EQ(-1e-6, a.opts[4]);
    EXPECT_EQ(2u, a.nEq);
    EXPECT_EQ(1u, a.nIneq);
    // The getter returns a heap object that the caller must delete, hence the unique_ptr;
    // getFunctionStr below is handled the same way.
    std::unique_ptr<std::vector<std::vector<Double> > > back(a.getEqMatrix());
    EXPECT_EQ(eq, *back);
    EXPECT_EQ(0.5, a.ineqConst[0]);
    // No box weights were set, and a null pointer marks their absence.
    EXPECT_EQ(nullptr, a.boxWeights);
    std::unique_ptr<std::string> fs(a.getFunctionStr());
    EXPECT_EQ("g c", *fs);
    // The factors of the evaluator equal the ones divided into the counts.
    const std::vector<Double>& w = *a.additionalData->getWeight(0);
    for (UInt4 i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(1.0 / (2.0 * std::sqrt(6.0)), w[i]);
}

TEST(TulvMultiDataLevmar, TwoDataSetsShareOneParameterVector) {
    TulvGaussian g;
    TulvConstant c;
    Funcs f{&g, &c};
    const std::vector<Double> truth{3.0, 0.5, 1.5, 0.4};
    // The two histograms overlap between 0 and 1 and have 60 and 50 bins, so the joined reference
    // vector checked below must have 110 entries.
    ElementContainerArray arr;
    arr.Add(histogram(f, truth, -8.0, 1.0, 60, 0.3));
    arr.Add(histogram(f, truth, 0.0, 8.0, 50, 0.3));
    std::vector<TulvDomain> doms{TulvDomain(*arr.PutPointer(0), -8.0, 1.0), TulvDomain(*arr.PutPointer(1), 0.0, 8.0)};
    testing::internal::CaptureStdout();
    {
        TulvMultiDataLevmar m;
        TulvParamSet s = m.setDefaultParam(arr);
        // There is one row of functions per data set. Both rows hold the same pointers, and the
        // four parameters apply to both sets.
        std::vector<std::vector<TulvFuncBase*> > fm{f, f};
        s.add("functions", fm);
        std::vector<Double> start{2.0, 0.0, 1.0, 0.0};
        s.add("parameter values", start);
        std::vector<Double> links = ones(4);
        s.add("link ids", links);
        std::vector<Double> lo(4, -50.0), hi(4, 50.0);
        s.add("lower bounds", lo);
        s.add("upper bounds", hi);
        ASSERT_TRUE(m.checkParam(arr, doms, s));
        m.toInnerForm(arr, doms, s);
        EXPECT_EQ(110u, m.getImmutables()->args.nRef);
        m.fit();
        waitForEnd(m);
        const TulvParamSet r = m.getFittedParam();
        const std::vector<Double> p = r.getVector("parameter values");
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(truth[i], p[i], 1e-6) << i;
        EXPECT_EQ(2u, r.getFuncMatrix("functions").size());
        EXPECT_EQ(6u, m.getTrend().size());
        // Sets are counted from 0, so 2 is the first index past the end.
        EXPECT_THROW(m.getTrend(2), std::out_of_range);
        ElementContainerArray res;
        // The fit has ended, but the curves for output exist only after eval(), so this first
        // conversion must throw.
        EXPECT_THROW(m.toElementContainerArray(arr, res), std::out_of_range);
        m.eval();
        m.toElementContainerArray(arr, res);
        ASSERT_EQ(2u, res.PutSize());
        // The second set has 50 bins and therefore 51 edges, which shows that x is passed on as
        // edges and not as centres.
        EXPECT_EQ(51u, res.PutPointer(1)->PutX().size());
        const std::string date = res.PutHeaderPointer()->PutString("date");
        ASSERT_FALSE(date.empty());
        // The date text keeps a trailing newline, as text from ctime does, and the test fixes that
        // format.
        EXPECT_EQ('\n', date.back());
        EXPECT_EQ(4u, res.PutPointer(0)->PutHeaderPointer()->PutDoubleVector("parameter values").size());
        EXPECT_EQ(2u, res.PutPointer(1)->PutHeaderPointer()->PutDoubleVector("domain").size());
    }
    testing::internal::GetCapturedStdout();
}

}  // namespace
