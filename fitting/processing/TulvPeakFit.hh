// Fit one histogram (TulvPeakFit) or several (TulvMultiDataPeakFit) with sums
// of model functions over a fitting method whose fit may run in a thread of
// its own. execute checks, prepares, fits, waits (asking the method once a
// second) and evaluates; fit, isFitting, stopFit and eval give the same steps
// without blocking. Deleting an operation while its fit runs stops the fit
// and waits for it. When the check of execute refuses the settings, reading
// the results later raises an error that names the refusal.
#ifndef OPTRELL_TULVPEAKFIT_HH
#define OPTRELL_TULVPEAKFIT_HH

#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"
#include "fitting/processing/TulvMultiDataOperationBase.hh"
#include "fitting/processing/TulvSmoothing.hh"

class TulvPeakFit : public virtual TulvOperationBase {
public:
    static const std::string className;
    static const std::string FUNCTIONS;
    static const std::string PARAMETER_VALUES;
    static const std::string PARAM_ERRORS;
    static const std::string CORRECTION;
    static const std::string CORRECTION_VALUE;

    TULV_SINGLE_OPERATION_CTORS(TulvPeakFit)
    ~TulvPeakFit() override;

    Double chiSq() override { return 0.0; }
    void execute() override;
    ElementContainer getResult() override;

    void fit();
    Bool isFitting();
    void stopFit();
    void eval();
    TulvParamSet* getLatestConvergenceStat() const;
    ElementContainerArray getResultComponents();
};

class TulvMultiDataPeakFit : public TulvMultiDataOperationBase {
public:
    static const std::string className;

    TULV_OPERATION_CTORS(TulvMultiDataPeakFit, TulvMultiDataOperationBase, ElementContainerArray, TulvMultiDataMethod)
    ~TulvMultiDataPeakFit() override;

    Double chiSq() override { return 0.0; }
    void execute() override;
    ElementContainerArray getResult() override;
    ElementContainer getResult(UInt4 i) override;

    void fit();
    Bool isFitting();
    void stopFit();
    void eval();
    TulvParamSet* getLatestConvergenceStat() const;
    ElementContainerArray getResultComponents(UInt4 i);
    ElementContainerMatrix getResultComponents();
};

#endif
