// Smoothed step h erf(A (x - c)/w) from -h to +h, A = sqrt(ln 2), so that its
// x-derivative is a Gaussian of half width w. Parameters h, c, w. Owns the
// Gaussian its derivatives are formed from.
#ifndef OPTRELL_TULVERRORFUNCTION_HH
#define OPTRELL_TULVERRORFUNCTION_HH

#include "fitting/functions/TulvGaussian.hh"

class TulvErrorFunction : public TulvFuncBase {
    TulvGaussian* gaussian;

public:
    static const Double A;
    static const Double N;

    TulvErrorFunction();
    TulvErrorFunction(const TulvErrorFunction& other);
    TulvErrorFunction& operator=(const TulvErrorFunction&) = delete;
    ~TulvErrorFunction();

    Double eval(const Double x, const std::vector<Double>& p) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;

    Double eval(const Double x, const Double h, const Double c, const Double w) const;
    Double der1st(const Double x, const Double h, const Double c, const Double w) const;
    Double der2nd(const Double x, const Double h, const Double c, const Double w) const;
    Double derH(const Double x, const Double h, const Double c, const Double w) const;
    Double derC(const Double x, const Double h, const Double c, const Double w) const;
    Double derW(const Double x, const Double h, const Double c, const Double w) const;
};

#endif
