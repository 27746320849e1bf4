#include "core/GslHistogram.hh"

#include "core/KoltaHeader.hh"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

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
    : _HistArray(NULL), _Records(NULL), _Lent(false), _LentAll(false), _NumOfThreads(_NumOfMulTh), _NumOfBins(0),
      _Bin(NULL), _Scale(0.0) {
    _HistArray = new gsl_histogram*[_NumOfThreads > 0 ? _NumOfThreads : 1]();
    _Alloc(Bin, Size, "GslHistogram::GslHistogram(Double*,UInt4,UInt4)");
}

GslHistogram::GslHistogram(Double* Bin, UInt4 Size, Double* const* Storage, UInt4 _NumOfMulTh)
    : _HistArray(NULL), _Records(NULL), _Lent(false), _LentAll(false), _NumOfThreads(_NumOfMulTh), _NumOfBins(0),
      _Bin(NULL), _Scale(0.0) {
    _HistArray = new gsl_histogram*[_NumOfThreads > 0 ? _NumOfThreads : 1]();
    _Alloc(Bin, Size, "GslHistogram::GslHistogram(Double*,UInt4,Double**,UInt4)", Storage);
}

GslHistogram::GslHistogram(Double* Bin, UInt4 Size, UInt4 _NumOfMulTh, Double* Copy0)
    : _HistArray(NULL), _Records(NULL), _Lent(false), _LentAll(false), _NumOfThreads(_NumOfMulTh), _NumOfBins(0),
      _Bin(NULL), _Scale(0.0) {
    _HistArray = new gsl_histogram*[_NumOfThreads > 0 ? _NumOfThreads : 1]();
    _Alloc(Bin, Size, "GslHistogram::GslHistogram(Double*,UInt4,UInt4,Double*)", NULL, Copy0);
}

GslHistogram::~GslHistogram() {
    _Free();
    delete[] _HistArray;
}

void GslHistogram::_Alloc(Double* Bin, UInt4 Size, const char* Name, Double* const* Storage, Double* Copy0) {
    if (!EdgesUsable(Bin, Size)) {
        std::cout << Name << std::endl;
        std::cout << "Bin boundaries must be at least two ascending values; the histogram has no bins." << std::endl;
        return;
    }
    if (_NumOfThreads == 0) return;
    const size_t n = Size - 1;
    bool all = Storage != NULL;
    for (UInt4 k = 0; all && k < _NumOfThreads; ++k) all = Storage[k] != NULL;
    // Made here as GSL lays them out (a record and its contents), since
    // GSL's own allocation ends the process when memory runs out. The copies
    // share the caller's boundaries instead of holding their own; their
    // records are one array. Beside a lent copy 0 (a converter's layout,
    // counted by one worker per histogram) the other copies wait for their
    // first use; otherwise every copy is made here.
    _Records = static_cast<gsl_histogram*>(std::malloc(sizeof(gsl_histogram) * _NumOfThreads));
    bool ok = _Records != NULL;
    _Lent = all || Copy0 != NULL;
    _LentAll = all;
    for (UInt4 k = 0; ok && k < _NumOfThreads; ++k) {
        gsl_histogram* h = _Records + k;
        h->n = n;
        h->range = Bin;
        h->bin = all ? Storage[k] : (k == 0 && Copy0 != NULL ? Copy0 : NULL);
        _HistArray[k] = h;
        if (h->bin == NULL && (k == 0 || Copy0 == NULL)) ok = _MakeCopy(h);
    }
    if (!ok) {
        _Free();
        std::cout << Name << std::endl;
        std::cout << "Not enough memory for the histogram; it has no bins." << std::endl;
        return;
    }
    _NumOfBins = static_cast<UInt4>(n);
    _Bin = Bin;
    const Double span = Bin[n] - Bin[0];
    _Scale = span > 0.0 ? static_cast<Double>(n) / span : 0.0;  // no x is counted when span is 0
}

bool GslHistogram::_MakeCopy(gsl_histogram* h) {
    h->bin = static_cast<Double*>(std::calloc(h->n, sizeof(Double)));
    return h->bin != NULL;
}

void GslHistogram::_Free() {
    for (UInt4 k = 0; k < _NumOfThreads; ++k) {
        gsl_histogram* h = _HistArray[k];
        if (h == NULL) continue;
        if (!_IsLent(k)) std::free(h->bin);  // never h->range: that is the caller's array
        _HistArray[k] = NULL;
    }
    std::free(_Records);
    _Records = NULL;
    _Lent = false;
    _LentAll = false;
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

// Many histograms filled by few events each find their bins out of cache;
// asking for the bin of an event a few places ahead overlaps those misses
// (5.0 against 6.0 ns per event, best of ten, over 5000 histograms of 4000
// bins taking 5000 events each).
template <typename T>
void GslHistogram::_IncrementAll(const std::vector<T>& x, UInt4 ThNum) {
    if (ThNum >= _NumOfThreads || _HistArray[ThNum] == NULL) return;
    gsl_histogram* h = _HistArray[ThNum];
    if (h->bin == NULL && !_MakeCopy(h)) return;
    const size_t ahead = 16, size = x.size();
    for (size_t k = 0; k < size; ++k) {
        if (k + ahead < size) __builtin_prefetch(h->bin + _GuessBin(h, static_cast<Double>(x[k + ahead])), 1);
        _Accumulate(h, static_cast<Double>(x[k]), 1.0);
    }
}

void GslHistogram::Increment(const std::vector<Double>& x, UInt4 ThNum) { _IncrementAll(x, ThNum); }

void GslHistogram::Increment(const std::vector<Int4>& x, UInt4 ThNum) { _IncrementAll(x, ThNum); }

void GslHistogram::Reset() {
    for (UInt4 k = 0; k < _NumOfThreads; ++k) {
        gsl_histogram* h = _HistArray[k];
        if (h != NULL && h->bin != NULL) std::fill(h->bin, h->bin + h->n, 0.0);
    }
}

void GslHistogram::AddCountsTo(Double* Out) const {
    for (UInt4 k = 0; k < _NumOfThreads; ++k) {
        const gsl_histogram* h = _HistArray[k];
        if (h == NULL || h->bin == NULL) continue;
        for (UInt4 j = 0; j < _NumOfBins; ++j) Out[j] += h->bin[j];
    }
}

std::vector<Double> GslHistogram::PutHistogram() const {
    std::vector<Double> out(_NumOfBins, 0.0);
    if (!out.empty()) AddCountsTo(out.data());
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
        if (h == NULL || h->bin == NULL) continue;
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
        std::snprintf(buf, sizeof(buf), "%g %g %g", h->range[i], h->range[i + 1], h->bin != NULL ? h->bin[i] : 0.0);
        std::cout << buf << '\n';
    }
    std::cout.flush();
}

PyObject* GslHistogram::VtoL(std::vector<Double> v) {
    CppToPython conv;
    return conv.VectorDoubleToList(v);
}

GslHistogramBlock::GslHistogramBlock(size_t Count) : _Data(NULL), _Bytes(0) {
    if (Count == 0 || Count > SIZE_MAX / sizeof(Double)) return;
    _Data = static_cast<Double*>(std::calloc(Count, sizeof(Double)));
    if (_Data != NULL) _Bytes = Count * sizeof(Double);
}

GslHistogramBlock& GslHistogramBlock::operator=(GslHistogramBlock&& o) noexcept {
    if (this != &o) {
        _Release();
        _Data = o._Data;
        _Bytes = o._Bytes;
        o._Data = NULL;
        o._Bytes = 0;
    }
    return *this;
}

void GslHistogramBlock::Zero() {
    if (_Data != NULL) std::memset(_Data, 0, _Bytes);
}

void GslHistogramBlock::_Release() {
    std::free(_Data);
    _Data = NULL;
    _Bytes = 0;
}
