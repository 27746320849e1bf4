// The common header of the reduction library: the key, unit, folder and
// file-name texts every subsystem shares (so a key written by one is the key
// read by another), the mask values, the names of the environment variables,
// the logging and settings functions and the parameter-file and run-folder
// search. Each unit that includes it keeps its own copies of the texts, as
// with the facility header it builds on.
#ifndef VELKARIS_VELKARISHEADER_HH
#define VELKARIS_VELKARISHEADER_HH

#include "core/KoltaHeader.hh"
#include "facility/YxaHeader.hh"

#include "reduction/environment/VelkarisLogger.hh"
#include "reduction/environment/VelkarisEnvironment.hh"
#include "reduction/environment/VelkarisFileSearch.hh"
#include "reduction/environment/VelkarisRunDataPathDict.hh"

#include <string>

// Names of the environment variables.
#define VELKARIS_DEFINE_MULTH "VELKARIS_MULTH"
// String literals and not std::string, so that they can go to getenv as they stand. This folder
// joined with the instrument code is the instrument's data folder.
#define VELKARIS_DEFINE_DATA_DIR "VELKARIS_DATA_DIR"
// Joined with the instrument code this is the instrument's folder, whose ana/xml holds the
// installed parameter files.
#define VELKARIS_DEFINE_BASE_DIR "VELKARIS_BASE_DIR"
// If unset, VELKARIS_SYS_NAME is read instead, with a warning. Without a code neither instrument
// folder can be built.
#define VELKARIS_DEFINE_INST_CODE "VELKARIS_INST_CODE"
// If unset, HOME takes its place with a warning.
#define VELKARIS_DEFINE_USR_DIR "VELKARIS_USR_DIR"
#define VELKARIS_DEFINE_WORK_DIR "VELKARIS_WORK_DIR"
// Decides what MakeTempDetectorInfo returns: with y or Y the path of a file it has written,
// otherwise the XML text itself.
#define VELKARIS_DEFINE_DEBUGMODE "VELKARIS_DEBUGMODE"
#define VELKARIS_DEFINE_LOG_QUIET "VELKARIS_LOG_QUIET"
#define VELKARIS_DEFINE_IGNORE_EMPTYFILE "VELKARIS_IGNORE_EMPTYFILE"

static const std::string VELKARISKOLTAVERSION = "4.0";
static const Int4 VELKARISKOLTAVERSIONREV = 261003;
// The facility mask value (YXA_MASKVALUE): masked points of double data.
static const Double VELKARISMASKVALUE64 = 1.0e+100;
// Float needs its own value because 1.0e+100 is far beyond its largest number, about 3.4e38. Test
// masked points in the type they are stored in: this value widened to Double equals neither the
// double mask nor the double 1.0e30.
static const Float VELKARISMASKVALUE32 = 1.0e30f;
// All bits set, 4294967295, the largest value of an unsigned 32-bit integer. Adding one wraps to
// 0, so masked entries must be left out of sums.
static const UInt4 VELKARISMASKVALUEUINT4 = 0xFFFFFFFFu;
// The error of a point that carries no data, such as an empty bin of a slice.
static const Double VELKARISMASKERRORVALUE = -1.0e-10;
#define VELKARISD4MATRIX2_CMP_COMFBUFSIZE 8

// The user's private folders, temporary description files, the default
// analysis-environment file and the parameter folder inside a run folder.
static const std::string VELKARISUSERPRIVTEMPORALFILEPATH = "ana/tmp";
// Serves two places, below the instrument's folder and below the user's, in that order. It has no
// slash at either end because the file search adds them.
static const std::string VELKARISUSERPRIVXMLFILEPATH = "ana/xml";
static const std::string VELKARISUSERPRIVTEMPWIRINGINFOBASE = "wiringinfo_tmp_%s_%s.xml";
// A printf format whose two arguments must both be C strings; numbers have to be turned into text
// first. Process id 4321 and number 123456 give detectorinfo_tmp_4321_123456.xml.
static const std::string VELKARISUSERPRIVTEMPDETECTORINFOBASE = "detectorinfo_tmp_%s_%s.xml";
// A bare name, which a parameter-file search completes with the ana/xml folders.
static const std::string VELKARISDEFAULTANAENVIRONFILE = "environ_ana.xml";
static const std::string VELKARISENVIRONPATHINRUNFOLDER = "params/Velkaris";

// Vector keys and units of spectra.
static const std::string VELKARIS_KEY_INTENSITY = "Intensity";
static const std::string VELKARIS_KEY_COUNTS_UNIT = "counts";
static const std::string VELKARIS_KEY_ARB_UNIT = "arb. unit";
static const std::string VELKARIS_KEY_ERROR = "Error";
static const std::string VELKARIS_KEY_TOF = "TOF";
static const std::string VELKARIS_KEY_TOF_UNIT = "micro-sec";
static const std::string VELKARIS_KEY_ENERGY = "Energy";
static const std::string VELKARIS_KEY_ENERGYTRANSFER = "EnergyTransfer";
// Shared by energy and energy transfer, so the unit alone does not tell which of the two an axis
// holds; the key does.
static const std::string VELKARIS_KEY_ENERGY_UNIT = "meV";
static const std::string VELKARIS_KEY_LAMBDA = "Lambda";
static const std::string VELKARIS_KEY_LAMBDA_UNIT = "Ang";
static const std::string VELKARIS_KEY_MOMENTTRANSFER = "MomentumTransfer";
static const std::string VELKARIS_KEY_MOMENTTRANSFER_UNIT = "1/Ang";
static const std::string VELKARIS_KEY_DVALUE = "d";
static const std::string VELKARIS_KEY_HW = "hw";
// Differs from the key above in case alone. String keys compare by case, so a vector stored under
// one is not found under the other.
static const std::string VELKARIS_KEY_HW_KWO = "HW";
static const std::string VELKARIS_KEY_UNKNOWN = "Unknown";
// Lower case, unlike the key Unknown; a comparison with the wrong one of the two fails.
static const std::string VELKARIS_KEY_UNKNOWN_UNIT = "unknown";
static const std::string VELKARIS_KEY_QX = "Qx";
static const std::string VELKARIS_KEY_QY = "Qy";
static const std::string VELKARIS_KEY_QZ = "Qz";
static const std::string VELKARIS_KEY_VIEWX = "Vx";
static const std::string VELKARIS_KEY_VIEWY = "Vy";
static const std::string VELKARIS_KEY_VIEWZ = "Vz";
static const std::string VELKARIS_KEY_VIEWW = "Vw";

// Header keys of containers and the values stored under them.
static const std::string VELKARIS_KEY_HEAD_RUNNUMBER = "RUNNUMBER";
static const std::string VELKARIS_KEY_HEAD_MONITORCOUNT = "MONITORCOUNT";
static const std::string VELKARIS_KEY_HEAD_INSTRUMENT = "INSTRUMENT";
static const std::string VELKARIS_KEY_HEAD_MEASPERIOD = "MEASPERIOD";
static const std::string VELKARIS_KEY_HEAD_KICKERCOUNT = "KICKERCOUNT";
static const std::string VELKARIS_KEY_HEAD_CASEID = "CASEID";
// Header keys mix upper case and mixed case. Use the constant and not a typed text, since
// TOTALCOUNTS would be a different key.
static const std::string VELKARIS_KEY_HEAD_TOTALCOUNTS = "TotalCounts";
static const std::string VELKARIS_KEY_HEAD_EI = "Ei";
static const std::string VELKARIS_KEY_HEAD_EF = "Ef";
static const std::string VELKARIS_KEY_HEAD_SAMPLETYPE = "SAMPLETYPE";
static const std::string VELKARIS_KEY_HEAD_SAMPLETYPE_POWDER = "Powder";
// Starts in lower case while Powder is capitalised, so a test for the sample type has to use the
// exact text.
static const std::string VELKARIS_KEY_HEAD_SAMPLETYPE_UNKNOWN = "unknown";
static const std::string VELKARIS_KEY_HEAD_SAMPLE_LATTICECONSTS = "SampleLatticeConsts";
static const std::string VELKARIS_KEY_HEAD_SAMPLE_UVECT = "SampleUvec";
static const std::string VELKARIS_KEY_HEAD_SAMPLE_VVECT = "SampleVvec";
static const std::string VELKARIS_KEY_HEAD_SAMPLE_UBMATRIX = "SampleUBMatrix";
// The text is not spelled like the constant's name, so it cannot be derived from it.
static const std::string VELKARIS_KEY_HEAD_SAMPLE_UBPRIORITY = "SampleUBMpriority";
static const std::string VELKARIS_KEY_HEAD_SAMPLE_ROTATESTEPS = "SampleRotateSteps";
static const std::string VELKARIS_KEY_HEAD_L1 = "L1";
static const std::string VELKARIS_KEY_HEAD_TYPICALL2 = "TypicalL2";
static const std::string VELKARIS_KEY_HEAD_TYPICALDS = "TypicalDS";
static const std::string VELKARIS_KEY_HEAD_TYPICALPIXELSIZE = "TypicalPixelSize";
static const std::string VELKARIS_KEY_HEAD_DETID = "DETID";
static const std::string VELKARIS_KEY_HEAD_PIXELID = "PIXELID";
static const std::string VELKARIS_KEY_HEAD_DETPOSINFO = "DETPOSINFO";
static const std::string VELKARIS_KEY_HEAD_PIXELPOSITION = "PixelPosition";
static const std::string VELKARIS_KEY_HEAD_PIXELCOVERAGE = "PixelCoverage";
static const std::string VELKARIS_KEY_HEAD_PIXELSOLIDANGLE = "PixelSolidAngle";
// The constant is plural but its text is singular. It is a separate key from PolarAngle below, as
// PixelAzimAngle is from AzimAngle.
static const std::string VELKARIS_KEY_HEAD_PIXELPOLARANGLES = "PixelPolarAngle";
static const std::string VELKARIS_KEY_HEAD_PIXELAZIMANGLES = "PixelAzimAngle";
static const std::string VELKARIS_KEY_HEAD_POLARANGLE = "PolarAngle";
static const std::string VELKARIS_KEY_HEAD_AZIMANGLE = "AzimAngle";
static const std::string VELKARIS_KEY_HEAD_XPOS = "XPOS";
static const std::string VELKARIS_KEY_HEAD_YPOS = "YPOS";
static const std::string VELKARIS_KEY_HEAD_BANKID = "BANKID";
static const std::string VELKARIS_KEY_HEAD_INDEXINBANK = "INDEXINBANK";
// Begins with the whole text of BANKID, so a search by prefix for that key would also hit this
// one.
static const std::string VELKARIS_KEY_HEAD_BANKIDLIST = "BANKIDLIST";
static const std::string VELKARIS_KEY_HEAD_BANKNAMELIST = "BANKNAMELIST";
static const std::string VELKARIS_KEY_HEAD_BANKSIZELIST = "BANKSIZELIST";
static const std::string VELKARIS_KEY_HEAD_MASKED = "MASKED";
// Begins with MASKED, the key above; compare whole keys to keep the two apart.
static const std::string VELKARIS_KEY_HEAD_MASKDEC = "MASKEDElementContainer";
static const std::string VELKARIS_KEY_HEAD_XRANGE = "XRANGE";
static const std::string VELKARIS_KEY_HEAD_LABEL = "Label";
static const std::string VELKARIS_KEY_HEAD_DATAPROCESSED = "DATAPROCESSED";
static const std::string VELKARIS_KEY_HEAD_ISHISTOGRAM = "isHistogram";
// The key itself is the short text TYPE; the texts that follow are values stored under it.
static const std::string VELKARIS_KEY_HEAD_DETTYPE = "TYPE";
static const std::string VELKARIS_KEY_HEAD_DETTYPE_PSD = "PSD";
// Contains PSD, so a detector type must be tested for equality: a substring search for PSD would
// accept UPSD as well.
static const std::string VELKARIS_KEY_HEAD_DETTYPE_UPSD = "UPSD";
static const std::string VELKARIS_KEY_HEAD_DETTYPE_MON = "MON";
// A second text beside MON. The two are unequal as strings, so code that means either has to test
// both.
static const std::string VELKARIS_KEY_HEAD_DETTYPE_MONITOR = "MONITOR";
static const std::string VELKARIS_KEY_HEAD_DETTYPE_SCIN1D = "SCIN1D";
static const std::string VELKARIS_KEY_HEAD_DETTYPE_RPMT = "RPMT";
static const std::string VELKARIS_KEY_HEAD_DETTYPE_MWPC = "MWPC";
static const std::string VELKARIS_KEY_HEAD_DETTYPE_WLSF32 = "WLSF32";
static const std::string VELKARIS_KEY_HEAD_DETTYPE_MUNID = "MUNID";
static const std::string VELKARIS_KEY_HEAD_DETTYPE_KWISTEL = "KWISTEL";

#endif
