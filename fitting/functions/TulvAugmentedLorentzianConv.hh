// The augmented Lorentzian folded with the resolution. Parameters h, c, w, m.
#ifndef OPTRELL_TULVAUGMENTEDLORENTZIANCONV_HH
#define OPTRELL_TULVAUGMENTEDLORENTZIANCONV_HH

#include "fitting/functions/TulvFuncBase.hh"
#include "fitting/functions/TulvFuncConv.hh"

// Makes the folded augmented Lorentzian usable wherever a TulvFuncBase is taken, with TulvFuncConv
// as second base. The overrides take the parameters as one vector, while AugmentedLorentzianFunc()
// and AugmentedLorentzianConvFunc() take h, c, w and m one by one. The folded form is not const,
// unlike the plain one, so it needs an object that may be modified.
class TulvAugmentedLorentzianConv : public TulvFuncBase, public TulvFuncConv {
public:
    TulvAugmentedLorentzianConv();
    TulvAugmentedLorentzianConv(const TulvAugmentedLorentzianConv& other);
    ~TulvAugmentedLorentzianConv() {}

    Double eval(const Double x, const std::vector<Double>& p) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;

    Double N(const Double m) const;
    Double AugmentedLorentzianFunc(const Double x, const Double h, const Double c, const Double w,
                                   const Double m) const;
    Double AugmentedLorentzianConvFunc(const Double x, const Double h, const Double c, const Double w,
                                       const Double m);
};

#endif
