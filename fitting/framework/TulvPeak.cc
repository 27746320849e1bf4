/*
 * Builds peak values, flattens them to number vectors and prints them as aligned table rows. A
 * default peak has the unknown kind and NaN in its numeric fields until set() overwrites them all.
 * Call title() before a run of dump() calls on the same output to get matching headings.
 */
#include "fitting/framework/TulvPeak.hh"

#include <iomanip>
#include <iostream>
#include <limits>

const TulvPeakType UNKNOWN_PEAK_TYPE = {UNKNOWN_PEAK_TYPE_ID, "uk"};
const TulvPeakType PEAK = {PEAK_ID, "p"};
const TulvPeakType SHOLDER_I = {SHOLDER_I_ID, "si"};
const TulvPeakType SHOLDER_D = {SHOLDER_D_ID, "sd"};

// These match the lengths of toVector() and toFullVector() and must be changed together with them.
const UInt4 TulvPeak::shortSize = 3;
const UInt4 TulvPeak::fullSize = 6;

namespace {
// NaN compares unequal even to itself, so test for an unset field with std::isnan, not ==.
const Double kUnset = std::numeric_limits<Double>::quiet_NaN();
}

TulvPeak::TulvPeak()
    : type(UNKNOWN_PEAK_TYPE), position(kUnset), height(kUnset), width(kUnset), lowerBound(kUnset),
      upperBound(kUnset) {}

TulvPeak::TulvPeak(TulvPeakType const t, Double p, Double h, Double w, Double lo, Double up)
    : type(t), position(p), height(h), width(w), lowerBound(lo), upperBound(up) {}

void TulvPeak::set(TulvPeakType const t, Double p, Double h, Double w, Double lo, Double up) {
    type = t;
    position = p;
    height = h;
    width = w;
    lowerBound = lo;
    upperBound = up;
}

// Height comes before position here, the reverse of the constructor and the printed columns.
std::vector<Double> TulvPeak::toVector() const { return {height, position, width}; }

std::vector<Double> TulvPeak::toFullVector() const {
    return {height, position, width, lowerBound, upperBound, static_cast<Double>(type.id)};
}

void TulvPeak::title() { title(stdout); }

void TulvPeak::title(FILE* fp) {
    std::fprintf(fp, "%4s %23s %23s %23s %23s %23s\n", "type", "position", "height", "width", "lower bound",
                 "upper bound");
    std::fflush(fp);
}

void TulvPeak::title(std::ostream* os) {
    *os << std::right << std::setw(4) << "type";
    for (const char* t : {"position", "height", "width", "lower bound", "upper bound"})
        *os << ' ' << std::setw(23) << t;
    *os << std::endl;
}

void TulvPeak::dump() const { dump(stdout); }

void TulvPeak::dump(FILE* fp) const {
    // Width 23 just fits the longest finite value: sign, digit, point, 15 decimals and a four- or
    // five-character exponent such as e-100.
    std::fprintf(fp, "%4s %23.15e %23.15e %23.15e %23.15e %23.15e\n", type.symbol.c_str(), position, height, width,
                 lowerBound, upperBound);
    std::fflush(fp);
}

void TulvPeak::dump(std::ostream* os) const {
    *os << std::right << std::setw(4) << type.symbol << std::scientific << std::setprecision(15);
    // setw lasts for one field and is repeated; scientific format and precision stay set on the
    // caller's stream.
    for (Double v : {position, height, width, lowerBound, upperBound}) *os << ' ' << std::setw(23) << v;
    *os << std::endl;
}
