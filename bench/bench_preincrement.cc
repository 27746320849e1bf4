// Counting one in-memory chunk of 1.5 x 10^7 raw records (1500 T0 frames of
// 10,000 records) with the converter's PreIncrement, for a small layout (800
// pixels) and a large one (10^5 pixels), 400 bins each, with 1, 2, 4 and all
// threads; beside it the plain single-threaded loop over one GSL histogram
// per pixel. Counter: records per second (wall clock); the CPU column is the
// process's CPU time, all threads.
//
// Records (8 bytes): 0x5A (neutron), pixel id (3 bytes), TOF in 25-ns ticks
// (4 bytes), most significant byte first; frames start with the Nodrik T0
// and clock records. With BENCH_PREINCREMENT_RECORDS=<file> and
// BENCH_PREINCREMENT_PIXELS=<n> the records are read from the file (the
// numpy peer in bench_preincrement.py writes it and counts the same
// records); otherwise they are made here for both layouts.
//
// BM_PreIncrementNodrik counts one module's chunk of real Nodrik records
// (charge division along eight tubes) with the Nodrik converter itself; it
// runs when bench_preincrement.py names the chunk and its description files
// (BENCH_NODRIK_RECORDS, BENCH_NODRIK_WIRING, BENCH_NODRIK_DETECTOR).
#include "reduction/conversion/VelkarisEventDataConverterInstances.hh"
#include "reduction/conversion/VelkarisEventDataConverterTemplate.hh"
#include "reduction/events/T0TreatToolsNodrik.hh"

#include <benchmark/benchmark.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_histogram.h>
#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const UInt4 kBins = 400;
const Double kTofMax = 40000.0;
const UInt4 kFrames = 1500;
const UInt4 kFrameRecords = 10000;

// The per-record step, inline: what a decoder of this simple format costs.
inline bool DecodeRecord(const UChar* d, UInt4* pixel, Double* tof) {
    if (d[0] != 0x5A) return false;
    *pixel = (UInt4(d[1]) << 16) | (UInt4(d[2]) << 8) | d[3];
    *tof = ((UInt4(d[4]) << 24) | (UInt4(d[5]) << 16) | (UInt4(d[6]) << 8) | d[7]) * 0.025;
    return true;
}

class BenchDecoder final : public VelkarisNeutronEventDecoderBase {
public:
    UInt4 numPixels = 0;
    Int4 SetParametersFromFiles(std::string, std::string) override {
        _instCode = "XUR";
        return 0;
    }
    void ClearPrevT0Event(UInt4 ThNum) override { _ClearPrevT0Slot(ThNum); }
    UInt4 DecodeEventData(UInt4, UInt4, const UChar* d, UInt4* pixel, Double* tof, std::vector<Double>*,
                          UInt4 ThNum) override {
        if (d[0] == 0x5B) return _KeepPrevT0Event(ThNum, d) ? 2 : 0;
        if (d[0] == 0x5C) return 3;
        return DecodeRecord(d, pixel, tof) && *pixel < numPixels ? 1 : 0;
    }
    UInt4 ConvertPixelIdToInnerId(UInt4 pixelId) override { return pixelId; }
    std::vector<UInt4> PutPixelIdList(bool) override {
        std::vector<UInt4> l(numPixels);
        for (UInt4 i = 0; i < numPixels; ++i) l[i] = i;
        return l;
    }
    std::vector<Double> PutHistBin(UInt4) override {
        std::vector<Double> b(kBins + 1);
        for (UInt4 i = 0; i <= kBins; ++i) b[i] = kTofMax * i / kBins;
        return b;
    }
    UInt4 PutNumOfInnerPixels() override { return numPixels; }
    Double CalcIncrementVal(Double*, UInt4*) override { return 1.0; }
};

typedef VelkarisEventDataConverterTemplate<BenchDecoder,
                                           VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik, VelkarisFilterBase> >
    BenchConverter;

struct Chunk {
    std::vector<UChar> records;
    std::vector<UInt8> t0;
    std::vector<Double> clocks;
};

// 1500 frames: a T0 and a clock record, then neutrons of random pixels and
// TOFs; about one record in 200 is dropped (header 0).
Chunk MakeChunk(UInt4 pixels) {
    Chunk c;
    c.records.assign(static_cast<size_t>(kFrames) * kFrameRecords * 8, 0);
    std::mt19937_64 rng(pixels);
    for (UInt4 f = 0; f < kFrames; ++f) {
        UChar* d = &c.records[static_cast<size_t>(f) * kFrameRecords * 8];
        d[0] = 0x5B;
        d[7] = UChar(f + 1);
        d[8] = 0x5C;
        for (UInt4 r = 2; r < kFrameRecords; ++r) {
            UChar* e = d + 8 * r;
            const UInt8 x = rng();
            if (x % 200 == 0) continue;
            const UInt4 pixel = static_cast<UInt4>((x >> 8) % pixels);
            const UInt4 ticks = static_cast<UInt4>((x >> 32) % 1600000);
            const UChar rec[8] = {0x5A, UChar(pixel >> 16), UChar(pixel >> 8), UChar(pixel), UChar(ticks >> 24),
                                  UChar(ticks >> 16), UChar(ticks >> 8), UChar(ticks)};
            std::copy(rec, rec + 8, e);
        }
    }
    return c;
}

Chunk ReadChunk(const std::string& path) {
    Chunk c;
    std::ifstream in(path.c_str(), std::ios::binary);
    c.records.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return c;
}

// T0 positions (closed by the number of records) and one clock difference each.
void IndexChunk(Chunk* c) {
    const size_t n = c->records.size() / 8;
    for (size_t r = 0; r < n; ++r)
        if (c->records[8 * r] == 0x5B) c->t0.push_back(r);
    c->t0.push_back(n);
    c->clocks.assign(c->t0.size(), 40000.0);
}

UInt4 Pixels(UInt4 fallback) {
    const char* v = std::getenv("BENCH_PREINCREMENT_PIXELS");
    return v != NULL ? static_cast<UInt4>(std::atoi(v)) : fallback;
}

const Chunk& TheChunk(UInt4 pixels) {
    static std::map<UInt4, std::unique_ptr<Chunk> > chunks;
    std::unique_ptr<Chunk>& c = chunks[pixels];
    if (!c) {
        const char* path = std::getenv("BENCH_PREINCREMENT_RECORDS");
        c.reset(new Chunk(path != NULL ? ReadChunk(path) : MakeChunk(pixels)));
        IndexChunk(c.get());
    }
    return *c;
}

void BM_PreIncrement(benchmark::State& state) {
    const UInt4 pixels = Pixels(static_cast<UInt4>(state.range(0)));
    const UInt4 threads = state.range(1) == 0 ? static_cast<UInt4>(omp_get_num_procs()) : state.range(1);
    const Chunk& c = TheChunk(pixels);
    BenchConverter conv;
    conv._EventDecoder->numPixels = pixels;
    conv.SetEventParams("", "");
    conv.SetHistAllocation(threads);
    std::vector<std::vector<UInt4>*> noCases;
    // A run counts many chunks into the same histograms: the first touch of
    // their pages (320 MB a thread for 10^5 pixels, longer than the counting
    // of a chunk) belongs to the run, not to each chunk.
    conv.PreIncrement(0, 0, c.records.data(), c.t0, c.clocks, &noCases);
    conv.ResetHistogram();
    for (auto _ : state)
        conv.PreIncrement(0, 0, c.records.data(), c.t0, c.clocks, &noCases);
    Double counted = 0.0;
    for (GslHistogram* h : *conv._gslHist) counted += h->PutHistogramSum();
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(c.records.size() / 8), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = conv._NumOfMulTh;
    state.counters["counted"] = counted / state.iterations();
    state.counters["pixels"] = pixels;
}

void BM_PlainGslLoop(benchmark::State& state) {
    const UInt4 pixels = Pixels(static_cast<UInt4>(state.range(0)));
    const Chunk& c = TheChunk(pixels);
    gsl_set_error_handler_off();
    std::vector<gsl_histogram*> h(pixels);
    for (UInt4 p = 0; p < pixels; ++p) {
        h[p] = gsl_histogram_alloc(kBins);
        gsl_histogram_set_ranges_uniform(h[p], 0.0, kTofMax);
    }
    const size_t n = c.records.size() / 8;
    for (auto _ : state) {
        const UChar* d = c.records.data();
        for (size_t r = 0; r < n; ++r, d += 8) {
            UInt4 pixel;
            Double tof;
            if (DecodeRecord(d, &pixel, &tof) && pixel < pixels) gsl_histogram_increment(h[pixel], tof);
        }
    }
    Double counted = 0.0;
    for (UInt4 p = 0; p < pixels; ++p) {
        counted += gsl_histogram_sum(h[p]);
        gsl_histogram_free(h[p]);
    }
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = 1;
    state.counters["counted"] = counted / state.iterations();
    state.counters["pixels"] = pixels;
}

void BM_PreIncrementNodrik(benchmark::State& state) {
    static std::unique_ptr<Chunk> c;
    if (!c) {
        c.reset(new Chunk(ReadChunk(std::getenv("BENCH_NODRIK_RECORDS"))));
        IndexChunk(c.get());
    }
    const UInt4 threads = state.range(0) == 0 ? static_cast<UInt4>(omp_get_num_procs()) : state.range(0);
    VelkarisEventDataConvNodrik conv;
    if (!conv.SetEventParams(std::getenv("BENCH_NODRIK_WIRING"), std::getenv("BENCH_NODRIK_DETECTOR"))) {
        state.SkipWithError("the description files cannot be read");
        return;
    }
    conv.SetHistAllocation(threads);
    std::vector<std::vector<UInt4>*> noCases;
    conv.PreIncrement(0, 0, c->records.data(), c->t0, c->clocks, &noCases);
    conv.ResetHistogram();
    for (auto _ : state)
        conv.PreIncrement(0, 0, c->records.data(), c->t0, c->clocks, &noCases);
    Double counted = 0.0;
    for (GslHistogram* h : *conv._gslHist)
        if (h != NULL) counted += h->PutHistogramSum();
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(c->records.size() / 8), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = conv._NumOfMulTh;
    state.counters["counted"] = counted / state.iterations();
    state.counters["pixels"] = conv._NumOfInnerPixels;
}

// Layouts (pixels) and team sizes; 0 is every processor.
void Layouts(benchmark::internal::Benchmark* b) {
    for (int pixels : {800, 100000})
        for (int threads : {1, 2, 4, 0}) b->Args({pixels, threads});
}

}  // namespace

// CPU time of the whole process: on a shared machine it tells how much work a
// team did, apart from how much of the machine it got.
BENCHMARK(BM_PreIncrement)
    ->Apply(Layouts)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(2.0);
BENCHMARK(BM_PlainGslLoop)->Arg(800)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv) {
    if (std::getenv("BENCH_NODRIK_RECORDS") != NULL && std::getenv("BENCH_NODRIK_WIRING") != NULL &&
        std::getenv("BENCH_NODRIK_DETECTOR") != NULL) {
        benchmark::RegisterBenchmark("BM_PreIncrementNodrik", BM_PreIncrementNodrik)
            ->Arg(1)
            ->Arg(2)
            ->Arg(4)
            ->Arg(0)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MeasureProcessCPUTime()
            ->MinTime(2.0);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
