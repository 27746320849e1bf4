/*
 * Locates the input files of a detector-efficiency correction and hands them to the base class. A
 * detector-information name goes straight to the step that sets the XML search paths and then runs
 * the base's Initialize; a run number is first turned into such a name and joins the same route.
 * The approximate efficiency table comes in separately through LoadDataFile, which does not touch
 * those search paths. Success is reported as a bool, which the constructors drop.
 */
#include "reduction/steps/VelkarisDetectorEfficiencyCorrection.hh"

#include "reduction/detector/VelkarisAnaEnvironReader.hh"
#include "reduction/environment/VelkarisEnvironment.hh"
#include "reduction/environment/VelkarisFileSearch.hh"
#include "reduction/environment/VelkarisLogger.hh"

#include <vector>

VelkarisDetectorEfficiencyCorrection::VelkarisDetectorEfficiencyCorrection()
    : YxaDetectorEfficiencyCorrection(), _MessageTagVelkaris("VelkarisDetectorEfficiencyCorrection::") {}

// The result of the load is dropped here; a caller who must know whether the table was found can
// use the default constructor and call LoadDataFile.
VelkarisDetectorEfficiencyCorrection::VelkarisDetectorEfficiencyCorrection(std::string _datFile)
    : YxaDetectorEfficiencyCorrection(), _MessageTagVelkaris("VelkarisDetectorEfficiencyCorrection::") {
    LoadDataFile(_datFile, "");
}

VelkarisDetectorEfficiencyCorrection::VelkarisDetectorEfficiencyCorrection(std::string _detInfo, std::string _detName)
    : YxaDetectorEfficiencyCorrection(), _MessageTagVelkaris("VelkarisDetectorEfficiencyCorrection::") {
    Initialize(_detInfo, _detName);
}

VelkarisDetectorEfficiencyCorrection::VelkarisDetectorEfficiencyCorrection(UInt4 _runNo, std::string _detName,
                                                                           UInt4 _modeNo)
    : YxaDetectorEfficiencyCorrection(), _MessageTagVelkaris("VelkarisDetectorEfficiencyCorrection::") {
    Initialize(_runNo, _detName, _modeNo);
}

VelkarisDetectorEfficiencyCorrection::~VelkarisDetectorEfficiencyCorrection() {}

bool VelkarisDetectorEfficiencyCorrection::Initialize(std::string _detInfo, std::string _detName) {
    std::string folder = VelkarisEnvGetInstDir();
    if (folder.empty()) folder = VelkarisEnvGetUserDir();
    // With neither folder known the search paths stay as they were, yet the base is still asked
    // and its answer is returned.
    if (folder.empty()) {
        VelkarisWarning(_MessageTagVelkaris + "Initialize > can not get Velkaris environment variables ");
    } else {
        std::vector<std::string> paths;
        paths.push_back(folder + "/" + VELKARISUSERPRIVXMLFILEPATH);
        const std::string base = VelkarisEnvGetBaseDir();
        if (!base.empty()) paths.push_back(base + "/" + VELKARISUSERPRIVXMLFILEPATH);
        SetXmlPath(paths);
    }
    return YxaDetectorEfficiencyCorrection::Initialize(_detInfo, _detName, "");
}

bool VelkarisDetectorEfficiencyCorrection::Initialize(UInt4 _runNo, std::string _detName, UInt4 _modeNo) {
    std::string text = _MessageTagVelkaris + "::Initialize with RunNo : ";
    // Declared outside the block so that the list outlives the reader, which is gone before the
    // base starts its work.
    std::vector<std::string> files;
    {
        VelkarisAnaEnvironReader reader(_runNo, true);
        if (!reader._Status) {
            VelkarisError(text + "Failed to find environ_ana.xml ");
            return false;
        }
        files = reader.PutParamFiles(_runNo, _modeNo, true);
    }
    // The second entry is the one used below, so a list of one fails just as an empty one does.
    if (files.size() < 2) {
        VelkarisError(text + "Filed to find param files from runNo=" + std::to_string(_runNo) +
                      " and mode No=" + std::to_string(_modeNo));
        return false;
    }
    return Initialize(files[1], _detName);
}

bool VelkarisDetectorEfficiencyCorrection::LoadDataFile(std::string _datFile, std::string additionalPath) {
    // The search gives a folder for an empty name; a folder is no table.
    if (_datFile.empty()) return false;
    const std::string path = FindParamFilePath(_datFile, additionalPath);
    if (path.empty()) return false;
    return LoadApproximateData(path);
}
