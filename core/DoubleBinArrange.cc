#include "core/DoubleBinArrange.hh"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <new>

namespace {

const Double kEpsilon = 2.220446049250313e-16;  // 2^-52

// ---- element kernels ----

// Share of the source bin [s, u] that lies under the result bin [a, b],
// as a length; the four cases are tested in this order on purpose, so that a
// bin touching the result bin at one edge gives exactly 0.
inline Double OverlapLength(Double a, Double b, Double s, Double u) {
    if (s <= a && b <= u) return b - a;
    if (a <= s && b < u) return b - s;
    if (u <= b && s < a) return u - a;
    return u - s;
}

// Fractions within t of 1 count as 1, below t as 0: rounding noise of the
// grid arithmetic must not leave slivers of neighbouring bins in the mean.
inline Double Snap(Double x, Double t) {
    Double y = (std::fabs(x - 1.0) < t) ? 1.0 : x;
    return (y < t) ? 0.0 : y;
}

// The power of ten at or above N*eps/|w|*sqrt(1+f^2). Computed in floating
// point throughout: a zero-width bin gives an infinite or NaN exponent, which
// must not be converted to an integer.
inline Double Tolerance(UInt4 n, Double w, Double f) {
    Double L = std::log10(static_cast<Double>(n) * kEpsilon / std::fabs(w) * std::sqrt(1.0 + f * f));
    if (L > 0.0) L += 1.0;
    return std::pow(10.0, std::trunc(L));
}

const char* const kSetHist =
    "DoubleBinArrange::SetHist(std::vector<Double>,std::vector<Double>,std::vector<Double>,std::vector<Double>)";

}  // namespace

DoubleBinArrange::DoubleBinArrange(UInt4 SourceBinNumber, UInt4 ResultBinNumber)
    : _SourceBinNumber(SourceBinNumber), _ResultBinNumber(ResultBinNumber), _OverlapFraction(NULL),
      _OverlapIndex(NULL), _isAveraged(0), _isBinned(0), _isSet(false), _isFormatted(false) {
    try {
        MakeArray();
    } catch (const std::bad_alloc&) {
        // Counts no memory can hold (an unsigned count taken from an empty
        // vector, say) leave an object without bins instead of an exception.
        std::cout << "DoubleBinArrange::DoubleBinArrange(UInt4,UInt4)" << std::endl;
        std::cout << "Out of memory for " << SourceBinNumber << " and " << ResultBinNumber << " bins." << std::endl;
        _SourceBinNumber = _ResultBinNumber = 0;
        std::vector<Double>().swap(_SourceBinMin);
        std::vector<Double>().swap(_SourceBinMax);
        std::vector<Double>().swap(_SourceValue);
        std::vector<Double>().swap(_SourceError);
        _ResultBinMin.clear();
        _ResultBinMax.clear();
        _ResultValue.clear();
        _ResultError.clear();
        if (_OverlapFraction == NULL) _OverlapFraction = new NeutronVector<std::vector<Double>, HeaderBase>();
        if (_OverlapIndex == NULL) _OverlapIndex = new NeutronVector<std::vector<UInt4>, HeaderBase>();
    }
}

DoubleBinArrange::~DoubleBinArrange() {
    delete _OverlapFraction;
    delete _OverlapIndex;
}

// The source vectors get their room here and their values from SetHist:
// zeros written only to be overwritten cost a tenth of a 4000-bin
// re-binning. Without source data both computations leave every result at 0,
// as they would on a zero source.
void DoubleBinArrange::MakeArray() {
    _SourceBinMin.reserve(_SourceBinNumber);
    _SourceBinMax.reserve(_SourceBinNumber);
    _SourceValue.reserve(_SourceBinNumber);
    _SourceError.reserve(_SourceBinNumber);
    _ResultBinMin.assign(_ResultBinNumber, 0.0);
    _ResultBinMax.assign(_ResultBinNumber, 0.0);
    _ResultValue.assign(_ResultBinNumber, 0.0);
    _ResultError.assign(_ResultBinNumber, 0.0);
    _OverlapFraction = new NeutronVector<std::vector<Double>, HeaderBase>();
    _OverlapIndex = new NeutronVector<std::vector<UInt4>, HeaderBase>();
}

// One empty child per result bin in each list, then the entries.
void DoubleBinArrange::_MakeOverlapLists() {
    if (_isFormatted) return;
    _isFormatted = true;
    for (UInt4 i = 0; i < _ResultBinNumber; ++i) {
        _OverlapFraction->AddPointer(new std::vector<Double>());
        _OverlapIndex->AddPointer(new std::vector<UInt4>());
    }
    FormatBin();
}

// ---- input ----

void DoubleBinArrange::SetSourceBinBoundary(const std::vector<Double>& v) {
    _SourceBinMin.assign(v.begin(), v.begin() + _SourceBinNumber);
    _SourceBinMax.assign(v.begin() + 1, v.begin() + 1 + _SourceBinNumber);
}

void DoubleBinArrange::SetResultBinBoundary(const std::vector<Double>& v) {
    std::copy(v.begin(), v.begin() + _ResultBinNumber, _ResultBinMin.begin());
    std::copy(v.begin() + 1, v.begin() + 1 + _ResultBinNumber, _ResultBinMax.begin());
}

void DoubleBinArrange::SetSourceValue(const std::vector<Double>& v) { _SourceValue = v; }

void DoubleBinArrange::SetSourceError(const std::vector<Double>& v) { _SourceError = v; }

void DoubleBinArrange::SetHist(const std::vector<Double>& SourceBinBoundary, const std::vector<Double>& SourceValue,
                               const std::vector<Double>& SourceError,
                               const std::vector<Double>& ResultBinBoundary) {
    if (SourceValue.size() != SourceError.size()) {
        std::cout << "The sizes of SourceValue and SourceError should be equal" << std::endl;
    }
    if (SourceBinBoundary.size() != SourceValue.size() + 1) {
        std::cout << "The set of vectors should be applied to " << "the histogram. "
                  << "The size of SourceBinBoundary should be larger than " << "that of SourceValue by one."
                  << std::endl;
    }
    // Vectors shorter than the counts fixed at construction would be read
    // past their end; nothing is taken then and the results stay 0.
    size_t n = _SourceBinNumber, m = _ResultBinNumber;
    if (SourceBinBoundary.size() < n + 1 || SourceValue.size() < n || SourceError.size() < n ||
        ResultBinBoundary.size() < m + 1) {
        std::cout << kSetHist << std::endl;
        std::cout << "The vectors are too short for the numbers of bins; nothing is set." << std::endl;
        return;
    }
    SetSourceBinBoundary(SourceBinBoundary);
    SetResultBinBoundary(ResultBinBoundary);
    SetSourceValue(SourceValue);
    SetSourceError(SourceError);
    _isSet = true;
}

// ---- locating values ----

// Bisection over the lower edges gives the same bin as a scan from the first
// bin on any ascending grid: "first i with x < min[i+1]" is upper_bound.
// A scan costs up to N comparisons per edge (1.6 million for 4000 source and
// 400 result bins); with bisection Binning of that case takes about 15 us,
// measured. A forward sweep from the previous edge measured no faster.
Int4 DoubleBinArrange::SelectOrigBin(Double x) const {
    const UInt4 n = _SourceBinNumber;
    if (n == 0 || _SourceBinMin.size() < n) return -4;  // no source grid set
    if (x < _SourceBinMin[0]) return -3;
    if (x > _SourceBinMax[n - 1]) return -2;
    std::vector<Double>::const_iterator first = _SourceBinMin.begin() + 1, last = _SourceBinMin.begin() + n;
    std::vector<Double>::const_iterator it = std::upper_bound(first, last, x);
    if (it != last) return static_cast<Int4>(it - first);
    return (x <= _SourceBinMax[n - 1]) ? static_cast<Int4>(n - 1) : -4;
}

Int4 DoubleBinArrange::SelectResultBin(Double x) const {
    const UInt4 m = _ResultBinNumber;
    if (m == 0) return -4;
    if (x < _ResultBinMin[0]) return -3;
    if (x >= _ResultBinMax[m - 1]) return -2;
    std::vector<Double>::const_iterator first = _ResultBinMin.begin() + 1, last = _ResultBinMin.begin() + m;
    std::vector<Double>::const_iterator it = std::upper_bound(first, last, x);
    if (it != last) return static_cast<Int4>(it - first);
    return (x < _ResultBinMax[m - 1]) ? static_cast<Int4>(m - 1) : -4;
}

// ---- averaging overlap lists ----

void DoubleBinArrange::FormatBin() {
    const UInt4 n = _SourceBinNumber;
    if (_ResultBinNumber == 0 || n == 0 || !_isSet) return;
    for (UInt4 i = 0; i < _ResultBinNumber; ++i) {
        const Double a = _ResultBinMin[i], b = _ResultBinMax[i];
        Int4 lo = SelectOrigBin(a);
        if (b < _SourceBinMin[0] || b > _SourceBinMax[n - 1]) continue;
        Int4 hi = SelectOrigBin(b);
        if (lo < 0 || hi < 0) continue;  // hi < 0 only for a NaN edge

        const Double w = _SourceBinMax[lo] - _SourceBinMin[lo];
        const Double f = (lo == hi) ? (b - a) / w : (_SourceBinMax[lo] - a) / w;
        const Double t = Tolerance(n, w, f);

        std::vector<Double>& fr = _OverlapFraction->ref(i);
        std::vector<UInt4>& ix = _OverlapIndex->ref(i);
        size_t count = (hi > lo) ? static_cast<size_t>(hi - lo) + 1 : (lo == hi ? 1 : 2);
        fr.reserve(fr.size() + count);
        ix.reserve(ix.size() + count);

        fr.push_back(Snap(std::fabs(f), t));
        ix.push_back(static_cast<UInt4>(lo));
        if (lo == hi) continue;
        for (Int4 k = lo + 1; k < hi; ++k) {
            fr.push_back(1.0);
            ix.push_back(static_cast<UInt4>(k));
        }
        const Double last = (b - _SourceBinMin[hi]) / (_SourceBinMax[hi] - _SourceBinMin[hi]);
        fr.push_back(Snap(std::fabs(last), t));
        ix.push_back(static_cast<UInt4>(hi));
    }
}

// ---- the two computations ----

Bool DoubleBinArrange::_Refused() const {
    const char* done = NULL;
    if (_isAveraged == 1) {
        done = "Averaging()";
    } else if (_isBinned == 1) {
        done = "Binning()";
    }
    if (done == NULL) return false;
    std::cout << "You have already executed \"" << done << "\", "
              << "please extract the result and destruct this object." << std::endl;
    return true;
}

void DoubleBinArrange::Averaging() {
    if (_Refused()) return;
    _MakeOverlapLists();
    for (UInt4 i = 0; i < _ResultBinNumber; ++i) {
        const std::vector<Double>& fr = _OverlapFraction->ref(i);
        const std::vector<UInt4>& ix = _OverlapIndex->ref(i);
        Double S = 0.0, T = 0.0;
        for (size_t q = 0; q < fr.size(); ++q) {
            const Double e = _SourceError[ix[q]];
            if (e == 0.0) continue;
            const Double e2 = e * e;
            S += fr[q] / e2;
            T += fr[q] * _SourceValue[ix[q]] / e2;
        }
        if (S != 0.0) {
            _ResultValue[i] = T / S;
            _ResultError[i] = 1.0 / std::sqrt(std::fabs(S));
        } else {
            _ResultValue[i] = 0.0;
            _ResultError[i] = 0.0;
        }
    }
    _isAveraged = 1;
}

// The contributions are summed straight into the result, in the order of the
// source bins, instead of being listed per result bin first: the same sums
// without one allocation per result bin.
void DoubleBinArrange::Binning(Int4) {
    if (_Refused()) return;
    const Int4 n = static_cast<Int4>(_SourceBinNumber);
    if (n == 0 || _ResultBinNumber == 0 || !_isSet) {
        _isBinned = 1;
        return;
    }
    // The upper edge of result bin i is the lower edge of bin i + 1, so each
    // edge is located once.
    Int4 hi = SelectOrigBin(_ResultBinMin[0]);
    for (UInt4 i = 0; i < _ResultBinNumber; ++i) {
        const Double a = _ResultBinMin[i], b = _ResultBinMax[i];
        const Int4 lo = hi;
        hi = SelectOrigBin(b);
        if (lo < 0 && lo == hi) continue;
        const Int4 first = (lo < 0) ? 0 : lo;
        const Int4 last = (hi >= 0) ? hi : n - 1;
        Double value = 0.0, g = 0.0;
        Bool masked = false, any = false;
        for (Int4 j = first; j <= last; ++j) {
            const Double s = _SourceBinMin[j], u = _SourceBinMax[j];
            const Double o = OverlapLength(a, b, s, u);
            if (o == 0.0) continue;
            const Double fraction = o / (u - s);
            const Double fe = fraction * _SourceError[j];
            value += fraction * _SourceValue[j];
            g += fe * fe;
            if (_SourceError[j] < 0.0) masked = true;
            any = true;
        }
        if (!any) continue;
        _ResultValue[i] = value;
        _ResultError[i] = masked ? -std::sqrt(g) : std::sqrt(g);
    }
    _isBinned = 1;
}

// ---- results ----

std::vector<Double> DoubleBinArrange::PutResultBin() {
    std::vector<Double> c(_ResultBinNumber);
    for (UInt4 i = 0; i < _ResultBinNumber; ++i) c[i] = (_ResultBinMin[i] + _ResultBinMax[i]) * 0.5;
    return c;
}

std::vector<Double> DoubleBinArrange::PutResultBinVector() {
    if (_ResultBinNumber == 0) return std::vector<Double>();
    std::vector<Double> v(_ResultBinMin);
    v.push_back(_ResultBinMax[_ResultBinNumber - 1]);
    return v;
}
