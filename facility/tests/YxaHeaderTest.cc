/*
 * Checks the unit constants, environment settings, list parsers and zero-centred bin helpers of
 * the header against tables of inputs and exact results. The table-driven tests walk an array of
 * cases and print the input or name of a failing one, so a new case is one more row. EnvVar
 * objects hold the environment variables that a test changes, with NULL standing for an unset
 * variable. Captured hands back the text a call prints, while the lambda stores what the call
 * returned, so both can be checked.
 */
#include "facility/YxaHeader.hh"
#include "facility/tests/FacilityTestSupport.hh"

#include <omp.h>

#include <cmath>
#include <cstring>

using kolta_test::Captured;
using yxa_test::EnvVar;

namespace {

// Compares representations, not values: a difference in the last bit fails, 0.0 and -0.0 differ,
// and a NaN matches another NaN with the same bits.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// Pins the exact double behind each listed constant, so rewriting a factor in an arithmetically
// equal form can fail here. YXA_M2FM, for instance, is expected as 999999999999999.9 and not 1e15,
// which is what 1.0 / 1e-15 gives in doubles.
TEST(YxaPhysicalConstants, StoredValues) {
    struct Case {
        const char* name;
        double value;
        double expected;
    } cases[] = {
        {"YXA_NODRIK_CLOCK_MICROSEC", YXA_NODRIK_CLOCK_MICROSEC, 0.025},
        {"YXA_NODRIK_CLOCK_SEC", YXA_NODRIK_CLOCK_SEC, 2.5e-08},
        {"YXA_TARGET_FRAME_MICROSEC", YXA_TARGET_FRAME_MICROSEC, 40000.0},
        {"YXA_TARGET_FRAME_MILLISEC", YXA_TARGET_FRAME_MILLISEC, 40.0},
        {"YXA_MASS_NEUTRON", YXA_MASS_NEUTRON, 1.674927471e-27},
        {"YXA_Mn", YXA_Mn, 1.674927471e-27},
        {"YXA_PLANCK", YXA_PLANCK, 6.62607004e-34},
        {"YXA_HBAR", YXA_HBAR, 1.0545718e-34},
        {"YXA_NA", YXA_NA, 6.022140857e+23},
        {"YXA_kB", YXA_kB, 1.38064852e-23},
        {"YXA_KG2G", YXA_KG2G, 1000.0},
        {"YXA_MM2M", YXA_MM2M, 0.001},
        {"YXA_M2MM", YXA_M2MM, 1000.0},
        {"YXA_ANGSTROM2M", YXA_ANGSTROM2M, 1e-10},
        {"YXA_M2ANGSTROM", YXA_M2ANGSTROM, 1e10},
        {"YXA_FM2M", YXA_FM2M, 1e-15},
        {"YXA_M2FM", YXA_M2FM, 999999999999999.9},
        {"YXA_SEC2MICROSEC", YXA_SEC2MICROSEC, 1e6},
        {"YXA_MICROSEC2SEC", YXA_MICROSEC2SEC, 1e-6},
        {"YXA_EV2J", YXA_EV2J, 1.6021766208e-19},
        {"YXA_J2EV", YXA_J2EV, 6.241509125883258e+18},
        {"YXA_MEV2J", YXA_MEV2J, 1.6021766208000002e-22},
        {"YXA_J2MEV", YXA_J2MEV, 6.241509125883257e+21},
        {"YXA_BARN2M2", YXA_BARN2M2, 1e-28},
        {"YXA_M22BARN", YXA_M22BARN, 1e28},
        {"YXA_ATM2PA", YXA_ATM2PA, 101325.0},
        {"YXA_PA2ATM", YXA_PA2ATM, 9.869232667160129e-06},
        {"YXA_MASKVALUE", YXA_MASKVALUE, 1e+100},
    };
    for (const Case& c : cases) EXPECT_TRUE(SameBits(c.value, c.expected)) << c.name << " = " << c.value;
    // The millielectronvolt factor is a product, not a quotient, and they differ.
    EXPECT_FALSE(SameBits(YXA_MEV2J, 1.6021766208e-19 / 1000.0));
}

TEST(YxaPhysicalConstants, ValuesSetAtLoad) {
    EXPECT_TRUE(SameBits(YXA_PI, 3.141592653589793));
    EXPECT_TRUE(SameBits(YXA_DEGREE2RADIAN, 3.141592653589793 / 180.0));
    // The expected value is the reciprocal of the already rounded degree factor; 180 divided by pi
    // is a different route and may round differently.
    EXPECT_TRUE(SameBits(YXA_RADIAN2DEGREE, 1.0 / (3.141592653589793 / 180.0)));
    EXPECT_EQ(YXA_MASS_NEUTRON_UNIT, "kg");
    EXPECT_EQ(YXA_Mn_UNIT, "kg");
    EXPECT_EQ(YXA_PLANCK_UNIT, "Js");
    EXPECT_EQ(YXA_HBAR_UNIT, "Js");
    EXPECT_EQ(YXA_NA_UNIT, "1/mol");
    EXPECT_EQ(YXA_kB_UNIT, "J/K");
    EXPECT_EQ(YXA_KEY_HEAD_UNIT_PRE, "_UNIT_");
    EXPECT_EQ(YXA_KEY_HEAD_XRANGE, "XRANGE");
    // EXPECT_STREQ compares characters, where EXPECT_EQ on two C strings would compare addresses.
    EXPECT_STREQ(YXA_ENV_T0PIDCHECK_IGNORED, "YXA_T0PIDCHECK_IGNORED");
}

// Fixes how text becomes a thread count: trailing characters are dropped ("2x" gives 2), so is a
// minus sign ("-3" gives 3), and a zero, from "0" or "x", is raised to 1.
TEST(YxaHeader, ThreadCount) {
    // Unset and empty both give two threads, or one where OpenMP reports a single processor, so
    // the expectation is worked out on the machine that runs the test.
    const UInt4 fallback = omp_get_num_procs() < 2 ? 1 : 2;
    struct Case {
        const char* value;
        UInt4 expected;
    } cases[] = {
        {NULL, fallback}, {"", fallback}, {"4", 4}, {"16", 16}, {"-3", 3},
        {"2x", 2},        {"0", 1},       {"x", 1},
    };
    EnvVar env("YXA_MULTH", NULL);
    for (const Case& c : cases) {
        env.Set(c.value);
        EXPECT_EQ(YxaGetNumOfMulTh(), c.expected) << (c.value ? c.value : "(unset)");
    }
}

// In this table the true rows contain a y in either case, even "maybe", and the false rows do not,
// so "1", "true" and "on" count as no.
TEST(YxaHeader, YesNoSettingsAreReadOnEveryCall) {
    struct Case {
        const char* value;
        bool expected;
    } cases[] = {
        {NULL, false}, {"", false},    {"Yes", true},   {"y", true},  {"Y", true},
        {"maybe", true}, {"no", false}, {"1", false}, {"true", false}, {"on", false},
    };
    EnvVar quiet(YXA_ENV_LOG_QUIET, NULL);
    EnvVar pid(YXA_ENV_T0PIDCHECK_IGNORED, NULL);
    // Both variables change on each pass within one process, so a setting cached at its first
    // reading would fail on a later row.
    for (const Case& c : cases) {
        quiet.Set(c.value);
        pid.Set(c.value);
        EXPECT_EQ(YxaEnvGetIsQuiet(), c.expected) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(YxaEnvGetT0PidCheckIgnored(), c.expected) << (c.value ? c.value : "(unset)");
    }
}

// Covers the three states of a server setting: unset returns an empty string with a message, unset
// under the quiet setting returns it silently, and set returns the value.
TEST(YxaHeader, ServerSettings) {
    EnvVar quiet(YXA_ENV_LOG_QUIET, NULL);
    EnvVar host(YXA_ENV_PROTONSERV_HOSTNAME, NULL);
    EnvVar cgi(YXA_ENV_PROTONSERV_CGIPATH, NULL);
    std::string got;
    EXPECT_EQ(Captured([&] { got = YxaEnvGetProtonServerHostName(); }),
              "YxaEnvGetProtonServerHostName : Not set YXA_ENV_PROTONSERV_HOSTNAME\n");
    EXPECT_EQ(got, "");
    EXPECT_EQ(Captured([&] { got = YxaEnvGetProtonServerCgiPath(); }),
              "YxaEnvGetProtonServerCgiPath : Not set YXA_ENV_PROTONSERV_CGIPATH\n");
    EXPECT_EQ(got, "");

    quiet.Set("y");
    EXPECT_EQ(Captured([&] { got = YxaEnvGetProtonServerHostName(); }), "");
    EXPECT_EQ(got, "");

    quiet.Set(NULL);
    host.Set("status.example");
    // An empty value still counts as set: the result is the same as for an unset variable, but no
    // message is printed.
    cgi.Set("");
    EXPECT_EQ(Captured([&] { got = YxaEnvGetProtonServerHostName(); }), "");
    EXPECT_EQ(got, "status.example");
    EXPECT_EQ(Captured([&] { got = YxaEnvGetProtonServerCgiPath(); }), "");
    EXPECT_EQ(got, "");
}

// Rows fix the parser's edge cases: "-5" has an empty left end read as 0 and gives 0 to 5, a
// descending range gives nothing, "ALL" or "All" empties the whole list, and lower-case "all" is
// read as the number 0. Order and duplicates are kept. The last row ends at the largest UInt4,
// where a counter tested with <= would wrap and not stop.
TEST(YxaHeader, UnsignedListText) {
    struct Case {
        const char* text;
        std::vector<UInt4> expected;
    } cases[] = {
        {"1,3,5-7,10:12", {1, 3, 5, 6, 7, 10, 11, 12}},
        {"2 , 4", {2, 4}},
        {" 7\t,\n8 ", {7, 8}},
        {"3-1", {}},
        {"1,ALL,2", {}},
        {"All", {}},
        {"all", {0}},
        {"-5", {0, 1, 2, 3, 4, 5}},
        {"1-3:5", {1, 2, 3, 4, 5}},
        {"5,3,3", {5, 3, 3}},
        {"x,,2", {0, 2}},
        {"", {}},
        {"4294967294:4294967295", {4294967294u, 4294967295u}},
    };
    for (const Case& c : cases) EXPECT_EQ(DivMultiContUInt4(c.text), c.expected) << c.text;
}

// The result is a flat list of low and high pairs, so a single number appears twice. Unlike the
// integer parser, a minus is a sign here and a descending pair is kept as written.
TEST(YxaHeader, RangeListText) {
    struct Case {
        const char* text;
        std::vector<Double> expected;
    } cases[] = {
        {"0.5:1.5,2", {0.5, 1.5, 2.0, 2.0}},
        {"-1:1", {-1.0, 1.0}},
        {"3:1", {3.0, 1.0}},
        {"All", {}},
        {"1:2,ALL", {}},
        {"-2.5", {-2.5, -2.5}},
        {" 1 : 2 ", {1.0, 2.0}},
    };
    for (const Case& c : cases) EXPECT_EQ(DivMultiContDouble(c.text), c.expected) << c.text;
}

TEST(YxaHeader, BinsCentredOnZero) {
    struct Case {
        Double min, max, width;
        bool centred;
        std::vector<Double> expected;
    } cases[] = {
        {-1.2, 1.2, 0.5, true, {-1.25, 1.25, 5}},
        {0.7, 3.0, 1.0, true, {0.5, 3.5, 3}},
        {0.5, 3.0, 1.0, true, {-0.5, 3.5, 4}},
        {0.7, 3.0, 1.0, false, {0.19999999999999996, 3.2, 3}},
        {0.0, 1.0, 1.0, true, {-0.5, 1.5, 2}},
        {2.0, 2.0, 1.0, true, {1.5, 2.5, 1}},
        {-1.0, 1.0, 1.0, false, {-1.5, 1.5, 3}},
    };
    for (const Case& c : cases) {
        std::vector<Double> got = CalcRangeAsBinCenterZero(c.min, c.max, c.width, c.centred);
        // ASSERT leaves the test on a wrong size, before the loop indexes three items.
        ASSERT_EQ(got.size(), 3u);
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(SameBits(got[k], c.expected[k]))
                << c.min << " " << c.max << " " << c.width << " " << c.centred << " item " << k << ": " << got[k];
    }
    // The vector form lists lower edges, so the closing edge 1.25 is absent.
    EXPECT_EQ(PutVectorAsBinCenterZero(-1.2, 1.2, 0.5), (std::vector<Double>{-1.25, -0.75, -0.25, 0.25, 0.75}));
    EXPECT_EQ(PutVectorAsBinCenterZero(2.0, 2.0, 1.0), (std::vector<Double>{1.5}));
}

// Besides zero, negative and NaN widths, the rows include steps too small to change a double: 1e20
// + 1.0 is still 1e20, so a loop adding the width would not advance. The refusal is a message, the
// triple {min, min, 0} and an empty vector.
TEST(YxaHeader, BinsRefuseWidthsThatCannotStep) {
    struct Case {
        Double min, max, width;
    } cases[] = {{0.0, 1.0, 0.0}, {0.0, 1.0, -1.0}, {0.0, 1.0, NAN}, {1e20, 2e20, 1.0}, {0.5, 1.0, 1e-300}};
    for (const Case& c : cases) {
        std::vector<Double> got;
        std::string out = Captured([&] { got = CalcRangeAsBinCenterZero(c.min, c.max, c.width); });
        EXPECT_EQ(got, (std::vector<Double>{c.min, c.min, 0.0})) << c.width;
        EXPECT_NE(out, "") << c.width;
        EXPECT_TRUE(PutVectorAsBinCenterZero(c.min, c.max, c.width).empty()) << c.width;
    }
}
