#include "core/ElementContainer.hh"

#include "core/KoltaHeader.hh"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

const char* const kNoKey = "None";

void ReportNotFound(const char* operation, const std::string& key) {
    std::cout << operation << std::endl;
    std::cout << key << " is not found in this container." << std::endl;
}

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
    Double v, ev;
    void operator()(Double& y, Double& e) const {
        Double e0 = e;
        y += v;
        e = std::sqrt(e0 * e0 + ev * ev);
    }
};

struct SubPair {
    Double v, ev;
    void operator()(Double& y, Double& e) const {
        Double e0 = e;
        y -= v;
        e = std::sqrt(e0 * e0 + ev * ev);
    }
};

struct MulPair {
    Double v, ev;
    void operator()(Double& y, Double& e) const {
        Double y0 = y, e0 = e;
        y = y0 * v;
        e = std::sqrt((e0 * v) * (e0 * v) + (y0 * ev) * (y0 * ev));
    }
};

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
        e = std::fabs(e);
    }
};

// Scaling keeps the sign of E, so masked bins stay masked.
struct ScaleByNumber {
    Double factor, errorFactor;
    void operator()(Double& y, Double& e) const {
        y *= factor;
        e *= errorFactor;
    }
};

struct DivideByNumber {
    Double v;
    void operator()(Double& y, Double& e) const {
        y /= v;
        e /= std::fabs(v);
    }
};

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
    : Header(new HeaderBase()), UnitHeader(new HeaderBase()), XKey(kNoKey), YKey(kNoKey), EKey(kNoKey),
      HistFlag(true), safesum(false) {}

ElementContainer::ElementContainer(const HeaderBase& header)
    : Header(new HeaderBase(header)), UnitHeader(new HeaderBase()), XKey(kNoKey), YKey(kNoKey), EKey(kNoKey),
      HistFlag(true), safesum(false) {}

ElementContainer::ElementContainer(const ElementContainer& ob)
    : ElementContainerData(ob.ElementContainerData), Header(new HeaderBase(*ob.Header)),
      UnitHeader(new HeaderBase(*ob.UnitHeader)), XKey(ob.XKey), YKey(ob.YKey), EKey(ob.EKey),
      HistFlag(ob.HistFlag), safesum(ob.safesum) {}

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

ElementContainer::~ElementContainer() {
    delete Header;
    delete UnitHeader;
}

// ---- adding ----

Bool ElementContainer::_RefuseStored(const std::string& Key) const {
    if (!ElementContainerData.CheckKey(Key)) return false;
    std::cout << "\"" << Key << "\"" << " has been installed in this container." << std::endl;
    std::cout << "Please choose another Key." << std::endl;
    return true;
}

void ElementContainer::_Add(const std::string& Key, const std::vector<Double>& value, const std::string& Unit) {
    ElementContainerData.Append(Key, value);
    UnitHeader->Add(Key, Unit);
}

void ElementContainer::Add(std::string Key, std::vector<Double> value, std::string Unit) {
    if (_RefuseStored(Key)) return;
    _Add(Key, value, Unit);
}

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

void ElementContainer::Add(std::string Key, PyObject* value, std::string Unit) {
    if (_RefuseStored(Key)) return;
    std::vector<Double> v = __gCppToPython.ListToDoubleVector(value);
    if (v.empty()) {
        std::cout << "ElementContainer::Add(std::string,PyObject*)" << std::endl;
        std::cout << Key << " cannnot convert into vector<Double>." << std::endl;
        std::cout << "Is the type of each element number ?" << std::endl;
        return;
    }
    _Add(Key, v, Unit);
}

void ElementContainer::AddBlankVector(std::string Key, UInt4 Size, std::string Unit) {
    std::vector<Double> v(Size);
    for (UInt4 i = 0; i < Size; ++i) v[i] = static_cast<Double>(i);
    _Add(Key, v, Unit);
}

// ---- keys ----

Bool ElementContainer::SetKeys(std::string X, std::string Y, std::string E) {
    static const char* const name = "ElementContainer::SetKeys(std::string,std::string,std::string)";
    for (const std::string* k : {&X, &Y, &E}) {
        if (!ElementContainerData.CheckKey(*k)) {
            std::cout << name << std::endl;
            std::cout << "The key of " << *k << " cannot be found in this container." << std::endl;
            return false;
        }
    }
    size_t nx = ElementContainerData.Size(X), ny = ElementContainerData.Size(Y), ne = ElementContainerData.Size(E);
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
    XKey = X;
    YKey = Y;
    EKey = E;
    HistFlag = hist;
    return true;
}

std::string ElementContainer::_UnitText(const std::string& Key) const {
    return UnitHeader->CheckKey(Key) ? UnitHeader->PutString(Key) : std::string();
}

Bool ElementContainer::RenameKey(std::string OldKey, std::string NewKey) {
    if (!ElementContainerData.CheckKey(OldKey) || ElementContainerData.CheckKey(NewKey)) return false;
    UnitHeader->Add(NewKey, _UnitText(OldKey));
    // The old unit entry goes with its vector, so a later Add of OldKey gets
    // its own unit.
    if (UnitHeader->CheckKey(OldKey)) UnitHeader->Erase(OldKey);
    ElementContainerData.Copy(OldKey, NewKey);
    ElementContainerData.Erase(OldKey);
    if (XKey != kNoKey && XKey == OldKey) SetKeys(NewKey, YKey, EKey);
    if (YKey != kNoKey && YKey == OldKey) SetKeys(XKey, NewKey, EKey);
    if (EKey != kNoKey && EKey == OldKey) SetKeys(XKey, YKey, NewKey);
    return true;
}

// ---- removing and replacing ----

void ElementContainer::Remove(std::string Key) {
    if (!ElementContainerData.CheckKey(Key)) {
        ReportNotFound("ElementContainer::Remove(std::string)", Key);
        return;
    }
    ElementContainerData.Erase(Key);
    UnitHeader->Erase(Key);
    if (Key == XKey || Key == YKey || Key == EKey) {
        XKey = YKey = EKey = kNoKey;
        HistFlag = true;
    }
}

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

std::vector<Double> ElementContainer::Put(UInt4 IndexNumber) const {
    const std::vector<Double>* p = ElementContainerData.PutPointer(IndexNumber);
    return p == NULL ? std::vector<Double>() : *p;
}

Double ElementContainer::Put(std::string Key, UInt4 Index) const {
    const std::vector<Double>& v = ElementContainerData.ref(Key);
    if (Index >= v.size()) {
        if (ElementContainerData.CheckKey(Key)) {
            std::cout << "ElementContainer::Put(std::string,UInt4)" << std::endl;
            std::cout << " The argument, index, is too large." << std::endl;
        }
        return 0.0;
    }
    return v[Index];
}

Double ElementContainer::Find(std::string Key, UInt4 Index) const { return Put(Key, Index); }

PyObject* ElementContainer::PutList(std::string Key) const {
    return __gCppToPython.VectorDoubleToList(Put(Key));
}

UInt4 ElementContainer::PutSize(UInt4 IndexNumber) const {
    const std::vector<Double>* p = ElementContainerData.PutPointer(IndexNumber);
    return p == NULL ? 0 : static_cast<UInt4>(p->size());
}

std::string ElementContainer::PutName(UInt4 IndexNumber) const {
    if (IndexNumber >= ElementContainerData.Size()) {
        std::cout << "ElementContainer::PutName(UInt4)" << std::endl;
        std::cout << "The argument is too large." << std::endl;
        return kNoKey;
    }
    return ElementContainerData.PutKeyList()[IndexNumber];
}

std::vector<Double> ElementContainer::ReduceColumn(std::string Key) const {
    if (!ElementContainerData.CheckKey(Key)) {
        ReportNotFound("ElementContainer::ReduceColumn(std::string)", Key);
        return std::vector<Double>();
    }
    const std::vector<Double>& v = ElementContainerData.ref(Key);
    std::vector<Double> mid;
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
    if (&target == &value) {
        std::vector<Double> copy(value);
        target.insert(target.end(), copy.begin(), copy.end());
    } else {
        target.insert(target.end(), value.begin(), value.end());
    }
}

void ElementContainer::AppendValue(std::string Key, Double value) {
    std::vector<Double>* p = ElementContainerData.PutPointer(Key);
    if (p != NULL) p->push_back(value);
}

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
    UnitHeader->Add(NewKey, _UnitText(OldKey));
}

// ---- units and header ----

std::string ElementContainer::PutUnit(std::string Key) const {
    return UnitHeader->CheckKey(Key) ? UnitHeader->PutString(Key) : std::string("NoKey");
}

void ElementContainer::SetUnit(std::string Key, std::string NewUnit) {
    if (!UnitHeader->CheckKey(Key)) {
        std::cout << Key << " cannot be found in this container." << std::endl;
        return;
    }
    UnitHeader->OverWrite(Key, NewUnit);
}

void ElementContainer::InputUnitHeader(const HeaderBase& uHeader) {
    HeaderBase* fresh = new HeaderBase(uHeader);
    delete UnitHeader;
    UnitHeader = fresh;
    for (const std::string& key : ElementContainerData.PutKeyList()) {
        if (!UnitHeader->CheckKey(key)) UnitHeader->Add(key, std::string(kNoKey));
    }
}

void ElementContainer::InputHeader(const HeaderBase& header) {
    HeaderBase* fresh = new HeaderBase(header);  // header may be our own
    delete Header;
    Header = fresh;
}

// ---- arithmetic with a pair or a number ----

template <typename Kernel>
void ElementContainer::_EachBin(Kernel kernel) {
    // Unassigned or vanished keys leave nothing to change; no vector is made.
    std::vector<Double>* y = ElementContainerData.CheckKey(YKey) ? &ElementContainerData.ref(YKey) : NULL;
    std::vector<Double>* e = ElementContainerData.CheckKey(EKey) ? &ElementContainerData.ref(EKey) : NULL;
    if (y == NULL || e == NULL) return;
    size_t n = std::min(y->size(), e->size());
    Double* py = y->data();
    Double* pe = e->data();
    for (size_t i = 0; i < n; ++i) kernel(py[i], pe[i]);
}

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

ElementContainer& ElementContainer::operator-=(Double v) {
    _EachBin(ShiftByNumber{-v});
    return *this;
}

ElementContainer& ElementContainer::operator*=(Double v) { return MulMySelf(v); }

ElementContainer& ElementContainer::operator/=(Double v) {
    _EachBin(DivideByNumber{v});
    return *this;
}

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


// ---- re-binning and merging


// ---- statistics, dumps, files

