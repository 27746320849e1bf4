/*
 * Puts the decoder into its starting state, both on construction and when Initialize is called
 * again later.
 */
#include "readout1d/PirunReadout1dEventDecoder.hh"

PirunReadout1dEventDecoder::PirunReadout1dEventDecoder()
    : VelkarisReadoutEventDecoderTemplate<WiringInfoEditorReadout, PirunDetectorInfoEditorReadout>() {
    Initialize();
}

PirunReadout1dEventDecoder::~PirunReadout1dEventDecoder() {}

void PirunReadout1dEventDecoder::Initialize() {
    // A lent dictionary belongs to its lender and is just forgotten, while an own one is deleted.
    // Setting the pointers to NULL keeps a second call from deleting them again.
    if (!_isWiringDictionaryLent) delete _wirDict;
    delete _wirInfo;
    delete _detInfo;
    _wirInfo = NULL;
    _detInfo = NULL;
    _wirDict = NULL;
    _isSetFrameBoundary = false;
    _EventSize = 8;
    SetNumOfThreadSlots(VelkarisGetNumOfMulTh());
    // Runs after the slot count is set, so the new slots are covered too.
    for (UInt4 t = 0; t < PutNumOfThreadSlots(); ++t) _ClearPrevT0Slot(t);
    Clear();
    _HeaderNeutronEvent = 0xB5;
    _HeaderT0Event = 0xB7;
    _HeaderClockEvent = 0xB9;
    _MessageTagPirun = "PirunReadout1dEventDecoder >> ";
    _MessageTagTemplate = "VelkarisReadoutEventDecoderTemplate >> ";
    _LineTag = _MessageTagPirun;
    _isRequiredPosiInfo = false;
}
