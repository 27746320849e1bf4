// The area-normalised Lorentzian folded with the resolution. Parameters h, c, w; a width of 0 is not refused.
#ifndef OPTRELL_TULVLORENTZIANCONV_HH
#define OPTRELL_TULVLORENTZIANCONV_HH

#include "fitting/functions/TulvFuncBase.hh"
#include "fitting/functions/TulvFuncConv.hh"

// Combines the model function interface with a resolution of its own, so two objects can fold with
// different resolutions. eval gives the folded curve, and LorentzFunc the bare one for the same
// parameters.
class TulvLorentzianConv : public TulvFuncBase, public TulvFuncConv {
public:
    TulvLorentzianConv();
    TulvLorentzianConv(const TulvLorentzianConv& other);
    ~TulvLorentzianConv() {}

    Double eval(const Double x, const std::vector<Double>& p) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;

    Double LorentzFunc(const Double x, const std::vector<Double>& p) const;
    Double LorentzConvFunc(const Double x, const std::vector<Double>& p);
    // Needs no resolution to be set, as it generates a fixed one on each call.
    Double LorentzConvFuncTest(const Double x, const std::vector<Double>& p);
};

#endif
