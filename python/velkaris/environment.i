// ---- logging, settings, header constants -------------------------------------
%{
#include "reduction/environment/VelkarisLogger.hh"
#include "reduction/environment/VelkarisEnvironment.hh"

// Lines the library prints must come after what the script printed before
// the call: flush Python's own stdout first, when this thread holds the
// interpreter (worker threads never do, and never touch Python).
static void VelkarisFlushPythonStdout() {
    if (!Py_IsInitialized() || !PyGILState_Check()) return;
    PyObject *type, *value, *trace;
    PyErr_Fetch(&type, &value, &trace);
    PyObject* out = PySys_GetObject("stdout");
    if (out != NULL && out != Py_None) {
        PyObject* r = PyObject_CallMethod(out, "flush", NULL);
        Py_XDECREF(r);
        PyErr_Clear();
    }
    PyErr_Restore(type, value, trace);
}
%}
%init %{
    VelkarisLogger::SetFlushHook(&VelkarisFlushPythonStdout);
%}

// The logger is one object of the process, lent to scripts.
%nodefaultctor VelkarisLogger;
%nodefaultdtor VelkarisLogger;
%ignore VelkarisLogger::SetFlushHook;
%ignore VelkarisLogger::FlushHook;
%ignore VelkarisLogger::_convT;
%include "reduction/environment/VelkarisLogger.hh"
%include "reduction/environment/VelkarisEnvironment.hh"

// Texts and numbers are read-only module variables; the variable names and
// the buffer size are plain constants.
%immutable;
%include "reduction/environment/VelkarisHeader.hh"
%mutable;
