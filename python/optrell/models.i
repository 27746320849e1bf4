// ---- structure models: parameters and their XML, specular reflectivity and its
// channel function, small-angle particles and distributions -------------------------
%{
#include "fitting/models/OptrellMxml.hh"
#include "fitting/models/TulvModelParam.hh"
#include "fitting/models/TulvModelParamSet.hh"
#include "fitting/models/TulvModel.hh"
#include "fitting/models/TulvModelLayer.hh"
#include "fitting/models/TulvModelSpecular.hh"
#include "fitting/models/TulvModelSpecularMul.hh"
#include "fitting/models/TulvModelDist.hh"
#include "fitting/models/TulvModelDistribution.hh"
#include "fitting/models/TulvModelParticle.hh"
#include "fitting/models/TulvModelParticleSphere.hh"
#include "fitting/models/TulvModelParticleType.hh"
#include "fitting/models/TulvModelSmallAngle.hh"

// One XML element given as text: parsed for the call, freed after it.
struct OptrellXmlArg {
  mxml_node_t* doc = nullptr;
  mxml_node_t* element = nullptr;
  ~OptrellXmlArg() { if (doc) mxmlDelete(doc); }
  void load(const char* text) {
    doc = OptrellMxml::LoadString(nullptr, nullptr, text);
    element = OptrellMxml::FirstElement(doc);
    if (element == nullptr) throw std::invalid_argument("the text holds no XML element");
  }
  std::string text() const {
    std::string s = OptrellMxml::SaveString(element, nullptr);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }
};

static PyObject* OptrellComplex(const Complex& c) { return PyComplex_FromDoubles(c.real(), c.imag()); }

static PyObject* OptrellMatrixTuple(const Complex M[4][4]) {
  PyObject* rows = PyTuple_New(4);
  for (int i = 0; i < 4; ++i) {
    PyObject* r = PyTuple_New(4);
    for (int j = 0; j < 4; ++j) PyTuple_SET_ITEM(r, j, OptrellComplex(M[i][j]));
    PyTuple_SET_ITEM(rows, i, r);
  }
  return rows;
}
%}

%typemap(in) mxml_node_t* (OptrellXmlArg xml) {
  if (!PyUnicode_Check($input)) SWIG_exception_fail(SWIG_TypeError, "an XML element's text (str) is expected");
  try {
    xml.load(PyUnicode_AsUTF8($input));
  } catch (const std::exception& e) {
    SWIG_exception_fail(SWIG_ValueError, e.what());
  }
  $1 = xml.element;
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING) mxml_node_t* { $1 = PyUnicode_Check($input) ? 1 : 0; }
// The text forms of GetXML and GetAttr refuse None as SetAttr does.
%typemap(check) const char* element {
  if ($1 == NULL) SWIG_exception_fail(SWIG_TypeError, "an XML element's text (str) is expected");
}

%typemap(out) std::pair<Double, Double> { $result = Py_BuildValue("(dd)", $1.first, $1.second); }
%typemap(out) std::vector<std::pair<Double, Double> > {
  const std::vector<std::pair<Double, Double> >& w = $1;
  $result = PyTuple_New(static_cast<Py_ssize_t>(w.size()));
  for (size_t i = 0; i < w.size(); ++i)
    PyTuple_SET_ITEM($result, static_cast<Py_ssize_t>(i), Py_BuildValue("(dd)", w[i].first, w[i].second));
}
%typemap(out) Complex { $result = OptrellComplex($1); }

// ---- parameters --------------------------------------------------------------------
%ignore TulvModelParam::GetXML(mxml_node_t*) const;
%include "fitting/models/TulvModelParam.hh"
%extend TulvModelParam {
  std::string GetXML(const char* element) const {
    OptrellXmlArg xml;
    xml.load(element);
    $self->GetXML(xml.element);
    return xml.text();
  }
}

%ignore TulvModelParamSet::SetParamValues(const Double*);
%include "fitting/models/TulvModelParamSet.hh"

%include "fitting/models/TulvModel.hh"

// ---- specular model ----------------------------------------------------------------
%ignore TulvModelLayer::GetWavenumber(Double, Complex&, Complex&) const;
%ignore TulvModelLayer::GetMatrix(Double, gsl_matrix_complex*) const;
%ignore TulvModelLayer::GetMatrix(Double, Complex[4][4]) const;
%ignore TulvModelLayer::Complex2gsl;
KOLTA_KEEPS(TulvModelLayer::TulvModelLayer, model)
%include "fitting/models/TulvModelLayer.hh"
%extend TulvModelLayer {
  PyObject* GetWavenumber(Double kz) const {
    Complex kp, km;
    $self->GetWavenumber(kz, kp, km);
    return Py_BuildValue("(NN)", OptrellComplex(kp), OptrellComplex(km));
  }
  PyObject* GetMatrix(Double kz) const {
    Complex M[4][4];
    $self->GetMatrix(kz, M);
    return OptrellMatrixTuple(M);
  }
}

%ignore TulvModelSpecular::SetFitParam(const Double*);
%ignore TulvModelSpecular::CalcReflectionAt(Double, Double*, Double*);
%ignore TulvModelSpecular::DebugPrintMatrix(gsl_matrix_complex*);
%ignore TulvModelSpecular::gsl2Complex;
%ignore TulvModelSpecular::Complex2gsl;
%include "fitting/models/TulvModelSpecular.hh"
%extend TulvModelSpecular {
  PyObject* CalcReflectionAt(Double kz) {
    Double R[4] = {0, 0, 0, 0}, T[4] = {0, 0, 0, 0};
    $self->CalcReflectionAt(kz, R, T);
    return Py_BuildValue("((dddd)(dddd))", R[0], R[1], R[2], R[3], T[0], T[1], T[2], T[3]);
  }
  // Takes the 4x4 tuple of tuples that GetMatrix gives.
  static void DebugPrintMatrix(PyObject* rows) {
    gsl_matrix_complex* M = gsl_matrix_complex_alloc(4, 4);
    bool ok = PySequence_Check(rows) && PySequence_Size(rows) == 4;
    for (int i = 0; ok && i < 4; ++i) {
      PyObject* r = PySequence_GetItem(rows, i);
      ok = r != NULL && PySequence_Check(r) && PySequence_Size(r) == 4;
      for (int j = 0; ok && j < 4; ++j) {
        PyObject* v = PySequence_GetItem(r, j);
        Py_complex z = PyComplex_AsCComplex(v);
        Py_XDECREF(v);
        if (PyErr_Occurred()) { PyErr_Clear(); ok = false; break; }
        gsl_complex g;
        GSL_SET_COMPLEX(&g, z.real, z.imag);
        gsl_matrix_complex_set(M, i, j, g);
      }
      Py_XDECREF(r);
    }
    if (ok) {
      OptrellFlushPythonStreams();
      TulvModelSpecular::DebugPrintMatrix(M);
    }
    gsl_matrix_complex_free(M);
    if (!ok) throw std::invalid_argument("TulvModelSpecular.DebugPrintMatrix: a 4x4 sequence of complex numbers is expected");
  }
}

KOLTA_KEEPS(TulvModelSpecularMul::TulvModelSpecularMul, model)
%include "fitting/models/TulvModelSpecularMul.hh"

// ---- small-angle model ---------------------------------------------------------------
KOLTA_KEEPS(TulvModelDist::TulvModelDist, model)
%ignore TulvModelDist::GetAttr(mxml_node_t*);
%include "fitting/models/TulvModelDist.hh"
%extend TulvModelDist {
  std::string GetAttr(const char* element) {
    OptrellXmlArg xml;
    xml.load(element);
    $self->GetAttr(xml.element);
    return xml.text();
  }
}

KOLTA_KEEPS(TulvModelDistribution::TulvModelDistribution, model)
%ignore TulvModelDistribution::GetAttr(mxml_node_t*);
%include "fitting/models/TulvModelDistribution.hh"
%extend TulvModelDistribution {
  std::string GetAttr(const char* element) {
    OptrellXmlArg xml;
    xml.load(element);
    $self->GetAttr(xml.element);
    return xml.text();
  }
}

%ignore TulvModelParticle::MeanFormFactor;
%ignore TulvModelParticle::getMeanFormFactorFunc;
%ignore TulvModelParticle::MeanFormFactorFunc;
KOLTA_KEEPS(TulvModelParticle::TulvModelParticle, model)
%include "fitting/models/TulvModelParticle.hh"
%ignore TulvModelParticleSphere::MeanFormFactor;
%ignore TulvModelParticleSphere::getMeanFormFactorFunc;
KOLTA_KEEPS(TulvModelParticleSphere::TulvModelParticleSphere, model)
%include "fitting/models/TulvModelParticleSphere.hh"
%newobject TulvModelParticleType::CreateParticle;
%feature("pythonappend") TulvModelParticleType::CreateParticle %{
    if val is not None:
        val._optrell_owner = model
%}
%include "fitting/models/TulvModelParticleType.hh"

%ignore TulvModelSmallAngle::SetFitParam(const Double*);
%include "fitting/models/TulvModelSmallAngle.hh"
%extend TulvModelSmallAngle {
  void SetFitParam(std::vector<Double> values) {
    if (values.size() < $self->GetParamSet()->GetNumFitParam())
      throw std::out_of_range("TulvModelSmallAngle::SetFitParam(const Double*):fewer values than fit groups");
    $self->SetFitParam(values.data());
  }
}

%clear const char* element;

%pythoncode %{
for _c, _names in (
        (TulvModelSpecular, ("UnPol2UnPol", "UpPol2UpPol", "UpPol2DownPol", "UpPol2UnPol", "DownPol2DownPol",
                             "DownPol2UpPol", "DownPol2UnPol")),
        (TulvModelSpecularMul, ("UnPol2UnPol", "UpPol2UpPol", "UpPol2DownPol", "UpPol2UnPol", "DownPol2DownPol",
                                "DownPol2UpPol", "DownPol2UnPol")),
        (TulvModelDist, ("NONE", "GATE", "LORENZ", "GAUSSIAN", "COSINE", "LOG_NORMAL", "SCHULZ")),
        (TulvModelParticle, ("NONE", "SPHERE", "SPHERE_LAYER", "ELLIPSOID_2", "ELLIPSOID_3", "PARALLELEPIPED",
                             "CYLINDER", "CYLINDER_ELLIPTICAL", "CYLINDER_HOLLOW", "CYLINDER_THINROD",
                             "CYLINDER_THINDISK")),
        (TulvModelParticleType, ("NONE", "SPHERE", "SPHERE_LAYER", "ELLIPSOID_2", "ELLIPSOID_3", "PARALLELEPIPED",
                                 "CYLINDER", "CYLINDER_ELLIPTICAL", "CYLINDER_HOLLOW", "CYLINDER_THINROD",
                                 "CYLINDER_THINDISK")),
        (TulvModelSmallAngle, ("USE_PARTICLE", "POWER_LAW", "DEBYE_CHAIN", "GAUSSIAN_COIL", "GIUNIER_LAW", "NONE",
                               "TWO_BODY", "LATTICE"))):
    for _n in _names:
        globals()[_c.__name__ + "_" + _n] = getattr(_c, _n)
del _c, _names, _n
%}
