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

// A (value, error) pair: a Python tuple of two numbers passes as one;
// tuple(pair) and unpacking stop after the two values.
%extend std::pair<Double, Double> {
%pythoncode %{
def __iter__(self):
    yield self.first
    yield self.second
def __len__(self):
    return 2
%}
}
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
// Spectrum-with-spectrum arithmetic and unit changes.

// Re-binning, merging, statistics, dumps and files of a spectrum.

%include "core/ElementContainer.hh"



// ---- owned child list, detector array, instrument matrix ---------------------
%{
#include <iostream>
#include "core/NeutronVector.hh"
#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"
%}

// C++ assignment returns the list; scripts call equal, which assigns and
// returns a separate copy. The unchecked references stay in C++: a script's
// ref is checked like PutPointer.
%ignore NeutronVector::operator=;
%ignore ElementContainerArray::operator=;
%ignore ElementContainerMatrix::operator=;
%ignore NeutronVector::ref;
%rename(ref) NeutronVector::_CheckedRef;
%newobject NeutronVector::equal;
%newobject ElementContainerArray::equal;
%newobject ElementContainerMatrix::equal;

KOLTA_LENT(NeutronVector::PutPointer)
KOLTA_LENT(NeutronVector::operator())
KOLTA_LENT(NeutronVector::_CheckedRef)
KOLTA_LENT(NeutronVector::PutHeaderPointer)
KOLTA_LENT(ElementContainerArray::operator())
KOLTA_LENT(ElementContainerMatrix::operator())

// AddPointer and Set take the object over: once the list holds it, the script's
// proxy no longer owns it and keeps the list alive instead. An object the
// script does not own and the list does not hold belongs to another holder;
// handing it over would delete it twice, so it is refused.
%pythonprepend NeutronVector::AddPointer %{
    if value is not None and not value.thisown and not self._Holds(value):
        self._RefuseForeign("NeutronVector::AddPointer(T*)")
        return self.PutSize()
%}
%pythonappend NeutronVector::AddPointer %{
    if value is not None and self._Holds(value):
        value.thisown = False
        value._kolta_holder = self
%}
%pythonprepend NeutronVector::Set %{
    if value is not None and not value.thisown and not self._Holds(value):
        self._RefuseForeign("NeutronVector::Set(UInt4,T*)")
        return
%}
%pythonappend NeutronVector::Set %{
    if value is not None and self._Holds(value):
        value.thisown = False
        value._kolta_holder = self
%}

%extend NeutronVector {
  NeutronVector<T, H>* equal(const NeutronVector<T, H>& ob) {
    *$self = ob;
    return new NeutronVector<T, H>(*$self);
  }
  T* _CheckedRef(UInt4 index) { return $self->PutPointer(index); }
  bool _Holds(const T* p) const {
    for (UInt4 i = 0; i < $self->PutSize(); ++i)
      if ($self->PutPointer(i) == p) return true;
    return false;
  }
  void _RefuseForeign(const char* op) const {
    std::cout << op << std::endl;
    std::cout << "This object belongs to another holder; hand over a copy instead." << std::endl;
  }
  UInt4 __len__() const { return $self->PutSize(); }
%pythoncode %{
def __iter__(self):
    for i in range(self.PutSize()):
        yield self.PutPointer(i)
%}
}

// The element-wise operators of arrays and matrices need the arithmetic of
// spectrum with spectrum, which is not built yet.
%define KOLTA_NO_LIST_OPERATORS(T)
%ignore NeutronVector<T, HeaderBase>::operator+=;
%ignore NeutronVector<T, HeaderBase>::operator-=;
%ignore NeutronVector<T, HeaderBase>::operator*=;
%ignore NeutronVector<T, HeaderBase>::operator/=;
%ignore NeutronVector<T, HeaderBase>::operator+;
%ignore NeutronVector<T, HeaderBase>::operator-;
%ignore NeutronVector<T, HeaderBase>::operator*;
%ignore NeutronVector<T, HeaderBase>::operator/;
%enddef
KOLTA_NO_LIST_OPERATORS(ElementContainer)
KOLTA_NO_LIST_OPERATORS(ElementContainerArray)

%include "core/NeutronVector.hh"
%template(EleConArr) NeutronVector<ElementContainer, HeaderBase>;
%template(EleConMat) NeutronVector<ElementContainerArray, HeaderBase>;

%extend ElementContainerArray {
  ElementContainerArray* equal(const NeutronVector<ElementContainer, HeaderBase>& ob) {
    $self->ElementContainerArray::Base::operator=(ob);
    return new ElementContainerArray(*$self);
  }
}
%extend ElementContainerMatrix {
  ElementContainerMatrix* equal(const NeutronVector<ElementContainerArray, HeaderBase>& ob) {
    $self->ElementContainerMatrix::Base::operator=(ob);
    return new ElementContainerMatrix(*$self);
  }
}
%include "core/ElementContainerArray.hh"
%include "core/ElementContainerMatrix.hh"


// ---- spectrum arithmetic with spectra, bin re-arrangement, grid converter ----


// ---- spectrum statistics, dumps, files; two-dimensional container; utilities -


// ---- unsigned-integer containers, arrays and matrices ------------------------
%{
#include "core/UInt4Container.hh"
%}
%ignore UInt4Container::operator=;
// Raw memory cannot come from a script; the list and vector forms take its place.
%ignore UInt4Container::Add(std::string, const UInt4* const&, UInt4);
%ignore UInt4Container::AddDouble(std::string, const Double* const&, UInt4);
// operator() gives the same lent vectors; a __getitem__ that answers every
// index with None would make iteration over a container endless.
%ignore UInt4Container::operator[];
KOLTA_LENT(UInt4Container::operator())
KOLTA_LENT(UInt4Container::PutHeaderPointer)
// The flat form passes as plain sequences too (tuples from the Put... getters).
%define KOLTA_UINT4_FLAT_CHECK(T, NAMES)
%typemap(typecheck, precedence=SWIG_TYPECHECK_VECTOR) NAMES {
  if (SWIG_Python_GetSwigThis($input)) {
    $1 = SWIG_IsOK(SWIG_ConvertPtr($input, 0, $descriptor(std::vector< T >*), SWIG_POINTER_NO_NULL)) ? 1 : 0;
  } else {
    $1 = SWIG_CheckState(swig::asptr($input, (std::vector< T >**)0));
  }
}
%enddef
KOLTA_UINT4_FLAT_CHECK(UInt4, %arg(std::vector<UInt4> Sizes, std::vector<UInt4> Data, std::vector<UInt4> DoubleSizes))
KOLTA_UINT4_FLAT_CHECK(Double, std::vector<Double> DoubleData)
%include "core/UInt4Container.hh"
%clear std::vector<UInt4> Sizes, std::vector<UInt4> Data, std::vector<UInt4> DoubleSizes;
%clear std::vector<Double> DoubleData;

// Arrays and matrices of counts containers; the list instances are UIntConArr
// and UIntConMat and take the owned child list's script rules (hand-over,
// lent children, checked ref, equal, len and iteration) from the section above.
%{
#include "core/UInt4ContainerArray.hh"
#include "core/UInt4ContainerMatrix.hh"
%}
%template(UIntConArr) NeutronVector<UInt4Container, HeaderBase>;

%ignore UInt4ContainerArray::operator=;
%ignore UInt4ContainerArray::operator[];
%ignore UInt4ContainerArray::UInt4ContainerArray(UInt4ContainerArray&&);
%ignore UInt4ContainerMatrix::operator=;
%ignore UInt4ContainerMatrix::operator[];
%ignore UInt4ContainerMatrix::UInt4ContainerMatrix(UInt4ContainerMatrix&&);
KOLTA_LENT(UInt4ContainerArray::operator())
KOLTA_LENT(UInt4ContainerMatrix::operator())
%newobject UInt4ContainerArray::equal;
%newobject UInt4ContainerMatrix::equal;

// equal assigns and hands back a separate copy. The in-place operators keep
// the script's own object (and so its class), where the base's would hand
// back a proxy of the base class.
%define KOLTA_UINT4_LIST_EXTRAS(CLASS, CHILD)
%extend CLASS {
    CLASS* equal(const NeutronVector<CHILD, HeaderBase>& ob) {
        $self->CLASS::Base::operator=(ob);
        return new CLASS(*$self);
    }
    void _InPlace(int op, const NeutronVector<CHILD, HeaderBase>& ob) {
        switch (op) {
        case 0: *$self += ob; break;
        case 1: *$self -= ob; break;
        case 2: *$self *= ob; break;
        default: *$self /= ob; break;
        }
    }
%pythoncode %{
def __iadd__(self, other):
    self._InPlace(0, other)
    return self
def __isub__(self, other):
    self._InPlace(1, other)
    return self
def __imul__(self, other):
    self._InPlace(2, other)
    return self
def __itruediv__(self, other):
    self._InPlace(3, other)
    return self
%}
}
%enddef
KOLTA_UINT4_LIST_EXTRAS(UInt4ContainerArray, UInt4Container)
KOLTA_UINT4_LIST_EXTRAS(UInt4ContainerMatrix, UInt4ContainerArray)

%include "core/UInt4ContainerArray.hh"
%template(UIntConMat) NeutronVector<UInt4ContainerArray, HeaderBase>;
%include "core/UInt4ContainerMatrix.hh"


// ---- header search, array and matrix files and arithmetic, error appending ---


// ---- event histogram, plain files --------------------------------------------


// ---- strings -------------------------------------------------------------------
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




// ---- NeXus file writer and reader -------------------------------------------
%{
#include "core/WriteNeXusFile.hh"
#include "core/ReadNeXusFile.hh"
%}

// The NeXus API's file handle passes as an opaque pointer; a link is a record
// a script hands from PutLink to MakeLink.
typedef void* NXhandle;
typedef int NXstatus;
%immutable;
typedef struct {
    long iTag;
    long iRef;
    char targetPath[1024];
    int linkType;
} NXlink;
%mutable;

// Overloads that differ by element type: a Python bool picks the bool form
// (SWIG would try it last); a wrapped vector (VecInt4, VecDouble, ...) picks
// its own form, a plain list the first form its items convert to.
%typemap(typecheck, precedence=15) bool value {
  $1 = PyBool_Check($input) ? 1 : 0;
}
%define KOLTA_NEXUS_VECTOR_CHECK(T)
%typemap(typecheck, precedence=SWIG_TYPECHECK_VECTOR) const std::vector< T >& value, std::vector< T > value {
  if (SWIG_Python_GetSwigThis($input)) {
    $1 = SWIG_IsOK(SWIG_ConvertPtr($input, 0, $descriptor(std::vector< T >*), SWIG_POINTER_NO_NULL)) ? 1 : 0;
  } else {
    $1 = SWIG_CheckState(swig::asptr($input, (std::vector< T >**)0));
  }
}
%enddef
KOLTA_NEXUS_VECTOR_CHECK(UInt4)
KOLTA_NEXUS_VECTOR_CHECK(Int4)
KOLTA_NEXUS_VECTOR_CHECK(Double)
KOLTA_NEXUS_VECTOR_CHECK(std::string)
KOLTA_NEXUS_VECTOR_CHECK(std::vector< Double >)
// The checks above tell these apart at run time, which SWIG cannot see.
%warnfilter(509) WriteNeXusFile::WriteData;
%warnfilter(509) WriteNeXusFile::AppendAttribute;

%ignore WriteNeXusFile::CreateNeXusFile;
// Raw memory cannot come from a script; the vector forms take its place.
%ignore WriteNeXusFile::WriteData(const std::string&, const UInt4*, UInt4);
%ignore WriteNeXusFile::WriteData(const std::string&, const Int4*, UInt4);
%ignore WriteNeXusFile::WriteData(const std::string&, const Double*, UInt4);
%ignore WriteNeXusFile::WriteData(const std::string&, const Double*, UInt4, UInt4);

%ignore ReadNeXusFile::OpenNeXusFile;
%ignore ReadNeXusFile::CloseNeXusFile;
%ignore ReadNeXusFile::GetAttribute2;
%ignore ReadNeXusFile::GetAttribute3;
// A script cannot hand out a scalar by reference; the returning forms read them.
%ignore ReadNeXusFile::ReadData(const std::string&, UInt4&);
%ignore ReadNeXusFile::ReadData(const std::string&, Int4&);
%ignore ReadNeXusFile::ReadData(const std::string&, Double&);
%ignore ReadNeXusFile::ReadData(const std::string&, bool&);
%ignore ReadNeXusFile::ReadData(const std::string&, std::string&);

// GetNextEntry2 fills buffers of its own and returns (status, name, class, type).
%typemap(in, numinputs=0) (char* Name, char* nxclass, int* type) (char name_buf[256], char class_buf[256], int type_val) {
  name_buf[0] = '\0';
  class_buf[0] = '\0';
  type_val = 0;
  $1 = name_buf;
  $2 = class_buf;
  $3 = &type_val;
}
%typemap(argout) (char* Name, char* nxclass, int* type) {
  $result = Py_BuildValue("(Nssi)", $result, $1, $2, *$3);
}

%include "core/WriteNeXusFile.hh"
%include "core/ReadNeXusFile.hh"

%clear bool value;
%clear const std::vector< UInt4 >& value, std::vector< UInt4 > value;
%clear const std::vector< Int4 >& value, std::vector< Int4 > value;
%clear const std::vector< Double >& value, std::vector< Double > value;
%clear const std::vector< std::string >& value, std::vector< std::string > value;
%clear const std::vector< std::vector< Double > >& value, std::vector< std::vector< Double > > value;
%clear (char* Name, char* nxclass, int* type);

// One name per element type, for scripts that must choose the stored type
// (a plain int would otherwise be stored unsigned when it is not negative).
%extend WriteNeXusFile {
    void WriteDataUInt4(const std::string& Name, UInt4 v) { $self->WriteData(Name, v); }
    void WriteDataInt4(const std::string& Name, Int4 v) { $self->WriteData(Name, v); }
    void WriteDataDouble(const std::string& Name, Double v) { $self->WriteData(Name, v); }
    void WriteUInt4Vector(const std::string& Name, const std::vector<UInt4>& v) { $self->WriteData(Name, v); }
    void WriteInt4Vector(const std::string& Name, const std::vector<Int4>& v) { $self->WriteData(Name, v); }
    void WriteDoubleVector(const std::string& Name, const std::vector<Double>& v) { $self->WriteData(Name, v); }
    void AppendAttributeInt4(const std::string& Name, Int4 v) { $self->AppendAttribute(Name, v); }
    void AppendAttributeUInt4(const std::string& Name, UInt4 v) { $self->AppendAttribute(Name, v); }
    void AppendAttributeDouble(const std::string& Name, Double v) { $self->AppendAttribute(Name, v); }
    void AppendAttributeInt4Vector(const std::string& Name, const std::vector<Int4>& v) { $self->AppendAttribute(Name, v); }
    void AppendAttributeDoubleVector(const std::string& Name, const std::vector<Double>& v) { $self->AppendAttribute(Name, v); }
}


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



// ---- serialisation archives ----
%{
#include "core/WriteSerializationFile.hh"
#include "core/ReadSerializationFile.hh"
%}

namespace boost {
namespace archive {
class binary_oarchive;
class text_oarchive;
class xml_oarchive;
class binary_iarchive;
class text_iarchive;
class xml_iarchive;
}
}

// Archive errors reach scripts as exceptions with the archive's message;
// the process goes on.
%exception {
  try {
    $action
  } catch (const boost::archive::archive_exception& e) {
    SWIG_exception(SWIG_IOError, (std::string("serialisation archive: ") + e.what()).c_str());
  } catch (const SplitArchiveIncomplete& e) {
    SWIG_exception(SWIG_IOError, e.what());
  } catch (const ArchiveContentError& e) {
    SWIG_exception(SWIG_ValueError, e.what());
  } catch (const std::bad_alloc&) {
    SWIG_exception(SWIG_MemoryError, "out of memory while handling a serialisation archive");
  } catch (const std::exception& e) {
    SWIG_exception(SWIG_RuntimeError, e.what());
  } catch (...) {
    SWIG_exception(SWIG_RuntimeError, "unknown C++ exception");
  }
}

// Scalars and strings cannot be filled in place from a script; the
// returning forms read them.
%ignore ReadSerializationFile::Load(UInt4&);
%ignore ReadSerializationFile::Load(Int4&);
%ignore ReadSerializationFile::Load(std::string&);
%ignore ReadSerializationFile::Load(Double&);
%ignore WriteSerializationFile::PutFileName;
%ignore ReadSerializationFile::PutFileName;
%ignore SplitArchiveIncomplete;
%ignore ArchiveContentError;

// Loaded vectors come back as new wrapped vectors that the script owns.
%define KOLTA_ARCHIVE_VECTOR_OUT(T, METHOD)
%typemap(out) std::vector<T> METHOD {
  $result = SWIG_NewPointerObj(new std::vector<T>($1), $descriptor(std::vector<T>*), SWIG_POINTER_OWN);
}
%enddef
KOLTA_ARCHIVE_VECTOR_OUT(UInt4, LoadUInt4Vector)
KOLTA_ARCHIVE_VECTOR_OUT(Int4, LoadInt4Vector)
KOLTA_ARCHIVE_VECTOR_OUT(std::string, LoadStringVector)
KOLTA_ARCHIVE_VECTOR_OUT(Double, LoadDoubleVector)

// Returned containers are built where the script will own them, instead of
// being loaded and then copied once more by the binding.
%define KOLTA_ARCHIVE_RETURNING(T, METHOD, LOAD)
%ignore ReadSerializationFile::METHOD;
%rename(METHOD) ReadSerializationFile::_New##METHOD;
%newobject ReadSerializationFile::_New##METHOD;
%extend ReadSerializationFile {
  T* _New##METHOD() {
    T* data = new T();
    try {
      LOAD;
    } catch (...) {
      delete data;
      throw;
    }
    return data;
  }
}
%enddef
%define KOLTA_ARCHIVE_SPLIT_RETURNING(T, METHOD)
KOLTA_ARCHIVE_RETURNING(T, METHOD,
    if (!$self->SplitLoad(*data)) throw SplitArchiveIncomplete("split archive set of " + $self->PutFileName() + " is incomplete; see the messages above"))
%enddef
KOLTA_ARCHIVE_RETURNING(HeaderBase, LoadHeaderBase, $self->Load(*data))
KOLTA_ARCHIVE_RETURNING(ElementContainer, LoadElementContainer, $self->Load(*data))
KOLTA_ARCHIVE_RETURNING(ElementContainerArray, LoadElementContainerArray, $self->Load(*data))
KOLTA_ARCHIVE_RETURNING(ElementContainerMatrix, LoadElementContainerMatrix, $self->Load(*data))
KOLTA_ARCHIVE_RETURNING(UInt4Container, LoadUInt4Container, $self->Load(*data))
KOLTA_ARCHIVE_RETURNING(UInt4ContainerArray, LoadUInt4ContainerArray, $self->Load(*data))
KOLTA_ARCHIVE_RETURNING(UInt4ContainerMatrix, LoadUInt4ContainerMatrix, $self->Load(*data))
KOLTA_ARCHIVE_SPLIT_RETURNING(ElementContainerArray, SplitLoadElementContainerArray)
KOLTA_ARCHIVE_SPLIT_RETURNING(ElementContainerMatrix, SplitLoadElementContainerMatrix)
KOLTA_ARCHIVE_SPLIT_RETURNING(UInt4ContainerArray, SplitLoadUInt4ContainerArray)
KOLTA_ARCHIVE_SPLIT_RETURNING(UInt4ContainerMatrix, SplitLoadUInt4ContainerMatrix)

%include "core/WriteSerializationFile.hh"
%include "core/ReadSerializationFile.hh"

%template(WriteSerializationFileBinary) WriteSerializationFile<boost::archive::binary_oarchive>;
%template(WriteSerializationFileText) WriteSerializationFile<boost::archive::text_oarchive>;
%template(WriteSerializationFileXml) WriteSerializationFile<boost::archive::xml_oarchive>;
%template(ReadSerializationFileBinary) ReadSerializationFile<boost::archive::binary_iarchive>;
%template(ReadSerializationFileText) ReadSerializationFile<boost::archive::text_iarchive>;
%template(ReadSerializationFileXml) ReadSerializationFile<boost::archive::xml_iarchive>;

%clear std::vector<UInt4> LoadUInt4Vector;
%clear std::vector<Int4> LoadInt4Vector;
%clear std::vector<std::string> LoadStringVector;
%clear std::vector<Double> LoadDoubleVector;

// Sections below this one keep the handler shared by every module.
%exception {
  try {
    $action
  } catch (const std::exception& e) {
    SWIG_exception(SWIG_RuntimeError, e.what());
  } catch (...) {
    SWIG_exception(SWIG_RuntimeError, "unknown C++ exception");
  }
}
