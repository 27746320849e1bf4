// Conversions between the kinematic quantities of a neutron: energy (meV),
// speed (m per microsecond), wave number (1/Ang), wavelength (Ang) and time of
// flight (microseconds) over a path (m). The factors are computed once from
// the facility's physical constants; arguments are not checked, so a zero or
// negative one gives the IEEE result of the formula.
#ifndef VELKARIS_VELKARISUNITCONVERTER_HH
#define VELKARIS_VELKARISUNITCONVERTER_HH

#include "reduction/environment/VelkarisHeader.hh"

#include <cmath>

class VelkarisUnitConverter {
public:
    VelkarisUnitConverter();
    ~VelkarisUnitConverter();

    // Inline: the bin formulas call them once per edge.
    Double LEtoT(Double L, Double E) { return L * _LEtoT / std::sqrt(E); }
    Double VtoE(Double v) { return v * (v * _VtoE); }
    Double EtoV(Double E) { return std::sqrt(E) * _EtoV; }
    Double VtoK(Double v) { return std::sqrt(v * (v * _VtoE) / _K2toE); }
    Double Vmm_msToK() { return std::sqrt(_VtoE / _K2toE) / 1000.0; }
    Double Vmm_msToK(Double v) { return std::sqrt(v * (v * _VtoE) / _K2toE) / 1000.0; }
    Double KtoE(Double k) { return k * (k * _K2toE); }
    Double EtoK2(Double E) { return E / _K2toE; }
    Double TLtoLambda(Double t, Double L) { return _TLtoLambda / (L / t); }
    Double VtoLambda(Double v) { return _TLtoLambda / v; }
    Double EtoLambda(Double E) { return _TLtoLambda / (std::sqrt(E) * _EtoV); }
    // 2 pi written out, as the stored factors expect.
    Double KtoLambda(Double k) { return 6.283185307179586 / k; }
    Double LambdatoE(Double lambda) {
        const Double r = _TLtoLambda / (lambda * _EtoV);
        return r * r;
    }

    // The stored factors themselves (the module's accessors).
    Double Mn() { return _Mn; }
    Double J2meV() { return _J2meV; }
    Double LEtoT() { return _LEtoT; }
    Double VtoE() { return _VtoE; }
    Double EtoV() { return _EtoV; }
    Double K2toE() { return _K2toE; }
    Double VtoLambda() { return _TLtoLambda; }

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
