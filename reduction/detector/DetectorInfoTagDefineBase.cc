/*
 * Gives the tag and attribute names of the detector-information file their values. Changing a
 * string changes what the editors look for as well as what they write, so existing description
 * files would no longer match. The constants are built during static initialisation, so static
 * objects of other source files must not rely on them in their own constructors.
 */
#include "reduction/detector/DetectorInfoTagDefineBase.hh"

// Spelled with a leading slash, unlike the names below, which are bare.
const std::string DetectorInfoTagDefineBase::DINFO = "/detectorInfo";
const std::string DetectorInfoTagDefineBase::DINFO_AT_INST = "inst";
const std::string DetectorInfoTagDefineBase::DINFO_AT_VER = "version";
const std::string DetectorInfoTagDefineBase::DINFO_AT_DATE = "update";

const std::string DetectorInfoTagDefineBase::DINFO_INSTRINFO = "instrumentInfo";
const std::string DetectorInfoTagDefineBase::DINFO_INSTRINFO_L1 = "L1";
const std::string DetectorInfoTagDefineBase::DINFO_INSTRINFO_SAMPLEPOSI = "samplePosition";
const std::string DetectorInfoTagDefineBase::DINFO_INSTRINFO_TYPICALL2 = "TypicalL2";
const std::string DetectorInfoTagDefineBase::DINFO_INSTRINFO_TYPICALDS = "TypicalDS";

const std::string DetectorInfoTagDefineBase::DINFO_TFP = "tfp";
const std::string DetectorInfoTagDefineBase::DINFO_TFP_PARAM = "param";
const std::string DetectorInfoTagDefineBase::DINFO_TFP_PARAM_AT_PIXID = "pixId";

// A section of its own beside tfp, not a child of it, although the constant's name begins with
// DINFO_TFP.
const std::string DetectorInfoTagDefineBase::DINFO_TFPCALCPARAMS = "tfpCalcParams";
const std::string DetectorInfoTagDefineBase::DINFO_TFPCALCPARAMS_PSD = "psd";
const std::string DetectorInfoTagDefineBase::DINFO_TFPCALCPARAMS_PSD_REF = "reference";
const std::string DetectorInfoTagDefineBase::DINFO_TFPCALCPARAMS_PSD_REF_L2 = "L2";
const std::string DetectorInfoTagDefineBase::DINFO_TFPCALCPARAMS_PSD_REF_THETA = "theta";

const std::string DetectorInfoTagDefineBase::DINFO_POSIINFO = "positionInfo";
const std::string DetectorInfoTagDefineBase::DINFO_POSIINFO_POSI = "position";
// Names with _AT_ are attributes of the element named before it, here of position.
const std::string DetectorInfoTagDefineBase::DINFO_POSIINFO_POSI_AT_DETID = "detId";
const std::string DetectorInfoTagDefineBase::DINFO_POSIINFO_POSI_AT_NUMAXIS = "numAxis";

const std::string DetectorInfoTagDefineBase::DINFO_BANKINFO = "bankInfo";
const std::string DetectorInfoTagDefineBase::DINFO_BANKINFO_BANK = "bank";
const std::string DetectorInfoTagDefineBase::DINFO_BANKINFO_BANK_AT_ID = "bankId";
const std::string DetectorInfoTagDefineBase::DINFO_BANKINFO_BANK_AT_NAME = "name";
