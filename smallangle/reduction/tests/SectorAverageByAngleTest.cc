// Sector averaging to I(Q): bin edges, sectors, target banks, wavelength
// ranges, the Q-lambda windows, the outputs and their average.
#include "smallangle/reduction/SectorAverageByAngle.hh"
#include "smallangle/reduction/tests/SasReductionTestSupport.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace sas_test;

namespace {

// Checks the averaging of pixel bins to I(Q), bank by bank. SetQRange must come before Execute, as
// the bins are made from it; sectors, target banks, wavelength ranges and Q-lambda windows then
// decide which points count. Results are read with PutIq by bank id, with PutIq without an id as
// the average over banks, or with Put by output position. The bin edges are visible to the tests
// only in the "Qhist" vector of a result, so edge tests run Execute too. The helpers place pixels
// at a chosen Q, azimuth and polar angle.
ElementContainer AnglePixel(Double q, Double y, Double e, Double azim, Double polar, Double lam = 5.0) {
    ElementContainer ec = OneBin(q, 0.0, 0.0, y, e, lam);
    ec.AddToHeader("PixelAzimAngle", std::vector<Double>{azim, 0.0});
    ec.AddToHeader("PixelPolarAngle", std::vector<Double>{polar, 0.0});
    return ec;
}

// Banks 0, 1, 2 of one pixel each at |Q| 0.02, 0.03, 0.04.
ElementContainerMatrix ThreeBanks() {
    ElementContainerMatrix ecm;
    SetBanks(ecm, {0, 1, 2}, {"SM", "MA", "HA"});
    // The Q values fall on the centres of different bins for a step of 0.01, so that a bank can be
    // recognised by the bin it fills.
    ecm.Add(Bank(0, 0, {AnglePixel(0.02, 4.0, 1.0, 10, 1)}));
    ecm.Add(Bank(1, 1, {AnglePixel(0.03, 6.0, 2.0, 10, 1)}));
    ecm.Add(Bank(2, 2, {AnglePixel(0.04, 8.0, 3.0, 10, 1)}));
    return ecm;
}

std::string Quiet(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

TEST(SectorAverageByAngleTest, LinearAndRatioEdges) {
    ElementContainerMatrix ecm = ThreeBanks();
    SectorAverageByAngle s(&ecm);
    // Bin type 0 has a constant step. The first edge lies half a step below the lower limit, 0.01
    // - 0.005 = 0.005, which makes 0.01 and 0.05 the centres of the first and last bins.
    Quiet([&] { s.SetQRange(0, 0.01, 0.05, 0.01); });
    Quiet([&] { s.Execute(); });
    const std::vector<Double> lin = s.PutIq(0).Put("Qhist");
    const std::vector<Double> want{0.005, 0.015, 0.025, 0.035, 0.045, 0.055};
    ASSERT_EQ(lin.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(lin[k], want[k], 1e-15) << k;

    // Bin type 1 keeps width over centre constant: with 0.1 the first edges are 0.01 * 0.95 =
    // 0.0095 and 0.01 * 1.05 = 0.0105, and each edge is 1.05 / 0.95 times the one before. The
    // 24th, 0.0949, is the last; another step would give about 0.105, above the upper limit.
    const std::string out = Quiet([&] { s.SetQRange(1, 0.01, 0.1, 0.1); });
    Quiet([&] { s.Execute(); });
    const std::vector<Double> r = s.PutIq(0).Put("Qhist");
    ASSERT_EQ(r.size(), 24u);
    EXPECT_NEAR(r[0], 0.0095, 1e-15);
    EXPECT_NEAR(r.back(), 0.0949368, 1e-7);
    EXPECT_NEAR((r[0] + r[1]) / 2.0, 0.01, 1e-15);
    for (size_t k = 0; k + 1 < r.size(); ++k)
        EXPECT_NEAR((r[k + 1] - r[k]) / ((r[k + 1] + r[k]) / 2.0), 0.1, 1e-12) << k;
    EXPECT_NE(out.find("Qmin, Qmax, deltaQ = 0.01,0.1,0.1"), std::string::npos) << out;
    // Edges that grow by a factor can never leave 0, so a lower limit of 0 is replaced by 1e-05.
    EXPECT_NE(Quiet([&] { s.SetQRange(1, 0.0, 0.1, 0.1); }).find("Qmin, Qmax, deltaQ = 1e-05,"), std::string::npos);
}

TEST(SectorAverageByAngleTest, InvalidBinsKeepTheHistograms) {
    ElementContainerMatrix ecm = ThreeBanks();
    SectorAverageByAngle s(&ecm);
    // A valid range with 6 edges comes first; a refused call must leave exactly these behind.
    Quiet([&] { s.SetQRange(0, 0.01, 0.05, 0.01); });
    const struct {
        // Ratios of 2 and more are refused because the edge factor (1 + r / 2) / (1 - r / 2)
        // divides by zero at 2 and turns negative above. The segment lists alternate limits and
        // steps: limit, step, limit, step, limit.
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"linear step 0", [&] { s.SetQRange(0, 0.01, 0.05, 0.0); }},
        {"linear step < 0", [&] { s.SetQRange(0, 0.01, 0.05, -0.01); }},
        {"ratio 0", [&] { s.SetQRange(1, 0.01, 0.05, 0.0); }},
        {"ratio 2", [&] { s.SetQRange(1, 0.01, 0.05, 2.0); }},
        {"ratio 3", [&] { s.SetQRange(1, 0.01, 0.05, 3.0); }},
        {"bin type 2", [&] { s.SetQRange(2, 0.01, 0.05, 0.01); }},
        {"segment ratio 2", [&] { s.SetQRange(1, std::vector<Double>{0.01, 0.1, 0.05, 2.0, 0.2}); }},
        {"segment step 0", [&] { s.SetQRange(0, std::vector<Double>{0.01, 0.0, 0.05}); }},
        {"one edge", [&] { s.SetQRange(std::vector<Double>{0.01}); }},
        {"falling edges", [&] { s.SetQRange(std::vector<Double>{0.02, 0.01}); }},
        {"ratio range below first edge", [&] { s.SetQRange(1, 0.05, 0.01, 0.1); }},
        // Steps that would make more than 10^8 edges, refused before any is made.
        {"linear step 1e-300", [&] { s.SetQRange(0, 0.0, 1.0, 1e-300); }},
        {"linear 2 x 10^8 edges", [&] { s.SetQRange(0, 0.0, 2.0, 1e-8); }},
        {"ratio 1e-12", [&] { s.SetQRange(1, 0.01, 1.0, 1e-12); }},
        {"segment step 1e-300", [&] { s.SetQRange(0, std::vector<Double>{0.01, 0.01, 0.05, 1e-300, 0.1}); }},
        {"segment ratio 1e-12", [&] { s.SetQRange(1, std::vector<Double>{0.01, 1e-12, 1.0}); }},
    };
    for (const auto& c : cases) {
        const std::string out = Quiet(c.call);
        EXPECT_FALSE(out.empty()) << c.name;
        const std::string name = c.name;
        // The name of a case selects this check: "e-" or "10^8" in it marks a case with too many
        // edges, which must print this very message. The others need only say something, so
        // renaming a case can change what is tested.
        if (name.find("e-") != std::string::npos || name.find("10^8") != std::string::npos) {
            EXPECT_NE(out.find("SectorAverageByAngle::SetQRange : the Q bins would exceed 100000000 edges"),
                      std::string::npos)
                << c.name << ": " << out;
        }
        Quiet([&] { s.Execute(); });
        EXPECT_EQ(s.PutIq(0).Put("Qhist").size(), 6u) << c.name;
    }
}

TEST(SectorAverageByAngleTest, SegmentEdges) {
    ElementContainerMatrix ecm = ThreeBanks();
    SectorAverageByAngle s(&ecm);
    // Two segments: 0 to 0.02 in steps of 0.01, then 0.02 to 0.06 in steps of 0.02.
    Quiet([&] { s.SetQRange(0, std::vector<Double>{0.0, 0.01, 0.02, 0.02, 0.06}); });
    Quiet([&] { s.Execute(); });
    const std::vector<Double> e = s.PutIq(0).Put("Qhist");
    // Segments start half a step above their lower limit, unlike the plain linear range: 0 + 0.005
    // in the first and 0.02 + 0.01 = 0.03 in the second. Between them lies a narrow bin from 0.025
    // to 0.03.
    const std::vector<Double> want{0.005, 0.015, 0.025, 0.03, 0.05, 0.07};
    ASSERT_EQ(e.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(e[k], want[k], 1e-15) << k;
}

TEST(SectorAverageByAngleTest, LinearQBinsDoNotDependOnRounding) {
    // qmax on a bin edge is not above it: the bin that starts there is made,
    // however the sum of the edges rounds.
    ElementContainerMatrix ecm = ThreeBanks();
    SectorAverageByAngle s(&ecm);
    // In the first case the edges run from 0.25 in steps of 0.1 and one falls on 0.85, the upper
    // limit. The bin from 0.85 to 0.95 is still made, which gives 8 edges. With 0.01 to 0.05 the
    // upper limit is a bin centre instead, and no extra bin is added.
    struct Case {
        std::function<void()> set;
        Double first, width;
        size_t edges;
    } cases[] = {
        {[&] { s.SetQRange(0, 0.3, 0.85, 0.1); }, 0.25, 0.1, 8},
        {[&] { s.SetQRange(0, 0.1, 0.45, 0.1); }, 0.05, 0.1, 6},
        {[&] { s.SetQRange(0, 0.01, 0.05, 0.01); }, 0.005, 0.01, 6},
        {[&] { s.SetQRange(0, 0.02, 0.065, 0.01); }, 0.015, 0.01, 7},
        {[&] { s.SetQRange(0, std::vector<Double>{0.3, 0.1, 0.85}); }, 0.35, 0.1, 7},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        Quiet(cases[i].set);
        Quiet([&] { s.Execute(); });
        const std::vector<Double> e = s.PutIq(0).Put("Qhist");
        ASSERT_EQ(e.size(), cases[i].edges) << "case " << i;
        EXPECT_NEAR(e.front(), cases[i].first, 1e-12) << "case " << i;
        for (size_t k = 1; k < e.size(); ++k)
            EXPECT_NEAR(e[k] - e[k - 1], cases[i].width, 1e-12) << "case " << i << " edge " << k;
    }
}

TEST(SectorAverageByAngleTest, SectorAcceptance) {
    const struct {
        // Four numbers make a sector: azimuth from and to, then polar angle from and to. Equal
        // zeros leave that angle free, and 170 to -170 runs across 180. A pixel must satisfy both
        // angles of one sector: azimuth 45 with polar angle 15 fits the first sector in azimuth
        // and the second in polar angle, and is refused.
        std::vector<Double> sectors;
        Double azim, polar;
        bool in;
    } cases[] = {
        {{170, -170, 0, 0}, 175, 1, true},  {{170, -170, 0, 0}, -175, 1, true}, {{170, -170, 0, 0}, 0, 1, false},
        {{0, 0, 5, 10}, 123, 7, true},      {{0, 0, 5, 10}, 123, 11, false},    {{0, 90, 0, 5, 180, 270, 10, 20}, 45, 15, false},
        {{0, 90, 0, 5, 180, 270, 10, 20}, 45, 4, true},
    };
    for (const auto& c : cases) {
        ElementContainerMatrix ecm;
        SetBanks(ecm, {0}, {"SM"});
        ecm.Add(Bank(0, 0, {AnglePixel(0.02, 4.0, 1.0, c.azim, c.polar)}));
        SectorAverageByAngle s(&ecm);
        s.SetSectAngles(c.sectors);
        Quiet([&] { s.SetQRange(0, 0.01, 0.05, 0.01); });
        Quiet([&] { s.Execute(); });
        const std::vector<Double> n = s.PutIq(0).Put("CountN");
        // Bin 1 runs from 0.015 to 0.025 and is the one that can receive the pixel at 0.02.
        EXPECT_EQ(n[1], c.in ? 1.0 : 0.0) << c.azim << "," << c.polar << " sectors " << c.sectors.size() / 4;
    }
}

TEST(SectorAverageByAngleTest, SectorsRunCounterClockwiseInAnyTurn) {
    // 36 pixels at one |Q|, azimuths -170 .. 180 in steps of 10 degrees.
    ElementContainerMatrix ecm;
    SetBanks(ecm, {0}, {"SM"});
    std::vector<ElementContainer> pixels;
    // Starting at -170 and ending at 180 keeps the direction at 180 degrees from being entered
    // twice, so a full circle counts 36.
    for (int k = -17; k <= 18; ++k) pixels.push_back(AnglePixel(0.02, 1.0, 1.0, 10.0 * k, 1));
    ecm.Add(Bank(0, 0, pixels));
    // Pixels counted, by hand: the arc from a0 counter-clockwise to a1.
    const struct {
        // Both ends of a sector belong to it: 270 to 300 takes -90, -80, -70 and -60, four pixels.
        Double a0, a1;
        Double n;
    } cases[] = {
        {350, 10, 3},    // -10, 0, 10
        {0, 360, 36},    // the full circle
        {-180, 180, 36},  // the full circle
        {270, 300, 4},   // -90 .. -60
        {-90, -60, 4},
        {170, -170, 3},  // 170, 180, -170
        {10, 350, 35},   // all but 0
        {-10, 10, 3},
    };
    for (const auto& c : cases) {
        // AddSectAngle appends to the sectors already there, so each case needs an object of its
        // own.
        SectorAverageByAngle s(&ecm);
        s.AddSectAngle(c.a0, c.a1);
        Quiet([&] { s.SetQRange(0, 0.01, 0.05, 0.01); });
        Quiet([&] { EXPECT_TRUE(s.Execute()); });
        EXPECT_EQ(s.PutIq(0).Put("CountN")[1], c.n) << "sector " << c.a0 << ".." << c.a1;
    }

    // A sector of no width is refused, not read as the whole circle.
    SectorAverageByAngle s(&ecm);
    const std::string out = Quiet([&] { s.AddSectAngle(45, 45); });
    EXPECT_NE(out.find("SectorAverageByAngle::AddSectAngle : a sector needs finite angles and a width (45, 45, 0, 0)"),
              std::string::npos)
        << out;
    EXPECT_EQ(Quiet([&] { s.ShowSectors(); }).find("| 0 |"), std::string::npos) << "no sector was added";
}

TEST(SectorAverageByAngleTest, TargetBanksShareOneHistogram) {
    ElementContainerMatrix ecm = ThreeBanks();
    SectorAverageByAngle s(&ecm);
    // Banks 0 and 1 become one target, and bank 2 remains on its own, hence two outputs for three
    // banks.
    s.SetTargetBank(std::vector<Int4>{0, 1});
    Quiet([&] { s.SetQRange(0, 0.01, 0.05, 0.01); });
    Quiet([&] { s.Execute(); });
    ASSERT_EQ(s.OutputObjNumber(), 2u);
    ElementContainer merged = s.Put(0);
    // The merged output joins the bank names in its header, and the label puts them after the run
    // number from the matrix header.
    EXPECT_EQ(merged.PutHeaderPointer()->PutString("BANKNAME"), "SM-MA");
    EXPECT_EQ(merged.PutHeaderPointer()->PutString("Label"), "SAS000123(SM-MA)");
    EXPECT_EQ(merged.Put("CountN"), (std::vector<Double>{0, 1, 1, 0, 0}));
    EXPECT_EQ(s.Put(1).PutHeaderPointer()->PutString("BANKNAME"), "HA");
    // PutIq takes a bank id and finds the shared histogram for bank 1, while Put(1) takes the
    // position of an output and gives bank 2.
    EXPECT_EQ(s.PutIq(1).Put("CountN"), merged.Put("CountN"));
    EXPECT_EQ(merged.PutXKey(), "Qhist");
}

TEST(SectorAverageByAngleTest, AveragesAndEmptyBins) {
    ElementContainerMatrix ecm;
    SetBanks(ecm, {0}, {"SM"});
    // Two points in bin 0.02 (4 +- 3, 8 +- 4), one masked point, one masked pixel.
    ElementContainer masked = AnglePixel(0.02, 100.0, 1.0, 0, 0);
    masked.AddToHeader("MASKED", 1);
    ecm.Add(Bank(0, 0, {AnglePixel(0.02, 4.0, 3.0, 0, 0), AnglePixel(0.021, 8.0, 4.0, 0, 0),
                        AnglePixel(0.02, 50.0, -1.0, 0, 0), masked}));
    SectorAverageByAngle s(&ecm);
    Quiet([&] { s.SetQRange(0, 0.01, 0.05, 0.01); });
    ASSERT_TRUE(s.Execute());
    ElementContainer iq = s.PutIq(0);
    EXPECT_EQ(iq.Put("CountN")[1], 2.0);
    // Both accepted points fall in the bin from 0.015 to 0.025: the mean is (4 + 8) / 2 = 6 and
    // the error the root of 9 + 16, divided by 2.
    EXPECT_DOUBLE_EQ(iq.PutY()[1], 6.0);
    EXPECT_DOUBLE_EQ(iq.PutE()[1], 2.5);
    EXPECT_EQ(iq.PutY()[0], 0.0);
    // A bin without points gets intensity 0 and error -1; the negative error marks it as masked,
    // so the 0 is not read as a measured value.
    EXPECT_EQ(iq.PutE()[0], -1.0);
    // "Q" holds the centre of the bin, not the mean of the points in it, which would be 0.0205.
    EXPECT_NEAR(iq.Put("Q")[1], 0.02, 1e-15);
    EXPECT_EQ(iq.PutUnit("Q"), "1/Ang");
}

TEST(SectorAverageByAngleTest, AverageOverListedBanks) {
    ElementContainerMatrix ecm;
    SetBanks(ecm, {0, 2}, {"SM", "HA"});
    ecm.Add(Bank(0, 0, {AnglePixel(0.02, 4.0, 3.0, 0, 0), AnglePixel(0.03, 1.0, 1.0, 0, 0)}));
    ecm.Add(Bank(2, 2, {AnglePixel(0.02, 10.0, 4.0, 0, 0)}));
    SectorAverageByAngle s(&ecm);
    Quiet([&] { s.SetQRange(0, 0.01, 0.05, 0.01); });
    Quiet([&] { s.Execute(); });
    // Without a bank id the histograms of the banks are averaged bin by bin.
    ElementContainer avg = s.PutIq();
    const std::vector<Double> I = avg.Put("Intensity"), E = avg.Put("Error");
    ASSERT_EQ(I.size(), 5u);
    // Both banks have this bin: (4 + 10) / 2 = 7, with the root of 9 + 16, divided by 2, as the
    // error.
    EXPECT_DOUBLE_EQ(I[1], 7.0);
    EXPECT_DOUBLE_EQ(E[1], 2.5);
    // Bank 2 lacks 0.03: the bin is flagged with a negative error.
    EXPECT_DOUBLE_EQ(I[2], 1.0);
    EXPECT_DOUBLE_EQ(E[2], -1.0);
    EXPECT_EQ(I[0], 0.0);
    EXPECT_EQ(E[0], -1.0);
    EXPECT_EQ(avg.Put("Qhist").size(), 6u);

    // An unknown bank id gives an empty container and a message, so callers can test the size of
    // what they get.
    const std::string out = Quiet([&] { EXPECT_EQ(s.PutIq(7).PutSize(), 0u); });
    EXPECT_NE(out.find("PutIq : bank_id is too large or not included in this ElementContainerMatrix, bank_id= 7"),
              std::string::npos);
}

TEST(SectorAverageByAngleTest, WavelengthRangeRestrictsOnlyItsBank) {
    ElementContainerMatrix ecm;
    SetBanks(ecm, {0, 1}, {"SM", "MA"});
    ecm.Add(Bank(0, 0, {AnglePixel(0.02, 1.0, 1.0, 0, 0, 2.0), AnglePixel(0.02, 1.0, 1.0, 0, 0, 8.0)}));
    ecm.Add(Bank(1, 1, {AnglePixel(0.02, 1.0, 1.0, 0, 0, 2.0), AnglePixel(0.02, 1.0, 1.0, 0, 0, 8.0)}));
    SectorAverageByAngle s(&ecm);
    // The range 1 to 5 drops the point at wavelength 8 from bank 0, while bank 1 keeps both of its
    // points.
    s.SetLambdaRange(1.0, 5.0, 0);
    Quiet([&] { s.SetQRange(0, 0.01, 0.05, 0.01); });
    Quiet([&] { s.Execute(); });
    EXPECT_EQ(s.PutIq(0).Put("CountN")[1], 1.0);
    EXPECT_EQ(s.PutIq(1).Put("CountN")[1], 2.0);
    EXPECT_NE(Quiet([&] { s.SetLambdaRange(1.0, 5.0, 9); }).find("SetlambdaRange : bank_id is too large, bank_id=9"),
              std::string::npos);
}

TEST(SectorAverageByAngleTest, QLambdaWindows) {
    SectorAverageByAngle s;
    // A window is a table of points for one bank: wavelength, lowest Q, highest Q. No matrix is
    // needed to fill or ask it.
    s.AddQLambdaRangeToIq(0u, 2.0, 0.01, 0.1);
    s.AddQLambdaRangeToIq(0u, 6.0, 0.005, 0.05);
    // Wavelength 4 lies midway between the points at 2 and 6, so the limits are the means 0.0075
    // and 0.075. The last argument picks the segment by the index of its lower point.
    const std::vector<Double> w = s._getLinearApproximationQLamb(0u, 4.0, 0u);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_NEAR(w[0], 0.0075, 1e-15);
    EXPECT_NEAR(w[1], 0.075, 1e-15);
    // Outside the table the nearest segment is extended. At wavelength 8 the limits are 0.0025 and
    // 0.025, so 0.003 passes and 0.026 does not; at 1 the upper limit is 0.1125, between the
    // tested 0.11 and 0.12. Banks 1 and 7 have no table and so no restriction.
    const struct {
        UInt4 bank;
        Double lambda, q;
        bool in;
    } cases[] = {{0, 4.0, 0.08, false}, {0, 4.0, 0.05, true},  {0, 8.0, 0.003, true}, {0, 8.0, 0.026, false},
                 {0, 1.0, 0.12, false}, {0, 1.0, 0.11, true},  {1, 4.0, 99.0, true},   {7, 4.0, 99.0, true}};
    for (const auto& c : cases)
        EXPECT_EQ(s.isInQLambdaToIq(c.bank, c.lambda, c.q), c.in) << c.bank << " " << c.lambda << " " << c.q;

    // A closing point (5, 0, 0) shuts every segment it touches.
    s.AddQLambdaRangeToIq(0u, 5.0, 0.0, 0.0);
    // The new point splits the table into 2 to 5 and 5 to 6. The old points at 2 and 6 are shut
    // along with their segments, and so is 8, which is judged by extending the last one.
    for (Double l : {2.0, 3.0, 5.0, 6.0, 8.0}) EXPECT_FALSE(s.isInQLambdaToIq(0u, l, 0.01)) << l;

    s.ClearQLimRangeToIqOfBanks(0u);
    // One point does not make a segment, so the bank stays unrestricted and even a Q of 5 passes.
    s.AddQLambdaRangeToIq(0u, 3.0, 0.01, 0.02);
    EXPECT_TRUE(s.isInQLambdaToIq(0u, 9.0, 5.0));

    EXPECT_NE(Quiet([&] { s.AddQLambdaRangeToIq(3u, 3.0, -0.01, 0.02); }).find("AddQLambdaRangeToIq >> Qmin or Qmax < 0"),
              std::string::npos);
    // The refused point was not stored: bank 3 still lets everything through.
    EXPECT_TRUE(s.isInQLambdaToIq(3u, 3.0, 5.0));
}

TEST(SectorAverageByAngleTest, GlobalTableKeepsOrder) {
    SectorAverageByAngle s;
    // Calls without a bank id fill a separate table that belongs to no bank.
    for (Double l : {2.0, 4.0, 6.0}) s.AddQLambdaRangeToIq(l, 0.0, 1.0);
    s.AddQLambdaRangeToIq(1.0, 0.0, 1.0);
    // A repeated wavelength is kept as a second entry in front of the older one, and the point at
    // 1, added late, moves to the head of the table. The order matters because neighbours in the
    // table form the segments.
    s.AddQLambdaRangeToIq(4.0, 0.0, 2.0);
    const std::string out = Quiet([&] { s.ShowQLambdaRangeToIq(); });
    EXPECT_EQ(out, "_QLambdaRangeToIq\n0:1,0,1\n1:2,0,1\n2:4,0,2\n3:4,0,1\n4:6,0,1\n");
    // The global table has no zero rule and ignores the bank tables.
    EXPECT_TRUE(s.isInQLambdaToIq(5.0, 0.5));
    // Index 4 is the last of five points and has no neighbour above it, so there is no segment and
    // the result is empty.
    EXPECT_TRUE(s._getLinearApproximationQLamb(5.0, 4u).empty());
}

TEST(SectorAverageByAngleTest, SectorEditing) {
    SectorAverageByAngle s;
    s.AddSectAngle(0, 10);
    s.AddSectAngle(20, 30);
    s.AddSectAngle(40, 50);
    // The later sectors move down by one, so an index noted before a removal names another sector
    // afterwards. Index 5 does not exist, and removing it changes nothing.
    s.RemoveSector(0);
    s.RemoveSector(5);
    const std::string out = Quiet([&] { s.ShowSectors(); });
    EXPECT_NE(out.find("| 0 | 20, 30 | 0, 0 |\n| 1 | 40, 50 | 0, 0 |\n"), std::string::npos) << out;
    // The list must come in groups of four, and five numbers leave one over.
    EXPECT_NE(Quiet([&] { s.SetSectAngles({1, 2, 3, 4, 5}); }).find("SetSectAngles : parameter size is invalid (5)"),
              std::string::npos);
}

TEST(SectorAverageByAngleTest, WithoutMatrixOrBinsNothingIsMade) {
    SectorAverageByAngle none;
    EXPECT_FALSE(none.Execute());
    ElementContainerMatrix ecm = ThreeBanks();
    SectorAverageByAngle s(&ecm);
    // Nothing averaged: a failure, told in one line rather than one per pixel.
    const std::string out = Quiet([&] { EXPECT_FALSE(s.Execute()); });
    EXPECT_EQ(out.find("@@@@@"), std::string::npos) << out;
    EXPECT_NE(out.find("SectorAverageByAngle::Execute >> no pixel averaged: no Q bins: SetQRange must come first"),
              std::string::npos)
        << out;
    // A single line break shows that the missing bins are told once for the whole run, although
    // three pixels were met.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(s.OutputObjNumber(), 0u);
    // This count is 3, as the matrix has three banks, even though not one output was made.
    EXPECT_EQ(s.PutNumOfIq(), 3u);
}

TEST(SectorAverageByAngleTest, ABankWithoutBinsIsToldOnce) {
    ElementContainerMatrix ecm = ThreeBanks();
    // Bank 2 now has two detectors with three pixels together, enough to show whether the message
    // is printed per pixel, per detector or per bank.
    ecm.Add(Bank(2, 3, {AnglePixel(0.05, 1.0, 1.0, 10, 1), AnglePixel(0.05, 1.0, 1.0, 10, 1)}));
    SectorAverageByAngle s(&ecm);
    Quiet([&] {
        // The last argument limits the range to one bank. Banks 0 and 1 get bins and bank 2 gets
        // none.
        s.SetQRange(0, 0.02, 0.05, 0.01, 0);
        s.SetQRange(0, 0.02, 0.05, 0.01, 1);
    });
    // The run counts as a success because the other two banks were averaged; the whole output is
    // one line for bank 2.
    const std::string out = Quiet([&] { EXPECT_TRUE(s.Execute()); });
    EXPECT_EQ(out, "@@@@@ Bank_ID invalid bank_id=2\n");
    ASSERT_EQ(s.OutputObjNumber(), 2u);
    const std::vector<Double> n = s.PutIq(1).Put("CountN");
    // The edges run from 0.015 to 0.055 in four bins, and the pixel of bank 1 at 0.03 falls in the
    // second.
    EXPECT_EQ(n, (std::vector<Double>{0, 1, 0, 0}));
}

}  // namespace
