/*
 * Builds particles by type code; a null model yields null even for SPHERE, so callers must check
 * the result.
 */
#include "fitting/models/TulvModelParticleType.hh"

TulvModelParticleSphere* TulvModelParticleType::CreateParticle(TulvModel* model,
                                                               TulvModelParticleType::ParticleType type) {
    if (type == SPHERE && model != nullptr) return new TulvModelParticleSphere(model);
    return nullptr;
}
