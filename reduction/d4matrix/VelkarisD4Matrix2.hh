// The in-memory four-dimensional matrix: the reduced histograms of one single
// crystal measured at many rotation angles, one record per angle (or per case
// of a continuous rotation) in its record group, with the parameters that
// later projection, slicing and export read. The parameters live in the inner
// header `_HH`, the crystal parameters `_XP` and the parameter block `_TP`;
// `MakeXmlStringFromHeader` turns them into the text the binary file keeps.
//
// Ownership: the matrix owns its group (which owns the records), its inner
// header, `_st`, `_XP` and `_TP`, and replaces all of them on `ResetD4mat`.
// Pointers handed out (`PutD4matPointer`, `PutTreatD4Mat2XmlParams`) are lent
// until the next call that rebuilds the member; a record of the group is lent
// until the record list changes. Used from one thread at a time; the
// continuous-rotation imports run their own team, whose iterations each
// write one record slot.
#ifndef VELKARIS_VELKARISD4MATRIX2_HH
#define VELKARIS_VELKARISD4MATRIX2_HH

#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/HeaderBase.hh"
#include "core/StringTools.hh"
#include "reduction/d4matrix/D4MatGroup.hh"
#include "reduction/d4matrix/D4MatOne.hh"
#include "reduction/d4matrix/TreatD4Matrix2XmlParams.hh"
#include "reduction/projection/VelkarisSqeCalcXtalParams.hh"

#include <string>
#include <vector>

class VelkarisEventDataConverterNodrik;
class VelkarisEventDataMonitorNodrik;

class VelkarisD4Matrix2 {
public:
    VelkarisD4Matrix2();
    ~VelkarisD4Matrix2();
    VelkarisD4Matrix2(const VelkarisD4Matrix2&) = delete;
    VelkarisD4Matrix2& operator=(const VelkarisD4Matrix2&) = delete;

    void ResetD4mat();

    // Crystal parameters.
    Int4 SetCrystalParametersToHeader(HeaderBase* head, std::vector<Double> LatticeConsts, std::vector<Double> Uvec,
                                      std::vector<Double> Vvec, std::vector<Double> Rvec);
    bool SetCrystalParametersFromInnerHead(ElementContainerMatrix* ecm, Double phi = 0.0);
    bool SetD4MatSampleInfo(std::vector<Double> LatticeConsts, std::vector<Double> Uvec, std::vector<Double> Vvec,
                            std::vector<Double> Rvec);
    bool SetD4MatSampleInfo(PyObject* LatticeConsts, PyObject* Uvec, PyObject* Vvec, PyObject* Rvec);

    // Mode and run number.
    bool SetD4MatMode(UInt4 mode);
    bool SetD4MatRunNo(Int4 runNo);
    void SetD4MatContinousMode() { SetD4MatMode(0); }

    // Data-reduction settings.
    bool SetD4MatDataReductionInfo(std::vector<Double> dataRedParam);
    bool SetD4MatDataReductionInfo(PyObject* dataRedParam);
    bool SetD4MatDataReductionOptions(std::string maskInfo, Double normFactor, std::string timeIndepBack = "",
                                      std::string detEffi = "", std::string script = "");
    bool SetD4MatDataReductionContinuosAddRunNo(UInt4 runNo, Double startAngle);
    void SetD4MatDataReductionContinuosClearRunNo();
    bool SetD4MatDataReductionContinuosSetDeviceEncode(std::string device);
    bool SetD4MatDataReductionContinuosSetAnglePerEncode(Double ape);
    bool SetD4MatDataReductionContinuosSetKwisTELDIO(UInt4 dio = 1);
    bool SetD4MatDataReductionStepByStepGonioAtZero(Double gaz);

    // Projection and slicing parameters.
    bool SetD4MatProjectionAxesInfo(std::vector<Double> PA);
    bool SetD4MatProjectionAxesInfo(std::vector<Double> PA, std::vector<std::string> titles,
                                    std::vector<std::string> units);
    bool SetD4MatProjectionAxesInfo(PyObject* PA);
    bool SetD4MatProjectionAxesInfo(PyObject* PA, PyObject* titles, PyObject* units);
    bool SetD4MatSliceAxis(std::string _id, std::string _type, Double _min, Double _max, Double _width,
                           Double _folding);

    // Combined setter: the vector form gives -2 on success, the list form true.
    Int4 SetD4MatParameters(Int4 runNo, std::vector<Double> dataRedParam, std::vector<Double> LatticeConsts,
                            std::vector<Double> Uvec, std::vector<Double> Vvec, std::vector<Double> Rvec);
    bool SetD4MatParameters(Int4 runNo, PyObject* dataRedParam, PyObject* LatticeConsts, PyObject* Uvec,
                            PyObject* Vvec, PyObject* Rvec);

    std::string MakeXmlStringFromHeader(HeaderBase* hh);

    // Getters (the group header unless said).
    std::vector<Double> PutD4MatDataRedParams(bool fromData = false);
    Int4 PutD4MatRunNo();
    std::vector<Double> PutD4MatLatticeConsts();
    std::vector<Double> PutD4MatUVvects();

    UInt4 PutNumOfAngles() { return _D4mat->PutSize(); }
    UInt4 PutSize() { return _D4mat->PutSize(); }
    bool Empty() { return _D4mat->PutSize() == 0; }
    D4MatGroup* PutD4matPointer() { return _D4mat; }
    TreatD4Matrix2XmlParams* PutTreatD4Mat2XmlParams() { return _TP; }
    void DumpInnerHeader() { _HH->Dump(); }
    void SetXtalParam(std::string text) { _D4mat->_XtalParam = text; }
    std::string PutXtalParam() { return _D4mat->_XtalParam; }
    void SetAveragingOnSlice(bool useAve = true) { _useAve = useAve; }

    // Saving and loading.
    bool SaveData(std::string filepath, bool withComp = false);
    bool LoadData(std::string filepath);
    bool SaveXtalParam(std::string filepath);
    bool DumpAllDataPoints(std::string filepath);
    Int4 WriteData(std::string filename) { return 0; }
    Int4 ReadData(std::string filename) { return 0; }

    // Record import and record list.
    Int4 ImportEcmStepByStep(ElementContainerMatrix* ecm, Double ang, std::string label, bool isStepByStep = true);
    Int4 ImportEcmStepByStep(ElementContainerMatrix* ecm, Double ang, Double norm, Double normFactor);
    void SetD4MatDataReductionStepByStepAddRunAngles(std::string runNos, Double ang, Double norm, Double normFactor);
    std::vector<std::string> PutLabelsOfImportedEcm();
    Int4 RemoveEcm(UInt4 runNo);
    Int4 RemoveEcm(std::string label);
    void ClearAll();
    void AllocateD4MatPseudoOnLine(UInt4 num_of_cases);

    // Builds one record from a container matrix without storing or logging;
    // nullptr with the reason in `why` for a pixel the builder cannot take.
    // Safe to call from several threads at once.
    D4MatOne* _MakeRecord(ElementContainerMatrix* ecm, Double ang, const std::string& label, std::string& why) const;
    // Stores a built record (Algorithms of the importer); -1 when a
    // continuous-rotation label names no slot, the record then deleted.
    Int4 _StoreRecord(D4MatOne* rec, Double ang, const std::string& label, bool isStepByStep);

    // Projection onto view axes and the axis limits of the projected points.
    bool Projection(std::vector<Double> viewAxis);
    bool Projection(UInt4 ind, std::vector<Double> viewAxis);
    bool Projection(PyObject* viewAxis);
    bool Projection();
    bool ProjectionStepByStep(PyObject* viewAxis);
    void SetMemorySaving(bool memSave = true);
    // Fills the caller-sized vectors with the view coordinates of every point
    // of the record; refuses (error, nothing written) short vectors or a
    // missing projection matrix.
    void _putQvectorsFromData(D4MatOne* rec, std::vector<Float>* vx, std::vector<Float>* vy,
                              std::vector<Float>* vz, std::vector<Float>* vw);
    std::vector<Double> GetAxLimit();
    std::vector<Double> GetAxLimit2();
    PyObject* PutQRange();
    std::vector<Double> PutViewAxes() const { return _viewAxes; }

    // Two-dimensional slices: X and Y binned, the two T axes integrated.
    bool _Slice2D(ElementContainerArray* eca, std::vector<Double> ax1range, std::vector<Double> ax2range,
                  std::vector<Double> ax3range, std::vector<Double> ax4range, std::vector<std::string> type,
                  std::vector<Double> folding, std::vector<std::string> axunits);
    bool Slice2d(ElementContainerArray* eca, std::vector<Double> ax1range, std::vector<Double> ax2range,
                 std::vector<Double> ax3range, std::vector<Double> ax4range, std::vector<std::string> axType,
                 std::vector<Double> folding, std::vector<std::string> axunits);
    bool Slice2d(ElementContainerArray* eca, PyObject* Ax1, PyObject* Ax2, PyObject* Ax3, PyObject* Ax4,
                 PyObject* DiagFolding, PyObject* AxUnits);
    ElementContainerArray Slice2d(std::vector<Double> ax1range, std::vector<Double> ax2range,
                                  std::vector<Double> ax3range, std::vector<Double> ax4range,
                                  std::vector<std::string> axType, std::vector<Double> folding,
                                  std::vector<std::string> axunits);
    ElementContainerArray Slice2d(PyObject* ax1range, PyObject* ax2range, PyObject* ax3range, PyObject* ax4range,
                                  PyObject* axType, PyObject* folding, PyObject* axunits);

    // Export to the on-disk block matrix (stored coordinates only).
    bool AllocateD4MatOnDisk(std::vector<Double> a1range, std::vector<Double> a2range, std::vector<Double> a3range,
                             std::vector<Double> a4range, std::vector<std::string> titles,
                             std::vector<std::string> units, std::string data_dir, std::string paramfile);
    bool AllocateD4MatOnDisk(PyObject* a1range, PyObject* a2range, PyObject* a3range, PyObject* a4range,
                             PyObject* titles, PyObject* units, std::string data_dir, std::string paramfile);
    Int4 SaveParamXmlD4MatOnDisk(std::string d4mat_datadir, std::string d4mat_param_file,
                                 std::vector<std::string> name_of_blocks, std::vector<UInt4> index_of_blocks,
                                 std::vector<std::vector<Double>> ranges, std::vector<std::string> axtitles,
                                 std::vector<std::string> units, std::vector<std::string> pathbinfiles);
    Int4 SaveParamXmlD4MatOnDisk(std::string d4mat_datadir, std::string d4mat_param_file,
                                 std::vector<std::string> name_of_blocks, std::vector<UInt4> index_of_blocks,
                                 std::vector<Double> ax1range, std::vector<Double> ax2range,
                                 std::vector<Double> ax3range, std::vector<Double> ax4range,
                                 std::vector<std::string> axtitles, std::vector<std::string> axunits,
                                 std::vector<std::string> pathbinfiles);

    // Three-dimensional slices: X, Y and Z binned, T integrated.
    bool _Slice3D(ElementContainerMatrix* ecm, std::vector<Double> ax1range, std::vector<Double> ax2range,
                  std::vector<Double> ax3range, std::vector<Double> ax4range, std::vector<std::string> type,
                  std::vector<Double> folding);
    bool Slice3d(ElementContainerMatrix* ecm, PyObject* Ax1, PyObject* Ax2, PyObject* Ax3, PyObject* Ax4,
                 PyObject* DiagFolding);
    ElementContainerMatrix Slice3d(std::vector<Double> ax1range, std::vector<Double> ax2range,
                                   std::vector<Double> ax3range, std::vector<Double> ax4range,
                                   std::vector<std::string> type, std::vector<Double> folding);
    ElementContainerMatrix Slice3d(PyObject* ax1range, PyObject* ax2range, PyObject* ax3range, PyObject* ax4range,
                                   PyObject* type, PyObject* folding);

    // The four-dimensional histogram kept inside the matrix.
    bool MakeSlicedD4MatrixInner(std::vector<Double> ax1range, std::vector<Double> ax2range,
                                 std::vector<Double> ax3range, std::vector<Double> ax4range,
                                 std::vector<Double> folding);
    void ClearSlicedD4MatrixInner();
    bool PutSlicedD4MatrixToVectors(std::vector<Double>* ax1, std::vector<Double>* ax2, std::vector<Double>* ax3,
                                    std::vector<Double>* ax4, std::vector<Double>* intensity,
                                    std::vector<Double>* error, bool isAve = true);
    bool PutSlicedD4MatrixToText(std::string filepath, std::vector<Double> ax1range, std::vector<Double> ax2range,
                                 std::vector<Double> ax3range, std::vector<Double> ax4range,
                                 std::vector<Double> folding, bool isAve = true);

    // Records back to container matrices and the virtual matrix.
    bool ExportDataAsEcm(ElementContainerMatrix* ecm, UInt4 index);
    bool ExportEcmFromStepByStep(ElementContainerMatrix* ecm, UInt4 index);
    bool ReplaceIntensityWithEcm(ElementContainerMatrix* ecm, UInt4 index);
    bool MakeVirtualD4Mat2(ElementContainerMatrix* ecm, std::vector<Double> angles, std::vector<std::string> labels);

    // Continuous rotation. reductCase: the sum of 8 (energy bin width), 4
    // (solid angle), 2 (ki/kf), 1 (kicker count times normFactor), applied in
    // that order after the pixel angles. dOmega is not used.
    // A new record group, one slot per angle, each case's record in the slot
    // of its position (histograms, projected later); 0, or -1 (nothing
    // changed) without converter or when CaseId and Phi differ in length.
    Int4 ImportEcmsContRot(VelkarisEventDataConverterNodrik* EDC, std::vector<UInt4> CaseId, std::vector<Double> Phi,
                           std::vector<Double> Kickers, std::string maskfile, Double dOmega, Double normFactor,
                           std::string detEffi, UInt4 reductCase);
    bool ImportEcmsContRot(VelkarisEventDataConverterNodrik* EDC, PyObject* CaseId, PyObject* Phi, PyObject* Kickers,
                           std::string maskfile, Double dOmega, Double normFactor, std::string detEffi,
                           UInt4 reductCase);
    // A run being measured: each case projected at once into slot CaseId - 1
    // (new slots, one per angle, when isRefresh; else the others stay). -1,
    // nothing changed, without "ProjectionAxes", monitor or an angle per case,
    // or for a case id that is 0, repeated or names no slot.
    Int4 ImportEcmsContRotPseudoOnLine(VelkarisEventDataMonitorNodrik* EDC, std::vector<UInt4> CaseId,
                                       std::vector<Double> Phi, std::string maskfile, Double dOmega,
                                       Double normFactor, std::string detEffi, bool isRefresh = false,
                                       UInt4 reductCase = 15);
    // Projects one case of a continuous rotation and stores it in slot caseId - 1.
    bool ImportEcmContRot(ElementContainerMatrix* ecm, UInt4 caseId, Double ang, UInt4 reductCase = 15);

    std::vector<Double> AxLimit;
    std::vector<std::string> _vbinFileComponents;
    bool isDirectGeometry;
    bool isMemSaveMode;

protected:
    void _Initialize();
    void _Clear();
    // Adds the key, or overwrites it when the header has it already.
    template <typename T>
    static void _Put(HeaderBase* hh, const std::string& key, const T& value) {
        if (hh->CheckKey(key) == 1)
            hh->OverWrite(key, value);
        else
            hh->Add(key, value);
    }

    std::string _MessageTag;
    Double _MaskValue;
    D4MatGroup* _D4mat;
    HeaderBase* _HH;
    UInt4 _NumOfMulTh;
    StringTools* _st;
    VelkarisSqeCalcXtalParams* _XP;
    TreatD4Matrix2XmlParams* _TP;
    bool _useAve;
    std::vector<Double> _viewAxes;
    std::vector<std::vector<Float>> _innerI, _innerE, _innerC;
    UInt4 _innerN[4] = {0, 0, 0, 0};
    std::vector<Double> _innerCentres[4];
    // Efficiency correction (warning when detEffi cannot be loaded), pixel
    // angles and the steps of reductCase on one case's matrix.
    void _ReduceCase(ElementContainerMatrix* ecm, const std::string& detEffi, UInt4 reductCase,
                     Double normFactor) const;
    // Intensity and error of one inner cell merged over the threads.
    void _InnerCell(UInt8 c, bool isAve, Double& inten, Double& err) const;

#ifndef SWIG
    // What a projection of one record needs besides the record itself.
    struct _ProjSetup {
        std::vector<Double> lattice, uvec, vvec, steps;
    };
    _ProjSetup _ReadProjSetup() const;
    // The projection matrix of one record, empty when it cannot be made.
    std::vector<Double> _MakeRecordMatrix(const _ProjSetup& ps, D4MatOne* rec, const std::vector<Double>& va) const;
    // Checks the record's vectors against its pixel count; the reason in `why`.
    bool _RecordProjectable(D4MatOne* rec, std::string& why) const;
    // Writes the coordinates (sizes already checked) with matrix M.
    void _ProjectRecord(D4MatOne* rec, const std::vector<Double>& M, Float* vx, Float* vy, Float* vz,
                        Float* vw) const;
    // The four coordinate vectors of a record: computed into `tmp` in
    // memory-saving mode, else the record's own; false when unavailable.
    bool _RecordCoords(D4MatOne* rec, std::vector<Float> (&tmp)[4], const std::vector<Float>* (&out)[4]);
    // Sets the slice axes (and the diagonal folding when a non-empty list is
    // given) and reads back the four ranges and the foldings, diagonal ones
    // appended; false when the axes are refused.
    bool _SliceArgs(PyObject* Ax1, PyObject* Ax2, PyObject* Ax3, PyObject* Ax4, PyObject* DiagFolding,
                    std::vector<Double> (&ranges)[4], std::vector<Double>& folding);
    // Bins the points of every record into per-thread tables.
    struct _SliceLayout;
    struct _SliceTables;
    void _Accumulate(const _SliceLayout& layout, _SliceTables& tab);
#endif
};

#endif
