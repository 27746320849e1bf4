// Two-dimensional slices of the in-memory matrix. Each thread sums into its
// own single-precision tables; the merge adds them in double precision.
#include <Python.h>

#include "core/CppToPython.hh"
#include "facility/BinCount.hh"
#include "facility/YxaHeader.hh"
#include "reduction/d4matrix/VelkarisD4Matrix2.hh"
#include "reduction/environment/VelkarisEnvironment.hh"
#include "reduction/environment/VelkarisHeader.hh"

#include <omp.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <iostream>

namespace d4mat2_slice {

// Bins the projected points of the matrix into two-, three- or four-dimensional tables and hands
// them out as containers, vectors or text. The public slice methods convert their arguments and
// call _Slice2D, _Slice3D or MakeSlicedD4MatrixInner, which check ranges and table size, describe
// the job in a _SliceLayout and run _Accumulate. That loop mirrors, folds, selects and bins the
// points into per-thread tables, and MergeCell later joins the threads cell by cell. The
// four-dimensional table stays in the object until it is cleared or rebuilt, while the others are
// local to a call.
inline Double Fold(Double v, Double f) {
    // A positive period maps the absolute value into the range from 0 up to the period: -2.3 with
    // period 1 becomes 2.3 - 2 = 0.3. Zero takes the absolute value alone, and a negative period
    // leaves the value unchanged.
    if (f > 0.0) {
        const Double a = std::fabs(v);
        return a - std::floor(a / f) * f;
    }
    if (f == 0.0) return std::fabs(v);
    return v;
}

// Edges e0 .. eL of a plotted axis and their bin count.
struct Axis {
    Double e0 = 0.0, eL = 0.0, w = 0.0;
    UInt8 n = 0;
    std::vector<Double> edges;
    bool Bin(Double v, UInt8& idx) const {
        // Bins are half open, so a value equal to the last edge is outside. The negated test also
        // rejects NaN, for which both comparisons are false. On false, idx is not set.
        if (!(e0 <= v && v < eL)) return false;
        idx = static_cast<UInt8>((v - e0) / w);
        if (idx >= n) idx = n - 1;  // rounding just below the last edge
        return true;
    }
};

// Expects minimum, maximum and width. The helper returns the first edge, the last edge and the bin
// count, while the width stays as given. False means there is no usable bin.
bool MakeAxis(const std::vector<Double>& range, Axis& ax) {
    // Written as a negated comparison so that a NaN width is refused along with zero and negative
    // ones.
    if (range.size() < 3 || !(range[2] > 0.0)) return false;
    const std::vector<Double> r = CalcSliceRangeAsBinCenterZero(range[0], range[1], range[2]);
    if (r.size() < 3 || !(r[2] >= 1.0)) return false;
    ax.e0 = r[0];
    ax.eL = r[1];
    ax.w = range[2];
    // Converting a double too large for the integer type is undefined, so a huge count becomes the
    // largest UInt8 instead, and the size checks of the callers can then reject it.
    ax.n = r[2] < 1.8e19 ? static_cast<UInt8>(r[2]) : ~UInt8(0);
    return true;
}

// Called once the bin count is known to fit.
void FillEdges(Axis& ax) {
    ax.edges.resize(ax.n + 1);
    for (UInt8 k = 0; k <= ax.n; ++k) ax.edges[k] = std::fma(static_cast<Double>(k), ax.w, ax.e0);
    // Overwrites the computed last edge so that it equals the limit Bin tests against, without
    // rounding from the multiplication.
    ax.edges[ax.n] = ax.eL;
}

// True when `cells` cells, 3 tables per thread, fit the limits of a table.
bool TablesFit(UInt8 cells, UInt8 threads) {
    if (cells > (UInt8(1) << 31)) return false;
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    // When the system does not tell its memory size, the limit on the number of cells is the one
    // that counts.
    if (pages <= 0 || page <= 0) return true;
    const long double need = static_cast<long double>(cells) * 3.0L * threads * sizeof(Float);
    return need <= static_cast<long double>(pages) * static_cast<long double>(page);
}

// One cell merged over the per-thread tables: the sum or the mean of the
// intensities, the root of the summed squared errors (over the count for the
// mean); a cell no point reached takes the caller's empty values.
void MergeCell(const std::vector<std::vector<Float>>& I, const std::vector<std::vector<Float>>& E,
               const std::vector<std::vector<Float>>& C, UInt8 c, bool isAve, Double emptyI, Double emptyE,
               Double& inten, Double& err) {
    Double s = 0.0, e2 = 0.0, n = 0.0;
    for (size_t t = 0; t < I.size(); ++t) {
        s += I[t][c];
        e2 += E[t][c];
        n += C[t][c];
    }
    // Decided by the count, not by the intensity, because a cell that was hit may still sum to
    // zero. It also keeps the mean from dividing by zero.
    if (n == 0.0) {
        inten = emptyI;
        err = emptyE;
    } else if (isAve) {
        inten = s / n;
        err = std::sqrt(e2) / n;
    } else {
        inten = s;
        err = std::sqrt(e2);
    }
}

// True when every argument is a Python list; otherwise the report of `form`.
bool AllLists(std::initializer_list<PyObject*> args, const char* form) {
    for (PyObject* o : args) {
        if (!CppToPython::IsList(o)) {
            VelkarisError(std::string("VelkarisD4Matrix2::") + form + " >> arguments must be python-list");
            return false;
        }
    }
    return true;
}

}  // namespace d4mat2_slice

using namespace d4mat2_slice;

// Describes one binning job to _Accumulate. Axis numbers run from 0 to 3; slots beyond nbin and
// nthick hold -1 or null and are not read. The Axis pointers refer to objects of the caller, which
// must live until _Accumulate returns.
struct VelkarisD4Matrix2::_SliceLayout {
    int bin[4];         // axes binned, row-major, last fastest
    const Axis* ax[4];
    int nbin;
    int thick[2];       // axes integrated over [lo, hi)
    Double lo[2], hi[2];
    int nthick;
    // Period per axis, passed to Fold for binned and integrated axes alike.
    Double fold[4];
    // Switches for mirroring the axis pair da and dc: `diag` across the line where both are equal,
    // `anti` across the line where one is the negative of the other.
    bool diag, anti;
    UInt4 da, dc;
};

struct VelkarisD4Matrix2::_SliceTables {
    std::vector<std::vector<Float>> I, E, C;
};

// Fills the tables from the records that have intensity, error and coordinates. The caller must
// have checked the cell count with TablesFit, since the product below is not checked again here.
void VelkarisD4Matrix2::_Accumulate(const _SliceLayout& sp, _SliceTables& tab) {
    const int T = _NumOfMulTh > 0 ? static_cast<int>(_NumOfMulTh) : 1;
    UInt8 cells = 1;
    // The table has one cell for each combination of bins, so axes of 4, 5 and 6 bins need 120
    // cells.
    for (int d = 0; d < sp.nbin; ++d) cells *= sp.ax[d]->n;
    tab.I.assign(T, std::vector<Float>(cells, 0.0f));
    tab.E.assign(T, std::vector<Float>(cells, 0.0f));
    tab.C.assign(T, std::vector<Float>(cells, 0.0f));
    for (D4MatOne* rec : *_D4mat->data) {
        if (rec == nullptr || rec->Intensity == nullptr || rec->Error == nullptr) continue;
        std::vector<Float> tmp[4];
        const std::vector<Float>* v[4];
        if (!_RecordCoords(rec, tmp, v)) continue;
        size_t N = v[0]->size();
        for (int r = 1; r < 4; ++r) N = std::min(N, v[r]->size());
        // Stops at the shortest of the coordinate, intensity and error vectors, so that no index
        // runs past the end of one of them.
        N = std::min(N, std::min(rec->Intensity->size(), rec->Error->size()));
        const long long NN = static_cast<long long>(N);
        const Float* I = rec->Intensity->data();
        const Float* E = rec->Error->data();
#pragma omp parallel num_threads(T)
        {
            const int t = omp_get_thread_num();
            // A thread adds to its own tables only, so the sums below need no lock.
            Float* si = tab.I[t].data();
            Float* se = tab.E[t].data();
            Float* sc = tab.C[t].data();
#pragma omp for schedule(static)
            for (long long k = 0; k < NN; ++k) {
                Double a[4];
                for (int r = 0; r < 4; ++r) a[r] = static_cast<Double>((*v[r])[k]);
                // Swaps the pair when dc is below da, so (da, dc) = (3, 1) becomes (1, 3).
                if (sp.diag && a[sp.dc] < a[sp.da]) std::swap(a[sp.da], a[sp.dc]);
                // Mirrors across the other diagonal: (-3, 1) becomes (-1, 3). The difference dc -
                // da is unchanged by this, so the order set by the swap above still holds when
                // both are active.
                if (sp.anti && a[sp.dc] < -a[sp.da]) {
                    const Double na = -a[sp.dc], nc = -a[sp.da];
                    a[sp.da] = na;
                    a[sp.dc] = nc;
                }
                // Folding comes after the mirroring, which needs the signed coordinates, and
                // before the range tests, so the ranges apply to folded values.
                for (int r = 0; r < 4; ++r) a[r] = Fold(a[r], sp.fold[r]);
                // Integration ranges include their lower limit and exclude the upper one, like the
                // bins, so adjoining ranges do not count a point twice.
                bool in = true;
                for (int q = 0; q < sp.nthick && in; ++q)
                    in = sp.lo[q] <= a[sp.thick[q]] && a[sp.thick[q]] < sp.hi[q];
                if (!in) continue;
                // Builds the row-major cell number one axis at a time. Bins 1, 2 and 3 on axes of
                // 4, 5 and 6 bins give (1 * 5 + 2) * 6 + 3 = 45.
                UInt8 c = 0;
                for (int d = 0; d < sp.nbin && in; ++d) {
                    UInt8 b;
                    in = sp.ax[d]->Bin(a[sp.bin[d]], b);
                    c = c * sp.ax[d]->n + b;
                }
                // A negative error marks a point to leave out: it adds neither intensity nor
                // count, so it does not pull down a mean.
                if (!in || E[k] < 0.0f) continue;
                si[c] += I[k];
                se[c] = std::fmaf(E[k], E[k], se[c]);
                sc[c] += 1.0f;
            }
        }
    }
}

// Validates the arguments, bins two axes while integrating over the other two, and adds one
// container per X bin to `eca`. The array is not touched until the checks have passed and the
// points are summed.
bool VelkarisD4Matrix2::_Slice2D(ElementContainerArray* eca, std::vector<Double> ax1range,
                                 std::vector<Double> ax2range, std::vector<Double> ax3range,
                                 std::vector<Double> ax4range, std::vector<std::string> type,
                                 std::vector<Double> folding, std::vector<std::string> axunits) {
    const std::string tag = _MessageTag + "_Slice2D ";
    if (eca == nullptr) {
        VelkarisError(tag + ">> no container array given.");
        return false;
    }
    int ix = -1, iy = -1, it1 = -1, it2 = -1;
    // Turns the axis letters into positions: X, T, Y, T gives ix = 0, it1 = 1, iy = 2 and it2 = 3.
    // As four entries at most are read, the test below passes only with one X, one Y and two T.
    for (size_t k = 0; k < type.size() && k < 4; ++k) {
        const std::string& t = type[k];
        if (t == "X" || t == "x")
            ix = static_cast<int>(k);
        else if (t == "Y" || t == "y")
            iy = static_cast<int>(k);
        else if (t == "T" || t == "t") {
            if (it1 < 0)
                it1 = static_cast<int>(k);
            else
                it2 = static_cast<int>(k);
        }
    }
    if (ix < 0 || iy < 0 || it1 < 0 || it2 < 0) {
        VelkarisError(tag + ">> the types must name one X, one Y and two T axes.");
        return false;
    }
    if (folding.size() < 4) {
        VelkarisError(tag + ">> folding must hold at least four values.");
        return false;
    }
    if (axunits.size() != 4) {
        VelkarisError(tag + ">> units must hold four strings.");
        return false;
    }
    bool diag = false, anti = false;
    UInt4 da = 0, dc = 0;
    // Seven values mean four periods, then the mirror type and its two axes. Type 1 mirrors across
    // the diagonal, 2 across the antidiagonal and 3 across both; with another length no mirroring
    // takes place.
    if (folding.size() == 7 && folding[4] > 0.0) {
        const UInt4 ft = static_cast<UInt4>(folding[4]);
        diag = (ft == 1 || ft == 3);
        anti = (ft == 2 || ft == 3);
        // Checked before the conversion to integers, because these numbers index the four
        // coordinates of a point.
        if (!(folding[5] >= 0.0 && folding[5] < 4.0 && folding[6] >= 0.0 && folding[6] < 4.0)) {
            VelkarisError(tag + ">> diagonal folding axes must lie between 0 and 3.");
            return false;
        }
        da = static_cast<UInt4>(folding[5]);
        dc = static_cast<UInt4>(folding[6]);
    }
    const std::vector<Double>* ranges[4] = {&ax1range, &ax2range, &ax3range, &ax4range};
    Axis X, Y;
    if (ranges[ix]->size() < 3 || ranges[iy]->size() < 3 || !((*ranges[ix])[2] > 0.0) ||
        !((*ranges[iy])[2] > 0.0)) {
        VelkarisError(_MessageTag + "_Slice2D Step of Xbin or Ybin is zero.");
        return false;
    }
    if (!MakeAxis(*ranges[ix], X) || !MakeAxis(*ranges[iy], Y)) {
        VelkarisError(tag + ">> the X or Y range gives no bins.");
        return false;
    }
    if (ranges[it1]->size() < 2) {
        VelkarisError(" ERROR on T1 range ");
        return false;
    }
    if (ranges[it2]->size() < 2) {
        VelkarisError(" ERROR on T2 range ");
        return false;
    }
    const Double t1min = (*ranges[it1])[0], t1max = (*ranges[it1])[1];
    const Double t2min = (*ranges[it2])[0], t2max = (*ranges[it2])[1];
    const int T = _NumOfMulTh > 0 ? static_cast<int>(_NumOfMulTh) : 1;
    const UInt8 nx = X.n, ny = Y.n;
    // Each count is limited on its own first, so that the product stays at or below 2^62 and
    // cannot wrap before TablesFit sees it.
    if (nx > (UInt8(1) << 31) || ny > (UInt8(1) << 31) || !TablesFit(nx * ny, T)) {
        VelkarisError(tag + ">> the slice table is too large.");
        return false;
    }
    FillEdges(X);
    FillEdges(Y);
    _SliceTables tab;
    // X is the slower axis and Y the faster one, which is why the cell of bins i and j is i * ny +
    // j in the merge below.
    const _SliceLayout layout = {{ix, iy, -1, -1}, {&X, &Y, nullptr, nullptr}, 2, {it1, it2}, {t1min, t2min}, {t1max, t2max}, 2,
                             {folding[0], folding[1], folding[2], folding[3]}, diag, anti, da, dc};
    _Accumulate(layout, tab);

    const std::string kx = "ax" + std::to_string(ix + 1);
    const std::string ky = "ax" + std::to_string(iy + 1);
    for (UInt8 i = 0; i < nx; ++i) {
        std::vector<Double> inten(ny), err(ny);
        // A cell without points gets the mask value as its intensity and 0 as its error, unlike
        // the three-dimensional slice, which uses 0 and -1.
        for (UInt8 j = 0; j < ny; ++j)
            MergeCell(tab.I, tab.E, tab.C, i * ny + j, _useAve, _MaskValue, 0.0, inten[j], err[j]);
        ElementContainer ec;
        ec.AddToHeader("XRANGE", std::vector<Double>{X.edges[i], X.edges[i + 1]});
        ec.AddToHeader("Xunit", axunits[ix]);
        // The X position is the bin centre, stored under a key numbered from 1: the first axis is
        // ax1.
        ec.AddToHeader(kx, (X.edges[i] + X.edges[i + 1]) / 2.0);
        ec.AddToHeader("_UNIT_" + kx, axunits[ix]);
        // The Y column holds edges, so it has one value more than the intensity and error columns.
        ec.Add(ky, Y.edges, axunits[iy]);
        ec.Add("Intensity", inten, "arb. unit");
        ec.Add("Error", err, "arb. unit");
        ec.SetKeys(ky, "Intensity", "Error");
        eca->Add(ec);
    }
    // Records which of the four axes became X and Y, so that a reader can find the matching keys
    // in the containers.
    eca->AddToHeader("DRVQ_X_KEY", kx);
    eca->AddToHeader("DRVQ_Y_KEY", ky);
    return true;
}

bool VelkarisD4Matrix2::Slice2d(ElementContainerArray* eca, std::vector<Double> ax1range,
                                std::vector<Double> ax2range, std::vector<Double> ax3range,
                                std::vector<Double> ax4range, std::vector<std::string> axType,
                                std::vector<Double> folding, std::vector<std::string> axunits) {
    return _Slice2D(eca, ax1range, ax2range, ax3range, ax4range, axType, folding, axunits);
}

// Passes the Python axis descriptions through _XP and reads them back as ranges and folding
// values. SetSliceAxes has to run first, since the later reads take their values from _XP.
bool VelkarisD4Matrix2::_SliceArgs(PyObject* Ax1, PyObject* Ax2, PyObject* Ax3, PyObject* Ax4, PyObject* DiagFolding,
                                   std::vector<Double> (&ranges)[4], std::vector<Double>& folding) {
    if (!_XP->SetSliceAxes(Ax1, Ax2, Ax3, Ax4, false)) return false;
    // An argument that is not a list, or an empty list, skips this step without an error.
    if (CppToPython::IsList(DiagFolding) && PyList_Size(DiagFolding) > 0) {
        if (!_XP->SetDiagFolding(DiagFolding)) return false;
    }
    for (UInt4 k = 0; k < 4; ++k) ranges[k] = _XP->PutAxRange(k, false);
    folding = _XP->PutFolding();
    // The mirror values follow the axis periods in one vector; _Slice2D acts on them when the
    // whole holds seven values.
    for (UInt4 d : _XP->PutDiagFolding()) folding.push_back(static_cast<Double>(d));
    return true;
}

bool VelkarisD4Matrix2::Slice2d(ElementContainerArray* eca, PyObject* Ax1, PyObject* Ax2, PyObject* Ax3,
                                PyObject* Ax4, PyObject* DiagFolding, PyObject* AxUnits) {
    std::vector<Double> r[4], folding;
    if (!_SliceArgs(Ax1, Ax2, Ax3, Ax4, DiagFolding, r, folding)) return false;
    // Read after _SliceArgs, because that call is what passes the axis descriptions to _XP.
    const std::vector<std::string> types = _XP->PutAxType();
    if (!CppToPython::IsList(AxUnits)) {
        VelkarisError("VelkarisD4Matrix2::Slice2d >> Arguments AxUnits must be list with size of 4");
        return false;
    }
    CppToPython conv;
    const std::vector<std::string> units = conv.ListToStringVector(AxUnits);
    if (units.size() != 4) {
        VelkarisError("VelkarisD4Matrix2::Slice2d >> Arguments AxUnits must be list with size of 4");
        return false;
    }
    return _Slice2D(eca, r[0], r[1], r[2], r[3], types, folding, units);
}

ElementContainerArray VelkarisD4Matrix2::Slice2d(std::vector<Double> ax1range, std::vector<Double> ax2range,
                                                 std::vector<Double> ax3range, std::vector<Double> ax4range,
                                                 std::vector<std::string> axType, std::vector<Double> folding,
                                                 std::vector<std::string> axunits) {
    ElementContainerArray eca;
    // A failed slice returns a new empty array, so callers of this form detect failure by the
    // missing containers.
    if (!_Slice2D(&eca, ax1range, ax2range, ax3range, ax4range, axType, folding, axunits))
        return ElementContainerArray();
    return eca;
}

ElementContainerArray VelkarisD4Matrix2::Slice2d(PyObject* ax1range, PyObject* ax2range, PyObject* ax3range,
                                                 PyObject* ax4range, PyObject* axType, PyObject* folding,
                                                 PyObject* axunits) {
    // The types are checked before the conversion, and the vector overload then checks the lengths
    // and values.
    if (!AllLists({ax1range, ax2range, ax3range, ax4range, axType, folding, axunits}, "Slice2d"))
        return ElementContainerArray();
    CppToPython conv;
    return Slice2d(conv.ListToDoubleVector(ax1range), conv.ListToDoubleVector(ax2range),
                   conv.ListToDoubleVector(ax3range), conv.ListToDoubleVector(ax4range),
                   conv.ListToStringVector(axType), conv.ListToDoubleVector(folding),
                   conv.ListToStringVector(axunits));
}

// Bins three axes and integrates over the fourth. The matrix gets one array per X bin, with one
// container per Y bin and the Z bins inside it. On failure `ecm` has not been changed.
bool VelkarisD4Matrix2::_Slice3D(ElementContainerMatrix* ecm, std::vector<Double> ax1range,
                                 std::vector<Double> ax2range, std::vector<Double> ax3range,
                                 std::vector<Double> ax4range, std::vector<std::string> type,
                                 std::vector<Double> folding) {
    const std::string tag = _MessageTag + "Slice3d >> ";
    if (ecm == nullptr) {
        VelkarisError(tag + "no container matrix given.");
        return false;
    }
    int ix = -1, iy = -1, iz = -1, it = -1;
    // At most four letters are read and four different ones are needed, so a repeated letter
    // leaves another position at -1 and the call fails.
    for (size_t k = 0; k < type.size() && k < 4; ++k) {
        const std::string& t = type[k];
        if (t == "X" || t == "x") ix = static_cast<int>(k);
        if (t == "Y" || t == "y") iy = static_cast<int>(k);
        if (t == "Z" || t == "z") iz = static_cast<int>(k);
        if (t == "T" || t == "t") it = static_cast<int>(k);
    }
    if (ix < 0 || iy < 0 || iz < 0 || it < 0) {
        VelkarisError(tag + "type is invalid.");
        return false;
    }
    const std::vector<Double>* ranges[4] = {&ax1range, &ax2range, &ax3range, &ax4range};
    Axis X, Y, Z;
    if (!MakeAxis(*ranges[ix], X) || !MakeAxis(*ranges[iy], Y) || !MakeAxis(*ranges[iz], Z)) {
        VelkarisError(tag + "X, Y and Z need a range and a width greater than 0.");
        return false;
    }
    if (ranges[it]->size() < 2) {
        VelkarisError(tag + "T range must hold two values.");
        return false;
    }
    if (folding.size() < 4) {
        VelkarisError(tag + "folding must hold at least four values.");
        return false;
    }
    const int T = _NumOfMulTh > 0 ? static_cast<int>(_NumOfMulTh) : 1;
    const UInt8 lim = UInt8(1) << 31;
    // The order of the tests matters: X times Y is known to be at most 2^31 before it is
    // multiplied by Z, which keeps the full product at or below 2^62.
    if (X.n > lim || Y.n > lim || Z.n > lim || X.n * Y.n > lim || !TablesFit(X.n * Y.n * Z.n, T)) {
        VelkarisError(tag + "the slice table is too large.");
        return false;
    }
    FillEdges(X);
    FillEdges(Y);
    FillEdges(Z);
    _SliceTables tab;
    const _SliceLayout layout = {{ix, iy, iz, -1}, {&X, &Y, &Z, nullptr}, 3, {it, -1}, {(*ranges[it])[0], 0.0},
                             {(*ranges[it])[1], 0.0}, 1, {folding[0], folding[1], folding[2], folding[3]},
                             false, false, 0, 0};
    _Accumulate(layout, tab);

    ecm->Allocate(static_cast<UInt4>(X.n));
    std::vector<Double> zc(Z.n);
    // Computed once, because the Z centres are the same in all containers.
    for (UInt8 k = 0; k < Z.n; ++k) zc[k] = (Z.edges[k] + Z.edges[k + 1]) / 2.0;
    for (UInt8 i = 0; i < X.n; ++i) {
        ElementContainerArray eca;
        eca.AddToHeader("XRANGE", std::vector<Double>{X.edges[i], X.edges[i + 1]});
        const Double xc = (X.edges[i] + X.edges[i + 1]) / 2.0;
        for (UInt8 j = 0; j < Y.n; ++j) {
            std::vector<Double> inten(Z.n), err(Z.n);
            // Empty cells get intensity 0 and error -1, so the negative error tells them from
            // cells that were hit and summed to zero.
            for (UInt8 k = 0; k < Z.n; ++k)
                MergeCell(tab.I, tab.E, tab.C, (i * Y.n + j) * Z.n + k, _useAve, 0.0, -1.0, inten[k], err[k]);
            ElementContainer ec;
            ec.AddToHeader("YRANGE", std::vector<Double>{Y.edges[j], Y.edges[j + 1]});
            ec.Add("Zbin", Z.edges);
            ec.Add("Intensity", inten);
            ec.Add("Error", err);
            // The X and Y centres are repeated along Z, so that the three coordinate columns
            // together give the position of each intensity.
            ec.Add("Vx", std::vector<Double>(Z.n, xc));
            ec.Add("Vy", std::vector<Double>(Z.n, (Y.edges[j] + Y.edges[j + 1]) / 2.0));
            ec.Add("Vz", zc);
            ec.SetKeys("Zbin", "Intensity", "Error");
            eca.Add(ec);
        }
        // The local array ends with this iteration, so a copy on the heap is passed to the matrix.
        ecm->Set(static_cast<UInt4>(i), new ElementContainerArray(eca));
    }
    // Names the columns that hold the coordinates for whoever reads the matrix.
    ecm->PutHeaderPointer()->Add("SLICE3DKEYS", std::vector<std::string>{"Vx", "Vy", "Vz"});
    return true;
}

bool VelkarisD4Matrix2::Slice3d(ElementContainerMatrix* ecm, PyObject* Ax1, PyObject* Ax2, PyObject* Ax3,
                                PyObject* Ax4, PyObject* DiagFolding) {
    // Sends the Python axes through _XP as the two-dimensional form does, and then takes the axis
    // types from it.
    std::vector<Double> r[4], folding;
    if (!_SliceArgs(Ax1, Ax2, Ax3, Ax4, DiagFolding, r, folding)) return false;
    return _Slice3D(ecm, r[0], r[1], r[2], r[3], _XP->PutAxType(), folding);
}

ElementContainerMatrix VelkarisD4Matrix2::Slice3d(std::vector<Double> ax1range, std::vector<Double> ax2range,
                                                  std::vector<Double> ax3range, std::vector<Double> ax4range,
                                                  std::vector<std::string> type, std::vector<Double> folding) {
    ElementContainerMatrix ecm;
    // An empty matrix is the sign of failure in this form and in the list form below.
    if (!_Slice3D(&ecm, ax1range, ax2range, ax3range, ax4range, type, folding)) return ElementContainerMatrix();
    return ecm;
}

ElementContainerMatrix VelkarisD4Matrix2::Slice3d(PyObject* ax1range, PyObject* ax2range, PyObject* ax3range,
                                                  PyObject* ax4range, PyObject* type, PyObject* folding) {
    if (!AllLists({ax1range, ax2range, ax3range, ax4range, type, folding}, "Slice3d")) return ElementContainerMatrix();
    CppToPython conv;
    return Slice3d(conv.ListToDoubleVector(ax1range), conv.ListToDoubleVector(ax2range),
                   conv.ListToDoubleVector(ax3range), conv.ListToDoubleVector(ax4range),
                   conv.ListToStringVector(type), conv.ListToDoubleVector(folding));
}

// Bins all four axes and keeps the result in the object for PutSlicedD4MatrixToVectors and
// PutSlicedD4MatrixToText. A call that fails its checks leaves an earlier table in place.
bool VelkarisD4Matrix2::MakeSlicedD4MatrixInner(std::vector<Double> ax1range, std::vector<Double> ax2range,
                                                std::vector<Double> ax3range, std::vector<Double> ax4range,
                                                std::vector<Double> folding) {
    const std::string tag = _MessageTag + "MakeSlicedD4MatrixInner >> ";
    const std::vector<Double>* ranges[4] = {&ax1range, &ax2range, &ax3range, &ax4range};
    Axis ax[4];
    for (int k = 0; k < 4; ++k)
        if (!MakeAxis(*ranges[k], ax[k])) {
            VelkarisError(tag + "every axis needs a range and a width greater than 0.");
            return false;
        }
    if (folding.size() < 4) {
        VelkarisError(tag + "folding must hold at least four values.");
        return false;
    }
    const int T = _NumOfMulTh > 0 ? static_cast<int>(_NumOfMulTh) : 1;
    const UInt8 lim = UInt8(1) << 31;
    UInt8 cells = 1;
    for (int k = 0; k < 4; ++k) {
        if (ax[k].n > lim) cells = lim + 1;
        cells = std::min(cells * std::max<UInt8>(ax[k].n, 1), lim + 1);
    }
    if (cells > lim || !TablesFit(cells, T)) {
        VelkarisError(tag + "the table is too large.");
        return false;
    }
    for (auto& a : ax) FillEdges(a);
    // The earlier table is freed before the new one is allocated, so both do not take up memory at
    // once.
    ClearSlicedD4MatrixInner();
    _SliceTables tab;
    // With no integrated axis, a point is dropped when it misses the range of one of the four
    // axes.
    const _SliceLayout layout = {{0, 1, 2, 3}, {&ax[0], &ax[1], &ax[2], &ax[3]}, 4, {-1, -1}, {0.0, 0.0}, {0.0, 0.0},
                             0, {folding[0], folding[1], folding[2], folding[3]}, false, false, 0, 0};
    _Accumulate(layout, tab);
    // Swapping takes over the tables without copying them. They stay separate per thread, and
    // _InnerCell merges them when a cell is read.
    _innerI.swap(tab.I);
    _innerE.swap(tab.E);
    _innerC.swap(tab.C);
    for (int k = 0; k < 4; ++k) {
        _innerN[k] = static_cast<UInt4>(ax[k].n);
        _innerCentres[k].resize(ax[k].n);
        for (UInt8 j = 0; j < ax[k].n; ++j) _innerCentres[k][j] = (ax[k].edges[j] + ax[k].edges[j + 1]) / 2.0;
    }
    if (VelkarisEnvGetDebugMode()) {
        std::cout << "MakeSlicedD4MatrixInner ::" << std::endl;
        std::cout << "_n  = " << _innerN[0] << ", " << _innerN[1] << ", " << _innerN[2] << ", " << _innerN[3]
                  << std::endl;
        std::cout << "bin = " << ax[0].edges.size() << ", " << ax[1].edges.size() << ", " << ax[2].edges.size()
                  << ", " << ax[3].edges.size() << std::endl;
        std::cout << "_XbinArray4 = ";
        for (Double c : _innerCentres[0]) std::cout << c << ", ";
        std::cout << std::endl;
    }
    return true;
}

// Swapping with empty temporaries releases the memory, whereas clear() would keep the capacity.
// Afterwards PutSlicedD4MatrixToVectors returns false until a new table is made.
void VelkarisD4Matrix2::ClearSlicedD4MatrixInner() {
    std::vector<std::vector<Float>>().swap(_innerI);
    std::vector<std::vector<Float>>().swap(_innerE);
    std::vector<std::vector<Float>>().swap(_innerC);
    for (int k = 0; k < 4; ++k) {
        _innerN[k] = 0;
        std::vector<Double>().swap(_innerCentres[k]);
    }
}

// Sum or mean is chosen at reading time, so one stored table can serve both. An empty cell gives
// intensity 0 and the tiny negative error -1e-10.
void VelkarisD4Matrix2::_InnerCell(UInt8 c, bool isAve, Double& inten, Double& err) const {
    MergeCell(_innerI, _innerE, _innerC, c, isAve, 0.0, -1e-10, inten, err);
}

// Needs a table made by MakeSlicedD4MatrixInner, and keeps it for further calls. The axis vectors
// receive bin centres, one per bin, while intensity and error hold one value per cell with the
// fourth axis running fastest.
bool VelkarisD4Matrix2::PutSlicedD4MatrixToVectors(std::vector<Double>* ax1, std::vector<Double>* ax2,
                                                   std::vector<Double>* ax3, std::vector<Double>* ax4,
                                                   std::vector<Double>* intensity, std::vector<Double>* error,
                                                   bool isAve) {
    if (_innerI.empty() || _innerE.empty()) return false;
    if (!ax1 || !ax2 || !ax3 || !ax4 || !intensity || !error) return false;
    std::vector<Double>* axes[4] = {ax1, ax2, ax3, ax4};
    for (int k = 0; k < 4; ++k) *axes[k] = _innerCentres[k];
    // The first factor is widened so that the product is formed in 64 bits. Sizes 2, 3, 4 and 5
    // give 120 cells, and bins 1, 0, 2, 3 are found at ((1 * 3 + 0) * 4 + 2) * 5 + 3 = 73.
    const UInt8 cells = static_cast<UInt8>(_innerN[0]) * _innerN[1] * _innerN[2] * _innerN[3];
    intensity->assign(cells, 0.0);
    error->assign(cells, 0.0);
    for (UInt8 c = 0; c < cells; ++c) _InnerCell(c, isAve, (*intensity)[c], (*error)[c]);
    std::cout << "PutSlicedD4MatrixToVectors::";
    for (Double v : *ax1) std::cout << v << ", ";
    std::cout << std::endl;
    return true;
}

// Makes the four-dimensional table, writes one line per cell with four centres, intensity and
// error, and then frees the table.
bool VelkarisD4Matrix2::PutSlicedD4MatrixToText(std::string filepath, std::vector<Double> ax1range,
                                                std::vector<Double> ax2range, std::vector<Double> ax3range,
                                                std::vector<Double> ax4range, std::vector<Double> folding,
                                                bool isAve) {
    // Opening first means that a bad path is found before the costly binning. It also empties an
    // existing file, even if the binning then fails.
    FILE* fp = std::fopen(filepath.c_str(), "w");
    if (fp == nullptr) {
        VelkarisError("ERROR to open the given file path : " + filepath);
        return false;
    }
    if (!MakeSlicedD4MatrixInner(ax1range, ax2range, ax3range, ax4range, folding)) {
        std::fclose(fp);
        return false;
    }
    const UInt4* N = _innerN;
    // Runs along with the four loops, whose nesting matches the row-major order of the table, so
    // the cell number needs no calculation.
    UInt8 c = 0;
    for (UInt4 i1 = 0; i1 < N[0]; ++i1)
        for (UInt4 i2 = 0; i2 < N[1]; ++i2)
            for (UInt4 i3 = 0; i3 < N[2]; ++i3)
                for (UInt4 i4 = 0; i4 < N[3]; ++i4, ++c) {
                    Double in, er;
                    _InnerCell(c, isAve, in, er);
                    std::fprintf(fp, "%g, %g, %g, %g, %g, %g\n", _innerCentres[0][i1], _innerCentres[1][i2],
                                 _innerCentres[2][i3], _innerCentres[3][i4], in, er);
                }
    // Output is buffered, so a write error such as a full disk may appear only on closing; the
    // result therefore depends on fclose.
    const bool ok = std::fclose(fp) == 0;
    ClearSlicedD4MatrixInner();
    if (!ok) VelkarisError(_MessageTag + "PutSlicedD4MatrixToText >> Failed to write " + filepath);
    return ok;
}
