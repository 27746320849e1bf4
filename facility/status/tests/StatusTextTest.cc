/*
 * Checks the text side of the client without any network: choosing a step word, choosing a CGI
 * path, building the POST message, splitting a reply body and converting numbers. Each test builds
 * its own client, whose constructor prints a host line, so that output is captured and either
 * dropped or compared. SetFilePath() has to come before SetRequestMessage(), because the message
 * contains the path. Failed calls are expected to leave earlier results as they were.
 */
#include "facility/status/AcquireNeutronSourceTextInformation.hh"

#include <gtest/gtest.h>

#include <cstdlib>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The step in seconds is matched from special values to general ones. Exactly 86400 gives "day"
// and anything larger in the table gives "month", even two whole days. Below that, 7200 divides by
// 3600, 120 by 60 and 90 only by 10, while 7 and 15 fall through to "second". H2 keys have no step
// word and give a single blank.
TEST(StatusText, StepKeys) {
    CaptureStdout();
    AcquireNeutronSourceTextInformation c("127.0.0.1");
    GetCapturedStdout();
    struct Case {
        const char* key;
        Int4 step;
        const char* expected;
    } cases[] = {{"CT8", -5, "sum"},      {"CT8", 0, "shot"},         {"CT8", 86400, "day"},
                 {"CT9", 86401, "month"}, {"CT8", 172800, "month"},   {"CT8", 7200, "hour"},
                 {"CT8", 120, "min"},     {"CT8NEUTRON", 90, "10second"}, {"CT8", 10, "10second"},
                 {"CT8", 7, "second"},    {"CT8", 15, "second"},      {"BS", 10, "10Min"},
                 {"BS", 20, "second"},    {"BS", 0, "second"},        {"H2pm", 12345, " "}};
    for (const Case& k : cases) EXPECT_EQ(c.PutStepKey(k.key, k.step), k.expected) << k.key << " " << k.step;
    CaptureStdout();
    // Keys are case-sensitive: "h2in" is refused although "H2in" is a key.
    EXPECT_EQ(c.PutStepKey("h2in", 1), "");
    EXPECT_EQ(GetCapturedStdout(), "h2in is an invalid keyword!\n");
}

TEST(StatusText, CgiPathsAndSetting) {
    // A value inherited from the shell would replace the built-in paths checked first.
    unsetenv("YXA_PROTONSERV_CGIPATH");
    setenv("YXA_LOG_QUIET", "y", 1);
    CaptureStdout();
    AcquireNeutronSourceTextInformation c("127.0.0.1");
    EXPECT_EQ(c.PutCgiPath("H2dm"), "/YXA/cgi/H2TempRead.pl");
    EXPECT_EQ(c.PutCgiPath("CT8NEUTRON"), "/YXA/cgi/CTdataRead6.6cp.pl");
    EXPECT_EQ(c.PutCgiPath("BS"), "/YXA/cgi/CTdataRead8.2.pl");
    EXPECT_EQ(c.PutCgiPath("XX"), "");
    // The setting wins over the key: even "XX", refused just above, now yields a path, with a
    // warning.
    setenv("YXA_PROTONSERV_CGIPATH", "/other.pl", 1);
    EXPECT_EQ(c.PutCgiPath("XX"), "/other.pl");
    // The environment is shared by the whole process, so later tests would otherwise get this path
    // too.
    unsetenv("YXA_PROTONSERV_CGIPATH");
    unsetenv("YXA_LOG_QUIET");
    EXPECT_EQ(GetCapturedStdout(), "HostName : 127.0.0.1\nXX is an invalid keyword!\nWARNING : CGI path = /other.pl\n");
}

TEST(StatusText, RequestMessages) {
    CaptureStdout();
    AcquireNeutronSourceTextInformation c("status.example");
    GetCapturedStdout();
    c.SetFilePath("/YXA/cgi/H2TempRead.pl");
    ASSERT_EQ(c.SetRequestMessage("H2in", "2018/12/09 00:00:00", "2018/12/09 00:10:00", "ignored"), 0);
    // The key is lowered to h2in and the step "ignored" does not appear. The name field takes 24
    // characters and each date field 8 + 19, which makes 24 + 2 * 27 = 78.
    const std::string form = "name01=date%2ctag%2ch2in&date01=2018/12/09 00:00:00&date02=2018/12/09 00:10:00";
    EXPECT_EQ(form.size(), 78u);
    EXPECT_EQ(c.PutRequestMessage(), "POST /YXA/cgi/H2TempRead.pl HTTP/1.0\r\nHost: status.example\r\n"
                                     "Content-Length: 78\r\n\r\n" + form);
    c.SetFilePath("/YXA/cgi/CTdataRead6.6cp.pl");
    ASSERT_EQ(c.SetRequestMessage("CT8", "2018/12/09 00:00:00", "2018/12/10 00:00:00", "hour"), 0);
    // 13 for the datatype field, 2 * 27 for the dates, 8 for the unit field and 10 for the form
    // field give 85.
    EXPECT_NE(c.PutRequestMessage().find("Content-Length: 85\r\n\r\ndatatype=hour&"), std::string::npos);
    // Every refusal below must leave this last good message in place.
    const std::string kept = c.PutRequestMessage();
    struct Case {
        const char *key, *start, *end, *step;
        Int4 result;
    } cases[] = {
        {"CT9", "2018/12/09 00:00:00", "2018/12/10 00:00:00", " ", -1},
        {"BS", "2018/12/09 00:00:00", "2018/12/10 00:00:00", "hour", -1},
        {"XX", "2018/12/09 00:00:00", "2018/12/10 00:00:00", "hour", -1},
        {"CT8", "2018/12/09 00:00:00&datatype=sum", "2018/12/10 00:00:00", "hour", -1},
        {"CT8", "2018/12/09 00:00:00", "2018/12/10\r\nX: y", "hour", -1},
    };
    // Refused are a blank step for CT9, a step word BS does not have, an unknown key, and dates in
    // which an ampersand or a line break would start another form field or header.
    for (const Case& k : cases) {
        EXPECT_EQ(c.SetRequestMessage(k.key, k.start, k.end, k.step), k.result) << k.key << " " << k.start;
        EXPECT_EQ(c.PutRequestMessage(), kept) << k.key;
    }
    ASSERT_EQ(c.SetRequestMessage("BS", "2018/12/09 00:00:00", "2018/12/10 00:00:00", "60Min"), 0);
    EXPECT_EQ(c.PutRequestMessage().find("&unit=tp"), std::string::npos);
    // The form of BS ends with the second date, so its last character is the final 0 of 00:00:00.
    EXPECT_EQ(c.PutRequestMessage().back(), '0');
}

TEST(StatusText, SplittingReplacingAndConversions) {
    CaptureStdout();
    AcquireNeutronSourceTextInformation c("127.0.0.1");
    GetCapturedStdout();
    // The returned number is the length of the extracted text: "row1" plus the four-character BR
    // mark and a newline is 9. A result of 0 means the marker was not found, and the output string
    // then keeps its old content.
    struct Case {
        const char* name;
        std::string body;
        UInt4 value, beam;
        std::string valueInfo, beamInfo;
    } cases[] = {
        {"date header", "<h1>x</h1><BR>date,tag,h2in<BR>\nrow1<BR>\n", 9, 0, "row1<BR>\n", "keep"},
        {"protons header", "[10^12 protons],x<BR>\nrow<BR>\n", 8, 0, "row<BR>\n", "keep"},
        {"header row not ended", "<BR>date,tag<BR>row", 0, 0, "keep", "keep"},
        {"beam lines", "head<BR>\n<BR>stop,start<BR>\n", 0, 15, "keep", "stop,start<BR>\n"},
        {"nothing", "", 0, 0, "keep", "keep"},
    };
    for (const Case& k : cases) {
        std::string v = "keep", b = "keep";
        EXPECT_EQ(c.SplitValueData(k.body, v), k.value) << k.name;
        EXPECT_EQ(c.SplitBeamOffData(k.body, b), k.beam) << k.name;
        EXPECT_EQ(v, k.valueInfo) << k.name;
        EXPECT_EQ(b, k.beamInfo) << k.name;
    }
    std::string s = "aaa";
    // Inserted text is not searched again, otherwise replacing "a" by "aa" would not end.
    c.ReplaceStr(s, "a", "aa");
    EXPECT_EQ(s, "aaaaaa");
    s = "x<br>y<br>";
    c.ReplaceStr(s, "<br>", "<BR>");
    EXPECT_EQ(s, "x<BR>y<BR>");
    // An empty search string matches everywhere, so it has to be a no-op.
    c.ReplaceStr(s, "", "z");
    EXPECT_EQ(s, "x<BR>y<BR>");

    const std::vector<Double> cur = c.ConvertProtonToCurrent({2, 4}, 2);
    ASSERT_EQ(cur.size(), 2u);
    // Values count in units of 10^12 protons: 2e12 * 1.602e-19 / 2 s = 1.602e-7.
    EXPECT_DOUBLE_EQ(cur[0], 1.602e-7);
    EXPECT_DOUBLE_EQ(cur[1], 3.204e-7);
    // A zero time or an empty list gives the single value -1 instead of a division by zero or an
    // empty result.
    EXPECT_EQ(c.ConvertProtonToCurrent({2, 4}, 0), std::vector<Double>{-1});
    EXPECT_EQ(c.ConvertProtonToCurrent({}, 1), std::vector<Double>{-1});
    // The factor is 3e9: 1e-6 * 3e9 = 3000.
    EXPECT_DOUBLE_EQ(c.ConvertCurrentToBeampower({1e-6})[0], 3000.0);
    EXPECT_EQ(c.ConvertCurrentToBeampower({}), std::vector<Double>{-1});
    // Splitting and converting store nothing in the object, so the text lists still hold their
    // initial single blank and the counts are zero.
    EXPECT_EQ(c.PutTextFirstInformation(), std::vector<std::string>{" "});
    EXPECT_EQ(c.PutTextSecondInformation(), std::vector<std::string>{" "});
    EXPECT_EQ(c.PutShotsCounts(), (std::vector<UInt4>{0, 0, 0}));
}
