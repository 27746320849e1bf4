// ---- dynamical pair-distribution functions ------------------------------------
%{
#include "reduction/pdf/DrelkinMagFormFact.hh"
#include "reduction/pdf/DrelkinDymPDF.hh"
%}

// The form-factor table is read as seven values: a raw array from a script
// must be one the suite made with at least that many.
%exception DrelkinMagFormFactOf {
  if (arg1 == NULL) SWIG_exception(SWIG_ValueError, "DrelkinMagFormFactOf: a table of 7 values is needed");
  if (!KoltaRawReadable(arg1, 7, "DrelkinMagFormFactOf")) SWIG_fail;
  KOLTA_GUARDED_ACTION
}
%include "reduction/pdf/DrelkinMagFormFact.hh"

// Data and slices given to the object stay alive with it.
KOLTA_KEEPS(DrelkinDymPDF::SetData, data)
KOLTA_KEEPS(DrelkinDymPDF::SetSlicedData, sliced)
%include "reduction/pdf/DrelkinDymPDF.hh"
