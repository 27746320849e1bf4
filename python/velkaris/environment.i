// ---- logging, settings, header constants -------------------------------------
%{
#include "reduction/environment/VelkarisLogger.hh"
#include "reduction/environment/VelkarisEnvironment.hh"
#include "reduction/environment/VelkarisFileSearch.hh"
#include "reduction/environment/VelkarisRunDataPathDict.hh"

// Lines the library prints must come after what the script printed before
// the call: flush Python's own stdout first, when this thread holds the
// interpreter (worker threads never do, and never touch Python).
static void VelkarisFlushPythonStdout() {
    if (!Py_IsInitialized() || !PyGILState_Check()) return;
    static PyObject* flushName = PyUnicode_InternFromString("flush");
    PyObject* out = PySys_GetObject("stdout");  // borrowed
    if (out == NULL || out == Py_None || flushName == NULL) return;
    PyObject *type, *value, *trace;
    PyErr_Fetch(&type, &value, &trace);
    PyObject* r = PyObject_CallMethodNoArgs(out, flushName);
    Py_XDECREF(r);
    PyErr_Clear();
    PyErr_Restore(type, value, trace);
}
%}
%init %{
    VelkarisLogger::SetFlushHook(&VelkarisFlushPythonStdout);
%}

// Whatever the script printed is flushed before each call, so lines that the
// library prints from its worker threads (which never touch Python) still
// come after it. Measured: about 0.2 microseconds a call when nothing is
// pending.
%exception {
  VelkarisFlushPythonStdout();
  try {
    $action
  } catch (const std::exception& e) {
    SWIG_exception(SWIG_RuntimeError, e.what());
  } catch (...) {
    SWIG_exception(SWIG_RuntimeError, "unknown C++ exception");
  }
}

// The logger is one object of the process, lent to scripts.
%nodefaultctor VelkarisLogger;
%nodefaultdtor VelkarisLogger;
%ignore VelkarisLogger::SetFlushHook;
%ignore VelkarisLogger::FlushHook;
// _convT takes the seconds since the epoch as a Python number.
%typemap(in) const time_t* t (time_t temp) {
  temp = static_cast<time_t>(PyLong_AsLongLong($input));
  if (PyErr_Occurred()) SWIG_exception_fail(SWIG_TypeError, "in method '$symname', expected seconds since the epoch");
  $1 = &temp;
}
%include "reduction/environment/VelkarisLogger.hh"
%clear const time_t* t;
%include "reduction/environment/VelkarisEnvironment.hh"

// Texts and numbers are read-only module variables; the variable names and
// the buffer size are plain constants.
%immutable;
%include "reduction/environment/VelkarisHeader.hh"
%mutable;
// The facility's header keys, which this header repeats; the facility
// module holds them.
%pythoncode %{
from KoltaYXA import (YXA_KEY_HEAD_XAXIS, YXA_KEY_HEAD_XUNIT, YXA_KEY_HEAD_XRANGE, YXA_KEY_HEAD_ZAXIS,
                      YXA_KEY_HEAD_ZUNIT, YXA_KEY_HEAD_ZRANGE, YXA_KEY_HEAD_UNIT_PRE)
%}

// ---- parameter files and run folders ----------------------------------------
// _addPath joins in place in C++; from Python it returns the joined path.
%apply std::string* INOUT { std::string* path };
%apply std::string* INPUT { std::string* name };
%include "reduction/environment/VelkarisFileSearch.hh"

// The run-folder dictionary is one object of the process, lent to scripts.
%nodefaultctor VelkarisRunDataPathDict;
%nodefaultdtor VelkarisRunDataPathDict;
// A list of folder names reaches the listed form of the overloaded searches.
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING_ARRAY) std::vector<std::string> instDataFolders {
  $1 = SWIG_CheckState(swig::asptr($input, (std::vector<std::string>**)0));
}
%include "reduction/environment/VelkarisRunDataPathDict.hh"
%clear std::string* path;
%clear std::string* name;
%clear std::vector<std::string> instDataFolders;
