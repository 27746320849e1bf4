/*
 * Turns accumulated sums, variances and weights into profile values and errors, and hands the
 * lists to Python through the shared converter __gCppToPython. The filling constructor goes
 * through SetCountData, which checks the lengths before it appends, so a refused call leaves the
 * lists as they were.
 */
#include "tools/slicer/SliceContainer.hh"

#include "core/KoltaHeader.hh"

#include <cmath>
#include <iostream>

SliceContainer::SliceContainer() : _first(0.0), _middle(0.0), _end(0.0) {}

SliceContainer::SliceContainer(std::vector<Double>& x, std::vector<Double>& sums, std::vector<Double>& variances,
                               std::vector<Double>& weights, Double first, Double middle, Double end)
    : _first(first), _middle(middle), _end(end) {
    // The bounds are already set here, so they survive lists that are refused.
    SetCountData(x, sums, variances, weights);
}

void SliceContainer::SetCountData(std::vector<Double>& x, std::vector<Double>& sums, std::vector<Double>& variances,
                                  std::vector<Double>& weights) {
    const std::size_t n = sums.size();
    if (x.size() < n + 1 || variances.size() < n || weights.size() < n) {
        std::cout << "SliceContainer::SetCountData >> the lists are too short: x needs " << n + 1
                  << " values, variances and weights " << n << "." << std::endl;
        return;
    }
    _X.reserve(_X.size() + n + 1);
    _Y.reserve(_Y.size() + n);
    _Er.reserve(_Er.size() + n);
    _Sc.reserve(_Sc.size() + n);
    for (std::size_t i = 0; i < n; ++i) {
        _X.push_back(x[i]);
        // For sum 6, variance 4 and weight 2 this gives value 3 and error 1. The test also keeps
        // zero and negative weights out of the divisions.
        if (weights[i] > 0.0) {
            _Y.push_back(sums[i] / weights[i]);
            _Er.push_back(std::sqrt(variances[i]) / weights[i]);
        } else {
            _Y.push_back(0.0);
            _Er.push_back(0.0);
        }
        _Sc.push_back(weights[i]);
    }
    // The closing edge has no bin of its own.
    _X.push_back(x[n]);
}

PyObject* SliceContainer::PutXList() { return __gCppToPython.VectorDoubleToList(_X); }
PyObject* SliceContainer::PutYList() { return __gCppToPython.VectorDoubleToList(_Y); }
PyObject* SliceContainer::PutErList() { return __gCppToPython.VectorDoubleToList(_Er); }
PyObject* SliceContainer::PutScList() { return __gCppToPython.VectorDoubleToList(_Sc); }
