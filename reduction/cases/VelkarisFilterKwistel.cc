/*
 * Works out which case holds from which time of flight on, for each pulse of a run, out of trigger
 * event files. ReadCaseInfoFile loads the conditions and has to come first. _ReadBlocks then cuts
 * the records into frames along a T0 index, PreCaseSorting sorts a block of frames through the
 * shared storage _VKS and appends the result to tables kept per trigger-file index, and
 * MakeCaseTable turns these into filterCaseTable and filterPulseIdList, merging by pulse id when
 * there are several files. A second reader manages without a T0 index by walking the records in
 * order, and MakeTimeSlicingCases fills the same result from pulse times alone. Case lists are
 * flat: case, threshold, case, threshold, with thresholds in clock ticks.
 */
#include "reduction/cases/VelkarisFilterKwistel.hh"

#include "facility/YxaPhysicalConstants.hh"
#include "reduction/cases/VelkarisCaseLimits.hh"
#include "reduction/events/T0TreatToolsNodrik.hh"

#include <omp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {
// Frames handed to one PreCaseSorting call. A full block needs 1501 T0 entries, since frame f runs
// from entry f to entry f + 1.
const UInt4 kFramesPerBlock = 1500;
// What a counter returns when a record gives no case. It has to differ from 0, which is an answer
// like the other case numbers.
const UInt4 kNoCase = VELKARISMASKVALUEUINT4;
// T0 entries count records, not bytes, so a file position is the entry times this size.
const UInt4 kRecordBytes = 8;

// printf into a string of whatever length the text needs.
std::string Format(const char* fmt, ...) {
    // The measuring pass uses up its argument list, so the writing pass needs a copy of its own,
    // taken before the first vsnprintf.
    va_list ap, ap2;
    va_start(ap, fmt);
    va_copy(ap2, ap);
    const int n = std::vsnprintf(NULL, 0, fmt, ap);
    va_end(ap);
    std::string out;
    // A format error gives a negative length and an empty text gives 0; both end as an empty
    // string.
    if (n > 0) {
        // One byte more than the text, for the terminating zero that vsnprintf writes and the
        // assign below leaves out.
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), fmt, ap2);
        out.assign(buf.data(), static_cast<size_t>(n));
    }
    va_end(ap2);
    return out;
}

// The trigger files of a run read as one stream of bytes.
class TrigStream {
public:
    // The stream owns its file handles, so an early return in the reading code still closes them.
    ~TrigStream() { Close(); }
    // Empty text when every file opened, else the path that failed.
    std::string Open(const std::vector<std::string>& paths) {
        // Stops at the first file that fails; those opened before it stay in _files and are closed
        // by the destructor.
        for (size_t i = 0; i < paths.size(); ++i) {
            FILE* f = std::fopen(paths[i].c_str(), "rb");
            if (f == NULL) return paths[i];
            struct stat st;
            _files.push_back(f);
            // A file whose size cannot be had counts as empty, so Remaining() offers nothing from
            // it.
            _sizes.push_back(fstat(fileno(f), &st) == 0 ? static_cast<UInt8>(st.st_size) : 0);
        }
        return std::string();
    }
    // With _files empty, Remaining() gives 0 and Seek() false.
    void Close() {
        for (FILE* f : _files) std::fclose(f);
        _files.clear();
    }
    bool Empty() const { return _files.empty(); }
    // Positions the first file at a byte; false past its end.
    bool Seek(UInt8 byte) {
        // A position equal to the size is accepted: the next Read then starts in the second file.
        // Positions inside later files cannot be reached from here.
        if (_files.empty() || byte > _sizes[0] || fseeko(_files[0], static_cast<off_t>(byte), SEEK_SET) != 0)
            return false;
        _cur = 0;
        _pos = byte;
        return true;
    }
    // Bytes left in the current file plus the full size of those after it. The minimum keeps the
    // unsigned subtraction from wrapping if _pos is beyond the size.
    UInt8 Remaining() const {
        if (_files.empty()) return 0;
        UInt8 left = _sizes[_cur] - std::min(_pos, _sizes[_cur]);
        for (size_t i = _cur + 1; i < _sizes.size(); ++i) left += _sizes[i];
        return left;
    }
    // Reads n bytes, going on in the next file when the current one ends.
    // 0: done; 1: the files hold too little (no next file, or nothing read);
    // 2: a read returned less than the file size promised.
    int Read(UChar* buf, UInt8 n, UInt8* got) {
        *got = 0;
        if (n == 0) return 0;
        // Asked before anything is read, so a request that is too large leaves the position where
        // it was.
        if (_files.empty() || n > Remaining()) {
            return 1;
        }
        // With 10 bytes left in the current file and n = 24, the first pass reads 10 and moves on,
        // the second reads the other 14 from the next file.
        while (*got < n) {
            const UInt8 left = _sizes[_cur] - std::min(_pos, _sizes[_cur]);
            const UInt8 want = std::min(left, n - *got);
            if (want > 0) {
                const size_t r = std::fread(buf + *got, 1, static_cast<size_t>(want), _files[_cur]);
                *got += r;
                // Advances by what was really read, so Remaining() also holds after a short read.
                _pos += r;
                if (r < want) return 2;
            }
            if (*got < n) {
                if (_cur + 1 >= _files.size()) return 1;
                // Later files are read from their first byte; an offset applies to the first file
                // only.
                ++_cur;
                _pos = 0;
                if (fseeko(_files[_cur], 0, SEEK_SET) != 0) return 2;
            }
        }
        return 0;
    }

private:
    // _files[i] and _sizes[i] describe the same file; Open adds to both together.
    std::vector<FILE*> _files;
    std::vector<UInt8> _sizes;
    // The file being read, with _pos as the byte position inside it.
    size_t _cur = 0;
    UInt8 _pos = 0;
};

// Frees the table with its lists. Null entries, which stand for frames without a list, do no harm
// to delete.
void DeleteCaseTable(std::vector<std::vector<UInt4>*>* t) {
    if (t == NULL) return;
    for (size_t i = 0; i < t->size(); ++i) delete (*t)[i];
    delete t;
}

// The case list with only whole (case, threshold) pairs; [a] is (a, 0).
void AsPairs(const std::vector<UInt4>& L, std::vector<UInt4>& out) {
    // [5] becomes (5, 0), and [5, 0, 7] becomes (5, 0) because the last case has no threshold. An
    // empty list stays empty, and the callers then put (0, 0) in its place.
    out.clear();
    if (L.size() == 1) {
        out.push_back(L[0]);
        out.push_back(0);
        return;
    }
    out.assign(L.begin(), L.begin() + static_cast<std::ptrdiff_t>(L.size() / 2 * 2));
}
}  // namespace

// The pointers must be null before Initialize runs, because it first frees whatever they hold.
VelkarisFilterKwistel::VelkarisFilterKwistel()
    : VelkarisFilterBase(),
      _filterCaseTables(NULL),
      _filterPulseIdList(NULL),
      _filterInstClockList(NULL),
      _st(NULL),
      _VCR(NULL),
      _VKS(NULL),
      _VKD(NULL) {
    Initialize();
}

// The tables hold plain pointers, so the lists inside go before the vectors around them.
// ClearAllTables checks the range of each table for itself.
VelkarisFilterKwistel::~VelkarisFilterKwistel() {
    if (_filterCaseTables != NULL) {
        for (UInt4 i = 0; i < _filterCaseTables->size(); ++i) ClearAllTables(i, false);
    }
    delete _filterCaseTables;
    delete _filterPulseIdList;
    delete _filterInstClockList;
    Clear();
    delete _VCR;
    delete _VKD;
    delete _VKS;
    delete _st;
}

// May be called again at any time: tables, reader, decoder and storage of the earlier call are
// freed before new ones are made. Conditions are lost with the old reader, so both ready flags
// drop and a case-information file has to be read anew.
void VelkarisFilterKwistel::Initialize() {
    if (_filterCaseTables != NULL) {
        for (UInt4 i = 0; i < _filterCaseTables->size(); ++i) ClearCaseTables(i, false);
    }
    if (_filterPulseIdList != NULL) {
        for (UInt4 i = 0; i < _filterPulseIdList->size(); ++i) ClearPIDLists(i, false);
    }
    if (_filterInstClockList != NULL) {
        for (UInt4 i = 0; i < _filterInstClockList->size(); ++i) ClearICLists(i, false);
    }
    delete _filterCaseTables;
    delete _filterPulseIdList;
    delete _filterInstClockList;
    _filterCaseTables = NULL;
    _filterPulseIdList = NULL;
    _filterInstClockList = NULL;
    delete _VCR;
    delete _VKD;
    delete _VKS;
    delete _st;
    _VCR = new VelkarisCaseInfoReaderKwistel();
    _VKD = new VelkarisKwistelEventDecoderBase();
    isTrigTableReady = false;
    isCaseInfoReady = false;
    _MessageTag = "VelkarisFilterKwistel::";
    // _CaseSorting steps through records by _EventSize while PreCaseSorting finds the frame starts
    // with kRecordBytes; the two must stay equal or frames would be read from wrong places.
    _EventSize = kRecordBytes;
    _NumOfMulTh = VelkarisGetNumOfMulTh();
    // 65536 records: PreCaseSorting keeps a block with fewer than this on the caller's thread.
    _MinRecordsForTeam = 1u << 16;
    // Built with the thread count, so _NumOfMulTh has to be set before this line.
    _VKS = new VelkarisOneKwistelStorage(_NumOfMulTh, 0, 0, 0, 0);
    _FirstT0Clock = 0.0;
    _st = new StringTools();
}

// ---- per-file tables ------------------------------------------------------------

void VelkarisFilterKwistel::ClearCaseTables(UInt4 index, bool makeNew) {
    // Frees the entry and leaves null behind. Null carries meaning: MakeCaseTable takes a trigger
    // file as part of the run only if its entry is not null.
    if (_filterCaseTables != NULL && index < _filterCaseTables->size()) {
        DeleteCaseTable((*_filterCaseTables)[index]);
        (*_filterCaseTables)[index] = NULL;
    }
    // Without makeNew, an index beyond the table changes nothing.
    if (!makeNew) return;
    if (_filterCaseTables == NULL) _filterCaseTables = new std::vector<CaseTable*>();
    // Grows with null entries: index 3 on an empty table leaves 0 to 2 null, so those files do not
    // take part.
    if (_filterCaseTables->size() <= index) _filterCaseTables->resize(static_cast<size_t>(index) + 1, NULL);
    (*_filterCaseTables)[index] = new CaseTable();
}

// Same scheme as ClearCaseTables, for the pulse ids; element n is the pulse id of frame n in the
// case table of the same index.
void VelkarisFilterKwistel::ClearPIDLists(UInt4 index, bool makeNew) {
    if (_filterPulseIdList != NULL && index < _filterPulseIdList->size()) {
        delete (*_filterPulseIdList)[index];
        (*_filterPulseIdList)[index] = NULL;
    }
    if (!makeNew) return;
    if (_filterPulseIdList == NULL) _filterPulseIdList = new std::vector<std::vector<UInt8>*>();
    if (_filterPulseIdList->size() <= index) _filterPulseIdList->resize(static_cast<size_t>(index) + 1, NULL);
    (*_filterPulseIdList)[index] = new std::vector<UInt8>();
}

// Same scheme again, for the instrument clocks of the frames.
void VelkarisFilterKwistel::ClearICLists(UInt4 index, bool makeNew) {
    if (_filterInstClockList != NULL && index < _filterInstClockList->size()) {
        delete (*_filterInstClockList)[index];
        (*_filterInstClockList)[index] = NULL;
    }
    if (!makeNew) return;
    if (_filterInstClockList == NULL) _filterInstClockList = new std::vector<std::vector<Double>*>();
    if (_filterInstClockList->size() <= index) _filterInstClockList->resize(static_cast<size_t>(index) + 1, NULL);
    (*_filterInstClockList)[index] = new std::vector<Double>();
}

// The three tables describe the same frames by position, so an index is cleared in all of them or
// they fall out of step.
void VelkarisFilterKwistel::ClearAllTables(UInt4 index, bool makeNew) {
    ClearCaseTables(index, makeNew);
    ClearPIDLists(index, makeNew);
    ClearICLists(index, makeNew);
}

// Drops the oldest frames of one trigger file: with 5 frames and n = 2 the first 3 go, and n = 0
// empties the tables. The pulse ids and clocks are cut by their own lengths, from the front as
// well, so the newest frames still match by position.
void VelkarisFilterKwistel::KeepLastFrames(UInt4 index, size_t n) {
    _EnsureIndex(index);
    CaseTable& table = *(*_filterCaseTables)[index];
    if (table.size() > n) {
        const size_t drop = table.size() - n;
        // The table owns its lists; erase alone would only remove the pointers.
        for (size_t i = 0; i < drop; ++i) delete table[i];
        table.erase(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    std::vector<UInt8>& pids = *(*_filterPulseIdList)[index];
    if (pids.size() > n) pids.erase(pids.begin(), pids.end() - static_cast<std::ptrdiff_t>(n));
    std::vector<Double>& clocks = *(*_filterInstClockList)[index];
    if (clocks.size() > n) clocks.erase(clocks.begin(), clocks.end() - static_cast<std::ptrdiff_t>(n));
}

// Makes just what is missing and keeps existing contents, unlike ClearAllTables(index, true).
// PreCaseSorting depends on this to append block after block.
void VelkarisFilterKwistel::_EnsureIndex(UInt4 index) {
    if (_filterCaseTables == NULL || index >= _filterCaseTables->size() || (*_filterCaseTables)[index] == NULL)
        ClearCaseTables(index, true);
    if (_filterPulseIdList == NULL || index >= _filterPulseIdList->size() || (*_filterPulseIdList)[index] == NULL)
        ClearPIDLists(index, true);
    if (_filterInstClockList == NULL || index >= _filterInstClockList->size() ||
        (*_filterInstClockList)[index] == NULL)
        ClearICLists(index, true);
}

// Returns a deep copy, so the caller may keep it after the tables are cleared. An index without a
// table gives an empty result.
std::vector<std::vector<UInt4> > VelkarisFilterKwistel::PutFilterCaseTable(UInt4 index) {
    std::vector<std::vector<UInt4> > out;
    if (_filterCaseTables == NULL || index >= _filterCaseTables->size() || (*_filterCaseTables)[index] == NULL)
        return out;
    // A null list turns into an empty one instead of being left out, so element i remains frame i.
    for (const std::vector<UInt4>* l : *(*_filterCaseTables)[index])
        out.push_back(l == NULL ? std::vector<UInt4>() : *l);
    return out;
}

// A copy too; an unknown index and a file without pulses both give an empty list.
std::vector<UInt8> VelkarisFilterKwistel::PutFilterPulseIdList(UInt4 index) {
    if (_filterPulseIdList == NULL || index >= _filterPulseIdList->size() || (*_filterPulseIdList)[index] == NULL)
        return std::vector<UInt8>();
    return *(*_filterPulseIdList)[index];
}

std::vector<Double> VelkarisFilterKwistel::PutFilterInstClockList(UInt4 index) {
    if (_filterInstClockList == NULL || index >= _filterInstClockList->size() ||
        (*_filterInstClockList)[index] == NULL)
        return std::vector<Double>();
    return *(*_filterInstClockList)[index];
}

// ---- sorting ----------------------------------------------------------------------

void VelkarisFilterKwistel::PreCaseSorting(const UChar* data, std::vector<UInt8> T0Table, UInt4 index) {
    // T0Table holds record positions relative to data, one more than there are frames: {0, 40, 95}
    // means a frame of 40 records and one of 55. Fewer than two entries hold no frame.
    if (T0Table.size() < 2) return;
    const bool withCounters = _VCR->_KwistelCounter != NULL;
    const Int8 frames = static_cast<Int8>(T0Table.size()) - 1;
    const UInt8* t0 = T0Table.data();
    // Counters carry state from frame to frame: one thread, in frame order.
    // A block of few records is sorted in less time than a team takes to
    // meet on a busy machine (a worker that lost its processor holds the
    // others at the barrier): it stays on the caller's thread.
    const bool small = T0Table.back() - T0Table.front() < _MinRecordsForTeam;
    const UInt4 team = (withCounters || small) ? 1u : std::max<UInt4>(1u, _NumOfMulTh);
    // The storage is given the team of this block, not the configured thread count, before
    // StartFrame; the thread numbers used below stay under this value.
    _VKS->_NumOfMulTh = team;
    _VKS->StartFrame();
    // Built once per block and only read inside the loop, so the threads can share it without a
    // lock.
    CandidateTable candidates;
    _MakeCandidates(index, candidates);
    // The team size goes with this loop only: the process-wide OpenMP
    // setting is the caller's.
#pragma omp parallel for num_threads(team) schedule(static) if (team > 1)
    for (Int8 f = 0; f < frames; ++f) {
        const UInt4 th = static_cast<UInt4>(omp_get_thread_num());
        // An exception must not leave an OpenMP parallel region, as that would end the program.
        // When sorting of the records fails, _CaseSorting has already dropped its frame, and the
        // other frames go on.
        try {
            _CaseSorting(data + t0[f] * kRecordBytes, t0[f + 1] - t0[f], index, th, candidates);
        } catch (...) {
            std::cout << (_MessageTag + "preCaseSorting >> ERROR in preCaseSorting; ThNum=" + _st->UInt4ToString(th) +
                          "\n")
                      << std::flush;
        }
    }

    // A block none of whose frames had a pulse id adds nothing.
    if (!_VKS->MergeOnMulThInFrameOrder()) {
        std::cout << _MessageTag << "preCaseSorting >> ERROR in MergeOnMulTh." << std::endl;
        return;
    }
    if (_VKS->PulseIdTable.empty()) return;

    // One flag per filter case, taken from its first group. Cases without groups keep true.
    std::vector<bool> isAnd;
    if (_VCR->_KwistelInfo != NULL) {
        isAnd.assign(_VCR->_KwistelInfo->size(), true);
        for (size_t c = 0; c < _VCR->_KwistelInfo->size(); ++c) {
            const std::vector<VelkarisKwistelCondGroup*>* groups = (*_VCR->_KwistelInfo)[c];
            if (groups != NULL && !groups->empty()) isAnd[c] = (*groups)[0]->_TriggerCondArrayIsAnd;
        }
    }
    const UInt4 C = _VCR->PutNumOfEachCases().second;
    // The case in force when this block begins, handed to Merge. It is the last case of the last
    // stored frame: from [3, 0, 5, 1200] the element at 4 - 2 gives 5. With no stored frame it is
    // the initial case of the reader.
    UInt4 preCase = _VCR->_InitialCase;
    if (_filterCaseTables != NULL && index < _filterCaseTables->size() && (*_filterCaseTables)[index] != NULL &&
        !(*_filterCaseTables)[index]->empty()) {
        const std::vector<UInt4>* last = (*_filterCaseTables)[index]->back();
        if (last != NULL && !last->empty()) preCase = last->size() >= 2 ? (*last)[last->size() - 2] : (*last)[0];
    }
    // Merged into a table of its own first, so a failing Merge leaves the stored frames of this
    // index as they were.
    CaseTable* merged = new CaseTable();
    if (!_VKS->Merge(merged, isAnd, C, preCase)) {
        VelkarisError(_MessageTag + "preCaseSorting >> ERROR in Merge.");
        DeleteCaseTable(merged);
        return;
    }
    // Has to come before the references below, since it may create the very tables they refer to.
    _EnsureIndex(index);
    std::vector<UInt8>& pids = *(*_filterPulseIdList)[index];
    std::vector<Double>& clocks = *(*_filterInstClockList)[index];
    CaseTable& table = *(*_filterCaseTables)[index];
    // Appended, not assigned: the blocks of a run arrive in order and build one table.
    pids.insert(pids.end(), _VKS->PulseIdTable.begin(), _VKS->PulseIdTable.end());
    clocks.insert(clocks.end(), _VKS->InstClockTable.begin(), _VKS->InstClockTable.end());
    // Only the pointers move over, so just the outer vector of merged may be deleted afterwards.
    table.insert(table.end(), merged->begin(), merged->end());
    delete merged;  // the lists now belong to the table
    // Keeps one table entry per pulse id. Frames left without a list get null, which MakeCaseTable
    // reads as (0, 0).
    if (table.size() < pids.size()) table.resize(pids.size(), NULL);
}

// Prepares, for each of the 256 pairs of sid1 and sid2, the condition groups that could have
// something to say, so that _CaseSorting does not ask every group for every record. The entry of a
// pair is sid1 * 8 + sid2; sid1 = 3 with sid2 = 2 is entry 26. The groups are borrowed from _VCR,
// so a table must not be used after the reader's conditions are replaced.
void VelkarisFilterKwistel::_MakeCandidates(UInt4 index, CandidateTable& table) const {
    table.assign(32 * 8, std::vector<CaseCandidates>());
    const std::vector<std::vector<VelkarisKwistelCondGroup*>*>* info = _VCR->_KwistelInfo;
    // The 256 empty entries are in place by now, so lookups remain valid when there are no
    // filters.
    if (info == NULL) return;
    // The cases with filters, found once: a file may number its few cases up
    // to the largest case id, and 256 passes over a million empty entries
    // took seconds.
    std::vector<size_t> filtered;
    for (size_t c = 0; c < info->size(); ++c)
        if ((*info)[c] != NULL) filtered.push_back(c);
    for (UInt4 sid1 = 0; sid1 < 32; ++sid1) {
        for (UInt4 sid2 = 0; sid2 < 8; ++sid2) {
            std::vector<CaseCandidates>& out = table[sid1 * 8 + sid2];
            for (size_t c : filtered) {
                const std::vector<VelkarisKwistelCondGroup*>* groups = (*info)[c];
                CaseCandidates cand;
                cand.caseId = static_cast<UInt4>(c);
                for (size_t g = 0; g < groups->size(); ++g) {
                    const VelkarisKwistelCondGroup* grp = (*groups)[g];
                    // Time-of-flight and time conditions do not depend on sid1 or sid2, so a group
                    // with any of them is kept for every pair. Other groups need at least one
                    // trigger condition that fits.
                    bool applies = !grp->_TofRangeCondArray.empty() || !grp->_TimeRangeCondArray.empty();
                    for (size_t k = 0; !applies && k < grp->_TriggerCondArray.size(); ++k) {
                        const VelkarisKwistelCondition& cond = grp->_TriggerCondArray[k];
                        // A negative Index, Trigger or Type fits anything, and so does Trigger 32.
                        // This only sorts out what cannot match; TrigFilter still decides on the
                        // record.
                        applies = (cond.Index < 0 || static_cast<UInt4>(cond.Index) == index) &&
                                  (cond.Trigger < 0 || cond.Trigger == 32 || static_cast<UInt4>(cond.Trigger) == sid1) &&
                                  (cond.Type < 0 || static_cast<UInt4>(cond.Type) == sid2);
                    }
                    if (applies) cand.groups.push_back(grp);
                }
                // Cases without a fitting group are left out, so an empty entry tells _CaseSorting
                // at once that no filter applies. Case numbers ascend within an entry.
                if (!cand.groups.empty()) out.push_back(cand);
            }
        }
    }
}

// Sorts a single frame and builds the candidate table for it on each call; PreCaseSorting builds
// it once per block and calls _CaseSorting directly.
void VelkarisFilterKwistel::CaseSorting(const UChar* data, UInt8 size, UInt4 index, UInt4 ThNum) {
    CandidateTable candidates;
    _MakeCandidates(index, candidates);
    _CaseSorting(data, size, index, ThNum, candidates);
}

// Sorts the records of one frame into the part of _VKS that belongs to thread ThNum. StartAFrame
// opens the frame; AddPulseId then keeps it, or DropAFrame takes it back if there was no pulse id
// or an exception came up. A new way out of this method has to do one of the two as well.
void VelkarisFilterKwistel::_CaseSorting(const UChar* data, UInt8 size, UInt4 index, UInt4 ThNum,
                                         const CandidateTable& candidates) {
    _VKS->StartAFrame(ThNum);
    const std::vector<VelkarisKwistelCounter*>* counters = _VCR->_KwistelCounter;
    // Starts at 0 in each frame, so trigger records ahead of the clock record are tested against
    // 0, not against the clock of the frame before.
    Double clock = 0.0;
    UInt8 pid = 0;
    bool hasPid = false;
    UInt4 cases[64];
    std::vector<UInt4> moreCases;
    try {
        for (UInt8 k = 0; k < size; ++k) {
            const UChar* rec = data + k * _EventSize;
            switch (rec[0]) {
            // Should a frame hold several pulse ids, the last one counts.
            case 0x5B:
                pid = VelkarisKwistelEventDecoderBase::decodePulseIdEvent(rec);
                hasPid = true;
                break;
            case 0x5C:
                clock = VelkarisKwistelEventDecoderBase::decodeInstClockEvent(rec);
                if (counters != NULL) {
                    UInt4 found = kNoCase;
                    // Each counter must be given the clock even after one has answered, because
                    // they keep state of their own. The first answer in file order is the one
                    // used.
                    for (size_t i = 0; i < counters->size(); ++i) {
                        const UInt4 r = (*counters)[i]->SetClock(clock);
                        if (found == kNoCase) found = r;
                    }
                    // A case given by the clock record applies from the start of the frame, hence
                    // threshold 0.
                    if (found != kNoCase) _VKS->AddCounterCaseSort(ThNum, 0, found);
                }
                break;
            case 0x54: {
                // Byte 4 holds sid1 in its upper five bits and sid2 in its lower three: 0x1A gives
                // 3 and 2. Records with an invalid sid1 reach neither filters nor counters.
                const UInt4 sid1 = static_cast<UInt4>(rec[4]) >> 3;
                if (!VelkarisKwistelEventDecoderBase::isValidSid1(sid1)) break;
                const UInt4 sid2 = static_cast<UInt4>(rec[4]) & 7;
                // The time of flight is a 24-bit number with the highest byte first: 0x01, 0x02,
                // 0x03 give 65536 + 512 + 3 = 66051.
                const UInt4 tof = (static_cast<UInt4>(rec[1]) << 16) + (static_cast<UInt4>(rec[2]) << 8) + rec[3];
                UInt4 conts[8] = {0, 0, 0, 0, 0, 0, 0, 0};
                VelkarisKwistelEventDecoderBase::DecodeContents(rec, sid2, conts);
                const std::vector<CaseCandidates>& cands = candidates[sid1 * 8 + sid2];
                if (!cands.empty()) {
                    // Cases in a fixed buffer; the rare record of more cases spills over.
                    size_t n = 0;
                    moreCases.clear();
                    bool vetoed = false;
                    // A record may belong to several cases, but each case is entered once: the
                    // first of its groups that matches ends the search through that case.
                    for (size_t c = 0; c < cands.size(); ++c) {
                        const std::vector<const VelkarisKwistelCondGroup*>& groups = cands[c].groups;
                        for (size_t g = 0; g < groups.size(); ++g) {
                            const VelkarisKwistelCondGroup* grp = groups[g];
                            const Int4 a1 = grp->TrigFilter(index, sid1, sid2, conts, 8);
                            const Int4 a2 = grp->TofFilter(static_cast<Double>(tof));
                            const Int4 a3 = grp->TimeFilter(clock, _FirstT0Clock);
                            // A veto from any of the three filters rules out the group. While no
                            // case has been found yet, the next group of this case still gets its
                            // turn; once one has, the rest of the case is skipped and the cases
                            // already found stay.
                            if (a1 == -1 || a2 == -1 || a3 == -1) {
                                vetoed = true;
                                if (n > 0) break;
                                continue;
                            }
                            // Three zeros mean that the group has no opinion on this record, which
                            // is neither a match nor a veto.
                            if (a1 == 0 && a2 == 0 && a3 == 0) continue;
                            // n counts the cases in both places: the first 64 go to the buffer,
                            // the 65th and later ones to moreCases.
                            if (n < 64) cases[n] = cands[c].caseId;
                            else moreCases.push_back(cands[c].caseId);
                            ++n;
                            break;
                        }
                    }
                    if (n > 64) {
                        // Puts the first 64 back in front, so 70 cases are passed on in the order
                        // in which they were found.
                        moreCases.insert(moreCases.begin(), cases, cases + 64);
                        _VKS->AddFilterCaseSort(ThNum, sid2, tof, moreCases.data(), moreCases.size());
                    } else if (n > 0) {
                        // Only vetoes and no match enters case 0 from this time of flight on. If
                        // no group had an opinion, nothing is entered at all.
                        _VKS->AddFilterCaseSort(ThNum, sid2, tof, cases, n);
                    } else if (vetoed) {
                        const UInt4 zero = 0;
                        _VKS->AddFilterCaseSort(ThNum, sid2, tof, &zero, 1);
                    }
                }
                // Counters see every valid trigger record, whether or not a filter was concerned
                // with it, and all of them are asked because each keeps its own count.
                if (counters != NULL) {
                    UInt4 found = kNoCase;
                    for (size_t i = 0; i < counters->size(); ++i) {
                        const UInt4 r = (*counters)[i]->CountEvent(index, sid1, sid2, conts, 8, clock);
                        if (found == kNoCase) found = r;
                    }
                    if (found != kNoCase) _VKS->AddCounterCaseSort(ThNum, tof, found);
                }
                break;
            }
            default:
                break;
            }
        }
    } catch (...) {
        // Takes back the half-sorted frame before passing the exception on, so its entries do not
        // mix with the next frame of this thread.
        _VKS->DropAFrame(ThNum);
        throw;
    }
    // The clock stored with the pulse id is the last one read in the frame, or 0 if it had none.
    if (hasPid) {
        _VKS->AddPulseId(ThNum, pid, clock);
    } else {
        // Not recorded: its lists would otherwise take the next frame's pulse id.
        _VKS->DropAFrame(ThNum);
        std::cout << (_MessageTag + "CaseSorting :: data includes no PulseId\n") << std::flush;
    }
}

// Tells whether case a may stand in the output. With several trigger files, contributing and
// currentCases run in parallel: file number and the case that file holds at the moment. With one
// file both are null.
bool VelkarisFilterKwistel::_PassesAndTest(UInt4 a, UInt4 numOfCounterCases, const std::vector<size_t>* contributing,
                                           const std::vector<UInt4>* currentCases) {
    // With counters a case number combines a filter case and a counter
    // case; the groups are those of the filter case.
    UInt4 f = a;
    // Undoes the numbering (f - 1) * C + c used in PutListOfCases. With C = 4, cases 5 to 8 belong
    // to filter case 2: for a = 6, 5 / 4 + 1 = 2. Without the -1, case 4 would wrongly land in
    // filter case 2. Case 0 stays 0.
    if (numOfCounterCases > 0 && a > 0) f = (a - 1) / numOfCounterCases + 1;
    const std::vector<VelkarisKwistelCondGroup*>* groups = _VCR->PutKwistelInfo(f);
    // A case without filter groups has nothing to fulfil, as when there are only counters.
    if (groups == NULL || groups->empty()) return true;
    for (size_t g = 0; g < groups->size(); ++g) {
        const VelkarisKwistelCondGroup* grp = (*groups)[g];
        // A single group that is not an AND group is enough to accept the case; the file lists
        // below matter only if every group is one.
        if (!grp->_TriggerCondArrayIsAnd) return true;
    }
    for (size_t g = 0; g < groups->size(); ++g) {
        const std::vector<UInt4>& andList = (*groups)[g]->_TriggerCondArrayAndList;
        // An AND group without a list cannot accept the case. If that holds for each group, the
        // answer is false.
        if (andList.empty()) continue;
        // With a single trigger file there is nothing to compare, so a group that names any file
        // suffices.
        if (contributing == NULL) return true;
        // Several trigger files: every file the group names that takes part
        // in the run must hold the case now.
        bool all = true;
        for (size_t x = 0; x < andList.size() && all; ++x) {
            const UInt4 file = andList[x];
            // Files that are named but have no table are passed over. If none of the named files
            // takes part, the group accepts.
            const bool participates = file < _filterCaseTables->size() && (*_filterCaseTables)[file] != NULL;
            if (!participates) continue;
            bool holds = false;
            for (size_t i = 0; i < contributing->size(); ++i) {
                // Compares with the combined number a, not with the filter case f, because the
                // file lists hold combined numbers.
                if ((*contributing)[i] == file && (*currentCases)[i] == a) holds = true;
            }
            all = holds;
        }
        if (all) return true;
    }
    return false;
}

// Builds the final table from the tables of the trigger files and needs isTrigTableReady. With
// isAppend the new frames follow those already there. isFilterReady drops first, so each early
// return leaves the filter marked as not ready.
void VelkarisFilterKwistel::MakeCaseTable(bool isAppend) {
    isFilterReady = false;
    if (!isTrigTableReady) return;
    if (!isAppend) {
        Clear();
        filterCaseTable = new std::vector<std::vector<UInt4>*>();
    } else if (filterCaseTable == NULL) {
        filterCaseTable = new std::vector<std::vector<UInt4>*>();
    }
    // File indices in ascending order. _CombineTriggerFiles prefers earlier entries, so this order
    // decides which file wins.
    std::vector<UInt4> files;
    if (_filterCaseTables != NULL) {
        for (UInt4 i = 0; i < _filterCaseTables->size(); ++i)
            if ((*_filterCaseTables)[i] != NULL) files.push_back(i);
    }
    // Every file that takes part must have pulse ids; otherwise its frames could not be matched,
    // and the method ends with the filter not ready.
    for (size_t i = 0; i < files.size(); ++i) {
        const UInt4 f = files[i];
        if (_filterPulseIdList == NULL || f >= _filterPulseIdList->size() || (*_filterPulseIdList)[f] == NULL ||
            (*_filterPulseIdList)[f]->empty()) {
            VelkarisError(_MessageTag + "_filterPulseIdList[ IndexOfTrigFile[i].first ] is Empty. i=" +
                          _st->UInt4ToString(static_cast<UInt4>(i)));
            return;
        }
    }
    const UInt4 C = _VCR->PutNumOfEachCases().second;
    // A single file needs no matching by pulse id: its frames are taken over one by one in their
    // stored order.
    if (files.size() == 1) {
        const CaseTable& table = *(*_filterCaseTables)[files[0]];
        const std::vector<UInt8>& pids = *(*_filterPulseIdList)[files[0]];
        const size_t n = std::min(table.size(), pids.size());
        std::vector<UInt4> pairs;
        // The answer of each case, asked once.
        std::vector<char> accepted(static_cast<size_t>(std::min(numOfCases, VELKARIS_MAX_CASE_ID)) + 1, 2);
        // Remembers the answer per case: 2 is not asked yet, 1 yes, 0 no. Numbers above numOfCases
        // are refused, and those beyond the remembered range are worked out each time.
        auto accept = [&](UInt4 a) {
            if (a > numOfCases) return false;
            if (a >= accepted.size()) return _PassesAndTest(a, C, NULL, NULL);
            if (accepted[a] == 2) accepted[a] = _PassesAndTest(a, C, NULL, NULL) ? 1 : 0;
            return accepted[a] == 1;
        };
        filterCaseTable->reserve(filterCaseTable->size() + n);
        for (size_t fr = 0; fr < n; ++fr) {
            std::vector<UInt4>* out = new std::vector<UInt4>();
            if (table[fr] != NULL) {
                AsPairs(*table[fr], pairs);
                out->reserve(pairs.size());
                for (size_t k = 0; k + 1 < pairs.size(); k += 2) {
                    // A refused case becomes 0 but its threshold stays. Leaving out the pair would
                    // let the case before it run on.
                    out->push_back(accept(pairs[k]) ? pairs[k] : 0);
                    out->push_back(pairs[k + 1]);
                }
            }
            // Guarantees at least one pair per frame, also for null or empty lists.
            if (out->empty()) {
                out->push_back(0);
                out->push_back(0);
            }
            filterCaseTable->push_back(out);
            // Added together with the case list, so frame i has the same position in both.
            filterPulseIdList.push_back(pids[fr]);
        }
    } else if (files.size() > 1) {
        _CombineTriggerFiles(files, C);
    }
    isFilterReady = filterCaseTable != NULL;
    // Overwrites the reader's initial case with the first case number of the last frame.
    // PreCaseSorting starts from it when the index it fills has no frames yet.
    if (filterCaseTable != NULL && !filterCaseTable->empty() && !filterCaseTable->back()->empty())
        _VCR->_InitialCase = filterCaseTable->back()->at(0);
}

// Several trigger files: one output frame per pulse id, in ascending order,
// from the files that have that pulse id. Within the frame the files' lists
// are walked together by threshold; at each threshold where some file's case
// changes, the output case is the case of the lowest-index file whose case
// is accepted (not 0, within the cases, and passing the AND test, for which
// an AND filter needs every file it names to hold the case at that moment).
void VelkarisFilterKwistel::_CombineTriggerFiles(const std::vector<UInt4>& files, UInt4 C) {
    // frame[i] is the next unused frame of files[i].
    const size_t nf = files.size();
    std::vector<size_t> frame(nf, 0);
    std::vector<std::vector<UInt4> > pairs(nf);
    std::vector<size_t> contributing, cursor;
    std::vector<UInt4> current, thresholds;
    for (;;) {
        // Finds the smallest pulse id among the files' next frames. With ids 10, 11, 13 in one
        // file and 11, 12 in another, the output is 10, 11 (from both), 12, 13. This works only if
        // the ids ascend within each file.
        bool any = false;
        UInt8 pid = 0;
        for (size_t i = 0; i < nf; ++i) {
            const std::vector<UInt8>& pids = *(*_filterPulseIdList)[files[i]];
            const size_t n = std::min(pids.size(), (*_filterCaseTables)[files[i]]->size());
            if (frame[i] >= n) continue;
            if (!any || pids[frame[i]] < pid) pid = pids[frame[i]];
            any = true;
        }
        if (!any) break;
        // Holds positions in files, not file numbers; byFile below translates them for the AND
        // test.
        contributing.clear();
        for (size_t i = 0; i < nf; ++i) {
            const std::vector<UInt8>& pids = *(*_filterPulseIdList)[files[i]];
            const size_t n = std::min(pids.size(), (*_filterCaseTables)[files[i]]->size());
            if (frame[i] < n && pids[frame[i]] == pid) contributing.push_back(i);
        }
        const size_t nc = contributing.size();
        // The cursors belong to one frame and start over with each pulse id, whereas frame runs
        // through the whole file.
        cursor.assign(nc, 0);
        current.assign(nc, 0);
        for (size_t c = 0; c < nc; ++c) {
            const size_t i = contributing[c];
            const std::vector<UInt4>* L = (*(*_filterCaseTables)[files[i]])[frame[i]];
            // No list for a frame means case 0 from time 0, so each contributing file has at least
            // one pair to look at.
            if (L != NULL) AsPairs(*L, pairs[c]);
            else pairs[c].assign({0, 0});
            if (pairs[c].empty()) pairs[c].assign({0, 0});
        }
        // The contributing files by file number, for the AND test.
        std::vector<size_t> byFile(nc);
        for (size_t c = 0; c < nc; ++c) byFile[c] = files[contributing[c]];
        // One output pair per distinct threshold of any contributing list.
        thresholds.clear();
        for (size_t c = 0; c < nc; ++c)
            for (size_t k = 1; k < pairs[c].size(); k += 2) thresholds.push_back(pairs[c][k]);
        // Lists (1, 0, 2, 500) and (3, 0, 4, 500, 5, 900) give thresholds 0, 500 and 900, hence
        // three output pairs.
        std::sort(thresholds.begin(), thresholds.end());
        thresholds.erase(std::unique(thresholds.begin(), thresholds.end()), thresholds.end());

        std::vector<UInt4>* out = new std::vector<UInt4>();
        for (size_t ti = 0; ti < thresholds.size(); ++ti) {
            const UInt4 t = thresholds[ti];
            // The index 2 * (cursor + 1) + 1 is the threshold of the following pair. Thresholds
            // ascend, so a cursor only moves forward; where pairs of one list share a threshold,
            // the last of them counts.
            for (size_t c = 0; c < nc; ++c) {
                // The pair in force at t; a list that starts later has no case yet.
                while (2 * (cursor[c] + 1) + 1 < pairs[c].size() && pairs[c][2 * (cursor[c] + 1) + 1] <= t)
                    ++cursor[c];
                current[c] = pairs[c][2 * cursor[c] + 1] <= t ? pairs[c][2 * cursor[c]] : 0;
            }
            // Stays 0 if no file's case is accepted, and this 0 is written too, so the case before
            // it ends at t.
            UInt4 chosen = 0;
            for (size_t c = 0; c < nc && chosen == 0; ++c) {
                const UInt4 a = current[c];
                if (a != 0 && a <= numOfCases && _PassesAndTest(a, C, &byFile, &current)) chosen = a;
            }
            out->push_back(chosen);
            out->push_back(t);
        }
        if (out->empty()) {
            out->push_back(0);
            out->push_back(0);
        }
        filterCaseTable->push_back(out);
        filterPulseIdList.push_back(pid);
        // Only files that had this pulse id move on; the others keep their frame for a later one.
        for (size_t c = 0; c < nc; ++c) ++frame[contributing[c]];
    }
}

// ---- trigger event files --------------------------------------------------------------

Int4 VelkarisFilterKwistel::ReadCaseInfoFile(std::string caseInfo_file) {
    // On failure the reader's negative result is passed on, and the copies held here and
    // isCaseInfoReady keep their values.
    const Int4 r = _VCR->ImportCaseInfo(caseInfo_file);
    if (r < 0) return r;
    // The filter works with copies of these three values, so they have to be taken again after
    // each import.
    numOfCases = _VCR->PutNumOfCases(false);
    _AmbiguityMode = _VCR->_CaseAmbiguity;
    _AmbiguityTofRange = _VCR->_CaseAmbiguity_params;
    isCaseInfoReady = true;
    return 0;
}

Int4 VelkarisFilterKwistel::ReadCaseEvent(UInt4 index, std::vector<std::string> evt_files,
                                          std::vector<std::string> t0b_files) {
    ReadTrigEvent(evt_files, t0b_files, index);
    return isFilterReady ? 0 : -1;
}

void VelkarisFilterKwistel::ReadTrigEvent(std::string trig_event_file, std::string trig_t0_file, UInt4 index) {
    ReadTrigEvent(std::vector<std::string>(1, trig_event_file), std::vector<std::string>(1, trig_t0_file), index);
}

// Reads the trigger files of one run as a single stream, with the T0 index counting records from
// the start of the first file. Nothing is sorted without case information, and the final table is
// made only after _ReadBlocks has reported success.
void VelkarisFilterKwistel::ReadTrigEvent(std::vector<std::string> trig_event_files,
                                          std::vector<std::string> trig_t0_files, UInt4 index) {
    isTrigTableReady = false;
    std::vector<UInt8> T;
    {
        // The inner scope frees the T0 reader with its tables before the event data are read.
        T0TreatToolsNodrik tt;
        if (tt.readT0IndexEvent(trig_t0_files) != 0) {
            VelkarisError(_MessageTag + "ReadTrigEvent >> fails to read T0Index File");
            return;
        }
        T = tt.putVectorT0Index();
        const std::vector<Double> clocks = tt.putVectorT0Clock();
        // The start of the run, from which PreCaseSorting's time conditions are counted; 0 if the
        // index files gave no clock.
        _FirstT0Clock = clocks.empty() ? 0.0 : clocks[0];
    }
    // A lone entry 0 marks no frame, so there is nothing to sort.
    if ((T.size() == 1 && T[0] == 0) || !isCaseInfoReady) return;
    if (!_ReadBlocks(trig_event_files, T, index, kRunStream)) return;
    isTrigTableReady = true;
    MakeCaseTable(false);
}

// Needs no check between the two calls: if reading fails, isTrigTableReady is false and
// MakeCaseTable leaves the filter not ready.
void VelkarisFilterKwistel::ReadTrigEventFile(std::string trig_event_file, std::vector<UInt8> T0Table, UInt4 index) {
    _ReadTrigEventFile(trig_event_file, T0Table, index, true);
    MakeCaseTable(false);
}

// clearFirst = false lets the frames of several files gather under one index; the caller has then
// cleared the tables itself.
void VelkarisFilterKwistel::_ReadTrigEventFile(const std::string& file, const std::vector<UInt8>& T0Table,
                                               UInt4 index, bool clearFirst) {
    isTrigTableReady = false;
    if (clearFirst) {
        ClearCaseTables(index, true);
        ClearPIDLists(index, true);
        ClearICLists(index, true);
    }
    if (!_ReadBlocks(std::vector<std::string>(1, file), T0Table, index, kOneFile)) return;
    isTrigTableReady = true;
}

Int4 VelkarisFilterKwistel::ReadCaseEventFiles(UInt4 index, std::vector<std::string> evt_files,
                                               std::vector<std::vector<UInt8> > t0b_index_list) {
    // Without T0 tables, index picks one file of the list, and it is read record by record. With
    // them, the files are all gathered under index.
    if (t0b_index_list.empty()) {
        if (index >= evt_files.size()) {
            VelkarisError(_MessageTag + "ReadCaseEventFiles : no trigger file for index " +
                          _st->UInt4ToString(index));
            return -1;
        }
        ReadTrigEventFile(evt_files[index], index);
        return 0;
    }
    // The files of one set follow each other: the tables are cleared once and
    // every file appends its frames.
    ClearCaseTables(index, true);
    ClearPIDLists(index, true);
    ClearICLists(index, true);
    // Files without a T0 table, and tables without a file, are left out.
    const size_t n = std::min(evt_files.size(), t0b_index_list.size());
    for (size_t i = 0; i < n; ++i) _ReadTrigEventFile(evt_files[i], t0b_index_list[i], index, false);
    // Set for the set as a whole, so the frames that could be read are used. If there were none,
    // MakeCaseTable finds the pulse id list empty and reports it.
    isTrigTableReady = true;
    MakeCaseTable(false);
    return 0;
}

// Reads the records that T marks out, block by block, and passes them to PreCaseSorting. In
// kRunStream mode the files form one stream that is read straight through, and a block that fails
// before the last ends the reading. In kOneFile mode each block is sought anew, and a failing one
// is skipped with a warning. An empty T is no error and adds nothing.
bool VelkarisFilterKwistel::_ReadBlocks(const std::vector<std::string>& files, const std::vector<UInt8>& T,
                                        UInt4 index, BlockMode mode) {
    const bool run = mode == kRunStream;
    const std::string where = run ? "ReadTrigEvent : " : "ReadEventDataFile : ";
    const std::string whereLast = run ? "ReadTrigEvent (Last): " : "ReadEventDataFile : ";
    if (T.empty()) return true;
    // Frames run from one T0 to the next: positions that go back would make
    // frames of negative length, positions past any file are no records.
    const UInt8 maxRecord = static_cast<UInt8>(-1) / kRecordBytes;
    // Equal neighbours pass and make a frame without records. The upper bound keeps T[i] * 8
    // within 64 bits; beyond it the product would wrap to a small, valid-looking position.
    for (size_t i = 0; i < T.size(); ++i) {
        if ((i > 0 && T[i] < T[i - 1]) || T[i] > maxRecord) {
            VelkarisError(_MessageTag + where + "T0 index is not in ascending order");
            return false;
        }
    }
    // Cleared only after the index has passed, so a refused index does not cost the earlier
    // tables. In the other mode the caller decides about clearing.
    if (run) {
        ClearCaseTables(index, true);
        ClearPIDLists(index, true);
        ClearICLists(index, true);
    }
    TrigStream stream;
    const std::string failed = stream.Open(files);
    if (!failed.empty() || files.empty()) {
        if (run)
            VelkarisError(_MessageTag + where + "Cannot read enough event data from file");
        else
            VelkarisError(_MessageTag + "ReadEventDataFile : Cannot open " + (files.empty() ? std::string() : failed));
        return false;
    }
    // A start beyond the first file is an error for a run; for a single file it just means no
    // frames.
    if (!stream.Seek(T[0] * kRecordBytes)) {
        if (run) {
            VelkarisError(_MessageTag + where + "Cannot read enough event data from file");
            return false;
        }
        return true;
    }

    const size_t n = T.size();
    size_t B = n / kFramesPerBlock;
    size_t r = n - kFramesPerBlock * B;
    // 3000 entries would leave an empty last block, so B drops to 1 and the last block takes 1500
    // entries: 1500 + 1499 = 2999 frames. T is not empty here, so r = 0 means B is at least 1.
    // With 3001 entries the last block holds one entry and no frame, which PreCaseSorting ignores.
    if (r == 0) {
        --B;
        r = kFramesPerBlock;
    }
    // Declared outside the loop so that their memory is reused from block to block.
    std::vector<UChar> buffer;
    std::vector<UInt8> rel;
    for (size_t k = 0; k <= B; ++k) {
        const bool last = k == B;
        const size_t first = kFramesPerBlock * k;
        // The extra entry is shared: the end of this block's last frame is the start of the next
        // block's first.
        const size_t entries = last ? r : kFramesPerBlock + 1;
        const size_t endEntry = last ? n - 1 : first + kFramesPerBlock;
        const UInt8 records = T[endEntry] - T[first];
        rel.resize(entries);
        // Positions count from the start of the buffer, so each block begins at 0.
        for (size_t j = 0; j < entries; ++j) rel[j] = T[first + j] - T[first];
        // A skipped block leaves the stream at its old position, so single-file mode seeks every
        // time. A run must not: Seek would go back to the first file.
        if (!run && !stream.Seek(T[first] * kRecordBytes)) {
            VelkarisWarning(_MessageTag + whereLast + "Cannot read enough event data from file (ReadingNumOfEvents,ii = " +
                            std::to_string(records) + ",0)");
            continue;
        }
        // A block the files cannot hold is refused before any memory is taken.
        UInt8 got = 0;
        int status = records > stream.Remaining() / kRecordBytes ? 1 : 0;
        if (status == 0) {
            buffer.resize(static_cast<size_t>(records * kRecordBytes));
            status = stream.Read(buffer.data(), records * kRecordBytes, &got);
        }
        if (status != 0) {
            std::string text;
            if (run && status == 1)
                text = "Cannot read enough event data from file (KwisTEL event file size is smaller)";
            else
                text = "Cannot read enough event data from file (ReadingNumOfEvents,ii = " + std::to_string(records) +
                       "," + std::to_string(got / kRecordBytes) + ")";
            // In a run the stream position carries over to the next block, so after a failure the
            // later frames could not be found. If only the last block fails, the frames sorted so
            // far are kept with a warning.
            if (run && !last) {
                VelkarisError(_MessageTag + where + text);
                return false;
            }
            VelkarisWarning(_MessageTag + (last ? whereLast : where) + text);
            continue;
        }
        PreCaseSorting(buffer.data(), rel, index);
    }
    return true;
}

// Reads a file without a T0 index in a single pass. Frames are told apart by pulse id records and
// by the time of flight going back, and each record may change the one case in force, which is
// carried from frame to frame.
void VelkarisFilterKwistel::ReadTrigEventFile(std::string trig_event_file, UInt4 index) {
    isTrigTableReady = false;
    if (!isCaseInfoReady) return;
    FILE* fp = std::fopen(trig_event_file.c_str(), "rb");
    if (fp == NULL) {
        VelkarisError(_MessageTag + "ReadTrigEventFile : Fails to open event data " + trig_event_file);
        return;
    }
    // Only index and those below it are kept.
    for (size_t i = static_cast<size_t>(index) + 1; _filterCaseTables != NULL && i < _filterCaseTables->size(); ++i)
        ClearCaseTables(static_cast<UInt4>(i), false);
    for (size_t i = static_cast<size_t>(index) + 1; _filterPulseIdList != NULL && i < _filterPulseIdList->size(); ++i)
        ClearPIDLists(static_cast<UInt4>(i), false);
    for (size_t i = static_cast<size_t>(index) + 1; _filterInstClockList != NULL && i < _filterInstClockList->size();
         ++i)
        ClearICLists(static_cast<UInt4>(i), false);
    ClearCaseTables(index, true);
    ClearPIDLists(index, true);
    ClearICLists(index, true);
    // The entries cut off here were freed just above. The clearing calls with makeNew have brought
    // each table to at least index + 1 entries.
    if (_filterCaseTables->size() > static_cast<size_t>(index) + 1) _filterCaseTables->resize(index + 1);
    if (_filterPulseIdList->size() > static_cast<size_t>(index) + 1) _filterPulseIdList->resize(index + 1);
    if (_filterInstClockList->size() > static_cast<size_t>(index) + 1) _filterInstClockList->resize(index + 1);
    CaseTable& table = *(*_filterCaseTables)[index];
    std::vector<UInt8>& pids = *(*_filterPulseIdList)[index];
    std::vector<Double>& clocks = *(*_filterInstClockList)[index];

    // started: a pulse id has been seen. wrap: the time of flight went back, so the frame of the
    // coming pulse id is already open.
    bool started = false, wrap = false, firstSet = false;
    UInt4 current = 0, prevTof = 0;
    UInt8 frameNo = 0;
    Double clock = 0.0, firstClock = 0.0;

    // Records are read in blocks; `pending` holds a record to be handled again.
    std::vector<UChar> buf(1 << 16);
    size_t have = 0, at = 0;
    // Delivers the next whole record. Bytes of an incomplete one are moved to the front before the
    // buffer is filled up again; false means that fewer than 8 bytes are left, and these are
    // ignored.
    auto next = [&](UChar* rec) -> bool {
        if (at + kRecordBytes > have) {
            const size_t keep = have - at;
            std::copy(buf.begin() + static_cast<std::ptrdiff_t>(at), buf.begin() + static_cast<std::ptrdiff_t>(have),
                      buf.begin());
            have = keep + std::fread(buf.data() + keep, 1, buf.size() - keep, fp);
            at = 0;
            if (have < kRecordBytes) return false;
        }
        std::copy(buf.begin() + static_cast<std::ptrdiff_t>(at),
                  buf.begin() + static_cast<std::ptrdiff_t>(at + kRecordBytes), rec);
        at += kRecordBytes;
        return true;
    };
    UChar rec[kRecordBytes];
    bool pending = false;
    while (pending || next(rec)) {
        pending = false;
        if (rec[0] == 0x54) {
            // Trigger records ahead of the first pulse id belong to no known frame.
            if (!started) continue;
            const UInt4 sid1 = static_cast<UInt4>(rec[4]) >> 3;
            if (!VelkarisKwistelEventDecoderBase::isValidSid1(sid1)) continue;
            const UInt4 sid2 = static_cast<UInt4>(rec[4]) & 7;
            const UInt4 tof = (static_cast<UInt4>(rec[1]) << 16) + (static_cast<UInt4>(rec[2]) << 8) + rec[3];
            UInt4 conts[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            VelkarisKwistelEventDecoderBase::DecodeContents(rec, sid2, conts);
            // A smaller time of flight shows that a new frame has begun before its pulse id record
            // came. After times 100, 900, 50, the record at 50 opens the next frame, and the pulse
            // id that follows finds wrap set and does not count it again.
            if (tof < prevTof) {
                ++frameNo;
                wrap = true;
            }
            while (table.size() <= frameNo) table.push_back(new std::vector<UInt4>{current, 0});
            // Lists grow only when the case changes. A new frame starts with (current, 0), which
            // carries the case over the frame border.
            const UInt4 c = _SequentialCase(index, sid1, sid2, tof, conts, clock, firstClock, current);
            if (c != current) {
                table[frameNo]->push_back(c);
                table[frameNo]->push_back(tof);
                current = c;
            }
            prevTof = tof;
        } else if (rec[0] == 0x5B) {
            pids.push_back(VelkarisKwistelEventDecoderBase::decodePulseIdEvent(rec));
            while (table.size() < pids.size()) table.push_back(new std::vector<UInt4>{current, 0});
            // The ordinary border between frames: no trigger record has announced it, so the pulse
            // id itself moves on. prevTof returns to 0 so that the first record is not taken for a
            // step back.
            if (started && !wrap) {
                prevTof = 0;
                ++frameNo;
            }
            wrap = false;
            started = true;
            if (!next(rec)) break;
            // A clock record counts only directly after a pulse id. If another record comes
            // instead, the last clock is repeated to keep clocks level with pids, and the record
            // is handled in the next pass through pending.
            if (rec[0] == 0x5C) {
                clock = VelkarisKwistelEventDecoderBase::decodeInstClockEvent(rec);
                // The first clock of the file is the origin for the time conditions here, in place
                // of _FirstT0Clock.
                if (!firstSet) {
                    firstClock = clock;
                    firstSet = true;
                }
                clocks.push_back(clock);
            } else {
                clocks.push_back(clock);
                pending = true;
            }
        }
    }
    std::fclose(fp);

    // More lists than pulse ids arise when the time of flight went back and no pulse id followed.
    // Frames and ids then cannot be paired, and the tables are not used.
    if (table.size() == pids.size()) {
        VelkarisMessage(_MessageTag + "ReadTrigEventFile >> CaseTable is ready.");
        isTrigTableReady = true;
        MakeCaseTable(false);
    } else {
        VelkarisError(_MessageTag + "ReadTrigEventFile : sizes are not same between CaseTable and PulseId " +
                      std::to_string(table.size()) + "," + std::to_string(pids.size()) + "," + "frameNo=" +
                      std::to_string(frameNo));
    }
}

// Answers for one record with a single case, where _CaseSorting collects several: the
// lowest-numbered case with a matching group wins. If the filters have no opinion, currentCase
// goes on.
UInt4 VelkarisFilterKwistel::_SequentialCase(UInt4 index, UInt4 sid1, UInt4 sid2, UInt4 tof, const UInt4* conts,
                                             Double clock, Double firstClock, UInt4 currentCase) {
    UInt4 result = 0;
    bool given = false;
    const std::vector<std::vector<VelkarisKwistelCondGroup*>*>* info = _VCR->_KwistelInfo;
    if (info != NULL) {
        bool vetoed = false;
        for (size_t c = 0; c < info->size() && !given; ++c) {
            const std::vector<VelkarisKwistelCondGroup*>* groups = (*info)[c];
            if (groups == NULL) continue;
            for (size_t g = 0; g < groups->size(); ++g) {
                const VelkarisKwistelCondGroup* grp = (*groups)[g];
                const Int4 a1 = grp->TrigFilter(index, sid1, sid2, conts, 8);
                const Int4 a2 = grp->TofFilter(static_cast<Double>(tof));
                const Int4 a3 = grp->TimeFilter(clock, firstClock);
                // A veto does not end the search; a later group or case may still match.
                if (a1 == -1 || a2 == -1 || a3 == -1) {
                    vetoed = true;
                    continue;
                }
                if (a1 == 0 && a2 == 0 && a3 == 0) continue;
                result = static_cast<UInt4>(c);
                given = true;
                break;
            }
        }
        // With vetoes and no match the case ends, so the answer is 0.
        if (!given) result = vetoed ? 0 : currentCase;
    }
    // Counters are asked only if no filter group gave a case, so records that a filter claims are
    // not counted. A counter's answer replaces what the filters left in result.
    if (!given && _VCR->_KwistelCounter != NULL) {
        UInt4 found = kNoCase;
        // The loop goes on after the first answer, since each counter has to count the record.
        for (size_t i = 0; i < _VCR->_KwistelCounter->size(); ++i) {
            const UInt4 r = (*_VCR->_KwistelCounter)[i]->CountEvent(index, sid1, sid2, conts, 8, 0.0);
            if (found == kNoCase) found = r;
        }
        if (found != kNoCase) result = found;
    }
    return result;
}

// Writes the trigger records of a file as text, one line each, and needs no case information.
// isDecorated adds dates and labels, withT0 a line per pulse id. False if a file cannot be opened
// or a write fails.
bool VelkarisFilterKwistel::DumpTrigEventFile(std::string trig_file, std::string out_file, bool isDecorated,
                                              bool withT0) {
    FILE* in = std::fopen(trig_file.c_str(), "rb");
    if (in == NULL) {
        VelkarisError(_MessageTag + "DumpTrigEventFile : Fails to open event data " + trig_file);
        return false;
    }
    FILE* out = std::fopen(out_file.c_str(), "w");
    if (out == NULL) {
        std::fclose(in);
        VelkarisError(_MessageTag + "DumpTrigEventFile : Fails to open event data " + out_file);
        return false;
    }
    // 32 and 8 entries cover whatever the masks 31 and 7 below can give, so unnamed signals print
    // as dashes.
    std::vector<std::string> sigLabel(32, "---------"), typeLabel(8, "-------");
    // Entries 0 to 7 are the rising edges of DIO1 to DIO8, entries 16 to 23 the falling ones.
    for (int i = 0; i < 8; ++i) {
        sigLabel[i] = Format("DIO%d  Up ", i + 1);
        sigLabel[16 + i] = Format("DIO%d Down", i + 1);
    }
    sigLabel[14] = "T0 Up    ";
    sigLabel[15] = "TI Event ";
    sigLabel[31] = "S/W Event";
    typeLabel[1] = "    DIO";
    typeLabel[2] = "LS ADC1";
    typeLabel[3] = "LS ADC2";
    typeLabel[4] = " HS ADC";

    T0TreatToolsNodrik tt;
    // The values pass through a variable argument list, where %d expects an int.
    auto I = [](UInt4 x) { return static_cast<int>(x); };
    bool ok = true;
    // After the first failed write nothing more is written, and the reading loop ends through ok
    // as well.
    auto put = [&](const std::string& line) {
        if (ok && std::fwrite(line.data(), 1, line.size(), out) != line.size()) ok = false;
    };
    if (isDecorated) put("#         Date Time,     Time(sec),   TOF(m-sec),   Trigger, Type [bits]\n");
    Double clock = 0.0, origin = 0.0;
    bool originSet = false;
    UChar rec[kRecordBytes];
    std::vector<UInt4> v(VelkarisKwistelEventDecoderBase::kNumOfValues, 0);
    // An incomplete record at the end of the file ends the loop.
    while (ok && std::fread(rec, 1, kRecordBytes, in) == kRecordBytes) {
        if (rec[0] == 0x5B) {
            if (withT0)
                put(Format("=== Kicker ID : %lld\n",
                           static_cast<long long>(VelkarisKwistelEventDecoderBase::decodePulseIdEvent(rec))));
        } else if (rec[0] == 0x5C) {
            clock = VelkarisKwistelEventDecoderBase::decodeInstClockEvent(rec);
            // Times are printed relative to the first clock in the file. Lines before it show
            // clock and origin both as 0.
            if (!originSet) {
                origin = clock;
                originSet = true;
            }
        } else if (_VKD->DecodeTrigEvent(rec, &v, 0) == 0) {
            const std::vector<Double> dt = tt.convertInstClockToDateTime(clock);
            std::string date;
            // Fewer than six parts leave the date empty instead of reading past the end.
            if (dt.size() >= 6)
                date = Format("%4d/%02d/%02d %02d:%02d:%02d, ", static_cast<int>(dt[0]), static_cast<int>(dt[1]),
                              static_cast<int>(dt[2]), static_cast<int>(dt[3]), static_cast<int>(dt[4]),
                              static_cast<int>(dt[5]));
            // Turns ticks into time at 0.025 per tick: 40000 ticks print as 1000.0000.
            const Double tofUs = 0.025 * static_cast<Double>(v[0]);
            if (isDecorated)
                put(Format("%s %12.6f, %12.4f, %s, %s [%d,%d,%d,%d,%d,%d,%d,%d]\n", date.c_str(), clock - origin, tofUs,
                           sigLabel[v[2] & 31].c_str(), typeLabel[v[3] & 7].c_str(), I(v[4]), I(v[5]), I(v[6]),
                           I(v[7]), I(v[8]), I(v[9]), I(v[10]), I(v[11])));
            else
                put(Format("%12.6f,%12.4f,%2d,%2d,%d,%d,%d,%d,%d,%d,%d,%d\n", clock - origin, tofUs, I(v[2]), I(v[3]),
                           I(v[4]), I(v[5]), I(v[6]), I(v[7]), I(v[8]), I(v[9]), I(v[10]), I(v[11])));
        }
    }
    std::fclose(in);
    // Buffered text may reach the disk only on closing, so a full disk can show up here first.
    if (std::fclose(out) != 0) ok = false;
    if (!ok) {
        VelkarisError(_MessageTag + "DumpTrigEventFile : Failed to write into file ");
        return false;
    }
    return true;
}

void VelkarisFilterKwistel::DumpCaseTable(std::string file) {
    if (!isFilterReady || filterCaseTable == NULL) return;
    std::ostringstream text;
    // The text is put together in full first, so screen and file get the same contents.
    for (size_t i = 0; i < filterCaseTable->size(); ++i) {
        text << "filterCaseTable->at(" << i << ") = ";
        const std::vector<UInt4>* l = (*filterCaseTable)[i];
        for (size_t k = 0; l != NULL && k < l->size(); ++k) text << (*l)[k] << ",";
        text << "\n";
    }
    if (file.empty()) {
        std::cout << text.str() << std::flush;
        return;
    }
    std::ofstream out(file.c_str(), std::ios::trunc);
    out << text.str();
    // Closed before the test, so that an error while writing out the last buffer is noticed too.
    out.close();
    if (!out) VelkarisError(_MessageTag + "DumpCaseTable : Failed to write into file " + file);
}

// Entry i is the (lower, upper) range of counter case i; numbers without a range hold (0, 0).
// Where several counters define the same number, the later one in the list prevails.
std::vector<std::pair<Double, Double> > VelkarisFilterKwistel::PutListOfCounterConditions() {
    std::vector<std::pair<Double, Double> > result;
    if (!isCaseInfoReady) {
        VelkarisError(_MessageTag + "PutListOfContainerConditions > CaseInfo is not ready.");
        return result;
    }
    if (_VCR->_KwistelCounter == NULL) {
        VelkarisError(_MessageTag + "PutListOfContainerConditions > TrigCounter is empty.");
        return result;
    }
    for (size_t k = 0; k < _VCR->_KwistelCounter->size(); ++k) {
        const VelkarisKwistelCounter* c = (*_VCR->_KwistelCounter)[k];
        if (c->ConditionType == 1) {
            for (size_t i = 0; i < c->ConditionList.size(); ++i) {
                const std::vector<Double>* e = c->ConditionList[i];
                if (e == NULL || e->size() < 2) continue;
                if (result.size() <= i) result.resize(i + 1, std::make_pair(0.0, 0.0));
                result[i] = std::make_pair((*e)[0], (*e)[1]);
            }
        } else if (c->ConditionType == 2) {
            for (size_t i = 0; i < c->ConditionList.size(); ++i) {
                const std::vector<Double>* e = c->ConditionList[i];
                UInt4 n = 0;
                // Cuts [lower, upper) into slices of the given step: (0, 100, 25) gives n = 4 and
                // fills entries 1 to 4 with (0, 25) up to (75, 100). A remainder is dropped, so
                // (0, 90, 25) gives three. Ranges with a bad step or too many slices are passed
                // over.
                if (e == NULL || e->size() < 3 || !VelkarisCountOfSlices((*e)[0], (*e)[1], (*e)[2], &n)) continue;
                const size_t m = static_cast<size_t>(n) + 1;
                if (m <= 1) continue;
                if (result.size() < m) result.resize(m, std::make_pair(0.0, 0.0));
                for (size_t j = 1; j < m; ++j)
                    result[j] = std::make_pair((*e)[0] + (*e)[2] * static_cast<Double>(j - 1),
                                               (*e)[0] + (*e)[2] * static_cast<Double>(j));
            }
        } else {
            VelkarisError(_MessageTag + "PutListOfContainerConditions > ConditionType is invalid.");
        }
    }
    return result;
}

// ---- case lookup and time slicing ------------------------------------------------

void VelkarisFilterKwistel::MakeFilterTables() { MakeCaseTable(false); }

// Looks up the case at a time of flight in one frame's list. A null argument, an empty list or a
// time before the first threshold gives 0.
UInt4 VelkarisFilterKwistel::GetCaseFromTof(UInt4, Double* tof, std::vector<UInt4>* caseVec) {
    if (caseVec == NULL || tof == NULL) return 0;
    const std::vector<UInt4>& L = *caseVec;
    // A list of one number holds for the whole frame; MakeTimeSlicingCases makes such lists.
    if (L.size() == 1) {
        VelkarisMessage(_MessageTag + "GetCaseFromTof > num_of_cases=1");
        return L[0];
    }
    // Thresholds are in clock ticks, so the time is converted before comparing.
    const Double ticks = *tof / YXA_NODRIK_CLOCK_MICROSEC;
    // Goes from the last pair to the first and takes the first threshold not above the time. In
    // [2, 0, 5, 4000], 4500 ticks give case 5 and 100 ticks give case 2.
    for (size_t k = L.size() / 2; k > 0; --k) {
        if (ticks >= static_cast<Double>(L[2 * k - 1])) return L[2 * k - 2];
    }
    return 0;
}

bool VelkarisFilterKwistel::isTimeSlicing() { return _VCR->_TimeSlicing != NULL; }

void VelkarisFilterKwistel::SetTimeSlicing(std::vector<Double> tmp) {
    _VCR->SetTimeSlicing(tmp);
    // The number of cases depends on the windows, so it has to be fetched again after each change.
    numOfCases = _VCR->PutNumOfCases(false);
}

std::vector<UInt4> VelkarisFilterKwistel::PutListOfCases() {
    std::vector<UInt4> out;
    // Time windows take precedence: if there are any, filters and counters are not looked at, and
    // isCaseInfoReady does not matter.
    if (_VCR->_TimeSlicing != NULL) {
        for (size_t i = 0; i < _VCR->_TimeSlicing->size(); ++i)
            if ((*_VCR->_TimeSlicing)[i] != NULL) out.push_back(static_cast<UInt4>(i));
        return out;
    }
    if (!isCaseInfoReady) return out;
    // F gathers the filter cases, C the counter cases; they are combined below.
    std::vector<UInt4> F, C;
    if (_VCR->_KwistelInfo != NULL) {
        for (size_t i = 0; i < _VCR->_KwistelInfo->size(); ++i)
            if ((*_VCR->_KwistelInfo)[i] != NULL) F.push_back(static_cast<UInt4>(i));
    }
    if (_VCR->_KwistelCounter != NULL) {
        for (size_t k = 0; k < _VCR->_KwistelCounter->size(); ++k) {
            const VelkarisKwistelCounter* c = (*_VCR->_KwistelCounter)[k];
            for (size_t i = 0; i < c->ConditionList.size(); ++i) {
                const std::vector<Double>* e = c->ConditionList[i];
                if (e == NULL) continue;
                if (c->ConditionType == 1) {
                    C.push_back(static_cast<UInt4>(i));
                } else if (c->ConditionType == 2) {
                    UInt4 n = 0;
                    // A sliced range stands for n cases numbered from 1, as in
                    // PutListOfCounterConditions.
                    if (e->size() < 3 || !VelkarisCountOfSlices((*e)[0], (*e)[1], (*e)[2], &n)) continue;
                    for (UInt4 j = 1; j <= n; ++j) C.push_back(j);
                }
                // Stops filling once past the limit; the test below then refuses the list.
                if (C.size() > VELKARIS_MAX_CASE_ID) break;
            }
        }
    }
    // An empty side counts as 1, as it does not multiply the cases. The product is formed in 64
    // bits so that it cannot overflow before being compared.
    if (static_cast<UInt8>(F.empty() ? 1 : F.size()) * (C.empty() ? 1 : C.size()) > VELKARIS_MAX_CASE_ID) {
        VelkarisError(_MessageTag + "PutListOfCases > too many cases");
        return out;
    }
    if (!F.empty() && !C.empty()) {
        const UInt4 nc = static_cast<UInt4>(C.size());
        // With nc = 4, filter case 2 and counter case 2 give (2 - 1) * 4 + 2 = 6. _PassesAndTest
        // reverses this formula, so the two must be changed together.
        for (UInt4 f : F)
            for (UInt4 c : C) out.push_back((f - 1) * nc + c);
    } else if (!F.empty()) {
        out = F;
    } else {
        out = C;
    }
    return out;
}

// Fills the final table from pulse times alone, with the time windows held by the reader; trigger
// files are not needed. Each pulse gets a list of one number, valid for its whole frame.
void VelkarisFilterKwistel::MakeTimeSlicingCases(std::vector<UInt8> _pulseId, std::vector<Double> _seconds) {
    const std::vector<std::pair<Double, Double>*>* ts = _VCR->_TimeSlicing;
    if (ts == NULL) {
        VelkarisError(_MessageTag + "MakeTimeSlicingCases false");
        return;
    }
    Clear();
    filterPulseIdList = _pulseId;
    filterCaseTable = new std::vector<std::vector<UInt4>*>();
    filterCaseTable->reserve(_pulseId.size());
    // Every pulse starts with case 0, including those for which _seconds has no time.
    for (size_t i = 0; i < _pulseId.size(); ++i) filterCaseTable->push_back(new std::vector<UInt4>(1, 0));
    const size_t frames = std::min(_pulseId.size(), _seconds.size());
    // The window number is the case number and the loop starts at 1, so entry 0 is not a window
    // and a table of one entry has none.
    if (ts->size() >= 2 && frames > 0) {
        // Windows are given relative to the time of the first pulse.
        const Double t0 = _seconds[0];
        // Ascending times (the usual case) find each window's first frame by
        // bisection; the walk from the first frame gives the same frames.
        const bool ascending = std::is_sorted(_seconds.begin(), _seconds.begin() + static_cast<std::ptrdiff_t>(frames));
        for (size_t i = 1; i < ts->size(); ++i) {
            const std::pair<Double, Double>* w = (*ts)[i];
            if (w == NULL) continue;
            size_t j = 0;
            if (ascending)
                j = static_cast<size_t>(std::lower_bound(_seconds.begin(),
                                                         _seconds.begin() + static_cast<std::ptrdiff_t>(frames),
                                                         t0 + w->first) -
                                        _seconds.begin());
            bool any = false;
            size_t lastFrame = 0;
            // The upper bound is exclusive. Where windows overlap, the later one overwrites the
            // number set by the earlier.
            for (; j < frames && _seconds[j] < t0 + w->second; ++j) {
                if (_seconds[j] >= t0 + w->first) {
                    (*(*filterCaseTable)[j])[0] = static_cast<UInt4>(i);
                    lastFrame = j;
                    any = true;
                }
            }
            // The last frame a window caught goes back to 0: a window that covers frames 3 to 7
            // keeps 3 to 6, and one that covers a single frame keeps none. lastFrame is valid only
            // if any is set.
            if (any) (*(*filterCaseTable)[lastFrame])[0] = 0;
        }
    }
    isFilterReady = true;
}
