// ---- unit conversion and time-of-flight binning ------------------------------
%{
#include "reduction/binning/VelkarisUnitConverter.hh"
%}
%include "reduction/binning/VelkarisUnitConverter.hh"
