// Run-number facade over the tube wiring-information editor (used by the
// Nodrik histogram front end, the pulse-height converter and the data
// matrices). Its detector-type setting also reports whether pulse heights
// are wanted.
#ifndef VELKARIS_VELKARISWIRINGINFOEDITORNODRIK_HH
#define VELKARIS_VELKARISWIRINGINFOEDITORNODRIK_HH

#include "reduction/wiring/VelkarisWiringInfoEditorTemplate.hh"
#include "reduction/wiring/WiringInfoEditorNodrik.hh"

class VelkarisWiringInfoEditorNodrik : public VelkarisWiringInfoEditorTemplate<WiringInfoEditorNodrik> {
public:
    std::string _MessageTag;
    bool _Status;
    bool _withPH;

    VelkarisWiringInfoEditorNodrik();
    void Initialize();
    // Detector types (with pulse-height windows); on success _DetType and
    // _withPH follow the editor.
    bool SetDetParam(std::string params = "psd");
};

#endif
