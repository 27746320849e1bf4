/*
 * Computes the self-scattering term for each wavelength of a grid, summed over the atom kinds.
 * TesVarn copies its arguments into members, derives the wavenumbers, and then calls Bigfd for the
 * detector factors and Litlfd for the spectrum factors. Both read those members, so calling them
 * directly makes sense only after TesVarn. The factor vectors share the grid's index, and the
 * final loop combines them point by point.
 */
#include "selfterm/SelfTerm.hh"

#include <cmath>

namespace {
const double kPi = 3.14159265358979323846;
}

SelfTerm::SelfTerm()
    : _numPoints(0), _detectorParam(0.0), _numKinds(0), _temperature(0.0), _twoTheta(0.0), _L1(0.0), _L2(0.0) {}

SelfTerm::~SelfTerm() {}

void SelfTerm::Bigfd(std::vector<double>& efficiency, std::vector<double>& first, std::vector<double>& second) {
    efficiency.clear();
    first.clear();
    second.clear();
    for (int i = 0; i < _numPoints; ++i) {
        // With k = 2 pi / lambda this is p times lambda: p = 0.7 at lambda 1 gives a = 0.7 and an
        // efficiency of about 0.503. The two factors below are k and k squared times the first and
        // second derivative by k, divided by the efficiency. At a = 0 they become 0/0.
        const double a = 2.0 * kPi * _detectorParam / _k[static_cast<size_t>(i)];
        const double b = std::exp(-a);
        efficiency.push_back(1.0 - b);
        first.push_back(-a * b / (1.0 - b));
        second.push_back((2.0 - a) * a * b / (1.0 - b));
    }
}

void SelfTerm::Litlfd(std::vector<double>& spectrum, std::vector<double>& first, std::vector<double>& second) {
    const std::vector<double>& c = _coefficients;
    for (int i = 0; i < _numPoints; ++i) {
        const double l = _lambda[static_cast<size_t>(i)];
        const double y = c[3] * c[3] / (l * l);
        const double M = y * y * std::exp(-y) / l;
        // M1 and M2 are lambda M' and lambda squared M'', written through y, which itself falls as
        // 1 / lambda squared.
        const double M1 = (2.0 * y - 5.0) * M;
        const double M2 = (30.0 - 26.0 * y + 4.0 * y * y) * M;
        const double u = (l - c[5]) / c[6];
        // The cap keeps X finite where the exponential would overflow; P is then negligible beside
        // M.
        const double X = u > 80.0 ? 1e30 : std::exp(u);
        // At or below the threshold c[7] and c[8] aren't used, so c[8] may be zero there. Above
        // it, the second factor of D climbs from about 1 to 1 + c[4] as lambda passes c[7].
        const double Z = c[4] > 0.001 ? std::exp((c[7] - l) / c[8]) : 0.0;
        const double D = (1.0 / (1.0 + X)) * (1.0 + c[4] / (1.0 + Z));
        const double g = 2.0 * c[1] + 1.0;
        const double P = D / std::pow(l, g);
        const double w = (l / c[6]) / (1.0 + 1.0 / X);
        const double P1 = (w - g) * P;
        const double t = l * l / (c[6] * c[6] * X * (1.0 + 1.0 / X) * (1.0 + 1.0 / X));
        const double P2 = ((w + g) * (w + g) + g - t) * P;
        const double phi = c[2] * M + c[0] * P;
        spectrum.push_back(phi);
        first.push_back((c[2] * M1 + c[0] * P1) / phi);
        second.push_back((c[2] * M2 + c[0] * P2) / phi);
    }
}

std::vector<double> SelfTerm::TesVarn(std::vector<double>& lambda, int numKinds, std::vector<double>& masses,
                                      std::vector<double>& concentrations, std::vector<double>& crossSections,
                                      double temperature, double twoTheta, double detectorParam, double L1, double L2,
                                      std::vector<double>& coefficients) {
    _lambda = lambda;
    _numPoints = static_cast<int>(lambda.size());
    _numKinds = numKinds;
    _masses = masses;
    _concentrations = concentrations;
    _crossSections = crossSections;
    _temperature = temperature;
    _twoTheta = twoTheta;
    _detectorParam = detectorParam;
    _L1 = L1;
    _L2 = L2;
    _coefficients = coefficients;
    // Values are appended and later read by grid index, so the two match on an object whose _k is
    // still empty.
    for (int i = 0; i < _numPoints; ++i) _k.push_back(2.0 * kPi / _lambda[static_cast<size_t>(i)]);

    std::vector<double> eff, E1, E2, phi, F1, F2;
    Bigfd(eff, E1, E2);
    Litlfd(phi, F1, F2);

    // At R = 1 each term with F1 or F2 vanishes, and the spectrum no longer matters.
    const double R = L1 / (L1 + L2);
    // Degrees to the sine of half the angle: 90 gives s2 = 0.5.
    const double s = std::sin(kPi * twoTheta / 360.0);
    const double s2 = s * s;
    const double s4 = s2 * s2;
    std::vector<double> out;
    out.reserve(static_cast<size_t>(_numPoints));
    for (int i = 0; i < _numPoints; ++i) {
        const size_t j = static_cast<size_t>(i);
        const double l = _lambda[j];
        const double K = 0.0010534026 * temperature * l * l;
        const double f1 =
            2.0 * s2 * ((R - 1.0) * F1[j] - R * E1[j] + R - 3.0) + K / 2.0 +
            K * s2 *
                ((8.0 * R - 9.0) * (R - 1.0) * F1[j] + 3.0 * R * (3.0 - 2.0 * R) * E1[j] +
                 2.0 * R * (1.0 - R) * F1[j] * E1[j] + (1.0 - R) * (1.0 - R) * F2[j] + R * R * E2[j] +
                 3.0 * (4.0 * R - 5.0) * (R - 1.0));
        const double f2 = 2.0 * s2 + 2.0 * s4 *
                                         (2.0 * R * R - 7.0 * R + 8.0 + (4.0 * R - 7.0) * (R - 1.0) * F1[j] +
                                          R * (7.0 - 2.0 * R) * E1[j] + 2.0 * R * (1.0 - R) * E1[j] * F1[j] +
                                          (1.0 - R) * (1.0 - R) * F2[j] + R * R * E2[j]);
        double term = 0.0;
        // The brackets f1 and f2 don't depend on the kind. Masses must be nonzero, and the three
        // lists need at least numKinds entries; zero kinds leave the term at 0.
        for (int n = 0; n < numKinds; ++n) {
            const size_t m = static_cast<size_t>(n);
            term += (concentrations[m] * crossSections[m] / (4.0 * kPi) / masses[m]) * (f1 + f2 / masses[m]);
        }
        out.push_back(term);
    }
    return out;
}
