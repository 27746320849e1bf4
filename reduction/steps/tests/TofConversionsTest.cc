/*
 * Checks the two conversions of pixel spectra from time of flight to energy: one to energy
 * transfer at a fixed incident energy, the other to energy from one speed over the whole flight
 * path. The tests build small matrices, hand them to a converter by pointer with SetTarget, run
 * the conversion in place and read the same matrix back. Expected axes come from the flight-time
 * formulas worked out here independently of the converters. Besides the numbers, the tests pin
 * what a refusal must leave untouched: the axis, its key and the DATAPROCESSED record.
 */
#include "reduction/steps/TofToEnergyChoppers.hh"
#include "reduction/steps/TofToEnergyTransfer.hh"

#include "reduction/steps/tests/StepsTestData.hh"

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>

using namespace steps_test;

namespace {

// Incident speed (m/s) and elastic time of flight (us) over L1 + L2 (mm).
Double Speed(Double E) { return std::sqrt(E) / std::sqrt(YXA_Mn / 2.0 * YXA_J2MEV); }
// Millimetres become metres and seconds become microseconds: at 20 meV the speed is about 1956
// m/s, so 20.5 m takes about 10480 us.
Double ElasticTime(Double E, Double L1, Double L2) { return 1.0e6 * (L1 + L2) / 1000.0 / Speed(E); }

// Energy transfer at time of flight t for a pixel L2 mm away.
Double Hw(Double t, Double Ei, Double L1, Double L2) {
    // Taking off the time spent on L1 at the incident speed leaves the time from the sample to the
    // pixel. It must be positive: the speed is squared below, so a negative time would still give
    // a finite energy, but a meaningless one.
    const Double t2 = t * 1e-6 - L1 / 1000.0 / Speed(Ei);
    const Double v = L2 / 1000.0 / t2;
    return Ei - 0.5 * YXA_Mn * v * v * YXA_J2MEV;
}

// Ei 20 meV, L1 18000 mm; detector 0 of two pixels 2500 mm away, detector
// 1 of the given type with one pixel.
ElementContainerMatrix TofData(const Vec& tof, const std::string& secondType = "MONITOR") {
    // Ei and L1 go into the matrix header, where the converters look for them. The record starts
    // with one entry, so a test can tell an appended entry from a replaced list.
    ElementContainerMatrix m;
    const Vec y(tof.size() - 1, 3.0), e(tof.size() - 1, 1.5);
    // Both positions are 2500 mm from the origin in different directions, since 1500 and 2000 are
    // the short sides of a right triangle with long side 2500. The pixels therefore share one
    // expected axis only if the full distance is used.
    m.Add(Detector(0, {PixelAt(tof, y, e, 0, {0, 0, 2500}), PixelAt(tof, y, e, 1, {1500, 2000, 0})}));
    m.Add(Detector(1, {PixelAt(tof, y, e, 2, {0, 2500, 0})}, secondType));
    m.AddToHeader("Ei", 20.0);
    m.AddToHeader("L1", 18000.0);
    m.AddToHeader("DATAPROCESSED", std::vector<std::string>{"EVENTS TO TOF"});
    return m;
}

}  // namespace

TEST(TofToEnergyTransfer, ElasticTimeGivesZeroTransfer) {
    const Double tel = ElasticTime(20.0, 18000.0, 2500.0);
    // The elastic time sits at index 2, so that edge must land on zero transfer, with energy gain
    // (negative) before it and energy loss (positive) after it.
    const Vec tof = {tel - 1000, tel - 500, tel, tel + 1000, tel + 3000};  // after the sample is passed (9203 us)
    ElementContainerMatrix m = TofData(tof);
    TofToEnergyTransfer conv;
    conv.SetTarget(&m);
    // The single argument is the time offset; L1 then comes from the matrix header.
    ASSERT_TRUE(conv.Tof2EnergyTransfer(0.0));
    for (UInt4 j = 0; j < 2; ++j) {
        ElementContainer* ec = m(0, j);
        EXPECT_EQ(ec->PutXYEKeys(), "Energy,Intensity,Error");
        EXPECT_FALSE(ec->CheckKey("TOF"));
        EXPECT_EQ(ec->PutUnit("Energy"), "meV");
        const Vec hw = ec->PutX();
        ASSERT_EQ(hw.size(), tof.size()) << "n + 1 edges for n bins";
        EXPECT_NEAR(hw[2], 0.0, 1e-9) << "pixel " << j;
        EXPECT_LT(hw[0], hw[1]);
        EXPECT_LT(hw[1], 0.0);
        EXPECT_GT(hw[3], 0.0);
        for (size_t k = 0; k < tof.size(); ++k) EXPECT_NEAR(hw[k], Hw(tof[k], 20.0, 18000.0, 2500.0), 1e-9) << k;
        EXPECT_EQ(ec->PutY(), Vec(4, 3.0)) << "counts stay";
        EXPECT_EQ(ec->PutE(), Vec(4, 1.5));
    }
    EXPECT_TRUE(m(1, 0)->CheckKey("TOF")) << "a monitor stays in time of flight";
    EXPECT_EQ(m(1, 0)->PutX(), tof);
    // The conversion adds exactly one entry behind those already there.
    EXPECT_EQ(Record(m), (std::vector<std::string>{"EVENTS TO TOF", "TOF TO ENERGY TRANSFER CONVERSION"}));
    // The expected value is capped by the processor count, so a machine with one processor expects
    // a team of one.
    EXPECT_EQ(omp_get_max_threads(), std::min(2, omp_get_num_procs()))
        << "the team of two stays in force for the calling thread";
}

TEST(TofToEnergyTransfer, OffsetAndGivenFlightPath) {
    // The elastic time is worked out for 10000 mm while the header still says 18000 mm, so the
    // first edge reaches zero only if the argument wins over the header and the 100 us are
    // subtracted, not added.
    const Double tel = ElasticTime(20.0, 10000.0, 2500.0);
    ElementContainerMatrix m = TofData({tel + 100, tel + 200, tel + 300});
    TofToEnergyTransfer conv;
    conv.SetTarget(&m);
    ASSERT_TRUE(conv.Tof2EnergyTransfer(10000.0, 100.0));
    EXPECT_NEAR(m(0, 0)->PutX()[0], 0.0, 1e-9) << "L1 from the argument, offset subtracted";
}

TEST(TofToEnergyTransfer, RebinningOntoNewEdges) {
    const Double tel = ElasticTime(20.0, 18000.0, 2500.0);
    Vec tof;
    // Gives 81 edges 50 us apart, reaching 2000 us to either side of the elastic time, well beyond
    // the energy window used below.
    for (int k = -40; k <= 40; ++k) tof.push_back(tel + 50.0 * k);
    ElementContainerMatrix m = TofData(tof, "MON");
    // The copy is taken while both are still in time of flight: plain is converted without new
    // edges and serves as the reference for m.
    ElementContainerMatrix plain = m;
    TofToEnergyTransfer conv;
    conv.SetTarget(&plain);
    ASSERT_TRUE(conv.Tof2EnergyTransfer(0.0));
    conv.SetTarget(&m);
    const Vec bins = {-2, -1, 0, 1, 2};
    ASSERT_TRUE(conv.Tof2EnergyTransfer(0.0, bins));
    for (UInt4 i = 0; i < 2; ++i) {
        ElementContainer* ec = m(i, 0);
        EXPECT_EQ(ec->PutX(), bins) << "array " << i << " (a 'MON' type is converted)";
        // Rebinning leaves the units as None, whereas the conversion without new edges labels
        // Energy in meV.
        EXPECT_EQ(ec->PutUnit("Energy"), "None");
        EXPECT_EQ(ec->PutUnit("Intensity"), "None");
        // Converting with bins must equal converting first and calling Binning afterwards; the
        // comparison is exact, so both routes have to do the same arithmetic.
        const ElementContainer expected = plain(i, 0)->Binning(bins);
        EXPECT_EQ(ec->PutY(), expected.PutY()) << "array " << i;
        EXPECT_EQ(ec->PutE(), expected.PutE()) << "array " << i;
    }
    // The window [-2, 2] meV covers the times of flight from Ef = 22 meV to
    // Ef = 18 meV, at 3 counts per 50 us; shares of bins are taken linearly
    // in energy, not in time, hence the tolerance.
    auto tofAt = [](Double Ef) { return (18.0 / Speed(20.0) + 2.5 / Speed(Ef)) * 1e6; };
    // The incident leg is the same in both times and cancels. The final leg takes about 1347 us at
    // 18 meV and 1219 us at 22 meV, so the window spans about 129 us and holds about 7.7 counts.
    const Double expected = 3.0 * (tofAt(18.0) - tofAt(22.0)) / 50.0;
    Double total = 0;
    for (Double v : m(0, 0)->PutY()) total += v;
    EXPECT_NEAR(total, expected, 0.05 * expected);
}

TEST(TofToEnergyTransfer, RefusalsLeaveTheDataAlone) {
    const Vec tof = {11000, 12000, 13000};  // after the elastic neutrons pass the sample (9203 us)
    TofToEnergyTransfer conv;
    // No SetTarget has been called yet, so this reaches the check for missing data.
    std::vector<std::string> log = LogOf([&] { EXPECT_FALSE(conv.Tof2EnergyTransfer(0.0)); });
    EXPECT_EQ(log, (std::vector<std::string>{"ERROR : TofToEnergyTransfer >> No data is set."}));

    // Each row breaks one precondition, either by erasing a header or by passing unusable bin
    // edges.
    struct Case { const char* what; const char* erase; Vec bins; const char* message; };
    const Case cases[] = {
        {"no Ei", "Ei", {}, "TofToEnergyTransfer >> Ei is not set in ElementContainerMatrix."},
        {"no L1", "L1", {}, "TofToEnergyTransfer >> L1 is not set in ElementContainerMatrix."},
        {"one edge", "", {5}, "TofToEnergyTransfer >> new_bin must hold two or more ascending bin edges"},
        {"descending", "", {5, 1}, "TofToEnergyTransfer >> new_bin must hold two or more ascending bin edges"},
    };
    for (const Case& c : cases) {
        // Every row starts from a new matrix, so a change wrongly made by one refusal cannot hide
        // or cause a failure in the next.
        ElementContainerMatrix m = TofData(tof);
        if (*c.erase) m.PutHeaderPointer()->Erase(c.erase);
        // The converter works through the pointer it was given, and the matrix of the previous
        // round no longer exists, so the target has to be set again each time.
        conv.SetTarget(&m);
        log = LogOf([&] { EXPECT_FALSE(conv.Tof2EnergyTransfer(0.0, c.bins)) << c.what; });
        EXPECT_TRUE(Contains(log, c.message)) << c.what;
        EXPECT_EQ(m(0, 0)->PutX(), tof) << c.what;
        // A refused conversion must not be recorded, or later steps that read the record would
        // take the data as converted.
        EXPECT_EQ(Record(m), (std::vector<std::string>{"EVENTS TO TOF"})) << c.what;
    }

    // Converted data hold "Energy" already: a second conversion would lose
    // the axis, so it is refused whole.
    ElementContainerMatrix m = TofData(tof);
    // The matrices of the loop are gone, so the converter needs a live target before it is used
    // again.
    conv.SetTarget(&m);
    ASSERT_TRUE(conv.Tof2EnergyTransfer(0.0));
    const Vec once = m(0, 0)->PutX();
    log = LogOf([&] { EXPECT_FALSE(conv.Tof2EnergyTransfer(0.0)); });
    EXPECT_EQ(log, (std::vector<std::string>{
                       "ERROR : TofToEnergyTransfer >> The data already hold an Energy axis; nothing is converted."}));
    EXPECT_EQ(m(0, 0)->PutX(), once);
    EXPECT_EQ(m(0, 0)->PutXYEKeys(), "Energy,Intensity,Error");
    // Two entries are the initial one and the first conversion; the refused second call adds none.
    EXPECT_EQ(Record(m).size(), 2u);
}

TEST(TofToEnergyTransfer, PixelsWithoutPositionAreReportedAndKept) {
    const Vec tof = {11000, 12000, 13000};
    ElementContainerMatrix m = TofData(tof);
    m(0, 1)->PutHeaderPointer()->Erase("PixelPosition");
    TofToEnergyTransfer conv;
    conv.SetTarget(&m);
    // False here does not mean that nothing happened: the pixel with a position is converted and
    // rebinned, and only the other one is skipped.
    std::vector<std::string> log = LogOf([&] { EXPECT_FALSE(conv.Tof2EnergyTransfer(0.0, Vec{-100, 0, 15})); });
    EXPECT_EQ(log, (std::vector<std::string>{"ERROR : TofToEnergyTransfer >> array 0: 1 pixel(s) without PixelPosition "
                                             "are left as they were (first: pixel 1)."}));
    EXPECT_EQ(m(0, 0)->PutX(), (Vec{-100, 0, 15}));
    EXPECT_EQ(m(0, 1)->PutX(), tof);
    EXPECT_EQ(m(0, 1)->PutXKey(), "TOF");
    // The record is written in spite of the false result, because part of the data has changed.
    EXPECT_EQ(Record(m).back(), "TOF TO ENERGY TRANSFER CONVERSION");
}

TEST(TofToEnergyTransfer, OnlyMonitorsStillRecord) {
    ElementContainerMatrix m;
    m.Add(Detector(0, {PixelAt({1, 2}, {1}, {1}, 0, {0, 0, 1})}, "MONITOR"));
    m.AddToHeader("Ei", 20.0);
    m.AddToHeader("L1", 18000.0);
    TofToEnergyTransfer conv;
    conv.SetTarget(&m);
    // With no pixel to convert the call still succeeds and writes its entry.
    Captured([&] { EXPECT_TRUE(conv.Tof2EnergyTransfer(0.0)); });
    EXPECT_EQ(Record(m), (std::vector<std::string>{"TOF TO ENERGY TRANSFER CONVERSION"}));
    // The second call passes because a refusal depends on an existing Energy axis, not on the
    // record, and a monitor never gets that axis.
    EXPECT_TRUE(conv.Tof2EnergyTransfer(0.0)) << "a recorded conversion does not stop another";
    EXPECT_EQ(Record(m).size(), 2u);
}

TEST(TofToEnergyTransfer, TimesBeforeTheSampleIsReachedAreLeftOut) {
    // TOF 0 .. 20000 us in 1000 us bins, Ei 45 meV, L1 18 m: the elastic
    // neutrons pass the sample at 18 / v(45) = 6135 us, so the edges 0 ..
    // 6000 have no energy transfer and the seven bins they open (the one
    // that straddles 6135 included) are left out; the 13 bins from 7000 us
    // keep their counts on a rising axis.
    const Double t1 = 18.0 / Speed(45.0) * 1e6;
    ASSERT_NEAR(t1, 6135, 1);
    Vec tof, y, e;
    for (int k = 0; k <= 20; ++k) tof.push_back(1000.0 * k);
    // Each bin gets its own count, k + 1, so dropping the wrong bins or shifting the rest by one
    // shows in the comparison.
    for (int k = 0; k < 20; ++k) {
        y.push_back(k + 1.0);
        e.push_back(0.5 * (k + 1));
    }
    // The same data run once without new edges and once with them, since bins must be left out
    // before rebinning as well.
    for (const Vec& bins : {Vec{}, Vec{-100, 1, 44, 45}}) {
        ElementContainerMatrix m;
        m.Add(Detector(0, {PixelAt(tof, y, e, 0, {0, 0, 2500})}));
        m.AddToHeader("Ei", 45.0);
        m.AddToHeader("L1", 18000.0);
        TofToEnergyTransfer conv;
        conv.SetTarget(&m);
        std::vector<std::string> log = LogOf([&] { EXPECT_TRUE(conv.Tof2EnergyTransfer(0.0, bins)); });
        EXPECT_TRUE(Contains(log, "TofToEnergyTransfer >> 7 bin(s) with no positive flight time have no energy and "
                                  "are left out."));
        const Vec hw = m(0, 0)->PutX(), yo = m(0, 0)->PutY(), eo = m(0, 0)->PutE();
        for (Double v : yo) EXPECT_TRUE(std::isfinite(v));
        if (bins.empty()) {
            // Of the 21 edges the seven from 0 to 6000 us go, which leaves 14 edges for 13 bins.
            ASSERT_EQ(hw.size(), 14u);
            for (size_t k = 0; k < hw.size(); ++k) {
                EXPECT_NEAR(hw[k], Hw(7000.0 + 1000.0 * k, 45.0, 18000.0, 2500.0), 1e-9) << k;
                if (k > 0) {
                    EXPECT_GT(hw[k], hw[k - 1]) << k;
                }
            }
            // The first count kept is 8, from the bin that opens at 7000 us; counts and errors
            // must drop the same seven entries to stay in step.
            EXPECT_EQ(yo, Vec(y.begin() + 7, y.end()));
            EXPECT_EQ(eo, Vec(e.begin() + 7, e.end()));
        } else {
            // Every count left lies between 1 and 45 meV (7000 us is at
            // hw = 1.37 meV): the bin below 1 meV is empty and the total is
            // that of the 13 bins kept.
            EXPECT_EQ(yo[0], 0.0);
            // The sum is 182. The last edge, 20000 us, lies at about 44.83 meV, so new edges up to
            // 45 meV take in the whole converted axis.
            EXPECT_NEAR(yo[1] + yo[2], 8 + 9 + 10 + 11 + 12 + 13 + 14 + 15 + 16 + 17 + 18 + 19 + 20, 1e-9);
        }
    }
}

TEST(TofToEnergyTransfer, RefusesEnergiesAndPathsThatAreNotPositive) {
    const Vec tof = {11000, 12000, 13000};
    struct Case { const char* what; Double Ei, L1; const char* message; };
    const Double nan = std::nan("");
    const Case cases[] = {
        {"Ei 0", 0.0, 18000, "TofToEnergyTransfer >> Ei must be a positive finite energy (Ei=0.000000)"},
        {"Ei -5", -5.0, 18000, "TofToEnergyTransfer >> Ei must be a positive finite energy (Ei=-5.000000)"},
        {"Ei NaN", nan, 18000, "TofToEnergyTransfer >> Ei must be a positive finite energy"},
        {"L1 NaN", 20.0, nan, "TofToEnergyTransfer >> L1 must be a positive finite length"},
        {"L1 -18000", 20.0, -18000, "TofToEnergyTransfer >> L1 must be a positive finite length"},
    };
    for (const Case& c : cases) {
        ElementContainerMatrix m = TofData(tof);
        // Ei can only be spoiled through the header, while L1 is passed as an argument below.
        m.PutHeaderPointer()->OverWrite("Ei", c.Ei);
        TofToEnergyTransfer conv;
        conv.SetTarget(&m);
        // The header still holds a valid L1 of 18000 mm, so the L1 rows also show that a bad
        // argument is refused and not quietly replaced by the header value.
        std::vector<std::string> log = LogOf([&] { EXPECT_FALSE(conv.Tof2EnergyTransfer(c.L1, 0.0)) << c.what; });
        EXPECT_TRUE(Contains(log, c.message)) << c.what;
        EXPECT_EQ(m(0, 0)->PutX(), tof) << c.what;
        EXPECT_EQ(m(0, 0)->PutXKey(), "TOF") << c.what;
        EXPECT_EQ(Record(m), (std::vector<std::string>{"EVENTS TO TOF"})) << c.what;
    }
}

TEST(TofToEnergyChoppers, ATimeOfFlightAtTheOffsetIsLeftOut) {
    // An axis from 0: the edge 0 has no energy (it was infinite), so the bin
    // it opens is left out; E = 8.3745e-28 * 6.24151e21 * (L / t)^2.
    ElementContainerMatrix m;
    // The bin from 0 to 5000 us holds 7 counts, a value found in no other bin, so it would stand
    // out if it survived.
    m.Add(Detector(0, {PixelAt({0, 5000, 10000, 20000}, {7, 1, 2}, {1, 0.5, 0.25}, 0, {0, 0, 2000})}));
    m.AddToHeader("L1", 18000.0);
    TofToEnergyChoppers conv;
    conv.SetTarget(&m);
    std::vector<std::string> log = LogOf([&] { EXPECT_TRUE(conv.TofToEnergy(0.0)); });
    EXPECT_TRUE(Contains(log, "TofToEnergyChoppers >> 1 bin(s) with no positive flight time"));
    // Here one speed covers the whole path of 18 m + 2 m, unlike the transfer conversion, which
    // treats the two legs separately.
    auto E = [](Double t) { return (20.0 / (t * 1e-6)) * (20.0 / (t * 1e-6)) * 8.3745e-28 * 6.24151e21; };
    const Vec x = m(0, 0)->PutX();
    ASSERT_EQ(x.size(), 3u);
    // Energy falls as time grows, so the axis is turned round: the longest time comes first, at
    // about 5.2 meV, and 5000 us comes last, at about 83.6 meV.
    EXPECT_NEAR(x[0], E(20000), 1e-9);
    EXPECT_NEAR(x[2], E(5000), 1e-9);
    EXPECT_EQ(m(0, 0)->PutY(), (Vec{2, 1}));

    ElementContainerMatrix bad;
    bad.Add(Detector(0, {PixelAt({5000, 10000}, {1}, {1}, 0, {0, 0, 2000})}));
    conv.SetTarget(&bad);
    // This matrix has no L1 header, yet the message is about a bad length and not a missing one: a
    // NaN argument counts as given.
    log = LogOf([&] { EXPECT_FALSE(conv.TofToEnergy(std::nan(""), 0.0)); });
    EXPECT_TRUE(Contains(log, "TofToEnergyChoppers >> L1 must be a positive finite length"));
    EXPECT_EQ(bad(0, 0)->PutXKey(), "TOF");
}

TEST(TofToEnergyChoppers, WorkedValueAndReversal) {
    // L = 18 m + 2 m; 10000 us gives (20 / 0.01)^2 * 8.3745e-28 * 6.24151e21.
    ElementContainerMatrix m;
    m.Add(Detector(0, {PixelAt({5000, 10000, 20000}, {1, 2}, {0.5, 0.25}, 0, {0, 0, 2000})}));
    m.Add(Detector(1, {PixelAt({5000, 10000, 20000}, {1, 2}, {0.5, 0.25}, 1, {0, 0, 2000})}, "MONITOR"));
    m.AddToHeader("L1", 18000.0);
    TofToEnergyChoppers conv;
    conv.SetTarget(&m);
    ASSERT_TRUE(conv.TofToEnergy(0.0));
    const Vec E = m(0, 0)->PutX();
    ASSERT_EQ(E.size(), 3u);
    // The speed is 20 m / 0.01 s = 2000 m/s, and the two factors turn its square into meV.
    EXPECT_NEAR(E[1], 2000.0 * 2000.0 * 8.3745e-28 * 6.24151e21, 1e-12);
    EXPECT_NEAR(E[1], 20.91, 0.01);
    EXPECT_LT(E[0], E[1]);
    EXPECT_LT(E[1], E[2]);
    EXPECT_EQ(m(0, 0)->PutY(), (Vec{2, 1})) << "the first bin holds the last time-of-flight bin";
    // Errors must be reversed together with the counts, or each bin would carry the error of
    // another.
    EXPECT_EQ(m(0, 0)->PutE(), (Vec{0.25, 0.5}));
    EXPECT_EQ(m(0, 0)->PutUnit("Energy"), "meV");
    EXPECT_EQ(m(0, 0)->PutUnit("Intensity"), "None");
    EXPECT_FALSE(m(0, 0)->CheckKey("TOF"));
    EXPECT_EQ(m(1, 0)->PutX(), (Vec{5000, 10000, 20000}));
    // The matrix started without a record, so the conversion has to create the list as well as
    // fill it.
    EXPECT_EQ(Record(m), (std::vector<std::string>{"TOF TO ENERGY CONVERSION"}));
}

TEST(TofToEnergyChoppers, RebinningAndRefusals) {
    // Returns a new unconverted matrix on each call, because a converted one is refused by the
    // next conversion.
    auto data = [] {
        ElementContainerMatrix m;
        m.Add(Detector(0, {PixelAt({5000, 10000, 20000}, {1, 2}, {0.5, 0.25}, 0, {0, 0, 2000})}));
        m.AddToHeader("L1", 18000.0);
        return m;
    };
    ElementContainerMatrix m = data();
    TofToEnergyChoppers conv;
    conv.SetTarget(&m);
    // The three converted edges lie between about 5.2 and 83.6 meV, so the single bin from 0 to
    // 1000 meV loses nothing: 1 + 2 = 3 counts.
    ASSERT_TRUE(conv.TofToEnergy(18000.0, 0.0, Vec{0, 1000}));
    EXPECT_EQ(m(0, 0)->PutX(), (Vec{0, 1000}));
    EXPECT_NEAR(m(0, 0)->PutY()[0], 3.0, 1e-12) << "one bin over the whole window holds all counts";
    EXPECT_EQ(m(0, 0)->PutUnit("Energy"), "None");

    // Rebinned data count as converted too, since they hold an Energy axis.
    std::vector<std::string> log = LogOf([&] { EXPECT_FALSE(conv.TofToEnergy(0.0)); });
    EXPECT_EQ(log, (std::vector<std::string>{
                       "ERROR : TofToEnergyChoppers >> The data already hold an Energy axis; nothing is converted."}));
    EXPECT_EQ(m(0, 0)->PutX(), (Vec{0, 1000}));

    ElementContainerMatrix noL1 = data();
    noL1.PutHeaderPointer()->Erase("L1");
    conv.SetTarget(&noL1);
    log = LogOf([&] { EXPECT_FALSE(conv.TofToEnergy(0.0)); });
    EXPECT_EQ(log, (std::vector<std::string>{
                       "ERROR : TofToEnergyChoppersTransfer >> L1 is not set in ElementContainerMatrix."}));
    // A refusal must not leave even an empty-handed entry behind: the record is still absent.
    EXPECT_TRUE(Record(noL1).empty());

    // A new converter is needed here, as conv already has a target.
    TofToEnergyChoppers none;
    log = LogOf([&] { EXPECT_FALSE(none.TofToEnergy(0.0)); });
    EXPECT_EQ(log, (std::vector<std::string>{"ERROR : TofToEnergyChoppers >> No data is set."}));
}
