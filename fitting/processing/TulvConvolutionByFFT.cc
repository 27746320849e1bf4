/*
 * Convolves or deconvolves each source with the resolution by combining their spectra and
 * transforming back, carrying an error spectrum along. eval walks the length groups built by
 * importSrc, prepares the resolution's spectra for each length, and leaves the arithmetic at each
 * frequency to the virtual combine. TulvGslFFTComplex chooses between GSL's radix-2 transforms and
 * its general ones, whose tables are bound to one length. Results go into the slots of resultYList
 * and resultEList, so toInnerForm must have run before eval.
 */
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

// Clears the lowest set bit: 8 & 7 is 0, while 12 & 11 is 8. Zero passes too, so run rejects empty
// vectors before asking.
bool PowerOfTwo(std::size_t n) { return (n & (n - 1)) == 0; }

struct ComplexFree {
    void operator()(gsl_vector_complex* z) const { gsl_vector_complex_free(z); }
};
typedef std::unique_ptr<gsl_vector_complex, ComplexFree> ComplexPtr;

}  // namespace

// ---- transform object -----------------------------------------------------

TulvGslFFTComplex::TulvGslFFTComplex(UInt4 n) : dataLength(n), wavetable(nullptr), workspace(nullptr) {
    allocateWorkSpace(n);
}

TulvGslFFTComplex::~TulvGslFFTComplex() { freeWorkSpace(); }

void TulvGslFFTComplex::allocateWorkSpace(UInt4 n) {
    // The radix-2 routines need no tables, so both pointers stay null, and run takes that branch
    // before it tests them.
    if (PowerOfTwo(n)) return;
    wavetable = gsl_fft_complex_wavetable_alloc(n);
    workspace = gsl_fft_complex_workspace_alloc(n);
}

void TulvGslFFTComplex::freeWorkSpace() {
    if (wavetable != nullptr) gsl_fft_complex_wavetable_free(wavetable);
    if (workspace != nullptr) gsl_fft_complex_workspace_free(workspace);
    // Nulling matters when setDataLength moves to a power of two: nothing is allocated then, and
    // the destructor would otherwise free the old tables again.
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
    // The vector's own size decides, not dataLength. An object made for 12 can still transform 8
    // values, but 10 values give GSL_EBADLEN.
    if (PowerOfTwo(n)) {
        switch (kind) {
            case FORWARD: return gsl_fft_complex_radix2_forward(z->data, z->stride, n);
            case BACKWARD: return gsl_fft_complex_radix2_backward(z->data, z->stride, n);
            // Inverse divides by n and backward does not, so only forward followed by inverse
            // restores the input.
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
    // Stops at the first non-zero value even if count is not reached: 5, 0, 0 with count 3 loses
    // two values. Callers must therefore test the size again afterwards.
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
    // Product rule to first order, with errors added linearly and not in quadrature: r = 2, re =
    // 0.1, s = 3, se = 0.2 give y = 6 and e = 0.4 + 0.3 = 0.7.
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
    // First-order change of a quotient: r = 2, re = 0.1, s = 6, se = 0.6 give y = 3 and e = 3 *
    // (0.1 - 0.05) = 0.15. Since s is a divisor here as well as r, neither may be zero.
    e = y * (se / s - re / r);
}

void TulvFFTMethodBase::eval() {
    const long zero = zeroShiftIndex();
    for (auto& group : lengthGroups) {
        const UInt4 n = group.first;
        if (n == 0 || group.second.empty()) continue;
        TulvGslFFTComplex fft(n);
        // Every group starts from the resolution as imported.
        std::vector<Double> ry = resY, re = resE;
        // Gives the errors the length of the values, because the kernel loop reads re[j] for each
        // ry[j].
        re.resize(ry.size(), 0.0);
        if (ry.size() > n) eraseZeroSeqAtBack(ry, re, static_cast<UInt4>(ry.size() - n));
        // Still too long means that a non-zero value stopped the trimming. This group is then
        // reported and its result slots stay empty, while the other groups go on.
        if (ry.size() > n) {
            errorMessage(getMethodName(), "eval()", "the resolution is longer than the data of size %u.\n", n);
            continue;
        }
        // The resolution's bin at x = 0 goes to index 0, the others to their
        // shift from it, cyclically: the zero stays where the resolution's own
        // axis puts it, whatever its length or the padding. A source whose
        // axis runs the other way meets the shifts mirrored (index j of the
        // resolution lies zero - j source bins away), or the result would be
        // reflected about the line.
        std::vector<std::complex<Double> > kernels[2][2];  // [mirrored][values, errors]
        // Builds each orientation at most once per group, on first use. A non-empty made[0] marks
        // it as built, which works because n is above zero here.
        auto kernel = [&](bool mirrored) -> std::vector<std::complex<Double> >* {
            std::vector<std::complex<Double> >* made = kernels[mirrored ? 1 : 0];
            if (!made[0].empty()) return made;
            std::vector<Double> rc(n, 0.0), rec(n, 0.0);
            for (std::size_t j = 0; j < ry.size(); ++j) {
                // With n = 8 and zero = 2, indices 0, 1, 2, 3 go to 6, 7, 0, 1, or mirrored to 2,
                // 1, 0, 7. ry holds at most n values, so no two share a target.
                const long d = static_cast<long>(j) - zero;
                long k = (mirrored ? -d : d) % static_cast<long>(n);
                // The % operator keeps the sign of its left operand, so negative shifts need n
                // added to become valid indices.
                if (k < 0) k += static_cast<long>(n);
                rc[static_cast<std::size_t>(k)] += ry[j];
                rec[static_cast<std::size_t>(k)] += re[j];
            }
            ComplexPtr R(createGslVectorComplex(REAL, rc)), RE(createGslVectorComplex(REAL, rec));
            fft.forward(R.get());
            fft.forward(RE.get());
            made[0].resize(n);
            made[1].resize(n);
            for (std::size_t k = 0; k < n; ++k) {
                const gsl_complex r = gsl_vector_complex_get(R.get(), k), q = gsl_vector_complex_get(RE.get(), k);
                made[0][k] = std::complex<Double>(GSL_REAL(r), GSL_IMAG(r));
                made[1][k] = std::complex<Double>(GSL_REAL(q), GSL_IMAG(q));
            }
            return made;
        };
        std::fprintf(stderr, "data size: %u, data index:", n);
        // Values and errors are real: one transform of y + i e gives both
        // spectra, and one inverse of Y + i E gives both results.
        ComplexPtr Z(gsl_vector_complex_alloc(n));
        // Separate storage is needed because the loop reads z at both k and n - k; writing in
        // place would destroy values still to be read.
        std::vector<std::complex<Double> > out(n);
        double* z = Z->data;  // contiguous: made here with stride 1
        for (UInt4 s : group.second) {
            std::fprintf(stderr, " %u\n", s);
            const std::vector<std::complex<Double> >* K = kernel(runsAgainstResolution(s));
            const std::vector<std::complex<Double> >&rt = K[0], &ret = K[1];
            const std::vector<Double>& sy = srcYList[s];
            const std::vector<Double>& se = srcEList[s];
            for (std::size_t k = 0; k < n; ++k) {
                z[2 * k] = sy[k];
                z[2 * k + 1] = k < se.size() ? se[k] : 0.0;
            }
            fft.forward(Z.get());
            for (std::size_t k = 0; k < n; ++k) {
                // Index of the opposite frequency. Frequency 0 is its own partner, and n - 0 would
                // run past the end.
                const std::size_t m = k == 0 ? 0 : n - k;
                const std::complex<Double> zk(z[2 * k], z[2 * k + 1]), zm(z[2 * m], -z[2 * m + 1]);
                // A real sequence has conjugate values at k and n - k, so the half sum isolates
                // the values' spectrum and the next line the errors'. For y = 1, 2 and e = 3, 4,
                // zk at k = 0 is 3 + 7i, which splits into 3 and 7.
                std::complex<Double> sk = 0.5 * (zk + zm);
                std::complex<Double> sek = std::complex<Double>(0.0, -0.5) * (zk - zm);
                // Copies, because combine takes references and the deconvolution may overwrite
                // them, while the kernel serves every source in the group.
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
            for (std::size_t k = 0; k < n; ++k) {
                const Double v = z[2 * k];
                // Deconvolved values are reported as magnitudes, so -0.2 becomes 0.2; convolved
                // values keep their sign.
                ry2[k] = deconvolves() ? std::fabs(v) : v;
                // The linear error sum can come out negative, and only its size is reported.
                re2[k] = std::fabs(z[2 * k + 1]);
            }
        }
        std::fprintf(stderr, "\n");
        if (deconvolves()) {
            std::cout << std::endl << "NumOfY=" << n << std::endl << "NumOfX=" << resX.size() << std::endl;
        }
    }
}
