/*
 * Builds the run-number facade over the tube editor and instantiates its template code here.
 */
#include "reduction/detector/VelkarisDetectorInfoEditorNodrik.hh"

template class VelkarisDetectorInfoEditorTemplate<DetectorInfoEditorNodrik>;

VelkarisDetectorInfoEditorNodrik::VelkarisDetectorInfoEditorNodrik()
    : VelkarisDetectorInfoEditorTemplate<DetectorInfoEditorNodrik>() {
    Initialize();
}

VelkarisDetectorInfoEditorNodrik::VelkarisDetectorInfoEditorNodrik(std::string pathOrXml, bool reader)
    : VelkarisDetectorInfoEditorTemplate<DetectorInfoEditorNodrik>(pathOrXml, reader) {
    Initialize();
}

// Sets the tag declared in this class, which is separate from the template's own _MessageTag.
void VelkarisDetectorInfoEditorNodrik::Initialize() { _MessageTag = "VelkarisDetectorInfoEditorNodrik::"; }
