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

    TulvConvDeconv() : TulvMultiDataOperationBase() {}
    explicit TulvConvDeconv(ElementContainerArray* src) : TulvMultiDataOperationBase(src) {}
    TulvConvDeconv(ElementContainerArray* src, TulvMultiDataMethod* m) : TulvMultiDataOperationBase(src, m) {}
    TulvConvDeconv(ElementContainerArray* src, const TulvMethodType& t) : TulvMultiDataOperationBase(src, t) {}
    TulvConvDeconv(ElementContainerArray* src, const std::string& n) : TulvMultiDataOperationBase(src, n) {}
    TulvConvDeconv(ElementContainerArray* src, TulvMultiDataMethod* m, Double lower, Double upper)
        : TulvMultiDataOperationBase(src, m, lower, upper) {}
    TulvConvDeconv(ElementContainerArray* src, const TulvMethodType& t, Double lower, Double upper)
        : TulvMultiDataOperationBase(src, t, lower, upper) {}
    TulvConvDeconv(ElementContainerArray* src, const std::string& n, Double lower, Double upper)
        : TulvMultiDataOperationBase(src, n, lower, upper) {}
    TulvConvDeconv(ElementContainerArray* src, TulvMultiDataMethod* m, UInt4 first, UInt4 last)
        : TulvMultiDataOperationBase(src, m, first, last) {}
    TulvConvDeconv(ElementContainerArray* src, const TulvMethodType& t, UInt4 first, UInt4 last)
        : TulvMultiDataOperationBase(src, t, first, last) {}
    TulvConvDeconv(ElementContainerArray* src, const std::string& n, UInt4 first, UInt4 last)
        : TulvMultiDataOperationBase(src, n, first, last) {}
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
    TulvConvDeconvPre() : TulvConvDeconv() {}
    explicit TulvConvDeconvPre(ElementContainerArray* src) : TulvConvDeconv(src) {}
    TulvConvDeconvPre(ElementContainerArray* src, TulvMultiDataMethod* m) : TulvConvDeconv(src, m) {}
    TulvConvDeconvPre(ElementContainerArray* src, const TulvMethodType& t) : TulvConvDeconv(src, t) {}
    TulvConvDeconvPre(ElementContainerArray* src, const std::string& n) : TulvConvDeconv(src, n) {}
    TulvConvDeconvPre(ElementContainerArray* src, TulvMultiDataMethod* m, Double lower, Double upper)
        : TulvConvDeconv(src, m, lower, upper) {}
    TulvConvDeconvPre(ElementContainerArray* src, const TulvMethodType& t, Double lower, Double upper)
        : TulvConvDeconv(src, t, lower, upper) {}
    TulvConvDeconvPre(ElementContainerArray* src, const std::string& n, Double lower, Double upper)
        : TulvConvDeconv(src, n, lower, upper) {}
    TulvConvDeconvPre(ElementContainerArray* src, TulvMultiDataMethod* m, UInt4 first, UInt4 last)
        : TulvConvDeconv(src, m, first, last) {}
    TulvConvDeconvPre(ElementContainerArray* src, const TulvMethodType& t, UInt4 first, UInt4 last)
        : TulvConvDeconv(src, t, first, last) {}
    TulvConvDeconvPre(ElementContainerArray* src, const std::string& n, UInt4 first, UInt4 last)
        : TulvConvDeconv(src, n, first, last) {}
    ~TulvConvDeconvPre() override {}
};

#endif
