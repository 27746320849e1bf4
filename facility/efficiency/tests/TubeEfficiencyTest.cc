// The gas-tube efficiency model: physics limits and the quadrature.
#include "facility/efficiency/YxaScatAbsoBodyManager.hh"
#include "facility/efficiency/tests/EfficiencyTestSupport.hh"
#include "facility/YxaPhysicalConstants.hh"

#include <chrono>
#include <cmath>

using kolta_test::Captured;
using namespace yxa_eff_test;

namespace {

class TubeEfficiencyTest : public EfficiencyTest {
protected:
    std::unique_ptr<YxaScatAbsoBodyManager> Tube(const std::string& name = "PSD3He10atm") {
        std::unique_ptr<YxaScatAbsoBodyManager> m;
        Captured([&] { m.reset(new YxaScatAbsoBodyManager(TubesXml())); });
        EXPECT_TRUE(m->SetDetName(name));
        return m;
    }
};

// Independent check: a fine midpoint rule of the same absorption model, with
// the cross sections taken straight from the database values.
TEST_F(TubeEfficiencyTest, MatchesAFineMidpointIntegral) {
    auto m = Tube();
    const Double E = 25.3;  // about 2200 m/s
    const Double v = std::sqrt(E / (YXA_Mn / 2.0 * YXA_J2MEV));
    const Double scale = 2200.0 / v;
    // Wall weight fractions Fe .70 Cr .19 Ni .09 Mn .02 as number fractions.
    const Double w[4] = {0.70 / 55.845, 0.19 / 51.9961, 0.09 / 58.6934, 0.02 / 54.938049};
    const Double abs[4] = {2.56, 3.05, 4.49, 13.3}, sca[4] = {11.62, 3.49, 18.5, 2.15};
    Double wsum = 0, wa = 0, ws = 0;
    for (int i = 0; i < 4; ++i) wsum += w[i];
    for (int i = 0; i < 4; ++i) {
        wa += w[i] / wsum * abs[i] * scale * 1e-28;
        ws += w[i] / wsum * sca[i] * 1e-28;
    }
    const Double da = 5333.0 * scale * 1e-28;
    const Double nHe = 10.0 * 101325.0 / 1.38064852e-23 / 300.0;
    const Double nW = 7930.0 * 1000.0 / (1.0 / wsum) * 6.022140857e23;
    const Double rD = 0.0124, rW = 0.0127;
    for (Double thetaDeg : {0.0, 30.0, 60.0}) {
        const Double c = std::cos(thetaDeg * M_PI / 180.0);
        const int n = 200000;
        Double sum = 0;
        for (int k = 0; k < n; ++k) {
            const Double x = (k + 0.5) / n;
            const Double t = 2.0 * rD * std::sqrt(1.0 - x * x) / c;
            const Double r = std::sqrt(rW * rW - rD * rD * x * x) / c - t / 2.0;
            sum += (1.0 - std::exp(-nHe * da * t)) * std::exp(-nW * (ws + wa) * r) * rD / rW;
        }
        const Double expected = sum / n;
        EXPECT_NEAR(m->GetEfficiency(E, thetaDeg), expected, 2e-4) << thetaDeg;
    }
    // A 10 atm 3He tube of one inch stops most thermal neutrons.
    EXPECT_GT(m->GetEfficiency(E, 0.0), 0.75);
    EXPECT_LT(m->GetEfficiency(E, 0.0), 0.98);
    // Faster neutrons are absorbed less.
    EXPECT_LT(m->GetEfficiency(500.0, 0.0), m->GetEfficiency(25.0, 0.0));
}

TEST_F(TubeEfficiencyTest, SixtyDegreesDoublesEveryPath) {
    // The tube with an inner region: its chord doubles as well.
    auto m = Tube("AlTube");
    Double da = 0, wa = 0, ws = 0;
    m->GetSigmas(30.0 * YXA_MEV2J, &da, &wa, &ws);
    const Double at60 = m->CalcEfficiencyDetector(60.0, da, ws, wa);
    m->detectorInfo.totalDensity *= 2.0;
    m->wallInfo.totalDensity *= 2.0;
    EXPECT_NEAR(at60, m->CalcEfficiencyDetector(0.0, da, ws, wa), 1e-6);
    EXPECT_GT(at60, 0.1);
}

TEST_F(TubeEfficiencyTest, Limits) {
    auto m = Tube();
    Double da = 0, wa = 0, ws = 0;
    m->GetSigmas(25.0 * YXA_MEV2J, &da, &wa, &ws);
    // No gas: nothing is absorbed, after a single refinement.
    m->detectorInfo.totalDensity = 0.0;
    const UInt8 before = m->PutNumOfIntegrandCalls();
    EXPECT_EQ(m->CalcEfficiencyDetector(0.0, da, ws, wa), 0.0);
    EXPECT_EQ(m->PutNumOfIntegrandCalls() - before, 48u);
    // A transparent wall and a black gas: every neutron that reaches the gas.
    m->detectorInfo.totalDensity = 1e35;
    m->wallInfo.totalDensity = 0.0;
    EXPECT_NEAR(m->CalcEfficiencyDetector(0.0, da, ws, wa), 0.0124 / 0.0127, 1e-6);
    // The integrand at the centre of the tube, straight in.
    EXPECT_NEAR(m->ReturnAbsorptionByDetector(0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 2.0, 0.5, 0.0, 0.0),
                (1.0 - std::exp(-1.0)) * 0.5, 1e-15);
}

TEST_F(TubeEfficiencyTest, UnusableStructureGivesNaNQuickly) {
    auto m = Tube();
    struct Case {
        const char* name;
        std::function<void(YxaScatAbsoBodyManager&)> spoil;
    } cases[] = {
        {"wall inside gas", [](YxaScatAbsoBodyManager& t) { t.wallInfo.rl = 0.01; }},
        {"no structure", [](YxaScatAbsoBodyManager& t) { t.wallInfo.initialize(); t.detectorInfo.initialize(); }},
        {"no wall atoms", [](YxaScatAbsoBodyManager& t) { t.wallInfo.totalDensity = NAN; }},
    };
    for (const Case& c : cases) {
        auto t = Tube();
        c.spoil(*t);
        const auto start = std::chrono::steady_clock::now();
        Double e = 0;
        const std::string out = Captured([&] { e = t->GetEfficiency(25.0, 0.0); });
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(std::isnan(e)) << c.name;
        EXPECT_NE(out.find("CalcEfficiencyDetector >> the integral does not converge"), std::string::npos) << c.name;
        EXPECT_EQ(t->PutNumOfIntegrandCalls(), 48u) << c.name;
        EXPECT_LT(secs, 5.0) << c.name;
    }
    // Thresholds that cannot be met stop after 20 refinements
    // (about 5e7 calls) instead of running the sub-interval count over.
    m->SetIntegThresholdValue(-1.0);
    m->SetIntegThresholdRatio(-1.0);
    const std::string out = Captured([&] { EXPECT_TRUE(std::isnan(m->GetEfficiency(25.0, 0.0))); });
    UInt8 calls = 0;
    for (int k = 1; k <= 20; ++k) calls += 6ULL * (4ULL << k);
    EXPECT_EQ(m->PutNumOfIntegrandCalls(), calls);
}

TEST_F(TubeEfficiencyTest, DebugPrintsEnergyBeforeRadii) {
    auto m = Tube();
    m->SetDebugMode();
    const std::vector<std::string> lines = kolta_test::Lines(Captured([&] { m->GetEfficiency(25.0, 0.0); }));
    ASSERT_GE(lines.size(), 11u);
    EXPECT_EQ(lines[0], "=========================");
    EXPECT_EQ(lines[1], " Energy = 25.000000 [meV]");
    EXPECT_EQ(lines[3], "radiusBody=0.012400, radiusInnerBody=0.000000, radiusWall=0.012700");
    EXPECT_EQ(lines[5].rfind("sigmaBA = ", 0), 0u);
    EXPECT_EQ(lines[8].rfind("A_body  = ", 0), 0u);
}

}  // namespace
