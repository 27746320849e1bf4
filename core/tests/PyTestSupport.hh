// Python objects for the core tests; main.cc starts the interpreter.
#ifndef KOLTA_TESTS_PYTESTSUPPORT_HH
#define KOLTA_TESTS_PYTESTSUPPORT_HH

#include <Python.h>

namespace kolta_test {

// Owns one reference.
struct PyRef {
    PyObject* p;
    explicit PyRef(PyObject* o) : p(o) {}
    ~PyRef() { Py_XDECREF(p); }
    PyObject* get() const { return p; }
};

// The value of a Python expression; NULL (with the error printed) on failure.
inline PyRef Eval(const char* expr) {
    PyObject* globals = PyDict_New();
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    PyObject* r = PyRun_String(expr, Py_eval_input, globals, globals);
    Py_DECREF(globals);
    if (r == NULL) PyErr_Print();
    return PyRef(r);
}

}  // namespace kolta_test

#endif
