/*
 * Computes the pixel centres and solid angles of flat area detectors, a whole detector per call.
 * SetInfoAsReader copies the two-axis position records into detPositionInfoVect, which both
 * calculations read by detector id. CalcReadout2dPixelPosition fills the caller's list of centres,
 * and CalcReadout2dPixelSolidAngle then takes that same list as its input, so the positions have
 * to be computed first. File handling is left to the base editor.
 */
#include "reduction/detector/DetectorInfoEditorReadout2d.hh"

#include <cmath>

namespace {

// P, the two axis vectors and the two corner distances, 3 + 3 + 3 + 2; the solid angle also needs
// the two pixel sides.
const size_t kPositionValues = 11;
const size_t kSolidAngleValues = 13;

Double Norm3(const Double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

DetectorInfoEditorReadout2d::DetectorInfoEditorReadout2d() : DetectorInfoEditorBase() { Initialize(); }

DetectorInfoEditorReadout2d::DetectorInfoEditorReadout2d(std::string dfile, bool workAsReader)
    : DetectorInfoEditorBase() {
    Initialize();
    if (!DetectorInfoEditorBase::Read(dfile)) {
        VelkarisError(_MessageTag + "constructor Base:Read fails");
        _Status = false;
        return;
    }
    _Status = true;
    // As a reader the editor counts as good only when its tables were built too, so _Status takes
    // the result of the last step.
    if (workAsReader) _Status = SetInfoAsReader();
}

DetectorInfoEditorReadout2d::~DetectorInfoEditorReadout2d() {
    DetectorInfoEditorBase::Clear(0);
    ClearReader(0);
}

void DetectorInfoEditorReadout2d::Initialize() {
    _MessageTag = "DetectorInfoEditorReadout2d::";
    detPositionInfoVect = nullptr;
}

bool DetectorInfoEditorReadout2d::Read(std::string arg) { return DetectorInfoEditorBase::Read(arg); }

bool DetectorInfoEditorReadout2d::SetInfoAsReader() {
    ClearReader(0);
    if (!DetectorInfoEditorBase::SetInfoAsReader()) {
        VelkarisError(_MessageTag + "SetInfoAsReader : fails to do Base::SetInfoAsReader ");
        return false;
    }
    // A description without positions is only warned about: the call goes on and still returns
    // true.
    if (PosiInfo == nullptr) VelkarisWarning(_MessageTag + "----- PosiInfo is NULL");
    detPositionInfoVect = velkaris_detector::BuildPositionTable(PosiInfo, 2);
    return true;
}

void DetectorInfoEditorReadout2d::Clear(UInt4 index) { DetectorInfoEditorBase::Clear(index); }

void DetectorInfoEditorReadout2d::ClearReader(UInt4 index) {
    DetectorInfoEditorBase::ClearReader(index);
    if (index == 0 || index == 4) velkaris_detector::FreePositionTable(detPositionInfoVect);
}

bool DetectorInfoEditorReadout2d::_makeOutputXmlReadout2d() {
    const bool ok = DetectorInfoEditorBase::_makeOutputXml();
    if (!ok) VelkarisError(_MessageTag + "_makeOutputXmlReadout2d >> _makeOutputXml fails");
    return ok;
}

bool DetectorInfoEditorReadout2d::Write(std::string filepath) {
    return _SaveOutputXml(_makeOutputXmlReadout2d(), filepath, _MessageTag);
}

std::string DetectorInfoEditorReadout2d::OutXml(bool withIndent) {
    return _OutputXmlText(_makeOutputXmlReadout2d(), withIndent, _MessageTag);
}

// Everything that can refuse the detector, the sizes or the list is tested before the first write,
// which is what keeps posi_vec untouched on false. A new check belongs above the point where the
// list is rebuilt.
bool DetectorInfoEditorReadout2d::CalcReadout2dPixelPosition(UInt4 det_id, UInt4 x_size, UInt4 y_size,
                                                             std::vector<std::vector<Double>*>* posi_vec) {
    const std::vector<Double>* e = velkaris_detector::PositionTableEntry(detPositionInfoVect, det_id, _MessageTag,
                                                                        "CalcReadout2dPixelPosition");
    if (e == nullptr) return false;
    const std::vector<Double>& p = *e;
    const std::string id = _st->UInt4ToString(det_id);
    if (p.size() < kPositionValues) {
        VelkarisError(_MessageTag + "CalcReadout2dPixelPosition >> too few position parameters for detId (" + id +
                      "): " + _st->UInt4ToString(static_cast<UInt4>(p.size())) + " of 11");
        return false;
    }
    const Double la = Norm3(&p[3]);
    const Double lb = Norm3(&p[6]);
    // Written as !(x > 0.0) so that a length that is not a number is refused along with zero;
    // either would spoil the divisions by la and lb below.
    if (!(la > 0.0) || !(lb > 0.0) || !std::isfinite(la) || !std::isfinite(lb)) {
        VelkarisError(_MessageTag + "CalcReadout2dPixelPosition >> zero axis vector for detId (" + id + ")");
        return false;
    }
    if (posi_vec == nullptr) {
        VelkarisError(_MessageTag + "CalcReadout2dPixelPosition >> no position list given");
        return false;
    }
    // Pixel ids are bounded like every id of the description files; the
    // product is taken wide, so sizes cannot wrap into a small count.
    const UInt8 count = static_cast<UInt8>(x_size) * static_cast<UInt8>(y_size);
    // The bound itself is still allowed: 3162 x 3162 = 9998244 pixels pass, 3163 x 3163 = 10004569
    // are refused.
    if (count > VELKARIS_DETECTORINFO_MAX_ID) {
        VelkarisError(_MessageTag + "CalcReadout2dPixelPosition >> too many pixels for detId (" + id + "): " +
                      _st->UInt4ToString(x_size) + " x " + _st->UInt4ToString(y_size));
        return false;
    }
    const size_t n = static_cast<size_t>(count);
    // A list that is long enough keeps its vectors and is overwritten in place; entries past n are
    // not touched. Null entries pass here and are filled in the loop below.
    if (posi_vec->size() >= n) {
        for (size_t k = 0; k < n; ++k) {
            const std::vector<Double>* r = (*posi_vec)[k];
            if (r != nullptr && r->size() < 3) {
                VelkarisError(_MessageTag + "CalcReadout2dPixelPosition >> position vector " +
                              _st->UInt4ToString(static_cast<UInt4>(k)) + " holds fewer than three values");
                return false;
            }
        }
    } else {
        // A short list is rebuilt whole, not extended: its old vectors are deleted, so they must
        // come from new and the caller may keep no pointers to them. The null fill ahead of the
        // allocations leaves only null or valid pointers should one of them throw.
        for (std::vector<Double>* r : *posi_vec) delete r;
        posi_vec->assign(n, nullptr);
        for (size_t k = 0; k < n; ++k) (*posi_vec)[k] = new std::vector<Double>(3, 0.0);
    }
    const Double ax = p[3] / la, ay = p[4] / la, az = p[5] / la;
    const Double bx = p[6] / lb, by = p[7] / lb, bz = p[8] / lb;
    // The corner of pixel (0, 0), found by stepping back from P along both unit axes. P = (0, 0,
    // 1000), a = (200, 0, 0), b = (0, 100, 0) with distances 100 and 50 give (-100, -50, 1000).
    const Double cx = p[0] - p[9] * ax - p[10] * bx;
    const Double cy = p[1] - p[9] * ay - p[10] * by;
    const Double cz = p[2] - p[9] * az - p[10] * bz;
    // A zero size is a success that leaves the list as it is, but only for a detector that passed
    // the checks above.
    if (x_size == 0 || y_size == 0) return true;
    for (UInt4 py = 0; py < y_size; ++py) {
        const Double sb = (static_cast<Double>(py) + 0.5) * lb / static_cast<Double>(y_size);
        for (UInt4 px = 0; px < x_size; ++px) {
            // The half step aims at the pixel's middle: with la = 200 and four pixels, px = 0
            // gives 25 and px = 3 gives 175 from the corner.
            const Double sa = (static_cast<Double>(px) + 0.5) * la / static_cast<Double>(x_size);
            // A reference to the list's own pointer, so a vector made for a null entry is stored
            // in the list and passes to the caller.
            std::vector<Double>*& r = (*posi_vec)[static_cast<size_t>(x_size) * py + px];
            if (r == nullptr) r = new std::vector<Double>(3, 0.0);
            (*r)[0] = cx + ax * sa + bx * sb;
            (*r)[1] = cy + ay * sa + by * sb;
            (*r)[2] = cz + az * sa + bz * sb;
        }
    }
    return true;
}

// An unknown detector gives an empty result, unlike a refused one. Each entry of posi_vec is
// evaluated, including any beyond the detector's pixels, since the sizes play no part.
std::vector<Double> DetectorInfoEditorReadout2d::CalcReadout2dPixelSolidAngle(UInt4 det_id, UInt4, UInt4,
                                                                              std::vector<std::vector<Double>*>* posi_vec) {
    const std::vector<Double>* e =
        velkaris_detector::PositionTableEntry(detPositionInfoVect, det_id, _MessageTag, "CalcReadout2dSolidAngle");
    if (e == nullptr) return std::vector<Double>();
    const std::vector<Double>& p = *e;
    const size_t count = posi_vec == nullptr ? 0 : posi_vec->size();
    // A refused detector still gives one value per position, so the caller
    // never holds fewer solid angles than pixels.
    std::vector<Double> out(count, 0.0);
    const std::string id = _st->UInt4ToString(det_id);
    if (p.size() < kSolidAngleValues) {
        VelkarisError(_MessageTag + "CalcReadout2dSolidAngle >> too few position parameters for detId (" + id +
                      "): " + _st->UInt4ToString(static_cast<UInt4>(p.size())) + " of 13; solid angles set to 0");
        return out;
    }
    // One normal serves the whole plane. Its sign, set by the order of a and b, does not matter
    // because the kernel takes the absolute value.
    Double normal[3];
    if (!velkaris_geometry::CrossNorm(&p[3], &p[6], normal)) {
        VelkarisError(_MessageTag + "CalcReadout2dSolidAngle >> parallel or zero axis vectors for detId (" + id +
                      "); solid angles set to 0");
        return out;
    }
    // Sides of 5 and 5 give A = 25; a pixel at (600, 0, 800) on a plane with normal along z then
    // gets 25 * 800 / 1000^3 = 2e-5.
    const Double A = p[11] * p[12];
    size_t refused = 0;
    for (size_t k = 0; k < count; ++k) {
        const std::vector<Double>* r = (*posi_vec)[k];
        Double omega = 0.0;
        if (r == nullptr || r->size() < 3 || !velkaris_geometry::FlatPixelSolidAngle(r->data(), normal, A, omega)) {
            // The entry keeps its preset 0, and refusals are counted so that one warning covers
            // the detector instead of one per pixel.
            ++refused;
            continue;
        }
        out[k] = omega;
    }
    if (refused > 0)
        VelkarisWarning(_MessageTag + "CalcReadout2dSolidAngle >> " + _st->UInt4ToString(static_cast<UInt4>(refused)) +
                        " positions of detId (" + id + ") without a usable point; their solid angles set to 0");
    return out;
}

std::vector<Double> DetectorInfoEditorReadout2d::CrossVectorNorm(std::vector<Double> a, std::vector<Double> b) {
    return velkaris_geometry::CrossVectorNorm(a, b);
}
