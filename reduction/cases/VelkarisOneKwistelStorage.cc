/*
 * Collects trigger events per worker thread, joins them into one frame list, and turns that into
 * the case changes of each frame. The order of calls is StartFrame, then per thread StartAFrame
 * and AddPulseId for each frame, then one of the two MergeOnMulTh methods, and last Merge or the
 * Put methods. Frames are matched by position alone, so the n-th pulse id of a thread must belong
 * to the n-th frame of its four event tables. Merge carries the last case of a frame into the
 * next, so it works through the frames in order.
 */
#include "reduction/cases/VelkarisOneKwistelStorage.hh"

#include <algorithm>
#include <iostream>

namespace {
// Stands for a used-up list when events are merged by TOF.
const UInt4 kEndOfList = 2000000000u;

// A run of case numbers.
struct Span {
    const UInt4* p;
    size_t n;
    bool Contains(UInt4 c) const { return std::find(p, p + n, c) != p + n; }
};
}  // namespace

VelkarisOneKwistelStorage::VelkarisOneKwistelStorage(UInt4 _num_of_multh, UInt4 _dio, UInt4 _adc1, UInt4 _adc2,
                                                     UInt4 _count)
    : _hasMergedTables(false), _hasFilterCase(false), _hasCounterCase(false) {
    Initialize(_num_of_multh, _dio, _adc1, _adc2, _count);
}

VelkarisOneKwistelStorage::~VelkarisOneKwistelStorage() { Clear(); }

void VelkarisOneKwistelStorage::Initialize(UInt4 _num_of_multh, UInt4 _dio, UInt4 _adc1, UInt4 _adc2,
                                           UInt4 _count) {
    // Must come before Clear, which reads the flag to decide on printing.
    _isDebugMode = false;
    Clear();
    _NumOfMulTh = _num_of_multh;
    _InitDIOCase = _dio;
    _InitADC1Case = _adc1;
    _InitADC2Case = _adc2;
    _InitCountCase = _count;
    _hasFilterCase = false;
    _hasCounterCase = false;
}

void VelkarisOneKwistelStorage::_ClearTableMulThAll() {
    if (_isDebugMode) std::cout << "## ClearTableMulThAll start" << std::endl;
    std::vector<EventTable>* tables[4] = {&_DIOCaseTableMulTh, &_ADC1CaseTableMulTh, &_ADC2CaseTableMulTh,
                                          &_CountCaseTableMulTh};
    const char* names[4] = {"DIO", "ADC1", "ADC2", "COUNT"};
    for (int i = 0; i < 4; ++i) {
        tables[i]->clear();
        if (_isDebugMode) std::cout << "## ClearTableMulThAll Clear " << names[i] << " fin" << std::endl;
    }
    _PulseIdTableMulTh.clear();
    _InstClockTableMulTh.clear();
}

void VelkarisOneKwistelStorage::_ClearMergedTables() {
    _DIOCaseTable.Clear();
    _ADC1CaseTable.Clear();
    _ADC2CaseTable.Clear();
    _CountCaseTable.Clear();
    _hasMergedTables = false;
    _PulseIdTableMulThIndex.clear();
}

// Leaves _hasFilterCase and _hasCounterCase as they are; Initialize resets those. With
// _hasMergedTables back to false, Merge refuses to run until the thread tables have been merged
// again.
void VelkarisOneKwistelStorage::Clear() {
    _ClearTableMulThAll();
    _ClearMergedTables();
    PulseIdTable.clear();
    InstClockTable.clear();
}

// Gives each thread its own slot up front, so that filling the slots need not grow the outer
// vectors, which could move the slots of other threads.
void VelkarisOneKwistelStorage::StartFrame() {
    Clear();
    _DIOCaseTableMulTh.resize(_NumOfMulTh);
    _ADC1CaseTableMulTh.resize(_NumOfMulTh);
    _ADC2CaseTableMulTh.resize(_NumOfMulTh);
    _CountCaseTableMulTh.resize(_NumOfMulTh);
    _PulseIdTableMulTh.assign(_NumOfMulTh, ThreadList<UInt8>());
    _InstClockTableMulTh.assign(_NumOfMulTh, ThreadList<Double>());
}

void VelkarisOneKwistelStorage::StartAFrame(UInt4 _multh) {
    if (_multh >= _NumOfMulTh) {
        std::cout << "## _multh is larger" << std::endl;
        return;
    }
    std::vector<EventTable>* tables[4] = {&_DIOCaseTableMulTh, &_ADC1CaseTableMulTh, &_ADC2CaseTableMulTh,
                                          &_CountCaseTableMulTh};
    for (int i = 0; i < 4; ++i) {
        if (tables[i]->size() <= _multh) tables[i]->resize(_multh + 1);
        EventTable& t = (*tables[i])[_multh];
        // A frame is stored as the index of its first event. All four tables get an entry even if
        // no event follows, which keeps their frame numbers equal.
        t.frames.push_back(static_cast<UInt4>(t.events.size()));
    }
}

// Takes back StartAFrame in all four tables at once. Pulse ids are not touched, so it has to be
// called before AddPulseId for that frame, or ids and frames would no longer line up.
void VelkarisOneKwistelStorage::DropAFrame(UInt4 _multh) {
    if (_multh >= _NumOfMulTh) return;
    std::vector<EventTable>* tables[4] = {&_DIOCaseTableMulTh, &_ADC1CaseTableMulTh, &_ADC2CaseTableMulTh,
                                          &_CountCaseTableMulTh};
    for (int i = 0; i < 4; ++i) {
        if (_multh < tables[i]->size()) (*tables[i])[_multh].DropLastFrame();
    }
}

bool VelkarisOneKwistelStorage::AddPulseId(UInt4 _multh, UInt8 _pulseId, Double _instClock) {
    if (_multh >= _NumOfMulTh) return false;
    if (_PulseIdTableMulTh.size() <= _multh) _PulseIdTableMulTh.resize(_multh + 1);
    if (_InstClockTableMulTh.size() <= _multh) _InstClockTableMulTh.resize(_multh + 1);
    _PulseIdTableMulTh[_multh].push_back(_pulseId);
    _InstClockTableMulTh[_multh].push_back(_instClock);
    return true;
}

bool VelkarisOneKwistelStorage::MergeOnMulTh() { return _MergeOnMulTh(false); }

bool VelkarisOneKwistelStorage::MergeOnMulThInFrameOrder() { return _MergeOnMulTh(true); }

// Builds _PulseIdTableMulThIndex, the thread number of each output frame, and orders clocks and
// events by it. Since a thread's frames are read front to back, the thread number alone is enough
// to find the frame.
bool VelkarisOneKwistelStorage::_MergeOnMulTh(bool inFrameOrder) {
    const size_t nth = _PulseIdTableMulTh.size();
    size_t total = 0;
    for (size_t t = 0; t < nth; ++t) total += _PulseIdTableMulTh[t].size();
    PulseIdTable.clear();
    InstClockTable.clear();
    _PulseIdTableMulThIndex.clear();
    PulseIdTable.reserve(total);
    InstClockTable.reserve(total);
    _PulseIdTableMulThIndex.reserve(total);

    std::vector<size_t> pos(nth, 0);
    if (inFrameOrder) {
        for (size_t t = 0; t < nth; ++t) {
            PulseIdTable.insert(PulseIdTable.end(), _PulseIdTableMulTh[t].begin(), _PulseIdTableMulTh[t].end());
            _PulseIdTableMulThIndex.insert(_PulseIdTableMulThIndex.end(), _PulseIdTableMulTh[t].size(),
                                           static_cast<UInt4>(t));
        }
    } else {
        // Takes the smallest head among the lists, so each list must ascend for the result to be
        // sorted. Thread 0 with ids 5, 7 and thread 1 with 5, 6 give the ids 5, 5, 6, 7 and the
        // index 1, 0, 1, 0.
        while (PulseIdTable.size() < total) {
            size_t best = nth;
            for (size_t t = 0; t < nth; ++t) {
                if (pos[t] >= _PulseIdTableMulTh[t].size()) continue;
                // On equal ids the later thread wins, so <= while scanning up.
                if (best == nth || _PulseIdTableMulTh[t][pos[t]] <= _PulseIdTableMulTh[best][pos[best]]) best = t;
            }
            if (best == nth) {
                VelkarisError("VelkarisOneKwistelStorage::SortPulseIdIndex > index becomes over : something wrong.");
                break;
            }
            PulseIdTable.push_back(_PulseIdTableMulTh[best][pos[best]]);
            _PulseIdTableMulThIndex.push_back(static_cast<UInt4>(best));
            ++pos[best];
        }
    }

    // The merge by id has advanced the positions, so they go back to zero before the clocks are
    // read in the same order. A clock that is absent becomes 0.
    std::fill(pos.begin(), pos.end(), 0);
    for (size_t i = 0; i < _PulseIdTableMulThIndex.size(); ++i) {
        const UInt4 t = _PulseIdTableMulThIndex[i];
        InstClockTable.push_back(pos[t] < _InstClockTableMulTh[t].size() ? _InstClockTableMulTh[t][pos[t]] : 0.0);
        ++pos[t];
    }

    const char* names[4] = {"----Merge DIO", "----Merge ADC1", "----Merge ADC2", "----Merge COUNT"};
    const std::vector<EventTable>* per[4] = {&_DIOCaseTableMulTh, &_ADC1CaseTableMulTh, &_ADC2CaseTableMulTh,
                                             &_CountCaseTableMulTh};
    EventTable* merged[4] = {&_DIOCaseTable, &_ADC1CaseTable, &_ADC2CaseTable, &_CountCaseTable};
    _hasMergedTables = true;
    for (int i = 0; i < 4; ++i) {
        if (_isDebugMode) std::cout << names[i] << std::endl;
        _MergeTableOnMulTh(*per[i], *merged[i]);
    }
    if (_isDebugMode) std::cout << "----ClearTableMulThAll" << std::endl;
    // The events now live in the merged tables; another merge needs newly filled thread tables.
    _ClearTableMulThAll();
    return true;
}

void VelkarisOneKwistelStorage::_MergeTableOnMulTh(const std::vector<EventTable>& table1, EventTable& table2) {
    if (table1.empty()) {
        VelkarisError("VelkarisOneKwistelStorage::_MergeTableOnMulTh > table1 is empty.");
        return;
    }
    if (_PulseIdTableMulThIndex.empty()) {
        VelkarisError("VelkarisOneKwistelStorage::_MergeTableOnMulTh > _PulseIdTableMulThIndex is empty.");
        return;
    }
    table2.Clear();
    table2.frames.reserve(_PulseIdTableMulThIndex.size());
    std::vector<size_t> pos(table1.size(), 0);
    for (size_t i = 0; i < _PulseIdTableMulThIndex.size(); ++i) {
        // The start is written before the lookup, so a frame that a thread lacks becomes an empty
        // frame and later ones keep their numbers.
        table2.frames.push_back(static_cast<UInt4>(table2.events.size()));
        const UInt4 t = _PulseIdTableMulThIndex[i];
        if (t >= table1.size() || pos[t] >= table1[t].frames.size()) continue;
        const EventTable& src = table1[t];
        const size_t f = pos[t]++;
        // An event that repeats the cases of the last one kept (as kept,
        // sorted), or has none, adds nothing; the first event of a frame
        // always stays.
        const size_t firstKept = table2.events.size();
        for (size_t e = src.Begin(f); e < src.End(f); ++e) {
            const Event& ev = src.events[e];
            const UInt4* c = src.cases.data() + ev.first;
            if (table2.events.size() > firstKept) {
                if (ev.count == 0) continue;
                const Event& kept = table2.events.back();
                const UInt4* last = table2.cases.data() + kept.first;
                // The new cases are compared in the order they came, over their own length: after
                // {2,5} was kept, {2} and {2,5} are dropped while {5} stays.
                if (ev.count <= kept.count && std::equal(c, c + ev.count, last)) continue;
            }
            // The event gets a new offset because the cases of several threads end up in one
            // array. Only the part just appended is sorted, so earlier events keep theirs.
            const size_t at = table2.cases.size();
            table2.events.push_back(Event{ev.tof, static_cast<UInt4>(at), ev.count});
            table2.cases.insert(table2.cases.end(), c, c + ev.count);
            std::sort(table2.cases.begin() + static_cast<std::ptrdiff_t>(at), table2.cases.end());
        }
    }
}

// Fills the table with one vector per frame, laid out as case, TOF, case, TOF. Vectors already in
// the table are deleted first, and the new ones belong to the caller. After a false return the
// table may hold part of the frames, which still have to be freed.
bool VelkarisOneKwistelStorage::Merge(std::vector<std::vector<UInt4>*>* _mergedTable, std::vector<bool> isAndFilter,
                                      UInt4 _numOfCounterCase, UInt4 _preCase) {
    if (_mergedTable == NULL) return false;
    if (!_hasMergedTables) {
        VelkarisError("VelkarisOneKwistelStoragi::Merge > _DIOCaseTable=NULL");
        return false;
    }
    for (size_t i = 0; i < _mergedTable->size(); ++i) delete (*_mergedTable)[i];
    _mergedTable->clear();

    // Cases beyond the flags are taken as needing all kinds, the default.
    auto isAnd = [&isAndFilter](UInt4 c) { return c >= isAndFilter.size() || isAndFilter[c]; };
    const bool hasFilter = _hasFilterCase.load();
    const bool hasCounter = _hasCounterCase.load();
    const bool combineWithCounters = _numOfCounterCase > 0;
    UInt4 N = _numOfCounterCase;
    // These live outside the frame loop to carry state over: L is the last filter case, C the last
    // case written when counters take part, G and F the filter and counter parts of a combined
    // case.
    UInt4 L = _preCase, C = _preCase, G = 0, F = 0;
    // The list states: the cases of the event last taken at each position.
    Span st[3] = {{&_InitDIOCase, 1}, {&_InitADC1Case, 1}, {&_InitADC2Case, 1}};
    std::vector<std::pair<UInt4, UInt4> > E;  // (TOF, case)
    std::vector<UInt4> P;
    const size_t nFrames = _DIOCaseTable.frames.size();
    _mergedTable->reserve(nFrames);

    for (size_t d = 0; d < nFrames; ++d) {
        E.clear();
        if (hasFilter) {
            E.emplace_back(0u, L);
            const EventTable* lists[3];
            size_t cur[3], end[3];
            size_t k = 0;
            const EventTable* kinds[3] = {&_DIOCaseTable, &_ADC1CaseTable, &_ADC2CaseTable};
            for (int i = 0; i < 3; ++i) {
                const EventTable& t = *kinds[i];
                // Lists without events in this frame are left out, so they put no demand on a
                // case. The position in lists, and with it in st, counts only those present.
                if (d >= t.frames.size() || t.Begin(d) == t.End(d)) continue;
                lists[k] = &t;
                cur[k] = t.Begin(d);
                end[k] = t.End(d);
                ++k;
            }
            for (;;) {
                bool anyLeft = false;
                size_t bp = k;
                UInt4 best = kEndOfList;
                for (size_t j = 0; j < k; ++j) {
                    if (cur[j] >= end[j]) continue;
                    anyLeft = true;
                    const UInt4 tof = lists[j]->events[cur[j]].tof;
                    // Strictly smaller, so on equal TOFs a DIO event goes before ADC1 and ADC1
                    // before ADC2. A TOF of kEndOfList or more is never chosen and ends in the
                    // error below.
                    if (tof < best) {
                        best = tof;
                        bp = j;
                    }
                }
                if (!anyLeft) break;
                if (bp == k) {
                    VelkarisError("VelkarisOneKwistelStorage::Merge > Something Wrong searching minimum tof");
                    return false;
                }
                const Event& ev = lists[bp]->events[cur[bp]];
                st[bp] = Span{lists[bp]->cases.data() + ev.first, ev.count};
                UInt4 v = 0;
                // A case that needs all kinds must be in every other list: {1,3} against {3,4}
                // gives 3. Another case fails only if a list holds a different case of that same
                // sort: {1} against {2} gives 0, but {1} against {5}, where 5 needs all kinds,
                // gives 1.
                for (size_t j = 0; j < k; ++j) {
                    for (size_t ci = 0; ci < st[j].n; ++ci) {
                        const UInt4 c = st[j].p[ci];
                        bool valid = true;
                        for (size_t o = 0; o < k && valid; ++o) {
                            if (o == j) continue;
                            if (isAnd(c)) {
                                valid = st[o].Contains(c);
                            } else {
                                for (size_t x = 0; x < st[o].n && valid; ++x) {
                                    const UInt4 other = st[o].p[x];
                                    if (!isAnd(other) && other != c) valid = false;
                                }
                            }
                        }
                        if (valid) {
                            v = c;
                            break;
                        }
                    }
                }
                if (v != L) {
                    E.emplace_back(ev.tof, v);
                    L = v;
                }
                ++cur[bp];
            }
        }

        const bool counts = hasCounter && d < _CountCaseTable.frames.size();
        const size_t cb = counts ? _CountCaseTable.Begin(d) : 0, ce = counts ? _CountCaseTable.End(d) : 0;
        auto caseOf = [this](size_t e) {
            const Event& ev = _CountCaseTable.events[e];
            return ev.count == 0 ? 0u : _CountCaseTable.cases[ev.first];
        };
        // A combined case needs both a filter case and a counter case.
        auto combine = [&N](UInt4 g, UInt4 f) { return (g == 0 || f == 0) ? 0u : (g - 1) * N + f; };
        P.clear();
        if (counts && !hasFilter) {
            P.push_back(C);
            P.push_back(0);
            for (size_t e = cb; e < ce; ++e) {
                P.push_back(caseOf(e));
                P.push_back(_CountCaseTable.events[e].tof);
            }
            // The last pair holds the closing case; with no event that is the opening pair, so C
            // stays the same.
            C = P[P.size() - 2];
        } else if (counts && hasFilter) {
            P.push_back(C);
            P.push_back(0);
            size_t ie = 0, ic = cb;
            while (ie < E.size() || ic < ce) {
                const UInt4 te = ie < E.size() ? E[ie].first : kEndOfList;
                const UInt4 tc = ic < ce ? _CountCaseTable.events[ic].tof : kEndOfList;
                UInt4 g = G, f = F, tof;
                // On equal TOFs the counter event is taken first. If both change the case at the
                // same nonzero TOF, two pairs are written.
                if (ic < ce && (tc <= te || ie >= E.size())) {
                    f = caseOf(ic++);
                    tof = tc;
                } else {
                    g = E[ie++].second;
                    tof = te;
                }
                // With N = 4, filter case 2 and counter case 3 give (2 - 1) * 4 + 3 = 7, so each
                // pair has its own number.
                const UInt4 next = combine(g, f);
                G = g;
                F = f;
                if (next != C) {
                    C = next;
                    if (tof == 0) {
                        // A change at TOF 0 overwrites the opening pair: with 3 carried over and 5
                        // set at 0, the frame starts as 5, 0.
                        P[0] = C;
                    } else {
                        P.push_back(C);
                        P.push_back(tof);
                    }
                }
            }
        } else if (hasFilter) {
            // With N = 1 and F = 0 the filter case passes through unchanged. When counter cases
            // are asked for but no counter event has come, F is 0 and combine gives 0 throughout.
            if (N == 0) N = 1;
            for (size_t i = 0; i < E.size(); ++i) {
                P.push_back(combineWithCounters ? combine(E[i].second, F) : E[i].second * N + F);
                P.push_back(E[i].first);
            }
        } else {
            P.push_back(F);
            P.push_back(0);
        }

        std::vector<UInt4>* out = new std::vector<UInt4>();
        out->reserve(P.size());
        for (size_t i = 0; i + 1 < P.size(); i += 2) {
            // Drops a pair that repeats the case before it: 1, 0, 1, 50, 2, 80 becomes 1, 0, 2,
            // 80. The first pair stays, so each frame has at least one.
            if (!out->empty() && (*out)[out->size() - 2] == P[i]) continue;
            out->push_back(P[i]);
            out->push_back(P[i + 1]);
        }
        _mergedTable->push_back(out);
    }
    return true;
}

// Merges all frames to get a single one, because its opening case depends on the frames before it.
// The result is a copy, empty if the merge fails or frm is too high; the temporary vectors are
// freed here.
std::vector<UInt4> VelkarisOneKwistelStorage::PutMergedTable(UInt4 frm, std::vector<bool> isAndFilter,
                                                             UInt4 _numOfCounterCase) {
    std::vector<std::vector<UInt4>*> table;
    std::vector<UInt4> ret;
    if (Merge(&table, isAndFilter, _numOfCounterCase, 0) && frm < table.size()) ret = *table[frm];
    for (size_t i = 0; i < table.size(); ++i) delete table[i];
    return ret;
}

// Type ids 2 and 4 share the ADC1 table, and 0 stands for the counter. For an unknown type or a
// frame beyond the merged ones the list is empty.
std::vector<VelkarisOneCase> VelkarisOneKwistelStorage::PutMergedEvents(UInt4 _sid2, UInt4 frm) {
    const EventTable* t = NULL;
    switch (_sid2) {
    case 0:
        t = &_CountCaseTable;
        break;
    case 1:
        t = &_DIOCaseTable;
        break;
    case 2:
    case 4:
        t = &_ADC1CaseTable;
        break;
    case 3:
        t = &_ADC2CaseTable;
        break;
    default:
        break;
    }
    std::vector<VelkarisOneCase> out;
    if (t == NULL || frm >= t->frames.size()) return out;
    for (size_t e = t->Begin(frm); e < t->End(frm); ++e) {
        const Event& ev = t->events[e];
        out.emplace_back(ev.tof, t->cases.data() + ev.first, ev.count);
    }
    return out;
}
