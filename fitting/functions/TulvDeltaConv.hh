// The resolution itself, shifted to x0 and scaled to area a (a convolved delta function). Parameters a, x0.
#ifndef OPTRELL_TULVDELTACONV_HH
#define OPTRELL_TULVDELTACONV_HH

#include "fitting/functions/TulvFuncBase.hh"
#include "fitting/functions/TulvFuncConv.hh"

// Holds no formula for a shape: eval() goes to TulvDeltaConvFunc(), which takes the shape from the
// resolution table in the object and may load it on the way, so neither is const. DeltaFunc() is
// the unfolded counterpart, nonzero only where x equals x0, and needs no table.
class TulvDeltaConv : public TulvFuncBase, public TulvFuncConv {
public:
    TulvDeltaConv();
    TulvDeltaConv(const TulvDeltaConv& other);
    ~TulvDeltaConv() {}

    Double eval(const Double x, const std::vector<Double>& p) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;

    Double DeltaFunc(const Double x, const std::vector<Double>& p) const;
    Double TulvDeltaConvFunc(const Double x, const std::vector<Double>& p);
    Double der1st(const Double x, const Double a, const Double b, const Double c);
    Double der2nd(const Double x, const Double a, const Double b, const Double c);
    Double derW(const Double x, const Double a, const Double b, const Double c);
};

#endif
