// One row of the neutron data table of the absorption correction: an element
// in natural composition ("Cd") or one isotope ("113Cd"), with its total bound
// scattering and 2200 m/s absorption cross sections in barn and its atomic
// mass. A plain record; the table that holds them is AbsorptionCorrection's.
#ifndef WEXATOOLS_ATOMICNEUTRONINFO_HH
#define WEXATOOLS_ATOMICNEUTRONINFO_HH

#include <string>

class AtomicNeutronInfo {
public:
    AtomicNeutronInfo();
    AtomicNeutronInfo(std::string name, double sctxs, double absxs, double mass);

    std::string name;
    double sctxs;
    double absxs;
    double mass;
};

#endif
