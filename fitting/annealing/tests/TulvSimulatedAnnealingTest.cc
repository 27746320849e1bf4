/*
 * Exercises the annealing settings and the fit itself on synthetic Gaussian peaks whose true
 * parameters are known. The usual path is setDefaultParam, adding functions, start values and
 * bounds, then checkParam, toInnerForm, fit and Wait, after which the best parameters and curves
 * are read back. The status seen along that path is 1 before parameters are set, 2 once they are,
 * 3 while running, 4 while suspended and 5 when done. Console output is checked through
 * GoogleTest's capture functions, which redirect the whole process's stream, so each capture must
 * be ended before the next one on that stream begins. Progress files go to a temporary directory
 * named by an environment variable.
 */
#include "fitting/annealing/TulvSimulatedAnnealing.hh"
#include "fitting/annealing/TulvSimulatedAnnealingArgs.hh"
#include "fitting/functions/TulvConstant.hh"
#include "fitting/functions/TulvGaussian.hh"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;
typedef TulvSimulatedAnnealingConsts C;

namespace {

// Owns a fresh directory for one test and removes it with its contents on destruction. Declared
// before the fit object in the tests, it is destroyed after it, so the directory outlasts the run
// thread.
struct TempDir {
    std::string path;
    TempDir() {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/optrell_siman_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    // A file that does not exist gives an empty string, which one test uses to show that a file
    // was not written again.
    std::string read(const std::string& name) const {
        std::ifstream in(path + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// Points the progress files at a directory for the life of the object. The variable belongs to the
// whole process, and the destructor removes it instead of restoring an earlier value.
struct EnvDir {
    explicit EnvDir(const std::string& d) { setenv("OPTRELL_SIMAN_DIR", d.c_str(), 1); }
    ~EnvDir() { unsetenv("OPTRELL_SIMAN_DIR"); }
};

// A Gaussian on a constant, sampled at bin centres of [0, 20).
ElementContainer synthetic(Double h, Double c, Double w, Double bg, int bins = 80, bool points = false) {
    std::vector<Double> x, y, e;
    const Double dx = 20.0 / bins;
    // One more edge than bins: 80 bins give a width of 0.25 and 81 edges from 0 to 20.
    for (int i = 0; i <= bins; ++i) x.push_back(i * dx);
    for (int i = 0; i < bins; ++i) {
        const Double xc = (x[i] + x[i + 1]) / 2;
        const Double u = (xc - c) / w;
        // The factor ln 2 makes w the half width at half maximum. With h = 5, c = 10, w = 1.5 and
        // bg = 1, the value at x = 11.5 is 5/2 + 1 = 3.5.
        y.push_back(h * std::exp(-std::log(2.0) * u * u) + bg);
        e.push_back(0.1);
    }
    // Dropping the last edge leaves as many x values as y values, the form of point data instead
    // of a histogram.
    if (points) x.pop_back();
    ElementContainer ec;
    ec.Add("x", x, "meV");
    ec.Add("y", y, "counts");
    ec.Add("e", e, "counts");
    ec.SetKeys("x", "y", "e");
    return ec;
}

// Bundles the two model functions with a parameter set that stores raw pointers to them. The
// object must therefore outlive any run that uses the set, and a copy's set would still point at
// the functions of the source object.
struct Fit {
    TulvGaussian g;
    TulvConstant k;
    TulvParamSet set;
    TulvDomain domain;
    Fit(TulvSimulatedAnnealing& m, ElementContainer& ec, std::vector<Double> p0, bool box = true) {
        set = m.setDefaultParam(ec);
        // The order of the functions fixes the layout of the parameter vector: three Gaussian
        // values (height, centre, width) come first, then the constant. Start values and both
        // bound vectors follow the same order.
        set.add(C::FUNCTIONS, std::vector<TulvFuncBase*>{&g, &k});
        set.add(C::PARAMETER_VALUES, p0);
        std::vector<Double> lo{0.1, 0.1, 0.1, 0.0}, hi{20.0, 20.0, 10.0, 5.0};
        set.add(C::LOWER_BOUNDS, lo);
        set.add(C::UPPER_BOUNDS, hi);
        // The default set already contains this key, so it is replaced, while the functions,
        // values and bounds above are new keys and are added.
        if (!box) set.replace(C::CONSTRAIN, static_cast<Int4>(C::NO_CONSTRAIN));
    }
    // Shortens the cooling so that a complete run suits a test. From 2.0 to 1e-3 with a factor of
    // 1.05 takes about 156 temperatures, and 20 steps at each make roughly 3120 steps.
    void fast() {
        set.replace(C::ITERS_FIXED_T, static_cast<Int4>(20));
        set.replace(C::T_INITIAL, 2.0);
        set.replace(C::MU_T, 1.05);
        set.replace(C::T_MIN, 1e-3);
        set.replace(C::STEP_SIZE, 0.3);
    }
};

TEST(TulvSimulatedAnnealingArgsTest, DefaultsAndChecks) {
    TulvSimulatedAnnealingArgs a;
    ElementContainer ec = synthetic(5, 10, 1, 1);
    TulvParamSet s = a.setDefaultParam(ec);
    EXPECT_EQ(s.getKeyList().size(), 10u);
    EXPECT_EQ(s.getInt4("constrain"), 1);
    EXPECT_TRUE(s.getBool("use data weights"));
    EXPECT_EQ(s.getUInt4("output interval"), 1000u);
    EXPECT_EQ(s.getInt4("n_tries"), 200);
    EXPECT_EQ(s.getInt4("iters_fixed_t"), 1000);
    EXPECT_EQ(s.getDouble("step_size"), 1.0);
    EXPECT_EQ(s.getDouble("k"), 1.0);
    EXPECT_EQ(s.getDouble("t_initial"), 0.008);
    EXPECT_EQ(s.getDouble("mu_t"), 1.003);
    EXPECT_EQ(s.getDouble("t_min"), 2.0e-6);

    TulvGaussian g;
    TulvConstant k;
    TulvDomain d;
    s.add(C::FUNCTIONS, std::vector<TulvFuncBase*>{&g, &k});
    // The Gaussian takes three parameters and the constant one, so four are required: p3 must be
    // refused and p4 accepted.
    std::vector<Double> p4{1, 2, 3, 4}, p3{1, 2, 3};
    s.add(C::PARAMETER_VALUES, p3);
    // With the box constraint off, the missing bounds must not be reported, so the only complaint
    // is about the parameter count.
    s.replace(C::CONSTRAIN, static_cast<Int4>(0));
    CaptureStderr();
    EXPECT_FALSE(a.checkParam(ec, d, s));
    const std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("the number of the fitting parameters:  3"), std::string::npos) << err;
    EXPECT_NE(err.find("the number of the required parameters: 4"), std::string::npos) << err;
    EXPECT_EQ(err.find("lower bounds"), std::string::npos) << err;

    s.replace(C::PARAMETER_VALUES, p4);
    EXPECT_TRUE(a.checkParam(ec, d, s));
    s.replace(C::CONSTRAIN, static_cast<Int4>(1));
    // Five lower bounds against three upper ones must fail. Five against five passes below
    // although only four parameters are fitted, so the check compares the two bound vectors with
    // each other and accepts surplus entries.
    std::vector<Double> five(5, 0.0), three(3, 0.0);
    s.add(C::LOWER_BOUNDS, five);
    s.add(C::UPPER_BOUNDS, three);
    CaptureStderr();
    EXPECT_FALSE(a.checkParam(ec, d, s));
    const std::string box = GetCapturedStderr();
    EXPECT_NE(box.find("the number of upper bounds is not equal"), std::string::npos) << box;
    s.replace(C::UPPER_BOUNDS, five);
    EXPECT_TRUE(a.checkParam(ec, d, s));

    // All three messages come from a single call, which shows that the check goes on after the
    // first missing key and reports the others too.
    TulvParamSet empty;
    CaptureStderr();
    EXPECT_FALSE(a.checkParam(ec, d, empty));
    const std::string missing = GetCapturedStderr();
    EXPECT_NE(missing.find("does not contain the parameter with the key \"constrain\""), std::string::npos);
    EXPECT_NE(missing.find("does not contain the parameter with the key \"use data weights\""), std::string::npos);
    EXPECT_NE(missing.find("does not contain the parameter with the key \"parameter values\""), std::string::npos);
}

TEST(TulvSimulatedAnnealingArgsTest, InnerFormTakesBinCentres) {
    TulvGaussian g;
    TulvConstant k;
    TulvDomain d;
    // The same four bins are used twice. Edges 0, 5, 10, 15, 20 give four centres; without the
    // last edge the remaining four x values give only three, because each centre is the middle of
    // a neighbouring pair.
    for (bool points : {false, true}) {
        TulvSimulatedAnnealingArgs a;
        ElementContainer ec = synthetic(5, 10, 1, 1, 4, points);
        TulvParamSet s = a.setDefaultParam(ec);
        s.add(C::FUNCTIONS, std::vector<TulvFuncBase*>{&g, &k});
        std::vector<Double> p{1, 2, 3, 4};
        s.add(C::PARAMETER_VALUES, p);
        // Turning the weights off is what selects the UNWEIGHTED chi-square mode checked below.
        s.replace(C::USE_DATA_WEIGHTS, false);
        CaptureStderr();
        a.toInnerForm(ec, d, s);
        GetCapturedStderr();
        EXPECT_EQ(a.chi2Mode, TulvSimulatedAnnealingArgs::UNWEIGHTED);
        const std::vector<Double> want = points ? std::vector<Double>{2.5, 7.5, 12.5}
                                                : std::vector<Double>{2.5, 7.5, 12.5, 17.5};
        EXPECT_EQ(a.binCentres[0], want);
        EXPECT_EQ(a.numPoints[0], static_cast<Int4>(want.size()));
        // No run has happened yet, so the best parameters are still the start values and both keys
        // return the same vector.
        const TulvParamSet best = a.getBestParam();
        EXPECT_EQ(best.getVector(C::INITIAL_PARAM_VALUES), p);
        EXPECT_EQ(best.getVector(C::PARAMETER_VALUES), p);
    }
    TulvSimulatedAnnealingArgs a;
    // The array form needs at least two containers. With one it prints an error to standard output
    // and returns before filling any data, so the bin centres stay empty.
    ElementContainerArray one;
    one.Add(synthetic(1, 1, 1, 1));
    std::vector<TulvDomain> ds(1);
    TulvParamSet s = a.setDefaultParam(*one.PutPointer(0));
    CaptureStdout();
    CaptureStderr();
    a.toInnerForm(one, ds, s);
    GetCapturedStderr();
    EXPECT_EQ(GetCapturedStdout(), "Error: toInnerForm: ElementContainerArray contains less than 2 ElementContainer\n");
    EXPECT_TRUE(a.binCentres.empty());
}

TEST(TulvSimulatedAnnealingTest, ChiSquareModes) {
    TulvConstant k;
    // The model is the constant 2, so the residuals are 1, 0, 2 and -2 in size and sign. WEIGHTED
    // skips errors that are not positive, leaving (1 + 4/4)/2 = 1. RELATIVE and LOGARITHMIC skip
    // the point with y = 0 and divide by 3; UNWEIGHTED uses all four points, 9/4 = 2.25. The
    // divisor is the number of points used, not reduced by the number of parameters.
    const std::vector<Double> x{0, 1, 2, 3}, y{1, 2, 0, 4}, e{1, 0, 2, -1};
    std::vector<Double> fitted;
    struct Case {
        TulvSimulatedAnnealingArgs::CHI2MODE mode;
        Double expected;
    } cases[] = {
        {TulvSimulatedAnnealingArgs::WEIGHTED, (1.0 + 4.0 / 4.0) / 2},
        {TulvSimulatedAnnealingArgs::RELATIVE, (1.0 + 0.0 + 0.25) / 3},
        {TulvSimulatedAnnealingArgs::LOGARITHMIC, (std::log(2.0) * std::log(2.0) + 0 + std::log(2.0) * std::log(2.0)) / 3},
        {TulvSimulatedAnnealingArgs::UNWEIGHTED, (1.0 + 0 + 4 + 4) / 4},
    };
    for (const Case& c : cases) {
        const Double chi = TulvSimulatedAnnealing::evalF({&k}, x, y, e, {2.0}, fitted, c.mode);
        EXPECT_NEAR(chi, c.expected, 1e-12) << c.mode;
    }
    EXPECT_EQ(fitted, (std::vector<Double>{2, 2, 2, 2}));
    // With no usable error there is no point to average over; the result is defined as 0 instead
    // of 0/0.
    EXPECT_EQ(TulvSimulatedAnnealing::evalF({&k}, x, y, {0, 0, 0, 0}, {2.0}, fitted,
                                            TulvSimulatedAnnealingArgs::WEIGHTED),
              0.0);
    // Too few parameters for the functions must raise an exception and not read past the end of
    // the vector.
    EXPECT_THROW(TulvSimulatedAnnealing::evalF({&k}, x, y, e, {}, fitted, TulvSimulatedAnnealingArgs::WEIGHTED),
                 std::out_of_range);
}

TEST(TulvSimulatedAnnealingTest, StepsStayInTheBox) {
    TulvSimulatedAnnealing m;
    ElementContainer ec = synthetic(5, 10, 1, 1);
    Fit f(m, ec, {5, 10, 1, 1});
    CaptureStderr();
    // The random walk takes its bounds from the inner form, so this has to come before the first
    // step.
    m.toInnerForm(ec, f.domain, f.set);
    GetCapturedStderr();
    TulvSimulatedAnnealingArgs* a = m.GetArgs();
    Double x[4] = {5, 10, 1, 1};
    // The configuration refers to the local array, and each step changes that array in place.
    TulvSimulatedAnnealing::Config c{&m, x, 4};
    // Every step starts where the last one ended, so with a step of 3.0 the walk meets the bounds
    // many times in 2000 rounds.
    for (int i = 0; i < 2000; ++i) {
        TulvSimulatedAnnealing::RANDOMWALK(a->rng, &c, 3.0);
        for (int j = 0; j < 4; ++j) {
            EXPECT_GE(x[j], a->lowerBounds[j]);
            EXPECT_LE(x[j], a->upperBounds[j]);
        }
    }
    // Above its upper bound a parameter moves between x - step and the bound.
    Double y[4] = {5, 30, 1, 1};
    TulvSimulatedAnnealing::Config d{&m, y, 4};
    TulvSimulatedAnnealing::RANDOMWALK(a->rng, &d, 3.0);
    // The start value 30 lies above the bound of 20, so one step must land between 20 and 30 - 3 =
    // 27.
    EXPECT_GE(y[1], 20.0);
    EXPECT_LE(y[1], 27.0);

    // Without bounds every parameter moves by at most the step.
    a->lowerBounds.clear();
    a->upperBounds.clear();
    Double z[4] = {5, 10, 4, 4};
    TulvSimulatedAnnealing::Config e{&m, z, 4};
    const Double before[4] = {5, 10, 4, 4};
    TulvSimulatedAnnealing::RANDOMWALK(a->rng, &e, 0.5);
    for (int j = 0; j < 4; ++j) EXPECT_LE(std::fabs(z[j] - before[j]), 0.5);
}

// Covers the refusals: no parameters at all, no functions, and too few values for the functions.
// None of them may change the status.
TEST(TulvSimulatedAnnealingTest, StatusBeforeParameters) {
    TulvSimulatedAnnealing m;
    CaptureStdout();
    m.PrintStatus();
    EXPECT_FALSE(m.isFitting());
    m.fit();
    EXPECT_EQ(GetCapturedStdout(),
              "Waiting for parameters\ncurrent = 0\nFit can not start: parameters are not set.\n");
    EXPECT_EQ(m.GetStatus(), 1);
    EXPECT_EQ(m.getMethodName(), "Simulated Annealing");

    ElementContainer ec = synthetic(5, 10, 1, 1);
    TulvParamSet s = m.setDefaultParam(ec);
    // One value and no function list: the set can be converted to the inner form, which moves the
    // status to 2, but it cannot be run.
    std::vector<Double> p{1.0};
    s.add(C::PARAMETER_VALUES, p);
    TulvDomain d;
    CaptureStderr();
    m.toInnerForm(ec, d, s);
    GetCapturedStderr();
    CaptureStdout();
    // Run does the work on the calling thread, so its output is complete on return and no Wait is
    // needed.
    m.Run();
    EXPECT_EQ(GetCapturedStdout(), "No function list is given\nCannot start fitting\n");
    EXPECT_EQ(m.GetStatus(), 2);
    // Through fit() the refused run also leaves the status as it was.
    CaptureStdout();
    m.fit();
    m.Wait();
    EXPECT_EQ(GetCapturedStdout(), "No function list is given\nCannot start fitting\n");
    EXPECT_EQ(m.GetStatus(), 2);

    TulvConstant k;
    TulvGaussian g;
    // Now the functions are present but need four values where one is given. The refusal stays,
    // without the line about the function list.
    s.add(C::FUNCTIONS, std::vector<TulvFuncBase*>{&g, &k});
    CaptureStderr();
    m.toInnerForm(ec, d, s);
    GetCapturedStderr();
    CaptureStdout();
    m.Run();
    EXPECT_EQ(GetCapturedStdout(), "Cannot start fitting\n");
    EXPECT_EQ(m.GetStatus(), 2);
}

TEST(TulvSimulatedAnnealingTest, RunFindsTheSyntheticPeak) {
    TempDir dir;
    EnvDir env(dir.path);
    TulvSimulatedAnnealing m;
    ElementContainer ec = synthetic(5, 10, 1.5, 1);
    Fit f(m, ec, {3, 8, 1, 0.5});
    f.fast();
    CaptureStderr();
    ASSERT_TRUE(m.checkParam(ec, f.domain, f.set));
    m.toInnerForm(ec, f.domain, f.set);
    GetCapturedStderr();
    CaptureStdout();
    m.fit();
    // Read before Wait, because the fit must count as running as soon as fit() returns, even if
    // the new thread has hardly begun.
    const bool fittingAtOnce = m.isFitting();
    m.Wait();
    const std::string said = GetCapturedStdout();
    EXPECT_TRUE(fittingAtOnce);
    EXPECT_NE(said.find(" ** Fit done **\n"), std::string::npos);
    EXPECT_EQ(m.GetStatus(), 5);
    const std::vector<Double> best = m.getFittedParam().getVector(C::PARAMETER_VALUES);
    ASSERT_EQ(best.size(), 4u);
    // The search is random, so the result is compared with the true values 5, 10, 1.5 and 1 within
    // generous tolerances.
    EXPECT_NEAR(best[0], 5.0, 0.5);
    EXPECT_NEAR(best[1], 10.0, 0.3);
    EXPECT_NEAR(best[2], 1.5, 0.3);
    EXPECT_NEAR(best[3], 1.0, 0.3);
    EXPECT_EQ(m.getFittedParam().getVector(C::INITIAL_PARAM_VALUES), (std::vector<Double>{3, 8, 1, 0.5}));

    // The progress files hold the best point: its chi-square and its curve.
    const std::string param = dir.read(".siman_current_param.txt");
    // rfind with position 0 can match only at the very start, so this is a test of the prefix.
    EXPECT_EQ(param.rfind("# Current parameter in Simulated Annealing\n#   ncall = ", 0), 0u) << param;
    EXPECT_NE(param.find("# Function 0\n"), std::string::npos);
    EXPECT_NE(param.find("# Function 1\n"), std::string::npos);
    const std::string data = dir.read(".siman_current_data.txt");
    std::istringstream lines(data);
    std::string line;
    int rows = 0;
    while (std::getline(lines, line))
        if (!line.empty() && line[0] != '#') ++rows;
    EXPECT_EQ(rows, 80);

    // The result histogram holds the curve of the best parameters.
    ElementContainer out;
    m.toElementContainer(ec, out);
    const std::vector<Double> y = out.PutY(), x = ec.PutX();
    ASSERT_EQ(y.size(), 80u);
    TulvGaussian g;
    for (size_t i = 0; i < y.size(); ++i) {
        // Recomputes the curve at the bin centres, where the fit evaluates it, not at the edges
        // stored in x.
        const Double xc = (x[i] + x[i + 1]) / 2;
        EXPECT_NEAR(y[i], g.eval(xc, {best[0], best[1], best[2]}) + best[3], 1e-9);
    }
    EXPECT_EQ(out.PutUnit("x"), "meV");
    CaptureStdout();
    m.PrintStatus();
    const std::string status = GetCapturedStdout();
    EXPECT_EQ(status.rfind("Fitting is done.\n  Number of evaluation = ", 0), 0u) << status;
}

TEST(TulvSimulatedAnnealingTest, FirstImprovementWritesFilesAndNeverThroughALink) {
    TempDir dir;
    EnvDir env(dir.path);
    const std::string victim = dir.path + "/victim";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the link to it is made.
    std::ofstream(victim) << "keep";
    ASSERT_EQ(symlink(victim.c_str(), (dir.path + "/.siman_current_data.txt").c_str()), 0);
    TulvSimulatedAnnealing m;
    ElementContainer ec = synthetic(5, 10, 1.5, 1, 10);
    Fit f(m, ec, {3, 8, 1, 0.5});
    CaptureStderr();
    m.toInnerForm(ec, f.domain, f.set);
    GetCapturedStderr();
    // Calls the evaluation by hand, without a run thread. The array belongs to the test, which
    // deletes it at the end.
    TulvSimulatedAnnealing::Config c{&m, new Double[4]{3, 8, 1, 0.5}, 4};
    const Double chi = TulvSimulatedAnnealing::evalFunc(&c);
    EXPECT_TRUE(std::isfinite(chi));
    const std::string param = dir.read(".siman_current_param.txt");
    std::ostringstream head;
    // The first evaluation counts as an improvement, so the file exists with ncall = 1. Values are
    // grouped by function: 3, 8, 1 for the Gaussian and 0.5 for the constant.
    head << "# Current parameter in Simulated Annealing\n#   ncall = 1\n#   chi2  = " << chi
         << "\n\n# Function 0\n3\n8\n1\n# Function 1\n0.5\n";
    EXPECT_EQ(param, head.str());
    EXPECT_EQ(dir.read("victim"), "keep");
    // An equal chi-square leaves the files as they are.
    unlink((dir.path + "/.siman_current_param.txt").c_str());
    EXPECT_EQ(TulvSimulatedAnnealing::evalFunc(&c), chi);
    EXPECT_EQ(dir.read(".siman_current_param.txt"), "");
    delete[] c.x;
}

TEST(TulvSimulatedAnnealingTest, SuspendResumeAndStop) {
    TempDir dir;
    EnvDir env(dir.path);
    TulvSimulatedAnnealing m;
    ElementContainer ec = synthetic(5, 10, 1.5, 1);
    Fit f(m, ec, {3, 8, 1, 0.5});
    // The default schedule: millions of evaluations, seconds of work.
    CaptureStderr();
    m.toInnerForm(ec, f.domain, f.set);
    GetCapturedStderr();
    CaptureStdout();
    m.fit();
    // Polls the status for up to 500 times 10 ms, about five seconds, and returns the last value
    // seen, so a timeout shows up as a failed comparison and not as a hang.
    auto waitFor = [&](Int4 st) {
        for (int i = 0; i < 500 && m.GetStatus() != st; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m.GetStatus();
    };
    EXPECT_EQ(waitFor(3), 3);
    m.suspendFit();
    EXPECT_EQ(waitFor(4), 4);
    m.fit();  // resumes
    EXPECT_EQ(waitFor(3), 3);
    // A stopped run still ends with status 5 and leaves its best parameters so far readable.
    m.stopFit();
    m.Wait();
    const std::string said = GetCapturedStdout();
    EXPECT_NE(said.find("Resume fitting.\n"), std::string::npos);
    EXPECT_EQ(m.GetStatus(), 5);
    EXPECT_FALSE(m.isFitting());
    const std::vector<Double> best = m.getFittedParam().getVector(C::PARAMETER_VALUES);
    EXPECT_EQ(best.size(), 4u);

    // The record takes new data and runs again; a stale stop is dropped.
    f.fast();
    m.stopFit();
    CaptureStderr();
    m.toInnerForm(ec, f.domain, f.set);
    GetCapturedStderr();
    CaptureStdout();
    m.fit();
    m.Wait();
    GetCapturedStdout();
    // The short schedule makes about 3120 steps. A stop request left over from before would have
    // ended the run long before 1000 evaluations.
    EXPECT_GT(m.GetArgs()->evalCount, 1000);
}

TEST(TulvSimulatedAnnealingTest, DestructorStopsARunningFit) {
    TempDir dir;
    EnvDir env(dir.path);
    ElementContainer ec = synthetic(5, 10, 1.5, 1);
    // Held by pointer so that the destructor can run at a chosen point, before the functions
    // inside f are destroyed.
    std::unique_ptr<TulvSimulatedAnnealing> m(new TulvSimulatedAnnealing());
    Fit f(*m, ec, {3, 8, 1, 0.5});
    CaptureStderr();
    m->toInnerForm(ec, f.domain, f.set);
    GetCapturedStderr();
    CaptureStdout();
    m->fit();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Leaves the run suspended, the harder case: the destructor has to get a waiting thread going
    // again so that it can see the stop and finish.
    m->suspendFit();
    const auto t0 = std::chrono::steady_clock::now();
    m.reset();  // the functions in f outlive the run
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The closing message is already captured here, so the thread had finished its run before
    // reset() returned.
    EXPECT_NE(GetCapturedStdout().find(" ** Fit done **"), std::string::npos);
    EXPECT_LT(waited, 60.0);
}

TEST(TulvSimulatedAnnealingTest, SeveralDataSetsShareOneVector) {
    TempDir dir;
    EnvDir env(dir.path);
    TulvSimulatedAnnealing m;
    ElementContainerArray arr;
    arr.Add(synthetic(5, 10, 1.5, 1));
    arr.Add(synthetic(5, 10, 1.5, 1));
    TulvGaussian g1, g2;
    TulvConstant k1, k2;
    TulvParamSet s = m.setDefaultParam(arr);
    // One row of functions for each data set. Each row needs 3 + 1 values, and both rows read the
    // same four, which is why checkParam accepts a vector of four and not eight.
    s.add(C::FUNCTIONS, std::vector<std::vector<TulvFuncBase*> >{{&g1, &k1}, {&g2, &k2}});
    std::vector<Double> p{3, 8, 1, 0.5}, lo{0.1, 0.1, 0.1, 0.0}, hi{20, 20, 10, 5};
    s.add(C::PARAMETER_VALUES, p);
    s.add(C::LOWER_BOUNDS, lo);
    s.add(C::UPPER_BOUNDS, hi);
    // With 80 steps at each of about 156 temperatures the run makes some 12480 steps, enough to
    // reach the progress line for call 10000 that is checked below. The 20 steps used by fast()
    // would not get there.
    s.replace(C::ITERS_FIXED_T, static_cast<Int4>(80));
    s.replace(C::T_INITIAL, 2.0);
    s.replace(C::MU_T, 1.05);
    s.replace(C::T_MIN, 1e-3);
    s.replace(C::STEP_SIZE, 0.3);
    std::vector<TulvDomain> ds(2);
    CaptureStdout();
    CaptureStderr();
    EXPECT_TRUE(m.checkParam(arr, ds, s));
    m.toInnerForm(arr, ds, s);
    GetCapturedStderr();
    m.fit();
    m.Wait();
    const std::string said = GetCapturedStdout();
    EXPECT_NE(said.find(" Eval: "), std::string::npos);
    EXPECT_NE(said.find(", ncall = 10000\n"), std::string::npos);
    const std::vector<Double> best = m.getFittedParam().getVector(C::PARAMETER_VALUES);
    EXPECT_NEAR(best[1], 10.0, 0.3);

    ElementContainerArray result;
    // The result array must already hold a container for each data set, as the call fills existing
    // entries and does not append. One entry for two sets throws.
    result.Add(ElementContainer());
    EXPECT_THROW(m.toElementContainerArray(arr, result), std::out_of_range);
    result.Add(ElementContainer());
    m.toElementContainerArray(arr, result);
    EXPECT_EQ(result.PutPointer(1)->PutY().size(), 80u);
    ElementContainer single;
    CaptureStdout();
    // The single-container form refuses the result of a fit over several data sets and only prints
    // a message.
    m.toElementContainer(*arr.PutPointer(0), single);
    EXPECT_EQ(GetCapturedStdout(), " Not Single Fit.\n");
    const std::string data = dir.read(".siman_current_data.txt");
    EXPECT_NE(data.find("\n# Fit 1\n"), std::string::npos);
}

}  // namespace

// fit() and a Start by hand keep one account of the run thread: a second
// start is refused, and the destructor stops and waits for the thread
// however it was started.
TEST(TulvSimulatedAnnealingTest, ThreadsStartedByHandShareTheFitsAccount) {
    TempDir dir;
    EnvDir env(dir.path);
    ElementContainer ec = synthetic(5, 10, 1.5, 1);
    {
        // Cancel and Join on an object that was never started have nothing to do and must report
        // success.
        TulvSimulatedAnnealing never;
        EXPECT_EQ(0, never.Cancel());
        EXPECT_EQ(0, never.Join());
    }
    for (const char* how : {"fit", "Start", "Start then Detach", "Start then Cancel"}) {
        const std::string h = how;
        std::unique_ptr<TulvSimulatedAnnealing> m(new TulvSimulatedAnnealing());
        Fit f(*m, ec, {3, 8, 1, 0.5});
        CaptureStderr();
        m->toInnerForm(ec, f.domain, f.set);
        GetCapturedStderr();
        CaptureStdout();
        if (h == "fit")
            m->fit();
        else
            EXPECT_EQ(0, m->Start()) << h;
        // Whichever way the first run was started, a second Start must return EBUSY and create no
        // thread.
        EXPECT_EQ(EBUSY, m->Start()) << h;
        if (h != "fit") {
            // Refused while that run goes on, fit() included.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // After a bare Start the new thread may not yet have marked the fit as running, so
            // wait for that, for at most ten seconds, before testing that fit() is refused.
            while (!m->isFitting() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            m->fit();
        }
        // Run on the calling thread is refused as well while the other thread holds the run, here
        // by an exception.
        EXPECT_THROW(m->Run(), std::runtime_error) << h;
        if (h == "Start then Detach") {
            // Even after Detach the destructor below must wait for the thread, because the run
            // uses the object and the functions in f.
            EXPECT_EQ(0, m->Detach());
        }
        if (h == "Start then Cancel") {
            // Cancel ends the run in an orderly way: the closing message is still expected in the
            // output.
            EXPECT_EQ(0, m->Cancel());
        }
        m.reset();
        const std::string out = GetCapturedStdout();
        EXPECT_NE(out.find(" ** Fit done **"), std::string::npos) << h << out;
        // One run only: a second would have said so twice.
        EXPECT_EQ(out.find(" ** Fit done **"), out.rfind(" ** Fit done **")) << h;
    }
}
