// The single-term power a x. A background term of a sum; stateless.
#ifndef OPTRELL_TULVPOLYNOMIAL1_HH
#define OPTRELL_TULVPOLYNOMIAL1_HH

#include "fitting/functions/TulvFuncBase.hh"

// Declares the one-parameter linear term, which has no constant part and so passes through zero at
// x = 0. It adds no data members; everything comes from x and p.
class TulvPolynomial1 : public TulvFuncBase {
public:
    TulvPolynomial1();
    TulvPolynomial1(const TulvPolynomial1& other);
    ~TulvPolynomial1() {}

    Double eval(const Double x, const std::vector<Double>& p) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;
    // Adds exactly one entry to out, matching the single parameter.
    void appendGradient(const Double x, const std::vector<Double>& p, std::vector<Double>& out) override;
};

#endif
