// The 8-byte records of T0 index files and the instrument clock's dates.
#include "facility/tests/FacilityTestSupport.hh"

#include <cmath>
#include <ctime>

using kolta_test::Captured;
using yxa_test::Bytes;
using yxa_test::EnvVar;
using yxa_test::ToyT0Tools;

namespace {

// Pins the byte layout of the big-endian 8-byte records and the conversion between clock seconds
// and seven-value dates counted from 2008-01-01 09:00. The tests compare encoded bytes, decode
// fixed bytes, and run values both ways to bound the loss. Constructing the tool prints a log line
// unless the quiet variable is set, so tests that use this struct create it before the tool. The
// last test leaves it out, because that log line is part of what it checks.
struct Quiet {
    EnvVar quiet{YXA_ENV_LOG_QUIET, "y"};
};

}  // namespace

// The L payload holds whole seconds shifted left by 26 bits, then 15 bits of 1/32768 s, then 11
// bits of 25 ns ticks. 1.5 s gives (1 << 26) + (1 << 25) = 0x06000000. 0.999999999 s gives 32767
// units and a remainder of 1220.66 ticks, rounded to 1221, hence 0x03FFFCC5.
TEST(T0RecordCodec, ByteExamples) {
    Quiet q;
    ToyT0Tools t;
    // J packs its clock as seconds << 9 plus a count of 2 ms steps: 2.5 s is 2 * 512 + 250 =
    // 0x4FA, and 0.999 s is cut to 499 steps. K keeps the low 40 bits of its value and O the low
    // 48.
    struct Case {
        const char* what;
        Bytes got;
        Bytes expected;
    } cases[] = {
        {"L 1.5 s", t.EncodeL(1.5), {0x4C, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00}},
        {"L 0.999999999 s", t.EncodeL(0.999999999), {0x4C, 0x00, 0x00, 0x00, 0x03, 0xFF, 0xFC, 0xC5}},
        {"L 2^30 + 1 s keeps 30 bits", t.EncodeL(1073741825.0), {0x4C, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00}},
        {"L negative", t.EncodeL(-2.5), {0x4C, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00}},
        {"J 1000 at 2.5 s", t.EncodeJ(1000, 2.5), {0x4A, 0x00, 0x04, 0xFA, 0x00, 0x00, 0x03, 0xE8}},
        {"J keeps 31 index bits", t.EncodeJ(0xFFFFFFFFull, 0.999), {0x4A, 0x00, 0x01, 0xF3, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"K 5", t.EncodeK(5), {0x4B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05}},
        {"K 2^40 + 5 loses bit 40", t.EncodeK((1ull << 40) + 5), {0x4B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05}},
        {"K 40 bits", t.EncodeK(0x123456789Aull), {0x4B, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A}},
        {"O 48 bits", t.EncodeO(0x0123456789ABCDull), {0x4F, 0x00, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD}},
        {"N 0.04 s", t.EncodeN(0.04), {0x4E, 0x00, 0x00, 0x00, 0x02, 0x62, 0x5A, 0x00}},
        {"N floors to whole ns", t.EncodeN(1.9e-9), {0x4E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}},
        {"N negative stores 0", t.EncodeN(-0.04), {0x4E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(T0RecordCodec, Decoding) {
    Quiet q;
    ToyT0Tools t;
    Double clock = 0.0;
    Bytes l = {0x4C, 0x00, 0x00, 0x00, 0x03, 0xFF, 0xFC, 0xC5};
    t.decodeT0ClockEvent(l.data(), &clock);
    // The tick count was rounded up when encoding, so decoding lands just past the second: 32767 /
    // 32768 + 1221 * 25 ns.
    EXPECT_EQ(clock, 1.000000007421875);

    Bytes inc = {0x4D, 0x00, 0x00, 0x00, 0x02, 0x62, 0x5A, 0x00};  // 40,000,000
    EXPECT_EQ(t.DecodeInc(inc), 1.0) << "M counts 25 ns ticks";
    inc[0] = 0x4E;
    EXPECT_EQ(t.DecodeInc(inc), 0.04) << "N counts nanoseconds";

    EXPECT_EQ(t.DecodeJ({0x4A, 0x00, 0x04, 0xFA, 0x00, 0x00, 0x03, 0xE8}), std::make_pair(UInt8(1000), 2.5));
    // The kind byte and byte 1 are not looked at.
    EXPECT_EQ(t.DecodeO({0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}), 256u);
    // Bytes 1 and 2 both lie outside the 40-bit payload, so their 0xFF leaves the id at 7.
    EXPECT_EQ(t.DecodeK({0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x07}), 7u);

    UInt8 pid = 0;
    Bytes k = t.EncodeK(0xFFFFFFFFFFull), l2 = t.EncodeL(12345.678);
    t.DecodePidClockEvent(k.data(), l2.data(), &pid, &clock);
    EXPECT_EQ(pid, 0xFFFFFFFFFFull);
    EXPECT_NEAR(clock, 12345.678, 12.5e-9);
}

TEST(T0RecordCodec, ClockRoundTripWithinHalfATick) {
    Quiet q;
    ToyT0Tools t;
    // The larger step times 20000 is just over 2^30, so the loop sweeps the seconds once and stays
    // below 2^30, where the encoder would start to drop bits.
    for (int k = 0; k < 20000; ++k) {
        // Spread over the 30 bits of whole seconds and every fraction.
        Double x = std::fmod(k * 53687.0912345678901, 1073741824.0) + std::fmod(k * 0.000123456789, 1.0);
        Bytes l = t.EncodeL(x);
        Double back = 0.0;
        t.decodeT0ClockEvent(l.data(), &back);
        // Half a 25 ns tick, plus the rounding of the decoded sum at this size.
        const Double ulp = std::nextafter(x, 2 * x + 1) - x;
        // Near 2^30 s neighbouring doubles are 2^-23 s, about 119 ns, apart, so up there the ulp
        // term outweighs the 12.5 ns.
        ASSERT_LE(std::fabs(back - x), 12.5e-9 + 2 * ulp) << x;
    }
}

// A negative clock does not become an earlier date: the six fields stay at the origin and the
// whole value lands in the seventh, as -3600 shows.
TEST(T0RecordCodec, InstrumentClockToDate) {
    Quiet q;
    ToyT0Tools t;
    struct Case {
        Double clock;
        std::vector<Double> date;
    } cases[] = {
        {0.0, {2008, 1, 1, 9, 0, 0, 0.0}},
        {0.25, {2008, 1, 1, 9, 0, 0, 0.25}},
        {-0.5, {2008, 1, 1, 9, 0, 0, -0.5}},
        {-3600.0, {2008, 1, 1, 9, 0, 0, -3600.0}},
        {15 * 3600.0, {2008, 1, 2, 0, 0, 0, 0.0}},
        {(31 + 28) * 86400.0, {2008, 2, 29, 9, 0, 0, 0.0}},
        {(31 + 28) * 86400.0 + 15 * 3600.0, {2008, 3, 1, 0, 0, 0, 0.0}},
        {96526462.54, {2011, 1, 22, 13, 54, 22, 0.54}},
    };
    for (const Case& c : cases) {
        std::vector<Double> got = t.convertInstClockToDateTime(c.clock);
        ASSERT_EQ(got.size(), 7u);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(got[k], c.date[k]) << c.clock << " item " << k;
        // Splitting whole seconds off a clock near 1e8 leaves rounding noise in the fraction, so
        // this item gets a tolerance while the other six must match exactly.
        EXPECT_NEAR(got[6], c.date[6], 1e-6) << c.clock;
    }
}

// A refused date returns -1.0, yet a negative result alone is no refusal: 2007-12-31 09:00 gives
// -86400. Day 0 steps back into the month before, while a day past the month's end is refused.
TEST(T0RecordCodec, DateToInstrumentClock) {
    Quiet q;
    ToyT0Tools t;
    struct Case {
        const char* what;
        std::vector<Double> date;
        Double expected;
    } cases[] = {
        {"origin", {2008, 1, 1, 9, 0, 0, 0.5}, 0.5},
        {"sub-second 1 accepted", {2008, 1, 1, 9, 0, 0, 1.0}, 1.0},
        {"fractions of fields are dropped", {2008.9, 1.5, 1.2, 9.7, 0.3, 1.9, 0.0}, 1.0},
        {"negative hour reads as 0", {2008, 1, 2, -5, 0, 0, 0.0}, 15 * 3600.0},
        {"day 0 is the last of the month before", {2008, 3, 0, 9, 0, 0, 0.0}, (31 + 28) * 86400.0},
        {"February 29 of a leap year", {2012, 2, 29, 9, 0, 0, 0.0}, 4 * 365 * 86400.0 + 59 * 86400.0 + 86400.0},
        {"before the origin", {2007, 12, 31, 9, 0, 0, 0.0}, -86400.0},
        {"February 29 of 2009", {2009, 2, 29, 9, 0, 0, 0.0}, -1.0},
        {"February 29 of 1900", {1900, 2, 29, 9, 0, 0, 0.0}, -1.0},
        {"February 30", {2008, 2, 30, 9, 0, 0, 0.0}, -1.0},
        {"April 31", {2008, 4, 31, 9, 0, 0, 0.0}, -1.0},
        {"minute 60", {2008, 1, 1, 9, 60, 0, 0.0}, -1.0},
        {"second 60", {2008, 1, 1, 9, 0, 60, 0.0}, -1.0},
        {"hour 24", {2008, 1, 1, 24, 0, 0, 0.0}, -1.0},
        {"month 13", {2008, 13, 1, 9, 0, 0, 0.0}, -1.0},
        {"month 0", {2008, 0, 1, 9, 0, 0, 0.0}, -1.0},
        {"sub-second 1.5", {2008, 1, 1, 9, 0, 0, 1.5}, -1.0},
        {"negative sub-second", {2008, 1, 1, 9, 0, 0, -0.1}, -1.0},
        {"year 1899", {1899, 12, 31, 9, 0, 0, 0.0}, -1.0},
        {"six values", {2008, 1, 1, 9, 0, 0}, -1.0},
        {"eight values", {2008, 1, 1, 9, 0, 0, 0, 0}, -1.0},
        {"not a number", {2008, 1, NAN, 9, 0, 0, 0}, -1.0},
        {"huge year", {1e300, 1, 1, 9, 0, 0, 0}, -1.0},
    };
    for (const Case& c : cases) EXPECT_EQ(t.convertDateTimeToInstClock(c.date), c.expected) << c.what;
}

TEST(T0RecordCodec, DatesDoNotFollowTheHostZone) {
    Quiet q;
    ToyT0Tools t;
    // A zone with daylight saving, given as a rule so that no zone files are needed.
    EnvVar tz("TZ", "EST5EDT,M3.2.0,M11.1.0");
    // The C library has to reread TZ after the change, or the test could run in the old zone and
    // prove nothing.
    tzset();
    // Day 200 falls in July, inside the rule's daylight saving, where a conversion through local
    // time could be an hour off.
    const Double summer = 200 * 86400.0 + 1234.25;
    std::vector<Double> date = t.convertInstClockToDateTime(summer);
    EXPECT_EQ(date, (std::vector<Double>{2008, 7, 19, 9, 20, 34, 0.25}));
    EXPECT_EQ(t.convertDateTimeToInstClock(date), summer);
    // The extra 3599.5 s per week moves the time of day along as well as the date. Steps are
    // multiples of 0.5 s, exact in a double, so equality can be demanded.
    for (Double clock = 0.0; clock < 20 * 365 * 86400.0; clock += 86400.0 * 7 + 3599.5)
        ASSERT_EQ(t.convertDateTimeToInstClock(t.convertInstClockToDateTime(clock)), clock);
    tz.Set(NULL);
    tzset();
}

TEST(T0RecordCodec, RecordSizeSettings) {
    EnvVar quiet(YXA_ENV_LOG_QUIET, NULL);
    EnvVar pid(YXA_ENV_T0PIDCHECK_IGNORED, NULL);
    std::string out = Captured([] { ToyT0Tools t; });
    EXPECT_EQ(out, "T0TreatToolsBase >>> T0-PID Check is enabled (YXA_ENV_T0PIDCHECK_IGNORED=n)\n");
    pid.Set("yes");
    out = Captured([] { ToyT0Tools t; });
    EXPECT_EQ(out, "T0TreatToolsBase >>> T0-PID Check is ignored (YXA_ENV_T0PIDCHECK_IGNORED=y)\n");
    quiet.Set("y");
    ToyT0Tools* made = NULL;
    // The tool is made on the heap so that it outlives the capturing lambda and its size can be
    // checked afterwards.
    out = Captured([&] { made = new ToyT0Tools(16); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(made->BytesOfOrgEvent(), 16u);
    // An unsupported size leaves the current one in place here, whereas the constructor below
    // falls back to 8.
    made->SetBytesOfOrgEvent(12);
    EXPECT_EQ(made->BytesOfOrgEvent(), 16u);
    made->SetBytesOfOrgEvent(4);
    EXPECT_EQ(made->BytesOfOrgEvent(), 4u);
    delete made;
    ToyT0Tools odd(12);
    EXPECT_EQ(odd.BytesOfOrgEvent(), 8u);
    EXPECT_TRUE(odd.CheckReliable());
}
