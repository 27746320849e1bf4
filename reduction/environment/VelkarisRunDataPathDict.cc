/*
 * Searches the data root for the folders of a run and remembers what it finds. A search goes from
 * the root to the instrument folders and from these to the run folders, sorts them best first and
 * stores the list in one shared dictionary under the run key, from which later requests are
 * answered. The parameter folder is looked up in the best run folder, while the latest run number
 * is read from the folder names on each call, without the dictionary. A mutex guards the map
 * between threads.
 */
#include "reduction/environment/VelkarisRunDataPathDict.hh"
#include "reduction/environment/VelkarisHeader.hh"

#include "core/Map.hh"
#include "core/StringTools.hh"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// The largest number that fits the six digits of a run key.
const UInt4 kMaxRunNo = 999999;
const size_t kRunFolderNameLength = 18;

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The listing's own type spares a stat per entry; links and file systems that
// do not report types are asked, so a link counts by its target.
bool IsFolder(const std::string& path, unsigned char type) {
    if (type == DT_DIR) return true;
    if (type != DT_UNKNOWN && type != DT_LNK) return false;
    return IsFolder(path);
}

// Calls f(name, type) for every entry of the folder but "." and "..", in the
// order the file system lists them. False when the folder cannot be opened.
template <typename F>
bool ForEachEntry(const std::string& folder, F f) {
    DIR* d = opendir(folder.c_str());
    if (d == NULL) return false;
    while (struct dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
        // The name belongs to the directory stream and may be overwritten by the next readdir, so
        // f must copy what it keeps.
        f(n, e->d_type);
    }
    closedir(d);
    return true;
}

std::string Joined(std::string path, std::string name) {
    _addPath(&path, &name);
    return path;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string RunKey(const std::string& code, UInt4 runNo) {
    char buf[32];
    // Code "ABC" and run 42 give "ABC000042". The widths pad but do not cut, so IsSearchableRun
    // has to come first to keep the key at nine characters.
    snprintf(buf, sizeof(buf), "%3s%06u", code.c_str(), runNo);
    return buf;
}

// Run 0 is silently empty; a run key that would be cut is refused.
bool IsSearchableRun(const std::string& code, UInt4 runNo) {
    if (runNo == 0) return false;
    // Seven digits would make a ten-character key: "ABC1000000" would also match a folder of run
    // 100000 whose next character is 0.
    if (runNo > kMaxRunNo) {
        VelkarisError("FindRunDataFolders : run number " + std::to_string(runNo) + " is above " +
                      std::to_string(kMaxRunNo) + ".");
        return false;
    }
    if (code.size() != 3) {
        VelkarisError("FindRunDataFolders : instrument code \"" + code + "\" must have three characters.");
        return false;
    }
    return true;
}

// "params/Velkaris" inside the best run folder only; each step must be listed
// by its exact name and be a folder.
std::string ParamsFolderIn(const std::vector<std::string>& runFolders) {
    if (runFolders.empty()) return "";
    StringTools st;
    // level holds the folders reached so far. When a step is missing it becomes empty, the
    // remaining steps have nothing to list and the result is empty; the other run folders are not
    // tried.
    std::vector<std::string> level(1, runFolders[0]);
    for (const std::string& step : st.SplitString(VELKARISENVIRONPATHINRUNFOLDER, "/")) {
        std::vector<std::string> next;
        for (const std::string& folder : level) {
            ForEachEntry(folder, [&](const char* n, unsigned char type) {
                if (step != n) return;
                std::string path = Joined(folder, n);
                if (IsFolder(path, type)) next.push_back(path);
            });
        }
        level.swap(next);
    }
    return level.empty() ? std::string() : level.back();
}

}  // namespace

VelkarisRunDataPathDict::VelkarisRunDataPathDict() : _PathMap(new Map<std::vector<std::string> >()) {}

// Map is only declared in the header, so the destructor has to stand here, where the type is
// complete and delete can run its destructor.
VelkarisRunDataPathDict::~VelkarisRunDataPathDict() { delete _PathMap; }

VelkarisRunDataPathDict* VelkarisRunDataPathDict::getInstance() {
    // Never destroyed, like the logger: other libraries' static destructors
    // may still ask for run folders while the process exits.
    static VelkarisRunDataPathDict* instance = new VelkarisRunDataPathDict();
    return instance;
}

void VelkarisRunDataPathDict::Initialize() { Clear(); }

void VelkarisRunDataPathDict::Clear() {
    std::lock_guard<std::mutex> guard(_Lock);
    _PathMap->Clear();
}

void VelkarisRunDataPathDict::Add(std::string key, std::vector<std::string> folders) {
    bool replaced = false;
    {
        std::lock_guard<std::mutex> guard(_Lock);
        // Removal and addition share one lock, so no other thread can find the key missing between
        // them.
        replaced = _PathMap->_Check(key) >= 0;
        if (replaced) _PathMap->Remove(key);
        _PathMap->Add(key, folders);
    }
    // Logged outside the lock: logging may wait for the script's output.
    if (replaced) VelkarisWarning("VelkarisRunDataPathDict::Add  Already Added this runNo = " + key);
}

std::vector<std::string> VelkarisRunDataPathDict::Put(std::string key) {
    std::lock_guard<std::mutex> guard(_Lock);
    // An empty list stands both for an unknown key and for one stored without folders; the search
    // functions scan again in either case. The check and Find share the lock, so the key cannot
    // vanish in between.
    if (_PathMap->_Check(key) < 0) return std::vector<std::string>();
    return _PathMap->Find(key);
}

void VelkarisRunDataPathDict::Dump() {
    std::lock_guard<std::mutex> guard(_Lock);
    _PathMap->Dump();
    fflush(stdout);
}

std::vector<std::string> VelkarisPutRunDataPathFromDict(std::string key) {
    return VelkarisRunDataPathDict::getInstance()->Put(key);
}
void VelkarisAddRunDataPathToDict(std::string key, std::vector<std::string> folders) {
    VelkarisRunDataPathDict::getInstance()->Add(key, folders);
}
void VelkarisDumpRunDataPathDict() { VelkarisRunDataPathDict::getInstance()->Dump(); }
void VelkarisClearRunDataPathDict() { VelkarisRunDataPathDict::getInstance()->Clear(); }

void _addPath(std::string* path, std::string* name) {
    if (path == NULL || name == NULL) return;
    // "/data" and "/data/" with "ABC" both give "/data/ABC"; an empty path gives "ABC", which
    // stays relative.
    if (!path->empty() && (*path)[path->size() - 1] != '/') path->push_back('/');
    path->append(*name);
}

std::string FindRootDataFolder(std::string dataRoot) {
    if (dataRoot.empty()) {
        dataRoot = VelkarisEnvGetDataDir();
        if (dataRoot.empty()) {
            VelkarisError("FindRootDataFolder : VELKARIS_DATA_DIR is empty. ");
            return "";
        }
    }
    if (IsFolder(dataRoot)) return dataRoot;
    VelkarisError("FindRootDataFolder : not found dataPath= " + dataRoot);
    return "";
}

std::vector<std::string> FindInstDataFolders(std::string instCode, std::string dataRoot) {
    std::string root = FindRootDataFolder(dataRoot);
    if (root.empty()) return std::vector<std::string>();
    // Entry 0 exists even when nothing matches, so callers must skip empty entries.
    std::vector<std::string> out(1);
    bool listed = ForEachEntry(root, [&](const char* n, unsigned char type) {
        std::string name(n);
        if (name.find(instCode) == std::string::npos) return;
        std::string path = Joined(root, name);
        if (!IsFolder(path, type)) return;
        // A three-character name that contains a three-character code is the code itself.
        if (name.size() == 3) {
            out[0] = path;
        } else if (name.size() == 5 && IsDigit(name[3]) && IsDigit(name[4])) {
            // "ABC00" goes to entry 1 and "ABC07" to entry 8, which grows a shorter list to 9. The
            // place comes from the name, so the order of the listing does not matter, and gaps
            // stay empty.
            size_t k = static_cast<size_t>((name[3] - '0') * 10 + (name[4] - '0') + 1);
            if (out.size() < k + 1) out.resize(k + 1);
            out[k] = path;
        }
    });
    if (!listed) {
        VelkarisError("FindInstDataFolder : not found root dir= " + root);
        return std::vector<std::string>();
    }
    return out;
}

std::vector<std::string> FindRunDataFolders(std::string instCode, UInt4 runNo, std::vector<std::string> instDataFolders) {
    if (!IsSearchableRun(instCode, runNo)) return std::vector<std::string>();
    const std::string key = RunKey(instCode, runNo);
    std::vector<std::string> found = VelkarisPutRunDataPathFromDict(key);
    // The key holds just code and run, so a remembered list is returned whatever instrument
    // folders are passed. An empty list starts a new scan, which lets data that arrive later be
    // found.
    if (!found.empty()) return found;

    for (const std::string& folder : instDataFolders) {
        if (folder.empty()) continue;
        // The name test comes first: of the tens of thousands of entries of
        // an instrument folder only the run's own few are ever stat'ed.
        bool listed = ForEachEntry(folder, [&](const char* n, unsigned char type) {
            if (strncmp(n, key.c_str(), key.size()) != 0 || strlen(n) != kRunFolderNameLength) return;
            std::string path = Joined(folder, n);
            if (IsFolder(path, type)) found.push_back(path);
        });
        if (!listed) VelkarisWarning("FindRunDataFolders : Cannot open path such as " + folder);
    }
    // Best first by the six characters seventh to second from the end.
    std::stable_sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        return a.compare(a.size() - 7, 6, b, b.size() - 7, 6) > 0;
    });
    VelkarisAddRunDataPathToDict(key, found);
    return found;
}

std::vector<std::string> FindRunDataFolders(std::string instCode, UInt4 runNo) {
    if (!IsSearchableRun(instCode, runNo)) return std::vector<std::string>();
    // A run already found needs no listing of the data root either.
    std::vector<std::string> found = VelkarisPutRunDataPathFromDict(RunKey(instCode, runNo));
    if (!found.empty()) return found;
    return FindRunDataFolders(instCode, runNo, FindInstDataFolders(instCode, ""));
}

std::vector<std::string> FindRunDataFolders(UInt4 runNo) {
    std::string code = VelkarisEnvGetInstCode();
    if (code.empty()) {
        VelkarisError("FindRunDataFolder : InstCode is not defined.");
        return std::vector<std::string>();
    }
    return FindRunDataFolders(code, runNo);
}

UInt4 PutLatestRunNoFromDataFolder(std::string instCode, UInt4 upperBound) {
    if (instCode.empty()) instCode = VelkarisEnvGetInstCode();
    if (instCode.empty()) {
        VelkarisError("FindLatestRunDataFolder : InstCode is not defined.");
        return 0;
    }
    // 0 means none found; since a number must exceed latest to count, run 0 is never taken.
    UInt4 latest = 0;
    for (const std::string& folder : FindInstDataFolders(instCode, "")) {
        if (folder.empty() || !IsFolder(folder)) continue;
        ForEachEntry(folder, [&](const char* n, unsigned char type) {
            std::string name(n);
            if (name.size() != kRunFolderNameLength || name.compare(0, 3, instCode) != 0) return;
            // Only six digits are a run number: anything else would read as
            // another (or a negative) number.
            UInt4 runNo = 0;
            for (size_t i = 3; i < 9; ++i) {
                if (!IsDigit(name[i])) return;
                // The digits "000120" build up as 0, 0, 0, 1, 12, 120.
                runNo = runNo * 10 + static_cast<UInt4>(name[i] - '0');
            }
            // The bounds come before the folder test, so a link or an entry of unknown type costs
            // a stat only if it would be the new largest.
            if (runNo > upperBound || runNo <= latest) return;
            if (IsFolder(Joined(folder, name), type)) latest = runNo;
        });
    }
    return latest;
}

std::string FindEnvironFolderInRunData(std::string instCode, UInt4 runNo, std::vector<std::string> instDataFolders) {
    return ParamsFolderIn(FindRunDataFolders(instCode, runNo, instDataFolders));
}

std::string FindEnvironFolderInRunData(std::string instCode, UInt4 runNo) {
    // Empty both when the run has no folder and when its best folder lacks the parameter folder.
    return ParamsFolderIn(FindRunDataFolders(instCode, runNo));
}

std::string FindEnvironFolderInRunData(UInt4 runNo) {
    std::string code = VelkarisEnvGetInstCode();
    if (code.empty()) {
        VelkarisError("FindEnvironFolderInRunData : InstCode is not defined.");
        return "";
    }
    return FindEnvironFolderInRunData(code, runNo);
}
