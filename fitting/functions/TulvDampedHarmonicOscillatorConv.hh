// The damped harmonic oscillator folded with the resolution. Parameters h, w0, g (underdamped only).
#ifndef OPTRELL_TULVDAMPEDHARMONICOSCILLATORCONV_HH
#define OPTRELL_TULVDAMPEDHARMONICOSCILLATORCONV_HH

#include "fitting/functions/TulvFuncBase.hh"
#include "fitting/functions/TulvFuncConv.hh"

// Joins the model interface of TulvFuncBase to the resolution support of TulvFuncConv. eval()
// passes its three vector entries to DampedHarmonicOscillatorConvFunc(), which folds the curve,
// while DampedHarmonicOscillatorFunc() gives the bare curve and touches no resolution. Folding is
// not const because the resolution is prepared in the object itself.
class TulvDampedHarmonicOscillatorConv : public TulvFuncBase, public TulvFuncConv {
public:
    static const Double N;

    TulvDampedHarmonicOscillatorConv();
    TulvDampedHarmonicOscillatorConv(const TulvDampedHarmonicOscillatorConv& other);
    ~TulvDampedHarmonicOscillatorConv() {}

    Double eval(const Double x, const std::vector<Double>& p) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;

    Double DampedHarmonicOscillatorFunc(const Double x, const Double h, const Double w0, const Double g) const;
    Double DampedHarmonicOscillatorConvFunc(const Double x, const Double h, const Double w0, const Double g);
};

#endif
