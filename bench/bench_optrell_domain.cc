// TulvDomain searches and array builders on 10^6+1 non-uniform boundaries,
// and TulvConvergenceStat push/pop pairs between two threads with 15-key
// snapshots. The numpy peers run in bench_optrell_domain.py.
#include "fitting/framework/TulvConvergenceStat.hh"
#include "fitting/framework/TulvDomain.hh"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <thread>

namespace {

// All the domain benchmarks work on one shared container of random boundaries, and the three
// searches also draw identical query points, so their times can be compared directly. Domain and
// queries are prepared ahead of the timed loop, which holds nothing but the searches or the array
// builders. The queue benchmark stands apart: it passes shared pointers to ready-made parameter
// sets from a producer thread to the benchmark's own thread.
const UInt4 kBounds = 1000001;

ElementContainer& source() {
    // Built on the first call and kept for the process, so the benchmarks do not each pay for it.
    static ElementContainer ec = [] {
        std::mt19937_64 rng(7);
        std::uniform_real_distribution<Double> step(0.01, 1.0);
        std::vector<Double> x(kBounds);
        Double v = 0.0;
        // Every step is at least 0.01, so the boundaries strictly increase, as a binary search
        // over them requires.
        for (Double& e : x) e = (v += step(rng));
        ElementContainer c;
        c.Add("x", x, "meV");
        // Histogram form: one value per bin, hence one fewer than the boundaries.
        c.Add("y", std::vector<Double>(kBounds - 1, 1.0), "counts");
        c.Add("e", std::vector<Double>(kBounds - 1, 1.0), "counts");
        c.SetKeys("x", "y", "e");
        return c;
    }();
    return ec;
}

std::vector<Double> queries(const TulvDomain& d) {
    // The fixed seed gives each search benchmark the same million points in the same random order,
    // all within the domain's bounds.
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<Double> u(d.getLowerBound(), d.getUpperBound());
    std::vector<Double> q(1000000);
    for (Double& v : q) v = u(rng);
    return q;
}

void BM_Nearest(benchmark::State& state) {
    TulvDomain d(source());
    const std::vector<Double> q = queries(d);
    for (auto _ : state) {
        // The sum only keeps the results in use; its value is not read, so wrapping does no harm.
        UInt4 sum = 0;
        for (Double v : q) sum += d.nearest(v);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * q.size());
}
BENCHMARK(BM_Nearest)->Unit(benchmark::kMillisecond);

void BM_SectionSearch(benchmark::State& state) {
    TulvDomain d(source());
    const std::vector<Double> q = queries(d);
    for (auto _ : state) {
        UInt4 sum = 0;
        for (Double v : q) sum += d.section_search(v);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * q.size());
}
BENCHMARK(BM_SectionSearch)->Unit(benchmark::kMillisecond);

// Peer in the same process: std::upper_bound over the same boundaries.
void BM_UpperBoundPeer(benchmark::State& state) {
    TulvDomain d(source());
    const std::vector<Double> q = queries(d);
    // Copied out before the loop, so that only the searches are timed.
    const std::vector<Double> x = source().PutX();
    for (auto _ : state) {
        size_t sum = 0;
        for (Double v : q) sum += std::upper_bound(x.begin(), x.end(), v) - x.begin();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * q.size());
}
BENCHMARK(BM_UpperBoundPeer)->Unit(benchmark::kMillisecond);

void BM_Arrays(benchmark::State& state) {
    TulvDomain d(source());
    for (auto _ : state) {
        // The builders hand over vectors that the caller must delete. The unique_ptrs free all
        // four at the end of each iteration, so allocation and release are part of the time.
        std::unique_ptr<std::vector<Double> > a(d.getBin()), b(d.createXC()), c(d.getXL()),
            e(d.createDividingPoints(0.25));
        benchmark::DoNotOptimize(a->data());
    }
}
BENCHMARK(BM_Arrays)->Unit(benchmark::kMillisecond);

std::shared_ptr<TulvParamSet> snapshot(Int4 i) {
    auto s = std::make_shared<TulvParamSet>();
    s->add("iteration count", i);
    s->add("termination stat", 8);
    for (const char* k : {"R factor", "residual error norm", "gradiend norm", "param diff norm", "mu ratio"})
        s->add(k, 1.0);
    for (const char* k : {"function evaluations", "Jacobian evaluations", "linear systems solved", "iteration time"})
        s->add(k, 3);
    std::vector<Double> v(6, 0.5);
    for (const char* k : {"parameter values", "link ids", "param errors"}) s->add(k, v);
    s->add("covariance matrix", std::vector<std::vector<Double> >(6, v));
    return s;
}

void BM_QueuePairs(benchmark::State& state) {
    const Int4 n = 100000;
    std::vector<std::shared_ptr<TulvParamSet> > made;
    for (Int4 i = 0; i < 64; ++i) made.push_back(snapshot(i));
    for (auto _ : state) {
        TulvConvergenceStat q(1u << 20);
        std::thread producer([&] {
            // i & 63 cycles through the 64 sets, for example 65 gives 1; this works because 64 is
            // a power of two. Only pointers are pushed, so building the sets stays out of the
            // timing.
            for (Int4 i = 0; i < n; ++i) q.push(made[i & 63]);
        });
        for (Int4 i = 0; i < n; ++i) benchmark::DoNotOptimize(q.pop());
        // The producer uses q by reference, so it must finish before q is destroyed; destroying a
        // thread that is still joinable would also end the program.
        producer.join();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
// Wall-clock time, because the CPU time of the benchmark's thread leaves out the producer's work.
BENCHMARK(BM_QueuePairs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
