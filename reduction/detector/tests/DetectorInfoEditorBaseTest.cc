/*
 * Exercises DetectorInfoEditorBase from outside: reading detector XML from a file or from text,
 * editing and querying the section records, writing them out again, and building the reader table.
 * Documents are pieced together from the constant sections below, taken from kSampleXml, or
 * produced by an editor that Fill has loaded, so a test spells out little more than the part it
 * varies. Calls expected to log run inside Logged, and printed text is collected by Captured.
 * Several tests compare the complete log, so an additional message in the editor makes them fail.
 */
#include "reduction/detector/DetectorInfoEditorBase.hh"
#include "reduction/detector/DetectorInfoEditorNodrik.hh"
#include "reduction/detector/tests/DetectorTestSupport.hh"

#include <sys/stat.h>

using namespace detector_test;

namespace {

typedef std::vector<std::string> Strings;

// Leaves the root element open, so a document begun with it has to end in kTail. The leading XML
// declaration matters: Read takes text without one as a file path.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?><detectorInfo inst=\"XUR\">";
// Read succeeds on this section with kPosi and kBank and no tfp at all; it fails when TypicalL2,
// the positions or the banks are left out.
const std::string kInst =
    "<instrumentInfo><L1>18000</L1><samplePosition>0,0,0</samplePosition><TypicalL2>4000</TypicalL2>"
    "<TypicalDS>25.4</TypicalDS></instrumentInfo>";
const std::string kPosi = "<positionInfo n=\"1\"><position detId=\"0\" numAxis=\"1\">1,2,3</position></positionInfo>";
const std::string kBank = "<bankInfo n=\"1\"><bank bankId=\"0\" name=\"b\">0</bank></bankInfo>";
const std::string kTail = "</detectorInfo>";

// An editor holding one entry of every section.
void Fill(DetectorInfoEditorBase& ed) {
    // Version and Update are left alone, so the expected text below carries the editor's own
    // defaults, version 1.5 and an empty update.
    ed.InstCode = "XUR";
    ed.SetInstInfoL1(18000.0);
    ed.SetInstInfoSamplePosition(1.0, 2.0, 3.0);
    ed.SetInstInfoTypicalL2(4000.0);
    ed.SetInstInfoTypicalDS(25.4);
    ed.SetTfpInfo(1, 1.5, 2.5);
    ed.SetTfpCalcParamsPsdRef(4000.0, 90.0);
    ed.SetPositionInfo(2, 1, {1.0, 2.0});
    ed.SetBankInfo(1, "b", "2");
}

// The n attributes count written entries, not list lengths: pixel 1 needs a list of two pairs, yet
// n is 1. The i of the pair equals its pixel id, while positions and banks number what is written
// from 0, so detector 2 has i=0.
const std::string kFilledIndented =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<detectorInfo inst=\"XUR\" version=\"1.5\" update=\"\">\n"
    "    <instrumentInfo>\n"
    "        <L1>18000.000000</L1>\n"
    "        <samplePosition>1.000000,2.000000,3.000000</samplePosition>\n"
    "        <TypicalL2>4000.000000</TypicalL2>\n"
    "        <TypicalDS>25.400000</TypicalDS>\n"
    "    </instrumentInfo>\n"
    "    <tfp n=\"1\">\n"
    "        <param pixId=\"1\" i=\"1\">1.500000,2.500000</param>\n"
    "    </tfp>\n"
    "    <tfpCalcParams>\n"
    "        <psd>\n"
    "            <reference>\n"
    "                <L2>4000.000000</L2>\n"
    "                <theta>90.000000</theta>\n"
    "            </reference>\n"
    "        </psd>\n"
    "    </tfpCalcParams>\n"
    "    <positionInfo n=\"1\">\n"
    "        <position detId=\"2\" i=\"0\" numAxis=\"1\">1.000000,2.000000</position>\n"
    "    </positionInfo>\n"
    "    <bankInfo n=\"1\">\n"
    "        <bank bankId=\"1\" i=\"0\" name=\"b\">2</bank>\n"
    "    </bankInfo>\n"
    "</detectorInfo>\n";

class DetectorInfoEditorBaseTest : public DetectorTest {};

TEST_F(DetectorInfoEditorBaseTest, ReadsEverySectionOfAFile) {
    const std::string path = Path("det.xml");
    WriteText(path, kSampleXml);
    DetectorInfoEditorBase ed;
    ASSERT_TRUE(ed.Read(path));
    EXPECT_TRUE(ed._Status);
    EXPECT_EQ(ed._detectorFilePath, path);
    EXPECT_EQ(ed.InstCode, "XUR");
    EXPECT_EQ(ed.Version, "1.5");
    EXPECT_EQ(ed.Update, "2024-01-01");
    EXPECT_EQ(ed.PutInstL1(), 18000.0);
    EXPECT_EQ(ed.PutInstSamplePosition(), std::vector<Double>({1.0, 2.0, 3.0}));
    EXPECT_EQ(ed.PutInstTypicalL2(), 4000.0);
    EXPECT_EQ(ed.PutInstTypicalDS(), 25.4);
    EXPECT_EQ(ed.PutTfpInfo(1), std::vector<Double>({1.5, 2.5}));
    // Pixel 2 lies inside the list but has no parameters, so it answers (0, 0); pixel 4 lies past
    // the end and answers an empty vector. Callers can tell the two apart by size.
    EXPECT_EQ(ed.PutTfpInfo(2), std::vector<Double>({0.0, 0.0}));
    EXPECT_EQ(ed.PutTfpInfo(3), std::vector<Double>({3.5, 4.5}));
    EXPECT_TRUE(ed.PutTfpInfo(4).empty());
    // Without a reference in the document the pointer stays null instead of pointing at a zeroed
    // record, and it is this null that later makes the reader table use the pairs.
    EXPECT_EQ(ed.TfpCalcParams, nullptr);
    EXPECT_EQ(ed.PutPositionInfoDetIdList(), std::vector<UInt4>({0, 1, 3}));
    EXPECT_EQ(ed.PutPositionInfoNumAxis(3), 2u);
    EXPECT_EQ(ed.PutPositionInfoParams(1), std::vector<Double>({4000, 0, 0, 0, 1000, 0, 500}));
    // The id list skips bank 1, which has no contents, while the name list keeps an element for
    // it. That way a name's index is still its bank id: "area" is at index 2.
    EXPECT_EQ(ed.PutBankIdList(), std::vector<Int4>({0, 2}));
    EXPECT_EQ(ed.PutBankName(), Strings({"front", "", "area"}));
    EXPECT_EQ(ed.PutDetIdInBank(0), std::vector<Int4>({0, 1}));

    // The same text read as XML leaves no file path behind.
    DetectorInfoEditorBase fromText;
    ASSERT_TRUE(fromText.Read(kSampleXml));
    EXPECT_EQ(fromText._detectorFilePath, "");
    EXPECT_EQ(fromText.PutPositionInfoDetIdList(), std::vector<UInt4>({0, 1, 3}));
}

TEST_F(DetectorInfoEditorBaseTest, WritesTheDocumentInTheFileLayout) {
    DetectorInfoEditorBase ed;
    Fill(ed);
    const std::string path = Path("out.xml");
    ASSERT_TRUE(ed.Write(path));
    // The file and the indented text are held to one constant, so a change of layout has to reach
    // both Write and OutXml.
    EXPECT_EQ(ReadText(path), kFilledIndented);
    EXPECT_EQ(ed.OutXml(true), kFilledIndented);
    // Unindented is the default: no line break between elements.
    const std::string flat = ed.OutXml();
    EXPECT_EQ(flat, ed.OutXml(false));
    EXPECT_NE(flat.find("<detectorInfo inst=\"XUR\" version=\"1.5\" update=\"\"><instrumentInfo><L1>"), std::string::npos)
        << flat;
    // Writing changes no record.
    EXPECT_EQ(ed.PutTfpInfo(1), std::vector<Double>({1.5, 2.5}));
}

TEST_F(DetectorInfoEditorBaseTest, NumbersAreWrittenAndReadAsStringToolsDoes) {
    // Many of these sit at a rounding edge of the sixth decimal, such as 0.0000005 and 9.9999995,
    // or vanish in it, such as 1e-7; others have far more digits than an integer type holds. The
    // expected text comes from StringTools, so the editor must agree with it digit for digit,
    // including the sign of zero.
    const std::vector<Double> values = {0.0, -0.0, 0.5, -1.25, 0.0000005, 0.0000015, 0.0000025, 1e-7, -1e-7,
                                        123456.7890125, 2.5e-6, 1e20, -3.5e15, 1e300, 4000.0000004999,
                                        0.1 + 0.2, 1.0 / 3.0, 2.0 / 3.0, 9.9999995, 9.9999994999};
    StringTools st;
    std::string expected;
    for (size_t i = 0; i < values.size(); ++i) expected += (i == 0 ? "" : ",") + st.DoubleToString(values[i]);
    DetectorInfoEditorBase ed;
    ed.SetPositionInfo(5, 1, values);
    const std::string text = ed.OutXml();
    EXPECT_NE(text.find("<position detId=\"5\" i=\"0\" numAxis=\"1\">" + expected + "</position>"),
              std::string::npos)
        << text;
    // Reading splits as SplitString does: blanks anywhere go, empty pieces drop.
    DetectorInfoEditorBase back;
    ASSERT_TRUE(back.Read(kHead + kInst +
                          "<positionInfo><position detId=\"0\" numAxis=\"1\">1 .5, ,-2e3,,abc, 7x,0x10,</position>"
                          "</positionInfo>" + kBank + kTail));
    // Pieces that are not clean numbers still count: "abc" gives 0, "7x" stops at the x and gives
    // 7, and "0x10" is read as hexadecimal 16. With the empty pieces dropped, five values remain.
    EXPECT_EQ(back.PutPositionInfoParams(0), std::vector<Double>({1.5, -2000.0, 0.0, 7.0, 16.0}));
}

TEST_F(DetectorInfoEditorBaseTest, WriteThenReadGivesTheSameRecordsRoundedToSixDecimals) {
    DetectorInfoEditorBase ed;
    Fill(ed);
    // The seventh decimal is a 7, so the value is written as 0.123457 and comes back changed; -2.0
    // survives exactly.
    ed.SetTfpInfo(4, 0.1234567, -2.0);
    ed.SetTfpInfo(6, 0.0, 0.0);             // no parameters: not written
    ed.SetPositionInfo(5, 2, {});           // no position: not written
    ed.SetBankInfo(3, "", "7-9");           // empty name: written empty
    ed.SetBankInfo(4, "nothing", "");       // no contents: not written
    const std::string path = Path("rt.xml");
    ASSERT_TRUE(ed.Write(path));
    DetectorInfoEditorBase back;
    ASSERT_TRUE(back.Read(path));
    EXPECT_EQ(back.InstCode, "XUR");
    EXPECT_EQ(back.PutInstSamplePosition(), std::vector<Double>({1.0, 2.0, 3.0}));
    EXPECT_EQ(back.PutTfpInfo(4), std::vector<Double>({0.123457, -2.0}));
    // List lengths are not preserved by a round trip. Pixel 6 was not written, so the highest id
    // read is 4 and the list has 5 elements instead of 7.
    EXPECT_EQ(back.TfpInfo->TfpList.size(), 5u);
    EXPECT_EQ(back.TfpCalcParams->Psd_ref_L2, 4000.0);
    EXPECT_EQ(back.TfpCalcParams->Psd_ref_Theta, 90.0);
    EXPECT_EQ(back.PutPositionInfoDetIdList(), std::vector<UInt4>({2}));
    // Likewise the empty detector 5 is gone, and the list ends at detector 2.
    EXPECT_EQ(back.PosiInfo->position_list.size(), 3u);
    EXPECT_EQ(back.PutBankIdList(), std::vector<Int4>({1, 3}));
    EXPECT_EQ(back.PutBankInfo(3), Strings({"", "7-9"}));
    // Bank 3 is the highest one read, giving names for ids 0 to 3; bank 4 had a name but no
    // contents and is lost with it.
    EXPECT_EQ(back.PutBankName().size(), 4u);
}

// One row of the table below. The ok flag is expected both as the result of Read and as _Status;
// lastError is compared when ok is false.
struct ReadCase {
    const char* name;
    std::string arg;  // XML text; a file when it does not begin with "<?xml"
    bool ok;
    std::string lastError;  // after "ERROR : DetectorInfoEditorBase::"
};

TEST_F(DetectorInfoEditorBaseTest, ReadReportsTheFirstSectionThatFails) {
    const ReadCase cases[] = {
        {"complete without tfp", kHead + kInst + kPosi + kBank + kTail, true, ""},
        {"missing file", "/nonexistent/det.xml", false, "Read >> failed to open file = /nonexistent/det.xml"},
        {"root element without declaration", "<detectorInfo/>", false, "Read >> failed to open file = <detectorInfo/>"},
        {"broken text", "<?xml version=\"1.0\"?><detectorInfo>", false, "Read >> failed to read the given string."},
        {"no root", "<?xml version=\"1.0\"?><other/>", false, "Read >> failed to read the given string."},
        {"root and instrument only", kHead + kInst + kTail, false, "Read >> failed to read the given string."},
        {"TypicalL2 missing", kHead + "<instrumentInfo><L1>1</L1><TypicalDS>1</TypicalDS></instrumentInfo>" + kPosi + kBank + kTail,
         false, "Read >> failed to read the given string."},
        {"no bank", kHead + kInst + kPosi + kTail, false, "Read >> failed to read the given string."},
    };
    // A failing section logs its own message before Read's general one, so these rows check the
    // front of the log and lastError its back. With both positions and banks absent the first
    // complaint is about the positions, which fixes the order in which sections are read.
    const std::pair<const char*, const char*> firstError[] = {
        {"no root", "Read >> failed to import InstInfo "},
        {"root and instrument only", "Read >> failed to import PosiInfo "},
        {"TypicalL2 missing", "Read >> failed to import InstInfo "},
        {"no bank", "Read >> failed to import BankInfo "},
    };
    for (const ReadCase& c : cases) {
        DetectorInfoEditorBase ed;
        bool ok = false;
        std::vector<std::string> log = Logged([&] { ok = ed.Read(c.arg); });
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(ed._Status, c.ok) << c.name;
        if (c.ok) {
            // A successful read has to be silent, even though the optional tfp section is absent.
            EXPECT_TRUE(log.empty()) << c.name;
            continue;
        }
        // Stops the test here if nothing was logged, since back() and front() on an empty vector
        // are undefined.
        ASSERT_FALSE(log.empty()) << c.name;
        EXPECT_EQ(log.back(), "ERROR : DetectorInfoEditorBase::" + c.lastError) << c.name;
        for (const auto& fe : firstError) {
            // Rows are joined by the text of the name, so renaming a case means renaming it here
            // as well, or its first message goes unchecked.
            if (std::string(fe.first) == c.name) {
                EXPECT_EQ(log.front(), std::string("ERROR : DetectorInfoEditorBase::") + fe.second) << c.name;
            }
        }
        // The path is recorded for a successful read from a file, not for an attempted one.
        EXPECT_EQ(ed._detectorFilePath, "") << c.name;
    }
}

TEST_F(DetectorInfoEditorBaseTest, SectionsOfAFailedOrPartialReadKeepEarlierRecords) {
    DetectorInfoEditorBase ed;
    ASSERT_TRUE(ed.Read(kSampleXml));
    // The sample and the next document both say XUR, so without this change the check at the end
    // could not show that the second read had set the code.
    ed.InstCode = "OLD";
    // A second file without tfp keeps the time-focusing pairs of the first.
    ASSERT_TRUE(ed.Read(kHead + kInst + kPosi + kBank + kTail));
    EXPECT_EQ(ed.PutTfpInfo(3), std::vector<Double>({3.5, 4.5}));
    // A section that is present replaces its record as a whole: detectors 1 and 3 of the sample
    // are gone, not merged with the new detector 0.
    EXPECT_EQ(ed.PutPositionInfoDetIdList(), std::vector<UInt4>({0}));
    // A file that cannot be opened touches neither records nor codes.
    Logged([&] { EXPECT_FALSE(ed.Read("/nonexistent.xml")); });
    EXPECT_EQ(ed.InstCode, "XUR");
    EXPECT_EQ(ed.PutPositionInfoDetIdList(), std::vector<UInt4>({0}));
}

TEST_F(DetectorInfoEditorBaseTest, TfpCalcParamsWithoutReferenceLeaveNoRecord) {
    DetectorInfoEditorBase ed;
    // An empty tfpCalcParams element is no failure; Read succeeds and simply creates no record.
    // The same editor then reads a complete one, which does.
    ASSERT_TRUE(ed.Read(kHead + kInst + "<tfpCalcParams/>" + kPosi + kBank + kTail));
    EXPECT_EQ(ed.TfpCalcParams, nullptr);
    ASSERT_TRUE(ed.Read(kHead + kInst +
                        "<tfpCalcParams><psd><reference><L2>3000</L2><theta>45</theta></reference></psd></tfpCalcParams>" +
                        kPosi + kBank + kTail));
    ASSERT_NE(ed.TfpCalcParams, nullptr);
    EXPECT_EQ(ed.TfpCalcParams->Psd_ref_L2, 3000.0);
    EXPECT_EQ(ed.TfpCalcParams->Psd_ref_Theta, 45.0);
}

TEST_F(DetectorInfoEditorBaseTest, ListEntriesFollowTheFileRules) {
    DetectorInfoEditorBase ed;
    // Repeated ids are recognised by their attribute text before conversion. For pixel 5, "5"
    // supplies 1,1; "05" is a different text that converts to the same id, so its 2,2 overwrites
    // the pair; the second "5" is a repeat and its 3,3 is ignored.
    const std::string doc = kHead + kInst +
                            "<tfp><param pixId=\"2\">1,2</param><param pixId=\"2\">5,6</param>"
                            "<param pixId=\"3\">1,2,3</param><param>7,8</param>"
                            "<param pixId=\"5\">1,1</param><param pixId=\"05\">2,2</param><param pixId=\"5\">3,3</param></tfp>"
                            "<positionInfo><position detId=\"4\" numAxis=\"2\"></position>"
                            "<position detId=\"1\" numAxis=\"1\">1,2</position>"
                            "<position detId=\"1\" numAxis=\"2\">9,9</position></positionInfo>"
                            "<bankInfo><bank bankId=\"1\">5</bank></bankInfo>" +
                            kTail;
    ASSERT_TRUE(ed.Read(doc));
    // The first element of an id supplies its values; a pair needs two values.
    EXPECT_EQ(ed.PutTfpInfo(2), std::vector<Double>({1.0, 2.0}));
    // Another text of the same id is an element of its own; it comes later.
    EXPECT_EQ(ed.PutTfpInfo(5), std::vector<Double>({2.0, 2.0}));
    // The highest id, 5, sets the length; the gaps below it are filled.
    EXPECT_EQ(ed.TfpInfo->TfpList.size(), 6u);
    EXPECT_EQ(ed.PutPositionInfoParams(1), std::vector<Double>({1.0, 2.0}));
    // The axis count comes from the same first element as the parameters, hence 1 and not the 2 of
    // the repeated detector 1.
    EXPECT_EQ(ed.PutPositionInfoNumAxis(1), 1u);
    // An empty position still counts as read.
    EXPECT_EQ(ed.PutPositionInfoNumAxis(4), 2u);
    EXPECT_TRUE(ed.PutPositionInfoParams(4).empty());
    // A bank without name reads with an empty one.
    EXPECT_EQ(ed.PutBankInfo(1), Strings({"", "5"}));
}

TEST_F(DetectorInfoEditorBaseTest, IdsBeyondTheBoundAreRefused) {
    DetectorInfoEditorBase ed;
    // Five elements have ids outside 0 to 10000000, but four messages are expected: the second
    // "-1" repeats an id text already refused and is not reported again. 4000000000 would fit a
    // UInt4, so it is the bound that refuses it, not the type.
    const std::string doc = kHead + kInst +
                            "<tfp><param pixId=\"4000000000\">1,2</param><param pixId=\"-1\">1,2</param>"
                            "<param pixId=\"-1\">3,4</param></tfp>"
                            "<positionInfo><position detId=\"10000001\" numAxis=\"1\">1</position>"
                            "<position detId=\"9\" numAxis=\"1\">1</position></positionInfo>"
                            "<bankInfo><bank bankId=\"-3\">5</bank><bank bankId=\"0\">1</bank></bankInfo>" +
                            kTail;
    bool ok = false;
    std::vector<std::string> log = Logged([&] { ok = ed.Read(doc); });
    EXPECT_TRUE(ok);
    // The tfp section had nothing but refused ids, which leaves an empty record and does not fail
    // the read. Positions are stricter, as the second document shows.
    EXPECT_TRUE(ed.TfpInfo->TfpList.empty());
    EXPECT_EQ(ed.PutPositionInfoDetIdList(), std::vector<UInt4>({9}));
    EXPECT_EQ(ed.PutBankIdList(), std::vector<Int4>({0}));
    EXPECT_EQ(log, Strings({
        "ERROR : DetectorInfoEditorBase::ImportTfpInfo >> pixId out of range (0 to 10000000) : 4000000000",
        "ERROR : DetectorInfoEditorBase::ImportTfpInfo >> pixId out of range (0 to 10000000) : -1",
        "ERROR : DetectorInfoEditorBase::ImportPosiInfo >> detId out of range (0 to 10000000) : 10000001",
        "ERROR : DetectorInfoEditorBase::ImportBankInfo >> bankId out of range (0 to 10000000) : -3",
    }));
    // A section of refused ids only has nothing usable.
    DetectorInfoEditorBase bad;
    Logged([&] {
        EXPECT_FALSE(bad.Read(kHead + kInst + "<positionInfo><position detId=\"-1\">1</position></positionInfo>" + kBank +
                              kTail));
    });
    EXPECT_EQ(bad.PosiInfo, nullptr);
    // Editing calls are bounded the same way.
    Logged([&] {
        EXPECT_FALSE(bad.SetTfpInfo(10000001u, 1.0, 1.0));
        EXPECT_FALSE(bad.SetPositionInfo(4000000000u, 1, {1.0}));
        EXPECT_FALSE(bad.SetBankInfo(10000001u, "x", "1"));
    });
    // A refused edit creates no record where there was none. For banks the null also shows that
    // the failed read stopped at the positions, because that document did contain a valid bank
    // section.
    EXPECT_EQ(bad.TfpInfo, nullptr);
    EXPECT_EQ(bad.BankInfo, nullptr);
}

TEST_F(DetectorInfoEditorBaseTest, InvalidSamplePositionIsReportedButReadOn) {
    DetectorInfoEditorBase ed;
    const std::string doc = kHead +
                            "<instrumentInfo><L1>1</L1><samplePosition>1,2</samplePosition><TypicalL2>1</TypicalL2>"
                            "<TypicalDS>1</TypicalDS></instrumentInfo>" +
                            kPosi + kBank + kTail;
    // Two coordinates instead of three are logged but tolerated, unlike a missing TypicalL2; the
    // position keeps its zeros and the sections after it are still read.
    bool ok = false;
    std::vector<std::string> log = Logged([&] { ok = ed.Read(doc); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(log, Strings({"ERROR : DetectorInfoEditorBase::ImportInstInfo >> invalid sample position : 1,2"}));
    EXPECT_EQ(ed.PutInstSamplePosition(), std::vector<Double>({0.0, 0.0, 0.0}));
}

TEST_F(DetectorInfoEditorBaseTest, EmptySectionsAreWrittenWithCountZeroAndFailOnReading) {
    DetectorInfoEditorBase ed;
    Fill(ed);
    ed.SetPositionInfo(0, 1, {});
    ed.DeletePositionInfo(2);
    // Detector 2 was the one entry with parameters. Deleting it empties the record but does not
    // remove it, and an existing record is written even with nothing in it.
    ASSERT_NE(ed.PosiInfo, nullptr);
    const std::string text = ed.OutXml();
    EXPECT_NE(text.find("<positionInfo n=\"0\"/>"), std::string::npos) << text;
    DetectorInfoEditorBase back;
    std::vector<std::string> log = Logged([&] { EXPECT_FALSE(back.Read(text)); });
    // Searches the log instead of comparing all of it, because Read adds its general message after
    // the one for the section.
    EXPECT_TRUE(HasLine(log, "ERROR : DetectorInfoEditorBase::Read >> failed to import PosiInfo "));
}

// Write makes the file from the records; it must hold the very bytes the
// store saves of the document OutXml builds, whatever the records hold.
TEST_F(DetectorInfoEditorBaseTest, WrittenFilesAreTheSavedDocument) {
    const struct {
        const char* name;
        std::function<void(DetectorInfoEditorBase&)> fill;
    } cases[] = {
        {"nothing", [](DetectorInfoEditorBase&) {}},
        {"every section", [](DetectorInfoEditorBase& ed) { Fill(ed); }},
        {"sections without entries",
         [](DetectorInfoEditorBase& ed) {
             // These three calls create records whose entries count as absent: a (0, 0) pair, an
             // empty parameter list and a bank without contents. The sections exist, but have
             // nothing to list.
             ed.SetTfpInfo(3, 0.0, 0.0);
             ed.SetPositionInfo(2, 1, {});
             ed.SetBankInfo(1, "named", "");
         }},
        {"markup and blanks in texts",
         [](DetectorInfoEditorBase& ed) {
             // The characters that XML reserves have to be escaped identically on both routes, in
             // attributes and in element text. The blanks-only and blank-edged values check that
             // neither route trims what the other keeps.
             ed.InstCode = "a&b<c>\"d'e";
             ed.Version = "   ";
             ed.Update = " 2024 ";
             ed.SetBankInfo(0, "x & y", "1, 2-3");
             ed.SetBankInfo(2, "", "  ");
             ed.SetBankInfo(4, " ", "<4>");
         }},
        {"reference only", [](DetectorInfoEditorBase& ed) { ed.SetTfpCalcParamsPsdRef(-1.0, 1e300); }},
        {"numbers",
         [](DetectorInfoEditorBase& ed) {
             // Negative zero, values near or below the sixth decimal and very large ones, where
             // two number formatters would be most likely to differ.
             ed.SetInstInfoL1(-0.0);
             ed.SetTfpInfo(0, 1e-7, -2.5e-6);
             ed.SetPositionInfo(7, 2, {1e20, -3.5e15, 0.1 + 0.2, 9.9999995});
         }},
    };
    for (const auto& c : cases) {
        DetectorInfoEditorBase ed;
        c.fill(ed);
        // The cases share one file name, so Write also has to replace what is there; bytes left
        // over from a longer earlier file would break the comparison.
        const std::string path = Path("written.xml");
        ASSERT_TRUE(ed.Write(path)) << c.name;
        EXPECT_EQ(ReadText(path), ed.OutXml(true)) << c.name;
    }
    // The tube and area-detector editors write the same way.
    DetectorInfoEditorNodrik tubes(kSampleXml);
    ASSERT_TRUE(tubes.Write(Path("tubes.xml")));
    EXPECT_EQ(ReadText(Path("tubes.xml")), tubes.OutXml(true));
    // What the blanks-only texts and the entities read back as.
    DetectorInfoEditorBase ed;
    // Index 3 is the case with markup and blanks. A case inserted before it shifts this number.
    cases[3].fill(ed);
    ASSERT_TRUE(ed.Write(Path("markup.xml")));
    BoostXmlParser xml;
    xml.SetQuiet(true);
    // Reads the file with BoostXmlParser instead of the editor, so the checks show what the file
    // itself holds. In the paths, "bank,bankId=4" selects the bank by attribute value, and its
    // name must return as one blank, not trimmed away.
    ASSERT_TRUE(xml.Load("K", Path("markup.xml")));
    EXPECT_EQ(xml.PutContent("K", "/detectorInfo", "inst"), "a&b<c>\"d'e");
    EXPECT_EQ(xml.PutContent("K", "/detectorInfo/bankInfo/bank,bankId=4", "name"), " ");
    EXPECT_EQ(xml.PutContent("K", "/detectorInfo/bankInfo/bank,bankId=4", ""), "<4>");
}

TEST_F(DetectorInfoEditorBaseTest, WriteReportsAFileThatCannotBeMade) {
    DetectorInfoEditorBase ed;
    Fill(ed);
    // Starts as true, so the check below passes only if Write really returned false.
    bool ok = true;
    // Neither folder in this path exists, and Write is expected to report that instead of creating
    // them.
    std::vector<std::string> log = Logged([&] { ok = ed.Write(dir + "/missing/folder/out.xml"); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(log, Strings({"ERROR : DetectorInfoEditorBase::Write >> failed to save file = " + dir +
                            "/missing/folder/out.xml"}));
}

// The letters "all" anywhere in the text, in upper or lower case, give 1, which is why "install"
// counts. A hyphen gives 2 for a range, and a plain list or empty text gives 0.
TEST_F(DetectorInfoEditorBaseTest, CheckMultiContInfoClassifiesContents) {
    const std::pair<const char*, Int4> cases[] = {
        {"All", 1}, {"1,ALL", 1}, {"install", 1}, {"1-10", 2}, {"1,2,3", 0}, {"", 0},
    };
    DetectorInfoEditorBase ed;
    for (const auto& c : cases) EXPECT_EQ(ed.CheckMultiContInfo(c.first), c.second) << c.first;
}

// ---- editing, questions, reader tables ---------------------------------------------

TEST_F(DetectorInfoEditorBaseTest, QuestionsAnswerAbsentRecordsWithTheirDefaults) {
    DetectorInfoEditorBase ed;
    // The whole block runs under Logged because asking about an absent record must also be silent.
    // Lengths answer -1, which a stored length of 0 cannot be mistaken for.
    std::vector<std::string> log = Logged([&] {
        EXPECT_EQ(ed.PutInstL1(), -1.0);
        EXPECT_EQ(ed.PutInstTypicalL2(), -1.0);
        EXPECT_EQ(ed.PutInstTypicalDS(), -1.0);
        EXPECT_TRUE(ed.PutInstSamplePosition().empty());
        EXPECT_TRUE(ed.PutTfpInfo(0).empty());
        EXPECT_EQ(ed.PutPositionInfoNumAxis(0), 0u);
        EXPECT_TRUE(ed.PutPositionInfoParams(0).empty());
        EXPECT_TRUE(ed.PutPositionInfoDetIdList().empty());
        EXPECT_TRUE(ed.PutBankIdList().empty());
        EXPECT_TRUE(ed.PutBankName().empty());
        EXPECT_TRUE(ed.PutBankInfo(0).empty());
        EXPECT_TRUE(ed.PutDetIdInBank(0).empty());
        EXPECT_EQ(ed.PutTfp(), nullptr);
        // The second argument is the answer for something that is not there: true makes deleting
        // an absent entry count as success, and leaving it out gives false.
        EXPECT_TRUE(ed.DeleteTfpInfo(0, true));
        EXPECT_FALSE(ed.DeleteTfpInfo(0));
        EXPECT_TRUE(ed.DeletePositionInfo(0, true));
        EXPECT_FALSE(ed.DeletePositionInfo(std::vector<UInt4>{0}));
        EXPECT_FALSE(ed.DeleteBankInfo(0));
    });
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(ed.Version, "1.5");
}

TEST_F(DetectorInfoEditorBaseTest, TypicalValuesAreCheckedAndTypicalL2Derived) {
    DetectorInfoEditorBase ed;
    EXPECT_FALSE(ed.SetInstInfoTypicalL2(0.0));
    // The refused value still leaves an (all zero) instrument record behind.
    EXPECT_EQ(ed.PutInstL1(), 0.0);
    EXPECT_EQ(ed.PutInstTypicalL2(), 0.0);
    // Typical values have to be above zero; a refused one leaves the setter usable, as the next
    // call shows.
    EXPECT_FALSE(ed.SetInstInfoTypicalDS(-1.0));
    EXPECT_TRUE(ed.SetInstInfoTypicalDS(2.0));
    EXPECT_EQ(ed.PutInstTypicalDS(), 2.0);
    // Detector 0 has no parameters: the first that has them gives the length.
    ed.SetPositionInfo(2, 1, {3.0, 4.0, 0.0, 9.0});
    // The stored value is still 0, so the length is derived from the first three parameters: the
    // root of 3*3 + 4*4 + 0*0 is 5. The fourth parameter, 9, plays no part.
    EXPECT_EQ(ed.PutInstTypicalL2(), 5.0);
    // Detector 1 comes before detector 2 in the list and so takes over as the source of the
    // derived length.
    ed.SetPositionInfo(1, 1, {6.0});
    EXPECT_EQ(ed.PutInstTypicalL2(), 6.0);  // missing coordinates count as 0
    EXPECT_TRUE(ed.SetInstInfoTypicalL2(7.0));
    // A positive stored value takes precedence over the positions.
    EXPECT_EQ(ed.PutInstTypicalL2(), 7.0);
}

TEST_F(DetectorInfoEditorBaseTest, BanksExpandToDetectorIds) {
    // Ids come out in written order with duplicates kept, so 5 appears twice in the first case. A
    // descending range gives nothing, a leading hyphen is a sign, an open range gives its start,
    // and of "2-3-9" the first two numbers form the range.
    const std::pair<const char*, std::vector<Int4> > cases[] = {
        {"1,3-5,5", {1, 3, 4, 5, 5}},
        {"7-4", {}},
        {"-2", {-2}},
        {"8-", {8}},
        {"2-3-9", {2, 3}},
        {" 1 , 2 ", {1, 2}},
        {"0-20000000", {}},  // beyond the id bound: refused with an error
    };
    for (const auto& c : cases) {
        DetectorInfoEditorBase ed;
        ed.SetBankInfo(0, "b", c.first);
        std::vector<Int4> ids;
        // Logged is here to absorb the error of the out-of-range case; its lines are not compared.
        Logged([&] { ids = ed.PutDetIdInBank(0); });
        EXPECT_EQ(ids, c.second) << c.first;
    }
    DetectorInfoEditorBase ed;
    ed.SetBankInfo(0, "front", "1-2");
    ed.SetBankInfo(1, "named only", "");
    ed.SetBankInfo(2, "back", "7");
    EXPECT_EQ(ed.PutBankIdList(), std::vector<Int4>({0, 2}));
    EXPECT_EQ(ed.PutBankName(), Strings({"front", "named only", "back"}));
    EXPECT_EQ(ed.PutDetIdInBank(std::string("back")), std::vector<Int4>({7}));
    // A bank without contents, an unknown name and an id past the end all answer with an empty
    // list, so the result does not tell them apart.
    EXPECT_TRUE(ed.PutDetIdInBank(std::string("named only")).empty());
    EXPECT_TRUE(ed.PutDetIdInBank(std::string("none")).empty());
    EXPECT_TRUE(ed.PutDetIdInBank(5).empty());
}

TEST_F(DetectorInfoEditorBaseTest, TfpListEditing) {
    DetectorInfoEditorBase ed;
    // Empty lists are a successful no-op that creates no record, while lists of unequal length are
    // refused before anything is stored.
    EXPECT_TRUE(ed.SetTfpInfo(std::vector<UInt4>(), std::vector<Double>(), std::vector<Double>()));
    EXPECT_EQ(ed.TfpInfo, nullptr);
    EXPECT_FALSE(ed.SetTfpInfo(std::vector<UInt4>{1, 2}, std::vector<Double>{1, 2}, std::vector<Double>{1}));
    EXPECT_EQ(ed.TfpInfo, nullptr);
    std::vector<UInt4> ids;
    for (UInt4 i = 0; i < 10; ++i) ids.push_back(i);
    ASSERT_TRUE(ed.SetTfpInfo(ids, std::vector<Double>(10, 1.0), std::vector<Double>(10, 2.0)));
    std::vector<std::string> log =
        Logged([&] { EXPECT_FALSE(ed.DeleteTfpInfo(std::vector<UInt4>{1, 99, 2})); });
    EXPECT_EQ(log, Strings({"ERROR : DetectorInfoEditorBase::DeleteTfpInfo >> No such pixId 99"}));
    EXPECT_EQ(ed.PutTfpInfo(1), std::vector<Double>({0.0, 0.0}));
    EXPECT_EQ(ed.PutTfpInfo(2), std::vector<Double>({1.0, 2.0}));
    // With the flag set, the unknown 99 is passed over and the call succeeds.
    EXPECT_TRUE(ed.DeleteTfpInfo(std::vector<UInt4>{2, 99}, true));
    EXPECT_EQ(ed.PutTfpInfo(2), std::vector<Double>({0.0, 0.0}));
    EXPECT_TRUE(ed.DeleteTfpInfo(std::vector<UInt4>()));
    EXPECT_TRUE(ed.DeleteTfpInfo(3));
    // Ids 0 to 9 were set, so 10 is the first one past the end.
    EXPECT_FALSE(ed.DeleteTfpInfo(10));
}

TEST_F(DetectorInfoEditorBaseTest, PositionDeletionByList) {
    DetectorInfoEditorBase ed;
    for (UInt4 d = 0; d < 4; ++d) ed.SetPositionInfo(d, 1, {Double(d) + 1.0});
    // The highest id shortens the lists.
    EXPECT_TRUE(ed.DeletePositionInfo(3));
    EXPECT_EQ(ed.PutPositionInfoNumAxis(3), 0u);
    EXPECT_EQ(ed.PutPositionInfoDetIdList(), std::vector<UInt4>({0, 1, 2}));
    // As with pixels, the call stops at the unknown id: 1 is deleted, 7 fails and 0 keeps its
    // position.
    std::vector<std::string> log = Logged([&] { EXPECT_FALSE(ed.DeletePositionInfo(std::vector<UInt4>{1, 7, 0})); });
    EXPECT_EQ(log, Strings({"ERROR : DetectorInfoEditorBase::DeletePositionInfo >> No such detId =7"}));
    EXPECT_EQ(ed.PutPositionInfoDetIdList(), std::vector<UInt4>({0, 2}));
    // Deleting 2 trims 1 as well; asking for 1 afterwards is no error.
    EXPECT_TRUE(ed.DeletePositionInfo(std::vector<UInt4>{2, 1}));
    EXPECT_EQ(ed.PutPositionInfoDetIdList(), std::vector<UInt4>({0}));
    // After detector 1 was emptied the list still had three elements, because 2 held parameters.
    // Removing 2 lets both trailing entries go.
    EXPECT_EQ(ed.PosiInfo->position_list.size(), 1u);
    EXPECT_TRUE(ed.DeletePositionInfo(std::vector<UInt4>()));
    EXPECT_TRUE(ed.DeletePositionInfo(std::vector<UInt4>{9}, true));
}

TEST_F(DetectorInfoEditorBaseTest, ClearAndReaderTables) {
    DetectorInfoEditorBase ed;
    Fill(ed);
    // Extends the pair list to pixels 0 to 3, which gives the four rows expected once the
    // reference is cleared. Until then the reference takes precedence and the pairs are not used.
    ed.SetTfpInfo(3, 5.0, 6.0);
    ASSERT_TRUE(ed.SetInfoAsReader());
    // With a reference record the table is its single row, L1 first.
    ASSERT_NE(ed.PutTfp(), nullptr);
    EXPECT_EQ(*ed.PutTfp(), std::vector<std::vector<Double> >({{18000.0, 4000.0, 90.0}}));
    // The table survives these kinds and is dropped by kind 3 below.
    for (UInt4 kind : {1u, 4u, 5u}) {
        ed.ClearReader(kind);
        EXPECT_NE(ed.PutTfp(), nullptr) << kind;
    }
    ed.ClearReader(3);
    EXPECT_EQ(ed.PutTfp(), nullptr);

    // Removes the reference record, so the next SetInfoAsReader falls back to the pairs.
    ed.Clear(3);
    EXPECT_EQ(ed.TfpCalcParams, nullptr);
    ed.SetInfoAsReader();
    // One row per pixel, pixels without parameters included.
    EXPECT_EQ(*ed.PutTfp(),
              std::vector<std::vector<Double> >({{0.0, 0.0}, {1.5, 2.5}, {0.0, 0.0}, {5.0, 6.0}}));
    // The table is a snapshot.
    ed.SetTfpInfo(0, 9.0, 9.0);
    // Pixel 0 now has (9, 9) in the record, but the table keeps the old row until SetInfoAsReader
    // is called again.
    EXPECT_EQ((*ed.PutTfp())[0], std::vector<Double>({0.0, 0.0}));

    // DUMP_ALL is a selector for Dump and leaves these records in place when given to Clear, where
    // 0 is the value that drops them. For Dump the meaning of 0 differs: it prints nothing.
    ed.Clear(static_cast<UInt4>(DetectorInfoEditorBase::DUMP_ALL));
    EXPECT_NE(ed.InstInfo, nullptr);
    EXPECT_NE(ed.TfpInfo, nullptr);
    ed.Clear(0);
    EXPECT_EQ(ed.InstInfo, nullptr);
    EXPECT_EQ(ed.TfpInfo, nullptr);
    EXPECT_EQ(ed.PosiInfo, nullptr);
    EXPECT_EQ(ed.BankInfo, nullptr);
    // Clearing concerns the section records; the instrument code stays.
    EXPECT_EQ(ed.InstCode, "XUR");
    ed.SetInfoAsReader();
    // With no record to build from, the earlier table is removed instead of being left stale.
    EXPECT_EQ(ed.PutTfp(), nullptr);

    // A reference record without instrument record still gives its row.
    DetectorInfoEditorBase noInst;
    noInst.SetTfpCalcParamsPsdRef(3.0, 4.0);
    Logged([&] { EXPECT_TRUE(noInst.SetInfoAsReader()); });
    // The missing L1 is filled in as 0, so the row keeps its three columns.
    EXPECT_EQ(*noInst.PutTfp(), std::vector<std::vector<Double> >({{0.0, 3.0, 4.0}}));
}

TEST_F(DetectorInfoEditorBaseTest, ReadingConstructor) {
    DetectorInfoEditorBase good(kSampleXml, true);
    EXPECT_TRUE(good._Status);
    ASSERT_NE(good.PutTfp(), nullptr);
    // The second constructor argument decides whether the reader table is built straight after
    // reading. The sample has no reference, so there is one row for each of pixels 0 to 3.
    EXPECT_EQ(good.PutTfp()->size(), 4u);
    DetectorInfoEditorBase notReader(kSampleXml, false);
    EXPECT_TRUE(notReader._Status);
    EXPECT_EQ(notReader.PutTfp(), nullptr);
    std::vector<std::string> log;
    log = Logged([&] {
        // A failed read does not throw from the constructor; _Status is how the caller learns of
        // it, and no table is built despite the true argument.
        DetectorInfoEditorBase bad("/nonexistent.xml", true);
        EXPECT_FALSE(bad._Status);
        EXPECT_EQ(bad.PutTfp(), nullptr);
    });
    EXPECT_EQ(log, Strings({"ERROR : DetectorInfoEditorBase::Read >> failed to open file = /nonexistent.xml"}));
}

TEST_F(DetectorInfoEditorBaseTest, DumpPrintsTheBlocks) {
    DetectorInfoEditorBase ed;
    ed.SetInstInfoL1(18000.5);
    ed.SetTfpInfo(1, 1.5, 2.25);
    ed.SetPositionInfo(1, 1, {1.0, 2.5});
    ed.SetBankInfo(0, "front", "1-2");
    // Dump uses short number formatting, not the six decimals of the XML. Pixel 0 is listed as not
    // imported because its pair is (0, 0), while detector 0, which has no parameters, gets no
    // line, and neither do the instrument values that were not set.
    EXPECT_EQ(Captured([&] { ed.Dump(); }),
              "======== InstrumentInfo ========\n"
              "--- L1 = 18000.5\n"
              "==== Time Focusing Parameter ====\n"
              "pixId= 0 : not imported \n"
              "pixId= 1 : 1.5, 2.25\n"
              "===== Time Focusing Calculation parameters ====\n"
              " Not Imported \n"
              "===== Position Info ====\n"
              "DetId=1 : 1, 2.5\n"
              "===== Bank Info ====\n"
              "BankId = 0: BankName=front: Conts=1-2\n");
    EXPECT_EQ(Captured([&] { ed.Dump(3); }), "===== Time Focusing Calculation parameters ====\n Not Imported \n");
    EXPECT_EQ(Captured([&] { ed.Dump(0); }), "");
    DetectorInfoEditorBase empty;
    // The heading is printed even when the record is absent.
    EXPECT_EQ(Captured([&] { empty.Dump(DetectorInfoEditorBase::DUMP_INSTINFO); }),
              "======== InstrumentInfo ========\n  Not Imported \n");
}

}  // namespace
