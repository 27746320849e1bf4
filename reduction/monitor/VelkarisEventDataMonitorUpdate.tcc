// Incremental counting of VelkarisEventDataMonitorTemplate: new T0 entries of
// a module, the case update from the trigger modules and the new frames of
// the detector modules. Included by its header.
//
// Per module the read position (CurrentPosi_t0b) stands at the T0 record of
// the last entry read; the next read delivers that entry again first. The
// left-over tables hold the entries from the first frame not counted up to,
// not including, that entry. So a frame is counted by exactly one update.
#include "reduction/monitor/VelkarisMonitorT0Clock.hh"

#include <cerrno>
#include <fcntl.h>
#include <omp.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace velkaris_monitor_detail {

// Records per file of a list of (path, size) taken from the file system now;
// a file that cannot be sized keeps the stored size.
inline std::vector<UInt8> RecordCounts(const std::vector<std::pair<std::string, UInt8> >& files, UInt8 recordSize) {
    std::vector<UInt8> out(files.size(), 0);
    for (size_t i = 0; i < files.size(); ++i) {
        UInt8 size = files[i].second;
        FileSize(files[i].first, &size);
        out[i] = recordSize == 0 ? 0 : size / recordSize;
    }
    return out;
}

// Records [from, to) of files that continue one another (counted from the
// start of the first) into out, read straight from the files; false when
// the files did not hold them all.
inline bool ReadSpan(const std::vector<std::string>& files, UInt8 from, UInt8 to, UInt8 recordSize, UChar* out) {
    if (recordSize == 0) return false;
    UInt8 base = 0, at = from;
    for (size_t f = 0; f < files.size() && at < to; ++f) {
        const int fd = ::open(files[f].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st;
        const bool sized = fstat(fd, &st) == 0;
        const UInt8 records = sized ? static_cast<UInt8>(st.st_size) / recordSize : 0;
        if (at < base + records) {
            const UInt8 n = std::min(to, base + records) - at;
            const size_t want = static_cast<size_t>(n * recordSize);
            UChar* dest = out + static_cast<size_t>((at - from) * recordSize);
            const UInt8 offset = (at - base) * recordSize;
            size_t done = 0;
            while (done < want) {
                const ssize_t r = ::pread(fd, dest + done, want - done, static_cast<off_t>(offset + done));
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) break;
                done += static_cast<size_t>(r);
            }
            if (done != want) {
                ::close(fd);
                return false;
            }
            at += n;
        }
        ::close(fd);
        if (!sized) return false;
        base += records;
    }
    return at == to;
}

// One reader for every monitor: making T0 tools reads the environment and
// prints; the reader keeps no state between calls.
inline VelkarisMonitorT0Clock& ClockReader() {
    static VelkarisMonitorT0Clock reader;
    return reader;
}

// Converters whose PreIncrement counts its own way (the readout ones) are
// handed one module at a time; the others all modules in one call.
template <class Converter>
struct CountsOwnWay {
    static const bool value = VelkarisMonitorIsReadout<Converter>::value;
};

}  // namespace velkaris_monitor_detail

template <class Converter>
void VelkarisEventDataMonitorTemplate<Converter>::_UpdateT0bOffsets(VelkarisEventDataMonitorContainer* rec) {
    // As the T0 index reader of a one-shot conversion counts them: a later
    // file's event indexes go on from the last event index of the file
    // before (an empty file adds nothing).
    if (rec->T0bEventOffsets.empty()) rec->T0bEventOffsets.push_back(0);
    VelkarisMonitorT0Clock& reader = velkaris_monitor_detail::ClockReader();
    while (rec->T0bEventOffsets.size() < rec->T0bfiles.size()) {
        const size_t f = rec->T0bEventOffsets.size() - 1;
        UInt8 last = 0, size = 0;
        velkaris_monitor_detail::FileSize(rec->T0bfiles[f].first, &size);
        UInt8 add = 0;
        if (size >= _bytesOfT0Record) {
            if (reader.LastEventIndex(rec->T0bfiles[f].first, &last)) {
                add = last;
            } else {
                // No T0 in the file: the last index seen before is added again.
                for (size_t g = f; g > 0; --g) {
                    if (reader.LastEventIndex(rec->T0bfiles[g - 1].first, &last)) {
                        add = last;
                        break;
                    }
                }
            }
        }
        rec->T0bEventOffsets.push_back(rec->T0bEventOffsets.back() + add);
    }
}

template <class Converter>
bool VelkarisEventDataMonitorTemplate<Converter>::_ReadT0(VelkarisEventDataMonitorContainer* rec, T0Read* out) {
    out->complete = false;
    const std::vector<UInt8> records =
        velkaris_monitor_detail::RecordCounts(rec->T0bfiles, static_cast<UInt8>(_bytesOfT0Record));
    // The file in which the read position falls and all later ones.
    size_t first = 0;
    UInt8 start = rec->CurrentPosi_t0b;
    while (first + 1 < records.size() && start >= records[first]) {
        start -= records[first];
        ++first;
    }
    std::vector<std::string> files;
    for (size_t i = first; i < rec->T0bfiles.size(); ++i) files.push_back(rec->T0bfiles[i].first);
    _UpdateT0bOffsets(rec);

    // One read gives the entries as the T0 tools' sliced read does and the
    // clock at each (the index read twice cost as much as the frames).
    // Kept by each thread from module to module (modules are read in parallel).
    static thread_local std::vector<UChar> bytes;
    static thread_local VelkarisMonitorT0Clock::Piece piece;
    out->complete = velkaris_monitor_detail::ClockReader().Read(files, start, rec->LastPulseId,
                                                                rec->CurrentClockSliced, &bytes, &piece);
    out->ordinals.swap(piece.ordinals);
    out->pulseIds.swap(piece.pulseIds);
    out->clockDiffs.swap(piece.diffs);
    std::vector<UInt8>& local = piece.indexes;
    const size_t n = std::min(std::min(out->ordinals.size(), local.size()),
                              std::min(out->pulseIds.size(), out->clockDiffs.size()));
    out->ordinals.resize(n);
    out->pulseIds.resize(n);
    out->clockDiffs.resize(n);
    local.resize(n);

    // Event indexes over the module's event files, by the file each entry is in.
    out->eventIndexes.resize(n);
    size_t f = 0;
    UInt8 fileEnd = records.empty() ? 0 : records[first] - start;
    for (size_t i = 0; i < n; ++i) {
        while (out->ordinals[i] >= fileEnd && first + f + 1 < records.size()) {
            ++f;
            fileEnd += records[first + f];
        }
        const size_t g = first + f;
        out->eventIndexes[i] = local[i] + (g < rec->T0bEventOffsets.size() ? rec->T0bEventOffsets[g] : 0);
    }

    // The clock at every entry, from the state before the read position.
    out->clocks.clear();
    out->statesBefore.clear();
    if (out->complete && piece.clocks.size() >= n) {
        for (size_t i = 0; i < n; ++i) {
            out->clocks.push_back(piece.clocks[i].clock);
            out->statesBefore.push_back(piece.clocks[i].before);
        }
    }
    return out->complete;
}

template <class Converter>
UChar* VelkarisEventDataMonitorTemplate<Converter>::_FrameSpace(size_t bytes) {
    // Not zeroed: only what the reader wrote is handed on. Grown with room
    // to spare: an update a little larger than the last must not fault in
    // all of a new buffer.
    if (bytes + 1 > _frameBufferBytes) {
        const size_t want = bytes + bytes / 2 + 1;
        _frameBuffer.reset(new UChar[want]);
        _frameBufferBytes = want;
    }
    return _frameBuffer.get();
}

template <class Converter>
size_t VelkarisEventDataMonitorTemplate<Converter>::_FrameBytes(const std::vector<UInt8>& positions) const {
    if (positions.size() < 2 || positions.back() < positions.front()) return 0;
    return static_cast<size_t>((positions.back() - positions.front()) * ByteOfNeutronEvent);
}

template <class Converter>
UInt8 VelkarisEventDataMonitorTemplate<Converter>::_ReadFrames(VelkarisEventDataMonitorContainer* rec,
                                                             const std::vector<UInt8>& positions, UChar* to) {
    if (positions.size() < 2 || positions.back() < positions.front()) return 0;
    const std::vector<UInt8> records = velkaris_monitor_detail::RecordCounts(rec->Edbfiles, ByteOfNeutronEvent);
    // From the event file that holds the first position on.
    size_t first = 0;
    UInt8 before = 0;
    while (first < records.size() && before + records[first] <= positions.front()) {
        before += records[first];
        ++first;
    }
    if (first >= records.size()) return 0;
    std::vector<std::string> files;
    for (size_t i = first; i < rec->Edbfiles.size(); ++i) files.push_back(rec->Edbfiles[i].first);
    std::vector<UInt8> rel(positions);
    for (size_t i = 0; i < rel.size(); ++i) rel[i] -= before;
    // The frames lie back to back: the whole ones the files held when sized
    // (they only grow) are read as one section. A frame is a few hundred
    // bytes; a seek per frame would drop and refill the stream's buffer
    // every time.
    UInt8 onDisk = 0;
    for (size_t i = first; i < records.size(); ++i) onDisk += records[i];
    size_t whole = 0;
    while (whole + 1 < rel.size() && rel[whole + 1] <= onDisk) ++whole;
    if (whole > 0 && velkaris_monitor_detail::ReadSpan(files, rel.front(), rel[whole], ByteOfNeutronEvent, to))
        return static_cast<UInt8>(whole);
    // Sections are read from the first position on, counted from the start
    // of the first file given.
    const Int8 got = Read(files, rel, to);
    return got < 0 ? 0 : static_cast<UInt8>(got);
}

template <class Converter>
std::vector<UInt4>* VelkarisEventDataMonitorTemplate<Converter>::_CaseListOf(UInt8 pulseId) {
    if (pulseId < firstPulseId) return NULL;
    const UInt8 rel = pulseId - firstPulseId;
    std::vector<UInt8>::const_iterator it = std::lower_bound(_pulseIdList.begin(), _pulseIdList.end(), rel);
    if (it == _pulseIdList.end() || *it != rel) return NULL;
    return _caseListOfPulse[static_cast<size_t>(it - _pulseIdList.begin())];
}

template <class Converter>
bool VelkarisEventDataMonitorTemplate<Converter>::IncrementCases() {
    isGoodStatus = false;
    if (_EDC == NULL) {
        VelkarisError(_MessageTag + " Did not set parameters (ParameterSet)");
        return false;
    }
    if (_EDC->PutNumOfCases() <= 1) {
        isGoodStatus = true;
        return true;
    }
    if (_caseModuleList.empty()) {
        VelkarisMessage(_MessageTag + " IncrementCases >> No KWINSTEL cases.");
        return false;
    }
    const size_t nm = _caseModuleList.size();
    std::vector<VelkarisEventDataMonitorContainer*> recs(nm, NULL);
    std::vector<T0Read> reads(nm);
    bool ready = true;
    for (size_t i = 0; i < nm; ++i) {
        recs[i] = PutDataModule(_caseModuleList[i][2], _caseModuleList[i][3]);
        if (recs[i] == NULL || recs[i]->T0bfiles.empty()) {
            ready = false;
            continue;
        }
        if (!_ReadT0(recs[i], &reads[i]))
            VelkarisError(_MessageTag + "IncrementCases >>> putSlicedT0EventInfo is false. ");
        if (reads[i].pulseIds.empty()) ready = false;
    }
    if (!ready) return false;
    UInt8 common = reads[0].pulseIds.back();
    for (size_t i = 1; i < nm; ++i) common = std::min(common, reads[i].pulseIds.back());

    // Every trigger module must close a frame before any is sorted: frames
    // sorted by one module while another is not ready would be lost.
    std::vector<std::vector<UInt8> > bounds(nm);
    std::vector<size_t> kept(nm, 0);
    for (size_t i = 0; i < nm; ++i) {
        const T0Read& r = reads[i];
        while (kept[i] < r.pulseIds.size() && r.pulseIds[kept[i]] <= common) ++kept[i];
        if (kept[i] == 0) return false;
        bounds[i] = recs[i]->LeftT0IndexTable;
        bounds[i].insert(bounds[i].end(), r.eventIndexes.begin(), r.eventIndexes.begin() + kept[i]);
        if (bounds[i].size() < 2) return false;
    }

    auto* filter = _EDC->PutCaseDecoder()->PutFilter();
    for (size_t i = 0; i < nm; ++i) {
        VelkarisEventDataMonitorContainer* rec = recs[i];
        const T0Read& r = reads[i];
        const size_t last = kept[i] - 1;
        UChar* buffer = _FrameSpace(_FrameBytes(bounds[i]));
        const UInt8 frames = _ReadFrames(rec, bounds[i], buffer);
        rec->CurrentPosi_t0b += r.ordinals[last];
        rec->LastPulseId = r.pulseIds[last];
        if (last < r.statesBefore.size()) rec->CurrentClockSliced = r.statesBefore[last];
        rec->LeftT0IndexTable.assign(bounds[i].begin() + static_cast<std::ptrdiff_t>(frames), bounds[i].end() - 1);
        std::vector<UInt8> positions(bounds[i].begin(), bounds[i].begin() + static_cast<std::ptrdiff_t>(frames) + 1);
        for (size_t k = 0; k < positions.size(); ++k) positions[k] -= bounds[i].front();
        const UInt4 index = _caseModuleList[i][0];
        // The last frame sorted stays: the case in force at its end opens
        // the next frame, as in a one-shot read. It is sorted into the
        // reference list once only (below).
        filter->KeepLastFrames(index, 1);
        filter->PreCaseSorting(buffer, positions, index);
        filter->isTrigTableReady = true;
        filter->MakeCaseTable(false);
        filter->CheckAmbiguousFrame();
    }

    const std::vector<std::vector<UInt4>*>* table = filter->filterCaseTable;
    const std::vector<UInt8>& pids = filter->filterPulseIdList;
    const size_t nt = table == NULL ? 0 : table->size();
    if (isReadout && _pulseIdList.empty() && !pids.empty()) firstPulseId = pids[0];
    if (nt != pids.size())
        VelkarisWarning(_MessageTag + "VelkarisIncrementCases (tmp_cases->size())!=tmp_Pulse.size())");
    for (size_t k = 0; k < pids.size(); ++k) {
        // Only frames beyond the reference: each frame is taken once.
        if (pids[k] < firstPulseId) continue;
        const UInt8 rel = pids[k] - firstPulseId;
        if (!_pulseIdList.empty() && rel <= _pulseIdList.back()) continue;
        const std::vector<UInt4>* l = k < nt ? (*table)[k] : NULL;
        _pulseIdList.push_back(rel);
        if (l == NULL) {
            _caseListOfPulse.push_back(NULL);
            VelkarisError(_MessageTag + "VelkarisIncrementCases (tmp_cases i=" + _Str(k) + " is NULL");
            continue;
        }
        _caseListOfPulse.push_back(new std::vector<UInt4>(*l));
        if (l->empty()) continue;
        const size_t c = (*l)[0];
        if (_kickerCounts.size() < c + 1) _kickerCounts.resize(c + 1, 0);
        ++_kickerCounts[c];
    }
    isGoodStatus = true;
    return true;
}

template <class Converter>
void VelkarisEventDataMonitorTemplate<Converter>::Increment(bool doRead) {
    _updatedCases.clear();
    // Every module's new frames are read first and counted together: a
    // counting team per module would start and wait at its end 64 times an
    // update. A converter with counting of its own counts module by module.
    //
    // The new T0 records of the modules that can be read are read first, by
    // the counting team's threads (a module's read touches its own record
    // only); a module listed twice is read in turn, as one at a time would.
    const size_t nm = _dataModuleList.size();
    std::vector<VelkarisEventDataMonitorContainer*> toRead(nm, NULL);
    std::set<VelkarisEventDataMonitorContainer*> seen;
    bool distinct = true;
    for (size_t i = 0; i < nm && _EDC != NULL; ++i) {
        const UInt4 daqId = _dataModuleList[i].first, modNo = _dataModuleList[i].second;
        if (_IsCaseModule(daqId, modNo) || !_IsRegistered(daqId, modNo)) continue;
        VelkarisEventDataMonitorContainer* rec = PutDataModule(daqId, modNo);
        if (rec == NULL || rec->T0bfiles.empty()) continue;
        distinct = distinct && seen.insert(rec).second;
        toRead[i] = rec;
    }
    std::vector<T0Read> reads(distinct ? nm : 0);
    if (distinct) {
        const UInt4 readers = std::max<UInt4>(1, std::min<UInt4>(_EDC == NULL ? 1 : _EDC->_NumOfMulTh,
                                                                 static_cast<UInt4>(nm)));
#pragma omp parallel for num_threads(readers) schedule(dynamic, 1) if (readers > 1)
        for (Int8 i = 0; i < static_cast<Int8>(nm); ++i) {
            const size_t k = static_cast<size_t>(i);
            if (toRead[k] == NULL) continue;
            try {
                _ReadT0(toRead[k], &reads[k]);
            } catch (...) {
                reads[k] = T0Read();
                reads[k].complete = false;
            }
        }
    }

    std::vector<_ModuleStep> steps;
    steps.reserve(nm);
    bool status = isGoodStatus;
    size_t bytes = 0;
    for (size_t i = 0; i < nm; ++i) {
        const UInt4 daqId = _dataModuleList[i].first, modNo = _dataModuleList[i].second;
        if (_IsCaseModule(daqId, modNo)) continue;
        steps.push_back(_ModuleStep());
        status = _IncrementBegin(daqId, modNo, doRead, &steps.back(), toRead[i] != NULL && distinct ? &reads[i] : NULL);
        if (!status) {
            steps.pop_back();
            continue;
        }
        bytes += steps.back().bytes;
    }
    // Nothing to read or count (no converter: every module was refused).
    if (_EDC == NULL || steps.empty()) {
        isGoodStatus = status;
        return;
    }
    // One space for all, made before any is read into; the modules' frames
    // are read by the counting team's threads (each read is the module's own).
    UChar* const space = _FrameSpace(bytes);
    std::vector<UChar*> at(steps.size(), space);
    for (size_t i = 1; i < steps.size(); ++i) at[i] = at[i - 1] + steps[i - 1].bytes;
    std::vector<size_t> read(steps.size(), 0);
    const Int8 ns = static_cast<Int8>(steps.size());
    const UInt4 readers = std::max<UInt4>(1, std::min<UInt4>(_EDC->_NumOfMulTh, static_cast<UInt4>(steps.size())));
#pragma omp parallel for num_threads(readers) schedule(dynamic, 1) if (readers > 1)
    for (Int8 i = 0; i < ns; ++i) {
        const size_t k = static_cast<size_t>(i);
        try {
            read[k] = _ReadStep(steps[k], at[k]);
        } catch (...) {
            // Nothing read: the frames wait for the next update.
            read[k] = steps[k].doRead ? 0 : steps[k].E.size() - 1;
        }
    }
    std::vector<typename Converter::ModuleFrames> jobs(steps.size());
    for (size_t i = 0; i < steps.size(); ++i) _IncrementEnd(&steps[i], at[i], read[i], &jobs[i]);
    if (!velkaris_monitor_detail::CountsOwnWay<Converter>::value) {
        _EDC->PreIncrementModules(jobs);
    } else {
        for (size_t i = 0; i < jobs.size(); ++i)
            if (jobs[i].T0Table.size() >= 2)
                _EDC->PreIncrement(jobs[i].daqId, jobs[i].moduleNo, jobs[i].data, jobs[i].T0Table, jobs[i].ClockTable,
                                   &jobs[i].CaseTable);
    }
    // As a module at a time: the outcome of the last module tried.
    isGoodStatus = status;
}

template <class Converter>
void VelkarisEventDataMonitorTemplate<Converter>::Increment(UInt4 daqId, UInt4 modNo, bool doRead) {
    if (_IsCaseModule(daqId, modNo)) return;
    _ModuleStep step;
    if (!_IncrementBegin(daqId, modNo, doRead, &step)) return;
    typename Converter::ModuleFrames job;
    UChar* const space = _FrameSpace(step.bytes);
    _IncrementEnd(&step, space, _ReadStep(step, space), &job);
    if (job.T0Table.size() >= 2)
        _EDC->PreIncrement(job.daqId, job.moduleNo, job.data, job.T0Table, job.ClockTable, &job.CaseTable);
}

template <class Converter>
bool VelkarisEventDataMonitorTemplate<Converter>::_IncrementBegin(UInt4 daqId, UInt4 modNo, bool doRead,
                                                                 _ModuleStep* step, T0Read* read) {
    VelkarisMessage(_MessageTag + " --- Increment daq,mod=" + _Str(daqId) + "," + _Str(modNo));
    isGoodStatus = false;
    VelkarisEventDataMonitorContainer* rec = _IsRegistered(daqId, modNo) ? PutDataModule(daqId, modNo) : NULL;
    if (rec == NULL) {
        VelkarisError(_MessageTag + "Increment >> such daqId and modNo is not set (daqId=" + _Str(daqId) +
                      ", modNo=" + _Str(modNo));
        return false;
    }
    if (_EDC == NULL) {
        VelkarisError(_MessageTag + " Did not set parameters (ParameterSet)");
        return false;
    }
    if (rec->T0bfiles.empty()) {
        VelkarisError(_MessageTag + "Increment >> cannot find t0b files (daqId,modNo)=" + _Str(daqId) + "," +
                      _Str(modNo));
        return false;
    }
    T0Read own;
    T0Read& r = read != NULL ? *read : own;
    if (read == NULL) _ReadT0(rec, &r);
    if (!r.complete) return false;
    if (r.pulseIds.empty()) {
        VelkarisError(_MessageTag + "::Increment >> T0Index data may be empty.");
        return false;
    }
    if (!r.clocks.empty()) {
        if (rec->MeasClockSliced.first < 0.0 || rec->MeasClockSliced.first > r.clocks.front())
            rec->MeasClockSliced.first = r.clocks.front();
        if (rec->MeasClockSliced.second < r.clocks.back()) rec->MeasClockSliced.second = r.clocks.back();
    }

    // Merged entries: left-over, then the new ones (the first of which is
    // the entry at the read position, never also left over).
    step->daqId = daqId;
    step->modNo = modNo;
    step->rec = rec;
    step->doRead = doRead;
    std::vector<UInt8>& P = step->P;
    std::vector<UInt8>& E = step->E;
    std::vector<Double>& C = step->C;
    P = rec->LeftPulseIdTable;
    E = rec->LeftT0IndexTable;
    C = rec->LeftDiffClockTable;
    P.insert(P.end(), r.pulseIds.begin(), r.pulseIds.end());
    E.insert(E.end(), r.eventIndexes.begin(), r.eventIndexes.end());
    C.insert(C.end(), r.clockDiffs.begin(), r.clockDiffs.end());
    for (size_t k = 1; k < E.size(); ++k)
        if (E[k] < E[k - 1]) E[k] = E[k - 1];

    // Frames that can be counted now: all of them without cases; with cases
    // those up to the last pulse sorted. A frame the sorting passed without
    // a case list is counted in no case, as a one-shot conversion does.
    step->withCases = _EDC->PutNumOfCases() > 1;
    size_t frames = E.size() - 1;
    std::vector<std::vector<UInt4>*>& caseTable = step->caseTable;
    if (step->withCases) {
        size_t k = 0;
        for (; k < frames; ++k) {
            if (_pulseIdList.empty() || (P[k] >= firstPulseId && P[k] - firstPulseId > _pulseIdList.back())) break;
            std::vector<UInt4>* l = _CaseListOf(P[k]);
            caseTable.push_back(l == NULL ? &_NoCase : l);
        }
        frames = k;
    }
    step->frames = frames;
    step->bytes = 0;
    if (doRead && frames > 0)
        step->bytes = _FrameBytes(std::vector<UInt8>{E.front(), E[frames]});

    rec->CurrentPosi_t0b += r.ordinals.back();
    rec->LastPulseId = P.back();
    if (!r.statesBefore.empty()) rec->CurrentClockSliced = r.statesBefore.back();
    return true;
}

template <class Converter>
size_t VelkarisEventDataMonitorTemplate<Converter>::_ReadStep(const _ModuleStep& step, UChar* space) {
    if (!step.doRead) return step.E.size() - 1;
    if (step.frames == 0) return 0;
    const std::vector<UInt8> bounds(step.E.begin(), step.E.begin() + static_cast<std::ptrdiff_t>(step.frames) + 1);
    return static_cast<size_t>(_ReadFrames(step.rec, bounds, space));
}

template <class Converter>
void VelkarisEventDataMonitorTemplate<Converter>::_IncrementEnd(_ModuleStep* step, UChar* space, size_t done,
                                                               typename Converter::ModuleFrames* job) {
    const std::vector<UInt8>& P = step->P;
    const std::vector<UInt8>& E = step->E;
    const std::vector<Double>& C = step->C;
    const std::vector<std::vector<UInt4>*>& caseTable = step->caseTable;
    VelkarisEventDataMonitorContainer* rec = step->rec;
    job->daqId = step->daqId;
    job->moduleNo = step->modNo;
    job->data = space;
    if (step->doRead && done > 0) {
        job->T0Table.assign(E.begin(), E.begin() + static_cast<std::ptrdiff_t>(done) + 1);
        for (size_t k = 0; k < job->T0Table.size(); ++k) job->T0Table[k] -= E.front();
        job->ClockTable.assign(C.begin(), C.begin() + static_cast<std::ptrdiff_t>(done) + 1);
        job->CaseTable.assign(caseTable.begin(),
                              caseTable.begin() + static_cast<std::ptrdiff_t>(step->withCases ? done : 0));
    }
    const size_t counted = std::min(done, caseTable.size());
    std::vector<UInt4> met;
    for (size_t k = 0; k < counted; ++k)
        if (caseTable[k] != &_NoCase && !caseTable[k]->empty()) met.push_back((*caseTable[k])[0]);
    std::sort(met.begin(), met.end());
    met.erase(std::unique(met.begin(), met.end()), met.end());
    _updatedCases.insert(_updatedCases.end(), met.begin(), met.end());

    rec->LeftPulseIdTable.assign(P.begin() + static_cast<std::ptrdiff_t>(done), P.end() - 1);
    rec->LeftT0IndexTable.assign(E.begin() + static_cast<std::ptrdiff_t>(done), E.end() - 1);
    rec->LeftDiffClockTable.assign(C.begin() + static_cast<std::ptrdiff_t>(done), C.end() - 1);
    isGoodStatus = true;
}

template <class Converter>
bool VelkarisEventDataMonitorTemplate<Converter>::Update(bool doRead) {
    UpdateDataModules();
    if (!isGoodStatus) {
        VelkarisError(_MessageTag + "Update() >>> UpdateDataModules Fails");
        return false;
    }
    IncrementCases();
    if (!isGoodStatus) {
        VelkarisError(_MessageTag + "Update() >>> IncrementCases Fails");
        return false;
    }
    Increment(doRead);
    if (!isGoodStatus) {
        VelkarisError(_MessageTag + "Update() >>> Increment Fails");
        return false;
    }
    return true;
}
