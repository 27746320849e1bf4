/*
 * Declares the object that stands between a minimiser's flat arrays and the evaluators of the
 * single data sets. Callers set a parameter vector first and then ask for values or Jacobian rows,
 * while the indexed accessors read one data set at a time.
 */
#ifndef OPTRELL_TULVADDITIONALDATA_HH
#define OPTRELL_TULVADDITIONALDATA_HH

// The minimiser's callback data: one evaluator per data set, all given the
// same parameter vector; values and Jacobian rows are concatenated in
// data-set order. Owns the evaluators; the link array is lent by the
// argument object that made it.

#include "core/ElementContainer.hh"
#include "core/ElementContainerArray.hh"
#include "core/KoltaTypes.hh"
#include "fitting/common/TulvMessage.hh"
#include "fitting/framework/TulvDomain.hh"
#include "fitting/framework/TulvParamSet.hh"
#include "fitting/lmfit/TulvFuncEvalBase.hh"
#include "fitting/lmfit/TulvLevmarControl.hh"

#include <string>
#include <vector>

class TulvAdditionalData : public TulvMessage {
public:
    static const std::string className;

    Bool useWeight;
    // The number of series the point factors are scaled by; getNumberOfSeries counts the
    // evaluators in the list instead.
    UInt4 nSeries;
    std::vector<TulvFuncEvalBase*>* funcEvalBaseList;
    Double* linklist;

    TulvAdditionalData() : useWeight(false), nSeries(0), funcEvalBaseList(NULL), linklist(NULL) {}
    TulvAdditionalData(TulvLevmarControl& control, ElementContainer& src, TulvDomain& domain, TulvParamSet& set);
    TulvAdditionalData(TulvLevmarControl& control, ElementContainerArray& srcs, std::vector<TulvDomain>& domains,
                       TulvParamSet& set);
    ~TulvAdditionalData();
    // Copying is off because the destructor deletes the evaluators, and two copies would delete
    // them twice.
    TulvAdditionalData(const TulvAdditionalData&) = delete;
    TulvAdditionalData& operator=(const TulvAdditionalData&) = delete;

    Bool empty() const { return funcEvalBaseList != NULL && funcEvalBaseList->empty(); }
    Bool check() const;
    UInt4 getNumberOfSeries() const { return funcEvalBaseList != NULL ? static_cast<UInt4>(funcEvalBaseList->size()) : 0; }
    TulvFuncComb* getFunc(UInt4 i) const { return evaluator(i)->f; }
    UInt4 getNumberOfData(UInt4 i) const { return static_cast<UInt4>(evaluator(i)->x->size()); }
    // Points into the evaluator: the caller must not delete it or keep it longer than this object.
    std::vector<Double>* getX(UInt4 i) const { return evaluator(i)->x; }
    std::vector<Double>* getWeight(UInt4 i) const { return evaluator(i)->w; }
    // Makes a new vector on each call, unlike getX and getWeight, so the caller has to delete it.
    std::vector<Double>* getDomainBounds(UInt4 i) const { return evaluator(i)->getDomainBounds(); }

    void set(std::vector<Double>& p);
    void eval(Int4 n, Double* y);
    void evalJacobian(Int4, Int4 m, Double* jac);
    void output(UInt4 indent) const;

private:
    TulvFuncEvalBase* evaluator(UInt4 i) const;
};

#endif
