// Absorption factors of the backscattering instrument's sample geometry.
#ifndef KWO_STANDIN_TULVCORRECTIONABSORPTIONKWO_HH
#define KWO_STANDIN_TULVCORRECTIONABSORPTIONKWO_HH

#include "facility/efficiency/TulvScatAbsoBodyManagerYXA.hh"
#include "KWOStandinSupport.hh"

#include <Python.h>

#include <string>

// Extends the scattering and absorption body manager with factor queries and intensity
// corrections, so they share whatever state the base holds. An operation that answers NaN has to
// be detected with isnan, since NaN compares unequal even to itself.
class TulvCorrectionAbsorptionKWO : public TulvScatAbsoBodyManagerYXA {
public:
    TulvCorrectionAbsorptionKWO();
    TulvCorrectionAbsorptionKWO(std::string path);
    TulvCorrectionAbsorptionKWO(std::string path, std::string other);
    ~TulvCorrectionAbsorptionKWO();

    Double GetASS(Double a, Double b, Double c, Double d);
    Double GetACSS(Double a, Double b, Double c, Double d);
    Double GetACSC(Double a, Double b, Double c, Double d);
    Double GetACC(Double a, Double b, Double c, Double d);
    Double GetCorrectIntensity(Double a, Double b, Double c, Double d, Double e);
    // Returns nothing, so there is no NaN or -1 to test. The text arguments are non-const, so a
    // string literal does not bind to them in C++11 and later.
    void GetModifiedIntensity(Double a, char* b, char* c);
    void GetThetaPhi(PyObject* o);
};

#endif
