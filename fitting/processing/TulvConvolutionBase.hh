// Settings shared by the FFT convolution methods and the equal-spacing
// rebinning, and the multi-data base of the FFT methods: one histogram of the
// array is the resolution ("res index"), the others are sources, grouped by
// their number of values; every histogram must have bins of constant width.
#ifndef OPTRELL_TULVCONVOLUTIONBASE_HH
#define OPTRELL_TULVCONVOLUTIONBASE_HH

#include "core/ElementContainerArray.hh"
#include "core/KoltaTypes.hh"
#include "fitting/common/TulvMessage.hh"
#include "fitting/framework/TulvDomain.hh"
#include "fitting/framework/TulvMethod.hh"
#include "fitting/framework/TulvParamSet.hh"

#include <map>
#include <string>
#include <vector>

class TulvConvolutionConsts {
public:
    enum { LINEAR = 0, CYCLIC = 1 };
    static const std::string CONVOLUTION_TYPE;
    static const std::string ConvolutionTypeStr[2];
    static const Int4 DEFAULT_CONVOLUTION_TYPE;
    static const std::string RES_INDEX;
    static const UInt4 DEFAULT_RES_INDEX;
    static const std::string WIDTH_THRESHOLD;
    static const Double DEFAULT_WIDTH_THRESHOLD;

    TulvConvolutionConsts() {}
    virtual ~TulvConvolutionConsts() {}
};

class TulvConvolutionBase : public virtual TulvMultiDataMethod,
                            public virtual TulvConvolutionConsts,
                            public virtual TulvMessage {
public:
    static const std::string className;

    TulvConvolutionBase();
    explicit TulvConvolutionBase(const std::string& methodName);

    virtual void setDefaultConvolutionType(TulvParamSet& param) = 0;
    virtual Bool checkConvolutionType(TulvParamSet& param) = 0;
    void toElementContainer(ElementContainerArray& src, UInt4 i, ElementContainer& result) const override;
    ~TulvConvolutionBase() override {}
    Bool differentiable() const override { return false; }
    Bool isMultiThreaded() const override { return false; }
    TulvParamSet setDefaultParam(ElementContainerArray& src) override;
    Bool checkParam(ElementContainerArray& src, std::vector<TulvDomain>& domains, TulvParamSet& param) override;
    void toInnerForm(ElementContainerArray& src, std::vector<TulvDomain>& domains, TulvParamSet& param) override;
    void eval() override = 0;
    void toElementContainerArray(ElementContainerArray& src, ElementContainerArray& result) const override;

    Bool checkBinWidth(const std::vector<Double>& bins, Double threshold);
    // No histogram: std::invalid_argument, nothing changed.
    void importRes(ElementContainer* res, TulvDomain& domain);
    void importSrc(ElementContainerArray& src);
    // Index of the resolution's value at zero shift: the bin of its own x
    // axis that holds x = 0 (a boundary at 0 counts for the bin after it), or
    // the point nearest 0 when x holds one value per y. May lie outside the
    // values when the axis does not reach 0.
    long zeroShiftIndex() const;
    // True when source s's x axis runs the other way than the resolution's
    // (one ascends, the other descends): its bins meet the resolution's
    // shifts in mirrored order.
    Bool runsAgainstResolution(UInt4 s) const;

protected:
    UInt4 resIndex;
    std::map<UInt4, std::vector<UInt4> > lengthGroups;
    std::vector<Double> resX, resY, resE;
    std::vector<std::vector<Double> > srcXList, srcYList, srcEList;
    // A result's x is its source's x (srcXList).
    std::vector<std::vector<Double> > resultYList, resultEList;
};

#endif
