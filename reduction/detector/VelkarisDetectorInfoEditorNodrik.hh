// Run-number facade over the tube detector-information editor (used by the
// Nodrik histogram front end). Only its message prefix is its own.
#ifndef VELKARIS_VELKARISDETECTORINFOEDITORNODRIK_HH
#define VELKARIS_VELKARISDETECTORINFOEDITORNODRIK_HH

#include "reduction/detector/DetectorInfoEditorNodrik.hh"
#include "reduction/detector/VelkarisDetectorInfoEditorTemplate.hh"

class VelkarisDetectorInfoEditorNodrik : public VelkarisDetectorInfoEditorTemplate<DetectorInfoEditorNodrik> {
public:
    std::string _MessageTag;

    VelkarisDetectorInfoEditorNodrik();
    VelkarisDetectorInfoEditorNodrik(std::string pathOrXml, bool reader);
    void Initialize();
};

#endif
