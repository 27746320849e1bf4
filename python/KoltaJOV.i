// _KoltaJOV: the total-scattering merge of pixels by L sin(theta).
%module KoltaJOV

%include "KoltaCommon.i"
%include "std_list.i"
%import "KoltaCore.i"

%{
#include <Python.h>
#include "core/KoltaHeader.hh"
#include "totalscattering/MergLumo.hh"
%}

// The pixel list comes back as one owned object, not copied into tuples.
%template(StringVectorList) std::list<std::vector<std::string> >;
%typemap(out) std::list<std::vector<std::string> > {
  $result = SWIG_NewPointerObj(
      new std::list<std::vector<std::string> >(std::move((std::list<std::vector<std::string> >&)$1)),
      $descriptor(std::list<std::vector<std::string> >*), SWIG_POINTER_OWN);
}

%ignore tofDelay;
%ignore norm;
%ignore dot;
%include "totalscattering/MergLumo.hh"
