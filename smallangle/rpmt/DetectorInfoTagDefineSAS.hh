// Tag names of the small-angle RPMT section of the detector-information
// file: an element "sas" inside "instrumentInfo" holding one "rpmt" element
// whose children carry the channel layout, shifts, pulse-height windows
// and the gravity parameter as text.
#ifndef SANSRED_DETECTORINFOTAGDEFINESAS_HH
#define SANSRED_DETECTORINFOTAGDEFINESAS_HH

#include "reduction/detector/DetectorInfoTagDefineBase.hh"

#include <string>

class DetectorInfoTagDefineSAS : public DetectorInfoTagDefineBase {
public:
    DetectorInfoTagDefineSAS() {}
    ~DetectorInfoTagDefineSAS() {}

    static const std::string DINFO_INSTRINFO_SASRPMT;
    static const std::string DINFO_INSTRINFO_SASRPMT_NUMLINES;
    static const std::string DINFO_INSTRINFO_SASRPMT_BINWIDTH;
    static const std::string DINFO_INSTRINFO_SASRPMT_SIZEXCH;
    static const std::string DINFO_INSTRINFO_SASRPMT_SIZEYCH;
    static const std::string DINFO_INSTRINFO_SASRPMT_XCHSHIFT;
    static const std::string DINFO_INSTRINFO_SASRPMT_YCHSHIFT;
    static const std::string DINFO_INSTRINFO_SASRPMT_PHRANGEX;
    static const std::string DINFO_INSTRINFO_SASRPMT_PHRANGEY;
    static const std::string DINFO_INSTRINFO_SASRPMT_IGRAVITYPARAM;
};

#endif
