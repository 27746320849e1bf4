// In-place corrections and combinations of spectra for the tools library:
// the "Scaling" vector (intensity x Scaling = detected counts of a bin), solid
// angle, ki/kf, constants, a background constant in time of flight, linear
// combinations, count-weighted averages, sums over pixels and Q-window masks.
//
// The object holds nothing. Every member works on the containers it is given,
// never takes ownership and returns the same pointer unless said otherwise.
// Changed Y and E (and "Scaling") are stored back under their own names with
// the unit "None". The matrix forms act on the spectra of the arrays whose
// "TYPE" is exactly "PSD". A spectrum whose vectors are too short for a member
// (a "Scaling" shorter than Y, point data where bin edges are needed, a
// "PixelPosition" of fewer than three values), a missing "PixelSolidAngle" or
// a matrix without "Ei" is left as it was. Single-threaded.
#ifndef WEXATOOLS_ELEMENTCONTAINERUTILITY_HH
#define WEXATOOLS_ELEMENTCONTAINERUTILITY_HH

#include "core/ElementContainer.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/KoltaTypes.hh"

#include <string>
#include <vector>

#ifndef PyObject_HEAD
struct _object;
typedef _object PyObject;
#endif

class ElementContainerUtility {
public:
    static const Double MINIMUM_VALUE;
    static const Double MINIMUN_ERROR;
    // The key of the Scaling vector, "Scaling".
    static const std::string& SCALING();

    ElementContainerUtility() {}

    // ---- Scaling and per-spectrum corrections
    Int4 ScalingExists(ElementContainer* ec);
    std::vector<Double> PutScaling(ElementContainer* ec);
    PyObject* PutScalingList(ElementContainer* ec);
    ElementContainer* SetScaling(ElementContainer* ec, Double value);
    ElementContainerMatrix* SetScaling(ElementContainerMatrix* ecm, Double value);
    ElementContainer* SolidAngleCorrection(ElementContainer* ec, Double value);
    ElementContainerMatrix* SolidAngleCorrection(ElementContainerMatrix* ecm, Double value);
    ElementContainer* KiKfCorrection(ElementContainer* ec, Double Ei);
    ElementContainerMatrix* KiKfCorrection(ElementContainerMatrix* ecm);
    ElementContainer* ZeroToMinumumValue(ElementContainer* ec);
    ElementContainerMatrix* ZeroToMinumumValue(ElementContainerMatrix* ecm);
    ElementContainer* Multiply(ElementContainer* ec, Double factor);
    ElementContainerMatrix* Multiply(ElementContainerMatrix* ecm, Double factor);
    ElementContainer* AddConstValue(ElementContainer* ec, Double value);
    ElementContainer* SetConstValue(ElementContainer* ec, Double value);

    // ---- time-independent background (levels in counts per microsecond,
    // source spectra on a time-of-flight axis in microseconds)
    ElementContainer* SetTimeIndependentBkg(ElementContainer* ec, Double level, int kikf, Double Ei);
    ElementContainerMatrix* SetTimeIndependentBkg(ElementContainerMatrix* ecm, Double level, int kikf);
    ElementContainer* SetTimeIndependentBkg(ElementContainer* ec, ElementContainer* src, Double tmin, Double tmax,
                                            int kikf, Double Ei);
    ElementContainerMatrix* SetTimeIndependentBkg(ElementContainerMatrix* ecm, ElementContainerMatrix* src,
                                                  Double tmin, Double tmax, int kikf);
    // Integral of a histogram over [from, to], partly covered bins by their
    // covered fraction; error -1 when the spectrum is no histogram.
    void IntegrateIntensity(Double& sum, Double& error, ElementContainer* ec, Double from, Double to);
    ElementContainer* SubtractTimeIndependentBkg(ElementContainer* ec, ElementContainer* src, Double tmin,
                                                 Double tmax, int kikf, Double factor, Double Ei);
    ElementContainerMatrix* SubtractTimeIndependentBkg(ElementContainerMatrix* ecm, ElementContainerMatrix* src,
                                                       Double tmin, Double tmax, int kikf, Double factor);
    ElementContainerMatrix* PsdIntCorrection(ElementContainerMatrix* ecm, ElementContainerMatrix* ref, Double tmin,
                                             Double tmax);

    // ---- combining and averaging
    ElementContainer* CalcContainers(ElementContainer* first, ElementContainer* second, Double a, Double b);
    ElementContainerMatrix* CalcContainers(ElementContainerMatrix* first, ElementContainerMatrix* second, Double a,
                                           Double b);
    ElementContainer* AverageContainers(ElementContainer* first, ElementContainer* second);
    ElementContainerMatrix* AverageContainers(ElementContainerMatrix* first, ElementContainerMatrix* second);
    // A new spectrum: the Scaling-weighted mean of the listed (array, pixel)
    // spectra; empty (with a message) when the lists or indices do not fit.
    ElementContainer GetAverage(ElementContainerMatrix* ecm, std::vector<Int4>& arrays, std::vector<Int4>& pixels);
    // A new spectrum the caller owns (null with a message on failure).
    ElementContainer* SumOfPixelNormalizedTof(ElementContainerMatrix* ecm, int psd1, int psd2, int pix1, int pix2,
                                              Double t0, Double L1, Double L2ref);
    void DoDetailedMaskQ(ElementContainerMatrix* ecm, Double Q1, Double Q2, Double w1, Double w2);
};

#endif
