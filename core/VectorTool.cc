/*
 * Converts between raw arrays and vectors, builds vectors of a given length, and loads the lines
 * of a text file. The public methods are thin overloads, one per element type, over four
 * file-local templates that hold the shared logic, so a change to a template reaches each type
 * that uses it. By-value and pointer factories do not always fill alike: the Int2, UInt2 and
 * string pairs differ. No state is kept between calls.
 */
#include "core/VectorTool.hh"

#include "core/ReadTextFile.hh"

namespace {

// The null test comes before the pointer arithmetic, so a null array with a nonzero size is never
// read. For any other pointer the caller vouches that size elements are readable.
template <typename T>
std::vector<T> FromArray(const T* p, UInt4 size) {
    if (p == NULL) return std::vector<T>();
    return std::vector<T>(p, p + size);
}

// N is the caller's own size type, so a negative signed size is still seen as negative here. Size
// 3 gives 0, 1, 2; size -5 gives an empty vector.
template <typename T, typename N>
std::vector<T> Counting(N size) {
    std::vector<T> v;
    // Must precede the reserve: a negative size cast to size_t becomes a huge count, and reserve
    // would throw.
    if (size <= 0) return v;
    v.reserve(static_cast<size_t>(size));
    for (N i = 0; i < size; ++i) v.push_back(static_cast<T>(i));
    return v;
}

// Copies by index, which also works for a vector that packs its elements and has no plain array to
// copy from.
template <typename T>
T* ToArray(const std::vector<T>& v) {
    T* a = new T[v.size()];
    for (size_t i = 0; i < v.size(); ++i) a[i] = v[i];
    return a;
}

// Clamps a negative size to 0, since converted directly -1 would become the largest size_t.
template <typename N>
size_t Count(N size) {
    return size <= 0 ? 0 : static_cast<size_t>(size);
}

}  // namespace

std::vector<Double> VectorTool::ArrayToVector(const Double* p, UInt4 size) { return FromArray(p, size); }
std::vector<Float> VectorTool::ArrayToVector(const Float* p, UInt4 size) { return FromArray(p, size); }
std::vector<Int4> VectorTool::ArrayToVector(const Int4* p, UInt4 size) { return FromArray(p, size); }
std::vector<UInt4> VectorTool::ArrayToVector(const UInt4* p, UInt4 size) { return FromArray(p, size); }
std::vector<Int2> VectorTool::ArrayToVector(const Int2* p, UInt4 size) { return FromArray(p, size); }
std::vector<UInt2> VectorTool::ArrayToVector(const UInt2* p, UInt4 size) { return FromArray(p, size); }
std::vector<std::string> VectorTool::ArrayToVector(const std::string* p, UInt4 size) { return FromArray(p, size); }
std::vector<Bool> VectorTool::ArrayToVector(const Bool* p, UInt4 size) { return FromArray(p, size); }

std::vector<Double> VectorTool::MakeVectorDouble(UInt4 size) { return Counting<Double>(size); }
std::vector<Float> VectorTool::MakeVectorFloat(UInt4 size) { return Counting<Float>(size); }
std::vector<Int4> VectorTool::MakeVectorInt4(Int4 size) { return Counting<Int4>(size); }
std::vector<UInt4> VectorTool::MakeVectorUInt4(UInt4 size) { return Counting<UInt4>(size); }
std::vector<Int2> VectorTool::MakeVectorInt2(Int2 size) { return std::vector<Int2>(Count(size), 0); }
std::vector<UInt2> VectorTool::MakeVectorUInt2(UInt2 size) { return std::vector<UInt2>(size, 0); }
std::vector<std::string> VectorTool::MakeVectorString(UInt4 size) { return std::vector<std::string>(size, "0"); }
std::vector<Bool> VectorTool::MakeVectorBool(UInt4 size) { return std::vector<Bool>(size, false); }

std::vector<Double>* VectorTool::MakeVectorDoubleP(UInt4 size) { return new std::vector<Double>(Counting<Double>(size)); }
std::vector<Float>* VectorTool::MakeVectorFloatP(UInt4 size) { return new std::vector<Float>(Counting<Float>(size)); }
std::vector<Int4>* VectorTool::MakeVectorInt4P(Int4 size) { return new std::vector<Int4>(Counting<Int4>(size)); }
std::vector<UInt4>* VectorTool::MakeVectorUInt4P(UInt4 size) { return new std::vector<UInt4>(Counting<UInt4>(size)); }
// Counts 0, 1, 2 for size 3, where MakeVectorInt2 gives 0, 0, 0; the UInt2 pair differs the same
// way.
std::vector<Int2>* VectorTool::MakeVectorInt2P(Int2 size) { return new std::vector<Int2>(Counting<Int2>(size)); }
std::vector<UInt2>* VectorTool::MakeVectorUInt2P(UInt2 size) { return new std::vector<UInt2>(Counting<UInt2>(size)); }
// Elements are empty strings here, not the "0" of MakeVectorString.
std::vector<std::string>* VectorTool::MakeVectorStringP(UInt4 size) { return new std::vector<std::string>(size); }
std::vector<Bool>* VectorTool::MakeVectorBoolP(UInt4 size) { return new std::vector<Bool>(size, false); }

Double* VectorTool::VectorToArray(std::vector<Double> v) { return ToArray(v); }
Float* VectorTool::VectorToArray(std::vector<Float> v) { return ToArray(v); }
Int4* VectorTool::VectorToArray(std::vector<Int4> v) { return ToArray(v); }
UInt4* VectorTool::VectorToArray(std::vector<UInt4> v) { return ToArray(v); }
Int2* VectorTool::VectorToArray(std::vector<Int2> v) { return ToArray(v); }
UInt2* VectorTool::VectorToArray(std::vector<UInt2> v) { return ToArray(v); }
std::string* VectorTool::VectorToArray(std::vector<std::string> v) { return ToArray(v); }
Bool* VectorTool::VectorToArray(std::vector<Bool> v) { return ToArray(v); }

// The reader gets its file name before it is asked for a size or a line; a size of 0 skips the
// loop and gives an empty vector.
std::vector<std::string> VectorTool::ReadVectorString(std::string FileName) {
    ReadTextFile reader;
    reader.SetFileName(FileName);
    std::vector<std::string> lines;
    lines.reserve(reader.PutSize());
    for (UInt4 i = 0; i < reader.PutSize(); ++i) lines.push_back(reader.Put(i));
    return lines;
}
