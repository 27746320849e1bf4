// Run-number facade over the plain wiring-information editor for MuNid
// detectors: the wiring-editor template with the MuNid detector type as the
// default of SetDetParam. The facade owns the editor its SetRunNo makes.
#ifndef SANSRED_SASWIRINGINFOEDITORMUNID_HH
#define SANSRED_SASWIRINGINFOEDITORMUNID_HH

#include "reduction/wiring/VelkarisWiringInfoEditorTemplate.hh"
#include "reduction/wiring/WiringInfoEditorBase.hh"

#include <string>

typedef VelkarisWiringInfoEditorTemplate<WiringInfoEditorBase> SASWiringInfoEditorMuNidTemp;

class SASWiringInfoEditorMuNid : public VelkarisWiringInfoEditorTemplate<WiringInfoEditorBase> {
public:
    std::string _MessageTag;
    // For scripts; the class neither sets nor reads it.
    bool _Status;
    // Changed only by scripts; the histogram front end copies it.
    bool _withPH;

    SASWiringInfoEditorMuNid();
    // Needs the editor of SetRunNo; on success _DetType is the type the
    // editor selected.
    bool SetDetParam(std::string params = VELKARIS_KEY_HEAD_DETTYPE_MUNID);
};

#endif
