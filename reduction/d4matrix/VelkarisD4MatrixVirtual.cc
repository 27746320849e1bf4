// The virtual matrix: coverage counts of a planned rotation scan, in memory.
#include "reduction/d4matrix/VelkarisD4Matrix.hh"

#include "core/CppToPython.hh"
#include "facility/YxaHeader.hh"
#include "reduction/binning/VelkarisUnitConverter.hh"
#include "reduction/environment/VelkarisEnvironment.hh"
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/VelkarisLogger.hh"
#include "reduction/events/VelkarisNodrikEventDecoderBase.hh"
#include "reduction/frontend/VelkarisGetNodrikHistogram.hh"
#include "reduction/projection/VelkarisSqeCalc2.hh"

#include <omp.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <new>

namespace {

// One point of the plan projected onto the four view coordinates.
struct PlanPoint {
    // Borrowed 4x4 matrix in row-major order: row r starts at M[4 * r]. It points into an element
    // of mats, so that vector must outlive the point.
    const Double* M;
    bool direct;
    Double ki;  // direct geometry
    Double kfFixed;  // inverted geometry
    VelkarisUnitConverter* uc;

    // Fills in the wave number that the geometry leaves open, forms the momentum transfer ki - kf
    // with z along the incident beam, and multiplies (qx, qy, qz, hw) by the matrix. At theta = 0
    // the transverse parts vanish and qz is ki - kf.
    inline void Project(Double theta, Double phi, Double hw, Double* v) const {
        Double ki_ = ki, kf;
        if (direct) {
            // Energy lost to the sample is taken off the incident energy. If the root's argument
            // is negative, kf is NaN, and so are all four coordinates, because even a zero matrix
            // element times NaN gives NaN. Both callers of WalkPlan drop such points.
            kf = std::sqrt(uc->EtoK2(hw_ei - hw));
        } else {
            // Inverted geometry fixes the final energy, so the incident wave number varies with hw
            // and replaces the copy taken from ki.
            kf = kfFixed;
            ki_ = std::sqrt(uc->EtoK2(ef + hw));
        }
        const Double st = std::sin(theta);
        const Double qx = -kf * st * std::cos(phi);
        const Double qy = -kf * st * std::sin(phi);
        const Double qz = ki_ - kf * std::cos(theta);
        // Each view coordinate mixes all three momentum components and the energy transfer, so v
        // must have room for four values.
        for (int r = 0; r < 4; ++r) v[r] = M[4 * r] * qx + M[4 * r + 1] * qy + M[4 * r + 2] * qz + M[4 * r + 3] * hw;
    }
    // Incident energy, read by Project in direct geometry alone; ef is its counterpart for
    // inverted geometry.
    Double hw_ei;
    Double ef;
};

// Visits every point of the plan, each projection matrix after the other:
// fn(thread, v) with the point's four view coordinates v, on a team of nth
// threads sharing the pixels out statically.
template <class Fn>
void WalkPlan(const std::vector<std::vector<Double> >& mats, const std::vector<std::pair<Double, Double>*>& pixels,
              const std::vector<Double>& steps, bool direct, Double Ei, Double ef, Int4 nth, Fn fn) {
    // A single converter serves the whole team through pp.uc and must live until the last parallel
    // region has ended.
    VelkarisUnitConverter uc;
    const Int4 nPix = static_cast<Int4>(pixels.size());
    // Matrices are taken serially and a team is opened for each one. pp is filled before the
    // region starts and only read inside it, so the threads can share it.
    for (const auto& mat : mats) {
        PlanPoint pp;
        pp.M = mat.data();
        pp.direct = direct;
        // Both wave numbers are prepared whatever the geometry; Project uses the one that is fixed
        // for the chosen mode.
        pp.ki = std::sqrt(uc.EtoK2(Ei));
        pp.kfFixed = std::sqrt(uc.EtoK2(ef));
        pp.uc = &uc;
        pp.hw_ei = Ei;
        pp.ef = ef;
#pragma omp parallel num_threads(nth)
        {
            // Runs from 0 to below nth, so fn may use it to pick a slot of its own in a buffer
            // with nth slots.
            const Int4 t = omp_get_thread_num();
#pragma omp for schedule(static)
            for (Int4 p = 0; p < nPix; ++p) {
                const std::pair<Double, Double>* ang = pixels[p];
                // Pixels without a usable position keep a NULL entry in the list and add no
                // points.
                if (ang == NULL) continue;
                for (Double hw : steps) {
                    Double v[4];
                    pp.Project(ang->first, ang->second, hw, v);
                    // Called from several threads at once: fn must protect whatever it shares
                    // between them. v is a local buffer, valid only during the call.
                    fn(t, v);
                }
            }
        }
    }
}

}  // namespace

// Derives the pixel angles from the positions decoded out of the two parameter files. Both failure
// checks come before the old angles are cleared, so a refused pair of files leaves the earlier
// list in place. The status stays false even on success; a later allocation or estimate sets it.
void VelkarisD4Matrix::_CalcVirtualAngleInfo(std::string wfile, std::string dfile) {
    _isStatusOK = false;
    VelkarisNodrikEventDecoderBase dec;
    if (dec.SetParametersFromFiles(wfile, dfile) != 0) {
        VelkarisError(_messageTag + "_CalcVirtualAngleInfo : param files are invalid." + wfile + "," + dfile);
        return;
    }
    dec.CalcPixelPosition();
    if (dec._pixelPositionVect.empty()) {
        VelkarisError(_messageTag + "_CalcVirtualAngleInfo : param files are invalid." + wfile + "," + dfile);
        return;
    }
    _ClearPixelAngles();
    // Keeps one entry for each decoded pixel, so an index here equals the index in
    // _pixelPositionVect; entries skipped below stay NULL.
    _pixelAngles.assign(dec._pixelPositionVect.size(), NULL);
    for (size_t i = 0; i < dec._pixelPositionVect.size(); ++i) {
        const std::vector<Double>* p = dec._pixelPositionVect[i];
        if (p == NULL || p->size() < 3) continue;
        const Double x = (*p)[0], y = (*p)[1], z = (*p)[2];
        const Double r = std::sqrt(x * x + y * y + z * z);
        // atan2 gives pixels on y = 0 an azimuth (0 or pi) where sign(y) has none.
        _pixelAngles[i] = new std::pair<Double, Double>(std::acos(z / r), std::atan2(y, x));
    }
}

// Takes the angles from the headers of measured data instead. Unlike the file variant, it clears
// the old angles before checking its input, so a NULL or empty matrix leaves the list empty.
// Masked entries are left out altogether, hence a position in the list is not a pixel number.
void VelkarisD4Matrix::_CalcVirtualAngleInfo(ElementContainerMatrix* _ecm) {
    _isStatusOK = false;
    _ClearPixelAngles();
    if (_ecm == NULL || _ecm->PutSize() == 0) return;
    for (UInt4 i = 0; i < _ecm->PutSize(); ++i) {
        ElementContainerArray* eca = _ecm->PutPointer(i);
        if (eca == NULL) continue;
        HeaderBase* h = eca->PutHeaderPointer();
        // A mask on the array header drops all of its pixels at once; the same test below drops
        // single pixels.
        if (h && h->CheckKey(VELKARIS_KEY_HEAD_MASKED) == 1 && h->PutInt4(VELKARIS_KEY_HEAD_MASKED) == 1) continue;
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec == NULL) continue;
            HeaderBase* eh = ec->PutHeaderPointer();
            if (eh->CheckKey(VELKARIS_KEY_HEAD_MASKED) == 1 && eh->PutInt4(VELKARIS_KEY_HEAD_MASKED) == 1) continue;
            // A missing angle key counts as 0.0 and the pixel still takes part in the walk.
            const Double pol = eh->CheckKey(VELKARIS_KEY_HEAD_POLARANGLE) ? eh->PutDouble(VELKARIS_KEY_HEAD_POLARANGLE) : 0.0;
            const Double azi = eh->CheckKey(VELKARIS_KEY_HEAD_AZIMANGLE) ? eh->PutDouble(VELKARIS_KEY_HEAD_AZIMANGLE) : 0.0;
            _pixelAngles.push_back(new std::pair<Double, Double>(pol, azi));
        }
    }
}

// Prepares the pixel angles for a run and stores the energy settings. hwInfo holds Ei, delta_hw,
// hw_min and hw_max in that order, the order _HwSteps reads later.
bool VelkarisD4Matrix::SetRunNoForVirtualMatrix(UInt4 runNo, PyObject* hwInfo) {
    CppToPython conv;
    std::vector<Double> hw = conv.ListToDoubleVector(hwInfo);
    if (hw.size() != 4) {
        VelkarisError(_messageTag + "SetRunNoForVirtualMatrix >> Invalid arguments for inelastic scattering ");
        return false;
    }
    VelkarisGetNodrikHistogram gnh;
    if (!gnh.SetRunNo(runNo, 0, "")) {
        VelkarisError(_messageTag + "SetRunNoForVirtualMatrix >> Invalid RunNo argument ");
        return false;
    }
    gnh._WiringInfoEditor->SetDetParam("psd");
    char buf[101];
    // The conversion string wants the step width last, so the elements are reordered: {50, 0.5,
    // -5, 45} becomes "hw,50.000000,-5.000000,45.000000,0.500000".
    std::snprintf(buf, sizeof(buf), "hw,%f,%f,%f,%f", hw[0], hw[2], hw[3], hw[1]);
    if (!gnh._WiringInfoEditor->SetConversionParameter(buf, 0)) {
        VelkarisError(_messageTag + "SetRunNoForVirtualMatrix >> Invalid arguments for inelastic scattering ");
        return false;
    }
    std::vector<std::string> files = gnh.MakeTempInfoFiles();
    if (files.size() < 2) return false;
    this->_CalcVirtualAngleInfo(files[0], files[1]);
    // Stored only after the steps that can return false, so a refused call keeps the previous
    // settings. The Python overloads treat an empty vector as a sign that this method has not been
    // run.
    _hwInfoForVirtualMatrix = hw;
    return true;
}

// Turns hwInfo into the list of energy transfers at the bin centres, which is what WalkPlan steps
// through. On a false return, steps is empty.
bool VelkarisD4Matrix::_HwSteps(const std::vector<Double>& hwInfo, std::vector<Double>& steps,
                                const std::string& op) {
    steps.clear();
    if (hwInfo.size() < 4) {
        VelkarisError(_messageTag + op + " > hwInfo must hold Ei, delta_hw, hw_min and hw_max.");
        return false;
    }
    const Double d = hwInfo[1], lo = hwInfo[2], hi = hwInfo[3];
    // The condition is written as a negated "all good" so that NaN is refused too. The division is
    // reached only once d is known to be finite and positive, and its limit bounds the step count
    // before the cast to UInt4 below.
    if (!(std::isfinite(d) && d > 0.0 && std::isfinite(lo) && std::isfinite(hi) && std::isfinite(hwInfo[0])) ||
        (hi - lo) / d >= 2147483648.0) {
        VelkarisError(_messageTag + op + " > Invalid energy-transfer steps in hwInfo.");
        return false;
    }
    std::vector<Double> r = CalcRangeAsBinCenterZero(lo, hi, d, true);
    const UInt4 n = static_cast<UInt4>(r[2]);
    // r[0] is the lower edge of the first bin and r[2] the number of bins. With r[0] = -0.5, d = 1
    // and three bins the steps are 0, 1 and 2. Computing each from j keeps rounding errors from
    // adding up.
    for (UInt4 j = 0; j < n; ++j) steps.push_back(r[0] + d * (j + 0.5));
    return true;
}

// For each rotation angle phi every Y pair of the steps takes baseY + phi (the
// last Y pair given sets baseY), or a Y pair is appended when there is none.
bool VelkarisD4Matrix::_ProjectionMatrices(const std::vector<Double>& latticeConst, const std::vector<Double>& Uvec,
                                           const std::vector<Double>& Vvec, const std::vector<Double>& rotateSteps,
                                           const std::vector<Double>& viewAxes, const std::vector<Double>& phiSteps,
                                           const std::string& op, std::vector<std::vector<Double> >& mats) {
    const Double Y = static_cast<Double>(ROTATE_AXIS_Y);
    Double baseY = 0.0;
    // rotateSteps is a flat list of (axis, angle) pairs; the i + 1 bound ignores an unpaired last
    // element.
    for (size_t i = 0; i + 1 < rotateSteps.size(); i += 2)
        if (rotateSteps[i] == Y) baseY = rotateSteps[i + 1];
    std::vector<Double> rs = rotateSteps;
    VelkarisSqeCalc2 calc;
    mats.clear();
    for (Double phi : phiSteps) {
        bool found = false;
        for (size_t i = 0; i + 1 < rs.size(); i += 2) {
            if (rs[i] == Y) {
                // Set from baseY, not added to the current angle, since rs is carried from one phi
                // to the next. With a base of 10, phi values 30 and 45 give 40 and 55.
                rs[i + 1] = baseY + phi;
                found = true;
            }
        }
        // Happens for the first phi at most: later passes find the appended pair and overwrite its
        // angle, with baseY still 0.
        if (!found) {
            rs.push_back(Y);
            rs.push_back(phi);
        }
        mats.push_back(calc.MakeProjectionMatrix(latticeConst, Uvec, Vvec, rs, viewAxes));
        // Project reads sixteen elements without a check of its own, so a matrix of another size
        // must stop here. mats may then be partly filled, and both callers return without using
        // it.
        if (mats.back().size() != 16) {
            VelkarisError(_messageTag + op + " > Cannot make the projection matrix.");
            return false;
        }
    }
    return true;
}

// Builds the counting grid and fills it with one count for each plan point that falls inside. The
// order is: check arguments, set up bins and strides, make the matrices, allocate, then walk. The
// status turns true only at the very end, so callers can tell a finished matrix from a refused
// call.
void VelkarisD4Matrix::AllocateVirtualMat(std::vector<Double> latticeConst, std::vector<Double> Uvec,
                                          std::vector<Double> Vvec, std::vector<Double> rotateSteps,
                                          std::vector<Double> viewAxes, std::vector<Double> hwInfo,
                                          std::vector<Double> phiSteps, std::vector<Double> a1range,
                                          std::vector<Double> a2range, std::vector<Double> a3range,
                                          std::vector<Double> a4range, std::vector<std::string> titles,
                                          std::vector<std::string> units) {
    VelkarisMessage(_messageTag + (_isDirectGeometry ? "AllocateVirtualMat > Direct Geometry "
                                                     : "AllocateVirtualMat > Inverted Geometry "));
    _isStatusOK = false;
    _ClearAllParams();
    // A failed call leaves no counts behind that would not match the new grid.
    _ClearVirtualMat();
    // Must be set before the calls below, as neither _CheckGridArgs nor _BinRanges is handed the
    // ranges as arguments.
    range_list = {a1range, a2range, a3range, a4range};
    if (!_CheckGridArgs("AllocateVirtualMat", titles, units)) return;
    std::vector<Double> steps;
    if (!_HwSteps(hwInfo, steps, "AllocateVirtualMat")) return;
    ax_titles = titles;
    ax_units = units;
    _BinRanges();
    // The first factor is widened so that the product is not formed in 32 bits: 2000 bins on each
    // of three axes give 8e9 cells, which would wrap and slip past the limit.
    const UInt8 plane = static_cast<UInt8>(NumBin[0]) * NumBin[1] * NumBin[2];
    if (plane >= 4294967296ULL) {
        VelkarisError(_messageTag + "AllocateVirtualMat > Too many cells in one plane.");
        _ClearAllParams();
        return;
    }
    // Strides within a plane, with the third axis running fastest; the last entry is the plane's
    // size. For 10, 20 and 30 bins they are 600, 30 and 1, with 6000 cells in a plane.
    size_of_Ax = {NumBin[1] * NumBin[2], NumBin[2], 1, static_cast<UInt4>(plane)};
    if (_isDebugMode) {
        std::cout << "NumBin = " << NumBin[0] << "," << NumBin[1] << "," << NumBin[2] << "," << NumBin[3] << std::endl;
        std::cout << "size_of_Ax=" << size_of_Ax[0] << "," << size_of_Ax[1] << "," << size_of_Ax[2] << ","
                  << size_of_Ax[3] << std::endl;
        std::cout << "Ei=" << hwInfo[0] << ", delta_hw=" << hwInfo[1] << std::endl;
        for (Double s : steps) std::cout << "hw step=" << s << std::endl;
    }

    // Projection matrices first: a rotation angle without one refuses the call.
    std::vector<std::vector<Double> > mats;
    if (!_ProjectionMatrices(latticeConst, Uvec, Vvec, rotateSteps, viewAxes, phiSteps, "AllocateVirtualMat", mats)) {
        _ClearAllParams();
        return;
    }

    // One plane of counts for each bin of the fourth axis. The pointer stays local until every
    // plane exists, so _virtualData never refers to a half-built matrix, and the handler frees the
    // planes already stored.
    std::vector<std::vector<Float>*>* data = NULL;
    try {
        data = new std::vector<std::vector<Float>*>();
        for (UInt4 i3 = 0; i3 < NumBin[3]; ++i3) data->push_back(new std::vector<Float>(plane, 0.0f));
    } catch (const std::bad_alloc&) {
        if (data) {
            for (auto* v : *data) delete v;
            delete data;
        }
        VelkarisError(_messageTag + "AllocateVirtualMat > Cannot allocate the virtual matrix.");
        _ClearAllParams();
        return;
    }
    _virtualData = data;

    const Int4 nth = static_cast<Int4>(VelkarisGetNumOfMulTh());
    // Lower limit, upper limit and bin width of each axis, read after _BinRanges has run.
    const Double m[4] = {range_list[0][0], range_list[1][0], range_list[2][0], range_list[3][0]};
    const Double M[4] = {range_list[0][1], range_list[1][1], range_list[2][1], range_list[3][1]};
    const Double w[4] = {range_list[0][2], range_list[1][2], range_list[2][2], range_list[3][2]};
    const UInt4 N[4] = {NumBin[0], NumBin[1], NumBin[2], NumBin[3]};
    const UInt8 s0 = size_of_Ax[0], s1 = size_of_Ax[1];
    WalkPlan(mats, _pixelAngles, steps, _isDirectGeometry, hwInfo[0], _ef, nth, [&](Int4, const Double* v) {
        // The loop stops at the first axis that fails, leaving the later elements of j unset; they
        // are not read, because the point is dropped first. NaN coordinates fail the comparisons
        // as well.
        bool ok = true;
        UInt4 j[4];
        // Energy transfer has no upper limit here: the bin count bounds it.
        for (int r = 0; r < 4 && ok; ++r)
            ok = (r < 3 ? (m[r] <= v[r] && v[r] <= M[r]) : v[r] >= m[r]) && _BinOf(v[r], m[r], w[r], N[r], j[r]);
        if (!ok) return;
        // With strides 600, 30 and 1, bins (2, 3, 4) land in cell 1200 + 90 + 4 = 1294 of plane
        // j[3]. Points from different threads can meet in one cell, so the increment has to be
        // atomic.
        Float* cell = &(*(*data)[j[3]])[j[0] * s0 + j[1] * s1 + j[2]];
#pragma omp atomic
        *cell += 1.0f;
    });
    _isStatusOK = true;
    _isVirtualMode = true;
}

// Python entry: converts the lists and supplies the energy settings stored by
// SetRunNoForVirtualMatrix. The C++ overload returns nothing, so its outcome is read back from
// _isStatusOK.
bool VelkarisD4Matrix::AllocateVirtualMat(PyObject* latticeConst, PyObject* Uvec, PyObject* Vvec,
                                          PyObject* rotateSteps, PyObject* viewAxes, PyObject* phiSteps,
                                          PyObject* a1range, PyObject* a2range, PyObject* a3range,
                                          PyObject* a4range, PyObject* titles, PyObject* units) {
    _isStatusOK = false;
    if (_hwInfoForVirtualMatrix.empty()) {
        VelkarisError(_messageTag + "AllocateVirtualMat >> Not executed SetRunNoForVirtualMatrix ");
        return false;
    }
    CppToPython c;
    AllocateVirtualMat(c.ListToDoubleVector(latticeConst), c.ListToDoubleVector(Uvec), c.ListToDoubleVector(Vvec),
                       c.ListToDoubleVector(rotateSteps), c.ListToDoubleVector(viewAxes), _hwInfoForVirtualMatrix,
                       c.ListToDoubleVector(phiSteps), c.ListToDoubleVector(a1range), c.ListToDoubleVector(a2range),
                       c.ListToDoubleVector(a3range), c.ListToDoubleVector(a4range), c.ListToStringVector(titles),
                       c.ListToStringVector(units));
    return _isStatusOK;
}

// Walks the same plan as the allocation but records only the extremes, returned as min and max for
// each of the four axes in turn. It touches neither the grid nor the counts, though it does
// overwrite _isStatusOK. Refused input gives an empty vector.
std::vector<Double> VelkarisD4Matrix::EstimateRangeOfVirtualMat(std::vector<Double> latticeConst,
                                                                std::vector<Double> Uvec, std::vector<Double> Vvec,
                                                                std::vector<Double> rotateSteps,
                                                                std::vector<Double> viewAxes,
                                                                std::vector<Double> hwInfo,
                                                                std::vector<Double> phiSteps) {
    _isStatusOK = false;
    std::vector<Double> steps;
    if (!_HwSteps(hwInfo, steps, "EstimateRangeOfVirtualMat")) return {};
    std::vector<std::vector<Double> > mats;
    if (!_ProjectionMatrices(latticeConst, Uvec, Vvec, rotateSteps, viewAxes, phiSteps, "EstimateRangeOfVirtualMat",
                             mats))
        return {};
    const Int4 nth = static_cast<Int4>(VelkarisGetNumOfMulTh());
    // Eight numbers for each thread, so the walk needs no locking. Thread 2 keeps the minimum and
    // maximum of axis 1 in elements 18 and 19.
    std::vector<Double> ext(8 * static_cast<size_t>(nth));
    for (Int4 t = 0; t < nth; ++t)
        for (int r = 0; r < 4; ++r) {
            // Start values are inverted so that the first real coordinate replaces them. If no
            // point is visited they come back unchanged, with the minimum above the maximum.
            ext[8 * t + 2 * r] = 1e32;
            ext[8 * t + 2 * r + 1] = -1e32;
        }
    WalkPlan(mats, _pixelAngles, steps, _isDirectGeometry, hwInfo[0], _ef, nth, [&](Int4 t, const Double* v) {
        Double* e = &ext[8 * static_cast<size_t>(t)];
        for (int r = 0; r < 4; ++r) {
            if (std::isnan(v[r])) continue;
            if (v[r] < e[2 * r]) e[2 * r] = v[r];
            if (v[r] > e[2 * r + 1]) e[2 * r + 1] = v[r];
        }
    });
    // Thread 0's extremes seed the result, which is why the merge starts at thread 1.
    std::vector<Double> out(ext.begin(), ext.begin() + 8);
    for (Int4 t = 1; t < nth; ++t)
        for (int r = 0; r < 4; ++r) {
            out[2 * r] = std::min(out[2 * r], ext[8 * t + 2 * r]);
            out[2 * r + 1] = std::max(out[2 * r + 1], ext[8 * t + 2 * r + 1]);
        }
    _isStatusOK = true;
    return out;
}

PyObject* VelkarisD4Matrix::EstimateRangeOfVirtualMat(PyObject* latticeConst, PyObject* Uvec, PyObject* Vvec,
                                                      PyObject* rotateSteps, PyObject* viewAxes,
                                                      PyObject* phiSteps) {
    CppToPython c;
    // Without stored energy settings the caller gets an empty list, the same result as for refused
    // input.
    if (_hwInfoForVirtualMatrix.empty()) {
        VelkarisError(_messageTag + "AllocateVirtualMat >> Not executed SetRunNoForVirtualMatrix ");
        return c.VectorDoubleToList(std::vector<Double>());
    }
    return c.VectorDoubleToList(EstimateRangeOfVirtualMat(
        c.ListToDoubleVector(latticeConst), c.ListToDoubleVector(Uvec), c.ListToDoubleVector(Vvec),
        c.ListToDoubleVector(rotateSteps), c.ListToDoubleVector(viewAxes), _hwInfoForVirtualMatrix,
        c.ListToDoubleVector(phiSteps)));
}

// Finds the cell of a point within one plane, using the limits and strides of the filling loop in
// AllocateVirtualMat. The plane itself, from the fourth axis, is left to the caller. Returns 0 on
// success; on -1, *index is not written.
Int4 VelkarisD4Matrix::_CalcIndexVirtual(Double a0, Double a1, Double a2, UInt8* index) {
    // Guards against use before a grid is set up or after its parameters were cleared, when the
    // indexing below would run past the vectors.
    if (range_list.size() != 4 || NumBin.size() != 4 || size_of_Ax.size() != 4) return -1;
    const Double a[3] = {a0, a1, a2};
    UInt8 idx = 0;
    for (int r = 0; r < 3; ++r) {
        const std::vector<Double>& rg = range_list[r];
        UInt4 j = 0;
        // Both limits are inclusive here, and the negated form also turns NaN away.
        if (!(rg[0] <= a[r] && a[r] <= rg[1]) || !_BinOf(a[r], rg[0], rg[2], NumBin[r], j)) return -1;
        idx += static_cast<UInt8>(j) * size_of_Ax[r];
    }
    *index = idx;
    return 0;
}
