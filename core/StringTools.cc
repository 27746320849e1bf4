/*
 * Converts between text and numbers and cuts or joins lists of tokens. Number output runs through
 * Format, and the vector forms feed Format results to Join. Integer input runs through
 * ReadLongLong, whose wide result ReadInt4 and ReadUInt4 then narrow to their own range. Both
 * SplitString forms build one token at a time and drop empty ones.
 */
#include "core/StringTools.hh"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// Ample for "%f": the largest double has 309 digits before the point, and the sign, point and six
// decimals bring it to 317 characters.
const size_t kBufferSize = 1024;

template <typename T>
std::string Format(const char* fmt, T value) {
    char buf[kBufferSize];
    std::snprintf(buf, sizeof(buf), fmt, value);
    return std::string(buf);
}

// strtoll saturates at the long long range and reads exactly the prefix atoi reads.
long long ReadLongLong(const char* s) {
    // strtoll sets errno when a number is out of range. Restoring it keeps that side effect from
    // reaching callers.
    int saved = errno;
    long long v = std::strtoll(s, NULL, 10);
    errno = saved;
    return v;
}

template <typename V, typename F>
std::string Join(const V& v, F text) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        // The blank goes before each item except the first, so the result has no trailing blank,
        // and an empty vector gives an empty string.
        if (i != 0) out += ' ';
        out += text(v[i]);
    }
    return out;
}

inline bool IsBlankTabComma(char c) { return c == '\t' || c == ' ' || c == ','; }
inline bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

// Clamping happens in the wider type, before the cast. With a 32-bit Int4, "99999999999" gives
// 2147483647 instead of a wrapped value.
Int4 StringTools::ReadInt4(const char* s) {
    long long v = ReadLongLong(s);
    if (v < std::numeric_limits<Int4>::min()) return std::numeric_limits<Int4>::min();
    if (v > std::numeric_limits<Int4>::max()) return std::numeric_limits<Int4>::max();
    return static_cast<Int4>(v);
}

UInt4 StringTools::ReadUInt4(const char* s) {
    long long v = ReadLongLong(s);
    // Subtracting in unsigned arithmetic gives the magnitude even for the lowest long long, whose
    // signed negation would overflow. "-7" gives 7.
    unsigned long long mag = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    if (mag > std::numeric_limits<UInt4>::max()) return std::numeric_limits<UInt4>::max();
    return static_cast<UInt4>(mag);
}

Double StringTools::StringToDouble(std::string s) { return std::atof(s.c_str()); }
Float StringTools::StringToFloat(std::string s) { return static_cast<Float>(std::atof(s.c_str())); }
Int4 StringTools::StringToInt4(std::string s) { return ReadInt4(s.c_str()); }
UInt4 StringTools::StringToUInt4(std::string s) { return ReadUInt4(s.c_str()); }

// "%f" prints six decimals, so 0.1234567 becomes "0.123457" and 0.0000001 becomes "0.000000". Such
// small values do not survive a round trip.
std::string StringTools::DoubleToString(Double d) { return Format("%f", d); }
std::string StringTools::FloatToString(Float f) { return Format("%f", static_cast<Double>(f)); }
std::string StringTools::Int4ToString(Int4 i) { return Format("%d", i); }
std::string StringTools::UInt4ToString(UInt4 i) { return Format("%u", i); }

std::string StringTools::VecUInt4ToString(std::vector<UInt4> v) {
    return Join(v, [](UInt4 x) { return Format("%u", x); });
}
std::string StringTools::VecInt4ToString(std::vector<Int4> v) {
    return Join(v, [](Int4 x) { return Format("%d", x); });
}
std::string StringTools::VecDoubleToString(std::vector<Double> v) {
    return Join(v, [](Double x) { return Format("%f", x); });
}
// Items are joined as they stand, so a blank inside an item cannot be told from a separator
// afterwards.
std::string StringTools::VecStringToString(std::vector<std::string> v) {
    return Join(v, [](const std::string& x) { return x; });
}

std::vector<std::string> StringTools::SplitString(std::string s) {
    std::vector<std::string> out;
    std::string token;
    for (char c : s) {
        if (IsBlankTabComma(c)) {
            // An empty token means that two separators met or the text began with one, so "1,
            // 2,,3" gives just "1", "2" and "3".
            if (!token.empty()) out.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    // The last token has no separator after it and must be stored here.
    if (!token.empty()) out.push_back(token);
    return out;
}

std::vector<std::string> StringTools::SplitString(std::string s, std::string d, bool doTrim) {
    std::vector<std::string> out;
    // Without delimiters the text comes back as one piece, and doTrim has no effect on it.
    if (d.empty()) {
        if (!s.empty()) out.push_back(s);
        return out;
    }
    // A white character is dropped only when d holds some other character, so
    // white space still splits when it is the only kind of delimiter.
    auto hasOther = [&d](char c) { return d.find_first_not_of(c) != std::string::npos; };
    std::string token;
    for (char c : s) {
        // Dropped characters do not end the token: with d "," the text "a b, c" gives "ab" and
        // "c". This test must come before the delimiter test, so with d ", " a blank is removed
        // rather than splitting.
        if (doTrim && IsWhite(c) && hasOther(c)) continue;
        if (d.find(c) != std::string::npos) {
            if (!token.empty()) out.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty()) out.push_back(token);
    return out;
}
