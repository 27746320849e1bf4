// The header of every container: string keys mapped to values of six kinds
// (Int4, Double, string and vectors of each). A key's kind is fixed by its
// first Add; only OverWrite or Erase changes it. Keys keep their order of
// adding within each kind. The header owns its six stores; copies are deep.
//
// Keymap records the kind of every key (0 = not held). The scalar getters,
// Search, Add and Erase enter a key they do not find with code 0, so they
// write; CheckKey, PutKeyLocation, the vector and positional getters and the
// dumps only read and may be called from several threads on one header.
#ifndef KOLTA_HEADERBASE_HH
#define KOLTA_HEADERBASE_HH

#include "core/KoltaTypes.hh"
#include "core/ArchiveSupport.hh"
#include "core/Map.hh"

#include <map>
#include <string>
#include <vector>

#ifndef PyObject_HEAD
struct _object;
typedef _object PyObject;
#endif

class HeaderBase {
public:
    HeaderBase();
    HeaderBase(const HeaderBase& other);
    ~HeaderBase();
    HeaderBase operator=(const HeaderBase& other);

    void clear();
    void Clear() { clear(); }
    Bool Empty() const { return Keymap.empty(); }

    void Add(std::string Key, Int4 value);
    void Add(std::string Key, Double value);
    void Add(std::string Key, std::string value);
    void Add(std::string Key, std::vector<Int4> value);
    void Add(std::string Key, std::vector<Double> value);
    void Add(std::string Key, std::vector<std::string> value);

    void AddHeader(std::string Key, Int4 value) { Add(Key, value); }
    void AddHeader(std::string Key, Double value) { Add(Key, value); }
    void AddHeader(std::string Key, std::string value) { Add(Key, value); }
    void AddHeader(std::string Key, std::vector<Int4> value) { Add(Key, value); }
    void AddHeader(std::string Key, std::vector<Double> value) { Add(Key, value); }
    void AddHeader(std::string Key, std::vector<std::string> value) { Add(Key, value); }

    void add(std::string Key, Int4 value) { Add(Key, value); }
    void add(std::string Key, Double value) { Add(Key, value); }
    void add(std::string Key, std::string value) { Add(Key, value); }
    void add(std::string Key, std::vector<Int4> value) { Add(Key, value); }
    void add(std::string Key, std::vector<Double> value) { Add(Key, value); }
    void add(std::string Key, std::vector<std::string> value) { Add(Key, value); }

    void AddInt4List(std::string Key, PyObject* List);
    void AddDoubleList(std::string Key, PyObject* List);
    void AddStringList(std::string Key, PyObject* List);

    void OverWrite(std::string Key, Int4 value);
    void OverWrite(std::string Key, Double value);
    void OverWrite(std::string Key, std::string value);
    void OverWrite(std::string Key, std::vector<Int4> value);
    void OverWrite(std::string Key, std::vector<Double> value);
    void OverWrite(std::string Key, std::vector<std::string> value);

    void Erase(std::string Key);
    void erase(std::string Key) { Erase(Key); }

    // Pure look-ups: an absent key is not entered.
    UInt4 CheckKey(std::string Key) const;
    UInt4 PutKeyLocation(std::string Key) const;

    void Search(std::string Key);

    Int4 PutInt4(std::string Key);
    Double PutDouble(std::string Key);
    std::string PutString(std::string Key);
    std::vector<Int4> PutInt4Vector(std::string Key) const;
    std::vector<Double> PutDoubleVector(std::string Key) const;
    std::vector<std::string> PutStringVector(std::string Key) const;

    // By position in the order of adding within one kind.
    Int4 PutInt4(UInt4 Index) const { return Int4Map->Put(Index); }
    Double PutDouble(UInt4 Index) const { return DoubleMap->Put(Index); }
    std::string PutString(UInt4 Index) const { return StringMap->Put(Index); }
    std::vector<Int4> PutInt4Vector(UInt4 Index) const { return Int4VectorMap->Put(Index); }
    std::vector<Double> PutDoubleVector(UInt4 Index) const { return DoubleVectorMap->Put(Index); }
    std::vector<std::string> PutStringVector(UInt4 Index) const { return StringVectorMap->Put(Index); }

    Int4 i(std::string Key) { return PutInt4(Key); }
    Double d(std::string Key) { return PutDouble(Key); }
    Float f(std::string Key) { return static_cast<Float>(PutDouble(Key)); }
    std::string s(std::string Key) { return PutString(Key); }
    std::vector<Int4> iv(std::string Key) const { return PutInt4Vector(Key); }
    std::vector<Double> dv(std::string Key) const { return PutDoubleVector(Key); }
    std::vector<std::string> sv(std::string Key) const { return PutStringVector(Key); }

    // Console tables, one per kind, and the same lines as a new Python list.
    void Dump() const;
    void dump() const { Dump(); }
    void DumpHeader() const { Dump(); }
    PyObject* PyDump() const;

    // The one-line text form shared with stored files.
    std::string DumpToString() const;
    void InputString(std::string s);
    void InputFile(std::string FileName);

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        KoltaArchive::Member(ar, "Keymap", Keymap);
        if constexpr (Archive::is_loading::value) {
            for (const auto& k : Keymap)
                if (k.second < 0 || k.second > 6) {
                    Keymap.clear();
                    throw ArchiveContentError("HeaderBase: stored key of unknown type");
                }
        }
        KoltaArchive::Member(ar, "Int4Map", *Int4Map);
        KoltaArchive::Member(ar, "DoubleMap", *DoubleMap);
        KoltaArchive::Member(ar, "StringMap", *StringMap);
        KoltaArchive::Member(ar, "Int4Vector", *Int4VectorMap);
        KoltaArchive::Member(ar, "DoubleVector", *DoubleVectorMap);
        KoltaArchive::Member(ar, "StringVector", *StringVectorMap);
    }

    void MakeMaps();
    void _PointMaps();
    Int4& _Code(const std::string& Key) { return Keymap[Key]; }
    Bool _MayAdd(const std::string& Key);

    std::map<std::string, Int4> Keymap;
    // The six owned maps live in the header itself: a load makes two
    // headers for every spectrum it reads.
    struct Tables {
        Map<Int4> int4s;
        Map<Double> doubles;
        Map<std::string> strings;
        Map<std::vector<Int4> > int4Vectors;
        Map<std::vector<Double> > doubleVectors;
        Map<std::vector<std::string> > stringVectors;
    };
    Tables _tables;
    Map<Int4>* Int4Map;
    Map<Double>* DoubleMap;
    Map<std::string>* StringMap;
    Map<std::vector<Int4> >* Int4VectorMap;
    Map<std::vector<Double> >* DoubleVectorMap;
    Map<std::vector<std::string> >* StringVectorMap;
    // Names of the type codes, shared by every header: each spectrum holds
    // two headers, and a list of its own in each cost seven strings apiece.
    static const char* const TypeNames[7];

    // file layouts
public:
    // The content of the container group the writer or reader has open.
    void NXwrite(class WriteNeXusFile& w) const;
    void NXread(class ReadNeXusFile& r);
private:
    friend class WriteNeXusFile;
    friend class ReadNeXusFile;
    friend class KoltaDataIO;
};

#endif
