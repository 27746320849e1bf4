// The input file of the self-scattering-term program: the wavelength grid,
// the atom kinds, temperature, angle, detector parameter, flight paths and
// the nine spectrum coefficients, in that order. The lines before the
// coefficients may carry anything after their values up to the line end.
#ifndef SELFTERM_TESVARNINPUT_HH
#define SELFTERM_TESVARNINPUT_HH

#include <istream>
#include <vector>

struct TesvarnInput {
    std::vector<double> lambda;
    int numKinds = 0;
    std::vector<double> masses;
    std::vector<double> concentrations;
    std::vector<double> crossSections;
    double temperature = 0.0;
    double twoTheta = 0.0;
    double detectorParam = 0.0;
    double L1 = 0.0;
    double L2 = 0.0;
    std::vector<double> coefficients;
};

// Grids above this many points are refused (they would only exhaust memory).
static const long long TESVARN_MAX_POINTS = 10000000;

// False when the input ends early, holds a value that cannot be read (a
// count with a fraction or other characters glued to it included), or
// asks for more than TESVARN_MAX_POINTS points; *out is then unspecified.
bool ReadTesvarnInput(std::istream& in, TesvarnInput* out);

#endif
