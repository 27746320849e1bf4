/*
 * Configures the template for 8-byte records, whose kind DecodeEventData tells from byte 0 by the
 * headers set here; the template calculates the pixel positions under this class's tag.
 */
#include "reduction/events/VelkarisReadoutRPMTEventDecoder.hh"

VelkarisReadoutRPMTEventDecoder::VelkarisReadoutRPMTEventDecoder()
    : VelkarisReadoutEventDecoderTemplate<WiringInfoEditorReadout, DetectorInfoEditorReadout2d>(),
      _MessageTagRPMT("VelkarisReadoutRPMTEventDecoder >> ") {
    _EventSize = 8;
    _HeaderT0Event = 0xB7;
    _HeaderClockEvent = 0x00;
    _HeaderNeutronEvent = 0xB5;
    _LineTag = _MessageTagRPMT;
}

VelkarisReadoutRPMTEventDecoder::~VelkarisReadoutRPMTEventDecoder() {}

void VelkarisReadoutRPMTEventDecoder::CalcPixelPosition() { _CalcReadout2dPixelPosition(_MessageTagRPMT); }
