/*
 * These tests cover the steps of VelkarisReductionInEla on energy-transfer spectra: the ki/kf and
 * Bose factor corrections, the division by energy bin width, and the averaging of pixels into
 * powder spectra over bands of scattering angle. The corrections change the matrix in place and
 * are recorded in its DATAPROCESSED list, which keeps them from being applied twice; ToPowder
 * appends its result to a separate output matrix. Input is checked before anything is changed, so
 * a refused call leaves the spectra as they were. Single bins that cannot be corrected keep their
 * value and get a negative error as mask.
 */
#include "reduction/steps/VelkarisReductionInEla.hh"

#include "reduction/binning/VelkarisUnitConverter.hh"
#include "reduction/steps/tests/StepsTestData.hh"

#include <gtest/gtest.h>

#include <cmath>

using namespace steps_test;

namespace {

// The record is compared by its exact text, so the four colons have to stay as they are.
const std::string kKiKfTag = "VelkarisReductionInEla::::KiKfCorrection";

// One detector of energy-transfer spectra on the edges [-5, -3, 5] (bin
// centres -4 and 1 meV), y [10, 20], e [1, 2].
ElementContainerMatrix EnergyTransferData(Double Ei, UInt4 pixels = 1) {
    ElementContainerMatrix m;
    std::vector<ElementContainer> px;
    // All pixels get the same spectrum, so differences after a step come from their headers.
    for (UInt4 j = 0; j < pixels; ++j) px.push_back(Pixel({-5, -3, 5}, {10, 20}, {1, 2}, j, "Energy"));
    m.Add(Detector(0, px));
    // An Ei that is not above zero leaves the header entry out; tests pass 0 to get a matrix
    // without an incident energy.
    if (Ei > 0) m.AddToHeader("Ei", Ei);
    m.AddToHeader("DATAPROCESSED", std::vector<std::string>());
    return m;
}

}  // namespace

TEST(VelkarisReductionInEla, KiKfFromIncidentEnergy) {
    ElementContainerMatrix m = EnergyTransferData(20.0);
    VelkarisReductionInEla ie(&m);
    ASSERT_TRUE(ie.KiKfCorrect());
    // With Ei fixed the factor is sqrt(Ei / Ef), where Ef = Ei - hw at the bin centre. The centres
    // -4 and 1 give final energies of 24 and 19 meV. Values and errors are scaled alike.
    const Double f0 = std::sqrt(20.0 / 24.0), f1 = std::sqrt(20.0 / 19.0);
    EXPECT_DOUBLE_EQ(m(0, 0)->PutY()[0], 10 * f0);
    EXPECT_DOUBLE_EQ(m(0, 0)->PutY()[1], 20 * f1);
    EXPECT_DOUBLE_EQ(m(0, 0)->PutE()[0], 1 * f0);
    EXPECT_DOUBLE_EQ(m(0, 0)->PutE()[1], 2 * f1);
    EXPECT_EQ(m(0, 0)->PutUnit("Intensity"), "None");
    EXPECT_EQ(m(0, 0)->PutUnit("Error"), "None");
    EXPECT_EQ(m(0, 0)->PutXYEKeys(), "Energy,Intensity,Error");
    EXPECT_EQ(Record(m), (std::vector<std::string>{kKiKfTag}));

    // Applying the factor again would give 10 * 20/24 in the first bin, so the unchanged value
    // shows that the record was honoured.
    ASSERT_TRUE(ie.KiKfCorrect(&m));
    EXPECT_DOUBLE_EQ(m(0, 0)->PutY()[0], 10 * f0) << "a second run changes nothing";
}

TEST(VelkarisReductionInEla, KiKfPerPixelFinalEnergy) {
    ElementContainerMatrix m = EnergyTransferData(20.0, 2);
    // An Ef in the pixel header takes precedence over the Ei of the matrix. The incident energy is
    // then Ef + hw and the factor sqrt((Ef + hw) / Ef): for Ef = 5 and hw = -4 that is sqrt(1/5).
    m(0, 0)->AddToHeader("Ef", 5.0);
    m(0, 1)->AddToHeader("Ef", 10.0);
    VelkarisReductionInEla ie;
    ASSERT_TRUE(ie.KiKfCorrect(&m));
    EXPECT_DOUBLE_EQ(m(0, 0)->PutY()[0], 10 * std::sqrt(1.0 / 5.0));
    EXPECT_DOUBLE_EQ(m(0, 0)->PutY()[1], 20 * std::sqrt(6.0 / 5.0));
    EXPECT_DOUBLE_EQ(m(0, 1)->PutY()[0], 10 * std::sqrt(6.0 / 10.0));
    EXPECT_DOUBLE_EQ(m(0, 1)->PutY()[1], 20 * std::sqrt(11.0 / 10.0));
}

TEST(VelkarisReductionInEla, KiKfNotAppliedTwiceToReadBackData) {
    // Both the short name and the full tag count as done, the latter also when it is not the first
    // entry. The call returns true and adds nothing to the record.
    const std::vector<std::vector<std::string> > done = {{"KiKfCorrection"}, {"X", kKiKfTag}};
    for (const auto& record : done) {
        ElementContainerMatrix m = EnergyTransferData(20.0);
        m.PutHeaderPointer()->OverWrite("DATAPROCESSED", record);
        VelkarisReductionInEla ie(&m);
        EXPECT_TRUE(ie.KiKfCorrect());
        EXPECT_EQ(m(0, 0)->PutY(), (Vec{10, 20})) << record.back();
        EXPECT_EQ(Record(m), record);
    }
}

TEST(VelkarisReductionInEla, KiKfRefusals) {
    VelkarisReductionInEla ie;
    std::vector<std::string> log = LogOf([&] { EXPECT_FALSE(ie.KiKfCorrect()); });
    EXPECT_EQ(log, (std::vector<std::string>{"ERROR : VelkarisReductionInEla::KiKfCorrect >> No data is set."}));

    ElementContainerMatrix noEi = EnergyTransferData(0.0);
    log = LogOf([&] { EXPECT_FALSE(ie.KiKfCorrect(&noEi)); });
    EXPECT_TRUE(Contains(log, "ERROR : KiKfCorrection >> Ei is not set in ElementContainerMatrix."));

    // Point data have no upper edge for their last value; the whole matrix
    // is left as it was.
    ElementContainerMatrix m = EnergyTransferData(20.0);
    // Two energies for two intensities. Pixel 0 could be corrected, so its unchanged values below
    // show that all spectra are checked before the first one is touched.
    ElementContainer points = Pixel({-5, -3}, {10, 20}, {1, 2}, 1, "Energy");
    m.PutPointer(0)->Add(points);
    log = LogOf([&] { EXPECT_FALSE(ie.KiKfCorrect(&m)); });
    EXPECT_TRUE(Contains(log, "KiKfCorrect >> no energy bin boundaries for every intensity at (array 0, pixel 1)"));
    EXPECT_EQ(m(0, 0)->PutY(), (Vec{10, 20}));
    EXPECT_FALSE(VelkarisCheckDataProcess().CheckProcess(&m, kKiKfTag));
}

TEST(VelkarisReductionInEla, BoseFactor) {
    // Bin centres -4, 0 and 3 meV.
    ElementContainerMatrix m;
    // Four bins come from these edges; index 2 is centred on 0 and index 3 on 3 meV.
    m.Add(Detector(0, {Pixel({-5, -3, -1, 1, 5}, {10, 20, 30, 40}, {1, 2, 3, 4}, 0, "Energy")}));
    m.AddToHeader("DATAPROCESSED", std::vector<std::string>());
    const Double T = 50.0;
    // Thermal energy in meV, the unit of the energy axis, so that hw / kT has no dimension.
    const Double kT = T * YXA_kB / YXA_MEV2J;
    VelkarisReductionInEla ie(&m);
    ASSERT_TRUE(ie.BoseFactorCorrect(T));
    const Vec y = m(0, 0)->PutY(), e = m(0, 0)->PutE();
    // The factor is |1 - exp(-hw / kT)|. For hw = -4 that equals exp(4 / kT) - 1, which keeps the
    // result positive on the side of negative energy transfer.
    EXPECT_NEAR(y[0], 10 * (std::exp(4 / kT) - 1), 1e-12);
    EXPECT_NEAR(e[0], 1 * (std::exp(4 / kT) - 1), 1e-12);
    // At hw = 0 the factor is exactly zero, so both the value and its error vanish; this bin is
    // not marked as masked.
    EXPECT_EQ(y[2], 0.0) << "hw = 0";
    EXPECT_EQ(e[2], 0.0);
    EXPECT_NEAR(y[3], 40 * (1 - std::exp(-3 / kT)), 1e-12);
    EXPECT_NEAR(e[3], 4 * (1 - std::exp(-3 / kT)), 1e-12);
    EXPECT_EQ(Record(m), (std::vector<std::string>{"VelkarisReductionInEla::BoseFactorCorrect"}));

    ASSERT_TRUE(ie.BoseFactorCorrect(&m, T));
    EXPECT_EQ(m(0, 0)->PutY(), y) << "a second run changes nothing";
}

TEST(VelkarisReductionInEla, BoseFactorRefusesWhatItCannotCorrect) {
    VelkarisReductionInEla ie;
    // As many energies as intensities, so there are no bin edges to take centres from. The same
    // spectrum is tried alone and then as the second pixel of a matrix.
    ElementContainer ec;
    ec.Add("Energy", Vec{1, 2}, "meV");
    ec.Add("Intensity", Vec{5, 6}, "None");
    ec.Add("Error", Vec{1, 1}, "None");
    ec.SetKeys("Energy", "Intensity", "Error");
    std::vector<std::string> log = LogOf([&] { EXPECT_FALSE(ie.BoseFactorCorrectEC(&ec, 10.0)); });
    EXPECT_TRUE(Contains(log, "BoseFactorCorrectEC >> no energy bin boundaries"));
    EXPECT_EQ(ec.PutY(), (Vec{5, 6}));

    ElementContainerMatrix m = EnergyTransferData(20.0);
    m.PutPointer(0)->Add(ec);
    log = LogOf([&] { EXPECT_FALSE(ie.BoseFactorCorrect(&m, 10.0)); });
    EXPECT_TRUE(Contains(log, "(array 0, pixel 1)"));
    EXPECT_EQ(m(0, 0)->PutY(), (Vec{10, 20})) << "nothing is corrected, not even the spectra before";
    EXPECT_TRUE(Record(m).empty());

    ElementContainerMatrix good = EnergyTransferData(20.0);
    // The factor divides by kT, so zero and negative temperatures are turned away before the
    // spectra are used.
    for (Double T : {0.0, -3.0}) {
        log = LogOf([&] { EXPECT_FALSE(ie.BoseFactorCorrect(&good, T)); });
        EXPECT_TRUE(Contains(log, "BoseFactorCorrect >> The temperature must be above 0 K")) << T;
    }
    EXPECT_EQ(good(0, 0)->PutY(), (Vec{10, 20}));
}

TEST(VelkarisReductionInEla, DHWDividesByEnergyBinWidth) {
    ElementContainerMatrix m = EnergyTransferData(20.0);
    // Both MASKED marks are needed because the work is done by the bin width step of
    // VelkarisReductionCommon; the tag checked below is that step's own.
    m.PutPointer(0)->AddToHeader("MASKED", 0);
    m(0, 0)->AddToHeader("MASKED", 0);
    VelkarisReductionInEla ie(&m);
    ASSERT_TRUE(ie.dHWCorrect());
    // The energy bins are 2 and 8 wide: 10/2 and 20/8 for y, 1/2 and 2/8 for e.
    EXPECT_EQ(m(0, 0)->PutY(), (Vec{5, 2.5}));
    EXPECT_EQ(m(0, 0)->PutE(), (Vec{0.5, 0.25}));
    EXPECT_EQ(Record(m), (std::vector<std::string>{"VelkarisReductionCommon::NormByBinWidth_with_Energy"}));
}

namespace {

// Pixels at the given polar angles (degrees) in the x-z plane, each with
// y = [value, 2 value] and e = [1, 1] on the energy edges [-1, 0, 1].
ElementContainerMatrix PowderData(const Vec& angles, const Vec& values, Double Ei = 30.0) {
    ElementContainerMatrix m;
    std::vector<ElementContainer> px;
    for (size_t i = 0; i < angles.size(); ++i) {
        ElementContainer ec = Pixel({-1, 0, 1}, {values[i], 2 * values[i]}, {1, 1}, static_cast<Int4>(i), "Energy");
        // Just the vector form of the angle is given, with 0.1 as width; the scalar PolarAngle is
        // left for ToPowder to fill in.
        ec.AddToHeader("PixelPolarAngle", Vec{angles[i], 0.1});
        ec.AddToHeader("MASKED", 0);
        px.push_back(ec);
    }
    m.Add(Detector(0, px));
    if (Ei > 0) m.AddToHeader("Ei", Ei);
    m.AddToHeader("DATAPROCESSED", std::vector<std::string>());
    return m;
}

// The angle at which elastic scattering has momentum transfer q.
Double Theta(Double q, Double Ei) {
    const Double k2 = VelkarisUnitConverter().EtoK2(Ei);
    return std::acos(1.0 - q * q / (2.0 * k2)) * 180.0 / 3.141592653589793;
}

}  // namespace

TEST(VelkarisReductionInEla, ToPowderExplicitGrid) {
    const Double Ei = 30.0;
    // Grid 1.0, 1.5, 2.0 (1/Ang; floor(1.6 / 0.5) = 3 points): two bands.
    const Double a = Theta(1.0, Ei), b = Theta(1.5, Ei), c = Theta(2.0, Ei);
    // The angles are the middle of band 0, a point just beside it, the shared boundary b, the
    // middle of band 1, and one degree past the grid. The value 99 of the last pixel would stand
    // out if it entered a mean.
    ElementContainerMatrix m = PowderData({(a + b) / 2, (a + b) / 2 + 0.01, b, (b + c) / 2, c + 1.0}, {2, 4, 6, 10, 99});
    ElementContainerMatrix out;
    VelkarisReductionInEla ie(&m);
    // The arguments after the output are deltaQ, startQ and endQ.
    ASSERT_TRUE(ie.ToPowder(&out, 0.5, 1.0, 2.6));
    ASSERT_EQ(out.PutSize(), 1u);
    ElementContainerArray* powder = out.PutPointer(0);
    ASSERT_EQ(powder->PutSize(), 2u);
    HeaderBase* ph = powder->PutHeaderPointer();
    // The Q points are stored as angles: three boundaries in Bin, and one centre and one width for
    // each of the two bands.
    const Vec bins = ph->PutDoubleVector("Bin");
    ASSERT_EQ(bins.size(), 3u);
    EXPECT_NEAR(bins[0], a, 1e-12);
    EXPECT_NEAR(bins[2], c, 1e-12);
    EXPECT_NEAR(ph->PutDoubleVector("BinCenter")[1], (b + c) / 2, 1e-12);
    EXPECT_NEAR(ph->PutDoubleVector("BinWidth")[0], b - a, 1e-12);
    EXPECT_EQ(ph->PutString("SAMPLETYPE"), "Powder");
    EXPECT_EQ(out.PutHeaderPointer()->PutString("SAMPLETYPE"), "Powder");
    EXPECT_EQ(out.PutHeaderPointer()->PutDouble("Ei"), Ei);

    // Band 0: pixels 0, 1 and 2 (2 lies on the shared boundary); band 1:
    // pixels 2 and 3. Pixel 4 lies beyond the grid.
    EXPECT_EQ(powder->PutPointer(0)->PutY(), (Vec{4, 8}));
    EXPECT_NEAR(powder->PutPointer(0)->PutE()[0], std::sqrt(3.0) / 3, 1e-15);
    EXPECT_EQ(powder->PutPointer(1)->PutY(), (Vec{8, 16}));
    HeaderBase* h0 = powder->PutPointer(0)->PutHeaderPointer();
    EXPECT_NEAR(h0->PutDouble("PolarAngle"), (a + b) / 2, 1e-12);
    // The width of a powder spectrum is half its band, so angle plus or minus width spans the
    // band. The azimuth has no meaning after averaging and is set to -1.
    EXPECT_NEAR(h0->PutDoubleVector("PixelPolarAngle")[1], (b - a) / 2, 1e-12);
    EXPECT_EQ(h0->PutDoubleVector("PixelAzimAngle"), (Vec{-1, -1}));
    EXPECT_EQ(h0->PutDouble("AzimAngle"), -1.0);
    EXPECT_EQ(h0->PutInt4("MASKED"), 0);
    EXPECT_EQ(h0->PutInt4("PIXELID"), 0) << "the first pixel of the band lends its header";
    EXPECT_EQ(powder->PutPointer(0)->PutXYEKeys(), "Energy,Intensity,Error");

    EXPECT_NEAR(m(0, 3)->PutHeaderPointer()->PutDouble("PolarAngle"), (b + c) / 2, 1e-12)
        << "the source's PolarAngle is set from PixelPolarAngle";
    EXPECT_EQ(m(0, 3)->PutY(), (Vec{10, 20}));

    // The source can be averaged again after the first call, so a caller who wants just one powder
    // array has to pass an empty output.
    ASSERT_TRUE(ie.ToPowder(&m, &out, 0.5, 1.0, 2.6));
    EXPECT_EQ(out.PutSize(), 2u) << "each call appends one powder array";
}

TEST(VelkarisReductionInEla, ToPowderMaskedBandsAndMaskedBins) {
    const Double Ei = 30.0;
    const Double a = Theta(1.0, Ei), b = Theta(1.5, Ei), c = Theta(2.0, Ei);
    ElementContainerMatrix m = PowderData({(a + b) / 2, (b + c) / 2, (b + c) / 2 + 0.01}, {2, 4, 8});
    // Pixel 0 is alone in band 0, so masking it empties that band.
    m(0, 0)->PutHeaderPointer()->OverWrite("MASKED", 1);
    // Pixel 2 shares band 1 with pixel 1 but has its first bin masked.
    m(0, 2)->Replace("Error", Vec{-1, 1});
    m(0, 2)->SetKeys("Energy", "Intensity", "Error");
    ElementContainerMatrix out;
    VelkarisReductionInEla ie(&m);
    ASSERT_TRUE(ie.ToPowder(&out, 0.5, 1.0, 2.6));
    ElementContainerArray* powder = out.PutPointer(0);
    ASSERT_EQ(powder->PutSize(), 1u) << "the band of masked pixels gives no spectrum";
    // Bin keeps all grid boundaries even when a band is dropped, while BinCenter follows the
    // spectra that exist. The two therefore cannot be paired by index.
    EXPECT_EQ(powder->PutHeaderPointer()->PutDoubleVector("Bin").size(), 3u);
    EXPECT_EQ(powder->PutHeaderPointer()->PutDoubleVector("BinCenter").size(), 1u);
    // The first bin is pixel 1 alone, 4; the second is the mean of 8 and 16. The number of
    // contributions is counted bin by bin.
    EXPECT_EQ(powder->PutPointer(0)->PutY(), (Vec{4, 12})) << "a negative error keeps a bin out of the mean";
}

TEST(VelkarisReductionInEla, ToPowderAutomaticGrid) {
    const Double Ei = 30.0;
    ElementContainerMatrix m = PowderData({5, 20, 40}, {1, 2, 3}, Ei);
    ElementContainerMatrix auto1, auto2;
    VelkarisReductionInEla ie(&m);
    ASSERT_TRUE(ie.ToPowder(&auto1, 0.1));
    // An empty Q range selects the automatic grid, just like leaving both limits out.
    ASSERT_TRUE(ie.ToPowder(&auto2, 0.1, 1.0, 1.0)) << "endQ not above startQ: automatic";
    const Vec bins = auto1.PutPointer(0)->PutHeaderPointer()->PutDoubleVector("Bin");
    EXPECT_EQ(bins, auto2.PutPointer(0)->PutHeaderPointer()->PutDoubleVector("Bin"));
    ASSERT_FALSE(bins.empty());
    EXPECT_NEAR(bins[0], Theta(0.05, Ei), 1e-12) << "the grid starts at deltaQ/2 when no angle is negative";
    const Double k = std::sqrt(VelkarisUnitConverter().EtoK2(Ei));
    // The grid reaches up to the elastic momentum transfer of the largest angle, q = 2k sin(theta
    // / 2), here at 40 degrees.
    const Double qmax = 2 * k * std::sin(40.0 / 2 * 3.141592653589793 / 180);
    // Boundaries lie at 0.05, 0.15 and so on, below qmax. A qmax of 2.6, for instance, would give
    // ceil(2.55 / 0.1) = 26 of them.
    const size_t count = static_cast<size_t>(std::ceil((qmax - 0.05) / 0.1));
    EXPECT_EQ(bins.size(), count);
}

TEST(VelkarisReductionInEla, ToPowderRefusals) {
    VelkarisReductionInEla ie;
    ElementContainerMatrix out;
    std::vector<std::string> log = LogOf([&] { EXPECT_FALSE(ie.ToPowder(&out, 0.1)); });
    EXPECT_EQ(log, (std::vector<std::string>{"ERROR : VelkarisReductionInEla::ToPowder >> No data is set."}));

    ElementContainerMatrix noEi = PowderData({10}, {1}, -1);
    log = LogOf([&] { EXPECT_FALSE(ie.ToPowder(&noEi, &out, 0.1)); });
    EXPECT_EQ(log, (std::vector<std::string>{
                       "ERROR : VelkarisReductionInEla::ToPowder >> No Ei value is set in the header of data."}));

    ElementContainerMatrix m = PowderData({10}, {1});
    for (Double dq : {0.0, -0.1}) {
        log = LogOf([&] { EXPECT_FALSE(ie.ToPowder(&m, &out, dq)); });
        EXPECT_EQ(log, (std::vector<std::string>{"ERROR : VelkarisReductionInEla::ToPowder >> Invalid parameter of deltaQ."}));
    }

    ElementContainerMatrix monitorsOnly = PowderData({10}, {1});
    // Monitor arrays are passed over in the search for an energy axis, so a matrix holding nothing
    // else has none.
    monitorsOnly.PutPointer(0)->PutHeaderPointer()->OverWrite("TYPE", std::string("MONITOR"));
    log = LogOf([&] { EXPECT_FALSE(ie.ToPowder(&monitorsOnly, &out, 0.1)); });
    EXPECT_EQ(log, (std::vector<std::string>{"ERROR : VelkarisReductionInEla::ToPowder >> No hw vector is found."}));
    // None of the failed calls above has added an array to the output.
    EXPECT_EQ(out.PutSize(), 0u);

    ElementContainerMatrix done = PowderData({10}, {1});
    // With the step already in the source's record the call counts as a success, yet it produces
    // no output; a caller cannot rely on the return value alone.
    done.PutHeaderPointer()->OverWrite("DATAPROCESSED", std::vector<std::string>{"VelkarisReductionInEla::ToPowder"});
    EXPECT_TRUE(ie.ToPowder(&done, &out, 0.1));
    EXPECT_EQ(out.PutSize(), 0u) << "a recorded powder average is not made again";
}

TEST(VelkarisReductionInEla, KiKfMasksBinsWithoutAFinalEnergy) {
    // Ei 10: centres 5 and 7.5 get sqrt(10 / (10 - hw)); the bin centred at
    // Ei and the empty one past it keep their values and are masked.
    ElementContainerMatrix m;
    // The centres are 5, 7.5, 10 and 12, which leave final energies of 5, 2.5, 0 and -2. The
    // second bin gets sqrt(10 / 2.5) = 2.
    m.Add(Detector(0, {Pixel({4, 6, 9, 11, 13}, {1, 2, 3, 0}, {1, 1, 1, 0}, 0, "Energy")}));
    m.AddToHeader("Ei", 10.0);
    m.AddToHeader("DATAPROCESSED", std::vector<std::string>());
    VelkarisReductionInEla ie(&m);
    std::vector<std::string> log = LogOf([&] { EXPECT_TRUE(ie.KiKfCorrect()); });
    const Vec y = m(0, 0)->PutY(), e = m(0, 0)->PutE();
    EXPECT_DOUBLE_EQ(y[0], std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(y[1], 2 * std::sqrt(4.0));
    EXPECT_DOUBLE_EQ(e[1], std::sqrt(4.0));
    EXPECT_EQ(y[2], 3.0);
    // The mask is the error with its sign turned. The last bin has an error of 0, which has no
    // sign to turn, so there the test asks for any value below zero.
    EXPECT_EQ(e[2], -1.0);
    EXPECT_EQ(y[3], 0.0);
    EXPECT_LT(e[3], 0.0) << "an empty bin keeps its mask";
    EXPECT_TRUE(Contains(log, "KiKfCorrect >> 2 bin(s) without a positive final (or incident) energy"));

    // A fixed final energy 5: hw -6 would need an incident energy of -1.
    ElementContainerMatrix inv;
    inv.Add(Detector(0, {Pixel({-7, -5, 1}, {4, 5}, {1, 1}, 0, "Energy")}));
    inv(0, 0)->AddToHeader("Ef", 5.0);
    inv.AddToHeader("DATAPROCESSED", std::vector<std::string>());
    LogOf([&] { EXPECT_TRUE(ie.KiKfCorrect(&inv)); });
    EXPECT_EQ(inv(0, 0)->PutY()[0], 4.0);
    EXPECT_EQ(inv(0, 0)->PutE()[0], -1.0);
    // The second bin is centred on -2 and needs an incident energy of 3, so it is corrected by
    // sqrt(3/5) as usual although its neighbour is masked.
    EXPECT_DOUBLE_EQ(inv(0, 0)->PutY()[1], 5 * std::sqrt(3.0 / 5.0));
}

TEST(VelkarisReductionInEla, KiKfRefusesAnEnergyThatIsNotPositive) {
    VelkarisReductionInEla ie;
    for (Double E : {0.0, -5.0, std::nan("")}) {
        // Built by hand, since EnergyTransferData would leave out an Ei of 0, -5 or NaN and the
        // test would meet the "not set" error instead.
        ElementContainerMatrix m;
        m.Add(Detector(0, {Pixel({-5, -3, 5}, {10, 20}, {1, 2}, 0, "Energy")}));
        m.AddToHeader("Ei", E);
        m.AddToHeader("DATAPROCESSED", std::vector<std::string>());
        std::vector<std::string> log = LogOf([&] { EXPECT_FALSE(ie.KiKfCorrect(&m)) << "Ei " << E; });
        EXPECT_TRUE(Contains(log, "ERROR : KiKfCorrection >> Ei must be a positive finite energy")) << "Ei " << E;
        EXPECT_EQ(m(0, 0)->PutY(), (Vec{10, 20})) << "Ei " << E;
        EXPECT_TRUE(Record(m).empty()) << "Ei " << E;

        // The matrix has a good Ei here, so the refusal can come just from the Ef of the pixel; a
        // bad Ef does not fall back to Ei.
        ElementContainerMatrix f = EnergyTransferData(20.0);
        f(0, 0)->AddToHeader("Ef", E);
        log = LogOf([&] { EXPECT_FALSE(ie.KiKfCorrect(&f)) << "Ef " << E; });
        EXPECT_TRUE(Contains(log, "KiKfCorrect >> Ef must be a positive finite energy at (array 0, pixel 0)"))
            << "Ef " << E;
        EXPECT_EQ(f(0, 0)->PutY(), (Vec{10, 20})) << "Ef " << E;
    }
}

TEST(VelkarisReductionInEla, DHWMasksAZeroWidthBin) {
    ElementContainerMatrix m;
    // The edges have widths 2, 0 and 2. The middle bin keeps its 3 and has its error turned from 1
    // to -1, the outer ones are halved.
    ElementContainer ec = Pixel({4, 6, 6, 8}, {1, 3, 3}, {1, 1, 1}, 0, "Energy");
    ec.AddToHeader("MASKED", 0);
    ElementContainerArray eca = Detector(0, {ec});
    eca.AddToHeader("MASKED", 0);
    m.Add(eca);
    m.AddToHeader("DATAPROCESSED", std::vector<std::string>());
    VelkarisReductionInEla ie(&m);
    LogOf([&] { EXPECT_TRUE(ie.dHWCorrect()); });
    EXPECT_EQ(m(0, 0)->PutY(), (Vec{0.5, 3, 1.5}));
    EXPECT_EQ(m(0, 0)->PutE(), (Vec{0.5, -1, 0.5}));
}
