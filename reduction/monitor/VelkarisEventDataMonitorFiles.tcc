// Run-file discovery of VelkarisEventDataMonitorTemplate: the run folder
// under the data root, and the event and T0 index files of every registered
// module as they grow and multiply. Included by its header.
#include <dirent.h>
#include <sys/stat.h>

namespace velkaris_monitor_detail {

// The longest folder path and file name the monitor builds; longer ones are
// refused rather than cut to a name of another file.
const size_t kMaxPathLength = 4095;

inline bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Size in bytes; false when the entry cannot be sized.
inline bool FileSize(const std::string& path, UInt8* size) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    *size = static_cast<UInt8>(st.st_size);
    return true;
}

// The entries of a folder in the order the file system lists them.
inline std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> out;
    DIR* dir = opendir(folder.c_str());
    if (dir == NULL) return out;
    while (struct dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") out.push_back(name);
    }
    closedir(dir);
    return out;
}

inline std::string Join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder[folder.size() - 1] == '/') return folder + name;
    return folder + "/" + name;
}

inline bool StartsWith(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }

}  // namespace velkaris_monitor_detail

template <class Converter>
std::pair<std::string, UInt8> VelkarisEventDataMonitorTemplate<Converter>::FindTargetFile(
    UInt4 runNo, UInt4 daqId, UInt4 modNo, UInt4 seqNo, std::string ext, bool isInstFolderFixed) {
    namespace detail = velkaris_monitor_detail;
    std::pair<std::string, UInt8> result("", 0);
    const std::string code = _EDC == NULL ? std::string() : _EDC->_instCode;
    // Six digits of run number, two of DAQ id, three of module and sequence
    // number: anything wider would name a file of another run or module.
    if (code.size() != 3 || runNo > 999999 || daqId > 99 || modNo > 999 || seqNo > 999 || ext.size() != 3)
        return result;
    char runFolder[16], fileName[32];
    std::snprintf(runFolder, sizeof(runFolder), "%s%06u", code.c_str(), runNo);
    std::snprintf(fileName, sizeof(fileName), "%s%06u_%02u_%03u_%03u.%s", code.c_str(), runNo, daqId, modNo, seqNo,
                  ext.c_str());
    if (_dataFolder.size() > detail::kMaxPathLength || _runFolder.size() > detail::kMaxPathLength) {
        VelkarisError(_MessageTag + "FindTargetFile >> the data folder name is too long");
        return result;
    }
    if (!_runFolder.empty()) {
        if (!_keepRunFolderListing || !_runFolderListed) {
            _runFolderEntries.clear();
            if (detail::IsDirectory(_runFolder)) _runFolderEntries = detail::ListFolder(_runFolder);
            _runFolderListed = _keepRunFolderListing;
            // Sorted by name: every module asks for its next files in it.
            _runFolderSorted.resize(_runFolderEntries.size());
            for (size_t i = 0; i < _runFolderEntries.size(); ++i) _runFolderSorted[i] = i;
            std::sort(_runFolderSorted.begin(), _runFolderSorted.end(),
                      [this](size_t a, size_t b) { return _runFolderEntries[a] < _runFolderEntries[b]; });
        }
        const std::vector<std::string>& names = _runFolderEntries;
        // The names that start with fileName lie together in name order; the
        // first of them in the folder's own order that can be sized is taken.
        const std::string head = fileName;
        std::vector<size_t>::const_iterator it =
            std::lower_bound(_runFolderSorted.begin(), _runFolderSorted.end(), head,
                             [&names](size_t a, const std::string& h) { return names[a] < h; });
        std::vector<size_t> candidates;
        for (; it != _runFolderSorted.end() && detail::StartsWith(names[*it], head); ++it) candidates.push_back(*it);
        std::sort(candidates.begin(), candidates.end());
        for (size_t c = 0; c < candidates.size(); ++c) {
            const std::string path = detail::Join(_runFolder, names[candidates[c]]);
            UInt8 size = 0;
            if (!detail::FileSize(path, &size)) continue;
            result = std::make_pair(path, size);
            return result;
        }
        return result;
    }
    const std::vector<std::string> insts = detail::ListFolder(_dataFolder);
    for (size_t i = 0; i < insts.size(); ++i) {
        if (!detail::StartsWith(insts[i], code) || (isInstFolderFixed && insts[i].size() != 3)) continue;
        const std::string inst = detail::Join(_dataFolder, insts[i]);
        if (!detail::IsDirectory(inst)) continue;
        const std::vector<std::string> runs = detail::ListFolder(inst);
        for (size_t j = 0; j < runs.size(); ++j) {
            if (!detail::StartsWith(runs[j], runFolder)) continue;
            const std::string run = detail::Join(inst, runs[j]);
            if (!detail::IsDirectory(run)) continue;
            const std::vector<std::string> names = detail::ListFolder(run);
            for (size_t k = 0; k < names.size(); ++k) {
                if (!detail::StartsWith(names[k], fileName)) continue;
                const std::string path = detail::Join(run, names[k]);
                UInt8 size = 0;
                if (!detail::FileSize(path, &size)) continue;
                _runFolder = run + "/";
                result = std::make_pair(path, size);
                return result;
            }
        }
    }
    return result;
}

template <class Converter>
bool VelkarisEventDataMonitorTemplate<Converter>::UpdateDataModule(UInt4 daqId, UInt4 modNo) {
    if (daqId >= _dataModules.size()) {
        VelkarisError(_MessageTag + "UpdateDataModule : given daqId is too large (" + _Str(daqId) + ")");
        return false;
    }
    if (modNo >= _dataModules[daqId].size()) {
        VelkarisError(_MessageTag + "UpdateDataModule : given modNo is too large (" + _Str(modNo) + ")");
        return false;
    }
    VelkarisEventDataMonitorContainer* rec = _dataModules[daqId][modNo];
    if (rec == NULL) {
        VelkarisError(_MessageTag + "UpdateDataModule : not set files for daqId,modNo=" + _Str(daqId) + "," +
                      _Str(modNo));
        return false;
    }
    bool grown = false;
    for (UInt4 i = 0;; ++i) {
        if (i < rec->Edbfiles.size()) {
            UInt8 size = 0;
            // A file that can no longer be sized keeps its last size.
            if (velkaris_monitor_detail::FileSize(rec->Edbfiles[i].first, &size) && size != rec->Edbfiles[i].second) {
                rec->Edbfiles[i].second = size;
                grown = true;
            }
            continue;
        }
        const std::pair<std::string, UInt8> found = FindTargetFile(_RunNo, daqId, modNo, i, "edb", true);
        if (found.first.empty()) break;
        rec->Edbfiles.push_back(found);
        grown = true;
    }
    for (UInt4 i = 0;; ++i) {
        if (i < rec->T0bfiles.size()) {
            UInt8 size = 0;
            if (velkaris_monitor_detail::FileSize(rec->T0bfiles[i].first, &size)) rec->T0bfiles[i].second = size;
            continue;
        }
        const std::pair<std::string, UInt8> found = FindTargetFile(_RunNo, daqId, modNo, i, "t0b", true);
        if (found.first.empty()) break;
        rec->T0bfiles.push_back(found);
    }
    return grown;
}

template <class Converter>
void VelkarisEventDataMonitorTemplate<Converter>::UpdateDataModules() {
    if (_EDC == NULL) {
        VelkarisError(_MessageTag + "UpdateDataModules : _EDC=NULL");
        isGoodStatus = false;
        return;
    }
    isGoodStatus = true;
    _keepRunFolderListing = true;
    _runFolderListed = false;
    for (size_t i = 0; i < _dataModuleList.size(); ++i) {
        const UInt4 d = _dataModuleList[i].first, m = _dataModuleList[i].second;
        if (UpdateDataModule(d, m)) continue;
        VelkarisError(_MessageTag + "UpdateDataModules() >>> failed update daqid=" + _Str(d) + ", modNo=" + _Str(m));
        isGoodStatus = false;
    }
    _keepRunFolderListing = false;
    _runFolderListed = false;
}
