#include "fitting/processing/TulvConvolutionByFFT.hh"

#include <gsl/gsl_complex_math.h>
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

void TulvConvolutionByFFT::combine(gsl_complex& r, gsl_complex& re, gsl_complex& s, gsl_complex& se,
                                   gsl_complex& y, gsl_complex& e) const {
    y = gsl_complex_mul(r, s);
    e = gsl_complex_add(gsl_complex_mul(r, se), gsl_complex_mul(re, s));
}

void TulvDeconvolutionByFFT::combine(gsl_complex& r, gsl_complex& re, gsl_complex& s, gsl_complex& se,
                                     gsl_complex& y, gsl_complex& e) const {
    if (std::fabs(GSL_REAL(r)) < 1e-8) {
        r = gsl_complex_rect(1e-8, 0.0);
        re = gsl_complex_rect(1e-20, 0.0);
    }
    if (std::fabs(GSL_REAL(s)) < 1e-8) {
        s = gsl_complex_rect(1e-12, 0.0);
        se = gsl_complex_rect(1e-20, 0.0);
    }
    y = gsl_complex_div(s, r);
    e = gsl_complex_mul(y, gsl_complex_sub(gsl_complex_div(se, s), gsl_complex_div(re, r)));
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
        ComplexPtr S(gsl_vector_complex_alloc(n)), SE(gsl_vector_complex_alloc(n));
        ComplexPtr Y(gsl_vector_complex_alloc(n)), E(gsl_vector_complex_alloc(n));
        for (UInt4 s : group.second) {
            std::fprintf(stderr, " %u\n", s);
            std::vector<Double>& sy = srcYList[s];
            std::vector<Double>& se = srcEList[s];
            se.resize(sy.size(), 0.0);
            RotateLeft(sy, h);
            RotateLeft(se, h);
            initGslVectorComplex(REAL, sy, S.get());
            initGslVectorComplex(REAL, se, SE.get());
            fft.forward(S.get());
            fft.forward(SE.get());
            for (std::size_t k = 0; k < n; ++k) {
                gsl_complex r = gsl_vector_complex_get(R.get(), k), rr = gsl_vector_complex_get(RE.get(), k);
                gsl_complex sk = gsl_vector_complex_get(S.get(), k), sek = gsl_vector_complex_get(SE.get(), k);
                gsl_complex yk, ek;
                combine(r, rr, sk, sek, yk, ek);
                gsl_vector_complex_set(Y.get(), k, yk);
                gsl_vector_complex_set(E.get(), k, ek);
            }
            fft.inverse(Y.get());
            fft.inverse(E.get());
            std::vector<Double>& ry2 = resultYList[s];
            std::vector<Double>& re2 = resultEList[s];
            ry2.resize(n);
            re2.resize(n);
            for (std::size_t k = 0; k < n; ++k) {
                ry2[k] = GSL_REAL(gsl_vector_complex_get(Y.get(), k));
                re2[k] = std::fabs(GSL_REAL(gsl_vector_complex_get(E.get(), k)));
            }
            // Undo the source's rotation (n - h: also for an odd n).
            RotateLeft(ry2, n - h);
            RotateLeft(re2, n - h);
            if (deconvolves())
                for (Double& v : ry2) v = std::fabs(v);
        }
        std::fprintf(stderr, "\n");
        if (deconvolves()) {
            std::cout << std::endl << "NumOfY=" << ry.size() << std::endl << "NumOfX=" << resX.size() << std::endl;
        }
    }
}
