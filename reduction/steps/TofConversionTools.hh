// What the two time-of-flight conversions share: which arrays they leave
// alone, how they refuse data already in energy, the check of the bin edges
// to re-bin onto, the pixel's flight path and their processing-record entry.
#ifndef VELKARIS_TOFCONVERSIONTOOLS_HH
#define VELKARIS_TOFCONVERSIONTOOLS_HH

#include "reduction/environment/VelkarisHeader.hh"

#include "core/ElementContainerMatrix.hh"

#include <cmath>
#include <string>
#include <vector>

namespace velkaris_tof {

// Monitors stay in time of flight: a "TYPE" containing "MONITOR" anywhere.
inline Bool IsMonitor(ElementContainerArray* eca) {
    HeaderBase* h = eca->PutHeaderPointer();
    if (!h->CheckKey(VELKARIS_KEY_HEAD_DETTYPE)) return false;
    return h->PutString(VELKARIS_KEY_HEAD_DETTYPE).find(VELKARIS_KEY_HEAD_DETTYPE_MONITOR) != std::string::npos;
}

// A spectrum that already holds an "Energy" vector would lose it (the new
// axis cannot be added beside it), so such data are refused as a whole.
inline Bool HoldsEnergy(ElementContainerMatrix* ecm) {
    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        ElementContainerArray* eca = ecm->PutPointer(i);
        if (eca == NULL || IsMonitor(eca)) continue;
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec != NULL && ec->CheckKey(VELKARIS_KEY_ENERGY)) return true;
        }
    }
    return false;
}

// Empty (no re-binning) or at least two strictly ascending finite edges.
inline Bool ValidBins(const std::vector<Double>& b) {
    if (b.empty()) return true;
    if (b.size() < 2) return false;
    for (size_t i = 0; i < b.size(); ++i) {
        if (!std::isfinite(b[i])) return false;
        if (i > 0 && !(b[i] > b[i - 1])) return false;
    }
    return true;
}

// The pixel's distance from the sample in mm; false without three values.
inline Bool PixelDistance(ElementContainer* ec, Double& L2) {
    HeaderBase* h = ec->PutHeaderPointer();
    if (!h->CheckKey(VELKARIS_KEY_HEAD_PIXELPOSITION)) return false;
    const std::vector<Double> p = h->PutDoubleVector(VELKARIS_KEY_HEAD_PIXELPOSITION);
    if (p.size() < 3) return false;
    L2 = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    return true;
}

// A spectrum with a time-of-flight axis of two values or more and one
// error per intensity: histogram or point data, as SetKeys accepts them.
inline Bool HasAxis(ElementContainer* ec) {
    const std::string& xk = ec->PutXKey();
    const std::string& yk = ec->PutYKey();
    const std::string& ek = ec->PutEKey();
    if (!ec->CheckKey(xk) || !ec->CheckKey(yk) || !ec->CheckKey(ek)) return false;
    const UInt4 nx = ec->PutSize(xk), ny = ec->PutSize(yk), ne = ec->PutSize(ek);
    return nx >= 2 && ne == ny && (nx == ny || nx == ny + 1);
}

// Appended whatever was converted; the record is not consulted first.
inline void Record(ElementContainerMatrix* ecm, const std::string& entry) {
    HeaderBase* h = ecm->PutHeaderPointer();
    std::vector<std::string> record;
    if (h->CheckKey(VELKARIS_KEY_HEAD_DATAPROCESSED)) record = h->PutStringVector(VELKARIS_KEY_HEAD_DATAPROCESSED);
    record.push_back(entry);
    if (h->CheckKey(VELKARIS_KEY_HEAD_DATAPROCESSED)) h->OverWrite(VELKARIS_KEY_HEAD_DATAPROCESSED, record);
    else h->Add(VELKARIS_KEY_HEAD_DATAPROCESSED, record);
}

// Pixels a conversion passed over, with why, gathered per array.
struct Skipped {
    UInt4 array;
    UInt4 pixel;
    Bool noPosition;
};

// One line per array that had pixels passed over.
inline void ReportSkipped(const std::string& tag, const std::vector<Skipped>& skipped) {
    size_t k = 0;
    while (k < skipped.size()) {
        const UInt4 a = skipped[k].array;
        size_t noPos = 0, noAxis = 0;
        const UInt4 first = skipped[k].pixel;
        for (; k < skipped.size() && skipped[k].array == a; ++k) (skipped[k].noPosition ? noPos : noAxis) += 1;
        std::string text = tag + " >> array " + std::to_string(a) + ": ";
        if (noPos > 0) text += std::to_string(noPos) + " pixel(s) without PixelPosition";
        if (noPos > 0 && noAxis > 0) text += " and ";
        if (noAxis > 0) text += std::to_string(noAxis) + " pixel(s) without a time-of-flight axis";
        text += " are left as they were (first: pixel " + std::to_string(first) + ").";
        VelkarisError(text);
    }
}

}  // namespace velkaris_tof

#endif
