/*
 * Checks the projection of records onto four view axes and the axis limits taken from the result.
 * Sample information has to be set first; Projection then either stores the coordinates in each
 * record or, with memory saving on, keeps only the axes, and _putQvectorsFromData computes the
 * coordinates when asked. The expected coordinates are worked out separately here from energies
 * and angles. GetAxLimit works in both modes and keeps its answer in AxLimit until that vector is
 * emptied or new view axes are projected.
 */
#include "reduction/d4matrix/VelkarisD4Matrix2.hh"
#include "reduction/d4matrix/tests/D4MatTestData.hh"
#include "reduction/binning/VelkarisUnitConverter.hh"
#include "reduction/projection/VelkarisSqeCalc2.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace d4mat_test;

namespace {

const Vec kLattice = {4.0, 5.0, 6.0, 90.0, 90.0, 120.0};
const Vec kU = {0, 0, 1};
const Vec kV = {1, 0, 0};
// Read as pairs: 1 with 30 degrees, then 2 with -5. Expected appends a third pair holding the
// angle of the record itself, so records with different angles get different matrices.
const Vec kSteps = {1, 30.0, 2, -5.0};
// Energy transfer on its own axis makes that coordinate exact.
const Vec kView = {1, 0.5, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Always builds the inverted kind of record and adds Ei as well, so the same record serves both
// geometries. The extra energies lie beyond the pixel grid. Their number must stay below p,
// otherwise the points per pixel, taken as size / p, would go up.
D4MatOne* Record(UInt4 p, UInt4 b, Double ang, Double ei, UInt4 extra = 0) {
    D4MatOne* r = MakeRecord(p, b, 0.0f, true);
    for (UInt4 i = 0; i < extra; ++i) r->Energy->push_back(1.0f);
    r->_HH->Add(D4MatOne::D4MAT2ANGLE, ang);
    r->_HH->Add(D4MatOne::D4MAT2NUMOFPIXELS, Int4(p));
    r->_HH->Add("Ei", ei);
    return r;
}

void Configure(VelkarisD4Matrix2& m) { m.SetD4MatSampleInfo(kLattice, kU, kV, kSteps); }

// The coordinates computed here from the kinematics alone.
std::vector<Double> Expected(D4MatOne* r, UInt4 k, bool direct) {
    // The sample steps are shared by all records; the rotation of this one is added last, as the
    // pair (1, angle).
    Vec steps = kSteps;
    steps.push_back(1.0);
    steps.push_back(r->_HH->PutDouble(D4MatOne::D4MAT2ANGLE));
    VelkarisSqeCalc2 calc;
    const Vec M = calc.MakeProjectionMatrix(kLattice, kU, kV, steps, kView);
    const UInt4 p = r->_HH->PutInt4(D4MatOne::D4MAT2NUMOFPIXELS);
    // Integer division drops the trailing energies: 23 energies over 4 pixels give 5 per pixel.
    // Point k = 13 then belongs to pixel 13 / 5 = 2.
    const UInt4 b = r->Energy->size() / p;
    const UInt4 i = k / b;
    const Double w = (*r->Energy)[k];
    const Double tt = (*r->PolarAngles)[i], ph = (*r->AzimAngles)[i];
    VelkarisUnitConverter uc;
    // EtoK2(1) is the squared wave number for one unit of energy, so its inverse turns k² into
    // energy and k = sqrt(E / kK2toE).
    const Double kK2toE = 1.0 / uc.EtoK2(1.0);
    Double ki, kf;
    // In direct geometry the incident energy is fixed and the final one is Ei - w; in inverted
    // geometry the pixel's Ef is fixed and the incident one is Ef + w. In the direct case, w above
    // Ei makes the root NaN.
    if (direct) {
        const Double ei = r->_HH->PutDouble("Ei");
        ki = std::sqrt(ei / kK2toE);
        kf = std::sqrt((ei - w) / kK2toE);
    } else {
        const Double ef = (*r->EFs)[i];
        ki = std::sqrt((ef + w) / kK2toE);
        kf = std::sqrt(ef / kK2toE);
    }
    // Momentum transfer is ki - kf with ki along the third axis, so the first two components are
    // just those of kf with the sign turned.
    const Double q[4] = {-kf * std::sin(tt) * std::cos(ph), -kf * std::sin(tt) * std::sin(ph),
                         ki - kf * std::cos(tt), w};
    std::vector<Double> out(4, 0.0);
    for (int a = 0; a < 4; ++a)
        for (int c = 0; c < 4; ++c) out[a] += M[4 * a + c] * q[c];
    return out;
}

// The two records differ in pixel count, points per pixel, angle and Ei, so a value carried over
// from one record to the next would show up as a mismatch.
TEST(D4Mat2Projection, StoredCoordinatesFollowTheKinematicsInBothGeometries) {
    for (bool direct : {true, false}) {
        VelkarisD4Matrix2 m;
        Configure(m);
        m.isDirectGeometry = direct;
        m.SetMemorySaving(false);
        m.PutD4matPointer()->data->push_back(Record(4, 5, 10.0, 50.0, 3));
        m.PutD4matPointer()->data->push_back(Record(3, 6, -20.0, 40.0));
        ASSERT_TRUE(m.Projection(kView));
        EXPECT_EQ(m.PutViewAxes(), kView);
        for (D4MatOne* r : *m.PutD4matPointer()->data) {
            const UInt4 n = r->Energy->size();
            ASSERT_EQ(r->Vx->size(), n);
            const UInt4 p = r->_HH->PutInt4(D4MatOne::D4MAT2NUMOFPIXELS);
            // For the first record 23 / 4 * 4 = 20, so points 20 to 22 have no pixel and must read
            // 0. The second has 18 energies for 3 pixels and is covered completely.
            const UInt4 covered = (n / p) * p;
            for (UInt4 k = 0; k < n; ++k) {
                const Float got[4] = {(*r->Vx)[k], (*r->Vy)[k], (*r->Vz)[k], (*r->Vw)[k]};
                if (k >= covered) {
                    for (Float g : got) EXPECT_EQ(g, 0.0f) << "trailing point " << k;
                    continue;
                }
                const std::vector<Double> e = Expected(r, k, direct);
                for (int a = 0; a < 4; ++a) EXPECT_NEAR(got[a], e[a], 2e-4 * (1 + std::fabs(e[a])));
                // The fourth view axis passes the energy transfer through unchanged, so this
                // comparison can be exact, while the other coordinates need the tolerance above.
                EXPECT_EQ(got[3], (*r->Energy)[k]);
            }
        }
    }
}

// Projects the same record in both modes. The saving matrix leaves Vx empty yet has to give the
// same numbers on demand, and the same limits.
TEST(D4Mat2Projection, MemorySavingStoresAxesAndComputesTheSameCoordinatesOnDemand) {
    VelkarisD4Matrix2 saving, stored;
    for (VelkarisD4Matrix2* m : {&saving, &stored}) {
        Configure(*m);
        m->PutD4matPointer()->data->push_back(Record(4, 5, 10.0, 50.0, 2));
    }
    stored.SetMemorySaving(false);
    saving.AxLimit = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(saving.Projection(kView));
    EXPECT_TRUE(saving.AxLimit.empty()) << "new view axes drop the cached limits";
    ASSERT_TRUE(stored.Projection(kView));
    D4MatOne* r = saving.PutD4matPointer()->PutPointer(0);
    EXPECT_TRUE(r->Vx->empty());
    const size_t n = r->Energy->size();
    std::vector<Float> v[4];
    // Fills the outputs with a value no check expects from the projection, so untouched elements
    // can be told from computed ones.
    for (auto& x : v) x.assign(n, -7.0f);
    saving._putQvectorsFromData(r, &v[0], &v[1], &v[2], &v[3]);
    D4MatOne* s = stored.PutD4matPointer()->PutPointer(0);
    // Stops two short of the end because the record has 4 x 5 = 20 points on pixels and 2 beyond
    // them. The two modes differ there: stored coordinates are 0, while the caller's -7 stays.
    for (size_t k = 0; k + 2 < n; ++k) {
        EXPECT_EQ(v[0][k], (*s->Vx)[k]);
        EXPECT_EQ(v[3][k], (*s->Vw)[k]);
    }
    EXPECT_EQ(v[0][n - 1], -7.0f) << "points beyond the pixels keep what the caller put there";
    EXPECT_EQ(saving.GetAxLimit(), stored.GetAxLimit());

    // Short outputs are refused before anything is written.
    std::vector<Float> shortv(n - 1, 9.0f);
    std::vector<std::string> log =
        LogOf([&] { saving._putQvectorsFromData(r, &v[0], &v[1], &v[2], &shortv); });
    EXPECT_TRUE(Contains(log, "ERROR : VelkarisD4Matrix2::_putQvectorsFromData >> "));
    EXPECT_EQ(shortv, std::vector<Float>(n - 1, 9.0f));

    // Turning memory saving on drops the coordinates already stored in the records.
    stored.SetMemorySaving(true);
    EXPECT_TRUE(s->Vx->empty());
    EXPECT_TRUE(stored.isMemSaveMode);
}

// Each refusal is tried in turn on the same matrix, so what one call leaves behind would affect
// the next. The rejected axes of nine numbers, for instance, must not be kept, or the later call
// without arguments would find axes to use.
TEST(D4Mat2Projection, RefusalsLeaveTheMatrixAsItWas) {
    VelkarisD4Matrix2 m;
    Configure(m);
    std::vector<std::string> log = LogOf([&] { EXPECT_FALSE(m.Projection(kView)); });
    EXPECT_TRUE(Contains(log, "Projection start. "));
    EXPECT_EQ(log.size(), 1u);
    m.PutD4matPointer()->data->push_back(Record(2, 3, 0.0, 30.0));
    m.SetMemorySaving(false);
    log = LogOf([&] { EXPECT_FALSE(m.Projection(Vec(9, 1.0))); });
    EXPECT_TRUE(Contains(log, "Its size must be 16, given size is 9."));
    EXPECT_TRUE(m.PutViewAxes().empty());
    log = LogOf([&] { EXPECT_FALSE(m.Projection(5, kView)); });
    EXPECT_TRUE(Contains(log, "ind = 5/1"));
    log = LogOf([&] { EXPECT_FALSE(m.Projection()); });
    EXPECT_TRUE(Contains(log, "Projection Axes must be set by SetD4MatProjectionAxes"));
    // A record whose angle vectors are shorter than its pixels is skipped, not read past.
    D4MatOne* bad = Record(3, 2, 0.0, 30.0);
    bad->PolarAngles->resize(1);
    m.PutD4matPointer()->data->push_back(bad);
    // One record that can be projected is enough for the whole call to succeed. Asking for the bad
    // record by its index fails, because nothing else is projected then.
    ASSERT_TRUE(m.Projection(kView));
    EXPECT_EQ(m.PutD4matPointer()->PutPointer(0)->Vx->size(), 6u);
    EXPECT_TRUE(bad->Vx->empty());
    EXPECT_FALSE(m.Projection(1, kView));
}

TEST(D4Mat2Projection, ADegenerateCrystalIsNoProjection) {
    // a = 0, or angles 60/60/150 that make no cell: no record gets a matrix,
    // so the call fails and the limits read eight zeros.
    const Vec crystals[] = {Vec{0, 5, 6, 90, 90, 120}, Vec{5, 5, 5, 60, 60, 150}};
    // With a = 0 the cell has no volume. Three cell angles close only if each is smaller than the
    // sum of the other two, and 60 + 60 = 120 is less than 150.
    for (const Vec& lc : crystals) {
        VelkarisD4Matrix2 m;
        m.SetD4MatSampleInfo(lc, kU, kV, kSteps);
        m.SetMemorySaving(false);
        m.PutD4matPointer()->data->push_back(Record(2, 3, 0.0, 30.0));
        std::vector<std::string> log = LogOf([&] { EXPECT_FALSE(m.Projection(kView)) << lc[0] << " " << lc[5]; });
        EXPECT_TRUE(Contains(log, "Failed to create Projection Matrix")) << lc[0] << " " << lc[5];
        EXPECT_TRUE(m.PutD4matPointer()->PutPointer(0)->Vx->empty());
        EXPECT_EQ(m.GetAxLimit(), Vec(8, 0.0)) << lc[0] << " " << lc[5];
    }
}

// Works out the limits directly from the stored coordinates and compares them with both GetAxLimit
// and GetAxLimit2. The null entry between the records has to be skipped by the projection as well
// as by the search for limits.
TEST(D4Mat2Projection, AxisLimitsAgreeAcrossFormsAndThreadsAndAreCached) {
    VelkarisD4Matrix2 m;
    Configure(m);
    m.SetMemorySaving(false);
    EXPECT_EQ(m.GetAxLimit(), Vec(8, 0.0)) << "no record: eight zeros, as the single-crystal calculator gives";
    // Limits are kept once cached, so the cache is emptied before records are added.
    m.AxLimit.clear();
    m.PutD4matPointer()->data->push_back(Record(5, 7, 15.0, 60.0));
    m.PutD4matPointer()->data->push_back(nullptr);
    m.PutD4matPointer()->data->push_back(Record(3, 4, 40.0, 60.0));
    EXPECT_EQ(m.GetAxLimit(), Vec(8, 0.0)) << "stored mode before any projection";
    ASSERT_TRUE(m.Projection(kView));
    // Limits are pairs of minimum and maximum per axis: axis a uses elements 2a and 2a + 1, so
    // element 7 is the maximum of axis 4. The start values are reversed so that the first
    // coordinate replaces both.
    Vec want(8);
    for (int a = 0; a < 4; ++a) {
        want[2 * a] = 1e30;
        want[2 * a + 1] = -1e30;
    }
    for (D4MatOne* r : *m.PutD4matPointer()->data) {
        if (r == nullptr) continue;
        const std::vector<Float>* v[4] = {r->Vx, r->Vy, r->Vz, r->Vw};
        for (int a = 0; a < 4; ++a)
            for (Float x : *v[a]) {
                want[2 * a] = std::min<Double>(want[2 * a], x);
                want[2 * a + 1] = std::max<Double>(want[2 * a + 1], x);
            }
    }
    const Vec lim = m.GetAxLimit();
    EXPECT_EQ(lim, want);
    m.AxLimit.clear();
    EXPECT_EQ(m.GetAxLimit2(), want);
    D4MatOne* late = Record(2, 2, 0.0, 500.0);
    // Writes the coordinates by hand and skips Projection, because projecting new axes would empty
    // the cache that the next check relies on. The 2 x 2 record needs four values in each vector.
    for (auto v : {late->Vx, late->Vy, late->Vz, late->Vw}) v->assign(4, 100.0f);
    m.PutD4matPointer()->data->push_back(late);
    EXPECT_EQ(m.GetAxLimit(), want) << "cached until emptied";
    m.AxLimit.clear();
    EXPECT_EQ(m.GetAxLimit()[7], 100.0);
}

// An energy transfer above Ei leaves no real final wave number, so the coordinates of that point
// become NaN and must not reach the limits.
TEST(D4Mat2Projection, NanPointsNeverEnterTheLimits) {
    VelkarisD4Matrix2 m;
    Configure(m);
    m.SetMemorySaving(false);
    // Energies 0 .. 2.5 against Ei 1: most points carry NaN.
    m.PutD4matPointer()->data->push_back(Record(2, 3, 0.0, 1.0));
    ASSERT_TRUE(m.Projection(kView));
    const Vec lim = m.GetAxLimit();
    for (Double x : lim) EXPECT_FALSE(std::isnan(x));
    EXPECT_EQ(lim[6], 0.0);
    // At w = Ei = 1 the final wave number is 0, which is still a number, so 1.0 is the highest
    // energy that counts. The energies above it, up to 2.5, are left out.
    EXPECT_EQ(lim[7], 1.0);
}

}  // namespace
