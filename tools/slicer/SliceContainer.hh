// One profile cut out of a two-dimensional map by M2Slicer: bin edges, values,
// errors and weights, and the band it was cut from (first bound, middle, end
// bound). Filling turns accumulated sums into values: value = sum / weight,
// error = sqrt(variance) / weight (0 for a weight of 0 or below). The
// container owns its lists; copies are deep.
#ifndef WEXATOOLS_SLICECONTAINER_HH
#define WEXATOOLS_SLICECONTAINER_HH

#include "core/KoltaTypes.hh"

#include <vector>

#ifndef PyObject_HEAD
struct _object;
typedef _object PyObject;
#endif

class SliceContainer {
public:
    SliceContainer();
    SliceContainer(std::vector<Double>& x, std::vector<Double>& sums, std::vector<Double>& variances,
                   std::vector<Double>& weights, Double first, Double middle, Double end);
    ~SliceContainer() {}

    // Appends one histogram behind what the lists hold. x needs one entry
    // more than sums, variances and weights at least as many as sums; shorter
    // lists print a line and append nothing.
    void SetCountData(std::vector<Double>& x, std::vector<Double>& sums, std::vector<Double>& variances,
                      std::vector<Double>& weights);

    PyObject* PutXList();
    PyObject* PutYList();
    PyObject* PutErList();
    PyObject* PutScList();
    Double PutFp() const { return _first; }
    Double PutMp() const { return _middle; }
    Double PutEp() const { return _end; }

    // The lists themselves, for C++ callers.
    const std::vector<Double>& X() const { return _X; }
    const std::vector<Double>& Y() const { return _Y; }
    const std::vector<Double>& Er() const { return _Er; }
    const std::vector<Double>& Sc() const { return _Sc; }

private:
    std::vector<Double> _X;
    std::vector<Double> _Y;
    std::vector<Double> _Er;
    std::vector<Double> _Sc;
    Double _first;
    Double _middle;
    Double _end;
};

#endif
