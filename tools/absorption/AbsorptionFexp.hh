// The fast exponential of the absorption correction: 2^(n/2048) from a table
// of 2048 mantissas times a cubic for the remainder. Good to a few units in
// the last place over [-10, 0], the range the integrals use; outside the
// normal double range the assembled exponent is meaningless.
#ifndef WEXATOOLS_ABSORPTIONFEXP_HH
#define WEXATOOLS_ABSORPTIONFEXP_HH

#include <cmath>
#include <cstdint>
#include <cstring>

namespace wexatools {

constexpr unsigned kFexpTableSize = 2048;
constexpr double kFexpLn2Over2048 = 0.0003384507717577858;

// Entry j holds the 52-bit mantissa field of 2^(j/2048).
inline void FillFexpMantissas(std::uint64_t* table) {
    table[0] = 0;
    for (unsigned j = 1; j < kFexpTableSize; ++j)
        table[j] = static_cast<std::uint64_t>((std::exp(j * kFexpLn2Over2048) - 1.0) * 4503599627370496.0);
}

inline double Fexp(double x, const std::uint64_t* table) {
    const double shift = 6755399441055744.0;  // 1.5 * 2^52: n lands in t's low bits
    const double t = std::fma(x, 2954.639443740597, shift);
    const double n = t - shift;
    const double s = std::fma(n, kFexpLn2Over2048, -x);
    std::uint64_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    const std::uint64_t one = 0x3ff0000000000000ULL;
    const std::uint64_t scaleBits = table[bits & (kFexpTableSize - 1)] + (((bits >> 11) << 52) + one);
    double scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    const double v = std::fma((3.0000000027955394 - s) * (s * s), 0.16666666685227835, -s);
    return (v + 1.0) * scale;
}

}  // namespace wexatools

#endif
