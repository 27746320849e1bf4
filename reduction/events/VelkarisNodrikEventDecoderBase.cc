/*
 * Turns raw 8-byte event records into pixel ids and times of flight using a wiring and a detector
 * description, and answers the converters' questions about bins, labels, masks, background regions
 * and geometry from the same tables. SetParametersFromFiles builds both editors and fetches the
 * dictionary from the wiring editor; after a failure all three pointers are null, which the
 * accessors check. A neutron record leads from board, module and tube number to a position index,
 * then to a pixel id, and last come the TOF offset and the frame correction. PrepareDecoding and
 * FinishDecoding bracket a counting pass with flat table copies; cases these copies cannot settle
 * stay with the plain path.
 */
#include "reduction/events/VelkarisNodrikEventDecoderBase.hh"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {
// Kinds of the per-record warnings, in the order of their texts.
enum { WARN_MODULE_NO = 0, WARN_NO_DAQ = 1, WARN_NO_MODULE = 2, WARN_NO_BININFO = 3 };
// The position of a text is its warning kind, so a new text needs its enum value at the same
// place. These are the texts of the summary lines; the single warnings build their own with the
// offending number in it.
std::vector<std::string> NodrikWarningTexts() {
    std::vector<std::string> t;
    t.push_back("T0 Event is broken becase module No ... in T0Event is not same as given moduleNo ...");
    t.push_back("Given DaqId is not defined in WiringInfo.");
    t.push_back("Given moduleNo is not defined in WiringInfo.");
    t.push_back("bininfo is NULL");
    return t;
}
}  // namespace

// The editor pointers must be null before Initialize runs, because it starts by deleting whatever
// they hold.
VelkarisNodrikEventDecoderBase::VelkarisNodrikEventDecoderBase()
    : VelkarisNeutronEventDecoderBase(),
      _detInfo(NULL),
      _wirInfo(NULL),
      _wirDict(NULL),
      _isSetFrameBoundary(false),
      _isUsedModuleNoInEvent(true),
      _RecordWarnings(NodrikWarningTexts()),
      _FastDepth(0),
      _FastNumOfDaq(0),
      _FastNumOfModules(0),
      _FastMaxPixelId(0) {
    Initialize();
}

VelkarisNodrikEventDecoderBase::~VelkarisNodrikEventDecoderBase() {
    // Warnings left out since the last module are not lost silently.
    ReportLeftOutWarnings();
    Clear();
    _DeleteEditors();
}

// Leaves default-built editors behind, so the pointers are set even before any description file is
// read. It can run again on a used decoder: old editors, kept T0 records and pixel positions are
// all dropped.
void VelkarisNodrikEventDecoderBase::Initialize() {
    _DeleteEditors();
    _detInfo = new DetectorInfoEditorNodrik();
    _wirInfo = new WiringInfoEditorNodrik();
    _wirDict = _wirInfo->PutConversionDictionary();
    // Must be set before the slots are cleared below, since _ClearPrevT0Slot wipes _EventSize
    // bytes. The T0 header byte is non-zero, which is what lets a zero first byte mean that a slot
    // holds no T0.
    _EventSize = 8;
    _HeaderT0Event = 0x5B;
    _HeaderClockEvent = 0x5C;
    _HeaderNeutronEvent = 0x5A;
    // The base sized the slots for the thread setting (at least two).
    SetNumOfThreadSlots(VelkarisGetNumOfMulTh());
    // Runs over the real number of slots, not the thread setting, because slots never shrink and
    // there may be more of them than threads.
    for (UInt4 t = 0; t < PutNumOfThreadSlots(); ++t) _ClearPrevT0Slot(t);
    _MessageTagNodrik = "VelkarisNodrikEventDecoderBase >> ";
    Clear();
    _isSetFrameBoundary = false;
    _isUsedModuleNoInEvent = true;
}

// Puts the decoder into the state that _NotReady reports. _FastDepth is left alone, so a pass that
// is still open keeps its pairing with FinishDecoding.
void VelkarisNodrikEventDecoderBase::_DeleteEditors() {
    // Copies of tables that are gone must not decode.
    _FastTubes.clear();
    _FastPixels.clear();
    // Zero counts go with the emptied tables; the two must change together, as the counts give the
    // extent of the flat tube index.
    _FastNumOfDaq = _FastNumOfModules = 0;
    delete _detInfo;
    delete _wirInfo;
    _detInfo = NULL;
    _wirInfo = NULL;
    // Only reset, not deleted here: the dictionary was obtained from _wirInfo, so the pointer must
    // not be used once that editor is gone.
    _wirDict = NULL;
}

// The position vectors are owned through raw pointers and freed here. The solid angles must be
// emptied along with them, because CalcPixelPosition decides the growth of both lists from the
// size of the first.
void VelkarisNodrikEventDecoderBase::Clear() {
    for (size_t i = 0; i < _pixelPositionVect.size(); ++i) delete _pixelPositionVect[i];
    _pixelPositionVect.clear();
    _pixelSolidAngleVect.clear();
}

// ---- set-up ---------------------------------------------------------------------

Int4 VelkarisNodrikEventDecoderBase::SetParametersFromFiles(std::string wiringFile, std::string detectorFile) {
    // The old editors go before the new files are read, so after a result of -1 nothing of an
    // earlier set-up can still answer. Both failure exits leave the editors null and the geometry
    // empty.
    _DeleteEditors();
    _detInfo = new DetectorInfoEditorNodrik(detectorFile, true);
    _wirInfo = new WiringInfoEditorNodrik(wiringFile, true);
    _wirDict = _wirInfo->PutConversionDictionary();
    if (!_detInfo->_Status || !_wirInfo->_Status) {
        VelkarisError(_MessageTagNodrik + "SetParametersFromFilesBase fails. ");
        _DeleteEditors();
        // Geometry of earlier files must not outlive them.
        Clear();
        _isSetFrameBoundary = false;
        return -1;
    }
    VelkarisMessage(_MessageTagNodrik + "SetParametersFromFilesBase finished successfully. ");

    // Needs both new editors, and has to come before the dictionary is given the positions on the
    // next line.
    CalcPixelPosition();
    _wirDict->SetPixelPosition(_pixelPositionVect);
    _wirDict->SetTimeFocusingParam(_detInfo->PutTfp());
    _wirDict->SetL1(_detInfo->PutInstL1());
    const std::vector<Double> sample = _detInfo->PutInstSamplePosition();
    if (sample.size() >= 3) _wirDict->SetSamplePosition(sample[0], sample[1], sample[2]);

    _instCode = _wirInfo->InstCode;

    const VelkarisFrameBoundaryInfo& frame = _wirInfo->FrameBoundaryInfo;
    // Stays false unless the wiring names a frame number other than 0 and the dictionary accepts
    // the boundary; while false, _DecodeNeutronPlain skips the frame correction.
    _isSetFrameBoundary = false;
    if (frame.frameNo != 0) {
        if (!_wirDict->SetFrameBoundaryInfoList(frame.frameNo, frame.boundaryValue, frame.boundaryType)) {
            VelkarisError(_MessageTagNodrik + "SetParameterFromFilesBase >> SetFrameBounadryInfoList failed");
            _DeleteEditors();
            Clear();
            return -1;
        }
        _isSetFrameBoundary = true;
    }
    return 0;
}

// ---- decoding helpers (cold paths) ----------------------------------------------------

void VelkarisNodrikEventDecoderBase::ReportLeftOutWarnings() {
    // Writes at most one summary line per warning kind, and none for a kind that had nothing left
    // out.
    for (UInt4 k = 0; k < _RecordWarnings.PutNumOfKinds(); ++k) {
        const UInt8 n = _RecordWarnings.TakeLeftOut(k);
        if (n > 0)
            VelkarisWarning(_MessageTagNodrik + "DecodeEventData >> " + std::to_string(n) + " more warnings \"" +
                            _RecordWarnings.PutText(k) + "\" left out");
    }
}

void VelkarisNodrikEventDecoderBase::_WarnModuleNo(UInt4 inEvent, UInt4 given) {
    // Allow is asked before the message is built, so a refused warning costs no string work in the
    // decoding loop. The other three warning helpers follow the same pattern.
    if (!_RecordWarnings.Allow(WARN_MODULE_NO)) return;
    VelkarisWarning(_MessageTagNodrik + "T0 Event is broken becase module No " + stools->UInt4ToString(inEvent) +
                    " in T0Event" + " is not same as given moduleNo " + stools->UInt4ToString(given));
}

void VelkarisNodrikEventDecoderBase::_WarnNoDaq(UInt4 daqId) {
    if (!_RecordWarnings.Allow(WARN_NO_DAQ)) return;
    VelkarisWarning(_MessageTagNodrik + "Given DaqId is not defined in WiringInfo. (" + stools->UInt4ToString(daqId) +
                    ")");
}

void VelkarisNodrikEventDecoderBase::_WarnNoModule(UInt4 moduleNo) {
    if (!_RecordWarnings.Allow(WARN_NO_MODULE)) return;
    VelkarisWarning(_MessageTagNodrik + "Given moduleNo is not defined in WiringInfo. (" +
                    stools->UInt4ToString(moduleNo) + ")");
}

void VelkarisNodrikEventDecoderBase::_WarnNoBinInfo(UInt4 detId) {
    if (!_RecordWarnings.Allow(WARN_NO_BININFO)) return;
    VelkarisWarning(_MessageTagNodrik + " bininfo is NULL at det_id=" + stools->UInt4ToString(detId));
}

// A description entry that is too short ends the decoding with an exception, unlike an unknown
// tube or pixel, which only drops the record. The argument names the table at fault.
void VelkarisNodrikEventDecoderBase::_ThrowShortTable(const char* what) {
    throw std::out_of_range(std::string("VelkarisNodrikEventDecoderBase::DecodeEventData : ") + what);
}

// Moves a time of flight measured from the latest T0 back to the pulse the neutron came from. With
// frame number K = 3, boundary L = 15000 and a frame of 40000, a TOF of 10000 gets offset 2, one
// of 20000 gets offset 1, and one of 55000 or more stays as it is. With offsets 0, 40000 and 80000
// the first two become 90000 and 60000. False tells the caller to drop the record.
bool VelkarisNodrikEventDecoderBase::_FrameCorrection(UInt4 pixelId, Double& tof,
                                                      const std::vector<Double>* frameOffsets) const {
    const std::vector<std::pair<UInt4, Double>*>& list = _wirDict->FrameBoundaryInfoList;
    // A pixel without a boundary, or with one the dictionary found unusable
    // (frame number 0), keeps its time of flight.
    if (pixelId >= list.size() || list[pixelId] == NULL) return true;
    // Signed, so that K - 2 goes below zero for K = 1 instead of wrapping round to a huge index.
    const Int8 K = static_cast<Int8>(list[pixelId]->first);
    const Double L = list[pixelId]->second;
    Int8 k;
    if (tof < L) {
        k = K - 1;
    } else if (tof < L + _MicroSec_Par_Frame) {
        k = K - 2;
    } else {
        return true;
    }
    // For K = 1 a TOF at or above the boundary gives -1: the neutron belongs to the current pulse
    // and needs no offset.
    if (k < 0) return true;
    // An offset list that is null or too short for the boundary is a caller error and throws,
    // rather than yielding a wrong time.
    if (frameOffsets == NULL || static_cast<size_t>(k) >= frameOffsets->size()) {
        throw std::out_of_range("VelkarisNodrikEventDecoderBase::DecodeEventData : frame offset index");
    }
    const Double o = (*frameOffsets)[static_cast<size_t>(k)];
    // A negative offset marks a pulse whose time is not usable, so the record cannot be placed and
    // is dropped.
    if (o < 0.0) return false;
    tof += o;
    return true;
}

// Looks everything up in the description tables record by record. The parameter t carries the raw
// time; *tof is written only by the offset or frame step, so with neither the caller's own value
// stands. *pixelId is written before the range check and means nothing when the result is 0.
UInt4 VelkarisNodrikEventDecoderBase::_DecodeNeutronPlain(UInt4 daqId, UInt4 moduleNo, const UChar* data,
                                                          UInt4* pixelId, Double* tof,
                                                          std::vector<Double>* frameOffsets, Double t) {
    Tube tube;
    // The low three bits of byte 4 are the tube number, 0 to 7; a byte of 0x2B gives tube 3.
    if (!_FindTube(daqId, moduleNo, data[4] & 7u, true, tube)) return 0;
    const Int4 n = _PositionIndex(data, tube, true);
    if (n < 0) return 0;
    // Element 2 of the tube entry is the tube's first pixel id: head 300 and index 42 give pixel
    // 342. The sum is formed in the wider signed type so that a negative head is caught by the
    // range check below and not wrapped.
    const Int8 p = static_cast<Int8>((*tube.entry)[2]) + n;
    *pixelId = static_cast<UInt4>(p);
    if (p < 0 || p > static_cast<Int8>(_wirInfo->MaxPixelId)) return 0;
    const std::vector<std::vector<Double>*>& tofBins = _wirInfo->TofBinInfoList;
    // A pixel without an entry has no offset and is still a valid neutron. In an entry, element 0
    // is the bin pattern id, element 1 the TOF offset used here and element 2 the mask pattern id.
    if (static_cast<size_t>(p) < tofBins.size() && tofBins[p] != NULL) {
        if (tofBins[p]->size() < 2) _ThrowShortTable("TofBinInfoList entry");
        t += (*tofBins[p])[1];
        *tof = t;
    }
    if (!_isSetFrameBoundary) return _isNeutronEvent;
    if (!_FrameCorrection(static_cast<UInt4>(p), t, frameOffsets)) return 0;
    *tof = t;
    return _isNeutronEvent;
}

// ---- the tables of a counting pass ----------------------------------------------------

void VelkarisNodrikEventDecoderBase::PrepareDecoding() {
    // Calls may nest; only the outermost one builds the tables, and inner ones just raise the
    // depth.
    if (_FastDepth++ == 0) _MakeFastTables();
}

void VelkarisNodrikEventDecoderBase::FinishDecoding() {
    // A call without a matching PrepareDecoding is ignored, which keeps the unsigned depth from
    // wrapping below zero.
    if (_FastDepth == 0 || --_FastDepth != 0) return;
    // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<FastTube>().swap(_FastTubes);
    std::vector<FastPixel>().swap(_FastPixels);
    _FastNumOfDaq = _FastNumOfModules = 0;
}

// Copies the nested, pointer-based tables into two flat arrays. They are built in local vectors
// and swapped in at the very end, so an early return leaves empty tables and zero counts behind.
void VelkarisNodrikEventDecoderBase::_MakeFastTables() {
    _FastTubes.clear();
    _FastPixels.clear();
    _FastNumOfDaq = _FastNumOfModules = 0;
    if (_wirInfo == NULL || _wirInfo->PixelInfoStore == NULL) return;
    const std::vector<std::vector<std::vector<std::vector<Int4>*>*>*>& store = *_wirInfo->PixelInfoStore;
    // The widest board sets the row length for all boards, so that one multiplication finds a
    // module; places a shorter board does not fill stay marked as plain.
    size_t modules = 0;
    for (size_t d = 0; d < store.size(); ++d)
        if (store[d] != NULL) modules = std::max(modules, store[d]->size());
    // Unreasonable tables stay with the plain path rather than a huge copy.
    if (store.empty() || modules == 0 || store.size() * modules > (1u << 20)) return;
    _FastMaxPixelId = _wirInfo->MaxPixelId;

    const std::vector<std::vector<Double>*>& bins = _wirInfo->PsdBinInfoList;
    std::vector<FastTube> tubes(store.size() * modules * 8);
    for (size_t d = 0; d < store.size(); ++d) {
        for (size_t m = 0; m < modules; ++m) {
            for (UInt4 slot = 0; slot < 8; ++slot) {
                // Eight places per module, one for each value of the three-bit tube number. With 4
                // modules per board, board 2, module 1, tube 3 lands at (2 * 4 + 1) * 8 + 3 = 75.
                FastTube& ft = tubes[(d * modules + m) * 8 + slot];
                ft = FastTube();
                ft.state = kTubePlain;
                // The plain lookup, case by case: absent boards and modules
                // warn and short entries throw there, so they stay with it;
                // what it just rejects is dropped here.
                const std::vector<std::vector<std::vector<Int4>*>*>* daq = store[d];
                if (daq == NULL || m >= daq->size() || (*daq)[m] == NULL) continue;
                const std::vector<std::vector<Int4>*>* mod = (*daq)[m];
                if (slot >= mod->size() || (*mod)[slot] == NULL) {
                    ft.state = kTubeDrop;
                    continue;
                }
                // Element 1 is the detector id, element 2 the first pixel id and element 3 the
                // number of pixels; a negative detector id means the tube is not in use.
                const std::vector<Int4>& entry = *(*mod)[slot];
                if (entry.size() < 4) continue;
                const std::vector<std::vector<Double>*>* psd = _wirInfo->PsdParamsList;
                if (entry[1] < 0 || psd == NULL || static_cast<size_t>(entry[1]) >= psd->size() ||
                    (*psd)[entry[1]] == NULL) {
                    ft.state = kTubeDrop;
                    continue;
                }
                const UInt4 detId = static_cast<UInt4>(entry[1]);
                const std::vector<Double>& P = *(*psd)[detId];
                if (P.size() < 5) continue;
                // Missing or short position bins warn or throw per record.
                const std::vector<Double>* I = detId < bins.size() ? bins[detId] : NULL;
                if (I == NULL || I->size() < 3) continue;
                ft.a = P[0];
                ft.b = P[1];
                ft.c = P[2];
                ft.lld = _TruncToUInt4(P[3]);
                ft.hld = _TruncToUInt4(P[4]);
                ft.binWidth = (*I)[1];
                ft.binOffset = (*I)[2];
                ft.headPixel = entry[2];
                ft.numPixels = entry[3];
                // Set last, once each length has been checked, so a tube marked fast has all its
                // fields filled.
                ft.state = kTubeFast;
            }
        }
    }

    // Pixels up to the largest id any table knows; beyond them a pixel has
    // neither TOF offset nor inner id.
    const std::vector<std::vector<Double>*>& tofBins = _wirInfo->TofBinInfoList;
    const std::vector<Int4>& inner = _wirInfo->PixelIdToInnerId;
    // The id is widened before 1 is added, so the largest UInt4 cannot wrap to 0. With 1000 TOF
    // entries, 800 inner ids and a largest pixel id of 899, the table gets 900 pixels.
    const size_t n = std::min<size_t>(std::max(tofBins.size(), inner.size()), static_cast<size_t>(_FastMaxPixelId) + 1);
    std::vector<FastPixel> pixels(n);
    for (size_t p = 0; p < n; ++p) {
        FastPixel& fp = pixels[p];
        fp.tofOffset = 0.0;
        // A short TOF entry is flagged here instead of throwing, which keeps it apart from a pixel
        // whose offset is simply 0.
        fp.shortEntry = 0;
        fp.innerId = p < inner.size() ? inner[p] : -1;
        if (p < tofBins.size() && tofBins[p] != NULL) {
            if (tofBins[p]->size() < 2)
                fp.shortEntry = 1;
            else
                fp.tofOffset = (*tofBins[p])[1];
        }
    }
    _FastTubes.swap(tubes);
    _FastPixels.swap(pixels);
    _FastNumOfDaq = static_cast<UInt4>(store.size());
    _FastNumOfModules = static_cast<UInt4>(modules);
}

// Gives the detector and the position index within its tube, not the pixel id: the tube's first
// pixel is not added. It needs a T0 already kept in the slot of this thread, and writes the
// outputs only when it returns true.
bool VelkarisNodrikEventDecoderBase::PutDetIdPixNoFromEvent(UInt4 daqId, UInt4 moduleNo, const UChar* data,
                                                            UInt4* detId, UInt4* pixelNo, UInt4 ThNum) {
    if (data[0] != _HeaderNeutronEvent) return false;
    const UChar* prev = _PrevT0Slot(ThNum);
    if (prev == NULL || prev[0] == 0) return false;
    // The module is the one the T0 record names.
    Tube tube;
    if (!_FindTube(daqId, prev[2], data[4] & 7u, false, tube)) return false;
    const Int4 n = _PositionIndex(data, tube, false);
    if (n < 0) return false;
    *detId = tube.detId;
    *pixelNo = static_cast<UInt4>(n);
    return true;
}

// ---- pixel tables ----------------------------------------------------------------------

std::vector<UInt4> VelkarisNodrikEventDecoderBase::PutPixelIdList(bool selector) {
    // The row index is the pixel id, so the list comes out ascending and without duplicates. The
    // selector picks column 1 or column 0, and -1 in that column leaves the pixel out.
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

// 0xFFFFFFFF stands for no detector; a stored -1 turns into the same value through the cast, so
// callers have a single value to test.
UInt4 VelkarisNodrikEventDecoderBase::ConvertPixelIdToDetId(UInt4 pixelId) {
    if (_wirInfo == NULL || _wirInfo->PixelConvTable == NULL) return 0xFFFFFFFFu;
    const std::vector<std::vector<Int4>*>& table = *_wirInfo->PixelConvTable;
    if (pixelId >= table.size() || table[pixelId] == NULL || table[pixelId]->size() < 3) return 0xFFFFFFFFu;
    return static_cast<UInt4>((*table[pixelId])[2]);
}

void VelkarisNodrikEventDecoderBase::SetSimpleMode(bool isSimple) {
    // Kept as the inverse of the argument, and set even when there is no wiring editor to take the
    // second flag.
    _isUsedModuleNoInEvent = !isSimple;
    if (_wirInfo != NULL) _wirInfo->_isReadXml = isSimple;
}

// ---- bins, axes, masks and background ------------------------------------------------

bool VelkarisNodrikEventDecoderBase::_NotReady(const char* op) {
    // The test is the dictionary pointer alone, so a failed SetParametersFromFiles ends up here
    // just as a missing one would.
    if (_wirDict != NULL) return false;
    VelkarisError(_MessageTagNodrik + op + " > have not executed SetParametersFromFiles() yet.");
    return true;
}

std::vector<Double> VelkarisNodrikEventDecoderBase::PutHistBin(UInt4 pixelId) {
    if (_NotReady("PutHistBin")) return std::vector<Double>();
    const std::vector<std::vector<Double>*>& info = _wirInfo->TofBinInfoList;
    const std::vector<Double>* e = pixelId < info.size() ? info[pixelId] : NULL;
    if (e == NULL || e->empty()) {
        VelkarisError(_MessageTagNodrik + "PutHistBin : TofBinInfo[pixelId]=NULL : pixel_id=" +
                      stools->UInt4ToString(pixelId));
        return std::vector<Double>();
    }
    const UInt4 patId = _TruncToUInt4((*e)[0]);
    const std::vector<VelkarisTofBinPattern*>& patterns = _wirInfo->TofBinPtnInfo;
    const VelkarisTofBinPattern* pat = patId < patterns.size() ? patterns[patId] : NULL;
    if (pat == NULL) {
        VelkarisError(_MessageTagNodrik + "PutHistBin : TofBinPtnInfo[ tof_pat_id ]=NULL : pat_id=" +
                      stools->UInt4ToString(patId));
        return std::vector<Double>();
    }
    return _wirDict->PutTofBin(pixelId, pat->type, pat->PatternVect);
}

// Same two steps as PutHistBin, but silent: -1 covers missing tables, an unknown pixel and an
// unknown pattern.
Int4 VelkarisNodrikEventDecoderBase::PutTofBinType(UInt4 pixelId) {
    if (_wirInfo == NULL) return -1;
    const std::vector<std::vector<Double>*>& info = _wirInfo->TofBinInfoList;
    const std::vector<Double>* e = pixelId < info.size() ? info[pixelId] : NULL;
    if (e == NULL || e->empty()) return -1;
    const UInt4 patId = _TruncToUInt4((*e)[0]);
    const std::vector<VelkarisTofBinPattern*>& patterns = _wirInfo->TofBinPtnInfo;
    if (patId >= patterns.size() || patterns[patId] == NULL) return -1;
    return patterns[patId]->type;
}

std::vector<Double> VelkarisNodrikEventDecoderBase::PutXaxis() {
    if (_NotReady("PutXaxis")) return std::vector<Double>();
    return _wirDict->PutXaxis();
}

std::vector<Double> VelkarisNodrikEventDecoderBase::PutLambda(UInt4 pixelId) {
    if (_NotReady("PutLambda")) return std::vector<Double>();
    return _wirDict->PutLambda(pixelId);
}

// Without a dictionary the label methods answer with a pair of "None" strings, so callers can go
// on without a special case.
std::pair<std::string, std::string> VelkarisNodrikEventDecoderBase::PutXLabel(Int4 convType) {
    if (_NotReady("PutXLabel")) return std::make_pair(std::string("None"), std::string("None"));
    return _wirDict->PutXLabel(convType);
}

std::pair<std::string, std::string> VelkarisNodrikEventDecoderBase::PutYLabel(Int4 convType) {
    if (_NotReady("PutYLabel")) return std::make_pair(std::string("None"), std::string("None"));
    return _wirDict->PutYLabel(convType);
}

std::pair<std::string, std::string> VelkarisNodrikEventDecoderBase::PutELabel(Int4 convType) {
    if (_NotReady("PutELabel")) return std::make_pair(std::string("None"), std::string("None"));
    return _wirDict->PutELabel(convType);
}

bool VelkarisNodrikEventDecoderBase::isReverseAxis(Int4 convType) {
    if (_NotReady("isReverseAxis")) return false;
    return _wirDict->isReverseXaxis(convType);
}

bool VelkarisNodrikEventDecoderBase::isValidConvType(Int4 convType) {
    if (_NotReady("isValidConvType")) return false;
    return _wirDict->isValidConvType(convType);
}

// False means either that no dictionary is there or that the dictionary refused the shift; only
// the first case is reported here.
bool VelkarisNodrikEventDecoderBase::SetTofOriginShift(UInt4 type) {
    if (_NotReady("SetTofOriginShift")) return false;
    return _wirDict->SetTofShift(type);
}

bool VelkarisNodrikEventDecoderBase::SetTofOriginShift(UInt4 type, std::vector<Double> params) {
    if (_wirDict == NULL) {
        VelkarisError(_MessageTagNodrik + " have not executed SetParametersFromFiles() yet.");
        return false;
    }
    return _wirDict->SetTofShift(type, params);
}

void VelkarisNodrikEventDecoderBase::SetMaskOnError(UInt4 pixelId, std::vector<Double>& bins,
                                                    std::vector<Double>& errors) {
    if (_wirInfo == NULL || _wirInfo->TofMaskPtnInfo.empty()) return;
    const std::vector<std::vector<Double>*>& info = _wirInfo->TofBinInfoList;
    const std::vector<Double>* e = pixelId < info.size() ? info[pixelId] : NULL;
    if (e == NULL) {
        VelkarisError(_MessageTagNodrik + "SetMaskOnError : TofBinInfoList[pixelId]=NULL : pixel_id=" +
                      stools->UInt4ToString(pixelId));
        return;
    }
    // Written as a negated comparison so that NaN is rejected too; a negative id means the pixel
    // has no mask.
    if (e->size() < 3 || !((*e)[2] >= 0.0)) return;
    const std::vector<VelkarisTofMaskPattern*>& patterns = _wirInfo->TofMaskPtnInfo;
    // Compared as floating point before the cast, because casting a value too large for size_t
    // would be undefined.
    if (!((*e)[2] < static_cast<Double>(patterns.size()))) return;
    const VelkarisTofMaskPattern* pat = patterns[static_cast<size_t>((*e)[2])];
    if (pat == NULL || pat->PatternVect.empty() || errors.empty()) return;
    const std::vector<std::pair<Double, Double> >& ranges = pat->PatternVect;
    // Bin i lies between edges i and i + 1, so bins is expected to have one element more than
    // errors; the second condition stops the loop if it has fewer.
    for (size_t i = 0; i < errors.size() && i + 1 < bins.size(); ++i) {
        const Double lo = bins[i];
        const Double hi = bins[i + 1];
        bool masked = false;
        for (size_t r = 0; r < ranges.size() && !masked; ++r) {
            const Double a = ranges[r].first;
            const Double b = ranges[r].second;
            // A bin is masked when it lies inside the range or contains either end of it, and
            // touching counts. For a range of 100 to 200 the bins 90 to 100, 120 to 130 and 200 to
            // 210 are masked, and 210 to 220 is not.
            masked = (lo >= a && hi <= b) || (lo <= a && a <= hi) || (lo <= b && b <= hi);
        }
        if (!masked) continue;
        // An error already negative stays masked.
        const Double err = errors[i] == 0.0 ? 1e-30 : std::fabs(errors[i]);
        // The negative sign is the mask. A zero error becomes -1e-30, since zero could not carry
        // the sign, and a second pass over the same bin changes nothing: 0.5 becomes -0.5 and
        // stays there.
        errors[i] = -err;
    }
}

std::vector<Double>* VelkarisNodrikEventDecoderBase::PutTimeDependBackGroundInfo(UInt4 pixelId) {
    if (_wirDict == NULL) return NULL;
    std::vector<std::vector<Double>*>* list = _wirDict->TimeDependBackGroundRegion;
    if (list == NULL || list->empty() || pixelId >= list->size()) return NULL;
    std::vector<Double>* rec = (*list)[pixelId];
    if (rec == NULL || rec->size() < 3) return NULL;
    // A region counts only with a non-zero first element, a second that is not negative and a
    // third above zero; the negated form also turns away a NaN in the third.
    if ((*rec)[0] == 0.0 || (*rec)[1] < 0.0 || !((*rec)[2] > 0.0)) return NULL;
    // Points into the dictionary's own list, so the caller must not delete it.
    return rec;
}

// ---- geometry ---------------------------------------------------------------------------

void VelkarisNodrikEventDecoderBase::CalcPixelPosition() {
    // Starts from empty lists, so a second call neither leaks vectors nor keeps pixels the present
    // wiring does not have.
    Clear();
    if (_wirInfo == NULL || _detInfo == NULL || _wirInfo->PixelInfoStore == NULL || _wirInfo->PixelInfoStore->empty()) {
        VelkarisError(_MessageTagNodrik + " not ready wiring info.");
        return;
    }
    for (const std::vector<std::vector<std::vector<Int4>*>*>* daq : *_wirInfo->PixelInfoStore) {
        if (daq == NULL) continue;
        for (const std::vector<std::vector<Int4>*>* mod : *daq) {
            if (mod == NULL) continue;
            for (const std::vector<Int4>* e : *mod) {
                // Tubes not in use or never numbered have no pixels to place.
                if (e == NULL || e->size() < 4 || (*e)[1] < 0 || (*e)[2] < 0 || (*e)[3] <= 0) continue;
                const UInt4 d = static_cast<UInt4>((*e)[1]);
                const size_t h = static_cast<size_t>((*e)[2]);
                const UInt4 n = static_cast<UInt4>((*e)[3]);
                // Tubes may come in any order, so the lists grow to the highest pixel seen: head
                // 200 with 100 pixels needs 300 elements. Ids that no tube covers keep a null
                // position and a solid angle of 0.
                if (_pixelPositionVect.size() < h + n) {
                    _pixelPositionVect.resize(h + n, NULL);
                    _pixelSolidAngleVect.resize(h + n, 0.0);
                }
                for (UInt4 k = 0; k < n; ++k) {
                    // Here k counts from the start of the tube, while the lists are indexed by the
                    // pixel id h + k.
                    std::vector<Double> pos = _detInfo->CalcPsdPixelPosition(d, k, n);
                    if (pos.empty()) continue;
                    std::vector<Double>*& slot = _pixelPositionVect[h + k];
                    // If two tube entries claim the same pixel id, the later one overwrites the
                    // values and the vector already there is reused, not leaked.
                    if (slot == NULL) slot = new std::vector<Double>();
                    slot->swap(pos);
                    _pixelSolidAngleVect[h + k] = _detInfo->CalcPsdPixelSolidAngle(d, k, n);
                }
            }
        }
    }
}

// Returns a copy of the first three elements; an empty result means the pixel id is unknown or was
// never placed.
std::vector<Double> VelkarisNodrikEventDecoderBase::PutPixelPosition(UInt4 pixelId) {
    if (pixelId >= _pixelPositionVect.size()) return std::vector<Double>();
    const std::vector<Double>* p = _pixelPositionVect[pixelId];
    if (p == NULL || p->size() < 3) return std::vector<Double>();
    return std::vector<Double>(p->begin(), p->begin() + 3);
}

// This and the next two distances answer 0.0 when no detector editor exists, so a caller has to
// check before dividing by them.
Double VelkarisNodrikEventDecoderBase::PutL1() { return _detInfo == NULL ? 0.0 : _detInfo->PutInstL1(); }

Double VelkarisNodrikEventDecoderBase::PutTypicalL2() { return _detInfo == NULL ? 0.0 : _detInfo->PutInstTypicalL2(); }

Double VelkarisNodrikEventDecoderBase::PutTypicalDS() { return _detInfo == NULL ? 0.0 : _detInfo->PutInstTypicalDS(); }

std::vector<Double> VelkarisNodrikEventDecoderBase::PutTypicalPixelSize(UInt4 detId) {
    std::vector<Double> size;
    if (_detInfo == NULL || _wirInfo == NULL) return size;
    std::vector<Double> p = _detInfo->PutPositionInfoParams(detId);
    // Detector 0 is also the default argument, so when it has no parameters the first detector
    // that has some stands in. Other ids get no such fallback.
    if (detId == 0 && p.empty() && _detInfo->PosiInfo != NULL) {
        const size_t entries = _detInfo->PosiInfo->position_list.size();
        for (size_t i = 0; i < entries && p.empty(); ++i) p = _detInfo->PutPositionInfoParams(static_cast<UInt4>(i));
    }
    if (p.size() < 8) return size;
    // Pixels of detector 0 (or of the first detector when 0 has none); no
    // detector at all leaves the size unknown rather than infinite.
    const UInt4 n = _wirInfo->PutNumOfPixelForDet(0);
    if (n == 0) return size;
    // Elements 3 to 5 form the vector along the tube, and its length is shared out among the
    // pixels: (0, 600, 800) has length 1000, which over 100 pixels gives 10. Element 7 serves for
    // both remaining dimensions.
    size.push_back(std::sqrt(p[3] * p[3] + p[4] * p[4] + p[5] * p[5]) / static_cast<Double>(n));
    size.push_back(p[7]);
    size.push_back(p[7]);
    return size;
}
