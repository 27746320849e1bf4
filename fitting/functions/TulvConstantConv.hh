// The constant level a, which a resolution leaves unchanged: holds no resolution.
#ifndef OPTRELL_TULVCONSTANTCONV_HH
#define OPTRELL_TULVCONSTANTCONV_HH

#include "fitting/functions/TulvFuncBase.hh"

class TulvConstantConv : public TulvFuncBase {
public:
    TulvConstantConv();
    TulvConstantConv(const TulvConstantConv& other);
    ~TulvConstantConv() {}

    Double eval(const Double x, const std::vector<Double>& p) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;

};

#endif
