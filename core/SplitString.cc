/*
 * Cuts text at a delimiter string and turns the pieces into numbers. ForEachPiece does the
 * scanning and hands each piece to a callback, which decides whether empty pieces are kept. The
 * numeric forms build on PutStringArray and so never see an empty piece. The integer forms convert
 * through StringTools, whereas the real forms use atof and also leave out blank pieces.
 */
#include "core/SplitString.hh"

#include "core/StringTools.hh"

#include <cstdlib>

namespace {

// Collects the pieces between non-overlapping occurrences of key, left to
// right; stops as soon as nothing is left, so a trailing key adds no piece.
template <typename F>
void ForEachPiece(const std::string& source, const std::string& key, F take) {
    if (source.empty()) return;
    // An empty key would match at every position without moving pos forward, so the loop below
    // would never end.
    if (key.empty()) {
        take(source);
        return;
    }
    size_t pos = 0;
    // With key "," the text "a,,b," gives "a", an empty piece and "b". The last match moves pos to
    // the end, which stops the loop.
    while (pos < source.size()) {
        size_t hit = source.find(key, pos);
        if (hit == std::string::npos) {
            take(source.substr(pos));
            return;
        }
        take(source.substr(pos, hit - pos));
        // Skipping the whole key keeps matches from overlapping: "aaa" cut at "aa" gives an empty
        // piece and then "a".
        pos = hit + key.size();
    }
}

// Only the blank character counts here, so a piece holding a tab is not treated as blank. An empty
// string is.
inline bool OnlyBlanks(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

}  // namespace

std::vector<std::string> SplitString::PutStringArray(std::string Source, std::string SplitKey) {
    std::vector<std::string> out;
    ForEachPiece(Source, SplitKey, [&out](std::string piece) {
        if (!piece.empty()) out.push_back(std::move(piece));
    });
    return out;
}

std::vector<std::string> SplitString::PutStringArrayWithSpace(std::string Source, std::string SplitKey) {
    std::vector<std::string> out;
    ForEachPiece(Source, SplitKey, [&out](std::string piece) { out.push_back(std::move(piece)); });
    return out;
}

std::vector<Int4> SplitString::PutInt4Array(std::string Source, std::string SplitKey) {
    std::vector<Int4> out;
    // A piece without a leading number still adds an entry: "3, ,x" cut at "," gives 3, 0, 0.
    for (const std::string& p : PutStringArray(Source, SplitKey)) out.push_back(StringTools::ReadInt4(p.c_str()));
    return out;
}

std::vector<UInt4> SplitString::PutUInt4Array(std::string Source, std::string SplitKey) {
    std::vector<UInt4> out;
    for (const std::string& p : PutStringArray(Source, SplitKey)) out.push_back(StringTools::ReadUInt4(p.c_str()));
    return out;
}

std::vector<Int2> SplitString::PutInt2Array(std::string Source, std::string SplitKey) {
    std::vector<Int2> out;
    for (const std::string& p : PutStringArray(Source, SplitKey)) {
        // Going through UInt2 keeps the low bits instead of clamping. With a 16-bit Int2, 70000
        // becomes 4464.
        out.push_back(static_cast<Int2>(static_cast<UInt2>(StringTools::ReadInt4(p.c_str()))));
    }
    return out;
}

std::vector<UInt2> SplitString::PutUInt2Array(std::string Source, std::string SplitKey) {
    std::vector<UInt2> out;
    for (const std::string& p : PutStringArray(Source, SplitKey)) {
        // The value is held as Int4 so that its sign can be removed without overflow, even for
        // -32768. A piece "-5" gives 5.
        Int4 low = static_cast<Int2>(static_cast<UInt2>(StringTools::ReadInt4(p.c_str())));
        out.push_back(static_cast<UInt2>(low < 0 ? -low : low));
    }
    return out;
}

std::vector<Float> SplitString::PutFloatArray(std::string Source, std::string SplitKey) {
    std::vector<Float> out;
    for (const std::string& p : PutStringArray(Source, SplitKey)) {
        // atof would read a blank piece as 0, so it is skipped: "1.5, ,2" gives two values, not
        // three. The result can therefore be shorter than that of PutStringArray.
        if (!OnlyBlanks(p)) out.push_back(static_cast<Float>(std::atof(p.c_str())));
    }
    return out;
}

std::vector<Double> SplitString::PutDoubleArray(std::string Source, std::string SplitKey) {
    std::vector<Double> out;
    for (const std::string& p : PutStringArray(Source, SplitKey)) {
        // Same rule as in PutFloatArray, but the value keeps its full double precision.
        if (!OnlyBlanks(p)) out.push_back(std::atof(p.c_str()));
    }
    return out;
}
