// Run-number facade over the plain detector-information editor (used by the
// RPMT histogram front end). Only its message prefix is its own.
#ifndef VELKARIS_VELKARISDETECTORINFOEDITORBASE_HH
#define VELKARIS_VELKARISDETECTORINFOEDITORBASE_HH

#include "reduction/detector/DetectorInfoEditorBase.hh"
#include "reduction/detector/VelkarisDetectorInfoEditorTemplate.hh"

class VelkarisDetectorInfoEditorBase : public VelkarisDetectorInfoEditorTemplate<DetectorInfoEditorBase> {
public:
    std::string _MessageTag;

    VelkarisDetectorInfoEditorBase();
    VelkarisDetectorInfoEditorBase(std::string pathOrXml, bool reader);
    void Initialize();
};

#endif
