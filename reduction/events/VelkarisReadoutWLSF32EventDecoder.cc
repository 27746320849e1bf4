/*
 * Sets up the 4-byte record decoder and holds the analysis mode by which DecodeEventData filters
 * neutrons.
 */
#include "reduction/events/VelkarisReadoutWLSF32EventDecoder.hh"

VelkarisReadoutWLSF32EventDecoder::VelkarisReadoutWLSF32EventDecoder()
    : VelkarisReadoutEventDecoderTemplate<WiringInfoEditorReadout, DetectorInfoEditorReadout2d>(),
      _MessageTagWLSF32("VelkarisReadoutWLSF32EventDecoder >> "),
      _AnaMode(-1) {
    // The slots stay 8 bytes wide; a T0 uses the first 4.
    _EventSize = 4;
    // DecodeEventData tests bits 0 and 1 of byte 0 instead of comparing with these.
    _HeaderT0Event = 0;
    _HeaderClockEvent = 0;
    _HeaderNeutronEvent = 0;
    _LineTag = _MessageTagWLSF32;
}

VelkarisReadoutWLSF32EventDecoder::~VelkarisReadoutWLSF32EventDecoder() {}

void VelkarisReadoutWLSF32EventDecoder::CalcPixelPosition() { _CalcReadout2dPixelPosition(_MessageTagWLSF32); }

bool VelkarisReadoutWLSF32EventDecoder::SetAnaModeReadout32(Int4 anamode) {
    if (anamode > 3) return false;
    // DecodeEventData tests for exactly -1, so -5, say, has to be stored as -1.
    _AnaMode = anamode < 0 ? -1 : anamode;
    return true;
}
