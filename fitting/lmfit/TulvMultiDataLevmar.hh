#ifndef OPTRELL_TULVMULTIDATALEVMAR_HH
#define OPTRELL_TULVMULTIDATALEVMAR_HH

// Damped least-squares fit of several histograms at once, each over its own
// domain with its own function list, all lists sharing one parameter vector
// (tied further by the link ids). Runs like the one-data-set method: two
// threads, results from the convergence history; owns the fit's objects and
// joins its threads on destruction.

#include "core/ElementContainer.hh"
#include "core/ElementContainerArray.hh"
#include "core/KoltaTypes.hh"
#include "fitting/common/TulvMessage.hh"
#include "fitting/framework/TulvConvergenceStat.hh"
#include "fitting/framework/TulvDomain.hh"
#include "fitting/framework/TulvMethod.hh"
#include "fitting/framework/TulvParamSet.hh"
#include "fitting/lmfit/TulvLevmarConsts.hh"
#include "fitting/lmfit/TulvLevmarMethodBase.hh"

#include <deque>
#include <string>
#include <vector>

class TulvMultiDataLevmarConsts {
public:
    static const std::string className;
    static const std::string PARTIAL_R_FACTOR;
    static const std::string PARTIAL_RESIDUAL_ERR_NORM;
};

class TulvMultiDataLevmar : public TulvLevmarConsts, public TulvLevmarMethodBase, public TulvMultiDataMethod, public TulvMessage {
public:
    static const std::string className;

    TulvMultiDataLevmar();
    virtual Double likehood() { return 0.0; }
    virtual ~TulvMultiDataLevmar();
    virtual Bool differentiable() const { return false; }
    virtual Bool isMultiThreaded() const { return true; }
    virtual TulvParamSet setDefaultParam(ElementContainerArray& src);
    virtual Bool checkParam(ElementContainerArray& src, std::vector<TulvDomain>& domains, TulvParamSet& param);
    virtual void toInnerForm(ElementContainerArray& src, std::vector<TulvDomain>& domains, TulvParamSet& param);
    virtual void fit();
    virtual Bool isFitting();
    virtual void stopFit();
    virtual void eval();
    virtual void toElementContainer(ElementContainerArray& src, UInt4 i, ElementContainer& result) const;
    virtual void toElementContainerArray(ElementContainerArray& src, ElementContainerArray& result) const;
    virtual TulvParamSet getFittedParam() const;
    virtual TulvParamSet* getLatestConvergenceStat() const;
    virtual std::vector<std::vector<Double> > getTrend(UInt4 i);
    virtual std::vector<std::vector<Double> > getTrend();
    virtual void getParamDescription() const {}

private:
    std::vector<std::vector<Double> > bins;
    std::vector<std::vector<Double> > xcs;
    std::vector<std::vector<Double> > fittedValues;
    std::vector<std::vector<Double> > fittedErrors;
};

#endif
