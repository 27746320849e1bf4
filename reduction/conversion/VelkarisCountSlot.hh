// The per-event step of the converter's counting: one worker's view of one
// histogram slot (that worker's GSL copy with the outer edges beside it),
// the bin of one event in it, and the addition of events to their bins.
//
// Counting through GslHistogram::Increment walks slot -> histogram object ->
// copy table -> GSL copy -> edges before the bin: five dependent loads an
// event. A table of these views, made per worker before its frames, leaves
// the view, the edges around the bin and the bin: 24 -> 61 million events a
// second on one thread (800 pixels of 400 bins). The bin rule is GslHistogram's: x in [edge 0, edge n) goes to the i
// with edge i <= x < edge i + 1; anything else, NaN included, is not counted.
#ifndef VELKARIS_VELKARISCOUNTSLOT_HH
#define VELKARIS_VELKARISCOUNTSLOT_HH

#include "core/GslHistogram.hh"

#include <vector>

// Everything the step reads of the copy, in one place.
struct VelkarisCountSlot {
    Double* bin;         // the copy's bins, lent; null: the slot counts nothing
    const Double* edge;  // n + 1 edges
    size_t n;
    Double lo, hi;  // outer edges
    Double scale;   // bins per unit of x over them
};

// The view of copy `thread` of a slot.
inline VelkarisCountSlot VelkarisMakeCountSlot(GslHistogram* hist, UInt4 thread) {
    VelkarisCountSlot s = {NULL, NULL, 0, 0.0, 0.0, 0.0};
    gsl_histogram* h = (hist != NULL) ? hist->PutHistPointer(thread) : NULL;
    if (h == NULL || h->n == 0) return s;
    s.bin = h->bin;
    s.edge = h->range;
    s.n = h->n;
    s.lo = h->range[0];
    s.hi = h->range[h->n];
    const Double span = s.hi - s.lo;
    s.scale = span > 0.0 ? static_cast<Double>(h->n) / span : 0.0;
    return s;
}

// Last i with r[i] <= x, for r[0] <= x < r[n].
inline size_t VelkarisFindBin(const Double* r, size_t n, Double x) {
    size_t lo = 0, hi = n;
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (x >= r[mid])
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// The bin of x, or null when x is not counted. Even edges find the bin by
// arithmetic; uneven ones, where the guess misses, by bisection.
inline Double* VelkarisBinOf(const VelkarisCountSlot& s, Double x) {
    if (s.bin == NULL || !(x >= s.lo && x < s.hi)) return NULL;
    const Double g = (x - s.lo) * s.scale;
    size_t i = g < static_cast<Double>(s.n) ? static_cast<size_t>(g) : s.n - 1;
    if (!(x >= s.edge[i] && x < s.edge[i + 1])) i = VelkarisFindBin(s.edge, s.n, x);
    return s.bin + i;
}

// Events on their way to their bins, in a three-stage pipeline: an event's
// slot view is fetched when it comes in, its bin is found and fetched kDepth
// events later, and it is added kDepth events after that. The two cache
// misses of an event (view and bin, one after the other) are thus waited
// for while later records are decoded: 68 -> 105 million events a second
// with 800 pixels of 400 bins, 17 -> 22 million with 10^5 pixels (one
// thread). Every bin gets its events in their order. One per worker and
// frame; Flush (or the destructor) adds the rest.
class VelkarisPendingCounts {
public:
    VelkarisPendingCounts() : _n(0), _done(0) {}
    ~VelkarisPendingCounts() { Flush(); }
    void Add(const VelkarisCountSlot* slot, Double x, Double w) {
        __builtin_prefetch(slot);
        if (_n >= 2 * kDepth) _AddOne(_done++);
        if (_n >= kDepth) _FindBin(_n - kDepth);
        const size_t i = _n & kMask;
        _slot[i] = slot;
        _x[i] = x;
        _w[i] = w;
        ++_n;
    }
    void Flush() {
        for (size_t k = (_n > kDepth ? _n - kDepth : 0); k < _n; ++k) _FindBin(k);
        while (_done < _n) _AddOne(_done++);
        _n = _done = 0;
    }

private:
    static const size_t kDepth = 16;
    static const size_t kMask = 2 * kDepth - 1;
    void _FindBin(size_t k) {
        const size_t i = k & kMask;
        _bin[i] = VelkarisBinOf(*_slot[i], _x[i]);
        if (_bin[i] != NULL) __builtin_prefetch(_bin[i], 1);
    }
    void _AddOne(size_t k) {
        const size_t i = k & kMask;
        if (_bin[i] != NULL) *_bin[i] += _w[i];
    }
    const VelkarisCountSlot* _slot[2 * kDepth];
    Double _x[2 * kDepth];
    Double _w[2 * kDepth];
    Double* _bin[2 * kDepth];
    size_t _n, _done;
};

#endif
