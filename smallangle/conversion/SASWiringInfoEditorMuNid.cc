/*
 * Passes detector parameters to the editor held in _WE and copies its detector type into _DetType
 * only after it accepts them, so a refused call leaves _DetType as it was.
 */
#include "smallangle/conversion/SASWiringInfoEditorMuNid.hh"

#include "reduction/environment/VelkarisLogger.hh"

SASWiringInfoEditorMuNid::SASWiringInfoEditorMuNid()
    : VelkarisWiringInfoEditorTemplate<WiringInfoEditorBase>(),
      _MessageTag("SASWiringInfoEditorMuNid::"),
      _Status(false),
      _withPH(false) {}

bool SASWiringInfoEditorMuNid::SetDetParam(std::string params) {
    if (_WE == nullptr) {
        VelkarisError(_MessageTag + "SetDetParam >> SetRunNo must be done at first.");
        return false;
    }
    if (!_WE->SetDetParam(params)) return false;
    _DetType = _WE->_detType;
    return true;
}
