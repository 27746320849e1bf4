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


// ---- owned child list, detector array, instrument matrix ---------------------


// ---- event histogram, strings, plain files, bin re-arrangement ----------------
%{
#include "core/StringTools.hh"
#include "core/SplitString.hh"
%}
%template(VecInt2) std::vector<Int2>;
%template(VecUInt2) std::vector<UInt2>;
%template(VecFloat) std::vector<Float>;
%ignore StringTools::ReadInt4;
%ignore StringTools::ReadUInt4;
%include "core/StringTools.hh"
%include "core/SplitString.hh"


