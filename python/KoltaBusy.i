// Threads: one rule for every call that runs without the interpreter lock
// (core/PythonBusy.hh). Such a call marks the objects it works on: its own
// object, the objects it is given, what their proxies hold (the owner of a
// lent object, up the chain, and what a keeping call kept). A call of
// another thread on a marked object, or given one, raises RuntimeError
// instead of changing or freeing it under the running call. Included by
// KoltaCommon.i, so the check reaches every member of every module.

%{
#include "core/PythonBusy.hh"

#include <cstddef>
#include <cstring>
#include <vector>

// Wrappers without Python arguments name no swig_obj of their own; this one
// stands in for theirs.
static PyObject* const* const swig_obj = NULL;

// How many argument objects a wrapper's swig_obj holds: all of an array; up
// to the first empty entry of the zero-ended array an overload dispatcher
// hands on.
template <class T> struct KoltaBusyArgs;
template <std::size_t N> struct KoltaBusyArgs<PyObject* [N]> {
  static std::size_t Count(PyObject* const*) { return N; }
};
template <> struct KoltaBusyArgs<PyObject**> {
  static std::size_t Count(PyObject* const* objs) {
    std::size_t n = 0;
    while (objs != NULL && objs[n] != NULL) ++n;
    return n;
  }
};
template <> struct KoltaBusyArgs<PyObject* const* const> {
  static std::size_t Count(PyObject* const*) { return 0; }
};
#define KOLTA_BUSY_ARGS(objs) KoltaBusyArgs<decltype(objs)>::Count(objs)

// The objects a call reaches through obj, proxies and C++ addresses: obj,
// the owner its proxy holds (up the chain) and what it keeps. Numbers, texts
// and lists given to a call are converted, not shared, and add nothing.
static void KoltaBusyObjects(PyObject* obj, std::vector<PyObject*>& held, std::vector<const void*>& ptrs, int depth) {
  // An object being freed (a destructor's own) is no longer any call's;
  // holding it again would free it twice.
  if (obj == NULL || obj == Py_None || depth > 8 || Py_REFCNT(obj) <= 0) return;
  if (PyTuple_Check(obj) || PyList_Check(obj)) {
    if (depth == 0) return;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(obj);
    for (Py_ssize_t i = 0; i < n; ++i) KoltaBusyObjects(PySequence_Fast_ITEMS(obj)[i], held, ptrs, depth + 1);
    return;
  }
  if (PyLong_Check(obj) || PyFloat_Check(obj) || PyUnicode_Check(obj) || PyBytes_Check(obj) ||
      PyByteArray_Check(obj) || PyDict_Check(obj))
    return;
  for (PyObject* o : held)
    if (o == obj) return;
  SwigPyObject* sobj = SWIG_Python_GetSwigThis(obj);
  if (sobj == NULL) {
    PyErr_Clear();
    return;
  }
  Py_INCREF(obj);
  held.push_back(obj);
  ptrs.push_back(sobj->ptr);
  if (Py_TYPE(obj)->tp_dictoffset == 0) return;
  PyObject* dict = PyObject_GenericGetDict(obj, NULL);
  if (dict == NULL) {
    PyErr_Clear();
    return;
  }
  PyObject* holder = PyDict_GetItemString(dict, "_kolta_holder");
  Py_XINCREF(holder);
  KoltaBusyObjects(holder, held, ptrs, depth + 1);
  Py_XDECREF(holder);
  PyObject* kept = PyDict_GetItemString(dict, "_kolta_kept");
  // A copy of the slots: looking at a kept object may run its code.
  PyObject* slots = kept != NULL && PyDict_Check(kept) ? PyDict_Values(kept) : NULL;
  Py_DECREF(dict);
  if (slots == NULL) {
    PyErr_Clear();
    return;
  }
  KoltaBusyObjects(slots, held, ptrs, depth + 1);
  Py_DECREF(slots);
}

// True, with RuntimeError set, when a call of this thread would take an
// object that a call of another thread is working on without the lock.
static bool KoltaBusyRefuses(PyObject* const* objs, std::size_t n, const char* call) {
  std::vector<PyObject*> held;
  std::vector<const void*> ptrs;
  for (std::size_t i = 0; i < n; ++i) KoltaBusyObjects(objs[i], held, ptrs, 0);
  const unsigned long me = PyThread_get_thread_ident();
  const PythonBusy::Mark* m = NULL;
  for (std::size_t i = 0; m == NULL && i < ptrs.size(); ++i) m = PythonBusy::Conflict(ptrs[i], me, call);
  for (PyObject* o : held) Py_DECREF(o);
  if (m == NULL) return false;
  PyErr_Format(PyExc_RuntimeError,
               "%s: an object it takes is in use by %s in another thread, which runs without the interpreter lock; "
               "call again when that call has returned",
               call, m->call);
  return true;
}

// Marks what a call works on for as long as it lives; made while the call
// holds the lock, and ended when it holds it again. The proxies are held
// too, so no script thread can free them meanwhile.
class KoltaBusyScope {
public:
  KoltaBusyScope(PyObject* const* objs, std::size_t n, const char* call, bool shared = false)
      : _call(call), _thread(PyThread_get_thread_ident()) {
    for (std::size_t i = 0; i < n; ++i) KoltaBusyObjects(objs[i], _held, _ptrs, 0);
    for (const void* p : _ptrs) PythonBusy::Add(p, _thread, _call, shared);
  }
  ~KoltaBusyScope() {
    for (const void* p : _ptrs) PythonBusy::Remove(p, _thread, _call);
    for (PyObject* o : _held) Py_DECREF(o);
  }
  KoltaBusyScope(const KoltaBusyScope&) = delete;
  KoltaBusyScope& operator=(const KoltaBusyScope&) = delete;

private:
  const char* _call;
  unsigned long _thread;
  std::vector<PyObject*> _held;
  std::vector<const void*> _ptrs;
};
%}

// Every member checks what it takes before it runs.
%typemap(check, noblock=1) SWIGTYPE *self {
  if (PythonBusy::Active() && KoltaBusyRefuses(swig_obj, KOLTA_BUSY_ARGS(swig_obj), "$symname")) SWIG_fail;
}

// The marks of a call that lets go of the lock: KOLTA_BUSY_MARK("$symname");
// inside its %exception, before the lock is let go. KOLTA_BUSY_SHARED: the
// same call of several threads may work on the same objects together.
%{
// A destructor marks nothing: what it frees is no longer any call's.
#define KOLTA_BUSY_MARK(call) \
  KoltaBusyScope kolta_busy(swig_obj, std::strncmp(call, "delete_", 7) == 0 ? 0 : KOLTA_BUSY_ARGS(swig_obj), call)
#define KOLTA_BUSY_SHARED(call) KoltaBusyScope kolta_busy(swig_obj, KOLTA_BUSY_ARGS(swig_obj), call, true)
%}
