/*
 * Checks how records of VelkarisD4Matrix2 are turned into an ElementContainerMatrix and back. Two
 * export calls give the same intensities but differ in key names, units and energy edges, and
 * ReplaceIntensityWithEcm writes changed spectra back into a record. Later tests go the other way,
 * filling records from a container matrix: one copy per angle for a virtual matrix, or one
 * projected record per slot for a continuous rotation. The refusal checks compare the target
 * before and after, since a refused call must leave it as it was.
 */
#include "reduction/d4matrix/VelkarisD4Matrix2.hh"
#include "reduction/d4matrix/tests/D4MatTestData.hh"

#include <gtest/gtest.h>

#include <cmath>

using namespace d4mat_test;

namespace {

// Makes p pixels of b energy points each, with point j of pixel i at index i * b + j. The pixel
// count goes into the header because the vectors alone can't tell it: 12 points could be 3 x 4 or
// 4 x 3. An inverted record has its angle width vectors emptied, so the exports are also run
// without them.
D4MatOne* Rec(UInt4 p, UInt4 b, Double ang, const std::string& label, bool inverted = false) {
    D4MatOne* r = MakeRecord(p, b, 0.0f, inverted);
    if (inverted) {
        r->PolarAnglesW->clear();
        r->AzimAnglesW->clear();
    }
    r->Energy->clear();
    for (UInt4 i = 0; i < p; ++i)
        for (UInt4 j = 0; j < b; ++j) r->Energy->push_back(j * j * 0.5f);  // unequal spacing
    r->_HH->OverWrite(D4MatOne::D4MAT2LABEL, label);
    r->_HH->Add(D4MatOne::D4MAT2ANGLE, ang);
    r->_HH->Add(D4MatOne::D4MAT2NUMOFPIXELS, Int4(p));
    return r;
}

// Exports the third of three records in both forms, compares them pixel by pixel, then writes one
// changed spectrum back. The records differ in label and angle, so header values can be traced to
// the record they came from.
TEST(D4Mat2Export, BothFormsCarryTheSameCountsUnderTheirOwnKeys) {
    VelkarisD4Matrix2 m;
    m.PutD4matPointer()->data->push_back(Rec(3, 4, 10.0, "first"));
    m.PutD4matPointer()->data->push_back(Rec(3, 4, 20.0, "second"));
    m.PutD4matPointer()->data->push_back(Rec(3, 4, 30.0, "third"));
    ElementContainerMatrix a, s;
    ASSERT_TRUE(m.ExportDataAsEcm(&a, 2));
    ASSERT_TRUE(m.ExportEcmFromStepByStep(&s, 2));
    ASSERT_EQ(a.PutSize(), 1u);
    ASSERT_EQ(a.PutPointer(0)->PutSize(), 3u);
    D4MatOne* r = m.PutD4matPointer()->PutPointer(2);
    for (UInt4 i = 0; i < 3; ++i) {
        ElementContainer* ea = a.PutPointer(0)->PutPointer(i);
        ElementContainer* es = s.PutPointer(0)->PutPointer(i);
        EXPECT_EQ(ea->Put("Intensity"), es->Put("Intensity"));
        EXPECT_EQ(ea->Put("Intensity")[1], (*r->Intensity)[4 * i + 1]);
        EXPECT_EQ(ea->PutUnit("EnergyTransfer"), "meV");
        EXPECT_EQ(ea->PutUnit("Intensity"), "arb. unit");
        EXPECT_EQ(es->PutUnit("Intensity"), "counts");
        // The energies are 0, 0.5, 2 and 4.5. This form takes half the first spacing, 0.25, and
        // uses it for every edge: 0 - 0.25, then each energy + 0.25.
        EXPECT_EQ(ea->Put("EnergyTransfer"), Vec({-0.25, 0.25, 0.75, 2.25, 4.75}));
        // This form puts inner edges midway between neighbours, 0.25, 1.25 and 3.25, and extends
        // the ends by half of the nearest spacing: 0 - 0.25 and 4.5 + 1.25 = 5.75.
        EXPECT_EQ(es->Put("Energy"), Vec({-0.25, 0.25, 1.25, 3.25, 5.75}));
        EXPECT_EQ(es->PutHeaderPointer()->PutInt4("MASKED"), 0);
        const Vec pos = ea->PutHeaderPointer()->PutDoubleVector("PixelPosition");
        const Double L = (*r->L2)[i], P = (*r->PolarAngles)[i], A = (*r->AzimAngles)[i];
        // The position follows from distance and angles with the beam along the third component.
        // The record keeps its angles in radians as floats, hence the tolerance, while the
        // PixelPolarAngle header is in degrees.
        EXPECT_NEAR(pos[0], L * std::sin(P) * std::cos(A), 1e-5);
        EXPECT_NEAR(pos[2], L * std::cos(P), 1e-5);
        EXPECT_NEAR(ea->PutHeaderPointer()->PutDoubleVector("PixelPolarAngle")[0], P * 180 / M_PI, 1e-9);
    }
    // In this form the matrix header takes its label from record 0 but its angle, 30, from the
    // exported record 2.
    EXPECT_EQ(s.PutHeaderPointer()->PutString(D4MatOne::D4MAT2LABEL), "first");
    EXPECT_EQ(s.PutHeaderPointer()->PutDouble(D4MatOne::D4MAT2ANGLE), 30.0);

    // The unchanged export goes back without changing the record.
    const FVec before = *r->Intensity;
    a.PutPointer(0)->PutPointer(1)->Replace("Intensity", Vec({1, 2, 3, 4}));
    ASSERT_TRUE(m.ReplaceIntensityWithEcm(&a, 2));
    // Point 5 is pixel 1, point 1, because each pixel has four points, and it takes the second of
    // the new values. Pixel 0 was exported and returned unchanged, so point 0 must keep its value.
    EXPECT_EQ((*r->Intensity)[5], 2.0f);
    EXPECT_EQ((*r->Intensity)[0], before[0]);

    std::vector<std::string> log = LogOf([&] { EXPECT_FALSE(m.ExportDataAsEcm(&a, 3)); });
    EXPECT_TRUE(Contains(log, "ExportDataAsEcm : Too large the given index."));
    // Index 3 is the first one past the three records. This form refuses it without a message,
    // unlike the other two calls.
    log = LogOf([&] { EXPECT_FALSE(m.ExportEcmFromStepByStep(&a, 3)); });
    EXPECT_TRUE(log.empty());
    log = LogOf([&] { EXPECT_FALSE(m.ReplaceIntensityWithEcm(&a, 3)); });
    EXPECT_TRUE(Contains(log, "ImportIntensityFromEcm : Too large the given index."));
}

// With inverted geometry each pixel has its own final energy, which the step-by-step form writes
// as Ef. The PolarAngle header differs between the forms: radians as stored in the record for the
// first, degrees for the second.
TEST(D4Mat2Export, InvertedGeometryAnglesAndRefusalsThatChangeNothing) {
    VelkarisD4Matrix2 m;
    m.isDirectGeometry = false;
    m.PutD4matPointer()->data->push_back(Rec(2, 3, 5.0, "inv", true));
    ElementContainerMatrix a, s;
    ASSERT_TRUE(m.ExportDataAsEcm(&a, 0));
    ASSERT_TRUE(m.ExportEcmFromStepByStep(&s, 0));
    D4MatOne* r = m.PutD4matPointer()->PutPointer(0);
    EXPECT_EQ(a.PutPointer(0)->PutPointer(1)->PutHeaderPointer()->PutDouble("PolarAngle"), (*r->PolarAngles)[1]);
    EXPECT_NEAR(s.PutPointer(0)->PutPointer(1)->PutHeaderPointer()->PutDouble("PolarAngle"),
                static_cast<Double>((*r->PolarAngles)[1]) * 180 / M_PI, 1e-9);
    EXPECT_EQ(s.PutPointer(0)->PutPointer(1)->PutHeaderPointer()->PutDouble("Ef"), (*r->EFs)[1]);

    // One point per pixel, a spectrum without errors, too many values: nothing changes.
    m.PutD4matPointer()->data->push_back(Rec(2, 1, 6.0, "one", true));
    EXPECT_FALSE(m.ExportDataAsEcm(&a, 1));
    EXPECT_FALSE(m.ExportEcmFromStepByStep(&a, 1));
    EXPECT_EQ(a.PutPointer(0)->PutSize(), 2u);
    const FVec before = *r->Intensity;
    ElementContainerMatrix bad;
    ElementContainerArray arr;
    ElementContainer ec;
    ec.Add("Intensity", Vec({9, 9}));
    arr.Add(ec);
    bad.Add(arr);
    // The container has intensities but no Error vector, which is enough to refuse it.
    EXPECT_FALSE(m.ReplaceIntensityWithEcm(&bad, 0));
    ec.Add("Error", Vec({1, 1}));
    ElementContainerArray arr2;
    // Four spectra of two values make 8, more than the 2 x 3 = 6 points of the record. The call
    // must find this before it writes, since a partial write would change the record.
    for (int i = 0; i < 4; ++i) arr2.Add(ec);
    ElementContainerMatrix big;
    big.Add(arr2);
    EXPECT_FALSE(m.ReplaceIntensityWithEcm(&big, 0)) << "8 values into 6 points";
    EXPECT_EQ(*r->Intensity, before);
}

// The list of angles sets the number of records, and the labels must match it one to one. An empty
// angle list or two angles with one label is refused and the old record stays; a successful call
// replaces it, giving 3 records and not 4.
TEST(D4Mat2Export, VirtualMatrixCopiesTheFirstRecordToEveryAngle) {
    VelkarisD4Matrix2 m;
    std::unique_ptr<ElementContainerMatrix> ecm(SmallMatrix("7", 1.0));
    m.PutD4matPointer()->data->push_back(Rec(2, 3, 5.0, "old"));
    EXPECT_FALSE(m.MakeVirtualD4Mat2(ecm.get(), {}, {}));
    EXPECT_FALSE(m.MakeVirtualD4Mat2(ecm.get(), {1, 2}, {"a"}));
    EXPECT_EQ(m.PutSize(), 1u) << "refusals keep the records";
    // An ASSERT inside the lambda leaves only the lambda, so the size check below is what stops
    // the test before record 2 is used. Three angles print progress out of 2.
    const std::string out = Captured([&] { ASSERT_TRUE(m.MakeVirtualD4Mat2(ecm.get(), {1, 2, 3}, {"a", "b", "c"})); });
    EXPECT_NE(out.find("1/2\n"), std::string::npos);
    EXPECT_NE(out.find("2/2\n"), std::string::npos);
    ASSERT_EQ(m.PutSize(), 3u);
    D4MatOne* c = m.PutD4matPointer()->PutPointer(2);
    EXPECT_EQ(c->_HH->PutString(D4MatOne::D4MAT2LABEL), "c");
    EXPECT_EQ(c->_HH->PutDouble(D4MatOne::D4MAT2ANGLE), 3.0);
    EXPECT_EQ(*c->Intensity, *m.PutD4matPointer()->PutPointer(0)->Intensity);
}

}  // namespace

namespace {

// Slots are made first with AllocateD4MatPseudoOnLine, and an import is refused until the
// projection axes are set. Slot numbers count from 1: with three slots 0 and 4 are refused, and 2
// fills the record at index 1 and labels it "2".
TEST(D4Mat2ContRot, OneCaseIsProjectedIntoItsSlotWithOnlyUnmaskedPoints) {
    VelkarisD4Matrix2 m;
    m.SetD4MatSampleInfo({4.0, 4.0, 5.0, 90.0, 90.0, 90.0}, {0, 0, 1}, {1, 0, 0}, {1, 15.0});
    m.AllocateD4MatPseudoOnLine(3);
    std::unique_ptr<ElementContainerMatrix> ecm(SmallMatrix("9", 10.0));
    std::vector<std::string> log = LogOf([&] { EXPECT_FALSE(m.ImportEcmContRot(ecm.get(), 2, 5.0)); });
    EXPECT_TRUE(Contains(log, "ProjectionAxes is not set."));
    Vec pa(16, 0.0);
    // Elements 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix stored by rows, which makes the
    // view axes the identity.
    for (int i = 0; i < 4; ++i) pa[5 * i] = 1.0;
    ASSERT_TRUE(m.SetD4MatProjectionAxesInfo(pa));
    EXPECT_FALSE(m.ImportEcmContRot(ecm.get(), 0, 5.0));
    EXPECT_FALSE(m.ImportEcmContRot(ecm.get(), 4, 5.0));
    ecm->PutPointer(1)->PutPointer(0)->AddToHeader("MASKED", 1);
    ASSERT_TRUE(m.ImportEcmContRot(ecm.get(), 2, 5.0, 0));
    D4MatOne* r = m.PutD4matPointer()->PutPointer(1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->_HH->PutString(D4MatOne::D4MAT2LABEL), "2");
    ASSERT_EQ(r->Intensity->size(), 9u) << "three unmasked pixels of three bins";
    EXPECT_EQ((*r->Intensity)[0], 10.0f);
    // Points of the masked pixel are left out, not zeroed, so later pixels move up: indices 0, 3
    // and 6 hold the first bins of the three kept pixels, 10, 20 and 40.
    EXPECT_EQ((*r->Intensity)[3], 20.0f);
    EXPECT_EQ((*r->Intensity)[6], 40.0f);
    EXPECT_EQ(*r->Energy, FVec(9, 0.0f));
    const Vec vw = ecm->PutPointer(0)->PutPointer(0)->Put("Vw");
    EXPECT_EQ((*r->Vw)[1], static_cast<Float>(vw[1]));
    EXPECT_EQ(r->Vx->size(), 9u);
}

}  // namespace
