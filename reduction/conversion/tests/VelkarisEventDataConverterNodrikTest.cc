// The Nodrik converter on a small instrument of its own, from event files
// on disk to the filled matrix:
//   DAQ 0 module 0: slot 0 tube 0 (pixels 0-3), slot 1 tube 1 (pixels 4-7)
//   DAQ 0 module 1: slot 0 tube 2 (pixels 8-11), usually without event files
// Pixels 0-3 are binned by pattern 0, pixels 4-11 by pattern 1 with a TOF
// mask inside its second bin; bank "front" lists tubes 0 and 1.
#include "reduction/binning/VelkarisUnitConverter.hh"
#include "reduction/conversion/VelkarisEventDataConverterNodrik.hh"
#include "reduction/conversion/VelkarisEventDataConverterSample.hh"
#include "reduction/conversion/tests/ConversionTestSupport.hh"
#include "reduction/d4matrix/VelkarisD4Matrix2.hh"

#include <cmath>
#include <map>

using namespace velkaris_conversion_test;

namespace {

const std::string kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

struct Pattern {
    int type;
    std::string params;
};

// Builds the wiring description as XML text, not as a file name. p0 and p1 fill binning patterns 0
// and 1: the default "1000,5000,1000" gives four bins with edges 1000, 2000 ... 5000, and
// "0,8000,2000" four bins of 2000. region goes into the time-dependent background element; the
// default "None" is for tests that subtract nothing.
std::string Wiring(const Pattern& p0 = {2, "1000,5000,1000"}, const Pattern& p1 = {2, "0,8000,2000"},
                   const std::string& region = "None") {
    // A pixel id is headPixelId plus the pixel's place in its tube, and slots count from 0 inside
    // each module. Slot 1 pixel 2 of module 0 is 4 + 2 = 6, slot 0 pixel 2 of module 1 is 8 + 2 =
    // 10. The mask 2500:3500 lies inside bin [2000, 4000) of the default pattern 1; pixels 0-3
    // name no mask.
    return kHead +
           "<wiringInfo inst=\"XUR\" version=\"1.5\" update=\"20250101000000\">"
           "<pixelInfo><daq daqId=\"0\">"
           "<module moduleNo=\"0\" detType=\"PSD\" n=\"2\">"
           "<detector i=\"0\" detId=\"0\" numAxis=\"1\" numPixel=\"4\" headPixelId=\"0\"/>"
           "<detector i=\"1\" detId=\"1\" numAxis=\"1\" numPixel=\"4\" headPixelId=\"4\"/></module>"
           "<module moduleNo=\"1\" detType=\"PSD\" n=\"1\">"
           "<detector i=\"0\" detId=\"2\" numAxis=\"1\" numPixel=\"4\" headPixelId=\"8\"/></module>"
           "</daq></pixelInfo>"
           "<tofBinInfo><tofBin patternId=\"0\" offsetBin=\"0\">0-3</tofBin>"
           "<tofBin patternId=\"1\" offsetBin=\"0\" maskPtnId=\"0\">4-11</tofBin></tofBinInfo>"
           "<tofBinPatternList><tofBinPattern patternId=\"0\" type=\"" +
           std::to_string(p0.type) + "\">" + p0.params +
           "</tofBinPattern>"
           "<tofBinPattern patternId=\"1\" type=\"" +
           std::to_string(p1.type) + "\">" + p1.params +
           "</tofBinPattern></tofBinPatternList>"
           "<tofMaskPatternList n=\"1\"><tofMaskPattern maskPtnId=\"0\" i=\"0\">2500:3500</tofMaskPattern>"
           "</tofMaskPatternList>"
           "<frameInfo frameNo=\"0\" boundary=\"0\" type=\"tof\"/>"
           "<tofTimeDependBackGround><region>" +
           region +
           "</region></tofTimeDependBackGround>"
           "<psdParam><parameter detId=\"0\">1000,1,0,100,3000</parameter>"
           "<parameter detId=\"1\">1000,1,0,100,3000</parameter>"
           "<parameter detId=\"2\">1000,1,0,100,3000</parameter></psdParam>"
           "<psdBinInfo psdBinSetId=\"0\">"
           "<positionBin i=\"0\" numPixel=\"4\" deltaX=\"250\" offsetX=\"0\">0</positionBin>"
           "<positionBin i=\"1\" numPixel=\"4\" deltaX=\"250\" offsetX=\"0\">1</positionBin>"
           "<positionBin i=\"2\" numPixel=\"4\" deltaX=\"250\" offsetX=\"0\">2</positionBin>"
           "</psdBinInfo></wiringInfo>";
}

// Tubes stand along y at 2.5 m from the sample.
std::string Detector() {
    // The bank lists tubes 0 and 1 only, so tube 2 has a position but no bank.
    // HeadersOfRunDetectorsAndBanks relies on this for its -1 entries and its warning.
    return kHead +
           "<detectorInfo inst=\"XUR\" version=\"1.5\" update=\"20250101000000\">"
           "<instrumentInfo><L1>18000</L1><samplePosition>0,0,0</samplePosition>"
           "<TypicalL2>2500</TypicalL2><TypicalDS>0.001</TypicalDS></instrumentInfo>"
           "<positionInfo n=\"3\">"
           "<position detId=\"0\" i=\"0\" numAxis=\"1\">0,0,2500,0,1000,0,500,25.4</position>"
           "<position detId=\"1\" i=\"1\" numAxis=\"1\">1000,0,2500,0,1000,0,500,25.4</position>"
           "<position detId=\"2\" i=\"2\" numAxis=\"1\">-1000,0,2500,0,1000,0,500,25.4</position>"
           "</positionInfo><bankInfo n=\"1\"><bank bankId=\"0\" i=\"0\" name=\"front\">0-1</bank></bankInfo>"
           "</detectorInfo>";
}

// Keeps the low eight bits of each value, so callers pass shifted numbers without masking them:
// 60000 (0xEA60) shifted by 16, 8 and 0 becomes 00 EA 60.
std::string Bytes(std::initializer_list<UInt4> v) {
    std::string s;
    for (UInt4 b : v) s.push_back(static_cast<char>(b & 0xFF));
    return s;
}

// A neutron of tube `slot` in the middle of its pixel k (charge division
// 1000 R / (L + R) in 250-wide pixels).
std::string Neutron(UInt4 slot, UInt4 k, Double tofUs) {
    // One tick is 0.025 us, so 1500 us is 60000 ticks; the record has 24 bits for them. lround
    // avoids losing a tick when the division falls just below a whole number.
    const UInt4 ticks = static_cast<UInt4>(std::lround(tofUs / 0.025));
    // L + R is held at 2000, so the position is R / 2. Pixel 1 has R = 750 and L = 1250, and 1000
    // * 750 / 2000 = 375 is the middle of [250, 500).
    const UInt4 R = 500 * k + 250, L = 2000 - R;
    // Eight bytes: a mark, three bytes of ticks, the slot, then L and R as two 12-bit numbers that
    // share the middle byte. L = 1250 (0x4E2) and R = 750 (0x2EE) give 4E 22 EE.
    return Bytes({0x5A, ticks >> 16, ticks >> 8, ticks, slot, L >> 4, ((L & 0xF) << 4) | (R >> 8), R});
}

// A T0 of the module with its pulse id, then an instrument-clock record.
std::string Pulse(UInt4 module, UInt4 pid) {
    static EventDataCreator c;
    // The first eight bytes of the encoded text are cut off, because the line below writes eight
    // of its own with the module number in them. Clock times advance by 0.04 s per pulse id.
    const std::string clock = c.encodePidClockEvent(static_cast<Int4>(pid), 536457600.0 + 0.04 * pid).substr(8);
    return Bytes({0x5B, 0, module, 0, pid >> 24, pid >> 16, pid >> 8, pid}) + clock;
}

// A pixel's expected counts by (pixel id, bin).
typedef std::map<std::pair<UInt4, UInt4>, Double> Counts;

// Events of module 0 over three pulses, closed by a fourth T0: the slot,
// tube pixel, TOF and the (pixel id, bin) they must land in (bin -1: none).
struct Event {
    // ModuleStream writes only slot, k and tof. bin is read by Expected alone, so changing it
    // alters no event, only what a test asks for.
    UInt4 slot, k;
    Double tof;
    int bin;
};
// By pixel id this is 3 counts in pixel 1 bin 0, 1 in pixel 3 bin 3, 4 in pixel 5 bin 1 and 2 in
// pixel 6 bin 3. 800 us lies before pattern 0 starts at 1000 and 9000 us after pattern 1 ends at
// 8000; 7999 us is just below the upper edge of the last bin. Literals in several tests below rest
// on these sums.
const std::vector<Event> kEvents = {
    {0, 1, 1500.0, 0}, {0, 1, 1500.0, 0}, {0, 1, 1520.0, 0}, {0, 3, 4500.0, 3}, {0, 0, 800.0, -1},
    {1, 1, 3000.0, 1}, {1, 1, 3100.0, 1}, {1, 1, 2900.0, 1}, {1, 1, 3000.0, 1}, {1, 2, 7000.0, 3},
    {1, 2, 7999.0, 3}, {1, 3, 9000.0, -1},
};

// Deals the events out in turn: event i goes into pulse i % pulses, so the twelve of kEvents make
// four in each of three pulses. They are not sorted by TOF within a pulse. The T0 after the loop
// ends the last frame.
std::string ModuleStream(UInt4 module, const std::vector<Event>& events, UInt4 pulses = 3) {
    std::string s;
    for (UInt4 p = 0; p < pulses; ++p) {
        s += Pulse(module, p + 1);
        for (size_t i = p; i < events.size(); i += pulses) s += Neutron(events[i].slot, events[i].k, events[i].tof);
    }
    return s + Pulse(module, pulses + 1);
}

// 4 * slot + k is the pixel id for module 0 only. Counts of module 1 must be added by hand, as is
// done for pixel 8 + 2 = 10 in the read buffer test.
Counts Expected(const std::vector<Event>& events, Double times = 1.0) {
    Counts c;
    for (const Event& e : events)
        if (e.bin >= 0) c[std::make_pair(4 * e.slot + e.k, static_cast<UInt4>(e.bin))] += times;
    return c;
}

std::vector<Double> Axis(Double start, Double end, Double step) {
    std::vector<Double> x;
    // The tolerance keeps the last edge when repeated addition ends slightly above it; Axis(1000,
    // 5000, 1000) must give five edges for four bins.
    for (Double v = start; v <= end + 1e-9; v += step) x.push_back(v);
    return x;
}

class NodrikConverterTest : public RunTreeTest {
protected:
    void SetUp() override {
        RunTreeTest::SetUp();
        env.Set("VELKARIS_MULTH", "2");
        // Module 1 gets no file here, so its tube is masked unless a test writes
        // XUR001234_00_001_000.edb itself.
        PutRunFile("XUR001234_00_000_000.edb", ModuleStream(0, kEvents));
    }
    // Converter set up from the fixture's files with `threads` workers.
    void Load(VelkarisEventDataConverterNodrik& c, UInt4 threads = 2, const std::string& wiring = Wiring()) {
        // The descriptions are loaded before SetHistAllocation, which needs to know the number of
        // pixels. A failed ASSERT leaves only the lambda or Load, not the calling test.
        std::string out = Captured([&] {
            ASSERT_TRUE(c.LoadParamFiles(wiring, Detector()));
            c.SetHistAllocation(threads);
        });
        ASSERT_EQ(out.find("ERROR"), std::string::npos) << out;
    }
    // Loads the run and fills m in one call. 99 is a value no test expects, so a call that did not
    // assign r is noticed. The printed text stays in output for the checks and failure messages
    // that follow.
    Int4 Fill(VelkarisEventDataConverterNodrik& c, ElementContainerMatrix& m, UInt4 run = 1234, UInt4 caseId = 1) {
        Int4 r = 99;
        output = Captured([&] { r = c.SetElementContainerMatrix(&m, run, "", "", caseId); });
        return r;
    }
    std::string output;
};

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

TEST_F(NodrikConverterTest, MatrixHoldsEveryPixelWithItsPatternsAxisCountsAndErrors) {
    const Counts expected = Expected(kEvents);
    for (UInt4 threads : {1u, 2u, 3u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        VelkarisEventDataConverterNodrik c;
        Load(c, threads);
        ElementContainerMatrix m;
        ASSERT_EQ(Fill(c, m), 0) << output;
        ASSERT_EQ(m.PutSize(), 3u);
        for (UInt4 d = 0; d < 3; ++d) {
            ElementContainerArray* a = m.PutPointer(d);
            ASSERT_EQ(a->PutSize(), 4u);
            for (UInt4 k = 0; k < 4; ++k) {
                const UInt4 pixel = 4 * d + k;
                ElementContainer* ec = a->PutPointer(k);
                const std::vector<Double> x = ec->PutX(), y = ec->PutY(), e = ec->PutE();
                // Each pattern its own axis: pixels 0-3 four bins from 1000, the others from 0.
                EXPECT_EQ(x, d == 0 ? Axis(1000, 5000, 1000) : Axis(0, 8000, 2000)) << pixel;
                ASSERT_EQ(y.size(), 4u) << pixel;
                for (UInt4 b = 0; b < 4; ++b) {
                    const Counts::const_iterator it = expected.find(std::make_pair(pixel, b));
                    const Double n = it == expected.end() ? 0.0 : it->second;
                    EXPECT_EQ(y[b], n) << pixel << "," << b;
                    // Bin 1 of pattern 1 holds the mask range: its error turns negative.
                    const bool masked = d > 0 && b == 1;
                    // The size of the error is sqrt(n) and its sign shows the mask: pixel 5 has 4
                    // counts in bin 1, so -2. An empty masked bin needs the tiny -1e-30, because
                    // -0.0 compares equal to 0.0 and the mark would be lost.
                    EXPECT_EQ(e[b], masked ? (n == 0.0 ? -1e-30 : -std::sqrt(n)) : std::sqrt(n)) << pixel << "," << b;
                }
                HeaderBase* h = ec->PutHeaderPointer();
                EXPECT_EQ(h->PutInt4("PIXELID"), static_cast<Int4>(pixel));
                EXPECT_EQ(h->PutInt4("DETID"), static_cast<Int4>(d));
                EXPECT_EQ(h->PutInt4("PSDID"), static_cast<Int4>(d));
                // Zero for the pixels of tube 2 as well: a tube without data is marked in its
                // array header, not in its pixels.
                EXPECT_EQ(h->PutInt4("MASKED"), 0);
                EXPECT_EQ(h->PutString("Label"), "Run1234(" + std::to_string(d) + "," + std::to_string(k) + ")");
                EXPECT_EQ(h->PutDouble("TotalCounts"), ec->Sum());
                const std::vector<Double> pos = h->PutDoubleVector("PixelPosition");
                ASSERT_EQ(pos.size(), 3u);
                EXPECT_EQ(pos, c.PutEventDecoder()->PutPixelPosition(pixel));
                EXPECT_GT(h->PutDouble("PixelSolidAngle"), 0.0);
                EXPECT_EQ(ec->PutXKey(), "TOF");
            }
        }
        EXPECT_EQ(m(0, 1)->PutY()[0], 3.0);
    }
}

TEST_F(NodrikConverterTest, HeadersOfRunDetectorsAndBanks) {
    VelkarisEventDataConverterNodrik c;
    Load(c);
    ElementContainerMatrix m;
    ASSERT_EQ(Fill(c, m), 0) << output;
    HeaderBase* h = m.PutHeaderPointer();
    EXPECT_EQ(h->PutString("RUNNUMBER"), "1234");
    EXPECT_EQ(h->PutString("INSTRUMENT"), "XUR");
    EXPECT_EQ(h->PutString("SAMPLETYPE"), "unknown");
    EXPECT_EQ(h->PutDouble("MONITORCOUNT"), 0.0);
    // The entries of the T0 index: four T0s and the end of the data.
    EXPECT_EQ(h->PutInt4("KICKERCOUNT"), 5);
    EXPECT_EQ(h->PutInt4("CASEID"), 1);
    EXPECT_EQ(h->PutDouble("L1"), 18000.0);
    EXPECT_EQ(h->PutDouble("TypicalL2"), 2500.0);
    EXPECT_EQ(h->PutDoubleVector("MEASPERIOD").size(), 14u);
    EXPECT_EQ(h->PutStringVector("DATAPROCESSED"), (std::vector<std::string>{"E2H", "EVENTS TO TOF"}));
    EXPECT_EQ(h->PutInt4Vector("BANKIDLIST"), std::vector<Int4>{0});
    EXPECT_EQ(h->PutStringVector("BANKNAMELIST"), std::vector<std::string>{"front"});
    EXPECT_EQ(h->PutInt4Vector("BANKSIZELIST"), std::vector<Int4>{2});
    EXPECT_EQ(h->CheckKey("Ei"), 0u);

    // Module 1 has no event files: its tube is masked, the others are read.
    const Int4 masked[] = {0, 0, 1}, bank[] = {0, 0, -1}, index[] = {0, 1, -1};
    for (UInt4 d = 0; d < 3; ++d) {
        HeaderBase* a = m.PutPointer(d)->PutHeaderPointer();
        EXPECT_EQ(a->PutInt4("MASKED"), masked[d]) << d;
        EXPECT_EQ(a->PutString("TYPE"), "PSD") << d;
        EXPECT_EQ(a->PutInt4("DETID"), static_cast<Int4>(d));
        EXPECT_EQ(a->PutInt4("BANKID"), bank[d]) << d;
        EXPECT_EQ(a->PutInt4("INDEXINBANK"), index[d]) << d;
        EXPECT_EQ(a->PutInt4Vector("MASKEDElementContainer"), std::vector<Int4>{-1});
        EXPECT_EQ(a->PutDoubleVector("DETPOSINFO").size(), 8u) << d;
    }
    EXPECT_TRUE(Has(output, "ReadEventDataFiles >>> fails to read Event data (daq=0,1")) << output;
    EXPECT_TRUE(Has(output, "VelkarisEventDataConverterNodrik >> ReadEventData >>> masked on detId=2")) << output;
    EXPECT_TRUE(Has(output, "LoadEventDataFiles >>> fails to read some event data files ")) << output;
    EXPECT_TRUE(Has(output, "VelkarisEventDataConverterNodrik >> DETID=2 is not set in bank info")) << output;
}

TEST_F(NodrikConverterTest, LoadingAccumulatesAndAFailedSearchIsTriedAgain) {
    // Both modules read: nothing masked.
    PutRunFile("XUR001234_00_001_000.edb", ModuleStream(1, {{0, 2, 4200.0, 2}}));
    VelkarisEventDataConverterNodrik c;
    Load(c);
    Int4 r = 99;
    std::string out = Captured([&] { r = c.LoadEventDataFiles(1235); });
    EXPECT_EQ(r, -1) << out;
    EXPECT_TRUE(Has(out, "LoadEventDataFiles >>> Not Found Data Folder.")) << out;
    // The run appears afterwards: the same request searches again.
    PutRunFile("XUR001235_00_000_000.edb", ModuleStream(0, kEvents));
    out = Captured([&] { r = c.LoadEventDataFiles(std::vector<UInt4>{1234, 1235}); });
    EXPECT_EQ(r, 0) << out;
    EXPECT_FALSE(Has(out, "ERROR")) << out;
    ElementContainerMatrix m;
    out = Captured([&] { r = c.SetElementContainerMatrix(&m); });
    ASSERT_EQ(r, 0) << out;
    EXPECT_EQ(m.PutHeaderPointer()->PutString("RUNNUMBER"), "1234+1235");
    EXPECT_EQ(m.PutPointer(2)->PutHeaderPointer()->PutInt4("MASKED"), 0);
    EXPECT_EQ(m(2, 2)->PutY(), (std::vector<Double>{0, 0, 1, 0}));
    // Pixel 5 has 4 counts in each of the two runs, 8 together. Pixel 10 above stays at 1 because
    // only run 1234 has a file for module 1.
    EXPECT_EQ(m(1, 1)->PutY(), (std::vector<Double>{0, 8, 0, 0}));
    // Loading the same runs again counts their events once more.
    out = Captured([&] { r = c.LoadEventDataFiles(std::vector<UInt4>{1234, 1235}); });
    // Loading does not clear the histograms: two more runs of 4 counts bring 8 to 16.
    EXPECT_EQ(c.PutHist(5, 1), (std::vector<Double>{0, 16, 0, 0})) << out;
}

TEST_F(NodrikConverterTest, ModulesOfEverySizeShareTheReadBufferAndCountEveryFrameOnce) {
    // A large module of many frames (taken by the workers in blocks), then a
    // small module and a small run read into the same kept buffer: stale
    // records of the larger chunk before must never be counted again.
    std::vector<Event> many;
    for (int r = 0; r < 40; ++r) many.insert(many.end(), kEvents.begin(), kEvents.end());
    PutRunFile("XUR001234_00_000_000.edb", ModuleStream(0, many, 60));
    PutRunFile("XUR001234_00_001_000.edb", ModuleStream(1, {{0, 2, 4200.0, 2}}));
    PutRunFile("XUR001235_00_000_000.edb", ModuleStream(0, kEvents));
    Counts first = Expected(many);
    first[std::make_pair(10u, 2u)] += 1.0;
    Counts both = first;
    // The second load adds to the first: pixel 5 bin 1 holds 40 * 4 = 160 after step 0 and 164
    // after step 1. A record counted twice would raise these numbers.
    for (const auto& kv : Expected(kEvents)) both[kv.first] += kv.second;
    VelkarisEventDataConverterNodrik c;
    Load(c, 3);
    for (int step = 0; step < 2; ++step) {
        Int4 r = 99;
        const std::string out = Captured([&] { r = c.LoadEventDataFiles(step == 0 ? 1234u : 1235u); });
        ASSERT_EQ(r, 0) << out;
        const Counts& want = step == 0 ? first : both;
        for (UInt4 pixel = 0; pixel < 12; ++pixel) {
            std::vector<Double> expect(4, 0.0);
            for (UInt4 b = 0; b < 4; ++b) {
                const auto it = want.find(std::make_pair(pixel, b));
                if (it != want.end()) expect[b] = it->second;
            }
            EXPECT_EQ(c.PutHist(pixel, 1), expect) << "step " << step << " pixel " << pixel << out;
        }
    }
}

TEST_F(NodrikConverterTest, ConversionTypeNamesTheStepAndReversedAxesAscend) {
    struct Case {
        Pattern p;
        std::string tag;
        bool ei;
    };
    const std::vector<Case> cases = {
        {{2, "1000,5000,1000"}, "EVENTS TO TOF", false},
        {{20, "45,-10,20,2"}, "TOF TO ENERGY TRANSFER", true},
        {{21, "10,100,10"}, "TOF TO ENERGY", false},
        {{22, "1,5,0.5"}, "TOF TO Q", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.tag);
        VelkarisEventDataConverterNodrik c;
        Load(c, 2, Wiring(k.p, k.p));
        ElementContainerMatrix m;
        // No run: every bin gets 1.
        ASSERT_EQ(Fill(c, m, 0), 0) << output;
        EXPECT_EQ(m.PutHeaderPointer()->PutStringVector("DATAPROCESSED"),
                  (std::vector<std::string>{"E2H", k.tag}));
        // Only type 20 carries an Ei, the first of its parameters (45). It must appear in the
        // header of the matrix and in those of the arrays.
        EXPECT_EQ(m.PutHeaderPointer()->CheckKey("Ei"), k.ei ? 1u : 0u);
        EXPECT_EQ(m.PutPointer(1)->PutHeaderPointer()->CheckKey("Ei"), k.ei ? 1u : 0u);
        if (k.ei) { EXPECT_EQ(m.PutHeaderPointer()->PutDouble("Ei"), 45.0); }
        ElementContainer* ec = m(0, 2);
        const std::vector<Double> x = ec->PutX();
        ASSERT_GE(x.size(), 2u);
        EXPECT_EQ(ec->PutY(), std::vector<Double>(x.size() - 1, 1.0));
        EXPECT_EQ(ec->PutHeaderPointer()->PutDouble("TotalCounts"), static_cast<Double>(x.size() - 1));
        EXPECT_EQ(ec->PutHeaderPointer()->PutString("Label"), "Run0(0,2)");
    }
}

TEST_F(NodrikConverterTest, EnergyBinsComeOutInAscendingEnergy) {
    // Energy bins of 10 meV centred on 10 ... 100; a neutron of 20 meV at
    // pixel 1 and one of 80 meV at pixel 2 of tube 0.
    VelkarisEventDataConverterNodrik c;
    Load(c, 2, Wiring({21, "10,100,10"}, {21, "10,100,10"}));
    VelkarisUnitConverter uc;
    // Gives the TOF at which a neutron of energy e reaches the pixel. The path is L1 = 18000 mm
    // plus the pixel's distance from the sample at the origin; dividing by 1000 turns it into
    // metres for LEtoT.
    const auto tofOf = [&](UInt4 pixel, Double e) {
        const std::vector<Double> p = c.PutEventDecoder()->PutPixelPosition(pixel);
        const Double l2 = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        return uc.LEtoT((18000.0 + l2) / 1000.0, e);
    };
    PutRunFile("XUR001234_00_000_000.edb",
               ModuleStream(0, {{0, 1, tofOf(1, 20.0), 0}, {0, 2, tofOf(2, 80.0), 0}}, 1));
    ElementContainerMatrix m;
    ASSERT_EQ(Fill(c, m), 0) << output;
    const std::vector<Double> x = m(0, 1)->PutX();
    // Ten centres from 10 to 100 need eleven edges, each half a step out: 5, 15 ... 105.
    ASSERT_EQ(x.size(), 11u);
    EXPECT_NEAR(x.front(), 5.0, 1e-9);
    EXPECT_NEAR(x.back(), 105.0, 1e-9);
    std::vector<Double> one(10, 0.0);
    // TOF falls as energy rises, so counts left in TOF order would be mirrored: 20 meV would show
    // in bin 8 and 80 meV in bin 2.
    one[1] = 1.0;  // [15, 25)
    EXPECT_EQ(m(0, 1)->PutY(), one);
    one.assign(10, 0.0);
    one[7] = 1.0;  // [75, 85)
    EXPECT_EQ(m(0, 2)->PutY(), one);
    EXPECT_EQ(m(0, 1)->PutXKey(), "Energy");
}

TEST_F(NodrikConverterTest, BackGroundRegionIsTakenOffAndItsBinsLeaveTheAxis) {
    // Region [6000, 8000) us: behind the bins of pattern 0 (two edges are
    // appended, and their bins dropped again), inside those of pattern 1.
    std::vector<Event> events = kEvents;
    for (int i = 0; i < 4; ++i) events.push_back({0, 1, 7000.0, -1});
    PutRunFile("XUR001234_00_000_000.edb", ModuleStream(0, events));
    const std::string wiring = Wiring({2, "1000,5000,1000"}, {2, "0,8000,2000"}, "6000-8000");
    // The error is the square root of the size of the subtracted value: 3 - 2 = 1 gives 1, and 0 -
    // 2 = -2 gives sqrt(2). In pixel 6 the masked bin carries -sqrt(2), and the last bin, 2 - 2 =
    // 0, gives 0.
    const Double r2 = std::sqrt(2.0);
    struct Expect {
        UInt4 pixel;
        std::vector<Double> y, e;
    };
    // Pixel 1: 4 counts over 2000 us, 2 per 1000-us bin; pixel 6: 2 over
    // 2000 us, 2 per 2000-us bin; pixels 3 and 5 have none in the region,
    // and pixel 5 keeps the mark of its masked second bin.
    const std::vector<Expect> measured = {
        {1, {1, -2, -2, -2}, {1, r2, r2, r2}},
        {3, {0, 0, 0, 1}, {0, 0, 0, 1}},
        {5, {0, 4, 0, 0}, {0, -2, 0, 0}},
        {6, {-2, -2, -2, 0}, {r2, -r2, r2, 0}},
    };
    VelkarisEventDataConverterNodrik c;
    Load(c, 2, wiring);
    // The first pass loads and fills, the second only fills. Equal results show that the
    // subtraction is applied to what is handed out and not a second time to the stored counts.
    for (int fill = 0; fill < 2; ++fill) {
        SCOPED_TRACE(fill == 0 ? "first fill" : "second fill");
        ElementContainerMatrix m;
        if (fill == 0) {
            ASSERT_EQ(Fill(c, m), 0) << output;
        } else {
            Int4 r = 99;
            output = Captured([&] { r = c.SetElementContainerMatrix(&m); });
            ASSERT_EQ(r, 0) << output;
        }
        for (const Expect& x : measured) {
            ElementContainer* ec = m(x.pixel / 4, x.pixel % 4);
            EXPECT_EQ(ec->PutX().size(), 5u) << x.pixel;
            EXPECT_EQ(ec->PutY(), x.y) << x.pixel;
            const std::vector<Double> e = ec->PutE();
            ASSERT_EQ(e.size(), 4u);
            for (size_t b = 0; b < 4; ++b) EXPECT_DOUBLE_EQ(e[b], x.e[b]) << x.pixel << "," << b;
        }
    }
    // The rates measured, once per pixel whatever the number of fills.
    EXPECT_DOUBLE_EQ(c.PutTimeDependBackGroundRates()[1], 0.002);
    EXPECT_DOUBLE_EQ(c.PutTimeDependBackGroundRates()[6], 0.001);

    // A list read from a file (0.001 per us over 5 kickers, the run's count)
    // takes 1 from each 1000-us bin; the region bins of pattern 0 still
    // leave the axis.
    const std::string list = root + "/bg.txt";
    // The norm factor of 5 kickers equals the run's KICKERCOUNT, so the listed rates apply
    // unscaled: 0.001 * 1000 = 1 for each bin of pixel 1.
    WriteFile(list, "# RunNo = 1234,\n# normFactor =5,unit=kickers\n# TOF range =6000-8000\n"
                    "# pixelId, background intensity [/micro-sec]\n1, 1.0e-03\n6, 0.0\n");
    VelkarisEventDataConverterNodrik l;
    Load(l, 2, wiring);
    ASSERT_TRUE(Captured([&] { ASSERT_TRUE(l.ReadTimeDependBackGroundListFromFile(list)); }).find("ERROR") ==
                std::string::npos);
    ElementContainerMatrix m;
    ASSERT_EQ(Fill(l, m), 0) << output;
    EXPECT_EQ(m(0, 1)->PutY(), (std::vector<Double>{2, -1, -1, -1}));
    EXPECT_EQ(m(0, 1)->PutX().size(), 5u);
    // Pixel 6 is listed with 0, so its two counts stay although they lie in the region: the list
    // is used in place of the measured rate.
    EXPECT_EQ(m(1, 2)->PutY(), (std::vector<Double>{0, 0, 0, 2}));
}

// Code -2 is a load without pixel information, -3 a fill without binning and -4 a case that does
// not exist. A run without a data folder gives -1, which
// LoadingAccumulatesAndAFailedSearchIsTriedAgain covers.
TEST_F(NodrikConverterTest, RefusalsAndTheirCodes) {
    {
        // No description files read: no pixels, no binning.
        VelkarisEventDataConverterNodrik c;
        ElementContainerMatrix m;
        Int4 r = 0;
        std::string out = Captured([&] { r = c.LoadEventDataFiles(1234); });
        EXPECT_EQ(r, -2);
        EXPECT_TRUE(Has(out, "LoadEventDataFiles > There is no information about pixels from WiringInfo.xml"));
        out = Captured([&] { r = c.SetElementContainerMatrix(&m); });
        EXPECT_EQ(r, -3) << out;
        // The first run 0 means no run: nothing is searched.
        out = Captured([&] { r = c.LoadEventDataFiles(std::vector<UInt4>{0, 1234}); });
        EXPECT_EQ(r, 0);
        EXPECT_EQ(c._RunNumbers, std::vector<UInt4>{0});
        EXPECT_EQ(c.LoadEventDataFiles(std::vector<UInt4>()), 0);
    }
    VelkarisEventDataConverterNodrik c;
    Load(c);
    ElementContainerMatrix m;
    // One case only: case 2 has neither histograms nor a frame count.
    EXPECT_EQ(Fill(c, m, 1234, 2), -4) << output;
    EXPECT_TRUE(Has(output, "AddRunInfoToHeader >> no such case: 2")) << output;
    // Cases count from 1 and the wiring has pixels 0-11, so case 2, case 0 and pixel 400 all lie
    // outside, and each request gives an empty vector.
    EXPECT_TRUE(c.PutHist(5, 2).empty());
    EXPECT_TRUE(c.PutErr(5, 0).empty());
    EXPECT_TRUE(c.PutHist(400, 1).empty());
    ElementContainer ec;
    std::string out = Captured([&] { c.SetElementContainer(5, &ec, 0); });
    EXPECT_TRUE(Has(out, "SetElementContainer >> CaseId must be more than 1.")) << out;
    EXPECT_EQ(ec.PutSize(), 0u);
    // A pixel outside the wiring has no binning type.
    out = Captured([&] { c.SetElementContainerNodrik(400, &ec, 1); });
    EXPECT_TRUE(Has(out, "VelkarisEventDataConverterNodrik >> There is no information of tof_bin_type.")) << out;
    EXPECT_EQ(ec.PutSize(), 0u);
    // An unreadable wiring file keeps what the converter had.
    bool ok = true;
    out = Captured([&] { ok = c.LoadParamFiles(root + "/none.xml", Detector()); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(c._NumOfInnerPixels, 12u);
}

TEST_F(NodrikConverterTest, OnlineMonitorLabelsAndFillsTwiceAlike) {
    VelkarisEventDataConverterNodrik c;
    Load(c);
    std::string out = Captured([&] { ASSERT_EQ(c.LoadEventDataFiles(1234), 0); });
    ElementContainerMatrix a, b;
    out = Captured([&] {
        ASSERT_EQ(c.SetElementContainerMatrixForPseudOnLineMon(&a), 0);
        ASSERT_EQ(c.SetElementContainerMatrixForPseudOnLineMon(&b), 0);
    });
    // 999999 is the run number the monitor output puts into labels when none is passed; the matrix
    // header below still names the loaded run.
    EXPECT_EQ(a(1, 3)->PutHeaderPointer()->PutString("Label"), "Run999999(1,3)");
    // Filling reads the histograms without changing them.
    for (UInt4 d = 0; d < 3; ++d)
        for (UInt4 k = 0; k < 4; ++k) EXPECT_EQ(a(d, k)->PutY(), b(d, k)->PutY());
    EXPECT_EQ(a.PutHeaderPointer()->PutString("RUNNUMBER"), "1234");
}

// Everything a fill writes into a matrix, as one text per array and pixel.
std::vector<std::string> Contents(ElementContainerMatrix& m) {
    // The order is fixed: the matrix header, then for each array its header followed by its
    // pixels. This instrument gives 1 + 3 * (1 + 4) = 16 texts, so the position of a mismatch
    // tells which part differs.
    std::vector<std::string> out(1, m.PutHeaderPointer()->DumpToString());
    for (UInt4 d = 0; d < m.PutSize(); ++d) {
        out.push_back(m(d)->PutHeaderPointer()->DumpToString());
        for (UInt4 k = 0; k < m(d)->PutSize(); ++k) {
            ElementContainer* ec = m(d, k);
            std::string s = ec->PutHeaderPointer()->DumpToString();
            // std::to_string keeps six decimals. The mask mark -1e-30 becomes -0.000000, so its
            // sign still tells it from an unmasked zero.
            for (const std::vector<Double>& v : {ec->PutX(), ec->PutY(), ec->PutE()})
                for (Double x : v) s += "," + std::to_string(x);
            out.push_back(s);
        }
    }
    return out;
}

TEST_F(NodrikConverterTest, CaseTeamFillsAlikeAndLeavesTheMonitorLayoutAlone) {
    VelkarisEventDataConverterNodrik c;
    Load(c);
    std::string out = Captured([&] { ASSERT_EQ(c.LoadEventDataFiles(1234), 0); });
    // kept is the matrix the monitor output works on before the team starts, and plain gives the
    // reference text. Contents includes the headers, so equality covers labels and run entries as
    // well as counts.
    ElementContainerMatrix kept, plain;
    out = Captured([&] {
        ASSERT_EQ(c.SetElementContainerMatrixForPseudOnLineMon(&kept), 0);
        ASSERT_EQ(c.SetElementContainerMatrix(&plain, 1), 0);
    });
    const std::vector<std::string> want = Contents(plain);
    const ElementContainer* keptPixel = kept(1, 2);

    // The inner Begin and End pair must leave the outer team open; it is closed by the EndCaseTeam
    // after the loop, once the parallel fills are done.
    c.BeginPseudOnLineCaseTeam(999999);
    c.BeginCaseTeam();
    c.EndCaseTeam();
    EXPECT_TRUE(c.InCaseTeam());  // pairs nest
    const int n = 16;
    // Sized before the loop, so each thread writes only its own element and nothing is moved while
    // others write.
    std::vector<std::vector<std::string> > got(n);
    out = Captured([&] {
#pragma omp parallel for num_threads(4) schedule(dynamic, 1)
        for (int i = 0; i < n; ++i) {
            ElementContainerMatrix m;
            const Int4 r = i % 2 == 0 ? c.SetElementContainerMatrix(&m, 1)
                                      : c.SetElementContainerMatrixForPseudOnLineMon(&m, 1, 999999);
            // No assertion runs inside the threads: a failed fill leaves its list empty, and the
            // comparison after the loop catches it.
            if (r == 0) got[i] = Contents(m);
        }
    });
    c.EndCaseTeam();
    EXPECT_FALSE(c.InCaseTeam());
    for (int i = 0; i < n; ++i) EXPECT_EQ(got[i], want) << "fill " << i;

    // The caller's matrix is still the one the monitor output refreshes in place.
    out = Captured([&] { ASSERT_EQ(c.SetElementContainerMatrixForPseudOnLineMon(&kept), 0); });
    // The same address as before the team: its sixteen fills into other matrices did not take over
    // the layout remembered for kept.
    EXPECT_EQ(kept(1, 2), keptPixel);
    EXPECT_EQ(Contents(kept), want);
}

// The converter feeding the in-memory matrix's import of a continuous
// rotation: every position of the case list reduced by a team into its slot.
TEST_F(NodrikConverterTest, ContinuousRotationImportFillsEverySlotFromTheTeam) {
    VelkarisEventDataConverterNodrik c;
    Load(c, 2, Wiring({20, "45,-10,40,1"}, {20, "45,-10,40,1"}));
    std::string out = Captured([&] { ASSERT_EQ(c.LoadEventDataFiles(1234), 0); });
    VelkarisD4Matrix2 d4;
    const std::vector<Double> angles = {0.0, 0.5, 1.0, 1.5};
    Int4 r = 1;
    out = Captured([&] {
        d4.SetD4MatSampleInfo({4, 4, 5, 90, 90, 90}, {0, 0, 1}, {1, 0, 0}, {1, 0});
        r = d4.ImportEcmsContRot(&c, {1, 1, 1, 1}, angles, {0.0, 5.0}, "", 0.0, 2.0, "", 1);
    });
    ASSERT_EQ(r, 0) << out;
    size_t warned = 0;
    for (size_t at = out.find("Detector Efficiency correction is not done."); at != std::string::npos;
         at = out.find("Detector Efficiency correction is not done.", at + 1))
        ++warned;
    EXPECT_EQ(warned, 4u);
    ASSERT_EQ(d4.PutSize(), 4u);
    const std::vector<std::string> labels = {"0000.000", "0000.500", "0001.000", "0001.500"};
    D4MatOne* first = (*d4.PutD4matPointer()->data)[0];
    ASSERT_NE(first, nullptr);
    Double sum = 0.0;
    // Without a sum above zero, records that are all zero would pass the equality test below.
    for (Float v : *first->Intensity) sum += v;
    EXPECT_GT(sum, 0.0);
    for (size_t i = 0; i < 4; ++i) {
        D4MatOne* rec = (*d4.PutD4matPointer()->data)[i];
        ASSERT_NE(rec, nullptr);
        // The angle is written with four digits before the point and three after it: 0.5 becomes
        // 0000.500.
        EXPECT_EQ(rec->_HH->PutString("D4mat2Label"), labels[i]);
        EXPECT_EQ(rec->_HH->PutDouble("D4mat2Ang"), angles[i]);
        EXPECT_EQ(rec->_HH->PutDouble("KICKERCOUNT"), 5.0);
        EXPECT_EQ(rec->NumOfPixels, 8u);  // module 1 has no events: its tube is masked
        // The four positions draw on the same loaded counts, so their intensities must agree
        // exactly although the angles differ.
        EXPECT_EQ(*rec->Intensity, *first->Intensity) << i;
    }
    // Refusals leave the records.
    const std::vector<Float> kept = *first->Intensity;
    out = Captured([&] {
        EXPECT_EQ(d4.ImportEcmsContRot(&c, {1, 1}, {0.0}, {}, "", 0.0, 1.0, "", 0), -1);
        EXPECT_EQ(d4.ImportEcmsContRot(nullptr, {1}, {0.0}, {}, "", 0.0, 1.0, "", 0), -1);
    });
    ASSERT_EQ(d4.PutSize(), 4u);
    EXPECT_EQ(*(*d4.PutD4matPointer()->data)[0]->Intensity, kept);
}

TEST_F(NodrikConverterTest, SampleConverterReadsFilesAndCountsNothing) {
    VelkarisEventDataConverterSample c;
    std::string out = Captured([&] {
        // An empty instrument code falls back to XXX. With no wiring loaded there are no pixels to
        // allocate, and SetHistAllocation reports this in its output.
        ASSERT_TRUE(c.SetEventParams("", ""));
        c.SetHistAllocation();
    });
    EXPECT_TRUE(Has(out, "Invalid Allocation numOfPixel=0")) << out;
    EXPECT_EQ(c._EventSize, 8u);
    EXPECT_EQ(c._instCode, "XXX");
    out = Captured([&] { c.AllocateGslHist(3, 2); });
    ASSERT_NE(c._gslHist, nullptr);
    EXPECT_EQ(c._gslHist->size(), 6u);
    // The base decoder maps every pixel to inner id 0.
    UInt4 id = 0;
    // Histograms of one case lie together: the id is (case - 1) * pixels + inner id, here (2 - 1)
    // * 3 + 0 = 3.
    out = Captured([&] { id = c.PutHistId(7, 2); });
    EXPECT_EQ(id, 3u);
    out = Captured([&] {
        for (UInt4 p = 0; p < 3; ++p) c.SetHistBin(p, std::vector<Double>{0.0, 1e6});
    });
    EXPECT_FALSE(Has(out, "ERROR")) << out;
    // No search is run, so both file lists are filled by hand under the key for DAQ 0 module 0,
    // which ReadEventData(0, 0) needs.
    c._DataFiles.Add("00_000", std::vector<std::string>{RunFolder("XUR001234") + "/XUR001234_00_000_000.edb"});
    const std::string t0 = root + "/index.t0b";
    T0TreatToolsNodrik tools;
    out = Captured([&] {
        ASSERT_EQ(tools.readOrgEvent(c._DataFiles.Find("00_000")), 0);
        ASSERT_EQ(tools.saveT0IndexEvent(t0), 0);
    });
    c._T0DataFiles.Add("00_000", std::vector<std::string>{t0});
    out = Captured([&] { c.ReadEventData(0, 0); });
    EXPECT_TRUE(c._Status) << out;
    // The status is true and the total still 0: the read succeeded, but this converter puts no
    // event into a histogram.
    EXPECT_EQ(Total(c), 0.0);
}

}  // namespace
