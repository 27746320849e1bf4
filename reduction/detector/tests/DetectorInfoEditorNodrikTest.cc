/*
 * Checks how the position parameters of a tube detector become pixel centres and solid angles. The
 * tests store parameters with SetPositionInfo, build the reader table with SetInfoAsReader and
 * then call the Calc methods, which answer from that table and not from PosiInfo. So
 * SetInfoAsReader has to run after the positions are stored and before the first calculation.
 * Refused calls are checked by the returned value and by the exact log lines that Logged captures.
 * The last test takes sample data through XML reading and writing.
 */
#include "reduction/detector/DetectorInfoEditorNodrik.hh"
#include "reduction/detector/tests/DetectorTestSupport.hh"

#include <cmath>

using namespace detector_test;

namespace {

typedef std::vector<std::string> Strings;

class DetectorInfoEditorNodrikTest : public DetectorTest {
protected:
    // Detector d gets the tube p as a one-axis position; the reader tables
    // are then built.
    void Tubes(DetectorInfoEditorNodrik& ed, const std::vector<std::pair<UInt4, std::vector<Double> > >& tubes) {
        for (const auto& t : tubes) ed.SetPositionInfo(t.first, 1, t.second);
        // A failing ASSERT ends only this helper; the calling test runs on.
        ASSERT_TRUE(ed.SetInfoAsReader());
    }
};

TEST_F(DetectorInfoEditorNodrikTest, PixelCentresAlongTheTube) {
    DetectorInfoEditorNodrik ed;
    // The values are a reference point P, the tube vector, the distance from the pixel-0 end to P,
    // and then the width. With tube length L, pixel k of n lies (k + 0.5) * L / n - distance from
    // P along the vector: for k = 0, n = 4 and L = 1000 that is 125 - 500 = -375.
    Tubes(ed, {{0, {0, 0, 0, 0, 1000, 0, 500}},
               {1, {0, 0, 0, 0, 1000, 0, 500, 25.4}},
               {2, {0, 0, 0, 0, -1000, 0, 500, 25.4}},
               {3, {0, 0, 0, 0, 1000, 0, 500, 25.4, 1.0}},
               {4, {10, 20, 30, 0, 0, 0, 0}}});
    // Multiples of 125 are exact in binary floating point, so the results are compared without a
    // tolerance.
    const Double ys[] = {-375, -125, 125, 375};
    for (UInt4 k = 0; k < 4; ++k) {
        EXPECT_EQ(ed.CalcPsdPixelPosition(0, k, 4), std::vector<Double>({0.0, ys[k], 0.0})) << "pixel " << k;
        // With a width, the pixel extents follow; a component below the
        // width (a negative one too) gives the width.
        EXPECT_EQ(ed.CalcPsdPixelPosition(1, k, 4), std::vector<Double>({0.0, ys[k], 0.0, 25.4, 250.0, 25.4}));
        // The reversed vector flips the sign of each centre. Its Y extent is -250, which is below
        // 25.4 and so becomes the width.
        EXPECT_EQ(ed.CalcPsdPixelPosition(2, k, 4), std::vector<Double>({0.0, -ys[k], 0.0, 25.4, 25.4, 25.4}));
        // Nine or more values: three results.
        EXPECT_EQ(ed.CalcPsdPixelPosition(3, k, 4).size(), 3u);
        // A zero tube vector puts every pixel at the origin.
        EXPECT_EQ(ed.CalcPsdPixelPosition(4, k, 4), std::vector<Double>({0.0, 0.0, 0.0}));
    }
    // Beyond the pixel count: past the far end, without a message.
    std::vector<std::string> log = Logged([&] { EXPECT_EQ(ed.CalcPsdPixelPosition(0, 4, 4)[1], 625.0); });
    // Pixel 4 of 4 comes to 4.5 * 250 - 500 = 625, so the index is not held to the pixel count.
    EXPECT_TRUE(log.empty());
    // A pixel count of 0 gives non-finite positions.
    EXPECT_FALSE(std::isfinite(ed.CalcPsdPixelPosition(0, 0, 0)[1]));
}

TEST_F(DetectorInfoEditorNodrikTest, SolidAnglesOfTubePixels) {
    DetectorInfoEditorNodrik ed;
    // Pixel length 1; P lies 500.5 from the pixel-0 end, so pixel 500 sits at P.
    Tubes(ed, {{0, {4000, 0, 0, 0, 1000, 0, 500.5, 25.4}},
               {1, {4000, 0, 3000, 0, 1000, 0, 500.5, 25.4}},
               {2, {4000, 0, 3000, 0, 1000, 0, 500.5}}});
    // The pixel's extents along the axes are 0, 1 and 0, all below the width, so 25.4 is reported
    // three times.
    ASSERT_EQ(ed.CalcPsdPixelPosition(1, 500, 1000), std::vector<Double>({4000.0, 0.0, 3000.0, 25.4, 25.4, 25.4}));
    // The expected value is area over distance squared, with the tube at right angles to the line
    // of sight: length 1 times width 25.4. Detector 1 is sqrt(4000² + 3000²) = 5000 away.
    EXPECT_NEAR(ed.CalcPsdPixelSolidAngle(0, 500, 1000), 25.4 / (4000.0 * 4000.0), 1e-15);
    EXPECT_NEAR(ed.CalcPsdPixelSolidAngle(1, 500, 1000), 25.4 / (5000.0 * 5000.0), 1e-15);
    // The fast road and the general one agree to the last bit.
    std::vector<Double> r = ed.CalcPsdPixelPosition(1, 123, 1000);
    // The general method wants the pixel count, here 1000, ahead of the eight tube values of
    // detector 1.
    std::vector<Double> q = {1000, 4000, 0, 3000, 0, 1000, 0, 500.5, 25.4};
    EXPECT_EQ(ed.CalcPixelSolidAngle(&r, &q), ed.CalcPsdPixelSolidAngle(1, 123, 1000));
    // Without a width the area is 1, with a warning on every call.
    Double omega = 0.0;
    std::vector<std::string> log = Logged([&] {
        omega = ed.CalcPsdPixelSolidAngle(2, 500, 1000);
        ed.CalcPsdPixelSolidAngle(2, 500, 1000);
    });
    EXPECT_NEAR(omega, 1.0 / (5000.0 * 5000.0), 1e-15);
    EXPECT_EQ(log, Strings(2, "Warning : DetectorInfoEditorNodrik::WARNING :: CalcPixelSolidAngle > PSD width parameter "
                              "is not defined in DetectorInfo.xml "));
}

TEST_F(DetectorInfoEditorNodrikTest, DegenerateTubesGiveZeroNotNaN) {
    DetectorInfoEditorNodrik ed;
    // Pixel 3 of 10 on detector 1 lies at z = 1000 + 350 - 500 = 850, on the line from the origin
    // along the tube, so it shows no area. The single pixel of detector 2 comes to 500 - 500 = 0,
    // where the distance is zero.
    Tubes(ed, {{0, {0, 0, 0, 0, 0, 0, 0, 25.4}},           // zero tube vector
               {1, {0, 0, 1000, 0, 0, 1000, 500, 25.4}},   // seen end-on
               {2, {0, 0, 0, 0, 1000, 0, 500, 25.4}},      // pixel 0 of 1 at the origin
               {3, {0, 0, 0, 0, 1000, 0}},                 // too short
               {4, {0, 0, 0, 0, 0, 0}}});                  // zero vector, six values
    const std::string degenerate =
        "Warning : DetectorInfoEditorNodrik::CalcPixelSolidAngle > degenerate pixel (zero tube vector, or seen end-on or "
        "from its own place); solid angle set to 0";
    // Detector 3 is refused in the position step. Detector 4 passes that step with only six
    // values, because its vector is zero, and is refused in the solid angle step. The last case
    // repeats detector 2 with a pixel count of 0, whose non-finite position must also end as 0.
    struct Case {
        UInt4 det;
        UInt4 pixel, count;
        Strings log;
    } cases[] = {
        {0, 0, 10, {degenerate}},
        {1, 3, 10, {degenerate}},
        {2, 0, 1, {degenerate}},
        {3, 0, 10,
         {"ERROR : DetectorInfoEditorNodrik::CalcPsdPixelPosition >> too few position parameters for detId (3): 6 of 7"}},
        {4, 0, 10,
         {"ERROR : DetectorInfoEditorNodrik::CalcPixelSolidAngle > parameters for position is invalid in DetectorInfo.xml "}},
        {2, 0, 0, {degenerate}},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that the 0 came from the call.
        Double omega = -1.0;
        std::vector<std::string> log = Logged([&] { omega = ed.CalcPsdPixelSolidAngle(c.det, c.pixel, c.count); });
        EXPECT_EQ(omega, 0.0) << "detector " << c.det << " count " << c.count;
        EXPECT_EQ(log, c.log) << "detector " << c.det << " count " << c.count;
    }
    Logged([&] { EXPECT_TRUE(ed.CalcPsdPixelPosition(3, 0, 10).empty()); });
}

// Two conditions are checked: the reader table must exist, and the id must belong to a one-axis
// detector. Detector 0 has two axes and detector 7 was not stored, yet both give the same message.
// A refused solid angle logs one line, without a second one from the position method.
TEST_F(DetectorInfoEditorNodrikTest, OnlyOneAxisDetectorsAreTubes) {
    DetectorInfoEditorNodrik ed;
    ed.SetPositionInfo(0, 2, {0, 0, 0, 0, 1000, 0, 500});
    ed.SetPositionInfo(1, 1, {0, 0, 0, 0, 1000, 0, 500});
    std::vector<std::string> log = Logged([&] {
        EXPECT_TRUE(ed.CalcPsdPixelPosition(1, 0, 4).empty());
        EXPECT_EQ(ed.CalcPsdPixelSolidAngle(1, 0, 4), 0.0);
    });
    EXPECT_EQ(log, Strings({"ERROR : DetectorInfoEditorNodrik::CalcPsdPixelPosition >> not SetInfoAsReader ",
                            "ERROR : DetectorInfoEditorNodrik::CalcPsdSolidAngle >> not SetInfoAsReader "}));
    ASSERT_TRUE(ed.SetInfoAsReader());
    log = Logged([&] {
        EXPECT_TRUE(ed.CalcPsdPixelPosition(0, 0, 4).empty());
        EXPECT_TRUE(ed.CalcPsdPixelPosition(7, 0, 4).empty());
        EXPECT_EQ(ed.CalcPsdPixelSolidAngle(7, 0, 4), 0.0);
    });
    EXPECT_EQ(log, Strings({"ERROR : DetectorInfoEditorNodrik::Invalid detId (0)",
                            "ERROR : DetectorInfoEditorNodrik::Invalid detId (7)",
                            "ERROR : DetectorInfoEditorNodrik::Invalid detId (7)"}));
}

TEST_F(DetectorInfoEditorNodrikTest, TubeTableIsACopyUntilTheNextSetInfoAsReader) {
    DetectorInfoEditorNodrik ed;
    ed.SetPositionInfo(0, 1, {0, 0, 0, 0, 1000, 0, 500});
    ASSERT_TRUE(ed.SetInfoAsReader());
    // Clear drops PosiInfo but leaves the tube table, which holds its own values. ClearReader is
    // the call that drops the table.
    ed.Clear(4);
    EXPECT_EQ(ed.PosiInfo, nullptr);
    EXPECT_EQ(ed.CalcPsdPixelPosition(0, 0, 4)[1], -375.0);
    ed.ClearReader(4);
    std::vector<std::string> log = Logged([&] { EXPECT_TRUE(ed.CalcPsdPixelPosition(0, 0, 4).empty()); });
    EXPECT_EQ(log, Strings({"ERROR : DetectorInfoEditorNodrik::CalcPsdPixelPosition >> not SetInfoAsReader "}));
    // Without positions the table is empty: every id is invalid.
    ASSERT_TRUE(ed.SetInfoAsReader());
    // An empty table differs from a null one: null means SetInfoAsReader has not run, while empty
    // means that it ran and found no tubes.
    ASSERT_NE(ed.detPositionInfoVect, nullptr);
    EXPECT_TRUE(ed.detPositionInfoVect->empty());
}

TEST_F(DetectorInfoEditorNodrikTest, ReadsAndWritesTheSameFile) {
    // The constructor reads the file and builds the tube table by default, so the calculation
    // works at once. Passing false as the second argument, as below, leaves the table null.
    DetectorInfoEditorNodrik ed(kSampleXml);
    EXPECT_TRUE(ed._Status);
    EXPECT_EQ(ed.CalcPsdPixelPosition(0, 0, 4), std::vector<Double>({0.0, -375.0, 0.0, 25.4, 250.0, 25.4}));
    const std::string path = Path("nodrik.xml");
    ASSERT_TRUE(ed.Write(path));
    DetectorInfoEditorNodrik back(path, false);
    EXPECT_TRUE(back._Status);
    EXPECT_EQ(back.detPositionInfoVect, nullptr);
    // Equal XML from both editors shows that writing and reading back keep the content, and the
    // next check shows that Write saves the text of OutXml(true).
    EXPECT_EQ(back.OutXml(true), ed.OutXml(true));
    EXPECT_EQ(ReadText(path), ed.OutXml(true));
    // Read does not rebuild the table.
    ASSERT_TRUE(back.Read(kSampleXml));
    EXPECT_EQ(back.detPositionInfoVect, nullptr);

    std::vector<std::string> log = Logged([&] {
        // A failed read is told by _Status and a log line, not by an exception.
        DetectorInfoEditorNodrik bad("/nonexistent.xml");
        EXPECT_FALSE(bad._Status);
        EXPECT_FALSE(ed.Write(dir + "/no/such/dir.xml"));
    });
    EXPECT_EQ(log, Strings({"ERROR : DetectorInfoEditorNodrik::Read >> failed to open file = /nonexistent.xml",
                            "ERROR : DetectorInfoEditorNodrik::Write >> failed to save file = " + dir + "/no/such/dir.xml"}));
}

}  // namespace
