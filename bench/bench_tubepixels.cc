// Positions and solid angles of 1.5 x 10^6 tube pixels (1500 tubes of 1000
// pixels), called pixel by pixel as the Nodrik decoder prepares its tables:
// CalcPsdPixelPosition, then CalcPsdPixelSolidAngle. The tubes stand on a
// cylinder of radius 4 m around the sample, 1 m long, 25.4 mm wide, at
// heights and angles spread over the cylinder. Counters: pixels per second,
// and two sums (solid angles, x positions) that bench_detectorinfo.py checks
// against its numpy form of the same formulas.
#include "reduction/detector/DetectorInfoEditorNodrik.hh"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

const UInt4 kTubes = 1500;
const UInt4 kPixels = 1000;

// The tube parameters of tube d, as bench_detectorinfo.py builds them.
std::vector<Double> Tube(UInt4 d) {
    const Double phi = -2.0 + 4.0 * d / kTubes;  // radians around the sample
    const Double z0 = -300.0 + 600.0 * ((d * 7) % 11) / 10.0;
    return {4000.0 * std::cos(phi), 4000.0 * std::sin(phi), z0, 0.0, 0.0, 1000.0, 500.0, 25.4};
}

void BM_TubePixelPositionsAndSolidAngles(benchmark::State& state) {
    // The decoder's editor is quiet; so is this one, so no line is printed.
    setenv("VELKARIS_LOG_QUIET", "Y", 1);
    VelkarisCheckLogQuiet();
    DetectorInfoEditorNodrik ed;
    for (UInt4 d = 0; d < kTubes; ++d) ed.SetPositionInfo(d, 1, Tube(d));
    ed.SetInfoAsReader();
    double sumOmega = 0.0, sumX = 0.0;
    for (auto _ : state) {
        sumOmega = 0.0;
        sumX = 0.0;
        for (UInt4 d = 0; d < kTubes; ++d) {
            for (UInt4 k = 0; k < kPixels; ++k) {
                std::vector<Double> r = ed.CalcPsdPixelPosition(d, k, kPixels);
                const Double omega = ed.CalcPsdPixelSolidAngle(d, k, kPixels);
                sumX += r[0];
                sumOmega += omega;
            }
        }
        benchmark::DoNotOptimize(sumOmega);
    }
    state.counters["pixels_per_s"] =
        benchmark::Counter(static_cast<double>(kTubes) * kPixels, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["sum_omega"] = sumOmega;
    state.counters["sum_x"] = sumX;
}
BENCHMARK(BM_TubePixelPositionsAndSolidAngles)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
