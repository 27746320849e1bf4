// Description of one scattering and absorbing body (a tube wall, the gas
// inside it): shape, sizes in metres, atoms with their number fractions and
// the state values the number density is made from. A plain record.
#ifndef YXA_SCATABSOINFO_HH
#define YXA_SCATABSOINFO_HH

#include "core/KoltaTypes.hh"

#include <string>
#include <vector>

enum formType { slab = 0, cylinder = 1, column = 2, undefined = 3 };

struct ScatAbsoInfo {
    formType form = slab;
    Double rl = 0.0;
    Double rs = 0.0;
    Double height = 0.0;
    Double width = 0.0;
    std::vector<std::string> atomname;
    std::vector<Double> atomDensityRatio;
    Double ratioT = 0.0;
    Double temperature = 0.0;
    Double gasPressure = 0.0;
    Double weightPerVolume = 0.0;
    Double effectiveAtomicWeight = 0.0;
    Double totalDensity = 0.0;

    void initialize() {
        form = undefined;
        rl = rs = height = width = 0.0;
        atomname.clear();
        atomDensityRatio.clear();
        ratioT = temperature = gasPressure = weightPerVolume = 0.0;
        effectiveAtomicWeight = totalDensity = 0.0;
    }
};

#endif
