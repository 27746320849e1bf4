/*
 * Evaluates a x^3 and its derivatives in closed form from the single entry of p, keeping nothing
 * between calls.
 */
#include "fitting/functions/TulvPolynomial3.hh"

TulvPolynomial3::TulvPolynomial3() : TulvFuncBase("polynomial3", "p3", 1) {}
TulvPolynomial3::TulvPolynomial3(const TulvPolynomial3& other) : TulvFuncBase(other) {}

// An empty p makes at throw std::out_of_range. The cube keeps the sign of x, so a = 2 and x = -2
// give -16.
Double TulvPolynomial3::eval(const Double x, const std::vector<Double>& p) { return p.at(0) * x * x * x; }
Double TulvPolynomial3::der1st(const Double x, const std::vector<Double>& p) { return 3.0 * p.at(0) * x * x; }
Double TulvPolynomial3::der2nd(const Double x, const std::vector<Double>& p) { return 6.0 * p.at(0) * x; }
std::vector<Double> TulvPolynomial3::gradient(const Double x, const std::vector<Double>& p) { return {x * x * x}; }
void TulvPolynomial3::appendGradient(const Double x, const std::vector<Double>& p, std::vector<Double>& out) {
    out.push_back(x * x * x);
}
