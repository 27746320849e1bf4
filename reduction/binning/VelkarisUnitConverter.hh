// Conversions between the kinematic quantities of a neutron: energy (meV),
// speed (m per microsecond), wave number (1/Ang), wavelength (Ang) and time of
// flight (microseconds) over a path (m). The factors are computed once from
// the facility's physical constants; arguments are not checked, so a zero or
// negative one gives the IEEE result of the formula.
#ifndef VELKARIS_VELKARISUNITCONVERTER_HH
#define VELKARIS_VELKARISUNITCONVERTER_HH

#include "reduction/environment/VelkarisHeader.hh"

class VelkarisUnitConverter {
public:
    VelkarisUnitConverter();
    ~VelkarisUnitConverter();

    Double LEtoT(Double L, Double E);
    Double VtoE(Double v);
    Double EtoV(Double E);
    Double VtoK(Double v);
    Double Vmm_msToK();
    Double Vmm_msToK(Double v);
    Double KtoE(Double k);
    Double EtoK2(Double E);
    Double TLtoLambda(Double t, Double L);
    Double VtoLambda(Double v);
    Double EtoLambda(Double E);
    Double KtoLambda(Double k);
    Double LambdatoE(Double lambda);

    Double Mn() { return _Mn; }
    Double K2toE() { return _K2toE; }
    Double J2meV() { return _J2meV; }

private:
    Double _Mn;
    Double _H;
    Double _Hbar;
    Double _J2meV;
    Double _LEtoT;
    Double _VtoE;
    Double _EtoV;
    Double _K2toE;
    Double _TLtoLambda;
};

#endif
