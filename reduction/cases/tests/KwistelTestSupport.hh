// Trigger runs written byte by byte for the filter's tests and benchmark:
// T0, clock and DIO records, their T0 index files, and the case lists a run
// of known records must give.
#ifndef VELKARIS_CASES_TESTS_KWISTELTESTSUPPORT_HH
#define VELKARIS_CASES_TESTS_KWISTELTESTSUPPORT_HH

#include "reduction/events/T0TreatToolsNodrik.hh"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace kwistel_test {

typedef std::vector<UChar> Bytes;

inline void PutT0(Bytes& b, UInt8 pid) {
    const UChar r[8] = {0x5B, 0, 0, static_cast<UChar>(pid >> 32), static_cast<UChar>(pid >> 24),
                        static_cast<UChar>(pid >> 16), static_cast<UChar>(pid >> 8), static_cast<UChar>(pid)};
    b.insert(b.end(), r, r + 8);
}

// 30 bits of seconds, 15 bits of 1/32768 s, 11 bits of 25-ns ticks.
inline void PutClock(Bytes& b, Double t) {
    const UInt4 s = static_cast<UInt4>(std::floor(t));
    const UInt4 c = static_cast<UInt4>(std::floor((t - s) * 32768.0));
    const UInt4 d = static_cast<UInt4>(std::floor((t - s - c / 32768.0) * 4e7 + 0.5));
    const UChar r[8] = {0x5C,
                        static_cast<UChar>(s >> 22),
                        static_cast<UChar>(s >> 14),
                        static_cast<UChar>(s >> 6),
                        static_cast<UChar>((s << 2) + ((c >> 13) & 3)),
                        static_cast<UChar>(c >> 5),
                        static_cast<UChar>((c << 3) + ((d >> 8) & 7)),
                        static_cast<UChar>(d)};
    b.insert(b.end(), r, r + 8);
}

// A DIO trigger record: signal id sid1, TOF in 25-ns ticks, input flags.
inline void PutDio(Bytes& b, UInt4 sid1, UInt4 ticks, UInt4 flags) {
    const UChar r[8] = {0x54, static_cast<UChar>(ticks >> 16), static_cast<UChar>(ticks >> 8), static_cast<UChar>(ticks),
                        static_cast<UChar>((sid1 << 3) | 1), 0, 0, static_cast<UChar>(flags)};
    b.insert(b.end(), r, r + 8);
}

// An LADC1 trigger record.
inline void PutAdc(Bytes& b, UInt4 sid1, UInt4 ticks, UInt4 value) {
    const UChar r[8] = {0x54, static_cast<UChar>(ticks >> 16), static_cast<UChar>(ticks >> 8), static_cast<UChar>(ticks),
                        static_cast<UChar>((sid1 << 3) | 2), static_cast<UChar>(value >> 16),
                        static_cast<UChar>(value >> 8), static_cast<UChar>(value)};
    b.insert(b.end(), r, r + 8);
}

inline bool WriteFile(const std::string& path, const Bytes& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == NULL) return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

// T0 index files as the acquisition writes them: a pulse id and clock pair,
// one T0 record and clock increment per T0, and a closing T0 record at the
// end of the event file, so that the files of a run follow each other.
class IndexWriter : public T0TreatToolsNodrik {
public:
    Bytes Make(const std::vector<UInt8>& positions, UInt8 firstPid, Double firstClock, UInt8 closing,
               Double step = 0.04) {
        Bytes out;
        UChar k[8], l[8], rec[8];
        EncodePidClockEvent(k, l, firstPid, firstClock);
        out.insert(out.end(), k, k + 8);
        out.insert(out.end(), l, l + 8);
        for (size_t i = 0; i <= positions.size(); ++i) {
            encodeT0InfoEvent(rec, i < positions.size() ? positions[i] : closing);
            out.insert(out.end(), rec, rec + 8);
            encodeClockIncEvent(rec, i == 0 ? 0.0 : step);
            out.insert(out.end(), rec, rec + 8);
        }
        return out;
    }
};

// A DIO run of known cases. Case information: case 1 is input 1 rising
// with input 1 high, case 2 input 2 rising, both OR filters; case 3 is an
// AND filter: input 3 rising with input 3 high and input 8 low, so input 3
// rising with input 8 high is vetoed (case 0). Inputs 5 rising and 1
// falling name no case.
inline std::string DioCaseInfo(UInt4 initialCase = 0) {
    return "<?xml version=\"1.0\"?>\n<caseInfo><initialCase>" + std::to_string(initialCase) +
           "</initialCase><filters n=\"3\">"
           "<filter i=\"0\" case=\"1\"><signal n=\"1\">"
           "<kwistel i=\"0\" index=\"0\" io=\"DIO1R\" type=\"DIO\">1,x,x,x,x,x,x,x</kwistel></signal>"
           "<timeRange type=\"PASS\"></timeRange></filter>"
           "<filter i=\"1\" case=\"2\"><signal n=\"1\">"
           "<kwistel i=\"0\" index=\"0\" io=\"DIO2R\">x,1,x,x,x,x,x,x</kwistel></signal>"
           "<timeRange type=\"PASS\"></timeRange></filter>"
           "<filter i=\"2\" case=\"3\"><signal n=\"2\" cnd=\"AND\">"
           "<kwistel i=\"0\" index=\"0\" io=\"DIO3R\">x,x,1,x,x,x,x,x</kwistel>"
           "<kwistel i=\"1\" index=\"0\" io=\"DIO3R\">x,x,x,x,x,x,x,0</kwistel></signal>"
           "<timeRange type=\"PASS\"></timeRange></filter>"
           "</filters></caseInfo>";
}

struct DioRun {
    Bytes data;
    std::vector<UInt8> t0Positions;  // in records
    std::vector<UInt8> pids;
    std::vector<std::vector<UInt4> > expected;  // case list of every frame
    UInt8 firstPid;
    Double firstClock;
};

// frames frames from pulse id firstPid; the records of frame f follow a
// pattern of seven. The expected list of a frame starts with the case in
// force and adds (case, TOF) where a stored record changes it.
inline DioRun MakeDioRun(size_t frames, UInt8 firstPid, UInt4 initialCase = 0, size_t recordsPerFrame = 0) {
    DioRun run;
    run.firstPid = firstPid;
    run.firstClock = 1000.0;
    UInt4 L = initialCase;
    for (size_t f = 0; f < frames; ++f) {
        run.t0Positions.push_back(run.data.size() / 8);
        run.pids.push_back(firstPid + f);
        PutT0(run.data, firstPid + f);
        PutClock(run.data, run.firstClock + 0.04 * static_cast<Double>(f));
        std::vector<UInt4> list = {L, 0};
        size_t written = 2;
        auto record = [&](UInt4 sid1, UInt4 ticks, UInt4 flags, Int4 c) {
            PutDio(run.data, sid1, ticks, flags);
            ++written;
            if (c >= 0 && static_cast<UInt4>(c) != L) {
                L = static_cast<UInt4>(c);
                list.push_back(L);
                list.push_back(ticks);
            }
        };
        const UInt4 A = 0, B = 1, Cc = 2, N = 4, F1 = 16;
        switch (f % 7) {
        case 0:
            record(A, 4000, 0x01, 1);
            break;
        case 1:
            record(N, 2000, 0x10, -1);
            record(B, 8000, 0x02, 2);
            break;
        case 2:
            break;
        case 3:
            record(Cc, 12000, 0x04, 3);
            record(Cc, 16000, 0x84, 0);  // input 8 high: vetoed
            break;
        case 4:
            record(F1, 400, 0x00, -1);
            record(A, 20000, 0x01, 1);
            record(B, 24000, 0x03, 2);
            break;
        case 5:
            record(Cc, 800, 0x84, 0);
            break;
        case 6:
            record(Cc, 0, 0x04, 3);
            break;
        }
        // Filler records that name no case, up to the wanted frame length.
        for (; written < recordsPerFrame; ++written) PutDio(run.data, N, 30000 + 40 * static_cast<UInt4>(written), 0x10);
        run.expected.push_back(list);
    }
    return run;
}

}  // namespace kwistel_test

#endif
