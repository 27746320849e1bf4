// What the two time-of-flight conversions share: which arrays they leave
// alone, how they refuse data already in energy, the check of the bin edges
// to re-bin onto, the pixel's flight path and their processing-record entry.
#ifndef VELKARIS_TOFCONVERSIONTOOLS_HH
#define VELKARIS_TOFCONVERSIONTOOLS_HH

#include "reduction/environment/VelkarisHeader.hh"

#include "core/ElementContainerMatrix.hh"

#include <algorithm>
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

// ---- checks both conversions make before they touch anything ----

inline Bool HasTarget(ElementContainerMatrix* ecm, const std::string& tag) {
    if (ecm != NULL) return true;
    VelkarisError(tag + " >> No data is set.");
    return false;
}

// "L1" of the matrix header; missing is the whole report when it is absent.
inline Bool L1FromHeader(ElementContainerMatrix* ecm, const std::string& tag, const std::string& missing, Double& L1) {
    if (!HasTarget(ecm, tag)) return false;
    HeaderBase* h = ecm->PutHeaderPointer();
    if (!h->CheckKey(VELKARIS_KEY_HEAD_L1)) {
        VelkarisError(missing);
        return false;
    }
    L1 = h->PutDouble(VELKARIS_KEY_HEAD_L1);
    return true;
}

// Bin edges that could not be re-binned onto, and data already in energy,
// are refused before any pixel changes.
inline Bool AcceptsInput(ElementContainerMatrix* ecm, const std::string& tag, const std::vector<Double>& new_bin) {
    if (!ValidBins(new_bin)) {
        VelkarisError(tag + " >> new_bin must hold two or more ascending bin edges; nothing is converted.");
        return false;
    }
    if (HoldsEnergy(ecm)) {
        VelkarisError(tag + " >> The data already hold an Energy axis; nothing is converted.");
        return false;
    }
    return true;
}

// Pixels a conversion passes over, with why, gathered per array.
struct Skipped {
    UInt4 array;
    UInt4 pixel;
    Bool noPosition;
};

// Whether pixel j of array i can be converted, with its distance L2 (mm)
// from the sample; a pixel that cannot is noted in skipped and left whole.
inline Bool Convertible(ElementContainer* ec, UInt4 i, UInt4 j, Double& L2, std::vector<Skipped>& skipped) {
    const Bool axis = HasAxis(ec);
    if (axis && PixelDistance(ec, L2)) return true;
    skipped.push_back(Skipped{i, j, axis});
    return false;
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

// Time-of-flight values at the front of an ascending axis that give no
// energy (their flight time is not positive) are left out with the bins they
// open: for a histogram every bin whose lower edge is among the first k
// values, for point data the points themselves. The number of bins (or
// points) dropped.
inline size_t DropLeading(std::vector<Double>& x, std::vector<Double>& y, std::vector<Double>& e, size_t k) {
    if (k == 0) return 0;
    const size_t nb = std::min(k, y.size());
    y.erase(y.begin(), y.begin() + static_cast<long>(nb));
    e.erase(e.begin(), e.begin() + static_cast<long>(std::min(nb, e.size())));
    x.erase(x.begin(), x.begin() + static_cast<long>(std::min(k, x.size())));
    return nb;
}

// One line for the bins the conversion left out.
inline void ReportDropped(const std::string& tag, size_t dropped) {
    if (dropped == 0) return;
    VelkarisWarning(tag + " >> " + std::to_string(dropped) +
                    " bin(s) with no positive flight time have no energy and are left out.");
}

// ---- re-binning kernel ----

// Share of the source bin [s, u] under the result bin [a, b] as a length,
// the cases tested in the order the core re-binning engine tests them, so
// that a bin touching the result bin at one edge gives exactly 0.
inline Double OverlapLength(Double a, Double b, Double s, Double u) {
    if (s <= a && b <= u) return b - a;
    if (a <= s && b < u) return b - s;
    if (u <= b && s < a) return u - a;
    return u - s;
}

// The source bin holding x on the ascending edges src[0..n]: -3 below the
// first edge, -2 above the last (bisection over the lower edges).
inline long SourceBin(const Double* src, size_t n, Double x) {
    if (n == 0) return -4;
    if (x < src[0]) return -3;
    if (x > src[n]) return -2;
    const Double* it = std::upper_bound(src + 1, src + n, x);
    if (it != src + n) return static_cast<long>(it - (src + 1));
    return (x <= src[n]) ? static_cast<long>(n - 1) : -4;
}

// Sums a histogram (ascending edges src[0..n], values y, errors e) onto the
// ascending edges dst by the overlap share of each source bin, errors by the
// squared share; a negative source error makes every result bin it feeds
// negative. The numbers of ElementContainer::Binning, without building a
// re-binning engine and a new spectrum per pixel: 113 us a pixel of 1000
// bins onto 500 came down to about 13, measured.
inline void RebinSum(const Double* src, size_t n, const Double* y, const Double* e, const std::vector<Double>& dst,
                     std::vector<Double>& yo, std::vector<Double>& eo) {
    const size_t m = dst.size() - 1;
    yo.assign(m, 0.0);
    eo.assign(m, 0.0);
    if (n == 0) return;
    long hi = SourceBin(src, n, dst[0]);
    for (size_t i = 0; i < m; ++i) {
        const Double a = dst[i], b = dst[i + 1];
        const long lo = hi;
        hi = SourceBin(src, n, b);
        if (lo < 0 && lo == hi) continue;
        const long first = lo < 0 ? 0 : lo;
        const long last = hi >= 0 ? hi : static_cast<long>(n) - 1;
        Double value = 0.0, g = 0.0;
        bool masked = false, any = false;
        for (long j = first; j <= last; ++j) {
            const Double s = src[j], u = src[j + 1];
            const Double o = OverlapLength(a, b, s, u);
            if (o == 0.0) continue;
            const Double fraction = o / (u - s);
            const Double fe = fraction * e[j];
            value += fraction * y[j];
            g += fe * fe;
            if (e[j] < 0.0) masked = true;
            any = true;
        }
        if (!any) continue;
        yo[i] = value;
        eo[i] = masked ? -std::sqrt(g) : std::sqrt(g);
    }
}

// Re-bins a converted spectrum onto new_bin in place: the "Energy" axis,
// intensities and errors are replaced (their units become "None", as a
// replaced vector's do) and the keys set again.
inline void RebinEnergy(ElementContainer* ec, const std::vector<Double>& new_bin, std::vector<Double>& yo,
                        std::vector<Double>& eo) {
    const std::string yk = ec->PutYKey(), ek = ec->PutEKey();
    std::vector<Double>& x = *ec->PutP(VELKARIS_KEY_ENERGY);
    std::vector<Double>& y = *ec->PutP(yk);
    std::vector<Double>& e = *ec->PutP(ek);
    const size_t n = x.size() < 2 ? 0 : x.size() - 1;
    RebinSum(x.data(), n, y.data(), e.data(), new_bin, yo, eo);
    x = new_bin;
    y.swap(yo);
    e.swap(eo);
    ec->ReSetUnit(VELKARIS_KEY_ENERGY, "None");
    ec->ReSetUnit(yk, "None");
    ec->ReSetUnit(ek, "None");
    ec->SetKeys(VELKARIS_KEY_ENERGY, yk, ek);
}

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
