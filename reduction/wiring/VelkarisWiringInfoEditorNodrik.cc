/*
 * Instantiates the run-number facade for WiringInfoEditorNodrik and adds a SetDetParam that copies
 * the editor's detector type and pulse-height flag after success.
 */
#include "reduction/wiring/VelkarisWiringInfoEditorNodrik.hh"

template class VelkarisWiringInfoEditorTemplate<WiringInfoEditorNodrik>;

VelkarisWiringInfoEditorNodrik::VelkarisWiringInfoEditorNodrik()
    : VelkarisWiringInfoEditorTemplate<WiringInfoEditorNodrik>(), _Status(false), _withPH(false) {
    Initialize();
}

void VelkarisWiringInfoEditorNodrik::Initialize() { _MessageTag = "VelkarisWiringInfoEditorNodrik::"; }

bool VelkarisWiringInfoEditorNodrik::SetDetParam(std::string params) {
    if (_WE == nullptr) {
        VelkarisError(_MessageTag + "SetDetParam >> SetRunNo must be done at first.");
        return false;
    }
    // A refusal returns before the copies, so _DetType and _withPH keep their former values.
    if (!_WE->SetDetParam(params)) return false;
    _DetType = _WE->_detType;
    _withPH = _WE->_withPH;
    return true;
}
