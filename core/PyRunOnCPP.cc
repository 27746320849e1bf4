#include <Python.h>

#include "core/PyRunOnCPP.hh"

#include <iostream>

namespace {

// The interpreter the runners started, counted up each time one starts, and
// the number of runners alive that rely on it. A runner that joined an
// interpreter which someone else has since ended leaves the count alone.
unsigned long gOwnGeneration = 0;
int gOwnUsers = 0;

// Python's own buffers would otherwise hold printed lines back until exit and
// mix them out of order with the library's messages.
void FlushPythonStreams() {
    static const char* const kStreams[] = {"stdout", "stderr"};
    for (const char* name : kStreams) {
        PyObject* stream = PySys_GetObject(name);  // borrowed
        if (stream == NULL || stream == Py_None) continue;
        PyObject* r = PyObject_CallMethod(stream, "flush", NULL);
        if (r == NULL) {
            PyErr_Clear();
        } else {
            Py_DECREF(r);
        }
    }
}

}  // namespace

PyRunOnCPP::PyRunOnCPP() : _OwnGeneration(0) {
    if (!Py_IsInitialized()) {
        // No signal handlers: Ctrl-C keeps meaning what the host program says.
        Py_InitializeEx(0);
        ++gOwnGeneration;
        gOwnUsers = 0;
        _OwnGeneration = gOwnGeneration;
    } else if (gOwnUsers > 0) {
        _OwnGeneration = gOwnGeneration;
    }
    if (_OwnGeneration != 0) ++gOwnUsers;
}

PyRunOnCPP::~PyRunOnCPP() {
    if (_OwnGeneration == 0 || _OwnGeneration != gOwnGeneration) return;
    if (--gOwnUsers == 0 && Py_IsInitialized()) Py_FinalizeEx();
}

Int4 PyRunOnCPP::PyRun(std::vector<std::string> script) {
    std::string text;
    for (const std::string& line : script) {
        text += line;
        text += '\n';
    }
    if (!Py_IsInitialized()) {
        std::cout << "PyRunOnCPP::PyRun(std::vector<std::string>)" << std::endl;
        std::cout << "No Python interpreter is running." << std::endl;
        return -1;
    }

    PyGILState_STATE gil = PyGILState_Ensure();
    Int4 result;
    if (text.find('\0') != std::string::npos) {
        // The C runner would silently stop at the NUL and run only a prefix.
        PyErr_SetString(PyExc_ValueError, "source code string cannot contain null bytes");
        PyErr_Print();
        result = -1;
    } else {
        result = PyRun_SimpleStringFlags(text.c_str(), NULL) == 0 ? 0 : -1;
    }
    FlushPythonStreams();
    PyGILState_Release(gil);
    return result;
}

Int4 PyRunOnCPP::PyRun(std::string script) {
    return PyRun(std::vector<std::string>(1, script));
}
