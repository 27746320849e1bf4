/*
 * Evaluates a x^2 and its derivatives in closed form from the single entry of p, keeping nothing
 * between calls.
 */
#include "fitting/functions/TulvPolynomial2.hh"

TulvPolynomial2::TulvPolynomial2() : TulvFuncBase("polynomial2", "p2", 1) {}
TulvPolynomial2::TulvPolynomial2(const TulvPolynomial2& other) : TulvFuncBase(other) {}

// The at call throws std::out_of_range on an empty p; entries after the first are ignored.
Double TulvPolynomial2::eval(const Double x, const std::vector<Double>& p) { return p.at(0) * x * x; }
Double TulvPolynomial2::der1st(const Double x, const std::vector<Double>& p) { return 2.0 * p.at(0) * x; }
Double TulvPolynomial2::der2nd(const Double x, const std::vector<Double>& p) { return 2.0 * p.at(0); }
std::vector<Double> TulvPolynomial2::gradient(const Double x, const std::vector<Double>& p) { return {x * x}; }
// Adds one entry and keeps what out already holds.
void TulvPolynomial2::appendGradient(const Double x, const std::vector<Double>& p, std::vector<Double>& out) {
    out.push_back(x * x);
}
