#include "fitting/processing/TulvConvolutionByFFT.hh"

#include <gsl/gsl_errno.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>

const std::string TulvConvolutionByFFT::className = "TulvConvolutionByFFT";
const std::string TulvDeconvolutionByFFT::className = "TulvDeconvolutionByFFT";

namespace {

bool PowerOfTwo(std::size_t n) { return (n & (n - 1)) == 0; }

struct ComplexFree {
    void operator()(gsl_vector_complex* z) const { gsl_vector_complex_free(z); }
};
typedef std::unique_ptr<gsl_vector_complex, ComplexFree> ComplexPtr;

void RotateLeft(std::vector<Double>& v, std::size_t h) {
    if (v.empty()) return;
    std::rotate(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(h % v.size()), v.end());
}

}  // namespace

// ---- transform object -----------------------------------------------------

TulvGslFFTComplex::TulvGslFFTComplex(UInt4 n) : dataLength(n), wavetable(nullptr), workspace(nullptr) {
    allocateWorkSpace(n);
}

TulvGslFFTComplex::~TulvGslFFTComplex() { freeWorkSpace(); }

void TulvGslFFTComplex::allocateWorkSpace(UInt4 n) {
    if (PowerOfTwo(n)) return;
    wavetable = gsl_fft_complex_wavetable_alloc(n);
    workspace = gsl_fft_complex_workspace_alloc(n);
}

void TulvGslFFTComplex::freeWorkSpace() {
    if (wavetable != nullptr) gsl_fft_complex_wavetable_free(wavetable);
    if (workspace != nullptr) gsl_fft_complex_workspace_free(workspace);
    wavetable = nullptr;
    workspace = nullptr;
}

void TulvGslFFTComplex::setDataLength(UInt4 n) {
    freeWorkSpace();
    allocateWorkSpace(n);
    dataLength = n;
}

Int4 TulvGslFFTComplex::run(gsl_vector_complex* z, Kind kind) {
    if (z == nullptr || z->size == 0) return GSL_EINVAL;
    const std::size_t n = z->size;
    if (PowerOfTwo(n)) {
        switch (kind) {
            case FORWARD: return gsl_fft_complex_radix2_forward(z->data, z->stride, n);
            case BACKWARD: return gsl_fft_complex_radix2_backward(z->data, z->stride, n);
            default: return gsl_fft_complex_radix2_inverse(z->data, z->stride, n);
        }
    }
    // The tables serve only the length they were made for.
    if (wavetable == nullptr || workspace == nullptr || n != dataLength) return GSL_EBADLEN;
    switch (kind) {
        case FORWARD: return gsl_fft_complex_forward(z->data, z->stride, n, wavetable, workspace);
        case BACKWARD: return gsl_fft_complex_backward(z->data, z->stride, n, wavetable, workspace);
        default: return gsl_fft_complex_inverse(z->data, z->stride, n, wavetable, workspace);
    }
}

Int4 TulvGslFFTComplex::forward(gsl_vector_complex* z) { return run(z, FORWARD); }
Int4 TulvGslFFTComplex::backward(gsl_vector_complex* z) { return run(z, BACKWARD); }
Int4 TulvGslFFTComplex::inverse(gsl_vector_complex* z) { return run(z, INVERSE); }
Int4 TulvGslFFTComplex::transform(gsl_vector_complex* z, gsl_fft_direction direction) {
    return run(z, direction == gsl_fft_forward ? FORWARD : BACKWARD);
}

// ---- methods --------------------------------------------------------------

void TulvFFTMethodBase::setDefaultConvolutionType(TulvParamSet& param) {
    param.add(CONVOLUTION_TYPE, static_cast<Int4>(CYCLIC));
}

Bool TulvFFTMethodBase::checkConvolutionType(TulvParamSet& param) {
    return param.getInt4(CONVOLUTION_TYPE) == CYCLIC;
}

void TulvFFTMethodBase::addZeroSeqAtBack(std::vector<Double>& y, std::vector<Double>& e, UInt4 count) {
    y.insert(y.end(), count, 0.0);
    e.insert(e.end(), count, 0.0);
}

void TulvFFTMethodBase::eraseZeroSeqAtBack(std::vector<Double>& y, std::vector<Double>& e, UInt4 count) {
    for (UInt4 removed = 0; removed < count && !y.empty() && y.back() == 0.0; ++removed) {
        y.pop_back();
        if (!e.empty()) e.pop_back();
    }
}

void TulvFFTMethodBase::eraseZeroSeqAtBack(std::vector<Double>& y, std::vector<Double>& e) {
    while (!y.empty() && y.back() == 0.0) {
        y.pop_back();
        if (!e.empty()) e.pop_back();
    }
}

void TulvConvolutionByFFT::combine(Complex& r, Complex& re, Complex& s, Complex& se, Complex& y,
                                   Complex& e) const {
    y = r * s;
    e = r * se + re * s;
}

void TulvDeconvolutionByFFT::combine(Complex& r, Complex& re, Complex& s, Complex& se, Complex& y,
                                     Complex& e) const {
    if (std::fabs(r.real()) < 1e-8) {
        r = Complex(1e-8, 0.0);
        re = Complex(1e-20, 0.0);
    }
    if (std::fabs(s.real()) < 1e-8) {
        s = Complex(1e-12, 0.0);
        se = Complex(1e-20, 0.0);
    }
    y = s / r;
    e = y * (se / s - re / r);
}

void TulvFFTMethodBase::eval() {
    for (auto& group : lengthGroups) {
        const UInt4 n = group.first;
        if (n == 0 || group.second.empty()) continue;
        TulvGslFFTComplex fft(n);
        // Every group starts from the resolution as imported.
        std::vector<Double> ry = resY, re = resE;
        re.resize(ry.size(), 0.0);
        if (ry.size() < n) addZeroSeqAtBack(ry, re, static_cast<UInt4>(n - ry.size()));
        else if (ry.size() > n) eraseZeroSeqAtBack(ry, re, static_cast<UInt4>(ry.size() - n));
        if (ry.size() != n) {
            errorMessage(getMethodName(), "eval()", "the resolution is longer than the data of size %u.\n", n);
            continue;
        }
        // The resolution's centre, element floor(n/2), becomes the zero shift.
        const std::size_t h = n / 2;
        RotateLeft(ry, h);
        RotateLeft(re, h);
        ComplexPtr R(createGslVectorComplex(REAL, ry)), RE(createGslVectorComplex(REAL, re));
        fft.forward(R.get());
        fft.forward(RE.get());
        std::fprintf(stderr, "data size: %u, data index:", n);
        // Values and errors are real: one transform of y + i e gives both
        // spectra, and one inverse of Y + i E gives both results.
        ComplexPtr Z(gsl_vector_complex_alloc(n));
        std::vector<std::complex<Double> > rt(n), ret(n), out(n);
        for (std::size_t k = 0; k < n; ++k) {
            const gsl_complex r = gsl_vector_complex_get(R.get(), k), q = gsl_vector_complex_get(RE.get(), k);
            rt[k] = std::complex<Double>(GSL_REAL(r), GSL_IMAG(r));
            ret[k] = std::complex<Double>(GSL_REAL(q), GSL_IMAG(q));
        }
        double* z = Z->data;  // contiguous: made here with stride 1
        for (UInt4 s : group.second) {
            std::fprintf(stderr, " %u\n", s);
            const std::vector<Double>& sy = srcYList[s];
            const std::vector<Double>& se = srcEList[s];
            // Source rotated left by h as it is packed.
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t from = k + h < n ? k + h : k + h - n;
                z[2 * k] = sy[from];
                z[2 * k + 1] = from < se.size() ? se[from] : 0.0;
            }
            fft.forward(Z.get());
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t m = k == 0 ? 0 : n - k;
                const std::complex<Double> zk(z[2 * k], z[2 * k + 1]), zm(z[2 * m], -z[2 * m + 1]);
                std::complex<Double> sk = 0.5 * (zk + zm);
                std::complex<Double> sek = std::complex<Double>(0.0, -0.5) * (zk - zm);
                std::complex<Double> r = rt[k], rr = ret[k], yk, ek;
                combine(r, rr, sk, sek, yk, ek);
                out[k] = yk + std::complex<Double>(0.0, 1.0) * ek;
            }
            for (std::size_t k = 0; k < n; ++k) {
                z[2 * k] = out[k].real();
                z[2 * k + 1] = out[k].imag();
            }
            fft.inverse(Z.get());
            std::vector<Double>& ry2 = resultYList[s];
            std::vector<Double>& re2 = resultEList[s];
            ry2.resize(n);
            re2.resize(n);
            // Undo the source's rotation (left by n - h: also for an odd n).
            const std::size_t back = n - h;
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t from = k + back < n ? k + back : k + back - n;
                const Double v = z[2 * from];
                ry2[k] = deconvolves() ? std::fabs(v) : v;
                re2[k] = std::fabs(z[2 * from + 1]);
            }
        }
        std::fprintf(stderr, "\n");
        if (deconvolves()) {
            std::cout << std::endl << "NumOfY=" << ry.size() << std::endl << "NumOfX=" << resX.size() << std::endl;
        }
    }
}
