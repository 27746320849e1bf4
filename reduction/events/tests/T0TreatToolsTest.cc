/*
 * Checks how three T0 record formats are decoded, first on single hand-built records and then on
 * whole raw event files. The record tests fill fields with ones to show their width and set single
 * bits to show their place. The scan tests write a file, let readOrgEvent walk it, and compare the
 * pulse id, T0 index and clock lists it leaves in the object, so reading has to come before the
 * putVector calls.
 */
#include "reduction/events/EventDataCreator.hh"
#include "reduction/events/T0TreatToolsNodrik.hh"
#include "reduction/events/T0TreatToolsReadout.hh"
#include "reduction/events/T0TreatToolsReadoutWLSF32.hh"
#include "reduction/events/tests/EventsTestSupport.hh"

#include <cmath>

using namespace velkaris_test;
using namespace velkaris_events_test;

namespace {

// The string comes by non-const reference, so the pointer goes to the caller's own bytes and is
// good only while that string lives unchanged.
UChar* Rec(std::string& s) { return reinterpret_cast<UChar*>(&s[0]); }

struct HeaderCase {
    const char* name;
    std::string record;
    bool t0;
    bool clock;
};

TEST(T0TreatToolsNodrikTest, HeadersPulseIdAndClock) {
    T0TreatToolsNodrik tt;
    const std::vector<HeaderCase> cases = {
        {"T0", Bytes({0x5B, 0, 7, 0, 0, 0, 1, 2}), true, false},
        {"clock", Bytes({0x5C, 0, 0, 0, 0, 0, 0, 0}), false, true},
        {"neutron", Bytes({0x5A, 0, 0, 0, 0, 0, 0, 0}), false, false},
        {"readout T0 header", Bytes({0xB7, 0, 0, 0, 0, 0, 0, 0}), false, false},
    };
    // Each case is copied because Rec needs a writable string and the table is const.
    for (HeaderCase c : cases) {
        EXPECT_EQ(tt.checkHeaderT0(Rec(c.record)), c.t0) << c.name;
        EXPECT_EQ(tt.checkHeaderClock(Rec(c.record)), c.clock) << c.name;
    }
    // Byte 2 (the module) is not part of the pulse id.
    std::string t0 = Bytes({0x5B, 0, 7, 0, 0, 0, 1, 2});
    // Bytes 3 to 7 form a 40-bit number, highest byte first: 1 * 256 + 2 = 258.
    EXPECT_EQ(tt.decodePulseIdEvent(Rec(t0)), 258u);
    std::string big = Bytes({0x5B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(tt.decodePulseIdEvent(Rec(big)), (UInt8(1) << 40) - 1);

    // The seven bytes after the header hold 30 bits of seconds, 15 bits of 1/32768 s and 11 bits
    // of 25 ns ticks, 56 in all.
    std::string full = Bytes({0x5C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    const Double expect = 32767.0 / 32768.0 + (std::pow(2.0, 30) - 1) + 2047 * 2.5e-08;
    EXPECT_DOUBLE_EQ(tt.decodeInstClockEvent(Rec(full)), expect);
    // One unit in each field: second (bit 2 of byte 4), 1/32768 s (bit 3 of
    // byte 6), tick (bit 0 of byte 7).
    std::string units = Bytes({0x5C, 0, 0, 0, 0x04, 0, 0x08, 0x01});
    EXPECT_DOUBLE_EQ(tt.decodeInstClockEvent(Rec(units)), 1.0 + 1.0 / 32768.0 + 2.5e-08);
}

TEST(T0TreatToolsReadoutTest, HeadersPulseIdAndClock) {
    T0TreatToolsReadout tt;
    const std::vector<HeaderCase> cases = {
        {"T0", Bytes({0xB7, 0, 0, 0, 1, 0, 0, 0}), true, false},
        {"clock", Bytes({0xB9, 1, 0, 0, 0, 0x40, 0x42, 0x0F}), false, true},
        {"decoder clock header 0x00 is not a clock here", Bytes({0x00, 1, 0, 0, 0, 0, 0, 0}), false, false},
        {"Nodrik T0", Bytes({0x5B, 0, 0, 0, 0, 0, 0, 0}), false, false},
    };
    for (HeaderCase c : cases) {
        EXPECT_EQ(tt.checkHeaderT0(Rec(c.record)), c.t0) << c.name;
        EXPECT_EQ(tt.checkHeaderClock(Rec(c.record)), c.clock) << c.name;
    }
    // Bytes 4 to 7 are a word with the low byte first, and its bit 0 is not part of the id.
    // Shifting it out leaves 31 bits.
    std::string bit0 = Bytes({0xB7, 0, 0, 0, 0x01, 0, 0, 0});
    EXPECT_EQ(tt.decodePulseIdEvent(Rec(bit0)), 0u);
    std::string full = Bytes({0xB7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(tt.decodePulseIdEvent(Rec(full)), (UInt8(1) << 31) - 1);
    // The word is 0x0102 = 258, and half of it is 129.
    std::string one = Bytes({0xB7, 0, 0, 0, 0x02, 0x01, 0, 0});
    EXPECT_EQ(tt.decodePulseIdEvent(Rec(one)), 1u + 128u);

    // Seconds sit in bytes 1 to 4 and microseconds in bytes 5 to 7, both low byte first: 1 s plus
    // 0x0F4240 = 1000000 us is 2.0.
    std::string clock = Bytes({0xB9, 0x01, 0x00, 0x00, 0x00, 0x40, 0x42, 0x0F});
    EXPECT_DOUBLE_EQ(tt.decodeInstClockEvent(Rec(clock)), 2.0);
    std::string le = Bytes({0xB9, 0x00, 0x01, 0x00, 0x80, 0x01, 0x00, 0x00});
    EXPECT_DOUBLE_EQ(tt.decodeInstClockEvent(Rec(le)), 256.0 + 2147483648.0 + 1e-6);
}

TEST(T0TreatToolsReadoutWLSF32Test, HeadersAndPulseId) {
    T0TreatToolsReadoutWLSF32 tt;
    // The two lowest bits of byte 0 must be 2 for a T0; the upper six already belong to the pulse
    // id.
    for (int b : {0x02, 0x06, 0xFE}) {
        std::string r = Bytes({b, 0, 0, 0});
        EXPECT_TRUE(tt.checkHeaderT0(Rec(r))) << b;
        EXPECT_FALSE(tt.checkHeaderClock(Rec(r))) << b;
    }
    for (int b : {0x00, 0x01, 0x03, 0xFF}) {
        std::string r = Bytes({b, 0, 0, 0});
        EXPECT_FALSE(tt.checkHeaderT0(Rec(r))) << b;
        EXPECT_FALSE(tt.checkHeaderClock(Rec(r))) << b;
    }
    std::string full = Bytes({0xFE, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(tt.decodePulseIdEvent(Rec(full)), (UInt8(1) << 26) - 1);
    // The id has 26 bits: 0x06 >> 2 is 1, then come 1 << 6, 1 << 14 and 1 << 22. The high four
    // bits of byte 3, all set here, do not count.
    std::string parts = Bytes({0x06, 0x01, 0x01, 0xF1});
    EXPECT_EQ(tt.decodePulseIdEvent(Rec(parts)), 1u + 64u + 16384u + 4194304u);
    EXPECT_EQ(tt.decodeInstClockEvent(Rec(full)), 0.0);
}

// A type of its own is not registered for the direct scan: its scans go
// through the virtual table and must give the same lists.
class VirtualNodrik : public T0TreatToolsNodrik {};

class T0ScanTest : public TempDirTest {};

TEST_F(T0ScanTest, NodrikRawScanFindsTheT0sOfACreatedFile) {
    const std::string script = Path("script.txt");
    WriteBytes(script, "k:10:100\nn:500\nn:600\nk\nn:700\nk\n");
    const std::string edb = Path("run_00_000_000.edb");
    const std::string trig = Path("trig.edb");
    EventDataCreator creator;
    ASSERT_TRUE(creator.output(script, edb, trig));

    T0TreatToolsNodrik direct;
    VirtualNodrik virt;
    ASSERT_EQ(direct.readOrgEvent(std::vector<std::string>{edb}), 0u);
    ASSERT_EQ(virt.readOrgEvent(std::vector<std::string>{edb}), 0u);
    // Records: T0 clock n n | T0 clock n | T0 clock; the index closes with the record count.
    EXPECT_EQ(direct.putVectorPulseId(), (std::vector<UInt8>{10, 11, 12, 13}));
    EXPECT_EQ(direct.putVectorT0Index(), (std::vector<UInt8>{0, 4, 7, 9}));
    const std::vector<Double> clocks = direct.putVectorT0Clock();
    ASSERT_GE(clocks.size(), 3u);
    EXPECT_NEAR(clocks[0], 100.0, 1e-7);
    // The given 100 s holds for the first pulse alone; the next two clocks equal 11 * 0.04 s and
    // 12 * 0.04 s.
    EXPECT_NEAR(clocks[1], 0.44, 1e-7);
    EXPECT_NEAR(clocks[2], 0.48, 1e-7);
    EXPECT_EQ(virt.putVectorPulseId(), direct.putVectorPulseId());
    EXPECT_EQ(virt.putVectorT0Index(), direct.putVectorT0Index());
    EXPECT_EQ(virt.putVectorT0Clock(), direct.putVectorT0Clock());
}

TEST_F(T0ScanTest, ReadoutAndWlsf32RawScans) {
    const std::string ro = Path("ro.edb");
    // T0 pid 5, clock 1 s, two neutrons, T0 pid 6, clock 1.04 s.
    WriteBytes(ro, Bytes({0xB7, 0, 0, 0, 0x0A, 0, 0, 0, 0xB9, 1, 0, 0, 0, 0, 0, 0, 0x11, 0, 0, 0, 0, 0, 0, 0,
                          0x11, 0, 0, 0, 0, 0, 0, 0, 0xB7, 0, 0, 0, 0x0C, 0, 0, 0, 0xB9, 1, 0, 0, 0, 0x40, 0x9C, 0}));
    T0TreatToolsReadout r;
    ASSERT_EQ(r.readOrgEvent(std::vector<std::string>{ro}), 0u);
    // The ids are 0x0A >> 1 = 5 and 0x0C >> 1 = 6; the closing 7 has no record of its own.
    EXPECT_EQ(r.putVectorPulseId(), (std::vector<UInt8>{5, 6, 7}));
    EXPECT_EQ(r.putVectorT0Index(), (std::vector<UInt8>{0, 4, 6}));
    EXPECT_NEAR(r.putVectorT0Clock()[1], 1.04, 1e-9);

    const std::string w = Path("w.edb");
    // T0 pid 3 (0x0E), neutron, neutron, T0 pid 4 (0x12), neutron.
    WriteBytes(w, Bytes({0x0E, 0, 0, 0, 0x10, 1, 1, 1, 0x10, 1, 1, 1, 0x12, 0, 0, 0, 0x10, 1, 1, 1}));
    T0TreatToolsReadoutWLSF32 t;
    ASSERT_EQ(t.readOrgEvent(std::vector<std::string>{w}), 0u);
    // Records are four bytes long here. 0x0E >> 2 is 3 and 0x12 >> 2 is 4, while 0x10 has low bits
    // 0 and so is no T0.
    EXPECT_EQ(t.putVectorPulseId(), (std::vector<UInt8>{3, 4, 5}));
    EXPECT_EQ(t.putVectorT0Index(), (std::vector<UInt8>{0, 3, 5}));
}

}  // namespace
