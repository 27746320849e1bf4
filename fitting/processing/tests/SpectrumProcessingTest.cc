#include "fitting/functions/TulvConstant.hh"
#include "fitting/functions/TulvFuncComb.hh"
#include "fitting/functions/TulvGaussian.hh"
#include "fitting/lmfit/TulvMultiDataLevmar.hh"
#include "fitting/lmfit/TulvNewLevmar.hh"
#include "fitting/processing/TulvBSpline.hh"
#include "fitting/processing/TulvMethodFactory.hh"
#include "fitting/processing/TulvMovingAverage.hh"
#include "fitting/processing/TulvPeakFit.hh"
#include "fitting/processing/TulvPeakSearch.hh"
#include "fitting/processing/TulvSmoothing.hh"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// `bins` bins over [lo, hi]; y = f(bin centre), errors err.
template <class F>
ElementContainer Histogram(F f, Double lo, Double hi, UInt4 bins, Double err = 1.0) {
    std::vector<Double> x, y, e;
    for (UInt4 i = 0; i <= bins; ++i) x.push_back(lo + (hi - lo) * i / bins);
    for (UInt4 i = 0; i < bins; ++i) {
        y.push_back(f(0.5 * (x[i] + x[i + 1])));
        e.push_back(err);
    }
    ElementContainer ec;
    ec.Add("x", x, "meV");
    ec.Add("y", y, "counts");
    ec.Add("e", e, "counts");
    ec.SetKeys("x", "y", "e");
    return ec;
}

Double Gauss(Double x, Double h, Double c, Double s) { return h * std::exp(-0.5 * (x - c) * (x - c) / (s * s)); }

// Runs f with standard output and error captured and dropped.
template <class F>
void Quiet(F f) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(TulvMethodFactory, MakesByTypeAndExactLongName) {
    TulvMethodFactory* f = TulvMethodFactory::getInstance();
    EXPECT_EQ(f, TulvMethodFactory::getInstance());
    struct Case {
        const TulvMethodType* type;
        const char* kind;
    } cases[] = {{&BSPLINE, "bspline"}, {&MOVING_AVERAGE, "ma"}, {&NEW_LEVMAR, "nlm"}, {&LEVMAR, ""},
                 {&UNKNOWN_METHOD_TYPE, ""}, {&MULTIDATA_LEVMAR, ""}, {&EQUAL_SPACING, ""}};
    for (const Case& c : cases) {
        std::unique_ptr<TulvMethod> byType(f->createMethod(*c.type));
        std::unique_ptr<TulvMethod> byName(f->createMethod(c.type->name));
        for (TulvMethod* m : {byType.get(), byName.get()}) {
            const std::string k = c.kind;
            EXPECT_EQ(m == nullptr, k.empty()) << c.type->name;
            if (k == "bspline") { EXPECT_NE(dynamic_cast<TulvBSpline*>(m), nullptr); }
            if (k == "ma") { EXPECT_NE(dynamic_cast<TulvMovingAverage*>(m), nullptr); }
            if (k == "nlm") { EXPECT_NE(dynamic_cast<TulvNewLevmar*>(m), nullptr); }
        }
    }
    TulvMethodType odd = {NEW_LEVMAR_ID, "whatever", "x"};
    std::unique_ptr<TulvMethod> m(f->createMethod(odd));
    EXPECT_NE(dynamic_cast<TulvNewLevmar*>(m.get()), nullptr);
    for (const char* name : {"new levmar", "New Levmar ", "NLM", "Levmar", "B-spline"})
        EXPECT_EQ(f->createMethod(std::string(name)), nullptr) << name;

    TulvMultiDataMethodFactory* g = TulvMultiDataMethodFactory::getInstance();
    std::unique_ptr<TulvMultiDataMethod> a(g->createMethod(MULTIDATA_LEVMAR));
    std::unique_ptr<TulvMultiDataMethod> b(g->createMethod(std::string("Multi Data Levmar")));
    EXPECT_NE(dynamic_cast<TulvMultiDataLevmar*>(a.get()), nullptr);
    EXPECT_NE(dynamic_cast<TulvMultiDataLevmar*>(b.get()), nullptr);
    EXPECT_EQ(g->createMethod(NEW_LEVMAR), nullptr);
}

TEST(TulvOperationBase, BindsRefusesAndOwns) {
    ElementContainer ec = Histogram([](Double x) { return x; }, 0.0, 10.0, 10);
    TulvSmoothing s(&ec, NEW_LEVMAR);
    EXPECT_NE(dynamic_cast<TulvNewLevmar*>(s.getMethod()), nullptr);
    EXPECT_EQ(s.getLowerBoundID(), 0u);
    EXPECT_EQ(s.getUpperBoundID(), 9u);
    TulvNewLevmar ref;
    EXPECT_EQ(s.getParam().getInt4("max iterations"), ref.setDefaultParam(ec).getInt4("max iterations"));

    TulvSmoothing b(&ec, BSPLINE, 2.0, 5.0);
    EXPECT_DOUBLE_EQ(b.getLowerBound(), 2.0);
    EXPECT_DOUBLE_EQ(b.getUpperBound(), 5.0);
    TulvSmoothing whole(&ec);
    EXPECT_EQ(whole.getUpperBoundID(), 9u);
    EXPECT_THROW(whole.execute(), std::runtime_error);

    ElementContainer one;
    one.Add("x", std::vector<Double>{1.0}, "meV");
    one.Add("y", std::vector<Double>{}, "c");
    one.Add("e", std::vector<Double>{}, "c");
    one.SetKeys("x", "y", "e");
    EXPECT_THROW(TulvSmoothing(nullptr, BSPLINE), std::invalid_argument);
    EXPECT_THROW(TulvSmoothing(&one, BSPLINE), std::invalid_argument);
    EXPECT_THROW(TulvSmoothing(&ec, UNKNOWN_METHOD_TYPE), std::invalid_argument);
    EXPECT_THROW(TulvSmoothing(&ec, LEVMAR), std::invalid_argument);
    EXPECT_THROW(TulvSmoothing(&ec, std::string("Equal Spacing")), std::invalid_argument);
    EXPECT_THROW(TulvSmoothing(&ec, static_cast<TulvMethod*>(nullptr)), std::invalid_argument);

    // A refused setMethod keeps the method and the settings.
    TulvMethod* before = b.getMethod();
    const UInt4 keys = b.getParam().getUInt4("number of break points");
    EXPECT_THROW(b.setMethod(std::string("nothing")), std::invalid_argument);
    EXPECT_EQ(b.getMethod(), before);
    EXPECT_EQ(b.getParam().getUInt4("number of break points"), keys);
}

TEST(TulvOperationBase, SetParamAddsReplacesAndRefuses) {
    ElementContainer ec = Histogram([](Double x) { return x; }, 0.0, 10.0, 10);
    TulvSmoothing s(&ec, MOVING_AVERAGE);
    s.setParam("window width", static_cast<UInt4>(5));
    s.setParam("new key", 1.5);
    EXPECT_EQ(s.getParam().getUInt4("window width"), 5u);
    EXPECT_DOUBLE_EQ(s.getParam().getDouble("new key"), 1.5);
    s.setParam("funcs", std::string("g+c"));
    EXPECT_EQ(s.getParam().getFuncList("funcs").size(), 2u);

    testing::internal::CaptureStderr();
    s.setParam("absent", 3u, 1.5);
    s.setParam("bad", std::vector<std::string>{"g", "??"});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no data with key absent"), std::string::npos) << err;
    EXPECT_NE(err.find("fail to craete function list: ??"), std::string::npos) << err;
    EXPECT_FALSE(s.getParam().contain("absent"));
    EXPECT_FALSE(s.getParam().contain("bad"));
}

TEST(TulvMovingAverage, AveragesWithCutWindows) {
    struct Case {
        UInt4 w, u;
        std::vector<Double> expected;
    } cases[] = {
        {1, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {5, 2, {2, 2.5, 3, 4, 5, 6, 7, 8, 8.5, 9}},
        {4, 0, {1, 1.5, 2, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5}},
        {10, 5, {3.5, 4, 4.5, 5, 5.5, 6, 6.5, 7, 7.5, 8}},
    };
    for (const Case& c : cases) {
        ElementContainer ec = Histogram([](Double x) { return x + 0.5; }, 0.0, 10.0, 10);
        TulvMovingAverage m;
        TulvDomain d(ec);
        TulvParamSet p;
        p.add("window width", c.w);
        p.add("window upper", c.u);
        ASSERT_TRUE(m.checkParam(ec, d, p)) << c.w;
        m.toInnerForm(ec, d, p);
        m.fit();
        m.eval();
        std::vector<std::vector<Double> > t = m.getTrend();
        ASSERT_EQ(t[0].size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_DOUBLE_EQ(t[0][i], c.expected[i]) << "W=" << c.w << " U=" << c.u << " bin " << i;
    }
}

TEST(TulvMovingAverage, DefaultsAndRefusals) {
    struct Def {
        UInt4 n, w, u;
    } defs[] = {{20, 3, 1}, {50, 7, 3}, {200, 21, 10}, {150, 15, 7}};
    for (const Def& d : defs) {
        ElementContainer ec = Histogram([](Double x) { return x; }, 0.0, 1.0, d.n);
        TulvParamSet p = TulvMovingAverage().setDefaultParam(ec);
        EXPECT_EQ(p.getUInt4("window width"), d.w) << d.n;
        EXPECT_EQ(p.getUInt4("window upper"), d.u) << d.n;
        EXPECT_FALSE(p.getBool("use strict definition"));
    }
    ElementContainer ec = Histogram([](Double x) { return x; }, 0.0, 10.0, 10);
    struct Bad {
        const char* name;
        Int4 w, u;
        bool strict;
        const char* text;
    } bad[] = {{"no width", -1, 0, false, "no window width specified"},
               {"zero width", 0, 0, false, "must be equal to or lager than 1"},
               {"too wide", 11, 0, false, "is too wide for the element container that has 10 data"},
               {"upper at width", 3, 3, false, "offset of upper bound of window is out of range: 3"},
               {"strict lower", 5, 1, true, "wrong lower bound of domain: 0"}};
    for (const Bad& b : bad) {
        TulvMovingAverage m;
        TulvDomain d(ec);
        TulvParamSet p;
        if (b.w >= 0) p.add("window width", static_cast<UInt4>(b.w));
        p.add("window upper", static_cast<UInt4>(b.u));
        if (b.strict) p.add("use strict definition", true);
        testing::internal::CaptureStderr();
        const bool ok = m.checkParam(ec, d, p);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ok) << b.name;
        EXPECT_NE(err.find(b.text), std::string::npos) << b.name << ": " << err;
    }
}

TEST(TulvMovingAverage, DomainLimitsResultAndLikelihood) {
    ElementContainer ec = Histogram([](Double x) { return x * x; }, 0.0, 100.0, 100, 2.0);
    TulvSmoothing s(&ec, MOVING_AVERAGE, 10u, 19u);
    s.setParam("window width", static_cast<UInt4>(3));
    s.setParam("window upper", static_cast<UInt4>(1));
    EXPECT_EQ(s.getResult().PutSize(), 0u) << "nothing before eval";
    Quiet([&] { s.execute(); });
    ElementContainer r;
    Quiet([&] { r = s.getResult(); });
    ASSERT_EQ(r.PutX().size(), 11u);
    ASSERT_EQ(r.PutY().size(), 10u);
    EXPECT_DOUBLE_EQ(r.PutX()[0], 10.0);
    // Bin 10 averages bins 9, 10, 11 of (x+0.5)^2: 110.25 + 2/3.
    EXPECT_NEAR(r.PutY()[0], (90.25 + 110.25 + 132.25) / 3, 1e-9);
    // Every inner bin is off by 2/3 of the second difference: (2/3 / 2)^2 each.
    EXPECT_NEAR(s.getMethod()->getLikehood(), (2.0 / 3 / 2) * (2.0 / 3 / 2), 1e-9);
}

TEST(TulvBSpline, SmoothsAGaussianWithDefaults) {
    ElementContainer ec = Histogram([](Double x) { return Gauss(x, 100.0, 0.0, 2.0) + 5.0; }, -10.0, 10.0, 100);
    TulvSmoothing s(&ec, BSPLINE);
    s.setParam("number of break points", static_cast<UInt4>(20));
    const std::streamsize precision = std::cout.precision();
    const std::ios::fmtflags flags = std::cout.flags();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    s.execute();
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::cout.precision(), precision);
    EXPECT_EQ(std::cout.flags(), flags);
    EXPECT_NE(out.find("uniform knots"), std::string::npos);
    EXPECT_NE(out.find("covariance matrix"), std::string::npos);
    ElementContainer r = s.getResult();
    ASSERT_EQ(r.PutX().size(), 101u);
    ASSERT_EQ(r.PutY().size(), 100u);
    for (UInt4 i = 0; i < 100; ++i) EXPECT_NEAR(r.PutY()[i], ec.PutY()[i], 0.5) << i;
    HeaderBase h = r.PutHeader();
    EXPECT_EQ(h.PutString("Method"), "B-spline");
    EXPECT_EQ(h.PutInt4("order"), 3);
    EXPECT_EQ(h.PutInt4("automatic knots"), 0);
    EXPECT_EQ(h.PutInt4("use uniform break points"), 1);
    EXPECT_EQ(h.PutInt4("number of break points"), 20);
}

TEST(TulvBSpline, TrendAndUserBreakPoints) {
    ElementContainer ec = Histogram([](Double x) { return x * x * x; }, 0.0, 10.0, 50);
    TulvBSpline m;
    TulvDomain d(ec, 5u, 44u);
    TulvParamSet p = m.setDefaultParam(ec);
    p.replace("use uniform break points", false);
    p.replace("automatic knots", true);
    std::vector<Double> bp{1.0, 3.0, 5.0, 7.0, 9.0};
    p.add("break points", bp);
    std::vector<std::vector<Double> > t;
    Quiet([&] {
        ASSERT_TRUE(m.checkParam(ec, d, p));
        m.toInnerForm(ec, d, p);
        m.fit();
        t = m.getTrend();
    });
    EXPECT_FALSE(p.getBool("automatic knots"));
    ASSERT_EQ(t[0].size(), 40u);
    for (UInt4 i = 0; i < 40; ++i) {
        const Double x = 0.2 * (5 + i) + 0.1;
        EXPECT_NEAR(t[0][i], x * x * x, 1e-6) << i;
        EXPECT_NEAR(t[1][i], 3 * x * x, 1e-6) << i;
        EXPECT_NEAR(t[2][i], 6 * x, 1e-6) << i;
    }
    TulvParamSet f;
    Quiet([&] { f = m.getFittedParam(); });
    EXPECT_EQ(f.getUInt4("number of break points"), 5u);
    EXPECT_EQ(f.getVector("break points"), bp);
}

TEST(TulvBSpline, EmptyKnotIntervalsTakeTheSvd) {
    // Four knot intervals hold no bin centre: one basis function has no data
    // and the normal equations are singular; the fit still reproduces a line.
    ElementContainer ec = Histogram([](Double x) { return 2.0 * x + 1.0; }, 0.0, 10.0, 50);
    TulvBSpline m;
    TulvDomain d(ec);
    TulvParamSet p = m.setDefaultParam(ec);
    p.replace("use uniform break points", false);
    std::vector<Double> bp{0.1, 2.0, 5.0, 5.01, 5.02, 5.03, 5.04, 8.0, 9.9};
    p.add("break points", bp);
    ElementContainer r;
    Quiet([&] {
        ASSERT_TRUE(m.checkParam(ec, d, p));
        m.toInnerForm(ec, d, p);
        m.fit();
        m.eval();
        m.toElementContainer(ec, r);
    });
    ASSERT_EQ(r.PutY().size(), 50u);
    for (UInt4 i = 0; i < 50; ++i) EXPECT_NEAR(r.PutY()[i], ec.PutY()[i], 1e-6) << i;
}

TEST(TulvBSpline, RefusesWhatGslCannotFit) {
    struct Case {
        const char* name;
        UInt4 nBreak;
        std::vector<Double> bp;
        Double zeroErrorAt;
        const char* text;
    } cases[] = {
        {"more coefficients than bins", 10, {}, -1, "fewer than the 12 coefficients"},
        {"one break point", 1, {}, -1, "under 2"},
        {"descending", 3, {0.0, 6.0, 5.0}, -1, "not strictly ascending"},
        {"not spanning", 3, {1.0, 2.0, 3.0}, -1, "do not span"},
        {"zero error", 3, {}, 2, "zero or not finite"},
    };
    for (const Case& c : cases) {
        const UInt4 bins = c.nBreak == 10 ? 8 : 10;
        ElementContainer ec = Histogram([](Double x) { return x; }, 0.0, 10.0, bins);
        if (c.zeroErrorAt >= 0) {
            std::vector<Double> e(bins, 1.0);
            e[static_cast<size_t>(c.zeroErrorAt)] = 0.0;
            ElementContainer z;
            z.Add("x", ec.PutX(), "meV");
            z.Add("y", ec.PutY(), "counts");
            z.Add("e", e, "counts");
            z.SetKeys("x", "y", "e");
            ec = z;
        }
        TulvBSpline m;
        TulvDomain d(ec);
        TulvParamSet p = m.setDefaultParam(ec);
        p.replace("number of break points", c.nBreak);
        if (!c.bp.empty()) {
            p.replace("use uniform break points", false);
            std::vector<Double> bp = c.bp;
            p.add("break points", bp);
        }
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool ok = m.checkParam(ec, d, p);
        // Without the check the fit reports and fits nothing; nothing aborts.
        m.toInnerForm(ec, d, p);
        m.fit();
        m.eval();
        ElementContainer r;
        m.toElementContainer(ec, r);
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ok) << c.name;
        EXPECT_NE(err.find(c.text), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(r.PutSize(), 0u) << c.name;
    }
    // An order whose spline order wraps to 0.
    ElementContainer ec = Histogram([](Double x) { return x; }, 0.0, 10.0, 10);
    TulvBSpline m;
    TulvDomain d(ec);
    TulvParamSet p = m.setDefaultParam(ec);
    p.replace("order", std::numeric_limits<UInt4>::max());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(m.checkParam(ec, d, p));
    m.toInnerForm(ec, d, p);
    m.fit();
    testing::internal::GetCapturedStdout();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("too high"), std::string::npos);
}

TEST(TulvPeakSearch, FindsPeaksShouldersAndBounds) {
    TulvPeakSearch s;
    typedef TulvPeakSearch::Trend T;
    std::vector<Double> x{0, 1, 2, 3, 4, 5, 6, 7, 8};
    // One symmetric peak: rises through half height between points 1 and 2,
    // falls through it between 5 and 6.
    T peak{{0, 1, 6, 9, 9, 6, 1, 0}, {1, 3, 4, 1, -1, -4, -3, -1}, {1, 1, -1, -2, -2, -1, 1, 1}};
    TulvPeakData d = s.search(peak, x);
    ASSERT_EQ(d.size(), 1u);
    TulvPeak p = d.getPeak(0);
    EXPECT_EQ(p.getType().id, PEAK.id);
    EXPECT_DOUBLE_EQ(p.getPosition(), 4.0);
    EXPECT_DOUBLE_EQ(p.getHeight(), 9.0);
    EXPECT_DOUBLE_EQ(p.getLowerBound(), 2.0);
    // The falling side ends at the boundary above the first point below half.
    EXPECT_DOUBLE_EQ(p.getUpperBound(), 7.0);
    EXPECT_DOUBLE_EQ(p.getWidth(), 3.0);

    // A zero derivative at the top: no record for the pairs holding it.
    T flat{{0, 5, 9, 5, 0}, {1, 1, 0, -1, -1}, {0, 0, 0, 0, 0}};
    EXPECT_EQ(s.search(flat, x).size(), 0u);

    // Peak in the first pair and a flank that stays above half height.
    T edge{{8, 9, 8.5, 8}, {1, -1, -1, -1}, {0, 0, 0, 0}};
    d = s.search(edge, x);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_DOUBLE_EQ(d.getPeak(0).getLowerBound(), 0.0);
    EXPECT_DOUBLE_EQ(d.getPeak(0).getUpperBound(), 4.0);

    // Rising and falling shoulders.
    T rise{{1, 2, 3, 4}, {1, 1, 1, 1}, {0, -1, 1, 0}};
    d = s.search(rise, x);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d.getPeak(0).getType().id, SHOLDER_I.id);
    EXPECT_DOUBLE_EQ(d.getPeak(0).getUpperBound(), d.getPeak(0).getPosition());
    T fall{{4, 3, 2, 1}, {-1, -1, -1, -1}, {0, 1, -1, 0}};
    d = s.search(fall, x);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d.getPeak(0).getType().id, SHOLDER_D.id);
    EXPECT_DOUBLE_EQ(d.getPeak(0).getLowerBound(), d.getPeak(0).getPosition());

    EXPECT_THROW(s.isPeak(peak, 8), std::out_of_range);
    EXPECT_THROW(s.isHalfHeightInIncreaseRegion(peak, 0, 1.0), std::out_of_range);
}

TEST(TulvPeakSearch, TwoPeaksOfASmoothedSpectrum) {
    auto f = [](Double x) { return Gauss(x, 100.0, -3.0, 0.8) + Gauss(x, 60.0, 4.0, 1.0) + 2.0; };
    for (const TulvMethodType* type : {&MOVING_AVERAGE, &BSPLINE}) {
        ElementContainer ec = Histogram(f, -10.0, 10.0, 200);
        TulvPeakSearch s(&ec, *type, 10u, 189u);
        if (type == &BSPLINE) s.setParam("number of break points", static_cast<UInt4>(40));
        else {
            s.setParam("window width", static_cast<UInt4>(5));
            s.setParam("window upper", static_cast<UInt4>(2));
        }
        Quiet([&] { s.execute(); });
        TulvPeakData d = s.getPeaks();
        std::vector<TulvPeak> peaks;
        for (UInt4 i = 0; i < d.size(); ++i)
            // Spline ripples on the flat background make peaks of its height (2).
            if (d.getPeak(i).getType().id == PEAK.id && d.getPeak(i).getHeight() > 10) peaks.push_back(d.getPeak(i));
        ASSERT_EQ(peaks.size(), 2u) << type->name;
        EXPECT_NEAR(peaks[0].getPosition(), -3.0, 0.15) << type->name;
        EXPECT_NEAR(peaks[1].getPosition(), 4.0, 0.15) << type->name;
        // Half-height bounds of a Gaussian: centre -+ 1.1774 sigma.
        EXPECT_NEAR(peaks[0].getLowerBound(), -3.0 - 1.1774 * 0.8, 0.25) << type->name;
        EXPECT_NEAR(peaks[1].getUpperBound(), 4.0 + 1.1774 * 1.0, 0.25) << type->name;
        EXPECT_NEAR(peaks[0].getHeight(), 102.0, 3.0) << type->name;
    }
    // A refused check keeps the earlier list.
    ElementContainer ec = Histogram(f, -10.0, 10.0, 200);
    TulvPeakSearch s(&ec, MOVING_AVERAGE);
    Quiet([&] { s.execute(); });
    const UInt4 before = s.getPeaks().size();
    ASSERT_GT(before, 0u);
    s.setParam("window width", static_cast<UInt4>(0));
    Quiet([&] { s.execute(); });
    EXPECT_EQ(s.getPeaks().size(), before);
}

TEST(TulvPeakFit, FitsGaussianAndConstantAndSplitsComponents) {
    TulvGaussian g;
    TulvConstant c;
    TulvFuncComb truth(std::vector<TulvFuncBase*>{&g, &c}, std::vector<Double>{50.0, 1.0, 1.5, 4.0});
    ElementContainer ec = Histogram([&](Double x) { return truth.eval(x); }, -10.0, 10.0, 200, 0.5);
    ec.AddToHeader("functions", std::string("kept"));
    TulvPeakFit f(&ec, NEW_LEVMAR);
    f.setParam("functions", std::vector<TulvFuncBase*>{&g, &c});
    f.setParam("parameter values", std::vector<Double>{30.0, 0.0, 2.0, 1.0});
    f.setParam("link ids", std::vector<Double>{1, 2, 3, 4});
    f.setParam("lower bounds", std::vector<Double>(4, -100.0));
    f.setParam("upper bounds", std::vector<Double>(4, 100.0));
    Quiet([&] { f.execute(); });
    EXPECT_FALSE(f.isFitting());
    TulvParamSet fitted = f.getFittedParam();
    const std::vector<Double> p = fitted.getVector("parameter values");
    ASSERT_EQ(p.size(), 4u);
    EXPECT_NEAR(p[0], 50.0, 1e-3);
    EXPECT_NEAR(p[1], 1.0, 1e-3);
    EXPECT_NEAR(p[3], 4.0, 1e-3);
    ElementContainer r = f.getResult();
    ASSERT_EQ(r.PutY().size(), 200u);
    EXPECT_NEAR(r.PutY()[110], ec.PutY()[110], 1e-2);

    ElementContainerArray comps;
    Quiet([&] { comps = f.getResultComponents(); });
    EXPECT_EQ(comps.PutHeader().PutString("correction"), "intensity coorection at monitor");
    ASSERT_EQ(comps.PutSize(), 2u);
    EXPECT_EQ(comps.PutPointer(0)->PutHeader().PutString("functions"), "kept");
    EXPECT_EQ(comps.PutPointer(0)->PutHeader().PutDoubleVector("parameter values").size(), 3u);
    EXPECT_EQ(comps.PutPointer(1)->PutHeader().PutDoubleVector("parameter values").size(), 1u);
    EXPECT_EQ(comps.PutPointer(1)->PutX().size(), 201u);
    EXPECT_NEAR(comps.PutPointer(1)->PutY()[0], 4.0, 1e-3);
}

TEST(TulvPeakFit, RefusedCheckAndDeletionMidFit) {
    ElementContainer ec = Histogram([](Double x) { return Gauss(x, 10.0, 0.0, 1.0); }, -5.0, 5.0, 4000, 0.1);
    {
        TulvPeakFit f(&ec, NEW_LEVMAR);
        const auto t0 = std::chrono::steady_clock::now();
        Quiet([&] { f.execute(); });  // no functions: the check refuses
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900));
        EXPECT_FALSE(f.isFitting());
    }
    TulvGaussian g;
    auto f = std::make_unique<TulvPeakFit>(&ec, NEW_LEVMAR);
    f->setParam("functions", std::vector<TulvFuncBase*>{&g});
    f->setParam("parameter values", std::vector<Double>{1.0, 3.0, 0.3});
    f->setParam("link ids", std::vector<Double>{1, 2, 3});
    f->setParam("lower bounds", std::vector<Double>(3, -100.0));
    f->setParam("upper bounds", std::vector<Double>(3, 100.0));
    f->setParam("max iterations", static_cast<Int4>(100000));
    Quiet([&] {
        ASSERT_TRUE(f->checkParam());
        f->fit();
        f.reset();  // stops and joins whatever still runs
    });
    SUCCEED();
}

// A refused check stops execute; reading the results afterwards raises an
// error that says which check refused, until a fit runs.
TEST(TulvPeakFit, LaterReadsNameTheRefusedCheck) {
    TulvGaussian g;
    ElementContainer ec = Histogram([](Double x) { return Gauss(x, 10.0, 0.5, 1.0); }, -5.0, 5.0, 100, 0.1);
    TulvPeakFit f(&ec, NEW_LEVMAR);
    f.setParam("functions", std::vector<TulvFuncBase*>{&g});
    f.setParam("parameter values", std::vector<Double>{8.0, 0.0, 1.2});
    f.setParam("link ids", std::vector<Double>{1, 2, 3});
    Quiet([&] { f.execute(); });  // the default box constraint has no bounds
    ElementContainerArray arr;
    arr.Add(ec);
    arr.Add(ec);
    TulvMultiDataPeakFit mf(&arr, MULTIDATA_LEVMAR);
    mf.setParam("functions", std::vector<std::vector<TulvFuncBase*> >{{&g}, {&g}});
    mf.setParam("parameter values", std::vector<Double>{8.0, 0.0, 1.2});
    mf.setParam("link ids", std::vector<Double>{1, 2, 3});
    Quiet([&] { mf.execute(); });
    const std::vector<std::pair<const char*, std::function<void()> > > reads = {
        {"getResult", [&] { f.getResult(); }},
        {"getResultComponents", [&] { f.getResultComponents(); }},
        {"multi getResult", [&] { mf.getResult(); }},
        {"multi getResult(1)", [&] { mf.getResult(1); }},
        {"multi getResultComponents(0)", [&] { mf.getResultComponents(0); }},
    };
    for (const auto& r : reads) {
        try {
            r.second();
            ADD_FAILURE() << r.first << " gave a result";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("no fit has been started"), std::string::npos) << r.first << ": " << what;
            EXPECT_NE(what.find("execute() stopped at the parameter check: "), std::string::npos)
                << r.first << ": " << what;
            EXPECT_NE(what.find("\"lower bounds\""), std::string::npos) << r.first << ": " << what;
        }
    }
    // With the bounds the fit runs and the results come.
    f.setParam("lower bounds", std::vector<Double>(3, -100.0));
    f.setParam("upper bounds", std::vector<Double>(3, 100.0));
    Quiet([&] { f.execute(); });
    EXPECT_EQ(f.getResult().PutY().size(), 100u);
    EXPECT_NEAR(f.getFittedParam().getVector("parameter values").at(1), 0.5, 1e-3);
}

// A refused execute after a good fit leaves no result behind: reading one
// raises, naming the refused check, instead of handing out the earlier
// fit's curve as if it were the new model's; a good run brings results back.
TEST(TulvPeakFit, ARefusedExecuteClearsTheEarlierFit) {
    TulvGaussian g;
    TulvConstant c;
    auto f = [](Double x) { return Gauss(x, 10.0, -1.0, 0.5) + Gauss(x, 6.0, 1.5, 0.7) + 1.0; };
    const std::vector<Double> sevenStart{8.0, -0.8, 0.6, 5.0, 1.3, 0.6, 0.5};
    const std::vector<Double> sevenLinks{1, 2, 3, 4, 5, 6, 7};
    ElementContainer ec = Histogram(f, -5.0, 5.0, 200, 0.1);
    ElementContainerArray arr;
    arr.Add(ec);
    arr.Add(ec);
    TulvPeakFit one(&ec, NEW_LEVMAR);
    TulvMultiDataPeakFit multi(&arr, MULTIDATA_LEVMAR);
    one.setParam("functions", std::vector<TulvFuncBase*>{&g, &g, &c});
    multi.setParam("functions", std::vector<std::vector<TulvFuncBase*> >{{&g, &g, &c}, {&g, &g, &c}});
    for (TulvOperationSettings* op : std::vector<TulvOperationSettings*>{&one, &multi}) {
        op->setParam("parameter values", sevenStart);
        op->setParam("link ids", sevenLinks);
        op->setParam("lower bounds", std::vector<Double>(7, -100.0));
        op->setParam("upper bounds", std::vector<Double>(7, 100.0));
    }
    Quiet([&] {
        one.execute();
        multi.execute();
    });
    ASSERT_EQ(one.getResultComponents().PutSize(), 3u);
    ElementContainerMatrix before;
    Quiet([&] { before = multi.getResultComponents(); });
    ASSERT_EQ(before.PutPointer(0)->PutSize(), 3u);

    // g+c with four values beside the old model's seven link ids: refused.
    one.setParam("functions", std::vector<TulvFuncBase*>{&g, &c});
    multi.setParam("functions", std::vector<std::vector<TulvFuncBase*> >{{&g, &c}, {&g, &c}});
    for (TulvOperationSettings* op : std::vector<TulvOperationSettings*>{&one, &multi})
        op->setParam("parameter values", std::vector<Double>{8.0, -0.8, 0.6, 0.5});
    Quiet([&] {
        one.execute();
        multi.execute();
    });
    const std::vector<std::pair<const char*, std::function<void()> > > reads = {
        {"getResult", [&] { one.getResult(); }},
        {"getResultComponents", [&] { one.getResultComponents(); }},
        {"multi getResult", [&] { multi.getResult(); }},
        {"multi getResult(1)", [&] { multi.getResult(1); }},
        {"multi getResultComponents(0)", [&] { multi.getResultComponents(0); }},
        {"multi getResultComponents", [&] { multi.getResultComponents(); }},
    };
    for (const auto& r : reads) {
        std::string what;
        Quiet([&] {
            try {
                r.second();
            } catch (const std::runtime_error& e) {
                what = e.what();
            }
        });
        EXPECT_NE(what.find("execute() stopped at the parameter check: "), std::string::npos)
            << r.first << " gave the earlier fit's result or another error: " << what;
        EXPECT_NE(what.find("link ids"), std::string::npos) << r.first << ": " << what;
    }
    // Link ids and bounds for the new model: its fit, two components, is what comes back.
    for (TulvOperationSettings* op : std::vector<TulvOperationSettings*>{&one, &multi}) {
        op->setParam("link ids", std::vector<Double>{1, 2, 3, 4});
        op->setParam("lower bounds", std::vector<Double>(4, -100.0));
        op->setParam("upper bounds", std::vector<Double>(4, 100.0));
    }
    Quiet([&] {
        one.execute();
        multi.execute();
    });
    ElementContainerArray comps;
    ElementContainerMatrix multiComps;
    Quiet([&] {
        comps = one.getResultComponents();
        multiComps = multi.getResultComponents();
    });
    EXPECT_EQ(comps.PutSize(), 2u);
    EXPECT_EQ(multiComps.PutPointer(1)->PutSize(), 2u);
    EXPECT_EQ(one.getResult().PutY().size(), 200u);
}

TEST(TulvMultiDataPeakFit, OutOfRangeAndComponents) {
    TulvGaussian g;
    TulvConstant c;
    ElementContainerArray arr;
    for (int k = 0; k < 2; ++k)
        arr.Add(Histogram([&](Double x) { return Gauss(x, 20.0, 0.5, 1.0) + 1.0; }, -5.0, 5.0, 100, 0.2));
    TulvMultiDataPeakFit f(&arr, MULTIDATA_LEVMAR);
    f.setParam("functions", std::vector<std::vector<TulvFuncBase*> >{{&g, &c}, {&g, &c}});
    f.setParam("parameter values", std::vector<Double>{15.0, 0.0, 1.5, 0.5});
    f.setParam("link ids", std::vector<Double>{1, 2, 3, 4});
    f.setParam("lower bounds", std::vector<Double>(4, -100.0));
    f.setParam("upper bounds", std::vector<Double>(4, 100.0));
    Quiet([&] { f.execute(); });
    EXPECT_THROW(f.getResultComponents(2), std::out_of_range);
    ElementContainerMatrix m;
    Quiet([&] { m = f.getResultComponents(); });
    ASSERT_EQ(m.PutSize(), 2u);
    EXPECT_EQ(m.PutPointer(1)->PutSize(), 2u);
    EXPECT_EQ(f.getResult().PutSize(), 2u);
}
