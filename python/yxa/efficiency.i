// ---- cross sections, gas-tube efficiency, detector-efficiency correction ------
%{
#include "facility/efficiency/ScatAbsoInfo.hh"
#include "facility/efficiency/TulvScatAbsoBodyManagerYXA.hh"
#include "facility/efficiency/YxaScatAbsoBodyManager.hh"
#include "facility/efficiency/YxaDetectorEfficiencyCorrection.hh"
%}

%template(PairStringDouble) std::pair<std::string, Double>;
%template(VecPairStringDouble) std::vector<std::pair<std::string, Double> >;

%include "facility/efficiency/ScatAbsoInfo.hh"

// The cross sections leave as a tuple, in the order of the C++ arguments.
%apply double* OUTPUT { Double* sigmaBA, Double* sigmaWA, Double* sigmaWS, Double* sigmaDA };

// Helpers of the managers themselves; scripts use the forms built on them.
%ignore TulvScatAbsoBodyManagerYXA::GetAtomicWeight;
%ignore TulvScatAbsoBodyManagerYXA::SearchDataBase;
%ignore TulvScatAbsoBodyManagerYXA::SetAtomicDataFile;
%ignore TulvScatAbsoBodyManagerYXA::DeleteXsDataObject;
%ignore TulvScatAbsoBodyManagerYXA::SetQForSigmaCoefficient;
%ignore TulvScatAbsoBodyManagerYXA::SigmaCoefficientIsReady;
%ignore TulvScatAbsoBodyManagerYXA::LinearInterpolation;
%ignore TulvScatAbsoBodyManagerYXA::dataCS;
%include "facility/efficiency/TulvScatAbsoBodyManagerYXA.hh"

%ignore YxaScatAbsoBodyManager::Initialize;
%ignore YxaScatAbsoBodyManager::_SetDefaultNistData;
// The compact wrapping of overrides would leave the derived reader unbound
// with the base's hidden: it gets a wrapper of its own.
%rename(GetAtomicWeight) YxaScatAbsoBodyManager::_GetAtomicWeightFromXml;
%extend YxaScatAbsoBodyManager {
  Double _GetAtomicWeightFromXml(std::string atomname) { return $self->GetAtomicWeight(atomname); }
}
%include "facility/efficiency/YxaScatAbsoBodyManager.hh"

%clear Double* sigmaBA, Double* sigmaWA, Double* sigmaWS, Double* sigmaDA;

// One folder (a str) replaces the search folders; a list or tuple of str
// appends to them.
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING_ARRAY) PyObject* xmlPaths {
  $1 = (PyList_Check($input) || PyTuple_Check($input)) ? 1 : 0;
}
%ignore YxaDetectorEfficiencyCorrection::SetXmlPath(std::vector<std::string>);
%extend YxaDetectorEfficiencyCorrection {
  PyObject* SetXmlPath(PyObject* xmlPaths) {
    PyObject* fast = PySequence_Fast(xmlPaths, "SetXmlPath: a list of str is expected");
    if (fast == NULL) return NULL;
    std::vector<std::string> paths;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast);
    for (Py_ssize_t i = 0; i < n; ++i) {
      PyObject* item = PySequence_Fast_GET_ITEM(fast, i);
      Py_ssize_t len = 0;
      const char* text = PyUnicode_Check(item) ? PyUnicode_AsUTF8AndSize(item, &len) : NULL;
      if (text == NULL) {
        Py_DECREF(fast);
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "SetXmlPath: a list of str is expected");
        return NULL;
      }
      paths.push_back(std::string(text, static_cast<size_t>(len)));
    }
    Py_DECREF(fast);
    $self->SetXmlPath(paths);
    Py_RETURN_NONE;
  }
}
%include "facility/efficiency/YxaDetectorEfficiencyCorrection.hh"
%clear PyObject* xmlPaths;
