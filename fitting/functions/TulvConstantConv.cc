/*
 * Returns p.at(0) for every x, with zero x-derivatives and a partial derivative of 1; adding over
 * points and appending gradients fall to the TulvFuncBase versions, which call eval() and
 * gradient().
 */
#include "fitting/functions/TulvConstantConv.hh"

TulvConstantConv::TulvConstantConv() : TulvFuncBase("constant conv", "cc", 1) {}
TulvConstantConv::TulvConstantConv(const TulvConstantConv& other) : TulvFuncBase(other) {}

Double TulvConstantConv::eval(const Double x, const std::vector<Double>& p) { return p.at(0); }
Double TulvConstantConv::der1st(const Double x, const std::vector<Double>& p) { return 0.0; }
Double TulvConstantConv::der2nd(const Double x, const std::vector<Double>& p) { return 0.0; }
std::vector<Double> TulvConstantConv::gradient(const Double x, const std::vector<Double>& p) { return {1.0}; }
