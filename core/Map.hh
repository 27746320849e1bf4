// A small table from string keys to values of one type that keeps the order
// of adding. Lookups walk the keys from the front: it is meant for the few
// tens of entries of a header or a named table, where the order matters more
// than the cost. The map owns its two lists; copies are deep.
#ifndef KOLTA_MAP_HH
#define KOLTA_MAP_HH

#include "core/KoltaTypes.hh"
#include "core/ArchiveSupport.hh"

#include <iostream>
#include <string>
#include <vector>

template <typename T>
class Map {
public:
    Map() { _Point(); }
    Map(const Map<T>& other) : _lists(other._lists) { _Point(); }

    // Fills this map's own lists and hands back a copy, as the headers built
    // on it expect.
    Map<T> operator=(const Map<T>& other) {
        if (this != &other) {
            *KeyVector = *other.KeyVector;
            *ValueVector = *other.ValueVector;
        }
        return *this;
    }

    UInt4 Size() const { return static_cast<UInt4>(KeyVector->size()); }
    UInt4 PutTableSize() const { return Size(); }
    Bool Empty() const { return KeyVector->empty(); }

    UInt4 Check(std::string Key) const { return _Check(Key) < 0 ? 0 : 1; }
    Int4 _Check(std::string key) const {
        for (size_t i = 0; i < KeyVector->size(); ++i) {
            if ((*KeyVector)[i] == key) return static_cast<Int4>(i);
        }
        return -1;
    }

    UInt4 PutIndexNumber(std::string key) const {
        Int4 i = _Check(key);
        if (i < 0) {
            _ReportNotFound("Map::PutIndexNumber(std::string)", key, "anyway a value of zero is returned.");
            return 0;
        }
        return static_cast<UInt4>(i);
    }

    void Add(std::string key, T value) {
        if (_Check(key) < 0) {
            _Add(key, value);
            return;
        }
        std::cout << "Map::Add( std::string, T )" << std::endl;
        std::cout << "Your new key has been registered in this storage. ( " << key << ")" << std::endl;
        std::cout << "Please choose another key." << std::endl;
    }

    void _Add(std::string key, T value) {
        KeyVector->push_back(key);
        ValueVector->push_back(value);
    }

    T Find(std::string key) const {
        Int4 i = _Check(key);
        if (i < 0) {
            _ReportNotFound("Map::Find(std::string)", key, "a value of zero is returned.");
            return T();
        }
        return (*ValueVector)[static_cast<size_t>(i)];
    }
    T Put(std::string key) const { return Find(key); }

    // Positions are the caller's to keep below Size(); outside it the zero of
    // T (or the empty key) comes back so nothing is read past the lists.
    T Put(UInt4 index) const { return index < ValueVector->size() ? (*ValueVector)[index] : T(); }
    std::string PutKey(UInt4 index) const { return index < KeyVector->size() ? (*KeyVector)[index] : std::string(); }

    // A missing key is appended with a value-initialised slot (0, false,
    // empty). std::vector<bool> hands out a proxy, hence the reference type.
    typename std::vector<T>::reference operator[](const std::string& key) {
        Int4 i = _Check(key);
        if (i < 0) {
            _Add(key, T());
            return ValueVector->back();
        }
        return (*ValueVector)[static_cast<size_t>(i)];
    }

    void Remove(UInt4 IndexNumber) {
        if (IndexNumber >= KeyVector->size()) return;
        KeyVector->erase(KeyVector->begin() + IndexNumber);
        ValueVector->erase(ValueVector->begin() + IndexNumber);
    }
    void Remove(std::string key) {
        Int4 i = _Check(key);
        if (i < 0) {
            _ReportNotFound("Map::PutIndexNumber(std::string)", key, "anyway a value of zero is returned.");
            return;
        }
        Remove(static_cast<UInt4>(i));
    }

    void Clear() {
        KeyVector->clear();
        ValueVector->clear();
    }

    void Dump() const {
        std::cout << "Index\tKey\tValue" << std::endl;
        for (size_t i = 0; i < KeyVector->size(); ++i) std::cout << i << "\t" << (*KeyVector)[i] << std::endl;
    }

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        KoltaArchive::Member(ar, "KeyVector", *KeyVector);
        KoltaArchive::Member(ar, "ValueVector", *ValueVector);
        if constexpr (Archive::is_loading::value) {
            if (KeyVector->size() != ValueVector->size()) {
                Clear();
                throw ArchiveContentError("Map: stored keys and values differ in number");
            }
        }
    }

    static void _ReportNotFound(const char* name, const std::string& key, const char* last) {
        std::cout << name << std::endl;
        std::cout << "Because the key of " << key << " cannot be found in this storage," << std::endl;
        std::cout << last << std::endl;
    }

    // The two lists live in the map itself: every spectrum holds two headers
    // of six maps, made anew for each spectrum a load reads, and a heap
    // block per map was a fifth of a whole matrix load's allocations.
    struct Lists {
        std::vector<std::string> keys;
        std::vector<T> values;
    };
    void _Point() {
        KeyVector = &_lists.keys;
        ValueVector = &_lists.values;
    }

    Lists _lists;
    std::vector<std::string>* KeyVector;
    std::vector<T>* ValueVector;
};

#endif
