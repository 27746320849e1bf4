// _KoltaPirun: the one-dimensional readout library, on the reduction
// module's readout templates.
%module KoltaPirun

%include "KoltaCommon.i"
%import "KoltaCore.i"
%import "KoltaYXA.i"
%import "KoltaVelkaris.i"

%{
#include <Python.h>
#include "core/KoltaHeader.hh"
#include "reduction/environment/VelkarisHeader.hh"
%}

%include "velkaris/imported.i"
%include "velkaris/imported_helpers.i"
%include "pirun/readout1d.i"
