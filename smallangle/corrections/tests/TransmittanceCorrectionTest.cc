// The transmittance division: the three function forms, the angle form,
// the thickness key, refusals and the factor dump.
#include "smallangle/corrections/TransmittanceCorrection.hh"
#include "smallangle/corrections/tests/SasTestMatrix.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace sas_test;

namespace {

const Double kPi = 3.141592653589793;

ElementContainerMatrix* Data() {
    return MakeMatrix(2, 3, {1.0, 2.0, 4.0}, [](UInt4, UInt4, size_t k) { return 5.0 + k; },
                      [](UInt4, UInt4, size_t k) { return k == 1 ? -0.5 : 0.5; });
}

TEST(TransmittanceCorrection, FunctionsAndTheirErrors) {
    TransmittanceCorrection t;
    t.SetParameters({2.0, 0.3, 0.1, 0.01}, {0.1, 0.02, 0.05, 0.001}, "exp");
    double T = 1.0, s = -7.0;
    t.Exponential(2.0, &T, &s);
    EXPECT_NEAR(T, 2.0 * std::exp(-0.6) + 0.1, 1e-14);
    EXPECT_EQ(s, -7.0) << "without error propagation the error is not written";
    t.SetErrorPropagation(true);
    t.Exponential(2.0, &T, &s);
    const Double ex = std::exp(-0.6);
    EXPECT_NEAR(s, std::sqrt(0.05 * 0.05 + std::pow(ex * 0.1, 2) + std::pow(2.0 * 2.0 * ex * 0.02, 2)), 1e-14);
    t.Polynomial3(2.0, &T, &s);
    EXPECT_NEAR(T, 2.0 + 0.6 + 0.4 + 0.08, 1e-14);
    EXPECT_NEAR(s, std::sqrt(0.01 + 0.0016 + 0.04 + 0.000064), 1e-14);
    t.PolynominalApproximation(2.0, &T, &s, 0.5);
    const Double want = std::exp(-0.5 * 3.08);
    EXPECT_NEAR(T, want, 1e-14);
    EXPECT_NEAR(s, want * 0.5 * std::sqrt(0.01 + 0.0016 + 0.04 + 0.000064), 1e-14);
}

TEST(TransmittanceCorrection, ExponentialDivisionWithAngleForm) {
    std::unique_ptr<ElementContainerMatrix> m(Data());
    TransmittanceCorrection t(m.get());
    t.SetParameters({0.8, 0.1, 0.0}, {0.0, 0.0, 0.0}, TransmittanceCorrection::TRANSMIT_TYPE_EXP, true);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(t.Execute());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Transmittance correction>> Function type: exp\n"), std::string::npos) << out;
    for (UInt4 p = 0; p < 3; ++p) {
        const std::vector<Double> y = Y(m.get(), 0, p), e = E(m.get(), 0, p);
        const Double lam[] = {1.0, 2.0, 4.0};
        for (size_t k = 0; k < 3; ++k) {
            Double T = 0.8 * std::exp(-0.1 * lam[k]);
            if (p > 0) {  // polar angle 10 p degrees; at 0 the form is T itself
                const Double c = std::cos(10.0 * p / 180.0 * kPi), L = std::log(T), N = -L * (1.0 / c - 1.0);
                T = std::exp(L / c) * (std::exp(N) - 1.0) / N;
            }
            EXPECT_NEAR(y[k], (5.0 + k) / T, 1e-12) << p << "," << k;
            const Double ee = 0.5 / T;
            EXPECT_NEAR(e[k], k == 1 ? -ee : ee, 1e-12) << "error keeps its sign";
        }
    }
    EXPECT_EQ(m->PutHeaderPointer()->PutStringVector("DATAPROCESSED").back(), "TransmittanceCorrection");
}

TEST(TransmittanceCorrection, PolyApproximationNeedsThickness) {
    std::unique_ptr<ElementContainerMatrix> m(Data());
    TransmittanceCorrection t(m.get());
    t.SetParameters({0.1, 0.01, 0.0, 0.0}, {}, TransmittanceCorrection::TRANSMIT_TYPE_POLYAPPROX, false);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(t.Execute());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("SAS::TransmittanceCorrection::ExecutePolyApproximation >> required argument of thickness"),
              std::string::npos)
        << out;
    EXPECT_EQ(Y(m.get(), 0, 0)[0], 5.0) << "data unchanged";

    m->PutHeaderPointer()->Add("TransmittancePolyApproxThick", 2.0);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(t.Execute());
    testing::internal::GetCapturedStdout();
    // Pixel 1 at 10 degrees: a = 2 * 0.5 * (1/cos + 1) whatever the angle flag.
    const Double a = 2.0 * 0.5 * (1.0 / std::cos(10.0 / 180.0 * kPi) + 1.0);
    EXPECT_NEAR(Y(m.get(), 1, 1)[2], 7.0 / std::exp(-a * (0.1 + 0.04)), 1e-12);
}

TEST(TransmittanceCorrection, RefusalsChangeNothing) {
    std::unique_ptr<ElementContainerMatrix> m(Data());
    TransmittanceCorrection t(m.get());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(t.Execute()) << "no parameters";
    t.SetParameters({1.0, 0.0, 0.0}, {}, "Exp");
    EXPECT_FALSE(t.Execute()) << "a type other than the three constants";
    t.SetParameters({1.0, 0.0}, {}, "exp");
    EXPECT_FALSE(t.Execute()) << "too few parameters";
    t.SetParameters({1.0, 0.0, 0.0}, {}, "exp");
    t.SetErrorPropagation(true);
    EXPECT_FALSE(t.Execute()) << "error propagation without errors";
    EXPECT_FALSE(t.DumpFactorIntoContainer(NULL));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("unknown function type Exp"), std::string::npos) << out;
    EXPECT_EQ(Y(m.get(), 0, 0)[0], 5.0);
    EXPECT_EQ(m->PutHeaderPointer()->PutStringVector("DATAPROCESSED").size(), 1u) << "no record";
}

TEST(TransmittanceCorrection, ZeroTransmissionMasksInsteadOfDividing) {
    std::unique_ptr<ElementContainerMatrix> m(Data());
    TransmittanceCorrection t(m.get());
    t.SetParameters({0.0, 0.0, 0.0, 0.0}, {}, "poly3");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(t.Execute());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Y(m.get(), 0, 0), (std::vector<Double>{5.0, 6.0, 7.0}));
    EXPECT_EQ(E(m.get(), 0, 0), (std::vector<Double>{-0.5, -0.5, -0.5}));
}

TEST(TransmittanceCorrection, DumpWritesPolyApproximationFactors) {
    std::unique_ptr<ElementContainerMatrix> m(Data());
    m->PutHeaderPointer()->Add("TransmittancePolyApproxThick", 1.0);
    m->PutHeaderPointer()->Add("RUNNUMBER", std::string("SAS000123"));
    TransmittanceCorrection t(m.get());
    t.SetParameters({0.2, 0.0, 0.0, 0.0}, {}, "exp");
    ElementContainerMatrix out;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(t.DumpFactorIntoContainer(&out));
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("# [solveni 240211] thick = 1\n"), std::string::npos) << text;
    EXPECT_EQ(out.PutHeaderPointer()->PutString("RUNNUMBER"), "SAS000123");
    ASSERT_EQ(out.PutSize(), 2u);
    ElementContainer* ec = out.PutPointer(1)->PutPointer(0);
    EXPECT_EQ(ec->PutYKey(), "Intensity");
    EXPECT_EQ(ec->Put("Intensity"), std::vector<Double>(3, std::exp(-0.2)));
    EXPECT_EQ(ec->PutUnit("Intensity"), "none");
    EXPECT_EQ(Y(m.get(), 1, 0)[0], 5.0) << "the target is not changed";
    EXPECT_EQ(m->PutHeaderPointer()->PutStringVector("DATAPROCESSED").size(), 1u);
}

}  // namespace
