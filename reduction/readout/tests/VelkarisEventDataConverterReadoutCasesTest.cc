// The trigger-event members of the readout converters: Kwistel modules of a
// run feeding the case table, events counted per case, and the case-table
// and counter-condition accessors.
#include "core/ElementContainerArray.hh"
#include "reduction/events/EventDataCreator.hh"
#include "reduction/readout/VelkarisEventDataConverterMWPC.hh"
#include "reduction/readout/VelkarisEventDataConverterWLSF32.hh"
#include "reduction/readout/tests/ReadoutTestSupport.hh"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace velkaris_readout_test;

namespace {

// Runs f under Captured and returns what it printed, line by line, each line passed through
// AfterStamp so that a test can look for the message text alone.
std::vector<std::string> Said(const std::function<void()>& f) {
    std::vector<std::string> out;
    for (const std::string& l : Lines(Captured(f))) out.push_back(AfterStamp(l));
    return out;
}

// True if one line contains text as a substring, so a test may name only the fixed head of a
// message and leave out the paths or numbers after it.
bool Has(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

const std::string kTag = "VelkarisEventDataConverterReadoutTemplate::";

// Input 1 gives case 1; input 2 gives case 2 unless input 8 is high (then no case).
const std::string kCaseInfo =
    "<?xml version=\"1.0\"?><caseInfo><filters n=\"2\">"
    "<filter i=\"0\" case=\"1\"><signal n=\"1\"><kwistel i=\"0\" index=\"0\" io=\"DIO1R\"/></signal><timeRange/>"
    "</filter><filter i=\"1\" case=\"2\"><signal n=\"2\" cnd=\"AND\">"
    "<kwistel i=\"0\" index=\"0\" io=\"DIO2R\">x,1,x,x,x,x,x,x</kwistel>"
    "<kwistel i=\"1\" index=\"0\" io=\"DIO2R\">x,x,x,x,x,x,x,0</kwistel></signal><timeRange/></filter>"
    "</filters></caseInfo>";

// One 8-byte trigger record. The time takes bytes 1 to 3, high byte first, so it has room for 24
// bits: 400 ticks become 00 01 90 in hex. Byte 4 holds sid1 above its low three bits, giving 1 for
// sid1 0 and 9 for sid1 1, and the last byte holds the input levels, input 1 in the lowest bit.
std::string Dio(int sid1, UInt4 ticks, int flags) {
    return Rec({0x54, B(ticks >> 16), B(ticks >> 8), B(ticks), (sid1 << 3) | 1, 0, 0, flags});
}

// Trigger modules: trigger index 0 on DAQ 3 module 0, index 2 on DAQ 3 module 5.
std::string TriggerWiring(bool withIndex2) {
    std::string mods = "<module moduleNo=\"0\" detType=\"KWISTEL\" n=\"0\" trigIndex=\"0\"/>";
    // WriteRun writes no file for this module, so a converter wired with it meets a trigger module
    // that has no event data.
    if (withIndex2) mods += "<module moduleNo=\"5\" detType=\"KWISTEL\" n=\"0\" trigIndex=\"2\"/>";
    return Wiring(DefaultDets(), {}, TofBins(15), {{3, mods}});
}

// Fixture for runs with trigger files. A test writes the run with WriteRun, sets up a converter
// with Prepare, and then loads; the wiring file exists only once Prepare has run.
class ReadoutCasesTest : public RunTreeTest {
protected:
    void SetUp() override {
        RunTreeTest::SetUp();
        env.Set("VELKARIS_MULTH", "2");
        wiring = root + "/wiring.xml";
        detector = root + "/detector.xml";
        caseInfo = root + "/case.xml";
        WriteFile(detector, Detector());
        WriteFile(caseInfo, kCaseInfo);
    }
    template <class Conv>
    void Prepare(Conv& conv, bool withIndex2 = false) {
        WriteFile(wiring, TriggerWiring(withIndex2));
        Captured([&] {
            // A failed ASSERT here leaves only the lambda, not Prepare or the test; the check of
            // _NumOfCases after the capture also fails if the case file was not taken in.
            ASSERT_TRUE(conv.LoadParamFiles(wiring, detector, caseInfo));
            conv.SetHistAllocation(2);
        });
        // Two cases, from the two filters of kCaseInfo; WriteRun's expect array has one stream for
        // each.
        ASSERT_EQ(conv._NumOfCases, 2u);
    }
    // Frames f = 0 .. n-1 with pulse ids 1000 + f: the trigger file switches
    // cases within the frame (kind f % 4), and detector 0 gets neutrons at
    // TOFs on both sides of the switch. expect[case - 1] is what must count.
    void WriteRun(UInt4 n, ModuleStream expect[2]) {
        EventDataCreator creator;
        std::string trig;
        ModuleStream det(MWPC);
        // Carried from frame to frame: a frame starts in the case the previous one ended in, and
        // case 0 means no case.
        UInt4 caseNow = 0;
        // In ticks of 25 ns the first four are 200, 600, 1000 and 1400, so the switches at 400 +
        // f, 800 and 1200 each fall between two of them. With up to 40 frames the first switch
        // stays at or below 439 ticks, well short of 600.
        const UInt4 tofs[] = {5, 15, 25, 35, 15000, 25000};
        for (UInt4 f = 0; f < n; ++f) {
            // The pulse ids must equal those given to det.T0 below, since they tie a trigger frame
            // to its detector frame.
            trig += creator.encodePidClockEvent(static_cast<Int4>(1000 + f), 2000.0 + 0.04 * f);
            UInt4 next = caseNow, ticks = 0;
            switch (f % 4) {
                case 0: ticks = 400 + f; trig += Dio(0, ticks, 0x01); next = 1; break;
                case 1: ticks = 800; trig += Dio(1, ticks, 0x02); next = 2; break;
                // 0x82 raises inputs 2 and 8 together, which fails the second filter's condition
                // on input 8 and ends case 2.
                case 2: ticks = 1200; trig += Dio(1, ticks, 0x82); next = 0; break;
                default: break;
            }
            det.T0(1000 + f);
            for (UInt4 k = 0; k < 6; ++k) {
                const UInt4 x = (f + k) % 4, y = k % 3;
                // det supplies the bytes of the run file, while the expected counts are kept in
                // expect, whose own bytes are never written out.
                det.N(tofs[k], x, y, -1);
                // The case in force at the event's TOF (ticks of 25 ns).
                const UInt4 c = (next != caseNow && tofs[k] / 0.025 >= ticks) ? next : caseNow;
                // Events in case 0 are expected nowhere. In frame 1, the event at 15 (600 ticks)
                // still belongs to case 1, carried over from frame 0, and goes to pixel 7; the one
                // at 25 (1000 ticks) is past the switch at 800 and goes to case 2, pixel 11.
                if (c != 0) expect[c - 1].N(tofs[k], x, y, static_cast<Int4>(x * 3 + y));
            }
            caseNow = next;
        }
        PutRunFile("XUR001234_03_000_000.edb", trig);
        PutRunFile("XUR001234_00_000_000.edb", det.bytes);
    }
    std::string wiring, detector, caseInfo;
};

TEST_F(ReadoutCasesTest, KwistelModuleSortsTheEventsIntoCases) {
    ModuleStream expect[2] = {ModuleStream(MWPC), ModuleStream(MWPC)};
    WriteRun(40, expect);
    VelkarisEventDataConverterMWPC conv;
    Prepare(conv);
    // Before any case table.
    std::string out = Captured([&] { EXPECT_TRUE(conv.DumpCaseTable(0, 0, true, true).empty()); });
    EXPECT_EQ(out, "@@@@ NULL\n");

    // The trigger files are loaded before the detector events, so the case table is in place when
    // the events are counted.
    std::vector<std::string> said = Said([&] { conv.LoadKwistelEventFile(1234, data); });
    EXPECT_FALSE(conv.PutCaseDecoder()->isCheckedPulseId);
    // The trigger module had no T0 index: made beside its event file.
    EXPECT_TRUE(std::filesystem::exists(RunFolder("XUR001234") + "/XUR001234_03_000_000.t0b"));

    Int4 r = 1;
    said = Said([&] { r = conv.LoadEventDataFiles(1234, data); });
    ASSERT_EQ(r, 0);
    EXPECT_TRUE(Has(said, kTag + "ReadEventData >> isUseCases = true"));
    for (UInt4 c = 1; c <= 2; ++c)
        for (UInt4 p = 0; p < 12; ++p)
            EXPECT_EQ(conv.PutHist(p, c), expect[c - 1].CountsOf(p)) << "case " << c << ", pixel " << p;

    // The matrices of both cases after one load.
    for (UInt4 c = 1; c <= 2; ++c) {
        ElementContainerMatrix ecm;
        Captured([&] { r = conv.SetElementContainerMatrix(&ecm, c); });
        ASSERT_EQ(r, 0);
        EXPECT_EQ(ecm.PutHeaderPointer()->PutInt4(VELKARIS_KEY_HEAD_CASEID), static_cast<Int4>(c));
        // Pointer 1, then 2, is X 1, Y 2, which is pixel 1 * 3 + 2 = 5.
        EXPECT_EQ(ecm.PutPointer(1)->PutPointer(2)->PutY(), expect[c - 1].CountsOf(5)) << "case " << c;
    }

    // Frame 0: case 1 from 400 ticks on; frame 3 keeps case 0.
    EXPECT_EQ(conv.DumpCaseTable(0, 0, true, true), std::vector<UInt4>{40});
    // With both flags true the answer is the number of frames, with only the last one true the
    // number of (case, start) pairs in the given frame, and with both false the pair itself. A
    // pair or frame past the end gives an empty vector.
    EXPECT_EQ(conv.DumpCaseTable(0, 0, false, true), std::vector<UInt4>{2});
    EXPECT_EQ(conv.DumpCaseTable(0, 1, false, false), (std::vector<UInt4>{1, 400}));
    EXPECT_EQ(conv.DumpCaseTable(0, 2, false, false), std::vector<UInt4>());
    EXPECT_EQ(conv.DumpCaseTable(3, 0, false, true), std::vector<UInt4>{1});
    EXPECT_EQ(conv.DumpCaseTable(3, 0, false, false), (std::vector<UInt4>{0, 0}));
    EXPECT_EQ(conv.DumpCaseTable(40, 0, false, true), std::vector<UInt4>());
}

TEST_F(ReadoutCasesTest, LoadStopsAtATriggerModuleWithoutFiles) {
    ModuleStream expect[2] = {ModuleStream(MWPC), ModuleStream(MWPC)};
    WriteRun(8, expect);
    VelkarisEventDataConverterMWPC conv;
    // Wires in trigger index 2, whose module 5 has no files in the run just written.
    Prepare(conv, true);
    std::vector<std::string> said = Said([&] { conv.LoadKwistelEventFile(1234, data); });
    EXPECT_TRUE(Has(said, "ERROR : " + kTag + "LoadKwistelEventFile > There is no event data for daq=3,mod=5"));
    // Index 0 was read before the stop.
    EXPECT_TRUE(std::filesystem::exists(RunFolder("XUR001234") + "/XUR001234_03_000_000.t0b"));

    VelkarisEventDataConverterMWPC other;
    // Rewrites the wiring without index 2, so the failure below comes from run 999 having no
    // folder and not from the wiring.
    Prepare(other);
    said = Said([&] { other.LoadKwistelEventFile(999, data); });
    EXPECT_TRUE(Has(said, "ERROR : " + kTag + "LoadTrigEventFiles >>> fails to SetDataPath "));
    EXPECT_TRUE(other.PutCaseDecoder()->isCheckedPulseId);
}

TEST_F(ReadoutCasesTest, SetDataPathTestAndCounterConditions) {
    ModuleStream expect[2] = {ModuleStream(MWPC), ModuleStream(MWPC)};
    WriteRun(4, expect);
    VelkarisEventDataConverterWLSF32 conv;
    Prepare(conv);
    Int4 r = 0;
    Captured([&] { r = conv.SetDataPathTest(data, "", 1234); });
    EXPECT_EQ(r, 0);
    // Only run 1234 was written, so the search for 4321 must fail.
    Captured([&] { r = conv.SetDataPathTest(data, "", 4321); });
    EXPECT_EQ(r, -1);

    // Counter conditions come out as flat pairs.
    WriteFile(caseInfo,
              "<?xml version=\"1.0\"?><caseInfo><counters n=\"1\"><counter i=\"0\" type=\"ABC\"><signal n=\"0\"/>"
              "<conditions type=\"1\"><cond case=\"2\">10,20</cond><cond case=\"3\">30,45</cond></conditions>"
              "</counter></counters></caseInfo>");
    // A fresh converter, because the case file has just been replaced by one with counters and no
    // filters.
    VelkarisEventDataConverterMWPC counters;
    Captured([&] { ASSERT_TRUE(counters.LoadParamFiles(wiring, detector, caseInfo)); });
    const std::vector<Double> flat = counters.PutListOfCounterConditions();
    std::vector<Double> expected;
    for (const std::pair<Double, Double>& p : counters.PutCaseDecoder()->PutFilter()->PutListOfCounterConditions()) {
        expected.push_back(p.first);
        expected.push_back(p.second);
    }
    // Must stay fatal: on an empty list, flat.size() - 2 would wrap around and flat.back() would
    // be undefined.
    ASSERT_GE(flat.size(), 4u);
    EXPECT_EQ(flat, expected);
    // The last condition, "30,45", closes the flat list as two neighbouring entries.
    EXPECT_EQ(flat[flat.size() - 2], 30.0);
    EXPECT_EQ(flat.back(), 45.0);
}

}  // namespace
