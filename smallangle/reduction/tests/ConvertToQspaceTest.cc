// Q vectors from the wavelengths and pixel positions, with a plain beam or a
// gravity-corrected beam centre, and the refusals of the step.
#include "smallangle/reduction/ConvertToQspace.hh"
#include "smallangle/reduction/tests/SasReductionTestSupport.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace sas_test;

namespace {

// Checks the step that turns pixel positions and "Lambda" values into the vectors "Qx", "Qy" and
// "Qz": the wave number 2 pi / lambda times the unit beam direction minus the unit direction to
// the pixel. The helpers build pixels with both inputs and put the "ConvertToPoint" record in the
// header, which Execute demands. A beam direction or gravity correction is set between
// construction and Execute. Success is told by the return value and by the step's own name in the
// header list.
ElementContainer LambdaPixel(const std::vector<Double>& pos, const std::vector<Double>& lambda) {
    // The time axis, intensities and errors are filler of matching length. lambda must hold at
    // least one value, because size() - 1 is unsigned and would wrap round on an empty vector.
    ElementContainer ec = TofPixel(pos, std::vector<Double>(lambda.size(), 1.0),
                                   std::vector<Double>(lambda.size() - 1, 1.0),
                                   std::vector<Double>(lambda.size() - 1, 1.0));
    ec.Add("Lambda", lambda, "Ang");
    return ec;
}

ElementContainerMatrix Matrix(const std::vector<std::vector<Double> >& positions, Bool pointDone = true) {
    ElementContainerMatrix ecm;
    std::vector<ElementContainer> px;
    // A wavelength of 2 pi makes the wave number 1, so the Q components are plain differences of
    // unit vectors. An empty position passes through to TofPixel, which then writes no position at
    // all.
    for (const auto& p : positions) px.push_back(LambdaPixel(p, {2 * M_PI, 2 * M_PI}));
    ecm.Add(Bank(0, 0, px));
    // Tests of the refusal pass pointDone = false to leave this record out.
    if (pointDone) ecm.AddToHeader("DATAPROCESSED", std::vector<std::string>{"ConvertToPoint"});
    return ecm;
}

TEST(ConvertToQspaceTest, PlainBeamGivesKiMinusKf) {
    ElementContainerMatrix ecm = Matrix({{100.0, 0.0, 10000.0}, {0.0, 0.0, 5000.0}});
    ConvertToQspace c(&ecm);
    ASSERT_TRUE(c.Execute());
    ElementContainer* ec = ecm(0, 0);
    const Double r = std::sqrt(100.0 * 100.0 + 1e8);
    // The beam is (0, 0, 1) and the pixel direction (100, 0, 10000) / r with r about 10000.5, so
    // Qx = -100 / r and Qz = 1 - 10000 / r, about 0.00005.
    EXPECT_NEAR(ec->Put("Qx")[0], -100.0 / r, 1e-12);
    EXPECT_NEAR(ec->Put("Qx")[0], -0.0099995, 1e-7);
    EXPECT_EQ(ec->Put("Qy")[0], 0.0);
    EXPECT_NEAR(ec->Put("Qz")[0], 1.0 - 10000.0 / r, 1e-12);
    EXPECT_EQ(ec->PutUnit("Qx"), "1/Ang");
    // The second pixel lies on the beam axis, where both directions agree and Q vanishes.
    ElementContainer* axis = ecm(0, 1);
    for (const char* k : {"Qx", "Qy", "Qz"}) EXPECT_NEAR(axis->Put(k)[1], 0.0, 1e-15) << k;
    EXPECT_EQ(ecm.PutHeaderPointer()->PutStringVector("DATAPROCESSED").back(), "ConvertToQspace");

    // A second run recomputes and records once.
    ASSERT_TRUE(c.Execute());
    EXPECT_NEAR(ec->Put("Qx")[0], -100.0 / r, 1e-12);
    EXPECT_EQ(ec->PutUnit("Qx"), "None");
    const std::vector<std::string> done = ecm.PutHeaderPointer()->PutStringVector("DATAPROCESSED");
    EXPECT_EQ(std::count(done.begin(), done.end(), "ConvertToQspace"), 1);
}

TEST(ConvertToQspaceTest, BeamVectorIsNormalisedAndZeroRefused) {
    ElementContainerMatrix ecm = Matrix({{0.0, 0.0, 1000.0}});
    ConvertToQspace c(&ecm, 0, 0, 2);
    EXPECT_EQ(c.PutIncidentBeamVector(), (std::vector<Double>{0, 0, 1}));
    // The length of (3, 0, 4) is 5, which gives (0.6, 0, 0.8).
    c.SetIncidentBeamVector(3, 0, 4);
    EXPECT_EQ(c.PutIncidentBeamVector(), (std::vector<Double>{0.6, 0, 0.8}));
    // A zero vector has no direction to normalise: the setter keeps the former beam, and the
    // constructor falls back to (0, 0, 1).
    c.SetIncidentBeamVector(0, 0, 0);
    EXPECT_EQ(c.PutIncidentBeamVector(), (std::vector<Double>{0.6, 0, 0.8}));
    ConvertToQspace z(&ecm, 0, 0, 0);
    EXPECT_EQ(z.PutIncidentBeamVector(), (std::vector<Double>{0, 0, 1}));
}

TEST(ConvertToQspaceTest, GravityLowersTheBeamByGLambdaSquared) {
    ElementContainerMatrix ecm;
    // Two pixels 5 units apart in y so that the coefficient is g * 5.
    ElementContainer a = LambdaPixel({0.0, 0.0, 10000.0}, {1.0, 2.0});
    ElementContainer b = LambdaPixel({0.0, 5.0, 10000.0}, {1.0, 2.0});
    // The two heights sit in different detectors, 0 and 1, with two equal pixels in each.
    ecm.Add(Bank(0, 0, {a, a}));
    ecm.Add(Bank(0, 1, {b, b}));
    ecm.AddToHeader("DATAPROCESSED", std::vector<std::string>{"ConvertToPoint"});
    ConvertToQspace c(&ecm);
    // The second argument, 2, times the spacing of 5 gives the parameter 10; the beam then falls
    // by 10 * lambda * lambda.
    ASSERT_TRUE(c.SetIncidentBeamWithGravity(0.0, 2.0, 0.0));
    EXPECT_EQ(c.PutGravityParam(), 10.0);
    EXPECT_EQ(c.PutBeamCenterHeight(), 0.0);
    ASSERT_TRUE(c.Execute());
    // At lambda 1 the pixel lies 10 units above the fallen beam.
    const Double k = 2 * M_PI, r1 = std::sqrt(100.0 + 1e8);
    EXPECT_NEAR(ecm(0, 0)->Put("Qy")[0], -k * 10.0 / r1, 1e-12);
    EXPECT_NEAR(ecm(0, 0)->Put("Qz")[0], k * (1.0 - 10000.0 / r1), 1e-12);
    // At lambda 2 the fall is 10 * 4 = 40, so the squared distance is 40 * 40 + 1e8, and the wave
    // number is half that at lambda 1.
    const Double r2 = std::sqrt(1600.0 + 1e8);
    EXPECT_NEAR(ecm(0, 0)->Put("Qy")[1], -(k / 2) * 40.0 / r2, 1e-12);
}

TEST(ConvertToQspaceTest, GravitySettersOutsideTheMatrixChangeNothing) {
    ElementContainerMatrix ecm = Matrix({{0.0, 0.0, 1000.0}, {0.0, 1.0, 1000.0}});
    ConvertToQspace c(&ecm);
    // The matrix has one detector with two pixels. Even (0, 0), which exists, is refused here,
    // though the same indices are accepted above with two detectors; the others are negative or
    // past the end.
    const struct {
        Double pix, det;
    } cases[] = {{0.0, 0.0}, {0.0, -1.0}, {-1.0, 0.0}, {5.0, 0.0}};
    for (const auto& k : cases) {
        EXPECT_FALSE(c.SetIncidentBeamWithGravity(k.pix, 1.0, k.det)) << k.pix << "," << k.det;
        // A refused call must leave neither half a gravity correction nor a changed beam direction
        // behind.
        EXPECT_EQ(c.PutGravityParam(), 0.0);
        EXPECT_EQ(c.PutIncidentBeamVector(), (std::vector<Double>{0, 0, 1}));
    }
    EXPECT_FALSE(c.SetIncidentBeamWithGravityRPMT(0.0, 1.0, 0.0));
    ConvertToQspace none;
    EXPECT_FALSE(none.SetIncidentBeamWithGravity(0, 1, 0));
    EXPECT_FALSE(none.SetIncidentBeamRPMT(0, 0));
    EXPECT_FALSE(none.Execute());
}

TEST(ConvertToQspaceTest, FailuresReadAsFailures) {
    {
        // Without the "ConvertToPoint" record the run stops before any pixel is touched, hence no
        // "Qx".
        ElementContainerMatrix ecm = Matrix({{0.0, 0.0, 1000.0}}, false);
        ConvertToQspace c(&ecm);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(c.Execute());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("ConvertToQspace::Execute : Data has never been done ConvertToPoint"), std::string::npos);
        EXPECT_FALSE(ecm(0, 0)->CheckKey("Qx"));
    }
    {
        // The second pixel has no position. The first one still gets its vectors, so their
        // presence does not prove a good run; the false return and the absent record do.
        ElementContainerMatrix ecm = Matrix({{0.0, 0.0, 1000.0}, {}});
        ConvertToQspace c(&ecm);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(c.Execute());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("ERROR"), std::string::npos) << out;
        EXPECT_TRUE(ecm(0, 0)->CheckKey("Qx"));
        EXPECT_FALSE(ecm(0, 1)->CheckKey("Qx"));
        const std::vector<std::string> done = ecm.PutHeaderPointer()->PutStringVector("DATAPROCESSED");
        EXPECT_EQ(std::count(done.begin(), done.end(), "ConvertToQspace"), 0);
    }
    {
        ElementContainerMatrix ecm = Matrix({{0.0, 0.0, 1000.0}});
        ConvertToQspace c(&ecm);
        testing::internal::CaptureStdout();
        // The matrix header holds no run number, which this setter needs.
        EXPECT_FALSE(c.SetIncidentBeamRPMT(0, 0));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("ConvertToQspace::SetIncientBeamRPMT >> Given Data is invalid (No runno)."),
                  std::string::npos);
    }
}

}  // namespace
