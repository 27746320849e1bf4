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

// A (value, error) pair: a Python tuple of two numbers passes as one.
%template(PairDouble) std::pair<Double, Double>;

// Named vector store; the const twins of the lending members stay in C++.
%{
#include "core/StlMapDouble.hh"
#include "core/ElementContainer.hh"
%}
%ignore StlMapDouble::operator=;
%ignore StlMapDouble::ref(const std::string&) const;
%ignore StlMapDouble::PutPointer(UInt4) const;
%ignore StlMapDouble::PutPointer(const std::string&) const;
%ignore StlMapDouble::operator()(UInt4) const;
%ignore StlMapDouble::operator()(const std::string&) const;
KOLTA_LENT(StlMapDouble::Put)
KOLTA_LENT(StlMapDouble::ref)
KOLTA_LENT(StlMapDouble::PutPointer)
KOLTA_LENT(StlMapDouble::operator())
%include "core/StlMapDouble.hh"

// Spectrum. Raw-pointer sources and the Float and UInt2 vectors have no
// Python form; VecUInt4 and VecDouble pass, a Python list takes the list form.
%ignore ElementContainer::operator=;
%ignore ElementContainer::Add(std::string, std::vector<Float>, std::string);
%ignore ElementContainer::Add(std::string, std::vector<UInt2>, std::string);
%ignore ElementContainer::Add(std::string, const Double*, UInt4, std::string);
%ignore ElementContainer::Add(std::string, const Float*, UInt4, std::string);
%ignore ElementContainer::Add(std::string, const UInt4*, UInt4, std::string);
%ignore ElementContainer::Add(std::string, const UInt2*, UInt4, std::string);
KOLTA_LENT(ElementContainer::PutP)
KOLTA_LENT(ElementContainer::operator())
KOLTA_LENT(ElementContainer::PutHeaderPointer)
KOLTA_LENT(ElementContainer::PutUnitHeaderPointer)
// The in-place forms hand back the script's own object.
%pythonappend ElementContainer::MulMySelf %{
    val = self
%}
%pythonappend ElementContainer::PlusMySelf %{
    val = self
%}
%pythonappend ElementContainer::PowMySelf %{
    val = self
%}
%include "core/ElementContainer.hh"



// ---- owned child list, detector array, instrument matrix ---------------------


// ---- event histogram, strings, plain files, bin re-arrangement ----------------


