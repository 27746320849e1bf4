// Run-data search of VelkarisEventDataConverterTemplate: the event files
// (".edb") and T0 index files (".t0b") of the runs, per DAQ module, with T0
// index files made where a module has none. Included by the converter's header.
#include "reduction/environment/VelkarisFileSearch.hh"
#include "reduction/environment/VelkarisRunDataPathDict.hh"

#include <cctype>
#include <cstdlib>
#include <iostream>

namespace velkaris_conversion_detail {

typedef std::vector<std::pair<std::string, std::string> > FolderAndNames;

// The older search's way of filing a name: a name already listed under the
// key (from an earlier folder) wins; the key moves to the end of the order.
inline void AddFileOnce(Map<std::vector<std::string> >* m, const std::string& key, const std::string& path,
                        const std::string& name) {
    std::vector<std::string> l;
    if (m->_Check(key) >= 0) {
        l = m->Find(key);
        m->Remove(key);
    }
    bool listed = false;
    for (size_t i = 0; i < l.size() && !listed; ++i) listed = l[i].find(name) != std::string::npos;
    if (!listed) {
        l.push_back(path);
        std::sort(l.begin(), l.end());
    }
    m->Add(key, l);
}

inline void AppendTo(Map<std::vector<std::string> >* m, const std::string& key, const std::vector<std::string>& l) {
    std::vector<std::string>& held = (*m)[key];
    held.insert(held.end(), l.begin(), l.end());
}

// The folder part of a path that ends in a 24-character file name, with its "/".
inline std::string FolderOfModuleFile(const std::string& path) {
    return path.size() >= 24 ? path.substr(0, path.size() - 24) : std::string();
}

// An index file of the run found outside its run folder: the name starts
// with the run name and its first ".t0b" is at character 20.
inline bool IsRunIndexName(const std::string& name, const std::string& runName) {
    return name.find(runName) == 0 && name.find(".t0b") == 20;
}

}  // namespace velkaris_conversion_detail

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::SetDataPath(std::string dataPath, std::string t0Path, UInt4 runNo, bool isReset,
                                std::vector<std::vector<std::vector<std::vector<Int4>*>*>*>* _PixelInfoStore,
                                std::vector<std::pair<UInt4, UInt4> >* maskModules, bool makeT0b) {
    SetDataPath(dataPath, t0Path, std::vector<UInt4>(1, runNo), isReset, _PixelInfoStore, maskModules, makeT0b);
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::SetDataPath(std::string dataPath, std::string t0Path, std::vector<UInt4> runNumbers, bool isReset,
                                std::vector<std::vector<std::vector<std::vector<Int4>*>*>*>* _PixelInfoStore,
                                std::vector<std::pair<UInt4, UInt4> >* maskModules, bool makeT0b) {
    using namespace velkaris_conversion_detail;
    dataPath = FindRootDataFolder(dataPath);
    if (dataPath.empty()) VelkarisError(_MessageTag + "SetPathToData : Not Found Data Path");
    // Only a search that ran to its end is remembered.
    if (!isReset && _LastSearchDone && dataPath == _LastDataPaths.first && t0Path == _LastDataPaths.second &&
        runNumbers == _RunNumbers) {
        _Status = true;
        return;
    }
    _Status = false;
    _LastSearchDone = false;

    if (runNumbers.empty()) {
        VelkarisError(_MessageTag + "SetDataPath : no run number is given");
        return;
    }
    std::vector<std::string> runNames(runNumbers.size());
    for (size_t k = 0; k < runNumbers.size(); ++k) {
        if (VelkarisMakeRunName(_instCode, runNumbers[k], &runNames[k])) continue;
        if (_instCode.size() != 3)
            VelkarisError(_MessageTag + "SetDataPath : the instrument code must have three characters: \"" +
                          _instCode + "\"");
        else
            VelkarisError(_MessageTag + "SetDataPath : run number above 999999: " + _Str(runNumbers[k]));
        return;
    }
    if (!t0Path.empty() && !VelkarisIsFolder(t0Path)) {
        VelkarisError(_MessageTag + "SetDataPath : not found t0Path= " + t0Path);
        return;
    }
    if (VelkarisIsSharedFolder(t0Path)) {
        VelkarisError(_MessageTag + "SetDataPath : t0Path is a folder every user may write to: " + t0Path);
        return;
    }
    _RunNumbers = runNumbers;
    _runNumber = runNumbers.back();

    const std::vector<std::string> instFolders = FindInstDataFolders(_instCode, dataPath);
    if (instFolders.size() == 1 && instFolders[0].empty()) {
        VelkarisError(_MessageTag + "SetPathToData : There is no path(pathToDataInst) such as ");
        return;
    }
    _DataFiles.Clear();
    _T0DataFiles.Clear();
    _MeasTimeList.assign(14 * runNumbers.size(), 0.0);

    std::vector<std::pair<UInt4, UInt4> > modules;
    const bool fromTable = _PixelInfoStore != NULL;
    if (fromTable) {
        for (size_t i = 0; i < _PixelInfoStore->size(); ++i) {
            const std::vector<std::vector<std::vector<Int4>*>*>* daq = (*_PixelInfoStore)[i];
            if (daq == NULL) continue;
            for (size_t j = 0; j < daq->size(); ++j) {
                if ((*daq)[j] == NULL) continue;
                const std::pair<UInt4, UInt4> m(static_cast<UInt4>(i), static_cast<UInt4>(j));
                if (maskModules != NULL && std::find(maskModules->begin(), maskModules->end(), m) != maskModules->end())
                    continue;
                modules.push_back(m);
            }
        }
    }
    _LastDataPaths = std::make_pair(dataPath, t0Path);

    // Never the shared /tmp: the user's own "ana/tmp", made when missing.
    VelkarisPrivateTempFolder();
    const std::string tmp = FindTempFilePath("", "");
    if (tmp.empty()) {
        VelkarisError(_MessageTag + "SetPathToData : Cannot find path to store temploral files such as ~/ana/tmp");
        return;
    }
    std::vector<std::string> indexFolders;
    indexFolders.push_back(t0Path);
    indexFolders.push_back("");
    indexFolders.push_back(tmp);
    T0TreatToolsBase* tools = _CaseDecoder->PutT0TreatTools();

    for (size_t k = 0; k < runNumbers.size(); ++k) {
        const std::vector<std::string> runFolders = FindRunDataFolders(_instCode, runNumbers[k], instFolders);
        if (runFolders.empty()) return;
        const std::string& runName = runNames[k];

        FolderAndNames events, indexes;
        for (size_t f = 0; f < runFolders.size(); ++f) {
            VelkarisMessage(_MessageTag + "SetDataPath >>> Search in " + runFolders[f]);
            std::vector<VelkarisFolderEntry> entries;
            if (!VelkarisIsFolder(runFolders[f]) || !VelkarisListFolder(runFolders[f], &entries)) continue;
            for (size_t e = 0; e < entries.size(); ++e) {
                const std::string& name = entries[e].name;
                if (!entries[e].isFile || name.find(runName) == std::string::npos) continue;
                if (VelkarisIsModuleFileName(name, ".edb")) {
                    events.push_back(std::make_pair(runFolders[f], name));
                    if (fromTable) continue;
                    const UInt4 daq = static_cast<UInt4>(std::atoi(name.substr(10, 2).c_str()));
                    const UInt4 mod = static_cast<UInt4>(std::strtoul(name.substr(13, 4).c_str(), NULL, 10));
                    const std::pair<UInt4, UInt4> m(daq, mod);
                    if (std::find(modules.begin(), modules.end(), m) == modules.end()) modules.push_back(m);
                } else if (VelkarisIsModuleFileName(name, ".t0b")) {
                    indexes.push_back(std::make_pair(runFolders[f], name));
                }
            }
        }
        if (events.empty()) {
            VelkarisWarning(_MessageTag + "SetDataPath : There is no data file of " + runName);
            continue;
        }

        Map<std::vector<std::string> > runEvents, runIndexes;
        std::vector<std::string> missing;
        for (size_t m = 0; m < modules.size(); ++m) {
            const std::string key = VelkarisModuleKey(modules[m].first, modules[m].second);
            for (int pass = 0; pass < 2; ++pass) {
                const FolderAndNames& found = (pass == 0) ? events : indexes;
                std::vector<std::string> taken, paths;
                for (size_t e = 0; e < found.size(); ++e) {
                    const std::string& name = found[e].second;
                    if (name.find(key) != 10 || std::find(taken.begin(), taken.end(), name) != taken.end()) continue;
                    taken.push_back(name);
                    paths.push_back(_JoinPath(found[e].first, name));
                }
                if (paths.empty()) continue;
                std::sort(paths.begin(), paths.end());
                Map<std::vector<std::string> >& target = (pass == 0) ? runEvents : runIndexes;
                if (target._Check(key) < 0) target.Add(key, paths);
            }
            if (runIndexes._Check(key) < 0) missing.push_back(key);
        }

        // Index files kept outside the run folder by earlier searches.
        if (!missing.empty()) {
            for (size_t f = 0; f < indexFolders.size(); ++f) {
                const std::string& folder = indexFolders[f];
                std::vector<VelkarisFolderEntry> entries;
                if (folder.empty() || VelkarisIsSharedFolder(folder) || !VelkarisListFolder(folder, &entries)) continue;
                for (size_t e = 0; e < entries.size(); ++e) {
                    const std::string& name = entries[e].name;
                    if (!entries[e].isFile || !IsRunIndexName(name, runName)) continue;
                    std::vector<std::string>::iterator it = std::find(missing.begin(), missing.end(), name.substr(10, 6));
                    if (it == missing.end()) continue;
                    runIndexes.Add(*it, std::vector<std::string>(1, _JoinPath(folder, name)));
                    missing.erase(it);
                }
            }
        }

        for (size_t m = 0; makeT0b && m < missing.size(); ++m) {
            const std::string& key = missing[m];
            if (runEvents._Check(key) < 0) continue;
            std::vector<std::string> eventFiles = runEvents.Find(key);
            if (eventFiles.empty()) continue;
            const std::string dir = FolderOfModuleFile(eventFiles[0]);
            if (!VelkarisIsFolder(dir)) {
                VelkarisError(_MessageTag + "SetDataPath2 : not found path=" + dir);
                return;
            }
            std::sort(eventFiles.begin(), eventFiles.end());
            if (tools->readOrgEvent(eventFiles) != 0) {
                std::string text = _MessageTag + "SetDataPath2 : can not read using default T0TreatTools, file=\n";
                for (size_t e = 0; e < eventFiles.size(); ++e) text += "      " + eventFiles[e] + "\n";
                VelkarisWarning(text);
                continue;
            }
            indexFolders[1] = dir;
            const std::string name = runName + "_" + key + "_000.t0b";
            bool made = false;
            // The T0 folder first (one everybody may write to was refused
            // above), then beside the event files, then the user's private
            // folder.
            for (size_t f = 0; f < indexFolders.size() && !made; ++f) {
                if (indexFolders[f].empty()) continue;
                const Int4 r = VelkarisSaveT0IndexExclusive(tools, indexFolders[f], name, f == 2);
                if (r < 0) continue;
                const std::string path = _JoinPath(indexFolders[f], name);
                runIndexes.Add(key, std::vector<std::string>(1, path));
                VelkarisMessage(_MessageTag + "SetDataPath2 : T0 index file " + (r == 0 ? "made: " : "found: ") + path);
                made = true;
            }
            if (!made) VelkarisWarning(_MessageTag + "SetDataPath2 : Fails to create .t0b files for key= " + key);
        }

        for (UInt4 i = 0; i < runEvents.Size(); ++i) AppendTo(&_DataFiles, runEvents.PutKey(i), runEvents.Put(i));
        for (UInt4 i = 0; i < runIndexes.Size(); ++i) AppendTo(&_T0DataFiles, runIndexes.PutKey(i), runIndexes.Put(i));

        // Measurement period: from the first module that has index files.
        if (runIndexes.Size() == 0) {
            VelkarisWarning(_MessageTag + "SetDataPath > t0dataFileList is empty.");
            continue;
        }
        std::vector<std::string> periodFiles;
        for (size_t m = 0; m < modules.size(); ++m) {
            const std::string key = VelkarisModuleKey(modules[m].first, modules[m].second);
            if (runIndexes._Check(key) < 0) continue;
            periodFiles = runIndexes.Find(key);
            break;
        }
        if (periodFiles.empty()) {
            VelkarisWarning(_MessageTag + "SetDataPath > t0dataFileList(0) is empty.");
            continue;
        }
        std::string list;
        for (size_t e = 0; e < periodFiles.size(); ++e) list += "," + periodFiles[e];
        if (tools->readT0IndexEvent(periodFiles) != 0) {
            VelkarisWarning(_MessageTag + "SetDataPath > failed to read T0Index" + list);
            continue;
        }
        const std::vector<Double> period = tools->putMeasPeriodFromT0();
        if (period.empty()) {
            VelkarisWarning(_MessageTag + "SetDataPath > failed to get measurement period from T0Index " + list);
            continue;
        }
        std::copy(period.begin(), period.begin() + std::min<size_t>(14, period.size()), _MeasTimeList.begin() + 14 * k);
    }

    for (UInt4 i = 0; i < _DataFiles.Size(); ++i) {
        if (_DataFiles.Put(i).empty()) continue;
        _Status = true;
        _LastSearchDone = true;
        return;
    }
    std::string runs;
    for (size_t k = 0; k < runNumbers.size(); ++k) runs += _Str(runNumbers[k]) + ",";
    VelkarisError(_MessageTag + "SetDataPath >> No data of given run(s) = " + runs);
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::SetDataPathOld(std::string dataPath, std::string t0Path, std::vector<UInt4> runNumbers,
                                   bool isReset) {
    using namespace velkaris_conversion_detail;
    if (!isReset && _LastSearchDone && dataPath == _LastDataPaths.first && t0Path == _LastDataPaths.second &&
        runNumbers == _RunNumbers) {
        _Status = true;
        return;
    }
    _Status = false;
    _LastSearchDone = false;
    if (!VelkarisIsFolder(dataPath)) {
        std::cout << _MessageTag << "SetDataPath : not found dataPath= " << dataPath << std::endl;
        return;
    }
    if (!t0Path.empty() && !VelkarisIsFolder(t0Path)) {
        std::cout << _MessageTag << "SetDataPath : not found t0Path= " << t0Path << std::endl;
        return;
    }
    if (VelkarisIsSharedFolder(t0Path)) {
        std::cout << _MessageTag << "SetDataPath : t0Path is a folder every user may write to: " << t0Path
                  << std::endl;
        return;
    }
    std::vector<std::string> runNames(runNumbers.size());
    for (size_t k = 0; k < runNumbers.size(); ++k) {
        if (VelkarisMakeRunName(_instCode, runNumbers[k], &runNames[k])) continue;
        if (_instCode.size() != 3)
            std::cout << _MessageTag << "SetDataPath : the instrument code must have three characters: \""
                      << _instCode << "\"" << std::endl;
        else
            std::cout << _MessageTag << "SetDataPath : run number above 999999: " << runNumbers[k] << std::endl;
        return;
    }
    _RunNumbers = runNumbers;

    // Instrument data folders: the code alone is slot 0, the code and two
    // digits d3 d4 slot 10 x d3 + d4 + 1.
    std::vector<std::string> slots(1, "");
    std::vector<VelkarisFolderEntry> rootEntries;
    VelkarisListFolder(dataPath, &rootEntries);
    for (size_t e = 0; e < rootEntries.size(); ++e) {
        const std::string& name = rootEntries[e].name;
        if (_instCode.empty() || name.find(_instCode) == std::string::npos || !rootEntries[e].isFolder) continue;
        size_t slot;
        if (name.size() == 3) {
            slot = 0;
        } else if (name.size() == 5 && std::isdigit(static_cast<unsigned char>(name[3])) &&
                   std::isdigit(static_cast<unsigned char>(name[4]))) {
            slot = 10 * (name[3] - '0') + (name[4] - '0') + 1;
        } else {
            continue;
        }
        if (slots.size() <= slot) slots.resize(slot + 1);
        slots[slot] = _JoinPath(dataPath, name);
    }
    if (slots.size() == 1 && slots[0].empty()) {
        std::cout << _MessageTag << "SetPathToData : There is no path(pathToDataInst) such as " << slots[0]
                  << std::endl;
        return;
    }
    _DataFiles.Clear();
    _T0DataFiles.Clear();
    T0TreatToolsBase* tools = _CaseDecoder->PutT0TreatTools();

    for (size_t k = 0; k < runNumbers.size(); ++k) {
        _LastDataPaths = std::make_pair(dataPath, t0Path);
        _runNumber = runNumbers[k];
        const std::string& runName = runNames[k];
        Map<std::vector<std::string> > runEvents, runIndexes;

        for (size_t s = 0; s < slots.size(); ++s) {
            if (slots[s].empty()) continue;
            std::vector<VelkarisFolderEntry> candidates;
            if (!VelkarisIsFolder(slots[s]) || !VelkarisListFolder(slots[s], &candidates)) {
                std::cout << _MessageTag << "SetPathToData : Cannot open path(pathToDataInst) such as " << slots[s]
                          << std::endl;
                return;
            }
            for (size_t c = 0; c < candidates.size(); ++c) {
                const std::string& folderName = candidates[c].name;
                if (folderName.size() != 18 || folderName.find(runName) != 0 || !candidates[c].isFolder) continue;
                const std::string runFolder = _JoinPath(slots[s], folderName);
                std::vector<VelkarisFolderEntry> entries;
                if (!VelkarisListFolder(runFolder, &entries)) continue;
                for (size_t e = 0; e < entries.size(); ++e) {
                    const std::string& name = entries[e].name;
                    if (!entries[e].isFile) continue;
                    if (VelkarisIsModuleFileName(name, ".edb"))
                        AddFileOnce(&runEvents, name.substr(10, 6), _JoinPath(runFolder, name), name);
                    else if (VelkarisIsModuleFileName(name, ".t0b"))
                        AddFileOnce(&runIndexes, name.substr(10, 6), _JoinPath(runFolder, name), name);
                }
            }
        }

        if (runIndexes.Size() == 0) {
            // Index files of the run kept in the T0 folder, else in the user's temporary folder.
            std::vector<std::string> lookIn;
            if (!t0Path.empty()) {
                if (!VelkarisIsFolder(t0Path)) {
                    std::cout << _MessageTag << "SetPathToData : Cannot open path(pathToDataInst) such as " << t0Path
                              << std::endl;
                    return;
                }
                lookIn.push_back(t0Path);
            }
            for (size_t pass = 0; pass < 2 && runIndexes.Size() == 0; ++pass) {
                if (pass == 1) {
                    VelkarisPrivateTempFolder();
                    const std::string tmp = FindTempFilePath("", "");
                    if (!VelkarisIsFolder(tmp)) {
                        std::cout << _MessageTag << "SetPathToData : failed to open " << tmp << std::endl;
                        return;
                    }
                    lookIn.assign(1, tmp);
                }
                for (size_t f = 0; f < lookIn.size(); ++f) {
                    std::vector<VelkarisFolderEntry> entries;
                    if (!VelkarisListFolder(lookIn[f], &entries)) continue;
                    for (size_t e = 0; e < entries.size(); ++e) {
                        const std::string& name = entries[e].name;
                        if (!entries[e].isFile || !IsRunIndexName(name, runName)) continue;
                        const std::string key = name.substr(10, 6);
                        if (runEvents._Check(key) < 0) continue;
                        runIndexes[key].push_back(_JoinPath(lookIn[f], name));
                    }
                }
                lookIn.clear();
            }
            const bool none = runIndexes.Size() == 0;
            if (none)
                std::cout << _MessageTag << "SetPathToData : There is no t0b file in the dir same as edb."
                          << std::endl;
            // The made index files go beside what was found: the index
            // files, or else the event files.
            const Map<std::vector<std::string> >& from = none ? runEvents : runIndexes;
            for (UInt4 i = 0; i < from.Size(); ++i) {
                const std::vector<std::string> l = from.Put(i);
                if (!l.empty()) _LastDataPaths.second = FolderOfModuleFile(l[0]);
            }
            if (_LastDataPaths.second.empty()) {
                std::cout << _MessageTag << "SetDataPath : No data of runNo= " << runName << std::endl;
                return;
            }
        }

        for (UInt4 i = 0; i < runEvents.Size(); ++i) {
            const std::string key = runEvents.PutKey(i);
            if (runIndexes._Check(key) >= 0) continue;
            if (!VelkarisIsFolder(_LastDataPaths.second)) {
                std::cout << _MessageTag << "SetDataPath : not found t0Path= " << _LastDataPaths.second << std::endl;
                return;
            }
            std::vector<std::string> eventFiles = runEvents.Put(i);
            std::sort(eventFiles.begin(), eventFiles.end());
            // Made indexes go beside the event files (else into the user's
            // private folder), also where the T0 folder held other modules'.
            const std::string folder = FolderOfModuleFile(eventFiles[0]);
            const std::string name = runName + "_" + key + "_000.t0b";
            std::string made;
            if (tools->readOrgEvent(eventFiles) == 0) {
                const bool inTemp = VelkarisIsSameFolder(folder, VelkarisPrivateTempFolder());
                if (VelkarisSaveT0IndexExclusive(tools, folder, name, inTemp) >= 0) {
                    made = _JoinPath(folder, name);
                } else {
                    VelkarisPrivateTempFolder();
                    const std::string tmp = FindTempFilePath("", "");
                    if (tmp.empty()) {
                        VelkarisError(_MessageTag + "SetPathToData : Not Set Environment Variable such as VELKARIS_USR_DIR ");
                        return;
                    }
                    if (VelkarisSaveT0IndexExclusive(tools, tmp, name, true) >= 0) made = _JoinPath(tmp, name);
                }
            }
            if (made.empty()) {
                std::cout << _MessageTag << "SetDataPath : Fails to create .t0b files for key= " << key << std::endl;
                continue;
            }
            runIndexes.Add(key, std::vector<std::string>(1, made));
        }

        for (int pass = 0; pass < 2; ++pass) {
            const Map<std::vector<std::string> >& from = (pass == 0) ? runEvents : runIndexes;
            Map<std::vector<std::string> >& into = (pass == 0) ? _DataFiles : _T0DataFiles;
            for (UInt4 i = 0; i < from.Size(); ++i) {
                const std::string key = from.PutKey(i);
                std::vector<std::string> l;
                if (into._Check(key) >= 0) {
                    l = into.Find(key);
                    into.Remove(key);
                }
                const std::vector<std::string> add = from.Put(i);
                l.insert(l.end(), add.begin(), add.end());
                into.Add(key, l);
            }
        }
    }
    _Status = true;
    _LastSearchDone = true;
}

VELKARIS_CONV_TEMPLATE
std::vector<std::string> VELKARIS_CONV::PutDataFiles(UInt4 daqId, UInt4 modNo, bool isEdb) {
    const std::string key = VelkarisModuleKey(daqId, modNo);
    if (_DataFiles._Check(key) < 0 || _T0DataFiles._Check(key) < 0) return std::vector<std::string>();
    return isEdb ? _DataFiles.Find(key) : _T0DataFiles.Find(key);
}
