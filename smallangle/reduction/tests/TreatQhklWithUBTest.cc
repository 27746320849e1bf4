// hkl projection through the inverse UB matrix and view axes, slice roles,
// ranges and two-dimensional cuts.
#include "smallangle/reduction/TreatQhklWithUB.hh"
#include "smallangle/reduction/tests/SasReductionTestSupport.hh"

#include <gtest/gtest.h>

#include <cmath>

using namespace sas_test;

namespace {

// Lattice constant of a cubic cell; kS = 2 pi / 4 = about 1.571 is its reciprocal step, so a point
// with h = 0.1 sits at a Q component of about 0.157.
const Double kA = 4.0;
const Double kS = 2 * M_PI / kA;

// Nine values of a diagonal matrix, whose inverse divides each Q component by kS and so undoes the
// scaling in Hkl.
std::vector<Double> CubicUB() { return {kS, 0, 0, 0, kS, 0, 0, 0, kS}; }

// One-bin pixels at the given hkl of the cubic lattice.
ElementContainerMatrix Hkl(const std::vector<std::vector<Double> >& hkl, const std::vector<Double>& y,
                           const std::vector<Double>& e) {
    // All pixels go into one bank in list order, so ecm(0, i) is the point hkl[i]. The lists y and
    // e are indexed without a check and must be at least as long as hkl.
    ElementContainerMatrix ecm;
    std::vector<ElementContainer> px;
    for (size_t i = 0; i < hkl.size(); ++i)
        px.push_back(OneBin(hkl[i][0] * kS, hkl[i][1] * kS, hkl[i][2] * kS, y[i], e[i]));
    ecm.Add(Bank(0, 0, px));
    return ecm;
}

TEST(TreatQhklWithUBTest, CubicProjectionGivesHkl) {
    ElementContainerMatrix ecm = Hkl({{0.1, -0.2, 0.3}}, {1}, {1});
    TreatQhklWithUB t(&ecm);
    // Without a UB matrix there is nothing to invert, so the projection must refuse.
    EXPECT_FALSE(t.Projection());
    ASSERT_TRUE(t.SetUBmatrix(CubicUB()));
    ASSERT_TRUE(t.Projection());
    ElementContainer* ec = ecm(0, 0);
    EXPECT_NEAR(ec->Put("Q1")[0], 0.1, 1e-12);
    EXPECT_NEAR(ec->Put("Q2")[0], -0.2, 1e-12);
    EXPECT_NEAR(ec->Put("Q3")[0], 0.3, 1e-12);
    EXPECT_EQ(ec->PutUnit("Q1"), "rlu");
    // Projecting the same container again succeeds but leaves the unit at None, so rlu can be
    // relied on only after the first projection.
    ASSERT_TRUE(t.Projection());
    EXPECT_EQ(ec->PutUnit("Q1"), "None");
}

TEST(TreatQhklWithUBTest, ViewAxesGiveCoefficients) {
    ElementContainerMatrix ecm = Hkl({{1.0, 1.0, 0.5}}, {1}, {1});
    TreatQhklWithUB t(&ecm);
    ASSERT_TRUE(t.SetUBmatrix(CubicUB()));
    // (1, 1, 0.5) = 1 (1, 1, 0) + 0 (1, -1, 0) + 0.5 (0, 0, 1)
    ASSERT_TRUE(t.SetViewAxes({1, 1, 0, 1, -1, 0, 0, 0, 1}));
    ASSERT_TRUE(t.Projection());
    EXPECT_NEAR(ecm(0, 0)->Put("Q1")[0], 1.0, 1e-12);
    EXPECT_NEAR(ecm(0, 0)->Put("Q2")[0], 0.0, 1e-12);
    EXPECT_NEAR(ecm(0, 0)->Put("Q3")[0], 0.5, 1e-12);
    // Three values cannot make three axes; nine are needed.
    EXPECT_FALSE(t.SetViewAxes({1, 0, 0}));
    // The second axis is twice the first, so the axes span no volume and have no inverse.
    // SetViewAxes still accepts them, and the refusal comes only from Projection.
    ASSERT_TRUE(t.SetViewAxes({1, 0, 0, 2, 0, 0, 0, 0, 1}));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(t.Projection());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR"), std::string::npos);
}

TEST(TreatQhklWithUBTest, InverseAndSingularUB) {
    TreatQhklWithUB t;
    // The matrix is not symmetric on purpose: the -0.5 belongs at index 6, and a transposed result
    // would put it at index 2. Check of the third row: -0.5 (2, 0, 0) + 1 (1, 0, 1) = (0, 0, 1).
    const std::vector<Double> inv = t.InverseMatrix({2, 0, 0, 0, 4, 0, 1, 0, 1});
    const std::vector<Double> want{0.5, 0, 0, 0, 0.25, 0, -0.5, 0, 1};
    ASSERT_EQ(inv.size(), 9u);
    for (size_t i = 0; i < 9; ++i) EXPECT_NEAR(inv[i], want[i], 1e-15) << i;
    // The second row is twice the first, so the determinant is 0. An empty vector reports this, as
    // it does a wrong size.
    EXPECT_TRUE(t.InverseMatrix({1, 2, 3, 2, 4, 6, 0, 0, 1}).empty());
    EXPECT_TRUE(t.InverseMatrix({1, 2}).empty());

    ElementContainerMatrix ecm = Hkl({{0.1, 0.2, 0.3}}, {1}, {1});
    TreatQhklWithUB u(&ecm);
    ASSERT_TRUE(u.SetUBmatrix(CubicUB()));
    testing::internal::CaptureStdout();
    // One singular matrix and one of eight values. Neither may replace the cubic matrix set
    // before, which the projection below shows by still giving 0.2.
    EXPECT_FALSE(u.SetUBmatrix({1, 2, 3, 2, 4, 6, 0, 0, 1}));
    EXPECT_FALSE(u.SetUBmatrix({1, 2, 3, 4, 5, 6, 7, 8}));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("TreatQhklWithUB::SetUBmatrix argument is invalid (Size=9)"), std::string::npos);
    ASSERT_TRUE(u.Projection());
    EXPECT_NEAR(ecm(0, 0)->Put("Q2")[0], 0.2, 1e-12);
}

TEST(TreatQhklWithUBTest, SliceAxesRoles) {
    TreatQhklWithUB t;
    // The two points span -0.1 to 0.1 in component 1, 0 to 0.2 in component 2 and 0.3 to 0.5 in
    // component 3, so each range tells which component it came from.
    ElementContainerMatrix ecm = Hkl({{0.1, 0.2, 0.3}, {-0.1, 0.0, 0.5}}, {1, 1}, {1, 1});
    TreatQhklWithUB u(&ecm);
    ASSERT_TRUE(u.SetUBmatrix(CubicUB()));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(u.PutSliceMaxRange().empty());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("PutSliceMaxRange >> Should be Execute has not done."),
              std::string::npos);
    ASSERT_TRUE(u.Projection());
    // The arguments are the roles of components 1, 2 and 3 in that order, and lower case is
    // accepted. The ranges come back by role instead: X, Y, T, each as minimum and maximum.
    ASSERT_TRUE(u.SetSliceAxes("y", "t", "x"));
    std::vector<Double> r = u.PutSliceMaxRange();
    ASSERT_EQ(r.size(), 6u);
    // X is component 3, Y component 1, T component 2.
    EXPECT_NEAR(r[0], 0.3, 1e-12);
    EXPECT_NEAR(r[1], 0.5, 1e-12);
    EXPECT_NEAR(r[2], -0.1, 1e-12);
    EXPECT_NEAR(r[3], 0.1, 1e-12);
    EXPECT_NEAR(r[4], 0.0, 1e-12);
    EXPECT_NEAR(r[5], 0.2, 1e-12);
    testing::internal::CaptureStdout();
    // A repeated role is refused, yet the roles are assigned on the way, so a false return does
    // not mean that the former axes are still in force.
    EXPECT_FALSE(u.SetSliceAxes("X", "X", "T"));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("SetSliceAxes >> arguments are invalid."),
              std::string::npos);
    // After X, X, T: X has become component 2 and Y keeps component 1.
    r = u.PutSliceMaxRange();
    EXPECT_NEAR(r[0], 0.0, 1e-12);
    EXPECT_NEAR(r[1], 0.2, 1e-12);
    EXPECT_NEAR(r[2], -0.1, 1e-12);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(u.SetSliceAxes("X", "Y", "Z"));
    testing::internal::GetCapturedStdout();
}

TEST(TreatQhklWithUBTest, SliceAveragesCells) {
    // Points in the cells centred on (0, 0) and (0.1, 0): two, one, and points
    // outside the T window, on the upper X edge, masked or with a negative error.
    ElementContainerMatrix ecm =
        Hkl({{0.0, 0.0, 0.0}, {0.005, 0.0, 0.1}, {0.1, 0.0, 0.0}, {0.0, 0.0, 0.5}, {0.09, 0.0, 0.0}, {0.0, 0.0, 0.0}},
            {2, 4, 7, 100, 5, 100}, {3, 4, 1, 1, 1, -1});
    TreatQhklWithUB t(&ecm);
    ASSERT_TRUE(t.SetUBmatrix(CubicUB()));
    ASSERT_TRUE(t.Projection());
    ElementContainerArray res;
    // An entry set by the caller before the cut; it must still be there after two cuts.
    res.AddToHeader("isHistogram", 5);
    // The roles are left at their defaults: X, Y and T are components 1, 2 and 3. The T window is
    // given upper end first and must still take in the points at T = 0 and 0.1.
    ASSERT_TRUE(t.Slice(&res, {-0.1, 0.1, 0.02}, {-0.1, 0.1, 0.02}, {0.2, -0.2}));
    // Put the fifth point exactly on the last X edge and cut again.
    ecm(0, 4)->Replace("Q1", std::vector<Double>{t.PutXbins().back(), t.PutXbins().back()});
    // The edge value is copied from PutXbins because a computed 0.09 could differ from it in the
    // last bit and miss the case.
    ASSERT_TRUE(t.Slice(&res, {-0.1, 0.1, 0.02}, {-0.1, 0.1, 0.02}, {0.2, -0.2}));
    const std::vector<Double>& xb = t.PutXbins();
    // Edges start half a step below the range: -0.11, -0.09, up to 0.09. That makes 11 edges and
    // 10 cells, so the point at X = 0.1 falls outside.
    ASSERT_EQ(xb.size(), 11u);
    EXPECT_NEAR(xb.front(), -0.11, 1e-12);
    EXPECT_NEAR(xb.back(), 0.09, 1e-12);
    // The second cut replaces the rows of the first; appending would give 20.
    ASSERT_EQ(res.PutSize(), 10u);
    // Cell (5, 5) is centred on (0, 0).
    ElementContainer* row = res(5);
    // Mean of the intensities 2 and 4. The error is sqrt(3 * 3 + 4 * 4) / 2 = 2.5.
    EXPECT_DOUBLE_EQ(row->PutY()[5], 3.0);
    EXPECT_DOUBLE_EQ(row->PutE()[5], 2.5);
    EXPECT_EQ(row->PutXKey(), "Q2");
    EXPECT_NEAR(row->PutHeaderPointer()->PutDouble("Q1"), 0.0, 1e-12);
    EXPECT_EQ(row->PutHeaderPointer()->PutString("_UNIT_Q1"), "rlu");
    EXPECT_EQ(row->PutUnit("Intensity"), "counts");
    // X = 0.09 lies on the last edge: counted in the last cell.
    EXPECT_DOUBLE_EQ(res(9)->PutY()[5], 5.0);
    // X = 0.1 is outside the window; an empty cell reads 0, 0.
    EXPECT_EQ(res(0)->PutY()[0], 0.0);
    EXPECT_EQ(res(0)->PutE()[0], 0.0);
    HeaderBase* h = res.PutHeaderPointer();
    EXPECT_EQ(h->PutStringVector("SAS_TREATQHK_KEYS"), (std::vector<std::string>{"Q1", "Q2", "Q3"}));
    EXPECT_EQ(h->PutStringVector("SAS_TREATQHK_LABELS"), (std::vector<std::string>{"H", "K", "L"}));
    EXPECT_EQ(h->PutInt4("isHistogram"), 5);
    // The array header holds all the X edges under Q1, while each row header holds one number
    // under the same key, its cell centre.
    EXPECT_EQ(h->PutDoubleVector("Q1").size(), 11u);
    const std::vector<std::vector<Double> >& n = t.PutCountGrid();
    // Three of the six points count: two in the central cell and the one on the last edge.
    Double total = 0;
    for (const auto& r : n)
        for (Double c : r) total += c;
    EXPECT_EQ(total, 3.0);
}

TEST(TreatQhklWithUBTest, SliceRefusals) {
    ElementContainerMatrix ecm = Hkl({{0.0, 0.0, 0.0}}, {1}, {1});
    TreatQhklWithUB t(&ecm);
    ASSERT_TRUE(t.SetUBmatrix(CubicUB()));
    ASSERT_TRUE(t.Projection());
    ElementContainerArray res;
    testing::internal::CaptureStdout();
    // Sizes must be 3, 3 and 2; here T has one value, and in the next call X lacks its step.
    EXPECT_FALSE(t.Slice(&res, {-0.1, 0.1, 0.02}, {-0.1, 0.1, 0.02}, {0.2}));
    EXPECT_FALSE(t.Slice(&res, {-0.1, 0.1}, {-0.1, 0.1, 0.02}, {0.2, 0.3}));
    EXPECT_FALSE(t.Slice(&res, {-0.1, 0.1, 0.0}, {-0.1, 0.1, 0.02}, {-0.2, 0.2}));
    EXPECT_FALSE(t.Slice(&res, {-0.1, 0.1, 0.02}, {-0.1, 0.1, -0.02}, {-0.2, 0.2}));
    // Three grids of 20002 x 20002 cells: refused before they are made.
    EXPECT_FALSE(t.Slice(&res, {-0.1, 0.1, 1e-5}, {-0.1, 0.1, 1e-5}, {-0.2, 0.2}));
    // 0.2 / 1e-300 is about 2e299 steps, far past any integer type, so the size has to be judged
    // before it is converted.
    EXPECT_FALSE(t.Slice(&res, {-0.1, 0.1, 1e-300}, {-0.1, 0.1, 0.02}, {-0.2, 0.2}));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Slice arguments of ranges are invalid ( size=3,3,2 ) "), std::string::npos);
    EXPECT_NE(out.find("Slice the map would exceed 100000000 cells"), std::string::npos) << out;
    EXPECT_EQ(res.PutSize(), 0u);
    // With no container the matrix can still be set, but everything that needs data must fail
    // without touching it.
    TreatQhklWithUB none;
    ASSERT_TRUE(none.SetUBmatrix(CubicUB()));
    EXPECT_FALSE(none.Projection());
    EXPECT_TRUE(none.PutSliceMaxRange().empty());
    EXPECT_FALSE(none.Slice(&res, {-0.1, 0.1, 0.02}, {-0.1, 0.1, 0.02}, {-0.2, 0.2}));
}

}  // namespace
