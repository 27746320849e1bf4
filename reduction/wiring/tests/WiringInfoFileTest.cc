// Reading and writing wiring-information files: the pixel section, the
// time-of-flight sections and read-write-read round trips.
#include "reduction/wiring/WiringInfoEditorBase.hh"
#include "reduction/wiring/WiringInfoXmlNodes.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace velkaris_test;

namespace {

// Fixture for all tests here. It gives each one the same environment before the body runs: log
// settings unset, because many tests compare the log line by line, and a fixed instrument code,
// because writing fails without one.
class WiringFileTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        env.Set(VELKARIS_DEFINE_LOG_QUIET, NULL);
        env.Set(VELKARIS_DEFINE_DEBUGMODE, NULL);
        env.Set(VELKARIS_DEFINE_INST_CODE, "SIK");
        // Called after the variables are changed, so that anything it reads from them is this
        // fixture's setting and not the caller's shell.
        VelkarisCheckLogQuiet();
    }
    // A member rather than a local of SetUp, so that a test body can change a variable as well;
    // WriteFailuresAreReported clears the instrument code through it.
    EnvGuard env;
};

// Read takes its argument as XML text when it begins with this declaration, and as a file path
// otherwise. Inline documents must therefore start with it exactly, with not even a blank before
// it.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// Wrats sections in a complete document. rootAttrs is joined straight onto the tag name, so a
// caller's own value has to begin with a blank.
std::string Doc(const std::string& body, const std::string& rootAttrs = " inst=\"SIK\" version=\"1.5\" update=\"20240101000000\"") {
    return kHead + "<wiringInfo" + rootAttrs + ">" + body + "</wiringInfo>";
}

// A file that cannot be opened gives an empty string, which is why the tests assert that the write
// succeeded before they compare texts.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Splits captured output into lines and cuts the stamp from each, so that the expected log can be
// written as fixed text.
std::vector<std::string> AfterStamps(const std::string& out) {
    std::vector<std::string> ret;
    for (const std::string& l : Lines(out)) ret.push_back(AfterStamp(l));
    return ret;
}

// The text of every time-of-flight section record, for comparing two editors.
std::string TofSummary(WiringInfoEditorBase& ed) {
    // Doubles go out with the stream's default six significant digits, so 1000.000000 shows as
    // 1000. A difference beyond the sixth digit does not appear in the summary.
    std::ostringstream s;
    for (VelkarisTofBinInfo* b : ed.TofBinInfo) {
        if (b != nullptr) s << "bin " << b->patternId << " " << b->offset << " " << b->maskPtnId << " " << b->conts << ";";
    }
    // Patterns sit in the slot given by their id, and unused slots are null. The slot and the
    // record's own patternId are both printed, so a pattern stored in the wrong place shows up.
    for (size_t i = 0; i < ed.TofBinPtnInfo.size(); ++i) {
        VelkarisTofBinPattern* p = ed.TofBinPtnInfo[i];
        if (p == nullptr) continue;
        s << "pattern " << i << " " << p->patternId << " " << p->type << ":";
        for (Double v : *p->PatternVect) s << v << ",";
        s << ";";
    }
    for (size_t i = 0; i < ed.TofMaskPtnInfo.size(); ++i) {
        VelkarisTofMaskPattern* p = ed.TofMaskPtnInfo[i];
        if (p == nullptr) continue;
        s << "mask " << i << ":";
        for (const auto& r : p->PatternVect) s << r.first << ":" << r.second << ",";
        s << ";";
    }
    // Frame and region are printed even when nothing was set; an untouched editor ends in "frame 0
    // 0 tof;region 0-0".
    s << "frame " << ed.FrameBoundaryInfo.frameNo << " " << ed.FrameBoundaryInfo.boundaryValue << " "
      << ed.FrameBoundaryInfo.boundaryType << ";region " << ed.TimeDependBackGroundRegion.TofRegion.first << "-"
      << ed.TimeDependBackGroundRegion.TofRegion.second;
    return s.str();
}

std::string PixelSummary(WiringInfoEditorBase& ed) {
    std::ostringstream s;
    // Goes by the ids the editor lists rather than over the raw vectors, which hold null slots for
    // unused ids. The lookup below has no null check, so it relies on a listed id having a record.
    for (UInt4 d : ed.PutDaqList()) {
        for (UInt4 m : ed.PutModuleList(d)) {
            VelkarisModInfo* mod = (*ed.PixelInfo)[d]->ModList[m];
            s << d << "/" << m << " " << mod->type;
            for (const auto& a : mod->attributes) s << " " << a.first << "=" << a.second;
            for (VelkarisDetInfo* det : mod->DetList) {
                // An empty detector slot is printed, not skipped, because a detector's position in
                // the module matters: "[null] [5 8 1]" and "[5 8 1]" are different wirings. The
                // head pixel id is left out of the summary, so tests check it separately.
                if (det == nullptr) {
                    s << " [null]";
                    continue;
                }
                s << " [" << det->detId << " " << det->numPixel << " " << det->numAxis;
                for (const auto& ax : det->multiAxes) s << " " << ax.label << ax.start << "+" << ax.size;
                s << "]";
            }
            s << ";";
        }
    }
    return s.str();
}

}  // namespace

TEST_F(WiringFileTest, ReadingSourcesAndRoots) {
    {
        SCOPED_TRACE("a root with only inst");
        WiringInfoEditorBase ed;
        EXPECT_TRUE(ed.Read(kHead + "<wiringInfo inst=\"SIK\"/>"));
        EXPECT_EQ(ed.InstCode, "SIK");
        EXPECT_EQ(ed.Version, "");
        EXPECT_EQ(ed.Update, "");
        // Only a file source sets the path; XML given as text leaves it empty.
        EXPECT_EQ(ed._wiringFilePath, "");
        EXPECT_EQ(ed.PixelInfo, nullptr);
        EXPECT_TRUE(ed._Status);
        EXPECT_TRUE(ed._isReadXml);
    }
    {
        SCOPED_TRACE("a blank before the declaration makes the source a path");
        WiringInfoEditorBase ed;
        std::string src = " " + kHead + "<wiringInfo/>";
        bool ok = true;
        std::string out = Captured([&] { ok = ed.Read(src); });
        EXPECT_FALSE(ok);
        EXPECT_FALSE(ed._isReadXml);
        EXPECT_EQ(AfterStamps(out), std::vector<std::string>{"ERROR : WiringInfoEditorBase::Read >> failed to open file = " + src});
    }
    {
        SCOPED_TRACE("text that does not parse");
        WiringInfoEditorBase ed;
        std::string out = Captured([&] { EXPECT_FALSE(ed.Read(kHead + "<wiringInfo>")); });
        EXPECT_EQ(AfterStamps(out), std::vector<std::string>{"ERROR : WiringInfoEditorBase::Read >> failed to read the given string."});
    }
    {
        SCOPED_TRACE("another root reads with every record empty");
        WiringInfoEditorBase ed;
        // The root's name decides whether anything is imported. A foreign root is no error, but
        // even its inst attribute is ignored, so a true result from Read does not mean that there
        // is any wiring.
        EXPECT_TRUE(ed.Read(kHead + "<detectorInfo inst=\"X\"><pixelInfo/></detectorInfo>"));
        EXPECT_EQ(ed.InstCode, "");
        EXPECT_EQ(ed.PixelInfo, nullptr);
        EXPECT_TRUE(ed.TofBinInfo.empty());
    }
    {
        SCOPED_TRACE("a file keeps its path");
        std::string path = Path("w.xml");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the editor below opens it.
        std::ofstream(path) << Doc("");
        WiringInfoEditorBase ed(path, false);
        EXPECT_TRUE(ed._Status);
        EXPECT_EQ(ed._wiringFilePath, path);
        EXPECT_EQ(ed.Version, "1.5");
    }
}

TEST_F(WiringFileTest, PixelSection) {
    WiringInfoEditorBase ed;
    // Detectors and axes are listed with i="1" before i="0", so the result shows whether they are
    // placed by their i attribute or by document order. An empty daq, a module without detectors
    // and an odd detector type are mixed in.
    std::string body =
        "<pixelInfo>"
        "<daq daqId=\"0\"><module moduleNo=\"0\" detType=\"PSD\" n=\"2\">"
        "<detector i=\"1\" detId=\"4\" numAxis=\"1\" numPixel=\"8\" headPixelId=\"\"/>"
        "<detector i=\"0\" detId=\"3\" numAxis=\"1\" numPixel=\"8\" headPixelId=\"100\"/>"
        "</module></daq>"
        "<daq daqId=\"1\"/>"
        "<daq daqId=\"2\">"
        "<module moduleNo=\"1\" detType=\"XKWISTELX\" n=\"1\" trigIndex=\"5\"><detector i=\"0\" detId=\"9\" numPixel=\"1\"/></module>"
        "<module moduleNo=\"2\" detType=\"RPMT\" n=\"1\"><detector i=\"0\" detId=\"6\" numAxis=\"2\" numPixel=\"100\" headPixelId=\"200\">"
        "<axis i=\"1\" size=\"16\" label=\"y\" start=\"0\"/><axis i=\"0\" size=\"8\" label=\"x\" start=\"4\"/></detector></module>"
        "<module moduleNo=\"3\" detType=\"MON\"/>"
        "</daq>"
        "</pixelInfo>";
    ASSERT_TRUE(ed.Read(Doc(body)));
    // Detector 3 comes first because its i is 0. XKWISTELX is read as KWISTEL and its detector
    // element is ignored. Detector 6 has 128 pixels, 8 times 16 from its axes, in place of the 100
    // in its attribute. Module 3, with no detector, is not listed.
    EXPECT_EQ(PixelSummary(ed), "0/0 PSD [3 8 1] [4 8 1];2/1 KWISTEL trigIndex=5;2/2 RPMT [6 128 2 x4+8 y0+16];");
    // The vector reaches up to the highest daq id, 2, so the empty daq 1 keeps a null slot that
    // users of the raw vector must expect.
    ASSERT_EQ(ed.PixelInfo->size(), 3u);
    EXPECT_EQ((*ed.PixelInfo)[1], nullptr);
    EXPECT_EQ(ed.PutDetInfo(0, 0, 3)->headPixelId, 100);
    // An empty headPixelId attribute reads as -1, just as a missing value would have to be told
    // apart from pixel 0.
    EXPECT_EQ(ed.PutDetInfo(0, 0, 4)->headPixelId, -1);
    EXPECT_EQ(ed.PutDetInfo(0, 0, 3)->detType, "PSD");
    // 200 + 100 - 1: the numPixel attribute as read, not the axes' product.
    EXPECT_EQ(ed.MaxPixelId, 299u);
    // Detector 9 belongs to the KWISTEL module and does not count, so the highest id is 6 and the
    // list below has 7 entries, for ids 0 to 6.
    EXPECT_EQ(ed.MaxDetId, 6u);
    ASSERT_EQ(ed.DetInfoList.size(), 7u);
    // Entries are found by detector id and hold daq, module and position. Detector 4 was read
    // first but has i="1", so it ends with 1.
    EXPECT_EQ(*ed.DetInfoList[4], (std::vector<UInt4>{0, 0, 1}));
    EXPECT_EQ(*ed.DetInfoList[6], (std::vector<UInt4>{2, 2, 0}));

    // Writing renumbers nothing here but drops every head pixel id.
    std::string xml = ed.OutXml(false);
    EXPECT_EQ(xml.find("headPixelId"), std::string::npos);
    // The ignored detector element is gone for good: the module is written with n="0" and keeps
    // only its trigIndex.
    EXPECT_NE(xml.find("<module moduleNo=\"1\" detType=\"KWISTEL\" n=\"0\" trigIndex=\"5\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<detector i=\"0\" detId=\"6\" numAxis=\"2\" numPixel=\"128\"><axis i=\"0\" size=\"8\" label=\"x\" "
                       "start=\"4\"/><axis i=\"1\" size=\"16\" label=\"y\" start=\"0\"/></detector>"),
              std::string::npos)
        << xml;
}

// One faulty element must cost no more than itself. The document has a daq id, a detector id and a
// pixel count out of range, and leaves out i="2", while one good detector and a later section have
// to survive.
TEST_F(WiringFileTest, BadPixelElementsAreSkippedAndReadingGoesOn) {
    WiringInfoEditorBase ed;
    std::string body =
        "<pixelInfo>"
        "<daq daqId=\"20000000\"><module moduleNo=\"0\" detType=\"PSD\" n=\"1\"><detector i=\"0\" detId=\"1\" numPixel=\"8\"/></module></daq>"
        "<daq daqId=\"0\"><module moduleNo=\"0\" detType=\"PSD\" n=\"4\">"
        "<detector i=\"0\" detId=\"-2\" numAxis=\"1\" numPixel=\"8\"/>"
        "<detector i=\"1\" detId=\"3\" numAxis=\"1\" numPixel=\"99999999\"/>"
        "<detector i=\"3\" detId=\"5\" numAxis=\"1\" numPixel=\"8\"/>"
        "</module></daq>"
        "</pixelInfo>"
        "<tofBinPatternList><tofBinPattern patternId=\"0\" type=\"2\">0,100,10</tofBinPattern></tofBinPatternList>";
    // ASSERT_TRUE inside the lambda leaves only the lambda when it fails; the checks after it
    // still run.
    std::string out = Captured([&] { ASSERT_TRUE(ed.Read(Doc(body))); });
    // Only i="2" counts as missing. Elements 0 and 1 were present but refused, and each has its
    // own line. The closing warning comes once for the section, however many elements failed.
    EXPECT_EQ(AfterStamps(out),
              (std::vector<std::string>{
                  "ERROR : WiringInfoEditorBase::ImportPixelInfo >> daqId is out of range (20000000)",
                  "ERROR : WiringInfoEditorBase::ImportPixelInfo >> detId is out of range (daqId=0, moduleNo=0, i=0)",
                  "ERROR : WiringInfoEditorBase::ImportPixelInfo >> pixel ids are out of range (daqId=0, moduleNo=0, i=1)",
                  "ERROR : WiringInfoEditorBase::ImportPixelInfo >> 1 of 4 detector elements are missing (daqId=0, moduleNo=0)",
                  "Warning : WiringInfoEditorBase::Read >> ImportPixelInfo failed: invalid elements were skipped."}));
    // The detector number that event records carry stays its slot.
    EXPECT_EQ(PixelSummary(ed), "0/0 PSD [null] [null] [null] [5 8 1];");
    EXPECT_EQ(*ed.DetInfoList[5], (std::vector<UInt4>{0, 0, 3}));
    // The section after the pixel one was still imported, so a failed section does not end the
    // read.
    ASSERT_EQ(ed.TofBinPtnInfo.size(), 1u);
    EXPECT_TRUE(ed._Status);
    // Building the reader's tables has to step over the three null slots; the detector in slot 3
    // must still come out with its id 5 and its 8 pixels.
    ASSERT_TRUE(ed.SetInfoAsReader());
    EXPECT_EQ(ed.PutPixelInfoStore(0, 0, 3), (std::vector<Int4>{0, 5, 0, 8}));
}

// The order of the tests inside the method matters. "All" in either case and anywhere in the text
// wins first, so "0-All" is kind 1; then a dash wins over a colon, so "-5:3" is kind 2 and not 3.
// Text with none of them is kind 0.
TEST_F(WiringFileTest, CheckMultiContInfoKinds) {
    WiringInfoEditorBase ed;
    struct Case {
        const char* text;
        UInt4 kind;
    } cases[] = {{"All", 1}, {"ALL", 1}, {"call", 1}, {"0-All", 1}, {"0-1023", 2},
                 {"-5:3", 2}, {"100:200", 3}, {"17", 0}, {"", 0}};
    for (const Case& c : cases) EXPECT_EQ(ed.CheckMultiContInfo(c.text), c.kind) << c.text;
}

TEST_F(WiringFileTest, TofSectionsRead) {
    WiringInfoEditorBase ed;
    // Besides plain values this holds missing attributes, a line break inside a number list, a
    // list count n="2" with three elements, an upper-case frame type, and the items "All" and
    // "500" inside mask ranges.
    std::string body =
        "<tofBinInfo><tofBin patternId=\"1\" offsetBin=\"2.5\" maskPtnId=\"0\">0-1023</tofBin>"
        "<tofBin patternId=\"0\">All</tofBin></tofBinInfo>"
        "<tofBinPatternList><tofBinPattern patternId=\"0\" type=\"2\">1000, 20000,\n 10</tofBinPattern>"
        "<tofBinPattern patternId=\"3\" type=\"3\">1000,20000,0.01</tofBinPattern></tofBinPatternList>"
        "<tofMaskPatternList n=\"2\"><tofMaskPattern maskPtnId=\"0\" i=\"0\">100:200,All,300:400</tofMaskPattern>"
        "<tofMaskPattern maskPtnId=\"2\" i=\"1\">100:200,500,300:400</tofMaskPattern>"
        "<tofMaskPattern maskPtnId=\"3\" i=\"2\">1:2</tofMaskPattern></tofMaskPatternList>"
        "<frameInfo boundary=\"12.5\" type=\"LAMBDA\"/>"
        "<tofTimeDependBackGround><region>1000-2000</region></tofTimeDependBackGround>";
    std::string out = Captured([&] { ASSERT_TRUE(ed.Read(Doc(body))); });
    // The item "500" is reported, while "All" between two ranges is dropped without a message. The
    // last two lines are ordinary messages from setting the background region.
    EXPECT_EQ(AfterStamps(out),
              (std::vector<std::string>{
                  "ERROR : WiringInfoEditorBase::ImportTofMaskPattern >> conts are invalid : conts=500",
                  "Warning : WiringInfoEditorBase::Read >> ImportTofMaskPattern failed: invalid elements were skipped.",
                  "Message : WiringInfoConversionDictionary::SetTimeDependBackGGroundRegion tof0,tof1=1000.000000,2000.000000",
                  "Message : WiringInfoConversionDictionary::SetTimeDependBackGGroundRegion size=1"}))
        << out;
    // A missing offsetBin reads as 0 and a missing maskPtnId as -1. The mask pattern with the bad
    // item keeps its two good ranges, the third mask is read in spite of n="2", and the frame gets
    // number 1 and a lower-case type.
    EXPECT_EQ(TofSummary(ed),
              "bin 1 2.5 0 0-1023;bin 0 0 -1 All;pattern 0 0 2:1000,20000,10,;pattern 3 3 3:1000,20000,0.01,;"
              "mask 0:100:200,300:400,;mask 2:100:200,300:400,;mask 3:1:2,;frame 1 12.5 lambda;region 1000-2000");
    // Ids 0 and 3 make four slots, with null at 1 and 2.
    ASSERT_EQ(ed.TofBinPtnInfo.size(), 4u);
    EXPECT_EQ(ed.TofBinPtnInfo[1], nullptr);
    ASSERT_NE(ed.PutTimeDependBackGroundList(), nullptr);
    // Reading the region also fills the background list. Its entry puts a 0 in front of the two
    // bounds.
    EXPECT_EQ(*(*ed.PutTimeDependBackGroundList())[0], (std::vector<Double>{0, 1000, 2000}));
}

TEST_F(WiringFileTest, ValueListsReadAsTheCLibraryReadsEachItem) {
    // Plain decimal items take a quick reader; every other form goes to atof.
    // Either way each value is bit for bit what atof gives for the item with
    // its white space taken out, and empty items are dropped.
    const std::vector<std::string> items = {
        "1000", "0.1", "-2.5e-3", "2.", ".5", "00012", "1E5", "+4", " 7 ", "1 .5", "1e400", "-1e400", "1e-400",
        "4.9e-324", "2.2250738585072011e-308", "0x1p3", "inf", "-Infinity", "1.5abc", "1e", "1e+", ".", "-", "--1",
        "1-2", "9007199254740993", "0.1000000000000000055511151231257827021181583404541015625",
        "123456789012345678901234567890", "1.7976931348623157e308", "1.7976931348623159e308", "-0", "5e-1x"};
    std::string text;
    std::vector<Double> expected;
    for (const std::string& item : items) {
        if (!text.empty()) text += ",";
        text += item;
        // Blanks are removed inside an item as well as around it, so "1 .5" is expected to read as
        // 1.5.
        std::string bare;
        for (char c : item) {
            if (c != ' ') bare += c;
        }
        expected.push_back(std::atof(bare.c_str()));
    }
    // Adds one item of white space only and one empty item. Both must vanish, or the count and the
    // pairing with items below would shift.
    text += ", ,";
    const std::vector<Double> got = wiring_xml::CommaDoubles(text);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // Compares bits because == cannot tell -0 from 0, and "-0" is one of the items.
        EXPECT_EQ(std::memcmp(&got[i], &expected[i], sizeof(Double)), 0)
            << items[i] << ": " << got[i] << " against " << expected[i];
    }

    // The same through a file: a bin pattern and a pattern read from text.
    WiringInfoEditorBase ed;
    ASSERT_TRUE(ed.Read(Doc("<tofBinPatternList><tofBinPattern patternId=\"0\" type=\"2\">" + text +
                            "</tofBinPattern></tofBinPatternList>")));
    ASSERT_EQ(ed.TofBinPtnInfo.size(), 1u);
    ASSERT_NE(ed.TofBinPtnInfo[0], nullptr);
    ASSERT_EQ(ed.TofBinPtnInfo[0]->PatternVect->size(), expected.size());
    EXPECT_EQ(std::memcmp(ed.TofBinPtnInfo[0]->PatternVect->data(), expected.data(), expected.size() * sizeof(Double)), 0);
}

TEST_F(WiringFileTest, FrameAndRegionElements) {
    struct Case {
        const char* name;
        std::string body;
        UInt4 frameNo;
        Double value;
        std::string type;
        std::pair<Double, Double> region;
    } cases[] = {
        {"boundary without frameNo is frame 1", "<frameInfo boundary=\"12.5\" type=\"tof\"/>", 1, 12.5, "tof", {7, 8}},
        {"no boundary resets the frame", "<frameInfo frameNo=\"2\" type=\"lambda\"/>", 0, 0.0, "tof", {7, 8}},
        {"frameNo 999999 with a boundary is frame 1", "<frameInfo frameNo=\"999999\" boundary=\"3\" type=\"ei\"/>", 1, 3.0, "ei", {7, 8}},
        {"frame 3", "<frameInfo frameNo=\"3\" boundary=\"250.5\" type=\"energy\"/>", 3, 250.5, "tof", {7, 8}},
        {"None leaves the region", "<tofTimeDependBackGround><region>None</region></tofTimeDependBackGround>", 2, 5.0, "tof", {7, 8}},
        {"two values set the region", "<tofTimeDependBackGround><region> 100 - 900 </region></tofTimeDependBackGround>", 2, 5.0, "tof", {100, 900}},
    };
    for (const Case& c : cases) {
        WiringInfoEditorBase ed;
        // Starting values that no element in the cases contains. Frame 2 at 5.0 and region 7 to 8
        // in a result mean that the read left them alone, while zeros mean that it reset them.
        ed.SetFrameInfo(2, 5.0);
        ed.TimeDependBackGroundRegion.TofRegion = std::make_pair(7.0, 8.0);
        Captured([&] { ASSERT_TRUE(ed.Read(Doc(c.body))); });
        EXPECT_EQ(ed.FrameBoundaryInfo.frameNo, c.frameNo) << c.name;
        EXPECT_EQ(ed.FrameBoundaryInfo.boundaryValue, c.value) << c.name;
        EXPECT_EQ(ed.FrameBoundaryInfo.boundaryType, c.type) << c.name;
        EXPECT_EQ(ed.TimeDependBackGroundRegion.TofRegion, c.region) << c.name;
    }
    WiringInfoEditorBase ed;
    // A frame number that is refused, unlike 999999 above, which counts as not given when there is
    // a boundary.
    std::string out = Captured([&] { ed.Read(Doc("<frameInfo frameNo=\"7\" boundary=\"3\"/>")); });
    EXPECT_EQ(AfterStamps(out),
              (std::vector<std::string>{"ERROR : VelkarisFrameBoundaryInfo::SetParams >> invalid param (frameNo is invalid.) ",
                                        "Warning : WiringInfoEditorBase::Read >> ImportFrameInfo failed: invalid elements were skipped."}));
}

TEST_F(WiringFileTest, TofSectionsWritten) {
    WiringInfoEditorBase ed;
    // Pattern 3 is set before pattern 0, yet the expected text has them in id order.
    ASSERT_TRUE(ed.SetTofBinPattern(3, 2, {1000.0, 20000.0, 10.0}));
    ASSERT_TRUE(ed.SetTofBinPattern(0, 1, {1.0, 2.5}));
    Captured([&] {
        ASSERT_TRUE(ed.SetTofMaskPattern(2, {100, 200, 300, 400}));
        ASSERT_TRUE(ed.SetTofMaskPattern(5, {1, 2}));
    });
    ASSERT_TRUE(ed.SetTofBinInfo(0));
    // This and the next call agree in pattern, offset and mask, so the writer joins them into one
    // element with the pixel list "0-9,20-29".
    ASSERT_TRUE(ed.SetTofBinInfo(0, 9, 3, 0.0, 2));
    ASSERT_TRUE(ed.SetTofBinInfo(20, 29, 3, 0.0, 2));
    ASSERT_TRUE(ed.SetFrameInfo(1, 4.5, "lambda"));
    std::string xml = ed.OutXml(false);
    EXPECT_EQ(xml.find("pixelInfo"), std::string::npos);
    // The match stops at the opening quote of update, so the time stamp itself is not compared.
    EXPECT_NE(xml.find("<wiringInfo inst=\"SIK\" version=\"1.5\" update=\""), std::string::npos) << xml;
    // A bin without a mask gets no maskPtnId attribute, which reads back as -1. Mask patterns are
    // numbered 0 and 1 by i while keeping their ids 2 and 5. Doubles are written with six
    // decimals, and an unset region as "None".
    EXPECT_NE(xml.find("<tofBinInfo><tofBin patternId=\"0\" offsetBin=\"0.000000\">All</tofBin>"
                       "<tofBin patternId=\"3\" offsetBin=\"0.000000\" maskPtnId=\"2\">0-9,20-29</tofBin></tofBinInfo>"
                       "<tofBinPatternList><tofBinPattern patternId=\"0\" type=\"1\">1.000000,2.500000</tofBinPattern>"
                       "<tofBinPattern patternId=\"3\" type=\"2\">1000.000000,20000.000000,10.000000</tofBinPattern>"
                       "</tofBinPatternList>"
                       "<tofMaskPatternList n=\"2\"><tofMaskPattern maskPtnId=\"2\" i=\"0\">100.000000:200.000000,"
                       "300.000000:400.000000</tofMaskPattern><tofMaskPattern maskPtnId=\"5\" i=\"1\">1.000000:2.000000"
                       "</tofMaskPattern></tofMaskPatternList>"
                       "<frameInfo frameNo=\"1\" boundary=\"4.500000\" type=\"lambda\"/>"
                       "<tofTimeDependBackGround><region>None</region></tofTimeDependBackGround></wiringInfo>"),
              std::string::npos)
        << xml;
    // Without the declaration at the very start, Read would take this output for a file path.
    EXPECT_EQ(ed.OutXml(false).compare(0, kHead.size(), kHead), 0);
    std::string indented = ed.OutXml(true);
    EXPECT_NE(indented.find("\n    <tofBinInfo>\n        <tofBin patternId=\"0\""), std::string::npos) << indented;
}

TEST_F(WiringFileTest, WritingLosesNoAssignment) {
    // Interleaved assignments of one pattern stay apart where a later one of
    // another pattern covers their pixels; different offsets get their own
    // elements; reading them back gives the same bins for every pixel.
    WiringInfoEditorBase ed;
    ASSERT_TRUE(ed.SetPixelInfo(0, 0, 0, -1, 40, "PSD"));
    ASSERT_TRUE(ed.SetTofBinPattern(0, 2, {0, 100, 10}));
    ASSERT_TRUE(ed.SetTofBinPattern(1, 2, {0, 200, 10}));
    // The order of these calls is the point, since a later assignment overrides an earlier one.
    // Pixel 5 gets pattern 0, then 1, then 0 again, so its element must be written after the one
    // for 4-6 or the pixel would read back with pattern 1.
    ASSERT_TRUE(ed.SetTofBinInfo(0));
    ASSERT_TRUE(ed.SetTofBinInfo(4u, 6u, 1u));
    ASSERT_TRUE(ed.SetTofBinInfo(5u, 5u, 0u));
    ASSERT_TRUE(ed.SetTofBinInfo(30, 31, 1, 2.0));
    ASSERT_TRUE(ed.SetTofBinInfo(10u, 12u, 1u));
    ASSERT_TRUE(ed.SetInfoAsReader());
    std::vector<std::vector<Double> > before;
    // Copies the values out of the pointers, with an empty vector for a null entry, so that the
    // two editors' lists can be compared with ==.
    for (std::vector<Double>* v : ed.TofBinInfoList) before.push_back(v == nullptr ? std::vector<Double>() : *v);

    std::string path = Path("joined.xml");
    ASSERT_TRUE(ed.Write(path));
    std::string text = ReadText(path);
    // 10-12 was assigned after 5-5 but can join 4-6, because nothing assigned in between touches
    // its pixels.
    EXPECT_NE(text.find(">4-6,10-12</tofBin>"), std::string::npos) << text;
    EXPECT_NE(text.find(">5-5</tofBin>"), std::string::npos) << text;
    EXPECT_NE(text.find("offsetBin=\"2.000000\">30-31</tofBin>"), std::string::npos) << text;

    WiringInfoEditorBase back(path);
    ASSERT_TRUE(back._Status);
    std::vector<std::vector<Double> > after;
    // No SetInfoAsReader call is needed here: constructing from the path alone has already filled
    // the list.
    for (std::vector<Double>* v : back.TofBinInfoList) after.push_back(v == nullptr ? std::vector<Double>() : *v);
    EXPECT_EQ(after, before);
    // Fixed values for the two critical pixels, since before and after could also agree by being
    // wrong in the same way. Pixel 5 has pattern 0 and pixel 6 has pattern 1.
    EXPECT_EQ(after[5], (std::vector<Double>{0, 0}));
    EXPECT_EQ(after[6], (std::vector<Double>{1, 0}));
}

TEST_F(WiringFileTest, ReadWriteReadKeepsEverySection) {
    // Leaves gaps on purpose: there is no module 1 in daq 0 and no daq 1 or 2. Ids must come back
    // as they were and not be packed together.
    std::string body =
        "<pixelInfo>"
        "<daq daqId=\"0\"><module moduleNo=\"0\" detType=\"PSD\" n=\"2\">"
        "<detector i=\"0\" detId=\"0\" numAxis=\"1\" numPixel=\"64\"/>"
        "<detector i=\"1\" detId=\"1\" numAxis=\"1\" numPixel=\"64\"/></module>"
        "<module moduleNo=\"2\" detType=\"KWISTEL\" n=\"0\" trigIndex=\"4\"/></daq>"
        "<daq daqId=\"3\"><module moduleNo=\"1\" detType=\"MWPC\" n=\"1\">"
        "<detector i=\"0\" detId=\"7\" numAxis=\"2\" numPixel=\"12\"><axis i=\"0\" size=\"3\" label=\"x\" start=\"1\"/>"
        "<axis i=\"1\" size=\"4\" label=\"y\" start=\"2\"/></detector></module></daq>"
        "</pixelInfo>"
        "<tofBinInfo><tofBin patternId=\"0\" offsetBin=\"1.250000\" maskPtnId=\"1\">All</tofBin>"
        "<tofBin patternId=\"2\" offsetBin=\"0.000000\">64-127</tofBin></tofBinInfo>"
        "<tofBinPatternList><tofBinPattern patternId=\"0\" type=\"2\">1000.000000,20000.000000,10.000000</tofBinPattern>"
        "<tofBinPattern patternId=\"2\" type=\"20\">100.000000,-10.000000,40.000000,1.000000,0.000000</tofBinPattern>"
        "</tofBinPatternList>"
        "<tofMaskPatternList n=\"1\"><tofMaskPattern maskPtnId=\"1\" i=\"0\">100.000000:200.000000</tofMaskPattern>"
        "</tofMaskPatternList>"
        "<frameInfo frameNo=\"2\" boundary=\"250.500000\" type=\"tof\"/>"
        "<tofTimeDependBackGround><region>1000.000000-2000.000000</region></tofTimeDependBackGround>";
    WiringInfoEditorBase first;
    Captured([&] { ASSERT_TRUE(first.Read(Doc(body))); });
    std::string path = Path("rt.xml");
    ASSERT_TRUE(first.Write(path));

    WiringInfoEditorBase second;
    Captured([&] { ASSERT_TRUE(second.Read(path)); });
    EXPECT_EQ(PixelSummary(second), PixelSummary(first));
    // Comparing the editors with each other would miss something the first read had already lost,
    // so the result is also held against fixed text.
    EXPECT_EQ(PixelSummary(second), "0/0 PSD [0 64 1] [1 64 1];0/2 KWISTEL trigIndex=4;3/1 MWPC [7 12 2 x1+3 y2+4];");
    EXPECT_EQ(TofSummary(second), TofSummary(first));
    EXPECT_EQ(TofSummary(second),
              "bin 0 1.25 1 All;bin 2 0 -1 64-127;pattern 0 0 2:1000,20000,10,;pattern 2 2 20:100,-10,40,1,0,;"
              "mask 1:100:200,;frame 2 250.5 tof;region 1000-2000");
    EXPECT_EQ(second.InstCode, "SIK");
    EXPECT_EQ(second.Version, "1.5");
    // An update stamp that was read is written back unchanged, which the byte comparison of the
    // two files below also depends on.
    EXPECT_EQ(second.Update, "20240101000000");
    // The second write is the first, byte for byte.
    std::string again = Path("rt2.xml");
    ASSERT_TRUE(second.Write(again));
    EXPECT_EQ(ReadText(again), ReadText(path));
}

TEST_F(WiringFileTest, WritingAliveDetectorsOnly) {
    WiringInfoEditorBase ed;
    for (UInt4 i = 0; i < 4; ++i) ASSERT_TRUE(ed.SetPixelInfo(0, 0, i, -1, 8, "PSD"));
    ASSERT_TRUE(ed.SetPixelInfo(0, 1, 4, -1, 8, "PSD"));
    ASSERT_TRUE(ed.SetPixelInfo(1, 0, 5, -1, 8, "MON"));
    // Detector 2 shares module 0 with live detectors, detector 4 is the only one in module 1, and
    // daq 1 is switched off as a whole: one case each for a partly dead module, a dead module and
    // a dead daq.
    ed.SetDetAlive(false, 2);
    ed.SetDetAlive(false, 4);
    ed.SetDaqAlive(false, 1);
    // A module with an alive detector is written whole; one without is left out.
    std::string xml = ed.OutXml(false);
    EXPECT_NE(xml.find("<module moduleNo=\"0\" detType=\"PSD\" n=\"4\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("detId=\"2\""), std::string::npos) << xml;
    // Detector 2 was marked dead above but reads as alive here, as its module still has live
    // detectors. Module 1, with its only detector dead, is itself dead.
    EXPECT_TRUE(ed.PutDetInfo(0, 0, 2)->isAlive);
    EXPECT_FALSE((*ed.PixelInfo)[0]->ModList[1]->isAlive);
    EXPECT_EQ(xml.find("moduleNo=\"1\""), std::string::npos) << xml;
    EXPECT_EQ(xml.find("daqId=\"1\""), std::string::npos) << xml;

    // A deleted detector leaves the written ones packed from 0.
    ASSERT_TRUE(ed.DeleteDetector(1));
    std::string packed = ed.OutXml(false);
    // Only the position i closes up, from 0, 2, 3 to 0, 1, 2; the detector ids stay as they were,
    // so position 1 now holds detector 2.
    EXPECT_NE(packed.find("<module moduleNo=\"0\" detType=\"PSD\" n=\"3\"><detector i=\"0\" detId=\"0\" numAxis=\"1\" "
                          "numPixel=\"8\"/><detector i=\"1\" detId=\"2\""),
              std::string::npos)
        << packed;

    WiringInfoEditorBase dead;
    ASSERT_TRUE(dead.SetPixelInfo(0, 0, 0, -1, 8, "PSD"));
    // With nothing alive there is no document to write. Write then fails before it creates a file,
    // and OutXml returns an empty string; each logs under its own name.
    dead.SetDaqAlive(false, 0);
    std::string path = Path("none.xml");
    std::string out = Captured([&] { EXPECT_FALSE(dead.Write(path)); });
    EXPECT_EQ(AfterStamps(out), std::vector<std::string>{
                                    "ERROR : WiringInfoEditorBase::Write : false to make output XML from given information. "});
    EXPECT_FALSE(Exists(path));
    out = Captured([&] { EXPECT_EQ(dead.OutXml(), ""); });
    EXPECT_EQ(AfterStamps(out), std::vector<std::string>{
                                    "ERROR : WiringInfoEditorBase::OutXml : false to make output XML from given information. "});
}

TEST_F(WiringFileTest, WriteFailuresAreReported) {
    WiringInfoEditorBase ed;
    ASSERT_TRUE(ed.SetPixelInfo(0, 0, 0, -1, 8, "PSD"));
    std::string bad = dir + "/no/such/folder/w.xml";
    std::string out = Captured([&] { EXPECT_FALSE(ed.Write(bad)); });
    EXPECT_EQ(AfterStamps(out), std::vector<std::string>{"ERROR : WiringInfoEditorBase::Write >> failed to write file = " + bad});
    EXPECT_FALSE(Exists(bad));
    // The editor is still usable.
    std::string good = Path("ok.xml");
    EXPECT_TRUE(ed.Write(good));
    EXPECT_TRUE(Exists(good));

    WiringInfoEditorBase noInst;
    // The editor was built while the code was still set, so the failure shows that the code is
    // looked up when writing and not kept from construction.
    env.Set(VELKARIS_DEFINE_INST_CODE, NULL);
    out = Captured([&] { EXPECT_FALSE(noInst.Write(Path("x.xml"))); });
    // The failure is logged at three levels, from the environment lookup up to Write, in that
    // order.
    EXPECT_EQ(AfterStamps(out),
              (std::vector<std::string>{"ERROR : VelkarisEnvGetInstCode : Not set VELKARIS_INST_CODE ",
                                        "ERROR : WiringInfoEditorBase::_makeOutputXml >> InstCode is not set.",
                                        "ERROR : WiringInfoEditorBase::Write : false to make output XML from given information. "}));
}

TEST_F(WiringFileTest, BadTofElementsAreSkipped) {
    // The faults are a pixel range that runs downwards, an explicit mask id of -1, a huge pattern
    // id and a region that is no number. An explicit -1 is refused although it is the value a
    // missing maskPtnId gets.
    std::string body =
        "<tofBinInfo><tofBin patternId=\"0\">7-3</tofBin><tofBin patternId=\"1\" maskPtnId=\"-1\">All</tofBin>"
        "<tofBin patternId=\"2\">0-9</tofBin></tofBinInfo>"
        "<tofBinPatternList><tofBinPattern patternId=\"99999999\" type=\"2\">0,1,1</tofBinPattern>"
        "<tofBinPattern patternId=\"1\" type=\"2\">0,1,1</tofBinPattern></tofBinPatternList>"
        "<tofTimeDependBackGround><region>abc</region></tofTimeDependBackGround>";
    WiringInfoEditorBase ed;
    std::string out = Captured([&] { ASSERT_TRUE(ed.Read(Doc(body))); });
    // The pattern lines come before the bin lines although tofBinInfo stands first in the
    // document, so Read imports sections in its own fixed order.
    EXPECT_EQ(AfterStamps(out),
              (std::vector<std::string>{
                  "ERROR : WiringInfoEditorBase::ImportTofBinPattern >> patternId is out of range (99999999)",
                  "Warning : WiringInfoEditorBase::Read >> ImportTofBinPattern failed: invalid elements were skipped.",
                  "ERROR : WiringInfoEditorBase::ImportTofBinInfo >> pixel list is invalid : conts=7-3",
                  "ERROR : WiringInfoEditorBase::ImportTofBinInfo >> patternId or maskPtnId is out of range (patternId=1, maskPtnId=-1)",
                  "Warning : WiringInfoEditorBase::Read >> ImportTofBinInfo failed: invalid elements were skipped.",
                  "ERROR : WiringInfoEditorBase::ImportTimeDependBackGroundInfo >> region is invalid : abc",
                  "Warning : WiringInfoEditorBase::Read >> ImportTimeDependBackGroundInfo failed: invalid elements were skipped."}));
    // Bin 2 is kept although no pattern 2 was read: reading does not check that a bin's pattern
    // exists. The refused region leaves 0-0.
    EXPECT_EQ(TofSummary(ed), "bin 2 0 -1 0-9;pattern 1 1 2:0,1,1,;frame 0 0 tof;region 0-0");
}
