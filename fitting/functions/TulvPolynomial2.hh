// The single-term power a x^2. A background term of a sum; stateless.
#ifndef OPTRELL_TULVPOLYNOMIAL2_HH
#define OPTRELL_TULVPOLYNOMIAL2_HH

#include "fitting/functions/TulvFuncBase.hh"

// Supplies the quadratic term through the common function interface. It is linear in its one
// parameter, so the gradient is x^2 whatever a is, and appendGradient adds that same entry to a
// list the caller owns.
class TulvPolynomial2 : public TulvFuncBase {
public:
    TulvPolynomial2();
    TulvPolynomial2(const TulvPolynomial2& other);
    ~TulvPolynomial2() {}

    Double eval(const Double x, const std::vector<Double>& p) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;
    void appendGradient(const Double x, const std::vector<Double>& p, std::vector<Double>& out) override;
};

#endif
