// The transmittance division: the three function forms, the angle form,
// the thickness key, refusals and the factor dump.
#include "smallangle/corrections/TransmittanceCorrection.hh"
#include "smallangle/corrections/tests/SasTestMatrix.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace sas_test;

namespace {

// Converts the polar angles, given in degrees, to radians for std::cos.
const Double kPi = 3.141592653589793;

// Two arrays of three pixels with three bins, 18 bins in all. Every pixel holds 5, 6, 7 with
// errors 0.5, -0.5, 0.5; the negative error marks the middle bin as masked, so each test can see
// whether a mask survives. The caller owns the returned matrix.
ElementContainerMatrix* Data() {
    return MakeMatrix(2, 3, {1.0, 2.0, 4.0}, [](UInt4, UInt4, size_t k) { return 5.0 + k; },
                      [](UInt4, UInt4, size_t k) { return k == 1 ? -0.5 : 0.5; });
}

// Calls the three functions directly, without a matrix, and compares each with its closed form at
// wavelength 2.
TEST(TransmittanceCorrection, FunctionsAndTheirErrors) {
    TransmittanceCorrection t;
    t.SetParameters({2.0, 0.3, 0.1, 0.01}, {0.1, 0.02, 0.05, 0.001}, "exp");
    // The -7 is a marker no error formula can produce, so finding it again proves that s was not
    // touched.
    double T = 1.0, s = -7.0;
    t.Exponential(2.0, &T, &s);
    EXPECT_NEAR(T, 2.0 * std::exp(-0.6) + 0.1, 1e-14);
    EXPECT_EQ(s, -7.0) << "without error propagation the error is not written";
    t.SetErrorPropagation(true);
    t.Exponential(2.0, &T, &s);
    const Double ex = std::exp(-0.6);
    // Each parameter error is multiplied by the derivative of T for that parameter and the
    // products are added in quadrature: 1 for the offset, ex for the scale, and wavelength * scale
    // * ex = 2 * 2 * ex for the decay rate.
    EXPECT_NEAR(s, std::sqrt(0.05 * 0.05 + std::pow(ex * 0.1, 2) + std::pow(2.0 * 2.0 * ex * 0.02, 2)), 1e-14);
    t.Polynomial3(2.0, &T, &s);
    // The terms are 2, 0.3 * 2, 0.1 * 4 and 0.01 * 8, together 3.08, which the next function
    // reuses as its exponent.
    EXPECT_NEAR(T, 2.0 + 0.6 + 0.4 + 0.08, 1e-14);
    // The squares come from 0.1, 2 * 0.02, 4 * 0.05 and 8 * 0.001, each parameter error times its
    // power of the wavelength.
    EXPECT_NEAR(s, std::sqrt(0.01 + 0.0016 + 0.04 + 0.000064), 1e-14);
    // The last argument is the path factor that multiplies the polynomial inside the exponential,
    // so T = exp(-0.5 * 3.08).
    t.PolynominalApproximation(2.0, &T, &s, 0.5);
    const Double want = std::exp(-0.5 * 3.08);
    EXPECT_NEAR(T, want, 1e-14);
    // Since T = exp(-a * P), an error dP of the polynomial becomes T * a * dP, with a = 0.5 here.
    EXPECT_NEAR(s, want * 0.5 * std::sqrt(0.01 + 0.0016 + 0.04 + 0.000064), 1e-14);
}

// Runs the exponential with the angle flag on and error propagation off, so errors are divided by
// T and gain no term from the parameters.
TEST(TransmittanceCorrection, ExponentialDivisionWithAngleForm) {
    // The matrix is declared before the correction that works on its raw pointer, and so is
    // destroyed after it.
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
                // For a tilted pixel N = -ln(T) * (1/cos - 1). At 10 degrees and wavelength 1,
                // ln(T) = ln(0.8) - 0.1 = -0.3231 and 1/cos - 1 = 0.01543, so N is about 0.00499.
                // At angle 0 N would be 0 and the quotient below 0/0, hence the branch.
                const Double c = std::cos(10.0 * p / 180.0 * kPi), L = std::log(T), N = -L * (1.0 / c - 1.0);
                T = std::exp(L / c) * (std::exp(N) - 1.0) / N;
            }
            EXPECT_NEAR(y[k], (5.0 + k) / T, 1e-12) << p << "," << k;
            const Double ee = 0.5 / T;
            EXPECT_NEAR(e[k], k == 1 ? -ee : ee, 1e-12) << "error keeps its sign";
        }
    }
    // A successful run appends its name to the processing record, after the "start" entry that
    // MakeMatrix wrote.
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

    // The same correction object is run again after the key is added, so the thickness has to be
    // read from the header at execution and not when the object is built.
    m->PutHeaderPointer()->Add("TransmittancePolyApproxThick", 2.0);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(t.Execute());
    testing::internal::GetCapturedStdout();
    // Pixel 1 at 10 degrees: a = 2 * 0.5 * (1/cos + 1) whatever the angle flag.
    const Double a = 2.0 * 0.5 * (1.0 / std::cos(10.0 / 180.0 * kPi) + 1.0);
    // Bin 2 holds 7 at wavelength 4, where the polynomial is 0.1 + 0.01 * 4 = 0.14.
    EXPECT_NEAR(Y(m.get(), 1, 1)[2], 7.0 / std::exp(-a * (0.1 + 0.04)), 1e-12);
}

// Runs one refusal after another on the same object and matrix; the checks at the end then cover
// all of them at once, for the data and for the processing record.
TEST(TransmittanceCorrection, RefusalsChangeNothing) {
    std::unique_ptr<ElementContainerMatrix> m(Data());
    TransmittanceCorrection t(m.get());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(t.Execute()) << "no parameters";
    // The type name is compared with its case: "Exp" is unknown although "exp" is accepted.
    t.SetParameters({1.0, 0.0, 0.0}, {}, "Exp");
    EXPECT_FALSE(t.Execute()) << "a type other than the three constants";
    // The exponential needs scale, decay rate and offset, so two values are refused.
    t.SetParameters({1.0, 0.0}, {}, "exp");
    EXPECT_FALSE(t.Execute()) << "too few parameters";
    t.SetParameters({1.0, 0.0, 0.0}, {}, "exp");
    // Propagation is switched on while the error list is empty. The same parameters without
    // propagation would be enough to run.
    t.SetErrorPropagation(true);
    EXPECT_FALSE(t.Execute()) << "error propagation without errors";
    EXPECT_FALSE(t.DumpFactorIntoContainer(NULL));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("unknown function type Exp"), std::string::npos) << out;
    EXPECT_EQ(Y(m.get(), 0, 0)[0], 5.0);
    EXPECT_EQ(m->PutHeaderPointer()->PutStringVector("DATAPROCESSED").size(), 1u) << "no record";
}

// All coefficients are 0, so T is 0 in every bin. Values stay as they were and errors turn
// negative.
TEST(TransmittanceCorrection, ZeroTransmissionMasksInsteadOfDividing) {
    std::unique_ptr<ElementContainerMatrix> m(Data());
    TransmittanceCorrection t(m.get());
    t.SetParameters({0.0, 0.0, 0.0, 0.0}, {}, "poly3");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(t.Execute());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Y(m.get(), 0, 0), (std::vector<Double>{5.0, 6.0, 7.0}));
    // The middle error was already -0.5 and stays there: masking makes the sign negative and does
    // not flip it.
    EXPECT_EQ(E(m.get(), 0, 0), (std::vector<Double>{-0.5, -0.5, -0.5}));
}

TEST(TransmittanceCorrection, TransmissionBelowZeroMasksAndANegativeThicknessIsRefused) {
    // poly3 T = 1 - 0.3 lambda: 0.7 and 0.4 at 1 and 2 A divide, -0.2 at 4 A
    // (a fit extrapolated below 0) keeps its value and is masked.
    std::unique_ptr<ElementContainerMatrix> m(Data());
    TransmittanceCorrection t(m.get());
    // No parameter errors are given and propagation is off, so usable bins have their errors
    // divided by T alone.
    t.SetParameters({1.0, -0.3, 0.0, 0.0}, {}, "poly3");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(t.Execute());
    testing::internal::GetCapturedStdout();
    const std::vector<Double> y = Y(m.get(), 0, 0), e = E(m.get(), 0, 0);
    EXPECT_NEAR(y[0], 5.0 / 0.7, 1e-12);
    EXPECT_NEAR(y[1], 6.0 / 0.4, 1e-12);
    // This bin came in masked; its transmission of 0.4 is usable, so it is divided and keeps the
    // negative sign.
    EXPECT_NEAR(e[1], -0.5 / 0.4, 1e-12);
    EXPECT_EQ(y[2], 7.0);
    // The error was +0.5 on input, so the minus sign here is the mask set by the correction.
    EXPECT_EQ(e[2], -0.5);

    // A path of negative length is no sample: refused, data and record untouched.
    for (Double d : {-1000.0, -1.0, std::nan("")}) {
        // Each thickness gets its own matrix, so one refusal cannot hide a change made by another.
        std::unique_ptr<ElementContainerMatrix> n(Data());
        n->PutHeaderPointer()->Add("TransmittancePolyApproxThick", d);
        TransmittanceCorrection p(n.get());
        p.SetParameters({0.1, 0.01, 0.0, 0.0}, {}, TransmittanceCorrection::TRANSMIT_TYPE_POLYAPPROX, false);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(p.Execute()) << d;
        ElementContainerMatrix out;
        // The dump applies the same thickness rule as Execute and reports failure too.
        EXPECT_FALSE(p.DumpFactorIntoContainer(&out)) << d;
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("ExecutePolyApproximation >> the thickness must be a finite length of 0 or more"),
                  std::string::npos)
            << printed;
        EXPECT_EQ(Y(n.get(), 1, 2), (std::vector<Double>{5.0, 6.0, 7.0})) << d;
        EXPECT_EQ(E(n.get(), 1, 2), (std::vector<Double>{0.5, -0.5, 0.5})) << d;
        // One entry means that "start" is still alone in the record.
        EXPECT_EQ(n->PutHeaderPointer()->PutStringVector("DATAPROCESSED").size(), 1u) << d;
    }
}

// The polynomial is the constant 0.2 and the thickness 1. Pixel 0 sits at angle 0, where the path
// is 1 * 0.5 * (1 + 1) = 1, so every bin must hold exp(-0.2).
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
    // Header entries of the target, such as the run number, are carried over to the factor matrix.
    EXPECT_EQ(out.PutHeaderPointer()->PutString("RUNNUMBER"), "SAS000123");
    ASSERT_EQ(out.PutSize(), 2u);
    ElementContainer* ec = out.PutPointer(1)->PutPointer(0);
    EXPECT_EQ(ec->PutYKey(), "Intensity");
    EXPECT_EQ(ec->Put("Intensity"), std::vector<Double>(3, std::exp(-0.2)));
    EXPECT_EQ(ec->PutUnit("Intensity"), "none");
    EXPECT_EQ(Y(m.get(), 1, 0)[0], 5.0) << "the target is not changed";
    EXPECT_EQ(m->PutHeaderPointer()->PutStringVector("DATAPROCESSED").size(), 1u);
}


// The printed lines of f, log lines without their time stamps.
std::vector<std::string> PrintedLines(const std::function<void()>& f) {
    // f runs inside the capture, so callers pass its result out through a variable captured by
    // reference. Lines starting with "[" carry a time stamp that changes from run to run and has
    // to be cut before an exact comparison.
    std::vector<std::string> out;
    for (const std::string& l : velkaris_test::Lines(velkaris_test::Captured(f)))
        out.push_back(l.compare(0, 1, "[") == 0 ? velkaris_test::AfterStamp(l) : l);
    return out;
}

// The transmission of pixel p (polar angle 10 p degrees) at wavelength x and
// its error, computed here for each function type with its parameters.
struct Form {
    // name labels failures and type goes to SetParameters. truth must be worked out independently
    // of the class, or a shared mistake would go unnoticed.
    std::string name, type;
    std::vector<Double> params, errors;
    bool angle;
    std::function<void(Double x, UInt4 p, Double& T, Double& s)> truth;
};

// The order matters: the dump test picks the polynomial approximation by its index 2, so a new
// form belongs at the end.
std::vector<Form> Forms() {
    // Must equal the TransmittancePolyApproxThick value of 1.5 that the tests put in the header.
    const Double thick = 1.5;
    std::vector<Form> forms;
    forms.push_back({"exp with the angle form", "exp", {0.8, 0.1, 0.05}, {0.01, 0.02, 0.005}, true,
                     [](Double x, UInt4 p, Double& T, Double& s) {
                         const Double ex = std::exp(-0.1 * x);
                         T = 0.8 * ex + 0.05;
                         s = std::sqrt(0.005 * 0.005 + std::pow(ex * 0.01, 2) + std::pow(x * 0.8 * ex * 0.02, 2));
                         // s is computed before T is replaced by its tilted form, so the expected
                         // parameter error is that of the untilted transmission at every angle.
                         if (p > 0) {
                             const Double c = std::cos(10.0 * p / 180.0 * kPi), L = std::log(T);
                             const Double N = -L * (1.0 / c - 1.0);
                             T = std::exp(L / c) * (std::exp(N) - 1.0) / N;
                         }
                     }});
    // With the angle flag off, the expected transmission depends on wavelength alone and is equal
    // for all pixels.
    forms.push_back({"poly3", "poly3", {0.9, -0.05, 0.004, -0.0001}, {0.01, 0.001, 0.0005, 0.00001}, false,
                     [](Double x, UInt4, Double& T, Double& s) {
                         T = 0.9 - 0.05 * x + 0.004 * x * x - 0.0001 * x * x * x;
                         s = std::sqrt(std::pow(0.01, 2) + std::pow(x * 0.001, 2) + std::pow(x * x * 0.0005, 2) +
                                       std::pow(x * x * x * 0.00001, 2));
                     }});
    forms.push_back({"polynomial approximation", "PolyApproximation", {0.2, 0.01, 0.002, 0.0}, {0.01, 0.001, 0.0, 0.0},
                     true, [thick](Double x, UInt4 p, Double& T, Double& s) {
                         // The path is the mean of the straight and the slanted one. At 20 degrees
                         // 1/cos is 1.0642, so a = 1.5 * 0.5 * 2.0642 = 1.548.
                         const Double a = thick * 0.5 * (1.0 / std::cos(10.0 * p / 180.0 * kPi) + 1.0);
                         T = std::exp(-a * (0.2 + 0.01 * x + 0.002 * x * x));
                         // The errors of the last two coefficients are 0, which leaves two terms
                         // under the root.
                         s = T * a * std::sqrt(0.01 * 0.01 + std::pow(x * 0.001, 2));
                     }});
    return forms;
}

// Checks all 18 bins for each form with error propagation on, together with the printed lines,
// keys, units and record.
TEST(TransmittanceCorrection, EveryFormDividesValuesAndErrorsOfEveryPixel) {
    const Double lam[] = {1.0, 2.0, 4.0};
    for (const Form& f : Forms()) {
        std::unique_ptr<ElementContainerMatrix> m(Data());
        // Set for every form, though the expected values of the other two do not depend on it.
        m->PutHeaderPointer()->Add("TransmittancePolyApproxThick", 1.5);
        TransmittanceCorrection t(m.get());
        t.SetParameters(f.params, f.errors, f.type, f.angle);
        t.SetErrorPropagation(true);
        bool ok = false;
        const std::vector<std::string> printed = PrintedLines([&] { ok = t.Execute(); });
        ASSERT_TRUE(ok) << f.name;
        std::vector<std::string> want = {"Transmittance correction>> ECM size: 2",
                                         "Transmittance correction>> Function type: " + f.type,
                                         "Transmittance correction>> Processing .."};
        // The polynomial approximation prints a start message ahead of the common lines, so it
        // goes to the front of the list.
        if (f.type == "PolyApproximation")
            want.insert(want.begin(), "Message : SAS::TransmittanceCorrection::_ExecutePolyApploximation start");
        EXPECT_EQ(printed, want) << f.name;
        for (UInt4 a = 0; a < 2; ++a) {
            for (UInt4 p = 0; p < 3; ++p) {
                const std::vector<Double> y = Y(m.get(), a, p), e = E(m.get(), a, p);
                ASSERT_EQ(y.size(), 3u);
                ASSERT_EQ(e.size(), 3u);
                for (size_t k = 0; k < 3; ++k) {
                    Double T = 0.0, s = 0.0;
                    f.truth(lam[k], p, T, s);
                    const Double I = 5.0 + k, Ej = k == 1 ? -0.5 : 0.5;
                    // Error of the quotient I / T: the counting error scaled by 1 / T and the
                    // transmission error scaled by I / T^2, added in quadrature.
                    const Double err = std::sqrt(std::pow(0.5 / T, 2) + std::pow(I * s / (T * T), 2));
                    EXPECT_NEAR(y[k], I / T, 1e-12) << f.name << " " << a << "," << p << "," << k;
                    // The root is positive, so the sign of the input error is put back by hand;
                    // otherwise the masked middle bin would be expected as unmasked.
                    EXPECT_NEAR(e[k], Ej < 0.0 ? -err : err, 1e-12) << f.name << " " << a << "," << p << "," << k;
                }
            }
        }
        ElementContainer* ec = m->PutPointer(1)->PutPointer(2);
        EXPECT_EQ(ec->PutXKey(), "Lamb") << f.name;
        EXPECT_EQ(ec->PutYKey(), "Intensity") << f.name;
        EXPECT_EQ(ec->PutUnit("Error"), "counts") << f.name;
        // Exactly one entry is added per run, whichever form was used.
        EXPECT_EQ(m->PutHeaderPointer()->PutStringVector("DATAPROCESSED"),
                  (std::vector<std::string>{"start", "TransmittanceCorrection"}))
            << f.name;
    }
}

TEST(TransmittanceCorrection, UnusableTransmissionIsCountedOnce) {
    // poly3 with T = 0 at every wavelength, polynomial approximation with an
    // exponent beyond the range of doubles: every bin masked, one warning
    // with the count.
    struct Case { std::string type; std::vector<Double> params; };
    // In the second case the exponent is 1e300 times a path of at least 1e10. The product passes
    // the largest double, about 1.8e308, and T ends up unusable.
    const Case cases[] = {{"poly3", {0.0, 0.0, 0.0, 0.0}}, {"PolyApproximation", {1e300, 0.0, 0.0, 0.0}}};
    for (const Case& c : cases) {
        std::unique_ptr<ElementContainerMatrix> m(Data());
        m->PutHeaderPointer()->Add("TransmittancePolyApproxThick", 1e10);
        TransmittanceCorrection t(m.get());
        t.SetParameters(c.params, {}, c.type);
        bool ok = false;
        const std::vector<std::string> printed = PrintedLines([&] { ok = t.Execute(); });
        ASSERT_TRUE(ok) << c.type;
        ASSERT_FALSE(printed.empty()) << c.type;
        // The count of 18 is 2 arrays * 3 pixels * 3 bins, so bins masked on input are counted as
        // well. The warning has to be the last line printed.
        EXPECT_EQ(printed.back(), "Warning : Transmittance correction>> Execute >> 18 bins without a usable "
                                  "transmission are kept undivided and masked")
            << c.type;
        EXPECT_EQ(Y(m.get(), 1, 2), (std::vector<Double>{5.0, 6.0, 7.0})) << c.type;
        EXPECT_EQ(E(m.get(), 1, 2), (std::vector<Double>{-0.5, -0.5, -0.5})) << c.type;
    }
}

TEST(TransmittanceCorrection, DumpGivesTheFactorsOfEveryPixel) {
    // The dump always uses the polynomial approximation, whatever the type.
    const Form f = Forms()[2];
    const std::vector<Double> lam = {1.0, 2.0, 4.0};
    // With "Q" the pixels carry a second column holding the same values. The dump must keep that X
    // key and still write "Lamb".
    for (const std::string xkey : {"Lamb", "Q"}) {
        std::unique_ptr<ElementContainerMatrix> m(
            MakeMatrix(2, 3, lam, [](UInt4, UInt4, size_t k) { return 5.0 + k; },
                       [](UInt4, UInt4, size_t) { return 0.5; }, xkey));
        m->PutHeaderPointer()->Add("TransmittancePolyApproxThick", 1.5);
        TransmittanceCorrection t(m.get());
        // "exp" appears in the printed function type, while the factors follow the polynomial,
        // which is why the parameters come from that form.
        t.SetParameters(f.params, f.errors, "exp");
        t.SetErrorPropagation(true);
        ElementContainerMatrix out;
        bool ok = false;
        const std::vector<std::string> printed = PrintedLines([&] { ok = t.DumpFactorIntoContainer(&out); });
        ASSERT_TRUE(ok) << xkey;
        EXPECT_EQ(printed, (std::vector<std::string>{
                               "Message : SAS::TransmittanceCorrection::DumpFactorIntoContainer start",
                               "# [solveni 240211] thick = 1.5", "Transmittance correction>> ECM size: 2",
                               "Transmittance correction>> Function type: exp",
                               "Transmittance correction>> Processing .."}))
            << xkey;
        ASSERT_EQ(out.PutSize(), 2u);
        for (UInt4 a = 0; a < 2; ++a) {
            ASSERT_EQ(out.PutPointer(a)->PutSize(), 3u);
            EXPECT_EQ(out.PutPointer(a)->PutHeaderPointer()->PutInt4("BANKID"), static_cast<Int4>(a));
            for (UInt4 p = 0; p < 3; ++p) {
                ElementContainer* ec = out.PutPointer(a)->PutPointer(p);
                EXPECT_EQ(ec->PutXKey(), xkey);
                EXPECT_EQ(ec->Put("Lamb"), lam);
                // The wavelength unit is written as "None" and the factor unit as "none"; the
                // comparison is case-sensitive.
                EXPECT_EQ(ec->PutUnit("Lamb"), "None");
                EXPECT_EQ(ec->Put(xkey), lam);
                EXPECT_EQ(ec->PutUnit("Intensity"), "none");
                // Pixel headers are carried over as well, so a factor can be matched to its
                // detector angle.
                EXPECT_EQ(ec->PutHeaderPointer()->PutDoubleVector("PixelPolarAngle")[0], 10.0 * p);
                const std::vector<Double> T = ec->Put("Intensity"), s = ec->Put("Error");
                for (size_t k = 0; k < 3; ++k) {
                    Double wantT = 0.0, wantS = 0.0;
                    f.truth(lam[k], p, wantT, wantS);
                    // These are the bare factors, not divided data, and so can be compared
                    // directly with the form's T and s.
                    EXPECT_NEAR(T[k], wantT, 1e-14) << xkey << " " << a << "," << p << "," << k;
                    EXPECT_NEAR(s[k], wantS, 1e-14) << xkey << " " << a << "," << p << "," << k;
                }
            }
        }
        EXPECT_EQ(Y(m.get(), 1, 2), (std::vector<Double>{5.0, 6.0, 7.0})) << "the target is not changed";
    }
}

}  // namespace
