// The damped least-squares objects used out of the documented order: before
// their data, after a refused conversion, with threads started by hand.
#include "fitting/functions/TulvConstant.hh"
#include "fitting/functions/TulvGaussian.hh"
#include "fitting/lmfit/TulvFuncEvalBase.hh"
#include "fitting/lmfit/TulvLevmarFit.hh"
#include "fitting/lmfit/TulvLevmarImmutables.hh"
#include "fitting/lmfit/TulvMultiDataLevmar.hh"
#include "fitting/lmfit/TulvNewLevmar.hh"
#include "fitting/lmfit/TulvReportConvergenceProcess.hh"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

typedef std::vector<TulvFuncBase*> Funcs;

// A Gaussian of height 3, centre 0.5, half width 1.2 on a level 0.5, over
// `bins` bins of [-5, 5], errors 0.1.
struct GaussOnLevel {
    TulvGaussian g;
    TulvConstant c;
    std::vector<Double> truth{3.0, 0.5, 1.2, 0.5};
    Funcs funcs() { return Funcs{&g, &c}; }
    ElementContainer histogram(UInt4 bins) {
        std::vector<Double> x, y, e;
        for (UInt4 i = 0; i <= bins; ++i) x.push_back(-5.0 + 10.0 * i / bins);
        for (UInt4 i = 0; i < bins; ++i) {
            const Double xc = 0.5 * (x[i] + x[i + 1]);
            const Double u = (xc - truth[1]) / truth[2];
            y.push_back(truth[0] * std::exp(-std::log(2.0) * u * u) + truth[3]);
            e.push_back(0.1);
        }
        ElementContainer ec;
        ec.Add("x", x, "meV");
        ec.Add("y", y, "counts");
        ec.Add("e", e, "counts");
        ec.SetKeys("x", "y", "e");
        return ec;
    }
    // The model keys for one data set or, with `lists` > 0, for that many
    // data sets sharing the parameters.
    TulvParamSet settings(UInt4 maxIterations = 1000, UInt4 lists = 0) {
        TulvParamSet s = TulvLevmarRun::defaultParam(lists > 0);
        if (lists > 0)
            s.add("functions", std::vector<Funcs>(lists, funcs()));
        else
            s.add("functions", funcs());
        std::vector<Double> start{2.0, 0.0, 1.0, 0.0}, links{1, 2, 3, 4}, lo(4, -100.0), hi(4, 100.0);
        s.add("parameter values", start);
        s.add("link ids", links);
        s.add("lower bounds", lo);
        s.add("upper bounds", hi);
        s.replace("max iterations", maxIterations);
        return s;
    }
};

void expectText(const std::exception& e, const std::string& part) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find(part)) << e.what();
}

// A fit converted (or refused) without the checks: the next fit() refuses
// as it does without any conversion, and nothing half-made is left.
TEST(TulvLevmarOrder, AFailedConversionCountsAsNone) {
    GaussOnLevel gl;
    ElementContainer small = gl.histogram(4), large = gl.histogram(40);
    TulvDomain wide(large, 0u, 39u);
    TulvParamSet empty;
    struct Case {
        const char* name;
        TulvParamSet* set;
        TulvDomain* domain;
    };
    TulvParamSet s = gl.settings();
    for (const Case& c : {Case{"empty settings", &empty, &wide}, Case{"a 40-bin domain on 4 bins", &s, &wide}}) {
        TulvNewLevmar m;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_ANY_THROW(m.toInnerForm(small, *c.domain, *c.set)) << c.name;
        EXPECT_EQ(nullptr, m.getImmutables()) << c.name;
        m.fit();
        const std::string err = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(-1, m.getFitResult()) << c.name;
        EXPECT_NE(std::string::npos, err.find("toInnerForm must come first")) << c.name << err;
        EXPECT_FALSE(m.isFitting()) << c.name;
        EXPECT_THROW(m.eval(), std::runtime_error) << c.name;
    }
    // The check refuses such a domain beforehand, and takes one that fits.
    TulvNewLevmar m;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(m.checkParam(small, wide, s));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("beyond the 4 bins of its data")) << err;
    TulvDomain fits(large, 0u, 39u);
    EXPECT_TRUE(m.checkParam(large, fits, s));

    // The same for several data sets: histogram 1 is shorter than its domain.
    ElementContainerArray arr;
    arr.Add(large);
    arr.Add(small);
    std::vector<TulvDomain> domains{fits, wide};
    TulvParamSet ms = gl.settings(1000, 2);
    TulvMultiDataLevmar md;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(md.checkParam(arr, domains, ms));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("the 1-th. domain runs to bin 39"));
}

TEST(TulvLevmarOrder, ImmutablesCountDomainsBeforeTheyBuildAnything) {
    GaussOnLevel gl;
    ElementContainer a = gl.histogram(30), b = gl.histogram(20);
    ElementContainerArray arr;
    arr.Add(a);
    arr.Add(b);
    TulvParamSet s = gl.settings(1000, 2);
    TulvLevmarImmutables im;
    std::vector<TulvDomain> one{TulvDomain(a, 0u, 29u)};
    try {
        im.toInnerForm(arr, one, s);
        ADD_FAILURE() << "one domain for two histograms was taken";
    } catch (const std::out_of_range& e) {
        expectText(e, "fewer domains than histograms");
    }
    EXPECT_FALSE(im.ready());
    EXPECT_EQ(0u, im.args.nRef);
    // A domain more than histograms is not read: the points are those of
    // the first two domains, 30 + 20.
    std::vector<TulvDomain> three{TulvDomain(a, 0u, 29u), TulvDomain(b, 0u, 19u), TulvDomain(a, 0u, 29u)};
    im.toInnerForm(arr, three, s);
    ASSERT_TRUE(im.ready());
    EXPECT_EQ(50u, im.args.nRef);
    EXPECT_EQ(2u, im.args.additionalData->getNumberOfSeries());
}

TEST(TulvLevmarOrder, ThreadsRefuseImmutablesNoConversionFilled) {
    GaussOnLevel gl;
    ElementContainer ec = gl.histogram(50);
    TulvDomain dom(ec, 0u, 49u);
    TulvParamSet s = gl.settings();
    TulvLevmarImmutables bare, withData(ec, dom, s);
    TulvConvergenceStat q(50), h(50);
    TulvFitCommand cmd;
    for (TulvLevmarImmutables* im : {&bare, &withData}) {
        try {
            im->output();
            ADD_FAILURE() << "output before toInnerForm";
        } catch (const std::runtime_error& e) {
            expectText(e, "TulvLevmarImmutables::output(): toInnerForm must come first");
        }
        TulvLevmarFit fit(im, &q, &cmd);
        TulvReportConvergenceProcess report(im, &q, &h);
        for (ThreadBase* t : {static_cast<ThreadBase*>(&fit), static_cast<ThreadBase*>(&report)}) {
            try {
                t->Run();
                ADD_FAILURE() << "Run before toInnerForm";
            } catch (const std::runtime_error& e) {
                expectText(e, "::Run(): toInnerForm of the immutables must come first");
            }
            EXPECT_THROW(t->Start(), std::runtime_error);
            EXPECT_EQ(0, t->Cancel());
        }
    }
    EXPECT_TRUE(q.empty());
    EXPECT_TRUE(h.empty());
    EXPECT_THROW(TulvLevmarFit(nullptr, &q, &cmd), std::invalid_argument);
    TulvLevmarFit noQueue(&withData, nullptr, &cmd);
    withData.toInnerForm(ec, dom, s);
    EXPECT_THROW(noQueue.Run(), std::runtime_error);
}

// A fit thread built before the conversion sizes its arrays for no
// parameter; it must follow the immutables as they are when it runs.
TEST(TulvLevmarOrder, AFitBuiltBeforeTheConversionRunsOnTheConvertedShape) {
    GaussOnLevel gl;
    ElementContainer ec = gl.histogram(60);
    TulvDomain dom(ec, 0u, 59u);
    TulvParamSet s = gl.settings();
    TulvLevmarImmutables im;
    TulvConvergenceStat q(200);
    TulvFitCommand cmd;
    TulvLevmarFit fit(&im, &q, &cmd);
    im.toInnerForm(ec, dom, s);
    fit.Run();
    TulvConvergenceStat::Snapshot last;
    while (!q.empty()) last = q.pop();
    ASSERT_TRUE(last);
    EXPECT_NE(8, last->getInt4("termination stat"));
    const std::vector<Double> p = last->getVector("parameter values");
    ASSERT_EQ(4u, p.size());
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(gl.truth[i], p[i], 1e-6) << i;
}

// Threads started by hand and the object dropped: the destructor stops the
// thread and waits for it, so nothing runs on freed memory.
TEST(TulvLevmarOrder, DroppingAStartedThreadStopsAndJoinsIt) {
    GaussOnLevel gl;
    ElementContainer ec = gl.histogram(400);
    TulvDomain dom(ec, 0u, 399u);
    TulvParamSet s = gl.settings(1000000);
    s.replace("output interval", static_cast<UInt4>(1));
    s.replace("tolerance", 0.0);
    s.replace("relative tolerance", 0.0);
    s.replace("gradient tolerance", 0.0);
    s.replace("gradient thresh", 0.0);
    s.replace("param. diff. thresh", 0.0);
    s.replace("residu. err. thresh", 0.0);
    TulvLevmarImmutables im;
    im.toInnerForm(ec, dom, s);
    TulvConvergenceStat q(1000), h(1000);
    TulvFitCommand cmd;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto t0 = std::chrono::steady_clock::now();
    {
        std::unique_ptr<TulvLevmarFit> fit(new TulvLevmarFit(&im, &q, &cmd));
        ASSERT_EQ(0, fit->Start());
        EXPECT_EQ(EBUSY, fit->Start());
    }
    {
        // A report waiting for snapshots that never come.
        TulvConvergenceStat never(10);
        std::unique_ptr<TulvReportConvergenceProcess> report(new TulvReportConvergenceProcess(&im, &never, &h));
        ASSERT_EQ(0, report->Start());
        EXPECT_EQ(0, report->Detach());
    }
    {
        TulvConvergenceStat never(10);
        TulvReportConvergenceProcess report(&im, &never, &h);
        ASSERT_EQ(0, report.Start());
        EXPECT_EQ(0, report.Cancel());
        EXPECT_EQ(0, report.Join());
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
    // The dropped fit ended (on the stop, or converged first) with its
    // final snapshot.
    TulvConvergenceStat::Snapshot last;
    while (!q.empty()) last = q.pop();
    ASSERT_TRUE(last);
    EXPECT_NE(8, last->getInt4("termination stat"));
    EXPECT_TRUE(h.empty());
}

TEST(TulvLevmarOrder, AnEvaluatorWithoutDataRefusesItsCalls) {
    TulvFuncEvalBase bare;
    std::vector<Double> p{1.0};
    Double out[4];
    EXPECT_THROW(bare.eval(), std::runtime_error);
    EXPECT_THROW(bare.gradient(), std::runtime_error);
    EXPECT_THROW(bare.set(p), std::runtime_error);
    EXPECT_THROW(bare.gradientRows(out, 1), std::runtime_error);
    EXPECT_THROW(bare.gradientRows(nullptr, 0), std::runtime_error);
    EXPECT_EQ(0u, bare.getNumberOfParam());

    GaussOnLevel gl;
    ElementContainer ec = gl.histogram(10);
    TulvDomain dom(ec, 0u, 9u);
    Funcs f = gl.funcs();
    TulvFuncEvalBase ev(true, 1, f, ec, dom);
    std::vector<Double> q = gl.truth;
    ev.set(q);
    EXPECT_THROW(ev.gradientRows(nullptr, 4), std::invalid_argument);
    ev.gradientRows(nullptr, 0);  // no row is written: nothing to refuse
    EXPECT_EQ(10u, ev.eval().size());
}

}  // namespace
