// A particle of a small-angle model: named quantities, each with a
// distribution. The plain particle holds no quantities; the kinds that can
// be built derive from it and own their distributions.
#ifndef OPTRELL_TULVMODELPARTICLE_HH
#define OPTRELL_TULVMODELPARTICLE_HH

#include "core/KoltaTypes.hh"
#include "fitting/models/TulvModel.hh"
#include "fitting/models/TulvModelDistribution.hh"

#include <mxml.h>

#include <string>
#include <utility>
#include <vector>

// Base for the particle kinds: a derived constructor fills quantities, and SetFuncParam later
// looks each one up by name. Copying is disabled because two copies would hold the same
// distribution pointers.
class TulvModelParticle {
public:
    enum ParticleType { NONE = 1, SPHERE = 100, SPHERE_LAYER = 101, ELLIPSOID_2 = 102, ELLIPSOID_3 = 103,
                        PARALLELEPIPED = 200, CYLINDER = 300, CYLINDER_ELLIPTICAL = 301, CYLINDER_HOLLOW = 302,
                        CYLINDER_THINROD = 303, CYLINDER_THINDISK = 304 };
    typedef void (TulvModelParticle::*MeanFormFactorFunc)(double q[3], Complex* out);

    explicit TulvModelParticle(TulvModel* model) : model(model) {}
    virtual ~TulvModelParticle() {}
    TulvModelParticle(const TulvModelParticle&) = delete;
    TulvModelParticle& operator=(const TulvModelParticle&) = delete;

    virtual void MeanFormFactor(double q[3], Complex* out);
    // Null tells the caller that no form factor member is offered.
    virtual MeanFormFactorFunc getMeanFormFactorFunc() { return nullptr; }

    void SetFuncParam(mxml_node_t* particle);
    // The base destructor does not free the distributions, so an owning subclass must call this
    // from its own, as the sphere does. Clearing the list makes a second call harmless.
    void deleteParams();

    UInt4 GetNumQuantities() const { return static_cast<UInt4>(quantities.size()); }
    std::string GetQuantityName(UInt4 i) const { return i < quantities.size() ? quantities[i].first : std::string(); }
    TulvModelDistribution* GetDistribution(UInt4 i) { return i < quantities.size() ? quantities[i].second : nullptr; }

protected:
    // Borrowed: this class does not delete it.
    TulvModel* model;
    std::vector<std::pair<std::string, TulvModelDistribution*> > quantities;
};

#endif
