/*
 * Exercises VelkarisD4Matrix2 from its setters through import and removal to saving and loading. A
 * successful import turns the pixels of a container matrix into a D4MatOne record, held in a
 * D4MatGroup and found again by label or run number. Setters change the parameter object behind
 * PutTreatD4Mat2XmlParams at once, while the run number and the reduction values reach the group
 * header when ClearAll rebuilds the group, so ClearAll has to come before a check or a save of
 * that header. SaveData writes the records with an XML text of the parameters, and LoadData
 * restores both.
 */
#include "reduction/d4matrix/VelkarisD4Matrix2.hh"
#include "reduction/d4matrix/tests/D4MatTestData.hh"

#include "facility/BoostXmlParser.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace d4mat_test;

namespace {

// Nine values are required. Indices 2 to 5 (45.0, 0.5, -10, 40) are the part that also comes back
// from the parameter block of a mode 1 save.
const Vec kDataRed = {1, 2, 45.0, 0.5, -10, 40, 0, 180, 1.5};
const Vec kLattice = {4.0, 5.0, 6.0, 90.0, 90.0, 120.0};

// Fixes the instrument code before the test body builds a matrix, so the surrounding environment
// cannot choose a goniometer.
class D4Matrix2 : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        env.Set("VELKARIS_INST_CODE", "ABC");
    }
    // A matrix with crystal, data-reduction and projection parameters.
    void Configure(VelkarisD4Matrix2& m, UInt4 mode) {
        m.SetD4MatSampleInfo(kLattice, Vec{0, 0, 1}, Vec{1, 0, 0}, Vec{1, 30.0, 2, -5.0});
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on with a
        // half-configured matrix.
        ASSERT_TRUE(m.SetD4MatDataReductionInfo(kDataRed));
        ASSERT_TRUE(m.SetD4MatMode(mode));
        Vec pa(16, 0.0);
        // The 16 values are a flat 4 x 4 matrix: indices 0, 5, 10 and 15 are the diagonal, and
        // pa[1] makes it differ from the identity.
        for (int i = 0; i < 4; ++i) pa[5 * i] = 1.0;
        pa[1] = 0.5;
        ASSERT_TRUE(m.SetD4MatProjectionAxesInfo(pa, {"H", "K", "L", "E"}, {"rlu", "rlu", "rlu", "meV"}));
        m.SetD4MatRunNo(77);
    }
    EnvGuard env;
};

TEST_F(D4Matrix2, SettersKeepTheirRules) {
    VelkarisD4Matrix2 m;
    HeaderBase* hh = nullptr;
    std::vector<std::string> log = LogOf([&] { EXPECT_FALSE(m.SetD4MatMode(2)); });
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(m.PutTreatD4Mat2XmlParams()->mode, 0u);
    for (size_t n : {8u, 10u}) {
        log = LogOf([&] { EXPECT_FALSE(m.SetD4MatDataReductionInfo(Vec(n, 1.0))); });
        EXPECT_TRUE(Contains(log, "VelkarisD4Matrix2:: SetD4MatDataReductionInfo >> data reductio parameter is invalid."));
    }
    EXPECT_TRUE(m.PutD4MatDataRedParams().empty());
    ASSERT_TRUE(m.SetD4MatDataReductionInfo(kDataRed));
    EXPECT_EQ(m.PutD4MatDataRedParams(), kDataRed);
    // With true the values come from the group header, which has none until the rebuild; without
    // it they come from the parameter object.
    EXPECT_TRUE(m.PutD4MatDataRedParams(true).empty()) << "the group header is rebuilt later";

    m.SetD4MatDataReductionOptions("mask.xml", 3.0);
    // An empty mask name empties maskFile in the parameter object, but the header built later
    // still carries mask.xml. The factor has no such rule: 2.0 replaces 3.0 in both.
    m.SetD4MatDataReductionOptions("", 2.0);
    TreatD4Matrix2XmlParams* tp = m.PutTreatD4Mat2XmlParams();
    EXPECT_EQ(tp->maskFile, "");
    EXPECT_EQ(tp->normFactor, 2.0);
    m.SetD4MatRunNo(1);
    m.SetD4MatRunNo(2);
    EXPECT_EQ(m.PutD4MatRunNo(), -1) << "until the group is rebuilt";
    m.ClearAll();
    EXPECT_EQ(m.PutD4MatRunNo(), 2);
    hh = m.PutD4matPointer()->_HH;
    EXPECT_EQ(hh->PutString("D4MAT2MASKINFO"), "mask.xml");
    EXPECT_EQ(hh->PutDouble("D4MAT2NORMFACT"), 2.0);

    log = LogOf([&] { EXPECT_FALSE(m.SetD4MatDataReductionContinuosSetDeviceEncode("GX99")); });
    EXPECT_TRUE(Contains(log, "SetD4MatDataReductionContinuousSetDeviceEncode >> given device name GX99 is invalid."));
    EXPECT_TRUE(m.SetD4MatDataReductionContinuosSetDeviceEncode("GX12-PQ"));
    EXPECT_EQ(tp->anglePerEncode, 0.00366);
    EXPECT_FALSE(m.SetD4MatDataReductionContinuosSetDeviceEncode("GX99"));
    EXPECT_EQ(tp->deviceEncode, "GX12-PQ");
    // Setting the number directly clears the device name. Were GX12-PQ kept, reading the written
    // block back would let the dictionary value 0.00366 win over 0.25.
    EXPECT_TRUE(m.SetD4MatDataReductionContinuosSetAnglePerEncode(0.25));
    EXPECT_EQ(tp->deviceEncode, "");

    EXPECT_FALSE(m.SetD4MatProjectionAxesInfo(Vec(15, 0.0)));
    log = LogOf([&] { EXPECT_FALSE(m.SetD4MatProjectionAxesInfo(Vec(16, 0.0), {"a"}, {"b", "c", "d", "e"})); });
    EXPECT_TRUE(Contains(log, "SetD4MatProjectionAxesInfo >> Projection Axes titles are invalid."));
    EXPECT_EQ(m.SetD4MatParameters(5, Vec(9, 0.0), kLattice, Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{}), -2);
    EXPECT_EQ(m.SetD4MatParameters(5, Vec(3, 0.0), kLattice, Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{}), -1);
    EXPECT_EQ(m.WriteData(dir + "/w"), 0);
    EXPECT_EQ(m.ReadData(dir + "/w"), 0);
}

TEST_F(D4Matrix2, CrystalParametersGoToAContainerHeader) {
    VelkarisD4Matrix2 m;
    ElementContainerMatrix ecm;
    std::vector<std::string> log = LogOf([&] { EXPECT_FALSE(m.SetCrystalParametersFromInnerHead(&ecm)); });
    EXPECT_TRUE(Contains(log, "InnerHeader has no SampleLattciConsts."));
    m.SetD4MatSampleInfo(kLattice, Vec{0, 0, 1}, Vec{1, 0, 0}, Vec{1, 10.0});
    // The steps are pairs of axis and angle. A phi of 0.0 adds no pair; 30.0 adds the pair 1, 30.0
    // to the inner header's steps, not to those already in the container, or the second pass would
    // hold 1, 10.0 twice.
    for (Double phi : {0.0, 30.0}) {
        ASSERT_TRUE(m.SetCrystalParametersFromInnerHead(&ecm, phi));
        const Vec steps = ecm.PutHeaderPointer()->PutDoubleVector("SampleRotateSteps");
        EXPECT_EQ(steps, phi == 0.0 ? Vec({1, 10.0}) : Vec({1, 10.0, 1, 30.0}));
    }
    EXPECT_EQ(ecm.PutHeaderPointer()->PutDoubleVector("SampleLatticeConsts"), kLattice);

    // An inner header with only the second name of the lattice.
    VelkarisD4Matrix2 simple;
    HeaderBase h;
    h.Add("SimpleLatticeConsts", kLattice);
    h.Add("SampleUvec", Vec{0, 0, 1});
    h.Add("SampleVvec", Vec{1, 0, 0});
    // Axis codes 0, 1 and 2 are written as X, Y and Z, and 5 comes out as Z too. The missing
    // data-reduction values are logged and leave out the d4mat2slicer block, but the crystal part
    // is still written.
    h.Add("SampleRotateSteps", Vec{0, 1.0, 1, 2.0, 2, 3.0, 5, 4.0});
    std::string text;
    log = LogOf([&] { text = simple.MakeXmlStringFromHeader(&h); });
    EXPECT_TRUE(Contains(log, "D4Matrix2:: DATA reduction params is invalid."));
    EXPECT_EQ(text.find("d4mat2slicer"), std::string::npos);
    EXPECT_NE(text.find("<rotateSteps>X:1,Y:2,Z:3,Z:4</rotateSteps>"), std::string::npos) << text;
}

TEST_F(D4Matrix2, StepByStepImportBuildsTheRecord) {
    VelkarisD4Matrix2 m;
    std::unique_ptr<ElementContainerMatrix> ecm(SmallMatrix("101+102"));
    // Array 1 masked whole; pixel 1 of array 0 masked with 2, which is taken.
    ecm->PutPointer(1)->PutHeaderPointer()->Add("MASKED", 1);
    ecm->PutPointer(0)->PutPointer(1)->PutHeaderPointer()->Add("MASKED", 2);
    ASSERT_EQ(m.ImportEcmStepByStep(ecm.get(), 12.5, "a"), 0);
    ASSERT_EQ(m.PutSize(), 1u);
    D4MatOne* r = m.PutD4matPointer()->PutPointer(0);
    // Two pixels remain. Energies, intensities and errors are laid end to end, three bins for
    // pixel 0 and then three for pixel 1, whereas L2 and the angles hold one value per pixel.
    EXPECT_EQ(r->NumOfPixels, 2u);
    EXPECT_EQ(*r->Energy, FVec({-0.5f, 1.0f, 3.5f, -0.5f, 1.0f, 3.5f}));
    EXPECT_EQ(*r->Intensity, FVec({10, 11, 12, 20, 21, 22}));
    EXPECT_EQ(*r->Error, FVec({0.5f, 1.5f, 2.5f, 0.5f, 1.5f, 2.5f}));
    EXPECT_EQ(*r->L2, FVec({5.0f, static_cast<Float>(std::sqrt(9.0 + 25.0))}));
    // Header angles are in degrees and stored in radians, so 10 degrees becomes about 0.1745; the
    // cast matches the single precision of the record.
    EXPECT_EQ(*r->PolarAngles, FVec({static_cast<Float>(10.0 * M_PI / 180), static_cast<Float>(20.0 * M_PI / 180)}));
    EXPECT_EQ((*r->PolarAnglesW)[0], static_cast<Float>(M_PI / 180));
    EXPECT_EQ((*r->AzimAnglesW)[1], static_cast<Float>(2.0 * M_PI / 180));
    EXPECT_TRUE(r->EFs->empty());
    EXPECT_EQ(r->_HH->PutString("D4mat2Label"), "a");
    EXPECT_EQ(r->_HH->PutDouble("D4mat2Ang"), 12.5);
    EXPECT_EQ(r->_HH->PutInt4("D4mat2NumOfPixels"), 2);
    EXPECT_EQ(r->_HH->PutDouble("Ei"), 45.0) << "the matrix header is copied";

    // a, b, a: the second a replaces the first and moves to the end.
    std::unique_ptr<ElementContainerMatrix> other(SmallMatrix("103", 50.0));
    ASSERT_EQ(m.ImportEcmStepByStep(other.get(), 13.0, "b"), 0);
    ASSERT_EQ(m.ImportEcmStepByStep(other.get(), 14.0, "a"), 0);
    EXPECT_EQ(m.PutLabelsOfImportedEcm(), std::vector<std::string>({"b", "a"}));
    EXPECT_EQ(m.PutD4matPointer()->PutPointer(1)->_HH->PutDouble("D4mat2Ang"), 14.0);

    // Masked everything: an empty record, still stored and labelled.
    ecm->PutPointer(0)->PutHeaderPointer()->Add("MASKED", 1);
    ASSERT_EQ(m.ImportEcmStepByStep(ecm.get(), 0.0, "c"), 0);
    EXPECT_EQ(m.PutD4matPointer()->PutPointer(2)->NumOfPixels, 0u);
    EXPECT_TRUE(m.PutD4matPointer()->PutPointer(2)->Energy->empty());
    EXPECT_EQ(m.PutLabelsOfImportedEcm().back(), "c");
}

TEST_F(D4Matrix2, InvertedGeometryTakesHwEfAndPlainAngles) {
    VelkarisD4Matrix2 m;
    // Has to be set before the import, which uses it to choose the header entries it reads.
    m.isDirectGeometry = false;
    ElementContainer ec;
    // Edges 0, 1, 2 are stored as bin centres 0.5 and 1.5.
    ec.Add("HW", Vec{0, 1, 2}, "meV");
    ec.Add("Intensity", Vec{3, 4}, "counts");
    ec.Add("Error", Vec{1, 1}, "counts");
    ec.SetKeys("HW", "Intensity", "Error");
    ec.AddToHeader("PixelPosition", Vec{0, 0, 2});
    ec.AddToHeader("Ef", 3.5);
    // These angles are taken as they stand, with no conversion from degrees and no width, which is
    // why the width vectors stay empty.
    ec.AddToHeader("PolarAngle", 0.75);
    ec.AddToHeader("AzimAngle", 0.25);
    ElementContainerArray eca;
    eca.Add(ec);
    ElementContainerMatrix ecm;
    ecm.Add(eca);
    ASSERT_EQ(m.ImportEcmStepByStep(&ecm, 1.0, "x"), 0);
    D4MatOne* r = m.PutD4matPointer()->PutPointer(0);
    EXPECT_EQ(*r->Energy, FVec({0.5f, 1.5f}));
    EXPECT_EQ(*r->EFs, FVec({3.5f}));
    EXPECT_EQ(*r->PolarAngles, FVec({0.75f}));
    EXPECT_EQ(*r->AzimAngles, FVec({0.25f}));
    EXPECT_TRUE(r->PolarAnglesW->empty() && r->AzimAnglesW->empty());
}

TEST_F(D4Matrix2, PixelsTheBuilderCannotTakeAreRefusedWithNothingStored) {
    struct Case {
        const char* what;
        void (*spoil)(ElementContainer&);
    };
    // The binned axis needs one value more than the intensity, the error as many as the intensity,
    // the position three values, and each direct-geometry angle a value with its width.
    const std::vector<Case> cases = {
        {"bin axis as long as Y", [](ElementContainer& ec) { ec.Replace("Energy", Vec{0, 1, 2}); }},
        {"shorter error vector", [](ElementContainer& ec) { ec.Replace("Error", Vec{1}); }},
        {"position of two values", [](ElementContainer& ec) { ec.PutHeaderPointer()->OverWrite("PixelPosition", Vec{1, 2}); }},
        {"no position", [](ElementContainer& ec) { ec.PutHeaderPointer()->Erase("PixelPosition"); }},
        {"no polar angle", [](ElementContainer& ec) { ec.PutHeaderPointer()->Erase("PixelPolarAngle"); }},
        {"azimuth without width", [](ElementContainer& ec) { ec.PutHeaderPointer()->OverWrite("PixelAzimAngle", Vec{1}); }},
    };
    for (const Case& c : cases) {
        VelkarisD4Matrix2 m;
        std::unique_ptr<ElementContainerMatrix> ecm(SmallMatrix());
        // A pixel in the second array is damaged, so good ones come first and a record stored
        // while it is still being filled would be noticed.
        c.spoil(*ecm->PutPointer(1)->PutPointer(1));
        Int4 ret = 0;
        const std::vector<std::string> log = LogOf([&] { ret = m.ImportEcmStepByStep(ecm.get(), 1.0, "a"); });
        EXPECT_EQ(ret, -1) << c.what;
        EXPECT_TRUE(Contains(log, "ERROR : VelkarisD4Matrix2::ImportEcmStepByStep >> ")) << c.what;
        EXPECT_EQ(m.PutSize(), 0u) << c.what;
        // The normalised form enters no run either.
        m.SetD4MatMode(1);
        EXPECT_EQ(m.ImportEcmStepByStep(ecm.get(), 1.0, 5.0, 1.0), -1) << c.what;
        EXPECT_EQ(m.PutTreatD4Mat2XmlParams()->RunList.Size(), 0u) << c.what;
    }
}

TEST_F(D4Matrix2, ContinuousBranchFillsTheNamedSlot) {
    VelkarisD4Matrix2 m;
    // Allocation makes four empty slots. PutSize counts them, but labels are listed only for
    // filled ones.
    m.AllocateD4MatPseudoOnLine(4);
    ASSERT_EQ(m.PutSize(), 4u);
    EXPECT_TRUE(m.PutLabelsOfImportedEcm().empty());
    std::unique_ptr<ElementContainerMatrix> ecm(SmallMatrix());
    // With the last argument false the label is a slot number counted from 1: "3" fills index 2.
    // The record's own label becomes the angle, 12.5 written as 0012.500.
    ASSERT_EQ(m.ImportEcmStepByStep(ecm.get(), 12.5, "3", false), 0);
    D4MatGroup* g = m.PutD4matPointer();
    ASSERT_NE(g->PutPointer(2), nullptr);
    EXPECT_EQ(g->PutPointer(2)->_HH->PutString("D4mat2Label"), "0012.500");
    EXPECT_EQ(m.PutLabelsOfImportedEcm(), std::vector<std::string>({"0012.500"}));
    ASSERT_EQ(m.ImportEcmStepByStep(ecm.get(), 20.0, "3", false), 0) << "a filled slot is replaced";
    EXPECT_EQ(m.PutLabelsOfImportedEcm(), std::vector<std::string>({"0020.000"}));
    // Slot 0, slot 5 of 4 and a text that is no number are all refused, and the size stays 4 since
    // no slot is added.
    for (const char* label : {"0", "5", "x"}) {
        EXPECT_EQ(m.ImportEcmStepByStep(ecm.get(), 1.0, label, false), -1) << label;
    }
    EXPECT_EQ(m.PutSize(), 4u);
    // Mode 0 with the normalised form: the angle text names the slot.
    m.SetD4MatMode(0);
    ASSERT_EQ(m.ImportEcmStepByStep(ecm.get(), 2.5, 1.0, 1.0), 0);
    EXPECT_NE(g->PutPointer(1), nullptr);
    EXPECT_EQ(m.ImportEcmStepByStep(ecm.get(), 0.5, 1.0, 1.0), -1) << "an angle below 1 names no slot";
    // The integer part of the angle names the slot: 2.5 went to slot 2 and 4.9 goes to slot 4,
    // while 0.5 gives 0 and 5.0 gives 5, both out of range.
    EXPECT_EQ(m.ImportEcmStepByStep(ecm.get(), 4.9, 1.0, 1.0), 0);
    EXPECT_EQ(m.ImportEcmStepByStep(ecm.get(), 5.0, 1.0, 1.0), -1) << "beyond the cases";
    EXPECT_EQ(m.PutTreatD4Mat2XmlParams()->RunList.Size(), 2u);
}

TEST_F(D4Matrix2, RemovingRecordsByRunAndByLabel) {
    VelkarisD4Matrix2 m;
    // Each pair holds the run text of the matrix and its label. Removing run 101 takes b, where it
    // is part of the sum 101+102, as well as c.
    const std::vector<std::pair<std::string, std::string> > imports = {
        {"200", "a"}, {"101+102", "b"}, {"101", "c"}, {"300", "d"}};
    for (const auto& kv : imports) {
        std::unique_ptr<ElementContainerMatrix> ecm(SmallMatrix(kv.first));
        ASSERT_EQ(m.ImportEcmStepByStep(ecm.get(), 1.0, kv.second), 0);
    }
    // The argument type picks the overload: an unsigned number is a run, a string is a label. A
    // label that matches nothing still returns 0.
    EXPECT_EQ(m.RemoveEcm(101u), 0);
    EXPECT_EQ(m.PutLabelsOfImportedEcm(), std::vector<std::string>({"a", "d"}));
    EXPECT_EQ(m.RemoveEcm(std::string("d")), 0);
    EXPECT_EQ(m.RemoveEcm(std::string("zz")), 0);
    EXPECT_EQ(m.PutLabelsOfImportedEcm(), std::vector<std::string>({"a"}));
}

TEST_F(D4Matrix2, RunListEntriesOfStepByStepAngles) {
    VelkarisD4Matrix2 m;
    m.SetD4MatDataReductionStepByStepGonioAtZero(2.5);
    m.SetD4MatDataReductionStepByStepAddRunAngles("123+124", 10, 5, 1);
    TreatD4Matrix2XmlParams* tp = m.PutTreatD4Mat2XmlParams();
    ASSERT_EQ(tp->RunList.Size(), 1u);
    // The key is the goniometer offset plus the angle: 2.5 + 10 = 12.5, hence 0012.500.
    EXPECT_EQ(tp->RunList.PutKey(0), "0012.500");
    EXPECT_EQ(tp->RunList.Put(0), "0012.500:123+124:  10.000:5:3");
    // The same angle gives the same key, so this entry replaces the first. The fourth field is the
    // product of the last two arguments without its sign: -5 * 2 gives 10.
    m.SetD4MatDataReductionStepByStepAddRunAngles("123+124", 10, -5, 2);
    ASSERT_EQ(tp->RunList.Size(), 1u);
    EXPECT_EQ(tp->RunList.Put(0), "0012.500:123+124:  10.000:10:3");
    // Long run texts stay whole.
    const std::string runs(400, '7');
    m.SetD4MatDataReductionStepByStepAddRunAngles(runs, -7.75, 1, 1);
    EXPECT_EQ(tp->RunList.Put(1), "-005.250:" + runs + ":  -7.750:1:3");

    std::unique_ptr<ElementContainerMatrix> ecm(SmallMatrix("555"));
    m.SetD4MatMode(1);
    std::vector<std::string> out = Lines(Captured([&] { EXPECT_EQ(m.ImportEcmStepByStep(ecm.get(), 30.0, 2.0, 1.0), 0); }));
    EXPECT_TRUE(Contains(out, "#[solveni 230224] ImportEcmStepByStep _TP->mode = 1"));
    // The record is labelled with the bare angle, 30.0, while the run list key adds the offset,
    // 32.5; the run text 555 comes from the matrix.
    EXPECT_EQ(m.PutLabelsOfImportedEcm(), std::vector<std::string>({"0030.000"}));
    EXPECT_EQ(tp->RunList.Find("0032.500"), "0032.500:555:  30.000:2:3");
}

TEST_F(D4Matrix2, SavedMatricesLoadWithTheirParameters) {
    for (UInt4 mode : {0u, 1u}) {
        for (bool packed : {false, true}) {
            VelkarisD4Matrix2 m;
            Configure(m, mode);
            m.SetD4MatDataReductionContinuosAddRunNo(9001, 12.25);
            m.SetD4MatDataReductionStepByStepGonioAtZero(1.0);
            std::unique_ptr<ElementContainerMatrix> ecm(SmallMatrix("42"));
            // ClearAll comes after the setters so that the rebuilt header holds them, run number
            // 77 included, and before the first import.
            m.ClearAll();
            // In mode 0 this form needs an allocated slot and there is none yet, so it is refused;
            // mode 1 appends a record.
            ASSERT_EQ(m.ImportEcmStepByStep(ecm.get(), 3.0, 1.0, 1.0), mode == 1 ? 0 : -1);
            if (mode == 0) {
                // Slot 1 stays empty. It does not come back from the file, so slot 2 is the first
                // record of the loaded matrix.
                m.AllocateD4MatPseudoOnLine(2);
                ASSERT_EQ(m.ImportEcmStepByStep(ecm.get(), 3.0, "2", false), 0);
            }
            const std::string path = Path("m.bin");
            ASSERT_TRUE(m.SaveData(path, packed));
            const std::string xmlPath = Path("m.xml");
            ASSERT_TRUE(m.SaveXtalParam(xmlPath));
            BoostXmlParser a, b;
            ASSERT_TRUE(a.Load(xmlPath));
            ASSERT_TRUE(b.LoadFromString(m.PutXtalParam()));
            EXPECT_EQ(a.OutToString(false), b.OutToString(false)) << "the XML file holds the binary field's document";

            VelkarisD4Matrix2 back;
            bool ok = false;
            std::vector<std::string> log = LogOf([&] { ok = back.LoadData(path); });
            ASSERT_TRUE(ok) << mode;
            EXPECT_TRUE(Contains(log, "LoadData succeeded."));
            const std::string what = "mode " + std::to_string(mode) + (packed ? " packed" : " raw");
            TreatD4Matrix2XmlParams* tp = back.PutTreatD4Mat2XmlParams();
            EXPECT_EQ(tp->mode, mode) << what;
            const Vec dr = back.PutD4MatDataRedParams();
            ASSERT_EQ(dr.size(), 9u);
            EXPECT_EQ(Vec(dr.begin() + 2, dr.begin() + 6), Vec(kDataRed.begin() + 2, kDataRed.begin() + 6)) << what;
            if (mode == 0) {
                EXPECT_EQ(dr, kDataRed) << what;
                ASSERT_EQ(tp->runNoAngleList.size(), 1u);
                EXPECT_EQ(tp->runNoAngleList[0].second, 12.25);
            } else {
                // Time slice and angle range are not part of a mode-1 block.
                EXPECT_EQ(dr[0], 0.0) << what;
                EXPECT_EQ(back.PutD4MatDataRedParams(true), kDataRed) << "the group header keeps the saved values";
                EXPECT_EQ(tp->RunList.Find("0004.000"), "0004.000:42: 3.000:1:3") << "blanks collapsed by the XML store";
            }
            EXPECT_EQ(back.PutD4matPointer()->_HH->PutInt4("RUNNUMBER"), 77);
            EXPECT_EQ(back.PutD4MatLatticeConsts(), kLattice);
            EXPECT_EQ(back.PutD4MatUVvects(), Vec({0, 0, 1, 1, 0, 0}));
            ElementContainerMatrix target;
            ASSERT_TRUE(back.SetCrystalParametersFromInnerHead(&target));
            HeaderBase* th = target.PutHeaderPointer();
            EXPECT_EQ(th->PutDoubleVector("SampleLatticeConsts"), kLattice) << what;
            EXPECT_EQ(th->PutDoubleVector("SampleRotateSteps"), Vec({1, 30.0, 2, -5.0})) << what;
            ASSERT_EQ(back.PutSize(), 1u);
            ExpectSameData(*m.PutD4matPointer()->PutPointer(mode == 1 ? 0 : 1), *back.PutD4matPointer()->PutPointer(0),
                           what);
        }
    }
}

TEST_F(D4Matrix2, TheStoredXmlFieldIsNeverOpenedAsAPath) {
    // A crystal-parameter file that a path in the field would name.
    VelkarisD4Matrix2 src;
    // Mode 1 in that file makes a wrong turn visible: had the path been followed, the mode would
    // be 1 instead of the default 0.
    Configure(src, 1);
    const std::string xmlPath = Path("params.xml");
    ASSERT_TRUE(src.SaveXtalParam(xmlPath));
    for (const std::string& field : {xmlPath, std::string(""), std::string("<unclosed")}) {
        D4MatGroup g;
        g._XtalParam = field;
        const std::string path = Path("f.bin");
        ASSERT_TRUE(g.Save(path));
        VelkarisD4Matrix2 m;
        bool ok = true;
        const std::vector<std::string> log = LogOf([&] { ok = m.LoadData(path); });
        EXPECT_FALSE(ok) << field;
        EXPECT_TRUE(Contains(log, "VelkarisD4Matrix2::LoadData >> Failed file open : " + path)) << field;
        EXPECT_TRUE(m.PutD4MatLatticeConsts().empty());
        EXPECT_EQ(m.PutTreatD4Mat2XmlParams()->mode, 0u) << "no parameter is taken";
    }
    VelkarisD4Matrix2 m;
    EXPECT_FALSE(m.LoadData(dir + "/missing.bin"));
}

TEST_F(D4Matrix2, DumpBeforeProjectionLeavesAnEmptyFile) {
    VelkarisD4Matrix2 m;
    std::unique_ptr<ElementContainerMatrix> ecm(SmallMatrix());
    // A record is present, so the refusal is due to the missing projection and not to an empty
    // matrix.
    ASSERT_EQ(m.ImportEcmStepByStep(ecm.get(), 1.0, "a"), 0);
    const std::string path = Path("all.txt");
    const std::vector<std::string> log = LogOf([&] { EXPECT_FALSE(m.DumpAllDataPoints(path)); });
    EXPECT_TRUE(Contains(log, "ERROR : Projection calculation does not done."));
    EXPECT_EQ(ReadBytes(path), "");
}

TEST_F(D4Matrix2, ResetStartsAfresh) {
    VelkarisD4Matrix2 m;
    Configure(m, 1);
    m.isDirectGeometry = false;
    m.ClearAll();
    std::unique_ptr<ElementContainerMatrix> ecm(SmallMatrix());
    // Reduction values and mode go back to their initial state, but isDirectGeometry keeps the
    // false set above, so a reused matrix goes on reading inverted-geometry headers.
    m.ResetD4mat();
    EXPECT_TRUE(m.Empty());
    EXPECT_TRUE(m.PutD4MatDataRedParams().empty());
    EXPECT_EQ(m.PutTreatD4Mat2XmlParams()->mode, 0u);
    EXPECT_FALSE(m.isDirectGeometry) << "flags stay";
}

}  // namespace
