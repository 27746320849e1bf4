// ---- maximum-entropy run -----------------------------------------------------------
%{
#include "fitting/mem/TulvInsMEM.hh"

static std::vector<Double> OptrellMemList(PyObject* o, size_t need, const char* what) {
  std::vector<Double> v;
  if (!OptrellSequenceToDoubles(o, v)) throw std::invalid_argument(std::string("TulvInsMEM: ") + what + " must be a list of numbers");
  if (v.size() < need) throw std::invalid_argument(std::string("TulvInsMEM: ") + what + " holds fewer values than needed");
  return v;
}
%}

// Scripts see the two constructors, Begin and Manual; the steps are internal.
class TulvInsMEM {
public:
  TulvInsMEM();
  ~TulvInsMEM();
  int GetLastResult() const;
  float GetRFactor() const;
};
// Begin and Manual work on the object without the lock: its objects are
// marked busy for the call (KoltaBusy.i).
%define OPTRELL_MEM_MARKED(method)
%exception method {
  KOLTA_BUSY_MARK("$symname");
  try {
    $action
  } catch (const std::invalid_argument& e) {
    SWIG_exception(SWIG_ValueError, e.what());
  } catch (const std::exception& e) {
    SWIG_exception(SWIG_RuntimeError, e.what());
  }
}
%enddef
OPTRELL_MEM_MARKED(TulvInsMEM::Begin)
OPTRELL_MEM_MARKED(TulvInsMEM::Manual)
%extend TulvInsMEM {
  TulvInsMEM(const char* spectrum, const char* resolution, int initialModel, int numLorentz, PyObject* columns,
             PyObject* widths, PyObject* centres, PyObject* intensities, int maxCycles, double constraint,
             const char* prefix) {
    const size_t nl = numLorentz > 0 ? static_cast<size_t>(numLorentz) : 0;
    std::vector<Double> c = OptrellMemList(columns, 7, "the column list");
    std::vector<Double> w = OptrellMemList(widths, nl, "the widths");
    std::vector<Double> e = OptrellMemList(centres, nl, "the centres");
    std::vector<Double> a = OptrellMemList(intensities, nl, "the intensities");
    int cols[7];
    for (int i = 0; i < 7; ++i) cols[i] = static_cast<int>(c[i]);
    std::string s(spectrum ? spectrum : ""), r(resolution ? resolution : ""), p(prefix ? prefix : "");
    w.push_back(0); e.push_back(0); a.push_back(0);
    TulvInsMEM* m = nullptr;
    std::string error;
    Py_BEGIN_ALLOW_THREADS
    try {
      m = new TulvInsMEM(&s[0], &r[0], initialModel, numLorentz, cols, w.data(), e.data(), a.data(), maxCycles,
                         constraint, &p[0]);
    } catch (const std::invalid_argument& x) {
      error = x.what();
    }
    Py_END_ALLOW_THREADS
    if (m == nullptr) throw std::invalid_argument(error);
    return m;
  }
  int Begin(const char* spectrum, const char* resolution, int initialModel, int numLorentz, int spectrumComments,
            int spectrumEnergyCol, int spectrumIntensityCol, int spectrumErrorCol, int resComments, int resEnergyCol,
            int resIntensityCol, int maxCycles, double constraint, const char* prefix) {
    std::string s(spectrum ? spectrum : ""), r(resolution ? resolution : ""), p(prefix ? prefix : "");
    int result = 1;
    std::string error;
    OptrellFlushPythonStreams();
    Py_BEGIN_ALLOW_THREADS
    try {
      result = $self->Begin(&s[0], &r[0], initialModel, numLorentz, spectrumComments, spectrumEnergyCol, spectrumIntensityCol,
                            spectrumErrorCol, resComments, resEnergyCol, resIntensityCol, maxCycles, constraint, &p[0]);
    } catch (const std::invalid_argument& x) {
      error = x.what();
    }
    Py_END_ALLOW_THREADS
    if (!error.empty()) throw std::invalid_argument(error);
    return result;
  }
  int Manual() {
    int result = 1;
    OptrellFlushPythonStreams();
    Py_BEGIN_ALLOW_THREADS
    result = $self->Manual();
    Py_END_ALLOW_THREADS
    return result;
  }
}
