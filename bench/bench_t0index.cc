// Building the T0 index of a raw event file of 10^8 records, against reading
// the same file with `cat file > /dev/null`, interleaved in the same run so
// that both find the file in the page cache. The tool asks its record checks
// through the virtual table, and, registered for direct calls, without it.
// Counters: seconds of each and their ratio (index / cat), means and fastest
// rounds.
#include "bench/ScratchRun.hh"
#include "bench/ToyEventFile.hh"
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

// The scan asks its checks through the virtual table.
class BenchT0Tools : public kolta_bench::ToyT0Tools {};

// The same decoders, with the type registered for direct calls.
class DirectBenchT0Tools final : public BenchT0Tools {};
const bool kDirect = T0TreatToolsBase::RegisterDirectScan<DirectBenchT0Tools>();

bool MakeEventFile() { return kolta_bench::MakeToyEventFile(g_file, kRecords, kRecordsPerFrame); }

using kolta_bench::Seconds;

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
    return kolta_bench::RunOnScratchFile(argc, argv, "bench-t0index", "run.edb", {"run.t0b"}, g_dir, g_file,
                                         MakeEventFile);
}
