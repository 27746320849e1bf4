/*
 * Turns environment variables into the library's settings: thread number, folders, instrument code
 * and yes/no switches. Small helpers separate an unset variable from an empty one, and most
 * getters log when a value they need is unset. The instrument folders are put together from the
 * single getters, so their fallbacks and messages apply there too. No folder is checked for
 * existence; that is left to the caller.
 */
#include "reduction/environment/VelkarisEnvironment.hh"
#include "reduction/environment/VelkarisHeader.hh"

#include "core/StringTools.hh"

#include <cstdlib>
#include <omp.h>

namespace {

// A set variable may hold the empty string; only an unset one is NULL.
const char* EnvValue(const char* name) { return std::getenv(name); }

// Compares the whole value, so yes, 1 and the empty string all count as malformed: they give false
// with the warning.
Bool YesNoSwitch(const char* name, const std::string& warning) {
    const char* v = EnvValue(name);
    if (v == NULL) return false;
    std::string s(v);
    if (s == "y" || s == "Y") return true;
    if (s == "n" || s == "N") return false;
    VelkarisWarning(warning);
    return false;
}

// Logs the error for an unset variable only; one set to the empty string comes back empty without
// a message.
std::string FolderSetting(const char* name, const std::string& error) {
    const char* v = EnvValue(name);
    if (v == NULL) {
        VelkarisError(error);
        return "";
    }
    return v;
}

std::string Joined(const std::string& folder, const std::string& code) {
    // Without this test an empty folder with the code XUR would give /XUR at the root, and an
    // empty code the parent folder of all instruments.
    if (folder.empty() || code.empty()) return "";
    return folder + "/" + code;
}

}  // namespace

// On eight processors an unset variable gives 2, "1" gives 1 and "16" still gives 2; on a single
// processor the result is 1.
UInt4 VelkarisGetNumOfMulTh() {
    UInt4 wanted = 2;
    const char* v = EnvValue(VELKARIS_DEFINE_MULTH);
    if (v != NULL && *v != '\0') {
        StringTools st;
        if (st.StringToUInt4(v) == 1) wanted = 1;
    }
    int procs = omp_get_num_procs();
    // Tested before the cast, since a negative number would turn into a huge unsigned one and zero
    // would ask for no thread at all.
    UInt4 avail = procs < 1 ? 1 : static_cast<UInt4>(procs);
    return wanted < avail ? wanted : avail;
}

UInt4 VelkarisEnvGetNumOfMulTh() { return VelkarisGetNumOfMulTh(); }

std::string VelkarisEnvGetDataDir() {
    return FolderSetting(VELKARIS_DEFINE_DATA_DIR, "VelkarisEnvGetDataDir : Not set VELKARIS_DATA_DIR ");
}

std::string VelkarisEnvGetBaseDir() {
    return FolderSetting(VELKARIS_DEFINE_BASE_DIR, "VelkarisEnvGetBaseDir : Not set VELKARIS_BASE_DIR ");
}

std::string VelkarisEnvGetWorkDir() {
    // An unset work folder is not logged, unlike the data, base and user folders; the caller has
    // to handle the empty string.
    const char* v = EnvValue(VELKARIS_DEFINE_WORK_DIR);
    return v == NULL ? std::string() : std::string(v);
}

std::string VelkarisEnvGetInstCode() {
    const char* v = EnvValue(VELKARIS_DEFINE_INST_CODE);
    // The older variable is consulted only if this one is unset; set but empty, it is returned as
    // it is.
    if (v != NULL) return v;
    v = EnvValue("VELKARIS_SYS_NAME");
    if (v != NULL) {
        VelkarisWarning("VelkarisEnvGetInstCode : Please use VELKARIS_INST_CODE insteed of VELKARIS_SYS_NAME");
        return v;
    }
    VelkarisError("VelkarisEnvGetInstCode : Not set VELKARIS_INST_CODE ");
    return "";
}

std::string VelkarisEnvGetUserDir() {
    const char* v = EnvValue(VELKARIS_DEFINE_USR_DIR);
    // HOME replaces an unset variable, not an empty one.
    if (v != NULL) return v;
    v = EnvValue("HOME");
    if (v != NULL) {
        VelkarisWarning("VelkarisEnvGetUserDir : Not set VELKARIS_USR_DIR, use HOME ");
        return v;
    }
    VelkarisError("VelkarisEnvGetUserDir : Not set VELKARIS_USR_DIR ");
    return "";
}

std::string VelkarisEnvGetInstDataDir() {
    // Both getters run before either result is tested, so two missing variables are logged in one
    // call.
    std::string folder = VelkarisEnvGetDataDir();
    std::string code = VelkarisEnvGetInstCode();
    return Joined(folder, code);
}

std::string VelkarisEnvGetInstDir() {
    std::string folder = VelkarisEnvGetBaseDir();
    std::string code = VelkarisEnvGetInstCode();
    return Joined(folder, code);
}

Bool VelkarisEnvGetIsQuiet() {
    return YesNoSwitch(VELKARIS_DEFINE_LOG_QUIET, "VelkarisEnvGetIsQuiet : VELKARIS_LOG_QUIET must be y,Y,n and N");
}

Bool VelkarisEnvGetDebugMode() {
    return YesNoSwitch(VELKARIS_DEFINE_DEBUGMODE, "VelkarisEnvGetDebugMode : VELKARIS_DEBUGMODE must be y,Y,n and N");
}

Bool VelkarisEnvGetIgnoreEmptyFile() {
    return YesNoSwitch(VELKARIS_DEFINE_IGNORE_EMPTYFILE,
                       "VelkarisEnvGetIgnoreEmptyFile : VELKARIS_IGNORE_EMPTYFILE must be y,Y,n and N");
}
