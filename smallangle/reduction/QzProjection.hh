// A Qx-Qy intensity map of a converted small-angle matrix: every unmasked bin
// whose wavelength and Qz lie in chosen windows is averaged into the cell of
// its Qx and Qy (zero-centred cells). Read back row by row as lists, or
// written into a new matrix of one-bin containers or an array of Qy
// histograms.
//
// The matrix is the caller's and only read; result containers are the
// caller's and receive new children they then own.
#ifndef SANSRED_QZPROJECTION_HH
#define SANSRED_QZPROJECTION_HH

#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"

#include <string>
#include <vector>

class QzProjection {
public:
    QzProjection();
    explicit QzProjection(ElementContainerMatrix* ecm);

    void Initialize();
    // Widths not above 0 are refused (the map stays as it was).
    void SetMapRange(Double qxmin, Double qxmax, Double qxw, Double qymin, Double qymax, Double qyw);
    void SetQzRange(Double a, Double b);
    void SetLambRange(Double a, Double b);
    bool AddBankId(UInt4 id);
    void ClearBankIdList() { _BankIds.clear(); }
    void Execute();
    void SetResultAsECM(ElementContainerMatrix* result);
    void SetResultAsECA(ElementContainerArray* result);
    UInt4 PutNumOfQxBin() const { return static_cast<UInt4>(_QxBins.size()); }
    UInt4 PutNumOfQyBin() const { return static_cast<UInt4>(_QyBins.size()); }
    PyObject* PutListOfIntAlongQx(UInt4 ix);
    PyObject* PutListOfErrAlongQx(UInt4 ix);

#ifndef SWIG
    static std::vector<Double> MakeBinsZeroCenter(Double min, Double max, Double width);
    const std::vector<std::vector<Double> >& PutIntensityGrid() const { return _Int; }
    const std::vector<std::vector<Double> >& PutErrorGrid() const { return _Err; }
    const std::vector<std::vector<Double> >& PutCountGrid() const { return _Cnt; }
    const std::vector<Double>& PutQxBins() const { return _QxBins; }
    const std::vector<Double>& PutQyBins() const { return _QyBins; }
#endif

private:
    ElementContainerMatrix* _ecm;
    std::vector<Double> _QxBins;
    std::vector<Double> _QyBins;
    Double _QxMin, _QxMax;
    Double _QyMin, _QyMax;
    Double _QzMin, _QzMax;
    Double _LambMin, _LambMax;
    Double _QxWidth, _QyWidth;
    std::vector<UInt4> _BankIds;
    std::vector<std::vector<Double> > _Int;
    std::vector<std::vector<Double> > _Err;
    std::vector<std::vector<Double> > _Cnt;
    std::string _MessageTag;

    void _PrintLambRange() const;
};

#endif
