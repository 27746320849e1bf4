// Typed key/value set of settings, results and convergence snapshots. One
// ordered map per value type; a key is unique within its map only. Values
// are copied in and out, except the model functions: the set stores their
// pointers and never creates, copies or deletes a function, so the functions
// must outlive every set (and copy) that names them.
#ifndef OPTRELL_TULVPARAMSET_HH
#define OPTRELL_TULVPARAMSET_HH

#include "core/KoltaTypes.hh"
#include "fitting/common/TulvMessage.hh"
#include "fitting/framework/TulvPeakData.hh"

#include <map>
#include <string>
#include <vector>

// A forward declaration is enough here, since the set handles only pointers to this type.
class TulvFuncBase;

// The value's type picks the map, so a key must be read back with the getter that matches the type
// it was added with.
class TulvParamSet : public TulvMessage {
public:
    static const std::string className;

    TulvParamSet() {}
    TulvParamSet(const TulvParamSet& other) = default;
    // The defaulted copy constructor picks up a new map member by itself. This operator is written
    // separately, so check it and clear() whenever a member is added.
    TulvParamSet& operator=(const TulvParamSet& other);
    ~TulvParamSet() { clear(); }

    // Bool and UInt4 share the Int4 map (as 0/1 and as the same 32 bits).
    void add(const std::string key, Bool const value);
    void add(const std::string key, Int4 const value);
    // A value above the Int4 range reads back as negative through getInt4: 4294967295 becomes -1
    // there, while getUInt4 returns 4294967295 again.
    void add(const std::string key, UInt4 const value);
    void add(const std::string key, Double const value);
    // Unlike the other overloads, this one takes a non-const reference, so a temporary or const
    // vector won't bind to it; pass a named, modifiable one.
    void add(const std::string key, std::vector<Double>& value);
    void add(const std::string key, PyObject* value);
    void add(const std::string key, std::vector<std::vector<Double> > value);
    void add(const std::string key, TulvPeakData value);
    void add(const std::string key, std::vector<TulvFuncBase*> value);
    void add(const std::string key, std::vector<std::vector<TulvFuncBase*> > value);

    void replace(const std::string& key, Bool const value);
    void replace(const std::string& key, Int4 const value);
    void replace(const std::string& key, UInt4 const value);
    void replace(const std::string& key, Double const value);
    void replace(const std::string& key, std::vector<Double> value);
    void replace(const std::string& key, PyObject* value);
    void replace(const std::string& key, std::vector<std::vector<Double> > value);
    void replace(const std::string& key, TulvPeakData value);
    void replace(const std::string& key, std::vector<TulvFuncBase*> value);
    void replace(const std::string& key, std::vector<std::vector<TulvFuncBase*> > value);
    // A literal 0 as the last argument is ambiguous with the function pointer overload below;
    // write 0.0.
    void replace(const std::string& key, UInt4 const i, Double const value);
    void replace(const std::string& key, UInt4 row, UInt4 col, Double value);
    void replace(const std::string& key, UInt4 const i, TulvFuncBase* f);
    void replace(const std::string& key, UInt4 row, UInt4 col, TulvFuncBase* f);

    Int4 getInt4(const std::string& key) const;
    Bool getBool(const std::string& key) const;
    UInt4 getUInt4(const std::string& key) const;
    Double getDouble(const std::string& key) const;
    std::vector<Double> getVector(const std::string& key) const;
    // The number of indices selects the source: none reads a scalar, one a vector element, two a
    // matrix element. The same key may exist in all three.
    Double getDouble(const std::string& key, const UInt4 i) const;
    UInt4 getVectorSize(const std::string& key) const;
    std::vector<std::vector<Double> > getMatrix(const std::string& key) const;
    Double getDouble(const std::string& key, UInt4 row, UInt4 col) const;
    UInt4 getRowSize(const std::string& key) const;
    UInt4 getColumnSize(const std::string& key) const;
    TulvPeakData getPeakData(const std::string& key) const;
    std::vector<TulvFuncBase*> getFuncList(const std::string& key) const;
    // Gives a pointer instead of a copy, and a non-const one even from a const set. Map nodes
    // don't move, so a pointer to a stored list survives adding other keys but not erasing its
    // own.
    std::vector<TulvFuncBase*>* getFuncListP(const std::string& key) const;
    std::vector<std::vector<TulvFuncBase*> > getFuncMatrix(const std::string& key) const;

    Bool contain(const std::string& key) const;
    Bool empty() const;
    void erase(const std::string& key);
    std::vector<std::string> getKeyList() const;
    void dump() const;

private:
    void clear();

    // Nothing records whether an entry came in as Bool, Int4 or UInt4, and the three compete for
    // the same key.
    std::map<std::string, Int4> Int4Map;
    std::map<std::string, Double> DoubleMap;
    std::map<std::string, std::vector<Double> > vectorMap;
    // Each row is its own vector, so the type doesn't force rows to have equal lengths.
    std::map<std::string, std::vector<std::vector<Double> > > matrixMap;
    std::map<std::string, TulvPeakData> peakDataMap;
    std::map<std::string, std::vector<TulvFuncBase*> > funcListMap;
    std::map<std::string, std::vector<std::vector<TulvFuncBase*> > > funcMatrixMap;
};

#endif
