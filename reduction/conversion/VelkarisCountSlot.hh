// The per-event step of the converter's counting: one worker's view of one
// histogram slot (that worker's GSL copy with the outer edges beside it),
// the bin of one event in it, and the addition of events to their bins.
//
// Counting through GslHistogram::Increment walks slot -> histogram object ->
// copy table -> GSL copy -> edges before the bin: five dependent loads an
// event. A table of these views per worker leaves the view, the edges around
// the bin (none for even edges) and the bin: 24 -> 61 million events a
// second on one thread (800 pixels of 400 bins). The bin rule is
// GslHistogram's: x in [edge 0, edge n) goes to the i with edge i <= x <
// edge i + 1; anything else, NaN included, is not counted.
#ifndef VELKARIS_VELKARISCOUNTSLOT_HH
#define VELKARIS_VELKARISCOUNTSLOT_HH

#include "core/GslHistogram.hh"

#include <cmath>
#include <cstring>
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
    UInt8 pass;     // the pass of VelkarisCountSlotTable that made it; 0: none
};

// The view of copy `thread` of a slot.
inline VelkarisCountSlot VelkarisMakeCountSlot(GslHistogram* hist, UInt4 thread) {
    VelkarisCountSlot s = {NULL, NULL, 0, 0.0, 0.0, 0.0, false, 0};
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
    // Written so that an infinite or NaN guess never reaches the cast. g is
    // never negative here and n is far below 2^63, so the signed casts (one
    // instruction each, where unsigned ones take a dozen) give the same.
    const Int8 n = static_cast<Int8>(s.n);
    return g < static_cast<Double>(n) ? static_cast<size_t>(static_cast<Int8>(g)) : s.n - 1;
}

// Whether the guess is the bin for every x in [lo, hi): then the edges need
// not be read per event, which saves loads on the path from an event to its
// bin (10^5 pixels of 400 bins, one thread: 16 -> 23 million events per
// second of CPU, best of four on a loaded machine). The guess never decreases as x grows (rounding keeps order), so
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

// One worker's events of a counting round, their bins found but not yet
// added, sorted by the worker that owns their histogram (histogram id
// modulo the team; ids interleave, so a module's pixels are shared by all).
// Each owner then adds the events of its histograms from every worker's
// sink, so one set of histograms is counted into without locks, each bin
// by one worker. Weights are kept only once one differs from 1.
class VelkarisCountSink {
public:
    VelkarisCountSink() : _owners(1), _mod(0) {}
    // Empties the lists for a round shared by `owners` workers.
    void Begin(UInt4 owners) {
        _owners = owners == 0 ? 1 : owners;
        // x % owners by two multiplications (a division per event cost more
        // than the rest of putting it here).
        _mod = ~UInt8(0) / _owners + 1;
        if (_lists.size() < _owners) _lists.resize(_owners);
        Clear();
    }
    void Clear() {
        for (size_t o = 0; o < _lists.size(); ++o) {
            _lists[o].bin.clear();
            _lists[o].w.clear();
        }
    }
    UInt4 OwnerOf(size_t slot) const {
        if (_owners == 1) return 0;
        if (slot > 0xFFFFFFFFu) return static_cast<UInt4>(slot % _owners);
        const UInt8 low = _mod * static_cast<UInt8>(slot);
        return static_cast<UInt4>((static_cast<unsigned __int128>(low) * _owners) >> 64);
    }
    void Put(size_t slot, Double* bin, Double w) {
        List& l = _lists[OwnerOf(slot)];
        if (!l.w.empty()) {
            l.w.push_back(w);
        } else if (w != 1.0) {
            l.w.assign(l.bin.size(), 1.0);
            l.w.push_back(w);
        }
        l.bin.push_back(bin);
    }
    size_t Size(UInt4 owner) const { return owner < _lists.size() ? _lists[owner].bin.size() : 0; }
    // Adds the events [from, to) of owner's list to their bins, in order,
    // each bin fetched well before it is added to.
    void AddTo(UInt4 owner, size_t from, size_t to) const {
        if (owner >= _lists.size() || to <= from) return;
        const List& l = _lists[owner];
        Double* const* bin = l.bin.data() + from;
        const size_t n = to - from, ahead = 32;
        const size_t lead = n > ahead ? n - ahead : 0;
        if (l.w.empty()) {
            for (size_t i = 0; i < lead; ++i) {
                __builtin_prefetch(bin[i + ahead], 1);
                *bin[i] += 1.0;
            }
            for (size_t i = lead; i < n; ++i) *bin[i] += 1.0;
        } else {
            const Double* w = l.w.data() + from;
            for (size_t i = 0; i < lead; ++i) {
                __builtin_prefetch(bin[i + ahead], 1);
                *bin[i] += w[i];
            }
            for (size_t i = lead; i < n; ++i) *bin[i] += w[i];
        }
    }

private:
    struct List {
        std::vector<Double*> bin;
        std::vector<Double> w;  // empty while every weight is 1
    };
    std::vector<List> _lists;
    UInt4 _owners;
    UInt8 _mod;
};

class VelkarisCountSlotTable;

// Events of one worker on their way to their bins, in batches of kEvents:
// the events of a batch are taken in as their records are decoded (the
// slot's entry of the table's Fast(), or its view, fetched meanwhile); then
// the bins of the whole batch are found and fetched in one short loop, and
// the batch before is added. Misses of the bins, hundreds of ns each on
// this machine, are thus waited for many at a time: a pipeline of 16 events
// spread over the decoding kept only some eight in flight, as each fetch
// holds up the instructions behind it. Every bin gets its events in their
// order. 1.5 x 10^7 records, one thread, ms a pass (best/median of 4,
// interleaved, load 6-7): 800 pixels 105/170 -> 71/93; 10^5 pixels of 400
// bins 575/980 -> 276/334.
class VelkarisCountBatch {
public:
    // 128 to 512 count alike here (10^5 pixels); 1024 is slower.
    static const size_t kEvents = 256;
    VelkarisCountBatch()
        : _table(NULL), _fast(NULL), _base(NULL), _sink(NULL), _n(0), _cur(0), _prev(0), _wNow(_w[0]) {}
    // Copies would point at the weights of the original.
    VelkarisCountBatch(const VelkarisCountBatch& o) : VelkarisCountBatch() { *this = o; }
    VelkarisCountBatch& operator=(const VelkarisCountBatch& o) {
        if (this != &o) {
            std::memcpy(static_cast<void*>(this), &o, sizeof(*this));
            _wNow = _w[_cur];
        }
        return *this;
    }
    // Counts into the views of `table` (null: the slots given are plain
    // views, made by the caller). With a sink (table only), the events'
    // bins go there instead of being added. Only while empty.
    void Attach(VelkarisCountSlotTable* table, VelkarisCountSink* sink = NULL);
    inline void Add(VelkarisCountSlot* slot, Double x, Double w);
    // Adds every event still on its way.
    inline void Flush();
    bool Empty() const { return _n == 0 && _prev == 0; }

private:
    inline void _Drain();
    void _FindBinsFast(Double** bin);
    void _FindBinsByView(Double** bin);
    VelkarisCountSlotTable* _table;
    Double* const* _fast;
    VelkarisCountSlot* _base;
    VelkarisCountSink* _sink;
    size_t _n;
    VelkarisCountSlot* _slot[kEvents];
    Double _x[kEvents];
    // Weights and bins of this batch and of the one before ([_cur ^ 1]),
    // which was found and fetched, and is added when this one is.
    size_t _cur, _prev;
    Double* _wNow;  // _w[_cur]
    Double _w[2][kEvents];
    Double* _bin[2][kEvents];
};

// One worker's views of every slot, each made when the worker first counts
// into the slot in a pass (a PreIncrement). A module's events reach only
// its own pixels: making all 10^5 views of a large layout for every module
// cost each worker about 6 ms a module, near the 9 ms of its share of a
// module's 2.3 x 10^6 events on eight threads.
// The views of earlier passes are never trusted, as the histograms may
// have been replaced since. Each on cache lines of its own: the workers'
// tables lie side by side, and each writes its batch all the time.
class alignas(64) VelkarisCountSlotTable {
public:
    // Edges to check per pass; past them slots stay uneven (slower, never wrong).
    static const size_t kEdgeBudget = size_t(1) << 20;
    explicit VelkarisCountSlotTable(size_t edgeBudget = kEdgeBudget)
        : _hists(NULL), _thread(0), _pass(0), _edgeBudget(edgeBudget), _budget(0) {}
    // A new pass over n slots, copy `thread` of each.
    void Begin(GslHistogram* const* hists, size_t n, UInt4 thread) {
        // Events still held belong to the views of the pass before.
        _held.Flush();
        _holding = false;
        _slots.resize(n);
        _hists = hists;
        _thread = thread;
        if (++_pass == 0) {
            // Never again after 2^64 passes; kept correct all the same.
            for (size_t i = 0; i < _slots.size(); ++i) _slots[i].pass = 0;
            _pass = 1;
        }
        _verdicts.clear();
        _budget = _edgeBudget;
        _fast.assign(n, NULL);
        _common = VelkarisCountSlot();
        _hasCommon = false;
        _uncommon = false;
    }
    size_t Size() const { return _slots.size(); }
    VelkarisCountSlot* Slots() { return _slots.empty() ? NULL : &_slots[0]; }
    bool IsMade(const VelkarisCountSlot& s) const { return s.pass == _pass; }
    // Makes s, one of Slots(), for this pass.
    void Make(VelkarisCountSlot& s) {
        const size_t i = static_cast<size_t>(&s - &_slots[0]);
        s = VelkarisMakeCountSlot(_hists != NULL ? _hists[i] : NULL, _thread);
        s.even = _Even(s);
        s.pass = _pass;
        // The first even binning of the pass is the common one; slots made
        // with it need no view on the way to their bins.
        if (s.even && !_hasCommon) {
            _common = s;
            _hasCommon = true;
        }
        if (_hasCommon && s.even && s.edge == _common.edge && s.n == _common.n)
            _fast[i] = s.bin;
        else
            _uncommon = true;
    }
    // By slot: the bins of a slot made with the common binning, else null
    // (not made yet, another binning, or no bins).
    Double* const* Fast() const { return _fast.empty() ? NULL : &_fast[0]; }
    // The common binning (valid while some Fast() entry is not null).
    const VelkarisCountSlot& Common() const { return _common; }
    // Whether a slot of this pass was made with no bins or another binning.
    bool HasUncommon() const { return _uncommon; }
    // From here to ReleaseHeld, the events counted through this table wait in
    // one batch across calls (a frame may hold only a few events); the
    // worker itself releases them at the end of its part of the pass. With
    // `owners`, their bins go to Sink(), begun for that many owners, and
    // are added by the owners.
    void Hold(UInt4 owners = 0) {
        _deferring = owners != 0;
        if (_deferring) _sink.Begin(owners);
        _held.Attach(this, _deferring ? &_sink : NULL);
        _holding = true;
    }
    // The events held so far on their way (into the sink when deferring).
    void FlushHeld() { _held.Flush(); }
    void ReleaseHeld() {
        _held.Flush();
        _holding = false;
        _deferring = false;
    }
    // Where the bins of the events counted through this table go, or null
    // when they are added at once.
    VelkarisCountSink* Sink() { return _holding && _deferring ? &_sink : NULL; }
    const VelkarisCountSink& SinkOf() const { return _sink; }
    // The batch held, or null.
    VelkarisCountBatch* Held() { return _holding ? &_held : NULL; }

private:
    struct Verdict {
        const Double* edge;
        size_t n;
        bool even;
    };
    // Slots share edge arrays (one per binning): each is checked once a pass.
    bool _Even(const VelkarisCountSlot& s) {
        if (s.bin == NULL) return false;
        for (size_t j = _verdicts.size(); j-- > 0;)
            if (_verdicts[j].edge == s.edge && _verdicts[j].n == s.n) return _verdicts[j].even;
        bool even = false;
        if (s.n + 1 <= _budget) {
            _budget -= s.n + 1;
            even = VelkarisEdgesAreEven(s);
        }
        // Only the last few are looked through: a table of many binnings
        // uses up the budget instead.
        if (_verdicts.size() == 16) _verdicts.erase(_verdicts.begin());
        Verdict v = {s.edge, s.n, even};
        _verdicts.push_back(v);
        return even;
    }
    std::vector<VelkarisCountSlot> _slots;
    // 8 bytes a slot instead of a view's 64: with 10^5 pixels the views
    // (6.4 MB a worker) miss the caches about as often as the bins do.
    // 10^5 pixels of 400 bins: 1570 -> 745 ms a pass of 1.5 x 10^7 records
    // on one thread, 1549 -> 912 ms on two (medians of four, loaded machine).
    std::vector<Double*> _fast;
    VelkarisCountSlot _common;
    bool _hasCommon = false, _uncommon = false;
    GslHistogram* const* _hists;
    UInt4 _thread;
    UInt8 _pass;
    std::vector<Verdict> _verdicts;
    size_t _edgeBudget, _budget;
    VelkarisCountBatch _held;
    bool _holding = false;
    bool _deferring = false;
    VelkarisCountSink _sink;
};

// The bin of x, or null when x is not counted. Even edges find the bin by
// arithmetic; uneven ones, where the guess misses, by bisection.
inline Double* VelkarisBinOf(const VelkarisCountSlot& s, Double x) {
    if (s.bin == NULL || !(x >= s.lo && x < s.hi)) return NULL;
    size_t i = VelkarisGuessBin(s, x);
    if (!s.even && !(x >= s.edge[i] && x < s.edge[i + 1])) i = VelkarisFindBin(s.edge, s.n, x);
    return s.bin + i;
}

inline void VelkarisCountBatch::Attach(VelkarisCountSlotTable* table, VelkarisCountSink* sink) {
    _table = table;
    _sink = table != NULL ? sink : NULL;
    _fast = (table != NULL) ? table->Fast() : NULL;
    _base = (table != NULL) ? table->Slots() : NULL;
}

inline void VelkarisCountBatch::Add(VelkarisCountSlot* slot, Double x, Double w) {
    // Its Fast() entry, else its view (the views of slots outside Fast()
    // are read unfetched: a pass has few of them).
    __builtin_prefetch(_fast != NULL ? static_cast<const void*>(_fast + (slot - _base)) : slot);
    _slot[_n] = slot;
    _x[_n] = x;
    _wNow[_n] = w;
    if (++_n == kEvents) _Drain();
}

// The bins of the batch through Fast(): what VelkarisBinOf finds in a
// slot's view, as the view of a slot in Fast() has the common binning, even,
// and these bins. Out of line, so that the binning stays in registers.
inline void VelkarisCountBatch::_FindBinsFast(Double** bin) {
    VelkarisCountSlot c = _table->Common();
    for (size_t i = 0; i < _n; ++i) {
        const size_t j = static_cast<size_t>(_slot[i] - _base);
        Double* bins = _fast[j];
        const Double x = _x[i];
        Double* b;
        if (bins != NULL) {
            b = (x >= c.lo && x < c.hi) ? bins + VelkarisGuessBin(c, x) : NULL;
        } else {
            VelkarisCountSlot& s = *_slot[i];
            if (!_table->IsMade(s)) {
                _table->Make(s);
                c = _table->Common();
            }
            bins = _fast[j];
            b = bins != NULL ? ((x >= c.lo && x < c.hi) ? bins + VelkarisGuessBin(c, x) : NULL)
                             : VelkarisBinOf(s, x);
        }
        // Bins that go to a sink are touched later, by their owner.
        if (b != NULL && _sink == NULL) __builtin_prefetch(b, 1);
        bin[i] = b;
    }
}

inline void VelkarisCountBatch::_FindBinsByView(Double** bin) {
    for (size_t i = 0; i < _n; ++i) {
        VelkarisCountSlot& s = *_slot[i];
        if (_table != NULL && !_table->IsMade(s)) _table->Make(s);
        Double* b = VelkarisBinOf(s, _x[i]);
        if (b != NULL && _sink == NULL) __builtin_prefetch(b, 1);
        bin[i] = b;
    }
}

inline void VelkarisCountBatch::_Drain() {
    if (_fast != NULL)
        _FindBinsFast(_bin[_cur]);
    else
        _FindBinsByView(_bin[_cur]);
    if (_sink != NULL) {
        Double* const* b = _bin[_cur];
        for (size_t i = 0; i < _n; ++i)
            if (b[i] != NULL) _sink->Put(static_cast<size_t>(_slot[i] - _base), b[i], _wNow[i]);
        _n = 0;
        return;
    }
    const size_t p = _cur ^ 1;
    Double* const* pb = _bin[p];
    const Double* pw = _w[p];
    for (size_t i = 0; i < _prev; ++i)
        if (pb[i] != NULL) *pb[i] += pw[i];
    _prev = _n;
    _cur = p;
    _wNow = _w[p];
    _n = 0;
}

inline void VelkarisCountBatch::Flush() {
    _Drain();
    const size_t p = _cur ^ 1;
    for (size_t i = 0; i < _prev; ++i)
        if (_bin[p][i] != NULL) *_bin[p][i] += _w[p][i];
    _prev = 0;
}

// The events of one Increment on their way to their bins: through the
// table's held batch when it holds one, else through a batch of their own,
// added at Flush or on destruction.
class VelkarisPendingCounts {
public:
    explicit VelkarisPendingCounts(VelkarisCountSlotTable* table = NULL)
        : _batch(table != NULL ? table->Held() : NULL) {
        if (_batch == NULL) {
            _own.Attach(table);
            _batch = &_own;
        }
    }
    ~VelkarisPendingCounts() { _own.Flush(); }
    void Add(VelkarisCountSlot* slot, Double x, Double w) { _batch->Add(slot, x, w); }
    void Flush() { _batch->Flush(); }

private:
    VelkarisCountBatch _own;
    VelkarisCountBatch* _batch;
    VelkarisPendingCounts(const VelkarisPendingCounts&);
    VelkarisPendingCounts& operator=(const VelkarisPendingCounts&);
};

#endif
