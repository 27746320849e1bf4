// Triangle of height h rising on [t0, t1) and falling on [t1, t2), zero
// elsewhere; corners take the mean of the one-sided slopes. Parameters h, t0,
// t1, t2 (strictly increasing boundaries).
#ifndef OPTRELL_TULVTRIANGLE_HH
#define OPTRELL_TULVTRIANGLE_HH

#include "fitting/functions/TulvFuncBase.hh"

class TulvTriangle : public TulvFuncBase {
public:
    TulvTriangle();
    TulvTriangle(const TulvTriangle& other);
    ~TulvTriangle() {}

    Double eval(const Double x, const std::vector<Double>& p) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;

    Double eval(const Double x, const Double h, const Double t0, const Double t1, const Double t2) const;
    Double der1st(const Double x, const Double h, const Double t0, const Double t1, const Double t2) const;
    Double der2nd(const Double x, const Double h, const Double t0, const Double t1, const Double t2) const;
    Double derH(const Double x, const Double h, const Double t0, const Double t1, const Double t2) const;
    Double derT0(const Double x, const Double h, const Double t0, const Double t1, const Double t2) const;
    Double derT1(const Double x, const Double h, const Double t0, const Double t1, const Double t2) const;
    Double derT2(const Double x, const Double h, const Double t0, const Double t1, const Double t2) const;
};

#endif
