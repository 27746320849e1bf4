/*
 * Sets the record size, the message tag and the three header bytes that DecodeEventData compares
 * with byte 0 of a record; pixel positions come from the template's two-dimensional calculation.
 */
#include "reduction/events/VelkarisReadoutMWPCEventDecoder.hh"

VelkarisReadoutMWPCEventDecoder::VelkarisReadoutMWPCEventDecoder()
    : VelkarisReadoutEventDecoderTemplate<WiringInfoEditorReadout, DetectorInfoEditorReadout2d>(),
      _MessageTagMWPC("VelkarisReadoutMWPCEventDecoder >> ") {
    _EventSize = 8;
    _HeaderT0Event = 0xB7;
    _HeaderClockEvent = 0x00;
    _HeaderNeutronEvent = 0xB5;
    _LineTag = _MessageTagMWPC;
}

VelkarisReadoutMWPCEventDecoder::~VelkarisReadoutMWPCEventDecoder() {}

void VelkarisReadoutMWPCEventDecoder::CalcPixelPosition() { _CalcReadout2dPixelPosition(_MessageTagMWPC); }
