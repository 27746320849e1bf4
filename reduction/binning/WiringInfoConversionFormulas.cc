// The per-type functions of WiringInfoConversionDictionary: parameter checks,
// axes in each type's own unit, and the time-of-flight edges and wavelengths
// of one pixel. They keep no state and report through VelkarisError.
#include "reduction/binning/WiringInfoConversionDictionary.hh"

#include <cmath>
#include <cstdio>

namespace {

const std::string kTag = "WiringInfoConversionDictionary::";
// No axis grows beyond this many edges (8 bytes each).
const Double kMaxEdges = 1.0e8;

typedef std::vector<Double> Vec;

// Pads to three digits, so 2 becomes "002" as in the method names. snprintf cuts a text that would
// outgrow the eight bytes instead of writing past them.
std::string Number3(int n) {
    char buf[8];
    snprintf(buf, sizeof(buf), "%03d", n);
    return buf;
}

// The result is false on every call, so a check can report and refuse in a single return
// statement.
Bool CheckFailed(int type, const std::string& text) {
    VelkarisError(kTag + "CheckParamsType" + Number3(type) + " : invalid param : " + text);
    return false;
}

// A check reads its first few parameters without a count of its own: a
// shorter list is refused rather than read past its end.
bool TooShortForCheck(int type, const Vec& p, size_t needed) {
    // Must run before a check indexes p: reading an entry beyond the end of a vector is undefined.
    // Extra entries are accepted.
    if (p.size() >= needed) return false;
    CheckFailed(type, "fewer than " + std::to_string(needed) + " params");
    return true;
}

// Looks at the first n entries only and passes a shorter list, so the caller must have settled the
// size before it indexes p.
bool AllFinite(const Vec& p, size_t n) {
    for (size_t i = 0; i < n && i < p.size(); ++i)
        if (!std::isfinite(p[i])) return false;
    return true;
}

// Reports and hands back an empty vector. An empty result alone does not prove a failure: a null
// axis, or a start above the end, also gives one, without a message.
Vec Refused(const std::string& message) {
    VelkarisError(message);
    return Vec();
}

// Pixel geometry. |P| is summed y, x, z, as the stored results expect.
inline Double Length(const Double* p) { return std::sqrt(p[1] * p[1] + p[0] * p[0] + p[2] * p[2]); }
inline bool HasPosition(const Vec* p) { return p != NULL && p->size() >= 3; }
inline bool HasValues(const Vec* q) { return q != NULL && !q->empty(); }

// Edges from first, each the previous plus width, while keep(edge) holds.
// The edge after the last kept one is left in *next. False when the edges
// stop advancing (a width lost against the edge's size) or pass the cap.
template <typename Keep>
bool Accumulate(Vec& out, Double first, Double width, Keep keep, Double* next) {
    // From 0 with width 1 and keep(e) meaning e < 2.5, out receives 0, 1, 2 and *next becomes 3.
    // On false, out still holds the edges added so far, so callers must not use it.
    Double e = first;
    while (keep(e)) {
        if (out.size() >= kMaxEdges) return false;
        out.push_back(e);
        const Double n = e + width;
        // With e = 1e16 and width 1 the sum rounds back to 1e16. Without this test the loop would
        // push the same edge until it met the cap.
        if (!(n != e)) return false;
        e = n;
    }
    if (next != NULL) *next = e;
    return true;
}

// Edges e0 * b^k while they stay at or below end (b > 1, e0 > 0).
bool Geometric(Vec& out, Double e0, Double b, Double end) {
    // The negated comparisons also turn away NaN. end is not tested here: callers run AllFinite
    // over their parameters first, which the casts and the loop below rely on.
    if (!(e0 > 0.0) || !(b > 1.0) || !std::isfinite(e0) || !std::isfinite(b)) return false;
    // A start above the end is an empty axis, not a failure, so callers return it without a
    // message.
    if (e0 > end) return true;
    // The quotient of logarithms is the number of steps: e0 = 1, b = 2, end = 8 gives 3 steps and
    // 4 edges. It is tested before the cast below, so that a b barely above 1 cannot ask for a
    // huge reserve.
    if (std::log(end / e0) / std::log(b) + 1.0 > kMaxEdges) return false;
    out.reserve(static_cast<size_t>(std::log(end / e0) / std::log(b)) + 2);
    // Each edge is computed from its own power, so rounding does not build up from edge to edge as
    // it would by repeated multiplication. For e0 = 1, b = 2, end = 8 this pushes 1, 2, 4, 8 and
    // stops at 16.
    for (Double k = 0.0;; k += 1.0) {
        const Double e = e0 * std::pow(b, k);
        if (!(e <= end)) break;
        out.push_back(e);
    }
    return true;
}

// Growth of a constant-ratio axis; only ratios in (0, 2) give growing edges.
inline bool RatioUsable(Double r) { return r > 0.0 && r < 2.0; }

// Axis of type 20 without messages: false when it could not be laid out.
bool AxisHw(const Vec& p, Vec& out) {
    // Callers must have made sure of four entries. p[0] takes no part in the layout but has to be
    // finite too.
    if (!AllFinite(p, 4)) return false;
    const Double lo = std::min(p[1], p[2]), hi = std::max(p[1], p[2]), d = p[3];
    // Bounds the walk from -d/2 out to lo as well as the edges up to hi, so it must come before
    // the start loops, which have no limit of their own.
    if (!(d > 0.0) || (std::fabs(lo) + std::fabs(hi)) / d + 2.0 > kMaxEdges) return false;
    // The start is the largest (k + 1/2) d strictly below lo, found by steps
    // of d as the stored axes were.
    Double start = -d / 2.0;
    while (start >= lo) start -= d;
    // Entered when lo lies further up. For lo = 2, d = 1 the start climbs from -0.5 to 2.5, the
    // first value not below lo, and one step back gives 1.5. For lo = -1 the loop above has
    // already reached -1.5 and nothing is left to do.
    if (lo - start > d / 2.0) {
        while (start < lo) start += d;
        start -= d;
    }
    Double last = 0.0;
    // The kept edges stop below hi; the one after them is appended to close the bin that holds hi.
    // For lo = -1, hi = 5, d = 1 the edges run from -1.5 to 4.5 and then 5.5, so -1 and 5 are both
    // bin centres.
    if (!Accumulate(out, start, d, [hi](Double e) { return e < hi; }, &last)) return false;
    out.push_back(last);
    return true;
}

// Axes of types 21 and 22: from 0 (or lo - d/2) by d to the first edge at or
// above hi, largest first.
bool AxisDescending(Double lo, Double hi, Double d, Vec& out) {
    // Trace for lo = 1, hi = 3, d = 1: first is 0.5, the loop keeps 0.5, 1.5, 2.5, the closing
    // edge is 3.5, and the result reads 3.5, 2.5, 1.5, 0.5.
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(d) || !(d > 0.0)) return false;
    const Double first = lo <= 0.0 ? 0.0 : lo - d / 2.0;
    if ((hi - first) / d + 2.0 > kMaxEdges) return false;
    Double last = 0.0;
    if (!Accumulate(out, first, d, [hi](Double e) { return e < hi; }, &last)) return false;
    out.push_back(last);
    // Time falls as the value rises in PutTofBinConvType022, where it goes as 1/x, so a falling
    // axis yields rising time edges.
    Vec(out.rbegin(), out.rend()).swap(out);
    return true;
}

// Axes of types 23 and 25: from first by d while below end.
bool AxisBelow(Double first, Double end, Double d, Vec& out) {
    // Here d is tested as given, so a negative width is refused; the callers of AxisDescending
    // pass its absolute value instead.
    if (!std::isfinite(first) || !std::isfinite(end) || !(d > 0.0) || !std::isfinite(d)) return false;
    if ((end - first) / d + 1.0 > kMaxEdges) return false;
    // No closing edge is asked for, and an edge equal to end is left out: first = 0.5, end = 3, d
    // = 1 gives 0.5, 1.5, 2.5. A first at or above end gives an empty axis and still returns true.
    return Accumulate(out, first, d, [end](Double e) { return e < end; }, NULL);
}

// The unit vector difference |P/|P| - K/|K||, Q/k for elastic scattering.
Double ScatteringFactor(const Double* P, Double lenP, const Double* K) {
    // Both vectors are scaled to length 1, so K may have any length except 0. For a pixel at right
    // angles to K the difference has length sqrt(2), about 1.414.
    const Double lenK = Length(K);
    const Double dx = P[0] / lenP - K[0] / lenK, dy = P[1] / lenP - K[1] / lenK, dz = P[2] / lenP - K[2] / lenK;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Entries 3 to 5 hold the direction when the list has at least six; otherwise the beam runs along
// +z. PutXaxisConvType022 accepts just these two layouts, with 3 or 6 entries.
void IncidentDirection(const Vec* params, Double K[3]) {
    if (params != NULL && params->size() > 5) {
        K[0] = (*params)[3];
        K[1] = (*params)[4];
        K[2] = (*params)[5];
    } else {
        K[0] = 0.0;
        K[1] = 0.0;
        K[2] = 1.0;
    }
}

// sin of half the scattering angle of a pixel (beam along +z).
inline Double HalfAngleSine(const Double* P, Double lenP) { return std::sin(std::acos(P[2] / lenP) * 0.5); }

// lambda_i = factor / (L / x_i): two divisions per edge, four edges at a
// time where the processor has AVX2 (the quotients are the same).
__attribute__((target_clones("avx2", "default"))) void LambdaOfFlight(const Double* x, size_t n, Double L, Double factor,
                                                                        Double* out) {
#pragma omp simd
    // An edge at time 0 gives L / 0 = infinity and then wavelength 0, as long as L is not 0
    // itself.
    for (size_t i = 0; i < n; ++i) out[i] = factor / (L / x[i]);
}

// The function name goes in as text because the printed name does not always match the method's
// own spelling.
Vec PositionRefused(const std::string& function) { return Refused(kTag + function + " >> pixel position is invalid."); }

// Callers from scripts may pass no converter; its factors are constants.
VelkarisUnitConverter* Converter(VelkarisUnitConverter* uc) {
    // Built on the first call and then shared by each call that passes no converter. It lives
    // until the program ends, so the returned pointer must not be deleted.
    static VelkarisUnitConverter fallback;
    return uc != NULL ? uc : &fallback;
}

}  // namespace

// ---- parameter checks ---------------------------------------------------------

Bool WiringInfoConversionDictionary::CheckParamsType001(std::vector<Double>, VelkarisUnitConverter*) { return true; }
// Any list passes, even an empty one; PutXaxisConvType027 ignores its parameters as well.
Bool WiringInfoConversionDictionary::CheckParamsType027(std::vector<Double>, VelkarisUnitConverter*) { return true; }
Bool WiringInfoConversionDictionary::CheckParamsType028(std::vector<Double>, VelkarisUnitConverter*) { return true; }

// Expects start, end and width in that order. Passing does not yet promise an axis: a width of 0
// gets through here and is refused by PutXaxisConvType002.
Bool WiringInfoConversionDictionary::CheckParamsType002(std::vector<Double> p, VelkarisUnitConverter*) {
    if (TooShortForCheck(2, p, 3)) return false;
    if (p[0] < 0.0) return CheckFailed(2, "start_ch<0.0");
    if (p[0] > p[1]) return CheckFailed(2, "start_ch>end_ch");
    if (p[2] < 0.0) return CheckFailed(2, "delta_ch<0.0");
    // At least one whole bin must fit: {0, 10, 10} passes and {0, 10, 11} does not.
    if (p[0] + p[2] > p[1]) return CheckFailed(2, "too large delta_ch");
    return true;
}

// The third entry is a ratio of bin width to bin centre. Its upper limit of 2 is enforced by
// PutXaxisConvType003 through RatioUsable, not here.
Bool WiringInfoConversionDictionary::CheckParamsType003(std::vector<Double> p, VelkarisUnitConverter*) {
    if (TooShortForCheck(3, p, 3)) return false;
    if (p[0] < 0.0) return CheckFailed(3, "start_ch<0.0");
    if (p[0] > p[1]) return CheckFailed(3, "start_ch>end_ch");
    if (p[2] <= 0.0) return CheckFailed(3, "ratio_ch<=0.0");
    return true;
}

// The order is Ei, hw_min, hw_max, hw_delta; further entries are not looked at.
Bool WiringInfoConversionDictionary::CheckParamsType020(std::vector<Double> p, VelkarisUnitConverter*) {
    if (TooShortForCheck(20, p, 4)) return false;
    if (p[0] < 0.0) return CheckFailed(20, "Ei<0.0");
    if (p[1] > p[2]) return CheckFailed(20, "hw_min>hw_max");
    if (p[3] < 0.0) return CheckFailed(20, "hw_delta<0.0");
    if (p[2] - p[1] < p[3]) return CheckFailed(20, "hw_max-hw_min<hw_delta");
    if (p[2] >= p[0]) return CheckFailed(20, "hw_max>=Ei");
    // The last bin reaches half a width beyond hw_max; at or beyond Ei its
    // time of flight would be infinite or not a number.
    Vec axis;
    // With Ei = 10, hw_min = 0, hw_max = 9.8 and hw_delta = 0.5 the edges start at -0.25 and end
    // at 10.25, so the list fails although hw_max is below Ei. When AxisHw cannot lay out the axis
    // this test is skipped, and PutXaxisConvType020 does the refusing.
    if (AxisHw(p, axis) && !axis.empty() && axis.back() >= p[0]) return CheckFailed(20, "last hw bin edge>=Ei");
    return true;
}

namespace {

// Shared by the types whose parameters are minimum, maximum and width. name only builds the
// message texts; the text for swapped limits is handed over whole.
Bool CheckLinear(int type, const Vec& p, const char* name, const char* minMaxText) {
    if (TooShortForCheck(type, p, 3)) return false;
    const std::string n(name);
    if (p[0] < 0.0) return CheckFailed(type, n + "_min<0.0");
    if (p[0] > p[1]) return CheckFailed(type, minMaxText);
    if (p[2] < 0.0) return CheckFailed(type, n + "_delta<0.0");
    if (p[0] + p[2] > p[1]) return CheckFailed(type, "too large " + n + "_delta");
    return true;
}

}  // namespace

Bool WiringInfoConversionDictionary::CheckParamsType021(std::vector<Double> p, VelkarisUnitConverter*) {
    return CheckLinear(21, p, "E", "E_min>E_max");
}

// Covers the range and the width only. The optional direction in entries 3 to 5 is tested by
// PutXaxisConvType022.
Bool WiringInfoConversionDictionary::CheckParamsType022(std::vector<Double> p, VelkarisUnitConverter*) {
    return CheckLinear(22, p, "Q", "Q_min>Q_max");
}

Bool WiringInfoConversionDictionary::CheckParamsType023(std::vector<Double> p, VelkarisUnitConverter*) {
    return CheckLinear(23, p, "lambda", "lamblda_min>lambda_max");
}

// A minimum of 0 is allowed, although a geometric axis cannot start there: PutXaxisConvType024
// puts a tiny positive start in its place.
Bool WiringInfoConversionDictionary::CheckParamsType024(std::vector<Double> p, VelkarisUnitConverter*) {
    if (TooShortForCheck(24, p, 3)) return false;
    if (p[0] < 0.0) return CheckFailed(24, "lambda_min<0.0");
    if (p[0] > p[1]) return CheckFailed(24, "lamblda_min>lambda_max");
    if (p[2] <= 0.0) return CheckFailed(24, "lambda_ratio<=0.0");
    return true;
}

Bool WiringInfoConversionDictionary::CheckParamsType025(std::vector<Double> p, VelkarisUnitConverter*) {
    return CheckLinear(25, p, "d", "d_min>d_max");
}

// A ratio of 0 passes here, unlike in CheckParamsType024, and is then refused by RatioUsable when
// the axis is built.
Bool WiringInfoConversionDictionary::CheckParamsType026(std::vector<Double> p, VelkarisUnitConverter*) {
    if (TooShortForCheck(26, p, 3)) return false;
    if (p[0] < 0.0) return CheckFailed(26, "d_min<0.0");
    if (p[0] > p[1]) return CheckFailed(26, "d_min>d_max");
    if (p[2] < 0.0) return CheckFailed(26, "d_ratio<0.0");
    return true;
}

// ---- axes -----------------------------------------------------------------------
// An axis that could never reach its end (no width or ratio, a parameter
// that is not finite, more than kMaxEdges edges) is refused with the type's
// message and stays empty.

std::vector<Double> WiringInfoConversionDictionary::PutXaxisConvType001(std::vector<Double> p, Double) { return p; }
// The empty axis comes without a message, so for this type it does not signal an error.
std::vector<Double> WiringInfoConversionDictionary::PutXaxisConvType027(std::vector<Double>, Double) { return Vec(); }
std::vector<Double> WiringInfoConversionDictionary::PutXaxisConvType028(std::vector<Double>, Double) { return Vec(); }

// The end itself may be an edge: {0, 10, 5} gives 0, 5, 10.
std::vector<Double> WiringInfoConversionDictionary::PutXaxisConvType002(std::vector<Double> p, Double) {
    const std::string message = kTag + "PutXaxisConvType002 >> parameter is invalid.";
    if (p.size() < 3) return Refused(message);
    Vec out;
    if (!AllFinite(p, 3) || !(p[2] > 0.0)) return Refused(message);
    // Swapped limits return an empty axis in silence. Leaving here also keeps the quotient below
    // from being negative when it is cast to size_t.
    if (p[0] > p[1]) return out;
    // Must precede the reserve: a quotient too large for size_t would make the cast undefined.
    if ((p[1] - p[0]) / p[2] + 1.0 > kMaxEdges) return Refused(message);
    out.reserve(static_cast<size_t>((p[1] - p[0]) / p[2]) + 2);
    const Double end = p[1];
    if (!Accumulate(out, p[0], p[2], [end](Double e) { return e <= end; }, NULL)) return Refused(message);
    return out;
}

std::vector<Double> WiringInfoConversionDictionary::PutXaxisConvType003(std::vector<Double> p, Double) {
    const std::string message = kTag + "PutXaxisConvType003ConvType003 >> parameter is invalid.";
    if (p.size() < 3) return Refused(message);
    if (!AllFinite(p, 3) || !RatioUsable(p[2]) || p[0] < 0.0) return Refused(message);
    // A start of 0 means one clock tick's worth of ratio.
    const Double s = p[0] == 0.0 ? YXA_NODRIK_CLOCK_MICROSEC / p[2] : p[0];
    // b makes each bin's width equal p[2] times its centre, and the factor 2 / (b + 1) puts s at
    // the centre of the first bin. With a ratio of 1 and s = 2, b is 3 and the edges are 1, 3, 9
    // and so on: the first bin is 2 wide around 2. For a start of 0, s is the tick divided by the
    // ratio, so the first bin is exactly one tick wide.
    const Double b = (p[2] + 2.0) / (2.0 - p[2]);
    Vec out;
    if (!Geometric(out, 2.0 / (b + 1.0) * s, b, p[1])) return Refused(message);
    return out;
}

// The axis comes from the first four entries. A list of six also carries the primary flight path
// at index 4, which PutTofBinConvType020 reads. AxisHw has to succeed before out.back() is read,
// since only then is out sure to hold an edge.
std::vector<Double> WiringInfoConversionDictionary::PutXaxisConvType020(std::vector<Double> p, Double) {
    const std::string message = kTag + "PutXaxisConvType020 >> Parameters not enough.";
    if (p.size() < 4 || p.size() > 6) return Refused(message);
    Vec out;
    // Every edge must stay below Ei, where the final speed is still real.
    if (!AxisHw(p, out) || !(p[0] > 0.0) || out.back() >= p[0]) return Refused(message);
    return out;
}

std::vector<Double> WiringInfoConversionDictionary::PutXaxisConvType021(std::vector<Double> p, Double) {
    const std::string message = kTag + "PutXaxisConvType021 >> Parameters not enough.";
    if (p.size() != 3) return Refused(message);
    // Limits may come in either order, and the signs of the second limit and of the width are
    // dropped: {20, -5, 2} is laid out from 5 to 20 by 2.
    const Double a = p[0], b = std::fabs(p[1]);
    Vec out;
    if (!AxisDescending(std::min(a, b), std::max(a, b), std::fabs(p[2]), out)) return Refused(message);
    return out;
}

std::vector<Double> WiringInfoConversionDictionary::PutXaxisConvType022(std::vector<Double> p, Double) {
    const std::string message = kTag + "PutXaxisConvType022 >> Parameters not enough.";
    // Three entries are range and width; six add the beam direction. A direction of length 0 would
    // divide by zero in ScatteringFactor.
    if (p.size() != 6 && p.size() != 3) return Refused(message);
    // A given incident direction must have a length.
    if (p.size() == 6 && (!AllFinite(p, 6) || !(Length(&p[3]) > 0.0))) return Refused(message);
    Vec out;
    if (!AxisDescending(std::min(p[0], p[1]), std::max(p[0], p[1]), std::fabs(p[2]), out)) return Refused(message);
    return out;
}

std::vector<Double> WiringInfoConversionDictionary::PutXaxisConvType023(std::vector<Double> p, Double) {
    const std::string message = kTag + "PutXaxisConvType023 >> Parameters not enough.";
    if (p.size() < 3) return Refused(message);
    // Half a width back makes p[0] the centre of the first bin: {1, 3, 0.5} gives 0.75, 1.25,
    // 1.75, 2.25, 2.75. A first edge below 0 is raised to 0, and the later edges then count from
    // there.
    Double first = p[0] + p[2] * (-0.5);
    if (first < 0.0) first = 0.0;
    Vec out;
    // p[0] needs its own test because minus infinity would have been raised to 0 above and would
    // look like a valid start.
    if (!AxisBelow(first, p[1], p[2], out) || !std::isfinite(p[0])) return Refused(message);
    return out;
}

std::vector<Double> WiringInfoConversionDictionary::PutXaxisConvType024(std::vector<Double> p, Double) {
    const std::string message = kTag + "PutXaxisConvType024 >> Parameters not enough.";
    if (p.size() < 3) return Refused(message);
    if (!AllFinite(p, 3) || !RatioUsable(p[2])) return Refused(message);
    const Double b = (p[2] + 2.0) / (2.0 - p[2]);
    Vec out;
    // Same layout as type 003 with p[0] at the centre of the first bin: {1, 10, 1} has b = 3 and
    // gives 0.5, 1.5, 4.5. A start of 0 or less counts as 1.0e-10, since Geometric needs a
    // positive first edge.
    if (!Geometric(out, (p[0] > 0.0 ? 2.0 * p[0] : 2.0e-10) / (b + 1.0), b, p[1])) return Refused(message);
    return out;
}

std::vector<Double> WiringInfoConversionDictionary::PutXaxisConvType025(std::vector<Double> p, Double) {
    const std::string message = kTag + "PutXaxisConvType025 >> Parameters not enough.";
    if (p.size() < 3) return Refused(message);
    Vec out;
    // Unlike type 023 the first edge is not raised to 0, so it can be negative when p[0] is less
    // than half a width. {1, 3, 1} gives 0.5, 1.5, 2.5.
    if (!AxisBelow(p[0] - p[2] / 2.0, p[1], p[2], out) || !std::isfinite(p[0])) return Refused(message);
    return out;
}

std::vector<Double> WiringInfoConversionDictionary::PutXaxisConvType026(std::vector<Double> p, Double) {
    const std::string message = kTag + "PutXaxisConvType026 >> Parameters not enough.";
    if (p.size() < 3) return Refused(message);
    if (!AllFinite(p, 3) || !RatioUsable(p[2])) return Refused(message);
    // 1 - p[2] / 2 equals the 2 / (b + 1) of type 024, so p[0] is again the centre of the first
    // bin; a ratio of 1 gives 0.5 either way.
    const Double e0 = (p[0] > 0.0 ? p[0] : 1.0e-10) * (p[2] * (-0.5) + 1.0);
    Vec out;
    if (!Geometric(out, e0, (2.0 + p[2]) / (2.0 - p[2]), p[1])) return Refused(message);
    return out;
}

// ---- time-of-flight edges of one pixel ----------------------------------------

namespace {

// The caller gets its own copy and may change it without touching the shared axis.
Vec AxisCopy(const Vec* axis) { return axis == NULL ? Vec() : *axis; }

// out_i = scale * x_i: the flight-path types whose time is proportional to
// the axis value.
Vec Scaled(const Vec& x, Double scale) {
    Vec t(x.size());
    for (size_t i = 0; i < x.size(); ++i) t[i] = scale * x[i];
    return t;
}

}  // namespace

// The axis values already serve as times, so neither the pixel nor the converter matters.
std::vector<Double> WiringInfoConversionDictionary::PutTofBinConvType001(Vec* axis, Vec*, Vec*, Vec*, VelkarisUnitConverter*) {
    return AxisCopy(axis);
}
std::vector<Double> WiringInfoConversionDictionary::PutTofBinConvType002(Vec* axis, Vec*, Vec*, Vec*, VelkarisUnitConverter*) {
    return AxisCopy(axis);
}
std::vector<Double> WiringInfoConversionDictionary::PutTofBinConvType003(Vec* axis, Vec*, Vec*, Vec*, VelkarisUnitConverter*) {
    return AxisCopy(axis);
}
std::vector<Double> WiringInfoConversionDictionary::PutTofBinConvType027(Vec* axis, Vec*, Vec*, Vec*, VelkarisUnitConverter*) {
    return AxisCopy(axis);
}
std::vector<Double> WiringInfoConversionDictionary::PutTofBinConvType028(Vec* axis, Vec*, Vec*, Vec*, VelkarisUnitConverter*) {
    return AxisCopy(axis);
}

// The length of q picks the formula: two or three entries mean offset and factor, four mean
// focusing, and any other length is refused.
std::vector<Double> WiringInfoConversionDictionary::PutTofBinConvType012Type013(Vec* axis, Vec*, Vec* P, Vec* q,
                                                                               VelkarisUnitConverter*) {
    if (q == NULL) return Refused(kTag + "PutTofBinConvType012Type013 >> out_params is empty.");
    const std::string invalid = kTag + "PutTofBinConvType012Type013 >> Parameters are invalid.";
    if (axis == NULL) return Vec();
    const Vec& x = *axis;
    const Vec& f = *q;
    if (f.size() == 2 || f.size() == 3) {
        // Offset and factor; a factor of 0 would make every edge infinite.
        const Double offset = f[0], factor = f[1];
        if (!std::isfinite(offset) || !std::isfinite(factor) || factor == 0.0) return Refused(invalid);
        Vec t(x.size());
        // Inverts x = offset + factor * t: with offset 10 and factor 2, x = 30 gives t = 10.
        for (size_t i = 0; i < x.size(); ++i) t[i] = (x[i] - offset) / factor;
        return t;
    }
    if (f.size() == 4) {
        // Geometric focusing onto a reference path and angle.
        if (!HasPosition(P)) return Refused(invalid);
        // The scattering angle is measured from +z. The sign it takes from x does not reach the
        // result, because g is an absolute value.
        const Double L2 = Length(P->data());
        Double a = std::acos((*P)[2] / L2);
        if ((*P)[0] < 0.0) a = -a;
        // g compares path times half-angle sine at the reference, f[0] + f[1] and f[2] in degrees,
        // with the same product at the pixel. With f[1] = 500 and f[2] = 90, a pixel 500 away at
        // 90 degrees has g = 1 and keeps its times.
        const Double g = std::fabs((f[0] + f[1]) * std::sin(f[2] / 180.0 * 3.141592653589793 * 0.5) /
                                   ((f[0] + L2) * std::sin(a * 0.5)));
        // A pixel on the beam axis has a half-angle sine of 0, and one at the origin has no angle;
        // g is then infinite or NaN and the pixel is refused.
        if (!std::isfinite(g) || g == 0.0) return Refused(invalid);
        Vec t(x.size());
        for (size_t i = 0; i < x.size(); ++i) t[i] = x[i] / g;
        return t;
    }
    return Refused(invalid);
}

std::vector<Double> WiringInfoConversionDictionary::PutTofBinConvType020(Vec* axis, Vec* params, Vec* P, Vec* q,
                                                                        VelkarisUnitConverter* uc) {
    uc = Converter(uc);
    const std::string invalid = kTag + "PutTofBInConvType020 >> size of params or out_params is invalid.";
    // A null list counts as 0 entries and ends in the refusal below, so params can be dereferenced
    // afterwards.
    const size_t n = params == NULL ? 0 : params->size();
    Double L1 = 0.0;
    if (n == 6) L1 = (*params)[4];
    else if ((n == 4 || n == 5) && HasValues(q)) L1 = (*q)[0];
    else return Refused(invalid);
    if (!HasPosition(P)) return PositionRefused("PutTofBInConvType020");
    if (axis == NULL) return Vec();
    VelkarisUnitConverter& U = *uc;
    const Double Ei = (*params)[0];
    // The flight up to the sample takes the same time for each edge, so it is worked out once.
    // Dividing by 1000 turns millimetres into metres.
    const Double primary = (L1 / 1000.0) / U.EtoV(Ei);
    const Double L2 = Length(P->data()) / 1000.0;
    const Vec& x = *axis;
    Vec t(x.size());
    // x is the energy lost in the sample, so the second flight runs at the speed for Ei - x. At x
    // = 0 both parts have the same speed. PutXaxisConvType020 keeps each edge below Ei, without
    // which the speed would be zero or not real.
    for (size_t i = 0; i < x.size(); ++i) t[i] = primary + L2 / U.EtoV(Ei - x[i]);
    return t;
}

std::vector<Double> WiringInfoConversionDictionary::PutTofBinConvType021(Vec* axis, Vec*, Vec* P, Vec* q,
                                                                        VelkarisUnitConverter* uc) {
    uc = Converter(uc);
    if (!HasValues(q)) return Refused(kTag + "PutTofBinConvType021 >> out_params is invalid.");
    if (!HasPosition(P)) return PositionRefused("PutTofBinConvType021");
    if (axis == NULL) return Vec();
    // Energy does not change here, so both flight paths join into one: 18000 and 2000 become 20.
    const Double L = ((*q)[0] + Length(P->data())) / 1000.0;
    const Vec& x = *axis;
    Vec t(x.size());
    for (size_t i = 0; i < x.size(); ++i) t[i] = uc->LEtoT(L, x[i]);
    return t;
}

std::vector<Double> WiringInfoConversionDictionary::PutTofBinConvType022(Vec* axis, Vec* params, Vec* P, Vec* q,
                                                                        VelkarisUnitConverter* uc) {
    uc = Converter(uc);
    if (!HasValues(q)) return Refused(kTag + "PutTofBinConvType022 >> out_params is invalid.");
    if (!HasPosition(P)) return PositionRefused("PutTofBinConvType022");
    if (axis == NULL) return Vec();
    Double K[3];
    IncidentDirection(params, K);
    const Double lenP = Length(P->data());
    const Double s = ScatteringFactor(P->data(), lenP, K);
    const Double k = uc->Vmm_msToK();
    const Double path = (*q)[0] + lenP;
    const Vec& x = *axis;
    Vec t(x.size());
    // Solves Q = s * k for the time, where k is the converter's factor times path / t. An edge at
    // 0, which the axis has when its lower limit is 0, comes out as an infinite time.
    for (size_t i = 0; i < x.size(); ++i) t[i] = s * (k * (path / x[i]));
    return t;
}

std::vector<Double> WiringInfoConversionDictionary::PutTofBinConvType023(Vec* axis, Vec*, Vec* P, Vec* q,
                                                                        VelkarisUnitConverter* uc) {
    uc = Converter(uc);
    if (!HasValues(q)) return Refused(kTag + "PutTofBinConvType023 >> out_params is invalid.");
    if (!HasPosition(P)) return PositionRefused("PutTofBinConvType023");
    if (axis == NULL) return Vec();
    // Wavelength is proportional to time over path, so TLtoLambda(1, 1) is the constant of
    // proportionality and one scale serves the whole axis.
    return Scaled(*axis, ((*q)[0] + Length(P->data())) / 1000.0 / uc->TLtoLambda(1.0, 1.0));
}

std::vector<Double> WiringInfoConversionDictionary::PutTofBinConvType024(Vec* axis, Vec*, Vec* P, Vec* q,
                                                                        VelkarisUnitConverter* uc) {
    uc = Converter(uc);
    if (!HasValues(q)) return Refused(kTag + "PutTofBinConvType024 >> out_params is invalid.");
    if (!HasPosition(P)) return PositionRefused("PutTofBinConvType024");
    if (axis == NULL) return Vec();
    // Same conversion as type 023; the two types differ in how their axes are spaced.
    return Scaled(*axis, ((*q)[0] + Length(P->data())) / 1000.0 / uc->TLtoLambda(1.0, 1.0));
}

namespace {

// Bragg's law: lambda = 2 d sin(theta).
Vec BraggTof(int type, Vec* axis, Vec* P, Vec* q, VelkarisUnitConverter* uc) {
    uc = Converter(uc);
    if (!HasValues(q)) return Refused(kTag + "PutBinConvType0" + std::to_string(type) + " >> out_params is invalid.");
    if (!HasPosition(P)) return PositionRefused("PutBinConvType0" + std::to_string(type));
    if (axis == NULL) return Vec();
    const Double L2 = Length(P->data());
    const Double sigma = HalfAngleSine(P->data(), L2);
    // d times 2 sin(theta) is the wavelength, and the rest is the scale of type 023. At a
    // scattering angle of 60 degrees the half-angle sine is 0.5, so the wavelength equals d.
    return Scaled(*axis, ((*q)[0] + L2) / 1000.0 * (sigma + sigma) / uc->TLtoLambda(1.0, 1.0));
}

}  // namespace

std::vector<Double> WiringInfoConversionDictionary::PutTofBinConvType025(Vec* axis, Vec*, Vec* P, Vec* q,
                                                                        VelkarisUnitConverter* uc) {
    // Types 025 and 026 share one formula; the number only ends up in the messages.
    return BraggTof(25, axis, P, q, uc);
}

std::vector<Double> WiringInfoConversionDictionary::PutTofBinConvType026(Vec* axis, Vec*, Vec* P, Vec* q,
                                                                        VelkarisUnitConverter* uc) {
    return BraggTof(26, axis, P, q, uc);
}

// ---- wavelengths at the edges of one pixel ---------------------------------------

std::vector<Double> WiringInfoConversionDictionary::PutLambdaConvType001(Vec* axis, Vec*, Vec*, Vec* q,
                                                                        VelkarisUnitConverter* uc) {
    uc = Converter(uc);
    if (axis == NULL) return Vec();
    const Vec& x = *axis;
    Vec l(x.size(), 0.0);
    // Without a path the result is one 0 per edge and no message, so its length still matches the
    // axis. The path is q's first entry alone; the pixel distance is not added.
    if (!HasValues(q)) return l;
    // VtoLambda(L / x) with the converter's factor: TLtoLambda(1, 1) is it.
    LambdaOfFlight(x.data(), x.size(), (*q)[0], uc->TLtoLambda(1.0, 1.0), l.data());
    return l;
}

std::vector<Double> WiringInfoConversionDictionary::PutLambdaConvType012Type013(Vec* axis, Vec*, Vec*, Vec* q,
                                                                               VelkarisUnitConverter* uc) {
    uc = Converter(uc);
    if (!HasValues(q)) return Refused(kTag + "PutLambdaConvType012Type013 >> out_params is empty.");
    if (axis == NULL) return Vec();
    const Vec& x = *axis;
    Vec l(x.size());
    // The path is the last entry of q, whatever its length, whereas PutTofBinConvType012Type013
    // takes its offset or first path from the front of the same list.
    LambdaOfFlight(x.data(), x.size(), q->back(), uc->TLtoLambda(1.0, 1.0), l.data());
    return l;
}

std::vector<Double> WiringInfoConversionDictionary::PutLambdaConvType020(Vec* axis, Vec* params, Vec*, Vec*,
                                                                        VelkarisUnitConverter* uc) {
    uc = Converter(uc);
    if (axis == NULL || params == NULL || params->empty()) return Vec();
    const Double Ei = (*params)[0];
    const Vec& x = *axis;
    Vec l(x.size());
    // This is the wavelength after scattering, from the energy left over; at x = 0 it is that of
    // Ei.
    for (size_t i = 0; i < x.size(); ++i) l[i] = uc->EtoLambda(Ei - x[i]);
    return l;
}

std::vector<Double> WiringInfoConversionDictionary::PutLambdaConvType021(Vec* axis, Vec*, Vec*, Vec* q,
                                                                        VelkarisUnitConverter* uc) {
    uc = Converter(uc);
    // A pixel without parameters is refused as in PutTofBinConvType021, though the conversion
    // itself reads only the axis.
    if (!HasValues(q)) return Refused(kTag + "PutLambdaConvType021 >> out_params is invalid.");
    if (axis == NULL) return Vec();
    const Vec& x = *axis;
    Vec l(x.size());
    for (size_t i = 0; i < x.size(); ++i) l[i] = uc->EtoLambda(x[i]);
    return l;
}

std::vector<Double> WiringInfoConversionDictionary::PutLambdaConvType022(Vec* axis, Vec* params, Vec* P, Vec* q,
                                                                        VelkarisUnitConverter* uc) {
    uc = Converter(uc);
    if (!HasValues(q)) return Refused(kTag + "PutLambdaConvType022 >> out_params is invalid.");
    if (!HasPosition(P)) return PositionRefused("PutLambdaConvType022");
    if (axis == NULL) return Vec();
    Double K[3];
    IncidentDirection(params, K);
    const Double s = ScatteringFactor(P->data(), Length(P->data()), K);
    const Vec& x = *axis;
    Vec l(x.size());
    // Dividing Q by s gives the wave number: at right angles to the beam s is about 1.414, so Q =
    // 2 means k of about 1.414. The direction must come from the same params as in
    // PutTofBinConvType022, or times and wavelengths would disagree.
    for (size_t i = 0; i < x.size(); ++i) l[i] = uc->KtoLambda(x[i] / s);
    return l;
}

// The axis of this type is in wavelength already.
std::vector<Double> WiringInfoConversionDictionary::PutLambdaConvType023(Vec* axis, Vec*, Vec*, Vec*, VelkarisUnitConverter*) {
    return AxisCopy(axis);
}
std::vector<Double> WiringInfoConversionDictionary::PutLambdaConvType024(Vec* axis, Vec*, Vec*, Vec*, VelkarisUnitConverter*) {
    return AxisCopy(axis);
}
std::vector<Double> WiringInfoConversionDictionary::PutLambdaConvType027(Vec* axis, Vec*, Vec*, Vec*, VelkarisUnitConverter*) {
    return AxisCopy(axis);
}
std::vector<Double> WiringInfoConversionDictionary::PutLambdaConvType028(Vec* axis, Vec*, Vec*, Vec*, VelkarisUnitConverter*) {
    return AxisCopy(axis);
}

namespace {

Vec BraggLambda(int type, Vec* axis, Vec* P, Vec* q) {
    if (!HasValues(q)) return Refused(kTag + "PutLambdaConvType0" + std::to_string(type) + " >> out_params is invalid.");
    if (!HasPosition(P)) return PositionRefused("PutLambdaConvType0" + std::to_string(type));
    if (axis == NULL) return Vec();
    const Double sigma = HalfAngleSine(P->data(), Length(P->data()));
    const Vec& x = *axis;
    Vec l(x.size());
    // With d = 3 and a scattering angle of 60 degrees, sigma is 0.5 and the wavelength 3. Only
    // geometry enters, so no converter is needed.
    for (size_t i = 0; i < x.size(); ++i) l[i] = sigma * (x[i] * 2.0);
    return l;
}

}  // namespace

std::vector<Double> WiringInfoConversionDictionary::PutLambdaConvType025(Vec* axis, Vec*, Vec* P, Vec* q,
                                                                        VelkarisUnitConverter*) {
    return BraggLambda(25, axis, P, q);
}

std::vector<Double> WiringInfoConversionDictionary::PutLambdaConvType026(Vec* axis, Vec*, Vec* P, Vec* q,
                                                                        VelkarisUnitConverter*) {
    return BraggLambda(26, axis, P, q);
}
