/*
 * Turns T0 index files of 8-byte records into lists with one entry per T0. Read copies the records
 * from a start position into memory and passes over them twice, first for event indexes, pulse ids
 * and clock differences, then for the absolute clock. Walk does the clock pass alone, straight
 * from the files. Both clock passes go through _Step, which carries the last clock and the
 * increments since, and end with Settle for a T0 that closes the data.
 */
#include "reduction/monitor/VelkarisMonitorT0Clock.hh"

#include "reduction/environment/VelkarisLogger.hh"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const UChar kPid = 0x4B, kClock = 0x4C, kT0 = 0x4F, kOldT0 = 0x4A, kNanoInc = 0x4E, kTickInc = 0x4D;

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != NULL) std::fclose(f);
    }
};
typedef std::unique_ptr<std::FILE, FileCloser> File;

// Open descriptors, closed with the object.
struct Descriptors {
    std::vector<int> fd;
    ~Descriptors() {
        // A failed open leaves its negative result in the list, which must not be closed.
        for (size_t i = 0; i < fd.size(); ++i)
            if (fd[i] >= 0) ::close(fd[i]);
    }
};

// Counts whole records only: a file of 20 bytes has 2, so a record half written is left for a
// later read.
bool Records(int fd, UInt8* records) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    *records = static_cast<UInt8>(st.st_size) / 8;
    return true;
}

// Whole records of fd from record `from` up to `to` appended to bytes
// (fewer when the file was cut short).
void Append(int fd, UInt8 from, UInt8 to, std::vector<UChar>* bytes) {
    if (to <= from) return;
    const size_t at = bytes->size();
    const size_t want = static_cast<size_t>((to - from) * 8);
    bytes->resize(at + want);
    size_t done = 0;
    // pread may deliver less than asked, so the loop goes on until everything is in, the file ends
    // or an error other than an interrupt occurs.
    while (done < want) {
        const ssize_t r = ::pread(fd, bytes->data() + at + done, want - done, static_cast<off_t>(from * 8 + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += static_cast<size_t>(r);
    }
    // Drops a partly read record: of 20 bytes read, 16 are kept.
    bytes->resize(at + done / 8 * 8);
}

// A negative clock marks the newest entry as still open; only that entry can be open, since _Step
// settles it before adding another.
void Settle(std::vector<VelkarisMonitorT0Clock::Entry>* entries, const std::pair<Double, Double>& state) {
    if (!entries->empty() && entries->back().clock < 0.0) entries->back().clock = state.first + state.second;
}

}  // namespace

// From state (100, 0.04), a T0 stores that pair as its before; an increment of 0.04 then makes the
// state (100, 0.08) and the entry's clock 100.08. Because before lacks the increment, a walk
// restarted at this T0 adds it exactly once.
void VelkarisMonitorT0Clock::_Step(const UChar* rec, std::pair<Double, Double>& state, std::vector<Entry>* entries) {
    UChar r[8];
    std::memcpy(r, rec, 8);
    if (r[0] == kNanoInc || r[0] == kTickInc) {
        Double inc = 0.0;
        decodeClockIncEvent(r, &inc);
        state.second += inc;
        Settle(entries, state);
        return;
    }
    // A T0 without its increment record keeps the clock it found.
    Settle(entries, state);
    if (r[0] == kClock) {
        decodeT0ClockEvent(r, &state.first);
        state.second = 0.0;
    } else if (r[0] == kT0 || r[0] == kOldT0) {
        Entry e = {state, -1.0};
        entries->push_back(e);
    }
}

bool VelkarisMonitorT0Clock::Walk(const std::vector<std::string>& files, UInt8 start,
                                  std::pair<Double, Double> state, std::vector<Entry>* entries) {
    UChar rec[8];
    UInt8 skip = start;
    for (size_t f = 0; f < files.size(); ++f) {
        File in(std::fopen(files[f].c_str(), "rb"));
        if (!in) return false;
        if (skip > 0) {
            if (fseeko(in.get(), 0, SEEK_END) != 0) return false;
            const UInt8 records = static_cast<UInt8>(ftello(in.get())) / 8;
            // With files of 10 and 6 records and start 12, the first file uses up 10 and the
            // second is read from its record 2. A start beyond the last file gives no entries but
            // still returns true.
            const UInt8 here = skip < records ? skip : records;
            if (fseeko(in.get(), static_cast<off_t>(here * 8), SEEK_SET) != 0) return false;
            skip -= here;
            if (skip > 0) continue;
        }
        while (std::fread(rec, 1, 8, in.get()) == 8) _Step(rec, state, entries);
    }
    Settle(entries, state);
    return true;
}

bool VelkarisMonitorT0Clock::LastEventIndex(const std::string& file, UInt8* index) {
    File in(std::fopen(file.c_str(), "rb"));
    if (!in) return false;
    UChar rec[8];
    bool found = false;
    while (std::fread(rec, 1, 8, in.get()) == 8) {
        // Each T0 overwrites the index, so the last one remains; without any, the caller's value
        // is untouched.
        if (rec[0] == kT0 || rec[0] == kOldT0) {
            Double offset = 0.0;
            decodeT0Record(rec, index, &offset);
            found = true;
        }
    }
    return found;
}

bool VelkarisMonitorT0Clock::Read(const std::vector<std::string>& files, UInt8 start, UInt8 lastPulseId,
                                  std::pair<Double, Double> state, std::vector<UChar>* bytes, Piece* out) {
    out->ordinals.clear();
    out->indexes.clear();
    out->pulseIds.clear();
    out->diffs.clear();
    out->clocks.clear();
    bytes->clear();
    Descriptors d;
    for (size_t f = 0; f < files.size(); ++f) {
        d.fd.push_back(::open(files[f].c_str(), O_RDONLY | O_CLOEXEC));
        if (d.fd.back() < 0) {
            VelkarisError("VelkarisMonitorT0Clock::Read >> Can't open " + files[f] + ".");
            return false;
        }
    }
    // The file that holds record start (one that ends there included: the
    // read goes on in the next), as the T0 tools locate it.
    size_t cur = 0;
    UInt8 records = 0;
    const UInt8 asked = start;
    for (;; ++cur) {
        if (cur >= files.size() || !Records(d.fd[cur], &records)) {
            VelkarisError("VelkarisMonitorT0Clock::Read >> record " + std::to_string(asked) + " is beyond the files");
            return false;
        }
        if (start <= records) break;
        start -= records;
    }
    Append(d.fd[cur], start, records, bytes);
    // Sizes are taken here, so records added to a file afterwards wait for the next read.
    for (size_t f = cur + 1; f < files.size(); ++f)
        if (Records(d.fd[f], &records)) Append(d.fd[f], 0, records, bytes);
    UChar* const data = bytes->data();
    const size_t n = bytes->size() / 8;

    // The T0 tools' sliced read: a 'K' record sets the pulse id (and the
    // clock record after it is its own), the increment right after a T0 is
    // its clock difference, else the T0's own offset.
    UInt8 pid = lastPulseId, sinceK = 0;
    for (size_t i = 0; i < n;) {
        UChar* rec = data + i * 8;
        if (rec[0] == kPid) {
            decodePidEvent(rec, &pid);
            sinceK = 0;
            ++i;
            if (i < n && data[i * 8] == kClock) ++i;
        } else if (rec[0] == kT0 || rec[0] == kOldT0) {
            UInt8 index = 0;
            Double offset = 0.0;
            decodeT0Record(rec, &index, &offset);
            out->indexes.push_back(index);
            // After a record giving id 5000, the T0s get 5000, 5001, 5002. Before any such record
            // they count from lastPulseId, which must therefore be the id of the first T0 read,
            // not of the one before it.
            out->pulseIds.push_back(pid + sinceK);
            ++sinceK;
            // Relative to the requested start and running across file borders; a caller adds the
            // start to get a position over all files.
            out->ordinals.push_back(i);
            ++i;
            if (i < n && (data[i * 8] == kNanoInc || data[i * 8] == kTickInc)) {
                Double inc = 0.0;
                decodeClockIncEvent(data + i * 8, &inc);
                out->diffs.push_back(inc);
                ++i;
            } else {
                out->diffs.push_back(offset);
            }
        } else {
            ++i;
        }
    }

    // The clock, record by record as Walk follows it.
    std::vector<Entry>* entries = &out->clocks;
    // Works on the same bytes as the pass above, and both add one entry per T0 record, so
    // clocks[k] belongs to ordinals[k] even while the files grow.
    for (size_t i = 0; i < n; ++i) _Step(data + i * 8, state, entries);
    Settle(entries, state);
    return true;
}
