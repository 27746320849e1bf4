/*
 * Instantiates the run-number facade for WiringInfoEditorBase and gives the derived class its
 * flags and message prefix.
 */
#include "reduction/wiring/VelkarisWiringInfoEditorBase.hh"

template class VelkarisWiringInfoEditorTemplate<WiringInfoEditorBase>;

VelkarisWiringInfoEditorBase::VelkarisWiringInfoEditorBase()
    : VelkarisWiringInfoEditorTemplate<WiringInfoEditorBase>(), _Status(false), _withPH(false) {
    Initialize();
}

// Sets this class's own _MessageTag, which hides the template's member of that name.
void VelkarisWiringInfoEditorBase::Initialize() { _MessageTag = "VelkarisWiringInfoEditorBase::"; }
