// ---- simulated annealing: settings, argument record and the method ------------------
%{
#include "fitting/annealing/TulvSimulatedAnnealingConsts.hh"
#include "fitting/annealing/TulvSimulatedAnnealingArgs.hh"
#include "fitting/annealing/TulvSimulatedAnnealing.hh"

static PyObject* OptrellSimanConstrainStr() {
  return Py_BuildValue("(ss)", TulvSimulatedAnnealingConsts::CONSTRAIN_STR[0].c_str(),
                       TulvSimulatedAnnealingConsts::CONSTRAIN_STR[1].c_str());
}
%}

%ignore TulvSimulatedAnnealingConsts::CONSTRAIN_STR;
%immutable;
%include "fitting/annealing/TulvSimulatedAnnealingConsts.hh"
%mutable;
PyObject* OptrellSimanConstrainStr();

// Scripts see the record's constructor and the two parameter copies only.
class TulvSimulatedAnnealingArgs {
public:
  enum CHI2MODE { WEIGHTED = 0, RELATIVE = 1, LOGARITHMIC = 2, UNWEIGHTED = 3 };
  TulvSimulatedAnnealingArgs();
  ~TulvSimulatedAnnealingArgs();
  void SetCurParamBest();
};
%extend TulvSimulatedAnnealingArgs {
  void SetCurParam(PyObject* values, Int4 n) {
    std::vector<Double> v;
    if (!OptrellSequenceToDoubles(values, v))
      throw std::invalid_argument("TulvSimulatedAnnealingArgs::SetCurParam: a list of numbers is expected");
    if (n < 0 || static_cast<size_t>(n) > v.size())
      throw std::out_of_range("TulvSimulatedAnnealingArgs::SetCurParam(Double*,Int4):n is past the list");
    $self->SetCurParam(v.data(), n);
  }
  std::vector<Double> GetCurParam() const {
    std::lock_guard<std::mutex> g($self->mutex);
    return $self->currentParam;
  }
  std::vector<Double> GetBestParam() const {
    std::lock_guard<std::mutex> g($self->mutex);
    return $self->bestParam;
  }
}

%ignore TulvSimulatedAnnealing::Config;
%ignore TulvSimulatedAnnealing::evalFunc;
%ignore TulvSimulatedAnnealing::evalFunc_Multi;
%ignore TulvSimulatedAnnealing::RANDOMWALK;
%ignore TulvSimulatedAnnealing::DISTANCE;
%ignore TulvSimulatedAnnealing::XPCOPY;
%ignore TulvSimulatedAnnealing::XPNEW;
%ignore TulvSimulatedAnnealing::XPDELATE;
%ignore TulvSimulatedAnnealing::evalF;
%ignore TulvSimulatedAnnealing::GetArgs;
// The run and the waits need no Python: other threads go on meanwhile. Run
// overrides the thread base's, whose wrapper keeps the lock; it gets its own.
%ignore TulvSimulatedAnnealing::Run;
%rename(Run) TulvSimulatedAnnealing::RunUnlocked;
%extend TulvSimulatedAnnealing {
  void RunUnlocked() {
    Py_BEGIN_ALLOW_THREADS
    $self->Run();
    Py_END_ALLOW_THREADS
  }
}
%exception TulvSimulatedAnnealing::Wait {
  Py_BEGIN_ALLOW_THREADS
  $action
  Py_END_ALLOW_THREADS
}
%exception TulvSimulatedAnnealing::~TulvSimulatedAnnealing {
  Py_BEGIN_ALLOW_THREADS
  $action
  Py_END_ALLOW_THREADS
}
%feature("pythonappend") TulvSimulatedAnnealing::toInnerForm %{
    self._optrell_functions = list(args[-1].__dict__.get("_optrell_functions", []))
%}
%feature("pythonappend") TulvSimulatedAnnealing::TulvSimulatedAnnealing %{
    _optrell_siman_live.add(self)
%}
%include "fitting/annealing/TulvSimulatedAnnealing.hh"
%pythoncode %{
TulvSimulatedAnnealingArgs_WEIGHTED = TulvSimulatedAnnealingArgs.WEIGHTED
TulvSimulatedAnnealingArgs_RELATIVE = TulvSimulatedAnnealingArgs.RELATIVE
TulvSimulatedAnnealingArgs_LOGARITHMIC = TulvSimulatedAnnealingArgs.LOGARITHMIC
TulvSimulatedAnnealingArgs_UNWEIGHTED = TulvSimulatedAnnealingArgs.UNWEIGHTED
TulvSimulatedAnnealingConsts_NO_CONSTRAIN = TulvSimulatedAnnealingConsts.NO_CONSTRAIN
TulvSimulatedAnnealingConsts_BOX = TulvSimulatedAnnealingConsts.BOX
%}

%pythoncode %{
import atexit as _optrell_atexit
import weakref as _optrell_weakref

_optrell_siman_live = _optrell_weakref.WeakSet()

def _optrell_siman_shutdown():
    # A run still going when the interpreter ends is stopped and waited for.
    for m in list(_optrell_siman_live):
        try:
            m.stopFit()
            m.Wait()
        except Exception:
            pass

_optrell_atexit.register(_optrell_siman_shutdown)

TulvSimulatedAnnealingConsts_CONSTRAIN_STR = OptrellSimanConstrainStr()
for _k in ("className", "CONSTRAIN", "USE_DATA_WEIGHTS", "OUTPUT_INTERVAL", "N_TRIES", "ITERS_FIXED_T", "STEP_SIZE",
           "K", "T_INITIAL", "MU_T", "T_MIN", "FUNCTIONS", "PARAMETER_VALUES", "INITIAL_PARAM_VALUES", "LOWER_BOUNDS",
           "UPPER_BOUNDS", "REFERENCE_VALUES", "BOX_WEIGHTS", "ITERATION_COUNT", "PARAM_ERRORS",
           "FUNCTION_EVALUATIONS", "ITERATION_TIME", "DEFAULT_CONSTRAIN", "DEFAULT_USE_DATA_WEIGHTS",
           "DEFAULT_OUTPUT_INTERVAL", "DEFAULT_N_TRIES", "DEFAULT_ITERS_FIXED_T", "DEFAULT_STEP_SIZE", "DEFAULT_K",
           "DEFAULT_T_INITIAL", "DEFAULT_MU_T", "DEFAULT_T_MIN"):
    globals()["TulvSimulatedAnnealingConsts_" + _k] = getattr(_KoltaOptrell.cvar, "TulvSimulatedAnnealingConsts_" + _k)
TulvSimulatedAnnealing_className = _KoltaOptrell.cvar.TulvSimulatedAnnealing_className
TulvSimulatedAnnealingArgs_className = "TulvSimulatedAnnealingArgs"
del _k
%}
