// The common decoder of two-dimensional detectors read out by the readout
// electronics (MWPC, RPMT, WLSF32). It reads the readout wiring information
// and the two-dimensional detector information, keeps the per-thread previous
// T0 records (in the base's slots) and answers every question of the decoder
// interface except DecodeEventData, which each detector class implements for
// its record format on top of _DecodeNeutron, the shared neutron path.
//
// Pixel numbering: pixel (X, Y) of a detector is
//   head pixel id + (X - first X) * number of Y + (Y - first Y),
// while the detector information lists a detector's pixels x-fastest; the
// geometry is re-ordered to this numbering when it is taken over.
//
// Ownership: the decoder owns its wiring editor, its detector editor and a
// conversion dictionary of its own (not the wiring editor's); all three are
// made by SetParametersFromFiles and are null before it and after a failed
// one. It owns the per-pixel position vectors too.
//
// Threads: ClearPrevT0Event, DecodeEventData and ConvertPixelIdToInnerId run
// in the converter's workers, each with its own slot; everything else runs
// outside parallel regions. Lines about single bad records go to standard
// output, at most VelkarisPerRecordWarnings::LIMIT of each kind until the
// converter calls ReportLeftOutWarnings at the end of a module.
#ifndef VELKARIS_VELKARISREADOUTEVENTDECODERTEMPLATE_HH
#define VELKARIS_VELKARISREADOUTEVENTDECODERTEMPLATE_HH

#include "reduction/binning/WiringInfoConversionDictionary.hh"
#include "reduction/detector/DetectorInfoEditorReadout2d.hh"
#include "reduction/events/VelkarisNeutronEventDecoderBase.hh"
#include "reduction/events/VelkarisPerRecordWarnings.hh"
#include "reduction/wiring/WiringInfoEditorReadout.hh"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

template <class WiringEditor, class DetectorEditor>
class VelkarisReadoutEventDecoderTemplate : public VelkarisNeutronEventDecoderBase {
public:
    // Kinds of the per-record lines.
    enum { LINE_UNKNOWN_EVENT = 0, LINE_NO_T0 = 1, LINE_NO_MODULE = 2, LINE_VETO = 3 };

    VelkarisReadoutEventDecoderTemplate();

    // ---- slots of the decoder interface ----------------------------------------
    // 0 on success; -1 (no editors, no dictionary) when a file cannot be read
    // or the double-frame boundary is refused.
    Int4 SetParametersFromFiles(std::string wiringFile, std::string detectorFile) override;
    void ClearPrevT0Event(UInt4 ThNum) override { _ClearPrevT0Slot(ThNum); }
    UInt4 DecodeEventData(UInt4 daqId, UInt4 modNo, const UChar* data, UInt4* pixel_id, Double* tof,
                          std::vector<Double>* Clock, UInt4 ThNum = 1) override = 0;
    UInt4 ConvertPixelIdToInnerId(UInt4 pixelId) override {
        return static_cast<UInt4>(_wirInfo == NULL ? -1 : _wirInfo->ConvertPixelIdToInnerId(pixelId));
    }
    // selector true: the pixel ids in use; false: the inner ids in use.
    std::vector<UInt4> PutPixelIdList(bool selector) override;
    std::vector<Double> PutHistBin(UInt4 pixelId) override;
    std::vector<Double> PutXaxis() override;
    UInt4 PutNumOfInnerPixels() override { return _wirInfo == NULL ? 0 : _wirInfo->NumOfInnerPixel; }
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
    UInt4 PutNumOfPixelForDet(UInt4 detId = 0) override {
        return _wirInfo == NULL ? 0 : _wirInfo->PutNumOfPixelForDet(detId);
    }
    Double PutL1() override { return _detInfo == NULL ? 0.0 : _detInfo->PutInstL1(); }
    Double PutTypicalL2() override { return _detInfo == NULL ? 0.0 : _detInfo->PutInstTypicalL2(); }
    Double PutTypicalDS() override { return _detInfo == NULL ? 0.0 : _detInfo->PutInstTypicalDS(); }
    // (length, width, width) of a typical pixel; empty when unknown.
    std::vector<Double> PutTypicalPixelSize(UInt4 detId = 0) override;

    // ---- slots this template adds ----------------------------------------------
    virtual ~VelkarisReadoutEventDecoderTemplate();
    // Detector id of a pixel; all bits set when the pixel has none.
    virtual UInt4 ConvertPixelIdToDetId(UInt4 pixelId);
    // Rebuilds the per-pixel geometry; the template has none to compute.
    virtual void CalcPixelPosition() {}

    // ---- the rest --------------------------------------------------------------
    std::vector<Double> PutLambda(UInt4 pixelId);
    bool SetTofOriginShift(UInt4 type);
    bool SetTofOriginShift(UInt4 type, std::vector<Double> params);
    // The wiring's largest pixel id; 0 before SetParametersFromFiles.
    UInt4 PutMaxOfPixelId() { return _wirInfo == NULL ? 0 : _wirInfo->MaxPixelId; }
    // Frees the per-pixel geometry.
    void Clear();
    // One line per kind of per-record line left out since the last report;
    // the converter calls it at the end of each module.
    void ReportLeftOutWarnings() { _RecordLines.Report(_LineTag + "DecodeEventData >> "); }
    // Per-record lines of a kind counted since the last report.
    UInt8 PutNumOfRecordLines(UInt4 kind) const { return _RecordLines.PutCount(kind); }
#ifndef SWIG
    // A counting pass finds pixels in flat per-module tables made here
    // (see the base); between the first PrepareDecoding and its
    // FinishDecoding the wiring tables must not change.
    void PrepareDecoding() {
        if (_FastDepth++ == 0) _MakeFastTables();
    }
    void FinishDecoding();
#endif

    std::string _MessageTagTemplate;
    WiringEditor* _wirInfo;
    DetectorEditor* _detInfo;
    WiringInfoConversionDictionary* _wirDict;
    // Indexed by pixel id: the pixel's position (x, y, z first), null where
    // none was computed; owned.
    std::vector<std::vector<Double>*> _pixelPositionVect;
    std::vector<Double> _pixelSolidAngleVect;
    // False: SetParametersFromFiles computes no geometry.
    bool _isRequiredPosiInfo;
    bool _isSetFrameBoundary;

protected:
    // Steps shared by the three formats once X, Y and the TOF count are out
    // of a neutron record: finds the detector and the pixel, adds the
    // pixel's TOF offset and the double-frame correction. 1 for a counted
    // neutron, else 0; *noModule tells that the module is absent from the
    // wiring. A DAQ id or module beyond the tables, or a frame offset index
    // beyond frameOffsets, raises std::out_of_range.
    // tofCount is the time of flight in microseconds before the offsets.
    inline UInt4 _DecodeNeutron(UInt4 daqId, UInt4 moduleNo, UInt4 x, UInt4 y, Double tofCount, UInt4* pixelId,
                                Double* tof, std::vector<Double>* frameOffsets, bool* noModule);
    // The same through the wiring tables themselves.
    UInt4 _DecodeNeutronPlain(UInt4 daqId, UInt4 moduleNo, UInt4 x, UInt4 y, Double tofCount, UInt4* pixelId,
                              Double* tof, std::vector<Double>* frameOffsets, bool* noModule);
    // The detector classes' CalcPixelPosition: every detector of the wiring
    // placed from the detector information, errors with tag in front.
    void _CalcReadout2dPixelPosition(const std::string& tag);
    // Prints the per-record line of a kind, within the limit; withTag puts
    // _LineTag in front.
    void _RecordLine(UInt4 kind, bool withTag = false) {
        if (_RecordLines.Allow(kind))
            VelkarisPerRecordWarnings::WriteLine(withTag ? _LineTag + _RecordLines.PutText(kind)
                                                         : _RecordLines.PutText(kind));
    }

    // Prefix of the per-record lines and their report; each detector class
    // puts its own.
    std::string _LineTag;
    // True: _wirDict is the wiring editor's own dictionary (lent, so that
    // what the editor keeps there, such as background regions, is seen);
    // false: the decoder makes and owns one.
    bool _isWiringDictionaryLent;

private:
    void _DeleteEditors();
    // True (with the error "<op> > have not executed SetParametersFromFiles()
    // yet.") when there is no dictionary.
    bool _NotReady(const char* op);
    void _FrameCorrection(UInt4 pixelId, Double& tof, std::vector<Double>* frameOffsets) const;
    static UInt4 _TruncToUInt4(Double v) {
        return v > 0.0 ? (v < 4294967295.0 ? static_cast<UInt4>(v) : 0xFFFFFFFFu) : 0u;
    }

    VelkarisPerRecordWarnings _RecordLines;

    // The pixel of (x, y) in a module's entries, the way the plain path
    // finds it: 1 found, 0 dropped (no entry, or beyond the detector's
    // pixels or the largest pixel id).
    UInt4 _FindPixel(const std::vector<std::vector<Int4>*>& mod, UInt4 x, UInt4 y, UInt4* pixelId) const;
    // Flat copies of the wiring tables for a counting pass: the walk through
    // a module's entries and the pixel's TOF-bin vector took about a fifth
    // of a readout run's counting.
    enum { kFastPlain = 0, kFastNoBoard = 1, kFastNoModule = 2, kFastTable = 3 };
    struct FastModule {
        UInt4 state;
        UInt4 width, height;  // (x, y) beyond them find no pixel
        size_t first;         // of the module's pixels in _FastPixelOf, x-major
    };
    static constexpr UInt4 kFastNoPixel = 0xFFFFFFFFu;
    void _MakeFastTables();
    UInt4 _FastDepth = 0;
    size_t _FastNumOfDaq = 0, _FastNumOfModules = 0;
    std::vector<FastModule> _FastModules;
    std::vector<UInt4> _FastPixelOf;
    // By pixel id: the offset added to its times (0 for none).
    std::vector<Double> _FastTofOffset;

    VelkarisReadoutEventDecoderTemplate(const VelkarisReadoutEventDecoderTemplate&);
    VelkarisReadoutEventDecoderTemplate& operator=(const VelkarisReadoutEventDecoderTemplate&);
};

#include "reduction/events/VelkarisReadoutEventDecoderTemplate.tcc"

#ifndef SWIG
// The readout instance is compiled once, in the library.
extern template class VelkarisReadoutEventDecoderTemplate<WiringInfoEditorReadout, DetectorInfoEditorReadout2d>;
#endif

#endif
