#include "reduction/binning/VelkarisUnitConverter.hh"

#include <cmath>

VelkarisUnitConverter::VelkarisUnitConverter() {
    _Mn = YXA_Mn;
    _H = (YXA_HBAR + YXA_HBAR) * YXA_PI;
    _Hbar = YXA_HBAR;
    _J2meV = YXA_J2MEV;
    _LEtoT = std::sqrt(YXA_Mn * 0.5 * YXA_J2MEV) * 1.0e6;
    _VtoE = YXA_Mn * 0.5 * YXA_J2MEV * 1.0e12;
    _EtoV = 1.0 / std::sqrt(_VtoE);
    _K2toE = YXA_HBAR * YXA_HBAR / (YXA_Mn + YXA_Mn) * 1.0e20 * YXA_J2MEV;
    _TLtoLambda = _H / YXA_Mn * 10000.0;
}

VelkarisUnitConverter::~VelkarisUnitConverter() {}

Double VelkarisUnitConverter::LEtoT(Double L, Double E) { return L * _LEtoT / std::sqrt(E); }
Double VelkarisUnitConverter::VtoE(Double v) { return v * (v * _VtoE); }
Double VelkarisUnitConverter::EtoV(Double E) { return std::sqrt(E) * _EtoV; }
Double VelkarisUnitConverter::VtoK(Double v) { return std::sqrt(v * (v * _VtoE) / _K2toE); }
Double VelkarisUnitConverter::Vmm_msToK() { return std::sqrt(_VtoE / _K2toE) / 1000.0; }
Double VelkarisUnitConverter::Vmm_msToK(Double v) { return std::sqrt(v * (v * _VtoE) / _K2toE) / 1000.0; }
Double VelkarisUnitConverter::KtoE(Double k) { return k * (k * _K2toE); }
Double VelkarisUnitConverter::EtoK2(Double E) { return E / _K2toE; }
Double VelkarisUnitConverter::TLtoLambda(Double t, Double L) { return _TLtoLambda / (L / t); }
Double VelkarisUnitConverter::VtoLambda(Double v) { return _TLtoLambda / v; }
Double VelkarisUnitConverter::EtoLambda(Double E) { return _TLtoLambda / (std::sqrt(E) * _EtoV); }
// 2 pi written out, as the stored factors expect.
Double VelkarisUnitConverter::KtoLambda(Double k) { return 6.283185307179586 / k; }
Double VelkarisUnitConverter::LambdatoE(Double lambda) {
    Double r = _TLtoLambda / (lambda * _EtoV);
    return r * r;
}
