// _KoltaOptrell: the fitting library. One interface file per folder of
// fitting/, included here in the library's build order.
%module KoltaOptrell

%include "KoltaCommon.i"
%import "KoltaCore.i"

%{
#include <Python.h>
#include <gsl/gsl_errno.h>
#include "core/KoltaHeader.hh"
%}

// The fitting library refuses misuse with exceptions; each reaches the
// script as the matching Python error with the library's text.
%exception {
  try {
    $action
  } catch (const std::invalid_argument& e) {
    SWIG_exception(SWIG_ValueError, e.what());
  } catch (const std::out_of_range& e) {
    SWIG_exception(SWIG_IndexError, e.what());
  } catch (const std::exception& e) {
    SWIG_exception(SWIG_RuntimeError, e.what());
  } catch (...) {
    SWIG_exception(SWIG_RuntimeError, "unknown C++ exception");
  }
}

// GSL's default error handler aborts the process; a script must get a NaN or
// an exception instead. Installed once, process-wide, when the module loads.
%init %{
  gsl_set_error_handler_off();
%}

%include "optrell/common.i"
%include "optrell/functions.i"
%include "optrell/framework.i"
%include "optrell/models.i"
%include "optrell/annealing.i"
%include "optrell/mem.i"
%include "optrell/levmar.i"
%include "optrell/processing.i"
