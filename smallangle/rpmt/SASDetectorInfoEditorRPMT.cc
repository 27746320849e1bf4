/*
 * Keeps the sas/rpmt section of the detector information XML beside the sections handled by the
 * base editor. Reading goes from the parser in _DE into _instRPMT, setters change that structure,
 * and Write and OutXml put it back into the output tree. Beam centre and rotation angle are stored
 * apart and take effect at output, when _convPositionInfo rewrites the detector positions in _DE.
 * Most setters and getters depend on _instRPMT, which exists after a successful read and is gone
 * after Clear.
 */
#include "smallangle/rpmt/SASDetectorInfoEditorRPMT.hh"

#include "reduction/environment/VelkarisLogger.hh"

#include <cmath>
#include <cstdio>

// Nothing is read here, so _instRPMT stays null: SetChannelShift and SetIncidentGravityParam
// return false and the getters give 0 until Read succeeds.
SASDetectorInfoEditorRPMT::SASDetectorInfoEditorRPMT()
    : VelkarisDetectorInfoEditorNodrik(),
      _instRPMT(NULL),
      _MessageTagRPMT("SASDetectorInfoEditorRPMT::"),
      _stools(new StringTools()),
      _BeamCenterX(0.0),
      _BeamCenterY(0.0),
      _RotateAngle(0.0),
      _PixelSizeX(0.205),
      _PixelSizeY(0.207),
      _KeyRead(DetectorInfoEditorBase::KEY_READ_XML),
      _KeyWrite(DetectorInfoEditorBase::KEY_WRITE_XML) {}

SASDetectorInfoEditorRPMT::SASDetectorInfoEditorRPMT(std::string path, bool doSetInfoAsReader)
    : VelkarisDetectorInfoEditorNodrik(path, doSetInfoAsReader),
      _instRPMT(NULL),
      _MessageTagRPMT("SASDetectorInfoEditorRPMT::"),
      _stools(new StringTools()),
      _BeamCenterX(0.0),
      _BeamCenterY(0.0),
      _RotateAngle(0.0),
      _PixelSizeX(0.205),
      _PixelSizeY(0.207),
      _KeyRead(DetectorInfoEditorBase::KEY_READ_XML),
      _KeyWrite(DetectorInfoEditorBase::KEY_WRITE_XML) {
    // The base read the common sections (and built the reader tables when
    // asked); the section follows on success.
    if (_DE != NULL && _DE->_Status) ImportInstSASRPMTInfo();
}

// _DE itself is emptied but not deleted here.
SASDetectorInfoEditorRPMT::~SASDetectorInfoEditorRPMT() {
    delete _instRPMT;
    _instRPMT = NULL;
    if (_DE != NULL) {
        _DE->Clear(0);
        _DE->ClearReader(0);
    }
    delete _stools;
}

// Reading and writing share this path, so a saved section is found again by the next import.
std::string SASDetectorInfoEditorRPMT::_SectionPath() const {
    return DetectorInfoTagDefineBase::DINFO + "/" + DetectorInfoTagDefineBase::DINFO_INSTRINFO + "/" +
           DetectorInfoTagDefineSAS::DINFO_INSTRINFO_SASRPMT;
}

// The remembered positions belong to the information last converted; after a Read or Clear the
// same detector ids may stand for other data.
void SASDetectorInfoEditorRPMT::_ForgetConversion() {
    _SourcePositions.clear();
    _ConvertedPositions.clear();
}

Bool SASDetectorInfoEditorRPMT::Read(std::string path) {
    if (_DE == NULL) return false;
    if (!_DE->Read(path)) return _DE->_Status;
    _ForgetConversion();
    ImportInstSASRPMTInfo();
    _DE->_Status = true;
    return true;
}

void SASDetectorInfoEditorRPMT::ImportInstSASRPMTInfo() {
    // An existing structure is kept, so elements absent from the newly read file retain the values
    // of an earlier read or setter.
    if (_instRPMT == NULL) _instRPMT = new SASDetectorInfoInstRPMT();
    if (_DE == NULL || _DE->_parser == NULL) return;
    BoostXmlParser* p = _DE->_parser;
    const std::string section = _SectionPath();
    if (!p->hasPath(_KeyRead, section)) return;
    // The index in this list is the case number in the switch below: a new tag needs its place
    // here, the array size, the loop bound and a case.
    const std::string tags[9] = {SASTAG.DINFO_INSTRINFO_SASRPMT_NUMLINES, SASTAG.DINFO_INSTRINFO_SASRPMT_BINWIDTH,
                                 SASTAG.DINFO_INSTRINFO_SASRPMT_SIZEXCH,  SASTAG.DINFO_INSTRINFO_SASRPMT_SIZEYCH,
                                 SASTAG.DINFO_INSTRINFO_SASRPMT_XCHSHIFT, SASTAG.DINFO_INSTRINFO_SASRPMT_YCHSHIFT,
                                 SASTAG.DINFO_INSTRINFO_SASRPMT_PHRANGEX, SASTAG.DINFO_INSTRINFO_SASRPMT_PHRANGEY,
                                 SASTAG.DINFO_INSTRINFO_SASRPMT_IGRAVITYPARAM};
    for (int k = 0; k < 9; ++k) {
        const std::string path = section + "/" + tags[k];
        if (!p->hasPath(_KeyRead, path)) continue;
        const std::string text = p->PutContent(_KeyRead, path, "");
        // A missing or empty element leaves the present value.
        if (text.empty()) continue;
        switch (k) {
            case 0: {
                // The converter's window arithmetic and channel tables are
                // sized by it: an absurd count is refused.
                const UInt4 n = _stools->StringToUInt4(text);
                if (n > 65536)
                    VelkarisError(_MessageTagRPMT + "ImportInstSASRPMTInfo : numOfLines is above 65536: " + text);
                else
                    _instRPMT->numOfLines = n;
                break;
            }
            case 1: {
                const UInt4 w = _stools->StringToUInt4(text);
                // RPMTDataConverter divides by the bin width, so 0 is refused and the former value
                // stays.
                if (w == 0)
                    VelkarisError(_MessageTagRPMT + "ImportInstSASRPMTInfo : binWidth must not be 0");
                else
                    _instRPMT->binWidth = w;
                break;
            }
            case 2: _instRPMT->sizeXch = _stools->StringToUInt4(text); break;
            case 3: _instRPMT->sizeYch = _stools->StringToUInt4(text); break;
            case 4: _instRPMT->XchShift = _stools->StringToInt4(text); break;
            case 5: _instRPMT->YchShift = _stools->StringToInt4(text); break;
            case 6:
            case 7: {
                const std::vector<std::string> v = _stools->SplitString(text, ",", true);
                // "128,1024" gives the range 128 to 1024; text that does not split into two parts
                // leaves the range as it was.
                if (v.size() != 2) break;
                std::pair<UInt4, UInt4>& r = (k == 6) ? _instRPMT->PHRangeX : _instRPMT->PHRangeY;
                r.first = _stools->StringToUInt4(v[0]);
                r.second = _stools->StringToUInt4(v[1]);
                break;
            }
            // Index 8, the gravity parameter.
            default: _instRPMT->incidentGravityParam = _stools->StringToDouble(text); break;
        }
    }
}

// Turns the stored positions about the beam centre. It starts from the remembered source
// positions, so output can be made repeatedly: with an angle of 5 degrees, Write followed by
// OutXml gives 5 degrees both times, not 10.
Bool SASDetectorInfoEditorRPMT::_convPositionInfo() {
    if (_DE == NULL) return true;
    const std::vector<UInt4> ids = _DE->PutPositionInfoDetIdList();
    if (ids.empty()) return true;
    // Where the stored parameters are still what the last conversion wrote,
    // the source is what was there before it; anything else was read or set
    // since and is the new source.
    std::vector<std::vector<Double> > source(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        const std::vector<Double> now = _DE->PutPositionInfoParams(ids[i]);
        std::map<UInt4, std::vector<Double> >::const_iterator c = _ConvertedPositions.find(ids[i]);
        if (c != _ConvertedPositions.end() && c->second == now)
            source[i] = _SourcePositions[ids[i]];
        else
            source[i] = now;
    }
    // Both maps are rebuilt, which drops ids that are no longer in the list.
    _SourcePositions.clear();
    _ConvertedPositions.clear();
    for (size_t i = 0; i < ids.size(); ++i) _SourcePositions[ids[i]] = source[i];

    const UInt4 nx = _instRPMT == NULL ? 0 : _instRPMT->sizeXch;
    const UInt4 ny = _instRPMT == NULL ? 0 : _instRPMT->sizeYch;
    // Back at centre 0,0 and angle 0, the source positions themselves are stored again. A beam
    // centre with angle 0 turns nothing, yet the positions are still spaced evenly from the first
    // one.
    const bool identity = _BeamCenterX == 0.0 && _BeamCenterY == 0.0 && _RotateAngle == 0.0;
    // Fewer than two channels give no step between first and last.
    const bool unusable = nx < 2 || ny < 2 || source.front().size() < 5 || source.back().size() < 2;
    std::vector<std::vector<Double> > out = source;
    if (!identity && !unusable) {
        const Double th = _RotateAngle / 180.0 * M_PI;
        const Double c = std::cos(th), s = std::sin(th);
        // Pivot of the rotation: the beam centre in pixels, counted from the middle of the
        // detector and scaled by the pixel size. With 304 channels and a centre of 162, px is
        // 0.205 * 10 = 2.05.
        const Double px = _PixelSizeX * (_BeamCenterX - 0.5 * nx);
        const Double py = _PixelSizeY * (_BeamCenterY - 0.5 * ny);
        const std::vector<Double>& first = source.front();
        const std::vector<Double>& last = source.back();
        // Shift to the pivot, turn, shift back. About a pivot at 0,0 an angle of 90 degrees takes
        // the point (1, 0) to (0, 1).
        const Double fx = px + (first[0] - px) * c - (first[1] - py) * s;
        const Double fy = py + (first[0] - px) * s + (first[1] - py) * c;
        const Double lx = px + (last[0] - px) * c - (last[1] - py) * s;
        const Double ly = py + (last[0] - px) * s + (last[1] - py) * c;
        // n channels have n - 1 steps between the first and the last, hence 303 for 304. When nx
        // and ny equal the number of ids, the last id lands on (lx, ly).
        const Double sx = (lx - fx) / static_cast<Double>(nx - 1);
        const Double sy = (ly - fy) / static_cast<Double>(ny - 1);
        // Elements 3 and 4 are turned without the pivot, as a direction is, and the result from
        // the first id serves for all of them.
        const Double dx = first[3] * c - first[4] * s;
        const Double dy = first[3] * s + first[4] * c;
        for (size_t i = 0; i < out.size(); ++i) {
            // Short parameter lists keep their source values. In the others, element 2 and those
            // after element 4 are left alone.
            if (out[i].size() < 5) continue;
            out[i][0] = fx + static_cast<Double>(i) * sx;
            out[i][1] = fy + static_cast<Double>(i) * sy;
            out[i][3] = dx;
            out[i][4] = dy;
        }
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        if (out[i] != _DE->PutPositionInfoParams(ids[i])) _DE->SetPositionInfo(ids[i], 1, out[i]);
        // Read back instead of copied from out, so the next call compares against the form in
        // which _DE holds the values.
        _ConvertedPositions[ids[i]] = _DE->PutPositionInfoParams(ids[i]);
    }
    return true;
}

Bool SASDetectorInfoEditorRPMT::_makeOutputXmlSASRPMTInfo() {
    if (_DE == NULL) return false;
    // Comes before _DE builds its output, which is to contain the converted positions.
    _convPositionInfo();
    if (!_DE->_makeOutputXmlNodrik()) return false;
    // Without the section, the output holds what the base editor wrote and still counts as a
    // success.
    if (_instRPMT == NULL) return true;
    BoostXmlParser* p = _DE->_parser;
    const std::string section = _SectionPath() + "/";
    const SASDetectorInfoInstRPMT& r = *_instRPMT;
    char g[64];
    // std::to_string would stop at six decimals and turn 0.0000012345 into 0.000001; ten decimals
    // keep it.
    std::snprintf(g, sizeof(g), "%.10f", r.incidentGravityParam);
    p->AddElement(_KeyWrite, section + SASTAG.DINFO_INSTRINFO_SASRPMT_NUMLINES, std::to_string(r.numOfLines));
    p->AddElement(_KeyWrite, section + SASTAG.DINFO_INSTRINFO_SASRPMT_BINWIDTH, std::to_string(r.binWidth));
    p->AddElement(_KeyWrite, section + SASTAG.DINFO_INSTRINFO_SASRPMT_SIZEXCH, std::to_string(r.sizeXch));
    p->AddElement(_KeyWrite, section + SASTAG.DINFO_INSTRINFO_SASRPMT_SIZEYCH, std::to_string(r.sizeYch));
    p->AddElement(_KeyWrite, section + SASTAG.DINFO_INSTRINFO_SASRPMT_XCHSHIFT, std::to_string(r.XchShift));
    p->AddElement(_KeyWrite, section + SASTAG.DINFO_INSTRINFO_SASRPMT_YCHSHIFT, std::to_string(r.YchShift));
    // Joined by a comma, the form that ImportInstSASRPMTInfo splits again.
    p->AddElement(_KeyWrite, section + SASTAG.DINFO_INSTRINFO_SASRPMT_PHRANGEX,
                  std::to_string(r.PHRangeX.first) + "," + std::to_string(r.PHRangeX.second));
    p->AddElement(_KeyWrite, section + SASTAG.DINFO_INSTRINFO_SASRPMT_PHRANGEY,
                  std::to_string(r.PHRangeY.first) + "," + std::to_string(r.PHRangeY.second));
    p->AddElement(_KeyWrite, section + SASTAG.DINFO_INSTRINFO_SASRPMT_IGRAVITYPARAM, std::string(g));
    return true;
}

Bool SASDetectorInfoEditorRPMT::Write(std::string path) {
    if (!_makeOutputXmlSASRPMTInfo()) {
        VelkarisError(_MessageTagRPMT + "Write : false to make output XML from given information. ");
        return false;
    }
    // _DE needs no test here, as the step above fails when it is null.
    if (!_DE->_parser->Save(_KeyWrite, path)) {
        VelkarisError(_MessageTagRPMT + "Write : failed to save file = " + path);
        return false;
    }
    return true;
}

// An empty string reports failure.
std::string SASDetectorInfoEditorRPMT::OutXml(bool indent) {
    if (!_makeOutputXmlSASRPMTInfo()) {
        VelkarisError(_MessageTagRPMT + "OutXml : false to make output XML from given information. ");
        return "";
    }
    return _DE->_parser->OutToString(_KeyWrite, "", indent);
}

// kind is passed on to _DE; the section and the remembered positions are dropped whatever its
// value.
void SASDetectorInfoEditorRPMT::Clear(UInt4 kind) {
    delete _instRPMT;
    _instRPMT = NULL;
    _ForgetConversion();
    if (_DE != NULL) _DE->Clear(kind);
}

void SASDetectorInfoEditorRPMT::Dump() {
    if (_DE != NULL) _DE->Dump(DetectorInfoEditorBase::DUMP_ALL);
    if (_instRPMT != NULL) _instRPMT->Dump();
}

// Changes the section held here; a file gets the new shift with the next Write.
Bool SASDetectorInfoEditorRPMT::SetChannelShift(Int4 x, Int4 y) {
    if (_instRPMT == NULL) return false;
    _instRPMT->XchShift = x;
    _instRPMT->YchShift = y;
    return true;
}

Bool SASDetectorInfoEditorRPMT::SetBeamCenterPixel(Double x, Double y) {
    // The smaller of the two decides, so one negative coordinate refuses both and the old centre
    // stays.
    if (std::min(x, y) < 0.0) return false;
    _BeamCenterX = x;
    _BeamCenterY = y;
    return true;
}

// Any angle is taken. It replaces the previous one instead of adding to it, and the positions move
// at the next output.
Bool SASDetectorInfoEditorRPMT::SetRotateAngle(Double degrees) {
    _RotateAngle = degrees;
    return true;
}

Bool SASDetectorInfoEditorRPMT::SetIncidentGravityParam(Double g) {
    if (_instRPMT == NULL) return false;
    _instRPMT->incidentGravityParam = g;
    return true;
}

// A result of 0 from these getters can mean a missing section as well as a stored 0.
UInt4 SASDetectorInfoEditorRPMT::PutNumOfLines() { return _instRPMT == NULL ? 0 : _instRPMT->numOfLines; }
UInt4 SASDetectorInfoEditorRPMT::PutBinWidth() { return _instRPMT == NULL ? 0 : _instRPMT->binWidth; }
UInt4 SASDetectorInfoEditorRPMT::PutSizeXch() { return _instRPMT == NULL ? 0 : _instRPMT->sizeXch; }
UInt4 SASDetectorInfoEditorRPMT::PutSizeYch() { return _instRPMT == NULL ? 0 : _instRPMT->sizeYch; }
Int4 SASDetectorInfoEditorRPMT::PutXchShift() { return _instRPMT == NULL ? 0 : _instRPMT->XchShift; }
Int4 SASDetectorInfoEditorRPMT::PutYchShift() { return _instRPMT == NULL ? 0 : _instRPMT->YchShift; }

std::pair<UInt4, UInt4> SASDetectorInfoEditorRPMT::PutPHRangeX() {
    return _instRPMT == NULL ? std::make_pair(0u, 0u) : _instRPMT->PHRangeX;
}

std::pair<UInt4, UInt4> SASDetectorInfoEditorRPMT::PutPHRangeY() {
    return _instRPMT == NULL ? std::make_pair(0u, 0u) : _instRPMT->PHRangeY;
}

// 0 without a section, which in RPMTSetMaskBy2theta leaves the cone centred on the undeflected
// beam.
Double SASDetectorInfoEditorRPMT::PutIncidentGravityParam() {
    return _instRPMT == NULL ? 0.0 : _instRPMT->incidentGravityParam;
}

Double SASDetectorInfoEditorRPMT::PutL2() {
    // The distance comes from _DE, but it is given out just when the section exists too.
    if (_instRPMT == NULL) return 0.0;
    if (!_CheckDEStatus("PutInstTypicalL2")) return 0.0;
    return _DE->PutInstTypicalL2();
}
