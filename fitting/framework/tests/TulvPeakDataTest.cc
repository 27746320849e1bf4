/*
 * Checks single peaks and peak lists: the order of values in their flat forms, their printed text,
 * and how lists treat bad indexes. The flat forms feed plain arrays and GSL vectors, which the
 * caller has to free.
 */
#include "fitting/framework/TulvPeakData.hh"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// The constructor takes position before height, while the vectors put height first: (10, 2, 0.5)
// becomes {2, 10, 0.5}. The full form adds both bounds and a number for the type.
TEST(TulvPeak, Vectors) {
    TulvPeak p(PEAK, 10, 2, 0.5, 9, 11);
    EXPECT_EQ(std::vector<Double>({2, 10, 0.5}), p.toVector());
    EXPECT_EQ(std::vector<Double>({2, 10, 0.5, 9, 11, 1}), p.toFullVector());
    TulvPeak d;
    EXPECT_EQ(UNKNOWN_PEAK_TYPE_ID, d.getType().id);
    EXPECT_EQ("uk", d.getType().symbol);
}

TEST(TulvPeak, StreamAndCFormsAgree) {
    TulvPeak p(SHOLDER_I, 1.25, -3, 0.5, 0, 2);
    std::ostringstream os;
    TulvPeak::title(&os);
    p.dump(&os);
    CaptureStdout();
    TulvPeak::title();
    p.dump();
    EXPECT_EQ(GetCapturedStdout(), os.str());
    // The 52 characters are 4 for the type and 24 for each of two numbers.
    EXPECT_EQ("  si   1.250000000000000e+00  -3.000000000000000e+00", os.str().substr(os.str().find("  si"), 52));
}

TEST(TulvPeakData, ListOperations) {
    TulvPeakData d;
    // Erasing from an empty list does nothing, and its array conversions give null instead of a
    // zero-length block.
    d.erase(0);
    EXPECT_EQ(0u, d.size());
    EXPECT_EQ(nullptr, d.toArray());
    EXPECT_EQ(nullptr, d.toFullArray());
    EXPECT_EQ(nullptr, d.toGslVector());
    EXPECT_EQ(nullptr, d.toFullGslVector());
    EXPECT_TRUE(d.toVector().empty());
    for (int i = 0; i < 3; ++i) d.add(PEAK, i, 10 + i, 1, i - 0.5, i + 0.5);
    EXPECT_EQ(9u, d.sizeOfArray());
    EXPECT_EQ(18u, d.sizeOfFullArray());
    std::unique_ptr<Double[]> a(d.toFullArray());
    // Six values per peak put the second peak's height, 10 + 1, at index 6.
    EXPECT_EQ(11.0, a[6]);
    EXPECT_EQ(1.0, a[17]);
    gsl_vector* g = d.toGslVector();
    EXPECT_EQ(9u, g->size);
    EXPECT_EQ(12.0, gsl_vector_get(g, 6));
    gsl_vector_free(g);
    // Index 3 is one past the end and is ignored, whereas getPeak throws for such an index.
    d.erase(3);
    EXPECT_EQ(3u, d.size());
    d.erase(0);
    EXPECT_EQ(1.0, d.getPeak(0).getPosition());
    d.erase(1);
    EXPECT_EQ(1u, d.size());
    EXPECT_THROW(d.getPeak(d.size()), std::out_of_range);
}

TEST(TulvPeakData, Dump) {
    TulvPeakData d;
    CaptureStdout();
    d.Dump();
    const std::string legend =
        "a list of peaks (type: p -> peak, si -> sholder in increase region, sd -> sholder in decrease region\n";
    const std::string heading = "  No.type                position                  height                   width"
                                "             lower bound             upper bound\n";
    EXPECT_EQ(legend + heading + "\n", GetCapturedStdout());
    d.add(PEAK, 1, 2, 3, 0, 4);
    d.add(SHOLDER_D, 1, 2, 3, 0, 4);
    CaptureStdout();
    d.Dump();
    const std::string out = GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("\n    0   p   1.0")) << out;
    EXPECT_NE(std::string::npos, out.find("\n    1  sd   1.0")) << out;
}

}  // namespace
