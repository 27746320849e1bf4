/*
 * Keeps named integer and double vectors as two independent pairs of parallel lists, where the key
 * at position i names the vector at position i. Adding goes through a duplicate test and then
 * Append, look-ups turn a key into a position with Find, and the flat form is written by
 * MergedKey, Sizes and Merged and read back by Rebuild. Every change must keep both lists of a
 * pair equally long, since look-ups and dumps index one with a position from the other. Python.h
 * comes first so that the class header skips its own forward declaration of PyObject.
 */
#include <Python.h>

#include "core/UInt4Container.hh"

#include "core/SplitString.hh"

#include <iostream>
#include <new>
#include <sstream>

namespace {

// First position of key in keys, or keys.size() when it is absent.
size_t Find(const std::vector<std::string>& keys, const std::string& key) {
    // A linear scan from the front, so with duplicate keys the earliest position wins. Callers
    // compare the result with keys.size() before using it as an index.
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) return i;
    }
    return keys.size();
}

// The result can exceed 1, because MakeContainer appends keys without testing for duplicates. The
// adding methods only care whether it is 0.
UInt4 Count(const std::vector<std::string>& keys, const std::string& key) {
    UInt4 n = 0;
    for (const std::string& k : keys) {
        if (k == key) ++n;
    }
    return n;
}

// Returning true means the key is taken and the caller must stop. Append does no duplicate test of
// its own, so each Add and AddDouble asks here first.
Bool RefuseStored(UInt4 count, const std::string& Key) {
    if (count == 0) return false;
    std::cout << "\"" << Key << "\"" << " has been installed in this container." << std::endl;
    std::cout << "Please choose another Key." << std::endl;
    return true;
}

// Stores a new vector built from [first, last); a failed allocation is
// reported and nothing is added.
template <typename T, typename It>
void Append(std::vector<std::string>& keys, std::vector<std::vector<T>*>& values, const std::string& Key, It first,
            It last) {
    // Declared outside the try block so that the handler can release it when a later reserve
    // fails. If the allocation itself failed it is still NULL, and deleting NULL does nothing.
    std::vector<T>* v = NULL;
    try {
        v = new std::vector<T>(first, last);
        // Room is made in both lists before either one grows. A failed reallocation therefore
        // strikes while keys and values still have the same length.
        values.reserve(values.size() + 1);
        keys.reserve(keys.size() + 1);
    } catch (const std::bad_alloc& e) {
        delete v;
        std::cout << "UInt4Container::Add()" << std::endl;
        std::cout << "Out of memory " << e.what() << std::endl;
        return;
    }
    values.push_back(v);
    keys.push_back(Key);
}

// Joins at most n values with commas; a larger n stops at the end of the vector. For {4,5,6} and n
// = 2 the result is "4,5", and an empty vector gives an empty string.
template <typename T>
std::string Joined(const std::vector<T>& v, size_t n) {
    std::ostringstream out;
    for (size_t i = 0; i < n && i < v.size(); ++i) {
        if (i > 0) out << ",";
        out << v[i];
    }
    return out.str();
}

// The closing bracket is part of the text, so code that prints it adds only the opening one.
const char* const kZeroSize = "The size of vector is zero.]";

// The bracket part of the limited dumps.
std::string LimitedValues(const std::vector<UInt4>& v, UInt4 n) {
    // The zero limit is tested before emptiness, so with n = 0 even an empty vector shows as "[
    // ... ]". For {1,2,3}, n = 3 gives "[ 1,2,3 ]" and n = 2 gives "[ 1,2 ,..... ]".
    if (n == 0) return "[ ... ]";
    if (v.empty()) return std::string("[ ") + kZeroSize;
    if (v.size() <= n) return "[ " + Joined(v, v.size()) + " ]";
    return "[ " + Joined(v, n) + " ,..... ]";
}

// The word "NULL" marks a kind without vectors, and Rebuild tests for exactly this word. The two
// must be changed together.
std::string MergedKey(const std::vector<std::string>& keys) {
    if (keys.empty()) return "NULL";
    std::string out = keys[0];
    for (size_t i = 1; i < keys.size(); ++i) out += "," + keys[i];
    return out;
}

// Sizes come out in position order, matching the order of the keys in MergedKey and of the values
// in Merged. Rebuild relies on that shared order.
template <typename T>
std::vector<UInt4> Sizes(const std::vector<std::vector<T>*>& values) {
    std::vector<UInt4> out;
    out.reserve(values.size());
    for (const std::vector<T>* v : values) out.push_back(static_cast<UInt4>(v->size()));
    return out;
}

template <typename T>
std::vector<T> Merged(const std::vector<std::vector<T>*>& values) {
    // The lengths are summed first so that the result is allocated once instead of growing with
    // each inserted vector.
    size_t total = 0;
    for (const std::vector<T>* v : values) total += v->size();
    std::vector<T> out;
    out.reserve(total);
    for (const std::vector<T>* v : values) out.insert(out.end(), v->begin(), v->end());
    return out;
}

// One kind of the flat form back into vectors; false when it is refused.
template <typename T>
Bool Rebuild(const std::string& keyString, const std::vector<UInt4>& sizes, const std::vector<T>& data,
             std::vector<std::string>& keys, std::vector<std::vector<T>*>& values) {
    // No keys means nothing to rebuild, which counts as success. Sizes and data are not looked at
    // in this case.
    if (keyString == "NULL") return true;
    std::vector<std::string> pieces = SplitString().Split(keyString, ",");
    // Both this test and the one on the total run before the first push, so a refused kind leaves
    // the lists exactly as they were.
    if (pieces.size() != sizes.size()) {
        std::cout << "UInt4Container::MakeContainer(....)" << std::endl;
        std::cout << "The std::vector sizes of the first and second arguments " << std::endl;
        std::cout << "are not equal. -- reject!!" << std::endl;
        return false;
    }
    // Summed wide: sizes that wrap around 32 bits must not pass for the data
    // length and send the copy past the end of the data.
    UInt8 total = 0;
    for (UInt4 s : sizes) total += s;
    if (total != data.size()) {
        std::cout << "UInt4Container::MakeContainer(....)" << std::endl;
        std::cout << "The std::vector size of the thired argument is "
                  << "inconsistent with the content of the second argument." << std::endl;
        return false;
    }
    // start is the offset of the next vector's first value. With sizes {2,3} and five values, the
    // first vector takes offsets 0 to 1, start becomes 2, and the second takes offsets 2 to 4.
    size_t start = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        keys.push_back(pieces[i]);
        values.push_back(new std::vector<T>(data.begin() + start, data.begin() + start + sizes[i]));
        start += sizes[i];
    }
    return true;
}

}  // namespace

// ---- construction, copies, header ----

UInt4Container::UInt4Container() : Header(new HeaderBase()), PythonConverter(NULL) {}

// The given header is copied, so the caller keeps ownership of the pointer and later changes to it
// do not reach the container.
UInt4Container::UInt4Container(HeaderBase* pHeader)
    : Header(pHeader == NULL ? new HeaderBase() : new HeaderBase(*pHeader)), PythonConverter(NULL) {}

// The value lists are still empty when the body runs, which _CopyFrom needs. The converter is not
// shared, because each container deletes its own.
UInt4Container::UInt4Container(const UInt4Container& ob) : Header(new HeaderBase(*ob.Header)), PythonConverter(NULL) {
    _CopyFrom(ob);
}

// Without the self test, _Free would delete the very vectors that _CopyFrom is about to read. The
// return is by value, so each assignment also makes a deep copy of the whole container for its
// result.
UInt4Container UInt4Container::operator=(const UInt4Container& ob) {
    if (this != &ob) {
        // The header is refilled in place, so a lent header stays valid.
        *Header = *ob.Header;
        _Free();
        _CopyFrom(ob);
    }
    return *this;
}

// The header needs its own delete because _Free leaves it alone for the sake of assignment.
UInt4Container::~UInt4Container() {
    _Free();
    delete Header;
}

// Keys are assigned but vectors are appended, so this must run on empty value lists. On a filled
// container the old vectors would stay in front and the keys would no longer match their
// positions.
void UInt4Container::_CopyFrom(const UInt4Container& ob) {
    UInt4Keys = ob.UInt4Keys;
    DoubleKeys = ob.DoubleKeys;
    UInt4Values.reserve(ob.UInt4Values.size());
    for (const std::vector<UInt4>* v : ob.UInt4Values) UInt4Values.push_back(new std::vector<UInt4>(*v));
    DoubleValues.reserve(ob.DoubleValues.size());
    for (const std::vector<Double>* v : ob.DoubleValues) DoubleValues.push_back(new std::vector<Double>(*v));
}

// Drops the vectors, the keys and the converter; the header stays.
void UInt4Container::_Free() {
    for (std::vector<UInt4>* v : UInt4Values) delete v;
    for (std::vector<Double>* v : DoubleValues) delete v;
    UInt4Values.clear();
    DoubleValues.clear();
    UInt4Keys.clear();
    DoubleKeys.clear();
    // Resetting the pointer lets _Converter create a new one on the next list operation and keeps
    // a later _Free from deleting it twice.
    delete PythonConverter;
    PythonConverter = NULL;
}

void UInt4Container::InputHeader(const HeaderBase& pHeader) {
    // Refilled in place: a header lent by PutHeaderPointer stays valid.
    *Header = pHeader;
}

// Created on first use, so a container that never handles Python lists never builds a converter.
// The container keeps ownership of the returned pointer.
CppToPython* UInt4Container::_Converter() {
    if (PythonConverter == NULL) PythonConverter = new CppToPython();
    return PythonConverter;
}

// Creates the converter ahead of the first list operation; calling it again changes nothing.
void UInt4Container::SetupPythonConverter() { _Converter(); }

// ---- adding ----

void UInt4Container::Add(std::string Key, std::vector<UInt4> value) {
    if (RefuseStored(CheckKey(Key), Key)) return;
    Append(UInt4Keys, UInt4Values, Key, value.begin(), value.end());
}

// The caller's array is copied and must hold at least size elements.
void UInt4Container::Add(std::string Key, const UInt4* const& value, UInt4 size) {
    if (RefuseStored(CheckKey(Key), Key)) return;
    // A NULL array or a zero size still stores the key, with an empty vector. Passing the same
    // pointer as both ends gives an empty range without reading through it or doing arithmetic on
    // NULL.
    if (size == 0 || value == NULL) {
        Append(UInt4Keys, UInt4Values, Key, value, value);
        return;
    }
    Append(UInt4Keys, UInt4Values, Key, value, value + size);
}

void UInt4Container::AddDouble(std::string Key, std::vector<Double> value) {
    if (RefuseStored(CheckKeyDouble(Key), Key)) return;
    Append(DoubleKeys, DoubleValues, Key, value.begin(), value.end());
}

// Follows the same rules as the integer form, but tests the key against the Double keys only. One
// name may therefore exist once in each kind.
void UInt4Container::AddDouble(std::string Key, const Double* const& value, UInt4 size) {
    if (RefuseStored(CheckKeyDouble(Key), Key)) return;
    if (size == 0 || value == NULL) {
        Append(DoubleKeys, DoubleValues, Key, value, value);
        return;
    }
    Append(DoubleKeys, DoubleValues, Key, value, value + size);
}

namespace {

// A non-empty list that converted into nothing held an element of a wrong
// type; storing the empty result would hide the caller's mistake.
Bool RefuseWrongElement(PyObject* value, size_t converted, const char* operation, const std::string& Key,
                        const char* kind) {
    // The list test must come first, because PyList_GET_SIZE does no type check itself. An empty
    // list is not refused, so its key is stored with an empty vector.
    if (!CppToPython::IsList(value) || PyList_GET_SIZE(value) == 0 || converted != 0) return false;
    std::cout << operation << std::endl;
    std::cout << Key << " cannot be converted into " << kind << "." << std::endl;
    std::cout << "Anyway, nothing is added." << std::endl;
    return true;
}

}  // namespace

void UInt4Container::Add(std::string Key, PyObject* value) {
    if (RefuseStored(CheckKey(Key), Key)) return;
    // The key is tested before the conversion, so a refused key costs no list traversal and
    // creates no converter.
    std::vector<UInt4> v = _Converter()->ListToUInt4Vector(value);
    if (RefuseWrongElement(value, v.size(), "UInt4Container::Add(std::string,PyObject*)", Key, "std::vector<UInt4>"))
        return;
    Append(UInt4Keys, UInt4Values, Key, v.begin(), v.end());
}

void UInt4Container::AddDouble(std::string Key, PyObject* value) {
    if (RefuseStored(CheckKeyDouble(Key), Key)) return;
    std::vector<Double> v = _Converter()->ListToDoubleVector(value);
    if (RefuseWrongElement(value, v.size(), "UInt4Container::AddDouble(std::string,PyObject*)", Key,
                           "std::vector<Double>"))
        return;
    Append(DoubleKeys, DoubleValues, Key, v.begin(), v.end());
}

// ---- look-ups and copies out ----

UInt4 UInt4Container::CheckKey(std::string Key) const { return Count(UInt4Keys, Key); }

UInt4 UInt4Container::CheckKeyDouble(std::string Key) const { return Count(DoubleKeys, Key); }

// An absent key returns 0, which is also the position of the first vector. Callers that must tell
// the two apart ask CheckKey first.
UInt4 UInt4Container::PutIndexNumber(std::string Key) const {
    size_t i = Find(UInt4Keys, Key);
    if (i < UInt4Keys.size()) return static_cast<UInt4>(i);
    std::cout << "UInt4Container::PutIndexNumber(Key)" << std::endl;
    std::cout << "Cannot find your Key !" << std::endl;
    return 0;
}

UInt4 UInt4Container::PutIndexNumberDouble(std::string Key) const {
    size_t i = Find(DoubleKeys, Key);
    if (i < DoubleKeys.size()) return static_cast<UInt4>(i);
    std::cout << "UInt4Container::PutIndexNumberDouble(Key)" << std::endl;
    std::cout << "Cannot find your Key !" << std::endl;
    return 0;
}

// Returns a copy, so changes to it do not reach the container; operator[] lends the stored vector
// instead.
std::vector<UInt4> UInt4Container::Put(UInt4 index) const {
    if (index < UInt4Values.size()) return *UInt4Values[index];
    std::cout << "UInt4Container::Put(index)" << std::endl;
    std::cout << "Input index size is too large" << std::endl;
    std::cout << "Anyway, a blank vector is returned." << std::endl;
    return std::vector<UInt4>();
}

std::vector<Double> UInt4Container::PutDouble(UInt4 index) const {
    if (index < DoubleValues.size()) return *DoubleValues[index];
    std::cout << "UInt4Container::PutDouble(index)" << std::endl;
    std::cout << "Input index size is too large" << std::endl;
    std::cout << "Anyway, a blank vector is returned." << std::endl;
    return std::vector<Double>();
}

std::vector<UInt4> UInt4Container::Put(std::string Key) const {
    // Find works on the keys, and the position it gives is used on the values. This holds because
    // both lists grow together.
    size_t i = Find(UInt4Keys, Key);
    if (i < UInt4Keys.size()) return *UInt4Values[i];
    std::cout << "UInt4Container::Put(Key)" << std::endl;
    std::cout << "Cannot find your Key !" << std::endl;
    std::cout << "Anyway, a blank vector is returned." << std::endl;
    return std::vector<UInt4>();
}

std::vector<Double> UInt4Container::PutDouble(std::string Key) const {
    size_t i = Find(DoubleKeys, Key);
    if (i < DoubleKeys.size()) return *DoubleValues[i];
    std::cout << "UInt4Container::PutDouble(Key)" << std::endl;
    std::cout << "Cannot find your Key !" << std::endl;
    std::cout << "Anyway, a blank vector is returned." << std::endl;
    return std::vector<Double>();
}

// An absent key gives 0, not an element of whatever vector sits at position 0.
UInt4 UInt4Container::Put(std::string Key, UInt4 index) const {
    size_t i = Find(UInt4Keys, Key);
    if (i == UInt4Keys.size()) {
        // Called only for its message; the 0 it returns is dropped.
        PutIndexNumber(Key);  // its report
        return 0;
    }
    const std::vector<UInt4>& v = *UInt4Values[i];
    // An index past the end gives 0 without a report, so the result alone does not tell it from a
    // stored 0.
    return index < v.size() ? v[index] : 0;
}

Double UInt4Container::PutDouble(std::string Key, UInt4 index) const {
    size_t i = Find(DoubleKeys, Key);
    if (i == DoubleKeys.size()) {
        PutIndexNumberDouble(Key);  // its report
        return 0.0;
    }
    const std::vector<Double>& v = *DoubleValues[i];
    return index < v.size() ? v[index] : 0.0;
}

// An absent key is reported by Put, and the blank vector it returns is what gets converted.
PyObject* UInt4Container::PutList(std::string Key) { return _Converter()->VectorToList(Put(Key)); }

PyObject* UInt4Container::PutListDouble(std::string Key) { return _Converter()->VectorToList(PutDouble(Key)); }

// Lends the stored vector itself, so writing through the pointer changes the container. The caller
// must not delete it, and has to test for NULL.
std::vector<UInt4>* UInt4Container::operator[](std::string Key) {
    size_t i = Find(UInt4Keys, Key);
    if (i < UInt4Keys.size()) return UInt4Values[i];
    std::cout << "UInt4Container::operator[]" << std::endl;
    std::cout << "Cannot find your Key ! " << Key << std::endl;
    std::cout << "Anyway, NULL pointer is returned." << std::endl;
    return NULL;
}

std::vector<UInt4>* UInt4Container::operator[](UInt4 index) {
    if (index < UInt4Values.size()) return UInt4Values[index];
    std::cout << "UInt4Container::operator[](index)" << std::endl;
    std::cout << "Input index size is too large" << std::endl;
    std::cout << "Anyway, NULL pointer is returned." << std::endl;
    return NULL;
}

// Unlike Put, this stays silent for a bad position, so 0 can mean either an empty vector or no
// vector.
UInt4 UInt4Container::PutSize(UInt4 index) const {
    return index < UInt4Values.size() ? static_cast<UInt4>(UInt4Values[index]->size()) : 0;
}

UInt4 UInt4Container::PutSizeDouble(UInt4 index) const {
    return index < DoubleValues.size() ? static_cast<UInt4>(DoubleValues[index]->size()) : 0;
}

std::string UInt4Container::PutName(UInt4 index) const {
    return index < UInt4Keys.size() ? UInt4Keys[index] : std::string();
}

std::string UInt4Container::PutNameDouble(UInt4 index) const {
    return index < DoubleKeys.size() ? DoubleKeys[index] : std::string();
}

// ---- operations without effect ----

namespace {
// One write per line: the list operators call these from several threads.
void Say(const char* line) { std::cout << std::string(line) + "\n" << std::flush; }
}  // namespace

void UInt4Container::Reverse() { Say("UInt4Container::Reverse() not implemented yet"); }

// The operand is ignored and the container stays unchanged; returning itself keeps chained
// expressions compiling.
UInt4Container& UInt4Container::operator+=(const UInt4Container&) {
    Say("operator += for UInt4Container was not implemented");
    return *this;
}

UInt4Container& UInt4Container::operator-=(const UInt4Container&) {
    Say("operator -= for UInt4Container was not implemented");
    return *this;
}

UInt4Container& UInt4Container::operator*=(const UInt4Container&) {
    Say("operator *= for UInt4Container was not implemented");
    return *this;
}

UInt4Container& UInt4Container::operator/=(const UInt4Container&) {
    Say("operator /= for UInt4Container was not implemented");
    return *this;
}

// The result is a deep copy of the left operand, made by the copy constructor because the return
// is by value.
UInt4Container UInt4Container::operator+(UInt4Container&) {
    Say("operator + for UInt4Container was not implemented");
    return *this;
}

UInt4Container UInt4Container::operator-(UInt4Container&) {
    Say("operator - for UInt4Container was not implemented");
    return *this;
}

UInt4Container UInt4Container::operator*(UInt4Container&) {
    Say("operator * for UInt4Container was not implemented");
    return *this;
}

UInt4Container UInt4Container::operator/(UInt4Container&) {
    Say("operator / for UInt4Container was not implemented");
    return *this;
}

// ---- conversion ----

ElementContainer UInt4Container::ConvertIntoElementContainer() const {
    ElementContainer ec;
    ec.InputHeader(*Header);
    // Vectors are handed over in position order, each under its own key. A container without UInt4
    // vectors passes on only its header.
    for (size_t i = 0; i < UInt4Values.size(); ++i) ec.Add(UInt4Keys[i], *UInt4Values[i], "None");
    return ec;
}

// ---- dumps ----

void UInt4Container::DumpKey() const {
    // Positions restart at 0 for each kind, and they are the numbers that the position look-ups of
    // that kind accept.
    for (size_t i = 0; i < UInt4Keys.size(); ++i)
        std::cout << "std::vector<UInt4>" << "\t" << i << "\t" << UInt4Keys[i] << std::endl;
    for (size_t i = 0; i < DoubleKeys.size(); ++i)
        std::cout << "std::vector<Double>" << "\t" << i << "\t" << DoubleKeys[i] << std::endl;
}

// Only the UInt4 vectors follow the header. None of the value dumps prints Double vectors; DumpKey
// lists their keys.
void UInt4Container::Dump() const {
    Header->Dump();
    DumpValue();
}

void UInt4Container::Dump(UInt4 n) const {
    Header->Dump();
    DumpValue(n);
}

void UInt4Container::DumpValue() const {
    for (size_t i = 0; i < UInt4Values.size(); ++i) {
        const std::vector<UInt4>& v = *UInt4Values[i];
        std::cout << "std::vector<UInt4>  " << UInt4Keys[i] << " [";
        // The bracket is added only after joined values, since kZeroSize already ends with one.
        std::cout << (v.empty() ? std::string(kZeroSize) : Joined(v, v.size()) + "]") << std::endl;
    }
}

void UInt4Container::DumpFromVectorContainer() const {
    for (size_t i = 0; i < UInt4Values.size(); ++i) {
        const std::vector<UInt4>& v = *UInt4Values[i];
        std::cout << UInt4Keys[i] << "\t" << v.size() << "\t" << "[";
        std::cout << (v.empty() ? std::string(kZeroSize) : Joined(v, v.size()) + "]") << std::endl;
    }
}

// The leading column is the position, which DumpFromVectorContainer leaves out; the rest of the
// line is the same.
void UInt4Container::DumpValue(UInt4 n) const {
    for (size_t i = 0; i < UInt4Values.size(); ++i) {
        const std::vector<UInt4>& v = *UInt4Values[i];
        std::cout << i << "\t" << UInt4Keys[i] << "\t" << v.size() << "\t" << LimitedValues(v, n) << std::endl;
    }
}

void UInt4Container::DumpFromVectorContainer(UInt4 n) const {
    for (size_t i = 0; i < UInt4Values.size(); ++i) {
        const std::vector<UInt4>& v = *UInt4Values[i];
        std::cout << UInt4Keys[i] << "\t" << v.size() << "\t" << LimitedValues(v, n) << std::endl;
    }
}

// ---- flat form ----

std::string UInt4Container::PutMergedKey() const { return MergedKey(UInt4Keys); }

std::string UInt4Container::PutMergedKeyDouble() const { return MergedKey(DoubleKeys); }

std::vector<UInt4> UInt4Container::PutSizeVector() const { return Sizes(UInt4Values); }

std::vector<UInt4> UInt4Container::PutSizeVectorDouble() const { return Sizes(DoubleValues); }

std::vector<UInt4> UInt4Container::PutMergedDataVector() const { return Merged(UInt4Values); }

std::vector<Double> UInt4Container::PutMergedDataVectorDouble() const { return Merged(DoubleValues); }

// Keys "a,b" with sizes {2,1} and data {7,8,9} append a = {7,8} and b = {9}. The header is
// replaced first, so it changes even when the vectors are refused.
void UInt4Container::MakeContainer(std::string Keys, std::vector<UInt4> Sizes, std::vector<UInt4> Data,
                                   HeaderBase NewHeader) {
    InputHeader(NewHeader);
    Rebuild(Keys, Sizes, Data, UInt4Keys, UInt4Values);
}

void UInt4Container::MakeContainer(std::string Keys, std::vector<UInt4> Sizes, std::vector<UInt4> Data,
                                   std::string DoubleKeyString, std::vector<UInt4> DoubleSizes,
                                   std::vector<Double> DoubleData, HeaderBase NewHeader) {
    InputHeader(NewHeader);
    // A refusal of the UInt4 part skips the Double part. When only the Double part is refused, the
    // UInt4 vectors already appended stay.
    if (!Rebuild(Keys, Sizes, Data, UInt4Keys, UInt4Values)) return;
    Rebuild(DoubleKeyString, DoubleSizes, DoubleData, DoubleKeys, DoubleValues);
}
