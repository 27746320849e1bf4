// Cyclic convolution and deconvolution of every source of an array by the
// array's resolution histogram, through discrete Fourier transforms; and the
// complex transform object they use (radix 2 for powers of two, mixed radix
// with tables otherwise).
#ifndef OPTRELL_TULVCONVOLUTIONBYFFT_HH
#define OPTRELL_TULVCONVOLUTIONBYFFT_HH

#include "fitting/processing/TulvConvolutionBase.hh"
#include "fitting/processing/TulvVectorComplexTool.hh"

#include <gsl/gsl_fft_complex.h>

#include <complex>

class TulvGslFFTComplex {
public:
    explicit TulvGslFFTComplex(UInt4 n);
    ~TulvGslFFTComplex();
    TulvGslFFTComplex(const TulvGslFFTComplex&) = delete;
    TulvGslFFTComplex& operator=(const TulvGslFFTComplex&) = delete;

    void setDataLength(UInt4 n);
    UInt4 getDataLength() const { return dataLength; }
    // GSL's status; a vector whose length the object's tables were not made
    // for is left unchanged with a non-zero status.
    Int4 forward(gsl_vector_complex* z);
    Int4 backward(gsl_vector_complex* z);
    Int4 inverse(gsl_vector_complex* z);
    Int4 transform(gsl_vector_complex* z, gsl_fft_direction direction);

    void allocateWorkSpace(UInt4 n);
    void freeWorkSpace();

private:
    enum Kind { FORWARD, BACKWARD, INVERSE };
    Int4 run(gsl_vector_complex* z, Kind kind);
    UInt4 dataLength;
    gsl_fft_complex_wavetable* wavetable;
    gsl_fft_complex_workspace* workspace;
};

// Shared work of the two FFT methods; the subclass gives the arithmetic in
// Fourier space.
class TulvFFTMethodBase : public virtual TulvConvolutionBase, public virtual TulvVectorComplexTool {
public:
    explicit TulvFFTMethodBase(const std::string& name) : TulvConvolutionBase(name) {}
    ~TulvFFTMethodBase() override {}

    void setDefaultConvolutionType(TulvParamSet& param) override;
    Bool checkConvolutionType(TulvParamSet& param) override;
    void eval() override;
    Double likehood() override { return 0.0; }
    void fit() override {}
    std::vector<std::vector<Double> > getTrend() override { return std::vector<std::vector<Double> >(); }
    std::vector<std::vector<Double> > getTrend(UInt4) override { return std::vector<std::vector<Double> >(); }
    void getParamDescription() const override {}
    TulvParamSet getFittedParam() const override { return TulvParamSet(); }
    TulvParamSet* getLatestConvergenceStat() const override { return new TulvParamSet(); }

    void addZeroSeqAtBack(std::vector<Double>& y, std::vector<Double>& e, UInt4 count);
    void eraseZeroSeqAtBack(std::vector<Double>& y, std::vector<Double>& e, UInt4 count);
    void eraseZeroSeqAtBack(std::vector<Double>& y, std::vector<Double>& e);

protected:
    // Y and E from the transforms of resolution (R, RE) and source (S, SE).
    typedef std::complex<Double> Complex;
    virtual void combine(Complex& r, Complex& re, Complex& s, Complex& se, Complex& y, Complex& e) const = 0;
    virtual Bool deconvolves() const = 0;
};

class TulvConvolutionByFFT : public virtual TulvFFTMethodBase {
public:
    static const std::string className;
    TulvConvolutionByFFT()
        : TulvMultiDataMethod(className), TulvConvolutionBase(className), TulvFFTMethodBase(className) {}
    ~TulvConvolutionByFFT() override {}

protected:
    void combine(Complex& r, Complex& re, Complex& s, Complex& se, Complex& y, Complex& e) const override;
    Bool deconvolves() const override { return false; }
};

class TulvDeconvolutionByFFT : public virtual TulvFFTMethodBase {
public:
    static const std::string className;
    TulvDeconvolutionByFFT()
        : TulvMultiDataMethod(className), TulvConvolutionBase(className), TulvFFTMethodBase(className) {}
    ~TulvDeconvolutionByFFT() override {}

protected:
    void combine(Complex& r, Complex& re, Complex& s, Complex& se, Complex& y, Complex& e) const override;
    Bool deconvolves() const override { return true; }
};

#endif
