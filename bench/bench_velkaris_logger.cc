// 10^6 VelkarisWarning calls from 2 threads (500,000 each) with standard
// output on /dev/null, against fprintf of the same lines (time stamp, level
// name, text; flushed each, as the logger flushes) from 2 threads in the same
// run; then the same calls with the logger quiet and not storing, where a
// call must cost next to nothing. Counters: nanoseconds per call of one
// thread (wall time / 500,000) and our time over the peer's.
#include "reduction/environment/VelkarisHeader.hh"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const int kThreads = 2;
const long kCallsPerThread = 500000;

// Standard output goes to /dev/null for the life of the object.
class StdoutToDevNull {
public:
    StdoutToDevNull() {
        fflush(stdout);
        _saved = dup(1);
        int fd = open("/dev/null", O_WRONLY);
        dup2(fd, 1);
        close(fd);
    }
    ~StdoutToDevNull() {
        fflush(stdout);
        dup2(_saved, 1);
        close(_saved);
    }

private:
    int _saved;
};

template <typename F>
double WallSeconds(F perThread) {
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> team;
    for (int t = 0; t < kThreads; ++t) team.emplace_back(perThread, t);
    for (auto& th : team) th.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string Text(int thread) {
    return "BM thread " + std::to_string(thread) + " : time-of-flight bins of pixel 4711 are empty, the pixel is skipped";
}

void Ours(int thread) {
    const std::string text = Text(thread);
    for (long i = 0; i < kCallsPerThread; ++i) VelkarisWarning(text);
}

void Fprintf(int thread) {
    const std::string text = Text(thread);
    for (long i = 0; i < kCallsPerThread; ++i) {
        time_t now = time(NULL);
        struct tm local;
        localtime_r(&now, &local);
        char stamp[30];
        strftime(stamp, sizeof(stamp), "%Y/%m/%d %H:%M:%S", &local);
        fprintf(stdout, "[%s] %s : %s\n", stamp, "Warning", text.c_str());
        fflush(stdout);
    }
}

void BM_WarningPrinted(benchmark::State& state) {
    unsetenv("VELKARIS_LOG_QUIET");
    VelkarisCheckLogQuiet();
    VelkarisLoggerOff();
    double ours = 0, peer = 0;
    for (auto _ : state) {
        StdoutToDevNull devnull;
        ours += WallSeconds(Ours);
        peer += WallSeconds(Fprintf);
    }
    const double n = static_cast<double>(state.iterations()) * kCallsPerThread;
    state.counters["ours_ns_per_call"] = ours / n * 1e9;
    state.counters["fprintf_ns_per_call"] = peer / n * 1e9;
    state.counters["ours_over_fprintf"] = ours / peer;
}
BENCHMARK(BM_WarningPrinted)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_WarningQuietNotStored(benchmark::State& state) {
    setenv("VELKARIS_LOG_QUIET", "Y", 1);
    VelkarisCheckLogQuiet();
    VelkarisLoggerOff();
    double ours = 0;
    for (auto _ : state) ours += WallSeconds(Ours);
    unsetenv("VELKARIS_LOG_QUIET");
    VelkarisCheckLogQuiet();
    state.counters["ours_ns_per_call"] = ours / (static_cast<double>(state.iterations()) * kCallsPerThread) * 1e9;
}
BENCHMARK(BM_WarningQuietNotStored)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
