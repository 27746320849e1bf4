// Per-pixel geometry of tubes and flat detectors, on plain arrays, so the
// decoders' loops over every pixel allocate nothing but their results. The
// editors keep the tables and messages; these keep only the arithmetic.
#ifndef VELKARIS_DETECTORPIXELGEOMETRY_HH
#define VELKARIS_DETECTORPIXELGEOMETRY_HH

#include "core/KoltaTypes.hh"

#include <cmath>
#include <vector>

namespace velkaris_geometry {

// Centre of pixel k of n on the tube p (at least seven values, t non-zero).
inline void TubePixelCentre(const Double* p, UInt4 k, UInt4 n, Double* out) {
    const Double L = std::sqrt(p[3] * p[3] + p[4] * p[4] + p[5] * p[5]);
    const Double f = (static_cast<Double>(k) + 0.5) / static_cast<Double>(n);
    const Double s = p[6] / L - f;
    out[0] = p[0] - p[3] * s;
    out[1] = p[1] - p[4] * s;
    out[2] = p[2] - p[5] * s;
}

// Unit vector along a x b; false when a and b are parallel (or one is zero).
inline bool CrossNorm(const Double* a, const Double* b, Double* out) {
    const Double c0 = a[1] * b[2] - a[2] * b[1];
    const Double c1 = a[2] * b[0] - a[0] * b[2];
    const Double c2 = a[0] * b[1] - a[1] * b[0];
    const Double norm = std::sqrt(c0 * c0 + c1 * c1 + c2 * c2);
    out[0] = c0 / norm;
    out[1] = c1 / norm;
    out[2] = c2 / norm;
    return norm > 0.0 && std::isfinite(norm);
}

// CrossNorm of the first three values of a and b, as the editors offer it:
// three zeros when either holds fewer, not numbers when they are parallel.
inline std::vector<Double> CrossVectorNorm(const std::vector<Double>& a, const std::vector<Double>& b) {
    std::vector<Double> out(3, 0.0);
    if (a.size() >= 3 && b.size() >= 3) CrossNorm(a.data(), b.data(), out.data());
    return out;
}

// Solid angle of a pixel of area A at r on a tube along t, seen from the
// origin: -A (r . v) / |r|^3, with v the unit vector perpendicular to the
// tube, in the plane of t and r, pointing back towards the origin. Since
// v = unit((r x t) x t), r . v = -|r x t| / |t|, so the value is
// A |r x t| / (|t| |r|^3), A cos(alpha) / |r|^2: one cross product and one
// division instead of two normalised cross products, a chain of three
// square roots and seven divisions (1.5 million positions and solid angles:
// 142 to 105 ms). False for a pixel seen end-on, one at the origin, or a zero
// tube vector, where the formula has no value.
inline bool TubePixelSolidAngle(const Double* r, const Double* t, Double A, Double& omega) {
    const Double c0 = r[1] * t[2] - r[2] * t[1];
    const Double c1 = r[2] * t[0] - r[0] * t[2];
    const Double c2 = r[0] * t[1] - r[1] * t[0];
    const Double cn = std::sqrt(c0 * c0 + c1 * c1 + c2 * c2);
    const Double tn = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    const Double rn = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    if (!(cn > 0.0)) return false;
    omega = A * cn / (tn * rn * rn * rn);
    return std::isfinite(omega);
}

// Solid angle of a flat pixel of area A at r on a plane of unit normal n,
// seen from the origin, whichever side it faces: |A (n . r)| / |r|^3. False
// for a pixel at the origin.
inline bool FlatPixelSolidAngle(const Double* r, const Double* n, Double A, Double& omega) {
    const Double rn = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    omega = std::fabs(A * (n[0] * r[0] + n[1] * r[1] + n[2] * r[2])) / (rn * rn * rn);
    return std::isfinite(omega);
}

}  // namespace velkaris_geometry

#endif
