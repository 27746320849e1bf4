// Small synthetic containers for the slicing tests.
#ifndef YXA_SLICING_TESTS_SLICINGTESTSUPPORT_HH
#define YXA_SLICING_TESTS_SLICINGTESTSUPPORT_HH

#include "core/ElementContainer.hh"
#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace slicing_test {

using Vec = std::vector<Double>;

// A spectrum with the vectors x, y and e under the given keys.
inline ElementContainer Spectrum(const Vec& x, const Vec& y, const Vec& e, const std::string& xk = "X",
                                 const std::string& yk = "Y", const std::string& ek = "E") {
    ElementContainer ec;
    ec.Add(xk, x, "xu");
    ec.Add(yk, y, "yu");
    ec.Add(ek, e, "eu");
    ec.SetKeys(xk, yk, ek);
    return ec;
}

// Edges 0, 1, ..., n.
inline Vec Edges(size_t n, Double start = 0.0, Double step = 1.0) {
    Vec v(n + 1);
    for (size_t i = 0; i <= n; ++i) v[i] = start + step * i;
    return v;
}

inline void ExpectVec(const Vec& got, const Vec& want, const std::string& what, Double tol = 1e-12) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " [" << i << "]";
}

// Output of one call on a stream, captured.
template <class F>
std::string Stdout(F f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}
template <class F>
std::string Stderr(F f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

}  // namespace slicing_test

#endif
