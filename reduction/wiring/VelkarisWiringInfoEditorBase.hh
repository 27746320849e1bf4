// Run-number facade over the plain wiring-information editor (used by the
// RPMT histogram front end). Only its message prefix and two flags are its
// own.
#ifndef VELKARIS_VELKARISWIRINGINFOEDITORBASE_HH
#define VELKARIS_VELKARISWIRINGINFOEDITORBASE_HH

#include "reduction/wiring/VelkarisWiringInfoEditorTemplate.hh"
#include "reduction/wiring/WiringInfoEditorBase.hh"

class VelkarisWiringInfoEditorBase : public VelkarisWiringInfoEditorTemplate<WiringInfoEditorBase> {
public:
    std::string _MessageTag;
    bool _Status;
    bool _withPH;

    VelkarisWiringInfoEditorBase();
    void Initialize();
};

#endif
