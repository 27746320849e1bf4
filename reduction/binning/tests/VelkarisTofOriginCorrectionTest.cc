/*
 * Exercises two sources of a time-of-flight shift for a wavelength: the parameterised function of
 * type 1 and linear interpolation in a table at type 0. Type and table are separate state of one
 * object, so calls within a test depend on their order. After a refused setter the tests read the
 * object again to see that nothing changed.
 */
#include "reduction/binning/VelkarisTofOriginCorrection.hh"

#include <gtest/gtest.h>

#include <cmath>

TEST(VelkarisTofOriginCorrection, FunctionWithBuiltInAndGivenParameters) {
    VelkarisTofOriginCorrection c;
    EXPECT_EQ(c.PutNumOfParam(), 0u);
    ASSERT_TRUE(c.SetTofOriginCorrectionType(1));
    EXPECT_EQ(c.PutNumOfParam(), 5u);
    struct Case { Double lambda, shift; };
    const Case builtIn[] = {{0.0, 1.0593589247890524e-07},
                            {1.0, 5.327072178105106},
                            {2.08765, 13.357380569378318},
                            {4.0, 25.355616817139722}};
    for (const Case& k : builtIn)
        EXPECT_NEAR(c.TofOriginShiftByLambda(k.lambda), k.shift, std::fabs(k.shift) * 1e-13) << "lambda " << k.lambda;

    ASSERT_TRUE(c.SetTofOriginCorrectionType(1, {1, 1, 0, 1, 0}));
    // With these five values the function is 1 / (1 + exp(-lambda)), so wavelength 0 gives 1 / 2.
    EXPECT_DOUBLE_EQ(c.TofOriginShiftByLambda(0.0), 0.5);
    // Four parameters are not five: the built-in ones are used.
    ASSERT_TRUE(c.SetTofOriginCorrectionType(1, {1, 1, 0, 1}));
    EXPECT_NEAR(c.TofOriginShiftByLambda(1.0), 5.327072178105106, 1e-12);

    EXPECT_FALSE(c.SetTofOriginCorrectionType(2));
    EXPECT_EQ(c.PutNumOfParam(), 5u);  // a refused type leaves the state
    ASSERT_TRUE(c.SetTofOriginCorrectionType(0));
    EXPECT_EQ(c.PutNumOfParam(), 0u);
}

TEST(VelkarisTofOriginCorrection, TableInterpolation) {
    VelkarisTofOriginCorrection c;
    // No table: zero shifts, one per wavelength.
    EXPECT_EQ(c.TofOriginShiftByLambda(std::vector<Double>{1, 2, 3}), (std::vector<Double>{0, 0, 0}));
    EXPECT_FALSE(c.SetDiscreteData({1, 2}, {5}));
    ASSERT_TRUE(c.SetDiscreteData({1, 2, 3}, {10, 20, 40}));
    struct Case { Double lambda, shift; };
    // Halfway from 1 to 2 the shift is 10 + 0.5 * 10 = 15. An interval holds its lower end but not
    // its upper one, so 1.0 gives 10 while the last point, 3.0, gives 0 like a wavelength outside
    // the table.
    const Case cases[] = {{1.5, 15}, {2.5, 30}, {1.0, 10}, {3.0, 0}, {0.5, 0}, {2.0, 20}};
    for (const Case& k : cases) EXPECT_DOUBLE_EQ(c.TofOriginShiftByLambda(k.lambda), k.shift) << "lambda " << k.lambda;
    EXPECT_EQ(c.TofOriginShiftByLambda(std::vector<Double>{1.5, 2.5}), (std::vector<Double>{15, 30}));
    EXPECT_FALSE(c.SetDiscreteData({7}, {}));
    EXPECT_DOUBLE_EQ(c.TofOriginShiftByLambda(1.5), 15.0);  // tables unchanged

    // The table is only used while the type is 0.
    ASSERT_TRUE(c.SetTofOriginCorrectionType(1, {0, 0, 0, 1, 0}));
    EXPECT_DOUBLE_EQ(c.TofOriginShiftByLambda(1.5), 0.0);
    // Initialize goes back to type 0 but keeps the table, so 1.5 gives 15 again.
    c.Initialize();
    EXPECT_DOUBLE_EQ(c.TofOriginShiftByLambda(1.5), 15.0);

    // A single point gives no interval.
    ASSERT_TRUE(c.SetDiscreteData({1}, {10}));
    EXPECT_DOUBLE_EQ(c.TofOriginShiftByLambda(1.0), 0.0);
}
