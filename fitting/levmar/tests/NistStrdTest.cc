#include "fitting/levmar/LevmarLayer.hh"
#include "fitting/levmar/tests/NistStrd.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace levmar;

namespace {

// The problems on which the difference forms once reported a converged state
// far from the minimum (a forward-difference Jacobian too coarse for the
// true gradient sent every damped step uphill until the step was "small").
struct Expectation {
    const char* name;
    bool mustConverge[2];  // per start: a converged state is required
    // The forward step of max(1e-6, 1e-6 |b|) is 4 % of Kirby2's b5 of
    // 2.2e-5: forward differences end where their own slope vanishes, a few
    // parts in a million above the certified sum, with about three digits.
    double forwardRss, forwardLre;
    // A local minimum that the analytic Jacobian confirms (started there,
    // or a few per cent beside it, it stays): a converged stop there is right.
    double localMinimum[2];
};

const Expectation kExpect[] = {
    {"Misra1a", {true, true}, 1e-6, 5.0, {0, 0}},
    {"Misra1b", {true, true}, 1e-6, 5.0, {0, 0}},
    {"Misra1c", {true, true}, 1e-6, 5.0, {0, 0}},
    {"Misra1d", {true, true}, 1e-6, 5.0, {0, 0}},
    {"Kirby2", {true, true}, 1e-5, 2.5, {0, 0}},
    {"Thurber", {true, false}, 1e-6, 5.0, {0, 7.6822441774e+03}},
    // Hahn1's b7 is about -1.2e-7: a difference step of 1e-6 moves it by ten
    // times its value, so no difference form can find its minimum; it must
    // say so instead of claiming one.
    {"Hahn1", {false, false}, 1e-6, 5.0, {0, 0}},
};

enum Form { NONE, BOX, EQUATIONS, BOX_AND_EQUATIONS };
const char* const kFormName[] = {"none", "bounds", "equations", "bounds and equations"};

struct Fit {
    const nist::Problem* P;
    bool split;  // b1 = (p0 + p_last) / 2 with the equation p0 - p_last = 0
};

void model(double* p, double* hx, int m, int n, void* adata) {
    const Fit* f = static_cast<const Fit*>(adata);
    std::vector<double> b(p, p + f->P->m);
    if (f->split) b[0] = 0.5 * (p[0] + p[m - 1]);
    for (int i = 0; i < n; ++i) f->P->model(b.data(), f->P->x[i], &hx[i]);
}

bool converged(double reason) { return reason == 1 || reason == 2 || reason == 6; }

TEST(LevmarNistStrd, DifferenceFormsReachTheCertifiedMinimumOrSayTheyDidNot) {
    for (const Expectation& ex : kExpect) {
        nist::Problem P;
        ASSERT_TRUE(nist::load(NIST_STRD_DIR, ex.name, P)) << ex.name;
        const int n = static_cast<int>(P.x.size());
        for (int s = 0; s < 2; ++s)
            for (Form form : {NONE, BOX, EQUATIONS, BOX_AND_EQUATIONS})
                for (double delta : {1e-6, -1e-6}) {
                    const std::string label = std::string(ex.name) + " start " + std::to_string(s + 1) + ", " +
                                              kFormName[form] + (delta > 0 ? ", forward" : ", central");
                    const bool split = form == EQUATIONS || form == BOX_AND_EQUATIONS;
                    const int m = P.m + (split ? 1 : 0);
                    std::vector<double> p = P.start[s];
                    if (split) p.push_back(p[0]);
                    // Bounds far from the path: the constrained code runs,
                    // the minimum stays inside.
                    std::vector<double> lb(m), ub(m);
                    for (int j = 0; j < m; ++j) {
                        const int k = j < P.m ? j : 0;
                        const double v[3] = {P.start[0][k], P.start[1][k], P.certified[k]};
                        const double lo = *std::min_element(v, v + 3), hi = *std::max_element(v, v + 3);
                        const double wide = std::max(std::fabs(lo), std::fabs(hi));
                        lb[j] = lo - wide;
                        ub[j] = hi + wide;
                    }
                    std::vector<double> A(m, 0.0);
                    A[0] = 1.0;
                    A[m - 1] = -1.0;
                    double b[1] = {0.0};
                    double opts[LM_OPTS_SZ] = {1e-3, 1e-17, 1e-17, 1e-17, delta};
                    double info[LM_INFO_SZ] = {};
                    std::vector<double> y = P.y;
                    Fit fit{&P, split};
                    int it = -1;
                    switch (form) {
                        case NONE:
                            it = dlevmar_dif(model, p.data(), y.data(), m, n, 1000, opts, info, nullptr, nullptr, &fit);
                            break;
                        case BOX:
                            it = dlevmar_bc_dif(model, p.data(), y.data(), m, n, lb.data(), ub.data(), 1000, opts, info,
                                                nullptr, nullptr, &fit);
                            break;
                        case EQUATIONS:
                            it = dlevmar_lec_dif(model, p.data(), y.data(), m, n, A.data(), b, 1, 1000, opts, info,
                                                 nullptr, nullptr, &fit);
                            break;
                        case BOX_AND_EQUATIONS:
                            it = dlevmar_blec_dif(model, p.data(), y.data(), m, n, lb.data(), ub.data(), A.data(), b, 1,
                                                  nullptr, 1000, opts, info, nullptr, nullptr, &fit);
                            break;
                    }
                    ASSERT_GE(it, 0) << label;
                    const double reason = info[6];
                    if (ex.mustConverge[s]) {
                        EXPECT_TRUE(converged(reason)) << label << ": reason " << reason;
                    }
                    if (!converged(reason)) continue;
                    const double rss = info[1];
                    if (ex.localMinimum[s] > 0.0 && std::fabs(rss - ex.localMinimum[s]) <= 1e-6 * ex.localMinimum[s])
                        continue;
                    const double rssTol = delta > 0 ? ex.forwardRss : 1e-6;
                    EXPECT_NEAR(P.rss, rss, rssTol * P.rss) << label << ": reason " << reason;
                    double worst = 99.0;
                    for (int j = 0; j < P.m; ++j) {
                        const double bj = split && j == 0 ? 0.5 * (p[0] + p[m - 1]) : p[j];
                        worst = std::min(worst, nist::lre(bj, P.certified[j]));
                    }
                    EXPECT_GE(worst, delta > 0 ? ex.forwardLre : 4.0) << label << ": reason " << reason;
                }
    }
}

// The headline case: Misra1a from start 1 with forward differences once
// stopped at b1 = 500 with "small step" and a sum of 19.5; an honest run
// reaches the certified sum, and its report matches its point.
TEST(LevmarNistStrd, Misra1aForwardFromStartOne) {
    nist::Problem P;
    ASSERT_TRUE(nist::load(NIST_STRD_DIR, "Misra1a", P));
    Fit fit{&P, false};
    std::vector<double> p = P.start[0], y = P.y;
    double info[LM_INFO_SZ] = {};
    dlevmar_dif(model, p.data(), y.data(), 2, static_cast<int>(y.size()), 1000, nullptr, info, nullptr, nullptr, &fit);
    EXPECT_EQ(2, info[6]);
    EXPECT_NEAR(2.3894212918E+02, p[0], 1e-5 * 2.3894212918E+02);
    EXPECT_NEAR(5.5015643181E-04, p[1], 1e-5 * 5.5015643181E-04);
    EXPECT_NEAR(1.2455138894E-01, info[1], 1e-7);
    double hx[14], F = 0.0;
    model(p.data(), hx, 2, 14, &fit);
    for (int i = 0; i < 14; ++i) F += (y[i] - hx[i]) * (y[i] - hx[i]);
    EXPECT_DOUBLE_EQ(F, info[1]);
}

}  // namespace
