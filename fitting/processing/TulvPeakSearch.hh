// Finds the peaks and shoulders of one histogram from the trend (smoothed
// value, first and second derivative) of a smoothing method: sign changes of
// the derivatives between neighbouring points, bounded where the smoothed
// curve falls to half the height. A trend of one point per source bin reads
// the source's bin boundaries; one of a point per domain bin reads the
// domain's.
#ifndef OPTRELL_TULVPEAKSEARCH_HH
#define OPTRELL_TULVPEAKSEARCH_HH

#include "fitting/framework/TulvPeakData.hh"
#include "fitting/processing/TulvSmoothing.hh"

#include <vector>

class TulvPeakSearch : public virtual TulvOperationBase {
public:
    typedef std::vector<std::vector<Double> > Trend;
    static const std::string className;
    TULV_SINGLE_OPERATION_CTORS(TulvPeakSearch)
    ~TulvPeakSearch() override {}

    Double chiSq() override { return 0.0; }
    void execute() override;
    TulvPeakData getPeaks() const { return peaks; }

    Double searchHalfHeightInIncreaseRegion(const Trend& t, std::vector<Double> x, UInt4 k, Double h) const;
    Double searchHalfHeightInDecreaseRegion(const Trend& t, std::vector<Double> x, UInt4 k, Double h) const;

    // A point index outside a vector raises std::out_of_range.
    Bool isPeak(const Trend& t, UInt4 j) const;
    Bool isSholderInIncreaseRegion(const Trend& t, UInt4 j) const;
    Bool isSholderInDecreaseRegion(const Trend& t, UInt4 j) const;
    Bool isHalfHeightInIncreaseRegion(const Trend& t, UInt4 j, Double h) const;
    Bool isHalfHeightInDecreaseRegion(const Trend& t, UInt4 j, Double h) const;
    Bool isHigherValley(const Trend& t, UInt4 j, Double h) const;
    Bool isHigherSholderInIncreaseRegion(const Trend& t, UInt4 j, Double h) const;
    Bool isHigherSholderInDecreaseRegion(const Trend& t, UInt4 j, Double h) const;
    Bool isHigherEndInIncreaseRegion(const Trend& t, UInt4 j, Double h) const;
    Bool isHigherEndInDecreaseRegion(const Trend& t, UInt4 j, Double h) const;

    // The peak list of one trend over the bin boundaries x (n + 1 values).
    TulvPeakData search(const Trend& t, const std::vector<Double>& x) const;

private:
    TulvPeakData peaks;
};

#endif
