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
#include "core/DoubleBinArrange.hh"

ElementContainer ElementContainer::_ReArrange(const std::vector<Double>& v, Bool average, const char* name) const {
    if (XKey == kNoKey || YKey == kNoKey || EKey == kNoKey) return ElementContainer();
    // Read in place: DoubleBinArrange takes its own copies.
    const std::vector<Double>& x = ElementContainerData.ref(XKey);
    const std::vector<Double>& y = ElementContainerData.ref(YKey);
    const std::vector<Double>& e = ElementContainerData.ref(EKey);
    if (x.size() < 2 || v.size() < 2) {
        std::cout << name << std::endl;
        std::cout << "A histogram needs two bin boundaries or more." << std::endl;
        std::cout << "Anyway, an empty container is returned." << std::endl;
        return ElementContainer();
    }
    DoubleBinArrange arrange(static_cast<UInt4>(x.size() - 1), static_cast<UInt4>(v.size() - 1));
    arrange.SetHist(x, y, e, v);
    if (!arrange.isSet()) return ElementContainer();  // too short; reported by SetHist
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

std::vector<Double> ElementContainer::PrepareXbin(UInt4 n) const {
    std::vector<Double> x = PutX();
    std::vector<Double> out;
    if (x.empty()) return out;
    const size_t L = x.size() - 1;
    const size_t k = (n == 0) ? 0 : L / n;
    const size_t rest = (n == 0) ? L : L % n;
    out.reserve(k + 2);
    for (size_t i = 0; i <= k; ++i) out.push_back(x[i * n]);
    if (rest != 0) out.push_back(x[L]);
    return out;
}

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
            const Double w0 = 1.0 / (a * a), w1 = 1.0 / (b * b);
            ry[i] = (y0[i] * w0 + y1[i] * w1) / (w0 + w1);
            re[i] = 1.0 / std::sqrt(w0 + w1);
        } else if (a <= 0 && b > 0) {
            ry[i] = y1[i];
            re[i] = b;
        } else if (a > 0 && b <= 0) {
            ry[i] = y0[i];
            re[i] = a;
        } else if (a < 0 && b < 0) {
            re[i] = -1.0;
        } else if (a <= 0 && b <= 0) {
            // at least one error is 0: nothing to trust
        } else {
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
    Copy(xk, xk + "_hist");
    Remove(xk);
    Add(xk, centres, kNoKey);
    SetKeys(xk, yk, ek);
}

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
    Remove(xk);
    Copy(hk, xk);
    Remove(hk);
    SetKeys(xk, yk, ek);
}


// ---- statistics, dumps, files

