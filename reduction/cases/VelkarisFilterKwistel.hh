// The case filter of the trigger network. It reads the case-information file
// (conditions, counters, time slicing), reads the trigger event files of a
// run block by block with their T0 index, sorts every trigger frame into
// cases on an OpenMP team and builds the case table (one case list per
// frame, with its pulse id) that the cases decoder aligns with the neutron
// data. During histogramming it answers the case of an event from its
// frame's case list and TOF.
//
// Per trigger-file index (one per trigger network) the filter keeps the
// sorted frames: case lists, pulse ids and clocks. It owns these tables, its
// case-information reader, its per-frame storage and its record decoder.
// Sorting threads share the reader's groups and the decoder read-only; a
// pass with counters runs on one thread.
#ifndef VELKARIS_VELKARISFILTERKWISTEL_HH
#define VELKARIS_VELKARISFILTERKWISTEL_HH

#include "core/StringTools.hh"
#include "reduction/cases/VelkarisCaseInfoReaderKwistel.hh"
#include "reduction/cases/VelkarisKwistelEventDecoderBase.hh"
#include "reduction/cases/VelkarisOneKwistelStorage.hh"
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/events/VelkarisFilterBase.hh"

#include <string>
#include <utility>
#include <vector>

class VelkarisFilterKwistel : public VelkarisFilterBase {
public:
    typedef std::vector<std::vector<UInt4>*> CaseTable;

private:
    std::string _MessageTag;
    UInt4 _EventSize;
    UInt4 _NumOfMulTh;
    // Per trigger-file index; a null entry is an index without tables.
    std::vector<CaseTable*>* _filterCaseTables;
    std::vector<std::vector<UInt8>*>* _filterPulseIdList;
    std::vector<std::vector<Double>*>* _filterInstClockList;
    Double _FirstT0Clock;
    StringTools* _st;

public:
    VelkarisCaseInfoReaderKwistel* _VCR;
    VelkarisOneKwistelStorage* _VKS;
    VelkarisKwistelEventDecoderBase* _VKD;
    bool isTrigTableReady;
    bool isCaseInfoReady;
    // A block with fewer trigger records is sorted on the caller's thread,
    // without a team (65,536 unless changed).
    UInt8 _MinRecordsForTeam;

    VelkarisFilterKwistel();
    ~VelkarisFilterKwistel();
    void Initialize();

    // ---- overrides of the filter interface ----
    virtual std::vector<UInt4> PutListOfCases();
    virtual Int4 ReadCaseEvent(UInt4 index, std::vector<std::string> evt_files, std::vector<std::string> t0b_files);
    virtual void MakeFilterTables();
    virtual UInt4 GetCaseFromTof(UInt4 pixelId, Double* tof, std::vector<UInt4>* caseVec);
    virtual bool isTimeSlicing();
    virtual void MakeTimeSlicingCases(std::vector<UInt8> _pulseId, std::vector<Double> _seconds);
    virtual void SetTimeSlicing(std::vector<Double> tmp);
    virtual Int4 ReadCaseInfoFile(std::string caseInfo_file);
    virtual Int4 ReadCaseEventFiles(UInt4 index, std::vector<std::string> evt_files,
                                    std::vector<std::vector<UInt8> > t0b_index_list);

    // ---- per-file tables ----
    void ClearCaseTables(UInt4 index, bool makeNew);
    void ClearPIDLists(UInt4 index, bool makeNew);
    void ClearICLists(UInt4 index, bool makeNew);
    void ClearAllTables(UInt4 index, bool makeNew = false);
    // Drops all but the last n sorted frames of one index; the case in force
    // at the end of the last frame carries into the next PreCaseSorting, as
    // it does between the blocks of one read (an incremental reader uses it).
    void KeepLastFrames(UInt4 index, size_t n);
    // Copies of the sorted frames of one trigger-file index (empty when none).
    std::vector<std::vector<UInt4> > PutFilterCaseTable(UInt4 index);
    std::vector<UInt8> PutFilterPulseIdList(UInt4 index);
    std::vector<Double> PutFilterInstClockList(UInt4 index);
    Double PutFirstT0Clock() const { return _FirstT0Clock; }

    // ---- sorting ----
    // data holds the records of a block; T0Table the position (in records
    // from data) of each T0 of the block: n entries, n - 1 frames.
    void PreCaseSorting(const UChar* data, std::vector<UInt8> T0Table, UInt4 index);
    // Sorts one frame of size records on thread ThNum.
    void CaseSorting(const UChar* data, UInt8 size, UInt4 index, UInt4 ThNum);
    void MakeCaseTable(bool isAppend = false);

    // ---- trigger event files ----
    // The files are one stream in the given order; the T0 index files are
    // read in name order.
    void ReadTrigEvent(std::vector<std::string> trig_event_files, std::vector<std::string> trig_t0_files,
                       UInt4 index = 0);
    void ReadTrigEvent(std::string trig_event_file, std::string trig_t0_file, UInt4 index = 0);
    void ReadTrigEventFile(std::string trig_event_file, std::vector<UInt8> T0Table, UInt4 index = 0);
    // Record by record on one thread, without a T0 index.
    void ReadTrigEventFile(std::string trig_event_file, UInt4 index = 0);
    bool DumpTrigEventFile(std::string trig_file, std::string out_file, bool isDecorated = true, bool withT0 = false);
    void DumpCaseTable(std::string file = "");
    // (lower, upper) condition range of each counter case, index = case id.
    std::vector<std::pair<Double, Double> > PutListOfCounterConditions();

private:
    VelkarisFilterKwistel(const VelkarisFilterKwistel&);
    VelkarisFilterKwistel& operator=(const VelkarisFilterKwistel&);

    // The groups that may answer a record of one signal and type, per case
    // in case order. A group none of whose tests applies answers 0 three
    // times and is passed over, so leaving it out changes nothing.
    struct CaseCandidates {
        UInt4 caseId;
        std::vector<const VelkarisKwistelCondGroup*> groups;
    };
    typedef std::vector<std::vector<CaseCandidates> > CandidateTable;  // [sid1 x 8 + sid2]
    void _MakeCandidates(UInt4 index, CandidateTable& table) const;
    void _CaseSorting(const UChar* data, UInt8 size, UInt4 index, UInt4 ThNum, const CandidateTable& candidates);

    enum BlockMode { kRunStream, kOneFile };
    bool _ReadBlocks(const std::vector<std::string>& files, const std::vector<UInt8>& T, UInt4 index, BlockMode mode);
    void _ReadTrigEventFile(const std::string& file, const std::vector<UInt8>& T0Table, UInt4 index, bool clearFirst);
    void _EnsureIndex(UInt4 index);
    UInt4 _SequentialCase(UInt4 index, UInt4 sid1, UInt4 sid2, UInt4 tof, const UInt4* conts, Double clock,
                          Double firstClock, UInt4 currentCase);
    bool _PassesAndTest(UInt4 a, UInt4 numOfCounterCases, const std::vector<size_t>* contributing,
                        const std::vector<UInt4>* currentCases);
    void _CombineTriggerFiles(const std::vector<UInt4>& files, UInt4 numOfCounterCases);
};

#endif
