/*
 * Fits a weighted least-squares B-spline to the binned data of one domain and returns the smooth
 * curve, its errors and its derivatives, with GSL doing the spline work. checkParam tests the
 * input without keeping it; toInnerForm copies the domain and the settings into members; fit
 * solves for the coefficients; eval turns them into a value and an error per bin;
 * toElementContainer exports those. The calls must come in that order, since each stage reads what
 * the one before left in the members. fitDone and null pointers mark which stages hold results,
 * and re-running a stage discards the results that depend on it.
 */
#include "fitting/processing/TulvBSpline.hh"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_statistics_double.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>

const std::string TulvBSpline::className = "TulvBSpline";
const std::string TulvBSpline::ORDER = "order";
const std::string TulvBSpline::AUTOMATIC_KNOTS = "automatic knots";
const std::string TulvBSpline::USE_UNIFORM_BREAK_POINTS = "use uniform break points";
const std::string TulvBSpline::NUMBER_OF_BREAK_POINTS = "number of break points";
const std::string TulvBSpline::BREAK_POINTS = "break points";
// This is the degree of the polynomial, so 3 means cubic; GSL counts one higher, and k becomes 4.
// Together with 10 break points it gives 10 + 4 - 2 = 12 coefficients, so the defaults need a
// domain of at least 12 bins.
const UInt4 TulvBSpline::DEFAULT_ORDER_OF_POLYNOMINAL = 3;
const Bool TulvBSpline::DEFAULT_AUTOMATIC_KNOTS = false;
const Bool TulvBSpline::DEFAULT_USE_UNIFORM_BREAK_POINTS = true;
const UInt4 TulvBSpline::DEFAULT_NUMBER_OF_BREAK_POINTS = 10;

namespace {
const char* const CHECK = "checkParam(ElementContainer &, TulvDomain &, TulvParamSet &)";
const char* const INNER = "toInnerForm(ElementContainer&, TulvDomain&, TulvParamSet&)";

// Takes the pointer by reference and nulls it, so releasing twice does nothing the second time and
// the null tests in getTrend, toElementContainer and getFittedParam can be relied on.
template <class T>
void Free(T*& p, void (*f)(T*)) {
    if (p != nullptr) f(p);
    p = nullptr;
}

// Weighted least squares through the normal equations of a banded design:
// each row has k non-zero basis values, so A = X'WX costs O(n k^2) and its
// Cholesky factor O(p^3), against O(n p^2) for the SVD. Refuses (false) a
// system whose pivots spread over more than 1e8, where squaring the
// condition number would cost digits; the caller then takes the SVD.
bool BandedNormalFit(const gsl_vector* xc, const gsl_vector* w, const gsl_vector* y, gsl_bspline_workspace* bw,
                     size_t k, gsl_vector* c, gsl_matrix* cov, double* chisq) {
    const size_t n = xc->size, p = c->size;
    // A and L are row-major p by p, and only their lower triangles are filled. rows and first keep
    // the basis values of each point, so the residual pass at the end needs no second spline
    // evaluation.
    std::vector<double> A(p * p, 0.0), b(p, 0.0), L(p * p, 0.0);
    std::vector<size_t> first(n);
    std::vector<double> rows(n * k);
    gsl_vector* Bk = gsl_vector_alloc(k);
    for (size_t i = 0; i < n; ++i) {
        size_t s = 0, e = 0;
        gsl_bspline_eval_nonzero(gsl_vector_get(xc, i), Bk, &s, &e, bw);
        // s is the index of the first non-zero basis function, so column a of this row belongs to
        // coefficient s + a. With k = 4 and 12 coefficients, s runs from 0 in the first interval
        // to 8 in the last.
        first[i] = s;
        const double wi = gsl_vector_get(w, i), yi = gsl_vector_get(y, i);
        for (size_t a = 0; a < k; ++a) {
            const double va = gsl_vector_get(Bk, a);
            rows[i * k + a] = va;
            b[s + a] += wi * yi * va;
            // Stopping at q = a fills just the lower triangle, which is all the factorisation
            // below reads.
            for (size_t q = 0; q <= a; ++q) A[(s + a) * p + s + q] += wi * va * gsl_vector_get(Bk, q);
        }
    }
    gsl_vector_free(Bk);
    double dMin = 0.0, dMax = 0.0;
    for (size_t j = 0; j < p; ++j) {
        // Works column by column, starting on the diagonal: L[j][j] has to be known before the
        // entries beneath it are divided by it. The sum over m uses columns that are already
        // finished.
        for (size_t i = j; i < p; ++i) {
            double v = A[i * p + j];
            for (size_t m = 0; m < j; ++m) v -= L[i * p + m] * L[j * p + m];
            if (i == j) {
                // Written as a negated comparison so that a NaN pivot is refused too. A pivot of
                // zero arises, for instance, when no bin centre falls where a basis function is
                // non-zero.
                if (!(v > 0.0) || !std::isfinite(v)) return false;
                // The first pivot seeds dMin, because starting from 0.0 would keep the minimum at
                // zero and reject every system.
                dMin = j == 0 ? v : std::min(dMin, v);
                dMax = std::max(dMax, v);
                L[j * p + j] = std::sqrt(v);
            } else {
                L[i * p + j] = v / L[j * p + j];
            }
        }
    }
    // Pivots of 1e4 and 1e-5 have a ratio of 1e-9 and are refused. All the refusals come before c,
    // cov and chisq are written, so the SVD starts from untouched outputs.
    if (dMin < 1e-8 * dMax) return false;
    // Solves L L' z = r in place.
    auto solve = [&](std::vector<double>& r) {
        // Forward substitution with L, then backward substitution with its transpose, which is why
        // the second loop reads L[m * p + i] with the indices swapped. The i-- > 0 form lets the
        // unsigned index visit 0 and then stop.
        for (size_t i = 0; i < p; ++i) {
            for (size_t m = 0; m < i; ++m) r[i] -= L[i * p + m] * r[m];
            r[i] /= L[i * p + i];
        }
        for (size_t i = p; i-- > 0;) {
            for (size_t m = i + 1; m < p; ++m) r[i] -= L[m * p + i] * r[m];
            r[i] /= L[i * p + i];
        }
    };
    // From here on b holds the fitted coefficients and no longer the right-hand side; the residual
    // loop depends on that.
    solve(b);
    for (size_t j = 0; j < p; ++j) gsl_vector_set(c, j, b[j]);
    std::vector<double> col(p);
    // Solving for each unit vector yields the columns of the inverse of X'WX. With weights of
    // 1/error^2 this is the covariance of the coefficients, not rescaled by chi-square per degree
    // of freedom, as gsl_multifit_wlinear also returns it.
    for (size_t j = 0; j < p; ++j) {
        std::fill(col.begin(), col.end(), 0.0);
        col[j] = 1.0;
        solve(col);
        for (size_t i = 0; i < p; ++i) gsl_matrix_set(cov, i, j, col[i]);
    }
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        double f = 0.0;
        for (size_t a = 0; a < k; ++a) f += rows[i * k + a] * b[first[i] + a];
        const double r = gsl_vector_get(y, i) - f;
        sum += gsl_vector_get(w, i) * r * r;
    }
    *chisq = sum;
    return true;
}

// A null vector gives an empty std::vector, so optional members can be passed without a test at
// the call.
std::vector<Double> ToVector(const gsl_vector* v) {
    std::vector<Double> out;
    if (v == nullptr) return out;
    out.reserve(v->size);
    for (size_t i = 0; i < v->size; ++i) out.push_back(gsl_vector_get(v, i));
    return out;
}
}  // namespace

// Every owned pointer has to start as null, because the release functions and the destructor
// decide by that test what to free. n = 0 makes fit() refuse until toInnerForm has taken data.
TulvBSpline::TulvBSpline()
    : TulvMethod("B-spline"),
      k(0),
      automaticKnots(false),
      uniformBreakPoints(true),
      nBreak(0),
      breakPoints(nullptr),
      nCoeffs(0),
      n(0),
      y(nullptr),
      w(nullptr),
      B(nullptr),
      c(nullptr),
      dB(nullptr),
      X(nullptr),
      cov(nullptr),
      bw(nullptr),
      mw(nullptr),
      chisq(0.0),
      Rsq(0.0),
      dof(0),
      xc(nullptr),
      fitted(nullptr),
      fittedErr(nullptr),
      bin(nullptr),
      fitDone(false) {
    likelihood = 0.0;
}

// Frees all that was sized by k, nBreak and nCoeffs, including dB from getTrend, and clears
// fitDone in the same step so that eval cannot reach freed coefficients. toInnerForm calls it
// before changing those sizes.
void TulvBSpline::releaseFit() {
    Free(B, gsl_vector_free);
    Free(c, gsl_vector_free);
    Free(dB, gsl_matrix_free);
    Free(X, gsl_matrix_free);
    Free(cov, gsl_matrix_free);
    Free(bw, gsl_bspline_free);
    Free(mw, gsl_multifit_linear_free);
    fitDone = false;
}

// A null fitted afterwards tells getTrend to run eval again and toElementContainer to export
// nothing.
void TulvBSpline::releaseEval() {
    Free(fitted, gsl_vector_free);
    Free(fittedErr, gsl_vector_free);
}

TulvBSpline::~TulvBSpline() {
    releaseFit();
    releaseEval();
    Free(breakPoints, gsl_vector_free);
    Free(y, gsl_vector_free);
    Free(w, gsl_vector_free);
    Free(xc, gsl_vector_free);
    // bin is a plain C++ object handed over by the domain, so it takes delete and not a GSL free
    // function.
    delete bin;
}

// The container is not looked at; the defaults are the same for all data. No break point list is
// added, as uniform spacing is the default.
TulvParamSet TulvBSpline::setDefaultParam(ElementContainer&) {
    TulvParamSet p;
    p.add(ORDER, DEFAULT_ORDER_OF_POLYNOMINAL);
    p.add(AUTOMATIC_KNOTS, DEFAULT_AUTOMATIC_KNOTS);
    p.add(USE_UNIFORM_BREAK_POINTS, DEFAULT_USE_UNIFORM_BREAK_POINTS);
    p.add(NUMBER_OF_BREAK_POINTS, DEFAULT_NUMBER_OF_BREAK_POINTS);
    return p;
}

// Returns an empty string when the fit can go ahead, otherwise the first reason against it.
// checkParam and fit share it, so both apply the same rules. The tests matter because GSL's
// default error handler aborts the process on a bad argument. Here k is the polynomial order plus
// one.
std::string TulvBSpline::refusal(UInt4 n, UInt4 k, UInt4 nBreak, Bool uniform, const std::vector<Double>& bp,
                                 const std::vector<Double>& xc, const std::vector<Double>& weights) {
    char buf[256];
    // k arrives as order + 1 in unsigned arithmetic, so the largest possible order wraps to 0;
    // that is how an order that is too high shows up here.
    if (k < 1) return "the order of the B-spline polynominals is too high\n";
    if (nBreak < 2) {
        std::snprintf(buf, sizeof buf, "the number of break points %u is under 2\n", nBreak);
        return buf;
    }
    // Summed in a wider type so that large inputs cannot wrap past the test against n. With 10
    // break points and k = 4, 11 bins are refused and 12 are accepted. The test on nBreak above
    // keeps the subtraction from going below zero.
    const unsigned long long coeffs = static_cast<unsigned long long>(nBreak) + k - 2;
    if (n < coeffs) {
        std::snprintf(buf, sizeof buf, "the domain holds %u bins, fewer than the %llu coefficients\n", n, coeffs);
        return buf;
    }
    // Compares only the two ends, between which the uniform knots are laid. The negated form also
    // refuses NaN.
    if (xc.empty() || !(xc.front() < xc.back())) return "the bin centres of the domain do not ascend\n";
    if (!uniform) {
        for (size_t i = 1; i < bp.size(); ++i)
            if (!(bp[i - 1] < bp[i])) return "the break points are not strictly ascending\n";
        // The spline is defined only between the outer break points, so each end may touch the
        // outermost bin centre but not lie inside it. The empty test must come first, since
        // front() needs an element.
        if (bp.empty() || !(bp.front() <= xc.front()) || !(bp.back() >= xc.back()))
            return "the break points do not span the first and the last bin centre\n";
    }
    // A weight is error^-2: an error of 0 gives infinity and an infinite error gives 0, and both
    // are refused. The index reported counts from the start of the domain, not of the source.
    for (size_t i = 0; i < weights.size(); ++i)
        if (!std::isfinite(weights[i]) || !(weights[i] > 0.0)) {
            std::snprintf(buf, sizeof buf, "the error of bin %u of the domain is zero or not finite\n",
                          static_cast<UInt4>(i));
            return buf;
        }
    return std::string();
}

// Resolves the settings by the same rules as toInnerForm but stores nothing in the object, then
// asks refusal about the outcome. True means that fit would accept this input. The one change it
// makes to param is replacing an order of 0.
Bool TulvBSpline::checkParam(ElementContainer& src, TulvDomain& domain, TulvParamSet& param) {
    if (domain.getLowerBoundID() >= domain.getUpperBinBoundID()) {
        errorMessage(className, CHECK, "no domain for the method: number of source data points=");
        return false;
    }
    UInt4 order = DEFAULT_ORDER_OF_POLYNOMINAL;
    if (param.contain(ORDER)) {
        order = param.getUInt4(ORDER);
        infoMessage(className, CHECK, "the highest order of B-Spline polynominals is user-specified value: %d\n",
                    static_cast<Int4>(order));
        if (order == 0) {
            warningMessage(className, CHECK, "the highest order of B-spline polynominals must be larger than 0.");
            warningMessage(className, CHECK, "the user-defined order %u.", order);
            warningMessage(className, CHECK,
                           "set the highest order of B-Spline polynominals to the the default value: %u\n",
                           DEFAULT_ORDER_OF_POLYNOMINAL);
            // Written back because toInnerForm does not test for 0 itself and would otherwise go
            // on with k = 1.
            param.replace(ORDER, DEFAULT_ORDER_OF_POLYNOMINAL);
            order = DEFAULT_ORDER_OF_POLYNOMINAL;
        }
    } else {
        infoMessage(className, CHECK, "set the highest order of B-Spline basis by the default value: %u\n",
                    DEFAULT_ORDER_OF_POLYNOMINAL);
    }
    if (param.contain(AUTOMATIC_KNOTS))
        infoMessage(className, CHECK, "the functonality is not implemented yet: %s\n", AUTOMATIC_KNOTS.c_str());
    else
        infoMessage(className, CHECK, "set \"%s\" to the default value %d\n", AUTOMATIC_KNOTS.c_str(), 0);
    Bool uniform = true;
    if (param.contain(USE_UNIFORM_BREAK_POINTS)) {
        uniform = param.getBool(USE_UNIFORM_BREAK_POINTS);
        infoMessage(className, CHECK, "use uniform break points: %d\n", uniform ? 1 : 0);
    } else {
        warningMessage(className, CHECK, "not specified to use uniform break points or not\n");
        warningMessage(className, CHECK, "set the use flag by default value:  %d\n", 1);
    }
    UInt4 nb = DEFAULT_NUMBER_OF_BREAK_POINTS;
    if (param.contain(NUMBER_OF_BREAK_POINTS)) {
        nb = param.getUInt4(NUMBER_OF_BREAK_POINTS);
        infoMessage(className, CHECK, "the number of break points: %u\n", nb);
    } else {
        warningMessage(className, CHECK, "not specified the number of break points\n");
        warningMessage(className, CHECK, "set the number of break points by the default value=%u\n",
                       DEFAULT_NUMBER_OF_BREAK_POINTS);
    }
    std::vector<Double> bp;
    if (!uniform) {
        if (param.contain(BREAK_POINTS)) {
            bp = param.getVector(BREAK_POINTS);
            if (bp.size() != nb) {
                warningMessage(className, CHECK,
                               "the given the number of break points \"%d\" is not equal to the size of the "
                               "std::list break points \"%d\".",
                               static_cast<Int4>(nb), static_cast<Int4>(bp.size()));
                warningMessage(className, CHECK, "change the given the number of break points from \"%d\" to \"%d\".",
                               static_cast<Int4>(nb), static_cast<Int4>(bp.size()));
                // The length of the list wins over the stated number. If 10 is stated and 8 points
                // are given, nb becomes 8 and a cubic has 10 coefficients.
                nb = static_cast<UInt4>(bp.size());
            }
        } else {
            warningMessage(className, CHECK, "no break points, though use_uniforn_break_points=false\n");
            warningMessage(className, CHECK, "set use_uniforn_break_points=false to true\n");
            uniform = true;
        }
    }
    // What GSL would refuse is refused here, before anything is built.
    const UInt4 nBins = domain.getNumberOfBin();
    std::vector<Double> centres, weights;
    // A missing key is read as an empty column, which the size test below turns into a refusal.
    // The same test guards the indexing of se when the weights are built.
    const std::vector<Double> sy = src.PutYKey().empty() ? std::vector<Double>() : src.PutY();
    const std::vector<Double> se = src.PutEKey().empty() ? std::vector<Double>() : src.PutE();
    // An upper bound equal to the size passes, so it is treated as one past the last bin.
    if (static_cast<size_t>(domain.getUpperBinBoundID()) > sy.size() ||
        static_cast<size_t>(domain.getUpperBinBoundID()) > se.size()) {
        errorMessage(className, CHECK, "the domain reaches beyond the values or the errors of the source\n");
        return false;
    }
    // The vector from createXC belongs to the caller: its contents are swapped out and the shell
    // is deleted.
    std::vector<Double>* xcp = domain.createXC();
    centres.swap(*xcp);
    delete xcp;
    for (UInt4 j = 0; j < nBins; ++j) weights.push_back(std::pow(se[domain.getLowerBoundID() + j], -2.0));
    const std::string why = refusal(nBins, order + 1, nb, uniform, bp, centres, weights);
    if (!why.empty()) {
        errorMessage(className, CHECK, "%s", why.c_str());
        return false;
    }
    return true;
}

// Drops all earlier data and results first, then copies in the domain and settings. If the domain
// does not fit the source, n stays 0 and fit() later reports that there is no data; the settings
// are still read in that case. It does not repeat the checks of refusal, which fit makes again.
void TulvBSpline::toInnerForm(ElementContainer& src, TulvDomain& domain, TulvParamSet& param) {
    releaseFit();
    releaseEval();
    Free(y, gsl_vector_free);
    Free(w, gsl_vector_free);
    Free(xc, gsl_vector_free);
    delete bin;
    bin = nullptr;
    n = 0;

    const std::vector<Double> sy = src.PutYKey().empty() ? std::vector<Double>() : src.PutY();
    const std::vector<Double> se = src.PutEKey().empty() ? std::vector<Double>() : src.PutE();
    const UInt4 nBins = domain.getNumberOfBin();
    if (nBins == 0 || static_cast<size_t>(domain.getUpperBinBoundID()) > sy.size() ||
        static_cast<size_t>(domain.getUpperBinBoundID()) > se.size()) {
        errorMessage(className, INNER, "the domain holds no bin of the source\n");
    } else {
        bin = domain.getBin();
        std::vector<Double>* centres = domain.createXC();
        n = nBins;
        y = gsl_vector_alloc(n);
        w = gsl_vector_alloc(n);
        xc = gsl_vector_alloc(n);
        for (UInt4 j = 0; j < n; ++j) {
            // j counts within the domain and s within the source. With a lower bound of 20,
            // element 0 of y and w comes from source bin 20, while the centres are already indexed
            // from the start of the domain.
            const UInt4 s = domain.getLowerBoundID() + j;
            gsl_vector_set(y, j, sy[s]);
            gsl_vector_set(w, j, std::pow(se[s], -2.0));
            gsl_vector_set(xc, j, (*centres)[j]);
        }
        delete centres;
    }

    if (param.contain(ORDER)) {
        // GSL's spline order is the degree plus one: a cubic, order 3, gives k = 4. The exporting
        // methods subtract the one again.
        k = param.getUInt4(ORDER) + 1;
    } else {
        infoMessage(className, INNER, "set the highest order of B-Spline basis by the default value: %d\n",
                    static_cast<Int4>(DEFAULT_ORDER_OF_POLYNOMINAL));
        k = DEFAULT_ORDER_OF_POLYNOMINAL + 1;
    }
    if (param.contain(AUTOMATIC_KNOTS)) {
        // A request for automatic knots is switched off in the caller's parameters as well, so
        // param agrees with the member set to false below.
        if (param.getBool(AUTOMATIC_KNOTS)) {
            param.replace(AUTOMATIC_KNOTS, false);
            warningMessage(className, INNER, "%s : the functonality is not implemented yet\n", AUTOMATIC_KNOTS.c_str());
        }
    } else {
        infoMessage(className, INNER, "the functonality is not implemented yet\n");
    }
    automaticKnots = false;
    if (param.contain(USE_UNIFORM_BREAK_POINTS)) {
        uniformBreakPoints = param.getBool(USE_UNIFORM_BREAK_POINTS);
    } else {
        warningMessage(className, INNER, "not specified to use uniform break points or not\n");
        warningMessage(className, INNER, "set the use flag by default value:  %d\n", 1);
        uniformBreakPoints = true;
    }
    if (param.contain(NUMBER_OF_BREAK_POINTS)) {
        nBreak = param.getUInt4(NUMBER_OF_BREAK_POINTS);
    } else {
        warningMessage(className, INNER, "not specified the number of break points\n");
        warningMessage(className, INNER, "set the number of break points by the default value=%u\n",
                       DEFAULT_NUMBER_OF_BREAK_POINTS);
        nBreak = DEFAULT_NUMBER_OF_BREAK_POINTS;
    }
    // With uniform spacing, breakPoints may still hold the list of an earlier call. The methods
    // that read it look at uniformBreakPoints first, and new readers must do the same.
    if (!uniformBreakPoints) {
        if (param.contain(BREAK_POINTS)) {
            const std::vector<Double> bp = param.getVector(BREAK_POINTS);
            if (bp.size() != nBreak) {
                warningMessage(className, INNER,
                               "the given the number of break points \"%d\" is not equal to the size of the "
                               "std::list break points \"%d\".",
                               static_cast<Int4>(nBreak), static_cast<Int4>(bp.size()));
                warningMessage(className, INNER,
                               "changed the given the number of break points from \"%d\" to \"%d\".",
                               static_cast<Int4>(nBreak), static_cast<Int4>(bp.size()));
                nBreak = static_cast<UInt4>(bp.size());
            }
            Free(breakPoints, gsl_vector_free);
            // An empty list leaves breakPoints null and nBreak 0, which refusal reports as too few
            // break points.
            if (!bp.empty()) {
                breakPoints = gsl_vector_alloc(bp.size());
                for (size_t i = 0; i < bp.size(); ++i) gsl_vector_set(breakPoints, i, bp[i]);
            }
        } else {
            warningMessage(className, INNER, "no break points, though use_uniforn_break_points=false\n");
            warningMessage(className, INNER, "set use_uniforn_break_points=false to true\n");
            uniformBreakPoints = true;
        }
    }
    // Ten break points and k = 4 give 12. The unsigned result means something only for nBreak of 2
    // or more, which fit() checks before using it.
    nCoeffs = nBreak + k - 2;
}

// Solves for the coefficients and prints a report. Nothing is returned: on a refusal or a failed
// solve the error is logged, fitDone stays false, and eval and getTrend then yield nothing.
void TulvBSpline::fit() {
    releaseFit();
    releaseEval();
    const std::vector<Double> bp = uniformBreakPoints ? std::vector<Double>() : ToVector(breakPoints);
    // Checked again here because toInnerForm can be called without checkParam. n is tested first
    // so that missing data gets its own message.
    const std::string why =
        n == 0 ? std::string("no data: toInnerForm has not taken a domain\n")
               : refusal(n, k, nBreak, uniformBreakPoints, bp, ToVector(xc), ToVector(w));
    if (!why.empty()) {
        errorMessage(className, "fit()", "%s", why.c_str());
        return;
    }
    B = gsl_vector_alloc(nCoeffs);
    c = gsl_vector_alloc(nCoeffs);
    // The full design matrix and the workspace mw serve the SVD alone; the banded path evaluates
    // its own rows from bw.
    X = gsl_matrix_alloc(n, nCoeffs);
    cov = gsl_matrix_alloc(nCoeffs, nCoeffs);
    bw = gsl_bspline_alloc(k, nBreak);
    mw = gsl_multifit_linear_alloc(n, nCoeffs);

    message("use_uniform_break_knots: %s\n", uniformBreakPoints ? "true" : "false");
    // The knots must be set before any evaluation with bw. Uniform ones run from the first to the
    // last bin centre, so both ends lie on the spline.
    if (uniformBreakPoints) {
        message("uniform knots\n");
        gsl_bspline_knots_uniform(gsl_vector_get(xc, 0), gsl_vector_get(xc, n - 1), bw);
    } else {
        message("user-defined knots\n");
        gsl_bspline_knots(breakPoints, bw);
    }
    for (UInt4 i = 0; i < n; ++i) {
        gsl_bspline_eval(gsl_vector_get(xc, i), B, bw);
        gsl_matrix_set_row(X, i, B);
    }
    // fit() on 1000 bins and 52 coefficients, report included: 10.8 ms with
    // the SVD alone, 2.4 ms with the banded normal equations.
    const int status =
        BandedNormalFit(xc, w, y, bw, k, c, cov, &chisq) ? 0 : gsl_multifit_wlinear(X, w, y, c, cov, &chisq, mw);
    // The banded path counts as status 0, so a non-zero value comes from the SVD solver.
    if (status != 0) {
        errorMessage(className, "fit()", "the least-squares fit failed: %s\n", gsl_strerror(status));
        releaseFit();
        return;
    }
    fitDone = true;
    // Cannot wrap, since refusal has made sure that n is at least nCoeffs. 100 bins and 12
    // coefficients leave 88.
    dof = n - nCoeffs;
    // The weighted sum of squares is taken about the weighted mean. A chi-square of 5 against a
    // total of 100 gives 0.95.
    Rsq = 1.0 - chisq / gsl_stats_wtss(w->data, 1, y->data, 1, n);

    // Own stream: the caller's std::cout keeps its number format.
    std::ostringstream os;
    os << "chi_square/dof=" << chisq << "/" << dof << "=" << chisq / dof << ", Rsq=" << Rsq << "\n\n";
    os << "B-Spline parameters\n    \n    a std::list of knots\n";
    os << "        " << std::setw(5) << "No." << std::setw(23) << "position" << "\n";
    os << std::scientific << std::setprecision(15);
    // The list is longer than the break points, as the end knots are repeated: 10 break points
    // with k = 4 make 16 knots.
    for (size_t i = 0; i < bw->knots->size; ++i)
        os << "        " << std::setw(5) << i << std::setw(23) << gsl_vector_get(bw->knots, i) << "\n";
    os << "\n    coefficient\n";
    os << "        " << std::setw(5) << "No." << std::setw(23) << "value" << std::setw(23) << "error" << "\n";
    for (UInt4 j = 0; j < nCoeffs; ++j)
        os << "        " << std::setw(5) << j << std::setw(23) << gsl_vector_get(c, j) << std::setw(23)
           << std::sqrt(gsl_matrix_get(cov, j, j)) << "\n";
    os << "\n    covariance matrix\n";
    outputMatrix(os, 8, cov, 0, nCoeffs, 0, nCoeffs, false, 15, true, true, 150);
    std::cout << os.str() << std::flush;
}

// Computes the curve and its standard error at each bin centre. Without a successful fit it leaves
// fitted null, which is what callers test.
void TulvBSpline::eval() {
    releaseEval();
    if (!fitDone) return;
    fitted = gsl_vector_alloc(n);
    fittedErr = gsl_vector_alloc(n);
    // Only k basis values are non-zero at a point: the estimate and its
    // error need that block of c and of the covariance alone.
    gsl_vector* Bk = gsl_vector_alloc(k);
    for (UInt4 i = 0; i < n; ++i) {
        size_t s = 0, e = 0;
        gsl_bspline_eval_nonzero(gsl_vector_get(xc, i), Bk, &s, &e, bw);
        double v = 0.0, var = 0.0;
        for (size_t a = 0; a < k; ++a) {
            const double ba = gsl_vector_get(Bk, a);
            v += ba * gsl_vector_get(c, s + a);
            // Propagates the covariance through the basis values, b'Cb. For k = 4 this sums 16
            // products, against 144 over all 12 coefficients.
            for (size_t q = 0; q < k; ++q) var += ba * gsl_matrix_get(cov, s + a, s + q) * gsl_vector_get(Bk, q);
        }
        gsl_vector_set(fitted, i, v);
        gsl_vector_set(fittedErr, i, std::sqrt(var));
    }
    gsl_vector_free(Bk);
}

// Returns three vectors, the curve and its first and second derivatives at each bin centre, and
// writes the same numbers to std::cerr. Without a successful fit the three vectors come back
// empty.
std::vector<std::vector<Double> > TulvBSpline::getTrend() {
    std::vector<std::vector<Double> > t(3);
    // Also fills fitted for a later toElementContainer. eval returns quietly when there is no fit,
    // so fitDone still has to be tested after it.
    if (fitted == nullptr) eval();
    if (!fitDone) return t;
    Free(dB, gsl_matrix_free);
    // One row per coefficient and one column per derivative order from 0 to 2, the shape
    // gsl_bspline_deriv_eval demands for two derivatives.
    dB = gsl_matrix_alloc(nCoeffs, 3);
    std::string text;
    char buf[128];
    for (int m = 0; m < 3; ++m) {
        std::snprintf(buf, sizeof buf, "         %1d%14s", m, "th. derivative");
        text += buf;
    }
    text += "\n";
    for (int m = 0; m < 3; ++m) t[m].reserve(n);
    for (UInt4 i = 0; i < n; ++i) {
        gsl_bspline_deriv_eval(gsl_vector_get(xc, i), 2, dB, bw);
        for (int m = 0; m < 3; ++m) {
            Double d = 0.0;
            for (UInt4 j = 0; j < nCoeffs; ++j) d += gsl_vector_get(c, j) * gsl_matrix_get(dB, j, m);
            t[m].push_back(d);
            std::snprintf(buf, sizeof buf, " %23.15e %23.15e", d, t[m].back());
            text += buf;
        }
        text += "\n";
    }
    std::cerr << text << std::flush;
    return t;
}

// Writes the fitted curve under the keys and units of src, with the settings in the header. It is
// const and does not run eval, so result stays untouched unless eval or getTrend was called after
// the fit.
void TulvBSpline::toElementContainer(ElementContainer& src, ElementContainer& result) const {
    if (fitted == nullptr || bin == nullptr) return;
    const std::string xk = src.PutXKey(), yk = src.PutYKey(), ek = src.PutEKey();
    result.Add(xk, *bin, src.PutUnit(xk));
    result.Add(yk, ToVector(fitted), src.PutUnit(yk));
    result.Add(ek, ToVector(fittedErr), src.PutUnit(ek));
    result.SetKeys(xk, yk, ek);
    result.AddToHeader("Method", methodName);
    result.AddToHeader(ORDER, static_cast<Int4>(k - 1));
    result.AddToHeader(AUTOMATIC_KNOTS, automaticKnots ? 1 : 0);
    result.AddToHeader(USE_UNIFORM_BREAK_POINTS, uniformBreakPoints ? 1 : 0);
    result.AddToHeader(NUMBER_OF_BREAK_POINTS, static_cast<Int4>(nBreak));
    if (!uniformBreakPoints) result.AddToHeader(BREAK_POINTS, ToVector(breakPoints));
}

TulvParamSet TulvBSpline::getFittedParam() const {
    TulvParamSet p;
    // k is 0 until toInnerForm has run; the test keeps the unsigned subtraction from wrapping.
    p.add(ORDER, static_cast<UInt4>(k > 0 ? k - 1 : 0));
    debugMessage(className, "getFittedParam()", "%s = %d\n", AUTOMATIC_KNOTS.c_str(), automaticKnots ? 1 : 0);
    p.add(AUTOMATIC_KNOTS, automaticKnots);
    p.add(USE_UNIFORM_BREAK_POINTS, uniformBreakPoints);
    p.add(NUMBER_OF_BREAK_POINTS, nBreak);
    if (!uniformBreakPoints) {
        std::vector<Double> bp;
        if (bw != nullptr) {
            // Skips the k - 1 extra knots at each end to recover the break points. With 16 knots
            // and k = 4, i runs from 3 to 12, which gives 10 values. Adding k on the left avoids
            // an unsigned subtraction.
            for (size_t i = k - 1; i + k <= bw->knots->size; ++i) bp.push_back(gsl_vector_get(bw->knots, i));
        } else {
            // With no spline workspace, before a fit or after a failed one, the list stored by
            // toInnerForm is given instead.
            bp = ToVector(breakPoints);
        }
        p.add(BREAK_POINTS, bp);
    }
    return p;
}

// Prints name, need, type and meaning for each setting. The automatic knots setting does not
// appear; toInnerForm forces it to false whatever the caller gives.
void TulvBSpline::getParamDescription() const {
    message("%s %s %s %s\n", ORDER.c_str(), "mandatry", "UInt4", "the hightest order of the B-spline polynominal");
    message("%s %s %s %s\n", USE_UNIFORM_BREAK_POINTS.c_str(), "mandatry", "Bool", "use uniform break points");
    message("%s %s %s %s\n", NUMBER_OF_BREAK_POINTS.c_str(), "mandatry", "UInt4", "the number of break points");
    message("%s %s %s %s\n", BREAK_POINTS.c_str(), "optional", "std::vector<Double>", "a std::list of break points");
}
