/*
 * Computes a piecewise linear trapezoid, its derivatives in x and its derivatives by height and
 * corner. The vector forms check the count and move the height from first to last for the scalar
 * forms. Each scalar form checks the corner order before it finds where x lies, so the ramp widths
 * it divides by are positive.
 */
#include "fitting/functions/TulvTrapezoid.hh"

#include "fitting/functions/OptrellChecks.hh"

using optrell::LARGEST;
using optrell::requireCount;
using optrell::requireParam;

namespace {
const char* const kClass = "TulvTrapezoid";

// Strict order excludes zero-width ramps. A NaN corner fails too, because comparisons with NaN are
// false.
void checkOrder(const Double t0, const Double t1, const Double t2, const Double t3, const char* func) {
    requireParam(t0 < t1, kClass, func, "t0 < t1");
    requireParam(t1 < t2, kClass, func, "t1 < t2");
    requireParam(t2 < t3, kClass, func, "t2 < t3");
}

// With corners 0, 2, 5, 6, x = 2 is PLATEAU and x = 6 is AFTER. A NaN x fails each test and ends
// as AFTER.
enum Region { BEFORE, RISING, PLATEAU, FALLING, AFTER };

// Tested in order, each region closed below and open above, so a boundary
// point belongs to the region that starts there.
Region regionOf(const Double x, const Double t0, const Double t1, const Double t2, const Double t3) {
    if (x < t0) return BEFORE;
    if (x < t1) return RISING;
    if (x < t2) return PLATEAU;
    if (x < t3) return FALLING;
    return AFTER;
}
}  // namespace

TulvTrapezoid::TulvTrapezoid() : TulvFuncBase("torapezoid", "trp", 5) {}
TulvTrapezoid::TulvTrapezoid(const TulvTrapezoid& other) : TulvFuncBase(other) {}

Double TulvTrapezoid::eval(const Double x, const std::vector<Double>& p) {
    requireCount(p, 5, kClass, "eval");
    // p holds h first, but the scalar form takes it last.
    return eval(x, p[1], p[2], p[3], p[4], p[0]);
}

Double TulvTrapezoid::der1st(const Double x, const std::vector<Double>& p) {
    requireCount(p, 5, kClass, "der1st");
    return der1st(x, p[1], p[2], p[3], p[4], p[0]);
}

Double TulvTrapezoid::der2nd(const Double x, const std::vector<Double>& p) {
    requireCount(p, 5, kClass, "der2nd");
    return der2nd(x, p[1], p[2], p[3], p[4], p[0]);
}

// The result follows the order of p, h first, although the helpers take h last.
std::vector<Double> TulvTrapezoid::gradient(const Double x, const std::vector<Double>& p) {
    requireCount(p, 5, kClass, "gradient");
    const Double h = p[0], t0 = p[1], t1 = p[2], t2 = p[3], t3 = p[4];
    return {derH(x, t0, t1, t2, t3, h), derT0(x, t0, t1, t2, t3, h), derT1(x, t0, t1, t2, t3, h),
            derT2(x, t0, t1, t2, t3, h), derT3(x, t0, t1, t2, t3, h)};
}

// With h = 4 and corners 0, 2, 5, 6, x = 0.5 gives 4 * 0.5 / 2 = 1 and x = 5.5 gives 4 * 0.5 / 1 =
// 2.
Double TulvTrapezoid::eval(const Double x, const Double t0, const Double t1, const Double t2, const Double t3,
                           const Double h) const {
    checkOrder(t0, t1, t2, t3, "eval");
    switch (regionOf(x, t0, t1, t2, t3)) {
        case RISING: return h * (x - t0) / (t1 - t0);
        case PLATEAU: return h;
        case FALLING: return h * (t3 - x) / (t3 - t2);
        default: return 0.0;
    }
}

// At a corner the result is the mean of the slopes on either side. With h = 4 and corners 0, 2, 5,
// 6, the rising slope is 2, so x = 0 and x = 2 give 1, and x = 5 gives -2. The tests run from left
// to right and rely on the earlier ones having failed.
Double TulvTrapezoid::der1st(const Double x, const Double t0, const Double t1, const Double t2, const Double t3,
                             const Double h) const {
    checkOrder(t0, t1, t2, t3, "der1st");
    if (x < t0) return 0.0;
    if (x == t0) return h / (2.0 * (t1 - t0));
    if (x < t1) return h / (t1 - t0);
    if (x == t1) return h / (2.0 * (t1 - t0));
    if (x < t2) return 0.0;
    if (x == t2) return -h / (2.0 * (t3 - t2));
    if (x < t3) return -h / (t3 - t2);
    if (x == t3) return -h / (2.0 * (t3 - t2));
    return 0.0;
}

// Straight pieces have no curvature, so only the corners differ from zero. For positive h the
// slope steps up at t0 and t3 and down at t1 and t2, which sets the signs. The match is exact, so
// a point just beside a corner gives 0.
Double TulvTrapezoid::der2nd(const Double x, const Double t0, const Double t1, const Double t2, const Double t3,
                             const Double h) const {
    checkOrder(t0, t1, t2, t3, "der2nd");
    if (x == t0 || x == t3) return LARGEST;
    if (x == t1 || x == t2) return -LARGEST;
    return 0.0;
}

// The trapezoid at height 1; h is not read, so h = 0 needs no special case.
Double TulvTrapezoid::derH(const Double x, const Double t0, const Double t1, const Double t2, const Double t3,
                           const Double h) const {
    checkOrder(t0, t1, t2, t3, "derH");
    switch (regionOf(x, t0, t1, t2, t3)) {
        case RISING: return (x - t0) / (t1 - t0);
        case PLATEAU: return 1.0;
        case FALLING: return (t3 - x) / (t3 - t2);
        default: return 0.0;
    }
}

// The quotient rule on (x - t0) / (t1 - t0) leaves t1 - x on top. With h = 4, t0 = 0, t1 = 2 and x
// = 0.5 this is -4 * 1.5 / 4 = -1.5: moving t0 right lowers the ramp.
Double TulvTrapezoid::derT0(const Double x, const Double t0, const Double t1, const Double t2, const Double t3,
                            const Double h) const {
    checkOrder(t0, t1, t2, t3, "derT0");
    return regionOf(x, t0, t1, t2, t3) == RISING ? -h * (t1 - x) / ((t1 - t0) * (t1 - t0)) : 0.0;
}

// For the same ramp and x = 0.5 this is -4 * 0.5 / 4 = -0.5. At x = t1 the point is already
// plateau, so the result is 0.
Double TulvTrapezoid::derT1(const Double x, const Double t0, const Double t1, const Double t2, const Double t3,
                            const Double h) const {
    checkOrder(t0, t1, t2, t3, "derT1");
    return regionOf(x, t0, t1, t2, t3) == RISING ? -h * (x - t0) / ((t1 - t0) * (t1 - t0)) : 0.0;
}

// Moving t2 right lifts the falling ramp: h = 4, t2 = 5, t3 = 6 and x = 5.5 give 2.
Double TulvTrapezoid::derT2(const Double x, const Double t0, const Double t1, const Double t2, const Double t3,
                            const Double h) const {
    checkOrder(t0, t1, t2, t3, "derT2");
    return regionOf(x, t0, t1, t2, t3) == FALLING ? h * (t3 - x) / ((t3 - t2) * (t3 - t2)) : 0.0;
}

// Grows from 0 at t2 towards h / (t3 - t2) near t3; at t3 itself the region is AFTER and the
// result is 0.
Double TulvTrapezoid::derT3(const Double x, const Double t0, const Double t1, const Double t2, const Double t3,
                            const Double h) const {
    checkOrder(t0, t1, t2, t3, "derT3");
    return regionOf(x, t0, t1, t2, t3) == FALLING ? h * (x - t2) / ((t3 - t2) * (t3 - t2)) : 0.0;
}
