// Chemical formulas: parsing, molecular weight, mean cross section, density.
#include "facility/efficiency/YxaScatAbsoBodyManager.hh"
#include "facility/efficiency/tests/EfficiencyTestSupport.hh"

#include <cmath>

using kolta_test::Captured;
using namespace yxa_eff_test;

namespace {

// Checks the formula methods of YxaScatAbsoBodyManager, from splitting a formula into atoms to the
// weight, mean cross section and number density computed for it. Parts holds atom and count pairs
// in formula order, and the comparisons depend on that order. A manager reads its database when it
// is built, so the last test clears KOLTA_PATH before making one.
typedef std::vector<std::pair<std::string, Double>> Parts;

class FormulaToolsTest : public EfficiencyTest {
protected:
    std::unique_ptr<YxaScatAbsoBodyManager> Manager() {
        std::unique_ptr<YxaScatAbsoBodyManager> m;
        Captured([&] { m.reset(new YxaScatAbsoBodyManager()); });
        return m;
    }
};

TEST_F(FormulaToolsTest, TransformCases) {
    auto m = Manager();
    struct Case {
        const char* form;
        bool ok;
        Parts parts;
        // An empty message means that the output must not contain the word "ignore" at all.
        const char* message;
    } cases[] = {
        {"Al2-O3", true, {{"Al", 2}, {"O", 3}}, ""},
        {"10B4-C", true, {{"10B", 4}, {"C", 1}}, ""},
        {"H2O", true, {{"H", 2}}, "_Transform (H2O) : ignore a charactor (O)"},
        {"Al--O", true, {{"Al", 1}, {"O", 1}}, ""},
        {"Al2-3", false, {{"Al", 2}}, "_Transform (Al2-3) : ignore an group (3)"},
        {"O2.5", true, {{"O", 25}}, "_Transform (O2.5) : ignore a charactor (.)"},
        {" Fe - Ni3 \n", true, {{"Fe", 1}, {"Ni", 3}}, ""},
    };
    for (const Case& c : cases) {
        // Parts is made anew for each case, so pairs from one formula cannot reach the next
        // comparison.
        Parts parts;
        bool ok = false;
        const std::string out = Captured([&] { ok = m->_Transform(c.form, parts); });
        // A group without an atom, as in Al2-3, makes the result false, yet the pairs read before
        // it stay in the list. Ignored characters only give a message: O2.5 loses its point and
        // reads as 25.
        EXPECT_EQ(ok, c.ok) << c.form;
        EXPECT_EQ(parts, c.parts) << c.form;
        if (*c.message) {
            EXPECT_NE(out.find(std::string("YxaScatAbsoBodyManager::") + c.message), std::string::npos) << c.form << out;
        } else {
            EXPECT_EQ(out.find("ignore"), std::string::npos) << c.form << out;
        }
    }
    const std::string out = Captured([&] {
        Parts p;
        m->_Transform("10B4", p);
    });
    EXPECT_NE(out.find("iso_nu = 10\natom   = B\nnums   = 4\n"), std::string::npos) << out;
}

TEST_F(FormulaToolsTest, WeightsCrossSectionsAndDensity) {
    auto m = Manager();
    Double al2o3 = 0;
    Captured([&] { al2o3 = m->GetMolecularWeight("Al2-O3"); });
    EXPECT_NEAR(al2o3, 2 * 26.981538 + 3 * 15.9994, 1e-9);
    Double ave = 0;
    Captured([&] { ave = m->GetTotalXsectAve("Al2-O3"); });
    // The mean is per atom, not per formula unit: (3.006 + 12.696) / 5 = 3.1404 barn.
    EXPECT_NEAR(ave, (2 * 1.503 + 3 * 4.232) / 5.0, 1e-12);
    Double n = 0;
    Captured([&] { n = m->GetNumberDensity("Al2-O3", 3.98); });
    // This counts formula units, not atoms: 3.98 / 101.96 * 6.022e23 is about 2.35e22.
    EXPECT_NEAR(n, 3.98 / al2o3 * 6.022140857e23, 1e9);
    Captured([&] { EXPECT_EQ(m->GetMolecularWeight("Al2-3"), 0.0); });
    Captured([&] { EXPECT_EQ(m->GetNumberDensity("Al2-3", 3.0), 0.0); });
    // No atom of the formula in the database: 0 / 0.
    Captured([&] { EXPECT_TRUE(std::isnan(m->GetTotalXsectAve("Qq2"))); });

    std::vector<Double> info;
    const std::string out = Captured([&] { EXPECT_TRUE(m->_GetAtomInfo("10B", info)); });
    // The checks below index into the vector: 0 is the weight, 4 the absorption cross section and
    // 5 its reference velocity.
    ASSERT_EQ(info.size(), 6u);
    EXPECT_NEAR(info[0], 10.012937, 1e-9);
    EXPECT_EQ(info[4], 3835.0);
    EXPECT_EQ(info[5], 2200.0);
    EXPECT_NE(out.find("Atom Name = 10B\nMolWeight = 10.0129\n"), std::string::npos) << out;
    Captured([&] { EXPECT_FALSE(m->_GetAtomInfo("Qq", info)); });
}

TEST_F(FormulaToolsTest, WithoutDatabaseEveryAtomCountsAsZero) {
    kolta->Set(NULL);
    auto m = Manager();
    Captured([&] {
        EXPECT_EQ(m->GetMolecularWeight("Al2-O3"), 0.0);
        // With no database the mean is 0, whereas an unknown atom in a loaded database gives NaN.
        EXPECT_EQ(m->GetTotalXsectAve("Al2-O3"), 0.0);
    });
}

}  // namespace
