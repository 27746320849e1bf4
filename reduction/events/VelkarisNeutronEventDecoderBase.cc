/*
 * Supplies the default behaviour of a neutron event decoder and the storage in which each thread
 * keeps its previous T0 record. The constructor sets the defaults, then sizes one slot per thread
 * from the record size. Most of the other methods return neutral answers such as zero, an empty
 * list or null. decodeEventDataPy wraps DecodeEventData, so that a single record can be decoded
 * from a byte string without preparing buffers.
 */
#include "reduction/events/VelkarisNeutronEventDecoderBase.hh"

#include <algorithm>

// The values are given in the class; these definitions provide the storage needed when a constant
// is bound to a reference.
const UInt4 VelkarisNeutronEventDecoderBase::_isNeutronEvent;
const UInt4 VelkarisNeutronEventDecoderBase::_isT0Event;
const UInt4 VelkarisNeutronEventDecoderBase::_isClockEvent;

namespace {
// Slots are spaced by multiples of this size to limit false sharing between threads that write
// their own slots.
const size_t kCacheLine = 64;
}

VelkarisNeutronEventDecoderBase::VelkarisNeutronEventDecoderBase()
    : stools(new StringTools()),
      _INVALID_VALUE(0),
      _HeaderT0Event(0),
      _HeaderClockEvent(0),
      _HeaderNeutronEvent(0),
      _MicroSec_Par_Frame(0.0),
      _EventSize(8),
      _NumOfThreadSlots(0),
      _SlotStride(0) {
    // Has to come before the slots are sized, because the stride is derived from _EventSize. A
    // larger record size set later needs another SetNumOfThreadSlots call.
    Initialize();
    SetNumOfThreadSlots(VelkarisGetNumOfMulTh());
}

VelkarisNeutronEventDecoderBase::~VelkarisNeutronEventDecoderBase() { delete stools; }

void VelkarisNeutronEventDecoderBase::Initialize() {
    _MessageTag = "VelkarisNeutronEventDecoderBase >>";
    _version = "0.1";
    // Keeps the low 32 bits of 10000000000, which is 1410065408.
    _INVALID_VALUE = static_cast<UInt4>(10000000000ULL & 0xFFFFFFFFULL);
    _MicroSec_Par_Frame = YXA_TARGET_FRAME_MICROSEC;
    _LabelsOfEC.clear();
    _EventSize = 8;
    _instCode = "XXX";
}

void VelkarisNeutronEventDecoderBase::SetNumOfThreadSlots(UInt4 n) {
    // Slots are never taken away, and there are at least two: asking for 1 gives 2, and asking for
    // 4 when 8 exist keeps 8.
    const UInt4 slots = std::max<UInt4>(std::max<UInt4>(n, _NumOfThreadSlots), 2);
    const size_t need = std::max<size_t>(_EventSize, 1);
    // Rounds up to whole cache lines: 8 bytes take 64, 65 bytes take 128.
    const size_t stride = (need + kCacheLine - 1) / kCacheLine * kCacheLine;
    const size_t newStride = std::max(stride, _SlotStride);
    if (slots == _NumOfThreadSlots && newStride == _SlotStride) return;
    // One flat array, with slot t starting at t * stride. Growing replaces the buffer, so pointers
    // into the old one dangle afterwards; no thread may be using its slot during this call.
    std::vector<UChar> fresh(static_cast<size_t>(slots) * newStride, 0);
    // Copied slot by slot because the stride may have changed; this keeps the T0 records already
    // held, and new slots start as zero bytes.
    for (UInt4 t = 0; t < _NumOfThreadSlots; ++t)
        std::copy(_PrevT0Events.begin() + t * _SlotStride, _PrevT0Events.begin() + (t + 1) * _SlotStride,
                  fresh.begin() + t * newStride);
    _PrevT0Events.swap(fresh);
    _SlotStride = newStride;
    _NumOfThreadSlots = slots;
}

Int4 VelkarisNeutronEventDecoderBase::SetParametersFromFiles(std::string, std::string) {
    VelkarisMessage(_MessageTag + "SetParametersFromFiles executes.");
    return 0;
}

void VelkarisNeutronEventDecoderBase::ClearPrevT0Event(UInt4 ThNum) {
    VelkarisMessage(_MessageTag + "clearPrevEvent executes.");
    _ClearPrevT0Slot(ThNum);
}

UInt4 VelkarisNeutronEventDecoderBase::DecodeEventData(UInt4, UInt4, const UChar*, UInt4*, Double*,
                                                       std::vector<Double>*, UInt4) {
    return 0;
}

UInt4 VelkarisNeutronEventDecoderBase::ConvertPixelIdToInnerId(UInt4) {
    VelkarisMessage(_MessageTag + "convPixelIdToInnerId executes.");
    return 0;
}

std::vector<UInt4> VelkarisNeutronEventDecoderBase::PutPixelIdList(bool) { return std::vector<UInt4>(); }

std::vector<Double> VelkarisNeutronEventDecoderBase::PutHistBin(UInt4) { return std::vector<Double>(); }

std::vector<Double> VelkarisNeutronEventDecoderBase::PutXaxis() { return std::vector<Double>(); }

UInt4 VelkarisNeutronEventDecoderBase::PutNumOfInnerPixels() { return 0; }

std::vector<Double> VelkarisNeutronEventDecoderBase::PutPixelPosition(UInt4) { return std::vector<Double>(); }

Int4 VelkarisNeutronEventDecoderBase::PutTofBinType(UInt4) { return -1; }

std::pair<std::string, std::string> VelkarisNeutronEventDecoderBase::PutXLabel(Int4) {
    return std::make_pair(VELKARIS_KEY_UNKNOWN, VELKARIS_KEY_UNKNOWN_UNIT);
}

std::pair<std::string, std::string> VelkarisNeutronEventDecoderBase::PutYLabel(Int4) {
    return std::make_pair(VELKARIS_KEY_INTENSITY, VELKARIS_KEY_COUNTS_UNIT);
}

std::pair<std::string, std::string> VelkarisNeutronEventDecoderBase::PutELabel(Int4) {
    return std::make_pair(VELKARIS_KEY_ERROR, VELKARIS_KEY_COUNTS_UNIT);
}

bool VelkarisNeutronEventDecoderBase::isReverseAxis(Int4) { return false; }

bool VelkarisNeutronEventDecoderBase::isValidConvType(Int4) { return true; }

void VelkarisNeutronEventDecoderBase::SetMaskOnError(UInt4, std::vector<Double>&, std::vector<Double>&) {}

// Null means there is no background information, so callers have to test the result before using
// it.
std::vector<Double>* VelkarisNeutronEventDecoderBase::PutTimeDependBackGroundInfo(UInt4) { return NULL; }

UInt4 VelkarisNeutronEventDecoderBase::PutNumOfPixelForDet(UInt4) { return 0; }

Double VelkarisNeutronEventDecoderBase::PutL1() { return 0.0; }

Double VelkarisNeutronEventDecoderBase::PutTypicalL2() { return 0.0; }

Double VelkarisNeutronEventDecoderBase::PutTypicalDS() { return 0.0; }

std::vector<Double> VelkarisNeutronEventDecoderBase::PutTypicalPixelSize(UInt4) { return std::vector<Double>(); }

std::vector<Double> VelkarisNeutronEventDecoderBase::decodeEventDataPy(UInt4 daqId, std::string record) {
    // A record shorter than the decoder's record size is padded with zero
    // bytes: the decoder always reads _EventSize bytes.
    std::vector<UChar> buffer(std::max<size_t>(record.size(), _EventSize), 0);
    std::copy(record.begin(), record.end(), buffer.begin());
    // Scratch outputs for one call; the offsets are discarded and only the pixel id and TOF can
    // reach the caller.
    std::vector<Double> offsets(3, 0.0);
    UInt4 pixelId = 0;
    Double tof = 0.0;
    const UInt4 ret = DecodeEventData(daqId, 0, buffer.data(), &pixelId, &tof, &offsets, 1);
    std::vector<Double> result;
    // Other record kinds, T0 and clock included, give an empty list; a neutron gives [pixel id,
    // TOF].
    if (ret == _isNeutronEvent) {
        result.push_back(static_cast<Double>(pixelId));
        result.push_back(tof);
    }
    return result;
}
