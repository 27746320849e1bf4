/*
 * Turns the spectra held in _Target into points in four view coordinates and bins those points
 * into a two-dimensional map. Projection builds a 4x4 matrix from the sample values in the
 * target's header and the view axes, then stores four view vectors in each spectrum it projects.
 * Slice reads those vectors together with the values and errors, so a projection has to come
 * first. It leaves the map and its bin edges in member arrays, which the output methods read until
 * the next slice replaces them. Crystal settings are collected in _xtalParams and reach the data
 * header only when a projection starts.
 */
#include <Python.h>

#include "reduction/projection/VelkarisSqeCalcBase.hh"
#include "reduction/projection/SqeProjectionKernels.hh"

#include "core/CppToPython.hh"
#include "facility/BinCount.hh"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <new>

namespace {

// The position in this array is the axis number used throughout: row r of the projection matrix
// fills key r, and the ranges, axis roles and folding values given to Slice are counted in the
// same order.
const std::string kViewKeys[4] = {VELKARIS_KEY_VIEWX, VELKARIS_KEY_VIEWY, VELKARIS_KEY_VIEWZ, VELKARIS_KEY_VIEWW};

// A null header or an absent key gives false, so asking for the value 0 is not the same as asking
// whether the key is missing.
bool HeaderInt4Is(HeaderBase* h, const std::string& key, Int4 value) {
    return h != NULL && h->CheckKey(key) == 1 && h->PutInt4(key) == value;
}

// "MASKED" other than 0; a header without the key is not masked.
bool IsMasked(HeaderBase* h) {
    return h != NULL && h->CheckKey(VELKARIS_KEY_HEAD_MASKED) == 1 && h->PutInt4(VELKARIS_KEY_HEAD_MASKED) != 0;
}

// An array without a header or without a detector type counts as an ordinary one and is projected.
bool IsMonitorArray(ElementContainerArray* eca) {
    HeaderBase* h = eca->PutHeaderPointer();
    return h != NULL && h->CheckKey(VELKARIS_KEY_HEAD_DETTYPE) == 1 &&
           h->PutString(VELKARIS_KEY_HEAD_DETTYPE) == VELKARIS_KEY_HEAD_DETTYPE_MONITOR;
}

// Runs fn on every spectrum of the arrays that are not monitors, in storage
// order, until it gives false; false when it did.
template <class Fn>
bool ForEachProjectedSpectrum(ElementContainerMatrix* ecm, Fn fn) {
    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        ElementContainerArray* eca = ecm->PutPointer(i);
        // Null and monitor arrays are passed over without ending the walk. A monitor array gets no
        // view vectors from a projection, and Slice passes over spectra that lack them.
        if (eca == NULL || IsMonitorArray(eca)) continue;
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec != NULL && !fn(ec)) return false;
        }
    }
    return true;
}

// Four fresh view vectors of n zeros, earlier ones removed first; gives
// their storage.
void ResetViewVectors(ElementContainer* ec, size_t n, std::vector<Double>* out[4]) {
    // Old vectors go first because their length may not fit the present number of bins.
    for (const std::string& key : kViewKeys)
        if (ec->CheckKey(key) == 1) ec->Remove(key);
    for (int r = 0; r < 4; ++r) {
        ec->Add(kViewKeys[r], std::vector<Double>(), VELKARIS_KEY_MOMENTTRANSFER_UNIT);
        out[r] = ec->PutP(kViewKeys[r]);
        out[r]->assign(n, 0.0);
    }
}

// The bins [lo, hi) of thread t among nt under OpenMP's static schedule.
inline void StaticBlock(UInt8 n, UInt4 t, UInt4 nt, UInt8& lo, UInt8& hi) {
    // The first r threads take one bin more than the others. With n = 10 and nt = 4, q is 2 and r
    // is 2, giving [0,3), [3,6), [6,8) and [8,10). With fewer bins than threads the last blocks
    // are empty. nt must not be 0.
    const UInt8 q = n / nt;
    const UInt8 r = n % nt;
    lo = t * q + std::min<UInt8>(t, r);
    hi = lo + q + (t < r ? 1 : 0);
}

std::vector<Double> Identity4x4() {
    std::vector<Double> m(16, 0.0);
    m[0] = m[5] = m[10] = m[15] = 1.0;
    return m;
}

// One spectrum as slicing reads it.
struct SlicedSpectrum {
    const Double* v[4];
    const Double* y;
    const Double* e;
    const Double* x;  // bin edges when the values are divided by the bin width
    UInt8 n;
};

}  // namespace

// beamFirst fixes the order in which the momentum components meet the matrix: z, x, y when true,
// x, y, z when false. The geometry starts as direct until SetInstGeometry changes it.
VelkarisSqeCalcBase::VelkarisSqeCalcBase(const std::string& messageTag, bool beamFirst) : _beamFirst(beamFirst) {
    _stringTools = new StringTools();
    _debugMode = VelkarisEnvGetDebugMode();
    _maskValue = VELKARISMASKVALUE64;
    _messageTag = messageTag;
    _unitConverter = new VelkarisUnitConverter();
    _isDirectGeometry = true;
    _numOfThreads = VelkarisGetNumOfMulTh();
    // Slice sizes its accumulation tables by this number, so it has to be at least 1.
    if (_numOfThreads < 1) _numOfThreads = 1;
    _xtalParams = new VelkarisSqeCalcXtalParams("");
    _isSetXtalParams = false;
    _hasSlice = false;
}

// Frees the three helpers made in the constructor. The target data are only let go, not deleted,
// by this body.
VelkarisSqeCalcBase::~VelkarisSqeCalcBase() {
    delete _stringTools;
    delete _unitConverter;
    delete _xtalParams;
    _Target = NULL;
}

// The match is exact and case-sensitive; any other text leaves the geometry as it was.
void VelkarisSqeCalcBase::SetInstGeometry(std::string instType) {
    if (instType == "Direct") {
        _isDirectGeometry = true;
    } else if (instType == "Inverted") {
        _isDirectGeometry = false;
    }
}

void VelkarisSqeCalcBase::SetDebugMode(bool isDebugMode) { _debugMode = isDebugMode; }

bool VelkarisSqeCalcBase::LoadXtalParam(std::string file) {
    // The flag decides whether _ProjectTarget writes these parameters over the sample values in
    // the data header. Each setter below stores its own result in it, so the latest call counts:
    // after a failed one, projections use what the header already holds.
    _isSetXtalParams = _xtalParams->LoadFile(file, VelkarisSqeCalcXtalParams::TOXML_ALL);
    return _isSetXtalParams;
}

bool VelkarisSqeCalcBase::SaveXtalParam(std::string file) {
    return _xtalParams->SaveFile(file, VelkarisSqeCalcXtalParams::TOXML_ALL);
}

bool VelkarisSqeCalcBase::SetLatticeConstants(PyObject* LC) {
    _isSetXtalParams = _xtalParams->SetLatticeConstants(LC);
    return _isSetXtalParams;
}

bool VelkarisSqeCalcBase::SetUVvector(PyObject* UV, PyObject* VV) {
    _isSetXtalParams = _xtalParams->SetUVvector(UV, VV, true);
    return _isSetXtalParams;
}

bool VelkarisSqeCalcBase::SetRotationSteps(std::string steps) {
    _isSetXtalParams = _xtalParams->SetRotationSteps(steps);
    return _isSetXtalParams;
}

// Appends to out without clearing it and skips the first start items. With a list of 5 and start =
// 2, items 2, 3 and 4 are added. If an item cannot be converted the result is false, but the
// values added before it stay in out. A start past the end gives true and adds nothing.
bool VelkarisSqeCalcBase::_ConvPyListToDoubleVect(PyObject* list, std::vector<Double>* out, UInt4 start) {
    if (list == NULL || !PyList_Check(list) || out == NULL) return false;
    const Py_ssize_t n = PyList_GET_SIZE(list);
    for (Py_ssize_t i = static_cast<Py_ssize_t>(start); i < n; ++i) {
        Double v = 0.0;
        if (!CppToPython::ItemToDouble(PyList_GET_ITEM(list, i), v)) return false;
        out->push_back(v);
    }
    return true;
}

// ---- projection ---------------------------------------------------------------

ElementContainerMatrix* VelkarisSqeCalcBase::_ProjectableTarget(const std::string& op) {
    // Gives the target when its first array holds a first spectrum, otherwise NULL with a message.
    // Only that first spectrum is looked at; null entries further on are passed over by the loops
    // themselves.
    ElementContainerMatrix* ecm = _Target;
    if (ecm == NULL) {
        VelkarisError(_messageTag + op + " >>> no target data is set.");
        return NULL;
    }
    if (ecm->PutSize() == 0 || ecm->PutPointer(0) == NULL || ecm->PutPointer(0)->PutSize() == 0 ||
        ecm->PutPointer(0)->PutPointer(0) == NULL) {
        VelkarisError(_messageTag + op + " >>> target data hold no spectrum.");
        return NULL;
    }
    return ecm;
}

// Collects the header values from which the matrix is made. The UB matrix stays empty when the
// header has none, and the priority then falls to the lattice constants if no priority key is
// present either.
VelkarisSqeCalcBase::SampleKeys VelkarisSqeCalcBase::_ReadSampleKeys(ElementContainerMatrix* ecm, bool withPhi) {
    SampleKeys k;
    HeaderBase* h = ecm->PutHeaderPointer();
    k.lattice = h->PutDoubleVector(VELKARIS_KEY_HEAD_SAMPLE_LATTICECONSTS);
    k.u = h->PutDoubleVector(VELKARIS_KEY_HEAD_SAMPLE_UVECT);
    k.v = h->PutDoubleVector(VELKARIS_KEY_HEAD_SAMPLE_VVECT);
    if (h->CheckKey(VELKARIS_KEY_HEAD_SAMPLE_UBMATRIX) == 1)
        k.ub = h->PutDoubleVector(VELKARIS_KEY_HEAD_SAMPLE_UBMATRIX);
    k.priority = h->CheckKey(VELKARIS_KEY_HEAD_SAMPLE_UBPRIORITY) == 1
                     ? h->PutString(VELKARIS_KEY_HEAD_SAMPLE_UBPRIORITY)
                     : VELKARIS_KEY_HEAD_SAMPLE_LATTICECONSTS;
    // With withPhi, explicit rotation steps win over the single angle in SampleRotatePhi, and with
    // neither key the steps stay empty. Without withPhi the steps key is read unchecked, so the
    // header must carry it.
    if (!withPhi || h->CheckKey(VELKARIS_KEY_HEAD_SAMPLE_ROTATESTEPS) == 1) {
        k.steps = h->PutDoubleVector(VELKARIS_KEY_HEAD_SAMPLE_ROTATESTEPS);
    } else if (h->CheckKey("SampleRotatePhi") == 1) {
        k.steps = {1.0, h->PutDouble("SampleRotatePhi")};
    }
    return k;
}

// Works out momentum and energy transfer for each bin from the flight geometry and multiplies them
// by the matrix. The X vector of a spectrum has to hold bin edges of energy transfer.
void VelkarisSqeCalcBase::_ProjectSpectra(ElementContainerMatrix* ecm, const std::vector<Double>& Mv) {
    const bool beamFirst = _beamFirst;
    const Double* M = Mv.data();
    const Double deg = 3.141592653589793 / 180.0;
    VelkarisUnitConverter& uc = *_unitConverter;
    Double ki = 0.0;
    Double Ei = 0.0;
    // In direct geometry the incident energy is common to the whole matrix, so ki is computed once
    // here. In inverted geometry the final energy is read from each spectrum's own header instead.
    if (_isDirectGeometry) {
        Ei = ecm->PutHeaderPointer()->PutDouble(VELKARIS_KEY_HEAD_EI);
        ki = std::sqrt(uc.EtoK2(Ei));
    }
    ForEachProjectedSpectrum(ecm, [&](ElementContainer* ec) {
        HeaderBase* h = ec->PutHeaderPointer();
        Double p = 0.0, a = 0.0, Ef = 0.0;
        bool hasAngles = true;
        if (_isDirectGeometry) {
            // Only the first entry of each angle list is used, turned from degrees into radians.
            // If either list is empty the spectrum cannot be placed and gets no points.
            const std::vector<Double> pv = h->PutDoubleVector(VELKARIS_KEY_HEAD_PIXELPOLARANGLES);
            const std::vector<Double> av = h->PutDoubleVector(VELKARIS_KEY_HEAD_PIXELAZIMANGLES);
            hasAngles = !pv.empty() && !av.empty();
            if (hasAngles) {
                p = pv[0] * deg;
                a = av[0] * deg;
            }
        } else {
            Ef = h->PutDouble(VELKARIS_KEY_HEAD_EF);
            p = h->PutDouble(VELKARIS_KEY_HEAD_POLARANGLE);
            a = h->PutDouble(VELKARIS_KEY_HEAD_AZIMANGLE);
        }
        const std::string& xk = ec->PutXKey();
        const std::vector<Double>* xs = ec->CheckKey(xk) == 1 ? ec->PutP(xk) : NULL;
        // Copied: the view vectors added below may move the spectrum's
        // storage.
        const std::vector<Double> x = xs != NULL ? *xs : std::vector<Double>();
        // There is one point per bin, so n edges give n - 1 points. Without angles, or with fewer
        // than two edges, n is 0: the view vectors are still added, but empty, which clears
        // results of an earlier projection and makes Slice pass the spectrum over.
        const size_t n = (hasAngles && x.size() > 1) ? x.size() - 1 : 0;
        std::vector<Double>* V[4];
        ResetViewVectors(ec, n, V);
        if (n == 0) return true;
        const Double sp = std::sin(p), cp = std::cos(p), ca = std::cos(a), sa = std::sin(a);
        const Double kfFixed = _isDirectGeometry ? 0.0 : std::sqrt(uc.EtoK2(Ef));
        Double* v0 = V[0]->data();
        Double* v1 = V[1]->data();
        Double* v2 = V[2]->data();
        Double* v3 = V[3]->data();
        const Double* xd = x.data();
        for (size_t k = 0; k < n; ++k) {
            // The centre of the bin stands for its energy transfer; edges 1.0 and 2.0 give 1.5.
            const Double hw = (xd[k + 1] + xd[k]) * 0.5;
            Double kf, kin;
            // Energy transfer is what the sample takes up, hw = Ei - Ef. Direct geometry therefore
            // varies kf with the bin at fixed ki, and inverted geometry varies kin at fixed kf.
            if (_isDirectGeometry) {
                kin = ki;
                kf = std::sqrt(uc.EtoK2(Ei - hw));
            } else {
                kf = kfFixed;
                kin = std::sqrt(uc.EtoK2(Ef + hw));
            }
            // Components of the incident minus the final wave vector, with the beam along z. At
            // polar angle 0, qx and qy vanish and qz is kin - kf.
            const Double qx = -kf * sp * ca;
            const Double qy = -kf * sp * sa;
            const Double qz = kin - kf * cp;
            // Both orders are cyclic, so the frame keeps its handedness. The matrix has to be made
            // for the same order, and _ProjectQSpectra must follow the same rule.
            const Double l0 = beamFirst ? qz : qx;
            const Double l1 = beamFirst ? qx : qy;
            const Double l2 = beamFirst ? qy : qz;
            v0[k] = SqeKernels::ProjectRow(M, 0, l0, l1, l2, hw);
            v1[k] = SqeKernels::ProjectRow(M, 1, l0, l1, l2, hw);
            v2[k] = SqeKernels::ProjectRow(M, 2, l0, l1, l2, hw);
            v3[k] = SqeKernels::ProjectRow(M, 3, l0, l1, l2, hw);
        }
        return true;
    });
}

// Does the same for spectra that already carry their Q components. It stops with false at the
// first unsuitable spectrum; those before it have their new view vectors by then, those after it
// are untouched.
bool VelkarisSqeCalcBase::_ProjectQSpectra(ElementContainerMatrix* ecm, const std::vector<Double>& Mv) {
    const bool beamFirst = _beamFirst;
    const Double* M = Mv.data();
    return ForEachProjectedSpectrum(ecm, [&](ElementContainer* ec) {
        if (ec->CheckKey(VELKARIS_KEY_QX) != 1 || ec->CheckKey(VELKARIS_KEY_QY) != 1 ||
            ec->CheckKey(VELKARIS_KEY_QZ) != 1 || ec->CheckKey(VELKARIS_KEY_HW) != 1) {
            VelkarisError(_messageTag + "Projection_QxQyQz > There is no Qx, Qy, Qz information");
            return false;
        }
        // The number of intensity values sets the number of points. The Q vectors must match it
        // exactly, while hw may be longer, in which case only its first n values are read.
        const size_t n = ec->CheckKey(VELKARIS_KEY_INTENSITY) == 1 ? ec->PutSize(VELKARIS_KEY_INTENSITY) : 0;
        const std::vector<Double> qx = ec->Put(VELKARIS_KEY_QX);
        const std::vector<Double> qy = ec->Put(VELKARIS_KEY_QY);
        const std::vector<Double> qz = ec->Put(VELKARIS_KEY_QZ);
        const std::vector<Double> hw = ec->Put(VELKARIS_KEY_HW);
        if (ec->CheckKey(VELKARIS_KEY_INTENSITY) != 1 || qx.size() != n || qy.size() != n || qz.size() != n ||
            hw.size() < n) {
            VelkarisError(_messageTag + "Projection_QxQyQz > Size of Qx, Qy, Qz is invalid.");
            return false;
        }
        std::vector<Double>* V[4];
        ResetViewVectors(ec, n, V);
        for (size_t k = 0; k < n; ++k) {
            const Double l0 = beamFirst ? qz[k] : qx[k];
            const Double l1 = beamFirst ? qx[k] : qy[k];
            const Double l2 = beamFirst ? qy[k] : qz[k];
            for (UInt4 r = 0; r < 4; ++r) (*V[r])[k] = SqeKernels::ProjectRow(M, r, l0, l1, l2, hw[k]);
        }
        return true;
    });
}

std::vector<Double> VelkarisSqeCalcBase::_ProjectTarget(const std::string& op, const std::vector<Double>& viewAxes,
                                                        bool ofQ) {
    // Common path of the projections: check the target, write the crystal settings to the header,
    // read them back, make the matrix, project. An empty result means that no target or no matrix
    // was available and that no view vector was changed.
    ElementContainerMatrix* ecm = _ProjectableTarget(op);
    if (ecm == NULL) return std::vector<Double>();
    if (!ofQ) _NoteGeometry(ecm);
    // Must come before _ReadSampleKeys, since the matrix is made from the header and would
    // otherwise be built from the values that were there before.
    if (_isSetXtalParams) _xtalParams->SetSampleInfoToData(ecm);
    const SampleKeys k = _ReadSampleKeys(ecm, !ofQ);
    // The Q path uses only lattice constants, the two vectors and the rotation steps; the UB
    // matrix and its priority are left to _MatrixOfKeys.
    std::vector<Double> M = ofQ ? MakeProjectionMatrix(k.lattice, k.u, k.v, k.steps, viewAxes) : _MatrixOfKeys(k, viewAxes);
    if (M.empty()) {
        VelkarisError(_messageTag + "Projection >>> Projection failed.");
        return M;
    }
    if (ofQ) {
        // When a spectrum was rejected, the matrix of the last completed projection is kept,
        // though M itself is still returned.
        if (_ProjectQSpectra(ecm, M)) _KeepLastMatrix(M);
    } else {
        _ProjectSpectra(ecm, M);
        _KeepLastMatrix(M);
    }
    return M;
}

std::vector<Double> VelkarisSqeCalcBase::Projection(std::vector<Double> viewAxes) {
    return _ProjectTarget("Projection", viewAxes, false);
}

// False when no projection was made (no target, or no matrix from the
// crystal and the axes); the message says why.
bool VelkarisSqeCalcBase::Projection(PyObject* ax0, PyObject* ax1, PyObject* ax2, PyObject* ax3) {
    // The axes are stored in _xtalParams first and read back from there, so a later Projection()
    // without arguments uses them again.
    if (!_SetViewAxesFromLists(ax0, ax1, ax2, ax3)) return false;
    return !Projection(_xtalParams->PutViewAxes()).empty();
}

bool VelkarisSqeCalcBase::Projection() { return !Projection(_xtalParams->PutViewAxes()).empty(); }

std::vector<Double> VelkarisSqeCalcBase::Projection_QxQyQz(std::vector<Double> viewAxes) {
    return _ProjectTarget("Projection_QxQyQz", viewAxes, true);
}

void VelkarisSqeCalcBase::_KeepLastMatrix(const std::vector<Double>& M) {
    // Takes the upper left 3x3 block of the row-ordered 4x4 matrix. Indices 3, 7 and 11, the
    // energy column, and the whole fourth row are left out. M must not be empty.
    _LastConv3DMatrixElements = {M[0], M[1], M[2], M[4], M[5], M[6], M[8], M[9], M[10]};
}

bool VelkarisSqeCalcBase::_SetViewAxesFromLists(PyObject* ax0, PyObject* ax1, PyObject* ax2, PyObject* ax3) {
    return _xtalParams->SetProjectionAxes(ax0, ax1, ax2, ax3);
}

// Gives eight numbers, the minimum and maximum of each axis in turn. If axis 1 holds 0.5, -2.0 and
// NaN, ret[2] is -2.0 and ret[3] is 0.5. Without a target all eight are 0.
std::vector<Double> VelkarisSqeCalcBase::GetAxLimit() {
    std::vector<Double> ret(8, 0.0);
    ElementContainerMatrix* ecm = _Target;
    if (ecm == NULL) return ret;
    bool found[4] = {false, false, false, false};
    for (int r = 0; r < 4; ++r) {
        ret[2 * r] = 1.0e8;
        ret[2 * r + 1] = -1.0e8;
    }
    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        ElementContainerArray* eca = ecm->PutPointer(i);
        if (eca == NULL) continue;
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec == NULL) continue;
            for (int r = 0; r < 4; ++r) {
                if (ec->CheckKey(kViewKeys[r]) != 1) continue;
                for (Double d : *ec->PutP(kViewKeys[r])) {
                    // A NaN would lose both comparisons below and leave the limits alone, but it
                    // would still set found. An axis with nothing but NaN would then report its
                    // starting values 1e8 and -1e8.
                    if (std::isnan(d)) continue;
                    ret[2 * r] = std::min(ret[2 * r], d);
                    ret[2 * r + 1] = std::max(ret[2 * r + 1], d);
                    found[r] = true;
                }
            }
        }
    }
    // An axis without a projected value has no range: 0, 0 as without data.
    for (int r = 0; r < 4; ++r)
        if (!found[r]) ret[2 * r] = ret[2 * r + 1] = 0.0;
    return ret;
}

PyObject* VelkarisSqeCalcBase::PutQRange() {
    const std::vector<Double> lim = GetAxLimit();
    return CppToPython::DoublesToList(lim.data(), lim.size());
}

// ---- slicing ------------------------------------------------------------------

Int4 VelkarisSqeCalcBase::Slice(std::vector<Double> Ax1range, std::vector<Double> Ax2range,
                                std::vector<Double> Ax3range, std::vector<Double> Ax4range,
                                std::vector<std::string> AxesType, std::vector<Double> Folding, bool isAverageMode) {
    // Checks the arguments, fixes the bin geometry, lists the usable spectra, lets the threads add
    // up points in private tables and merges these into the map. The result is 0 on success and on
    // error alike, so only the message tells them apart. An early return leaves the previous map
    // as it was.
    const std::string tag = _messageTag + "Slice >> ";
    ElementContainerMatrix* ecm = _Target;
    if (ecm == NULL) {
        VelkarisError(tag + "no target data is set.");
        return 0;
    }
    const std::vector<Double>* ranges[4] = {&Ax1range, &Ax2range, &Ax3range, &Ax4range};
    Int4 ax = -1, ay = -1, at1 = -1, at2 = -1;
    // Finds which axis plays which part. {"X","T","Y","T"} gives ax = 0, at1 = 1, ay = 2 and at2 =
    // 3. Other texts are ignored; a repeated X or Y replaces the earlier one, and a third T
    // replaces the second.
    for (size_t k = 0; k < AxesType.size(); ++k) {
        const std::string& t = AxesType[k];
        Int4 role = -1;
        if (t == "X" || t == "x") {
            ax = static_cast<Int4>(k);
            role = 0;
        } else if (t == "Y" || t == "y") {
            ay = static_cast<Int4>(k);
            role = 1;
        } else if (t == "T" || t == "t") {
            if (at1 < 0)
                at1 = static_cast<Int4>(k);
            else
                at2 = static_cast<Int4>(k);
            role = 2;
        }
        // Ranges, folding values and view vectors exist for positions 0 to 3 only, and the role is
        // used below as an index into them.
        if (role >= 0 && k > 3) {
            VelkarisError(tag + "an axis role is given at a position above 3.");
            return 0;
        }
    }
    if (ax < 0 || ay < 0 || at1 < 0 || at2 < 0) {
        VelkarisError(tag + "AxesType must hold one X, one Y and two T.");
        return 0;
    }
    if (Folding.size() < 4) {
        VelkarisError(tag + "Folding must hold at least four values.");
        return 0;
    }
    SqeKernels::SliceGeometry g;
    g.diagA = g.diagB = false;
    g.diagAx1 = g.diagAx2 = 0;
    // The first four entries belong to the axes; the diagonal part counts only when there are
    // exactly seven. Type 1 sets diagA, 2 sets diagB and 3 sets both.
    if (Folding.size() == 7 && Folding[4] > 0.0) {
        const Double type = Folding[4];
        g.diagA = type == 1.0 || type == 3.0;
        g.diagB = type == 2.0 || type == 3.0;
        // Written as negated ranges so that NaN is refused too; it would pass a plain "below 0 or
        // not below 4" test and then be cast to an integer.
        if (!(Folding[5] >= 0.0 && Folding[5] < 4.0) || !(Folding[6] >= 0.0 && Folding[6] < 4.0)) {
            VelkarisError(tag + "diagonal folding axes must be 0 to 3.");
            return 0;
        }
        g.diagAx1 = static_cast<UInt4>(Folding[5]);
        g.diagAx2 = static_cast<UInt4>(Folding[6]);
    }
    const std::vector<Double>& xr = *ranges[ax];
    const std::vector<Double>& yr = *ranges[ay];
    if (xr.size() < 3 || yr.size() < 3 || ranges[at1]->size() < 2 || ranges[at2]->size() < 2) {
        VelkarisError(tag + "X and Y ranges need three values, thickness ranges two.");
        return 0;
    }
    // The negated comparison also refuses NaN. A width that is zero or not finite could not give a
    // usable number of bins.
    if (!(xr[2] > 0.0) || !std::isfinite(xr[2]) || !(yr[2] > 0.0) || !std::isfinite(yr[2])) {
        VelkarisError(tag + "X and Y widths must be finite numbers above 0.");
        return 0;
    }
    // Each result holds the first edge, the last edge and the number of bins. The map's edges come
    // from these, not from the range that was asked for.
    const std::vector<Double> gx = CalcSliceRangeAsBinCenterZero(xr[0], xr[1], xr[2]);
    const std::vector<Double> gy = CalcSliceRangeAsBinCenterZero(yr[0], yr[1], yr[2]);
    g.axX = static_cast<UInt4>(ax);
    g.axY = static_cast<UInt4>(ay);
    g.axT1 = static_cast<UInt4>(at1);
    g.axT2 = static_cast<UInt4>(at2);
    g.xFirst = gx[0];
    g.xLast = gx[1];
    g.xWidth = xr[2];
    g.nX = static_cast<UInt4>(gx[2]);
    g.yFirst = gy[0];
    g.yLast = gy[1];
    g.yWidth = yr[2];
    g.nY = static_cast<UInt4>(gy[2]);
    g.t1Min = (*ranges[at1])[0];
    g.t1Max = (*ranges[at1])[1];
    g.t2Min = (*ranges[at2])[0];
    g.t2Max = (*ranges[at2])[1];
    g.fX = Folding[ax];
    g.fY = Folding[ay];
    g.fT1 = Folding[at1];
    g.fT2 = Folding[at2];

    const UInt4 nt = _numOfThreads;
    // Widened before multiplying: 70000 by 70000 bins is 4.9e9, more than 32 bits can hold.
    const UInt8 nBins = static_cast<UInt8>(g.nX) * g.nY;
    std::vector<Double> acc;
    try {
        // Each thread gets its own table with three numbers per bin: sum of values, sum of squared
        // errors, number of points. No locking is needed, but memory grows with the thread count:
        // 200 x 100 bins and 8 threads take 480000 doubles.
        acc.assign(static_cast<size_t>(nBins) * 3 * nt, 0.0);
    } catch (const std::bad_alloc&) {
        VelkarisError(tag + "the map is too large to be held.");
        return 0;
    }

    // Which spectra are read and how (point data or divided by the bin
    // width), decided in storage order before the team starts; the view
    // vectors and values are read in place.
    std::vector<SlicedSpectrum> plan;
    // Once a header on the way says 0, the flag stays set for everything after it in storage
    // order, while spectra already planned keep their treatment. Headers of masked arrays and
    // spectra are skipped before they can set it.
    bool pointData = HeaderInt4Is(ecm->PutHeaderPointer(), VELKARIS_KEY_HEAD_ISHISTOGRAM, 0);
    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        ElementContainerArray* eca = ecm->PutPointer(i);
        if (eca == NULL || IsMasked(eca->PutHeaderPointer())) continue;
        if (!pointData && HeaderInt4Is(eca->PutHeaderPointer(), VELKARIS_KEY_HEAD_ISHISTOGRAM, 0)) pointData = true;
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec == NULL) continue;
            HeaderBase* h = ec->PutHeaderPointer();
            if (IsMasked(h)) continue;
            if (!pointData && HeaderInt4Is(h, VELKARIS_KEY_HEAD_ISHISTOGRAM, 0)) pointData = true;
            SlicedSpectrum s;
            bool ok = true;
            for (int r = 0; r < 4; ++r) {
                // A spectrum that was not projected lacks these keys and is left out without a
                // message.
                if (ec->CheckKey(kViewKeys[r]) != 1) {
                    ok = false;
                    break;
                }
                s.v[r] = ec->PutP(kViewKeys[r])->data();
            }
            if (!ok) continue;
            const size_t n = ec->PutSize(kViewKeys[0]);
            for (int r = 1; r < 4; ++r) ok = ok && ec->PutSize(kViewKeys[r]) == n;
            const std::string& yk = ec->PutYKey();
            const std::string& ek = ec->PutEKey();
            if (!ok || ec->CheckKey(yk) != 1 || ec->CheckKey(ek) != 1) continue;
            const std::vector<Double>* y = ec->PutP(yk);
            const std::vector<Double>* e = ec->PutP(ek);
            s.y = y->data();
            s.e = e->data();
            s.x = NULL;
            // Point data need exactly one value and one error per view point. Histogram data need
            // n + 1 edges and may hold more than n values, of which the first n are read. A
            // spectrum that does not fit is passed over.
            if (pointData) {
                if (y->size() != n || e->size() != n) continue;
            } else {
                // As a histogram-to-point conversion gives them: one value
                // per bin, divided by its width unless already normalised.
                const std::string& xk = ec->PutXKey();
                if (ec->CheckKey(xk) != 1) continue;
                const std::vector<Double>* x = ec->PutP(xk);
                if (x->size() < 1 || x->size() - 1 != n || y->size() < n || e->size() < n) continue;
                // Leaving x NULL is what stops values that are already normalised from being
                // divided a second time.
                if (!HeaderInt4Is(h, "NormByBinWidth", 1)) s.x = x->data();
            }
            s.n = n;
            if (n > 0) plan.push_back(s);
        }
    }

    Double* accp = acc.data();
    const SlicedSpectrum* sp = plan.data();
    const size_t nSpec = plan.size();
#pragma omp parallel num_threads(nt)
    {
        const UInt4 t = static_cast<UInt4>(omp_get_thread_num());
        // The team may turn out smaller than nt, so the blocks are split by its real size;
        // otherwise some bins would be read by nobody. Tables of threads that did not start stay
        // zero and add nothing in the merge.
        const UInt4 team = static_cast<UInt4>(omp_get_num_threads());
        Double* mine = accp + static_cast<size_t>(nBins) * 3 * t;
        // Each worker takes the same contiguous block of every spectrum that
        // a static loop per spectrum would give it, so its table sees the
        // same points in the same order; one team for the whole slice
        // instead of one per spectrum.
        for (size_t s = 0; s < nSpec; ++s) {
            const SlicedSpectrum& q = sp[s];
            UInt8 lo, hi;
            StaticBlock(q.n, t, team, lo, hi);
            for (UInt8 i = lo; i < hi; ++i) {
                Double err = q.e[i];
                // A negative error marks a point that must not count. It is dropped before the
                // point counter too, so it does not pull down an average.
                if (err < 0.0) continue;
                Double val = q.y[i];
                if (q.x != NULL) {
                    // Value and error scale alike: 12 with error 2 in a bin from 1.0 to 1.5
                    // becomes 24 with error 4.
                    const Double w = q.x[i + 1] - q.x[i];
                    val = val / w;
                    err = err / w;
                }
                Double c[4] = {q.v[0][i], q.v[1][i], q.v[2][i], q.v[3][i]};
                UInt8 bin;
                // False means that the point adds nothing to the map. The bin number has to run as
                // ix * nY + iy, the order in which the merge reads the tables.
                if (!SqeKernels::SqeSliceBin(g, c, bin)) continue;
                Double* a = mine + bin * 3;
                a[0] += val;
                // Errors are added as squares; the root is taken once, after the merge.
                a[1] += err * err;
                a[2] += 1.0;
            }
        }
    }

    // The old map is dropped only now, when no check can end the call any more.
    _dArray.clear();
    _eArray.clear();
    _xArray.clear();
    _yArray.clear();
    // There is one edge more than there are bins. Each is computed from the first edge, so
    // rounding does not build up: first -0.05, width 0.1 and nX = 3 give -0.05, 0.05, 0.15 and
    // 0.25.
    for (UInt4 k = 0; k <= g.nX; ++k) _xArray.push_back(g.xFirst + static_cast<Double>(k) * g.xWidth);
    for (UInt4 k = 0; k <= g.nY; ++k) _yArray.push_back(g.yFirst + static_cast<Double>(k) * g.yWidth);
    _dArray.assign(g.nX, std::vector<Double>(g.nY));
    _eArray.assign(g.nX, std::vector<Double>(g.nY));
    for (UInt4 ix = 0; ix < g.nX; ++ix) {
        for (UInt4 iy = 0; iy < g.nY; ++iy) {
            const UInt8 bin = static_cast<UInt8>(ix) * g.nY + iy;
            Double sum = 0.0, sum2 = 0.0, cnt = 0.0;
            // Tables are added in thread order, whichever thread finished first, so the order of
            // summation does not change from run to run with the same team size.
            for (UInt4 t = 0; t < nt; ++t) {
                const Double* a = accp + (static_cast<size_t>(nBins) * t + bin) * 3;
                sum += a[0];
                sum2 += a[1];
                cnt += a[2];
            }
            Double d, e;
            // A bin without points gets the mask value, which keeps it apart from a bin whose
            // values add up to 0.
            if (cnt == 0.0) {
                d = _maskValue;
                e = 0.0;
            } else if (isAverageMode) {
                // Values 4 and 6 with errors 3 and 4 give 5 with error 2.5 here, and 10 with error
                // 5 when summed.
                d = sum / cnt;
                e = std::sqrt(sum2) / cnt;
            } else {
                d = sum;
                e = std::sqrt(sum2);
            }
            _dArray[ix][iy] = d;
            _eArray[ix][iy] = e;
        }
    }
    _hasSlice = true;
    return 0;
}

bool VelkarisSqeCalcBase::Slice(bool isAverageMode) {
    VelkarisSqeCalcXtalParams* xp = _xtalParams;
    // Joins the stored settings into the one list the full Slice expects, axis folding first and
    // diagonal folding behind it. The result is false whatever the slice did.
    std::vector<Double> folding = xp->PutFolding();
    for (UInt4 d : xp->PutDiagFolding()) folding.push_back(static_cast<Double>(d));
    Slice(xp->PutAxRange(0, false), xp->PutAxRange(1, false), xp->PutAxRange(2, false), xp->PutAxRange(3, false),
          xp->PutAxType(), folding, isAverageMode);
    return false;
}

bool VelkarisSqeCalcBase::Slice(PyObject* Ax1, PyObject* Ax2, PyObject* Ax3, PyObject* Ax4, PyObject* DiagFolding,
                                bool isAverageMode) {
    // The diagonal folding is stored only after the axes were accepted, and slicing starts only
    // when both were. Otherwise the earlier map stays.
    if (_xtalParams->SetSliceAxes(Ax1, Ax2, Ax3, Ax4, false) && _xtalParams->SetDiagFolding(DiagFolding))
        Slice(isAverageMode);
    return false;
}

// Flattens the map row by row: the value of bin ix, iy stands at ix * nY + iy. Empty before the
// first slice.
std::vector<Double> VelkarisSqeCalcBase::PutDArray() const {
    std::vector<Double> ret;
    for (const auto& row : _dArray) ret.insert(ret.end(), row.begin(), row.end());
    return ret;
}

std::vector<Double> VelkarisSqeCalcBase::PutEArray() const {
    std::vector<Double> ret;
    for (const auto& row : _eArray) ret.insert(ret.end(), row.begin(), row.end());
    return ret;
}

// Writes the map as one spectrum per X bin. The Y edges become the spectrum's own axis, and the X
// bin is described in its header by range and centre. The caller supplies the array and the key
// names.
bool VelkarisSqeCalcBase::_FillSlicedArray(ElementContainerArray* eca, const std::string& binKey,
                                           const std::string& xvalKey, const std::string& binUnit,
                                           const std::string& xvalUnit, const std::string& xrangeKey,
                                           bool withUnits) {
    const std::string tag = _messageTag + "SetSlicedElementContainerArray >> ";
    if (eca == NULL) {
        VelkarisError(tag + "no array is given.");
        return false;
    }
    // Also keeps the size of _xArray minus 1 below from wrapping round when there are no edges.
    if (!_hasSlice || _xArray.empty()) {
        VelkarisError(tag + "there is no sliced data; Slice must be done at first.");
        return false;
    }
    // Works on a copy of the target's header, so the target keeps its own histogram flag. The copy
    // is set to 0 because map values are not counts still to be divided by a bin width.
    HeaderBase head = _Target != NULL ? _Target->PutHeader() : HeaderBase();
    if (head.CheckKey(VELKARIS_KEY_HEAD_ISHISTOGRAM) == 1)
        head.OverWrite(VELKARIS_KEY_HEAD_ISHISTOGRAM, static_cast<Int4>(0));
    else
        head.Add(VELKARIS_KEY_HEAD_ISHISTOGRAM, static_cast<Int4>(0));
    eca->InputHeader(head);
    const UInt4 nX = static_cast<UInt4>(_xArray.size() - 1);
    eca->Allocate(nX);
    const std::string none = "None";
    for (UInt4 ix = 0; ix < nX; ++ix) {
        ElementContainer* ec = new ElementContainer();
        ec->Add(binKey, _yArray, withUnits ? binUnit : none);
        ec->Add(VELKARIS_KEY_INTENSITY, _dArray[ix], withUnits ? VELKARIS_KEY_ARB_UNIT : none);
        ec->Add(VELKARIS_KEY_ERROR, _eArray[ix], withUnits ? VELKARIS_KEY_ARB_UNIT : none);
        ec->SetKeys(binKey, VELKARIS_KEY_INTENSITY, VELKARIS_KEY_ERROR);
        ec->AddToHeader(xrangeKey, std::vector<Double>{_xArray[ix], _xArray[ix + 1]});
        // Edges 0.05 and 0.15 give the centre 0.1.
        ec->AddToHeader(xvalKey, (_xArray[ix] + _xArray[ix + 1]) * 0.5);
        if (withUnits) {
            ec->AddToHeader(YXA_KEY_HEAD_XUNIT, xvalUnit);
            ec->AddToHeader(YXA_KEY_HEAD_UNIT_PRE + xvalKey, xvalUnit);
        }
        // The spectrum made above is handed to the array by pointer and is not deleted here.
        eca->Set(ix, ec);
    }
    return true;
}

// ---- self-check ---------------------------------------------------------------

ElementContainerMatrix* VelkarisSqeCalcBase::_MakeTestMatrix() {
    // Builds one spectrum of three points with known Q and energy, and a header with all the
    // sample values the Q projection reads. The empty rotation steps are added on purpose, because
    // that path reads the key without checking for it. The caller must delete the matrix.
    ElementContainer ec;
    ec.Add(VELKARIS_KEY_QX, std::vector<Double>{1.11, 2.22, 3.33}, "None");
    ec.Add(VELKARIS_KEY_QY, std::vector<Double>{0.52, 1.04, 1.56}, "None");
    ec.Add(VELKARIS_KEY_QZ, std::vector<Double>{-3.4, -1.7, 0.0}, "None");
    ec.Add(VELKARIS_KEY_HW, std::vector<Double>{10.05, 12.11, 13.22}, "None");
    ec.Add(VELKARIS_KEY_INTENSITY, std::vector<Double>{100.0, 101.0, 102.0}, "None");
    ec.Add(VELKARIS_KEY_ERROR, std::vector<Double>{1.0, 1.0, 1.0}, "None");
    ec.SetKeys(VELKARIS_KEY_HW, VELKARIS_KEY_INTENSITY, VELKARIS_KEY_ERROR);
    ec.AddToHeader(VELKARIS_KEY_HEAD_MASKED, static_cast<Int4>(0));
    ElementContainerArray eca;
    eca.Add(ec);
    eca.PutHeaderPointer()->Add(VELKARIS_KEY_HEAD_MASKED, static_cast<Int4>(0));
    ElementContainerMatrix* ecm = new ElementContainerMatrix();
    ecm->Add(eca);
    HeaderBase* h = ecm->PutHeaderPointer();
    h->Add(VELKARIS_KEY_HEAD_EI, 10.0);
    h->Add(VELKARIS_KEY_HEAD_MASKED, static_cast<Int4>(0));
    h->Add(VELKARIS_KEY_HEAD_ISHISTOGRAM, static_cast<Int4>(0));
    h->Add(VELKARIS_KEY_HEAD_SAMPLE_LATTICECONSTS, std::vector<Double>{4.8, 8.4, 2.91, 90.0, 90.0, 90.0});
    h->Add(VELKARIS_KEY_HEAD_SAMPLE_UVECT, std::vector<Double>{0.0, 1.0, 0.0, 0.0, 0.0, 0.0});
    h->Add(VELKARIS_KEY_HEAD_SAMPLE_VVECT, std::vector<Double>{0.0, 0.0, 1.0, 0.0, 0.0, 0.0});
    h->Add(VELKARIS_KEY_HEAD_SAMPLE_ROTATESTEPS, std::vector<Double>());
    return ecm;
}

void VelkarisSqeCalcBase::Test() {
    ElementContainerMatrix* previous = _Target;
    ElementContainerMatrix* ecm = _MakeTestMatrix();
    _Target = ecm;
    // If crystal parameters were set on this object they replace the sample values of the test
    // header, so the check runs with those. It also overwrites the matrix kept from the last real
    // projection.
    if (Projection_QxQyQz(Identity4x4()).empty())
        VelkarisError(_messageTag + "Test >> the crystal parameters cannot project the test points.");
    else
        _PrintTest(ecm);
    // The former target is put back before the test data are deleted, so _Target does not point at
    // freed memory.
    _Target = previous;
    delete ecm;
}

void VelkarisSqeCalcBase::_PrintTest(ElementContainerMatrix* ecm) {
    // Prints each test point with its projection, then converts the projected Q back and compares
    // it with the start. The energy is shown but not converted back.
    ElementContainer* ec = ecm->PutPointer(0) != NULL ? ecm->PutPointer(0)->PutPointer(0) : NULL;
    if (ec == NULL) return;
    std::vector<Double> V[4];
    for (int r = 0; r < 4; ++r) V[r] = ec->CheckKey(kViewKeys[r]) == 1 ? ec->Put(kViewKeys[r]) : std::vector<Double>();
    const std::vector<Double> qx = ec->Put(VELKARIS_KEY_QX);
    const std::vector<Double> qy = ec->Put(VELKARIS_KEY_QY);
    const std::vector<Double> qz = ec->Put(VELKARIS_KEY_QZ);
    const std::vector<Double> hw = ec->Put(VELKARIS_KEY_HW);
    for (int r = 0; r < 4; ++r) {
        // A projection can return its matrix although a spectrum was rejected, so the vectors are
        // checked here before three entries of each are read.
        if (V[r].size() < 3) {
            VelkarisError(_messageTag + "Test >> the test points were not projected.");
            return;
        }
    }
    for (size_t i = 0; i < 3; ++i) {
        std::cout << "[" << qx[i] << "," << qy[i] << "," << qz[i] << "," << hw[i] << "]  ->  [" << V[0][i] << ","
                  << V[1][i] << "," << V[2][i] << "," << V[3][i] << "]" << std::endl;
    }
    HeaderBase* h = ecm->PutHeaderPointer();
    // Read after the projection, so the way back uses the same lattice and vectors as the way
    // there, even if the object's own parameters were written over the test values.
    const std::vector<Double> lc = h->PutDoubleVector(VELKARIS_KEY_HEAD_SAMPLE_LATTICECONSTS);
    const std::vector<Double> u = h->PutDoubleVector(VELKARIS_KEY_HEAD_SAMPLE_UVECT);
    const std::vector<Double> v = h->PutDoubleVector(VELKARIS_KEY_HEAD_SAMPLE_VVECT);
    for (size_t i = 0; i < 3; ++i) {
        const std::vector<Double> r = QConvFromReciprocalToRealSpace(std::vector<Double>{V[0][i], V[1][i], V[2][i]}, lc,
                                                                     u, v, std::vector<Double>(), Identity4x4());
        if (r.size() < 3) {
            VelkarisError(_messageTag + "Test >> the test points cannot be converted back.");
            return;
        }
        std::cout << "[" << qx[i] << "," << qy[i] << "," << qz[i] << "]  ->  [" << V[0][i] << "," << V[1][i] << ","
                  << V[2][i] << "]  ->  [" << r[0] << "," << r[1] << "," << r[2] << "]   ";
        // The round trip goes through floating point in both directions, so agreement within 1e-10
        // counts as equal.
        std::cout << (std::fabs(qx[i] - r[0]) < 1e-10 ? " X is OK /  " : " X is Bad Results! /  ");
        std::cout << (std::fabs(qy[i] - r[1]) < 1e-10 ? " Y is OK /  " : " Y is Bad Results! /  ");
        std::cout << (std::fabs(qz[i] - r[2]) < 1e-10 ? " Z is OK /  " : " Z is Bad Results! /  ");
        std::cout << std::endl;
    }
}
