// Carries one histogram with errors (the source) onto another bin grid (the
// result), either conserving the content (Binning) or as an inverse-variance
// weighted mean of the overlapping source bins (Averaging). It is the one
// re-binning engine of the core library.
//
// A one-shot worker: construct with the bin counts, SetHist once, run one of
// Binning or Averaging, read the results, destroy. The object owns copies of
// every vector it was given and its overlap lists; the references returned by
// the getters are lent and live as long as the object. A negative source
// error marks a masked bin; every result bin it feeds comes out masked.
//
// The overlap lists of the mean are made when Averaging first needs them, so
// the content-conserving path (the one of the spectrum arithmetic and ReBin)
// pays for neither their 2 M children nor their tolerance arithmetic.
#ifndef KOLTA_DOUBLEBINARRANGE_HH
#define KOLTA_DOUBLEBINARRANGE_HH

#include "core/HeaderBase.hh"
#include "core/KoltaTypes.hh"
#include "core/NeutronVector.hh"

#include <vector>

class DoubleBinArrange {
public:
    DoubleBinArrange(UInt4 SourceBinNumber, UInt4 ResultBinNumber);
    ~DoubleBinArrange();
    DoubleBinArrange(const DoubleBinArrange&) = delete;
    DoubleBinArrange& operator=(const DoubleBinArrange&) = delete;

    void SetHist(const std::vector<Double>& SourceBinBoundary, const std::vector<Double>& SourceValue,
                 const std::vector<Double>& SourceError, const std::vector<Double>& ResultBinBoundary);
    void Binning(Int4 DefaultErrorValue = 0);
    void Averaging();

    std::vector<Double>& PutResultBinMin() { return _ResultBinMin; }
    std::vector<Double>& PutResultBinMax() { return _ResultBinMax; }
    std::vector<Double> PutResultBin();
    std::vector<Double> PutResultBinVector();
    std::vector<Double>& PutResultValue() { return _ResultValue; }
    std::vector<Double>& PutResultError() { return _ResultError; }

    // True once SetHist accepted vectors long enough for the bin counts.
    Bool isSet() const { return _isSet; }

private:
    friend class DoubleBinArrangeInspector;  // tests read the overlap lists

    void MakeArray();
    void SetSourceBinBoundary(const std::vector<Double>& v);
    void SetResultBinBoundary(const std::vector<Double>& v);
    void SetSourceValue(const std::vector<Double>& v);
    void SetSourceError(const std::vector<Double>& v);
    void FormatBin();
    void _MakeOverlapLists();
    Int4 SelectOrigBin(Double x) const;
    Int4 SelectResultBin(Double x) const;
    Bool _Refused() const;

    UInt4 _SourceBinNumber;
    UInt4 _ResultBinNumber;
    std::vector<Double> _SourceBinMin;
    std::vector<Double> _SourceBinMax;
    std::vector<Double> _SourceValue;
    std::vector<Double> _SourceError;
    std::vector<Double> _ResultBinMin;
    std::vector<Double> _ResultBinMax;
    std::vector<Double> _ResultValue;
    std::vector<Double> _ResultError;
    NeutronVector<std::vector<Double>, HeaderBase>* _OverlapFraction;
    NeutronVector<std::vector<UInt4>, HeaderBase>* _OverlapIndex;
    Int4 _isAveraged;
    Int4 _isBinned;
    Bool _isSet;
    Bool _isFormatted;
};

#endif
