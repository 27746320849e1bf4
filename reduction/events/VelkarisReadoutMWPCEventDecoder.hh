// Decoder of the 8-byte records of MWPC detectors on the readout electronics.
// Counts are least significant byte first:
//   neutron 0xB5: bytes 1-3 TOF in microseconds, byte 6 X,
//                 Y = (byte 5 low nibble) * 16 + (byte 4 high nibble);
//   T0      0xB7: kept whole as the thread's previous T0;
//   clock   0x00: nothing decoded.
// An unknown header byte, a neutron before any T0 of its thread and a module
// the wiring does not know each print a line (within the limit of the
// template). Everything else is the template's.
#ifndef VELKARIS_VELKARISREADOUTMWPCEVENTDECODER_HH
#define VELKARIS_VELKARISREADOUTMWPCEVENTDECODER_HH

#include "reduction/events/VelkarisReadoutEventDecoderTemplate.hh"

class VelkarisReadoutMWPCEventDecoder
    : public VelkarisReadoutEventDecoderTemplate<WiringInfoEditorReadout, DetectorInfoEditorReadout2d> {
public:
    VelkarisReadoutMWPCEventDecoder();
    ~VelkarisReadoutMWPCEventDecoder() override;

    // 0 dropped, 1 neutron, 2 T0, 3 clock.
    inline UInt4 DecodeEventData(UInt4 daqId, UInt4 modNo, const UChar* data, UInt4* pixel_id, Double* tof,
                                 std::vector<Double>* Clock, UInt4 ThNum = 1) override final;
    void CalcPixelPosition() override;

    std::string _MessageTagMWPC;
};

#ifndef SWIG
inline UInt4 VelkarisReadoutMWPCEventDecoder::DecodeEventData(UInt4 daqId, UInt4 modNo, const UChar* data,
                                                              UInt4* pixel_id, Double* tof, std::vector<Double>* Clock,
                                                              UInt4 ThNum) {
    const UChar h = data[0];
    if (h == _HeaderNeutronEvent) {
        if (!_HasPrevT0(ThNum)) {
            _RecordLine(LINE_NO_T0);
            return 0;
        }
        const UInt4 ticks =
            static_cast<UInt4>(data[1]) | (static_cast<UInt4>(data[2]) << 8) | (static_cast<UInt4>(data[3]) << 16);
        const UInt4 x = data[6];
        const UInt4 y = ((static_cast<UInt4>(data[5]) & 0x0Fu) << 4) + (static_cast<UInt4>(data[4]) >> 4);
        bool noModule = false;
        const UInt4 ret = _DecodeNeutron(daqId, modNo, x, y, ticks, pixel_id, tof, Clock, &noModule);
        if (noModule) _RecordLine(LINE_NO_MODULE);
        return ret;
    }
    if (h == _HeaderT0Event) return _KeepPrevT0Event(ThNum, data) ? _isT0Event : 0;
    if (h == _HeaderClockEvent) return _isClockEvent;
    _RecordLine(LINE_UNKNOWN_EVENT);
    return 0;
}
#endif  // SWIG

#endif
