// Conversions between plain arrays and vectors, and ready-filled vectors of
// the suite's fixed-width types, for scripts. Stateless: any instance serves
// any thread.
//
// Ownership: ArrayToVector leaves the array with the caller; VectorToArray
// returns a new array that the caller frees with delete[] (a zero-length
// array, never null, for an empty vector); the ...P factories return a new
// vector that the caller deletes.
#ifndef KOLTA_VECTORTOOL_HH
#define KOLTA_VECTORTOOL_HH

#include "core/KoltaTypes.hh"

#include <string>
#include <utility>
#include <vector>

class VectorTool {
public:
    VectorTool() {}
    ~VectorTool() {}

    // A null array gives an empty vector whatever the size.
    std::vector<Double> ArrayToVector(const Double* p, UInt4 size);
    std::vector<Float> ArrayToVector(const Float* p, UInt4 size);
    std::vector<Int4> ArrayToVector(const Int4* p, UInt4 size);
    std::vector<UInt4> ArrayToVector(const UInt4* p, UInt4 size);
    std::vector<Int2> ArrayToVector(const Int2* p, UInt4 size);
    std::vector<UInt2> ArrayToVector(const UInt2* p, UInt4 size);
    std::vector<std::string> ArrayToVector(const std::string* p, UInt4 size);
    std::vector<Bool> ArrayToVector(const Bool* p, UInt4 size);

    // Counting sequences 0, 1, ..., size-1, except where noted. A negative
    // size gives an empty vector.
    std::vector<Double> MakeVectorDouble(UInt4 size = 0);
    std::vector<Float> MakeVectorFloat(UInt4 size = 0);
    std::vector<Int4> MakeVectorInt4(Int4 size = 0);
    std::vector<UInt4> MakeVectorUInt4(UInt4 size = 0);
    std::vector<Int2> MakeVectorInt2(Int2 size = 0);     // zeros
    std::vector<UInt2> MakeVectorUInt2(UInt2 size = 0);  // zeros
    std::vector<std::string> MakeVectorString(UInt4 size = 0);  // "0" each
    std::vector<Bool> MakeVectorBool(UInt4 size = 0);          // false each

    std::vector<Double>* MakeVectorDoubleP(UInt4 size = 0);
    std::vector<Float>* MakeVectorFloatP(UInt4 size = 0);
    std::vector<Int4>* MakeVectorInt4P(Int4 size = 0);
    std::vector<UInt4>* MakeVectorUInt4P(UInt4 size = 0);
    std::vector<Int2>* MakeVectorInt2P(Int2 size = 0);
    std::vector<UInt2>* MakeVectorUInt2P(UInt2 size = 0);
    std::vector<std::string>* MakeVectorStringP(UInt4 size = 0);  // empty strings
    std::vector<Bool>* MakeVectorBoolP(UInt4 size = 0);           // false each

    Double* VectorToArray(std::vector<Double> v);
    Float* VectorToArray(std::vector<Float> v);
    Int4* VectorToArray(std::vector<Int4> v);
    UInt4* VectorToArray(std::vector<UInt4> v);
    Int2* VectorToArray(std::vector<Int2> v);
    UInt2* VectorToArray(std::vector<UInt2> v);
    std::string* VectorToArray(std::vector<std::string> v);
    Bool* VectorToArray(std::vector<Bool> v);

    // The non-empty lines of a text file, without their line feeds; empty
    // when the file cannot be opened (reported on standard output).
    std::vector<std::string> ReadVectorString(std::string FileName);

    std::pair<Double, Double> MakeDoubleDoublePair(Double First, Double Second) {
        return std::make_pair(First, Second);
    }
};

#endif
