// Feeds arbitrary bytes to the T0 index readers (as one or two index files)
// and to the raw event scanner (through a tool with a toy record format),
// and checks that a raw scan written as an index file reads back the same.
#include "facility/T0TreatToolsBase.hh"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Set once at start-up and then shared by the inputs and the exit handler; the process id in the
// name keeps parallel runs apart.
std::string g_dir;

// A size of zero still creates or truncates the file, so no bytes of the previous input remain. A
// failed open or short write aborts rather than letting the readers see a wrong file.
void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == NULL) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

// Raw records: byte 0 flags (bit 0 T0, bit 1 clock), bytes 1-3 pulse id,
// bytes 4-6 clock in milliseconds (as far as the record reaches).
class FuzzT0Tools : public T0TreatToolsBase {
public:
    explicit FuzzT0Tools(UInt4 bytes) : T0TreatToolsBase(bytes), bytes_(bytes) {}
    // The flag bits are tested separately, so a record with both set answers yes to the T0 and the
    // clock check.
    bool checkHeaderT0(UChar* e) override { return (e[0] & 1) != 0; }
    bool checkHeaderClock(UChar* e) override { return (e[0] & 2) != 0; }
    // The most significant byte comes first: 01 02 03 gives 66051.
    UInt8 decodePulseIdEvent(UChar* e) override { return (UInt8(e[1]) << 16) | (UInt8(e[2]) << 8) | e[3]; }
    Double decodeInstClockEvent(UChar* e) override {
        // A 4-byte record has no bytes 4-6, so byte 1, also the top byte of the pulse id, serves
        // as the clock, from 0 to 0.255.
        if (bytes_ < 8) return e[1] / 1000.0;
        return ((UInt4(e[4]) << 16) | (UInt4(e[5]) << 8) | e[6]) / 1000.0;
    }
    const std::vector<UInt8>& PulseId() const { return _T0PulseId; }
    const std::vector<UInt8>& Index() const { return _T0Index; }
    const std::vector<Double>& Clock() const { return _T0Clock; }
    const std::vector<Double>& ClockDiff() const { return _T0ClockDiff; }

private:
    UInt4 bytes_;
};

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("YXA_LOG_QUIET", "y", 1);
    if (std::freopen("/dev/null", "w", stdout) == NULL) std::abort();
    g_dir = "/tmp/fuzz_t0index-" + std::to_string(getpid());
    if (mkdir(g_dir.c_str(), 0700) != 0) std::abort();
    // atexit takes a plain function, so the lambda captures nothing and reaches the directory
    // through the global. The files go first because rmdir removes only an empty directory.
    std::atexit([] {
        for (const char* f : {"/a.t0b", "/b.t0b", "/out.t0b"}) std::remove((g_dir + f).c_str());
        rmdir(g_dir.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint8_t split = data[0];
    const uint8_t recSel = data[1];
    const UInt8 start = data[2];
    UInt8 limit = data[3];
    data += 4;
    size -= 4;
    // Scales the split byte to the data: 0 puts everything in b, 255 everything in a, and 128 with
    // 100 bytes cuts at 50. The cut need not fall on a record boundary.
    const size_t cut = size == 0 ? 0 : (split * size) / 255;
    const std::string a = g_dir + "/a.t0b", b = g_dir + "/b.t0b", out = g_dir + "/out.t0b";
    WriteFile(a, data, cut);
    WriteFile(b, data + cut, size - cut);
    const std::vector<std::string> both = {a, b};

    {
        T0TreatToolsBase t;
        t.readT0IndexEvent(both);
        t.readT0IndexEventold(both);
        t.putSlicedT0IndexEvent(start, a, &limit);
        std::vector<UInt8> counts, indices, pids;
        std::vector<Double> diffs;
        t.putSlicedT0EventInfo(start, both, counts, indices, pids, diffs);
        // The four vectors are parallel, one entry per pulse in each.
        Check(counts.size() == indices.size() && indices.size() == pids.size() && pids.size() == diffs.size());
        // Continues from the last count of the first slice, or repeats the same start if that
        // slice was empty.
        t.putSlicedT0EventInfo(start + (counts.empty() ? 0 : counts.back()), both, counts, indices, pids, diffs);
        // Runs from -3e7 for a start byte of 0 through 0 at 30 to 2.25e8 at 255, so negative times
        // are tried as well.
        std::vector<Double> date = t.convertInstClockToDateTime(start * 1e6 - 3e7);
        t.convertDateTimeToInstClock(date);
    }

    const UInt4 recordBytes = recSel % 3 == 0 ? 4 : (recSel % 3 == 1 ? 8 : 16);
    FuzzT0Tools raw(recordBytes);
    // Bytes that do not scan are an ordinary outcome; from here on, failures of saving or reading
    // back trap.
    if (raw.readOrgEvent(both) != 0) return 0;
    const size_t n = raw.PulseId().size();
    Check(raw.Index().size() == n && raw.Clock().size() == n && raw.ClockDiff().size() == n);
    Check(raw.saveT0IndexEvent(out) == 0);
    // A fresh object takes its contents from the saved file alone. Pulse ids and indices must
    // return exactly, clocks to within 1e-6; a NaN difference would fail that test and trap.
    FuzzT0Tools back(recordBytes);
    Check(back.readT0IndexEvent(out) == 0);
    Check(back.CheckReliable());
    Check(back.PulseId() == raw.PulseId());
    Check(back.Index() == raw.Index());
    Check(back.Clock().size() == n);
    for (size_t i = 0; i < n; ++i) Check(std::fabs(back.Clock()[i] - raw.Clock()[i]) < 1e-6);
    return 0;
}
