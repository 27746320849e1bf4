/*
 * Keeps named parameters in seven maps, one per kind of value, with Bool and UInt4 stored as Int4.
 * add accepts only a key new to its table and replace only one already there; as a rule their
 * failures throw, while the readers print a line to std::cerr and return zero or an empty value.
 * One key may exist in several tables, and contain, erase and getKeyList work across them.
 * Function tables hold plain pointers, copied and dropped without deleting the functions. dump
 * turns the filled tables into text and prints it.
 */
#include "fitting/framework/TulvParamSet.hh"

#include "core/CppToPython.hh"
#include "fitting/functions/TulvFuncBase.hh"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <stdexcept>

const std::string TulvParamSet::className = "TulvParamSet";

namespace {

// Adding an Int4 twice under the key x gives "TulvParamSet:add(std::string, Int4):value with the
// key already contains.:x".
std::string text(const std::string& signature, const std::string& reason, const std::string& key) {
    return TulvParamSet::className + ":" + signature + ":" + reason + ":" + key;
}

// Used for a wrong key or an empty value. Being marked noreturn, it also tells the compiler that
// held does not go on to use an end iterator.
[[noreturn]] void refuse(const std::string& signature, const std::string& reason, const std::string& key) {
    throw std::invalid_argument(text(signature, reason, key));
}

// A separate exception type for indices, so a caller can tell a bad index from a bad key.
[[noreturn]] void outOfRange(const std::string& signature, const std::string& reason, const std::string& key) {
    throw std::out_of_range(text(signature, reason, key));
}

const char* const kAlready = "value with the key already contains.";
const char* const kZero = "the size of the value is zero";

void errorLine(const std::string& line) { std::cerr << line << std::endl; }

template <class M>
void addNew(M& map, const std::string& key, const typename M::mapped_type& value, const char* signature) {
    // The test is needed because insert leaves an existing entry as it is and does not throw, so a
    // duplicate would otherwise be lost in silence.
    if (map.count(key) != 0) refuse(signature, kAlready, key);
    map.insert(std::make_pair(key, value));
}

template <class M>
typename M::mapped_type& held(M& map, const std::string& key, const char* signature, const char* missing) {
    // Uses find and not operator[], which would create an entry for a mistyped key. The reference
    // returned points into the map, so the replace methods can assign to it or swap with it
    // directly.
    typename M::iterator it = map.find(key);
    if (it == map.end()) refuse(signature, missing, key);
    return it->second;
}

// The entry under key, or null after the reader's line for an empty table
// (`none`) or a missing key (`missing`), each followed by the key.
template <class M>
const typename M::mapped_type* found(const M& map, const std::string& key, const std::string& fn, const char* none,
                                     const char* missing) {
    // An empty table is reported apart from a missing key, so the message shows whether anything
    // of this kind was stored at all.
    if (map.empty()) {
        errorLine(fn + none + key);
        return nullptr;
    }
    typename M::const_iterator it = map.find(key);
    if (it == map.end()) {
        errorLine(fn + missing + key);
        return nullptr;
    }
    // The pointer leads into the map and holds only while the entry exists; the readers copy from
    // it before they return.
    return &it->second;
}

const char* const kNoVector = "no std::vector registed: ";
const char* const kNoSuchVector = "the vector with specified key not found: ";
const char* const kNoMatrix = "no matrix registed: ";
const char* const kNoSuchMatrix = "the matrix with the specified key not found: ";
const char* const kNoFuncList = "no list of functions registed: ";
const char* const kFuncListReader = "Error: TulvParamSet::getFuncList(const std::string&): ";

// Shared by the Bool, Int4 and UInt4 overloads, since all three write to Int4Map; their messages
// therefore do not tell which one was called.
const char* const kInt4Replace = "replace(std::string&, Int4)";
const char* const kInt4Missing = "Int4 type parameter with specified key not found";
const char* const kVectorMissing = "Double std::vector type parameter with specified key not found ";
const char* const kMatrixMissing = "matrix type  parameter with specified key not found ";
const char* const kFuncMatrixMissing = "function matrix with the specified key not found";

std::vector<Double> pythonList(PyObject* value) {
    CppToPython conv;
    return conv.ListToDoubleVector(value);
}

}  // namespace

TulvParamSet& TulvParamSet::operator=(const TulvParamSet& other) {
    // Copying the function tables copies pointers, so both sets then refer to the same function
    // objects. A new table has to be added here and also in clear, contain, empty, erase,
    // getKeyList and dump.
    if (this != &other) {
        Int4Map = other.Int4Map;
        DoubleMap = other.DoubleMap;
        vectorMap = other.vectorMap;
        matrixMap = other.matrixMap;
        peakDataMap = other.peakDataMap;
        funcListMap = other.funcListMap;
        funcMatrixMap = other.funcMatrixMap;
    }
    return *this;
}

void TulvParamSet::clear() {
    Int4Map.clear();
    DoubleMap.clear();
    vectorMap.clear();
    matrixMap.clear();
    peakDataMap.clear();
    // Drops the pointers only; the functions they point to are not deleted.
    funcListMap.clear();
    funcMatrixMap.clear();
}

// ---- add ----------------------------------------------------------------------

void TulvParamSet::add(const std::string key, Bool const value) {
    // Stored as 1 or 0 in the Int4 table, so a Bool and an Int4 cannot share a key, and getInt4
    // can read the flag as a number.
    addNew(Int4Map, key, value ? 1 : 0, "add(std::string, Int4)");
}

void TulvParamSet::add(const std::string key, Int4 const value) { addNew(Int4Map, key, value, "add(std::string, Int4)"); }

void TulvParamSet::add(const std::string key, UInt4 const value) {
    // With 32-bit types a value above 2147483647 is held as a negative number: 4000000000 becomes
    // -294967296. getUInt4 casts it back to 4000000000, but getInt4 and dump show the negative
    // form.
    addNew(Int4Map, key, static_cast<Int4>(value), "add(std::string, Int4)");
}

void TulvParamSet::add(const std::string key, Double const value) {
    addNew(DoubleMap, key, value, "add(std::string, Double)");
}

void TulvParamSet::add(const std::string key, std::vector<Double>& value) {
    const char* sig = "add(std::string, std::vector<Double>)";
    // The key is tested before the size, so an empty vector under a used key is reported as a
    // duplicate.
    if (vectorMap.count(key) != 0) refuse(sig, kAlready, key);
    if (value.empty()) refuse(sig, kZero, key);
    // Stores a copy; the caller's vector is left unchanged and later changes to it do not reach
    // the set.
    vectorMap.insert(std::make_pair(key, value));
}

void TulvParamSet::add(const std::string key, PyObject* value) {
    const char* sig = "add(std::string, PyObject*)";
    // Tested before the conversion, so a refused key does not cost a walk through the Python list.
    // The table is the same as for std::vector<Double>, and so the two kinds of input share their
    // keys.
    if (vectorMap.count(key) != 0) refuse(sig, "value with the key already contains", key);
    std::vector<Double> v = pythonList(value);
    if (v.empty()) refuse(sig, kZero, key);
    vectorMap.insert(std::make_pair(key, v));
}

void TulvParamSet::add(const std::string key, std::vector<std::vector<Double> > value) {
    const char* sig = "add(std::string, std::vector< std::vector<Double> >)";
    if (matrixMap.count(key) != 0) refuse(sig, kAlready, key);
    // Only the first row is tested for being empty. Rows of other lengths are accepted, so code
    // that reads a matrix must not assume a rectangle.
    if (value.empty() || value.front().empty()) refuse(sig, kZero, key);
    matrixMap.insert(std::make_pair(key, value));
}

void TulvParamSet::add(const std::string key, TulvPeakData value) {
    const char* sig = "add(std::string, TulvPeakData)";
    if (peakDataMap.count(key) != 0) refuse(sig, kAlready, key);
    if (value.size() == 0) refuse(sig, kZero, key);
    peakDataMap.insert(std::make_pair(key, value));
}

void TulvParamSet::add(const std::string key, std::vector<TulvFuncBase*> value) {
    const char* sig = "add(std::string, std::vector<TulvFuncBase*>)";
    if (funcListMap.count(key) != 0) refuse(sig, kAlready, key);
    if (value.empty()) refuse(sig, kZero, key);
    // Copies the pointers, not the functions, which must therefore stay alive as long as they are
    // used through this set.
    funcListMap.insert(std::make_pair(key, value));
}

void TulvParamSet::add(const std::string key, std::vector<std::vector<TulvFuncBase*> > value) {
    const char* sig = "add(std::string, std::vector< std::vector<TulvFuncBase*> >)";
    if (funcMatrixMap.count(key) != 0) refuse(sig, kAlready, key);
    if (value.empty()) refuse(sig, kZero, key);
    // Here each row is checked, unlike in the matrix of Double, and nothing is stored if one of
    // them is empty.
    for (const std::vector<TulvFuncBase*>& row : value)
        if (row.empty()) refuse(sig, "empty list found", key);
    funcMatrixMap.insert(std::make_pair(key, value));
}

// ---- replace --------------------------------------------------------------------

void TulvParamSet::replace(const std::string& key, Bool const value) {
    // held returns a reference to the stored value, so this assignment changes the map itself.
    held(Int4Map, key, kInt4Replace, kInt4Missing) = value ? 1 : 0;
}

void TulvParamSet::replace(const std::string& key, Int4 const value) {
    held(Int4Map, key, kInt4Replace, kInt4Missing) = value;
}

void TulvParamSet::replace(const std::string& key, UInt4 const value) {
    held(Int4Map, key, kInt4Replace, kInt4Missing) = static_cast<Int4>(value);
}

void TulvParamSet::replace(const std::string& key, Double const value) {
    held(DoubleMap, key, "replace(std::string&, Double)", "Double type parameter with specified key not found ") =
        value;
}

void TulvParamSet::replace(const std::string& key, std::vector<Double> value) {
    // value is already a private copy, so swapping avoids a second one; the old contents go away
    // with the parameter. Unlike add, this accepts an empty vector.
    held(vectorMap, key, "replace(std::string&, std::vector<Double>)", kVectorMissing).swap(value);
}

void TulvParamSet::replace(const std::string& key, PyObject* value) {
    // The key is looked up first, so a missing one throws before the Python list is converted.
    std::vector<Double>& v = held(vectorMap, key, "replace(std::string&, PyObject*)", kVectorMissing);
    v = pythonList(value);
}

void TulvParamSet::replace(const std::string& key, std::vector<std::vector<Double> > value) {
    // An empty matrix is accepted here although add refuses one, so the readers and dump have to
    // cope with a matrix without rows.
    held(matrixMap, key, "replace(std::string&, std::vector< std::vector<Double> >)", kMatrixMissing).swap(value);
}

void TulvParamSet::replace(const std::string& key, TulvPeakData value) {
    held(peakDataMap, key, "replace(std::string&, TulvPeakData)", "peak data with the specified key not found: ") =
        value;
}

void TulvParamSet::replace(const std::string& key, std::vector<TulvFuncBase*> value) {
    // Only the list of pointers is exchanged. The functions of the old list are not deleted and
    // stay with whoever owns them.
    held(funcListMap, key, "replace(std::string&, std::vector<TulvFuncBase*>)",
         "function list with the specified key not found")
        .swap(value);
}

void TulvParamSet::replace(const std::string& key, std::vector<std::vector<TulvFuncBase*> > value) {
    held(funcMatrixMap, key, "replace(std::string&, std::vector< std::vector<TulvFuncBase*> >)", kFuncMatrixMissing)
        .swap(value);
}

void TulvParamSet::replace(const std::string& key, UInt4 const i, Double const value) {
    std::vector<Double>& v = held(vectorMap, key, "replace(std::string&, UInt4, Double)", kVectorMissing);
    // The index must name an existing element; the vector is not extended.
    if (i >= v.size()) throw std::out_of_range("");
    v[i] = value;
}

void TulvParamSet::replace(const std::string& key, UInt4 row, UInt4 col, Double value) {
    const char* sig = "replace(std::string&, UInt4, UInt4, Double)";
    std::vector<std::vector<Double> >& m = held(matrixMap, key, sig, kMatrixMissing);
    // The row has to be tested before the column, because the next test reads m[row] and the first
    // row.
    if (row >= m.size()) outOfRange(sig, " row is out of range", key);
    // The column must lie inside both the first row and the addressed one. With rows of 3 and 2
    // elements, column 2 is accepted in row 0 and refused in row 1.
    if (col >= m.front().size() || col >= m[row].size()) outOfRange(sig, "column is out of range", key);
    m[row][col] = value;
}

void TulvParamSet::replace(const std::string& key, UInt4 const i, TulvFuncBase* f) {
    std::map<std::string, std::vector<TulvFuncBase*> >::iterator it = funcListMap.find(key);
    // Unlike the other replace overloads, this one prints a line and returns when the key or the
    // index is wrong. The caller gets no exception, and the list stays as it was.
    if (it == funcListMap.end()) {
        errorLine("Error: TulvParamSet::replace(const stirng&, std::vector<TulvFuncBase*>) : function list with "
                  "specified key not found: " + key);
        return;
    }
    if (i >= it->second.size()) {
        errorLine("Error: TulvParamSet::replace(const stirng&, UInt4, std::vector<TulvFuncBase*>) : index is out of "
                  "range: " + std::to_string(i) + ", " + key);
        return;
    }
    // The previous pointer is overwritten without deleting its function. A null f is stored too,
    // and dump shows it as (null).
    it->second[i] = f;
}

void TulvParamSet::replace(const std::string& key, UInt4 row, UInt4 col, TulvFuncBase* f) {
    const char* sig = "replace(std::string&, UInt4, UInt4, TulvFuncBase*)";
    std::vector<std::vector<TulvFuncBase*> >& m = held(funcMatrixMap, key, sig, kFuncMatrixMissing);
    if (row >= m.size()) outOfRange(sig, " row is out of range", key);
    // Measured against the addressed row alone, so rows of different lengths can be used to their
    // full extent.
    if (col >= m[row].size()) outOfRange(sig, " column is out of range", key);
    m[row][col] = f;
}

// ---- readers ----------------------------------------------------------------------

Int4 TulvParamSet::getInt4(const std::string& key) const {
    // The 0 returned on failure looks the same as a stored 0; only the line on std::cerr tells
    // them apart.
    if (Int4Map.empty()) {
        errorLine("Error: TulvParamSet::getInt4 : no Int4 type parameter registed");
        return 0;
    }
    std::map<std::string, Int4>::const_iterator it = Int4Map.find(key);
    if (it == Int4Map.end()) {
        errorLine("Error: TulvParamSet::getInt4 : key for the Int4 type parameter not found: " + key);
        return 0;
    }
    return it->second;
}

// Any non-zero Int4 counts as true, so a stored 5 reads as true. A missing key gives false after
// getInt4 has printed its line.
Bool TulvParamSet::getBool(const std::string& key) const { return getInt4(key) != 0; }

UInt4 TulvParamSet::getUInt4(const std::string& key) const { return static_cast<UInt4>(getInt4(key)); }

Double TulvParamSet::getDouble(const std::string& key) const {
    // Does not return here, so an empty table produces this line and then the one for the missing
    // key.
    if (DoubleMap.empty()) errorLine("Error: TulvParamSet::getDouble : no Double type paameter registed");
    std::map<std::string, Double>::const_iterator it = DoubleMap.find(key);
    if (it == DoubleMap.end()) {
        errorLine("Error: TulvParamSet::getDouble : key for Int4type  parameter not found: " + key);
        return 0.0;
    }
    return it->second;
}

std::vector<Double> TulvParamSet::getVector(const std::string& key) const {
    const std::vector<Double>* v =
        found(vectorMap, key, "Error: TulvParamSet::getVector(const std::string&): ", kNoVector, kNoSuchVector);
    // Returns a copy, so changing the result does not change the set; replace is the way to write
    // back.
    return v ? *v : std::vector<Double>();
}

Double TulvParamSet::getDouble(const std::string& key, const UInt4 i) const {
    const std::string fn = "Error: TulvParamSet::getDouble(const std::string&, const UInt4): ";
    const std::vector<Double>* v = found(vectorMap, key, fn, kNoVector, kNoSuchVector);
    if (v == nullptr) return 0.0;
    // An index equal to the size is already out of range: a vector of 3 elements accepts 0 to 2,
    // and index 3 prints the line and gives 0.0.
    if (i >= v->size()) {
        errorLine(fn + "out of range : " + std::to_string(i) + ", " + key);
        return 0.0;
    }
    return (*v)[i];
}

UInt4 TulvParamSet::getVectorSize(const std::string& key) const {
    // An empty table gives 0 without a message, whereas a missing key in a filled table also
    // prints a line.
    if (vectorMap.empty()) return 0;
    std::map<std::string, std::vector<Double> >::const_iterator it = vectorMap.find(key);
    if (it == vectorMap.end()) {
        errorLine("Error: TulvParamSet::getDouble(const std::string&, const UInt4): the vector with specified key not "
                  "found: " + key);
        return 0;
    }
    return static_cast<UInt4>(it->second.size());
}

std::vector<std::vector<Double> > TulvParamSet::getMatrix(const std::string& key) const {
    const std::vector<std::vector<Double> >* m =
        found(matrixMap, key, "Error: TulvParamSet::getMatrix(const std::string&): ", kNoMatrix, kNoSuchMatrix);
    return m ? *m : std::vector<std::vector<Double> >();
}

Double TulvParamSet::getDouble(const std::string& key, UInt4 row, UInt4 col) const {
    const std::string fn = "Error: TulvParamSet::getDouble(const std::string&, const UInt4, const UInt4): ";
    const std::vector<std::vector<Double> >* held = found(matrixMap, key, fn, kNoMatrix, kNoSuchMatrix);
    if (held == nullptr) return 0.0;
    const std::vector<std::vector<Double> >& m = *held;
    // Must come before the column test: a row below m.size() proves that the matrix has a first
    // row, so front() may be called.
    if (row >= m.size()) {
        errorLine(fn + "row index id out of range: " + std::to_string(row) + ", " + key);
        return 0.0;
    }
    // The limit is the length of the first row, so elements of a longer later row beyond that
    // length cannot be read here.
    if (col >= m.front().size()) {
        errorLine(fn + "column index id out of range: " + std::to_string(col) + ", " + key);
        return 0.0;
    }
    // A row shorter than the first one is refused by the bounds-checked read.
    return m.at(row).at(col);
}

UInt4 TulvParamSet::getRowSize(const std::string& key) const {
    const std::vector<std::vector<Double> >* m =
        found(matrixMap, key, "Error: TulvParamSet::getRowSize(const std::string&): ", kNoMatrix, kNoSuchMatrix);
    return m ? static_cast<UInt4>(m->size()) : 0;
}

UInt4 TulvParamSet::getColumnSize(const std::string& key) const {
    const std::vector<std::vector<Double> >* m =
        found(matrixMap, key, "Error: TulvParamSet::getColumnSize(const std::string&): ", kNoMatrix, kNoSuchMatrix);
    // The length of the first row stands for the whole matrix. The test for an empty one is needed
    // because replace can store a matrix without rows.
    return (m == nullptr || m->empty()) ? 0 : static_cast<UInt4>(m->front().size());
}

TulvPeakData TulvParamSet::getPeakData(const std::string& key) const {
    const TulvPeakData* d = found(peakDataMap, key, "Error: TulvParamSet::getPeakData(const std::string &): ",
                                  "no PeakDara registed: ", "the peak data with the specified key not found: ");
    return d ? *d : TulvPeakData();
}

std::vector<TulvFuncBase*> TulvParamSet::getFuncList(const std::string& key) const {
    const std::vector<TulvFuncBase*>* l =
        found(funcListMap, key, kFuncListReader, kNoFuncList, "not foune the value with the given key: ");
    return l ? *l : std::vector<TulvFuncBase*>();
}

std::vector<TulvFuncBase*>* TulvParamSet::getFuncListP(const std::string& key) const {
    const std::vector<TulvFuncBase*>* l =
        found(funcListMap, key, kFuncListReader, kNoFuncList, "not found the value with the given key: ");
    // The result is a new vector in both cases and never null, so the caller must delete it even
    // when the key was missing. The functions in it are shared with the set.
    return l ? new std::vector<TulvFuncBase*>(*l) : new std::vector<TulvFuncBase*>();
}

std::vector<std::vector<TulvFuncBase*> > TulvParamSet::getFuncMatrix(const std::string& key) const {
    const std::vector<std::vector<TulvFuncBase*> >* m =
        found(funcMatrixMap, key, "Error: TulvParamSet::getFuncMatrix(const std::string&): ",
              "no matrix of functions registed: ", "not found the value with the given key: ");
    return m ? *m : std::vector<std::vector<TulvFuncBase*> >();
}

// ---- keys -------------------------------------------------------------------------

Bool TulvParamSet::contain(const std::string& key) const {
    // True when at least one table has the key, whatever the kind of value. A reader for a certain
    // type can therefore still miss a key that contain has confirmed.
    return Int4Map.count(key) || DoubleMap.count(key) || vectorMap.count(key) || matrixMap.count(key) ||
           peakDataMap.count(key) || funcListMap.count(key) || funcMatrixMap.count(key);
}

Bool TulvParamSet::empty() const {
    return Int4Map.empty() && DoubleMap.empty() && vectorMap.empty() && matrixMap.empty() && peakDataMap.empty() &&
           funcListMap.empty() && funcMatrixMap.empty();
}

void TulvParamSet::erase(const std::string& key) {
    // Removes the key from each table, so values of different kinds under one name go together. An
    // absent key is no error, and functions are not deleted.
    Int4Map.erase(key);
    DoubleMap.erase(key);
    vectorMap.erase(key);
    matrixMap.erase(key);
    peakDataMap.erase(key);
    funcListMap.erase(key);
    funcMatrixMap.erase(key);
}

namespace {
template <class M>
void appendKeys(const M& map, std::vector<std::string>& keys) {
    for (typename M::const_iterator it = map.begin(); it != map.end(); ++it) keys.push_back(it->first);
}
}  // namespace

std::vector<std::string> TulvParamSet::getKeyList() const {
    for (const char* m : {"", " BoolMap", " Int4Map", " UInt4Map", " DoubleMap", " vectorMap", " matrixMap",
                          " peakDataMap", " funcListMap", " funcMatrixMap"})
        std::cout << "Debug TulvParamSet::getKeyLis()" << m << std::endl;
    // Keys come out table by table and sorted within a table. A key held in two tables appears
    // twice: Int4 entries b and a with a Double entry a give a, b, a.
    std::vector<std::string> keys;
    appendKeys(Int4Map, keys);
    appendKeys(DoubleMap, keys);
    appendKeys(vectorMap, keys);
    appendKeys(matrixMap, keys);
    appendKeys(peakDataMap, keys);
    appendKeys(funcListMap, keys);
    appendKeys(funcMatrixMap, keys);
    return keys;
}

// ---- dump ---------------------------------------------------------------------------

namespace {

unsigned long digits(unsigned long n) {
    // The cast cuts off the fraction: 999 gives 3.9996 and so 3, while 1000 gives 4. Zero is
    // handled apart because its logarithm is not finite.
    return n == 0 ? 1 : static_cast<unsigned long>(std::log10(static_cast<double>(n)) + 1);
}

// printf into a string; the format is built at run time from the widths,
// so its length follows the keys rather than a fixed buffer.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    va_list a;
    va_start(a, fmt);
    // The first vsnprintf uses up its argument list, so the second pass needs a copy of its own.
    va_list b;
    va_copy(b, a);
    // With a null buffer and size 0 nothing is written, and the return value is the length the
    // text needs.
    const int n = std::vsnprintf(nullptr, 0, fmt, a);
    va_end(a);
    std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // The size is given as one more than the text because vsnprintf also writes a terminating
    // null, which falls on the string's own terminator. A negative n means a failed conversion and
    // leaves the result empty.
    if (n > 0) std::vsnprintf(&s[0], s.size() + 1, fmt, b);
    va_end(b);
    return s;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// The format is known only at run time, so the compiler does not check the arguments against it.
// Callers must match them by hand, passing c_str() for strings and unsigned long for %lu.
template <class... A>
std::string formatBuilt(const std::string& fmt, A... args) {
    const int n = std::snprintf(nullptr, 0, fmt.c_str(), args...);
    std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::snprintf(&s[0], s.size() + 1, fmt.c_str(), args...);
    return s;
}
#pragma GCC diagnostic pop

template <class M>
unsigned long keyWidth(const M& map) {
    // Starts at 3, the length of the heading "key", so that the heading fits even when the keys
    // are shorter.
    size_t k = 3;
    for (typename M::const_iterator it = map.begin(); it != map.end(); ++it) k = std::max(k, it->first.size());
    return k;
}

// A section of single values: key and value, the value printed by valueSpec
// in the column headed by headSpec.
template <class M>
std::string scalarSection(const M& map, const std::string& headSpec, const std::string& valueSpec) {
    const char* blank = " ";
    const unsigned long k = keyWidth(map);
    // The format is made in two steps. The first fills in the key width and turns %% into %, so
    // width 5 and the value specification %%10d give "%4s%4s%-5s %10d\n". This is why callers
    // write their specifications with doubled percent signs.
    std::string out =
        formatBuilt(format(("%%4s%%4s%%-%lus " + headSpec + "\n").c_str(), k), blank, blank, "key", "value");
    const std::string line = format(("%%4s%%4s%%-%lus " + valueSpec + "\n").c_str(), k);
    // kv.second is passed on as stored, so valueSpec has to suit the type of the map's values.
    for (const auto& kv : map) out += formatBuilt(line, blank, blank, kv.first.c_str(), kv.second);
    return out;
}

// Calls getSymbol on the stored function, so a pointer that is not null must still refer to a
// living object when the set is dumped.
std::string symbolText(const TulvFuncBase* f) { return " " + (f ? f->getSymbol() : std::string("(null)")); }
// Prints six significant digits, so 0.1234567 appears as 0.123457. This is shorter than the form
// dump uses for single Double values.
std::string numberText(Double v) { return format(" %g", v); }

// A section whose values are lists: key, count, then each element's text.
template <class M, class Text>
std::string listSection(const M& map, const char* column, Text text) {
    const char* blank = " ";
    const unsigned long k = keyWidth(map);
    size_t most = 0;
    // A first pass finds the longest list, because the width of the size column must be known
    // before any line is written.
    for (const auto& kv : map) most = std::max(most, static_cast<size_t>(kv.second.size()));
    // At least 4, the length of the heading "size"; a list of 12345 elements widens the column to
    // 5.
    const unsigned long s = std::max(4UL, digits(most));
    std::string out = formatBuilt(format("%%4s%%4s%%-%lus %%%lus %%s\n", k, s), blank, blank, "key", "size", column);
    const std::string line = format("%%4s%%4s%%-%lus %%%lulu %%s", k, s);
    for (const auto& kv : map) {
        // Writes the line only up to the opening parenthesis, and the elements follow piece by
        // piece. A vector of 1 and 2.5 ends its line with "2 ( 1 2.5)".
        out += formatBuilt(line, blank, blank, kv.first.c_str(), static_cast<unsigned long>(kv.second.size()), "(");
        out += text(kv.second);
        out += ")\n";
    }
    return out;
}

// A section whose values are lists of rows: key, rows*first-row length, then
// each row's elements in parentheses.
template <class M, class Text>
std::string matrixSection(const M& map, const char* column, Text text) {
    const char* blank = " ";
    const unsigned long k = keyWidth(map);
    size_t rows = 0, cols = 0;
    for (const auto& kv : map) {
        // The two maxima are taken separately and may come from different matrices, so each part
        // of the size gets a width that suits all entries.
        rows = std::max(rows, kv.second.size());
        // front() on a matrix without rows is undefined, and replace can leave such a matrix in
        // the table.
        if (!kv.second.empty()) cols = std::max(cols, kv.second.front().size());
    }
    const unsigned long r = digits(rows), c = digits(cols);
    // The size needs the digits of both numbers and one character for the star: 12 rows of 3 give
    // 12*3, which is 2 + 1 + 1 = 4 characters.
    std::string out = formatBuilt(format("%%4s%%4s%%-%lus %%%lus %%s\n", k, std::max(4UL, r + c + 1)), blank, blank,
                                  "key", "size", column);
    const std::string line = format("%%4s%%4s%%-%lus %%%lulu*%%%lulu %%s", k, r, c);
    for (const auto& kv : map) {
        // The printed size shows the length of the first row, while the loop below prints each row
        // in full, whatever its length.
        const unsigned long width = kv.second.empty() ? 0 : kv.second.front().size();
        out += formatBuilt(line, blank, blank, kv.first.c_str(), static_cast<unsigned long>(kv.second.size()), width,
                           "(");
        for (const auto& row : kv.second) {
            out += " (";
            for (const auto& v : row) out += text(v);
            out += ")";
        }
        out += ")\n";
    }
    return out;
}

}  // namespace

void TulvParamSet::dump() const {
    // For an empty set this heading is the whole output.
    message("%s\n", "Parameter Set");
    const char* blank = " ";
    bool first = true;
    // Puts an empty line before each section except the first. The flag is shared through the
    // capture and later tells whether any section was printed.
    auto title = [&](const char* t) {
        if (!first) message("\n");
        first = false;
        message("%4s%s\n", blank, t);
    };
    if (!Int4Map.empty()) {
        title("Int4 type parameter(s)");
        // The text is passed as an argument of "%s" and not as the format itself, since a percent
        // sign in a key would otherwise be taken as a conversion.
        message("%s", scalarSection(Int4Map, "%%10s", "%%10d").c_str());
    }
    if (!DoubleMap.empty()) {
        title("Double type parameter(s)");
        // A sign, a digit, the point, 15 decimals and a three-digit exponent such as e-100 make 23
        // characters, so the values stay in their column.
        message("%s", scalarSection(DoubleMap, "%%23s", "%%23.15e").c_str());
    }
    if (!vectorMap.empty()) {
        title("Double type std::vector(s)");
        message("%s", listSection(vectorMap, "value", [](const std::vector<Double>& v) {
                          std::string t;
                          for (Double x : v) t += numberText(x);
                          return t;
                      }).c_str());
    }
    if (!matrixMap.empty()) {
        title("Double type matrix(s)");
        message("%s", matrixSection(matrixMap, "matrix", numberText).c_str());
    }
    if (!peakDataMap.empty()) {
        title("Peak Data");
        message("%s", listSection(peakDataMap, "Peaks", [](const TulvPeakData& d) {
                          std::string t;
                          for (UInt4 i = 0; i < d.size(); ++i) {
                              // Each peak gets its own parentheses inside those of the list, which
                              // keeps the numbers of neighbouring peaks apart.
                              t += " (";
                              for (Double x : d.getPeak(i).toFullVector()) t += numberText(x);
                              t += ")";
                          }
                          return t;
                      }).c_str());
    }
    if (!funcListMap.empty()) {
        title("List of Functions");
        message("%s", listSection(funcListMap, "functions", [](const std::vector<TulvFuncBase*>& l) {
                          std::string t;
                          for (const TulvFuncBase* f : l) t += symbolText(f);
                          return t;
                      }).c_str());
    }
    if (!funcMatrixMap.empty()) {
        title("Set of Functions List");
        // Takes the same path as the matrix of Double; only the function that turns one element
        // into text differs.
        message("%s", matrixSection(funcMatrixMap, "set(s) of lists", symbolText).c_str());
        return;  // the last section has no closing empty line
    }
    // Closes the output with an empty line if at least one section was printed.
    if (!first) message("\n");
}
