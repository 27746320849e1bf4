// T0 queries, time slicing, raw event cutting and pulse-id checks.
#include "facility/tests/FacilityTestSupport.hh"

#include <cmath>
#include <limits>

using kolta_test::Captured;
using kolta_test::Lines;
using yxa_test::AppendRecord;
using yxa_test::Bytes;
using yxa_test::Clock;
using yxa_test::EnvVar;
using yxa_test::IndexFileBuilder;
using yxa_test::ReadBytes;
using yxa_test::T0;
using yxa_test::TempDir;
using yxa_test::ToyT0Tools;
using yxa_test::WriteBytes;

namespace {

// Checks how the tool picks T0s by seconds, clock, pulse id or frame, and how it turns the choice
// into index lists, measurement periods and cut raw event files. One group of tests fills the T0
// lists directly through a subclass; the other writes small event or index files into a temporary
// directory and compares bytes. Selections are kept in the tool between calls, so the order of
// calls within a test matters. Expected log text is compared too, which is why the fixture
// silences the constructor's message before a tool is made.
const std::string kTag = "T0TreatToolsBase::";

// A tool whose lists a test can set directly.
class SliceTools : public ToyT0Tools {
public:
    // T0s at the given seconds from clock 1000, pulse ids from 1, event
    // indices 10 apart; the last entry plays the closing one.
    void SetSeconds(const std::vector<Double>& secs) {
        _T0PulseId.clear();
        _T0Index.clear();
        _T0Clock.clear();
        _T0Sec.clear();
        _T0ClockDiff.clear();
        for (size_t i = 0; i < secs.size(); ++i) {
            _T0PulseId.push_back(i + 1);
            _T0Index.push_back(10 * i);
            _T0Clock.push_back(1000.0 + secs[i]);
            _T0Sec.push_back(secs[i]);
            _T0ClockDiff.push_back(i == 0 ? 0.0 : secs[i] - secs[i - 1]);
        }
    }
    // The new list should be as long as the one from SetSeconds, since ids are matched to clocks
    // by position.
    void SetPulseIds(const std::vector<UInt8>& pids) { _T0PulseId = pids; }
    void SetFileRanges(const std::vector<std::pair<Double, Double> >& r) { _FileClockRange = r; }
    const std::vector<Double>& SlicedDiff() const { return _SlicedT0ClockDiff; }
    const std::vector<Double>& SlicedClock() const { return _SlicedT0Clock; }
};

// Joins the seven date values of successive clocks into one flat list, the form in which
// putMeasPeriodFromT0 returns its start and end pairs.
std::vector<Double> Dates(T0TreatToolsBase& t, const std::vector<Double>& clocks) {
    std::vector<Double> out;
    for (Double c : clocks) {
        const std::vector<Double> d = t.convertInstClockToDateTime(c);
        out.insert(out.end(), d.begin(), d.end());
    }
    return out;
}

class T0Slice : public ::testing::Test {
protected:
    EnvVar quiet{YXA_ENV_LOG_QUIET, "y"};
    // With the variable unset the pulse-id check is enabled, so a setting in the caller's
    // environment cannot change the results.
    EnvVar pidCheck{YXA_ENV_T0PIDCHECK_IGNORED, NULL};
    TempDir dir;
};

}  // namespace

TEST_F(T0Slice, SelectionBySecondsIsInclusiveAndSetsThePeriod) {
    SliceTools t;
    t.SetSeconds({0, 1, 2, 3});
    // Reversed bounds are swapped, so 5..2 selects seconds 2 and 3. No match gives a single 0 in
    // both lists, and 0..0 shows why the id matters: index 0 is then a real T0, told apart by its
    // id of 1.
    struct Case {
        Double s0, s1;
        std::vector<UInt8> index, pid;
    } cases[] = {
        {1, 2, {10, 20}, {2, 3}},
        {1.5, 1.8, {0}, {0}},
        {-1, -1, {0, 10, 20, 30}, {1, 2, 3, 4}},  // the closing entry too
        {5, 2, {20, 30}, {3, 4}},
        {0, 0, {0}, {1}},
        {3.5, 9, {0}, {0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t.putVectorT0IndexBySec(c.s0, c.s1), c.index) << c.s0 << ".." << c.s1;
        EXPECT_EQ(t.putVectorPulseIdBySec(c.s0, c.s1), c.pid) << c.s0 << ".." << c.s1;
    }
    // The last case above selected nothing, so the choice is made again before the period it
    // leaves behind is read.
    t.putVectorT0IndexBySec(1, 2);
    EXPECT_EQ(t.MeasPeriod(), (std::vector<Double>{1001.0, 1002.0}));
    EXPECT_EQ(t.SlicedClock(), (std::vector<Double>{1001.0, 1002.0}));

    SliceTools empty;
    // A tool without T0s answers with a one-element zero list rather than an empty one;
    // putT0SecVector below is the exception.
    EXPECT_EQ(empty.putVectorT0IndexBySec(0, 10), std::vector<UInt8>{0});
    EXPECT_EQ(empty.putVectorT0Index(), std::vector<UInt8>{0});
    EXPECT_EQ(empty.putVectorPulseId(), std::vector<UInt8>{0});
    EXPECT_EQ(empty.putVectorT0Clock(), std::vector<Double>{0.0});
    EXPECT_EQ(empty.putT0ClockRegion(), std::vector<Double>{0.0});
    EXPECT_EQ(empty.putPidRegion(), std::vector<UInt8>{0});
    EXPECT_TRUE(empty.putT0SecVector().empty());
    // The regions span the whole lists, first to last entry, whatever selection was made before.
    EXPECT_EQ(t.putT0ClockRegion(), (std::vector<Double>{1000.0, 1003.0}));
    EXPECT_EQ(t.putPidRegion(), (std::vector<UInt8>{1, 4}));
}

TEST_F(T0Slice, ClockEventsBeforeTheFirstT0GetLeadingIncrements) {
    SliceTools t;
    // The increments come out as 0, 1, 2, 3, 4, 5, so a value in the results also tells which T0
    // it came from.
    t.SetSeconds({0, 1, 3, 6, 10, 15});
    t.setNumOfClocksBeforeFirstT0(2);
    t.putVectorT0IndexBySec(0, 1);
    // Nothing precedes the first T0, so both leading places are filled with the marker -1.
    EXPECT_EQ(t.SlicedDiff(), (std::vector<Double>{-1.0, -1.0, 0.0, 1.0}));
    t.putVectorT0IndexBySec(10, 15);
    // The increments of the third and fourth T0, then the selection's own.
    EXPECT_EQ(t.SlicedDiff(), (std::vector<Double>{2.0, 3.0, 4.0, 5.0}));
    // This accessor returns microseconds, while the stored increments are in seconds.
    EXPECT_EQ(t.putT0ClockDiff(), (std::vector<Double>{2e6, 3e6, 4e6, 5e6}));
    const std::vector<Double> all = t.putT0ClockDiffAll();
    // Two leading places plus six T0s. The -1 markers are left unscaled, and item 3 is the second
    // T0's 1 s as 1e6.
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all[0], -1.0);
    EXPECT_EQ(all[1], -1.0);
    EXPECT_EQ(all[3], 1e6);

    SliceTools empty;
    std::string out = Captured([&] { EXPECT_EQ(empty.putT0ClockDiffAll(), std::vector<Double>{0.0}); });
    EXPECT_EQ(out, kTag + "putT0ClockDiffAll >> There is no clock data.\n");
    out = Captured([&] { EXPECT_EQ(empty.putT0ClockDiff(), std::vector<Double>{0.0}); });
    EXPECT_EQ(out, kTag + "putT0ClockDiff >> There is no clock data.\n");
}

TEST_F(T0Slice, RangesByPulseIdAndClock) {
    SliceTools t;
    t.SetSeconds({0, 1, 2, 3, 4});
    t.SetPulseIds({1, 3, 5, 7, 9});
    std::vector<UInt8> a, b;
    std::string out = Captured([&] { a = t.putT0IndexByPid(3, 7); });
    EXPECT_EQ(a, (std::vector<UInt8>{10, 30}));
    // The log gives the value found and then its position in the list, not its event index.
    EXPECT_EQ(Lines(out), (std::vector<std::string>{"PID,start_id = 3,1", "PID,end_id = 7,3"}));
    Captured([&] { b = t.putT0IndexByPid(7, 3); });
    EXPECT_EQ(a, b);
    // A missing id moves on to the next larger one: 4 becomes 5, so both ends land on index 20.
    Captured([&] { a = t.putT0IndexByPid(4, 5); });
    EXPECT_EQ(a, (std::vector<UInt8>{20, 20}));
    // An end beyond the largest id, 9, voids the whole range instead of being cut back to it.
    Captured([&] { a = t.putT0IndexByPid(3, 10); });
    EXPECT_EQ(a, (std::vector<UInt8>{0, 0}));

    out = Captured([&] { a = t.putT0IndexByClock(1001.5, 1003); });
    EXPECT_EQ(a, (std::vector<UInt8>{20, 30}));
    EXPECT_EQ(Lines(out), (std::vector<std::string>{"Clock,start_id = 1002,2", "Clock,end_id = 1003,3"}));
    // An external clock list longer than the T0 lists is capped at their end.
    t.SetExternalClockInfo({0, 1, 2, 3, 4, 5, 6, 7});
    // Clocks 6 and 7 sit at positions 6 and 7, but there are five T0s, so both ends fall back to
    // position 4, index 40.
    Captured([&] { a = t.putT0IndexByClock(6, 7); });
    EXPECT_EQ(a, (std::vector<UInt8>{40, 40}));
    SliceTools empty;
    EXPECT_EQ(empty.putT0IndexByPid(0, 5), (std::vector<UInt8>{0, 0}));
}

TEST_F(T0Slice, DateStringRanges) {
    SliceTools t;
    const Double start = t.convertDateTimeToInstClock({2011, 1, 22, 13, 54, 22, 0.54});
    ASSERT_GT(start, 0.0);
    EXPECT_TRUE(t.SetRangeOfSingleTimeSlicing("2011,1,22,13,54,22,0.54", "-1"));
    // The range holds a mode, a start and an end. Mode 1 means instrument clocks, mode 0 seconds,
    // and -1 leaves that end open.
    EXPECT_EQ(t._RangeSingleTimeSlice, (std::vector<Double>{1.0, start, -1.0}));
    struct Case {
        const char* start;
        const char* end;
    } bad[] = {{"2011,1,22", "-1"}, {"5", "-1"}, {"-1", "2011,2,30,0,0,0,0"}, {"", "-1"}, {"-1", "1,2,3,4,5,6,7,8"}};
    // A refused string must leave the earlier range untouched, even when the other argument is
    // good. A bare number such as 5 is refused; -1 is the one short form accepted.
    for (const Case& c : bad) {
        std::string out = Captured([&] { EXPECT_FALSE(t.SetRangeOfSingleTimeSlicing(c.start, c.end)) << c.start; });
        EXPECT_EQ(out, "");
        EXPECT_EQ(t._RangeSingleTimeSlice, (std::vector<Double>{1.0, start, -1.0})) << c.start;
    }
    EXPECT_TRUE(t.SetRangeOfSingleTimeSlicing(" -1 ", "2011, 1, 22, 14, 0, 0, 0"));
    EXPECT_EQ(t._RangeSingleTimeSlice[1], -1.0);
    // From 13:54:22.54 to 14:00:00 is 5 min 37.46 s, or 337.46 s.
    EXPECT_EQ(t._RangeSingleTimeSlice[2], start + 337.46);
}

TEST_F(T0Slice, SlicedAnswersFollowTheRange) {
    SliceTools t;
    t.SetSeconds({0, 1, 2, 3});
    // With no range set, the sliced accessors return the full lists.
    EXPECT_EQ(t.PutT0Index(), (std::vector<UInt8>{0, 10, 20, 30}));
    EXPECT_EQ(t.PutT0Clock(), (std::vector<Double>{1000, 1001, 1002, 1003}));
    t.SetRangeOfSingleTimeSlicing(1.0, 2.0);
    EXPECT_EQ(t.PutT0Index(), (std::vector<UInt8>{10, 20}));
    EXPECT_EQ(t.PutPulseId(), (std::vector<UInt8>{2, 3}));
    EXPECT_EQ(t.PutT0Clock(), (std::vector<Double>{1001, 1002}));
    EXPECT_EQ(t.PutT0ClockDiff(), (std::vector<Double>{1e6, 1e6}));
    // Clocks: start and end less the first T0 clock; an open end stays open.
    t._RangeSingleTimeSlice = {1.0, 1002.0, -1.0};
    // 1002 less the first T0 clock of 1000 is 2 s, so the selection runs from second 2 to the open
    // end.
    EXPECT_EQ(t.PutT0Index(), (std::vector<UInt8>{20, 30}));
    t._RangeSingleTimeSlice = {1.0, 1001.0, 1002.5};
    EXPECT_EQ(t.PutPulseId(), (std::vector<UInt8>{2, 3}));
    EXPECT_EQ(t.PutT0Index(), (std::vector<UInt8>{10, 20}));
    t._RangeSingleTimeSlice = {0.0, -1.0, -1.0};
    EXPECT_EQ(t.PutT0Clock(), (std::vector<Double>{1000, 1001, 1002, 1003}));

    SliceTools empty;
    empty._RangeSingleTimeSlice = {1.0, 5.0, 6.0};
    // Once a range is set, a tool without T0s answers with the largest UInt8, not the 0 that the
    // unsliced queries give.
    EXPECT_EQ(empty.PutT0Index(), std::vector<UInt8>{std::numeric_limits<UInt8>::max()});
    EXPECT_EQ(empty.PutPulseId(), std::vector<UInt8>{std::numeric_limits<UInt8>::max()});
    std::string out = Captured([&] { EXPECT_EQ(empty.PutT0Clock(), std::vector<Double>{0.0}); });
    EXPECT_EQ(out, kTag + "PutT0Clock >> There is no clock data.\n");
}

TEST_F(T0Slice, ExternalClockReplacesTheInstrumentClock) {
    SliceTools t;
    t.SetSeconds({0, 1, 2, 3});
    t.SetExternalClockInfo({50, 50.5, 52, 60}, false);
    EXPECT_FALSE(t.CheckReliable());
    // Seconds are recomputed from the first external clock, 50, so the spacing of the T0s changes
    // with it.
    EXPECT_EQ(t.putT0SecVector(), (std::vector<Double>{0, 0.5, 2, 10}));
    EXPECT_EQ(t.putVectorT0IndexBySec(0.4, 2), (std::vector<UInt8>{10, 20}));
    EXPECT_EQ(t.MeasPeriod(), (std::vector<Double>{50.5, 52}));
    EXPECT_EQ(t.PutT0Clock(), (std::vector<Double>{50, 50.5, 52, 60}));
    t.ClearExternalClockInfo();
    EXPECT_FALSE(t.CheckReliable());
    // The same indexes come back from different T0 times, 1 and 2 s instead of 0.5 and 2 s. The
    // period on the next line is what shows the instrument clock is in use again.
    EXPECT_EQ(t.putVectorT0IndexBySec(0.4, 2), (std::vector<UInt8>{10, 20}));
    EXPECT_EQ(t.MeasPeriod(), (std::vector<Double>{1001, 1002}));
}

TEST_F(T0Slice, MeasurementPeriodsAsDates) {
    SliceTools t;
    // The files last 10, 5 and 30 s with gaps between them, so elapsed and measured time differ.
    t.SetFileRanges({{100, 110}, {200, 205}, {300, 330}});
    EXPECT_EQ(t.putMeasPeriodFromT0(), Dates(t, {100, 110, 200, 205, 300, 330}));
    // In mode 0 the seconds count measured time and skip the gaps. For 12..20, second 12 is the 10
    // s of the first file plus 2, clock 202, and second 20 is 10 + 5 + 5, clock 305. The files
    // total 45 s, so 50..60 selects nothing.
    struct Case {
        std::vector<Double> range;
        std::vector<Double> clocks;
    } cases[] = {
        {{1, 105, 202}, {105, 110, 200, 202}},
        {{1, -1, 201}, {100, 110, 200, 201}},
        {{1, 203, -1}, {203, 205, 300, 330}},
        {{1, 105, 108}, {105, 108}},
        {{1, 150, 160}, {}},  // between two files
        {{0, 5, 12}, {105, 110, 200, 202}},
        {{0, -1, -1}, {100, 110, 200, 205, 300, 330}},
        {{0, 12, 20}, {202, 205, 300, 305}},
        {{0, 50, 60}, {}},
    };
    for (const Case& c : cases) {
        t._RangeSingleTimeSlice = c.range;
        EXPECT_EQ(t.putMeasPeriodFromT0(), Dates(t, c.clocks)) << c.range[0] << " " << c.range[1];
    }
    // The dump lists the files' own clock ranges, although the last case left a range that selects
    // nothing.
    std::string out = Captured([&] { t.dumpMeasPeriodClock(); });
    const std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], std::string(28, '-'));
    EXPECT_EQ(lines[2], "i=0");
    EXPECT_EQ(lines[3], "   start clock = 100");
    EXPECT_EQ(lines[4], "    end  clock = 110");
}

namespace {

// Raw toy records: a T0 or clock record, or a neutron carrying a serial
// number so that a copied byte range can be told from any other.
struct RawRun {
    Bytes data;
    UInt4 serial = 0;
    // Adds 2 + neutrons records. The serial runs on across frames, so no two neutrons of a run
    // look alike.
    void Frame(UInt4 pid, UInt4 clockMs, UInt4 neutrons) {
        T0(data, pid);
        Clock(data, clockMs);
        for (UInt4 i = 0; i < neutrons; ++i) {
            ++serial;
            AppendRecord(data, 0, serial, serial);
        }
    }
};

// Counts in 8-byte records and excludes toRecord, so Slice(all, 5, 15) is the second and third
// frames when frames have 5 records.
Bytes Slice(const Bytes& b, size_t fromRecord, size_t toRecord) {
    return Bytes(b.begin() + 8 * fromRecord, b.begin() + 8 * toRecord);
}

}  // namespace

TEST_F(T0Slice, CutsRawEventsBySecondsAndByFrames) {
    // Frames of 2 + 3 records at clocks 1.0, 1.04, ... s; split over two files
    // in the middle of the third frame, the names given out of order.
    RawRun run;
    for (UInt4 f = 0; f < 6; ++f) run.Frame(10 + f, 1000 + 40 * f, 3);
    const Bytes& all = run.data;
    const std::string a = dir.File("run_a.edb"), b = dir.File("run_b.edb");
    WriteBytes(a, Slice(all, 0, 12));
    WriteBytes(b, Slice(all, 12, 30));
    const std::string out = dir.File("cut.edb");

    ToyT0Tools t;
    bool ok = false;
    // T0s lie at 0, 0.04, 0.08, 0.12 s and so on, so 0.03..0.13 picks frames 1 to 3 counted from
    // 0. The text file in the list is passed over.
    std::string text = Captured([&] { ok = t.PutSlicedOrgEventBySec({b, a, "notes.txt"}, 0.03, 0.13, out, {}); });
    ASSERT_TRUE(ok);
    // From the first selected T0 (second frame) up to, not including, the last
    // selected one (fourth): the frame crossing the two files comes whole.
    EXPECT_EQ(ReadBytes(out), Slice(all, 5, 15));
    const std::vector<std::string> lines = Lines(text);
    ASSERT_GE(lines.size(), 4u);
    // The event files are read in name order whatever order they were given in; otherwise the
    // frame split between them would be joined wrongly.
    EXPECT_EQ(lines[lines.size() - 4], "EDB file=" + a);
    EXPECT_EQ(lines[lines.size() - 3], "EDB file=" + b);
    EXPECT_EQ(lines[lines.size() - 2], "----- Step 1");
    EXPECT_EQ(lines[lines.size() - 1], "----- Step 2");

    struct Case {
        UInt4 start, end;
        size_t from, to;
    } frames[] = {{0, 0, 0, 5}, {1, 3, 5, 20}, {2, 2, 10, 15}, {0, 4, 0, 25}};
    // Frame numbers start at 0 and the end frame is included, unlike the cut by seconds: 1..3
    // covers records 5 to 20, up to the start of frame 4.
    for (const Case& c : frames) {
        Captured([&] { ok = t.PutSlicedOrgEventByKicker({a, b}, c.start, c.end, out); });
        EXPECT_TRUE(ok) << c.start << ".." << c.end;
        EXPECT_EQ(ReadBytes(out), Slice(all, c.from, c.to)) << c.start << ".." << c.end;
    }

    // The same cuts from the T0 index file of the two event files.
    const std::string idx = dir.File("run.t0b");
    Captured([&] {
        ASSERT_EQ(t.readOrgEvent({a, b}), 0u);
        ASSERT_EQ(t.saveT0IndexEvent(idx), 0u);
    });
    ToyT0Tools fromIndex;
    Captured([&] { ok = fromIndex.PutSlicedOrgEventByKicker({idx, b, a}, 1, 3, out); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadBytes(out), Slice(all, 5, 20));
    // An external clock per T0 chooses the frames instead.
    Captured([&] { ok = fromIndex.PutSlicedOrgEventBySec({idx, a, b}, 10, 20, out, {0, 5, 10, 15, 20, 25, 30}); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadBytes(out), Slice(all, 10, 20));
}

TEST_F(T0Slice, CuttingFailuresAreNotReportedAsSuccess) {
    RawRun run;
    for (UInt4 f = 0; f < 4; ++f) run.Frame(1 + f, 1000 + 40 * f, 2);
    const std::string raw = dir.File("r.edb");
    WriteBytes(raw, run.data);
    const std::string out = dir.File("cut.edb");
    ToyT0Tools t;
    bool ok = true;

    ::testing::internal::CaptureStderr();
    ok = t.PutSlicedOrgEventByKicker({raw}, 2, 1, out);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "T0TreatToolsBase::PutSlicedOrgEventByKicker >> Invalid kicker arguments\n");
    EXPECT_FALSE(ok);
    // Four T0s: frame 3 ends at the closing entry and cannot be cut.
    ::testing::internal::CaptureStderr();
    Captured([&] { ok = t.PutSlicedOrgEventByKicker({raw}, 0, 3, out); });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "T0TreatToolsBase::PutSlicedOrgEventByKicker >> given kicker is too large against data\n");
    EXPECT_FALSE(ok);

    // An index file alone holds no events to copy, so the cut fails.
    Captured([&] { EXPECT_FALSE(t.PutSlicedOrgEventBySec({dir.File("x.t0b")}, 0, 1, out, {})); });
    // An index file that cannot be read: no T0 lists, no cut.
    const std::string emptyIndex = dir.File("e.t0b");
    WriteBytes(emptyIndex, Bytes());
    Captured([&] { ok = t.PutSlicedOrgEventBySec({raw, emptyIndex}, 0, 1, out, {}); });
    EXPECT_FALSE(ok);
    std::string text = Captured([&] { ok = t.PutSlicedOrgEventBySec({dir.File("missing.edb")}, 0, 1, out, {}); });
    EXPECT_FALSE(ok);
    // Event files shorter than their index says: the whole frames are
    // written, the cut is not a success.
    IndexFileBuilder ib;
    // T0s at records 0, 4, 8 and 100, while the event file has 4 frames of 4 records, 16 in total.
    // The frame starting at 8 claims to reach 100, so writing stops at record 8.
    ib.K(1, 10.0).O(0).N(0).O(4).N(0.04).O(8).N(0.04).O(100).N(0.04);
    const std::string idx = dir.File("long.t0b");
    WriteBytes(idx, ib.data);
    Captured([&] { ok = t.PutSlicedOrgEventBySec({raw, idx}, -1, -1, out, {}); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadBytes(out), Slice(run.data, 0, 8));
    // An output file that cannot be created.
    Captured([&] { ok = t.PutSlicedOrgEventByKicker({raw}, 0, 1, dir.File("no/such/dir/cut.edb")); });
    EXPECT_FALSE(ok);
}

TEST_F(T0Slice, PulseIdSequenceChecks) {
    SliceTools t;
    t.SetSeconds({0, 1, 2, 3, 4});
    t.SetPulseIds({1, 2, 4, 5, 7});
    // The starting values show that the call replaces the contents of both vectors rather than
    // adding to them.
    std::vector<UInt4> pids{99};
    std::vector<double> clocks{99.0};
    bool ok = true;
    std::string out = Captured([&] { ok = t.CheckSequencePulseId2("", &pids, &clocks); });
    EXPECT_FALSE(ok);
    // The vectors receive the id found after each gap and its clock, not the missing id: 3 is
    // missing, so 4 at clock 1002 is reported.
    EXPECT_EQ(pids, (std::vector<UInt4>{4, 7}));
    EXPECT_EQ(clocks, (std::vector<double>{1002, 1004}));
    EXPECT_EQ(Lines(out), (std::vector<std::string>{"  Total number = 5", "  Range and the number = 1 - 7",
                                                    kTag + "ERROR : Lack of T0 Index 3",
                                                    kTag + "ERROR : Lack of T0 Index 6"}));
    out = Captured([&] { ok = t.CheckSequencePulseId(); });
    EXPECT_FALSE(ok);
    // This variant stops at the first gap, so its last line names 3 and not 6.
    EXPECT_EQ(Lines(out).back(), kTag + "ERROR : Lack of T0 Index 3");

    t.SetPulseIds({1, 2, 3, 4, 5});
    Captured([&] { EXPECT_TRUE(t.CheckSequencePulseId()); });
    Captured([&] { EXPECT_TRUE(t.CheckSequencePulseId2("", &pids, &clocks)); });
    EXPECT_TRUE(pids.empty());

    // A file that cannot be read is no good sequence.
    out = Captured([&] { ok = t.CheckSequencePulseId(dir.File("none.t0b")); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(Lines(out).back(), kTag + "Error >> Failed to read given t0b file paths.");
    out = Captured([&] { ok = t.CheckSequencePulseId2(dir.File("none.edb"), &pids, &clocks); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(Lines(out).back(), kTag + "Error >> Failed to read given edb file paths.");
}

TEST_F(T0Slice, DumpInfoPrintsPeriodsAndTheSequence) {
    IndexFileBuilder ib;
    // Each O record takes the next id after the last K, giving 5 and 6, then 8 from the second K.
    // Id 7 is the gap.
    ib.K(5, 100.5).O(0).N(0).O(10).N(0.04).K(8, 101.0).O(20).N(0);
    const std::string idx = dir.File("d.t0b");
    WriteBytes(idx, ib.data);
    ToyT0Tools t;
    std::string out = Captured([&] { t.DumpInfo(idx); });
    const std::vector<Double> s = t.convertInstClockToDateTime(100.5);
    const std::vector<Double> e = t.convertInstClockToDateTime(101.0);
    // The expected lines are built with stream output, which prints whole doubles without a
    // decimal point, as in 2008/1/1.
    std::ostringstream start, stop;
    start << "Start : " << s[0] << "/" << s[1] << "/" << s[2] << " " << s[3] << ":" << s[4] << ":" << s[5] << "."
          << s[6];
    stop << "Stop  : " << e[0] << "/" << e[1] << "/" << e[2] << " " << e[3] << ":" << e[4] << ":" << e[5] << "."
         << e[6];
    EXPECT_EQ(start.str(), "Start : 2008/1/1 9:1:40.0.5");
    EXPECT_EQ(Lines(out), (std::vector<std::string>{std::string(22, '-'), start.str(), stop.str(), std::string(22, '-'),
                                                    "Pulse ID Check", "  Total number = 3",
                                                    "  Range and the number = 5 - 8",
                                                    kTag + "ERROR : Lack of T0 Index 7"}));
    out = Captured([&] { t.DumpInfo(); });
    EXPECT_EQ(out, kTag + "DumpInfo(str):: Error >> given argument is empty.\n");
    out = Captured([&] { t.DumpInfo(std::vector<std::string>()); });
    EXPECT_EQ(out, kTag + "DumpInfo(<vector>):: Error >> given file vector is empty.\n");
    out = Captured([&] { t.DumpInfo(dir.File("gone.t0b")); });
    EXPECT_EQ(Lines(out)[1], kTag + "Error >> Failed to read given file paths.");
}

TEST_F(T0Slice, DumpInfoNamesEveryGapOrSaysTheSequenceIsOk) {
    struct Case {
        std::vector<UInt8> pids;
        std::vector<std::string> tail;
    } cases[] = {
        {{1, 2, 4, 5, 7}, {kTag + "ERROR : Lack of T0 Index 3", kTag + "ERROR : Lack of T0 Index 6"}},
        {{1, 2, 3, 4, 5}, {"  The sequence is OK"}},
    };
    for (const Case& c : cases) {
        SliceTools t;
        t.SetSeconds({0, 1, 2, 3, 4});
        t.SetPulseIds(c.pids);
        // The name x serves to make the vector non-empty; the ids checked are those set above.
        const std::vector<std::string> lines = Lines(Captured([&] { t.DumpInfo(std::vector<std::string>{"x"}); }));
        std::vector<std::string> want = {"Pulse ID Check", "  Total number = 5",
                                         "  Range and the number = 1 - " + std::to_string(c.pids.back())};
        want.insert(want.end(), c.tail.begin(), c.tail.end());
        // The period lines printed first are not compared. This check must precede the next line,
        // whose iterator would otherwise start before the beginning.
        ASSERT_GE(lines.size(), want.size());
        EXPECT_EQ(std::vector<std::string>(lines.end() - want.size(), lines.end()), want);
    }
}
