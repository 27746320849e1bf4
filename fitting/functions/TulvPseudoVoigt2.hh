// eta G(x; h, c, wG) + (1 - eta) L(x; h, c, wL): the pseudo-Voigt mixture
// with separate widths. Parameters h, c, wG, wL, eta.
#ifndef OPTRELL_TULVPSEUDOVOIGT2_HH
#define OPTRELL_TULVPSEUDOVOIGT2_HH

#include "fitting/functions/TulvGaussian.hh"
#include "fitting/functions/TulvLorentzian.hh"

// Holds one Gaussian and one Lorentzian and weights their results by eta. The overrides take p as
// h, c, wG, wL, eta, and the scalar overloads take the same values in the same order after x. The
// scalar forms are const and can be called without building a vector, but they do not go through
// the parameter count check.
class TulvPseudoVoigt2 : public TulvFuncBase {
    TulvGaussian gaussian;
    TulvLorentzian lorentzian;

public:
    TulvPseudoVoigt2();
    TulvPseudoVoigt2(const TulvPseudoVoigt2& other);
    ~TulvPseudoVoigt2() {}

    Double eval(const Double x, const std::vector<Double>& p) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;

    Double eval(const Double x, const Double h, const Double c, const Double wG, const Double wL,
                const Double eta) const;
    Double der1st(const Double x, const Double h, const Double c, const Double wG, const Double wL,
                  const Double eta) const;
    Double der2nd(const Double x, const Double h, const Double c, const Double wG, const Double wL,
                  const Double eta) const;
};

#endif
