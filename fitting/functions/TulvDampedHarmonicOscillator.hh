// Damped harmonic oscillator N h g s x / ((w0^2 - x^2)^2 + 4 g^2 x^2),
// s = sqrt(w0^2 - g^2): odd in x, underdamped only. Parameters h, w0, g.
#ifndef OPTRELL_TULVDAMPEDHARMONICOSCILLATOR_HH
#define OPTRELL_TULVDAMPEDHARMONICOSCILLATOR_HH

#include "fitting/functions/TulvFuncBase.hh"

#include <cmath>

// Offers the oscillator in two forms: the vector overrides serve callers that hold a TulvFuncBase
// pointer, and the scalar overloads take h, w0 and g directly and test |w0| > |g| themselves.
// value() is the kernel shared with the folded version; it takes the norm as an argument so that
// each class can pass its own N.
class TulvDampedHarmonicOscillator : public TulvFuncBase {
public:
    static const Double N;

    TulvDampedHarmonicOscillator();
    TulvDampedHarmonicOscillator(const TulvDampedHarmonicOscillator& other);
    ~TulvDampedHarmonicOscillator() {}

    Double eval(const Double x, const std::vector<Double>& p) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;

    Double eval(const Double x, const Double h, const Double w0, const Double g) const;
    Double der1st(const Double x, const Double h, const Double w0, const Double g) const;
    Double der2nd(const Double x, const Double h, const Double w0, const Double g) const;
    Double derW0(const Double x, const Double h, const Double w0, const Double g) const;
    Double derG(const Double x, const Double h, const Double w0, const Double g) const;

    // Unchecked kernel.
    static inline Double value(const Double x, const Double h, const Double w0, const Double g,
                               const Double norm) {
        // Needs |w0| > |g| from the caller: w0 = 3 with g = 5 would take the root of -16 and
        // return NaN.
        const Double s = std::sqrt(w0 * w0 - g * g);
        const Double e = w0 * w0 - x * x;
        return norm * h * g * s * x / (e * e + 4.0 * g * g * x * x);
    }
};

#endif
