// Time-of-flight bins of 150,000 pixels through the conversion dictionary,
// as a decoder asks for them: PutTofBin(pixel, type, params) pixel after
// pixel, for types 2 (tof), 3 (rtof) and 20 (hw), with and without the
// function-type origin correction. Pixels lie on a cylinder of 2.5 m radius
// around the sample (L1 18 m). The numpy peer of the same formulas is in
// bench_velkaris_tofbin.py, which runs this binary and prints both.
// Counter: pixels per second, and the edges handed out.
#include "reduction/binning/WiringInfoConversionDictionary.hh"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

const UInt4 kPixels = 150000;

// The same geometry as the Python peer builds: 1000 tubes of 150 pixels.
std::vector<std::vector<Double> > Positions() {
    std::vector<std::vector<Double> > p(kPixels);
    for (UInt4 i = 0; i < kPixels; ++i) {
        const Double angle = (5.0 + 130.0 * (i / 150) / 1000.0) * M_PI / 180.0;
        const Double y = -750.0 + 10.0 * (i % 150);
        p[i] = {2500.0 * std::sin(angle), y, 2500.0 * std::cos(angle)};
    }
    return p;
}

std::vector<Double> Params(Int4 code) {
    if (code == 2) return {1000, 20000, 100};
    if (code == 3) return {1000, 20000, 0.01};
    return {100, -10, 40, 0.5};
}

void BM_PutTofBin(benchmark::State& state) {
    const Int4 code = static_cast<Int4>(state.range(0));
    const bool corrected = state.range(1) != 0;
    setenv("VELKARIS_LOG_QUIET", "Y", 1);
    VelkarisCheckLogQuiet();
    std::vector<std::vector<Double> > positions = Positions();
    std::vector<std::vector<Double>*> ptrs;
    for (auto& p : positions) ptrs.push_back(&p);
    WiringInfoConversionDictionary dict;
    dict.SetL1(18000.0);
    dict.SetPixelPosition(ptrs);
    if (corrected) dict.SetTofShift(1);
    std::vector<Double> params = Params(code);
    double edges = 0, last = 0;
    for (auto _ : state) {
        edges = 0;
        for (UInt4 p = 0; p < kPixels; ++p) {
            std::vector<Double> bins = dict.PutTofBin(p, code, &params);
            benchmark::DoNotOptimize(bins.data());
            edges += static_cast<double>(bins.size());
            last = bins.empty() ? 0 : bins.back();
        }
    }
    state.counters["pixels_per_s"] = benchmark::Counter(static_cast<double>(kPixels) * state.iterations(),
                                                       benchmark::Counter::kIsRate);
    state.counters["edges"] = edges;
    state.counters["last_edge_of_last_pixel"] = last;
}
BENCHMARK(BM_PutTofBin)
    ->ArgNames({"type", "corrected"})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({20, 0})
    ->Args({20, 1})
    ->Args({3, 0})
    ->Args({3, 1})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
