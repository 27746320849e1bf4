// Detector efficiency of the backscattering instrument.
#ifndef KWO_STANDIN_TULVDETECTORMANAGERKWO_HH
#define KWO_STANDIN_TULVDETECTORMANAGERKWO_HH

#include "core/ElementContainer.hh"
#include "facility/efficiency/TulvScatAbsoBodyManagerYXA.hh"
#include "KWOStandinSupport.hh"

#include <Python.h>

#include <string>
#include <vector>

// Puts detector-efficiency queries, table making and intensity correction on top of the scattering
// and absorption body manager. The two thresholds are the only state the class adds; the setters
// store what they are given without a range check. Single values come back as results, while
// GetSigmas and the table makers deliver through the caller's pointers or container.
class TulvDetectorManagerKWO : public TulvScatAbsoBodyManagerYXA {
public:
    TulvDetectorManagerKWO();
    TulvDetectorManagerKWO(std::string path);
    ~TulvDetectorManagerKWO();

    // Convergence thresholds of the numerical integration.
    void SetIntegThresholdValue(Double v) { _IntegThresholdValue = v; }
    void SetIntegThresholdRatio(Double v) { _IntegThresholdRatio = v; }
    Double GetIntegThresholdValue() { return _IntegThresholdValue; }
    Double GetIntegThresholdRatio() { return _IntegThresholdRatio; }

    Double GetSigmaDA(Double energy);
    Double GetSigmaWA(Double energy);
    Double GetSigmaWS(Double energy);
    // All three targets are plain Double pointers, so a swapped pair compiles without complaint;
    // the order is DA, WA, WS, as in the single queries above.
    void GetSigmas(Double energy, Double* DA, Double* WA, Double* WS);
    Double GetEfficiency(Double energy, Double theta);
    Double GetEfficiencyTable(Double a, Double b);
    Double CalcEfficiencyDetector(Double a, Double b, Double c, Double d);
    Double CalcCoefEfficiencyDetector(UInt4 n, Double a, Double b, Double c, Double d, Double e);
    Double GetCorrectEff2(Double a, Double b, Double c, Double d, Double e, Double f, Double g, Double h);
    Double GetCorrectEff4(Double a, Double b, Double c, Double d, Double e, Double f, Double g, Double h);
    Double GetCorrectThetaEff2(Double a, Double b, Double c, Double d, Double e, Double f, Double g, Double h);
    Double GetCorrectThetaEff4(Double a, Double b, Double c, Double d, Double e, Double f, Double g, Double h);
    void MakeTable(Double minEnergy, Double maxEnergy, UInt4 divisions, Double theta, ElementContainer& out);
    // Has the same parameter types as MakeTable with the roles reversed: here the angle runs over
    // a range and the energy is fixed.
    void MakeTableTheta(Double minTheta, Double maxTheta, UInt4 divisions, Double energy, ElementContainer& out);
    // Both vectors are taken by value, so the caller's own vectors stay as they are and the
    // outcome is in the returned one.
    std::vector<Double> GetCorrectIntensity(std::vector<Double> energies, std::vector<Double> intensities,
                                            Double theta);
    PyObject* GetCorrectIntensityFromPython(PyObject* energies, PyObject* intensities, Double theta);

private:
    Double _IntegThresholdValue;
    Double _IntegThresholdRatio;
};

#endif
