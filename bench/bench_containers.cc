// Deep copy and destruction of an instrument matrix of 100 arrays x 1000
// spectra (three vectors of 1000 doubles and 10 header keys each, 2.4 GB of
// values), against memcpy of the same payload, interleaved in the same run.
// Counters: seconds of each step and the ratios (copy + destroy) / memcpy.
#include "core/ElementContainerMatrix.hh"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const UInt4 kArrays = 100;
const UInt4 kSpectra = 1000;
const UInt4 kBins = 1000;

ElementContainerMatrix* g_matrix = NULL;
size_t g_payload = 0;  // bytes of vector values

ElementContainer MakeSpectrum() {
    std::vector<Double> x(kBins), y(kBins), e(kBins);
    for (UInt4 i = 0; i < kBins; ++i) {
        x[i] = i;
        y[i] = 1.0 + (i % 17);
        e[i] = 0.5;
    }
    ElementContainer ec;
    ec.Add("TOF", x, "microsecond");
    ec.Add("Intensity", y, "counts");
    ec.Add("Error", e, "counts");
    ec.SetKeys("TOF", "Intensity", "Error");
    for (Int4 k = 0; k < 4; ++k) ec.AddToHeader("INT" + std::to_string(k), k);
    for (Int4 k = 0; k < 3; ++k) ec.AddToHeader("DBL" + std::to_string(k), 0.5 * k);
    for (Int4 k = 0; k < 3; ++k) ec.AddToHeader("STR" + std::to_string(k), std::string("pixel label"));
    return ec;
}

void Build() {
    const ElementContainer proto = MakeSpectrum();
    g_matrix = new ElementContainerMatrix();
    for (UInt4 a = 0; a < kArrays; ++a) {
        ElementContainerArray* arr = new ElementContainerArray();
        for (UInt4 s = 0; s < kSpectra; ++s) arr->Add(proto);
        g_matrix->AddPointer(arr);
    }
    g_payload = size_t(kArrays) * kSpectra * 3 * kBins * sizeof(Double);
}

// The same payload as the matrix holds it, vector by vector, into one buffer.
void CopyPayload(char* dst) {
    for (UInt4 a = 0; a < kArrays; ++a) {
        ElementContainerArray& arr = g_matrix->ref(a);
        for (UInt4 s = 0; s < kSpectra; ++s) {
            ElementContainer& ec = arr.ref(s);
            for (UInt4 k = 0; k < 3; ++k) {
                const std::vector<Double>& vec = *ec(k);
                std::memcpy(dst, vec.data(), vec.size() * sizeof(Double));
                dst += vec.size() * sizeof(Double);
            }
        }
    }
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

double CopyAndDestroy(double* copySec, double* destroySec) {
    auto t0 = std::chrono::steady_clock::now();
    ElementContainerMatrix* copy = new ElementContainerMatrix(*g_matrix);
    benchmark::DoNotOptimize(copy);
    auto t1 = std::chrono::steady_clock::now();
    delete copy;
    auto t2 = std::chrono::steady_clock::now();
    *copySec += Seconds(t0, t1);
    *destroySec += Seconds(t1, t2);
    return Seconds(t0, t2);
}

// The first copy of a process takes its memory from the system (page faults);
// later copies reuse what the allocator kept from the destroyed one. The cold
// pair compares the first copy with memcpy into a fresh buffer; the timed loop
// compares later copies with memcpy into a buffer already touched.
void BM_MatrixCopyDestroyVsMemcpy(benchmark::State& state) {
    double coldCopy = 0, coldDestroy = 0;
    CopyAndDestroy(&coldCopy, &coldDestroy);
    auto f0 = std::chrono::steady_clock::now();
    char* fresh = static_cast<char*>(std::malloc(g_payload));
    if (fresh == NULL) {
        state.SkipWithError("out of memory");
        return;
    }
    CopyPayload(fresh);
    benchmark::DoNotOptimize(fresh);
    std::free(fresh);
    const double freshSec = Seconds(f0, std::chrono::steady_clock::now());

    double warmSec = 0, copySec = 0, destroySec = 0;
    for (auto _ : state) {
        char* warm = static_cast<char*>(std::malloc(g_payload));
        if (warm == NULL) {
            state.SkipWithError("out of memory");
            break;
        }
        // Non-zero, so the compiler cannot turn it into calloc and leave the pages untouched.
        std::memset(warm, 1, g_payload);
        auto t0 = std::chrono::steady_clock::now();
        CopyPayload(warm);
        benchmark::DoNotOptimize(warm);
        warmSec += Seconds(t0, std::chrono::steady_clock::now());
        std::free(warm);

        state.SetIterationTime(CopyAndDestroy(&copySec, &destroySec));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cold_copy_s"] = coldCopy;
    state.counters["cold_destroy_s"] = coldDestroy;
    state.counters["memcpy_fresh_s"] = freshSec;
    state.counters["ratio_cold"] = (coldCopy + coldDestroy) / freshSec;
    state.counters["copy_s"] = copySec / n;
    state.counters["destroy_s"] = destroySec / n;
    state.counters["memcpy_s"] = warmSec / n;
    state.counters["ratio"] = (copySec + destroySec) / warmSec;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_payload));
}
BENCHMARK(BM_MatrixCopyDestroyVsMemcpy)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    Build();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_matrix;
    return 0;
}
