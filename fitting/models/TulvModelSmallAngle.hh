// Small-angle structure model: particles with size distributions read from
// the small-angle XML file. It stands where a model function is expected,
// but computes no intensity yet: eval sets the parameters and gives 0. The
// model owns its particles.
#ifndef OPTRELL_TULVMODELSMALLANGLE_HH
#define OPTRELL_TULVMODELSMALLANGLE_HH

#include "core/KoltaTypes.hh"
#include "fitting/functions/TulvFuncBase.hh"
#include "fitting/models/TulvModel.hh"
#include "fitting/models/TulvModelParticle.hh"
#include "fitting/models/TulvModelParticleType.hh"

#include <vector>

class TulvModelSmallAngle : public TulvModel, public TulvFuncBase, public TulvModelParticleType {
public:
    enum FunctionType { USE_PARTICLE = 0, POWER_LAW = 1, DEBYE_CHAIN = 2, GAUSSIAN_COIL = 3, GIUNIER_LAW = 4 };
    enum InterparticleType { NONE = 0, TWO_BODY = 1, LATTICE = 2 };

    TulvModelSmallAngle();
    virtual ~TulvModelSmallAngle();

    Double eval(const Double x, const std::vector<Double>& p) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;

    void SetFuncParam(const char* path);
    // Writing a small-angle file is not offered: nothing is written.
    void GetFuncParam(const char* path);
    void SetFitParam(const Double* values);
    std::vector<Double> GetParamVals() { return std::vector<Double>(); }
    std::vector<Double> GetUpperVals() { return std::vector<Double>(); }
    std::vector<Double> GetLowerVals() { return std::vector<Double>(); }

    UInt4 GetNumParticles() const { return static_cast<UInt4>(particles.size()); }
    // Null for an entry whose kind cannot be built.
    TulvModelParticle* GetParticle(UInt4 i) { return i < particles.size() ? particles[i] : nullptr; }
    Int4 GetFunctionType() const { return functionType; }
    Int4 GetInterparticleType() const { return interparticleType; }

private:
    void deleteParticles();

    TulvModelParam* scaleParam;
    TulvModelParam* backgroundParam;
    std::vector<TulvModelParticle*> particles;
    Int4 functionType;
    Int4 interparticleType;
};

#endif
