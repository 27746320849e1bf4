/*
 * Evaluates a x and its derivatives directly from p[0]. Methods that read the coefficient use
 * at(), so an empty p throws std::out_of_range.
 */
#include "fitting/functions/TulvPolynomial1.hh"

TulvPolynomial1::TulvPolynomial1() : TulvFuncBase("polynomial1", "p1", 1) {}
TulvPolynomial1::TulvPolynomial1(const TulvPolynomial1& other) : TulvFuncBase(other) {}

Double TulvPolynomial1::eval(const Double x, const std::vector<Double>& p) { return p.at(0) * x; }
Double TulvPolynomial1::der1st(const Double x, const std::vector<Double>& p) { return p.at(0); }
Double TulvPolynomial1::der2nd(const Double x, const std::vector<Double>& p) { return 0.0; }
// The derivative by the coefficient is x itself, so p is not read.
std::vector<Double> TulvPolynomial1::gradient(const Double x, const std::vector<Double>& p) { return {x}; }
void TulvPolynomial1::appendGradient(const Double x, const std::vector<Double>& p, std::vector<Double>& out) {
    out.push_back(x);
}
