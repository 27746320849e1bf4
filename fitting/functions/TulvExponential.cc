/*
 * Computes a exp(b x), its x-derivatives, each bringing down one more factor b, and its parameter
 * derivatives from a single exp() call.
 */
#include "fitting/functions/TulvExponential.hh"

#include <cmath>

TulvExponential::TulvExponential() : TulvFuncBase("exponential", "e", 2) {}
TulvExponential::TulvExponential(const TulvExponential& other) : TulvFuncBase(other) {}

Double TulvExponential::eval(const Double x, const std::vector<Double>& p) {
    return p.at(0) * std::exp(p.at(1) * x);
}

Double TulvExponential::der1st(const Double x, const std::vector<Double>& p) {
    return p.at(0) * p.at(1) * std::exp(p.at(1) * x);
}

Double TulvExponential::der2nd(const Double x, const std::vector<Double>& p) {
    return p.at(0) * p.at(1) * p.at(1) * std::exp(p.at(1) * x);
}

std::vector<Double> TulvExponential::gradient(const Double x, const std::vector<Double>& p) {
    std::vector<Double> g;
    g.reserve(2);
    appendGradient(x, p, g);
    return g;
}

// gradient() is built on this override, while the base version calls gradient(); without the
// override the two would call each other without end. Both reads of p precede the first push_back,
// so a short p throws with out unchanged. For a = 3, b = 0, x = 2 it appends 1 and 6.
void TulvExponential::appendGradient(const Double x, const std::vector<Double>& p, std::vector<Double>& out) {
    const Double a = p.at(0);
    const Double e = std::exp(p.at(1) * x);
    out.push_back(e);
    out.push_back(a * x * e);
}
