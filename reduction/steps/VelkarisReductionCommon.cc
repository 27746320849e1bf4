/*
 * Works in place on a matrix of pixel containers: fills in the pixel angles, divides by the bin
 * width, and scales by solid angle or by kicker count. Each step takes its parameters from the
 * arguments or the headers and enters its name in the process record once done; a step that finds
 * itself recorded returns true and leaves the data alone. The solid-angle step also needs the
 * angle step in that record. Forms without a matrix argument work on the shared _Target, and the
 * pixel half extents stay in members between calls.
 */
#include "reduction/steps/VelkarisReductionCommon.hh"

#include "reduction/steps/VelkarisBinMask.hh"
#include "reduction/steps/VelkarisStepsTools.hh"

#include <cmath>

using namespace velkaris_steps;

const std::string VelkarisReductionCommon::_MessageTagCommon = "VelkarisReductionCommon::";

namespace {

const Double kRad2Deg = 57.29577951308232;

// ---- element kernels ----

struct PixelAngles {
    Double theta, dtheta, phi, dphi;
};

// Polar angle from +z and azimuth in the x-y plane, in degrees, with their
// widths from the half extents (dx, dy, dz) of the pixel.
inline PixelAngles AnglesOf(Double x, Double y, Double z, Double dx, Double dy, Double dz, Bool widths) {
    PixelAngles a;
    const Double r = std::sqrt(x * x + y * y + z * z);
    // Needs r > 0, so CalcPhi turns away a pixel at the origin before calling. The result runs
    // from 0 to 180 degrees: (0, 1, 1) gives z / r = 0.707 and theta = 45.
    const Double theta = std::acos(z / r);
    a.theta = theta * kRad2Deg;
    a.dtheta = 0.0;
    const Double rho2 = x * x + y * y;
    if (widths) {
        // At z = 0 the general form below shrinks to dz / r: a pixel at (0, 2, 0) with dz = 0.01
        // gets 0.005 rad, about 0.29 degrees.
        const Double d2 = dx * dx + dy * dy + dz * dz;
        // On the beam the formula has no limit: the pixel's own half extent
        // seen from the sample is its width.
        if (rho2 == 0.0) a.dtheta = std::sqrt(dx * dx + dy * dy) / r * kRad2Deg;
        else a.dtheta = std::sqrt(dz * dz + (z * z / (r * r)) * d2) / r / std::fabs(std::sin(theta)) * kRad2Deg;
    }
    Double phi;
    // acos alone covers 0 to 180 degrees, so the sign of y picks the half plane: (0, -1, z) gives
    // -90. With y = 0 the sign of x decides between 0 and 180, which also avoids dividing by a
    // zero rho2 on the beam.
    if (y != 0.0) {
        phi = (y > 0.0 ? 1.0 : -1.0) * std::acos(x / std::sqrt(rho2));
    } else {
        phi = (x >= 0.0) ? 0.0 : M_PI;
    }
    a.phi = phi * kRad2Deg;
    a.dphi = 0.0;
    if (widths) {
        if (rho2 == 0.0) {
            a.dphi = 180.0;  // on the beam every azimuth belongs to the pixel
        } else if (y == 0.0) {
            // The formula's limit in the horizontal plane, where sin(phi)
            // and its numerator vanish together: 2 dy / |x|.
            a.dphi = 2.0 * dy / std::fabs(x) * kRad2Deg;
        } else {
            const Double s = std::sin(phi);
            // Since sin(phi)^2 = y^2 / rho2, the whole expression equals sqrt(y^2 dx^2 + 4 x^2
            // dy^2) / rho2. For x = 0, y = 2, dx = 0.01 that is 0.02 / 4 = 0.005 rad, about 0.29
            // degrees.
            const Double p = y * y * dx;
            const Double q = 2.0 * x * y * dy;
            a.dphi = std::sqrt((p * p + q * q) / (s * s * rho2 * rho2 * rho2)) * kRad2Deg;
        }
    }
    return a;
}

}  // namespace

// _st must be NULL before Initialize runs, because Initialize deletes it first.
VelkarisReductionCommon::VelkarisReductionCommon() : _st(NULL) { Initialize(); }

VelkarisReductionCommon::VelkarisReductionCommon(ElementContainerMatrix* ecm) : _st(NULL) {
    _Target = ecm;
    Initialize();
}

VelkarisReductionCommon::~VelkarisReductionCommon() { delete _st; }

// Can be called again at any time: the old helper is freed before the new one is made, the half
// extents go back to zero, and _Target is kept.
void VelkarisReductionCommon::Initialize() {
    _dx = _dy = _dz = 0.0;
    delete _st;
    _st = new StringTools();
}

// Takes full pixel sizes, of either sign, and keeps their halves: 0.02 is stored as 0.01.
void VelkarisReductionCommon::SetPositionDeviationForCalcPhi(Double dx, Double dy, Double dz) {
    _dx = std::fabs(dx) / 2.0;
    _dy = std::fabs(dy) / 2.0;
    _dz = std::fabs(dz) / 2.0;
}

// The argument wins over _Target; NULL comes back, with the error already logged under the
// caller's tag, when neither is set.
ElementContainerMatrix* VelkarisReductionCommon::_Matrix(ElementContainerMatrix* ecm, const std::string& tag) {
    if (ecm != NULL) return ecm;
    if (_Target != NULL) return _Target;
    VelkarisError(tag + " >> No data is set.");
    return NULL;
}

// ---- pixel angles ----

// The forms on the target: a missing target is reported as a null matrix is.
Bool VelkarisReductionCommon::CalcPhi(Double d_px, Double d_py, Double d_pz) {
    return CalcPhi(_Target, d_px, d_py, d_pz);
}

// A null matrix is an error here; unlike NormByKickers, this form does not fall back to _Target.
Bool VelkarisReductionCommon::CalcPhi(ElementContainerMatrix* ecm, Double d_px, Double d_py, Double d_pz) {
    const std::string tag = _MessageTagCommon + "CalcPhi";
    if (ecm == NULL) {
        VelkarisError(tag + " >> No data is set.");
        return false;
    }
    HeaderBase* mh = ecm->PutHeaderPointer();
    if (_record._CheckProcess(mh, tag, true)) return true;

    SetPositionDeviationForCalcPhi(d_px, d_py, d_pz);
    // Three zero sizes ask for the typical pixel size from the matrix header. One nonzero size is
    // enough to skip the header, and the other extents then stay zero.
    if (_dx == 0.0 && _dy == 0.0 && _dz == 0.0) {
        std::vector<Double> size;
        if (mh->CheckKey(VELKARIS_KEY_HEAD_TYPICALPIXELSIZE)) size = mh->PutDoubleVector(VELKARIS_KEY_HEAD_TYPICALPIXELSIZE);
        if (size.size() < 3) {
            VelkarisError(_MessageTagCommon + "There is no information of pixel size in given data.");
            return false;
        }
        SetPositionDeviationForCalcPhi(size[0], size[1], size[2]);
    }
    // Judged on the arguments, not on the stored extents, which have lost their sign. One negative
    // size turns the widths off: (-1, -1, -1) needs no pixel size in the header and writes 0 for
    // both widths.
    const Bool widths = d_px >= 0.0 && d_py >= 0.0 && d_pz >= 0.0;

    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        ElementContainerArray* eca = ecm->PutPointer(i);
        if (eca == NULL) continue;
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec == NULL) continue;
            HeaderBase* h = ec->PutHeaderPointer();
            std::vector<Double> pos;
            if (h->CheckKey(VELKARIS_KEY_HEAD_PIXELPOSITION)) pos = h->PutDoubleVector(VELKARIS_KEY_HEAD_PIXELPOSITION);
            // A pixel without a full position is reported and passed over with its header
            // unchanged; the loop goes on and the call still returns true.
            if (pos.size() < 3) {
                VelkarisError(_MessageTagCommon + "There is no PixelPosition in ElementContainer of Pixel-ID= " +
                              _st->Int4ToString(h->PutInt4(VELKARIS_KEY_HEAD_PIXELID)) + ".");
                continue;
            }
            // A pixel at the sample, or at no finite place, has no direction.
            if (!(std::isfinite(pos[0]) && std::isfinite(pos[1]) && std::isfinite(pos[2])) ||
                (pos[0] == 0.0 && pos[1] == 0.0 && pos[2] == 0.0)) {
                VelkarisError(_MessageTagCommon + "The PixelPosition of Pixel-ID= " +
                              _st->Int4ToString(h->PutInt4(VELKARIS_KEY_HEAD_PIXELID)) +
                              " gives no direction; the pixel is masked.");
                PutKey(h, VELKARIS_KEY_HEAD_MASKED, static_cast<Int4>(1));
                continue;
            }
            const PixelAngles a = AnglesOf(pos[0], pos[1], pos[2], _dx, _dy, _dz, widths);
            std::vector<Double> polar(2), azim(2);
            polar[0] = a.theta;
            polar[1] = a.dtheta;
            azim[0] = a.phi;
            azim[1] = a.dphi;
            PutKey(h, VELKARIS_KEY_HEAD_PIXELPOLARANGLES, polar);
            PutKey(h, VELKARIS_KEY_HEAD_PIXELAZIMANGLES, azim);
            // The centre angles are stored a second time as plain numbers, beside the
            // angle-and-width pairs, so both forms must be kept in step.
            PutKey(h, VELKARIS_KEY_HEAD_POLARANGLE, a.theta);
            PutKey(h, VELKARIS_KEY_HEAD_AZIMANGLE, a.phi);
        }
    }
    // NormBySolidAngle looks for this exact tag, so renaming it would block that step.
    _record._AddProcess(mh, tag);
    return true;
}

// ---- bin width ----

Bool VelkarisReductionCommon::NormByBinWidth(std::string key) { return NormByBinWidth(_Target, key); }

Bool VelkarisReductionCommon::NormByBinWidth(ElementContainerMatrix* ecm, std::string key) {
    const std::string tag = _MessageTagCommon + "NormByBinWidth";
    if (ecm == NULL) {
        VelkarisError(tag + " >> No data is set.");
        return false;
    }
    HeaderBase* mh = ecm->PutHeaderPointer();
    if (_record._CheckProcess(mh, tag, true)) return true;
    // Data no longer flagged as a histogram counts as done. This step sets the flag to 0 itself at
    // the end, so a second call stops here and does not divide twice.
    if (HoldsInt4(mh, VELKARIS_KEY_HEAD_ISHISTOGRAM, 0)) return true;

    // The first pixel that is unmasked both in its own header and in its
    // array's names the default key.
    ElementContainer* ref = NULL;
    for (UInt4 i = 0; i < ecm->PutSize() && ref == NULL; ++i) {
        ElementContainerArray* eca = ecm->PutPointer(i);
        if (eca == NULL || !HoldsInt4(eca->PutHeaderPointer(), VELKARIS_KEY_HEAD_MASKED, 0)) continue;
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec != NULL && HoldsInt4(ec->PutHeaderPointer(), VELKARIS_KEY_HEAD_MASKED, 0)) {
                ref = ec;
                break;
            }
        }
    }
    // An unmasked pixel is required even when the caller names a key, since the reference also
    // decides whether that key is the current axis.
    if (ref == NULL) {
        VelkarisError(tag + " >> given data is invalid ");
        return false;
    }
    if (key.empty()) key = ref->PutXKey();
    const Bool ownAxis = (key == ref->PutXKey());
    const std::string invalid = tag + " >> given key is invalid (key=" + key + ")";
    // Another key is first looked up in the very first container, masked or not, so that a
    // mistyped name is refused before the loop changes anything.
    if (!ownAxis) {
        ElementContainerArray* first = ecm->PutSize() > 0 ? ecm->PutPointer(0) : NULL;
        ElementContainer* ec0 = (first != NULL && first->PutSize() > 0) ? first->PutPointer(0) : NULL;
        if (ec0 == NULL || !ec0->CheckKey(key)) {
            VelkarisError(invalid);
            return false;
        }
    }

    UInt8 masked = 0;
    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        ElementContainerArray* eca = ecm->PutPointer(i);
        if (eca == NULL) continue;
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec == NULL) continue;
            if (!ownAxis) {
                // Makes the requested vector the X axis of this container while its Y and E keys
                // stay. The X key is read back to confirm that the switch took effect.
                if (!ec->CheckKey(key) || !ec->SetKeys(key, ec->PutYKey(), ec->PutEKey()) || ec->PutXKey() != key) {
                    VelkarisError(invalid);
                    return false;
                }
            }
            const std::vector<Double>* x = Vec(ec, key);
            std::vector<Double>* y = Vec(ec, ec->PutYKey());
            std::vector<Double>* e = Vec(ec, ec->PutEKey());
            // Histogram form is required: 100 values need exactly 101 edges and at least 100
            // errors. This also keeps the index b + 1 below in range.
            if (x == NULL || y == NULL || e == NULL || x->size() != y->size() + 1 || e->size() < y->size()) {
                VelkarisError(invalid);
                return false;
            }
            // A bin of no width has no value per unit: kept and masked.
            for (size_t b = 0; b < y->size(); ++b) {
                // The absolute value lets the edges run downwards too. Edges 10 and 12 give w = 2,
                // so a value of 6 with error 2 becomes 3 with error 1.
                const Double w = std::fabs((*x)[b + 1] - (*x)[b]);
                // The second test catches a quotient that overflows on a very small width, and a
                // value that was not finite to begin with.
                if (!velkaris_mask::UsableFactor(w) || !std::isfinite((*y)[b] / w)) {
                    (*e)[b] = velkaris_mask::MaskedError((*e)[b]);
                    ++masked;
                    continue;
                }
                (*y)[b] /= w;
                (*e)[b] /= w;
            }
            if (ownAxis) ec->PutHeaderPointer()->Add("NormByBinWidth", 1);
        }
    }
    if (masked > 0)
        VelkarisWarning(tag + " >> " + std::to_string(masked) +
                        " bin(s) of zero width keep their value and are masked.");
    // Set only after the whole loop has succeeded, as is the record entry, which also names the
    // key used.
    PutKey(mh, VELKARIS_KEY_HEAD_ISHISTOGRAM, static_cast<Int4>(0));
    _record._AddProcess(mh, tag + "_with_" + key);
    return true;
}

// ---- solid angle ----

Bool VelkarisReductionCommon::NormBySolidAngle(Double L2, Double dS) { return NormBySolidAngle(_Target, L2, dS); }

// Falls back to _Target for a null argument; the two zeros make NormBySolidAngle take L2 and dS
// from the matrix header.
Bool VelkarisReductionCommon::SolidAngleCorrect(ElementContainerMatrix* ecm) {
    ElementContainerMatrix* m = _Matrix(ecm, _MessageTagCommon + "NormBySolidAngle");
    if (m == NULL) return false;
    return NormBySolidAngle(m, 0.0, 0.0);
}

Bool VelkarisReductionCommon::NormBySolidAngle(ElementContainerMatrix* ecm, Double L2, Double dS) {
    const std::string tag = _MessageTagCommon + "NormBySolidAngle";
    if (ecm == NULL) {
        VelkarisError(tag + " >> No data is set.");
        return false;
    }
    HeaderBase* mh = ecm->PutHeaderPointer();
    if (_record._CheckProcess(mh, tag, true)) return true;
    // Only the record is checked. The loop below reads the pixel solid angle from each pixel's
    // header, and CalcPhi does not write that value.
    if (!_record._CheckProcess(mh, _MessageTagCommon + "CalcPhi", true)) {
        VelkarisError(tag + " >> CalcPhi must be done before NormBySolidAngle.");
        return false;
    }
    if (L2 == 0.0) {
        if (!mh->CheckKey(VELKARIS_KEY_HEAD_TYPICALL2)) {
            VelkarisError(tag + " >> Typical L2 is not defined.");
            return false;
        }
        L2 = mh->PutDouble(VELKARIS_KEY_HEAD_TYPICALL2);
    }
    if (dS == 0.0) {
        if (!mh->CheckKey(VELKARIS_KEY_HEAD_TYPICALDS)) {
            VelkarisError(tag + " >> Typical dS is not defined.");
            return false;
        }
        dS = mh->PutDouble(VELKARIS_KEY_HEAD_TYPICALDS);
    }
    // Solid angle of a typical pixel seen face on, the reference for the ratios below. With L2 = 4
    // and dS = 0.0004 it is 0.000025, so a pixel of 0.00005 has ratio 2 and is multiplied by 0.5.
    const Double omega0 = dS / (L2 * L2);

    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        ElementContainerArray* eca = ecm->PutPointer(i);
        if (eca == NULL) continue;
        HeaderBase* ah = eca->PutHeaderPointer();
        // Arrays of another detector type, or with none given, keep their values.
        if (!ah->CheckKey(VELKARIS_KEY_HEAD_DETTYPE) || ah->PutString(VELKARIS_KEY_HEAD_DETTYPE) != VELKARIS_KEY_HEAD_DETTYPE_PSD)
            continue;
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec == NULL) continue;
            const Double ratio = ec->PutHeaderPointer()->PutDouble(VELKARIS_KEY_HEAD_PIXELSOLIDANGLE) / omega0;
            // Skipped to avoid dividing by zero: the container keeps its values, is not masked,
            // and the call still succeeds.
            if (ratio == 0.0) {
                VelkarisWarning(tag + " >> Solid angle = 0 at " + _st->UInt4ToString(i) + "," + _st->UInt4ToString(j));
                continue;
            }
            // Value and error get the same factor, so the relative error is unchanged.
            const Double f = 1.0 / ratio;
            std::vector<Double>* y = Vec(ec, ec->PutYKey());
            std::vector<Double>* e = Vec(ec, ec->PutEKey());
            if (y != NULL)
                for (Double& v : *y) v *= f;
            if (e != NULL)
                for (Double& v : *e) v *= f;
        }
    }
    _record._AddProcess(mh, tag);
    return true;
}

// ---- kicker count ----

Bool VelkarisReductionCommon::NormByKickers(Double normFactor) { return NormByKickers(NULL, normFactor); }

Bool VelkarisReductionCommon::NormByKickers(ElementContainerMatrix* ecm, Double normFactor) {
    const std::string tag = _MessageTagCommon + "NormByKickers";
    ElementContainerMatrix* m = _Matrix(ecm, tag);
    if (m == NULL) return false;
    HeaderBase* mh = m->PutHeaderPointer();
    if (_record._CheckProcess(mh, tag, true)) return true;
    if (!mh->CheckKey(VELKARIS_KEY_HEAD_KICKERCOUNT)) {
        VelkarisError(tag + " >> No KICKERCOUNT is set in the header of data.");
        return false;
    }
    const Int4 k = mh->PutInt4(VELKARIS_KEY_HEAD_KICKERCOUNT);
    // A zero count leaves the data as it is and enters nothing in the record, so a later call can
    // still normalise once the count is set.
    if (k == 0) return true;
    if (k < 0) {
        VelkarisError(tag + " >> KICKERCOUNT must be positive (KICKERCOUNT=" + std::to_string(k) + ").");
        return false;
    }
    // A factor of zero or more is divided by the count: 1000 with 500 kicks gives 2. A negative
    // one ignores the size of the count and divides by its own magnitude: -4 gives 0.25.
    const Double f = (normFactor >= 0.0) ? normFactor / static_cast<Double>(k) : 1.0 / std::fabs(normFactor);
    m->MulMySelf(f);
    _record._AddProcess(mh, tag);
    return true;
}
