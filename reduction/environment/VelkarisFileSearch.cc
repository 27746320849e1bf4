/*
 * Tries candidate paths in a fixed order and returns the first that exists, or an empty string.
 * The two public searches share one routine and differ in the subfolder and in whether the
 * instrument's folder is tried. Settings are read after the given folder and the plain name have
 * failed, so a direct hit needs no environment variable.
 */
#include "reduction/environment/VelkarisFileSearch.hh"
#include "reduction/environment/VelkarisHeader.hh"

#include <climits>
#include <sys/stat.h>

namespace {

// Any entry counts (a link by its target); a path whose status cannot be read
// (too long, no permission on a parent) counts as missing.
bool Exists(const std::string& path) {
    // PATH_MAX includes the terminating null, so a path of exactly that size is already too long.
    if (path.empty() || path.size() >= PATH_MAX) return false;
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string Candidate(const std::string& folder, const std::string& sub, const std::string& name) {
    std::string c = folder;
    // Empty parts are left out together with their slash, so an empty name yields the folder
    // itself.
    if (!sub.empty()) c += "/" + sub;
    if (!name.empty()) c += "/" + name;
    return c;
}

}  // namespace

std::string _FindFilePath(std::string fileName, std::string subFolder, std::string folder, Bool isParamFile) {
    if (!folder.empty()) {
        std::string c = Candidate(folder, "", fileName);
        if (Exists(c)) return c;
    }
    // A relative name is resolved against the current folder here.
    if (!fileName.empty() && Exists(fileName)) return fileName;

    std::string instDir = VelkarisEnvGetInstDir();
    // This ends the temporary-file search too, before the user's folder is tried.
    if (instDir.empty()) {
        VelkarisError("FindParamFilePath >> Not found Environment Variable VELKARIS_BASE_DIR or VELKARIS_INST_CODE");
        return "";
    }
    if (isParamFile) {
        std::string c = Candidate(instDir, subFolder, fileName);
        if (Exists(c)) return c;
    }

    std::string userDir = VelkarisEnvGetUserDir();
    if (userDir.empty()) {
        VelkarisError("FindParamFilePath >> Not found Environment Variable VELKARIS_USR_DIR");
        return "";
    }
    std::string c = Candidate(userDir, subFolder, fileName);
    if (Exists(c)) return c;
    return "";
}

std::string FindParamFilePath(std::string fileName, std::string folder) {
    return _FindFilePath(fileName, VELKARISUSERPRIVXMLFILEPATH, folder, true);
}

std::string FindTempFilePath(std::string fileName, std::string folder) {
    return _FindFilePath(fileName, VELKARISUSERPRIVTEMPORALFILEPATH, folder, false);
}
