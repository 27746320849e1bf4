#include "reduction/conversion/tests/ConversionTestSupport.hh"

#include <omp.h>
#include <random>

using namespace velkaris_conversion_test;

namespace {

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// Counts per (histogram id, bin) that a stream must give, worked out from
// the records as the test writes them.
typedef std::map<std::pair<UInt4, UInt4>, Double> Expected;

template <class Conv>
Expected Actual(Conv& c) {
    Expected got;
    for (UInt4 h = 0; c._gslHist != NULL && h < c._gslHist->size(); ++h) {
        const std::vector<Double> counts = Counts(c, h);
        for (UInt4 b = 0; b < counts.size(); ++b)
            if (counts[b] != 0.0) got[std::make_pair(h, b)] = counts[b];
    }
    return got;
}

template <class Conv>
void Allocate(Conv& c, UInt4 threads) {
    Captured([&] {
        ASSERT_TRUE(c.SetEventParams("", ""));
        c.SetHistAllocation(threads);
    });
}

// Many frames of random neutrons over pixels 10-13 and the bins [0, 1000) us
// by 100, with records the decoder drops between them.
struct RandomRun {
    Stream s;
    std::vector<UInt8> t0;  // T0 positions, closed by the number of records
    Expected expected;

    // countLast false: the last frame is left out of the expected counts,
    // as a T0 index closes no frame after its last T0.
    explicit RandomRun(UInt4 frames, UInt4 seed = 3, bool countLast = true) {
        std::mt19937 rng(seed);
        for (UInt4 f = 0; f < frames; ++f) {
            t0.push_back(s.Records());
            s.T0();
            const UInt4 n = rng() % 40;
            for (UInt4 i = 0; i < n; ++i) {
                if (rng() % 7 == 0) s.Junk();
                const UInt4 pixel = 10 + rng() % 4;
                const UInt4 bin = rng() % 10;
                s.N(pixel, 100.0 * bin + 50.0);
                if (countLast || f + 1 < frames) expected[std::make_pair(pixel - 10, bin)] += 1.0;
            }
        }
        t0.push_back(s.Records());
    }

    // The run fed to one converter frame by frame, the reference the teams
    // are held to.
    template <class Converter>
    void IncrementFrameByFrame(Converter& c) const {
        std::vector<Double> offset(3, 0.0);
        for (size_t j = 0; j + 1 < t0.size(); ++j)
            c.Increment(0, 0, s.Data() + t0[j] * 8, static_cast<UInt4>(t0[j + 1] - t0[j]), 0, &offset, NULL);
    }
};

class ReadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.Set("VELKARIS_LOG_QUIET", NULL);
        env.Set("VELKARIS_MULTH", NULL);
        env.Set("VELKARIS_IGNORE_EMPTYFILE", NULL);
    }
    EnvGuard env;
};

TEST_F(ReadingTest, EveryTeamSizeCountsExactly) {
    const RandomRun run(400);
    const UInt4 procs = static_cast<UInt4>(omp_get_num_procs());
    for (UInt4 threads : {1u, 2u, 3u, 4u, procs}) {
        TestConverter c;
        Allocate(c, threads);
        c.PreIncrement(0, 0, run.s.Data(), run.t0);
        EXPECT_EQ(Actual(c), run.expected) << threads << " threads";
    }
    // A thread setting of 1 makes one-thread converters whose decoder still
    // has the two slots that single-record decoding uses.
    env.Set("VELKARIS_MULTH", "1");
    TestConverter one;
    EXPECT_EQ(one._NumOfMulTh, 1u);
    EXPECT_EQ(one._EventDecoder->PutNumOfThreadSlots(), 2u);
    Allocate(one, 0);
    one.PreIncrement(0, 0, run.s.Data(), run.t0, std::vector<Double>(run.t0.size(), 0.0), NULL);
    EXPECT_EQ(Actual(one), run.expected);
}

TEST_F(ReadingTest, TeamsCountAsFrameByFrameIncrements) {
    // Uneven bins of different lengths per pixel, weights that are not 1:
    // the workers' counting must equal Increment called frame by frame.
    const RandomRun run(300, 9);
    auto setUp = [](TestConverter& c) {
        for (UInt4 p = 10; p < 14; ++p) {
            std::vector<Double> b;
            for (UInt4 i = 0; i <= 7 + p; ++i) b.push_back(1000.0 * std::sqrt(i / (7.0 + p)));
            c._EventDecoder->bins[p] = b;
        }
        c._EventDecoder->weight = 0.75;  // exact sums in any order
    };
    TestConverter frameByFrame;
    setUp(frameByFrame);
    Allocate(frameByFrame, 1);
    run.IncrementFrameByFrame(frameByFrame);
    ASSERT_GT(Total(frameByFrame), 0.0);
    for (UInt4 threads : {1u, 3u}) {
        TestConverter team;
        setUp(team);
        Allocate(team, threads);
        team.PreIncrement(0, 0, run.s.Data(), run.t0);
        for (UInt4 h = 0; h < 4; ++h) EXPECT_EQ(Counts(team, h), Counts(frameByFrame, h)) << threads << "/" << h;
    }
}

// Every team counts into one set of histograms, each worker adding the
// events of the histograms it owns: however the frames fall into rounds
// and blocks, each bin gets its events in record order, so weights whose
// sums depend on their order give the one-thread sums to the bit.
TEST_F(ReadingTest, EveryTeamAddsEachBinsEventsInRecordOrder) {
    const RandomRun run(300, 5);
    TestConverter serial;
    serial._EventDecoder->weight = 0.1;
    Allocate(serial, 1);
    run.IncrementFrameByFrame(serial);
    ASSERT_GT(Total(serial), 300.0);
    const UInt4 procs = static_cast<UInt4>(omp_get_num_procs());
    for (UInt4 threads : {1u, 2u, 3u, 4u, procs}) {
        // The whole run in one round; rounds of a few frames per worker.
        for (UInt8 round : {TestConverter::kCountRoundRecords, UInt8(60)}) {
            TestConverter team;
            team._EventDecoder->weight = 0.1;
            Allocate(team, threads);
            team._CountRoundRecords = round;
            team.PreIncrement(0, 0, run.s.Data(), run.t0);
            for (UInt4 h = 0; h < 4; ++h)
                EXPECT_EQ(Counts(team, h), Counts(serial, h)) << threads << " threads, rounds of " << round << ", " << h;
        }
    }
}

TEST_F(ReadingTest, TheTeamFollowsTheHistogramCopies) {
    // A thread count changed by hand after the allocation must not lose the
    // counts of threads that have no histogram copy.
    const RandomRun run(100);
    TestConverter c;
    Allocate(c, 1);
    c._NumOfMulTh = 4;
    c.PreIncrement(0, 0, run.s.Data(), run.t0);
    EXPECT_EQ(Actual(c), run.expected);
}

TEST_F(ReadingTest, FramesGetTheTimeBackToEarlierPulses) {
    // Flag 1 adds offset 1 to a TOF of 0.5 us, flag 2 offset 2; 1-us bins.
    TestConverter c;
    std::vector<Double> fine;
    for (int i = 0; i <= 50000; ++i) fine.push_back(i);
    c._EventDecoder->bins[10] = fine;
    Allocate(c, 2);
    Stream s;
    std::vector<UInt8> t0;
    for (int f = 0; f < 4; ++f) {
        t0.push_back(s.Records());
        s.T0();
        s.N(10, 0.5, 1);
        s.N(10, 0.5, 2);
    }
    t0.push_back(s.Records());
    // s = 3 leading entries c0 c1 c2, then d0 ... d3 for the four frames;
    // d2 is longer than a frame plus 1000 us: a pulse is missing there.
    const std::vector<Double> clocks = {-1.0, -1.0, 7.0, 100.0, 200.0, 45000.0, 300.0, 0.0};
    c.PreIncrement(0, 0, s.Data(), t0, clocks, NULL);
    Expected expected;
    // frame 0: [0, d0, d0 + c2]; 1: [0, d1, d1 + d0]; 2: [0, d2, d2]; 3: [0, d3, d3 + d2]
    for (UInt4 b : {100u, 107u, 200u, 300u, 45000u, 45000u, 300u, 45300u}) expected[std::make_pair(0u, b)] += 1.0;
    EXPECT_EQ(Actual(c), expected);

    // Without leading entries the first frame has offset 2 = offset 1.
    TestConverter d;
    d._EventDecoder->bins[10] = fine;
    Allocate(d, 1);
    d.PreIncrement(0, 0, s.Data(), std::vector<UInt8>(t0.begin(), t0.begin() + 2), {100.0, 0.0}, NULL);
    Expected first;
    first[std::make_pair(0u, 100u)] = 2.0;
    EXPECT_EQ(Actual(d), first);
    // Without clocks every offset is 0.
    TestConverter z;
    z._EventDecoder->bins[10] = fine;
    Allocate(z, 1);
    z.PreIncrement(0, 0, s.Data(), t0);
    Expected zero;
    zero[std::make_pair(0u, 0u)] = 8.0;
    EXPECT_EQ(Actual(z), zero);
}

TEST_F(ReadingTest, CaseListsChooseTheHistogramSet) {
    PairConverter c;
    c._CaseDecoder->_NumOfCases = 2;
    Allocate(c, 2);
    ASSERT_EQ(c._gslHist->size(), 8u);
    Stream s;
    std::vector<UInt8> t0;
    // Each frame: pixel 11 at 150 us and at 650 us.
    for (int f = 0; f < 4; ++f) {
        t0.push_back(s.Records());
        s.T0();
        s.N(11, 150.0);
        s.N(11, 650.0);
    }
    t0.push_back(s.Records());
    // [2]: all case 2; [0, 0]: none; pairs: case 1 from 0, case 2 from 500 us.
    std::vector<UInt4> all2 = {2}, none = {0, 0}, pairs = {1, 0, 2, 20000}, all1 = {1};
    std::vector<std::vector<UInt4>*> table = {&all2, &none, &pairs, &all1};
    c.PreIncrement(0, 0, s.Data(), t0, std::vector<Double>(t0.size(), 0.0), &table);
    Expected expected;
    expected[std::make_pair(5u, 1u)] = 1.0;  // case 2 = histograms 4-7
    expected[std::make_pair(5u, 6u)] = 2.0;
    expected[std::make_pair(1u, 1u)] = 2.0;
    expected[std::make_pair(1u, 6u)] = 1.0;
    EXPECT_EQ(Actual(c), expected);

    // An empty table counts everything as case 1.
    PairConverter d;
    d._CaseDecoder->_NumOfCases = 2;
    Allocate(d, 2);
    std::vector<std::vector<UInt4>*> empty;
    d.PreIncrement(0, 0, s.Data(), t0, std::vector<Double>(t0.size(), 0.0), &empty);
    EXPECT_EQ(Total(d), 8.0);
    EXPECT_EQ(Counts(d, 1)[1], 4.0);
}

TEST_F(ReadingTest, BadRecordsAreDroppedAndTheRestCounted) {
    TestConverter c;
    c._EventDecoder->weight = 2.5;
    Allocate(c, 2);
    Stream s;
    std::vector<UInt8> t0;
    t0.push_back(s.Records());
    s.T0();
    s.N(10, 150.0);
    s.N(10, 0.0, 3);  // NaN
    s.N(10, 0.0, 4);  // infinity
    s.N(10, 5000.0);  // past the bins
    s.N(2, 150.0);    // a pixel past the histograms
    t0.push_back(s.Records());
    s.T0();
    s.N(11, 150.0);
    s.N(11, 150.0, 5);  // throws: the rest of this frame is lost
    s.N(11, 150.0);
    t0.push_back(s.Records());
    s.T0();
    s.N(12, 150.0);
    t0.push_back(s.Records());
    const std::string out = Captured([&] { c.PreIncrement(0, 0, s.Data(), t0); });
    EXPECT_TRUE(Has(out, "VelkarisEventDataConverterTemplate >>  Increment : histId is too large; histId(size)=" +
                             std::to_string(UInt4(2 - 10)) + "(4)\n"))
        << out;
    EXPECT_TRUE(Has(out, "ERROR : VelkarisEventDataConverterTemplate >> PreIncrement >> Increment Error; ThNum="))
        << out;
    Expected expected;
    expected[std::make_pair(0u, 1u)] = 2.5;
    expected[std::make_pair(1u, 1u)] = 2.5;
    expected[std::make_pair(2u, 1u)] = 2.5;
    EXPECT_EQ(Actual(c), expected);
}

TEST_F(ReadingTest, PixelsAndCasesPastTheHistogramsNeverLandOnAnother) {
    PairConverter c;
    c._CaseDecoder->_NumOfCases = 2;
    Allocate(c, 1);
    ASSERT_EQ(c._gslHist->size(), 8u);
    Stream s;
    std::vector<UInt8> t0;
    t0.push_back(s.Records());
    s.T0();
    s.N(8, 150.0);   // no inner id: 4 x (2 - 1) + (8 - 10) would wrap to histogram 2
    s.N(12, 150.0);  // counted: case 2, inner id 2
    t0.push_back(s.Records());
    s.T0();
    s.N(12, 150.0);  // case 7 of 2
    t0.push_back(s.Records());
    std::vector<UInt4> case2 = {2}, case7 = {7};
    std::vector<std::vector<UInt4>*> table = {&case2, &case7};
    const std::string out =
        Captured([&] { c.PreIncrement(0, 0, s.Data(), t0, std::vector<Double>(t0.size(), 0.0), &table); });
    Expected expected;
    expected[std::make_pair(6u, 1u)] = 1.0;
    EXPECT_EQ(Actual(c), expected);
    EXPECT_TRUE(Has(out, " Increment : histId is too large; histId(size)=" + std::to_string(4ull + UInt4(8 - 10)) +
                             "(8)\n"))
        << out;
    EXPECT_TRUE(Has(out, " Increment : histId is too large; histId(size)=26(8)\n")) << out;
}

// A damaged file can hold millions of events without a histogram: one line
// each would bury the run's report, so after a hundred they are counted.
TEST_F(ReadingTest, LinesOfEventsWithoutAHistogramStopAfterAHundred) {
    TestConverter c;
    Allocate(c, 2);
    Stream s;
    std::vector<UInt8> t0;
    for (int f = 0; f < 5; ++f) {
        t0.push_back(s.Records());
        s.T0();
        for (int i = 0; i < 50; ++i) s.N(2, 150.0);  // a pixel past the histograms
        s.N(10, 150.0);
    }
    t0.push_back(s.Records());
    for (int pass = 0; pass < 2; ++pass) {
        const std::string out = Captured([&] { c.PreIncrement(0, 0, s.Data(), t0); });
        size_t lines = 0;
        for (size_t at = out.find("histId is too large; histId(size)="); at != std::string::npos;
             at = out.find("histId is too large; histId(size)=", at + 1))
            ++lines;
        EXPECT_EQ(lines, 100u) << "pass " << pass << ": " << out;
        EXPECT_TRUE(Has(out, "VelkarisEventDataConverterTemplate >>  Increment : 150 more lines \"Increment : "
                             "histId is too large\" left out\n"))
            << "pass " << pass << ": " << out;
    }
    EXPECT_EQ(Counts(c, 0)[1], 10.0) << "the other events are counted";
}

TEST_F(ReadingTest, PreIncrementRefusesWhatItCannotCount) {
    const RandomRun run(5);
    TestConverter c;
    std::string out = Captured([&] { c.PreIncrement(0, 0, run.s.Data(), run.t0); });
    EXPECT_TRUE(Has(out, "PreIncrement >> no histograms: SetHistAllocation must be done first")) << out;
    Allocate(c, 1);
    out = Captured([&] { c.PreIncrement(0, 0, run.s.Data(), run.t0, std::vector<Double>(2, 0.0), NULL); });
    EXPECT_TRUE(Has(out, "PreIncrement >> Invalid size between T0Table and ClockTable")) << out;
    c.PreIncrement(0, 0, run.s.Data(), std::vector<UInt8>(1, 0));
    c.PreIncrement(0, 0, run.s.Data(), std::vector<UInt8>());
    EXPECT_EQ(Total(c), 0.0);
}

// ---- reading the files of a module ----

class ReadEventDataTest : public RunTreeTest {
protected:
    // Writes the stream as the module's event files, cut at the given
    // records, and its T0 index made by the Nodrik T0 tools.
    // indexed: the records the index is made from (all when 0).
    void PutModule(TestConverter& c, const Stream& s, std::vector<UInt8> cuts = {}, const std::string& key = "00_000",
                   UInt8 indexed = 0) {
        const std::string folder = RunFolder("XUR001234");
        std::vector<std::string> files;
        cuts.push_back(s.Records());
        UInt8 from = 0;
        for (size_t i = 0; i < cuts.size(); ++i) {
            char name[64];
            std::snprintf(name, sizeof(name), "XUR001234_%s_%03zu.edb", key.c_str(), i);
            files.push_back(folder + "/" + name);
            WriteFile(files.back(), s.bytes.substr(from * 8, (cuts[i] - from) * 8));
            from = cuts[i];
        }
        T0TreatToolsNodrik tools;
        const std::string t0 = folder + "/XUR001234_" + key + "_000.t0b";
        std::vector<std::string> scanned = files;
        if (indexed != 0) {
            scanned.assign(1, root + "/indexed.edb");
            WriteFile(scanned[0], s.bytes.substr(0, indexed * 8));
        }
        Captured([&] {
            ASSERT_EQ(tools.readOrgEvent(scanned), 0u);
            ASSERT_EQ(tools.saveT0IndexEvent(t0), 0u);
        });
        c._DataFiles.Add(key, files);
        c._T0DataFiles.Add(key, std::vector<std::string>(1, t0));
    }
    std::string Read(TestConverter& c, UInt4 daq = 0, UInt4 mod = 0) {
        return Captured([&] { c.ReadEventData(daq, mod); });
    }
};

TEST_F(ReadEventDataTest, FramesBetweenT0sAreCounted) {
    // The index [0, 100, 250] (made from the first 250 records) over a file
    // of 300: records 250-299 are in no frame.
    Stream s;
    s.T0();
    for (int i = 0; i < 98; ++i) s.N(10, 150.0);
    s.T0();
    for (int i = 0; i < 148; ++i) s.N(11, 150.0);
    s.T0();
    for (int i = 0; i < 48; ++i) s.N(12, 150.0);
    ASSERT_EQ(s.Records(), 300u);
    TestConverter c;
    Allocate(c, 2);
    PutModule(c, s, {}, "00_000", 250);
    const std::string out = Read(c);
    EXPECT_TRUE(c._Status) << out;
    EXPECT_EQ(c._CaseDecoder->PutT0Index(), (std::vector<UInt8>{0, 100, 250}));
    EXPECT_EQ(Counts(c, 0)[1], 98.0);
    EXPECT_EQ(Counts(c, 1)[1], 148.0);
    EXPECT_EQ(Counts(c, 2)[1], 0.0);
    EXPECT_TRUE(Has(out, "Message : VelkarisEventDataConverterTemplate >> ReadEventData : " +
                             c._DataFiles.Find("00_000")[0]))
        << out;
    // Counts add up over readings until the histograms are made anew.
    Read(c);
    EXPECT_EQ(Counts(c, 1)[1], 296.0);
}

TEST_F(ReadEventDataTest, AnIndexOfOneEntryReadsNothing) {
    // A time range after the run leaves one entry (all bits set) of the index.
    Stream s;
    for (int f = 0; f < 3; ++f) {
        s.T0();
        s.N(10, 150.0);
    }
    TestConverter c;
    Allocate(c, 1);
    PutModule(c, s);
    ASSERT_TRUE(c.SetRangeOfSingleTimeSlicing(1000.0, 2000.0));
    const std::string out = Read(c);
    EXPECT_EQ(c._CaseDecoder->PutT0Index().size(), 1u) << out;
    EXPECT_TRUE(c._Status) << out;
    EXPECT_EQ(Total(c), 0.0);
}

TEST_F(ReadEventDataTest, SequenceFilesAreOneStreamInChunks) {
    // 3,200 frames at 1,500 frames a chunk, over three files cut inside frames.
    env.Set("VELKARIS_IGNORE_EMPTYFILE", "Y");
    const RandomRun run(3200, 11);
    TestConverter c;
    Allocate(c, 3);
    PutModule(c, run.s, {run.s.Records() / 3 + 1, 2 * run.s.Records() / 3 + 1});
    const std::string out = Read(c);
    EXPECT_TRUE(c._Status) << out;
    EXPECT_EQ(Actual(c), run.expected);
    const std::vector<std::string> files = c._DataFiles.Find("00_000");
    EXPECT_TRUE(Has(out, "ReadEventData >> Finish reading of " + files[0] + " (1/3)")) << out;
    EXPECT_TRUE(Has(out, "ReadEventData >> Finish reading of " + files[1] + " (2/3)")) << out;
    EXPECT_TRUE(Has(out, "ReadEventData >> Finish reading of " + files[2] + " (3/3)")) << out;
}

TEST_F(ReadEventDataTest, ClockDifferencesReachTheFrames) {
    // Pulses 40 ms apart: from the second frame on, offset 1 is 40000 us.
    TestConverter c;
    c._EventDecoder->bins[10] = {0.0, 39990.0, 40010.0};
    Allocate(c, 2);
    Stream s;
    for (int f = 0; f < 6; ++f) {
        s.T0();
        s.N(10, 1.0, 1);
    }
    PutModule(c, s);
    Read(c);
    EXPECT_EQ(Counts(c, 0)[1], 5.0);  // frames 1-5; frame 0 has no earlier pulse
}

TEST_F(ReadEventDataTest, MissingFilesAndModulesAreReported) {
    Stream s;
    for (int f = 0; f < 3; ++f) {
        s.T0();
        s.N(10, 150.0);
    }
    TestConverter c;
    Allocate(c, 1);
    std::string out = Read(c);
    EXPECT_FALSE(c._Status);
    EXPECT_TRUE(Has(out, "ERROR : VelkarisEventDataConverterTemplate >> ReadEventData >> dataFilelist is empty")) << out;

    PutModule(c, s);
    // The file the module lacks is named.
    c._instCode = "XUR";
    c._RunNumbers = {1234};
    out = Read(c, 0, 1);
    EXPECT_FALSE(c._Status);
    EXPECT_TRUE(Has(out, "ReadEventData >> dataFileList has no such module:00_001")) << out;
    EXPECT_TRUE(Has(out, "ReadEventData >> File not found. (XUR001234_00_001_000.edb)")) << out;
    c._DataFiles.Add("00_001", c._DataFiles.Find("00_000"));
    out = Read(c, 0, 1);
    EXPECT_FALSE(c._Status);
    EXPECT_TRUE(Has(out, "ReadEventData >> t0dataFileList has no such module:00_001")) << out;
    EXPECT_TRUE(Has(out, "ReadEventData >> File not found. (XUR001234_00_001_000.t0b)")) << out;

    // An event file that is gone; an empty one is only reported.
    c._T0DataFiles.Add("00_001", c._T0DataFiles.Find("00_000"));
    std::vector<std::string> files = c._DataFiles.Find("00_000");
    const std::string empty = RunFolder("XUR001234") + "/XUR001234_00_001_009.edb";
    WriteFile(empty, "");
    files.push_back(empty);
    c._DataFiles.Remove("00_001");
    c._DataFiles.Add("00_001", files);
    out = Read(c, 0, 1);
    EXPECT_TRUE(c._Status) << out;
    EXPECT_TRUE(Has(out, "ERROR : VelkarisEventDataConverterTemplate >> ReadEventData : " + empty + " is Empty."))
        << out;
    files.push_back(RunFolder("XUR001234") + "/XUR001234_00_001_010.edb");
    c._DataFiles.Remove("00_001");
    c._DataFiles.Add("00_001", files);
    out = Read(c, 0, 1);
    EXPECT_FALSE(c._Status);
    EXPECT_TRUE(Has(out, "ReadEventData >> fails to open event data file :" + files.back())) << out;
}

TEST_F(ReadEventDataTest, AnUnreadableIndexIsNeverReplacedByTheLastOne) {
    Stream s;
    for (int f = 0; f < 4; ++f) {
        s.T0();
        s.N(10, 150.0);
    }
    TestConverter c;
    Allocate(c, 1);
    PutModule(c, s);
    Read(c);
    ASSERT_EQ(Total(c), 4.0);
    // Module 00_001 with the same events and an index file that is gone.
    c._DataFiles.Add("00_001", c._DataFiles.Find("00_000"));
    c._T0DataFiles.Add("00_001", std::vector<std::string>(1, root + "/gone.t0b"));
    const std::string out = Read(c, 0, 1);
    EXPECT_FALSE(c._Status);
    EXPECT_TRUE(Has(out, "ERROR : VelkarisEventDataConverterTemplate >> ReadEventData >> fails to read T0Index")) << out;
    EXPECT_EQ(Total(c), 4.0);
}

TEST_F(ReadEventDataTest, AnIndexPastTheEventsCountsWhatIsThere) {
    Stream s;
    for (int f = 0; f < 5; ++f) {
        s.T0();
        for (int i = 0; i < 10; ++i) s.N(10, 150.0);
    }
    TestConverter c;
    Allocate(c, 2);
    PutModule(c, s);
    // Cut the file inside frame 2 (records 24-35): 5 neutrons of it remain.
    const std::string edb = c._DataFiles.Find("00_000")[0];
    WriteFile(edb, s.bytes.substr(0, 31 * 8));
    std::string out = Read(c);
    EXPECT_TRUE(c._Status) << out;
    EXPECT_EQ(Total(c), 25.0);
    EXPECT_TRUE(Has(out, "Warning : VelkarisEventDataConverterTemplate >> ReadEventData >> WARNING : next_posi is "
                         "larger than the file size : something wrong."))
        << out;
    EXPECT_TRUE(Has(out, "ReadEventData >> WARNING : k=0, T0Table.size()=6")) << out;
    EXPECT_TRUE(Has(out, "ReadEventData >> WARNING : ReadingPointer[k]=0, ReadingPointer[k+1]=5")) << out;

    // The first T0 past the end of the events: three records before it, two left.
    Stream late;
    for (int i = 0; i < 3; ++i) late.Junk();
    for (int f = 0; f < 3; ++f) {
        late.T0();
        late.N(10, 150.0);
    }
    TestConverter d;
    Allocate(d, 1);
    PutModule(d, late, {}, "00_001");
    WriteFile(d._DataFiles.Find("00_001")[0], late.bytes.substr(0, 16));
    out = Read(d, 0, 1);
    EXPECT_FALSE(d._Status);
    EXPECT_TRUE(Has(out, "ReadEventData >>  Cannot read enough event data from files")) << out;
}

TEST_F(ReadEventDataTest, CaseTablesFollowTheT0IndexByPulseId) {
    Stream s;
    for (int f = 0; f < 4; ++f) {
        s.T0();
        s.N(10, 150.0);
    }
    // Trigger frames of pulses 2 and 3 only: case 2, then [0, 0].
    for (bool checked : {true, false}) {
        PairConverter c;
        c._CaseDecoder->_NumOfCases = 2;
        c._CaseDecoder->isCheckedPulseId = checked;
        Allocate(c, 2);
        PairFilter* f = c._CaseDecoder->PutFilter();
        f->filterCaseTable = new std::vector<std::vector<UInt4>*>{new std::vector<UInt4>{2}, new std::vector<UInt4>{0, 0}};
        f->filterPulseIdList = {2, 3};
        f->isFilterReady = true;
        const std::string folder = RunFolder("XUR001234");
        WriteFile(folder + "/XUR001234_00_000_000.edb", s.bytes);
        T0TreatToolsNodrik tools;
        Captured([&] {
            tools.readOrgEvent(folder + "/XUR001234_00_000_000.edb");
            tools.saveT0IndexEvent(folder + "/XUR001234_00_000_000.t0b");
        });
        c._DataFiles.Add("00_000", std::vector<std::string>(1, folder + "/XUR001234_00_000_000.edb"));
        c._T0DataFiles.Add("00_000", std::vector<std::string>(1, folder + "/XUR001234_00_000_000.t0b"));
        const std::string out = Captured([&] { c.ReadEventData(0, 0); });
        EXPECT_TRUE(c._Status) << out;
        if (checked) {
            // Pulse 1 has no trigger frame: [0, 0]; pulse 2: case 2; pulse 3: dropped.
            EXPECT_EQ(Total(c), 1.0) << out;
            EXPECT_EQ(Counts(c, 4)[1], 1.0) << out;
        } else {
            // Two case lists for four frames: frame 0 is case 2, frame 1
            // has none, and the frames the trigger stream does not reach
            // get none either (not case 1).
            EXPECT_TRUE(Has(out, " T0 sizes are different between Neutron Event and CaseTable [ 5, 2 ]")) << out;
            EXPECT_EQ(Total(c), 1.0) << out;
            EXPECT_EQ(Counts(c, 4)[1], 1.0) << out;
            EXPECT_EQ(Counts(c, 0)[1], 0.0) << out;
        }
    }
}

}  // namespace
