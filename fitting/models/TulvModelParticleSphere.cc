/*
 * Sets up a sphere's radius distribution and evaluates the squared sphere amplitude at x = qR.
 */
#include "fitting/models/TulvModelParticleSphere.hh"

#include <cmath>

TulvModelParticleSphere::TulvModelParticleSphere(TulvModel* m) : TulvModelParticle(m) {
    quantities.emplace_back("R", new TulvModelDistribution(m));
}

TulvModelParticleSphere::~TulvModelParticleSphere() { deleteParams(); }

void TulvModelParticleSphere::MeanFormFactor(double[3], Complex*) {}

double TulvModelParticleSphere::FF_Sphere_primitive(double x) {
    double F;
    // The closed form cancels catastrophically near 0; the series is exact there to rounding.
    if (std::fabs(x) < 1e-2) {
        const double x2 = x * x;
        // The next series term, x^6 / 15120, is about 6.6e-17 at x = 0.01, below double rounding.
        // At x = 0 this gives 1, where the closed form would be 0/0.
        F = 1.0 - x2 / 10.0 + x2 * x2 / 280.0;
    } else {
        F = 3.0 * (std::sin(x) - x * std::cos(x)) / (x * x * x);
    }
    return F * F;
}

Complex TulvModelParticleSphere::MeanFormFactor_primitive(double q, double R) {
    return Complex(FF_Sphere_primitive(q * R), 0.0);
}
