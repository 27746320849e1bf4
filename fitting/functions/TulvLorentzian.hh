// Area-normalised Lorentzian: parameters h (area), c (centre), w (half width
// at half maximum). Stateless.
#ifndef OPTRELL_TULVLORENTZIAN_HH
#define OPTRELL_TULVLORENTZIAN_HH

#include "fitting/functions/TulvFuncBase.hh"

// Declares the Lorentzian with virtual overloads that take p as h, c, w and non-virtual ones that
// take the values separately. Both lead to closed formulas built on the shared constant NC, and
// the plain function value comes from the static kernel value(). No data members are added, so
// calls do not influence each other.
class TulvLorentzian : public TulvFuncBase {
public:
    static const Double NC;

    TulvLorentzian();
    TulvLorentzian(const TulvLorentzian& other);
    ~TulvLorentzian() {}

    Double eval(const Double x, const std::vector<Double>& p) override;
    // Accumulates into out instead of overwriting it, so the caller has to set the starting
    // values.
    void addValues(const std::vector<Double>& x, const std::vector<Double>& p, Double* out) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;
    void appendGradient(const Double x, const std::vector<Double>& p, std::vector<Double>& out) override;

    Double eval(const Double x, const Double h, const Double c, const Double w) const;
    Double der1st(const Double x, const Double h, const Double c, const Double w) const;
    Double der2nd(const Double x, const Double h, const Double c, const Double w) const;
    Double derW(const Double x, const Double h, const Double c, const Double w) const;
    Double denominator(const Double x, const Double c, const Double w, const Double power) const;

    // The peak height is h NC / w, not h: area 1 and w = 0.5 give 0.637 at the centre. A negative
    // w turns the curve upside down. No check is made for w = 0, which gives NaN at any x.
    static inline Double value(const Double x, const Double h, const Double c, const Double w) {
        const Double u = (x - c) / w;
        return h * NC / (w * (1.0 + u * u));
    }
};

#endif
