// The pseudo-Voigt mixture of one width folded with the resolution. Parameters h, c, w, eta.
#ifndef OPTRELL_TULVPSEUDOVOIGT1CONV_HH
#define OPTRELL_TULVPSEUDOVOIGT1CONV_HH

#include "fitting/functions/TulvFuncBase.hh"
#include "fitting/functions/TulvFuncConv.hh"
#include "fitting/functions/TulvGaussian.hh"
#include "fitting/functions/TulvLorentzian.hh"

// Joins the function base to the convolution base and mixes two profiles under one width. The
// unfolded PseudoVoigt1Func is const, while PseudoVoigt1ConvFunc prepares the resolution on the
// object and is not, so eval needs a mutable object too.
class TulvPseudoVoigt1Conv : public TulvFuncBase, public TulvFuncConv {
    // Read by PseudoVoigt1Func alone, as is lorentzian; the folded path calls the profiles' static
    // functions.
    TulvGaussian gaussian;
    TulvLorentzian lorentzian;

public:
    TulvPseudoVoigt1Conv();
    TulvPseudoVoigt1Conv(const TulvPseudoVoigt1Conv& other);
    ~TulvPseudoVoigt1Conv() {}

    Double eval(const Double x, const std::vector<Double>& p) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;

    Double PseudoVoigt1Func(const Double x, const Double h, const Double c, const Double w, const Double eta) const;
    Double PseudoVoigt1ConvFunc(const Double x, const Double h, const Double c, const Double w, const Double eta);
};

#endif
