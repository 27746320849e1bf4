// Self-scattering term of a sample of several atom kinds as a time-of-flight
// instrument at one scattering angle sees it: the expansion to first and
// second order in the inverse atomic mass, with coefficients from the
// temperature, the angle, the flight-path ratio L1/(L1 + L2), the detector
// efficiency 1 - exp(-p lambda) and a nine-coefficient incident spectrum.
//
// One object serves one TesVarn call; the models read the stored members.
#ifndef SELFTERM_SELFTERM_HH
#define SELFTERM_SELFTERM_HH

#include <vector>

class SelfTerm {
public:
    SelfTerm();
    ~SelfTerm();

    // lambda in angstrom, twoTheta in degrees, T in kelvin; one mass,
    // concentration and cross-section per kind, nine spectrum coefficients.
    // The term of every grid point, in grid order.
    std::vector<double> TesVarn(std::vector<double>& lambda, int numKinds, std::vector<double>& masses,
                                std::vector<double>& concentrations, std::vector<double>& crossSections,
                                double temperature, double twoTheta, double detectorParam, double L1, double L2,
                                std::vector<double>& coefficients);

    // Detector efficiency and its first- and second-order factors; the
    // vectors are cleared first.
    void Bigfd(std::vector<double>& efficiency, std::vector<double>& first, std::vector<double>& second);
    // Incident spectrum and its factors, appended.
    void Litlfd(std::vector<double>& spectrum, std::vector<double>& first, std::vector<double>& second);

private:
    int _numPoints;
    double _detectorParam;
    std::vector<double> _lambda;
    std::vector<double> _k;
    int _numKinds;
    std::vector<double> _masses;
    std::vector<double> _crossSections;
    std::vector<double> _concentrations;
    std::vector<double> _coefficients;
    double _temperature;
    double _twoTheta;
    double _L1;
    double _L2;
};

#endif
