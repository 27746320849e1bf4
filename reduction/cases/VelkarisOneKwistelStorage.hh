// Per-thread records of case sorting and their merge. Each worker thread of
// the filter records, per frame it sorts, the trigger events that fell into
// cases (by kind: DIO, ADC1 = LADC1 and HADC, ADC2 = LADC2, counter), the
// frame's pulse id and clock; after the parallel region MergeOnMulTh brings
// the frames of all threads into one order and Merge turns each frame into
// one list of (case, TOF from which it holds) pairs.
//
// Workers touch only their own thread's slots (no locks); everything else
// runs in one thread. The storage owns every table; the lists Merge makes
// belong to the caller.
#ifndef VELKARIS_VELKARISONEKWISTELSTORAGE_HH
#define VELKARIS_VELKARISONEKWISTELSTORAGE_HH

#include "reduction/cases/VelkarisOneCase.hh"
#include "reduction/environment/VelkarisHeader.hh"

#include <atomic>
#include <vector>

class VelkarisOneKwistelStorage {
#ifndef SWIG
private:
    // The events of one kind, frame after frame, in flat lists: a pass
    // records millions of events, and one allocation per event (or per
    // frame) was a third of the sorting time. Event e holds its TOF and a
    // run of case numbers in `cases`; frame f holds the events from
    // frames[f] up to the next frame's first (or the end).
    struct Event {
        UInt4 tof;
        UInt4 first;
        UInt4 count;
    };
    // Aligned apart: the threads' tables sit side by side and each thread
    // grows its own (shared cache lines made two threads slower than one).
    struct alignas(128) EventTable {
        std::vector<UInt4> frames;
        std::vector<Event> events;
        std::vector<UInt4> cases;
        void Clear() {
            frames.clear();
            events.clear();
            cases.clear();
        }
        size_t Begin(size_t f) const { return frames[f]; }
        size_t End(size_t f) const { return f + 1 < frames.size() ? frames[f + 1] : events.size(); }
        bool Add(UInt4 tof, const UInt4* c, size_t n) {
            if (frames.empty() || cases.size() + n > 0xFFFFFFFFu || events.size() >= 0xFFFFFFFFu) return false;
            events.push_back(Event{tof, static_cast<UInt4>(cases.size()), static_cast<UInt4>(n)});
            cases.insert(cases.end(), c, c + n);
            return true;
        }
        void DropLastFrame() {
            if (frames.empty()) return;
            const size_t b = frames.back();
            if (b < events.size()) cases.resize(events[b].first);
            events.resize(b);
            frames.pop_back();
        }
    };
    enum Kind { kDIO = 0, kADC1 = 1, kADC2 = 2, kCount = 3 };

    // [thread]
    std::vector<EventTable> _DIOCaseTableMulTh;
    std::vector<EventTable> _ADC1CaseTableMulTh;
    std::vector<EventTable> _ADC2CaseTableMulTh;
    std::vector<EventTable> _CountCaseTableMulTh;
    template <class T>
    struct alignas(128) ThreadList : public std::vector<T> {};
    std::vector<ThreadList<UInt8> > _PulseIdTableMulTh;
    std::vector<ThreadList<Double> > _InstClockTableMulTh;
    std::vector<UInt4> _PulseIdTableMulThIndex;
    // Frames in merged order; made by the thread merge.
    EventTable _DIOCaseTable;
    EventTable _ADC1CaseTable;
    EventTable _ADC2CaseTable;
    EventTable _CountCaseTable;
    bool _hasMergedTables;
    // Set by any worker, only ever from false to true during a pass.
    std::atomic<bool> _hasFilterCase;
    std::atomic<bool> _hasCounterCase;
    UInt4 _InitDIOCase, _InitADC1Case, _InitADC2Case;
    UInt4 _InitCountCase;
    bool _isDebugMode;
#endif

public:
    std::vector<UInt8> PulseIdTable;
    std::vector<Double> InstClockTable;
    UInt4 _NumOfMulTh;

    VelkarisOneKwistelStorage(UInt4 _num_of_multh = 2, UInt4 _dio = 0, UInt4 _adc1 = 0, UInt4 _adc2 = 0,
                              UInt4 _count = 0);
    ~VelkarisOneKwistelStorage();
    VelkarisOneKwistelStorage(const VelkarisOneKwistelStorage&) = delete;
    VelkarisOneKwistelStorage& operator=(const VelkarisOneKwistelStorage&) = delete;

    void Initialize(UInt4 _num_of_multh = 2, UInt4 _dio = 0, UInt4 _adc1 = 0, UInt4 _adc2 = 0, UInt4 _count = 0);
    void SetDebugMode(bool isDebug = false) { _isDebugMode = isDebug; }

    // Begins a sorting pass: frees the tables and makes one empty slot per thread.
    void StartFrame();
    // Opens a new frame for thread _multh.
    void StartAFrame(UInt4 _multh);
    // Takes back the frame just opened by thread _multh (a frame that turned
    // out to have no pulse id), so every recorded frame keeps its own pulse id.
    void DropAFrame(UInt4 _multh);
    // sid2 selects the table: 1 DIO, 2 and 4 ADC1, 3 ADC2; others are refused.
    bool AddFilterCaseSort(UInt4 _multh, UInt4 _sid2, UInt4 _tof, std::vector<UInt4> _cases) {
        return AddFilterCaseSort(_multh, _sid2, _tof, _cases.data(), _cases.size());
    }
    bool AddFilterCaseSort(UInt4 _multh, UInt4 _sid2, UInt4 _tof, const UInt4* _cases, size_t n) {
        if (_multh >= _NumOfMulTh) return false;
        std::vector<EventTable>* t = _TableOfType(_sid2);
        if (t == NULL || _multh >= t->size() || !(*t)[_multh].Add(_tof, _cases, n)) return false;
        if (!_hasFilterCase.load(std::memory_order_relaxed)) _hasFilterCase.store(true, std::memory_order_relaxed);
        return true;
    }
    bool AddCounterCaseSort(UInt4 _multh, UInt4 _tof, UInt4 _case) {
        if (_multh >= _NumOfMulTh || _multh >= _CountCaseTableMulTh.size() ||
            !_CountCaseTableMulTh[_multh].Add(_tof, &_case, 1))
            return false;
        if (!_hasCounterCase.load(std::memory_order_relaxed)) _hasCounterCase.store(true, std::memory_order_relaxed);
        return true;
    }
    // Pulse ids are 40-bit numbers.
    bool AddPulseId(UInt4 _multh, UInt8 _pulseId, Double _instClock = 0.);

    // Joins the threads' frames in pulse-id order (equal ids: the highest
    // thread first).
    bool MergeOnMulTh();
    // Joins them thread after thread, each in its own order: with a static
    // schedule, which hands thread t the t-th run of frames, this is the
    // order of the frames whatever their pulse ids.
    bool MergeOnMulThInFrameOrder();
    // One (case, TOF) pair list per merged frame, appended to _mergedTable
    // after its old lists are freed. isAndFilter is indexed by case number.
    bool Merge(std::vector<std::vector<UInt4>*>* _mergedTable, std::vector<bool> isAndFilter,
               UInt4 _numOfCounterCase, UInt4 _preCase = 0);
    std::vector<UInt4> PutMergedTable(UInt4 frm, std::vector<bool> isAndFilter, UInt4 _numOfCounterCase);
    // The merged events of one kind (sid2 as for AddFilterCaseSort, 0 for the
    // counter) of frame frm; empty past the end.
    std::vector<VelkarisOneCase> PutMergedEvents(UInt4 _sid2, UInt4 frm);
    void Clear();

#ifndef SWIG
private:
    std::vector<EventTable>* _TableOfType(UInt4 sid2) {
        switch (sid2) {
        case 1:
            return &_DIOCaseTableMulTh;
        case 2:
        case 4:
            return &_ADC1CaseTableMulTh;
        case 3:
            return &_ADC2CaseTableMulTh;
        default:
            return NULL;
        }
    }
    void _ClearTableMulThAll();
    void _ClearMergedTables();
    bool _MergeOnMulTh(bool inFrameOrder);
    void _MergeTableOnMulTh(const std::vector<EventTable>& table1, EventTable& table2);
#endif
};

#endif
