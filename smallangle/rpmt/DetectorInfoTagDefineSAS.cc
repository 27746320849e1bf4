/*
 * Gives the static tag names of the class their text, so that code using these tags shares one
 * spelling.
 */
#include "smallangle/rpmt/DetectorInfoTagDefineSAS.hh"

// These strings are built during static initialisation, whose order between source files is not
// fixed, so initialisers of statics elsewhere must not read them.
const std::string DetectorInfoTagDefineSAS::DINFO_INSTRINFO_SASRPMT = "sas/rpmt";
const std::string DetectorInfoTagDefineSAS::DINFO_INSTRINFO_SASRPMT_NUMLINES = "numOfLines";
const std::string DetectorInfoTagDefineSAS::DINFO_INSTRINFO_SASRPMT_BINWIDTH = "binWidth";
const std::string DetectorInfoTagDefineSAS::DINFO_INSTRINFO_SASRPMT_SIZEXCH = "sizeXch";
const std::string DetectorInfoTagDefineSAS::DINFO_INSTRINFO_SASRPMT_SIZEYCH = "sizeYch";
const std::string DetectorInfoTagDefineSAS::DINFO_INSTRINFO_SASRPMT_XCHSHIFT = "XchShift";
const std::string DetectorInfoTagDefineSAS::DINFO_INSTRINFO_SASRPMT_YCHSHIFT = "YchShift";
const std::string DetectorInfoTagDefineSAS::DINFO_INSTRINFO_SASRPMT_PHRANGEX = "PHeightXRange";
const std::string DetectorInfoTagDefineSAS::DINFO_INSTRINFO_SASRPMT_PHRANGEY = "PHeightYRange";
const std::string DetectorInfoTagDefineSAS::DINFO_INSTRINFO_SASRPMT_IGRAVITYPARAM = "incidentGravityParam";
