/*
 * Builds, saves and reads an index of the T0 pulses in raw event data, and uses it to select, cut
 * and check that data. readOrgEvent scans raw files and readT0IndexEvent reads saved index files;
 * both fill the same parallel lists of pulse id, record index, clock, seconds and clock
 * difference, so one of them has to run before the queries. External clocks, when set, take the
 * place of the read ones in the selections by time. A selection by seconds also leaves its clocks
 * in the _Sliced lists, from which PutT0Clock and PutT0ClockDiff answer.
 */
#include "facility/T0TreatToolsBase.hh"

#include "core/StringTools.hh"

#include <omp.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <limits>
#include <mutex>
#include <sstream>
#include <typeindex>
#include <unordered_map>

namespace {

// An index file is a flat run of eight-byte records whose first byte is the kind. K and L form a
// pair giving a pulse id and its clock, O or J marks a T0 with its record index, and an N or M
// after it gives the clock step to that T0.
const UInt4 kIndexRecordBytes = 8;
const UChar kKindPid = 0x4B;       // K
const UChar kKindClock = 0x4C;     // L
const UChar kKindT0 = 0x4F;        // O
// N holds its step in nanoseconds and M in ticks of 1/40000000 s. The reader takes both;
// encodeClockIncEvent writes N.
const UChar kKindNanoInc = 0x4E;   // N
const UChar kKindTickInc = 0x4D;   // M
// A J record carries its own seconds and milliseconds beside the index, which leaves 31 bits for
// the index where O has 48.
const UChar kKindOldT0 = 0x4A;     // J
const Double kFrameSec = 0.04;     // one 25 Hz frame: the clock of a T0 without its own
const Double kMaxClockSpanSec = 252000.0;  // longest run of increments after one L record
const Int4 kJstOffsetSec = 32400;  // dates are given as wall-clock time at UTC+9

// Raw files are scanned one mebibyte at a time; a multiple of 4, 8 and 16.
const size_t kScanBlockBytes = 1 << 20;
// Blocks per thread of the team in one parallel region of the raw scan.
const Int8 kScanWindowBlocks = 32;

// floor(v) modulo 2^bits, with 0 for negative and not-a-number values: the
// plain conversion of such doubles to an unsigned type is undefined.
UInt8 FloorToUnsigned(Double v, int bits) {
    // Written as a negated comparison because not-a-number fails every comparison and so ends here
    // too.
    if (!(v >= 0.0)) return 0;
    v = std::floor(v);
    const Double span = std::ldexp(1.0, bits);
    // Brings the value below 2^bits before the cast: with 32 bits, 4294967301 becomes 5.
    if (v >= span) v = std::fmod(v, span);
    UInt8 r = static_cast<UInt8>(v);
    // Shifting by 64 is undefined, so the mask is built only for narrower widths.
    return bits >= 64 ? r : (r & ((UInt8(1) << bits) - 1));
}

// Most significant byte first: 0x010203 in 5 bytes becomes 00 00 01 02 03. Bits above the given
// width are dropped without notice, so callers mask or limit the value where that matters.
void PutBigEndian(UChar* out, UInt8 value, int bytes) {
    for (int k = bytes - 1; k >= 0; --k) {
        out[k] = static_cast<UChar>(value & 0xFF);
        value >>= 8;
    }
}

// Undoes PutBigEndian for a value that fitted its width. The result has 64 bits, so at most 8
// bytes can be gathered before the first ones are shifted out.
UInt8 GetBigEndian(const UChar* in, int bytes) {
    UInt8 v = 0;
    for (int k = 0; k < bytes; ++k) v = (v << 8) | in[k];
    return v;
}

bool IsIncrement(const UChar* rec) { return rec[0] == kKindNanoInc || rec[0] == kKindTickInc; }
bool IsT0Record(const UChar* rec) { return rec[0] == kKindT0 || rec[0] == kKindOldT0; }

// Seconds of 2008-01-01 00:00:00 UTC on the host's time_t scale.
time_t ClockEpoch() {
    struct tm t = {};
    // tm_year counts from 1900, hence 108 for 2008. timegm reads the fields as UTC, so the time
    // zone of the host has no influence on the epoch.
    t.tm_year = 108;
    t.tm_mon = 0;
    t.tm_mday = 1;
    return timegm(&t);
}

// The smallest non-zero clock met so far; 0 means none yet.
void TakeSmallestNonZero(Double& slot, Double clock) {
    // An unset slot takes whatever comes, and a later zero leaves a set slot alone: the clocks 0,
    // 5, 0, 3 end at 3.
    if (slot == 0.0 || (clock != 0.0 && clock < slot)) slot = clock;
}

// Owns the open files of one read; closes them whatever way the read ends.
class OpenFiles {
public:
    // The early returns of the readers rely on this. A writer calls CloseAll itself, since a write
    // lost at closing shows only in that result.
    ~OpenFiles() { CloseAll(); }
    bool Open(const std::string& name, const char* mode) {
        FILE* f = std::fopen(name.c_str(), mode);
        if (f == NULL) return false;
        files_.push_back(f);
        return true;
    }
    // Opens every name in order for reading; the first that cannot be opened
    // is named in "<cantOpen><name>." and ends the opening. With a trying
    // prefix, each file is announced once it is open.
    bool OpenAll(const std::vector<std::string>& names, const std::string& cantOpen,
                 const std::string& trying = std::string()) {
        for (const std::string& name : names) {
            if (!Open(name, "rb")) {
                std::cout << cantOpen << name << "." << std::endl;
                return false;
            }
            if (!trying.empty()) std::cout << trying << name << "." << std::endl;
        }
        return true;
    }
    size_t Size() const { return files_.size(); }
    FILE* operator[](size_t i) const { return files_[i]; }
    // False when a write to one of them was lost.
    bool CloseAll() {
        bool ok = true;
        for (FILE* f : files_)
            if (std::fclose(f) != 0) ok = false;
        // Emptying the list makes a second call, such as the one from the destructor, do nothing;
        // closing a FILE twice is undefined.
        files_.clear();
        return ok;
    }

private:
    std::vector<FILE*> files_;
};

// One 8-byte record of an index file; false at the end of the file (a
// trailing partial record counts as the end).
bool ReadIndexRecord(FILE* f, UChar* rec) { return std::fread(rec, 1, kIndexRecordBytes, f) == kIndexRecordBytes; }

// pread until the block is full, the file ends or a read fails.
size_t ReadFully(int fd, UChar* buf, size_t bytes, UInt8 offset) {
    size_t done = 0;
    while (done < bytes) {
        // pread takes its own offset and leaves the file position alone, so the threads of the
        // scan can share one descriptor without seeking under each other.
        const ssize_t n = pread(fd, buf + done, bytes - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the file and a negative value an error. Both end the loop, and the
        // caller sees them alike as fewer bytes than it asked for.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// The read buffer of the calling thread, kept for its next scan: fresh
// memory costs a page fault per 4 KiB, a few milliseconds per mebibyte on
// virtual machines.
std::vector<UChar>& ScanBuffer() {
    // One buffer per thread, so blocks scanned side by side do not overwrite each other. The
    // callers enlarge it when it is too small and otherwise reuse it as it is, with old contents
    // past the bytes just read.
    thread_local std::vector<UChar> buffer;
    return buffer;
}

// The kinds fill the two low bits of a hit below the record's position, and one record may have
// both: record 5 as T0 and clock gives 5 x 4 + 3 = 23.
const UInt4 kHitT0 = 1;
const UInt4 kHitClock = 2;

// The raw scan's team: the library's thread setting, no larger than the
// number of processors.
int ScanTeamSize() {
    // The limit of 1024 is applied while the number is still unsigned, so a huge setting cannot
    // turn negative in the cast to int.
    int n = static_cast<int>(std::min<UInt4>(YxaGetNumOfMulTh(), 1024));
    // At least one thread is returned, even for a setting of 0.
    return std::max(1, std::min(n, omp_get_num_procs()));
}

}  // namespace

// One block of a raw event file and what its records hold: the position of
// each T0 or clock record in the block with its kinds, and a copy of it.
struct T0TreatToolsBase::ScanBlock {
    // All records of the block, hits or not. takeBlock adds this to the running total from which
    // the event indices are made, so leaving out uninteresting records would shift every later
    // index.
    size_t records = 0;
    // Set when fewer bytes arrived than the file size promised; readOrgEvent takes this block and
    // then leaves the file.
    bool shortRead = false;
    std::vector<UInt4> hits;  // position << 2 | kinds
    // Copies are needed because the thread reads its next block into the same buffer before the
    // hits of this one are taken in order.
    std::vector<UChar> hitRecords;
};

namespace {

// Types whose scans skip the virtual table; filled at load time, read by scans.
struct DirectScans {
    std::mutex lock;
    // The same type as T0TreatToolsBase::ScanClassifier.
    typedef void (*Classifier)(T0TreatToolsBase*, UChar*, size_t, size_t, std::vector<UInt4>&);
    std::vector<std::pair<std::type_index, Classifier> > entries;
};
// A static inside a function is built at its first use, so a registration that runs during the
// static initialisation of another source finds it ready whatever the order of initialisation.
DirectScans& TheDirectScans() {
    static DirectScans scans;
    return scans;
}

}  // namespace

// Stores the scan for exactly this type. Registering a type again replaces its earlier scan
// instead of adding a second entry, and the result is true either way.
bool T0TreatToolsBase::AddDirectScan(const std::type_info& type, ScanClassifier classify) {
    DirectScans& scans = TheDirectScans();
    std::lock_guard<std::mutex> hold(scans.lock);
    for (auto& e : scans.entries)
        if (e.first == std::type_index(type)) {
            e.second = classify;
            return true;
        }
    scans.entries.push_back(std::make_pair(std::type_index(type), classify));
    return true;
}

// The match is on the exact type. A class derived from a registered one gets NULL unless it is
// registered itself, and readOrgEvent then falls back to ClassifyVirtual, so that its own header
// checks are asked.
T0TreatToolsBase::ScanClassifier T0TreatToolsBase::FindDirectScan(const std::type_info& type) {
    DirectScans& scans = TheDirectScans();
    std::lock_guard<std::mutex> hold(scans.lock);
    for (const auto& e : scans.entries)
        if (e.first == std::type_index(type)) return e.second;
    return NULL;
}

// The scan for types without a registered one: asks both header checks about each record. The
// threads of readOrgEvent call it at the same time on the same object, so the overrides of the
// header checks must not change shared state.
void T0TreatToolsBase::ClassifyVirtual(T0TreatToolsBase* tools, UChar* data, size_t records, size_t recBytes,
                                       std::vector<UInt4>& hits) {
    UChar* rec = data;
    for (size_t k = 0; k < records; ++k, rec += recBytes) {
        const UInt4 kinds = (tools->checkHeaderT0(rec) ? kHitT0 : 0) | (tools->checkHeaderClock(rec) ? kHitClock : 0);
        // The position fits easily beside the kinds: a block of one mebibyte holds at most 262144
        // records of 4 bytes, far below the 2^30 that 30 bits can count.
        if (kinds != 0) hits.push_back(static_cast<UInt4>(k << 2) | kinds);
    }
}

// Runs inside the parallel loop and therefore writes to its own block and nothing else in the
// object. Clearing the lists keeps their memory, which the next window of blocks uses again.
void T0TreatToolsBase::ClassifyBlock(ScanClassifier classify, UChar* data, size_t records, size_t recBytes,
                                     ScanBlock& out) {
    out.records = records;
    out.hits.clear();
    out.hitRecords.clear();
    classify(this, data, records, recBytes, out.hits);
    // The copy of hit h starts at h x recBytes; takeBlock finds it by the same rule, so hits and
    // hitRecords must stay in step.
    out.hitRecords.resize(out.hits.size() * recBytes);
    for (size_t h = 0; h < out.hits.size(); ++h)
        std::copy(data + (out.hits[h] >> 2) * recBytes, data + ((out.hits[h] >> 2) + 1) * recBytes,
                  out.hitRecords.begin() + h * recBytes);
}

namespace {

// The reduction and small-angle libraries run these tools inside their
// conversions; their users quiet the index building with that library's
// setting, VELKARIS_LOG_QUIET "y" or "Y", read on every call.
bool ReductionLogIsQuiet() {
    const char* v = std::getenv("VELKARIS_LOG_QUIET");
    return v != NULL && (std::string(v) == "y" || std::string(v) == "Y");
}

}  // namespace

T0TreatToolsBase::T0TreatToolsBase(UInt4 bytes_of_org_event)
    : _IsReadOrgEvent(false),
      _MeasPeriod(2, 0.0),
      _IsReliable(true),
      _NumOfClocksBeforeFirstT0(0),
      _IsPidCheckIgnored(false),
      _MessageTag("T0TreatToolsBase::"),
      _BytesOfOrgEvent(8),
      MeasClockSliced(0.0, 0.0),
      CurrentClockSliced(0.0, 0.0) {
    if (bytes_of_org_event != 4 && bytes_of_org_event != 8 && bytes_of_org_event != 16)
        std::cout << _MessageTag << "T0TreatToolsBase >> record size " << bytes_of_org_event
                  << " is not 4, 8 or 16; 8 is used." << std::endl;
    // The member already holds 8 and the setter ignores any size but 4, 8 and 16, which is how a
    // refused argument ends up as 8.
    SetBytesOfOrgEvent(bytes_of_org_event);
    clearMeasPeriod();
    _RangeSingleTimeSlice.clear();
    // Taken once, at construction. readOrgEvent looks at this member and not at the environment,
    // so a change of the setting does not reach an object that exists.
    _IsPidCheckIgnored = YxaEnvGetT0PidCheckIgnored();
    if (!YxaEnvGetIsQuiet() && !ReductionLogIsQuiet()) {
        if (_IsPidCheckIgnored)
            std::cout << "T0TreatToolsBase >>> T0-PID Check is ignored (YXA_ENV_T0PIDCHECK_IGNORED=y)" << std::endl;
        else
            std::cout << "T0TreatToolsBase >>> T0-PID Check is enabled (YXA_ENV_T0PIDCHECK_IGNORED=n)" << std::endl;
    }
}

T0TreatToolsBase::~T0TreatToolsBase() {}

// These four know no raw format. Without overrides or a registered scan, readOrgEvent finds no T0
// and returns 1, while reading index files works without them.
bool T0TreatToolsBase::checkHeaderT0(UChar* event) { return false; }
bool T0TreatToolsBase::checkHeaderClock(UChar* event) { return false; }
UInt8 T0TreatToolsBase::decodePulseIdEvent(UChar* event) { return 0; }
Double T0TreatToolsBase::decodeInstClockEvent(UChar* event) { return 0.0; }

// Any other size leaves the present one in place, without a message. The size must be right before
// readOrgEvent runs, since record counts and all event indices follow from it.
void T0TreatToolsBase::SetBytesOfOrgEvent(UInt4 bytes_of_org_event) {
    if (bytes_of_org_event == 4 || bytes_of_org_event == 8 || bytes_of_org_event == 16)
        _BytesOfOrgEvent = bytes_of_org_event;
}

// makeVectorBySec and putT0ClockDiffAll put this many extra entries in front of the clock
// differences, so those lists are longer than the T0 list by this number.
void T0TreatToolsBase::setNumOfClocksBeforeFirstT0(UInt4 num_of_clocks) { _NumOfClocksBeforeFirstT0 = num_of_clocks; }

// Zero means not set. readOrgEvent lowers the start and raises the end over successive scans and
// counts its seconds from the start, so this call is what separates one measurement from the next
// on the same object.
void T0TreatToolsBase::clearMeasPeriod() {
    _MeasPeriod.assign(2, 0.0);
}

// ---- record codecs ---------------------------------------------------------

void T0TreatToolsBase::encodePidClockEvent(UChar* eventPid, UChar* eventClock, UInt8 pid, Double clock) {
    eventPid[0] = kKindPid;
    eventPid[1] = 0;
    eventPid[2] = 0;
    // The pulse id keeps its low 40 bits, in bytes 3 to 7.
    PutBigEndian(eventPid + 3, pid & ((UInt8(1) << 40) - 1), 5);

    // The clock is split into whole seconds s (30 bits), q in units of 1/32768 s (15 bits) and r
    // in ticks of 1/40000000 s (11 bits), 56 bits behind the kind byte. A clock of 10.25001 gives
    // s = 10, q = 8192 and r = 400.
    const Double whole = std::floor(clock);
    const UInt4 s = static_cast<UInt4>(FloorToUnsigned(clock, 32));
    const Double frac = clock - whole;
    const UInt4 q = static_cast<UInt4>(FloorToUnsigned(frac * 32768.0, 32));
    // One unit of q is about 1220.7 ticks, so r rounded to the nearest tick is at most 1221 and
    // fits its 11 bits, which hold up to 2047.
    const UInt4 r = static_cast<UInt4>(FloorToUnsigned((frac - q / 32768.0) * 40000000.0 + 0.5, 32));
    eventClock[0] = kKindClock;
    eventClock[1] = static_cast<UChar>(s >> 22);
    eventClock[2] = static_cast<UChar>(s >> 14);
    eventClock[3] = static_cast<UChar>(s >> 6);
    eventClock[4] = static_cast<UChar>(((s & 0x3F) << 2) | ((q >> 13) & 0x3));
    eventClock[5] = static_cast<UChar>(q >> 5);
    eventClock[6] = static_cast<UChar>(((q & 0x1F) << 3) | ((r >> 8) & 0x7));
    eventClock[7] = static_cast<UChar>(r);
}

void T0TreatToolsBase::decodePidClockEvent(UChar* eventPid, UChar* eventClock, UInt8* pid, Double* clock) {
    decodePidEvent(eventPid, pid);
    decodeT0ClockEvent(eventClock, clock);
}

void T0TreatToolsBase::decodePidEvent(UChar* eventPid, UInt8* pid) { *pid = GetBigEndian(eventPid + 3, 5); }

// Takes apart the packing of encodePidClockEvent and adds the three parts: s = 10, q = 8192 and r
// = 400 give 10 + 0.25 + 0.00001. The two functions must change together, as must every reader of
// files already written.
void T0TreatToolsBase::decodeT0ClockEvent(UChar* eventClock, Double* clock) {
    const UChar* b = eventClock;
    const UInt4 s = (UInt4(b[1]) << 22) + (UInt4(b[2]) << 14) + (UInt4(b[3]) << 6) + (b[4] >> 2);
    const UInt4 q = (UInt4(b[4] & 0x3) << 13) + (UInt4(b[5]) << 5) + (b[6] >> 3);
    const UInt4 r = (UInt4(b[6] & 0x7) << 8) + b[7];
    *clock = static_cast<Double>(s) + q / 32768.0 + r / 40000000.0;
}

// The arguments choose the record kind: without a time this writes an O record with a 48-bit
// index, with a time the overload below writes a J record.
void T0TreatToolsBase::encodeT0InfoEvent(UChar* event, UInt8 index) {
    event[0] = kKindT0;
    event[1] = 0;
    PutBigEndian(event + 2, index, 6);
}

void T0TreatToolsBase::decodeT0InfoEvent(UChar* event, UInt8* index) { *index = GetBigEndian(event + 2, 6); }

void T0TreatToolsBase::encodeT0InfoEvent(UChar* event, UInt8 index, Double time) {
    // Seconds are kept modulo 32768: a time of 40000.5 is stored as 7232 s and 500 ms.
    const UInt4 s = static_cast<UInt4>(FloorToUnsigned(time, 32)) & 0x7FFF;
    const Double frac = time - std::floor(time);
    // Truncation toward zero of a value in [0, 1000).
    const UInt4 ms = std::min<UInt4>(static_cast<UInt4>(FloorToUnsigned(frac * 1000.0, 32)), 999);
    // Only 31 bits are left for the index beside the time, so 2147483647 is the largest one that
    // survives.
    const UInt4 i = static_cast<UInt4>(index & 0x7FFFFFFF);
    event[0] = kKindOldT0;
    event[1] = static_cast<UChar>(s >> 7);
    event[2] = static_cast<UChar>(((s & 0x7F) << 1) | ((ms >> 9) & 0x1));
    event[3] = static_cast<UChar>(ms >> 1);
    event[4] = static_cast<UChar>(((ms & 0x1) << 7) | ((i >> 24) & 0x7F));
    event[5] = static_cast<UChar>(i >> 16);
    event[6] = static_cast<UChar>(i >> 8);
    event[7] = static_cast<UChar>(i);
}

// The kind has to be looked at first, because the index lies in different bits of the two records.
// An O record has no time of its own and leaves the offset at 0.
void T0TreatToolsBase::decodeT0Record(UChar* event, UInt8* index, Double* offset) {
    *offset = 0.0;
    if (event[0] == kKindOldT0)
        decodeT0InfoEvent(event, index, offset);
    else
        decodeT0InfoEvent(event, index);
}

void T0TreatToolsBase::decodeT0InfoEvent(UChar* event, UInt8* index, Double* time) {
    const UChar* b = event;
    const UInt4 s = (UInt4(b[1]) << 7) | (b[2] >> 1);
    const UInt4 ms = (UInt4(b[2] & 0x1) << 9) | (UInt4(b[3]) << 1) | (b[4] >> 7);
    *time = static_cast<Double>(s) + ms / 1000.0;
    *index = (UInt8(b[4] & 0x7F) << 24) | (UInt8(b[5]) << 16) | (UInt8(b[6]) << 8) | b[7];
}

// Nanoseconds in 48 bits, enough for about 281474 s, which covers the 252000 s after which the
// writer starts a new clock pair. A step of 0.04 s is stored as 40000000. A negative step would
// become 0 in FloorToUnsigned, which is why writeT0IndexEvent does not send one here.
void T0TreatToolsBase::encodeClockIncEvent(UChar* event, Double increment) {
    event[0] = kKindNanoInc;
    event[1] = 0;
    PutBigEndian(event + 2, FloorToUnsigned(increment * 1e9, 48), 6);
}

// Any kind other than N is read as ticks, so callers ask IsIncrement first. The number 1600000 is
// 0.04 s in an M record and 0.0016 s in an N record.
void T0TreatToolsBase::decodeClockIncEvent(UChar* event, Double* increment) {
    const Double v = static_cast<Double>(GetBigEndian(event + 2, 6));
    *increment = event[0] == kKindNanoInc ? v / 1e9 : v / 4e7;
}

// ---- instrument clock and dates ----------------------------------------------

std::vector<Double> T0TreatToolsBase::convertInstClockToDateTime(Double inst_clock) {
    const time_t epoch = ClockEpoch();
    const UInt4 whole = static_cast<UInt4>(FloorToUnsigned(inst_clock, 32));
    const Double frac = inst_clock - whole;
    const UInt4 shifted = whole + static_cast<UInt4>(kJstOffsetSec);  // wraps as a 32-bit count
    // The offset is added by hand and gmtime_r then splits the sum without a time zone, so the
    // result does not depend on where the host runs.
    const time_t t = epoch + static_cast<time_t>(shifted);
    struct tm b = {};
    gmtime_r(&t, &b);
    // Year, month from 1, day, hour, minute, second and the fraction of a second. A clock of 0.5
    // gives 2008, 1, 1, 9, 0, 0, 0.5, since midnight UTC is nine o'clock in the zone used.
    std::vector<Double> ret(7);
    ret[0] = b.tm_year + 1900;
    ret[1] = b.tm_mon + 1;
    ret[2] = b.tm_mday;
    ret[3] = b.tm_hour;
    ret[4] = b.tm_min;
    ret[5] = b.tm_sec;
    ret[6] = frac;
    return ret;
}

// Takes the seven values that convertInstClockToDateTime returns: 2008, 1, 1, 9, 0, 0, 0.5 gives
// 0.5 again. A refused date gives -1, and a valid date before the clock's epoch also comes out
// negative, so a caller that needs a usable clock has to test for a value of at least 0.
Double T0TreatToolsBase::convertDateTimeToInstClock(std::vector<Double> date_time) {
    if (date_time.size() != 7) return -1.0;
    // Has to come before the casts to int further down: converting an infinite or not-a-number
    // double is undefined.
    for (Double v : date_time)
        if (!std::isfinite(v)) return -1.0;
    const time_t epoch = ClockEpoch();
    // Negative hours, minutes and seconds read as 0; large ones are refused.
    const Double second = std::max(0.0, std::floor(date_time[5]));
    const Double minute = std::max(0.0, std::floor(date_time[4]));
    const Double hour = std::max(0.0, std::floor(date_time[3]));
    if (!(second < 60.0) || !(minute < 60.0) || !(hour < 24.0)) return -1.0;
    const Double month = std::floor(date_time[1]) - 1.0;
    const Double day = std::floor(date_time[2]);
    if (month < 0.0 || month > 11.0 || day < 0.0) return -1.0;
    const Double year = std::floor(date_time[0]);
    if (year < 1900.0 || year > 1e6) return -1.0;
    static const int kDaysOfMonth[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int m = static_cast<int>(month);
    const int y = static_cast<int>(year);
    // Years divisible by 100 are leap years only when 400 divides them as well: 2000 is one, 1900
    // is not.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    int limit = kDaysOfMonth[m];
    if (m == 1 && !leap) limit = 28;
    // timegm would accept a day past the end and carry it over, turning 31 April into 1 May, so
    // the limit is checked here.
    if (day > limit) return -1.0;
    struct tm b = {};
    b.tm_sec = static_cast<int>(second);
    b.tm_min = static_cast<int>(minute);
    b.tm_hour = static_cast<int>(hour);
    b.tm_mday = static_cast<int>(day);  // day 0 is the last day of the month before
    b.tm_mon = m;
    b.tm_year = y - 1900;
    b.tm_isdst = 0;
    const time_t t = timegm(&b);
    if (t == static_cast<time_t>(-1)) return -1.0;
    if (!(date_time[6] >= 0.0 && date_time[6] <= 1.0)) return -1.0;
    return static_cast<Double>(t - kJstOffsetSec - epoch) + date_time[6];
}

// ---- raw event scan ----------------------------------------------------------

UInt4 T0TreatToolsBase::readOrgEvent(std::string filename) {
    return readOrgEvent(std::vector<std::string>(1, filename));
}

// Treats the files, in name order, as one stream of records and rebuilds the T0 lists from it,
// with one closing entry after the last T0. Returns 0, or 1 when a file cannot be opened or no T0
// is found. _IsReadOrgEvent is cleared first and set at the very end, so after a failure
// saveT0IndexEvent refuses to write.
UInt4 T0TreatToolsBase::readOrgEvent(std::vector<std::string> filenames) {
    _IsReadOrgEvent = false;
    std::sort(filenames.begin(), filenames.end());
    OpenFiles files;
    const std::string tag = _MessageTag + "readOrgEvent : ";
    const std::string trying = ReductionLogIsQuiet() ? std::string() : tag + "try to read ";
    if (!files.OpenAll(filenames, tag + "Can't open ", trying)) return 1;

    // Reached once every file is open: a name that cannot be opened leaves the lists of the
    // previous read as they were.
    _T0PulseId.clear();
    _T0Clock.clear();
    _T0Sec.clear();
    _T0Index.clear();
    _FileClockRange.assign(files.Size(), std::make_pair(0.0, 0.0));
    UInt8 recordsRead = 0;
    UInt8 currentPid = 0;
    Double runningClock = 0.0;
    bool clockAttached = false;

    const size_t recBytes = _BytesOfOrgEvent;
    // Takes the T0 and clock records of one block, in stream order.
    auto takeBlock = [&](const ScanBlock& b, std::pair<Double, Double>& fileRange) {
        for (size_t h = 0; h < b.hits.size(); ++h) {
            const UInt4 hit = b.hits[h];
            UChar* rec = const_cast<UChar*>(b.hitRecords.data()) + h * recBytes;
            // The T0 part runs first, so a record that is both T0 and clock gives its clock to the
            // T0 it has just added.
            if (hit & kHitT0) {
                currentPid = decodePulseIdEvent(rec);
                // A pulse id below the previous one makes the scan start over: all T0s taken so
                // far are dropped and the lists go on from this one. The ids 100, 101, 5, 6 leave
                // 5, 6; with the check ignored all four stay, and the id list is then no longer
                // rising.
                if (!_T0PulseId.empty() && currentPid < _T0PulseId.back()) {
                    std::cout << " Previous Pulse Id = " << _T0PulseId.back() << std::endl;
                    std::cout << " Current Pulse Id = " << currentPid << " is invalid." << std::endl;
                    if (!_IsPidCheckIgnored) {
                        std::cout << " T0 Info is cleared." << std::endl;
                        _T0PulseId.clear();
                        _T0Clock.clear();
                        _T0Sec.clear();
                        _T0Index.clear();
                    }
                }
                _T0PulseId.push_back(currentPid);
                // recordsRead covers the blocks before this one, over all files, so the index is a
                // position in the whole stream.
                _T0Index.push_back(recordsRead + (hit >> 2));
                // A clock event comes after its T0. When the next T0 arrives first, the one before
                // it still lacks a clock and gets the running clock plus one frame: after 12.00 it
                // is given 12.04. This keeps the clock list at most one entry behind the ids.
                if (_T0Clock.size() + 1 < _T0PulseId.size()) {
                    runningClock += kFrameSec;
                    _T0Clock.push_back(runningClock);
                    _T0Sec.push_back(runningClock - _MeasPeriod[0]);
                }
            }
            if (hit & kHitClock) {
                runningClock = decodeInstClockEvent(rec);
                // True while exactly one T0 waits for its clock. A clock before the first T0, or a
                // second one after the same T0, is reported and not stored, though it still moves
                // runningClock, from which later missing clocks are counted.
                if (_T0Clock.size() + 1 == _T0PulseId.size()) {
                    _T0Clock.push_back(runningClock);
                    // The start is updated before the seconds are taken, so the first clock of a
                    // fresh period gets second 0.
                    TakeSmallestNonZero(_MeasPeriod[0], runningClock);
                    TakeSmallestNonZero(fileRange.first, runningClock);
                    _T0Sec.push_back(runningClock - _MeasPeriod[0]);
                    clockAttached = true;
                } else {
                    std::cout << "T0TreatToolsBase::readOrgEvent >> Warning!!! : Found Wrong Clock Event, Ignored"
                              << std::endl;
                }
            }
        }
        // Added after the hits, because their indices are built from the total before this block.
        recordsRead += b.records;
    };

    // Nearly every record is a neutron, and asking the two header checks of
    // each is the whole cost of the scan: the team reads and checks blocks of
    // one mebibyte side by side, each thread taking the next block as soon as
    // it is free and keeping only the few hits, which this thread then takes
    // in order, a window of blocks at a time. Registered tool types skip the
    // virtual calls (RegisterDirectScan): 10^8 records of 8 bytes, index
    // built and saved on two threads, 0.085-0.13 s direct against 0.25-0.37 s
    // through the virtual table, with `cat file > /dev/null` at 0.07-0.10 s.
    ScanClassifier classify = FindDirectScan(typeid(*this));
    if (classify == NULL) classify = &ClassifyVirtual;
    const int team = ScanTeamSize();
    const size_t blockBytes = kScanBlockBytes / recBytes * recBytes;
    // Blocks per parallel region: few regions, so that a thread held up by
    // the machine seldom keeps the other waiting at a region's end, and the
    // hit lists of one window are reused by the next (fresh memory costs a
    // page fault per 4 KiB).
    const Int8 window = kScanWindowBlocks * static_cast<Int8>(team);
    std::vector<ScanBlock> blocks;
    for (size_t f = 0; f < files.Size(); ++f) {
        // A file ends with the last clock known when the next one begins. The last file gets its
        // end after the loop.
        if (f > 0) _FileClockRange[f - 1].second = _T0Clock.empty() ? 0.0 : _T0Clock.back();
        std::pair<Double, Double>& fileRange = _FileClockRange[f];
        const int fd = fileno(files[f]);
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            // Not a plain file (a pipe): read it through as it comes.
            std::vector<UChar>& buf = ScanBuffer();
            if (buf.size() < blockBytes) buf.resize(blockBytes);
            blocks.resize(1);
            for (;;) {
                // fread returns less than asked only at the end of the data or on an error, so a
                // short block is the last one. The division below drops the bytes of a partial
                // record.
                const size_t got = std::fread(buf.data(), 1, blockBytes, files[f]);
                ClassifyBlock(classify, buf.data(), got / recBytes, recBytes, blocks[0]);
                takeBlock(blocks[0], fileRange);
                if (got < blockBytes) break;
            }
            continue;
        }
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        // A partial record at the end of the file is dropped.
        const UInt8 whole = static_cast<UInt8>(st.st_size) / recBytes * recBytes;
        // Rounded up so that the rest gets a block of its own: 2.5 MiB make three blocks, the last
        // one half full.
        const Int8 count = static_cast<Int8>((whole + blockBytes - 1) / blockBytes);
        bool ended = false;
        for (Int8 first = 0; first < count && !ended; first += window) {
            const Int8 n = std::min(window, count - first);
            if (static_cast<Int8>(blocks.size()) < n) blocks.resize(static_cast<size_t>(n));
#pragma omp parallel for num_threads(team) schedule(dynamic, 1) if (n > 1)
            // Each pass writes to blocks[i] and to the buffer of its own thread. The vector of
            // blocks was sized before the region, so it does not move while threads hold elements
            // of it. Blocks finish in any order; the loop after the region takes them in file
            // order, on which the pulse id check and the counted clocks depend.
            for (Int8 i = 0; i < n; ++i) {
                std::vector<UChar>& buf = ScanBuffer();
                // The offset follows from the block number alone, so no thread depends on how far
                // another one has read.
                const UInt8 offset = static_cast<UInt8>(first + i) * blockBytes;
                const size_t bytes = static_cast<size_t>(std::min<UInt8>(blockBytes, whole - offset));
                if (buf.size() < bytes) buf.resize(bytes);
                const size_t got = ReadFully(fd, buf.data(), bytes, offset);
                blocks[i].shortRead = got < bytes;
                ClassifyBlock(classify, buf.data(), got / recBytes, recBytes, blocks[i]);
            }
            if (first == 0) {
                // Room for the T0s that the first window promises for the
                // whole file, so that the lists grow without copies; room
                // never written costs no memory.
                UInt8 t0s = 0;
                // kHitT0 is 1, so the masked value is itself the count.
                for (Int8 i = 0; i < n; ++i)
                    for (UInt4 hit : blocks[i].hits) t0s += hit & kHitT0;
                // Scales the first window up to the file with a quarter to spare: 1000 T0s in the
                // first 64 of 640 blocks make 12500. The number of records in the file limits it
                // below, for data that begin with an unusual crowd of T0s.
                const Double promised = 1.25 * static_cast<Double>(t0s) * static_cast<Double>(count) / n;
                try {
                    const size_t room = _T0PulseId.size() +
                                        static_cast<size_t>(std::min(promised, static_cast<Double>(whole / recBytes))) + 16;
                    const size_t capacity = _T0PulseId.capacity();
                    if (room > capacity) {
                        // Over many files it still grows geometrically.
                        const size_t grown = std::max(room, capacity + capacity / 2);
                        _T0PulseId.reserve(grown);
                        _T0Index.reserve(grown);
                        _T0Clock.reserve(grown);
                        _T0Sec.reserve(grown);
                    }
                } catch (...) {
                    // No room reserved: the lists grow as they go.
                }
            }
            for (Int8 i = 0; i < n; ++i) {
                takeBlock(blocks[i], fileRange);
                // The file was cut short since it was opened: it ends here.
                if (blocks[i].shortRead) {
                    ended = true;
                    break;
                }
            }
        }
    }

    if (_T0Index.empty()) {
        std::cout << _MessageTag << "readOrgEvent >> Can not read event data correctly." << std::endl;
        return 1;
    }

    // The closing entry ends the last frame: its id is the next pulse id and its index the number
    // of records in the stream. Frame k is thereby the records from index k up to, but not
    // including, index k + 1, for the last frame as for the others.
    _T0PulseId.push_back(currentPid + 1);
    _T0Index.push_back(recordsRead);
    const Double lastClock = _T0Clock.empty() ? 0.0 : _T0Clock.back();
    // Gives the closing entry its clock, and the last T0 too when no clock event followed it.
    while (_T0Clock.size() < _T0PulseId.size()) {
        _T0Clock.push_back(lastClock + kFrameSec);
        _T0Sec.push_back(lastClock + kFrameSec - _MeasPeriod[0]);
    }
    files.CloseAll();
    if (_MeasPeriod[1] == 0.0 || (lastClock != 0.0 && lastClock > _MeasPeriod[1])) _MeasPeriod[1] = lastClock;
    // This is the clock of the closing entry, so the range of the last file reaches past its last
    // T0.
    if (!_FileClockRange.empty()) _FileClockRange.back().second = _T0Clock.back();

    // The closing entry is left out of the sum, as it has a non-zero clock even when the data hold
    // none.
    Double clockSum = 0.0;
    for (size_t i = 0; i + 1 < _T0Clock.size(); ++i) clockSum += _T0Clock[i];
    if (clockAttached && clockSum != 0.0) {
        // readOrgEvent clears the working lists but not these copies, so they outlast later scans
        // without clock events, which look their clocks up here by pulse id.
        _KeptT0PulseId = _T0PulseId;
        _KeptT0Index = _T0Index;
        _KeptT0Clock = _T0Clock;
        _KeptT0Sec = _T0Sec;
    } else if (!_KeptT0Clock.empty()) {
        // Electronics without clock events take the clocks of the same pulses
        // from the last scan that had them.
        // The first position at or after the last match holding the pulse id;
        // looked up by id, as a forward search per entry would cost N x M
        // when the two scans share few pulses.
        std::unordered_map<UInt8, std::vector<size_t> > positions;
        // j rises, so each list of positions is sorted, as lower_bound requires below.
        for (size_t j = 0; j < _KeptT0PulseId.size(); ++j) positions[_KeptT0PulseId[j]].push_back(j);
        size_t from = 0;
        for (size_t i = 0; i < _T0Clock.size(); ++i) {
            // A pulse id that the earlier scan did not have keeps the clock counted in frames.
            // With kept ids 7, 8, 9, a scan of 8 and 9 takes the clocks at positions 1 and 2.
            auto found = positions.find(_T0PulseId[i]);
            if (found == positions.end()) continue;
            auto at = std::lower_bound(found->second.begin(), found->second.end(), from);
            if (at == found->second.end()) continue;
            const size_t j = *at;
            if (j < _KeptT0Clock.size()) _T0Clock[i] = _KeptT0Clock[j];
            if (j < _KeptT0Sec.size() && i < _T0Sec.size()) _T0Sec[i] = _KeptT0Sec[j];
            // The search goes on from the match itself and not from the place after it, so a
            // repeated pulse id finds the same clock again.
            from = j;
        }
    }

    // Computed here, after the clocks may have been replaced, so that differences and clocks
    // agree. The first entry has no predecessor and stays 0.
    _T0ClockDiff.assign(_T0Clock.size(), 0.0);
    for (size_t i = 1; i < _T0Clock.size(); ++i) _T0ClockDiff[i] = _T0Clock[i] - _T0Clock[i - 1];

    if (!ReductionLogIsQuiet())
        std::cout << _MessageTag << "readOrgEvent >> T0 Index size=" << _T0Index.size() << std::endl;
    _IsReadOrgEvent = true;
    return 0;
}

// ---- index file writer -------------------------------------------------------

UInt4 T0TreatToolsBase::saveT0IndexEvent(std::string filename) {
    // Set by a successful readOrgEvent; reading an index file does not set it.
    if (!_IsReadOrgEvent) {
        reportT0IndexSave(kT0IndexNoData, filename);
        return 1;
    }
    OpenFiles files;
    if (!files.Open(filename, "wb")) {
        reportT0IndexSave(kT0IndexCannotOpen, filename);
        return 1;
    }
    const bool written = writeT0IndexEvent(files[0]) == kT0IndexSaved;
    // CloseAll comes first in the condition so that it runs even after a failed write. Its result
    // counts because buffered data may be lost as late as the closing.
    if (!files.CloseAll() || !written) {
        reportT0IndexSave(kT0IndexCannotWrite, filename);
        return 1;
    }
    reportT0IndexSave(kT0IndexSaved, filename);
    return 0;
}

// The quiet setting silences the success message alone; every failure is printed regardless of it.
void T0TreatToolsBase::reportT0IndexSave(UInt4 outcome, const std::string& filename) const {
    const std::string head = _MessageTag + "saveT0IndexEvent >> ";
    switch (outcome) {
        case kT0IndexSaved:
            if (!ReductionLogIsQuiet()) std::cout << head << "T0Index are saved " << filename << std::endl;
            break;
        case kT0IndexNoData:
            std::cout << head << "No T0 Index data." << std::endl;
            break;
        case kT0IndexCannotOpen:
            std::cout << head << "Can't open " << filename << "." << std::endl;
            break;
        default:
            std::cout << head << "Can't write " << filename << "." << std::endl;
            break;
    }
}

// Writes an O record and an N record per T0, with a K and L pair in front wherever a reader could
// not reach the id or clock by counting on. The ids 10, 11, 20 give K L O N, O N, K L O N. When
// _IsReliable is false the N records are left out. The caller opens and closes fp.
UInt4 T0TreatToolsBase::writeT0IndexEvent(std::FILE* fp) {
    if (!_IsReadOrgEvent) return kT0IndexNoData;
    const size_t n = std::min(std::min(_T0PulseId.size(), _T0Clock.size()),
                              std::min(_T0Index.size(), _T0ClockDiff.size()));
    // Written in pieces of 64 KiB: one buffer for the whole file would be
    // fresh memory, a page fault per 4 KiB.
    std::vector<UChar> out;
    out.reserve(64 * 1024);
    bool written = true;
    auto flush = [&]() {
        if (!out.empty() && std::fwrite(out.data(), 1, out.size(), fp) != out.size()) written = false;
        out.clear();
    };
    UChar rec[kIndexRecordBytes];
    UChar rec2[kIndexRecordBytes];
    UInt8 previousPid = n > 0 ? _T0PulseId[0] : 0;
    Double lastWrittenClock = 0.0;
    bool justPaired = false;
    for (size_t i = 0; i < n && written; ++i) {
        // One T0 adds at most four records: K, L, O and N. Flushing while these might not fit
        // keeps the buffer within its first reservation.
        if (out.size() + 4 * kIndexRecordBytes > out.capacity()) flush();
        // An N record cannot hold a clock that goes back: such a T0 gets its
        // own K and L pair so that the file keeps its clock.
        const bool clockGoesBack = _IsReliable && i > 0 && _T0ClockDiff[i] < 0.0;
        // The first T0 has no pair before it, a gap in the ids cannot be counted across, and a
        // long run of steps since the last L is cut off at kMaxClockSpanSec.
        if (i == 0 || _T0PulseId[i] != previousPid + 1 || _T0Clock[i] - lastWrittenClock > kMaxClockSpanSec ||
            clockGoesBack) {
            encodePidClockEvent(rec, rec2, _T0PulseId[i], _T0Clock[i]);
            out.insert(out.end(), rec, rec + kIndexRecordBytes);
            out.insert(out.end(), rec2, rec2 + kIndexRecordBytes);
            lastWrittenClock = _T0Clock[i];
            justPaired = true;
        }
        encodeT0InfoEvent(rec, _T0Index[i]);
        out.insert(out.end(), rec, rec + kIndexRecordBytes);
        if (_IsReliable) {
            // After a pair the step is 0, because the L record already holds the clock of this T0
            // and the reader adds the step to it. The clocks 5.00 and 5.04 are written as L 5.00,
            // N 0 and N 0.04.
            encodeClockIncEvent(rec, justPaired ? 0.0 : _T0ClockDiff[i]);
            justPaired = false;
            out.insert(out.end(), rec, rec + kIndexRecordBytes);
        }
        previousPid = _T0PulseId[i];
    }
    flush();
    if (std::fflush(fp) != 0) written = false;
    return written ? kT0IndexSaved : kT0IndexCannotWrite;
}

// ---- index file readers ------------------------------------------------------

template <class Next, class OnClock, class OnT0, class OnIncrement>
void T0TreatToolsBase::walkIndexRecords(UChar* rec, Next next, UInt8 pid, OnClock onClock, OnT0 onT0,
                                        OnIncrement onIncrement) {
    // Walks with one record of look-ahead. next overwrites rec, so each branch decodes what it
    // needs before asking for more. onClock gets null for a K without an L, and onIncrement gets
    // null for a T0 without a step. Each onT0 is followed by its onIncrement before anything else
    // is reported, so callers may carry values from one to the other.
    UInt8 countSinceK = 0;
    bool have = next();
    while (have) {
        if (rec[0] == kKindPid) {
            decodePidEvent(rec, &pid);
            countSinceK = 0;
            have = next();
            Double clock = 0.0;
            // When the record after K is something else it stays in rec and is handled by the next
            // turn of the loop, so nothing is lost from a damaged sequence. The same holds for the
            // record after a T0.
            const bool paired = have && rec[0] == kKindClock;
            if (paired) decodeT0ClockEvent(rec, &clock);
            onClock(paired ? &clock : NULL);
            if (paired) have = next();
        } else if (IsT0Record(rec)) {
            UInt8 index = 0;
            Double offset = 0.0;
            decodeT0Record(rec, &index, &offset);
            // The T0s are numbered from the last K: after an id of 100 they get 100, 101, 102.
            // Before any K the count starts at the pid argument.
            onT0(index, offset, pid + countSinceK);
            ++countSinceK;
            have = next();
            Double increment = 0.0;
            const bool paired = have && IsIncrement(rec);
            if (paired) decodeClockIncEvent(rec, &increment);
            onIncrement(paired ? &increment : NULL);
            if (paired) have = next();
        } else {
            have = next();
        }
    }
}

UInt4 T0TreatToolsBase::readT0IndexEvent(std::string filename) {
    return readT0IndexEvent(std::vector<std::string>(1, filename));
}

// Reads the index files, in name order, as one stream into the T0 lists. Returns 1 when a file
// cannot be opened or no T0 is found, else 0. _IsReliable starts true and turns false at the first
// T0 that has no clock step.
UInt4 T0TreatToolsBase::readT0IndexEvent(std::vector<std::string> filenames) {
    std::sort(filenames.begin(), filenames.end());
    OpenFiles files;
    if (!files.OpenAll(filenames, _MessageTag + "readT0IndexEvent >> Can't open ")) return 1;
    _IsReliable = true;
    _T0PulseId.clear();
    _T0Clock.clear();
    _T0Index.clear();
    _T0Sec.clear();
    _T0ClockDiff.clear();
    _FileClockRange.assign(files.Size(), std::make_pair(0.0, 0.0));
    if (files.Size() == 0) {
        std::cout << "T0TreatToolsBase::readT0IndexEvent >> T0IndexEventFile may be empty." << std::endl;
        return 1;
    }

    Double lastLClock = 0.0;
    Double runningClock = 0.0;
    UInt8 eventOffset = 0;
    UInt8 lastEventIndex = 0;
    Double secOffset = 0.0;
    Double secInFile = 0.0;
    bool newFile = false;
    size_t cur = 0;
    UChar rec[kIndexRecordBytes];

    // Next record over the file boundaries. An empty file between two others
    // is passed over rather than ending the read.
    auto next = [&]() -> bool {
        if (ReadIndexRecord(files[cur], rec)) return true;
        while (cur + 1 < files.Size()) {
            _FileClockRange[cur].second = _T0Clock.empty() ? 0.0 : _T0Clock.back();
            ++cur;
            if (ReadIndexRecord(files[cur], rec)) {
                // Indices in an index file start over, so the last index of the files before is
                // added. A file written by writeT0IndexEvent ends with the record count: when that
                // is 200, index 0 of the next file becomes 200. The seconds are carried on in the
                // same way.
                eventOffset += lastEventIndex;
                secOffset += secInFile;
                secInFile = 0.0;
                newFile = true;
                return true;
            }
        }
        return false;
    };

    Double offset = 0.0;
    walkIndexRecords(
        rec, next, 0,
        [&](const Double* clock) {
            // A K without its L counts as one more frame of 0.04 s on the running clock.
            if (clock == NULL) {
                runningClock += kFrameSec;
                return;
            }
            lastLClock = *clock;
            runningClock = lastLClock;
        },
        [&](UInt8 index, Double ownOffset, UInt8 pid) {
            // Kept for the onIncrement call that follows at once, which needs it when there is no
            // step.
            offset = ownOffset;
            lastEventIndex = index;
            _T0Index.push_back(eventOffset + index);
            _T0PulseId.push_back(pid);
        },
        [&](const Double* step) {
            if (step == NULL) {
                // Without a step the clock is the last L plus the time in the T0 record: L 100 and
                // 0.04 give 100.04. No difference is stored here; clearing _IsReliable has them
                // all rebuilt after the walk.
                _T0Clock.push_back(lastLClock + offset);
                _IsReliable = false;
                return;
            }
            Double inc = *step;
            runningClock += inc;
            secInFile += inc;
            // A zero step follows a new L, so the true step is the distance to the T0 before.
            // Between two files that distance goes into the differences but not into the seconds:
            // when one file ends at clock 10 and the next starts at 50, the difference is 40 and
            // the seconds stand still, which leaves the pause out of them.
            if (inc == 0.0 && !_T0Clock.empty()) {
                inc = runningClock - _T0Clock.back();
                if (newFile)
                    newFile = false;
                else
                    secInFile += inc;
            }
            _T0ClockDiff.push_back(inc);
            _T0Clock.push_back(runningClock);
            _T0Sec.push_back(secInFile + secOffset);
            TakeSmallestNonZero(_MeasPeriod[0], runningClock);
            TakeSmallestNonZero(_FileClockRange[cur].first, runningClock);
        });

    if (_T0Clock.empty()) {
        std::cout << "T0TreatToolsBase::readT0IndexEvent >> T0IndexEventFile may be empty." << std::endl;
        return 1;
    }
    _FileClockRange[cur].second = _T0Clock.back();
    files.CloseAll();
    // At least one T0 added a clock but no difference, so the stored differences no longer line up
    // with the clocks and are computed anew from them.
    if (!_IsReliable) {
        _T0ClockDiff.assign(_T0Clock.size(), 0.0);
        for (size_t i = 1; i < _T0Clock.size(); ++i) _T0ClockDiff[i] = _T0Clock[i] - _T0Clock[i - 1];
    }
    return 0;
}

// A single name goes through readT0IndexEvent; the walk below serves lists of names.
UInt4 T0TreatToolsBase::readT0IndexEventold(std::string filename) { return readT0IndexEvent(filename); }

// Differs from readT0IndexEvent: the files are taken in the order given, indices are stored as
// read without adding up over files, and J is the only T0 kind recognised. It returns 0 even when
// no T0 was found, so callers have to look at the lists.
UInt4 T0TreatToolsBase::readT0IndexEventold(std::vector<std::string> filenames) {
    OpenFiles files;
    if (!files.OpenAll(filenames, "T0TreatTools : Can't open ")) return 1;
    _IsReliable = true;
    _T0PulseId.clear();
    _T0Clock.clear();
    _T0Index.clear();
    _T0ClockDiff.clear();

    UInt8 currentPid = 0;
    UInt8 countSinceK = 0;
    Double lastLClock = 0.0;
    Double runningClock = 0.0;
    size_t cur = 0;
    UChar rec[kIndexRecordBytes];
    UChar pidRec[kIndexRecordBytes];
    auto next = [&]() -> bool {
        for (; cur < files.Size(); ++cur)
            if (ReadIndexRecord(files[cur], rec)) return true;
        return false;
    };

    bool have = next();
    while (have) {
        if (rec[0] == kKindPid) {
            // Held back until the next record is known: the pulse id changes only when an L
            // follows directly.
            std::copy(rec, rec + kIndexRecordBytes, pidRec);
            have = next();
            if (!have) break;
            if (rec[0] == kKindClock) {
                decodePidEvent(pidRec, &currentPid);
                countSinceK = 0;
                decodeT0ClockEvent(rec, &lastLClock);
                runningClock = lastLClock;
                // Steps past the L that was just used. In the branch below, a K or J after a lone
                // K is left in rec for the next turn, while any other record is dropped.
                have = next();
            } else if (rec[0] != kKindPid && rec[0] != kKindOldT0) {
                have = next();
            }
        } else if (rec[0] == kKindOldT0) {
            UInt8 index = 0;
            Double offset = 0.0;
            decodeT0InfoEvent(rec, &index, &offset);
            _T0Index.push_back(index);
            _T0PulseId.push_back(currentPid + countSinceK);
            ++countSinceK;
            have = next();
            if (have && IsIncrement(rec)) {
                Double inc = 0.0;
                decodeClockIncEvent(rec, &inc);
                runningClock += inc;
                if (inc == 0.0 && !_T0Clock.empty()) inc = runningClock - _T0Clock.back();
                _T0ClockDiff.push_back(inc);
                _T0Clock.push_back(runningClock);
                TakeSmallestNonZero(_MeasPeriod[0], runningClock);
                have = next();
            } else {
                // A T0 without increment, also the last one of the data: its clock
                // is only known from the L record, and the increments are rebuilt
                // from the clocks below.
                _T0Clock.push_back(lastLClock + offset);
                _IsReliable = false;
                // A K record here is kept: dropping it would lose its pulse id and clock.
                if (have && rec[0] != kKindOldT0 && rec[0] != kKindPid) have = next();
            }
        } else {
            have = next();
        }
    }
    files.CloseAll();
    if (!_IsReliable) {
        _T0ClockDiff.assign(_T0Clock.size(), 0.0);
        for (size_t i = 1; i < _T0Clock.size(); ++i) _T0ClockDiff[i] = _T0Clock[i] - _T0Clock[i - 1];
    }
    return 0;
}

// ---- piecewise readers -------------------------------------------------------

std::vector<UInt8> T0TreatToolsBase::putSlicedT0IndexEvent(UInt8 start_posi, std::string path_to_file,
                                                           UInt8* count_to_last) {
    // Positions count eight-byte index records. count_to_last works both ways: on entry it limits
    // the records to read, with 0 or null for no limit, and on return it holds the position of the
    // last T0 found, relative to start_posi. A later call can go on from the sum of the two.
    std::vector<UInt8> ret;
    OpenFiles files;
    if (!files.Open(path_to_file, "rb")) {
        std::cout << _MessageTag << "putSlicedT0IndexEvent >> Can't open " << path_to_file << "." << std::endl;
        return ret;
    }
    FILE* f = files[0];
    // Compared before the multiplication by 8, which could otherwise exceed what off_t can hold.
    if (start_posi > static_cast<UInt8>(std::numeric_limits<off_t>::max() / kIndexRecordBytes) ||
        fseeko(f, static_cast<off_t>(start_posi * kIndexRecordBytes), SEEK_SET) != 0) {
        std::cout << _MessageTag << "putSlicedT0IndexEvent >> false to fseek " << std::endl;
        return ret;
    }
    const UInt8 limit = count_to_last == NULL ? 0 : *count_to_last;
    UInt8 recordsRead = 0;
    UInt8 lastT0Position = 0;
    UChar rec[kIndexRecordBytes];
    auto next = [&]() -> bool {
        if (limit != 0 && recordsRead >= limit) return false;
        if (!ReadIndexRecord(f, rec)) return false;
        ++recordsRead;
        return true;
    };
    auto skip = [](const Double*) {};
    walkIndexRecords(rec, next, 0, skip,
                     [&](UInt8 index, Double, UInt8) {
                         ret.push_back(index);
                         // The walk calls this before it asks for the next record, so the latest
                         // record read is the T0 itself, and one less than the count is its
                         // position from the start.
                         lastT0Position = recordsRead - 1;
                     },
                     skip);
    if (count_to_last != NULL) *count_to_last = lastT0Position;
    return ret;
}

std::vector<UInt8> T0TreatToolsBase::putSlicedT0IndexEventPy(UInt8 start_posi, std::string path_to_file) {
    UInt8 count = 0;
    std::vector<UInt8> ret = putSlicedT0IndexEvent(start_posi, path_to_file, &count);
    std::cout << _MessageTag << "putSlicedT0IndexEventPy >> vect size=" << ret.size() << ", returned cnt=" << count
              << std::endl;
    return ret;
}

bool T0TreatToolsBase::putSlicedT0EventInfo(UInt8 start_posi, std::vector<std::string> filenames,
                                            std::vector<UInt8>& retCountToLast, std::vector<UInt8>& retT0Index,
                                            std::vector<UInt8>& retPulseId, std::vector<Double>& retDiffClock,
                                            UInt8 lastPulseId) {
    // Locate the file that holds record start_posi, and the position in it.
    size_t cur = 0;
    // With files of 100 and 50 records, start 120 leads to the second file at record 20. A start
    // of exactly 100 stays at the end of the first file, and the reading below then moves on by
    // itself.
    for (;; ++cur) {
        if (cur >= filenames.size()) {
            std::cout << _MessageTag << "putSlicedT0EventInfo >> false to fseek " << std::endl;
            return false;
        }
        struct stat st;
        if (stat(filenames[cur].c_str(), &st) != 0) {
            std::cout << _MessageTag << "putSlicedT0EventInfo >> Can't open " << filenames[cur] << "." << std::endl;
            return false;
        }
        const UInt8 records = static_cast<UInt8>(st.st_size) / kIndexRecordBytes;
        if (start_posi <= records) break;
        start_posi -= records;
    }
    OpenFiles files;
    if (!files.OpenAll(filenames, _MessageTag + "putSlicedT0EventInfo >> Can't open ")) return false;

    _IsReliable = true;
    UInt8 pid = lastPulseId;
    // The K that governs the first T0s may lie before the start, so their ids are counted from
    // lastPulseId or else from the last id already in the list. The first such T0 gets that very
    // id, which suits a start at the last T0 of the piece before.
    if (pid == 0 && !retPulseId.empty()) pid = retPulseId.back();
    UInt8 recordsRead = 0;
    // CurrentClockSliced holds the last L clock and the sum of steps since, and is carried from
    // call to call. MeasClockSliced is the span of this piece: it begins where that clock stood
    // and gets its end on return.
    MeasClockSliced.first = CurrentClockSliced.first + CurrentClockSliced.second;
    MeasClockSliced.second = 0.0;
    UChar rec[kIndexRecordBytes];

    // Reading the records before the start also leaves the file at record start_posi, where the
    // other branch gets by seeking. Once a clock is known, later pieces skip this pass.
    if (CurrentClockSliced.first == 0.0) {
        // No clock known yet: take it from the records before the start.
        CurrentClockSliced.second = 0.0;
        for (UInt8 k = 0; k < start_posi; ++k) {
            if (!ReadIndexRecord(files[cur], rec)) {
                std::cout << _MessageTag << "putSlicedT0EventInfo >> false to fseek " << std::endl;
                return false;
            }
            if (rec[0] == kKindClock) {
                decodeT0ClockEvent(rec, &CurrentClockSliced.first);
                CurrentClockSliced.second = 0.0;
            } else if (IsIncrement(rec)) {
                Double inc = 0.0;
                decodeClockIncEvent(rec, &inc);
                CurrentClockSliced.second += inc;
            }
        }
        MeasClockSliced.first = CurrentClockSliced.first + CurrentClockSliced.second;
    } else if (fseeko(files[cur], static_cast<off_t>(start_posi * kIndexRecordBytes), SEEK_SET) != 0) {
        std::cout << _MessageTag << "putSlicedT0EventInfo >> false to fseek " << std::endl;
        return false;
    }

    auto next = [&]() -> bool {
        // recordsRead goes on counting across file boundaries, so the positions returned are
        // relative to the original start_posi even when the piece spans files.
        for (; cur < files.Size(); ++cur) {
            if (ReadIndexRecord(files[cur], rec)) {
                ++recordsRead;
                return true;
            }
        }
        return false;
    };
    Double offset = 0.0;
    walkIndexRecords(
        rec, next, pid,
        [&](const Double* clock) {
            if (clock == NULL) return;
            CurrentClockSliced.first = *clock;
            CurrentClockSliced.second = 0.0;
        },
        [&](UInt8 index, Double ownOffset, UInt8 pulseId) {
            offset = ownOffset;
            retT0Index.push_back(index);
            retPulseId.push_back(pulseId);
            retCountToLast.push_back(recordsRead - 1);
        },
        [&](const Double* step) {
            if (step == NULL) {
                // Also at the end of the data, so that the four lists stay in step.
                retDiffClock.push_back(offset);
                _IsReliable = false;
                return;
            }
            retDiffClock.push_back(*step);
            CurrentClockSliced.second += *step;
        });
    files.CloseAll();
    MeasClockSliced.second = CurrentClockSliced.first + CurrentClockSliced.second;
    return true;
}

// Passes on the indices alone. The success flag is dropped, so a failure shows as an empty list.
// The call still moves CurrentClockSliced, so calling this and putSlicedT0EventInfoPy2 for the
// same piece counts the clock steps twice.
std::vector<UInt8> T0TreatToolsBase::putSlicedT0EventInfoPy1(UInt8 start_posi, std::vector<std::string> filenames) {
    std::vector<UInt8> counts, indices, pids;
    std::vector<Double> diffs;
    putSlicedT0EventInfo(start_posi, filenames, counts, indices, pids, diffs);
    return indices;
}

std::vector<UInt8> T0TreatToolsBase::putSlicedT0EventInfoPy2(UInt8 start_posi, std::vector<std::string> filenames,
                                                            UInt8 start_pid) {
    std::vector<UInt8> counts, indices, pids;
    std::vector<Double> diffs;
    putSlicedT0EventInfo(start_posi, filenames, counts, indices, pids, diffs, start_pid);
    return pids;
}

// ---- queries -------------------------------------------------------------------

namespace {

// An empty list is returned as a single zero, so a size of 1 may mean that nothing has been read.
template <class T>
std::vector<T> OrPlaceholder(const std::vector<T>& v) {
    return v.empty() ? std::vector<T>(1, T(0)) : v;
}

// External clocks win as soon as any are set. The result refers to the member list itself and must
// not be held across a new read or SetExternalClockInfo.
const std::vector<Double>& Active(const std::vector<Double>& ext, const std::vector<Double>& own) {
    return ext.empty() ? own : ext;
}

}  // namespace

std::vector<UInt8> T0TreatToolsBase::putVectorT0Index() { return OrPlaceholder(_T0Index); }
std::vector<UInt8> T0TreatToolsBase::putVectorPulseId() { return OrPlaceholder(_T0PulseId); }
std::vector<Double> T0TreatToolsBase::putVectorT0Clock() { return OrPlaceholder(_T0Clock); }

// Two entries, or a single 0 when nothing has been read; SlicedList tells the cases apart by the
// size.
std::vector<Double> T0TreatToolsBase::putT0ClockRegion() {
    if (_T0Index.empty() || _T0Clock.empty()) return std::vector<Double>(1, 0.0);
    return std::vector<Double>{_T0Clock.front(), _T0Clock.back()};
}

std::vector<UInt8> T0TreatToolsBase::putPidRegion() {
    if (_T0PulseId.empty()) return std::vector<UInt8>(1, 0);
    return std::vector<UInt8>{_T0PulseId.front(), _T0PulseId.back()};
}

std::vector<Double> T0TreatToolsBase::putT0SecVector() { return Active(_ExtT0Sec, _T0Sec); }

namespace {

// Positions of the first entry >= low and, from there on, of the first entry
// >= high; false when either is missing.
template <class T>
bool FindRange(const std::vector<T>& list, T low, T high, size_t& start, size_t& end, const char* label) {
    // The order of the limits does not matter. The list 10, 20, 30 with limits 15 and 25 gives
    // positions 1 and 2, and with 15 and 20 gives 1 twice, as the second search starts at the
    // first hit. It goes entry by entry because the list need not be sorted, for instance when the
    // pulse id check is ignored.
    if (high < low) std::swap(low, high);
    size_t i = 0;
    while (i < list.size() && !(list[i] >= low)) ++i;
    if (i == list.size()) return false;
    start = i;
    std::cout << label << ",start_id = " << list[i] << "," << i << std::endl;
    while (i < list.size() && !(list[i] >= high)) ++i;
    if (i == list.size()) return false;
    end = i;
    std::cout << label << ",end_id = " << list[i] << "," << i << std::endl;
    return true;
}

}  // namespace

// Gives the event indices at the first pulse id at or above each limit; two zeros mean that one of
// them was not found.
std::vector<UInt8> T0TreatToolsBase::putT0IndexByPid(UInt8 start_pid, UInt8 end_pid) {
    std::vector<UInt8> none(2, 0);
    size_t s = 0, e = 0;
    if (_T0Index.empty() || !FindRange(_T0PulseId, start_pid, end_pid, s, e, "PID")) return none;
    // Lists shorter than the pulse ids (a half-built read) must not be read past.
    if (e >= _T0Index.size()) return none;
    return std::vector<UInt8>{_T0Index[s], _T0Index[e]};
}

std::vector<UInt8> T0TreatToolsBase::putT0IndexByClock(Double start_clock, Double end_clock) {
    std::vector<UInt8> none(2, 0);
    size_t s = 0, e = 0;
    if (_T0Index.empty() || !FindRange(Active(_ExtT0Clock, _T0Clock), start_clock, end_clock, s, e, "Clock"))
        return none;
    // An external clock list may be longer than the index list, so positions past its end are cut
    // to the last entry.
    const size_t last = _T0Index.size() - 1;
    return std::vector<UInt8>{_T0Index[std::min(s, last)], _T0Index[std::min(e, last)]};
}

// Gathers the indices or pulse ids of the T0s whose seconds lie from start_sec to end_sec, both
// included. A negative start means the beginning and a negative end the last T0. Besides its
// result it replaces _SlicedT0Clock, _SlicedT0ClockDiff and _MeasPeriod, so those belong to the
// latest selection, whichever kind it was.
void T0TreatToolsBase::makeVectorBySec(Double start_sec, Double end_sec, bool getT0Index) {
    std::vector<UInt8>& result = getT0Index ? _SlicedT0Index : _SlicedT0PulseId;
    const std::vector<UInt8>& source = getT0Index ? _T0Index : _T0PulseId;
    result.clear();
    if (_T0Index.empty()) {
        // A single 0 stands for no data, here and when nothing falls into the range.
        result.push_back(0);
        return;
    }
    const std::vector<Double>& sec = Active(_ExtT0Sec, _T0Sec);
    const std::vector<Double>& clock = Active(_ExtT0Clock, _T0Clock);
    const std::vector<Double>& diff = Active(_ExtT0ClockDiff, _T0ClockDiff);
    if (start_sec < 0.0) start_sec = 0.0;
    // The extra 4 ms put the end safely after the last T0, which would otherwise depend on
    // comparing equal doubles.
    if (end_sec < 0.0) end_sec = (sec.empty() ? 0.0 : sec.back()) + 0.004;
    if (end_sec < start_sec) std::swap(start_sec, end_sec);

    _SlicedT0Clock.clear();
    _SlicedT0ClockDiff.clear();
    // From here on the period describes the selection and no longer the whole read.
    _MeasPeriod.assign(2, 0.0);
    // The external lists may differ in length from the read ones; the shortest sets the limit for
    // all four.
    const size_t n = std::min(std::min(source.size(), sec.size()), std::min(clock.size(), diff.size()));
    const size_t before = _NumOfClocksBeforeFirstT0;
    bool open = false;
    for (size_t i = 0; i < n; ++i) {
        if (!open) {
            if (!(sec[i] >= start_sec)) continue;
            open = true;
            _MeasPeriod[0] = clock[i];
            // With two clocks before the first T0 and a selection starting at T0 number 5, the
            // differences 3 and 4 are put in front. Starting at T0 number 1 there are not enough,
            // and both become -1.
            if (before != 0) {
                // The clock events before the first T0 get the increments of
                // the T0s before the selection, or -1 when there are none.
                for (size_t k = 0; k < before; ++k)
                    _SlicedT0ClockDiff.push_back(i < before ? -1.0 : diff[i - before + k]);
            }
        }
        // The first T0 past the end stops the walk, so the seconds are expected to rise.
        if (sec[i] > end_sec) break;
        result.push_back(source[i]);
        if (clock[i] > _MeasPeriod[1]) _MeasPeriod[1] = clock[i];
        _SlicedT0Clock.push_back(clock[i]);
        _SlicedT0ClockDiff.push_back(diff[i]);
    }
    if (result.empty()) result.push_back(0);
}

std::vector<UInt8> T0TreatToolsBase::putVectorT0IndexBySec(Double start_sec, Double end_sec) {
    makeVectorBySec(start_sec, end_sec, true);
    return _SlicedT0Index;
}

std::vector<UInt8> T0TreatToolsBase::putVectorPulseIdBySec(Double start_sec, Double end_sec) {
    makeVectorBySec(start_sec, end_sec, false);
    return _SlicedT0PulseId;
}

// ---- single time slicing -------------------------------------------------------

bool T0TreatToolsBase::SetRangeOfSingleTimeSlicing(double startSec, double endSec) {
    // The first entry tells how to read the other two: 0 for seconds, 1 for instrument clocks.
    _RangeSingleTimeSlice = std::vector<Double>{0.0, startSec, endSec};
    return true;
}

// Each side is either seven comma-separated numbers in the order of convertInstClockToDateTime, or
// one negative number for an open side, stored as -1. "2008,1,1,9,0,10,0" is clock 10. When either
// side cannot be read, the result is false and the earlier range stays in force.
bool T0TreatToolsBase::SetRangeOfSingleTimeSlicing(std::string startDate, std::string endDate) {
    StringTools st;
    auto toClock = [&](const std::string& text, Double& clock) -> bool {
        const std::vector<std::string> items = st.SplitString(text, ",", true);
        if (items.size() == 1 && st.StringToDouble(items[0]) < 0.0) {
            clock = -1.0;
            return true;
        }
        if (items.size() != 7) return false;
        std::vector<Double> dt;
        for (const std::string& item : items) dt.push_back(st.StringToDouble(item));
        clock = convertDateTimeToInstClock(dt);
        return clock >= 0.0;
    };
    Double startClock = 0.0, endClock = 0.0;
    if (!toClock(startDate, startClock) || !toClock(endDate, endClock)) return false;
    _RangeSingleTimeSlice = std::vector<Double>{1.0, startClock, endClock};
    return true;
}

namespace {
bool HasRange(const std::vector<Double>& r) { return r.size() >= 3; }
// Without a range, or with both sides negative, PutT0Clock and PutT0ClockDiff give the complete
// lists; one negative side alone still counts as a selection.
bool HasOpenRange(const std::vector<Double>& r) { return !HasRange(r) || (r[1] < 0.0 && r[2] < 0.0); }


// The event indices (index true) or the pulse ids of the T0s in the single
// time slicing range; a range of clocks counts from the first T0's clock.
std::vector<UInt8> SlicedList(T0TreatToolsBase& t, bool index) {
    const std::vector<Double>& r = t._RangeSingleTimeSlice;
    if (!HasRange(r)) return index ? t.putVectorT0Index() : t.putVectorPulseId();
    auto bySec = [&](Double start, Double end) {
        return index ? t.putVectorT0IndexBySec(start, end) : t.putVectorPulseIdBySec(start, end);
    };
    if (r[0] == 0.0) return bySec(r[1], r[2]);
    const std::vector<Double> region = t.putT0ClockRegion();
    // A range of clocks cannot be turned into seconds without any clock, so a single entry of the
    // largest value is returned.
    if (region.size() != 2) return std::vector<UInt8>(1, std::numeric_limits<UInt8>::max());
    // With a first T0 at clock 1000, the range 1010 to 1030 becomes seconds 10 to 30. An open side
    // of -1 stays negative after the subtraction, which makeVectorBySec reads as open.
    return bySec(r[1] - region[0], r[2] - region[0]);
}
}  // namespace

// With a range set, this call or PutPulseId also fills the sliced clock lists. One of them
// therefore has to run before PutT0Clock and PutT0ClockDiff, and again after the range has been
// changed.
std::vector<UInt8> T0TreatToolsBase::PutT0Index() { return SlicedList(*this, true); }

std::vector<UInt8> T0TreatToolsBase::PutPulseId() { return SlicedList(*this, false); }

// With a range that is not open, this returns the clocks left by the latest selection and does not
// select by itself.
std::vector<Double> T0TreatToolsBase::PutT0Clock() {
    if (HasOpenRange(_RangeSingleTimeSlice)) return Active(_ExtT0Clock, _T0Clock);
    if (_SlicedT0Clock.empty()) {
        std::cout << _MessageTag << "PutT0Clock >> There is no clock data." << std::endl;
        return std::vector<Double>(1, 0.0);
    }
    return _SlicedT0Clock;
}

std::vector<Double> T0TreatToolsBase::PutT0ClockDiff() {
    return HasOpenRange(_RangeSingleTimeSlice) ? putT0ClockDiffAll() : putT0ClockDiff();
}

// Differences are stored in seconds and returned in microseconds: 0.04 becomes 40000.
std::vector<Double> T0TreatToolsBase::putT0ClockDiffAll() {
    if (_T0ClockDiff.empty()) {
        std::cout << _MessageTag << "putT0ClockDiffAll >> There is no clock data." << std::endl;
        return std::vector<Double>(1, 0.0);
    }
    // One -1 for each clock event before the first T0 goes in front as a mark; the loop below
    // scales just the real differences.
    std::vector<Double> ret(_NumOfClocksBeforeFirstT0, -1.0);
    ret.reserve(ret.size() + _T0ClockDiff.size());
    for (Double d : _T0ClockDiff) ret.push_back(d * 1000.0 * 1000.0);
    return ret;
}

std::vector<Double> T0TreatToolsBase::putT0ClockDiff() {
    if (_SlicedT0ClockDiff.empty()) {
        std::cout << _MessageTag << "putT0ClockDiff >> There is no clock data." << std::endl;
        return std::vector<Double>(1, 0.0);
    }
    std::vector<Double> ret;
    ret.reserve(_SlicedT0ClockDiff.size());
    for (Double d : _SlicedT0ClockDiff) ret.push_back(d * 1000.0 * 1000.0);
    return ret;
}

// Returns 14 values for each unbroken stretch of measurement, seven for its start date and seven
// for its end date, so a range over several files gives several stretches. DumpInfo steps through
// the result by 14.
std::vector<Double> T0TreatToolsBase::putMeasPeriodFromT0() {
    std::vector<Double> ret;
    auto append = [&](Double from, Double to) {
        const std::vector<Double> a = convertInstClockToDateTime(from);
        const std::vector<Double> b = convertInstClockToDateTime(to);
        ret.insert(ret.end(), a.begin(), a.end());
        ret.insert(ret.end(), b.begin(), b.end());
    };
    const std::vector<std::pair<Double, Double> >& files = _FileClockRange;
    if (!HasRange(_RangeSingleTimeSlice)) {
        for (const auto& f : files) append(f.first, f.second);
        return ret;
    }
    if (files.empty()) return ret;
    const std::vector<Double>& r = _RangeSingleTimeSlice;
    bool opened = false;
    if (r[0] != 0.0) {
        const Double start = r[1] < 0.0 ? files.front().first : r[1];
        const Double end = r[2] < 0.0 ? files.back().second : r[2];
        // The file that contains the start opens the result, files wholly inside the range are
        // added complete, and the one that reaches the end closes it. Files of clocks 100 to 200
        // and 300 to 400 with the range 150 to 350 give 150 to 200 and 300 to 350.
        for (const auto& f : files) {
            const Double a = f.first, b = f.second;
            if (!opened) {
                if (!(a <= start && start < b)) continue;
                opened = true;
                if (b < end) {
                    append(start, b);
                    continue;
                }
                append(start, end);
                break;
            }
            if (b < end) {
                append(a, b);
            } else {
                append(a, end);
                break;
            }
        }
        return ret;
    }
    // A range of seconds counts measured time, leaving out the pauses between files; u is the
    // measured time before the current file and w the time after it. Files of clocks 100 to 200
    // and 300 to 400 with seconds 50 to 150 give 150 to 200 and 300 to 300 + 150 - 100 = 350.
    Double total = 0.0;
    for (const auto& f : files) total += f.second - f.first;
    const Double start = std::max(r[1], 0.0);
    const Double end = r[2] < 0.0 ? total : r[2];
    Double u = 0.0;
    for (const auto& f : files) {
        const Double a = f.first, b = f.second;
        const Double w = u + (b - a);
        if (!opened) {
            if (u <= start && start < w) {
                opened = true;
                if (w < end) {
                    append(a + start - u, b);
                } else {
                    append(a + start - u, a + end - u);
                    break;
                }
            }
        } else if (w < end) {
            append(a, b);
        } else {
            append(a, a + end - u);
            break;
        }
        u = w;
    }
    return ret;
}

void T0TreatToolsBase::dumpMeasPeriodClock() {
    const std::string dashes(28, '-');
    std::cout << dashes << std::endl;
    for (size_t i = 0; i < _FileClockRange.size(); ++i) {
        std::cout << dashes << std::endl;
        std::cout << "i=" << i << std::endl;
        std::cout << "   start clock = " << _FileClockRange[i].first << std::endl;
        std::cout << "    end  clock = " << _FileClockRange[i].second << std::endl;
    }
}

// ---- external clock ------------------------------------------------------------

void T0TreatToolsBase::SetExternalClockInfo(std::vector<Double> _t0Time, bool _isReliable) {
    // These lists stay in force over later reads until ClearExternalClockInfo. Seconds count from
    // the first time given: 5 and 5.04 make seconds 0 and 0.04 and differences 0 and 0.04.
    _ExtT0Clock = _t0Time;
    _ExtT0Sec.clear();
    _ExtT0ClockDiff.clear();
    for (size_t i = 0; i < _t0Time.size(); ++i) {
        _ExtT0Sec.push_back(_t0Time[i] - _t0Time[0]);
        _ExtT0ClockDiff.push_back(i == 0 ? 0.0 : _t0Time[i] - _t0Time[i - 1]);
    }
    _IsReliable = _isReliable;
}

// _IsReliable is not touched and keeps what SetExternalClockInfo or the last read gave it.
void T0TreatToolsBase::ClearExternalClockInfo() {
    _ExtT0Clock.clear();
    _ExtT0Sec.clear();
    _ExtT0ClockDiff.clear();
}

// ---- cutting raw event files ---------------------------------------------------

namespace {

// True when the first occurrence of ext in name is at its end.
bool EndsWithFirst(const std::string& name, const std::string& ext) {
    // The extension must not occur earlier in the name either: run.edb passes, while run.edb.bak
    // and run.edb_1.edb do not.
    const size_t at = name.find(ext);
    return at != std::string::npos && at + ext.size() == name.size();
}

// Frames are gathered in blocks of this size before they are written:
// large writes keep the copy as fast as a plain copy of the byte range.
const size_t kCopyBlockBytes = 8 << 20;

}  // namespace

// Sorts the given names by extension, ignores the others, and fills the T0 lists. At least one
// .edb file is needed, as the frames are copied from these. edbFiles returns them in name order.
bool T0TreatToolsBase::readForSlicing(const std::vector<std::string>& orgfiles, std::vector<std::string>& edbFiles) {
    std::vector<std::string> t0bFiles;
    edbFiles.clear();
    for (const std::string& name : orgfiles) {
        if (EndsWithFirst(name, ".edb"))
            edbFiles.push_back(name);
        else if (EndsWithFirst(name, ".t0b"))
            t0bFiles.push_back(name);
    }
    if (edbFiles.empty()) return false;
    // Event indices count records over the event files in name order.
    std::sort(edbFiles.begin(), edbFiles.end());
    // Given .t0b files save the scan of the raw data; they have to describe the same event files,
    // as their indices are used as positions in these.
    const UInt4 rc = t0bFiles.empty() ? readOrgEvent(edbFiles) : readT0IndexEvent(t0bFiles);
    return rc == 0;
}

// Opens each file once and closes it again, so that a missing event file is noticed before an
// output file is created.
bool T0TreatToolsBase::openEventFiles(const std::vector<std::string>& edbFiles) {
    for (const std::string& name : edbFiles) std::cout << "EDB file=" << name << std::endl;
    for (const std::string& name : edbFiles) {
        FILE* f = std::fopen(name.c_str(), "rb");
        if (f == NULL) {
            std::cout << _MessageTag << "readT0IndexEvent >> Can't open " << name << "." << std::endl;
            return false;
        }
        std::fclose(f);
    }
    return true;
}

namespace {

// Copies the T0 frames [bounds[k], bounds[k+1]) of the event stream made of
// the files in order (a partial record at the end of a file is not part of
// it) to out. Only whole frames are written; false when a frame, or the
// start, lies beyond the end of the stream, or a read or write fails.
bool CopyFrames(const std::vector<std::string>& files, UInt4 recBytes, const std::vector<UInt8>& bounds,
                FILE* out) {
    if (bounds.empty()) return false;
    for (size_t k = 1; k < bounds.size(); ++k)
        if (bounds[k] < bounds[k - 1]) return false;  // index and event files disagree
    OpenFiles in;
    std::vector<UInt8> records;
    UInt8 total = 0;
    for (const std::string& name : files) {
        struct stat st;
        if (!in.Open(name, "rb") || fstat(fileno(in[in.Size() - 1]), &st) != 0) return false;
        // The division drops a partial record at the end, as the scan does; counting it would
        // shift all positions in the files after it.
        records.push_back(static_cast<UInt8>(st.st_size) / recBytes);
        total += records.back();
    }
    if (bounds[0] > total) return false;
    // The frames that the stream holds whole; the copy is then one run of
    // records, read and written in large blocks whatever the frame sizes.
    size_t whole = 0;
    while (whole + 1 < bounds.size() && bounds[whole + 1] <= total) ++whole;
    // With bounds 10, 20, 30 and a stream of 25 records, one frame is whole: records 10 to 19 are
    // copied and the function returns false in the end.
    UInt8 left = bounds[whole] - bounds[0];

    size_t cur = 0;
    UInt8 skip = bounds[0];
    // Passes over the files that end before the first frame, and over empty ones. Files of 100 and
    // 50 records with a start at 120 leave cur at 1 and skip at 20.
    while (cur < records.size() && skip >= records[cur] && (skip > 0 || records[cur] == 0)) {
        skip -= records[cur];
        ++cur;
    }
    // When the start is the very end of the stream, cur is past the last file and left is 0, so
    // in[cur] may be touched only when there is something to copy.
    if (left > 0 && fseeko(in[cur], static_cast<off_t>(skip * recBytes), SEEK_SET) != 0) return false;
    UInt8 inFile = cur < records.size() ? records[cur] - skip : 0;
    // Sized to a whole number of records, so that each read and write moves complete ones.
    std::vector<UChar> block(std::max<size_t>(kCopyBlockBytes / recBytes, 1) * recBytes);
    const UInt8 blockRecords = block.size() / recBytes;
    while (left > 0) {
        while (inFile == 0) {
            // The next file has not been read yet and so stands at its first record; no seek is
            // needed.
            if (++cur >= records.size()) return false;
            inFile = records[cur];
        }
        const size_t n = static_cast<size_t>(std::min(std::min(left, inFile), blockRecords));
        if (std::fread(block.data(), recBytes, n, in[cur]) != n) return false;  // cut short meanwhile
        if (std::fwrite(block.data(), recBytes, n, out) != n) return false;
        left -= n;
        inFile -= n;
    }
    return whole + 1 == bounds.size();
}

// Opens outfile for writing, copies the frames and closes it; a failed close
// loses written data and fails too.
bool WriteFrames(const std::vector<std::string>& files, UInt4 recBytes, const std::vector<UInt8>& bounds,
                 const std::string& outfile) {
    // The output is created or emptied before anything is copied, and after a failure it remains
    // with the frames written so far.
    FILE* out = std::fopen(outfile.c_str(), "wb");
    if (out == NULL) return false;
    const bool copied = CopyFrames(files, recBytes, bounds, out);
    return std::fclose(out) == 0 && copied;
}

}  // namespace

bool T0TreatToolsBase::PutSlicedOrgEventBySec(std::vector<std::string> orgfiles, double start_sec, double end_sec,
                                              std::string outfile, std::vector<double> extTime) {
    std::vector<std::string> edbFiles;
    if (!readForSlicing(orgfiles, edbFiles)) return false;
    if (!openEventFiles(edbFiles)) return false;
    std::cout << "----- Step 1" << std::endl;
    // The external times remain set on this object after the call and affect its later selections
    // by time.
    if (!extTime.empty()) SetExternalClockInfo(extTime, true);
    // The selected T0s serve as frame bounds, so the last one ends the frame before it and does
    // not begin a copied one. With T0s every 0.04 s, the range 0.03 to 0.13 selects those at 0.04,
    // 0.08 and 0.12 and copies two frames.
    const std::vector<UInt8> bounds = putVectorT0IndexBySec(start_sec, end_sec);
    std::cout << "----- Step 2" << std::endl;
    return WriteFrames(edbFiles, _BytesOfOrgEvent, bounds, outfile);
}

bool T0TreatToolsBase::PutSlicedOrgEventByKicker(std::vector<std::string> orgfiles, UInt4 start_kick,
                                                 UInt4 end_kick, std::string outfile) {
    if (end_kick < start_kick) {
        std::cerr << "T0TreatToolsBase::PutSlicedOrgEventByKicker >> Invalid kicker arguments" << std::endl;
        return false;
    }
    std::vector<std::string> edbFiles;
    if (!readForSlicing(orgfiles, edbFiles)) return false;
    // Widened to 64 bits before adding, as the sum could wrap in 32 bits and pass the test for a
    // very large end_kick.
    if (!(static_cast<UInt8>(end_kick) + 2 < _T0Index.size())) {
        std::cerr << "T0TreatToolsBase::PutSlicedOrgEventByKicker >> given kicker is too large against data"
                  << std::endl;
        return false;
    }
    if (!openEventFiles(edbFiles)) return false;
    // Both kicks are included, and a frame needs the index after it as its end: kicks 3 to 5 take
    // the entries 3 to 6 as bounds of three frames.
    const std::vector<UInt8> bounds(_T0Index.begin() + start_kick, _T0Index.begin() + end_kick + 2);
    return WriteFrames(edbFiles, _BytesOfOrgEvent, bounds, outfile);
}

// ---- reports ---------------------------------------------------------------------

bool T0TreatToolsBase::readForReport(const std::vector<std::string>& paths, const char* edbFailure,
                                     const char* t0bFailure) {
    // paths must hold at least one name. The extension of the first one chooses the reader for all
    // of them.
    const std::string& first = paths[0];
    const std::string ext = first.size() < 4 ? std::string() : first.substr(first.size() - 4);
    UInt4 rc = 0;
    const char* failure = NULL;
    if (ext == ".edb") {
        rc = readOrgEvent(paths);
        failure = edbFailure;
    } else if (ext == ".t0b") {
        rc = readT0IndexEvent(paths);
        failure = t0bFailure;
    }
    if (rc != 0) std::cout << _MessageTag << failure << std::endl;
    return rc == 0;
}

namespace {

// Says "<tag>ERROR : Lack of T0 Index <id>" for each gap in the pulse ids and
// calls onGap with the position after the gap; the first gap for which onGap
// gives false ends the search. True when there was a gap.
template <class OnGap>
bool ReportPulseIdGaps(const std::vector<UInt8>& pids, const std::string& tag, OnGap onGap) {
    // Names the first missing id of each gap: the ids 5, 6, 9 report 7 and call onGap with 2. A
    // repeated or falling id breaks the sequence as well and counts as a gap.
    bool gap = false;
    for (size_t i = 1; i < pids.size(); ++i) {
        if (pids[i] != pids[i - 1] + 1) {
            std::cout << tag << "ERROR : Lack of T0 Index " << pids[i - 1] + 1 << std::endl;
            gap = true;
            if (!onGap(i)) break;
        }
    }
    return gap;
}

}  // namespace

bool T0TreatToolsBase::pulseIdsToCheck(const std::string& filepath, std::vector<UInt8>& pids) {
    // A file that cannot be read must not pass as a good sequence.
    if (!filepath.empty() &&
        !readForReport(std::vector<std::string>(1, filepath), "Error >> Failed to read given edb file paths.",
                       "Error >> Failed to read given t0b file paths."))
        return false;
    // An empty path checks the lists already in memory. Where a single time slicing range is set,
    // the ids are those inside it.
    pids = PutPulseId();
    if (pids.empty()) {
        std::cout << _MessageTag << "Error >> PulseId is empty." << std::endl;
        return false;
    }
    return true;
}

// pids must not be empty, since its first and last entries are read; both kinds of caller test
// this beforehand.
void T0TreatToolsBase::printPulseIdRange(const std::vector<UInt8>& pids) {
    std::cout << "  Total number = " << pids.size() << std::endl;
    std::cout << "  Range and the number = " << pids.front() << " - " << pids.back() << std::endl;
}

void T0TreatToolsBase::DumpInfo(std::string filepath) {
    if (filepath.empty()) {
        std::cout << _MessageTag << "DumpInfo(str):: Error >> given argument is empty." << std::endl;
        return;
    }
    DumpInfo(std::vector<std::string>(1, filepath));
}

void T0TreatToolsBase::DumpInfo(std::vector<std::string> filepaths) {
    if (filepaths.empty()) {
        std::cout << _MessageTag << "DumpInfo(<vector>):: Error >> given file vector is empty." << std::endl;
        return;
    }
    readForReport(filepaths, "Error >> Failed to read given file paths.", "Error >> Failed to read given file paths.");
    const std::vector<Double> periods = putMeasPeriodFromT0();
    // Each stretch is two dates of seven values, so the loop below can take the start at p and the
    // stop at p + 7.
    if (periods.size() % 14 != 0) return;
    const std::string dashes(22, '-');
    auto date = [](const Double* v) {
        std::ostringstream s;
        s << v[0] << "/" << v[1] << "/" << v[2] << " " << v[3] << ":" << v[4] << ":" << v[5] << "." << v[6];
        return s.str();
    };
    for (size_t p = 0; p < periods.size(); p += 14) {
        std::cout << dashes << std::endl;
        std::cout << "Start : " << date(&periods[p]) << std::endl;
        std::cout << "Stop  : " << date(&periods[p + 7]) << std::endl;
    }
    std::cout << dashes << std::endl;
    std::cout << "Pulse ID Check" << std::endl;
    const std::vector<UInt8> pids = PutPulseId();
    if (pids.empty()) return;
    printPulseIdRange(pids);
    // Going on after each gap lists all of them, where CheckSequencePulseId stops at the first.
    if (!ReportPulseIdGaps(pids, _MessageTag, [](size_t) { return true; }))
        std::cout << "  The sequence is OK" << std::endl;
}

// True when each pulse id follows the one before by 1. An unreadable file or an empty list gives
// false as well, so false alone does not prove a gap; the printed message tells them apart.
bool T0TreatToolsBase::CheckSequencePulseId(std::string filepath) {
    std::vector<UInt8> pids;
    if (!pulseIdsToCheck(filepath, pids)) return false;
    printPulseIdRange(pids);
    return !ReportPulseIdGaps(pids, _MessageTag, [](size_t) { return false; });
}

bool T0TreatToolsBase::CheckSequencePulseId2(std::string filepath, std::vector<UInt4>* ret_pid,
                                             std::vector<double>* ret_clock) {
    std::vector<UInt8> pids;
    if (!pulseIdsToCheck(filepath, pids)) return false;
    // pulseIdsToCheck has just called PutPulseId, which also filled the sliced clocks that this
    // call returns when a range is set; in the other order they would belong to an earlier
    // selection.
    const std::vector<Double> clocks = PutT0Clock();
    if (clocks.size() != pids.size()) {
        std::cout << _MessageTag << "Error >> The numbers are different between PulseId and Clock." << std::endl;
        return false;
    }
    printPulseIdRange(pids);
    // Cleared only once the data have been read and matched, so a failure before this point leaves
    // the caller's lists as they were.
    if (ret_pid != NULL) ret_pid->clear();
    if (ret_clock != NULL) ret_clock->clear();
    // For each gap the id and clock of the first T0 after it are handed back; either pointer may
    // be null. The ids are cut to 32 bits for the caller's list.
    return !ReportPulseIdGaps(pids, _MessageTag, [&](size_t i) {
        if (ret_pid != NULL) ret_pid->push_back(static_cast<UInt4>(pids[i]));
        if (ret_clock != NULL) ret_clock->push_back(clocks[i]);
        return true;
    });
}
