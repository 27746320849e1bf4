#include <Python.h>

#include "core/ElementContainer.hh"

#include "core/KoltaHeader.hh"
#include "core/NeutronReadBinaryData.hh"
#include "core/NeutronWriteBinaryData.hh"
#include "core/SimpleIOVectorToTextFile.hh"
#include "core/SplitString.hh"
#include "core/StringTools.hh"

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
        std::cout << index++ << "\t" << key << "\t" << PutUnit(key) << std::endl;
    }
}

PyObject* ElementContainer::PyDump() const {
    StringTools st;
    std::vector<std::string> lines;
    lines.push_back("*** header object start");
    PyObject* headerLines = Header->PyDump();
    if (headerLines != NULL) {
        std::vector<std::string> h = __gCppToPython.ListToStringVector(headerLines);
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

std::string ElementContainer::PutXYEKeys() const { return XKey + "," + YKey + "," + EKey; }

std::string ElementContainer::PutMergedKey() const {
    std::vector<std::string> keys = ElementContainerData.PutKeyList();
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

std::vector<UInt4> ElementContainer::PutSizeVector() const {
    std::vector<UInt4> sizes;
    sizes.reserve(ElementContainerData.Size());
    for (UInt4 i = 0; i < ElementContainerData.Size(); ++i) sizes.push_back(PutSize(i));
    return sizes;
}

std::vector<Double> ElementContainer::PutMergedDataVector() const {
    std::vector<Double> all;
    size_t total = 0;
    for (UInt4 i = 0; i < ElementContainerData.Size(); ++i) total += PutSize(i);
    all.reserve(total);
    for (const std::string& key : ElementContainerData.PutKeyList()) {
        const std::vector<Double>& v = ElementContainerData.ref(key);
        all.insert(all.end(), v.begin(), v.end());
    }
    return all;
}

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
    if (total != MergedDataVector.size()) {
        std::cout << name << std::endl;
        std::cout << "The data size of the third argument is inconsistent "
                  << "with the fourth argument. Please check them !!" << std::endl;
        return;
    }
    std::vector<Double>::const_iterator from = MergedDataVector.begin();
    for (size_t i = 0; i < names.size(); ++i) {
        std::vector<Double>::const_iterator to = from + SizeVector[i];
        ElementContainerData.Append(names[i], std::vector<Double>(from, to));
        from = to;
    }
    // Missing names count as "None", so nothing is read past the names given.
    std::vector<std::string> xye = ss.Split(XYEKeys, ",");
    xye.resize(3, kNoKey);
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
    ElementContainerData.ref(key).swap(v);
}
