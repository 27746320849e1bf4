#include "facility/YxaHeader.hh"

#include "core/StringTools.hh"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace {

// Null when the variable is unset.
const char* EnvValue(const char* name) { return std::getenv(name); }

bool EnvHasYes(const char* name) {
    const char* v = EnvValue(name);
    if (v == NULL) return false;
    for (const char* p = v; *p != '\0'; ++p)
        if (*p == 'y' || *p == 'Y') return true;
    return false;
}

std::string ServerSetting(const char* name, const char* function, const char* macro) {
    const char* v = EnvValue(name);
    if (v != NULL) return std::string(v);
    if (!YxaEnvGetIsQuiet()) std::cout << function << " : Not set " << macro << std::endl;
    return std::string();
}

bool IsAll(const std::string& piece) { return piece == "ALL" || piece == "All"; }

}  // namespace

UInt4 YxaGetNumOfMulTh() {
    const char* v = EnvValue("YXA_MULTH");
    if (v != NULL && *v != '\0') {
        StringTools st;
        UInt4 n = st.StringToUInt4(v);
        // A team of 0 threads is no team: "0" and text that is not a number run on one.
        return n == 0 ? 1 : n;
    }
    int procs = omp_get_num_procs();
    return procs < 2 ? 1 : 2;
}

bool YxaEnvGetIsQuiet() { return EnvHasYes(YXA_ENV_LOG_QUIET); }

bool YxaEnvGetT0PidCheckIgnored() { return EnvHasYes(YXA_ENV_T0PIDCHECK_IGNORED); }

std::string YxaEnvGetProtonServerHostName() {
    return ServerSetting(YXA_ENV_PROTONSERV_HOSTNAME, "YxaEnvGetProtonServerHostName", "YXA_ENV_PROTONSERV_HOSTNAME");
}

std::string YxaEnvGetProtonServerCgiPath() {
    return ServerSetting(YXA_ENV_PROTONSERV_CGIPATH, "YxaEnvGetProtonServerCgiPath", "YXA_ENV_PROTONSERV_CGIPATH");
}

std::vector<UInt4> DivMultiContUInt4(std::string conts) {
    StringTools st;
    std::vector<UInt4> ret;
    std::vector<std::string> pieces = st.SplitString(conts, ",", true);
    for (const std::string& piece : pieces) {
        std::string::size_type sep = piece.find(':');
        if (sep == std::string::npos) sep = piece.find('-');
        if (sep == std::string::npos) {
            if (IsAll(piece)) {
                ret.clear();
                break;
            }
            ret.push_back(st.StringToUInt4(piece));
            continue;
        }
        UInt4 first = st.StringToUInt4(piece.substr(0, sep));
        UInt4 last = st.StringToUInt4(piece.substr(sep + 1));
        // Counted in 64 bits so that a range ending at the largest UInt4 ends.
        for (UInt8 v = first; v <= last; ++v) ret.push_back(static_cast<UInt4>(v));
    }
    return ret;
}

std::vector<Double> DivMultiContDouble(std::string conts) {
    StringTools st;
    std::vector<Double> ret;
    std::vector<std::string> pieces = st.SplitString(conts, ",", true);
    for (const std::string& piece : pieces) {
        std::string::size_type sep = piece.find(':');
        if (sep == std::string::npos) {
            if (IsAll(piece)) {
                ret.clear();
                break;
            }
            Double v = st.StringToDouble(piece);
            ret.push_back(v);
            ret.push_back(v);
        } else {
            ret.push_back(st.StringToDouble(piece.substr(0, sep)));
            ret.push_back(st.StringToDouble(piece.substr(sep + 1)));
        }
    }
    return ret;
}

std::vector<Double> CalcRangeAsBinCenterZero(Double min, Double max, Double width, bool isCentering) {
    std::vector<Double> ret(3, 0.0);
    // Outside the contract (a width that is not positive, or so small against
    // the range that the stepping loops below would run for ever or for hours)
    // the empty range [min, min, 0] is returned instead.
    const Double kMaxSteps = 1e9;
    if (!(width > 0.0) || !std::isfinite(width) || !std::isfinite(min) || !std::isfinite(max) ||
        std::max(std::fabs(min), std::fabs(max)) / width > kMaxSteps) {
        std::cout << "CalcRangeAsBinCenterZero >> width " << width << " cannot lay bins over " << min << " to "
                  << max << "." << std::endl;
        ret[0] = min;
        ret[1] = min;
        return ret;
    }
    // The edges are made by repeated addition, with its rounding, so that they
    // match the grids laid elsewhere.
    Double first;
    if (!isCentering && min > 0.0) {
        first = min - width / 2.0;
    } else if (min > 0.0) {
        first = width / 2.0;
        while (first < min) first += width;
        first -= width;
    } else {
        first = -width / 2.0;
        while (first > min) first -= width;
    }
    Double last = first;
    Double count = 0.0;
    while (last < max) {
        last += width;
        count += 1.0;
    }
    ret[0] = first;
    ret[1] = last;
    ret[2] = count;
    return ret;
}

std::vector<Double> PutVectorAsBinCenterZero(Double min, Double max, Double width) {
    std::vector<Double> range = CalcRangeAsBinCenterZero(min, max, width, true);
    UInt8 n = static_cast<UInt8>(range[2]);
    std::vector<Double> ret(n);
    for (UInt8 i = 0; i < n; ++i) ret[i] = std::fma(static_cast<Double>(i), width, range[0]);
    return ret;
}
