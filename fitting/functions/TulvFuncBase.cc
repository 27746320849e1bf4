/*
 * Supplies fallbacks for the bulk calls: appendGradient() rests on gradient() and addValues() on
 * eval(), so a subclass overriding neither still works in a sum.
 */
#include "fitting/functions/TulvFuncBase.hh"

#include <cstdio>
#include <iostream>

void TulvFuncBase::set(const std::string& n, const std::string& s, const UInt4 count) {
    name = n;
    symbol = s;
    NumberOfParam = count;
}

void TulvFuncBase::appendGradient(const Double x, const std::vector<Double>& p, std::vector<Double>& out) {
    const std::vector<Double> g = gradient(x, p);
    out.insert(out.end(), g.begin(), g.end());
}

void TulvFuncBase::addValues(const std::vector<Double>& x, const std::vector<Double>& p, Double* out) {
    for (size_t j = 0; j < x.size(); ++j) out[j] += eval(x[j], p);
}

void TulvFuncBase::dump() const {
    // Empties the stream first, so that the printf text follows whatever was written to std::cout
    // before.
    std::cout.flush();
    std::printf("%-20s %-10s %5u\n", name.c_str(), symbol.c_str(), NumberOfParam);
    std::fflush(stdout);
}
