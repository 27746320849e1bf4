/*
 * Checks the pair-distribution transforms against formulas written out independently, and checks
 * which inputs they refuse. Synthetic curves go in as slices, plain vectors or a text file;
 * results are read back from the same slices, from per-r spectra, from the output vectors or from
 * written files. Slice arrays belong to the test, so a result stored by the class can be inspected
 * directly in the array that was handed over.
 */
#include "reduction/pdf/DrelkinDymPDF.hh"
#include "reduction/pdf/DrelkinMagFormFact.hh"

#include "reduction/environment/tests/VelkarisTestSupport.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

typedef std::vector<Double> Vec;

// The hw header entry carries the slice energy, which PutResult(true) is expected to put on the x
// axis.
ElementContainer Slice(const Vec& q, const Vec& s, const Vec& e, Double hw) {
    ElementContainer ec;
    ec.Add("Q", q, "1/Ang");
    ec.Add("S", s, "arb");
    ec.Add("dS", e, "arb");
    ec.SetKeys("Q", "S", "dS");
    ec.AddToHeader("hw", hw);
    return ec;
}

// G(r) by the left-point rule, written out for the test.
void Reference(const Vec& Q, const Vec& I, const Vec& sig, const Vec& r, Vec& G, Vec& E) {
    G.assign(r.size(), 0.0);
    E.assign(r.size(), 0.0);
    for (size_t j = 0; j < r.size(); ++j) {
        Double g = 0, e = 0;
        // Each term needs the next Q for its width, so N points give N - 1 terms and the last
        // intensity is not used.
        for (size_t m = 0; m + 1 < Q.size(); ++m) {
            const Double dq = Q[m + 1] - Q[m];
            g += Q[m] * I[m] * std::sin(Q[m] * r[j]) * dq;
            // Intensities below 0.001, negative ones included, are replaced by 0.1 as divisor,
            // which keeps the ratio finite: sig 0.05 with I = 0 gives 0.5.
            const Double D = I[m] >= 0.001 ? I[m] : 0.1;
            e += Q[m] * Q[m] * (sig[m] / D) * (sig[m] / D) * dq;
        }
        G[j] = 2.0 / M_PI * g;
        // The sum holds no r, so every r gets the same error.
        E[j] = std::sqrt(2.0) / M_PI * std::sqrt(e);
    }
}

}  // namespace

TEST(DrelkinMagFormFact, DefaultsAndValue) {
    DrelkinMagFormFact f;
    EXPECT_NEAR(f.Calc(0.0), 0.422 + 0.5948 + 0.0043 - 0.0219, 1e-12);
    const Double s = 2.0 / (4 * M_PI);
    const Double want = 0.422 * std::exp(-17.684 * s * s) + 0.5948 * std::exp(-6.005 * s * s) +
                        0.0043 * std::exp(0.609 * s * s) - 0.0219;
    EXPECT_NEAR(f.Calc(2.0), want, 1e-12);
}

TEST(DrelkinDymPDF, MagneticTransformMatchesFormulas) {
    velkaris_test::Captured([] {
        const size_t N = 60;
        Vec q(N), s(N), e(N);
        for (size_t k = 0; k < N; ++k) {
            q[k] = 0.1 * k;  // Q = 0 takes part as 0.001
            s[k] = 1.0 + std::exp(-(q[k] - 2.0) * (q[k] - 2.0)) + 0.01 * q[k];
            e[k] = 0.05;
        }
        ElementContainerArray slices;
        slices.Add(Slice(q, s, e, 1.5));
        slices.Add(Slice(q, s, e, 2.5));
        DrelkinDymPDF pdf;
        pdf.SetSlicedData(&slices);
        ASSERT_TRUE(pdf.Execute(false));

        // The high-Q end is the mean of the last three points: 5.7, 5.8 and 5.9 give Qmax = 5.8.
        const Double Qmax = (q[N - 3] + q[N - 2] + q[N - 1]) / 3, Smax = (s[N - 3] + s[N - 2] + s[N - 1]) / 3;
        // Least-squares fit of the single coefficient u in S - Smax = u (Q - Qmax)^2, hence the
        // fourth power in the denominator.
        Double num = 0, den = 0;
        for (size_t k = 0; k < N; ++k) {
            num += std::pow(q[k] - Qmax, 2) * (s[k] - Smax);
            den += std::pow(q[k] - Qmax, 4);
        }
        const Double u = num / den;
        DrelkinMagFormFact f;
        Vec Q = q, I(N), sig(N);
        // Replaced only after the fit, which uses the original Q = 0; the window below would
        // divide by zero without it.
        Q[0] = 0.001;
        for (size_t k = 0; k < N; ++k) {
            // The window is close to 1 at small Q, falls to zero at Qmax and is slightly negative
            // at the last point, 5.9.
            const Double WF = Qmax * std::sin(M_PI * Q[k] / Qmax) / M_PI / Q[k];
            const Double ff = f.Calc(Q[k]);
            I[k] = WF * 74.84 * Q[k] * ((s[k] - Smax) - u * std::pow(Q[k] - Qmax, 2)) / (ff * ff);
            // Only the point errors are scaled; Smax and u are treated as exact.
            sig[k] = WF * 74.84 * Q[k] * e[k] / (ff * ff);
        }
        // SetRRange was not called, so this is the default grid, 0 to 39.9 in steps of 0.1.
        Vec r(400);
        for (size_t j = 0; j < r.size(); ++j) r[j] = 0.1 * j;
        Vec G, E;
        Reference(Q, I, sig, r, G, E);
        // Looking at the second slice shows that the loop goes past the first.
        ElementContainer* out = slices(1);
        EXPECT_EQ(out->PutXYEKeys(), "MomentumTransfer_RHO,Intensity_RHO,Error_RHO");
        ASSERT_EQ(out->PutX().size(), 400u);
        EXPECT_NEAR(out->PutX()[399], 39.9, 1e-12);
        const Vec g = out->PutY(), ge = out->PutE();
        for (size_t j = 0; j < r.size(); ++j) {
            // The tolerance is relative for large values and absolute near zero.
            EXPECT_NEAR(g[j], G[j], 1e-9 * (1 + std::fabs(G[j]))) << "r=" << r[j];
            EXPECT_NEAR(ge[j], E[j], 1e-9 * (1 + E[j])) << "r=" << r[j];
        }
        EXPECT_EQ(out->Put("S"), s) << "input vectors stay";

        // per r: one spectrum per r value with the slice energies on x
        ElementContainerArray perR = pdf.PutResult(true);
        ASSERT_EQ(perR.PutSize(), 400u);
        // Index 10 stands for r = 10 * 0.1 = 1.0, the value expected in the R header below.
        EXPECT_EQ(perR(10)->PutX(), Vec({1.5, 2.5}));
        EXPECT_NEAR(perR(10)->PutY()[1], G[10], 1e-9 * (1 + std::fabs(G[10])));
        EXPECT_DOUBLE_EQ(perR(10)->PutHeaderPointer()->PutDouble("R"), 1.0);
        EXPECT_EQ(pdf.PutResult(false).PutSize(), 2u);
    });
}

TEST(DrelkinDymPDF, RefusalsAndGrids) {
    const std::string out = velkaris_test::Captured([] {
        DrelkinDymPDF pdf;
        EXPECT_FALSE(pdf.Execute(true)) << "no data";
        EXPECT_FALSE(pdf.Execute(false)) << "no slices";
        EXPECT_EQ(pdf.PutResult(true).PutSize(), 0u);
        EXPECT_EQ(pdf.PutSlicedMap().PutSize(), 0u);
        EXPECT_FALSE(pdf.SetRRange(-1, -1));
        // A negative step is accepted as long as the maximum is positive; its effect shows only in
        // the empty result below.
        ASSERT_TRUE(pdf.SetRRange(-1, 40));
        ElementContainerArray slices;
        slices.Add(Slice({1, 2}, {1, 1}, {1, 1}, 0));
        slices.Add(Slice({1, 2, 3, 4}, {1, 2, 1, 1}, {1, 1, 1, 1}, 0));
        pdf.SetSlicedData(&slices);
        ASSERT_TRUE(pdf.Execute(false));
        // A slice that is too short doesn't fail the run: Execute returns true and the key is
        // simply absent, whereas the empty grid below leaves a key with no values.
        EXPECT_EQ(slices(0)->CheckKey("Intensity_RHO"), 0u) << "two points: no result";
        EXPECT_EQ(slices(1)->Put("Intensity_RHO").size(), 0u) << "negative step: empty grid";
    });
    EXPECT_NE(out.find("DrelkinDymPDF::"), std::string::npos);
}

TEST(DrelkinDymPDF, DyPDFAndWideBases) {
    velkaris_test::Captured([] {
        DrelkinDymPDF pdf(false);
        const size_t N = 40;
        Vec q(N), s(N), e(N, 0.1);
        for (size_t k = 0; k < N; ++k) {
            q[k] = 0.2 + 0.1 * k;
            s[k] = 2.0 + 0.05 * q[k] * q[k] + std::sin(3 * q[k]) * std::exp(-q[k]);
        }
        // The size of the output vectors sets the number of r points, so 50 entries end at 4.9.
        Vec r(50, 0), g(50, 0), ge(50, 0);
        // The base takes non-const pointers, so it gets copies; the later calls use them as the
        // previous call left them.
        Vec q1 = q, s1 = s, e1 = e;
        // nav of 0 or beyond N, and short lists: refused, vectors untouched
        EXPECT_FALSE(pdf._ExecuteDyPDFBase(&r, &g, &ge, &q1, &s1, &e1, 0));
        EXPECT_FALSE(pdf._ExecuteDyPDFBase(&r, &g, &ge, &q1, &s1, &e1, N + 1));
        // nav = 5 would fit these five values, so the refusal must come from the length mismatch
        // with the 40 Q values.
        Vec shortS(s.begin(), s.begin() + 5);
        EXPECT_FALSE(pdf._ExecuteDyPDFBase(&r, &g, &ge, &q1, &shortS, &e1, 5));
        EXPECT_EQ(r, Vec(50, 0));
        ASSERT_TRUE(pdf._ExecuteDyPDFBase(&r, &g, &ge, &q1, &s1, &e1, 1));
        EXPECT_NEAR(r[49], 4.9, 1e-12);
        EXPECT_TRUE(std::isfinite(g[10]));

        // equal Q values make the fit singular
        Vec qs(N, 1.0);
        Vec r2(5, 0), g2(5, 0), e2(5, 0);
        EXPECT_FALSE(pdf._ExecuteDyPDFBase(&r2, &g2, &e2, &qs, &s1, &e1, 1));
        EXPECT_EQ(r2, Vec(5, 0));

        // wide range: cut-off beyond N-3 refused; no point near Qmax2 gives zeros
        Vec rw(20, 0), gw(20, 0), ew(20, 0);
        // q.back() is 4.1 at index 39, past N - 3 = 37.
        EXPECT_FALSE(pdf._ExecuteWideDymPDFBase(rw, gw, ew, q1, s1, e1, {0.5, q.back()}));
        // The curve ends at 4.1, so a cut-off of 100 matches no point, yet the call succeeds.
        ASSERT_TRUE(pdf._ExecuteWideDymPDFBase(rw, gw, ew, q1, s1, e1, {0.5, 100.0}));
        EXPECT_EQ(gw, Vec(20, 0.0));
        // 3.0 lies on the grid at index 28, so this cut-off is usable.
        ASSERT_TRUE(pdf._ExecuteWideDymPDFBase(rw, gw, ew, q1, s1, e1, {0.5, 3.0}));
        EXPECT_NE(gw[5], 0.0);
    });
}

TEST(DrelkinDymPDF, TextFileChecks) {
    const std::string dir = ::testing::TempDir();
    const std::string in = dir + "pdf_curve.txt";
    {
        std::ofstream f(in.c_str());
        // Each row holds Q, S and its error, with Q running from 0.2 to 4.1.
        for (int k = 0; k < 40; ++k) f << 0.2 + 0.1 * k << " " << 2.0 + 0.01 * k * k / 10.0 + std::sin(k * 0.3) * 0.1
                                        << " " << 0.1 << "\n";
    }
    velkaris_test::Captured([&] {
        DrelkinDymPDF pdf;
        // The default constructor selects the magnetic mode, so this check is refused until the
        // mode is switched.
        EXPECT_FALSE(pdf.TestDyPDF(in, 3)) << "DymPDF mode refuses";
        pdf.SetModeToDyPDF();
        ASSERT_TRUE(pdf.TestDyPDF(in, 3));
        ASSERT_TRUE(pdf.TestWideDymPDF(in, 0.5, 3.0));
        EXPECT_FALSE(pdf.TestDyPDF(dir + "no-such-curve.txt", 3));
    });
    // The prefix goes before the file name, not the whole path, so results land beside the input.
    for (const char* p : {"G2_", "Dm_"}) {
        std::ifstream f((dir + p + "pdf_curve.txt").c_str());
        ASSERT_TRUE(f.good()) << p;
        std::string line;
        int lines = 0;
        // The header is read first, so the count below covers data rows only, one per r of the
        // default grid.
        std::getline(f, line);
        EXPECT_EQ(line, "# r(A) G(r,E) error");
        while (std::getline(f, line)) ++lines;
        EXPECT_EQ(lines, 400) << p;
    }
}
