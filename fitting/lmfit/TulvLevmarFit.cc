/*
 * Runs a levmar least-squares fit in chunks and pushes a snapshot of the result after each one.
 * Run computes the norms at the start point, then loops: runChunk calls the levmar routine for the
 * constraint type, Run turns info into a state, and createStat packs the arrays into a parameter
 * set for the queue. fittingParam, covar and info are shared by these steps, so each chunk starts
 * from the parameters the previous one left. The arrays must match the immutables' shape, which
 * Run compares before it starts.
 */
#include "fitting/lmfit/TulvLevmarFit.hh"

#include "fitting/lmfit/TulvLevmarFunc.hh"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <memory>
#include <stdexcept>

using namespace levmar;

const std::string TulvLevmarFit::className = "TulvLevmarFit";

namespace {

// Size in doubles of the levmar work area with an analytic Jacobian, for p unknowns and q
// measurements. With p = 3 and q = 10 it is 3 * 17 + 20 = 71; workDif gives 13 * 7 = 91.
size_t workDer(size_t p, size_t q) { return p * (q + p + 4) + 2 * q; }
size_t workDif(size_t p, size_t q) { return (p + q) * (p + 4); }

// Run compares this list with sizedFor to decide whether to call initialise again. It holds counts
// and modes but no values, so new start values of the same shape do not trigger a new copy into
// fittingParam.
std::vector<Int4> shapeOf(const TulvLevmarImmutables& im) {
    const TulvLevmarArgs& a = im.args;
    return {static_cast<Int4>(a.nParam), static_cast<Int4>(a.nRef), static_cast<Int4>(a.nEq),
            static_cast<Int4>(a.nIneq), im.control.constrain, im.control.useNumericalDiff ? 1 : 0};
}

}  // namespace

// The array pointers must be null before initialise is called, because it begins by releasing
// them.
TulvLevmarFit::TulvLevmarFit(TulvLevmarImmutables* im, TulvConvergenceStat* q, TulvFitCommand* c)
    : immutables(im), fitToReport(q), command(c), fittingParam(NULL), covar(NULL), info(NULL), work(NULL),
      linkIds(NULL), nParam(0), remainderChunk(0), currentChunk(0), totalIterations(0),
      state(TulvLevmarConsts::CONTINUE) {
    if (im == NULL)
        throw std::invalid_argument(className + "::TulvLevmarFit(TulvLevmarImmutables*, TulvConvergenceStat*, "
                                                "TulvFitCommand*): no immutables");
    initialise(im);
    const Int4 mx = im->control.maxIterations, oi = im->control.outputInterval;
    // The iterations left over after the full chunks: 25 with an interval of 10 leaves 5. Without
    // an interval it is the whole run.
    remainderChunk = oi > 0 ? mx % oi : mx;
}

TulvLevmarFit::~TulvLevmarFit() {
    // The thread has to end before the arrays go, since Run reads and writes them until it
    // returns.
    endThread();
    release();
}

// Resetting the pointers lets this run again, from initialise or the destructor, without deleting
// anything twice.
void TulvLevmarFit::release() {
    delete[] fittingParam;
    delete[] covar;
    delete[] info;
    delete[] work;
    delete[] linkIds;
    fittingParam = covar = info = work = linkIds = NULL;
}

// The tests go from the pointer to what it points at, so a null argument is answered before it is
// used. The text is a string literal and must not be freed.
const char* TulvLevmarFit::notReady(const TulvLevmarImmutables* im) {
    if (im == NULL) return "no immutables";
    if (!im->ready()) return "toInnerForm of the immutables must come first";
    if (im->args.nParam == 0 || im->args.nRef == 0)
        return "nothing to fit: no parameter or no point (checkParam refuses it)";
    return NULL;
}

// A null command is accepted here, because Run tests it before asking for a stop.
void TulvLevmarFit::checkStart() {
    if (const char* why = notReady(immutables)) throw std::runtime_error(className + "::Run(): " + why);
    if (fitToReport == NULL) throw std::runtime_error(className + "::Run(): no convergence queue to report to");
}

// Replaces all arrays with ones of the immutables' present shape and copies the start values in.
// Results of an earlier run are lost, so it must not be called while Run is working.
void TulvLevmarFit::initialise(TulvLevmarImmutables* im) {
    release();
    sizedFor = shapeOf(*im);
    const TulvLevmarArgs& a = im->args;
    const size_t m = a.nParam, n = a.nRef, k1 = a.nEq, k2 = a.nIneq;
    nParam = a.nParam;
    info = new Double[LM_INFO_SZ]();
    // The extra element keeps the array non-empty for zero parameters. The zero fill matters for
    // covar too: the start snapshot reads it before any chunk has written it, and so reports zero
    // errors.
    fittingParam = new Double[m + 1]();
    covar = new Double[m * m + 1]();
    const bool dif = im->control.useNumericalDiff;
    // Each equation removes one unknown. The test stops the unsigned subtraction from wrapping: 2
    // parameters and 3 equations give 0, not a huge size.
    const size_t free = m >= k1 ? m - k1 : 0;
    size_t size = 0;
    // The cases follow runChunk's numbering. Types with equations use the reduced number of
    // unknowns; types 3 to 7 add measurements to n. For type 6 with m = 5, n = 100, one equation
    // and two inequalities there are 4 unknowns and 100 + 5 + 4 = 109 measurements, so workDer
    // gives 4 * 117 + 218 = 686.
    switch (im->control.constrain) {
    case 0: size = dif ? workDif(m, n) : workDer(m, n); break;
    case 1: size = workDer(m, n); break;
    case 2: size = dif ? workDif(free, n) : workDer(free, n); break;
    case 3:
    case 5: size = dif ? workDif(m, n + m + 2 * k2) : workDer(m, n + m + 2 * k2); break;
    case 4: size = dif ? workDif(free, n + m) : workDer(free, n + m); break;
    case 6:
    case 7: size = dif ? workDif(free, n + m + 2 * k2) : workDer(free, n + m + 2 * k2); break;
    default: size = 1;
    }
    // The minimiser keeps its own scratch: the work area is never written,
    // so it is left untouched (fresh memory is paid for only where written).
    work = new Double[size + 1];
    // Zero means no link, so the array needs no further filling when the arguments bring no link
    // ids.
    linkIds = new Double[m + 1]();
    if (a.param != NULL) std::copy(a.param, a.param + m, fittingParam);
    if (a.linkids != NULL) std::copy(a.linkids, a.linkids + m, linkIds);
}

// This and the seven methods below differ in the constraints they pass on. Each takes the
// finite-difference routine when numerical is set, otherwise the one that calls evalJaccobian.
// fittingParam is both the start point and the result. Run ignores the return value and reads the
// outcome from info.
Int4 TulvLevmarFit::doNoConstrain(Bool numerical, TulvLevmarArgs& a, Int4 it) {
    if (numerical)
        return dlevmar_dif(evalFunc, fittingParam, a.ref, a.nParam, a.nRef, it, a.opts, info, work, covar,
                           a.additionalData);
    return dlevmar_der(evalFunc, evalJaccobian, fittingParam, a.ref, a.nParam, a.nRef, it, a.opts, info, work, covar,
                       a.additionalData);
}

Int4 TulvLevmarFit::doBC(Bool numerical, TulvLevmarArgs& a, Int4 it) {
    if (numerical)
        return dlevmar_bc_dif(evalFunc, fittingParam, a.ref, a.nParam, a.nRef, a.lb, a.ub, it, a.opts, info, work,
                              covar, a.additionalData);
    return dlevmar_bc_der(evalFunc, evalJaccobian, fittingParam, a.ref, a.nParam, a.nRef, a.lb, a.ub, it, a.opts,
                          info, work, covar, a.additionalData);
}

Int4 TulvLevmarFit::doLEC(Bool numerical, TulvLevmarArgs& a, Int4 it) {
    if (numerical)
        return dlevmar_lec_dif(evalFunc, fittingParam, a.ref, a.nParam, a.nRef, a.eqCoeff, a.eqConst, a.nEq, it,
                               a.opts, info, work, covar, a.additionalData);
    return dlevmar_lec_der(evalFunc, evalJaccobian, fittingParam, a.ref, a.nParam, a.nRef, a.eqCoeff, a.eqConst,
                           a.nEq, it, a.opts, info, work, covar, a.additionalData);
}

Int4 TulvLevmarFit::doLIC(Bool numerical, TulvLevmarArgs& a, Int4 it) {
    if (numerical)
        return dlevmar_lic_dif(evalFunc, fittingParam, a.ref, a.nParam, a.nRef, a.ineqCoeff, a.ineqConst, a.nIneq, it,
                               a.opts, info, work, covar, a.additionalData);
    return dlevmar_lic_der(evalFunc, evalJaccobian, fittingParam, a.ref, a.nParam, a.nRef, a.ineqCoeff, a.ineqConst,
                           a.nIneq, it, a.opts, info, work, covar, a.additionalData);
}

// Besides the bounds and equations this passes boxWeights, which none of the other seven methods
// do.
Int4 TulvLevmarFit::doBLEC(Bool numerical, TulvLevmarArgs& a, Int4 it) {
    if (numerical)
        return dlevmar_blec_dif(evalFunc, fittingParam, a.ref, a.nParam, a.nRef, a.lb, a.ub, a.eqCoeff, a.eqConst,
                                a.nEq, a.boxWeights, it, a.opts, info, work, covar, a.additionalData);
    return dlevmar_blec_der(evalFunc, evalJaccobian, fittingParam, a.ref, a.nParam, a.nRef, a.lb, a.ub, a.eqCoeff,
                            a.eqConst, a.nEq, a.boxWeights, it, a.opts, info, work, covar, a.additionalData);
}

Int4 TulvLevmarFit::doBLIC(Bool numerical, TulvLevmarArgs& a, Int4 it) {
    if (numerical)
        return dlevmar_blic_dif(evalFunc, fittingParam, a.ref, a.nParam, a.nRef, a.lb, a.ub, a.ineqCoeff,
                                a.ineqConst, a.nIneq, it, a.opts, info, work, covar, a.additionalData);
    return dlevmar_blic_der(evalFunc, evalJaccobian, fittingParam, a.ref, a.nParam, a.nRef, a.lb, a.ub, a.ineqCoeff,
                            a.ineqConst, a.nIneq, it, a.opts, info, work, covar, a.additionalData);
}

Int4 TulvLevmarFit::doLEIC(Bool numerical, TulvLevmarArgs& a, Int4 it) {
    if (numerical)
        return dlevmar_leic_dif(evalFunc, fittingParam, a.ref, a.nParam, a.nRef, a.eqCoeff, a.eqConst, a.nEq,
                                a.ineqCoeff, a.ineqConst, a.nIneq, it, a.opts, info, work, covar, a.additionalData);
    return dlevmar_leic_der(evalFunc, evalJaccobian, fittingParam, a.ref, a.nParam, a.nRef, a.eqCoeff, a.eqConst,
                            a.nEq, a.ineqCoeff, a.ineqConst, a.nIneq, it, a.opts, info, work, covar,
                            a.additionalData);
}

Int4 TulvLevmarFit::doBLEIC(Bool numerical, TulvLevmarArgs& a, Int4 it) {
    if (numerical)
        return dlevmar_bleic_dif(evalFunc, fittingParam, a.ref, a.nParam, a.nRef, a.lb, a.ub, a.eqCoeff, a.eqConst,
                                 a.nEq, a.ineqCoeff, a.ineqConst, a.nIneq, it, a.opts, info, work, covar,
                                 a.additionalData);
    return dlevmar_bleic_der(evalFunc, evalJaccobian, fittingParam, a.ref, a.nParam, a.nRef, a.lb, a.ub, a.eqCoeff,
                             a.eqConst, a.nEq, a.ineqCoeff, a.ineqConst, a.nIneq, it, a.opts, info, work, covar,
                             a.additionalData);
}

// A type outside 0 to 7 returns -1 and leaves info, which Run reads next, as it was.
Int4 TulvLevmarFit::runChunk(Int4 it) {
    TulvLevmarArgs& a = immutables->args;
    const Bool num = immutables->control.useNumericalDiff;
    switch (immutables->control.constrain) {
    case 0: return doNoConstrain(num, a, it);
    case 1: return doBC(num, a, it);
    case 2: return doLEC(num, a, it);
    case 3: return doLIC(num, a, it);
    case 4: return doBLEC(num, a, it);
    case 5: return doBLIC(num, a, it);
    case 6: return doLEIC(num, a, it);
    case 7: return doBLEIC(num, a, it);
    default: return -1;
    }
}

// Gives the two norms for the start snapshot, before the minimiser has filled info. With e = ref -
// model, the residual norm is the sum of squares without a root (errors 3 and -4 give 25), and the
// gradient norm is the largest absolute entry of J^T e. J holds one row per point and one column
// per parameter.
void TulvLevmarFit::getNorms(ModelFunc func, JacobianFunc jacf, const TulvLevmarControl& control,
                             TulvLevmarArgs& a, Double* p, Double* residualNorm, Double* gradientNorm) {
    const size_t m = a.nParam, n = a.nRef;
    std::vector<Double> hx(n), J(n * m, 0.0), s1(n), s2(n), q(p, p + m);
    func(q.data(), hx.data(), static_cast<Int4>(m), static_cast<Int4>(n), a.additionalData);
    if (control.useNumericalDiff) {
        // levmar reads a negative step in opts[4] as a wish for central differences. Here
        // diffMethod makes that choice, so just the size of the step is used.
        const Double delta = std::fabs(a.nOpts > 4 ? a.opts[4] : TulvLevmarConsts::DEFAULT_DIFF_DELTA);
        // Central differences need two scratch vectors for the model on both sides of the point;
        // forward differences reuse the values already in hx.
        if (control.diffMethod != 0)
            dlevmar_fdif_cent_jac_approx(func, q.data(), s1.data(), s2.data(), delta, J.data(), static_cast<Int4>(m),
                                         static_cast<Int4>(n), a.additionalData);
        else
            dlevmar_fdif_forw_jac_approx(func, q.data(), hx.data(), s1.data(), delta, J.data(), static_cast<Int4>(m),
                                         static_cast<Int4>(n), a.additionalData);
    } else {
        jacf(q.data(), J.data(), static_cast<Int4>(m), static_cast<Int4>(n), a.additionalData);
    }
    Double F = 0.0;
    std::vector<Double> g(m, 0.0);
    for (size_t i = 0; i < n; ++i) {
        const Double e = a.ref[i] - hx[i];
        F += e * e;
        for (size_t j = 0; j < m; ++j) g[j] += J[i * m + j] * e;
    }
    *residualNorm = F;
    Double gn = 0.0;
    const Int4 c = control.constrain;
    if (c >= 0 && c <= 7) {
        for (size_t j = 0; j < m; ++j) {
            // For the box-only type, a parameter exactly on a bound does not count towards the
            // maximum: with entries 9 on a bound and 2 inside, the norm is 2. The other types
            // count every parameter.
            if (c == 1 && ((a.lb != NULL && p[j] == a.lb[j]) || (a.ub != NULL && p[j] == a.ub[j]))) continue;
            gn = std::max(gn, std::fabs(g[j]));
        }
    }
    *gradientNorm = gn;
}

// Averages one ratio per series: the weighted differences of absolute values over the weighted
// absolute reference. Reference values 4 and -2 with model values 3 and -2 and weights of 1 give 1
// / 6. Without additional data or series the result is NaN.
Double TulvLevmarFit::getRFactor(const TulvLevmarControl&, TulvLevmarArgs& a, Double* p) {
    const size_t m = a.nParam, n = a.nRef;
    std::vector<Double> hx(n), q(p, p + m);
    evalFunc(q.data(), hx.data(), static_cast<Int4>(m), static_cast<Int4>(n), a.additionalData);
    const UInt4 S = a.additionalData != NULL ? a.additionalData->getNumberOfSeries() : 0;
    if (S == 0) return std::numeric_limits<Double>::quiet_NaN();
    Double sum = 0.0;
    size_t o = 0;
    for (UInt4 s = 0; s < S; ++s) {
        const std::vector<Double>& w = *a.additionalData->getWeight(s);
        // A series without weights turns the whole average into NaN. The offset o can therefore
        // stay where it is, as later series no longer affect the result.
        if (w.empty()) {
            sum += std::numeric_limits<Double>::quiet_NaN();
            continue;
        }
        Double num = 0.0, den = 0.0;
        // The series lie one after another in hx and ref, with o as the start of the present one.
        // The second test keeps the index inside the n points if the weights run longer.
        for (size_t t = 0; t < w.size() && o + t < n; ++t) {
            num += std::fabs(std::fabs(hx[o + t]) - std::fabs(a.ref[o + t])) / w[t];
            den += std::fabs(a.ref[o + t]) / w[t];
        }
        sum += num / den;
        o += w.size();
    }
    return sum / S;
}

// Takes the root of each diagonal element, found at i * m + i: for m = 3 and i = 1 that is index
// 4. A negative element gives NaN. The caller owns the returned vector.
std::vector<Double>* TulvLevmarFit::covarToErrorVector(const Double* c, UInt4 m) const {
    std::vector<Double>* v = new std::vector<Double>(m);
    for (UInt4 i = 0; i < m; ++i) (*v)[i] = std::sqrt(c[static_cast<size_t>(i) * m + i]);
    return v;
}

// Builds one snapshot from inf and the arrays, and hands its ownership to the caller. It is not
// read-only: the link loop writes into p and cov, which are the fit's own arrays when Run calls
// it, so the next chunk starts from the linked values.
TulvParamSet* TulvLevmarFit::createStat(const TulvLevmarControl& control, TulvLevmarArgs& a, Int4 st, Double* inf,
                                        Double* p, Double* cov, Double* links, Int4 time) {
    // Held by a smart pointer until the end, so that an exception on the way frees the half-built
    // set.
    std::unique_ptr<TulvParamSet> s(new TulvParamSet());
    const UInt4 m = a.nParam;
    s->add(TulvLevmarConsts::ITERATION_COUNT, totalIterations);
    s->add(TulvLevmarConsts::TERMINATION_STAT, st);
    s->add(TulvLevmarConsts::R_FACTOR, getRFactor(control, a, p));
    s->add(TulvLevmarConsts::RESIDUAL_ERR_NORM, inf[1]);
    s->add(TulvLevmarConsts::GRADIENT_NORM, inf[2]);
    s->add(TulvLevmarConsts::PARAM_DIFF_NORM, inf[3]);
    s->add(TulvLevmarConsts::MU_RATIO, inf[4]);
    s->add(TulvLevmarConsts::FUNCTION_EVALUATIONS, static_cast<Int4>(inf[7]));
    s->add(TulvLevmarConsts::JACOBIAN_EVALUATIONS, static_cast<Int4>(inf[8]));
    s->add(TulvLevmarConsts::LINEAR_SYSTEMS_SOLVED, static_cast<Int4>(inf[9]));
    s->add(TulvLevmarConsts::ITERATION_TIME, time);
    for (UInt4 i = 0; i < m; ++i) {
        // Link ids count from 1: with ids 0, 1, 0 the second parameter takes the value and
        // variance of the first, and the others stay. The negated test also rejects NaN. Just the
        // diagonal of cov is copied, which is what the error vector needs.
        const Double L = links[i] - 1.0;
        if (!(L >= 0.0) || L >= static_cast<Double>(m)) continue;
        const size_t k = static_cast<size_t>(L);
        p[i] = p[k];
        cov[static_cast<size_t>(i) * m + i] = cov[k * m + k];
    }
    std::vector<Double> pv(p, p + m), lv(links, links + m);
    std::unique_ptr<std::vector<Double> > err(covarToErrorVector(cov, m));
    std::vector<std::vector<Double> > cm(m, std::vector<Double>(m));
    for (UInt4 i = 0; i < m; ++i)
        for (UInt4 j = 0; j < m; ++j) cm[i][j] = cov[static_cast<size_t>(i) * m + j];
    s->add(TulvLevmarConsts::PARAMETER_VALUES, pv);
    s->add(TulvLevmarConsts::LINK_IDS, lv);
    s->add(TulvLevmarConsts::PARAM_ERRORS, *err);
    s->add(TulvLevmarConsts::COVARIANCE_MATRIX, cm);
    return s.release();
}

// The state is set first, so getState and the snapshot agree. Readers must be ready for a final
// snapshot that holds just the iteration count and the reason.
void TulvLevmarFit::pushFinal(Int4 finalState, Int4 time) {
    state = finalState;
    try {
        fitToReport->push(createStat(immutables->control, immutables->args, state, info, fittingParam, covar, linkIds,
                                     time));
    } catch (...) {
        // Readers wait for a final snapshot: give the smallest one.
        TulvParamSet* s = new TulvParamSet();
        s->add(TulvLevmarConsts::ITERATION_COUNT, totalIterations);
        s->add(TulvLevmarConsts::TERMINATION_STAT, state);
        fitToReport->push(s);
    }
}

void TulvLevmarFit::Run() {
    // These checks stand outside the try block, so a refused start reaches the caller as an
    // exception. They must precede shapeOf, which dereferences the immutables.
    checkStart();
    refuseSecondRun(className + "::Run()");
    // Converted after this object was made: the arrays follow the new shape.
    if (shapeOf(*immutables) != sizedFor) initialise(immutables);
    {
        // Worked out again, as the settings may have changed since construction.
        const Int4 mx = immutables->control.maxIterations, oi = immutables->control.outputInterval;
        remainderChunk = oi > 0 ? mx % oi : mx;
    }
    Int4 lastTime = 0;
    try {
        TulvLevmarArgs& a = immutables->args;
        const TulvLevmarControl& c = immutables->control;
        state = TulvLevmarConsts::CONTINUE;
        totalIterations = 0;
        // The minimiser has not run yet, so the entries that createStat reads are filled by hand:
        // no step and no evaluations, the start damping factor from opts[0], and the norms from
        // getNorms.
        info[3] = info[7] = info[8] = info[9] = 0.0;
        info[4] = a.opts[0];
        getNorms(evalFunc, evalJaccobian, c, a, fittingParam, &info[1], &info[2]);
        fitToReport->push(createStat(c, a, state, info, fittingParam, covar, linkIds, 0));
        if (c.maxIterations <= 0) {
            // Nothing to run (a set that skipped the checks): end at once.
            pushFinal(TulvLevmarConsts::MAX_ITERATION, 0);
            return;
        }
        const Int4 interval = c.outputInterval > 0 ? c.outputInterval : c.maxIterations;
        bool moved = false;
        for (;;) {
            // A normal end needs no further push, because the last chunk's snapshot already
            // carried its state. Testing this before the stop request keeps a finished fit from
            // being reported as FORCE_QUIT.
            if (totalIterations >= c.maxIterations || state != TulvLevmarConsts::CONTINUE) return;
            // A stop takes effect between chunks, so a long output interval delays it.
            if (stopRequested() || (command != NULL && command->checkStop())) break;
            // A limit of 25 with an interval of 10 gives chunks of 10, 10 and 5 when each runs in
            // full. When the interval divides the limit there is no remainder, and the last branch
            // takes what is left: at 15 of 20 it is 5.
            currentChunk = totalIterations + interval > c.maxIterations
                               ? (remainderChunk > 0 ? remainderChunk : c.maxIterations - totalIterations)
                               : interval;
            const std::clock_t t0 = std::clock();
            runChunk(currentChunk);
            const std::clock_t t1 = std::clock();
            // Processor time of the whole process in clock ticks, not seconds; work in other
            // threads counts too.
            lastTime = static_cast<Int4>(t1 - t0);
            // info[5] counts the iterations of this chunk alone, hence the sum.
            totalIterations += static_cast<Int4>(info[5]);
            state = static_cast<Int4>(static_cast<UInt4>(info[6]));
            // Using up a chunk looks like reaching the limit to the minimiser. At 10 of 25
            // iterations the fit goes on; at 25 of 25 the reason stands. The test for an idle
            // chunk further down has to follow this one, since it looks for the CONTINUE set here.
            if (state == TulvLevmarConsts::MAX_ITERATION && totalIterations < c.maxIterations)
                state = TulvLevmarConsts::CONTINUE;
            // The minimiser calls a run without one accepted step unfinished;
            // after earlier chunks have moved the fit, that is where a single
            // run would have stopped for a small step.
            if (info[3] > 0.0)
                moved = true;
            else if (state == TulvLevmarConsts::NO_FURTHER_REDUCTION && moved && info[5] > 0)
                state = TulvLevmarConsts::SMALL_PARAM_DIFF;
            // A chunk that did nothing can never reach the end: stop there.
            if (state == TulvLevmarConsts::CONTINUE && info[5] <= 0) state = TulvLevmarConsts::NO_FURTHER_REDUCTION;
            fitToReport->push(createStat(c, a, state, info, fittingParam, covar, linkIds, lastTime));
        }
        // Reached by the break on a stop request. The arrays still hold the result of the last
        // finished chunk, or the start values if none ran.
        pushFinal(TulvLevmarConsts::FORCE_QUIT, lastTime);
        warningMessage(className, "Run", "%4s%s\n", " ",
                       TulvLevmarConsts::TERMINATION_REASON[TulvLevmarConsts::FORCE_QUIT].c_str());
    } catch (...) {
        // An exception from the norms, a chunk or a snapshot ends here as a final snapshot, so
        // that readers of the queue are not left waiting.
        pushFinal(TulvLevmarConsts::INVALID_FUNC_VALUES, lastTime);
    }
}
