// Splits a line at every occurrence of a whole delimiter string and converts
// the pieces into typed vectors. Stateless. Empty pieces are dropped by every
// form but PutStringArrayWithSpace; an empty delimiter leaves the text whole.
#ifndef KOLTA_SPLITSTRING_HH
#define KOLTA_SPLITSTRING_HH

#include "core/KoltaTypes.hh"

#include <string>
#include <vector>

class SplitString {
public:
    SplitString() {}
    ~SplitString() {}

    std::vector<std::string> PutStringArray(std::string Source, std::string SplitKey);
    std::vector<std::string> Split(std::string Source, std::string SplitKey) { return PutStringArray(Source, SplitKey); }
    // Keeps empty pieces; a delimiter at the very end adds no trailing one.
    std::vector<std::string> PutStringArrayWithSpace(std::string Source, std::string SplitKey);

    std::vector<Int4> PutInt4Array(std::string Source, std::string SplitKey);
    std::vector<UInt4> PutUInt4Array(std::string Source, std::string SplitKey);
    std::vector<UInt4> PutUInt4(std::string Source, std::string SplitKey) { return PutUInt4Array(Source, SplitKey); }
    std::vector<Int2> PutInt2Array(std::string Source, std::string SplitKey);
    std::vector<UInt2> PutUInt2Array(std::string Source, std::string SplitKey);
    // The real forms skip pieces made of blanks only.
    std::vector<Float> PutFloatArray(std::string Source, std::string SplitKey);
    std::vector<Double> PutDoubleArray(std::string Source, std::string SplitKey);
    std::vector<Double> PutDouble(std::string Source, std::string SplitKey) { return PutDoubleArray(Source, SplitKey); }
};

#endif
