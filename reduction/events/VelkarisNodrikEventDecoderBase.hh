// Decoder of the 8-byte records that Nodrik modules write for
// position-sensitive tubes. It reads a run's wiring and detector information,
// turns each neutron record into a pixel id and a time of flight by charge
// division along the tube, keeps the last T0 record of each thread slot, and
// answers the converters' questions about pixels, bins, axes, masks,
// background regions and geometry.
//
// Record layout (byte 0 first, fields most significant byte first):
//   neutron 0x5A: bytes 1-3 TOF in 25 ns ticks, byte 4 bits 0-2 tube slot,
//                 bytes 5-7 two 12-bit pulse heights L and R;
//   T0      0x5B: byte 2 the module that wrote the file, bytes 3-7 pulse id;
//   clock   0x5C: bytes 1-7 instrument clock.
//
// Ownership: the decoder owns its wiring editor (_wirInfo), its detector
// editor (_detInfo) and the per-pixel position vectors; _wirDict is the
// wiring editor's dictionary, lent. After a failed SetParametersFromFiles all
// three are null: the members that read the tables then answer neutrally.
//
// Threads: DecodeEventData, ClearPrevT0Event, ConvertPixelIdToInnerId and
// PutDetIdPixNoFromEvent may run in several threads at once, each with its
// own slot (see the base); everything else runs outside parallel regions.
#ifndef VELKARIS_VELKARISNODRIKEVENTDECODERBASE_HH
#define VELKARIS_VELKARISNODRIKEVENTDECODERBASE_HH

#include "reduction/detector/DetectorInfoEditorNodrik.hh"
#include "reduction/events/VelkarisNeutronEventDecoderBase.hh"
#include "reduction/events/VelkarisPerRecordWarnings.hh"
#include "reduction/wiring/WiringInfoEditorNodrik.hh"

#include <string>
#include <utility>
#include <vector>

class VelkarisNodrikEventDecoderBase : public VelkarisNeutronEventDecoderBase {
public:
    VelkarisNodrikEventDecoderBase();
    virtual ~VelkarisNodrikEventDecoderBase();

    // ---- set-up, decoding and pixel tables ----------------------------------------
    // 0 on success; -1 (no editors left) when a file cannot be read or the
    // double-frame boundary is refused.
    Int4 SetParametersFromFiles(std::string wiringFile, std::string detectorFile) override;
    void ClearPrevT0Event(UInt4 ThNum) override { _ClearPrevT0Slot(ThNum); }
    // 0 dropped, 1 neutron, 2 T0, 3 clock. Malformed wiring tables (a DAQ id
    // or module beyond the tables, short table entries) and a frame offset
    // index beyond frameOffsets raise std::out_of_range.
    inline UInt4 DecodeEventData(UInt4 daqId, UInt4 moduleNo, const UChar* data, UInt4* pixelId, Double* tof,
                                 std::vector<Double>* frameOffsets, UInt4 ThNum = 1) override;
    UInt4 ConvertPixelIdToInnerId(UInt4 pixelId) override {
        if (pixelId < _FastPixels.size()) return static_cast<UInt4>(_FastPixels[pixelId].innerId);
        return static_cast<UInt4>(_wirInfo == NULL ? -1 : _wirInfo->ConvertPixelIdToInnerId(pixelId));
    }
    // selector true: the pixel ids in use; false: the inner ids in use.
    std::vector<UInt4> PutPixelIdList(bool selector) override;
    UInt4 PutNumOfInnerPixels() override { return _wirInfo == NULL ? 0 : _wirInfo->NumOfInnerPixel; }
    UInt4 PutNumOfPixelForDet(UInt4 detId = 0) override {
        return _wirInfo == NULL ? 0 : _wirInfo->PutNumOfPixelForDet(detId);
    }

    // ---- bins, axes, masks, background and geometry --------------------------------
    std::vector<Double> PutHistBin(UInt4 pixelId) override;
    std::vector<Double> PutXaxis() override;
    std::vector<Double> PutPixelPosition(UInt4 pixelId) override;
    Int4 PutTofBinType(UInt4 pixelId) override;
    std::pair<std::string, std::string> PutXLabel(Int4 convType) override;
    std::pair<std::string, std::string> PutYLabel(Int4 convType) override;
    std::pair<std::string, std::string> PutELabel(Int4 convType) override;
    bool isReverseAxis(Int4 convType) override;
    bool isValidConvType(Int4 convType) override;
    // Bins overlapping a mask range of the pixel get negative errors (a zero
    // error becomes -1e-30).
    void SetMaskOnError(UInt4 pixelId, std::vector<Double>& bins, std::vector<Double>& errors) override;
    // Lent (owned by the dictionary); null when the pixel has no region.
    std::vector<Double>* PutTimeDependBackGroundInfo(UInt4 pixelId) override;
    Double PutL1() override;
    Double PutTypicalL2() override;
    Double PutTypicalDS() override;
    // (length, width, width) of a typical pixel; empty when unknown.
    std::vector<Double> PutTypicalPixelSize(UInt4 detId = 0) override;

    // ---- slots this decoder adds ----------------------------------------------------
    // Detector id of a pixel; all bits set when the pixel has none.
    virtual UInt4 ConvertPixelIdToDetId(UInt4 pixelId);
    // Rebuilds _pixelPositionVect and _pixelSolidAngleVect from the tables.
    virtual void CalcPixelPosition();

    // ---- the rest --------------------------------------------------------------------
    std::vector<Double> PutLambda(UInt4 pixelId);
    bool SetTofOriginShift(UInt4 type);
    bool SetTofOriginShift(UInt4 type, std::vector<Double> params);
    UInt4 PutMaxOfPixelId() { return _wirInfo == NULL ? 0 : _wirInfo->MaxPixelId; }
    // Detector id and position index (not offset by the head pixel id) of a
    // neutron record; the module comes from the slot's T0 record.
    bool PutDetIdPixNoFromEvent(UInt4 daqId, UInt4 moduleNo, const UChar* data, UInt4* detId, UInt4* pixelNo,
                                UInt4 ThNum = 1);
    // Simple mode: no module check, and the wiring editor's setters work on
    // tables filled by hand.
    void SetSimpleMode(bool isSimple = false);
    bool PutSimpleMode() const { return !_isUsedModuleNoInEvent; }
    // Frees the per-pixel geometry.
    void Clear();
    // The per-record warnings (module of the T0, unknown board or module,
    // missing position bins) stop after VelkarisPerRecordWarnings::LIMIT of
    // each kind; this logs how many were left out since the last call. The
    // converter calls it at the end of each module.
    void ReportLeftOutWarnings();
#ifndef SWIG
    // A counting pass decodes from flat copies of the tables, made here (see
    // the base). Between the first PrepareDecoding and its FinishDecoding the
    // wiring tables must not change.
    void PrepareDecoding();
    void FinishDecoding();
#endif

    std::string _MessageTagNodrik;
    DetectorInfoEditorNodrik* _detInfo;
    WiringInfoEditorNodrik* _wirInfo;
    WiringInfoConversionDictionary* _wirDict;
    // Indexed by pixel id: the detector information's values for the pixel
    // (x, y, z first), null where no tube has a position; owned.
    std::vector<std::vector<Double>*> _pixelPositionVect;
    std::vector<Double> _pixelSolidAngleVect;
    bool _isSetFrameBoundary;
    bool _isUsedModuleNoInEvent;

protected:
    void Initialize();

private:
    // One tube's decoding tables, found from a record.
    struct Tube {
        const std::vector<Int4>* entry;  // inner index, det id, head pixel, pixel count
        const std::vector<Double>* psd;  // A, B, C, LLD, HLD
        UInt4 detId;
    };
    // The tube of (daq, module, slot), or false. Strict (decoding): tables
    // too short for the record throw, and absent boards and modules are
    // warned about; otherwise both are just false.
    inline bool _FindTube(UInt4 daqId, UInt4 moduleNo, UInt4 slot, bool strict, Tube& t);
    // Position index of a neutron within its tube, or -1 when dropped.
    inline Int4 _PositionIndex(const UChar* data, const Tube& t, bool strict);
    // Applies the double-frame correction; false when the event is dropped.
    bool _FrameCorrection(UInt4 pixelId, Double& tof, const std::vector<Double>* frameOffsets) const;
    static UInt4 _TruncToUInt4(Double v) {
        return v > 0.0 ? (v < 4294967295.0 ? static_cast<UInt4>(v) : 0xFFFFFFFFu) : 0u;
    }
    // Warnings of the decoding path, kept out of line.
    void _WarnModuleNo(UInt4 inEvent, UInt4 given);
    void _WarnNoDaq(UInt4 daqId);
    void _WarnNoModule(UInt4 moduleNo);
    void _WarnNoBinInfo(UInt4 detId);
    static void _ThrowShortTable(const char* what);
    void _DeleteEditors();
    // True (with the error "<op> > have not executed SetParametersFromFiles()
    // yet.") when there is no dictionary.
    bool _NotReady(const char* op);

    VelkarisPerRecordWarnings _RecordWarnings;

    // ---- the tables of a counting pass ----
    // Flat copies of what a record's decoding reads through the wiring
    // editor's nested tables (DAQ -> module -> slot -> entry, detector ->
    // parameters, pixel -> TOF bin entry): one tube or one pixel is one load
    // instead of a chain of them. Whatever the copies cannot answer the way
    // the tables do (warnings, exceptions) goes the plain way. Real Nodrik
    // records, 800 pixels, one thread, counted by the converter: about 33 ->
    // 50 million a second.
    enum { kTubeFast = 0, kTubeDrop = 1, kTubePlain = 2 };
    struct FastTube {
        Double a, b, c;                 // charge division
        Double binOffset, binWidth;     // position bins (width 0: none)
        UInt4 lld, hld;                 // discriminator window
        Int4 headPixel, numPixels;
        UInt4 state;
    };
    struct FastPixel {
        Double tofOffset;  // 0 without a TOF bin entry
        Int4 innerId;
        Int4 shortEntry;  // a TOF bin entry too short to hold the offset
    };
    void _MakeFastTables();
    // The plain decoding of a neutron record from its tube on.
    UInt4 _DecodeNeutronPlain(UInt4 daqId, UInt4 moduleNo, const UChar* data, UInt4* pixelId, Double* tof,
                              std::vector<Double>* frameOffsets, Double t);
    inline UInt4 _DecodeNeutronFast(const FastTube& ft, const UChar* data, UInt4* pixelId, Double* tof,
                                    std::vector<Double>* frameOffsets, Double t);
    UInt4 _FastDepth;
    UInt4 _FastNumOfDaq, _FastNumOfModules;
    UInt4 _FastMaxPixelId;
    std::vector<FastTube> _FastTubes;  // (daq x modules + module) x 8 + slot
    std::vector<FastPixel> _FastPixels;
};

#ifndef SWIG
// ---- the per-record path, inline so the converters' loops can inline it ----

inline bool VelkarisNodrikEventDecoderBase::_FindTube(UInt4 daqId, UInt4 moduleNo, UInt4 slot, bool strict, Tube& t) {
    if (_wirInfo == NULL || _wirInfo->PixelInfoStore == NULL) return false;
    const std::vector<std::vector<std::vector<std::vector<Int4>*>*>*>& store = *_wirInfo->PixelInfoStore;
    if (daqId >= store.size()) {
        if (strict) _ThrowShortTable("DAQ id beyond PixelInfoStore");
        return false;
    }
    const std::vector<std::vector<std::vector<Int4>*>*>* daq = store[daqId];
    if (daq == NULL) {
        if (strict) _WarnNoDaq(daqId);
        return false;
    }
    if (moduleNo >= daq->size()) {
        if (strict) _ThrowShortTable("module number beyond PixelInfoStore");
        return false;
    }
    const std::vector<std::vector<Int4>*>* mod = (*daq)[moduleNo];
    if (mod == NULL) {
        if (strict) _WarnNoModule(moduleNo);
        return false;
    }
    if (slot >= mod->size() || (*mod)[slot] == NULL) return false;
    t.entry = (*mod)[slot];
    if (t.entry->size() < 4) {
        if (strict) _ThrowShortTable("PixelInfoStore entry");
        return false;
    }
    const Int4 detId = (*t.entry)[1];
    if (detId < 0) return false;
    t.detId = static_cast<UInt4>(detId);
    const std::vector<std::vector<Double>*>* psd = _wirInfo->PsdParamsList;
    if (psd == NULL || t.detId >= psd->size() || (*psd)[t.detId] == NULL) return false;
    t.psd = (*psd)[t.detId];
    if (t.psd->size() < 5) {
        if (strict) _ThrowShortTable("PsdParamsList entry");
        return false;
    }
    return true;
}

inline Int4 VelkarisNodrikEventDecoderBase::_PositionIndex(const UChar* data, const Tube& t, bool strict) {
    const std::vector<Double>& P = *t.psd;
    const UInt4 L = (static_cast<UInt4>(data[5]) << 4) | (static_cast<UInt4>(data[6]) >> 4);
    const UInt4 R = ((static_cast<UInt4>(data[6]) & 0x0Fu) << 8) | static_cast<UInt4>(data[7]);
    const UInt4 sum = L + R;
    if (sum < _TruncToUInt4(P[3]) || sum > _TruncToUInt4(P[4])) return -1;
    Double x = P[0] * R / (P[1] * R + L) - P[2];
    if (!(x >= 0.0)) return -1;  // negative or not a number
    const std::vector<std::vector<Double>*>& bins = _wirInfo->PsdBinInfoList;
    const std::vector<Double>* I = t.detId < bins.size() ? bins[t.detId] : NULL;
    if (I == NULL) {
        _WarnNoBinInfo(t.detId);
        return -1;
    }
    if (I->size() < 3) {
        if (strict) _ThrowShortTable("PsdBinInfoList entry");
        return -1;
    }
    if ((*I)[1] != 0.0) x = (x - (*I)[2]) / (*I)[1];
    // Truncation toward zero: (-1, 0) is index 0. The bounds keep the cast
    // defined (infinities and NaN fail them).
    if (!(x > -1.0) || !(x < 2147483647.0)) return -1;
    const Int4 n = static_cast<Int4>(x);
    if (n < 0 || n >= (*t.entry)[3]) return -1;
    return n;
}

inline __attribute__((always_inline)) UInt4 VelkarisNodrikEventDecoderBase::_DecodeNeutronFast(const FastTube& ft, const UChar* data,
                                                                UInt4* pixelId, Double* tof,
                                                                std::vector<Double>* frameOffsets, Double t) {
    // The plain path's arithmetic, operation for operation, so both give the
    // same pixel and time of flight to the last bit.
    const UInt4 L = (static_cast<UInt4>(data[5]) << 4) | (static_cast<UInt4>(data[6]) >> 4);
    const UInt4 R = ((static_cast<UInt4>(data[6]) & 0x0Fu) << 8) | static_cast<UInt4>(data[7]);
    const UInt4 sum = L + R;
    if (sum < ft.lld || sum > ft.hld) return 0;
    Double x = ft.a * R / (ft.b * R + L) - ft.c;
    if (!(x >= 0.0)) return 0;
    if (ft.binWidth != 0.0) x = (x - ft.binOffset) / ft.binWidth;
    if (!(x > -1.0) || !(x < 2147483647.0)) return 0;
    const Int4 n = static_cast<Int4>(x);
    if (n < 0 || n >= ft.numPixels) return 0;
    const Int8 p = static_cast<Int8>(ft.headPixel) + n;
    *pixelId = static_cast<UInt4>(p);
    if (p < 0 || p > static_cast<Int8>(_FastMaxPixelId)) return 0;
    if (static_cast<size_t>(p) < _FastPixels.size()) {
        const FastPixel& fp = _FastPixels[static_cast<size_t>(p)];
        if (fp.shortEntry) _ThrowShortTable("TofBinInfoList entry");
        // t >= 0, so adding the 0 of a pixel without entry changes nothing.
        t += fp.tofOffset;
        *tof = t;
    }
    if (!_isSetFrameBoundary) return _isNeutronEvent;
    if (!_FrameCorrection(static_cast<UInt4>(p), t, frameOffsets)) return 0;
    *tof = t;
    return _isNeutronEvent;
}

inline __attribute__((always_inline)) UInt4 VelkarisNodrikEventDecoderBase::DecodeEventData(UInt4 daqId, UInt4 moduleNo, const UChar* data,
                                                             UInt4* pixelId, Double* tof,
                                                             std::vector<Double>* frameOffsets, UInt4 ThNum) {
    const UChar h = data[0];
    if (h != _HeaderNeutronEvent) {
        if (h == _HeaderT0Event) return _KeepPrevT0Event(ThNum, data) ? _isT0Event : 0;
        return h == _HeaderClockEvent ? _isClockEvent : 0;
    }
    const UChar* prev = _PrevT0Slot(ThNum);
    if (prev == NULL || prev[0] == 0) return 0;
    if (_isUsedModuleNoInEvent && prev[2] != moduleNo) _WarnModuleNo(prev[2], moduleNo);
    const UInt4 ticks =
        (static_cast<UInt4>(data[1]) << 16) | (static_cast<UInt4>(data[2]) << 8) | static_cast<UInt4>(data[3]);
    const Double t = YXA_NODRIK_CLOCK_MICROSEC * static_cast<Double>(ticks);
    *tof = t;
    if (daqId < _FastNumOfDaq && moduleNo < _FastNumOfModules) {
        const FastTube& ft = _FastTubes[(static_cast<size_t>(daqId) * _FastNumOfModules + moduleNo) * 8 + (data[4] & 7u)];
        if (ft.state == kTubeFast) return _DecodeNeutronFast(ft, data, pixelId, tof, frameOffsets, t);
        if (ft.state == kTubeDrop) return 0;
    }
    return _DecodeNeutronPlain(daqId, moduleNo, data, pixelId, tof, frameOffsets, t);
}
#endif  // SWIG

#endif
