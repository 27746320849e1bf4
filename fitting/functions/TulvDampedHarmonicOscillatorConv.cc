/*
 * Evaluates the damped oscillator curve averaged over a resolution. eval() checks the count and
 * goes on to DampedHarmonicOscillatorConvFunc(), which prepares the resolution, tests the damping
 * once and lets weightedMean() work with the unchecked kernel of TulvDampedHarmonicOscillator.
 * DampedHarmonicOscillatorFunc() gives the same curve without the resolution.
 */
#include "fitting/functions/TulvDampedHarmonicOscillatorConv.hh"

#include "fitting/functions/OptrellChecks.hh"
#include "fitting/functions/OptrellConvolution.hh"
#include "fitting/functions/TulvDampedHarmonicOscillator.hh"

#include <cmath>
#include <limits>

using optrell::requireCount;
using optrell::requireParam;

namespace {
const char* const kClass = "TulvDampedHarmonicOscillatorConv";
}

// Computed here instead of copied from TulvDampedHarmonicOscillator::N: statics of different
// source files have no fixed initialisation order, so a copy could read 0.
const Double TulvDampedHarmonicOscillatorConv::N = 4.0 / std::fabs(std::atan2(0.0, -1.0));

TulvDampedHarmonicOscillatorConv::TulvDampedHarmonicOscillatorConv() : TulvFuncBase("Damped Harmonic Oscillator Conv", "dhoc", 3) {}
// A copy starts without a resolution.
TulvDampedHarmonicOscillatorConv::TulvDampedHarmonicOscillatorConv(const TulvDampedHarmonicOscillatorConv& other) : TulvFuncBase(other) {}

Double TulvDampedHarmonicOscillatorConv::DampedHarmonicOscillatorFunc(const Double x, const Double h,
                                                                      const Double w0, const Double g) const {
    requireParam(std::fabs(w0) > std::fabs(g), kClass, "DampedHarmonicOscillatorFunc", "abs(w0) > abs(g)");
    return TulvDampedHarmonicOscillator::value(x, h, w0, g, N);
}

Double TulvDampedHarmonicOscillatorConv::DampedHarmonicOscillatorConvFunc(const Double x, const Double h,
                                                                          const Double w0, const Double g) {
    // The resolution has to be ready before weightedMean() uses it. If it cannot be prepared, the
    // result is NaN, returned before the parameters are looked at.
    if (!optrell::prepareResolution(*this, kClass)) return std::numeric_limits<Double>::quiet_NaN();
    requireParam(std::fabs(w0) > std::fabs(g), kClass, "DampedHarmonicOscillatorFunc", "abs(w0) > abs(g)");
    const Double norm = N;
    // The kernel has no check of its own, so the damping test has to stay ahead of this call;
    // otherwise the root of a negative number would put NaN into the mean.
    return optrell::weightedMean(*this, x, [h, w0, g, norm](const Double d) {
        return TulvDampedHarmonicOscillator::value(d, h, w0, g, norm);
    });
}

Double TulvDampedHarmonicOscillatorConv::eval(const Double x, const std::vector<Double>& p) {
    requireCount(p, 3, kClass, "eval");
    return DampedHarmonicOscillatorConvFunc(x, p[0], p[1], p[2]);
}

Double TulvDampedHarmonicOscillatorConv::der1st(const Double x, const std::vector<Double>& p) { return optrell::notImplemented("der1st"); }
Double TulvDampedHarmonicOscillatorConv::der2nd(const Double x, const std::vector<Double>& p) { return optrell::notImplemented("der2nd"); }
std::vector<Double> TulvDampedHarmonicOscillatorConv::gradient(const Double x, const std::vector<Double>& p) { return {}; }
