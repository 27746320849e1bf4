/*
 * Evaluates a Lorentzian averaged over the resolution held in the same object. eval goes through
 * LorentzConvFunc, which prepares the resolution and then has weightedMean apply the shape across
 * the bins. LorentzConvFuncTest does its own sum over a generated resolution and uses neither ResX
 * nor ResY. Derivatives are not worked out here, and gradient returns an empty vector.
 */
#include "fitting/functions/TulvLorentzianConv.hh"

#include "fitting/functions/OptrellChecks.hh"
#include "fitting/functions/OptrellConvolution.hh"

#include <cmath>
#include <limits>

using optrell::requireCount;
using optrell::requireParam;

namespace {
const char* const kClass = "TulvLorentzianConv";
}

TulvLorentzianConv::TulvLorentzianConv() : TulvFuncBase("lorentzianConv", "lc", 3) {}
// A copy starts without a resolution.
TulvLorentzianConv::TulvLorentzianConv(const TulvLorentzianConv& other) : TulvFuncBase(other) {}

namespace {
const Double kNC = 1.0 / std::fabs(std::atan2(0.0, -1.0));

inline Double lorentz(const Double d, const Double h, const Double c, const Double w) {
    const Double u = (d - c) / w;
    return h * kNC / (w * (1.0 + u * u));
}
}  // namespace

Double TulvLorentzianConv::LorentzFunc(const Double x, const std::vector<Double>& p) const {
    return lorentz(x, p.at(0), p.at(1), p.at(2));
}

Double TulvLorentzianConv::LorentzConvFunc(const Double x, const std::vector<Double>& p) {
    const Double h = p.at(0), c = p.at(1), w = p.at(2);
    // The parameters are read first, so a short p throws std::out_of_range before the resolution
    // is looked at.
    if (!optrell::prepareResolution(*this, kClass)) return std::numeric_limits<Double>::quiet_NaN();
    // The shortened formula below would give 0 away from the centre when w = 0, while the direct
    // one gives NaN. This branch keeps the result the same as that of LorentzFunc.
    if (w == 0.0)
        return optrell::weightedMean(*this, x, [h, c, w](const Double d) { return lorentz(d, h, c, w); });
    // h NC / (w (1 + u^2)) with one division per bin.
    const Double a = h * kNC * w, w2 = w * w;
    return optrell::weightedMean(*this, x, [a, c, w2](const Double d) { return a / (w2 + (d - c) * (d - c)); });
}

// Over the built-in test resolution, each weight at its bin's lower edge.
Double TulvLorentzianConv::LorentzConvFuncTest(const Double x, const std::vector<Double>& p) {
    const Double h = p.at(0), c = p.at(1), w = p.at(2);
    const std::vector<Double> X = ResolTestXbin(-100.0, 100.0, 1.0);
    const std::vector<Double> Y = ResolTestYbin(-100.0, 100.0, 1.0, 0.07);
    Double sum = 0.0, value = 0.0;
    // There are 202 edges but 201 weights, so the loop stops before the closing edge; going
    // further would make Y.at throw.
    for (size_t i = 0; i + 1 < X.size(); ++i) {
        sum += Y.at(i);
        value += Y.at(i) * lorentz(x - X[i], h, c, w);
    }
    // Normalises the weights. The sum is positive because the bins from 0 upwards have non-zero
    // weights.
    return value / sum;
}

Double TulvLorentzianConv::eval(const Double x, const std::vector<Double>& p) { return LorentzConvFunc(x, p); }

Double TulvLorentzianConv::der1st(const Double x, const std::vector<Double>& p) { return optrell::notImplemented("der1st"); }
Double TulvLorentzianConv::der2nd(const Double x, const std::vector<Double>& p) { return optrell::notImplemented("der2nd"); }
std::vector<Double> TulvLorentzianConv::gradient(const Double x, const std::vector<Double>& p) { return {}; }
