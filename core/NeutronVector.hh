// The owned child list behind every list-shaped container: a table of
// heap-held children of type T plus one header of type H.
//
// Ownership: every filled slot owns its child and the list owns its header;
// both are deleted by the list. A child comes in either as a copy (Add,
// Resize, copies, assignment) or handed over (AddPointer, Set); a child must
// never be held by two lists, or twice by one, so a pointer the list already
// holds is refused. PutPointer, operator(), ref and PutHeaderPointer lend:
// what they return stays valid until the list drops that child; the header
// is refilled in place and lives as long as the list.
// A slot may be empty (null) after Allocate, ClearElement, or when null was
// handed over; copies keep such slots empty and the loops skip them.
//
// Threads: every constructor sets the calling thread's OpenMP team size for
// later regions to min(2, max threads, processors); the loops over children
// (copy, assignment, deletion, element-wise operators) run with whatever team
// size is in force. One list is used by one thread at a time.
#ifndef KOLTA_NEUTRONVECTOR_HH
#define KOLTA_NEUTRONVECTOR_HH

#include "core/ArchiveSupport.hh"
#include "core/KoltaTypes.hh"

#include <omp.h>

#include <boost/filesystem/path.hpp>
#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

template <class T, class H>
class NeutronVector {
public:
    NeutronVector();
    explicit NeutronVector(H pheader);
    NeutronVector(const NeutronVector& ob);
    ~NeutronVector();
    NeutronVector& operator=(const NeutronVector& ob);

    // Adding and removing children.
    UInt4 Add(T value);
    UInt4 Add(const NeutronVector& value);
    UInt4 AddPointer(T* value);
    void Set(UInt4 index, T* value);
    void Resize(UInt4 newsize);
    void Allocate(UInt4 size);
    void erase();
    void reset() { erase(); }
    UInt4 copy(UInt4 i);
    UInt4 EraseElement(UInt4 i);
    UInt4 ClearElement(UInt4 i);

    // Reading children.
    UInt4 PutSize() const { return static_cast<UInt4>(v.size()); }
    UInt4 PutTableSize() const { return static_cast<UInt4>(v.size()); }
    T* PutPointer(UInt4 index = 0) const;
    T* operator()(UInt4 index) const { return PutPointer(index); }
    T Put(UInt4 index = 0) const;
    // Unchecked: index below PutSize() and the slot filled.
    T& ref(UInt4 index) { return *v[index]; }
    const T& ref(UInt4 index) const { return *v[index]; }

    // Header.
    void InputHeader(H pheader);
    H PutHeader();
    H* PutHeaderPointer() const { return Header; }
    void AddToHeader(std::string Key, Int4 value) { Header->Add(Key, value); }
    void AddToHeader(std::string Key, Double value) { Header->Add(Key, value); }
    void AddToHeader(std::string Key, std::string value) { Header->Add(Key, value); }
    void AddToHeader(std::string Key, std::vector<Int4> value) { Header->Add(Key, value); }
    void AddToHeader(std::string Key, std::vector<Double> value) { Header->Add(Key, value); }
    void AddToHeader(std::string Key, std::vector<std::string> value) { Header->Add(Key, value); }

    // Whole-list operations, child i with child i; headers are not touched.
    void Reverse();
    NeutronVector& operator+=(const NeutronVector& ob) { return _Each(ob, kPlus); }
    NeutronVector& operator-=(const NeutronVector& ob) { return _Each(ob, kMinus); }
    NeutronVector& operator*=(const NeutronVector& ob) { return _Each(ob, kTimes); }
    NeutronVector& operator/=(const NeutronVector& ob) { return _Each(ob, kDivide); }
    NeutronVector operator+(const NeutronVector& ob) const { return NeutronVector(*this) += ob; }
    NeutronVector operator-(const NeutronVector& ob) const { return NeutronVector(*this) -= ob; }
    NeutronVector operator*(const NeutronVector& ob) const { return NeutronVector(*this) *= ob; }
    NeutronVector operator/(const NeutronVector& ob) const { return NeutronVector(*this) /= ob; }

    // ---- serialisation
#ifndef SWIG
    // Archive content: the header, then every child through a pointer. A load
    // frees the former children and owns the loaded ones.
    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        KoltaArchive::Member(ar, "Header", *Header);
        if (Archive::is_loading::value) erase();
        KoltaArchive::Member(ar, "StoredSubContainers", v);
    }
    // Master entries of a split archive set: where it was written and the
    // part names NAME.first .. NAME.first+m, m = min(splitnum, children).
    template <class Archive>
    std::vector<std::string> presave(Archive& ar, const std::string& filename, unsigned int splitnum,
                                     UInt4 first = 0) const;
    template <class Archive>
    void preload(Archive& ar, std::vector<std::string>& filenames, std::vector<UInt4>& sizes);
    // Split loading: the given children replace the present ones, which are
    // freed; the list owns them afterwards and the given vector is emptied.
    void _TakeChildren(std::vector<T*>& children) {
        erase();
        v.swap(children);
    }
#endif

protected:
    // Appends without the duplicate check, for children the list just made.
    void _Append(T* child) { v.push_back(child); }
    Bool _InRange(UInt4 index) const;

    std::vector<T*> v;
    H* Header;

private:
    enum Op { kPlus, kMinus, kTimes, kDivide };
    static void _SetTeamSize();
    static void _Delete(std::vector<T*>& children);
    // Index of p in the table, or -1; null is never found.
    Int8 _Find(const T* p) const;
    NeutronVector& _Each(const NeutronVector& ob, Op op);
};

template <class T, class H>
template <class Archive>
std::vector<std::string> NeutronVector<T, H>::presave(Archive& ar, const std::string& filename, unsigned int splitnum,
                                                      UInt4 first) const {
    const boost::filesystem::path master(filename);
    const boost::filesystem::path dir = master.parent_path();
    const std::string base = master.filename().generic_string();
    const UInt4 m = std::min<UInt4>(splitnum, PutSize());
    std::vector<std::string> names;
    for (UInt4 i = 0; i <= m; ++i) {
        char number[16];
        std::snprintf(number, sizeof(number), "%04u", first + i);
        names.push_back(base + "." + number);
    }
    std::string where = dir.empty() ? std::string() : boost::filesystem::absolute(dir).string();
    ar << boost::serialization::make_nvp("SerializationPath", where);
    ar << boost::serialization::make_nvp("Filenames", names);
    return names;
}

template <class T, class H>
template <class Archive>
void NeutronVector<T, H>::preload(Archive& ar, std::vector<std::string>& filenames, std::vector<UInt4>& sizes) {
    std::string where;
    ar >> boost::serialization::make_nvp("SerializationPath", where);
    ar >> boost::serialization::make_nvp("Filenames", filenames);
    ar >> boost::serialization::make_nvp("ContainerSizes", sizes);
}

template <class T, class H>
void NeutronVector<T, H>::_SetTeamSize() {
    const int n = std::min({2, omp_get_max_threads(), omp_get_num_procs()});
    omp_set_num_threads(n);
}

template <class T, class H>
void NeutronVector<T, H>::_Delete(std::vector<T*>& children) {
    const UInt4 n = static_cast<UInt4>(children.size());
    if (n == 0) return;
#pragma omp parallel for schedule(static)
    for (UInt4 i = 0; i < n; ++i) {
        delete children[i];
        children[i] = NULL;
    }
}

template <class T, class H>
Int8 NeutronVector<T, H>::_Find(const T* p) const {
    if (p == NULL) return -1;
    typename std::vector<T*>::const_iterator it = std::find(v.begin(), v.end(), p);
    return it == v.end() ? -1 : static_cast<Int8>(it - v.begin());
}

template <class T, class H>
Bool NeutronVector<T, H>::_InRange(UInt4 index) const {
    if (index < v.size()) return true;
    std::cout << "The argument is too large to return the pointer at NeutronVector::get()" << std::endl;
    return false;
}

template <class T, class H>
NeutronVector<T, H>::NeutronVector() : Header(new H()) {
    _SetTeamSize();
}

template <class T, class H>
NeutronVector<T, H>::NeutronVector(H pheader) : Header(new H(pheader)) {
    _SetTeamSize();
}

template <class T, class H>
NeutronVector<T, H>::NeutronVector(const NeutronVector& ob) : Header(new H(*ob.Header)) {
    _SetTeamSize();
    const UInt4 n = ob.PutSize();
    v.assign(n, NULL);
#pragma omp parallel for schedule(static)
    for (UInt4 i = 0; i < n; ++i) {
        if (ob.v[i] != NULL) v[i] = new T(*ob.v[i]);
    }
}

template <class T, class H>
NeutronVector<T, H>::~NeutronVector() {
    delete Header;
    _Delete(v);
}

template <class T, class H>
NeutronVector<T, H>& NeutronVector<T, H>::operator=(const NeutronVector& ob) {
    if (this == &ob) return *this;
    *Header = *ob.Header;
    const UInt4 n = ob.PutSize();
    Resize(n);
#pragma omp parallel for schedule(static)
    for (UInt4 i = 0; i < n; ++i) {
        // An empty source slot empties the own slot; an empty own slot gets a copy.
        if (ob.v[i] == NULL) {
            delete v[i];
            v[i] = NULL;
        } else if (v[i] == NULL) {
            v[i] = new T(*ob.v[i]);
        } else {
            *v[i] = *ob.v[i];
        }
    }
    return *this;
}

template <class T, class H>
UInt4 NeutronVector<T, H>::Add(T value) {
    T* child = NULL;
    try {
        child = new T(value);
        v.push_back(child);
    } catch (const std::bad_alloc& e) {
        delete child;
        std::cout << "NeutronVector::Add(T)" << std::endl;
        std::cout << "Out of memory " << e.what() << std::endl;
    }
    return PutSize();
}

template <class T, class H>
UInt4 NeutronVector<T, H>::Add(const NeutronVector& value) {
    // A snapshot of the size lets a list append a copy of itself.
    const UInt4 n = value.PutSize();
    for (UInt4 i = 0; i < n; ++i) Add(value.Put(i));
    return PutSize();
}

template <class T, class H>
UInt4 NeutronVector<T, H>::AddPointer(T* value) {
    const Int8 held = _Find(value);
    if (held >= 0) {
        std::cout << "NeutronVector::AddPointer(T*)" << std::endl;
        std::cout << "This pointer is already held at index " << held << "; it is not added again." << std::endl;
        return PutSize();
    }
    v.push_back(value);
    return PutSize();
}

template <class T, class H>
void NeutronVector<T, H>::Set(UInt4 index, T* value) {
    if (!_InRange(index)) return;
    const Int8 held = _Find(value);
    if (held == static_cast<Int8>(index)) return;
    if (held >= 0) {
        std::cout << "NeutronVector::Set(UInt4,T*)" << std::endl;
        std::cout << "This pointer is already held at index " << held << "; slot " << index
                  << " is left unchanged." << std::endl;
        return;
    }
    // What the slot held is not deleted: a caller may have taken it over.
    v[index] = value;
}

template <class T, class H>
void NeutronVector<T, H>::Resize(UInt4 newsize) {
    const UInt4 n = PutSize();
    for (UInt4 i = newsize; i < n; ++i) delete v[i];
    v.resize(newsize, NULL);
    for (UInt4 i = n; i < newsize; ++i) v[i] = new T();
}

template <class T, class H>
void NeutronVector<T, H>::Allocate(UInt4 size) {
    erase();
    v.assign(size, NULL);
}

template <class T, class H>
void NeutronVector<T, H>::erase() {
    _Delete(v);
    v.clear();
}

template <class T, class H>
UInt4 NeutronVector<T, H>::copy(UInt4 i) {
    if (i >= v.size()) {
        std::cout << "The argument is too large to return the pointer at NeutronVector::copy()" << std::endl;
        return 0;
    }
    // A copy of an empty slot is an empty slot.
    T* child = NULL;
    if (v[i] != NULL) {
        child = new T();
        *child = *v[i];
    }
    _Append(child);
    return PutSize();
}

template <class T, class H>
UInt4 NeutronVector<T, H>::EraseElement(UInt4 i) {
    if (!_InRange(i)) return PutSize();
    delete v[i];
    v.erase(v.begin() + i);
    return PutSize();
}

template <class T, class H>
UInt4 NeutronVector<T, H>::ClearElement(UInt4 i) {
    if (!_InRange(i)) return PutSize();
    delete v[i];
    v[i] = NULL;
    return PutSize();
}

template <class T, class H>
T* NeutronVector<T, H>::PutPointer(UInt4 index) const {
    if (!_InRange(index)) return NULL;
    return v[index];
}

template <class T, class H>
T NeutronVector<T, H>::Put(UInt4 index) const {
    if (!_InRange(index) || v[index] == NULL) return T();
    return *v[index];
}

template <class T, class H>
void NeutronVector<T, H>::InputHeader(H pheader) {
    // Refilled in place: a header lent by PutHeaderPointer stays valid.
    *Header = pheader;
}

template <class T, class H>
H NeutronVector<T, H>::PutHeader() {
    if (Header == NULL) InputHeader(H());
    return *Header;
}

template <class T, class H>
void NeutronVector<T, H>::Reverse() {
    for (UInt4 i = 0; i < v.size(); ++i) {
        if (v[i] != NULL) v[i]->Reverse();
    }
}

template <class T, class H>
NeutronVector<T, H>& NeutronVector<T, H>::_Each(const NeutronVector& ob, Op op) {
    static const char* const kNames[] = {"+=", "-=", "*=", "/="};
    const UInt4 n = PutSize();
    if (n != ob.PutSize()) {
        std::cerr << "Sorry, the calculation in the operator" << kNames[op] << " failed." << std::endl;
        return *this;
    }
#pragma omp parallel for schedule(static)
    for (UInt4 i = 0; i < n; ++i) {
        T* a = v[i];
        const T* b = ob.v[i];
        if (a == NULL || b == NULL) continue;
        switch (op) {
        case kPlus: *a += *b; break;
        case kMinus: *a -= *b; break;
        case kTimes: *a *= *b; break;
        case kDivide: *a /= *b; break;
        }
    }
    return *this;
}

#endif
