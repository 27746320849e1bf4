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

// The body of a named %exception: the call under the shared guard.
%define KOLTA_GUARDED_ACTION
  try {
    $action
  } catch (const std::exception& e) {
    SWIG_exception(SWIG_RuntimeError, e.what());
  } catch (...) {
    SWIG_exception(SWIG_RuntimeError, "unknown C++ exception");
  }
%enddef

// Raw arrays from a script: only one the suite made (RawArrayTable), and
// never past its end. Each returns false with the Python error set.
%{
#include "core/RawArrayTable.hh"

static inline bool KoltaRawReadable(const void* p, size_t count, const char* call) {
  if (p == NULL) return true;
  const Int8 n = RawArrayTable::Count(p);
  if (n < 0) {
    PyErr_Format(PyExc_ValueError, "%s: not a live array made by VectorToArray, DoubleArray or doublep", call);
    return false;
  }
  if (count > static_cast<size_t>(n)) {
    PyErr_Format(PyExc_IndexError, "%s: %zu items needed, the array holds %lld", call, count,
                 static_cast<long long>(n));
    return false;
  }
  return true;
}

static inline bool KoltaRawRelease(const void* p, const char* call) {
  if (p == NULL) return true;
  switch (RawArrayTable::ReleaseByScript(p)) {
  case RawArrayTable::kReleased:
    return true;
  case RawArrayTable::kHeldByObject:
    PyErr_Format(PyExc_ValueError, "%s: this array belongs to a DoubleArray or doublep, which frees it", call);
    return false;
  default:
    PyErr_Format(PyExc_ValueError, "%s: not an array made by VectorToArray, or freed already", call);
    return false;
  }
}
%}

// Vectors and lists of every module: an item of an empty one raises
// IndexError, as pop() and [0] do, instead of reading nothing.
%define KOLTA_NOT_EMPTY(method, text)
%exception method {
  if (arg1->empty()) SWIG_exception(SWIG_IndexError, text);
  KOLTA_GUARDED_ACTION
}
%enddef
KOLTA_NOT_EMPTY(std::vector::front, "front from empty container")
KOLTA_NOT_EMPTY(std::vector::back, "back from empty container")
KOLTA_NOT_EMPTY(std::list::front, "front from empty container")
KOLTA_NOT_EMPTY(std::list::back, "back from empty container")
KOLTA_NOT_EMPTY(std::list::pop_front, "pop_front from empty container")
KOLTA_NOT_EMPTY(std::list::pop_back, "pop_back from empty container")
// pop_back also ends what the vector lent from its last item.
%exception std::vector::pop_back {
  if (arg1->empty()) SWIG_exception(SWIG_IndexError, "pop_back from empty container");
  KOLTA_GUARDED_ACTION
  if (!KoltaPartsRemoved(swig_obj[0], "std::vector::pop_back")) SWIG_fail;
}

// A vector's items are its parts; a call that removes or moves them ends
// what the vector lent before it (see KoltaLifetimes.i).
%extend std::vector {
  PyObject* _kolta_parts() const { return KoltaElementParts(*$self); }
}
KOLTA_REMOVES(std::vector::pop, "std::vector::pop")
KOLTA_REMOVES(std::vector::clear, "std::vector::clear")
KOLTA_REMOVES(std::vector::erase, "std::vector::erase")
KOLTA_REMOVES(std::vector::resize, "std::vector::resize")
KOLTA_REMOVES(std::vector::assign, "std::vector::assign")
KOLTA_REMOVES(std::vector::push_back, "std::vector::push_back")
KOLTA_REMOVES(std::vector::append, "std::vector::append")
KOLTA_REMOVES(std::vector::insert, "std::vector::insert")
KOLTA_REMOVES(std::vector::reserve, "std::vector::reserve")
KOLTA_REMOVES(std::vector::swap, "std::vector::swap")
KOLTA_REMOVES(std::vector::__delitem__, "std::vector::__delitem__")
KOLTA_REMOVES(std::vector::__delslice__, "std::vector::__delslice__")
KOLTA_REMOVES(std::vector::__setslice__, "std::vector::__setslice__")
KOLTA_REMOVES(std::vector::__setitem__, "std::vector::__setitem__")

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
