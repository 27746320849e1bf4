// Array arithmetic, pixel averaging and the slicers on large synthetic data
// built in C++ (run from bench_yxa_slicing.py, which times numpy beside it).
//
// - 10^5 pixels (100 detectors x 1000) x 1000 bins: Calculate(ecm, "*", 2),
//   Calculate(ecm, "+", spectrum) and GetAverage() on 1 and 2 threads;
//   counter GB/s over the Y and error bytes the call reads.
// - A powder map of 10^4 angles x 500 energy bins: build plus one full-band
//   |Q| cut with SetQbin(0.02); one energy cut.
// - Slice of a plane whose slab holds every one of the 10^8 values.
#include "core/ElementContainerMatrix.hh"
#include "facility/slicing/ArrayOperation.hh"
#include "facility/slicing/AverageElementContainerMatrix.hh"
#include "facility/slicing/YxaArraySlicer.hh"
#include "facility/slicing/YxaMatrixSlicer.hh"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const int kDetectors = 100, kPixels = 1000, kBins = 1000;

// Built once and shared by the pixel benchmarks: 2.4 GB.
ElementContainerMatrix& Pixels() {
    // Filled on the first call and kept until the program ends. The benchmarks call this before
    // their timed loop, so the build stays out of the figures. All of them work on this one
    // object, so a call that changed it would alter the input of the next benchmark.
    static std::unique_ptr<ElementContainerMatrix> m;
    if (!m) {
        m.reset(new ElementContainerMatrix());
        std::vector<Double> x(kBins + 1), y(kBins), e(kBins);
        // The x values are bin edges, one more than the bins: 0 to 1000 for 1000 bins, each one
        // unit wide.
        for (int b = 0; b <= kBins; ++b) x[b] = b;
        for (int d = 0; d < kDetectors; ++d) {
            ElementContainerArray* a = new ElementContainerArray();
            for (int p = 0; p < kPixels; ++p) {
                for (int b = 0; b < kBins; ++b) {
                    // Values run from 1.00 to 2.00 and differ between neighbours. Detector 1,
                    // pixel 2, bin 3 gives 7 + 6 + 3 = 16, so 1.16.
                    y[b] = 1.0 + ((d * 7 + p * 3 + b) % 101) * 0.01;
                    // About one bin in 97 gets a negative error, and its place moves with the
                    // pixel: bins 0, 97, 194 and so on in pixel 0, but 96, 193 and so on in pixel
                    // 1.
                    e[b] = ((p + b) % 97 == 0) ? -1.0 : 0.1;
                }
                ElementContainer* ec = new ElementContainer();
                ec->Add("TOF", x, "us");
                ec->Add("Intensity", y, "counts");
                ec->Add("Error", e, "counts");
                ec->SetKeys("TOF", "Intensity", "Error");
                a->AddPointer(ec);
            }
            m->AddPointer(a);
        }
    }
    return *m;
}

// Two arrays of 8-byte values over 10^8 bins make 1.6 GB per call; the x edges are not counted.
const double kYEBytes = 2.0 * 8.0 * kDetectors * kPixels * kBins;

// The setting belongs to the whole process and stays after the benchmark returns. The powder and
// slice benchmarks do not set it, so they run with whatever the last caller or the shell left.
void SetThreads(int n) { setenv("YXA_MULTH", std::to_string(n).c_str(), 1); }

void BM_Scale(benchmark::State& state) {
    ElementContainerMatrix& m = Pixels();
    SetThreads(static_cast<int>(state.range(0)));
    ArrayOperation op;
    for (auto _ : state) benchmark::DoNotOptimize(op.Calculate(&m, "*", 2.0));
    state.counters["GB_per_s"] = benchmark::Counter(kYEBytes * state.iterations() / 1e9, benchmark::Counter::kIsRate);
}

void BM_AddSpectrum(benchmark::State& state) {
    ElementContainerMatrix& m = Pixels();
    SetThreads(static_cast<int>(state.range(0)));
    ArrayOperation op;
    // One spectrum, copied out before the loop, so the operand is not itself an element of the
    // matrix it is added to.
    ElementContainer r = *m(0, 1);
    for (auto _ : state) benchmark::DoNotOptimize(op.Calculate(&m, "+", &r));
    state.counters["GB_per_s"] = benchmark::Counter(kYEBytes * state.iterations() / 1e9, benchmark::Counter::kIsRate);
}

void BM_Average(benchmark::State& state) {
    ElementContainerMatrix& m = Pixels();
    SetThreads(static_cast<int>(state.range(0)));
    AverageElementContainerMatrix ave(&m);
    Double first = 0;
    for (auto _ : state) {
        ElementContainer ec;
        ave.GetAverage(ec);
        // Reported as a counter, so that the runs on 1 and 2 threads can be compared by result as
        // well as by speed.
        first = ec.PutY()[0];
    }
    state.counters["GB_per_s"] = benchmark::Counter(kYEBytes * state.iterations() / 1e9, benchmark::Counter::kIsRate);
    state.counters["first_bin"] = first;
}

// 10^4 angles from 3 to 133 degrees, energy transfer -20 ... 80 meV, Ei 100.
ElementContainerArray& PowderArray() {
    static std::unique_ptr<ElementContainerArray> a;
    if (!a) {
        a.reset(new ElementContainerArray());
        a->AddToHeader("SAMPLETYPE", std::string("Powder"));
        a->AddToHeader("Ei", 100.0);
        std::vector<Double> x(501), y(500), e(500, 0.1);
        for (int b = 0; b <= 500; ++b) x[b] = -20.0 + 0.2 * b;
        for (int k = 0; k < 10000; ++k) {
            for (int b = 0; b < 500; ++b) y[b] = 1.0 + ((k + b) % 13) * 0.1;
            ElementContainer* ec = new ElementContainer();
            ec->Add("Energy", x, "meV");
            ec->Add("Intensity", y, "counts");
            ec->Add("Error", e, "counts");
            ec->SetKeys("Energy", "Intensity", "Error");
            // The second value equals the angle step between pixels. The last pixel stands at 3 +
            // 0.013 x 9999 = 132.987.
            ec->AddToHeader("PixelPolarAngle", std::vector<Double>{3.0 + 0.013 * k, 0.013});
            a->AddPointer(ec);
        }
    }
    return *a;
}

void BM_PowderQCut(benchmark::State& state) {
    ElementContainerArray& a = PowderArray();
    Int4 bins = 0;
    for (auto _ : state) {
        // Constructed inside the loop, so each round pays for the build as well as the cut.
        YxaArraySlicer s(&a);
        s.SetQbin(0.02);
        ElementContainer q;
        s.CutAlongX(&q, -20.0, 80.0);
        bins = static_cast<Int4>(q.PutY().size());
    }
    state.counters["q_bins"] = bins;
}

void BM_PowderECut(benchmark::State& state) {
    ElementContainerArray& a = PowderArray();
    // Constructed before the loop, so only the cut is timed, unlike in the |Q| benchmark.
    std::unique_ptr<YxaArraySlicer> s(new YxaArraySlicer(&a));
    Int4 bins = 0;
    for (auto _ : state) {
        ElementContainer e;
        s->CutAlongY(&e, 3.0, 4.0);
        bins = static_cast<Int4>(e.PutY().size());
    }
    state.counters["e_bins"] = bins;
}

void BM_Slice(benchmark::State& state) {
    ElementContainerMatrix& m = Pixels();
    YxaMatrixSlicer s(&m);
    s.SetAxes("", "", "TOF");
    // Detector against TOF; the slab across all pixels holds every value.
    for (auto _ : state) {
        ElementContainerArray out;
        // The 0.5 starts the TOF axis at the centre of the first bin. The plane lies at pixel 0
        // and the pixels reach 999, so a thickness of 2000 holds them all even if only half of it
        // lies on their side.
        s.Slice(&out, {0, 0, 0.5}, {1, 0, 0}, {0, 0, 1}, {0, kDetectors - 1, 1}, {0, kBins - 1, 1}, 2.0 * kPixels);
        benchmark::DoNotOptimize(out.PutSize());
    }
    state.counters["points_per_s"] =
        benchmark::Counter(1.0 * kDetectors * kPixels * kBins * state.iterations(), benchmark::Counter::kIsRate);
}

// Wall time is what counts here, since the main thread's CPU time would leave out work done on
// other threads; the rate counters are divided by it too.
BENCHMARK(BM_Scale)->ArgName("threads")->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddSpectrum)->ArgName("threads")->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Average)->ArgName("threads")->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PowderQCut)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PowderECut)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Slice)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
