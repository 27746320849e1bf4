// _KoltaJOV: the total-scattering merge of pixels by L sin(theta).
%module KoltaJOV

%include "KoltaCommon.i"
%include "std_list.i"
%import "KoltaCore.i"

%{
#include <Python.h>
#include "core/KoltaHeader.hh"
#include "totalscattering/MergLumo.hh"
%}

// The pixel list is handed back whole, so scripts can pass it on or drop it.
%template(StringVectorList) std::list<std::vector<std::string> >;

%ignore tofDelay;
%ignore norm;
%ignore dot;
%include "totalscattering/MergLumo.hh"
