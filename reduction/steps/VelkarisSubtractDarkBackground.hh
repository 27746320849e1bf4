// Subtracts a dark-background run from a sample run of the same instrument
// layout, the background scaled by the ratio of the two kicker counts. The
// sample matrix is changed in place; the background is only read. Both stay
// the caller's.
#ifndef VELKARIS_VELKARISSUBTRACTDARKBACKGROUND_HH
#define VELKARIS_VELKARISSUBTRACTDARKBACKGROUND_HH

#include "reduction/environment/VelkarisHeader.hh"

#include "core/ElementContainerMatrix.hh"

#include <string>

class VelkarisSubtractDarkBackground {
public:
    VelkarisSubtractDarkBackground();
    ~VelkarisSubtractDarkBackground();

    // I = Is - (Ks/Kb) Ib, E = sqrt(Es^2 + (Ks/Kb)^2 Eb^2), negative where the
    // sample's error was (a masked range stays masked). True when every
    // spectrum was processed; a layout mismatch stops at the spectrum where it
    // is found.
    Bool Execute(ElementContainerMatrix* sam, ElementContainerMatrix* bak);

private:
    std::string _MessageTag;
};

#endif
