/*
 * Converts the bins of one spectrum to points and keeps the result in three vectors owned by the
 * object. Convert reads the target's header to decide whether to divide by the bin width, then
 * fills the vectors and marks them ready. The result getters go through _Ready, so before a
 * successful Convert they report an error and give empty vectors. The list getters wrap the vector
 * getters and follow the same rule.
 */
#include "reduction/steps/HistogramBinToPoint.hh"

#include "reduction/steps/VelkarisBinMask.hh"

#include "core/CppToPython.hh"

#include <cmath>

namespace {

const std::string kTag = "HistogramBinToPoint >> ";

// 1 under the key means the value is per unit of x already; any other value
// or none leaves the choice to the next key.
Bool HoldsInt4(HeaderBase* h, const std::string& key, Int4 value) {
    return h->CheckKey(key) && h->PutInt4(key) == value;
}

}  // namespace

HistogramBinToPoint::HistogramBinToPoint()
    : _x(new std::vector<Double>()), _y(new std::vector<Double>()), _e(new std::vector<Double>()), _isConverted(0) {}

// The delegated constructor has to run first, because Convert writes into the vectors it
// allocates.
HistogramBinToPoint::HistogramBinToPoint(ElementContainer* ec) : HistogramBinToPoint() {
    _Target = ec;
    Convert();
}

HistogramBinToPoint::~HistogramBinToPoint() {
    delete _x;
    delete _y;
    delete _e;
}

void HistogramBinToPoint::Convert() {
    if (_Target == NULL) {
        VelkarisError(kTag + "No data is set.");
        return;
    }
    HeaderBase* h = _Target->PutHeaderPointer();
    // Either key alone is enough to stop the division; with neither key the values are taken as
    // counts per bin.
    const Bool divide = !HoldsInt4(h, "NormByBinWidth", 1) && !HoldsInt4(h, VELKARIS_KEY_HEAD_ISHISTOGRAM, 0);
    const std::string& xk = _Target->PutXKey();
    if (!_Target->CheckKey(xk) || _Target->PutSize(xk) == 0) {
        VelkarisError(kTag + "The data have no x values.");
        return;
    }
    const std::vector<Double> x = _Target->PutX();
    const std::vector<Double> y = _Target->PutY();
    const std::vector<Double> e = _Target->PutE();
    // The size test above keeps this from wrapping below zero. A single x value gives n = 0 and an
    // empty but valid result.
    const size_t n = x.size() - 1;
    if (y.size() < n || e.size() < n) {
        VelkarisError(kTag + "The data have fewer intensities or errors than bins.");
        return;
    }
    _x->assign(n, 0.0);
    _y->assign(n, 0.0);
    _e->assign(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        (*_x)[i] = (x[i] + x[i + 1]) * 0.5;
        // With edges 10 and 14, intensity 8 and error 2, the point is at 12 with intensity 2 and
        // error 0.5.
        const Double w = divide ? x[i + 1] - x[i] : 1.0;
        (*_y)[i] = divide ? y[i] / w : y[i];
        (*_e)[i] = divide ? e[i] / w : e[i];
        // A bin of no width has no value per unit: kept and masked.
        if (divide && (w == 0.0 || !std::isfinite(w))) {
            (*_y)[i] = y[i];
            (*_e)[i] = velkaris_mask::MaskedError(e[i]);
        }
    }
    // Set last, so that an early return on a new object leaves the getters closed.
    _isConverted = 1;
}

Bool HistogramBinToPoint::_Ready() {
    if (_isConverted == 1) return true;
    VelkarisError(kTag + "Convert() is needed.");
    return false;
}

std::vector<Double> HistogramBinToPoint::PutXo() {
    if (_Target == NULL) {
        VelkarisError(kTag + "No data is set.");
        return std::vector<Double>();
    }
    return _Target->PutX();
}

std::vector<Double> HistogramBinToPoint::PutX() { return _Ready() ? *_x : std::vector<Double>(); }
std::vector<Double> HistogramBinToPoint::PutY() { return _Ready() ? *_y : std::vector<Double>(); }
std::vector<Double> HistogramBinToPoint::PutE() { return _Ready() ? *_e : std::vector<Double>(); }

PyObject* HistogramBinToPoint::PutXList() { return CppToPython().VectorDoubleToList(PutX()); }
PyObject* HistogramBinToPoint::PutYList() { return CppToPython().VectorDoubleToList(PutY()); }
PyObject* HistogramBinToPoint::PutEList() { return CppToPython().VectorDoubleToList(PutE()); }
