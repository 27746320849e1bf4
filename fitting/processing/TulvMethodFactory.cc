/*
 * Turns a type record or a name into a newly built method, with one singleton for single-data
 * methods and another for multi-data ones. Each has a switch and a chain of name tests, kept in
 * step by hand: a new method needs an entry in both, or it can be made one way and not the other.
 * Nothing is cached, so each successful call builds a separate object.
 */
#include "fitting/processing/TulvMethodFactory.hh"

#include "fitting/lmfit/TulvMultiDataLevmar.hh"
#include "fitting/lmfit/TulvNewLevmar.hh"
#include "fitting/processing/TulvBSpline.hh"
#include "fitting/processing/TulvConvolutionByFFT.hh"
#include "fitting/processing/TulvEqualSpacing.hh"
#include "fitting/processing/TulvMovingAverage.hh"

TulvMethodFactory* TulvMethodFactory::getInstance() {
    // Made once, thread-safely, and kept for the process.
    static TulvMethodFactory* instance = new TulvMethodFactory();
    return instance;
}

// Only type.value decides; the name in the record is not looked at.
TulvMethod* TulvMethodFactory::createMethod(const TulvMethodType& type) {
    switch (type.value) {
        case BSPLINE_ID: return new TulvBSpline();
        case MOVING_AVERAGE_ID: return new TulvMovingAverage();
        case NEW_LEVMAR_ID: return new TulvNewLevmar();
        default: return nullptr;
    }
}

// The name must match exactly, including case and spaces.
TulvMethod* TulvMethodFactory::createMethod(std::string name) {
    if (name == BSPLINE.name) return new TulvBSpline();
    if (name == MOVING_AVERAGE.name) return new TulvMovingAverage();
    if (name == NEW_LEVMAR.name) return new TulvNewLevmar();
    return nullptr;
}

TulvMultiDataMethodFactory* TulvMultiDataMethodFactory::getInstance() {
    // Made once, thread-safely, and kept for the process.
    static TulvMultiDataMethodFactory* instance = new TulvMultiDataMethodFactory();
    return instance;
}

// EQUAL_SPACING_ID makes the rebinning step that prepares data for the two FFT methods; nothing
// here chains them.
TulvMultiDataMethod* TulvMultiDataMethodFactory::createMethod(const TulvMethodType& type) {
    switch (type.value) {
        case MULTIDATA_LEVMAR_ID: return new TulvMultiDataLevmar();
        case CONVOLUTION_BY_FFT_ID: return new TulvConvolutionByFFT();
        case DECONVOLUTION_BY_FFT_ID: return new TulvDeconvolutionByFFT();
        case EQUAL_SPACING_ID: return new TulvEqualSpacing();
        default: return nullptr;
    }
}

TulvMultiDataMethod* TulvMultiDataMethodFactory::createMethod(std::string name) {
    if (name == MULTIDATA_LEVMAR.name) return new TulvMultiDataLevmar();
    if (name == CONVOLUTION_BY_FFT.name) return new TulvConvolutionByFFT();
    if (name == DECONVOLUTION_BY_FFT.name) return new TulvDeconvolutionByFFT();
    if (name == EQUAL_SPACING.name) return new TulvEqualSpacing();
    return nullptr;
}
