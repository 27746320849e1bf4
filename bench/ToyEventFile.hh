// The toy event format of the T0 benchmarks: 8-byte records, 'T' a T0 with a
// 32-bit pulse id, 'C' a clock in microseconds, anything else a neutron.
#ifndef KOLTA_BENCH_TOYEVENTFILE_HH
#define KOLTA_BENCH_TOYEVENTFILE_HH

#include "facility/T0TreatToolsBase.hh"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace kolta_bench {

// The scan asks its checks through the virtual table.
class ToyT0Tools : public T0TreatToolsBase {
public:
    ToyT0Tools() : T0TreatToolsBase(8) {}
    bool checkHeaderT0(UChar* e) override { return e[0] == 'T'; }
    bool checkHeaderClock(UChar* e) override { return e[0] == 'C'; }
    UInt8 decodePulseIdEvent(UChar* e) override {
        return (UInt8(e[4]) << 24) | (UInt8(e[5]) << 16) | (UInt8(e[6]) << 8) | e[7];
    }
    Double decodeInstClockEvent(UChar* e) override {
        return ((UInt8(e[4]) << 24) | (UInt8(e[5]) << 16) | (UInt8(e[6]) << 8) | e[7]) * 1e-6;
    }
};

inline void PutWord(UChar* r, UInt4 v) {
    r[4] = static_cast<UChar>(v >> 24);
    r[5] = static_cast<UChar>(v >> 16);
    r[6] = static_cast<UChar>(v >> 8);
    r[7] = static_cast<UChar>(v);
}

// records records, a T0 and a clock opening every frame of recordsPerFrame.
inline bool MakeToyEventFile(const std::string& path, UInt8 records, UInt8 recordsPerFrame) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == NULL) return false;
    std::vector<UChar> block(1 << 20);
    UInt8 written = 0;
    while (written < records) {
        const UInt8 n = std::min<UInt8>(records - written, block.size() / 8);
        for (UInt8 i = 0; i < n; ++i) {
            UChar* r = block.data() + 8 * i;
            const UInt8 k = written + i;
            const UInt8 frame = k / recordsPerFrame;
            r[1] = r[2] = r[3] = 0;
            if (k % recordsPerFrame == 0) {
                r[0] = 'T';
                PutWord(r, static_cast<UInt4>(frame + 1));
            } else if (k % recordsPerFrame == 1) {
                r[0] = 'C';
                PutWord(r, static_cast<UInt4>(1000000 + frame * 40000));
            } else {
                // A neutron: pixel and time of flight, whose first byte is never 'T' or 'C'.
                r[0] = static_cast<UChar>(k % 64);
                r[1] = static_cast<UChar>(k >> 3);
                r[2] = static_cast<UChar>(k >> 11);
                r[3] = static_cast<UChar>(k >> 19);
                PutWord(r, static_cast<UInt4>(k * 2654435761u));
            }
        }
        if (std::fwrite(block.data(), 8, n, f) != n) {
            std::fclose(f);
            return false;
        }
        written += n;
    }
    // On disk before timing: write-back of fresh pages would slow whichever
    // of the two peers it happens to meet.
    const bool synced = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    return std::fclose(f) == 0 && synced;
}

inline double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

}  // namespace kolta_bench

#endif
