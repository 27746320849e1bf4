#ifndef OPTRELL_TULVFUNCEVALBASE_HH
#define OPTRELL_TULVFUNCEVALBASE_HH

// One function sum over one fitting domain, evaluated at the domain's bin
// centres with every value and gradient row multiplied by its point factor,
// so the minimiser sees scaled residuals. Owns the sum, the centres and the
// factors (the model functions inside the sum stay the caller's).

#include "core/ElementContainer.hh"
#include "core/KoltaTypes.hh"
#include "fitting/common/TulvMessage.hh"
#include "fitting/framework/TulvDomain.hh"
#include "fitting/functions/TulvFuncComb.hh"

#include <string>
#include <vector>

class TulvFuncEvalBase : public TulvMessage {
public:
    static const std::string className;

    TulvFuncComb* f;
    std::vector<Double> bounds;
    std::vector<Double>* x;
    std::vector<Double>* w;

    TulvFuncEvalBase() : f(NULL), x(NULL), w(NULL) {}
    TulvFuncEvalBase(Bool useWeights, UInt4 nSeries, std::vector<TulvFuncBase*>& funcs, ElementContainer& src,
                     TulvDomain& domain);
    TulvFuncEvalBase(Bool useWeights, UInt4 nSeries, std::vector<TulvFuncBase*>& funcs, ElementContainer& src,
                     TulvDomain& domain, std::vector<Double>& linkIds);
    ~TulvFuncEvalBase();
    TulvFuncEvalBase(const TulvFuncEvalBase&) = delete;
    TulvFuncEvalBase& operator=(const TulvFuncEvalBase&) = delete;

    Bool check() const;
    // set, eval(), gradient() and gradientRows of an evaluator made
    // without data: std::runtime_error.
    void set(std::vector<Double>& p);
    std::vector<Double> eval();
    void eval(Int4, Double* out);
    // Rows follow the links: a follower's column is 0 and the parameter it
    // follows carries the sum of both derivatives.
    std::vector<std::vector<Double> > gradient();
    void evalJacobi(Int4, Double* out);
    // The rows of gradient() written to out, row i at out + i * stride, at
    // most stride values each: no vector per point.
    void gradientRows(Double* out, size_t stride);
    std::vector<Double>* getDomainBounds() const { return new std::vector<Double>(bounds); }
    UInt4 getNumberOfParam() const { return f != NULL ? f->getNumberOfRequiredParam() : 0; }

private:
    void requireData(const char* func) const;
    void build(Bool useWeights, UInt4 nSeries, ElementContainer& src, TulvDomain& domain);
    void followLinks(std::vector<Double>& row) const;
    std::vector<Double> links;
    std::vector<Double> row;  // values or one gradient row, reused from call to call
};

#endif
