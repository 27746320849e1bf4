// ---- spectrum processing: complex vectors, FFT convolution, equal spacing --------
%{
#include <complex>
#include "fitting/processing/TulvVectorComplexTool.hh"
#include "fitting/processing/TulvConvolutionBase.hh"
#include "fitting/processing/TulvConvolutionByFFT.hh"
#include "fitting/processing/TulvEqualSpacing.hh"
#include "fitting/processing/TulvMultiDataOperationBase.hh"
#include "fitting/processing/TulvConvDeconv.hh"

// A sequence of numbers (complex, float or int) as complex values.
static bool OptrellComplexes(PyObject* o, std::vector<std::complex<Double> >& out) {
  if (!PyList_Check(o) && !PyTuple_Check(o)) return false;
  const Py_ssize_t n = PySequence_Size(o);
  out.clear();
  out.reserve(static_cast<size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* it = PySequence_GetItem(o, i);
    if (it == NULL) return false;
    const bool number = PyComplex_Check(it) || PyFloat_Check(it) || PyLong_Check(it);
    Py_complex c = number ? PyComplex_AsCComplex(it) : Py_complex{0, 0};
    Py_DECREF(it);
    if (!number || PyErr_Occurred()) { PyErr_Clear(); return false; }
    out.push_back(std::complex<Double>(c.real, c.imag));
  }
  return true;
}

static PyObject* OptrellComplexTuple(const std::vector<std::complex<Double> >& v) {
  PyObject* t = PyTuple_New(static_cast<Py_ssize_t>(v.size()));
  for (size_t i = 0; t != NULL && i < v.size(); ++i)
    PyTuple_SET_ITEM(t, static_cast<Py_ssize_t>(i), PyComplex_FromDoubles(v[i].real(), v[i].imag()));
  return t;
}

%}

// Complex sequences: lists in, tuples out; a failure gives None.
%typemap(in) const std::vector<std::complex<Double> >& (std::vector<std::complex<Double> > temp) {
  if (!OptrellComplexes($input, temp))
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname', a list of complex numbers is expected");
  $1 = &temp;
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER) const std::vector<std::complex<Double> >& {
  $1 = (PyList_Check($input) || PyTuple_Check($input)) ? 1 : 0;
}
// A destination list: its length is the room; the filled values come back.
%typemap(in) std::vector<std::complex<Double> >& dest (std::vector<std::complex<Double> > temp) {
  if (!OptrellComplexes($input, temp))
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname', a list of complex numbers is expected");
  $1 = &temp;
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER) std::vector<std::complex<Double> >& dest {
  $1 = PyList_Check($input) ? 1 : 0;
}
%typemap(argout) std::vector<std::complex<Double> >& dest {
  Py_DECREF($result);
  $result = OptrellComplexTuple(temp$argnum);
}
%typemap(out) std::vector<std::complex<Double> >* {
  if ($1 == NULL) { $result = Py_None; Py_INCREF(Py_None); }
  else { $result = OptrellComplexTuple(*$1); delete $1; }
}
%typemap(out) std::vector<Double>* TulvVectorComplexTool::getPartAsVector {
  if ($1 == NULL) { $result = Py_None; Py_INCREF(Py_None); }
  else { $result = OptrellDoublesToTuple($1->data(), $1->size()); delete $1; }
}

%nodefaultctor gsl_vector_complex;
%nodefaultdtor gsl_vector_complex;
struct gsl_vector_complex { %immutable; size_t size; %mutable; };
%extend gsl_vector_complex {
  gsl_vector_complex(size_t n) {
    if (n == 0) throw std::invalid_argument("gsl_vector_complex: the size must be positive");
    return gsl_vector_complex_calloc(n);
  }
  ~gsl_vector_complex() { gsl_vector_complex_free($self); }
  PyObject* value(size_t i) const {
    if (i >= $self->size) throw std::out_of_range("gsl_vector_complex: index out of range");
    const gsl_complex c = gsl_vector_complex_get($self, i);
    return PyComplex_FromDoubles(GSL_REAL(c), GSL_IMAG(c));
  }
  void set(size_t i, Double re, Double im = 0.0) {
    if (i >= $self->size) throw std::out_of_range("gsl_vector_complex: index out of range");
    gsl_vector_complex_set($self, i, gsl_complex{{re, im}});
  }
  PyObject* values() const {
    std::vector<std::complex<Double> > v($self->size);
    for (size_t i = 0; i < $self->size; ++i) {
      const gsl_complex c = gsl_vector_complex_get($self, i);
      v[i] = std::complex<Double>(GSL_REAL(c), GSL_IMAG(c));
    }
    return OptrellComplexTuple(v);
  }
  size_t __len__() const { return $self->size; }
}

// Plain arrays have no length a script could see: their forms stay in C++.
%ignore TulvVectorComplexTool::initGslVectorComplex(const Part, const Double*, const UInt4, gsl_vector_complex*);
%ignore TulvVectorComplexTool::initGslVectorComplex(const Double*, const Double*, const UInt4, gsl_vector_complex*);
%ignore TulvVectorComplexTool::initVectorComplex(const Part, const Double*, const UInt4, std::vector<std::complex<Double> >&);
%ignore TulvVectorComplexTool::initVectorComplex(const Double*, const Double*, const UInt4, std::vector<std::complex<Double> >&);
%ignore TulvVectorComplexTool::initArrayComplex;
%ignore TulvVectorComplexTool::createGslVectorComplex(const Part, const Double*, const UInt4);
%ignore TulvVectorComplexTool::createGslVectorComplex(const Double*, const Double*, const UInt4);
%ignore TulvVectorComplexTool::createVectorComplex(const Part, const Double*, const UInt4);
%ignore TulvVectorComplexTool::createVectorComplex(const Double*, const Double*, const UInt4);
%ignore TulvVectorComplexTool::createArrayComplex;
%ignore TulvVectorComplexTool::ArrayComplexToGslVectorComplex;
%ignore TulvVectorComplexTool::ArrayComplexToVectorComplex;
%ignore TulvVectorComplexTool::VectorComplexToArrayComplex;
%ignore TulvVectorComplexTool::GslVectorComplexToArrayComplex;
%ignore TulvVectorComplexTool::getPartAsArray;
%ignore TulvVectorComplexTool::getPartAsGslVector(const Part, const std::complex<Double>*, const UInt4);
%ignore TulvVectorComplexTool::getPartAsVector(const Part, const std::complex<Double>*, const UInt4);
%ignore TulvVectorComplexTool::className;
%newobject TulvVectorComplexTool::createGslVectorComplex;
%newobject TulvVectorComplexTool::VectorComplexToGslVectorComplex;
%newobject TulvVectorComplexTool::getPartAsGslVector;
%include "fitting/processing/TulvVectorComplexTool.hh"

// ---- FFT and convolution methods --------------------------------------------------
%ignore TulvGslFFTComplex::allocateWorkSpace;
%ignore TulvGslFFTComplex::freeWorkSpace;
%ignore TulvConvolutionConsts::ConvolutionTypeStr;
%nodefaultctor TulvConvolutionBase;
%nodefaultctor TulvFFTMethodBase;
%newobject *::getLatestConvergenceStat;
%typemap(in) gsl_fft_direction {
  const long d = PyLong_AsLong($input);
  if (PyErr_Occurred() || (d != -1 && d != 1))
    SWIG_exception_fail(SWIG_ValueError, "in method '$symname', the direction is -1 (forward) or +1 (backward)");
  $1 = d == -1 ? gsl_fft_forward : gsl_fft_backward;
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_INTEGER) gsl_fft_direction { $1 = PyLong_Check($input) ? 1 : 0; }
%include "fitting/processing/TulvConvolutionBase.hh"
%include "fitting/processing/TulvConvolutionByFFT.hh"
%include "fitting/processing/TulvEqualSpacing.hh"
%inline %{
static PyObject* _optrell_convolution_type_str() {
  return Py_BuildValue("(ss)", TulvConvolutionConsts::ConvolutionTypeStr[0].c_str(),
                       TulvConvolutionConsts::ConvolutionTypeStr[1].c_str());
}
%}

// ---- operations ------------------------------------------------------------------
// An operation keeps its source array (and a method given by pointer) alive.
KOLTA_KEEPS(TulvConvDeconv::TulvConvDeconv, construction)
KOLTA_KEEPS(TulvConvDeconvPre::TulvConvDeconvPre, construction)
KOLTA_KEEPS_MORE(TulvMultiDataOperationBase::setSource, source)
KOLTA_KEEPS_MORE(TulvMultiDataOperationBase::setMethod, method)
// execute is virtual: its wrapper is the base's, so the lock is released
// there, for every operation (none of them touches a Python object).
OPTRELL_NOGIL(TulvMultiDataOperationBase::execute)
// Function objects in a value are shared, not copied: the operation keeps them.
KOLTA_KEEPS_MORE(TulvMultiDataOperationBase::setParam, param)
%nodefaultctor TulvMultiDataOperationBase;
%ignore TulvMultiDataOperationBase::TulvMultiDataOperationBase;
%ignore TulvMultiDataOperationBase::getMethod;
%ignore TulvMultiDataOperationBase::setParam(std::string, Bool);
%ignore TulvMultiDataOperationBase::setParam(std::string, Int4);
%ignore TulvMultiDataOperationBase::setParam(std::string, UInt4);
%ignore TulvMultiDataOperationBase::setParam(std::string, Double);
%ignore TulvMultiDataOperationBase::setParam(std::string, std::vector<Double>);
%ignore TulvMultiDataOperationBase::setParam(std::string, std::vector<std::vector<Double> >);
%ignore TulvMultiDataOperationBase::setParam(std::string, TulvPeakData);
%ignore TulvMultiDataOperationBase::setParam(std::string, std::vector<TulvFuncBase*>);
%ignore TulvMultiDataOperationBase::setParam(std::string, std::vector<std::vector<TulvFuncBase*> >);
%ignore TulvMultiDataOperationBase::setParam(std::string, std::string);
%ignore TulvMultiDataOperationBase::setParam(std::string, std::vector<std::string>);
%immutable _TulvOperationType::id;
%immutable _TulvOperationType::name;
%include "fitting/processing/TulvMultiDataOperationBase.hh"
%extend TulvMultiDataOperationBase {
  // A value chooses its typed form as TulvParamSet.add does; a str is a
  // function expression, a list of str one expression per data set.
  void setParam(const std::string& key, PyObject* value) {
    if (PyUnicode_Check(value)) {
      const char* s = PyUnicode_AsUTF8(value);
      if (s == NULL) { PyErr_Clear(); throw std::invalid_argument("setParam: text is not UTF-8"); }
      $self->setParam(key, std::string(s));
      return;
    }
    if (PyList_Check(value) && PyList_Size(value) > 0) {
      std::vector<std::string> texts;
      bool allText = true;
      for (Py_ssize_t i = 0; i < PyList_Size(value) && allText; ++i) {
        PyObject* it = PyList_GetItem(value, i);
        const char* s = PyUnicode_Check(it) ? PyUnicode_AsUTF8(it) : NULL;
        if (s == NULL) allText = false;
        else texts.push_back(s);
      }
      PyErr_Clear();
      if (allText) { $self->setParam(key, texts); return; }
    }
    TulvParamSet p = $self->getParam();
    OptrellParamPut(&p, key, value, p.contain(key));
    $self->setParam(p);
  }
}
%include "fitting/processing/TulvConvDeconv.hh"
%pythoncode %{
TulvConvolutionConsts_CONVOLUTION_TYPE = _KoltaOptrell.cvar.TulvConvolutionConsts_CONVOLUTION_TYPE
TulvConvolutionConsts_ConvolutionTypeStr = _optrell_convolution_type_str()
TulvConvolutionConsts_DEFAULT_CONVOLUTION_TYPE = _KoltaOptrell.cvar.TulvConvolutionConsts_DEFAULT_CONVOLUTION_TYPE
TulvConvolutionConsts_RES_INDEX = _KoltaOptrell.cvar.TulvConvolutionConsts_RES_INDEX
TulvConvolutionConsts_DEFAULT_RES_INDEX = _KoltaOptrell.cvar.TulvConvolutionConsts_DEFAULT_RES_INDEX
TulvConvolutionConsts_WIDTH_THRESHOLD = _KoltaOptrell.cvar.TulvConvolutionConsts_WIDTH_THRESHOLD
TulvConvolutionConsts_DEFAULT_WIDTH_THRESHOLD = _KoltaOptrell.cvar.TulvConvolutionConsts_DEFAULT_WIDTH_THRESHOLD
TulvEqualSpacing_BIN_WIDTH = _KoltaOptrell.cvar.TulvEqualSpacing_BIN_WIDTH
UNKNOWN_OPERATION = _KoltaOptrell.cvar.UNKNOWN_OPERATION
SMOOTHING = _KoltaOptrell.cvar.SMOOTHING
PEAK_SEARCH = _KoltaOptrell.cvar.PEAK_SEARCH
PEAK_FIT = _KoltaOptrell.cvar.PEAK_FIT
MULTI_DATA_PEAK_FIT = _KoltaOptrell.cvar.MULTI_DATA_PEAK_FIT
BACK_GROUND_ESTIMATION = _KoltaOptrell.cvar.BACK_GROUND_ESTIMATION
%}
%pythoncode %{
TulvVectorComplexTool_REAL = TulvVectorComplexTool.REAL
TulvVectorComplexTool_IMAG = TulvVectorComplexTool.IMAG
TulvConvolutionConsts_LINEAR = TulvConvolutionConsts.LINEAR
TulvConvolutionConsts_CYCLIC = TulvConvolutionConsts.CYCLIC
%}

// ---- smoothing methods, single-data operations, peak search and peak fits ----------
%{
#include "fitting/processing/TulvBSpline.hh"
#include "fitting/processing/TulvMovingAverage.hh"
#include "fitting/processing/TulvOperationBase.hh"
#include "fitting/processing/TulvSmoothing.hh"
#include "fitting/processing/TulvPeakSearch.hh"
#include "fitting/processing/TulvPeakFit.hh"
#include <chrono>
#include <thread>
%}
%ignore TulvBSpline::likehood;
%ignore TulvMovingAverage::likehood;
%ignore TulvMovingAverage::do_moving_average;
%ignore TulvMovingAverage::diff_quot;
%include "fitting/processing/TulvBSpline.hh"
%include "fitting/processing/TulvMovingAverage.hh"

// An operation keeps its source (and a method given by pointer) alive.
%define OPTRELL_KEEP_ARGS(CLS)
KOLTA_KEEPS(CLS::CLS, construction)
%enddef
OPTRELL_KEEP_ARGS(TulvSmoothing)
OPTRELL_KEEP_ARGS(TulvPeakSearch)
OPTRELL_KEEP_ARGS(TulvPeakFit)
OPTRELL_KEEP_ARGS(TulvMultiDataPeakFit)
KOLTA_KEEPS_MORE(TulvOperationBase::setSource, source)
KOLTA_KEEPS_MORE(TulvOperationBase::setMethod, method)
KOLTA_KEEPS_MORE(TulvOperationBase::setDomain, domain)
// Function objects in a value are shared, not copied: the operation keeps them.
KOLTA_KEEPS_MORE(TulvOperationBase::setParam, param)
OPTRELL_NOGIL(TulvOperationBase::execute)
%nodefaultctor TulvOperationBase;
%ignore TulvOperationBase::TulvOperationBase;
%ignore TulvOperationBase::getMethod;
%ignore TulvOperationBase::setMethod(TulvMethod*);
%ignore TulvOperationBase::setParam(std::string, Bool);
%ignore TulvOperationBase::setParam(std::string, Int4);
%ignore TulvOperationBase::setParam(std::string, UInt4);
%ignore TulvOperationBase::setParam(std::string, Double);
%ignore TulvOperationBase::setParam(std::string, std::vector<Double>);
%ignore TulvOperationBase::setParam(std::string, std::vector<std::vector<Double> >);
%ignore TulvOperationBase::setParam(std::string, TulvPeakData);
%ignore TulvOperationBase::setParam(std::string, std::vector<TulvFuncBase*>);
%ignore TulvOperationBase::setParam(std::string, std::vector<std::vector<TulvFuncBase*> >);
%ignore TulvOperationBase::setParam(std::string, std::string);
%ignore TulvOperationBase::setParam(std::string, std::vector<std::string>);
%include "fitting/processing/TulvOperationBase.hh"
%extend TulvOperationBase {
  // The same dispatch as the multi-data base's setParam.
  void setParam(const std::string& key, PyObject* value) {
    if (PyUnicode_Check(value)) {
      const char* s = PyUnicode_AsUTF8(value);
      if (s == NULL) { PyErr_Clear(); throw std::invalid_argument("setParam: text is not UTF-8"); }
      $self->setParam(key, std::string(s));
      return;
    }
    if (PyList_Check(value) && PyList_Size(value) > 0) {
      std::vector<std::string> texts;
      bool allText = true;
      for (Py_ssize_t i = 0; i < PyList_Size(value) && allText; ++i) {
        PyObject* it = PyList_GetItem(value, i);
        const char* s = PyUnicode_Check(it) ? PyUnicode_AsUTF8(it) : NULL;
        if (s == NULL) allText = false;
        else texts.push_back(s);
      }
      PyErr_Clear();
      if (allText) { $self->setParam(key, texts); return; }
    }
    TulvParamSet p = $self->getParam();
    OptrellParamPut(&p, key, value, p.contain(key));
    $self->setParam(p);
  }
}

// Script constructors: no method-pointer forms.
%define OPTRELL_NO_METHOD_POINTER(CLS, SRC, METHOD)
%ignore CLS::CLS(SRC*, METHOD*);
%ignore CLS::CLS(SRC*, METHOD*, Double, Double);
%ignore CLS::CLS(SRC*, METHOD*, UInt4, UInt4);
%enddef
OPTRELL_NO_METHOD_POINTER(TulvSmoothing, ElementContainer, TulvMethod)
OPTRELL_NO_METHOD_POINTER(TulvPeakSearch, ElementContainer, TulvMethod)
OPTRELL_NO_METHOD_POINTER(TulvPeakFit, ElementContainer, TulvMethod)
OPTRELL_NO_METHOD_POINTER(TulvMultiDataPeakFit, ElementContainerArray, TulvMultiDataMethod)
%ignore TulvPeakSearch::search;
%include "fitting/processing/TulvSmoothing.hh"
%include "fitting/processing/TulvPeakSearch.hh"

// The fit members run without the interpreter lock (execute: at the bases);
// a script may poll from another Python thread meanwhile.
OPTRELL_NOGIL(TulvPeakFit::fit)
OPTRELL_NOGIL(TulvPeakFit::isFitting)
OPTRELL_NOGIL(TulvPeakFit::eval)
OPTRELL_NOGIL(TulvPeakFit::_endFit)
OPTRELL_NOGIL(TulvMultiDataPeakFit::fit)
OPTRELL_NOGIL(TulvMultiDataPeakFit::isFitting)
OPTRELL_NOGIL(TulvMultiDataPeakFit::eval)
OPTRELL_NOGIL(TulvMultiDataPeakFit::_endFit)
%ignore TulvPeakFit::FUNCTIONS;
%ignore TulvPeakFit::PARAMETER_VALUES;
%ignore TulvPeakFit::PARAM_ERRORS;
%ignore TulvPeakFit::CORRECTION;
%ignore TulvPeakFit::CORRECTION_VALUE;
%feature("pythonappend") TulvPeakFit::fit %{
    _optrell_live_fits.add(self)
%}
%feature("pythonappend") TulvMultiDataPeakFit::fit %{
    _optrell_live_fits.add(self)
%}
// The snapshot is lent by the method: the script gets its own copy.
%ignore TulvPeakFit::getLatestConvergenceStat;
%ignore TulvMultiDataPeakFit::getLatestConvergenceStat;
%rename(getLatestConvergenceStat) TulvPeakFit::_latestStat;
%rename(getLatestConvergenceStat) TulvMultiDataPeakFit::_latestStat;
%newobject TulvPeakFit::_latestStat;
%newobject TulvMultiDataPeakFit::_latestStat;
%rename(endFit) TulvPeakFit::_endFit;
%rename(endFit) TulvMultiDataPeakFit::_endFit;
%include "fitting/processing/TulvPeakFit.hh"
%extend TulvPeakFit {
  TulvParamSet* _latestStat() const {
    TulvParamSet* p = $self->getLatestConvergenceStat();
    return p == NULL ? NULL : new TulvParamSet(*p);
  }
  // Stops a running fit and waits for it (used when the interpreter leaves).
  void _endFit() {
    if (!$self->isFitting()) return;
    $self->stopFit();
    while ($self->isFitting()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
%extend TulvMultiDataPeakFit {
  TulvParamSet* _latestStat() const {
    TulvParamSet* p = $self->getLatestConvergenceStat();
    return p == NULL ? NULL : new TulvParamSet(*p);
  }
  void _endFit() {
    if (!$self->isFitting()) return;
    $self->stopFit();
    while ($self->isFitting()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
%pythoncode %{
TulvBSpline_ORDER = _KoltaOptrell.cvar.TulvBSpline_ORDER
TulvBSpline_AUTOMATIC_KNOTS = _KoltaOptrell.cvar.TulvBSpline_AUTOMATIC_KNOTS
TulvBSpline_USE_UNIFORM_BREAK_POINTS = _KoltaOptrell.cvar.TulvBSpline_USE_UNIFORM_BREAK_POINTS
TulvBSpline_NUMBER_OF_BREAK_POINTS = _KoltaOptrell.cvar.TulvBSpline_NUMBER_OF_BREAK_POINTS
TulvBSpline_BREAK_POINTS = _KoltaOptrell.cvar.TulvBSpline_BREAK_POINTS
TulvBSpline_DEFAULT_ORDER_OF_POLYNOMINAL = _KoltaOptrell.cvar.TulvBSpline_DEFAULT_ORDER_OF_POLYNOMINAL
TulvBSpline_DEFAULT_AUTOMATIC_KNOTS = _KoltaOptrell.cvar.TulvBSpline_DEFAULT_AUTOMATIC_KNOTS
TulvBSpline_DEFAULT_USE_UNIFORM_BREAK_POINTS = _KoltaOptrell.cvar.TulvBSpline_DEFAULT_USE_UNIFORM_BREAK_POINTS
TulvBSpline_DEFAULT_NUMBER_OF_BREAK_POINTS = _KoltaOptrell.cvar.TulvBSpline_DEFAULT_NUMBER_OF_BREAK_POINTS
TulvMovingAverage_WINDOW_WIDTH = _KoltaOptrell.cvar.TulvMovingAverage_WINDOW_WIDTH
TulvMovingAverage_WINDOW_UPPER = _KoltaOptrell.cvar.TulvMovingAverage_WINDOW_UPPER
TulvMovingAverage_USE_STRICT_DEFINITION = _KoltaOptrell.cvar.TulvMovingAverage_USE_STRICT_DEFINITION
TulvMovingAverage_DEFAULT_USE_STRICT_DEFINITION = _KoltaOptrell.cvar.TulvMovingAverage_DEFAULT_USE_STRICT_DEFINITION
%}
