// _KoltaYXA: facility-common utilities and event-file tools.
%module KoltaYXA

%include "KoltaCommon.i"
%import "KoltaCore.i"

%{
#include <Python.h>
#include "core/KoltaHeader.hh"
%}

// ---- XML document store and path language -----------------------------------


// ---- constants, settings, event-record encodings, T0 index files ------------


