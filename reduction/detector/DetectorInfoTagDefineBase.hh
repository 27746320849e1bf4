// Tag and attribute names of the detector-information file. The names are
// class constants, so every editor (and every library that extends the file)
// writes and reads the same vocabulary; an editor keeps one instance as TAG
// so scripts can reach them through it.
#ifndef VELKARIS_DETECTORINFOTAGDEFINEBASE_HH
#define VELKARIS_DETECTORINFOTAGDEFINEBASE_HH

#include "reduction/environment/VelkarisHeader.hh"

#include <string>

class DetectorInfoTagDefineBase {
public:
    DetectorInfoTagDefineBase() {}
    ~DetectorInfoTagDefineBase() {}

    static const std::string DINFO;
    static const std::string DINFO_AT_INST;
    static const std::string DINFO_AT_VER;
    static const std::string DINFO_AT_DATE;

    static const std::string DINFO_INSTRINFO;
    static const std::string DINFO_INSTRINFO_L1;
    static const std::string DINFO_INSTRINFO_SAMPLEPOSI;
    static const std::string DINFO_INSTRINFO_TYPICALL2;
    static const std::string DINFO_INSTRINFO_TYPICALDS;

    static const std::string DINFO_TFP;
    static const std::string DINFO_TFP_PARAM;
    static const std::string DINFO_TFP_PARAM_AT_PIXID;

    static const std::string DINFO_TFPCALCPARAMS;
    static const std::string DINFO_TFPCALCPARAMS_PSD;
    static const std::string DINFO_TFPCALCPARAMS_PSD_REF;
    static const std::string DINFO_TFPCALCPARAMS_PSD_REF_L2;
    static const std::string DINFO_TFPCALCPARAMS_PSD_REF_THETA;

    static const std::string DINFO_POSIINFO;
    static const std::string DINFO_POSIINFO_POSI;
    static const std::string DINFO_POSIINFO_POSI_AT_DETID;
    static const std::string DINFO_POSIINFO_POSI_AT_NUMAXIS;

    static const std::string DINFO_BANKINFO;
    static const std::string DINFO_BANKINFO_BANK;
    static const std::string DINFO_BANKINFO_BANK_AT_ID;
    static const std::string DINFO_BANKINFO_BANK_AT_NAME;
};

#endif
