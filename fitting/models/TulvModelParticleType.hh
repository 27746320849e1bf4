// The particle kinds of the small-angle model and the factory that builds
// the one kind available, the sphere.
#ifndef OPTRELL_TULVMODELPARTICLETYPE_HH
#define OPTRELL_TULVMODELPARTICLETYPE_HH

#include "fitting/models/TulvModel.hh"
#include "fitting/models/TulvModelParticleSphere.hh"

class TulvModelParticleType {
public:
    enum ParticleType { NONE = 0, SPHERE = 100, SPHERE_LAYER = 101, ELLIPSOID_2 = 102, ELLIPSOID_3 = 103,
                        PARALLELEPIPED = 200, CYLINDER = 300, CYLINDER_ELLIPTICAL = 301, CYLINDER_HOLLOW = 302,
                        CYLINDER_THINROD = 303, CYLINDER_THINDISK = 304 };

    // A new sphere (owned by the caller) for SPHERE, null for every other kind.
    TulvModelParticleSphere* CreateParticle(TulvModel* model, TulvModelParticleType::ParticleType type);
};

#endif
