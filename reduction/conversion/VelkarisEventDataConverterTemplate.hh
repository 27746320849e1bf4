// Counting engine of the event conversion: finds the event and T0 index files
// of a run, reads every DAQ module's events whole T0 frames at a time, and
// counts each neutron into the histogram of its pixel and case.
//
// Decoder derives from VelkarisNeutronEventDecoderBase; CasesDecoder is an
// instance of VelkarisEventCasesDecoderTemplate. The converter makes and owns
// one of each (the decoder always as a Decoder itself, so the per-event calls
// skip the virtual table), the histograms (one GslHistogram per pixel and
// case, histogram id = _NumOfInnerPixels x (case - 1) + inner pixel id) and
// one copy of every pixel's bin boundaries, shared by its cases.
//
// Threads: only PreIncrement runs a team, of _NumOfMulTh threads (set with
// SetHistAllocation, never the process-wide OpenMP setting). The frames are
// counted in rounds: the workers take blocks of whole frames as they come
// free, each with its own decoder T0 slot, and decode them into the bins
// their events go to; then each worker adds the round's events of the
// histograms it owns (histogram id modulo the team) into copy 0, block by
// block, so every bin gets its events in record order and the histograms
// are one set whatever the team. Nothing is locked. Everything else runs
// in the caller's thread, between such calls.
#ifndef VELKARIS_VELKARISEVENTDATACONVERTERTEMPLATE_HH
#define VELKARIS_VELKARISEVENTDATACONVERTERTEMPLATE_HH

#include "core/ElementContainerMatrix.hh"
#include "core/GslHistogram.hh"
#include "core/Map.hh"
#include "core/StringTools.hh"
#include "reduction/conversion/VelkarisCountSlot.hh"
#include "reduction/conversion/VelkarisRunFiles.hh"
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/events/VelkarisEventCasesDecoderTemplate.hh"
#include "reduction/events/VelkarisFilterBase.hh"
#include "reduction/events/VelkarisNeutronEventDecoderBase.hh"
#include "reduction/events/VelkarisPerRecordWarnings.hh"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

template <class Decoder, class CasesDecoder>
class VelkarisEventDataConverterTemplate {
public:
    StringTools* stools;
    // Owned copies of the bins given to SetHistBin(innerPixelId, xaxis); a
    // pixel whose bins equal the last copy's shares it.
    std::vector<Double*> _TofBinArrays;
    std::string _MessageTag;
    UInt4 _NumOfMulTh;
    // Owned; null until allocated. A slot stays null until its pixel has bins.
    std::vector<GslHistogram*>* _gslHist;
    // Counts lent to the histograms SetHistBin() makes (their copy 0): one
    // block a call, every pixel's bins one after another in it. Freed with
    // the histograms (never before: a slot may still point in).
    // Not for scripts: not copyable, and what it holds is lent out.
#ifndef SWIG
    std::vector<GslHistogramBlock> _HistBlocks;
#endif
    UInt4 _NumOfInnerPixels;
    UInt4 _NumOfFrameOffsets;
    UInt4 _NumOfCases;
    UInt4 _EventSize;
    Decoder* _EventDecoder;
    CasesDecoder* _CaseDecoder;
    // Module key "%02d_%03d" to the event files and the T0 index files of the run(s).
    Map<std::vector<std::string> > _DataFiles;
    Map<std::vector<std::string> > _T0DataFiles;
    // Data folder and T0 folder of the last search.
    std::pair<std::string, std::string> _LastDataPaths;
    // By detector id: the detectors of modules whose events failed to read.
    std::vector<bool> _MaskedDetIds;
    // One vector per worker thread, indexed by pixel id; owned, null until made.
    std::vector<std::vector<Double>*>* _TimeDependBackGroundList;
    bool _useTimeDependBackGroundList;
    Double _TimeDependBackGroundNormFactor;
    std::vector<UInt4> _NumOfT0InCases;
    UInt4 _runNumber;
    std::vector<UInt4> _RunNumbers;
    // 14 values per run: start and end as year, month, day, hour, minute, second, fraction.
    std::vector<Double> _MeasTimeList;
    std::string _instCode;
    // Outcome of the last SetDataPath or ReadEventData.
    bool _Status;

    VelkarisEventDataConverterTemplate();
    virtual ~VelkarisEventDataConverterTemplate();

    // Virtual slots, in this order.
    virtual void SetHistBin();
    // num_of_multh 0 keeps the thread count; the count is capped at the
    // number of processors.
    virtual void SetHistAllocation(UInt4 num_of_multh = 0);
    virtual void Increment(UInt4 daqId, UInt4 moduleNo, const UChar* data, UInt4 size, UInt4 ThNum,
                           std::vector<Double>* Offset, std::vector<UInt4>* Case);
    // T0Table: first record of every frame in data, closed by the number of
    // records; ClockTable: leading entries, then one clock difference (us) per
    // frame; CaseTable: one case list per frame, or empty (all case 1).
    virtual void PreIncrement(UInt4 daqId, UInt4 moduleNo, const UChar* data, std::vector<UInt8> T0Table,
                              std::vector<Double> ClockTable, std::vector<std::vector<UInt4>*>* CaseTable);
    virtual void PreIncrement(UInt4 daqId, UInt4 moduleNo, const UChar* data, std::vector<UInt8> T0Table);
#ifndef SWIG
    // Records a worker decodes in a counting round before the owners add
    // them: the sinks (8 bytes an event) stay far smaller than the
    // histograms, and the rounds few enough that their two waits cost little.
    static const UInt8 kCountRoundRecords = UInt8(1) << 19;
    UInt8 _CountRoundRecords;
    // One module's new frames, as PreIncrement takes them (data lent).
    struct ModuleFrames {
        UInt4 daqId;
        UInt4 moduleNo;
        const UChar* data;
        std::vector<UInt8> T0Table;
        std::vector<Double> ClockTable;
        std::vector<std::vector<UInt4>*> CaseTable;
    };
    // Counts every module's frames as PreIncrement counts each module's, by
    // one team over all of them: a team per module would start and wait at
    // its end once a module. Not for a converter whose PreIncrement is
    // overridden (its own counting would be passed by).
    void PreIncrementModules(const std::vector<ModuleFrames>& modules);
#endif
    virtual void ReadEventData(UInt4 daqId, UInt4 modNo);
    virtual UInt4 PutHistId(UInt4 PixelId, UInt4 CaseId = 1);

    void Initialize();
    // 0 and 2 free the histograms; 0 also the bin copies and stools, after
    // which the converter may only be destroyed (or Initialize()d).
    void Clear(UInt4 mode);

    bool SetEventParams(std::string wiring_file, std::string detector_file);
    void SetCaseInfoParams(std::string pathToCaseInfo);
    void AllocateGslHist(UInt4 numOfPixel = 0, UInt4 numOfCases = 0);
    void SetHistBin(UInt4 innerPixelId, std::vector<Double> xaxis);
    // tof stays the caller's for the histogram's whole life.
    void SetHistBin(UInt4 histId, Double* tof, UInt4 Size);
    void SetHistBin(ElementContainerMatrix* ecm, std::string _key = "");
    void InitTimeDependBackGroundList();
    // Sizes in bytes; throws the file-system error of a size that cannot be read.
    std::vector<UInt8> PutFilesSize(std::vector<std::string> files);

    // Trigger event files (and their T0 index files) of trigger set `index`,
    // handed to the cases decoder, which builds the case table from them.
    void ReadCaseEvent(UInt4 index, std::vector<std::string> evt_files, std::vector<std::string> t0b_files) {
        _CaseDecoder->ReadCaseEvent(index, evt_files, t0b_files);
    }
    void ReadCaseEventFiles(UInt4 index, std::vector<std::string> evt_files, std::vector<std::string> t0b_files) {
        _CaseDecoder->ReadCaseEventFiles(index, evt_files, t0b_files);
    }

    bool SetRangeOfSingleTimeSlicing(std::string startDate, std::string endDate);
    bool SetRangeOfSingleTimeSlicing(Double startSec, Double endSec);
    void SetTimeSlicing(std::vector<Double> slices);

    // Run-data search. maskModules: (DAQ, module) pairs of the pixel table to
    // leave out. Outcome in _Status; a failed search is searched again.
    void SetDataPath(std::string dataPath, std::string t0Path, std::vector<UInt4> runNumbers, bool isReset = false,
                     std::vector<std::vector<std::vector<std::vector<Int4>*>*>*>* _PixelInfoStore = NULL,
                     std::vector<std::pair<UInt4, UInt4> >* maskModules = NULL, bool makeT0b = true);
    void SetDataPath(std::string dataPath, std::string t0Path, UInt4 runNo, bool isReset = false,
                     std::vector<std::vector<std::vector<std::vector<Int4>*>*>*>* _PixelInfoStore = NULL,
                     std::vector<std::pair<UInt4, UInt4> >* maskModules = NULL, bool makeT0b = true);
    // The older search: scans the data root itself and reports on stdout.
    void SetDataPathOld(std::string dataPath, std::string t0Path, std::vector<UInt4> runNumbers, bool isReset = false);
    // A copy of one module's event files (isEdb) or T0 index files; empty
    // unless the module has both.
    std::vector<std::string> PutDataFiles(UInt4 daqId, UInt4 modNo, bool isEdb = true);

    // ---- read-out into containers ----
    // x, counts and errors of a pixel and case under the decoder's labels;
    // the x axis is the one of the pixel's own TOF-bin pattern. No vectors
    // (and an error) for a pixel without bins or binning type.
    void SetElementContainer(UInt4 PixelId, ElementContainer* ec, UInt4 caseId = 0);
    // Counts (errors) of a pixel and case, the time-dependent background
    // taken off where it applies; empty when the pixel or case has no histogram.
    std::vector<Double> PutHist(UInt4 PixelId, UInt4 CaseId = 1);
    std::vector<Double> PutErr(UInt4 PixelId, UInt4 CaseId = 1);
    // Writes the run keys (keys already there keep their values) and merges
    // the per-thread background rates (MergeTimeDependBackGroundList); false
    // for a case the converter has no frame count or histograms of.
    bool AddRunInfoToHeader(HeaderBase* _hh, UInt4 caseId = 1);

    // Fills of different cases from the threads of one team: what a fill
    // refreshes in the converter (the cases' frame counts, the merged
    // background rates, the x axes) is made here, once, and kept until
    // EndCaseTeam; meanwhile the events, binnings and background must not
    // change. Pairs nest. Called outside the team.
    void BeginCaseTeam();
    void EndCaseTeam();
    bool InCaseTeam() const { return _CaseTeamDepth != 0; }

    // Lent: owned by the converter.
    Decoder* PutEventDecoder() { return _EventDecoder; }
    CasesDecoder* PutCaseDecoder() { return _CaseDecoder; }
    UInt4 PutNumOfCases() { return _NumOfCases; }
    std::vector<Double> PutMeasTimeList() { return _MeasTimeList; }
    std::vector<UInt4> PutListOfCases() { return _CaseDecoder->PutListOfCases(); }
    std::vector<UInt4> PutNumOfT0ListInCases() { return _CaseDecoder->PutNumOfT0ListInCases(1.0); }
    std::vector<Double> PutMeasTime() { return _CaseDecoder->PutMeasPeriodFromT0(); }
    void SetFlagOfPulseIdCheck(bool flag = true) { _CaseDecoder->isCheckedPulseId = flag; }
    void SetFramePeriod(Double _time) { _EventDecoder->SetFramePeriod(_time); }
    // Zero counts, same bins; forgets the masked detectors.
    void ResetHistogram();
    void ClearTimeDependBackGroundList();

    // ---- time-dependent background ----
    // Measured correction of one histogram: the rate (per us) of the region
    // of bg_info = (placement code, t0, t1) is subtracted from every bin of
    // hist_vec (counts, or their errors when !isIntensity) into ret, without
    // the bins that only measured it; returns the rate. A region in which no
    // bin starts leaves the values unsubtracted (warning, rate 0); sizes that
    // do not fit leave ret untouched (error, rate 0).
    Double TimeDependBackGroundCorrection(bool isIntensity, std::vector<Double>* tof_vec,
                                          std::vector<Double>* hist_vec, std::vector<Double>* bg_info,
                                          std::vector<Double>* ret);
    // The same with the rate of pixelId from a list read from a file, scaled
    // from its norm factor to the kicker pulses of caseId; no bin dropped.
    // multh is the caller's worker (every worker reads the merged list).
    bool TimeDependBackGroundCorrectionByList(bool isIntensity, std::vector<Double>* tof_vec,
                                              std::vector<Double>* hist_vec, UInt4 pixelId, UInt4 multh,
                                              std::vector<Double>* ret, UInt4 caseId = 1);
    // ".xml" or ".txt"; a success switches list mode on. Pixel ids above the
    // wiring's largest pixel id are refused.
    bool ReadTimeDependBackGroundListFromFile(std::string filePath);
    // The rates of the last fill (or the list read), with the kicker count of caseId.
    bool SaveTimeDependBackGroundListToFile(std::string filePath, UInt4 caseId = 1);
    // What the matrix fill does to one pixel's counts (isIntensity) or
    // errors: the measured or the list correction, or nothing, in place.
    // bins are the slot's edges. Safe in the fill's workers: the rate of a
    // pixel is written only by the worker that fills it.
    void CorrectTimeDependBackGround(bool isIntensity, UInt4 pixelId, UInt4 caseId, std::vector<Double>* bins,
                                     std::vector<Double>* values);
    // Before a fill's workers start: the per-pixel sum of the worker vectors,
    // kept apart from them, so that a second fill neither multiplies a list
    // read from a file nor adds its rates twice.
    void MergeTimeDependBackGroundList();
    // The merged rates (per pixel id).
    std::vector<Double> PutTimeDependBackGroundRates() const { return _TimeDependBackGroundSum; }
    bool PutUseTimeDependBackGroundList() const { return _useTimeDependBackGroundList; }
    Double PutTimeDependBackGroundNormFactor() const { return _TimeDependBackGroundNormFactor; }

protected:
    // Counting with a histogram list whose copies do not match the team would
    // lose the counts of the threads without a copy: the team follows the
    // copies the histograms were made with.
    UInt4 _TeamSize() const;
    std::string _Str(UInt8 v) const { return std::to_string(v); }
    void _FreeTofBinArrays();
    void _FreeHistograms();
    // The edges of a pixel's histograms, shared with the pixel before when
    // they are the same; null (reported) for none.
    Double* _SharedBins(UInt4 innerPixelId, const std::vector<Double>& xaxis);
    // Puts h into slot histId (reported when out of range or taken).
    void _SetSlot(UInt4 histId, GslHistogram* h);
    // The module's event files as one stream, read chunk by chunk.
    void _ReadModule(UInt4 daqId, UInt4 modNo, const std::vector<std::string>& files,
                     const std::vector<UInt8>& t0Index, const std::vector<Double>& clockDiff,
                     std::vector<std::vector<UInt4>*>* caseTable);
    std::string _JoinPath(std::string folder, std::string name);
    // The chunk buffer of _ReadModule, kept from module to module: fresh
    // memory costs a page fault per 4 KiB at first touch, which on a
    // virtual machine is slower than reading the page from the cache.
    std::unique_ptr<UChar[]> _ReadBuffer;
    UInt8 _ReadBufferBytes;
    UChar* _ChunkBuffer(UInt8 bytes);

public:
    // Gives the chunk buffer back (done when a run's modules are read).
    void _ReleaseReadBuffer() {
        _ReadBuffer.reset();
        _ReadBufferBytes = 0;
    }

protected:
    // Per worker, its views of the slots, begun at the start of each
    // PreIncrement region and made as events reach them; Increment uses
    // them while _CountSlotsActive.
    std::vector<VelkarisCountSlotTable> _CountSlots;
    bool _CountSlotsActive;
    // Counts frames 0 .. frames - 1 by the team, in rounds: records(j) is
    // the number of records of frame j, count(j, thread, offset) calls
    // Increment for it (offset: the worker's clock offsets to fill).
    template <class Records, class Count>
    void _CountFrames(Int8 frames, Records records, Count count);
    // Length of the last array of _TofBinArrays.
    size_t _LastTofBinSize;

    // Per pixel id, the sum of the worker vectors of _TimeDependBackGroundList
    // as of the last merge (or list read); read by the list correction.
    std::vector<Double> _TimeDependBackGroundSum;
    // Pixels whose region held no bin since the last merge: the first
    // hundred are named, the rest counted.
#ifndef SWIG
    std::atomic<UInt4> _NarrowRegionWarnings;
    // Events whose histogram does not exist: a damaged file can have
    // millions, so the first hundred are printed and the rest counted, for
    // one line at the end of the module (or of a PreIncrement called alone).
    VelkarisPerRecordWarnings _IncrementWarnings;
    bool _ReadingModule;
    void _ReportIncrementWarnings();
#endif
    // Kicker pulses of a case: false when _NumOfT0InCases has none for it.
    bool _KickerCount(UInt4 caseId, Int4* count) const;
    // Largest pixel id a list file may name; -1 when none.
    Int8 _MaxListPixelId();
    void _StoreTimeDependBackGround(UInt4 pixelId, Double rate);

    // The x axis of every TOF-bin pattern (AxisPatternOf), made in the
    // caller's thread before a fill's team reads it.
    std::map<Int8, std::vector<Double> > _XaxisOfPattern;
    bool _XaxisCacheActive;
    // Both keep the cache of a case team (BeginCaseTeam) as it is.
    void _MakeXaxisCache();
    void _DropXaxisCache();
    UInt4 _CaseTeamDepth;
    std::vector<Double> _ComputeXaxis(UInt4 pixelId, Int8 key);
    std::vector<Double> _XaxisOf(UInt4 pixelId);
    // The slot of a pixel and case, or null.
    GslHistogram* _SlotOf(UInt4 PixelId, UInt4 CaseId);
    // Counts (y) and errors (e) as PutHist and PutErr give them, either may
    // be null; false when the pixel and case have no histogram.
    bool _ReadOut(UInt4 PixelId, UInt4 CaseId, std::vector<Double>* y, std::vector<Double>* e);
    // Events counted without a run number (a bench converter): containers
    // take the counts, not the dummy 1.0 of "no run loaded".
    bool _CountsWithoutRun;

private:
    // The last search ran to its end (an unforced repeat may skip it).
    bool _LastSearchDone;
    // Per-thread copies in the histograms made last; 0 before.
    UInt4 _HistThreads;

    VelkarisEventDataConverterTemplate(const VelkarisEventDataConverterTemplate&);
    VelkarisEventDataConverterTemplate& operator=(const VelkarisEventDataConverterTemplate&);
};

#define VELKARIS_CONV_TEMPLATE template <class Decoder, class CasesDecoder>
#define VELKARIS_CONV VelkarisEventDataConverterTemplate<Decoder, CasesDecoder>
#include "reduction/conversion/VelkarisEventDataConverterTemplate.tcc"
#include "reduction/conversion/VelkarisEventDataConverterReading.tcc"
#include "reduction/conversion/VelkarisEventDataConverterModules.tcc"
#include "reduction/conversion/VelkarisEventDataConverterDataPath.tcc"
#include "reduction/conversion/VelkarisEventDataConverterBackGround.tcc"
#include "reduction/conversion/VelkarisEventDataConverterFill.tcc"
#undef VELKARIS_CONV
#undef VELKARIS_CONV_TEMPLATE

#ifndef SWIG
// The sample instance is compiled once, in the library.
extern template class VelkarisEventDataConverterTemplate<
    VelkarisNeutronEventDecoderBase, VelkarisEventCasesDecoderTemplate<T0TreatToolsBase, VelkarisFilterBase> >;
#endif

#endif
