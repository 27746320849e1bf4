// A sphere: one quantity "R", the radius, whose distribution it owns.
#ifndef OPTRELL_TULVMODELPARTICLESPHERE_HH
#define OPTRELL_TULVMODELPARTICLESPHERE_HH

#include "fitting/models/TulvModelParticle.hh"

class TulvModelParticleSphere : public TulvModelParticle {
public:
    explicit TulvModelParticleSphere(TulvModel* model);
    ~TulvModelParticleSphere() override;

    // The orientation-averaged intensity is not built: out stays untouched
    // and no member function is offered.
    void MeanFormFactor(double q[3], Complex* out) override;
    MeanFormFactorFunc getMeanFormFactorFunc() override { return nullptr; }

    // F(x)^2 with F(x) = 3 (sin x - x cos x) / x^3.
    static double FF_Sphere_primitive(double x);
    static Complex MeanFormFactor_primitive(double q, double R);
};

#endif
