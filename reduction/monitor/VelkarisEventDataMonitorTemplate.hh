// Follows a run while it is measured: one converter whose histograms grow as
// new events are read from the growing event and T0 index files of every DAQ
// module, with the current histograms handed out as a matrix, a spectrum or
// a serialisation archive at any time.
//
// Two roads read new events. The index road (AddDataFiles, Increment(index))
// works on the data-file sets of the base. The module road (SetRunNumber,
// AddAllDataModules, Update) finds the run's files itself, sorts new frames
// into cases from the trigger modules (IncrementCases) and adds the new
// frames of every detector module (Increment(daqId, modNo)).
//
// Every frame is counted once: what a read cannot count yet (events not on
// disk, case not known) is kept as left-over T0 entries and counted by a
// later update; after any number of updates the histograms equal a one-shot
// conversion of the same files.
//
// Ownership: the monitor owns its converter (_EDC, replaced by every
// ParameterSet), the module records and the reference case lists. The
// case-info store is lent by the converter's wiring editor. Everything runs
// in the caller's thread; the counting inside the converter runs its team.
#ifndef VELKARIS_VELKARISEVENTDATAMONITORTEMPLATE_HH
#define VELKARIS_VELKARISEVENTDATAMONITORTEMPLATE_HH

#include "core/ElementContainer.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/HeaderBase.hh"
#include "facility/EventDataMonitorBase.hh"
#include "reduction/monitor/VelkarisEventDataMonitorContainer.hh"
#include "reduction/monitor/VelkarisMonitorT0Clock.hh"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Whether a converter reads readout electronics (its monitor keeps the
// reference pulse ids relative to the first one); the readout monitors'
// headers say so for their converters.
template <class Converter>
struct VelkarisMonitorIsReadout {
    static const bool value = false;
};

template <class Converter>
class VelkarisEventDataMonitorTemplate : public EventDataMonitorBase {
protected:
    std::string _MessageTag;
    // Lent by the converter's wiring editor: per trigger index (flag, DAQ id, module number).
    std::vector<std::vector<Int4>*>* _caseInfoStore;
    // Reference list: pulse ids (less firstPulseId) of the frames whose cases
    // are known, with the case list of each (owned; null where none).
    std::vector<UInt8> _pulseIdList;
    std::vector<std::vector<UInt4>*> _caseListOfPulse;
    // Trigger modules: (trigger index, flag, DAQ id, module number).
    std::vector<std::vector<UInt4> > _caseModuleList;
    std::string _dataFolder;
    std::vector<std::pair<UInt4, UInt4> > _dataModuleList;
    // [DAQ id][module number]; owned, null where nothing is registered.
    std::vector<std::vector<VelkarisEventDataMonitorContainer*> > _dataModules;
    UInt4 _bytesOfT0Record;
    std::vector<Int4> _kickerCounts;
    std::vector<UInt4> _updatedCases;
    std::string _runFolder;
    // The run folder's entries, listed once per UpdateDataModules: every
    // module asks for its next files in the same folder.
    std::vector<std::string> _runFolderEntries;
    // Positions in _runFolderEntries in name order.
    std::vector<size_t> _runFolderSorted;
    bool _runFolderListed;
    bool _keepRunFolderListing;

public:
    Converter* _EDC;
    // Per data-file set, the T0 event positions not counted yet.
    std::vector<std::vector<UInt8> > _leftT0IndexTable;
    bool isReadout;
    UInt8 firstPulseId;
    UInt4 _RunNo;
    bool isGoodStatus;

    explicit VelkarisEventDataMonitorTemplate(UInt4 ByteOfNeutronEvent = 8);
    virtual ~VelkarisEventDataMonitorTemplate();

    // ---- set-up ----
    // Replaces the converter: description files, TOF-origin shift (type >= 0),
    // histograms (threads 0: the converter's own count), trigger modules.
    void ParameterSet(std::string wiringFile, std::string detectorFile, std::string caseInfoFile,
                      UInt4 numOfThreads = 0, Int4 tofOriginShiftType = -1);
    // Without case information.
    virtual void ParameterSet(std::string wiringFile, std::string detectorFile);
    // Lent; null before a successful ParameterSet.
    Converter* PutEventDataConverter() { return _EDC; }
    UInt4 PutNumOfCases();
    // (lower, upper) of every counter case, flat.
    std::vector<Double> PutListOfCounterConditions();
    void SetDataFolder(std::string folder) { _dataFolder = folder; }
    std::string PutDataFolder() const { return _dataFolder; }
    std::string PutRunFolder() const { return _runFolder; }
    void SetRunNumber(UInt4 runNo);

    // ---- index road ----
    void AddDataFiles(std::string TargetT0EventFilePath, std::string TargetEventDataFilePath, UInt4 DaqID);
    void AddDataFiles(std::vector<std::string> TargetT0EventFilePaths, std::vector<std::string> TargetEventDataFilePaths,
                      std::vector<UInt4> DaqIDs);
    virtual void Increment(UInt4 index);
    virtual void Output(std::string OutputFileName);
    // Zero counts, same bins; read positions and left-over entries stay.
    virtual void Clear();
    virtual void ClearDataFileSets();

    // ---- module road ----
    void ClearDataModules();
    void AddAllDataModules();
    void AddDataModule(UInt4 daqId, UInt4 modNo);
    // Lent record of a registered module, or null.
    VelkarisEventDataMonitorContainer* PutDataModule(UInt4 daqId, UInt4 modNo);
    std::vector<std::pair<UInt4, UInt4> > PutDataModuleList() const { return _dataModuleList; }
    std::vector<std::vector<UInt4> > PutCaseModuleList() const { return _caseModuleList; }
    // (path, size in bytes) of the first run file named so; an empty path
    // when there is none (or the name cannot be built).
    std::pair<std::string, UInt8> FindTargetFile(UInt4 runNo, UInt4 daqId, UInt4 modNo, UInt4 seqNo, std::string ext,
                                                 bool isInstFolderFixed = true);
    void UpdateDataModules();
    bool UpdateDataModule(UInt4 daqId, UInt4 modNo);
    bool IncrementCases();
    void Increment(bool doRead = true);
    void Increment(UInt4 daqId, UInt4 modNo, bool doRead = true);
    bool Update(bool doRead = true);
    void Dump(UInt4 mode = 0);
    std::vector<UInt4> PutUpdatedCases();
    void ClearUpdatedCases() { _updatedCases.clear(); }
    std::vector<UInt8> PutPulseIdList() const { return _pulseIdList; }
    std::vector<Int4> PutKickerCounts() const { return _kickerCounts; }

    // ---- output ----
    // The histograms of a case into the caller's matrix, with MEASPERIOD and
    // KICKERCOUNT; isGoodStatus false (and the matrix left empty) when the
    // fill fails.
    void Output(ElementContainerMatrix* ecm, UInt4 caseId = 1);
    bool AddRunInfoToHeader(HeaderBase* hh, UInt4 caseId = 1);
    void SetMeasTimeSliced(HeaderBase* hh);
    void SetKickers(HeaderBase* hh, UInt4 caseId = 0);

protected:
    // New T0 entries of a module from its read position on, with event
    // indexes counted over its event files and the clock at every entry.
    struct T0Read {
        std::vector<UInt8> ordinals, eventIndexes, pulseIds;
        std::vector<Double> clockDiffs, clocks;
        std::vector<std::pair<Double, Double> > statesBefore;
        bool complete;
    };
    // Touches the module's record only: modules may be read in parallel.
    bool _ReadT0(VelkarisEventDataMonitorContainer* rec, T0Read* out);
    // Adds the event-index offsets of the module's T0 index files that a
    // later file now follows.
    void _UpdateT0bOffsets(VelkarisEventDataMonitorContainer* rec);
    // Reads the frames between positions (counted over the module's event
    // files) to `to`, which holds _FrameBytes(positions); the number of
    // whole frames read.
    UInt8 _ReadFrames(VelkarisEventDataMonitorContainer* rec, const std::vector<UInt8>& positions, UChar* to);
    size_t _FrameBytes(const std::vector<UInt8>& positions) const;
    // The frame buffer, holding at least `bytes` (its contents not kept).
    UChar* _FrameSpace(size_t bytes);
    // Kept from one update to the next: fresh memory for every read would
    // be a page fault per 4 KiB.
    std::unique_ptr<UChar[]> _frameBuffer;
    size_t _frameBufferBytes;
    // A detector module's increment between its T0 read and its frame read:
    // the merged entries (left-over, then new), the frames that can be
    // counted and the bytes they take.
    struct _ModuleStep {
        UInt4 daqId, modNo;
        VelkarisEventDataMonitorContainer* rec;
        std::vector<UInt8> P, E;
        std::vector<Double> C;
        std::vector<std::vector<UInt4>*> caseTable;
        size_t frames, bytes;
        bool withCases, doRead;
    };
    // T0 read (or the one given, read already) and read position moved on;
    // false (and reported) when the module cannot be incremented now.
    bool _IncrementBegin(UInt4 daqId, UInt4 modNo, bool doRead, _ModuleStep* step, T0Read* read = NULL);
    // The step's frames read to `space` (step.bytes); the frames counted
    // from now on. Touches nothing shared: the modules are read in parallel.
    size_t _ReadStep(const _ModuleStep& step, UChar* space);
    // The `done` frames read to `space` handed to *job for counting; the
    // left-over entries kept.
    void _IncrementEnd(_ModuleStep* step, UChar* space, size_t done, typename Converter::ModuleFrames* job);
    bool _IsCaseModule(UInt4 daqId, UInt4 modNo) const;
    bool _IsRegistered(UInt4 daqId, UInt4 modNo) const;
    // Case list of a pulse id, null when the reference has none.
    std::vector<UInt4>* _CaseListOf(UInt8 pulseId);
    // Makes a converter fill take the counts, not the placeholders of a
    // converter without a run.
    void _EnsureRunNumber();
    void _DeleteCaseLists();
    std::string _Str(UInt8 v) const { return std::to_string(v); }

    // [0, 0]: a frame counted in no case.
    std::vector<UInt4> _NoCase;

private:
    VelkarisEventDataMonitorTemplate(const VelkarisEventDataMonitorTemplate&);
    VelkarisEventDataMonitorTemplate& operator=(const VelkarisEventDataMonitorTemplate&);
};

#include "reduction/monitor/VelkarisEventDataMonitorTemplate.tcc"
#include "reduction/monitor/VelkarisEventDataMonitorFiles.tcc"
#include "reduction/monitor/VelkarisEventDataMonitorUpdate.tcc"

#endif
