// Case sorting of a trigger run of 90,000 frames x 10 trigger records (DIO
// filters, an encoder counter and a time slicer) with the trigger filter,
// against reading the same file with `cat file > /dev/null`, interleaved in
// the same run so that both find the file in the page cache. One and two
// threads, with the filters only and with the two counters too (a pass with
// counters sorts on one thread whatever the setting).
// Counters: frames per second, seconds of each and their ratio (sort / cat),
// means and fastest rounds.
#include "bench/ScratchRun.hh"
#include "reduction/cases/VelkarisFilterKwistel.hh"
#include "reduction/cases/tests/KwistelTestSupport.hh"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace kwistel_test;

const size_t kFrames = 90000;
std::string g_dir, g_file, g_index;

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Standard output of the library's tools, muted while they run.
class Mute {
public:
    Mute() : _saved(dup(1)) {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~Mute() {
        std::fflush(stdout);
        dup2(_saved, 1);
        close(_saved);
    }

private:
    int _saved;
};

const char* kFilters =
    "<filters n=\"3\">"
    "<filter i=\"0\" case=\"1\"><signal n=\"1\"><kwistel i=\"0\" index=\"0\" io=\"DIO1R\">1,x,x,x,x,x,x,x</kwistel>"
    "</signal><timeRange/></filter>"
    "<filter i=\"1\" case=\"2\"><signal n=\"1\"><kwistel i=\"0\" index=\"0\" io=\"DIO2R\">x,1,x,x,x,x,x,x</kwistel>"
    "</signal><timeRange/></filter>"
    "<filter i=\"2\" case=\"3\"><signal n=\"2\" cnd=\"AND\">"
    "<kwistel i=\"0\" index=\"0\" io=\"DIO3R\">x,x,1,x,x,x,x,x</kwistel>"
    "<kwistel i=\"1\" index=\"0\" io=\"DIO3R\">x,x,x,x,x,x,x,0</kwistel></signal><timeRange/></filter>"
    "</filters>";

// An encoder on inputs 5 and 6 in steps of 10 degrees, and a time slicer
// of one-minute windows restarted by input 7.
const char* kCounters =
    "<counters n=\"2\">"
    "<counter i=\"0\" type=\"ABP\"><signal n=\"2\">"
    "<kwistel i=\"0\" io=\"DIO5R\" attr=\"A\"/><kwistel i=\"1\" io=\"DIO6R\" attr=\"B\"/></signal>"
    "<conversionVal>0.25</conversionVal><originVal unit=\"deg\">0</originVal>"
    "<conditions type=\"2\"><cond>0,360,10</cond></conditions><cyclicRegion begin=\"0\" end=\"360\"/></counter>"
    "<counter i=\"1\" type=\"NORMAL\"><signal n=\"1\"><kwistel i=\"0\" io=\"DIO7R\"/></signal>"
    "<originVal unit=\"Clock\">0</originVal>"
    "<conditions type=\"2\"><cond>0,3600,60</cond></conditions></counter>"
    "</counters>";

std::string CaseInfo(bool withCounters) {
    return std::string("<?xml version=\"1.0\"?>\n<caseInfo>") + kFilters + (withCounters ? kCounters : "") +
           "</caseInfo>";
}

// Per frame: T0, clock, then ten trigger records: a filter input (1, 2 or
// 3), four encoder edges (A up, B up, A down, B down), the slicer's start
// every 1500 frames, and inputs that no condition names.
bool MakeRun() {
    Bytes data;
    data.reserve(kFrames * 12 * 8);
    for (size_t f = 0; f < kFrames; ++f) {
        PutT0(data, (1ull << 32) + f);
        PutClock(data, 10000.0 + 0.04 * static_cast<Double>(f));
        const UInt4 filter = static_cast<UInt4>(f % 3);
        PutDio(data, filter, 2000, (1u << filter));
        PutDio(data, 4, 4000, 0x10);         // A up, B low
        PutDio(data, 5, 8000, 0x30);         // B up, A high
        PutDio(data, 20, 12000, 0x20);       // A down, B high
        PutDio(data, 21, 16000, 0x00);       // B down, A low
        PutDio(data, f % 1500 == 0 ? 6 : 3, 20000, f % 1500 == 0 ? 0x40 : 0x08);
        for (UInt4 k = 0; k < 4; ++k) PutDio(data, 3, 24000 + 1000 * k, 0x08);
    }
    if (!WriteFile(g_file, data)) return false;
    Mute mute;
    T0TreatToolsNodrik tools;
    return tools.readOrgEvent(g_file) == 0 && tools.saveT0IndexEvent(g_index) == 0;
}

void BM_CaseSortingVsCat(benchmark::State& state) {
    const char* threads = state.range(0) == 1 ? "1" : "2";
    const bool withCounters = state.range(1) != 0;
    setenv("VELKARIS_MULTH", threads, 1);
    VelkarisFilterKwistel filter;
    {
        Mute mute;
        if (filter.ReadCaseInfoFile(CaseInfo(withCounters)) != 0) state.SkipWithError("case information refused");
    }
    const std::string cat = "cat '" + g_file + "' > /dev/null";
    double catSec = 0.0, sortSec = 0.0, catBest = 1e30, sortBest = 1e30;
    size_t frames = 0;
    for (auto _ : state) {
        auto a = std::chrono::steady_clock::now();
        if (std::system(cat.c_str()) != 0) state.SkipWithError("cat failed");
        auto b = std::chrono::steady_clock::now();
        Int4 r;
        {
            Mute mute;
            r = filter.ReadCaseEvent(0, {g_file}, {g_index});
        }
        auto c = std::chrono::steady_clock::now();
        if (r != 0) state.SkipWithError("sorting failed");
        frames = filter.filterCaseTable == NULL ? 0 : filter.filterCaseTable->size();
        catSec += Seconds(a, b);
        sortSec += Seconds(b, c);
        catBest = std::min(catBest, Seconds(a, b));
        sortBest = std::min(sortBest, Seconds(b, c));
        state.SetIterationTime(Seconds(b, c));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["frames_per_s"] = static_cast<double>(frames) * n / sortSec;
    state.counters["team"] = static_cast<double>(filter._VKS->_NumOfMulTh);
    state.counters["cat_s"] = catSec / n;
    state.counters["sort_s"] = sortSec / n;
    state.counters["ratio"] = sortSec / catSec;
    // On a shared machine the fastest round of each is the steadier figure.
    state.counters["best_ratio"] = sortBest / catBest;
}
// Arguments: thread setting, counters (0 filters only, 1 with counters).
BENCHMARK(BM_CaseSortingVsCat)
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("VELKARIS_LOG_QUIET", "Y", 1);
    return kolta_bench::RunOnScratchFile(argc, argv, "bench-kwistel", "trig.edb", {"trig.t0b"}, g_dir, g_file, [] {
        g_index = g_dir + "/trig.t0b";
        return MakeRun();
    });
}
