// The incident-spectrum division: interpolation, error propagation, masks
// of bins it cannot divide, the record, and the polarisation division.
#include "smallangle/corrections/I0LambdaCorrection.hh"
#include "smallangle/corrections/tests/SasTestMatrix.hh"
#include "reduction/conversion/tests/ConversionTestSupport.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>

using namespace sas_test;

namespace {

// Builds an I0 spectrum from three parallel columns. SetKeys makes wavelength the x column,
// intensity the y column and Error the error column. The sign of an error matters to the tests: a
// point with a negative one is left out of the interpolation, while an error of 0 still counts as
// usable.
ElementContainer Spectrum(const std::vector<Double>& l, const std::vector<Double>& i, const std::vector<Double>& e) {
    ElementContainer ec;
    ec.Add("Lamb", l);
    ec.Add("Intensity", i);
    ec.Add("Error", e);
    ec.SetKeys("Lamb", "Intensity", "Error");
    return ec;
}

TEST(I0LambdaCorrection, DividesByInterpolatedSpectrumWithErrors) {
    const std::vector<Double> lamb = {1.0, 1.5, 2.0, 3.0};
    // The two lambdas plant one special bin each: pixel 0 has zero intensity at 3.0, and pixel 2
    // has a negative error, the mark of a masked bin, at 1.5.
    std::unique_ptr<ElementContainerMatrix> m(MakeMatrix(
        2, 3, lamb, [](UInt4, UInt4 p, size_t k) { return k == 3 && p == 0 ? 0.0 : 10.0 + k; },
        [](UInt4, UInt4 p, size_t k) { return p == 2 && k == 1 ? -2.0 : 1.0; }));
    // The middle point has a negative error: the interpolation spans its
    // neighbours (1 -> 2, 3 -> 4).
    I0LambdaCorrection c(m.get());
    c.SetI0Lambda(Spectrum({1.0, 2.0, 2.5, 3.0}, {2.0, 100.0, 5.0, 4.0}, {0.2, 0.1, -1.0, 0.4}));
    c.SetErrorPropagation(true);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(c.Execute());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("I0(lambda) correction>> ECM size: 2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("I0(lambda) correction>> Processing ..\n"), std::string::npos) << out;

    // lambda 1: exact point (2, 0.2); 1.5: t = 0.5 between (1, 2, 0.2) and
    // (2, 100, 0.1); 2: exact (100, 0.1); 3: exact (4, 0.4).
    const Double I0[] = {2.0, 51.0, 100.0, 4.0};
    // At 1.5 both neighbours weigh 0.5, so their errors 0.2 and 0.1 add in quadrature as
    // sqrt(0.1^2 + 0.05^2) = 0.112. A linear interpolation of the errors would give 0.15 and fail.
    const Double S0[] = {0.2, std::sqrt(0.1 * 0.1 + 0.05 * 0.05), 0.1, 0.4};
    for (UInt4 p = 0; p < 3; ++p) {
        // Array 1 is read rather than array 0, so a correction that stopped after the first array
        // would fail here.
        const std::vector<Double> y = Y(m.get(), 1, p), e = E(m.get(), 1, p);
        for (size_t k = 0; k < 4; ++k) {
            const Double I = (k == 3 && p == 0) ? 0.0 : 10.0 + k, Ej = (p == 2 && k == 1) ? -2.0 : 1.0;
            // The general formula would turn the error of this bin into 1 / 4 = 0.25, so the zero
            // bin needs its own branch.
            if (I == 0.0) {
                EXPECT_EQ(y[k], 0.0);
                EXPECT_EQ(e[k], Ej) << "a zero bin keeps its error";
                continue;
            }
            const Double r = I / I0[k];
            // Quotient rule for r = I / I0. In the first bin I = 10 and I0 = 2 give r = 5. The
            // spectrum adds 0.2 * 5 / 2 = 0.5 and the count adds 1 / 2 = 0.5, so the error is
            // 0.707.
            const Double want = std::sqrt(std::pow(S0[k] * r / I0[k], 2) + std::pow(Ej / I0[k], 2));
            EXPECT_NEAR(y[k], r, 1e-12) << p << "," << k;
            // Squaring loses the sign of Ej, so a masked bin must get its minus sign back or it
            // would count as good data after the division.
            EXPECT_NEAR(e[k], Ej < 0 ? -want : want, 1e-12) << p << "," << k;
        }
    }
    ElementContainer* ec = m->PutPointer(0)->PutPointer(0);
    EXPECT_EQ(ec->PutUnit("Intensity"), "counts");
    EXPECT_EQ(ec->PutYKey(), "Intensity");
    EXPECT_EQ(ec->PutXKey(), "Lamb");
    // The run adds a single entry behind the existing "start", however many pixels it divides.
    EXPECT_EQ(m->PutHeaderPointer()->PutStringVector("DATAPROCESSED"),
              (std::vector<std::string>{"start", "I0LambdaCorrection"}));
}

TEST(I0LambdaCorrection, WithoutPropagationErrorIsScaledAndRunsTwice) {
    std::unique_ptr<ElementContainerMatrix> m(
        MakeMatrix(1, 1, {1.0, 2.0}, [](UInt4, UInt4, size_t) { return 8.0; },
                   [](UInt4, UInt4, size_t k) { return k == 0 ? -3.0 : 3.0; }));
    I0LambdaCorrection c(m.get());
    // SetErrorPropagation is not called, so the spectrum errors of 1.0 must have no effect. With
    // propagation the first run would give sqrt(2^2 + 1.5^2) = 2.5 instead of 3 / 2 = 1.5.
    c.SetI0Lambda(Spectrum({1.0, 2.0}, {2.0, 2.0}, {1.0, 1.0}));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(c.Execute());
    // The matrix is changed in place and the spectrum stays set, so a second call divides again: 8
    // / 2 / 2 = 2 and 3 / 2 / 2 = 0.75.
    ASSERT_TRUE(c.Execute());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Y(m.get(), 0, 0), (std::vector<Double>{2.0, 2.0}));
    EXPECT_EQ(E(m.get(), 0, 0), (std::vector<Double>{-0.75, 0.75}));
    EXPECT_EQ(m->PutHeaderPointer()->PutStringVector("DATAPROCESSED"),
              (std::vector<std::string>{"start", "I0LambdaCorrection", "I0LambdaCorrection"}));
}

TEST(I0LambdaCorrection, RefusesTooFewPointsAndMasksOutsideSpectrum) {
    std::unique_ptr<ElementContainerMatrix> m(
        MakeMatrix(1, 1, {0.5, 1.5, 5.0}, [](UInt4, UInt4, size_t) { return 6.0; },
                   [](UInt4, UInt4, size_t k) { return k == 2 ? 0.0 : 1.0; }));
    I0LambdaCorrection c(m.get());
    // The negative error drops the second point. A single point is left, and interpolation needs
    // two.
    c.SetI0Lambda(Spectrum({1.0, 2.0}, {3.0, 3.0}, {0.1, -0.1}));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(c.Execute()) << "one point with non-negative error";
    // This refusal prints nothing, so a caller learns of it from the return value alone.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Y(m.get(), 0, 0), (std::vector<Double>{6.0, 6.0, 6.0}));

    // With both points usable I0 is 3 from 1 to 2, so the bin at 1.5 becomes 6 / 3 = 2. The bins
    // at 0.5 and 5.0 are not extrapolated, although the flat line would give 3 there as well.
    c.SetI0Lambda(Spectrum({1.0, 2.0}, {3.0, 3.0}, {0.1, 0.1}));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(c.Execute());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Y(m.get(), 0, 0), (std::vector<Double>{6.0, 2.0, 6.0})) << "outside keeps its value";
    const std::vector<Double> e = E(m.get(), 0, 0);
    EXPECT_EQ(e[0], -1.0);
    // Negating 0 gives -0.0, which does not compare below 0, so a bin with no error needs a small
    // negative value to be seen as masked.
    EXPECT_EQ(e[2], -1e-32) << "a zero error becomes a tiny negative one";
    EXPECT_NE(out.find("2 bins outside I0(lambda)"), std::string::npos) << out;
    for (Double v : e) EXPECT_TRUE(std::isfinite(v));
}

TEST(I0LambdaCorrection, MasksEveryBinWithoutAnI0AboveZeroWhateverItsValue) {
    // I0 (1, 2), (2, -2), (3, 2): at 1.25 A it is 1, at 1.75 A it has fallen
    // to -1; 0.5 A lies outside it. The empty bin outside is masked as the
    // full one would be.
    std::unique_ptr<ElementContainerMatrix> m(
        MakeMatrix(1, 1, {0.5, 1.25, 1.75}, [](UInt4, UInt4, size_t k) { return k == 0 ? 0.0 : 6.0; },
                   [](UInt4, UInt4, size_t) { return 1.0; }));
    I0LambdaCorrection c(m.get());
    // The errors of 0 keep all three points in use, so the line between 1 and 2 does cross zero.
    c.SetI0Lambda(Spectrum({1.0, 2.0, 3.0}, {2.0, -2.0, 2.0}, {0.0, 0.0, 0.0}));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(c.Execute());
    testing::internal::GetCapturedStdout();
    // At 1.25 the division is 6 / 1, which looks the same as an undivided bin. The error signs
    // checked next are what tell divided and masked bins apart.
    EXPECT_EQ(Y(m.get(), 0, 0), (std::vector<Double>{0.0, 6.0, 6.0}));
    EXPECT_EQ(E(m.get(), 0, 0), (std::vector<Double>{-1.0, 1.0, -1.0}));
}

class I0PolarisationTest : public velkaris_conversion_test::RunTreeTest {};

TEST_F(I0PolarisationTest, DividesByPolarisationAndMasksOutsideTable) {
    const std::string path = root + "/pol.dat";
    {
        std::ofstream f(path);
        // The first column is the wavelength and the second the polarisation. The table ends at 2,
        // which leaves the bin at 3.0 without a value.
        f << "1,0.5,0\n2,1.0,0\n";
    }
    std::unique_ptr<ElementContainerMatrix> m(
        MakeMatrix(1, 2, {1.0, 1.5, 3.0}, [](UInt4, UInt4, size_t) { return 4.0; },
                   [](UInt4, UInt4, size_t) { return 2.0; }));
    I0LambdaCorrection c(m.get());
    testing::internal::CaptureStdout();
    // This overload takes the spectrum and the table path in one call and divides by I0 first,
    // then by P. The first bin goes 4 / 2 / 0.5 = 4.
    ASSERT_TRUE(c.Execute(Spectrum({0.0, 10.0}, {2.0, 2.0}, {0.0, 0.0}), path));
    const std::string out = testing::internal::GetCapturedStdout();
    // I0 = 2 everywhere; P = 0.5, 0.75, outside (0).
    EXPECT_EQ(Y(m.get(), 0, 1), (std::vector<Double>{4.0, 2.0 / 0.75, 2.0}));
    // The errors take the same two divisors. The last bin was divided by I0 before the table
    // failed to cover it, so its error is 2 / 2 = 1 with the sign turned.
    EXPECT_EQ(E(m.get(), 0, 1), (std::vector<Double>{2.0, 1.0 / 0.75, -1.0}));
    // One bin at 3.0 in each of the two pixels makes the count 2.
    EXPECT_NE(out.find("2 bins outside the polarization table"), std::string::npos) << out;

    testing::internal::CaptureStdout();
    // The table is missing, yet the call fails only after the I0 division has changed the matrix.
    // A caller that simply retries on the same data would divide by I0 a second time.
    EXPECT_FALSE(c.Execute(Spectrum({0.0, 10.0}, {2.0, 2.0}, {0.0, 0.0}), "missing.dat"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Y(m.get(), 0, 1)[1], 2.0 / 0.75 / 2.0) << "the I0 division stays applied";
}

TEST(I0LambdaCorrection, NoTargetIsRefused) {
    I0LambdaCorrection c;
    // A valid spectrum is set, so the absent matrix is the one reason left for the refusal.
    c.SetI0Lambda(Spectrum({1.0, 2.0}, {3.0, 3.0}, {0.1, 0.1}));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(c.Execute());
    testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(I0LambdaCorrection, PrintsItsFrameAndCountsMaskedBins) {
    // Two arrays of two pixels whose x key is "Q": lambda 0.5 lies outside
    // the spectrum in every pixel.
    std::unique_ptr<ElementContainerMatrix> m(
        MakeMatrix(2, 2, {0.5, 1.0, 2.0}, [](UInt4 a, UInt4 p, size_t k) { return 1.0 + a + p + k; },
                   [](UInt4, UInt4, size_t) { return 0.5; }, "Q"));
    I0LambdaCorrection c(m.get());
    c.SetI0Lambda(Spectrum({1.0, 2.0}, {2.0, 4.0}, {0.0, 0.0}));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(c.Execute());
    std::vector<std::string> lines;
    // Lines that begin with "[" lose everything up to and including "] ", so the comparison does
    // not depend on what that prefix holds.
    for (const std::string& l : velkaris_test::Lines(testing::internal::GetCapturedStdout()))
        lines.push_back(l.compare(0, 1, "[") == 0 ? l.substr(l.find("] ") + 2) : l);
    // The whole list is compared, so an extra line or a changed order fails too. One bin in each
    // of 2 x 2 pixels gives the 4, reported in one summary line.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "I0(lambda) correction>> ECM size: 2", "I0(lambda) correction>> Processing ..",
                         "Warning : I0(lambda) correction>> Execute >> 4 bins outside I0(lambda) or with a zero I0 "
                         "are kept undivided and masked"}));
    for (UInt4 a = 0; a < 2; ++a) {
        for (UInt4 p = 0; p < 2; ++p) {
            const Double base = 1.0 + a + p;
            // The divisors follow wavelength, 2 at 1.0 and 4 at 2.0, even though the x key is "Q".
            // For a = 1, p = 1 the base is 3, giving 3, 4 / 2 = 2 and 5 / 4 = 1.25.
            EXPECT_EQ(Y(m.get(), a, p), (std::vector<Double>{base, (base + 1.0) / 2.0, (base + 2.0) / 4.0}));
            EXPECT_EQ(E(m.get(), a, p), (std::vector<Double>{-0.5, 0.25, 0.125}));
            EXPECT_EQ(m->PutPointer(a)->PutPointer(p)->PutXKey(), "Q");
        }
    }
    EXPECT_EQ(m->PutHeaderPointer()->PutStringVector("DATAPROCESSED"),
              (std::vector<std::string>{"start", "I0LambdaCorrection"}));
}
