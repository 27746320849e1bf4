// Decoder of the 8-byte records of the one-dimensional readout detector
// (position-sensitive tubes, one readout module per group of tubes). Counts
// are least significant byte first:
//   neutron 0xB5: bytes 1-3 time of flight in microseconds (no offset added),
//                 byte 5 tube d of the module, byte 6 pixel p along the tube;
//   T0      0xB7: kept whole as the thread's previous T0;
//   clock   0xB9: nothing decoded.
// Tube d is entry d of the record's own (DAQ board, module) in the wiring's
// PixelInfoStore, so the pixel is that tube's head pixel id + p; a tube the
// module lacks, or p at or beyond the tube's pixel count, is not counted.
// The tables are indexed directly, never searched.
//
// Result codes: 1 neutron, 2 T0, 3 clock, 0 not counted, 0xFFFFFFFF a
// neutron whose double-frame offset is unknown (negative, or its index
// outside the offsets given). Nothing is printed or thrown per record.
//
// Threads: as the template; each worker passes its own slot number, and a
// number beyond the slots yields 0.
#ifndef PIRUN_PIRUNREADOUT1DEVENTDECODER_HH
#define PIRUN_PIRUNREADOUT1DEVENTDECODER_HH

#include "readout1d/PirunDetectorInfoEditorReadout.hh"
#include "reduction/events/VelkarisReadoutEventDecoderTemplate.hh"

#include <string>
#include <vector>

class PirunReadout1dEventDecoder
    : public VelkarisReadoutEventDecoderTemplate<WiringInfoEditorReadout, PirunDetectorInfoEditorReadout> {
public:
    static const UInt4 REFUSED_BY_FRAME = 0xFFFFFFFFu;

    PirunReadout1dEventDecoder();
    virtual ~PirunReadout1dEventDecoder();

    // Forgets the editors, the dictionary and the positions; zeroes the T0
    // slots and sets the record constants.
    void Initialize();

    inline UInt4 DecodeEventData(UInt4 daqId, UInt4 moduleId, const UChar* record, UInt4* pixelId, Double* tof,
                                 std::vector<Double>* frameOffsets, UInt4 threadNo = 1) override final;

#ifndef SWIG
    // The tables of the two-dimensional decoders are of no use here: a tube
    // is found by index.
    void PrepareDecoding() {}
    void FinishDecoding() {}
#endif

    std::string _MessageTagPirun;
};

#ifndef SWIG
inline UInt4 PirunReadout1dEventDecoder::DecodeEventData(UInt4 daqId, UInt4 moduleId, const UChar* record,
                                                         UInt4* pixelId, Double* tof, std::vector<Double>* frameOffsets,
                                                         UInt4 threadNo) {
    const UChar b0 = record[0];
    if (b0 == _HeaderNeutronEvent) {
        if (!_HasPrevT0(threadNo)) return 0;
        const UInt4 raw = static_cast<UInt4>(record[1]) | (static_cast<UInt4>(record[2]) << 8) |
                          (static_cast<UInt4>(record[3]) << 16);
        *tof = static_cast<Double>(raw);
        if (_wirInfo == NULL || _wirInfo->PixelInfoStore == NULL) return 0;
        const std::vector<std::vector<std::vector<std::vector<Int4>*>*>*>& store = *_wirInfo->PixelInfoStore;
        if (daqId >= store.size() || store[daqId] == NULL) return 0;
        const std::vector<std::vector<std::vector<Int4>*>*>& daq = *store[daqId];
        if (moduleId >= daq.size() || daq[moduleId] == NULL) return 0;
        const std::vector<std::vector<Int4>*>& mod = *daq[moduleId];
        const UInt4 d = record[5];
        if (d >= mod.size() || mod[d] == NULL) return 0;
        const std::vector<Int4>& tube = *mod[d];
        const UInt4 p = record[6];
        if (tube.size() < 4 || tube[2] < 0 || static_cast<Int8>(p) >= static_cast<Int8>(tube[3])) return 0;
        const UInt8 pixel = static_cast<UInt8>(tube[2]) + p;
        *pixelId = static_cast<UInt4>(pixel);
        if (pixel > _wirInfo->MaxPixelId) return 0;
        if (_isSetFrameBoundary && _wirDict != NULL) {
            const std::vector<std::pair<UInt4, Double>*>& list = _wirDict->FrameBoundaryInfoList;
            // A pixel without a boundary, or with one the dictionary found
            // unusable (frame number 0), keeps its time of flight.
            if (pixel < list.size() && list[pixel] != NULL && list[pixel]->first != 0) {
                const Int8 k = static_cast<Int8>(list[pixel]->first) - (raw < list[pixel]->second ? 1 : 2);
                if (frameOffsets == NULL || k < 0 || static_cast<UInt8>(k) >= frameOffsets->size())
                    return REFUSED_BY_FRAME;
                const Double offset = (*frameOffsets)[static_cast<size_t>(k)];
                if (offset < 0.0) return REFUSED_BY_FRAME;
                *tof = static_cast<Double>(raw) + offset;
            }
        }
        return _isNeutronEvent;
    }
    if (b0 == _HeaderT0Event) return _KeepPrevT0Event(threadNo, record) ? _isT0Event : 0;
    if (b0 == _HeaderClockEvent) return _isClockEvent;
    return 0;
}
#endif  // SWIG

#endif
