// ---- Levenberg-Marquardt drivers: keys, settings, arguments, model evaluation,
// fit and report threads, methods for one and several data sets ---------------------
%{
#include "fitting/lmfit/TulvAdditionalData.hh"
#include "fitting/lmfit/TulvFuncEvalBase.hh"
#include "fitting/lmfit/TulvLevmarArgs.hh"
#include "fitting/lmfit/TulvLevmarConsts.hh"
#include "fitting/lmfit/TulvLevmarControl.hh"
#include "fitting/lmfit/TulvLevmarFit.hh"
#include "fitting/lmfit/TulvLevmarImmutables.hh"
#include "fitting/lmfit/TulvLevmarMethodBase.hh"
#include "fitting/lmfit/TulvMultiDataLevmar.hh"
#include "fitting/lmfit/TulvNewLevmar.hh"
#include "fitting/lmfit/TulvReportConvergenceProcess.hh"

// Runs a blocking call without the interpreter lock; the lock is back
// before any exception reaches the mapping below.
struct OptrellNoGil {
  PyThreadState* state;
  OptrellNoGil() : state(PyEval_SaveThread()) {}
  ~OptrellNoGil() { PyEval_RestoreThread(state); }
};

static PyObject* OptrellOwnedDoubles(std::vector<Double>* v) {
  if (v == NULL) Py_RETURN_NONE;
  PyObject* t = OptrellDoublesToTuple(v->data(), v->size());
  delete v;
  return t;
}

static PyObject* OptrellOwnedRows(std::vector<std::vector<Double> >* m) {
  if (m == NULL) Py_RETURN_NONE;
  PyObject* t = PyTuple_New(static_cast<Py_ssize_t>(m->size()));
  for (size_t i = 0; t != NULL && i < m->size(); ++i)
    PyTuple_SET_ITEM(t, static_cast<Py_ssize_t>(i), OptrellDoublesToTuple((*m)[i].data(), (*m)[i].size()));
  delete m;
  return t;
}

static PyObject* OptrellSnapshotsToTuple(const std::vector<TulvParamSet*>& copies) {
  PyObject* t = PyTuple_New(static_cast<Py_ssize_t>(copies.size()));
  for (size_t i = 0; i < copies.size(); ++i) {
    PyObject* s = OptrellParamSetToPython(copies[i]);
    if (t != NULL) PyTuple_SET_ITEM(t, static_cast<Py_ssize_t>(i), s); else Py_XDECREF(s);
  }
  return t;
}

template <class M>
static PyObject* OptrellHistory(const M* m) {
  std::vector<TulvParamSet*> copies;
  {
    OptrellNoGil g;
    for (TulvParamSet* s : m->getConvergenceHistory()) copies.push_back(new TulvParamSet(*s));
  }
  return OptrellSnapshotsToTuple(copies);
}

template <class M>
static TulvParamSet* OptrellLatest(const M* m) {
  OptrellNoGil g;
  TulvParamSet* s = m->getLatestConvergenceStat();
  return s != NULL ? new TulvParamSet(*s) : NULL;
}

%}

// Lists of TulvDomain reach the several-data-set forms through the typemap of
// framework.i.

%define OPTRELL_NOGIL(name)
%exception name {
  try {
    OptrellNoGil nogil;
    $action
  } catch (const std::invalid_argument& e) {
    SWIG_exception(SWIG_ValueError, e.what());
  } catch (const std::out_of_range& e) {
    SWIG_exception(SWIG_IndexError, e.what());
  } catch (const std::exception& e) {
    SWIG_exception(SWIG_RuntimeError, e.what());
  } catch (...) {
    SWIG_exception(SWIG_RuntimeError, "unknown C++ exception");
  }
}
%enddef

// ---- keys, defaults and control settings -----------------------------------------------
%ignore TulvLevmarConsts::CONSTRAIN_STR;
%ignore TulvLevmarConsts::DIFF_METHOD_STR;
%ignore TulvLevmarConsts::TERMINATION_REASON;
%include "fitting/lmfit/TulvLevmarConsts.hh"
%pythoncode %{
TulvLevmarConsts_CONSTRAIN = _KoltaOptrell.cvar.TulvLevmarConsts_CONSTRAIN
TulvLevmarConsts_USE_NUMERICAL_DIFF = _KoltaOptrell.cvar.TulvLevmarConsts_USE_NUMERICAL_DIFF
TulvLevmarConsts_DIFF_METHOD = _KoltaOptrell.cvar.TulvLevmarConsts_DIFF_METHOD
TulvLevmarConsts_DIFF_DELTA = _KoltaOptrell.cvar.TulvLevmarConsts_DIFF_DELTA
TulvLevmarConsts_USE_DATA_WEIGHTS = _KoltaOptrell.cvar.TulvLevmarConsts_USE_DATA_WEIGHTS
TulvLevmarConsts_MAX_ITERATIONS = _KoltaOptrell.cvar.TulvLevmarConsts_MAX_ITERATIONS
TulvLevmarConsts_OUTPUT_INTERVAL = _KoltaOptrell.cvar.TulvLevmarConsts_OUTPUT_INTERVAL
TulvLevmarConsts_HISTORY_CAPACITY = _KoltaOptrell.cvar.TulvLevmarConsts_HISTORY_CAPACITY
TulvLevmarConsts_SCALING_FACTOR = _KoltaOptrell.cvar.TulvLevmarConsts_SCALING_FACTOR
TulvLevmarConsts_GRADIENT_THRESH = _KoltaOptrell.cvar.TulvLevmarConsts_GRADIENT_THRESH
TulvLevmarConsts_PARAM_DIFF_THRESH = _KoltaOptrell.cvar.TulvLevmarConsts_PARAM_DIFF_THRESH
TulvLevmarConsts_RESIDU_ERR_THRESH = _KoltaOptrell.cvar.TulvLevmarConsts_RESIDU_ERR_THRESH
TulvLevmarConsts_GRADIENT_TOLERANCE = _KoltaOptrell.cvar.TulvLevmarConsts_GRADIENT_TOLERANCE
TulvLevmarConsts_TOLERANCE = _KoltaOptrell.cvar.TulvLevmarConsts_TOLERANCE
TulvLevmarConsts_RELATIVE_TOLERANCE = _KoltaOptrell.cvar.TulvLevmarConsts_RELATIVE_TOLERANCE
TulvLevmarConsts_FUNCTIONS = _KoltaOptrell.cvar.TulvLevmarConsts_FUNCTIONS
TulvLevmarConsts_PARAMETER_VALUES = _KoltaOptrell.cvar.TulvLevmarConsts_PARAMETER_VALUES
TulvLevmarConsts_LINK_IDS = _KoltaOptrell.cvar.TulvLevmarConsts_LINK_IDS
TulvLevmarConsts_LOWER_BOUNDS = _KoltaOptrell.cvar.TulvLevmarConsts_LOWER_BOUNDS
TulvLevmarConsts_UPPER_BOUNDS = _KoltaOptrell.cvar.TulvLevmarConsts_UPPER_BOUNDS
TulvLevmarConsts_BOX_WEIGHTS = _KoltaOptrell.cvar.TulvLevmarConsts_BOX_WEIGHTS
TulvLevmarConsts_EQUATIONS = _KoltaOptrell.cvar.TulvLevmarConsts_EQUATIONS
TulvLevmarConsts_INEQUALITIES = _KoltaOptrell.cvar.TulvLevmarConsts_INEQUALITIES
TulvLevmarConsts_ITERATION_COUNT = _KoltaOptrell.cvar.TulvLevmarConsts_ITERATION_COUNT
TulvLevmarConsts_TERMINATION_STAT = _KoltaOptrell.cvar.TulvLevmarConsts_TERMINATION_STAT
TulvLevmarConsts_R_FACTOR = _KoltaOptrell.cvar.TulvLevmarConsts_R_FACTOR
TulvLevmarConsts_RESIDUAL_ERR_NORM = _KoltaOptrell.cvar.TulvLevmarConsts_RESIDUAL_ERR_NORM
TulvLevmarConsts_GRADIENT_NORM = _KoltaOptrell.cvar.TulvLevmarConsts_GRADIENT_NORM
TulvLevmarConsts_PARAM_DIFF_NORM = _KoltaOptrell.cvar.TulvLevmarConsts_PARAM_DIFF_NORM
TulvLevmarConsts_MU_RATIO = _KoltaOptrell.cvar.TulvLevmarConsts_MU_RATIO
TulvLevmarConsts_FUNCTION_EVALUATIONS = _KoltaOptrell.cvar.TulvLevmarConsts_FUNCTION_EVALUATIONS
TulvLevmarConsts_JACOBIAN_EVALUATIONS = _KoltaOptrell.cvar.TulvLevmarConsts_JACOBIAN_EVALUATIONS
TulvLevmarConsts_LINEAR_SYSTEMS_SOLVED = _KoltaOptrell.cvar.TulvLevmarConsts_LINEAR_SYSTEMS_SOLVED
TulvLevmarConsts_ITERATION_TIME = _KoltaOptrell.cvar.TulvLevmarConsts_ITERATION_TIME
TulvLevmarConsts_PARAM_ERRORS = _KoltaOptrell.cvar.TulvLevmarConsts_PARAM_ERRORS
TulvLevmarConsts_COVARIANCE_MATRIX = _KoltaOptrell.cvar.TulvLevmarConsts_COVARIANCE_MATRIX
TulvLevmarConsts_INITIAL_PARAM_VALUES = _KoltaOptrell.cvar.TulvLevmarConsts_INITIAL_PARAM_VALUES
TulvLevmarConsts_REFERENCE_VALUES = _KoltaOptrell.cvar.TulvLevmarConsts_REFERENCE_VALUES
TulvLevmarConsts_MASK = _KoltaOptrell.cvar.TulvLevmarConsts_MASK
TulvLevmarConsts_DEFAULT_CONSTRAIN = _KoltaOptrell.cvar.TulvLevmarConsts_DEFAULT_CONSTRAIN
TulvLevmarConsts_DEFAULT_USE_NUMERICAL_DIFF = _KoltaOptrell.cvar.TulvLevmarConsts_DEFAULT_USE_NUMERICAL_DIFF
TulvLevmarConsts_DEFAULT_USE_DATA_WEIGHTS = _KoltaOptrell.cvar.TulvLevmarConsts_DEFAULT_USE_DATA_WEIGHTS
TulvLevmarConsts_DEFAULT_DIFF_METHOD = _KoltaOptrell.cvar.TulvLevmarConsts_DEFAULT_DIFF_METHOD
TulvLevmarConsts_DEFAULT_MAX_ITERATIONS = _KoltaOptrell.cvar.TulvLevmarConsts_DEFAULT_MAX_ITERATIONS
TulvLevmarConsts_DEFAULT_OUTPUT_INTERVAL = _KoltaOptrell.cvar.TulvLevmarConsts_DEFAULT_OUTPUT_INTERVAL
TulvLevmarConsts_DEFAULT_HISTORY_CAPACITY = _KoltaOptrell.cvar.TulvLevmarConsts_DEFAULT_HISTORY_CAPACITY
TulvLevmarConsts_DEFAULT_SCALING_FACTOR = _KoltaOptrell.cvar.TulvLevmarConsts_DEFAULT_SCALING_FACTOR
TulvLevmarConsts_DEFAULT_GRADIENT_TOLERANCE = _KoltaOptrell.cvar.TulvLevmarConsts_DEFAULT_GRADIENT_TOLERANCE
TulvLevmarConsts_DEFAULT_TOLERANCE = _KoltaOptrell.cvar.TulvLevmarConsts_DEFAULT_TOLERANCE
TulvLevmarConsts_DEFAULT_RELATIVE_TOLERANCE = _KoltaOptrell.cvar.TulvLevmarConsts_DEFAULT_RELATIVE_TOLERANCE
TulvLevmarConsts_DEFAULT_RESIDU_ERR_THRESH = _KoltaOptrell.cvar.TulvLevmarConsts_DEFAULT_RESIDU_ERR_THRESH
TulvLevmarConsts_DEFAULT_GRADIENT_THRESH = _KoltaOptrell.cvar.TulvLevmarConsts_DEFAULT_GRADIENT_THRESH
TulvLevmarConsts_DEFAULT_PARAM_DIFF_THRESH = _KoltaOptrell.cvar.TulvLevmarConsts_DEFAULT_PARAM_DIFF_THRESH
TulvLevmarConsts_DEFAULT_DIFF_DELTA = _KoltaOptrell.cvar.TulvLevmarConsts_DEFAULT_DIFF_DELTA
for _n in ['NO_CONSTRAIN', 'BOX', 'LINEAR_EQUATION', 'LINEAR_INEQUALITIES', 'BOX_AND_LINEAR_EQUATIONS', 'BOX_AND_LINEAR_INEQUALITIES', 'LINEAR_EQUATIONS_AND_INEQUALITIES', 'BOX_LINEAR_EQUATIONS_AND_INEQUALITIES', 'NONE', 'SMALL_GRADIENT', 'SMALL_PARAM_DIFF', 'MAX_ITERATION', 'SINGULAR_MATRIX', 'NO_FURTHER_REDUCTION', 'SMALL_RESIDUAL', 'INVALID_FUNC_VALUES', 'CONTINUE', 'FORCE_QUIT', 'SUSPEND']:
    globals()['TulvLevmarConsts_' + _n] = getattr(TulvLevmarConsts, _n)
TulvLevmarConsts_CONSTRAIN_STR = tuple(TulvLevmarConsts.constrainText(i) for i in range(8))
TulvLevmarConsts_DIFF_METHOD_STR = tuple(TulvLevmarConsts.diffMethodText(i) for i in range(2))
TulvLevmarConsts_TERMINATION_REASON = tuple(TulvLevmarConsts.terminationText(i) for i in range(11))
TulvLevmarConsts.CONSTRAIN_STR = TulvLevmarConsts_CONSTRAIN_STR
TulvLevmarConsts.DIFF_METHOD_STR = TulvLevmarConsts_DIFF_METHOD_STR
TulvLevmarConsts.TERMINATION_REASON = TulvLevmarConsts_TERMINATION_REASON
%}
%include "fitting/lmfit/TulvLevmarControl.hh"

// ---- model evaluation ----------------------------------------------------------------------
// The constructors read the list and the link ids once: lists, tuples and
// parse() results all serve.
%apply const std::vector<TulvFuncBase*>& { std::vector<TulvFuncBase*>& funcs };
%apply const std::vector<Double>& { std::vector<Double>& linkIds };
%ignore TulvFuncEvalBase::f;
%ignore TulvFuncEvalBase::x;
%ignore TulvFuncEvalBase::w;
%ignore TulvFuncEvalBase::eval(Int4, Double*);
%ignore TulvFuncEvalBase::evalJacobi;
// Its raw-output twin, which writes a row per point through the pointer.
%ignore TulvFuncEvalBase::gradientRows;
%ignore TulvFuncEvalBase::set;
%newobject TulvFuncEvalBase::getDomainBounds;
%immutable TulvFuncEvalBase::bounds;
KOLTA_KEEPS(TulvFuncEvalBase::TulvFuncEvalBase, data)
%include "fitting/lmfit/TulvFuncEvalBase.hh"
%rename(set) TulvFuncEvalBase::_set;
%extend TulvFuncEvalBase {
  void _set(const std::vector<Double>& p) { std::vector<Double> q(p); $self->set(q); }
  std::vector<Double> getX() const { return $self->x != NULL ? *$self->x : std::vector<Double>(); }
  std::vector<Double> getWeight() const { return $self->w != NULL ? *$self->w : std::vector<Double>(); }
}

%ignore TulvAdditionalData::TulvAdditionalData;
%ignore TulvAdditionalData::funcEvalBaseList;
%ignore TulvAdditionalData::linklist;
%ignore TulvAdditionalData::getX;
%ignore TulvAdditionalData::getWeight;
%ignore TulvAdditionalData::eval;
%ignore TulvAdditionalData::evalJacobian;
%ignore TulvAdditionalData::set;
%newobject TulvAdditionalData::getDomainBounds;
%include "fitting/lmfit/TulvAdditionalData.hh"
%rename(getX) TulvAdditionalData::_getX;
%rename(getWeight) TulvAdditionalData::_getWeight;
%rename(set) TulvAdditionalData::_set;
%rename(eval) TulvAdditionalData::_eval;
%extend TulvAdditionalData {
  std::vector<Double> _getX(UInt4 i) const { return *$self->getX(i); }
  std::vector<Double> _getWeight(UInt4 i) const { return *$self->getWeight(i); }
  void _set(const std::vector<Double>& p) { std::vector<Double> q(p); $self->set(q); }
  // The weighted model values of all data sets, in order.
  std::vector<Double> _eval() {
    Int4 n = 0;
    for (UInt4 i = 0; i < $self->getNumberOfSeries(); ++i) n += static_cast<Int4>($self->getNumberOfData(i));
    std::vector<Double> y(n);
    if (n > 0) $self->eval(n, y.data());
    return y;
  }
}

// ---- argument arrays and immutables --------------------------------------------------------
%ignore TulvLevmarArgs::TulvLevmarArgs;
%ignore TulvLevmarArgs::funcList;
%ignore TulvLevmarArgs::param;
%ignore TulvLevmarArgs::linkids;
%ignore TulvLevmarArgs::ref;
%ignore TulvLevmarArgs::lb;
%ignore TulvLevmarArgs::ub;
%ignore TulvLevmarArgs::boxWeights;
%ignore TulvLevmarArgs::eqCoeff;
%ignore TulvLevmarArgs::eqConst;
%ignore TulvLevmarArgs::ineqCoeff;
%ignore TulvLevmarArgs::ineqConst;
%ignore TulvLevmarArgs::opts;
%ignore TulvLevmarArgs::additionalData;
%ignore TulvLevmarArgs::checkParam;
%ignore TulvLevmarArgs::toInnerForm;
%ignore TulvLevmarArgs::getFunctionStr;
%ignore TulvLevmarArgs::getFunctionStrForMultiData;
%ignore TulvLevmarArgs::getInitialParam;
%ignore TulvLevmarArgs::getLowerBounds;
%ignore TulvLevmarArgs::getUpperBounds;
%ignore TulvLevmarArgs::getBoxWeights;
%ignore TulvLevmarArgs::getLinkIds;
%ignore TulvLevmarArgs::getReferenceValues;
%ignore TulvLevmarArgs::getOptions;
%ignore TulvLevmarArgs::getEqMatrix;
%ignore TulvLevmarArgs::getIneqMatrix;
%ignore TulvLevmarArgs::outputConstrainExpressions;
%immutable TulvLevmarArgs::nSeries;
%immutable TulvLevmarArgs::nParam;
%immutable TulvLevmarArgs::nRef;
%immutable TulvLevmarArgs::nEq;
%immutable TulvLevmarArgs::nIneq;
%immutable TulvLevmarArgs::nOpts;
%include "fitting/lmfit/TulvLevmarArgs.hh"
%rename(getFunctionStr) TulvLevmarArgs::_getFunctionStr;
%rename(getFunctionStrForMultiData) TulvLevmarArgs::_getFunctionStrForMultiData;
%rename(getInitialParam) TulvLevmarArgs::_getInitialParam;
%rename(getLowerBounds) TulvLevmarArgs::_getLowerBounds;
%rename(getUpperBounds) TulvLevmarArgs::_getUpperBounds;
%rename(getBoxWeights) TulvLevmarArgs::_getBoxWeights;
%rename(getLinkIds) TulvLevmarArgs::_getLinkIds;
%rename(getReferenceValues) TulvLevmarArgs::_getReferenceValues;
%rename(getOptions) TulvLevmarArgs::_getOptions;
%rename(getEqMatrix) TulvLevmarArgs::_getEqMatrix;
%rename(getIneqMatrix) TulvLevmarArgs::_getIneqMatrix;
%extend TulvLevmarArgs {
  std::string _getFunctionStr() const { std::unique_ptr<std::string> s($self->getFunctionStr()); return *s; }
  std::string _getFunctionStrForMultiData(UInt4 i) const {
    std::unique_ptr<std::string> s($self->getFunctionStrForMultiData(i));
    return *s;
  }
  PyObject* _getInitialParam() const { return OptrellOwnedDoubles($self->getInitialParam()); }
  PyObject* _getLowerBounds() const { return OptrellOwnedDoubles($self->getLowerBounds()); }
  PyObject* _getUpperBounds() const { return OptrellOwnedDoubles($self->getUpperBounds()); }
  PyObject* _getBoxWeights() const { return OptrellOwnedDoubles($self->getBoxWeights()); }
  PyObject* _getLinkIds() const { return OptrellOwnedDoubles($self->getLinkIds()); }
  PyObject* _getReferenceValues() const { return OptrellOwnedDoubles($self->getReferenceValues()); }
  PyObject* _getOptions() const { return OptrellOwnedDoubles($self->getOptions()); }
  PyObject* _getEqMatrix() const { return OptrellOwnedRows($self->eqCoeff != NULL ? $self->getEqMatrix() : NULL); }
  PyObject* _getIneqMatrix() const { return OptrellOwnedRows($self->ineqCoeff != NULL ? $self->getIneqMatrix() : NULL); }
}

%ignore TulvLevmarImmutables::control;
%ignore TulvLevmarImmutables::args;
%include "fitting/lmfit/TulvLevmarImmutables.hh"
%extend TulvLevmarImmutables {
  TulvLevmarControl* _control() { return &$self->control; }
  TulvLevmarArgs* _args() { return &$self->args; }
}
%pythoncode %{
def _optrell_lent(holder, value):
    if value is not None:
        value._optrell_holder = holder
    return value
TulvLevmarImmutables.control = property(lambda self: _optrell_lent(self, self._control()))
TulvLevmarImmutables.args = property(lambda self: _optrell_lent(self, self._args()))
_optrell_im_init = TulvLevmarImmutables.__init__
def _optrell_im_new_init(self, *args):
    _optrell_im_init(self, *args)
    self._optrell_keep = list(args)
TulvLevmarImmutables.__init__ = _optrell_im_new_init
_optrell_im_toinner = TulvLevmarImmutables.toInnerForm
def _optrell_im_toinnerform(self, *args):
    self._optrell_keep = list(args)
    return _optrell_lent(self, _optrell_im_toinner(self, *args))
TulvLevmarImmutables.toInnerForm = _optrell_im_toinnerform
%}

// ---- threads -------------------------------------------------------------------------------------
OPTRELL_NOGIL(TulvLevmarFit::Run)
OPTRELL_NOGIL(TulvReportConvergenceProcess::Run)
OPTRELL_NOGIL(TulvLevmarFit::~TulvLevmarFit)
OPTRELL_NOGIL(TulvReportConvergenceProcess::~TulvReportConvergenceProcess)
%ignore TulvLevmarFit::doNoConstrain;
%ignore TulvLevmarFit::doBC;
%ignore TulvLevmarFit::doLEC;
%ignore TulvLevmarFit::doLIC;
%ignore TulvLevmarFit::doBLEC;
%ignore TulvLevmarFit::doBLIC;
%ignore TulvLevmarFit::doLEIC;
%ignore TulvLevmarFit::doBLEIC;
%ignore TulvLevmarFit::getNorms;
%ignore TulvLevmarFit::getRFactor;
%ignore TulvLevmarFit::covarToErrorVector;
%ignore TulvLevmarFit::createStat;
%ignore TulvLevmarFit::initialise;
%ignore TulvLevmarFit::setLevmarImmutables;
%ignore TulvLevmarFit::setConvergenceStat;
%ignore TulvLevmarFit::setFitCommand;
KOLTA_KEEPS(TulvLevmarFit::TulvLevmarFit, run)
%include "fitting/lmfit/TulvLevmarFit.hh"
%ignore TulvReportConvergenceProcess::output;
%ignore TulvReportConvergenceProcess::setIterationCount;
%ignore TulvReportConvergenceProcess::setRFactor;
%ignore TulvReportConvergenceProcess::setResidualErrNorm;
%ignore TulvReportConvergenceProcess::setGradientNorm;
%ignore TulvReportConvergenceProcess::setParamDiffNorm;
%ignore TulvReportConvergenceProcess::setMuRatio;
%ignore TulvReportConvergenceProcess::setTerminationStat;
%ignore TulvReportConvergenceProcess::setFunctionEvaluations;
%ignore TulvReportConvergenceProcess::setJacobianEvaluations;
%ignore TulvReportConvergenceProcess::setLinearSystemsSolved;
%ignore TulvReportConvergenceProcess::setIterationTime;
%ignore TulvReportConvergenceProcess::setParameterValues;
%ignore TulvReportConvergenceProcess::outputStat;
%ignore TulvReportConvergenceProcess::outputTerminationStat;
%ignore TulvReportConvergenceProcess::outputFittedParam;
%ignore TulvReportConvergenceProcess::outputCovarianceMatrix;
KOLTA_KEEPS(TulvReportConvergenceProcess::TulvReportConvergenceProcess, run)
%include "fitting/lmfit/TulvReportConvergenceProcess.hh"

// ---- the methods --------------------------------------------------------------------------------
// Every reader may wait for the fit thread, and the destructor joins both
// threads: each runs without the interpreter lock. The virtual members are
// bound under their own names through non-virtual forms, since the proxy
// would otherwise reach them through the base class's wrapper.
OPTRELL_NOGIL(TulvLevmarMethodBase::getHistorySize)
OPTRELL_NOGIL(TulvLevmarMethodBase::getConvergenceHistoryForInt4)
OPTRELL_NOGIL(TulvLevmarMethodBase::getConvergenceHistoryForDouble)
OPTRELL_NOGIL(TulvLevmarMethodBase::endFit)
%ignore TulvLevmarMethodBase::getConvergenceHistory;
%ignore TulvLevmarMethodBase::getImmutables;
%include "fitting/lmfit/TulvLevmarMethodBase.hh"
%define OPTRELL_LEVMAR_COMMON(M)
OPTRELL_NOGIL(M::~M)
%ignore M::isFitting;
%ignore M::eval;
%ignore M::getTrend;
%ignore M::toElementContainer;
%ignore M::toElementContainerArray;
%ignore M::getFittedParam;
%ignore M::toInnerForm;
%ignore M::fit;
%ignore M::stopFit;
%ignore M::getLatestConvergenceStat;
%ignore M::checkParam;
%rename(checkParam) M::_checkParam;
%rename(isFitting) M::_isFitting;
%rename(eval) M::_eval;
%rename(getTrend) M::_getTrend;
%rename(toElementContainer) M::_toElementContainer;
%rename(getFittedParam) M::_getFittedParam;
%rename(toInnerForm) M::_toInnerForm;
%rename(fit) M::_fit;
%rename(stopFit) M::_stopFit;
%rename(getConvergenceHistory) M::_getConvergenceHistory;
%rename(getLatestConvergenceStat) M::_getLatestConvergenceStat;
%newobject M::_getLatestConvergenceStat;
%extend M {
  Bool _isFitting() { OptrellNoGil g; return $self->isFitting(); }
  void _eval() { OptrellNoGil g; $self->eval(); }
  void _fit() { OptrellNoGil g; $self->fit(); }
  void _stopFit() { OptrellNoGil g; $self->stopFit(); }
  TulvParamSet _getFittedParam() const { OptrellNoGil g; return $self->getFittedParam(); }
  PyObject* _getConvergenceHistory() const { return OptrellHistory($self); }
  TulvParamSet* _getLatestConvergenceStat() const { return OptrellLatest($self); }
}
%feature("pythonappend") M::_toInnerForm %{
    _kolta_keep(self, "data", locals())
    _optrell_live_fits.add(self)
%}
%enddef
OPTRELL_LEVMAR_COMMON(TulvNewLevmar)
OPTRELL_LEVMAR_COMMON(TulvMultiDataLevmar)
%extend TulvNewLevmar {
  Bool _checkParam(ElementContainer& src, TulvDomain& domain, TulvParamSet& param) {
    return $self->checkParam(src, domain, param);
  }
  void _toInnerForm(ElementContainer& src, TulvDomain& domains, TulvParamSet& param) {
    OptrellNoGil g;
    $self->toInnerForm(src, domains, param);
  }
  std::vector<std::vector<Double> > _getTrend() { OptrellNoGil g; return $self->getTrend(); }
  void _toElementContainer(ElementContainer& src, ElementContainer& result) const {
    OptrellNoGil g;
    $self->toElementContainer(src, result);
  }
}
%rename(toElementContainerArray) TulvMultiDataLevmar::_toElementContainerArray;
%extend TulvMultiDataLevmar {
  Bool _checkParam(ElementContainerArray& src, std::vector<TulvDomain>& domains, TulvParamSet& param) {
    return $self->checkParam(src, domains, param);
  }
  void _toInnerForm(ElementContainerArray& src, std::vector<TulvDomain>& domains, TulvParamSet& param) {
    OptrellNoGil g;
    $self->toInnerForm(src, domains, param);
  }
  std::vector<std::vector<Double> > _getTrend(UInt4 i) { OptrellNoGil g; return $self->getTrend(i); }
  std::vector<std::vector<Double> > _getTrend() { OptrellNoGil g; return $self->getTrend(); }
  void _toElementContainer(ElementContainerArray& src, UInt4 i, ElementContainer& result) const {
    OptrellNoGil g;
    $self->toElementContainer(src, i, result);
  }
  void _toElementContainerArray(ElementContainerArray& src, ElementContainerArray& result) const {
    OptrellNoGil g;
    $self->toElementContainerArray(src, result);
  }
}
%include "fitting/lmfit/TulvNewLevmar.hh"
%include "fitting/lmfit/TulvMultiDataLevmar.hh"
%pythoncode %{
import atexit as _optrell_atexit
import weakref as _optrell_weakref
_optrell_live_fits = _optrell_weakref.WeakSet()
def _optrell_end_fits():
    # A fit still running when the interpreter leaves is stopped and its
    # threads are joined while the library is still whole.
    for m in list(_optrell_live_fits):
        try:
            m.endFit()
        except Exception:
            pass
_optrell_atexit.register(_optrell_end_fits)
TulvMultiDataLevmarConsts_PARTIAL_R_FACTOR = _KoltaOptrell.cvar.TulvMultiDataLevmarConsts_PARTIAL_R_FACTOR
TulvMultiDataLevmarConsts_PARTIAL_RESIDUAL_ERR_NORM = _KoltaOptrell.cvar.TulvMultiDataLevmarConsts_PARTIAL_RESIDUAL_ERR_NORM
%}
