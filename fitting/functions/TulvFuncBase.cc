#include "fitting/functions/TulvFuncBase.hh"

#include <cstdio>
#include <iostream>

void TulvFuncBase::set(const std::string& n, const std::string& s, const UInt4 count) {
    name = n;
    symbol = s;
    NumberOfParam = count;
}

void TulvFuncBase::dump() const {
    std::cout.flush();
    std::printf("%-20s %-10s %5u\n", name.c_str(), symbol.c_str(), NumberOfParam);
    std::fflush(stdout);
}
