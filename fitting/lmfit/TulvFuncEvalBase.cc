/*
 * Turns a function sum and a fitting domain into scaled model values and scaled gradient rows.
 * Construction fixes the bin centres and one factor per point, taken from the data's errors; set
 * then supplies parameters, and the eval and gradient methods multiply what the sum returns by
 * those factors. Gradient rows also pass through followLinks, so tied parameters act as one.
 */
#include "fitting/lmfit/TulvFuncEvalBase.hh"

#include <algorithm>
#include <cmath>
#include <stdexcept>

const std::string TulvFuncEvalBase::className = "TulvFuncEvalBase";

TulvFuncEvalBase::TulvFuncEvalBase(Bool useWeights, UInt4 nSeries, std::vector<TulvFuncBase*>& funcs,
                                   ElementContainer& src, TulvDomain& domain)
    : f(new TulvFuncComb(funcs)), x(NULL), w(NULL) {
    build(useWeights, nSeries, src, domain);
}

TulvFuncEvalBase::TulvFuncEvalBase(Bool useWeights, UInt4 nSeries, std::vector<TulvFuncBase*>& funcs,
                                   ElementContainer& src, TulvDomain& domain, std::vector<Double>& linkIds)
    : f(new TulvFuncComb(funcs, "wlink", linkIds)), x(NULL), w(NULL), links(linkIds) {
    build(useWeights, nSeries, src, domain);
}

void TulvFuncEvalBase::build(Bool useWeights, UInt4 nSeries, ElementContainer& src, TulvDomain& domain) {
    bounds = domain.getBinBounds();
    x = domain.createXC();
    const UInt4 N = static_cast<UInt4>(x->size());
    const UInt4 lower = domain.getLowerBinID();
    // Errors are indexed by histogram bin and factors by point, hence lower + i below; at throws
    // if the domain runs past the errors.
    const std::vector<Double> e = src.PutE();
    w = new std::vector<Double>(N, 0.0);
    if (useWeights) {
        // The subtraction is unsigned, so N must exceed the parameter count. With N = 10, 4
        // parameters and 2 series, dof is 12, and an error of 0.5 gives the factor 1 / (3.464 *
        // 0.5) = 0.577.
        const UInt4 dof = (N - f->getNumberOfRequiredParam()) * nSeries;
        const Double s = std::sqrt(static_cast<Double>(dof));
        for (UInt4 i = 0; i < N; ++i) (*w)[i] = 1.0 / (s * e.at(lower + i));
    } else {
        Double S = 0.0;
        // One common factor for the whole domain: errors 1, 2 and 2 give S = 9, so in a single
        // series each point gets 1/3.
        for (UInt4 i = 0; i < N; ++i) S += e.at(lower + i) * e.at(lower + i);
        const Double v = 1.0 / std::sqrt(S * nSeries);
        for (UInt4 i = 0; i < N; ++i) (*w)[i] = v;
    }
}

TulvFuncEvalBase::~TulvFuncEvalBase() {
    delete w;
    delete x;
    delete f;
}

Bool TulvFuncEvalBase::check() const { return f != NULL && x != NULL && w != NULL && x->size() == w->size(); }

// An evaluator made without data has no sum, centres or factors.
void TulvFuncEvalBase::requireData(const char* func) const {
    if (!check()) throw std::runtime_error(className + "::" + func + ": made without data: no function sum or domain");
}

void TulvFuncEvalBase::set(std::vector<Double>& p) {
    requireData("set(std::vector<Double>&)");
    f->set(p);
}

std::vector<Double> TulvFuncEvalBase::eval() {
    requireData("eval()");
    std::vector<Double> v = f->eval(*x);
    for (size_t i = 0; i < v.size(); ++i) v[i] *= (*w)[i];
    return v;
}

void TulvFuncEvalBase::eval(Int4, Double* out) {
    // row is a member so that its storage can be reused between calls.
    f->evalInto(*x, row);
    for (size_t i = 0; i < row.size(); ++i) out[i] = row[i] * (*w)[i];
}

void TulvFuncEvalBase::followLinks(std::vector<Double>& g) const {
    for (size_t j = 0; j < links.size() && j < g.size(); ++j) {
        // Ids count from 1. With links {1, 1, 3} the row {2, 5, 7} becomes {7, 0, 7}: the second
        // derivative moves to the first column. Self links, ids out of range and NaN leave the
        // column as it is.
        const Double L = links[j] - 1.0;
        if (L == static_cast<Double>(j) || !(L >= 0.0) || L >= static_cast<Double>(g.size())) continue;
        g[static_cast<size_t>(L)] += g[j];
        g[j] = 0.0;
    }
}

std::vector<std::vector<Double> > TulvFuncEvalBase::gradient() {
    requireData("gradient()");
    std::vector<std::vector<Double> > g = f->gradient(*x);
    for (size_t i = 0; i < g.size(); ++i) {
        followLinks(g[i]);
        for (Double& v : g[i]) v *= (*w)[i];
    }
    return g;
}

void TulvFuncEvalBase::gradientRows(Double* out, size_t stride) {
    requireData("gradientRows(Double*, size_t)");
    if (out == NULL && stride > 0 && !x->empty())
        throw std::invalid_argument(className + "::gradientRows(Double*, size_t): no array to write the rows to");
    for (size_t i = 0; i < x->size(); ++i) {
        f->gradientInto((*x)[i], row);
        followLinks(row);
        // Links are folded in over the full row before it is cut to stride, and columns beyond the
        // row's own length are not written.
        const size_t k = std::min(row.size(), stride);
        for (size_t j = 0; j < k; ++j) out[i * stride + j] = row[j] * (*w)[i];
    }
}

void TulvFuncEvalBase::evalJacobi(Int4, Double* out) { gradientRows(out, getNumberOfParam()); }
