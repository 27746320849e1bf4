// Division by the bin widths and its reverse, guarded by the processing record.
#include "smallangle/reduction/ConvertToPoint.hh"
#include "smallangle/reduction/tests/SasReductionTestSupport.hh"

#include <gtest/gtest.h>

using namespace sas_test;

namespace {

// Drives a step that divides intensity and error by the bin width in place and multiplies them
// back on request. The tests hand the step a pointer to a small matrix and read the result from
// that same matrix. State between runs sits in the "DATAPROCESSED" list of the matrix header: a
// forward run enters the step's name, a reverse run takes it out, and a run that does not fit the
// list is refused with a message.
ElementContainerMatrix Matrix() {
    ElementContainerMatrix ecm;
    ecm.Add(Bank(0, 0, {TofPixel({0, 0, 1000}, {2.0, 6.0, 7.0}, {10.0, 3.0}, {4.0, 1.5})}));
    return ecm;
}

TEST(ConvertToPointTest, DividesByEachWidthAndReverses) {
    ElementContainerMatrix ecm = Matrix();
    ConvertToPoint c(&ecm);
    c.Execute();
    ElementContainer* ec = ecm(0, 0);
    // The widths are 6 - 2 = 4 and 7 - 6 = 1, so 10 / 4 = 2.5 and 3 / 1 = 3; the errors follow as
    // 4 / 4 and 1.5 / 1.
    EXPECT_EQ(ec->PutY(), (std::vector<Double>{2.5, 3.0}));
    EXPECT_EQ(ec->PutE(), (std::vector<Double>{1.0, 1.5}));
    EXPECT_EQ(ec->PutUnit("Intensity"), "None");
    EXPECT_EQ(ec->PutUnit("TOF"), "microsecond");
    EXPECT_EQ(ec->PutXKey(), "TOF");
    HeaderBase* h = ecm.PutHeaderPointer();
    EXPECT_EQ(h->PutStringVector("DATAPROCESSED"), std::vector<std::string>{"ConvertToPoint"});

    // The pointer taken before the reverse run still shows the new values, since the pixel is
    // changed where it lies: 2.5 * 4 = 10.
    c.Execute(true);
    EXPECT_EQ(ec->PutY(), (std::vector<Double>{10.0, 3.0}));
    EXPECT_EQ(ec->PutE(), (std::vector<Double>{4.0, 1.5}));
    EXPECT_TRUE(h->PutStringVector("DATAPROCESSED").empty());
}

TEST(ConvertToPointTest, RefusalsLeaveTheMatrixAlone) {
    ElementContainerMatrix ecm = Matrix();
    ConvertToPoint c(&ecm);
    testing::internal::CaptureStdout();
    // Nothing is recorded yet, so a reverse run that went ahead would turn 10 into 40.
    c.Execute(true);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("SAS_ConvertToPoint::Execute : never done ConvertToPoint or already reversed"),
              std::string::npos);
    EXPECT_EQ(ecm(0, 0)->PutY(), (std::vector<Double>{10.0, 3.0}));

    c.Execute();
    testing::internal::CaptureStdout();
    // Without the record a second division would leave 10 / 4 / 4 = 0.625.
    c.Execute();
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("SAS_ConvertToPoint::Execute : already done ConvertToPoint"), std::string::npos);
    EXPECT_EQ(ecm(0, 0)->PutY(), (std::vector<Double>{2.5, 3.0}));
}

TEST(ConvertToPointTest, PointDataAndNoMatrixAreLeftAlone) {
    ElementContainerMatrix ecm;
    // Two X values for two intensities are points, not edges, so there is no width to divide by.
    ecm.Add(Bank(0, 0, {TofPixel({0, 0, 1000}, {2.0, 6.0}, {10.0, 3.0}, {4.0, 1.5})}));
    ConvertToPoint c(&ecm);
    c.Execute();
    EXPECT_EQ(ecm(0, 0)->PutY(), (std::vector<Double>{10.0, 3.0}));
    ConvertToPoint none;
    none.Execute();
}

TEST(ConvertToPointTest, ZeroWidthBinsAreMaskedAndExecuteSaysWhetherItRan) {
    ElementContainerMatrix ecm;
    // Widths 2, 0 and 2. The middle bin also has error 0, where a mere change of sign would not
    // give the negative error that marks a masked bin.
    ecm.Add(Bank(0, 0, {TofPixel({0, 0, 1000}, {4.0, 6.0, 6.0, 8.0}, {1.0, 3.0, 3.0}, {1.0, 0.0, 1.0})}));
    ConvertToPoint c(&ecm);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(c.Execute());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("SAS_ConvertToPoint::Execute : 1 bin(s) of zero width keep their value and are masked"),
              std::string::npos)
        << out;
    ElementContainer* ec = ecm(0, 0);
    EXPECT_EQ(ec->PutY(), (std::vector<Double>{0.5, 3.0, 1.5}));
    const std::vector<Double> e = ec->PutE();
    EXPECT_EQ(e[0], 0.5);
    EXPECT_LT(e[1], 0.0) << "a zero error is masked too";
    EXPECT_EQ(e[2], 0.5);

    testing::internal::CaptureStdout();
    EXPECT_FALSE(c.Execute()) << "already converted";
    // Multiplying back gives 0.5 * 2 = 1 and 1.5 * 2 = 3, while the bin of no width stays at 3 in
    // both directions.
    EXPECT_TRUE(c.Execute(true));
    EXPECT_FALSE(c.Execute(true)) << "never converted";
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ec->PutY(), (std::vector<Double>{1.0, 3.0, 3.0})) << "the reverse run keeps the masked bin too";
    EXPECT_LT(ec->PutE()[1], 0.0);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ConvertToPoint().Execute());
    testing::internal::GetCapturedStdout();
}

}  // namespace
