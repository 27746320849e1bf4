// A constant level a. A background term of a sum; stateless.
#ifndef OPTRELL_TULVCONSTANT_HH
#define OPTRELL_TULVCONSTANT_HH

#include "fitting/functions/TulvFuncBase.hh"

// Overrides the bulk calls addValues() and appendGradient() besides the required ones, so a sum
// adds the level to all points in one plain loop and gets its gradient entry without a temporary
// vector.
class TulvConstant : public TulvFuncBase {
public:
    TulvConstant();
    TulvConstant(const TulvConstant& other);
    ~TulvConstant() {}

    Double eval(const Double x, const std::vector<Double>& p) override;
    void addValues(const std::vector<Double>& x, const std::vector<Double>& p, Double* out) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;
    void appendGradient(const Double x, const std::vector<Double>& p, std::vector<Double>& out) override;
};

#endif
