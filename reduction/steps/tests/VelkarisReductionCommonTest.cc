/*
 * These tests drive VelkarisReductionCommon, which turns pixel positions into angles and divides
 * spectra by bin width, solid angle or kicker count. A test builds a small matrix with the
 * helpers, runs a step, then checks the spectra, the header entries, the log lines and the list of
 * recorded steps. That list in the matrix header is the shared state: a step found there is not
 * repeated, and NormBySolidAngle refuses to run until CalcPhi is in it. The matrix comes either
 * from the constructor or as the first argument of the call.
 */
#include "reduction/steps/VelkarisReductionCommon.hh"

#include "reduction/steps/tests/StepsTestData.hh"

#include <gtest/gtest.h>

#include <cmath>

using namespace steps_test;

namespace {

// Degrees in one radian, 180 / pi; the expected widths below are worked out in radians and the
// headers hold degrees.
const Double kDeg = 57.29577951308232;

// Puts all positions into one detector array, so pixel i is reached as m(0, i) and has the pixel
// number i. DATAPROCESSED starts as an empty list, from which a test can tell whether a step has
// been recorded.
ElementContainerMatrix PixelsAt(const std::vector<Vec>& positions) {
    ElementContainerMatrix m;
    std::vector<ElementContainer> pixels;
    for (size_t i = 0; i < positions.size(); ++i)
        pixels.push_back(PixelAt({0, 1}, {1}, {1}, static_cast<Int4>(i), positions[i]));
    m.Add(Detector(0, pixels));
    m.AddToHeader("DATAPROCESSED", std::vector<std::string>());
    return m;
}

// Reads a two-element angle entry of pixel j in array 0: element 0 is the angle and element 1 its
// width, both in degrees.
Vec Angle(ElementContainerMatrix& m, UInt4 j, const std::string& key) {
    return m(0, j)->PutHeaderPointer()->PutDoubleVector(key);
}

// One unmasked pixel with bins [0, 1, 3], y [2, 4], e [1, 2].
ElementContainerMatrix Histogram() {
    ElementContainerMatrix m;
    ElementContainer ec = Pixel({0, 1, 3}, {2, 4}, {1, 2});
    // MASKED is set on the pixel here and on its array below; NormByBinWidthRefusals shows that a
    // matrix with neither mark is refused as invalid.
    ec.AddToHeader("MASKED", 0);
    ElementContainerArray eca = Detector(0, {ec});
    eca.AddToHeader("MASKED", 0);
    m.Add(eca);
    m.AddToHeader("DATAPROCESSED", std::vector<std::string>());
    return m;
}

}  // namespace

TEST(VelkarisReductionCommon, CalcPhiAnglesOfPixelPositions) {
    // The polar angle is measured from the z axis and the azimuth is that of (x, y). For (0, 1, 1)
    // this gives atan2(1, 1) = 45 and 90 degrees; for (1, -1, 0) it gives 90 and -45, so azimuths
    // are signed.
    ElementContainerMatrix m = PixelsAt({{0, 1, 1}, {-1, 0, 0}, {1, -1, 0}, {2, 0, 0}});
    VelkarisReductionCommon rc(&m);
    ASSERT_TRUE(rc.CalcPhi(1, 1, -1));
    struct Case { UInt4 pixel; Double theta; Double phi; };
    const Case cases[] = {{0, 45, 90}, {1, 90, 180}, {2, 90, -45}, {3, 90, 0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(Angle(m, c.pixel, "PixelPolarAngle")[0], c.theta, 1e-12) << "pixel " << c.pixel;
        EXPECT_NEAR(Angle(m, c.pixel, "PixelAzimAngle")[0], c.phi, 1e-12) << "pixel " << c.pixel;
        // The scalar entries PolarAngle and AzimAngle repeat element 0 of the vectors, so both
        // forms have to be kept in agreement.
        EXPECT_NEAR(m(0, c.pixel)->PutHeaderPointer()->PutDouble("PolarAngle"), c.theta, 1e-12) << "pixel " << c.pixel;
        EXPECT_NEAR(m(0, c.pixel)->PutHeaderPointer()->PutDouble("AzimAngle"), c.phi, 1e-12) << "pixel " << c.pixel;
        EXPECT_EQ(Angle(m, c.pixel, "PixelPolarAngle")[1], 0.0) << "a negative extent turns the widths off";
        EXPECT_EQ(Angle(m, c.pixel, "PixelAzimAngle")[1], 0.0);
    }
    EXPECT_EQ(Record(m), (std::vector<std::string>{"VelkarisReductionCommon::CalcPhi"}));
}

TEST(VelkarisReductionCommon, CalcPhiWidthsFromTypicalPixelSize) {
    // Pixel (0, 1, 1), half extents 1, 2, 3: r = sqrt 2, theta = 45 deg,
    // dtheta = sqrt(9 + 14/2) / sqrt 2 / sin 45 = 4 rad; phi = 90 deg,
    // dphi = sqrt((1*1)^2 + 0) / (1 * 1) = 1 rad.
    ElementContainerMatrix m = PixelsAt({{0, 1, 1}});
    // The header holds full sizes, which are halved to the extents 1, 2 and 3 used in the working
    // above.
    m.AddToHeader("TypicalPixelSize", Vec{2, 4, 6});
    VelkarisReductionCommon rc;
    // With no sizes passed, the step takes them from TypicalPixelSize. The widths are not limited
    // to a sensible angle: 4 rad is written as it comes out.
    ASSERT_TRUE(rc.CalcPhi(&m));
    EXPECT_NEAR(Angle(m, 0, "PixelPolarAngle")[1], 4.0 * kDeg, 1e-10);
    EXPECT_NEAR(Angle(m, 0, "PixelAzimAngle")[1], 1.0 * kDeg, 1e-10);

    // Sizes of zero also mean "look in the header". With no TypicalPixelSize there the step fails
    // before it writes an angle or records itself.
    ElementContainerMatrix bare = PixelsAt({{0, 1, 1}});
    std::vector<std::string> log = LogOf([&] { EXPECT_FALSE(rc.CalcPhi(&bare, 0, 0, 0)); });
    EXPECT_EQ(log, (std::vector<std::string>{
                       "ERROR : VelkarisReductionCommon::There is no information of pixel size in given data."}));
    EXPECT_FALSE(bare(0, 0)->PutHeaderPointer()->CheckKey("PolarAngle"));
    EXPECT_TRUE(Record(bare).empty());
}

TEST(VelkarisReductionCommon, CalcPhiRunsOnceUntilItsTagIsRemoved) {
    ElementContainerMatrix m = PixelsAt({{0, 1, 1}});
    VelkarisReductionCommon rc(&m);
    ASSERT_TRUE(rc.CalcPhi(1, 1, 1));
    const Double width = Angle(m, 0, "PixelPolarAngle")[1];
    EXPECT_GT(width, 0.0);
    // Moving the pixel makes a second calculation visible: it would give 90 degrees, while the
    // stored 45 shows that the recorded step was skipped, still returning true.
    m(0, 0)->PutHeaderPointer()->OverWrite("PixelPosition", Vec{1, 0, 0});
    EXPECT_TRUE(rc.CalcPhi(1, 1, 1));
    EXPECT_NEAR(Angle(m, 0, "PixelPolarAngle")[0], 45.0, 1e-12) << "a second run changes nothing";

    // Taking the tag out of the record is enough to let the step run again; the old angle entries
    // can stay in the header, since they are replaced.
    VelkarisCheckDataProcess().RemoveProcess(&m, "VelkarisReductionCommon::CalcPhi");
    EXPECT_TRUE(rc.CalcPhi(1, 1, 1));
    EXPECT_NEAR(Angle(m, 0, "PixelPolarAngle")[0], 90.0, 1e-12);
    EXPECT_NEAR(Angle(m, 0, "PixelAzimAngle")[0], 0.0, 1e-12);
    EXPECT_EQ(m(0, 0)->PutHeaderPointer()->PutDoubleVector("PixelPolarAngle").size(), 2u) << "overwritten, not doubled";
}

TEST(VelkarisReductionCommon, CalcPhiReportsPixelsWithoutPosition) {
    ElementContainerMatrix m = PixelsAt({{0, 1, 1}});
    // This pixel is built without a PixelPosition. It is reported and left without angles, but the
    // other pixel is still handled and the step still succeeds and is recorded.
    m.PutPointer(0)->Add(Pixel({0, 1}, {1}, {1}, 77));
    VelkarisReductionCommon rc(&m);
    std::vector<std::string> log = LogOf([&] { EXPECT_TRUE(rc.CalcPhi(1, 1, 1)); });
    EXPECT_EQ(log, (std::vector<std::string>{
                       "ERROR : VelkarisReductionCommon::There is no PixelPosition in ElementContainer of Pixel-ID= 77."}));
    EXPECT_TRUE(m(0, 0)->PutHeaderPointer()->CheckKey("PolarAngle"));
    EXPECT_FALSE(m(0, 1)->PutHeaderPointer()->CheckKey("PolarAngle"));
    EXPECT_EQ(Record(m).size(), 1u);
}

TEST(VelkarisReductionCommon, StepsWithoutDataReportAndFail) {
    VelkarisReductionCommon rc;
    // The name in each row is the one expected in the message. SolidAngleCorrect reports as
    // NormBySolidAngle because it shares that step's check.
    struct Case { const char* step; std::function<bool()> run; };
    const Case cases[] = {
        {"CalcPhi", [&] { return rc.CalcPhi(1, 1, 1); }},
        {"NormByBinWidth", [&] { return rc.NormByBinWidth(); }},
        {"NormBySolidAngle", [&] { return rc.NormBySolidAngle(); }},
        {"NormBySolidAngle", [&] { return rc.SolidAngleCorrect(); }},
        {"NormByKickers", [&] { return rc.NormByKickers(); }},
        {"NormByKickers", [&] { return rc.NormByKickers(2.0); }},
        {"CalcPhi", [&] { return rc.CalcPhi(static_cast<ElementContainerMatrix*>(NULL), 1, 1, 1); }},
    };
    for (const Case& c : cases) {
        // Starts as true so that a step which fails to return false cannot pass by accident.
        bool ok = true;
        std::vector<std::string> log = LogOf([&] { ok = c.run(); });
        EXPECT_FALSE(ok) << c.step;
        EXPECT_EQ(log, (std::vector<std::string>{std::string("ERROR : VelkarisReductionCommon::") + c.step +
                                                 " >> No data is set."}))
            << c.step;
    }
}

// The bins are 1 and 2 wide, so y becomes 2/1 and 4/2 and e becomes 1/1 and 2/2.
TEST(VelkarisReductionCommon, NormByBinWidthWorkedExample) {
    ElementContainerMatrix m = Histogram();
    VelkarisReductionCommon rc(&m);
    ASSERT_TRUE(rc.NormByBinWidth());
    EXPECT_EQ(m(0, 0)->PutY(), (Vec{2, 2}));
    EXPECT_EQ(m(0, 0)->PutE(), (Vec{1, 1}));
    // Two marks are left besides the record: a flag on the pixel, and isHistogram = 0 on the
    // matrix to say that the values are now densities.
    EXPECT_EQ(m(0, 0)->PutHeaderPointer()->PutInt4("NormByBinWidth"), 1);
    EXPECT_EQ(m.PutHeaderPointer()->PutInt4("isHistogram"), 0);
    // The tag ends in the key of the axis that was divided by, here the default TOF.
    EXPECT_EQ(Record(m), (std::vector<std::string>{"VelkarisReductionCommon::NormByBinWidth_with_TOF"}));

    Captured([&] { EXPECT_TRUE(rc.NormByBinWidth()); });
    EXPECT_EQ(m(0, 0)->PutY(), (Vec{2, 2})) << "no longer histograms: nothing more is divided";
    EXPECT_EQ(Record(m).size(), 1u);
}

TEST(VelkarisReductionCommon, NormByBinWidthRefusals) {
    ElementContainerMatrix unmarked;
    // The same spectrum as in Histogram(), but without the MASKED entries on pixel and array.
    unmarked.Add(Detector(0, {Pixel({0, 1, 3}, {2, 4}, {1, 2})}));
    unmarked.AddToHeader("DATAPROCESSED", std::vector<std::string>());
    VelkarisReductionCommon rc;
    std::vector<std::string> log = LogOf([&] { EXPECT_FALSE(rc.NormByBinWidth(&unmarked)); });
    EXPECT_EQ(log, (std::vector<std::string>{
                       "ERROR : VelkarisReductionCommon::NormByBinWidth >> given data is invalid "}));

    ElementContainerMatrix m = Histogram();
    // Two values for two intensities cannot be bin edges, as n bins need n + 1 edges. A key that
    // does not exist gets the same message.
    m(0, 0)->Add("Same", Vec{5, 6}, "None");
    log = LogOf([&] { EXPECT_FALSE(rc.NormByBinWidth(&m, "Same")); });
    EXPECT_TRUE(Contains(log, "ERROR : VelkarisReductionCommon::NormByBinWidth >> given key is invalid (key=Same)"));
    log = LogOf([&] { EXPECT_FALSE(rc.NormByBinWidth(&m, "Missing")); });
    EXPECT_EQ(log, (std::vector<std::string>{
                       "ERROR : VelkarisReductionCommon::NormByBinWidth >> given key is invalid (key=Missing)"}));
    // A refusal must leave no trace: the spectrum, the record and the isHistogram mark are as
    // before, so a later call with a good key can still run.
    EXPECT_EQ(m(0, 0)->PutY(), (Vec{2, 4}));
    EXPECT_TRUE(Record(m).empty());
    EXPECT_FALSE(m.PutHeaderPointer()->CheckKey("isHistogram"));
}

TEST(VelkarisReductionCommon, NormByBinWidthAlongAnotherVector) {
    ElementContainerMatrix m = Histogram();
    // Energy has widths 2 and 4, so y becomes 2/2 and 4/4 and e becomes 1/2 and 2/4. The step also
    // makes Energy the x axis of the spectrum.
    m(0, 0)->Add("Energy", Vec{10, 12, 16}, "meV");
    VelkarisReductionCommon rc(&m);
    ASSERT_TRUE(rc.NormByBinWidth("Energy"));
    EXPECT_EQ(m(0, 0)->PutXKey(), "Energy");
    EXPECT_EQ(m(0, 0)->PutY(), (Vec{1, 1}));
    EXPECT_EQ(m(0, 0)->PutE(), (Vec{0.5, 0.5}));
    // The flag on the pixel belongs to the division along TOF and is not set for another axis.
    EXPECT_FALSE(m(0, 0)->PutHeaderPointer()->CheckKey("NormByBinWidth"));
    EXPECT_EQ(Record(m), (std::vector<std::string>{"VelkarisReductionCommon::NormByBinWidth_with_Energy"}));
}

TEST(VelkarisReductionCommon, NormBySolidAngle) {
    ElementContainerMatrix m;
    ElementContainer a = PixelAt({0, 1, 2}, {4, 8}, {2, 2}, 0, {0, 0, 1});
    a.AddToHeader("PixelSolidAngle", 0.002);
    ElementContainer zero = PixelAt({0, 1, 2}, {4, 8}, {2, 2}, 1, {0, 1, 0});
    zero.AddToHeader("PixelSolidAngle", 0.0);
    m.Add(Detector(0, {a, zero}));
    ElementContainer mon = PixelAt({0, 1, 2}, {4, 8}, {2, 2}, 2, {0, 1, 0});
    mon.AddToHeader("PixelSolidAngle", 0.002);
    m.Add(Detector(1, {mon}, "MONITOR"));
    m.AddToHeader("DATAPROCESSED", std::vector<std::string>());
    m.AddToHeader("TypicalL2", 2.0);
    // The typical solid angle is dS / L2^2 = 0.004 / 4. A pixel is divided by its own solid angle
    // over this one: 0.002 / 0.001 = 2 turns y = 4 into 2 and e = 2 into 1.
    m.AddToHeader("TypicalDS", 0.004);  // solid angle 0.001
    VelkarisReductionCommon rc(&m);

    // The refusal comes from the record, not from missing solid angles: those are already in the
    // pixel headers at this point.
    std::vector<std::string> log = LogOf([&] { EXPECT_FALSE(rc.NormBySolidAngle()); });
    EXPECT_EQ(log, (std::vector<std::string>{"ERROR : VelkarisReductionCommon::NormBySolidAngle >> CalcPhi must be done "
                                             "before NormBySolidAngle."}));
    ASSERT_TRUE(rc.CalcPhi(1, 1, 1));
    log = LogOf([&] { EXPECT_TRUE(rc.SolidAngleCorrect()); });
    EXPECT_EQ(log, (std::vector<std::string>{"Warning : VelkarisReductionCommon::NormBySolidAngle >> Solid angle = 0 at 0,1"}));
    EXPECT_EQ(m(0, 0)->PutY(), (Vec{2, 4})) << "twice the typical solid angle: halved";
    EXPECT_EQ(m(0, 0)->PutE(), (Vec{1, 1}));
    // A solid angle of zero would mean a division by zero, so this pixel keeps its values and is
    // named in a warning, and the step still succeeds.
    EXPECT_EQ(m(0, 1)->PutY(), (Vec{4, 8}));
    EXPECT_EQ(m(1, 0)->PutY(), (Vec{4, 8})) << "only PSD arrays";
    // Other typical values are passed on purpose. If the step ran again they would change the
    // spectrum, so equal values prove that it was skipped.
    EXPECT_TRUE(rc.NormBySolidAngle(1.0, 1.0));
    EXPECT_EQ(m(0, 0)->PutY(), (Vec{2, 4})) << "done once";

    ElementContainerMatrix noL2 = PixelsAt({{0, 0, 1}});
    ASSERT_TRUE(rc.CalcPhi(&noL2, 1, 1, 1));
    log = LogOf([&] { EXPECT_FALSE(rc.NormBySolidAngle(&noL2)); });
    EXPECT_EQ(log, (std::vector<std::string>{"ERROR : VelkarisReductionCommon::NormBySolidAngle >> Typical L2 is not defined."}));
    // The length is looked for first, then the area. Passing 2.0 as L2 gets past the first check
    // and reaches the second.
    log = LogOf([&] { EXPECT_FALSE(rc.NormBySolidAngle(&noL2, 2.0)); });
    EXPECT_EQ(log, (std::vector<std::string>{"ERROR : VelkarisReductionCommon::NormBySolidAngle >> Typical dS is not defined."}));
}

TEST(VelkarisReductionCommon, NormByKickers) {
    struct Case { Double normFactor; Vec y; };
    // The spectrum is multiplied by |normFactor| / KICKERCOUNT. With intensity 4, error 8 and 4
    // kickers, a factor of -2 gives 4 * 2/4 = 2 and 8 * 2/4 = 4; the sign is dropped. In y the
    // first number is the expected intensity and the second the expected error.
    const Case cases[] = {{1.0, {1, 2}}, {0.0, {0, 0}}, {-2.0, {2, 4}}, {8.0, {8, 16}}};
    for (const Case& c : cases) {
        ElementContainerMatrix m = PixelsAt({{0, 0, 1}});
        m(0, 0)->Replace("Intensity", Vec{4});
        m(0, 0)->Replace("Error", Vec{8});
        m(0, 0)->SetKeys("TOF", "Intensity", "Error");
        m.AddToHeader("KICKERCOUNT", 4);
        VelkarisReductionCommon rc(&m);
        ASSERT_TRUE(rc.NormByKickers(c.normFactor));
        EXPECT_EQ(m(0, 0)->PutY()[0], c.y[0]) << "normFactor " << c.normFactor;
        EXPECT_EQ(m(0, 0)->PutE()[0], c.y[1]) << "normFactor " << c.normFactor;
        // A repeat would show for the factor 8, where the intensity would go from 8 to 16.
        EXPECT_TRUE(rc.NormByKickers(&m, c.normFactor));
        EXPECT_EQ(m(0, 0)->PutY()[0], c.y[0]) << "second call, normFactor " << c.normFactor;
    }

    ElementContainerMatrix zero = PixelsAt({{0, 0, 1}});
    // A count of zero is accepted, but nothing is scaled and the step is not recorded. A missing
    // count, below, is an error instead.
    zero.AddToHeader("KICKERCOUNT", 0);
    VelkarisReductionCommon rc;
    EXPECT_TRUE(rc.NormByKickers(&zero));
    EXPECT_EQ(zero(0, 0)->PutY(), (Vec{1}));
    EXPECT_TRUE(Record(zero).empty());

    ElementContainerMatrix none = PixelsAt({{0, 0, 1}});
    std::vector<std::string> log = LogOf([&] { EXPECT_FALSE(rc.NormByKickers(&none)); });
    EXPECT_EQ(log, (std::vector<std::string>{
                       "ERROR : VelkarisReductionCommon::NormByKickers >> No KICKERCOUNT is set in the header of data."}));
}

TEST(VelkarisReductionCommon, CalcPhiWidthsStayFiniteInTheHorizontalPlaneAndOnTheBeam) {
    // 10 mm pixels (half extents 5 mm). The azimuthal width written for y = 0
    // must be the limit of the formula sqrt((y^2 dx)^2 + (2 x y dy)^2) /
    // (|sin phi| rho^3) as y -> 0, which is worked here at y = 1e-6 mm.
    auto azimWidth = [](Double x, Double y) {
        const Double dx = 5, dy = 5, rho2 = x * x + y * y;
        const Double s = y / std::sqrt(rho2);
        const Double p = y * y * dx, q = 2 * x * y * dy;
        return std::sqrt((p * p + q * q) / (s * s * rho2 * rho2 * rho2)) * kDeg;
    };
    ElementContainerMatrix m = PixelsAt({{2500, 0, 1000}, {-2500, 0, 1000}, {0, 0, 2500}});
    VelkarisReductionCommon rc(&m);
    ASSERT_TRUE(rc.CalcPhi(10, 10, 10));
    struct Case { UInt4 pixel; Double phi, dphi, theta, dtheta; };
    const Double onBeam = std::sqrt(50.0) / 2500 * kDeg;  // the pixel's half extent seen from the sample
    // A dtheta of -1 means that the polar width is checked just for being finite and positive. On
    // the beam the azimuth is undefined, so it is written as 0 with a width of 180, which covers
    // the full circle.
    const Case cases[] = {{0, 0, azimWidth(2500, 1e-6), std::atan2(2500, 1000) * kDeg, -1},
                          {1, 180, azimWidth(-2500, 1e-6), std::atan2(2500, 1000) * kDeg, -1},
                          {2, 0, 180, 0, onBeam}};
    for (const Case& c : cases) {
        const Vec polar = Angle(m, c.pixel, "PixelPolarAngle"), azim = Angle(m, c.pixel, "PixelAzimAngle");
        EXPECT_NEAR(azim[0], c.phi, 1e-12) << "pixel " << c.pixel;
        EXPECT_NEAR(azim[1], c.dphi, 1e-9) << "pixel " << c.pixel;
        EXPECT_NEAR(polar[0], c.theta, 1e-12) << "pixel " << c.pixel;
        EXPECT_TRUE(std::isfinite(polar[1]) && polar[1] > 0) << "pixel " << c.pixel;
        if (c.dtheta >= 0) {
            EXPECT_NEAR(polar[1], c.dtheta, 1e-12) << "pixel " << c.pixel;
        }
    }
    EXPECT_NEAR(Angle(m, 0, "PixelAzimAngle")[1], 2 * 5.0 / 2500 * kDeg, 1e-12);
}

TEST(VelkarisReductionCommon, CalcPhiMasksAPixelAtTheSample) {
    const Double nan = std::nan("");
    // Pixel 0 sits at the origin and pixel 2 has a NaN coordinate, so neither has a direction.
    // Pixel 1 between them shows that the loop carries on.
    ElementContainerMatrix m = PixelsAt({{0, 0, 0}, {0, 1, 1}, {nan, 0, 1}});
    VelkarisReductionCommon rc(&m);
    std::vector<std::string> log = LogOf([&] { EXPECT_TRUE(rc.CalcPhi(1, 1, 1)); });
    for (UInt4 j : {0u, 2u}) {
        HeaderBase* h = m(0, j)->PutHeaderPointer();
        EXPECT_FALSE(h->CheckKey("PixelPolarAngle")) << "pixel " << j;
        EXPECT_FALSE(h->CheckKey("AzimAngle")) << "pixel " << j;
        // The bad pixels are masked and get no angle entries, rather than NaN angles that later
        // steps would read.
        EXPECT_EQ(h->PutInt4("MASKED"), 1) << "pixel " << j;
        EXPECT_TRUE(Contains(log, "Pixel-ID= " + std::to_string(j) + " gives no direction; the pixel is masked."));
    }
    EXPECT_NEAR(Angle(m, 1, "PixelPolarAngle")[0], 45.0, 1e-12);
}

TEST(VelkarisReductionCommon, NormByBinWidthMasksZeroWidthBins) {
    ElementContainerMatrix m = Histogram();
    // The repeated edge 6 gives widths 2, 0 and 2, so the outer bins become 1/2 and 3/2 while the
    // middle one cannot be divided.
    m(0, 0)->Replace("TOF", Vec{4, 6, 6, 8});
    m(0, 0)->Replace("Intensity", Vec{1, 3, 3});
    m(0, 0)->Replace("Error", Vec{1, 0, 1});
    m(0, 0)->SetKeys("TOF", "Intensity", "Error");
    VelkarisReductionCommon rc(&m);
    std::vector<std::string> log = LogOf([&] { EXPECT_TRUE(rc.NormByBinWidth()); });
    EXPECT_EQ(m(0, 0)->PutY(), (Vec{0.5, 3, 1.5})) << "the zero-width bin keeps its value";
    const Vec e = m(0, 0)->PutE();
    EXPECT_EQ(e[0], 0.5);
    // A negative error is the mark of a masked bin. Flipping the sign of an error of 0 would leave
    // it 0, so the mask needs a value that is truly below zero.
    EXPECT_LT(e[1], 0.0) << "a zero error is masked too";
    EXPECT_EQ(e[2], 0.5);
    EXPECT_TRUE(Contains(log, "NormByBinWidth >> 1 bin(s) of zero width keep their value and are masked."));
}

TEST(VelkarisReductionCommon, NormByKickersRefusesANegativeCount) {
    ElementContainerMatrix m = PixelsAt({{0, 0, 1}});
    // Unlike a count of zero, a negative count makes the step fail, with the spectrum and the
    // record untouched.
    m.AddToHeader("KICKERCOUNT", -3);
    VelkarisReductionCommon rc(&m);
    std::vector<std::string> log = LogOf([&] { EXPECT_FALSE(rc.NormByKickers(1.0)); });
    EXPECT_EQ(log, (std::vector<std::string>{"ERROR : VelkarisReductionCommon::NormByKickers >> KICKERCOUNT must be "
                                             "positive (KICKERCOUNT=-3)."}));
    EXPECT_EQ(m(0, 0)->PutY(), (Vec{1}));
    EXPECT_EQ(m(0, 0)->PutE(), (Vec{1}));
    EXPECT_TRUE(Record(m).empty());
}
