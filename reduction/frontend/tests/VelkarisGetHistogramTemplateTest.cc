// The choices the front-end template keeps for a conversion, and what it
// makes of them, on the small instrument of FrontEndTestSupport.hh.
#include "reduction/frontend/VelkarisGetNodrikHistogram.hh"
#include "reduction/frontend/tests/FrontEndTestSupport.hh"

#include <optional>
#include <sys/stat.h>

using namespace velkaris_frontend_test;

namespace {

// Each test builds its own front ends on the description files that SetUp writes, so a test may
// overwrite environ_ana.xml without touching the others.
class HistogramTemplateTest : public FrontEndTest {
protected:
    // A front end with run 1234 set.
    void SetRun(VelkarisGetNodrikHistogram& f) {
        // A failed ASSERT inside the lambda leaves the lambda only, so the calling test runs on
        // after a refused run. The text goes to a local, which keeps the output member as it was.
        std::string out = Captured([&] { ASSERT_TRUE(f.SetRunNo(1234)); });
    }
    // Holds the text of the latest capture assigned to it, so a message has to be checked before
    // the next capture replaces it.
    std::string output;
};

TEST_F(HistogramTemplateTest, StatusNeedsTheInstrumentAndTheUserFolder) {
    {
        // The inner scope ends this front end before the environment changes below.
        VelkarisGetNodrikHistogram f;
        EXPECT_TRUE(f.GetStatus());
        EXPECT_EQ(f._InstXmlPath, root + "/base/XUR/ana/xml");
        EXPECT_EQ(f._UserDir, user);
    }
    env.Set("VELKARIS_USR_DIR", NULL);
    env.Set("HOME", NULL);
    // The optional lets the constructor run inside the capture while the object outlives the
    // lambda; emplace builds it in place, as the class cannot be copied.
    std::optional<VelkarisGetNodrikHistogram> f;
    output = Captured([&] { f.emplace(); });
    EXPECT_FALSE(f->GetStatus());
    // The instrument folder is still found, so the false status comes from the user folder alone.
    EXPECT_EQ(f->_InstXmlPath, root + "/base/XUR/ana/xml");
    EXPECT_TRUE(Has(output, "VelkarisGetHistogramTemplate::Initialize >> Not found Environment Variable VELKARIS_USR_DIR"))
        << output;
    // No setter changes the status.
    Captured([&] { f->SetTimeRange("600,1200"); });
    EXPECT_FALSE(f->GetStatus());
}

TEST_F(HistogramTemplateTest, RunNumbers) {
    VelkarisGetNodrikHistogram f;
    bool ok = false;
    // Single numbers and ranges mix in one list: 1236-1237 expands to both runs, 1235 stays out,
    // and the first number becomes _RunNo.
    output = Captured([&] { ok = f.SetRunNo("1234,1236-1237"); });
    ASSERT_TRUE(ok) << output;
    EXPECT_EQ(f._RunNo, 1234u);
    EXPECT_EQ(f._RunNoList, (std::vector<UInt4>{1234, 1236, 1237}));
    // These values come from Detector() and Wiring(), which shows that SetRunNo has already loaded
    // the description files.
    EXPECT_EQ(f.PutL1(), 18000.0);
    EXPECT_EQ(f.PutTypicalL2(), 2500.0);
    EXPECT_EQ(f.PutNumOfPixelForDet(2), 4u);

    // Outside every period, or more than six digits: refused, run kept.
    WriteFile(xml + "/environ_ana.xml", Environ("mask_XUR.txt", 2000));
    // 5000 has few enough digits but lies past the period's new end, 2000; 1000000 has seven
    // digits. The same front end refuses 5000, so the rewritten environment file is read again on
    // this call.
    for (UInt4 run : {5000u, 1000000u}) {
        output = Captured([&] { ok = f.SetRunNo(run); });
        EXPECT_FALSE(ok) << run;
        EXPECT_EQ(f._RunNo, 1234u) << run;
        EXPECT_EQ(f._RunNoList.size(), 3u) << run;
    }
    // The output here is that of the last pass, run 1000000.
    EXPECT_TRUE(Has(output, "SetRunNo >> run number 1000000 has more than six digits")) << output;

    // Files given directly; a file that is not there names itself.
    output = Captured([&] { ok = f.SetRunNo(77, xml + "/WiringInfo_XUR.xml", "-", "0"); });
    EXPECT_TRUE(ok) << output;
    EXPECT_EQ(f._RunNoList, std::vector<UInt4>{77});
    // With the files given directly, no environment file is remembered.
    EXPECT_EQ(f._EnvFile, "");
    output = Captured([&] { ok = f.SetRunNo("78", "-", "nowhere.xml", "0"); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Has(output, "VelkarisGetHistogramTemplate::SetRunNo >> DetectorInfo is invalid. (nowhere.xml)"))
        << output;
}

TEST_F(HistogramTemplateTest, DetectorInfoGettersBeforeARun) {
    VelkarisGetNodrikHistogram f;
    // Starts at a value the getter must overwrite, so the 0.0 below is known to be its answer
    // before a run.
    Double l1 = -1.0;
    output = Captured([&] { l1 = f.PutL1(); });
    EXPECT_EQ(l1, 0.0);
    EXPECT_TRUE(Has(output, "VelkarisDetectorInfoEditorTemplate::PutInstL1 >> Not ready ")) << output;
}

TEST_F(HistogramTemplateTest, TimeRanges) {
    WriteFile(xml + "/comments.txt", "# only\n# comments\n");
    // The three-field line is reported and dropped while the call still succeeds. The two good
    // lines become one flat list of start and end pairs: 0, 600, 600, 1200.
    WriteFile(xml + "/slices.txt", "# start,end\n0,600\n600,1200\n1,2,3\n");
    struct Case {
        std::string params;
        bool ok;
        Double start, end;
        std::string startDate, endDate;
        std::vector<Double> slices;
        std::string said;
    };
    // A start and end of -1 with empty dates mean that no range is set, which is also the state
    // after a refusal. Seconds are stored in the order given, so 1200,600 stays that way round. In
    // the date form slashes and colons become commas and 0.0 is appended: 2024/1/5,10:00:00 is
    // kept as 2024,1,5,10,00,00,0.0.
    const std::vector<Case> cases = {
        {"All", true, -1, -1, "", "", {}, ""},
        {"aLL", true, -1, -1, "", "", {}, ""},
        {"600,1200", true, 600, 1200, "", "", {}, ""},
        {"1200,600", true, 1200, 600, "", "", {}, ""},
        {"2024/1/5,10:00:00,2024/1/5,12:30:00", true, -1, -1, "2024,1,5,10,00,00,0.0", "2024,1,5,12,30,00,0.0", {},
         "SetTImeRange >> Time Slice (Date form) = 2024,1,5,12,30,00,0.0"},
        {"2024/1/5,1000,2024/1/5,12:30:00", false, -1, -1, "", "", {}, "SetTimeRange : parameters format is invalide."},
        {"1,2,3", false, -1, -1, "", "", {}, ""},
        {"comments.txt", false, -1, -1, "", "", {}, "SetTimeRange : file found but no content"},
        {"slices.txt", true, -1, -1, "", "", {0, 600, 600, 1200}, "SetTimeRange : invalid text line (1,2,3)"},
        {"absent.txt", false, -1, -1, "", "", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        VelkarisGetNodrikHistogram f;
        // An earlier range is always gone.
        Captured([&] { f.SetTimeRange("5,6"); f.SetCaseInfo("cases_XUR.xml"); });
        bool ok = false;
        output = Captured([&] { ok = f.SetTimeRange(c.params); });
        EXPECT_EQ(ok, c.ok) << output;
        EXPECT_EQ(f._StartTime, c.start);
        EXPECT_EQ(f._EndTime, c.end);
        EXPECT_EQ(f._StartDate, c.startDate);
        EXPECT_EQ(f._EndDate, c.endDate);
        EXPECT_EQ(f._TimeSliceList, c.slices);
        if (c.said.empty()) {
            // Searching for the short prefix catches both spellings, SetTimeRange and
            // SetTImeRange, that the messages use.
            EXPECT_EQ(output.find("SetT"), std::string::npos) << output;
        } else {
            EXPECT_TRUE(Has(output, c.said)) << output;
        }
        // Time slices take the place of the cases.
        EXPECT_EQ(f._CaseInfoFile.empty(), !c.slices.empty());
    }
}

TEST_F(HistogramTemplateTest, CaseInformationAndBackgroundFiles) {
    VelkarisGetNodrikHistogram f;
    EXPECT_TRUE(f.SetCaseInfo("cases_XUR.xml"));
    EXPECT_EQ(f._CaseInfoFile, xml + "/cases_XUR.xml");
    // "None" and more than one item keep the file.
    EXPECT_TRUE(f.SetCaseInfo("none"));
    EXPECT_TRUE(f.SetCaseInfo("a.xml,b.xml"));
    EXPECT_EQ(f._CaseInfoFile, xml + "/cases_XUR.xml");
    bool ok = true;
    // A missing case file clears the earlier choice, whereas a missing background file, further
    // down, leaves the stored name in place.
    output = Captured([&] { ok = f.SetCaseInfo("absent.xml"); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(f._CaseInfoFile, "");
    EXPECT_TRUE(Has(output, "SetCaseInfo : not found parameter file = absent.xml")) << output;

    // Saving and reading share the one file name; _isReadTimeDependBackGround tells which of the
    // two is meant.
    f.SetSaveFileOfTimeDependBackGround("bg.xml");
    EXPECT_FALSE(f._isReadTimeDependBackGround);
    EXPECT_EQ(f._TimeDependBackGroundFile, "bg.xml");
    EXPECT_FALSE(f.SetFileOfTimeDependBackGround("absent.xml"));
    EXPECT_EQ(f._TimeDependBackGroundFile, "bg.xml");
    // The case file serves here just as a file that exists: the setter finds the path and accepts
    // it whatever the file describes.
    EXPECT_TRUE(f.SetFileOfTimeDependBackGround("cases_XUR.xml"));
    EXPECT_TRUE(f._isReadTimeDependBackGround);
    EXPECT_EQ(f._TimeDependBackGroundFile, xml + "/cases_XUR.xml");
}

TEST_F(HistogramTemplateTest, TofShifts) {
    struct Case {
        std::string params;
        bool ok;
        UInt4 id;
        std::vector<Double> values;
        std::string said;
    };
    // Pattern 1 needs five values after its id, so four are refused. Pattern 0 stands alone in
    // this string form. After a refusal the id is 0xFFFFFFFF and the value list is empty.
    const std::vector<Case> cases = {
        {"1,1,2,3,4,5", true, 1, {1, 2, 3, 4, 5}, ""},
        {"1,1,2,3,4", false, 0xFFFFFFFFu, {}, "SetTofShiftInfo >> params size is not match. "},
        {"2", false, 0xFFFFFFFFu, {}, "SetTofShiftInfo >> ptnId is invalid.(2)"},
        {"0", true, 0, {}, ""},
        {"0,1,2", false, 0xFFFFFFFFu, {}, "SetTofShiftInfo >> two params conflict "},
        {"", false, 0xFFFFFFFFu, {}, "SetTofShiftInfo >> params are invalid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        VelkarisGetNodrikHistogram f;
        bool ok = false;
        output = Captured([&] { ok = f.SetTofShiftInfo(c.params); });
        EXPECT_EQ(ok, c.ok) << output;
        EXPECT_EQ(f._TofShiftPtnId, c.id);
        EXPECT_EQ(f._TofShiftParams, c.values);
        if (!c.said.empty()) {
            EXPECT_TRUE(Has(output, "VelkarisGetHistogramTemplate::" + c.said)) << output;
        }
    }
    // The table pattern with wavelengths.
    VelkarisGetNodrikHistogram f;
    // Values and wavelengths arrive as separate lists here, so pattern 0 can take both, unlike the
    // single string 0,1,2 refused above.
    EXPECT_TRUE(f.SetTofShiftInfo(0, "1,2", "0.5,0.7"));
    EXPECT_EQ(f._TofShiftParams, (std::vector<Double>{1, 2}));
    EXPECT_EQ(f._TofShiftLambdas, (std::vector<Double>{0.5, 0.7}));
}

TEST_F(HistogramTemplateTest, DetectorRangesExpandBanksAndKeepPlainItems) {
    struct Case {
        std::string params;
        std::vector<UInt4> pixels;  // of tubes 0, 1, 2 afterwards
    };
    // The wiring file gives each tube 4 pixels, so a 4 marks a tube the range did not touch. The
    // bank front holds tubes 0 and 1, hence front:32 gives 32, 32, 4.
    const std::vector<Case> cases = {
        {"front:32", {32, 32, 4}},
        {"back : 16", {4, 4, 16}},
        // A bank beside a plain item: both stay.
        {"back:16,0-1:8", {8, 8, 16}},
        {"0 - 1:2", {2, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        VelkarisGetNodrikHistogram f;
        // The run comes first because the bank names are defined in its detector file.
        SetRun(f);
        bool ok = false;
        output = Captured([&] {
            ASSERT_TRUE(f.SetDetParam("psd"));
            ok = f.SetDetRange(c.params);
        });
        // Also stops the test when SetDetParam failed, since that ASSERT leaves just the lambda,
        // with ok still false.
        ASSERT_TRUE(ok) << output;
        for (UInt4 d = 0; d < 3; ++d) EXPECT_EQ(f.PutNumOfPixelForDet(d), c.pixels[d]) << "tube " << d;
    }
}

TEST_F(HistogramTemplateTest, DescriptionFilesWithOverridesAndTheMaskPath) {
    VelkarisGetNodrikHistogram f;
    SetRun(f);
    std::vector<std::string> files;
    output = Captured([&] { files = f.MakeTempInfoFiles(); });
    ASSERT_EQ(files.size(), 3u) << output;
    // The first two entries are the XML texts themselves; the third is a path.
    EXPECT_TRUE(Has(files[0], "<wiringInfo")) << files[0];
    EXPECT_TRUE(Has(files[1], "<L1>18000")) << files[1];
    EXPECT_EQ(files[2], xml + "/mask_XUR.txt");

    // L1 and the sample position reach the detector text only.
    f.SetL1(17000.0);
    f.SetSamplePosition(1, 2, 3);
    f.SetSamplePosition(4, 5, 6);
    // A second call replaces the position and does not append to it.
    EXPECT_EQ(f._SamplePosition, (std::vector<Double>{4, 5, 6}));
    EXPECT_EQ(f.PutL1(), 18000.0);
    const std::string text = f.MakeTempDetectorInfo();
    EXPECT_TRUE(Has(text, "17000")) << text;
    EXPECT_TRUE(Has(text, "4.000000,5.000000,6.000000") || Has(text, "4,5,6")) << text;

    // A mask file found in neither folder keeps its bare name.
    WriteFile(xml + "/environ_ana.xml", Environ("absent_mask.txt"));
    // No new SetRunNo is needed: the changed mask name is picked up when the files are made.
    output = Captured([&] { files = f.MakeTempInfoFiles(); });
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[2], "absent_mask.txt");
    EXPECT_TRUE(Has(output, "MakeTempInfoFiles >> Not found file = absent_mask.txt")) << output;
}

TEST_F(HistogramTemplateTest, MaskingWithoutAMaskFileChangesNothing) {
    WriteFile(xml + "/environ_ana.xml", Environ(""));
    VelkarisGetNodrikHistogram f;
    SetRun(f);
    ElementContainerMatrix m;
    bool ok = false;
    // An empty matrix is enough, because without a mask name the call succeeds silently.
    output = Captured([&] { ok = f._SetMask(&m); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(output, "");
}

}  // namespace

namespace {

TEST_F(HistogramTemplateTest, DebugModeHandsOnPrivateFiles) {
    env.Set("VELKARIS_DEBUGMODE", "Y");
    VelkarisGetNodrikHistogram f;
    SetRun(f);
    std::vector<std::string> files;
    output = Captured([&] { files = f.MakeTempInfoFiles(); });
    // Only the first two entries, wiring and detector, are examined below.
    ASSERT_GE(files.size(), 2u) << output;
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(files[i]);
        // rfind with start 0 can match at the beginning only, which makes this a prefix test.
        EXPECT_EQ(files[i].rfind(user + "/ana/tmp/", 0), 0u);
        struct stat st;
        ASSERT_EQ(stat(files[i].c_str(), &st), 0);
        // The mask 0777 drops the file type bits; 0600 lets just the owner read and write.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_TRUE(Has(ReadFile(files[0]), "<wiringInfo"));
    // The converter loads them as it loads the texts.
    WriteRun({{0, 0, 0, 1500.0, 0}}, 2, 0);
    bool ok = false;
    // The run has no trigger files, which is enough here as no cases were asked for.
    output = Captured([&] { ok = f.LoadEventDataFiles(data, ""); });
    EXPECT_TRUE(ok) << output;
}

}  // namespace
