// The bins of a cut, shared by YxaArraySlicer and YxaMatrixSlicer: per bin
// the sum of the values, the sum of the squared errors and the number of
// cells; the value and error a bin gets from them; and the positions of a
// line cut with the position each point on the line falls to. How many bins
// a range or a line gets is the rule of facility/BinCount.hh.
#ifndef YXA_SLICING_CUTBINS_HH
#define YXA_SLICING_CUTBINS_HH

#include "core/KoltaTypes.hh"

#include <cmath>
#include <cstddef>
#include <vector>

// The value and error of a bin of N cells whose values sum to S and squared
// errors to V: S / N and sqrt(V) / N for an average, S and sqrt(V) for an
// integral. A bin without cells gets emptyValue and emptyError; what those
// are differs from cut to cut.
inline void BinValue(Double S, Double V, UInt4 N, bool average, Double emptyValue, Double emptyError, Double& y,
                     Double& e) {
    if (N == 0) {
        y = emptyValue;
        e = emptyError;
    } else if (average) {
        y = S / N;
        e = std::sqrt(V) / N;
    } else {
        y = S;
        e = std::sqrt(V);
    }
}

class CutBins {
public:
    explicit CutBins(size_t n = 0) : _S(n, 0.0), _V(n, 0.0), _N(n, 0) {}

    size_t Size() const { return _S.size(); }
    void Add(size_t k, Double value, Double error) {
        _S[k] += value;
        _V[k] += error * error;
        ++_N[k];
    }
    // Adds the sums of bins of the same layout (a thread's share).
    void Merge(const CutBins& other);
    Double Sum(size_t k) const { return _S[k]; }
    Double SquaredErrorSum(size_t k) const { return _V[k]; }
    UInt4 Count(size_t k) const { return _N[k]; }

    void Value(size_t k, bool average, Double emptyValue, Double emptyError, Double& y, Double& e) const {
        BinValue(_S[k], _V[k], _N[k], average, emptyValue, emptyError, y, e);
    }
    // Every bin's value and error.
    void Values(bool average, Double emptyValue, Double emptyError, std::vector<Double>& y,
                std::vector<Double>& e) const;

private:
    std::vector<Double> _S, _V;
    std::vector<UInt4> _N;
};

// start, start + step, ... by repeated addition: steps additions, so
// steps + 1 positions.
std::vector<Double> StepPositions(Double start, Double step, Double steps);

// A straight cut through a two-dimensional map: the line (dx, dy) from its
// start, a band of the given width around it, and the positions 0, bin,
// 2 bin, ... along it, as many steps as reach its length (counted with the
// bin-edge tolerance, so that a line of a whole number of bins does not gain
// one through rounding).
class LineCut {
public:
    // length > 0 for Off to be meaningful; the positions need bin > 0.
    LineCut(Double dx, Double dy, Double length, Double width, Double bin);

    const std::vector<Double>& Positions() const { return _positions; }
    // Whether (px, py), taken from the start, lies farther than half the
    // width from the line.
    bool Off(Double px, Double py) const { return std::fabs(_dx * py - _dy * px) / _length > _halfWidth; }
    // The position of a point at t along the line: the nearest one, and
    // position 0 also for a point less than half a bin before the start.
    // False when the point reaches none.
    bool Nearest(Double t, size_t& k) const {
        if (t >= 0.0) {
            const Double f = std::floor((t + _bin / 2.0) / _bin);
            if (f >= static_cast<Double>(_positions.size())) return false;
            k = static_cast<size_t>(f);
            return true;
        }
        if (std::fabs(t) < _bin / 2.0) {
            k = 0;
            return true;
        }
        return false;
    }

private:
    Double _dx, _dy, _length, _halfWidth, _bin;
    std::vector<Double> _positions;
};

#endif
