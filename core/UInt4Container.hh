// Named vectors of UInt4 and, beside them, named vectors of Double, with a
// header: the counts sibling of the spectrum, without axis roles or units.
// The two kinds have separate key spaces; a vector's position is its place in
// the order of adding and never changes (nothing removes or reorders).
//
// The container owns its vectors, its header and its list converter; copies
// are deep and start without a converter. Pointers from operator[],
// operator() are lent: they stay valid while the container lives and is not
// assigned to. The header from PutHeaderPointer is refilled in place and
// stays valid while the container lives.
#ifndef KOLTA_UINT4CONTAINER_HH
#define KOLTA_UINT4CONTAINER_HH

#include "core/ArchiveSupport.hh"
#include "core/CppToPython.hh"
#include "core/ElementContainer.hh"
#include "core/HeaderBase.hh"
#include "core/KoltaTypes.hh"

#include <string>
#include <vector>

#ifndef PyObject_HEAD
struct _object;
typedef _object PyObject;
#endif

class UInt4Container {
public:
    UInt4Container();
    // A null header gives an empty one.
    explicit UInt4Container(HeaderBase* pHeader);
    UInt4Container(const UInt4Container& ob);
    UInt4Container operator=(const UInt4Container& ob);
    ~UInt4Container();

    HeaderBase PutHeader() const { return *Header; }
    void InputHeader(const HeaderBase& pHeader);
    HeaderBase* PutHeaderPointer() { return Header; }

    // Adding vectors: a key its kind already holds is refused. A Python list
    // with an element that does not convert is refused as a whole.
    void Add(std::string Key, std::vector<UInt4> value);
    void Add(std::string Key, const UInt4* const& value, UInt4 size);
    void Add(std::string Key, PyObject* value);
    void AddDouble(std::string Key, std::vector<Double> value);
    void AddDouble(std::string Key, const Double* const& value, UInt4 size);
    void AddDouble(std::string Key, PyObject* value);

    // Look-ups by key find the first equal key.
    UInt4 CheckKey(std::string Key) const;
    UInt4 CheckKeyDouble(std::string Key) const;
    UInt4 PutIndexNumber(std::string Key) const;
    UInt4 PutIndexNumberDouble(std::string Key) const;

    std::vector<UInt4> Put(UInt4 index) const;
    std::vector<Double> PutDouble(UInt4 index) const;
    std::vector<UInt4> Put(std::string Key) const;
    std::vector<Double> PutDouble(std::string Key) const;
    // 0 for an absent key or an element index past the vector.
    UInt4 Put(std::string Key, UInt4 index) const;
    Double PutDouble(std::string Key, UInt4 index) const;

    PyObject* PutList(std::string Key);
    PyObject* PutListDouble(std::string Key);
    void SetupPythonConverter();

    // Lent UInt4 vectors; null when the key or position does not fit.
    std::vector<UInt4>* operator[](std::string Key);
    std::vector<UInt4>* operator[](UInt4 index);
    std::vector<UInt4>* operator()(std::string Key) { return (*this)[Key]; }
    std::vector<UInt4>* operator()(UInt4 index) { return (*this)[index]; }

    UInt4 PutTableSize() const { return static_cast<UInt4>(UInt4Keys.size()); }
    UInt4 PutTableSizeDouble() const { return static_cast<UInt4>(DoubleKeys.size()); }
    UInt4 PutSize() const { return PutTableSize(); }
    UInt4 PutSizeDouble() const { return PutTableSizeDouble(); }
    // By position: 0 (and an empty name) for a position that does not exist.
    UInt4 PutSize(UInt4 index) const;
    UInt4 PutSizeDouble(UInt4 index) const;
    UInt4 PutSize(std::string Key) const { return static_cast<UInt4>(Put(Key).size()); }
    UInt4 PutSizeDouble(std::string Key) const { return static_cast<UInt4>(PutDouble(Key).size()); }
    std::string PutName(UInt4 index) const;
    std::string PutNameDouble(UInt4 index) const;

    // Kept for callers written against the spectrum; they only say so.
    void Reverse();
    UInt4Container& operator+=(const UInt4Container& ob);
    UInt4Container& operator-=(const UInt4Container& ob);
    UInt4Container& operator*=(const UInt4Container& ob);
    UInt4Container& operator/=(const UInt4Container& ob);
    UInt4Container operator+(UInt4Container& ob);
    UInt4Container operator-(UInt4Container& ob);
    UInt4Container operator*(UInt4Container& ob);
    UInt4Container operator/(UInt4Container& ob);

    // A spectrum holding the UInt4 vectors as Double with unit "None" and a
    // copy of the header; the Double vectors are not carried over.
    ElementContainer ConvertIntoElementContainer() const;

    // Console dumps; n limits the values shown per vector.
    void DumpKey() const;
    void Dump() const;
    void Dump(UInt4 n) const;
    void DumpValue() const;
    void DumpValue(UInt4 n) const;
    void DumpFromVectorContainer() const;
    void DumpFromVectorContainer(UInt4 n) const;

    // Flat form: per kind the keys joined by "," ("NULL" for none), the
    // vector sizes and all values concatenated. MakeContainer appends the
    // vectors it rebuilds behind those already held, without a key test.
    std::string PutMergedKey() const;
    std::string PutMergedKeyDouble() const;
    std::vector<UInt4> PutSizeVector() const;
    std::vector<UInt4> PutSizeVectorDouble() const;
    std::vector<UInt4> PutMergedDataVector() const;
    std::vector<Double> PutMergedDataVectorDouble() const;
    void MakeContainer(std::string Keys, std::vector<UInt4> Sizes, std::vector<UInt4> Data, HeaderBase NewHeader);
    void MakeContainer(std::string Keys, std::vector<UInt4> Sizes, std::vector<UInt4> Data, std::string DoubleKeyString,
                       std::vector<UInt4> DoubleSizes, std::vector<Double> DoubleData, HeaderBase NewHeader);

private:
    friend class boost::serialization::access;
    // A load builds the new lists aside and swaps them in only when keys and
    // vectors agree, so a failed load leaves the container as it was.
    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        if constexpr (Archive::is_saving::value) {
            KoltaArchive::Member(ar, "UInt4Keys", UInt4Keys);
            KoltaArchive::Member(ar, "UInt4Values", UInt4Values);
            KoltaArchive::Member(ar, "DoubleKeys", DoubleKeys);
            KoltaArchive::Member(ar, "DoubleValues", DoubleValues);
        } else {
            std::vector<std::string> uk, dk;
            std::vector<std::vector<UInt4>*> uv;
            std::vector<std::vector<Double>*> dv;
            try {
                KoltaArchive::Member(ar, "UInt4Keys", uk);
                KoltaArchive::Member(ar, "UInt4Values", uv);
                KoltaArchive::Member(ar, "DoubleKeys", dk);
                KoltaArchive::Member(ar, "DoubleValues", dv);
                if (uk.size() != uv.size() || dk.size() != dv.size())
                    throw ArchiveContentError("UInt4Container: stored keys and vectors differ in number");
            } catch (...) {
                for (std::vector<UInt4>* p : uv) delete p;
                for (std::vector<Double>* p : dv) delete p;
                throw;
            }
            for (std::vector<UInt4>* p : UInt4Values) delete p;
            for (std::vector<Double>* p : DoubleValues) delete p;
            UInt4Keys.swap(uk);
            UInt4Values.swap(uv);
            DoubleKeys.swap(dk);
            DoubleValues.swap(dv);
        }
        KoltaArchive::Member(ar, "Header", *Header);
    }

    void _CopyFrom(const UInt4Container& ob);
    void _Free();
    CppToPython* _Converter();

    std::vector<std::vector<UInt4>*> UInt4Values;
    std::vector<std::string> UInt4Keys;
    std::vector<std::vector<Double>*> DoubleValues;
    std::vector<std::string> DoubleKeys;
    HeaderBase* Header;
    CppToPython* PythonConverter;

    // file layouts
public:
    // The content of the container group the writer or reader has open.
    void NXwrite(class WriteNeXusFile& w) const;
    void NXread(class ReadNeXusFile& r);
};

#endif
