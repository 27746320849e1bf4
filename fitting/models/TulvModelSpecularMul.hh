// One polarisation channel of a shared specular model as a model function,
// so that the channels measured on one sample are fitted as several data
// sets of one model. Remembers the channel values computed for the last
// parameter vector, one row per abscissa. The model is borrowed and must
// outlive the function.
#ifndef OPTRELL_TULVMODELSPECULARMUL_HH
#define OPTRELL_TULVMODELSPECULARMUL_HH

#include "core/KoltaTypes.hh"
#include "fitting/functions/TulvFuncBase.hh"
#include "fitting/models/TulvModelSpecular.hh"

#include <vector>

class TulvModelSpecularMul : public TulvFuncBase {
public:
    enum mode { UnPol2UnPol = 0, UpPol2UpPol = 1, UpPol2DownPol = 2, UpPol2UnPol = 3,
                DownPol2DownPol = 4, DownPol2UpPol = 5, DownPol2UnPol = 6 };

    TulvModelSpecularMul(TulvModelSpecular* model, TulvModelSpecularMul::mode m);
    virtual ~TulvModelSpecularMul() {}

    // Without layers in the model: 0, and nothing is stored.
    Double eval(const Double x, const std::vector<Double>& p) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;

    // Number of abscissae in the cache (the rows computed for the current vector).
    UInt4 GetCacheSize() const { return static_cast<UInt4>(xSave.size()); }

private:
    TulvModelSpecular* model;
    mode channel;
    std::vector<Double> pSave;
    std::vector<Double> xSave;
    std::vector<std::vector<Double> > rSave;
};

#endif
