// Wavelength factors by bank: names, curve files, straight lines, clearing.
#include "smallangle/corrections/LambdaDependCorrection.hh"
#include "smallangle/corrections/tests/SasTestMatrix.hh"
#include "reduction/conversion/tests/ConversionTestSupport.hh"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

using namespace sas_test;

namespace {

TEST(LambdaDependCorrection, BankNames) {
    LambdaDependCorrection c;
    const std::vector<std::string> names = c.PutPresetBankName();
    // A name's position in this list is the BANKID it stands for, so unused ids hold an empty name
    // to keep the later ones in place.
    ASSERT_EQ(names.size(), 20u);
    EXPECT_EQ(names[2], "SMBL16");
    EXPECT_EQ(names[15], "SCC");
    EXPECT_EQ(names[9], "");
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {{"sd", true}, {"ALL", true}, {"all", true}, {"SM", true}, {"", true}, {"XX", false}, {"SMBL", false}};
    // Matching ignores case, and the group names ALL and SM pass as well as single banks. The
    // prefix SMBL does not pass, so names are compared whole. The empty name is accepted.
    for (const Case& k : cases) EXPECT_EQ(c.CheckBankName(k.name), k.ok) << k.name;
}

TEST(LambdaDependCorrection, CurveRules) {
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        // Expected points as x and y in turn, so "1,2" and "3,4" become 1, 2, 3, 4. It is left
        // empty for refused curves.
        std::vector<Double> flat;
    } cases[] = {
        {"plain", "1,2\n3,4\n", true, {1, 2, 3, 4}},
        {"last line without newline counts", "1,2\n3,4", true, {1, 2, 3, 4}},
        {"blank lines skipped", "1,2\n\n  \n3,4\n", true, {1, 2, 3, 4}},
        {"comments skipped", "#x,y\n1,2\n3,4\n", true, {1, 2, 3, 4}},
        {"no comma gives x and y", "1\n3\n", true, {1, 1, 3, 3}},
        {"one point", "1,2\n", false, {}},
        {"x not rising", "1,2\n1,3\n", false, {}},
        {"x falling", "3,2\n1,3\n", false, {}},
    };
    // ReadCurve takes any input stream, which lets the rules be tested without files. Equal x
    // values have to be refused because the slope between two such points would divide by zero.
    for (const Case& k : cases) {
        std::istringstream in(k.text);
        std::vector<Double> flat;
        std::string reason;
        EXPECT_EQ(LambdaDependCorrection::ReadCurve(in, flat, reason), k.ok) << k.name;
        // The points are compared on success alone. What flat holds after a refusal is not part of
        // the contract.
        if (k.ok) { EXPECT_EQ(flat, k.flat) << k.name; }
    }
}

class LambdaDependFileTest : public velkaris_conversion_test::RunTreeTest {
protected:
    // Returns the full path for the setters. The stream is a local object, so it is flushed and
    // closed on return, before the code under test opens the file.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string p = root + "/" + name;
        std::ofstream f(p);
        f << text;
        return p;
    }
};

TEST_F(LambdaDependFileTest, CurveAndLineFactorsByBank) {
    // Banks 0 (SD), 1 (SU), 2 (SMBL16), 3 (SMBL14).
    std::unique_ptr<ElementContainerMatrix> m(
        MakeMatrix(4, 2, {0.5, 1.0, 2.5, 4.0, 5.0}, [](UInt4, UInt4, size_t) { return 12.0; },
                   [](UInt4, UInt4, size_t) { return 6.0; }));
    LambdaDependCorrection c(m.get());
    // Points (1, 2), (2, 4), (4, 1): below 1 and above 4 the end lines go on.
    ASSERT_TRUE(c.SetCurveTextDep("sd", Write("curve.txt", "1,2\n2,4\n4,1\n")));
    // SM is spread over the SMBL banks, here banks 2 and 3, and the blank after the comma is
    // accepted.
    ASSERT_TRUE(c.SetSingleLineDep("SM", "1.0, 0.5"));
    EXPECT_EQ(c.PutParams("SMBL14").first, "SINGLELINE");
    EXPECT_EQ(c.PutParams("SM").first, "") << "SM is no entry of its own";
    ASSERT_TRUE(c.Execute());
    // Below 1 the first line goes on with slope 2, so 0.5 gives 2 - 1 = 1. From 2 to 4 the slope
    // is -1.5, so 2.5 gives 4 - 0.75 = 3.25. Going on to 5 gives 1 - 1.5 = -0.5, which is checked
    // apart from these four.
    const Double curve[] = {1.0, 2.0, 3.25, 1.0};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(Y(m.get(), 0, 1)[k], 12.0 / curve[k], 1e-12) << k;
        EXPECT_NEAR(E(m.get(), 0, 1)[k], 6.0 / curve[k], 1e-12) << k;
    }
    EXPECT_EQ(Y(m.get(), 0, 1)[4], 12.0) << "the curve's -0.5 at 5 A is no factor: kept";
    EXPECT_EQ(E(m.get(), 0, 1)[4], -6.0) << "and masked";
    // A bank without a setting is left as it is, and its bins are not masked.
    EXPECT_EQ(Y(m.get(), 1, 0), std::vector<Double>(5, 12.0)) << "SU has no setting";
    const Double lamb[] = {0.5, 1.0, 2.5, 4.0, 5.0};
    // For the line A + B * lambda with A = 1 and B = 0.5, the bin at 0.5 has the factor 1.25 and
    // becomes 9.6.
    for (UInt4 a = 2; a < 4; ++a)
        for (size_t k = 0; k < 5; ++k) EXPECT_NEAR(Y(m.get(), a, 0)[k], 12.0 / (1.0 + 0.5 * lamb[k]), 1e-12);
}

TEST_F(LambdaDependFileTest, ZeroFactorsAndOddBankIdsLeaveData) {
    std::unique_ptr<ElementContainerMatrix> m(
        MakeMatrix(2, 1, {1.0, 2.0}, [](UInt4, UInt4, size_t) { return 3.0; },
                   [](UInt4, UInt4, size_t) { return 1.0; }));
    // The bank is looked up through this header entry, not through the array's position. An id of
    // 25 lies past the 20 names, so it must be skipped rather than used as an index.
    m->PutPointer(1)->PutHeaderPointer()->OverWrite("BANKID", static_cast<Int4>(25));
    LambdaDependCorrection c(m.get());
    // The factor is lambda - 1, which is 0 in the first bin and 1 in the second.
    ASSERT_TRUE(c.SetSingleLineDep("ALL", "-1,1"));
    ASSERT_TRUE(c.Execute());
    EXPECT_EQ(Y(m.get(), 0, 0), (std::vector<Double>{3.0, 3.0})) << "factor 0 at lambda 1, then 1";
    EXPECT_EQ(E(m.get(), 0, 0), (std::vector<Double>{-1.0, 1.0})) << "the bin of factor 0 is masked";
    EXPECT_EQ(Y(m.get(), 1, 0), (std::vector<Double>{3.0, 3.0})) << "BANKID 25 is outside the table";
    EXPECT_EQ(E(m.get(), 1, 0), (std::vector<Double>{1.0, 1.0}));
    // Both points are 0, so the factor is 0 across the curve. Dividing would give infinities,
    // while the expected values stay at 3.
    ASSERT_TRUE(c.SetCurveTextDep("SD", Write("zero.txt", "1,0\n2,0\n")));
    ASSERT_TRUE(c.Execute());
    EXPECT_EQ(Y(m.get(), 0, 0), (std::vector<Double>{3.0, 3.0}));
}

TEST_F(LambdaDependFileTest, FactorsNotAboveZeroMaskTheirBins) {
    // 1 - 0.25 lambda at 2, 4 and 6 A: 0.5 divides, 0 and -0.5 keep the bin
    // (no sign flip) with a negative error; a zero bin is masked too.
    std::unique_ptr<ElementContainerMatrix> m(
        MakeMatrix(1, 1, {2.0, 4.0, 6.0, 8.0}, [](UInt4, UInt4, size_t k) { return k == 3 ? 0.0 : 20.0; },
                   [](UInt4, UInt4, size_t k) { return k == 3 ? 0.0 : 2.0; }));
    LambdaDependCorrection c(m.get());
    // At 8 A this line gives -1, so the empty fourth bin has a factor below zero too.
    ASSERT_TRUE(c.SetSingleLineDep("SD", "1,-0.25"));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(c.Execute());
    const std::string out = testing::internal::GetCapturedStdout();
    // The first bin is 20 / 0.5 = 40 and its error 2 / 0.5 = 4. The next two keep 20 and have just
    // the sign of their error turned.
    EXPECT_EQ(Y(m.get(), 0, 0), (std::vector<Double>{40.0, 20.0, 20.0, 0.0}));
    const std::vector<Double> e = E(m.get(), 0, 0);
    EXPECT_EQ(std::vector<Double>(e.begin(), e.begin() + 3), (std::vector<Double>{4.0, -2.0, -2.0}));
    // This bin starts with an error of 0, and the test asks for a negative value without fixing
    // its size.
    EXPECT_LT(e[3], 0.0);
    // The count of 3 includes the empty bin, so masking goes by the factor and not by the
    // intensity.
    EXPECT_NE(out.find("3 bins whose factor is not above 0 are kept undivided and masked"), std::string::npos) << out;
}

TEST_F(LambdaDependFileTest, RefusalsKeepTheOldSetting) {
    LambdaDependCorrection c;
    // Settings can be stored and read back before a matrix is given. This one is what the refused
    // calls below must not disturb.
    ASSERT_TRUE(c.SetSingleLineDep("MD", "2,0"));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(c.SetCurveTextDep("MD", Write("bad.txt", "1,2\n")));
    EXPECT_FALSE(c.SetCurveTextDep("MD", root + "/none.txt"));
    // Both the bank and the file are wrong here, and the message about the bank name is expected.
    EXPECT_FALSE(c.SetCurveTextDep("QQ", root + "/none.txt"));
    EXPECT_FALSE(c.SetSingleLineDep("MD", "1,2,3"));
    // MU is a known bank with nothing stored and QQ is no bank at all, so the two calls print
    // different messages.
    c.ClearParams("MU");
    c.ClearParams("QQ");
    const std::string out = testing::internal::GetCapturedStdout();
    // The first setting has survived four refused setters, which shows that input is checked
    // before the old entry is replaced. The lookup ignores case as the setters do.
    EXPECT_EQ(c.PutParams("md"), std::make_pair(std::string("SINGLELINE"), std::vector<Double>{2.0, 0.0}));
    for (const char* msg :
         {"LambdaDependCorrection::SetCurveTextDep >>> Failed to open such a filepath = ",
          "LambdaDependCorrection::SetCurveTextDep >>> invalid bank name",
          "LambdaDependCorrection::SetSingleLineDep >>> invalid parameter [<A>,<B>] for A+B*(Lambda)",
          "LambdaDependCorrection::ClearParams >>> Not found such a bank name MU",
          "LambdaDependCorrection::ClearParams >>> invalid bank name"})
        EXPECT_NE(out.find(msg), std::string::npos) << msg << "\n" << out;
    // Without a name all settings go. A bank with none is reported by an empty type string, not by
    // an error.
    c.ClearParams();
    EXPECT_EQ(c.PutParams("MD").first, "");
    LambdaDependCorrection none;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(none.Execute());
    testing::internal::GetCapturedStdout();
}

}  // namespace
