// Cutting a raw event file of 10^8 records (--records=N to change) by seconds
// and by kicker frames, against `dd` copying the same byte range, interleaved
// in the same run so that both find the file in the page cache. The cuts take
// the T0 lists from the file's T0 index file, as runs keep them; one more
// figure gives the cut by seconds that scans the raw file for its T0s first.
// Counters: seconds of each and their ratio (cut / dd).
#include "bench/ToyEventFile.hh"
#include "facility/T0TreatToolsBase.hh"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

UInt8 g_records = 100000000ull;  // 8 bytes each: 800 MB
const UInt8 kRecordsPerFrame = 1000;
std::string g_dir, g_edb, g_t0b, g_cut, g_dd;

class BenchT0Tools final : public kolta_bench::ToyT0Tools {};

bool MakeEventFile() {
    if (!kolta_bench::MakeToyEventFile(g_edb, g_records, kRecordsPerFrame)) return false;
    BenchT0Tools tools;
    return tools.readOrgEvent(g_edb) == 0 && tools.saveT0IndexEvent(g_t0b) == 0;
}

using kolta_bench::Seconds;

UInt8 FileBytes(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == NULL) return 0;
    fseeko(f, 0, SEEK_END);
    const UInt8 n = static_cast<UInt8>(ftello(f));
    std::fclose(f);
    return n;
}

// The middle half of the run: by seconds, or by frames.
Double kTotalSec() { return static_cast<Double>(g_records / kRecordsPerFrame) * 0.04; }

enum Mode { kBySec, kByKicker, kBySecRawScan };

void RunCut(benchmark::State& state, Mode mode) {
    const UInt8 frames = g_records / kRecordsPerFrame;
    const Double s0 = kTotalSec() * 0.25, s1 = kTotalSec() * 0.75;
    const UInt4 k0 = static_cast<UInt4>(frames / 4), k1 = static_cast<UInt4>(frames * 3 / 4);
    double cutSec = 0.0, ddSec = 0.0;
    UInt8 bytes = 0;
    // One untimed round first: the first writes of a run pay for the page
    // cache taking memory back from elsewhere, whichever side comes first.
    {
        BenchT0Tools tools;
        tools.PutSlicedOrgEventByKicker({g_edb, g_t0b}, k0, k1, g_cut);
        const std::string copy = "cp '" + g_cut + "' '" + g_dd + "'";
        if (std::system(copy.c_str()) != 0) state.SkipWithError("warm-up copy failed");
        std::remove(g_cut.c_str());
        std::remove(g_dd.c_str());
    }
    for (auto _ : state) {
        auto a = std::chrono::steady_clock::now();
        BenchT0Tools tools;
        bool ok = false;
        if (mode == kBySec) ok = tools.PutSlicedOrgEventBySec({g_edb, g_t0b}, s0, s1, g_cut, {});
        if (mode == kByKicker) ok = tools.PutSlicedOrgEventByKicker({g_edb, g_t0b}, k0, k1, g_cut);
        if (mode == kBySecRawScan) ok = tools.PutSlicedOrgEventBySec({g_edb}, s0, s1, g_cut, {});
        auto b = std::chrono::steady_clock::now();
        if (!ok) state.SkipWithError("cut failed");
        // The byte range the cut took, copied by dd.
        std::vector<UInt8> idx = mode == kByKicker ? tools.putVectorT0Index() : tools.putVectorT0IndexBySec(s0, s1);
        const UInt8 from = mode == kByKicker ? idx[k0] : idx.front();
        const UInt8 to = mode == kByKicker ? idx[k1 + 1] : idx.back();
        bytes = FileBytes(g_cut);
        if (bytes != (to - from) * 8) state.SkipWithError("cut has the wrong size");
        const std::string dd = "dd if='" + g_edb + "' of='" + g_dd + "' bs=1M iflag=skip_bytes,count_bytes skip=" +
                               std::to_string(from * 8) + " count=" + std::to_string((to - from) * 8) +
                               " status=none";
        auto c = std::chrono::steady_clock::now();
        if (std::system(dd.c_str()) != 0) state.SkipWithError("dd failed");
        auto d = std::chrono::steady_clock::now();
        cutSec += Seconds(a, b);
        ddSec += Seconds(c, d);
        state.SetIterationTime(Seconds(a, b));
        std::remove(g_cut.c_str());
        std::remove(g_dd.c_str());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cut_s"] = cutSec / n;
    state.counters["dd_s"] = ddSec / n;
    state.counters["ratio"] = cutSec / ddSec;
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_CutBySecVsDd(benchmark::State& state) { RunCut(state, kBySec); }
void BM_CutByKickerVsDd(benchmark::State& state) { RunCut(state, kByKicker); }
void BM_CutBySecRawScanVsDd(benchmark::State& state) { RunCut(state, kBySecRawScan); }
BENCHMARK(BM_CutBySecVsDd)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutByKickerVsDd)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutBySecRawScanVsDd)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("YXA_LOG_QUIET", "y", 1);
    // --records=N scales the run; the remaining flags are the benchmark's.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--records=", 10) == 0)
            g_records = std::max<UInt8>(std::strtoull(argv[i] + 10, NULL, 10), 4 * kRecordsPerFrame);
        else
            args.push_back(argv[i]);
    }
    int n = static_cast<int>(args.size());
    char tmpl[] = "/tmp/bench-t0slice-XXXXXX";
    if (mkdtemp(tmpl) == NULL) return 1;
    g_dir = tmpl;
    g_edb = g_dir + "/run.edb";
    g_t0b = g_dir + "/run.t0b";
    g_cut = g_dir + "/cut.edb";
    g_dd = g_dir + "/dd.edb";
    int rc = 0;
    // The cuts print their progress lines; the figures matter here.
    if (!MakeEventFile()) {
        std::fprintf(stderr, "cannot write %s\n", g_edb.c_str());
        rc = 1;
    } else {
        // Both sides start from the page cache.
        const std::string warm = "cat '" + g_edb + "' > /dev/null";
        if (std::system(warm.c_str()) != 0) rc = 1;
        benchmark::Initialize(&n, args.data());
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    for (const std::string& f : {g_edb, g_t0b, g_cut, g_dd}) std::remove(f.c_str());
    rmdir(g_dir.c_str());
    return rc;
}
