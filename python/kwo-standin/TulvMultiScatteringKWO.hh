// Multiple-scattering factors of slab, cylinder and column samples.
#ifndef KWO_STANDIN_TULVMULTISCATTERINGKWO_HH
#define KWO_STANDIN_TULVMULTISCATTERINGKWO_HH

#include "facility/efficiency/TulvScatAbsoBodyManagerYXA.hh"
#include "KWOStandinSupport.hh"

#include <string>

// Offers multiple-scattering terms in parallel families for slab, cylinder and column, plus the
// single, double and higher-order fractions, on top of the scattering and absorption body manager.
// The integration thresholds are stored unchecked and belong to each object;
// TulvDetectorManagerKWO has accessors of the same names but separate values, so setting one does
// not reach the other.
class TulvMultiScatteringKWO : public TulvScatAbsoBodyManagerYXA {
public:
    TulvMultiScatteringKWO();
    TulvMultiScatteringKWO(std::string path);
    ~TulvMultiScatteringKWO();

    // Convergence thresholds of the multiple-scattering integrals.
    void SetIntegThresholdValue(Double v) { _IntegThresholdValue = v; }
    void SetIntegThresholdRatio(Double v) { _IntegThresholdRatio = v; }
    Double GetIntegThresholdValue() { return _IntegThresholdValue; }
    Double GetIntegThresholdRatio() { return _IntegThresholdRatio; }

    Double GetDeltaForSlab(Double a, Double b);
    // The slab is the one shape with two forms, here and in GetEffectMultiScatSlab. The argument
    // count alone picks between them; neither is a default-argument version of the other.
    Double GetDeltaForSlab(Double a, Double b, Double c);
    Double GetDeltaForCylinder(Double a, Double b, Double c, Double d);
    Double GetDeltaForColumn(Double a, Double b, Double c);
    Double GetLargeDeltaForSlab(Double a);
    Double GetLargeDeltaForCylinder(Double a);
    Double GetLargeDeltaForColumn(Double a);
    Double GetEffectMultiScatSlab(Double a, Double b);
    Double GetEffectMultiScatSlab(Double a, Double b, Double c);
    Double GetEffectMultiScatCylinder(Double a, Double b, Double c, Double d);
    Double GetEffectMultiScatColumn(Double a, Double b, Double c);
    Double GetFracSingle(Double a, Double b);
    Double GetFracDouble(Double a, Double b);
    Double GetFracOverTriple(Double a, Double b);

private:
    Double _IntegThresholdValue;
    Double _IntegThresholdRatio;
};

#endif
