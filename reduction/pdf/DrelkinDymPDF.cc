/*
 * Turns intensity curves over Q, one for each energy slice, into real-space curves G(r) by a
 * discrete sine transform. The slices are either cut here from two-dimensional data or handed in
 * ready-made, and one shared loop passes them to one of three kernels. A kernel subtracts a fitted
 * smooth background, damps the high-Q end with a window, may divide by a squared form factor, and
 * ends in the common transform. The results go into the same slice containers as extra columns and
 * become their default keys, which is where PutResult finds them. So the data, slice width, r grid
 * and mode must be set before a run, and the output taken after it.
 */
#include "reduction/pdf/DrelkinDymPDF.hh"

#include "reduction/environment/VelkarisEnvironment.hh"
#include "reduction/environment/VelkarisLogger.hh"
#include "reduction/pdf/DrelkinMagFormFact.hh"

#include "facility/YxaHeader.hh"
#include "facility/YxaPhysicalConstants.hh"
#include "facility/slicing/YxaArraySlicer.hh"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_vector.h>

#include <sstream>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <limits>

namespace {

// The result columns get names of their own, so they can sit in a slice's container beside the Q,
// intensity and error columns they came from.
const std::string kRKey = VELKARIS_KEY_MOMENTTRANSFER + "_RHO";
const std::string kGKey = VELKARIS_KEY_INTENSITY + "_RHO";
const std::string kEKey = VELKARIS_KEY_ERROR + "_RHO";

// Grids beyond this many r values are taken as a mistake of the step.
const Double kMaxRPoints = 1.0e8;

// Left-point rectangle rule on the (possibly uneven) Q points: the sums are
// added to g and e before scaling, as the per-slice callers pass zeros.
void Transform(const std::vector<Double>& r, std::vector<Double>& g, std::vector<Double>& e, const Double* Q,
               const Double* I, const Double* sig, size_t M) {
    // The parts that do not depend on r are worked out once, which leaves a single sine per point
    // in the loop over r.
    std::vector<Double> w, q, v;
    // The last Q point has no interval to its right and adds nothing: Q = 1, 2, 4 gives widths 1
    // and 2. Writing the test as m + 1 < M also keeps M = 0 from wrapping around, as M - 1 would.
    for (size_t m = 0; m + 1 < M; ++m) {
        const Double dq = Q[m + 1] - Q[m];
        // An intensity below 0.001, negative ones included, is replaced by 0.1 in the relative
        // error, so the division cannot blow up. With I = 0.0005 and sig = 0.02 the ratio is 0.2
        // and not 40.
        const Double D = I[m] >= 0.001 ? I[m] : 0.1;
        const Double t = sig[m] / D;
        q.push_back(Q[m]);
        w.push_back(Q[m] * I[m] * dq);
        v.push_back(Q[m] * Q[m] * t * t * dq);
    }
    // The error sum holds no sine term, so it is the same number for all r; with e starting at
    // zero the error curve is flat.
    Double sum2 = 0.0;
    for (size_t m = 0; m < v.size(); ++m) sum2 += v[m];
    const Double gScale = 2.0 / YXA_PI, eScale = std::sqrt(2.0) / YXA_PI;
    // The loop stops at the shortest of the three vectors. At r = 0 all sines vanish, so a g that
    // starts at zero stays zero there.
    for (size_t j = 0; j < r.size() && j < g.size() && j < e.size(); ++j) {
        Double sum = 0.0;
        const Double rj = r[j];
        for (size_t m = 0; m < w.size(); ++m) sum += w[m] * std::sin(q[m] * rj);
        g[j] = gScale * (g[j] + sum);
        e[j] = eScale * std::sqrt(e[j] + sum2);
    }
}

// The three normal equations of y ~ a0*C - b0*C^2 + c0 by Gauss-Jordan
// elimination without pivoting. False on a zero pivot.
bool SolveNormal(const std::vector<Double>& C, const std::vector<Double>& y, Double x[3], bool printPivots,
                 bool debugDump) {
    const size_t n = C.size();
    if (n == 0) return false;
    gsl_matrix* A = gsl_matrix_alloc(n, 3);
    gsl_matrix* At = gsl_matrix_alloc(3, n);
    gsl_matrix* AtA = gsl_matrix_alloc(3, 3);
    gsl_vector* Y = gsl_vector_alloc(n);
    gsl_vector* AtY = gsl_vector_alloc(3);
    gsl_vector* X = gsl_vector_alloc(3);
    gsl_matrix_set_zero(A);
    for (size_t i = 0; i < n; ++i) {
        gsl_matrix_set(A, i, 0, C[i]);
        // The minus sign belongs to the model, so the solution gives b0 directly with the sign the
        // callers use. C = 2 gives the row (2, -4, 1).
        gsl_matrix_set(A, i, 1, -C[i] * C[i]);
        gsl_matrix_set(A, i, 2, 1.0);
        gsl_vector_set(Y, i, y[i]);
    }
    gsl_matrix_transpose_memcpy(At, A);
    gsl_blas_dgemm(CblasNoTrans, CblasNoTrans, 1.0, At, A, 0.0, AtA);
    gsl_blas_dgemv(CblasNoTrans, 1.0, At, Y, 0.0, AtY);
    // X starts as the right-hand side and goes through the same row operations as AtA, so it holds
    // the solution once AtA has become the unit matrix.
    gsl_vector_memcpy(X, AtY);
    if (debugDump) {
        for (size_t i = 0; i < n; ++i) std::cout << "A[" << i << "][1] = " << gsl_matrix_get(A, i, 1) << std::endl;
        for (size_t i = 0; i < n; ++i) std::cout << "At[0][" << i << "] = " << gsl_matrix_get(At, 0, i) << std::endl;
        std::cout << "=== AtA ====" << std::endl;
        for (size_t i = 0; i < 3; ++i)
            std::cout << gsl_matrix_get(AtA, i, 0) << "," << gsl_matrix_get(AtA, i, 1) << ","
                      << gsl_matrix_get(AtA, i, 2) << std::endl;
        std::cout << std::endl << "=== AtY ====" << std::endl;
        std::cout << gsl_vector_get(AtY, 0) << "," << gsl_vector_get(AtY, 1) << "," << gsl_vector_get(AtY, 2)
                  << std::endl
                  << std::endl;
    }
    bool ok = true;
    for (size_t k = 0; k < 3 && ok; ++k) {
        // The pivot is copied first because the division below overwrites the element it came
        // from.
        const Double p = gsl_matrix_get(AtA, k, k);
        if (printPivots) std::cout << "k = " << k << ", pivot = " << p << std::endl;
        if (p == 0.0) {
            ok = false;
            break;
        }
        for (size_t c = 0; c < 3; ++c) gsl_matrix_set(AtA, k, c, gsl_matrix_get(AtA, k, c) / p);
        gsl_vector_set(X, k, gsl_vector_get(X, k) / p);
        // The column is cleared above and below the pivot, so no back substitution is needed
        // afterwards.
        for (size_t i = 0; i < 3; ++i) {
            if (i == k) continue;
            const Double c = gsl_matrix_get(AtA, i, k);
            for (size_t col = 0; col < 3; ++col)
                gsl_matrix_set(AtA, i, col, gsl_matrix_get(AtA, i, col) - c * gsl_matrix_get(AtA, k, col));
            gsl_vector_set(X, i, gsl_vector_get(X, i) - c * gsl_vector_get(X, k));
        }
    }
    // On a zero pivot x is left unwritten, so a caller must test the return value before reading
    // it.
    if (ok)
        for (size_t i = 0; i < 3; ++i) x[i] = gsl_vector_get(X, i);
    // The loop is left by break and not by return, so both outcomes reach these calls and all six
    // GSL objects are freed.
    gsl_matrix_free(A);
    gsl_matrix_free(At);
    gsl_matrix_free(AtA);
    gsl_vector_free(Y);
    gsl_vector_free(AtY);
    gsl_vector_free(X);
    return ok;
}

// "G2_" in front of the base name, in the input's own folder.
std::string Prefixed(const std::string& path, const std::string& prefix) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return prefix + path;
    // The slash stays with the folder part: "/d/run.txt" with "G2_" becomes "/d/G2_run.txt".
    return path.substr(0, slash + 1) + prefix + path.substr(slash + 1);
}

// Appends the triples of a text file to q, s and e. False means that the file could not be opened;
// a file without a readable triple still gives true and adds nothing.
bool ReadRecords(const std::string& path, std::vector<Double>& q, std::vector<Double>& s, std::vector<Double>& e) {
    FILE* fp = std::fopen(path.c_str(), "r");
    if (fp == NULL) return false;
    double a, b, c;
    // Reading ends quietly at the first text that is not a number, and an incomplete last triple
    // is dropped. Line breaks count as blanks, so a triple need not stand on one line.
    while (std::fscanf(fp, "%lf %lf %lf", &a, &b, &c) == 3) {
        q.push_back(a);
        s.push_back(b);
        e.push_back(c);
    }
    std::fclose(fp);
    return true;
}

// Writes the curve as three text columns below a header line; g and e must be at least as long as
// the part of r that is written.
bool WriteG(const std::string& path, const std::vector<Double>& r, const std::vector<Double>& g,
            const std::vector<Double>& e) {
    FILE* fp = std::fopen(path.c_str(), "w");
    if (fp == NULL) {
        std::cout << "ERROR : Failed open file (" << path << ")" << std::endl;
        return false;
    }
    std::fprintf(fp, "# r(A) G(r,E) error\n");
    // At most 400 rows are written although the test callers compute 1000 points. With a step of
    // 0.1 the file ends at r = 39.9.
    for (size_t j = 0; j < 400 && j < r.size(); ++j) std::fprintf(fp, "%16.12f %16.12f %16.12f\n", r[j], g[j], e[j]);
    std::fclose(fp);
    return true;
}

// Builds a container with the same column names and keys as a measured slice, so Test can send
// file data through the normal run and return the reference in the same form.
ElementContainer Curve(const std::vector<Double>& q, const std::vector<Double>& s, const std::vector<Double>& e) {
    ElementContainer ec;
    ec.Add(VELKARIS_KEY_MOMENTTRANSFER, q, VELKARIS_KEY_MOMENTTRANSFER_UNIT);
    ec.Add(VELKARIS_KEY_INTENSITY, s, VELKARIS_KEY_ARB_UNIT);
    ec.Add(VELKARIS_KEY_ERROR, e, VELKARIS_KEY_ARB_UNIT);
    ec.SetKeys(VELKARIS_KEY_MOMENTTRANSFER, VELKARIS_KEY_INTENSITY, VELKARIS_KEY_ERROR);
    return ec;
}

}  // namespace

// Starts without data, with an r grid of step 0.1 up to 40 and the default coefficients of
// DrelkinMagFormFact. An ownership flag may be true while its pointer is NULL, since deleting NULL
// does nothing.
DrelkinDymPDF::DrelkinDymPDF(bool useMF)
    : _data(NULL), _ownsData(true), _sliced(NULL), _ownsSliced(false), _sliceWidth(0.0), _sliceMin(0.0),
      _sliceMax(0.0), _Cf(74.84), _dR(0.1), _maxR(40.0), _ff(new Double[7]), _useMF(useMF), _Nav(5),
      _debug(VelkarisEnvGetDebugMode()) {
    DrelkinMagFormFact f;
    SetMagFormFact(f.A1, f.a2, f.B1, f.b2, f.C1, f.c2, f.D);
    SetMode(useMF);
}

// Deletes the data matrix and the slices only where the flags say they were made here; objects
// lent by a caller are left alone.
DrelkinDymPDF::~DrelkinDymPDF() {
    if (_ownsData) delete _data;
    _ReleaseSliced();
    delete[] _ff;
}

// The flag and the message tag change together, so messages name the method that Execute will run.
void DrelkinDymPDF::SetMode(bool useMF) {
    _useMF = useMF;
    _MessageTag = useMF ? "DrelkinDymPDF::" : "DrelkinDyPDF::";
}

// The matrix is borrowed: it must outlive its use here, and the caller remains the one to delete
// it. A matrix made by the other overload is freed first.
void DrelkinDymPDF::SetData(ElementContainerMatrix* ecm) {
    if (_ownsData) delete _data;
    _data = ecm;
    _ownsData = false;
}

// Wraps the array in a matrix owned by this object, so that Slice has just one kind of input to
// deal with.
void DrelkinDymPDF::SetData(ElementContainerArray* eca) {
    if (_ownsData) delete _data;
    // The pointer is cleared before the NULL test, so that passing NULL leaves no pointer to the
    // matrix just deleted.
    _data = NULL;
    _ownsData = true;
    if (eca == NULL) return;
    _data = new ElementContainerMatrix(eca->PutHeader());
    _data->Add(*eca);
}

// Clears the ownership flag along with the pointer. SetSlicedData relies on this: an array stored
// afterwards counts as borrowed until the flag is set again.
void DrelkinDymPDF::_ReleaseSliced() {
    if (_ownsSliced) delete _sliced;
    _sliced = NULL;
    _ownsSliced = false;
}

// The array stays the caller's, and a run writes its result columns and keys into that array's own
// containers. It must therefore stay alive until the results have been taken.
void DrelkinDymPDF::SetSlicedData(ElementContainerArray* eca) {
    _ReleaseSliced();
    _sliced = eca;
}

// The sign of the width is dropped and swapped limits are put in order: (-0.5, 10, -10) is kept as
// 0.5, -10, 10. Equal limits make Slice take the range from the data, and a width of zero makes it
// add no slices.
void DrelkinDymPDF::SetSliceWidth(Double delta_hw, Double min_hw, Double max_hw) {
    _sliceWidth = std::fabs(delta_hw);
    if (min_hw > max_hw) std::swap(min_hw, max_hw);
    _sliceMin = min_hw;
    _sliceMax = max_hw;
}

void DrelkinDymPDF::SetMagFormFact(Double _A1, Double _a2, Double _B1, Double _b2, Double _C1, Double _c2,
                                   Double _D) {
    // This order is the layout of the array that _FF hands to DrelkinMagFormFactOf, so the two
    // must agree.
    const Double t[7] = {_A1, _a2, _B1, _b2, _C1, _c2, _D};
    for (int i = 0; i < 7; ++i) _ff[i] = t[i];
}

// Refuses only a pair in which both values are negative. Other unusable pairs are stored, and
// _NumOfR answers them with an empty grid.
bool DrelkinDymPDF::SetRRange(Double dR, Double maxR) {
    if (dR < 0.0 && maxR < 0.0) return false;
    _dR = dR;
    _maxR = maxR;
    return true;
}

Double DrelkinDymPDF::_FF(Double Q) const { return DrelkinMagFormFactOf(_ff, Q); }

// The number of r points, with the upper end left out: 40 / 0.1 gives 400 points, from 0 to 39.9.
// Zero stands for an unusable grid.
UInt4 DrelkinDymPDF::_NumOfR() const {
    if (!(_dR > 0.0)) return 0;
    const Double q = _maxR / _dR;
    // Both tests are written negated so that a NaN also ends in zero points. The upper limit keeps
    // the value within the range of UInt4 before the cast.
    if (!(q >= 1.0) || q > kMaxRPoints) return 0;
    return static_cast<UInt4>(q);
}

// Cuts ecm along the energy axis into slices of width delta_hw and appends them to eca. It returns
// true even when there is nothing to cut, so a caller has to look at eca to see whether slices
// were made.
bool DrelkinDymPDF::Slice(ElementContainerMatrix* ecm, ElementContainerArray* eca, Double delta_hw, Double min_hw,
                          Double max_hw) {
    if (ecm == NULL || eca == NULL || ecm->PutSize() == 0 || ecm->PutPointer(0) == NULL ||
        ecm->PutPointer(0)->PutSize() == 0 || ecm->PutPointer(0)->PutPointer(0) == NULL || !(delta_hw > 0.0))
        return true;
    // Equal limits stand for the whole range, taken from the X values of the first container
    // alone.
    if (min_hw == max_hw) {
        const std::vector<Double> x = ecm->PutPointer(0)->PutPointer(0)->PutX();
        if (x.empty()) return true;
        min_hw = x.front();
        max_hw = x.back();
    }
    const Double lo = std::min(min_hw, max_hw), hi = std::max(min_hw, max_hw);
    const std::vector<Double> range = CalcRangeAsBinCenterZero(lo, hi, delta_hw, true);
    // Entry 0 is used as the lower edge of the first slice and entry 2 as the number of slices; a
    // NaN count fails the negated test and ends here.
    if (range.size() < 3 || !(range[2] >= 0.0)) return true;
    Double e0 = range[0];
    const UInt4 n = static_cast<UInt4>(range[2]);
    YxaArraySlicer* slicer = new YxaArraySlicer(ecm, "", "");
    for (UInt4 i = 0; i < n; ++i) {
        const Double e1 = e0 + delta_hw;
        ElementContainer cut;
        // A slice whose cut fails is left out, so a position in eca need not match the number of
        // its energy bin. The centre in the header identifies the slice instead: edges -0.5 and
        // 0.5 give 0.
        if (slicer->CutAlongX(&cut, e0, e1, true)) {
            cut.AddToHeader(VELKARIS_KEY_HW, e0 + delta_hw / 2.0);
            cut.AddToHeader(VELKARIS_KEY_HW + "s", std::vector<Double>{e0, e1});
            eca->Add(cut);
        }
        // This step is taken after a failed cut too, and reusing e1 makes neighbouring slices
        // share exactly the same edge.
        e0 = e1;
    }
    delete slicer;
    return true;
}

bool DrelkinDymPDF::Execute(bool doSlice) { return _useMF ? _ExecuteDymPDF(doSlice) : _ExecuteDyPDF(doSlice); }

// Makes sure that there is a slice array to work on. With doSlice the old slices, and any results
// in them, are replaced by new cuts; without it the present ones are used, and having none is an
// error reported with noDataText.
bool DrelkinDymPDF::_Prepare(bool doSlice, const std::string& noDataText) {
    if (doSlice) {
        if (_data == NULL) {
            VelkarisError(_MessageTag + "Execute >> no data to slice.", false);
            return false;
        }
        _ReleaseSliced();
        _sliced = new ElementContainerArray();
        _ownsSliced = true;
        Slice(_data, _sliced, _sliceWidth, _sliceMin, _sliceMax);
    }
    if (_sliced == NULL) {
        VelkarisError(noDataText, false);
        return false;
    }
    return true;
}

// The common loop of the three methods. False means that no slice array was available; a slice
// that is skipped or refused by its kernel does not change the return value.
bool DrelkinDymPDF::_RunSlices(Kind kind, bool doSlice, const std::string& noDataText, Double qmin, Double qmax2) {
    if (!_Prepare(doSlice, noDataText)) return false;
    const UInt4 count = _sliced->PutSize();
    for (UInt4 i = 0; i < count; ++i) {
        ElementContainer* ec = _sliced->PutPointer(i);
        if (ec == NULL) continue;
        if (kind == kWide && _debug) {
            std::cout << std::string(44, '=') << std::endl;
            std::cout << std::string(14, ' ') << i << " / " << count << std::endl;
        }
        const std::vector<Double> X = ec->PutX();
        std::vector<Double> S = ec->PutY(), E = ec->PutE();
        const size_t N = S.size();
        if (N < 3 || E.size() < N || X.size() < N) {
            VelkarisError(_MessageTag + "slice " + _st.UInt4ToString(i) + " has fewer than three points.", false);
            continue;
        }
        std::vector<Double> Q(N);
        // As many X values as intensities are taken as points, more of them as bin edges whose
        // midpoints are used: edges 1, 2, 4 become 1.5 and 3.
        if (X.size() == N) {
            Q = X;
        } else {
            for (size_t k = 0; k < N; ++k) Q[k] = (X[k] + X[k + 1]) * 0.5;
        }
        const UInt4 nr = _NumOfR();
        // The zeros matter, because Transform adds its sums to what g and e already hold.
        std::vector<Double> r(nr, 0.0), g(nr, 0.0), e(nr, 0.0);
        if (kind == kMagnetic) {
            _MagneticBase(r, g, e, Q, S, E);
        } else if (kind == kDyPDF) {
            _ExecuteDyPDFBase(&r, &g, &e, &Q, &S, &E, _Nav);
        } else {
            const std::vector<Double> params = {qmin, qmax2};
            _ExecuteWideDymPDFBase(r, g, e, Q, S, E, params);
        }
        // The columns are added whatever the kernel returned. The kernels fill r, g and e only
        // after their last check, so a refused slice carries zeros in all three.
        ec->Add(kRKey, r, VELKARIS_KEY_LAMBDA_UNIT);
        ec->Add(kGKey, g, VELKARIS_KEY_ARB_UNIT);
        ec->Add(kEKey, e, VELKARIS_KEY_ARB_UNIT);
        // From here on the slice's default X, Y and error are the result, which PutResult depends
        // on. Another run would read them as its input, so it needs freshly cut or newly set
        // slices.
        ec->SetKeys(kRKey, kGKey, kEKey);
    }
    return true;
}

bool DrelkinDymPDF::_ExecuteDymPDF(bool doSlice) { return _RunSlices(kMagnetic, doSlice, _MessageTag); }

bool DrelkinDymPDF::_ExecuteDyPDF(bool doSlice) { return _RunSlices(kDyPDF, doSlice, ""); }

// Does not depend on the mode: this kernel divides by the squared form factor whether _useMF is
// set or not.
bool DrelkinDymPDF::ExecuteWideDymPDF(Double Qmin_phononBG, Double Qmax_DymPDF, bool doSlice) {
    return _RunSlices(kWide, doSlice, "", Qmin_phononBG, Qmax_DymPDF);
}

// Subtracts a parabola with its vertex at the mean of the last three points, then applies the
// window, the scale and, if _useMF is set, the form factor before the transform.
bool DrelkinDymPDF::_MagneticBase(std::vector<Double>& r, std::vector<Double>& g, std::vector<Double>& e,
                                  const std::vector<Double>& Qin, const std::vector<Double>& S,
                                  const std::vector<Double>& E) {
    const size_t N = S.size();
    if (N < 3 || Qin.size() < N || E.size() < N) return false;
    // A private copy, since a Q of zero is replaced below and the caller's values should stay as
    // they are.
    std::vector<Double> Q(Qin.begin(), Qin.begin() + N);
    VelkarisMessage(_MessageTag + "ExecuteDymPDF >> N_data=" + _st.UInt4ToString(static_cast<UInt4>(N)), false);
    const Double Qmax = (Q[N - 3] + Q[N - 2] + Q[N - 1]) / 3.0;
    const Double Smax = (S[N - 3] + S[N - 2] + S[N - 1]) / 3.0;
    VelkarisMessage(_MessageTag + "ExecuteDymPDF >> Q_max, Smax=" + _st.DoubleToString(Qmax) + "," +
                        _st.DoubleToString(Smax),
                    false);
    // Least squares for the single unknown u in S - Smax = u * (Q - Qmax)^2: the sum of d2 * (S -
    // Smax) divided by the sum of d2 squared.
    Double num = 0.0, den = 0.0;
    for (size_t k = 0; k < N; ++k) {
        const Double d2 = (Q[k] - Qmax) * (Q[k] - Qmax);
        num += d2 * (S[k] - Smax);
        den += d2 * d2;
    }
    const Double u = num / den;
    std::vector<Double> I(N), sig(N);
    Double sum = 0.0;
    for (size_t k = 0; k < N; ++k) {
        // The window divides by Q, so an exact zero is moved to 0.001. The parabola was fitted
        // with the value before this change.
        if (Q[k] == 0.0) Q[k] = 0.001;
        // This is sin(x)/x with x = pi * Q / Qmax. It falls from 1 near Q = 0 through about 0.64
        // at Qmax / 2 to 0 at Qmax, which softens the ripples a sharp cut-off would put into G(r).
        const Double WF = Qmax * std::sin(YXA_PI * Q[k] / Qmax) / YXA_PI / Q[k];
        I[k] = WF * _Cf * Q[k] * ((S[k] - Smax) - u * (Q[k] - Qmax) * (Q[k] - Qmax));
        sig[k] = WF * _Cf * Q[k] * E[k];
        if (_useMF) {
            const Double f = _FF(Q[k]);
            I[k] = I[k] / f / f;
            sig[k] = sig[k] / f / f;
        }
        sum += I[k];
    }
    VelkarisMessage(_MessageTag + "ExecuteDymPDF >> SUM of S(Q,E)=" + _st.DoubleToString(sum), false);
    for (size_t j = 0; j < r.size(); ++j) r[j] = _dR * static_cast<Double>(j);
    Transform(r, g, e, Q.data(), I.data(), sig.data(), N);
    return true;
}

// Smooths the curve with a running mean of nav points, fits a background quadratic in C, and
// transforms the relative deviation from that fit. All refusals come before the output vectors are
// touched.
bool DrelkinDymPDF::_ExecuteDyPDFBase(std::vector<Double>* r_RHO, std::vector<Double>* g_RHO,
                                      std::vector<Double>* e_RHO, std::vector<Double>* q_FQ,
                                      std::vector<Double>* s_FQ, std::vector<Double>* e_FQ, UInt4 nav) {
    if (r_RHO == NULL || g_RHO == NULL || e_RHO == NULL || q_FQ == NULL || s_FQ == NULL || e_FQ == NULL) return false;
    const std::vector<Double>& Q = *q_FQ;
    const std::vector<Double>& S = *s_FQ;
    const std::vector<Double>& E = *e_FQ;
    const size_t N = Q.size();
    // With the constructor's _Nav of 5, a slice of three or four points passes _RunSlices but is
    // refused here.
    if (N < 3 || nav == 0 || nav > N || S.size() < N || E.size() < N) return false;
    // Only full windows are used: 10 points with nav = 5 leave 6 averaged ones.
    const size_t n = N - nav + 1;
    std::vector<Double> Qa(n), Sa(n), Ea(n);
    for (size_t i = 0; i < n; ++i) {
        Double q = 0.0, s = 0.0, e2 = 0.0;
        for (size_t k = i; k < i + nav; ++k) {
            q += Q[k];
            s += S[k];
            e2 += E[k] * E[k];
        }
        Qa[i] = q / nav;
        Sa[i] = s / nav;
        // The error of a mean of independent values: five errors of 0.1 give sqrt(0.05) / 5, about
        // 0.045.
        Ea[i] = std::sqrt(e2) / nav;
    }
    const Double Qmax = Qa[n - 1], Smax = Sa[n - 1];
    if (_debug) std::cout << "Qmax = " << Qmax << ", Smax = " << Smax << std::endl;
    std::cout << "------------------------" << std::endl;
    std::vector<Double> C(n), y(n);
    for (size_t i = 0; i < n; ++i) {
        // Equals Qa^2 - Qmax^2, so it is zero at the last point and negative below it: Q = 1 with
        // Qmax = 3 gives -8. If nav equals N, the one remaining point has C = 0 and the solver
        // stops at its first pivot.
        C[i] = (Qa[i] - Qmax) * (Qmax + Qa[i]);
        y[i] = Sa[i] - Smax;
    }
    Double x[3];
    if (!SolveNormal(C, y, x, true, false)) {
        std::cout << "Pivot is zero, system is singular!" << std::endl;
        return false;
    }
    const Double a0 = x[0], b0 = x[1], c0 = x[2];
    {
        // Formatted apart, so the caller's stream settings are never touched.
        std::ostringstream line;
        line << std::scientific << std::setprecision(16) << "a0, b0, c0 = " << a0 << ", " << b0 << ", " << c0;
        std::cout << line.str() << std::endl;
    }
    std::vector<Double> I(n), sig(n);
    Double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        if (Qa[i] == 0.0) Qa[i] = 0.001;
        Double c = C[i];
        if (c == 0.0) c = 1e-13;
        const Double WF = Qmax * std::sin(YXA_PI * Qa[i] / Qmax) / YXA_PI / Qa[i];
        // Here den is the fitted background and num is Sa minus that same background, so num / den
        // equals Sa / background - 1. A value of 1.2 over a background of 1.0 gives 0.2.
        const Double num = (Sa[i] - Smax - c0) - a0 * c + b0 * c * c;
        const Double den = (Smax + c0) + a0 * c - b0 * c * c;
        I[i] = WF * _Cf * Qa[i] * num / den;
        sig[i] = WF * _Cf * Qa[i] * Ea[i];
        sum += I[i];
    }
    std::cout << "SUM of CfQ[S(Q,E)-1]WF(Q)=" << sum << std::endl;
    for (size_t j = 0; j < r_RHO->size(); ++j) (*r_RHO)[j] = _dR * static_cast<Double>(j);
    Transform(*r_RHO, *g_RHO, *e_RHO, Qa.data(), I.data(), sig.data(), n);
    return true;
}

// Works in two stages: a quadratic background fitted from Qmin upwards is subtracted from the
// curve, then a parabola with its vertex at Qmax2 is subtracted from the residual below that
// point. An exact zero in q_FQ is replaced in the caller's vector.
bool DrelkinDymPDF::_ExecuteWideDymPDFBase(std::vector<Double>& r_RHO, std::vector<Double>& g_RHO,
                                           std::vector<Double>& e_RHO, std::vector<Double>& q_FQ,
                                           std::vector<Double>& s_FQ, std::vector<Double>& e_FQ,
                                           const std::vector<Double>& params) {
    const size_t N = q_FQ.size();
    if (params.size() < 2 || N < 3 || s_FQ.size() < N || e_FQ.size() < N) return false;
    const Double Qmin = params[0], Qmax2 = params[1];
    std::vector<Double>& Q = q_FQ;
    const std::vector<Double>& S = s_FQ;
    const std::vector<Double>& E = e_FQ;
    // Index 0 also means that no point matched, since both searches start from it.
    size_t J2 = 0, J1 = 0;
    for (size_t j = 0; j < N; ++j) {
        // The last point within 0.1 of Qmax2 wins: for Qmax2 = 2 and points 1.95, 2.00, 2.05, 2.15
        // it is 2.05.
        if (Q[j] >= Qmax2 - 0.1 && Q[j] <= Qmax2 + 0.1) J2 = j;
        // On a fine rising grid this ends on the first point above Qmin + 0.1: for Qmin = 1 and
        // points 0.95, 1.05, 1.15, 1.25 it is 1.15.
        if (j >= 1 && Q[j] >= Qmin - 0.1 && Q[j - 1] <= Qmin + 0.1) J1 = j;
    }
    // The residual exists up to N-3 only.
    if (J2 > N - 3) return false;
    // Qmax is the last Q itself, while Smax is still the mean of the last three intensities.
    const Double Qmax = Q[N - 1], Q2 = Q[J2];
    const Double Smax = (S[N - 3] + S[N - 2] + S[N - 1]) / 3.0;
    if (_debug) {
        std::cout << "Qmax, Qmin, Qmax2, Smax=" << Q[N - 1] << ", " << Q[J1] << ", " << Q[J2] << ", " << Smax
                  << std::endl;
        std::cout << "N_data, J_Qmin, J_Qmax2=" << N << ", " << J1 << ", " << J2 << std::endl;
        std::cout << "------------------------" << std::endl;
    }
    std::vector<Double> C, y;
    // Points below J1 stay out of the fit, but the fitted curve is extended down to them when the
    // residual is formed.
    for (size_t j = J1; j < N; ++j) {
        C.push_back((Q[j] - Qmax) * (Qmax + Q[j]));
        y.push_back(S[j] - Smax);
    }
    Double x[3];
    if (!SolveNormal(C, y, x, _debug, _debug)) {
        VelkarisError(_MessageTag + "Pivot is zero, system is singular!", false);
        return false;
    }
    const Double a0 = x[0], b0 = x[1], c0 = x[2];
    VelkarisMessage(_MessageTag + "ExecuteWideDymPDF >>> a0, b0, Smax = " + _st.DoubleToString(a0) + ", " +
                        _st.DoubleToString(b0) + ", " + _st.DoubleToString(Smax + c0),
                    false);
    std::vector<Double> R(N - 2);
    for (size_t i = 0; i + 2 < N; ++i) {
        if (Q[i] == 0.0) Q[i] = 0.001;
        // C is worked out again here because the vector used for the fit begins at J1 and not at
        // the first point.
        Double c = (Q[i] - Qmax) * (Qmax + Q[i]);
        if (c == 0.0) c = 1e-13;
        R[i] = S[i] - Smax - c0 - a0 * c + b0 * c * c;
        if (_debug) std::cout << S[i] << ", " << R[i] << std::endl;
    }
    // The residual at J2 is the vertex value of the second parabola, so the corrected curve is
    // zero at Q2.
    const Double X = R[J2];
    Double num = 0.0, den = 0.0;
    for (size_t k = 1; k <= J2; ++k) {
        const Double d2 = (Q[k] - Q2) * (Q[k] - Q2);
        num += d2 * (R[k] - X);
        den += d2 * d2;
    }
    // With J2 = 0 the sums are empty and would give 0 / 0. The loop below then runs zero times
    // too, so b never enters a result and the curve comes out as zeros on a filled r grid.
    const Double b = J2 == 0 ? std::numeric_limits<Double>::quiet_NaN() : num / den;
    if (_debug) std::cout << "b of b*(Q-Qmax)(Q-Qmax), Smax2=" << b << ", " << X << std::endl;
    std::vector<Double> Qk, I, sig;
    Double sum = 0.0;
    for (size_t k = 1; k <= J2; ++k) {
        if (Q[k] == 0.0) Q[k] = 0.001;
        // The window is tied to Q2 and not to Qmax, because the transform ends at that point.
        const Double WF = Q2 * std::sin(YXA_PI * Q[k] / Q2) / YXA_PI / Q[k];
        const Double f = _FF(Q[k]);
        Qk.push_back(Q[k]);
        I.push_back(_Cf * Q[k] * WF * (R[k] - X - b * (Q[k] - Q2) * (Q[k] - Q2)) / (f * f));
        sig.push_back(_Cf * Q[k] * WF * E[k] / (f * f));
        sum += I.back();
    }
    if (_debug) std::cout << "SUM of S(Q,E)=" << sum << std::endl;
    for (size_t j = 0; j < r_RHO.size(); ++j) r_RHO[j] = _dR * static_cast<Double>(j);
    Transform(r_RHO, g_RHO, e_RHO, Qk.data(), I.data(), sig.data(), Qk.size());
    return true;
}

// Gives the results in one of two layouts: the slices as they stand, with their headers, or turned
// round into one container for each r value with the energy transfer as X.
void DrelkinDymPDF::PutResult(ElementContainerArray* ret, bool isXaxisR) {
    if (ret == NULL) return;
    if (!isXaxisR) {
        if (_sliced == NULL) return;
        ret->InputHeader(_sliced->PutHeader());
        for (UInt4 i = 0; i < _sliced->PutSize(); ++i)
            if (_sliced->PutPointer(i) != NULL) ret->Add(*_sliced->PutPointer(i));
        return;
    }
    if (_sliced == NULL || _sliced->PutSize() == 0 || _sliced->PutPointer(0) == NULL) {
        ret->Allocate(0);
        return;
    }
    // The first slice supplies the r grid for all of them; the others are read at the same index,
    // not at a matching r value.
    const std::vector<Double> r = _sliced->PutPointer(0)->PutX();
    ret->Allocate(static_cast<UInt4>(r.size()));
    for (size_t i = 0; i < r.size(); ++i) {
        std::vector<Double> hw, y, e;
        for (UInt4 j = 0; j < _sliced->PutSize(); ++j) {
            ElementContainer* s = _sliced->PutPointer(j);
            if (s == NULL) continue;
            const std::vector<Double>* ys = s->PutP(s->PutYKey());
            const std::vector<Double>* es = s->PutP(s->PutEKey());
            // A slice without result columns, or with columns too short for this r, is left out of
            // the row, so rows may differ in length.
            if (ys == NULL || es == NULL || i >= ys->size() || i >= es->size()) continue;
            // The energy comes from the header entry that Slice writes, so slices set from outside
            // must carry it as well.
            hw.push_back(s->PutHeaderPointer()->PutDouble(VELKARIS_KEY_HW));
            y.push_back((*ys)[i]);
            e.push_back((*es)[i]);
        }
        ElementContainer* ec = new ElementContainer();
        ec->AddToHeader("R", r[i]);
        ec->AddToHeader("_UNIT_R", VELKARIS_KEY_LAMBDA_UNIT);
        ec->Add(VELKARIS_KEY_ENERGYTRANSFER, hw, VELKARIS_KEY_ENERGY_UNIT);
        ec->Add(VELKARIS_KEY_INTENSITY, y, VELKARIS_KEY_ARB_UNIT);
        ec->Add(VELKARIS_KEY_ERROR, e, VELKARIS_KEY_ARB_UNIT);
        ec->SetKeys(VELKARIS_KEY_ENERGYTRANSFER, VELKARIS_KEY_INTENSITY, VELKARIS_KEY_ERROR);
        // The container was made with new and is not deleted here; it is handed over to ret.
        ret->Set(static_cast<UInt4>(i), ec);
    }
}

ElementContainerArray DrelkinDymPDF::PutResult(bool isXaxisR) {
    ElementContainerArray ret;
    PutResult(&ret, isXaxisR);
    return ret;
}

// Returns the slice array as it stands, which after a run includes the result columns, or an empty
// array if there is none.
ElementContainerArray DrelkinDymPDF::PutSlicedMap() {
    std::cout << "############## PUT sArray ################" << std::flush;
    if (_sliced == NULL) return ElementContainerArray();
    return *_sliced;
}

// Runs the current mode on a curve read from a file and returns the input, the result and a
// reference curve in _eca. The numbers are not compared: true means that both files were read, and
// the caller has to judge the agreement.
bool DrelkinDymPDF::Test(std::string _inputfile, std::string _outputfile, ElementContainerArray* _eca) {
    std::ifstream in(_inputfile.c_str());
    if (!in) {
        VelkarisError(_MessageTag + "Test file open error " + _inputfile, false);
        return false;
    }
    std::string line;
    // The first line of the input file is taken as a header and dropped; the reference file is
    // read from its first line on.
    if (!std::getline(in, line)) {
        VelkarisError(_MessageTag + "Test file read error " + _inputfile, false);
        return false;
    }
    std::vector<Double> q, s, e;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = _st.SplitString(line);
        if (f.size() != 3) {
            VelkarisError(_MessageTag + "Test >>> file format is invalid : line = " + line + "\n, size= " +
                              _st.UInt4ToString(static_cast<UInt4>(f.size())),
                          false);
            return false;
        }
        q.push_back(_st.StringToDouble(f[0]));
        s.push_back(_st.StringToDouble(f[1]));
        e.push_back(_st.StringToDouble(f[2]));
    }
    in.close();
    _ReleaseSliced();
    _sliced = new ElementContainerArray();
    _ownsSliced = true;
    // Kept as a separate container, so that _eca receives the input with its own keys and without
    // the columns the run adds.
    const ElementContainer input = Curve(q, s, e);
    _sliced->Add(input);
    if (_useMF)
        _ExecuteDymPDF(false);
    else
        _ExecuteDyPDF(false);
    const ElementContainer result = *_sliced->PutPointer(0);

    std::ifstream ref(_outputfile.c_str());
    if (!ref) {
        VelkarisError(_MessageTag + "Test file error " + _outputfile, false);
        return false;
    }
    std::vector<Double> rr, gg, ee;
    while (std::getline(ref, line)) {
        const std::vector<std::string> f = _st.SplitString(line, " ", true);
        if (f.size() != 3) {
            VelkarisError(_MessageTag + "Test >>> file format is invalid : line = " + line + "\n, size= " +
                              _st.UInt4ToString(static_cast<UInt4>(f.size())),
                          false);
            return false;
        }
        rr.push_back(_st.StringToDouble(f[0]));
        gg.push_back(_st.StringToDouble(f[1]));
        ee.push_back(_st.StringToDouble(f[2]));
    }
    if (_eca != NULL) {
        _eca->Add(input);
        _eca->Add(result);
        _eca->Add(Curve(rr, gg, ee));
    }
    return true;
}

// Runs the averaging kernel directly on a text file, without slices, and writes the curve beside
// it with the prefix "G2_".
bool DrelkinDymPDF::TestDyPDF(std::string _inputfile, UInt4 nav) {
    if (_useMF) {
        VelkarisError(_MessageTag + "TestDyPDF must be used on DyPDF mode only", false);
        return false;
    }
    // The scale of 1 stays in the object, so later runs use it too.
    _Cf = 1.0;
    const std::string out = Prefixed(_inputfile, "G2_");
    std::cout << "Input file" << _inputfile << ", Output File = " << out << ", " << Prefixed(_inputfile, "S2_")
              << std::endl;
    std::vector<Double> q, s, e;
    if (!ReadRecords(_inputfile, q, s, e)) {
        VelkarisError(_MessageTag + "TestDyPDF", false);
        std::cout << "ERROR : file not found (" << _inputfile << ")" << std::endl;
        return false;
    }
    std::cout << "N_data=" << q.size() << std::endl;
    // The length is fixed at 1000 points whatever the maximum r is set to; only the step _dR still
    // matters.
    std::vector<Double> r(1000, 0.0), g(1000, 0.0), ge(1000, 0.0);
    if (!_ExecuteDyPDFBase(&r, &g, &ge, &q, &s, &e, nav)) {
        std::cout << "ERROR!!  Failed execute calculation" << std::endl;
        return false;
    }
    return WriteG(out, r, g, ge);
}

// Runs the wide kernel directly on a text file and writes the curve with the prefix "Dm_". Debug
// output is switched on so that the kernel prints its fit and residuals; the scale of 1 stays set
// afterwards.
bool DrelkinDymPDF::TestWideDymPDF(std::string _inputfile, Double Qmin, Double Qmax) {
    _debug = true;
    _Cf = 1.0;
    const std::string out = Prefixed(_inputfile, "Dm_");
    std::cout << "Input file" << _inputfile << ", Output File = " << out << ", " << Prefixed(_inputfile, "Sm_")
              << std::endl;
    std::vector<Double> q, s, e;
    if (!ReadRecords(_inputfile, q, s, e)) {
        VelkarisError(_MessageTag + "TestDyPDF", false);
        std::cout << "ERROR : file not found (" << _inputfile << ")" << std::endl;
        return false;
    }
    std::cout << "N_data=" << q.size() << std::endl;
    std::vector<Double> r(1000, 0.0), g(1000, 0.0), ge(1000, 0.0);
    const std::vector<Double> params = {Qmin, Qmax};
    if (!_ExecuteWideDymPDFBase(r, g, ge, q, s, e, params)) {
        std::cout << "ERROR!!  Failed execute calculation" << std::endl;
        return false;
    }
    if (!WriteG(out, r, g, ge)) return false;
    // Goes back to the environment's setting, the same source the constructor uses, and not to the
    // value held before the call.
    _debug = VelkarisEnvGetDebugMode();
    return true;
}
