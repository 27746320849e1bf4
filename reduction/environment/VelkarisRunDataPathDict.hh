// Where the raw data of a run lie. The data root (VELKARIS_DATA_DIR) holds
// instrument data folders named like the three-character instrument code,
// optionally followed by two digits; each holds run folders of 18 characters
// that begin with the code and the six-digit run number.
//
// VelkarisRunDataPathDict is the process-wide memory of the run folders
// found or registered by hand, under the run key "%3s%06d" (code, run
// number), so repeated requests are answered without scanning. It is a
// singleton lent to callers; nobody frees it.
#ifndef VELKARIS_VELKARISRUNDATAPATHDICT_HH
#define VELKARIS_VELKARISRUNDATAPATHDICT_HH

#include "core/KoltaTypes.hh"

#include <mutex>
#include <string>
#include <vector>

// Every reduction unit sees this header: the map's own header (and the
// archive headers behind it) stays in the source.
template <typename T>
class Map;

class VelkarisRunDataPathDict {
public:
    static VelkarisRunDataPathDict* getInstance();

    void Initialize();
    void Clear();
    // A key already present is reported and replaced.
    void Add(std::string key, std::vector<std::string> folders);
    std::vector<std::string> Put(std::string key);
    void Dump();

private:
    VelkarisRunDataPathDict();
    ~VelkarisRunDataPathDict();
    VelkarisRunDataPathDict(const VelkarisRunDataPathDict&) = delete;
    VelkarisRunDataPathDict& operator=(const VelkarisRunDataPathDict&) = delete;

    Map<std::vector<std::string> >* _PathMap;
    std::mutex _Lock;
};

std::vector<std::string> VelkarisPutRunDataPathFromDict(std::string key);
void VelkarisAddRunDataPathToDict(std::string key, std::vector<std::string> folders);
void VelkarisDumpRunDataPathDict();
void VelkarisClearRunDataPathDict();

// The data root, or the empty string (with an error) when it is not a folder.
std::string FindRootDataFolder(std::string dataRoot = "");
// Entry 0: the folder named like the code; entry k >= 1: the folder whose name
// ends in the two digits of k - 1; empty entries where there is none.
std::vector<std::string> FindInstDataFolders(std::string instCode, std::string dataRoot = "");
// Appends name to *path with exactly one "/" between them (none after an
// empty path).
void _addPath(std::string* path, std::string* name);
// Run folders of a run, best first (largest sort text). Run 0 gives nothing;
// run numbers above 999999 and codes that are not three characters are
// refused, since a cut run key would name another run.
std::vector<std::string> FindRunDataFolders(std::string instCode, UInt4 runNo, std::vector<std::string> instDataFolders);
std::vector<std::string> FindRunDataFolders(std::string instCode, UInt4 runNo);
std::vector<std::string> FindRunDataFolders(UInt4 runNo);
// The largest run number at or below the bound among the run folders; 0 when
// none qualifies.
UInt4 PutLatestRunNoFromDataFolder(std::string instCode = "", UInt4 upperBound = 900000);
// "params/Velkaris" inside the run's first run folder, or the empty string.
std::string FindEnvironFolderInRunData(std::string instCode, UInt4 runNo, std::vector<std::string> instDataFolders);
std::string FindEnvironFolderInRunData(std::string instCode, UInt4 runNo);
std::string FindEnvironFolderInRunData(UInt4 runNo);

#endif
