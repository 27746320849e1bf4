/*
 * Defines the shared constants once for every library that links to them. The const numbers are
 * compile-time constants, while the pi-derived numbers and the unit texts are ordinary variables
 * with initialisers of their own. A static initialiser in another source file must not count on
 * those variables being ready, because the order between files is not fixed.
 */
#include "facility/YxaPhysicalConstants.hh"

#include <cmath>

namespace {
// CODATA 2014. The derived factors below are the double results of exactly
// these expressions, so that every library converts with the same bits.
constexpr double kMassNeutron = 1.674927471e-27;
constexpr double kFm2M = 1e-15;
constexpr double kEv2J = 1.6021766208e-19;
// MEV means milli-electronvolt here, not mega: 1.6021766208e-19 * 1e-3 gives 1.6021766208e-22 J.
constexpr double kMev2J = kEv2J * 1e-3;
constexpr double kAtm2Pa = 101325.0;
}  // namespace

// A namespace-scope const is local to its file unless declared extern. The clock and frame values
// each come in two units and must change in pairs: 0.025 us is 2.5e-08 s, 40000 us is 40 ms.
extern const double YXA_NODRIK_CLOCK_MICROSEC = 0.025;
extern const double YXA_NODRIK_CLOCK_SEC = 2.5e-08;
extern const double YXA_TARGET_FRAME_MICROSEC = 40000.0;
extern const double YXA_TARGET_FRAME_MILLISEC = 40.0;
extern const double YXA_MASS_NEUTRON = kMassNeutron;
extern const double YXA_Mn = kMassNeutron;
extern const double YXA_PLANCK = 6.62607004e-34;
extern const double YXA_HBAR = 1.0545718e-34;
extern const double YXA_NA = 6.022140857e+23;
extern const double YXA_kB = 1.38064852e-23;
extern const double YXA_KG2G = 1000.0;
extern const double YXA_MM2M = 0.001;
extern const double YXA_M2MM = 1000.0;
extern const double YXA_ANGSTROM2M = 1e-10;
extern const double YXA_M2ANGSTROM = 1e10;
extern const double YXA_FM2M = kFm2M;
extern const double YXA_M2FM = 1.0 / kFm2M;
extern const double YXA_SEC2MICROSEC = 1e6;
extern const double YXA_MICROSEC2SEC = 1e-6;
extern const double YXA_EV2J = kEv2J;
extern const double YXA_J2EV = 1.0 / kEv2J;
extern const double YXA_MEV2J = kMev2J;
extern const double YXA_J2MEV = 1.0 / kMev2J;
extern const double YXA_BARN2M2 = 1e-28;
extern const double YXA_M22BARN = 1e28;
extern const double YXA_ATM2PA = kAtm2Pa;
extern const double YXA_PA2ATM = 1.0 / kAtm2Pa;
extern const double YXA_MASKVALUE = 1e+100;

// Defined in this order so each one sees the one before it initialised.
double YXA_PI = std::fabs(std::atan2(0.0, -1.0));
double YXA_DEGREE2RADIAN = YXA_PI / 180.0;
double YXA_RADIAN2DEGREE = 1.0 / YXA_DEGREE2RADIAN;

std::string YXA_MASS_NEUTRON_UNIT = "kg";
std::string YXA_Mn_UNIT = "kg";
std::string YXA_PLANCK_UNIT = "Js";
std::string YXA_HBAR_UNIT = "Js";
std::string YXA_NA_UNIT = "1/mol";
std::string YXA_kB_UNIT = "J/K";
