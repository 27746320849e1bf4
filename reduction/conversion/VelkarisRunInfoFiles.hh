// The description files a converter loads for a run, made from the
// run-number facades of the wiring and detector information: the front
// ends and the converters that take a run number in one call share them.
// Nothing here is kept: the facades are the caller's.
#ifndef VELKARIS_VELKARISRUNINFOFILES_HH
#define VELKARIS_VELKARISRUNINFOFILES_HH

#include "core/StringTools.hh"
#include "reduction/detector/VelkarisAnaEnvironReader.hh"
#include "reduction/environment/VelkarisEnvironment.hh"
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/VelkarisLogger.hh"

#include <climits>
#include <string>
#include <unistd.h>
#include <vector>

// Longest path made for a description file; a longer one is refused, never cut.
static const size_t kVelkarisMaxInfoPath = PATH_MAX - 1;

// The instrument's folder of description files ("" when it is not set or
// the path would be too long) and the user's folder.
inline std::string VelkarisInstInfoFolder() {
    const std::string inst = VelkarisEnvGetInstDir();
    if (inst.empty()) return "";
    const std::string xml = inst + "/" + VELKARISUSERPRIVXMLFILEPATH;
    return xml.size() > kVelkarisMaxInfoPath ? "" : xml;
}

// A detector range ("All", "first-last" or a bank name, each with an
// optional ":pixels", comma-separated, no blanks) with every bank name
// replaced by its detectors; items that name no bank stay.
template <class DetectorEditor>
std::string VelkarisExpandBanksInRange(DetectorEditor* det, const std::string& params) {
    const std::vector<Int4> banks = det->PutBankIdList();
    if (banks.empty()) return params;
    StringTools st;
    const std::vector<std::string> items = st.SplitString(params, ",", true);
    std::string expanded;
    bool anyBank = false;
    for (size_t i = 0; i < items.size(); ++i) {
        const size_t colon = items[i].find(':');
        const std::string name = items[i].substr(0, colon);
        const std::string suffix = colon == std::string::npos ? std::string() : items[i].substr(colon);
        bool isBank = false;
        for (size_t b = 0; b < banks.size(); ++b) {
            if (banks[b] < 0) continue;
            const std::vector<std::string> info = det->PutBankInfo(static_cast<UInt4>(banks[b]));
            if (info.size() < 2 || info[1].empty()) break;
            if (info[0] != name) continue;
            isBank = true;
            for (size_t k = 1; k < info.size(); ++k) expanded += info[k] + suffix + ",";
        }
        anyBank = anyBank || isBank;
        if (!isBank) expanded += items[i] + ",";
    }
    return (anyBank && !expanded.empty()) ? expanded.substr(0, expanded.size() - 1) : params;
}

// [0] wiring and [1] detector information (XML text, or a private temporary
// file in debug mode), then the run's further files (mask) as full paths,
// found in instXml, else in the user's folder. Empty, or shorter than two,
// when no conversion can be made. detectorInfo() makes the detector text;
// it is called only once the wiring text is made.
template <class WiringEditor, class DetectorInfo>
std::vector<std::string> VelkarisMakeRunInfoFiles(WiringEditor* wiring, DetectorInfo detectorInfo,
                                                  const std::string& envFile, UInt4 runNo,
                                                  const std::string& instXml, const std::string& userDir,
                                                  const std::string& tag) {
    std::vector<std::string> list;
    {
        VelkarisAnaEnvironReader reader(envFile, "");
        if (!reader._Status) {
            VelkarisMessage(tag + "MakeTempInfoFiles >> Failed AnaEnvironReader Initialization");
            return list;
        }
        list = reader.PutParamFiles(runNo, 0, false);
    }
    if (list.empty()) {
        VelkarisMessage(tag + "MakeTempInfoFiles >> Filed to get parameter files from given runNo.");
        return list;
    }
    if (list.size() < 2) list.resize(2);
    list[0] = wiring->MakeTempWiringInfo("", false);
    if (list[0].empty()) {
        VelkarisMessage(tag + "MakeTempInfoFiles >> No SetRunNo ");
        return list;
    }
    list[1] = detectorInfo();
    if (list[1].empty()) {
        VelkarisError(tag + "MakeTempInfoFiles >> ERROR to make detectroInfo ");
        return list;
    }
    for (size_t i = 2; i < list.size(); ++i) {
        const std::string name = list[i];
        if (name.empty()) continue;
        const std::string inInst = instXml + "/" + name;
        const std::string inUser = userDir + "/" + VELKARISUSERPRIVXMLFILEPATH + "/" + name;
        if (inInst.size() <= kVelkarisMaxInfoPath && access(inInst.c_str(), R_OK) == 0) {
            list[i] = inInst;
        } else if (inUser.size() <= kVelkarisMaxInfoPath && access(inUser.c_str(), R_OK) == 0) {
            list[i] = inUser;
        } else {
            VelkarisError(tag + "MakeTempInfoFiles >> Not found file = " + name);
            break;
        }
    }
    return list;
}

#endif
