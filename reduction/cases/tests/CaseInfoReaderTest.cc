/*
 * Feeds small XML documents, built in memory or written to a temporary directory, to the two
 * case-info readers and checks what they leave behind. Reading and analysing are separate steps:
 * ReadFile or the constructor loads a document, and ImportCaseInfo turns the loaded one into
 * public tables that the tests then inspect directly. The base reader answers with true or false,
 * the kwistel reader with 0 or -1, and both can log errors and still report success, so most tests
 * also compare the captured log text. Table slots are indexed by case number, and slot 0 belongs
 * to no case. Readers keep state from one import to the next, so each independent input gets a new
 * reader.
 */
#include "reduction/cases/CaseInfoReaderBase.hh"
#include "reduction/cases/VelkarisCaseInfoReaderKwistel.hh"
#include "reduction/cases/tests/KwistelTestFixtures.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"
#include "reduction/events/tests/RecordBuilders.hh"

#include <gtest/gtest.h>

#include <fstream>

using velkaris_test::AfterStamp;
using velkaris_test::Captured;
using velkaris_test::EnvGuard;
using velkaris_test::Lines;
using velkaris_test::TempDirTest;
using kwistel_test::Said;
using kwistel_test::Xml;

namespace {
// The windows of a time-slicing table, (-1, -1) for an empty slot.
std::vector<std::pair<Double, Double> > Windows(const CaseInfoReaderBase& r) {
    std::vector<std::pair<Double, Double> > out;
    // A missing table and a table without slots both come back as an empty list. A test that must
    // tell them apart has to look at _TimeSlicing itself, as TimeSlicingSections does with
    // hasTable.
    if (r._TimeSlicing == NULL) return out;
    // Slots are pointers and may be null, so each one is tested before its pair is copied out. The
    // marker must stay equal to kEmpty, which the expected lists use.
    for (auto* w : *r._TimeSlicing) out.push_back(w == NULL ? std::make_pair(-1.0, -1.0) : *w);
    return out;
}

// The short name lets an expected list be written as (W{...}) inside an EXPECT macro. The outer
// parentheses are needed there, because the preprocessor would otherwise split the braces at their
// commas.
typedef std::vector<std::pair<Double, Double> > W;
const std::pair<Double, Double> kEmpty(-1.0, -1.0);
}  // namespace

class CaseInfoFiles : public TempDirTest {
protected:
    // A member and not a local, so the setting spans the whole body of each test. GoogleTest
    // builds a new fixture object per test, so the guard is renewed every time.
    EnvGuard env{"VELKARIS_LOG_QUIET", NULL};
};

// With explicit ids the table reaches up to the highest one: ids 3 and 1 give four slots, with 0
// and 2 empty, and of "1,2,9" just the first two numbers count. With type 2 the text is begin,
// end, step, and a window opens at every start up to and including the end: 0,10,3 starts at 0, 3,
// 6 and 9, so the last window runs to 12, and 0,9,3 gives the same four.
TEST_F(CaseInfoFiles, TimeSlicingSections) {
    struct Case {
        const char* name;
        std::string body;
        bool result;
        // Kept apart from result because the two can differ: type 2 with two numbers imports
        // successfully yet makes no table. The backwards range does make one, but without even the
        // empty slot 0.
        bool hasTable;
        W windows;
    } cases[] = {
        {"ids 3 and 1", "<timeSlicing><time caseId=\"3\">5,6</time><time caseId=\"1\">1,2,9</time></timeSlicing>", true,
         true, {kEmpty, {1, 2}, kEmpty, {5, 6}}},
        {"one number leaves the slot empty", "<timeSlicing type=\"1\"><time caseId=\"1\">7</time></timeSlicing>", true,
         true, {kEmpty, kEmpty}},
        {"reserved without ids", "<timeSlicing reserved=\"2\"/>", true, true, {{0, 0}, {0, 0}, {0, 0}}},
        {"neither ids nor reserved", "<timeSlicing/>", false, false, {}},
        {"type 2", "<timeSlicing type=\"2\"><time>0,10,3</time></timeSlicing>", true, true,
         {kEmpty, {0, 3}, {3, 6}, {6, 9}, {9, 12}}},
        {"type 2 ending on a window start", "<timeSlicing type=\"2\"><time>0,9,3</time></timeSlicing>", true, true,
         {kEmpty, {0, 3}, {3, 6}, {6, 9}, {9, 12}}},
        {"type 2 backwards", "<timeSlicing type=\"2\"><time>5,1,1</time></timeSlicing>", true, true, {}},
        {"type 2 two numbers", "<timeSlicing type=\"2\"><time>0,10</time></timeSlicing>", true, false, {}},
        {"no section", "<filters n=\"0\"/>", false, false, {}},
    };
    for (const Case& c : cases) {
        // A new reader per row, so a table left by one row cannot satisfy the next.
        CaseInfoReaderBase r;
        // Loading succeeds for every row, also for those whose import then returns false: a
        // missing or unusable section is noticed by ImportCaseInfo and not by ReadFile.
        EXPECT_TRUE(r.ReadFile(Xml(c.body))) << c.name;
        EXPECT_EQ(r.ImportCaseInfo(), c.result) << c.name;
        EXPECT_EQ(r._TimeSlicing != NULL, c.hasTable) << c.name;
        EXPECT_EQ(Windows(r), c.windows) << c.name;
    }
}

// A refused section must leave no table at all, so a caller never sees half of the windows. The
// last body would ask for about 10^12 windows, which is why the count has to be judged before any
// are made.
TEST_F(CaseInfoFiles, TimeSlicingRefusals) {
    // Steps that never reach the end, and too many windows, are refused
    // without looping or allocating.
    const char* bodies[] = {"<time>0,10,0</time>", "<time>0,10,-1</time>", "<time>0,10,x</time>",
                            "<time>0,1e12,1</time>"};
    for (const char* b : bodies) {
        // The constructor loads the document, so ImportCaseInfo needs no file name. It runs
        // outside Said, which keeps its own messages out of the captured lines.
        CaseInfoReaderBase r(Xml(std::string("<timeSlicing type=\"2\">") + b + "</timeSlicing>"));
        std::vector<std::string> said = Said([&] { EXPECT_FALSE(r.ImportCaseInfo()); });
        EXPECT_EQ(said.back(), "ERROR : CaseInfoReaderBase::ImportCaseInfo TimeSlicing/time step is invalid.") << b;
        EXPECT_EQ(r._TimeSlicing, nullptr) << b;
    }
    CaseInfoReaderBase bad(Xml("<timeSlicing type=\"3\"/>"));
    EXPECT_EQ(Said([&] { EXPECT_FALSE(bad.ImportCaseInfo()); }),
              (std::vector<std::string>{"ERROR : CaseInfoReaderBase::ImportCaseInfo TimeSlicing/time type is invalid."}));
    // A huge case id and a huge reserved count end differently. The id yields no window but the
    // import still returns true, while the reserved count below makes the import fail without a
    // table.
    CaseInfoReaderBase huge(Xml("<timeSlicing><time caseId=\"4000000000\">0,1</time></timeSlicing>"));
    Said([&] { EXPECT_TRUE(huge.ImportCaseInfo()); });
    EXPECT_TRUE(Windows(huge).empty());
    CaseInfoReaderBase reserved(Xml("<timeSlicing reserved=\"99999999\"/>"));
    Said([&] { EXPECT_FALSE(reserved.ImportCaseInfo()); });
    EXPECT_EQ(reserved._TimeSlicing, nullptr);
}

TEST_F(CaseInfoFiles, DocumentsAndSetTimeSlicing) {
    const std::string first = Path("first.xml"), second = Path("second.xml");
    // The stream is a temporary, destroyed at the end of the statement. The file is therefore
    // flushed and closed before ReadFile opens it.
    std::ofstream(first) << Xml("<timeSlicing><time caseId=\"1\">0,5</time></timeSlicing>");
    std::ofstream(second) << Xml("<timeSlicing><time caseId=\"2\">0,5</time></timeSlicing>");
    CaseInfoReaderBase r;
    EXPECT_FALSE(r.ImportCaseInfo());  // nothing loaded, no name
    EXPECT_EQ(Said([&] { EXPECT_TRUE(r.ReadFile(first)); }),
              (std::vector<std::string>{"Message : CaseInfoReaderBase > Read :" + first}));
    EXPECT_TRUE(r.ImportCaseInfo(second));  // the loaded document is analysed
    // Two slots prove which document was used: the first file names case 1 and gives slots 0 and
    // 1, whereas the second names case 2 and would give three.
    EXPECT_EQ(Windows(r).size(), 2u);

    // A document with the wrong root fails to read but still occupies the reader, so a good file
    // name passed afterwards does not help.
    CaseInfoReaderBase wrongRoot;
    std::vector<std::string> said =
        Said([&] { EXPECT_FALSE(wrongRoot.ReadFile("<?xml version=\"1.0\"?><other><timeSlicing/></other>")); });
    EXPECT_EQ(said.back(), "ERROR : CaseInfoReaderBase > Invalid file");
    EXPECT_FALSE(wrongRoot.PutStatus());
    EXPECT_FALSE(wrongRoot.ImportCaseInfo(first));  // stays loaded: no file is read

    CaseInfoReaderBase s;
    // The flat list is taken in pairs, the first for case 1, the next for case 2 and so on; a pair
    // of -1 leaves its slot empty. Six values thus fill cases 1 to 3 behind the empty slot 0.
    s.SetTimeSlicing({0, 100, -1, -1, 200, 300});
    EXPECT_EQ(Windows(s), (W{kEmpty, {0, 100}, kEmpty, {200, 300}}));
    s.SetTimeSlicing({1, 2, 3});  // a trailing odd value is ignored; later cases stay
    EXPECT_EQ(Windows(s), (W{kEmpty, {1, 2}, kEmpty, {200, 300}}));
    // A -1 pair also empties a slot that was filled before: case 1 held (1, 2) until here.
    s.SetTimeSlicing({-1, -1});
    EXPECT_EQ(Windows(s)[1], kEmpty);
    s.Clear();
    // Clear removes the table itself and does not just empty its slots.
    EXPECT_EQ(s._TimeSlicing, nullptr);
}

namespace {
// Two filters share case 1, none names case 2, and the filter of case 3 holds one defect per
// kwistel element. FiltersBecomeConditionGroups and Listings both spell out results from this
// text, so a change here must be carried into both.
const char* kFilters =
    "<caseAmbiguity><value>3</value><params><tofrange>100, 200</tofrange></params></caseAmbiguity>"
    "<initialCase>2</initialCase>"
    "<filters n=\"3\">"
    " <filter i=\"0\" case=\"1\">"
    "  <signal n=\"2\" cnd=\"AND\">"
    "   <kwistel i=\"0\" index=\"0\" io=\"DIO1R\" type=\"DIO\">1,0,x,x,x,x,x,1</kwistel>"
    "   <kwistel i=\"1\" index=\"1\" io=\"DIO2R\" type=\"LADC1\">10,20</kwistel>"
    "  </signal>"
    "  <timeRange type=\"DATE\">2008,1,1,9,0,10,0, 2008,1,1,9,0,20,0, 2008,1,1,9,0,30,0, 2008,1,1,9,0,40,0</timeRange>"
    "  <tofRange>1,2,3</tofRange>"
    " </filter>"
    " <filter i=\"1\" case=\"1\">"
    "  <signal n=\"1\"><kwistel i=\"0\" index=\"0\" io=\"DIO3F\">kwistel</kwistel></signal>"
    "  <timeRange type=\"PASS\">0,10</timeRange>"
    "  <tofRange>0,400,800,1200</tofRange>"
    " </filter>"
    " <filter i=\"2\" case=\"3\">"
    "  <signal n=\"4\">"
    "   <kwistel i=\"0\" io=\"DIO1R\"/>"
    "   <kwistel i=\"1\" index=\"0\" io=\"NOPE\"/>"
    "   <kwistel i=\"2\" index=\"0\" io=\"DIO1R\">1,0,1,0,1,0,1</kwistel>"
    "   <kwistel i=\"3\" index=\"0\" io=\"SW\" type=\"LADC2\">1,2,3</kwistel>"
    "  </signal>"
    "  <timeRange type=\"YXA\">1,2,3</timeRange>"
    " </filter>"
    "</filters>";
}  // namespace

TEST_F(CaseInfoFiles, FiltersBecomeConditionGroups) {
    VelkarisCaseInfoReaderKwistel r;
    // The import returns 0 although the third filter is full of errors: a bad trigger or time
    // range is logged and left out, and reading goes on.
    std::vector<std::string> said = Said([&] { EXPECT_EQ(r.ImportCaseInfo(Xml(kFilters)), 0); });
    EXPECT_EQ(r._CaseAmbiguity, 3u);
    EXPECT_EQ(r._CaseAmbiguity_params, (std::vector<Double>{100, 200}));
    EXPECT_EQ(r._InitialCase, 2u);
    ASSERT_NE(r._KwistelInfo, nullptr);
    // The highest case number is 3, so the table has slots 0 to 3.
    ASSERT_EQ(r._KwistelInfo->size(), 4u);
    // Null is the answer for slot 0, for case 2 that no filter names, for the first number past
    // the end and for one far beyond it, so callers may pass any number but must test the result.
    EXPECT_EQ(r.PutKwistelInfo(0), nullptr);
    EXPECT_EQ(r.PutKwistelInfo(2), nullptr);
    EXPECT_EQ(r.PutKwistelInfo(4), nullptr);
    EXPECT_EQ(r.PutKwistelInfo(4000000000u), nullptr);
    // Filters with the same case number are not merged; each adds its own group, in document
    // order.
    ASSERT_EQ(r.PutKwistelInfo(1)->size(), 2u);

    const VelkarisKwistelCondGroup& g0 = *(*r.PutKwistelInfo(1))[0];
    ASSERT_EQ(g0._TriggerCondArray.size(), 2u);
    EXPECT_TRUE(g0._TriggerCondArrayIsAnd);
    EXPECT_EQ(g0._TriggerCondArrayAndList, (std::vector<UInt4>{0, 1}));
    // An x in the text is stored as 2, next to the plain 0 and 1, so eight entries always come out
    // for this trigger's eight fields.
    EXPECT_EQ(g0._TriggerCondArray[0].Contents, (std::vector<UInt4>{1, 0, 2, 2, 2, 2, 2, 1}));
    EXPECT_EQ(g0._TriggerCondArray[1].Index, 1);
    EXPECT_EQ(g0._TriggerCondArray[1].Type, 2);
    EXPECT_EQ(g0._TriggerCondArray[1].Contents, (std::vector<UInt4>{10, 20}));
    // The DATE list has 28 numbers, that is four instants of seven fields, which pair up to two
    // ranges. In the result the leading 2 marks DATE, as 0 marks PASS in the next group, and the
    // second pair, with seconds fields 30 and 40, becomes {2, 30, 40}.
    ASSERT_EQ(g0._TimeRangeCondArray.size(), 2u);
    EXPECT_EQ(g0._TimeRangeCondArray[1], (std::vector<Double>{2, 30, 40}));
    EXPECT_TRUE(g0._TofRangeCondArray.empty());  // three numbers: nothing, no message

    const VelkarisKwistelCondGroup& g1 = *(*r.PutKwistelInfo(1))[1];
    ASSERT_EQ(g1._TriggerCondArray.size(), 1u);
    EXPECT_TRUE(g1._TriggerCondArray[0].Contents.empty());  // "kwistel" as text: no values
    // This signal has no cnd attribute, and without "AND" the flag is false.
    EXPECT_FALSE(g1._TriggerCondArrayIsAnd);
    // Four numbers make two ranges, 0 to 400 and 800 to 1200.
    EXPECT_EQ(g1._TofRangeCondArray.size(), 2u);
    EXPECT_EQ(g1._TimeRangeCondArray[0], (std::vector<Double>{0, 0, 10}));

    // The group of case 3 exists even though nothing in it could be used. Its four triggers fail
    // in turn on a missing index, an unknown io name, seven values in a DIO pattern and three
    // values for an LADC2 range; the time range fails on its three numbers. The log lines below
    // follow that order.
    const VelkarisKwistelCondGroup& g3 = *(*r.PutKwistelInfo(3))[0];
    EXPECT_TRUE(g3._TriggerCondArray.empty());
    EXPECT_TRUE(g3._TimeRangeCondArray.empty());
    std::vector<std::string> expected = {
        "Message : CaseInfoReaderBase > Read :" + Xml(kFilters),
        "ERROR : VelkarisCaseInfoReaderKwistel >>  XML tag (filter/kwistel) has no index ",
        "Warning : VelkarisKwistelDictionary:: PutTrigIndex >> Not much Trigger string NOPE",
        "ERROR : VelkarisCaseInfoReaderKwistel >>  <kwistel> attribute io is invalid.",
        "ERROR : VelkarisCaseInfoReaderKwistel >> Fails to import filter/signal/kwistel",
        "ERROR : VelkarisCaseInfoReaderKwistel >> Fails to import filter/signal/kwistel",
        "ERROR : ImportCaseInfo..  vs_cont.size !=2 (vs_cont.size()=3",
        "ERROR : VelkarisCaseInfoReaderKwistel >> Fails to import filter/signal/kwistel",
        "ERROR : VelkarisCaseInfoReaderKwistel >> @@@ Invalid parameters in timeRange",
        "Message : VelkarisCaseInfoReaderKwistel >>  No XML tag (counters) "};
    // The XML text spans lines; compare from the first log line after it.
    ASSERT_GE(said.size(), expected.size());
    // Only the last nine of the ten expected entries are compared, counted back from the end of
    // the log. The size check above keeps the start iterator from falling before the beginning.
    std::vector<std::string> tail(said.end() - static_cast<std::ptrdiff_t>(expected.size() - 1), said.end());
    EXPECT_EQ(tail, std::vector<std::string>(expected.begin() + 1, expected.end()));

    // Slots counted: cases 1 and 3.
    EXPECT_EQ(r.PutNumOfCases(), 2u);
    EXPECT_EQ(r.PutNumOfEachCases(), std::make_pair(2u, 0u));
}

// Gaps in the filter list are tolerated to different degrees. A filter without a case attribute
// still gets a slot, and so does one that n promises but the document lacks, which makes three
// slots from two elements. A promised kwistel element that is absent ends the import with -1.
TEST_F(CaseInfoFiles, MissingPartsOfFilters) {
    struct Case {
        const char* name;
        std::string body;
        Int4 result;
        UInt4 slots;
        // Despite the name this may be any line of the log, not just the last; an empty text means
        // that the row does not check the log.
        std::string lastError;
    } cases[] = {
        {"filter without case", "<filters n=\"2\"><filter i=\"0\" case=\"1\"><signal n=\"0\"/><timeRange/></filter>"
                                "<filter i=\"1\"><signal n=\"0\"/><timeRange/></filter></filters>",
         0, 2, ""},
        {"missing filter elements",
         "<filters n=\"3\"><filter i=\"0\" case=\"1\"/><filter i=\"1\" case=\"2\"/></filters>", 0, 3,
         "ERROR : VelkarisCaseInfoReaderKwistel >>  False to find XML tag (caseInfo/filters/filter,i=2/timeRange)"},
        {"missing kwistel element",
         "<filters n=\"1\"><filter i=\"0\" case=\"1\"><signal n=\"2\">"
         "<kwistel i=\"0\" index=\"0\" io=\"DIO1R\"/></signal></filter></filters>",
         -1, 1,  // the slot of the filter being read stays, without its group
         "ERROR : VelkarisCaseInfoReaderKwistel >>  False to find XML tag "
         "(caseInfo/filters/filter,i=0/signal/kwistel,i=1)"},
        {"case number past the limit",
         "<filters n=\"1\"><filter i=\"0\" case=\"4000000000\"><signal n=\"0\"/><timeRange/></filter></filters>", 0, 0,
         "ERROR : VelkarisCaseInfoReaderKwistel >>  case number is too large (caseInfo/filters/filter,i=0, "
         "case=4000000000)"},
    };
    for (const Case& c : cases) {
        VelkarisCaseInfoReaderKwistel r;
        std::vector<std::string> said = Said([&] { EXPECT_EQ(r.ImportCaseInfo(Xml(c.body)), c.result) << c.name; });
        // The table is there in every row, also after a failed import and when the only case
        // number was refused, so a non-null table alone does not show that any filter was read.
        ASSERT_NE(r._KwistelInfo, nullptr) << c.name;
        UInt4 slots = 0;
        // The comparison adds 0 or 1, so this counts the slots in use and not the length of the
        // table.
        for (auto* g : *r._KwistelInfo) slots += g != NULL;
        EXPECT_EQ(slots, c.slots) << c.name;
        if (!c.lastError.empty()) {
            bool found = false;
            for (const std::string& l : said) found = found || l == c.lastError;
            EXPECT_TRUE(found) << c.name;
        }
    }
}

namespace {
// The two filters take cases 1 and 2, so the filter table ends at slot 2. The slot of the type 2
// condition and the case totals checked below both depend on that.
const std::string kCounters = std::string(
    "<filters n=\"2\">"
    " <filter i=\"0\" case=\"1\"><signal n=\"1\"><kwistel i=\"0\" index=\"0\" io=\"DIO1R\"/></signal>"
    "  <timeRange/></filter>"
    " <filter i=\"1\" case=\"2\"><signal n=\"1\"><kwistel i=\"0\" index=\"0\" io=\"DIO2R\"/></signal>"
    "  <timeRange/></filter>"
    "</filters>") + record_builders::kKwistelCounters;
}  // namespace

TEST_F(CaseInfoFiles, CountersAndCaseCounts) {
    VelkarisCaseInfoReaderKwistel r;
    std::vector<std::string> said = Said([&] { EXPECT_EQ(r.ImportCaseInfo(Xml(kCounters)), 0); });
    ASSERT_NE(r._KwistelCounter, nullptr);
    ASSERT_EQ(r._KwistelCounter->size(), 2u);
    // The getter hands out the reader's own table and not a copy.
    EXPECT_EQ(r.PutKwistelCounterInfo(), r._KwistelCounter);
    const VelkarisKwistelCounter& abp = *(*r._KwistelCounter)[0];
    EXPECT_EQ(abp.Type, 0);
    EXPECT_EQ(abp.ABphases, std::make_pair(2, 3));
    EXPECT_EQ(abp.Triggers.size(), 4u);
    EXPECT_FALSE(abp.ignoreKickerInConditionRange);
    EXPECT_EQ(abp.ConvVal, 0.5);
    EXPECT_EQ(abp.OrgVal, 10.0);
    EXPECT_EQ(abp.Unit, "deg");
    EXPECT_EQ(abp.priorityOnVirtualKicker, "signal");
    EXPECT_EQ(abp.ConditionType, 1);
    ASSERT_EQ(abp.ConditionList.size(), 4u);
    // A condition id that is not given leaves a null slot here too, so the list must be tested
    // entry by entry before use.
    EXPECT_EQ(abp.ConditionList[2], nullptr);
    EXPECT_EQ(*abp.ConditionList[3], (std::vector<Double>{10, 20, 0}));
    EXPECT_TRUE(abp.hasCyclicRegion);
    const VelkarisKwistelCounter& other = *(*r._KwistelCounter)[1];
    // An unknown counter type is logged but does not stop the import, which returned 0. Code that
    // walks the counters has to expect -1 here.
    EXPECT_EQ(other.Type, -1);  // kept with its invalid type
    EXPECT_TRUE(other.ignoreKickerInConditionRange);
    ASSERT_EQ(other.Triggers.size(), 1u);
    EXPECT_EQ(other.Triggers[0].IncrementalVal, 2.0);
    // Type 2 goes to the slot after the filter table's last.
    ASSERT_EQ(other.ConditionList.size(), 4u);
    // Begin, end and step are stored as one entry and are not expanded: 0 to 1 in steps of 0.5
    // stands for two slices, which is how this counter adds 2 to the case count.
    EXPECT_EQ(*other.ConditionList[3], (std::vector<Double>{0, 1, 0.5}));

    bool typeError = false, ioError = false, priorityWarning = false;
    // The messages are searched for anywhere in the log, so this test does not fix their order or
    // what else is logged.
    for (const std::string& l : said) {
        typeError |= l == "ERROR : VelkarisCaseInfoReaderKwistel >> ImportCaseInfo : WARNING :type is invalid in "
                          "caseInfo/counters";
        ioError |= l == "ERROR : VelkarisCaseInfoReaderKwistel >>  No XML tag (signal/kwistel,io)";
        priorityWarning |= l == "Warning : VelkarisCaseInfoReaderKwistel >> :: Attribute <counter/originVal, signal> "
                                "value is invalid.";
    }
    EXPECT_TRUE(typeError);
    EXPECT_TRUE(ioError);
    EXPECT_TRUE(priorityWarning);

    // F = 2 filter cases; C = 4 (slots of the type-1 list) + 2 (slices).
    EXPECT_EQ(r.PutNumOfEachCases(), std::make_pair(2u, 6u));
    // Filter and counter cases multiply: 2 * 6 = 12. With true the result is the 2 filter cases
    // alone.
    EXPECT_EQ(r.PutNumOfCases(false), 12u);
    EXPECT_EQ(r.PutNumOfCases(true), 2u);

    // Without filters the counters alone count.
    VelkarisCaseInfoReaderKwistel counters;
    Said([&] {
        EXPECT_EQ(counters.ImportCaseInfo(Xml("<counters n=\"1\"><counter i=\"0\" type=\"NORMAL\"><signal n=\"0\"/>"
                                              "<conditions type=\"2\"><cond>0,3,1</cond></conditions></counter>"
                                              "</counters>")),
                  0);
    });
    // The condition 0,3,1 gives three slices. With no filter cases the product would be 0, so the
    // counter count has to stand by itself.
    EXPECT_EQ(counters.PutNumOfCases(), 3u);
    EXPECT_EQ(counters.PutNumOfEachCases(), std::make_pair(0u, 3u));
}

// Unlike an unknown type, a counter without its signal, or a signal with fewer kwistel elements
// than n says, ends the import with -1. The matching error must be the last line logged.
TEST_F(CaseInfoFiles, CounterSectionFailures) {
    struct Case {
        const char* name;
        std::string body;
        std::string error;
    } cases[] = {
        {"counter without signal", "<counters n=\"1\"><counter i=\"0\" type=\"NORMAL\"/></counters>",
         "ERROR : VelkarisCaseInfoReaderKwistel >>  No XML tag (signal) "},
        {"missing kwistel", "<counters n=\"1\"><counter i=\"0\" type=\"NORMAL\"><signal n=\"1\"/></counter></counters>",
         "ERROR : VelkarisCaseInfoReaderKwistel >>  No XML tag (signal/kwistel) "},
    };
    for (const Case& c : cases) {
        VelkarisCaseInfoReaderKwistel r;
        std::vector<std::string> said = Said([&] { EXPECT_EQ(r.ImportCaseInfo(Xml(c.body)), -1) << c.name; });
        EXPECT_EQ(said.back(), c.error) << c.name;
    }
    VelkarisCaseInfoReaderKwistel none;
    EXPECT_EQ(Said([&] { EXPECT_EQ(none.ImportCaseInfo(), -1); }),
              (std::vector<std::string>{"ERROR : VelkarisCaseInfoReaderKwistel >>  No set filename."}));
    // A path that does not exist ends with the same message as no name at all, so the text alone
    // does not tell the two apart.
    EXPECT_EQ(Said([&] { EXPECT_EQ(none.ImportCaseInfo(Path("missing.xml")), -1); }).back(),
              "ERROR : VelkarisCaseInfoReaderKwistel >>  No set filename.");
}

// A time slicing section takes precedence: the filters and counters in the same document are not
// turned into tables, and their getters return null.
TEST_F(CaseInfoFiles, TimeSlicingWinsAndWrongRoots) {
    VelkarisCaseInfoReaderKwistel r;
    std::vector<std::string> said = Said([&] {
        EXPECT_EQ(r.ImportCaseInfo(Xml(std::string("<timeSlicing type=\"2\"><time>0,10,5</time></timeSlicing>") +
                                       kCounters)),
                  0);
    });
    EXPECT_EQ(said.back(), "Message : VelkarisCaseInfoReaderKwistel >>  Found TimeSlicing. Using only this.");
    EXPECT_EQ(r._KwistelInfo, nullptr);
    EXPECT_EQ(r._KwistelCounter, nullptr);
    EXPECT_EQ(r.PutKwistelCounterInfo(), nullptr);
    // [0,5], [5,10] and [10,15]: the last window reaches past the end.
    EXPECT_EQ(r.PutNumOfCases(), 3u);
    // Slices are reported in the first number, the place of the filter cases, with no counter
    // cases beside them.
    EXPECT_EQ(r.PutNumOfEachCases(), std::make_pair(3u, 0u));
    std::vector<std::string> dump = Lines(Captured([&] { r.DumpCases(1); }));
    // One warning, one heading and three ranges make five lines. Only the warning comes from the
    // logger and carries a stamp, so it alone goes through AfterStamp.
    ASSERT_EQ(dump.size(), 5u);
    EXPECT_EQ(AfterStamp(dump[0]), "Warning : VelkarisCaseInfoReaderKwistel >>  No KwistelInfo");
    EXPECT_EQ(dump[1], "VelkarisCaseInfoReaderKwistel >> ====== TimeSlicing =====");
    EXPECT_EQ(dump[2], "VelkarisCaseInfoReaderKwistel >>   Range [sec]=0,5");

    const std::string wrong = "<?xml version=\"1.0\"?><other/>";
    // The constructor imports at once and cannot return a status, so the log is the only sign of
    // failure here. The counters message shows that analysis still went on after the root was
    // refused.
    said = Said([&] { VelkarisCaseInfoReaderKwistel bad(wrong); });
    EXPECT_EQ(said, (std::vector<std::string>{"Message : CaseInfoReaderBase > Read :" + wrong,
                                              "ERROR : CaseInfoReaderBase > Invalid file",
                                              "Message : VelkarisCaseInfoReaderKwistel >>  No XML tag (counters) "}));
}

TEST_F(CaseInfoFiles, Listings) {
    VelkarisCaseInfoReaderKwistel r;
    // Loading is wrapped in Said just to keep its messages out of the listing captured next.
    Said([&] { r.ImportCaseInfo(Xml(kFilters)); });
    std::vector<std::string> out = Lines(Captured([&] { r.DumpCases(1); }));
    const std::string t = "VelkarisCaseInfoReaderKwistel >> ";
    std::vector<std::string> expected = {t + "====== ConditionArray ======",
                                         t + "  ====== TriggerCondArray ========",
                                         t + "      Index=0, Trigger=0, Type=1, Conts=1,0,2,2,2,2,2,1,",
                                         t + "      Index=1, Trigger=1, Type=2, Conts=10,20,",
                                         t + "  ====== TriggerCondArray ========",
                                         t + "      Index=0, Trigger=18, Type=1, Conts=",
                                         t + "DumpCases(1)",
                                         t + "====== TimeArray ========",
                                         t + "  === TimeCondArray ===2",
                                         t + "    2,10,20,",
                                         t + "    2,30,40,",
                                         t + "  === TimeCondArray ===1",
                                         t + "    0,0,10,",
                                         t + "====== TofArray =====",
                                         t + "  ====== TofCondGroup ========",
                                         t + "  ====== TofCondGroup ========",
                                         t + "    TOF=0,400",
                                         t + "    TOF=800,1200"};
    // The listing goes section by section and not group by group: the triggers of both groups,
    // then their times, then their TOF ranges. A group without TOF ranges still prints its
    // heading, as the first one does.
    EXPECT_EQ(out, expected);
    // Case 2 lies inside the table but its slot is empty, whereas 9 below lies past the end; both
    // end in an error line and not in a crash.
    EXPECT_EQ(Said([&] { r.DumpCases(2); }),
              (std::vector<std::string>{"ERROR : VelkarisCaseInfoReaderKwistel >>  No KwistelInfo about CaseId=2"}));
    EXPECT_EQ(Said([&] { r.DumpCases2(9); }),
              (std::vector<std::string>{"ERROR : VelkarisCaseInfoReaderKwistel >>  No KwistelInfo"}));
    EXPECT_EQ(Lines(Captured([&] { r.DumpCases2(3); }))[0], "------[ VelkarisKwistelCondGroup::Dump() ]---");
    EXPECT_EQ(Said([&] { r.DumpKwistelCounter(); }),
              (std::vector<std::string>{"ERROR : VelkarisCaseInfoReaderKwistel >> Not KwistelCounter is loaded."}));

    // A second import appends the ambiguity parameters and keeps what the
    // new file does not name.
    Said([&] { r.ImportCaseInfo(Xml("<caseAmbiguity><value>1</value><params><tofrange>5</tofrange></params>"
                                    "</caseAmbiguity>")); });
    EXPECT_EQ(r._CaseAmbiguity, 1u);
    // The value was replaced but the parameters grew from two to three, so a reader used for an
    // unrelated file needs Initialize first.
    EXPECT_EQ(r._CaseAmbiguity_params, (std::vector<Double>{100, 200, 5}));
    EXPECT_EQ(r._InitialCase, 2u);
    ASSERT_NE(r._KwistelInfo, nullptr);
    r.Initialize();
    // Initialize drops the filter table and sets the initial case back to 0, neither of which the
    // second import did.
    EXPECT_EQ(r._KwistelInfo, nullptr);
    EXPECT_EQ(r._InitialCase, 0u);
}
