/*
 * Turns crystal and goniometer settings into the 4x4 matrix that takes a lab-frame Q and energy to
 * view coordinates. A construction runs in two stages over matrices the calculator holds:
 * _MakeUBIMatrix fills the UB inverse, from lattice constants with U and V or from a given UB,
 * then _MakeProjectionMatrix combines it with rotations and view axes into A. The second stage
 * reads what the first left behind, so it must follow a successful one. Each stage reports its
 * failure and returns false, which the public methods turn into an empty vector. Conversions
 * between UB and U, V, and a plain 3x3 inverse, reuse the same building blocks.
 */
#include <Python.h>

#include "reduction/projection/VelkarisSqeCalc2.hh"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_permutation.h>

#include <cmath>
#include <iostream>

namespace {

const Double kPi = 3.141592653589793;
// The 2 pi is part of the reciprocal vectors, so a cubic cell of side 4 has a* = 6.2832 / 4 =
// 1.5708, and a UB matrix passed in from outside must follow the same convention.
const Double kTwoPi = 6.283185307179586;
// Absolute cut-off below which flagRound sets a result to 0. It clears leftovers such as cos(90
// degrees), which comes out near 6e-17 because kPi is itself rounded.
const Double kEpsilon = 2.220446049250313e-16;

// RAII holders of the temporary GSL objects.
struct GslMatrix {
    // Owned by the holder and freed on scope exit, so the early error returns below need no
    // cleanup. Copying is deleted because two holders would free the same matrix.
    gsl_matrix* m;
    GslMatrix() : m(gsl_matrix_calloc(3, 3)) {}
    ~GslMatrix() { gsl_matrix_free(m); }
    GslMatrix(const GslMatrix&) = delete;
    GslMatrix& operator=(const GslMatrix&) = delete;
};
struct GslVector {
    // Starts as zeros, which _CalcReciprocalLatticeMatrix relies on: it sets only the non-zero
    // components of a and b.
    gsl_vector* v;
    GslVector() : v(gsl_vector_calloc(3)) {}
    ~GslVector() { gsl_vector_free(v); }
    GslVector(const GslVector&) = delete;
    GslVector& operator=(const GslVector&) = delete;
};

Double Dot(const gsl_vector* a, const gsl_vector* b) {
    Double d = 0.0;
    gsl_blas_ddot(a, b, &d);
    return d;
}

}  // namespace

// The six matrices start as zeros except R, which is the identity, the same state
// _MakeProjectionMatrix resets it to before applying rotation steps. The other constructors
// delegate here, so the allocation is written once.
VelkarisSqeCalc2::VelkarisSqeCalc2() : VelkarisSqeCalcBase("VelkarisSqeCalc2:: ", false) {
    _matL = gsl_matrix_calloc(3, 3);
    _matUVW = gsl_matrix_calloc(3, 3);
    _matUBI = gsl_matrix_calloc(3, 3);
    _matR = gsl_matrix_calloc(3, 3);
    _matV = gsl_matrix_calloc(3, 3);
    _matA = gsl_matrix_calloc(3, 3);
    gsl_matrix_set_identity(_matR);
}

VelkarisSqeCalc2::VelkarisSqeCalc2(bool isDebug) : VelkarisSqeCalc2() { _debugMode = isDebug; }

VelkarisSqeCalc2::VelkarisSqeCalc2(std::string instType) : VelkarisSqeCalc2() { SetInstGeometry(instType); }

// Frees exactly what the default constructor allocated; a matrix added there needs its line here
// too.
VelkarisSqeCalc2::~VelkarisSqeCalc2() {
    gsl_matrix_free(_matL);
    gsl_matrix_free(_matUVW);
    gsl_matrix_free(_matUBI);
    gsl_matrix_free(_matR);
    gsl_matrix_free(_matV);
    gsl_matrix_free(_matA);
}

// The flag follows the latest attempt: a refused matrix sets it to false even if an earlier call
// had succeeded.
bool VelkarisSqeCalc2::SetUBMatrix(PyObject* UBM) {
    _isSetXtalParams = _xtalParams->SetUBMatrix(UBM, true);
    return _isSetXtalParams;
}

// Gives nine numbers row by row. Before a construction R reads as the identity and the others as
// zeros. An unknown key also gives nine zeros, so only the error line tells it from an unfilled
// matrix.
std::vector<Double> VelkarisSqeCalc2::PutInnerMatrix(std::string M) {
    if (M == "L") return _ConvMatrixToVect(_matL);
    if (M == "U") return _ConvMatrixToVect(_matUVW);
    if (M == "R") return _ConvMatrixToVect(_matR);
    if (M == "V") return _ConvMatrixToVect(_matV);
    if (M == "A") return _ConvMatrixToVect(_matA);
    VelkarisError(_messageTag + "PutInnerMatrix : Argument is invalid ( L, U, R, V or A )");
    return std::vector<Double>(9, 0.0);
}

// ---- building blocks ----------------------------------------------------------

void VelkarisSqeCalc2::_DebugMatrix(const std::string& title, const gsl_matrix* M) {
    if (!_debugMode) return;
    std::cout << "----------------------------------------" << std::endl;
    std::cout << _messageTag << title << std::endl;
    for (size_t i = 0; i < M->size1; ++i) {
        for (size_t j = 0; j < M->size2; ++j) std::cout << (j > 0 ? ", " : "") << gsl_matrix_get(M, i, j);
        std::cout << std::endl;
    }
    std::cout << "----------------------------------------" << std::endl;
}

// All six components are read before the first write, so w may be the same vector as u or v.
void VelkarisSqeCalc2::_CalcCrossProduct(const gsl_vector* u, const gsl_vector* v, gsl_vector* w) {
    const Double ux = gsl_vector_get(u, 0), uy = gsl_vector_get(u, 1), uz = gsl_vector_get(u, 2);
    const Double vx = gsl_vector_get(v, 0), vy = gsl_vector_get(v, 1), vz = gsl_vector_get(v, 2);
    gsl_vector_set(w, 0, uy * vz - vy * uz);
    gsl_vector_set(w, 1, uz * vx - vz * ux);
    gsl_vector_set(w, 2, ux * vy - vx * uy);
}

// The vectors become columns, so M times (x, y, z) is x col0 + y col1 + z col2. The products built
// from L, [UVW] and V depend on this layout.
void VelkarisSqeCalc2::_SetBasisVectToMatrix(const gsl_vector* col0, const gsl_vector* col1, const gsl_vector* col2,
                                             gsl_matrix* M) {
    gsl_matrix_set_zero(M);
    gsl_matrix_set_col(M, 0, col0);
    gsl_matrix_set_col(M, 1, col1);
    gsl_matrix_set_col(M, 2, col2);
}

// Each run of three numbers is one column, not one row: nine[1] lands in row 1, column 0. This is
// the transpose of the row order used by _ConvMatrixToVect and InverseMatrix.
void VelkarisSqeCalc2::_SetBasisVectToMatrix(const std::vector<Double>& nine, gsl_matrix* M) {
    gsl_matrix_set_zero(M);
    for (size_t j = 0; j < 3; ++j)
        for (size_t i = 0; i < 3; ++i) gsl_matrix_set(M, i, j, nine[3 * j + i]);
}

// Places a along x and b in the xy plane, derives c from the angles, then forms each reciprocal
// vector as a cross product of two cell vectors times 2 pi over the cell volume. lc holds three
// lengths, then alpha, beta and gamma in degrees; the caller must have checked that there are six.
bool VelkarisSqeCalc2::_CalcReciprocalLatticeMatrix(const std::vector<Double>& lc, gsl_matrix* L) {
    const Double al = lc[3] / 180.0 * kPi, be = lc[4] / 180.0 * kPi, ga = lc[5] / 180.0 * kPi;
    // The y component of a unit vector along c, fixed by its required angle alpha to b. What is
    // left of the unit length goes into z below.
    const Double t = (std::cos(al) - std::cos(be) * std::cos(ga)) / std::sin(ga);
    GslVector a, b, c, as, bs, cs, bxc;
    gsl_vector_set(a.v, 0, lc[0]);
    gsl_vector_set(b.v, 0, lc[1] * std::cos(ga));
    gsl_vector_set(b.v, 1, lc[1] * std::sin(ga));
    gsl_vector_set(c.v, 0, lc[2] * std::cos(be));
    gsl_vector_set(c.v, 1, lc[2] * t);
    gsl_vector_set(c.v, 2, std::fabs(lc[2]) * std::sqrt(1.0 - std::cos(be) * std::cos(be) - t * t));
    _CalcCrossProduct(b.v, c.v, as.v);
    _CalcCrossProduct(c.v, a.v, bs.v);
    _CalcCrossProduct(a.v, b.v, cs.v);
    const Double vc = Dot(a.v, as.v);
    // Impossible angles end up here as NaN: with all three at 130 degrees, t is about -1.38 and
    // the square root above gets about -1.31. A zero length gives volume 0. Both must stop before
    // the division by vc.
    if (!std::isfinite(vc) || vc == 0.0) {
        VelkarisError(_messageTag + "_CalcReciprocalLatticeMatrix >> lattice constants give no finite non-zero cell volume");
        return false;
    }
    gsl_vector_scale(as.v, kTwoPi / vc);
    gsl_vector_scale(bs.v, kTwoPi / vc);
    gsl_vector_scale(cs.v, kTwoPi / vc);
    _SetBasisVectToMatrix(as.v, bs.v, cs.v, L);
    _DebugMatrix("_CalcReciprocalLatticeMatrix : L (columns a*, b*, c*)", L);
    return true;
}

// Builds an orthonormal frame from two directions given in reciprocal lattice units. L takes both
// to Cartesian axes, u is scaled to length 1, v loses its part along u, and w = u x v completes a
// right-handed set.
bool VelkarisSqeCalc2::_CalcUVWMatrix(const std::vector<Double>& U, const std::vector<Double>& V, const gsl_matrix* L,
                                      gsl_matrix* UVW) {
    GslVector uh, vh, u, v, w;
    for (size_t i = 0; i < 3; ++i) {
        gsl_vector_set(uh.v, i, U[i]);
        gsl_vector_set(vh.v, i, V[i]);
    }
    gsl_blas_dgemv(CblasNoTrans, 1.0, L, uh.v, 0.0, u.v);
    gsl_blas_dgemv(CblasNoTrans, 1.0, L, vh.v, 0.0, v.v);
    const Double un = gsl_blas_dnrm2(u.v);
    if (!std::isfinite(un) || un == 0.0) {
        VelkarisError(_messageTag + "_CalcUVWMatrix >> U vector is zero");
        return false;
    }
    gsl_vector_scale(u.v, 1.0 / un);
    const Double vn0 = gsl_blas_dnrm2(v.v);
    gsl_blas_daxpy(-Dot(u.v, v.v), u.v, v.v);
    const Double vn = gsl_blas_dnrm2(v.v);
    // The remainder is compared with the length v had before the subtraction, so the test does not
    // depend on the scale of V. For U = (1,0,0) and V = (2,0,0) only rounding noise could remain,
    // and normalising that would give an arbitrary direction. The negated comparison also refuses
    // NaN, and the last test catches a V that was zero from the start.
    if (!std::isfinite(vn) || !(vn >= 1e-10 * vn0) || vn == 0.0) {
        VelkarisError(_messageTag + "_CalcUVWMatrix >> V vector has no part perpendicular to U");
        return false;
    }
    gsl_vector_scale(v.v, 1.0 / vn);
    _CalcCrossProduct(u.v, v.v, w.v);
    // The column order V, W, U ties the frame to the lab axes: lab x is along v, y along w and z
    // along u. ConvToUVvector reads columns 2 and 0 back on this basis.
    _SetBasisVectToMatrix(v.v, w.v, u.v, UVW);
    _DebugMatrix("_CalcUVWMatrix : [UVW] (columns V, W, U)", UVW);
    return true;
}

// Multiplies one step onto R from the right, so when R acts on a vector the step listed last is
// applied first. Axis 0, 1 or 2 means x, y or z; for another axis R is left as it was.
bool VelkarisSqeCalc2::_CalcRotateMatrix(UInt4 axis, Double angle, gsl_matrix* R) {
    if (axis > 2) {
        VelkarisError(_messageTag + "_CalcRotateMatrix :: axis is invarid.");
        return false;
    }
    // The angle is negated: 90 degrees about axis 1 gives c = 0 and s = -1, which takes (0,0,1) to
    // (-1,0,0).
    const Double th = angle * (-kPi) / 180.0;
    const Double c = std::cos(th), s = std::sin(th);
    GslMatrix S, out;
    const Double rows[3][9] = {{1, 0, 0, 0, c, -s, 0, s, c}, {c, 0, s, 0, 1, 0, -s, 0, c}, {c, -s, 0, s, c, 0, 0, 0, 1}};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) gsl_matrix_set(S.m, i, j, rows[axis][3 * i + j]);
    // The product goes to a temporary because dgemm must not write into one of its own inputs.
    gsl_blas_dgemm(CblasNoTrans, CblasNoTrans, 1.0, R, S.m, 0.0, out.m);
    gsl_matrix_memcpy(R, out.m);
    return true;
}

// Inverts through an LU factorisation of a copy, so in stays unchanged. When it returns false, out
// has not been written and must not be used.
bool VelkarisSqeCalc2::_CalcInverseMatrix(const gsl_matrix* in, gsl_matrix* out) {
    GslMatrix lu;
    gsl_matrix_memcpy(lu.m, in);
    gsl_permutation* p = gsl_permutation_alloc(3);
    int sign = 0;
    gsl_linalg_LU_decomp(lu.m, p, &sign);
    const Double det = gsl_linalg_LU_det(lu.m, sign);
    // Singular also when the determinant is lost in rounding against the
    // size of the columns (the inverse would be noise).
    Double scale = 1.0;
    for (size_t j = 0; j < 3; ++j) {
        gsl_vector_const_view col = gsl_matrix_const_column(in, j);
        scale *= gsl_blas_dnrm2(&col.vector);
    }
    // The product of the column lengths is the largest value |det| can reach, so the ratio
    // measures how independent the columns are whatever their units. Perpendicular columns of
    // length 1e-6 give det 1e-18 and scale 1e-18, a ratio of 1, and pass, where a fixed limit on
    // det could refuse them.
    const bool ok = det != 0.0 && std::isfinite(det) && std::fabs(det) > 1e-13 * scale;
    if (ok) gsl_linalg_LU_invert(lu.m, p, out);
    gsl_permutation_free(p);
    return ok;
}

// Row by row, the same order in which the UB overload of _MakeUBIMatrix and InverseMatrix read
// their nine numbers, so results can be fed back in.
std::vector<Double> VelkarisSqeCalc2::_ConvMatrixToVect(const gsl_matrix* M) {
    std::vector<Double> ret;
    for (size_t i = 0; i < M->size1; ++i)
        for (size_t j = 0; j < M->size2; ++j) ret.push_back(gsl_matrix_get(M, i, j));
    return ret;
}

// The sizes are checked first because the helpers index the vectors without checking. On failure
// _matUBI keeps its earlier content, so a caller must stop on false and not go on to
// _MakeProjectionMatrix.
bool VelkarisSqeCalc2::_MakeUBIMatrix(const std::vector<Double>& latticeConst, const std::vector<Double>& Uvec,
                                      const std::vector<Double>& Vvec) {
    if (latticeConst.size() != 6) {
        VelkarisError(_messageTag + "_MakeUBIMatrix >> argument latticeConst size is invalid (must be 6)");
        return false;
    }
    if (Uvec.size() != 3) {
        VelkarisError(_messageTag + "_MakeUBIMatrix >> argument Uvec size is invalid (must be 3)");
        return false;
    }
    if (Vvec.size() != 3) {
        VelkarisError(_messageTag + "_MakeUBIMatrix >> argument Vvec size is invalid (must be 3)");
        return false;
    }
    gsl_matrix_set_zero(_matL);
    gsl_matrix_set_zero(_matUVW);
    if (!_CalcReciprocalLatticeMatrix(latticeConst, _matL)) return false;
    if (!_CalcUVWMatrix(Uvec, Vvec, _matL, _matUVW)) return false;
    GslMatrix Linv;
    if (!_CalcInverseMatrix(_matL, Linv.m)) {
        VelkarisError(_messageTag + "_MakeUBIMatrix >> the reciprocal lattice matrix is singular");
        return false;
    }
    // [UVW] takes a lab vector to the crystal's Cartesian axes and L inverse takes that to hkl.
    // For a cubic cell of side 4 with U = (1,0,0) and V = (0,1,0), lab (0,0,1.5708) becomes hkl
    // (1,0,0).
    gsl_blas_dgemm(CblasNoTrans, CblasNoTrans, 1.0, Linv.m, _matUVW, 0.0, _matUBI);
    _DebugMatrix("_MakeUBIMatrix : UB inverse", _matUBI);
    return true;
}

// Takes UB row by row and fills only _matUBI. L and [UVW] are not touched, so PutInnerMatrix still
// gives their values from the last lattice-based construction.
bool VelkarisSqeCalc2::_MakeUBIMatrix(const std::vector<Double>& UBmat) {
    if (UBmat.size() != 9) {
        VelkarisError(_messageTag + "_MakeUBIMatrix >> argument UBmat size is invalid (must be 9)");
        return false;
    }
    gsl_matrix_set_zero(_matUBI);
    GslMatrix ub;
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) gsl_matrix_set(ub.m, i, j, UBmat[3 * i + j]);
    if (!_CalcInverseMatrix(ub.m, _matUBI)) {
        VelkarisError(_messageTag + "_MakeUBIMatrix >> UB matrix is singular");
        return false;
    }
    _DebugMatrix("_MakeUBIMatrix : UB inverse", _matUBI);
    return true;
}

// Uses the _matUBI already held and starts R, V and A afresh, so rotation steps do not build up
// from one call to the next.
bool VelkarisSqeCalc2::_MakeProjectionMatrix(const std::vector<Double>& rotateSteps,
                                             const std::vector<Double>& viewAxes) {
    gsl_matrix_set_identity(_matR);
    gsl_matrix_set_zero(_matV);
    gsl_matrix_set_zero(_matA);
    std::vector<Double> nine;
    if (viewAxes.size() == 9) {
        nine = viewAxes;
    } else if (viewAxes.size() == 16) {
        // Sixteen numbers are four axes of four components. Only the first three components of the
        // first three axes are taken; the energy components and the fourth axis do not affect the
        // matrix.
        for (size_t k = 0; k < 3; ++k)
            for (size_t i = 0; i < 3; ++i) nine.push_back(viewAxes[4 * k + i]);
    } else {
        VelkarisError(_messageTag + "_MakeProjectionMatrix >>> viewAxes size is invalid. 9 or 16 but given " +
                      _stringTools->Int4ToString(static_cast<Int4>(viewAxes.size())));
        return false;
    }
    _SetBasisVectToMatrix(nine, _matV);
    // Steps are pairs of axis code and angle in degrees; an odd number left at the end is ignored.
    for (size_t k = 0; k + 1 < rotateSteps.size(); k += 2) {
        // Truncation comes before the range test, so 1.9 selects axis 1. Codes out of range, and
        // NaN, become 3, which _CalcRotateMatrix refuses; testing first also avoids converting a
        // negative or huge Double to an unsigned integer.
        const Double code = std::trunc(rotateSteps[k]);
        // Negative, fractional-only or unknown codes are reported and skipped.
        const UInt4 axis = (code >= 0.0 && code <= 2.0) ? static_cast<UInt4>(code) : 3;
        // The result is ignored on purpose of the loop: a refused step leaves R as it was and the
        // remaining steps still apply.
        _CalcRotateMatrix(axis, rotateSteps[k + 1], _matR);
    }
    GslMatrix Vinv, UBIR;
    if (!_CalcInverseMatrix(_matV, Vinv.m)) {
        VelkarisError(_messageTag + "_MakeProjectionMatrix >>> the first three view axes are linearly dependent");
        return false;
    }
    // Read from right to left, A rotates the lab vector, turns it into hkl, then expresses it
    // along the view axes. With axes (1,1,0), (1,-1,0) and (0,0,1), hkl (2,0,0) becomes (1,1,0),
    // since it is one of each of the first two.
    gsl_blas_dgemm(CblasNoTrans, CblasNoTrans, 1.0, _matUBI, _matR, 0.0, UBIR.m);
    gsl_blas_dgemm(CblasNoTrans, CblasNoTrans, 1.0, Vinv.m, UBIR.m, 0.0, _matA);
    _DebugMatrix("_MakeProjectionMatrix : R", _matR);
    _DebugMatrix("_MakeProjectionMatrix : V", _matV);
    _DebugMatrix("_MakeProjectionMatrix : A", _matA);
    return true;
}

// A fills the upper left 3x3 block of a row-ordered 4x4 matrix. The 1 in the last corner and the
// zeros around it pass energy through unchanged and unmixed with Q.
std::vector<Double> VelkarisSqeCalc2::_ProjectionMatrixResult() {
    std::vector<Double> M(16, 0.0);
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) M[4 * i + j] = gsl_matrix_get(_matA, i, j);
    M[15] = 1.0;
    return M;
}

// ---- public matrix operations -------------------------------------------------

std::vector<Double> VelkarisSqeCalc2::MakeProjectionMatrix(std::vector<Double> latticeConst, std::vector<Double> Uvec,
                                                           std::vector<Double> Vvec, std::vector<Double> rotateSteps,
                                                           std::vector<Double> viewAxes) {
    if (!_MakeUBIMatrix(latticeConst, Uvec, Vvec)) return std::vector<Double>();
    if (!_MakeProjectionMatrix(rotateSteps, viewAxes)) return std::vector<Double>();
    return _ProjectionMatrixResult();
}

// Same as the lattice version but starting from nine UB numbers; the two overloads differ only in
// their first stage.
std::vector<Double> VelkarisSqeCalc2::MakeProjectionMatrix(std::vector<Double> UBmat, std::vector<Double> rotateSteps,
                                                           std::vector<Double> viewAxes) {
    if (!_MakeUBIMatrix(UBmat)) return std::vector<Double>();
    if (!_MakeProjectionMatrix(rotateSteps, viewAxes)) return std::vector<Double>();
    return _ProjectionMatrixResult();
}

// Runs the projection backwards: each triple in Qvec is a set of view coordinates, and the result
// holds the lab-frame Q that A would map to it. It rebuilds the held matrices from the arguments,
// replacing those of an earlier construction. Inputs that are too short, or a Qvec that is not
// whole triples, give an empty result without an error line from here.
std::vector<Double> VelkarisSqeCalc2::QConvFromReciprocalToRealSpace(std::vector<Double> Qvec, std::vector<Double> LC,
                                                                     std::vector<Double> Uv, std::vector<Double> Vv,
                                                                     std::vector<Double> RS, std::vector<Double> VA) {
    std::vector<Double> ret;
    if (Qvec.size() < 3 || Qvec.size() % 3 != 0 || LC.size() < 6 || Uv.size() < 3 || Vv.size() < 3) return ret;
    if (!_MakeUBIMatrix(LC, Uv, Vv) || !_MakeProjectionMatrix(RS, VA)) return ret;
    GslMatrix Ainv;
    if (!_CalcInverseMatrix(_matA, Ainv.m)) {
        VelkarisError(_messageTag + "QConvFromReciprocalToRealSpace >> the projection matrix is singular");
        return ret;
    }
    ret.resize(Qvec.size());
    GslVector t, r;
    for (size_t k = 0; k < Qvec.size(); k += 3) {
        for (size_t i = 0; i < 3; ++i) gsl_vector_set(t.v, i, Qvec[k + i]);
        gsl_blas_dgemv(CblasNoTrans, 1.0, Ainv.m, t.v, 0.0, r.v);
        for (size_t i = 0; i < 3; ++i) ret[k + i] = gsl_vector_get(r.v, i);
    }
    return ret;
}

std::vector<Double> VelkarisSqeCalc2::ConvToUBMatrix(PyObject* LC, PyObject* UV, PyObject* VV, bool flagRound) {
    VelkarisSqeCalcXtalParams tmp("");
    if (!tmp.SetLatticeConstants(LC)) {
        VelkarisError(_messageTag + "ConvToUBMatrix : Lattice Constants Argument is invalid");
        return std::vector<Double>();
    }
    if (!tmp.SetUVvector(UV, VV, true)) {
        VelkarisError(_messageTag + "ConvToUBMatrix : Uvect or Vvect Argument is invalid");
        return std::vector<Double>();
    }
    return ConvToUBMatrix(tmp.PutLatticeConsts(), tmp.PutUVector(), tmp.PutVVector(), flagRound);
}

// Builds the UB inverse and inverts it again. The temporary parameter object only vets the input;
// the calculation uses the caller's vectors. L, [UVW] and the UB inverse held by the calculator
// are overwritten, while R, V and A stay from the last projection.
std::vector<Double> VelkarisSqeCalc2::ConvToUBMatrix(const std::vector<Double>& LC, const std::vector<Double>& UV,
                                                     const std::vector<Double>& VV, bool flagRound) {
    VelkarisSqeCalcXtalParams tmp("");
    if (!tmp.SetLatticeConstants(LC)) {
        VelkarisError(_messageTag + "ConvToUBMatrix : Lattice Constants Argument is invalid");
        return std::vector<Double>();
    }
    if (!tmp.SetUVvector(UV, VV, true)) {
        VelkarisError(_messageTag + "ConvToUBMatrix : Uvect or Vvect Argument is invalid");
        return std::vector<Double>();
    }
    if (!_MakeUBIMatrix(LC, UV, VV)) {
        VelkarisError(_messageTag + "ConvToUBMatrix : Failed to make UB matrix");
        return std::vector<Double>();
    }
    GslMatrix ub;
    if (!_CalcInverseMatrix(_matUBI, ub.m)) {
        VelkarisError(_messageTag + "ConvToUBMatrix : Failed to make UB matrix");
        return std::vector<Double>();
    }
    std::vector<Double> ret = _ConvMatrixToVect(ub.m);
    if (flagRound)
        for (Double& d : ret)
            if (std::fabs(d) < kEpsilon) d = 0.0;
    return ret;
}

std::vector<Double> VelkarisSqeCalc2::ConvToUVvector(PyObject* LC, PyObject* UB, bool flagRound) {
    VelkarisSqeCalcXtalParams tmp("");
    if (!tmp.SetLatticeConstants(LC) || !tmp.SetUBMatrix(UB, true)) return std::vector<Double>();
    return ConvToUVvector(tmp.PutLatticeConsts(), tmp.PutUBMatrix(), flagRound);
}

// Recovers U and V by undoing _MakeUBIMatrix: L times UB inverse gives back [UVW], whose columns
// for u and v are then returned to hkl. The lengths are lost, and V comes back as its part
// perpendicular to U: for a cubic cell, U = (1,0,0) with V = (1,1,0) returns V as (0,1,0). It
// works on local matrices, so the held ones are unchanged.
std::vector<Double> VelkarisSqeCalc2::ConvToUVvector(const std::vector<Double>& LC, const std::vector<Double>& UB,
                                                     bool flagRound) {
    VelkarisSqeCalcXtalParams tmp("");
    if (!tmp.SetLatticeConstants(LC) || !tmp.SetUBMatrix(UB, true)) return std::vector<Double>();
    GslMatrix Lp, Lpinv, UBinvM, B;
    if (!_CalcReciprocalLatticeMatrix(LC, Lp.m)) return std::vector<Double>();
    const std::vector<Double> UBinv = InverseMatrix(UB);
    if (UBinv.size() != 9) {
        VelkarisError(_messageTag + "ConvToUVvector : UB matrix is singular");
        return std::vector<Double>();
    }
    if (!_CalcInverseMatrix(Lp.m, Lpinv.m)) {
        VelkarisError(_messageTag + "ConvToUVvector : the reciprocal lattice matrix is singular");
        return std::vector<Double>();
    }
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) gsl_matrix_set(UBinvM.m, i, j, UBinv[3 * i + j]);
    gsl_blas_dgemm(CblasNoTrans, CblasNoTrans, 1.0, Lp.m, UBinvM.m, 0.0, B.m);
    GslVector u, v;
    gsl_vector_view b2 = gsl_matrix_column(B.m, 2);
    gsl_vector_view b0 = gsl_matrix_column(B.m, 0);
    gsl_blas_dgemv(CblasNoTrans, 1.0, Lpinv.m, &b2.vector, 0.0, u.v);
    gsl_blas_dgemv(CblasNoTrans, 1.0, Lpinv.m, &b0.vector, 0.0, v.v);
    // The length cannot be zero, because both matrices in the product have just been shown to be
    // invertible.
    gsl_vector_scale(u.v, 1.0 / gsl_blas_dnrm2(u.v));
    gsl_vector_scale(v.v, 1.0 / gsl_blas_dnrm2(v.v));
    std::vector<Double> ret;
    for (size_t i = 0; i < 3; ++i) ret.push_back(gsl_vector_get(u.v, i));
    for (size_t i = 0; i < 3; ++i) ret.push_back(gsl_vector_get(v.v, i));
    if (flagRound) {
        for (Double& d : ret)
            if (std::fabs(d) < kEpsilon) d = 0.0;
        // Rescales U (h = 0) and V (h = 1) separately so that the largest component is 1: (0.7071,
        // 0.7071, 0) becomes (1, 1, 0). The maximum is signed and starts from 0, so a vector with
        // no positive component keeps its unit length.
        for (size_t h = 0; h < 2; ++h) {
            Double mx = 0.0;
            for (size_t i = 0; i < 3; ++i) mx = std::max(mx, ret[3 * h + i]);
            if (mx != 0.0)
                for (size_t i = 0; i < 3; ++i) ret[3 * h + i] /= mx;
        }
    }
    return ret;
}

// Takes and returns nine numbers row by row; an empty result means a wrong size or a singular
// matrix. The printout follows the environment's debug mode, not the _debugMode flag that controls
// _DebugMatrix.
std::vector<Double> VelkarisSqeCalc2::InverseMatrix(std::vector<Double> a) {
    if (a.size() != 9) {
        VelkarisError(_messageTag + "InverseMatrix >> argument must hold nine numbers");
        return std::vector<Double>();
    }
    GslMatrix in, out;
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) gsl_matrix_set(in.m, i, j, a[3 * i + j]);
    const bool ok = _CalcInverseMatrix(in.m, out.m);
    std::vector<Double> ret = ok ? _ConvMatrixToVect(out.m) : std::vector<Double>();
    if (VelkarisEnvGetDebugMode()) {
        if (ok) {
            // + 0.0 prints a negative zero of the inversion as 0.
            for (size_t i = 0; i < 3; ++i)
                std::cout << ret[3 * i] + 0.0 << "," << ret[3 * i + 1] + 0.0 << "," << ret[3 * i + 2] + 0.0 << std::endl;
        } else {
            std::cout << "Det = 0" << std::endl;
        }
    }
    return ret;
}

// Prints the inverse whatever the debug mode and returns nothing. The + 0.0 serves the same
// purpose as in InverseMatrix.
void VelkarisSqeCalc2::TEST_InverseMatrix(std::vector<Double> a) {
    if (a.size() != 9) {
        VelkarisError(_messageTag + "TEST_InverseMatrix >> argument must hold nine numbers");
        return;
    }
    GslMatrix in, out;
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) gsl_matrix_set(in.m, i, j, a[3 * i + j]);
    if (!_CalcInverseMatrix(in.m, out.m)) {
        std::cout << "Det = 0" << std::endl;
        return;
    }
    for (size_t i = 0; i < 3; ++i)
        std::cout << gsl_matrix_get(out.m, i, 0) + 0.0 << "," << gsl_matrix_get(out.m, i, 1) + 0.0 << ","
                  << gsl_matrix_get(out.m, i, 2) + 0.0 << std::endl;
}

// ---- projection ---------------------------------------------------------------

void VelkarisSqeCalc2::_NoteGeometry(ElementContainerMatrix* ecm) {
    // A final-energy key in the header marks indirect geometry; without it the data count as
    // direct.
    if (ecm->PutPointer(0)->PutPointer(0)->PutHeaderPointer()->CheckKey(VELKARIS_KEY_HEAD_EF) == 1) {
        _isDirectGeometry = false;
        VelkarisMessage("VelkarisSqeCalc2 >> Projection :: Instrument of given data is indirectGeometry");
    } else {
        _isDirectGeometry = true;
        VelkarisMessage("VelkarisSqeCalc2 >> Projection :: Instrument of given data is directGeometry");
    }
}

// UB is preferred whenever it is present, unless the priority names the lattice constants. If UB
// is empty the lattice route is taken whatever the priority says.
std::vector<Double> VelkarisSqeCalc2::_MatrixOfKeys(const SampleKeys& k, const std::vector<Double>& viewAxes) {
    if (k.priority != VELKARIS_KEY_HEAD_SAMPLE_LATTICECONSTS && !k.ub.empty())
        return MakeProjectionMatrix(k.ub, k.steps, viewAxes);
    return MakeProjectionMatrix(k.lattice, k.u, k.v, k.steps, viewAxes);
}

// The work is done by _FillSlicedArray in the base class; the last flag is fixed here, so callers
// cannot choose it.
bool VelkarisSqeCalc2::SetSlicedElementContainerArray(ElementContainerArray* _eca, std::string _bin_key,
                                                      std::string _xval_key, std::string _bin_unit,
                                                      std::string _xval_unit, std::string _xrange_key) {
    return _FillSlicedArray(_eca, _bin_key, _xval_key, _bin_unit, _xval_unit, _xrange_key, true);
}
