/*
 * Flips the sign of errors in a matrix to mask the bins on one side of a cone around the beam. A
 * run number and an angle must be in place before Execute, which fetches the gravity parameter
 * through SASDetectorInfoEditorRPMT, derives one radius from the first pixel and then walks
 * detectors, pixels and wavelength bins. The results of the bins are gathered upwards: a pixel
 * whose bins are all masked is flagged, and so is a detector whose pixels were all flagged.
 */
#include "smallangle/rpmt/RPMTSetMaskBy2theta.hh"

#include "core/ElementContainerArray.hh"
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/VelkarisLogger.hh"
#include "smallangle/rpmt/SASDetectorInfoEditorRPMT.hh"

#include <cmath>
#include <cstdlib>

namespace {

const std::string kTag = "RPMTSetMaskBy2theta::";

// The element kernel: the masked form of one error.
inline Double Masked(Double e) { return e == 0.0 ? -1e-10 : (e > 0.0 ? -e : e); }

}  // namespace

RPMTSetMaskBy2theta::RPMTSetMaskBy2theta()
    : ManipulatorBase<ElementContainerMatrix>(),
      _EnvReader(new VelkarisAnaEnvironReader(VELKARISDEFAULTANAENVIRONFILE)),
      _Status(_EnvReader->_Status),
      _RunNo(0),
      _MaskOutside(true),
      _Angle(-1.0),
      _Gravity(0.0) {}

// An angle of 0 or less leaves the cone unset, and Execute refuses to run until SetAngle succeeds.
RPMTSetMaskBy2theta::RPMTSetMaskBy2theta(ElementContainerMatrix* ecm, Double angle, Bool maskOutside)
    : ManipulatorBase<ElementContainerMatrix>(),
      _EnvReader(new VelkarisAnaEnvironReader(VELKARISDEFAULTANAENVIRONFILE)),
      _Status(_EnvReader->_Status),
      _RunNo(0),
      _MaskOutside(true),
      _Angle(-1.0),
      _Gravity(0.0) {
    if (!_Status) return;
    SetTarget(ecm);
    // Looks the run number up in the target's header, so it must follow SetTarget. If none is
    // found, Status() is false and the angle is not taken either.
    _Status = SetRunNo(0);
    if (_Status && angle > 0.0) {
        _Angle = angle;
        _MaskOutside = maskOutside;
    }
}

RPMTSetMaskBy2theta::~RPMTSetMaskBy2theta() { delete _EnvReader; }

// On failure _RunNo keeps its earlier value.
Bool RPMTSetMaskBy2theta::SetRunNo(UInt4 runNo) {
    if (runNo != 0) {
        _RunNo = runNo;
        return true;
    }
    if (_Target == NULL) return false;
    HeaderBase* h = _Target->PutHeaderPointer();
    if (h == NULL || h->CheckKey(VELKARIS_KEY_HEAD_RUNNUMBER) != 1) return false;
    const std::string text = h->PutString(VELKARIS_KEY_HEAD_RUNNUMBER);
    // A list such as "1234,1235" yields 1234; without a comma find gives npos and the whole text
    // is used. Text that is no number becomes 0 and is refused below.
    const std::string first = text.substr(0, text.find(','));
    const long v = std::atol(first.c_str());
    const UInt4 r = static_cast<UInt4>(v < 0 ? -v : v);
    if (r == 0) return false;
    _RunNo = r;
    return true;
}

Bool RPMTSetMaskBy2theta::SetAngle(Double angle, Bool maskOutside) {
    // Written as a negated comparison so that NaN is refused too.
    if (!(angle > 0.0)) return false;
    _Angle = angle;
    _MaskOutside = maskOutside;
    return true;
}

Bool RPMTSetMaskBy2theta::Execute() {
    if (_Target == NULL || !(_Angle > 0.0)) {
        VelkarisError(kTag + "Execute >> the target matrix and the angle must be set first");
        return false;
    }
    const std::vector<std::string> files = _EnvReader->PutParamFiles(_RunNo, 5, true);
    if (files.size() < 2) {
        VelkarisError(kTag + "Execute >> no detector information for run " + std::to_string(_RunNo));
        return false;
    }
    {
        SASDetectorInfoEditorRPMT det(files[1], true);
        _Gravity = det.PutIncidentGravityParam();
    }
    const Double g = _Gravity;
    ElementContainerMatrix* ecm = _Target;
    if (ecm->PutSize() == 0 || ecm->PutPointer(0) == NULL || ecm->PutPointer(0)->PutSize() == 0) return true;
    ElementContainer* p0 = ecm->PutPointer(0)->PutPointer(0);
    const std::vector<Double> pos0 = p0 == NULL ? std::vector<Double>()
                                                : p0->PutHeaderPointer()->PutDoubleVector(VELKARIS_KEY_HEAD_PIXELPOSITION);
    if (pos0.size() < 3) {
        VelkarisError(kTag + "Execute >> the first pixel has no PixelPosition");
        return false;
    }
    // The first pixel speaks for the whole matrix: its error key is used for every pixel, and its
    // third coordinate is the one detector distance. At distance 4000 and 1 degree, r is about
    // 69.8.
    const std::string errKey = p0->PutEKey();
    const Double r = pos0[2] * std::tan(_Angle / 180.0 * M_PI);

    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        ElementContainerArray* eca = ecm->PutPointer(i);
        if (eca == NULL) continue;
        HeaderBase* ah = eca->PutHeaderPointer();
        if (ah->CheckKey(VELKARIS_KEY_HEAD_MASKED) == 1 && ah->PutInt4(VELKARIS_KEY_HEAD_MASKED) == 1) continue;
        UInt4 maskedPixels = 0;
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec == NULL) continue;
            HeaderBase* ch = ec->PutHeaderPointer();
            // Pixels masked earlier are left untouched.
            if (ch->CheckKey(VELKARIS_KEY_HEAD_MASKED) == 1 && ch->PutInt4(VELKARIS_KEY_HEAD_MASKED) != 0) continue;
            const std::vector<Double> lamb = ec->CheckKey("Lamb") != 0 ? ec->Put("Lamb") : std::vector<Double>();
            const std::vector<Double> pos = ch->PutDoubleVector(VELKARIS_KEY_HEAD_PIXELPOSITION);
            const Double x = pos.size() > 0 ? pos[0] : 0.0;
            const Double y = pos.size() > 1 ? pos[1] : 0.0;
            size_t count = 0;
            if (!lamb.empty() && ec->CheckKey(errKey) != 0) {
                std::vector<Double>& e = *(*ec)(errKey);
                for (size_t k = 0; k < lamb.size(); ++k) {
                    // The beam drops by g lambda^2, so the pixel lies that much higher relative to
                    // it: y = 20, g = 0.1 and lambda = 10 give 30.
                    const Double yy = y + g * lamb[k] * lamb[k];
                    const Double R = std::sqrt(x * x + yy * yy);
                    if (std::isnan(R) || std::isnan(r)) continue;
                    // A bin exactly on the radius counts as inside, so each bin with a valid
                    // distance is masked in exactly one of the two modes.
                    if (!(_MaskOutside ? R > r : R <= r)) continue;
                    // Counts "Lamb" values, including one beyond the error vector, so that the
                    // total can be compared with lamb.size() below.
                    ++count;
                    // Bins beyond a short error vector are neither read nor written.
                    if (k < e.size()) e[k] = Masked(e[k]);
                }
            }
            // A pixel without "Lamb" values has 0 == 0 and is flagged as well.
            if (count == lamb.size()) {
                ch->OverWrite(VELKARIS_KEY_HEAD_MASKED, 1);
                ++maskedPixels;
            }
        }
        if (maskedPixels == eca->PutSize()) ah->OverWrite(VELKARIS_KEY_HEAD_MASKED, 1);
    }
    return true;
}
