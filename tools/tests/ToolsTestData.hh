// Small synthetic spectra and matrices shared by the tests of the tools library.
#ifndef WEXATOOLS_TESTS_TOOLSTESTDATA_HH
#define WEXATOOLS_TESTS_TOOLSTESTDATA_HH

#include "core/ElementContainer.hh"
#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tools_test {

using Vec = std::vector<Double>;

inline ElementContainer Spectrum(const Vec& x, const Vec& y, const Vec& e) {
    ElementContainer ec;
    ec.Add("Energy", x, "meV");
    ec.Add("Intensity", y, "counts");
    ec.Add("Error", e, "counts");
    ec.SetKeys("Energy", "Intensity", "Error");
    return ec;
}

// A histogram of n bins on [lo, hi] with y = base + k and errors 1.
inline ElementContainer Ramp(UInt4 n, Double lo, Double hi, Double base = 1.0) {
    Vec x(n + 1), y(n), e(n, 1.0);
    for (UInt4 i = 0; i <= n; ++i) x[i] = lo + (hi - lo) * i / n;
    for (UInt4 i = 0; i < n; ++i) y[i] = base + i;
    return Spectrum(x, y, e);
}

inline ElementContainerArray Array(const std::string& type, const std::vector<ElementContainer>& spectra) {
    ElementContainerArray a;
    if (!type.empty()) a.AddToHeader("TYPE", type);
    for (const ElementContainer& ec : spectra) a.Add(ec);
    return a;
}

inline void ExpectNear(const Vec& got, const Vec& want, double tol, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " [" << i << "]";
}

}  // namespace tools_test

#endif
