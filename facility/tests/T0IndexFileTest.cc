// Raw event scans, and writing and reading T0 index files.
#include "facility/tests/FacilityTestSupport.hh"

#include <algorithm>
#include <cmath>

using kolta_test::Captured;
using kolta_test::Lines;
using yxa_test::Bytes;
using yxa_test::Clock;
using yxa_test::EnvVar;
using yxa_test::IndexFileBuilder;
using yxa_test::Kinds;
using yxa_test::Neutrons;
using yxa_test::ReadBytes;
using yxa_test::T0;
using yxa_test::TempDir;
using yxa_test::ToyT0Tools;
using yxa_test::WriteBytes;

namespace {

const char* kTag = "T0TreatToolsBase::";

class T0IndexFile : public ::testing::Test {
protected:
    EnvVar quiet{YXA_ENV_LOG_QUIET, "y"};
    EnvVar pidCheck{YXA_ENV_T0PIDCHECK_IGNORED, NULL};
    TempDir dir;

    std::string Raw(const std::string& name, const Bytes& data) {
        std::string p = dir.File(name);
        WriteBytes(p, data);
        return p;
    }
};

// Three T0s, pulse ids 5, 6, 7, each followed by its clock event.
Bytes ThreePulses() {
    Bytes b;
    Neutrons(b, 2);
    T0(b, 5);        // record 2
    Clock(b, 1000);  // 1.0 s
    Neutrons(b, 3);
    T0(b, 6);  // record 7
    Clock(b, 1040);
    Neutrons(b, 1);
    T0(b, 7);  // record 10
    Clock(b, 1080);
    Neutrons(b, 4);
    return b;  // 16 records
}

}  // namespace

TEST_F(T0IndexFile, RawScanOfOneFile) {
    ToyT0Tools t;
    std::string f = Raw("run.edb", ThreePulses());
    UInt4 rc = 9;
    std::string out = Captured([&] { rc = t.readOrgEvent(f); });
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(Lines(out), (std::vector<std::string>{std::string(kTag) + "readOrgEvent : try to read " + f + ".",
                                                    std::string(kTag) + "readOrgEvent >> T0 Index size=4"}));
    EXPECT_EQ(t.PulseId(), (std::vector<UInt8>{5, 6, 7, 8}));
    EXPECT_EQ(t.Index(), (std::vector<UInt8>{2, 7, 10, 16}));
    ASSERT_EQ(t.Clock().size(), 4u);
    EXPECT_EQ(t.Clock()[0], 1.0);
    EXPECT_EQ(t.Clock()[2], 1.08);
    EXPECT_EQ(t.Clock()[3], 1.08 + 0.04);
    ASSERT_EQ(t.Sec().size(), 4u);
    EXPECT_EQ(t.Sec()[0], 0.0);
    EXPECT_NEAR(t.Sec()[3], 0.12, 1e-12);
    ASSERT_EQ(t.ClockDiff().size(), 4u);
    EXPECT_EQ(t.ClockDiff()[0], 0.0);
    EXPECT_NEAR(t.ClockDiff()[1], 0.04, 1e-12);
    EXPECT_EQ(t.MeasPeriod(), (std::vector<Double>{1.0, 1.08}));
    ASSERT_EQ(t.FileClockRange().size(), 1u);
    EXPECT_EQ(t.FileClockRange()[0], std::make_pair(1.0, 1.08 + 0.04));
}

TEST_F(T0IndexFile, RawScanFillsMissingClocksAndWarnsOfStrayOnes) {
    ToyT0Tools t;
    Bytes b;
    Clock(b, 500);  // before any T0: stray
    T0(b, 1);
    Clock(b, 2000);
    T0(b, 2);  // no clock of its own
    Neutrons(b, 1);
    T0(b, 3);
    Clock(b, 3000);
    Clock(b, 3500);  // a second clock for T0 3: stray, but later fills start from it
    T0(b, 4);
    T0(b, 5);
    std::string f = Raw("a.edb", b);
    std::string out = Captured([&] { EXPECT_EQ(t.readOrgEvent(f), 0u); });
    std::vector<std::string> lines = Lines(out);
    const std::string warn = "T0TreatToolsBase::readOrgEvent >> Warning!!! : Found Wrong Clock Event, Ignored";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), warn), 2);
    EXPECT_EQ(t.PulseId(), (std::vector<UInt8>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(t.Index(), (std::vector<UInt8>{1, 3, 5, 8, 9, 10}));
    // T0 2 gets 2.0 + 0.04 when T0 3 arrives, T0 4 the stray 3.5 + 0.04 when
    // T0 5 arrives; the entries left at the end all get the last clock + 0.04.
    std::vector<Double> expected = {2.0, 2.04, 3.0, 3.54, 3.58, 3.58};
    ASSERT_EQ(t.Clock().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(t.Clock()[i], expected[i], 1e-12) << i;
    EXPECT_EQ(t.MeasPeriod()[0], 2.0);
}

TEST_F(T0IndexFile, RawScanPulseIdGoingBack) {
    Bytes b;
    T0(b, 10);
    Clock(b, 1000);
    T0(b, 11);
    Clock(b, 1040);
    T0(b, 9);
    Clock(b, 1080);
    T0(b, 9);  // an equal pulse id is accepted
    Clock(b, 1120);
    std::string f = Raw("a.edb", b);
    const std::vector<std::string> report = {" Previous Pulse Id = 11", " Current Pulse Id = 9 is invalid."};

    ToyT0Tools checked;
    std::vector<std::string> lines = Lines(Captured([&] { EXPECT_EQ(checked.readOrgEvent(f), 0u); }));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 4),
              (std::vector<std::string>{report[0], report[1], " T0 Info is cleared."}));
    EXPECT_EQ(checked.PulseId(), (std::vector<UInt8>{9, 9, 10}));
    EXPECT_EQ(checked.Index(), (std::vector<UInt8>{4, 6, 8}));
    EXPECT_NEAR(checked.Clock()[0], 1.08, 1e-12);

    pidCheck.Set("y");
    ToyT0Tools ignoring;
    lines = Lines(Captured([&] { EXPECT_EQ(ignoring.readOrgEvent(f), 0u); }));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 3), report);
    EXPECT_EQ(ignoring.PulseId(), (std::vector<UInt8>{10, 11, 9, 9, 10}));
}

TEST_F(T0IndexFile, RawFilesAreReadInNameOrder) {
    Bytes a, b, empty;
    T0(a, 1);
    Clock(a, 1000);
    Neutrons(a, 3);  // 5 records
    a.push_back(0x01);  // a partial record at the end is dropped
    Neutrons(b, 2);
    T0(b, 2);
    Clock(b, 1040);
    std::string fb = Raw("b.edb", b);
    std::string fa = Raw("a.edb", a);
    std::string fe = Raw("ab.edb", empty);  // an empty file between the two does not end the scan
    ToyT0Tools t;
    std::vector<std::string> lines = Lines(Captured([&] { EXPECT_EQ(t.readOrgEvent({fb, fe, fa}), 0u); }));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(kTag) + "readOrgEvent : try to read " + fa + ".");
    EXPECT_EQ(lines[2], std::string(kTag) + "readOrgEvent : try to read " + fb + ".");
    EXPECT_EQ(t.PulseId(), (std::vector<UInt8>{1, 2, 3}));
    EXPECT_EQ(t.Index(), (std::vector<UInt8>{0, 7, 9}));
    ASSERT_EQ(t.FileClockRange().size(), 3u);
    EXPECT_EQ(t.FileClockRange()[0], std::make_pair(1.0, 1.0));
    EXPECT_EQ(t.FileClockRange()[1], std::make_pair(0.0, 1.0));
    EXPECT_EQ(t.FileClockRange()[2].first, 1.04);
}

TEST_F(T0IndexFile, RawScanStepsByRecordSizeAcrossBlocks) {
    // 16-byte records whose second half looks like a T0 to an 8-byte reader;
    // T0s sit on both sides of the one-mebibyte read boundaries (every 65536
    // records), and the team that reads the blocks side by side must give the
    // same lists as one thread.
    Bytes b;
    std::vector<UInt8> pids, index;
    std::vector<Double> clocks;
    const UInt4 records = 300000;
    for (UInt4 i = 0; i < records; ++i) {
        const bool t0 = i % 65536 == 0 || i % 65536 == 65535 || i == records - 1 || i % 1000 == 500;
        yxa_test::AppendRecord(b, t0 ? 3 : 0, t0 ? i + 1 : 0, 1000 + i, 8);
        yxa_test::AppendRecord(b, 1, 77, 0, 8);
        if (t0) {
            pids.push_back(i + 1);
            index.push_back(i);
            clocks.push_back((1000 + i) / 1000.0);
        }
    }
    pids.push_back(records + 1);
    index.push_back(records);
    clocks.push_back(clocks.back() + 0.04);
    std::string f = Raw("big.edb", b);
    EnvVar team("YXA_MULTH", NULL);
    for (const char* threads : {"1", "2", "3"}) {
        team.Set(threads);
        ToyT0Tools t(16);
        Captured([&] { EXPECT_EQ(t.readOrgEvent(f), 0u); });
        EXPECT_EQ(t.PulseId(), pids) << threads;
        EXPECT_EQ(t.Index(), index) << threads;
        EXPECT_EQ(t.Clock(), clocks) << threads;
    }

    ToyT0Tools four(4);
    Bytes small;
    T0(small, 3, 4);
    Neutrons(small, 2, 4);
    T0(small, 4, 4);
    Captured([&] { EXPECT_EQ(four.readOrgEvent(Raw("four.edb", small)), 0u); });
    EXPECT_EQ(four.Index(), (std::vector<UInt8>{0, 3, 4}));
}

// The toy decoders, asked without the virtual table.
class DirectToyT0Tools : public ToyT0Tools {
public:
    explicit DirectToyT0Tools(UInt4 bytes = 8) : ToyT0Tools(bytes) {}
};
const bool kDirectToy = T0TreatToolsBase::RegisterDirectScan<DirectToyT0Tools>();

// Derived from a registered type with checks of its own: T0 and clock flags
// swapped. Its scans must ask its own checks.
class SwappedToyT0Tools : public DirectToyT0Tools {
public:
    bool checkHeaderT0(UChar* e) override { return (e[0] & yxa_test::ToyRecord::kClock) != 0; }
    bool checkHeaderClock(UChar* e) override { return (e[0] & yxa_test::ToyRecord::kT0) != 0; }
};

TEST_F(T0IndexFile, DirectScanOfARegisteredTypeGivesTheSameLists) {
    ASSERT_TRUE(kDirectToy);
    // 4.4 million records in two files: T0s on both sides of the one-mebibyte
    // block ends (every 131072 records) and of the end of the first window of
    // blocks that a one-thread team reads (32 MiB, record 4194304), stray and
    // missing clocks, a pulse id going back, and records that are T0 and
    // clock at once.
    const UInt4 perBlock = 131072, perWindow = 4194304, total = 4400000, split = 4300000;
    Bytes a(8 * size_t(split), 0), b(8 * size_t(total - split), 0);
    UInt4 pid = 100;
    for (UInt4 i = 0; i < total; ++i) {
        UChar* r = i < split ? &a[8 * size_t(i)] : &b[8 * size_t(i - split)];
        const UInt4 inBlock = i % perBlock;
        UChar flags = 0;
        UInt4 id = i, ms = i;
        if (inBlock == 0 || inBlock == perBlock - 1 || i % 5000 == 17 || i + 1 == perWindow) {
            flags = i % 7 == 0 ? 3 : 1;
            id = i == 300017 ? 50 : ++pid;
            ms = 2000 + i / 10;
        } else if (i % 5000 == 18 || i % 65536 == 3) {
            flags = 2;
            ms = 2000 + i / 10;
        }
        r[0] = flags;
        r[1] = static_cast<UChar>(id >> 16);
        r[2] = static_cast<UChar>(id >> 8);
        r[3] = static_cast<UChar>(id);
        r[4] = static_cast<UChar>(ms >> 24);
        r[5] = static_cast<UChar>(ms >> 16);
        r[6] = static_cast<UChar>(ms >> 8);
        r[7] = static_cast<UChar>(ms);
    }
    std::vector<std::string> files = {Raw("b.edb", b), Raw("a.edb", a)};
    EnvVar team("YXA_MULTH", NULL);
    for (const char* threads : {"1", "2", "3"}) {
        team.Set(threads);
        ToyT0Tools slow;
        DirectToyT0Tools fast;
        std::string slowOut = Captured([&] { EXPECT_EQ(slow.readOrgEvent(files), 0u); });
        std::string fastOut = Captured([&] { EXPECT_EQ(fast.readOrgEvent(files), 0u); });
        EXPECT_EQ(fastOut, slowOut) << threads;
        EXPECT_EQ(fast.PulseId(), slow.PulseId()) << threads;
        EXPECT_EQ(fast.Index(), slow.Index()) << threads;
        EXPECT_EQ(fast.Clock(), slow.Clock()) << threads;
        EXPECT_EQ(fast.Sec(), slow.Sec()) << threads;
        EXPECT_EQ(fast.ClockDiff(), slow.ClockDiff()) << threads;
        EXPECT_EQ(fast.MeasPeriod(), slow.MeasPeriod()) << threads;
        EXPECT_EQ(fast.FileClockRange(), slow.FileClockRange()) << threads;
        // The pulse id going back restarted the lists at record 300017.
        ASSERT_FALSE(fast.Index().empty());
        EXPECT_EQ(fast.Index().front(), 300017u) << threads;
        EXPECT_EQ(fast.PulseId().front(), 50u) << threads;
        EXPECT_EQ(fast.Index().back(), total) << threads;
        EXPECT_TRUE(std::count(fast.Index().begin(), fast.Index().end(), perWindow - 1) == 1 &&
                    std::count(fast.Index().begin(), fast.Index().end(), perWindow) == 1)
            << threads;
    }

    SwappedToyT0Tools swapped;
    ToyT0Tools plain;
    Bytes s;
    Clock(s, 1000);
    yxa_test::AppendRecord(s, yxa_test::ToyRecord::kT0, 0, 1040);
    T0(s, 7);
    std::string f = Raw("swapped.edb", s);
    Captured([&] { EXPECT_EQ(swapped.readOrgEvent(f), 0u); });
    Captured([&] { EXPECT_EQ(plain.readOrgEvent(f), 0u); });
    EXPECT_EQ(swapped.Index(), (std::vector<UInt8>{0, 3}));
    EXPECT_EQ(swapped.Clock().front(), 1.04);
    EXPECT_EQ(plain.Index(), (std::vector<UInt8>{1, 2, 3}));
}

TEST_F(T0IndexFile, ClocklessScanBorrowsClocksOfTheSamePulses) {
    ToyT0Tools t;
    Captured([&] { EXPECT_EQ(t.readOrgEvent(Raw("with.edb", ThreePulses())), 0u); });
    Bytes noClock;
    T0(noClock, 6);
    Neutrons(noClock, 2);
    T0(noClock, 7);
    std::string f = Raw("without.edb", noClock);
    Captured([&] { EXPECT_EQ(t.readOrgEvent(f), 0u); });
    EXPECT_EQ(t.PulseId(), (std::vector<UInt8>{6, 7, 8}));
    ASSERT_EQ(t.Clock().size(), 3u);
    EXPECT_EQ(t.Clock()[0], 1.04);
    EXPECT_EQ(t.Clock()[1], 1.08);
    EXPECT_NEAR(t.Clock()[2], 1.12, 1e-12);
    EXPECT_NEAR(t.ClockDiff()[1], 0.04, 1e-12);
    // The kept lists stay those of the scan with clocks.
    EXPECT_EQ(t.KeptClock().size(), 4u);

    // Each entry is looked for from the last match on: 7 is found, 6 (before
    // it) is not and keeps its fill, 8 is found after it.
    Bytes mixed;
    T0(mixed, 7);
    T0(mixed, 6);  // reported, with the check ignored here
    T0(mixed, 8);  // the closing entry is 9, which the kept lists lack
    pidCheck.Set("y");
    ToyT0Tools again;
    Captured([&] { EXPECT_EQ(again.readOrgEvent(Raw("with.edb", ThreePulses())), 0u); });
    Captured([&] { EXPECT_EQ(again.readOrgEvent(Raw("mixed.edb", mixed)), 0u); });
    EXPECT_EQ(again.PulseId(), (std::vector<UInt8>{7, 6, 8, 9}));
    EXPECT_EQ(again.Clock(), (std::vector<Double>{1.08, 0.08, 1.12, 0.12}));
    pidCheck.Set(NULL);

    ToyT0Tools fresh;
    Captured([&] { EXPECT_EQ(fresh.readOrgEvent(f), 0u); });
    EXPECT_EQ(fresh.Clock(), (std::vector<Double>{0.04, 0.08, 0.08})) << "without kept clocks the fills count from 0";
}

TEST_F(T0IndexFile, RawScanFailures) {
    ToyT0Tools t;
    Bytes neutrons;
    Neutrons(neutrons, 5);
    std::string f = Raw("n.edb", neutrons);
    std::string out = Captured([&] { EXPECT_EQ(t.readOrgEvent(f), 1u); });
    EXPECT_EQ(Lines(out).back(), std::string(kTag) + "readOrgEvent >> Can not read event data correctly.");
    const std::string missing = dir.File("missing.edb");
    out = Captured([&] { EXPECT_EQ(t.readOrgEvent({f, missing}), 1u); });
    EXPECT_EQ(Lines(out).back(), std::string(kTag) + "readOrgEvent : Can't open " + missing + ".");
    out = Captured([&] { EXPECT_EQ(t.saveT0IndexEvent(dir.File("x.t0b")), 1u); });
    EXPECT_EQ(out, std::string(kTag) + "saveT0IndexEvent >> No T0 Index data.\n");

    T0TreatToolsBase base;  // recognises nothing
    Bytes b = ThreePulses();
    Captured([&] { EXPECT_EQ(base.readOrgEvent(Raw("base.edb", b)), 1u); });
}

TEST_F(T0IndexFile, SavedRecordSequence) {
    // Pulse ids 1, 2, 4 (and the closing 5), clock steps of 0.04 s.
    Bytes b;
    T0(b, 1);
    Clock(b, 1000);
    T0(b, 2);
    Clock(b, 1040);
    T0(b, 4);
    Clock(b, 1080);
    Neutrons(b, 2);
    ToyT0Tools t;
    Captured([&] { EXPECT_EQ(t.readOrgEvent(Raw("a.edb", b)), 0u); });
    const std::string out = dir.File("a.t0b");
    std::string said = Captured([&] { EXPECT_EQ(t.saveT0IndexEvent(out), 0u); });
    EXPECT_EQ(said, std::string(kTag) + "saveT0IndexEvent >> T0Index are saved " + out + "\n");
    Bytes data = ReadBytes(out);
    EXPECT_EQ(Kinds(data), "KLONONKLONON");
    IndexFileBuilder expected;
    expected.K(1, 1.0).O(0).N(0).O(2).N(t.ClockDiff()[1]).K(4, 1.08).O(4).N(0).O(8).N(t.ClockDiff()[3]);
    EXPECT_EQ(data, expected.data);

    t.SetReliable(false);
    Captured([&] { EXPECT_EQ(t.saveT0IndexEvent(out), 0u); });
    EXPECT_EQ(Kinds(ReadBytes(out)), "KLOOKLOO");

    said = Captured([&] { EXPECT_EQ(t.saveT0IndexEvent(dir.File("no/such/dir.t0b")), 1u); });
    EXPECT_EQ(said, std::string(kTag) + "saveT0IndexEvent >> Can't open " + dir.File("no/such/dir.t0b") + ".\n");
}

TEST_F(T0IndexFile, NewClockPairAfterTheLongestSpan) {
    struct Case {
        UInt4 secondClockMs;
        const char* kinds;
    } cases[] = {
        {252001000u, "KLONONKLON"},  // exactly 252000 s after the L record: no pair for T0 2
        {252001001u, "KLONKLONON"},  // 1 ms more: a pair
    };
    for (const Case& c : cases) {
        Bytes b;
        T0(b, 1);
        Clock(b, 1000);
        T0(b, 2);
        Clock(b, c.secondClockMs);
        ToyT0Tools t;
        const std::string out = dir.File("span.t0b");
        Captured([&] {
            EXPECT_EQ(t.readOrgEvent(Raw("span.edb", b)), 0u);
            EXPECT_EQ(t.saveT0IndexEvent(out), 0u);
        });
        EXPECT_EQ(Kinds(ReadBytes(out)), c.kinds) << c.secondClockMs;
    }
}

TEST_F(T0IndexFile, RoundTripThroughTheIndexFile) {
    // Includes a clock that goes back, which an increment record cannot hold.
    Bytes b;
    const UInt4 clocks[] = {5000, 5040, 5080, 4000, 4040, 9000};
    for (UInt4 i = 0; i < 6; ++i) {
        Neutrons(b, i);
        T0(b, 100 + i);
        Clock(b, clocks[i]);
    }
    ToyT0Tools raw;
    const std::string out = dir.File("rt.t0b");
    Captured([&] {
        EXPECT_EQ(raw.readOrgEvent(Raw("rt.edb", b)), 0u);
        EXPECT_EQ(raw.saveT0IndexEvent(out), 0u);
    });
    ToyT0Tools back;
    std::string said = Captured([&] { EXPECT_EQ(back.readT0IndexEvent(out), 0u); });
    EXPECT_EQ(said, "");
    EXPECT_TRUE(back.CheckReliable());
    EXPECT_EQ(back.PulseId(), raw.PulseId());
    EXPECT_EQ(back.Index(), raw.Index());
    ASSERT_EQ(back.Clock().size(), raw.Clock().size());
    ASSERT_EQ(back.ClockDiff().size(), raw.Clock().size());
    ASSERT_EQ(back.Sec().size(), raw.Clock().size());
    for (size_t i = 0; i < raw.Clock().size(); ++i) {
        EXPECT_NEAR(back.Clock()[i], raw.Clock()[i], 1e-7) << i;
        if (i > 0) {
            EXPECT_NEAR(back.ClockDiff()[i], raw.ClockDiff()[i], 1e-7) << i;
        }
    }
}

TEST_F(T0IndexFile, ReadingTwoIndexFiles) {
    IndexFileBuilder first, second;
    first.K(1, 100.0).O(0).N(0).O(10).N(0.04).O(20).N(0.04);  // closing entry: index 20
    second.K(3, 200.0).O(0).N(0).O(5).N(0.04).O(9).N(0.04);
    std::string f1 = Raw("r1.t0b", first.data), f2 = Raw("r2.t0b", second.data);
    ToyT0Tools t;
    EXPECT_EQ(Captured([&] { EXPECT_EQ(t.readT0IndexEvent({f2, f1}), 0u); }), "");
    EXPECT_EQ(t.PulseId(), (std::vector<UInt8>{1, 2, 3, 3, 4, 5}));
    EXPECT_EQ(t.Index(), (std::vector<UInt8>{0, 10, 20, 20, 25, 29}));
    std::vector<Double> clocks = {100.0, 100.04, 100.08, 200.0, 200.04, 200.08};
    ASSERT_EQ(t.Clock().size(), clocks.size());
    for (size_t i = 0; i < clocks.size(); ++i) EXPECT_NEAR(t.Clock()[i], clocks[i], 1e-6) << i;
    // The step to the second file is the gap between the files' clocks; its
    // seconds continue from those of the first file.
    EXPECT_NEAR(t.ClockDiff()[3], 99.92, 1e-6);
    std::vector<Double> secs = {0.0, 0.04, 0.08, 0.08, 0.12, 0.16};
    for (size_t i = 0; i < secs.size(); ++i) EXPECT_NEAR(t.Sec()[i], secs[i], 1e-6) << i;
    ASSERT_EQ(t.FileClockRange().size(), 2u);
    EXPECT_EQ(t.FileClockRange()[0].first, 100.0);
    EXPECT_NEAR(t.FileClockRange()[0].second, 100.08, 1e-6);
    EXPECT_EQ(t.FileClockRange()[1].first, 200.0);
    EXPECT_EQ(t.MeasPeriod()[0], 100.0);

    // An empty file between the two is passed over, not the end of the read.
    std::string gap = Raw("r15.t0b", Bytes());
    ToyT0Tools withGap;
    EXPECT_EQ(withGap.readT0IndexEvent({f1, gap, f2}), 0u);
    EXPECT_EQ(withGap.PulseId(), t.PulseId());
    EXPECT_EQ(withGap.Index(), t.Index());
    EXPECT_EQ(withGap.Sec(), t.Sec());
    ASSERT_EQ(withGap.FileClockRange().size(), 3u);
    EXPECT_EQ(withGap.FileClockRange()[1], std::make_pair(0.0, t.FileClockRange()[0].second));
}

TEST_F(T0IndexFile, IndexFileWithoutIncrements) {
    IndexFileBuilder b;
    b.K(7, 50.0).O(3).O(9).KOnly(20).O(15).M(40000000).O(30);
    std::string f = Raw("old.t0b", b.data);
    ToyT0Tools t;
    EXPECT_EQ(t.readT0IndexEvent(f), 0u);
    EXPECT_FALSE(t.CheckReliable());
    EXPECT_EQ(t.PulseId(), (std::vector<UInt8>{7, 8, 20, 21}));
    EXPECT_EQ(t.Index(), (std::vector<UInt8>{3, 9, 15, 30}));
    // Without increments every T0 has the clock of the last L record; the K
    // without L still moves the running clock on by a frame (seen by the M).
    ASSERT_EQ(t.Clock().size(), 4u);
    EXPECT_EQ(t.Clock()[0], 50.0);
    EXPECT_EQ(t.Clock()[1], 50.0);
    EXPECT_NEAR(t.Clock()[2], 51.04, 1e-9);
    EXPECT_EQ(t.Clock()[3], 50.0);
    EXPECT_EQ(t.ClockDiff().size(), 4u);
    EXPECT_NEAR(t.ClockDiff()[2], 1.04, 1e-9);
}

TEST_F(T0IndexFile, IndexReadFailures) {
    ToyT0Tools t;
    std::string empty = Raw("empty.t0b", Bytes());
    EXPECT_EQ(Captured([&] { EXPECT_EQ(t.readT0IndexEvent(empty), 1u); }),
              "T0TreatToolsBase::readT0IndexEvent >> T0IndexEventFile may be empty.\n");
    IndexFileBuilder onlyPairs;
    onlyPairs.K(1, 10.0).K(2, 11.0);
    Bytes junk = onlyPairs.data;
    junk.push_back(0x4F);  // a partial record
    Captured([&] { EXPECT_EQ(t.readT0IndexEvent(Raw("junk.t0b", junk)), 1u); });
    const std::string missing = dir.File("none.t0b");
    EXPECT_EQ(Captured([&] { EXPECT_EQ(t.readT0IndexEvent({empty, missing}), 1u); }),
              std::string(kTag) + "readT0IndexEvent >> Can't open " + missing + ".\n");
    EXPECT_EQ(Captured([&] { EXPECT_EQ(t.readT0IndexEventold(std::vector<std::string>{missing}), 1u); }),
              "T0TreatTools : Can't open " + missing + ".\n");
}

TEST_F(T0IndexFile, OlderLayout) {
    IndexFileBuilder b;
    b.K(10, 1000.0).J(100, 0.0).N(0).J(200, 0.04).N(0.04).O(999);  // O records are not read
    b.J(300, 0.5);                                                 // no increment: clock from the L record
    b.K(40, 2000.0).J(5, 0.25);                                    // K after it is kept; J at the end
    std::string f1 = Raw("o1.t0b", b.data);
    ToyT0Tools t;
    EXPECT_EQ(Captured([&] { EXPECT_EQ(t.readT0IndexEventold(std::vector<std::string>{f1}), 0u); }), "");
    EXPECT_FALSE(t.CheckReliable());
    EXPECT_EQ(t.PulseId(), (std::vector<UInt8>{10, 11, 12, 40}));
    EXPECT_EQ(t.Index(), (std::vector<UInt8>{100, 200, 300, 5}));
    std::vector<Double> clocks = {1000.0, 1000.04, 1000.5, 2000.25};
    ASSERT_EQ(t.Clock().size(), clocks.size());
    for (size_t i = 0; i < clocks.size(); ++i) EXPECT_NEAR(t.Clock()[i], clocks[i], 1e-6) << i;
    ASSERT_EQ(t.ClockDiff().size(), clocks.size());
    EXPECT_NEAR(t.ClockDiff()[3], 999.75, 1e-6);

    // Files are taken in the given order, indices as stored.
    IndexFileBuilder c;
    c.K(1, 5.0).J(7, 0.0).N(0).J(8, 0.0).N(0.04);
    std::string f2 = Raw("o0.t0b", c.data);
    EXPECT_EQ(t.readT0IndexEventold(std::vector<std::string>{f1, f2}), 0u);
    EXPECT_EQ(t.Index(), (std::vector<UInt8>{100, 200, 300, 5, 7, 8}));
    EXPECT_EQ(t.PulseId().back(), 2u);
    // The one-name form reads the current layout.
    EXPECT_EQ(Captured([&] { EXPECT_EQ(t.readT0IndexEventold(f2), 0u); }), "");
    EXPECT_EQ(t.Index(), (std::vector<UInt8>{7, 8}));
}

TEST_F(T0IndexFile, SlicedIndexFromAPosition) {
    IndexFileBuilder b;
    b.K(1, 10.0).O(0).N(0).O(11).N(0.04).O(22).N(0.04).K(9, 20.0).O(33).N(0);
    // records: 0 K, 1 L, 2 O0, 3 N, 4 O11, 5 N, 6 O22, 7 N, 8 K, 9 L, 10 O33, 11 N
    std::string f = Raw("s.t0b", b.data);
    ToyT0Tools t;
    struct Case {
        UInt8 start, limit;
        std::vector<UInt8> indices;
        UInt8 count;
    } cases[] = {
        {0, 0, {0, 11, 22, 33}, 10}, {4, 0, {11, 22, 33}, 6}, {4, 3, {11, 22}, 2},
        {6, 2, {22}, 0},            {12, 0, {}, 0},          {100, 0, {}, 0},
    };
    for (const Case& c : cases) {
        UInt8 count = c.limit;
        EXPECT_EQ(t.putSlicedT0IndexEvent(c.start, f, &count), c.indices) << c.start << "," << c.limit;
        EXPECT_EQ(count, c.count) << c.start << "," << c.limit;
    }
    // Starting again at the last T0 read gives that T0 first.
    UInt8 count = 0;
    std::vector<UInt8> first = t.putSlicedT0IndexEvent(0, f, &count);
    UInt8 again = 0;
    EXPECT_EQ(t.putSlicedT0IndexEvent(count, f, &again), (std::vector<UInt8>{first.back()}));

    std::vector<UInt8> got;
    EXPECT_EQ(Captured([&] { got = t.putSlicedT0IndexEventPy(4, f); }),
              std::string(kTag) + "putSlicedT0IndexEventPy >> vect size=3, returned cnt=6\n");
    EXPECT_EQ(got, (std::vector<UInt8>{11, 22, 33}));
    const std::string missing = dir.File("none.t0b");
    EXPECT_EQ(Captured([&] { got = t.putSlicedT0IndexEvent(0, missing, &count); }),
              std::string(kTag) + "putSlicedT0IndexEvent >> Can't open " + missing + ".\n");
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(Captured([&] { got = t.putSlicedT0IndexEvent(~UInt8(0), f, &count); }),
              std::string(kTag) + "putSlicedT0IndexEvent >> false to fseek \n");
}

TEST_F(T0IndexFile, ChunkedReading) {
    IndexFileBuilder a, b;
    a.K(1, 10.0).O(0).N(0).O(11).N(0.04);           // records 0-5
    b.O(22).N(0.04).K(7, 20.0).O(33).N(0).O(44);    // records 6-12, the last T0 without increment
    std::vector<std::string> files = {Raw("c1.t0b", a.data), Raw("c2.t0b", b.data)};
    ToyT0Tools t;
    std::vector<UInt8> counts, indices, pids;
    std::vector<Double> diffs;
    EXPECT_TRUE(t.putSlicedT0EventInfo(0, files, counts, indices, pids, diffs));
    EXPECT_EQ(indices, (std::vector<UInt8>{0, 11, 22, 33, 44}));
    EXPECT_EQ(pids, (std::vector<UInt8>{1, 2, 3, 7, 8}));
    EXPECT_EQ(counts, (std::vector<UInt8>{2, 4, 6, 10, 12}));
    ASSERT_EQ(diffs.size(), 5u);
    EXPECT_NEAR(diffs[2], 0.04, 1e-9);
    EXPECT_EQ(diffs[4], 0.0);
    EXPECT_FALSE(t.CheckReliable());
    EXPECT_EQ(t.MeasClockSliced.first, 0.0);
    EXPECT_EQ(t.MeasClockSliced.second, 20.0);

    // Again from the last T0 read, with its pulse id: that T0 comes first and
    // the chunk starts at the clock the first call ended on.
    std::vector<UInt8> counts2, indices2, pids2;
    std::vector<Double> diffs2;
    EXPECT_TRUE(t.putSlicedT0EventInfo(counts.back(), files, counts2, indices2, pids2, diffs2, pids.back()));
    EXPECT_EQ(indices2, (std::vector<UInt8>{44}));
    EXPECT_EQ(pids2, (std::vector<UInt8>{8}));
    EXPECT_EQ(t.MeasClockSliced.first, 20.0);

    // A fresh tool starting inside the second file takes the clock from the
    // records before the start in that file.
    ToyT0Tools fresh;
    counts.clear(), indices.clear(), pids = {5}, diffs.clear();
    EXPECT_TRUE(fresh.putSlicedT0EventInfo(10, files, counts, indices, pids, diffs));
    EXPECT_EQ(indices, (std::vector<UInt8>{33, 44}));
    EXPECT_EQ(pids, (std::vector<UInt8>{5, 5, 6}));
    EXPECT_EQ(counts, (std::vector<UInt8>{0, 2}));
    EXPECT_EQ(fresh.MeasClockSliced.first, 20.0);

    EXPECT_EQ(t.putSlicedT0EventInfoPy1(4, files), (std::vector<UInt8>{11, 22, 33, 44}));
    EXPECT_EQ(t.putSlicedT0EventInfoPy2(4, files, 50), (std::vector<UInt8>{50, 51, 7, 8}));

    std::string out = Captured([&] { EXPECT_FALSE(t.putSlicedT0EventInfo(14, files, counts, indices, pids, diffs)); });
    EXPECT_EQ(out, std::string(kTag) + "putSlicedT0EventInfo >> false to fseek \n");
    const std::string missing = dir.File("none.t0b");
    out = Captured([&] {
        EXPECT_FALSE(t.putSlicedT0EventInfo(0, {files[0], missing}, counts, indices, pids, diffs));
    });
    EXPECT_EQ(out, std::string(kTag) + "putSlicedT0EventInfo >> Can't open " + missing + ".\n");
}

TEST_F(T0IndexFile, ThreeReadersOnTheSameMixedRecords) {
    // File a: K+L, a T0 with its increment, an older-kind T0 (own offset)
    // without one, a record of no known kind, a K without L, a tick
    // increment, and a last T0 whose increment opens file b. File b ends in
    // an older-kind T0 without increment and a K without L.
    IndexFileBuilder a, b;
    a.K(3, 100.0).O(10).N(0).J(20, 0.5).Add(Bytes(8, 0)).O(30).N(0.04).KOnly(9).O(40).M(40000000).O(50);
    b.N(0.04).O(5).N(0.04).K(12, 300.0).J(7, 0.25).KOnly(20);
    const std::vector<std::string> files = {Raw("m1.t0b", a.data), Raw("m2.t0b", b.data)};
    auto near = [](const std::vector<Double>& got, const std::vector<Double>& want, const char* what) {
        ASSERT_EQ(got.size(), want.size()) << what;
        for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << what << " " << i;
    };

    // Whole read: indices continue over files, a K without L moves the
    // running clock on by a frame, T0s without increment take the L clock
    // plus their offset, and the increments are rebuilt from the clocks.
    ToyT0Tools t;
    EXPECT_EQ(Captured([&] { EXPECT_EQ(t.readT0IndexEvent(files), 0u); }), "");
    EXPECT_FALSE(t.CheckReliable());
    EXPECT_EQ(t.PulseId(), (std::vector<UInt8>{3, 4, 5, 9, 10, 11, 12}));
    EXPECT_EQ(t.Index(), (std::vector<UInt8>{10, 20, 30, 40, 50, 55, 57}));
    near(t.Clock(), {100.0, 100.5, 100.04, 101.08, 101.12, 101.16, 300.25}, "clock");
    near(t.ClockDiff(), {0.0, 0.5, -0.46, 1.04, 0.04, 0.04, 199.09}, "increments");
    near(t.Sec(), {0.0, 0.04, 1.04, 1.08, 1.12}, "seconds of the T0s with increments");
    ASSERT_EQ(t.FileClockRange().size(), 2u);
    EXPECT_NEAR(t.FileClockRange()[0].first, 100.0, 1e-6);
    EXPECT_NEAR(t.FileClockRange()[0].second, 101.08, 1e-6);
    EXPECT_NEAR(t.FileClockRange()[1].first, 101.12, 1e-6);
    EXPECT_NEAR(t.FileClockRange()[1].second, 300.25, 1e-6);
    EXPECT_EQ(t.MeasPeriod()[0], 100.0);

    // Event indices of one file: (start, limit) -> indices, last T0 position.
    struct Case {
        UInt8 start, limit;
        std::vector<UInt8> indices;
        UInt8 count;
    } cases[] = {{0, 0, {10, 20, 30, 40, 50}, 11}, {0, 5, {10, 20}, 4}, {8, 0, {40, 50}, 3}, {5, 2, {30}, 1}};
    for (const Case& c : cases) {
        UInt8 count = c.limit;
        EXPECT_EQ(t.putSlicedT0IndexEvent(c.start, files[0], &count), c.indices) << c.start << "," << c.limit;
        EXPECT_EQ(count, c.count) << c.start << "," << c.limit;
    }

    // Chunked read over both files: indices as stored, a T0 without
    // increment gives its own offset as increment.
    ToyT0Tools chunked;
    std::vector<UInt8> counts, indices, pids;
    std::vector<Double> diffs;
    EXPECT_EQ(Captured([&] { EXPECT_TRUE(chunked.putSlicedT0EventInfo(0, files, counts, indices, pids, diffs)); }),
              "");
    EXPECT_FALSE(chunked.CheckReliable());
    EXPECT_EQ(indices, (std::vector<UInt8>{10, 20, 30, 40, 50, 5, 7}));
    EXPECT_EQ(pids, (std::vector<UInt8>{3, 4, 5, 9, 10, 11, 12}));
    EXPECT_EQ(counts, (std::vector<UInt8>{2, 4, 6, 9, 11, 13, 17}));
    near(diffs, {0.0, 0.5, 0.04, 1.0, 0.04, 0.04, 0.25}, "chunk increments");
    EXPECT_EQ(chunked.MeasClockSliced.first, 0.0);
    EXPECT_EQ(chunked.MeasClockSliced.second, 300.0);
    EXPECT_EQ(chunked.CurrentClockSliced, std::make_pair(300.0, 0.0));
}
