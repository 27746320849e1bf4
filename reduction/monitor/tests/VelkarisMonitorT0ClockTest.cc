// The monitor's one-pass T0 read against the two reads it replaces: the T0
// tools' sliced read (entries, pulse ids, clock differences) and the clock
// walk, from every start record of awkward index files.
#include "reduction/conversion/tests/ConversionTestSupport.hh"
#include "reduction/events/T0TreatToolsNodrik.hh"
#include "reduction/monitor/VelkarisMonitorT0Clock.hh"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using velkaris_conversion_test::WriteFile;

// Index records made with the tools' own codecs.
class Records : private T0TreatToolsBase {
public:
    Records() : T0TreatToolsBase(8) {}
    std::string T0(UInt8 index) { return Make([&](UChar* r) { encodeT0InfoEvent(r, index); }); }
    std::string OldT0(UInt8 index, Double time) {
        return Make([&](UChar* r) { encodeT0InfoEvent(r, index, time); });
    }
    // kind 'N' (ns) or 'M' (25-ns ticks: the same bits read another way).
    std::string Inc(Double seconds, UChar kind) {
        return Make([&](UChar* r) {
            encodeClockIncEvent(r, seconds);
            r[0] = kind;
        });
    }
    std::string PidClock(UInt8 pid, Double clock) {
        UChar p[8], c[8];
        encodePidClockEvent(p, c, pid, clock);
        return std::string(reinterpret_cast<char*>(p), 8) + std::string(reinterpret_cast<char*>(c), 8);
    }
    std::string Pid(UInt8 pid) { return PidClock(pid, 1.0).substr(0, 8); }
    std::string Clock(Double clock) { return PidClock(1, clock).substr(8); }
    std::string Other() { return std::string("\x00\x01\x02\x03\x04\x05\x06\x07", 8); }

private:
    template <class F>
    std::string Make(F f) {
        UChar r[8] = {0};
        f(r);
        return std::string(reinterpret_cast<char*>(r), 8);
    }
};

class MonitorT0Clock : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/velkaris-t0clock-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::string root;
};

// A stream of every kind of record in every order: T0s with and without
// their increment (also last), pulse-id records with and without a clock
// after them, lone clock records, records of no kind.
std::string RandomIndex(std::mt19937_64* rng, size_t records) {
    Records r;
    std::string out = r.PidClock(7000, 5.0e8);
    UInt8 index = 0;
    std::uniform_int_distribution<int> pick(0, 11);
    while (out.size() / 8 < records) {
        const int k = pick(*rng);
        index += static_cast<UInt8>((*rng)() % 50);
        if (k <= 3) {
            out += r.T0(index) + r.Inc(0.04 + static_cast<Double>((*rng)() % 1000) * 1e-6, k == 0 ? 'M' : 'N');
        } else if (k == 4) {
            out += r.T0(index);
        } else if (k == 5) {
            out += r.OldT0(index, 12.5 + static_cast<Double>((*rng)() % 7));
        } else if (k == 6) {
            out += r.OldT0(index, 3.25) + r.Inc(0.02, 'N');
        } else if (k == 7) {
            out += r.PidClock(8000 + (*rng)() % 100, 5.0e8 + static_cast<Double>((*rng)() % 100));
        } else if (k == 8) {
            out += r.Pid(9000 + (*rng)() % 100);
        } else if (k == 9) {
            out += r.Clock(6.0e8 + static_cast<Double>((*rng)() % 100));
        } else if (k == 10) {
            out += r.Inc(0.5, 'N');
        } else {
            out += r.Other();
        }
    }
    return out;
}

TEST_F(MonitorT0Clock, OneReadEqualsTheToolsSlicedReadAndTheClockWalk) {
    std::mt19937_64 rng(21);
    VelkarisMonitorT0Clock reader;
    T0TreatToolsNodrik tools;
    std::vector<UChar> bytes;
    for (int layout = 0; layout < 4; ++layout) {
        // One file; two; three with an empty one between; the first one cut
        // inside a record (a file still being written when the next began).
        std::vector<std::string> parts;
        if (layout == 0) parts = {RandomIndex(&rng, 90)};
        if (layout == 1) parts = {RandomIndex(&rng, 40), RandomIndex(&rng, 50)};
        if (layout == 2) parts = {RandomIndex(&rng, 30), "", RandomIndex(&rng, 30)};
        if (layout == 3) parts = {RandomIndex(&rng, 35) + "abc", RandomIndex(&rng, 25)};
        std::vector<std::string> files;
        UInt8 total = 0;
        for (size_t f = 0; f < parts.size(); ++f) {
            files.push_back(root + "/l" + std::to_string(layout) + "_" + std::to_string(f) + ".t0b");
            WriteFile(files.back(), parts[f]);
            total += parts[f].size() / 8;
        }
        const std::pair<Double, Double> states[2] = {std::make_pair(0.0, 0.0), std::make_pair(4.0e8, 0.125)};
        const UInt8 pids[2] = {0, 123456};
        // Past the end by one: both refuse.
        for (UInt8 start = 0; start <= total + 1; ++start) {
            for (int v = 0; v < 2; ++v) {
                SCOPED_TRACE("layout " + std::to_string(layout) + " start " + std::to_string(start) + " variant " +
                             std::to_string(v));
                std::vector<UInt8> ordinals, indexes, pulseIds;
                std::vector<Double> diffs;
                tools.CurrentClockSliced = states[v];
                const bool toolsOk =
                    tools.putSlicedT0EventInfo(start, files, ordinals, indexes, pulseIds, diffs, pids[v]);
                std::vector<VelkarisMonitorT0Clock::Entry> walked;
                const bool walkOk = reader.Walk(files, start, states[v], &walked);

                VelkarisMonitorT0Clock::Piece piece;
                const bool ok = reader.Read(files, start, pids[v], states[v], &bytes, &piece);
                ASSERT_EQ(ok, toolsOk);
                EXPECT_EQ(ok, start <= total);
                if (!ok) {
                    EXPECT_TRUE(piece.ordinals.empty());
                    continue;
                }
                EXPECT_EQ(piece.ordinals, ordinals);
                EXPECT_EQ(piece.indexes, indexes);
                EXPECT_EQ(piece.pulseIds, pulseIds);
                EXPECT_EQ(piece.diffs, diffs);
                ASSERT_TRUE(walkOk);
                ASSERT_EQ(piece.clocks.size(), walked.size());
                for (size_t i = 0; i < walked.size(); ++i) {
                    EXPECT_EQ(piece.clocks[i].before, walked[i].before) << i;
                    EXPECT_EQ(piece.clocks[i].clock, walked[i].clock) << i;
                }
                // Something was read from most starts.
                if (start + 8 < total) {
                    EXPECT_FALSE(ordinals.empty());
                }
            }
        }
    }
}

TEST_F(MonitorT0Clock, MissingFileIsRefused) {
    Records r;
    const std::string a = root + "/a.t0b";
    WriteFile(a, r.PidClock(1, 5.0e8) + r.T0(0) + r.Inc(0.04, 'N'));
    VelkarisMonitorT0Clock reader;
    std::vector<UChar> bytes;
    VelkarisMonitorT0Clock::Piece piece;
    EXPECT_TRUE(reader.Read({a}, 0, 0, std::make_pair(0.0, 0.0), &bytes, &piece));
    EXPECT_EQ(piece.ordinals, std::vector<UInt8>{2});
    EXPECT_FALSE(reader.Read({a, root + "/none.t0b"}, 0, 0, std::make_pair(0.0, 0.0), &bytes, &piece));
    EXPECT_TRUE(piece.ordinals.empty());
}

}  // namespace
