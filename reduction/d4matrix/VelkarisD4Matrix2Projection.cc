// Projection of the records onto the view axes and the limits of the
// projected coordinates. The coordinate formula lives in one place
// (`_ProjectRecord`) so that stored and memory-saving coordinates agree.
#include "core/CppToPython.hh"
#include "reduction/binning/VelkarisUnitConverter.hh"
#include "reduction/d4matrix/VelkarisD4Matrix2.hh"
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/projection/VelkarisSqeCalc2.hh"

#include <omp.h>

#include <cmath>
#include <iostream>

namespace {

// Turns the pixel angles and energy transfers of a record into four coordinates along chosen view
// axes, and finds the minimum and maximum of those coordinates. The Projection overloads store the
// view axes and, outside memory-saving mode, build a 16-element matrix per record and fill Vx, Vy,
// Vz and Vw. In memory-saving mode they store the axes alone, and _RecordCoords computes the
// coordinates into temporary vectors on demand. The limits are cached in AxLimit, which a
// projection clears, so a projection has to come before the limits are read.
const std::string kLatticeKey = "SampleLatticeConsts";
const std::string kUvecKey = "SampleUvec";
const std::string kVvecKey = "SampleVvec";
const std::string kRotateKey = "SampleRotateSteps";
const std::string kProjAxesKey = "ProjectionAxes";

// A null header or a missing key gives an empty vector, so absent sample settings reach the matrix
// calculation as empty input and are not reported here.
std::vector<Double> HeadVector(HeaderBase* hh, const std::string& key) {
    if (hh == nullptr || hh->CheckKey(key) != 1) return std::vector<Double>();
    return hh->PutDoubleVector(key);
}

Double HeadDouble(HeaderBase* hh, const std::string& key) {
    if (hh == nullptr || hh->CheckKey(key) != 1) return 0.0;
    return hh->PutDouble(key);
}

// A missing header, a missing key and a count of zero or less all become 0, which the callers
// treat as nothing to project.
UInt4 RecordPixels(D4MatOne* rec) {
    if (rec->_HH == nullptr || rec->_HH->CheckKey(D4MatOne::D4MAT2NUMOFPIXELS) != 1) return 0;
    const Int4 p = rec->_HH->PutInt4(D4MatOne::D4MAT2NUMOFPIXELS);
    return p > 0 ? static_cast<UInt4>(p) : 0;
}

}  // namespace

// Reads the sample settings from the header of the whole matrix, not of a record, so one setup can
// serve a loop over records.
VelkarisD4Matrix2::_ProjSetup VelkarisD4Matrix2::_ReadProjSetup() const {
    _ProjSetup ps;
    ps.lattice = HeadVector(_HH, kLatticeKey);
    ps.uvec = HeadVector(_HH, kUvecKey);
    ps.vvec = HeadVector(_HH, kVvecKey);
    ps.steps = HeadVector(_HH, kRotateKey);
    return ps;
}

// Copies the shared rotation steps and appends the pair 1.0 and the record's own angle, so records
// measured at different angles get different matrices. The result may not hold 16 values; callers
// must check its size before they index it.
std::vector<Double> VelkarisD4Matrix2::_MakeRecordMatrix(const _ProjSetup& ps, D4MatOne* rec,
                                                         const std::vector<Double>& va) const {
    std::vector<Double> steps = ps.steps;
    steps.push_back(1.0);
    steps.push_back(HeadDouble(rec->_HH, D4MatOne::D4MAT2ANGLE));
    VelkarisSqeCalc2 calc;
    return calc.MakeProjectionMatrix(ps.lattice, ps.uvec, ps.vvec, steps, va);
}

// Checks the vectors before _ProjectRecord indexes them by pixel. On false, `why` holds the
// reason, and the caller adds its own prefix and reports it.
bool VelkarisD4Matrix2::_RecordProjectable(D4MatOne* rec, std::string& why) const {
    if (rec == nullptr || rec->Energy == nullptr || rec->PolarAngles == nullptr || rec->AzimAngles == nullptr ||
        rec->EFs == nullptr) {
        why = "record has no vectors";
        return false;
    }
    const UInt4 p = RecordPixels(rec);
    // Without pixels _ProjectRecord returns before it reads an angle, so the angle lengths do not
    // matter here.
    if (p == 0) return true;
    if (rec->PolarAngles->size() < p || rec->AzimAngles->size() < p) {
        why = "angle vectors are shorter than the pixel count";
        return false;
    }
    if (!isDirectGeometry && !rec->EFs->empty() && rec->EFs->front() != 0.0f && rec->EFs->size() < p) {
        why = "final-energy vector is shorter than the pixel count";
        return false;
    }
    return true;
}

// Writes one value per energy point into four output arrays, which must hold at least as many
// values as rec->Energy. M must have 16 elements, read as four rows of four.
void VelkarisD4Matrix2::_ProjectRecord(D4MatOne* rec, const std::vector<Double>& M, Float* vx, Float* vy, Float* vz,
                                       Float* vw) const {
    const size_t n = rec->Energy->size();
    const UInt4 p = RecordPixels(rec);
    if (p == 0) return;
    // Points are stored pixel by pixel with b energy bins each. With 600 points and 3 pixels b is
    // 200, and bin 5 of pixel 2 sits at index 2 * 200 + 5 = 405.
    const size_t b = n / p;
    if (b == 0) return;
    VelkarisUnitConverter uc;
    const Double ei = isDirectGeometry ? HeadDouble(rec->_HH, "Ei") : 0.0;
    // In direct geometry the incident wave number comes from the record's Ei and is the same for
    // all its points, so it is computed once outside the loops.
    const Double kiDirect = std::sqrt(uc.EtoK2(ei));
    const bool useEf = !rec->EFs->empty() && rec->EFs->front() != 0.0f;
    Float* out[4] = {vx, vy, vz, vw};
    const Float* en = rec->Energy->data();
    for (UInt4 i = 0; i < p; ++i) {
        const Float sP = std::sin((*rec->PolarAngles)[i]);
        const Float cP = std::cos((*rec->PolarAngles)[i]);
        const Float sA = std::sin((*rec->AzimAngles)[i]);
        const Float cA = std::cos((*rec->AzimAngles)[i]);
        const Double sPcA = static_cast<Double>(sP * cA);
        const Double sPsA = static_cast<Double>(sP * sA);
        const Double cPd = static_cast<Double>(cP);
        const Double ef = useEf ? static_cast<Double>((*rec->EFs)[i]) : 0.0;
        const Double kfInv = std::sqrt(uc.EtoK2(ef));
        for (size_t j = 0; j < b; ++j) {
            const size_t k = static_cast<size_t>(i) * b + j;
            const Double w = static_cast<Double>(en[k]);
            Double ki, kf;
            // Direct geometry fixes the incident side and gets the final energy as Ei - w;
            // otherwise the final side is fixed per pixel and the incident energy is ef + w.
            if (isDirectGeometry) {
                ki = kiDirect;
                kf = std::sqrt(uc.EtoK2(ei - w));
            } else {
                ki = std::sqrt(uc.EtoK2(ef + w));
                kf = kfInv;
            }
            // The momentum transfer is the incident minus the final wave vector, with the incident
            // beam along z. At polar angle 0 and ki equal to kf it vanishes; at 90 degrees and
            // azimuth 0 it is (-kf, 0, ki).
            const Double qx = -kf * sPcA;
            const Double qy = -kf * sPsA;
            const Double qz = ki - kf * cPd;
            // Coordinate r is the product of matrix row r with (qx, qy, qz, w). The sum is kept in
            // double precision and narrowed once, when it is stored.
            for (int r = 0; r < 4; ++r) {
                Double v = std::fma(qx, M[4 * r], qy * M[4 * r + 1]);
                v = std::fma(qz, M[4 * r + 2], v);
                v = std::fma(w, M[4 * r + 3], v);
                out[r][k] = static_cast<Float>(v);
            }
        }
    }
}

// Projects the whole matrix. It refuses to start when the first record is missing or has no
// energies, and then leaves the stored view axes as they were.
bool VelkarisD4Matrix2::Projection(std::vector<Double> viewAxis) {
    VelkarisMessage(_MessageTag + "Projection start. ");
    if (_D4mat->data->empty() || _D4mat->data->front() == nullptr || _D4mat->data->front()->Energy == nullptr ||
        _D4mat->data->front()->Energy->empty())
        return false;
    if (viewAxis.size() != 16) {
        VelkarisMessage(_MessageTag + "Projection : given argument (viewAxis) is invalid. Its size must be 16, "
                                      "given size is " +
                        std::to_string(viewAxis.size()) + ".");
        return false;
    }
    // Kept in both modes, because _putQvectorsFromData reads these axes when it computes
    // coordinates later.
    _viewAxes = viewAxis;
    if (isMemSaveMode) {
        VelkarisMessage(_MessageTag + "Projection : Memory-Saving mode. ");
        // The cached limits belong to the earlier view axes.
        AxLimit.clear();
        return true;
    }
    const _ProjSetup ps = _ReadProjSetup();
    // A record without a matrix (a crystal that makes no cell) keeps no
    // coordinates: the call then says it failed.
    size_t projected = 0, withoutMatrix = 0;
    for (D4MatOne* rec : *_D4mat->data) {
        if (rec == nullptr) continue;
        std::string why;
        if (!_RecordProjectable(rec, why)) {
            // A record with unusable vectors is reported and passed over; it does not by itself
            // turn the result into a failure.
            VelkarisError(_MessageTag + "Projection(vect) >> record skipped: " + why);
            continue;
        }
        const std::vector<Double> M = _MakeRecordMatrix(ps, rec, viewAxis);
        if (M.size() != 16) {
            VelkarisError(_MessageTag + "Projection(vect) >> Failed to create Projection Matrix. (size = " +
                          std::to_string(M.size()) + ")");
            ++withoutMatrix;
            continue;
        }
        ++projected;
        const size_t n = rec->Energy->size();
        // The vectors must be sized before their data pointers are taken, since _ProjectRecord
        // writes through raw pointers without a length check.
        D4MatOne::_SizeLarge(*rec->Vx, n);
        D4MatOne::_SizeLarge(*rec->Vy, n);
        D4MatOne::_SizeLarge(*rec->Vz, n);
        D4MatOne::_SizeLarge(*rec->Vw, n);
        _ProjectRecord(rec, M, rec->Vx->data(), rec->Vy->data(), rec->Vz->data(), rec->Vw->data());
    }
    AxLimit.clear();
    VelkarisMessage(_MessageTag + "Projection end. ");
    // With five records, one skipped for short angles and four projected, the call succeeds. If
    // one lacks a matrix it fails, although the other records already hold new coordinates.
    return projected > 0 && withoutMatrix == 0;
}

// Projects a single record and clears the limits of the whole matrix, since they span all records.
// The view axes are also shared, so those given here replace the ones used for on-demand
// coordinates.
bool VelkarisD4Matrix2::Projection(UInt4 ind, std::vector<Double> viewAxis) {
    const UInt4 size = _D4mat->PutSize();
    if (ind >= size) {
        VelkarisError(_MessageTag + "Projection > given index is too large for ths size of inner D4mat data : " +
                      "ind = " + std::to_string(ind) + "/" + std::to_string(size));
        return false;
    }
    D4MatOne* rec = (*_D4mat->data)[ind];
    if (rec == nullptr || rec->Energy == nullptr || rec->Energy->empty()) {
        VelkarisError(_MessageTag + "Projection > Energy bin size of inner D4mat data is zero.");
        return false;
    }
    _viewAxes = viewAxis;
    if (isMemSaveMode) {
        VelkarisMessage(_MessageTag + "Projection : Memory-Saving mode. ");
        AxLimit.clear();
        return true;
    }
    std::string why;
    if (!_RecordProjectable(rec, why)) {
        VelkarisError(_MessageTag + "Projection > " + why);
        return false;
    }
    const std::vector<Double> M = _MakeRecordMatrix(_ReadProjSetup(), rec, viewAxis);
    if (M.size() != 16) {
        // No coordinate may come from a missing matrix: the record keeps what it had.
        VelkarisError(_MessageTag + "Projection > Failed to create Projection Matrix. (size = " +
                      std::to_string(M.size()) + ")");
        return false;
    }
    const size_t n = rec->Energy->size();
    D4MatOne::_SizeLarge(*rec->Vx, n);
    D4MatOne::_SizeLarge(*rec->Vy, n);
    D4MatOne::_SizeLarge(*rec->Vz, n);
    D4MatOne::_SizeLarge(*rec->Vw, n);
    _ProjectRecord(rec, M, rec->Vx->data(), rec->Vy->data(), rec->Vz->data(), rec->Vw->data());
    AxLimit.clear();
    return true;
}

// Converts the Python list and checks its length, then hands over to the vector overload, which
// does the work and sets the result.
bool VelkarisD4Matrix2::Projection(PyObject* viewAxis) {
    if (!CppToPython::IsList(viewAxis)) {
        VelkarisError(_MessageTag + "Projection >> arguments must be python-list");
        return false;
    }
    CppToPython conv;
    const std::vector<Double> va = conv.ListToDoubleVector(viewAxis);
    if (va.size() != 16) {
        VelkarisError(_MessageTag + "Projection >> Arguments viewAxis must be list with size of 16");
        return false;
    }
    return Projection(va);
}

// Uses the view axes stored in the matrix header, and fails when they have not been set there.
bool VelkarisD4Matrix2::Projection() {
    if (_HH->CheckKey(kProjAxesKey) != 1) {
        VelkarisError(_MessageTag +
                      "Projection >> Projection Axes must be set by SetD4MatProjectionAxes or use Projection(<vect>).");
        return false;
    }
    return Projection(_HH->PutDoubleVector(kProjAxesKey));
}

bool VelkarisD4Matrix2::ProjectionStepByStep(PyObject* viewAxis) {
    std::cout << "!!!!!!!!!!! WARNING : ProjectionStepByStep will disappear at next major update." << std::endl;
    std::cout << "Please use Projection instead. ( both classes are same absolutely )" << std::endl;
    std::cout << "!!!!!!!!!!!" << std::endl;
    return Projection(viewAxis);
}

// Switching the mode on drops the stored coordinates. Switching it off does not bring them back:
// the vectors stay empty until Projection is called again.
void VelkarisD4Matrix2::SetMemorySaving(bool memSave) {
    if (memSave) {
        for (D4MatOne* rec : *_D4mat->data) {
            if (rec == nullptr) continue;
            std::vector<Float>** vs[4] = {&rec->Vx, &rec->Vy, &rec->Vz, &rec->Vw};
            for (auto v : vs) {
                // Deleting the vector gives its memory back, and the fresh empty one keeps the
                // pointer valid for later sizing.
                delete *v;
                *v = new std::vector<Float>();
            }
        }
    }
    isMemSaveMode = memSave;
}

// Computes one record's coordinates with the last stored view axes. The caller sizes the four
// outputs to the record's energy count beforehand; on an error the method reports it and writes
// nothing.
void VelkarisD4Matrix2::_putQvectorsFromData(D4MatOne* rec, std::vector<Float>* vx, std::vector<Float>* vy,
                                             std::vector<Float>* vz, std::vector<Float>* vw) {
    const std::string tag = _MessageTag + "_putQvectorsFromData >> ";
    if (rec == nullptr || vx == nullptr || vy == nullptr || vz == nullptr || vw == nullptr) {
        VelkarisError(tag + "record or output vector missing");
        return;
    }
    std::string why;
    if (!_RecordProjectable(rec, why)) {
        VelkarisError(tag + why);
        return;
    }
    const UInt4 p = RecordPixels(rec);
    const size_t n = rec->Energy->size();
    if (p == 0 || n < p) return;
    if (vx->size() < n || vy->size() < n || vz->size() < n || vw->size() < n) {
        VelkarisError(tag + "output vectors are shorter than the record's points");
        return;
    }
    const std::vector<Double> M = _MakeRecordMatrix(_ReadProjSetup(), rec, _viewAxes);
    if (M.size() != 16) {
        VelkarisError(tag + "Failed to create Projection Matrix. (size = " + std::to_string(M.size()) + ")");
        return;
    }
    _ProjectRecord(rec, M, vx->data(), vy->data(), vz->data(), vw->data());
}

// Gives the limit and slice loops one way to reach coordinates in both modes. In memory-saving
// mode `out` points into the caller's `tmp`, so those pointers hold only while `tmp` lives;
// otherwise they point at the record's own vectors.
bool VelkarisD4Matrix2::_RecordCoords(D4MatOne* rec, std::vector<Float> (&tmp)[4],
                                      const std::vector<Float>* (&out)[4]) {
    if (rec == nullptr || rec->Energy == nullptr) return false;
    if (isMemSaveMode) {
        const size_t n = rec->Energy->size();
        for (auto& t : tmp) D4MatOne::_SizeLarge(t, n);
        _putQvectorsFromData(rec, &tmp[0], &tmp[1], &tmp[2], &tmp[3]);
        for (int r = 0; r < 4; ++r) out[r] = &tmp[r];
        return true;
    }
    if (rec->Vx == nullptr || rec->Vy == nullptr || rec->Vz == nullptr || rec->Vw == nullptr) return false;
    out[0] = rec->Vx;
    out[1] = rec->Vy;
    out[2] = rec->Vz;
    out[3] = rec->Vw;
    return true;
}

// Returns eight values, the minimum and maximum of each axis in turn, so axis 2 is at positions 4
// and 5. Threads collect their own extremes, which are combined at the end.
std::vector<Double> VelkarisD4Matrix2::GetAxLimit() {
    if (!AxLimit.empty()) return AxLimit;
    const int T = _NumOfMulTh > 0 ? static_cast<int>(_NumOfMulTh) : 1;
    // One group of four slots per thread: thread 2, axis 1 is index 9. The seeds start with the
    // minimum above the maximum, which later reveals an axis that received no value.
    std::vector<Double> mins(4 * T, 1e30), maxs(4 * T, -1e30);
    for (D4MatOne* rec : *_D4mat->data) {
        std::vector<Float> tmp[4];
        const std::vector<Float>* v[4];
        if (!_RecordCoords(rec, tmp, v)) continue;
        // Every axis is scanned up to the shortest vector, so no index leaves one.
        size_t N = v[0]->size();
        for (int r = 1; r < 4; ++r) N = std::min(N, v[r]->size());
        const long long NN = static_cast<long long>(N);
#pragma omp parallel num_threads(T)
        {
            const int t = omp_get_thread_num();
            Double lo[4], hi[4];
            // Each thread resumes from its extremes of earlier records and works on local copies,
            // so threads do not keep writing to neighbouring slots of the shared vectors.
            for (int r = 0; r < 4; ++r) {
                lo[r] = mins[4 * t + r];
                hi[r] = maxs[4 * t + r];
            }
#pragma omp for schedule(static)
            for (long long k = 0; k < NN; ++k) {
                for (int r = 0; r < 4; ++r) {
                    const Double x = static_cast<Double>((*v[r])[k]);
                    if (lo[r] > x) lo[r] = x;
                    if (hi[r] < x) hi[r] = x;
                }
            }
            for (int r = 0; r < 4; ++r) {
                mins[4 * t + r] = lo[r];
                maxs[4 * t + r] = hi[r];
            }
        }
    }
    AxLimit.assign(8, 0.0);
    for (int r = 0; r < 4; ++r) {
        Double lo = mins[r], hi = maxs[r];
        for (int t = 1; t < T; ++t) {
            if (mins[4 * t + r] < lo) lo = mins[4 * t + r];
            if (maxs[4 * t + r] > hi) hi = maxs[4 * t + r];
        }
        // An axis without a projected value has no range: 0, 0.
        if (lo > hi) lo = hi = 0.0;
        AxLimit[2 * r] = lo;
        AxLimit[2 * r + 1] = hi;
    }
    return AxLimit;
}

// Serial counterpart of GetAxLimit that fills the same cache, so whichever runs first decides what
// both return until the next projection. It scans each coordinate vector to its own end.
std::vector<Double> VelkarisD4Matrix2::GetAxLimit2() {
    if (!AxLimit.empty()) return AxLimit;
    AxLimit.clear();
    for (int r = 0; r < 4; ++r) {
        AxLimit.push_back(1e30);
        AxLimit.push_back(-1e30);
    }
    for (D4MatOne* rec : *_D4mat->data) {
        std::vector<Float> tmp[4];
        const std::vector<Float>* v[4];
        if (!_RecordCoords(rec, tmp, v)) continue;
        for (int r = 0; r < 4; ++r) {
            const std::vector<Float>& a = *v[r];
            // The scan below starts from the first element, so an empty vector has to be skipped.
            if (a.empty()) continue;
            Float lo = a[0], hi = a[0];
            for (size_t k = 1; k < a.size(); ++k) {
                if (a[k] < lo) lo = a[k];
                if (a[k] > hi) hi = a[k];
            }
            if (AxLimit[2 * r] > static_cast<Double>(lo)) AxLimit[2 * r] = lo;
            if (AxLimit[2 * r + 1] < static_cast<Double>(hi)) AxLimit[2 * r + 1] = hi;
        }
    }
    for (int r = 0; r < 4; ++r)
        if (AxLimit[2 * r] > AxLimit[2 * r + 1]) AxLimit[2 * r] = AxLimit[2 * r + 1] = 0.0;
    return AxLimit;
}

// Hands Python the eight limits in the order of GetAxLimit, computing them first if the cache is
// empty.
PyObject* VelkarisD4Matrix2::PutQRange() {
    const std::vector<Double> lim = GetAxLimit();
    return CppToPython::DoublesToList(lim.data(), lim.size());
}
