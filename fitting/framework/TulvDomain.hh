// The run of bins of one histogram that a method works on. Keeps its own
// copy of the histogram's bin boundaries (srcBin); later changes to the
// histogram reach the domain only through setSource. Heap results (vectors,
// GSL vectors) belong to the caller.
#ifndef OPTRELL_TULVDOMAIN_HH
#define OPTRELL_TULVDOMAIN_HH

#include "core/ElementContainer.hh"
#include "core/KoltaTypes.hh"
#include "fitting/common/TulvMessage.hh"

#include <gsl/gsl_vector.h>

#include <string>
#include <vector>

// The range is held as a first bin and the boundary that closes the last bin, so it works as a
// half-open run of bins. With lowerBinID 3 and upperBinBoundID 7 the domain has 4 bins, 3 to 6,
// and the boundaries 3 to 7.
class TulvDomain : public TulvMessage {
public:
    enum BoundsType { CC = 0, CO = 1, OC = 2, OO = 3 };

    TulvDomain();
    explicit TulvDomain(ElementContainer& src);
    TulvDomain(ElementContainer& src, const Double lower, const Double upper);
    TulvDomain(ElementContainer& src, const UInt4 first, const UInt4 last);
    TulvDomain(ElementContainer& src, const Double lower, const Double upper, const BoundsType t);
    TulvDomain(ElementContainer& src, const UInt4 first, const UInt4 last, const BoundsType t);
    TulvDomain(const TulvDomain& other) = default;
    TulvDomain operator=(const TulvDomain& other);

    void set(ElementContainer& src, const Double lower, const Double upper);
    void set(ElementContainer& src, const UInt4 first, const UInt4 last);
    void set(ElementContainer& src, const Double lower, const Double upper, const BoundsType t);
    void set(ElementContainer& src, const UInt4 first, const UInt4 last, const BoundsType t);

    void setSource(ElementContainer& src);
    void setBinRange(const UInt4 first, const UInt4 last);
    void setBinBoundRange(const UInt4 first, const UInt4 last);
    // UInt4 arguments are bin numbers, while Double arguments choose the overload below. Plain int
    // arguments convert equally well to both, so such a call is ambiguous and does not compile.
    void setRange(const UInt4 first, const UInt4 last) { setBinRange(first, last); }
    void setRange(const Double lower, const Double upper);
    // Changes the stored type alone; a range that is already set keeps its two indices.
    void setType(const BoundsType t) { type = t; }
    void setLowerBoundID(const UInt4 lower);
    void setUpperBoundID(const UInt4 upper);
    void setLowerBound(const Double v);
    void setUpperBound(const Double v);

    UInt4 getNumberOfBin() const { return upperBinBoundID - lowerBinID; }
    UInt4 getLowerBoundID() const { return lowerBinID; }
    UInt4 getLowerBinID() const { return lowerBinID; }
    UInt4 getLowerBinBoundID() const { return lowerBinID; }
    // Gives the last bin, 6 in the example above, and not a boundary index; that one comes from
    // getUpperBinBoundID. The subtraction is unsigned, so an upperBinBoundID of 0 would wrap to
    // the largest UInt4.
    UInt4 getUpperBoundID() const { return upperBinBoundID - 1; }
    UInt4 getUpperBinID() const { return upperBinBoundID - 1; }
    UInt4 getUpperBinBoundID() const { return upperBinBoundID; }
    std::vector<UInt4>* getBinIDs() const;
    std::vector<UInt4>* getBinBoundIDs() const;
    Double getLowerBound() const { return srcBin.at(lowerBinID); }
    // Reads the entry that closes the last bin, so srcBin needs one entry more than there are bins
    // up to there; at throws std::out_of_range when srcBin is too short or empty.
    Double getUpperBound() const { return srcBin.at(upperBinBoundID); }
    Double getWidth() const { return getUpperBound() - getLowerBound(); }
    std::vector<Double> getBinBounds() const;
    BoundsType getType() const { return type; }

    // Bisections over srcBin; both need at least two boundaries.
    UInt4 nearest(const Double v) const;
    UInt4 section_search(const Double v) const;

    void addToHeaderOfResult(const std::string& key, ElementContainer& result);

    std::vector<Double>* getBin() const;
    std::vector<Double>* createXC() const;
    std::vector<Double>* getXL() const;
    std::vector<Double>* getXU() const;
    std::vector<Double>* createDividingPoints(const Double r) const;
    gsl_vector* getBinAsGslVector() const;
    gsl_vector* createXCAsGslVector() const;
    gsl_vector* getXLAsGslVector() const;
    gsl_vector* getXUAsGslVector() const;
    gsl_vector* createDividingPointsAsGslVector(const Double r) const;

private:
    void requireBins(const char* func) const;
    UInt4 checkedBins() const;

    UInt4 lowerBinID;
    // Index into srcBin, one more than the last bin. It must not fall below lowerBinID, because
    // getNumberOfBin subtracts unsigned values.
    UInt4 upperBinBoundID;
    BoundsType type;
    std::vector<Double> srcBin;
};

#endif
