// ---- model functions, resolutions, parser, sums ---------------------------------
%{
#include "fitting/functions/TulvFuncBase.hh"
#include "fitting/functions/TulvFuncConv.hh"
#include "fitting/functions/TulvGaussian.hh"
#include "fitting/functions/TulvLorentzian.hh"
#include "fitting/functions/TulvAugmentedLorentzian.hh"
#include "fitting/functions/TulvPseudoVoigt1.hh"
#include "fitting/functions/TulvPseudoVoigt2.hh"
#include "fitting/functions/TulvDampedHarmonicOscillator.hh"
#include "fitting/functions/TulvErrorFunction.hh"
#include "fitting/functions/TulvConstant.hh"
#include "fitting/functions/TulvPolynomial1.hh"
#include "fitting/functions/TulvPolynomial2.hh"
#include "fitting/functions/TulvPolynomial3.hh"
#include "fitting/functions/TulvExponential.hh"
#include "fitting/functions/TulvTriangle.hh"
#include "fitting/functions/TulvTrapezoid.hh"
#include "fitting/functions/TulvConstantConv.hh"
#include "fitting/functions/TulvPolynomial1Conv.hh"
#include "fitting/functions/TulvPolynomial2Conv.hh"
#include "fitting/functions/TulvPolynomial3Conv.hh"
#include "fitting/functions/TulvDeltaConv.hh"
#include "fitting/functions/TulvGaussianConv.hh"
#include "fitting/functions/TulvLorentzianConv.hh"
#include "fitting/functions/TulvAugmentedLorentzianConv.hh"
#include "fitting/functions/TulvPseudoVoigt1Conv.hh"
#include "fitting/functions/TulvPseudoVoigt2Conv.hh"
#include "fitting/functions/TulvDampedHarmonicOscillatorConv.hh"
#include "fitting/functions/TulvFuncParser.hh"
#include "fitting/functions/TulvFuncComb.hh"
#include "fitting/functions/TulvFuncCombToElementContainer.hh"

static bool OptrellIsNumber(PyObject* o) {
  return PyFloat_Check(o) || PyLong_Check(o) || PyIndex_Check(o);
}

// Any sequence of numbers (lists, tuples, numpy arrays), read through one
// fast sequence without SWIG's per-item protocol: point vectors of a million
// values pass this way. Texts are no sequences of numbers.
static PyObject* OptrellFastSequence(PyObject* o) {
  if (PyList_Check(o) || PyTuple_Check(o)) {
    Py_INCREF(o);
    return o;
  }
  if (PyUnicode_Check(o) || PyBytes_Check(o) || PyByteArray_Check(o) || !PySequence_Check(o)) return NULL;
  PyObject* fast = PySequence_Fast(o, "");
  if (fast == NULL) PyErr_Clear();
  return fast;
}

static bool OptrellSequenceToDoubles(PyObject* seq, std::vector<Double>& out) {
  PyObject* fast = OptrellFastSequence(seq);
  if (fast == NULL) return false;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast);
  PyObject** items = PySequence_Fast_ITEMS(fast);
  out.resize(static_cast<size_t>(n));
  bool ok = true;
  for (Py_ssize_t i = 0; ok && i < n; ++i) {
    PyObject* item = items[i];
    if (PyFloat_CheckExact(item)) {
      out[i] = PyFloat_AS_DOUBLE(item);
      continue;
    }
    ok = OptrellIsNumber(item);
    if (!ok) break;
    const double v = PyFloat_AsDouble(item);
    if (v == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();
      ok = false;
    } else {
      out[i] = v;
    }
  }
  Py_DECREF(fast);
  return ok;
}

static bool OptrellIsDoubleSequence(PyObject* o, swig_type_info* vectorType) {
  if (SWIG_IsOK(SWIG_ConvertPtr(o, 0, vectorType, SWIG_POINTER_NO_NULL))) return true;
  PyObject* fast = OptrellFastSequence(o);
  if (fast == NULL) return false;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast);
  PyObject** items = PySequence_Fast_ITEMS(fast);
  bool ok = true;
  for (Py_ssize_t i = 0; ok && i < n; ++i) ok = OptrellIsNumber(items[i]);
  Py_DECREF(fast);
  return ok;
}

static bool OptrellIsFunction(PyObject* o, swig_type_info* baseType) {
  void* p = 0;
  return SWIG_IsOK(SWIG_ConvertPtr(o, &p, baseType, SWIG_POINTER_NO_NULL)) && p != 0;
}

// A Python list of numbers (not of function objects) takes the list form.
static bool OptrellIsNumberList(PyObject* o, swig_type_info* baseType) {
  if (!PyList_Check(o)) return false;
  return PyList_GET_SIZE(o) == 0 || !OptrellIsFunction(PyList_GET_ITEM(o, 0), baseType);
}

// The most derived proxy of a function object, not owned by Python.
static PyObject* OptrellFunctionToPython(TulvFuncBase* f) {
  if (f == NULL) Py_RETURN_NONE;
#define OPTRELL_AS(T)                                                    \
  if (T* d = dynamic_cast<T*>(f)) {                                      \
    static swig_type_info* type = SWIG_TypeQuery(#T " *");               \
    if (type != NULL) return SWIG_NewPointerObj(SWIG_as_voidptr(d), type, 0); \
  }
  OPTRELL_AS(TulvConstant) OPTRELL_AS(TulvConstantConv) OPTRELL_AS(TulvPolynomial1)
  OPTRELL_AS(TulvPolynomial1Conv) OPTRELL_AS(TulvPolynomial2) OPTRELL_AS(TulvPolynomial2Conv)
  OPTRELL_AS(TulvPolynomial3) OPTRELL_AS(TulvPolynomial3Conv) OPTRELL_AS(TulvDeltaConv)
  OPTRELL_AS(TulvExponential) OPTRELL_AS(TulvErrorFunction) OPTRELL_AS(TulvGaussian)
  OPTRELL_AS(TulvGaussianConv) OPTRELL_AS(TulvLorentzian) OPTRELL_AS(TulvLorentzianConv)
  OPTRELL_AS(TulvAugmentedLorentzian) OPTRELL_AS(TulvAugmentedLorentzianConv) OPTRELL_AS(TulvPseudoVoigt1)
  OPTRELL_AS(TulvPseudoVoigt2) OPTRELL_AS(TulvPseudoVoigt1Conv) OPTRELL_AS(TulvPseudoVoigt2Conv)
  OPTRELL_AS(TulvDampedHarmonicOscillator) OPTRELL_AS(TulvDampedHarmonicOscillatorConv)
  OPTRELL_AS(TulvTriangle) OPTRELL_AS(TulvTrapezoid)
#undef OPTRELL_AS
  return SWIG_NewPointerObj(SWIG_as_voidptr(f), SWIG_TypeQuery("TulvFuncBase *"), 0);
}
%}

// Vector arguments: a VecDouble as it is, or a list or tuple of numbers.
%typemap(in) const std::vector<Double>& (std::vector<Double> temp) {
  void* argp = 0;
  if (SWIG_IsOK(SWIG_ConvertPtr($input, &argp, $descriptor(std::vector<Double>*), 0)) && argp != 0) {
    $1 = reinterpret_cast<std::vector<Double>*>(argp);
  } else if (OptrellSequenceToDoubles($input, temp)) {
    $1 = &temp;
  } else {
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum: a VecDouble or a list of numbers is expected");
  }
}
%typemap(freearg) const std::vector<Double>& "";
%typemap(typecheck, precedence=161) const std::vector<Double>& {
  $1 = OptrellIsDoubleSequence($input, $descriptor(std::vector<Double>*)) ? 1 : 0;
}

// Function vectors: lists or tuples of function objects (parse() results too).
%typemap(in) const std::vector<TulvFuncBase*>& (std::vector<TulvFuncBase*> temp) {
  if (!PyList_Check($input) && !PyTuple_Check($input)) {
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum: a list of functions is expected");
  }
  const Py_ssize_t n = PySequence_Fast_GET_SIZE($input);
  PyObject** items = PySequence_Fast_ITEMS($input);
  for (Py_ssize_t i = 0; i < n; ++i) {
    void* p = 0;
    if (!SWIG_IsOK(SWIG_ConvertPtr(items[i], &p, $descriptor(TulvFuncBase*), SWIG_POINTER_NO_NULL))) {
      SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum: a list of functions is expected");
    }
    temp.push_back(reinterpret_cast<TulvFuncBase*>(p));
  }
  $1 = &temp;
}
%typemap(typecheck, precedence=170) const std::vector<TulvFuncBase*>& {
  $1 = 0;
  if (PyList_Check($input) || PyTuple_Check($input)) {
    $1 = 1;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE($input);
    PyObject** items = PySequence_Fast_ITEMS($input);
    for (Py_ssize_t i = 0; i < n && $1; ++i) $1 = OptrellIsFunction(items[i], $descriptor(TulvFuncBase*)) ? 1 : 0;
  }
}
%typemap(out) std::vector<TulvFuncBase*> {
  const std::vector<TulvFuncBase*>& funcs = $1;
  $result = PyTuple_New(static_cast<Py_ssize_t>(funcs.size()));
  for (size_t i = 0; $result != NULL && i < funcs.size(); ++i) {
    PyObject* f = OptrellFunctionToPython(funcs[i]);
    if (f == NULL) Py_CLEAR($result);
    else PyTuple_SET_ITEM($result, static_cast<Py_ssize_t>(i), f);
  }
}

// The list forms take Python lists; vectors and tuples take the vector forms.
%typemap(typecheck, precedence=150) PyObject* params, PyObject* errors, PyObject* bins {
  $1 = OptrellIsNumberList($input, $descriptor(TulvFuncBase*)) ? 1 : 0;
}
%typemap(typecheck, precedence=150) PyObject* keys, PyObject* units {
  $1 = PyList_Check($input) ? 1 : 0;
}

// ---- model-function base and resolution -----------------------------------------
%ignore TulvFuncBase::operator=;
// The sums' allocation-free gradient path stays in C++.
%ignore *::appendGradient;
// addValues adds into out[j] for every point x[j]: out is a list or a
// VecDouble, grown with zeros to len(x) when shorter, or a raw array of the
// raw-array table holding at least len(x) values. Anything else raises.
%typemap(in) Double* out (std::vector<Double> items, PyObject* list = NULL) {
  const size_t points = arg2->size();
  void* argp = 0;
  if (SWIG_IsOK(SWIG_ConvertPtr($input, &argp, $descriptor(std::vector<Double>*), SWIG_POINTER_NO_NULL))) {
    std::vector<Double>* vec = reinterpret_cast<std::vector<Double>*>(argp);
    if (vec->size() < points) vec->resize(points, 0.0);
    $1 = vec->data();
  } else if (PyList_Check($input)) {
    if (!OptrellSequenceToDoubles($input, items))
      SWIG_exception_fail(SWIG_ValueError, "$symname: out must hold numbers only");
    if (items.size() < points) items.resize(points, 0.0);
    list = $input;
    $1 = items.data();
  } else if ($input != Py_None && SWIG_IsOK(SWIG_ConvertPtr($input, &argp, $descriptor(Double*), 0))) {
    if (!KoltaRawReadable(argp, points, "$symname")) SWIG_fail;
    $1 = reinterpret_cast<Double*>(argp);
  } else {
    SWIG_exception_fail(SWIG_TypeError, "$symname: out must be a list, a VecDouble or a DoubleArray of len(x) values");
  }
}
%typemap(argout) Double* out {
  if (list$argnum != NULL) {
    const Py_ssize_t had = PyList_GET_SIZE(list$argnum);
    for (size_t i = 0; i < items$argnum.size(); ++i) {
      PyObject* v = PyFloat_FromDouble(items$argnum[i]);
      if (v == NULL) SWIG_fail;
      if (static_cast<Py_ssize_t>(i) < had) {
        PyList_SetItem(list$argnum, static_cast<Py_ssize_t>(i), v);
      } else {
        const int appended = PyList_Append(list$argnum, v);
        Py_DECREF(v);
        if (appended < 0) SWIG_fail;
      }
    }
  }
}
%include "fitting/functions/TulvFuncBase.hh"

// The resolution reads as copies and assigns from lists or vectors.
%naturalvar TulvFuncConv::ResX;
%naturalvar TulvFuncConv::ResY;
%ignore TulvFuncConv::ParseResolutionText;
%include "fitting/functions/TulvFuncConv.hh"

// ---- peak, background and convolved functions ------------------------------------
// The unchecked kernels stay in C++.
%ignore TulvGaussian::value;
%ignore TulvLorentzian::value;
%ignore TulvAugmentedLorentzian::value;
%ignore TulvAugmentedLorentzian::slope;
%ignore TulvAugmentedLorentzian::curvature;
%ignore TulvDampedHarmonicOscillator::value;

%include "fitting/functions/TulvGaussian.hh"
%include "fitting/functions/TulvLorentzian.hh"
%include "fitting/functions/TulvAugmentedLorentzian.hh"
%include "fitting/functions/TulvPseudoVoigt1.hh"
%include "fitting/functions/TulvPseudoVoigt2.hh"
%include "fitting/functions/TulvDampedHarmonicOscillator.hh"
%include "fitting/functions/TulvErrorFunction.hh"
%include "fitting/functions/TulvConstant.hh"
%include "fitting/functions/TulvPolynomial1.hh"
%include "fitting/functions/TulvPolynomial2.hh"
%include "fitting/functions/TulvPolynomial3.hh"
%include "fitting/functions/TulvExponential.hh"
%include "fitting/functions/TulvTriangle.hh"
%include "fitting/functions/TulvTrapezoid.hh"
%include "fitting/functions/TulvConstantConv.hh"
%include "fitting/functions/TulvPolynomial1Conv.hh"
%include "fitting/functions/TulvPolynomial2Conv.hh"
%include "fitting/functions/TulvPolynomial3Conv.hh"
%include "fitting/functions/TulvDeltaConv.hh"
%include "fitting/functions/TulvGaussianConv.hh"
%include "fitting/functions/TulvLorentzianConv.hh"
%include "fitting/functions/TulvAugmentedLorentzianConv.hh"
%include "fitting/functions/TulvPseudoVoigt1Conv.hh"
%include "fitting/functions/TulvPseudoVoigt2Conv.hh"
%include "fitting/functions/TulvDampedHarmonicOscillatorConv.hh"
%clear Double* out;

// ---- parser -------------------------------------------------------------------
%ignore TulvFuncParser::getToken;
%ignore TulvFuncParser::createBuildInFuncList;
%ignore TulvFuncParser::Token;
%include "fitting/functions/TulvFuncParser.hh"

// ---- sums -------------------------------------------------------------------------
// A sum points at its functions without owning them: it keeps every function
// object a script gave it alive for as long as the sum lives.
%pythoncode %{
def _optrell_keep_functions(holder, args):
    kept = holder.__dict__.setdefault("_optrell_functions", [])
    for a in args:
        if isinstance(a, TulvFuncBase):
            kept.append(a)
        elif isinstance(a, (list, tuple)):
            kept.extend(f for f in a if isinstance(f, TulvFuncBase))
        elif isinstance(a, TulvFuncComb):
            kept.extend(a.__dict__.get("_optrell_functions", []))
%}
%define OPTRELL_KEEPS_FUNCTIONS(method)
%pythonappend method %{
    _optrell_keep_functions(self, args)
%}
%enddef
OPTRELL_KEEPS_FUNCTIONS(TulvFuncComb::TulvFuncComb)
OPTRELL_KEEPS_FUNCTIONS(TulvFuncComb::set)
OPTRELL_KEEPS_FUNCTIONS(TulvFuncComb::add)
OPTRELL_KEEPS_FUNCTIONS(TulvFuncCombToElementContainer::TulvFuncCombToElementContainer)

%include "fitting/functions/TulvFuncComb.hh"
%include "fitting/functions/TulvFuncCombToElementContainer.hh"
