// Wavelength vectors from time of flight, energy and momentum, the flight
// path from L1 and the pixel position, and the refusals when no flight path
// can be had.
#include "smallangle/reduction/CreateLambVector.hh"
#include "smallangle/reduction/tests/SasReductionTestSupport.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace sas_test;

namespace {

// Checks the step that adds wavelengths to pixels: "Lambda" at the bin edges and "Lamb" at the bin
// centres. From a time-of-flight axis they need a flight path, made of L1 from the constructor or
// the header and of the distance to the pixel position; energy and momentum axes are converted
// too. Execute also writes pixel angles and enters its name in "DATAPROCESSED" when it succeeds.
// Processed reads that list and gives an empty one when the key is absent, so failure tests can
// count entries without asking first.
std::vector<std::string> Processed(ElementContainerMatrix& ecm) {
    HeaderBase* h = ecm.PutHeaderPointer();
    return h->CheckKey("DATAPROCESSED") ? h->PutStringVector("DATAPROCESSED") : std::vector<std::string>();
}

ElementContainerMatrix TofMatrix(const std::vector<Double>& pos, Double headerL1) {
    ElementContainerMatrix ecm;
    // Zero, negative and NaN values all fail this comparison and leave "L1" out of the header;
    // tests that want such a value there add it themselves.
    if (headerL1 > 0.0) ecm.AddToHeader("L1", headerL1);
    ecm.Add(Bank(0, 0, {TofPixel(pos, {500.0, 1000.0, 1500.0}, {1.0, 1.0}, {1.0, 1.0})}));
    return ecm;
}

TEST(CreateLambVectorTest, TimeOfFlightGivesWavelengthsAtEdgesAndCentres) {
    ElementContainerMatrix ecm = TofMatrix({0.0, 0.0, 2000.0}, 18000.0);
    CreateLambVector c(&ecm);
    ASSERT_TRUE(c.Execute());
    ElementContainer* ec = ecm(0, 0);
    const std::vector<Double> V = ec->Put("Lambda"), B = ec->Put("Lamb");
    ASSERT_EQ(V.size(), 3u);
    ASSERT_EQ(B.size(), 2u);
    // 18000 + 2000 = 20000 in the units of the positions, used as 20 in the formula, so a time of
    // 1000 gives 0.003956 * 1000 / 20, about 0.198.
    EXPECT_NEAR(V[1], 0.003956034009741267 * 1000.0 / 20.0, 1e-12);
    // "Lamb" has one value fewer than "Lambda", each the mean of two neighbouring edges.
    for (size_t k = 0; k < B.size(); ++k) EXPECT_NEAR(B[k], (V[k] + V[k + 1]) / 2.0, 1e-12) << "bin " << k;
    EXPECT_EQ(ec->PutUnit("Lamb"), "Ang");
    EXPECT_EQ(ec->PutUnit("Lambda"), "Ang");
    EXPECT_TRUE(ec->PutHeaderPointer()->CheckKey("PixelPolarAngle"));
    EXPECT_EQ(Processed(ecm).back(), "CreateLambVector");
}

TEST(CreateLambVectorTest, ConstructorL1WinsOverTheHeader) {
    ElementContainerMatrix ecm = TofMatrix({0.0, 0.0, 2000.0}, 18000.0);
    // A path of 8000 + 2000 gives twice the wavelength that the header's 18000 would, so the two
    // sources cannot be confused.
    CreateLambVector c(&ecm, 8000.0);
    ASSERT_TRUE(c.Execute());
    EXPECT_NEAR(ecm(0, 0)->Put("Lambda")[1], 0.003956034009741267 * 1000.0 / 10.0, 1e-12);
}

TEST(CreateLambVectorTest, EnergyAndMomentumConversions) {
    // For a neutron energy in meV, lambda is the root of about 81.804 / E, hence 1.000026 at 81.8;
    // for a wave number it is 2 pi / k, hence 1 at 2 pi.
    struct Case {
        std::string key;
        Double x, lambda;
    } cases[] = {{"Energy", 81.8, 1.000026}, {"EnergyTransfer", 81.8, 1.000026}, {"MomentumTransfer", 2 * M_PI, 1.0}};
    for (const Case& c : cases) {
        ElementContainerMatrix ecm;
        ElementContainer ec;
        // Both edges are equal, so edge and centre share one expected wavelength.
        ec.Add(c.key, std::vector<Double>{c.x, c.x});
        ec.Add("Intensity", std::vector<Double>{1.0});
        ec.Add("Error", std::vector<Double>{1.0});
        ec.SetKeys(c.key, "Intensity", "Error");
        ec.AddToHeader("PixelPosition", std::vector<Double>{0, 0, 1000});
        ecm.Add(Bank(0, 0, {ec}));
        CreateLambVector cl(&ecm, 1000.0);
        EXPECT_TRUE(cl.Execute()) << c.key;
        EXPECT_NEAR(ecm(0, 0)->Put("Lambda")[0], c.lambda, 1e-6) << c.key;
        EXPECT_NEAR(ecm(0, 0)->Put("Lamb")[0], c.lambda, 1e-6) << c.key;
    }
}

TEST(CreateLambVectorTest, NoFlightPathIsAFailureAndNothingIsRecorded) {
    // An L1 of 0 makes TofMatrix leave the key out, and an empty position makes TofPixel do the
    // same; a position of two values is present but too short.
    struct Case {
        const char* name;
        std::vector<Double> pos;
        Double L1;
        const char* text;
    } cases[] = {{"no L1", {0, 0, 2000}, 0.0, "CreateLambVector::CalcLambFromTof >> L1 is not defined"},
                 {"no position", {}, 18000.0, "PixelPosition"},
                 {"two-value position", {0, 2000}, 18000.0, "PixelPosition"}};
    for (const Case& c : cases) {
        ElementContainerMatrix ecm = TofMatrix(c.pos, c.L1);
        CreateLambVector cl(&ecm);
        testing::internal::CaptureStdout();
        const Bool ok = cl.Execute();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(ok) << c.name;
        EXPECT_NE(out.find(c.text), std::string::npos) << c.name << ": " << out;
        ElementContainer* ec = ecm(0, 0);
        // A failed pixel is left with an empty "Lamb" and no "Lambda", so a check for the "Lamb"
        // key alone does not show that wavelengths exist.
        EXPECT_TRUE(ec->CheckKey("Lamb")) << c.name;
        EXPECT_TRUE(ec->Put("Lamb").empty()) << c.name;
        EXPECT_FALSE(ec->CheckKey("Lambda")) << c.name;
        const std::vector<std::string> done = Processed(ecm);
        EXPECT_EQ(std::count(done.begin(), done.end(), "CreateLambVector"), 0) << c.name;
    }
}

TEST(CreateLambVectorTest, FlightPathsThatAreNotPositiveLengthsAreRefused) {
    const Double nan = std::nan("");
    // L1 given, or read from the header: refused whole before anything changes.
    for (Double L1 : {nan, -18000.0}) {
        for (int fromHeader = 0; fromHeader < 2; ++fromHeader) {
            // The matrix is built without "L1" because TofMatrix would drop NaN and negative
            // values; the header variant adds the value directly afterwards.
            ElementContainerMatrix ecm = TofMatrix({0.0, 0.0, 2000.0}, 0.0);
            if (fromHeader) ecm.AddToHeader("L1", L1);
            // A constructor value of 0 stands for "not given" and sends the step to the header.
            CreateLambVector cl(&ecm, fromHeader ? 0.0 : L1);
            testing::internal::CaptureStdout();
            EXPECT_FALSE(cl.Execute()) << L1 << " header " << fromHeader;
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_NE(out.find("CreateLambVector::Execute >> L1 must be a positive finite length"), std::string::npos)
                << out;
            // This refusal comes before the pixels are visited: not even an empty "Lamb" appears,
            // unlike the failures found pixel by pixel.
            EXPECT_FALSE(ecm(0, 0)->CheckKey("Lamb")) << L1;
            EXPECT_FALSE(ecm(0, 0)->PutHeaderPointer()->CheckKey("PixelPolarAngle")) << L1;
            EXPECT_TRUE(Processed(ecm).empty()) << L1;
        }
    }
    // L1 = 0 in the header stays "not known", and a pixel at no finite place
    // has no L2: no wavelength is written for them.
    struct Case { const char* name; std::vector<Double> pos; bool headerL1Zero; const char* text; };
    const Case cases[] = {{"header L1 0", {0, 0, 2000}, true, "CalcLambFromTof >> L1 is not defined"},
                          {"NaN position", {nan, 0, 2000}, false, "CalcLambFromTof >> PixelPosition is not a finite"}};
    for (const Case& c : cases) {
        ElementContainerMatrix ecm = TofMatrix(c.pos, c.headerL1Zero ? 0.0 : 18000.0);
        // The zero is written explicitly here, so the key exists, yet the outcome matches that of
        // a header without it.
        if (c.headerL1Zero) ecm.AddToHeader("L1", 0.0);
        CreateLambVector cl(&ecm);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(cl.Execute()) << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.text), std::string::npos) << c.name << ": " << out;
        EXPECT_TRUE(ecm(0, 0)->Put("Lamb").empty()) << c.name;
        EXPECT_FALSE(ecm(0, 0)->CheckKey("Lambda")) << c.name;
    }
}

TEST(CreateLambVectorTest, SecondRunKeepsVectorsAndRecordsTwice) {
    ElementContainerMatrix ecm = TofMatrix({0.0, 0.0, 2000.0}, 18000.0);
    CreateLambVector c(&ecm);
    ASSERT_TRUE(c.Execute());
    const std::vector<Double> first = ecm(0, 0)->Put("Lambda");
    // The new L1 would shorten the path from 20000 to 3000, but vectors already present are kept.
    // The run still succeeds and is recorded again, so the number of entries does not tell how
    // often wavelengths were calculated.
    c.SetL1(1000.0);
    ASSERT_TRUE(c.Execute());
    EXPECT_EQ(ecm(0, 0)->Put("Lambda"), first);
    const std::vector<std::string> done = Processed(ecm);
    EXPECT_EQ(std::count(done.begin(), done.end(), "CreateLambVector"), 2);
}

TEST(CreateLambVectorTest, AnglesAreLeftAloneWhenAlreadyCalculated) {
    ElementContainerMatrix ecm = TofMatrix({0.0, 0.0, 2000.0}, 18000.0);
    // This entry says that the angles are already there, so the step must not write its own; the
    // wavelengths are still made.
    ecm.AddToHeader("DATAPROCESSED", std::vector<std::string>{"Phi Calculation done"});
    CreateLambVector c(&ecm);
    ASSERT_TRUE(c.Execute());
    EXPECT_FALSE(ecm(0, 0)->PutHeaderPointer()->CheckKey("PixelPolarAngle"));
}

TEST(CreateLambVectorTest, WithoutMatrixIsRefused) {
    // With no matrix set, Execute must return false rather than reach through a null pointer.
    CreateLambVector c;
    EXPECT_FALSE(c.Execute());
}

}  // namespace
