// Qx-Qy maps for a Qz range: zero-centred cell edges, bank selection,
// windows, averaging and the two result layouts.
#include "smallangle/reduction/QzProjection.hh"
#include "smallangle/reduction/tests/SasReductionTestSupport.hh"

#include <gtest/gtest.h>

#include <functional>

using namespace sas_test;

namespace {

// Checks the averaging of pixel bins onto a Qx-Qy grid for a chosen Qz range. A run sets the map,
// the Qz and wavelength windows and, if wanted, the banks, then calls Execute; the grids are read
// directly, with the Qx index first, or copied into a matrix or an array. Execute refuses to work
// before SetMapRange. Quiet captures what a call prints and returns it, so tests can keep the log
// clean or search it for a message.
std::string Quiet(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

TEST(QzProjectionTest, ZeroCentredEdges) {
    const struct {
        // Cells are centred on multiples of the width, so one cell is centred on 0: limits -0.1
        // and 0.1 with width 0.02 give 11 cells and 12 edges from -0.11 to 0.11. A limit that
        // falls on an edge, as 0.03 and 0.09 do, takes in the cells on both sides.
        Double min, max, w;
        std::vector<Double> edges;
    } cases[] = {
        {-0.1, 0.1, 0.02, {-0.11, -0.09, -0.07, -0.05, -0.03, -0.01, 0.01, 0.03, 0.05, 0.07, 0.09, 0.11}},
        {0.04, 0.1, 0.02, {0.03, 0.05, 0.07, 0.09, 0.11}},
        {-0.1, -0.05, 0.02, {-0.11, -0.09, -0.07, -0.05, -0.03, -0.01}},
        // Limits on edges: the same edges however the limits round.
        {0.03, 0.09, 0.02, {0.01, 0.03, 0.05, 0.07, 0.09, 0.11}},
        {0.05, 0.11, 0.02, {0.03, 0.05, 0.07, 0.09, 0.11, 0.13}},
        {0.95, 1.05, 0.1, {0.85, 0.95, 1.05, 1.15}},
        {2.95, 3.05, 0.1, {2.85, 2.95, 3.05, 3.15}},
        {-1.05, -0.95, 0.1, {-1.05, -0.95, -0.85, -0.75, -0.65, -0.55, -0.45, -0.35, -0.25, -0.15, -0.05}},
    };
    for (const auto& c : cases) {
        const std::vector<Double> e = QzProjection::MakeBinsZeroCenter(c.min, c.max, c.w);
        ASSERT_EQ(e.size(), c.edges.size()) << c.min << "," << c.max;
        for (size_t k = 0; k < e.size(); ++k) EXPECT_NEAR(e[k], c.edges[k], 1e-12) << c.min << " edge " << k;
    }
    ElementContainerMatrix ecm;
    QzProjection p(&ecm);
    // The limits are given in falling order and must be put in order first. The two counts are
    // numbers of edges, 12 and 5, for 11 and 4 cells.
    const std::string out = Quiet([&] { p.SetMapRange(0.1, -0.1, 0.02, 0.1, 0.04, 0.02); });
    EXPECT_EQ(p.PutNumOfQxBin(), 12u);
    EXPECT_EQ(p.PutNumOfQyBin(), 5u);
    EXPECT_NE(out.find("QzProjection::SetMapRange===\nQzProjection::QxRange=-0.11,0.11\nQzProjection::QyRange=0.03,0.11\n"),
              std::string::npos)
        << out;
    // A width not above 0 keeps the map.
    Quiet([&] { p.SetMapRange(-0.1, 0.1, 0.0, -0.1, 0.1, 0.02); });
    EXPECT_EQ(p.PutNumOfQxBin(), 12u);
    // Widths that would make a map beyond 10^8 cells (20002 x 20002 here,
    // three grids of it) are refused before anything is allocated; the map
    // stays; an ordinary fine map is still taken.
    struct Huge {
        // The product of both axes counts: 1e-300 is refused beside an ordinary 0.02, and 1e-8
        // gives some 2 * 10^7 cells, which only the 11 of the other axis push over the limit. A
        // width of 0.001 on both axes makes about 40000 cells.
        Double xw, yw;
        bool refused;
    } huge[] = {{1e-5, 1e-5, true}, {1e-300, 0.02, true}, {0.02, 1e-8, true}, {0.001, 0.001, false}};
    for (const Huge& h : huge) {
        QzProjection q(&ecm);
        // A good map is set first, so that 12 edges afterwards show a refused call left it alone
        // and 202 show that the new one was taken.
        Quiet([&] { q.SetMapRange(-0.1, 0.1, 0.02, 0.1, 0.04, 0.02); });
        const std::string said = Quiet([&] { q.SetMapRange(-0.1, 0.1, h.xw, -0.1, 0.1, h.yw); });
        const bool refused = said.find("QzProjection::SetMapRange >> the Qx-Qy map would exceed 100000000 cells") !=
                             std::string::npos;
        EXPECT_EQ(refused, h.refused) << h.xw << " x " << h.yw << ": " << said;
        EXPECT_EQ(q.PutNumOfQxBin(), h.refused ? 12u : 202u) << h.xw << " x " << h.yw;
    }
}

TEST(QzProjectionTest, BankIds) {
    QzProjection p;
    // Ids are checked as they are added, even with no matrix. 15 is accepted between the refused
    // 14 and 16, so the rule is not a plain upper limit.
    EXPECT_FALSE(p.AddBankId(14));
    EXPECT_FALSE(p.AddBankId(16));
    EXPECT_TRUE(p.AddBankId(15));
    EXPECT_TRUE(p.AddBankId(0));
}

ElementContainerMatrix Map() {
    ElementContainerMatrix ecm;
    ecm.AddToHeader("RUNNUMBER", std::string("SAS000001"));
    ElementContainer masked = OneBin(0.0, 0.0, 0.001, 100, 1);
    masked.AddToHeader("MASKED", 1);
    // The first two bins share the centre cell and the third lies at (0.02, -0.02). Then come bins
    // to be left out: Qz of 0.5, wavelength 20, a negative error and a masked pixel. The last sits
    // exactly on the upper Qx edge, computed by the same function so that it is equal to the bit.
    ecm.Add(Bank(0, 0, {OneBin(0.0, 0.0, 0.001, 2, 3), OneBin(0.005, 0.0, 0.001, 4, 4),
                        OneBin(0.02, -0.02, 0.001, 7, 1), OneBin(0.0, 0.0, 0.5, 100, 1),
                        OneBin(0.0, 0.0, 0.001, 100, 1, 20.0), OneBin(0.0, 0.0, 0.001, 100, -1), masked,
                        OneBin(QzProjection::MakeBinsZeroCenter(-0.1, 0.1, 0.02).back(), 0.0, 0.001, 9, 1)}));
    // Bank 3 fills a cell that bank 0 leaves empty, which shows whether the bank choice took
    // effect.
    ecm.Add(Bank(3, 1, {OneBin(0.0, 0.02, 0.001, 50, 1)}));
    return ecm;
}

TEST(QzProjectionTest, AveragesBinsInTheWindows) {
    ElementContainerMatrix ecm = Map();
    QzProjection p(&ecm);
    Quiet([&] {
        p.SetMapRange(-0.1, 0.1, 0.02, -0.1, 0.1, 0.02);
        // This range too is given in falling order.
        p.SetQzRange(0.01, 0.0);
        p.SetLambRange(1.0, 10.0);
        p.AddBankId(0);
        p.Execute();
    });
    const auto& I = p.PutIntensityGrid();
    const auto& E = p.PutErrorGrid();
    const auto& N = p.PutCountGrid();
    // Index 5 is the cell centred on 0, since the centres start at -0.1 and rise by 0.02. Its mean
    // is (2 + 4) / 2 = 3 and its error the root of 9 + 16, divided by 2, which is 2.5.
    EXPECT_DOUBLE_EQ(I[5][5], 3.0);
    EXPECT_DOUBLE_EQ(E[5][5], 2.5);
    EXPECT_DOUBLE_EQ(I[6][4], 7.0);
    // A Qx on the last edge (0.11) is counted in the last cell.
    EXPECT_DOUBLE_EQ(I[10][5], 9.0);
    EXPECT_EQ(N[5][6], 0.0);
    Double total = 0;
    for (const auto& r : N)
        for (Double c : r) total += c;
    // Two bins in the centre cell and one in each of two others; a higher total would mean that an
    // excluded bin got in.
    EXPECT_EQ(total, 4.0);

    // An empty bank list means all banks, so bank 3 now appears in its cell.
    p.ClearBankIdList();
    Quiet([&] { p.Execute(); });
    EXPECT_DOUBLE_EQ(p.PutIntensityGrid()[5][6], 50.0);
}

TEST(QzProjectionTest, ResultLayouts) {
    ElementContainerMatrix ecm = Map();
    QzProjection p(&ecm);
    Quiet([&] {
        p.SetMapRange(-0.1, 0.1, 0.02, -0.04, 0.04, 0.02);
        p.SetQzRange(0.0, 0.01);
        p.SetLambRange(1.0, 10.0);
        p.Execute();
    });
    ElementContainerMatrix m;
    p.SetResultAsECM(&m);
    // The matrix layout has an array for each Qx cell and in it a container for each Qy cell.
    ASSERT_EQ(m.PutSize(), 11u);
    ASSERT_EQ(m(0)->PutSize(), 5u);
    EXPECT_EQ(m.PutHeaderPointer()->PutString("RUNNUMBER"), "SAS000001");
    // The Qy centres start at -0.04 here, so index 1 is -0.02. The "PixelPosition" holds the
    // centres of the cell in Qx and Qy and the middle of the Qz range, 0.005, while the X axis
    // holds the limits of that range.
    ElementContainer* c = m(6, 1);
    EXPECT_DOUBLE_EQ(c->PutY()[0], 7.0);
    EXPECT_EQ(c->PutUnit("Intensity"), "Counts");
    const std::vector<Double> pos = c->PutHeaderPointer()->PutDoubleVector("PixelPosition");
    EXPECT_NEAR(pos[0], 0.02, 1e-12);
    EXPECT_NEAR(pos[1], -0.02, 1e-12);
    EXPECT_NEAR(pos[2], 0.005, 1e-12);
    EXPECT_EQ(c->PutX(), (std::vector<Double>{0.0, 0.01}));

    ElementContainerArray a;
    p.SetResultAsECA(&a);
    ASSERT_EQ(a.PutSize(), 11u);
    // The array layout has a container for each Qx cell, with the 6 Qy edges as its X axis and the
    // 5 averages as Y; the 12 Qx edges go to the array header.
    EXPECT_EQ(a(5)->PutX().size(), 6u);
    EXPECT_DOUBLE_EQ(a(5)->PutY()[2], 3.0);
    EXPECT_EQ(a.PutHeaderPointer()->PutDoubleVector("Qx").size(), 12u);
    EXPECT_EQ(a.PutHeaderPointer()->PutInt4("isHistogram"), 0);
}

TEST(QzProjectionTest, RefusedWithoutMatrixOrMap) {
    QzProjection none;
    Quiet([&] {
        none.SetMapRange(-0.1, 0.1, 0.02, -0.1, 0.1, 0.02);
        none.Execute();
    });
    ElementContainerMatrix ecm = Map();
    QzProjection p(&ecm);
    const std::string out = Quiet([&] { p.Execute(); });
    EXPECT_NE(out.find("SetMapRange must be done first"), std::string::npos) << out;
    ElementContainerArray a;
    Quiet([&] { p.SetResultAsECA(&a); });
    // After a refused run there is no grid to copy, so the target array stays empty.
    EXPECT_EQ(a.PutSize(), 0u);
}

}  // namespace
