// Scan trajectories: the axes, the counts against a direct walk, and the
// refusals.
#include "smallangle/planning/CalcScanTrajectory.hh"

#include "reduction/binning/VelkarisUnitConverter.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// The caller owns the returned matrix, and the tests here hand it to a unique_ptr. One array holds
// one container per angle, and each container carries just its header value, with no data vectors.
ElementContainerMatrix* Pixels(const std::vector<Double>& angles) {
    ElementContainerMatrix* m = new ElementContainerMatrix();
    ElementContainerArray* a = new ElementContainerArray();
    for (Double t : angles) {
        ElementContainer* ec = new ElementContainer();
        ec->AddToHeader("PolarAngle", t);
        a->AddPointer(ec);
    }
    m->AddPointer(a);
    return m;
}

// A negative first limit is cut to 0, and a second limit below the first is raised to the first as
// given, not to the cut value. So (3, 1) becomes 3 to 3, while (-2, -1) becomes 0 to -1, an empty
// range for which Execute succeeds without adding rows.
TEST(CalcScanTrajectory, SettersFollowTheirRules) {
    CalcScanTrajectory c;
    EXPECT_EQ(c.PutQmin(), 0.0);
    EXPECT_EQ(c.PutQmax(), 4.0);
    EXPECT_EQ(c.PutHWmin(), -100.0);
    EXPECT_EQ(c.PutHWbin(), 0.1);
    struct Case {
        Double a, b, qmin, qmax;
    } cases[] = {{-1, 2, 0, 2}, {3, 1, 3, 3}, {-2, -1, 0, -1}, {0.5, 1.5, 0.5, 1.5}};
    for (const Case& k : cases) {
        c.SetQPlotRange(k.a, k.b);
        EXPECT_EQ(c.PutQmin(), k.qmin) << k.a << "," << k.b;
        EXPECT_EQ(c.PutQmax(), k.qmax) << k.a << "," << k.b;
    }
    EXPECT_FALSE(c.SetHWbin(-0.1));
    EXPECT_EQ(c.PutHWbin(), 0.1);
    // A step of 0 passes the setter; it is Execute that refuses it, as RefusalsLeaveTheResult
    // checks.
    EXPECT_TRUE(c.SetHWbin(0.0));
}

// Counts of a direct, scalar walk over the same axes.
std::vector<std::vector<UInt4> > Direct(const std::vector<Double>& angles, const std::vector<Double>& lambdas,
                                        const std::vector<Double>& hw, Double qmin, Double qmax, Double dQ,
                                        Double qelMin, Double qelMax, size_t nq) {
    VelkarisUnitConverter uc;
    std::vector<std::vector<UInt4> > g(nq, std::vector<UInt4>(hw.size(), 0));
    for (Double lam : lambdas) {
        const Double Ei = uc.VtoE(uc.VtoLambda() / lam);
        const Double ki2 = uc.EtoK2(Ei);
        for (Double t : angles) {
            const Double phi = t * M_PI / 180.0;
            // Elastic Q is the law of cosines with equal wave numbers before and after scattering.
            const Double qel = std::sqrt(2 * ki2 * (1 - std::cos(phi)));
            if (qel < qelMin || qel > qelMax) continue;
            for (size_t k = 0; k < hw.size(); ++k) {
                // An hw above Ei makes kf2 negative and its square root NaN; the negated range
                // test below then drops the point.
                const Double kf2 = uc.EtoK2(Ei - hw[k]);
                const Double q = std::sqrt(ki2 + kf2 - 2 * std::sqrt(ki2) * std::sqrt(kf2) * std::cos(phi));
                if (!(q >= qmin && q <= qmax)) continue;
                // Rows are centred on qmin + r dQ: with qmin 0 and dQ 0.1, q = 0.07 gives
                // floor(0.12 / 0.1) = 1, the row from 0.05 to 0.15.
                const long r = static_cast<long>(std::floor((q - (qmin - dQ / 2)) / dQ));
                if (r >= 0 && r < static_cast<long>(nq)) ++g[static_cast<size_t>(r)][k];
            }
        }
    }
    return g;
}

TEST(CalcScanTrajectory, CountsMatchADirectWalk) {
    std::vector<Double> angles;
    for (int i = 0; i < 400; ++i) angles.push_back(0.3 * i);
    std::unique_ptr<ElementContainerMatrix> m(Pixels(angles));
    // The variable is set before the object is built, and both settings are held against the same
    // direct walk, so the counts must not depend on it.
    for (const char* threads : {"1", "2"}) {
        setenv("VELKARIS_MULTH", threads, 1);
        CalcScanTrajectory c(m.get());
        c.SetQPlotRange(0.0, 2.0);
        c.SetHWmin(-5.0);
        ASSERT_TRUE(c.SetHWbin(0.25));
        ASSERT_TRUE(c.SetLambdaList({4.0, 6.0}));
        ElementContainerArray res;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(c.Execute(&res, 0.1, 1.5, 0.1));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Ei = 5.112763 ( Lambda = 4.000000 )"), std::string::npos) << out;
        ASSERT_EQ(res.PutSize(), 21u) << "rows from -0.05 in steps of 0.1 up to 1.95";
        const std::vector<Double> hw = res.PutPointer(0)->Put("hw");
        // Edges at odd multiples of half the step: -5.125 up to the first at or above Ei(4 Ang).
        EXPECT_DOUBLE_EQ(hw.front(), -5.125);
        // The axis must reach the largest Ei, which belongs to the shortest wavelength. With edges
        // at 4.875 and 5.125, the last one is 5.125.
        EXPECT_GE(hw.back(), 5.112763);
        EXPECT_LT(hw.back() - 0.25, 5.112763);
        const auto want = Direct(angles, {4.0, 6.0}, hw, 0.0, 2.0, 0.1, 0.1, 1.5, 21);
        UInt8 total = 0;
        for (UInt4 j = 0; j < 21; ++j) {
            ElementContainer* ec = res.PutPointer(j);
            const std::vector<Double> xr = ec->PutHeaderPointer()->PutDoubleVector("XRANGE");
            EXPECT_NEAR(xr[0], -0.05 + 0.1 * j, 1e-12);
            EXPECT_NEAR(xr[1], 0.05 + 0.1 * j, 1e-12);
            EXPECT_EQ(ec->Put("hw"), hw);
            EXPECT_EQ(ec->Put("Error"), std::vector<Double>(hw.size(), 1.0));
            const std::vector<Double> px = ec->Put("Pixels");
            for (size_t k = 0; k < hw.size(); ++k) {
                EXPECT_EQ(px[k], want[j][k]) << threads << " threads, row " << j << ", column " << k;
                total += static_cast<UInt8>(px[k]);
            }
        }
        // Without this, two grids of zeros would also pass the comparison above.
        EXPECT_GT(total, 1000u);
        ASSERT_TRUE(c.Execute(&res, 0.1, 1.5, 0.1));
        EXPECT_EQ(res.PutSize(), 42u) << "a second run appends";
    }
    unsetenv("VELKARIS_MULTH");
}

TEST(CalcScanTrajectory, ElasticWindowAndEmptyRange) {
    std::unique_ptr<ElementContainerMatrix> m(Pixels({0.0}));
    CalcScanTrajectory c(m.get());
    c.SetLambdaList({4.0});
    c.SetHWbin(1.0);
    ElementContainerArray res;
    testing::internal::CaptureStdout();
    // The window starts at 0.01, above the pixel's elastic Q, so rows are made but hold no counts.
    ASSERT_TRUE(c.Execute(&res, 0.01, 1.0, 0.5));
    Double sum = 0;
    for (UInt4 j = 0; j < res.PutSize(); ++j)
        for (Double v : res.PutPointer(j)->Put("Pixels")) sum += v;
    EXPECT_EQ(sum, 0.0) << "a pixel at angle 0 has elastic Q 0";
    ElementContainerArray res2;
    // The lower window limit is inclusive: from 0.0 the same pixel takes part and counts at Q =
    // |ki - kf|.
    ASSERT_TRUE(c.Execute(&res2, 0.0, 1.0, 0.5));
    sum = 0;
    for (UInt4 j = 0; j < res2.PutSize(); ++j)
        for (Double v : res2.PutPointer(j)->Put("Pixels")) sum += v;
    EXPECT_GT(sum, 0.0);
    c.SetQPlotRange(-2, -1);
    ElementContainerArray none;
    EXPECT_TRUE(c.Execute(&none, 0.0, 1.0, 0.5));
    EXPECT_EQ(none.PutSize(), 0u);
    testing::internal::GetCapturedStdout();
}

// One container is put in beforehand, so a refusal that cleared the result or appended to it would
// show in the final size of 1.
TEST(CalcScanTrajectory, RefusalsLeaveTheResult) {
    std::unique_ptr<ElementContainerMatrix> m(Pixels({10.0}));
    ElementContainerArray res;
    res.Add(ElementContainer());
    CalcScanTrajectory noMatrix;
    noMatrix.SetLambdaList({4.0});
    CalcScanTrajectory c(m.get());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(c.Execute(&res, 0, 1, 0.1)) << "no wavelengths";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    c.SetLambdaList({4.0});
    testing::internal::CaptureStdout();
    EXPECT_FALSE(noMatrix.Execute(&res, 0, 1, 0.1));
    EXPECT_FALSE(c.Execute(&res, 0, 1, 0.0));
    EXPECT_FALSE(c.Execute(&res, 0, 1, -1.0));
    EXPECT_FALSE(c.Execute(&res, 0, 1, NAN));
    c.SetHWbin(0.0);
    EXPECT_FALSE(c.Execute(&res, 0, 1, 0.1));
    // A step of 1e-9 from the default -100 up to about 5.11 needs some 10^11 edges, so the limit
    // is passed whatever the number of Q rows.
    c.SetHWbin(1e-9);
    EXPECT_FALSE(c.Execute(&res, 0, 1, 0.1)) << "beyond 10^8 cells";
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("exceed 100000000 cells"), std::string::npos) << out;
    EXPECT_EQ(res.PutSize(), 1u);
}

}  // namespace
