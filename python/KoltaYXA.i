// _KoltaYXA: facility-common utilities and event-file tools.
%module KoltaYXA

%include "KoltaCommon.i"
%import "KoltaCore.i"

%{
#include <Python.h>
#include "core/KoltaHeader.hh"
%}

// ---- XML document store and path language -----------------------------------


// ---- constants, settings, event-record encodings, T0 index files ------------
%{
#include "facility/YxaPhysicalConstants.hh"
#include "facility/YxaHeader.hh"
#include "facility/T0TreatToolsBase.hh"
%}
%include "typemaps.i"

%template(VecUInt8) std::vector<UInt8>;
// tuple(pair) and unpacking stop after the two values.
%extend std::pair<Double, Double> {
%pythoncode %{
def __iter__(self):
    yield self.first
    yield self.second
%}
}
%template(PairDouble) std::pair<Double, Double>;

// Constants and unit texts are read-only; the key texts of the header are
// copies made in this module's own unit, as in every unit that includes it.
%immutable;
%include "facility/YxaPhysicalConstants.hh"
%mutable;

// Raw and index records pass as Python bytes. A raw record shorter than the
// largest record size is padded with zero bytes; an index record must hold 8.
%typemap(in) UChar* event (UChar buf[16]) {
  char* data = NULL;
  Py_ssize_t len = 0;
  if (!PyBytes_Check($input) || PyBytes_AsStringAndSize($input, &data, &len) < 0) {
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum: a bytes object is expected");
  }
  memset(buf, 0, sizeof(buf));
  memcpy(buf, data, len < 16 ? (size_t)len : sizeof(buf));
  $1 = buf;
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING) UChar* event { $1 = PyBytes_Check($input) ? 1 : 0; }
%typemap(in) UChar* eventClock (UChar buf[8]), UChar eventPid[] (UChar buf[8]), UChar eventClock[] (UChar buf[8]) {
  char* data = NULL;
  Py_ssize_t len = 0;
  if (!PyBytes_Check($input) || PyBytes_AsStringAndSize($input, &data, &len) < 0) {
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum: a bytes object is expected");
  }
  if (len < 8) {
    SWIG_exception_fail(SWIG_ValueError, "in method '$symname', argument $argnum: 8 bytes are expected");
  }
  memcpy(buf, data, sizeof(buf));
  $1 = buf;
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING) UChar* eventClock, UChar eventPid[], UChar eventClock[] {
  $1 = PyBytes_Check($input) ? 1 : 0;
}
%apply unsigned long* OUTPUT { UInt8* pid };
%apply double* OUTPUT { Double* clock };
%apply unsigned long* INOUT { UInt8* count_to_last };

// Python form: EncodePidClockEvent(pid, clock) -> (K record, L record) as bytes.
%ignore T0TreatToolsBase::EncodePidClockEvent(UChar[], UChar[], UInt8, Double);
%extend T0TreatToolsBase {
  PyObject* EncodePidClockEvent(UInt8 pid, Double clock) {
    UChar k[8], l[8];
    $self->EncodePidClockEvent(k, l, pid, clock);
    return Py_BuildValue("(y#y#)", (const char*)k, (Py_ssize_t)8, (const char*)l, (Py_ssize_t)8);
  }
}

%include "facility/YxaHeader.hh"
%include "facility/T0TreatToolsBase.hh"

%clear UChar* event;
%clear UChar* eventClock;
%clear UChar eventPid[];
%clear UChar eventClock[];
%clear UInt8* pid;
%clear Double* clock;
%clear UInt8* count_to_last;



