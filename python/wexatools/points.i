// ---- histogram-to-point conversion --------------------------------------------
// The core's other spectrum manipulator is named in this module's casts.
%{
#include "core/ElementContainerAppendError.hh"
#include "tools/points/HistogramBinToPointWexa.hh"
%}

// The spectrum lives as long as the object that converts it (SetTarget keeps
// it through the base class).
KOLTA_KEEPS(HistogramBinToPointWexa::HistogramBinToPointWexa, target)
%include "tools/points/HistogramBinToPointWexa.hh"
