// The parameter block of the in-memory matrix (TreatD4Matrix2XmlParams).
#include "reduction/d4matrix/TreatD4Matrix2XmlParams.hh"
#include "reduction/d4matrix/tests/D4MatTestData.hh"

#include <gtest/gtest.h>

using namespace d4mat_test;

namespace {

// Has a crystal part but no d4mat2slicer block. PutXmlString returns an empty string while no
// document is held, so tests import this text first to have something to write into.
const std::string kCrystal =
    "<?xml version=\"1.0\"?><visualContParams version=\"0.3\"><sampleInformation><name>S</name>"
    "</sampleInformation></visualContParams>";

// Builds a document with a parameter block and no crystal part. The mode is text, so a test can
// pass a value such as 2 that is refused; params goes in unescaped and has to be well-formed XML
// itself.
std::string Block(const std::string& mode, const std::string& params) {
    return "<?xml version=\"1.0\"?><visualContParams><d4mat2slicer><mode>" + mode + "</mode><params>" + params +
           "</params></d4mat2slicer></visualContParams>";
}

// The code ABC selects no goniometer, so deviceEncode starts empty. It is set before the object is
// built because the constructor's defaults depend on it.
TEST(D4MatXmlParams, DefaultsAndAnEmptyStore) {
    EnvGuard env("VELKARIS_INST_CODE", "ABC");
    TreatD4Matrix2XmlParams t;
    EXPECT_EQ(t.mode, 0u);
    EXPECT_EQ(t.maskFile, "default");
    EXPECT_EQ(t.normFactor, 1000000.0);
    EXPECT_EQ(t.timeIndepBack, "TOF:None");
    EXPECT_EQ(t.dio, 1u);
    EXPECT_EQ(t.deviceEncode, "");
    EXPECT_EQ(t.deviceEncodeDic.PutKey(0), "GX07-PQ");
    EXPECT_EQ(t.deviceEncodeDic.Put(1), 0.00366);
    EXPECT_EQ(t.dataReductions.Size(), 1u);
    EXPECT_EQ(t.PutXmlString(), "") << "no document, no text";
    EXPECT_EQ(t.CheckDeviceEncodeName("GX12-PQ"), 1u);
    EXPECT_EQ(t.CheckDeviceEncodeName("gx12-pq"), 0u);
}

// The instrument code must match exactly: a longer code (XURX) or lower case (qeb) leaves the
// device name empty and the angle per encode at 0.0.
TEST(D4MatXmlParams, InstrumentCodeChoosesTheGoniometer) {
    struct Case {
        const char* code;
        std::string device;
        Double ape;
    };
    for (const Case& c : {Case{"XUR", "GX07-PQ", -0.002866242038}, Case{"QEB", "GX12-PQ", 0.00366},
                          Case{"XURX", "", 0.0}, Case{"qeb", "", 0.0}}) {
        EnvGuard env("VELKARIS_INST_CODE", c.code);
        TreatD4Matrix2XmlParams t;
        EXPECT_EQ(t.deviceEncode, c.device) << c.code;
        EXPECT_EQ(t.anglePerEncode, c.ape) << c.code;
    }
}

TEST(D4MatXmlParams, ContinuousRotationBlockRoundTrips) {
    TreatD4Matrix2XmlParams t;
    ASSERT_TRUE(t.ImportXmlString(kCrystal, false));
    // These fractions are exact in binary (10.5, 20.25, 45.5), so the equality checks after the
    // trip through text do not hinge on rounding.
    t.AddRunNo(1001, 10.5);
    t.AddRunNo(1002, 20.25);
    t.ei = 45.5;
    t.timeSlice0 = -1;
    t.timeSlice1 = 3;
    t.angleStep = 0.5;
    t.dio = 3;
    t.dataReductions["file"] = "reduce.py";
    const std::string text = t.PutXmlString();
    // The second call has to replace the block the first one put into the held document; appending
    // would double it.
    EXPECT_EQ(t.PutXmlString(), text) << "writing twice gives the same text";
    EXPECT_NE(text.find("<name>S</name>"), std::string::npos) << "the crystal part stays";
    EXPECT_NE(text.find("<mode>0</mode>"), std::string::npos);
    EXPECT_EQ(text.find("runList"), std::string::npos) << "mode 0 writes no run list";

    TreatD4Matrix2XmlParams back;
    ASSERT_TRUE(back.ImportXmlString(text, true));
    ASSERT_EQ(back.runNoAngleList.size(), 2u);
    EXPECT_EQ(back.runNoAngleList[0], std::make_pair(UInt4(1001), 10.5));
    EXPECT_EQ(back.runNoAngleList[1], std::make_pair(UInt4(1002), 20.25));
    EXPECT_EQ(back.ei, 45.5);
    EXPECT_EQ(back.timeSlice0, -1.0);
    EXPECT_EQ(back.timeSlice1, 3.0);
    EXPECT_EQ(back.angleStep, 0.5);
    EXPECT_EQ(back.dio, 3u);
    EXPECT_EQ(back.dataReductions.Find("file"), "reduce.py");
}

// Each case starts from preset values and shows which ones the block replaces. Run numbers and
// angles are paired up to the shorter list, a time slice counts only with exactly two values, and
// a known device name overrides the written angle per encode.
TEST(D4MatXmlParams, ContinuousRotationReadingRules) {
    struct Case {
        const char* what;
        std::string params;
        size_t pairs;
        Double ts0, ape;
    };
    const std::vector<Case> cases = {
        {"three runs, two angles", "<runNo>1, 2,\n 3</runNo><angleStart>1.5,2.5</angleStart>", 2, 7.0, 0.0},
        {"one time-slice value", "<timeSlice>4</timeSlice>", 0, 7.0, 0.0},
        {"three time-slice values", "<timeSlice>4,5,6</timeSlice>", 0, 7.0, 0.0},
        {"two time-slice values", "<timeSlice>4, 5</timeSlice>", 0, 4.0, 0.0},
        {"dictionary wins", "<deviceEncode>GX12-PQ</deviceEncode><anglePerEncode>1.0</anglePerEncode>", 0, 7.0,
         0.00366},
        {"unknown goniometer keeps the number", "<deviceEncode>ZZ</deviceEncode><anglePerEncode>1.0</anglePerEncode>",
         0, 7.0, 1.0},
    };
    for (const Case& c : cases) {
        EnvGuard env("VELKARIS_INST_CODE", "ABC");
        TreatD4Matrix2XmlParams t;
        // 7.0 marks an untouched time slice: one or three values leave it, while 4, 5 turns it
        // into 4.0.
        t.timeSlice0 = 7.0;
        // This pair has to vanish even when the block names no runs, which is why those cases
        // expect zero pairs.
        t.AddRunNo(9, 9.0);
        ASSERT_TRUE(t.ImportXmlString(Block("0", c.params), true)) << c.what;
        EXPECT_EQ(t.runNoAngleList.size(), c.pairs) << c.what;
        EXPECT_EQ(t.timeSlice0, c.ts0) << c.what;
        EXPECT_EQ(t.anglePerEncode, c.ape) << c.what;
    }
}

// The run list is accepted directly under params or nested in a second runList element, with the
// same result.
TEST(D4MatXmlParams, StepByStepRunListInBothLayouts) {
    // A usable entry has five colon-separated fields. Entry 1 has four, and num claims 4 although
    // three run elements follow, so the reader has to cope with both.
    const std::string entries =
        "<num>4</num><run i=\"0\">0012.500:123+124:  10.000:5:3</run><run i=\"1\">1:2:3:4</run>"
        "<run i=\"2\">-5.25:7:-5.250:1:3</run>";
    for (const std::string& list : {"<runList>" + entries + "</runList>",
                                    "<runList><runList>" + entries + "</runList></runList>"}) {
        TreatD4Matrix2XmlParams t;
        t.RunList["old"] = "x";
        ASSERT_TRUE(t.ImportXmlString(Block("1", "<SBSgonioAtZero>2.5</SBSgonioAtZero>" + list), true));
        EXPECT_EQ(t.mode, 1u);
        EXPECT_EQ(t.SBS_gonioAtZero, 2.5);
        // The four-field entry is skipped and num is bounded by the three run elements.
        ASSERT_EQ(t.RunList.Size(), 2u) << list;
        EXPECT_EQ(t.RunList.PutKey(0), "0012.500");
        // The XML store collapses runs of blanks in element text.
        EXPECT_EQ(t.RunList.Put(0), "0012.500:123+124: 10.000:5:3");
        // The key is rewritten to sign, zero padding and three decimals: -5.25 becomes -005.250,
        // eight characters like 0012.500.
        EXPECT_EQ(t.RunList.PutKey(1), "-005.250");
    }
    TreatD4Matrix2XmlParams t;
    ASSERT_TRUE(t.ImportXmlString(Block("1", "<runList>" + entries + "</runList>"), true));
    t.mode = 1;
    const std::string text = t.PutXmlString();
    TreatD4Matrix2XmlParams back;
    ASSERT_TRUE(back.ImportXmlString(text, true));
    ASSERT_EQ(back.RunList.Size(), 2u);
    EXPECT_EQ(back.RunList.Put(1), t.RunList.Put(1));
}

// A bad mode stops writing and reading in different ways: PutXmlString gives back an empty text,
// while ImportXmlString returns false after the common values have been taken.
TEST(D4MatXmlParams, InvalidModesAndInvalidText) {
    TreatD4Matrix2XmlParams t;
    ASSERT_TRUE(t.ImportXmlString(kCrystal, false));
    t.mode = 2;
    std::string text = "x";
    EXPECT_TRUE(Contains(LogOf([&] { text = t.PutXmlString(); }),
                         "TreatD4Matrix2XmlParams::PutXmlString() mode value is invalid."));
    EXPECT_EQ(text, "");

    TreatD4Matrix2XmlParams r;
    bool ok = true;
    EXPECT_TRUE(Contains(LogOf([&] { ok = r.ImportXmlString(Block("2", "<ei>7</ei>"), true); }),
                         "ImportXmlString > read mode value is invalid."));
    EXPECT_FALSE(ok);
    EXPECT_EQ(r.ei, 7.0) << "the common values are set before the mode is read";

    TreatD4Matrix2XmlParams bad;
    bad.ei = 3.0;
    EXPECT_TRUE(Contains(LogOf([&] { ok = bad.ImportXmlString("not <xml", true); }),
                         "TreatD4Matrxi2XmlParams : ImportXmlString > LoadFromString error"));
    EXPECT_FALSE(ok);
    EXPECT_EQ(bad.ei, 3.0);
    const std::vector<std::string> log = LogOf([&] { TreatD4Matrix2XmlParams c("<<<"); });
    EXPECT_TRUE(Contains(log, "TreatD4Matrxi2XmlParams : ImportXmlString error"));
}

TEST(D4MatXmlParams, ClearDropsTheBlockOrTheDocument) {
    TreatD4Matrix2XmlParams t;
    ASSERT_TRUE(t.ImportXmlString(kCrystal, false));
    t.AddRunNo(1, 1.0);
    const std::string withBlock = t.PutXmlString();
    ASSERT_NE(withBlock.find("<mode>"), std::string::npos);
    // Clear(false) drops the held document, so the text is empty again as for a fresh object,
    // while the run pair remains as a member value.
    t.Clear(false);
    EXPECT_EQ(t.PutXmlString(), "");
    EXPECT_EQ(t.runNoAngleList.size(), 1u) << "values are never touched";
}

// The names are repeated as literals because a round trip would still pass if writer and reader
// changed together. KEY_ROOT and KEY_PARAMS are paths from the root, the latter made of the root,
// KEY_D4MAT2 and params; the rest are bare names.
TEST(D4MatXmlParams, ConstantsHaveTheirValues) {
    typedef TreatD4Matrix2XmlParams T;
    const std::vector<std::pair<std::string, std::string> > table = {
        {T::KEY_ROOT, "/visualContParams"},
        {T::KEY_D4MAT2, "d4mat2slicer"},
        {T::KEY_PARAMS, "/visualContParams/d4mat2slicer/params"},
        {T::KEY_MODE, "mode"},
        {T::KEY_RUNNO, "runNo"},
        {T::KEY_EI, "ei"},
        {T::KEY_EBIN, "energyBin"},
        {T::KEY_EMIN, "energyMin"},
        {T::KEY_EMAX, "energyMax"},
        {T::KEY_MASK, "maskFile"},
        {T::KEY_NORMFACT, "normFactor"},
        {T::KEY_TIMEBACK, "timeIndepBack"},
        {T::KEY_DETEFFI, "detectorEffiInfo"},
        {T::KEY_ANGS, "angleStart"},
        {T::KEY_ANGMIN, "angleMin"},
        {T::KEY_ANGMAX, "angleMax"},
        {T::KEY_ANGT, "angleStep"},
        {T::KEY_TSLS, "timeSlice"},
        {T::KEY_DEVICEENCODE, "deviceEncode"},
        {T::KEY_ANGPERENCODE, "anglePerEncode"},
        {T::KEY_DIO, "kwistelDio"},
        {T::KEY_DRC, "dataReductions"},
        {T::KEY_DRC_F, "file"},
        {T::KEY_SBS_GONIO, "SBSgonioAtZero"},
        {T::KEY_RUNLIST, "runList"},
        {T::KEY_RUNLIST_NUM, "num"},
        {T::KEY_RUNLIST_RUN, "run"},
    };
    for (const auto& kv : table) EXPECT_EQ(kv.first, kv.second);
}

}  // namespace
