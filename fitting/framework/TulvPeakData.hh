// An ordered list of peak records, as the peak search fills it. Owns copies
// of its peaks; the array, GSL and Python forms are new objects the caller
// frees (delete[], gsl_vector_free, the Python reference).
#ifndef OPTRELL_TULVPEAKDATA_HH
#define OPTRELL_TULVPEAKDATA_HH

#include "fitting/framework/TulvPeak.hh"

#include <Python.h>
#include <gsl/gsl_vector.h>

#include <vector>

class TulvPeakData {
public:
    TulvPeakData() {}
    TulvPeakData(const TulvPeakData& other) = default;
    TulvPeakData& operator=(const TulvPeakData& other) = default;
    ~TulvPeakData() {}

    void add(const TulvPeak& peak) { peaks.push_back(peak); }
    void add(TulvPeakType const type, Double position, Double height, Double width, Double lower, Double upper);
    void clear() { peaks.clear(); }
    void erase(UInt4 i);
    UInt4 size() const { return static_cast<UInt4>(peaks.size()); }
    TulvPeak getPeak(UInt4 i) const { return peaks.at(i); }

    std::vector<Double> toVector() const;
    std::vector<Double> toFullVector() const;
    Double* toArray() const;
    Double* toFullArray() const;
    UInt4 sizeOfArray() const { return TulvPeak::shortSize * size(); }
    UInt4 sizeOfFullArray() const { return TulvPeak::fullSize * size(); }
    gsl_vector* toGslVector() const;
    gsl_vector* toFullGslVector() const;
    PyObject* toPyList() const;

    void Dump() const;

private:
    std::vector<TulvPeak> peaks;
};

#endif
