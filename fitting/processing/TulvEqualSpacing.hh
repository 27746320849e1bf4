// Rebins every histogram of an array onto bins of one constant width (the
// values taken as densities), so the FFT methods can take them. One
// histogram is the resolution ("res index"), trimmed of its zero ends and
// rebinned, on bins centred on multiples of the width, unless its bins
// already have the new width.
#ifndef OPTRELL_TULVEQUALSPACING_HH
#define OPTRELL_TULVEQUALSPACING_HH

#include "fitting/processing/TulvConvolutionBase.hh"

// Has the interface of a fitting method but fits nothing: eval does the rebinning, while the fit,
// likehood and trend members are stubs. An object holds one data set at a time, which the next
// toInnerForm replaces.
class TulvEqualSpacing : public TulvMultiDataMethod, public virtual TulvConvolutionConsts,
                         public virtual TulvMessage {
public:
    // Key of the target width, which the resolution and the sources share.
    static const std::string BIN_WIDTH;
    static const std::string className;

    TulvEqualSpacing();
    ~TulvEqualSpacing() override {}

    Double likehood() override { return 0.0; }
    Bool differentiable() const override { return false; }
    Bool isMultiThreaded() const override { return false; }
    TulvParamSet setDefaultParam(ElementContainerArray& src) override;
    Bool checkParam(ElementContainerArray& src, std::vector<TulvDomain>& domains, TulvParamSet& param) override;
    void toInnerForm(ElementContainerArray& src, std::vector<TulvDomain>& domains, TulvParamSet& param) override;
    void fit() override {}
    void eval() override;
    // Writes nothing; results leave only as a whole array through toElementContainerArray.
    void toElementContainer(ElementContainerArray&, UInt4, ElementContainer&) const override {}
    void toElementContainerArray(ElementContainerArray& src, ElementContainerArray& result) const override;
    TulvParamSet getFittedParam() const override { return TulvParamSet(); }
    // Makes a new empty set on each call, which the caller has to delete.
    TulvParamSet* getLatestConvergenceStat() const override { return new TulvParamSet(); }
    std::vector<std::vector<Double> > getTrend(UInt4) override { return std::vector<std::vector<Double> >(); }
    std::vector<std::vector<Double> > getTrend() override { return std::vector<std::vector<Double> >(); }
    void getParamDescription() const override {}
    Bool isRunning() { return false; }
    void stop() {}

    // threshold is a fraction of the mean bin width, not a length on the x axis.
    Bool checkAllBinWidth(const std::vector<Double>& bins, Double threshold) const;
    // True when the mean width of bins is width within the width threshold.
    Bool sameWidth(const std::vector<Double>& bins, Double width) const;
    void importResolution(ElementContainer& src, TulvDomain& domain);
    void importSource(ElementContainer& src, TulvDomain& domain);
    void eraseZeroSequenceAtFront(std::vector<Double>& bins, std::vector<Double>& values,
                                  std::vector<Double>& errors) const;
    void eraseZeroSequenceAtBack(std::vector<Double>& bins, std::vector<Double>& values,
                                 std::vector<Double>& errors) const;
    std::vector<Double> mergeBin(const std::vector<Double>& a, const std::vector<Double>& b) const;
    Int4 indexOfBin(const std::vector<Double>& bins, Double x) const;
    // Gives -1 for an x that is not exactly one of the edges, even if it lies between two of them.
    Int4 indexOfBinBound(const std::vector<Double>& bins, Double x) const;
    void assignValueAndErr(const std::vector<Double>& bins, const std::vector<Double>& values,
                           const std::vector<Double>& errors, const std::vector<Double>& fine,
                           std::vector<Double>& fineValues, std::vector<Double>& fineErrors) const;
    // The edges of bins must all occur in fine; a new bin with an edge that is not found gets
    // value and error 0. The output vectors are cleared first, so they must not be the input ones.
    void binning(const std::vector<Double>& fine, const std::vector<Double>& fineValues,
                 const std::vector<Double>& fineErrors, const std::vector<Double>& bins,
                 std::vector<Double>& values, std::vector<Double>& errors) const;
    void extRebin(const std::vector<Double>& bins, const std::vector<Double>& values,
                  const std::vector<Double>& errors, const std::vector<Double>& newBins,
                  std::vector<Double>& newValues, std::vector<Double>& newErrors) const;
    ElementContainer* exportAsElementContainer(ElementContainer* model, const std::vector<Double>& bins,
                                               const std::vector<Double>& values,
                                               const std::vector<Double>& errors) const;

    // Largest grid a "bin width" may ask for.
    static const UInt4 MAX_BINS = 10000000;

private:
    // Position in the input array, not in the source lists below.
    UInt4 resIndex;
    // Domain part of the resolution as imported; eval trims its zero ends in place.
    std::vector<Double> resBins, resValues, resErrors;
    // Parallel lists: entry s of each belongs to the same source, counted with the resolution left
    // out.
    std::vector<std::vector<Double> > srcBins, srcValues, srcErrors;
    // Relative tolerance, read by sameWidth and by eval's test of the resolution.
    Double widthThreshold;
    Double binWidth;
    // Empty from toInnerForm until eval fills them.
    std::vector<Double> newResBins, newResValues, newResErrors;
    // Given one empty entry per source by toInnerForm and filled by eval, with the same index as
    // srcBins.
    std::vector<std::vector<Double> > newSrcBins, newSrcValues, newSrcErrors;

    static void sizeLines(const std::vector<Double>& b, const std::vector<Double>& v, const std::vector<Double>& e);
};

#endif
