// The power a x^2 folded with the resolution. Parameter a.
#ifndef OPTRELL_TULVPOLYNOMIAL2CONV_HH
#define OPTRELL_TULVPOLYNOMIAL2CONV_HH

#include "fitting/functions/TulvFuncBase.hh"
#include "fitting/functions/TulvFuncConv.hh"

// Joins the function base to the convolution base, so eval takes the usual parameter vector while
// the folding works on the object itself. Polynomial2Func gives the bare power and is const;
// Polynomial2ConvFunc prepares the resolution first and is not.
class TulvPolynomial2Conv : public TulvFuncBase, public TulvFuncConv {
public:
    TulvPolynomial2Conv();
    TulvPolynomial2Conv(const TulvPolynomial2Conv& other);
    ~TulvPolynomial2Conv() {}

    Double eval(const Double x, const std::vector<Double>& p) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;

    Double Polynomial2Func(const Double x, const Double a) const;
    Double Polynomial2ConvFunc(const Double x, const Double a);
};

#endif
