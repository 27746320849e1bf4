// The cone mask of an RPMT matrix: pixels outside (or inside) the cone, the
// gravity drop by wavelength, the masked errors and the "MASKED" marks.
#include "smallangle/rpmt/RPMTSetMaskBy2theta.hh"
#include "core/ElementContainerArray.hh"
#include "reduction/readout/tests/ReadoutTestSupport.hh"

#include <gtest/gtest.h>

#include <filesystem>

using namespace velkaris_readout_test;

namespace {

class ConeMaskTest : public RunTreeTest {
protected:
    // environ_ana.xml in the user's parameter folder; the detector
    // information of runs 1-1000 has gravity parameter g.
    void Environment(Double g) {
        const std::string xml = user + "/ana/xml";
        std::filesystem::create_directories(xml);
        std::string det = Detector();
        det.insert(det.find("</instrumentInfo>"), "<sas><rpmt><incidentGravityParam>" + std::to_string(g) +
                                                      "</incidentGravityParam></rpmt></sas>");
        WriteFile(xml + "/det_sas.xml", det);
        WriteFile(xml + "/wir_sas.xml", Wiring(DefaultDets(), {}));
        WriteFile(xml + "/environ_ana.xml",
                  "<?xml version=\"1.0\"?><environ><analysis><instcode>XUR</instcode><originwiringfile>wir_sas.xml"
                  "</originwiringfile><positioningfile>det_sas.xml</positioningfile><infofilehistory>"
                  "<period startrun=\"1\" endrun=\"1000\"><wiringinfo>wir_sas.xml</wiringinfo>"
                  "<detectorinfo>det_sas.xml</detectorinfo></period></infofilehistory></analysis></environ>");
    }
    // One detector of pixels at the given (x, y), z 1000, with "Lamb" and errors.
    ElementContainerMatrix Matrix(const std::vector<std::pair<Double, Double> >& xy,
                                  const std::vector<Double>& lamb, const std::vector<Double>& errors) {
        ElementContainerMatrix ecm;
        ecm.AddToHeader(VELKARIS_KEY_HEAD_RUNNUMBER, std::string("77,78"));
        ElementContainerArray eca;
        eca.AddToHeader(VELKARIS_KEY_HEAD_MASKED, 0);
        for (const auto& p : xy) {
            ElementContainer ec;
            ec.AddToHeader(VELKARIS_KEY_HEAD_PIXELPOSITION, std::vector<Double>{p.first, p.second, 1000.0});
            std::vector<Double> x(errors.size() + 1, 0.0);
            for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<Double>(i);
            ec.Add("TOF", x);
            ec.Add("Intensity", std::vector<Double>(errors.size(), 1.0));
            ec.Add("Error", errors);
            ec.SetKeys("TOF", "Intensity", "Error");
            ec.Add("Lamb", lamb);
            eca.Add(ec);
        }
        ecm.Add(eca);
        return ecm;
    }
};

TEST_F(ConeMaskTest, PixelsOutsideTheConeAreMasked) {
    Environment(0.0);
    ElementContainerMatrix ecm = Matrix({{600, 900}, {300, 400}}, {1, 2, 3}, {0.0, 2.5, -1.0});
    RPMTSetMaskBy2theta m(&ecm, 45.0);
    ASSERT_TRUE(m.Status());
    EXPECT_EQ(m.PutRunNo(), 77u);
    Captured([&] { ASSERT_TRUE(m.Execute()); });
    ElementContainer* out = ecm.PutPointer(0)->PutPointer(0);
    ElementContainer* in = ecm.PutPointer(0)->PutPointer(1);
    EXPECT_EQ(out->PutE(), (std::vector<Double>{-1e-10, -2.5, -1.0}));
    EXPECT_EQ(out->PutHeaderPointer()->PutInt4(VELKARIS_KEY_HEAD_MASKED), 1);
    EXPECT_EQ(in->PutE(), (std::vector<Double>{0.0, 2.5, -1.0}));
    EXPECT_EQ(in->PutHeaderPointer()->CheckKey(VELKARIS_KEY_HEAD_MASKED), 0);
    EXPECT_EQ(out->PutY(), std::vector<Double>(3, 1.0));
    EXPECT_EQ(ecm.PutPointer(0)->PutHeaderPointer()->PutInt4(VELKARIS_KEY_HEAD_MASKED), 0);

    // Masking the inside instead masks the other pixel; then the whole detector is.
    ElementContainerMatrix inside = Matrix({{300, 400}}, {1, 2, 3}, {1, 1, 1});
    RPMTSetMaskBy2theta mi;
    mi.SetTarget(&inside);
    ASSERT_TRUE(mi.SetRunNo(0));
    ASSERT_FALSE(mi.SetAngle(0.0));
    ASSERT_TRUE(mi.SetAngle(45.0, false));
    Captured([&] { ASSERT_TRUE(mi.Execute()); });
    EXPECT_EQ(inside.PutPointer(0)->PutPointer(0)->PutE(), std::vector<Double>(3, -1.0));
    EXPECT_EQ(inside.PutPointer(0)->PutHeaderPointer()->PutInt4(VELKARIS_KEY_HEAD_MASKED), 1);
}

TEST_F(ConeMaskTest, GravityMasksPartOfAPixelsWavelengths) {
    // y + g lambda^2: 900 - 100 lambda^2 lies within 1000 of the axis only
    // from lambda 1 on (x = 500: R = 1007.8 at 0.5, 943.4 at 1).
    Environment(-100.0);
    ElementContainerMatrix ecm = Matrix({{500, 900}}, {0.5, 1.0, 2.0, 3.0}, {1, 1, 1, 1});
    RPMTSetMaskBy2theta m(&ecm, 45.0);
    Captured([&] { ASSERT_TRUE(m.Execute()); });
    EXPECT_DOUBLE_EQ(m.PutGravityParam(), -100.0);
    ElementContainer* ec = ecm.PutPointer(0)->PutPointer(0);
    EXPECT_EQ(ec->PutE(), (std::vector<Double>{-1, 1, 1, 1}));
    EXPECT_EQ(ec->PutHeaderPointer()->CheckKey(VELKARIS_KEY_HEAD_MASKED), 0);
}

TEST_F(ConeMaskTest, MaskedDetectorsShortVectorsAndRefusals) {
    Environment(0.0);
    // A masked detector stays as it is.
    ElementContainerMatrix ecm = Matrix({{600, 900}}, {1, 2}, {1, 1});
    ecm.PutPointer(0)->PutHeaderPointer()->OverWrite(VELKARIS_KEY_HEAD_MASKED, 1);
    RPMTSetMaskBy2theta m(&ecm, 45.0);
    Captured([&] { ASSERT_TRUE(m.Execute()); });
    EXPECT_EQ(ecm.PutPointer(0)->PutPointer(0)->PutE(), (std::vector<Double>{1, 1}));

    // An empty "Lamb" marks the pixel and keeps its errors; a shorter error
    // vector is masked as far as it reaches.
    ElementContainerMatrix two = Matrix({{600, 900}, {700, 900}}, {}, {1, 1});
    two.PutPointer(0)->PutPointer(1)->Replace("Lamb", std::vector<Double>{1, 2, 3});
    RPMTSetMaskBy2theta m2(&two, 45.0);
    Captured([&] { ASSERT_TRUE(m2.Execute()); });
    EXPECT_EQ(two.PutPointer(0)->PutPointer(0)->PutE(), (std::vector<Double>{1, 1}));
    EXPECT_EQ(two.PutPointer(0)->PutPointer(0)->PutHeaderPointer()->PutInt4(VELKARIS_KEY_HEAD_MASKED), 1);
    EXPECT_EQ(two.PutPointer(0)->PutPointer(1)->PutE(), (std::vector<Double>{-1, -1}));
    EXPECT_EQ(two.PutPointer(0)->PutPointer(1)->PutHeaderPointer()->PutInt4(VELKARIS_KEY_HEAD_MASKED), 1);

    // Without angle, without target, or a run outside every period.
    RPMTSetMaskBy2theta noAngle(&ecm);
    Captured([&] { EXPECT_FALSE(noAngle.Execute()); });
    RPMTSetMaskBy2theta noTarget;
    ASSERT_TRUE(noTarget.SetAngle(10.0));
    Captured([&] { EXPECT_FALSE(noTarget.Execute()); });
    EXPECT_FALSE(noTarget.SetRunNo(0));
    ASSERT_TRUE(m.SetRunNo(5000));
    Captured([&] { EXPECT_FALSE(m.Execute()); });
}

TEST_F(ConeMaskTest, WithoutEnvironmentFileTheStatusIsFalse) {
    ElementContainerMatrix ecm;
    std::unique_ptr<RPMTSetMaskBy2theta> m;
    Captured([&] { m.reset(new RPMTSetMaskBy2theta(&ecm, 30.0)); });
    EXPECT_FALSE(m->Status());
    EXPECT_EQ(m->Put(), nullptr);
}

}  // namespace
