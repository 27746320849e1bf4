#ifndef OPTRELL_TULVNEWLEVMAR_HH
#define OPTRELL_TULVNEWLEVMAR_HH

// Damped least-squares fit of a function sum to one histogram over a domain.
// `fit` returns at once; the minimisation and the console report run in two
// threads of their own, and the results are read from the convergence
// history once `isFitting` is false. The method owns the fit's immutables,
// queues, command and threads; the histograms and function objects stay the
// caller's. The destructor stops a running fit and waits for both threads.

#include "core/ElementContainer.hh"
#include "core/KoltaTypes.hh"
#include "fitting/common/TulvMessage.hh"
#include "fitting/framework/TulvConvergenceStat.hh"
#include "fitting/framework/TulvDomain.hh"
#include "fitting/framework/TulvFitCommand.hh"
#include "fitting/framework/TulvMethod.hh"
#include "fitting/framework/TulvParamSet.hh"
#include "fitting/lmfit/TulvLevmarConsts.hh"
#include "fitting/lmfit/TulvLevmarMethodBase.hh"

#include <deque>
#include <string>
#include <vector>

class TulvNewLevmar : public TulvLevmarConsts, public TulvLevmarMethodBase, public TulvMethod, public TulvMessage {
public:
    static const std::string className;

    TulvNewLevmar();
    virtual Double likehood() { return 0.0; }
    virtual ~TulvNewLevmar();
    virtual TulvParamSet setDefaultParam(ElementContainer& src);
    virtual Bool checkParam(ElementContainer& src, TulvDomain& domain, TulvParamSet& param);
    virtual void toInnerForm(ElementContainer& src, TulvDomain& domain, TulvParamSet& param);
    virtual void fit();
    virtual void eval();
    virtual std::vector<std::vector<Double> > getTrend();
    virtual void toElementContainer(ElementContainer& src, ElementContainer& result) const;
    virtual TulvParamSet getFittedParam() const;
    virtual void getParamDescription() const {}
    virtual Bool differentiable() const { return false; }
    virtual Bool isMultiThreaded() const { return true; }
    virtual Bool isFitting();
    virtual void stopFit();
    virtual TulvParamSet* getLatestConvergenceStat() const;

private:
    std::vector<Double> bin;
    std::vector<Double> xc;
    std::vector<Double> fittedValues;
    std::vector<Double> fittedErrors;
};

#endif
