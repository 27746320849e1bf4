// The incident-beam monitor of the backscattering instrument.
#ifndef KWO_STANDIN_TULVNEUTRONMONITORKWO_HH
#define KWO_STANDIN_TULVNEUTRONMONITORKWO_HH

#include "core/ElementContainerArray.hh"
#include "facility/efficiency/TulvScatAbsoBodyManagerYXA.hh"
#include "KWOStandinSupport.hh"

#include <string>

// Extends the body manager with the steps from the intensity at the source to the intensity at the
// sample, with monitor and wall efficiencies along the way. Status only forwards the base's
// readiness, so it does not tell whether a source intensity has been set.
class TulvNeutronMonitorKWO : public TulvScatAbsoBodyManagerYXA {
public:
    TulvNeutronMonitorKWO();
    TulvNeutronMonitorKWO(std::string path);
    ~TulvNeutronMonitorKWO();

    // True when the atomic cross-section database was found.
    bool Status() { return TulvScatAbsoBodyManagerYXA::isReady(); }

    void SetLengthFromSource(Double length);
    void SetIntensityAtSource();
    void SetIntensityAtSource(ElementContainer& ec);
    void GetIntensityAtSample();
    // Takes its container by value, while the two-argument forms take references and so can write
    // into the caller's objects.
    void GetIntensityAtSample(ElementContainer ec);
    void GetIntensityAtSample(ElementContainer& a, ElementContainer& b);
    void GetIntensityAtSample(ElementContainer& a, ElementContainerArray& b);
    void GetProfileUseMonAtSample(ElementContainer& a, ElementContainer& b);
    Double GetMonitorEfficiency(Double energy);
    Double GetWallEfficiency(Double energy);
    void TranslateFromTToE();
    void TranslateFromTToE(ElementContainer& ec);
    ElementContainerArray getCorrection();
    void toContainer(ElementContainer& ec);
    void toContainer(ElementContainerArray& eca);
    // Needs a named std::string, because a literal or temporary does not bind to a non-const
    // reference.
    void outputResult(std::string& path);
};

#endif
