// eta G(x; h, c, w) + (1 - eta) L(x; h, c, w): a height-h Gaussian mixed with
// an area-h Lorentzian of the same width. Parameters h, c, w, eta. Evaluated
// through its own Gaussian and Lorentzian members.
#ifndef OPTRELL_TULVPSEUDOVOIGT1_HH
#define OPTRELL_TULVPSEUDOVOIGT1_HH

#include "fitting/functions/TulvGaussian.hh"
#include "fitting/functions/TulvLorentzian.hh"

class TulvPseudoVoigt1 : public TulvFuncBase {
    TulvGaussian gaussian;
    TulvLorentzian lorentzian;

public:
    TulvPseudoVoigt1();
    TulvPseudoVoigt1(const TulvPseudoVoigt1& other);
    ~TulvPseudoVoigt1() {}

    Double eval(const Double x, const std::vector<Double>& p) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;

    Double eval(const Double x, const Double h, const Double c, const Double w, const Double eta) const;
    Double der1st(const Double x, const Double h, const Double c, const Double w, const Double eta) const;
    Double der2nd(const Double x, const Double h, const Double c, const Double w, const Double eta) const;
};

#endif
