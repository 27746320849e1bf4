// Cuts one-dimensional profiles out of a two-dimensional map handed over as
// NumPy arrays: intensity, error, optional weight, and the X and Y corners of
// every cell ((rows + 1) x (cols + 1)). X runs along the columns, Y along the
// rows; a gridMode of 1 marks a distorted grid whose X corners change from row
// to row. SetData copies the arrays (any float width, either byte order, read
// through the buffer protocol); the slices only read the copies and return a
// new SliceContainer that the caller owns, or NULL. Messages go to standard
// output. Corners must be finite and must not run downwards (X along each
// row, Y along each column): SetData refuses other grids. Slices refuse
// bounds that are not finite or whose band misses the map, and widths that
// are not finite or would lay more bins than the facility slicers allow.
// Single-threaded; no locks.
#ifndef WEXATOOLS_M2SLICER_HH
#define WEXATOOLS_M2SLICER_HH

#include "core/KoltaTypes.hh"
#include "tools/slicer/SliceContainer.hh"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#ifndef PyObject_HEAD
struct _object;
typedef _object PyObject;
#endif

// A matrix of the slicer: one contiguous block and a table of row pointers.
// The elements start unset; whoever makes a matrix writes every one.
class M2SlicerMatrix {
public:
    M2SlicerMatrix(UInt4 rows, UInt4 cols);
    Double* operator[](std::size_t i) { return _rowTable[i]; }
    const Double* operator[](std::size_t i) const { return _rowTable[i]; }
    UInt4 Rows() const { return _rows; }
    UInt4 Cols() const { return _cols; }

private:
    UInt4 _rows;
    UInt4 _cols;
    std::unique_ptr<Double[]> _block;
    std::vector<Double*> _rowTable;
};

class M2Slicer {
public:
    M2Slicer();
    ~M2Slicer();

    void Release();
    Bool SetData(PyObject* ct, PyObject* er, PyObject* sc, PyObject* x, PyObject* y, Int4 gridMode);
    // The same from plain row-major tables, for C++ callers; sc may be NULL.
    Bool SetData(const std::vector<Double>& ct, const std::vector<Double>& er, const std::vector<Double>* sc,
                 const std::vector<Double>& x, const std::vector<Double>& y, UInt4 rows, UInt4 cols, Int4 gridMode);

    // A new matrix of the array's values, or NULL (with a line for a refused
    // array). Arrays of 2^32 elements or more, or with a zero dimension, are
    // refused without a line of their own.
    M2SlicerMatrix* MakeMatrixFromPyObject(PyObject* array, UInt4& cols, UInt4& rows);

    SliceContainer* XSlice(Double low, Double centre, Double high, Double width, UInt4 mode);
    SliceContainer* XSliceAverage(Double low, Double centre, Double high, Double width) {
        return XSlice(low, centre, high, width, 0);
    }
    SliceContainer* XSliceIntegrate(Double low, Double centre, Double high, Double width) {
        return XSlice(low, centre, high, width, 1);
    }
    SliceContainer* YSlice(Double low, Double centre, Double high, Double width, UInt4 mode);
    SliceContainer* YSliceAverage(Double low, Double centre, Double high, Double width) {
        return YSlice(low, centre, high, width, 0);
    }
    SliceContainer* YSliceIntegrate(Double low, Double centre, Double high, Double width) {
        return YSlice(low, centre, high, width, 1);
    }

    UInt4 ModeAverage() const { return 0; }
    UInt4 ModeIntegral() const { return 1; }

    // ---- list operations of a profile (edges, sums, variances, weights)
    static void InciceDat(std::vector<Double>& edges, std::vector<Double>& sums, std::vector<Double>& variances,
                          std::vector<Double>& weights, Double width);
    static void ReBin(const std::vector<Double>& oldEdges, std::vector<Double>& sums, std::vector<Double>& variances,
                      std::vector<Double>& weights, const std::vector<Double>& newEdges);
    static void Average(const std::vector<Double>& newEdges, std::vector<Double>& newSums,
                        std::vector<Double>& newVariances, std::vector<Double>& newWeights,
                        const std::vector<Double>& oldEdges, const std::vector<Double>& oldSums,
                        const std::vector<Double>& oldVariances, const std::vector<Double>& oldWeights);
    static void Add(const std::vector<Double>& edges, std::vector<Double>& sums, std::vector<Double>& variances,
                    std::vector<Double>& weights, const std::vector<Double>& srcEdges, std::vector<Double>& srcSums,
                    std::vector<Double>& srcVariances, std::vector<Double>& srcWeights);
    static void Add(std::vector<Double>& sums, std::vector<Double>& variances, std::vector<Double>& weights,
                    const std::vector<Double>& srcSums, const std::vector<Double>& srcVariances,
                    const std::vector<Double>& srcWeights);
    // The nearest-edge rule on edges e[0..n]; *k receives the first index
    // above v that the search found.
    static UInt4 NearestEdge(const std::vector<Double>& e, Double v, bool highBound, UInt4 from, UInt4* k = NULL);

private:
    M2Slicer(const M2Slicer&) = delete;
    M2Slicer& operator=(const M2Slicer&) = delete;

    SliceContainer* Cut(bool alongX, Double low, Double centre, Double high, Double width, UInt4 mode);
    SliceContainer* DistortedYSlice(Double low, Double centre, Double high, Double width, UInt4 mode);
    void LineLists(bool alongX, UInt4 k, std::vector<Double>& x, std::vector<Double>& s, std::vector<Double>& v,
                   std::vector<Double>& w) const;
    Bool SetDataWith(const std::function<M2SlicerMatrix*(int, UInt4&, UInt4&)>& read, Int4 gridMode);

    Bool _isSet;
    Int4 _gridMode;
    std::unique_ptr<M2SlicerMatrix> _CtMat;
    std::unique_ptr<M2SlicerMatrix> _ErMat;
    std::unique_ptr<M2SlicerMatrix> _ScMat;
    std::unique_ptr<M2SlicerMatrix> _XMat;
    std::unique_ptr<M2SlicerMatrix> _YMat;
    UInt4 _cols;
    UInt4 _rows;
    // Extents of the corners, taken by SetData: the bounds a band must meet
    // and the span a re-binning width must lay bins over.
    Double _xLow = 0.0, _xHigh = 0.0, _yLow = 0.0, _yHigh = 0.0;
};

#endif
