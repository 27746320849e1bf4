/*
 * Checks the absorption correction against a separate calculation that finds path lengths by
 * intersecting rays with circles and uses the library exponential, so the two share the grid rule
 * but neither the path geometry nor the fast exponential. The element table, exponential and
 * set-up checks come first, then the four factors, then the correction of spectra and matrices,
 * whose expected values are mostly built from the factors. Small builders supply the correction
 * objects, pixels and matrices. Console text is part of what is tested, and since stdout can be
 * captured by one holder at a time, each capture has to be closed before the next one opens.
 */
#include "tools/absorption/AbsorptionCorrection.hh"

#include "tools/tests/ToolsTestData.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace tools_test;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// This is exp(-0.00005), the table entry at the midpoint of the first step from 0 to 0.0001. An
// exponent of exactly zero therefore yields this value and not 1, which the tests with an empty
// composition rely on.
const double kT0 = 0.9999500012499791;

// ---- an independent reference: ray lengths inside annuli, exact exp ---------

// Length of the ray P + t u (t >= 0) inside the circle of radius R.
double InsideCircle(double px, double py, double ux, double uy, double R) {
    // Because R enters below as its square, a negative radius would act like a positive one.
    // Returning 0 here makes a radius of zero or less mean that there is no circle.
    if (R <= 0.0) return 0.0;
    // The direction is a unit vector, so the crossings solve t*t + 2*b*t + c = 0 and lie at -b
    // plus and minus the root of b*b - c. For P = (3, 0), direction (-1, 0) and R = 5, b = -3 and
    // c = -16, giving t = -2 and t = 8.
    const double b = px * ux + py * uy, c = px * px + py * py - R * R;
    const double disc = b * b - c;
    if (disc <= 0.0) return 0.0;
    const double s = std::sqrt(disc);
    const double t1 = -b - s, t2 = -b + s;
    if (t2 <= 0.0) return 0.0;
    // A negative entry means that P is already inside the circle, so the path starts at P itself.
    // With crossings at -2 and 8 the result is 8, not 10.
    return t2 - std::max(t1, 0.0);
}
// The circles are concentric, so the part inside the smaller one is also inside the larger one and
// can be subtracted. This needs r0 <= r1; with r0 = 0 the full disc remains.
double InsideAnnulus(double px, double py, double ux, double uy, double r0, double r1) {
    return InsideCircle(px, py, ux, uy, r1) - InsideCircle(px, py, ux, uy, r0);
}

// Radii of the container (outer, inner) and of the sample (outer, inner), then the radial and
// angular divisions of both. The brace lists in the tests depend on this order. An SRS of zero or
// less means a solid sample without an inner container wall, and CRS is then not used.
struct Geometry {
    double CRL, CRS, SRL, SRS;
    unsigned cDivR, cDivA, sDivR, sDivA;
};

// The four factors of one pair by the midpoint rule with exact exponentials:
// which = 0 A_s,s, 1 A_s,sc, 2 A_c,sc, 3 A_c,c.
double Reference(const Geometry& g, double mus_in, double mus_out, double muc_in, double muc_out, double theta,
                 double psi, int which) {
    // The first flag says in which body the scattering points lie, the second whether the other
    // body attenuates as well. Factor 2, for example, has points in the container and both bodies
    // attenuating, while factor 3 has the container alone.
    const bool sampleBody = which < 2, other = which == 1 || which == 2;
    // Rays are traced in the horizontal plane. An outgoing ray inclined by psi is longer than its
    // projection by 1/|cos psi|, for instance by about 1.086 at psi = 0.4; the incoming beam is
    // horizontal and needs no such factor.
    const double cp = std::fabs(std::cos(psi));
    double total = 0.0;
    auto point = [&](double r, double a, double w) {
        const double x = r * std::cos(a), y = r * std::sin(a);
        const double ox = std::cos(theta), oy = std::sin(theta);
        // Incoming: from P backwards along -x.
        const double sIn = InsideAnnulus(x, y, -1, 0, g.SRS, g.SRL);
        const double sOut = InsideAnnulus(x, y, ox, oy, g.SRS, g.SRL) / cp;
        // A ray can cross the container in two separate places, the outer wall between SRL and CRL
        // and the inner wall between CRS and SRS. The second term is dropped for a solid sample,
        // where there is no inner wall.
        const double cIn = InsideAnnulus(x, y, -1, 0, g.SRL, g.CRL) +
                           (g.SRS > 0 ? InsideAnnulus(x, y, -1, 0, g.CRS, g.SRS) : 0.0);
        const double cOut = (InsideAnnulus(x, y, ox, oy, g.SRL, g.CRL) +
                             (g.SRS > 0 ? InsideAnnulus(x, y, ox, oy, g.CRS, g.SRS) : 0.0)) /
                            cp;
        double X = 0.0;
        // The sample paths count when the point lies in the sample or when the other body is
        // included, and the next condition mirrors this for the container. Factor 0 thus uses the
        // sample terms alone, and factors 1 and 2 use both.
        if (sampleBody || other) X += sIn * mus_in + sOut * mus_out;
        if (!sampleBody || other) X += cIn * muc_in + cOut * muc_out;
        total += w * std::exp(-X);
    };
    // Adds the points of one ring-shaped region. The caller passes the area to divide by, because
    // the two container walls must share one common area instead of being normalised separately.
    auto region = [&](double r0, double r1, unsigned nr, unsigned na, double area) {
        const double dr = (r1 - r0) / nr, da = 6.28318530717958 / na;
        for (unsigned i = 0; i < nr; ++i)
            for (unsigned j = 0; j < na; ++j) {
                const double r = r0 + dr * (i + 0.5);
                // The weight is the area of the polar cell, r dr da, as a share of the whole area.
                // The midpoint rule is exact for a function linear in r, so the weights add up to
                // 1 apart from rounding, and a body without attenuation gives a factor of 1 on any
                // grid.
                point(r, da * (j + 0.5), da * dr * r / area);
            }
    };
    if (sampleBody) {
        region(g.SRS, g.SRL, g.sDivR, g.sDivA, 3.14159265358979 * (g.SRL * g.SRL - g.SRS * g.SRS));
    } else {
        // Area of the outer wall plus, for a hollow sample, that of the inner wall. With radii 6,
        // 2, 5, 3 this is pi * ((36 - 25) + (9 - 4)) = 16 pi, so the outer wall carries 11/16 of
        // the weight.
        const double area = 3.14159265358979 *
                            ((g.CRL * g.CRL - g.SRL * g.SRL) + (g.SRS > 0 ? g.SRS * g.SRS - g.CRS * g.CRS : 0.0));
        region(g.SRL, g.CRL, g.cDivR, g.cDivA, area);
        // The inner wall gets the full container grid again, not a share of it, so a hollow sample
        // has twice as many container points as a solid one.
        if (g.SRS > 0) region(g.CRS, g.SRS, g.cDivR, g.cDivA, area);
    }
    return total;
}

// Builds a vanadium sample in an aluminium container, with densities in kg/m^3 to go with radii in
// mm. Only the radii of g are applied: its divisions are ignored, so a test that wants another
// grid than the default must set it itself. It captures stdout, so it must not be called while a
// capture is open.
std::unique_ptr<AbsorptionCorrection> Vanadium(const Geometry& g) {
    std::unique_ptr<AbsorptionCorrection> ac(new AbsorptionCorrection());
    CaptureStdout();
    ac->AddSampleElementInfoWeight("V", 100);
    ac->SetSampleDensity(6110);
    ac->AddCellElementInfoWeight("Al", 100);
    ac->SetCellDensity(2700);
    ac->SetCellRLarge(g.CRL);
    ac->SetCellRSmalle(g.CRS);
    ac->SetSampleRLarge(g.SRL);
    ac->SetSampleRSmalle(g.SRS);
    GetCapturedStdout();
    return ac;
}

}  // namespace

TEST(AbsorptionElementTable, HoldsTheListedRowsOnce) {
    AbsorptionCorrection ac;
    EXPECT_EQ(ac.PutAtoms().size(), 341u);
    // The constructor has already filled the table, so this repeats the fill on a table that holds
    // every key.
    ac.InitialAtoms();
    EXPECT_EQ(ac.PutAtoms().size(), 341u) << "a second fill changes nothing";
    struct Row {
        const char* key;
        double s, a, m;
    };
    const Row rows[] = {
        {"H", 82.02, 0.3326, 1.00794},        {"1H", 82.03, 0.3326, 1.007825},      {"2H", 7.64, 0.000519, 2.0141018},
        {"B", 5.24, 767, 10.811},             {"10B", 3.1, 3835, 10.012938},        {"C", 5.551, 0.0035, 12.0107},
        {"O", 4.232, 0.00019, 15.9994},       {"V", 5.1, 5.08, 50.9415},            {"Cd", 6.5, 2520, 112.411},
        {"113Cd", 12.4, 20600, 112.9044},     {"Gd", 180, 49700, 157.25},           {"U", 8.908, 7.57, 238.02891},
        {"3H", 3.03, 0, 3.0160492},           {"4He", 1.34, 0, 4.0026033},          {"Rn", 12.6, 0, 222.0176},
        {"3He", 6, 5333, 3.0160293},          {"12C", 5.559, 0.00353, 12.0},        {"Tc", 6.3, 20, 99.0},
        {"Pm", 21.3, 168.4, 146.9151},        {"Ra", 13, 12.8, 226.0254},           {"Np", 14.5, 175.9, 237.0482},
        {"Am", 9.0, 75.3, 243.0614},          {"102Ru", 144.8, 1.17, 101.90435},    {"104Ru", 4.483, 0.31, 103.90542},
        {"202Hg", 9.828, 4.89, 201.970632},   {"152Gd", 13, 735, 152.0},            {"154Gd", 13, 85, 154.0},
        {"155Gd", 66, 61100, 155.0},          {"156Gd", 5, 1.5, 156.0},             {"157Gd", 1044, 259000, 157.0},
        {"158Gd", 10, 2.2, 158.0},            {"160Gd", 10.52, 0.77, 160.0},        {"233U", 12.9, 574.7, 233.04},
        {"238Pu", 25, 558, 238.04},           {"239Pu", 7.7, 1017.3, 239.04},       {"240Pu", 1.54, 289.6, 240.04},
        {"242Pu", 8.2, 18.5, 242.04},         {"244Cm", 11.3, 16.2, 244.04},        {"246Cm", 10.9, 1.36, 246.04},
        {"248Cm", 7.5, 3.0, 248.04},          {"Al", 1.503, 0.231, 26.9815386},
    };
    for (const Row& r : rows) {
        auto it = ac.PutAtoms().find(r.key);
        ASSERT_NE(it, ac.PutAtoms().end()) << r.key;
        EXPECT_EQ(it->second.name, r.key);
        EXPECT_DOUBLE_EQ(it->second.sctxs, r.s) << r.key;
        EXPECT_DOUBLE_EQ(it->second.absxs, r.a) << r.key;
        EXPECT_DOUBLE_EQ(it->second.mass, r.m) << r.key;
    }
    // Keys are case sensitive and heavy hydrogen is listed by mass number, so D and T are absent
    // while 2H and 3H exist. CO must not be found in place of Co, which the next check expects.
    for (const char* absent : {"D", "T", "Pu", "Cm", "Po", "h", "CO", "Bk"})
        EXPECT_EQ(ac.PutAtoms().count(absent), 0u) << absent;
    EXPECT_EQ(ac.PutAtoms().count("Co"), 1u);
    unsigned elements = 0;
    // Isotope keys start with their mass number, so a key without a leading digit is an element in
    // natural composition. The 90 counted here leave 251 isotope rows out of 341.
    for (const auto& kv : ac.PutAtoms())
        if (!std::isdigit(static_cast<unsigned char>(kv.first[0]))) ++elements;
    EXPECT_EQ(elements, 90u);
}

TEST(AbsorptionFexp, MatchesTheExponentialAndFillsTheTable) {
    AbsorptionCorrection ac;
    EXPECT_EQ(ac.PutExpTable(0), kT0);
    // The step of 0.0137 is about 40.48 times ln 2 / 2048, not a whole multiple, so successive
    // arguments fall at different places between two table entries and exercise the cubic
    // remainder as well as the table.
    for (double x = -10.0; x <= 0.0; x += 0.0137) {
        const double want = std::exp(x);
        // The tolerance scales with the value, about eight relative rounding units of a double. A
        // fixed tolerance would say little near x = -10, where the result is only about 4.5e-5.
        EXPECT_NEAR(ac.Fexp(x), want, 8 * want * 2.2e-16) << x;
    }
    // Entry i belongs to (i + 0.5) * 0.0001, so the last entry, 99999, stands for 9.99995 and
    // entry 12345 for 1.23455.
    EXPECT_NEAR(ac.PutExpTable(99999), std::exp(-9.99995), 1e-18);
    EXPECT_NEAR(ac.PutExpTable(12345), std::exp(-1.23455), 1e-15);
}

TEST(AbsorptionSetUp, WeightAndMolFactors) {
    // Barn times the Avogadro constant, scaled so that density / mass * N is a reciprocal length
    // in the unit of the radii.
    const double N = 6.022141e-5;
    AbsorptionCorrection ac;
    EXPECT_TRUE(ac.AddCellElementInfoWeight("Al", 100));
    ac.SetCellDensity(2.7);
    CaptureStdout();
    EXPECT_DOUBLE_EQ(ac.GetCellSctFct(), 1.503 * 2.7 / 26.9815386 * N);
    // The absorption coefficient is not yet tied to an energy. It has to be divided by the square
    // root of the neutron energy in meV and added to the scattering factor, as the reference
    // calculations further down do.
    EXPECT_DOUBLE_EQ(ac.GetCellAbsFctCoef(), 0.231 * (2.7 * 100 * 0.01) / 26.9815386 * N * 2200 / 437.3905);
    EXPECT_EQ(GetCapturedStdout(), "");

    AbsorptionCorrection water;
    EXPECT_TRUE(water.AddSampleElementInfoMol("H", 66.7));
    EXPECT_TRUE(water.AddSampleElementInfoMol("O", 33.3));
    water.SetSampleDensity(1.0);
    CaptureStdout();
    // With mol percent, the amounts weight both the cross sections and the masses, so the percent
    // scale cancels. The numerator is about 5611.66 barn and the denominator about 600.01, a ratio
    // of about 9.353 before N is applied at density 1.
    EXPECT_NEAR(water.GetSampleSctFct(), (66.7 * 82.02 + 33.3 * 4.232) * N / (66.7 * 1.00794 + 33.3 * 15.9994), 1e-18);
    EXPECT_EQ(GetCapturedStdout(), "");
}

TEST(AbsorptionSetUp, SumWarnings) {
    struct Case {
        std::vector<double> amounts;
        const char* out;
    };
    // Both limits belong to the accepted range: 50 + 49.9 = 99.9 and a single 100.1 print nothing.
    // Repeating the same element adds to the sum, so 50 + 49.9 is judged as 99.9 and not entry by
    // entry.
    const Case cases[] = {
        {{60}, "WARNING: The constitution of the cell is less than 99.9%.\n"},
        {{50, 49.9}, ""},
        {{100.1}, ""},
        {{60, 50}, "WARNING: The constitution of the cell exceed 100.1%.\n"},
    };
    for (const Case& c : cases) {
        AbsorptionCorrection ac;
        for (double a : c.amounts) ac.AddCellElementInfoWeight("Al", a);
        CaptureStdout();
        ac.GetCellSctFct();
        ac.GetSampleSctFct();
        // Asking for the sample factor recomputes the container too, hence the container's warning
        // appears twice. The sample has no entries here, and an empty composition gives no
        // warning.
        EXPECT_EQ(GetCapturedStdout(), std::string(c.out) + c.out) << "every getter warns again: " << c.out;
    }
    AbsorptionCorrection ac;
    ac.AddSampleElementInfoWeight("V", 10);
    CaptureStdout();
    ac.CalcFct();
    EXPECT_EQ(GetCapturedStdout(), "WARNING: The constitution of the sample is less than 99.9%.\n");
}

TEST(AbsorptionSetUp, CompositionEntries) {
    AbsorptionCorrection ac;
    EXPECT_TRUE(ac.AddCellElementInfoWeight("Al", 50));
    CaptureStdout();
    // The first entry fixed the unit of the container as weight percent, so a mol entry is turned
    // down. The refused amount must not be added either, or the sum after the next entry would be
    // 150 and cause a warning below.
    EXPECT_FALSE(ac.AddCellElementInfoMol("Al", 50));
    EXPECT_EQ(GetCapturedStdout(), "The constituent elements of the cell has been already set other than mol%.\n");
    EXPECT_TRUE(ac.AddCellElementInfoWeight("Al", 50));
    CaptureStdout();
    EXPECT_DOUBLE_EQ(ac.GetCellSctFct(), 0.0) << "no density yet";
    EXPECT_EQ(GetCapturedStdout(), "") << "two entries of 50 make 100";

    CaptureStdout();
    // The sample has its own unit, independent of the container's. The refused symbol adds no
    // amount but leaves the sample set to weight percent, so the mol entry after it fails although
    // hydrogen is a known element.
    EXPECT_FALSE(ac.AddSampleElementInfoWeight("Xx", 10));
    EXPECT_FALSE(ac.AddSampleElementInfoMol("H", 10));
    EXPECT_EQ(GetCapturedStdout(),
              "The element(Xx) was not found.\n"
              "The constituent elements of the sample has been already set other than mol%.\n")
        << "an unknown symbol still fixes the unit";

    std::vector<std::string> names;
    std::vector<double> amounts;
    // One leading zero is tolerated and the entry is stored under the plain symbol, Fe. A lone 0
    // leaves no symbol and 00Fe has one zero too many, so both are refused and leave the two lists
    // as they were.
    EXPECT_TRUE(ac.AddElementInfo("0Fe", 5, names, amounts));
    CaptureStdout();
    EXPECT_FALSE(ac.AddElementInfo("0", 5, names, amounts));
    EXPECT_FALSE(ac.AddElementInfo("00Fe", 5, names, amounts));
    EXPECT_EQ(GetCapturedStdout(), "The element(0) was not found.\nThe element(00Fe) was not found.\n");
    EXPECT_EQ(names, std::vector<std::string>{"Fe"});
    EXPECT_EQ(amounts, std::vector<double>{5});
}

TEST(AbsorptionSetUp, ParameterChecks) {
    struct Case {
        double CRL, CRS, SRL, SRS;
        bool ok;
        const char* out;
    };
    // Only the first failed check is reported, so with all radii zero a single line appears. The
    // two good cases show that a sample inner radius of zero or less means a solid sample, for
    // which the inner radii of the bodies are not compared; a hollow sample needs SRS strictly
    // above CRS.
    const Case cases[] = {
        {0, 0, 0, 0, false, "ERROR: CellRLarge > 0 is required.\n"},
        {5, 5, 4, 0, false, "ERROR: CellRLarge > CellRSmall is required.\n"},
        {5, 0, 0, 0, false, "ERROR: SampleRLarge > 0 is required.\n"},
        {5, 0, 3, 3, false, "ERROR: SampleRLarge > SampleRSmall is required.\n"},
        {5, 0, 5, 0, false, "ERROR: CellRLarge > SampleRLarge is required.\n"},
        {5, 1, 4, 1, false, "ERROR: SampleRSmall > CellRSmall is required.\n"},
        {5, 2, 4, 0, true, ""},
        {5, -1, 4, -1, true, ""},
    };
    for (const Case& c : cases) {
        AbsorptionCorrection ac;
        ac.SetCellRLarge(c.CRL);
        ac.SetCellRSmalle(c.CRS);
        ac.SetSampleRLarge(c.SRL);
        ac.SetSampleRSmalle(c.SRS);
        CaptureStdout();
        EXPECT_EQ(ac.CheckParams(), c.ok) << c.out;
        EXPECT_EQ(GetCapturedStdout(), c.out);
    }
    AbsorptionCorrection ac;
    ac.SetCellRLarge(5);
    ac.SetSampleRLarge(4);
    // The sample-only check does not look at the container, so a bad container grid fails the full
    // check and passes the other. That lets the sample be corrected alone when no container has
    // been described.
    ac.SetCellDivR(0);
    CaptureStdout();
    EXPECT_FALSE(ac.CheckParams());
    EXPECT_TRUE(ac.CheckParamsSample());
    EXPECT_EQ(GetCapturedStdout(), "ERROR: CellDivR > 0 is required.\n");
    ac.SetSampleDivAlpha(0);
    CaptureStdout();
    EXPECT_FALSE(ac.CheckParamsSample());
    EXPECT_EQ(GetCapturedStdout(), "ERROR: SampleDivAlpha > 0 is required.\n");
}

TEST(AbsorptionIntegrals, MatchRayTracedReference) {
    const Geometry geoms[] = {
        {6, 0, 5, 0, 10, 72, 20, 72},    // full sample, container outer wall only
        {6, 2, 5, 3, 10, 72, 20, 72},    // hollow sample with an inner wall
        {6, 2, 5, 3, 4, 36, 6, 24},      // coarse grids
    };
    const double thetas[] = {0.3, 1.7, 2.9};
    const double psis[] = {0.0, 0.4};
    for (const Geometry& g : geoms) {
        auto ac = Vanadium(g);
        ac->SetCellDivR(g.cDivR);
        ac->SetCellDivAlpha(g.cDivA);
        ac->SetSampleDivR(g.sDivR);
        ac->SetSampleDivAlpha(g.sDivA);
        CaptureStdout();
        // The factors are read back from the object, so this test compares the path lengths and
        // the integration. The formulas behind the factors themselves are covered by the set-up
        // tests.
        const double ss = ac->GetSampleSctFct(), sa = ac->GetSampleAbsFctCoef();
        const double cs = ac->GetCellSctFct(), ca = ac->GetCellAbsFctCoef();
        GetCapturedStdout();
        // One incident energy of 30 meV is paired with final energies below, slightly below and
        // above it, so energy loss as well as gain is covered. Both lists must have the same
        // length.
        Vec ef = {3.0, 20.0, 45.0}, ei(3, 30.0);
        for (double th : thetas)
            for (double psi : psis) {
                // The order must follow the numbering of Reference: the sample alone, the sample
                // with container, the container with sample, the container alone. Note that the
                // last two calls have their flags the other way round from the first two.
                const Vec got[4] = {ac->GetAS(th, psi, ei, ef, false), ac->GetAS(th, psi, ei, ef, true),
                                    ac->GetAC(th, psi, ei, ef, true), ac->GetAC(th, psi, ei, ef, false)};
                for (int which = 0; which < 4; ++which) {
                    ASSERT_EQ(got[which].size(), 3u);
                    for (std::size_t k = 0; k < 3; ++k) {
                        // The attenuation per length at energy E is the scattering factor plus the
                        // absorption coefficient over the root of E, so slow neutrons are absorbed
                        // more strongly. At 30 meV the coefficient is divided by about 5.477, at 3
                        // meV by about 1.732.
                        const double want = Reference(g, ss + sa / std::sqrt(ei[k]), ss + sa / std::sqrt(ef[k]),
                                                      cs + ca / std::sqrt(ei[k]), cs + ca / std::sqrt(ef[k]), th,
                                                      psi, which);
                        // A table value stands for exponents up to 0.00005 away from its midpoint,
                        // which is a relative error of up to about 5e-5 in the exponential. The
                        // relative tolerance of 1e-4 leaves twice that; the small absolute term
                        // matters only for factors close to zero.
                        EXPECT_NEAR(got[which][k], want, 1e-4 * want + 1e-12)
                            << "factor " << which << " theta " << th << " psi " << psi << " pair " << k
                            << " SRS " << g.SRS;
                    }
                }
                EXPECT_LT(got[0][0], 1.0);
                EXPECT_LT(got[1][0], got[0][0]) << "the container attenuates the sample's neutrons too";
            }
    }
}

TEST(AbsorptionIntegrals, EdgeCases) {
    AbsorptionCorrection ac;
    ac.SetCellRLarge(6);
    ac.SetSampleRLarge(5);
    Vec ef = {1, 5, 10}, none;
    CaptureStdout();
    // Without a composition every exponent is zero, each grid point contributes the first table
    // value, and the weights add up to 1, so the factor is kT0 itself. No density is needed and no
    // warning is printed.
    const Vec ass = ac.GetASS(0.5, 0.0, 20.0, ef);
    const Vec acc = ac.GetACC(0.5, 0.0, 20.0, ef);
    EXPECT_EQ(GetCapturedStdout(), "");
    for (double v : ass) EXPECT_NEAR(v, kT0, 1e-14) << "empty composition";
    for (double v : acc) EXPECT_NEAR(v, kT0, 1e-14) << "empty composition";
    EXPECT_TRUE(ac.GetASS(0.5, 0.0, 20.0, none).empty());

    Vec ei2 = {1, 2};
    CaptureStdout();
    // Energies are taken in pairs, so lists of 2 and 3 values cannot be matched. The call returns
    // an empty list and does not fall back to the shorter length.
    EXPECT_TRUE(ac.GetAS(0.5, 0.0, ei2, ef, false).empty());
    EXPECT_EQ(GetCapturedStdout(), "ERROR: the same size of ei & ef vectors is required.\n");

    auto v = Vanadium({6, 0, 5, 0, 10, 72, 20, 72});
    // Final energies of zero or below have no square root to divide by. Their entries come back as
    // 0 while the list keeps its length, so positions still match the input and the usable third
    // energy is computed normally.
    Vec efs = {-1.0, 0.0, 5.0};
    const Vec a = v->GetASSC(0.8, 0.0, 20.0, efs);
    EXPECT_EQ(a[0], 0.0) << "negative final energy";
    EXPECT_EQ(a[1], 0.0) << "zero final energy";
    EXPECT_GT(a[2], 0.0);
    EXPECT_EQ(v->GetASS(0.8, 1.5707963267948966, 20.0, efs)[2], 0.0) << "cos psi = 0: outgoing paths infinite";
    // Angular midpoints come in pairs mirrored about the beam axis, so changing the sign of theta
    // merely swaps the points of each pair. The sums may differ by rounding, hence the small
    // tolerance.
    const Vec plus = v->GetACSC(0.8, 0.1, 20.0, efs), minus = v->GetACSC(-0.8, 0.1, 20.0, efs);
    EXPECT_NEAR(plus[2], minus[2], 1e-12) << "theta and -theta";

    // The container's inner radius plays no part without an inner wall.
    auto w = Vanadium({6, 3, 5, 0, 10, 72, 20, 72});
    EXPECT_EQ(w->GetACC(0.8, 0.0, 20.0, efs), v->GetACC(0.8, 0.0, 20.0, efs));
}

TEST(AbsorptionIntegrals, FactorsFollowEveryChange) {
    auto ac = Vanadium({6, 0, 5, 0, 10, 72, 20, 72});
    Vec ef = {10.0};
    const double before = ac->GetASS(0.5, 0.0, 20.0, ef)[0];
    // No call to CalcFct follows the setter; the next request for a factor has to notice the
    // change by itself. The same holds for the added element and the new radius below.
    ac->SetSampleDensity(2 * 6110);
    const double denser = ac->GetASS(0.5, 0.0, 20.0, ef)[0];
    EXPECT_LT(denser, before);
    // A trace is enough, as absorption per mass is 49700 / 157.25, about 316, for gadolinium
    // against 5.08 / 50.9415, about 0.1, for vanadium. At 0.05 percent it adds about 0.158 and
    // raises the absorption to roughly 2.6 times its former value.
    ac->AddSampleElementInfoWeight("Gd", 0.05);
    CaptureStdout();
    const double poisoned = ac->GetASS(0.5, 0.0, 20.0, ef)[0];
    GetCapturedStdout();
    EXPECT_LT(poisoned, denser);
    ac->SetSampleRLarge(2.5);
    EXPECT_GT(ac->GetASS(0.5, 0.0, 20.0, ef)[0], poisoned);
}

// ---- Correct --------------------------------------------------------------------

namespace {

// Four bins of 2 meV between transfers of -2 and 6 meV, with middles at -1, 1, 3 and 5, and
// intensities rising from 10 to 13. The angles are in degrees and the first element of each vector
// is the one used. The optional Scaling column starts at 2 in every bin.
ElementContainer Pixel(double polar, double azim, bool scaling = false) {
    ElementContainer ec = Ramp(4, -2.0, 6.0, 10.0);
    ec.AddToHeader("PixelPolarAngle", Vec{polar, 0.5});
    ec.AddToHeader("PixelAzimAngle", Vec{azim, 0.5});
    if (scaling) ec.Add("Scaling", Vec(4, 2.0));
    return ec;
}

ElementContainerMatrix Matrix(const std::vector<std::string>& types, UInt4 perArray, double Ei = 20.0) {
    ElementContainerMatrix m;
    m.AddToHeader("Ei", Ei);
    for (std::size_t i = 0; i < types.size(); ++i) {
        std::vector<ElementContainer> px;
        // Polar angles differ from pixel to pixel, for example 10 + 20 + 2 = 32 degrees for pixel
        // 2 of array 1, while the spectra are identical. Pixel 0 of array 0 is therefore the same
        // in all matrices built here, and later tests use it as a common reference.
        for (UInt4 j = 0; j < perArray; ++j) px.push_back(Pixel(10.0 + 20.0 * i + j, 0.0));
        m.Add(Array(types[i], px));
    }
    return m;
}

}  // namespace

TEST(AbsorptionCorrect, OneSpectrum) {
    auto ac = Vanadium({6, 0, 5, 0, 10, 72, 20, 72});
    ElementContainer ec = Pixel(40.0, 5.0, true);
    const Vec y0 = ec.PutY(), e0 = ec.PutE(), x = ec.PutX();
    Vec ef(4), ei(4, 20.0);
    // The final energy is the incident energy minus the transfer at the middle of the bin, giving
    // 21, 19, 17 and 15 meV for Ei = 20.
    for (int k = 0; k < 4; ++k) ef[k] = 20.0 - (x[k] + x[k + 1]) / 2;
    const Vec A = ac->GetAS(40.0 / 180 * 3.14159265358979, 5.0 / 180 * 3.14159265358979, ei, ef, false);
    ASSERT_EQ(ac->Correct(&ec, 20.0), &ec);
    for (int k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(ec.PutY()[k], y0[k] / A[k]);
        EXPECT_DOUBLE_EQ(ec.PutE()[k], e0[k] / A[k]);
        // Scaling is multiplied by the factor while the intensity is divided by it, so their
        // product stays what it was before the correction.
        EXPECT_DOUBLE_EQ(ec.Put("Scaling")[k], 2.0 * A[k]);
    }
    EXPECT_EQ(ec.PutUnit("Intensity"), "None");
    EXPECT_EQ(ec.PutUnit("Error"), "None");
    EXPECT_EQ(ec.PutUnit("Scaling"), "None");
    EXPECT_EQ(ec.PutUnit("Energy"), "meV");
    EXPECT_EQ(ec.PutYKey(), "Intensity");

    AbsorptionCorrection empty;
    // The sample radius is the only geometry given. The one-spectrum form uses the sample factor
    // alone and must accept an object whose container was never described.
    empty.SetSampleRLarge(1.0);
    ElementContainer flat = Pixel(40.0, 0.0);
    ASSERT_NE(empty.Correct(&flat, 20.0), nullptr);
    EXPECT_NEAR(flat.PutY()[0], 10.0 / kT0, 1e-12) << "empty composition scales by 1/T[0]";

    struct Refusal {
        const char* what;
        ElementContainer ec;
    };
    std::vector<Refusal> refusals;
    ElementContainer noAzim = Ramp(4, -2, 6);
    noAzim.AddToHeader("PixelPolarAngle", Vec{40.0});
    refusals.push_back({"no PixelAzimAngle", noAzim});
    ElementContainer emptyAngle = Pixel(40.0, 0.0);
    emptyAngle.PutHeaderPointer()->OverWrite("PixelAzimAngle", Vec{});
    refusals.push_back({"empty angle vector", emptyAngle});
    ElementContainer scalar = Pixel(40.0, 0.0);
    scalar.PutHeaderPointer()->OverWrite("PixelPolarAngle", 40.0);
    refusals.push_back({"angle as one double", scalar});
    ElementContainer point = Spectrum({1, 2, 3}, {1, 2, 3}, {1, 1, 1});
    point.AddToHeader("PixelPolarAngle", Vec{40.0});
    point.AddToHeader("PixelAzimAngle", Vec{0.0});
    refusals.push_back({"point data", point});
    ElementContainer shortScaling = Pixel(40.0, 0.0);
    shortScaling.Add("Scaling", Vec{1.0, 1.0});
    refusals.push_back({"short Scaling", shortScaling});
    for (Refusal& r : refusals) {
        const Vec y = r.ec.PutY();
        // A refusal has to come before the first write. The intensities and the unit are both
        // compared, as a changed unit alone would already reveal a half-finished correction.
        EXPECT_EQ(ac->Correct(&r.ec, 20.0), nullptr) << r.what;
        EXPECT_EQ(r.ec.PutY(), y) << r.what;
        EXPECT_NE(r.ec.PutUnit("Intensity"), "None") << r.what;
    }
}

TEST(AbsorptionCorrect, SampleAndContainerSpectra) {
    auto ac = Vanadium({6, 0, 5, 0, 10, 72, 20, 72});
    ElementContainer s = Pixel(60.0, 0.0, true), c = Ramp(4, -2.0, 6.0, 3.0);
    const Vec ys = s.PutY(), es = s.PutE(), yc = c.PutY(), ec = c.PutE(), x = s.PutX();
    Vec ef(4), ei(4, 20.0);
    for (int k = 0; k < 4; ++k) ef[k] = 20.0 - (x[k] + x[k + 1]) / 2;
    const double th = 60.0 / 180 * 3.14159265358979;
    const Vec Assc = ac->GetAS(th, 0, ei, ef, true), Acc = ac->GetAC(th, 0, ei, ef, false),
              Acsc = ac->GetAC(th, 0, ei, ef, true);
    ASSERT_EQ(ac->Correct(&s, &c, 20.0), &s);
    for (int k = 0; k < 4; ++k) {
        // The container was measured alone, so its spectrum is first freed of its own absorption
        // (divide by Acc), then attenuated as it is with the sample present (times Acsc), and
        // finally brought to the scale of the corrected sample (divide by Assc).
        const double f = Acsc[k] / (Assc[k] * Acc[k]);
        EXPECT_NEAR(s.PutY()[k], ys[k] / Assc[k] - yc[k] * f, 1e-12);
        // Sample and container counts are independent, so their scaled errors add in quadrature
        // although the intensities are subtracted. Scaling follows the sample factor only, as the
        // next check shows.
        EXPECT_NEAR(s.PutE()[k], std::hypot(es[k] / Assc[k], ec[k] * f), 1e-12);
        EXPECT_NEAR(s.Put("Scaling")[k], 2.0 * Assc[k], 1e-12);
    }
    EXPECT_EQ(c.PutY(), yc) << "the container spectrum is read only";
    // Three bins over the same range do not match the four of the sample. The bins are combined by
    // position, so differing numbers of bins are refused and the sample is left as it was.
    ElementContainer shortC = Ramp(3, -2.0, 6.0);
    ElementContainer s2 = Pixel(60.0, 0.0);
    EXPECT_EQ(ac->Correct(&s2, &shortC, 20.0), nullptr);
    EXPECT_EQ(s2.PutY(), Pixel(60.0, 0.0).PutY());
}

TEST(AbsorptionCorrect, MatrixFiltersAndRefusals) {
    auto ac = Vanadium({6, 0, 5, 0, 10, 72, 20, 72});
    // The type must be exactly PSD. A trailing blank, lower case, an empty type or another type
    // leaves the array alone without stopping the call, so only arrays 0 and 5 change.
    ElementContainerMatrix m = Matrix({"PSD", "PSD ", "psd", "", "MONITOR", "PSD"}, 5);
    const ElementContainerMatrix orig = m;
    ASSERT_EQ(ac->Correct(&m), &m);
    for (UInt4 i = 0; i < m.PutSize(); ++i) {
        const bool psd = i == 0 || i == 5;
        for (UInt4 j = 0; j < 5; ++j) {
            const Vec y = m(i)->PutPointer(j)->PutY(), y0 = orig(i)->PutPointer(j)->PutY();
            if (psd) {
                EXPECT_GT(y[0], y0[0]) << "array " << i << " pixel " << j;
            } else {
                EXPECT_EQ(y, y0) << "array " << i << " pixel " << j;
            }
        }
    }

    // A pixel that cannot be corrected anywhere stops the call before any change.
    ElementContainerMatrix bad = Matrix({"PSD", "PSD"}, 3);
    // The faulty pixel is the last one of the second array. Array 0 would already have been
    // altered if pixels were checked while being corrected, so this shows that the whole matrix is
    // examined first.
    bad(1)->PutPointer(2)->PutHeaderPointer()->Erase("PixelAzimAngle");
    const ElementContainerMatrix bad0 = bad;
    EXPECT_EQ(ac->Correct(&bad), nullptr);
    EXPECT_EQ(bad(0)->PutPointer(0)->PutY(), bad0(0)->PutPointer(0)->PutY());

    ElementContainerMatrix noEi = Matrix({"PSD"}, 2);
    noEi.PutHeaderPointer()->Erase("Ei");
    CaptureStdout();
    EXPECT_EQ(ac->Correct(&noEi), nullptr);
    EXPECT_NE(GetCapturedStdout().find("\"Ei\""), std::string::npos);
    EXPECT_EQ(noEi(0)->PutPointer(0)->PutY(), bad0(0)->PutPointer(0)->PutY());

    AbsorptionCorrection broken;
    ElementContainerMatrix g = Matrix({"PSD", "PSD"}, 3);
    CaptureStdout();
    EXPECT_EQ(broken.Correct(&g), nullptr);
    // The geometry is checked before the pixels are visited, so six pixels produce one message and
    // not six.
    EXPECT_EQ(GetCapturedStdout(), "ERROR: SampleRLarge > 0 is required.\n") << "reported once";
    EXPECT_EQ(g(0)->PutPointer(0)->PutY(), bad0(0)->PutPointer(0)->PutY());
}

TEST(AbsorptionCorrect, TwoMatrices) {
    auto ac = Vanadium({6, 0, 5, 0, 10, 72, 20, 72});
    ElementContainerMatrix s3 = Matrix({"PSD", "PSD", "PSD"}, 2), c4 = Matrix({"PSD", "PSD", "PSD", "PSD"}, 2);
    const Vec y0 = s3(0)->PutPointer(0)->PutY();
    // Differing numbers of arrays change nothing, yet the sample's pointer comes back, so here a
    // returned pointer does not by itself mean that a correction took place.
    EXPECT_EQ(ac->Correct(&s3, &c4), &s3);
    EXPECT_EQ(s3(0)->PutPointer(0)->PutY(), y0) << "3 and 4 arrays: unchanged";

    ElementContainerMatrix s = Matrix({"PSD", "PSD", "PSD", "PSD"}, 4), c = Matrix({"PSD", "PSD", "PSD", "PSD"}, 4);
    // Container array 2 is left with three pixels against four in the sample. Processing ends at
    // the first array whose pixel counts differ, so array 3 stays uncorrected too although its own
    // counts agree.
    c(2)->EraseElement(3);
    c(1)->PutHeaderPointer()->OverWrite("TYPE", std::string("MONITOR"));
    EXPECT_EQ(ac->Correct(&s, &c), &s);
    EXPECT_NE(s(0)->PutPointer(0)->PutY(), y0) << "array 0 corrected";
    EXPECT_NE(s(1)->PutPointer(0)->PutY(), y0) << "the container array's type is not read";
    EXPECT_EQ(s(2)->PutPointer(0)->PutY(), y0) << "arrays from the mismatch on are not";
    EXPECT_EQ(s(3)->PutPointer(0)->PutY(), y0);

    // A pixel beyond the mismatch does not stop the call; one before it does.
    ElementContainerMatrix s2 = Matrix({"PSD", "PSD", "PSD"}, 2), c2 = Matrix({"PSD", "PSD", "PSD"}, 2);
    c2(1)->EraseElement(0);
    s2(2)->PutPointer(0)->PutHeaderPointer()->Erase("PixelPolarAngle");
    EXPECT_EQ(ac->Correct(&s2, &c2), &s2);
    s2(0)->PutPointer(1)->PutHeaderPointer()->Erase("PixelPolarAngle");
    // The reference is taken at this point because the call above has already corrected array 0
    // once; the values from the builder would no longer match.
    const Vec before = s2(0)->PutPointer(0)->PutY();
    EXPECT_EQ(ac->Correct(&s2, &c2), nullptr);
    EXPECT_EQ(s2(0)->PutPointer(0)->PutY(), before);
}

// ---- bins, energies and factors the correction cannot use ------------------------

namespace {

const double kDeg = 3.14159265358979 / 180.0;

// A_s,s of one pair by the exact-exponential midpoint sum on the object's grid.
double ReferenceASS(AbsorptionCorrection& ac, const Geometry& g, double theta, double psi, double Ei, double Ef) {
    CaptureStdout();
    const double ss = ac.GetSampleSctFct(), sa = ac.GetSampleAbsFctCoef();
    GetCapturedStdout();
    return Reference(g, ss + sa / std::sqrt(Ei), ss + sa / std::sqrt(Ef), 0, 0, theta, psi, 0);
}

// A solid sample of one element on the default grid, without any container radii. That is enough
// for the sample factor and the one-spectrum correction, but not for anything that involves the
// container.
std::unique_ptr<AbsorptionCorrection> Absorber(const char* element, double density, double radius) {
    std::unique_ptr<AbsorptionCorrection> ac(new AbsorptionCorrection());
    ac->AddSampleElementInfoWeight(element, 100);
    ac->SetSampleDensity(density);
    ac->SetSampleRLarge(radius);
    return ac;
}

}  // namespace

TEST(AbsorptionCorrect, RefusesAnIncidentEnergyThatIsNotPositive) {
    auto ac = Vanadium({6, 0, 5, 0, 10, 72, 20, 72});
    // Zero and negative values, NaN and infinity each need to be caught; a plain test for being at
    // most zero would let NaN and infinity through. Both spectrum forms must leave intensity,
    // error and Scaling untouched.
    for (double Ei : {-5.0, 0.0, std::nan(""), HUGE_VAL}) {
        ElementContainer one = Pixel(40.0, 0.0, true), two = Pixel(40.0, 0.0, true), cell = Ramp(4, -2.0, 6.0, 3.0);
        const Vec y = one.PutY(), e = one.PutE();
        CaptureStdout();
        EXPECT_EQ(ac->Correct(&one, Ei), nullptr) << Ei;
        EXPECT_EQ(ac->Correct(&two, &cell, Ei), nullptr) << Ei;
        GetCapturedStdout();
        for (ElementContainer* ec : {&one, &two}) {
            EXPECT_EQ(ec->PutY(), y) << Ei;
            EXPECT_EQ(ec->PutE(), e) << Ei;
            EXPECT_EQ(ec->Put("Scaling"), Vec(4, 2.0)) << Ei;
        }
    }
}

TEST(AbsorptionCorrect, BinsWithoutAFactorKeepTheirValuesAndAreMasked) {
    const Geometry g{6, 0, 5, 0, 10, 72, 20, 72};
    auto ac = Vanadium(g);
    // Ei 5 meV over energy transfers -2..8: final energies 6, 4, 2, 0, -2.
    auto pixel = [](double azim) {
        ElementContainer ec = Ramp(5, -2.0, 8.0, 10.0);
        ec.AddToHeader("PixelPolarAngle", Vec{40.0});
        ec.AddToHeader("PixelAzimAngle", Vec{azim});
        ec.Add("Scaling", Vec(5, 2.0));
        Vec e = ec.PutE();
        // A bin is masked by making its error negative, which cannot be done to an error of zero.
        // This bin checks the substitute, a tiny negative error of -1e-32.
        e[4] = 0.0;
        ec.Replace("Error", e);
        ec.SetKeys("Energy", "Intensity", "Error");
        return ec;
    };
    struct Case {
        const char* what;
        double azim;
        int usable;  // bins 0 .. usable-1 have a factor
        bool withCell;
    };
    const Case cases[] = {
        {"final energy 0 and below", 0.0, 3, false},
        {"final energy 0 and below, with container", 0.0, 3, true},
        {"cos psi 0: no neutron leaves", 90.0, 0, false},
    };
    for (const Case& c : cases) {
        ElementContainer ec = pixel(c.azim), cell = Ramp(5, -2.0, 8.0, 1.0);
        const Vec y0 = ec.PutY(), e0 = ec.PutE();
        CaptureStdout();
        ElementContainer* r = c.withCell ? ac->Correct(&ec, &cell, 5.0) : ac->Correct(&ec, 5.0);
        const std::string out = GetCapturedStdout();
        ASSERT_EQ(r, &ec) << c.what;
        // The count covers all bins without a factor: 5 - 3 = 2 when the final energy reaches
        // zero, and all 5 when the neutrons leave along the axis. The call still succeeds and
        // returns the spectrum in both situations.
        EXPECT_EQ(out, "WARNING: " + std::to_string(5 - c.usable) +
                           " bins without a positive final energy or a usable absorption factor were left "
                           "uncorrected and masked.\n")
            << c.what;
        const Vec y = ec.PutY(), e = ec.PutE(), s = ec.Put("Scaling");
        for (int k = 0; k < 5; ++k) {
            EXPECT_TRUE(std::isfinite(y[k]) && std::isfinite(e[k])) << c.what << " bin " << k;
            if (k < c.usable) {
                EXPECT_GT(e[k], 0.0) << c.what << " bin " << k;
                if (!c.withCell) {
                    // The middle of bin k lies at 2k - 1, so the final energies of the usable bins
                    // are 6, 4 and 2 meV.
                    const double A = ReferenceASS(*ac, g, 40.0 * kDeg, 0.0, 5.0, 5.0 - (k * 2.0 - 1.0));
                    EXPECT_NEAR(y[k], y0[k] / A, 1e-4 * y[k]) << c.what << " bin " << k;
                    EXPECT_NEAR(s[k], 2.0 * A, 1e-4 * s[k]) << c.what << " bin " << k;
                }
            } else {
                // A bin without a factor keeps its intensity and Scaling, since dividing by a
                // factor of 0 would give infinity. The error keeps its size and changes only its
                // sign.
                EXPECT_EQ(y[k], y0[k]) << c.what << " bin " << k;
                EXPECT_EQ(e[k], e0[k] == 0.0 ? -1e-32 : -e0[k]) << c.what << " bin " << k;
                EXPECT_EQ(s[k], 2.0) << c.what << " bin " << k;
            }
        }
    }

    // The matrix forms count the masked bins of all their pixels on one line.
    ElementContainerMatrix m = Matrix({"PSD", "PSD"}, 3, 5.0), s = Matrix({"PSD"}, 2, 5.0), c = Matrix({"PSD"}, 2);
    const std::string line =
        " bins without a positive final energy or a usable absorption factor were left uncorrected and masked.\n";
    CaptureStdout();
    ASSERT_EQ(ac->Correct(&m), &m);
    EXPECT_EQ(GetCapturedStdout(), "WARNING: 6" + line) << "bin 3 of each of 6 pixels has a final energy of 0";
    CaptureStdout();
    ASSERT_EQ(ac->Correct(&s, &c), &s);
    EXPECT_EQ(GetCapturedStdout(), "WARNING: 2" + line);
    for (ElementContainerMatrix* mm : {&m, &s})
        for (UInt4 i = 0; i < mm->PutSize(); ++i)
            for (UInt4 j = 0; j < (*mm)(i)->PutSize(); ++j) {
                const Vec y = (*mm)(i)->PutPointer(j)->PutY(), e = (*mm)(i)->PutPointer(j)->PutE();
                EXPECT_EQ(y[3], 13.0) << i << " " << j;
                EXPECT_EQ(e[3], -1.0) << i << " " << j;
                EXPECT_NE(y[0], 10.0) << "bin 0 corrected, " << i << " " << j;
            }
}

TEST(AbsorptionIntegrals, StrongAbsorbersKeepTheFactorTheirGridCarries) {
    // Every exponent of a 5 mm gadolinium cylinder on the default grid is far
    // beyond 10; the factor is what its least attenuated points carry.
    struct Case {
        const char* element;
        double density, radius, Ef;
    };
    const Case cases[] = {
        {"Gd", 7900, 5.0, 25.0},
        {"Gd", 7900, 5.0, 3.0},
        {"Cd", 8650, 5.0, 25.0},
        {"Cd", 8650, 1.0, 10.0},
        {"B", 2340, 2.0, 25.0},
    };
    for (const Case& c : cases) {
        auto ac = Absorber(c.element, c.density, c.radius);
        // The container radii can stay zero because the reference for factor 0 never uses them.
        // The divisions restate the default grid, which Absorber leaves in place.
        const Geometry g{0, 0, c.radius, 0, 10, 72, 20, 72};
        Vec ef = {c.Ef};
        // For gadolinium at 25 meV the attenuation is about 152 per mm. The outermost ring of
        // points lies 0.125 mm below the surface, so each leg costs an exponent of at least 19,
        // and both together at least 38, well past the end of the table at 10.
        const double got = ac->GetASS(90.0 * kDeg, 0.0, 25.0, ef)[0];
        const double want = ReferenceASS(*ac, g, 90.0 * kDeg, 0.0, 25.0, c.Ef);
        // If both results were 0 the comparison below would pass without testing anything, and the
        // expected intensity 100 / want would be infinite.
        ASSERT_GT(want, 0.0) << c.element;
        EXPECT_NEAR(got, want, 1e-4 * want) << c.element << " r " << c.radius << " Ef " << c.Ef;

        // A single bin 1 meV wide, centred on the transfer 25 - Ef, so that its middle gives
        // exactly the final energy of the case. The tiny factor has to be applied here, not
        // treated as unusable and masked.
        ElementContainer ec = Ramp(1, 25.0 - c.Ef - 0.5, 25.0 - c.Ef + 0.5, 100.0);
        ec.AddToHeader("PixelPolarAngle", Vec{90.0});
        ec.AddToHeader("PixelAzimAngle", Vec{0.0});
        ASSERT_EQ(ac->Correct(&ec, 25.0), &ec) << c.element;
        EXPECT_NEAR(ec.PutY()[0], 100.0 / want, 1e-4 * 100.0 / want) << c.element;
    }
}

TEST(AbsorptionIntegrals, CompositionWithoutFactorsIsRefused) {
    // Amounts of 0 mol% sum to a mass of 0: the coefficients are not numbers.
    auto ac = Absorber("V", 6110, 5.0);
    // The first object has an unusable sample and an empty container, the second a good sample and
    // an unusable container. Between them they show that a factor is refused only when a body it
    // depends on has no finite coefficients.
    AbsorptionCorrection zero;
    zero.AddSampleElementInfoMol("V", 0.0);
    zero.SetSampleDensity(6110);
    zero.SetSampleRLarge(5.0);
    zero.SetCellRLarge(6.0);
    AbsorptionCorrection zeroCell;
    zeroCell.AddSampleElementInfoWeight("V", 100);
    zeroCell.SetSampleDensity(6110);
    zeroCell.AddCellElementInfoMol("Al", 0.0);
    zeroCell.SetSampleRLarge(5.0);
    zeroCell.SetCellRLarge(6.0);
    const std::string sampleLine =
        "ERROR: finite factors of the sample are required (a composition with amounts, a finite density).\n";
    const std::string cellLine =
        "ERROR: finite factors of the cell are required (a composition with amounts, a finite density).\n";
    Vec ef = {10.0, 20.0};
    CaptureStdout();
    EXPECT_TRUE(zero.GetASS(1.0, 0.0, 25.0, ef).empty());
    EXPECT_TRUE(zero.GetACSC(1.0, 0.0, 25.0, ef).empty());
    EXPECT_EQ(zero.GetACC(1.0, 0.0, 25.0, ef).size(), 2u) << "the container alone needs no sample factor";
    EXPECT_TRUE(zeroCell.GetASSC(1.0, 0.0, 25.0, ef).empty());
    EXPECT_EQ(zeroCell.GetASS(1.0, 0.0, 25.0, ef).size(), 2u) << "the sample alone needs no container factor";
    std::string out = GetCapturedStdout();
    // The search is for two adjoining copies, one for each refused call, so nothing else may be
    // printed between them.
    EXPECT_NE(out.find(sampleLine + sampleLine), std::string::npos) << out;
    EXPECT_NE(out.find(cellLine), std::string::npos) << out;

    ElementContainer ec = Pixel(40.0, 0.0), cell = Ramp(4, -2.0, 6.0, 3.0);
    const Vec y = ec.PutY();
    ElementContainerMatrix m = Matrix({"PSD", "PSD"}, 3), s = Matrix({"PSD"}, 2), c = Matrix({"PSD"}, 2);
    const ElementContainerMatrix m0 = m;
    CaptureStdout();
    EXPECT_EQ(zero.Correct(&ec, 20.0), nullptr);
    EXPECT_EQ(zeroCell.Correct(&ec, &cell, 20.0), nullptr);
    GetCapturedStdout();
    EXPECT_EQ(ec.PutY(), y);
    CaptureStdout();
    EXPECT_EQ(zero.Correct(&m), nullptr);
    // The coefficients are checked once for the whole matrix, ahead of the parallel work, so six
    // pixels give a single line and none of them is altered.
    EXPECT_EQ(GetCapturedStdout(), sampleLine) << "reported once, before any pixel";
    EXPECT_EQ(m(1)->PutPointer(2)->PutY(), m0(1)->PutPointer(2)->PutY());
    CaptureStdout();
    EXPECT_EQ(zeroCell.Correct(&s, &c), nullptr);
    EXPECT_EQ(GetCapturedStdout(), cellLine);
    EXPECT_EQ(s(0)->PutPointer(0)->PutY(), m0(0)->PutPointer(0)->PutY());
}

// A bin masked in the sample or in the container comes out masked: corrected
// like the others, with the propagated error negative.
TEST(AbsorptionCorrect, SampleAndContainerKeepMasks) {
    auto ac = Vanadium({6, 0, 5, 0, 10, 72, 20, 72});
    ElementContainer s = Pixel(60.0, 0.0), c = Ramp(4, -2.0, 6.0, 3.0);
    Vec es = s.PutE(), ec = c.PutE();
    es[1] = -es[1];  // masked sample bin
    ec[2] = -ec[2];  // masked container bin
    s.Replace("Error", es);
    c.Replace("Error", ec);
    s.SetKeys("Energy", "Intensity", "Error");
    c.SetKeys("Energy", "Intensity", "Error");
    const Vec ys = s.PutY(), yc = c.PutY(), x = s.PutX();
    Vec ef(4), ei(4, 20.0);
    for (int k = 0; k < 4; ++k) ef[k] = 20.0 - (x[k] + x[k + 1]) / 2;
    const double th = 60.0 / 180 * 3.14159265358979;
    const Vec Assc = ac->GetAS(th, 0, ei, ef, true), Acc = ac->GetAC(th, 0, ei, ef, false),
              Acsc = ac->GetAC(th, 0, ei, ef, true);
    ASSERT_EQ(ac->Correct(&s, &c, 20.0), &s);
    // One masked partner is enough to mask the result: bin 1 is masked in the sample and bin 2 in
    // the container, and both come out negative.
    const double sign[4] = {1.0, -1.0, -1.0, 1.0};
    for (int k = 0; k < 4; ++k) {
        const double f = Acsc[k] / (Assc[k] * Acc[k]);
        EXPECT_NEAR(s.PutY()[k], ys[k] / Assc[k] - yc[k] * f, 1e-12) << k;
        // Squaring in the quadrature sum loses the signs of both errors, so the mask has to be put
        // back on the result afterwards. The intensity check above shows that masked bins are
        // still corrected like the others.
        EXPECT_NEAR(s.PutE()[k], sign[k] * std::hypot(es[k] / Assc[k], ec[k] * f), 1e-12) << k;
    }

    // The one-spectrum form keeps the sign by itself.
    ElementContainer one = Pixel(60.0, 0.0);
    Vec e1 = one.PutE();
    e1[0] = -e1[0];
    one.Replace("Error", e1);
    one.SetKeys("Energy", "Intensity", "Error");
    ASSERT_EQ(ac->Correct(&one, 20.0), &one);
    EXPECT_LT(one.PutE()[0], 0.0);
    EXPECT_GT(one.PutE()[1], 0.0);
}
