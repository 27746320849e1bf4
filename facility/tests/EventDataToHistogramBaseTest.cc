// Event-data histogram base through a test subclass, and the online plots
// of its pixel table.
#include "facility/EventDataToHistogramBase.hh"
#include "facility/OnLineGnuPlot.hh"
#include "facility/tests/FacilityTestSupport.hh"

#include <cmath>
#include <fstream>
#include <sstream>

using kolta_test::Captured;
using kolta_test::Lines;
using yxa_test::Bytes;
using yxa_test::TempDir;

namespace {

// PSD id = module x 8 + PSD number; pixel id = PSD id x 4 + position.
class TestConverter : public EventDataToHistogramBase {
public:
    // The two counts size the tables of the base; ids at or above them have no entry.
    TestConverter(UInt4 psds, UInt4 pixels) : EventDataToHistogramBase(psds, pixels) {}
    // The DAQ number is multiplied by zero and has no influence on the id. Module 1 with PSD 1
    // gives 9.
    UInt4 PutPsdId(UInt4 daq, UInt4 module, UInt4 psd) override { return module * 8 + psd + daq * 0; }
    UInt4 PutPixelId(UInt4 psd, UInt4 position) override { return psd * 4 + position; }
};

// Gives the focusing a constant of 100 and a factor of 2, so that a focused time falls into
// another bin than the measured one.
class FocusedConverter : public TestConverter {
public:
    using TestConverter::TestConverter;
    Double TimeFocParamC0(UInt4) override { return 100.0; }
    Double TimeFocParamC1(UInt4) override { return 2.0; }
};

Bytes T0Rec(UInt4 crate, UInt4 module, UInt8 pid) {
    // The pulse id takes the last five bytes, highest first, so bits above the 40th are lost.
    return Bytes{0x5B, UChar(crate), UChar(module), UChar(pid >> 32), UChar(pid >> 24), UChar(pid >> 16),
                 UChar(pid >> 8), UChar(pid)};
}

// A neutron at tof clock counts on PSD psd with pulse heights pl and pr.
Bytes EventRec(UInt4 tof, UInt4 psd, UInt4 pl, UInt4 pr) {
    // The two pulse heights have 12 bits each and share the middle byte: pl = 0x123 and pr = 0x456
    // become 12 34 56. The PSD number keeps three bits and the clock count 24.
    return Bytes{0x5A, UChar(tof >> 16), UChar(tof >> 8), UChar(tof), UChar(psd & 7), UChar(pl >> 4),
                 UChar(((pl & 0xF) << 4) | (pr >> 8)), UChar(pr)};
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A file that cannot be opened reads as an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(EventDataToHistogramBase, DecodesTheThreeRecordKinds) {
    TestConverter c(1, 1);
    // The last three bytes split after the third hex digit: 0x123 is 291 for the left pulse height
    // and 0x456 is 1110 for the right.
    Bytes ev{0x5A, 0x00, 0x01, 0x00, 0x05, 0x12, 0x34, 0x56};
    c.Decode_EventData(ev.data());
    EXPECT_EQ(c._tof, 256u);
    // 256 counts make 6.4 microseconds, so one count is 0.025 microseconds. The clock values in
    // the other tests follow from this: 400 is 10 microseconds.
    EXPECT_DOUBLE_EQ(c.ClockToMicrosec(c._tof), 6.4);
    EXPECT_EQ(c._psd_num, 5u);
    EXPECT_EQ(c._ph_l, 291u);
    EXPECT_EQ(c._ph_r, 1110u);
    EXPECT_EQ(c._k, 3u);
    // The five bytes from 0x01 to 0x05 form one number, 0x0102030405, which is 4328719365 and does
    // not fit into 32 bits.
    Bytes t0{0x5B, 0x02, 0x07, 0x01, 0x02, 0x03, 0x04, 0x05};
    c.Decode_T0Data(t0.data());
    EXPECT_EQ(c._CrateId, 2u);
    EXPECT_EQ(c._ModuleId, 7u);
    EXPECT_EQ(c._PulseId, 4328719365ull);
    // The last two bytes make the seconds: 30 whole ones and 128 / 256, hence 30.5.
    Bytes ts{0x5C, 1, 2, 3, 4, 5, 30, 128};
    c.Decode_TimeStampData(ts.data());
    EXPECT_EQ((std::vector<UInt4>{c._t1, c._t2, c._t3, c._t4, c._t5}), (std::vector<UInt4>{1, 2, 3, 4, 5}));
    EXPECT_EQ(c._t6, 30.5);
}

TEST(EventDataToHistogramBase, PixelPositionsAndBinConstructions) {
    TestConverter c(2, 4);
    EXPECT_EQ(c.PutPixelPosition(0, 100, 300), 0u);  // parameters left at 1.0
    // With these parameters the position is 100 x pr / (pr + pl), so heights 100 and 300 give
    // 30000 / 400 = 75.
    c.SetPsdParam(1, 100, 1, 0);
    struct Case {
        UInt4 pl, pr, want;
    } cases[] = {{100, 300, 75}, {0, 0, 0}, {300, 100, 25}, {0, 5, 100}};
    // The pair 0, 0 would divide zero by zero; it has to give position 0.
    for (const Case& k : cases) EXPECT_EQ(c.PutPixelPosition(1, k.pl, k.pr), k.want) << k.pl << "," << k.pr;
    // The formula gives 1e12 here, more than a UInt4 holds, and the result stays at the largest
    // value instead of wrapping.
    c.SetPsdParam(1, 1e12, 1, 0);
    EXPECT_EQ(c.PutPixelPosition(1, 0, 7), 4294967295u);
    // The last parameter is subtracted: 1 x 1 / 2 - 5 is -4.5, which becomes position 0.
    c.SetPsdParam(1, 1, 1, 5);
    EXPECT_EQ(c.PutPixelPosition(1, 1, 1), 0u);  // negative
    EXPECT_EQ(c.PutPixelPosition(9, 1, 1), 0u);  // no such PSD

    // Eleven edges enclose ten bins, so the histogram is one shorter than the edge list.
    c.SetTofBin_DeltaT_Const(0, 0, 100, 10);
    EXPECT_EQ(c.PutBin(0).size(), 11u);
    EXPECT_EQ(c.PutHist(0).size(), 10u);
    // The step from 90 would reach 100, past the end at 95, so the edges stop at 90 and no
    // narrower bin is added.
    c.SetTofBin_DeltaT_Const(1, 0, 95, 10);
    EXPECT_EQ(c.PutBin(1).size(), 10u);
    EXPECT_EQ(c.PutBin(1).back(), 90.0);
    // The width is 0.02 of the time at the middle of the bin, so an edge is the one before times
    // 1.01 / 0.99. From 1000 this gives 1020.202; after 1083.290 the next edge would be about
    // 1105, past 1100.
    c.SetTofBin_DeltaToverT_Const(2, 1000, 1100, 0.02);
    const std::vector<Double> rel = c.PutBin(2);
    const std::vector<Double> want{1000, 1020.202, 1040.812, 1061.839, 1083.290};
    ASSERT_EQ(rel.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(rel[i], want[i], 1e-3);
    // Steps that would never end give no bins instead of a hang.
    c.SetTofBin_DeltaT_Const(3, 0, 100, 0);
    EXPECT_TRUE(c.PutHist(3).empty());
    // A relative step from 0 stays at 0, so the end would not be reached.
    c.SetTofBin_DeltaToverT_Const(3, 0, 100, 0.1);
    EXPECT_TRUE(c.PutHist(3).empty());
    // The table has pixels 0 to 3. For pixel 4 a message is printed, and the look-ups below answer
    // with null and zero.
    std::string out = Captured([&] { c.SetTofBin(4, std::vector<Double>{0, 1}); });
    EXPECT_NE(out, "");
    EXPECT_EQ(c.PutGslHistogram(4), nullptr);
    EXPECT_EQ(c.PutSum(4), 0.0);
}

TEST(EventDataToHistogramBase, IncrementCountsEventsAfterTheFirstT0) {
    TestConverter c(16, 64);
    for (UInt4 p = 0; p < 64; ++p) c.SetTofBin_DeltaT_Const(p, 0, 100, 10);
    // Equal heights give 3 x 10 / 20 = 1.5, which is cut to position 1.
    c.SetPsdParam(9, 3, 1, 0);  // position = 3 pr / (pr + pl)
    // Module 1, PSD 1 -> PSD id 9; pl = pr -> position 1 -> pixel 37.
    Bytes block = Cat({EventRec(400, 1, 10, 10), T0Rec(0, 1, 77), EventRec(400, 1, 10, 10), EventRec(1000, 1, 10, 10),
                       EventRec(5000, 1, 10, 10), Bytes{0x11, 0, 0, 0, 0, 0, 0, 0}});
    // The block also ends with a record of none of the three kinds, which must add nothing to the
    // counts.
    c.Increment(0, block.data(), 6);
    std::vector<Double> h = c.PutHist(37);
    // 10 microseconds is exactly the edge between bins 0 and 1 and counts in the upper one.
    EXPECT_EQ(h[1], 1.0);  // 10 us
    EXPECT_EQ(h[2], 1.0);  // 25 us
    EXPECT_EQ(c.PutSum(37), 2.0);  // 125 us is past the bins, the first event before any T0
    // The flag stays: a later block without T0 counts too.
    Bytes more = EventRec(2000, 1, 10, 10);
    c.Increment(0, more.data(), 1);
    // 2000 counts are 50 microseconds, the lower edge of bin 5. The module is still the one from
    // the T0 record of the previous block.
    EXPECT_EQ(c.PutHist(37)[5], 1.0);
    EXPECT_EQ(c._ModuleId, 1u);
    EXPECT_EQ(c._PulseId, 77u);
    // Pixels the tables cannot place are dropped.
    Bytes far = Cat({T0Rec(0, 40, 78), EventRec(400, 1, 10, 10)});
    // Module 40 gives PSD id 40 x 8 + 1 = 321, while the table holds 16. The T0 record itself is
    // still decoded, so the pulse id moves on to 78.
    c.Increment(0, far.data(), 2);
    // Reset takes the counts away but keeps the bin edges and the last pulse id.
    c.Reset();
    EXPECT_EQ(c.PutSum(37), 0.0);
    EXPECT_EQ(c.PutBin(37).size(), 11u);
    EXPECT_EQ(c._PulseId, 78u);

    FocusedConverter f(16, 64);
    f.SetTofBin_DeltaT_Const(0, 0, 1000, 10);
    Bytes fb = Cat({T0Rec(0, 0, 1), EventRec(400, 0, 0, 0)});  // 10 us -> 10 x 2 + 100
    f.Increment(0, fb.data(), 2);
    // The focused time of 120 microseconds is the lower edge of bin 12; without focusing the event
    // would be in bin 1.
    EXPECT_EQ(f.PutHist(0)[12], 1.0);
}

TEST(EventDataToHistogramBase, ContainerMatrixOfThePixels) {
    TestConverter c(2, 4);
    for (UInt4 p = 0; p < 4; ++p) c.SetTofBin(p, std::vector<Double>{0, 10, 20});
    // The clock values 200, 200 and 600 are 5, 5 and 15 microseconds, so pixel 0 holds 2 and 1.
    Bytes b = Cat({T0Rec(0, 0, 1), EventRec(200, 0, 0, 0), EventRec(200, 0, 0, 0), EventRec(600, 0, 0, 0)});
    c.Increment(0, b.data(), 4);
    // The list gives the pixels per array: pixel 0 goes into the first and pixels 1 to 3 into the
    // second. The entries must add up to the four pixels of the table.
    ElementContainerMatrix m = c.PutElementContainerMatrix({1, 3});
    ASSERT_EQ(m.PutSize(), 2u);
    EXPECT_EQ(m.PutPointer(0)->PutSize(), 1u);
    EXPECT_EQ(m.PutPointer(1)->PutSize(), 3u);
    ElementContainer* p0 = m.PutPointer(0)->PutPointer(0);
    EXPECT_EQ(p0->Put("Counts"), (std::vector<Double>{2, 1}));
    EXPECT_EQ(p0->Put("Tof"), (std::vector<Double>{0, 10, 20}));
    EXPECT_EQ(p0->Put("Errors"), (std::vector<Double>{std::sqrt(2.0), 1}));
    // This form returns a matrix on the heap, which the caller has to delete.
    ElementContainerMatrix* heap = c.PutElementContainerMatrixP({1, 3});
    EXPECT_EQ(heap->PutPointer(0)->PutPointer(0)->Put("Counts"), (std::vector<Double>{2, 1}));
    delete heap;

    ::testing::internal::CaptureStderr();
    // 1 + 2 is 3 and not 4, so the call reports the mismatch and returns no arrays at all.
    ElementContainerMatrix bad = c.PutElementContainerMatrix({1, 2});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "The sum of NumObElements should be equal to NumOfPixel\nThis method returns empty data container.\n");
    EXPECT_EQ(bad.PutSize(), 0u);
}

TEST(OnLineGnuPlot, MapsSurfacesAndTimeSpectraOfThePixelTable) {
    TempDir dir;
    TestConverter c(1, 6);
    // Two pixels get bins of different number and the other four get none, so the plots below have
    // to cope with spectra that are shorter or missing.
    c.SetTofBin(0, std::vector<Double>{0, 10, 20, 30});
    c.SetTofBin(1, std::vector<Double>{0, 10, 20, 30, 40, 50});
    Bytes b = Cat({T0Rec(0, 0, 1), EventRec(200, 0, 0, 0), EventRec(200, 0, 0, 0), EventRec(1000, 0, 0, 0)});
    c.Increment(0, b.data(), 4);  // pixel 0: 2, 0, 1
    GslHistogram* h1 = c.PutGslHistogram(1);
    h1->Increment(45, 0);
    h1->Increment(5, 1);
    h1->Increment(15, 0);
    h1->Increment(25, 0);  // pixel 1: 1, 1, 1, 0, 1
    {
        // The command writes the stream to a file. The plotter sits in a block of its own so that
        // it is gone before the file is read.
        OnLineGnuPlot p("cat > '" + dir.File("stream.txt") + "'");
        p.MapPlot();  // no rows yet
        p.SetDataObj(c.PutGslHistogramVec(), std::vector<std::vector<UInt4> >{{0, 1}});
        p.MapPlot();
        p.SurfacePlot(2);
        // The row is summed bin by bin: 2 + 1, 0 + 1 and 1 + 1. Pixel 0 has no fourth or fifth
        // bin, so 0 and 1 there come from pixel 1 alone.
        p.TofVsCounts(0);
        // Adds two rows of three pixels, counted from pixel 0 again. The row {0, 1} set before
        // stays in front.
        p.SetDataObj(c.PutGslHistogramVec(), 2, 3);  // appended after the first row
        p.MapPlot(1);
        p.SetGrayColor();
    }
    const std::vector<std::string> mplot{"set mouse", "set pm3d map", "splot '-' notitle"};
    const std::vector<std::string> splot{"set mouse", "set pm3d", "splot '-' with pm3d notitle"};
    const std::vector<std::string> position{"set xlabel 'histogram in row'", "set ylabel 'row'"};
    std::vector<std::string> want;
    auto add = [&](const std::vector<std::string>& l) { want.insert(want.end(), l.begin(), l.end()); };
    add(position);
    add({"set cblabel 'counts'"});
    add(mplot);
    // A map without rows still sends its labels and the splot command, so the inline data must be
    // closed with "e".
    want.push_back("e");
    add(position);
    add({"set cblabel 'counts'"});
    add(mplot);
    // A pixel is drawn as a flat tile: its value is given at x and x + 1, once for the lower and
    // once for the upper edge of the row, with a blank line after either scan. The sums are 3 for
    // pixel 0 and 4 for pixel 1.
    add({"0 0 3.000000", "1 0 3.000000", "1 0 4.000000", "2 0 4.000000", "", "0 1 3.000000", "1 1 3.000000",
         "1 1 4.000000", "2 1 4.000000", "", "e"});
    add(position);
    add({"set zlabel 'counts in bin 2'"});
    add(splot);
    // Both pixels hold 1 in bin 2, so the two tiles have the same height.
    add({"0 0 1.000000", "1 0 1.000000", "1 0 1.000000", "2 0 1.000000", "", "0 1 1.000000", "1 1 1.000000",
         "1 1 1.000000", "2 1 1.000000", "", "e"});
    add({"set mouse", "set xlabel 'time bin'", "set ylabel 'counts'", "plot '-' title 'counts of row 0' with impulse",
         "3.000000", "1.000000", "2.000000", "0.000000", "1.000000", "e"});
    add(position);
    add({"set cblabel 'counts in bin 1'"});
    add(mplot);
    // Rows: {0, 1}, then {0, 1, 2} and {3, 4, 5}; bin 1 of each (0 without bins).
    add({"0 0 0.000000", "1 0 0.000000", "1 0 1.000000", "2 0 1.000000", "", "0 1 0.000000", "1 1 0.000000",
         "1 1 1.000000", "2 1 1.000000", ""});
    // The second row lies between 1 and 2 on the y axis and is three tiles wide, one more than the
    // row before it. Pixel 2 has no bins and is drawn as 0.
    add({"0 1 0.000000", "1 1 0.000000", "1 1 1.000000", "2 1 1.000000", "2 1 0.000000", "3 1 0.000000", "",
         "0 2 0.000000", "1 2 0.000000", "1 2 1.000000", "2 2 1.000000", "2 2 0.000000", "3 2 0.000000", ""});
    add({"0 2 0.000000", "1 2 0.000000", "1 2 0.000000", "2 2 0.000000", "2 2 0.000000", "3 2 0.000000", "",
         "0 3 0.000000", "1 3 0.000000", "1 3 0.000000", "2 3 0.000000", "2 3 0.000000", "3 3 0.000000", "", "e",
         "set palette gray"});
    EXPECT_EQ(Lines(ReadText(dir.File("stream.txt"))), want);
}
