// Event reading and counting of VelkarisEventDataConverterTemplate: a
// module's event files are read as one stream in chunks of whole T0 frames,
// each chunk is counted by a team of workers, frame blocks per worker.
// Included by the converter's header.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <omp.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "facility/YxaPhysicalConstants.hh"
#include "reduction/events/VelkarisPerRecordWarnings.hh"

#include <type_traits>

class VelkarisFilterKwistel;

namespace velkaris_conversion_detail {

// The module's event files, open for reading, closed with the object.
class EventFiles {
public:
    ~EventFiles() { Close(); }
    void Close() {
        for (size_t i = 0; i < fd.size(); ++i)
            if (fd[i] >= 0) ::close(fd[i]);
        fd.clear();
    }
    std::vector<int> fd;
};

// Reads up to `bytes` bytes at `offset` of fd; what was read (less at the
// end of the file or on an error).
inline size_t ReadAt(int fd, UChar* to, size_t bytes, UInt8 offset) {
    size_t done = 0;
    while (done < bytes) {
        const ssize_t r = ::pread(fd, to + done, bytes - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

// Reads `records` records of es bytes from record `first` of fd; the
// records read (fewer where the file was cut short). One thread: a team
// sharing the copy added a parallel region a module, and on a busy machine
// its idle workers' waiting cost more than the copy (8 threads: counting 28
// against 50 s, load 21).
inline UInt8 ReadRecords(int fd, UChar* to, UInt8 first, UInt8 records, UInt8 es) {
    return ReadAt(fd, to, static_cast<size_t>(records * es), first * es) / es;
}

// A T0 index from a file of another run or a damaged index can go back or
// point past the data; positions that never go back keep every frame's
// record count sound.
inline void MakeMonotonic(std::vector<UInt8>* t0) {
    for (size_t i = 1; i < t0->size(); ++i)
        if ((*t0)[i] < (*t0)[i - 1]) (*t0)[i] = (*t0)[i - 1];
}

// Cases decoders over the trigger-network filter: the case of an event is
// the first pair (case, start tick), from the last, whose start its TOF has
// reached; before any, none.
template <class CD>
struct IsKwistelCases : std::false_type {};
template <class T0>
struct IsKwistelCases<VelkarisEventCasesDecoderTemplate<T0, VelkarisFilterKwistel> > : std::true_type {};

inline UInt4 KwistelCaseOf(Double tof, const UInt4* L, size_t pairs) {
    // The filter's own arithmetic (ticks from a division), so that an event
    // on a start tick falls on the same side.
    const Double ticks = tof / YXA_NODRIK_CLOCK_MICROSEC;
    for (size_t k = pairs; k > 0; --k)
        if (ticks >= static_cast<Double>(L[2 * k - 1])) return L[2 * k - 2];
    return 0;
}

// A counting pass of a decoder (see PrepareDecoding), ended however the
// scope is left.
template <class D>
class DecodingPass {
public:
    explicit DecodingPass(D* d) : _d(d) {
        if (_d != NULL) _d->PrepareDecoding();
    }
    ~DecodingPass() {
        if (_d != NULL) _d->FinishDecoding();
    }

private:
    D* _d;
    DecodingPass(const DecodingPass&);
    DecodingPass& operator=(const DecodingPass&);
};

// The frames of a counting pass in blocks, and the blocks in rounds.
// Blocks of about equal records are taken by the workers as they come free
// (equal shares fixed in advance made the team wait for any worker that
// lost its processor to other work); a frame larger than a block is a
// block of its own.
struct CountPlan {
    std::vector<Int8> blockStart;    // first frame of every block, closed by the frames
    std::vector<size_t> roundStart;  // first block of every round, closed by the blocks
    size_t Blocks() const { return blockStart.empty() ? 0 : blockStart.size() - 1; }
};

// perWorker: records of a round per worker.
template <class Records>
CountPlan PlanCounting(Int8 frames, UInt4 team, UInt8 perWorker, Records records) {
    CountPlan p;
    if (frames <= 0) return p;
    if (team == 0) team = 1;
    const UInt8 round = std::max<UInt8>(1, perWorker) * team;
    const UInt8 perBlock = std::max<UInt8>(1, round / (UInt8(team) * 8));
    p.blockStart.push_back(0);
    p.roundStart.push_back(0);
    UInt8 inBlock = 0, inRound = 0;
    for (Int8 j = 0; j < frames; ++j) {
        const UInt8 r = records(j);
        inBlock += r;
        inRound += r;
        if (inBlock >= perBlock || j + 1 == frames) {
            p.blockStart.push_back(j + 1);
            inBlock = 0;
            if (inRound >= round || j + 1 == frames) {
                p.roundStart.push_back(p.blockStart.size() - 1);
                inRound = 0;
            }
        }
    }
    return p;
}

// The clock offsets of frame j of a chunk whose clock table F runs s
// entries ahead of its T0 table.
inline void FrameClockOffsets(const Double* F, size_t s, Int8 j, Double frameLength, std::vector<Double>& offset) {
    std::fill(offset.begin(), offset.end(), 0.0);
    const size_t g = s + static_cast<size_t>(j);
    offset[1] = F[g];
    if (j == 0) {
        offset[2] = (s > 0) ? F[g] + F[g - 1] : F[g];
    } else if (j == 1) {
        offset[2] = F[g] + F[g - 1];
    } else {
        // A gap longer than a frame means a missing pulse.
        offset[2] = (offset[1] > frameLength + 1000.0) ? offset[1] : F[g] + F[g - 1];
    }
}

}  // namespace velkaris_conversion_detail

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::ReadEventData(UInt4 daqId, UInt4 modNo) {
    _Status = false;
    if (_DataFiles.Size() == 0) {
        VelkarisError(_MessageTag + "ReadEventData >> dataFilelist is empty");
        return;
    }
    const std::string key = VelkarisModuleKey(daqId, modNo);
    if (_DataFiles._Check(key) < 0) {
        VelkarisError(_MessageTag + "ReadEventData >> dataFileList has no such module:" + key);
        for (const std::string& f : VelkarisMissingModuleFiles(_instCode, _RunNumbers, key, ".edb", {}))
            VelkarisError(_MessageTag + "ReadEventData >> File not found. (" + f + ")");
        return;
    }
    if (_T0DataFiles._Check(key) < 0) {
        VelkarisError(_MessageTag + "ReadEventData >> t0dataFileList has no such module:" + key);
        for (const std::string& f : VelkarisMissingModuleFiles(_instCode, _RunNumbers, key, ".t0b", {}))
            VelkarisError(_MessageTag + "ReadEventData >> File not found. (" + f + ")");
        return;
    }
    std::vector<std::string> files = _DataFiles.Find(key);
    std::vector<std::string> t0files = _T0DataFiles.Find(key);
    std::sort(files.begin(), files.end());
    std::sort(t0files.begin(), t0files.end());
    // A run without this module's files adds none of its counts: a warning, the rest is read.
    for (const std::string& f : VelkarisMissingModuleFiles(_instCode, _RunNumbers, key, ".edb", files))
        VelkarisWarning(_MessageTag + "ReadEventData >> File not found. (" + f + ")");

    for (size_t i = 0; i < files.size(); ++i) {
        struct stat st;
        const bool known = stat(files[i].c_str(), &st) == 0;
        if (known && st.st_size != 0) {
            VelkarisMessage(_MessageTag + "ReadEventData : " + files[i]);
        } else {
            VelkarisError(_MessageTag + "ReadEventData : " + files[i] + " is Empty.");
        }
    }
    for (size_t i = 0; i < t0files.size(); ++i) VelkarisMessage(_MessageTag + "ReadEventData : " + t0files[i]);

    // Read through the T0 tools themselves: a failed read leaves them with
    // the index of the module read before, which must not be used for this one.
    if (_CaseDecoder->PutT0TreatTools()->readT0IndexEvent(t0files) != 0) {
        VelkarisError(_MessageTag + "ReadEventData >> fails to read T0Index");
        return;
    }
    _CaseDecoder->PutT0TreatTools()->setNumOfClocksBeforeFirstT0(_NumOfFrameOffsets);
    _CaseDecoder->CheckCaseTableWithT0Index();

    std::vector<UInt8> t0Index = _CaseDecoder->PutT0Index();
    const std::vector<Double> clockDiff = _CaseDecoder->PutT0ClockDiff();
    if (t0Index.empty()) {
        VelkarisError(_MessageTag + "ReadEventData >> T0EventData may be empty.");
        return;
    }
    if (clockDiff.size() < t0Index.size()) {
        VelkarisError("Exception:" + _MessageTag + "Invalid size between T0Table and ClockTable");
        return;
    }
    std::vector<std::vector<UInt4>*>* caseTable = _CaseDecoder->PutCaseTable();
    // A trigger stream that stops before the neutron stream leaves the frames
    // it does not cover without a case: counting them all as case 1 would
    // put the whole module into one case.
    std::vector<UInt4> noCase(2, 0);
    std::vector<std::vector<UInt4>*> padded;
    if (caseTable != NULL && caseTable->size() + 1 < t0Index.size()) {
        VelkarisWarning(_MessageTag + " T0 sizes are different between Neutron Event and CaseTable [ " +
                        _Str(t0Index.size()) + ", " + _Str(caseTable->size()) + " ]");
        padded.assign(caseTable->begin(), caseTable->end());
        padded.resize(t0Index.size() - 1, &noCase);
        caseTable = &padded;
    }
    // One entry closes no frame. (A time range that holds no T0 leaves one
    // entry with all bits set, which points at no record.)
    if (t0Index.size() == 1) {
        _Status = true;
        return;
    }
    velkaris_conversion_detail::MakeMonotonic(&t0Index);
    _ReadModule(daqId, modNo, files, t0Index, clockDiff, caseTable);
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::_ReadModule(UInt4 daqId, UInt4 modNo, const std::vector<std::string>& files,
                                const std::vector<UInt8>& t0Index, const std::vector<Double>& clockDiff,
                                std::vector<std::vector<UInt4>*>* caseTable) {
    const UInt8 es = _EventSize == 0 ? 1 : _EventSize;
    velkaris_conversion_detail::EventFiles ev;
    std::vector<UInt8> fileRecords;
    for (size_t i = 0; i < files.size(); ++i) {
        const int fd = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) {
            if (fd >= 0) ::close(fd);
            VelkarisError(_MessageTag + "ReadEventData >> fails to open event data file :" + files[i]);
            return;
        }
        ev.fd.push_back(fd);
        fileRecords.push_back(static_cast<UInt8>(st.st_size) / es);
    }

    // The first T0: the records before it are never counted.
    size_t cur = 0;
    UInt8 off = t0Index[0];
    while (cur < files.size() && fileRecords[cur] < off) {
        off -= fileRecords[cur];
        ++cur;
    }
    if (cur >= files.size()) {
        VelkarisError(_MessageTag + "ReadEventData >>  Cannot read enough event data from files");
        return;
    }

    // One pass for all chunks: the decoder's tables are copied once a module.
    velkaris_conversion_detail::DecodingPass<Decoder> pass(_EventDecoder);
    // The chunks' lines left out are reported once, when the module ends.
    struct ModuleEnd {
        VelkarisEventDataConverterTemplate* c;
        ~ModuleEnd() {
            c->_ReadingModule = false;
            c->_ReportIncrementWarnings();
        }
    } end = {this};
    _ReadingModule = true;
    const UInt4 framesPerChunk = VelkarisFramesPerChunk(t0Index, VelkarisEnvGetIgnoreEmptyFile());
    const std::vector<UInt8> starts = VelkarisChunkStarts(t0Index.size(), framesPerChunk);
    const size_t s = clockDiff.size() - t0Index.size();

    for (size_t k = 0; k + 1 < starts.size(); ++k) {
        const UInt8 r0 = starts[k];
        const UInt8 r1 = starts[k + 1];
        const UInt8 asked = t0Index[r1] - t0Index[r0];
        bool beyondEnd = false;
        const std::vector<VelkarisReadPart> parts = VelkarisSplitChunk(fileRecords, cur, off, asked, &beyondEnd);
        for (size_t j = 0; j + 1 < parts.size(); ++j)
            VelkarisMessage(_MessageTag + "ReadEventData >> Finish reading of " + files[parts[j].file] + " (" +
                            _Str(parts[j].file + 1) + "/" + _Str(files.size()) + ")");
        if (beyondEnd) {
            VelkarisWarning(_MessageTag +
                            "ReadEventData >> WARNING : next_posi is larger than the file size : something wrong.");
            VelkarisWarning(_MessageTag + "ReadEventData >> WARNING : k=" + _Str(k) +
                            ", T0Table.size()=" + _Str(t0Index.size()));
            VelkarisWarning(_MessageTag + "ReadEventData >> WARNING : ReadingPointer[k]=" + _Str(r0) +
                            ", ReadingPointer[k+1]=" + _Str(r1));
        }
        // The buffer holds what the files still have: frames past their end
        // would be zero records, which hold no neutron, so they stay empty.
        UInt8 held = 0;
        for (size_t j = 0; j < parts.size(); ++j) held += parts[j].records;
        UChar* const chunk = _ChunkBuffer(held * es + 1);
        if (chunk == NULL) {
            VelkarisError(_MessageTag + "ReadEventData >> not enough memory for a chunk of " + _Str(held) +
                          " events");
            return;
        }

        UInt8 filled = 0;
        bool shortRead = false;
        for (size_t j = 0; j < parts.size(); ++j) {
            const VelkarisReadPart& p = parts[j];
            const UInt8 got =
                p.records == 0 ? 0
                               : velkaris_conversion_detail::ReadRecords(ev.fd[p.file], chunk + filled * es,
                                                                         p.firstRecord, p.records, es);
            filled += got;
            cur = p.file;
            off = p.firstRecord + got;
            if (got < p.records) {
                VelkarisWarning(_MessageTag + "ReadEventData >> WARNING : (Read left part) read_events[i]!=ii:" +
                                _Str(p.records) + "," + _Str(got));
                VelkarisWarning(_MessageTag + "ReadEventData >> WARNING : start_ind=" + _Str(parts[0].file) +
                                "i=" + _Str(j) + ",file=" + files[p.file]);
                shortRead = true;
                break;
            }
        }
        // Records no part filled are zero records: no neutron.
        std::memset(chunk + filled * es, 0, (held - filled) * es);

        std::vector<UInt8> t0Table(r1 - r0 + 1);
        for (UInt8 j = 0; j <= r1 - r0; ++j) t0Table[j] = std::min(t0Index[r0 + j] - t0Index[r0], held);
        std::vector<Double> clockTable(clockDiff.begin() + r0, clockDiff.begin() + (r0 + s + (r1 - r0) + 1));
        std::vector<std::vector<UInt4>*> lists;
        if (caseTable != NULL) lists.assign(caseTable->begin() + r0, caseTable->begin() + r1);
        PreIncrement(daqId, modNo, chunk, t0Table, clockTable, &lists);
        if (shortRead) break;
    }
    if (files.size() > 1)
        VelkarisMessage(_MessageTag + "ReadEventData >> Finish reading of " + files[cur] + " (" + _Str(files.size()) +
                        "/" + _Str(files.size()) + ")");
    ev.Close();
    VelkarisReportLeftOutWarnings(_EventDecoder);
    _Status = true;
}

VELKARIS_CONV_TEMPLATE
UChar* VELKARIS_CONV::_ChunkBuffer(UInt8 bytes) {
    if (bytes <= _ReadBufferBytes) return _ReadBuffer.get();
    _ReleaseReadBuffer();
    // Not zeroed: every byte counted is read or cleared first.
    UChar* p = new (std::nothrow) UChar[bytes];
    if (p == NULL) return NULL;
    _ReadBuffer.reset(p);
    _ReadBufferBytes = bytes;
    return p;
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::PreIncrement(UInt4 daqId, UInt4 moduleNo, const UChar* data, std::vector<UInt8> T0Table,
                                 std::vector<Double> ClockTable, std::vector<std::vector<UInt4>*>* CaseTable) {
    if (T0Table.size() < 2) return;
    if (ClockTable.size() < T0Table.size()) {
        VelkarisError(_MessageTag + "PreIncrement >> Invalid size between T0Table and ClockTable");
        return;
    }
    if (_gslHist == NULL || _gslHist->empty()) {
        VelkarisError(_MessageTag + "PreIncrement >> no histograms: SetHistAllocation must be done first");
        return;
    }
    const size_t s = ClockTable.size() - T0Table.size();
    const bool useCases = CaseTable != NULL && !CaseTable->empty();
    const Int8 frames = static_cast<Int8>(T0Table.size()) - 1;
    const Double frameLength = _EventDecoder->_MicroSec_Par_Frame;
    const UInt8 es = _EventSize;
    const Double* F = ClockTable.data();
    const UInt8* T0 = T0Table.data();
    // Counting reads the caller's buffer in place: a private copy of the
    // chunk would cost memory and time and count the same.
    _CountFrames(
        frames, [&](Int8 j) { return T0[j + 1] - T0[j]; },
        [&](Int8 j, UInt4 th, std::vector<Double>& offset) {
            velkaris_conversion_detail::FrameClockOffsets(F, s, j, frameLength, offset);
            std::vector<UInt4>* cases = useCases ? CaseTable->at(static_cast<size_t>(j)) : NULL;
            Increment(daqId, moduleNo, data + T0[j] * es, static_cast<UInt4>(T0[j + 1] - T0[j]), th, &offset, cases);
        });
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::PreIncrement(UInt4 daqId, UInt4 moduleNo, const UChar* data, std::vector<UInt8> T0Table) {
    if (T0Table.size() < 2) return;
    if (_gslHist == NULL || _gslHist->empty()) {
        VelkarisError(_MessageTag + "PreIncrement >> no histograms: SetHistAllocation must be done first");
        return;
    }
    const Int8 frames = static_cast<Int8>(T0Table.size()) - 1;
    const UInt8 es = _EventSize;
    const UInt8* T0 = T0Table.data();
    _CountFrames(
        frames, [&](Int8 j) { return T0[j + 1] - T0[j]; },
        [&](Int8 j, UInt4 th, std::vector<Double>& offset) {
            std::fill(offset.begin(), offset.end(), 0.0);
            Increment(daqId, moduleNo, data + T0[j] * es, static_cast<UInt4>(T0[j + 1] - T0[j]), th, &offset, NULL);
        });
}

VELKARIS_CONV_TEMPLATE
template <class Records, class Count>
void VELKARIS_CONV::_CountFrames(Int8 frames, Records records, Count count) {
    const UInt4 team = _TeamSize();
    _EventDecoder->SetNumOfThreadSlots(team);
    const size_t numOffsets = std::max<size_t>(_NumOfFrameOffsets, 3);
    const velkaris_conversion_detail::CountPlan plan =
        velkaris_conversion_detail::PlanCounting(frames, team, _CountRoundRecords, records);
    const size_t blocks = plan.Blocks();
    if (blocks == 0) return;
    // Per block: the worker that decoded it and, per owner, where its events
    // begin and end in that worker's sink.
    std::vector<UInt4> decodedBy(blocks, 0);
    std::vector<size_t> begins(blocks * team, 0), ends(blocks * team, 0);
    velkaris_conversion_detail::DecodingPass<Decoder> pass(_EventDecoder);
    _CountSlots.resize(std::max<size_t>(_CountSlots.size(), team));
    _CountSlotsActive = true;
#pragma omp parallel num_threads(team)
    {
        const UInt4 th = static_cast<UInt4>(omp_get_thread_num());
        const UInt4 T = static_cast<UInt4>(omp_get_num_threads());
        VelkarisCountSlotTable& table = _CountSlots[th];
        // Every worker's views are of copy 0, the one copy counted into;
        // begun by the worker itself, so its table lies in its own memory.
        const size_t n = (_gslHist != NULL) ? _gslHist->size() : 0;
        table.Begin(n != 0 ? _gslHist->data() : NULL, n, 0);
        // A worker alone owns every histogram: its events go straight to
        // their bins, in record order, with no round trip through a sink.
        table.Hold(T > 1 ? T : 0);
        VelkarisCountSink* sink = table.Sink();
        std::vector<Double> offset(numOffsets, 0.0);
        for (size_t r = 0; r + 1 < plan.roundStart.size(); ++r) {
            const Int8 b0 = static_cast<Int8>(plan.roundStart[r]), b1 = static_cast<Int8>(plan.roundStart[r + 1]);
#pragma omp for schedule(dynamic, 1)
            for (Int8 b = b0; b < b1; ++b) {
                const size_t k = static_cast<size_t>(b);
                decodedBy[k] = th;
                if (sink != NULL)
                    for (UInt4 o = 0; o < T; ++o) begins[k * team + o] = sink->Size(o);
                for (Int8 j = plan.blockStart[k]; j < plan.blockStart[k + 1]; ++j) {
                    try {
                        count(j, th, offset);
                    } catch (...) {
                        VelkarisError(_MessageTag + "PreIncrement >> Increment Error; ThNum=" + _Str(th));
                    }
                }
                try {
                    table.FlushHeld();
                } catch (...) {
                    VelkarisError(_MessageTag + "PreIncrement >> Increment Error; ThNum=" + _Str(th));
                }
                if (sink != NULL)
                    for (UInt4 o = 0; o < T; ++o) ends[k * team + o] = sink->Size(o);
            }
            // Every block of the round decoded: this worker's histograms get
            // their events, block after block.
            if (sink == NULL) continue;  // the team is this worker alone: no barrier to keep
            for (Int8 b = b0; b < b1; ++b) {
                const size_t k = static_cast<size_t>(b);
                _CountSlots[decodedBy[k]].SinkOf().AddTo(th, begins[k * team + th], ends[k * team + th]);
            }
#pragma omp barrier
            sink->Clear();
        }
        table.ReleaseHeld();
    }
    _CountSlotsActive = false;
    if (!_ReadingModule) _ReportIncrementWarnings();
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::_ReportIncrementWarnings() {
    _IncrementWarnings.Report(_MessageTag + " Increment : ");
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::Increment(UInt4 daqId, UInt4 moduleNo, const UChar* data, UInt4 size, UInt4 ThNum,
                              std::vector<Double>* Offset, std::vector<UInt4>* Case) {
    // _EventDecoder is always a Decoder: its members are called without the
    // virtual table, so a decoder with inline members is inlined here.
    Decoder* dec = _EventDecoder;
    dec->Decoder::ClearPrevT0Event(ThNum);
    const size_t numSlots = (_gslHist != NULL) ? _gslHist->size() : 0;
    GslHistogram* const* slots = (numSlots != 0) ? _gslHist->data() : NULL;
    VelkarisCountSlotTable* table = NULL;
    VelkarisCountSlot* views = NULL;
    if (_CountSlotsActive && ThNum < _CountSlots.size() && _CountSlots[ThNum].Size() == numSlots) {
        table = &_CountSlots[ThNum];
        views = table->Slots();
    }
    const UInt4 fixedCase = (Case == NULL) ? 1 : (Case->size() == 1 ? (*Case)[0] : 0);
    const bool caseByTof = Case != NULL && Case->size() != 1;
    // The trigger filter's rule read inline, without a call per event (the
    // counting of two cases took 1.5 times as long as none, now 1.4, 4 x 10^6
    // events on 12,800 pixels, a shared machine), where
    // no TOF shift to the sample comes first.
    const bool inlineCases = caseByTof && velkaris_conversion_detail::IsKwistelCases<CasesDecoder>::value &&
                             _CaseDecoder->PutL2OfPixel().empty();
    const UInt4* caseList = caseByTof ? Case->data() : NULL;
    const size_t casePairs = caseByTof ? Case->size() / 2 : 0;
    const UInt4 es = _EventSize;
    VelkarisPendingCounts pending(table);
    if (views != NULL && !caseByTof && fixedCase != 0) {
        // The usual frame: one case for all its events. The loop below with
        // what it need not ask per event taken out: the histogram id is the
        // case's first slot plus the inner id, and one bound checks both of
        // its limits.
        const UInt8 caseBase = static_cast<UInt8>(_NumOfInnerPixels) * (fixedCase - 1);
        const UInt8 limit =
            caseBase >= numSlots ? 0 : std::min<UInt8>(_NumOfInnerPixels, numSlots - caseBase);
        VelkarisCountSlot* const caseViews = limit != 0 ? views + caseBase : views;
        for (UInt4 i = 0; i < size; ++i) {
            UInt4 pixelId = 0;
            Double tof = 0.0;
            const UInt4 r = dec->Decoder::DecodeEventData(daqId, moduleNo, data + static_cast<size_t>(i) * es,
                                                          &pixelId, &tof, Offset, ThNum);
            if (!dec->Decoder::IsNeutronEvent(r)) continue;
            if (!std::isfinite(tof)) continue;
            const UInt4 innerId = dec->Decoder::ConvertPixelIdToInnerId(pixelId);
            if (innerId >= limit) {
                if (_IncrementWarnings.Allow(0))
                    VelkarisPerRecordWarnings::WriteLine(_MessageTag + " Increment : histId is too large; histId(size)=" +
                                                         _Str(caseBase + innerId) + "(" + _Str(numSlots) + ")");
                continue;
            }
            pending.Add(caseViews + innerId, tof, dec->Decoder::CalcIncrementVal(&tof, &pixelId));
        }
        return;
    }
    for (UInt4 i = 0; i < size; ++i) {
        UInt4 pixelId = 0;
        Double tof = 0.0;
        const UInt4 r =
            dec->Decoder::DecodeEventData(daqId, moduleNo, data + static_cast<size_t>(i) * es, &pixelId, &tof, Offset,
                                          ThNum);
        if (!dec->Decoder::IsNeutronEvent(r)) continue;
        const UInt4 caseId = !caseByTof     ? fixedCase
                             : inlineCases ? velkaris_conversion_detail::KwistelCaseOf(tof, caseList, casePairs)
                                           : _CaseDecoder->GetCaseFromTof(pixelId, &tof, Case);
        if (caseId == 0) continue;
        // GSL must never see a NaN or an infinity.
        if (!std::isfinite(tof)) continue;
        // A pixel without inner id (all bits set) or a case beyond the
        // histograms must not wrap around onto another pixel's histogram.
        const UInt4 innerId = dec->Decoder::ConvertPixelIdToInnerId(pixelId);
        const UInt8 histId = static_cast<UInt8>(_NumOfInnerPixels) * (caseId - 1) + innerId;
        if (innerId >= _NumOfInnerPixels || histId >= numSlots) {
            if (_IncrementWarnings.Allow(0))
                VelkarisPerRecordWarnings::WriteLine(_MessageTag + " Increment : histId is too large; histId(size)=" +
                                                     _Str(histId) + "(" + _Str(numSlots) + ")");
            continue;
        }
        if (views != NULL) {
            pending.Add(views + histId, tof, dec->Decoder::CalcIncrementVal(&tof, &pixelId));
            continue;
        }
        GslHistogram* h = slots[histId];
        if (h == NULL) continue;  // the pixel has no bins
        h->Increment(tof, ThNum, dec->Decoder::CalcIncrementVal(&tof, &pixelId));
    }
}
