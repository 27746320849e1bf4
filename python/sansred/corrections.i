// ---- corrections: I0(lambda), transmittance, lambda factors, polarisation,
// 3He filter, efficiency tables -------------------------------------------------
%{
#include "smallangle/corrections/SasPolarizationTable.hh"
#include "smallangle/corrections/I0LambdaCorrection.hh"
#include "smallangle/corrections/TransmittanceCorrection.hh"
#include "smallangle/corrections/LambdaDependCorrection.hh"
#include "smallangle/corrections/P0LambdaCorrection.hh"
#include "smallangle/corrections/IncohCalcFor3HeSpinFilter.hh"
#include "smallangle/corrections/SASCalcDetectorEffi.hh"
#include "smallangle/corrections/DetectorEffiCorrection.hh"
#include "smallangle/corrections/SASDetectorEfficiencyCorrection.hh"
%}


// ---- incident spectrum ----
KOLTA_KEEPS(I0LambdaCorrection::I0LambdaCorrection, target)
KOLTA_WITHOUT_GIL(I0LambdaCorrection::Execute)
%ignore I0LambdaCorrection::_ExecPolarizationCorrection;
%include "smallangle/corrections/I0LambdaCorrection.hh"

// ---- transmittance: the functions return (T, sigma) ----
%ignore TransmittanceCorrection::Exponential;
%ignore TransmittanceCorrection::Polynomial3;
%ignore TransmittanceCorrection::PolynominalApproximation;
%rename(Exponential) TransmittanceCorrection::ExponentialPy;
%rename(Polynomial3) TransmittanceCorrection::Polynomial3Py;
%rename(PolynominalApproximation) TransmittanceCorrection::PolynominalApproximationPy;
%extend TransmittanceCorrection {
  PyObject* ExponentialPy(double x) {
    double T = 1.0, s = 0.0;
    $self->Exponential(x, &T, &s);
    return Py_BuildValue("(dd)", T, s);
  }
  PyObject* Polynomial3Py(double x) {
    double T = 1.0, s = 0.0;
    $self->Polynomial3(x, &T, &s);
    return Py_BuildValue("(dd)", T, s);
  }
  PyObject* PolynominalApproximationPy(double x, double a) {
    double T = 1.0, s = 0.0;
    $self->PolynominalApproximation(x, &T, &s, a);
    return Py_BuildValue("(dd)", T, s);
  }
}
KOLTA_KEEPS(TransmittanceCorrection::TransmittanceCorrection, target)
KOLTA_WITHOUT_GIL(TransmittanceCorrection::Execute)
KOLTA_WITHOUT_GIL(TransmittanceCorrection::DumpFactorIntoContainer)
%ignore TransmittanceCorrection::_Execute;
%ignore TransmittanceCorrection::_ExecutePolyApproximation;
%immutable TransmittanceCorrection::TRANSMIT_TYPE_EXP;
%immutable TransmittanceCorrection::TRANSMIT_TYPE_POLY3;
%immutable TransmittanceCorrection::TRANSMIT_TYPE_POLYAPPROX;
%include "smallangle/corrections/TransmittanceCorrection.hh"
%pythoncode %{
for _tc_name in ("TRANSMIT_TYPE_EXP", "TRANSMIT_TYPE_POLY3", "TRANSMIT_TYPE_POLYAPPROX"):
    globals()["TransmittanceCorrection_" + _tc_name] = getattr(cvar, "TransmittanceCorrection_" + _tc_name)
del _tc_name
%}

// ---- wavelength factors by bank ----
KOLTA_KEEPS(LambdaDependCorrection::LambdaDependCorrection, target)
%ignore LambdaDependCorrection::ReadCurve;
%ignore LambdaDependCorrection::PutParams;
%immutable LambdaDependCorrection::DEP_GIVENCURVE;
%immutable LambdaDependCorrection::DEP_SINGLELINE;
%typemap(out) std::vector<std::string> PutPresetBankName {
  $result = PyList_New(static_cast<Py_ssize_t>($1.size()));
  for (size_t i = 0; $result != NULL && i < $1.size(); ++i)
    PyList_SET_ITEM($result, static_cast<Py_ssize_t>(i), PyUnicode_FromStringAndSize($1[i].data(), $1[i].size()));
}
%rename(PutParams) LambdaDependCorrection::PutParamsPy;
%extend LambdaDependCorrection {
  // (type, [values]) of a bank, ("", []) without a setting.
  PyObject* PutParamsPy(std::string bankName) {
    std::pair<std::string, std::vector<Double> > p = $self->PutParams(bankName);
    PyObject* vals = VelkarisListToPython(p.second);
    if (vals == NULL) return NULL;
    return Py_BuildValue("(sN)", p.first.c_str(), vals);
  }
}
%include "smallangle/corrections/LambdaDependCorrection.hh"

// ---- P0(lambda) and the 3He filter: up and down data stay alive ----
KOLTA_KEEPS(P0LambdaCorrection::P0LambdaCorrection, data)
KOLTA_KEEPS(P0LambdaCorrection::SetData, data)
KOLTA_WITHOUT_GIL(P0LambdaCorrection::Execute)
%ignore SasPixelWith;
%include "smallangle/corrections/P0LambdaCorrection.hh"

KOLTA_KEEPS(IncohCalcFor3HeSpinFilter::IncohCalcFor3HeSpinFilter, data)
KOLTA_KEEPS(IncohCalcFor3HeSpinFilter::SetData, data)
KOLTA_WITHOUT_GIL(IncohCalcFor3HeSpinFilter::Execute)
%include "smallangle/corrections/IncohCalcFor3HeSpinFilter.hh"

// ---- the efficiency table and the pixel corrections ----
%ignore SASCalcDetectorEffi::loadStream;
%ignore SASCalcDetectorEffi::kRows;
%ignore SASCalcDetectorEffi::kCols;
%ignore SASCalcDetectorEffi::kRecords;
%ignore SASCalcDetectorEffi::kRecordSize;
%include "smallangle/corrections/SASCalcDetectorEffi.hh"

KOLTA_KEEPS(DetectorEffiCorrection::DetectorEffiCorrection, target)
KOLTA_KEEPS(DetectorEffiCorrection::SetTarget, target)
KOLTA_WITHOUT_GIL(DetectorEffiCorrection::Execute)
KOLTA_WITHOUT_GIL(DetectorEffiCorrection::LoadEffiData)
%ignore DetectorEffiCorrection::CalcSecAtPixel;
%ignore DetectorEffiCorrection::PutTable;
%ignore DetectorEffiCorrection::Initialize;
%rename(CalcSecAtPixel) DetectorEffiCorrection::CalcSecAtPixelPy;
%extend DetectorEffiCorrection {
  // Lists or VecDouble.
  Double CalcSecAtPixelPy(std::vector<Double> axis, std::vector<Double> position) {
    return $self->CalcSecAtPixel(&axis, &position);
  }
}
KOLTA_KEEPS(DetectorEffiCorrectionRPMT::DetectorEffiCorrectionRPMT, target)
KOLTA_KEEPS(DetectorEffiCorrectionRPMT::SetTarget, target)
%ignore DetectorEffiCorrectionRPMT::formula;
%ignore DetectorEffiCorrectionRPMT::FormulaType;
%extend DetectorEffiCorrectionRPMT {
  bool _HasFormula1() { return $self->formula == &DetectorEffiCorrectionRPMT::Formula1; }
  void _SetFormula(bool one) { $self->formula = one ? &DetectorEffiCorrectionRPMT::Formula1 : NULL; }
%pythoncode %{
def _get_formula(self):
    return DetectorEffiCorrectionRPMT.Formula1 if self._HasFormula1() else None
def _set_formula(self, f):
    if f is None:
        self._SetFormula(False)
    elif f is DetectorEffiCorrectionRPMT.Formula1 or f is _KoltaSansred.DetectorEffiCorrectionRPMT_Formula1:
        self._SetFormula(True)
    else:
        raise TypeError("formula is None or DetectorEffiCorrectionRPMT.Formula1")
formula = property(_get_formula, _set_formula)
%}
}
%include "smallangle/corrections/DetectorEffiCorrection.hh"

// ---- efficiency by the detector structure, one bank at a time ----
%ignore SASDetectorEfficiencyCorrection::PutXmlPath;
%extend SASDetectorEfficiencyCorrection {
  std::vector<std::string> PutSearchPaths() { return $self->PutXmlPath(); }
}
KOLTA_WITHOUT_GIL(SASDetectorEfficiencyCorrection::SASDetectorEfficiencyCorrection)
KOLTA_WITHOUT_GIL(SASDetectorEfficiencyCorrection::Initialize)
KOLTA_WITHOUT_GIL(SASDetectorEfficiencyCorrection::Execute)
%include "smallangle/corrections/SASDetectorEfficiencyCorrection.hh"
