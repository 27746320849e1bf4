// ---- histogram-to-point conversion --------------------------------------------
// The core's other spectrum manipulator is named in this module's casts.
%{
#include "core/ElementContainerAppendError.hh"
#include "tools/points/HistogramBinToPointWexa.hh"
%}

// The spectrum lives as long as the object that converts it (SetTarget keeps
// it through the base class).
%pythonappend HistogramBinToPointWexa::HistogramBinToPointWexa %{
    self._target = args[0] if args else None
%}
%include "tools/points/HistogramBinToPointWexa.hh"
