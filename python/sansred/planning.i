// ---- scan planning: Q-hw coverage of pixel trajectories ------------------------
%{
#include "smallangle/planning/CalcScanTrajectory.hh"
#include "core/CppToPython.hh"
%}

KOLTA_KEEPS(CalcScanTrajectory::CalcScanTrajectory, target)
KOLTA_KEEPS(CalcScanTrajectory::SetTarget, target)
KOLTA_WITHOUT_GIL(CalcScanTrajectory::Execute)
%extend CalcScanTrajectory {
  // The list form: a list (or subclass) of numbers as the list converters
  // take them; an empty list keeps the old wavelengths; anything else, or a
  // bad item, is false (items before a bad one stay appended).
  bool SetLambdaList(PyObject* lambdas) {
    if (!PyList_Check(lambdas)) return false;
    const Py_ssize_t n = PyList_GET_SIZE(lambdas);
    if (n == 0) return false;
    std::vector<Double> got;
    bool ok = true;
    for (Py_ssize_t i = 0; i < n; ++i) {
      Double v = 0.0;
      if (!CppToPython::ItemToDouble(PyList_GET_ITEM(lambdas, i), v)) {
        ok = false;
        break;
      }
      got.push_back(v);
    }
    $self->SetLambdaList(got);
    return ok;
  }
}
%include "smallangle/planning/CalcScanTrajectory.hh"
