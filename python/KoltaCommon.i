// Shared by every module of the suite: fixed-width types, exception guard and
// the vector aliases. Modules above the core %import KoltaCore.i instead.
%include "KoltaLifetimes.i"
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
