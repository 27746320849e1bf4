// Increment of the event-data histogram base: 10^8 synthetic raw records
// (one T0 per 1000) into 10^4 pixels of 1000 time bins, through a test
// subclass (PSD id = module x 8 + PSD number, 8 positions per PSD). The same
// block of 10^6 records is handed in 100 times. Counter: events per second.
#include "facility/EventDataToHistogramBase.hh"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// A seeded block of records is built once; each timed iteration then clears the histograms, feeds
// them that block kBlocks times and sums every pixel, so clearing and summing count in the
// measured time. The converter supplies only the two id mappings and leaves decoding and filling
// to its base. PSD parameters and time bins are set once, before the first Reset and Increment.
const UInt4 kPsds = 1250;
const UInt4 kPixels = kPsds * 8;
const UInt4 kBlockRecords = 1000000;
const UInt4 kBlocks = 100;

class BenchConverter final : public EventDataToHistogramBase {
public:
    BenchConverter() : EventDataToHistogramBase(kPsds, kPixels) {}
    UInt4 PutPsdId(UInt4, UInt4 module, UInt4 psd) override { return module * 8 + psd; }
    // Positions from 8 up fold onto 7, which keeps an id inside its own PSD's pixels: the largest
    // is 1249 x 8 + 7 = 9999, below kPixels.
    UInt4 PutPixelId(UInt4 psd, UInt4 position) override { return psd * 8 + (position < 8 ? position : 7); }
};

std::vector<UChar> MakeBlock() {
    std::mt19937 rng(7);
    std::vector<UChar> b(8 * kBlockRecords);
    UInt4 module = 0;
    for (UInt4 r = 0; r < kBlockRecords; ++r) {
        UChar* d = &b[8 * r];
        if (r % 1000 == 0) {
            // 1250 / 8 rounds down to 156, so modules run from 0 to 155 and the highest PSD id is
            // 155 x 8 + 7 = 1247, below kPsds.
            module = (module + 1) % (kPsds / 8);
            const UInt8 pid = r / 1000;
            const UChar t0[8] = {0x5B, 0, UChar(module), UChar(pid >> 32), UChar(pid >> 24), UChar(pid >> 16),
                                 UChar(pid >> 8), UChar(pid)};
            std::copy(t0, t0 + 8, d);
            continue;
        }
        const UInt4 tof = rng() % 1600000;  // 0 to 40 ms in 25 ns counts
        const UInt4 pl = 1 + rng() % 4095, pr = 1 + rng() % 4095;
        // pl and pr are 12 bits each and share the last three bytes: 0xABC and 0x123 become AB C1
        // 23.
        const UChar ev[8] = {0x5A, UChar(tof >> 16), UChar(tof >> 8), UChar(tof), UChar(rng() & 7), UChar(pl >> 4),
                             UChar(((pl & 0xF) << 4) | (pr >> 8)), UChar(pr)};
        std::copy(ev, ev + 8, d);
    }
    return b;
}

void BM_IncrementEvents(benchmark::State& state) {
    std::vector<UChar> block = MakeBlock();
    BenchConverter c;
    for (UInt4 p = 0; p < kPsds; ++p) c.SetPsdParam(p, 8, 1, 0);
    for (UInt4 p = 0; p < kPixels; ++p) c.SetTofBin_DeltaT_Const(p, 0, 40000, 40);
    double counted = 0;
    for (auto _ : state) {
        // Without this the counts would pile up and counted would grow with the number of
        // iterations.
        c.Reset();
        for (UInt4 k = 0; k < kBlocks; ++k) c.Increment(0, block.data(), kBlockRecords);
        double sum = 0;
        for (UInt4 p = 0; p < kPixels; ++p) sum += c.PutSum(p);
        counted = sum;
    }
    const double events = static_cast<double>(kBlockRecords) * kBlocks * state.iterations();
    state.counters["events_per_s"] = benchmark::Counter(events, benchmark::Counter::kIsRate);
    state.counters["counted"] = counted;
    state.counters["bins"] = static_cast<double>(c.PutHist(0).size());
}
BENCHMARK(BM_IncrementEvents)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
