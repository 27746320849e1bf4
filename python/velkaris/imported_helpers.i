// ---- helpers of a module built on the reduction module ------------------------
// The reduction module's typemaps and extensions, which reach the classes
// derived in a module that imports it, call these helpers by name: every such
// module %includes this file for its own copy. A module uses only some of
// them, so the ones it may leave unused are `static inline`.
%{
#include "core/CppToPython.hh"
#include "reduction/environment/VelkarisLogger.hh"
// Classes of the reduction module that derive from bases used here: the
// casts of the type table name them.
#include "reduction/conversion/VelkarisEventDataConverterSample.hh"
#include "reduction/detector/VelkarisDetectorInfoEditorBase.hh"
#include "reduction/events/VelkarisNodrikEventDecoderBase.hh"
#include "reduction/events/VelkarisReadoutMWPCEventDecoder.hh"
#include "reduction/events/VelkarisReadoutRPMTEventDecoder.hh"
#include "reduction/events/VelkarisReadoutWLSF32EventDecoder.hh"
#include "reduction/frontend/VelkarisGetNodrikHistogram.hh"
// Classes of the later reduction and facility folders, named in the same casts.
#include "facility/efficiency/ScatAbsoInfo.hh"
#include "facility/efficiency/TulvScatAbsoBodyManagerYXA.hh"
#include "facility/efficiency/YxaDetectorEfficiencyCorrection.hh"
#include "facility/efficiency/YxaScatAbsoBodyManager.hh"
#include "facility/slicing/ArrayOperation.hh"
#include "facility/slicing/AverageElementContainerMatrix.hh"
#include "facility/slicing/YxaArraySlicer.hh"
#include "facility/slicing/YxaMatrixSlicer.hh"
#include "reduction/pdf/DrelkinDymPDF.hh"
#include "reduction/pdf/DrelkinMagFormFact.hh"
#include "reduction/projection/VelkarisSqeCalc.hh"
#include "reduction/projection/VelkarisSqeCalc2.hh"
#include "reduction/projection/VelkarisSqeCalcBase.hh"
#include "reduction/projection/VelkarisSqeCalcXtalParams.hh"
#include "reduction/steps/NxspeFileIO.hh"
#include "reduction/steps/VelkarisCalcContainers.hh"
#include "reduction/steps/VelkarisContainerTextConverter.hh"
#include "reduction/steps/VelkarisDetectorEfficiencyCorrection.hh"
#include "reduction/readout/VelkarisGetRPMTHistogram.hh"
#include "reduction/steps/TofToEnergyChoppers.hh"
#include "reduction/steps/TofToEnergyTransfer.hh"
#include "reduction/steps/VelkarisReductionCommon.hh"
#include "reduction/steps/VelkarisReductionInEla.hh"
#include "reduction/wiring/VelkarisWiringInfoEditorBase.hh"
#include "reduction/wiring/VelkarisWiringInfoEditorNodrik.hh"
#include "reduction/wiring/WiringInfoEditorNodrik.hh"

#include <stdexcept>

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

static inline PyObject* VelkarisToPy(UInt4 v) { return PyLong_FromUnsignedLong(v); }
static inline PyObject* VelkarisToPy(Double v) { return PyFloat_FromDouble(v); }

template <class T>
static PyObject* VelkarisListToPython(const std::vector<T>& l) {
  PyObject* item = PyList_New(static_cast<Py_ssize_t>(l.size()));
  for (size_t k = 0; item != NULL && k < l.size(); ++k) {
    PyObject* v = VelkarisToPy(l[k]);
    if (v == NULL) Py_CLEAR(item);
    else PyList_SET_ITEM(item, static_cast<Py_ssize_t>(k), v);
  }
  return item;
}

template <class T>
static PyObject* VelkarisTableToPython(const std::vector<std::vector<T>*>* table) {
  if (table == NULL) Py_RETURN_NONE;
  PyObject* out = PyList_New(static_cast<Py_ssize_t>(table->size()));
  for (size_t i = 0; out != NULL && i < table->size(); ++i) {
    const std::vector<T>* l = (*table)[i];
    PyObject* item;
    if (l == NULL) {
      Py_INCREF(Py_None);
      item = Py_None;
    } else {
      item = VelkarisListToPython(*l);
    }
    if (item == NULL) Py_CLEAR(out);
    else PyList_SET_ITEM(out, static_cast<Py_ssize_t>(i), item);
  }
  return out;
}

// Run numbers from a script: one int or a list or tuple of them; anything
// else is std::invalid_argument (a ValueError). Takes the interpreter lock
// itself, so it may be called from a call that let it go.
static inline std::vector<UInt4> VelkarisRunNumbers(PyObject* runs) {
  PyGILState_STATE gil = PyGILState_Ensure();
  std::vector<UInt4> out;
  std::string bad;
  UInt4 one = 0;
  if (CppToPython::ItemToUInt4(runs, one)) {
    out.push_back(one);
  } else if (PyList_Check(runs) || PyTuple_Check(runs)) {
    PyObject* fast = PySequence_Fast(runs, "run numbers");
    const Py_ssize_t n = fast == NULL ? 0 : PySequence_Fast_GET_SIZE(fast);
    for (Py_ssize_t i = 0; i < n && bad.empty(); ++i) {
      if (CppToPython::ItemToUInt4(PySequence_Fast_GET_ITEM(fast, i), one)) out.push_back(one);
      else bad = "run number " + std::to_string(i) + " of the list is not an int in 0 .. 4294967295";
    }
    Py_XDECREF(fast);
  } else {
    bad = "run numbers are an int or a list of ints";
  }
  PyErr_Clear();
  PyGILState_Release(gil);
  if (!bad.empty()) throw std::invalid_argument(bad);
  return out;
}

static void VelkarisCheckFrames(UInt4 eventSize, size_t bytes, const std::vector<UInt8>& t0) {
  if (t0.size() < 2) return;
  if (eventSize == 0) throw std::invalid_argument("the record size is 0: SetEventParams must be done first");
  for (size_t i = 1; i < t0.size(); ++i)
    if (t0[i] < t0[i - 1]) throw std::invalid_argument("T0Table must not go back");
  if (t0.back() > bytes / eventSize)
    throw std::invalid_argument("T0Table points past the records given: " + std::to_string(t0.back()) + " > " +
                                std::to_string(bytes / eventSize));
}

// Pixel positions handed to a cases decoder (its TOF shift).
static const char* kVelkarisPositionsCapsule = "VelkarisPixelPositions";
static void VelkarisFreePositions(std::vector<std::vector<Double>*>* p) {
  if (p == NULL) return;
  for (size_t i = 0; i < p->size(); ++i) delete (*p)[i];
  delete p;
}
static inline void VelkarisPositionsCapsuleFree(PyObject* capsule) {
  VelkarisFreePositions(static_cast<std::vector<std::vector<Double>*>*>(
      PyCapsule_GetPointer(capsule, kVelkarisPositionsCapsule)));
}
// NULL with a Python error when the list is not a sequence of sequences of
// numbers (or None).
static inline std::vector<std::vector<Double>*>* VelkarisPositionsFromPython(PyObject* seq) {
  PyObject* fast = PySequence_Fast(seq, "pixel positions must be a sequence");
  if (fast == NULL) return NULL;
  std::vector<std::vector<Double>*>* out = new std::vector<std::vector<Double>*>();
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast);
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(fast, i);
    if (item == Py_None) {
      out->push_back(NULL);
      continue;
    }
    PyObject* inner = PySequence_Fast(item, "a pixel position must be a sequence of numbers or None");
    if (inner == NULL) {
      VelkarisFreePositions(out);
      Py_DECREF(fast);
      return NULL;
    }
    std::vector<Double>* pos = new std::vector<Double>();
    out->push_back(pos);
    const Py_ssize_t m = PySequence_Fast_GET_SIZE(inner);
    for (Py_ssize_t k = 0; k < m; ++k) {
      const double v = PyFloat_AsDouble(PySequence_Fast_GET_ITEM(inner, k));
      if (v == -1.0 && PyErr_Occurred()) {
        Py_DECREF(inner);
        VelkarisFreePositions(out);
        Py_DECREF(fast);
        return NULL;
      }
      pos->push_back(v);
    }
    Py_DECREF(inner);
  }
  Py_DECREF(fast);
  return out;
}

// One raw record from a bytes object, padded with zero bytes to n.
static inline std::vector<UChar> VelkarisRawRecord(const std::string& record, size_t n) {
  std::vector<UChar> buf(std::max(record.size(), n), 0);
  std::copy(record.begin(), record.end(), buf.begin());
  return buf;
}
%}
%init %{
    VelkarisLogger::SetFlushHook(&VelkarisFlushPythonStdout);
%}

// Members that are lent keep their holder alive (the shared result typemap).
%pythoncode %{
def _kolta_lent_member(getter):
    return property(getter)
%}

// Long calls run without the interpreter lock; arguments a script got
// wrong come back as ValueError.
%define KOLTA_WITHOUT_GIL(method)
%exception method {
  KOLTA_BUSY_MARK("$symname");
  VelkarisFlushPythonStdout();
  PyThreadState* kolta_save = PyEval_SaveThread();
  try {
    $action
  } catch (const std::invalid_argument& e) {
    PyEval_RestoreThread(kolta_save);
    SWIG_exception(SWIG_ValueError, e.what());
  } catch (const std::out_of_range& e) {
    PyEval_RestoreThread(kolta_save);
    SWIG_exception(SWIG_IndexError, e.what());
  } catch (const std::exception& e) {
    PyEval_RestoreThread(kolta_save);
    SWIG_exception(SWIG_RuntimeError, e.what());
  } catch (...) {
    PyEval_RestoreThread(kolta_save);
    SWIG_exception(SWIG_RuntimeError, "unknown C++ exception");
  }
  PyEval_RestoreThread(kolta_save);
}
%enddef

// Raw records are bytes; a str is refused, never encoded.
%typemap(in) std::string record {
  char* data = NULL;
  Py_ssize_t len = 0;
  if (!PyBytes_Check($input) || PyBytes_AsStringAndSize($input, &data, &len) < 0) {
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum: a bytes object is expected");
  }
  $1.assign(data, static_cast<size_t>(len));
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING) std::string record { $1 = PyBytes_Check($input) ? 1 : 0; }

// Pulse-height windows are tuples.
%typemap(out) std::pair<UInt4, UInt4> {
  $result = Py_BuildValue("(II)", $1.first, $1.second);
}
%typemap(out) std::pair<Double, Double> {
  $result = Py_BuildValue("(dd)", $1.first, $1.second);
}
