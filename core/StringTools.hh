// Conversions between strings and numbers, joins of vectors into one line and
// splitting of text at single delimiter characters. Stateless: any instance
// serves any thread. Numbers are read the way atof/atoi read them (leading
// blanks skipped, longest numeric prefix, 0 when there is none).
#ifndef KOLTA_STRINGTOOLS_HH
#define KOLTA_STRINGTOOLS_HH

#include "core/KoltaTypes.hh"

#include <string>
#include <vector>

class StringTools {
public:
    StringTools() {}
    ~StringTools() {}

    Double StringToDouble(std::string s);
    Float StringToFloat(std::string s);
    Int4 StringToInt4(std::string s);
    UInt4 StringToUInt4(std::string s);

    std::string DoubleToString(Double d);
    std::string FloatToString(Float f);
    std::string Int4ToString(Int4 i);
    std::string UInt4ToString(UInt4 i);

    std::string VecUInt4ToString(std::vector<UInt4> v);
    std::string VecInt4ToString(std::vector<Int4> v);
    std::string VecDoubleToString(std::vector<Double> v);
    std::string VecStringToString(std::vector<std::string> v);

    // Tokens separated by tab, blank or comma; runs of separators act as one.
    std::vector<std::string> SplitString(std::string s);
    // Tokens separated by any character of d. With doTrim, blanks, tabs and
    // newlines are dropped unless they are the only kind of delimiter in d.
    std::vector<std::string> SplitString(std::string s, std::string d, bool doTrim = true);

    // atoi-style readings kept inside their types: the Int4 reading is clamped
    // to the Int4 range, the unsigned one is the magnitude clamped to UInt4.
    static Int4 ReadInt4(const char* s);
    static UInt4 ReadUInt4(const char* s);
};

#endif
