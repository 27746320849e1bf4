// ---- absorption correction ----------------------------------------------------
%{
#include "tools/absorption/AtomicNeutronInfo.hh"
#include "tools/absorption/AbsorptionCorrection.hh"

// Energies as a list (its element rules and report) or a VecDouble.
static bool WexaEnergies(PyObject* obj, std::vector<Double>& out, const char* method) {
    void* vec = NULL;
    if (SWIG_IsOK(SWIG_ConvertPtr(obj, &vec, SWIGTYPE_p_std__vectorT_double_std__allocatorT_double_t_t,
                                  SWIG_POINTER_NO_NULL))) {
        out = *static_cast<std::vector<Double>*>(vec);
        return true;
    }
    if (PyList_Check(obj)) {
        out = __gCppToPython.ListToDoubleVector(obj);
        return true;
    }
    PyErr_Format(PyExc_TypeError, "in method '%s', the energies must be a list or a VecDouble", method);
    return false;
}
%}

%include "tools/absorption/AtomicNeutronInfo.hh"

%ignore AbsorptionCorrection::AddElementInfo;
%ignore AbsorptionCorrection::CheckParams;
%ignore AbsorptionCorrection::CheckParamsSample;
%ignore AbsorptionCorrection::InitialAtoms;
%ignore AbsorptionCorrection::PutAtoms;
%ignore AbsorptionCorrection::PutExpTable;
%ignore AbsorptionCorrection::kExpTableSize;

// The factors come back as Python lists.
%typemap(out) std::vector<Double> GetAS, std::vector<Double> GetAC, std::vector<Double> GetASS,
              std::vector<Double> GetASSC, std::vector<Double> GetACSC, std::vector<Double> GetACC {
  $result = __gCppToPython.VectorDoubleToList($1);
}

WEXA_RETURNS_FIRST(ElementContainer, AbsorptionCorrection::Correct)
WEXA_RETURNS_FIRST(ElementContainerMatrix, AbsorptionCorrection::Correct)

%include "tools/absorption/AbsorptionCorrection.hh"

// VecDouble energies reach the C++ form; lists (or a list beside a VecDouble)
// this one.
%extend AbsorptionCorrection {
  PyObject* GetAS(Double theta, Double psi, PyObject* Ei, PyObject* Ef, bool withCell) {
    std::vector<Double> ei, ef;
    if (!WexaEnergies(Ei, ei, "AbsorptionCorrection_GetAS") || !WexaEnergies(Ef, ef, "AbsorptionCorrection_GetAS"))
      return NULL;
    return __gCppToPython.VectorDoubleToList($self->GetAS(theta, psi, ei, ef, withCell));
  }
  PyObject* GetAC(Double theta, Double psi, PyObject* Ei, PyObject* Ef, bool withSample) {
    std::vector<Double> ei, ef;
    if (!WexaEnergies(Ei, ei, "AbsorptionCorrection_GetAC") || !WexaEnergies(Ef, ef, "AbsorptionCorrection_GetAC"))
      return NULL;
    return __gCppToPython.VectorDoubleToList($self->GetAC(theta, psi, ei, ef, withSample));
  }
}
