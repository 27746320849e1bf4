/*
 * Loads a particle's named quantities from matching XML elements and frees their distributions;
 * the plain particle's form factor is zero.
 */
#include "fitting/models/TulvModelParticle.hh"

#include "fitting/models/OptrellMxml.hh"

#include <cstdio>

// Writes two values, so out needs room for both.
void TulvModelParticle::MeanFormFactor(double[3], Complex* out) {
    if (out == nullptr) return;
    out[0] = Complex(0.0, 0.0);
    out[1] = Complex(0.0, 0.0);
}

void TulvModelParticle::SetFuncParam(mxml_node_t* particle) {
    for (auto& q : quantities) {
        mxml_node_t* e = OptrellMxml::FindElement(particle, particle, q.first.c_str());
        if (e == nullptr) {
            std::printf("Values [%s] is undefined\n", q.first.c_str());
            std::fflush(stdout);
            // A missing element is reported and skipped, leaving that distribution as it was.
            continue;
        }
        if (q.second) q.second->SetAttr(e);
    }
}

void TulvModelParticle::deleteParams() {
    for (auto& q : quantities) delete q.second;
    quantities.clear();
}
