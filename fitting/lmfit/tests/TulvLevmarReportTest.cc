/*
 * Compares captured standard output with the expected text, first for the settings block of the
 * control object and then for a whole report. The report test fills the queue by hand and calls
 * Run on its own thread, so no fit takes part. Its last snapshot has to carry a stat other than
 * continue, because Run would otherwise wait for more without end.
 */
#include "fitting/functions/TulvConstant.hh"
#include "fitting/functions/TulvGaussian.hh"
#include "fitting/lmfit/TulvLevmarControl.hh"
#include "fitting/lmfit/TulvLevmarFit.hh"
#include "fitting/lmfit/TulvLevmarImmutables.hh"
#include "fitting/lmfit/TulvNewLevmar.hh"
#include "fitting/lmfit/TulvReportConvergenceProcess.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Blank lines are kept as empty strings, while the newline at the very end adds no element, so the
// size equals the number of printed lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream is(text);
    for (std::string l; std::getline(is, l);) out.push_back(l);
    return out;
}

TEST(TulvLevmarControl, OutputLinesFollowTheSettings) {
    TulvLevmarControl c;
    c.constrain = TulvLevmarConsts::BOX;
    c.useNumericalDiff = true;
    c.diffMethod = 1;
    c.useDataWeights = false;
    c.maxIterations = 120;
    c.outputInterval = 50;
    c.historyCapacity = 50;
    testing::internal::CaptureStdout();
    c.output();
    c.useNumericalDiff = false;
    c.output();
    const std::vector<std::string> l = lines(testing::internal::GetCapturedStdout());
    // The two calls print 9 and 8 lines: without numerical differentiation the diff method line is
    // dropped. The second block thus starts at index 9, and its data weights stand at 11, directly
    // after the numerical diff line.
    ASSERT_EQ(17u, l.size());
    EXPECT_EQ("        constrain               : box", l[0]);
    EXPECT_EQ("        diff method             : central", l[2]);
    EXPECT_EQ("        use data weights        : false", l[3]);
    EXPECT_EQ("        max iterations          : 120", l[5]);
    EXPECT_EQ("        use numerical diff      : false", l[10]);
    EXPECT_EQ("        use data weights        : false", l[11]);
}

TEST(TulvReportConvergenceProcess, RowsSkipRepeatedCountsAndEndWithTheFinalSnapshot) {
    TulvGaussian g;
    TulvConstant c;
    std::vector<TulvFuncBase*> f{&g, &c};
    std::vector<Double> x, y, e;
    for (int i = 0; i <= 20; ++i) x.push_back(i);
    for (int i = 0; i < 20; ++i) {
        y.push_back(1.0 + i);
        e.push_back(1.0);
    }
    ElementContainer ec;
    ec.Add("x", x);
    ec.Add("y", y);
    ec.Add("e", e);
    ec.SetKeys("x", "y", "e");
    TulvDomain dom(ec, 0.0, 20.0);
    TulvNewLevmar m;
    TulvParamSet s = m.setDefaultParam(ec);
    s.add("functions", f);
    std::vector<Double> p{1.0, 10.0, 2.0, 0.5}, links{1, 2, 3, 4}, lo(4, -10.0), hi(4, 10.0);
    s.add("parameter values", p);
    s.add("link ids", links);
    s.add("lower bounds", lo);
    s.add("upper bounds", hi);
    TulvLevmarImmutables im;
    im.toInnerForm(ec, dom, s);
    TulvConvergenceStat q(10), hist(10);
    // Queues a snapshot with every key the report reads. One number r fills all five real columns,
    // which makes a row easy to recognise by its value.
    auto snap = [&](Int4 count, Int4 stat, Double r) {
        TulvParamSet* t = new TulvParamSet();
        t->add("iteration count", count);
        t->add("termination stat", stat);
        const char* reals[] = {"R factor", "residual error norm", "gradiend norm", "param diff norm", "mu ratio"};
        for (const char* k : reals) t->add(k, r);
        const char* ints[] = {"function evaluations", "Jacobian evaluations", "linear systems solved", "iteration time"};
        for (const char* k : ints) t->add(k, static_cast<Int4>(3));
        t->add("parameter values", p);
        t->add("link ids", links);
        std::vector<Double> err(4, 0.1);
        t->add("param errors", err);
        t->add("covariance matrix", std::vector<std::vector<Double> >(4, std::vector<Double>(4, 0.01)));
        q.push(t);
    };
    // -1.5 times 2 to the power -40 is exact in binary, so its 16 printed decimals are
    // predictable.
    snap(0, 8, std::ldexp(-1.5, -40));
    // Repeats count 0 while the fit continues: the table leaves it out, the history keeps it.
    snap(0, 8, 2.0);
    snap(7, 2, 3.0);
    testing::internal::CaptureStdout();
    // The temporary is destroyed at the end of this statement, so its destructor also runs while
    // the output is captured.
    TulvReportConvergenceProcess(&im, &q, &hist).Run();
    const std::string out = testing::internal::GetCapturedStdout();
    // Three entries against the two rows expected below: skipping affects the printing alone.
    EXPECT_EQ(3u, hist.size());
    EXPECT_EQ(0u, q.size());
    const std::vector<std::string> l = lines(out);
    std::vector<std::string> rows;
    // Finds table rows by their stat text. The termination block repeats that text for the final
    // snapshot, and its " : " sets it apart.
    for (const std::string& t : l)
        if (t.find("continue") != std::string::npos || t.find("small L2 norm for parameter") != std::string::npos)
            if (t.rfind("    ", 0) == 0 && t.find(" : ") == std::string::npos) rows.push_back(t);
    ASSERT_EQ(2u, rows.size()) << out;
    // A negative number with a two-digit exponent fills its 23 columns exactly.
    EXPECT_EQ("             0 -1.3642420526593924e-12", rows[0].substr(0, 38));
    // 3.0 takes 22 characters without a sign, so a padding blank joins the separator before it.
    EXPECT_NE(std::string::npos, rows[1].find("         7  3.0000000000000000e+00"));
    EXPECT_NE(std::string::npos, out.find("Fitting Results"));
    // The key is padded to 19 characters before the " : ", which leaves five blanks ahead of the
    // colon.
    EXPECT_NE(std::string::npos, out.find("        iteration count     : 7"));
    EXPECT_NE(std::string::npos, out.find("                                       ----------------------------------"
                                          "Norm---------------------------------"));
    // The report never changes the caller's stream.
    EXPECT_FALSE(std::cout.flags() & std::ios::scientific);
    EXPECT_FALSE(std::cout.flags() & std::ios::boolalpha);
}

}  // namespace
