// Small matrices of pixel spectra built in code for the reduction-step tests.
#ifndef VELKARIS_STEPS_TESTS_STEPSTESTDATA_HH
#define VELKARIS_STEPS_TESTS_STEPSTESTDATA_HH

#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

#include "core/ElementContainerMatrix.hh"

#include <string>
#include <vector>

namespace steps_test {

using velkaris_test::AfterStamp;
using velkaris_test::Captured;
using velkaris_test::Lines;

typedef std::vector<Double> Vec;

// One histogram spectrum: x under xkey with one more value than y and e.
inline ElementContainer Pixel(const Vec& x, const Vec& y, const Vec& e, Int4 pixelId = 0,
                              const std::string& xkey = "TOF") {
    ElementContainer ec;
    // The key alone decides the unit: TOF is labelled in micro-seconds and every other xkey in
    // meV.
    ec.Add(xkey, x, xkey == "TOF" ? "micro-sec" : "meV");
    ec.Add("Intensity", y, "counts");
    ec.Add("Error", e, "counts");
    ec.SetKeys(xkey, "Intensity", "Error");
    ec.AddToHeader("PIXELID", pixelId);
    return ec;
}

// Adds the position from which the conversions take the sample-to-pixel distance, in mm: {1500,
// 2000, 0} lies 2500 mm from the origin.
inline ElementContainer PixelAt(const Vec& x, const Vec& y, const Vec& e, Int4 pixelId, const Vec& position,
                                const std::string& xkey = "TOF") {
    ElementContainer ec = Pixel(x, y, e, pixelId, xkey);
    ec.AddToHeader("PixelPosition", position);
    return ec;
}

inline ElementContainerArray Detector(Int4 detId, const std::vector<ElementContainer>& pixels,
                                      const std::string& type = "PSD") {
    ElementContainerArray eca;
    eca.AddToHeader("DETID", detId);
    // An empty type leaves the TYPE header out altogether, so the array carries no type rather
    // than a blank one.
    if (!type.empty()) eca.AddToHeader("TYPE", type);
    for (const ElementContainer& ec : pixels) eca.Add(ec);
    return eca;
}

// Returns the processing record, or an empty list when the header is absent, so a test can compare
// records without checking for the key first.
inline std::vector<std::string> Record(ElementContainerMatrix& m) {
    HeaderBase* h = m.PutHeaderPointer();
    return h->CheckKey("DATAPROCESSED") ? h->PutStringVector("DATAPROCESSED") : std::vector<std::string>();
}

// The log lines of f without their time stamps.
template <typename F>
std::vector<std::string> LogOf(F f) {
    std::vector<std::string> out;
    // Time stamps change from run to run; with them cut off, a test can compare whole lines
    // exactly.
    for (const std::string& l : Lines(Captured(f))) out.push_back(AfterStamp(l));
    return out;
}

// True when some line holds text as a substring, so an expected message may leave out the level in
// front or a changing value at the end.
inline bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace steps_test

#endif
