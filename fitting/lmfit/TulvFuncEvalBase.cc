#include "fitting/lmfit/TulvFuncEvalBase.hh"

#include <cmath>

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
    const std::vector<Double> e = src.PutE();
    w = new std::vector<Double>(N, 0.0);
    if (useWeights) {
        const UInt4 dof = (N - f->getNumberOfRequiredParam()) * nSeries;
        const Double s = std::sqrt(static_cast<Double>(dof));
        for (UInt4 i = 0; i < N; ++i) (*w)[i] = 1.0 / (s * e.at(lower + i));
    } else {
        Double S = 0.0;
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

void TulvFuncEvalBase::set(std::vector<Double>& p) { f->set(p); }

std::vector<Double> TulvFuncEvalBase::eval() {
    std::vector<Double> v = f->eval(*x);
    for (size_t i = 0; i < v.size(); ++i) v[i] *= (*w)[i];
    return v;
}

void TulvFuncEvalBase::eval(Int4, Double* out) {
    const std::vector<Double> v = eval();
    for (size_t i = 0; i < v.size(); ++i) out[i] = v[i];
}

std::vector<std::vector<Double> > TulvFuncEvalBase::gradient() {
    std::vector<std::vector<Double> > g = f->gradient(*x);
    for (size_t i = 0; i < g.size(); ++i) {
        std::vector<Double>& row = g[i];
        for (size_t j = 0; j < links.size() && j < row.size(); ++j) {
            const Double L = links[j] - 1.0;
            if (L == static_cast<Double>(j) || !(L >= 0.0) || L >= static_cast<Double>(row.size())) continue;
            row[static_cast<size_t>(L)] += row[j];
            row[j] = 0.0;
        }
        for (Double& v : row) v *= (*w)[i];
    }
    return g;
}

void TulvFuncEvalBase::evalJacobi(Int4, Double* out) {
    const std::vector<std::vector<Double> > g = gradient();
    const size_t r = getNumberOfParam();
    for (size_t i = 0; i < g.size(); ++i)
        for (size_t j = 0; j < g[i].size() && j < r; ++j) out[i * r + j] = g[i][j];
}
