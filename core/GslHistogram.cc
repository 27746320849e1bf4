#include "core/GslHistogram.hh"

#include "core/KoltaHeader.hh"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

// GSL would call its error handler (and so end the process) on a zero-bin
// allocation; non-ascending edges make its bin search fail the same way.
bool EdgesUsable(const Double* Bin, UInt4 Size) {
    if (Bin == NULL || Size < 2) return false;
    for (UInt4 i = 0; i + 1 < Size; ++i) {
        if (!(Bin[i] <= Bin[i + 1])) return false;  // NaN fails too
    }
    return true;
}

}  // namespace

GslHistogram::GslHistogram(Double* Bin, UInt4 Size, UInt4 _NumOfMulTh)
    : _HistArray(NULL), _NumOfThreads(_NumOfMulTh), _NumOfBins(0), _Bin(NULL), _Scale(0.0) {
    _HistArray = new gsl_histogram*[_NumOfThreads > 0 ? _NumOfThreads : 1]();
    _Alloc(Bin, Size, "GslHistogram::GslHistogram(Double*,UInt4,UInt4)");
}

GslHistogram::~GslHistogram() {
    _Free();
    delete[] _HistArray;
}

void GslHistogram::_Alloc(Double* Bin, UInt4 Size, const char* Name) {
    if (!EdgesUsable(Bin, Size)) {
        std::cout << Name << std::endl;
        std::cout << "Bin boundaries must be at least two ascending values; the histogram has no bins." << std::endl;
        return;
    }
    const size_t n = Size - 1;
    // Made here as GSL lays them out (malloc'd record and contents), since
    // GSL's own allocation ends the process when memory runs out. The copies
    // share the caller's boundaries instead of holding their own.
    for (UInt4 k = 0; k < _NumOfThreads; ++k) {
        gsl_histogram* h = static_cast<gsl_histogram*>(std::malloc(sizeof(gsl_histogram)));
        Double* bins = static_cast<Double*>(std::calloc(n, sizeof(Double)));
        if (h == NULL || bins == NULL) {
            std::free(h);
            std::free(bins);
            _Free();
            std::cout << Name << std::endl;
            std::cout << "Not enough memory for the histogram; it has no bins." << std::endl;
            return;
        }
        h->n = n;
        h->range = Bin;
        h->bin = bins;
        _HistArray[k] = h;
    }
    _NumOfBins = static_cast<UInt4>(n);
    _Bin = Bin;
    const Double span = Bin[n] - Bin[0];
    _Scale = span > 0.0 ? static_cast<Double>(n) / span : 0.0;  // no x is counted when span is 0
}

void GslHistogram::_Free() {
    for (UInt4 k = 0; k < _NumOfThreads; ++k) {
        gsl_histogram* h = _HistArray[k];
        if (h == NULL) continue;
        std::free(h->bin);  // never h->range: that is the caller's array
        std::free(h);
        _HistArray[k] = NULL;
    }
    _NumOfBins = 0;
    _Bin = NULL;
    _Scale = 0.0;
}

void GslHistogram::Set(Double* Bin, UInt4 Size) {
    _Free();
    _Alloc(Bin, Size, "GslHistogram::Set(Double*,UInt4)");
}

size_t GslHistogram::_Bisect(const Double* r, size_t n, Double x) {
    // Last i with r[i] <= x; the caller has checked r[0] <= x < r[n].
    size_t lo = 0, hi = n;
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (x >= r[mid]) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return lo;
}

void GslHistogram::Increment(const std::vector<Double>& x, UInt4 ThNum) {
    if (ThNum >= _NumOfThreads || _HistArray[ThNum] == NULL) return;
    gsl_histogram* h = _HistArray[ThNum];
    for (Double v : x) _Accumulate(h, v, 1.0);
}

void GslHistogram::Increment(const std::vector<Int4>& x, UInt4 ThNum) {
    if (ThNum >= _NumOfThreads || _HistArray[ThNum] == NULL) return;
    gsl_histogram* h = _HistArray[ThNum];
    for (Int4 v : x) _Accumulate(h, static_cast<Double>(v), 1.0);
}

void GslHistogram::Reset() {
    for (UInt4 k = 0; k < _NumOfThreads; ++k) {
        gsl_histogram* h = _HistArray[k];
        if (h != NULL) std::fill(h->bin, h->bin + h->n, 0.0);
    }
}

std::vector<Double> GslHistogram::PutHistogram() const {
    std::vector<Double> out(_NumOfBins, 0.0);
    for (UInt4 k = 0; k < _NumOfThreads; ++k) {
        const gsl_histogram* h = _HistArray[k];
        if (h == NULL) continue;
        for (UInt4 j = 0; j < _NumOfBins; ++j) out[j] += h->bin[j];
    }
    return out;
}

std::vector<Double> GslHistogram::PutHistogramErr() const {
    std::vector<Double> out = PutHistogram();
    for (Double& v : out) v = std::sqrt(v);
    return out;
}

Double GslHistogram::PutHistogramSum() const {
    Double sum = 0.0;
    for (UInt4 k = 0; k < _NumOfThreads; ++k) {
        const gsl_histogram* h = _HistArray[k];
        if (h == NULL) continue;
        for (UInt4 j = 0; j < _NumOfBins; ++j) sum += h->bin[j];
    }
    return sum;
}

std::vector<Double> GslHistogram::PutBin() const {
    if (_Bin == NULL) return std::vector<Double>();
    return std::vector<Double>(_Bin, _Bin + _NumOfBins + 1);
}

// The text of gsl_histogram_fprintf(stdout, h, "%g", "%g"), written here
// because GSL's version ends the process when standard output fails.
void GslHistogram::Dump() const {
    if (_NumOfThreads == 0 || _HistArray[0] == NULL) return;
    const gsl_histogram* h = _HistArray[0];
    char buf[128];
    for (size_t i = 0; i < h->n; ++i) {
        std::snprintf(buf, sizeof(buf), "%g %g %g", h->range[i], h->range[i + 1], h->bin[i]);
        std::cout << buf << '\n';
    }
    std::cout.flush();
}

PyObject* GslHistogram::VtoL(std::vector<Double> v) {
    CppToPython conv;
    return conv.VectorDoubleToList(v);
}
