/*
 * Computes a triangle that rises from t0 to a peak h at t1 and falls to zero at t2, with its
 * derivatives in x and by each parameter. The vector forms check the count and pass p on in its
 * own order. Each scalar form checks the corner order first, which keeps the side widths it
 * divides by above zero.
 */
#include "fitting/functions/TulvTriangle.hh"

#include "fitting/functions/OptrellChecks.hh"

using optrell::LARGEST;
using optrell::requireCount;
using optrell::requireParam;

namespace {
const char* const kClass = "TulvTriangle";

// A NaN boundary fails its test.
void checkOrder(const Double t0, const Double t1, const Double t2, const char* func) {
    requireParam(t0 < t1, kClass, func, "t0 < t1");
    requireParam(t1 < t2, kClass, func, "t1 < t2");
}

// The two half-open intervals meet without overlap, so t1 belongs to the falling side and t2 to
// neither. A NaN x lies in neither.
bool rising(const Double x, const Double t0, const Double t1) { return x >= t0 && x < t1; }
bool falling(const Double x, const Double t1, const Double t2) { return x >= t1 && x < t2; }
}  // namespace

TulvTriangle::TulvTriangle() : TulvFuncBase("triangle", "tri", 4) {}
TulvTriangle::TulvTriangle(const TulvTriangle& other) : TulvFuncBase(other) {}

Double TulvTriangle::eval(const Double x, const std::vector<Double>& p) {
    requireCount(p, 4, kClass, "eval");
    return eval(x, p[0], p[1], p[2], p[3]);
}

Double TulvTriangle::der1st(const Double x, const std::vector<Double>& p) {
    requireCount(p, 4, kClass, "der1st");
    return der1st(x, p[0], p[1], p[2], p[3]);
}

Double TulvTriangle::der2nd(const Double x, const std::vector<Double>& p) {
    requireCount(p, 4, kClass, "der2nd");
    return der2nd(x, p[0], p[1], p[2], p[3]);
}

std::vector<Double> TulvTriangle::gradient(const Double x, const std::vector<Double>& p) {
    requireCount(p, 4, kClass, "gradient");
    const Double h = p[0], t0 = p[1], t1 = p[2], t2 = p[3];
    return {derH(x, h, t0, t1, t2), derT0(x, h, t0, t1, t2), derT1(x, h, t0, t1, t2), derT2(x, h, t0, t1, t2)};
}

// With h = 4 and corners 0, 2, 6, x = 1 gives 4 * 1 / 2 = 2 and x = 5 gives 4 * 1 / 4 = 1. The
// peak comes from the falling formula, which yields h there.
Double TulvTriangle::eval(const Double x, const Double h, const Double t0, const Double t1, const Double t2) const {
    checkOrder(t0, t1, t2, "eval");
    if (rising(x, t0, t1)) return h * (x - t0) / (t1 - t0);
    if (falling(x, t1, t2)) return h * (t2 - x) / (t2 - t1);
    return 0.0;
}

Double TulvTriangle::der1st(const Double x, const Double h, const Double t0, const Double t1,
                            const Double t2) const {
    checkOrder(t0, t1, t2, "der1st");
    if (x < t0) return 0.0;
    if (x == t0) return h / (2.0 * (t1 - t0));
    if (x < t1) return h / (t1 - t0);
    // The mean of the two side slopes: with h = 4 and corners 0, 2, 6 the slopes are 2 and -1, and
    // 2 * (0.5 - 0.25) gives 0.5. The outer corners likewise take half of their one nonzero slope.
    if (x == t1) return h / 2.0 * (1.0 / (t1 - t0) - 1.0 / (t2 - t1));
    if (x < t2) return -h / (t2 - t1);
    if (x == t2) return -h / (2.0 * (t2 - t1));
    return 0.0;
}

// Zero except exactly on a corner. For positive h the slope steps up at both feet and down at the
// peak, hence the signs.
Double TulvTriangle::der2nd(const Double x, const Double h, const Double t0, const Double t1,
                            const Double t2) const {
    checkOrder(t0, t1, t2, "der2nd");
    if (x == t0 || x == t2) return LARGEST;
    if (x == t1) return -LARGEST;
    return 0.0;
}

// The value is linear in h, so this is the triangle at height 1 and h is not read.
Double TulvTriangle::derH(const Double x, const Double h, const Double t0, const Double t1, const Double t2) const {
    checkOrder(t0, t1, t2, "derH");
    if (rising(x, t0, t1)) return (x - t0) / (t1 - t0);
    if (falling(x, t1, t2)) return (t2 - x) / (t2 - t1);
    return 0.0;
}

// Only the rising side depends on t0. With h = 4, t0 = 0, t1 = 2 and x = 1 the result is -4 * 1 /
// 4 = -1.
Double TulvTriangle::derT0(const Double x, const Double h, const Double t0, const Double t1,
                           const Double t2) const {
    checkOrder(t0, t1, t2, "derT0");
    if (rising(x, t0, t1)) return -h * (t1 - x) / ((t1 - t0) * (t1 - t0));
    return 0.0;
}

// The peak position shapes both sides: moving it right lowers the rising side and lifts the
// falling one. With h = 4 and corners 0, 2, 6, x = 1 gives -1 and x = 5 gives 4 * 1 / 16 = 0.25.
// At x = t1 the falling branch decides.
Double TulvTriangle::derT1(const Double x, const Double h, const Double t0, const Double t1,
                           const Double t2) const {
    checkOrder(t0, t1, t2, "derT1");
    if (rising(x, t0, t1)) return -h * (x - t0) / ((t1 - t0) * (t1 - t0));
    if (falling(x, t1, t2)) return h * (t2 - x) / ((t2 - t1) * (t2 - t1));
    return 0.0;
}

// For the same triangle x = 5 gives 4 * 3 / 16 = 0.75; with the 0.25 from derT1 this sums to 1,
// minus the falling slope, as shifting both corners shifts that side.
Double TulvTriangle::derT2(const Double x, const Double h, const Double t0, const Double t1,
                           const Double t2) const {
    checkOrder(t0, t1, t2, "derT2");
    if (falling(x, t1, t2)) return h * (x - t1) / ((t2 - t1) * (t2 - t1));
    return 0.0;
}
