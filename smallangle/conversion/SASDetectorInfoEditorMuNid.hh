// Run-number facade over the two-dimensional detector-information editor
// for MuNid detectors. The template owns the editor and its string tools.
#ifndef SANSRED_SASDETECTORINFOEDITORMUNID_HH
#define SANSRED_SASDETECTORINFOEDITORMUNID_HH

#include "reduction/detector/DetectorInfoEditorReadout2d.hh"
#include "reduction/detector/VelkarisDetectorInfoEditorTemplate.hh"

#include <string>

typedef VelkarisDetectorInfoEditorTemplate<DetectorInfoEditorReadout2d> SASDetectorInfoEditorMuNidTemp;

#ifndef SWIG
extern template class VelkarisDetectorInfoEditorTemplate<DetectorInfoEditorReadout2d>;
#endif

class SASDetectorInfoEditorMuNid : public VelkarisDetectorInfoEditorTemplate<DetectorInfoEditorReadout2d> {
public:
    std::string _MessageTag;

    SASDetectorInfoEditorMuNid();
    // A file path or the XML text; with reader also the reader tables.
    SASDetectorInfoEditorMuNid(std::string pathOrXml, bool reader);
};

#endif
