/*
 * Gives the flat term of a sum: x plays no part in the value, both x-derivatives are 0 and the one
 * partial derivative is 1.
 */
#include "fitting/functions/TulvConstant.hh"

TulvConstant::TulvConstant() : TulvFuncBase("constant", "c", 1) {}
TulvConstant::TulvConstant(const TulvConstant& other) : TulvFuncBase(other) {}

Double TulvConstant::eval(const Double x, const std::vector<Double>& p) { return p.at(0); }

void TulvConstant::addValues(const std::vector<Double>& x, const std::vector<Double>& p, Double* out) {
    // Returns before p is read, so with no points an empty p raises nothing, just as the base
    // version's loop would not run.
    if (x.empty()) return;
    const Double a = p.at(0);
    for (size_t j = 0; j < x.size(); ++j) out[j] += a;
}
Double TulvConstant::der1st(const Double x, const std::vector<Double>& p) { return 0.0; }
Double TulvConstant::der2nd(const Double x, const std::vector<Double>& p) { return 0.0; }
std::vector<Double> TulvConstant::gradient(const Double x, const std::vector<Double>& p) { return {1.0}; }
void TulvConstant::appendGradient(const Double x, const std::vector<Double>& p, std::vector<Double>& out) {
    out.push_back(1.0);
}
