// Interface every decoder of raw neutron event records offers to the
// event-data converters: reading the description files, listing pixels and
// their histogram bins, decoding one raw record into a pixel id and a time of
// flight, and the labels, masks and background regions used when the output
// containers are filled. The base answers every question with a neutral
// value, so a converter over the base compiles and runs without decoding.
//
// Thread slots: DecodeEventData runs in the converter's worker threads, each
// passing its own thread number. The base keeps one previous-T0 record per
// slot for the derived decoders (at least two slots, so the default slot 1
// always exists; SetNumOfThreadSlots grows them outside a parallel region).
// A thread number beyond the slots finds no slot: derived decoders drop the
// record (result 0).
//
// The decoder owns its StringTools and its slot buffer.
#ifndef VELKARIS_VELKARISNEUTRONEVENTDECODERBASE_HH
#define VELKARIS_VELKARISNEUTRONEVENTDECODERBASE_HH

#include "core/StringTools.hh"
#include "reduction/environment/VelkarisHeader.hh"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

class VelkarisNeutronEventDecoderBase {
public:
    // Result codes of DecodeEventData; 0 is a dropped record.
    static const UInt4 _isNeutronEvent = 1;
    static const UInt4 _isT0Event = 2;
    static const UInt4 _isClockEvent = 3;

    StringTools* stools;
    std::string _MessageTag;
    std::string _version;
    // The low 32 bits of 10000000000.
    UInt4 _INVALID_VALUE;
    UChar _HeaderT0Event;
    UChar _HeaderClockEvent;
    UChar _HeaderNeutronEvent;
    Double _MicroSec_Par_Frame;
    std::vector<std::vector<std::pair<std::string, std::string> > > _LabelsOfEC;
    UInt4 _EventSize;
    std::string _instCode;

    VelkarisNeutronEventDecoderBase();
    virtual ~VelkarisNeutronEventDecoderBase();

    // Virtual slots, in this order.
    virtual Int4 SetParametersFromFiles(std::string wiringFile, std::string detectorFile);
    virtual void ClearPrevT0Event(UInt4 ThNum);
    // Clock: microseconds from the T0 k pulses back to the current T0 (element 0 is 0).
    virtual UInt4 DecodeEventData(UInt4 daqId, UInt4 modNo, const UChar* data, UInt4* pixel_id, Double* tof,
                                  std::vector<Double>* Clock, UInt4 ThNum = 1);
    virtual UInt4 ConvertPixelIdToInnerId(UInt4 pixelId);
    virtual std::vector<UInt4> PutPixelIdList(bool selector);
    virtual std::vector<Double> PutHistBin(UInt4 pixelId);
    virtual std::vector<Double> PutXaxis();
    virtual bool IsNeutronEvent(UInt4 type) { return type == _isNeutronEvent; }
    virtual bool IsT0Event(UInt4 type) { return type == _isT0Event; }
    virtual bool IsInstClockEvent(UInt4 type) { return type == _isClockEvent; }
    // Inline so that the converters' loops, which call it qualified, add the
    // constant weight without a call per event.
    virtual Double CalcIncrementVal(Double* tof, UInt4* pixelId) {
        (void)tof;
        (void)pixelId;
        return 1.0;
    }
    virtual UInt4 PutNumOfInnerPixels();
    virtual std::vector<Double> PutPixelPosition(UInt4 pixelId);
    virtual Int4 PutTofBinType(UInt4 pixelId);
    virtual std::pair<std::string, std::string> PutXLabel(Int4 convType);
    virtual std::pair<std::string, std::string> PutYLabel(Int4 convType);
    virtual std::pair<std::string, std::string> PutELabel(Int4 convType);
    virtual bool isReverseAxis(Int4 convType);
    virtual bool isValidConvType(Int4 convType);
    virtual void SetMaskOnError(UInt4 pixelId, std::vector<Double>& bins, std::vector<Double>& errors);
    // Lent; null when the pixel has no background region.
    virtual std::vector<Double>* PutTimeDependBackGroundInfo(UInt4 pixelId);
    virtual UInt4 PutNumOfPixelForDet(UInt4 detId = 0);
    virtual Double PutL1();
    virtual Double PutTypicalL2();
    virtual Double PutTypicalDS();
    virtual std::vector<Double> PutTypicalPixelSize(UInt4 detId = 0);

    // Decodes one record as module 0 in thread slot 1 with three zero frame
    // offsets: (pixel id, TOF) for a neutron, else empty. A T0 passed this
    // way is kept in slot 1 for the records passed after it.
    std::vector<Double> decodeEventDataPy(UInt4 daqId, std::string record);
    void SetFramePeriod(Double microSec) { _MicroSec_Par_Frame = microSec; }

#ifndef SWIG
    // Bracket a counting pass (outside parallel regions, nested calls
    // allowed): in between a decoder may decode from tables it made at the
    // first call, so the description tables must not change. Not virtual:
    // the converter calls them on its own decoder type, which may hide these
    // no-ops.
    void PrepareDecoding() {}
    void FinishDecoding() {}
#endif

    // Grows the previous-T0 slots to n (never below two, never shrinking);
    // not while a parallel region decodes.
    void SetNumOfThreadSlots(UInt4 n);
    UInt4 PutNumOfThreadSlots() const { return _NumOfThreadSlots; }
    UInt4 PutEventSize() const { return _EventSize; }
    std::string PutInstCode() const { return _instCode; }

protected:
    void Initialize();

    // The previous-T0 record of a slot (_EventSize bytes), or null for a
    // thread number beyond the slots. A slot whose first byte is 0 holds no T0.
    UChar* _PrevT0Slot(UInt4 ThNum) {
        if (ThNum >= _NumOfThreadSlots || _EventSize > _SlotStride) return NULL;
        return &_PrevT0Events[static_cast<size_t>(ThNum) * _SlotStride];
    }
    bool _HasPrevT0(UInt4 ThNum) {
        const UChar* s = _PrevT0Slot(ThNum);
        return s != NULL && s[0] != 0;
    }
    // False when the slot does not exist.
    bool _KeepPrevT0Event(UInt4 ThNum, const UChar* data) {
        UChar* s = _PrevT0Slot(ThNum);
        if (s == NULL) return false;
        std::memcpy(s, data, _EventSize);
        return true;
    }
    void _ClearPrevT0Slot(UInt4 ThNum) {
        UChar* s = _PrevT0Slot(ThNum);
        if (s != NULL) std::memset(s, 0, _EventSize);
    }

private:
    UInt4 _NumOfThreadSlots;
    // Bytes per slot: a whole cache line, so the workers' T0 writes do not
    // share one.
    size_t _SlotStride;
    std::vector<UChar> _PrevT0Events;

    VelkarisNeutronEventDecoderBase(const VelkarisNeutronEventDecoderBase&);
    VelkarisNeutronEventDecoderBase& operator=(const VelkarisNeutronEventDecoderBase&);
};

#endif
