// Area-normalised Pearson-type peak h N(m) / (w (1 + u^2)^m), u = (x - c)/w;
// m = 1 is the Lorentzian. Parameters h, c, w, m. Stateless.
#ifndef OPTRELL_TULVAUGMENTEDLORENTZIAN_HH
#define OPTRELL_TULVAUGMENTEDLORENTZIAN_HH

#include "fitting/functions/TulvFuncBase.hh"

// Offers the model at three levels of checking: the vector overrides test the parameter count and
// the width, the overloads with separate parameters test the width alone, and the static kernels
// test nothing, so a caller of those must rule out w = 0.
class TulvAugmentedLorentzian : public TulvFuncBase {
public:
    TulvAugmentedLorentzian();
    TulvAugmentedLorentzian(const TulvAugmentedLorentzian& other);
    ~TulvAugmentedLorentzian() {}

    Double eval(const Double x, const std::vector<Double>& p) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    // One partial per parameter, in the order h, c, w, m.
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;

    Double N(const Double m) const;
    Double eval(const Double x, const Double h, const Double c, const Double w, const Double m) const;
    Double der1st(const Double x, const Double h, const Double c, const Double w, const Double m) const;
    Double der2nd(const Double x, const Double h, const Double c, const Double w, const Double m) const;
    // Partial derivative by w, at fixed x, h, c and m.
    Double derW(const Double x, const Double h, const Double c, const Double w, const Double m) const;
    // Partial derivative by m, the fourth parameter.
    Double derP(const Double x, const Double h, const Double c, const Double w, const Double m) const;

    // Unchecked kernels.
    static Double value(const Double x, const Double h, const Double c, const Double w, const Double m);
    // First derivative in x, not in a parameter.
    static Double slope(const Double x, const Double h, const Double c, const Double w, const Double m);
    static Double curvature(const Double x, const Double h, const Double c, const Double w, const Double m);
};

#endif
