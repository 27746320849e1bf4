// What the two single-crystal projection calculators (VelkarisSqeCalc2 and
// the older VelkarisSqeCalc) share: the crystal-parameter object they own,
// the instrument geometry, the projection loop over a target matrix once its
// 4x4 matrix is known, the axis limits, and the slicing of projected data
// into a two-dimensional map that the calculator keeps until the next slice.
//
// Ownership: the target matrix is lent by the caller (ManipulatorBase) and
// never deleted; the calculator owns its crystal parameters, converters and
// slice result. Not copied; used from one thread at a time (slicing runs its
// own OpenMP team of VelkarisGetNumOfMulTh() workers, fixed at construction).
#ifndef VELKARIS_VELKARISSQECALCBASE_HH
#define VELKARIS_VELKARISSQECALCBASE_HH

#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/binning/VelkarisUnitConverter.hh"
#include "reduction/projection/VelkarisSqeCalcXtalParams.hh"

#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/ManipulatorBase.hh"
#include "core/StringTools.hh"

#include <string>
#include <vector>

class VelkarisSqeCalcBase : public ManipulatorBase<ElementContainerMatrix> {
public:
    void SetInstGeometry(std::string instType = "Direct");
    void SetDebugMode(bool _isDebugMode = true);
    bool PutDebugMode() const { return _debugMode; }
    bool isDirectGeometry() const { return _isDirectGeometry; }

    // Crystal parameters, forwarded to the owned object; each but the save
    // records its result as "parameters set".
    bool LoadXtalParam(std::string file);
    bool SaveXtalParam(std::string file);
    bool SetLatticeConstants(PyObject* LC);
    bool SetUVvector(PyObject* UV, PyObject* VV);
    bool SetRotationSteps(std::string steps);
    // Lent; stays the calculator's.
    VelkarisSqeCalcXtalParams* PutXtalParams() { return _xtalParams; }
    bool isSetXtalParams() const { return _isSetXtalParams; }

    // Minimum and maximum of each view vector over the target (eight values).
    std::vector<Double> GetAxLimit();
    PyObject* PutQRange();

    // Slicing of projected data into the kept map.
    Int4 Slice(std::vector<Double> Ax1range, std::vector<Double> Ax2range, std::vector<Double> Ax3range,
               std::vector<Double> Ax4range, std::vector<std::string> AxesType, std::vector<Double> Folding,
               bool isAverageMode = true);
    bool Slice(bool isAverageMode = true);
    bool Slice(PyObject* Ax1, PyObject* Ax2, PyObject* Ax3, PyObject* Ax4, PyObject* DiagFolding,
               bool isAverageMode = true);
    std::vector<Double> PutXArray() const { return _xArray; }
    std::vector<Double> PutYArray() const { return _yArray; }
    std::vector<Double> PutDArray() const;
    std::vector<Double> PutEArray() const;

    std::vector<Double> _LastConv3DMatrixElements;

protected:
    // Export of projected points as an event list (".txt" or ".vbin"): binned
    // into cells over four ranges, or raw, one record per point; useBinCorr
    // false takes the spectra's own intensities instead of per-bin-width ones.
    Int4 _ConvertToD4Mat(std::string filepath, std::vector<Double> ax1, std::vector<Double> ax2,
                         std::vector<Double> ax3, std::vector<Double> ax4, std::vector<Double> foldings,
                         bool isAverageMode, bool useBinCorr);
    Int4 _ConvertToD4MatRaw(std::string filepath, bool useBinCorr);
    Int4 _ConvertToD4MatStored(std::string filepath, bool isAverageMode, bool useBinCorr, bool isThickRange);

    explicit VelkarisSqeCalcBase(const std::string& messageTag);
    ~VelkarisSqeCalcBase();
    VelkarisSqeCalcBase(const VelkarisSqeCalcBase&) = delete;
    VelkarisSqeCalcBase& operator=(const VelkarisSqeCalcBase&) = delete;

    bool _ConvPyListToDoubleVect(PyObject* list, std::vector<Double>* out, UInt4 start);

    // The target when it can be projected: an ERROR line and NULL when there
    // is none, or it has no arrays, or its first array has no spectrum.
    ElementContainerMatrix* _ProjectableTarget(const std::string& op);
    // The matrix's header keys of the crystal and the rotation steps
    // (the "SampleRotatePhi" fall-back when withPhi).
    struct SampleKeys {
        std::vector<Double> lattice, u, v, ub, steps;
        std::string priority;
    };
    SampleKeys _ReadSampleKeys(ElementContainerMatrix* ecm, bool withPhi);
    // Projects every spectrum of the target with M (16 values); with
    // beamFirst the lab components are fed in the order (Qz, Qx, Qy).
    void _ProjectSpectra(ElementContainerMatrix* ecm, const std::vector<Double>& M, bool beamFirst);
    // The same for spectra that carry "Qx", "Qy", "Qz" and "hw"; false when a
    // spectrum lacks them (the spectra before it stay projected).
    bool _ProjectQSpectra(ElementContainerMatrix* ecm, const std::vector<Double>& M, bool beamFirst);
    void _KeepLastMatrix(const std::vector<Double>& M);
    bool _SetViewAxesFromLists(PyObject* ax0, PyObject* ax1, PyObject* ax2, PyObject* ax3);

    // The self-check's own matrix and its printout around the class's own
    // projection and back conversion.
    static ElementContainerMatrix* _MakeTestMatrix();
    typedef std::vector<Double> (*BackConversion)(void* self, const std::vector<Double>& q,
                                                  const std::vector<Double>& lc, const std::vector<Double>& u,
                                                  const std::vector<Double>& v);
    void _PrintTest(ElementContainerMatrix* ecm, void* self, BackConversion back);

    bool _FillSlicedArray(ElementContainerArray* eca, const std::string& binKey, const std::string& xvalKey,
                          const std::string& binUnit, const std::string& xvalUnit, const std::string& xrangeKey,
                          bool withUnits);

    StringTools* _stringTools;
    std::vector<std::vector<Double> > _dArray;
    std::vector<std::vector<Double> > _eArray;
    std::vector<Double> _xArray;
    std::vector<Double> _yArray;
    Double _maskValue;
    bool _debugMode;
    std::string _messageTag;
    VelkarisUnitConverter* _unitConverter;
    bool _isDirectGeometry;
    UInt4 _numOfThreads;
    VelkarisSqeCalcXtalParams* _xtalParams;
    bool _isSetXtalParams;
    bool _hasSlice;
};

#endif
