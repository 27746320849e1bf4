// The sas/rpmt section of the detector information: defaults, reading,
// refused values, output texts, clearing, and the position conversion.
#include "smallangle/rpmt/SASDetectorInfoEditorRPMT.hh"
#include "reduction/readout/tests/ReadoutTestSupport.hh"

#include <gtest/gtest.h>

using namespace velkaris_readout_test;

namespace {

// The readout tests' detector information with a sas/rpmt section.
std::string WithSection(const std::string& section, const std::vector<Det>& dets = DefaultDets()) {
    // The section goes in just before the closing instrumentInfo tag. An empty section inserts
    // nothing at all, not even an empty sas element, so that case tests a text without the tags.
    // If the detector text lacked the closing tag, find would give npos and insert would throw.
    std::string x = Detector(dets);
    const std::string at = "</instrumentInfo>";
    return x.insert(x.find(at), section.empty() ? "" : "<sas><rpmt>" + section + "</rpmt></sas>");
}

typedef std::pair<UInt4, UInt4> R;

// The table gives the values expected after one read into a fresh editor. An element that is
// absent, empty, refused or has the wrong number of range values must leave the default. The sizes
// lose their sign, so a sizeXch of -20 is expected as 20, while the shifts keep theirs, as -3
// does.
TEST(SASDetectorInfoEditorRPMT, ReadsTheSectionAndKeepsWhatItLacks) {
    struct Case {
        const char* what;
        std::string section;
        UInt4 lines, width, sx, sy;
        Int4 xs, ys;
        R rx, ry;
        Double g;
    } cases[] = {
        {"no section: defaults", "", 1024, 2, 304, 304, 0, 0, R(128, 1024), R(128, 1024), 0.0},
        {"every value",
         "<numOfLines>512</numOfLines><binWidth>4</binWidth><sizeXch>100</sizeXch><sizeYch>120</sizeYch>"
         "<XchShift>-3</XchShift><YchShift>5</YchShift><PHeightXRange>128, 2000</PHeightXRange>"
         "<PHeightYRange>10,20</PHeightYRange><incidentGravityParam>0.25</incidentGravityParam>",
         512, 4, 100, 120, -3, 5, R(128, 2000), R(10, 20), 0.25},
        {"one or three range values, empty elements",
         "<PHeightXRange>128</PHeightXRange><PHeightYRange>1,2,3</PHeightYRange><sizeXch></sizeXch>", 1024, 2, 304,
         304, 0, 0, R(128, 1024), R(128, 1024), 0.0},
        {"numOfLines above 65536 and binWidth 0 are refused",
         "<numOfLines>70000</numOfLines><binWidth>0</binWidth><sizeXch>-20</sizeXch>", 1024, 2, 20, 304, 0, 0,
         R(128, 1024), R(128, 1024), 0.0},
    };
    for (const Case& c : cases) {
        SASDetectorInfoEditorRPMT e;
        // ASSERT_TRUE leaves just the lambda, not the test. After a failed read the expectations
        // below still run for that case, so the first message is the one to look at.
        Captured([&] { ASSERT_TRUE(e.Read(WithSection(c.section))) << c.what; });
        EXPECT_EQ(e.PutNumOfLines(), c.lines) << c.what;
        EXPECT_EQ(e.PutBinWidth(), c.width) << c.what;
        EXPECT_EQ(e.PutSizeXch(), c.sx) << c.what;
        EXPECT_EQ(e.PutSizeYch(), c.sy) << c.what;
        EXPECT_EQ(e.PutXchShift(), c.xs) << c.what;
        EXPECT_EQ(e.PutYchShift(), c.ys) << c.what;
        EXPECT_EQ(e.PutPHRangeX(), c.rx) << c.what;
        EXPECT_EQ(e.PutPHRangeY(), c.ry) << c.what;
        EXPECT_DOUBLE_EQ(e.PutIncidentGravityParam(), c.g) << c.what;
    }
    // A second read of a file with fewer tags keeps the earlier values.
    SASDetectorInfoEditorRPMT e(WithSection("<sizeXch>100</sizeXch>"), true);
    EXPECT_EQ(e.PutSizeXch(), 100u);
    // This section has no sizeXch. Had the second read started again from the defaults, the value
    // would be 304 and not the 100 of the first read.
    Captured([&] { ASSERT_TRUE(e.Read(WithSection("<sizeYch>90</sizeYch>"))); });
    EXPECT_EQ(e.PutSizeXch(), 100u);
    EXPECT_EQ(e.PutSizeYch(), 90u);
    EXPECT_DOUBLE_EQ(e.PutL2(), 4000.0);
}

// Without a record the number getters give 0, not the defaults such as 1024, and the setters that
// write into the record return false. The pixel sizes and the beam centre do not depend on the
// record.
TEST(SASDetectorInfoEditorRPMT, GettersAndSettersWithoutARecord) {
    SASDetectorInfoEditorRPMT e;
    EXPECT_EQ(e._instRPMT, nullptr);
    EXPECT_EQ(e.PutNumOfLines(), 0u);
    EXPECT_EQ(e.PutPHRangeX(), R(0, 0));
    EXPECT_DOUBLE_EQ(e.PutPixelSizeX(), 0.205);
    EXPECT_DOUBLE_EQ(e.PutPixelSizeY(), 0.207);
    EXPECT_FALSE(e.SetChannelShift(1, 2));
    EXPECT_FALSE(e.SetIncidentGravityParam(1.0));
    EXPECT_DOUBLE_EQ(e.PutL2(), 0.0);
    EXPECT_TRUE(e.SetBeamCenterPixel(5, 6));
    EXPECT_FALSE(e.SetBeamCenterPixel(-1, 10));
    // The refused centre (-1, 10) must leave the earlier pair whole, with neither half replaced.
    EXPECT_EQ(e.PutBeamCenterPixel(), std::make_pair(5.0, 6.0));

    // Reading a text without the section still creates the record, filled with defaults, so the
    // setter refused above now succeeds.
    Captured([&] { ASSERT_TRUE(e.Read(WithSection(""))); });
    EXPECT_TRUE(e.SetChannelShift(1, 2));
    EXPECT_EQ(e.PutYchShift(), 2);
    e.Clear(3);
    EXPECT_EQ(e._instRPMT, nullptr);
    EXPECT_EQ(e.PutXchShift(), 0);
}

// Values are looked up as complete elements in the output text, which checks the tag and the
// number format together. The 1024 was never in the input, so defaults are written out too.
TEST(SASDetectorInfoEditorRPMT, OutputTextsAndTheSectionAfterClear) {
    SASDetectorInfoEditorRPMT e(WithSection("<PHeightXRange>128,2000</PHeightXRange><XchShift>-7</XchShift>"), true);
    ASSERT_TRUE(e.SetIncidentGravityParam(0.5));
    std::string xml;
    Captured([&] { xml = e.OutXml(); });
    for (const char* t : {"<numOfLines>1024</numOfLines>", "<XchShift>-7</XchShift>",
                          "<PHeightXRange>128,2000</PHeightXRange>",
                          "<incidentGravityParam>0.5000000000</incidentGravityParam>"})
        EXPECT_NE(xml.find(t), std::string::npos) << t;
    ASSERT_TRUE(e.SetIncidentGravityParam(-123456789012.5));
    Captured([&] { xml = e.OutXml(); });
    // The whole "%.10f" text, however long.
    EXPECT_NE(xml.find("<incidentGravityParam>-123456789012.5000000000</incidentGravityParam>"), std::string::npos);

    // Reading the output back gives the same section.
    SASDetectorInfoEditorRPMT back(xml, true);
    EXPECT_EQ(back.PutPHRangeX(), R(128, 2000));
    EXPECT_EQ(back.PutXchShift(), -7);

    e.Clear(5);
    Captured([&] { xml = e.OutXml(); });
    // After Clear the section's tags must be gone altogether, while the surrounding detector text
    // is still written.
    EXPECT_EQ(xml.find("rpmt"), std::string::npos);
    EXPECT_NE(xml.find("instrumentInfo"), std::string::npos);
}

// The conversion happens while OutXml runs, so each check first calls it and then looks at the
// positions. first and last are copies taken before any output and stand for the positions as
// read.
TEST(SASDetectorInfoEditorRPMT, PositionConversionRepeatsFromThePositionsAsRead) {
    // Three detectors of 4 x 3 channels, 1000 apart along x.
    std::vector<Det> dets = {{0, 0, 0, 0, 4, 0, 3, 0}, {0, 0, 1, 0, 4, 0, 3, 12}, {0, 0, 2, 0, 4, 0, 3, 24}};
    // Different channel counts give different divisors, 3 - 1 = 2 for x and 5 - 1 = 4 for y, so
    // swapped axes would show up.
    SASDetectorInfoEditorRPMT e(WithSection("<sizeXch>3</sizeXch><sizeYch>5</sizeYch>", dets), true);
    const std::vector<Double> first = e.PutDE()->PutPositionInfoParams(0);
    const std::vector<Double> last = e.PutDE()->PutPositionInfoParams(2);
    std::string xml;
    // No centre, no angle: unchanged.
    Captured([&] { xml = e.OutXml(); });
    EXPECT_EQ(e.PutDE()->PutPositionInfoParams(1), (std::vector<Double>{1000, 0, 4000, 400, 0, 0, 0, 300, 0, 200, 150,
                                                                          100, 100}));
    // A centre and no angle: re-spaced between first and last, each axis by
    // its own channel count minus one.
    ASSERT_TRUE(e.SetBeamCenterPixel(10, 20));
    Captured([&] { xml = e.OutXml(); });
    const std::vector<Double> p1 = e.PutDE()->PutPositionInfoParams(1);
    // With x running from 0 to 2000, the middle detector lands on 0 + 2000 / 2 = 1000.
    EXPECT_DOUBLE_EQ(p1[0], first[0] + (last[0] - first[0]) / 2.0);
    EXPECT_DOUBLE_EQ(p1[1], first[1] + (last[1] - first[1]) / 4.0);
    EXPECT_DOUBLE_EQ(p1[2], 4000.0);
    // A rotation by 90 degrees about the pivot turns the direction; a second
    // output gives the same positions, not a second rotation.
    ASSERT_TRUE(e.SetRotateAngle(90.0));
    std::string once, twice;
    Captured([&] { once = e.OutXml(); });
    const std::vector<Double> r0 = e.PutDE()->PutPositionInfoParams(0);
    Captured([&] { twice = e.OutXml(); });
    EXPECT_EQ(once, twice);
    EXPECT_NEAR(r0[3], 0.0, 1e-9);
    EXPECT_NEAR(r0[4], 400.0, 1e-9);
    // The pivot is the centre's distance from half the channel count, times the pixel size: 0.205
    // * 8.5 = 1.7425 and 0.207 * 17.5 = 3.6225. A quarter turn maps an offset (dx, dy) to (-dy,
    // dx), so a detector at (0, 0) moves to (5.365, 1.88).
    const Double px = 0.205 * (10 - 1.5), py = 0.207 * (20 - 2.5);
    EXPECT_NEAR(r0[0], px - (first[1] - py), 1e-9);
    EXPECT_NEAR(r0[1], py + (first[0] - px), 1e-9);
    // Back to no centre and no angle: the positions as read.
    ASSERT_TRUE(e.SetBeamCenterPixel(0, 0));
    ASSERT_TRUE(e.SetRotateAngle(0));
    Captured([&] { xml = e.OutXml(); });
    // The comparison is exact, without a tolerance: the positions must be restored from the values
    // read, not turned back by calculation.
    EXPECT_EQ(e.PutDE()->PutPositionInfoParams(0), first);
    // Fewer than two channels on an axis: positions unchanged.
    ASSERT_TRUE(e.SetBeamCenterPixel(1, 1));
    // The count is set in the record itself, after reading. Re-spacing would divide by 1 - 1 = 0
    // here, hence the rule that positions stay.
    e._instRPMT->sizeXch = 1;
    Captured([&] { xml = e.OutXml(); });
    EXPECT_EQ(e.PutDE()->PutPositionInfoParams(2), last);
}

}  // namespace
