// a exp(b x). Parameters a, b; stateless.
#ifndef OPTRELL_TULVEXPONENTIAL_HH
#define OPTRELL_TULVEXPONENTIAL_HH

#include "fitting/functions/TulvFuncBase.hh"

// Overrides appendGradient(), on which gradient() rests, while addValues() stays with the base and
// calls eval() for each point. One object can serve several components of a sum, each with its own
// a and b.
class TulvExponential : public TulvFuncBase {
public:
    TulvExponential();
    TulvExponential(const TulvExponential& other);
    ~TulvExponential() {}

    Double eval(const Double x, const std::vector<Double>& p) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;
    void appendGradient(const Double x, const std::vector<Double>& p, std::vector<Double>& out) override;
};

#endif
