/*
 * Tests how rows of a server reply become time bins, first by handing row text straight to
 * PutValueData(), then through whole queries against a loopback server. Values are returned, while
 * dates, times and shot counts are kept in the client and read afterwards, so the getters reflect
 * the latest call. Two failure states are told apart: broken rows give -1 with space-filled dates
 * and times, a refused or empty query gives -1 with one single blank. Clients pace their own
 * requests, so tests use separate objects where a wait would otherwise arise.
 */
#include "facility/status/AcquireNeutronSourceTextInformation.hh"
#include "facility/status/tests/StatusStandIn.hh"

#include <gtest/gtest.h>

#include <ctime>
#include <future>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// As wide as a date (10) and a time (8), unlike the single blank of a query that got no rows.
const std::vector<std::string> kErrDates{"          "}, kErrTimes{"        "};

struct Parsed {
    std::vector<Double> values;
    std::vector<std::string> dates, times;
    std::string out;
};

// Runs PutValueData() and gathers all it leaves behind. The step word selects the row layout and t
// the bin width in seconds; they are passed separately, so a test can combine "shot" with 10 s
// bins.
Parsed Parse(AcquireNeutronSourceTextInformation& c, const std::string& key, const std::string& start,
             const std::string& step, Int4 t, const std::string& rows) {
    CaptureStdout();
    Parsed r;
    r.values = c.PutValueData(key, start, step, t, rows);
    r.out = GetCapturedStdout();
    // Must follow PutValueData(), which fills the lists these getters return.
    r.dates = c.PutDateBinInformation();
    r.times = c.PutTimeBinInformation();
    return r;
}

// A row counts as ended only by its BR mark; broken cases below leave out this helper where they
// need an unusual ending.
std::string Row(const std::string& fields) { return fields + "<BR>\n"; }

std::string Reply(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The rows are what follows the BR mark and newline closing the column line. The earlier BR mark
// has no newline behind it and so does not end the header.
std::string ValueReply(const std::string& rows) {
    return Reply("<html>[10^12 protons] ignored<BR>date,tag,value<BR>\n" + rows);
}

// Formats with dashes, as the server's rows do. It applies no zone itself: callers add 9 hours
// first, and gmtime_r keeps the local zone of the machine out of it.
std::string SourceTime(time_t t) {
    tm b{};
    gmtime_r(&t, &b);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &b);
    return text;
}

// Needs a request whose blank line has arrived; the 4 skips that separator.
std::string Form(const std::string& request) { return request.substr(request.find("\r\n\r\n") + 4); }

// The caller owns the result. GoogleTest allows one stdout capture at a time, so this must not be
// called while a test is already capturing.
AcquireNeutronSourceTextInformation* Client(int port, bool debug = false) {
    CaptureStdout();
    auto* c = new AcquireNeutronSourceTextInformation("http://127.0.0.1:" + std::to_string(port), debug);
    GetCapturedStdout();
    return c;
}

}  // namespace

// Rows go to bin (row time - start) / width. H2 keys average the rows of a bin, CT keys add them
// up, and a bin without rows holds 0.
TEST(StatusValues, BinsOfH2AndCtRows) {
    AcquireNeutronSourceTextInformation c("127.0.0.1");
    const std::string three = Row("2018-12-09 00:00:03,1,20,") + Row("2018-12-09 00:00:07,2,22,") +
                              Row("2018-12-09 00:00:25,3,21,");
    Parsed h2 = Parse(c, "H2in", "2018/12/09 00:00:00", " ", 10, three);
    // Seconds 3 and 7 share bin 0, (20 + 22) / 2 = 21; bin 1 is empty; second 25 is bin 2.
    EXPECT_EQ(h2.values, (std::vector<Double>{21, 0, 21}));
    EXPECT_EQ(h2.times, (std::vector<std::string>{"00:00:00", "00:00:10", "00:00:20"}));
    EXPECT_EQ(h2.dates, std::vector<std::string>(3, "2018/12/09"));
    EXPECT_EQ(h2.out, "");
    // Same rows and bins, but summed: 20 + 22 = 42.
    EXPECT_EQ(Parse(c, "CT8", "2018/12/09 00:00:00", "shot", 10, three).values, (std::vector<Double>{42, 0, 21}));
    // An H2 step under 10 s gives 10 s bins; a CT step of 0 gives 1 s bins.
    EXPECT_EQ(Parse(c, "H2cm", "2018/12/09 00:00:00", " ", 5, three).values.size(), 3u);
    Parsed ct = Parse(c, "CT8", "2018/12/09 00:00:00", "shot", 0, three);
    // The last row is at second 25, so bins 0 to 25 exist. The number of bins follows the rows.
    ASSERT_EQ(ct.values.size(), 26u);
    EXPECT_EQ(ct.values[3], 20);
    EXPECT_EQ(ct.values[7], 22);
    EXPECT_EQ(ct.values[25], 21);
    EXPECT_EQ(ct.times[25], "00:00:25");
    // Rows out of time order land in their own bins; "sum" puts all in one.
    const std::string unordered = Row("2018-12-09 00:00:25,3,21,") + Row("2018-12-09 00:00:03,1,20,");
    EXPECT_EQ(Parse(c, "H2pm", "2018/12/09 00:00:00", " ", 10, unordered).values, (std::vector<Double>{20, 0, 21}));
    Parsed sum = Parse(c, "CT8", "2018/12/09 00:00:00", "sum", -1,
                       Row("2018-12-09 00:00:00,2018-12-09 10:00:00,5,9,100,") +
                           Row("2018-12-09 11:00:00,2018-12-09 12:00:00,10,19,50,"));
    // 100 + 50, labelled with the start of the query.
    EXPECT_EQ(sum.values, std::vector<Double>{150});
    EXPECT_EQ(sum.times, std::vector<std::string>{"00:00:00"});
    // First and last tag of the final row, not totals over the rows; the third count stays 0
    // because only neutron rows carry it.
    EXPECT_EQ(c.PutShotsCounts(), (std::vector<UInt4>{10, 19, 0}));
}

TEST(StatusValues, MonthDayLabelsAndAggregatedFields) {
    AcquireNeutronSourceTextInformation c("127.0.0.1");
    Parsed month = Parse(c, "CT8", "2018/11/15 10:00:00", "month", 90000,
                         Row("2018-11-15 10:00:00,2018-11-20 10:00:00,1,2,5,7") +
                             Row("2019-01-01 00:00:00,2019-01-03 04:00:00,3,4,6,8"));
    // November is bin 0, December has no row, and January of the next year is bin 2, so the index
    // must count years as well as months.
    EXPECT_EQ(month.values, (std::vector<Double>{5, 0, 6}));
    EXPECT_EQ(month.dates, (std::vector<std::string>{"2018/11/15", "2018/12/01", "2019/01/01"}));
    // Only the first bin keeps the time of the query's start; later ones begin on the first of the
    // month at midnight.
    EXPECT_EQ(month.times, (std::vector<std::string>{"10:00:00", "00:00:00", "00:00:00"}));
    EXPECT_EQ(c.PutShotsCounts(), (std::vector<UInt4>{3, 4, 0}));

    // Daily rows hold start, end, first tag, last tag, CT8, CT9 and a shot count. The key CT9 must
    // therefore pick 7 and 9 and not the 100 before them.
    Parsed day = Parse(c, "CT9", "2018/12/30 06:00:00", "day", 86400,
                       Row("2018-12-30 00:00:00,2018-12-30 23:59:59,1,2,100,7,3") +
                           Row("2018-12-31 00:00:00,2018-12-31 23:59:59,3,4,100,9,3"));
    EXPECT_EQ(day.values, (std::vector<Double>{7, 9}));  // the CT9 column
    EXPECT_EQ(day.dates, (std::vector<std::string>{"2018/12/30", "2018/12/31"}));
    EXPECT_EQ(day.times, (std::vector<std::string>{"06:00:00", "00:00:00"}));

    // Day bins count calendar days from the start, across the new year too.
    Parsed crossing = Parse(c, "CT8", "2018/12/30 06:00:00", "day", 86400,
                            Row("2018-12-30 00:00:00,2018-12-30 23:59:59,1,2,10,3") +
                                Row("2018-12-31 00:00:00,2018-12-31 23:59:59,3,4,20,3") +
                                Row("2019-01-02 00:00:00,2019-01-02 23:59:59,5,6,40,3"));
    EXPECT_EQ(crossing.out, "");
    // 2019/01/01 has no row and still takes a bin, which puts the last row at index 3.
    EXPECT_EQ(crossing.values, (std::vector<Double>{10, 20, 0, 40}));
    EXPECT_EQ(crossing.dates, (std::vector<std::string>{"2018/12/30", "2018/12/31", "2019/01/01", "2019/01/02"}));
    EXPECT_EQ(crossing.times, (std::vector<std::string>{"06:00:00", "00:00:00", "00:00:00", "00:00:00"}));
    EXPECT_EQ(c.PutShotsCounts(), (std::vector<UInt4>{5, 6, 0}));
    // A leap year's end: 2020/12/31 is day 366 after 2019/12/31 + 1.
    Parsed leap = Parse(c, "CT8", "2019/12/31 00:00:00", "day", 86400,
                        Row("2020-12-31 00:00:00,2020-12-31 23:59:59,1,2,8,3"));
    // 2019/12/31 is bin 0 and the 366 days of 2020 follow, so the last index is 366 and there are
    // 367 bins.
    ASSERT_EQ(leap.values.size(), 367u);
    EXPECT_EQ(leap.values.back(), 8);
    EXPECT_EQ(leap.dates.back(), "2020/12/31");
    // A day before the start is still refused whole.
    Parsed before = Parse(c, "CT8", "2019/01/01 00:00:00", "day", 86400,
                          Row("2019-01-01 00:00:00,2019-01-01 23:59:59,1,2,10,3") +
                              Row("2018-12-31 00:00:00,2018-12-31 23:59:59,3,4,20,3"));
    // One row outside the range discards the result of the valid row as well.
    EXPECT_EQ(before.out, "index value error! -1\n");
    EXPECT_EQ(before.values, std::vector<Double>{-1});
    EXPECT_EQ(before.dates, kErrDates);
    EXPECT_EQ(before.times, kErrTimes);
    EXPECT_EQ(c.PutShotsCounts(), (std::vector<UInt4>{3, 4, 0}));  // kept from the last row read

    Parsed neutron = Parse(c, "CT8NEUTRON", "2018/12/09 00:00:00", "shot", 0,
                           Row("2018-12-09 00:00:01,11,1.5,a,b,-4,2.5") + Row("2018-12-09 00:00:02,12,1.5,a,b,77,3.5"));
    // In shot rows of this key the value is the seventh field; second 0 has no row and gives 0.
    EXPECT_EQ(neutron.values, (std::vector<Double>{0, 2.5, 3.5}));
    // 12 and 77 come from the last row. Shot rows have no last tag, so the 4 is left over from the
    // call before.
    EXPECT_EQ(c.PutShotsCounts(), (std::vector<UInt4>{12, 4, 77}));
    Parsed neutronMin = Parse(c, "CT8NEUTRON", "2018/12/09 00:00:00", "min", 60,
                              Row("2018-12-09 00:00:00,2018-12-09 00:01:30,1,2,9.5,a,b,6,x,40"));
    // The row is placed by its end, 90 s after the start, hence bin 1 of 60 s. Here the value is
    // the fifth field.
    EXPECT_EQ(neutronMin.values, (std::vector<Double>{0, 9.5}));
    // First tag, last tag and the eighth field of the row.
    EXPECT_EQ(c.PutShotsCounts(), (std::vector<UInt4>{1, 2, 6}));
}

// Each case breaks one parsing step. The message must match exactly, and the whole result becomes
// the error row even where a good row came first.
TEST(StatusValues, BrokenRowsGiveTheErrorRow) {
    AcquireNeutronSourceTextInformation c("127.0.0.1");
    const std::string good = Row("2018-12-09 00:00:03,1,20,");
    // A field is found by the comma that closes it. "no value" therefore ends with 5 directly
    // before the BR mark: the digit is there but its comma is not. An empty message means the call
    // fails silently.
    struct Case {
        const char* name;
        std::string key, step;
        Int4 t;
        std::string rows, message;
    } cases[] = {
        {"no row end", "H2in", " ", 10, good + "2018-12-09 00:00:04,1,20,", "End of line was not found in PutValueData\n"},
        {"no date", "H2in", " ", 10, good + "x<BR>", "date and time was not found in PutValueData\n"},
        {"bad date", "H2in", " ", 10, good + Row("2018-12-09,1,2,"),
         "failed in the conversion of the date and time in PutValueData\n"},
        {"no max date", "CT8", "hour", 3600, "2018-12-09 00:00:00<BR>,", "max(date) was not found in PutValueData\n"},
        {"bad max date", "CT8", "hour", 3600, Row("2018-12-09 00:00:00,x,1,2,3,4"),
         "failed in the conversion of the max(date) in PutValueData\n"},
        {"no tag", "H2in", " ", 10, "2018-12-09 00:00:00,<BR>", "tag number was not found in PutValueData\n"},
        {"no max tag", "CT8", "hour", 3600, "2018-12-09 00:00:00,2018-12-09 00:00:00,1,<BR>",
         "max(tag) was not found in PutValueData\n"},
        {"no value", "H2in", " ", 10, "2018-12-09 00:00:00,1,5<BR>", "Temperature or CT8 was not found in PutValueData\n"},
        {"no CT9", "CT9", "shot", 0, "2018-12-09 00:00:00,1,5,6<BR>", "CT9 was not found in PutValueData\n"},
        {"no shot count", "CT8", "second", 1, Row("2018-12-09 00:00:00,1,5") + Row("2018-12-09 00:00:01,1,5,3"),
         "CT8mt was not found in PutValueData\n"},
        {"short neutron", "CT8NEUTRON", "shot", 0, "2018-12-09 00:00:00,1,5,a,b<BR>", "CT8neutron was not found \n"},
        {"neutron no shot count", "CT8NEUTRON", "second", 1, Row("2018-12-09 00:00:00,1,5,a,b,3,x") + "z,",
         "CT8neutron was not found in PutValueData\n"},
        {"index past ten million", "CT8", "shot", 0, good + Row("2019-12-09 00:00:00,1,1,"),
         "index value error! 31536000\n"},
        {"bad start", "H2in", " ", 10, good, "Start date and time error!\n"},
        {"no rows", "H2in", " ", 10, "", ""},
        {"not a value key", "BS", " ", 10, good, ""},
    };
    for (const Case& k : cases) {
        // The rows of this case are good; only a start without a time of day makes it fail.
        const std::string start = std::string(k.name) == "bad start" ? "2018/12/09" : "2018/12/09 00:00:00";
        Parsed r = Parse(c, k.key, start, k.step, k.t, k.rows);
        EXPECT_EQ(r.out, k.message) << k.name;
        EXPECT_EQ(r.values, std::vector<Double>{-1}) << k.name;
        EXPECT_EQ(r.dates, kErrDates) << k.name;
        EXPECT_EQ(r.times, kErrTimes) << k.name;
    }
}

// The second argument of the constructor turns the listing on. The tag line appears once per row,
// then the index and value pairs, then the labelled bins.
TEST(StatusValues, DebugListsPairsAndBins) {
    AcquireNeutronSourceTextInformation c(std::string("127.0.0.1"), true);
    Parsed r = Parse(c, "H2in", "2018/12/09 00:00:00", " ", 10,
                     Row("2018-12-09 00:00:13,4,22,") + Row("2018-12-09 00:00:03,4,20,"));
    // The rows arrive as second 13, then second 3, but pairs and bins are listed in index order: 0
    // with 20, 1 with 22.
    EXPECT_EQ(r.out,
              "#[solveni 181209] std::min(tag) = 4\n#[solveni 181209] std::min(tag) = 4\n"
              "\nmt_data size : 2\nstd::pair data =0,20\nstd::pair data =1,22\n"
              "\nPutValueData size : 2\n2018/12/09,00:00:00,20\n2018/12/09,00:00:10,22\n");
}

TEST(StatusValues, QueryOfAPeriodOnLoopback) {
    // The replies are used in order of connection: the first goes to c, the second, which has no
    // column line, to c2.
    yxa_status_test::SequenceStandIn server(
        {ValueReply(Row("2018-12-09 00:00:00,2018-12-09 00:59:59,1,2,100,7") +
                    Row("2018-12-09 01:00:00,2018-12-09 01:59:59,3,4,50,7")),
         Reply("<html>no rows</html>")});
    std::unique_ptr<AcquireNeutronSourceTextInformation> c(Client(server.port())), c2(Client(server.port()));
    CaptureStdout();
    const std::vector<Double> v = c->PutValueInformation("CT8", "2018/12/09 00:00:00", "2018/12/09 02:00:00", 3600);
    // The period ends at 02:00:00, yet there are two bins: the last row ends at 01:59:59, and bins
    // run only as far as the rows.
    EXPECT_EQ(v, (std::vector<Double>{100, 50}));
    EXPECT_EQ(c->PutTimeBinInformation(), (std::vector<std::string>{"00:00:00", "01:00:00"}));
    // A second object (no pacing wait) finds no header row.
    const std::vector<Double> none = c2->PutValueInformation("H2in", "2018/12/09 00:00:00", "2018/12/09 02:00:00");
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(none, std::vector<Double>{-1});
    // Without a column line nothing is parsed, so this is the single blank and not the
    // space-filled error row.
    EXPECT_EQ(c2->PutDateBinInformation(), std::vector<std::string>{" "});
    EXPECT_NE(out.find("No information data!"), std::string::npos) << out;
    const std::vector<std::string> asked = server.Requests();
    ASSERT_EQ(asked.size(), 2u);
    // 40 characters stop just before the minor HTTP version, which is left open.
    EXPECT_EQ(asked[0].substr(0, 40), "POST /YXA/cgi/CTdataRead6.6cp.pl HTTP/1.");
    // 3600 s became "hour", and CT keys add the unit and form fields that H2 keys leave out.
    EXPECT_EQ(Form(asked[0]), "datatype=hour&date01=2018/12/09 00:00:00&date02=2018/12/09 02:00:00&unit=tp&form=full");
    EXPECT_EQ(Form(asked[1]), "name01=date%2ctag%2ch2in&date01=2018/12/09 00:00:00&date02=2018/12/09 02:00:00");

    // Refused before any request: nothing is asked, the blank row stays.
    struct Case {
        const char *key, *start, *end, *message;
    } cases[] = {{"XX", "2018/12/09 00:00:00", "2018/12/09 01:00:00", "XX is an invalid keyword!\n"},
                 {"CT8", "2018/12/09", "2018/12/09 01:00:00", "Start date and time error!\n"},
                 {"CT8", "2018/12/09 00:00:00", "tomorrow", "End date and time error!\n"},
                 {"CT8", "2018/12/09 00:00:00&x=1 0:0:0", "2018/12/09 01:00:00", "Parameter error!\n"}};
    // c still holds the two bins of its first query, so the blank checked below shows that a
    // refusal replaces old rows. The last start passes the date check and is stopped only when the
    // form is built, hence its different message.
    for (const Case& k : cases) {
        CaptureStdout();
        EXPECT_EQ(c->PutValueInformation(k.key, k.start, k.end, 0), std::vector<Double>{-1}) << k.key;
        const std::string said = GetCapturedStdout();
        EXPECT_NE(said.find(k.message), std::string::npos) << said;
        // The server has used up its replies by now; the output without any HTTP text shows that
        // no exchange was tried.
        EXPECT_EQ(said.find("HTTP"), std::string::npos) << said;
        EXPECT_EQ(c->PutTimeBinInformation(), std::vector<std::string>{" "});
    }
    // Keys outside the value keys: -1 and silence.
    CaptureStdout();
    // The form with only a key returns a single number, not a list.
    EXPECT_EQ(c->PutValueInformation("BS"), -1);
    c->GetTextInformation("CT8");
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(c->PutTextFirstInformation(), std::vector<std::string>{" "});
}

TEST(StatusValues, LatestValueAsksTheLastSecondsOfTheSourceClock) {
    // Rows a few seconds before the call, on the source's clock (UTC+9).
    const time_t before = std::time(nullptr) + 9 * 3600;
    // The rows lie 2 s and 4 s after the expected start of the query, eleven seconds back, so a
    // call that begins up to 2 s late still covers both.
    yxa_status_test::SequenceStandIn server(
        {ValueReply(Row(SourceTime(before - 9) + ",1,20,") + Row(SourceTime(before - 7) + ",2,22,"))});
    std::unique_ptr<AcquireNeutronSourceTextInformation> c(Client(server.port()));
    CaptureStdout();
    const Double v = c->PutValueInformation("H2dm");
    GetCapturedStdout();
    // The mean of both rows, (20 + 22) / 2.
    EXPECT_EQ(v, 21);
    const std::string last = SourceTime(before - 7);
    // The label is the time of the newest row, not the start of a bin. Rows use dashes and labels
    // slashes, so the date is put together again.
    EXPECT_EQ(c->PutDateBinInformation(), std::vector<std::string>{last.substr(0, 4) + "/" + last.substr(5, 2) + "/" + last.substr(8, 2)});
    EXPECT_EQ(c->PutTimeBinInformation(), std::vector<std::string>{last.substr(11, 8)});
    const std::string form = Form(server.Requests().at(0));
    // date02 is the source's clock (UTC+9) at the call, date01 eleven seconds before.
    tm a{}, b{};
    // Used only for its time parser, which returns 0 on success. The 19 characters cut from the
    // form are one date and time.
    AcquireNeutronSourceInformationControlBase tool;
    ASSERT_EQ(tool.StringTimeToStructTime(form.substr(form.find("date01=") + 7, 19), "/", &a), 0u);
    ASSERT_EQ(tool.StringTimeToStructTime(form.substr(form.find("date02=") + 7, 19), "/", &b), 0u);
    // timegm() reads both as UTC, so the local zone and daylight saving cannot change the
    // difference.
    EXPECT_EQ(timegm(&b) - timegm(&a), 11);
    // Allows for seconds that pass between taking the time and the client reading its own clock.
    EXPECT_LE(std::llabs(static_cast<long long>(timegm(&b) - before)), 2);
}

TEST(StatusValues, BeamEventLines) {
    // One line with a stop and a start, one with extra words after ON, one with only a stop, and
    // two without beam text. The BR marks at the front are the marker that separates page head and
    // events.
    const std::string lines = "<BR>\n<BR>2018/12/09 10:00:00 beam Stop   beam Start 2018/12/09 11:00:00<BR>\n"
                              "2018/12/09 12:00:00 Now Beam is ON and more<BR>\n"
                              "2018/12/09 13:00:00 Beam Stop<BR>\n"
                              "nothing to see<BR>\nlast<BR>\n";
    const std::string body = "<html>head" + lines;
    yxa_status_test::SequenceStandIn server(
        {"HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
         Reply("<html>no marker</html>")});
    std::unique_ptr<AcquireNeutronSourceTextInformation> c(Client(server.port()));
    CaptureStdout();
    c->GetTextInformation("BS", "2018/12/09 00:00:00", "2018/12/09 23:59:59");
    const std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("data split failed!"), std::string::npos);
    // "beam Stop" is stored as "Beam Stop", text after ON is cut off, and the lines without beam
    // text add no entry.
    EXPECT_EQ(c->PutTextFirstInformation(),
              (std::vector<std::string>{"2018/12/09 10:00:00 Beam Stop", "2018/12/09 12:00:00 Now Beam is ON",
                                        "2018/12/09 13:00:00 Beam Stop"}));
    // Both lists keep the same length: an event without a start gets a blank, so index i means the
    // same line in each.
    EXPECT_EQ(c->PutTextSecondInformation(), (std::vector<std::string>{"Beam Start 2018/12/09 11:00:00", " ", " "}));
    // A new object, since the first would wait before its next request.
    std::unique_ptr<AcquireNeutronSourceTextInformation> c2(Client(server.port()));
    CaptureStdout();
    c2->GetTextInformation("BS", "2018/12/09 00:00:00", "2018/12/09 23:59:59", 60);
    EXPECT_NE(GetCapturedStdout().find("No beam data!"), std::string::npos);
    EXPECT_EQ(c2->PutTextFirstInformation(), std::vector<std::string>{" "});
    const std::vector<std::string> asked = server.Requests();
    ASSERT_EQ(asked.size(), 2u);
    // Without a step argument BS asks for "10Min"; the 60 given to c2 becomes "60Min".
    EXPECT_EQ(Form(asked[0]), "datatype=10Min&date01=2018/12/09 00:00:00&date02=2018/12/09 23:59:59");
    EXPECT_EQ(Form(asked[1]), "datatype=60Min&date01=2018/12/09 00:00:00&date02=2018/12/09 23:59:59");
    // Refusals store the single blank pair.
    CaptureStdout();
    c->GetTextInformation("CT8", "2018/12/09 00:00:00", "2018/12/09 23:59:59");
    // Dashes are the style of the server's rows; a query date needs slashes.
    c->GetTextInformation("BS", "2018-12-09 00:00:00", "2018/12/09 23:59:59");
    EXPECT_EQ(GetCapturedStdout(), "CT8 is an invalid keyword!\nStart date and time error!\n");
    // The three entries of the first query are gone: a refusal clears the lists.
    EXPECT_EQ(c->PutTextSecondInformation(), std::vector<std::string>{" "});
}

// Two requests each, paced 15 s apart: both run side by side.
TEST(StatusValues, LastBeamDayQueriesMakeTwoRequests) {
    // The daily rows lie in the source's current year, as the server gives
    // them for a query from that year's first day.
    const time_t now = std::time(nullptr) + 9 * 3600;
    tm t{};
    gmtime_r(&now, &t);
    const std::string Y = std::to_string(t.tm_year + 1900);
    // The second day's row ends at 17:30:12 instead of midnight, which marks when data was last
    // seen. The client takes its second query from that time.
    const std::string daily = ValueReply(Row(Y + "-01-01 00:00:00," + Y + "-01-01 23:59:59,1,2,100,3") +
                                         Row(Y + "-01-02 00:00:00," + Y + "-01-02 17:30:12,3,4,50,3"));
    // In this row 4 is the tag, 7 the value and 9 the shot count.
    yxa_status_test::SequenceStandIn values({daily, ValueReply(Row(Y + "-01-02 17:30:12,4,7,9"))});
    const std::string beams = "x<BR>\n<BR>" + Y + "/01/02 17:00:00 Beam Stop<BR>\n";
    // Different days from the value run, so the date in the second event request can only come
    // from this reply.
    const std::string march = ValueReply(Row(Y + "-03-05 00:00:00," + Y + "-03-05 23:59:59,1,2,100,3") +
                                         Row(Y + "-03-06 00:00:00," + Y + "-03-06 17:30:12,3,4,50,3"));
    yxa_status_test::SequenceStandIn events(
        {march, "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(beams.size()) + "\r\n\r\n" + beams});
    std::unique_ptr<AcquireNeutronSourceTextInformation> v(Client(values.port())), e(Client(events.port()));
    // The capture covers the whole process, so one is opened before both threads start and read
    // after both have ended.
    CaptureStdout();
    auto valueRun = std::async(std::launch::async, [&] { return v->PutValueInformation("CT8", ""); });
    auto eventRun = std::async(std::launch::async, [&] { e->GetTextInformation("BS", "2000/03/01 00:00:00"); });
    // get() waits for the run and also passes on an exception thrown in it.
    const Double last = valueRun.get();
    eventRun.get();
    GetCapturedStdout();
    EXPECT_EQ(last, 7);
    EXPECT_EQ(v->PutDateBinInformation(), std::vector<std::string>{Y + "/01/02"});
    EXPECT_EQ(v->PutTimeBinInformation(), std::vector<std::string>{"17:30:12"});
    const std::vector<std::string> asked = values.Requests();
    ASSERT_EQ(asked.size(), 2u);
    // 20 characters of field names and 19 of date; the rest depends on the clock. An empty start
    // means January 1 of the current year.
    EXPECT_EQ(Form(asked[0]).substr(0, 39), "datatype=day&date01=" + Y + "/01/01 00:00:00");
    // One second long, starting at the end of the last daily row.
    EXPECT_EQ(Form(asked[1]),
              "datatype=second&date01=" + Y + "/01/02 17:30:12&date02=" + Y + "/01/02 17:30:13&unit=tp&form=full");

    EXPECT_EQ(e->PutTextFirstInformation(), std::vector<std::string>{Y + "/01/02 17:00:00 Beam Stop"});
    const std::vector<std::string> eventAsked = events.Requests();
    ASSERT_EQ(eventAsked.size(), 2u);
    // The start was given as 2000/03/01: month and day are kept, and the year becomes the current
    // one.
    EXPECT_EQ(Form(eventAsked[0]).substr(0, 39), "datatype=day&date01=" + Y + "/03/01 00:00:00");
    // For events the second request spans the whole last day, not a single second. The reply's own
    // event date is stored as received, although it lies outside that day.
    EXPECT_EQ(Form(eventAsked[1]), "datatype=10Min&date01=" + Y + "/03/06 00:00:00&date02=" + Y + "/03/06 23:59:59");
}
