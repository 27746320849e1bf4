// ---- dynamical pair-distribution functions ------------------------------------
%{
#include "reduction/pdf/DrelkinMagFormFact.hh"
#include "reduction/pdf/DrelkinDymPDF.hh"
%}

%include "reduction/pdf/DrelkinMagFormFact.hh"

// Data and slices given to the object stay alive with it.
%pythonappend DrelkinDymPDF::SetData %{
    self._data = args[0]
%}
%pythonappend DrelkinDymPDF::SetSlicedData %{
    self._sliced = eca
%}
%include "reduction/pdf/DrelkinDymPDF.hh"
