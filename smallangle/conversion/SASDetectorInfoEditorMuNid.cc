/*
 * Explicitly instantiates the detector-editor template for the two-dimensional editor and gives
 * both constructors the same message tag; reading the path or XML is left to the template's
 * constructor.
 */
#include "smallangle/conversion/SASDetectorInfoEditorMuNid.hh"

template class VelkarisDetectorInfoEditorTemplate<DetectorInfoEditorReadout2d>;

SASDetectorInfoEditorMuNid::SASDetectorInfoEditorMuNid()
    : VelkarisDetectorInfoEditorTemplate<DetectorInfoEditorReadout2d>(), _MessageTag("SASDetectorInfoEditorMuNid::") {}

SASDetectorInfoEditorMuNid::SASDetectorInfoEditorMuNid(std::string pathOrXml, bool reader)
    : VelkarisDetectorInfoEditorTemplate<DetectorInfoEditorReadout2d>(pathOrXml, reader),
      _MessageTag("SASDetectorInfoEditorMuNid::") {}
