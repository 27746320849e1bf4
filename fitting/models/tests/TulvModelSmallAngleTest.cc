/*
 * Checks the small-angle model from the bottom up: the density of a single distribution component,
 * the range and weight grid derived from it, the reading of particles and distributions from XML,
 * and the sphere form factor. Distributions and particles are built on a model because they
 * register their parameters in its set. Reader cases compare the captured console text as well as
 * the resulting state, since a failed read reports by printing.
 */
#include "fitting/models/TulvModelDist.hh"
#include "fitting/models/TulvModelDistribution.hh"
#include "fitting/models/TulvModelParticleSphere.hh"
#include "fitting/models/TulvModelParticleType.hh"
#include "fitting/models/TulvModelSmallAngle.hh"
#include "fitting/models/tests/ModelTestSupport.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Puts a new first component into the distribution and sets it up. The kind is chosen before the
// parameters are fetched, and p2 is dropped when there is no second parameter. Callers stop using
// an earlier pointer once they ask for the next component.
TulvModelDist* dist(TulvModelDistribution& d, Int4 kind, Double p1, Double p2) {
    TulvModelDist* c = d.NewFirst();
    c->SetKind(kind);
    c->GetParam1()->SetVal(p1);
    if (c->GetParam2()) c->GetParam2()->SetVal(p2);
    return c;
}

// Trapezium rule: the two ends count half and the n - 1 inner points fully. The step must stay
// small against the width of the density; over -2000 to 2000 it is 0.02, against a Lorenz width of
// 0.1.
Double integrate(const TulvModelDist* c, Double a, Double b, int n = 200000) {
    const Double h = (b - a) / n;
    Double s = 0.5 * (c->ValueAt(a) + c->ValueAt(b));
    for (int i = 1; i < n; ++i) s += c->ValueAt(a + i * h);
    return s * h;
}

// Each interval is wide enough to hold nearly the whole area. The looser tolerances belong to the
// gate, whose jumps cost the rule about one step, and to the Lorenz shape, whose slow tails still
// hold some 1e-5 of the area beyond 2000. Two shapes start just above zero, where a logarithm of x
// is still defined.
TEST(TulvModelDistTest, DensitiesAreNormalisedAndShaped) {
    TulvModelSmallAngle m;
    struct Case {
        Int4 kind;
        Double p1, p2, a, b, tol;
    } cases[] = {
        {TulvModelDist::GATE, 1.0, 0.5, 0.0, 2.0, 1e-4},      {TulvModelDist::GAUSSIAN, 50, 5, 0, 100, 1e-6},
        {TulvModelDist::COSINE, 10, 1.5, 0, 20, 1e-6},        {TulvModelDist::LOG_NORMAL, 20, 1.3, 1e-9, 200, 1e-5},
        {TulvModelDist::SCHULZ, 30, 8, 1e-9, 200, 1e-6},      {TulvModelDist::LORENZ, 0, 0.1, -2000, 2000, 1e-4},
    };
    for (const Case& c : cases) {
        TulvModelDistribution d(&m);
        const TulvModelDist* k = dist(d, c.kind, c.p1, c.p2);
        EXPECT_NEAR(integrate(k, c.a, c.b), 1.0, c.tol) << c.kind;
    }
    TulvModelDistribution d(&m);
    const TulvModelDist* g = dist(d, TulvModelDist::GAUSSIAN, 50, 5);
    // The peak is 1 / (5 * sqrt(2 pi)) = 0.0797885, and half of it is reached 5 * sqrt(2 ln 2) =
    // 5.887 away from the centre.
    EXPECT_NEAR(g->ValueAt(50), 0.0797885, 1e-7);
    EXPECT_NEAR(g->ValueAt(50 + 5 * std::sqrt(2 * std::log(2.0))), 0.0797885 / 2, 1e-7);
    const TulvModelDist* gate = dist(d, TulvModelDist::GATE, 1, 0.5);
    // Both edges, 1 - 0.5 and 1 + 0.5, belong to the gate.
    EXPECT_EQ(gate->ValueAt(0.5), 1.0);
    EXPECT_EQ(gate->ValueAt(1.5), 1.0);
    EXPECT_EQ(gate->ValueAt(1.5000001), 0.0);
    const TulvModelDist* cosine = dist(d, TulvModelDist::COSINE, 3, 0.5);
    // The cosine shape peaks at 1 / (pi * 0.5) = 0.6366 and is cut off pi * 0.5 = 1.5708 from its
    // centre.
    EXPECT_NEAR(cosine->ValueAt(3), 1 / (M_PI * 0.5), 1e-12);
    EXPECT_EQ(cosine->ValueAt(3 + M_PI * 0.5 + 1e-9), 0.0);
    // Without a distribution the density is a constant 1, wherever it is asked for.
    const TulvModelDist* none = dist(d, TulvModelDist::NONE, 7, 0);
    EXPECT_EQ(none->ValueAt(-100), 1.0);
}

TEST(TulvModelDistTest, DefaultRangesCrossTheThreshold) {
    TulvModelSmallAngle m;
    TulvModelDistribution d(&m);
    const TulvModelDist* gate = dist(d, TulvModelDist::GATE, 1, 0.5);
    // A gate has the same edges at any height, so the threshold is ignored, even 5.0, which lies
    // above the density of 1.
    for (Double t : {0.0, 0.3, 5.0}) {
        EXPECT_EQ(gate->GetDefaultRange(t), std::make_pair(0.5, 1.5)) << t;
    }
    const TulvModelDist* g = dist(d, TulvModelDist::GAUSSIAN, 50, 5);
    EXPECT_EQ(g->GetDefaultRange(0.5), std::make_pair(50.0, 50.0));  // peak below the threshold
    const auto r = g->GetDefaultRange(0.0797885 / 2);
    EXPECT_NEAR(r.first, 50 - 5.8871, 1e-3);
    EXPECT_NEAR(r.second, 50 + 5.8871, 1e-3);
    // A negative threshold selects the default of 0.01, which the density takes at both ends.
    const auto r0 = g->GetDefaultRange(-1);
    EXPECT_NEAR(g->ValueAt(r0.first), 0.01, 1e-6);
    EXPECT_NEAR(g->ValueAt(r0.second), 0.01, 1e-6);
    const TulvModelDist* ln = dist(d, TulvModelDist::LOG_NORMAL, 20, 1.5);
    // The log-normal shape is not symmetric, so the ends are checked by their density and not by
    // their distance from the centre.
    const auto rl = ln->GetDefaultRange(0.005);
    EXPECT_NEAR(ln->ValueAt(rl.first), 0.005, 1e-6);
    EXPECT_NEAR(ln->ValueAt(rl.second), 0.005, 1e-6);
}

TEST(TulvModelDistributionTest, WeightGrids) {
    TulvModelSmallAngle m;
    TulvModelDistribution d(&m);
    EXPECT_TRUE(d.GetWeight().empty());
    const TulvModelDist* g = dist(d, TulvModelDist::GAUSSIAN, 50, 5);
    // With 0 or 1 divisions a single point remains, the middle of the range for threshold 1.0. The
    // peak of 0.0798 lies below that, so the range is the point 50 itself.
    for (Int4 n : {0, 1}) {
        d.SetNDiv(n);
        const auto w = d.GetWeight();
        ASSERT_EQ(w.size(), 1u);
        const auto r = g->GetDefaultRange(1.0);
        EXPECT_EQ(w[0].first, (r.first + r.second) / 2);
    }
    d.SetNDiv(10);
    const auto w = d.GetWeight();
    ASSERT_EQ(w.size(), 10u);
    // The grid runs from one end of the range to the other with both included. Threshold 0.1 is
    // still above the peak of 0.0798, so here all ten points fall on 50. The weights are plain
    // densities, not normalised to a sum of 1.
    const auto r = g->GetDefaultRange(0.1);
    EXPECT_EQ(w.front().first, r.first);
    EXPECT_NEAR(w.back().first, r.second, 1e-12);
    for (const auto& p : w) EXPECT_EQ(p.second, g->ValueAt(p.first));
}

// Covers the mixed forms in one file: keywords in varying case, a bimodal radius with two
// components, a particle of a type that has no class (300), and a radius given as a plain value.
const char* kFile =
    "<?xml version=\"1.0\"?>\n"
    "<SimulationModel type=\"smallangle\">\n"
    "  <!-- two spheres -->\n"
    "  <Function type=\"0\"/>\n"
    "  <Particles TotalNumber=\"3\">\n"
    "    <Particle id=\"0\" type=\"100\">\n"
    "      <R distribution=\"Bimodal\" ndiv=\"5\">\n"
    "        <Distribution distribution=\"gaussian\"><param1 value=\"40\" fit=\"yes\"/><param2 value=\"4\" fit=\"no\"/>"
    "</Distribution>\n"
    "        <Distribution distribution=\"SCHULZ\"><param1 value=\"80\" fit=\"no\"/><param2 value=\"10\" fit=\"no\"/>"
    "</Distribution>\n"
    "      </R>\n"
    "    </Particle>\n"
    "    <Particle id=\"1\" type=\"300\"/>\n"
    "    <Particle id=\"2\" type=\"100\"><R value=\"25\" fit=\"yes\"/></Particle>\n"
    "  </Particles>\n"
    "  <Interparticle type=\"2\"/>\n"
    "</SimulationModel>\n";

TEST(TulvModelSmallAngleTest, ReadsParticlesAndDistributions) {
    TempDir dir;
    TulvModelSmallAngle m;
    CaptureStdout();
    m.SetFuncParam(dir.file("sa.xml", kFile).c_str());
    EXPECT_EQ(GetCapturedStdout(), "");
    // The unknown type still takes up its slot, as a null pointer, so the count is 3 and the ids
    // remain valid indices. Code that walks the particles must test for null.
    ASSERT_EQ(m.GetNumParticles(), 3u);
    EXPECT_EQ(m.GetParticle(1), nullptr);
    EXPECT_EQ(m.GetInterparticleType(), TulvModelSmallAngle::LATTICE);
    TulvModelDistribution* r0 = m.GetParticle(0)->GetDistribution(0);
    EXPECT_EQ(m.GetParticle(0)->GetQuantityName(0), "R");
    EXPECT_TRUE(r0->IsBimodal());
    EXPECT_EQ(r0->GetNDiv(), 5);
    EXPECT_EQ(r0->GetFirst()->GetKind(), TulvModelDist::GAUSSIAN);
    EXPECT_EQ(r0->GetSecond()->GetKind(), TulvModelDist::SCHULZ);
    EXPECT_EQ(r0->GetSecond()->GetParam2()->GetVal(), 10.0);
    const auto w = r0->GetWeight();
    ASSERT_EQ(w.size(), 5u);
    // In the bimodal form one common grid serves both components, and each weight is the sum of
    // the two densities there.
    for (const auto& p : w)
        EXPECT_DOUBLE_EQ(p.second, r0->GetFirst()->ValueAt(p.first) + r0->GetSecond()->ValueAt(p.first));
    TulvModelDistribution* r2 = m.GetParticle(2)->GetDistribution(0);
    EXPECT_FALSE(r2->IsBimodal());
    // A plain value becomes a component of kind NONE with the number in its first parameter, so
    // both forms of a quantity are read back the same way.
    EXPECT_EQ(r2->GetFirst()->GetKind(), TulvModelDist::NONE);
    EXPECT_EQ(r2->GetFirst()->GetParam1()->GetVal(), 25.0);
    // The fitted ones are the 40 of the first component and the 25 of the last particle. The model
    // as a function nevertheless reports no parameters and evaluates to 0.
    EXPECT_EQ(m.GetParamSet()->GetNumFitParam(), 2u);
    EXPECT_EQ(m.getNumberOfParam(), 0u);
    EXPECT_EQ(m.eval(0.1, {}), 0.0);
    EXPECT_TRUE(m.GetParamVals().empty());

    // Writing the bimodal form gives the two "Distribution" children.
    Xml out("<R/>");
    r0->GetAttr(out.element);
    EXPECT_EQ(out.attr("distribution"), "bimodal");
    EXPECT_EQ(out.attr("ndiv"), "5");
    mxml_node_t* first = OptrellMxml::FindElement(out.element, out.element, "Distribution");
    ASSERT_NE(first, nullptr);
    // The writer uses its own spelling of the keyword and not the one that was read.
    EXPECT_STREQ(mxmlElementGetAttr(first, "distribution"), "Gaussian");

    // A second read replaces every particle and frees their parameters.
    m.SetFuncParam(dir.file("sa.xml", kFile).c_str());
    // Still 2 and not 4: the parameters of the first read have left the set.
    EXPECT_EQ(m.GetParamSet()->GetNumFitParam(), 2u);
}

TEST(TulvModelSmallAngleTest, ReaderMessages) {
    TempDir dir;
    struct Case {
        std::string body, message;
        UInt4 particles;
        Int4 inter;
    } cases[] = {
        {"<Particles TotalNumber=\"0\"/>", "", 0, 0},
        {"<Particles TotalNumber=\"-1\"/>", "Negative particle number is given.\n", 0, 0},
        {"<Particles/>", "TotalNumber of Particles is not given.\n", 0, 0},
        {"<Function type=\"1\"/><Interparticle type=\"1\"/>", "", 0, 1},
        {"<Interparticle type=\"1\"/>", "Cannot find [Particles] in XML.\n", 0, 0},
        {"<Particles TotalNumber=\"2\"><Particle id=\"1\" type=\"100\"/></Particles>",
         "Cannot find [Particle id=0] in XML.\n", 0, 0},
        {"<Particles TotalNumber=\"1\"><Particle id=\"0\" type=\"100\"/></Particles>", "Values [R] is undefined\n", 1,
         0},
        {"<Particles TotalNumber=\"1\"><Particle id=\"0\" type=\"100\"><R distribution=\"bi\">"
         "<Distribution/></R></Particle></Particles>",
         "Error: Not found 2nd \"Distribution\" element for bi-modal distribution\n", 1, 0},
        {"<Particles TotalNumber=\"1\"><Particle id=\"0\" type=\"100\"><R distribution=\"bimodal\" ndiv=\"1\">"
         "<Distribution distribution=\"gau\"><param1/></Distribution><Distribution/></R></Particle></Particles>",
         "param2 is not given for distributable.\nError: ndiv=1 is not adequate for bi-modal distribution\n", 1, 0},
    };
    // A new model for each case, so the expected counts start from zero. Function type 1 reads on
    // without Particles, whereas without a Function element their absence ends the read before
    // Interparticle. A missing particle id discards all particles; a fault inside R only prints a
    // message and keeps the particle. Keywords may be shortened, as with bi and gau.
    for (const Case& c : cases) {
        TulvModelSmallAngle m;
        const std::string path = dir.file("sa.xml", "<SimulationModel type=\"smallangle\">" + c.body +
                                                        "</SimulationModel>");
        CaptureStdout();
        m.SetFuncParam(path.c_str());
        EXPECT_EQ(GetCapturedStdout(), c.message) << c.body;
        EXPECT_EQ(m.GetNumParticles(), c.particles) << c.body;
        EXPECT_EQ(m.GetInterparticleType(), c.inter) << c.body;
    }
}

TEST(TulvModelParticleTest, FactoryAndSphereAmplitude) {
    TulvModelSmallAngle m;
    TulvModelParticleType factory;
    // The caller owns what the factory creates; for a type without a class it gets null.
    std::unique_ptr<TulvModelParticleSphere> s(factory.CreateParticle(&m, TulvModelParticleType::SPHERE));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetNumQuantities(), 1u);
    EXPECT_EQ(s->GetQuantityName(0), "R");
    for (int t : {0, 101, 300}) EXPECT_EQ(factory.CreateParticle(&m, TulvModelParticleType::ParticleType(t)), nullptr);
    // The formula is 0/0 at zero, so small arguments must give the limit 1.
    EXPECT_NEAR(TulvModelParticleSphere::FF_Sphere_primitive(1e-6), 1.0, 1e-12);
    EXPECT_NEAR(TulvModelParticleSphere::FF_Sphere_primitive(0.0), 1.0, 1e-15);
    // This is the first positive root of tan x = x, where sin x - x cos x vanishes and the form
    // factor has its first zero.
    EXPECT_NEAR(TulvModelParticleSphere::FF_Sphere_primitive(4.493409457909064), 0.0, 1e-20);
    const double x = 2.0;
    const double F = 3 * (std::sin(x) - x * std::cos(x)) / (x * x * x);
    EXPECT_NEAR(TulvModelParticleSphere::FF_Sphere_primitive(x), F * F, 1e-15);
    // The argument is q times the radius, 0.1 * 20 = 2, so the result must equal the value for x =
    // 2, about 0.4265.
    EXPECT_EQ(TulvModelParticleSphere::MeanFormFactor_primitive(0.1, 20.0), Complex(F * F, 0.0));
    // A particle without a shape of its own clears the first output, which is why the array starts
    // with non-zero values, and offers no form-factor function.
    TulvModelParticle plain(&m);
    Complex out[2] = {Complex(1, 1), Complex(2, 2)};
    double q[3] = {0, 0, 0};
    plain.MeanFormFactor(q, out);
    EXPECT_EQ(out[0], Complex(0, 0));
    EXPECT_EQ(plain.getMeanFormFactorFunc(), nullptr);
}

}  // namespace
