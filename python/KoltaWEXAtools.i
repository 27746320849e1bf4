// _KoltaWEXAtools: the tools library. One interface file per folder of tools/.
%module KoltaWEXAtools

%include "KoltaCommon.i"
%import "KoltaCore.i"
%import "KoltaYXA.i"
%import "KoltaVelkaris.i"

%{
#include <Python.h>
#include "core/KoltaHeader.hh"
%}

// The reduction module's global handler (it flushes that module's stdout
// hook) stays there; this module guards its calls as the core does.
%exception {
  try {
    $action
  } catch (const std::exception& e) {
    SWIG_exception(SWIG_RuntimeError, e.what());
  } catch (...) {
    SWIG_exception(SWIG_RuntimeError, "unknown C++ exception");
  }
}

// Members that correct a container in place hand back the very object the
// script passed in (or None), so its ownership stays as it was.
%define WEXA_RETURNS_FIRST(TYPE, method)
%typemap(out) TYPE* method {
  if ($1 != NULL && $1 == arg2) {
    $result = swig_obj[1];
    Py_INCREF($result);
  } else {
    $result = SWIG_NewPointerObj(SWIG_as_voidptr($1), $descriptor(TYPE*), 0);
  }
}
%enddef

%include "velkaris/imported.i"
%include "wexatools/absorption.i"
%include "wexatools/utility.i"
%include "wexatools/powder.i"
%include "wexatools/points.i"
%include "wexatools/slicer.i"
