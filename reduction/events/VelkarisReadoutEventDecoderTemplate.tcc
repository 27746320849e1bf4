// Members of VelkarisReadoutEventDecoderTemplate; included by its header.
#include <algorithm>
#include <cmath>

#define VELKARIS_READOUT_TEMPLATE template <class WiringEditor, class DetectorEditor>
#define VELKARIS_READOUT VelkarisReadoutEventDecoderTemplate<WiringEditor, DetectorEditor>

namespace velkaris_readout {
// Texts of the per-record lines, by kind.
inline std::vector<std::string> RecordLineTexts() {
    std::vector<std::string> t;
    t.push_back("[solveni 160208] this is unknown event");
    t.push_back("[solveni160208] _prevT0Event[_EventSize*ThNum+0]!=0x00");
    t.push_back("[solveni 160208] pixel_info=NULL ");
    t.push_back("DecodeEventData >>> VETO signal ");
    return t;
}
}  // namespace velkaris_readout

VELKARIS_READOUT_TEMPLATE
VELKARIS_READOUT::VelkarisReadoutEventDecoderTemplate()
    : VelkarisNeutronEventDecoderBase(),
      _MessageTagTemplate("VelkarisReadoutEventDecoderTemplate >> "),
      _wirInfo(NULL),
      _detInfo(NULL),
      _wirDict(NULL),
      _isRequiredPosiInfo(true),
      _isSetFrameBoundary(false),
      _LineTag("VelkarisReadoutEventDecoderTemplate >> "),
      _isWiringDictionaryLent(false),
      _RecordLines(velkaris_readout::RecordLineTexts()) {
    _EventSize = 8;
    _HeaderT0Event = 0;
    _HeaderClockEvent = 0;
    _HeaderNeutronEvent = 0;
    // The base made the slots (at least two) for 8-byte records; a format
    // with smaller records uses the first bytes of each.
    SetNumOfThreadSlots(VelkarisGetNumOfMulTh());
    for (UInt4 t = 0; t < PutNumOfThreadSlots(); ++t) _ClearPrevT0Slot(t);
}

VELKARIS_READOUT_TEMPLATE
VELKARIS_READOUT::~VelkarisReadoutEventDecoderTemplate() {
    // Lines left out since the last module are not lost silently.
    ReportLeftOutWarnings();
    Clear();
    _DeleteEditors();
}

VELKARIS_READOUT_TEMPLATE
void VELKARIS_READOUT::_DeleteEditors() {
    if (!_isWiringDictionaryLent) delete _wirDict;
    delete _wirInfo;
    delete _detInfo;
    _wirInfo = NULL;
    _detInfo = NULL;
    _wirDict = NULL;
}

VELKARIS_READOUT_TEMPLATE
void VELKARIS_READOUT::Clear() {
    for (size_t i = 0; i < _pixelPositionVect.size(); ++i) delete _pixelPositionVect[i];
    _pixelPositionVect.clear();
    _pixelSolidAngleVect.clear();
}

// ---- set-up ---------------------------------------------------------------------

VELKARIS_READOUT_TEMPLATE
Int4 VELKARIS_READOUT::SetParametersFromFiles(std::string wiringFile, std::string detectorFile) {
    _DeleteEditors();
    _wirInfo = new WiringEditor(wiringFile, true);
    _detInfo = new DetectorEditor(detectorFile, true);
    _wirDict = _isWiringDictionaryLent ? _wirInfo->PutConversionDictionary() : new WiringInfoConversionDictionary();
    if (!_wirInfo->_Status || !_detInfo->_Status) {
        VelkarisError(_MessageTagTemplate + "SetParametersFromFilesBase fails. ");
        _DeleteEditors();
        // Geometry of earlier files must not outlive them.
        Clear();
        _isSetFrameBoundary = false;
        return -1;
    }
    VelkarisMessage(_MessageTagTemplate + "SetParametersFromFilesBase finished successfully. ");

    if (_isRequiredPosiInfo) {
        CalcPixelPosition();
        _wirDict->SetPixelPosition(_pixelPositionVect);
    } else {
        Clear();
        const UInt4 maxId = _wirInfo->MaxPixelId;
        std::vector<std::vector<Double>*> none;
        if (maxId != 0xFFFFFFFFu) none.assign(static_cast<size_t>(maxId) + 1, NULL);
        _wirDict->SetPixelPosition(none);
    }
    _wirDict->SetTimeFocusingParam(_detInfo->PutTfp());
    _wirDict->SetL1(_detInfo->PutInstL1());
    const std::vector<Double> sample = _detInfo->PutInstSamplePosition();
    if (sample.size() >= 3) _wirDict->SetSamplePosition(sample[0], sample[1], sample[2]);

    _instCode = _wirInfo->InstCode;

    const VelkarisFrameBoundaryInfo& frame = _wirInfo->FrameBoundaryInfo;
    _isSetFrameBoundary = false;
    if (frame.frameNo != 0) {
        if (!_wirDict->SetFrameBoundaryInfoList(frame.frameNo, frame.boundaryValue, frame.boundaryType)) {
            VelkarisError(_MessageTagTemplate + "SetParameterFromFilesBase >> SetFrameBounadryInfoList failed");
            _DeleteEditors();
            Clear();
            return -1;
        }
        _isSetFrameBoundary = true;
    }
    return 0;
}

// ---- decoding ---------------------------------------------------------------------

VELKARIS_READOUT_TEMPLATE
inline UInt4 VELKARIS_READOUT::_DecodeNeutron(UInt4 daqId, UInt4 moduleNo, UInt4 x, UInt4 y, Double tofCount,
                                              UInt4* pixelId, Double* tof, std::vector<Double>* frameOffsets,
                                              bool* noModule) {
    if (_FastDepth == 0 || daqId >= _FastNumOfDaq || moduleNo >= _FastNumOfModules)
        return _DecodeNeutronPlain(daqId, moduleNo, x, y, tofCount, pixelId, tof, frameOffsets, noModule);
    const FastModule& m = _FastModules[daqId * _FastNumOfModules + moduleNo];
    if (m.state != kFastTable) {
        if (m.state == kFastPlain)
            return _DecodeNeutronPlain(daqId, moduleNo, x, y, tofCount, pixelId, tof, frameOffsets, noModule);
        *tof = tofCount;
        if (m.state == kFastNoModule) *noModule = true;
        return 0;
    }
    Double t = tofCount;
    *tof = t;
    if (x >= m.width || y >= m.height) return 0;
    const UInt4 p = _FastPixelOf[m.first + static_cast<size_t>(x) * m.height + y];
    if (p == kFastNoPixel) return 0;
    *pixelId = p;
    // t is never -0, so adding the 0 of a pixel without offset keeps it.
    t += _FastTofOffset[p];
    if (_isSetFrameBoundary) _FrameCorrection(p, t, frameOffsets);
    *tof = t;
    return _isNeutronEvent;
}

VELKARIS_READOUT_TEMPLATE
UInt4 VELKARIS_READOUT::_FindPixel(const std::vector<std::vector<Int4>*>& mod, UInt4 x, UInt4 y,
                                   UInt4* pixelId) const {
    for (const std::vector<Int4>* e : mod) {
        // One-dimensional entries have no axes, and a detector without a head
        // pixel id has no pixels.
        if (e == NULL || e->size() < 8) continue;
        const std::vector<Int4>& E = *e;
        if (E[1] < 0 || E[2] < 0) continue;
        const Int8 dx = static_cast<Int8>(x) - E[4];
        const Int8 dy = static_cast<Int8>(y) - E[6];
        if (dx < 0 || dx >= E[5] || dy < 0 || dy >= E[7]) continue;
        const Int8 local = dx * E[7] + dy;
        const Int8 p = E[2] + local;
        // A pixel beyond the detector's pixel count or the wiring's largest
        // pixel id has no histogram: dropped, never looked up.
        if (local >= E[3] || p > static_cast<Int8>(_wirInfo->MaxPixelId)) return 0;
        *pixelId = static_cast<UInt4>(p);
        return 1;
    }
    return 0;
}

VELKARIS_READOUT_TEMPLATE
UInt4 VELKARIS_READOUT::_DecodeNeutronPlain(UInt4 daqId, UInt4 moduleNo, UInt4 x, UInt4 y, Double tofCount,
                                            UInt4* pixelId, Double* tof, std::vector<Double>* frameOffsets,
                                            bool* noModule) {
    Double t = tofCount;
    *tof = t;
    if (_wirInfo == NULL || _wirInfo->PixelInfoStore == NULL) return 0;
    const std::vector<std::vector<std::vector<std::vector<Int4>*>*>*>& store = *_wirInfo->PixelInfoStore;
    const std::vector<std::vector<std::vector<Int4>*>*>* daq = store.at(daqId);
    if (daq == NULL) return 0;
    const std::vector<std::vector<Int4>*>* mod = daq->at(moduleNo);
    if (mod == NULL) {
        *noModule = true;
        return 0;
    }
    UInt4 found = 0;
    if (_FindPixel(*mod, x, y, &found) == 0) return 0;
    const UInt4 p = found;
    *pixelId = p;
    const std::vector<std::vector<Double>*>& tofBins = _wirInfo->TofBinInfoList;
    if (p < tofBins.size() && tofBins[p] != NULL && tofBins[p]->size() >= 2) {
        t += (*tofBins[p])[1];
        *tof = t;
    }
    if (_isSetFrameBoundary) {
        _FrameCorrection(p, t, frameOffsets);
        *tof = t;
    }
    return _isNeutronEvent;
}

VELKARIS_READOUT_TEMPLATE
void VELKARIS_READOUT::FinishDecoding() {
    if (_FastDepth == 0 || --_FastDepth != 0) return;
    std::vector<FastModule>().swap(_FastModules);
    std::vector<UInt4>().swap(_FastPixelOf);
    std::vector<Double>().swap(_FastTofOffset);
    _FastNumOfDaq = _FastNumOfModules = 0;
}

VELKARIS_READOUT_TEMPLATE
void VELKARIS_READOUT::_MakeFastTables() {
    _FastModules.clear();
    _FastPixelOf.clear();
    _FastTofOffset.clear();
    _FastNumOfDaq = _FastNumOfModules = 0;
    if (_wirInfo == NULL || _wirInfo->PixelInfoStore == NULL) return;
    const std::vector<std::vector<std::vector<std::vector<Int4>*>*>*>& store = *_wirInfo->PixelInfoStore;
    // Unreasonable tables stay with the plain path rather than a huge copy.
    const size_t kMaxEntries = size_t(1) << 24;
    const UInt4 maxPixel = _wirInfo->MaxPixelId;
    if (maxPixel >= kMaxEntries) return;
    size_t modules = 0;
    for (size_t d = 0; d < store.size(); ++d)
        if (store[d] != NULL) modules = std::max(modules, store[d]->size());
    if (store.empty() || modules == 0 || store.size() * modules > (size_t(1) << 20)) return;

    std::vector<FastModule> fm(store.size() * modules);
    std::vector<UInt4> pixelOf;
    for (size_t d = 0; d < store.size(); ++d) {
        for (size_t m = 0; m < modules; ++m) {
            FastModule& f = fm[d * modules + m];
            f.state = kFastPlain;
            f.width = f.height = 0;
            f.first = 0;
            // A board or module beyond the tables throws on the plain path.
            if (store[d] == NULL) {
                f.state = kFastNoBoard;
                continue;
            }
            if (m >= store[d]->size()) continue;
            const std::vector<std::vector<Int4>*>* mod = (*store[d])[m];
            if (mod == NULL) {
                f.state = kFastNoModule;
                continue;
            }
            // No entry reaches beyond the highest end of the entries' axes.
            Int8 w = 0, h = 0;
            for (const std::vector<Int4>* e : *mod) {
                if (e == NULL || e->size() < 8) continue;
                w = std::max(w, static_cast<Int8>((*e)[4]) + (*e)[5]);
                h = std::max(h, static_cast<Int8>((*e)[6]) + (*e)[7]);
            }
            w = std::max<Int8>(w, 0);
            h = std::max<Int8>(h, 0);
            if (w * h > static_cast<Int8>(kMaxEntries) ||
                pixelOf.size() + static_cast<size_t>(w * h) > kMaxEntries)
                continue;
            f.state = kFastTable;
            f.width = static_cast<UInt4>(w);
            f.height = static_cast<UInt4>(h);
            f.first = pixelOf.size();
            pixelOf.resize(pixelOf.size() + static_cast<size_t>(w * h), kFastNoPixel);
            for (UInt4 x = 0; x < f.width; ++x)
                for (UInt4 y = 0; y < f.height; ++y) {
                    UInt4 p = 0;
                    if (_FindPixel(*mod, x, y, &p) != 0) pixelOf[f.first + static_cast<size_t>(x) * f.height + y] = p;
                }
        }
    }
    std::vector<Double> offset(static_cast<size_t>(maxPixel) + 1, 0.0);
    const std::vector<std::vector<Double>*>& tofBins = _wirInfo->TofBinInfoList;
    for (size_t p = 0; p < offset.size() && p < tofBins.size(); ++p)
        if (tofBins[p] != NULL && tofBins[p]->size() >= 2) offset[p] = (*tofBins[p])[1];
    _FastModules.swap(fm);
    _FastPixelOf.swap(pixelOf);
    _FastTofOffset.swap(offset);
    _FastNumOfDaq = store.size();
    _FastNumOfModules = modules;
}

VELKARIS_READOUT_TEMPLATE
void VELKARIS_READOUT::_FrameCorrection(UInt4 pixelId, Double& tof, std::vector<Double>* frameOffsets) const {
    const std::vector<std::pair<UInt4, Double>*>& list = _wirDict->FrameBoundaryInfoList;
    // A pixel without a boundary, or with one the dictionary found unusable
    // (frame number 0), keeps its time of flight.
    if (pixelId >= list.size() || list[pixelId] == NULL) return;
    const Int8 K = static_cast<Int8>(list[pixelId]->first);
    const Double L = list[pixelId]->second;
    Int8 k;
    if (tof < L) {
        k = K - 1;
    } else if (tof < L + _MicroSec_Par_Frame) {
        k = K - 2;
    } else {
        return;
    }
    if (k < 0) return;
    if (frameOffsets == NULL || static_cast<size_t>(k) >= frameOffsets->size()) {
        throw std::out_of_range("VelkarisReadoutEventDecoderTemplate::DecodeEventData : frame offset index");
    }
    // A negative offset (no earlier pulse known) leaves the time as it is;
    // the event still counts.
    const Double o = (*frameOffsets)[static_cast<size_t>(k)];
    if (o >= 0.0) tof += o;
}

// ---- pixel tables ------------------------------------------------------------------

VELKARIS_READOUT_TEMPLATE
std::vector<UInt4> VELKARIS_READOUT::PutPixelIdList(bool selector) {
    std::vector<UInt4> ids;
    if (_wirInfo == NULL || _wirInfo->PixelConvTable == NULL) return ids;
    const std::vector<std::vector<Int4>*>& table = *_wirInfo->PixelConvTable;
    const size_t which = selector ? 1 : 0;
    for (size_t i = 0; i < table.size(); ++i) {
        const std::vector<Int4>* e = table[i];
        if (e != NULL && e->size() > which && (*e)[which] != -1) ids.push_back(static_cast<UInt4>(i));
    }
    return ids;
}

VELKARIS_READOUT_TEMPLATE
UInt4 VELKARIS_READOUT::ConvertPixelIdToDetId(UInt4 pixelId) {
    if (_wirInfo == NULL || _wirInfo->PixelConvTable == NULL) return 0xFFFFFFFFu;
    const std::vector<std::vector<Int4>*>& table = *_wirInfo->PixelConvTable;
    if (pixelId >= table.size() || table[pixelId] == NULL || table[pixelId]->size() < 3) return 0xFFFFFFFFu;
    return static_cast<UInt4>((*table[pixelId])[2]);
}

// ---- bins, axes and masks ------------------------------------------------------------

VELKARIS_READOUT_TEMPLATE
bool VELKARIS_READOUT::_NotReady(const char* op) {
    if (_wirDict != NULL) return false;
    VelkarisError(_MessageTagTemplate + op + " > have not executed SetParametersFromFiles() yet.");
    return true;
}

VELKARIS_READOUT_TEMPLATE
std::vector<Double> VELKARIS_READOUT::PutHistBin(UInt4 pixelId) {
    if (_NotReady("PutHistBin")) return std::vector<Double>();
    const std::vector<std::vector<Double>*>& info = _wirInfo->TofBinInfoList;
    const std::vector<Double>* e = pixelId < info.size() ? info[pixelId] : NULL;
    if (e == NULL || e->empty()) {
        VelkarisError(_MessageTagTemplate + "PutHistBin : TofBinInfo[pixelId]=NULL : pixel_id=" +
                      stools->UInt4ToString(pixelId));
        return std::vector<Double>();
    }
    const UInt4 patId = _TruncToUInt4((*e)[0]);
    const std::vector<VelkarisTofBinPattern*>& patterns = _wirInfo->TofBinPtnInfo;
    const VelkarisTofBinPattern* pat = patId < patterns.size() ? patterns[patId] : NULL;
    if (pat == NULL) {
        VelkarisError(_MessageTagTemplate + "PutHistBin : TofBinPtnInfo[ tof_pat_id ]=NULL : pat_id=" +
                      stools->UInt4ToString(patId));
        return std::vector<Double>();
    }
    return _wirDict->PutTofBin(pixelId, pat->type, pat->PatternVect);
}

VELKARIS_READOUT_TEMPLATE
Int4 VELKARIS_READOUT::PutTofBinType(UInt4 pixelId) {
    if (_wirInfo == NULL) return -1;
    const std::vector<std::vector<Double>*>& info = _wirInfo->TofBinInfoList;
    const std::vector<Double>* e = pixelId < info.size() ? info[pixelId] : NULL;
    if (e == NULL || e->empty()) {
        VelkarisError(_MessageTagTemplate + "PutTofBinType > TofBInInfoList is NULL pixid=" +
                      stools->UInt4ToString(pixelId));
        return -1;
    }
    const UInt4 patId = _TruncToUInt4((*e)[0]);
    const std::vector<VelkarisTofBinPattern*>& patterns = _wirInfo->TofBinPtnInfo;
    if (patId >= patterns.size() || patterns[patId] == NULL) {
        VelkarisError(_MessageTagTemplate + "PutTofBinType > TofBInInfo is NULL tof_pat_id=" +
                      stools->UInt4ToString(patId));
        return -1;
    }
    return patterns[patId]->type;
}

VELKARIS_READOUT_TEMPLATE
std::vector<Double> VELKARIS_READOUT::PutXaxis() {
    if (_NotReady("PutXaxis")) return std::vector<Double>();
    return _wirDict->PutXaxis();
}

VELKARIS_READOUT_TEMPLATE
std::vector<Double> VELKARIS_READOUT::PutLambda(UInt4 pixelId) {
    if (_NotReady("PutLambda")) return std::vector<Double>();
    return _wirDict->PutLambda(pixelId);
}

VELKARIS_READOUT_TEMPLATE
std::pair<std::string, std::string> VELKARIS_READOUT::PutXLabel(Int4 convType) {
    if (_NotReady("PutXLabel")) return std::make_pair(std::string("None"), std::string("None"));
    return _wirDict->PutXLabel(convType);
}

VELKARIS_READOUT_TEMPLATE
std::pair<std::string, std::string> VELKARIS_READOUT::PutYLabel(Int4 convType) {
    if (_NotReady("PutYLabel")) return std::make_pair(std::string("None"), std::string("None"));
    return _wirDict->PutYLabel(convType);
}

VELKARIS_READOUT_TEMPLATE
std::pair<std::string, std::string> VELKARIS_READOUT::PutELabel(Int4 convType) {
    if (_NotReady("PutELabel")) return std::make_pair(std::string("None"), std::string("None"));
    return _wirDict->PutELabel(convType);
}

VELKARIS_READOUT_TEMPLATE
bool VELKARIS_READOUT::isReverseAxis(Int4 convType) {
    if (_NotReady("isReverseAxis")) return false;
    return _wirDict->isReverseXaxis(convType);
}

VELKARIS_READOUT_TEMPLATE
bool VELKARIS_READOUT::isValidConvType(Int4 convType) {
    if (_NotReady("isValidConvType")) return false;
    return _wirDict->isValidConvType(convType);
}

VELKARIS_READOUT_TEMPLATE
bool VELKARIS_READOUT::SetTofOriginShift(UInt4 type) {
    if (_NotReady("SetTofOriginShift")) return false;
    return _wirDict->SetTofShift(type);
}

VELKARIS_READOUT_TEMPLATE
bool VELKARIS_READOUT::SetTofOriginShift(UInt4 type, std::vector<Double> params) {
    if (_wirDict == NULL) {
        VelkarisError(_MessageTagTemplate + " have not executed SetParametersFromFiles() yet.");
        return false;
    }
    return _wirDict->SetTofShift(type, params);
}

VELKARIS_READOUT_TEMPLATE
void VELKARIS_READOUT::SetMaskOnError(UInt4 pixelId, std::vector<Double>& bins, std::vector<Double>& errors) {
    if (_wirInfo == NULL || _wirInfo->TofMaskPtnInfo.empty()) return;
    const std::vector<std::vector<Double>*>& info = _wirInfo->TofBinInfoList;
    const std::vector<Double>* e = pixelId < info.size() ? info[pixelId] : NULL;
    if (e == NULL) {
        VelkarisError(_MessageTagTemplate + "SetMaskOnError : TofBinInfoList[pixelId]=NULL : pixel_id=" +
                      stools->UInt4ToString(pixelId));
        return;
    }
    if (e->size() < 3 || !((*e)[2] >= 0.0)) return;
    const std::vector<VelkarisTofMaskPattern*>& patterns = _wirInfo->TofMaskPtnInfo;
    if (!((*e)[2] < static_cast<Double>(patterns.size()))) return;
    const VelkarisTofMaskPattern* pat = patterns[static_cast<size_t>((*e)[2])];
    if (pat == NULL || pat->PatternVect.empty() || errors.empty()) return;
    const std::vector<std::pair<Double, Double> >& ranges = pat->PatternVect;
    for (size_t i = 0; i < errors.size() && i + 1 < bins.size(); ++i) {
        const Double lo = bins[i];
        const Double hi = bins[i + 1];
        bool masked = false;
        for (size_t r = 0; r < ranges.size() && !masked; ++r) {
            const Double a = ranges[r].first;
            const Double b = ranges[r].second;
            masked = (lo >= a && hi <= b) || (lo <= a && a <= hi) || (lo <= b && b <= hi);
        }
        if (!masked) continue;
        // An error already negative stays masked.
        const Double err = errors[i] == 0.0 ? 1e-30 : std::fabs(errors[i]);
        errors[i] = -err;
    }
}

// ---- geometry ------------------------------------------------------------------------

VELKARIS_READOUT_TEMPLATE
void VELKARIS_READOUT::_CalcReadout2dPixelPosition(const std::string& tag) {
    Clear();
    if (_wirInfo == NULL || _detInfo == NULL || _wirInfo->PixelInfoStore == NULL || _wirInfo->PixelInfoStore->empty()) {
        VelkarisError(tag + " not ready wiring info.");
        return;
    }
    for (const std::vector<std::vector<std::vector<Int4>*>*>* daq : *_wirInfo->PixelInfoStore) {
        if (daq == NULL) continue;
        for (const std::vector<std::vector<Int4>*>* mod : *daq) {
            if (mod == NULL) continue;
            for (const std::vector<Int4>* e : *mod) {
                // Detectors without axes, pixels or a head pixel id have
                // nothing to place.
                if (e == NULL || e->size() < 8 || (*e)[1] < 0 || (*e)[2] < 0 || (*e)[5] <= 0 || (*e)[7] <= 0) continue;
                const UInt4 d = static_cast<UInt4>((*e)[1]);
                const size_t h = static_cast<size_t>((*e)[2]);
                const UInt4 nx = static_cast<UInt4>((*e)[5]);
                const UInt4 ny = static_cast<UInt4>((*e)[7]);
                const size_t count = static_cast<size_t>(nx) * ny;
                if (_pixelPositionVect.size() < h + count) {
                    _pixelPositionVect.resize(h + count, NULL);
                    _pixelSolidAngleVect.resize(h + count, 0.0);
                }
                // Null entries: the editor makes the vectors it fills.
                std::vector<std::vector<Double>*> vecs(count, NULL);
                if (!_detInfo->CalcReadout2dPixelPosition(d, nx, ny, &vecs)) {
                    for (std::vector<Double>* v : vecs) delete v;
                    continue;
                }
                const std::vector<Double> angles = _detInfo->CalcReadout2dPixelSolidAngle(d, nx, ny, &vecs);
                // The detector information lists pixels x-fastest (k = nx py +
                // px); the pixel ids run y-fastest (px ny + py).
                for (size_t k = 0; k < count; ++k) {
                    const size_t px = k % nx;
                    const size_t py = k / nx;
                    const size_t pixel = h + px * ny + py;
                    delete _pixelPositionVect[pixel];
                    _pixelPositionVect[pixel] = vecs[k];
                    vecs[k] = NULL;
                    _pixelSolidAngleVect[pixel] = k < angles.size() ? angles[k] : 0.0;
                }
            }
        }
    }
}

VELKARIS_READOUT_TEMPLATE
std::vector<Double> VELKARIS_READOUT::PutPixelPosition(UInt4 pixelId) {
    if (pixelId >= _pixelPositionVect.size()) return std::vector<Double>();
    const std::vector<Double>* p = _pixelPositionVect[pixelId];
    if (p == NULL || p->size() < 3) return std::vector<Double>();
    return std::vector<Double>(p->begin(), p->begin() + 3);
}

VELKARIS_READOUT_TEMPLATE
std::vector<Double> VELKARIS_READOUT::PutTypicalPixelSize(UInt4 detId) {
    std::vector<Double> size;
    if (_detInfo == NULL || _wirInfo == NULL) return size;
    std::vector<Double> p = _detInfo->PutPositionInfoParams(detId);
    if (detId == 0 && p.empty() && _detInfo->PosiInfo != NULL) {
        const size_t entries = _detInfo->PosiInfo->position_list.size();
        for (size_t i = 0; i < entries && p.empty(); ++i) p = _detInfo->PutPositionInfoParams(static_cast<UInt4>(i));
    }
    if (p.size() < 8) return size;
    // No pixels of detector 0 leaves the size unknown rather than infinite.
    const UInt4 n = _wirInfo->PutNumOfPixelForDet(0);
    if (n == 0) return size;
    size.push_back(std::sqrt(p[3] * p[3] + p[4] * p[4] + p[5] * p[5]) / static_cast<Double>(n));
    size.push_back(p[7]);
    size.push_back(p[7]);
    return size;
}

#undef VELKARIS_READOUT_TEMPLATE
#undef VELKARIS_READOUT
