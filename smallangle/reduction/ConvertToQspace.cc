/*
 * Computes the vector Q = ki - kf for every placed pixel at each entry of its Lambda vector and
 * stores it as Qx, Qy and Qz. The constructor and the setters fill _Beam, _BeamCenterY and
 * _Gravity, and Execute reads them, so they must be set first. With _Gravity at 0 the incident
 * direction is _Beam, normalised; otherwise the beam runs along z at a height that changes with
 * the square of the wavelength, and _Beam is not read. The matrix must already carry the
 * ConvertToPoint record.
 */
#include "smallangle/reduction/ConvertToQspace.hh"

#include "core/SearchInHeader.hh"
#include "core/StringTools.hh"
#include "reduction/detector/VelkarisAnaEnvironReader.hh"
#include "reduction/environment/VelkarisLogger.hh"
#include "smallangle/reduction/SasReductionTools.hh"
#include "smallangle/rpmt/SASDetectorInfoEditorRPMT.hh"

#include <cmath>
#include <iostream>
#include <sstream>
#include <utility>

namespace {
const char* const kTag = "ConvertToQspace::";

// Scales a vector to length 1, for example (0, 3, 4) to (0, 0.6, 0.8). On a zero, NaN or infinite
// length it returns false and leaves out as it was, which the constructor relies on.
Bool Unit(Double bx, Double by, Double bz, std::vector<Double>& out) {
    const Double n = std::sqrt(bx * bx + by * by + bz * bz);
    if (!(n > 0.0) || !std::isfinite(n)) return false;
    out.assign(3, 0.0);
    out[0] = bx / n;
    out[1] = by / n;
    out[2] = bz / n;
    return true;
}

// An empty vector stands for a missing pixel or position; _SetGravity refuses it by its size.
std::vector<Double> Position(ElementContainer* ec) {
    std::vector<Double> pos;
    if (ec == NULL || !SasReduction::PixelPosition(ec->PutHeaderPointer(), pos)) pos.clear();
    return pos;
}
}  // namespace

ConvertToQspace::ConvertToQspace()
    : _ecm(NULL), _Beam(3, 0.0), _MessageTag(kTag), _UC(new VelkarisUnitConverter()),
      _CDP(new VelkarisCheckDataProcess()), _ProcessTag("ConvertToQspace"), _BeamCenterY(0.0), _Gravity(0.0) {}

ConvertToQspace::ConvertToQspace(ElementContainerMatrix* ecm, Double bx, Double by, Double bz)
    : _ecm(ecm), _Beam(3, 0.0), _MessageTag(kTag), _UC(new VelkarisUnitConverter()),
      _CDP(new VelkarisCheckDataProcess()), _ProcessTag("ConvertToQspace"), _BeamCenterY(0.0), _Gravity(0.0) {
    // Set before the call below, so a refused vector leaves the beam along +z.
    _Beam[2] = 1.0;
    if (!Unit(bx, by, bz, _Beam)) VelkarisError(_MessageTag + "ConvertToQspace >> the beam vector must not be zero");
}

ConvertToQspace::~ConvertToQspace() {
    delete _UC;
    delete _CDP;
}

void ConvertToQspace::SetIncidentBeamVector(Double bx, Double by, Double bz) {
    std::vector<Double> b;
    if (!Unit(bx, by, bz, b)) {
        VelkarisError(_MessageTag + "SetIncidentBeamVector >> the beam vector must not be zero");
        return;
    }
    _Beam = b;
}

// Points the beam from the origin to a pixel of the detector described by the parameter file of
// the run. A negative det or pix selects the centre in that direction. Failures return before
// _Beam is changed, and _Gravity is left alone in any case.
Bool ConvertToQspace::SetIncidentBeamRPMT(Int4 det, Int4 pix) {
    if (_ecm == NULL) return false;
    HeaderBase* mh = _ecm->PutHeaderPointer();
    std::vector<std::string> parts;
    if (mh->CheckKey(VELKARIS_KEY_HEAD_RUNNUMBER) == 1) {
        StringTools st;
        parts = st.SplitString(mh->PutString(VELKARIS_KEY_HEAD_RUNNUMBER), ",");
    }
    // The run number entry may be a comma-separated list; the first number selects the parameter
    // file.
    if (parts.empty() || parts[0].empty()) {
        VelkarisError("ConvertToQspace::SetIncientBeamRPMT >> Given Data is invalid (No runno).");
        return false;
    }
    const UInt4 runNo = StringTools::ReadUInt4(parts[0].c_str());
    std::string path;
    VelkarisAnaEnvironReader env(runNo);
    if (env._Status) {
        std::vector<std::string> files = env.PutParamFiles(runNo, 5, true);
        if (files.size() < 2) return false;
        path = files[1];
    }
    SASDetectorInfoEditorRPMT dr;
    if (!dr.Read(path)) {
        VelkarisError("ConvertToQspace::SetIncientBeamRPMT >> DetectorInfo not found :" + path);
        return false;
    }
    const Int4 nx = static_cast<Int4>(dr.PutSizeXch());
    const Int4 ny = static_cast<Int4>(dr.PutSizeYch());
    if (det >= nx) {
        VelkarisError("ConvertToQspace::SetIncientBeamRPMT >> Argument DET is too large.");
        return false;
    }
    if (pix >= ny) {
        VelkarisError("ConvertToQspace::SetIncientBeamRPMT >> Argument PIX is too large.");
        return false;
    }
    // Offsets are in pixels from the detector centre, with x falling as det rises and y rising
    // with pix. For 4 by 4 pixels, det = 0 gives +1.5 pixel widths and pix = 0 gives -1.5.
    const Double x = det < 0 ? 0.0 : (static_cast<Double>(nx / 2) - 0.5 - det) * dr.PutPixelSizeX();
    const Double y = pix < 0 ? 0.0 : (pix - (static_cast<Double>(ny / 2) - 0.5)) * dr.PutPixelSizeY();
    const Double z = dr.PutL2();
    std::vector<Double> b;
    if (!Unit(x, y, z, b)) {
        VelkarisError(_MessageTag + "SetIncidentBeamRPMT >> the beam vector must not be zero");
        return false;
    }
    _Beam = b;
    return true;
}

// P1 and P2 are the positions of two diagonal neighbours, and the fractions of det and pix
// interpolate between them. With heights 100 and 104, pix = 10.25 gives a beam height of 101. The
// same height difference turns g from pixels into length: 0.5 becomes 2. _Beam is not normalised
// here, since Execute does that when it uses it.
Bool ConvertToQspace::_SetGravity(const std::vector<Double>& P1, const std::vector<Double>& P2, Double pix,
                                  Double det, Double g, Double xSign) {
    if (P1.size() < 3 || P2.size() < 3) return false;
    const Double d = std::trunc(det), p = std::trunc(pix);
    _BeamCenterY = P1[1] + (P2[1] - P1[1]) * (pix - p);
    _Gravity = g * (P2[1] - P1[1]);
    _Beam.assign(3, 0.0);
    _Beam[0] = xSign * (P1[0] + (P2[0] - P1[0]) * (det - d));
    _Beam[2] = (P1[2] + P2[2]) / 2.0;
    return true;
}

Bool ConvertToQspace::SetIncidentBeamWithGravity(Double pix, Double g, Double det) {
    if (_ecm == NULL) return false;
    // Both pixels (d, p) and (d + 1, p + 1) must lie inside the matrix.
    if (!(det >= 0.0) || !(pix >= 0.0)) return false;
    const Double d = std::trunc(det), p = std::trunc(pix);
    // The second pixel needs a following array: with 10 arrays det = 8.9 is accepted, while det =
    // 9 is refused.
    if (d + 1.0 >= static_cast<Double>(_ecm->PutSize())) return false;
    const UInt4 di = static_cast<UInt4>(d), pi = static_cast<UInt4>(p);
    ElementContainerArray* a1 = _ecm->PutPointer(di);
    ElementContainerArray* a2 = _ecm->PutPointer(di + 1);
    if (a1 == NULL || a2 == NULL || p >= static_cast<Double>(a1->PutSize()) ||
        p + 1.0 >= static_cast<Double>(a2->PutSize()))
        return false;
    return _SetGravity(Position(a1->PutPointer(pi)), Position(a2->PutPointer(pi + 1)), pix, det, g, 1.0);
}

// Finds the two pixels by their XPOS and YPOS header values instead of by their index in the
// matrix.
Bool ConvertToQspace::SetIncidentBeamWithGravityRPMT(Double pix, Double g, Double det) {
    if (_ecm == NULL) return false;
    // Keeps the casts to Int4 below, and the later + 1, within range; NaN and infinity are refused
    // as well.
    if (!std::isfinite(pix) || !std::isfinite(det) || std::fabs(pix) > 2.0e9 || std::fabs(det) > 2.0e9) return false;
    const Int4 d = static_cast<Int4>(std::trunc(det)), p = static_cast<Int4>(std::trunc(pix));
    std::vector<Double> P[2];
    for (Int4 k = 0; k < 2; ++k) {
        SearchInHeader sa(_ecm);
        if (!sa.SearchArray("XPOS", d + k)) return false;
        const std::vector<std::vector<UInt4> > arrays = sa.PutResults();
        if (arrays.empty() || arrays[0].empty() || arrays[0][0] >= _ecm->PutSize()) return false;
        ElementContainerArray* eca = _ecm->PutPointer(arrays[0][0]);
        if (eca == NULL) return false;
        SearchInHeader sp(eca);
        if (!sp.Search("YPOS", p + k)) return false;
        const std::vector<std::vector<UInt4> > hits = sp.PutResults();
        if (hits.empty() || hits[0].empty()) return false;
        const std::vector<UInt4>& hit = hits[0];
        std::ostringstream line;
        for (size_t q = 0; q < hit.size(); ++q) line << (q ? "-" : "") << hit[q];
        std::cout << "YPOS=" << line.str() << std::endl;
        // The last number of the first hit is used as the pixel's index in its array.
        const UInt4 pixIndex = hit.back();
        if (pixIndex >= eca->PutSize()) return false;
        P[k] = Position(eca->PutPointer(pixIndex));
    }
    // The x coordinate changes sign here, unlike in SetIncidentBeamWithGravity.
    return _SetGravity(P[0], P[1], pix, det, g, -1.0);
}

// The arguments are ordered differently from the overload with three numbers, where pix comes
// first. This one also addresses pixels by index, through SetIncidentBeamWithGravity, and does not
// search XPOS or YPOS.
Bool ConvertToQspace::SetIncidentBeamWithGravityRPMT(Double g, Double lambda, Double det, Double pix) {
    return SetIncidentBeamWithGravity(pix - g * lambda * lambda, g, det);
}

// runNo and mode serve just to look up the file when path is empty. The beam is taken along z at
// height 0.
Bool ConvertToQspace::SetIncidentBeamWithGravityRPMTDetectInfo(UInt4 runNo, UInt4 mode, std::string path, Double g,
                                                             Double L2) {
    if (_ecm == NULL) return false;
    if (path.empty()) {
        VelkarisAnaEnvironReader env(runNo);
        if (!env._Status) return false;
        std::vector<std::string> files = env.PutParamFiles(runNo, mode, true);
        if (files.size() < 2) return false;
        path = files[1];
    }
    SASDetectorInfoEditorRPMT dr;
    if (!dr.Read(path)) return false;
    _BeamCenterY = 0.0;
    _Gravity = dr.PutIncidentGravityParam();
    _Beam.assign(3, 0.0);
    _Beam[2] = dr.PutL2();
    // A zero g or L2 means that the value read from the file is kept.
    if (g != 0.0) _Gravity = g;
    if (L2 != 0.0) _Beam[2] = L2;
    return true;
}

Bool ConvertToQspace::Execute() {
    if (_ecm == NULL) {
        VelkarisError(_MessageTag + "Execute >> no matrix is given");
        return false;
    }
    StringTools st;
    VelkarisMessage(_MessageTag + "Gravity parameter is set to " + st.DoubleToString(_Gravity));
    HeaderBase* mh = _ecm->PutHeaderPointer();
    // The old record goes first, so a run that fails below leaves the matrix unmarked, even if an
    // earlier run had succeeded.
    if (_CDP->_CheckProcess(mh, _ProcessTag, true)) _CDP->_RemoveProcess(mh, _ProcessTag, true);
    if (!_CDP->_CheckProcess(mh, "ConvertToPoint", true)) {
        std::cout << _MessageTag << "Execute : Data has never been done ConvertToPoint" << std::endl;
        return false;
    }
    std::vector<Double> beam;
    // A zero beam matters just in the straight case, because the gravity branch does not read the
    // vector.
    if (_Gravity == 0.0 && !Unit(_Beam[0], _Beam[1], _Beam[2], beam)) {
        VelkarisError(_MessageTag + "Execute >> the incident beam vector is zero");
        return false;
    }
    // Wave number times wavelength does not depend on the speed, so the two factors of the
    // converter multiply to 2 pi. At 4 Ang the wave number below is then about 1.571 per Ang.
    const Double twoPi = _UC->Vmm_msToK() * (_UC->VtoLambda() * 1000.0);
    Bool allPlaced = true;
    for (UInt4 i = 0; i < _ecm->PutSize(); ++i) {
        ElementContainerArray* eca = _ecm->PutPointer(i);
        if (eca == NULL) continue;
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec == NULL) continue;
            std::vector<Double> r;
            if (!SasReduction::PixelPosition(ec->PutHeaderPointer(), r)) {
                VelkarisError(_MessageTag + "Execute >> no PixelPosition in pixel " + st.UInt4ToString(j) +
                              " of array " + st.UInt4ToString(i));
                // The remaining pixels are still converted and keep their new Q vectors, but the
                // run returns false and is not recorded.
                allPlaced = false;
                continue;
            }
            const std::vector<Double>* lp = SasReduction::Vec(ec, "Lambda");
            if (lp == NULL) ec->Put("Lambda");  // the container's own "not registered" report
            const std::vector<Double> empty;
            const std::vector<Double>& lambda = lp != NULL ? *lp : empty;
            // Q gets one entry per Lambda entry. CalcAzimuthProfile expects one more than there
            // are values, so Lambda has to hold bin edges for it.
            const size_t n = lambda.size();
            std::vector<Double> qx(n), qy(n), qz(n);
            Double* px = qx.data();
            Double* py = qy.data();
            Double* pz = qz.data();
            const Double* lam = lambda.data();
            // Loops in vector lanes: the division by each wavelength is most
            // of the work.
            if (_Gravity == 0.0) {
                const Double len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
                // Unit vector of the beam minus that of the scattered path. For a beam along z and
                // a pixel at (3, 0, 4) this is (-0.6, 0, 0.2); a pixel on the beam gives Q = 0.
                const Double ux = beam[0] - r[0] / len, uy = beam[1] - r[1] / len, uz = beam[2] - r[2] / len;
#pragma omp simd
                for (size_t k = 0; k < n; ++k) {
                    const Double kk = twoPi / lam[k];
                    px[k] = kk * ux;
                    py[k] = kk * uy;
                    pz[k] = kk * uz;
                }
            } else {
                const Double h = _BeamCenterY, G = _Gravity, x0 = r[0], y0 = r[1], z0 = r[2];
#pragma omp simd
                for (size_t k = 0; k < n; ++k) {
                    const Double kk = twoPi / lam[k];
                    // The pixel height is taken relative to where the beam arrives at this
                    // wavelength. With h = 101, G = 2 and 2 Ang the beam is at 93, so a pixel at
                    // 100 counts as 7 above it.
                    const Double y = y0 - (h - G * lam[k] * lam[k]);
                    const Double len = std::sqrt(x0 * x0 + y * y + z0 * z0);
                    px[k] = kk * (0.0 - x0 / len);
                    py[k] = kk * (0.0 - y / len);
                    pz[k] = kk * (1.0 - z0 / len);
                }
            }
            // Qx stands for all three keys, which are added together. A repeated run finds them
            // and replaces the vectors instead of adding them again.
            if (ec->CheckKey("Qx") != 1) {
                ec->Add("Qx", std::move(qx), "1/Ang");
                ec->Add("Qy", std::move(qy), "1/Ang");
                ec->Add("Qz", std::move(qz), "1/Ang");
            } else {
                ec->Replace("Qx", qx);
                ec->Replace("Qy", qy);
                ec->Replace("Qz", qz);
            }
        }
    }
    if (!allPlaced) return false;
    _CDP->_AddProcess(mh, _ProcessTag);
    return true;
}
