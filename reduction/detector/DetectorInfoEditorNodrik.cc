/*
 * Turns the one-axis position records of a detector description into the pixel centres and solid
 * angles of tubes. SetInfoAsReader copies the records into detPositionInfoVect, and both per-pixel
 * calculations look the tube up there by detector id, so it has to succeed before they are asked.
 * The arithmetic lies in velkaris_geometry; the code here checks entry lengths, chooses the road
 * and reports refusals. Reading and writing go through the base editor.
 */
#include "reduction/detector/DetectorInfoEditorNodrik.hh"

namespace {

// Position parameters a tube needs: P, t and the offset of P.
const size_t kTubeValues = 7;

// Reads p[3] to p[5] unchecked, so callers test the size first.
bool ZeroTube(const std::vector<Double>& p) { return p[3] * p[3] + p[4] * p[4] + p[5] * p[5] == 0.0; }

}  // namespace

DetectorInfoEditorNodrik::DetectorInfoEditorNodrik() : DetectorInfoEditorBase() { Initialize(); }

DetectorInfoEditorNodrik::DetectorInfoEditorNodrik(std::string dfile, bool workAsReader) : DetectorInfoEditorBase() {
    Initialize();
    _Status = DetectorInfoEditorBase::Read(dfile);
    if (_Status && workAsReader) SetInfoAsReader();
}

DetectorInfoEditorNodrik::~DetectorInfoEditorNodrik() {
    DetectorInfoEditorBase::Clear(0);
    ClearReader(0);
}

// The table pointer must be null before the first ClearReader hands it to FreePositionTable.
void DetectorInfoEditorNodrik::Initialize() {
    _MessageTag = "DetectorInfoEditorNodrik::";
    detPositionInfoVect = nullptr;
}

bool DetectorInfoEditorNodrik::Read(std::string arg) { return DetectorInfoEditorBase::Read(arg); }

bool DetectorInfoEditorNodrik::SetInfoAsReader() {
    // Freed first, so a failing base step leaves no table of earlier records behind.
    ClearReader(0);
    if (!DetectorInfoEditorBase::SetInfoAsReader()) return false;
    detPositionInfoVect = velkaris_detector::BuildPositionTable(PosiInfo, 1);
    return true;
}

// Drops records only; the tube table is a copy and stays until ClearReader or the next
// SetInfoAsReader.
void DetectorInfoEditorNodrik::Clear(UInt4 index) { DetectorInfoEditorBase::Clear(index); }

void DetectorInfoEditorNodrik::ClearReader(UInt4 index) {
    DetectorInfoEditorBase::ClearReader(index);
    if (index == 0 || index == 4) velkaris_detector::FreePositionTable(detPositionInfoVect);
}

bool DetectorInfoEditorNodrik::_makeOutputXmlNodrik() {
    const bool ok = DetectorInfoEditorBase::_makeOutputXml();
    if (!ok) VelkarisError(_MessageTag + "_makeOutputXmlNodrik >> _makeOutputXml fails");
    return ok;
}

bool DetectorInfoEditorNodrik::Write(std::string filepath) {
    return _SaveOutputXml(_makeOutputXmlNodrik(), filepath, _MessageTag);
}

std::string DetectorInfoEditorNodrik::OutXml(bool withIndent) {
    return _OutputXmlText(_makeOutputXmlNodrik(), withIndent, _MessageTag);
}

std::vector<Double> DetectorInfoEditorNodrik::CalcPsdPixelPosition(UInt4 det_id, UInt4 pixelNo, UInt4 numOfPixel) {
    const std::vector<Double>* e =
        velkaris_detector::PositionTableEntry(detPositionInfoVect, det_id, _MessageTag, "CalcPsdPixelPosition");
    if (e == nullptr) return std::vector<Double>();
    const std::vector<Double>& p = *e;
    // Six values tell a zero tube vector; any other tube needs all seven.
    if (p.size() >= 6 && ZeroTube(p)) return std::vector<Double>(3, 0.0);
    if (p.size() < kTubeValues) {
        VelkarisError(_MessageTag + "CalcPsdPixelPosition >> too few position parameters for detId (" +
                      _st->UInt4ToString(det_id) + "): " + _st->UInt4ToString(static_cast<UInt4>(p.size())) +
                      " of 7");
        return std::vector<Double>();
    }
    std::vector<Double> out(p.size() == 8 ? 6 : 3);
    // With P at the origin, t = (0, 0, 800), p[6] = 400 and 100 pixels, pixel 0 lies at z = -396:
    // half a pitch of 8 inside the end at -400.
    velkaris_geometry::TubePixelCentre(p.data(), pixelNo, numOfPixel, out.data());
    // An extent is the tube vector's component per pixel, raised to at least the width. With t =
    // (0, 0, 800) and width 20, 20 pixels give (20, 20, 40), while 100 pixels give 20 on all three
    // axes.
    if (p.size() == 8) {
        for (size_t i = 0; i < 3; ++i) {
            const Double c = p[3 + i] / static_cast<Double>(numOfPixel);
            out[3 + i] = c < p[7] ? p[7] : c;
        }
    }
    return out;
}

Double DetectorInfoEditorNodrik::CalcPsdPixelSolidAngle(UInt4 det_id, UInt4 pixelNo, UInt4 numOfPixel) {
    const std::vector<Double>* e =
        velkaris_detector::PositionTableEntry(detPositionInfoVect, det_id, _MessageTag, "CalcPsdSolidAngle");
    if (e == nullptr) return 0.0;
    const std::vector<Double>& p = *e;
    // The decoders ask this for every pixel of every tube: a tube with its
    // width takes the array kernels, without the two vectors of the general
    // road (1.5 million positions and solid angles: 155 to 105 ms).
    if (p.size() > kTubeValues && !ZeroTube(p)) {
        Double r[3];
        velkaris_geometry::TubePixelCentre(p.data(), pixelNo, numOfPixel, r);
        Double omega = 0.0;
        _SolidAngleKernel(r, static_cast<Double>(numOfPixel), p.data(), p.size(), omega);
        return omega;
    }
    // Left for this road are tubes without a width, zero tubes and short entries. A short entry
    // comes back empty and yields 0; a zero tube gets a centre at the origin and is refused
    // further down.
    std::vector<Double> r = CalcPsdPixelPosition(det_id, pixelNo, numOfPixel);
    if (r.empty()) return 0.0;
    std::vector<Double> q;
    q.reserve(p.size() + 1);
    q.push_back(static_cast<Double>(numOfPixel));
    q.insert(q.end(), p.begin(), p.end());
    return CalcPixelSolidAngle(&r, &q);
}

// The area is the width times the tube length per pixel: width 20, length 800 and 100 pixels give
// 20 * 8 = 160, which seen square-on from 2000 is 160 / 2000^2 = 4e-5. Without a width the area
// stays 1, so the result is per unit area. Needs at least seven values in p.
bool DetectorInfoEditorNodrik::_SolidAngleKernel(const Double* r, Double numOfPixel, const Double* p, size_t size,
                                                  Double& omega) {
    const Double* t = p + 3;
    Double A = 1.0;
    if (size == kTubeValues) {
        VelkarisWarning(_MessageTag +
                        "WARNING :: CalcPixelSolidAngle > PSD width parameter is not defined in DetectorInfo.xml ");
    } else {
        A = p[7] * std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]) / numOfPixel;
    }
    if (velkaris_geometry::TubePixelSolidAngle(r, t, A, omega)) return true;
    VelkarisWarning(_MessageTag + "CalcPixelSolidAngle > degenerate pixel (zero tube vector, or seen end-on or "
                                  "from its own place); solid angle set to 0");
    // The geometry call can have stored a value that is not finite before it returned false.
    omega = 0.0;
    return false;
}

Double DetectorInfoEditorNodrik::CalcPixelSolidAngle(std::vector<Double>* r, std::vector<Double>* q) {
    // Eight is the pixel count plus the seven values the kernel needs as a minimum.
    if (r == nullptr || q == nullptr || r->size() < 3 || q->size() < 8) {
        VelkarisError(_MessageTag + "CalcPixelSolidAngle > parameters for position is invalid in DetectorInfo.xml ");
        return 0.0;
    }
    // q holds the pixel count first, then the tube's own parameters.
    Double omega = 0.0;
    _SolidAngleKernel(r->data(), (*q)[0], q->data() + 1, q->size() - 1, omega);
    return omega;
}

std::vector<Double> DetectorInfoEditorNodrik::CrossVectorNorm(std::vector<Double> a, std::vector<Double> b) {
    return velkaris_geometry::CrossVectorNorm(a, b);
}
