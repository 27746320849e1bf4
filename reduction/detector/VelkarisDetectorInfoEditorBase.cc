/*
 * Builds the run-number facade over the plain editor and instantiates its template code here.
 */
#include "reduction/detector/VelkarisDetectorInfoEditorBase.hh"

template class VelkarisDetectorInfoEditorTemplate<DetectorInfoEditorBase>;

VelkarisDetectorInfoEditorBase::VelkarisDetectorInfoEditorBase()
    : VelkarisDetectorInfoEditorTemplate<DetectorInfoEditorBase>() {
    Initialize();
}

VelkarisDetectorInfoEditorBase::VelkarisDetectorInfoEditorBase(std::string pathOrXml, bool reader)
    : VelkarisDetectorInfoEditorTemplate<DetectorInfoEditorBase>(pathOrXml, reader) {
    Initialize();
}

// Sets the tag declared in this class, which is separate from the template's own _MessageTag.
void VelkarisDetectorInfoEditorBase::Initialize() { _MessageTag = "VelkarisDetectorInfoEditorBase::"; }
