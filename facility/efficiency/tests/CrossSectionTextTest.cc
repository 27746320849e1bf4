// The text database, the wall and body description and the velocity rule.
#include "facility/efficiency/TulvScatAbsoBodyManagerYXA.hh"
#include "facility/efficiency/tests/EfficiencyTestSupport.hh"
#include "facility/YxaPhysicalConstants.hh"

#include <cmath>

using kolta_test::Captured;
using namespace yxa_eff_test;

namespace {

// Fields are name, atomic weight, reference velocity in m/s, then coherent, incoherent, total
// scattering and absorption cross sections in barn; the tests expect them back times 1e-28, in
// m^2. The heading and the blank line check that lookups pass over lines without data. 10B stands
// before B on purpose: a search that matched part of a name would answer B with 3835 instead of
// 767. The X atoms share one set of cross sections and differ in weight, so weight arithmetic can
// be checked apart from cross-section averaging.
const char* kSmallDb =
    "# a heading line\n"
    "\n"
    "10B  10.0  2200  0.144  3.0  3.1  3835\n"
    "B    10.8  2200  3.54   1.7  5.24 767\n"
    "X2   2.0   1000  1.0    2.0  3.0  4.0\n"
    "X6   6.0   1000  1.0    2.0  3.0  4.0\n"
    "X10  10.0  1000  1.0    2.0  3.0  4.0\n"
    "X40  40.0  1000  1.0    2.0  3.0  4.0\n";

// Each test gets its own manager over a small database written under the fixture's directory, so
// expected numbers can be worked out by hand from kSmallDb. The exceptions are the tests of the
// default search and of the shipped database, which build their managers themselves.
class CrossSectionTextTest : public EfficiencyTest {
protected:
    // The database has to be on disk before the constructor runs, because the constructor looks
    // for the file. Construction happens inside Captured to collect the messages it prints.
    std::unique_ptr<TulvScatAbsoBodyManagerYXA> Manager() {
        WriteText(Path("db.dat"), kSmallDb);
        std::unique_ptr<TulvScatAbsoBodyManagerYXA> m;
        Captured([&] { m.reset(new TulvScatAbsoBodyManagerYXA(Path("db.dat"))); });
        return m;
    }
};

TEST_F(CrossSectionTextTest, DefaultConstructorFindsTheDatabaseThroughKoltaPath) {
    std::unique_ptr<TulvScatAbsoBodyManagerYXA> m;
    const std::string out = Captured([&] { m.reset(new TulvScatAbsoBodyManagerYXA()); });
    EXPECT_EQ(m->atomic_datapath, NistText());
    EXPECT_TRUE(m->isReady());
    EXPECT_NE(out.find("found atomic data file = " + NistText()), std::string::npos) << out;
    // -1 marks a factor as not set; a new manager starts with all three in that state.
    EXPECT_EQ(m->GetCohCSF(), -1.0);
    EXPECT_EQ(m->GetIncCSF(), -1.0);
    EXPECT_EQ(m->GetAbsCSF(), -1.0);
}

TEST_F(CrossSectionTextTest, SearchFallsBackToHomeThenGivesUp) {
    kolta->Set(Path("nowhere").c_str());
    std::unique_ptr<TulvScatAbsoBodyManagerYXA> m;
    std::string out = Captured([&] { m.reset(new TulvScatAbsoBodyManagerYXA()); });
    EXPECT_NE(out.find("WARNING : TulvScatAbsoBodyManagerYXA constructer >> not found (" + Path("nowhere") +
                       "/share/Kolta/YXA/database/all_nist_data.dat) "),
              std::string::npos)
        << out;
    // A failed search does not throw: the object exists, but with an empty path and not ready, so
    // callers have to ask isReady().
    EXPECT_FALSE(m->isReady());
    EXPECT_EQ(m->atomic_datapath, "");

    // The fallback directory is made only now, since the constructor above had to fail first.
    // SetDataBaseFile then returns true although the named file is missing: success means that
    // some database was found, and atomic_datapath tells which one.
    std::filesystem::create_directories(Path("ana/setup/database"));
    WriteText(Path("ana/setup/database/all_nist_data.dat"), kSmallDb);
    EXPECT_TRUE(m->SetDataBaseFile(Path("missing.dat")));
    EXPECT_EQ(m->atomic_datapath, Path("ana/setup/database/all_nist_data.dat"));
}

TEST_F(CrossSectionTextTest, VelocityRuleScalesAbsorptionOnly) {
    auto m = Manager();
    // Names are whole first fields: B is not 10B.
    EXPECT_DOUBLE_EQ(m->GetAtomSigmaFromVelocityRule("B", 'a', 2200.0), 767.0 * 1e-28);
    EXPECT_DOUBLE_EQ(m->GetAtomSigmaFromVelocityRule("10B", 'a', 2200.0), 3835.0 * 1e-28);
    // Absorption goes as reference velocity over velocity: 2200 / 1100 doubles 3835 b. The
    // scattering kinds below keep their table values at the same velocity.
    EXPECT_DOUBLE_EQ(m->GetAtomSigmaFromVelocityRule("10B", 'a', 1100.0), 2.0 * 3835.0 * 1e-28);
    EXPECT_DOUBLE_EQ(m->GetAtomSigmaFromVelocityRule("10B", 's', 1100.0), 3.1e-28);
    EXPECT_DOUBLE_EQ(m->GetAtomSigmaFromVelocityRule("10B", 'c', 1100.0), 0.144e-28);
    EXPECT_DOUBLE_EQ(m->GetAtomSigmaFromVelocityRule("10B", 'i', 1100.0), 3.0e-28);
    // The rows a lookup puts in dataCS are gone when it returns, so repeated calls do not pile up.
    EXPECT_TRUE(m->dataCS.empty());
}

TEST_F(CrossSectionTextTest, TotalUsesTheFactorsOnlyWhenAllAreSet) {
    auto m = Manager();
    // coh 1, inc 2, scatt 3, abs 4 at the reference velocity 1000.
    EXPECT_DOUBLE_EQ(m->GetAtomSigmaFromVelocityRule("X2", 't', 1000.0), 7.0e-28);
    m->SetSigmaCoefficient(0.5, 1.0, 2.0);
    // With all factors set the total is 0.5 * 1 + 1 * 2 + 2 * 4 = 10.5 b, built from the coherent
    // and incoherent parts. Without them it is scattering plus absorption, 3 + 4 = 7 b.
    EXPECT_DOUBLE_EQ(m->GetAtomSigmaFromVelocityRule("X2", 't', 1000.0), 10.5e-28);
    // One unset factor is enough to drop the other two as well, giving 7 b again.
    m->SetSigmaCoefficient(0.5, -1.0, 2.0);
    EXPECT_DOUBLE_EQ(m->GetAtomSigmaFromVelocityRule("X2", 't', 1000.0), 7.0e-28);
}

TEST_F(CrossSectionTextTest, FailuresGiveZeroAndNeverEndTheProcess) {
    auto m = Manager();
    ::testing::internal::CaptureStderr();
    const Double unknownKind = m->GetAtomSigmaFromVelocityRule("X2", 'x', 1000.0);
    const Double unknownAtom = m->GetAtomSigmaFromVelocityRule("Zz", 'a', 1000.0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(unknownKind, 0.0);
    EXPECT_EQ(unknownAtom, 0.0);
    EXPECT_NE(err.find("cannot find Zz_a in database " + Path("db.dat")), std::string::npos) << err;
    // The message speaks of an exit, yet the call returns 0, so a caller sees the failure only as
    // a zero cross section.
    EXPECT_NE(err.find("error exit"), std::string::npos);

    std::string out = Captured([&] { EXPECT_EQ(m->GetAtomicWeight("Zz"), 0.0); });
    EXPECT_NE(out.find("Error TulvScatAbsoBodyManagerYXA::GetAtomicWeight: atomname=Zz"), std::string::npos);

    // Called alone, without the lookup that makes the row.
    m->DeleteXsDataObject();
    m->SetSigmaDataNIST(1000.0, "X2", "X2_s");
    // The row holds the reference velocity and the value still in barn; the factor 1e-28 is not
    // applied at this stage.
    ASSERT_EQ(m->dataCS.size(), 1u);
    EXPECT_DOUBLE_EQ(m->dataCS[0][0], 1000.0);
    EXPECT_DOUBLE_EQ(m->dataCS[0][1], 3.0);

    m->SetAtomicDataFile(Path("gone.dat"));
    ::testing::internal::CaptureStderr();
    // The file is opened at lookup time: the error appears here, after the capture began, and not
    // when the path was set.
    EXPECT_EQ(m->GetAtomSigmaFromVelocityRule("X2", 'a', 1000.0), 0.0);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("can't open file: " + Path("gone.dat")), std::string::npos);
}

TEST_F(CrossSectionTextTest, DescriptionFileGivesRatiosAndEffectiveWeight) {
    auto m = Manager();
    WriteText(Path("desc.txt"),
              "// body\n"
              "atom = X2, n = 1\n"
              "atom = X6, n = 3\n"
              "form = column\n"
              "gas_pressure = 10\n"
              "//\n"
              "// wall\n"
              "atom = X10, wt% = 50\n"
              "atom = X40, wt% = 50\n"
              "form = cylinder\n"
              "r_large = 12.7\n"
              "r_small = 12.4\n"
              "ratio_T = 0.5\n"
              "weight_per_volume = 2700\n"
              "//\n");
    ScatAbsoInfo wall, body;
    wall.initialize();
    body.initialize();
    m->SetInfoData(Path("desc.txt"), &wall, &body);
    ASSERT_EQ(body.atomname, (std::vector<std::string>{"X2", "X6"}));
    // Atom counts become fractions, 1/4 and 3/4, and the effective weight is 0.25 * 2 + 0.75 * 6 =
    // 5.
    EXPECT_DOUBLE_EQ(body.atomDensityRatio[0], 0.25);
    EXPECT_DOUBLE_EQ(body.atomDensityRatio[1], 0.75);
    EXPECT_DOUBLE_EQ(body.effectiveAtomicWeight, 5.0);
    EXPECT_EQ(body.form, column);
    EXPECT_DOUBLE_EQ(body.gasPressure, 10.0);
    ASSERT_EQ(wall.atomname.size(), 2u);
    // Weight percents are divided by atomic weight before normalising: 50/10 = 5 and 50/40 = 1.25
    // give 0.8 and 0.2, hence 0.8 * 10 + 0.2 * 40 = 16.
    EXPECT_DOUBLE_EQ(wall.atomDensityRatio[0], 0.8);
    EXPECT_DOUBLE_EQ(wall.atomDensityRatio[1], 0.2);
    EXPECT_DOUBLE_EQ(wall.effectiveAtomicWeight, 16.0);
    EXPECT_EQ(wall.form, cylinder);
    // Radii are written in mm and stored in m.
    EXPECT_DOUBLE_EQ(wall.rl, 0.0127);
    EXPECT_DOUBLE_EQ(wall.rs, 0.0124);
    EXPECT_DOUBLE_EQ(wall.ratioT, 0.5);
    EXPECT_DOUBLE_EQ(wall.weightPerVolume, 2700.0);

    // Both bodies at once through the velocity rule: abs 4 b at 1000 m/s.
    const Double energy = 0.5 * YXA_MASS_NEUTRON * 500.0 * 500.0;
    Double ba = 0, wa = 0, ws = 0;
    m->GetSigmaFromVelocityRule(&wall, &body, energy, &ba, &wa, &ws);
    EXPECT_NEAR(ba, 8.0e-28, 1e-40);
    EXPECT_NEAR(wa, 8.0e-28, 1e-40);
    EXPECT_NEAR(ws, 3.0e-28, 1e-40);
    EXPECT_NEAR(m->ReturnSigmaFromVelocityRule(&body, energy, 'c'), 1.0e-28, 1e-40);
}

TEST_F(CrossSectionTextTest, DescriptionFileEdgeCases) {
    auto m = Manager();
    // No body section: the body's weight is 0 / 0; a bad form is reported.
    WriteText(Path("wall.txt"), "// wall\natom = X2, n = 1\nform = sphere\n");
    ScatAbsoInfo wall, body;
    wall.initialize();
    body.initialize();
    std::string out = Captured([&] { m->SetInfoData(Path("wall.txt"), &wall, &body); });
    EXPECT_NE(out.find("wrong wall body type :: sphere"), std::string::npos) << out;
    EXPECT_EQ(wall.form, undefined);
    EXPECT_TRUE(body.atomname.empty());
    EXPECT_TRUE(std::isnan(body.effectiveAtomicWeight));

    // A missing file leaves the records alone.
    ScatAbsoInfo w2;
    w2.initialize();
    w2.rl = 1.0;
    ::testing::internal::CaptureStderr();
    m->SetInfoData(Path("none.txt"), &w2, &body);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("could not open file: " + Path("none.txt")),
              std::string::npos);
    EXPECT_EQ(w2.rl, 1.0);
}

TEST_F(CrossSectionTextTest, CoherentFactorTableFromAnArray) {
    auto m = Manager();
    ElementContainerArray arr;
    const Double sums[3] = {1.0, 1.0, 2.0};
    for (int i = 0; i < 3; ++i) {
        ElementContainer ec;
        ec.Add("x", std::vector<Double>{0.0, 1.0, 2.0}, "");
        // Three edges bound two bins, and each bin holds half, so spectrum i adds up to sums[i].
        ec.Add("y", std::vector<Double>{sums[i] / 2.0, sums[i] / 2.0}, "");
        ec.Add("e", std::vector<Double>{0.0, 0.0}, "");
        ec.SetKeys("x", "y", "e");
        arr.Add(ec);
    }
    m->SetSigmaCoefficient(arr, 0.3, 0.7);
    // Without an "XRANGE" header the Q of a spectrum is its index in the array.
    EXPECT_EQ(m->GetQDepCohCSFq(), (std::vector<Double>{0.0, 1.0, 2.0}));
    const std::vector<Double> f = m->GetQDepCohCSF();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_DOUBLE_EQ(f[0], 0.0);
    EXPECT_DOUBLE_EQ(f[1], 0.25);
    EXPECT_DOUBLE_EQ(f[2], 1.0);
    EXPECT_EQ(m->GetCohCSF(), -1.0);
    // Loading the table leaves the coherent factor at -1; it is ready only once
    // SetQForSigmaCoefficient has picked a Q.
    EXPECT_FALSE(m->SigmaCoefficientIsReady());
    // Halfway between 0.25 and 1 lies 0.625; likewise Q = 0.5 gives 0.125 below.
    EXPECT_DOUBLE_EQ(m->GetQDepCohCSF(1.5), 0.625);
    m->SetQForSigmaCoefficient(0.5);
    EXPECT_DOUBLE_EQ(m->GetCohCSF(), 0.125);
    EXPECT_TRUE(m->SigmaCoefficientIsReady());
    // Outside the table the interpolation has no value (and never aborts).
    EXPECT_TRUE(std::isnan(m->GetQDepCohCSF(2.5)));

    // "XRANGE" gives the Q of a spectrum; zero sums give zero factors.
    ElementContainerArray zero;
    for (int i = 0; i < 2; ++i) {
        ElementContainer ec;
        ec.Add("x", std::vector<Double>{0.0, 1.0}, "");
        ec.Add("y", std::vector<Double>{0.0}, "");
        ec.Add("e", std::vector<Double>{0.0}, "");
        ec.SetKeys("x", "y", "e");
        ec.PutHeaderPointer()->Add("XRANGE", std::vector<Double>{1.0 + i, 2.0 + i});
        zero.Add(ec);
    }
    m->SetSigmaCoefficient(zero, 0.3, 0.7);
    // Q is the middle of each range: (1 + 2) / 2 and (2 + 3) / 2.
    EXPECT_EQ(m->GetQDepCohCSFq(), (std::vector<Double>{1.5, 2.5}));
    EXPECT_EQ(m->GetQDepCohCSF(), (std::vector<Double>{0.0, 0.0}));
}

// At 1.5 the result is 10 + 0.5 * 30 = 25, and both end points belong to the range. Empty input
// gives 0, while other unusable input gives NaN. The whole table is judged, not just the interval
// in use: "not rising" and "short y" fail although 0.5 lies between two good points.
TEST_F(CrossSectionTextTest, LinearInterpolationCases) {
    auto m = Manager();
    struct Case {
        const char* name;
        std::vector<Double> x, y;
        Double q, expected;
    } cases[] = {
        {"inside", {0, 1, 2}, {0, 10, 40}, 1.5, 25.0},
        {"first point", {0, 1, 2}, {0, 10, 40}, 0.0, 0.0},
        {"last point", {0, 1, 2}, {0, 10, 40}, 2.0, 40.0},
        {"empty", {}, {}, 1.0, 0.0},
        {"below", {0, 1, 2}, {0, 10, 40}, -0.1, NAN},
        {"one point", {1}, {5}, 1.0, NAN},
        {"not rising", {0, 1, 1}, {0, 10, 40}, 0.5, NAN},
        {"short y", {0, 1, 2}, {0, 10}, 0.5, NAN},
    };
    for (const Case& c : cases) {
        const Double v = m->LinearInterpolation(c.x, c.y, c.q);
        // NaN compares unequal even to itself, so these cases need their own check.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(v)) << c.name;
        } else {
            EXPECT_DOUBLE_EQ(v, c.expected) << c.name;
        }
    }
}

TEST_F(CrossSectionTextTest, ShippedTextDatabaseHoldsTubeMaterials) {
    std::unique_ptr<TulvScatAbsoBodyManagerYXA> m;
    Captured([&] { m.reset(new TulvScatAbsoBodyManagerYXA(NistText())); });
    for (const char* atom : {"3He", "Ar", "C", "F", "Al", "Fe", "Cr", "Ni", "Cu", "Mn", "Si", "Mo", "10B"}) {
        EXPECT_GT(m->GetAtomicWeight(atom), 0.0) << atom;
        EXPECT_GT(m->GetAtomSigmaFromVelocityRule(atom, 't', 2200.0), 0.0) << atom;
    }
    // The tolerance of 1e-30 m^2 is 0.01 b on 5333 b.
    EXPECT_NEAR(m->GetAtomSigmaFromVelocityRule("3He", 'a', 2200.0), 5333e-28, 1e-30);
}

}  // namespace
