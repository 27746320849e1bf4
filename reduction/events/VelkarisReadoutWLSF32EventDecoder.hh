// Decoder of the 4-byte records of WLSF32 scintillator detectors on the
// readout electronics. Every header byte has a meaning:
//   bit 1 set            T0, kept whole as the thread's previous T0; the high
//                        nibble of its byte 3 gives the upper TOF bits of the
//                        neutrons after it;
//   bit 1 clear, bit 0   veto, prints a line (within the template's limit);
//   bits 1 and 0 clear   neutron: mode = bits 2-3 of byte 0, TOF (16 bits, in
//                        microseconds) = T0 nibble * 4096 + byte 1 * 16 +
//                        (byte 0 >> 4), X = byte 2, Y = byte 3.
// A neutron before any T0 is decoded with upper TOF bits 0. The analysis mode
// (-1: all) selects the neutrons of one mode.
#ifndef VELKARIS_VELKARISREADOUTWLSF32EVENTDECODER_HH
#define VELKARIS_VELKARISREADOUTWLSF32EVENTDECODER_HH

#include "reduction/events/VelkarisReadoutEventDecoderTemplate.hh"

class VelkarisReadoutWLSF32EventDecoder
    : public VelkarisReadoutEventDecoderTemplate<WiringInfoEditorReadout, DetectorInfoEditorReadout2d> {
public:
    VelkarisReadoutWLSF32EventDecoder();
    ~VelkarisReadoutWLSF32EventDecoder() override;

    // 0 dropped (veto, other mode, no pixel), 1 neutron, 2 T0.
    inline UInt4 DecodeEventData(UInt4 daqId, UInt4 modNo, const UChar* data, UInt4* pixel_id, Double* tof,
                                 std::vector<Double>* Clock, UInt4 ThNum = 1) override final;
    void CalcPixelPosition() override;
    // A negative mode selects all modes; 0 to 3 one mode; above 3 is refused
    // (false) and the setting kept.
    bool SetAnaModeReadout32(Int4 anamode = -1);
    Int4 PutAnaModeReadout32() const { return _AnaMode; }

    std::string _MessageTagWLSF32;

private:
    Int4 _AnaMode;
};

#ifndef SWIG
inline UInt4 VelkarisReadoutWLSF32EventDecoder::DecodeEventData(UInt4 daqId, UInt4 modNo, const UChar* data,
                                                                UInt4* pixel_id, Double* tof,
                                                                std::vector<Double>* Clock, UInt4 ThNum) {
    const UInt4 b0 = data[0];
    if (b0 & 2u) return _KeepPrevT0Event(ThNum, data) ? _isT0Event : 0;
    if (b0 & 1u) {
        _RecordLine(LINE_VETO, true);
        return 0;
    }
    if (_AnaMode != -1 && static_cast<Int4>((b0 >> 2) & 3u) != _AnaMode) return 0;
    const UChar* prev = _PrevT0Slot(ThNum);
    if (prev == NULL) return 0;
    const UInt4 ticks = ((static_cast<UInt4>(prev[3]) >> 4) << 12) + (static_cast<UInt4>(data[1]) << 4) + (b0 >> 4);
    bool noModule = false;
    return _DecodeNeutron(daqId, modNo, data[2], data[3], ticks, pixel_id, tof, Clock, &noModule);
}
#endif  // SWIG

#endif
