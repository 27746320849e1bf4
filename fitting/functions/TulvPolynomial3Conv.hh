// The power a x^3 folded with the resolution. Parameter a.
#ifndef OPTRELL_TULVPOLYNOMIAL3CONV_HH
#define OPTRELL_TULVPOLYNOMIAL3CONV_HH

#include "fitting/functions/TulvFuncBase.hh"
#include "fitting/functions/TulvFuncConv.hh"

// Joins the function base to the convolution base, so eval takes the usual parameter vector while
// the folding works on the object itself. Polynomial3Func gives the bare power and is const;
// Polynomial3ConvFunc prepares the resolution first and is not.
class TulvPolynomial3Conv : public TulvFuncBase, public TulvFuncConv {
public:
    TulvPolynomial3Conv();
    TulvPolynomial3Conv(const TulvPolynomial3Conv& other);
    ~TulvPolynomial3Conv() {}

    Double eval(const Double x, const std::vector<Double>& p) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;

    Double Polynomial3Func(const Double x, const Double a) const;
    Double Polynomial3ConvFunc(const Double x, const Double a);
};

#endif
