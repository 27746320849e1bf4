// T0 tool: finds the T0 events (one per source pulse, carrying a pulse id) and
// the instrument-clock events in raw event files, keeps per T0 its pulse id,
// event index, clock and clock increment, and writes and reads them as T0
// index files (".t0b", 8-byte records: K pulse id, L clock, O event index,
// N/M clock increment, J older T0 record).
//
// Readout-specific tools derive from this class and replace only the four
// virtual decoders; the base decoders recognise nothing. The decoders must not
// change the object: the raw scan may call them from several threads at once.
// An object is used by one thread at a time; it owns all its lists.
#ifndef YXA_T0TREATTOOLSBASE_HH
#define YXA_T0TREATTOOLSBASE_HH

#include "core/KoltaHeader.hh"
#include "facility/YxaHeader.hh"

#include <cstdio>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

class T0TreatToolsBase {
protected:
    std::vector<UInt8> _T0PulseId;
    std::vector<Double> _T0Clock;
    std::vector<Double> _T0Sec;
    std::vector<UInt8> _T0Index;
    std::vector<UInt8> _KeptT0PulseId;
    std::vector<UInt8> _KeptT0Index;
    std::vector<Double> _KeptT0Clock;
    std::vector<Double> _KeptT0Sec;
    std::vector<Double> _T0ClockDiff;
    std::vector<Double> _SlicedT0ClockDiff;
    std::vector<Double> _SlicedT0Clock;
    std::vector<UInt8> _SlicedT0Index;
    std::vector<UInt8> _SlicedT0PulseId;
    std::vector<Double> _ExtT0Clock;
    std::vector<Double> _ExtT0Sec;
    std::vector<Double> _ExtT0ClockDiff;
    bool _IsReadOrgEvent;
    std::vector<Double> _MeasPeriod;
    std::vector<std::pair<Double, Double> > _FileClockRange;
    bool _IsReliable;
    UInt4 _NumOfClocksBeforeFirstT0;
    bool _IsPidCheckIgnored;
    std::string _MessageTag;
    UInt4 _BytesOfOrgEvent;

public:
    // (clock at the start, clock at the end) of the last putSlicedT0EventInfo chunk.
    std::pair<Double, Double> MeasClockSliced;
    // Running clock of chunked reading: (last L clock, increments summed since).
    std::pair<Double, Double> CurrentClockSliced;
    // Empty, or [kind, start, end]: kind 0 seconds, 1 instrument clocks.
    std::vector<Double> _RangeSingleTimeSlice;

    // Record sizes other than 4, 8 or 16 bytes are refused; 8 is used then.
    T0TreatToolsBase(UInt4 bytes_of_org_event = 8);

    // Raw record decoders, in this slot order; the base recognises nothing.
    virtual bool checkHeaderT0(UChar* event);
    virtual bool checkHeaderClock(UChar* event);
    virtual UInt8 decodePulseIdEvent(UChar* event);
    virtual Double decodeInstClockEvent(UChar* event);
    virtual ~T0TreatToolsBase();

    // A raw scan asks both header checks of every record, and through the
    // virtual table that is most of its cost. A readout tool may register its
    // type once, e.g. at namespace scope in its source file:
    //     const bool kDirect = T0TreatToolsBase::RegisterDirectScan<MyTools>();
    // Scans of objects of exactly that type then call MyTools' checks without
    // the virtual table (inlined where they are inline); objects of any other
    // type, types derived from MyTools included, keep the virtual calls. The
    // lists are the same either way.
    template <class Tools>
    static bool RegisterDirectScan() {
        return AddDirectScan(typeid(Tools), &ClassifyDirect<Tools>);
    }

    void SetBytesOfOrgEvent(UInt4 bytes_of_org_event);
    void setNumOfClocksBeforeFirstT0(UInt4 num_of_clocks);
    void clearMeasPeriod();
    bool CheckReliable() { return _IsReliable; }

    // Scans raw event files (names sorted) and builds the T0 lists; 0 or 1.
    UInt4 readOrgEvent(std::string filename);
    UInt4 readOrgEvent(std::vector<std::string> filenames);
    // Writes the lists of the last successful readOrgEvent; 0 or 1.
    UInt4 saveT0IndexEvent(std::string filename);
#ifndef SWIG
    // For a writer that puts the index file in place itself (a temporary
    // name, then a rename) and names the final path in what it says.
    enum { kT0IndexSaved = 0, kT0IndexNoData = 1, kT0IndexCannotWrite = 2, kT0IndexCannotOpen = 3 };
    // The index file's bytes to fp, which stays open; nothing is said.
    // kT0IndexSaved, kT0IndexNoData (no raw scan) or kT0IndexCannotWrite.
    UInt4 writeT0IndexEvent(std::FILE* fp);
    // The line saveT0IndexEvent says for that outcome and file name.
    void reportT0IndexSave(UInt4 outcome, const std::string& filename) const;
#endif
    // Reads T0 index files (names sorted), appending each file's entries; 0 or 1.
    UInt4 readT0IndexEvent(std::string filename);
    UInt4 readT0IndexEvent(std::vector<std::string> filenames);
    // Reads index files of the older layout (J records), in the given order.
    UInt4 readT0IndexEventold(std::vector<std::string> filenames);
    // The one-name form reads the current layout.
    UInt4 readT0IndexEventold(std::string filename);

    // Event indices of the T0 records of one index file from record start_posi.
    // A non-zero *count_to_last limits the records read; on return it holds the
    // position of the last T0 record read, relative to start_posi.
    std::vector<UInt8> putSlicedT0IndexEvent(UInt8 start_posi, std::string path_to_file, UInt8* count_to_last);
    std::vector<UInt8> putSlicedT0IndexEventPy(UInt8 start_posi, std::string path_to_file);
    // Chunked reading of index files from record start_posi over all files in
    // the given order; appends to the four lists and carries the running clock
    // in CurrentClockSliced from one call to the next.
    bool putSlicedT0EventInfo(UInt8 start_posi, std::vector<std::string> filenames,
                              std::vector<UInt8>& retCountToLast, std::vector<UInt8>& retT0Index,
                              std::vector<UInt8>& retPulseId, std::vector<Double>& retDiffClock,
                              UInt8 lastPulseId = 0);
    std::vector<UInt8> putSlicedT0EventInfoPy1(UInt8 start_posi, std::vector<std::string> filenames);
    std::vector<UInt8> putSlicedT0EventInfoPy2(UInt8 start_posi, std::vector<std::string> filenames,
                                               UInt8 start_pid = 0);

    // Instrument clock (seconds since 2008-01-01 00:00:00 UTC) to the wall-clock
    // date at UTC+9: [year, month, day, hour, minute, second, sub-second].
    std::vector<Double> convertInstClockToDateTime(Double inst_clock);
    // The reverse; -1.0 when the 7 values are not a valid date.
    Double convertDateTimeToInstClock(std::vector<Double> date_time);

    // ---- queries on the T0 lists; an empty list gives the placeholder [0].
    std::vector<UInt8> putVectorT0Index();
    std::vector<UInt8> putVectorPulseId();
    std::vector<Double> putVectorT0Clock();
    std::vector<Double> putT0ClockRegion();
    std::vector<UInt8> putPidRegion();
    std::vector<Double> putT0SecVector();

    // [event index at the start, at the end] of a pulse-id or clock range;
    // [0, 0] when the range is not found.
    std::vector<UInt8> putT0IndexByPid(UInt8 start_pid, UInt8 end_pid);
    std::vector<UInt8> putT0IndexByClock(Double start_clock, Double end_clock);
    // Selects the T0s of a seconds range (both ends inclusive, a negative end
    // open) into the sliced lists and sets the measurement period to them.
    void makeVectorBySec(Double start_sec, Double end_sec, bool getT0Index = true);
    std::vector<UInt8> putVectorT0IndexBySec(Double start_sec, Double end_sec);
    std::vector<UInt8> putVectorPulseIdBySec(Double start_sec, Double end_sec);

    // Single time slicing: seconds from the measurement start, or dates given
    // as "YYYY,MM,DD,hh,mm,ss,s.ss" (a single negative number: open end).
    bool SetRangeOfSingleTimeSlicing(double startSec, double endSec);
    bool SetRangeOfSingleTimeSlicing(std::string startDate, std::string endDate);
    // The lists, restricted to the slicing range when one is set. PutT0Clock
    // and PutT0ClockDiff read the selection that PutT0Index or PutPulseId made.
    std::vector<UInt8> PutT0Index();
    std::vector<UInt8> PutPulseId();
    std::vector<Double> PutT0Clock();
    std::vector<Double> PutT0ClockDiff();
    // Clock increments in microseconds: all of them, or those of the last selection.
    std::vector<Double> putT0ClockDiffAll();
    std::vector<Double> putT0ClockDiff();
    // Measurement periods as dates, 14 values (start and end date-time) each.
    std::vector<Double> putMeasPeriodFromT0();
    void dumpMeasPeriodClock();

    // An external clock per T0 replaces the instrument clock in the selections.
    void SetExternalClockInfo(std::vector<Double> _t0Time, bool _isReliable = true);
    void ClearExternalClockInfo();

    // Copies the raw records of a seconds range, or of the T0 frames start_kick
    // to end_kick, into outfile. orgfiles holds the ".edb" event files and
    // optionally their ".t0b" index files; the event files are taken in name
    // order, as the T0 readers count records. False when the T0 lists cannot
    // be read or not every selected frame could be copied.
    bool PutSlicedOrgEventBySec(std::vector<std::string> orgfiles, double start_sec, double end_sec,
                                std::string outfile, std::vector<double> extTime);
    bool PutSlicedOrgEventByKicker(std::vector<std::string> orgfiles, UInt4 start_kick, UInt4 end_kick,
                                   std::string outfile);

    // Printed summaries and pulse-id sequence checks.
    void DumpInfo(std::vector<std::string> filepaths);
    void DumpInfo(std::string filepath = "");
    bool CheckSequencePulseId(std::string filepath = "");
    bool CheckSequencePulseId2(std::string filepath, std::vector<UInt4>* ret_pid, std::vector<double>* ret_clock);

    // L record to clock.
    void decodeT0ClockEvent(UChar* eventClock, Double* clock);
    void EncodePidClockEvent(UChar eventPid[], UChar eventClock[], UInt8 pid, Double clock) {
        encodePidClockEvent(eventPid, eventClock, pid, clock);
    }
    void DecodePidClockEvent(UChar eventPid[], UChar eventClock[], UInt8* pid, Double* clock) {
        decodePidClockEvent(eventPid, eventClock, pid, clock);
    }

private:
    // Reads the T0 lists for a report: ".edb" names by a raw scan, ".t0b"
    // names from index files; true when nothing was to be read.
    bool readForReport(const std::vector<std::string>& paths, const char* edbFailure, const char* t0bFailure);
    // The event files and index files of a slicing call, and its T0 read.
    bool readForSlicing(const std::vector<std::string>& orgfiles, std::vector<std::string>& edbFiles);
    // Prints the event file names and checks that each can be read.
    bool openEventFiles(const std::vector<std::string>& edbFiles);
    // The pulse ids a sequence check looks at, read from filepath when one is
    // given; false after the failure is said.
    bool pulseIdsToCheck(const std::string& filepath, std::vector<UInt8>& pids);
    void printPulseIdRange(const std::vector<UInt8>& pids);

    // Walks the records that next() reads into rec by the grammar of an index
    // file: a K record (its pulse id starts the count of the T0s after it)
    // and then its L record when one follows; a T0 record and then its clock
    // increment when one follows; other records are passed over. Each
    // handler runs before the next record is read: onClock(clock or NULL
    // when no L follows a K), onT0(event index, own offset, pulse id),
    // onIncrement(increment or NULL when none follows a T0, also at the end).
    // pid is the pulse id before the first K.
    template <class Next, class OnClock, class OnT0, class OnIncrement>
    void walkIndexRecords(UChar* rec, Next next, UInt8 pid, OnClock onClock, OnT0 onT0, OnIncrement onIncrement);

    struct ScanBlock;
    // Appends (position << 2 | kinds) of every T0 (kinds bit 0) or clock
    // (bit 1) record among `records` records of recBytes bytes at data.
    typedef void (*ScanClassifier)(T0TreatToolsBase* tools, UChar* data, size_t records, size_t recBytes,
                                   std::vector<UInt4>& hits);
    static bool AddDirectScan(const std::type_info& type, ScanClassifier classify);
    static ScanClassifier FindDirectScan(const std::type_info& type);
    template <class Tools>
    static void ClassifyDirect(T0TreatToolsBase* tools, UChar* data, size_t records, size_t recBytes,
                               std::vector<UInt4>& hits) {
        Tools* t = static_cast<Tools*>(tools);
        UChar* rec = data;
        for (size_t k = 0; k < records; ++k, rec += recBytes) {
            const UInt4 kinds = (t->Tools::checkHeaderT0(rec) ? 1u : 0u) | (t->Tools::checkHeaderClock(rec) ? 2u : 0u);
            if (kinds != 0) hits.push_back(static_cast<UInt4>(k << 2) | kinds);
        }
    }
    static void ClassifyVirtual(T0TreatToolsBase* tools, UChar* data, size_t records, size_t recBytes,
                                std::vector<UInt4>& hits);
    void ClassifyBlock(ScanClassifier classify, UChar* data, size_t records, size_t recBytes, ScanBlock& out);

protected:
    // Codecs of the 8-byte index records; none checks the kind byte.
    void encodePidClockEvent(UChar* eventPid, UChar* eventClock, UInt8 pid, Double clock);
    void decodePidClockEvent(UChar* eventPid, UChar* eventClock, UInt8* pid, Double* clock);
    void decodePidEvent(UChar* eventPid, UInt8* pid);
    void encodeT0InfoEvent(UChar* event, UInt8 index);
    void decodeT0InfoEvent(UChar* event, UInt8* index);
    void encodeT0InfoEvent(UChar* event, UInt8 index, Double time);
    void decodeT0InfoEvent(UChar* event, UInt8* index, Double* time);
    // A T0 record of either kind: the old kind carries its own offset, the
    // new one none (0).
    void decodeT0Record(UChar* event, UInt8* index, Double* offset);
    void encodeClockIncEvent(UChar* event, Double increment);
    void decodeClockIncEvent(UChar* event, Double* increment);
};

#endif
