/*
 * Keeps named vectors of doubles, each with a unit, and treats three of them as the X, Y and E of
 * a histogram or of point data. The Add forms bring data in; SetKeys then names the three roles
 * and decides from the vector lengths which kind of data they make. Arithmetic, re-binning, sums
 * and dumps find their vectors through those keys, so replacing a vector means saving the keys,
 * removing, adding and calling SetKeys again. A negative E marks a masked bin. Problems are
 * reported on std::cout rather than thrown. Python.h comes first because it may define macros that
 * affect the standard headers.
 */
#include <Python.h>

#include "core/ElementContainer.hh"

#include "core/BinConverter.hh"
#include "core/DoubleBinArrange.hh"
#include "core/KoltaHeader.hh"
#include "core/NeutronReadBinaryData.hh"
#include "core/NeutronWriteBinaryData.hh"
#include "core/SimpleIOVectorToTextFile.hh"
#include "core/SplitString.hh"
#include "core/StringTools.hh"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>

namespace {

// Serves both as the key of an unassigned axis and as the unit of a vector without one. A vector
// stored under this very name could not be used as an axis, because PutAxis and the sums take the
// name to mean that nothing is assigned.
const char* const kNoKey = "None";

void ReportNotFound(const char* operation, const std::string& key) {
    std::cout << operation << std::endl;
    std::cout << key << " is not found in this container." << std::endl;
}

// A null pointer gives an empty vector whatever n says; otherwise p must have n readable elements.
// The range constructor converts them one by one to Double.
template <typename S>
std::vector<Double> Widen(const S* p, UInt4 n) {
    return p == NULL ? std::vector<Double>() : std::vector<Double>(p, p + n);
}

template <typename S>
std::vector<Double> Widen(const std::vector<S>& v) {
    return std::vector<Double>(v.begin(), v.end());
}

// ---- element kernels: one bin (y, e), new values from the old ones ----

struct AddPair {
    // The pair is a value v with its error ev, and independent errors add in quadrature: E = 3
    // with ev = 4 gives 5. Squaring drops the sign of E, so a bin with E = -1 comes out with a
    // positive error.
    Double v, ev;
    void operator()(Double& y, Double& e) const {
        // The old error is read before e is overwritten. The kernels below that change y first
        // keep y0 in the same way, because their error formulas need the value from before the
        // operation.
        Double e0 = e;
        y += v;
        e = std::sqrt(e0 * e0 + ev * ev);
    }
};

// Errors still add when values are subtracted: 10 with error 3 minus the pair (4, 4) gives 6 with
// error 5.
struct SubPair {
    Double v, ev;
    void operator()(Double& y, Double& e) const {
        Double e0 = e;
        y -= v;
        e = std::sqrt(e0 * e0 + ev * ev);
    }
};

// Product rule for independent errors. With y = 10, e = 1 and the pair (2, 0.15) the value is 20
// and the error sqrt(2*2 + 1.5*1.5) = 2.5. Written without relative errors, it needs no division
// and holds for a zero value too.
struct MulPair {
    Double v, ev;
    void operator()(Double& y, Double& e) const {
        Double y0 = y, e0 = e;
        y = y0 * v;
        e = std::sqrt((e0 * v) * (e0 * v) + (y0 * ev) * (y0 * ev));
    }
};

// The product rule's root divided by v squared: y = 10, e = 1 and the pair (2, 0.15) give 5 with
// error 2.5 / 4 = 0.625. A finite result needs v other than 0; a zero divisor gets its own
// treatment only in the spectrum kernels, such as DivBins.
struct DivPair {
    Double v, ev;
    void operator()(Double& y, Double& e) const {
        Double y0 = y, e0 = e;
        y = y0 / v;
        e = std::sqrt((e0 * v) * (e0 * v) + (y0 * ev) * (y0 * ev)) / (v * v);
    }
};

// A plain number shifts Y and takes the magnitude of E, as the pair (v, 0).
struct ShiftByNumber {
    Double v;
    void operator()(Double& y, Double& e) const {
        y += v;
        // A masked bin with E = -1 therefore comes out with E = 1. PlusMySelf is the way to shift
        // Y and leave E as it is.
        e = std::fabs(e);
    }
};

// Scaling keeps the sign of E, so masked bins stay masked.
struct ScaleByNumber {
    // The two factors are separate because E must be scaled by a magnitude. With factor -2 used
    // for both, an error of 0.5 would become -1 and read as a mask; MulMySelf passes |d| here,
    // which gives 1.
    Double factor, errorFactor;
    void operator()(Double& y, Double& e) const {
        y *= factor;
        e *= errorFactor;
    }
};

// Dividing E by |v| keeps its sign: with v = -2, Y = 6 becomes -3, an error of 1 becomes 0.5 and a
// masked -1 becomes -0.5, still masked.
struct DivideByNumber {
    Double v;
    void operator()(Double& y, Double& e) const {
        y /= v;
        e /= std::fabs(v);
    }
};

// First-order error propagation: the derivative d * y^(d-1) times the old error. For y = 3, e =
// 0.1 and d = 2 the result is 9 with error 0.6. The magnitude is taken, so the sign of a masked
// error is lost. A negative y with a fractional d gives NaN, as std::pow does.
struct PowKernel {
    Double d;
    void operator()(Double& y, Double& e) const {
        Double y0 = y, e0 = e;
        y = std::pow(y0, d);
        e = std::fabs(d * std::pow(y0, d - 1.0) * e0);
    }
};

}  // namespace

// ---- construction ----

ElementContainer::ElementContainer()
    : Header(&_header), UnitHeader(&_unitHeader), XKey(kNoKey), YKey(kNoKey), EKey(kNoKey),
      HistFlag(true), safesum(false) {}

// The given header is copied into the object, and both header pointers are aimed at the object's
// own members.
ElementContainer::ElementContainer(const HeaderBase& header)
    : _header(header), Header(&_header), UnitHeader(&_unitHeader), XKey(kNoKey), YKey(kNoKey), EKey(kNoKey),
      HistFlag(true), safesum(false) {}

// Header and UnitHeader must point at this object's members. Copying the pointers of ob would make
// both containers share one header and leave this one dangling once ob is destroyed.
ElementContainer::ElementContainer(const ElementContainer& ob)
    : ElementContainerData(ob.ElementContainerData), _header(*ob.Header), _unitHeader(*ob.UnitHeader),
      Header(&_header), UnitHeader(&_unitHeader), XKey(ob.XKey), YKey(ob.YKey), EKey(ob.EKey),
      HistFlag(ob.HistFlag), safesum(ob.safesum) {}

// Assigns through the header pointers and leaves the pointers themselves alone, so they keep
// pointing at this object's members. Keys, HistFlag and safesum travel with the vectors because
// they describe them.
ElementContainer& ElementContainer::operator=(const ElementContainer& ob) {
    if (this == &ob) return *this;
    *Header = *ob.Header;
    *UnitHeader = *ob.UnitHeader;
    ElementContainerData = ob.ElementContainerData;
    XKey = ob.XKey;
    YKey = ob.YKey;
    EKey = ob.EKey;
    HistFlag = ob.HistFlag;
    safesum = ob.safesum;
    return *this;
}

// Nothing is deleted here: the header pointers refer to members, which are destroyed with the
// object.
ElementContainer::~ElementContainer() {}

// ---- adding ----

Bool ElementContainer::_RefuseStored(const std::string& Key) const {
    // True tells the caller to stop. The Add forms ask this before converting anything, so a taken
    // key leaves the stored vector and its unit as they were and costs no conversion.
    if (!ElementContainerData.CheckKey(Key)) return false;
    std::cout << "\"" << Key << "\"" << " has been installed in this container." << std::endl;
    std::cout << "Please choose another Key." << std::endl;
    return true;
}

// A vector and its unit go in under the same key; Remove takes both out again, which keeps the
// store and the unit header in step.
void ElementContainer::_Add(const std::string& Key, const std::vector<Double>& value, const std::string& Unit) {
    ElementContainerData.Append(Key, value);
    UnitHeader->Add(Key, Unit);
}

// The vector's memory goes into the store as it is: a matrix fill of 10^5
// spectra saves an allocation and a copy per vector.
void ElementContainer::_Add(const std::string& Key, std::vector<Double>&& value, const std::string& Unit) {
    if (ElementContainerData.CheckKey(Key)) {
        ElementContainerData.Append(Key, value);  // refused with its message
    } else {
        // The entry has to exist before PutPointer can find it, so an empty vector is stored first
        // and then swapped with the argument. The stored entry ends up owning the buffer.
        ElementContainerData.Append(Key, std::vector<Double>());
        ElementContainerData.PutPointer(Key)->swap(value);
    }
    UnitHeader->Add(Key, Unit);
}

// The argument is already this function's own copy, so its buffer can be handed on without
// touching the caller's vector.
void ElementContainer::Add(std::string Key, std::vector<Double> value, std::string Unit) {
    if (_RefuseStored(Key)) return;
    _Add(Key, std::move(value), Unit);
}

// The forms for other element types differ only in the conversion to Double, which happens after
// the key has been checked.
void ElementContainer::Add(std::string Key, std::vector<Float> value, std::string Unit) {
    if (_RefuseStored(Key)) return;
    _Add(Key, Widen(value), Unit);
}

void ElementContainer::Add(std::string Key, std::vector<UInt4> value, std::string Unit) {
    if (_RefuseStored(Key)) return;
    _Add(Key, Widen(value), Unit);
}

void ElementContainer::Add(std::string Key, std::vector<UInt2> value, std::string Unit) {
    if (_RefuseStored(Key)) return;
    _Add(Key, Widen(value), Unit);
}

// In the pointer forms a null pointer stores an empty vector under Key, because Widen returns one;
// the list form below refuses an empty result instead.
void ElementContainer::Add(std::string Key, const Double* value, UInt4 size, std::string Unit) {
    if (_RefuseStored(Key)) return;
    _Add(Key, Widen(value, size), Unit);
}

void ElementContainer::Add(std::string Key, const Float* value, UInt4 size, std::string Unit) {
    if (_RefuseStored(Key)) return;
    _Add(Key, Widen(value, size), Unit);
}

void ElementContainer::Add(std::string Key, const UInt4* value, UInt4 size, std::string Unit) {
    if (_RefuseStored(Key)) return;
    _Add(Key, Widen(value, size), Unit);
}

void ElementContainer::Add(std::string Key, const UInt2* value, UInt4 size, std::string Unit) {
    if (_RefuseStored(Key)) return;
    _Add(Key, Widen(value, size), Unit);
}

// An empty vector is taken as a failed conversion, so an empty Python list is refused with the
// same message as a list that is not numeric. The conversion talks to the interpreter, so the
// calling thread must hold the GIL.
void ElementContainer::Add(std::string Key, PyObject* value, std::string Unit) {
    if (_RefuseStored(Key)) return;
    std::vector<Double> v = __gCppToPython.ListToDoubleVector(value);
    if (v.empty()) {
        std::cout << "ElementContainer::Add(std::string,PyObject*)" << std::endl;
        std::cout << Key << " cannnot convert into vector<Double>." << std::endl;
        std::cout << "Is the type of each element number ?" << std::endl;
        return;
    }
    _Add(Key, std::move(v), Unit);
}

// Fills the vector with its own indices: Size 4 stores 0, 1, 2, 3, and Size 0 stores an empty
// vector. The key is not tested here; the moving form of _Add does that.
void ElementContainer::AddBlankVector(std::string Key, UInt4 Size, std::string Unit) {
    std::vector<Double> v(Size);
    for (UInt4 i = 0; i < Size; ++i) v[i] = static_cast<Double>(i);
    _Add(Key, std::move(v), Unit);
}

// ---- keys ----

Bool ElementContainer::SetKeys(std::string X, std::string Y, std::string E) {
    // Either assigns the three keys together or changes nothing. The lengths decide the kind of
    // data: 5, 5, 5 for X, Y, E is point data, 5, 4, 4 is a histogram with four bins, and other
    // combinations are refused.
    static const char* const name = "ElementContainer::SetKeys(std::string,std::string,std::string)";
    for (const std::string* k : {&X, &Y, &E}) {
        if (!ElementContainerData.CheckKey(*k)) {
            std::cout << name << std::endl;
            std::cout << "The key of " << *k << " cannot be found in this container." << std::endl;
            return false;
        }
    }
    size_t nx = ElementContainerData.Size(X), ny = ElementContainerData.Size(Y), ne = ElementContainerData.Size(E);
    // Point data passes this test as well, so a single point is refused just like a single
    // boundary.
    if (nx < 2) {
        std::cout << name << std::endl;
        std::cout << "Because the size of the vector named as " << X << " is zero or one. "
                  << "A histogram cannot be defined." << std::endl;
        return false;
    }
    Bool hist;
    if (nx == ny && nx == ne) {
        hist = false;
    } else if (nx == ny + 1) {
        if (nx != ne + 1) {
            std::cout << name << std::endl;
            std::cout << "The size of E-vector is wrong." << std::endl;
            return false;
        }
        hist = true;
    } else {
        std::cout << name << std::endl;
        std::cout << "The size of Y-vector is wrong." << std::endl;
        return false;
    }
    // Reached only when the checks have passed, so a refused call leaves the former keys and
    // HistFlag in force. The lengths are not watched afterwards: AppendValue can change them
    // without a new check, which is why the computing methods compare sizes again.
    XKey = X;
    YKey = Y;
    EKey = E;
    HistFlag = hist;
    return true;
}

// A vector without a unit entry gives an empty text here, while PutUnit answers "NoKey" for the
// same case. Copies, dumps and re-binning use this form so that the marker does not end up as a
// unit.
std::string ElementContainer::_UnitText(const std::string& Key) const {
    return UnitHeader->CheckKey(Key) ? UnitHeader->PutString(Key) : std::string();
}

// OldKey must be stored and NewKey free; otherwise false is returned and nothing has changed.
Bool ElementContainer::RenameKey(std::string OldKey, std::string NewKey) {
    if (!ElementContainerData.CheckKey(OldKey) || ElementContainerData.CheckKey(NewKey)) return false;
    // The unit is read under the old name before that entry is erased.
    UnitHeader->Add(NewKey, _UnitText(OldKey));
    // The old unit entry goes with its vector, so a later Add of OldKey gets
    // its own unit.
    if (UnitHeader->CheckKey(OldKey)) UnitHeader->Erase(OldKey);
    // The vector has to exist under the new name before the role changes below, because SetKeys
    // looks up the keys it is given and refuses a missing one.
    ElementContainerData.Copy(OldKey, NewKey);
    ElementContainerData.Erase(OldKey);
    // Puts the new name into the role the old one held. Going through SetKeys repeats the length
    // check and sets HistFlag again.
    if (XKey != kNoKey && XKey == OldKey) SetKeys(NewKey, YKey, EKey);
    if (YKey != kNoKey && YKey == OldKey) SetKeys(XKey, NewKey, EKey);
    if (EKey != kNoKey && EKey == OldKey) SetKeys(XKey, YKey, NewKey);
    return true;
}

// ---- removing and replacing ----

void ElementContainer::Remove(std::string Key) {
    // A missing key is only reported; vectors, units and roles stay as they are.
    if (!ElementContainerData.CheckKey(Key)) {
        ReportNotFound("ElementContainer::Remove(std::string)", Key);
        return;
    }
    ElementContainerData.Erase(Key);
    UnitHeader->Erase(Key);
    // Losing one of the three vectors unassigns all three roles, since a histogram cannot be
    // computed from two. Code that swaps an X, Y or E vector must therefore save the three names
    // first and call SetKeys at the end, as _Combine, _Masked and HistToScat do.
    if (Key == XKey || Key == YKey || Key == EKey) {
        XKey = YKey = EKey = kNoKey;
        HistFlag = true;
    }
}

// The new vector gets the unit "None" in place of the old unit. If Key was X, Y or E, the Remove
// inside unassigns all three roles, and the caller has to set them again.
void ElementContainer::Replace(std::string Key, const std::vector<Double>& value) {
    if (!ElementContainerData.CheckKey(Key)) {
        ReportNotFound("ElementContainer::Replace(std::string,std::vector<Double>)", Key);
        return;
    }
    std::vector<Double> copy(value);  // value may be the vector being removed
    Remove(Key);
    Add(Key, copy, kNoKey);
}

void ElementContainer::Replace(std::string Key, PyObject* value) {
    if (!ElementContainerData.CheckKey(Key)) {
        ReportNotFound("ElementContainer::Replace(std::string,PyObject*)", Key);
        return;
    }
    // Converted before anything is removed: a list that does not convert
    // leaves the old vector in place.
    std::vector<Double> v = __gCppToPython.ListToDoubleVector(value);
    // As in the list form of Add, an empty list counts as one that did not convert.
    if (v.empty()) {
        std::cout << "ElementContainer::Add(std::string,PyObject*)" << std::endl;
        std::cout << Key << " cannnot convert into vector<Double>." << std::endl;
        std::cout << "Is the type of each element number ?" << std::endl;
        return;
    }
    Remove(Key);
    Add(Key, v, kNoKey);
}

// ---- reading ----

namespace {

// An unassigned axis is answered here, with a report naming it, before the store is asked. The
// result is a copy, so it stays usable after the stored vector is removed or replaced.
std::vector<Double> PutAxis(const StlMapDouble& store, const std::string& key, const char* name, const char* axis) {
    if (key == kNoKey) {
        std::cout << "ElementContainer::" << name << "()" << std::endl;
        std::cout << "The " << axis << "-key is not assigned." << std::endl;
        std::cout << "Returns a blanc std::vector." << std::endl;
        return std::vector<Double>();
    }
    return store.ref(key);
}

}  // namespace

std::vector<Double> ElementContainer::PutX() const { return PutAxis(ElementContainerData, XKey, "PutX", "X"); }
std::vector<Double> ElementContainer::PutY() const { return PutAxis(ElementContainerData, YKey, "PutY", "Y"); }
std::vector<Double> ElementContainer::PutE() const { return PutAxis(ElementContainerData, EKey, "PutE", "E"); }

std::vector<Double> ElementContainer::Put(std::string Key) const { return ElementContainerData.ref(Key); }

// An index without a vector gives an empty result and no report from here.
std::vector<Double> ElementContainer::Put(UInt4 IndexNumber) const {
    const std::vector<Double>* p = ElementContainerData.PutPointer(IndexNumber);
    return p == NULL ? std::vector<Double>() : *p;
}

Double ElementContainer::Put(std::string Key, UInt4 Index) const {
    const std::vector<Double>& v = ElementContainerData.ref(Key);
    if (Index >= v.size()) {
        // The index message is printed only for a stored key. A missing key yields an empty vector
        // from ref, and blaming the index would mislead.
        if (ElementContainerData.CheckKey(Key)) {
            std::cout << "ElementContainer::Put(std::string,UInt4)" << std::endl;
            std::cout << " The argument, index, is too large." << std::endl;
        }
        // The caller cannot tell this 0 from a stored 0, so an index that may be out of range
        // should be checked against the size first.
        return 0.0;
    }
    return v[Index];
}

Double ElementContainer::Find(std::string Key, UInt4 Index) const { return Put(Key, Index); }

PyObject* ElementContainer::PutList(std::string Key) const {
    // Straight from the stored vector; a missing key gets the store's report
    // and an empty list.
    const std::vector<Double>& v = ElementContainerData.ref(Key);
    // The caller owns the new list. It holds its own numbers, so later changes to the vector do
    // not show in it.
    return CppToPython::DoublesToList(v.data(), v.size());
}

// Returns 0 both for an index without a vector and for a stored empty vector.
UInt4 ElementContainer::PutSize(UInt4 IndexNumber) const {
    const std::vector<Double>* p = ElementContainerData.PutPointer(IndexNumber);
    return p == NULL ? 0 : static_cast<UInt4>(p->size());
}

std::string ElementContainer::PutName(UInt4 IndexNumber) const {
    // The bound must be tested first, because operator[] on the key list does not check it. The
    // answer for a bad index is "None".
    if (IndexNumber >= ElementContainerData.Size()) {
        std::cout << "ElementContainer::PutName(UInt4)" << std::endl;
        std::cout << "The argument is too large." << std::endl;
        return kNoKey;
    }
    return ElementContainerData.PutKeyList()[IndexNumber];
}

// Turns n + 1 boundaries into n centres: 0, 2, 6 gives 1, 4.
std::vector<Double> ElementContainer::ReduceColumn(std::string Key) const {
    if (!ElementContainerData.CheckKey(Key)) {
        ReportNotFound("ElementContainer::ReduceColumn(std::string)", Key);
        return std::vector<Double>();
    }
    const std::vector<Double>& v = ElementContainerData.ref(Key);
    std::vector<Double> mid;
    // Fewer than two values have no midpoint, and for an empty vector size() - 1 would wrap round
    // to a huge count in the resize below.
    if (v.size() < 2) return mid;
    mid.resize(v.size() - 1);
    for (size_t i = 0; i + 1 < v.size(); ++i) mid[i] = (v[i] + v[i + 1]) * 0.5;
    return mid;
}

PyObject* ElementContainer::ReduceColumnList(std::string Key) const {
    return __gCppToPython.VectorDoubleToList(ReduceColumn(Key));
}

// ---- changing values ----

void ElementContainer::AppendValue(std::string Key, const std::vector<Double>& value) {
    if (!ElementContainerData.CheckKey(Key)) {
        ReportNotFound("ElementContainer::AppendValue(std::string,std::vector<Double>)", Key);
        return;
    }
    std::vector<Double>& target = ElementContainerData.ref(Key);
    // Inserting a vector's own range into itself is not allowed, as the growth may move the
    // elements being read. Appending a vector to itself therefore goes through a copy.
    if (&target == &value) {
        std::vector<Double> copy(value);
        target.insert(target.end(), copy.begin(), copy.end());
    } else {
        target.insert(target.end(), value.begin(), value.end());
    }
}

void ElementContainer::AppendValue(std::string Key, Double value) {
    // Unlike the vector form, this one does nothing and prints nothing here when the store has no
    // such vector. Appending to an X, Y or E vector changes its length without a new SetKeys
    // check.
    std::vector<Double>* p = ElementContainerData.PutPointer(Key);
    if (p != NULL) p->push_back(value);
}

// Changes a single existing element. The length stays the same, so the keys and HistFlag remain
// right; an index at or past the end is reported and the vector is not extended.
void ElementContainer::SetValue(std::string Key, UInt4 Number, Double value) {
    if (!ElementContainerData.CheckKey(Key)) {
        ReportNotFound("ElementContainer::SetValue(std::string,UInt4, Double)", Key);
        return;
    }
    std::vector<Double>& v = ElementContainerData.ref(Key);
    if (Number >= v.size()) {
        std::cout << "ElementContainer::SetValue(std::string,UInt4,Double)" << std::endl;
        std::cout << "The value of \"Number\" is too large to set the value." << std::endl;
        return;
    }
    v[Number] = value;
}

void ElementContainer::Copy(std::string OldKey, std::string NewKey) {
    ElementContainerData.Copy(OldKey, NewKey);
    // Without a source vector there is nothing whose unit could be copied.
    if (!ElementContainerData.CheckKey(OldKey)) return;
    // A source without a unit entry gives its copy an empty unit. The X, Y and E roles do not move
    // to the copy.
    UnitHeader->Add(NewKey, _UnitText(OldKey));
}

// ---- units and header ----

std::string ElementContainer::PutUnit(std::string Key) const {
    return UnitHeader->CheckKey(Key) ? UnitHeader->PutString(Key) : std::string("NoKey");
}

// Only an existing entry can be changed; new entries are made together with their vectors by _Add.
void ElementContainer::SetUnit(std::string Key, std::string NewUnit) {
    if (!UnitHeader->CheckKey(Key)) {
        std::cout << Key << " cannot be found in this container." << std::endl;
        return;
    }
    UnitHeader->OverWrite(Key, NewUnit);
}

// Both headers are refilled where they are rather than replaced, so a
// pointer lent by PutHeaderPointer or PutUnitHeaderPointer stays valid for as
// long as the container lives. Assignment copies every store and the key
// table, which leaves the same contents as a fresh copy would.
void ElementContainer::InputUnitHeader(const HeaderBase& uHeader) {
    *UnitHeader = uHeader;
    // The incoming header may lack units for vectors already stored. They get "None", so that
    // SetUnit finds an entry to overwrite.
    for (const std::string& key : ElementContainerData.PutKeyList()) {
        if (!UnitHeader->CheckKey(key)) UnitHeader->Add(key, std::string(kNoKey));
    }
}

void ElementContainer::InputHeader(const HeaderBase& header) { *Header = header; }

// ---- arithmetic with a pair or a number ----

template <typename Kernel>
void ElementContainer::_EachBin(Kernel kernel) {
    // Unassigned or vanished keys leave nothing to change; no vector is made.
    std::vector<Double>* y = ElementContainerData.CheckKey(YKey) ? &ElementContainerData.ref(YKey) : NULL;
    std::vector<Double>* e = ElementContainerData.CheckKey(EKey) ? &ElementContainerData.ref(EKey) : NULL;
    if (y == NULL || e == NULL) return;
    // With unequal lengths only the common part is changed and the rest of the longer vector keeps
    // its values. The raw pointers stay valid because the kernels change values, not lengths.
    size_t n = std::min(y->size(), e->size());
    Double* py = y->data();
    Double* pe = e->data();
    for (size_t i = 0; i < n; ++i) kernel(py[i], pe[i]);
}

// In the pair forms, first is the value and second its error, and the braces fill the kernel's v
// and ev in that order. Only Y and E change; X, the units and the header stay.
ElementContainer& ElementContainer::operator+=(const std::pair<Double, Double>& v) {
    _EachBin(AddPair{v.first, v.second});
    return *this;
}

ElementContainer& ElementContainer::operator-=(const std::pair<Double, Double>& v) {
    _EachBin(SubPair{v.first, v.second});
    return *this;
}

ElementContainer& ElementContainer::operator*=(const std::pair<Double, Double>& v) {
    _EachBin(MulPair{v.first, v.second});
    return *this;
}

ElementContainer& ElementContainer::operator/=(const std::pair<Double, Double>& v) {
    _EachBin(DivPair{v.first, v.second});
    return *this;
}

ElementContainer& ElementContainer::operator+=(Double v) {
    _EachBin(ShiftByNumber{v});
    return *this;
}

// Subtracting v is adding -v. The sign of the number has no part in the error, since ShiftByNumber
// takes |E| alone.
ElementContainer& ElementContainer::operator-=(Double v) {
    _EachBin(ShiftByNumber{-v});
    return *this;
}

// Not the same as multiplying by the pair (v, 0): that form squares E and loses the sign of a
// masked bin, while MulMySelf keeps it.
ElementContainer& ElementContainer::operator*=(Double v) { return MulMySelf(v); }

ElementContainer& ElementContainer::operator/=(Double v) {
    _EachBin(DivideByNumber{v});
    return *this;
}

// The forms that return a new container copy this one whole, with its further vectors, units and
// headers, and apply the compound operator to the copy. This container is not changed.
ElementContainer ElementContainer::operator+(const std::pair<Double, Double>& v) const {
    ElementContainer r(*this);
    r += v;
    return r;
}

ElementContainer ElementContainer::operator-(const std::pair<Double, Double>& v) const {
    ElementContainer r(*this);
    r -= v;
    return r;
}

ElementContainer ElementContainer::operator*(const std::pair<Double, Double>& v) const {
    ElementContainer r(*this);
    r *= v;
    return r;
}

ElementContainer ElementContainer::operator/(const std::pair<Double, Double>& v) const {
    ElementContainer r(*this);
    r /= v;
    return r;
}

ElementContainer ElementContainer::operator+(Double v) const {
    ElementContainer r(*this);
    r += v;
    return r;
}

ElementContainer ElementContainer::operator-(Double v) const {
    ElementContainer r(*this);
    r -= v;
    return r;
}

ElementContainer ElementContainer::operator*(Double v) const {
    ElementContainer r(*this);
    r *= v;
    return r;
}

ElementContainer ElementContainer::operator/(Double v) const {
    ElementContainer r(*this);
    r /= v;
    return r;
}

ElementContainer& ElementContainer::MulMySelf(Double d) {
    _EachBin(ScaleByNumber{d, std::fabs(d)});
    return *this;
}

// Only Y is needed and only Y changes. E keeps its value and sign, so masked bins stay masked,
// unlike with += of a plain number.
ElementContainer& ElementContainer::PlusMySelf(Double d) {
    if (!ElementContainerData.CheckKey(YKey)) return *this;
    for (Double& y : ElementContainerData.ref(YKey)) y += d;
    return *this;
}

ElementContainer& ElementContainer::PowMySelf(Double d) {
    _EachBin(PowKernel{d});
    return *this;
}

ElementContainer ElementContainer::Mul(Double d) const {
    ElementContainer r(*this);
    r.MulMySelf(d);
    return r;
}

ElementContainer ElementContainer::Mul(Double d, Double e) const {
    ElementContainer r(*this);
    r.MulMySelf(d, e);
    return r;
}

ElementContainer ElementContainer::Plus(Double d) const {
    ElementContainer r(*this);
    r.PlusMySelf(d);
    return r;
}

ElementContainer ElementContainer::Plus(Double d, Double e) const {
    ElementContainer r(*this);
    r.PlusMySelf(d, e);
    return r;
}

ElementContainer ElementContainer::Pow(Double d) const {
    ElementContainer r(*this);
    r.PowMySelf(d);
    return r;
}

// ---- arithmetic with another spectrum, masked arithmetic, unit changes
namespace {

// ---- element kernels of spectrum-with-spectrum arithmetic ----
// Point computes one bin of point data, Hist one common bin of two
// histograms; Hist returns true when its error is a fixed value that no mask
// may turn negative.

struct PlusBins {
    // The text goes to ReArrangeUnit, which recognises exactly "+", "-", "*" and "/"; a new kernel
    // needs one of these or its units come out as an error text.
    static constexpr const char* op = "+";
    static void Point(Double y1, Double e1, Double y2, Double e2, Double& y, Double& e) {
        y = y1 + y2;
        e = std::sqrt(e1 * e1 + e2 * e2);
    }
    // Returning false lets _Combine restore the mask that squaring removed. With errors -3 and 4
    // the kernel gives 5, and _Combine turns it into -5.
    static bool Hist(Double y1, Double e1, Double y2, Double e2, Double& y, Double& e) {
        Point(y1, e1, y2, e2, y, e);
        return false;
    }
};

struct SubBins {
    static constexpr const char* op = "-";
    static void Point(Double y1, Double e1, Double y2, Double e2, Double& y, Double& e) {
        y = y1 - y2;
        e = std::sqrt(e1 * e1 + e2 * e2);
    }
    static bool Hist(Double y1, Double e1, Double y2, Double e2, Double& y, Double& e) {
        Point(y1, e1, y2, e2, y, e);
        return false;
    }
};

// The error is built from products rather than relative errors, so zero values need no special
// case: y1 = 0, e1 = 1, y2 = 2 with e2 = 0.5 gives 0 with error 2.
struct MulBins {
    static constexpr const char* op = "*";
    static void Point(Double y1, Double e1, Double y2, Double e2, Double& y, Double& e) {
        y = y1 * y2;
        e = std::sqrt((e1 * y2) * (e1 * y2) + (y1 * e2) * (y1 * e2));
    }
    static bool Hist(Double y1, Double e1, Double y2, Double e2, Double& y, Double& e) {
        Point(y1, e1, y2, e2, y, e);
        return false;
    }
};

struct DivBins {
    static constexpr const char* op = "/";
    static void Point(Double y1, Double e1, Double y2, Double e2, Double& y, Double& e) {
        // A zero divisor has no quotient, so the bin gets the value 0 with error 1 instead of an
        // infinity or NaN that would spread into later sums.
        if (y2 == 0.0) {
            y = 0.0;
            e = 1.0;
            return;
        }
        y = y1 / y2;
        e = std::sqrt((e1 * y2) * (e1 * y2) + (y1 * e2) * (y1 * e2)) / (y2 * y2);
    }
    static bool Hist(Double y1, Double e1, Double y2, Double e2, Double& y, Double& e) {
        if (y2 == 0.0) {
            y = 0.0;
            e = 1.0;
            // True keeps _Combine from negating the error, so a zero divisor gives +1 even when
            // one of the operands is masked.
            return true;
        }
        y = y1 / y2;
        // Algebraically the same as the formula in Point: y1 = 10, e1 = 1, y2 = 2, e2 = 0.15 gives
        // 0.25 * 2.5 = 0.625. The operations run in another order, so the last digits of the two
        // forms can differ.
        e = (1.0 / y2) / y2 * std::sqrt((y2 * e1) * (y2 * e1) + (y1 * e2) * (y1 * e2));
        return false;
    }
};

// ---- element kernels of masked arithmetic: (yt, et) this, (yr, er) other ----

const Double kMaskedError = -1.0;

// A masked operand is left out and the other value stands: 5 masked plus 3 gives 3. If both are
// masked the plain sum is kept. In either case the error is -1, so the result stays masked and the
// size of the original errors is gone.
struct MaskedPlusBin {
    static void Bin(Double yt, Double et, Double yr, Double er, Double& y, Double& e) {
        bool mt = et < 0.0, mr = er < 0.0;
        if (!mt && !mr) {
            y = yt + yr;
            e = std::sqrt(et * et + er * er);
            return;
        }
        y = mt && mr ? yt + yr : (mt ? yr : yt);
        e = kMaskedError;
    }
};

struct MaskedSubBin {
    static void Bin(Double yt, Double et, Double yr, Double er, Double& y, Double& e) {
        bool mt = et < 0.0, mr = er < 0.0;
        if (!mt && !mr) {
            y = yt - yr;
            e = std::sqrt(et * et + er * er);
            return;
        }
        // Leaving out a masked left operand counts it as 0, hence the minus sign: 5 masked minus 3
        // gives -3, while 5 minus a masked 3 gives 5.
        y = mt && mr ? yt - yr : (mt ? -yr : yt);
        e = kMaskedError;
    }
};

struct MaskedMulBin {
    static void Bin(Double yt, Double et, Double yr, Double er, Double& y, Double& e) {
        bool mt = et < 0.0, mr = er < 0.0;
        if (!mt && !mr) {
            y = yt * yr;
            e = std::sqrt((er * yt) * (er * yt) + (et * yr) * (et * yr));
            return;
        }
        // A masked factor counts as 1, so the other factor passes through: 5 masked times 3 gives
        // 3.
        y = mt && mr ? yt * yr : (mt ? yr : yt);
        e = kMaskedError;
    }
};

// Unlike the other masked kernels, this one does not leave a masked operand out: 6 masked divided
// by 2 gives 3 with error -1. The zero test comes first, so a zero divisor gives a masked 0 rather
// than an infinity.
struct MaskedDivBin {
    static void Bin(Double yt, Double et, Double yr, Double er, Double& y, Double& e) {
        if (yr == 0.0) {
            y = 0.0;
            e = kMaskedError;
            return;
        }
        y = yt / yr;
        if (et < 0.0 || er < 0.0) {
            e = kMaskedError;
            return;
        }
        e = std::sqrt((er * yt) * (er * yt) + (et * yr) * (et * yr)) / (yr * yr);
    }
};

void ReportOperationFailed() { std::cout << "operation failed" << std::endl; }

// A histogram: at least two boundaries, one more than values and errors.
bool IsHistogram(const std::vector<Double>& x, const std::vector<Double>& y, const std::vector<Double>& e) {
    // One is added on the Y and E side instead of being taken from X, since subtracting from an
    // empty vector's unsigned size would wrap. After this test x.size() - 1 is at least 1.
    return x.size() >= 2 && y.size() + 1 == x.size() && e.size() + 1 == x.size();
}

}  // namespace


// Decides whether two grids are close enough to count as the same, by fitting the line a = slope *
// b + intercept. Lengths must match exactly. For b = 0, 1, 2 the grid a = 0, 1.005, 2.01 passes
// with slope 1.005, while a = 0.01, 1.01, 2.01 fails on its intercept of 0.01.
Bool Compare(const std::vector<Double>& a, const std::vector<Double>& b) {
    if (a.empty() || b.empty()) {
        std::cout << "Compare(std::vector,std::vector) (in ElementContainer)" << std::endl;
        std::cout << "The size of input vector is zero." << std::endl;
        std::cout << "I cannot compare the vectors." << std::endl;
        return false;
    }
    if (a.size() != b.size()) return false;
    const size_t n = a.size();
    Double ma = 0.0, mb = 0.0;
    for (size_t i = 0; i < n; ++i) {
        ma += a[i];
        mb += b[i];
    }
    // Both vectors are centred on their means, so that the sums below give the slope as covariance
    // over the variance of b.
    ma /= static_cast<Double>(n);
    mb /= static_cast<Double>(n);
    Double sab = 0.0, saa = 0.0, sbb = 0.0;
    for (size_t i = 0; i < n; ++i) {
        Double da = a[i] - ma, db = b[i] - mb;
        sab += da * db;
        saa += da * da;
        sbb += db * db;
    }
    // A grid of one value or of equal values leaves the slope undefined (NaN),
    // which fails every test below.
    Double slope = sab / sbb;
    Double intercept = ma - slope * mb;
    // The limit on the intercept is absolute, so it depends on the scale of the grid, whereas the
    // slope and the squared correlation do not.
    return slope > 0.99 && slope < 1.01 && std::fabs(intercept) < 0.001 && sab * sab / (sbb * saa) > 0.999;
}

// Builds the unit text of a result. An operand with unit "None" makes the result "None" as well.
// Different units are joined by the operator: "a" and "b" with "/" give "a/b".
std::string ReArrangeUnit(const std::string& u1, const std::string& op, const std::string& u2) {
    if (u1 == kNoKey || u2 == kNoKey) return kNoKey;
    const bool additive = op == "+" || op == "-";
    const bool multiplicative = op == "*" || op == "/";
    if (!additive && !multiplicative) {
        std::cout << "Illegal operator" << std::endl;
        return "IllegalOperator";
    }
    auto bracket = [](const std::string& u) {
        // Brackets keep a sum together inside a product: "a+b" times "c" gives "(a+b)*c". The test
        // looks for the characters alone, so an exponent such as "m^-1" is bracketed too.
        return u.find_first_of("+-") == std::string::npos ? u : "(" + u + ")";
    };
    // Equal units stay unchanged under addition and subtraction, give "u*u" under multiplication,
    // and cancel under division, which is written as "None".
    if (u1 == u2) {
        if (additive) return u1;
        if (op == "*") return bracket(u1) + "*" + bracket(u1);
        return kNoKey;
    }
    if (additive) return u1 + op + u2;
    return bracket(u1) + op + bracket(u2);
}

template <typename Kernel>
ElementContainer& ElementContainer::_Combine(const ElementContainer& r, const char* op) {
    // The left vectors are looked up without making any; the right ones
    // through ref, which reports a key it does not store.
    auto left = [this](const std::string& k) -> std::vector<Double>* {
        return ElementContainerData.CheckKey(k) ? &ElementContainerData.ref(k) : NULL;
    };
    std::vector<Double>* lx = left(XKey);
    std::vector<Double>* ly = left(YKey);
    std::vector<Double>* le = left(EKey);
    const std::vector<Double>& rx = r.ElementContainerData.ref(r.XKey);
    const std::vector<Double>& ry = r.ElementContainerData.ref(r.YKey);
    const std::vector<Double>& re = r.ElementContainerData.ref(r.EKey);
    // A missing left vector counts as length 0, so the length tests below sort it out before a
    // pointer is used.
    const size_t nlx = lx ? lx->size() : 0, nly = ly ? ly->size() : 0, nle = le ? le->size() : 0;

    // Units are worked out before anything changes: r may be this container.
    const std::string yUnit = ReArrangeUnit(PutUnit(YKey), op, r.PutUnit(r.YKey));
    const std::string eUnit = ReArrangeUnit(PutUnit(EKey), op, r.PutUnit(r.EKey));

    const size_t n = nlx;
    // Six equal lengths mean point data. Points are combined index by index, and the X values are
    // not compared, so matching them is up to the caller. Six empty vectors also come this way,
    // which is why the pointers are tested after the loop.
    if (nly == n && nle == n && rx.size() == n && ry.size() == n && re.size() == n) {
        for (size_t i = 0; i < n; ++i) {
            Double y, e;
            Kernel::Point((*ly)[i], (*le)[i], ry[i], re[i], y, e);
            (*ly)[i] = y;
            (*le)[i] = e;
        }
        if (ly != NULL) ReSetUnit(YKey, yUnit);
        if (le != NULL) ReSetUnit(EKey, eUnit);
        return *this;
    }

    // What is not point data must be a histogram on both sides. A mismatch leaves this container
    // unchanged apart from the message. Past this test nlx is at least 1, so lx is not null.
    if (!(nlx == nly + 1 && nlx == nle + 1 && rx.size() == ry.size() + 1 && rx.size() == re.size() + 1)) {
        ReportOperationFailed();
        return *this;
    }

    if (*lx == rx) {
        // The same grid: combined in place, with no vector or unit entry made
        // or freed unless a unit changes (10^5 spectra of 1000 bins plus one
        // spectrum on one thread: 1.6 s -> 0.7 s on a loaded machine).
        for (size_t k = 0; k + 1 < n; ++k) {
            // The inputs are read into locals before anything is stored, because with a += a the
            // vectors ry and re are the ones being written.
            const Double y1v = (*ly)[k], e1v = (*le)[k], y2v = ry[k], e2v = re[k];
            Double y, e;
            const bool fixed = Kernel::Hist(y1v, e1v, y2v, e2v, y, e);
            // The kernel's error is not negative, so flipping its sign is what marks the bin. One
            // masked operand is enough.
            if (!fixed && (e1v < 0.0 || e2v < 0.0)) e = -e;
            (*ly)[k] = y;
            (*le)[k] = e;
        }
        if (PutUnit(YKey) != yUnit) ReSetUnit(YKey, yUnit);
        if (PutUnit(EKey) != eUnit) ReSetUnit(EKey, eUnit);
        return *this;
    }

    std::vector<Double> grid;
    const std::vector<Double>*y1, *e1, *y2, *e2;
    // Declared outside the branch because y1, e1, y2 and e2 may point into the converter's
    // results, which must live until the loop below has read them.
    std::unique_ptr<BinConverter> converter;
    // Grids that differ only by rounding are combined bin by bin without moving any content. The
    // result takes the boundaries of r, so X of this container can change slightly.
    if (Compare(*lx, rx)) {
        grid = rx;
        y1 = ly;
        e1 = le;
        y2 = &ry;
        e2 = &re;
    } else {
        converter.reset(new BinConverter(*lx, *ly, *le, &rx, &ry, &re));
        // Any answer but 1 counts as failure. Nothing in this container has been touched by then,
        // so returning leaves it as it was.
        if (converter->prepare() != 1) {
            std::cout << "Bin Conversion error!!" << std::endl;
            return *this;
        }
        grid = *converter->NewBin;
        y1 = &converter->al->PutResultValue();
        e1 = &converter->al->PutResultError();
        y2 = &converter->ar->PutResultValue();
        e2 = &converter->ar->PutResultError();
    }

    const size_t bins = grid.size() - 1;
    // The result needs vectors of its own: the sources may be vectors of this container, or of r
    // when r is this container, and Remove destroys those.
    std::vector<Double> y(bins), e(bins);
    for (size_t k = 0; k < bins; ++k) {
        bool fixed = Kernel::Hist((*y1)[k], (*e1)[k], (*y2)[k], (*e2)[k], y[k], e[k]);
        if (!fixed && ((*e1)[k] < 0.0 || (*e2)[k] < 0.0)) e[k] = -e[k];
    }

    // The names are copied because the first Remove sets XKey, YKey and EKey to "None". The X unit
    // is read here for a similar reason, as it is erased with its vector.
    const std::string xk = XKey, yk = YKey, ek = EKey;
    const std::string xUnit = PutUnit(xk);
    for (const std::string& k : {xk, yk, ek}) {
        if (ElementContainerData.CheckKey(k)) Remove(k);
    }
    Add(xk, grid, xUnit);
    Add(yk, y, yUnit);
    Add(ek, e, eUnit);
    // Assigns the roles again and sets HistFlag from the new lengths; without it the container
    // would hold the result but have no X, Y or E.
    SetKeys(xk, yk, ek);
    return *this;
}

ElementContainer& ElementContainer::operator+=(const ElementContainer& r) { return _Combine<PlusBins>(r, PlusBins::op); }
ElementContainer& ElementContainer::operator-=(const ElementContainer& r) { return _Combine<SubBins>(r, SubBins::op); }
ElementContainer& ElementContainer::operator*=(const ElementContainer& r) { return _Combine<MulBins>(r, MulBins::op); }
ElementContainer& ElementContainer::operator/=(const ElementContainer& r) { return _Combine<DivBins>(r, DivBins::op); }

ElementContainer ElementContainer::operator+(const ElementContainer& r) const {
    ElementContainer t(*this);
    t += r;
    return t;
}

ElementContainer ElementContainer::operator-(const ElementContainer& r) const {
    ElementContainer t(*this);
    t -= r;
    return t;
}

ElementContainer ElementContainer::operator*(const ElementContainer& r) const {
    ElementContainer t(*this);
    t *= r;
    return t;
}

ElementContainer ElementContainer::operator/(const ElementContainer& r) const {
    ElementContainer t(*this);
    t /= r;
    return t;
}

// One negative error in either vector is enough; an error of 0 is not a mask. With e2 null, only
// e1 is looked at.
Bool ElementContainer::IsMaskData(const std::vector<Double>& e1, const std::vector<Double>* e2) const {
    auto negative = [](Double v) { return v < 0.0; };
    if (std::any_of(e1.begin(), e1.end(), negative)) return true;
    return e2 != NULL && std::any_of(e2->begin(), e2->end(), negative);
}

namespace {

// The content of histogram (x, y, e) carried onto grid, masks kept: a result
// bin fed by a masked source bin comes out masked.
void RebinOnto(const std::vector<Double>& x, const std::vector<Double>& y, const std::vector<Double>& e,
               const std::vector<Double>& grid, std::vector<Double>& outY, std::vector<Double>& outE) {
    if (x == grid) {
        // The re-arranger would give each bin its own content with fraction 1;
        // copying gives the same values without building its tables.
        outY = y;
        outE = e;
        return;
    }
    // Both grids must have at least two boundaries, or the bin counts would be wrong; _Masked
    // makes sure of it with IsHistogram before calling.
    DoubleBinArrange arrange(static_cast<UInt4>(x.size() - 1), static_cast<UInt4>(grid.size() - 1));
    arrange.SetHist(x, y, e, grid);
    // Binning ignores its argument. It shares content out by overlap: a bin from 0 to 10 with
    // content 6 and error 2 gives 3 with error 1 to each of the bins 0 to 5 and 5 to 10. With
    // error -2 both come out at -1.
    arrange.Binning(-1);
    outY = arrange.PutResultValue();
    outE = arrange.PutResultError();
    // A grid bin that reaches beyond the re-binned histogram holds only part
    // of its content (none at all outside it): a value that operand does not
    // have, so the bin is masked and the other operand's value stands. An
    // overhang within a millionth of the bin is the rounding of equal grids.
    const Double lo = x.front(), hi = x.back();
    // For a histogram from 0 to 10, the grid bin 8 to 12 sticks out by 2, far above its slack of
    // 0.000004, and is masked. Its partial content stays in outY, but the masked plus, minus and
    // times kernels leave it out when the other operand is not masked.
    for (size_t k = 0; k + 1 < grid.size() && k < outE.size(); ++k) {
        const Double slack = 1e-6 * std::fabs(grid[k + 1] - grid[k]);
        if (lo - grid[k] > slack || grid[k + 1] - hi > slack) outE[k] = -1.0;
    }
}

}  // namespace

template <typename Kernel>
ElementContainer& ElementContainer::_Masked(const ElementContainer& r) {
    // These are references into the stores, valid only until the Replace calls at the end, so the
    // result is computed in full before that.
    const std::vector<Double>& tx = ElementContainerData.ref(XKey);
    const std::vector<Double>& ty = ElementContainerData.ref(YKey);
    const std::vector<Double>& te = ElementContainerData.ref(EKey);
    const std::vector<Double>& rx = r.ElementContainerData.ref(r.XKey);
    const std::vector<Double>& ry = r.ElementContainerData.ref(r.YKey);
    const std::vector<Double>& re = r.ElementContainerData.ref(r.EKey);
    if (!IsHistogram(tx, ty, te) || !IsHistogram(rx, ry, re)) {
        // Anything else would be read past its end or sized by a negative count.
        ReportOperationFailed();
        return *this;
    }

    std::vector<Double> grid, yt, et, yr, er;
    // The grid with fewer boundaries wins and the other histogram is re-binned onto it; with equal
    // counts this container's grid stays. With 101 boundaries here and 51 in r, this container's
    // content moves to the grid of r. The count decides, not the bin width.
    if (rx.size() < tx.size()) {
        grid = rx;
        yr = ry;
        er = re;
        RebinOnto(tx, ty, te, grid, yt, et);
    } else {
        grid = tx;
        yt = ty;
        et = te;
        RebinOnto(rx, ry, re, grid, yr, er);
    }

    const size_t bins = grid.size() - 1;
    std::vector<Double> y(bins), e(bins);
    for (size_t k = 0; k < bins; ++k) Kernel::Bin(yt[k], et[k], yr[k], er[k], y[k], e[k]);

    // The names are saved because the first Replace unassigns the three roles. Replace also sets
    // the units of the three vectors to "None".
    const std::string xk = XKey, yk = YKey, ek = EKey;
    Replace(xk, grid);
    Replace(yk, y);
    Replace(ek, e);
    SetKeys(xk, yk, ek);
    return *this;
}

ElementContainer& ElementContainer::MaskedPlus(const ElementContainer& r) { return _Masked<MaskedPlusBin>(r); }
ElementContainer& ElementContainer::MaskedSub(const ElementContainer& r) { return _Masked<MaskedSubBin>(r); }
ElementContainer& ElementContainer::MaskedMul(const ElementContainer& r) { return _Masked<MaskedMulBin>(r); }
ElementContainer& ElementContainer::MaskedDiv(const ElementContainer& r) { return _Masked<MaskedDivBin>(r); }

// Brings this histogram and another onto one grid, that of the one with fewer boundaries. If the
// other has fewer, this container is re-binned in place and the pointers stay as passed. Otherwise
// matching grids change nothing, and for differing ones otherY and otherE are redirected to new
// vectors. The caller can tell by comparing the pointers with those it passed.
void ElementContainer::Formatter2(const std::vector<Double>* otherX, const std::vector<Double>*& otherY,
                                  const std::vector<Double>*& otherE) {
    std::vector<Double>& x = ElementContainerData.ref(XKey);
    std::vector<Double>& y = ElementContainerData.ref(YKey);
    std::vector<Double>& e = ElementContainerData.ref(EKey);
    if (otherX == NULL || otherY == NULL || otherE == NULL || !IsHistogram(x, y, e) ||
        !IsHistogram(*otherX, *otherY, *otherE)) {
        ReportOperationFailed();
        return;
    }
    if (otherX->size() < x.size()) {
        DoubleBinArrange arrange(static_cast<UInt4>(y.size()), static_cast<UInt4>(otherY->size()));
        arrange.SetHist(x, y, e, *otherX);
        arrange.Binning(0);
        // Written through the references, so keys and units stay. The source can be overwritten
        // here because the arranger works on its own copies.
        x = arrange.PutResultBinVector();
        y = arrange.PutResultValue();
        e = arrange.PutResultError();
        return;
    }
    if (Compare(x, *otherX)) return;
    DoubleBinArrange arrange(static_cast<UInt4>(otherY->size()), static_cast<UInt4>(y.size()));
    arrange.SetHist(*otherX, *otherY, *otherE, x);
    arrange.Binning(0);
    // The caller owns these two vectors and must delete them. The vectors the pointers referred to
    // before are neither changed nor freed.
    otherY = new std::vector<Double>(arrange.PutResultValue());
    otherE = new std::vector<Double>(arrange.PutResultError());
}


// ---- re-binning and merging
#include "core/DoubleBinArrange.hh"

namespace {

// No step down and, with two values or more, no NaN (it compares false);
// equal neighbours (an empty bin) are allowed.
bool Ascending(const std::vector<Double>& v) {
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        // Written as a negated <= so that a NaN fails; testing for v[i] > v[i + 1] would be false
        // for NaN and let it through.
        if (!(v[i] <= v[i + 1])) return false;
    }
    return true;
}

}  // namespace

// Does the work of both ReBin and Averaging. The result is a new container with a copy of the
// header and only the X, Y and E vectors, under the same keys and units; other stored vectors are
// not carried over. Unassigned keys give an empty container without a message, and this container
// does not change.
ElementContainer ElementContainer::_ReArrange(const std::vector<Double>& v, Bool average, const char* name) const {
    if (XKey == kNoKey || YKey == kNoKey || EKey == kNoKey) return ElementContainer();
    // Read in place: DoubleBinArrange takes its own copies.
    const std::vector<Double>& x = ElementContainerData.ref(XKey);
    const std::vector<Double>& y = ElementContainerData.ref(YKey);
    const std::vector<Double>& e = ElementContainerData.ref(EKey);
    // Must come before the bin counts are formed, since size() - 1 of an empty vector would wrap
    // round.
    if (x.size() < 2 || v.size() < 2) {
        std::cout << name << std::endl;
        std::cout << "A histogram needs two bin boundaries or more." << std::endl;
        std::cout << "Anyway, an empty container is returned." << std::endl;
        return ElementContainer();
    }
    // The re-arranger locates every value as if the new grid rose: a NaN or a
    // step down would give contents that look like counts but are not.
    if (!Ascending(v)) {
        std::cout << name << std::endl;
        std::cout << "The new bin boundaries must be numbers in ascending order." << std::endl;
        std::cout << "Anyway, an empty container is returned." << std::endl;
        return ElementContainer();
    }
    DoubleBinArrange arrange(static_cast<UInt4>(x.size() - 1), static_cast<UInt4>(v.size() - 1));
    arrange.SetHist(x, y, e, v);
    if (!arrange.isSet()) return ElementContainer();  // too short; reported by SetHist
    // Two unit-wide bins with contents 4 and 8, each with error 2, merged into one: Binning adds
    // them to 12 with error sqrt(8) = 2.83, while Averaging weights each by 1/4 and gives 6 with
    // error 1 / sqrt(0.5) = 1.41.
    if (average) {
        arrange.Averaging();
    } else {
        arrange.Binning(0);
    }
    ElementContainer result(*Header);
    result.Add(XKey, arrange.PutResultBinVector(), _UnitText(XKey));
    result.Add(YKey, arrange.PutResultValue(), _UnitText(YKey));
    result.Add(EKey, arrange.PutResultError(), _UnitText(EKey));
    result.SetKeys(XKey, YKey, EKey);
    return result;
}

ElementContainer ElementContainer::ReBin(const std::vector<Double>& v) const {
    return _ReArrange(v, false, "ElementContainer::ReBin(std::vector<Double>)");
}

ElementContainer ElementContainer::Averaging(const std::vector<Double>& v) const {
    return _ReArrange(v, true, "ElementContainer::Averaging(std::vector<Double>)");
}

// Picks every n-th boundary of X, which gives a grid that merges n bins into one. A remainder
// makes a shorter last bin: with 8 boundaries and n = 3 the result is x[0], x[3], x[6], x[7].
std::vector<Double> ElementContainer::PrepareXbin(UInt4 n) const {
    std::vector<Double> x = PutX();
    std::vector<Double> out;
    if (x.empty()) return out;
    const size_t L = x.size() - 1;
    // With n = 0 the division is avoided, k = 0 and rest = L, so only the first and last boundary
    // are kept and the whole range becomes one bin.
    const size_t k = (n == 0) ? 0 : L / n;
    const size_t rest = (n == 0) ? L : L % n;
    out.reserve(k + 2);
    for (size_t i = 0; i <= k; ++i) out.push_back(x[i * n]);
    if (rest != 0) out.push_back(x[L]);
    return out;
}

// Combines the two containers bin by bin with weights 1/E^2. The X vectors are not compared; the
// result takes X, keys and header from this container, so both must already be on the same grid.
ElementContainer ElementContainer::MergeWithWeight(const ElementContainer& e) const {
    std::vector<Double> y0 = PutY(), e0 = PutE(), y1 = e.PutY(), e1 = e.PutE();
    const size_t n = y0.size();
    if (e0.size() < n || y1.size() < n || e1.size() < n) {
        std::cout << "ElementContainer::MergeWithWeight(ElementContainer&)" << std::endl;
        std::cout << "The Y and E vectors of both containers must be as long as this Y vector." << std::endl;
        std::cout << "Anyway, an empty container is returned." << std::endl;
        return ElementContainer();
    }
    std::vector<Double> ry(n, 0.0), re(e0.size(), 0.0);
    for (size_t i = 0; i < n; ++i) {
        const Double a = e0[i], b = e1[i];
        if (a > 0 && b > 0) {
            // Example: 10 with error 1 and 14 with error 2 have weights 1 and 0.25, so the mean is
            // 13.5 / 1.25 = 10.8 with error 1 / sqrt(1.25) = 0.894.
            const Double w0 = 1.0 / (a * a), w1 = 1.0 / (b * b);
            ry[i] = (y0[i] * w0 + y1[i] * w1) / (w0 + w1);
            re[i] = 1.0 / std::sqrt(w0 + w1);
        } else if (a <= 0 && b > 0) {
            // Only one side has a usable error, so its bin passes through unchanged; zero and
            // negative errors both count as unusable.
            ry[i] = y1[i];
            re[i] = b;
        } else if (a > 0 && b <= 0) {
            ry[i] = y0[i];
            re[i] = a;
        } else if (a < 0 && b < 0) {
            // Masked on both sides: the value stays 0 from the start-up fill, and the error marks
            // the result as masked.
            re[i] = -1.0;
        } else if (a <= 0 && b <= 0) {
            // at least one error is 0: nothing to trust
        } else {
            // The tests above cover the sign combinations of real numbers, so only a NaN error
            // gets here. The bin keeps the value 0 and the error 0.
            std::cout << "y0=" << y0[i] << ", e0=" << a << ", y1=" << y1[i] << ", e1=" << b << ", ry=" << ry[i]
                      << ", re=" << re[i] << ", n5" << std::endl;
        }
    }
    ElementContainer result(*Header);
    result.Add(XKey, PutX(), kNoKey);
    result.Add(YKey, ry, kNoKey);
    result.Add(EKey, re, kNoKey);
    result.SetKeys(XKey, YKey, EKey);
    return result;
}

// Turns a histogram into points at the bin centres, with Y and E divided by the bin width: X = 0,
// 2, 6 with Y = 4, 8 becomes X = 1, 4 with Y = 2, 2. The old boundaries are kept under the X key
// plus "_hist", which ScatToHist needs for the way back.
void ElementContainer::HistToScat() {
    if (!isHist()) {
        std::cout << "This is NOT histogram type data." << std::endl;
        return;
    }
    // Removing X unassigns all three keys; they are set back at the end.
    const std::string xk = XKey, yk = YKey, ek = EKey;
    if (xk == kNoKey || yk == kNoKey || ek == kNoKey) {
        std::cout << "ElementContainer::HistToScat()" << std::endl;
        std::cout << "The keys of X, Y and E are not assigned." << std::endl;
        return;
    }
    const std::vector<Double>& x = ElementContainerData.ref(xk);
    std::vector<Double>& y = ElementContainerData.ref(yk);
    std::vector<Double>& e = ElementContainerData.ref(ek);
    // Tested before the first division, because Y and E are changed in place and a stop halfway
    // would leave them partly scaled.
    if (x.size() < 2 || y.size() < x.size() - 1 || e.size() < x.size() - 1) {
        std::cout << "ElementContainer::HistToScat()" << std::endl;
        std::cout << "The Y and E vectors are shorter than the bins of the X vector." << std::endl;
        return;
    }
    std::vector<Double> centres(x.size() - 1);
    for (size_t i = 0; i + 1 < x.size(); ++i) {
        centres[i] = (x[i] + x[i + 1]) * 0.5;
        const Double w = std::fabs(x[i + 1] - x[i]);
        y[i] /= w;
        e[i] /= w;
    }
    // The boundaries are copied while the old X is still stored. The copy takes the X unit with
    // it, whereas the centres are added with the unit "None".
    Copy(xk, xk + "_hist");
    Remove(xk);
    Add(xk, centres, kNoKey);
    // X now has as many values as Y and E, so SetKeys records point data.
    SetKeys(xk, yk, ek);
}

// Undoes HistToScat: multiplies Y and E by the bin widths and puts the saved boundaries back as X.
// Changes made to Y in between carry over, so a density of 2 in a bin 4 wide returns as 8.
void ElementContainer::ScatToHist() {
    if (isHist()) {
        std::cout << "This is histogram type data." << std::endl;
        return;
    }
    const std::string xk = XKey, yk = YKey, ek = EKey;
    const std::string hk = xk + "_hist";
    if (!ElementContainerData.CheckKey(hk)) {
        std::cout << "This coordinate type data cannot return to a histogram type data." << std::endl;
        std::cout << "Is a vector object named " << xk << "_hist in this container ?" << std::endl;
        return;
    }
    const std::vector<Double>& b = ElementContainerData.ref(hk);
    std::vector<Double>& y = ElementContainerData.ref(yk);
    std::vector<Double>& e = ElementContainerData.ref(ek);
    // The size test on b comes first, so that b.size() - 1 is formed only when it is at least 1.
    if (b.size() > 1 && (y.size() < b.size() - 1 || e.size() < b.size() - 1)) {
        std::cout << "ElementContainer::ScatToHist()" << std::endl;
        std::cout << "The Y and E vectors are shorter than the bins of " << hk << "." << std::endl;
        return;
    }
    for (size_t i = 0; i + 1 < b.size(); ++i) {
        const Double w = std::fabs(b[i + 1] - b[i]);
        y[i] *= w;
        e[i] *= w;
    }
    // The centres must go first to free the name. Copy then brings back the boundaries with their
    // unit, the spare vector is dropped, and SetKeys sees a histogram again.
    Remove(xk);
    Copy(hk, xk);
    Remove(hk);
    SetKeys(xk, yk, ek);
}


// ---- statistics, dumps, files

// dumps and merged export

namespace {

const char* const kZeroSize = "The size of vector is zero.";

void WriteFullList(const std::vector<Double>& v) {
    std::cout << "[";
    for (size_t i = 0; i < v.size(); ++i) {
        if (i > 0) std::cout << ",";
        std::cout << v[i];
    }
    std::cout << "]";
}

// Size 0 hides the values; otherwise at most size values are shown.
void WriteShortList(const std::vector<Double>& v, UInt4 size) {
    if (size == 0) {
        std::cout << "[...]";
        return;
    }
    std::cout << "[ ";
    if (v.empty()) {
        std::cout << kZeroSize << "]";
        return;
    }
    // Shows the first values and marks a cut with dots: five values 1 to 5 with size 3 print as "[
    // 1,2,3 ,..... ]".
    size_t n = std::min(v.size(), static_cast<size_t>(size));
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) std::cout << ",";
        std::cout << v[i];
    }
    std::cout << (v.size() > n ? " ,..... ]" : " ]");
}

void WriteDumpHead(const HeaderBase& header, UInt4 vectors, const std::string& x, const std::string& y,
                   const std::string& e) {
    std::cout << "*** header object start" << std::endl;
    header.Dump();
    std::cout << "*** header object end" << std::endl;
    std::cout << std::endl;
    std::cout << "The number of vectors is " << vectors << std::endl;
    std::cout << std::endl;
    std::cout << "x key = " << x << std::endl;
    std::cout << "y key = " << y << std::endl;
    std::cout << "e key = " << e << std::endl;
    std::cout << std::endl;
    std::cout << "Index\tKey\tSize\tUnit\tValues" << std::endl;
}

}  // namespace

void ElementContainer::Dump() const {
    WriteDumpHead(*Header, ElementContainerData.Size(), XKey, YKey, EKey);
    DumpValue();
}

void ElementContainer::Dump(UInt4 size) const {
    WriteDumpHead(*Header, ElementContainerData.Size(), XKey, YKey, EKey);
    DumpValue(size);
}

// The index counts along the key list, including empty vectors, so the numbers match those of the
// short form and of DumpKey.
void ElementContainer::DumpValue() const {
    UInt4 index = 0;
    for (const std::string& key : ElementContainerData.PutKeyList()) {
        const std::vector<Double>& v = ElementContainerData.ref(key);
        std::cout << index++ << "\t" << key << "\t" << v.size() << "\t" << _UnitText(key) << "\t";
        if (v.empty()) {
            std::cout << kZeroSize;
        } else {
            WriteFullList(v);
        }
        std::cout << std::endl;
    }
}

void ElementContainer::DumpValue(UInt4 size) const {
    UInt4 index = 0;
    for (const std::string& key : ElementContainerData.PutKeyList()) {
        const std::vector<Double>& v = ElementContainerData.ref(key);
        std::cout << index++ << "\t" << key << "\t" << v.size() << "\t" << _UnitText(key) << "\t";
        WriteShortList(v, size);
        std::cout << std::endl;
    }
}

void ElementContainer::DumpFromVectorContainer() const {
    for (const std::string& key : ElementContainerData.PutKeyList()) {
        const std::vector<Double>& v = ElementContainerData.ref(key);
        std::cout << key << "\t" << v.size() << "\t";
        if (v.empty()) {
            std::cout << kZeroSize;
        } else {
            WriteFullList(v);
        }
        std::cout << std::endl;
    }
}

void ElementContainer::DumpFromVectorContainer(UInt4 size) const {
    for (const std::string& key : ElementContainerData.PutKeyList()) {
        const std::vector<Double>& v = ElementContainerData.ref(key);
        std::cout << key << "\t" << v.size() << "\t";
        WriteShortList(v, size);
        std::cout << std::endl;
    }
}

void ElementContainer::DumpKey() const {
    std::cout << " \tKey\tUnit" << std::endl;
    UInt4 index = 0;
    for (const std::string& key : ElementContainerData.PutKeyList()) {
        // Prints "NoKey" for a vector without a unit entry, where DumpValue leaves the column
        // empty.
        std::cout << index++ << "\t" << key << "\t" << PutUnit(key) << std::endl;
    }
}

// Gives the dump as a Python list of lines that the caller owns. The three keys share one line
// here, where Dump prints them on separate lines. Building lists needs the GIL.
PyObject* ElementContainer::PyDump() const {
    StringTools st;
    std::vector<std::string> lines;
    lines.push_back("*** header object start");
    PyObject* headerLines = Header->PyDump();
    if (headerLines != NULL) {
        std::vector<std::string> h = __gCppToPython.ListToStringVector(headerLines);
        // The strings are already copied into h, so the reference to the header's list can be
        // given up here; keeping it would leak the list.
        Py_DECREF(headerLines);
        lines.insert(lines.end(), h.begin(), h.end());
    }
    lines.push_back("*** header object end");
    lines.push_back("The number of vectors is " + st.UInt4ToString(ElementContainerData.Size()));
    lines.push_back("x key = " + XKey + ", y key = " + YKey + ", e key = " + EKey);
    lines.push_back("Index\tKey\tSize\tUnit\tValues");
    UInt4 index = 0;
    for (const std::string& key : ElementContainerData.PutKeyList()) {
        const std::vector<Double>& v = ElementContainerData.ref(key);
        if (v.empty()) {
            // An empty vector gets this line alone, without index or key, but still uses up an
            // index, so the lines after it keep their right numbers.
            lines.push_back(kZeroSize);
        } else {
            std::string line = st.UInt4ToString(index) + "\t" + key + "\t" +
                               st.UInt4ToString(static_cast<UInt4>(v.size())) + "\t" + _UnitText(key) + "\t[";
            for (size_t i = 0; i < v.size(); ++i) {
                if (i > 0) line += ",";
                line += st.DoubleToString(v[i]);
            }
            lines.push_back(line + "]");
        }
        ++index;
    }
    return __gCppToPython.VectorStringToList(lines);
}

// BuildElementContainer takes this text apart at the commas, so keys that contain a comma do not
// survive the round trip. The same holds for PutMergedKey.
std::string ElementContainer::PutXYEKeys() const { return XKey + "," + YKey + "," + EKey; }

std::string ElementContainer::PutMergedKey() const {
    std::vector<std::string> keys = ElementContainerData.PutKeyList();
    // An empty container is written as "NULL", which BuildElementContainer recognises and answers
    // by doing nothing.
    if (keys.empty()) return "NULL";
    std::string out = keys[0];
    for (size_t i = 1; i < keys.size(); ++i) out += "," + keys[i];
    return out;
}

PyObject* ElementContainer::PutKeysList() const { return __gCppToPython.VectorStringToList(PutKeys()); }

PyObject* ElementContainer::PutHistKeyList() const {
    std::vector<std::string> keys;
    keys.push_back(XKey);
    keys.push_back(YKey);
    keys.push_back(EKey);
    return __gCppToPython.VectorStringToList(keys);
}

// The i-th size must belong to the i-th name in PutMergedKey and to the i-th stretch of
// PutMergedDataVector, since BuildElementContainer cuts the merged data by these counts.
std::vector<UInt4> ElementContainer::PutSizeVector() const {
    std::vector<UInt4> sizes;
    sizes.reserve(ElementContainerData.Size());
    for (UInt4 i = 0; i < ElementContainerData.Size(); ++i) sizes.push_back(PutSize(i));
    return sizes;
}

std::vector<Double> ElementContainer::PutMergedDataVector() const {
    std::vector<Double> all;
    size_t total = 0;
    // The total is added up first so that one reservation holds all the values and the vector does
    // not grow again while they are appended.
    for (UInt4 i = 0; i < ElementContainerData.Size(); ++i) total += PutSize(i);
    all.reserve(total);
    for (const std::string& key : ElementContainerData.PutKeyList()) {
        const std::vector<Double>& v = ElementContainerData.ref(key);
        all.insert(all.end(), v.begin(), v.end());
    }
    return all;
}

// Rebuilds a container from the texts, sizes and values that PutXYEKeys, PutMergedKey,
// PutSizeVector and PutMergedDataVector give. With names "x,y,e" and sizes 3, 2, 2 the seven
// values are cut into the first three, the next two and the last two. Sizes are checked before
// anything is stored.
void ElementContainer::BuildElementContainer(std::string XYEKeys, std::string MergedKey,
                                             std::vector<UInt4> SizeVector, std::vector<Double> MergedDataVector,
                                             HeaderBase h, HeaderBase uh) {
    static const char* const name = "ElementContainer::BuildElementContainer(.....)";
    if (MergedKey == "NULL") return;
    if (SizeVector.empty() || MergedDataVector.empty()) return;
    SplitString ss;
    std::vector<std::string> names = ss.Split(MergedKey, ",");
    if (names.size() != SizeVector.size()) {
        std::cout << name << std::endl;
        std::cout << "The data size of the second argument "
                  << "is inconsistent with the third argumet. "
                  << "Please check them !!" << std::endl;
        return;
    }
    size_t total = 0;
    for (UInt4 n : SizeVector) total += n;
    // Exact equality is needed: it guarantees that the iterators in the loop below stop at the end
    // of the data and that no value is left over.
    if (total != MergedDataVector.size()) {
        std::cout << name << std::endl;
        std::cout << "The data size of the third argument is inconsistent "
                  << "with the fourth argument. Please check them !!" << std::endl;
        return;
    }
    std::vector<Double>::const_iterator from = MergedDataVector.begin();
    for (size_t i = 0; i < names.size(); ++i) {
        std::vector<Double>::const_iterator to = from + SizeVector[i];
        // Stored without a unit entry, because the whole unit header is taken from uh at the end.
        ElementContainerData.Append(names[i], std::vector<Double>(from, to));
        from = to;
    }
    // Missing names count as "None", so nothing is read past the names given.
    std::vector<std::string> xye = ss.Split(XYEKeys, ",");
    xye.resize(3, kNoKey);
    // Three times "None" means that no roles were assigned, which is a valid state; calling
    // SetKeys with it would only report a missing vector. The headers are taken over even if
    // SetKeys refuses the keys.
    if (!(xye[0] == kNoKey && xye[1] == kNoKey && xye[2] == kNoKey)) SetKeys(xye[0], xye[1], xye[2]);
    InputHeader(h);
    *UnitHeader = uh;
}

// text and binary files

void ElementContainer::SaveTextFile(std::string FileName, Int4 prec, Char deli) {
    // In this order, so that the reports of unassigned keys come X, Y, E.
    std::vector<Double> x = PutX();
    std::vector<Double> y = PutY();
    std::vector<Double> e = PutE();
    SimpleIOVectorToTextFile writer;
    writer.SetTarget(x, y, e, false);
    writer.SaveFile(FileName, prec, deli);
}

void ElementContainer::SaveHistTextFile(std::string FileName, Int4 prec, Char deli) {
    // In this order, so that the reports of unassigned keys come X, Y, E.
    std::vector<Double> x = PutX();
    std::vector<Double> y = PutY();
    std::vector<Double> e = PutE();
    SimpleIOVectorToTextFile writer;
    writer.SetTarget(x, y, e, true);
    writer.SaveFile(FileName, prec, deli);
}

// Uses the names x, y and e. Add refuses names already in use, so the container should not hold
// them beforehand; otherwise the old vectors stay and SetKeys works with those. Whether the data
// is a histogram follows from the lengths read.
void ElementContainer::LoadTextFile(std::string FileName) {
    SimpleIOVectorToTextFile reader;
    reader.LoadFile(FileName);
    Add("x", reader.PutX(), kNoKey);
    Add("y", reader.PutY(), kNoKey);
    Add("e", reader.PutE(), kNoKey);
    SetKeys("x", "y", "e");
}

void ElementContainer::SaveToBinFile(std::string key, std::string FileName) {
    // Written from the stored vector itself: no copy of a long vector.
    std::vector<Double>& v = ElementContainerData.Put(key);
    NeutronWriteBinaryData<Double> writer;
    writer.Write(v.data(), static_cast<UInt4>(v.size()), FileName);
}

void ElementContainer::ReadBinFile(std::string FileName, std::string key) {
    NeutronReadBinaryData<Double> reader("None");
    std::vector<Double> v = reader.ReadData(FileName);
    if (_RefuseStored(key)) return;
    // The values move into the store instead of being copied once more.
    _Add(key, std::vector<Double>(), kNoKey);
    // The empty entry has to be stored before ref can reach it; the swap then gives it the buffer
    // that was read.
    ElementContainerData.ref(key).swap(v);
}

namespace {

// Kahan summation of f(v[k]) over [i0, i1); the first term seeds the sum.
template <typename F>
Double CompensatedSum(const std::vector<Double>& v, UInt4 i0, UInt4 i1, F f) {
    // The range is half open. An empty one must return here, because the first term is read before
    // the loop.
    if (i0 >= i1) return 0.0;
    Double s = f(v[i0]), c = 0.0;
    for (UInt4 k = i0 + 1; k < i1; ++k) {
        Double y = f(v[k]) - c;
        Double t = s + y;
        // c holds what was lost to rounding when y was added, and the next term is corrected by
        // it. Summing 1e16, 1, 1: the first 1 vanishes in t and c becomes -1, so the next y is 2
        // and the result is 1e16 + 2, where PlainSum stays at 1e16. Compiler options that let
        // floating-point terms be regrouped would cancel c to 0.
        c = (t - s) - y;
        s = t;
    }
    return s;
}

template <typename F>
Double PlainSum(const std::vector<Double>& v, UInt4 i0, UInt4 i1, F f) {
    Double s = 0.0;
    for (UInt4 k = i0; k < i1; ++k) s += f(v[k]);
    return s;
}

// Reports a range that is empty or reaches past the vector's end; true when
// the range may be summed.
bool CheckSumRange(UInt4 i0, UInt4 i1, size_t n) {
    // An empty or reversed range is only reported; it can still pass, and the sums then run over
    // nothing and give 0.
    if (i0 >= i1) {
        std::cout << "ElementContainer::Sum(UInt4, UInt4)" << std::endl;
        std::cout << "i0 should be smaller than i1" << std::endl;
    }
    // i1 is the index after the last one summed, so i1 equal to n is allowed.
    if (i1 > n) {
        // Summing on would read past the end of the vector.
        std::cout << "ElementContainer::Sum(UInt4, UInt4)" << std::endl;
        std::cout << "i0 and i1 should be in the range of array index" << std::endl;
        return false;
    }
    return true;
}

// The answer to a refused request. It looks the same as a true sum of 0 with error 0, so only the
// message tells them apart.
const std::pair<Double, Double> kZeroPair(0.0, 0.0);

}  // namespace

Double ElementContainer::Sum(std::string key, UInt4 i0, UInt4 i1) const {
    const std::vector<Double>& v = ElementContainerData.ref(key);
    if (!CheckSumRange(i0, i1, v.size())) return 0.0;
    auto same = [](Double x) { return x; };
    // safesum chooses between accuracy and speed: the compensated sum does four additions or
    // subtractions per value where the plain one does one.
    return safesum ? CompensatedSum(v, i0, i1, same) : PlainSum(v, i0, i1, same);
}

Double ElementContainer::Sum(std::string key) const {
    // An empty vector makes the range 0 to 0, so the index form reports it and returns 0.
    return Sum(key, 0, ElementContainerData.Size(key));
}

Double ElementContainer::Sum() const {
    if (YKey == kNoKey) {
        std::cout << "ElementContainer::Sum( void )" << std::endl;
        std::cout << "Ykey have not been set." << std::endl;
        return 0.0;
    }
    return Sum(YKey);
}

// Adds the values and combines the errors in quadrature: errors 3 and 4 give 5. A negative error
// is squared like the others, so masked bins are included and the result does not show them.
std::pair<Double, Double> ElementContainer::Sum(std::string key, std::string err_key, UInt4 i0, UInt4 i1) const {
    const std::vector<Double>& v = ElementContainerData.ref(key);
    const std::vector<Double>& e = ElementContainerData.ref(err_key);
    // With equal lengths, the one range check that follows holds for both vectors.
    if (v.size() != e.size()) {
        std::cout << "ElementContainer::Sum(std::string,std::string)" << std::endl;
        std::cout << "The size of Target and Error std::vector should be equal." << std::endl;
        return kZeroPair;
    }
    if (!CheckSumRange(i0, i1, v.size())) return kZeroPair;
    auto same = [](Double x) { return x; };
    auto square = [](Double x) { return x * x; };
    if (safesum) return std::make_pair(CompensatedSum(v, i0, i1, same), std::sqrt(CompensatedSum(e, i0, i1, square)));
    return std::make_pair(PlainSum(v, i0, i1, same), std::sqrt(PlainSum(e, i0, i1, square)));
}

std::pair<Double, Double> ElementContainer::Sum(std::string key, std::string err_key) const {
    return Sum(key, err_key, 0, ElementContainerData.Size(key));
}

std::pair<Double, Double> ElementContainer::Sum2() const {
    if (YKey == kNoKey || EKey == kNoKey) {
        std::cout << "ElementContainer::Sum( void )" << std::endl;
        std::cout << "Ykey or Ekey have not been set." << std::endl;
        return kZeroPair;
    }
    return Sum(YKey, EKey);
}

// Sums the bins lying wholly within the limits; X must be ascending. For X = 0, 1, 2, 3, 4 with
// limits 0.5 and 3.2, i is 1, the first boundary not below 0.5, and the last boundary not above
// 3.2 has index 3. Bins 1 and 2 are summed, which covers 1 to 3.
std::pair<Double, Double> ElementContainer::Sum(Double ini, Double fin) const {
    if (ini >= fin) {
        std::cout << "ElementContainer::Sum(Double,Double)" << std::endl;
        std::cout << "The values of first and second arguments are wrong." << std::endl;
        return kZeroPair;
    }
    if (XKey == kNoKey || YKey == kNoKey || EKey == kNoKey) {
        std::cout << "ElementContainer::Sum(Double,Double)" << std::endl;
        std::cout << "Xkey, Ykey and Ekey have not been set." << std::endl;
        return kZeroPair;
    }
    const std::vector<Double>& x = ElementContainerData.ref(XKey);
    const UInt4 n = static_cast<UInt4>(x.size());
    // Limits beyond the grid give an empty range, which the index sum reports.
    UInt4 i = 0;
    while (i < n && x[i] < ini) ++i;
    UInt4 j = n;
    while (j > 0 && x[j - 1] > fin) --j;
    // Turns the count of boundaries up to fin into the index of the last one, which is also the
    // end of the half-open bin range. The test for 0 keeps the unsigned value from wrapping.
    j = j > 0 ? j - 1 : 0;
    return Sum(YKey, EKey, i, j);
}

Double ElementContainer::Ave(std::string key) const {
    // An empty vector gives 0 / 0, which is NaN, after Sum has reported the empty range.
    return Sum(key) / static_cast<Double>(ElementContainerData.Size(key));
}

// Mean weighted by 1/E^2: 10 with error 1 and 14 with error 2 give 13.5 / 1.25 = 10.8. The sign of
// an error has no effect, so masked bins count with the weight of their magnitude.
Double ElementContainer::Ave(std::string key, std::string err) const {
    const std::vector<Double>& v = ElementContainerData.ref(key);
    const std::vector<Double>& e = ElementContainerData.ref(err);
    if (v.size() != e.size()) {
        std::cout << "ElementContainer::Ave(std::string,std::string)" << std::endl;
        std::cout << "The size of Target and Error std::vector should be equal." << std::endl;
        return 0.0;
    }
    // A single zero error would get an infinite weight and make the quotient NaN, so the whole
    // mean is refused.
    if (std::find(e.begin(), e.end(), 0.0) != e.end()) {
        std::cout << "ElementContainer::Ave(std::string,std::string)" << std::endl;
        std::cout << "Each error value shuld not be zero." << std::endl;
        return 0.0;
    }
    Double num = 0.0, den = 0.0;
    for (size_t k = 0; k < v.size(); ++k) {
        Double w = 1.0 / (e[k] * e[k]);
        num += v[k] * w;
        den += w;
    }
    return num / den;
}

// An empty vector has no extreme; 0 is returned rather than reading nothing.
Double ElementContainer::Min(std::string key) const {
    const std::vector<Double>& v = ElementContainerData.ref(key);
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

Double ElementContainer::Max(std::string key) const {
    const std::vector<Double>& v = ElementContainerData.ref(key);
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

// Adds Y times bin width, where Sum with limits adds Y alone. For X = 0, 1, 3, Y = 5, 2 and errors
// 1, 1, the limits 0 and 3 give 5 + 4 = 9 with error sqrt(1 + 4) = 2.24.
std::pair<Double, Double> ElementContainer::Integrate(Double ini, Double fin) const {
    static const char* const name = "ElementContainer::Integrate(Double,Double)";
    if (ini >= fin) {
        std::cout << name << std::endl;
        std::cout << "The values of first and second arguments are wrong." << std::endl;
        return kZeroPair;
    }
    if (XKey == kNoKey || YKey == kNoKey || EKey == kNoKey) {
        std::cout << name << std::endl;
        std::cout << "Xkey, Ykey and Ekey have not been set." << std::endl;
        return kZeroPair;
    }
    const std::vector<Double>& x = ElementContainerData.ref(XKey);
    const std::vector<Double>& y = ElementContainerData.ref(YKey);
    const std::vector<Double>& e = ElementContainerData.ref(EKey);
    if (x.size() < 2) return kZeroPair;
    const size_t bins = x.size() - 1;
    if (y.size() < bins || e.size() < bins) {
        // Vectors changed after SetKeys: integrating would read past Y or E.
        std::cout << name << std::endl;
        std::cout << "The sizes of X, Y and E do not fit." << std::endl;
        return kZeroPair;
    }
    Double area = 0.0, var = 0.0;
    for (size_t i = 0; i < bins; ++i) {
        // Only bins wholly within the limits count; a bin that is cut by a limit is left out, not
        // shared. In the example above, a lower limit of 0.5 drops the first bin and leaves 4.
        if (ini <= x[i] && x[i + 1] <= fin) {
            Double w = std::fabs(x[i + 1] - x[i]);
            area += y[i] * w;
            var += (w * e[i]) * (w * e[i]);
        }
    }
    return std::make_pair(area, std::sqrt(var));
}

// The whole X range, from its smallest to its largest value. Without a
// usable X the limits 0 and |Y| - 1 go to the two-limit form, which reports.
std::pair<Double, Double> ElementContainer::Integrate() const {
    if (XKey != kNoKey && ElementContainerData.Size(XKey) >= 2) {
        const std::vector<Double>& x = ElementContainerData.ref(XKey);
        // Taking the extremes rather than the first and last value gives limits in the right order
        // for a falling X too. If X holds one repeated value, the limits are equal and the
        // two-limit form reports them and returns zeros.
        auto mm = std::minmax_element(x.begin(), x.end());
        return Integrate(*mm.first, *mm.second);
    }
    return Integrate(0.0, static_cast<Double>(ElementContainerData.Size(YKey)) - 1.0);
}
