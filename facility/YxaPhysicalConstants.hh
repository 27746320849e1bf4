// Physical constants and unit-conversion factors shared by every facility
// library, with the unit texts of the physical ones. The fixed values are
// exported by libYXA; the pi-derived ones are computed when it is loaded.
#ifndef YXA_YXAPHYSICALCONSTANTS_HH
#define YXA_YXAPHYSICALCONSTANTS_HH

#include <string>

extern const double YXA_NODRIK_CLOCK_MICROSEC;
extern const double YXA_NODRIK_CLOCK_SEC;
extern const double YXA_TARGET_FRAME_MICROSEC;
extern const double YXA_TARGET_FRAME_MILLISEC;
extern const double YXA_MASS_NEUTRON;
extern const double YXA_Mn;
extern const double YXA_PLANCK;
extern const double YXA_HBAR;
extern const double YXA_NA;
extern const double YXA_kB;
extern const double YXA_KG2G;
extern const double YXA_MM2M;
extern const double YXA_M2MM;
extern const double YXA_ANGSTROM2M;
extern const double YXA_M2ANGSTROM;
extern const double YXA_FM2M;
extern const double YXA_M2FM;
extern const double YXA_SEC2MICROSEC;
extern const double YXA_MICROSEC2SEC;
extern const double YXA_EV2J;
extern const double YXA_J2EV;
extern const double YXA_MEV2J;
extern const double YXA_J2MEV;
extern const double YXA_BARN2M2;
extern const double YXA_M22BARN;
extern const double YXA_ATM2PA;
extern const double YXA_PA2ATM;
extern const double YXA_MASKVALUE;

extern double YXA_PI;
extern double YXA_DEGREE2RADIAN;
extern double YXA_RADIAN2DEGREE;

extern std::string YXA_MASS_NEUTRON_UNIT;
extern std::string YXA_Mn_UNIT;
extern std::string YXA_PLANCK_UNIT;
extern std::string YXA_HBAR_UNIT;
extern std::string YXA_NA_UNIT;
extern std::string YXA_kB_UNIT;

#endif
