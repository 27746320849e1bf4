/*
 * Loads the analysis-environment XML and answers which parameter files belong to a run and mode.
 * Each constructor calls Initialize and then one Read, which settles path and folder and hands the
 * file to Parse; Parse fills the instrument texts and appends one record per period to
 * _FileHistory. PutParamFiles then selects from that history and, with resolve, searches in the
 * folder that Read stored in _VelkarisParamFolder. The outcome of the construction is kept in
 * _Status, which later calls of Read or Parse do not change.
 */
#include "reduction/detector/VelkarisAnaEnvironReader.hh"

#include "reduction/detector/DetectorInfoEditorBase.hh"
#include "reduction/environment/VelkarisFileSearch.hh"
#include "reduction/environment/VelkarisRunDataPathDict.hh"

#include <filesystem>
#include <iostream>
#include <system_error>

const std::string VelkarisAnaEnvironReader::KEY_READ_XML = "KEYREADXML";
// Carries the leading slash of the absolute path; the names below are bare and Parse adds the
// separators, giving for instance /environ/analysis/infofilehistory/period.
const std::string VelkarisAnaEnvironReader::ENV = "/environ";
const std::string VelkarisAnaEnvironReader::ENV_ANA = "analysis";
const std::string VelkarisAnaEnvironReader::ENV_ANA_INSTCODE = "instcode";
const std::string VelkarisAnaEnvironReader::ENV_ANA_ORGWIRINGINFO = "originwiringfile";
const std::string VelkarisAnaEnvironReader::ENV_ANA_ORGDETECTORINFO = "positioningfile";
const std::string VelkarisAnaEnvironReader::ENV_ANA_FILEHISTORY = "infofilehistory";
const std::string VelkarisAnaEnvironReader::ENV_ANA_FILEHISTORY_PERIOD = "period";
const std::string VelkarisAnaEnvironReader::ENV_ANA_FILEHISTORY_PERIOD_STARTRUN = "startrun";
const std::string VelkarisAnaEnvironReader::ENV_ANA_FILEHISTORY_PERIOD_ENDRUN = "endrun";
const std::string VelkarisAnaEnvironReader::ENV_ANA_FILEHISTORY_PERIOD_WIRINGINFO = "wiringinfo";
const std::string VelkarisAnaEnvironReader::ENV_ANA_FILEHISTORY_PERIOD_DETECTORINFO = "detectorinfo";
const std::string VelkarisAnaEnvironReader::ENV_ANA_FILEHISTORY_PERIOD_MASKINFO = "maskinfo";
const std::string VelkarisAnaEnvironReader::ENV_ANA_FILEHISTORY_PERIOD_PARAMS = "params";
const std::string VelkarisAnaEnvironReader::ENV_ANA_FILEHISTORY_PERIOD_PARAMS_AT_MODE = "mode";

VelkarisAnaEnvironReader::VelkarisAnaEnvironReader(std::string fileName, std::string folder) : _Status(false) {
    // Has to come first: Parse deletes _parser before making a new one, so the pointer must
    // already be null.
    Initialize();
    _isQuiet = false;
    _Status = Read(fileName, folder);
    if (!_Status) VelkarisError(_MessageTag + "constructor >>  ana_environ is not found. PATH=" + fileName);
}

VelkarisAnaEnvironReader::VelkarisAnaEnvironReader(UInt4 runNo, bool isQuiet) : _Status(false) {
    Initialize();
    _Status = Read(runNo, isQuiet);
    if (!_Status && !_isQuiet) VelkarisError(_MessageTag + "constructor >>  ana_environ is not found in given runNo folder");
}

VelkarisAnaEnvironReader::~VelkarisAnaEnvironReader() {
    delete _parser;
    delete _st;
}

// Assigns both pointers without deleting what they held, so it is for a newly constructed object
// only. _FileHistory and _Status are left as they are.
void VelkarisAnaEnvironReader::Initialize() {
    _parser = nullptr;
    _st = new StringTools();
    _MessageTag = "VelkarisAnaEnvironReader::";
    _InstCode = "";
    _OrgWiringInfoFile = "";
    _OrgDetectorInfoFile = "";
    _OrgMaskInfoFile = "";
    _AnaEnvironFile = "";
    _VelkarisParamFolder = "";
    _isQuiet = false;
}

// _VelkarisParamFolder changes only once a file is found; after a failed search it keeps its
// former value while _AnaEnvironFile is empty.
bool VelkarisAnaEnvironReader::Read(std::string fileName, std::string folder) {
    _AnaEnvironFile = "";
    if (fileName.empty()) fileName = VELKARISDEFAULTANAENVIRONFILE;
    const size_t slash = fileName.rfind('/');
    if (slash != std::string::npos) {
        folder = fileName.substr(0, slash);
        fileName = fileName.substr(slash);
        VelkarisMessage(_MessageTag + "introduced Xml Path = " + folder);
        VelkarisMessage(_MessageTag + "introduced environ_ana.xml=" + fileName);
    }
    const std::string path = FindParamFilePath(fileName, folder);
    if (path.empty()) {
        // Inside a quiet run-number read this is the fallback, not an error
        // of its own.
        if (!_isQuiet) VelkarisError(_MessageTag + "Read >> cannot find file in given path [" + folder + "/" + fileName);
        return false;
    }
    _AnaEnvironFile = path;
    _VelkarisParamFolder = folder;
    return Parse(path);
}

bool VelkarisAnaEnvironReader::Read(UInt4 runNo, bool isQuiet) {
    _AnaEnvironFile = "";
    _VelkarisParamFolder = "";
    // Stored before the fallback at the end, which consults it to keep a missing default file
    // silent.
    _isQuiet = isQuiet;
    const std::string folder = FindEnvironFolderInRunData(runNo);
    std::string found;
    // The error_code overloads keep an unreadable folder from throwing: the scan ends and the
    // default file is tried instead.
    std::error_code ec;
    if (!folder.empty() && std::filesystem::is_directory(folder, ec)) {
        std::filesystem::directory_iterator it(folder, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            if (it->path().filename().string() != VELKARISDEFAULTANAENVIRONFILE) continue;
            std::error_code sec;
            if (std::filesystem::is_directory(it->path(), sec)) continue;
            found = folder + "/" + VELKARISDEFAULTANAENVIRONFILE;
        }
    }
    // A copy that is found but fails to parse makes the read fail; the default file is tried only
    // when no copy was found.
    if (!found.empty()) {
        _AnaEnvironFile = found;
        _VelkarisParamFolder = folder;
        return Parse(found);
    }
    if (!_isQuiet) VelkarisWarning(_MessageTag + "Read >> Cannot Found " + VELKARISDEFAULTANAENVIRONFILE + " in run folder");
    return Read("", "");
}

// Returns false as soon as a required element is missing. Texts read up to then stay set, but no
// period has been added, because the history loop starts after the last of these checks. Errors
// are reported here even in a quiet read.
bool VelkarisAnaEnvironReader::Parse(std::string source) {
    delete _parser;
    _parser = new BoostXmlParser();
    _parser->SetQuiet(!VelkarisEnvGetDebugMode());
    if (!_parser->Load(KEY_READ_XML, source)) {
        VelkarisError(_MessageTag + "Read >> file not found.");
        return false;
    }
    const std::string ana = ENV + "/" + ENV_ANA;
    const std::string history = ana + "/" + ENV_ANA_FILEHISTORY;
    if (!_parser->hasPath(KEY_READ_XML, ENV)) {
        VelkarisError(_MessageTag + "Read >> environ not found.");
        return false;
    }
    if (!_parser->hasPath(KEY_READ_XML, ana)) {
        VelkarisError(_MessageTag + "Read >> analysis not found.");
        return false;
    }
    // Pairs each required element with the member that receives its text, so a further required
    // text needs only a new row.
    const std::pair<const std::string*, std::string*> texts[] = {
        {&ENV_ANA_INSTCODE, &_InstCode},
        {&ENV_ANA_ORGWIRINGINFO, &_OrgWiringInfoFile},
        {&ENV_ANA_ORGDETECTORINFO, &_OrgDetectorInfoFile},
    };
    for (const auto& t : texts) {
        const std::string path = ana + "/" + *t.first;
        if (!_parser->hasPath(KEY_READ_XML, path)) {
            VelkarisError(_MessageTag + "Read >> " + *t.first + " not found.");
            return false;
        }
        *t.second = _parser->PutContent(KEY_READ_XML, path, "");
    }
    if (!_parser->hasPath(KEY_READ_XML, history)) {
        VelkarisError(_MessageTag + "Read >> " + history + " not found.");
        return false;
    }
    const std::string periodPath = history + "/" + ENV_ANA_FILEHISTORY_PERIOD;
    const std::vector<std::string> starts = _parser->PutAttValList(KEY_READ_XML, periodPath, ENV_ANA_FILEHISTORY_PERIOD_STARTRUN);
    if (starts.empty()) {
        VelkarisError(_MessageTag + "Read >> " + periodPath + " not found.");
        return false;
    }
    // Mode lists of all periods together hold at most as many entries as one
    // period with the largest mode: each period of a file may reach the
    // bound, and a hundred of them would ask for a hundred times its memory.
    const size_t maxSlots = static_cast<size_t>(VELKARIS_DETECTORINFO_MAX_ID) + 1;
    size_t slots = 0;
    // Periods from an earlier Parse count as well, since new ones are appended to them.
    for (const AnaEnvironPeriodInfo& p : _FileHistory) slots += p.WiringInfoList.size();
    for (const std::string& s : starts) {
        // Selects one period by its startrun attribute: for 100 the path ends in
        // period,startrun=100.
        const std::string sel = periodPath + "," + ENV_ANA_FILEHISTORY_PERIOD_STARTRUN + "=" + s;
        AnaEnvironPeriodInfo period;
        period.Period.first = _st->StringToUInt4(s);
        period.Period.second = _st->StringToUInt4(_parser->PutContent(KEY_READ_XML, sel, ENV_ANA_FILEHISTORY_PERIOD_ENDRUN));
        const std::string params = sel + "/" + ENV_ANA_FILEHISTORY_PERIOD_PARAMS;
        if (_parser->hasPath(KEY_READ_XML, params)) {
            for (const std::string& mt : _parser->PutAttValList(KEY_READ_XML, params, ENV_ANA_FILEHISTORY_PERIOD_PARAMS_AT_MODE)) {
                // Each period's lists reach the largest mode + 1 entries: a
                // mode is bounded like the ids of the description files.
                const Int4 signedMode = StringTools::ReadInt4(mt.c_str());
                // The sign is tested before the cast, which would turn a negative mode into a
                // large positive number. A rejected mode is skipped; the period and its other
                // modes are kept.
                if (signedMode < 0 || static_cast<UInt4>(signedMode) > VELKARIS_DETECTORINFO_MAX_ID) {
                    VelkarisError(_MessageTag + "Parse >> mode out of range (0 to " +
                                  _st->UInt4ToString(VELKARIS_DETECTORINFO_MAX_ID) + ") : " + mt);
                    continue;
                }
                const UInt4 m = static_cast<UInt4>(signedMode);
                const size_t held = period.WiringInfoList.size();
                // Only growth costs slots: with one entry held, mode 2 needs 2 + 1 - 1 = 2 more,
                // while a mode whose entry exists already needs none and passes whatever the
                // total.
                if (held < static_cast<size_t>(m) + 1 && slots + static_cast<size_t>(m) + 1 - held > maxSlots) {
                    VelkarisError(_MessageTag + "Parse >> more than " + _st->UInt4ToString(static_cast<UInt4>(maxSlots)) +
                                  " modes in all periods at mode : " + mt);
                    continue;
                }
                if (held < static_cast<size_t>(m) + 1) {
                    slots += static_cast<size_t>(m) + 1 - held;
                    // The three lists grow together so that m is a valid index in each. Modes left
                    // out in between get empty names: modes 0 and 2 give three entries, the middle
                    // one empty.
                    period.WiringInfoList.resize(static_cast<size_t>(m) + 1);
                    period.DetectorInfoList.resize(static_cast<size_t>(m) + 1);
                    period.MaskInfoList.resize(static_cast<size_t>(m) + 1);
                }
                const std::string msel = params + "," + ENV_ANA_FILEHISTORY_PERIOD_PARAMS_AT_MODE + "=" + _st->UInt4ToString(m);
                period.WiringInfoList[m] = _parser->PutContent(KEY_READ_XML, msel + "/" + ENV_ANA_FILEHISTORY_PERIOD_WIRINGINFO, "");
                period.DetectorInfoList[m] =
                    _parser->PutContent(KEY_READ_XML, msel + "/" + ENV_ANA_FILEHISTORY_PERIOD_DETECTORINFO, "");
                const std::string mask = msel + "/" + ENV_ANA_FILEHISTORY_PERIOD_MASKINFO;
                // The mask file is optional; without the element the entry stays empty and
                // PutParamFiles leaves it out.
                if (_parser->hasPath(KEY_READ_XML, mask)) period.MaskInfoList[m] = _parser->PutContent(KEY_READ_XML, mask, "");
            }
        } else {
            // Without params elements the period's own files become its single entry, mode 0,
            // which PutParamFiles then gives for any mode.
            ++slots;
            period.WiringInfoList.push_back(_parser->PutContent(KEY_READ_XML, sel + "/" + ENV_ANA_FILEHISTORY_PERIOD_WIRINGINFO, ""));
            period.DetectorInfoList.push_back(
                _parser->PutContent(KEY_READ_XML, sel + "/" + ENV_ANA_FILEHISTORY_PERIOD_DETECTORINFO, ""));
            const std::string mask = sel + "/" + ENV_ANA_FILEHISTORY_PERIOD_MASKINFO;
            period.MaskInfoList.push_back(_parser->hasPath(KEY_READ_XML, mask) ? _parser->PutContent(KEY_READ_XML, mask, "")
                                                                               : std::string());
        }
        _FileHistory.push_back(std::move(period));
    }
    return true;
}

// Yields nothing when no period fits, otherwise two names, and a third if the mask name is
// non-empty; callers can rely on the order but must check the length.
std::vector<std::string> VelkarisAnaEnvironReader::PutParamFiles(UInt4 runNo, UInt4 mode, bool resolve) {
    std::vector<std::string> out;
    if (_FileHistory.empty()) {
        VelkarisError(_MessageTag + "PutParamFiles : no param file history.");
        return out;
    }
    const AnaEnvironPeriodInfo* chosen = nullptr;
    if (runNo != 0) {
        for (const AnaEnvironPeriodInfo& p : _FileHistory) {
            // Both ends belong to the period, and the first match in the history wins: with
            // periods 1-100 and 100-200, run 100 gets the first.
            if (p.Period.first <= runNo && runNo <= p.Period.second) {
                chosen = &p;
                break;
            }
        }
    } else {
        for (const AnaEnvironPeriodInfo& p : _FileHistory) {
            // With >= the later entry wins a tie between equal end runs.
            if (chosen == nullptr || p.Period.second >= chosen->Period.second) chosen = &p;
        }
        // A largest end run of 0 means that no period has one, so nothing is chosen. The history
        // was found non-empty above, so chosen is not null here.
        if (chosen->Period.second == 0) chosen = nullptr;
    }
    if (chosen == nullptr || chosen->WiringInfoList.empty()) return out;
    const size_t index = mode < chosen->WiringInfoList.size() ? mode : 0;
    out.push_back(chosen->WiringInfoList[index]);
    // An empty name holds the detector file's place, so that a mask file stays third.
    out.push_back(index < chosen->DetectorInfoList.size() ? chosen->DetectorInfoList[index] : std::string());
    if (index < chosen->MaskInfoList.size() && !chosen->MaskInfoList[index].empty())
        out.push_back(chosen->MaskInfoList[index]);
    if (resolve) {
        for (std::string& name : out) {
            // A name that the search does not find is returned as it stands, so the result keeps
            // its length.
            const std::string path = FindParamFilePath(name, _VelkarisParamFolder);
            if (!path.empty()) name = path;
        }
    }
    return out;
}

// Prints one block for each index of the wiring list, so modes that were only filled in show up
// with empty names. The size guards cover shorter detector and mask lists, which the public
// _FileHistory allows.
void VelkarisAnaEnvironReader::Dump() {
    std::cout << "InstCode= " << _InstCode << std::endl;
    std::cout << "original wiringInfo = " << _OrgWiringInfoFile << std::endl;
    std::cout << "original detectorInfo = " << _OrgDetectorInfoFile << std::endl;
    for (const AnaEnvironPeriodInfo& p : _FileHistory) {
        std::cout << "------------------------" << std::endl;
        std::cout << "run range = " << p.Period.first << " - " << p.Period.second << std::endl;
        for (size_t j = 0; j < p.WiringInfoList.size(); ++j) {
            std::cout << "-----------" << std::endl;
            std::cout << "  mode No = " << j << std::endl;
            std::cout << "     WiringInfo = " << p.WiringInfoList[j] << std::endl;
            std::cout << "     DetectorInfo = " << (j < p.DetectorInfoList.size() ? p.DetectorInfoList[j] : "") << std::endl;
            std::cout << "     MaskInfo = " << (j < p.MaskInfoList.size() ? p.MaskInfoList[j] : "") << std::endl;
        }
    }
}
