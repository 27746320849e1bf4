/*
 * Builds the matrices that turn lab-frame Q and energy into coordinates along chosen crystal view
 * axes, and converts view coordinates back to Q. Lattice constants give reciprocal vectors, U and
 * V give an orthonormal frame, the frame is turned by rotation steps or one angle, and the
 * reciprocal vectors are then expressed in it. The public operations check sizes first and return
 * an empty vector on failure. Matrices are lists of raw gsl_vector pointers, freed by the function
 * that made them. Python.h stands first because it may set macros that affect the standard
 * headers.
 */
#include <Python.h>

#include "reduction/projection/VelkarisSqeCalc.hh"

#include <gsl/gsl_blas.h>

#include <cmath>
#include <iostream>

namespace {

const Double kPi = 3.141592653589793;
const Double kTwoPi = 6.283185307179586;

Double Dot(const gsl_vector* a, const gsl_vector* b) {
    Double d = 0.0;
    gsl_blas_ddot(a, b, &d);
    return d;
}

// Frees the 3D matrices an operation made, however it ends.
struct Scoped3D {
    // Holds pointers to the matrices, not copies, so each matrix must outlive this object.
    // Clearing a list after its vectors are freed leaves no dangling pointers in it.
    std::vector<std::vector<gsl_vector*>*> held;
    ~Scoped3D() {
        for (auto* m : held) {
            for (gsl_vector* v : *m) gsl_vector_free(v);
            m->clear();
        }
    }
};

}  // namespace

VelkarisSqeCalc::VelkarisSqeCalc() : VelkarisSqeCalcBase("VelkarisSqeCalc >> ", true) {}

// Delegates to the default constructor, so the debug flag is set after the base has been built
// with its usual tag.
VelkarisSqeCalc::VelkarisSqeCalc(bool isDebug) : VelkarisSqeCalc() { _debugMode = isDebug; }

VelkarisSqeCalc::VelkarisSqeCalc(std::string instType) : VelkarisSqeCalc() { SetInstGeometry(instType); }

VelkarisSqeCalc::~VelkarisSqeCalc() {}

// The caller owns the three vectors. They start at zero, which the code that accumulates into them
// with daxpy relies on.
VelkarisSqeCalc::Matrix3D VelkarisSqeCalc::_MakeEmpty3DMatrix() {
    Matrix3D m;
    for (int i = 0; i < 3; ++i) m.push_back(gsl_vector_calloc(3));
    return m;
}

void VelkarisSqeCalc::_Delete3DMatrix(Matrix3D* m) {
    for (gsl_vector* v : *m) gsl_vector_free(v);
    m->clear();
}

bool VelkarisSqeCalc::_CheckInputs(const std::string& op, const std::vector<Double>& lc, const std::vector<Double>& u,
                                   const std::vector<Double>& v) {
    // Only the lengths are checked here; unusable values show up later as a bad cell volume, a
    // zero U or a V parallel to U.
    if (lc.size() != 6) {
        VelkarisError(_messageTag + op + " >> lattice constants must be 6 numbers");
        return false;
    }
    if (u.size() != 3 || v.size() != 3) {
        VelkarisError(_messageTag + op + " >> U and V vectors must be 3 numbers each");
        return false;
    }
    return true;
}

void VelkarisSqeCalc::_CalcCross3d(const gsl_vector* u, const gsl_vector* v, gsl_vector* w) {
    // All components are read before w is written, so w may be the same vector as u or v.
    const Double ux = gsl_vector_get(u, 0), uy = gsl_vector_get(u, 1), uz = gsl_vector_get(u, 2);
    const Double vx = gsl_vector_get(v, 0), vy = gsl_vector_get(v, 1), vz = gsl_vector_get(v, 2);
    gsl_vector_set(w, 0, uy * vz - vy * uz);
    gsl_vector_set(w, 1, uz * vx - vz * ux);
    gsl_vector_set(w, 2, ux * vy - vx * uy);
}

// Sets up the direct cell with the first edge along x and the second in the xy plane, then takes
// cross products scaled by 2 pi over the volume. Lengths come first in lc, then the angles in
// degrees. A cubic cell of edge 4 has volume 64 and a first cross product of 16, so the first
// reciprocal vector has length 2 pi * 16 / 64 = 1.5708.
bool VelkarisSqeCalc::_CalcReciprocalLatticeMatrix(const std::vector<Double>& lc, Matrix3D* recip) {
    const Double al = lc[3] / 180.0 * kPi, be = lc[4] / 180.0 * kPi, ga = lc[5] / 180.0 * kPi;
    const Double t = (std::cos(al) - std::cos(be) * std::cos(ga)) / std::sin(ga);
    Matrix3D d = _MakeEmpty3DMatrix();
    gsl_vector_set(d[0], 0, lc[0]);
    gsl_vector_set(d[1], 0, lc[1] * std::cos(ga));
    gsl_vector_set(d[1], 1, lc[1] * std::sin(ga));
    gsl_vector_set(d[2], 0, lc[2] * std::cos(be));
    gsl_vector_set(d[2], 1, lc[2] * t);
    // Angles that cannot close a cell, such as 60, 60 and 130, make the root's argument negative.
    // The resulting NaN reaches the volume and is refused below.
    gsl_vector_set(d[2], 2, std::fabs(lc[2]) * std::sqrt(1.0 - std::cos(be) * std::cos(be) - t * t));
    _CalcCross3d(d[1], d[2], (*recip)[0]);
    _CalcCross3d(d[2], d[0], (*recip)[1]);
    _CalcCross3d(d[0], d[1], (*recip)[2]);
    const Double vc = Dot(d[0], (*recip)[0]);
    // The direct vectors are freed before the test, so both ways out are covered.
    _Delete3DMatrix(&d);
    if (!std::isfinite(vc) || vc == 0.0) {
        VelkarisError(_messageTag + "_CalcReciprocalLatticeMatrix >> lattice constants give no finite non-zero cell volume");
        return false;
    }
    for (gsl_vector* r : *recip) gsl_vector_scale(r, kTwoPi / vc);
    return true;
}

// Makes a right-handed orthonormal frame: u along U, v the part of V perpendicular to u, and w
// their cross product. U and V are given in reciprocal-lattice units, hence the sums over recip.
bool VelkarisSqeCalc::_CalcUVWMatrix(const std::vector<Double>& Uvec, const std::vector<Double>& Vvec,
                                     const Matrix3D& recip, Matrix3D* uvw) {
    gsl_vector* u = (*uvw)[0];
    gsl_vector* v = (*uvw)[1];
    gsl_vector* w = (*uvw)[2];
    gsl_vector_set_zero(u);
    gsl_vector_set_zero(v);
    for (size_t i = 0; i < 3; ++i) {
        gsl_blas_daxpy(Uvec[i], recip[i], u);
        gsl_blas_daxpy(Vvec[i], recip[i], v);
    }
    const Double un = gsl_blas_dnrm2(u);
    if (!std::isfinite(un) || un == 0.0) {
        VelkarisError(_messageTag + "_CalcUVWMatrix >> U vector is zero");
        return false;
    }
    gsl_vector_scale(u, 1.0 / un);
    // The length of V before the projection is kept as a yardstick. What is left of a V parallel
    // to U is mere rounding, below 1e-10 of that length, and must not be scaled up to a unit
    // vector. The separate test for zero catches a V that was zero from the start.
    const Double vn0 = gsl_blas_dnrm2(v);
    gsl_blas_daxpy(-Dot(u, v), u, v);
    const Double vn = gsl_blas_dnrm2(v);
    if (!std::isfinite(vn) || !(vn >= 1e-10 * vn0) || vn == 0.0) {
        VelkarisError(_messageTag + "_CalcUVWMatrix >> V vector has no part perpendicular to U");
        return false;
    }
    gsl_vector_scale(v, 1.0 / vn);
    _CalcCross3d(u, v, w);
    return true;
}

// Turns the frame by an angle in degrees, with reversed sign, about its second, third or first
// vector for axis 0, 1 or 2. On an invalid axis the frame stays as it was.
bool VelkarisSqeCalc::_CalcRotateUVWMatrix(UInt4 axis, Double angle, Matrix3D* uvw) {
    if (axis > 2) {
        VelkarisError(_messageTag + "_CalcRotateUVWMatrix :: axis is invarid.");
        return false;
    }
    const Double th = angle * (-kPi) / 180.0;
    const Double c = std::cos(th), s = std::sin(th);
    const Double S[3][3][3] = {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}},
                               {{c, -s, 0}, {s, c, 0}, {0, 0, 1}},
                               {{1, 0, 0}, {0, c, -s}, {0, s, c}}};
    Matrix3D out = _MakeEmpty3DMatrix();
    // The frame vectors are mixed with each other through the transpose of S. For axis 1 and 90
    // degrees, c = 0 and s = -1, so the new u is -v and the new v is the old u.
    for (size_t i = 0; i < 3; ++i)
        for (size_t r = 0; r < 3; ++r) gsl_blas_daxpy(S[axis][r][i], (*uvw)[r], out[i]);
    // Results are collected apart because each needs all three old vectors. Copying the values
    // back keeps the caller's pointers, and so its ownership, unchanged.
    for (size_t i = 0; i < 3; ++i) gsl_vector_memcpy((*uvw)[i], out[i]);
    _Delete3DMatrix(&out);
    return true;
}

// Shared path of both lattice builders, which differ only in the turn they pass in. The out matrix
// must already hold three vectors and is written only on success.
bool VelkarisSqeCalc::_OrientedLattice(const std::vector<Double>& lc, const std::vector<Double>& Uvec,
                                       const std::vector<Double>& Vvec, const std::function<void(Matrix3D*)>& turn,
                                       Matrix3D* out) {
    if (out->size() != 3) return false;
    Matrix3D recip = _MakeEmpty3DMatrix();
    Matrix3D uvw = _MakeEmpty3DMatrix();
    Scoped3D scope;  // after the matrices it frees, so it goes first
    scope.held = {&recip, &uvw};
    if (!_CalcReciprocalLatticeMatrix(lc, &recip) || !_CalcUVWMatrix(Uvec, Vvec, recip, &uvw)) return false;
    turn(&uvw);
    // Entry (i, j) is the component of reciprocal vector i along frame vector j. For a cubic cell
    // of edge 4 with U = (1,0,0), V = (0,1,0) and no turn this is 1.5708 on the diagonal and 0
    // elsewhere.
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) gsl_vector_set((*out)[i], j, Dot(recip[i], uvw[j]));
    return true;
}

bool VelkarisSqeCalc::_CalcReciproLattice2(const std::vector<Double>& lc, const std::vector<Double>& Uvec,
                                           const std::vector<Double>& Vvec, const std::vector<Double>& rotateSteps,
                                           Matrix3D* out) {
    return _OrientedLattice(lc, Uvec, Vvec, [&](Matrix3D* uvw) {
        // The steps are pairs of axis code and angle, applied in the given order, which matters
        // because rotations do not commute. An unpaired last number is ignored. Writing k + 1 <
        // size() also keeps an empty list from wrapping below zero.
        for (size_t k = 0; k + 1 < rotateSteps.size(); k += 2) {
            const Double code = std::trunc(rotateSteps[k]);
            // The range is tested before the cast, since converting a negative, huge or NaN value
            // to an unsigned type is undefined. Code 3 makes the rotation log an error and leave
            // the frame alone; the remaining steps still run.
            const UInt4 axis = (code >= 0.0 && code <= 2.0) ? static_cast<UInt4>(code) : 3;
            _CalcRotateUVWMatrix(axis, rotateSteps[k + 1], uvw);
        }
    }, out);
}

bool VelkarisSqeCalc::_CalcReciproLattice(const std::vector<Double>& lc, const std::vector<Double>& Uvec,
                                          const std::vector<Double>& Vvec, Double phi, Matrix3D* out) {
    // A turn by phi equals a single rotation step with axis 1 and angle phi.
    return _OrientedLattice(lc, Uvec, Vvec, [phi](Matrix3D* uvw) {
        if (phi == 0.0) return;
        const Double th = phi * (-kPi) / 180.0;
        const Double c = std::cos(th), s = std::sin(th);
        for (size_t j = 0; j < 3; ++j) {
            // Both old components are read before either is overwritten.
            const Double u = gsl_vector_get((*uvw)[0], j), v = gsl_vector_get((*uvw)[1], j);
            gsl_vector_set((*uvw)[0], j, c * u + s * v);
            gsl_vector_set((*uvw)[1], j, -s * u + c * v);
        }
    }, out);
}

// Builds one row of the projection matrix: the view axis as a combination of vecs, with its fourth
// entry added to the energy component.
bool VelkarisSqeCalc::_Make4DVect(const gsl_vector* view, const Matrix3D& vecs, gsl_vector* row) {
    gsl_vector_set_zero(row);
    for (size_t i = 0; i < 4; ++i) {
        const Double f = gsl_vector_get(view, i);
        for (size_t j = 0; j < 3; ++j) {
            // Callers pass three or four vectors; a missing fourth one counts as zero.
            const Double m = i < vecs.size() ? gsl_vector_get(vecs[i], j) : 0.0;
            gsl_vector_set(row, j, gsl_vector_get(row, j) + f * m);
        }
        if (i == 3) gsl_vector_set(row, 3, gsl_vector_get(row, 3) + f);
    }
    const Double n2 = Dot(row, row);
    if (_debugMode) {
        std::cout << _messageTag << "_Make4DVect : view = " << gsl_vector_get(view, 0) << "," << gsl_vector_get(view, 1)
                  << "," << gsl_vector_get(view, 2) << "," << gsl_vector_get(view, 3) << std::endl;
    }
    if (!std::isfinite(n2) || n2 == 0.0) {
        VelkarisError(_messageTag + "_Make4DVect >> a view axis of zero length cannot be projected on");
        return false;
    }
    // Dividing by the squared length, not the length, makes the row's product with the axis itself
    // equal 1. An axis of length 1.5708 becomes a row of 0.6366, and 1.5708 * 0.6366 = 1, so
    // coordinates count in units of the axis.
    gsl_vector_scale(row, 1.0 / n2);
    if (_debugMode) {
        std::cout << _messageTag << "_Make4DVect : row = " << gsl_vector_get(row, 0) << "," << gsl_vector_get(row, 1)
                  << "," << gsl_vector_get(row, 2) << "," << gsl_vector_get(row, 3) << std::endl;
    }
    return true;
}

// Inverts by cofactors. Returns false without logging when the matrix is singular or nearly so,
// and the caller words the error.
bool VelkarisSqeCalc::_Calc3DReversedMatrix(const Matrix3D* in, Matrix3D* out) {
    if (in->size() != 3 || out->size() != 3) return false;
    auto a = [in](size_t i, size_t j) { return gsl_vector_get((*in)[i], j); };
    const Double c00 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
    const Double c01 = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
    const Double c02 = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
    const Double det = a(0, 0) * c00 + a(0, 1) * c01 + a(0, 2) * c02;
    Double scale = 1.0;
    for (size_t i = 0; i < 3; ++i) scale *= gsl_blas_dnrm2((*in)[i]);
    // The determinant is compared with the product of the row lengths, its largest possible size,
    // so the test does not depend on the units of the rows.
    if (det == 0.0 || !std::isfinite(det) || std::fabs(det) <= 1e-13 * scale) return false;
    const Double c10 = a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2);
    const Double c11 = a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0);
    const Double c12 = a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1);
    const Double c20 = a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1);
    const Double c21 = a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2);
    const Double c22 = a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0);
    const Double cof[3][3] = {{c00, c01, c02}, {c10, c11, c12}, {c20, c21, c22}};
    // The indices of cof are swapped because the inverse is the transposed cofactor matrix over
    // the determinant.
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) gsl_vector_set((*out)[i], j, cof[j][i] / det);
    return true;
}

// ---- public operations --------------------------------------------------------

std::vector<Double> VelkarisSqeCalc::MakeProjectionMatrix(std::vector<Double> latticeConst, std::vector<Double> Uvec,
                                                          std::vector<Double> Vvec, std::vector<Double> rotateSteps,
                                                          std::vector<Double> viewAxes) {
    if (!_CheckInputs("MakeProjectionMatrix", latticeConst, Uvec, Vvec)) return std::vector<Double>();
    if (viewAxes.size() != 16) {
        VelkarisError(_messageTag + "MakeProjectionMatrix >> viewAxes size is invalid. 16 but given " +
                      _stringTools->Int4ToString(static_cast<Int4>(viewAxes.size())));
        return std::vector<Double>();
    }
    Matrix3D l = _MakeEmpty3DMatrix();
    Scoped3D scope;  // after the matrices it frees, so it goes first
    scope.held = {&l};
    if (!_CalcReciproLattice2(latticeConst, Uvec, Vvec, rotateSteps, &l)) return std::vector<Double>();
    std::vector<Double> M;
    gsl_vector* view = gsl_vector_alloc(4);
    gsl_vector* row = gsl_vector_alloc(4);
    bool ok = true;
    // Row k comes from viewAxes[4k] to [4k + 3], giving 16 numbers in row-major order. The loop
    // ends at the first bad axis, and the rows made so far are discarded rather than returned as a
    // partial matrix.
    for (size_t k = 0; k < 4 && ok; ++k) {
        for (size_t i = 0; i < 4; ++i) gsl_vector_set(view, i, viewAxes[4 * k + i]);
        ok = _Make4DVect(view, l, row);
        for (size_t i = 0; i < 4 && ok; ++i) M.push_back(gsl_vector_get(row, i));
    }
    gsl_vector_free(view);
    gsl_vector_free(row);
    if (!ok) return std::vector<Double>();
    return M;
}

std::vector<Double> VelkarisSqeCalc::QConvFromReciprocalToRealSpace(std::vector<Double> Qvec, std::vector<Double> LC,
                                                                    std::vector<Double> Uv, std::vector<Double> Vv,
                                                                    std::vector<Double> RS, std::vector<Double> VA) {
    std::vector<Double> ret;
    // An empty list, or one that is not made of triples, gives an empty result without a log line.
    if (Qvec.size() < 3 || Qvec.size() % 3 != 0) return ret;
    if (!_CheckInputs("QConvFromReciprocalToRealSpace", LC, Uv, Vv)) return ret;
    if (VA.size() != 16) {
        VelkarisError(_messageTag + "QConvFromReciprocalToRealSpace >> viewAxes must be 16 numbers");
        return ret;
    }
    Matrix3D l = _MakeEmpty3DMatrix();
    Matrix3D P = _MakeEmpty3DMatrix();
    Matrix3D Pinv = _MakeEmpty3DMatrix();
    Scoped3D scope;  // after the matrices it frees, so it goes first
    scope.held = {&l, &P, &Pinv};
    if (!_CalcReciproLattice2(LC, Uv, Vv, RS, &l)) return ret;
    for (size_t k = 0; k < 3; ++k) {
        // Only the Q part of the first three view axes is used; their energy entries and the whole
        // fourth axis have no influence. Scaling by the squared length follows _Make4DVect, but
        // over three components.
        for (size_t i = 0; i < 3; ++i) gsl_blas_daxpy(VA[4 * k + i], l[i], P[k]);
        const Double n2 = Dot(P[k], P[k]);
        if (!std::isfinite(n2) || n2 == 0.0) {
            VelkarisError(_messageTag + "QConvFromReciprocalToRealSpace >> a view axis has no Q part");
            return ret;
        }
        gsl_vector_scale(P[k], 1.0 / n2);
    }
    if (!_Calc3DReversedMatrix(&P, &Pinv)) {
        VelkarisError(_messageTag + "QConvFromReciprocalToRealSpace >> the first three view axes are linearly dependent");
        return ret;
    }
    ret.resize(Qvec.size());
    for (size_t k = 0; k < Qvec.size(); k += 3) {
        Double r[3];
        for (size_t i = 0; i < 3; ++i)
            r[i] = gsl_vector_get(Pinv[i], 0) * Qvec[k] + gsl_vector_get(Pinv[i], 1) * Qvec[k + 1] +
                   gsl_vector_get(Pinv[i], 2) * Qvec[k + 2];
        // The components are returned in the order second, third, first. With a cubic cell of edge
        // 4, U = (1,0,0), V = (0,1,0), no rotation and unit view axes, the input (1,0,0) gives r =
        // (1.5708,0,0) and is returned as (0,0,1.5708).
        ret[k] = r[1];
        ret[k + 1] = r[2];
        ret[k + 2] = r[0];
    }
    return ret;
}

std::vector<Double> VelkarisSqeCalc::CalcReciproLattice(std::vector<Double> latticeConst, std::vector<Double> Uvec,
                                                        std::vector<Double> Vvec, Double phi) {
    std::vector<Double> ret;
    if (!_CheckInputs("CalcReciproLattice", latticeConst, Uvec, Vvec)) return ret;
    Matrix3D out = _MakeEmpty3DMatrix();
    Scoped3D scope;  // after the matrices it frees, so it goes first
    scope.held = {&out};
    if (!_CalcReciproLattice(latticeConst, Uvec, Vvec, phi, &out)) return ret;
    // Nine numbers, three for each reciprocal vector, in the layout that Make4DVect accepts as lc.
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) ret.push_back(gsl_vector_get(out[i], j));
    return ret;
}

std::vector<Double> VelkarisSqeCalc::Make4DVect(std::vector<Double> vaxis, std::vector<Double> lc) {
    std::vector<Double> ret;
    if (vaxis.size() != 4 || (lc.size() != 9 && lc.size() != 12)) {
        VelkarisError(_messageTag + "Make4DVect >> vaxis must be 4 numbers and lc 9 or 12 numbers");
        return ret;
    }
    // Nine numbers are padded with zeros to twelve, so the fourth vector then adds nothing to the
    // Q part of the row.
    lc.resize(12, 0.0);
    Matrix3D vecs;
    for (int i = 0; i < 4; ++i) vecs.push_back(gsl_vector_calloc(3));
    Scoped3D scope;  // after the matrices it frees, so it goes first
    scope.held = {&vecs};
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < 3; ++j) gsl_vector_set(vecs[i], j, lc[3 * i + j]);
    gsl_vector* view = gsl_vector_alloc(4);
    gsl_vector* row = gsl_vector_alloc(4);
    for (size_t i = 0; i < 4; ++i) gsl_vector_set(view, i, vaxis[i]);
    // If the axis has zero length, ret stays empty; both work vectors are freed either way.
    if (_Make4DVect(view, vecs, row))
        for (size_t i = 0; i < 4; ++i) ret.push_back(gsl_vector_get(row, i));
    gsl_vector_free(view);
    gsl_vector_free(row);
    return ret;
}

// ---- projection ---------------------------------------------------------------

bool VelkarisSqeCalc::SetSlicedElementContainerArray(ElementContainerArray* _eca, std::string _bin_key,
                                                     std::string _xval_key, std::string _xrange_key) {
    // The argument order changes here: _xrange_key moves behind two empty keys.
    return _FillSlicedArray(_eca, _bin_key, _xval_key, "", "", _xrange_key, false);
}
