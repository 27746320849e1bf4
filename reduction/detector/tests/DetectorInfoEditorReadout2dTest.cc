/*
 * Checks how the parameters of a two-axis area detector become a list of pixel centres and one
 * solid angle per listed centre. The tests store parameters, build the reader table with
 * SetInfoAsReader, let CalcReadout2dPixelPosition fill a list of vector pointers, and hand that
 * list to CalcReadout2dPixelSolidAngle. The list belongs to the test, and much of the checking
 * concerns when its vectors are reused, replaced or left untouched. Refusals are checked by return
 * value and exact log lines.
 */
#include "reduction/detector/DetectorInfoEditorReadout2d.hh"
#include "reduction/detector/tests/DetectorTestSupport.hh"

#include <cmath>
#include <memory>

using namespace detector_test;

namespace {

typedef std::vector<std::string> Strings;
typedef std::vector<std::vector<Double>*> PosiVec;

// The caller owns the vectors of a position list.
struct OwnedPositions {
    PosiVec v;
    // Deleting a null pointer does nothing, so a list may still hold null entries when it goes.
    ~OwnedPositions() {
        for (std::vector<Double>* p : v) delete p;
    }
    // The entry must exist and be non-null; returning a copy lets a test compare it with a literal
    // vector.
    std::vector<Double> At(size_t k) const { return *v[k]; }
};

class DetectorInfoEditorReadout2dTest : public DetectorTest {
protected:
    void Detectors(DetectorInfoEditorReadout2d& ed, const std::vector<std::pair<UInt4, std::vector<Double> > >& dets) {
        for (const auto& d : dets) ed.SetPositionInfo(d.first, 2, d.second);
        ASSERT_TRUE(ed.SetInfoAsReader());
    }
};

TEST_F(DetectorInfoEditorReadout2dTest, PixelCentresFromTheCorner) {
    DetectorInfoEditorReadout2d ed;
    // The values are the centre point, the X axis vector, the Y axis vector, an offset along each
    // axis, and then the pixel size. With two pixels on an axis of 200 and an offset of 100, the
    // first centre is 0.5 * 100 - 100 = -50. Detector 1 leaves out the pixel size, which the
    // positions do not need, since the pitch is the axis length over the pixel count.
    Detectors(ed, {{0, {0, 0, 4000, 200, 0, 0, 0, 200, 0, 100, 100, 100, 100}},
                   {1, {0, 0, 4000, 200, 0, 0, 0, 100, 0, 100, 50}}});
    OwnedPositions pos;
    ASSERT_TRUE(ed.CalcReadout2dPixelPosition(0, 2, 2, &pos.v));
    ASSERT_EQ(pos.v.size(), 4u);
    // X runs fastest: entry 1 is the next pixel in X, and entry 2 starts the second row.
    EXPECT_EQ(pos.At(0), std::vector<Double>({-50, -50, 4000}));
    EXPECT_EQ(pos.At(1), std::vector<Double>({50, -50, 4000}));
    EXPECT_EQ(pos.At(2), std::vector<Double>({-50, 50, 4000}));
    EXPECT_EQ(pos.At(3), std::vector<Double>({50, 50, 4000}));
    // A rectangular detector.
    OwnedPositions rect;
    ASSERT_TRUE(ed.CalcReadout2dPixelPosition(1, 2, 2, &rect.v));
    // The Y axis of 100 has a pitch of 50, so the rows lie at 25 - 50 = -25 and 75 - 50 = 25.
    EXPECT_EQ(rect.At(0)[1], -25.0);
    EXPECT_EQ(rect.At(3)[1], 25.0);
}

TEST_F(DetectorInfoEditorReadout2dTest, PositionListIsReusedOrReplaced) {
    DetectorInfoEditorReadout2d ed;
    Detectors(ed, {{0, {0, 0, 4000, 200, 0, 0, 0, 200, 0, 100, 100, 100, 100}}});
    // Enough entries: the same vectors are filled, values after the third
    // kept, a null entry made, entries beyond the pixels left alone.
    OwnedPositions pos;
    // Five entries for four pixels cover the cases in one call: plain vectors, one with a fourth
    // value, a null, and one entry too many.
    pos.v = {new std::vector<Double>(3, 0.0), new std::vector<Double>({0, 0, 0, 7}), nullptr,
             new std::vector<Double>(3, 0.0), new std::vector<Double>({9, 9, 9})};
    std::vector<Double>* first = pos.v[0];
    ASSERT_TRUE(ed.CalcReadout2dPixelPosition(0, 2, 2, &pos.v));
    // The same pointer proves that the vector was filled in place, so pointers a caller keeps into
    // a long enough list stay good.
    EXPECT_EQ(pos.v[0], first);
    EXPECT_EQ(pos.At(1), std::vector<Double>({50, -50, 4000, 7}));
    ASSERT_NE(pos.v[2], nullptr);
    EXPECT_EQ(pos.At(2), std::vector<Double>({-50, 50, 4000}));
    EXPECT_EQ(pos.At(4), std::vector<Double>({9, 9, 9}));
    // The solid angles follow the list, whatever the sizes say.
    EXPECT_EQ(ed.CalcReadout2dPixelSolidAngle(0, 1, 1, &pos.v).size(), 5u);
    // Too few entries: the list is replaced by new vectors.
    OwnedPositions few;
    few.v = {new std::vector<Double>(3, 1.0)};
    ASSERT_TRUE(ed.CalcReadout2dPixelPosition(0, 2, 2, &few.v));
    // One entry for four pixels is not enough, so the list grows to exactly the pixel count.
    EXPECT_EQ(few.v.size(), 4u);
    // An empty detector size changes nothing.
    OwnedPositions none;
    // A size of 0 x 5 counts as success, so a true result does not promise that the list has
    // entries.
    EXPECT_TRUE(ed.CalcReadout2dPixelPosition(0, 0, 5, &none.v));
    EXPECT_TRUE(none.v.empty());
}

TEST_F(DetectorInfoEditorReadout2dTest, SolidAnglesOnEitherSideOfThePlane) {
    DetectorInfoEditorReadout2d ed;
    Detectors(ed, {{0, {0, 0, 4000, 200, 0, 0, 0, 200, 0, 100, 100, 100, 100}}});
    OwnedPositions pos;
    ASSERT_TRUE(ed.CalcReadout2dPixelPosition(0, 2, 2, &pos.v));
    // This point mirrors pixel 3 to the other side of the origin in z. OwnedPositions deletes it
    // with the rest.
    pos.v.push_back(new std::vector<Double>({50, 50, -4000}));
    std::vector<Double> omega = ed.CalcReadout2dPixelSolidAngle(0, 2, 2, &pos.v);
    ASSERT_EQ(omega.size(), 5u);
    const Double r = std::sqrt(50.0 * 50.0 + 50.0 * 50.0 + 4000.0 * 4000.0);
    // The expected value is pixel area times the cosine of incidence over distance squared: 100 *
    // 100 * (4000 / r) / r². With r about 4000.62 this gives about 6.247e-4.
    EXPECT_NEAR(omega[3], 10000.0 * 4000.0 / (r * r * r), 1e-15);
    EXPECT_NEAR(omega[3], 6.247e-4, 1e-6);
    // The mirrored point gives the very same value, so the sign of the cosine does not reach the
    // result.
    EXPECT_EQ(omega[4], omega[3]);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(omega[k], omega[3]) << k;  // the four pixels are symmetric
}

TEST_F(DetectorInfoEditorReadout2dTest, RefusedDetectorsAndCalls) {
    DetectorInfoEditorReadout2d ed;
    ed.SetPositionInfo(0, 1, {0, 0, 4000, 200, 0, 0, 0, 200, 0, 100, 100, 100, 100});
    // Each detector breaks one rule, so that each error can be told apart. Positions need 11
    // values and solid angles need 13, which is why detector 3 serves for position calls but not
    // for solid angles.
    ed.SetPositionInfo(1, 2, {0, 0, 4000, 200, 0, 0, 0, 200, 0, 100});                // 10 values
    ed.SetPositionInfo(2, 2, {0, 0, 4000, 0, 0, 0, 0, 200, 0, 100, 100, 1, 1});        // zero axis
    ed.SetPositionInfo(3, 2, {0, 0, 4000, 200, 0, 0, 0, 200, 0, 100, 100});            // no pixel size
    ed.SetPositionInfo(4, 2, {0, 0, 4000, 200, 0, 0, 400, 0, 0, 100, 100, 1, 1});      // parallel axes
    OwnedPositions pos;
    pos.v = {new std::vector<Double>({1, 2, 3})};
    std::vector<std::string> log = Logged([&] {
        EXPECT_FALSE(ed.CalcReadout2dPixelPosition(3, 1, 1, &pos.v));
        EXPECT_TRUE(ed.CalcReadout2dPixelSolidAngle(3, 1, 1, &pos.v).empty());
    });
    EXPECT_EQ(log, Strings({"ERROR : DetectorInfoEditorReadout2d::CalcReadout2dPixelPosition >> not SetInfoAsReader ",
                            "ERROR : DetectorInfoEditorReadout2d::CalcReadout2dSolidAngle >> not SetInfoAsReader "}));
    ASSERT_TRUE(ed.SetInfoAsReader());
    // The cases with detector 3 have valid parameters and fail on the pixel count alone. 65536 x
    // 65536 is 2^32, which a 32-bit product would turn into 0 and so into the accepted empty
    // detector; the call must refuse it all the same.
    struct Case {
        UInt4 det;
        UInt4 x, y;
        std::string error;
    } cases[] = {
        {0, 1, 1, "Invalid detId (0)"},
        {9, 1, 1, "Invalid detId (9)"},
        {1, 1, 1, "CalcReadout2dPixelPosition >> too few position parameters for detId (1): 10 of 11"},
        {2, 1, 1, "CalcReadout2dPixelPosition >> zero axis vector for detId (2)"},
        {3, 5000, 5000, "CalcReadout2dPixelPosition >> too many pixels for detId (3): 5000 x 5000"},
        {3, 65536, 65536, "CalcReadout2dPixelPosition >> too many pixels for detId (3): 65536 x 65536"},
    };
    for (const Case& c : cases) {
        // Starting from true shows that the call itself reported the failure.
        bool ok = true;
        log = Logged([&] { ok = ed.CalcReadout2dPixelPosition(c.det, c.x, c.y, &pos.v); });
        EXPECT_FALSE(ok) << c.error;
        EXPECT_EQ(log, Strings({"ERROR : DetectorInfoEditorReadout2d::" + c.error}));
        // A failed call leaves the caller's list as it was.
        ASSERT_EQ(pos.v.size(), 1u);
        EXPECT_EQ(pos.At(0), std::vector<Double>({1, 2, 3}));
    }
    // A refused solid angle still gives one value per position.
    log = Logged([&] {
        // Two kinds of refusal differ here. A known area detector with unusable parameters gives a
        // zero for each position, while an id that is no area detector, such as the one-axis
        // detector 0, gives an empty vector.
        EXPECT_EQ(ed.CalcReadout2dPixelSolidAngle(3, 1, 1, &pos.v), std::vector<Double>({0.0}));
        EXPECT_EQ(ed.CalcReadout2dPixelSolidAngle(4, 1, 1, &pos.v), std::vector<Double>({0.0}));
        EXPECT_TRUE(ed.CalcReadout2dPixelSolidAngle(0, 1, 1, &pos.v).empty());
    });
    EXPECT_EQ(log, Strings({"ERROR : DetectorInfoEditorReadout2d::CalcReadout2dSolidAngle >> too few position parameters "
                            "for detId (3): 11 of 13; solid angles set to 0",
                            "ERROR : DetectorInfoEditorReadout2d::CalcReadout2dSolidAngle >> parallel or zero axis vectors "
                            "for detId (4); solid angles set to 0",
                            "ERROR : DetectorInfoEditorReadout2d::Invalid detId (0)"}));
    // A short position vector is refused before anything is written.
    pos.v.push_back(new std::vector<Double>({1.0}));
    log = Logged([&] { EXPECT_FALSE(ed.CalcReadout2dPixelPosition(3, 2, 1, &pos.v)); });
    EXPECT_EQ(log, Strings({"ERROR : DetectorInfoEditorReadout2d::CalcReadout2dPixelPosition >> position vector 1 holds "
                            "fewer than three values"}));
    // The list has the two entries that 2 x 1 pixels need, so it would be reused. Entry 0 is
    // unchanged although the fault lies in entry 1, so the lengths are checked before the first
    // write.
    EXPECT_EQ(pos.At(0), std::vector<Double>({1, 2, 3}));
}

TEST_F(DetectorInfoEditorReadout2dTest, ReaderTablesAndConstruction) {
    // Construction from XML builds the reader table by default, so detector 3 of the sample
    // answers without a SetInfoAsReader call.
    DetectorInfoEditorReadout2d ed(kSampleXml);
    EXPECT_TRUE(ed._Status);
    OwnedPositions pos;
    EXPECT_TRUE(ed.CalcReadout2dPixelPosition(3, 2, 2, &pos.v));
    ed.ClearReader(4);
    Logged([&] { EXPECT_FALSE(ed.CalcReadout2dPixelPosition(3, 2, 2, &pos.v)); });
    // Without positions: a warning and an empty table.
    ed.Clear(4);
    // Missing positions are not a failure here: the result is true and the table exists, but it
    // holds no detector.
    std::vector<std::string> log = Logged([&] { EXPECT_TRUE(ed.SetInfoAsReader()); });
    EXPECT_EQ(log, Strings({"Warning : DetectorInfoEditorReadout2d::----- PosiInfo is NULL"}));
    ASSERT_NE(ed.detPositionInfoVect, nullptr);
    EXPECT_TRUE(ed.detPositionInfoVect->empty());

    log = Logged([&] {
        DetectorInfoEditorReadout2d bad("/nonexistent.xml");
        EXPECT_FALSE(bad._Status);
    });
    // The read error comes first and the constructor adds its own line after it.
    EXPECT_EQ(log, Strings({"ERROR : DetectorInfoEditorReadout2d::Read >> failed to open file = /nonexistent.xml",
                            "ERROR : DetectorInfoEditorReadout2d::constructor Base:Read fails"}));
    // With false the file is read but no table is built; writing needs only what was read.
    DetectorInfoEditorReadout2d plain(kSampleXml, false);
    EXPECT_EQ(plain.detPositionInfoVect, nullptr);
    const std::string path = Path("area.xml");
    ASSERT_TRUE(plain.Write(path));
    EXPECT_EQ(ReadText(path), plain.OutXml(true));
}

}  // namespace
