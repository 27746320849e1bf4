// The height-normalised Gaussian folded with the resolution. Parameters h, c, w; a width of 0 is not refused.
#ifndef OPTRELL_TULVGAUSSIANCONV_HH
#define OPTRELL_TULVGAUSSIANCONV_HH

#include "fitting/functions/TulvFuncBase.hh"
#include "fitting/functions/TulvFuncConv.hh"

// Joins the model function interface of TulvFuncBase with the resolution arrays of TulvFuncConv,
// so each object folds with its own resolution. That resolution has to be supplied to the object
// that is evaluated. Callers use eval; GaussianFunc gives the shape before folding.
class TulvGaussianConv : public TulvFuncBase, public TulvFuncConv {
public:
    static const Double LOG2;

    TulvGaussianConv();
    TulvGaussianConv(const TulvGaussianConv& other);
    ~TulvGaussianConv() {}

    Double eval(const Double x, const std::vector<Double>& p) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;

    Double GaussianFunc(const Double x, const std::vector<Double>& p) const;
    // Not const, unlike GaussianFunc, because it passes the object itself to the preparation of
    // the resolution.
    Double GaussianConvFunc(const Double x, const std::vector<Double>& p);
    Double der1st(const Double x, const Double h, const Double c, const Double w);
    Double der2nd(const Double x, const Double h, const Double c, const Double w);
    Double derW(const Double x, const Double h, const Double c, const Double w);
};

#endif
