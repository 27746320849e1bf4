// ---- spectrum utilities -------------------------------------------------------
%{
#include "tools/utility/ElementContainerUtility.hh"
%}

%define WEXA_UTILITY_RETURNS_FIRST(method)
WEXA_RETURNS_FIRST(ElementContainer, ElementContainerUtility::method)
WEXA_RETURNS_FIRST(ElementContainerMatrix, ElementContainerUtility::method)
%enddef
WEXA_UTILITY_RETURNS_FIRST(SetScaling)
WEXA_UTILITY_RETURNS_FIRST(SolidAngleCorrection)
WEXA_UTILITY_RETURNS_FIRST(KiKfCorrection)
WEXA_UTILITY_RETURNS_FIRST(ZeroToMinumumValue)
WEXA_UTILITY_RETURNS_FIRST(Multiply)
WEXA_UTILITY_RETURNS_FIRST(AddConstValue)
WEXA_UTILITY_RETURNS_FIRST(SetConstValue)
WEXA_UTILITY_RETURNS_FIRST(SetTimeIndependentBkg)
WEXA_UTILITY_RETURNS_FIRST(SubtractTimeIndependentBkg)
WEXA_UTILITY_RETURNS_FIRST(PsdIntCorrection)
WEXA_UTILITY_RETURNS_FIRST(CalcContainers)
WEXA_UTILITY_RETURNS_FIRST(AverageContainers)

// IntegrateIntensity writes its two results into KoltaCore.doublep objects.
%typemap(in) Double& sum, Double& error {
  void* p = 0;
  if (!SWIG_IsOK(SWIG_ConvertPtr($input, &p, $descriptor(doublep*), SWIG_POINTER_NO_NULL)) &&
      !SWIG_IsOK(SWIG_ConvertPtr($input, &p, $descriptor(Double*), SWIG_POINTER_NO_NULL))) {
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum must be a KoltaCore.doublep");
  }
  $1 = static_cast<Double*>(p);
}

// The summed spectrum of SumOfPixelNormalizedTof is handed over without
// ownership (the script frees nothing; see the README).
%immutable ElementContainerUtility::MINIMUM_VALUE;
%immutable ElementContainerUtility::MINIMUN_ERROR;
%include "tools/utility/ElementContainerUtility.hh"

%pythoncode %{
ElementContainerUtility_MINIMUM_VALUE = _KoltaWEXAtools.cvar.ElementContainerUtility_MINIMUM_VALUE
ElementContainerUtility_MINIMUN_ERROR = _KoltaWEXAtools.cvar.ElementContainerUtility_MINIMUN_ERROR
%}
