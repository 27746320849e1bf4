/*
 * Works out each conversion factor once from the physical constants, so the header's inline
 * conversions need only multiply, divide and take roots of their arguments.
 */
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
