// Height-normalised Gaussian: parameters h (height), c (centre), w (half
// width at half maximum). Stateless.
#ifndef OPTRELL_TULVGAUSSIAN_HH
#define OPTRELL_TULVGAUSSIAN_HH

#include "fitting/functions/TulvFuncBase.hh"

#include <cmath>

// Declares the Gaussian in two sets of overloads: the virtual ones take a parameter vector in the
// order h, c, w and serve callers that hold a TulvFuncBase, the others take the three values
// separately. Both rest on the static kernel value(), which can be called without an object. The
// class adds no data members, so evaluation leaves nothing behind between calls.
class TulvGaussian : public TulvFuncBase {
public:
    static const Double LOG2;
    static constexpr UInt4 NumberOfParamForGaussian = 3;

    TulvGaussian();
    TulvGaussian(const TulvGaussian& other);
    ~TulvGaussian() {}

    Double eval(const Double x, const std::vector<Double>& p) override;
    void addValues(const std::vector<Double>& x, const std::vector<Double>& p, Double* out) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;
    // Unlike gradient, writes into the caller's vector, so several functions can append to the
    // same one in turn.
    void appendGradient(const Double x, const std::vector<Double>& p, std::vector<Double>& out) override;

    Double eval(const Double x, const Double h, const Double c, const Double w) const;
    Double der1st(const Double x, const Double h, const Double c, const Double w) const;
    Double der2nd(const Double x, const Double h, const Double c, const Double w) const;
    Double derW(const Double x, const Double h, const Double c, const Double w) const;

    // Unchecked kernels, shared with the mixtures and convolutions.
    static inline Double value(const Double x, const Double h, const Double c, const Double w) {
        // Callers must exclude w = 0 themselves: it gives NaN at x = c and 0 elsewhere. The sign
        // of w has no effect, as u enters squared.
        const Double u = (x - c) / w;
        return h * exp(-LOG2 * u * u);
    }
};

#endif
