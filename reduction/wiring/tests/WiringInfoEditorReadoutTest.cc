// The readout wiring editor: readout-gate modules found on reading, kept out
// of the reader tables, listed, dumped and written back.
#include "reduction/wiring/WiringInfoEditorReadout.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

#include <fstream>
#include <sstream>

using namespace velkaris_test;

namespace {

// The debug setting is cleared along with the quiet one, because some tests compare the captured
// output line by line.
class ReadoutEditorTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        env.Set(VELKARIS_DEFINE_LOG_QUIET, NULL);
        env.Set(VELKARIS_DEFINE_DEBUGMODE, NULL);
        env.Set(VELKARIS_DEFINE_INST_CODE, "SIK");
        VelkarisCheckLogQuiet();
    }
    EnvGuard env;
};

// Strips the stamp from each line so that messages can be compared as plain text.
std::vector<std::string> Logged(const std::string& out) {
    std::vector<std::string> ret;
    for (const std::string& l : Lines(out)) ret.push_back(AfterStamp(l));
    return ret;
}

typedef std::vector<std::pair<Int4, Int4> > Gates;

// Gates are copied in store order with repeats kept, so comparisons also catch a changed order or
// a gate listed twice.
Gates GatesOf(const WiringInfoEditorReadout& ed) {
    Gates g;
    for (const VelkarisReadoutGateInfo* r : ed.ReadoutGateStore) g.push_back(std::make_pair(r->DaqId, r->ModNo));
    return g;
}

// Two tube detectors on board 0; a gate holding a detector on board 1; on
// board 2 a gate, a gate named inside a longer text, and a lower-case name
// that is no gate.
const std::string kXml =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<wiringInfo inst=\"SIK\" version=\"1.5\" update=\"20240101000000\"><pixelInfo>"
    "<daq daqId=\"0\">"
    "<module moduleNo=\"0\" detType=\"PSD\" n=\"1\"><detector i=\"0\" detId=\"0\" numAxis=\"1\" numPixel=\"8\"/></module>"
    "<module moduleNo=\"1\" detType=\"PSD\" n=\"1\"><detector i=\"0\" detId=\"1\" numAxis=\"1\" numPixel=\"8\"/></module>"
    "</daq>"
    "<daq daqId=\"1\"><module moduleNo=\"0\" detType=\"READOUTGATE\" n=\"1\">"
    "<detector i=\"0\" detId=\"9\" numAxis=\"1\" numPixel=\"1\"/></module></daq>"
    "<daq daqId=\"2\">"
    "<module moduleNo=\"5\" detType=\"READOUTGATE\"/>"
    "<module moduleNo=\"3\" detType=\"xxREADOUTGATEyy\" n=\"0\"/>"
    "<module moduleNo=\"7\" detType=\"readoutgate\"/>"
    "</daq></pixelInfo>"
    "<tofBinInfo><tofBin patternId=\"0\">All</tofBin></tofBinInfo>"
    "<tofBinPatternList><tofBinPattern patternId=\"0\" type=\"2\">0,40000,100</tofBinPattern></tofBinPatternList>"
    "</wiringInfo>";

}  // namespace

TEST_F(ReadoutEditorTest, GatesAreFoundInFileOrderAndSkippedByTheTables) {
    WiringInfoEditorReadout ed(kXml, true);
    ASSERT_TRUE(ed._Status);
    EXPECT_EQ(WiringInfoEditorReadout::TYPEOFREADOUTGATE, "READOUTGATE");
    EXPECT_EQ(WiringInfoEditorReadout::DUMP_READOUTGATEINFO, 13);
    // Board 2 lists module 5 before module 3 in the text, and the store follows that order. Module
    // 3 qualifies because its type contains the gate name.
    EXPECT_EQ(GatesOf(ed), Gates({{1, 0}, {2, 5}, {2, 3}}));
    for (const auto& g : GatesOf(ed)) {
        // The type is normalised on reading: xxREADOUTGATEyy is held in the model as plain
        // READOUTGATE.
        EXPECT_EQ((*ed.PixelInfo)[g.first]->ModList[g.second]->type, "READOUTGATE") << g.first << "/" << g.second;
    }
    // The lower-case name is an ordinary (empty) module, never a gate.
    const auto& board2 = (*ed.PixelInfo)[2]->ModList;
    // The size is tested first, so slot 7 is not accessed when the list is too short to have it.
    EXPECT_TRUE(board2.size() <= 7 || board2[7] == nullptr);
    // One entry is added per gate found, so the three gates give three identical strings.
    EXPECT_EQ(ed._ignoreModuleType, std::vector<std::string>(3, "READOUTGATE"));

    // Only the two tubes reach the reader tables; the gate's detector 9 does not.
    EXPECT_EQ(ed.NumOfInnerDet, 2u);
    // Two tubes of 8 pixels make 16. Counting detector 9 of the gate on board 1 would give 17.
    EXPECT_EQ(ed.NumOfInnerPixel, 16u);
    EXPECT_EQ((*(*ed.PixelInfoStore)[1])[0], nullptr);
    EXPECT_EQ((*(*ed.PixelInfoStore)[2])[5], nullptr);
    // The nesting runs board, module, detector, then values. The pointers are asserted before
    // being followed, because modules left out of the tables are null.
    const std::vector<std::vector<Int4>*>* mod01 = (*(*ed.PixelInfoStore)[0])[1];
    ASSERT_NE(mod01, nullptr);
    ASSERT_NE((*mod01)[0], nullptr);
    EXPECT_EQ((*(*mod01)[0])[0], 1);  // inner index of detector 1
}

TEST_F(ReadoutEditorTest, ReadingAgainAppendsAndClearEmptiesTheStore) {
    WiringInfoEditorReadout ed;
    EXPECT_FALSE(ed._Status);
    ASSERT_TRUE(ed.Read(kXml));
    ASSERT_TRUE(ed.Read(kXml));
    // A second Read does not clear the gate store, so the same three gates appear twice. The pixel
    // model does not double, as the detector count of 2 below shows.
    EXPECT_EQ(GatesOf(ed), Gates({{1, 0}, {2, 5}, {2, 3}, {1, 0}, {2, 5}, {2, 3}}));
    EXPECT_EQ(ed._ignoreModuleType.size(), 6u);
    ASSERT_TRUE(ed.SetInfoAsReader());
    EXPECT_EQ(ed.NumOfInnerDet, 2u);

    // This argument empties the gate store but keeps both the pixel model and the list of ignored
    // types.
    ed.Clear(9);
    EXPECT_TRUE(ed.ReadoutGateStore.empty());
    EXPECT_NE(ed.PixelInfo, nullptr);
    EXPECT_EQ(ed._ignoreModuleType.size(), 6u);
    ASSERT_TRUE(ed.Read(kXml));
    // The opposite case: the pixel model goes while the three gates just read stay listed, so the
    // store can outlive the modules it refers to. Calling Clear without an argument empties both.
    ed.Clear(1);  // the model only
    EXPECT_EQ(ed.PixelInfo, nullptr);
    EXPECT_EQ(ed.ReadoutGateStore.size(), 3u);
    ed.Clear();
    EXPECT_TRUE(ed.ReadoutGateStore.empty());
    EXPECT_TRUE(ed.TofBinPtnInfo.empty());
}

TEST_F(ReadoutEditorTest, FilesThatCannotBeReadGiveNoGates) {
    std::string out = Captured([&] {
        WiringInfoEditorReadout ed(Path("absent.xml"));
        EXPECT_FALSE(ed._Status);
        EXPECT_TRUE(ed.ReadoutGateStore.empty());
    });
    // The error comes from the base reader, and it is the sole message: a file that cannot be
    // opened produces no further log lines.
    EXPECT_EQ(Logged(out), std::vector<std::string>({"ERROR : WiringInfoEditorBase::Read >> failed to open file = " +
                                                     Path("absent.xml")}));

    // Gate ids out of range are refused by the pixel reading and never listed.
    const std::string bad =
        "<?xml version=\"1.0\"?><wiringInfo inst=\"SIK\"><pixelInfo>"
        "<daq daqId=\"-1\"><module moduleNo=\"0\" detType=\"READOUTGATE\"/></daq>"
        "<daq daqId=\"4\"><module moduleNo=\"20000000\" detType=\"READOUTGATE\"/><module moduleNo=\"1\" "
        "detType=\"READOUTGATE\"/></daq>"
        "</pixelInfo></wiringInfo>";
    WiringInfoEditorReadout ed;
    // Refused ids are logged, but the read as a whole still succeeds, and module 1 after the bad
    // one is picked up.
    out = Captured([&] { EXPECT_TRUE(ed.Read(bad)); });
    EXPECT_EQ(GatesOf(ed), Gates({{4, 1}}));
    // Two slots are enough for module 1. A larger size would mean that the refused number had
    // still grown the list.
    EXPECT_EQ((*ed.PixelInfo)[4]->ModList.size(), 2u);
    EXPECT_NE(out.find("daqId is out of range (-1)"), std::string::npos) << out;
    EXPECT_NE(out.find("moduleNo is out of range (daqId=4, moduleNo=20000000)"), std::string::npos) << out;
}

TEST_F(ReadoutEditorTest, DumpListsTheGatesOnlyWhenAsked) {
    WiringInfoEditorReadout ed(kXml);
    std::string out = Captured([&] { ed.Dump(WiringInfoEditorReadout::DUMP_READOUTGATEINFO); });
    // The gates appear in store order, 5 before 3 on board 2, with two lines for each.
    EXPECT_EQ(Lines(out), std::vector<std::string>({"======== ReadoutGateInfo ========", "DaqId=1", "ModuleNo=0",
                                                   "DaqId=2", "ModuleNo=5", "DaqId=2", "ModuleNo=3"}));
    // Asking for another section leaves the gates out, while Dump without an argument prints them
    // after the base sections.
    out = Captured([&] { ed.Dump(1); });
    EXPECT_EQ(out.find("ReadoutGateInfo"), std::string::npos);
    EXPECT_NE(out.find("======== PixelInfo ========"), std::string::npos);
    out = Captured([&] { ed.Dump(); });
    EXPECT_NE(out.find("==== TofBinPattern ===="), std::string::npos);
    EXPECT_NE(out.find("======== ReadoutGateInfo ========\nDaqId=1\n"), std::string::npos) << out;
}

TEST_F(ReadoutEditorTest, WrittenFilesKeepTheirGates) {
    WiringInfoEditorReadout ed(kXml);
    const std::string xml = ed.OutXml();
    ASSERT_FALSE(xml.empty());
    // The search starts three characters after the beginning of the "?>" mark, which permits one
    // line break directly after the declaration and none later.
    EXPECT_EQ(xml.find('\n', xml.find("?>") + 3), std::string::npos) << "unindented";
    EXPECT_EQ(xml.find("ReadoutGate"), std::string::npos) << "no section of its own";
    // Boards in ascending order, gates inside the pixel section even without
    // detectors, each module once.
    const size_t b1 = xml.find("<daq daqId=\"1\">"), b2 = xml.find("<daq daqId=\"2\">");
    const size_t pixEnd = xml.find("</pixelInfo>");
    ASSERT_NE(b1, std::string::npos);
    ASSERT_NE(b2, std::string::npos);
    EXPECT_LT(xml.find("<daq daqId=\"0\">"), b1);
    EXPECT_LT(b1, b2);
    EXPECT_LT(b2, pixEnd);
    // Modules are written in ascending number, so 3 now precedes 5. Gates without detectors are
    // kept with n="0", and the longer type text is not restored.
    EXPECT_NE(xml.find("<daq daqId=\"2\"><module moduleNo=\"3\" detType=\"READOUTGATE\" n=\"0\"/>"
                       "<module moduleNo=\"5\" detType=\"READOUTGATE\" n=\"0\"/></daq>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<module moduleNo=\"0\" detType=\"READOUTGATE\" n=\"1\"><detector i=\"0\" detId=\"9\""),
              std::string::npos)
        << xml;
    EXPECT_EQ(ed.OutXml(), xml) << "writing twice gives the same document";
    EXPECT_NE(ed.OutXml(true).find("\n    <pixelInfo>"), std::string::npos);

    const std::string path = Path("readout.xml");
    ASSERT_TRUE(ed.Write(path));
    WiringInfoEditorReadout back(path);
    ASSERT_TRUE(back._Status);
    // The order differs from the first read because the written file lists module 3 before 5. The
    // output is still identical, since writing goes by board and module number rather than by
    // store order.
    EXPECT_EQ(GatesOf(back), Gates({{1, 0}, {2, 3}, {2, 5}}));
    EXPECT_EQ(back.NumOfInnerDet, 2u);
    EXPECT_EQ(back.OutXml(), xml);

    // A gate switched off on purpose is left out.
    back.SetModAlive(false, 2, 5);
    EXPECT_EQ(back.OutXml().find("moduleNo=\"5\""), std::string::npos);
}

TEST_F(ReadoutEditorTest, WriteReportsWhatCannotBeWritten) {
    WiringInfoEditorReadout ed(kXml);
    // Starts as true so that the check below fails if Write does not set it.
    bool ok = true;
    std::string out = Captured([&] { ok = ed.Write(Path("no/such/folder.xml")); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(Logged(out), std::vector<std::string>({"ERROR : WiringInfoEditorBase::Write >> failed to write file = " +
                                                     Path("no/such/folder.xml")}));

    // Both variables are removed before the editor is created, so neither can supply a name from
    // the environment to an editor that has read nothing.
    env.Set(VELKARIS_DEFINE_INST_CODE, NULL);
    env.Set("VELKARIS_SYS_NAME", NULL);
    WiringInfoEditorReadout empty;
    // A non-empty start value proves that OutXml really returned an empty string.
    std::string text = "x";
    out = Captured([&] { text = empty.OutXml(); });
    EXPECT_EQ(text, "");
    const std::vector<std::string> lines = Logged(out);
    // Lower levels may log first, so just the last two lines are compared: the inner step reports,
    // then OutXml.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "ERROR : WiringInfoEditorReadout::_makeOutputXmlReadout >> _makeOutputXml fails");
    EXPECT_EQ(lines.back(),
              "ERROR : WiringInfoEditorReadout::OutXml : false to make output XML from given information. ");
    out = Captured([&] { EXPECT_FALSE(empty.Write(Path("empty.xml"))); });
    // The output text is made before the file is opened, so a failure there leaves no empty file
    // behind.
    std::ifstream in(Path("empty.xml"));
    EXPECT_FALSE(in.good());
}
