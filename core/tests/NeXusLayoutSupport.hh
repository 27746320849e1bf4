// Containers with every kind of content, and comparisons that name the first
// difference, for the container file tests.
#ifndef KOLTA_TESTS_NEXUSLAYOUTSUPPORT_HH
#define KOLTA_TESTS_NEXUSLAYOUTSUPPORT_HH

#include "core/ElementContainer.hh"
#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/HeaderBase.hh"
#include "core/UInt4Container.hh"
#include "core/UInt4ContainerArray.hh"
#include "core/UInt4ContainerMatrix.hh"

#include <string>
#include <vector>

namespace kolta_test {

// Returns twelve entries, so their positions run past 9 to 10 and 11. An order that compared
// positions as text would put "10" before "2" and show up as a difference.
inline std::vector<std::string> Twelve() {
    return {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
}

// All six kinds, an empty list of each list kind and a key registered as
// looked up only (code 0). Within a kind the keys come in byte order, which
// is the order the version-2 layout gives back.
inline HeaderBase FullHeader() {
    HeaderBase h;
    h.Add("neg", -3);
    h.Add("run", 104);
    h.Add("temp", 5.25);
    h.Add("sample", std::string("vanadium rod"));
    h.Add("ints", std::vector<Int4>{1, -2, 3});
    // An empty list carries its kind only in its C++ type, so the element type spelled out here is
    // what selects the overload of Add.
    h.Add("noInts", std::vector<Int4>());
    h.Add("angles", std::vector<Double>{0.5, -90.0});
    h.Add("noDoubles", std::vector<Double>());
    h.Add("names", Twelve());
    h.Add("noNames", std::vector<std::string>());
    h.PutString("lookedUp");
    return h;
}

// Builds a spectrum whose values follow from its arguments. A histogram gets one more TOF value
// than bins, the closing edge; otherwise the lengths match. Spectrum(3, true, 2.0) gives TOF 2,
// 2.5, 3, 3.5, Intensity 20, 21, 22 and Error 0, 0.1, 0.2.
inline ElementContainer Spectrum(UInt4 bins, bool hist, Double offset = 0.0) {
    ElementContainer e;
    std::vector<Double> x, y, err;
    for (UInt4 i = 0; i < bins + (hist ? 1 : 0); ++i) x.push_back(offset + i * 0.5);
    for (UInt4 i = 0; i < bins; ++i) {
        y.push_back(offset * 10 + i);
        err.push_back(0.1 * i);
    }
    e.Add("TOF", x, "microsecond");
    e.Add("Intensity", y, "counts");
    e.Add("Error", err, "counts");
    e.SetKeys("TOF", "Intensity", "Error");
    // The cast drops the fraction, so offsets 1.0 and 1.5 both give pixel 1.
    e.AddToHeader("pixel", static_cast<Int4>(offset));
    return e;
}

// Each spectrum is a histogram of 4 bins whose offset is one above the last, so a swapped pair
// differs in values and in header. Array(3, 10.0) holds pixels 10, 11 and 12 under detector 10.
inline ElementContainerArray Array(UInt4 spectra, Double offset = 0.0) {
    ElementContainerArray a;
    for (UInt4 i = 0; i < spectra; ++i) a.Add(Spectrum(4, true, offset + i));
    a.AddToHeader("detector", static_cast<Int4>(offset));
    return a;
}

inline UInt4Container Counts(UInt4 base) {
    UInt4Container u;
    // The last value is the largest that 32 unsigned bits hold; a signed 32-bit integer cannot
    // represent it.
    u.Add("tof", std::vector<UInt4>{base, base + 1, 4294967295u});
    u.Add("empty", std::vector<UInt4>());
    u.AddDouble("edges", std::vector<Double>{0.5, 1.5});
    u.PutHeaderPointer()->Add("base", static_cast<Int4>(base));
    return u;
}

// The first difference between two spectra, or "" when they hold the same.
inline std::string Difference(ElementContainer a, ElementContainer b) {
    // The key lists must match, order included, before the loop uses the keys of a to look up
    // values in b.
    if (a.PutKeys() != b.PutKeys()) return "keys";
    for (const std::string& k : a.PutKeys()) {
        // Values are compared exactly, with no tolerance, and a NaN counts as a difference even
        // against another NaN.
        if (a.Put(k) != b.Put(k)) return "values of " + k;
        if (a.PutUnit(k) != b.PutUnit(k)) return "unit of " + k;
    }
    if (a.PutXKey() != b.PutXKey() || a.PutYKey() != b.PutYKey() || a.PutEKey() != b.PutEKey()) return "axis keys";
    if (a.isHist() != b.isHist()) return "histogram flag";
    // Headers are compared by their text dumps, so only what the dump shows can count as a
    // difference.
    if (a.PutHeader().DumpToString() != b.PutHeader().DumpToString()) return "header";
    return "";
}

// Equal sizes are settled first, so each index is valid in both arrays. The spectrum's own result
// is passed up behind its index, as in "spectrum 2: unit of TOF".
inline std::string Difference(const ElementContainerArray& a, const ElementContainerArray& b) {
    if (a.PutSize() != b.PutSize()) return "size";
    if (a.PutHeaderPointer()->DumpToString() != b.PutHeaderPointer()->DumpToString()) return "array header";
    for (UInt4 i = 0; i < a.PutSize(); ++i) {
        std::string d = Difference(*a.PutPointer(i), *b.PutPointer(i));
        if (!d.empty()) return "spectrum " + std::to_string(i) + ": " + d;
    }
    return "";
}

// Works like the array comparison one level up, so prefixes nest: "array 1: spectrum 0: header".
inline std::string Difference(const ElementContainerMatrix& a, const ElementContainerMatrix& b) {
    if (a.PutSize() != b.PutSize()) return "size";
    if (a.PutHeaderPointer()->DumpToString() != b.PutHeaderPointer()->DumpToString()) return "matrix header";
    for (UInt4 i = 0; i < a.PutSize(); ++i) {
        std::string d = Difference(*a.PutPointer(i), *b.PutPointer(i));
        if (!d.empty()) return "array " + std::to_string(i) + ": " + d;
    }
    return "";
}

// With withDoubles false, the Double vectors are skipped altogether, their count included, while
// the header is still compared.
inline std::string Difference(UInt4Container a, UInt4Container b, bool withDoubles = true) {
    if (a.PutTableSize() != b.PutTableSize()) return "UInt4 vector count";
    for (UInt4 i = 0; i < a.PutTableSize(); ++i) {
        // A mismatch in name or in values gives the same message, which carries the name from a.
        if (a.PutName(i) != b.PutName(i) || a.Put(i) != b.Put(i)) return "UInt4 vector " + a.PutName(i);
    }
    if (withDoubles) {
        if (a.PutTableSizeDouble() != b.PutTableSizeDouble()) return "Double vector count";
        for (UInt4 i = 0; i < a.PutTableSizeDouble(); ++i) {
            if (a.PutNameDouble(i) != b.PutNameDouble(i) || a.PutDouble(i) != b.PutDouble(i)) return "Double vector";
        }
    }
    if (a.PutHeader().DumpToString() != b.PutHeader().DumpToString()) return "header";
    return "";
}

}  // namespace kolta_test

#endif
