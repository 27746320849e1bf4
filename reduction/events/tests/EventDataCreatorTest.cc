/*
 * Checks the bytes EventDataCreator produces, first record by record against literal hex, then by
 * decoding clock pairs with T0TreatToolsNodrik, and last through whole files. The file tests write
 * a script into a temporary directory, run output on it and compare the printed lines and both
 * result files. Expected files are put together with the same encode methods that the first test
 * pins down, so a failure there can show up in the file tests too.
 */
#include "reduction/events/EventDataCreator.hh"
#include "reduction/events/T0TreatToolsNodrik.hh"
#include "reduction/events/tests/EventsTestSupport.hh"

#include <sys/stat.h>

using namespace velkaris_test;
using namespace velkaris_events_test;

namespace {

std::string Hex(const std::string& s) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Without the cast a byte such as 0x9C could be a negative char and index before the
        // digits; as UChar it gives 9 and C.
        const UChar b = static_cast<UChar>(s[i]);
        if (i) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

struct EncodeCase {
    const char* name;
    std::string got;
    const char* hex;
};

TEST(EventDataCreatorTest, EncodedRecords) {
    EventDataCreator c;
    // TOF is counted in 1/40 microsecond: 1000 gives 40000 = 0x9C40. Clock 1.5 puts 1 << 2 for the
    // seconds plus the top two bits of the half second (2) into byte 4, hence 06. In the kwistel
    // records byte 4 is the second argument * 8 + kind, so 5 and 2 give 0x2A; the kind also
    // decides how much of the value is kept.
    const std::vector<EncodeCase> cases = {
        {"pid 1 clock 0", c.encodePidClockEvent(1, 0.0), "5B 00 00 00 00 00 00 01 5C 00 00 00 00 00 00 00"},
        {"pid 0 clock 1.5", c.encodePidClockEvent(0, 1.5), "5B 00 00 00 00 00 00 00 5C 00 00 00 06 00 00 00"},
        {"pid 32 bits", c.encodePidClockEvent(0x12345678, 0.0), "5B 00 00 00 12 34 56 78 5C 00 00 00 00 00 00 00"},
        {"negative clock is 0", c.encodePidClockEvent(2, -3.0), "5B 00 00 00 00 00 00 02 5C 00 00 00 00 00 00 00"},
        {"neutron 1000 us slot 3", c.encodeNeutronEvent(1000.0, 0, 3), "5A 00 9C 40 03 40 04 00"},
        {"neutron high bits", c.encodeNeutronEvent(0.0, 0xFF, 0x0F), "5A 00 00 00 FF 40 04 00"},
        {"neutron largest TOF", c.encodeNeutronEvent(16777215.0 / 40.0, 0, 0), "5A FF FF FF 00 40 04 00"},
        {"neutron negative TOF", c.encodeNeutronEvent(-5.0, 0, 1), "5A 00 00 00 01 40 04 00"},
        {"kwistel kind 2", c.encodeKwistelEvent(0.0, 5, 2, 0x123456), "54 00 00 00 2A 12 34 56"},
        {"kwistel kind 3", c.encodeKwistelEvent(0.0, 5, 3, 0x123456), "54 00 00 00 2B 12 34 56"},
        {"kwistel kind 1", c.encodeKwistelEvent(0.0, 5, 1, 0x123456), "54 00 00 00 29 00 00 56"},
        {"kwistel kind 4", c.encodeKwistelEvent(0.0, 5, 4, 0x123456), "54 00 00 00 2C 00 00 00"},
        {"kwistel TOF and extra argument", c.encodeKwistelEvent(1000.0, 31, 0, 7, 99), "54 00 9C 40 F8 00 00 00"},
    };
    for (const EncodeCase& e : cases) EXPECT_EQ(Hex(e.got), e.hex) << e.name;
}

TEST(EventDataCreatorTest, ClocksRoundTripThroughTheNodrikTools) {
    EventDataCreator c;
    T0TreatToolsNodrik tt;
    // The last value lies just below 2^30 s, the limit of the 30-bit seconds field.
    for (Double t : {0.0, 0.04, 0.44, 1.5, 100.0, 12345.678901, 1073741823.999}) {
        std::string pair = c.encodePidClockEvent(77, t);
        UChar* rec = reinterpret_cast<UChar*>(&pair[0]);
        EXPECT_EQ(tt.decodePulseIdEvent(rec), 77u) << t;
        EXPECT_TRUE(tt.checkHeaderClock(rec + 8));
        // 1.3e-8 is just over half a 25 ns tick; the relative part allows for the rounding of a
        // Double at large t.
        EXPECT_NEAR(tt.decodeInstClockEvent(rec + 8), t, 1.3e-8 + t * 1e-15) << t;
    }
}

class EventDataCreatorFileTest : public TempDirTest {
protected:
    std::string Script(const std::string& text) {
        // The name is fixed, so a second call within one test replaces the first script.
        const std::string p = Path("script.txt");
        WriteBytes(p, text);
        return p;
    }
};

TEST_F(EventDataCreatorFileTest, ScriptBecomesEventAndTriggerFiles) {
    const std::string script = Script("k:10:100\nn:500\n\n# comment\nt:500:adc1:1u\nt:250:dio:3u\nt:300:dio:2d\nk\n");
    const std::string evt = Path("evt.edb"), trig = Path("trig.edb");
    bool ok = false;
    std::vector<std::string> lines;
    {
        EventDataCreator c;
        // The capture ends before c is destroyed, which keeps the destructor's line out of lines.
        lines = Lines(Captured([&] { ok = c.output(script, evt, trig); }));
    }
    EXPECT_TRUE(ok);
    // The blank line and the # comment are not echoed. The bare k continues the pulse id from 10
    // to 11 but not the clock from 100: it is written with 0.44, and the closing lines stand one
    // step further, at 0.48 and 12.
    EXPECT_EQ(lines, (std::vector<std::string>{"evnet= k:k:10:100", "evnet=n :n:500", "event= t: t:500:adc1:1u",
                                               "event= t: t:250:dio:3u", "event= t: t:300:dio:2d", "evnet= k:k", "",
                                               "Clocks= 0.48", "PulseId=12"}));
    EventDataCreator c;
    const std::string pair1 = c.encodePidClockEvent(10, 100.0), pair2 = c.encodePidClockEvent(11, 0.44);
    // Clock pairs go to both files, the neutron only to this one. The adc1 line is echoed but
    // leaves no record in either.
    EXPECT_EQ(Hex(ReadBytes(evt)), Hex(pair1 + c.encodeNeutronEvent(500.0, 0, 0) + pair2));
    // Input 3 rising: signal 2, flag bit 2; input 2 falling: signal 17, no flags.
    EXPECT_EQ(Hex(ReadBytes(trig)), Hex(pair1 + Bytes({0x54, 0x00, 0x27, 0x10, 0x11, 0, 0, 0x04}) +
                                        Bytes({0x54, 0x00, 0x2E, 0xE0, 0x89, 0, 0, 0x00}) + pair2));
}

TEST_F(EventDataCreatorFileTest, DestructorSaysSo) {
    // c lives inside the lambda, so its destructor runs while output is still captured.
    std::string out = Captured([] { EventDataCreator c; });
    EXPECT_EQ(out, "destructor\n");
}

TEST_F(EventDataCreatorFileTest, FilesThatCannotBeOpenedFail) {
    const std::string script = Script("k\n");
    const std::string evt = Path("evt.edb");
    const std::string badDir = dir + "/missing/x.edb";
    EventDataCreator c;
    bool ok = true;
    std::string out = Captured([&] { ok = c.output(script, badDir, evt); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, "output >> Can't open " + badDir + ".\n");
    out = Captured([&] { ok = c.output(script, evt, badDir); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, "output >> Can't open " + badDir + ".\n");
    // A missing script fails before any output file is touched.
    const std::string fresh = Path("fresh.edb");
    // No earlier call used fresh, so its absence afterwards shows that this call did not create
    // it.
    out = Captured([&] { ok = c.output(dir + "/no-script.txt", fresh, evt); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, "output >> Can't open " + dir + "/no-script.txt.\n");
    struct stat st;
    EXPECT_NE(stat(fresh.c_str(), &st), 0);
}

}  // namespace
