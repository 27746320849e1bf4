// _KoltaSansred: the small-angle library. One interface file per folder of
// smallangle/, after the helpers the reduction module's typemaps call.
%module KoltaSansred

%include "KoltaCommon.i"
%import "KoltaCore.i"
%import "KoltaYXA.i"
%import "KoltaVelkaris.i"

%{
#include <Python.h>
#include "core/KoltaHeader.hh"
#include "reduction/environment/VelkarisHeader.hh"
%}

%include "velkaris/imported_helpers.i"
%include "sansred/conversion.i"
%include "sansred/rpmt.i"
%include "sansred/corrections.i"
%include "sansred/planning.i"
%include "sansred/reduction.i"
