// Building the T0 index of a raw event file of 10^8 records, against reading
// the same file with `cat file > /dev/null`, interleaved in the same run so
// that both find the file in the page cache. The tool asks its record checks
// through the virtual table, and, registered for direct calls, without it.
// Counters: seconds of each and their ratio (index / cat), means and fastest
// rounds.
#include "facility/T0TreatToolsBase.hh"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const UInt8 kRecords = 100000000ull;  // 8 bytes each: 800 MB
const UInt8 kRecordsPerFrame = 1000;
std::string g_dir;
std::string g_file;

// Toy records: 'T' a T0 with a 32-bit pulse id, 'C' a clock in microseconds.
// The scan asks its checks through the virtual table.
class BenchT0Tools : public T0TreatToolsBase {
public:
    BenchT0Tools() : T0TreatToolsBase(8) {}
    bool checkHeaderT0(UChar* e) override { return e[0] == 'T'; }
    bool checkHeaderClock(UChar* e) override { return e[0] == 'C'; }
    UInt8 decodePulseIdEvent(UChar* e) override {
        return (UInt8(e[4]) << 24) | (UInt8(e[5]) << 16) | (UInt8(e[6]) << 8) | e[7];
    }
    Double decodeInstClockEvent(UChar* e) override {
        return ((UInt8(e[4]) << 24) | (UInt8(e[5]) << 16) | (UInt8(e[6]) << 8) | e[7]) * 1e-6;
    }
};

// The same decoders, with the type registered for direct calls.
class DirectBenchT0Tools final : public BenchT0Tools {};
const bool kDirect = T0TreatToolsBase::RegisterDirectScan<DirectBenchT0Tools>();

void PutWord(UChar* r, UInt4 v) {
    r[4] = static_cast<UChar>(v >> 24);
    r[5] = static_cast<UChar>(v >> 16);
    r[6] = static_cast<UChar>(v >> 8);
    r[7] = static_cast<UChar>(v);
}

bool MakeEventFile() {
    FILE* f = std::fopen(g_file.c_str(), "wb");
    if (f == NULL) return false;
    std::vector<UChar> block(1 << 20);
    UInt8 written = 0;
    while (written < kRecords) {
        const UInt8 n = std::min<UInt8>(kRecords - written, block.size() / 8);
        for (UInt8 i = 0; i < n; ++i) {
            UChar* r = block.data() + 8 * i;
            const UInt8 k = written + i;
            const UInt8 frame = k / kRecordsPerFrame;
            if (k % kRecordsPerFrame == 0) {
                r[0] = 'T';
                r[1] = r[2] = r[3] = 0;
                PutWord(r, static_cast<UInt4>(frame + 1));
            } else if (k % kRecordsPerFrame == 1) {
                r[0] = 'C';
                r[1] = r[2] = r[3] = 0;
                PutWord(r, static_cast<UInt4>(1000000 + frame * 40000));
            } else {
                // A neutron: pixel and time of flight, whose first byte is never 'T' or 'C'.
                r[0] = static_cast<UChar>(k % 64);
                r[1] = static_cast<UChar>(k >> 3);
                r[2] = static_cast<UChar>(k >> 11);
                r[3] = static_cast<UChar>(k >> 19);
                PutWord(r, static_cast<UInt4>(k * 2654435761u));
            }
        }
        if (std::fwrite(block.data(), 8, n, f) != n) {
            std::fclose(f);
            return false;
        }
        written += n;
    }
    // On disk before timing: write-back of fresh pages would slow whichever
    // of the two peers it happens to meet.
    const bool synced = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    return std::fclose(f) == 0 && synced;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

template <class Tools>
void BM_T0IndexVsCat(benchmark::State& state) {
    const std::string cat = "cat '" + g_file + "' > /dev/null";
    const std::string out = g_dir + "/run.t0b";
    double catSec = 0.0, indexSec = 0.0;
    double catBest = 1e30, indexBest = 1e30;
    UInt8 t0s = 0;
    for (auto _ : state) {
        auto a = std::chrono::steady_clock::now();
        if (std::system(cat.c_str()) != 0) state.SkipWithError("cat failed");
        auto b = std::chrono::steady_clock::now();
        Tools tools;
        if (tools.readOrgEvent(g_file) != 0 || tools.saveT0IndexEvent(out) != 0)
            state.SkipWithError("index failed");
        auto c = std::chrono::steady_clock::now();
        catSec += Seconds(a, b);
        indexSec += Seconds(b, c);
        catBest = std::min(catBest, Seconds(a, b));
        indexBest = std::min(indexBest, Seconds(b, c));
        state.SetIterationTime(Seconds(b, c));
        t0s = tools.putVectorPulseId().size() - 1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cat_s"] = catSec / n;
    state.counters["index_s"] = indexSec / n;
    state.counters["ratio"] = indexSec / catSec;
    // On a shared machine the fastest round of each is the steadier figure.
    state.counters["best_ratio"] = indexBest / catBest;
    state.counters["T0s"] = static_cast<double>(t0s);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRecords * 8));
}
// Checks asked through the virtual table, and asked directly.
BENCHMARK_TEMPLATE(BM_T0IndexVsCat, BenchT0Tools)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_T0IndexVsCat, DirectBenchT0Tools)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("YXA_LOG_QUIET", "y", 1);
    char tmpl[] = "/tmp/bench-t0index-XXXXXX";
    if (mkdtemp(tmpl) == NULL) return 1;
    g_dir = tmpl;
    g_file = g_dir + "/run.edb";
    int rc = 0;
    if (!MakeEventFile()) {
        std::fprintf(stderr, "cannot write %s\n", g_file.c_str());
        rc = 1;
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    std::remove((g_dir + "/run.t0b").c_str());
    std::remove(g_file.c_str());
    rmdir(g_dir.c_str());
    return rc;
}
