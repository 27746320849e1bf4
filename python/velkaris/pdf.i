// ---- dynamical pair-distribution functions ------------------------------------
%{
#include "reduction/pdf/DrelkinMagFormFact.hh"
#include "reduction/pdf/DrelkinDymPDF.hh"
%}

%include "reduction/pdf/DrelkinMagFormFact.hh"

// Data and slices given to the object stay alive with it.
KOLTA_KEEPS(DrelkinDymPDF::SetData, data)
KOLTA_KEEPS(DrelkinDymPDF::SetSlicedData, sliced)
%include "reduction/pdf/DrelkinDymPDF.hh"
