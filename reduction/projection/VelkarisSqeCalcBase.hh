// What the two single-crystal projection calculators (VelkarisSqeCalc2 and
// the older VelkarisSqeCalc) share: the crystal-parameter object they own,
// the instrument geometry, the projection of a target matrix and the
// self-check around each calculator's own 4x4 matrix, the axis limits, and the slicing of projected data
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
    static const int ROTATE_AXIS_X = 0;
    static const int ROTATE_AXIS_Y = 1;
    static const int ROTATE_AXIS_Z = 2;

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

    // Each calculator's own construction of the 4x4 matrix (16 values, row r
    // giving view coordinate r from the lab frame and hw) and its inverse for
    // Q; empty with an ERROR line when refused.
    virtual std::vector<Double> MakeProjectionMatrix(std::vector<Double> latticeConst, std::vector<Double> Uvec,
                                                     std::vector<Double> Vvec, std::vector<Double> rotateSteps,
                                                     std::vector<Double> viewAxes) = 0;
    virtual std::vector<Double> QConvFromReciprocalToRealSpace(std::vector<Double> Qvec, std::vector<Double> LC,
                                                               std::vector<Double> Uv, std::vector<Double> Vv,
                                                               std::vector<Double> RS, std::vector<Double> VA) = 0;

    // Projection of every spectrum of the target with the matrix made from
    // the sample keys of its header; the matrix, empty when refused.
    std::vector<Double> Projection(std::vector<Double> viewAxes);
    bool Projection(PyObject* ax0, PyObject* ax1, PyObject* ax2, PyObject* ax3);
    bool Projection();
    // The same for spectra that carry their own "Qx", "Qy", "Qz" and "hw".
    std::vector<Double> Projection_QxQyQz(std::vector<Double> viewAxes);
    // Prints three points of a matrix of its own, projected and converted back.
    void Test();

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

    // beamFirst: the lab components reach the matrix in the order (Qz, Qx, Qy).
    VelkarisSqeCalcBase(const std::string& messageTag, bool beamFirst);
    virtual ~VelkarisSqeCalcBase();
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
    // What Projection asks of the calculator before the sample keys are read
    // (the newer one takes the geometry from the target) and the matrix it
    // makes of them (the newer one may prefer the UB matrix).
    virtual void _NoteGeometry(ElementContainerMatrix* /*ecm*/) {}
    virtual std::vector<Double> _MatrixOfKeys(const SampleKeys& k, const std::vector<Double>& viewAxes) {
        return MakeProjectionMatrix(k.lattice, k.u, k.v, k.steps, viewAxes);
    }
    // Projection's road, of the spectra (ofQ false) or of their Q vectors.
    std::vector<Double> _ProjectTarget(const std::string& op, const std::vector<Double>& viewAxes, bool ofQ);
    // Projects every spectrum of the target with M (16 values).
    void _ProjectSpectra(ElementContainerMatrix* ecm, const std::vector<Double>& M);
    // The same for spectra that carry "Qx", "Qy", "Qz" and "hw"; false when a
    // spectrum lacks them (the spectra before it stay projected).
    bool _ProjectQSpectra(ElementContainerMatrix* ecm, const std::vector<Double>& M);
    void _KeepLastMatrix(const std::vector<Double>& M);
    bool _SetViewAxesFromLists(PyObject* ax0, PyObject* ax1, PyObject* ax2, PyObject* ax3);

    // The self-check's own matrix and its printout around the projection and
    // the back conversion.
    static ElementContainerMatrix* _MakeTestMatrix();
    void _PrintTest(ElementContainerMatrix* ecm);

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
    const bool _beamFirst;
    UInt4 _numOfThreads;
    VelkarisSqeCalcXtalParams* _xtalParams;
    bool _isSetXtalParams;
    bool _hasSlice;
};

#endif
