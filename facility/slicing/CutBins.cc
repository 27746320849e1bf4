/*
 * Combines the per-bin sums of a cut, turns them into values and errors, and lays out the
 * positions of a line cut, which the LineCut constructor gets from StepPositions.
 */
#include "facility/slicing/CutBins.hh"

#include "facility/BinCount.hh"

#include <algorithm>

void CutBins::Merge(const CutBins& other) {
    for (size_t k = 0; k < _S.size() && k < other._S.size(); ++k) {
        _S[k] += other._S[k];
        _V[k] += other._V[k];
        _N[k] += other._N[k];
    }
}

void CutBins::Values(bool average, Double emptyValue, Double emptyError, std::vector<Double>& y,
                     std::vector<Double>& e) const {
    y.resize(_S.size());
    e.resize(_S.size());
    for (size_t k = 0; k < _S.size(); ++k) Value(k, average, emptyValue, emptyError, y[k], e[k]);
}

std::vector<Double> StepPositions(Double start, Double step, Double steps) {
    std::vector<Double> p;
    Double c = start;
    for (Double k = 0.0; k < steps; k += 1.0) {
        p.push_back(c);
        c += step;
    }
    // The start is a position too: start 0, step 0.5 and steps 3 give 0, 0.5, 1 and 1.5.
    p.push_back(c);
    return p;
}

LineCut::LineCut(Double dx, Double dy, Double length, Double width, Double bin)
    : _dx(dx), _dy(dy), _length(length), _halfWidth(width / 2.0), _bin(bin),
      _positions(StepPositions(0.0, bin, std::max(0.0, CeilBinIndex(length, bin)))) {}
