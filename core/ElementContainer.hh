// One spectrum: named vectors of Double with a unit each, a header, and the
// choice of which vectors are X (bin boundaries or points), Y (intensities)
// and E (errors of Y). X holding one value more than Y and E makes it a
// histogram; equal lengths make it point data. A negative error marks a
// masked bin.
//
// The container owns its vectors, its header and its unit header (one string
// entry per vector key); copies are deep. Pointers from PutP, operator(),
// PutHeaderPointer and PutUnitHeaderPointer are lent: they stay valid while
// the container (and, for vectors, the key) exists.
#ifndef KOLTA_ELEMENTCONTAINER_HH
#define KOLTA_ELEMENTCONTAINER_HH

#include "core/HeaderBase.hh"
#include "core/ArchiveSupport.hh"
#include "core/KoltaTypes.hh"
#include "core/StlMapDouble.hh"

#include <string>
#include <utility>
#include <vector>

#ifndef PyObject_HEAD
struct _object;
typedef _object PyObject;
#endif

class ElementContainer {
public:
    ElementContainer();
    explicit ElementContainer(const HeaderBase& Header);
    ElementContainer(const ElementContainer& ob);
    ElementContainer& operator=(const ElementContainer& ob);
    ~ElementContainer();

    // Adding vectors: a key already stored is refused.
    void Add(std::string Key, std::vector<Double> value, std::string Unit = "None");
    void Add(std::string Key, std::vector<Float> value, std::string Unit = "None");
    void Add(std::string Key, std::vector<UInt4> value, std::string Unit = "None");
    void Add(std::string Key, std::vector<UInt2> value, std::string Unit = "None");
    void Add(std::string Key, const Double* value, UInt4 size, std::string Unit = "None");
    void Add(std::string Key, const Float* value, UInt4 size, std::string Unit = "None");
    void Add(std::string Key, const UInt4* value, UInt4 size, std::string Unit = "None");
    void Add(std::string Key, const UInt2* value, UInt4 size, std::string Unit = "None");
    void Add(std::string Key, PyObject* value, std::string Unit = "None");
    // A vector holding 0, 1, ..., Size-1.
    void AddBlankVector(std::string Key, UInt4 Size = 0, std::string Unit = "None");

    // Keys and shape.
    Bool SetKeys(std::string X, std::string Y, std::string E);
    Bool isHist() const { return HistFlag; }
    const std::string& PutXKey() const { return XKey; }
    const std::string& PutYKey() const { return YKey; }
    const std::string& PutEKey() const { return EKey; }
    Bool RenameKey(std::string OldKey, std::string NewKey);

    // Removing and replacing; either on X, Y or E unassigns all three keys.
    void Remove(std::string Key);
    void Replace(std::string Key, const std::vector<Double>& value);
    void Replace(std::string Key, PyObject* value);

    // Reading vectors (copies unless lent).
    std::vector<Double> PutX() const;
    std::vector<Double> PutY() const;
    std::vector<Double> PutE() const;
    std::vector<Double> Put(std::string Key) const;
    std::vector<Double> Put(UInt4 IndexNumber) const;
    Double Put(std::string Key, UInt4 Index) const;
    std::vector<Double> Find(std::string Key) const { return Put(Key); }
    std::vector<Double> Find(UInt4 IndexNumber) const { return Put(IndexNumber); }
    Double Find(std::string Key, UInt4 Index) const;
    std::vector<Double>* PutP(std::string Key) { return ElementContainerData.PutPointer(Key); }
    std::vector<Double>* operator()(std::string Key) { return ElementContainerData.PutPointer(Key); }
    std::vector<Double>* operator()(UInt4 IndexNumber) { return ElementContainerData.PutPointer(IndexNumber); }
    PyObject* PutList(std::string Key) const;
    PyObject* PutXList() const { return PutList(XKey); }
    PyObject* PutYList() const { return PutList(YKey); }
    PyObject* PutEList() const { return PutList(EKey); }

    UInt4 PutTableSize() const { return ElementContainerData.Size(); }
    UInt4 PutSize() const { return ElementContainerData.Size(); }
    UInt4 PutSize(UInt4 IndexNumber) const;
    UInt4 PutSize(std::string Key) const { return ElementContainerData.Size(Key); }
    Int8 PutIndexNumber(std::string Key) const { return ElementContainerData.PutIndexNumber(Key); }
    UInt4 CheckKey(std::string Key) const { return ElementContainerData.CheckKey(Key); }
    std::string PutName(UInt4 IndexNumber) const;
    std::vector<std::string> PutKeys() const { return ElementContainerData.PutKeyList(); }

    // Mid-points of neighbouring values: bin boundaries to bin centres.
    std::vector<Double> ReduceColumn(std::string Key) const;
    PyObject* ReduceColumnList(std::string Key) const;

    // Changing values.
    void AppendValue(std::string Key, const std::vector<Double>& value);
    void AppendValue(std::string Key, Double value);
    void SetValue(std::string Key, UInt4 Number, Double value);
    void Copy(std::string OldKey, std::string NewKey);
    void Reverse() { ElementContainerData.Reverse(); }

    // Units.
    std::string PutUnit(std::string Key) const;
    void SetUnit(std::string Key, std::string NewUnit);
    void ReSetUnit(std::string key, std::string unit) { UnitHeader->OverWrite(key, unit); }
    void InputUnitHeader(const HeaderBase& uHeader);
    HeaderBase PutUnitHeader() const { return *UnitHeader; }
    HeaderBase* PutUnitHeaderPointer() { return UnitHeader; }

    // Header.
    void InputHeader(const HeaderBase& Header);
    HeaderBase PutHeader() const { return *Header; }
    HeaderBase* PutHeaderPointer() { return Header; }
    void AddToHeader(std::string Key, Int4 value) { Header->Add(Key, value); }
    void AddToHeader(std::string Key, Double value) { Header->Add(Key, value); }
    void AddToHeader(std::string Key, std::string value) { Header->Add(Key, value); }
    void AddToHeader(std::string Key, std::vector<Int4> value) { Header->Add(Key, value); }
    void AddToHeader(std::string Key, std::vector<Double> value) { Header->Add(Key, value); }
    void AddToHeader(std::string Key, std::vector<std::string> value) { Header->Add(Key, value); }

    // Arithmetic with a (value, error) pair or a plain number, bin by bin over
    // Y and E; errors combine in quadrature. Scaling by a number scales the
    // errors by its magnitude, so it never masks or unmasks a bin.
    ElementContainer& operator+=(const std::pair<Double, Double>& v);
    ElementContainer& operator-=(const std::pair<Double, Double>& v);
    ElementContainer& operator*=(const std::pair<Double, Double>& v);
    ElementContainer& operator/=(const std::pair<Double, Double>& v);
    ElementContainer& operator+=(Double v);
    ElementContainer& operator-=(Double v);
    ElementContainer& operator*=(Double v);
    ElementContainer& operator/=(Double v);
    ElementContainer operator+(const std::pair<Double, Double>& v) const;
    ElementContainer operator-(const std::pair<Double, Double>& v) const;
    ElementContainer operator*(const std::pair<Double, Double>& v) const;
    ElementContainer operator/(const std::pair<Double, Double>& v) const;
    ElementContainer operator+(Double v) const;
    ElementContainer operator-(Double v) const;
    ElementContainer operator*(Double v) const;
    ElementContainer operator/(Double v) const;

    ElementContainer& MulMySelf(Double d);
    ElementContainer& MulMySelf(Double d, Double e) { return *this *= std::make_pair(d, e); }
    ElementContainer& MulMySelf(const std::pair<Double, Double>& p) { return MulMySelf(p.first, p.second); }
    ElementContainer& PlusMySelf(Double d);
    ElementContainer& PlusMySelf(Double d, Double e) { return *this += std::make_pair(d, e); }
    ElementContainer& PlusMySelf(const std::pair<Double, Double>& p) { return PlusMySelf(p.first, p.second); }
    ElementContainer& PowMySelf(Double d);
    ElementContainer Mul(Double d) const;
    ElementContainer Mul(Double d, Double e) const;
    ElementContainer Mul(const std::pair<Double, Double>& p) const { return Mul(p.first, p.second); }
    ElementContainer Plus(Double d) const;
    ElementContainer Plus(Double d, Double e) const;
    ElementContainer Plus(const std::pair<Double, Double>& p) const { return Plus(p.first, p.second); }
    ElementContainer Pow(Double d) const;

    // ---- arithmetic with another spectrum, masked arithmetic, unit changes

    // ---- re-binning and merging

    // ---- statistics, dumps, files

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        ar& boost::serialization::make_nvp("XKey", XKey);
        ar& boost::serialization::make_nvp("YKey", YKey);
        ar& boost::serialization::make_nvp("EKey", EKey);
        ar& boost::serialization::make_nvp("Header", *Header);
        ar& boost::serialization::make_nvp("UnitHeader", *UnitHeader);
        ar& boost::serialization::make_nvp("ElementContainerData", ElementContainerData);
    }

    void _Add(const std::string& Key, const std::vector<Double>& value, const std::string& Unit);
    Bool _RefuseStored(const std::string& Key) const;
    std::string _UnitText(const std::string& Key) const;
    template <typename Kernel>
    void _EachBin(Kernel kernel);

    StlMapDouble ElementContainerData;
    HeaderBase* Header;
    HeaderBase* UnitHeader;
    std::string XKey;
    std::string YKey;
    std::string EKey;
    Bool HistFlag;

public:
    // Switches the sums of the statistics to compensated summation.
    Bool safesum;
};

#endif
