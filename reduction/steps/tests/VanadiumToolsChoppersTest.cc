/*
 * Checks the vanadium corrections: spectra are summed over an energy window into one container
 * with a slot per pixel id, and data are then divided by those sums with errors propagated. Most
 * inputs are flat energy spectra with one count value in every bin and an error of 1, so each sum
 * and error can be worked out by hand. The container made by one call is the input of the next, so
 * the slot layout and its header lists are pinned first. Failures are checked by both the
 * exception text and the printed lines.
 */
#include "reduction/steps/VanadiumToolsChoppers.hh"

#include "reduction/steps/TofToEnergyTransfer.hh"
#include "reduction/steps/tests/StepsTestData.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace steps_test;

namespace {

// Energy data: one bin per meV from 0 to 60, y = counts everywhere.
ElementContainer EnergyPixel(Int4 id, Double counts, Int4 masked = 0) {
    // There are 61 edges and 60 bins of 1 meV, so a window of n meV sums to n times counts, with
    // an error of sqrt(n).
    Vec x, y, e;
    for (int k = 0; k <= 60; ++k) x.push_back(k);
    y.assign(60, counts);
    e.assign(60, 1.0);
    ElementContainer ec = Pixel(x, y, e, id, "Energy");
    ec.AddToHeader("MASKED", masked);
    // Integer division puts ids 0 to 9 on PSD 0, 10 to 19 on PSD 1 and so on.
    ec.AddToHeader("PSDID", id / 10);
    return ec;
}

ElementContainerMatrix WhiteVanadium(const std::vector<Int4>& ids, Double counts = 1.0) {
    ElementContainerMatrix m;
    std::vector<ElementContainer> px;
    for (Int4 id : ids) px.push_back(EnergyPixel(id, counts));
    m.Add(Detector(0, px));
    // The record marks the data as already converted; without it MakeWhiteVanData reports that the
    // conversion is missing.
    m.AddToHeader("DATAPROCESSED", std::vector<std::string>{"TOF TO ENERGY CONVERSION"});
    return m;
}

// The reason of the error f throws, and what it printed.
template <typename F>
std::pair<std::string, std::vector<std::string> > Failure(F f) {
    // This text stays if f returns normally, so a missing exception fails the comparison with a
    // readable value.
    std::string what = "(no error)";
    std::vector<std::string> out = Lines(Captured([&] {
        try {
            f();
        } catch (const std::runtime_error& e) {
            // The reason is stored inside the captured call, so the lines printed before the throw
            // are still returned with it.
            what = e.what();
        }
    }));
    return std::make_pair(what, out);
}

Vec Sums(ElementContainer& v) { return v.Put("TotalCounts"); }

}  // namespace

TEST(VanadiumToolsChoppers, WhiteDataSlotsByPixelId) {
    ElementContainerMatrix m = WhiteVanadium({0, 1, 5});
    m(0, 1)->PutHeaderPointer()->OverWrite("MASKED", 1);
    VanadiumToolsChoppers vt;
    ElementContainer w;
    // The limits are given in descending order on purpose; the window still comes out as 10 to 50
    // meV, which is 40 bins of one count.
    Captured([&] { w = vt.MakeWhiteVanData(&m, 50, 10); });
    // The highest id, 5, calls for six slots although there are only three spectra. The x column
    // holds the ids, 0 in unfilled slots, and repeats the last one to have one value more than the
    // sums.
    EXPECT_EQ(w.PutX(), (Vec{0, 1, 0, 0, 0, 5, 5}));
    EXPECT_EQ(Sums(w), (Vec{40, 40, 0, 0, 0, 40}));
    EXPECT_NEAR(w.PutE()[0], std::sqrt(40.0), 1e-12);
    HeaderBase* h = w.PutHeaderPointer();
    EXPECT_EQ(h->PutDoubleVector("EnergyRange"), (Vec{10, 50}));
    EXPECT_EQ(h->PutInt4Vector("Included"), (std::vector<Int4>{1, 1, 0, 0, 0, 1}));
    // Unfilled slots are flagged as masked along with pixel 1. That pixel still has its sum and
    // its Included flag, so masking marks a slot without emptying it.
    EXPECT_EQ(h->PutInt4Vector("MASKEDLIST"), (std::vector<Int4>{0, 1, 1, 1, 1, 0}));
    EXPECT_EQ(h->PutInt4Vector("PSDIDLIST"), (std::vector<Int4>{0, 0, 0, 0, 0, 0}));
    // The three filled slots give 120 / 3 = 40; dividing by all six slots would give 20.
    EXPECT_EQ(h->PutDouble("AverageCount"), 40.0);
    EXPECT_EQ(h->PutString("VanadiumType"), "White");
    EXPECT_EQ(w.PutUnit("TotalCounts"), "None");
}

TEST(VanadiumToolsChoppers, MonitorsAddNothing) {
    ElementContainerMatrix m = WhiteVanadium({0, 1});
    // The monitor has 1000 counts per bin, so any leak into the sums or the average would be plain
    // to see.
    m.Add(Detector(9, {EnergyPixel(2, 1000.0)}, "MONITOR"));
    VanadiumToolsChoppers vt;
    ElementContainer w = vt.SummationEnergyRegion(&m, 0, 60);
    EXPECT_EQ(Sums(w), (Vec{60, 60, 0, 0})) << "four slots from 2 spectra x 2 arrays; the monitor's is not filled";
    EXPECT_EQ(w.PutHeaderPointer()->PutDouble("AverageCount"), 60.0);
}

TEST(VanadiumToolsChoppers, WhiteDataFromTimeOfFlight) {
    ElementContainerMatrix m;
    m.Add(Detector(0, {PixelAt({5000, 10000, 20000}, {7, 11}, {1, 1}, 0, {0, 0, 2000})}));
    m.AddToHeader("L1", 18000.0);
    VanadiumToolsChoppers vt;
    ElementContainer w;
    // With no conversion on record the sums are taken from a converted copy; the window up to 1000
    // meV takes in both bins, 7 + 11 = 18.
    const std::vector<std::string> out = Lines(Captured([&] { w = vt.MakeWhiteVanData(&m, 0, 1000); }));
    EXPECT_EQ(out, (std::vector<std::string>{"VanadiumTools >> This data has never passed through TOF TO ENERGY CONVERSION."}));
    EXPECT_NEAR(Sums(w)[0], 18.0, 1e-12) << "one energy bin spanning the window";
    EXPECT_TRUE(m(0, 0)->CheckKey("TOF")) << "the caller's matrix is not converted";
}

TEST(VanadiumToolsChoppers, MonoDataAroundTheElasticLine) {
    // Time-of-flight bins around the elastic time of a pixel 2500 mm away.
    const Double vi = std::sqrt(20.0) / std::sqrt(YXA_Mn / 2.0 * YXA_J2MEV);
    // The path is 18 m + 2.5 m, the same as the L1 header and pixel position below.
    const Double tel = 1.0e6 * 20.5 / vi;
    Vec tof;
    for (int k = -20; k <= 20; ++k) tof.push_back(tel + 20.0 * k);
    ElementContainerMatrix m;
    m.Add(Detector(0, {PixelAt(tof, Vec(40, 1.0), Vec(40, 1.0), 0, {0, 0, 2500})}));
    m.AddToHeader("L1", 18000.0);
    m.AddToHeader("Ei", 20.0);
    // Copied before any call, so the expected sum can be worked out by a separate conversion.
    ElementContainerMatrix reference = m;

    VanadiumToolsChoppers vt;
    // The second argument is the half width of the window, so 1.0 means -1 to 1 meV around the
    // elastic line.
    ElementContainer mono = vt.MakeMonoVanData(&m, 1.0);
    EXPECT_EQ(mono.PutHeaderPointer()->PutString("VanadiumType"), "Mono");
    EXPECT_EQ(mono.PutHeaderPointer()->PutDoubleVector("EnergyRange"), (Vec{-1, 1}));
    TofToEnergyTransfer conv;
    conv.SetTarget(&reference);
    ASSERT_TRUE(conv.Tof2EnergyTransfer(0.0));
    const std::pair<Double, Double> s = reference(0, 0)->Binning(Vec{-1, 1}).Sum(-1, 1);
    EXPECT_NEAR(Sums(mono)[0], s.first, 1e-12) << "the window [-1, 1] of energy transfer";
    // Guards against a false match: two empty windows would also agree above.
    EXPECT_GT(Sums(mono)[0], 1.0);

    // Here 20.0 repeats the Ei of the header, so only the sign of the width differs from the first
    // call.
    ElementContainer given = vt.MakeMonoVanData(&m, 20.0, -1.0, 0.0);
    EXPECT_EQ(Sums(given), Sums(mono)) << "a negative width means the same window";
    EXPECT_TRUE(m(0, 0)->CheckKey("TOF"));
}

TEST(VanadiumToolsChoppers, CorrectWhiteVan) {
    ElementContainerMatrix van = WhiteVanadium({0, 1}, 0.5);
    VanadiumToolsChoppers vt;
    ElementContainer w;
    Captured([&] { w = vt.MakeWhiteVanData(&van, 0, 8); });  // W = 4, eW = sqrt 8
    ElementContainerMatrix data = WhiteVanadium({1}, 2.0);
    const std::vector<std::string> out = Lines(Captured([&] { vt.CorrectWhiteVan(&data, w); }));
    EXPECT_EQ(out, (std::vector<std::string>{"Correct White Van psd=0", "finish Correct White Van"}));
    // With y = 2, e = 1 and W = 4 the two error terms are (e / W)^2 = 0.0625 and (y eW / W^2)^2 =
    // 0.125, which give an error of about 0.433.
    const Double y = 2.0 / 4.0, e = std::sqrt(std::pow(1.0 / 4, 2) + std::pow(2.0 / 16, 2) * 8);
    EXPECT_DOUBLE_EQ(data(0, 0)->PutY()[7], y);
    EXPECT_DOUBLE_EQ(data(0, 0)->PutE()[7], e);
    EXPECT_EQ(data(0, 0)->PutUnit("Intensity"), "None");

    // Pixel 0 has a slot and pixel 3 has none, so the failure comes after one spectrum is already
    // done.
    ElementContainerMatrix unknown = WhiteVanadium({0, 3}, 2.0);
    const auto f = Failure([&] { vt.CorrectWhiteVan(&unknown, w); });
    EXPECT_EQ(f.first, "EXCEPTION: given data does not match with vanadium data.");
    EXPECT_EQ(f.second.back(), "There is no White Vanadium information about PixelID=3");
    // The division works in place and is not rolled back, so running the same matrix again after
    // this exception would divide pixel 0 twice.
    EXPECT_EQ(unknown(0, 0)->PutY()[0], 0.5) << "spectra before the mismatch stay corrected";
}

TEST(VanadiumToolsChoppers, CorrectMonVanDividesByTheMonoSums) {
    ElementContainerMatrix van = WhiteVanadium({0, 1}, 0.5);
    VanadiumToolsChoppers vt;
    ElementContainer mv = vt.SummationEnergyRegion(&van, 0, 8);  // M = 4, eM = sqrt 8
    ElementContainerMatrix data = WhiteVanadium({0}, 2.0);
    ElementContainerMatrix out;
    // Unlike CorrectWhiteVan, this returns the corrected matrix and leaves its argument as it was.
    Captured([&] { out = vt.CorrectMonVan(data, mv); });
    EXPECT_DOUBLE_EQ(out(0, 0)->PutY()[3], 0.5);
    EXPECT_DOUBLE_EQ(out(0, 0)->PutE()[3], std::sqrt(1.0 / 16 + 2.0 * 2.0 * 8 / 256));
    EXPECT_EQ(data(0, 0)->PutY()[3], 2.0) << "the argument is a copy";

    ElementContainerMatrix unknown = WhiteVanadium({7}, 2.0);
    const auto f = Failure([&] { vt.CorrectMonVan(unknown, mv); });
    EXPECT_EQ(f.first, "EXCEPTION: given data does not match with vanadium data.");
}

TEST(VanadiumToolsChoppers, CorrectAllVan) {
    VanadiumToolsChoppers vt;
    ElementContainerMatrix a = WhiteVanadium({0, 1}, 0.5), b = WhiteVanadium({0, 1}, 1.0), c = WhiteVanadium({0, 1}, 2.0);
    // Four bins give sums of 2, 4 and 8 for the three containers, each with an error of sqrt(4) =
    // 2.
    ElementContainer wv = vt.SummationEnergyRegion(&a, 0, 4);   // 2
    ElementContainer mv = vt.SummationEnergyRegion(&b, 0, 4);   // 4
    ElementContainer wmv = vt.SummationEnergyRegion(&c, 0, 4);  // 8
    ElementContainerMatrix data = WhiteVanadium({1}, 3.0);
    ElementContainerMatrix out;
    const std::vector<std::string> printed = Lines(Captured([&] { out = vt.CorrectAllVan(data, wv, mv, wmv); }));
    EXPECT_EQ(printed, (std::vector<std::string>{"finish CorrectWhiteVan"}));
    // The data are multiplied by the white sum for the mono run and divided by the other two: 3 *
    // 8 / (2 * 4) = 3.
    EXPECT_DOUBLE_EQ(out(0, 0)->PutY()[0], 3.0 * 8 / (2 * 4));
    const Double W = 2, M = 4, Wm = 8, eW = 2, eM = 2, eWm = 2, y = 3, e = 1;
    // One term for each of the four inputs: 1, 0.5625, 2.25 and 9 add up to 12.8125, an error of
    // about 3.58.
    const Double expected = std::sqrt(std::pow(Wm * e / (M * W), 2) + std::pow(eWm * y / (M * W), 2) +
                                      std::pow(eM * Wm * y / (W * M * M), 2) + std::pow(eW * Wm * y / (M * W * W), 2));
    EXPECT_DOUBLE_EQ(out(0, 0)->PutE()[0], expected);

    ElementContainerMatrix longer = WhiteVanadium({0, 1, 2}, 1.0);
    ElementContainer mvLong = vt.SummationEnergyRegion(&longer, 0, 4);
    // Three slots meet two in both other containers, yet only the message for the mono pair
    // appears, so that pair is compared first.
    auto f = Failure([&] { vt.CorrectAllVan(data, wv, mvLong, wmv); });
    EXPECT_EQ(f.first, "EXCEPTION: ");
    EXPECT_EQ(f.second, (std::vector<std::string>{"White Vanadium for MonoVan and MonoVan are not match."}));
    f = Failure([&] { vt.CorrectAllVan(data, vt.SummationEnergyRegion(&longer, 0, 4), mv, wmv); });
    EXPECT_EQ(f.second, (std::vector<std::string>{"White Vanadium for sample and MonoVan are not match."}));

    // Ids 0 and 2 still need three slots, so the lengths agree with the full container and only
    // the unfilled slot 1 sets them apart.
    ElementContainerMatrix holed = WhiteVanadium({0, 2});
    ElementContainerMatrix three = WhiteVanadium({0, 1, 2});
    ElementContainer h = vt.SummationEnergyRegion(&holed, 0, 4);
    ElementContainer t = vt.SummationEnergyRegion(&three, 0, 4);
    f = Failure([&] { vt.CorrectAllVan(data, h, t, t); });
    EXPECT_EQ(f.second, (std::vector<std::string>{"Vanadium types are different."}));
}

TEST(VanadiumToolsChoppers, MakeVanECMLaysOutTheSums) {
    VanadiumToolsChoppers vt;
    // A new object has seen no matrix, so there is no layout to copy and the call must throw.
    auto f = Failure([&] { vt.MakeVanECM(ElementContainer()); });
    EXPECT_EQ(f.first, "Exception");
    EXPECT_EQ(f.second, (std::vector<std::string>{"VanadiumTools >>No ElementContainerMatrix as template."}));

    ElementContainerMatrix van = WhiteVanadium({0, 1}, 0.5);
    ElementContainer w;
    // This call also supplies the template: MakeVanECM below is given only the sums and still lays
    // them out like van.
    Captured([&] { w = vt.MakeWhiteVanData(&van, 10, 20); });
    ElementContainerMatrix laid = vt.MakeVanECM(w);
    ASSERT_EQ(laid.PutSize(), 1u);
    ASSERT_EQ(laid.PutPointer(0)->PutSize(), 2u);
    ElementContainer* one = laid(0, 1);
    EXPECT_EQ(one->PutX(), (Vec{10, 20}));
    // Ten bins of 0.5 counts make 5, stored as a single bin over the whole window.
    EXPECT_EQ(one->PutY(), (Vec{5}));
    EXPECT_NEAR(one->PutE()[0], std::sqrt(10.0), 1e-12);
    EXPECT_EQ(one->PutXYEKeys(), "Energy,Intensity,Error");
    EXPECT_EQ(one->PutUnit("Intensity"), "arb.unit");
    EXPECT_EQ(one->PutHeaderPointer()->PutDouble("TotalCounts"), 5.0);
    EXPECT_EQ(one->PutHeaderPointer()->PutInt4("PIXELID"), 1);

    // Pixel 4 has no slot in w, which was built from pixels 0 and 1, so this template is refused.
    ElementContainerMatrix other = WhiteVanadium({4});
    f = Failure([&] { vt.MakeVanECM(w, other); });
    EXPECT_EQ(f.first, "Exceptions");
    EXPECT_EQ(f.second, (std::vector<std::string>{
                            "VanadiumTools >> This Vanadium container is not match for loaded ElementContainerMatrix "}));
}

TEST(VanadiumToolsChoppers, CheckDataProcessedIsASubstringTest) {
    VanadiumToolsChoppers vt;
    ElementContainerMatrix m;
    EXPECT_FALSE(vt.CheckDataProcessed(&m, ""));
    m.AddToHeader("DATAPROCESSED", std::vector<std::string>{"TOF TO ENERGY TRANSFER CONVERSION"});
    // Part of a recorded entry is enough for a match, so a short phrase can hit more than one kind
    // of conversion; the full name in the next check keeps the two conversions apart.
    EXPECT_TRUE(vt.CheckDataProcessed(&m, "ENERGY TRANSFER"));
    EXPECT_FALSE(vt.CheckDataProcessed(&m, "TOF TO ENERGY CONVERSION"));
    EXPECT_TRUE(vt.CheckDataProcessed(&m, ""));
}
