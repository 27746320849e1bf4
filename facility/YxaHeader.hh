// The facility header: thread-count rule, readers of the library's
// environment settings, list-text parsers, zero-centred bin layouts and the
// header key texts. Every setting is read from the environment on each call.
#ifndef YXA_YXAHEADER_HH
#define YXA_YXAHEADER_HH

#include "core/KoltaHeader.hh"
#include "facility/YxaPhysicalConstants.hh"

#include <string>
#include <vector>

// Names of the environment variables.
#define YXA_ENV_LOG_QUIET "YXA_LOG_QUIET"
#define YXA_ENV_T0PIDCHECK_IGNORED "YXA_T0PIDCHECK_IGNORED"
#define YXA_ENV_PROTONSERV_HOSTNAME "YXA_PROTONSERV_HOSTNAME"
#define YXA_ENV_PROTONSERV_CGIPATH "YXA_PROTONSERV_CGIPATH"

// Header key texts; each unit that includes this header has its own copy.
static const std::string YXA_KEY_HEAD_XAXIS = "Xaxis";
static const std::string YXA_KEY_HEAD_XUNIT = "Xunit";
static const std::string YXA_KEY_HEAD_XRANGE = "XRANGE";
static const std::string YXA_KEY_HEAD_ZAXIS = "Zaxis";
static const std::string YXA_KEY_HEAD_ZUNIT = "Zunit";
static const std::string YXA_KEY_HEAD_ZRANGE = "ZRANGE";
static const std::string YXA_KEY_HEAD_UNIT_PRE = "_UNIT_";

// OpenMP team size of the library: |atoi(YXA_MULTH)| when that is set (a
// reading of 0 gives 1), else min(2, number of processors).
UInt4 YxaGetNumOfMulTh();

// True when the variable holds a "y" or "Y" anywhere.
bool YxaEnvGetIsQuiet();
bool YxaEnvGetT0PidCheckIgnored();

// The value as set (possibly empty); unset gives "" and, unless quiet, a line.
std::string YxaEnvGetProtonServerHostName();
std::string YxaEnvGetProtonServerCgiPath();

// "1,3,5-7,10:12" -> 1 3 5 6 7 10 11 12; "ALL" or "All" anywhere -> empty.
std::vector<UInt4> DivMultiContUInt4(std::string conts);
// "0.5:1.5,2" -> 0.5 1.5 2 2: flat (lower, upper) pairs; "ALL"/"All" -> empty.
std::vector<Double> DivMultiContDouble(std::string conts);

// [first edge, last edge, number of bins] of a grid of the given width with
// one bin centred on zero (or, with centering false and min > 0, on min).
// The width must be positive.
std::vector<Double> CalcRangeAsBinCenterZero(Double min, Double max, Double width, bool isCentering = true);
// The start of every bin of CalcRangeAsBinCenterZero(min, max, width).
std::vector<Double> PutVectorAsBinCenterZero(Double min, Double max, Double width);

#endif
