/*
 * Turns an ordered list of peaks into the flat forms that numeric code and Python take. The two
 * vector builders append the values of one peak after another in list order, and the array, GSL
 * and Python forms are all filled from those vectors, so the layout within a peak is decided by
 * TulvPeak alone. Dump prints the same list as a numbered table.
 */
#include "fitting/framework/TulvPeakData.hh"

#include "core/CppToPython.hh"

#include <cstdio>
#include <iostream>

void TulvPeakData::add(TulvPeakType const type, Double position, Double height, Double width, Double lower,
                       Double upper) {
    peaks.push_back(TulvPeak(type, position, height, width, lower, upper));
}

// An index at or past the end is ignored. Otherwise the later peaks move down by one, so indices a
// caller holds beyond i then name other peaks.
void TulvPeakData::erase(UInt4 i) {
    if (i < peaks.size()) peaks.erase(peaks.begin() + i);
}

std::vector<Double> TulvPeakData::toVector() const {
    std::vector<Double> v;
    v.reserve(sizeOfArray());
    for (const TulvPeak& p : peaks) {
        const std::vector<Double> s = p.toVector();
        v.insert(v.end(), s.begin(), s.end());
    }
    return v;
}

std::vector<Double> TulvPeakData::toFullVector() const {
    std::vector<Double> v;
    v.reserve(sizeOfFullArray());
    for (const TulvPeak& p : peaks) {
        const std::vector<Double> s = p.toFullVector();
        v.insert(v.end(), s.begin(), s.end());
    }
    return v;
}

namespace {
Double* newArray(const std::vector<Double>& v) {
    // An empty list gives a null pointer here, not a zero-length array, so a caller must check
    // before reading.
    if (v.empty()) return nullptr;
    Double* a = new Double[v.size()];
    for (size_t i = 0; i < v.size(); ++i) a[i] = v[i];
    return a;
}

gsl_vector* newGslVector(const std::vector<Double>& v) {
    if (v.empty()) return nullptr;
    gsl_vector* g = gsl_vector_alloc(v.size());
    for (size_t i = 0; i < v.size(); ++i) gsl_vector_set(g, i, v[i]);
    return g;
}
}  // namespace

Double* TulvPeakData::toArray() const { return newArray(toVector()); }
Double* TulvPeakData::toFullArray() const { return newArray(toFullVector()); }
gsl_vector* TulvPeakData::toGslVector() const { return newGslVector(toVector()); }
gsl_vector* TulvPeakData::toFullGslVector() const { return newGslVector(toFullVector()); }

PyObject* TulvPeakData::toPyList() const {
    CppToPython conv;
    return conv.VectorDoubleToList(toVector());
}

void TulvPeakData::Dump() const {
    std::cout << "a list of peaks (type: " << PEAK.symbol << " -> peak" << ", " << SHOLDER_I.symbol
              << " -> sholder in increase region" << ", " << SHOLDER_D.symbol << " -> sholder in decrease region"
              << std::endl;
    // The heading went through std::cout and the table goes through C stdio; flushing between them
    // keeps the heading above the rows.
    std::fflush(stdout);
    std::printf("%5s", "No.");
    TulvPeak::title(stdout);
    for (UInt4 i = 0; i < peaks.size(); ++i) {
        std::printf("%5u", i);
        peaks[i].dump(stdout);
    }
    std::printf("\n");
    std::fflush(stdout);
}
