/*
 * Checks how a wiring editor reads, edits and writes two XML sections: pulse-height parameters
 * stored by detector id, and position-bin sets naming the detectors they cover. Documents are
 * built as text by Doc, handed to an editor, and the resulting state is flattened by PsdSummary or
 * looked up with TableEntry. Messages are collected with Captured and stripped by AfterStamps, so
 * the tests pin the logged text as well as return values. The later tests edit an editor step by
 * step, so the statements within them depend on the state left by earlier ones.
 */
#include "reduction/wiring/WiringInfoEditorNodrik.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

#include <fstream>
#include <sstream>

using namespace velkaris_test;

namespace {

// Tests here compare complete log messages, so the logging and instrument settings are put in a
// known state before a test body creates an editor. The quiet check runs last, after the
// environment has been changed.
class WiringNodrikTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        env.Set(VELKARIS_DEFINE_LOG_QUIET, NULL);
        env.Set(VELKARIS_DEFINE_INST_CODE, "SIK");
        VelkarisCheckLogQuiet();
    }
    // Held as a member rather than as a local of SetUp, so the guard lives until the fixture is
    // destroyed and covers the whole test body.
    EnvGuard env;
};

const std::string kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// Ten PSD detectors 0-9 of 100 pixels, one module each on board 0.
std::string Doc(const std::string& sections, UInt4 detectors = 10) {
    std::string pix = "<pixelInfo><daq daqId=\"0\">";
    for (UInt4 i = 0; i < detectors; ++i) {
        pix += "<module moduleNo=\"" + std::to_string(i) + "\" detType=\"PSD\" n=\"1\"><detector i=\"0\" detId=\"" +
               std::to_string(i) + "\" numAxis=\"1\" numPixel=\"100\"/></module>";
    }
    pix += "</daq></pixelInfo>";
    return kHead + "<wiringInfo inst=\"SIK\" version=\"1.5\" update=\"20240101000000\">" + pix + sections + "</wiringInfo>";
}

// Dropping the stamp leaves text that is the same on each run. Silent output gives an empty
// vector, which is how a case without a message is checked.
std::vector<std::string> AfterStamps(const std::string& out) {
    std::vector<std::string> ret;
    for (const std::string& l : Lines(out)) ret.push_back(AfterStamp(l));
    return ret;
}

// Null slots are skipped, and both the slot index and the stored detId are printed, so a record
// filed under the wrong index would show as, say, 5:7. Bin sets are dereferenced without a null
// test, so PsdBinInfo must hold valid pointers.
std::string PsdSummary(WiringInfoEditorNodrik& ed) {
    std::ostringstream s;
    for (size_t d = 0; d < ed.PsdParams.size(); ++d) {
        VelkarisPsdParam* p = ed.PsdParams[d];
        if (p != nullptr) s << d << ":" << p->detId << "(" << p->valA << "," << p->valB << "," << p->valC << ","
                            << p->lowerPH << "," << p->upperPH << ");";
    }
    for (VelkarisPsdBinInfo* b : ed.PsdBinInfo) {
        s << "bin " << b->numPixel << " " << b->deltaX << " " << b->offsetX << " " << b->PutContsAsString() << ";";
    }
    return s.str();
}

// An index past the end and a null slot both come back as an empty vector. Where the difference
// matters, the tests check the table size or the pointer itself.
std::vector<Double> TableEntry(const std::vector<std::vector<Double>*>& t, size_t i) {
    return i < t.size() && t[i] != nullptr ? *t[i] : std::vector<Double>();
}

}  // namespace

TEST_F(WiringNodrikTest, ContentsText) {
    typedef std::vector<std::pair<UInt4, UInt4> > Pairs;
    // The start ranges are in place before SetConts runs, which shows that it appends. "All"
    // empties the list, and an empty list is printed as ALL. A reversed range such as 7-6 is kept
    // as given, and "-5" is taken as the single detector 5. In "4,1-2-3" the 4 is already stored
    // when the second piece fails, so it stays.
    struct Case {
        const char* text;
        Pairs start;
        bool ok;
        Pairs conts;
        std::string asText;
        std::string message;
    } cases[] = {
        {"1-3, 5,7-6", {}, true, {{1, 3}, {5, 5}, {7, 6}}, "1-3,5,7-6", ""},
        {"1-3,All", {{9, 9}}, true, {}, "ALL", ""},
        {"", {{9, 9}}, false, {{9, 9}}, "9", "ERROR : VelkarisPsdBinInfo::SetConts > params is empty.()"},
        {"4,1-2-3", {{9, 9}}, false, {{9, 9}, {4, 4}}, "9,4", "ERROR : VelkarisPsdBinInfo::SetConts > Conts are invalid =4,1-2-3"},
        {"-5", {{9, 9}}, true, {{9, 9}, {5, 5}}, "9,5", ""},
    };
    for (const Case& c : cases) {
        VelkarisPsdBinInfo b;
        b.conts = c.start;
        // Starting from the opposite of the expected result means the comparison fails if the
        // lambda does not assign ok.
        bool ok = !c.ok;
        std::string out = Captured([&] { ok = b.SetConts(c.text); });
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(b.conts, c.conts) << c.text;
        EXPECT_EQ(b.PutContsAsString(), c.asText) << c.text;
        EXPECT_EQ(AfterStamps(out), c.message.empty() ? std::vector<std::string>() : std::vector<std::string>{c.message})
            << c.text;
    }
    VelkarisPsdBinInfo b;
    b.numPixel = 100;
    b.deltaX = 2.0;
    b.offsetX = 0.5;
    // The covered length is kept: 100 pixels of 2.0 make 200, so 200 pixels get a width of 1.0. A
    // count of zero is accepted but changes nothing, which avoids a division by zero, and the
    // offset is left alone throughout.
    EXPECT_TRUE(b.SetNewNumOfPixel(200));
    EXPECT_EQ(b.numPixel, 200u);
    EXPECT_EQ(b.deltaX, 1.0);
    EXPECT_TRUE(b.SetNewNumOfPixel(0));
    EXPECT_EQ(b.numPixel, 200u);
    EXPECT_EQ(b.offsetX, 0.5);
}

TEST_F(WiringNodrikTest, ReadingTheSections) {
    {
        SCOPED_TRACE("without the sections");
        WiringInfoEditorNodrik ed(Doc(""));
        EXPECT_TRUE(ed._Status);
        EXPECT_TRUE(ed.PsdParams.empty());
        // The list object exists even when the document has no parameters, so it can be used
        // without a null test after a successful read.
        ASSERT_NE(ed.PsdParamsList, nullptr);
        EXPECT_TRUE(ed.PsdParamsList->empty());
        EXPECT_TRUE(ed.PsdBinInfoList.empty());
    }
    {
        SCOPED_TRACE("parameters in any order; bad ones are skipped and reading goes on");
        // Of the five parameters two survive. The first values given for 7 and 5 win over the
        // repeats, with "07" counting as 7. Detector 3 has four values where five are needed, and
        // the sixth value of detector 5 is ignored. In the bin sets, the entry without an i
        // attribute is dropped, as is the one with the malformed range 1-2-3.
        std::string sections =
            "<psdParam><parameter detId=\"7\">1,2,3,100,3000</parameter>"
            "<parameter detId=\"07\">9,9,9,9,9</parameter>"
            "<parameter detId=\"3\">1,2,3,4</parameter>"
            "<parameter detId=\"5\">0.5, 0.25, 1e-3, 10, 20, 99</parameter>"
            "<parameter detId=\"5\">8,8,8,8,8</parameter></psdParam>"
            "<psdBinInfo psdBinSetId=\"0\"><positionBin i=\"5\" numPixel=\"100\" deltaX=\"0.01\" offsetX=\"0\">All</positionBin>"
            "<positionBin numPixel=\"7\">1</positionBin>"
            "<positionBin i=\"2\" numPixel=\"50\" deltaX=\"0.02\" offsetX=\"0.1\">5-7,2</positionBin>"
            "<positionBin i=\"3\" numPixel=\"50\" deltaX=\"0.02\" offsetX=\"0.1\">1-2-3</positionBin></psdBinInfo>";
        // Created through a pointer because construction has to happen inside the capturing lambda
        // while the object is examined afterwards. The test owns it and deletes it at the end of
        // the block.
        WiringInfoEditorNodrik* ed = nullptr;
        std::string out = Captured([&] { ed = new WiringInfoEditorNodrik(Doc(sections)); });
        EXPECT_EQ(AfterStamps(out),
                  (std::vector<std::string>{
                      "ERROR : WiringInfoEditorNodrik::ImportPsdParams > PsdParam is invalid format ",
                      "ERROR : WiringInfoEditorNodrik::ImportPsdParams > PsdParam is invalid format ",
                      "Warning : WiringInfoEditorNodrik::Read >> ImportPsdParams failed: invalid elements were skipped.",
                      "ERROR : VelkarisPsdBinInfo::SetConts > Conts are invalid =1-2-3",
                      "Warning : WiringInfoEditorNodrik::Read >> ImportPsdInfo failed: invalid elements were skipped."}));
        // Skipped elements produce warnings but do not make the read fail.
        EXPECT_TRUE(ed->_Status);
        // The vector is indexed by detector id, so its size is the highest id plus one: 7 + 1 = 8.
        EXPECT_EQ(ed->PsdParams.size(), 8u);
        // The sets keep document order and are not sorted by their i attribute: i=5 comes before
        // i=2.
        EXPECT_EQ(PsdSummary(*ed), "5:5(0.5,0.25,0.001,10,20);7:7(1,2,3,100,3000);bin 100 0.01 0 ALL;bin 50 0.02 0.1 5-7,2;");
        // The reader tables: detectors 5 and 7 have parameters; the second set
        // overwrites the first for them; detector 2 has no parameters.
        ASSERT_EQ(ed->PsdParamsList->size(), 8u);
        EXPECT_EQ(TableEntry(*ed->PsdParamsList, 7), (std::vector<Double>{1, 2, 3, 100, 3000}));
        EXPECT_EQ((*ed->PsdParamsList)[3], nullptr);
        ASSERT_EQ(ed->PsdBinInfoList.size(), 8u);
        EXPECT_EQ(TableEntry(ed->PsdBinInfoList, 5), (std::vector<Double>{50, 0.02, 0.1}));
        EXPECT_EQ(TableEntry(ed->PsdBinInfoList, 6), (std::vector<Double>{50, 0.02, 0.1}));
        EXPECT_EQ(TableEntry(ed->PsdBinInfoList, 2), (std::vector<Double>{50, 0.02, 0.1}));
        // Detector 4 has no parameters and no set names it, so the "All" set alone does not give
        // it a table entry.
        EXPECT_TRUE(TableEntry(ed->PsdBinInfoList, 4).empty());

        // A second read replaces everything.
        Captured([&] { ASSERT_TRUE(ed->Read(Doc("<psdBinInfo><positionBin i=\"0\" numPixel=\"1\">3</positionBin></psdBinInfo>"))); });
        EXPECT_EQ(PsdSummary(*ed), "bin 1 0 0 3;");
        delete ed;
    }
}

TEST_F(WiringNodrikTest, WriteReadRoundTrip) {
    WiringInfoEditorNodrik ed(Doc(""));
    ASSERT_TRUE(ed._Status);
    ASSERT_TRUE(ed.SetPsdParams(3, 0.5, 1.5, 2.5, 100, 3000));
    ASSERT_TRUE(ed.SetPsdParams(4, 1, 2, 3, 4, 5));
    ASSERT_TRUE(ed.SetPsdParams(8, 1, 2, 3, 4, 5));
    // Switching the detector off keeps its parameters out of the written file, although they were
    // set successfully just before.
    ed.SetDetAlive(false, 8);
    ASSERT_TRUE(ed.SetPsdInfo(100, 0.01, 0.0, "All"));
    ASSERT_TRUE(ed.SetPsdInfo(50, 0.02, 0.1, "3-4"));
    std::string path = Path("nodrik.xml");
    ASSERT_TRUE(ed.Write(path));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Values are written with six decimals, and the search text includes line breaks and
    // indentation, so a change in layout fails here too.
    EXPECT_NE(text.str().find("    <psdParam>\n        <parameter detId=\"3\">0.500000,1.500000,2.500000,100.000000,"
                              "3000.000000</parameter>\n        <parameter detId=\"4\">"),
              std::string::npos)
        << text.str();
    // The closing bracket directly after the id limits the search to parameter elements, since
    // further attributes follow detId in a detector element such as those built by Doc.
    EXPECT_EQ(text.str().find("detId=\"8\">"), std::string::npos);
    EXPECT_NE(text.str().find("<psdBinInfo psdBinSetId=\"0\">\n        <positionBin i=\"0\" numPixel=\"100\" "
                              "deltaX=\"0.010000\" offsetX=\"0.000000\">ALL</positionBin>"),
              std::string::npos)
        << text.str();

    // The constructor takes a file path here and XML text elsewhere. Detector 8 is missing from
    // the summary because it was not written.
    WiringInfoEditorNodrik back(path);
    ASSERT_TRUE(back._Status);
    EXPECT_EQ(PsdSummary(back), "3:3(0.5,1.5,2.5,100,3000);4:4(1,2,3,4,5);bin 100 0.01 0 ALL;bin 50 0.02 0.1 3-4;");

    WiringInfoEditorNodrik empty(Doc(""));
    std::string xml = empty.OutXml();
    // With nothing to store, the bin section is still written as an empty element, whereas the
    // parameter section is left out altogether.
    EXPECT_NE(xml.find("<psdBinInfo psdBinSetId=\"0\"/>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("psdParam"), std::string::npos) << xml;

    std::string bad = dir + "/missing/x.xml";
    std::string out = Captured([&] { EXPECT_FALSE(ed.Write(bad)); });
    EXPECT_EQ(AfterStamps(out), std::vector<std::string>{"ERROR : WiringInfoEditorBase::Write >> failed to write file = " + bad});

    // Board 0 is the sole board in the document, so switching it off leaves nothing to write.
    // OutXml then returns an empty string, and the inner step logs before the outer one.
    ed.SetDaqAlive(false, 0);
    out = Captured([&] { EXPECT_EQ(ed.OutXml(), ""); });
    EXPECT_EQ(AfterStamps(out),
              (std::vector<std::string>{"ERROR : WiringInfoEditorNodrik::_makeOutputXmlNodrik >> _makeOutputXml fails",
                                        "ERROR : WiringInfoEditorNodrik::OutXml : false to make output XML from given information. "}));
}

TEST_F(WiringNodrikTest, PsdParameterEditing) {
    WiringInfoEditorNodrik ed;
    // Setting one tag creates the record if needed, with the other values at zero, and grows the
    // vector to id + 1 = 6 slots.
    ASSERT_TRUE(ed.SetPsdParams(5, "A", 1.0));
    ASSERT_EQ(ed.PsdParams.size(), 6u);
    EXPECT_EQ(ed.PsdParams[5]->detId, 5u);
    EXPECT_EQ(ed.PutPsdParams(5), (std::vector<Double>{1, 0, 0, 0, 0}));
    std::string out = Captured([&] { EXPECT_FALSE(ed.SetPsdParams(2, "lld", 7.0)); });
    EXPECT_EQ(AfterStamps(out), std::vector<std::string>{"ERROR : WiringInfoEditorNodrik::SetPsdParams >> wrong tag=lld"});
    // The record for detector 2 was created before the tag was rejected, so it exists although the
    // call returned false. The later SetAllPsdParams check relies on it.
    ASSERT_NE(ed.PsdParams[2], nullptr);
    out = Captured([&] { EXPECT_TRUE(ed.PutPsdParams(1).empty()); });
    EXPECT_EQ(AfterStamps(out), std::vector<std::string>{"ERROR : WiringInfoEditorNodrik::PutPsdParams > No such detId in loaded PsdParam"});
    ASSERT_TRUE(ed.SetPsdParams(4, 1, 2, 3, 40, 50));
    EXPECT_EQ(ed.PutPsdParams(4), (std::vector<Double>{1, 2, 3, 40, 50}));
    EXPECT_EQ(ed.PsdParams[4]->lowerPH, 40.0);

    // HLD is the fifth value, upperPH. It reaches existing records, while an unknown tag fails and
    // leaves the values as they were. An editor without records reports success.
    EXPECT_TRUE(ed.SetAllPsdParams("HLD", 9.0));
    EXPECT_EQ(ed.PutPsdParams(2)[4], 9.0);
    EXPECT_FALSE(ed.SetAllPsdParams("X", 1.0));
    EXPECT_EQ(ed.PutPsdParams(2)[4], 9.0);
    WiringInfoEditorNodrik none;
    EXPECT_TRUE(none.SetAllPsdParams("HLD", 1.0));

    // Deleting clears the slot but does not shrink the vector, so other detectors keep their
    // index.
    EXPECT_TRUE(ed.DeletePsdParams(4));
    EXPECT_EQ(ed.PsdParams[4], nullptr);
    EXPECT_NE(ed.PsdParams[5], nullptr);
    // A reversed range is accepted and removes nothing, while an id beyond the last slot is
    // refused.
    EXPECT_TRUE(ed.DeletePsdParams(5, 2));
    EXPECT_NE(ed.PsdParams[5], nullptr);
    EXPECT_FALSE(ed.DeletePsdParams(6));
    EXPECT_TRUE(ed.DeletePsdParams());
    EXPECT_EQ(ed.PsdParams.size(), 6u);
    for (VelkarisPsdParam* p : ed.PsdParams) EXPECT_EQ(p, nullptr);
    // An id this large is refused with a single message rather than growing the vector to that
    // size.
    out = Captured([&] { EXPECT_FALSE(ed.SetPsdParams(30000000, 1, 2, 3, 4, 5)); });
    EXPECT_EQ(Lines(out).size(), 1u);
}

TEST_F(WiringNodrikTest, PositionBinEditing) {
    WiringInfoEditorNodrik ed;
    ed.MakePsdInfo(100, 0.01, 0.0);
    EXPECT_TRUE(ed.PsdBinInfo.empty());
    // Detectors 4 and 7 get 50 pixels so that the ones with 100 do not form one unbroken range.
    for (UInt4 i = 0; i < 10; ++i) ASSERT_TRUE(ed.SetPixelInfo(0, i, i, -1, (i == 4 || i == 7) ? 50 : 100, "PSD"));
    ed.MakePsdInfo(100, 0.01, 0.0);
    // No detector has 64 pixels, so no set is added and the size stays at 1. The matching ids are
    // folded into ranges that break at 4 and 7.
    ed.MakePsdInfo(64, 0.01, 0.0);
    ASSERT_EQ(ed.PsdBinInfo.size(), 1u);
    EXPECT_EQ(ed.PsdBinInfo[0]->PutContsAsString(), "0-3,5-6,8-9");
    ed.PutDetInfo(0, 4, 4)->numPixel = 100;
    ed.PutDetInfo(0, 7, 7)->numPixel = 100;
    ed.MakePsdInfo(100, 0.01, 0.0);
    // Once all ten detectors match, the set is stored as ALL instead of 0-9.
    EXPECT_EQ(ed.PsdBinInfo[1]->PutContsAsString(), "ALL");
    EXPECT_TRUE(ed.DeletePsdInfo(0));
    EXPECT_EQ(ed.PsdBinInfo.size(), 1u);
    EXPECT_TRUE(ed.DeletePsdInfo());
    EXPECT_FALSE(ed.DeletePsdInfo(0));

    // One differing detector makes the pixel count ambiguous, so the form that takes it from the
    // whole wiring fails. Naming detector 3, or 3 to 5, works because those agree on 100. The
    // range 3 to 10 includes detector 9 with 64 pixels and an id that does not exist.
    ed.PutDetInfo(0, 9, 9)->numPixel = 64;
    EXPECT_FALSE(ed.SetPsdInfo(0.01, 0.0));
    EXPECT_TRUE(ed.PsdBinInfo.empty());
    EXPECT_TRUE(ed.SetPsdInfo(0.01, 0.0, 3));
    EXPECT_EQ(ed.PsdBinInfo[0]->PutContsAsString(), "3");
    EXPECT_EQ(ed.PsdBinInfo[0]->numPixel, 100u);
    EXPECT_TRUE(ed.SetPsdInfo(0.02, 0.0, 3, 5));
    EXPECT_EQ(ed.PsdBinInfo[1]->PutContsAsString(), "3-5");
    EXPECT_FALSE(ed.SetPsdInfo(0.02, 0.0, 3, 10));

    // Without a range the call looks for an ALL set, and there is none yet. The range 0-2 touches
    // neither existing set.
    EXPECT_FALSE(ed.SetNumPixelOfPsdBin(200));
    EXPECT_FALSE(ed.SetNumPixelOfPsdBin(200, 0, 2));
    EXPECT_EQ(ed.PsdBinInfo[1]->numPixel, 100u);
    // Overlap is enough: 5-40 meets the set 3-5 at detector 5. Its width becomes 0.02 * 100 / 200
    // = 0.01, while the set for detector 3 is untouched.
    EXPECT_TRUE(ed.SetNumPixelOfPsdBin(200, 5, 40));
    EXPECT_EQ(ed.PsdBinInfo[1]->numPixel, 200u);
    EXPECT_EQ(ed.PsdBinInfo[1]->deltaX, 0.01);
    EXPECT_EQ(ed.PsdBinInfo[0]->numPixel, 100u);
    ASSERT_TRUE(ed.SetPsdInfo(100, 0.5, 0.0, "All"));
    EXPECT_TRUE(ed.SetNumPixelOfPsdBin(50));
    EXPECT_EQ(ed.PsdBinInfo[2]->deltaX, 1.0);
}

TEST_F(WiringNodrikTest, DetectorParameterText) {
    WiringInfoEditorNodrik unread;
    std::string out = Captured([&] { EXPECT_FALSE(unread.SetDetParam("psd")); });
    EXPECT_EQ(AfterStamps(out), std::vector<std::string>{"ERROR : WiringInfoEditorNodrik::SetDetParam >> SetRunNo must be done at first."});

    WiringInfoEditorNodrik ed(Doc(""));
    ASSERT_TRUE(ed.SetPixelInfo(0, 10, 10, -1, 1, "MON"));
    ASSERT_TRUE(ed.SetPsdParams(1, 1, 2, 3, 4, 5));
    // Case and the space after the comma do not matter. The bracketed pair replaces the two
    // pulse-height limits of existing records and leaves A, B and C alone.
    ASSERT_TRUE(ed.SetDetParam("psd-ph[100:3000], mon"));
    EXPECT_EQ(ed._detType, "PSD,MON");
    EXPECT_TRUE(ed._withPH);
    EXPECT_EQ(ed.PutPsdParams(1), (std::vector<Double>{1, 2, 3, 100, 3000}));
    EXPECT_TRUE((*ed.PixelInfo)[0]->ModList[10]->isAlive);

    // A single number replaces just the lower limit, so the upper one remains 3000 from the
    // previous call. MON is no longer selected, which switches off module 10.
    ASSERT_TRUE(ed.SetDetParam("uPSD-PH[7]"));
    EXPECT_EQ(ed._detType, "UPSD");
    EXPECT_EQ(ed.PutPsdParams(1), (std::vector<Double>{1, 2, 3, 7, 3000}));
    EXPECT_FALSE((*ed.PixelInfo)[0]->ModList[10]->isAlive);
    ASSERT_TRUE(ed.SetDetParam("MONITOR"));
    EXPECT_EQ(ed._detType, "MONITOR");
    out = Captured([&] { EXPECT_FALSE(ed.SetDetParam("psd,SCIN1D")); });
    EXPECT_EQ(AfterStamps(out), std::vector<std::string>{"ERROR : WiringInfoEditorNodrik::SetDetparam params are invalid psd,SCIN1D"});
    // The types are collected piece by piece, so a refused text leaves the part accepted before
    // the failure.
    EXPECT_EQ(ed._detType, "PSD,");
}

TEST_F(WiringNodrikTest, DetectorRangesKeepPositionBinsInStep) {
    WiringInfoEditorNodrik ed(Doc(""));
    ASSERT_TRUE(ed.SetPsdInfo(100, 0.5, 0.0, "All"));
    ASSERT_TRUE(ed.SetPsdInfo(100, 0.5, 0.0, "3-5"));
    ASSERT_TRUE(ed.SetPsdInfo(100, 0.5, 0.0, "8"));
    ed.SetDetAlive(false, 0, 9);
    // Two pixel counts for one range do not pair up. The call is refused before it changes
    // anything, so detector 0 stays off.
    EXPECT_FALSE(ed.SetDetectorRange({1, 2}, {{0, 1}}, "PSD"));
    EXPECT_FALSE(ed.PutDetInfo(0, 0, 0)->isAlive);

    // A count of 0 keeps the present number of pixels, and -1,-1 selects the whole range. Detector
    // 9 therefore starts at 9 * 100 = 900.
    ASSERT_TRUE(ed.SetDetectorRange({0}, {{-1, -1}}, "PSD"));
    for (UInt4 i = 0; i < 10; ++i) EXPECT_TRUE(ed.PutDetInfo(0, i, i)->isAlive) << i;
    EXPECT_EQ(ed.PutDetInfo(0, 9, 9)->headPixelId, 900);
    EXPECT_EQ(ed.PsdBinInfo[0]->numPixel, 100u);

    // Detectors outside the given ranges are switched off and keep their pixel count. The second
    // range matches no detector but does not make the call fail.
    ASSERT_TRUE(ed.SetDetectorRange({200, 0}, {{2, 4}, {20, 30}}, "PSD"));
    for (UInt4 i = 0; i < 10; ++i) {
        EXPECT_EQ(ed.PutDetInfo(0, i, i)->isAlive, i >= 2 && i <= 4) << i;
        EXPECT_EQ(ed.PutDetInfo(0, i, i)->numPixel, (i >= 2 && i <= 4) ? 200 : 100) << i;
    }
    // Pixel numbering skips detectors that are off: 2 starts at 0, so 3 starts at 200.
    EXPECT_EQ(ed.PutDetInfo(0, 3, 3)->headPixelId, 200);
    // The all-detector set and the set covering 3-5 follow; the one for 8 does not.
    EXPECT_EQ(ed.PsdBinInfo[0]->numPixel, 200u);
    EXPECT_EQ(ed.PsdBinInfo[1]->numPixel, 200u);
    EXPECT_EQ(ed.PsdBinInfo[1]->deltaX, 0.25);
    EXPECT_EQ(ed.PsdBinInfo[2]->numPixel, 100u);

    // An upper end of -1 leaves the range open, so it runs from 7 to the last detector.
    ASSERT_TRUE(ed.SetDetectorRange({0}, {{7, -1}}, "PSD"));
    for (UInt4 i = 0; i < 10; ++i) EXPECT_EQ(ed.PutDetInfo(0, i, i)->isAlive, i >= 7) << i;

    // The dump lists both sections after the base's.
    std::string dump = Captured([&] { ed.Dump(WiringInfoEditorNodrik::DUMP_PSDBININFO); });
    // The dump shows an empty range list as nothing after the equals sign, not as ALL, and a
    // single detector as a pair such as (8,8).
    EXPECT_EQ(dump,
              "======== PsdBinInfo ========\n"
              "i=0: numPixel=200, deltaX=0.25, offsetX=0, conts = \n"
              "i=1: numPixel=200, deltaX=0.25, offsetX=0, conts = (3,5)\n"
              "i=2: numPixel=100, deltaX=0.5, offsetX=0, conts = (8,8)\n");
    ed.SetPsdParams(2, 1, 2, 3, 4, 5);
    EXPECT_EQ(Captured([&] { ed.Dump(WiringInfoEditorNodrik::DUMP_PSDPARAMS); }),
              "======== PsdParams ========\nDetID=2 : A=1, B=2, C=3 [ 4,5 ]\n");
}
