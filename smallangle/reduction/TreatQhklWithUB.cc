/*
 * Turns per-bin scattering vectors into components along chosen crystal directions, then averages
 * them into two-dimensional maps. The setters only store the inverse UB matrix, the view axes and
 * the labels. Projection multiplies the two inverses into one matrix and writes its results back
 * into the pixel containers, where PutSliceMaxRange and Slice read them. The order is therefore
 * SetUBmatrix, Projection, then the cuts, and a new UB or new view axes reach the data only
 * through another Projection. SetSliceAxes decides which component becomes map X, map Y or the
 * integrated range, and can change between cuts without projecting again.
 */
#include <Python.h>

#include "smallangle/reduction/TreatQhklWithUB.hh"

#include "facility/YxaHeader.hh"
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/VelkarisLogger.hh"
#include "smallangle/reduction/SasReductionTools.hh"

#include <gsl/gsl_blas.h>

#include <algorithm>
#include <cctype>
#include <cmath>

// Header names under which Slice leaves the keys and labels of its three axes on the result array,
// both in the order X, Y, integrated.
const std::string TreatQhklWithUB::SAS_TREATQHK_KEYS = "SAS_TREATQHK_KEYS";
const std::string TreatQhklWithUB::SAS_TREATQHK_LABELS = "SAS_TREATQHK_LABELS";

namespace {
// Scoped owner of a zeroed 3x3 gsl_matrix, so that early returns in Projection free it too.
// Copying is deleted because two owners would free the same matrix twice.
struct Mat3 {
    gsl_matrix* m;
    Mat3() : m(gsl_matrix_calloc(3, 3)) {}
    ~Mat3() { gsl_matrix_free(m); }
    Mat3(const Mat3&) = delete;
    Mat3& operator=(const Mat3&) = delete;
};

// The adjugate over the determinant; false when the determinant is 0.
bool Invert(const Double* a, Double* out) {
    // Both arrays are row-major. Every entry of a enters this sum, so a NaN or infinite entry
    // makes det non-finite and is refused by the test below.
    const Double det = a[0] * a[4] * a[8] + a[1] * a[5] * a[6] + a[2] * a[3] * a[7] - a[2] * a[4] * a[6] -
                       a[1] * a[3] * a[8] - a[0] * a[5] * a[7];
    if (det == 0.0 || !std::isfinite(det)) return false;
    // out must not overlap a, since out[0] is written before a[0] is read again for out[4]. For
    // the diagonal matrix 2, 4, 5 det is 40, giving out[0] = 20 / 40 = 0.5, out[4] = 10 / 40 =
    // 0.25 and out[8] = 8 / 40 = 0.2.
    out[0] = (a[4] * a[8] - a[7] * a[5]) / det;
    out[1] = (a[2] * a[7] - a[1] * a[8]) / det;
    out[2] = (a[1] * a[5] - a[2] * a[4]) / det;
    out[3] = (a[5] * a[6] - a[3] * a[8]) / det;
    out[4] = (a[0] * a[8] - a[2] * a[6]) / det;
    out[5] = (a[2] * a[3] - a[0] * a[5]) / det;
    out[6] = (a[3] * a[7] - a[4] * a[6]) / det;
    out[7] = (a[1] * a[6] - a[0] * a[7]) / det;
    out[8] = (a[0] * a[4] - a[1] * a[3]) / det;
    return true;
}
}  // namespace

// _CP has to be NULL before Initialize runs, because Initialize deletes the old converter before
// making a new one.
TreatQhklWithUB::TreatQhklWithUB() : _ecm(NULL), _CP(NULL) { Initialize(); }

TreatQhklWithUB::TreatQhklWithUB(ElementContainerMatrix* ecm) : _ecm(ecm), _CP(NULL) { Initialize(); }

TreatQhklWithUB::~TreatQhklWithUB() { delete _CP; }

// Returns labels, units, view axes, slice roles and bin edges to their defaults; the matrix
// pointer and the inverse UB are not touched. It can be called again on a live object, as the
// converter is replaced and not leaked.
void TreatQhklWithUB::Initialize() {
    _Labels.assign(3, "");
    _Labels[0] = "H";
    _Labels[1] = "K";
    _Labels[2] = "L";
    _Keys.assign(3, "");
    _Keys[0] = "Q1";
    _Keys[1] = "Q2";
    _Keys[2] = "Q3";
    _Units.assign(3, "rlu");
    _XAxis = 0;
    _YAxis = 1;
    _TAxis = 2;
    // The identity as view axes makes Q1, Q2, Q3 equal to h, k, l until SetViewAxes is called.
    _ViewAxes.assign(9, 0.0);
    _ViewAxes[0] = _ViewAxes[4] = _ViewAxes[8] = 1.0;
    _MessageTag = "TreatQhklWithUB::";
    _XBins.clear();
    _YBins.clear();
    delete _CP;
    _CP = new CppToPython();
}

// ---- matrices ----

std::vector<Double> TreatQhklWithUB::InverseMatrix(std::vector<Double> mat) {
    std::vector<Double> out;
    if (mat.size() != 9) return out;
    Double inv[9];
    if (!Invert(mat.data(), inv)) return out;
    out.assign(inv, inv + 9);
    return out;
}

bool TreatQhklWithUB::_CalcInverseMatrix(const gsl_matrix* m, gsl_matrix* inv) {
    if (m == NULL || inv == NULL || m->size1 != 3 || m->size2 != 3 || inv->size1 != 3 || inv->size2 != 3) return false;
    // All nine values are copied out before any is written, so m and inv may be the same matrix. A
    // singular m leaves inv unchanged.
    Double a[9], r[9];
    for (size_t i = 0; i < 9; ++i) a[i] = gsl_matrix_get(m, i / 3, i % 3);
    if (!Invert(a, r)) return false;
    for (size_t i = 0; i < 9; ++i) gsl_matrix_set(inv, i / 3, i % 3, r[i]);
    return true;
}

void TreatQhklWithUB::_SetVectToMatrix(const std::vector<Double>& v, gsl_matrix* m) {
    for (size_t i = 0; i < 9 && i < v.size(); ++i) gsl_matrix_set(m, i / 3, i % 3, v[i]);
}

// The transpose of _SetVectToMatrix: each group of three values becomes a column, so v[3], v[4],
// v[5] fill column 1 from top to bottom. With the axes as columns, the matrix takes view
// components to h, k, l, and its inverse goes the way Projection needs.
void TreatQhklWithUB::_SetViewVectToMatrix(const std::vector<Double>& v, gsl_matrix* m) {
    for (size_t i = 0; i < 9 && i < v.size(); ++i) gsl_matrix_set(m, i % 3, i / 3, v[i]);
}

bool TreatQhklWithUB::SetUBmatrix(std::vector<Double> ubmat) {
    if (ubmat.size() != 9) {
        VelkarisError(_MessageTag + "SetUBmatrix argument is invalid (Size=9)");
        return false;
    }
    // Only the inverse is kept, as Projection never needs UB itself. An empty _InvUB therefore
    // means that no valid UB has been given yet.
    const std::vector<Double> inv = InverseMatrix(ubmat);
    if (inv.empty()) {
        VelkarisError(_MessageTag + "SetUBmatrix >> UB matrix is singular; the former one is kept");
        return false;
    }
    _InvUB = inv;
    return true;
}

bool TreatQhklWithUB::SetUBmatrix(PyObject* ubmat) {
    if (!CppToPython::IsList(ubmat)) {
        VelkarisError("SAS.TreatQhklWithUB::SetUBmatrix >>> given ubmat must be list");
        return false;
    }
    // The list check has to come first, because PyList_Size on another object returns -1 and
    // leaves a Python exception set.
    if (PyList_Size(ubmat) != 9) {
        VelkarisError("SAS.TreatQhklWithUB::SetUBmatrix >>> given ubmat size is not 9 ");
        return false;
    }
    return SetUBmatrix(_CP->ListToDoubleVector(ubmat));
}

bool TreatQhklWithUB::SetViewAxes(std::vector<Double> axes) {
    if (axes.size() != 9) {
        VelkarisError(_MessageTag + "SetViewAxes >> given axes param size is invalid, 9 required.");
        return false;
    }
    // Only the count is checked here; axes that are linearly dependent are stored and refused
    // later by Projection.
    _ViewAxes = axes;
    return true;
}

bool TreatQhklWithUB::SetViewAxes(PyObject* ax1, PyObject* ax2, PyObject* ax3) {
    if (!CppToPython::IsList(ax1) || !CppToPython::IsList(ax2) || !CppToPython::IsList(ax3)) {
        VelkarisError(_MessageTag + "SetViewAxes >>> given arguments must be list");
        return false;
    }
    // The three lists are joined in argument order, which gives the axis-after-axis layout that
    // _SetViewVectToMatrix expects.
    std::vector<Double> all;
    PyObject* lists[3] = {ax1, ax2, ax3};
    for (int k = 0; k < 3; ++k) {
        const std::vector<Double> v = _CP->ListToDoubleVector(lists[k]);
        all.insert(all.end(), v.begin(), v.end());
    }
    return SetViewAxes(all);
}

bool TreatQhklWithUB::SetViewAxesLabels(std::string l1, std::string l2, std::string l3, std::string u1,
                                        std::string u2, std::string u3) {
    _Labels[0] = l1;
    _Labels[1] = l2;
    _Labels[2] = l3;
    _Units[0] = u1;
    _Units[1] = u2;
    _Units[2] = u3;
    return true;
}

// ---- projection ----

bool TreatQhklWithUB::Projection() {
    if (_ecm == NULL) {
        VelkarisError(_MessageTag + "Execute no matrix is given");
        return false;
    }
    if (_InvUB.empty()) {
        VelkarisError(_MessageTag + "Execute UBmatrix is not set");
        return false;
    }
    if (!_ViewAxes.empty() && _ViewAxes.size() != 9) {
        VelkarisError(_MessageTag + "Execute argument is invalid");
        return false;
    }
    // The combined matrix is copied into a plain array so that the GSL matrices are gone before
    // the pixel loop starts.
    Double A[9];
    {
        Mat3 ub, a;
        _SetVectToMatrix(_InvUB, ub.m);
        if (_ViewAxes.size() == 9) {
            Mat3 v, vi;
            _SetViewVectToMatrix(_ViewAxes, v.m);
            if (!_CalcInverseMatrix(v.m, vi.m)) {
                VelkarisError(_MessageTag + "Execute view axes are not independent");
                return false;
            }
            // a = inverse(V) * inverse(UB): the right factor takes Q to h, k, l and the left one
            // takes h, k, l to view components. With axes (1,1,0), (1,-1,0), (0,0,1), the point h,
            // k, l = 1, 1, 0 becomes 1, 0, 0. Swapping the factors would give wrong components for
            // axes other than the default.
            gsl_blas_dgemm(CblasNoTrans, CblasNoTrans, 1.0, vi.m, ub.m, 0.0, a.m);
        } else {
            gsl_matrix_memcpy(a.m, ub.m);
        }
        for (size_t i = 0; i < 9; ++i) A[i] = gsl_matrix_get(a.m, i / 3, i % 3);
    }
    for (UInt4 i = 0; i < _ecm->PutSize(); ++i) {
        ElementContainerArray* eca = _ecm->PutPointer(i);
        if (eca == NULL || SasReduction::IsMasked(eca->PutHeaderPointer())) continue;
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec == NULL || SasReduction::IsMasked(ec->PutHeaderPointer())) continue;
            const std::vector<Double>* qx = SasReduction::Vec(ec, "Qx");
            const std::vector<Double>* qy = SasReduction::Vec(ec, "Qy");
            const std::vector<Double>* qz = SasReduction::Vec(ec, "Qz");
            if (qx == NULL || qy == NULL || qz == NULL) continue;
            const size_t n = qx->size();
            // Qx sets the number of bins. A shorter Qy or Qz would be read past its end, so such a
            // pixel is passed over and gets no new vectors.
            if (qy->size() < n || qz->size() < n) continue;
            std::vector<Double> c[3];
            for (int r = 0; r < 3; ++r) c[r].resize(n);
            for (size_t k = 0; k < n; ++k) {
                const Double x = (*qx)[k], y = (*qy)[k], z = (*qz)[k];
                for (int r = 0; r < 3; ++r) c[r][k] = A[3 * r] * x + A[3 * r + 1] * y + A[3 * r + 2] * z;
            }
            // The source vectors are no longer read once the container starts to change. A
            // repeated Projection finds the keys present and replaces the values; the unit is
            // passed only when a key is first added.
            for (int r = 0; r < 3; ++r) {
                if (ec->CheckKey(_Keys[r]) == 1) ec->Replace(_Keys[r], c[r]);
                else ec->Add(_Keys[r], c[r], _Units[r]);
            }
        }
    }
    return true;
}

// ---- slicing ----

bool TreatQhklWithUB::SetSliceAxes(std::string s1, std::string s2, std::string s3) {
    std::string s[3] = {s1, s2, s3};
    UInt4 seen = 0;
    for (UInt4 p = 0; p < 3; ++p) {
        std::string u = s[p];
        for (char& ch : u) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (u == "X") {
            _XAxis = p;
            seen |= 1;
        } else if (u == "Y") {
            _YAxis = p;
            seen |= 2;
        } else if (u == "T") {
            _TAxis = p;
            seen |= 4;
        } else {
            VelkarisError(_MessageTag + "SetSliceAxes >> arguments are invalid.");
            return false;
        }
    }
    // One bit per role, so 7 means that X, Y and T each came up once; "X", "X", "Y" gives 3 and is
    // refused.
    if (seen != 7) {
        VelkarisError(_MessageTag + "SetSliceAxes >> arguments are invalid.");
        return false;
    }
    return true;
}

std::vector<Double> TreatQhklWithUB::PutSliceMaxRange() {
    std::vector<Double> out;
    ElementContainer* first = NULL;
    if (_ecm != NULL && _ecm->PutSize() > 0 && _ecm->PutPointer(0) != NULL && _ecm->PutPointer(0)->PutSize() > 0)
        first = _ecm->PutPointer(0)->PutPointer(0);
    if (first == NULL || first->CheckKey(_Keys[0]) != 1) {
        VelkarisError(_MessageTag + "PutSliceMaxRange >> Should be Execute has not done.");
        return out;
    }
    // Start values beyond any expected data, so the first value found replaces them. A component
    // without values in any pixel keeps 1e32 as its minimum and -1e32 as its maximum.
    Double mn[3] = {1.0e32, 1.0e32, 1.0e32}, mx[3] = {-1.0e32, -1.0e32, -1.0e32};
    const UInt4 roles[3] = {_XAxis, _YAxis, _TAxis};
    for (UInt4 i = 0; i < _ecm->PutSize(); ++i) {
        ElementContainerArray* eca = _ecm->PutPointer(i);
        if (eca == NULL) continue;
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            for (int r = 0; r < 3; ++r) {
                const std::vector<Double>* v = SasReduction::Vec(ec, _Keys[roles[r]]);
                if (v == NULL || v->empty()) continue;
                const std::pair<std::vector<Double>::const_iterator, std::vector<Double>::const_iterator> m =
                    std::minmax_element(v->begin(), v->end());
                mn[r] = std::min(mn[r], *m.first);
                mx[r] = std::max(mx[r], *m.second);
            }
        }
    }
    // Six numbers in role order, not key order: X minimum and maximum, then Y, then the integrated
    // component.
    for (int r = 0; r < 3; ++r) {
        out.push_back(mn[r]);
        out.push_back(mx[r]);
    }
    return out;
}

PyObject* TreatQhklWithUB::PutSliceMaxRangeList() { return _CP->VectorDoubleToList(PutSliceMaxRange()); }

PyObject* TreatQhklWithUB::PutQKeysList() { return _CP->VectorStringToList(_Keys); }

bool TreatQhklWithUB::Slice(ElementContainerArray* result, std::vector<Double> xr, std::vector<Double> yr,
                            std::vector<Double> tr) {
    // xr and yr hold two limits and a bin width; tr needs only its two limits, and further values
    // are ignored.
    if (xr.size() != 3 || yr.size() != 3 || tr.size() < 2) {
        VelkarisError(_MessageTag + "Slice arguments of ranges are invalid ( size=3,3,2 ) ");
        return false;
    }
    if (_ecm == NULL) {
        VelkarisError(_MessageTag + "Slice no matrix is given");
        return false;
    }
    if (result == NULL) {
        VelkarisError(_MessageTag + "Slice no result array is given");
        return false;
    }
    // Written as a negated comparison so that a NaN width is refused as well. The widths are
    // divisors below.
    if (!(xr[2] > 0.0) || !(yr[2] > 0.0) || !std::isfinite(xr[2]) || !std::isfinite(yr[2])) {
        VelkarisError(_MessageTag + "Slice bin widths must be > 0");
        return false;
    }
    // Three grids of this many cells are made at once: refuse before.
    const Double cells = (std::fabs(xr[1] - xr[0]) / xr[2] + 3.0) * (std::fabs(yr[1] - yr[0]) / yr[2] + 3.0);
    // The estimate adds 3 bins per axis as a margin: -1 to 1 in steps of 0.02 counts as 103, so
    // two such axes give 10609 cells. A NaN limit fails the comparison and is refused before any
    // edges are made.
    if (!(cells <= SasReduction::kMaxGridCells)) {
        VelkarisError(_MessageTag + "Slice the map would exceed 100000000 cells");
        return false;
    }
    const std::vector<Double> xb = PutVectorAsBinCenterZero(xr[0], xr[1], xr[2]);
    const std::vector<Double> yb = PutVectorAsBinCenterZero(yr[0], yr[1], yr[2]);
    if (xb.size() < 2 || yb.size() < 2) {
        VelkarisError(_MessageTag + "Slice ranges give fewer than two bin edges");
        return false;
    }
    // Members change only from here on, after the last refusal, so a refused call leaves the edges
    // and grids of the former cut in place.
    _XBins = xb;
    _YBins = yb;
    const Double x0 = xb.front(), x1 = xb.back(), y0 = yb.front(), y1 = yb.back();
    Double t0 = tr[0], t1 = tr[1];
    if (t0 > t1) std::swap(t0, t1);
    const size_t nX = xb.size() - 1, nY = yb.size() - 1;
    _Int.assign(nX, std::vector<Double>(nY, 0.0));
    _Err.assign(nX, std::vector<Double>(nY, 0.0));
    _Cnt.assign(nX, std::vector<Double>(nY, 0.0));
    for (UInt4 i = 0; i < _ecm->PutSize(); ++i) {
        ElementContainerArray* eca = _ecm->PutPointer(i);
        if (eca == NULL || SasReduction::IsMasked(eca->PutHeaderPointer())) continue;
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec == NULL || SasReduction::IsMasked(ec->PutHeaderPointer())) continue;
            const std::vector<Double>* Y = SasReduction::Vec(ec, ec->PutYKey());
            const std::vector<Double>* E = SasReduction::Vec(ec, ec->PutEKey());
            const std::vector<Double>* X = SasReduction::Vec(ec, _Keys[_XAxis]);
            const std::vector<Double>* V = SasReduction::Vec(ec, _Keys[_YAxis]);
            const std::vector<Double>* T = SasReduction::Vec(ec, _Keys[_TAxis]);
            if (Y == NULL || E == NULL || X == NULL || V == NULL || T == NULL) continue;
            const size_t n = Y->size();
            if (E->size() < n || X->size() < n || V->size() < n || T->size() < n) continue;
            for (size_t k = 0; k < n; ++k) {
                const Double e = (*E)[k];
                // A negative error marks a bin that must not count, so it adds neither intensity
                // nor a count.
                if (e < 0.0) continue;
                const Double x = (*X)[k], y = (*V)[k], t = (*T)[k];
                // Both ends of all three ranges are included. A NaN coordinate fails this test,
                // which keeps it away from the conversion to an index below.
                if (!(t >= t0 && t <= t1 && x >= x0 && x <= x1 && y >= y0 && y <= y1)) continue;
                // A point on the last edge counts in the last cell.
                const size_t ix = std::min(static_cast<size_t>((x - x0) / xr[2]), nX - 1);
                // The index counts whole widths from the first edge and so relies on evenly spaced
                // edges. With y0 = -0.05 and width 0.1, y = 0.12 gives 1.7 and lands in cell 1,
                // from 0.05 to 0.15.
                const size_t iy = std::min(static_cast<size_t>((y - y0) / yr[2]), nY - 1);
                _Int[ix][iy] += (*Y)[k];
                _Err[ix][iy] += e * e;
                _Cnt[ix][iy] += 1.0;
            }
        }
    }
    for (size_t ix = 0; ix < nX; ++ix)
        for (size_t iy = 0; iy < nY; ++iy)
            if (_Cnt[ix][iy] != 0.0) {
                _Int[ix][iy] /= _Cnt[ix][iy];
                // Error of a mean: two points with errors 3 and 4 give sqrt(9 + 16) / 2 = 2.5.
                // Cells without points are not divided and stay 0 in both grids; the count grid
                // tells them from a measured 0.
                _Err[ix][iy] = std::sqrt(_Err[ix][iy]) / _Cnt[ix][iy];
            }
    const std::string& xk = _Keys[_XAxis];
    const std::string& yk = _Keys[_YAxis];
    const std::string& tk = _Keys[_TAxis];
    // One container per X bin, each a profile along Y with nY + 1 edges for nY intensities.
    result->Allocate(static_cast<UInt4>(nX));
    for (size_t ix = 0; ix < nX; ++ix) {
        ElementContainer* ec = new ElementContainer();
        ec->Add(yk, yb, _Units[_YAxis]);
        ec->Add(VELKARIS_KEY_INTENSITY, _Int[ix], VELKARIS_KEY_COUNTS_UNIT);
        ec->Add(VELKARIS_KEY_ERROR, _Err[ix], VELKARIS_KEY_COUNTS_UNIT);
        ec->SetKeys(yk, VELKARIS_KEY_INTENSITY, VELKARIS_KEY_ERROR);
        HeaderBase* h = ec->PutHeaderPointer();
        std::vector<Double> xrange(2);
        xrange[0] = xb[ix];
        xrange[1] = xb[ix + 1];
        // The X position of a row lives in its header, as both edges and as the centre, because
        // the container itself carries only Y.
        h->Add(VELKARIS_KEY_HEAD_XRANGE, xrange);
        h->Add(xk, (xb[ix] + xb[ix + 1]) * 0.5);
        h->Add("_UNIT_" + xk, _Units[_XAxis]);
        result->Set(static_cast<UInt4>(ix), ec);
    }
    HeaderBase* rh = result->PutHeaderPointer();
    rh->Add(xk, xb);
    std::vector<std::string> keys(3), labels(3);
    keys[0] = xk;
    keys[1] = yk;
    keys[2] = tk;
    labels[0] = _Labels[_XAxis];
    labels[1] = _Labels[_YAxis];
    labels[2] = _Labels[_TAxis];
    rh->Add(SAS_TREATQHK_KEYS, keys);
    rh->Add(SAS_TREATQHK_LABELS, labels);
    rh->Add(VELKARIS_KEY_HEAD_ISHISTOGRAM, static_cast<Int4>(0));
    return true;
}

bool TreatQhklWithUB::Slice(ElementContainerArray* result, PyObject* xr, PyObject* yr, PyObject* tr) {
    if (!CppToPython::IsList(xr) || !CppToPython::IsList(yr) || !CppToPython::IsList(tr)) {
        VelkarisError("SAS.TreatQhklWithUB::Slice >>> given ranges must be list");
        return false;
    }
    return Slice(result, _CP->ListToDoubleVector(xr), _CP->ListToDoubleVector(yr), _CP->ListToDoubleVector(tr));
}
