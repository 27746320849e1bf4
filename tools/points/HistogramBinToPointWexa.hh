// Turns one histogram spectrum into point data for the tools library: bin
// centres, intensity and error per unit of x, and a weight per point from the
// spectrum's "Scaling" vector, so that intensity x weight stays the detected
// count of each bin. The target is lent by the caller and never changed; the
// object keeps the four result vectors of the last conversion.
#ifndef WEXATOOLS_HISTOGRAMBINTOPOINTWEXA_HH
#define WEXATOOLS_HISTOGRAMBINTOPOINTWEXA_HH

#include "core/ElementContainer.hh"
#include "core/KoltaTypes.hh"
#include "core/ManipulatorBase.hh"

#include <vector>

#ifndef PyObject_HEAD
struct _object;
typedef _object PyObject;
#endif

class HistogramBinToPointWexa : public ManipulatorBase<ElementContainer> {
public:
    HistogramBinToPointWexa();
    HistogramBinToPointWexa(ElementContainer* ec);
    ~HistogramBinToPointWexa();

    // Without a target it prints a line and changes nothing.
    void Convert();
    // The target's own x vector (the bin edges), converted or not.
    std::vector<Double> PutXo();
    std::vector<Double> PutX();
    std::vector<Double> PutY();
    std::vector<Double> PutE();
    std::vector<Double> PutS();
    PyObject* PutXList();
    PyObject* PutYList();
    PyObject* PutEList();
    PyObject* PutSList();

private:
    HistogramBinToPointWexa(const HistogramBinToPointWexa&) = delete;
    HistogramBinToPointWexa& operator=(const HistogramBinToPointWexa&) = delete;
    bool Ready() const;

    std::vector<Double>* _X;
    std::vector<Double>* _Y;
    std::vector<Double>* _E;
    std::vector<Double>* _S;
    Int4 _isConverted;
};

#endif
