// Trapezoid of height h: rising on [t0, t1), plateau on [t1, t2), falling on
// [t2, t3), zero elsewhere. Vector parameters h, t0, t1, t2, t3; the scalar
// forms take (x, t0, t1, t2, t3, h), the height last.
#ifndef OPTRELL_TULVTRAPEZOID_HH
#define OPTRELL_TULVTRAPEZOID_HH

#include "fitting/functions/TulvFuncBase.hh"

class TulvTrapezoid : public TulvFuncBase {
public:
    TulvTrapezoid();
    TulvTrapezoid(const TulvTrapezoid& other);
    ~TulvTrapezoid() {}

    Double eval(const Double x, const std::vector<Double>& p) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;

    Double eval(const Double x, const Double t0, const Double t1, const Double t2, const Double t3,
                const Double h) const;
    Double der1st(const Double x, const Double t0, const Double t1, const Double t2, const Double t3,
                  const Double h) const;
    Double der2nd(const Double x, const Double t0, const Double t1, const Double t2, const Double t3,
                  const Double h) const;
    Double derH(const Double x, const Double t0, const Double t1, const Double t2, const Double t3,
                const Double h) const;
    Double derT0(const Double x, const Double t0, const Double t1, const Double t2, const Double t3,
                 const Double h) const;
    Double derT1(const Double x, const Double t0, const Double t1, const Double t2, const Double t3,
                 const Double h) const;
    Double derT2(const Double x, const Double t0, const Double t1, const Double t2, const Double t3,
                 const Double h) const;
    Double derT3(const Double x, const Double t0, const Double t1, const Double t2, const Double t3,
                 const Double h) const;
};

#endif
