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

private:
    // Why the check of the last execute refused the settings; empty when it
    // passed. A later read of the results names it.
    std::string refusal;
};

class TulvMultiDataPeakFit : public TulvMultiDataOperationBase {
public:
    static const std::string className;

    TulvMultiDataPeakFit() : TulvMultiDataOperationBase() {}
    explicit TulvMultiDataPeakFit(ElementContainerArray* src) : TulvMultiDataOperationBase(src) {}
    TulvMultiDataPeakFit(ElementContainerArray* src, TulvMultiDataMethod* m) : TulvMultiDataOperationBase(src, m) {}
    TulvMultiDataPeakFit(ElementContainerArray* src, const TulvMethodType& t) : TulvMultiDataOperationBase(src, t) {}
    TulvMultiDataPeakFit(ElementContainerArray* src, const std::string& n) : TulvMultiDataOperationBase(src, n) {}
    TulvMultiDataPeakFit(ElementContainerArray* src, TulvMultiDataMethod* m, Double lower, Double upper)
        : TulvMultiDataOperationBase(src, m, lower, upper) {}
    TulvMultiDataPeakFit(ElementContainerArray* src, const TulvMethodType& t, Double lower, Double upper)
        : TulvMultiDataOperationBase(src, t, lower, upper) {}
    TulvMultiDataPeakFit(ElementContainerArray* src, const std::string& n, Double lower, Double upper)
        : TulvMultiDataOperationBase(src, n, lower, upper) {}
    TulvMultiDataPeakFit(ElementContainerArray* src, TulvMultiDataMethod* m, UInt4 first, UInt4 last)
        : TulvMultiDataOperationBase(src, m, first, last) {}
    TulvMultiDataPeakFit(ElementContainerArray* src, const TulvMethodType& t, UInt4 first, UInt4 last)
        : TulvMultiDataOperationBase(src, t, first, last) {}
    TulvMultiDataPeakFit(ElementContainerArray* src, const std::string& n, UInt4 first, UInt4 last)
        : TulvMultiDataOperationBase(src, n, first, last) {}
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

private:
    std::string refusal;  // as in TulvPeakFit
};

#endif
