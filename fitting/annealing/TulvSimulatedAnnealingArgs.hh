// Settings, data and running state of one simulated-annealing run: checks a
// parameter set, copies what the run needs into its own fields, owns the
// run's random generator and turns the outcome back into a parameter set.
// The model functions are shared, never deleted here. The fields that the
// run thread writes and the caller reads are guarded by `mutex`.
#ifndef OPTRELL_TULVSIMULATEDANNEALINGARGS_HH
#define OPTRELL_TULVSIMULATEDANNEALINGARGS_HH

#include "core/ElementContainer.hh"
#include "core/ElementContainerArray.hh"
#include "core/KoltaTypes.hh"
#include "fitting/annealing/TulvSimulatedAnnealingConsts.hh"
#include "fitting/common/TulvMessage.hh"
#include "fitting/framework/TulvDomain.hh"
#include "fitting/framework/TulvParamSet.hh"
#include "fitting/functions/TulvFuncBase.hh"

#include <gsl/gsl_rng.h>
#include <gsl/gsl_siman.h>

#include <mutex>
#include <string>
#include <vector>

class TulvSimulatedAnnealingArgs : public TulvMessage {
public:
    static const std::string className;
    enum CHI2MODE { WEIGHTED = 0, RELATIVE = 1, LOGARITHMIC = 2, UNWEIGHTED = 3 };

    TulvSimulatedAnnealingArgs();
    ~TulvSimulatedAnnealingArgs();
    TulvSimulatedAnnealingArgs(const TulvSimulatedAnnealingArgs&) = delete;
    TulvSimulatedAnnealingArgs& operator=(const TulvSimulatedAnnealingArgs&) = delete;

    TulvParamSet setDefaultParam(ElementContainer& src);
    Bool checkParam(ElementContainer& src, TulvDomain& domain, TulvParamSet& set);
    Bool checkParam(ElementContainerArray& src, std::vector<TulvDomain>& domains, TulvParamSet& set);
    Bool checkConstrainType(TulvParamSet& set);
    Bool checkUseDataWeights(TulvParamSet& set);
    Bool checkNumberOfFittingParam(TulvParamSet& set);
    Bool checkBoxies(TulvParamSet& set);
    Int4 getConstrain(TulvParamSet& set);
    UInt4 setNumberOfFittingParam(TulvParamSet& set);
    UInt4 setNumberOfRequiredParam(TulvParamSet& set);
    std::vector<TulvFuncBase*> setFuncList(TulvParamSet& set);
    std::vector<std::vector<TulvFuncBase*> > setFuncMatrix(TulvParamSet& set);
    void toInnerForm(const TulvParamSet& set);
    void toInnerForm(ElementContainer& src, TulvDomain& domain, TulvParamSet& set);
    void toInnerForm(ElementContainerArray& src, std::vector<TulvDomain>& domains, TulvParamSet& set);
    TulvParamSet getBestParam() const;
    void SetCurParam(Double* values, Int4 n);
    void SetCurParamBest();

    std::vector<TulvFuncBase*> funcList;
    std::vector<std::vector<TulvFuncBase*> > funcMatrix;
    UInt4 numFitParam;
    std::vector<Int4> numPoints;
    std::vector<Double> initialParam;
    std::vector<Double> currentParam;
    Int4 numData;
    std::vector<std::vector<Double> > yValues;
    std::vector<std::vector<Double> > errors;
    std::vector<std::vector<Double> > xValues;
    std::vector<std::vector<Double> > binCentres;
    std::vector<Double> bestParam;
    std::vector<std::vector<Double> > fittedCurves;
    Int4 evalCount;
    Double bestChi2;
    std::vector<Double> lowerBounds;
    std::vector<Double> upperBounds;
    Int4 constrain;
    Bool useDataWeights;
    UInt4 outputInterval;
    gsl_rng* rng;
    gsl_siman_params_t schedule;
    CHI2MODE chi2Mode;

    mutable std::mutex mutex;

private:
    void fillData(UInt4 i, ElementContainer& ec);
};

#endif
