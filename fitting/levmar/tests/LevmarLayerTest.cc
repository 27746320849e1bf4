/*
 * Exercises the dlevmar_* fitting routines on small problems whose answers are known in advance:
 * exact data, closed forms, hand-solved constrained minima and certified reference values. Each
 * model callback fills hx from p, reading its abscissae through the untyped adata pointer or a
 * file constant, and the Jacobian callbacks write n rows of m derivatives. Tests pass a start
 * point that the solver overwrites with its result, then check p together with the info array. In
 * info, slots 0 and 1 hold the first and final sum of squares, 5 the iterations, 6 the stop reason
 * and 7 to 9 the work counts.
 */
#include "fitting/levmar/LevmarLayer.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace levmar;

namespace {

// y = a exp(-b t) + c on 40 points, noise-free from (5, 0.7, 1).
struct ExpData {
    std::vector<double> t, y;
    // Samples t from 0 to 9.75, so y falls from 6 to about 1.005. The flat tail is what separates
    // the offset c from the amplitude a.
    ExpData() {
        for (int i = 0; i < 40; ++i) {
            t.push_back(0.25 * i);
            y.push_back(5.0 * std::exp(-0.7 * t.back()) + 1.0);
        }
    }
};

// The adata pointer must be an ExpData holding at least n points, since the cast is unchecked and
// n is the loop's sole bound.
void expModel(double* p, double* hx, int, int n, void* adata) {
    const ExpData* d = static_cast<ExpData*>(adata);
    for (int i = 0; i < n; ++i) hx[i] = p[0] * std::exp(-p[1] * d->t[i]) + p[2];
}

// Row i starts at jac[3 * i] and holds the derivatives by a, b and c in that order. The
// exponential is computed once because the first two columns share it.
void expJac(double* p, double* jac, int, int n, void* adata) {
    const ExpData* d = static_cast<ExpData*>(adata);
    for (int i = 0; i < n; ++i) {
        const double e = std::exp(-p[1] * d->t[i]);
        jac[3 * i] = e;
        jac[3 * i + 1] = -p[0] * d->t[i] * e;
        jac[3 * i + 2] = 1.0;
    }
}

// Straight line a + b t on noisy points: covariance has a closed form.
struct LineData {
    std::vector<double> t, y;
};

void lineModel(double* p, double* hx, int, int n, void* adata) {
    const LineData* d = static_cast<LineData*>(adata);
    for (int i = 0; i < n; ++i) hx[i] = p[0] + p[1] * d->t[i];
}

// The model is linear in p, so its derivatives do not depend on p and the parameter stays unnamed.
void lineJac(double*, double* jac, int, int n, void* adata) {
    const LineData* d = static_cast<LineData*>(adata);
    for (int i = 0; i < n; ++i) {
        jac[2 * i] = 1.0;
        jac[2 * i + 1] = d->t[i];
    }
}

// Three-parameter quadratic bowl: residuals p - target, plus p0 - p1 on its own row.
void bowl(double* p, double* hx, int m, int, void*) {
    // Writes m + 1 values whatever n is, so a caller that expects a fit must pass n = m + 1. The
    // coupling row makes p0 and p1 pull on each other, so a constraint on one also shifts the
    // other.
    for (int j = 0; j < m; ++j) hx[j] = p[j];
    hx[m] = p[0] - p[1];
}

void nanModel(double*, double* hx, int, int n, void*) {
    for (int i = 0; i < n; ++i) hx[i] = std::numeric_limits<double>::quiet_NaN();
}

TEST(LevmarLayer, UnconstrainedFitsReachTheTruth) {
    // The sign of delta, passed as opts[4], selects the difference scheme: positive for forward,
    // negative for central. The analytic case leaves it at zero because expJac supplies the
    // derivatives.
    struct Case {
        std::string name;
        bool analytic;
        double delta;
    } cases[] = {{"analytic", true, 0.0}, {"forward", false, 1e-6}, {"central", false, -1e-6}};
    for (const Case& c : cases) {
        ExpData d;
        double p[3] = {1.0, 0.2, 0.0};
        // The stop thresholds of 1e-17 are far below the tolerances checked later, so the fit is
        // not cut short while still visibly away from the truth.
        double opts[5] = {1e-3, 1e-17, 1e-17, 1e-17, c.delta};
        double info[LM_INFO_SZ] = {};
        double covar[9] = {};
        const int it = c.analytic
                           ? dlevmar_der(expModel, expJac, p, d.y.data(), 3, 40, 500, opts, info, nullptr, covar, &d)
                           : dlevmar_dif(expModel, p, d.y.data(), 3, 40, 500, opts, info, nullptr, covar, &d);
        EXPECT_GT(it, 0) << c.name;
        EXPECT_NEAR(5.0, p[0], 1e-6) << c.name;
        EXPECT_NEAR(0.7, p[1], 1e-6) << c.name;
        EXPECT_NEAR(1.0, p[2], 1e-6) << c.name;
        EXPECT_EQ(it, info[5]) << c.name;
        // At the start the model gives 1 at t = 0 where the data is 6, so that point alone adds 25
        // to the initial sum.
        EXPECT_GT(info[0], 1.0) << c.name;
        EXPECT_LT(info[1], 1e-12) << c.name;
        EXPECT_GE(info[6], 1) << c.name;
        EXPECT_LE(info[6], 6) << c.name;
        // Reason 3 is the iteration limit, which the last test of
        // NonFiniteModelAtStartAndIterationLimit provokes on purpose. Here it would mean the fit
        // had run out of its 500 iterations.
        EXPECT_NE(3, info[6]) << c.name;
        EXPECT_GE(info[7], info[5]) << c.name;
        EXPECT_GE(info[8], 1) << c.name;
        EXPECT_GE(info[9], info[5]) << c.name;
        if (!c.analytic) {
            // A difference Jacobian needs at least one extra model evaluation for each of the
            // three parameters, so the evaluation count must be at least three times the Jacobian
            // count.
            EXPECT_GE(info[7], 3 * info[8]) << c.name;
        }
    }
}

TEST(LevmarLayer, CovarianceIsScaledInverseNormalMatrix) {
    LineData d;
    // Noise that does not lie on a line keeps the residual sum above zero; with exact data the
    // scaled covariance would vanish and the check would prove nothing.
    const double noise[] = {0.1, -0.2, 0.05, 0.3, -0.1, -0.15, 0.2, 0.0};
    for (int i = 0; i < 8; ++i) {
        d.t.push_back(i);
        d.y.push_back(2.0 + 0.5 * i + noise[i]);
    }
    double p[2] = {0.0, 0.0};
    double info[LM_INFO_SZ] = {};
    double covar[4] = {};
    dlevmar_der(lineModel, lineJac, p, d.y.data(), 2, 8, 100, nullptr, info, nullptr, covar, &d);
    // Closed form: least squares on (1, t).
    double S = 8, St = 0, Stt = 0, Sy = 0, Sty = 0;
    for (int i = 0; i < 8; ++i) {
        St += d.t[i];
        Stt += d.t[i] * d.t[i];
        Sy += d.y[i];
        Sty += d.t[i] * d.y[i];
    }
    // For t = 0..7 the sums are S = 8, St = 28 and Stt = 140, giving det = 1120 - 784 = 336. The
    // inverse normal matrix is then [Stt, -St; -St, S] / det.
    const double det = S * Stt - St * St;
    const double a = (Stt * Sy - St * Sty) / det, b = (S * Sty - St * Sy) / det;
    EXPECT_NEAR(a, p[0], 1e-10);
    EXPECT_NEAR(b, p[1], 1e-10);
    double rss = 0;
    for (int i = 0; i < 8; ++i) rss += std::pow(d.y[i] - a - b * d.t[i], 2);
    EXPECT_NEAR(rss, info[1], 1e-12);
    // The residual variance divides by the degrees of freedom, 8 points minus 2 parameters, and
    // not by the number of points.
    const double s2 = rss / 6.0;
    EXPECT_NEAR(s2 * Stt / det, covar[0], 1e-12);
    EXPECT_NEAR(-s2 * St / det, covar[1], 1e-12);
    EXPECT_NEAR(-s2 * St / det, covar[2], 1e-12);
    EXPECT_NEAR(s2 * S / det, covar[3], 1e-12);
}

TEST(LevmarLayer, ConstrainedMinimaOfABowl) {
    // Unconstrained minimum of |p - (3, -1, 2)|^2 + (p0 - p1)^2 lies outside
    // every constraint below; each case gives its exact constrained minimum.
    const double inf = std::numeric_limits<double>::infinity();
    // The last target is 0 because the fourth residual is the coupling p0 - p1, which the bowl
    // wants to be zero.
    double x[4] = {3.0, -1.0, 2.0, 0.0};
    double lb[3] = {-inf, 0.0, -inf}, ub[3] = {1.0, inf, inf};
    double A[3] = {0.0, 0.0, 1.0}, b[1] = {0.5};    // p2 = 0.5
    // Inequalities are given as C p >= d, so the upper limit p0 + p2 <= 1 is entered with both
    // sides negated.
    double C[3] = {-1.0, 0.0, -1.0}, dd[1] = {-1.0};  // p0 + p2 <= 1
    struct Case {
        // Each expected point solves the stationarity equations with the active constraints put
        // in. For "lec", p2 = 0.5 leaves 2 p0 - p1 = 3 and 2 p1 - p0 = -1, hence p0 = 5/3 and p1 =
        // 1/3. For "leic", p0 is held at 1 - 0.5 = 0.5 and p1 = (0.5 - 1) / 2 = -0.25.
        std::string name;
        int kind;  // 0 bc, 1 lec, 2 lic, 3 blec, 4 blic, 5 leic, 6 bleic
        double expect[3];
    } cases[] = {
        {"bc", 0, {1.0, 0.0, 2.0}},
        {"lec", 1, {5.0 / 3.0, 1.0 / 3.0, 0.5}},
        // p0 + p2 = 1 active: minimise (p0-3)^2+(p1+1)^2+(1-p0-2)^2+(p0-p1)^2.
        {"lic", 2, {0.6, -0.2, 0.4}},
        {"blec", 3, {1.0, 0.0, 0.5}},
        {"blic", 4, {2.0 / 3.0, 0.0, 1.0 / 3.0}},
        {"leic", 5, {0.5, -0.25, 0.5}},
        {"bleic", 6, {0.5, 0.0, 0.5}},
    };
    for (bool numerical : {false, true}) {
        for (const Case& c : cases) {
            // This start meets the bounds and the inequality but not the equation p2 = 0.5, so the
            // solvers with equations must also bring p onto the constraint.
            double p[3] = {0.0, 0.5, 0.0};
            double opts[5] = {1e-3, 1e-17, 1e-17, 1e-17, 1e-6};
            double info[LM_INFO_SZ] = {};
            int rc = -2;
            // The first m rows are the identity, for the residuals p[j]. Row m, starting at j[m *
            // m], is (1, -1, 0) for p0 - p1. Clearing all n * m entries first is needed because
            // only the nonzero ones are set afterwards.
            auto jac = [](double* q, double* j, int m, int n, void*) {
                for (int i = 0; i < n * m; ++i) j[i] = 0.0;
                for (int k = 0; k < m; ++k) j[k * m + k] = 1.0;
                j[m * m] = 1.0;
                j[m * m + 1] = -1.0;
                (void)q;
            };
            JacobianFunc jf = jac;
            switch (c.kind) {
            case 0:
                rc = numerical ? dlevmar_bc_dif(bowl, p, x, 3, 4, lb, ub, 500, opts, info, nullptr, nullptr, nullptr)
                               : dlevmar_bc_der(bowl, jf, p, x, 3, 4, lb, ub, 500, opts, info, nullptr, nullptr, nullptr);
                break;
            case 1:
                rc = numerical ? dlevmar_lec_dif(bowl, p, x, 3, 4, A, b, 1, 500, opts, info, nullptr, nullptr, nullptr)
                               : dlevmar_lec_der(bowl, jf, p, x, 3, 4, A, b, 1, 500, opts, info, nullptr, nullptr, nullptr);
                break;
            case 2:
                rc = numerical ? dlevmar_lic_dif(bowl, p, x, 3, 4, C, dd, 1, 500, opts, info, nullptr, nullptr, nullptr)
                               : dlevmar_lic_der(bowl, jf, p, x, 3, 4, C, dd, 1, 500, opts, info, nullptr, nullptr, nullptr);
                break;
            case 3:
                rc = numerical ? dlevmar_blec_dif(bowl, p, x, 3, 4, lb, ub, A, b, 1, nullptr, 500, opts, info, nullptr,
                                                  nullptr, nullptr)
                               : dlevmar_blec_der(bowl, jf, p, x, 3, 4, lb, ub, A, b, 1, nullptr, 500, opts, info,
                                                  nullptr, nullptr, nullptr);
                break;
            case 4:
                rc = numerical ? dlevmar_blic_dif(bowl, p, x, 3, 4, lb, ub, C, dd, 1, 500, opts, info, nullptr,
                                                  nullptr, nullptr)
                               : dlevmar_blic_der(bowl, jf, p, x, 3, 4, lb, ub, C, dd, 1, 500, opts, info, nullptr,
                                                  nullptr, nullptr);
                break;
            case 5:
                rc = numerical ? dlevmar_leic_dif(bowl, p, x, 3, 4, A, b, 1, C, dd, 1, 500, opts, info, nullptr,
                                                  nullptr, nullptr)
                               : dlevmar_leic_der(bowl, jf, p, x, 3, 4, A, b, 1, C, dd, 1, 500, opts, info, nullptr,
                                                  nullptr, nullptr);
                break;
            case 6:
                rc = numerical ? dlevmar_bleic_dif(bowl, p, x, 3, 4, lb, ub, A, b, 1, C, dd, 1, 500, opts, info,
                                                   nullptr, nullptr, nullptr)
                               : dlevmar_bleic_der(bowl, jf, p, x, 3, 4, lb, ub, A, b, 1, C, dd, 1, 500, opts, info,
                                                   nullptr, nullptr, nullptr);
                break;
            }
            const std::string name = c.name + (numerical ? " dif" : " der");
            ASSERT_GE(rc, 0) << name;
            // Projection and elimination are exact (up to the difference step's
            // bias); penalty rows hold within 1e-6 of their scale.
            const double tol = (c.kind == 0 || c.kind == 1) && !numerical ? 1e-9 : 2e-6;
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(c.expect[j], p[j], tol) << name << " p" << j;
            // The tolerance above would accept a point slightly outside the box, so these
            // comparisons have none: a bound must hold exactly.
            if (c.kind == 0) {
                EXPECT_LE(p[0], 1.0) << name;
                EXPECT_GE(p[1], 0.0) << name;
            }
            // These are the kinds with an equation. It is held to 1e-12 even where bounds or
            // inequalities are present and the minimum itself is only checked to 2e-6.
            if (c.kind == 1 || c.kind == 3 || c.kind == 5 || c.kind == 6) {
                EXPECT_NEAR(0.5, p[2], 1e-12) << name;
            }
        }
    }
}

TEST(LevmarLayer, RefusedProblemsLeavePUnchanged) {
    double x[4] = {3.0, -1.0, 2.0, 0.0};
    // The second parameter has lower bound 2 and upper bound 1, so its interval is empty.
    double lbBad[3] = {0.0, 2.0, 0.0}, ubBad[3] = {1.0, 1.0, 1.0};
    // The second equation is twice the first, on the right-hand side too. The system is solvable
    // but has rank 1, so the refusal concerns dependence and not contradiction.
    double Adep[6] = {1.0, 1.0, 0.0, 2.0, 2.0, 0.0}, bdep[2] = {1.0, 2.0};
    double Abig[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1}, bbig[4] = {0, 0, 0, 0};
    struct Case {
        std::string name;
        int rc;
    };
    std::vector<Case> results;
    double info[LM_INFO_SZ];
    double p[3];
    // Must run before every call. The 99 in each info slot shows that a refusal really writes
    // reason 0, and the start values are exact in binary so they can be compared with equality.
    auto reset = [&]() {
        p[0] = 0.25;
        p[1] = 0.5;
        p[2] = 0.75;
        for (double& v : info) v = 99.0;
    };
    auto check = [&](const std::string& name, int rc) {
        EXPECT_LT(rc, 0) << name;
        EXPECT_EQ(0.0, info[6]) << name;
        EXPECT_EQ(0.25, p[0]) << name;
        EXPECT_EQ(0.5, p[1]) << name;
        EXPECT_EQ(0.75, p[2]) << name;
    };
    reset();
    check("lb > ub", dlevmar_bc_dif(bowl, p, x, 3, 4, lbBad, ubBad, 100, nullptr, info, nullptr, nullptr, nullptr));
    reset();
    check("dependent equations", dlevmar_lec_dif(bowl, p, x, 3, 4, Adep, bdep, 2, 100, nullptr, info, nullptr,
                                                 nullptr, nullptr));
    reset();
    check("k1 > m", dlevmar_lec_dif(bowl, p, x, 3, 4, Abig, bbig, 4, 100, nullptr, info, nullptr, nullptr, nullptr));
    reset();
    // Two measurements cannot determine three parameters.
    check("n < m", dlevmar_dif(bowl, p, x, 3, 2, 100, nullptr, info, nullptr, nullptr, nullptr));
    reset();
    check("null jacobian", dlevmar_der(bowl, nullptr, p, x, 3, 4, 100, nullptr, info, nullptr, nullptr, nullptr));
}

TEST(LevmarLayer, NonFiniteModelAtStartAndIterationLimit) {
    double x[4] = {3.0, -1.0, 2.0, 0.0};
    double p[3] = {0.25, 0.5, 0.75};
    double info[LM_INFO_SZ] = {};
    // A model that is NaN at the start is not a refused call: it returns 0 iterations with reason
    // 7, where refused problems return a negative value with reason 0.
    EXPECT_EQ(0, dlevmar_dif(nanModel, p, x, 3, 4, 100, nullptr, info, nullptr, nullptr, nullptr));
    EXPECT_EQ(7, info[6]);
    EXPECT_EQ(0, info[5]);
    EXPECT_EQ(0.25, p[0]);
    EXPECT_EQ(0.75, p[2]);

    ExpData d;
    double q[3] = {1.0, 0.2, 0.0};
    // With a limit of 2 the return value is the number of iterations used, and reason 3 tells the
    // caller that the fit was cut off.
    EXPECT_EQ(2, dlevmar_der(expModel, expJac, q, d.y.data(), 3, 40, 2, nullptr, info, nullptr, nullptr, &d));
    EXPECT_EQ(3, info[6]);
    EXPECT_EQ(2, info[5]);
}

TEST(LevmarLayer, DifferenceHelpersMatchTheAnalyticJacobian) {
    ExpData d;
    double p[3] = {5.0, 0.7, 1.0};
    // The difference Jacobians are prefilled with 7, a value no true entry takes, so an entry the
    // helper failed to write shows up as a mismatch.
    std::vector<double> hx(40), a(40), b(40), jf(120, 7.0), jc(120, 7.0), ja(120);
    expModel(p, hx.data(), 3, 40, &d);
    expJac(p, ja.data(), 3, 40, &d);
    // The forward form takes the model values at p as a baseline, so hx must be computed first.
    // The central form needs two work arrays instead, and a is reused as one of them.
    dlevmar_fdif_forw_jac_approx(expModel, p, hx.data(), a.data(), 1e-7, jf.data(), 3, 40, &d);
    dlevmar_fdif_cent_jac_approx(expModel, p, a.data(), b.data(), 1e-5, jc.data(), 3, 40, &d);
    EXPECT_EQ(5.0, p[0]);
    EXPECT_EQ(0.7, p[1]);
    for (int i = 0; i < 120; ++i) {
        // Forward differences have an error proportional to the step, central ones to its square,
        // hence the tighter bound for the central form despite its larger step.
        EXPECT_NEAR(ja[i], jf[i], 1e-5) << i;
        EXPECT_NEAR(ja[i], jc[i], 1e-8) << i;
    }
}

// NIST StRD Misra1a, y = b1 (1 - exp(-b2 x)), written as a + A exp(B x) with
// the equation a + A = 0: a = b1, B = -b2. B is four orders of magnitude
// below a, so a difference step sized by the largest parameter would throw B
// far from its value.
const double kMisraX[14] = {77.6,  114.9, 141.1, 190.8, 239.9, 289.0, 332.8,
                            378.4, 434.8, 477.3, 536.8, 593.1, 689.1, 760.0};
const double kMisraY[14] = {10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02,
                            44.82, 50.76, 55.05, 61.01, 66.40, 75.47, 81.78};
const double kMisraB1 = 2.3894212918E+02, kMisraB2 = 5.5015643181E-04;

void misraModel(double* p, double* hx, int, int n, void*) {
    for (int i = 0; i < n; ++i) hx[i] = p[0] + p[1] * std::exp(p[2] * kMisraX[i]);
}

TEST(LevmarLayer, DifferencesWithEquationsReachTheCertifiedMisra1a) {
    // Every start satisfies a + A = 0. The tolerance is relative, and looser for forward
    // differences because their bias shifts the point where the fit settles.
    struct Case {
        std::string name;
        double start[3];
        double delta;
        double tol;
    } cases[] = {
        {"start 1 forward", {500.0, -500.0, -1e-4}, 1e-6, 1e-4},
        {"start 1 central", {500.0, -500.0, -1e-4}, -1e-6, 1e-6},
        {"start 2 forward", {250.0, -250.0, -5e-4}, 1e-6, 1e-4},
        {"start 2 central", {250.0, -250.0, -5e-4}, -1e-6, 1e-6},
    };
    for (const Case& c : cases) {
        double p[3] = {c.start[0], c.start[1], c.start[2]};
        double A[3] = {1.0, 1.0, 0.0}, b[1] = {0.0};
        double y[14];
        std::copy(kMisraY, kMisraY + 14, y);
        double opts[5] = {1e-3, 1e-17, 1e-17, 1e-17, c.delta};
        double info[LM_INFO_SZ] = {};
        const int it = dlevmar_lec_dif(misraModel, p, y, 3, 14, A, b, 1, 1000, opts, info, nullptr, nullptr, nullptr);
        EXPECT_GT(it, 0) << c.name;
        EXPECT_NEAR(kMisraB1, p[0], c.tol * kMisraB1) << c.name;
        // The exponent is stored as B = -b2, so its sign is turned back before comparing.
        EXPECT_NEAR(kMisraB2, -p[2], c.tol * kMisraB2) << c.name;
        EXPECT_NEAR(0.0, p[0] + p[1], 1e-9) << c.name;
        EXPECT_NE(3, info[6]) << c.name;
        // Certified residual sum of squares 1.2455138894E-01.
        EXPECT_NEAR(1.2455138894E-01, info[1], 1e-7) << c.name;
    }
}

// A Jacobian of the wrong sign: every step goes uphill and is refused.
void wrongJac(double* p, double* jac, int m, int n, void* adata) {
    expJac(p, jac, m, n, adata);
    // Negating J leaves the product of J transposed with J unchanged but reverses the gradient, so
    // damping shortens the step without ever turning it downhill.
    for (int i = 0; i < n * m; ++i) jac[i] = -jac[i];
}

TEST(LevmarLayer, AFitThatNeverMovesHasNotConverged) {
    ExpData d;
    double p[3] = {1.0, 0.2, 0.0};
    double info[LM_INFO_SZ] = {};
    dlevmar_der(expModel, wrongJac, p, d.y.data(), 3, 40, 500, nullptr, info, nullptr, nullptr, &d);
    EXPECT_EQ(1.0, p[0]);
    EXPECT_EQ(0.2, p[1]);
    // Equal first and final sums show that no trial step was accepted, and reason 5 must say so
    // instead of reporting a small step as convergence.
    EXPECT_EQ(info[0], info[1]);
    EXPECT_EQ(5, info[6]) << "stopped with reason " << info[6];
}

}  // namespace
