#include "fitting/processing/TulvMethodFactory.hh"

#include "fitting/processing/TulvConvolutionByFFT.hh"
#include "fitting/processing/TulvEqualSpacing.hh"

TulvMultiDataMethodFactory* TulvMultiDataMethodFactory::getInstance() {
    // Made once, thread-safely, and kept for the process.
    static TulvMultiDataMethodFactory* instance = new TulvMultiDataMethodFactory();
    return instance;
}

TulvMultiDataMethod* TulvMultiDataMethodFactory::createMethod(const TulvMethodType& type) {
    switch (type.value) {
        case CONVOLUTION_BY_FFT_ID: return new TulvConvolutionByFFT();
        case DECONVOLUTION_BY_FFT_ID: return new TulvDeconvolutionByFFT();
        case EQUAL_SPACING_ID: return new TulvEqualSpacing();
        default: return nullptr;
    }
}

TulvMultiDataMethod* TulvMultiDataMethodFactory::createMethod(std::string name) {
    if (name == CONVOLUTION_BY_FFT.name) return new TulvConvolutionByFFT();
    if (name == DECONVOLUTION_BY_FFT.name) return new TulvDeconvolutionByFFT();
    if (name == EQUAL_SPACING.name) return new TulvEqualSpacing();
    return nullptr;
}
