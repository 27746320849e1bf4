#include "reduction/conversion/VelkarisCountSlot.hh"
#include "reduction/conversion/tests/ConversionTestSupport.hh"

#include <cmath>
#include <limits>
#include <random>

using namespace velkaris_conversion_test;

namespace {

const Double kNaN = std::numeric_limits<Double>::quiet_NaN();
const Double kInf = std::numeric_limits<Double>::infinity();

// The counting step must put every x where GslHistogram::Increment does.
TEST(VelkarisCountSlot, BinsAreGslHistogramsBins) {
    std::vector<Double> even, uneven;
    for (int i = 0; i <= 10; ++i) {
        even.push_back(10.0 * i);
        uneven.push_back(std::sqrt(100.0 * i) * 10.0);
    }
    for (std::vector<Double>* edges : {&even, &uneven}) {
        GslHistogram reference(edges->data(), static_cast<UInt4>(edges->size()), 2);
        GslHistogram counted(edges->data(), static_cast<UInt4>(edges->size()), 2);
        const VelkarisCountSlot s = VelkarisMakeCountSlot(&counted, 1);
        std::vector<Double> xs = {0.0, 9.999999, 10.0, 55.5, 99.999, 100.0, -1e-12, -5.0, 1e300, kNaN, kInf, -kInf};
        for (Double e : *edges) xs.push_back(e);
        std::mt19937 rng(5);
        for (int i = 0; i < 1000; ++i) xs.push_back(std::uniform_real_distribution<Double>(-5.0, 105.0)(rng));
        for (Double x : xs) {
            reference.Increment(x, 1, 1.0);
            Double* bin = VelkarisBinOf(s, x);
            if (bin != NULL) *bin += 1.0;
        }
        EXPECT_EQ(counted.PutHistogram(), reference.PutHistogram());
        EXPECT_EQ(counted.PutHistPointer(0)->bin[0], 0.0);  // copy 0 untouched
    }
    // A copy that does not exist, or a histogram without bins, counts nothing.
    Double one[] = {0.0};
    GslHistogram none(one, 1, 1);
    std::vector<Double> e = {0.0, 1.0};
    GslHistogram h(e.data(), 2, 1);
    for (const VelkarisCountSlot& s : {VelkarisMakeCountSlot(&none, 0), VelkarisMakeCountSlot(&h, 1),
                                       VelkarisMakeCountSlot(NULL, 0)})
        EXPECT_EQ(VelkarisBinOf(s, 0.5), nullptr);
}

TEST(VelkarisCountSlot, PendingCountsArriveInOrderAndAllOfThem) {
    std::vector<Double> edges = {0.0, 1.0, 2.0, 3.0};
    for (size_t n : {0, 1, 15, 16, 17, 31, 32, 33, 100, 1000}) {
        GslHistogram h(edges.data(), 4, 1);
        const VelkarisCountSlot s = VelkarisMakeCountSlot(&h, 0);
        std::vector<Double> expected(3, 0.0);
        {
            VelkarisPendingCounts pending;
            for (size_t i = 0; i < n; ++i) {
                const Double x = (i * 7 % 40) / 10.0;  // some past the last edge
                // Weights whose sum depends on the order of adding.
                const Double w = (i % 3 == 0) ? 1e16 : (i % 3 == 1 ? 1.0 : -1e16);
                pending.Add(&s, x, w);
                if (x < 3.0) expected[static_cast<size_t>(x)] += w;
            }
        }
        EXPECT_EQ(h.PutHistogram(), expected) << n << " events";
    }
}

}  // namespace
