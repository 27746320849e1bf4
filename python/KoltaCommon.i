// Shared by every module of the suite: fixed-width types, exception guard and
// the vector aliases. Modules above the core %import KoltaCore.i instead.
%include "KoltaLifetimes.i"
%include "KoltaBusy.i"
%include "stdint.i"
%include "std_string.i"
%include "std_vector.i"
%include "std_map.i"
%include "std_pair.i"

// SWIG's pair answers every index, so iterating one never ended: tuple(pair)
// and unpacking stop after the two values.
%extend std::pair {
%pythoncode %{
def __iter__(self):
    yield self.first
    yield self.second
%}
}

%{
#include "core/KoltaTypes.hh"
#include <utility>
%}

typedef bool Bool;
typedef char Char;
typedef unsigned char UChar;
typedef int16_t Int2;
typedef uint16_t UInt2;
typedef int32_t Int4;
typedef uint32_t UInt4;
typedef int64_t Int8;
typedef uint64_t UInt8;
typedef float Float;
typedef double Double;

// All modules share one type table, kept by the first module loaded in a
// capsule that clears the table's destructors when it goes. The first
// module's objects hold that capsule; a later module's objects must hold it
// too, or one of them still alive late at exit finds no destructor (and
// leaks, with a message on standard output). Each later module keeps the
// capsule for as long as the process runs.
%init %{
  if (Swig_Capsule_global == NULL) {
    PyObject* kolta_runtime = PyImport_AddModule("swig_runtime_data" SWIG_RUNTIME_VERSION);
    Swig_Capsule_global = kolta_runtime ? PyObject_GetAttrString(kolta_runtime, SWIGPY_CAPSULE_ATTR_NAME) : NULL;
    if (Swig_Capsule_global == NULL) PyErr_Clear();
  }
%}

// A PyObject* argument or result passes through untouched (SWIG's default);
// no C++ exception may reach the interpreter.
%exception {
  try {
    $action
  } catch (const std::exception& e) {
    SWIG_exception(SWIG_RuntimeError, e.what());
  } catch (...) {
    SWIG_exception(SWIG_RuntimeError, "unknown C++ exception");
  }
}

// A vector of one of the suite's classes returned by value comes back as a
// tuple of proxies, each owning its element; the vector itself is gone.
%define KOLTA_CLASS_VECTOR_RESULT(T)
%typemap(out) std::vector<T> {
  std::vector<T>& kolta_items = *&$1;  // also through SWIG's value wrapper
  $result = PyTuple_New(static_cast<Py_ssize_t>(kolta_items.size()));
  for (size_t i = 0; $result != NULL && i < kolta_items.size(); ++i) {
    PyObject* item = SWIG_NewPointerObj(new T(std::move(kolta_items[i])), $descriptor(T*), SWIG_POINTER_OWN);
    if (item == NULL) Py_CLEAR($result);
    else PyTuple_SET_ITEM($result, static_cast<Py_ssize_t>(i), item);
  }
  if ($result == NULL) SWIG_fail;
}
%enddef
