// The values of a container matrix (or array) seen as points in three
// dimensions: each axis is a vector of the containers, a header key of the
// arrays or containers, or the array or container index. A thick plane is
// cut out of the points and binned into an ElementContainerArray with one
// container per row; detector maps, line cuts of the current plane and the
// ranges of the three axes work on the same object.
//
// The target is lent and only read. The output arrays are the caller's and
// are filled in place. The current plane is either the slicer's own copy of
// its last cut (freed by the slicer) or a map lent by SetPlane. One slicer
// serves one caller thread at a time; the cuts use a team of two threads.
#ifndef YXA_SLICING_YXAMATRIXSLICER_HH
#define YXA_SLICING_YXAMATRIXSLICER_HH

#include "core/ElementContainer.hh"
#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/KoltaTypes.hh"
#include "core/StringTools.hh"

#include <string>
#include <utility>
#include <vector>

#ifndef PyObject_HEAD
struct _object;
typedef _object PyObject;
#endif

class YxaMatrixSlicer {
public:
    YxaMatrixSlicer();
    explicit YxaMatrixSlicer(ElementContainerMatrix* ecm);
    explicit YxaMatrixSlicer(ElementContainerArray* eca);
    ~YxaMatrixSlicer();

    // SetAxes is due before the next cut.
    void SetTarget(ElementContainerMatrix* ecm);
    void SetTarget(ElementContainerArray* eca);
    // An empty key makes an index axis.
    Bool SetAxes(std::string keyX, std::string keyY, std::string keyZ);
    Bool IsValid() const { return _isValid; }
    void SetPlaneKeys(std::string xkey, std::string ykey);
    void SetAverageMode() { _isAverage = true; }
    void SetSummationMode() { _isAverage = false; }

    // org: origin; ux, uy: directions of the plane's axes; xrange, yrange:
    // (min, max, bin width); thickness: full thickness.
    Bool Slice(ElementContainerArray* eca, std::vector<Double> org, std::vector<Double> ux, std::vector<Double> uy,
               std::vector<Double> xrange, std::vector<Double> yrange, Double thickness);
    Bool Slice(ElementContainerArray* eca, PyObject* org, PyObject* ux, PyObject* uy, PyObject* xrange,
               PyObject* yrange, Double thickness);
    // Through the origin and a point on each of the plane's axes.
    Bool GetPlane(ElementContainerArray* eca, std::vector<Double> org, std::vector<Double> x, std::vector<Double> y,
                  Double xbin, Double ybin, std::vector<Double> xrange, std::vector<Double> yrange, Double thickness);
    Bool GetPlane(ElementContainerArray* eca, PyObject* org, PyObject* x, PyObject* y, Double xbin, Double ybin,
                  PyObject* xrange, PyObject* yrange, Double thickness);
    // A new array that the caller owns, also when the cut failed.
    ElementContainerArray* GetPlane(std::vector<Double> org, std::vector<Double> x, std::vector<Double> y,
                                    Double xbin, Double ybin, std::vector<Double> xrange,
                                    std::vector<Double> yrange, Double thickness);

    // ---- detector maps, lines, axis ranges
    Bool GetPlaneAsDetectMap(ElementContainerArray* ret_eca, std::string keyX, std::string keyY, std::string keyZ,
                             std::vector<Double> zrange, Bool withBankGap = true);
    Bool GetPlaneAsDetectMap(ElementContainerArray* ret_eca, std::string keyX, std::string keyY, std::string keyZ,
                             PyObject* zrange, Bool withBankGap = true);
    // (detector index, pixel index) of a map cell; (-1, -1) for none.
    std::vector<Int4> PutDetectMapIndex(UInt4 xind, UInt4 yind);
    // The plane stays the caller's and must outlive its use.
    void SetPlane(ElementContainerArray* plane);
    void SetLineKeys(std::string xkey, std::string ykey);
    ElementContainer GetLine(std::vector<Double> start, std::vector<Double> end, Double bin, Double width);
    ElementContainer GetLine(PyObject* start, PyObject* end, Double bin, Double width);
    // (X min, X max, Y min, Y max, Z min, Z max); empty on failure.
    std::vector<Double> PutAllAxesRanges(std::string keyX = "", std::string keyY = "", std::string keyZ = "");

private:
    Bool _isValid;
    Bool _planeOwned;
    Int4 _kind;
    ElementContainerMatrix* _ecm;
    ElementContainerArray* _eca;
    std::vector<std::string> _axisKeys;
    // Per axis: (source, key type). Source 0 vector, 1 array level,
    // 2 container level; key type -1 marks an index axis.
    std::vector<std::pair<Int4, Int4> > _axisRecords;
    Bool _isAverage;
    std::vector<Int4> _vecPos;
    ElementContainerArray* _plane;
    std::string _planeXKey, _planeYKey;
    std::string _lineXKey, _lineYKey;
    // Normal (3), offset, half thickness of the last plane cut.
    std::vector<Double> _geometry;
    std::vector<std::vector<std::pair<Int4, Int4> > > _ConvMat;
    StringTools _st;

    void _Initialize();
    void _DropOwnedPlane();
    ElementContainer* _Reference() const;
    // Bin centres of range at step; false when they cannot be laid.
    Bool _MakeBin(std::vector<Double>& bins, std::vector<Double> range, Double step);
    struct Grid;
    void _SlicePlaneFromMatrix(Grid& grid);
    void _SlicePlaneFromArray(ElementContainerArray* eca, Int4 index, Grid& grid);
    // The value of a header or index axis for one array or container.
    Double _LevelValue(Int4 axis, HeaderBase* header, Int4 index) const;
    void _PlainLayout(ElementContainerArray* ret_eca, ElementContainerArray* plane, const std::vector<Double>& xs,
                      const std::vector<Double>& ys);
    Bool _BankLayout(ElementContainerArray* ret_eca, ElementContainerArray* plane);
};

#endif
