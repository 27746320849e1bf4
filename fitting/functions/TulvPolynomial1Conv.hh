// The power a x folded with the resolution. Parameter a.
#ifndef OPTRELL_TULVPOLYNOMIAL1CONV_HH
#define OPTRELL_TULVPOLYNOMIAL1CONV_HH

#include "fitting/functions/TulvFuncBase.hh"
#include "fitting/functions/TulvFuncConv.hh"

// Combines the common function base with the convolution base, so one object is both a fit
// function driven by a parameter vector and the holder of its own folding. Polynomial1Func is
// const but Polynomial1ConvFunc is not, so folding needs a mutable object.
class TulvPolynomial1Conv : public TulvFuncBase, public TulvFuncConv {
public:
    TulvPolynomial1Conv();
    TulvPolynomial1Conv(const TulvPolynomial1Conv& other);
    ~TulvPolynomial1Conv() {}

    Double eval(const Double x, const std::vector<Double>& p) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;

    Double Polynomial1Func(const Double x, const Double a) const;
    Double Polynomial1ConvFunc(const Double x, const Double a);
};

#endif
