// Turns one histogram spectrum into point data: one point per bin at its
// centre, with the intensity and error per unit of x unless the spectrum's
// header says they already are. The spectrum (the target, lent by the caller)
// is not changed; the object keeps the three result vectors.
#ifndef VELKARIS_HISTOGRAMBINTOPOINT_HH
#define VELKARIS_HISTOGRAMBINTOPOINT_HH

#include "reduction/environment/VelkarisHeader.hh"

#include "core/ElementContainer.hh"
#include "core/ManipulatorBase.hh"

#include <vector>

class HistogramBinToPoint : public ManipulatorBase<ElementContainer> {
public:
    HistogramBinToPoint();
    HistogramBinToPoint(ElementContainer* ec);
    ~HistogramBinToPoint();

    void Convert();
    // The target's own x vector (the bin edges), converted or not.
    std::vector<Double> PutXo();
    std::vector<Double> PutX();
    std::vector<Double> PutY();
    std::vector<Double> PutE();
    PyObject* PutXList();
    PyObject* PutYList();
    PyObject* PutEList();
    Bool isConverted() const { return _isConverted == 1; }

private:
    Bool _Ready();

    std::vector<Double>* _x;
    std::vector<Double>* _y;
    std::vector<Double>* _e;
    Int4 _isConverted;
};

#endif
