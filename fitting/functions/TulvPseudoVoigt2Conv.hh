// The pseudo-Voigt mixture of two widths folded with the resolution. Parameters h, c, wG, wL, eta.
#ifndef OPTRELL_TULVPSEUDOVOIGT2CONV_HH
#define OPTRELL_TULVPSEUDOVOIGT2CONV_HH

#include "fitting/functions/TulvFuncBase.hh"
#include "fitting/functions/TulvFuncConv.hh"
#include "fitting/functions/TulvGaussian.hh"
#include "fitting/functions/TulvLorentzian.hh"

// Joins the function base to the convolution base and mixes two profiles with separate widths. The
// unfolded PseudoVoigt2Func is const, while PseudoVoigt2ConvFunc prepares the resolution on the
// object and is not, so eval needs a mutable object too.
class TulvPseudoVoigt2Conv : public TulvFuncBase, public TulvFuncConv {
    // Used with lorentzian for the unfolded mixture alone; the folded path calls the profiles'
    // static functions.
    TulvGaussian gaussian;
    TulvLorentzian lorentzian;

public:
    TulvPseudoVoigt2Conv();
    TulvPseudoVoigt2Conv(const TulvPseudoVoigt2Conv& other);
    ~TulvPseudoVoigt2Conv() {}

    Double eval(const Double x, const std::vector<Double>& p) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;

    Double PseudoVoigt2Func(const Double x, const Double h, const Double c, const Double wG, const Double wL,
                            const Double eta) const;
    Double PseudoVoigt2ConvFunc(const Double x, const Double h, const Double c, const Double wG, const Double wL,
                                const Double eta);
};

#endif
