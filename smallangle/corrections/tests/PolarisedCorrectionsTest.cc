// P0(lambda) separation of up and down data and the 3He spin-filter split.
#include "smallangle/corrections/IncohCalcFor3HeSpinFilter.hh"
#include "smallangle/corrections/P0LambdaCorrection.hh"
#include "smallangle/corrections/tests/SasTestMatrix.hh"
#include "reduction/conversion/tests/ConversionTestSupport.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>

using namespace sas_test;

namespace {

const Double kPi = 3.141592653589793;

class PolarisedTest : public velkaris_conversion_test::RunTreeTest {
protected:
    // The base SetUp has to run first because the table path is built from root. The stream closes
    // when this method ends, so each test finds a complete file.
    void SetUp() override {
        RunTreeTest::SetUp();
        table = root + "/pol.txt";
        std::ofstream f(table);
        // P = 1 at 1 Ang, 0.6 at 2 Ang, 0.9 at 3 Ang; 4 Ang lies outside.
        f << "1,1.0,0\n2,0.6,0\n3,0.9,0\n";
    }
    std::string table;
    // The wavelength 4.0 is past the end of the table, which gives each pixel one bin that cannot
    // be corrected.
    const std::vector<Double> lamb = {1.0, 2.0, 3.0, 4.0};
    // The caller owns the returned matrix and the tests put it in a unique_ptr. The up errors are
    // 1.0 and the down errors 0.5, so a mix-up of the two shows in the expected errors.
    ElementContainerMatrix* Up() {
        return MakeMatrix(2, 2, lamb, [](UInt4 a, UInt4 p, size_t k) { return 10.0 + a + p + 2.0 * k; },
                          [](UInt4, UInt4, size_t) { return 1.0; });
    }
    ElementContainerMatrix* Down() {
        return MakeMatrix(2, 2, lamb, [](UInt4 a, UInt4 p, size_t k) { return 4.0 + a * p + k; },
                          [](UInt4, UInt4, size_t) { return 0.5; });
    }
};

TEST_F(PolarisedTest, P0SeparatesSpinStates) {
    std::unique_ptr<ElementContainerMatrix> up(Up()), down(Down());
    up->AddToHeader("RUNNUMBER", std::string("up-run"));
    // This column exists in one up pixel and nowhere in the down data, so finding it in the down
    // output later shows where that pixel was copied from.
    up->PutPointer(1)->PutPointer(1)->Add("Extra", std::vector<Double>{7.0});
    P0LambdaCorrection c(up.get(), down.get());
    ASSERT_TRUE(c.SetPolarizationTable(table));
    ElementContainerMatrix ou, od;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(c.Execute(&ou, &od));
    const std::string out = testing::internal::GetCapturedStdout();
    // One bin at 4 Ang in each of the 2 x 2 pixels makes the count 4.
    EXPECT_NE(out.find("4 bins outside the polarization table"), std::string::npos) << out;
    EXPECT_EQ(od.PutHeaderPointer()->PutString("RUNNUMBER"), "up-run") << "both outputs carry the up header";
    const Double P[] = {1.0, 0.6, 0.9};
    for (UInt4 a = 0; a < 2; ++a)
        for (UInt4 p = 0; p < 2; ++p) {
            const std::vector<Double> Iu = Y(up.get(), a, p), Id = Y(down.get(), a, p);
            const std::vector<Double> yu = Y(&ou, a, p), yd = Y(&od, a, p), eu = E(&ou, a, p), ed = E(&od, a, p);
            for (size_t k = 0; k < 3; ++k) {
                // S is the mean, which P leaves alone, and T is half the difference enlarged by 1
                // / P. With P = 0.6, Iu = 12 and Id = 5, S = 8.5 and T = 5.833, so up becomes
                // 14.333 and down 2.667.
                const Double S = (Iu[k] + Id[k]) / 2, T = (Iu[k] - Id[k]) / (2 * P[k]);
                // These are the weights of S + T written as x * Iu + y * Id, and S - T has them
                // swapped. At P = 0.6 they are 1.333 and -0.333, which gives the up error
                // hypot(1.333, 0.167) = 1.344.
                const Double x = (P[k] + 1) / (2 * P[k]), y = (P[k] - 1) / (2 * P[k]);
                EXPECT_NEAR(yu[k], S + T, 1e-12);
                EXPECT_NEAR(yd[k], S - T, 1e-12);
                EXPECT_NEAR(eu[k], std::hypot(1.0 * x, 0.5 * y), 1e-12);
                EXPECT_NEAR(ed[k], std::hypot(0.5 * x, 1.0 * y), 1e-12);
            }
            EXPECT_EQ(yu[0], Iu[0]) << "P = 1 leaves the values";
            EXPECT_EQ(yd[0], Id[0]);
            // A bin without a polarisation is set to 0 with error -1 here. I0LambdaCorrection
            // differs: it keeps the value and turns the sign of the existing error.
            EXPECT_EQ(yu[3], 0.0) << "outside the table";
            EXPECT_EQ(eu[3], -1.0);
            EXPECT_EQ(ed[3], -1.0);
        }
    EXPECT_EQ(od.PutPointer(1)->PutPointer(1)->Put("Extra"), std::vector<Double>{7.0}) << "down pixels copy up ones";
    EXPECT_EQ(od.PutPointer(0)->PutPointer(0)->PutUnit("Intensity"), "None");
}

TEST_F(PolarisedTest, P0RefusesBeforeTouchingOutputs) {
    std::unique_ptr<ElementContainerMatrix> up(Up()), down(Down()), small(MakeMatrix(
        2, 1, lamb, [](UInt4, UInt4, size_t) { return 1.0; }, [](UInt4, UInt4, size_t) { return 1.0; }));
    ElementContainerMatrix ou, od;
    // The marker would be lost if a refused call cleared or refilled the output header.
    ou.AddToHeader("KEEP", 1);
    P0LambdaCorrection c;
    testing::internal::CaptureStdout();
    // Neither table nor data is set, and the message about the table is the one expected, so that
    // check comes first. Each later call removes one cause and reaches the next check.
    EXPECT_FALSE(c.Execute(&ou, &od));
    ASSERT_TRUE(c.SetPolarizationTable(table));
    EXPECT_FALSE(c.Execute(&ou, &od));
    // The small matrix has one pixel per array against two, so pairing the pixels would run past
    // its end.
    c.SetData(up.get(), small.get());
    EXPECT_FALSE(c.Execute(&ou, &od));
    const std::string out = testing::internal::GetCapturedStdout();
    for (const char* msg : {"P0LambdaCorrection::Execute >> Not read polarization table. Do SetPolarizationTable.",
                            "P0LambdaCorrection::Execute >> Not set data. Do SetData.",
                            "P0LambdaCorrection::Execute >> up and down data differ"})
        EXPECT_NE(out.find(msg), std::string::npos) << msg << "\n" << out;
    EXPECT_EQ(ou.PutHeaderPointer()->PutInt4("KEEP"), 1);
}

// The Pval = 0 closed form, written out independently.
void Simple(Double Iu, Double su, Double Id, Double sd, Double x, Double P, Double pp, Double out[4]) {
    // Here x is A * lambda / cos(angle) and pp the p+ pressure. K divides by P and by S, and S is
    // 0 when A or p+ is 0, so such input has no solution. As a check on the weights, out[0] +
    // out[2] reduces to Q * (Iu + Id) / (2 * C), in which P no longer appears.
    const Double Q = std::exp(x), C = std::cosh(x * pp), S = std::sinh(x * pp), K = Q / (8 * P * C * S);
    out[0] = K * (Iu * (3 * C + P * S) + Id * (P * S - 3 * C));
    // The error uses the same two weights as the value above it, added in quadrature, so the sign
    // of a weight does not matter.
    out[1] = K * std::hypot(su * (3 * C + P * S), sd * (P * S - 3 * C));
    out[2] = 3 * K * (Iu * (P * S - C) + Id * (P * S + C));
    out[3] = 3 * K * std::hypot(su * (P * S - C), sd * (P * S + C));
}

TEST_F(PolarisedTest, HeliumFilterSimpleSolutionWithAngle) {
    std::unique_ptr<ElementContainerMatrix> up(Up()), down(Down());
    // The numbers are A, p+ and p-. With no Pval set the expected values use 1.2 alone, and the
    // 0.8 does not enter.
    IncohCalcFor3HeSpinFilter c(up.get(), down.get(), 0.07, 1.2, 0.8);
    ASSERT_TRUE(c.SetPolarizationTable(table));
    ElementContainerMatrix coh, inc, nsf, sf;
    nsf.AddToHeader("KEEP", 1);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(c.Execute(&coh, &inc, &nsf, &sf));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("#[solveni 200625] IncohCalcFor3HeSpinFilter::Ececute _isAbsCorrby2theta = true\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(nsf.PutSize(), 0u) << "Pval = 0: third and fourth outputs untouched";
    EXPECT_EQ(nsf.PutHeaderPointer()->PutInt4("KEEP"), 1);
    const Double P[] = {1.0, 0.6, 0.9};
    for (UInt4 p = 0; p < 2; ++p) {
        // Pixel p is taken at 10 * p degrees, and the path through the filter grows by 1 / cos.
        // For pixel 1 at 2 Ang, x is 0.14 / 0.98481 = 0.14216 instead of 0.14.
        const Double cosT = std::cos(10.0 * p / 180.0 * kPi);
        for (size_t k = 0; k < 3; ++k) {
            Double want[4];
            Simple(Y(up.get(), 1, p)[k], 1.0, Y(down.get(), 1, p)[k], 0.5, 0.07 * lamb[k] / cosT, P[k], 1.2, want);
            // The tolerance is relative to the expected value, and fabs keeps it positive where
            // the separated intensity is negative.
            EXPECT_NEAR(Y(&coh, 1, p)[k], want[0], 1e-9 * std::fabs(want[0]));
            EXPECT_NEAR(E(&coh, 1, p)[k], want[1], 1e-9 * want[1]);
            EXPECT_NEAR(Y(&inc, 1, p)[k], want[2], 1e-9 * std::fabs(want[2]));
            EXPECT_NEAR(E(&inc, 1, p)[k], want[3], 1e-9 * want[3]);
        }
        EXPECT_EQ(Y(&coh, 1, p)[3], 0.0);
        EXPECT_EQ(E(&inc, 1, p)[3], -1.0);
    }
}

TEST_F(PolarisedTest, HeliumFilterGeneralSolution) {
    std::unique_ptr<ElementContainerMatrix> up(Up()), down(Down());
    // The last argument turns the angle correction off, so pixel 1 is treated like pixel 0. Both
    // objects get equal pressures, the case in which the two solutions can agree.
    IncohCalcFor3HeSpinFilter gen(up.get(), down.get(), 0.07, 1.2, 1.2, false);
    IncohCalcFor3HeSpinFilter simple(up.get(), down.get(), 0.07, 1.2, 1.2, false);
    ASSERT_TRUE(gen.SetPolarizationTable(table));
    ASSERT_TRUE(simple.SetPolarizationTable(table));
    ASSERT_TRUE(gen.SetMultiScatPval(2.0 / 3.0));
    ElementContainerMatrix c1, i1, n1, s1, c2, i2;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(gen.Execute(&c1, &i1, &n1, &s1));
    // The short form asks for the coherent and incoherent parts alone, which is enough while Pval
    // is not set.
    ASSERT_TRUE(simple.Execute(&c2, &i2));
    testing::internal::GetCapturedStdout();
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(Y(&c1, 0, 1)[k], Y(&c2, 0, 1)[k], 1e-9) << "p- = p+ and Pval = 2/3 match Pval = 0";
        EXPECT_NEAR(Y(&i1, 0, 1)[k], Y(&i2, 0, 1)[k], 1e-9);
        EXPECT_NEAR(E(&i1, 0, 1)[k], E(&i2, 0, 1)[k], 1e-9);
    }
    // With Pval set the third output is filled, one entry for each of the two arrays, unlike in
    // the simple solution.
    ASSERT_EQ(n1.PutSize(), 2u);

    // Pval = 1: coherent = non-spin-flip, incoherent = spin-flip.
    ASSERT_TRUE(gen.SetMultiScatPval(1.0));
    testing::internal::CaptureStdout();
    // The same four outputs are passed again, so a run has to replace what the previous one left
    // in them.
    ASSERT_TRUE(gen.Execute(&c1, &i1, &n1, &s1));
    testing::internal::GetCapturedStdout();
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(Y(&c1, 1, 0)[k], Y(&n1, 1, 0)[k], 1e-12);
        EXPECT_NEAR(E(&c1, 1, 0)[k], E(&n1, 1, 0)[k], 1e-12);
        EXPECT_NEAR(Y(&i1, 1, 0)[k], Y(&s1, 1, 0)[k], 1e-12);
    }
}

TEST_F(PolarisedTest, HeliumFilterRefusals) {
    std::unique_ptr<ElementContainerMatrix> up(Up()), down(Down());
    IncohCalcFor3HeSpinFilter c;
    ElementContainerMatrix coh, inc;
    testing::internal::CaptureStdout();
    // The lower bound is excluded, so the setter cannot bring an object back to the simple
    // solution. That one is used when no Pval has been set.
    EXPECT_FALSE(c.SetMultiScatPval(0.0));
    EXPECT_FALSE(c.SetMultiScatPval(1.5));
    EXPECT_TRUE(c.SetMultiScatPval(1.0));
    // From here each call to Execute lacks one thing less: first the table, then the pressures,
    // then the data. The expected messages follow that order of checks.
    EXPECT_FALSE(c.Execute(&coh, &inc));
    ASSERT_TRUE(c.SetPolarizationTable(table));
    c.SetAval(0.1);
    c.SetHePlusPressure(1.0);
    // A and p+ are set by now, so a single pressure left at 0 is enough for a refusal.
    EXPECT_FALSE(c.Execute(&coh, &inc)) << "p- still 0";
    c.SetHeMinusPressure(1.0);
    EXPECT_FALSE(c.Execute(&coh, &inc));
    const std::string out = testing::internal::GetCapturedStdout();
    for (const char* msg :
         {"IncohCalcFor3HeSpinFilter::SetMultiScatPval >> over range Pval ( 0.0 < Pval <= 1.0 )",
          "IncohCalcFor3HeSpinFilter::Execute >> Not read polarization table. Do SetPolarizationTable.",
          "IncohCalcFor3HeSpinFilter::Execute >> Not set A or He pressure. Do SetAval or SetHePressure.",
          "IncohCalcFor3HeSpinFilter::Execute >> Not set data. Do SetData."})
        EXPECT_NE(out.find(msg), std::string::npos) << msg << "\n" << out;
    // The refused Execute calls leave the stored Pval as it was set.
    EXPECT_EQ(c.PutMultiScatPval(), 1.0);
}

}  // namespace
