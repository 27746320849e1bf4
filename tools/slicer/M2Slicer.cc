/*
 * Turns a two-dimensional map into one-dimensional profiles. Both forms of SetData go through
 * SetDataWith, which stores weighted sums, variances and weights in place of the raw values and
 * errors, so a cell's value is afterwards its sum divided by its weight. XSlice and YSlice check a
 * request and pass it to Cut, or to DistortedYSlice when a Y slice is asked of a distorted grid.
 * Both gather a band into four parallel lists, where the edges have one entry more than the sums,
 * variances and weights; ReBin and Average carry such lists from one set of edges to another. A
 * successful SetData must come before a slice.
 */
#include "tools/slicer/M2Slicer.hh"

#include <Python.h>

#include "facility/BinCount.hh"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>

namespace {

const char* const kSetDataSig = " in M2Slicer::SetData(PyObject*,PyObject*,PyObject*,PyObject*,PyObject*,int) ";
const char* const kMakeSig =
    " in M2Slicer::MakeMatrixFromPyObject(PyObject*,PyObject*,unsigned int&,unsigned int&)";

void Say(const std::string& line) { std::cout << line << std::endl; }

// Element kinds NumPy hands over for its float, double, long double and half.
enum class Kind { Float, Double, LongDouble, Half };

// Widens a half-precision number by hand. A stored exponent of 0 has no hidden bit, so the value
// is m x 2^-24; otherwise 1024 puts the hidden bit back. For 0x3c00, e = 15 and m = 0, which gives
// 1024 x 2^-10 = 1.
double HalfToDouble(std::uint16_t h) {
    const int e = (h >> 10) & 0x1f;
    const int m = h & 0x3ff;
    double v;
    if (e == 0)
        v = std::ldexp(static_cast<double>(m), -24);
    else if (e == 31)
        v = m != 0 ? std::nan("") : HUGE_VAL;
    else
        v = std::ldexp(static_cast<double>(m + 1024), e - 25);
    // The sign goes on last, so it reaches zeros and infinities as well.
    return (h & 0x8000) ? -v : v;
}

bool HostIsLittle() {
    const std::uint16_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

// The buffer's format: an optional byte-order mark and one letter.
bool ParseFormat(const char* fmt, Py_ssize_t itemsize, Kind& kind, bool& swap) {
    // Returns false for a format that cannot be read; kind and swap may then be unset, so a caller
    // must look at the result first.
    if (fmt == NULL) return false;
    bool little = HostIsLittle();
    if (*fmt == '<') {
        little = true;
        ++fmt;
    } else if (*fmt == '>' || *fmt == '!') {
        little = false;
        ++fmt;
    } else if (*fmt == '@' || *fmt == '=') {
        ++fmt;
    }
    // Exactly one letter may be left after the mark. This turns away empty formats and longer ones
    // such as records or complex numbers.
    if (fmt[0] == '\0' || fmt[1] != '\0') return false;
    Py_ssize_t want = 0;
    switch (fmt[0]) {
        case 'f': kind = Kind::Float; want = 4; break;
        case 'd': kind = Kind::Double; want = 8; break;
        case 'g': kind = Kind::LongDouble; want = static_cast<Py_ssize_t>(sizeof(long double)); break;
        case 'e': kind = Kind::Half; want = 2; break;
        default: return false;
    }
    // Bytes are swapped only when the two orders differ: '>f' on a little-endian host swaps, '<f'
    // does not.
    swap = little != HostIsLittle();
    // ReadElement copies itemsize bytes into a fixed buffer and reads them back as the kind's
    // type, so a size that disagrees with the letter must be refused here.
    return itemsize == want;
}

// Goes through memcpy because a strided array may hold its elements at unaligned addresses. The
// caller must pass a size that ParseFormat has accepted, or the copy could overrun b.
double ReadElement(const char* p, Kind kind, std::size_t size, bool swap) {
    unsigned char b[sizeof(long double)];
    std::memcpy(b, p, size);
    if (swap) std::reverse(b, b + size);
    switch (kind) {
        case Kind::Float: { float f; std::memcpy(&f, b, 4); return f; }
        case Kind::Double: { double d; std::memcpy(&d, b, 8); return d; }
        case Kind::LongDouble: { long double l; std::memcpy(&l, b, sizeof(long double)); return static_cast<double>(l); }
        case Kind::Half: { std::uint16_t h; std::memcpy(&h, b, 2); return HalfToDouble(h); }
    }
    return 0.0;
}

// A row (or column) of zero or undefined height covers no area: its
// integral weight is 0, so it adds nothing instead of dividing by zero.
Double PerHeight(Double w, Double h) { return (h != 0.0 && std::isfinite(h)) ? w / h : 0.0; }

// Integral-mode accumulation: the destination's value becomes the sum of the
// source values.
inline void NormaliseAndAdd(Double& Y, Double& E, Double& S, Double y, Double e, Double s) {
    // A source without weight has no value to add, and r below would divide by zero.
    if (s == 0.0) return;
    // An empty destination takes over the source as it is, since scaling to its own weight of 0
    // would lose the source's value.
    if (S == 0.0) {
        Y = y;
        E = e;
        S = s;
        return;
    }
    // Brings the source to the destination's weight, which stays as it was. With Y = 10, S = 2 and
    // y = 3, s = 1, r is 2 and Y becomes 16: 16 / 2 = 8, the sum of 10 / 2 and 3 / 1. Variances
    // scale with the square of r.
    const Double r = S / s;
    Y += y * r;
    E += e * r * r;
}

// The same for a cell of weight c on a line of height h (source weight
// c / h, which must be finite and non-zero): r = S h / c takes one division
// instead of two, which halved the integral slices' time.
inline void NormaliseAndAddCell(Double& Y, Double& E, Double& S, Double y, Double e, Double c, Double h) {
    if (c == 0.0) return;
    if (S == 0.0) {
        Y = y;
        E = e;
        S = c / h;
        return;
    }
    const Double r = S * h / c;
    Y += y * r;
    E += e * r * r;
}

// Guards NormaliseAndAddCell, which divides by h, or multiplies by it, without a test of its own.
// Skipping such a line matches the zero weight that PerHeight gives it.
inline bool UsableHeight(Double h) { return h != 0.0 && std::isfinite(h); }

// Corners a slice can walk: finite, X rising (or level) along every row and
// Y along every column. A grid that runs downwards would be searched as if it
// rose and give zeros with negative weights.
bool CornersRise(const M2SlicerMatrix& m, bool alongRows) {
    const std::size_t R = m.Rows(), C = m.Cols();
    for (std::size_t i = 0; i < R; ++i)
        for (std::size_t j = 0; j < C; ++j) {
            const Double v = m[i][j];
            if (!std::isfinite(v)) return false;
            // Equal neighbours pass, so cells of zero width are possible and later code has to
            // cope with them.
            if (alongRows ? (j > 0 && v < m[i][j - 1]) : (i > 0 && v < m[i - 1][j])) return false;
        }
    return true;
}

// The re-binned profile of a span would need more bins than the facility
// slicers lay (or the width is no number to lay them with).
bool WidthRefused(Double width, Double span) {
    if (!std::isfinite(width)) return true;
    // A width of zero or less passes because it means no re-binning. The comparison is negated so
    // that a quotient that is not a number is refused too.
    return width > 0.0 && !(span / width + 2.0 <= YXA_MAX_SLICE_BINS);
}

bool BoundsFinite(Double low, Double centre, Double high) {
    return std::isfinite(low) && std::isfinite(centre) && std::isfinite(high);
}

inline void PlainAdd(Double& Y, Double& E, Double& S, Double y, Double e, Double s) {
    Y += y;
    E += e;
    S += s;
}

// Area of the side's part beyond the bound, for a side running from b
// (bottom) to t (top) over a row of height 1.
inline Double SideTerm(Double b, Double t, Double bound) {
    // f0 and f1 are the side's distances beyond the bound at the bottom and the top. If both are
    // positive the area is their mean; if one is, it is the triangle above the crossing. With b =
    // -1, t = 3 and bound = 0 the result is 9 / 8 = 1.125. The signs differ in the triangle cases,
    // so the divisors cannot be zero.
    const Double f0 = b - bound;
    const Double f1 = t - bound;
    if (f0 >= 0.0 && f1 >= 0.0) return (f0 + f1) / 2.0;
    if (f1 >= 0.0) return f1 * f1 / (2.0 * (f1 - f0));
    if (f0 >= 0.0) return f0 * f0 / (2.0 * (f0 - f1));
    return 0.0;
}

}  // namespace

// The product is formed in size_t so that it does not wrap in 32 bits. The row pointers point into
// the one block, which is why a whole table can be copied in starting at row 0.
M2SlicerMatrix::M2SlicerMatrix(UInt4 rows, UInt4 cols)
    : _rows(rows), _cols(cols), _block(new Double[static_cast<std::size_t>(rows) * cols]), _rowTable(rows) {
    for (std::size_t i = 0; i < rows; ++i) _rowTable[i] = _block.get() + i * cols;
}

M2Slicer::M2Slicer() : _isSet(false), _gridMode(0), _cols(0), _rows(0) {}

M2Slicer::~M2Slicer() { Release(); }

// Also run at the start of a load and after a failed one. The row and column counts keep their old
// values, so _isSet is what tells whether they mean anything.
void M2Slicer::Release() {
    _CtMat.reset();
    _ErMat.reset();
    _ScMat.reset();
    _XMat.reset();
    _YMat.reset();
    _isSet = false;
}

// The caller owns the matrix returned. rows and cols are written only on success, so a refused
// array leaves them as they were.
M2SlicerMatrix* M2Slicer::MakeMatrixFromPyObject(PyObject* array, UInt4& cols, UInt4& rows) {
    if (array == NULL || array == Py_None) return NULL;
    // The type is compared by its exact name, which needs no NumPy headers; a subclass with a
    // different type name is refused.
    if (std::strcmp(Py_TYPE(array)->tp_name, "numpy.ndarray") != 0) {
        Say(std::string("error at PyArray_Check") + kMakeSig);
        return NULL;
    }
    PyObject* nd = PyObject_GetAttrString(array, "ndim");
    const long ndim = nd != NULL ? PyLong_AsLong(nd) : -1;
    Py_XDECREF(nd);
    // A failed lookup or conversion leaves ndim at -1 and a Python error pending. The error is
    // cleared because failure is reported by the NULL result, not by an exception.
    if (PyErr_Occurred()) PyErr_Clear();
    if (ndim != 2) {
        Say(std::string("error at PyArray_NDIM") + kMakeSig);
        return NULL;
    }
    Py_buffer view;
    // Asks for strides and format but not for contiguous or writable memory, so slices, transposes
    // and read-only arrays are accepted. Once this succeeds the view holds the array, and each
    // return below releases it first.
    if (PyObject_GetBuffer(array, &view, PyBUF_RECORDS_RO) != 0) {
        PyErr_Clear();
        Say(std::string("error at checing PyArrayObject.nd") + kMakeSig);
        return NULL;
    }
    Kind kind;
    bool swap = false;
    if (view.ndim != 2 || !ParseFormat(view.format, view.itemsize, kind, swap)) {
        PyBuffer_Release(&view);
        Say(std::string("error at checing PyArrayObject.nd") + kMakeSig);
        return NULL;
    }
    const std::uint64_t r = static_cast<std::uint64_t>(view.shape[0]);
    const std::uint64_t c = static_cast<std::uint64_t>(view.shape[1]);
    // With neither count zero, a product below 2^32 keeps both counts below 2^32 as well, so the
    // casts that follow lose nothing.
    if (r == 0 || c == 0 || r * c >= (std::uint64_t(1) << 32)) {
        PyBuffer_Release(&view);
        return NULL;
    }
    rows = static_cast<UInt4>(r);
    cols = static_cast<UInt4>(c);
    M2SlicerMatrix* m = new M2SlicerMatrix(rows, cols);
    const char* base = static_cast<const char*>(view.buf);
    const std::size_t size = static_cast<std::size_t>(view.itemsize);
    const Py_ssize_t s0 = view.strides[0];
    const Py_ssize_t s1 = view.strides[1];
    // Native doubles lying side by side can be copied a row at a time. Only the step within a row
    // matters here; the rows themselves may be any distance apart.
    if (kind == Kind::Double && !swap && s1 == 8) {
        for (std::size_t i = 0; i < r; ++i)
            std::memcpy((*m)[i], base + static_cast<Py_ssize_t>(i) * s0, c * sizeof(Double));
    } else {
        for (std::size_t i = 0; i < r; ++i) {
            // Strides count bytes and can be negative for a reversed array, hence the char pointer
            // and the signed index.
            const char* row = base + static_cast<Py_ssize_t>(i) * s0;
            Double* out = (*m)[i];
            for (std::size_t j = 0; j < c; ++j) out[j] = ReadElement(row + static_cast<Py_ssize_t>(j) * s1, kind, size, swap);
        }
    }
    PyBuffer_Release(&view);
    return m;
}

Bool M2Slicer::SetData(PyObject* ct, PyObject* er, PyObject* sc, PyObject* x, PyObject* y, Int4 gridMode) {
    // The order is that of the indices SetDataWith asks for: 0 to 2 are cell tables, 3 and 4 are
    // corners.
    PyObject* arrays[5] = {ct, er, sc, x, y};
    return SetDataWith([&](int which, UInt4& c, UInt4& r) { return MakeMatrixFromPyObject(arrays[which], c, r); },
                       gridMode);
}

Bool M2Slicer::SetData(const std::vector<Double>& ct, const std::vector<Double>& er, const std::vector<Double>* sc,
                       const std::vector<Double>& x, const std::vector<Double>& y, UInt4 rows, UInt4 cols,
                       Int4 gridMode) {
    const std::vector<Double>* tables[5] = {&ct, &er, sc, &x, &y};
    return SetDataWith(
        [&](int which, UInt4& c, UInt4& r) -> M2SlicerMatrix* {
            const std::vector<Double>* t = tables[which];
            // Corner tables have one more row and column than cell tables: a 2 x 3 map needs 6
            // values but 3 x 4 = 12 corners. A count at the top of UInt4 wraps to 0 here and is
            // refused below.
            const UInt4 rr = which >= 3 ? rows + 1 : rows;
            const UInt4 cc = which >= 3 ? cols + 1 : cols;
            const std::uint64_t n = static_cast<std::uint64_t>(rr) * cc;
            // A NULL sc ends here as a NULL matrix, which SetDataWith treats as missing weights
            // and not as an error.
            if (t == NULL || rr == 0 || cc == 0 || n >= (std::uint64_t(1) << 32) || t->size() != n) return NULL;
            M2SlicerMatrix* m = new M2SlicerMatrix(rr, cc);
            std::copy(t->begin(), t->end(), (*m)[0]);
            r = rr;
            c = cc;
            return m;
        },
        gridMode);
}

// read hands over a new matrix or NULL, and the slicer takes ownership. The old data is dropped
// before the first read, so a failed load leaves the slicer empty and not on its former map.
Bool M2Slicer::SetDataWith(const std::function<M2SlicerMatrix*(int, UInt4&, UInt4&)>& read, Int4 gridMode) {
    Release();
    UInt4 c = 0, r = 0;
    auto fail = [&](const char* name) {
        Say(std::string("error at making of ") + name + kSetDataSig);
        Release();
        return false;
    };
    auto fits = [](const std::unique_ptr<M2SlicerMatrix>& m, UInt4 rr, UInt4 cc) {
        return m && m->Rows() == rr && m->Cols() == cc;
    };
    _CtMat.reset(read(0, c, r));
    if (!_CtMat) return fail("CtMat");
    // The first table fixes the size of the map; the others are measured against it.
    _rows = r;
    _cols = c;
    _ErMat.reset(read(1, c, r));
    if (!fits(_ErMat, _rows, _cols)) return fail("ErMat");
    _ScMat.reset(read(2, c, r));
    M2SlicerMatrix& ctm = *_CtMat;
    M2SlicerMatrix& erm = *_ErMat;
    // Value 3, error 0.5 and weight 4 become sum 12, variance 4 and weight 4. Dividing back gives
    // 12 / 4 = 3 and sqrt(4) / 4 = 0.5, so cells can afterwards be combined by plain addition.
    if (fits(_ScMat, _rows, _cols)) {
        M2SlicerMatrix& scm = *_ScMat;
        for (std::size_t i = 0; i < _rows; ++i)
            for (std::size_t j = 0; j < _cols; ++j) {
                const Double s = scm[i][j];
                ctm[i][j] *= s;
                const Double es = erm[i][j] * s;
                erm[i][j] = es * es;
            }
    } else {
        // Reached for absent weights and also for weights of the wrong size. The load goes on with
        // a weight of 1 for each usable cell.
        Say("warning: no scaling data");
        _ScMat.reset(new M2SlicerMatrix(_rows, _cols));
        M2SlicerMatrix& scm = *_ScMat;
        for (std::size_t i = 0; i < _rows; ++i)
            for (std::size_t j = 0; j < _cols; ++j) {
                const Double e = erm[i][j];
                const Double v = ctm[i][j];
                // A negative error, or a zero error on a non-zero value, marks a cell as unusable,
                // and weight 0 keeps it out of the slices. A cell with value 0 and error 0 still
                // counts with weight 1.
                if (e < 0.0 || (e == 0.0 && v != 0.0)) {
                    ctm[i][j] = 0.0;
                    erm[i][j] = 0.0;
                    scm[i][j] = 0.0;
                } else {
                    erm[i][j] = e * e;
                    scm[i][j] = 1.0;
                }
            }
    }
    _XMat.reset(read(3, c, r));
    if (!fits(_XMat, _rows + 1, _cols + 1) || !CornersRise(*_XMat, true)) return fail("XMat");
    _YMat.reset(read(4, c, r));
    if (!fits(_YMat, _rows + 1, _cols + 1) || !CornersRise(*_YMat, false)) return fail("YMat");
    const M2SlicerMatrix& X = *_XMat;
    const M2SlicerMatrix& Y = *_YMat;
    // CornersRise has passed, so the lowest X of a row is in its first column and the highest in
    // its last; the same holds for Y along the columns. Only the border needs searching.
    _xLow = X[0][0];
    _xHigh = X[0][_cols];
    for (std::size_t i = 1; i <= _rows; ++i) {
        _xLow = std::min(_xLow, X[i][0]);
        _xHigh = std::max(_xHigh, X[i][_cols]);
    }
    _yLow = Y[0][0];
    _yHigh = Y[_rows][0];
    for (std::size_t j = 1; j <= _cols; ++j) {
        _yLow = std::min(_yLow, Y[0][j]);
        _yHigh = std::max(_yHigh, Y[_rows][j]);
    }
    _gridMode = gridMode;
    // Set last, so the slices cannot start on a partly loaded map.
    _isSet = true;
    return true;
}

// ---- list operations ------------------------------------------------------

UInt4 M2Slicer::NearestEdge(const std::vector<Double>& e, Double v, bool highBound, UInt4 from, UInt4* kOut) {
    // Needs at least two edges. k becomes the first edge above v, searched no lower than from, or
    // n if there is none before the last edge.
    const UInt4 n = static_cast<UInt4>(e.size() - 1);
    UInt4 k = n;
    for (UInt4 i = std::max<UInt4>(from, 1); i < n; ++i)
        if (e[i] > v) {
            k = i;
            break;
        }
    if (kOut != NULL) *kOut = k;
    // A low bound in or beyond the last bin starts at that bin, since starting at edge n would
    // leave no line to take.
    if (k == n && !highBound) return n - 1;
    // On edges 0, 1, 2, 3 a v of 1.2 gives k = 2 and frac = 0.2, so edge 1; 1.5 gives edge 2. The
    // limit sits just under one half so that a midpoint goes up even when rounding leaves it
    // slightly short. Values outside the edges give a negative frac or one above 1 and land on the
    // outer edge.
    const Double frac = (v - e[k - 1]) / (e[k] - e[k - 1]);
    return frac < 0.499999 ? k - 1 : k;
}

void M2Slicer::Add(std::vector<Double>& sums, std::vector<Double>& variances, std::vector<Double>& weights,
                   const std::vector<Double>& srcSums, const std::vector<Double>& srcVariances,
                   const std::vector<Double>& srcWeights) {
    const std::size_t n = sums.size();
    // Lists that do not match leave the destination untouched, without a message.
    if (n == 0 || srcSums.size() != n || variances.size() < n || weights.size() < n || srcVariances.size() < n ||
        srcWeights.size() < n)
        return;
    for (std::size_t i = 0; i < n; ++i)
        NormaliseAndAdd(sums[i], variances[i], weights[i], srcSums[i], srcVariances[i], srcWeights[i]);
}

void M2Slicer::Add(const std::vector<Double>& edges, std::vector<Double>& sums, std::vector<Double>& variances,
                   std::vector<Double>& weights, const std::vector<Double>& srcEdges, std::vector<Double>& srcSums,
                   std::vector<Double>& srcVariances, std::vector<Double>& srcWeights) {
    // Works on the source lists in place: afterwards srcSums, srcVariances and srcWeights lie on
    // edges, no longer on srcEdges, and cannot be used with the latter again.
    ReBin(srcEdges, srcSums, srcVariances, srcWeights, edges);
    Add(sums, variances, weights, srcSums, srcVariances, srcWeights);
}

void M2Slicer::ReBin(const std::vector<Double>& oldEdges, std::vector<Double>& sums, std::vector<Double>& variances,
                     std::vector<Double>& weights, const std::vector<Double>& newEdges) {
    // Copies are needed because the same vectors receive the result, and they must start at zero
    // since Average adds to what is there.
    const std::vector<Double> s(sums), v(variances), w(weights);
    const std::size_t n = newEdges.empty() ? 0 : newEdges.size() - 1;
    sums.assign(n, 0.0);
    variances.assign(n, 0.0);
    weights.assign(n, 0.0);
    Average(newEdges, sums, variances, weights, oldEdges, s, v, w);
}

void M2Slicer::Average(const std::vector<Double>& newEdges, std::vector<Double>& newSums,
                       std::vector<Double>& newVariances, std::vector<Double>& newWeights,
                       const std::vector<Double>& oldEdges, const std::vector<Double>& oldSums,
                       const std::vector<Double>& oldVariances, const std::vector<Double>& oldWeights) {
    // Adds each old bin to the new bins it overlaps, in proportion to the overlap. Sums, variances
    // and weights take the same share, so sum / weight is kept. Both edge lists must rise, because
    // c and o only move forward. An old bin 0..4 with sum 8 on new edges 0, 1, 3, 6 gives shares
    // 0.25, 0.5 and 0.25, hence 2, 4 and 2.
    if (newEdges.size() < 2 || oldEdges.size() < 2) return;
    // The shortest list sets the limit, so lists of unequal length are not read or written past
    // their ends.
    const std::size_t nn = std::min({newEdges.size() - 1, newSums.size(), newVariances.size(), newWeights.size()});
    const std::size_t no = std::min({oldEdges.size() - 1, oldSums.size(), oldVariances.size(), oldWeights.size()});
    std::size_t c = 0;
    while (c < nn && newEdges[c + 1] < oldEdges[0]) ++c;
    std::size_t o = 0;
    while (o < no && oldEdges[o + 1] < newEdges[0]) ++o;
    // The two ranges do not overlap, or one of them has no bins.
    if (c >= nn || o >= no) return;
    auto give = [&](std::size_t b, std::size_t src, Double share) {
        newSums[b] += oldSums[src] * share;
        newVariances[b] += oldVariances[src] * share;
        newWeights[b] += oldWeights[src] * share;
    };
    for (; o < no; ++o) {
        const Double lo = oldEdges[o];
        const Double hi = oldEdges[o + 1];
        // A bin without weight gives nothing, not even a sum it may hold, but c must still move on
        // for the next old bin.
        if (oldWeights[o] == 0.0) {
            while (c < nn && newEdges[c + 1] < hi) ++c;
            if (c >= nn) return;
            continue;
        }
        const Double d = hi - lo;
        // The old bin ends within new bin c, so c stays where it is for the next old bin. If the
        // old bin begins before the new edges do, only the part above newEdges[c] counts.
        if (hi <= newEdges[c + 1]) {
            if (lo >= newEdges[c])
                give(c, o, 1.0);
            else if (d > 0.0)
                give(c, o, (hi - newEdges[c]) / d);
            continue;
        }
        // An old bin of zero width (or reversed edges) holds its counts at one
        // point: it goes whole into the new bin that holds that point.
        if (!(d > 0.0)) {
            while (c < nn && newEdges[c + 1] < hi) ++c;
            if (c >= nn) return;
            if (lo >= newEdges[c]) give(c, o, 1.0);
            continue;
        }
        // The old bin reaches past new bin c: first the piece up to its upper edge, then new bins
        // lying wholly inside, then the remainder.
        give(c, o, (newEdges[c + 1] - std::max(lo, newEdges[c])) / d);
        ++c;
        while (c < nn && newEdges[c + 1] < hi) {
            give(c, o, (newEdges[c + 1] - newEdges[c]) / d);
            ++c;
        }
        // The new edges end inside this old bin; what lies beyond them is dropped.
        if (c >= nn) return;
        give(c, o, (hi - newEdges[c]) / d);
    }
}

void M2Slicer::InciceDat(std::vector<Double>& edges, std::vector<Double>& sums, std::vector<Double>& variances,
                         std::vector<Double>& weights, Double width) {
    // The test is negated so that a width that is not a number also leaves the profile as it is.
    if (!(width > 0.0) || edges.empty()) return;
    const Double first = edges.front();
    const Double last = edges.back();
    // Steps are counted with the bin-edge tolerance: a profile that spans a
    // whole number of widths gets that many bins whatever the rounding.
    Double start = width / 2.0;
    // Edges sit at half a width plus whole widths, so bins are centred on multiples of the width
    // whatever the map's own edges: width 1 gives edges 0.5, 1.5, 2.5 and centres 1, 2. start is
    // moved down or up in whole steps until it lies near the first old edge.
    if (start > first)
        start -= CeilBinIndex(start - first, width) * width;
    else if (start + width < first)
        start += CeilBinIndex(first - start - width, width) * width;
    const Double count = CeilBinIndex(last - start, width, 1.0);
    // The slices refuse such widths first; a profile left as it was is
    // better than one that exhausts memory.
    if (!(count <= YXA_MAX_SLICE_BINS)) return;
    std::vector<Double> fresh;
    Double e = start;
    for (Double k = 0.0; k < count; k += 1.0) {
        fresh.push_back(e);
        e += width;
    }
    // ReBin needs the old edges beside the new ones, so they are saved before being overwritten.
    const std::vector<Double> old(edges);
    edges = fresh;
    ReBin(old, sums, variances, weights, edges);
}

// ---- slices ---------------------------------------------------------------

void M2Slicer::LineLists(bool alongX, UInt4 k, std::vector<Double>& x, std::vector<Double>& s,
                         std::vector<Double>& v, std::vector<Double>& w) const {
    const M2SlicerMatrix& ct = *_CtMat;
    const M2SlicerMatrix& er = *_ErMat;
    const M2SlicerMatrix& sc = *_ScMat;
    if (alongX) {
        const M2SlicerMatrix& X = *_XMat;
        x.resize(_cols + 1);
        // A cell's side may lean, so its edge is taken at mid-height of the row: corners at 1.0
        // and 1.4 give 1.2. On a distorted grid each row may therefore have edges of its own.
        for (std::size_t j = 0; j <= _cols; ++j) x[j] = (X[k][j] + X[k + 1][j]) / 2.0;
        s.assign(ct[k], ct[k] + _cols);
        v.assign(er[k], er[k] + _cols);
        w.assign(sc[k], sc[k] + _cols);
    } else {
        const M2SlicerMatrix& Y = *_YMat;
        x.resize(_rows + 1);
        for (std::size_t i = 0; i <= _rows; ++i) x[i] = (Y[i][k] + Y[i][k + 1]) / 2.0;
        s.resize(_rows);
        v.resize(_rows);
        w.resize(_rows);
        for (std::size_t i = 0; i < _rows; ++i) {
            s[i] = ct[i][k];
            v[i] = er[i][k];
            w[i] = sc[i][k];
        }
    }
}

SliceContainer* M2Slicer::XSlice(Double low, Double centre, Double high, Double width, UInt4 mode) {
    if (!_isSet) {
        Say("data is not prepared");
        return NULL;
    }
    // The negated comparison turns away misordered bounds and NaN alike. The band is held against
    // the first column of Y because Cut takes its row edges from there.
    if (!(low <= centre && centre <= high) || !BoundsFinite(low, centre, high) || high < (*_YMat)[0][0] ||
        low > (*_YMat)[_rows][0]) {
        Say("error at checking slice range in XSlice");
        return NULL;
    }
    if (WidthRefused(width, _xHigh - _xLow)) {
        Say("error at checking slice width in XSlice");
        return NULL;
    }
    return Cut(true, low, centre, high, width, mode);
}

SliceContainer* M2Slicer::YSlice(Double low, Double centre, Double high, Double width, UInt4 mode) {
    // Unlike XSlice, this returns NULL without a message when no data is set or the bounds are out
    // of order.
    if (!_isSet || !(low <= centre && centre <= high)) return NULL;
    // A band beside the map would otherwise give its border column.
    const bool beside = _gridMode == 1 ? (high < _xLow || low > _xHigh)
                                       : (high < (*_XMat)[0][0] || low > (*_XMat)[0][_cols]);
    if (!BoundsFinite(low, centre, high) || beside) {
        Say("error at checking slice range in YSlice");
        return NULL;
    }
    if (WidthRefused(width, _yHigh - _yLow)) {
        Say("error at checking slice width in YSlice");
        return NULL;
    }
    if (_gridMode == 1) return DistortedYSlice(low, centre, high, width, mode);
    return Cut(false, low, centre, high, width, mode);
}

SliceContainer* M2Slicer::Cut(bool alongX, Double low, Double centre, Double high, Double width, UInt4 mode) {
    const M2SlicerMatrix& ct = *_CtMat;
    const M2SlicerMatrix& er = *_ErMat;
    const M2SlicerMatrix& sc = *_ScMat;
    // n counts the lines the band is chosen from: rows for an X slice, columns for a Y slice.
    // Their edges are read from the first column of Y or the first row of X.
    const UInt4 n = alongX ? _rows : _cols;
    std::vector<Double> e(static_cast<std::size_t>(n) + 1);
    for (std::size_t k = 0; k <= n; ++k) e[k] = alongX ? (*_YMat)[k][0] : (*_XMat)[0][k];

    UInt4 kLow = 0;
    UInt4 start = NearestEdge(e, low, false, 1, &kLow);
    // m is the line that holds the centre. The search can begin at kLow since centre is not below
    // low, and kLow is at least 1, so kc - 1 does not wrap. A centre at or above the last line's
    // lower edge gives the last line.
    UInt4 kc = n;
    for (UInt4 k = kLow; k < n; ++k)
        if (e[k] > centre) {
            kc = k;
            break;
        }
    const UInt4 m = kc - 1;
    UInt4 end = NearestEdge(e, high, true, m + 1);
    // Both bounds can round to the same edge: 1.1 to 1.2 on edges 0, 1, 2, 3 gives 1 and 1. The
    // profile is then line m alone.
    if (start == end) start = end = m;

    // Mode 1 integrates; any other value averages.
    const bool integral = mode == 1;
    std::vector<Double> x, s, v, w;
    // Line m seeds the profile and fixes its edges. The loops below skip m so that it is not
    // counted twice.
    LineLists(alongX, m, x, s, v, w);
    if (integral)
        for (Double& wi : w) wi = PerHeight(wi, e[m + 1] - e[m]);
    if (width > 0.0) InciceDat(x, s, v, w, width);
    const Double middle = alongX ? (e[m] + e[m + 1]) / 2.0 : (e[start] + e[end]) / 2.0;
    if (end >= 1 && start + 1 >= end) return new SliceContainer(x, s, v, w, middle, middle, middle);

    // Cells can be added index by index only while the lines share the profile's edges. A new
    // width changes those edges, and on a distorted grid the rows' X edges may differ, so then
    // each line has to be shared out by overlap.
    const bool rehistogram = width > 0.0 || (alongX && _gridMode == 1);
    if (rehistogram) {
        std::vector<Double> rx, rs, rv, rw;
        // Columns of the band are gathered in one pass along the map's rows
        // (reading 200 columns of a 2000 x 2000 map one by one went down the
        // rows of three matrices: 14 ms against 4 ms gathered).
        std::vector<Double> gx, gs, gv, gw;
        if (!alongX && end > start) {
            // Each gathered column takes up _rows + 1 places in gx but _rows in the other three,
            // hence the two different steps when a column is cut out again below.
            const std::size_t nb = end - start, r1 = static_cast<std::size_t>(_rows) + 1;
            gx.resize(nb * r1);
            gs.resize(nb * _rows);
            gv.resize(nb * _rows);
            gw.resize(nb * _rows);
            const M2SlicerMatrix& Y = *_YMat;
            for (std::size_t i = 0; i < r1; ++i)
                for (std::size_t k = 0; k < nb; ++k) gx[k * r1 + i] = (Y[i][start + k] + Y[i][start + k + 1]) / 2.0;
            for (std::size_t i = 0; i < _rows; ++i)
                for (std::size_t k = 0; k < nb; ++k) {
                    gs[k * _rows + i] = ct[i][start + k];
                    gv[k * _rows + i] = er[i][start + k];
                    gw[k * _rows + i] = sc[i][start + k];
                }
        }
        for (UInt4 k = start; k < end; ++k) {
            if (k == m) continue;
            if (alongX) {
                LineLists(alongX, k, rx, rs, rv, rw);
            } else {
                const std::size_t o = k - start, r1 = static_cast<std::size_t>(_rows) + 1;
                rx.assign(gx.begin() + o * r1, gx.begin() + (o + 1) * r1);
                rs.assign(gs.begin() + o * _rows, gs.begin() + (o + 1) * _rows);
                rv.assign(gv.begin() + o * _rows, gv.begin() + (o + 1) * _rows);
                rw.assign(gw.begin() + o * _rows, gw.begin() + (o + 1) * _rows);
            }
            if (!integral) {
                Average(x, s, v, w, rx, rs, rv, rw);
            } else {
                // Integral mode divides a line's weight by the line's height, so that value /
                // weight becomes mean x height: sum 12 and weight 4 at height 0.5 give 12 / 8 =
                // 1.5, which is 3 x 0.5.
                for (Double& wi : rw) wi = PerHeight(wi, e[k + 1] - e[k]);
                Add(x, s, v, w, rx, rs, rv, rw);
            }
        }
    } else if (alongX) {
        // Whole rows into the profile, each row's cells in order.
        for (UInt4 k = start; k < end; ++k) {
            if (k == m) continue;
            const Double* a = ct[k];
            const Double* b = er[k];
            const Double* c = sc[k];
            if (!integral) {
                for (std::size_t j = 0; j < _cols; ++j) PlainAdd(s[j], v[j], w[j], a[j], b[j], c[j]);
            } else {
                const Double h = e[k + 1] - e[k];
                if (!UsableHeight(h)) continue;
                for (std::size_t j = 0; j < _cols; ++j) NormaliseAndAddCell(s[j], v[j], w[j], a[j], b[j], c[j], h);
            }
        }
    } else {
        // Row by row, so the map is read along its rows; each bin still takes
        // its columns in ascending order.
        for (std::size_t i = 0; i < _rows; ++i) {
            const Double* a = ct[i];
            const Double* b = er[i];
            const Double* c = sc[i];
            // The bin's sums stay in registers over the row's columns.
            Double S = s[i], V = v[i], Wt = w[i];
            for (UInt4 k = start; k < end; ++k) {
                if (k == m) continue;
                if (!integral)
                    PlainAdd(S, V, Wt, a[k], b[k], c[k]);
                else if (UsableHeight(e[k + 1] - e[k]))
                    NormaliseAndAddCell(S, V, Wt, a[k], b[k], c[k], e[k + 1] - e[k]);
            }
            s[i] = S;
            v[i] = V;
            w[i] = Wt;
        }
    }
    // Reports the grid edges the band was rounded to, not the bounds that were asked for. The
    // caller owns the container.
    return new SliceContainer(x, s, v, w, e[start], middle, e[end]);
}

// Gives one bin per row. With low < high a row takes cells by the area inside the band, counting
// the row's height as 1; otherwise it follows the single line X = low up through the row. Returns
// NULL when no row is accepted.
SliceContainer* M2Slicer::DistortedYSlice(Double low, Double centre, Double high, Double width, UInt4 mode) {
    if (_rows == 0) return NULL;
    const M2SlicerMatrix& ct = *_CtMat;
    const M2SlicerMatrix& er = *_ErMat;
    const M2SlicerMatrix& sc = *_ScMat;
    const M2SlicerMatrix& X = *_XMat;
    const M2SlicerMatrix& Y = *_YMat;
    const bool integral = mode == 1;
    const UInt4 cols = _cols;
    std::vector<Double> ex, es, ev, ew;
    bool any = false;
    for (UInt4 i = 0; i < _rows; ++i) {
        const Double* xb = X[i];
        const Double* xt = X[i + 1];
        Double s = 0.0, v = 0.0, w = 0.0;
        bool accepted = false;
        if (low < high) {
            UInt4 j = 0;
            while (j < cols && !(xb[j + 1] >= low || xt[j + 1] >= low)) ++j;
            if (j < cols) {
                Double covered = 0.0;
                bool visited = false;
                for (; j < cols; ++j) {
                    const Double weight = sc[i][j];
                    // Keeps unusable cells out of covered, and also protects the division by
                    // weight further down.
                    if (weight == 0.0) continue;
                    // X rises along both corner rows, so once a cell lies wholly beyond high the
                    // remaining ones do too.
                    if (xb[j] >= high && xb[j + 1] >= high && xt[j] >= high && xt[j + 1] >= high) break;
                    // The cell's area beyond low less its area beyond high, each found as right
                    // side less left side. A straight cell 0..4 in a band 1..3 gives (3 - 0) - (1
                    // - 0) = 2.
                    const Double a = (SideTerm(xb[j + 1], xt[j + 1], low) - SideTerm(xb[j], xt[j], low)) -
                                     (SideTerm(xb[j + 1], xt[j + 1], high) - SideTerm(xb[j], xt[j], high));
                    if (!integral) {
                        const Double area = ((xb[j + 1] - xb[j]) + (xt[j + 1] - xt[j])) / 2.0;
                        if (area != 0.0) {
                            // The averaged cell gives the share of its area that lies in the band:
                            // 2 of 4 is 0.5 of its sum, variance and weight.
                            const Double f = a / area;
                            s += f * ct[i][j];
                            v += f * er[i][j];
                            w += f * weight;
                        }
                    } else {
                        // Adds value x area: sum 12, weight 4 and area 2 give g = 0.5 and 6, which
                        // is 3 x 2. The variance takes g squared. The row's total is already
                        // normalised, so its weight is later set to 1.
                        const Double g = a / weight;
                        s += g * ct[i][j];
                        v += g * g * er[i][j];
                        visited = true;
                    }
                    covered += a;
                }
                if (integral && visited) w = 1.0;
                // Usable cells must cover at least a quarter of the band, or the row is rejected:
                // a band of width 2 needs an area of 0.5.
                accepted = w != 0.0 && covered / (high - low) >= 0.25;
            }
        } else {
            // The line misses the row only if it is outside the same border at both the bottom and
            // the top; a leaning border can still cross it.
            const bool missed = (low < xb[0] && low < xt[0]) || (low > xb[cols] && low > xt[cols]);
            if (!missed) {
                UInt4 u = cols;
                for (UInt4 q = 1; q < cols; ++q)
                    if (low <= xb[q]) {
                        u = q;
                        break;
                    }
                // The column in which the line stands at the bottom of the row.
                const UInt4 c0 = u - 1;
                // Height at which the line meets column edge q.
                auto meet = [&](UInt4 q) {
                    // An edge running from 1 to 3 meets low = 2 at height 0.5. An upright edge has
                    // no single crossing and divides by zero, so it yields 1.
                    const Double t = (low - xb[q]) / (xt[q] - xb[q]);
                    return std::isfinite(t) ? std::min(1.0, std::max(0.0, t)) : 1.0;
                };
                auto take = [&](UInt4 col, Double stretch) {
                    s += stretch * ct[i][col];
                    v += stretch * er[i][col];
                    w += stretch * sc[i][col];
                };
                // The column's left edge leans over the line on the way up, so the line passes
                // into lower columns. Each takes the stretch of height between two crossings:
                // crossings at 0.25 and 0.75 give 0.25, 0.5 and 0.25. The stretches add up to 1.
                if (c0 >= 1 && xt[c0] > low) {
                    Double prev = meet(c0);
                    take(c0, prev);
                    for (UInt4 k = c0 - 1;; --k) {
                        if (k == 0) {
                            take(0, 1.0 - prev);
                            break;
                        }
                        if (xt[k] > low) {
                            const Double t = meet(k);
                            take(k, t - prev);
                            prev = t;
                        } else {
                            take(k, 1.0 - prev);
                            break;
                        }
                    }
                } else if (c0 + 1 < cols && xt[c0 + 1] < low) {
                    // The mirror case: the right edge falls back behind the line, which passes
                    // into higher columns and stops at the last one at the latest.
                    Double prev = meet(c0 + 1);
                    take(c0, prev);
                    for (UInt4 k = c0 + 1;; ++k) {
                        if (k == cols - 1) {
                            take(k, 1.0 - prev);
                            break;
                        }
                        if (xt[k + 1] < low) {
                            const Double t = meet(k + 1);
                            take(k, t - prev);
                            prev = t;
                        } else {
                            take(k, 1.0 - prev);
                            break;
                        }
                    }
                } else {
                    take(c0, 1.0);
                }
                accepted = w != 0.0;
            }
        }
        if (!accepted) {
            // Rejected rows before the first accepted one are left out. Later ones become empty
            // bins, because dropping them would break the chain of edges.
            if (!any) continue;
            s = v = w = 0.0;
        }
        if (!any) {
            // The first accepted row also lays its lower edge, which keeps ex one entry longer
            // than the other lists.
            ex.push_back(Y[i][0]);
            any = true;
        }
        ex.push_back(Y[i + 1][0]);
        es.push_back(s);
        ev.push_back(v);
        ew.push_back(w);
    }
    if (!any) return NULL;
    // Removes empty bins at the end together with their upper edges. The first accepted row has a
    // weight other than zero, so at least one bin remains.
    while (!ew.empty() && ew.back() == 0.0) {
        ew.pop_back();
        ev.pop_back();
        es.pop_back();
        ex.pop_back();
    }
    if (width > 0.0) InciceDat(ex, es, ev, ew, width);
    // Unlike Cut, this passes on the bounds as they were given, since cells are divided and the
    // band is not rounded to edges.
    return new SliceContainer(ex, es, ev, ew, low, centre, high);
}
