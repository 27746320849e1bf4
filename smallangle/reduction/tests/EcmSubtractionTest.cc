// Subtraction of one matrix from another, detector by detector by "DETID".
#include "smallangle/reduction/EcmSubtraction.hh"
#include "smallangle/reduction/tests/SasReductionTestSupport.hh"

#include <gtest/gtest.h>

using namespace sas_test;

namespace {

// Checks the subtraction of one matrix from another, in which detectors are paired by their
// "DETID" and not by position. The minuend is given to the constructor and stays as it was; each
// Subtract call puts its difference in a new result matrix, read back with Put. Detectors that
// cannot be subtracted are missing from the result. Det builds a detector whose pixels all carry
// the same intensity and error.
ElementContainerArray Det(Int4 id, Double y, Double e, size_t pixels = 1) {
    std::vector<ElementContainer> px;
    for (size_t i = 0; i < pixels; ++i) px.push_back(TofPixel({0, 0, 1000}, {0, 1, 2}, {y, y}, {e, e}));
    return Bank(0, id, px);
}

TEST(EcmSubtractionTest, PairsDetectorsById) {
    ElementContainerMatrix a, b;
    a.AddToHeader("DATAPROCESSED", std::vector<std::string>{"CreateLambVector"});
    // The ids run 3, 1, 2, 5 here and 1, 2, 3, 3 in the subtrahend, so pairing by index would give
    // other differences.
    a.Add(Det(3, 30, 3));
    a.Add(Det(1, 10, 3));
    a.Add(Det(2, 20, 3));
    a.Add(Det(5, 50, 3));
    b.Add(Det(1, 4, 4));
    b.Add(Det(2, 5, 4));
    b.Add(Det(3, 6, 4));
    b.Add(Det(3, 99, 4));
    EcmSubtraction s(&a);
    testing::internal::CaptureStdout();
    // Detector 5 has no partner. It is reported and dropped, but that does not make the call fail.
    EXPECT_TRUE(s.Subtract(&b));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ECM subtraction>> Processing ...."), std::string::npos) << out;
    EXPECT_NE(out.find("Not found. DETID 5"), std::string::npos) << out;
    ElementContainerMatrix r = s.Put(0);
    ASSERT_EQ(r.PutSize(), 3u);
    const Int4 ids[3] = {3, 1, 2};
    // 30 - 6 = 24 uses the first detector 3 of the subtrahend, not the second with 99; then 10 - 4
    // = 6 and 20 - 5 = 15. The errors add in quadrature: the root of 9 + 16 is 5.
    const Double want[3] = {24, 6, 15};
    for (UInt4 i = 0; i < 3; ++i) {
        EXPECT_EQ(r(i)->PutHeaderPointer()->PutInt4("DETID"), ids[i]) << i;
        EXPECT_DOUBLE_EQ(r(i, 0)->PutY()[0], want[i]) << i;
        EXPECT_DOUBLE_EQ(r(i, 0)->PutE()[0], 5.0) << i;
    }
    EXPECT_EQ(r.PutHeaderPointer()->PutStringVector("DATAPROCESSED"),
              (std::vector<std::string>{"CreateLambVector", "EcmSubtraction"}));
    EXPECT_EQ(a.PutHeaderPointer()->PutStringVector("DATAPROCESSED"), std::vector<std::string>{"CreateLambVector"});
    EXPECT_DOUBLE_EQ(a(1, 0)->PutY()[0], 10.0);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(s.Subtract(&b));
    testing::internal::GetCapturedStdout();
    // The second call adds a result beside the first instead of replacing it.
    EXPECT_EQ(s.OutputObjNumber(), 2u);
}

TEST(EcmSubtractionTest, MismatchedPixelCountsAreLeftOut) {
    ElementContainerMatrix a, b;
    a.Add(Det(1, 10, 3, 2));
    a.Add(Det(2, 10, 3, 1));
    b.Add(Det(1, 4, 4, 3));
    b.Add(Det(2, 4, 4, 1));
    EcmSubtraction s(&a);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Two pixels against three make the call return false, yet detector 2, with one pixel on both
    // sides, is still subtracted and stored.
    EXPECT_FALSE(s.Subtract(&b));
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_NE(err.find("Sorry, the calculation in the operator-= failed."), std::string::npos);
    ElementContainerMatrix r = s.Put(0);
    ASSERT_EQ(r.PutSize(), 1u);
    EXPECT_EQ(r(0)->PutHeaderPointer()->PutInt4("DETID"), 2);
}

TEST(EcmSubtractionTest, WithoutMinuendIsRefused) {
    ElementContainerMatrix b;
    EcmSubtraction s;
    EXPECT_FALSE(s.Subtract(&b));
    EXPECT_EQ(s.OutputObjNumber(), 0u);
}

}  // namespace
