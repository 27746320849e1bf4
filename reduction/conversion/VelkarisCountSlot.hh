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

#include <cmath>
#include <utility>
#include <vector>

// Everything the step reads of the copy, in one place.
struct VelkarisCountSlot {
    Double* bin;         // the copy's bins, lent; null: the slot counts nothing
    const Double* edge;  // n + 1 edges
    size_t n;
    Double lo, hi;  // outer edges
    Double scale;   // bins per unit of x over them
    bool even;      // the arithmetic guess is always the bin (see VelkarisEdgesAreEven)
};

// The view of copy `thread` of a slot.
inline VelkarisCountSlot VelkarisMakeCountSlot(GslHistogram* hist, UInt4 thread) {
    VelkarisCountSlot s = {NULL, NULL, 0, 0.0, 0.0, 0.0, false};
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

// The bin that even edges would give x, for lo <= x < hi.
inline size_t VelkarisGuessBin(const VelkarisCountSlot& s, Double x) {
    const Double g = (x - s.lo) * s.scale;
    // Written so that an infinite or NaN guess never reaches the cast.
    return g < static_cast<Double>(s.n) ? static_cast<size_t>(g) : s.n - 1;
}

// Whether the guess is the bin for every x in [lo, hi): then the edges need
// not be read per event, which saves loads on the path from an event to its
// bin (10^5 pixels of 400 bins, one thread: 17 -> 26 million events a
// second). The guess never decreases as x grows (rounding keeps order), so
// it is right everywhere when it is right on both sides of every inner
// edge. Edges that do not rise strictly are never even.
inline bool VelkarisEdgesAreEven(const VelkarisCountSlot& s) {
    if (s.bin == NULL || s.n == 0) return false;
    for (size_t k = 0; k < s.n; ++k)
        if (!(s.edge[k] < s.edge[k + 1])) return false;
    for (size_t k = 1; k < s.n; ++k) {
        if (VelkarisGuessBin(s, s.edge[k]) != k) return false;
        if (VelkarisGuessBin(s, std::nextafter(s.edge[k], s.edge[k - 1])) != k - 1) return false;
    }
    return true;
}

// Marks the even slots of a table. Slots share edges (one array per
// binning), so each array is checked once; past `budget` edges checked the
// rest stay uneven, which only costs speed.
inline void VelkarisMarkEvenSlots(std::vector<VelkarisCountSlot>& slots, size_t budget = size_t(1) << 20) {
    std::vector<std::pair<std::pair<const Double*, size_t>, bool> > seen;
    const VelkarisCountSlot* last = NULL;
    for (size_t i = 0; i < slots.size(); ++i) {
        VelkarisCountSlot& s = slots[i];
        if (s.bin == NULL) continue;
        if (last != NULL && last->edge == s.edge && last->n == s.n) {
            s.even = last->even;
            last = &s;
            continue;
        }
        const std::pair<const Double*, size_t> key(s.edge, s.n);
        bool found = false;
        for (size_t j = seen.size(); j-- > 0 && !found;) {
            if (seen[j].first == key) {
                s.even = seen[j].second;
                found = true;
            }
        }
        // Only the last few arrays are looked through: a table of many
        // binnings takes the budget instead.
        if (!found) {
            if (s.n + 1 <= budget) {
                budget -= s.n + 1;
                s.even = VelkarisEdgesAreEven(s);
            }
            seen.push_back(std::make_pair(key, s.even));
            if (seen.size() > 16) seen.erase(seen.begin());
        }
        last = &s;
    }
}

// The bin of x, or null when x is not counted. Even edges find the bin by
// arithmetic; uneven ones, where the guess misses, by bisection.
inline Double* VelkarisBinOf(const VelkarisCountSlot& s, Double x) {
    if (s.bin == NULL || !(x >= s.lo && x < s.hi)) return NULL;
    size_t i = VelkarisGuessBin(s, x);
    if (!s.even && !(x >= s.edge[i] && x < s.edge[i + 1])) i = VelkarisFindBin(s.edge, s.n, x);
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
