// Per-point steps of single-crystal projection and slicing, apart from the
// loops and per-thread tables that run them: the lab-frame Q of one energy
// bin, the 4x4 projection of one point, the folding rules and the map-bin
// choice of one projected point.
#ifndef VELKARIS_SQEPROJECTIONKERNELS_HH
#define VELKARIS_SQEPROJECTIONKERNELS_HH

#include "core/KoltaTypes.hh"

#include <cmath>
#include <utility>

namespace SqeKernels {

// View coordinate r of (q0, q1, q2, hw) under the row-major 4x4 matrix M.
inline Double ProjectRow(const Double* M, UInt4 r, Double q0, Double q1, Double q2, Double hw) {
    const Double* m = M + 4 * r;
    return m[0] * q0 + m[1] * q1 + m[2] * q2 + m[3] * hw;
}

// Mirror folding of one slice coordinate: f = 0 takes |c|; f > 0 folds |c|
// with period 2f and mirrors at f, so the result lies in [0, f]; f below 0
// (or not a number) leaves c as it is.
inline Double SqeFoldMirror(Double c, Double f) {
    if (f == 0.0) return std::fabs(c);
    if (f > 0.0) {
        const Double a = std::fabs(c);
        const Double p = 2.0 * f;
        Double u = a - std::floor(a / p) * p;
        if (u > f) u = p - u;
        return u;
    }
    return c;
}

// Diagonal fold A: afterwards cb >= ca.
inline void SqeDiagFoldA(Double& ca, Double& cb) {
    if (cb < ca) std::swap(ca, cb);
}

// Diagonal fold B: afterwards cb >= -ca.
inline void SqeDiagFoldB(Double& ca, Double& cb) {
    if (cb < -ca) {
        const Double oa = ca;
        const Double ob = cb;
        ca = -ob;
        cb = -oa;
    }
}

// What one slice asks of every point: roles of the four view axes, the
// folding of each role, the thickness windows and the two map grids.
struct SliceGeometry {
    UInt4 axX, axY, axT1, axT2;
    Double fX, fY, fT1, fT2;
    bool diagA, diagB;
    UInt4 diagAx1, diagAx2;
    Double t1Min, t1Max, t2Min, t2Max;
    Double xFirst, xLast, xWidth;
    Double yFirst, yLast, yWidth;
    UInt4 nX, nY;
};

// Map bin of a point with view coordinates c (changed by folding), or false
// when the point falls outside the slice. A coordinate that is not a number
// fails every comparison and so drops the point.
inline bool SqeSliceBin(const SliceGeometry& g, Double c[4], UInt8& bin) {
    if (g.diagA) SqeDiagFoldA(c[g.diagAx1], c[g.diagAx2]);
    if (g.diagB) SqeDiagFoldB(c[g.diagAx1], c[g.diagAx2]);
    const Double x = SqeFoldMirror(c[g.axX], g.fX);
    const Double y = SqeFoldMirror(c[g.axY], g.fY);
    const Double t1 = SqeFoldMirror(c[g.axT1], g.fT1);
    const Double t2 = SqeFoldMirror(c[g.axT2], g.fT2);
    if (!(g.t1Min <= t1 && t1 < g.t1Max)) return false;
    if (!(g.t2Min <= t2 && t2 < g.t2Max)) return false;
    if (!(g.xFirst <= x && x <= g.xLast)) return false;
    if (!(g.yFirst <= y && y <= g.yLast)) return false;
    const Double fx = std::floor((x - g.xFirst) / g.xWidth);
    const Double fy = std::floor((y - g.yFirst) / g.yWidth);
    if (!(fx < static_cast<Double>(g.nX)) || !(fy < static_cast<Double>(g.nY))) return false;
    bin = static_cast<UInt8>(fx) * g.nY + static_cast<UInt8>(fy);
    return true;
}

}  // namespace SqeKernels

#endif
