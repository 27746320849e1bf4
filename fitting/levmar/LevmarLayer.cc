/*
 * Fits model parameters to data by damped least squares, with optional bounds, linear equations
 * and linear inequalities. The dlevmar_* entries pack their arguments into a Request and pass it
 * to solve(), which checks it and builds a Problem. Equations are removed by moving to free
 * variables q, while inequalities, and bounds outside the "bc" forms, become extra penalty
 * residuals. solve() then calls minimise() in rounds, raising the weights of rows still broken,
 * and finally maps q back to p and fills covar and info. Buffers are shared through the thread's
 * Scratch: covariance() and the info block read what the last minimise() left there, so nothing
 * may overwrite J or hx in between.
 */
#include "fitting/levmar/LevmarLayer.hh"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

extern "C" {
// LAPACK routines take pointers throughout and read matrices by columns, whereas the matrices here
// are stored by rows. Symmetric matrices are the same either way; rightSingular() treats the
// others as transposes.
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info);
void dpotrs_(const char* uplo, const int* n, const int* nrhs, const double* a, const int* lda, double* b,
             const int* ldb, int* info);
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a, const int* lda, double* s,
             double* u, const int* ldu, double* vt, const int* ldvt, double* work, const int* lwork, int* info);
}

namespace levmar {

namespace {

// Relative size of a difference step: a parameter of 500 moves by 5e-4 unless |delta| is larger.
const double kDiffScale = 1e-6;
// Free penalty weights start from kPenaltyStart and grow by kPenaltyGrowth for rows broken by more
// than kPenaltyTolerance of their scale. With kPenaltyRounds = 4 there are at most five runs,
// rounds 0 to 4.
const double kPenaltyStart = 1e3;
const double kPenaltyGrowth = 1e3;
const double kPenaltyTolerance = 1e-6;
const int kPenaltyRounds = 4;
// A small-step stop of a difference form is a minimum only where an
// undamped step would remove no more than this share of sum e^2.
const double kStallShare = 1e-6;

// One penalty row: c.p >= d, residual w max(0, d - c.p).
struct Row {
    std::vector<double> c;
    double d;
    double w;
    // Typical size of the terms in the row. It makes both the starting weight and the tolerated
    // violation independent of the units of the parameters.
    double scale;
    // True for weights supplied by the caller, which solve() neither initialises nor raises.
    bool fixedWeight;
};

// Scratch of one thread's calls, kept for its next call: a fit's buffers
// have the same sizes from call to call, and taking fresh memory for every
// call cost more than the arithmetic of a small fit (g+l+c on 2,000 points
// with the analytic Jacobian: about twice the time). Buffers above kKeepBytes
// in all are released after the call.
const size_t kKeepBytes = size_t(8) << 20;

struct Scratch {
    std::vector<double> J, hx, e, hxn, en, A, M, g, h, qn, pn, p, step;  // minimise
    std::vector<double> hxa, hxb, base, trial, full;                    // Jacobian by differences
    std::vector<double> cp, chx, cJ, svd, svdWork;                      // covariance
    std::vector<double> sp, shx;                                        // solve

    // trim() sees only the buffers listed here, so a new vector must be added and the count raised
    // with it. The pointers refer to this very object, so a copied Scratch would still point at
    // the buffers of its source.
    std::vector<double>* all[25] = {&J,  &hx,   &e,     &hxn, &en,  &A,   &M,  &g,  &h,      &qn, &pn,  &p,  &step,
                                    &hxa, &hxb, &base, &trial, &full, &cp, &chx, &cJ, &svd, &svdWork, &sp, &shx};
    // Capacity is counted, not size, since that is the memory held. A Jacobian of 200,000 x 6
    // doubles takes 9.6 million bytes and exceeds the limit of 8,388,608 by itself.
    void trim() {
        size_t bytes = 0;
        for (std::vector<double>* v : all) bytes += v->capacity() * sizeof(double);
        if (bytes <= kKeepBytes) return;
        // Swapping with an empty vector gives the memory back, which clear() would not do.
        for (std::vector<double>* v : all) std::vector<double>().swap(*v);
    }
};

// One instance per thread, so fits running in different threads do not share buffers.
thread_local Scratch threadScratch;
thread_local int threadDepth = 0;

// The thread's scratch for the outermost call; a call made from inside a
// model function gets its own.
class ScratchUse {
public:
    ScratchUse() {
        // A model function may itself start a fit. The inner call must not resize or overwrite
        // buffers the outer one is still using, so only depth 0 gets the thread's scratch.
        if (threadDepth++ == 0) used = &threadScratch;
        else used = own = new Scratch();
    }
    // Nested scratch is deleted whole. The shared one stays for the next call unless trim() finds
    // it too large.
    ~ScratchUse() {
        --threadDepth;
        if (own != nullptr) delete own;
        else used->trim();
    }
    // A copy would lower the depth twice and delete an owned scratch twice.
    ScratchUse(const ScratchUse&) = delete;
    ScratchUse& operator=(const ScratchUse&) = delete;
    Scratch* used = nullptr;

private:
    Scratch* own = nullptr;
};

// The fit as minimise() sees it. Parameters p have length m and free variables q have length r,
// and Jacobians used in the fit have r columns. Without equations r equals m, q is p itself, and Z
// and ps stay empty.
struct Problem {
    ModelFunc func = nullptr;
    JacobianFunc jacf = nullptr;  // null: finite differences with delta
    const double* x = nullptr;
    int m = 0;
    int n = 0;
    void* adata = nullptr;
    // The magnitude is the smallest difference step and a negative sign selects central
    // differences. minimise() may flip the sign, and the change lasts for the later rounds of the
    // same call.
    double delta = LM_DIFF_DELTA;
    const double* lb = nullptr;  // projection bounds (type "bc" only)
    const double* ub = nullptr;
    bool eliminate = false;
    int r = 0;               // free dimension
    std::vector<double> Z;   // m x r, row-major
    std::vector<double> ps;  // a point satisfying the equations
    std::vector<Row> rows;
    Scratch* w = nullptr;
};

// Totals over all rounds of a call: model evaluations, Jacobians and linear solves, reported in
// info[7] to info[9].
struct Counters {
    int fev = 0;
    int jev = 0;
    int lss = 0;
};

bool allFinite(const double* v, size_t len) {
    for (size_t i = 0; i < len; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

double sumSquares(const double* v, size_t len) {
    double s = 0.0;
    for (size_t i = 0; i < len; ++i) s += v[i] * v[i];
    return s;
}

double norm2(const double* v, size_t len) { return std::sqrt(sumSquares(v, len)); }

// Computes p = ps + Z q, which satisfies the equations for whatever q. With ps = (1, 1), Z = (0.7,
// -0.7) and q = 2 the result is (2.4, -0.4), whose sum is still 2.
void toParams(const Problem& P, const double* q, double* p) {
    if (!P.eliminate) {
        std::copy(q, q + P.m, p);
        return;
    }
    for (int i = 0; i < P.m; ++i) {
        double s = P.ps[i];
        for (int k = 0; k < P.r; ++k) s += P.Z[static_cast<size_t>(i) * P.r + k] * q[k];
        p[i] = s;
    }
}

// Returns false when a model value is infinite or NaN. hx is filled and the call is counted in
// that case too.
bool evalModel(const Problem& P, double* p, double* hx, Counters& c) {
    P.func(p, hx, P.m, P.n, P.adata);
    ++c.fev;
    return allFinite(hx, P.n);
}

// Positive when the row is broken, negative when there is slack: d = 3 with c.p = 1 gives 2.
double violation(const Row& row, const double* p, int m) {
    double s = 0.0;
    for (int j = 0; j < m; ++j) s += row.c[j] * p[j];
    return row.d - s;
}

// Residuals are target minus model, so J^T e points downhill. The n data residuals come first and
// the penalty residuals follow in the order of P.rows, the same layout penaltyRows() uses.
void makeErrors(const Problem& P, const double* p, const double* hx, double* e) {
    for (int i = 0; i < P.n; ++i) e[i] = P.x[i] - hx[i];
    for (size_t k = 0; k < P.rows.size(); ++k) {
        const double v = violation(P.rows[k], p, P.m);
        e[P.n + k] = v > 0.0 ? P.rows[k].w * v : 0.0;
    }
}

// The difference step of each free direction at p: parameter j's own step
// max(|delta|, 1e-6 |p_j|), or with equations the largest step along the
// null-space direction that moves no parameter by more than its own step
// (one step sized by the largest parameter would carry a small one across
// zero and far from its value).
void freeSteps(const Problem& P, const double* p, double* h) {
    const double d = std::fabs(P.delta);
    if (!P.eliminate) {
        for (int j = 0; j < P.m; ++j) h[j] = std::max(d, kDiffScale * std::fabs(p[j]));
        return;
    }
    for (int k = 0; k < P.r; ++k) {
        double hk = std::numeric_limits<double>::infinity();
        for (int j = 0; j < P.m; ++j) {
            // With p = (1000, 0.1), |delta| = 1e-6 and a direction (0.6, 0.8), the parameters' own
            // steps are 1e-3 and 1e-6. The quotients are 1.67e-3 and 1.25e-6, and the smaller one
            // is used.
            const double z = std::fabs(P.Z[static_cast<size_t>(j) * P.r + k]);
            if (z > 0.0) hk = std::min(hk, std::max(d, kDiffScale * std::fabs(p[j])) / z);
        }
        // A direction without a nonzero component sets no limit, so the plain step replaces
        // infinity.
        h[k] = std::isfinite(hk) ? hk : d;
    }
}

// Data rows of the Jacobian in the free variables (n x r), at p = p(q) with
// hx = f(p). p is used as scratch and restored.
bool dataJacobian(const Problem& P, double* p, const double* hx, double* J, Counters& c) {
    const int m = P.m, n = P.n, r = P.r;
    const bool central = P.delta < 0.0;
    if (!P.eliminate) {
        if (P.jacf != nullptr) {
            // Entries the callback does not write count as zero instead of keeping values from an
            // earlier point.
            std::fill(J, J + static_cast<size_t>(n) * m, 0.0);
            P.jacf(p, J, m, n, P.adata);
            ++c.jev;
        } else if (central) {
            Scratch& w = *P.w;
            w.hxa.resize(n);
            w.hxb.resize(n);
            dlevmar_fdif_cent_jac_approx(P.func, p, w.hxa.data(), w.hxb.data(), P.delta, J, m, n, P.adata);
            // The difference helpers do not count their model calls. Central differences need two
            // per parameter, forward ones a single call because hx at p is already known.
            c.fev += 2 * m;
            ++c.jev;
        } else {
            std::vector<double>& a = P.w->hxa;
            a.resize(n);
            // The cast only matches the helper's signature; the helper reads hx and does not write
            // it.
            dlevmar_fdif_forw_jac_approx(P.func, p, const_cast<double*>(hx), a.data(), P.delta, J, m, n, P.adata);
            c.fev += m;
            ++c.jev;
        }
        return allFinite(J, static_cast<size_t>(n) * m);
    }
    std::fill(J, J + static_cast<size_t>(n) * r, 0.0);
    if (P.jacf != nullptr) {
        // The callback gives derivatives by p. The chain rule turns them into derivatives by q as
        // J = Jp Z, so the m columns need a buffer of their own.
        std::vector<double>& Jp = P.w->full;
        Jp.assign(static_cast<size_t>(n) * m, 0.0);
        P.jacf(p, Jp.data(), m, n, P.adata);
        ++c.jev;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < m; ++j) {
                const double v = Jp[static_cast<size_t>(i) * m + j];
                // Skipping zeros saves r multiplications for sparse Jacobians. A NaN is not equal
                // to zero, so it still reaches the finiteness check.
                if (v == 0.0) continue;
                for (int k = 0; k < r; ++k) J[static_cast<size_t>(i) * r + k] += v * P.Z[static_cast<size_t>(j) * r + k];
            }
        return allFinite(J, static_cast<size_t>(n) * r);
    }
    // Differences along the null-space directions keep every trial point on
    // the equations.
    Scratch& w = *P.w;
    std::vector<double>&base = w.base, &trial = w.trial, &a = w.hxa, &b = w.hxb;
    std::vector<double> steps(r);
    base.assign(p, p + m);
    trial.resize(m);
    a.resize(n);
    b.resize(n);
    freeSteps(P, p, steps.data());
    for (int k = 0; k < r; ++k) {
        const double h = steps[k];
        for (int j = 0; j < m; ++j) trial[j] = base[j] + h * P.Z[static_cast<size_t>(j) * r + k];
        P.func(trial.data(), a.data(), m, n, P.adata);
        ++c.fev;
        if (central) {
            for (int j = 0; j < m; ++j) trial[j] = base[j] - h * P.Z[static_cast<size_t>(j) * r + k];
            P.func(trial.data(), b.data(), m, n, P.adata);
            ++c.fev;
            // hx is not needed here, as both sides of the point are evaluated and lie 2h apart.
            for (int i = 0; i < n; ++i) J[static_cast<size_t>(i) * r + k] = (a[i] - b[i]) / (2.0 * h);
        } else {
            for (int i = 0; i < n; ++i) J[static_cast<size_t>(i) * r + k] = (a[i] - hx[i]) / h;
        }
    }
    std::copy(base.begin(), base.end(), p);
    ++c.jev;
    return allFinite(J, static_cast<size_t>(n) * r);
}

// A broken row behaves like a model value w c.p, so its derivative is w c, multiplied by Z when
// equations were eliminated.
void penaltyRows(const Problem& P, const double* p, double* J) {
    const int r = P.r, m = P.m;
    for (size_t k = 0; k < P.rows.size(); ++k) {
        double* row = J + (static_cast<size_t>(P.n) + k) * r;
        // A row that held at the last point may be broken now, or the other way round, so old
        // contents are cleared first.
        std::fill(row, row + r, 0.0);
        const Row& R = P.rows[k];
        // A violation of exactly zero counts as satisfied, as in makeErrors(). The two must agree,
        // or a zero residual would carry a slope.
        if (violation(R, p, m) <= 0.0) continue;
        for (int j = 0; j < m; ++j) {
            if (R.c[j] == 0.0) continue;
            if (!P.eliminate) {
                row[j] += R.w * R.c[j];
            } else {
                for (int q = 0; q < r; ++q) row[q] += R.w * R.c[j] * P.Z[static_cast<size_t>(j) * r + q];
            }
        }
    }
}

// On failure the penalty rows are left as they were and J must not be used.
bool fullJacobian(const Problem& P, double* p, const double* hx, double* J, Counters& c) {
    if (!dataJacobian(P, p, hx, J, c)) return false;
    penaltyRows(P, p, J);
    return true;
}

// Rank-one secant update of the data rows after the step s moved the model
// from hx to hxn: saves the m differences of a fresh Jacobian.
void broyden(const Problem& P, const double* hx, const double* hxn, const double* s, double* J) {
    // Adds (hxn - hx - J s) s^T / (s.s), after which J s reproduces the observed change. With one
    // variable, J = 1.5, s = 1 and a change of 2, the gap 0.5 turns J into 2. Penalty rows are
    // left to the caller, which can compute them exactly.
    const int r = P.r;
    double ss = 0.0;
    for (int k = 0; k < r; ++k) ss += s[k] * s[k];
    // Written as a negation so that a NaN length leaves J unchanged as well as a zero one.
    if (!(ss > 0.0)) return;
    for (int i = 0; i < P.n; ++i) {
        double* Ji = J + static_cast<size_t>(i) * r;
        double d = hxn[i] - hx[i];
        for (int k = 0; k < r; ++k) d -= Ji[k] * s[k];
        d /= ss;
        for (int k = 0; k < r; ++k) Ji[k] += d * s[k];
    }
}

// Builds A = J^T J and g = J^T e in one pass over the rows. For rows (1, 2) and (0, 3) with e =
// (1, 1), A is (1, 2; 2, 13) and g is (1, 5).
void normalEquations(const double* J, const double* e, int N, int r, double* A, double* g) {
    std::fill(A, A + static_cast<size_t>(r) * r, 0.0);
    std::fill(g, g + r, 0.0);
    for (int i = 0; i < N; ++i) {
        const double* Ji = J + static_cast<size_t>(i) * r;
        const double ei = e[i];
        for (int a = 0; a < r; ++a) {
            const double v = Ji[a];
            if (v == 0.0) continue;
            g[a] += v * ei;
            double* Aa = A + static_cast<size_t>(a) * r;
            // Only entries with b <= a are summed, as A is symmetric.
            for (int b = 0; b <= a; ++b) Aa[b] += v * Ji[b];
        }
    }
    // The mirrored half is needed: the factorisation's "L" means lower by columns, which is the
    // upper half of this row-major array. The predicted reduction in minimise() multiplies by the
    // full matrix.
    for (int a = 0; a < r; ++a)
        for (int b = a + 1; b < r; ++b) A[static_cast<size_t>(a) * r + b] = A[static_cast<size_t>(b) * r + a];
}

// A bound blocks parameter j when p sits on it and the descent direction
// (g = J^T e) points outside.
void blockedSet(const Problem& P, const double* q, const double* g, std::vector<char>& blocked) {
    // Bounds are indexed by free variable, which works because projection bounds come only from
    // the "bc" forms, where no equations are eliminated and q is p. At a lower bound of 0, g = -3
    // blocks the variable while g = 3 lets it leave the bound.
    blocked.assign(P.r, 0);
    if (P.lb == nullptr && P.ub == nullptr) return;
    for (int j = 0; j < P.r; ++j) {
        if (P.lb != nullptr && q[j] <= P.lb[j] && g[j] < 0.0) blocked[j] = 1;
        if (P.ub != nullptr && q[j] >= P.ub[j] && g[j] > 0.0) blocked[j] = 1;
    }
}

// Largest absolute component. Blocked variables are left out, because a minimum resting on a bound
// keeps a nonzero gradient there and would not meet the threshold.
double gradientNorm(const double* g, const std::vector<char>& blocked, int r) {
    double s = 0.0;
    for (int j = 0; j < r; ++j)
        if (!blocked[j]) s = std::max(s, std::fabs(g[j]));
    return s;
}

// Clamping puts a variable exactly on its bound, which is what blockedSet() tests for afterwards.
void project(const Problem& P, double* q) {
    for (int j = 0; j < P.r; ++j) {
        if (P.lb != nullptr && q[j] < P.lb[j]) q[j] = P.lb[j];
        if (P.ub != nullptr && q[j] > P.ub[j]) q[j] = P.ub[j];
    }
}

struct Outcome {
    // 0 means still running; 1 small gradient; 2 small step; 3 iteration limit; 4 no solvable
    // system even with huge damping; 5 no further reduction; 6 small error sum; 7 a value that is
    // not finite. solve() passes the code on in info[6].
    int reason = 0;
    int iterations = 0;
    double lastStep = 0.0;
    // Damping relative to the largest diagonal entry of A, or the damping itself when that entry
    // is zero.
    double muRatio = 0.0;
    double gradNorm = 0.0;
    int accepted = 0;
    // The scratch J holds a Jacobian made afresh at the returned point (its
    // data rows first) and hx the model there.
    bool freshJacobian = false;
};

// A secant over a step shorter than every difference step mixes slopes of
// another accuracy into a Jacobian made by differences (a forward difference
// is biased by half a step's curvature); a fit that alternates between the
// two can stall where they disagree, on a point it cannot leave. Such short
// steps come near the end of a fit, where a fresh Jacobian is due anyway.
bool secantWorthwhile(const Problem& P, const double* p, const double* step, std::vector<double>& h) {
    // One component longer than its own difference step is enough. The limits are taken at p,
    // which the caller has already moved to the accepted point.
    h.resize(P.r);
    freeSteps(P, p, h.data());
    for (int k = 0; k < P.r; ++k)
        if (std::fabs(step[k]) > h[k]) return true;
    return false;
}

// Declared early because linearShare() needs it and its definition follows minimise().
bool rightSingular(const double* a, int rows, int cols, std::vector<double>& s, std::vector<double>& V, Scratch& w);

// Share of sum e^2 that an undamped Gauss-Newton step on J would remove,
// |P_J e|^2 / |e|^2, over the directions no bound blocks: near 0 at a
// minimum whatever the scaling of the parameters, near 1 where a step stalls
// only because the damping grew. Negative when it cannot be told.
double linearShare(const Problem& P, const double* J, const double* e, int N, const std::vector<char>& blocked,
                   double F) {
    const int r = P.r;
    // An error sum of zero leaves nothing to remove, and without free variables no step exists.
    // Both count as a minimum.
    if (!(F > 0.0) || r == 0) return 0.0;
    // Works on a copy, since the columns of blocked variables are set to zero and the caller still
    // needs J.
    std::vector<double> Jc(J, J + static_cast<size_t>(N) * r), g(r, 0.0);
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < r; ++j) {
            double& v = Jc[static_cast<size_t>(i) * r + j];
            if (blocked[j]) v = 0.0;
            g[j] += v * e[i];
        }
    std::vector<double> s, V;
    // The caller treats a negative share like a large one, so a failed decomposition does not pass
    // for convergence.
    if (!rightSingular(Jc.data(), N, r, s, V, *P.w)) return -1.0;
    // Singular values below this are rounding noise, and dividing by their squares would swamp the
    // sum.
    const double tol = std::max(N, r) * std::numeric_limits<double>::epsilon() * (s.empty() ? 0.0 : s[0]);
    double removed = 0.0;
    for (size_t k = 0; k < s.size(); ++k) {
        if (!(s[k] > tol)) continue;
        double c = 0.0;
        for (int j = 0; j < r; ++j) c += V[k * r + j] * g[j];
        // Since J^T e = V S U^T e, each (v.g)^2 / s^2 is the part of |e|^2 along one left vector.
        // For J = (1, 0)^T and e = (3, 4), g is 3, the part removed is 9 and the share 9/25 =
        // 0.36.
        removed += c * c / (s[k] * s[k]);
    }
    return removed / F;
}

// One damped Gauss-Newton run from q (updated to the last accepted point).
Outcome minimise(Problem& P, std::vector<double>& q, int itmax, const double* opt, Counters& cnt) {
    // Throughout the loop q, p, hx, e and F describe the last accepted point, and A, g, blocked
    // and gn derive from J. Trial values live in qn, pn, hxn and en until the step is accepted, so
    // leaving at a failed trial keeps a consistent point.
    Outcome out;
    const int r = P.r, m = P.m, n = P.n;
    const int N = n + static_cast<int>(P.rows.size());
    Scratch& w = *P.w;
    std::vector<double>&p = w.p, &hx = w.hx, &e = w.e, &J = w.J, &A = w.A, &g = w.g, &M = w.M, &h = w.h, &qn = w.qn,
                        &pn = w.pn, &hxn = w.hxn, &en = w.en, &step = w.step;
    // Resizing keeps the capacity from earlier calls. Old contents may remain and are overwritten
    // before use.
    p.resize(m);
    hx.resize(n);
    e.resize(N);
    J.resize(static_cast<size_t>(N) * r);
    A.resize(static_cast<size_t>(r) * r);
    g.resize(r);
    M.resize(static_cast<size_t>(r) * r);
    h.resize(r);
    qn.resize(r);
    pn.resize(m);
    hxn.resize(n);
    en.resize(N);
    step.resize(r);
    std::vector<char> blocked;
    std::vector<double> steps;
    // In order: the damping factor and the thresholds for gradient, relative step and error sum.
    const double tau = opt[0], eps1 = opt[1], eps2 = opt[2], eps3 = opt[3];

    toParams(P, q.data(), p.data());
    if (!evalModel(P, p.data(), hx.data(), cnt)) {
        out.reason = 7;
        return out;
    }
    makeErrors(P, p.data(), hx.data(), e.data());
    double F = sumSquares(e.data(), N);
    if (!fullJacobian(P, p.data(), hx.data(), J.data(), cnt)) {
        out.reason = 7;
        return out;
    }
    normalEquations(J.data(), e.data(), N, r, A.data(), g.data());
    blockedSet(P, q.data(), g.data(), blocked);
    double gn = gradientNorm(g.data(), blocked, r);
    double diagMax = 0.0;
    for (int j = 0; j < r; ++j) diagMax = std::max(diagMax, A[static_cast<size_t>(j) * r + j]);
    // The damping takes its scale from the curvature: a factor of 1e-3 with a largest diagonal
    // entry of 200 gives 0.2.
    double mu = tau * diagMax;
    // A zero diagonal or a zero factor would leave the first system undamped, so a positive value
    // replaces it. The negated test also catches NaN.
    if (!(mu > 0.0)) mu = tau > 0.0 ? tau : LM_INIT_MU;
    double nu = 2.0;
    out.gradNorm = gn;
    out.muRatio = diagMax > 0.0 ? mu / diagMax : mu;
    // With r = 0 the equations alone fix the point, so the run ends before a linear system of size
    // zero is set up.
    if (gn <= eps1 || r == 0) out.reason = 1;
    else if (F <= eps3) out.reason = 6;

    // With differences, accepted steps longer than a difference step update
    // the Jacobian by secants (at most r in a row); a stale Jacobian is made
    // afresh before any stop and before a rejected step raises the damping.
    const bool secant = P.jacf == nullptr;
    bool stale = false;
    int updates = 0;
    // Expects p, hx and e to belong together already. J and all that derives from it are renewed
    // as one, so that no decision mixes an old gradient with a new matrix. A false return leaves J
    // unusable, and the callers end the run with reason 7.
    auto refresh = [&]() -> bool {
        if (!fullJacobian(P, p.data(), hx.data(), J.data(), cnt)) return false;
        normalEquations(J.data(), e.data(), N, r, A.data(), g.data());
        blockedSet(P, q.data(), g.data(), blocked);
        gn = gradientNorm(g.data(), blocked, r);
        stale = false;
        updates = 0;
        return true;
    };

    int k = 0;
    while (out.reason == 0) {
        // Each pass counts, including rejected steps, failed solves and passes that only refresh
        // the Jacobian. An itmax of 0 still evaluates the start point.
        if (k >= itmax) {
            out.reason = 3;
            break;
        }
        ++k;
        // The factorisation overwrites its input, and A is needed again for the predicted
        // reduction and for a retry with other damping.
        M = A;
        for (int j = 0; j < r; ++j) {
            h[j] = blocked[j] ? 0.0 : g[j];
            // A blocked variable gets a unit row and column and a zero right-hand side. Its step
            // is then exactly 0 and it does not influence the solution for the others.
            if (blocked[j]) {
                for (int b = 0; b < r; ++b) {
                    M[static_cast<size_t>(j) * r + b] = 0.0;
                    M[static_cast<size_t>(b) * r + j] = 0.0;
                }
                M[static_cast<size_t>(j) * r + j] = 1.0;
            } else {
                M[static_cast<size_t>(j) * r + j] += mu;
            }
        }
        int info = 0, one = 1;
        // The factorisation fails when the damped matrix is not positive definite, which more
        // damping can cure.
        dpotrf_("L", &r, M.data(), &r, &info);
        if (info == 0) dpotrs_("L", &r, &one, M.data(), &r, h.data(), &r, &info);
        ++cnt.lss;
        if (info != 0 || !allFinite(h.data(), r)) {
            // Error built up by secant updates may be the cause, so the Jacobian is renewed first
            // and the damping stays as it is.
            if (stale) {
                if (!refresh()) out.reason = 7;
                continue;
            }
            // The factor itself doubles, so failures in a row multiply the damping by 2, 4 and 8,
            // which is 64 after three.
            mu *= nu;
            nu *= 2.0;
            if (!std::isfinite(mu) || mu > 1e300) out.reason = 4;
            continue;
        }
        const double hn = norm2(h.data(), r);
        // The test is relative to the size of q. The added eps2 keeps the limit above zero when q
        // is at the origin.
        if (hn <= eps2 * (norm2(q.data(), r) + eps2)) {
            if (stale) {
                if (!refresh()) out.reason = 7;
                continue;
            }
            if (secant) {
                // A difference Jacobian whose error outweighs the true
                // gradient turns every damped step uphill; mu then grows
                // until the step is "small" far from the minimum. Such a
                // stop is no convergence: forward differences go on with
                // central ones from a fresh damping, and a stall that stays
                // is reported as one.
                const double share = linearShare(P, J.data(), e.data(), N, blocked, F);
                // A negative share means it could not be determined, and is treated as a stall.
                if (share < 0.0 || share > kStallShare) {
                    if (P.delta > 0.0) {
                        // Can happen only once per fit, because the sign is then negative and a
                        // later stall ends with reason 5.
                        P.delta = -P.delta;
                        if (!refresh()) {
                            out.reason = 7;
                            break;
                        }
                        // The old damping had grown because of the poor Jacobian, so it is set
                        // again from the new A in the same way as at the start.
                        diagMax = 0.0;
                        for (int j = 0; j < r; ++j) diagMax = std::max(diagMax, A[static_cast<size_t>(j) * r + j]);
                        mu = tau * diagMax;
                        if (!(mu > 0.0)) mu = tau > 0.0 ? tau : LM_INIT_MU;
                        nu = 2.0;
                        continue;
                    }
                    out.reason = 5;
                    break;
                }
            }
            out.reason = 2;
            break;
        }
        for (int j = 0; j < r; ++j) qn[j] = q[j] + h[j];
        project(P, qn.data());
        // Clamping may have shortened or bent the step. The prediction and the secant update must
        // use the move really made, not h.
        for (int j = 0; j < r; ++j) step[j] = qn[j] - q[j];
        toParams(P, qn.data(), pn.data());
        if (!evalModel(P, pn.data(), hxn.data(), cnt)) {
            out.reason = 7;
            break;
        }
        makeErrors(P, pn.data(), hxn.data(), en.data());
        const double Fn = sumSquares(en.data(), N);
        // Reduction promised by the linear model, s.(2g - A s) = |e|^2 - |e - J s|^2. With J = 2,
        // e = 2 and s = 1, A and g are both 4 and the result is 8 - 4 = 4, the whole error sum.
        double pred = 0.0;
        for (int a = 0; a < r; ++a) {
            double Ah = 0.0;
            for (int b = 0; b < r; ++b) Ah += A[static_cast<size_t>(a) * r + b] * step[b];
            pred += step[a] * (2.0 * g[a] - Ah);
        }
        // Clamping or rounding can make the prediction zero or negative, where the ratio means
        // nothing. A real improvement then gets 0.5, which accepts the step and leaves the damping
        // unchanged, and other steps get -1 and are rejected.
        const double rho = pred > 0.0 ? (F - Fn) / pred : (Fn < F ? 0.5 : -1.0);
        if (rho > 0.0) {
            // Measured in the parameters rather than in q, and before p is overwritten by pn.
            double moved = 0.0;
            for (int i = 0; i < m; ++i) moved += (pn[i] - p[i]) * (pn[i] - p[i]);
            out.lastStep = std::sqrt(moved);
            ++out.accepted;
            q = qn;
            p = pn;
            if (secant && updates < r && secantWorthwhile(P, p.data(), step.data(), steps)) {
                // Must run before hx takes the new values, as the update needs the model at both
                // ends of the step. The penalty rows are then computed exactly at the new p, since
                // a row may have become active or inactive.
                broyden(P, hx.data(), hxn.data(), step.data(), J.data());
                penaltyRows(P, p.data(), J.data());
                hx = hxn;
                e = en;
                F = Fn;
                normalEquations(J.data(), e.data(), N, r, A.data(), g.data());
                blockedSet(P, q.data(), g.data(), blocked);
                gn = gradientNorm(g.data(), blocked, r);
                stale = true;
                ++updates;
            } else {
                // refresh() takes differences from hx and forms the gradient from e, so both have
                // to describe the new point first.
                hx = hxn;
                e = en;
                F = Fn;
                if (!refresh()) {
                    out.reason = 7;
                    break;
                }
            }
            const double t = 2.0 * rho - 1.0;
            // A ratio of 1 divides the damping by 3, a ratio of 0.5 leaves it alone, and a ratio
            // just above 0 nearly doubles it.
            mu *= std::max(1.0 / 3.0, 1.0 - t * t * t);
            nu = 2.0;
            // A small gradient from an updated Jacobian needs confirming. refresh() recomputes gn,
            // which is why the threshold is tested again below, and the loop goes on if the new
            // value is larger.
            if (gn <= eps1 && stale && !refresh()) {
                out.reason = 7;
                break;
            }
            if (gn <= eps1) out.reason = 1;
            else if (F <= eps3) out.reason = 6;
        } else if (stale) {
            // The rejected step may be the fault of the updated Jacobian. The damping is kept and
            // the next pass tries again from the same point.
            if (!refresh()) out.reason = 7;
        } else {
            mu *= nu;
            nu *= 2.0;
            if (!std::isfinite(mu) || mu > 1e300 || nu > 1e300) out.reason = 5;
        }
    }
    diagMax = 0.0;
    for (int j = 0; j < r; ++j) diagMax = std::max(diagMax, A[static_cast<size_t>(j) * r + j]);
    out.iterations = k;
    // After reason 7 the Jacobian may be half rewritten or not finite, so it is not offered to
    // covariance().
    out.freshJacobian = !stale && out.reason != 7;
    out.gradNorm = gradientNorm(g.data(), blocked, r);
    out.muRatio = diagMax > 0.0 ? mu / diagMax : mu;
    return out;
}

// Right singular vectors and values of a row-major rows x cols matrix
// (cols x cols, column k = vector k in V[k*cols ...]).
bool rightSingular(const double* a, int rows, int cols, std::vector<double>& s, std::vector<double>& V, Scratch& w) {
    // Column-major, the row-major matrix is its transpose (cols x rows); the
    // left vectors of that transpose are our right vectors.
    std::vector<double>& t = w.svd;
    // The decomposition destroys its input, so it works on a copy.
    t.assign(a, a + static_cast<size_t>(rows) * cols);
    const int mm = cols, nn = rows;
    s.assign(std::min(mm, nn), 0.0);
    // All cols vectors are requested even when there are fewer rows. The ones beyond the rows span
    // the null space, which eliminateEquations() takes from here.
    V.assign(static_cast<size_t>(mm) * mm, 0.0);
    int lwork = -1, info = 0, ldvt = 1;
    double q = 0.0, dummy = 0.0;
    // With lwork = -1 the routine only reports the best workspace size, returned in q. The second
    // call does the work.
    dgesvd_("A", "N", &mm, &nn, t.data(), &mm, s.data(), V.data(), &mm, &dummy, &ldvt, &q, &lwork, &info);
    if (info != 0) return false;
    lwork = std::max(1, static_cast<int>(q));
    std::vector<double>& work = w.svdWork;
    work.resize(lwork);
    dgesvd_("A", "N", &mm, &nn, t.data(), &mm, s.data(), V.data(), &mm, &dummy, &ldvt, work.data(), &lwork, &info);
    return info == 0;
}

// With known (the last run's fresh Jacobian and model values at q), nothing
// is evaluated again: the same calls at the same point give the same numbers.
void covariance(const Problem& P, const std::vector<double>& q, double* covar, Counters& cnt, bool known) {
    const int m = P.m, n = P.n, r = P.r;
    // The result stays all zero on each early return: no free variables, values that are not
    // finite, a failed decomposition or too few data points.
    std::fill(covar, covar + static_cast<size_t>(m) * m, 0.0);
    if (r == 0) return;
    Scratch& w = *P.w;
    std::vector<double>&p = w.cp, &hx = w.chx, &J = w.cJ;
    p.resize(m);
    hx.resize(n);
    J.resize(static_cast<size_t>(n) * r);
    toParams(P, q.data(), p.data());
    if (known) {
        std::copy(w.hx.begin(), w.hx.begin() + n, hx.begin());
        // Only the first n rows are copied. The penalty rows behind them must not make the
        // parameters look better determined than the data allow.
        std::copy(w.J.begin(), w.J.begin() + static_cast<std::ptrdiff_t>(n) * r, J.begin());
    } else {
        if (!evalModel(P, p.data(), hx.data(), cnt)) return;
        if (!dataJacobian(P, p.data(), hx.data(), J.data(), cnt)) return;
    }
    double F = 0.0;
    for (int i = 0; i < n; ++i) F += (P.x[i] - hx[i]) * (P.x[i] - hx[i]);
    std::vector<double> s, V;
    if (!rightSingular(J.data(), n, r, s, V, w)) return;
    const double smax = s.empty() ? 0.0 : s[0];
    // Directions the data do not determine are dropped instead of getting a huge variance.
    // Singular values come in descending order, so the first rank of them are the ones kept.
    const double tol = std::max(n, r) * std::numeric_limits<double>::epsilon() * smax;
    int rank = 0;
    for (double v : s)
        if (v > tol) ++rank;
    // With as many independent directions as points no residual freedom is left to estimate the
    // noise, and the division below would be by zero or negative.
    if (n <= rank) return;
    // Residual variance per degree of freedom: F = 8 with 10 points and rank 2 gives 1.
    const double sigma2 = F / (n - rank);
    // C = sigma2 V S^-2 V^T over the kept values.
    std::vector<double> C(static_cast<size_t>(r) * r, 0.0);
    for (int k = 0; k < rank; ++k) {
        const double f = sigma2 / (s[k] * s[k]);
        const double* v = V.data() + static_cast<size_t>(k) * r;
        for (int a = 0; a < r; ++a)
            for (int b = 0; b < r; ++b) C[static_cast<size_t>(a) * r + b] += f * v[a] * v[b];
    }
    if (!P.eliminate) {
        std::copy(C.begin(), C.end(), covar);
        return;
    }
    // Maps back to the parameters as Z C Z^T. Combinations fixed by the equations get zero
    // variance.
    std::vector<double> ZC(static_cast<size_t>(m) * r, 0.0);
    for (int i = 0; i < m; ++i)
        for (int a = 0; a < r; ++a)
            for (int b = 0; b < r; ++b)
                ZC[static_cast<size_t>(i) * r + b] += P.Z[static_cast<size_t>(i) * r + a] * C[static_cast<size_t>(a) * r + b];
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) {
            double v = 0.0;
            for (int b = 0; b < r; ++b) v += ZC[static_cast<size_t>(i) * r + b] * P.Z[static_cast<size_t>(j) * r + b];
            covar[static_cast<size_t>(i) * m + j] = v;
        }
}

// Null space and a point of A p = b (k1 x m, row-major) near p.
bool eliminateEquations(Problem& P, const double* A, const double* b, int k1, const double* p) {
    // Sets ps, Z and r for toParams(). The first k1 right singular vectors of A span the equations
    // and the remaining m - k1 the directions that leave them satisfied. A false return makes
    // solve() refuse the call.
    const int m = P.m;
    std::vector<double> s, U;
    if (!rightSingular(A, k1, m, s, U, *P.w)) return false;
    const double smax = s.empty() ? 0.0 : s[0];
    const double tol = std::max(k1, m) * std::numeric_limits<double>::epsilon() * smax;
    // The last of the k1 values is the smallest, so this detects linearly dependent equations,
    // even ones that do not contradict each other. solve() has ensured k1 <= m, so the index
    // exists.
    if (smax <= 0.0 || s[k1 - 1] <= tol) return false;
    // Least-norm correction of p: p_s = p - A^+ (A p - b), with
    // A^+ = U_k S^-1 W^T; the left vectors W come from A A^T = W S^2 W^T,
    // so A^+ res = U_k S^-2 U_k^T A^T res.
    std::vector<double> res(k1), At(m, 0.0);
    for (int i = 0; i < k1; ++i) {
        double v = -b[i];
        for (int j = 0; j < m; ++j) v += A[static_cast<size_t>(i) * m + j] * p[j];
        res[i] = v;
    }
    for (int i = 0; i < k1; ++i)
        for (int j = 0; j < m; ++j) At[j] += A[static_cast<size_t>(i) * m + j] * res[i];
    // Moves p to the nearest point on the equations. For p1 + p2 = 2 from p = (2, 2), res is 2, At
    // is (2, 2), s^2 is 2, and ps becomes (1, 1).
    P.ps.assign(p, p + m);
    for (int k = 0; k < k1; ++k) {
        const double* u = U.data() + static_cast<size_t>(k) * m;
        double c = 0.0;
        for (int j = 0; j < m; ++j) c += u[j] * At[j];
        c /= s[k] * s[k];
        for (int j = 0; j < m; ++j) P.ps[j] -= c * u[j];
    }
    // With k1 = m this is 0: Z is empty and ps is the only solution.
    P.r = m - k1;
    P.Z.assign(static_cast<size_t>(m) * P.r, 0.0);
    for (int k = 0; k < P.r; ++k) {
        const double* u = U.data() + static_cast<size_t>(k1 + k) * m;
        // The vectors are contiguous in U but become columns of the row-major Z.
        for (int j = 0; j < m; ++j) P.Z[static_cast<size_t>(j) * P.r + k] = u[j];
    }
    // Set last, together with complete ps, Z and r. Afterwards q = 0 stands for ps.
    P.eliminate = true;
    return true;
}

// The floor of 1e-12 prevents division by zero in the starting weight when d and all terms vanish.
double rowScale(const std::vector<double>& c, double d, const double* p, int m) {
    double s = 0.0;
    for (int j = 0; j < m; ++j) s += std::fabs(c[j] * p[j]);
    return std::max(std::max(std::fabs(d), s), 1e-12);
}

// Arguments of a call in one place, so the entries differ only in what they fill in. Null pointers
// and zero counts mean that the constraint is absent.
struct Request {
    ModelFunc func = nullptr;
    JacobianFunc jacf = nullptr;
    bool numerical = false;
    double* p = nullptr;
    double* x = nullptr;
    int m = 0;
    int n = 0;
    const double* lb = nullptr;
    const double* ub = nullptr;
    // True clamps the steps to the bounds; false turns the bounds into penalty rows, which may be
    // violated slightly.
    bool projectBox = false;
    const double* A = nullptr;
    const double* b = nullptr;
    int k1 = 0;
    const double* C = nullptr;
    const double* d = nullptr;
    int k2 = 0;
    const double* wghts = nullptr;
    int itmax = 0;
    const double* opts = nullptr;
    double* info = nullptr;
    double* covar = nullptr;
    void* adata = nullptr;
};

// Result for arguments that cannot be fitted: info is zeroed and the parameters have not been
// touched, since solve() writes them only at its end.
int refuse(double* info) {
    if (info != nullptr) std::fill(info, info + LM_INFO_SZ, 0.0);
    return -1;
}

int solve(const Request& S) {
    if (S.func == nullptr || S.p == nullptr || S.x == nullptr || S.m < 1 || S.n < 1 || S.itmax < 0 ||
        (!S.numerical && S.jacf == nullptr))
        return refuse(S.info);
    if (S.k1 < 0 || S.k2 < 0 || S.k1 > S.m || (S.k1 > 0 && (S.A == nullptr || S.b == nullptr)) ||
        (S.k2 > 0 && (S.C == nullptr || S.d == nullptr)))
        return refuse(S.info);
    // Equal bounds are allowed and pin the parameter.
    if (S.lb != nullptr && S.ub != nullptr)
        for (int j = 0; j < S.m; ++j)
            if (S.lb[j] > S.ub[j]) return refuse(S.info);

    double opt[LM_OPTS_SZ] = {LM_INIT_MU, LM_STOP_THRESH, LM_STOP_THRESH, LM_STOP_THRESH, LM_DIFF_DELTA};
    // The forms with a Jacobian take four options, so a fifth element is not read from the
    // caller's array. It keeps its default here.
    if (S.opts != nullptr) std::copy(S.opts, S.opts + (S.numerical ? 5 : 4), opt);

    // Must outlive P, which holds a pointer into it.
    ScratchUse scratchUse;
    Problem P;
    P.w = scratchUse.used;
    P.func = S.func;
    // A null Jacobian is the signal for differences in the rest of the code.
    P.jacf = S.numerical ? nullptr : S.jacf;
    P.x = S.x;
    P.m = S.m;
    P.n = S.n;
    P.adata = S.adata;
    // A step of 0 would divide by zero for a parameter that is itself 0.
    P.delta = opt[4] == 0.0 ? LM_DIFF_DELTA : opt[4];
    P.r = S.m;
    std::vector<double> p0(S.p, S.p + S.m);
    if (S.projectBox) {
        P.lb = S.lb;
        P.ub = S.ub;
        // The start point is clamped first, so the first model evaluation already lies within the
        // bounds.
        project(P, p0.data());
    }
    if (S.k1 > 0 && !eliminateEquations(P, S.A, S.b, S.k1, p0.data())) return refuse(S.info);
    // Compared with the free variables, not the parameters: three points are enough for four
    // parameters and one equation.
    if (S.n < P.r) return refuse(S.info);

    if (!S.projectBox && (S.lb != nullptr || S.ub != nullptr)) {
        for (int j = 0; j < S.m; ++j) {
            const double w = S.wghts != nullptr ? S.wghts[j] : 0.0;
            for (int side = 0; side < 2; ++side) {
                const double* bound = side == 0 ? S.lb : S.ub;
                // A missing or infinite bound gives no row.
                if (bound == nullptr || !std::isfinite(bound[j])) continue;
                Row row;
                row.c.assign(S.m, 0.0);
                row.c[j] = side == 0 ? 1.0 : -1.0;
                // An upper bound is written as -p >= -ub. With ub = 5 and p = 6 the violation is
                // -5 + 6 = 1.
                row.d = side == 0 ? bound[j] : -bound[j];
                row.scale = std::max(std::max(std::fabs(bound[j]), std::fabs(p0[j])), 1e-12);
                row.fixedWeight = S.wghts != nullptr;
                row.w = std::fabs(w);
                P.rows.push_back(row);
            }
        }
    }
    for (int i = 0; i < S.k2; ++i) {
        Row row;
        // Each inequality has the form C p >= d and copies its coefficients.
        row.c.assign(S.C + static_cast<size_t>(i) * S.m, S.C + static_cast<size_t>(i + 1) * S.m);
        row.d = S.d[i];
        row.scale = rowScale(row.c, row.d, p0.data(), S.m);
        row.fixedWeight = false;
        // A placeholder until the first error sum is known, from which the real weight is derived.
        row.w = 0.0;
        P.rows.push_back(row);
    }

    Counters cnt;
    // With equations the fit starts at ps, the point on them nearest to the given start, which is
    // q = 0.
    std::vector<double> q(P.r, 0.0);
    if (!P.eliminate) q = p0;
    std::vector<double>&p = P.w->sp, &hx = P.w->shx;
    p.resize(S.m);
    hx.resize(S.n);
    toParams(P, q.data(), p.data());
    double info0 = 0.0;
    {
        const bool ok = evalModel(P, p.data(), hx.data(), cnt);
        for (int i = 0; i < S.n; ++i) info0 += (S.x[i] - hx[i]) * (S.x[i] - hx[i]);
        if (!ok) {
            if (S.info != nullptr) {
                std::fill(S.info, S.info + LM_INFO_SZ, 0.0);
                S.info[0] = S.info[1] = info0;
                S.info[6] = 7;
                S.info[7] = cnt.fev;
            }
            return 0;
        }
    }
    // The weight times the scale is 1e3 sqrt(info0), so a row broken by its whole scale costs a
    // million times the initial error sum. The floor keeps the weights above zero when the start
    // already fits exactly.
    const double wStart = kPenaltyStart * std::sqrt(std::max(info0, 1e-30));
    for (Row& row : P.rows)
        if (!row.fixedWeight) row.w = wStart / row.scale;

    Outcome total;
    int used = 0;
    int accepted = 0;
    bool known = false;
    // Each round continues from the q of the round before and shares one iteration budget. Raising
    // the weights step by step avoids starting with a badly conditioned system.
    for (int round = 0;; ++round) {
        Outcome o = minimise(P, q, S.itmax - used, opt, cnt);
        used += o.iterations;
        accepted += o.accepted;
        known = o.freshJacobian;
        total.reason = o.reason;
        total.gradNorm = o.gradNorm;
        total.muRatio = o.muRatio;
        // A round that moved nothing keeps the step length of an earlier one.
        if (o.accepted > 0) total.lastStep = o.lastStep;
        // More weight cannot help once the iterations are used up, the system is unsolvable or the
        // model gives values that are not finite.
        if (o.reason == 3 || o.reason == 4 || o.reason == 7 || round >= kPenaltyRounds || used >= S.itmax) break;
        toParams(P, q.data(), p.data());
        bool grown = false;
        for (Row& row : P.rows) {
            if (row.fixedWeight) continue;
            // Only rows still broken get heavier. At a scale of 5 a violation of up to 5e-6 is
            // accepted.
            if (violation(row, p.data(), S.m) > kPenaltyTolerance * row.scale) {
                row.w *= kPenaltyGrowth;
                grown = true;
            }
        }
        // With unchanged weights another round would solve the same problem again.
        if (!grown) break;
    }

    // Steps that shrank only because every one was refused do not make a
    // minimum: a fit that never moved has not converged.
    if (total.reason == 2 && accepted == 0) total.reason = 5;

    // The last accepted point is returned even when a later trial failed.
    toParams(P, q.data(), p.data());
    std::copy(p.begin(), p.end(), S.p);
    // Runs before info is filled, because it may evaluate the model again and those calls belong
    // in the counters. It leaves the scratch hx used below alone.
    if (S.covar != nullptr) covariance(P, q, S.covar, cnt, known);
    if (S.info != nullptr) {
        // The last run ended with the model at this point in its scratch.
        std::copy(P.w->hx.begin(), P.w->hx.begin() + S.n, hx.begin());
        double F = 0.0;
        for (int i = 0; i < S.n; ++i) F += (S.x[i] - hx[i]) * (S.x[i] - hx[i]);
        S.info[0] = info0;
        // Data residuals only, like info[0], so both can be compared whatever the penalties were.
        S.info[1] = F;
        S.info[2] = total.gradNorm;
        S.info[3] = total.lastStep;
        S.info[4] = total.muRatio;
        S.info[5] = used;
        S.info[6] = total.reason;
        S.info[7] = cnt.fev;
        S.info[8] = cnt.jev;
        S.info[9] = cnt.lss;
    }
    // Iterations over all rounds, so 0 or more, which tells it from the -1 of a refused call.
    return used;
}

Request base(ModelFunc func, JacobianFunc jacf, bool numerical, double* p, double* x, int m, int n, int itmax,
          double* opts, double* info, double* covar, void* adata) {
    Request s;
    s.func = func;
    s.jacf = jacf;
    s.numerical = numerical;
    s.p = p;
    s.x = x;
    s.m = m;
    s.n = n;
    s.itmax = itmax;
    s.opts = opts;
    s.info = info;
    s.covar = covar;
    s.adata = adata;
    return s;
}

}  // namespace

// The unnamed pointer in this and the other entries is accepted for the signature and not used, as
// buffers come from the thread's scratch.
int dlevmar_der(ModelFunc func, JacobianFunc jacf, double* p, double* x, int m, int n, int itmax, double* opts,
                double* info, double*, double* covar, void* adata) {
    return solve(base(func, jacf, false, p, x, m, n, itmax, opts, info, covar, adata));
}

// With numerical set, opts is read up to its fifth element, the difference step. The caller's
// array must hold five values unless it is null.
int dlevmar_dif(ModelFunc func, double* p, double* x, int m, int n, int itmax, double* opts, double* info,
                double*, double* covar, void* adata) {
    return solve(base(func, nullptr, true, p, x, m, n, itmax, opts, info, covar, adata));
}

namespace {
// The only place that asks for projection. The Request is taken by value, so the caller's copy is
// unchanged and such helpers can be nested.
int boxCall(Request s, double* lb, double* ub) {
    s.lb = lb;
    s.ub = ub;
    s.projectBox = true;
    return solve(s);
}
// The equations hold at each trial point up to rounding, because solve() eliminates them instead
// of penalising them.
Request withEq(Request s, double* A, double* b, int k1) {
    s.A = A;
    s.b = b;
    s.k1 = k1;
    return s;
}
Request withIneq(Request s, double* C, double* d, int k2) {
    s.C = C;
    s.d = d;
    s.k2 = k2;
    return s;
}
// Leaves projectBox false, so solve() writes the bounds as penalty rows.
Request withPenaltyBox(Request s, double* lb, double* ub) {
    s.lb = lb;
    s.ub = ub;
    return s;
}
}  // namespace

int dlevmar_bc_der(ModelFunc func, JacobianFunc jacf, double* p, double* x, int m, int n, double* lb, double* ub,
                   int itmax, double* opts, double* info, double*, double* covar, void* adata) {
    return boxCall(base(func, jacf, false, p, x, m, n, itmax, opts, info, covar, adata), lb, ub);
}

int dlevmar_bc_dif(ModelFunc func, double* p, double* x, int m, int n, double* lb, double* ub, int itmax,
                   double* opts, double* info, double*, double* covar, void* adata) {
    return boxCall(base(func, nullptr, true, p, x, m, n, itmax, opts, info, covar, adata), lb, ub);
}

int dlevmar_lec_der(ModelFunc func, JacobianFunc jacf, double* p, double* x, int m, int n, double* A, double* b,
                    int k1, int itmax, double* opts, double* info, double*, double* covar, void* adata) {
    return solve(withEq(base(func, jacf, false, p, x, m, n, itmax, opts, info, covar, adata), A, b, k1));
}

int dlevmar_lec_dif(ModelFunc func, double* p, double* x, int m, int n, double* A, double* b, int k1, int itmax,
                    double* opts, double* info, double*, double* covar, void* adata) {
    return solve(withEq(base(func, nullptr, true, p, x, m, n, itmax, opts, info, covar, adata), A, b, k1));
}

int dlevmar_lic_der(ModelFunc func, JacobianFunc jacf, double* p, double* x, int m, int n, double* C, double* d,
                    int k2, int itmax, double* opts, double* info, double*, double* covar, void* adata) {
    return solve(withIneq(base(func, jacf, false, p, x, m, n, itmax, opts, info, covar, adata), C, d, k2));
}

int dlevmar_lic_dif(ModelFunc func, double* p, double* x, int m, int n, double* C, double* d, int k2, int itmax,
                    double* opts, double* info, double*, double* covar, void* adata) {
    return solve(withIneq(base(func, nullptr, true, p, x, m, n, itmax, opts, info, covar, adata), C, d, k2));
}

// A non-null wghts fixes the weights of the bounds for the whole fit, one per parameter and used
// for both sides. With null, solve() chooses them and raises them between rounds.
int dlevmar_blec_der(ModelFunc func, JacobianFunc jacf, double* p, double* x, int m, int n, double* lb, double* ub,
                     double* A, double* b, int k1, double* wghts, int itmax, double* opts, double* info, double*,
                     double* covar, void* adata) {
    Request s = withEq(withPenaltyBox(base(func, jacf, false, p, x, m, n, itmax, opts, info, covar, adata), lb, ub), A,
                    b, k1);
    s.wghts = wghts;
    return solve(s);
}

int dlevmar_blec_dif(ModelFunc func, double* p, double* x, int m, int n, double* lb, double* ub, double* A,
                     double* b, int k1, double* wghts, int itmax, double* opts, double* info, double*,
                     double* covar, void* adata) {
    Request s = withEq(withPenaltyBox(base(func, nullptr, true, p, x, m, n, itmax, opts, info, covar, adata), lb, ub),
                    A, b, k1);
    s.wghts = wghts;
    return solve(s);
}

// Bounds and inequalities end up in the same list of rows, bounds first, and wghts stays null, so
// both kinds get adaptive weights.
int dlevmar_blic_der(ModelFunc func, JacobianFunc jacf, double* p, double* x, int m, int n, double* lb, double* ub,
                     double* C, double* d, int k2, int itmax, double* opts, double* info, double*, double* covar,
                     void* adata) {
    return solve(
        withIneq(withPenaltyBox(base(func, jacf, false, p, x, m, n, itmax, opts, info, covar, adata), lb, ub), C, d,
                 k2));
}

int dlevmar_blic_dif(ModelFunc func, double* p, double* x, int m, int n, double* lb, double* ub, double* C,
                     double* d, int k2, int itmax, double* opts, double* info, double*, double* covar,
                     void* adata) {
    return solve(
        withIneq(withPenaltyBox(base(func, nullptr, true, p, x, m, n, itmax, opts, info, covar, adata), lb, ub), C,
                 d, k2));
}

int dlevmar_leic_der(ModelFunc func, JacobianFunc jacf, double* p, double* x, int m, int n, double* A, double* b,
                     int k1, double* C, double* d, int k2, int itmax, double* opts, double* info, double*,
                     double* covar, void* adata) {
    return solve(withIneq(withEq(base(func, jacf, false, p, x, m, n, itmax, opts, info, covar, adata), A, b, k1), C,
                          d, k2));
}

int dlevmar_leic_dif(ModelFunc func, double* p, double* x, int m, int n, double* A, double* b, int k1, double* C,
                     double* d, int k2, int itmax, double* opts, double* info, double*, double* covar,
                     void* adata) {
    return solve(
        withIneq(withEq(base(func, nullptr, true, p, x, m, n, itmax, opts, info, covar, adata), A, b, k1), C, d, k2));
}

// The three kinds combine freely: equations reduce the number of variables, while bounds and
// inequalities add residual rows that are evaluated through toParams().
int dlevmar_bleic_der(ModelFunc func, JacobianFunc jacf, double* p, double* x, int m, int n, double* lb,
                      double* ub, double* A, double* b, int k1, double* C, double* d, int k2, int itmax,
                      double* opts, double* info, double*, double* covar, void* adata) {
    return solve(withIneq(
        withEq(withPenaltyBox(base(func, jacf, false, p, x, m, n, itmax, opts, info, covar, adata), lb, ub), A, b,
               k1),
        C, d, k2));
}

int dlevmar_bleic_dif(ModelFunc func, double* p, double* x, int m, int n, double* lb, double* ub, double* A,
                      double* b, int k1, double* C, double* d, int k2, int itmax, double* opts, double* info,
                      double*, double* covar, void* adata) {
    return solve(withIneq(
        withEq(withPenaltyBox(base(func, nullptr, true, p, x, m, n, itmax, opts, info, covar, adata), lb, ub), A,
               b, k1),
        C, d, k2));
}

// Expects hx to hold the model at p. Each parameter is moved, evaluated and put back before the
// next, so p ends as it began and hxx keeps the last trial.
void dlevmar_fdif_forw_jac_approx(ModelFunc func, double* p, double* hx, double* hxx, double delta, double* jac,
                                  int m, int n, void* adata) {
    std::fill(jac, jac + static_cast<size_t>(n) * m, 0.0);
    for (int j = 0; j < m; ++j) {
        const double keep = p[j];
        const double h0 = std::max(std::fabs(delta), kDiffScale * std::fabs(keep));
        p[j] = keep + h0;
        // p + h0 is rounded, so the distance really moved can differ from h0. Dividing by h0 would
        // bring that error into the slope.
        const double h = p[j] - keep;  // the step as represented
        func(p, hxx, m, n, adata);
        p[j] = keep;
        for (int i = 0; i < n; ++i) jac[static_cast<size_t>(i) * m + j] = (hxx[i] - hx[i]) / h;
    }
}

// Needs no model value at p but two calls per parameter. For p^2 at 1 with a step of 0.1 it gives
// (1.21 - 0.81) / 0.2 = 2, where the forward form gives 2.1.
void dlevmar_fdif_cent_jac_approx(ModelFunc func, double* p, double* hxm, double* hxp, double delta, double* jac,
                                  int m, int n, void* adata) {
    std::fill(jac, jac + static_cast<size_t>(n) * m, 0.0);
    for (int j = 0; j < m; ++j) {
        const double keep = p[j];
        // Only the magnitude counts, so the negative delta that selects this form in
        // dataJacobian() can be passed straight on.
        const double h0 = std::max(std::fabs(delta), kDiffScale * std::fabs(keep));
        p[j] = keep - h0;
        const double lo = p[j];
        func(p, hxm, m, n, adata);
        p[j] = keep + h0;
        const double hi = p[j];
        func(p, hxp, m, n, adata);
        p[j] = keep;
        // Divides by the distance between the two points as stored, since rounding may make the
        // steps up and down unequal.
        for (int i = 0; i < n; ++i) jac[static_cast<size_t>(i) * m + j] = (hxp[i] - hxm[i]) / (hi - lo);
    }
}

}  // namespace levmar
