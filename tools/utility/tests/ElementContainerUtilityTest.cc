/*
 * Runs ElementContainerUtility on small hand-built spectra and matrices and compares values,
 * errors, Scaling, header entries and printed messages with numbers worked out by hand. The unit
 * serves as a trace of writing: a spectrum starts with its own unit, and a write-back turns it
 * into "None", so an unchanged unit shows that a call refused or had nothing to do. Messages are
 * read by capturing stdout around a call; a capture has to be collected before the next one
 * starts.
 */
#include "tools/utility/ElementContainerUtility.hh"

#include "tools/tests/ToolsTestData.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace tools_test;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// The container is taken by value, so the caller's spectrum stays without Scaling. The new vector
// gets one entry per Y value, the length the corrections need.
ElementContainer WithScaling(ElementContainer ec, Double s) {
    ec.Add("Scaling", Vec(ec.PutY().size(), s));
    return ec;
}

// A yUnit of "None" demands that both Y and E were written back, and the original unit demands
// that neither was. The key checks catch a write-back that removed a vector and did not assign X,
// Y and E again.
void ExpectUnits(ElementContainer& ec, const char* yUnit, const std::string& what) {
    EXPECT_EQ(ec.PutUnit("Intensity"), yUnit) << what;
    EXPECT_EQ(ec.PutUnit("Error"), yUnit) << what;
    EXPECT_EQ(ec.PutUnit("Energy"), "meV") << what << ": x keeps its unit";
    EXPECT_EQ(ec.PutXKey(), "Energy") << what;
    EXPECT_EQ(ec.PutYKey(), "Intensity") << what;
    EXPECT_EQ(ec.PutEKey(), "Error") << what;
}

}  // namespace

TEST(UtilityScaling, SetPutAndConstants) {
    ElementContainerUtility u;
    EXPECT_EQ(ElementContainerUtility::SCALING(), "Scaling");
    // Equal addresses show that each call hands out a reference to one and the same string, not a
    // fresh copy.
    EXPECT_EQ(&ElementContainerUtility::SCALING(), &ElementContainerUtility::SCALING());
    EXPECT_EQ(ElementContainerUtility::MINIMUM_VALUE, 1e-20);
    EXPECT_EQ(ElementContainerUtility::MINIMUN_ERROR, 1e-20);
    ElementContainer ec = Ramp(3, 0, 3);
    EXPECT_EQ(u.ScalingExists(&ec), 0);
    EXPECT_EQ(u.SetScaling(&ec, 2.5), &ec);
    EXPECT_EQ(u.ScalingExists(&ec), 1);
    EXPECT_EQ(u.PutScaling(&ec), Vec(3, 2.5));
    u.SetScaling(&ec, 4.0);
    EXPECT_EQ(u.PutScaling(&ec), Vec(3, 4.0)) << "replaced";
    EXPECT_EQ(ec.PutUnit("Intensity"), "counts") << "Y untouched";

    // With no Y values the Scaling vector is still added, with length zero, so its presence alone
    // does not mean that it holds a value.
    ElementContainer empty = Spectrum({0, 1}, {}, {});
    u.SetScaling(&empty, 1.0);
    EXPECT_EQ(empty.CheckKey("Scaling"), 1u);
    EXPECT_TRUE(u.PutScaling(&empty).empty());

    // A missing Scaling also yields an empty vector; only the printed message tells it from the
    // empty one above.
    ElementContainer none = Ramp(2, 0, 1);
    CaptureStdout();
    EXPECT_TRUE(u.PutScaling(&none).empty());
    EXPECT_NE(GetCapturedStdout().find("Scaling is not registered in this map."), std::string::npos);
}

// Scaling is divided by the factor while Y is multiplied by it, so Y times Scaling stays the same:
// a first bin of 1 with Scaling 1 becomes 2 with Scaling 0.5. The error takes the same signed
// factor as Y.
TEST(UtilityCorrections, MultiplyKeepsCounts) {
    ElementContainerUtility u;
    struct Case {
        const char* what;
        bool scaling;
        Double factor;
        Vec y, e, s;
    };
    // Factor 0 cannot be divided by, so Scaling is expected to become 0 there rather than
    // infinite. Factor -1 turns the signs of Y, E and Scaling alike.
    const Case cases[] = {
        {"by 2 without Scaling", false, 2.0, {2, 4, 6}, {2, 2, 2}, {}},
        {"by 2 with Scaling", true, 2.0, {2, 4, 6}, {2, 2, 2}, {0.5, 0.5, 0.5}},
        {"by 0 with Scaling", true, 0.0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"by -1 with Scaling", true, -1.0, {-1, -2, -3}, {-1, -1, -1}, {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        ElementContainer ec = Ramp(3, 0, 3);
        if (c.scaling) ec = WithScaling(ec, 1.0);
        EXPECT_EQ(u.Multiply(&ec, c.factor), &ec);
        EXPECT_EQ(ec.PutY(), c.y) << c.what;
        EXPECT_EQ(ec.PutE(), c.e) << c.what;
        if (c.scaling) {
            EXPECT_EQ(ec.Put("Scaling"), c.s) << c.what;
        }
        ExpectUnits(ec, "None", c.what);
    }
    // One Scaling value for three bins cannot be matched bin by bin, so the call has to stop
    // before Y is touched.
    ElementContainer shortS = Ramp(3, 0, 3);
    shortS.Add("Scaling", Vec{1.0});
    u.Multiply(&shortS, 2.0);
    EXPECT_EQ(shortS.PutY(), (Vec{1, 2, 3})) << "a short Scaling leaves the spectrum";
}

// Both corrections end in a multiplication, so Scaling moves against Y here as well. The solid
// angle factor is the argument over the pixel's own value; the ki/kf factor is the square root of
// Ei over the final energy at the bin centre.
TEST(UtilityCorrections, SolidAngleAndKiKf) {
    ElementContainerUtility u;
    ElementContainer ec = WithScaling(Ramp(2, 0, 2), 1.0);
    ec.AddToHeader("PixelSolidAngle", 0.5);
    // The factor is 0.5 / 0.5 = 1: the values stay, but the spectrum is written back, which the
    // unit "None" shows.
    u.SolidAngleCorrection(&ec, 0.5);
    EXPECT_EQ(ec.PutY(), (Vec{1, 2}));
    ExpectUnits(ec, "None", "same solid angle");
    // The factor is now 1.0 / 0.5 = 2, so Y doubles from {1, 2} to {2, 4} and Scaling halves to
    // 0.5.
    u.SolidAngleCorrection(&ec, 1.0);
    EXPECT_EQ(ec.PutY(), (Vec{2, 4}));
    EXPECT_EQ(ec.Put("Scaling"), (Vec{0.5, 0.5}));

    ElementContainer noOmega = Ramp(2, 0, 2);
    CaptureStdout();
    u.SolidAngleCorrection(&noOmega, 1.0);
    EXPECT_NE(GetCapturedStdout().find("PixelSolidAngle"), std::string::npos);
    EXPECT_EQ(noOmega.PutY(), (Vec{1, 2}));
    ExpectUnits(noOmega, "counts", "missing solid angle");

    // X is an energy transfer. The bin centres 5 and 7 leave final energies of 5 and 3 for an Ei
    // of 10, hence the factors sqrt(10 / 5) and sqrt(10 / 3).
    ElementContainer k = WithScaling(Spectrum({4, 6, 8}, {1, 1}, {1, 1}), 1.0);
    u.KiKfCorrection(&k, 10.0);
    EXPECT_DOUBLE_EQ(k.PutY()[0], std::sqrt(10.0 / 5.0));
    EXPECT_DOUBLE_EQ(k.PutY()[1], std::sqrt(10.0 / 3.0));
    EXPECT_DOUBLE_EQ(k.Put("Scaling")[0], 1.0 / std::sqrt(2.0));
    // Bins centred at and beyond Ei have no final energy: they keep their
    // value and Scaling and are masked, as the reduction's ki/kf step does.
    ElementContainer beyond = WithScaling(Spectrum({4, 6, 9, 11, 11.5, 13.5}, {1, 2, 3, 4, 0}, {1, 1, 1, 1, 0}), 1.0);
    // The centres are 5, 7.5, 10, 11.25 and 12.5, which leave 5, 2.5, 0, -1.25 and -2.5. Only the
    // first two bins get a factor, sqrt(2) and sqrt(4); the centre exactly at Ei already counts as
    // having no final energy.
    u.KiKfCorrection(&beyond, 10.0);
    EXPECT_EQ(beyond.PutY(), (Vec{std::sqrt(2.0), 2 * std::sqrt(4.0), 3, 4, 0}));
    const Vec be = beyond.PutE();
    EXPECT_EQ(Vec(be.begin(), be.begin() + 4), (Vec{std::sqrt(2.0), std::sqrt(4.0), -1, -1}));
    // The last bin has a zero error, and a plain change of sign would leave it looking unmasked.
    // Only the sign matters to this check, so it stands apart from the exact comparison above.
    EXPECT_LT(be[4], 0.0) << "an empty bin beyond Ei is masked too";
    EXPECT_EQ(beyond.Put("Scaling"), (Vec{1 / std::sqrt(2.0), 1 / std::sqrt(4.0), 1, 1, 1}));
    // Each of these energies is refused as a whole: no bin is scaled and no bin is masked, unlike
    // a usable Ei that merely lies below some bins.
    for (Double Ei : {0.0, -5.0, std::nan("")}) {
        ElementContainer bad = Spectrum({4, 6}, {1}, {1});
        CaptureStdout();
        u.KiKfCorrection(&bad, Ei);
        EXPECT_NE(GetCapturedStdout().find("KiKfCorrection >> Ei must be a positive finite energy"), std::string::npos)
            << "Ei " << Ei;
        EXPECT_EQ(bad.PutY(), Vec{1}) << "Ei " << Ei;
        EXPECT_EQ(bad.PutE(), Vec{1}) << "Ei " << Ei;
    }
    // Two edges for two values make no bins, so there is no centre from which to take a final
    // energy.
    ElementContainer point = Spectrum({4, 6}, {1, 1}, {1, 1});
    u.KiKfCorrection(&point, 10.0);
    EXPECT_EQ(point.PutY(), (Vec{1, 1})) << "point data are left alone";

    // The matrix form takes Ei from the matrix header. It is tried without the entry, with a
    // negative value and with a usable one on the same matrix, so the final factor sqrt(10 / 5)
    // also shows that the two refusals had not scaled the pixel before.
    ElementContainerMatrix m;
    m.Add(Array("PSD", {Spectrum({4, 6}, {1}, {1})}));
    CaptureStdout();
    u.KiKfCorrection(&m);
    EXPECT_NE(GetCapturedStdout().find("\"Ei\""), std::string::npos);
    EXPECT_EQ(m(0, 0)->PutY(), Vec{1}) << "a matrix without Ei is left alone";
    m.AddToHeader("Ei", -10.0);
    CaptureStdout();
    u.KiKfCorrection(&m);
    EXPECT_NE(GetCapturedStdout().find("the matrix is left as it was"), std::string::npos);
    EXPECT_EQ(m(0, 0)->PutY(), Vec{1}) << "a matrix with a negative Ei is left alone";
    m.PutHeaderPointer()->OverWrite("Ei", 10.0);
    u.KiKfCorrection(&m);
    EXPECT_DOUBLE_EQ(m(0, 0)->PutY()[0], std::sqrt(2.0));
}

// Replacing zeros sets both Y and E of a bin to 1e-20, whatever the error was. The constant-value
// calls change Y alone and leave errors and Scaling as they are.
TEST(UtilityCorrections, ZerosAndConstants) {
    ElementContainerUtility u;
    ElementContainer z = Spectrum({0, 1, 2, 3, 4}, {0, -0.0, 3, 0}, {1, 1, 1, 1});
    // Negative zero compares equal to zero and is replaced too; the bin with 3 keeps its error of
    // 1.
    u.ZeroToMinumumValue(&z);
    EXPECT_EQ(z.PutY(), (Vec{1e-20, 1e-20, 3, 1e-20}));
    EXPECT_EQ(z.PutE(), (Vec{1e-20, 1e-20, 1, 1e-20}));
    // Neither -1 nor NaN compares equal to zero. With nothing to replace the spectrum is not
    // written back at all, so its unit survives.
    ElementContainer nz = Spectrum({0, 1, 2}, {-1, std::numeric_limits<double>::quiet_NaN()}, {1, 1});
    u.ZeroToMinumumValue(&nz);
    ExpectUnits(nz, "counts", "nothing to replace");

    ElementContainer c = WithScaling(Ramp(2, 0, 2), 3.0);
    u.AddConstValue(&c, 0.5);
    EXPECT_EQ(c.PutY(), (Vec{1.5, 2.5}));
    EXPECT_EQ(c.PutE(), (Vec{1, 1}));
    EXPECT_EQ(c.PutUnit("Error"), "counts") << "only Y is written back";
    u.SetConstValue(&c, 7.0);
    EXPECT_EQ(c.PutY(), (Vec{7, 7}));
    EXPECT_EQ(c.Put("Scaling"), (Vec{3, 3}));
}

TEST(UtilityCorrections, MatrixFormsVisitPsdArraysOnly) {
    ElementContainerUtility u;
    ElementContainerMatrix m;
    // The array type has to match "PSD" exactly: lower case, a trailing blank and an empty type
    // all keep an array out. Only array 0 may therefore change, and only it may gain a Scaling.
    for (const char* t : {"PSD", "psd", "PSD ", "MONITOR", ""}) m.Add(Array(t, {Ramp(2, 0, 2), Ramp(2, 0, 2)}));
    u.Multiply(&m, 2.0);
    u.SetScaling(&m, 5.0);
    u.ZeroToMinumumValue(&m);
    for (UInt4 i = 0; i < m.PutSize(); ++i)
        for (UInt4 j = 0; j < 2; ++j) {
            EXPECT_EQ(m(i, j)->PutY(), i == 0 ? Vec({2, 4}) : Vec({1, 2})) << "array " << i;
            EXPECT_EQ(m(i, j)->CheckKey("Scaling"), i == 0 ? 1u : 0u) << "array " << i;
        }
}

// A bin that is partly covered adds its value times the covered fraction, and its squared error
// times the same fraction. For 5..25 the sum is 0.5 * 1 + 2 + 0.5 * 3 = 4 and the error is
// sqrt(0.5 + 1 + 0.5) = sqrt(2). For 12..18 the fraction is 0.6, which gives 1.2 and sqrt(0.6).
TEST(UtilityBackground, IntegrateIntensity) {
    ElementContainerUtility u;
    ElementContainer ec = Spectrum({0, 10, 20, 30}, {1, 2, 3}, {1, 1, 1});
    struct Case {
        Double from, to, sum, err;
    };
    const Case cases[] = {
        {5, 25, 4.0, 1.4142135623730951},  {0, 100, 6, std::sqrt(3.0)},      {12, 18, 1.2, 0.7745966692414834},
        {-5, 15, 2, 1.224744871391589},     {35, 40, 0, 0},                    {10, 20, 2, 1},
        // Windows that meet no bin: the integral of an empty overlap.
        {-10, -5, 0, 0},                    {-10, 0, 0, 0},                    {30, 35, 0, 0},
        {25, 5, 0, 0},                      {15, 15, 0, 0},                    {std::nan(""), 15, 0, 0},
        {5, std::nan(""), 0, 0},            {-HUGE_VAL, -HUGE_VAL, 0, 0},      {-HUGE_VAL, HUGE_VAL, 6, std::sqrt(3.0)},
    };
    for (const Case& c : cases) {
        // The start values of -9 match no expected result, so a call that returned without setting
        // its outputs would fail, also for the windows that meet no bin.
        Double sum = -9, err = -9;
        u.IntegrateIntensity(sum, err, &ec, c.from, c.to);
        EXPECT_NEAR(sum, c.sum, 1e-12) << c.from << ".." << c.to;
        EXPECT_NEAR(err, c.err, 1e-12) << c.from << ".." << c.to;
    }
    // Point data give a sum of 0 with an error of -1. The negative error is what separates this
    // refusal from an empty overlap, which gives 0 and 0.
    ElementContainer point = Spectrum({0, 10, 20}, {1, 2, 3}, {1, 1, 1});
    Double sum = 5, err = 5;
    u.IntegrateIntensity(sum, err, &point, 0, 100);
    EXPECT_EQ(sum, 0.0);
    EXPECT_EQ(err, -1.0);
}

// A background level per microsecond is turned into counts per energy bin through the bin's width
// in flight time. The level comes either as a number or as the mean of a source spectrum over a
// time window, and it is then set into the target or subtracted from it.
TEST(UtilityBackground, LevelAndMeasuredForms) {
    ElementContainerUtility u;
    // One bin from 0 to 10, with a pixel position whose length is sqrt(1500^2 + 2000^2) = 2500 mm,
    // the flight path used in the expected values.
    auto target = [](bool scaling) {
        ElementContainer t = Spectrum({0, 10}, {9}, {9});
        t.AddToHeader("PixelPosition", Vec{0, 1500, 2000});
        if (scaling) t.Add("Scaling", Vec{7});
        return t;
    };
    ElementContainer a = target(true), b = target(false);
    // At Ei 20 the bin edges leave final energies of 20 and 10, whose flight times over 2500 mm
    // differ by about 529.395 us; times 0.001 this is 0.529395.
    u.SetTimeIndependentBkg(&a, 0.001, 0, 20.0);
    // The flag 1 adds the ki/kf factor at the bin centre: sqrt(20 / 15) = 1.1547, and 0.529395 *
    // 1.1547 = 0.611293.
    u.SetTimeIndependentBkg(&b, 0.001, 1, 20.0);
    EXPECT_NEAR(a.PutY()[0], 0.52939529, 1e-8);
    EXPECT_NEAR(b.PutY()[0], 0.61129303, 1e-8);
    // A level given as a number carries no error, so Y / E^2 cannot serve as the weight and
    // Scaling is set to 1 instead.
    EXPECT_EQ(a.PutE()[0], 0.0);
    EXPECT_EQ(a.Put("Scaling")[0], 1.0);

    // A flat source of 2 counts per microsecond, errors 1 per 1-us bin.
    Vec tx(101), ty(100, 2.0), te(100, 1.0);
    for (int i = 0; i <= 100; ++i) tx[i] = 1000 + i;
    ElementContainer src = Spectrum(tx, ty, te);
    ElementContainer m = target(true);
    u.SetTimeIndependentBkg(&m, &src, 1010, 1050, 0, 20.0);
    // B is the width of the target bin in microseconds, about 529.395.
    const double B = 2500 * 0.001 * 0.002286287 * 1e6 * (1 / std::sqrt(10.0) - 1 / std::sqrt(20.0));
    // The window 1010..1050 covers 40 source bins with error 1 each. Their sum has the error
    // sqrt(40), and dividing by the 40 us gives the error of the mean level, about 0.158.
    const double H = std::sqrt(40.0) / 40.0;
    EXPECT_NEAR(m.PutY()[0], 2.0 * B, 1e-9);
    EXPECT_NEAR(m.PutE()[0], H * B, 1e-9);
    // A measured background has an error, so its weight is Y / E^2; the old Scaling of 7 is
    // replaced.
    EXPECT_NEAR(m.Put("Scaling")[0], m.PutY()[0] / (m.PutE()[0] * m.PutE()[0]), 1e-9);

    ElementContainer s = target(true);
    // The factor 0.5 applies to the background and to its error before the two errors are added in
    // quadrature. The result may fall below zero: 9 - 529.4 is about -520.4. Scaling keeps its 7.
    u.SubtractTimeIndependentBkg(&s, &src, 1010, 1050, 0, 0.5, 20.0);
    EXPECT_NEAR(s.PutY()[0], 9 - 2.0 * 0.5 * B, 1e-9);
    EXPECT_NEAR(s.PutE()[0], std::hypot(9.0, H * 0.5 * B), 1e-9);
    EXPECT_EQ(s.Put("Scaling")[0], 7.0);
    // With factor 0 the value stays 9, yet the target is written back, so this is not the same as
    // a refusal.
    ElementContainer z = target(false);
    u.SubtractTimeIndependentBkg(&z, &src, 1010, 1050, 0, 0.0, 20.0);
    EXPECT_EQ(z.PutY()[0], 9.0);
    EXPECT_EQ(z.PutUnit("Intensity"), "None");

    // Refusals: the target is left as it was.
    ElementContainer pointSrc = Spectrum({1, 2}, {1, 1}, {1, 1});
    ElementContainer shortPos = Spectrum({0, 10}, {9}, {9});
    shortPos.AddToHeader("PixelPosition", Vec{0, 1500});
    ElementContainer shortScaling = target(false);
    shortScaling.Add("Scaling", Vec{});
    struct Refusal {
        const char* what;
        ElementContainer t;
        ElementContainer* source;
    };
    Refusal refusals[] = {
        {"source no histogram", target(false), &pointSrc},
        {"PixelPosition of two values", shortPos, &src},
        {"short Scaling", shortScaling, &src},
    };
    for (Refusal& r : refusals) {
        u.SetTimeIndependentBkg(&r.t, r.source, 1010, 1050, 0, 20.0);
        // Subtraction leaves "Scaling" alone, so only the other refusals hold for it.
        if (r.t.CheckKey("Scaling") == 0) u.SubtractTimeIndependentBkg(&r.t, r.source, 1010, 1050, 0, 1.0, 20.0);
        // The level form has no source to refuse. The target paired with the point-data source is
        // itself usable and would be changed, so that case is left out here.
        if (r.source == &src) u.SetTimeIndependentBkg(&r.t, 0.001, 0, 20.0);
        EXPECT_EQ(r.t.PutY(), Vec{9}) << r.what;
        // The values alone would not show a write-back of unchanged numbers; the unit does.
        EXPECT_EQ(r.t.PutUnit("Intensity"), "counts") << r.what;
    }
}

TEST(UtilityBackground, WindowsBesideTheSourceMeasureNoBackground) {
    // A flat source over 1000..1100 us; windows before it, after it, reversed
    // or empty measure nothing: a subtraction leaves the target as it was, a
    // set gives a zero background that weighs like a given level.
    ElementContainerUtility u;
    Vec tx(101), ty(100, 2.0), te(100, 1.0);
    for (int i = 0; i <= 100; ++i) tx[i] = 1000 + i;
    ElementContainer src = Spectrum(tx, ty, te);
    auto target = [] {
        ElementContainer t = Spectrum({0, 5, 10}, {100, 50}, {10, 7});
        t.AddToHeader("PixelPosition", Vec{0, 1500, 2000});
        t.Add("Scaling", Vec{3, 3});
        return t;
    };
    // A window that is well formed but lies beside the data counts as measured, with a level of
    // zero. A window of no or negative width is refused, and only the set form can show the
    // difference, since subtracting zero also leaves the values alone.
    struct Window {
        const char* what;
        Double tmin, tmax;
        bool measured;  // false: refused, the target stays as it was
    };
    const Window windows[] = {
        {"before the data", 100, 900, true},
        {"after the data", 2000, 3000, true},
        {"reversed", 1050, 1010, false},
        {"empty", 1050, 1050, false},
    };
    for (const Window& w : windows) {
        ElementContainer sub = target(), set = target();
        u.SubtractTimeIndependentBkg(&sub, &src, w.tmin, w.tmax, 1, 1.0, 20.0);
        EXPECT_EQ(sub.PutY(), (Vec{100, 50})) << w.what;
        EXPECT_EQ(sub.PutE(), (Vec{10, 7})) << w.what;
        u.SetTimeIndependentBkg(&set, &src, w.tmin, w.tmax, 0, 20.0);
        EXPECT_EQ(set.PutY(), (w.measured ? Vec{0, 0} : Vec{100, 50})) << w.what;
        EXPECT_EQ(set.PutE(), (w.measured ? Vec{0, 0} : Vec{10, 7})) << w.what;
        // Zero counts with zero error would make the weight 0 / 0, so a measured zero gets the
        // weight 1. In the refused cases the old weight 3 is still there.
        EXPECT_EQ(set.Put("Scaling"), (w.measured ? Vec{1, 1} : Vec{3, 3})) << w.what;
    }
    ElementContainerMatrix t, r;
    t.AddToHeader("Ei", 20.0);
    t.Add(Array("PSD", {target()}));
    r.Add(Array("PSD", {src}));
    // The incident energy comes from the header of the target matrix, and the source pixel is the
    // one at the same place in the second matrix.
    u.SubtractTimeIndependentBkg(&t, &r, 100, 900, 0, 1.0);
    EXPECT_EQ(t(0)->PutPointer(0)->PutY(), (Vec{100, 50}));
    EXPECT_EQ(t(0)->PutPointer(0)->PutE(), (Vec{10, 7}));
}

TEST(UtilityBackground, BinsWithoutAFlightTimeKeepTheirValuesAndAreMasked) {
    // Ei 20 meV over energy transfers 0..10..20..25: bin 1 ends at Ei and
    // bin 2 lies beyond it; neither has a flight time over L2 = 2500 mm.
    ElementContainerUtility u;
    Vec tx(101), ty(100, 2.0), te(100, 1.0);
    for (int i = 0; i <= 100; ++i) tx[i] = 1000 + i;
    ElementContainer src = Spectrum(tx, ty, te);
    auto target = [] {
        // At Ei 20 the edges leave final energies of 20, 10, 0 and -5, so bin 0 alone has a finite
        // flight time at both ends. The errors 0 and 2 of the other bins cover both ways of
        // masking: 0 becomes -1e-32 and 2 becomes -2.
        ElementContainer t = Spectrum({0, 10, 20, 25}, {9, 8, 7}, {3, 0, 2});
        t.AddToHeader("PixelPosition", Vec{0, 1500, 2000});
        t.Add("Scaling", Vec{5, 5, 5});
        return t;
    };
    const double B = 2500 * 0.001 * 0.002286287 * 1e6 * (1 / std::sqrt(10.0) - 1 / std::sqrt(20.0));
    const double H = std::sqrt(40.0) / 40.0;
    // Each case wraps one form of the call, so all of them face the same checks on bins 1 and 2,
    // and only bin 0 has its own expected numbers. In the measured case the weight Y / E^2 is 2B /
    // (H * B)^2, which reduces to 2 / H^2 / B.
    struct Case {
        const char* what;
        std::function<void(ElementContainer*)> call;
        Double y0, e0, s0;  // bin 0 afterwards
    };
    const Case cases[] = {
        {"level", [&](ElementContainer* t) { u.SetTimeIndependentBkg(t, 0.001, 0, 20.0); }, 0.52939529, 0.0, 1.0},
        {"measured", [&](ElementContainer* t) { u.SetTimeIndependentBkg(t, &src, 1010, 1050, 0, 20.0); }, 2.0 * B,
         H * B, 2.0 / (H * H) / B},
        {"subtracted", [&](ElementContainer* t) { u.SubtractTimeIndependentBkg(t, &src, 1010, 1050, 0, 0.5, 20.0); },
         9 - B, std::hypot(3.0, H * 0.5 * B), 5},
        {"subtracted, factor 0",
         [&](ElementContainer* t) { u.SubtractTimeIndependentBkg(t, &src, 1010, 1050, 0, 0.0, 20.0); }, 9, 3, 5},
    };
    for (const Case& c : cases) {
        ElementContainer t = target();
        c.call(&t);
        const Vec y = t.PutY(), e = t.PutE(), sc = t.Put("Scaling");
        EXPECT_NEAR(y[0], c.y0, 1e-8) << c.what;
        EXPECT_NEAR(e[0], c.e0, 1e-8) << c.what;
        EXPECT_NEAR(sc[0], c.s0, 1e-8 * c.s0) << c.what;
        EXPECT_EQ(Vec(y.begin() + 1, y.end()), (Vec{8, 7})) << c.what;
        EXPECT_EQ(Vec(e.begin() + 1, e.end()), (Vec{-1e-32, -2})) << c.what;
        // Masked bins keep their Scaling too, also in the forms that give bin 0 a new weight. With
        // factor 0 nothing is subtracted, yet these bins are still masked.
        EXPECT_EQ(Vec(sc.begin() + 1, sc.end()), (Vec{5, 5})) << c.what;
    }
    // An incident energy that is not a positive number leaves the target as it was.
    for (Double Ei : {0.0, -5.0, std::nan("")}) {
        // Without a usable Ei no bin is masked either: the errors stay 3, 0 and 2.
        ElementContainer a = target(), b = target(), c = target();
        u.SetTimeIndependentBkg(&a, 0.001, 0, Ei);
        u.SetTimeIndependentBkg(&b, &src, 1010, 1050, 1, Ei);
        u.SubtractTimeIndependentBkg(&c, &src, 1010, 1050, 1, 1.0, Ei);
        for (ElementContainer* t : {&a, &b, &c}) {
            EXPECT_EQ(t->PutY(), (Vec{9, 8, 7})) << Ei;
            EXPECT_EQ(t->PutE(), (Vec{3, 0, 2})) << Ei;
        }
    }
}

// Target and reference arrays are paired by index, and the target's array type decides which pairs
// count, since the reference arrays here have an empty type. Each detector is multiplied by the
// mean level of the usable detectors over its own level.
TEST(UtilityBackground, MatrixPairingAndPsdIntCorrection) {
    ElementContainerUtility u;
    auto pixel = [](double y) {
        ElementContainer t = Spectrum({0, 1, 2}, {y, y}, {1, 1});
        t.AddToHeader("PixelPosition", Vec{0, 0, 2000});
        return t;
    };
    ElementContainerMatrix t, r;
    t.AddToHeader("Ei", 20.0);
    t.Add(Array("PSD", {pixel(1), pixel(1)}));
    t.Add(Array("MONITOR", {pixel(1)}));
    t.Add(Array("PSD", {pixel(1), pixel(1)}));
    t.Add(Array("PSD", {pixel(1)}));
    // Reference levels: detector 0 integrates to 4 per pixel, detector 2 to 2.
    r.Add(Array("", {pixel(2), pixel(2)}));
    r.Add(Array("", {pixel(5)}));
    r.Add(Array("", {pixel(1), pixel(1)}));
    r.Add(Array("", {pixel(0)}));
    t(0, 1)->AddToHeader("MASKED", 1);
    r(0, 1)->PutHeaderPointer()->OverWrite("MASKED", 1);  // masks are read from the target
    u.PsdIntCorrection(&t, &r, 0, 2);
    // The monitor's reference (5 + 5 = 10) and the zero reference of detector 3 stay out of the
    // mean, which is 3. Detector 0 is then scaled by 3 / 4 and detector 2 by 3 / 2.
    const double mean = (4.0 + 2.0) / 2;
    EXPECT_DOUBLE_EQ(t(0, 0)->PutY()[0], mean / 4.0);
    EXPECT_DOUBLE_EQ(t(0, 1)->PutY()[0], mean / 4.0) << "masked pixels are scaled too";
    EXPECT_DOUBLE_EQ(t(1, 0)->PutY()[0], 1.0) << "monitor";
    EXPECT_DOUBLE_EQ(t(2, 0)->PutY()[0], mean / 2.0);
    EXPECT_DOUBLE_EQ(t(3, 0)->PutY()[0], 1.0) << "a zero reference leaves the detector";

    // With a single PSD its own level is the mean, so the factor is 1. The unit "None" tells this
    // from a detector that was skipped.
    ElementContainerMatrix one, oneRef;
    one.Add(Array("MONITOR", {pixel(1)}));
    one.Add(Array("PSD", {pixel(1)}));
    oneRef.Add(Array("", {pixel(3)}));
    oneRef.Add(Array("", {pixel(3)}));
    u.PsdIntCorrection(&one, &oneRef, 0, 2);
    EXPECT_DOUBLE_EQ(one(1, 0)->PutY()[0], 1.0);
    EXPECT_EQ(one(1, 0)->PutUnit("Intensity"), "None") << "multiplied by 1";

    // Background over matrices stops at the first count mismatch.
    ElementContainerMatrix bt, bs;
    bt.AddToHeader("Ei", 20.0);
    // Array 1 has two target pixels against one source pixel. Array 0 is already written when this
    // is met, and array 2 stays untouched although its own counts agree.
    for (int i = 0; i < 3; ++i) bt.Add(Array("PSD", {pixel(1), pixel(1)}));
    bs.Add(Array("", {pixel(1), pixel(1)}));
    bs.Add(Array("", {pixel(1)}));
    bs.Add(Array("", {pixel(1), pixel(1)}));
    u.SetTimeIndependentBkg(&bt, &bs, 0, 2, 0);
    EXPECT_NE(bt(0, 0)->PutY()[0], 1.0);
    EXPECT_EQ(bt(1, 0)->PutY()[0], 1.0);
    EXPECT_EQ(bt(2, 0)->PutY()[0], 1.0);
}

TEST(UtilityCombine, CalcAndAverageContainers) {
    ElementContainerUtility u;
    ElementContainer a = WithScaling(Spectrum({0, 1, 2}, {5, 6}, {3, 4}), 2.0), b = Spectrum({0, 1, 2}, {1, 2}, {4, 3});
    // The factors 1 and -1 give 5 - 1 and 6 - 2, and the errors add in quadrature, sqrt(9 + 16) =
    // 5. The second spectrum has no Scaling, so the first one keeps its 2.
    u.CalcContainers(&a, &b, 1.0, -1.0);
    EXPECT_EQ(a.PutY(), (Vec{4, 4}));
    EXPECT_EQ(a.PutE(), (Vec{5, 5}));
    EXPECT_EQ(a.Put("Scaling"), (Vec{2, 2}));

    ElementContainer f = Spectrum({0, 1}, {9}, {9}), s = WithScaling(Spectrum({0, 1}, {3}, {1}), 4.0);
    CaptureStdout();
    // A factor of 0 takes the first spectrum out, so the Scaling comes from the second one,
    // divided by its factor: 4 / 2 = 2. The first had none before and gains it.
    u.CalcContainers(&f, &s, 0.0, 2.0);
    GetCapturedStdout();
    EXPECT_EQ(f.PutY(), Vec{6});
    EXPECT_EQ(f.PutE(), Vec{2});
    EXPECT_EQ(f.Put("Scaling"), Vec{2});
    ElementContainer h = WithScaling(Spectrum({0, 1}, {4}, {2}), 1.0);
    // The mirrored case: only the first spectrum counts, and its Scaling becomes 1 / 0.5 = 2.
    u.CalcContainers(&h, &s, 0.5, 0.0);
    EXPECT_EQ(h.Put("Scaling"), Vec{2});
    ElementContainer longer = Spectrum({0, 1, 2}, {1, 1}, {1, 1});
    u.CalcContainers(&h, &longer, 1.0, 1.0);
    EXPECT_EQ(h.PutY(), Vec{2}) << "lengths differ: nothing happens";

    ElementContainer p = WithScaling(Spectrum({0, 1}, {2}, {7}), 10.0), q = WithScaling(Spectrum({0, 1}, {4}, {7}), 30.0);
    // Y is the mean weighted by Scaling, (10 * 2 + 30 * 4) / 40 = 3.5, and the weights add up to
    // 40. The error is sqrt(3.5 / 40) = 0.2958; the input errors of 7 play no part.
    u.AverageContainers(&p, &q);
    EXPECT_DOUBLE_EQ(p.PutY()[0], 3.5);
    EXPECT_DOUBLE_EQ(p.PutE()[0], 0.2958039891549808);
    EXPECT_EQ(p.Put("Scaling"), Vec{40});
    ElementContainer noS = Spectrum({0, 1}, {4}, {7});
    u.AverageContainers(&p, &noS);
    EXPECT_DOUBLE_EQ(p.PutY()[0], 3.5) << "without Scaling nothing changes";

    ElementContainerMatrix m1, m2;
    m1.Add(Array("MONITOR", {Spectrum({0, 1}, {1}, {1})}));
    m1.Add(Array("PSD", {Spectrum({0, 1}, {1}, {1})}));
    m2.Add(Array("", {Spectrum({0, 1}, {2}, {1})}));
    m2.Add(Array("", {Spectrum({0, 1}, {2}, {1})}));
    // The monitor is combined as well, unlike in the corrections, which pass over arrays that are
    // not "PSD".
    u.CalcContainers(&m1, &m2, 1.0, 1.0);
    EXPECT_EQ(m1(0, 0)->PutY(), Vec{3}) << "every array takes part";
    EXPECT_EQ(m1(1, 0)->PutY(), Vec{3});
}

TEST(UtilityCombine, GetAverage) {
    ElementContainerUtility u;
    ElementContainerMatrix m;
    m.Add(Array("PSD", {Spectrum({0, 1, 2}, {1, 3}, {1, 0}), Spectrum({0, 1, 2}, {3, 5}, {1, 1})}));
    m.Add(Array("PSD", {WithScaling(Spectrum({0, 1, 2}, {2, 2}, {1, 1}), 3.0)}));
    // The two lists are read in step: entry n of arrays and entry n of pixels name one pixel, here
    // (0, 0) and (0, 1).
    std::vector<Int4> arrays = {0, 0}, pixels = {0, 1};
    ElementContainer r = u.GetAverage(&m, arrays, pixels);
    // The first bin averages 1 and 3. In the second bin the first pixel has a zero error and is
    // left out, so the value is 5 from the other pixel alone, and Scaling, which counts 1 for each
    // pixel without its own, is 1 instead of 2.
    EXPECT_EQ(r.PutY(), (Vec{2, 5}));
    ExpectNear(r.PutE(), {std::sqrt(2.0) / 2, 1}, 1e-15, "errors");
    EXPECT_EQ(r.Put("Scaling"), (Vec{2, 1}));
    EXPECT_EQ(r.PutHeaderPointer()->PutInt4("MASKED"), 0);
    EXPECT_EQ(r.PutUnit("Intensity"), "None");

    std::vector<Int4> a3 = {0, 1}, p3 = {1, 0};
    ElementContainer w = u.GetAverage(&m, a3, p3);
    EXPECT_DOUBLE_EQ(w.PutY()[0], (3 + 2 * 3) / 4.0) << "weighted by Scaling";

    // With every chosen pixel masked there is nothing to average: the result keeps its two bins,
    // filled with zeros, and is itself marked as masked, so a caller can tell it from a measured
    // zero.
    m(0, 0)->AddToHeader("MASKED", 1);
    m(0, 1)->AddToHeader("MASKED", 1);
    ElementContainer masked = u.GetAverage(&m, arrays, pixels);
    EXPECT_EQ(masked.PutY(), (Vec{0, 0}));
    EXPECT_EQ(masked.Put("Scaling"), (Vec{0, 0}));
    EXPECT_EQ(masked.PutHeaderPointer()->PutInt4("MASKED"), 1);

    struct Bad {
        const char* what;
        std::vector<Int4> a, p;
    };
    // The matrix has arrays 0 and 1, and array 0 has pixels 0 and 1, so 2 and 5 lie just outside
    // and well outside. Each bad selection gives a container without vectors and a message.
    const Bad bad[] = {{"empty", {}, {}}, {"fewer pixels", {0, 0}, {0}}, {"array outside", {2}, {0}},
                       {"pixel outside", {0}, {5}}, {"negative", {-1}, {0}}};
    for (Bad b : bad) {
        CaptureStdout();
        ElementContainer e = u.GetAverage(&m, b.a, b.p);
        EXPECT_NE(GetCapturedStdout().find("ElementContainerUtility::GetAverage"), std::string::npos) << b.what;
        EXPECT_EQ(e.PutSize(), 0u) << b.what;
    }
}

TEST(UtilityCombine, SumOfPixelNormalizedTof) {
    ElementContainerUtility u;
    ElementContainerMatrix m;
    for (Int4 psd = 0; psd < 3; ++psd) {
        ElementContainerArray a;
        a.AddToHeader("PSDID", psd);
        for (int j = 0; j < 3; ++j) {
            ElementContainer ec = Spectrum({0, 10, 20, 30, 40}, {1, 2, 3, 4}, {1, 1, 1, 1});
            ec.AddToHeader("PixelPosition", Vec{0, 0, 2000});
            a.Add(ec);
        }
        m.Add(a);
    }
    // Both ranges include their ends: PSDs 1 to 2 and pixels 0 to 1 make four pixels, so Y is four
    // times {1, 2, 3, 4} and each error is sqrt(4) = 2. The result is a raw pointer that the
    // caller must delete, hence the unique_ptr.
    std::unique_ptr<ElementContainer> s(u.SumOfPixelNormalizedTof(&m, 1, 2, 0, 1, 0.0, 18000, 2000));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->PutX(), (Vec{0, 10, 20, 30, 40})) << "same flight path: axis unchanged";
    ExpectNear(s->PutY(), {4, 8, 12, 16}, 1e-12, "four pixels summed");
    ExpectNear(s->PutE(), {2, 2, 2, 2}, 1e-12, "errors in quadrature");
    EXPECT_EQ(s->PutUnit("Intensity"), "neutrons");

    // The reference path is 18000 + 3000 against the pixel's 18000 + 2000, so the edges move to 0,
    // 10.5, 21, 31.5 and 42. Of the last bin's 4 counts the share 2 / 10.5 lies beyond 40.
    std::unique_ptr<ElementContainer> longer(u.SumOfPixelNormalizedTof(&m, 0, 0, 0, 0, 0.0, 18000, 3000));
    ASSERT_TRUE(longer);
    // Edges stretched by 21000 / 20000, then carried back onto 0..40: only
    // the part of the last bin beyond 40 is lost.
    EXPECT_NEAR(longer->Sum(), 10.0 - 4.0 * 2.0 / 10.5, 1e-9);

    struct Bad {
        const char* what;
        int p1, p2, j1, j2;
        const char* text;
    };
    const Bad bad[] = {{"no PSD", 5, 9, 0, 0, "can not find such PSDs as 5 to 9\n"},
                       {"j1 > j2", 0, 1, 2, 1, "SumOfPixelNormalizedTof"},
                       {"j2 beyond", 0, 1, 0, 3, "SumOfPixelNormalizedTof"}};
    for (const Bad& b : bad) {
        CaptureStdout();
        // A refused selection returns a null pointer, so callers have to test the result before
        // using it.
        EXPECT_EQ(u.SumOfPixelNormalizedTof(&m, b.p1, b.p2, b.j1, b.j2, 0, 18000, 2000), nullptr) << b.what;
        EXPECT_NE(GetCapturedStdout().find(b.text), std::string::npos) << b.what;
    }
}

TEST(UtilityCombine, DoDetailedMaskQ) {
    ElementContainerUtility u;
    auto pixel = [](double polar) {
        ElementContainer ec = Spectrum({0, 1, 2, 3, 4}, {1, 1, 1, 1}, {1, 1, 1, 1});
        ec.AddToHeader("PixelPolarAngle", Vec{polar});
        return ec;
    };
    // The angles at which elastic scattering at Ei 20 reaches Q = 1 and Q = 2: the cosine is 1 -
    // 2.0720953 * Q^2 / (2 * Ei), which gives 18.5227 and 37.5529 degrees.
    const double t1 = std::acos(1 - 2.0720953 * 1 / 40.0) * 180 / 3.141592653589793;
    const double t2 = std::acos(1 - 2.0720953 * 4 / 40.0) * 180 / 3.141592653589793;
    ElementContainerMatrix m;
    m.AddToHeader("Ei", 20.0);
    ElementContainer shortMask = pixel(30.0);
    shortMask.AddToHeader("DetailedMask", std::vector<Int4>{1});
    ElementContainer noAngle = Spectrum({0, 1}, {1}, {1});
    // The array is a monitor on purpose: the mask is set here without regard to the array type.
    // The pixels sit at the lower limit, at the upper limit, below the range, inside it with a
    // mask of one entry, and without an angle.
    m.Add(Array("MONITOR", {pixel(t1), pixel(t2), pixel(10.0), shortMask, noAngle}));
    CaptureStdout();
    u.DoDetailedMaskQ(&m, 1, 2, 1.5, 2.5);
    // The exact comparison also shows that the pixel without an angle is passed over with no
    // message.
    EXPECT_EQ(GetCapturedStdout(), "2theta: 18.5227 - 37.5529\n");
    // The lower angle belongs to the range. The window 1.5..2.5 cuts into bins 1..2 and 2..3, and
    // a bin that is only partly covered is marked as a whole.
    EXPECT_EQ(m(0, 0)->PutHeaderPointer()->PutInt4Vector("DetailedMask"), (std::vector<Int4>{0, 1, 1, 0}));
    EXPECT_EQ(m(0, 1)->PutHeaderPointer()->CheckKey("DetailedMask"), 0u) << "2theta2 itself is outside";
    EXPECT_EQ(m(0, 2)->PutHeaderPointer()->CheckKey("DetailedMask"), 0u);
    EXPECT_EQ(m(0, 3)->PutHeaderPointer()->PutInt4Vector("DetailedMask"), (std::vector<Int4>{1, 1, 1, 0}))
        << "a short mask is padded, earlier marks stay";
    EXPECT_EQ(m(0, 4)->PutHeaderPointer()->CheckKey("DetailedMask"), 0u);

    struct Case {
        double w1, w2;
        std::vector<Int4> mask;
    };
    // A window beyond the axis still writes a mask, of zeros only. A window that ends exactly on
    // the first edge, -1..0, marks bin 0, as does one lying wholly inside that bin.
    const Case cases[] = {{10, 20, {0, 0, 0, 0}}, {-1, 0, {1, 0, 0, 0}}, {0.5, 0.7, {1, 0, 0, 0}}, {3.5, 9, {0, 0, 0, 1}}};
    for (const Case& c : cases) {
        ElementContainerMatrix one;
        one.AddToHeader("Ei", 20.0);
        one.Add(Array("PSD", {pixel(30.0)}));
        CaptureStdout();
        u.DoDetailedMaskQ(&one, 1, 2, c.w1, c.w2);
        GetCapturedStdout();
        EXPECT_EQ(one(0, 0)->PutHeaderPointer()->PutInt4Vector("DetailedMask"), c.mask) << c.w1 << ".." << c.w2;
    }
    ElementContainerMatrix q0;
    q0.AddToHeader("Ei", 20.0);
    CaptureStdout();
    // For Q = 100 the cosine would be far below -1, so the upper angle is held at 180 degrees. The
    // matrix has no arrays, which leaves the printed range as the only result.
    u.DoDetailedMaskQ(&q0, 0, 100, 0, 1);
    EXPECT_EQ(GetCapturedStdout(), "2theta: 0 - 180\n");
}
