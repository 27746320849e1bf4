// Multiplies every pixel spectrum of a matrix, in place, by that pixel's
// factor from the efficiency list of a detector-information file. The
// target is borrowed (SetTarget); the list is read anew on every Execute.
//
// Threads: one region per array with the team size taken at construction;
// each worker touches only its own spectra.
#ifndef PIRUN_EFFICIENCYCORRECTIONVOSKER_HH
#define PIRUN_EFFICIENCYCORRECTIONVOSKER_HH

#include "core/ElementContainerMatrix.hh"
#include "core/ManipulatorBase.hh"

#include <string>

class EfficiencyCorrectionVosker : public ManipulatorBase<ElementContainerMatrix> {
public:
    EfficiencyCorrectionVosker();
    ~EfficiencyCorrectionVosker();

    // True when the target was corrected; false (target untouched) when the
    // file has no usable efficiency list or no target is set. Spectra
    // without "PIXELID", or whose pixel has no entry, stay as they are. A
    // pixel whose factor is 0, negative or not finite is not corrected: its
    // spectra get "MASKED" 1 and the pixels are named in one message.
    bool Execute(std::string detectorInfoPath);

private:
    std::string _MessageTag;
    UInt4 _NumOfMulTh;
};

#endif
