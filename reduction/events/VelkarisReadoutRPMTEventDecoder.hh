// Decoder of the 8-byte records of RPMT detectors on the readout electronics:
// the MWPC layout with 9-bit coordinates (counts least significant byte
// first):
//   neutron 0xB5: bytes 1-3 TOF in microseconds,
//                 X = byte 5 * 2 + (bit 7 of byte 4),
//                 Y = (byte 7 low nibble) * 32 + (byte 6 >> 3);
//   T0      0xB7: kept whole as the thread's previous T0;
//   clock   0x00: nothing decoded.
// Only an unknown header byte prints a line; a neutron before any T0 and a
// module the wiring does not know are dropped silently.
#ifndef VELKARIS_VELKARISREADOUTRPMTEVENTDECODER_HH
#define VELKARIS_VELKARISREADOUTRPMTEVENTDECODER_HH

#include "reduction/events/VelkarisReadoutEventDecoderTemplate.hh"

class VelkarisReadoutRPMTEventDecoder
    : public VelkarisReadoutEventDecoderTemplate<WiringInfoEditorReadout, DetectorInfoEditorReadout2d> {
public:
    VelkarisReadoutRPMTEventDecoder();
    ~VelkarisReadoutRPMTEventDecoder() override;

    // 0 dropped, 1 neutron, 2 T0, 3 clock.
    inline UInt4 DecodeEventData(UInt4 daqId, UInt4 modNo, const UChar* data, UInt4* pixel_id, Double* tof,
                                 std::vector<Double>* Clock, UInt4 ThNum = 1) override final;
    void CalcPixelPosition() override;

    std::string _MessageTagRPMT;
};

#ifndef SWIG
inline UInt4 VelkarisReadoutRPMTEventDecoder::DecodeEventData(UInt4 daqId, UInt4 modNo, const UChar* data,
                                                              UInt4* pixel_id, Double* tof, std::vector<Double>* Clock,
                                                              UInt4 ThNum) {
    const UChar h = data[0];
    if (h == _HeaderNeutronEvent) {
        if (!_HasPrevT0(ThNum)) return 0;
        const UInt4 ticks =
            static_cast<UInt4>(data[1]) | (static_cast<UInt4>(data[2]) << 8) | (static_cast<UInt4>(data[3]) << 16);
        const UInt4 x = (static_cast<UInt4>(data[5]) << 1) + (static_cast<UInt4>(data[4]) >> 7);
        const UInt4 y = ((static_cast<UInt4>(data[7]) & 0x0Fu) << 5) + (static_cast<UInt4>(data[6]) >> 3);
        bool noModule = false;
        return _DecodeNeutron(daqId, modNo, x, y, ticks, pixel_id, tof, Clock, &noModule);
    }
    if (h == _HeaderT0Event) return _KeepPrevT0Event(ThNum, data) ? _isT0Event : 0;
    if (h == _HeaderClockEvent) return _isClockEvent;
    _RecordLine(LINE_UNKNOWN_EVENT);
    return 0;
}
#endif  // SWIG

#endif
