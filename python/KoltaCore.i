// _KoltaCore: the core containers, headers and their file I/O.
%module(directors="0") KoltaCore

%include "KoltaCommon.i"

%{
#include <Python.h>
#include "core/KoltaHeader.hh"
%}

// ---- vector aliases ---------------------------------------------------------
%template(VecDouble) std::vector<Double>;
%template(VecInt4) std::vector<Int4>;
%template(VecUInt4) std::vector<UInt4>;
%template(StringVector) std::vector<std::string>;
%template(VecVecInt4) std::vector<std::vector<Int4> >;
%template(VecVecUInt4) std::vector<std::vector<UInt4> >;
%template(VecVecDouble) std::vector<std::vector<Double> >;

// ---- Python list conversion --------------------------------------------------
%newobject CppToPython::ListToDoubleVectorP;
%newobject CppToPython::ListToInt4VectorP;
%newobject CppToPython::ListToUInt4VectorP;
%newobject CppToPython::ListToStringVectorP;
%ignore CppToPython::ItemToDouble;
%ignore CppToPython::ItemToInt4;
%ignore CppToPython::ItemToUInt4;
%ignore CppToPython::ItemToString;
%ignore CppToPython::IsList;
%include "core/CppToPython.hh"

// The module's own converter: the static object of the core header.
CppToPython __gCppToPython;


// ---- key-list map, header, named vector store, spectrum ---------------------
%{
#include "core/Map.hh"
#include "core/HeaderBase.hh"
%}

// In an overloaded operation a vector parameter takes only the wrapped vector
// aliases (VecDouble ...), so that a Python list reaches the list form of the
// operation with its element rules and reports. Operations that are not
// overloaded still take a list through the ordinary conversion.
// Each element type has its own precedence so that overloads differing only
// in the vector's element type all stay reachable.
%define KOLTA_VECTOR_ALIAS_ONLY(T, PRECEDENCE)
%typemap(typecheck, precedence=PRECEDENCE) std::vector<T>, const std::vector<T>&, std::vector<T>& {
  $1 = SWIG_IsOK(SWIG_ConvertPtr($input, 0, $descriptor(std::vector<T>*), SWIG_POINTER_NO_NULL));
}
%enddef
KOLTA_VECTOR_ALIAS_ONLY(Double, 161)
KOLTA_VECTOR_ALIAS_ONLY(Int4, 162)
KOLTA_VECTOR_ALIAS_ONLY(UInt4, 163)
KOLTA_VECTOR_ALIAS_ONLY(std::string, 164)

// A lent object keeps its holder alive for as long as the script holds it.
%define KOLTA_LENT(method)
%pythonappend method %{
    if val is not None:
        val._kolta_holder = self
%}
%enddef

// Key-list map: the subscript appends a missing key, as in C++.
%ignore Map::operator=;
%ignore Map::operator[];
%extend Map {
  T __getitem__(const std::string& key) { return (*$self)[key]; }
  void __setitem__(const std::string& key, const T& value) { (*$self)[key] = value; }
}
%include "core/Map.hh"
%template(MapInt4) Map<Int4>;
%template(MapUInt4) Map<UInt4>;
%template(MapDouble) Map<Double>;
%template(MapString) Map<std::string>;
%template(MapInt4Vector) Map<std::vector<Int4> >;
%template(MapUInt4Vector) Map<std::vector<UInt4> >;
%template(MapDoubleVector) Map<std::vector<Double> >;
%template(MapStringVector) Map<std::vector<std::string> >;

// Header.
%ignore HeaderBase::operator=;
%include "core/HeaderBase.hh"



// ---- owned child list, detector array, instrument matrix ---------------------


// ---- event histogram, strings, plain files, bin re-arrangement ----------------


