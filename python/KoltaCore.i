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




// ---- NeXus file writer and reader -------------------------------------------



// ---- random numbers, embedded Python runner, host byte order, operator bases -
%{
#include "core/GslRandGenerator.hh"
#include "core/GaussianEventData.hh"
#include "core/PyRunOnCPP.hh"
#include "core/CollectArchitecture.hh"
#include "core/OperatorBase.hh"
#include "core/ManipulatorBase.hh"
%}

%include "core/GslRandGenerator.hh"

// Scripts get the events; the helpers behind them stay in C++.
%ignore GaussianEventData::f;
%ignore GaussianEventData::RandInt;
%ignore GaussianEventData::MaxAttempts;
%include "core/GaussianEventData.hh"

%include "core/PyRunOnCPP.hh"
%include "core/CollectArchitecture.hh"

// Borrowed inputs and targets stay alive while the operator or manipulator may
// use them; a lent input or target keeps its holder alive. These features
// reach every instance declared with %template after this point.
%pythonappend OperatorBase::SetInputP %{
    self.__dict__.setdefault("_borrowed_inputs", []).append(p)
%}
%pythonappend OperatorBase::Clear %{
    self.__dict__.pop("_borrowed_inputs", None)
%}
%pythonappend OperatorBase::PutInput %{
    if val is not None:
        val._holder = self
%}
%pythonappend ManipulatorBase::SetTarget %{
    self._target = p
%}
%pythonappend ManipulatorBase::Clear %{
    self._target = None
%}
%pythonappend ManipulatorBase::Put %{
    if val is not None:
        val._holder = self
%}
%newobject ManipulatorBase::Duplicate;
%include "core/OperatorBase.hh"
%include "core/ManipulatorBase.hh"

%template(OperatorBaseDoubleVectorDoubleVector) OperatorBase<std::vector<Double>, std::vector<Double> >;


