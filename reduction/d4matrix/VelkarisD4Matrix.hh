// A four-dimensional intensity matrix kept on disk: a regular grid of cells
// (summed intensity, summed squared error, count; three float32 each) split
// along the fourth axis into block files, described by an XML parameter file
// in the same folder. It is filled from event lists, added into another
// matrix, cut into 1-, 2- and 3-D slices, read cell by cell and dumped. In
// place of the files it can hold an in-memory coverage count of a planned
// rotation scan (the virtual matrix).
//
// Ownership: the object owns its block-file handles, the coverage arrays and
// the pixel angles. Containers passed in (slices, data sets) stay the
// caller's. One object serves one thread; between processes every operation
// that changes cells holds an exclusive flock on the first block file, reads
// the cells afresh and writes them back before it lets go.
#ifndef VELKARIS_VELKARISD4MATRIX_HH
#define VELKARIS_VELKARISD4MATRIX_HH

#include "core/KoltaHeader.hh"
#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"

#include <Python.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

class VelkarisD4Matrix {
public:
    static const Int4 ROTATE_AXIS_X;
    static const Int4 ROTATE_AXIS_Y;
    static const Int4 ROTATE_AXIS_Z;

    VelkarisD4Matrix();
    explicit VelkarisD4Matrix(bool isDebugMode);
    virtual ~VelkarisD4Matrix();
    VelkarisD4Matrix(const VelkarisD4Matrix&) = delete;
    VelkarisD4Matrix& operator=(const VelkarisD4Matrix&) = delete;

    // ---- store -------------------------------------------------------------
    void _ClearAllParams();
    void _ClearVirtualMat();
    bool isMatOpened() const { return _isMatOpened; }
    bool isStatusOK() const { return _isStatusOK; }
    bool isVirtualMode() const { return _isVirtualMode; }
    bool isDirectGeometry() const { return _isDirectGeometry; }
    bool SetEf(double _ef);
    Double PutEf() const { return this->_ef; }
    void SetMaxSizeOfBlock(Double _size);
    std::vector<std::string> PutFileComponents() { return file_components; }

    void AllocateNewMat(std::vector<Double> a1range, std::vector<Double> a2range, std::vector<Double> a3range,
                        std::vector<Double> a4range, std::vector<std::string> titles,
                        std::vector<std::string> units, std::string data_dir, std::string paramfile);
    bool AllocateNewMat(PyObject* a1range, PyObject* a2range, PyObject* a3range, PyObject* a4range,
                        PyObject* titles, PyObject* units, std::string data_dir, std::string paramfile);

    bool OpenMat(std::string datapath, std::string paramfile);
    Int4 _OpenFiles();
    void CloseMat();
    std::vector<std::string> PutOpenedDataPath();

    Int4 _CalcIndex(Double x0, Double x1, Double x2, Double x3, UInt4* block, UInt8* offset);
    Int4 GetPartOfD4Mat(UInt4 fs_index, float* data, UInt4 top_posi, UInt4 get_size);

    std::vector<Double> PutAxRange(UInt4 i_ax);
    std::string PutAxTitle(UInt4 i_ax);
    std::string PutAxUnit(UInt4 i_ax);
    void SetAxTitle(UInt4 i_ax, std::string title);
    void SetAxUnit(UInt4 i_ax, std::string title);
    void SetAxTitles(std::vector<std::string> titles, bool isSaved);
    void SetAxUnits(std::vector<std::string> units, bool isSaved);
    void SetAxTitles(PyObject* titles, bool isSaved);
    void SetAxUnits(PyObject* units, bool isSaved);

    // ---- parameter file ----------------------------------------------------
    Int4 SaveParamXml(std::string datapath, std::string paramfilepath);
    Int4 _ReadParamXml(std::string datapath, std::string paramfile);

    // ---- event lists -------------------------------------------------------
    void AddToMatFromText(std::string filename);
    void SubtractFromMatByText(std::string filename);
    bool AddToMatFromBin(std::string filename);
    void SubtractFromMatByBin(std::string filename);
    bool AddToMatFromBinFolder(std::string folderpath, std::string _ext = ".vbin");
    Int4 AddToMatFromPyList(std::string title, PyObject* ax1, PyObject* ax2, PyObject* ax3, PyObject* ax4,
                            PyObject* ii, PyObject* ee);
    void SavePyListToBin(std::string filepath, PyObject* ax1, PyObject* ax2, PyObject* ax3, PyObject* ax4,
                         PyObject* ii, PyObject* ee);
    Int4 _AddToMatFromText(std::string filename, bool isAdd);
    Int4 _AddToMatFromBin(std::string filename, bool isAdd);

    // ---- matrix to matrix --------------------------------------------------
    void AddMatToMat(std::string dir_from, std::string file_from, std::string dir_to, std::string file_to);

    // ---- virtual matrix ----------------------------------------------------
    virtual void _CalcVirtualAngleInfo(std::string wfile, std::string dfile);
    virtual void _CalcVirtualAngleInfo(ElementContainerMatrix* _ecm);
    virtual bool SetRunNoForVirtualMatrix(UInt4 runNo, PyObject* hwInfo);
    void AllocateVirtualMat(std::vector<Double> latticeConst, std::vector<Double> Uvec, std::vector<Double> Vvec,
                            std::vector<Double> rotateSteps, std::vector<Double> viewAxes,
                            std::vector<Double> hwInfo, std::vector<Double> phiSteps, std::vector<Double> a1range,
                            std::vector<Double> a2range, std::vector<Double> a3range, std::vector<Double> a4range,
                            std::vector<std::string> titles, std::vector<std::string> units);
    bool AllocateVirtualMat(PyObject* latticeConst, PyObject* Uvec, PyObject* Vvec, PyObject* rotateSteps,
                            PyObject* viewAxes, PyObject* phiSteps, PyObject* a1range, PyObject* a2range,
                            PyObject* a3range, PyObject* a4range, PyObject* titles, PyObject* units);
    std::vector<Double> EstimateRangeOfVirtualMat(std::vector<Double> latticeConst, std::vector<Double> Uvec,
                                                  std::vector<Double> Vvec, std::vector<Double> rotateSteps,
                                                  std::vector<Double> viewAxes, std::vector<Double> hwInfo,
                                                  std::vector<Double> phiSteps);
    PyObject* EstimateRangeOfVirtualMat(PyObject* latticeConst, PyObject* Uvec, PyObject* Vvec,
                                        PyObject* rotateSteps, PyObject* viewAxes, PyObject* phiSteps);
    Int4 _CalcIndexVirtual(Double a0, Double a1, Double a2, UInt8* index);

    // ---- slicing -----------------------------------------------------------
    void SliceMat(std::vector<Double> a1range, std::vector<Double> a2range, std::vector<Double> a3range,
                  std::vector<Double> a4range, std::vector<std::string> def_axes, std::vector<Double> foldings);
    void SliceMat1d(std::vector<Double> a1range, std::vector<Double> a2range, std::vector<Double> a3range,
                    std::vector<Double> a4range, std::vector<std::string> def_axes, std::vector<Double> foldings);
    void SliceVirtualMat(std::vector<Double> a1range, std::vector<Double> a2range, std::vector<Double> a3range,
                         std::vector<Double> a4range, std::vector<std::string> def_axes,
                         std::vector<Double> foldings);
    Int4 SliceMat3D(ElementContainerMatrix* _ecm, std::vector<Double> a1range, std::vector<Double> a2range,
                    std::vector<Double> a3range, std::vector<Double> a4range, std::vector<std::string> def_axes,
                    std::vector<Double> foldings, std::vector<std::string> key_axes);
    std::vector<Double> PutSliceResults(UInt4 type, UInt4 Xindex);
    ElementContainerArray PutSlicedECA();
    bool Slice2d(ElementContainerArray* _eca, PyObject* a1range, PyObject* a2range, PyObject* a3range,
                 PyObject* a4range, PyObject* def_axes, PyObject* foldings);
    ElementContainerArray Slice2d(PyObject* a1range, PyObject* a2range, PyObject* a3range, PyObject* a4range,
                                  PyObject* def_axes, PyObject* foldings);
    bool Slice3d(ElementContainerMatrix* _ecm, PyObject* a1range, PyObject* a2range, PyObject* a3range,
                 PyObject* a4range, PyObject* def_axes, PyObject* foldings, PyObject* key_axes);
    ElementContainerMatrix Slice3d(PyObject* a1range, PyObject* a2range, PyObject* a3range, PyObject* a4range,
                                   PyObject* def_axes, PyObject* foldings, PyObject* key_axes);
    // The module's list forms, kept in the library so C++ callers have them too.
    bool SliceMat(PyObject* a1range, PyObject* a2range, PyObject* a3range, PyObject* a4range, PyObject* def_axes,
                  PyObject* foldings);
    bool SliceMat3D(ElementContainerMatrix* _ecm, PyObject* a1range, PyObject* a2range, PyObject* a3range,
                    PyObject* a4range, PyObject* def_axes, PyObject* foldings, PyObject* key_axes);

    // ---- point access and dumps --------------------------------------------
    std::vector<Double> PickUpInten(Double a1, Double a2, Double a3, Double a4);
    void ReplaceInten(Double a1, Double a2, Double a3, Double a4, Double Inten, Double Error, Double Counts);
    Int4 OutputText3D(std::vector<Double> a1range, std::vector<Double> a2range, std::vector<Double> a3range,
                      std::vector<Double> a4range, std::vector<std::string> def_axes, std::vector<Double> foldings,
                      std::string filename, bool isIgnoreMaskVal = false, std::string maskValStr = "");
    Int4 DumpD4MatToFile(std::vector<Double> a1range, std::vector<Double> a2range, std::vector<Double> a3range,
                         std::vector<Double> a4range, std::vector<std::string> def_axes,
                         std::vector<Double> foldings, std::string filename, bool isText = true,
                         bool isAve = true);
    Int4 DumpD4MatIntoVect(std::vector<Double> a1r, std::vector<Double> a2r, std::vector<Double> a3r,
                           std::vector<Double> a4r, std::vector<std::string> def_axes,
                           std::vector<Double> foldings, bool isAve, std::vector<Double>* ax1,
                           std::vector<Double>* ax2, std::vector<Double>* ax3, std::vector<Double>* hws,
                           std::vector<Double>* intensity, std::vector<Double>* error);
    bool OutputText3D(PyObject* a1range, PyObject* a2range, PyObject* a3range, PyObject* a4range,
                      PyObject* def_axes, PyObject* foldings, std::string filename, bool isIgnoreMaskVal = false,
                      std::string maskValStr = "");
    bool DumpD4MatToFile(PyObject* a1range, PyObject* a2range, PyObject* a3range, PyObject* a4range,
                         PyObject* def_axes, PyObject* foldings, std::string filename, bool isText = true,
                         bool isAve = true);
    bool DumpD4MatIntoVect(PyObject* a1range, PyObject* a2range, PyObject* a3range, PyObject* a4range,
                           PyObject* def_axes, PyObject* foldings, bool isAve, std::vector<Double>* ax1,
                           std::vector<Double>* ax2, std::vector<Double>* ax3, std::vector<Double>* hws,
                           std::vector<Double>* intensity, std::vector<Double>* error);

    // ---- public lists ------------------------------------------------------
    std::vector<FILE*> fs_list;
    std::vector<std::vector<Double> > range_list;
    std::vector<UInt4> NumBin;
    std::vector<std::string> name_of_blocks;
    std::vector<UInt4> index_of_blocks;
    std::vector<std::string> file_components;
    std::vector<UInt4> size_of_Ax;
    std::vector<std::string> ax_titles;
    std::vector<std::string> ax_units;
    std::vector<Double> _hwInfoForVirtualMatrix;

private:
    void _Initialize();
    bool _HasGrid() const;
    bool _RequireGrid(const std::string& op);
    bool _EnsureOpened(const std::string& op);
    bool _CheckBlockSizes(const std::string& dir, const std::vector<std::string>& names,
                          const std::vector<UInt4>& index, UInt8 planeBytes, const std::string& op);
    // The events of one or more lists, ordered by window of cells (defined
    // with the fill).
    struct _EventBatch;
    // Adds every list of the batch to its cells, each window of cells read
    // and written once; the caller holds the lock and the block files are
    // open.
    Int4 _ApplyEvents(const _EventBatch& batch, const std::string& readMsg, const std::string& writeMsg);
    // Records of a text list (six floats each, negative errors dropped) into
    // the batch as one list; its name is entered in file_components.
    void _AddRecords(const std::string& filename, const std::vector<float>& rec, bool isAdd, _EventBatch& batch);
    void _EnterName(const std::string& filename, bool isAdd);
    // Reads a binary list into the batch; -1 (reported) when it cannot be opened.
    Int4 _ReadBinList(const std::string& filename, bool isAdd, _EventBatch& batch);
    // Applies the batch and rewrites the parameter file under the lock.
    Int4 _Flush(_EventBatch& batch, bool isBin);
    bool _CalcRangeInfo(UInt4 dim, std::vector<Double>& a1range, std::vector<Double>& a2range,
                        std::vector<Double>& a3range, std::vector<Double>& a4range,
                        std::vector<std::string>& def_axes, std::vector<UInt4>& order,
                        std::vector<std::vector<Double> >& ranges, std::vector<UInt4>& nBins);
    bool _CheckFoldings(const std::vector<Double>& foldings);
    bool _SliceMat(ElementContainerMatrix* _ecm, UInt4 dim, std::vector<Double> a1range,
                   std::vector<Double> a2range, std::vector<Double> a3range, std::vector<Double> a4range,
                   std::vector<std::string> def_axes, std::vector<Double> foldings,
                   std::vector<std::string> key_axes);
    // Visits every cell whose folded centre lies in the slice ranges, in the
    // walk order (axis 3 slowest, axis 2 fastest), reading lines of cells
    // from the block files; fn(bins[4], centre[4], I, E, C). False when a
    // cell cannot be read (the walk still visits the others).
    template <class Fn>
    bool _WalkCells(const std::vector<std::vector<Double> >& ranges, const std::vector<Double>& foldings,
                    bool withDiagonal, Fn fn);
    // Checks the four ranges (two or three values each), then the sizes of
    // the titles and units; reports under op and returns false on the first fault.
    bool _CheckGridArgs(const std::string& op, const std::vector<std::string>& titles,
                        const std::vector<std::string>& units);
    // Turns each checked range into its bins: [min, max, width] centred on
    // multiples of the width, or one bin for a range without a width.
    void _BinRanges();
    // One projection matrix per rotation angle; false (reported under op)
    // when one cannot be made.
    bool _ProjectionMatrices(const std::vector<Double>& latticeConst, const std::vector<Double>& Uvec,
                             const std::vector<Double>& Vvec, const std::vector<Double>& rotateSteps,
                             const std::vector<Double>& viewAxes, const std::vector<Double>& phiSteps,
                             const std::string& op, std::vector<std::vector<Double> >& mats);
    // The bin of x on an axis starting at lo in n bins of width w; the
    // quotient is rounded to single precision as the cells always were.
    static bool _BinOf(Double x, Double lo, Double w, UInt4 n, UInt4& j) {
        const float q = static_cast<float>((x - lo) / w);
        if (!(q < static_cast<float>(n))) return false;
        j = static_cast<UInt4>(q);
        return j < n;
    }
    bool _HwSteps(const std::vector<Double>& hwInfo, std::vector<Double>& steps, const std::string& op);
    void _ClearPixelAngles();

    std::string _messageTag;
    Double _maxSizeOfOneBlock;
    bool _isDebugMode;
    std::string d4mat_param_file;
    std::string d4mat_data_dir;
    bool _isMatOpened;
    bool _isStatusOK;
    bool _isDirectGeometry;
    Double _ef;
    std::vector<std::vector<Double> > _slicedIntensities;
    std::vector<std::vector<Double> > _slicedErrors;
    std::vector<Double> _slicedXArray;
    std::vector<Double> _slicedYArray;
    std::vector<UInt4> _sliceAxisOrder;
    bool _isVirtualMode;
    std::vector<std::vector<Float>*>* _virtualData;
    std::vector<std::pair<Double, Double>*> _pixelAngles;
};

#endif
