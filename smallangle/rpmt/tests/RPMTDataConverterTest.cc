// The RPMT raw-event converter: decoding, encoding, offsets, pairing, the
// module files of a conversion and the pulse-height spectra.
#include "smallangle/rpmt/RPMTDataConverter.hh"
#include "reduction/conversion/tests/ConversionTestSupport.hh"

#include <gtest/gtest.h>

#include <filesystem>

using namespace velkaris_conversion_test;

namespace {

// Takes int so that bytes above 0x7F can be listed without a narrowing error.
std::string Raw(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s.push_back(static_cast<char>(b));
    return s;
}

// A raw neutron record of an axis with pulse heights PHl and PHr.
std::string Neutron(UInt4 t, UInt4 axis, UInt4 phl, UInt4 phr) {
    // Byte 0 is the neutron header, bytes 1 to 3 the time with the high byte first, byte 4 the
    // axis, and bytes 5 to 7 two packed 12-bit heights. Heights 1024 (0x400) and 64 (0x040) become
    // 40 00 40.
    return Raw({0x5A, int((t >> 16) & 0xFF), int((t >> 8) & 0xFF), int(t & 0xFF), int(axis), int(phl >> 4),
                int(((phl & 0xF) << 4) | (phr >> 8)), int(phr & 0xFF)});
}
// Pulse heights that give binned position p (binWidth 2) with sum S.
std::pair<UInt4, UInt4> AtPosition(UInt4 p, UInt4 S = 1088) {
    // (1024 PHl / S) / 2 = p for PHl = ceil(2 p S / 1024).
    const UInt4 phl = (2 * p * S + 1023) / 1024;
    // Rounding up matters because decoding truncates. For p = 105, PHl is 224 and decodes to 210 /
    // 2 = 105; rounded down to 223 it would give 209 / 2 = 104.
    return std::make_pair(phl, S - phl);
}
// Two records four ticks apart, within the pairing window: axis 1 carries the channel, axis 0 the
// position. The offsets are added here so that the converter, taking them off, returns to the
// given values.
std::string Pair(UInt4 t, UInt4 channel, UInt4 position, const RPMTDataConverter& c) {
    const std::pair<UInt4, UInt4> b = AtPosition(channel + c._XchOffset);
    const std::pair<UInt4, UInt4> a = AtPosition(position + c._YchOffset);
    return Neutron(t, 1, b.first, b.second) + Neutron(t + 4, 0, a.first, a.second);
}
// The pointer is valid only while the string lives; a temporary passed directly lasts until the
// call is over.
const UChar* U(const std::string& s) { return reinterpret_cast<const UChar*>(s.data()); }

TEST(RPMTDataConverter, DecodeEncodeAndOffsets) {
    RPMTDataConverter c;
    const std::string r = Raw({0x5A, 0x00, 0x01, 0x00, 0x00, 0x40, 0x00, 0x40});
    // The result holds time, axis, both heights and the binned position: 1024 * 1024 / 1088 = 963,
    // halved to 481.
    EXPECT_EQ(c.DecodeOneEvent(U(r), 128, 1024, 128, 1024), (std::vector<UInt4>{256, 0, 1024, 64, 481}));
    // The window applies to the scaled sum, not to single heights: (1088 * 1024) >> 12 = 272
    // passes 128 but not 300.
    EXPECT_TRUE(c.DecodeOneEvent(U(r), 300, 1024, 128, 1024).empty());
    // Axis 2 is refused even with wide-open windows.
    EXPECT_TRUE(c.DecodeOneEvent(U(Neutron(1, 2, 1024, 64)), 0, 5000, 0, 5000).empty());

    UChar rec[8] = {0x5A, 0, 0, 0, 0, 0, 0, 0};
    c.EncodeNeutronEvent(rec, 0x123456, 19, 0);
    EXPECT_EQ(rec[1], 0x12);
    EXPECT_EQ(rec[3], 0x56);
    // For channel 19 the left part is 3 & 0xF8 = 0 and the right part 3, so the byte is 3. The
    // module is told by the output file instead.
    EXPECT_EQ(rec[4], ((((19 >> 3) + 1) & 0xF8) | (19 & 7)));
    // Bytes 3F F0 01 unpack to heights 1023 and 1, the encoding of position 0.
    EXPECT_EQ(rec[5], 0x3F);
    EXPECT_EQ(rec[6], 0xF0);
    EXPECT_EQ(rec[7], 0x01);
    // Every position decodes back to itself (binWidth 1, the full scale).
    c.SetBinWidth(1);
    // Encoded heights add up to 1024, so with binWidth 1 the decoded position is PHl itself. It
    // runs backwards: d = 0 gives 1023, and 1024 - 1023 = d + 1.
    for (UInt4 d = 0; d < 1000; d += 37) {
        c.EncodeNeutronEvent(rec, 1, 0, d);
        const std::vector<UInt4> v = c.DecodeOneEvent(rec, 0, 100000, 0, 100000);
        ASSERT_EQ(v.size(), 5u);
        EXPECT_EQ(v[2] + v[3], 1024u) << d;
        EXPECT_NEAR(static_cast<double>(1024 - v[4]), d + 1, 1.0) << d;
    }
    c.SetBinWidth(2);
    // 304 channels with 104 on either side fill the 512 bins of the 1024 scale at binWidth 2.
    EXPECT_EQ(c._XchOffset, 104u);
    // The shift is subtracted from the offset: +10 gives 94, -10 gives 114.
    ASSERT_TRUE(c.SetChannelShift(10, -10));
    EXPECT_EQ(c._XchOffset, 94u);
    EXPECT_EQ(c._YchOffset, 114u);
    // Zero sizes leave 304 in place.
    c.SetChannelSize(0, 0);
    EXPECT_EQ(c._size_Xch, 304u);
    std::string p = "out";
    c._addPath(p, "f");
    EXPECT_EQ(p, "out/f");
    p = "out/";
    c._addPath(p, "f");
    EXPECT_EQ(p, "out/f");
    // An empty folder must not yield "/f", which would point to the root directory.
    p = "";
    c._addPath(p, "f");
    EXPECT_EQ(p, "f");
}

class RPMTFilesTest : public RunTreeTest {};

TEST_F(RPMTFilesTest, ExecuteWritesModuleFilesOfPairs) {
    RPMTDataConverter c;
    const std::string t0 = Raw({0x5B, 0, 0, 1, 2, 3, 4, 5}), clock = Raw({0x5C, 9, 9, 9, 9, 9, 9, 9});
    std::string in = t0 + clock;
    in += Pair(1000, 0, 200, c);                                                  // channel 0 -> module 2
    in += Pair(2000, 19, 10, c);                                                  // channel 19 -> module 4
    in += Neutron(3000, 1, 600, 488) + Neutron(3000, 0, 600, 488);                // equal times: no pair
    in += Neutron(4000, 1, 600, 488) + Neutron(4032, 0, 600, 488);                // the window apart: no pair
    in += Neutron(5000, 1, 600, 488) + Neutron(5010, 1, 600, 488);                // one axis: no pair
    in += Raw({0x77, 0, 0, 0, 0, 0, 0, 0});                                       // ignored
    const std::string a = root + "/a.edb", b = root + "/b.edb", e = root + "/e.edb";
    WriteFile(a, in);
    WriteFile(e, "");
    WriteFile(b, Pair(7000, 8, 30, c));  // after an empty file: still read
    const std::string out = root + "/out";
    std::filesystem::create_directories(out);
    // The empty file stands in the middle to show that reading goes on to the next one.
    Captured([&] { ASSERT_TRUE(c.Execute({a, e, b}, out, 123)); });
    for (UInt4 m = 1; m <= 64; ++m) EXPECT_TRUE(std::filesystem::exists(out + "/" + c.OutputFileName(123, m))) << m;
    EXPECT_EQ(c.OutputFileName(123, 64), "SAS000123_15_064_000.edb");
    EXPECT_FALSE(std::filesystem::exists(out + "/" + c.OutputFileName(123, 65)));
    for (UInt4 m = 1; m <= 64; ++m) {
        const std::string f = ReadFile(out + "/" + c.OutputFileName(123, m));
        // Must be an ASSERT: a shorter file would make the unsigned f.size() - 16 below wrap
        // around.
        ASSERT_GE(f.size(), 16u) << m;
        EXPECT_EQ(static_cast<UChar>(f[0]), 0x5B) << m;
        // Byte 2 was 0 in the input; each module's copy of the 5B record carries the module number
        // there, while the 5C record is copied unchanged.
        EXPECT_EQ(static_cast<UChar>(f[2]), m) << m;
        EXPECT_EQ(f.substr(8, 8), clock) << m;
        const size_t neutrons = (f.size() - 16) / 8;
        // The module is channel / 8 + 2, so channels 0, 8 and 19 land in 2, 3 and 4. The unpaired
        // records leave no trace in any file.
        EXPECT_EQ(neutrons, (m == 2 || m == 3 || m == 4) ? 1u : 0u) << m;
    }
    const std::string m2 = ReadFile(out + "/" + c.OutputFileName(123, 2)).substr(16);
    const std::vector<UInt4> d = c.DecodeOneEvent(U(m2), 0, 100000, 0, 100000);
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(d[0], 1002u);  // the mean of the pair's times
    EXPECT_EQ(m2[4] & 7, 0);
    const std::string m3 = ReadFile(out + "/" + c.OutputFileName(123, 3)).substr(16);
    // Channel 8 starts again at 0 within the next module.
    EXPECT_EQ(static_cast<UChar>(m3[4]) & 7, 0);
    // The mean of 7000 and 7004. The casts keep a signed char from spreading its sign into the
    // higher bytes.
    EXPECT_EQ((static_cast<UChar>(m3[1]) << 16) | (static_cast<UChar>(m3[2]) << 8) | static_cast<UChar>(m3[3]), 7002);
}

TEST_F(RPMTFilesTest, RefusalsLeaveTheInputsWhole) {
    RPMTDataConverter c;
    const std::string out = root + "/out";
    std::filesystem::create_directories(out);
    // The input bears the name of module 3's output for run 5, so opening the outputs would
    // destroy it.
    const std::string same = out + "/" + c.OutputFileName(5, 3);
    const std::string bytes = Pair(1000, 0, 200, c);
    WriteFile(same, bytes);
    std::string said = Captured([&] { EXPECT_FALSE(c.Execute({same}, out, 5)); });
    EXPECT_EQ(ReadFile(same), bytes);
    said = Captured([&] { EXPECT_FALSE(c.Execute({root + "/none.edb"}, out, 5)); });
    EXPECT_NE(said.find("RPMTDataConverter::Can not open original data file = " + root + "/none.edb"),
              std::string::npos);
    Captured([&] { EXPECT_FALSE(c.Execute({}, out, 5)); });
    // A missing output folder is reported, not created.
    said = Captured([&] { EXPECT_FALSE(c.Execute({same}, root + "/missing", 6)); });
    EXPECT_NE(said.find("Can not open output data file = " + root + "/missing/"), std::string::npos);
    c.SetBinWidth(0);
    Captured([&] { EXPECT_FALSE(c.Execute({same}, out, 7)); });
    // A zero bin width is refused before the outputs are opened, so not even module 1's file
    // appears.
    EXPECT_FALSE(std::filesystem::exists(out + "/" + c.OutputFileName(7, 1)));
}

TEST_F(RPMTFilesTest, PulseHeightSpectraOfPairs) {
    RPMTDataConverter c;
    std::string in;
    in += Neutron(1000, 1, 1000, 200) + Neutron(1005, 0, 100, 100);  // sums 1200 and 200
    in += Neutron(3000, 1, 4095, 4095) + Neutron(3001, 0, 40, 40);   // 8190 -> 2047: beyond maxPH 1000
    WriteFile(root + "/a.edb", in);
    ElementContainer first, second;
    // The first spectrum takes the axis 1 records, the second those of axis 0. Width 10 up to 1000
    // gives 100 bins centred on 0, 10, ... 990, hence edges from -5 to 995.
    Captured([&] { ASSERT_TRUE(c.PutPulseHeight(&first, &second, {root + "/a.edb"}, 10, 1000)); });
    const std::vector<Double> x = first.PutX(), y1 = first.PutY(), y2 = second.PutY();
    ASSERT_EQ(x.size(), 101u);
    EXPECT_DOUBLE_EQ(x[0], -5.0);
    EXPECT_DOUBLE_EQ(x[100], 995.0);
    ASSERT_EQ(y1.size(), 100u);
    EXPECT_EQ(first.PutXKey(), "PulseHeight");
    EXPECT_EQ(first.PutUnit("PulseHeight"), "Channel");
    EXPECT_DOUBLE_EQ(y1[300 / 10], 1.0);  // (1200 * 1024) >> 12 = 300
    EXPECT_DOUBLE_EQ(y2[50 / 10], 1.0);   // 200 -> 50
    EXPECT_DOUBLE_EQ(y2[20 / 10], 1.0);   // 80 -> 20; its partner fell beyond the last bin
    Double total = 0.0;
    for (Double v : y1) total += v;
    // A total of 1 shows that the height 2047 was dropped, not collected in the last bin.
    EXPECT_DOUBLE_EQ(total, 1.0);
    Captured([&] { EXPECT_FALSE(c.PutPulseHeight(&first, &second, {root + "/a.edb"}, 0, 1000)); });
    Captured([&] { EXPECT_FALSE(c.PutPulseHeight(&first, &second, {}, 1, 1000)); });
}

}  // namespace
