// Counting histogram filled by several worker threads without locks: one GSL
// histogram ("copy") per thread, each thread adding only to its own copy, and
// every read-out summing the copies.
//
// Ownership: the bin boundaries are not copied. Every copy's range pointer is
// the caller's array, which must stay alive and unchanged for the whole life
// of the object; the object owns only the copies' contents. Not copyable.
//
// Lent storage: the converters that make 10^5 histograms lay their counts
// one after another in one block (GslHistogramBlock) and lend every
// histogram its place there. The object then never frees those bins; the
// lender keeps them alive, unmoved, for the object's whole life. Set always
// gives fresh owned copies, as the bin count may change.
//
// With copy 0 lent alone, the other copies are made when first counted
// into or handed out (Increment, PutHistPointer): until then they read as
// zeros and take no memory, so a histogram counted into by one worker at a
// time (the converters give each worker its own pixels) holds one set of
// bins, not one per thread.
//
// Arguments are checked before GSL sees them (GSL's default error handler
// ends the process): fewer than two boundaries, or boundaries that do not
// ascend, give an object without bins that counts nothing.
#ifndef KOLTA_GSLHISTOGRAM_HH
#define KOLTA_GSLHISTOGRAM_HH

#include "core/KoltaTypes.hh"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_histogram.h>

#include <cmath>
#include <string>
#include <vector>

#ifndef PyObject_HEAD
struct _object;
typedef _object PyObject;
#endif

class GslHistogram {
public:
    GslHistogram(Double* Bin, UInt4 Size, UInt4 _NumOfMulTh = 1);
#ifndef SWIG
    // Copy k counts into Storage[k] (Size - 1 zeroed values), lent. Without
    // Storage, or with a null entry, the copies are owned as above.
    GslHistogram(Double* Bin, UInt4 Size, Double* const* Storage, UInt4 _NumOfMulTh);
    // Copy 0 counts into Copy0 (Size - 1 zeroed values), lent; the other
    // copies are owned. A null Copy0 gives owned copies.
    GslHistogram(Double* Bin, UInt4 Size, UInt4 _NumOfMulTh, Double* Copy0);
#endif
    ~GslHistogram();

    GslHistogram(const GslHistogram&) = delete;
    GslHistogram& operator=(const GslHistogram&) = delete;

    // Fresh zeroed copies over new boundaries; the number of copies stays.
    void Set(Double* Bin, UInt4 Size);

    // 0 when counted; GSL_EDOM (1) when x is outside [Bin[0], Bin[n]) or NaN;
    // GSL_EINVAL (4) when ThNum names no copy. Nothing is printed: this is the
    // per-event path.
    // GSL_ENOMEM (8) when copy ThNum had yet to be made and no memory was left for it.
    Int4 Increment(Double x, UInt4 ThNum = 0, Double Weight = 1.0) {
        if (ThNum >= _NumOfThreads) return GSL_EINVAL;
        gsl_histogram* h = _HistArray[ThNum];
        if (h == NULL) return GSL_EDOM;
        if (h->bin == NULL && !_MakeCopy(h)) return GSL_ENOMEM;
        return _Accumulate(h, x, Weight);
    }
    void Increment(const std::vector<Double>& x, UInt4 ThNum = 0);
    void Increment(const std::vector<Int4>& x, UInt4 ThNum = 0);

    void Reset();
    // Whether copy 0 (and with a Storage array every copy) counts into lent storage.
    bool HasLentStorage() const { return _Lent; }

    UInt4 PutHistSize() const { return _NumOfBins; }
    std::vector<Double> PutHistogram() const;
    std::vector<Double> PutHistogramErr() const;
    Double PutHistogramSum() const;
    std::vector<Double> PutBin() const;
    // Copy ThNum, lent (made now if it was not yet); null when there is no
    // such copy, no bins, or no memory to make it.
    gsl_histogram* PutHistPointer(UInt4 ThNum = 0) {
        gsl_histogram* h = ThNum < _NumOfThreads ? _HistArray[ThNum] : NULL;
        return h == NULL || h->bin != NULL || _MakeCopy(h) ? h : NULL;
    }
#ifndef SWIG
    // Adds every copy's counts, copy after copy, to Out[0 .. PutHistSize()),
    // making none: the sums of PutHistogram without a vector of its own.
    void AddCountsTo(Double* Out) const;
#endif
    // Copy 0 only, in GSL's text form ("%g" for edges and contents).
    void Dump() const;

    PyObject* VtoL(std::vector<Double> v);
    PyObject* PutHistogramList() { return VtoL(PutHistogram()); }
    PyObject* PutHistogramErrList() { return VtoL(PutHistogramErr()); }
    PyObject* PutBinList() { return VtoL(PutBin()); }

private:
    // The per-event step. The bin is guessed from the outer edges by
    // arithmetic and checked against the real edges, so any ascending edges
    // give GSL's bin; a wrong guess falls back to bisection. Inlined with the
    // scale kept, it takes 2.8 ns per random event on 4000 uniform bins where
    // a call of gsl_histogram_accumulate takes 3.9 ns (38 against 48 ns on
    // square-root edges, where both bisect).
    Int4 _Accumulate(gsl_histogram* h, Double x, Double w) const {
        const Double* r = h->range;
        const size_t n = h->n;
        // Written so that NaN fails too.
        if (!(x >= r[0] && x < r[n])) return GSL_EDOM;
        const Double g = (x - r[0]) * _Scale;
        // Huge spans can make g infinite or NaN; the cast must not see them.
        size_t i = g < static_cast<Double>(n) ? static_cast<size_t>(g) : n - 1;
        if (!(x >= r[i] && x < r[i + 1])) i = _Bisect(r, n, x);
        h->bin[i] += w;
        return GSL_SUCCESS;
    }
    static size_t _Bisect(const Double* r, size_t n, Double x);
    // The arithmetic guess alone, any x: a bin index below n, unchecked.
    size_t _GuessBin(const gsl_histogram* h, Double x) const {
        const Double g = (x - h->range[0]) * _Scale;
        return g >= 0.0 && g < static_cast<Double>(h->n) ? static_cast<size_t>(g) : 0;
    }
    template <typename T>
    void _IncrementAll(const std::vector<T>& x, UInt4 ThNum);

    void _Alloc(Double* Bin, UInt4 Size, const char* Name, Double* const* Storage = NULL, Double* Copy0 = NULL);
    void _Free();
    // Zeroed bins for an owned copy not made yet; false without memory.
    bool _MakeCopy(gsl_histogram* h);
    bool _IsLent(UInt4 k) const { return _Lent && (k == 0 || _LentAll); }

    gsl_histogram** _HistArray;  // _NumOfThreads entries, all null without bins
    gsl_histogram* _Records;     // what _HistArray points to, one array; bin null: not made yet
    bool _Lent;                  // copy 0's bins are not ours to free
    bool _LentAll;               // nor any other copy's
    UInt4 _NumOfThreads;
    UInt4 _NumOfBins;
    const Double* _Bin;
    Double _Scale;  // bins per unit of x over the outer edges
};

#ifndef SWIG
// Zeroed memory for many histograms' bins, one allocation for all of them
// instead of one per histogram. Not copyable; moving hands the memory over.
class GslHistogramBlock {
public:
    // Data() is null when the memory cannot be had (or Count is 0).
    explicit GslHistogramBlock(size_t Count);
    ~GslHistogramBlock() { _Release(); }
    GslHistogramBlock(GslHistogramBlock&& o) noexcept : _Data(o._Data), _Bytes(o._Bytes) {
        o._Data = NULL;
        o._Bytes = 0;
    }
    GslHistogramBlock& operator=(GslHistogramBlock&& o) noexcept;
    GslHistogramBlock(const GslHistogramBlock&) = delete;
    GslHistogramBlock& operator=(const GslHistogramBlock&) = delete;

    Double* Data() const { return _Data; }
    // Zero again.
    void Zero();

private:
    void _Release();
    Double* _Data;
    size_t _Bytes;
};
#endif

#endif
