// The named vectors of a spectrum: a name mapped to a vector of Double, in
// byte-wise ascending order of the names. Every operation checks its name or
// position and reports a misfit on standard output instead of failing; an
// index is a position in name order and moves when names come and go.
//
// The store owns its vectors by value. References and pointers it hands out
// are lent and stay valid until that name is erased or the store goes.
#ifndef KOLTA_STLMAPDOUBLE_HH
#define KOLTA_STLMAPDOUBLE_HH

#include "core/KoltaTypes.hh"
#include "core/ArchiveSupport.hh"

#include <map>
#include <string>
#include <vector>

class StlMapDouble {
public:
    StlMapDouble() {}
    StlMapDouble(const StlMapDouble& other) : _data(other._data) {}
    // Name by name: a vector lent under a name both stores hold stays that
    // name's vector (a whole-map assignment may reuse it for another name).
    StlMapDouble& operator=(const StlMapDouble& other) {
        if (this == &other) return *this;
        for (Store::iterator it = _data.begin(); it != _data.end();) {
            if (other._data.count(it->first) == 0)
                it = _data.erase(it);
            else
                ++it;
        }
        for (const Store::value_type& kv : other._data) _data[kv.first] = kv.second;
        return *this;
    }

    UInt4 Size() const { return static_cast<UInt4>(_data.size()); }
    // 0 for a name that is not stored.
    UInt4 Size(const std::string& key) const;
    UInt4 CheckKey(const std::string& key) const { return _data.count(key) ? 1 : 0; }
    Int8 PutIndexNumber(const std::string& Key) const;
    std::vector<std::string> PutKeyList() const;
    void DumpKeyList() const;

    void Append(const std::string& key, const std::vector<Double>& value);
    void Add(const std::string& key, const std::vector<Double>& value) { Append(key, value); }

    // A name or position that does not fit gives an empty vector of the
    // calling thread, emptied again on every such call.
    std::vector<Double>& Put(const std::string& key);
    std::vector<Double>& Put(UInt4 index);
    std::vector<Double>& ref(const std::string& key);
    const std::vector<Double>& ref(const std::string& key) const;

    // Null when the name or position does not fit.
    std::vector<Double>* PutPointer(UInt4 index);
    const std::vector<Double>* PutPointer(UInt4 index) const;
    std::vector<Double>* PutPointer(const std::string& key);
    const std::vector<Double>* PutPointer(const std::string& key) const;
    std::vector<Double>* operator()(UInt4 index) { return PutPointer(index); }
    const std::vector<Double>* operator()(UInt4 index) const { return PutPointer(index); }
    std::vector<Double>* operator()(const std::string& key) { return PutPointer(key); }
    const std::vector<Double>* operator()(const std::string& key) const { return PutPointer(key); }

    void Erase(const std::string& key);
    void Delete(const std::string& key) { Erase(key); }
    void Replace(const std::string& key, const std::vector<Double>& value);
    void Copy(const std::string& OldKey, const std::string& NewKey);
    void Reverse();
    void clear() { _data.clear(); }

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        KoltaArchive::Member(ar, "STLMapDouble", _data);
    }

    typedef std::map<std::string, std::vector<Double> > Store;
    Store::const_iterator _At(UInt4 index) const;
    std::map<std::string, std::vector<Double> >::iterator _At(UInt4 index);

    Store _data;
};

#endif
