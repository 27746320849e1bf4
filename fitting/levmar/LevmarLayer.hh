#ifndef OPTRELL_LEVMARLAYER_HH
#define OPTRELL_LEVMARLAYER_HH

// The fitting library's own damped least-squares minimiser: the dlevmar_*
// entry points with their option and information arrays.
//
// Every routine minimises sum_i (x_i - f_i(p))^2 from the given p and leaves
// in p the last accepted point. The damping follows the gain-ratio update
// (mu0 = tau max (J^T J)_ii, nu = 2; accepted: mu *= max(1/3, 1 - (2 rho - 1)^3),
// rejected: mu *= nu, nu *= 2); each call starts afresh. The _dif forms
// update the Jacobian by rank-one secants after accepted steps longer than a
// difference step (at most as many in a row as there are free parameters)
// and make it afresh by differences otherwise, before any stop and before a
// rejected step raises mu. A small-step stop of a _dif form counts as
// converged only where an undamped Gauss-Newton step on that fresh Jacobian
// would remove at most 1e-6 of sum e^2; otherwise forward differences go on
// with central ones (same step) from a fresh mu, and a central run that stalls
// again reports 5.
//
// opts (may be null: defaults below): [0] tau (1e-3), [1] eps1 on |J^T e|_inf,
// [2] eps2 on |dp|_2 <= eps2 (|p|_2 + eps2), [3] eps3 on sum e^2 (each 1e-17),
// [4] (only the _dif forms) difference step delta (1e-6), negative for central
// differences; the step of parameter j is max(|delta|, 1e-6 |p_j|), and with
// equations each null-space direction's step moves no parameter by more than
// its own step.
//
// info (may be null), LM_INFO_SZ entries: [0] sum e^2 at the start, [1] sum e^2
// at the returned p, [2] |J^T e|_inf there (with bounds of type "bc": the
// components a bound does not block), [3] L2 norm (not squared) of the last
// accepted step, [4] mu / max (J^T J)_ii, [5] iterations of this call,
// [6] reason: 1 small gradient, 2 small step, 3 itmax reached (only then),
// 4 singular system, 5 no further reduction possible (also where the step
// shrank below eps2 without a single step accepted, or, with differences,
// far from a minimum), 6 small sum e^2,
// 7 non-finite model values (at the start: p unchanged, [5] = 0);
// [7] model evaluations, [8] Jacobian evaluations, [9] linear systems solved.
// With penalty rows, [0], [1] and the covariance concern the data rows only.
//
// Constraints: "bc" projects onto the box (a null or +-inf bound is none);
// "lec" eliminates the equations A p = b exactly (p = p_s + Z q with Z a basis
// of the null space of A); the box of "blec", "blic", "bleic" and the
// inequalities C p >= d use penalty rows w max(0, d - c.p) with their exact
// Jacobian rows. Without given weights, row i starts at
// w_i = 1e3 sqrt(max(sum e^2 at the start, 1e-30)) / s_i with the scale
// s_i = max(|d_i|, sum_j |c_ij p_j|, 1e-12) (a bound on p_j:
// max(|bound|, |p_j|, 1e-12)), p being the starting point,,
// and whenever the minimiser stops with a row violated by more than 1e-6 s_i,
// the weights of the violated rows grow by 1e3 (at most four times) and the
// minimisation goes on within the remaining iterations.
//
// covar (may be null), m x m row-major: sigma^2 (J^T J)^+ by SVD with
// sigma^2 = sum e^2 / (n - rank) from a Jacobian made afresh at the returned p;
// with equations Z (Z^T J^T J Z)^+ Z^T and the rank of the reduced problem
// (zeros when n <= rank).
//
// Result: the iterations done, or -1 for a refused problem (m < 1, n smaller
// than the free dimension, k1 > m, dependent equations, lb > ub, a null
// function or array), then info[6] = 0 and p unchanged. work is not needed
// (it may be null); the routines keep their scratch to themselves, print
// nothing, hold no mutable statics and never write x, the bounds, the
// constraint arrays or opts.

namespace levmar {

const int LM_OPTS_SZ = 5;
const int LM_INFO_SZ = 10;
const double LM_INIT_MU = 1e-3;
const double LM_STOP_THRESH = 1e-17;
const double LM_DIFF_DELTA = 1e-6;

typedef void (*ModelFunc)(double* p, double* hx, int m, int n, void* adata);
typedef void (*JacobianFunc)(double* p, double* jac, int m, int n, void* adata);

int dlevmar_der(ModelFunc func, JacobianFunc jacf, double* p, double* x, int m, int n, int itmax,
                double* opts, double* info, double* work, double* covar, void* adata);
int dlevmar_dif(ModelFunc func, double* p, double* x, int m, int n, int itmax, double* opts, double* info,
                double* work, double* covar, void* adata);

int dlevmar_bc_der(ModelFunc func, JacobianFunc jacf, double* p, double* x, int m, int n, double* lb,
                   double* ub, int itmax, double* opts, double* info, double* work, double* covar, void* adata);
int dlevmar_bc_dif(ModelFunc func, double* p, double* x, int m, int n, double* lb, double* ub, int itmax,
                   double* opts, double* info, double* work, double* covar, void* adata);

int dlevmar_lec_der(ModelFunc func, JacobianFunc jacf, double* p, double* x, int m, int n, double* A,
                    double* b, int k1, int itmax, double* opts, double* info, double* work, double* covar,
                    void* adata);
int dlevmar_lec_dif(ModelFunc func, double* p, double* x, int m, int n, double* A, double* b, int k1, int itmax,
                    double* opts, double* info, double* work, double* covar, void* adata);

int dlevmar_lic_der(ModelFunc func, JacobianFunc jacf, double* p, double* x, int m, int n, double* C,
                    double* d, int k2, int itmax, double* opts, double* info, double* work, double* covar,
                    void* adata);
int dlevmar_lic_dif(ModelFunc func, double* p, double* x, int m, int n, double* C, double* d, int k2, int itmax,
                    double* opts, double* info, double* work, double* covar, void* adata);

int dlevmar_blec_der(ModelFunc func, JacobianFunc jacf, double* p, double* x, int m, int n, double* lb,
                     double* ub, double* A, double* b, int k1, double* wghts, int itmax, double* opts,
                     double* info, double* work, double* covar, void* adata);
int dlevmar_blec_dif(ModelFunc func, double* p, double* x, int m, int n, double* lb, double* ub, double* A,
                     double* b, int k1, double* wghts, int itmax, double* opts, double* info, double* work,
                     double* covar, void* adata);

int dlevmar_blic_der(ModelFunc func, JacobianFunc jacf, double* p, double* x, int m, int n, double* lb,
                     double* ub, double* C, double* d, int k2, int itmax, double* opts, double* info,
                     double* work, double* covar, void* adata);
int dlevmar_blic_dif(ModelFunc func, double* p, double* x, int m, int n, double* lb, double* ub, double* C,
                     double* d, int k2, int itmax, double* opts, double* info, double* work, double* covar,
                     void* adata);

int dlevmar_leic_der(ModelFunc func, JacobianFunc jacf, double* p, double* x, int m, int n, double* A,
                     double* b, int k1, double* C, double* d, int k2, int itmax, double* opts, double* info,
                     double* work, double* covar, void* adata);
int dlevmar_leic_dif(ModelFunc func, double* p, double* x, int m, int n, double* A, double* b, int k1,
                     double* C, double* d, int k2, int itmax, double* opts, double* info, double* work,
                     double* covar, void* adata);

int dlevmar_bleic_der(ModelFunc func, JacobianFunc jacf, double* p, double* x, int m, int n, double* lb,
                      double* ub, double* A, double* b, int k1, double* C, double* d, int k2, int itmax,
                      double* opts, double* info, double* work, double* covar, void* adata);
int dlevmar_bleic_dif(ModelFunc func, double* p, double* x, int m, int n, double* lb, double* ub, double* A,
                      double* b, int k1, double* C, double* d, int k2, int itmax, double* opts, double* info,
                      double* work, double* covar, void* adata);

// Jacobian (n x m, row-major) by forward differences from hx = f(p); hxx is
// scratch of n values. p is restored on return.
void dlevmar_fdif_forw_jac_approx(ModelFunc func, double* p, double* hx, double* hxx, double delta, double* jac,
                                  int m, int n, void* adata);
// The same by central differences; hxm and hxp are scratch of n values each.
void dlevmar_fdif_cent_jac_approx(ModelFunc func, double* p, double* hxm, double* hxp, double delta,
                                  double* jac, int m, int n, void* adata);

}  // namespace levmar

#endif
