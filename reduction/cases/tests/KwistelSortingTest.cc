/*
 * Tests how VelkarisFilterKwistel turns trigger records into case tables. The helpers build
 * case-information XML and byte blocks of frames; PreCaseSorting sorts a block for one trigger
 * network, PutMergedEvents and PutFilterCaseTable expose the intermediate results, and
 * MakeCaseTable joins the networks by pulse id into the final table. Tests that call
 * PreCaseSorting directly set isTrigTableReady before MakeCaseTable. A row with start times is a
 * flat list of pairs (case, start TOF): {0, 0, 1, 100} means case 0 from the frame start and case
 * 1 from TOF 100. Time slicing, case lookup by TOF, counter conditions and text dumps are checked
 * separately.
 */
#include "reduction/cases/VelkarisFilterKwistel.hh"
#include "reduction/cases/tests/KwistelTestFixtures.hh"
#include "reduction/cases/tests/KwistelTestSupport.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

using namespace kwistel_test;
using velkaris_test::AfterStamp;
using velkaris_test::Captured;
using velkaris_test::EnvGuard;
using velkaris_test::Lines;
using velkaris_test::TempDirTest;

namespace {
// i is the filter's position in the list and c the case it gives; the two are independent, as in
// Filter(1, 5, ...), where the second filter yields case 5.
std::string Filter(UInt4 i, UInt4 c, const std::string& signal, const std::string& extra = "") {
    return "<filter i=\"" + std::to_string(i) + "\" case=\"" + std::to_string(c) + "\">" + signal +
           "<timeRange/>" + extra + "</filter>";
}

// An empty cont puts no condition on the value, so a record on the right input passes whatever its
// level. For DIO, cont holds eight entries, 0 or 1 for a required level and x for a free one; for
// LADC1 it holds a range, so "100,200" accepts 150 but not 50.
std::string Kwistel(UInt4 i, UInt4 index, const std::string& io, const std::string& type, const std::string& cont) {
    return "<kwistel i=\"" + std::to_string(i) + "\" index=\"" + std::to_string(index) + "\" io=\"" + io +
           "\" type=\"" + type + "\">" + cont + "</kwistel>";
}

// A block of frames: each frame a T0 (pid), a clock, then its records.
struct Block {
    Bytes data;
    // Start of each frame counted in 8-byte records, not bytes: a frame beginning at byte 24 is
    // entry 3.
    std::vector<UInt8> t0;
    // The index is taken before anything is written, so it points at the T0 record, or at the
    // clock record when withT0 is false. Such a frame still has its entry in the table but carries
    // no pulse id.
    void Frame(UInt8 pid, const std::function<void(Bytes&)>& records, bool withT0 = true) {
        t0.push_back(data.size() / 8);
        if (withT0) PutT0(data, pid);
        PutClock(data, 500.0 + 0.04 * static_cast<Double>(pid));
        records(data);
    }
    // Closes a copy of the index list with the end of the data, so n frames give n + 1 entries and
    // frame k lies between entries k and k + 1. The member t0 stays open, so more frames can be
    // added later.
    std::vector<UInt8> Table() const {
        std::vector<UInt8> t = t0;
        t.push_back(data.size() / 8);
        return t;
    }
};

// Writes each event as TOF, number of cases, cases. The count keeps the event borders visible:
// 100, 2, 2, 3 is one event at TOF 100 with cases 2 and 3.
std::vector<UInt4> CasesOfEvents(const std::vector<VelkarisOneCase>& events) {
    std::vector<UInt4> out;
    for (const VelkarisOneCase& e : events) {
        out.push_back(e.TOF);
        out.push_back(static_cast<UInt4>(e.Cases.size()));
        out.insert(out.end(), e.Cases.begin(), e.Cases.end());
    }
    return out;
}
}  // namespace

class KwistelSorting : public TempDirTest {
protected:
    EnvGuard quiet{"VELKARIS_LOG_QUIET", NULL};
};

TEST_F(KwistelSorting, RecordsGetEveryMatchingCase) {
    // Cases 1 and 3 require opposite levels of input 4 while case 2 takes either, so one DIO
    // record can match two filters at once.
    const std::string info = Xml(
        "<filters n=\"4\">" +
        Filter(0, 1, "<signal n=\"1\">" + Kwistel(0, 0, "DIO4R", "DIO", "x,x,x,0,x,x,x,x") + "</signal>") +
        Filter(1, 2, "<signal n=\"1\">" + Kwistel(0, 0, "DIO4R", "DIO", "") + "</signal>") +
        Filter(2, 3, "<signal n=\"1\">" + Kwistel(0, 0, "DIO4R", "DIO", "x,x,x,1,x,x,x,x") + "</signal>") +
        Filter(3, 4, "<signal n=\"1\">" + Kwistel(0, 0, "DIO1R", "LADC1", "100,200") + "</signal>") + "</filters>");
    std::unique_ptr<VelkarisFilterKwistel> f = MakeFilter("2", info);
    Block b;
    b.Frame(1, [](Bytes& d) {
        PutDio(d, 3, 100, 0x08);  // input 4 high: cases 2 and 3 (case 1 vetoes)
        PutDio(d, 3, 200, 0x00);  // input 4 low: cases 1 and 2; case 3's veto ends its trial
        PutDio(d, 5, 300, 0x08);  // tested by no group: not stored
        PutAdc(d, 0, 400, 50);    // vetoed by every group that tests it: [0]
        PutAdc(d, 0, 500, 150);   // case 4
    });
    Captured([&] { f->PreCaseSorting(b.data.data(), b.Table(), 0); });
    // The first argument picks the kind of event, 1 for DIO and 2 for LADC1. A record that is
    // tested but vetoed is kept as case 0, as at TOF 400, while one on an input that no filter
    // names leaves no event, as at TOF 300.
    EXPECT_EQ(CasesOfEvents(f->_VKS->PutMergedEvents(1, 0)), (std::vector<UInt4>{100, 2, 2, 3, 200, 2, 1, 2}));
    EXPECT_EQ(CasesOfEvents(f->_VKS->PutMergedEvents(2, 0)), (std::vector<UInt4>{400, 1, 0, 500, 1, 4}));
    EXPECT_EQ(f->PutFilterPulseIdList(0), (std::vector<UInt8>{1}));
}

TEST_F(KwistelSorting, FramesWithoutPulseIdAreDropped) {
    std::unique_ptr<VelkarisFilterKwistel> f = MakeFilter("2", DioCaseInfo());
    Block b;
    b.Frame(7, [](Bytes& d) { PutDio(d, 0, 100, 0x01); });
    b.Frame(0, [](Bytes& d) { PutDio(d, 1, 100, 0x02); }, false);  // no T0 record
    b.Frame(9, [](Bytes& d) { PutDio(d, 2, 100, 0x04); });
    std::string said = Captured([&] { f->PreCaseSorting(b.data.data(), b.Table(), 0); });
    EXPECT_EQ(said, "VelkarisFilterKwistel::CaseSorting :: data includes no PulseId\n");
    EXPECT_EQ(f->PutFilterPulseIdList(0), (std::vector<UInt8>{7, 9}));
    // Frame 9 starts with case 1, inherited from frame 7. The dropped frame would have set case 2,
    // so a 2 in either row would mean that its events had leaked into a neighbour.
    EXPECT_EQ(f->PutFilterCaseTable(0), (Table{{0, 0, 1, 100}, {1, 0, 3, 100}}));
    // A table of one entry sorts nothing and adds nothing.
    Captured([&] { f->PreCaseSorting(b.data.data(), std::vector<UInt8>{0}, 0); });
    EXPECT_EQ(f->PutFilterPulseIdList(0).size(), 2u);
    // The next block goes on from the case in force at the end of the last.
    Block c;
    c.Frame(10, [](Bytes&) {});
    Captured([&] { f->PreCaseSorting(c.data.data(), c.Table(), 0); });
    EXPECT_EQ(f->PutFilterCaseTable(0).back(), (std::vector<UInt4>{3, 0}));
}

TEST_F(KwistelSorting, CountersSortOnOneThread) {
    // The counter condition 0,3,1 cuts the range 0 to 3 into three slices, so two filter cases
    // times three counter cases give six combined cases.
    const std::string info = Xml(
        "<filters n=\"2\">" +
        Filter(0, 1, "<signal n=\"1\">" + Kwistel(0, 0, "DIO1R", "DIO", "") + "</signal>") +
        Filter(1, 2, "<signal n=\"1\">" + Kwistel(0, 0, "DIO2R", "DIO", "") + "</signal>") +
        "</filters><counters n=\"1\"><counter i=\"0\" type=\"NORMAL\"><signal n=\"1\">" +
        Kwistel(0, 0, "DIO3R", "DIO", "") +
        "</signal><conversionVal>1</conversionVal><conditions type=\"2\"><cond>0,3,1</cond></conditions>"
        "</counter></counters>");
    std::unique_ptr<VelkarisFilterKwistel> f = MakeFilter("2", info);
    EXPECT_EQ(f->numOfCases, 6u);
    EXPECT_EQ(f->PutListOfCases(), (std::vector<UInt4>{1, 2, 3, 4, 5, 6}));
    // In frame 2, filter case 2 with count 1 (slice 2) gives (2 - 1) x 3 + 2 = 5, and the count of
    // 2 at TOF 2000 gives 6. Frame 4 begins with the count already at 3, past the last slice, so
    // it stays at 0 although its filter matches.
    Block b;
    // Odd ids fire input 1 and even ids input 2 at TOF 1000, so the filter case alternates, while
    // input 3 raises the count once per frame at TOF 2000.
    for (UInt8 pid = 1; pid <= 4; ++pid) {
        b.Frame(pid, [pid](Bytes& d) {
            PutDio(d, pid % 2 == 1 ? 0 : 1, 1000, 0);  // filter case 1 or 2
            PutDio(d, 2, 2000, 0);                       // count + 1
        });
    }
    Captured([&] { f->PreCaseSorting(b.data.data(), b.Table(), 0); });
    // The filter is made with "2", yet the storage works with one thread. The count runs on across
    // frames, so the cases of frame 2 depend on the count that frame 1 left behind.
    EXPECT_EQ(f->_VKS->_NumOfMulTh, 1u);
    // Every trigger event and clock also gives the counter's case: count 0
    // is slice 1, count 1 slice 2, count 2 slice 3, count 3 past the end (0).
    // Filter case g and counter case c combine into (g - 1) x 3 + c.
    EXPECT_EQ(f->PutFilterCaseTable(0), (Table{{0, 0, 1, 1000, 2, 2000}, {2, 0, 5, 1000, 6, 2000},
                                               {6, 0, 3, 1000, 0, 2000}, {0, 0}}));
    f->isTrigTableReady = true;
    f->MakeCaseTable(false);
    EXPECT_EQ(CaseTableOf(*f)[1], (std::vector<UInt4>{2, 0, 5, 1000, 6, 2000}));
}

// With counters a case number combines a filter case g and a counter case
// c as (g - 1) x C + c; the AND test is that of filter case g. Case 2 here is
// an AND filter without conditions, which never passes: combined case 2
// (filter 1, counter 2) must not be judged by it.
TEST_F(KwistelSorting, CombinedCasesTakeTheAndTestOfTheirFilterCase) {
    const std::string info = Xml(
        "<filters n=\"2\">" + Filter(0, 1, "<signal n=\"1\">" + Kwistel(0, 0, "DIO1R", "DIO", "") + "</signal>") +
        Filter(1, 2, "<signal n=\"0\" cnd=\"AND\"/>") +
        "</filters><counters n=\"1\"><counter i=\"0\" type=\"NORMAL\"><signal n=\"1\">" +
        Kwistel(0, 0, "DIO3R", "DIO", "") +
        "</signal><conversionVal>1</conversionVal><conditions type=\"2\"><cond>0,3,1</cond></conditions>"
        "</counter></counters>");
    std::unique_ptr<VelkarisFilterKwistel> f = MakeFilter("1", info);
    EXPECT_EQ(f->numOfCases, 6u);
    // Frame 2 has no record on input 1 or 2 and inherits filter case 1, so every case here belongs
    // to that filter. The numbers of filter case 2 would be 4 to 6.
    Block b;
    b.Frame(1, [](Bytes& d) {
        PutDio(d, 0, 1000, 0);  // filter case 1, count 0: case 1
        PutDio(d, 2, 2000, 0);  // count 1: case 2
    });
    b.Frame(2, [](Bytes& d) { PutDio(d, 2, 500, 0); });  // count 2: case 3
    Captured([&] { f->PreCaseSorting(b.data.data(), b.Table(), 0); });
    // The sorted and the final table must be equal. Applying the AND test of filter case 2 to the
    // combined number 2 would turn its entries into 0 in the final table.
    const Table sorted{{0, 0, 1, 1000, 2, 2000}, {2, 0, 3, 500}};
    EXPECT_EQ(f->PutFilterCaseTable(0), sorted);
    f->isTrigTableReady = true;
    f->MakeCaseTable(false);
    EXPECT_EQ(CaseTableOf(*f), sorted);
}

TEST_F(KwistelSorting, CaseTableAcceptsKnownCasesOnly) {
    // Cases 1 and 5 are defined: two cases, so case 5 is outside them.
    const std::string info = Xml(
        "<filters n=\"2\">" +
        Filter(0, 1, "<signal n=\"1\">" + Kwistel(0, 0, "DIO1R", "DIO", "") + "</signal>") +
        Filter(1, 5, "<signal n=\"1\">" + Kwistel(0, 0, "DIO2R", "DIO", "") + "</signal>") + "</filters>");
    std::unique_ptr<VelkarisFilterKwistel> f = MakeFilter("1", info);
    EXPECT_EQ(f->numOfCases, 2u);
    Block b;
    b.Frame(3, [](Bytes& d) {
        PutDio(d, 0, 0, 0);
        PutDio(d, 1, 300, 0);
    });
    Captured([&] { f->PreCaseSorting(b.data.data(), b.Table(), 0); });
    // Sorting keeps the case number as the filter gives it, so 5 still appears here. The limit of
    // numOfCases takes effect in MakeCaseTable, which writes 0 instead but keeps TOF 300, because
    // that is where case 1 ends.
    EXPECT_EQ(f->PutFilterCaseTable(0), (Table{{0, 0, 1, 0, 5, 300}}));
    f->isTrigTableReady = true;
    f->MakeCaseTable(false);
    EXPECT_EQ(CaseTableOf(*f), (Table{{0, 0, 1, 0, 0, 300}}));
    EXPECT_EQ(f->filterPulseIdList, (std::vector<UInt8>{3}));
    EXPECT_EQ(f->_VCR->_InitialCase, 0u);
    // Without a path the dump goes to the captured output, with a path to the file, and both must
    // give the same line. Each number is followed by a comma, the last one too.
    std::vector<std::string> out = Lines(Captured([&] { f->DumpCaseTable(); }));
    EXPECT_EQ(out, (std::vector<std::string>{"filterCaseTable->at(0) = 0,0,1,0,0,300,"}));
    const std::string path = Path("table.txt");
    f->DumpCaseTable(path);
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, out[0]);
}

// Two trigger networks: output frames by pulse id from the networks that
// have it; an AND filter naming both needs both to hold its case.
TEST_F(KwistelSorting, TwoTriggerNetworksCombine) {
    const std::string info = Xml(
        "<filters n=\"2\">" +
        Filter(0, 1, "<signal n=\"1\">" + Kwistel(0, 0, "DIO1R", "DIO", "") + "</signal>") +
        Filter(1, 2,
               "<signal n=\"2\" cnd=\"AND\">" + Kwistel(0, 0, "DIO2R", "DIO", "") + Kwistel(1, 1, "DIO3R", "DIO", "") +
                   "</signal>") +
        "</filters>");
    std::unique_ptr<VelkarisFilterKwistel> f = MakeFilter("2", info);
    // Pulse ids 11 and 12 are on both networks, 10 only on the first and 13 only on the second, so
    // both shared and one-sided frames reach the final table.
    Block n0, n1;
    n0.Frame(10, [](Bytes& d) { PutDio(d, 0, 100, 0); });
    n0.Frame(11, [](Bytes& d) { PutDio(d, 1, 200, 0); });
    n0.Frame(12, [](Bytes&) {});
    n1.Frame(11, [](Bytes& d) { PutDio(d, 2, 300, 0); });
    n1.Frame(12, [](Bytes&) {});
    n1.Frame(13, [](Bytes&) {});
    Captured([&] {
        f->PreCaseSorting(n0.data.data(), n0.Table(), 0);
        f->PreCaseSorting(n1.data.data(), n1.Table(), 1);
    });
    // Each network carries its own case forward: the second holds case 2 from TOF 300 of id 11
    // through ids 12 and 13.
    EXPECT_EQ(f->PutFilterCaseTable(1), (Table{{0, 0, 2, 300}, {2, 0}, {2, 0}}));
    f->isTrigTableReady = true;
    f->MakeCaseTable(false);
    EXPECT_EQ(f->filterPulseIdList, (std::vector<UInt8>{10, 11, 12, 13}));
    // For id 11, case 1 ends at TOF 200 when the first network changes to case 2; the second
    // follows at 300, and from then on the AND filter passes. Id 12 begins with both networks in
    // case 2. Id 13 has only the second network, so the AND fails and the row is 0.
    EXPECT_EQ(CaseTableOf(*f), (Table{{0, 0, 1, 100}, {1, 0, 0, 200, 2, 300}, {2, 0}, {0, 0}}));
    EXPECT_TRUE(f->isFilterReady);

    // A network without frames stops the table.
    f->ClearAllTables(1, true);
    std::vector<std::string> said = Said([&] { f->MakeCaseTable(false); });
    EXPECT_EQ(said.back(), "ERROR : VelkarisFilterKwistel::_filterPulseIdList[ IndexOfTrigFile[i].first ] is Empty. i=1");
    EXPECT_FALSE(f->isFilterReady);
}

TEST_F(KwistelSorting, SequentialReaderMatchesBlockReader) {
    // The sequential reader starts from case 0.
    DioRun run = MakeDioRun(60, 5);
    const std::string evt = Path("seq.edb");
    ASSERT_TRUE(WriteFile(evt, run.data));
    std::unique_ptr<VelkarisFilterKwistel> f = MakeFilter("1", DioCaseInfo());
    // This reader also builds the final table itself, so the test neither sets isTrigTableReady
    // nor calls MakeCaseTable.
    std::vector<std::string> said = Said([&] { f->ReadTrigEventFile(evt, 0); });
    EXPECT_EQ(said.back(), "Message : VelkarisFilterKwistel::ReadTrigEventFile >> CaseTable is ready.");
    EXPECT_EQ(CaseTableOf(*f), run.expected);
    EXPECT_EQ(f->filterPulseIdList, run.pids);
    // The clock is in seconds, and the 60th frame lies 59 x 0.04 = 2.36 s after the first.
    EXPECT_NEAR(f->PutFilterInstClockList(0)[59], 1000.0 + 0.04 * 59, 1e-6);
    said = Said([&] { f->ReadTrigEventFile(Path("none.edb"), 0); });
    EXPECT_EQ(said.back(), "ERROR : VelkarisFilterKwistel::ReadTrigEventFile : Fails to open event data " +
                               Path("none.edb"));
    // Through the interface: no T0 indexes given.
    std::unique_ptr<VelkarisFilterKwistel> g = MakeFilter("1", DioCaseInfo());
    Captured([&] { EXPECT_EQ(g->ReadCaseEventFiles(0, {evt}, {}), 0); });
    EXPECT_EQ(CaseTableOf(*g), run.expected);
}

TEST_F(KwistelSorting, DumpOfTriggerFiles) {
    // Channel 0 is printed as DIO1 Up and channel 16 as DIO1 Down. The bits of 0x81 are printed
    // lowest first, as 1,0,0,0,0,0,0,1.
    Bytes d;
    PutT0(d, 5);
    PutClock(d, 100.5);
    PutDio(d, 0, 40000, 0x81);
    PutClock(d, 101.75);
    PutAdc(d, 16, 400, 1234);
    const std::string evt = Path("dump.edb"), out = Path("dump.txt");
    ASSERT_TRUE(WriteFile(evt, d));
    VelkarisFilterKwistel f;
    Captured([&] { EXPECT_TRUE(f.DumpTrigEventFile(evt, out, true, true)); });
    std::ifstream in(out);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "#         Date Time,     Time(sec),   TOF(m-sec),   Trigger, Type [bits]");
    EXPECT_EQ(lines[1], "=== Kicker ID : 5");
    // TOF counts are divided by 40, so 40000 prints as 1000.0000 and 400 as 10.0000. The date is
    // the clock added to 2008/01/01 09:00:00 with the fraction cut off: 100.5 s gives 09:01:40.
    // The time column counts from the first clock, 101.75 - 100.5 = 1.25.
    EXPECT_EQ(lines[2], "2008/01/01 09:01:40,      0.000000,    1000.0000, DIO1  Up ,     DIO [1,0,0,0,0,0,0,1]");
    EXPECT_EQ(lines[3], "2008/01/01 09:01:41,      1.250000,      10.0000, DIO1 Down, LS ADC1 [1234,0,0,0,0,0,0,0]");
    Captured([&] { EXPECT_TRUE(f.DumpTrigEventFile(evt, out, false, false)); });
    std::ifstream plain(out);
    std::string first;
    std::getline(plain, first);
    // With both switches off there is no header and no pulse id line, so the first line is already
    // a record.
    EXPECT_EQ(first, "    0.000000,   1000.0000, 0, 1,1,0,0,0,0,0,0,1");
    std::vector<std::string> said = Said([&] { EXPECT_FALSE(f.DumpTrigEventFile(Path("no.edb"), out)); });
    EXPECT_EQ(said.back(), "ERROR : VelkarisFilterKwistel::DumpTrigEventFile : Fails to open event data " +
                               Path("no.edb"));
    // Here the event file can be read and the output path is what fails; the same message is used,
    // naming that path.
    said = Said([&] { EXPECT_FALSE(f.DumpTrigEventFile(evt, dir + "/no/such/dir.txt")); });
    EXPECT_EQ(said.back(), "ERROR : VelkarisFilterKwistel::DumpTrigEventFile : Fails to open event data " + dir +
                               "/no/such/dir.txt");
}

TEST_F(KwistelSorting, CaseOfAnEvent) {
    VelkarisFilterKwistel f;
    // Starts in the list are in counts of 1/40 of the tof unit, so 40000 stands for 1000.0. A
    // start belongs to the new case: 999.9 gives 2 and 1000.0 gives 3. Before the first start the
    // case is 0, as with 0.1 against 10 / 40 = 0.25. Of two pairs with equal starts the later
    // wins, and a last number without a start is ignored.
    struct {
        std::vector<UInt4> list;
        Double tof;
        UInt4 expected;
    } cases[] = {
        {{2, 0, 3, 40000}, 999.9, 2}, {{2, 0, 3, 40000}, 1000.0, 3}, {{2, 10}, 0.1, 0},
        {{}, 5.0, 0},                 {{4, 0, 5, 0}, 0.0, 5},          {{1, 0, 2, 400, 3}, 20.0, 2},
    };
    for (auto& c : cases) {
        Double tof = c.tof;
        EXPECT_EQ(f.GetCaseFromTof(0, &tof, &c.list), c.expected) << c.tof;
        EXPECT_EQ(tof, c.tof);
    }
    std::vector<UInt4> one = {7};
    Double tof = 1.0;
    // A list of one number has no start at all; its case is returned with a message. A NULL list
    // gives 0.
    std::vector<std::string> said = Said([&] { EXPECT_EQ(f.GetCaseFromTof(0, &tof, &one), 7u); });
    EXPECT_EQ(said, (std::vector<std::string>{"Message : VelkarisFilterKwistel::GetCaseFromTof > num_of_cases=1"}));
    EXPECT_EQ(f.GetCaseFromTof(0, &tof, NULL), 0u);
}

TEST_F(KwistelSorting, TimeSlicing) {
    VelkarisFilterKwistel f;
    EXPECT_FALSE(f.isTimeSlicing());
    // No slices are set yet, so the call reports an error and leaves the table pointer null.
    std::vector<std::string> said = Said([&] { f.MakeTimeSlicingCases({1, 2}, {0, 1}); });
    EXPECT_EQ(said.back(), "ERROR : VelkarisFilterKwistel::MakeTimeSlicingCases false");
    EXPECT_EQ(f.filterCaseTable, nullptr);
    // A flat list of start and end pairs in seconds. Windows may touch or leave gaps, and their
    // order gives the case numbers from 1.
    f.SetTimeSlicing({0, 10, 10, 20, 100, 110});
    EXPECT_TRUE(f.isTimeSlicing());
    EXPECT_EQ(f.numOfCases, 3u);
    EXPECT_EQ(f.PutListOfCases(), (std::vector<UInt4>{1, 2, 3}));
    // Windows (0, 10), (10, 20), (100, 110) s from the first T0: the last
    // frame of each window is not counted.
    f.MakeTimeSlicingCases({50, 51, 52, 53, 54, 55}, {1000, 1004, 1008, 1012, 1016, 1020});
    EXPECT_TRUE(f.isFilterReady);
    // The frames lie 0, 4, 8, 12, 16 and 20 s after the first. The first window holds 0, 4 and 8
    // and leaves out 8; the second holds 12 and 16 and leaves out 16. These rows hold the case
    // alone, without a TOF.
    EXPECT_EQ(CaseTableOf(f), (Table{{1}, {1}, {0}, {2}, {0}, {0}}));
    EXPECT_EQ(f.filterPulseIdList, (std::vector<UInt8>{50, 51, 52, 53, 54, 55}));
    // Times out of order: a window's walk stops at the first frame past it.
    f.MakeTimeSlicingCases({1, 2, 3, 4}, {1000, 1012, 1004, 1016});
    // The offsets are 0, 12, 4 and 16 s. The walk of the first window ends at 12, so the frame at
    // 0 is also its last and gets no case, and the frame at 4 is not reached although it lies
    // inside the window.
    EXPECT_EQ(CaseTableOf(f), (Table{{0}, {2}, {0}, {0}}));

    // From a case-information file of type 2.
    VelkarisFilterKwistel g;
    Captured([&] { EXPECT_EQ(g.ReadCaseInfoFile(Xml("<timeSlicing type=\"2\"><time>0,4,2</time></timeSlicing>")), 0); });
    // Start 0, end 4 and step 2 make three cases here, one more than 4 / 2.
    EXPECT_EQ(g.numOfCases, 3u);
    // A step of zero is refused without a loop: no cases.
    VelkarisFilterKwistel h;
    Captured([&] { EXPECT_EQ(h.ReadCaseInfoFile(Xml("<timeSlicing type=\"2\"><time>0,4,0</time></timeSlicing>")), 0); });
    EXPECT_FALSE(h.isTimeSlicing());
    EXPECT_EQ(h.numOfCases, 0u);
    EXPECT_TRUE(h.PutListOfCases().empty());
}

TEST_F(KwistelSorting, CounterConditions) {
    // Two different refusals are checked, no case information at all and case information without
    // counters. Both give an empty list and their own message.
    VelkarisFilterKwistel none;
    std::vector<std::string> said = Said([&] { EXPECT_TRUE(none.PutListOfCounterConditions().empty()); });
    EXPECT_EQ(said.back(), "ERROR : VelkarisFilterKwistel::PutListOfContainerConditions > CaseInfo is not ready.");
    std::unique_ptr<VelkarisFilterKwistel> noCounters = MakeFilter("1", DioCaseInfo());
    said = Said([&] { EXPECT_TRUE(noCounters->PutListOfCounterConditions().empty()); });
    EXPECT_EQ(said.back(), "ERROR : VelkarisFilterKwistel::PutListOfContainerConditions > TrigCounter is empty.");

    // Conditions of type 2 are numbered by their slices, here 10 / 2.5 = 4 cases, while type 1
    // names its case in the attribute, here 6. Number 5 stays unused.
    std::unique_ptr<VelkarisFilterKwistel> f = MakeFilter(
        "1", Xml("<counters n=\"2\"><counter i=\"0\" type=\"NORMAL\"><signal n=\"0\"/>"
                 "<conditions type=\"2\"><cond>0,10,2.5</cond></conditions></counter>"
                 "<counter i=\"1\" type=\"ABC\"><signal n=\"0\"/><conditions type=\"1\">"
                 "<cond case=\"6\">10,20</cond></conditions></counter></counters>"));
    typedef std::vector<std::pair<Double, Double> > Ranges;
    // The position in this list is the case number, so position 0 and the unused number 5 are
    // filled with (0, 0). PutListOfCases leaves both out.
    EXPECT_EQ(f->PutListOfCounterConditions(),
              (Ranges{{0, 0}, {0, 2.5}, {2.5, 5}, {5, 7.5}, {7.5, 10}, {0, 0}, {10, 20}}));
    EXPECT_EQ(f->PutListOfCases(), (std::vector<UInt4>{1, 2, 3, 4, 6}));
}

TEST_F(KwistelSorting, FewCasesNumberedUpToTheLargestCaseId) {
    // The candidates of every signal once walked all case numbers up to the
    // largest, 256 times per block: a file with cases 999999 and 1000000
    // sorted for seconds. Only the numbered cases take part.
    const std::string info = Xml(
        "<filters n=\"2\">" +
        Filter(0, 1000000, "<signal n=\"1\">" + Kwistel(0, 0, "DIO1R", "DIO", "") + "</signal>") +
        Filter(1, 999999, "<signal n=\"1\">" + Kwistel(0, 0, "DIO2R", "DIO", "") + "</signal>") + "</filters>");
    std::unique_ptr<VelkarisFilterKwistel> f = MakeFilter("2", info);
    Block b;
    b.Frame(1, [](Bytes& d) {
        PutDio(d, 1, 100, 0x02);
        PutDio(d, 0, 200, 0x01);
        PutDio(d, 4, 300, 0x10);  // no filter tests input 5
    });
    Captured([&] { f->PreCaseSorting(b.data.data(), b.Table(), 0); });
    // The row keeps the large numbers as the filters give them, since numOfCases does not limit
    // them at this stage. The record on input 5 leaves no entry.
    EXPECT_EQ(f->PutFilterCaseTable(0), (Table{{0, 0, 999999, 100, 1000000, 200}}));
}
