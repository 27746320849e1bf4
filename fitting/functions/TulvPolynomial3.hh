// The single-term power a x^3. A background term of a sum; stateless.
#ifndef OPTRELL_TULVPOLYNOMIAL3_HH
#define OPTRELL_TULVPOLYNOMIAL3_HH

#include "fitting/functions/TulvFuncBase.hh"

// Supplies the cubic term through the common function interface. It is linear in its one
// parameter, so the gradient is x^3 whatever a is, and appendGradient adds that same entry to a
// list the caller owns.
class TulvPolynomial3 : public TulvFuncBase {
public:
    TulvPolynomial3();
    TulvPolynomial3(const TulvPolynomial3& other);
    ~TulvPolynomial3() {}

    Double eval(const Double x, const std::vector<Double>& p) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;
    void appendGradient(const Double x, const std::vector<Double>& p, std::vector<Double>& out) override;
};

#endif
