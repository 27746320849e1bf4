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
%template(VecFloat) std::vector<Float>;
%template(VecInt2) std::vector<Int2>;
%template(VecUInt2) std::vector<UInt2>;
%template(VecVecInt4) std::vector<std::vector<Int4> >;
%template(VecVecUInt4) std::vector<std::vector<UInt4> >;
%template(VecVecDouble) std::vector<std::vector<Double> >;

// A Double a C++ call writes through a reference: .value(), .assign(v).
// Its one value is known to the raw-array table while it lives; one made by
// frompointer reads and writes only a value the table knows.
%exception doublep::value {
  if (!KoltaRawReadable(arg1, 1, "doublep.value")) SWIG_fail;
  KOLTA_GUARDED_ACTION
}
%exception doublep::assign {
  if (!KoltaRawReadable(arg1, 1, "doublep.assign")) SWIG_fail;
  KOLTA_GUARDED_ACTION
}
%{
typedef Double doublep;
%}
typedef struct {} doublep;
%extend doublep {
  doublep() {
    Double* p = new Double();
    RawArrayTable::Made(p, 1, RawArrayTable::kObject);
    return p;
  }
  ~doublep() {
    RawArrayTable::Forget($self);
    delete $self;
  }
  void assign(Double value) { *$self = value; }
  Double value() { return *$self; }
  Double* cast() { return $self; }
  static doublep* frompointer(Double* t) { return static_cast<doublep*>(t); }
}
%types(doublep = Double);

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
%ignore CppToPython::DoublesToList;
%ignore CppToPython::Int4sToList;
%ignore CppToPython::UInt4sToList;
%ignore CppToPython::StringsToList;
// Lets the interpreter lock go for C++ work; made from a script it would
// hand control back to the interpreter without the lock.
%ignore CppToPythonUnlocked;
// A vector converted from a list comes back as its alias (VecDouble ...),
// owned by the script, rather than being copied once more into a tuple.
%define KOLTA_VECTOR_RESULT_AS_ALIAS(T, method)
%typemap(out) std::vector<T> method {
  $result = SWIG_NewPointerObj(new std::vector<T>(std::move($1)), $descriptor(std::vector<T>*), SWIG_POINTER_OWN);
}
%enddef
KOLTA_VECTOR_RESULT_AS_ALIAS(Double, ListToDoubleVector)
KOLTA_VECTOR_RESULT_AS_ALIAS(Int4, ListToInt4Vector)
KOLTA_VECTOR_RESULT_AS_ALIAS(UInt4, ListToUInt4Vector)
KOLTA_VECTOR_RESULT_AS_ALIAS(std::string, ListToStringVector)
KOLTA_VECTOR_RESULT_AS_ALIAS(std::vector<Int4>, ListToInt4VectorVector)
// The out-going forms read the script's vector where it lies instead of
// copying it into their by-value argument.
%ignore CppToPython::VectorDoubleToList(std::vector<Double>);
%ignore CppToPython::VectorInt4ToList(std::vector<Int4>);
%ignore CppToPython::VectorUInt4ToList(std::vector<UInt4>);
%ignore CppToPython::VectorStringToList(std::vector<std::string>);
%ignore CppToPython::VectorToList(std::vector<UInt4>);
%ignore CppToPython::VectorToList(std::vector<Int4>);
%ignore CppToPython::VectorToList(std::vector<Double>);
// The three vector forms are told apart at call time: each check converts
// the whole argument, so a list of negative ints or of floats reaches its
// own form. SWIG ranks them alike and would say two are shadowed.
%warnfilter(509) CppToPython::VectorToList;
%extend CppToPython {
  PyObject* VectorDoubleToList(const std::vector<Double>& v) { return CppToPython::DoublesToList(v.data(), v.size()); }
  PyObject* VectorInt4ToList(const std::vector<Int4>& v) { return CppToPython::Int4sToList(v.data(), v.size()); }
  PyObject* VectorUInt4ToList(const std::vector<UInt4>& v) { return CppToPython::UInt4sToList(v.data(), v.size()); }
  PyObject* VectorStringToList(const std::vector<std::string>& v) {
    return CppToPython::StringsToList(v.data(), v.size());
  }
  PyObject* VectorToList(const std::vector<UInt4>& v) { return CppToPython::UInt4sToList(v.data(), v.size()); }
  PyObject* VectorToList(const std::vector<Int4>& v) { return CppToPython::Int4sToList(v.data(), v.size()); }
  PyObject* VectorToList(const std::vector<Double>& v) { return CppToPython::DoublesToList(v.data(), v.size()); }
}
%include "core/CppToPython.hh"

// The module's own converter: the static object of the core header, also
// reachable as a plain module attribute.
CppToPython __gCppToPython;
%pythoncode %{
__gCppToPython = _KoltaCore.cvar.__gCppToPython
%}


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
KOLTA_VECTOR_ALIAS_ONLY(Float, 165)
KOLTA_VECTOR_ALIAS_ONLY(UInt2, 166)
KOLTA_VECTOR_ALIAS_ONLY(Int2, 167)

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

// What the containers can lend, by address: KoltaLifetimes.i checks a lent
// part against this set after a call that may have removed it.
%{
#include "core/StlMapDouble.hh"
#include "core/ElementContainer.hh"
#include "core/NeutronVector.hh"
#include "core/UInt4Container.hh"

namespace kolta_parts {
static inline void Walk(PyObject* s, HeaderBase& h) { KoltaNotePart(s, &h); }
static inline void Walk(PyObject* s, StlMapDouble& m) {
  KoltaNotePart(s, &m);
  const std::vector<std::string> keys = m.PutKeyList();
  for (const std::string& k : keys) KoltaNotePart(s, m.PutPointer(k));
}
static inline void Walk(PyObject* s, ElementContainer& e) {
  KoltaNotePart(s, &e);
  Walk(s, *e.PutHeaderPointer());
  Walk(s, *e.PutUnitHeaderPointer());
  const std::vector<std::string> keys = e.PutKeys();
  for (const std::string& k : keys) KoltaNotePart(s, e.PutP(k));
}
static inline void Walk(PyObject* s, UInt4Container& c) {
  KoltaNotePart(s, &c);
  Walk(s, *c.PutHeaderPointer());
  for (UInt4 i = 0; i < c.PutTableSize(); ++i) KoltaNotePart(s, c(i));
}
template <class T, class H>
static inline void Walk(PyObject* s, const NeutronVector<T, H>& v) {
  KoltaNotePart(s, &v);
  Walk(s, *v.PutHeaderPointer());
  for (UInt4 i = 0; i < v.PutSize(); ++i) {
    T* child = v.PutPointer(i);
    if (child != NULL) Walk(s, *child);
  }
}
template <class T>
static inline PyObject* Of(T& x) {
  PyObject* s = PySet_New(NULL);
  if (s != NULL) Walk(s, x);
  return s;
}
}  // namespace kolta_parts
%}

// Calls that free vectors the store or spectrum lent (see _kolta_parts below).
KOLTA_REMOVES(StlMapDouble::Erase, "StlMapDouble::Erase")
KOLTA_REMOVES(StlMapDouble::Delete, "StlMapDouble::Delete")
KOLTA_REMOVES(StlMapDouble::clear, "StlMapDouble::clear")
KOLTA_REMOVES(ElementContainer::Remove, "ElementContainer::Remove")
KOLTA_REMOVES(ElementContainer::RenameKey, "ElementContainer::RenameKey")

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
%include "core/StlMapDouble.hh"

// Spectrum. Raw-pointer sources have no Python form; VecDouble, VecFloat,
// VecUInt4 and VecUInt2 pass, a Python list takes the list form.
%ignore ElementContainer::operator=;
%ignore ElementContainer::Add(std::string, const Double*, UInt4, std::string);
%ignore ElementContainer::Add(std::string, const Float*, UInt4, std::string);
%ignore ElementContainer::Add(std::string, const UInt4*, UInt4, std::string);
%ignore ElementContainer::Add(std::string, const UInt2*, UInt4, std::string);
%ignore ElementContainer::Add(std::string, const Double*, UInt4);
%ignore ElementContainer::Add(std::string, const Float*, UInt4);
%ignore ElementContainer::Add(std::string, const UInt4*, UInt4);
%ignore ElementContainer::Add(std::string, const UInt2*, UInt4);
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
// Spectrum-with-spectrum arithmetic and unit changes. Formatter2 hands out
// new vectors through pointer references and stays in C++; the masked forms
// hand back the script's own object, like the other in-place forms.
%ignore ElementContainer::Formatter2;
// The compound operators change the spectrum in place: the script keeps its
// own object and its ownership. SWIG's default moves ownership to a new
// proxy, which would let a lent spectrum (a child of an array) be freed twice.
%define KOLTA_IN_PLACE(method)
%feature("new", "0") method;
%feature("del", "0") method;
%pythonappend method %{
    val = self
%}
%enddef
KOLTA_IN_PLACE(ElementContainer::operator+=)
KOLTA_IN_PLACE(ElementContainer::operator-=)
KOLTA_IN_PLACE(ElementContainer::operator*=)
// SWIG writes the Python form of /= itself, which skips %pythonappend.
%feature("new", "0") ElementContainer::operator/=;
%feature("del", "0") ElementContainer::operator/=;
%feature("shadow") ElementContainer::operator/= %{
def __itruediv__(self, *args):
    $action(self, *args)
    return self
__idiv__ = __itruediv__
%}
// The second error vector is a pointer in C++; scripts pass two sequences.
%ignore ElementContainer::IsMaskData(const std::vector<Double>&, const std::vector<Double>*) const;
%extend ElementContainer {
  Bool IsMaskData(const std::vector<Double>& e1, const std::vector<Double>& e2) const {
    return $self->IsMaskData(e1, &e2);
  }
}
%pythonappend ElementContainer::MaskedPlus %{
    val = self
%}
%pythonappend ElementContainer::MaskedSub %{
    val = self
%}
%pythonappend ElementContainer::MaskedMul %{
    val = self
%}
%pythonappend ElementContainer::MaskedDiv %{
    val = self
%}

// Re-binning, merging, statistics, dumps and files of a spectrum.

%include "core/ElementContainer.hh"



// ---- owned child list, detector array, instrument matrix ---------------------
%{
#include <iostream>
#include "core/NeutronVector.hh"
#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"
%}

%extend StlMapDouble {
  PyObject* _kolta_parts() { return kolta_parts::Of(*$self); }
}
%extend ElementContainer {
  PyObject* _kolta_parts() { return kolta_parts::Of(*$self); }
}
%extend UInt4Container {
  PyObject* _kolta_parts() { return kolta_parts::Of(*$self); }
}
%extend NeutronVector {
  PyObject* _kolta_parts() const { return kolta_parts::Of(*$self); }
}
// Calls that free parts of their object.
KOLTA_REMOVES(NeutronVector::EraseElement, "NeutronVector::EraseElement")
KOLTA_REMOVES(NeutronVector::ClearElement, "NeutronVector::ClearElement")
KOLTA_REMOVES(NeutronVector::Resize, "NeutronVector::Resize")
KOLTA_REMOVES(NeutronVector::Allocate, "NeutronVector::Allocate")
KOLTA_REMOVES(NeutronVector::erase, "NeutronVector::erase")
KOLTA_REMOVES(NeutronVector::reset, "NeutronVector::reset")
KOLTA_REMOVES(NeutronVector::equal, "NeutronVector::equal")
KOLTA_REMOVES(ElementContainerArray::equal, "ElementContainerArray::equal")
KOLTA_REMOVES(ElementContainerMatrix::equal, "ElementContainerMatrix::equal")
KOLTA_REMOVES(UInt4ContainerArray::equal, "UInt4ContainerArray::equal")
KOLTA_REMOVES(UInt4ContainerMatrix::equal, "UInt4ContainerMatrix::equal")
// In-place loads and reads replace the children of the container given.
KOLTA_REFILLS(ElementContainer, data, "ReadSerializationFile::Load")
KOLTA_REFILLS(ElementContainerArray, data, "ReadSerializationFile::Load")
KOLTA_REFILLS(ElementContainerMatrix, data, "ReadSerializationFile::Load")
KOLTA_REFILLS(UInt4Container, data, "ReadSerializationFile::Load")
KOLTA_REFILLS(UInt4ContainerArray, data, "ReadSerializationFile::Load")
KOLTA_REFILLS(UInt4ContainerMatrix, data, "ReadSerializationFile::Load")
KOLTA_REFILLS(ElementContainer, t, "ReadNeXusFile::ReadData")
KOLTA_REFILLS(ElementContainerArray, t, "ReadNeXusFile::ReadData")
KOLTA_REFILLS(ElementContainerMatrix, t, "ReadNeXusFile::ReadData")
KOLTA_REFILLS(UInt4Container, t, "ReadNeXusFile::ReadData")
KOLTA_REFILLS(UInt4ContainerArray, t, "ReadNeXusFile::ReadData")
KOLTA_REFILLS(UInt4ContainerMatrix, t, "ReadNeXusFile::ReadData")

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
        _kolta_lent.note(self, value)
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
        _kolta_lent.note(self, value)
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

// Element-wise operators between two arrays or two matrices, child i with
// child i. The base lists keep theirs hidden: their two-operand forms would
// come back as base lists, and SWIG's in-place forms hand the result to a new
// proxy that owns it, so a lent array (a child of a matrix) would be freed
// twice. The array and matrix bind them below instead.
%define KOLTA_BASE_LIST_OPERATORS_HIDDEN(T)
%ignore NeutronVector<T, HeaderBase>::operator+=;
%ignore NeutronVector<T, HeaderBase>::operator-=;
%ignore NeutronVector<T, HeaderBase>::operator*=;
%ignore NeutronVector<T, HeaderBase>::operator/=;
%ignore NeutronVector<T, HeaderBase>::operator+;
%ignore NeutronVector<T, HeaderBase>::operator-;
%ignore NeutronVector<T, HeaderBase>::operator*;
%ignore NeutronVector<T, HeaderBase>::operator/;
%enddef
KOLTA_BASE_LIST_OPERATORS_HIDDEN(ElementContainer)
KOLTA_BASE_LIST_OPERATORS_HIDDEN(ElementContainerArray)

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
// The in-place arithmetic of arrays and matrices hands back the script's own object.
%pythonappend ElementContainerArray::MulMySelf %{
    val = self
%}
%pythonappend ElementContainerArray::PlusMySelf %{
    val = self
%}
%pythonappend ElementContainerArray::PowMySelf %{
    val = self
%}
%pythonappend ElementContainerMatrix::MulMySelf %{
    val = self
%}
%pythonappend ElementContainerMatrix::PlusMySelf %{
    val = self
%}
%pythonappend ElementContainerMatrix::PowMySelf %{
    val = self
%}
// Between two arrays (or two matrices): +, -, * and / give a new object
// under a copy of the left operand's header; +=, -=, *= and /= change the
// script's own object and hand it back, its ownership untouched. The number
// forms of + and * (further down) pass other operands on to _list_operator.
%define KOLTA_LIST_OPERATORS(CLASS, CHILD, LISTBASE)
%newobject CLASS::_ListResult;
%extend CLASS {
  void _ListInPlace(int op, const NeutronVector<CHILD, HeaderBase>& ob) {
    switch (op) {
    case 0: *$self += ob; break;
    case 1: *$self -= ob; break;
    case 2: *$self *= ob; break;
    default: *$self /= ob; break;
    }
  }
  CLASS* _ListResult(int op, const NeutronVector<CHILD, HeaderBase>& ob) const {
    CLASS* r = new CLASS(*$self);
    switch (op) {
    case 0: *r += ob; break;
    case 1: *r -= ob; break;
    case 2: *r *= ob; break;
    default: *r /= ob; break;
    }
    return r;
  }
%pythoncode %{
def _list_operator(self, op, other, in_place=False):
    if not isinstance(other, LISTBASE):
        return NotImplemented
    if in_place:
        self._ListInPlace(op, other)
        return self
    return self._ListResult(op, other)
def __sub__(self, other):
    return self._list_operator(1, other)
def __truediv__(self, other):
    return self._list_operator(3, other)
def __isub__(self, other):
    return self._list_operator(1, other, True)
def __itruediv__(self, other):
    return self._list_operator(3, other, True)
%}
}
%enddef
KOLTA_LIST_OPERATORS(ElementContainerArray, ElementContainer, EleConArr)
KOLTA_LIST_OPERATORS(ElementContainerMatrix, ElementContainerArray, EleConMat)
%include "core/ElementContainerArray.hh"
%include "core/ElementContainerMatrix.hh"


// ---- spectrum arithmetic with spectra, bin re-arrangement, grid converter ----
%{
#include "core/DoubleBinArrange.hh"
#include "core/BinConverter.hh"
%}
// Result vectors are lent by the arranger and keep it alive.
%include "core/DoubleBinArrange.hh"

// The converter borrows the right histogram: its proxy holds the three
// vectors. The arrangers and the common grid stay the converter's; what a
// script reads from them keeps the converter alive.
KOLTA_KEEPS(BinConverter::BinConverter, right)
%immutable BinConverter::al;
%immutable BinConverter::ar;
%immutable BinConverter::NewBin;
%include "core/BinConverter.hh"


// ---- spectrum statistics, dumps, files; two-dimensional container; utilities -
%{
#include "core/VectorTool.hh"
%}
%template(VecBool) std::vector<Bool>;
// ArrayToVector and VectorToArray dispatch on the element type: an array by
// its pointer type, a vector alias by its own type, and a Python list or
// tuple by its items (bools: Bool, strs: String, ints: Int4, or UInt4 when
// one is beyond Int4 but all fit UInt4; floats, or ints mixed with floats or
// beyond UInt4: Double). Float, Int2 and UInt2 are reached by their aliases
// or the per-type names, ArrayToVector<Type> and VectorToArray<Type>. An
// array from VectorToArray is freed with DeleteArray (or DeleteArray<Type>).
%{
namespace {
// kListAliasOnly is never the kind of a list: those types take their alias only.
enum KoltaListKind { kListAliasOnly = -1, kListNone, kListDouble, kListInt4, kListUInt4, kListString, kListBool };

KoltaListKind KoltaListElements(PyObject* o) {
  if (!PyList_Check(o) && !PyTuple_Check(o)) return kListNone;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(o);
  PyObject** items = PySequence_Fast_ITEMS(o);
  if (n == 0) return kListDouble;
  bool bools = true, strs = true, ints = true, numbers = true, int4 = true, uint4 = true;
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyTypeObject* t = Py_TYPE(items[i]);
    bools = bools && t == &PyBool_Type;
    strs = strs && t == &PyUnicode_Type;
    const bool isInt = t == &PyLong_Type;
    ints = ints && isInt;
    numbers = numbers && (isInt || t == &PyFloat_Type);
    if (isInt && (int4 || uint4)) {
      int overflow = 0;
      const long long v = PyLong_AsLongLongAndOverflow(items[i], &overflow);
      if (overflow != 0) {
        int4 = uint4 = false;
      } else {
        int4 = int4 && v >= INT32_MIN && v <= INT32_MAX;
        uint4 = uint4 && v >= 0 && v <= static_cast<long long>(UINT32_MAX);
      }
    }
  }
  if (bools) return kListBool;
  if (strs) return kListString;
  if (ints && int4) return kListInt4;
  if (ints && uint4) return kListUInt4;
  return numbers ? kListDouble : kListNone;
}
}  // namespace
%}
// A raw array knows its length and its holder (RawArrayTable): a count past
// its end, a second DeleteArray, or a pointer not made by VectorToArray
// raises instead of reaching memory.
%define KOLTA_VECTORTOOL_TYPE(T, NAME, KIND, PRECEDENCE)
%typemap(typecheck, precedence=PRECEDENCE) std::vector<T> v {
  $1 = SWIG_Python_GetSwigThis($input)
           ? SWIG_IsOK(SWIG_ConvertPtr($input, 0, $descriptor(std::vector<T>*), SWIG_POINTER_NO_NULL))
           : KoltaListElements($input) == KIND;
}
// The count is taken before the call, which may move the vector away.
%typemap(check) std::vector<T> v (size_t count = 0) {
  count = (*&$1).size();
}
%typemap(argout) std::vector<T> v {
  void* kolta_made = 0;
  if (SWIG_IsOK(SWIG_ConvertPtr($result, &kolta_made, $descriptor(T*), 0)))
    RawArrayTable::Made(kolta_made, count$argnum, RawArrayTable::kScript);
}
%newobject VectorTool::MakeVector ## NAME ## P;
%exception VectorTool::ArrayToVector ## NAME {
  if (!KoltaRawReadable(arg2, static_cast<size_t>(arg3), "VectorTool::ArrayToVector" #NAME)) SWIG_fail;
  KOLTA_GUARDED_ACTION
}
%exception VectorTool::DeleteArray ## NAME {
  if (!KoltaRawRelease(arg2, "VectorTool::DeleteArray" #NAME)) SWIG_fail;
  KOLTA_GUARDED_ACTION
}
%extend VectorTool {
  std::vector<T> ArrayToVector ## NAME(const T* p, UInt4 size) { return $self->ArrayToVector(p, size); }
  T* VectorToArray ## NAME(std::vector<T> v) { return $self->VectorToArray(std::move(v)); }
  void DeleteArray ## NAME(T* p) { delete[] p; }
  void DeleteArray(T* p) { delete[] p; }
}
%enddef
%exception VectorTool::ArrayToVector {
  if (!KoltaRawReadable(arg2, static_cast<size_t>(arg3), "VectorTool::ArrayToVector")) SWIG_fail;
  KOLTA_GUARDED_ACTION
}
%exception VectorTool::DeleteArray {
  if (!KoltaRawRelease(arg2, "VectorTool::DeleteArray")) SWIG_fail;
  KOLTA_GUARDED_ACTION
}
KOLTA_VECTORTOOL_TYPE(Double, Double, kListDouble, 171)
KOLTA_VECTORTOOL_TYPE(Float, Float, kListAliasOnly, 172)
KOLTA_VECTORTOOL_TYPE(Int4, Int4, kListInt4, 173)
KOLTA_VECTORTOOL_TYPE(UInt4, UInt4, kListUInt4, 174)
KOLTA_VECTORTOOL_TYPE(Int2, Int2, kListAliasOnly, 175)
KOLTA_VECTORTOOL_TYPE(UInt2, UInt2, kListAliasOnly, 176)
KOLTA_VECTORTOOL_TYPE(std::string, String, kListString, 177)
KOLTA_VECTORTOOL_TYPE(Bool, Bool, kListBool, 178)
%include "core/VectorTool.hh"
%clear std::vector<Double> v;
%clear std::vector<Float> v;
%clear std::vector<Int4> v;
%clear std::vector<UInt4> v;
%clear std::vector<Int2> v;
%clear std::vector<UInt2> v;
%clear std::vector<std::string> v;
%clear std::vector<Bool> v;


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
%{
#include "core/SearchInHeader.hh"
#include "core/TwoDimElementContainer.hh"
#include "core/ElementContainerAppendError.hh"
%}

// The search borrows its target: the proxy keeps it alive until another
// target is set or Initialize drops it.
KOLTA_KEEPS(SearchInHeader::SearchInHeader, target)
KOLTA_KEEPS(SearchInHeader::SetTarget, target)
KOLTA_RELEASES(SearchInHeader::Initialize, target)
%include "core/SearchInHeader.hh"

// Two-dimensional container: lent spectra and header keep it alive; the
// packed form comes back as a tuple of spectra and goes in as a
// VecElementContainer (a list or tuple of spectra passes too).
%template(VecElementContainer) std::vector<ElementContainer>;
KOLTA_CLASS_VECTOR_RESULT(ElementContainer)
%ignore TwoDimElementContainer::operator=;
%rename(__call__) TwoDimElementContainer::operator();
%include "core/TwoDimElementContainer.hh"

// Arithmetic operators of arrays and matrices with a number or a (value,
// error) pair: +, * and ** give new objects, +=, *= and **= change the
// object in place. Another array or matrix goes to the element-wise form.
%define KOLTA_NUMBER_OPERATORS(CLASS)
%extend CLASS {
%pythoncode %{
def __add__(self, other):
    if isinstance(other, (int, float, tuple, PairDouble)):
        return self.Plus(other)
    return self._list_operator(0, other)
def __radd__(self, other):
    if isinstance(other, (int, float, tuple, PairDouble)):
        return self.Plus(other)
    return NotImplemented
def __mul__(self, other):
    if isinstance(other, (int, float, tuple, PairDouble)):
        return self.Mul(other)
    return self._list_operator(2, other)
def __rmul__(self, other):
    if isinstance(other, (int, float, tuple, PairDouble)):
        return self.Mul(other)
    return NotImplemented
def __pow__(self, other):
    if isinstance(other, (int, float)):
        return self.Pow(other)
    return NotImplemented
def __iadd__(self, other):
    if isinstance(other, (int, float, tuple, PairDouble)):
        return self.PlusMySelf(other)
    return self._list_operator(0, other, True)
def __imul__(self, other):
    if isinstance(other, (int, float, tuple, PairDouble)):
        return self.MulMySelf(other)
    return self._list_operator(2, other, True)
def __ipow__(self, other):
    if isinstance(other, (int, float)):
        return self.PowMySelf(other)
    return NotImplemented
%}
}
%enddef
KOLTA_NUMBER_OPERATORS(ElementContainerArray)
KOLTA_NUMBER_OPERATORS(ElementContainerMatrix)


// ---- event histogram, plain files --------------------------------------------
%{
#include "core/GslHistogram.hh"
#include "core/NeutronWriteBinaryData.hh"
#include "core/NeutronReadBinaryData.hh"
#include "core/ReadTextFile.hh"
#include "core/ReadWriteTextFile.hh"
#include "core/WriteTextFile.hh"
#include "core/SimpleIOVectorToTextFile.hh"
%}

// A boundary array for GslHistogram: DoubleArray(n), filled by index.
// Modules that import this one see the class but compile none of it.
// Its items are checked against its length, and its storage is known to the
// raw-array table for as long as it lives (cast() hands out that storage).
#ifndef SWIGIMPORTED
%{
typedef double DoubleArray;
%}
typedef struct {} DoubleArray;
%exception DoubleArray::__getitem__ {
  if (!KoltaRawReadable(arg1, static_cast<size_t>(arg2) + 1, "DoubleArray.__getitem__")) SWIG_fail;
  KOLTA_GUARDED_ACTION
}
%exception DoubleArray::__setitem__ {
  if (!KoltaRawReadable(arg1, static_cast<size_t>(arg2) + 1, "DoubleArray.__setitem__")) SWIG_fail;
  KOLTA_GUARDED_ACTION
}
%extend DoubleArray {
  DoubleArray(size_t nelements) {
    double* a = new double[nelements]();
    RawArrayTable::Made(a, nelements, RawArrayTable::kObject);
    return a;
  }
  ~DoubleArray() {
    RawArrayTable::Forget($self);
    delete[] $self;
  }
  double __getitem__(size_t index) { return $self[index]; }
  void __setitem__(size_t index, double value) { $self[index] = value; }
  size_t __len__() {
    const Int8 n = RawArrayTable::Count($self);
    return n < 0 ? 0 : static_cast<size_t>(n);
  }
  double* cast() { return $self; }
  static DoubleArray* frompointer(double* t) { return static_cast<DoubleArray*>(t); }
}
%types(DoubleArray = double);
#endif

// The boundaries are a wrapped pointer (DoubleArray, or any Double*) or a
// VecDouble, whose storage is used as it is: a script must not resize it
// while the histogram lives. The proxy keeps the array alive.
%typemap(in) Double* Bin (void* argp = 0, std::vector<Double>* vec = 0) {
  if (SWIG_IsOK(SWIG_ConvertPtr($input, &argp, $descriptor(Double*), 0))) {
    $1 = static_cast<Double*>(argp);
  } else if (SWIG_IsOK(SWIG_ConvertPtr($input, reinterpret_cast<void**>(&vec), $descriptor(std::vector<Double>*),
                                       SWIG_POINTER_NO_NULL))) {
    $1 = vec->empty() ? 0 : vec->data();
  } else {
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname', the boundaries must be a DoubleArray or a VecDouble");
  }
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER) Double* Bin {
  void* p = 0;
  $1 = SWIG_IsOK(SWIG_ConvertPtr($input, &p, $descriptor(Double*), 0)) ||
       SWIG_IsOK(SWIG_ConvertPtr($input, &p, $descriptor(std::vector<Double>*), SWIG_POINTER_NO_NULL));
}
// A raw array's length comes from the raw-array table.
%inline %{
Int8 _KoltaRawCount(Double* p) { return RawArrayTable::Count(p); }
%}
%pythoncode %{
def _kolta_bins_hold(Bin, Size, call):
    if Bin is None:
        return
    n = len(Bin) if hasattr(Bin, "__len__") else _KoltaRawCount(Bin)
    if n < 0:
        raise ValueError(call + ": the boundaries are not a live array made by VectorToArray or DoubleArray")
    if Size > n:
        raise ValueError(call + ": Size is larger than the boundary array")
%}
%pythonprepend GslHistogram::GslHistogram %{
    _kolta_bins_hold(Bin, Size, "GslHistogram")
%}
KOLTA_KEEPS(GslHistogram::GslHistogram, bins)
%pythonprepend GslHistogram::Set %{
    _kolta_bins_hold(Bin, Size, "GslHistogram.Set")
%}
KOLTA_KEEPS(GslHistogram::Set, bins)

// Filling from a vector releases the interpreter lock, so script threads
// can fill their own copies (ThNum) of one histogram at the same time.
%feature("compactdefaultargs") GslHistogram::Increment;
%define KOLTA_FILL_WITHOUT_GIL(T)
%exception GslHistogram::Increment(const std::vector<T>&, UInt4) {
  KOLTA_BUSY_SHARED("$symname");
  PyThreadState* kolta_save = PyEval_SaveThread();
  try {
    $action
  } catch (...) {
    PyEval_RestoreThread(kolta_save);
    SWIG_exception(SWIG_RuntimeError, "unknown C++ exception");
  }
  PyEval_RestoreThread(kolta_save);
}
%enddef
KOLTA_FILL_WITHOUT_GIL(Double)
KOLTA_FILL_WITHOUT_GIL(Int4)
// Threads fill their own copies of one histogram together (shared marks).
%exception GslHistogram::Increment(PyObject*, UInt4) {
  KOLTA_BUSY_SHARED("$symname");
  $action
}
// A Python list (or tuple) of numbers reaches the vector form its items
// suit: ints only the Int4 form, floats or a mix the Double form. Wrong
// items and other objects get the list converter's report and count nothing.
%extend GslHistogram {
  void Increment(PyObject* x, UInt4 ThNum = 0) {
    PyObject* list = PyTuple_Check(x) ? PySequence_List(x) : (Py_INCREF(x), x);
    if (list == NULL) {
      PyErr_Clear();
      return;
    }
    CppToPython conv;
    std::vector<Int4> ints;
    std::vector<Double> values;
    if (PyList_Check(list)) ints = conv.ListToInt4Vector(list);
    const bool allInt4 = PyList_Check(list) && static_cast<Py_ssize_t>(ints.size()) == PyList_GET_SIZE(list);
    if (!allInt4) values = conv.ListToDoubleVector(list);
    Py_DECREF(list);
    PyThreadState* save = PyEval_SaveThread();
    if (allInt4)
      $self->Increment(ints, ThNum);
    else
      $self->Increment(values, ThNum);
    PyEval_RestoreThread(save);
  }
}

// One copy's GSL record, lent: its bin count is readable from a script.
%nodefaultctor gsl_histogram;
%nodefaultdtor gsl_histogram;
%immutable;
struct gsl_histogram {
    size_t n;
};
%mutable;
%include "core/GslHistogram.hh"
%clear Double* Bin;

// Raw binary arrays: scripts write vectors; raw memory stays in C++.
%ignore NeutronWriteBinaryData::Write(T*, UInt4, std::string);
%ignore NeutronReadBinaryData::ReadData(std::string, T*&);
// The block forms read into and write from raw memory: C++ only.
%ignore NeutronWriteBinaryData::Write(const std::vector<Block>&, std::string);
%ignore NeutronReadBinaryData::ReadData(std::string, const std::vector<Block>&);
%ignore NeutronReadBinaryData::ReadData(std::string, const std::vector<Target>&);
%include "core/NeutronWriteBinaryData.hh"
%include "core/NeutronReadBinaryData.hh"
%template(NeutronWriteBinaryDataDouble) NeutronWriteBinaryData<Double>;
%template(NeutronWriteBinaryDataUInt4) NeutronWriteBinaryData<UInt4>;
%template(NeutronReadBinaryDataDouble) NeutronReadBinaryData<Double>;

%include "core/ReadTextFile.hh"
%include "core/ReadWriteTextFile.hh"
%include "core/WriteTextFile.hh"
%include "core/SimpleIOVectorToTextFile.hh"



// ---- strings -------------------------------------------------------------------
%{
#include "core/StringTools.hh"
#include "core/SplitString.hh"
%}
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
KOLTA_KEEPS_MORE(OperatorBase::SetInputP, inputs)
KOLTA_RELEASES(OperatorBase::Clear, inputs)
KOLTA_KEEPS(ManipulatorBase::SetTarget, target)
KOLTA_RELEASES(ManipulatorBase::Clear, target)
%newobject ManipulatorBase::Duplicate;
%include "core/OperatorBase.hh"
%include "core/ManipulatorBase.hh"

%template(OperatorBaseDoubleVectorDoubleVector) OperatorBase<std::vector<Double>, std::vector<Double> >;

// The other operator and manipulator instances, and the error appending
// built on the spectrum manipulator (it needs its base declared first).
%template(OperatorBaseElementContainerElementContainer) OperatorBase<ElementContainer, ElementContainer>;
%template(OperatorBaseElementContainerDoubleVector) OperatorBase<ElementContainer, std::vector<Double> >;
%template(OperatorBaseElementContainerMatrixElementContainerArray) OperatorBase<ElementContainerMatrix, ElementContainerArray>;
%template(OperatorBaseMatrixContainer) OperatorBase<ElementContainerMatrix, ElementContainer>;
%template(OperaterBaseElementContainerArrayElementContainerArray) OperatorBase<ElementContainerArray, ElementContainerArray>;
%template(OperaterBaseElementContainerMatrixElementContainerMatrix) OperatorBase<ElementContainerMatrix, ElementContainerMatrix>;
%template(ManipulatorBaseElementContainer) ManipulatorBase<ElementContainer>;
%template(ManipulatorBaseElementContainerArray) ManipulatorBase<ElementContainerArray>;
%template(ManipulatorBaseElementContainerMatrix) ManipulatorBase<ElementContainerMatrix>;
KOLTA_KEEPS(ElementContainerAppendError::Append, target)
%include "core/ElementContainerAppendError.hh"



// ---- NeXus container layouts and direct HDF5 files ----
// The writer's extensions are emitted with the writer's class, before the
// header code below; the helper is declared ahead of them.
%insert("runtime") %{
#include <string>
class WriteNeXusFile;
namespace kolta_layout {
template <class T>
void WriteMany(WriteNeXusFile& w, const std::string& Name, PyObject* obj, swig_type_info* type, const char* method);
}
%}
%{
#include "core/NeXusFileIO.hh"
#include "core/KoltaDataIO.hh"
#include "core/UInt4ContainerArray.hh"
#include "core/UInt4ContainerMatrix.hh"

namespace kolta_layout {

// A list or tuple of containers is written as a vector of pointers (the
// containers stay the script's), a dict from str to containers as a map.
template <class T>
void WriteMany(WriteNeXusFile& w, const std::string& Name, PyObject* obj, swig_type_info* type, const char* method) {
    static const char* const refused = "(): give a container, a list of containers or a dict from str to containers.";
    if (obj != NULL && PyDict_Check(obj)) {
        std::map<std::string, T> items;
        PyObject* key = NULL;
        PyObject* value = NULL;
        Py_ssize_t pos = 0;
        while (PyDict_Next(obj, &pos, &key, &value)) {
            void* p = NULL;
            const char* text = PyUnicode_Check(key) ? PyUnicode_AsUTF8(key) : NULL;
            if (text == NULL || !SWIG_IsOK(SWIG_ConvertPtr(value, &p, type, 0)) || p == NULL) {
                PyErr_Clear();
                std::cout << "WriteNeXusFile::" << method << refused << std::endl;
                return;
            }
            items.insert(std::make_pair(std::string(text), *static_cast<T*>(p)));
        }
        w.WriteData(Name, items);
        return;
    }
    if (obj != NULL && (PyList_Check(obj) || PyTuple_Check(obj))) {
        std::vector<T*> items;
        const Py_ssize_t n = PySequence_Size(obj);
        for (Py_ssize_t i = 0; i < n; ++i) {
            PyObject* item = PySequence_GetItem(obj, i);
            void* p = NULL;
            const bool ok = item != NULL && SWIG_IsOK(SWIG_ConvertPtr(item, &p, type, 0)) && p != NULL;
            Py_XDECREF(item);
            if (!ok) {
                PyErr_Clear();
                std::cout << "WriteNeXusFile::" << method << refused << std::endl;
                return;
            }
            items.push_back(static_cast<T*>(p));
        }
        w.WriteData(Name, items);
        return;
    }
    std::cout << "WriteNeXusFile::" << method << refused << std::endl;
}

}  // namespace kolta_layout
%}

// One writer name per container type: a container, a list of them or a dict
// from str to them.
%define KOLTA_LAYOUT_WRITER(TYPE)
%extend WriteNeXusFile {
    void Write##TYPE(const std::string& Name, const TYPE& t) { $self->WriteData(Name, t); }
    void Write##TYPE(const std::string& Name, PyObject* t) {
        kolta_layout::WriteMany<TYPE>(*$self, Name, t, SWIGTYPE_p_##TYPE, "Write" #TYPE);
    }
    void WriteData1(const std::string& Name, const TYPE& t) { $self->WriteData1(Name, t); }
}
%enddef
KOLTA_LAYOUT_WRITER(HeaderBase)
KOLTA_LAYOUT_WRITER(ElementContainer)
KOLTA_LAYOUT_WRITER(ElementContainerArray)
KOLTA_LAYOUT_WRITER(ElementContainerMatrix)
KOLTA_LAYOUT_WRITER(UInt4Container)
KOLTA_LAYOUT_WRITER(UInt4ContainerArray)
KOLTA_LAYOUT_WRITER(UInt4ContainerMatrix)

%extend WriteNeXusFile {
    void WriteDataP(const std::string& Name, ElementContainer* t) { $self->WriteDataP(Name, t); }
    void WriteDataP(const std::string& Name, ElementContainerArray* t) { $self->WriteDataP(Name, t); }
    void WriteDataP(const std::string& Name, ElementContainerMatrix* t) { $self->WriteDataP(Name, t); }
    void WriteDataP(const std::string& Name, HeaderBase* t) { $self->WriteDataP(Name, t); }
    void WriteData1(const std::string& Name, const TwoDimElementContainer& t) { $self->WriteData1(Name, t); }
}

%newobject ReadNeXusFile::ReadElementContainerP;
%newobject ReadNeXusFile::ReadElementContainerArrayP;
%newobject ReadNeXusFile::ReadElementContainerMatrixP;
%extend ReadNeXusFile {
    HeaderBase ReadHeaderBase(const std::string& Name) { return $self->ReadHeaderBase(Name); }
    ElementContainer ReadElementContainer(const std::string& Name) { return $self->ReadElementContainer(Name); }
    ElementContainerArray ReadElementContainerArray(const std::string& Name) {
        return $self->ReadElementContainerArray(Name);
    }
    ElementContainerMatrix ReadElementContainerMatrix(const std::string& Name) {
        return $self->ReadElementContainerMatrix(Name);
    }
    UInt4Container ReadUInt4Container(const std::string& Name) { return $self->ReadUInt4Container(Name); }
    UInt4ContainerArray ReadUInt4ContainerArray(const std::string& Name) {
        return $self->ReadUInt4ContainerArray(Name);
    }
    UInt4ContainerMatrix ReadUInt4ContainerMatrix(const std::string& Name) {
        return $self->ReadUInt4ContainerMatrix(Name);
    }
    ElementContainer* ReadElementContainerP(const std::string& Name) { return $self->ReadElementContainerP(Name); }
    ElementContainerArray* ReadElementContainerArrayP(const std::string& Name) {
        return $self->ReadElementContainerArrayP(Name);
    }
    ElementContainerMatrix* ReadElementContainerMatrixP(const std::string& Name) {
        return $self->ReadElementContainerMatrixP(Name);
    }
    TwoDimElementContainer ReadTwoDimElementContainer(const std::string& Name) {
        return $self->ReadTwoDimElementContainer(Name);
    }
}

%newobject NeXusFileIO::ReadElementContainerP;
%newobject NeXusFileIO::ReadElementContainerArrayP;
%newobject NeXusFileIO::ReadElementContainerMatrixP;
%include "core/NeXusFileIO.hh"

%newobject KoltaDataIO::ReadElementContainer;
%newobject KoltaDataIO::ReadElementContainerArray;
%newobject KoltaDataIO::ReadElementContainerMatrix;
%include "core/KoltaDataIO.hh"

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
