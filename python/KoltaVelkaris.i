// _KoltaVelkaris: the reduction library. One interface file per folder of
// reduction/, included here in the library's build order: typemaps of a
// later file (the event tables as lists) must not reach an earlier one.
%module KoltaVelkaris

%include "KoltaCommon.i"
%import "KoltaCore.i"
%import "KoltaYXA.i"

%{
#include <Python.h>
#include "core/KoltaHeader.hh"
#include "reduction/environment/VelkarisHeader.hh"
// Named in the casts to the imported manipulator base.
#include "facility/slicing/AverageElementContainerMatrix.hh"
%}

%include "velkaris/common.i"
%include "velkaris/environment.i"
%include "velkaris/binning.i"
%include "velkaris/wiring.i"
%include "velkaris/detector.i"
%include "velkaris/events.i"
%include "velkaris/readout.i"
%include "velkaris/nodrik.i"
%include "velkaris/cases.i"
%include "velkaris/conversion.i"
%include "velkaris/steps.i"
%include "velkaris/pdf.i"
%include "velkaris/frontend.i"
%include "velkaris/readoutconv.i"
%include "velkaris/monitor.i"
%include "velkaris/projection.i"
%include "velkaris/d4matrix.i"
