// ---- single-crystal projection and slicing -----------------------------------
%{
#include "reduction/projection/VelkarisSqeCalcXtalParams.hh"
#include "reduction/projection/VelkarisSqeCalcBase.hh"
#include "reduction/projection/VelkarisSqeCalc2.hh"
#include "reduction/projection/VelkarisSqeCalc.hh"
%}

// The vector forms take the vector proxies only (VecDouble, StringVector): a
// list goes to a list form or is refused, never converted into a vector form.
// Applied to the parameters of these classes by name, so other interfaces
// keep the ordinary conversion.
%typemap(in) std::vector<Double> VELKARIS_VECTOR_ONLY (std::vector<Double>* p = 0) {
  if (!SWIG_IsOK(SWIG_ConvertPtr($input, (void**)&p, $descriptor(std::vector<Double>*), 0)) || p == 0)
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum must be a VecDouble");
  $1 = *p;
}
%typemap(in) const std::vector<Double>& VELKARIS_VECTOR_ONLY (std::vector<Double>* p = 0) {
  if (!SWIG_IsOK(SWIG_ConvertPtr($input, (void**)&p, $descriptor(std::vector<Double>*), 0)) || p == 0)
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum must be a VecDouble");
  $1 = p;
}
%typemap(freearg) const std::vector<Double>& VELKARIS_VECTOR_ONLY "";
%typemap(in) std::vector<std::string> VELKARIS_VECTOR_ONLY (std::vector<std::string>* p = 0) {
  if (!SWIG_IsOK(SWIG_ConvertPtr($input, (void**)&p, $descriptor(std::vector<std::string>*), 0)) || p == 0)
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum must be a StringVector");
  $1 = *p;
}
%define VELKARIS_PROJECTION_VECTORS
  std::vector<Double> latticeConst, std::vector<Double> Uvec, std::vector<Double> Vvec,
  std::vector<Double> rotateSteps, std::vector<Double> viewAxes, std::vector<Double> UBmat,
  std::vector<Double> Qvec, std::vector<Double> LC, std::vector<Double> Uv, std::vector<Double> Vv,
  std::vector<Double> RS, std::vector<Double> VA, std::vector<Double> a, std::vector<Double> vaxis,
  std::vector<Double> lc, std::vector<Double> Ax1range, std::vector<Double> Ax2range,
  std::vector<Double> Ax3range, std::vector<Double> Ax4range, std::vector<Double> Folding
%enddef
%define VELKARIS_PROJECTION_VECTOR_REFS
  const std::vector<Double>& LC, const std::vector<Double>& UV, const std::vector<Double>& VV,
  const std::vector<Double>& UB, const std::vector<Double>& U, const std::vector<Double>& V
%enddef
%apply std::vector<Double> VELKARIS_VECTOR_ONLY { VELKARIS_PROJECTION_VECTORS };
%apply const std::vector<Double>& VELKARIS_VECTOR_ONLY { VELKARIS_PROJECTION_VECTOR_REFS };
%apply std::vector<std::string> VELKARIS_VECTOR_ONLY { std::vector<std::string> AxesType };

// Crystal parameters: the file-related texts are plain read-write strings.
%naturalvar VelkarisSqeCalcXtalParams::filePath;
%naturalvar VelkarisSqeCalcXtalParams::version;
%naturalvar VelkarisSqeCalcXtalParams::name;
%include "reduction/projection/VelkarisSqeCalcXtalParams.hh"

// Projection and slicing of a whole matrix run without the interpreter lock;
// the list forms (which read Python lists) keep it.
VELKARIS_WITHOUT_GIL(VelkarisSqeCalcBase::Slice(std::vector<Double>, std::vector<Double>, std::vector<Double>,
                                                std::vector<Double>, std::vector<std::string>, std::vector<Double>,
                                                bool))
VELKARIS_WITHOUT_GIL(VelkarisSqeCalcBase::Slice(std::vector<Double>, std::vector<Double>, std::vector<Double>,
                                                std::vector<Double>, std::vector<std::string>, std::vector<Double>))
VELKARIS_WITHOUT_GIL(VelkarisSqeCalcBase::Slice(bool))
VELKARIS_WITHOUT_GIL(VelkarisSqeCalcBase::Slice())
VELKARIS_WITHOUT_GIL(VelkarisSqeCalcBase::Projection(std::vector<Double>))
VELKARIS_WITHOUT_GIL(VelkarisSqeCalcBase::Projection())
VELKARIS_WITHOUT_GIL(VelkarisSqeCalcBase::Projection_QxQyQz)

// The crystal parameters are lent by their calculator.
%ignore VelkarisSqeCalcBase::SampleKeys;
%include "reduction/projection/VelkarisSqeCalcBase.hh"
%include "reduction/projection/VelkarisSqeCalc2.hh"
%include "reduction/projection/VelkarisSqeCalc.hh"

%clear VELKARIS_PROJECTION_VECTORS;
%clear VELKARIS_PROJECTION_VECTOR_REFS;
%clear std::vector<std::string> AxesType;

%pythoncode %{
# The last projection's Q elements are the calculator's own vector: a script
# that holds it keeps the calculator alive.
VelkarisSqeCalcBase._LastConv3DMatrixElements = property(
    _KoltaVelkaris.VelkarisSqeCalcBase__LastConv3DMatrixElements_get,
    _KoltaVelkaris.VelkarisSqeCalcBase__LastConv3DMatrixElements_set)

# Class constants also under their flat names.
for _cls in (VelkarisSqeCalc2, VelkarisSqeCalc):
    for _c in ("ROTATE_AXIS_X", "ROTATE_AXIS_Y", "ROTATE_AXIS_Z"):
        globals()[_cls.__name__ + "_" + _c] = getattr(_cls, _c)
for _c in ("TOXML_LATTICECONST", "TOXML_ORIENTATION", "TOXML_PROJECTION", "TOXML_SLICINGINFO",
           "TOXML_DIAGONALFOLD", "TOXML_UBMATRIX", "TOXML_ALL"):
    globals()["VelkarisSqeCalcXtalParams_" + _c] = getattr(VelkarisSqeCalcXtalParams, _c)
del _cls, _c
%}
