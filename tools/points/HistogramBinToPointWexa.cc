#include "tools/points/HistogramBinToPointWexa.hh"

#include "core/KoltaHeader.hh"
#include "tools/utility/ElementContainerUtility.hh"

#include <cmath>
#include <iostream>

HistogramBinToPointWexa::HistogramBinToPointWexa()
    : _X(new std::vector<Double>()), _Y(new std::vector<Double>()), _E(new std::vector<Double>()),
      _S(new std::vector<Double>()), _isConverted(0) {}

HistogramBinToPointWexa::HistogramBinToPointWexa(ElementContainer* ec) : HistogramBinToPointWexa() {
    _Target = ec;
    try {
        Convert();
    } catch (...) {
        delete _X;
        delete _Y;
        delete _E;
        delete _S;
        _Target = NULL;
        throw;
    }
}

HistogramBinToPointWexa::~HistogramBinToPointWexa() {
    delete _X;
    delete _Y;
    delete _E;
    delete _S;
    _Target = NULL;
}

void HistogramBinToPointWexa::Convert() {
    if (_Target == NULL) {
        std::cout << "HistogramBinToPointWexa >> No target is set." << std::endl;
        return;
    }
    const std::vector<Double> x = _Target->PutX();
    const std::vector<Double> y = _Target->PutY();
    const std::vector<Double> e = _Target->PutE();
    const std::size_t n = x.size() < 2 ? 0 : x.size() - 1;
    _X->clear();
    _Y->clear();
    _E->clear();
    _S->clear();
    _X->reserve(n);
    _Y->reserve(n);
    _E->reserve(n);
    _S->reserve(n);
    // A missing intensity or error counts as 0: nothing is read past a vector.
    // Widths are magnitudes, so descending edges give the same points as the
    // ascending ones (a negative error would read as a mask). A bin without a
    // width has no density: it keeps its value and is masked.
    for (std::size_t i = 0; i < n; ++i) {
        const Double w = std::fabs(x[i + 1] - x[i]);
        const Double yi = i < y.size() ? y[i] : 0.0;
        const Double ei = i < e.size() ? e[i] : 0.0;
        _X->push_back((x[i + 1] + x[i]) * 0.5);
        if (w > 0.0 && std::isfinite(w)) {
            _Y->push_back(yi / w);
            _E->push_back(ei / w);
        } else {
            _Y->push_back(yi);
            _E->push_back(ei != 0.0 ? -std::fabs(ei) : -ElementContainerUtility::MINIMUN_ERROR);
        }
    }
    // Each point's weight takes its own bin's width, so intensity x weight is
    // kept for unequal bins too.
    std::vector<Double> s;
    if (_Target->CheckKey(ElementContainerUtility::SCALING()) == 1) s = ElementContainerUtility().PutScaling(_Target);
    if (s.size() < n) {
        _S->assign(n, 1.0);
    } else {
        for (std::size_t i = 0; i < n; ++i) _S->push_back(s[i] * std::fabs(x[i + 1] - x[i]));
    }
    _isConverted = 1;
}

bool HistogramBinToPointWexa::Ready() const {
    if (_isConverted == 1) return true;
    std::cout << "HistogramBinToPointWexa >> Convert() is needed." << std::endl;
    return false;
}

std::vector<Double> HistogramBinToPointWexa::PutXo() {
    if (_Target == NULL) return std::vector<Double>();
    return _Target->PutX();
}

std::vector<Double> HistogramBinToPointWexa::PutX() { return Ready() ? *_X : std::vector<Double>(); }
std::vector<Double> HistogramBinToPointWexa::PutY() { return Ready() ? *_Y : std::vector<Double>(); }
std::vector<Double> HistogramBinToPointWexa::PutE() { return Ready() ? *_E : std::vector<Double>(); }
std::vector<Double> HistogramBinToPointWexa::PutS() { return Ready() ? *_S : std::vector<Double>(); }

PyObject* HistogramBinToPointWexa::PutXList() { return __gCppToPython.VectorDoubleToList(PutX()); }
PyObject* HistogramBinToPointWexa::PutYList() { return __gCppToPython.VectorDoubleToList(PutY()); }
PyObject* HistogramBinToPointWexa::PutEList() { return __gCppToPython.VectorDoubleToList(PutE()); }
PyObject* HistogramBinToPointWexa::PutSList() { return __gCppToPython.VectorDoubleToList(PutS()); }
