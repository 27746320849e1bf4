// ---- small-angle reduction: wavelength, point and Q steps, averages, maps ----
%{
#include "smallangle/reduction/CreateLambVector.hh"
#include "smallangle/reduction/ConvertToPoint.hh"
#include "smallangle/reduction/ConvertToQspace.hh"
#include "smallangle/reduction/SectorAverageByAngle.hh"
#include "smallangle/reduction/CalcAzimuthProfile.hh"
#include "smallangle/reduction/EcmSubtraction.hh"
#include "smallangle/reduction/TreatQhklWithUB.hh"
#include "smallangle/reduction/QzProjection.hh"
%}

// Every class keeps the matrix it was given alive.
%define SANSRED_KEEPS_MATRIX(CTOR)
KOLTA_KEEPS(CTOR, target)
%enddef
SANSRED_KEEPS_MATRIX(CreateLambVector::CreateLambVector)
SANSRED_KEEPS_MATRIX(ConvertToPoint::ConvertToPoint)
SANSRED_KEEPS_MATRIX(ConvertToQspace::ConvertToQspace)
SANSRED_KEEPS_MATRIX(SectorAverageByAngle::SectorAverageByAngle)
SANSRED_KEEPS_MATRIX(CalcAzimuthProfile::CalcAzimuthProfile)
SANSRED_KEEPS_MATRIX(EcmSubtraction::EcmSubtraction)
SANSRED_KEEPS_MATRIX(TreatQhklWithUB::TreatQhklWithUB)
SANSRED_KEEPS_MATRIX(QzProjection::QzProjection)
// The matrix is given to the constructor; the per-pixel step stays in C++.
%ignore SectorAverageByAngle::SetECM;
%ignore SectorAverageByAngle::Increment;

// Whole-matrix passes run without the interpreter lock.
KOLTA_WITHOUT_GIL(CreateLambVector::Execute)
KOLTA_WITHOUT_GIL(ConvertToPoint::Execute)
KOLTA_WITHOUT_GIL(ConvertToQspace::Execute)
KOLTA_WITHOUT_GIL(SectorAverageByAngle::Execute)
KOLTA_WITHOUT_GIL(CalcAzimuthProfile::Execute)
KOLTA_WITHOUT_GIL(CalcAzimuthProfile::GetProfileAverage)
KOLTA_WITHOUT_GIL(CalcAzimuthProfile::GetProfileSum)
KOLTA_WITHOUT_GIL(EcmSubtraction::Subtract)
KOLTA_WITHOUT_GIL(TreatQhklWithUB::Projection)
KOLTA_WITHOUT_GIL(TreatQhklWithUB::Slice(ElementContainerArray*, std::vector<Double>, std::vector<Double>,
                                           std::vector<Double>))
KOLTA_WITHOUT_GIL(QzProjection::Execute)

%include "smallangle/reduction/CreateLambVector.hh"
%include "smallangle/reduction/ConvertToPoint.hh"
%include "smallangle/reduction/ConvertToQspace.hh"
// The sector average's vector arguments take a list of numbers as well as
// the vector aliases (the overloads differ in arity or in the first argument).
%define SANSRED_LIST_OR_ALIAS(T, NAMES)
%typemap(typecheck, precedence=SWIG_TYPECHECK_VECTOR) NAMES {
  if (SWIG_Python_GetSwigThis($input)) {
    $1 = SWIG_IsOK(SWIG_ConvertPtr($input, 0, $descriptor(std::vector< T >*), SWIG_POINTER_NO_NULL)) ? 1 : 0;
  } else {
    $1 = PyList_Check($input) && SWIG_CheckState(swig::asptr($input, (std::vector< T >**)0)) ? 1 : 0;
  }
}
%enddef
SANSRED_LIST_OR_ALIAS(Double, std::vector<Double> params)
SANSRED_LIST_OR_ALIAS(Double, std::vector<Double> edges)
SANSRED_LIST_OR_ALIAS(Double, std::vector<Double> sects)
SANSRED_LIST_OR_ALIAS(Int4, std::vector<Int4> banks)
%include "smallangle/reduction/SectorAverageByAngle.hh"
%typemap(typecheck) std::vector<Double> params, std::vector<Double> edges, std::vector<Double> sects,
                    std::vector<Int4> banks;
%include "smallangle/reduction/CalcAzimuthProfile.hh"
%include "smallangle/reduction/EcmSubtraction.hh"

// The vector forms of the UB, view-axes and slice setters take a VecDouble
// only: a list reaches the list form and its rules, a tuple is refused there.
%typemap(in) std::vector<Double> SANSRED_VECTOR_ONLY (std::vector<Double>* p = 0) {
  if (!SWIG_IsOK(SWIG_ConvertPtr($input, (void**)&p, $descriptor(std::vector<Double>*), 0)) || p == 0)
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum must be a VecDouble");
  $1 = *p;
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_DOUBLE_ARRAY) std::vector<Double> SANSRED_VECTOR_ONLY {
  void* vp = 0;
  $1 = SWIG_IsOK(SWIG_ConvertPtr($input, &vp, $descriptor(std::vector<Double>*), SWIG_POINTER_NO_NULL)) ? 1 : 0;
}
%apply std::vector<Double> SANSRED_VECTOR_ONLY { std::vector<Double> ubmat, std::vector<Double> axes,
                                                 std::vector<Double> xr, std::vector<Double> yr,
                                                 std::vector<Double> tr };
%immutable TreatQhklWithUB::SAS_TREATQHK_KEYS;
%immutable TreatQhklWithUB::SAS_TREATQHK_LABELS;
%include "smallangle/reduction/TreatQhklWithUB.hh"
%clear std::vector<Double> ubmat, std::vector<Double> axes, std::vector<Double> xr, std::vector<Double> yr,
       std::vector<Double> tr;
%pythoncode %{
TreatQhklWithUB_SAS_TREATQHK_KEYS = _KoltaSansred.cvar.TreatQhklWithUB_SAS_TREATQHK_KEYS
TreatQhklWithUB_SAS_TREATQHK_LABELS = _KoltaSansred.cvar.TreatQhklWithUB_SAS_TREATQHK_LABELS
%}

%include "smallangle/reduction/QzProjection.hh"
