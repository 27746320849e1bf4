#include "reduction/cases/VelkarisOneKwistelStorage.hh"

#include <algorithm>
#include <iostream>

namespace {
// Stands for a used-up list when events are merged by TOF.
const UInt4 kEndOfList = 2000000000u;

bool Contains(const std::vector<UInt4>& v, UInt4 c) { return std::find(v.begin(), v.end(), c) != v.end(); }
}  // namespace

VelkarisOneKwistelStorage::VelkarisOneKwistelStorage(UInt4 _num_of_multh, UInt4 _dio, UInt4 _adc1, UInt4 _adc2,
                                                     UInt4 _count)
    : _DIOCaseTableMulTh(NULL),
      _ADC1CaseTableMulTh(NULL),
      _ADC2CaseTableMulTh(NULL),
      _CountCaseTableMulTh(NULL),
      _DIOCaseTable(NULL),
      _ADC1CaseTable(NULL),
      _ADC2CaseTable(NULL),
      _CountCaseTable(NULL),
      _hasFilterCase(false),
      _hasCounterCase(false) {
    Initialize(_num_of_multh, _dio, _adc1, _adc2, _count);
}

VelkarisOneKwistelStorage::~VelkarisOneKwistelStorage() { Clear(); }

void VelkarisOneKwistelStorage::Initialize(UInt4 _num_of_multh, UInt4 _dio, UInt4 _adc1, UInt4 _adc2,
                                           UInt4 _count) {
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
    std::vector<FrameTable>** tables[4] = {&_DIOCaseTableMulTh, &_ADC1CaseTableMulTh, &_ADC2CaseTableMulTh,
                                           &_CountCaseTableMulTh};
    const char* names[4] = {"DIO", "ADC1", "ADC2", "COUNT"};
    for (int i = 0; i < 4; ++i) {
        delete *tables[i];
        *tables[i] = NULL;
        if (_isDebugMode) std::cout << "## ClearTableMulThAll Clear " << names[i] << " fin" << std::endl;
    }
    _PulseIdTableMulTh.clear();
    _InstClockTableMulTh.clear();
}

void VelkarisOneKwistelStorage::_ClearMergedTables() {
    delete _DIOCaseTable;
    delete _ADC1CaseTable;
    delete _ADC2CaseTable;
    delete _CountCaseTable;
    _DIOCaseTable = _ADC1CaseTable = _ADC2CaseTable = _CountCaseTable = NULL;
    _PulseIdTableMulThIndex.clear();
}

void VelkarisOneKwistelStorage::Clear() {
    _ClearTableMulThAll();
    _ClearMergedTables();
    PulseIdTable.clear();
    InstClockTable.clear();
}

void VelkarisOneKwistelStorage::StartFrame() {
    Clear();
    _DIOCaseTableMulTh = new std::vector<FrameTable>(_NumOfMulTh);
    _ADC1CaseTableMulTh = new std::vector<FrameTable>(_NumOfMulTh);
    _ADC2CaseTableMulTh = new std::vector<FrameTable>(_NumOfMulTh);
    _CountCaseTableMulTh = new std::vector<FrameTable>(_NumOfMulTh);
    _PulseIdTableMulTh.assign(_NumOfMulTh, std::vector<UInt8>());
    _InstClockTableMulTh.assign(_NumOfMulTh, std::vector<Double>());
}

void VelkarisOneKwistelStorage::StartAFrame(UInt4 _multh) {
    if (_multh >= _NumOfMulTh) {
        std::cout << "## _multh is larger" << std::endl;
        return;
    }
    std::vector<FrameTable>** tables[4] = {&_DIOCaseTableMulTh, &_ADC1CaseTableMulTh, &_ADC2CaseTableMulTh,
                                           &_CountCaseTableMulTh};
    for (int i = 0; i < 4; ++i) {
        if (*tables[i] == NULL) *tables[i] = new std::vector<FrameTable>(_NumOfMulTh);
        if ((*tables[i])->size() <= _multh) (*tables[i])->resize(_multh + 1);
        (**tables[i])[_multh].emplace_back();
    }
}

void VelkarisOneKwistelStorage::DropAFrame(UInt4 _multh) {
    if (_multh >= _NumOfMulTh) return;
    std::vector<FrameTable>* tables[4] = {_DIOCaseTableMulTh, _ADC1CaseTableMulTh, _ADC2CaseTableMulTh,
                                          _CountCaseTableMulTh};
    for (int i = 0; i < 4; ++i) {
        if (tables[i] != NULL && _multh < tables[i]->size() && !(*tables[i])[_multh].empty())
            (*tables[i])[_multh].pop_back();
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

    std::fill(pos.begin(), pos.end(), 0);
    for (size_t i = 0; i < _PulseIdTableMulThIndex.size(); ++i) {
        const UInt4 t = _PulseIdTableMulThIndex[i];
        InstClockTable.push_back(pos[t] < _InstClockTableMulTh[t].size() ? _InstClockTableMulTh[t][pos[t]] : 0.0);
        ++pos[t];
    }

    const char* names[4] = {"----Merge DIO", "----Merge ADC1", "----Merge ADC2", "----Merge COUNT"};
    std::vector<FrameTable>* per[4] = {_DIOCaseTableMulTh, _ADC1CaseTableMulTh, _ADC2CaseTableMulTh,
                                       _CountCaseTableMulTh};
    FrameTable** merged[4] = {&_DIOCaseTable, &_ADC1CaseTable, &_ADC2CaseTable, &_CountCaseTable};
    for (int i = 0; i < 4; ++i) {
        if (_isDebugMode) std::cout << names[i] << std::endl;
        if (*merged[i] == NULL) *merged[i] = new FrameTable();
        _MergeTableOnMulTh(per[i], *merged[i]);
    }
    if (_isDebugMode) std::cout << "----ClearTableMulThAll" << std::endl;
    _ClearTableMulThAll();
    return true;
}

void VelkarisOneKwistelStorage::_MergeTableOnMulTh(std::vector<FrameTable>* table1, FrameTable*& table2) {
    if (table1 == NULL) {
        VelkarisError("VelkarisOneKwistelStorage::_MergeTableOnMulTh > table1 is empty.");
        return;
    }
    if (table2 == NULL) {
        VelkarisError("VelkarisOneKwistelStorage::_MergeTableOnMulTh > table2 is empty.");
        return;
    }
    if (_PulseIdTableMulThIndex.empty()) {
        VelkarisError("VelkarisOneKwistelStorage::_MergeTableOnMulTh > _PulseIdTableMulThIndex is empty.");
        return;
    }
    table2->clear();
    table2->resize(_PulseIdTableMulThIndex.size());
    std::vector<size_t> pos(table1->size(), 0);
    for (size_t i = 0; i < _PulseIdTableMulThIndex.size(); ++i) {
        const UInt4 t = _PulseIdTableMulThIndex[i];
        if (t >= table1->size() || pos[t] >= (*table1)[t].size()) continue;
        // The per-thread tables are freed right after this merge, so their
        // events are moved rather than copied.
        FrameList& src = (*table1)[t][pos[t]++];
        FrameList& dst = (*table2)[i];
        dst.reserve(src.size());
        for (size_t k = 0; k < src.size(); ++k) {
            VelkarisOneCase& ev = src[k];
            if (k > 0) {
                if (ev.Cases.empty()) continue;
                const std::vector<UInt4>& last = dst.back().Cases;
                if (ev.Cases.size() <= last.size() && std::equal(ev.Cases.begin(), ev.Cases.end(), last.begin()))
                    continue;
            }
            dst.push_back(std::move(ev));
            std::sort(dst.back().Cases.begin(), dst.back().Cases.end());
        }
    }
}

bool VelkarisOneKwistelStorage::Merge(std::vector<std::vector<UInt4>*>* _mergedTable, std::vector<bool> isAndFilter,
                                      UInt4 _numOfCounterCase, UInt4 _preCase) {
    if (_mergedTable == NULL) return false;
    if (_DIOCaseTable == NULL) {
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
    UInt4 L = _preCase, C = _preCase, G = 0, F = 0;
    struct State {
        UInt4 tof;
        std::vector<UInt4> cases;
    } st[3] = {{0, {_InitDIOCase}}, {0, {_InitADC1Case}}, {0, {_InitADC2Case}}};
    std::vector<std::pair<UInt4, UInt4> > E;  // (TOF, case)
    std::vector<UInt4> P;
    _mergedTable->reserve(_DIOCaseTable->size());

    for (size_t d = 0; d < _DIOCaseTable->size(); ++d) {
        E.clear();
        if (hasFilter) {
            E.emplace_back(0u, L);
            const FrameList* lists[3];
            size_t k = 0;
            const FrameTable* kinds[3] = {_DIOCaseTable, _ADC1CaseTable, _ADC2CaseTable};
            for (int i = 0; i < 3; ++i) {
                if (kinds[i] != NULL && d < kinds[i]->size() && !(*kinds[i])[d].empty()) lists[k++] = &(*kinds[i])[d];
            }
            size_t cur[3] = {0, 0, 0};
            for (;;) {
                bool anyLeft = false;
                size_t bp = k;
                UInt4 best = kEndOfList;
                for (size_t j = 0; j < k; ++j) {
                    if (cur[j] >= lists[j]->size()) continue;
                    anyLeft = true;
                    const UInt4 tof = (*lists[j])[cur[j]].TOF;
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
                const VelkarisOneCase& ev = (*lists[bp])[cur[bp]];
                st[bp].tof = ev.TOF;
                st[bp].cases = ev.Cases;
                UInt4 v = 0;
                for (size_t j = 0; j < k; ++j) {
                    for (size_t ci = 0; ci < st[j].cases.size(); ++ci) {
                        const UInt4 c = st[j].cases[ci];
                        bool valid = true;
                        for (size_t o = 0; o < k && valid; ++o) {
                            if (o == j) continue;
                            if (isAnd(c)) {
                                valid = Contains(st[o].cases, c);
                            } else {
                                for (size_t x = 0; x < st[o].cases.size() && valid; ++x) {
                                    const UInt4 other = st[o].cases[x];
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
                    E.emplace_back(ev.TOF, v);
                    L = v;
                }
                ++cur[bp];
            }
        }

        const FrameList* counts =
            (hasCounter && _CountCaseTable != NULL && d < _CountCaseTable->size()) ? &(*_CountCaseTable)[d] : NULL;
        auto caseOf = [](const VelkarisOneCase& ev) { return ev.Cases.empty() ? 0u : ev.Cases[0]; };
        // A combined case needs both a filter case and a counter case.
        auto combine = [&N](UInt4 g, UInt4 f) { return (g == 0 || f == 0) ? 0u : (g - 1) * N + f; };
        P.clear();
        if (counts != NULL && !hasFilter) {
            P.push_back(C);
            P.push_back(0);
            for (size_t i = 0; i < counts->size(); ++i) {
                P.push_back(caseOf((*counts)[i]));
                P.push_back((*counts)[i].TOF);
            }
            C = P[P.size() - 2];
        } else if (counts != NULL && hasFilter) {
            P.push_back(C);
            P.push_back(0);
            size_t ie = 0, ic = 0;
            while (ie < E.size() || ic < counts->size()) {
                const UInt4 te = ie < E.size() ? E[ie].first : kEndOfList;
                const UInt4 tc = ic < counts->size() ? (*counts)[ic].TOF : kEndOfList;
                UInt4 g = G, f = F, tof;
                if (ic < counts->size() && (tc <= te || ie >= E.size())) {
                    f = caseOf((*counts)[ic++]);
                    tof = tc;
                } else {
                    g = E[ie++].second;
                    tof = te;
                }
                const UInt4 next = combine(g, f);
                G = g;
                F = f;
                if (next != C) {
                    C = next;
                    if (tof == 0) {
                        P[0] = C;
                    } else {
                        P.push_back(C);
                        P.push_back(tof);
                    }
                }
            }
        } else if (hasFilter) {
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
            if (!out->empty() && (*out)[out->size() - 2] == P[i]) continue;
            out->push_back(P[i]);
            out->push_back(P[i + 1]);
        }
        _mergedTable->push_back(out);
    }
    return true;
}

std::vector<UInt4> VelkarisOneKwistelStorage::PutMergedTable(UInt4 frm, std::vector<bool> isAndFilter,
                                                             UInt4 _numOfCounterCase) {
    std::vector<std::vector<UInt4>*> table;
    std::vector<UInt4> ret;
    if (Merge(&table, isAndFilter, _numOfCounterCase, 0) && frm < table.size()) ret = *table[frm];
    for (size_t i = 0; i < table.size(); ++i) delete table[i];
    return ret;
}

std::vector<VelkarisOneCase> VelkarisOneKwistelStorage::PutMergedEvents(UInt4 _sid2, UInt4 frm) {
    const FrameTable* t = NULL;
    switch (_sid2) {
    case 0:
        t = _CountCaseTable;
        break;
    case 1:
        t = _DIOCaseTable;
        break;
    case 2:
    case 4:
        t = _ADC1CaseTable;
        break;
    case 3:
        t = _ADC2CaseTable;
        break;
    default:
        break;
    }
    if (t == NULL || frm >= t->size()) return std::vector<VelkarisOneCase>();
    return (*t)[frm];
}
