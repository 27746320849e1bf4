// Operations that run the FFT convolution, deconvolution and equal-spacing
// rebinning over an array of histograms. TulvConvDeconvPre is the same
// operation under another name. Until an execute succeeds the results are
// the source array's header alone.
#ifndef OPTRELL_TULVCONVDECONV_HH
#define OPTRELL_TULVCONVDECONV_HH

#include "core/ElementContainerMatrix.hh"
#include "fitting/processing/TulvMultiDataOperationBase.hh"

class TulvConvDeconv : public TulvMultiDataOperationBase {
public:
    static const std::string className;

    TULV_OPERATION_CTORS(TulvConvDeconv, TulvMultiDataOperationBase, ElementContainerArray, TulvMultiDataMethod)
    ~TulvConvDeconv() override {}

    Double chiSq() override { return 0.0; }
    void execute() override;
    ElementContainerArray getResult() override;
    ElementContainer getResult(UInt4 i) override;

    void fit() { execute(); }
    Bool isFitting() { return false; }
    void stopFit() {}
    ElementContainerMatrix getResultComponents() { return ElementContainerMatrix(); }
    ElementContainerArray getResultComponents(UInt4 i);
    TulvParamSet* getLatestConvergenceStat() { return new TulvParamSet(); }

protected:
    Bool executed = false;
};

class TulvConvDeconvPre : public TulvConvDeconv {
public:
    static const std::string className;
    TULV_OPERATION_CTORS(TulvConvDeconvPre, TulvConvDeconv, ElementContainerArray, TulvMultiDataMethod)
    ~TulvConvDeconvPre() override {}
};

#endif
