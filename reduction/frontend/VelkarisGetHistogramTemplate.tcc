// Members of VelkarisGetHistogramTemplate; included by its header.
#include "facility/YxaHeader.hh"
#include "reduction/binning/VelkarisTofOriginCorrection.hh"
#include "reduction/conversion/VelkarisRunInfoFiles.hh"
#include "reduction/environment/VelkarisEnvironment.hh"
#include "reduction/environment/VelkarisFileSearch.hh"
#include "reduction/environment/VelkarisLogger.hh"
#include "reduction/steps/VelkarisSetMask.hh"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace velkaris_frontend_detail {

inline std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

inline std::string WithoutBlanks(const std::string& s) {
    std::string out;
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    return out;
}

}  // namespace velkaris_frontend_detail

#define VELKARIS_GH_TEMPLATE template <class WiringEditor, class DetectorEditor>
#define VELKARIS_GH VelkarisGetHistogramTemplate<WiringEditor, DetectorEditor>

VELKARIS_GH_TEMPLATE
VELKARIS_GH::VelkarisGetHistogramTemplate()
    : _WiringInfoEditor(NULL), _DetectorInfoEditor(NULL), _StringTools(NULL), _RunNo(0), _isPulseHeight(false),
      _StartTime(-1.0), _EndTime(-1.0), _TofShiftPtnId(0xFFFFFFFFu), _L1(-1.0), _isReadTimeDependBackGround(false),
      _InitStatus(false) {
    Initialize();
}

VELKARIS_GH_TEMPLATE
VELKARIS_GH::~VelkarisGetHistogramTemplate() {
    delete _StringTools;
    delete _WiringInfoEditor;
    delete _DetectorInfoEditor;
}

VELKARIS_GH_TEMPLATE
void VELKARIS_GH::Initialize() {
    delete _WiringInfoEditor;
    delete _DetectorInfoEditor;
    delete _StringTools;
    _WiringInfoEditor = new WiringEditor();
    _DetectorInfoEditor = new DetectorEditor();
    _StringTools = new StringTools();
    _MessageTag = "VelkarisGetHistogramTemplate::";
    _InitStatus = false;
    _RunNo = 0;
    _RunNoList.clear();
    _EnvFile = "";
    _DetType = VELKARIS_KEY_HEAD_DETTYPE_PSD;
    _isPulseHeight = false;
    _StartTime = -1.0;
    _EndTime = -1.0;
    _StartDate = "";
    _EndDate = "";
    _TimeSliceList.clear();
    _L1 = -1.0;
    _SamplePosition.clear();
    _CaseInfoFile = "";

    const std::string inst = VelkarisEnvGetInstDir();
    if (inst.empty()) {
        VelkarisError(_MessageTag + "Initialize >> Not found Environment Variable VELKARIS_BASE_DIR or VELKARIS_INST_CODE");
        return;
    }
    const std::string xml = inst + "/" + VELKARISUSERPRIVXMLFILEPATH;
    if (xml.size() > kVelkarisMaxInfoPath) {
        VelkarisError(_MessageTag + "Initialize >> the instrument folder is too long: " + inst);
        return;
    }
    _InstXmlPath = xml;
    const std::string user = VelkarisEnvGetUserDir();
    if (user.empty()) {
        VelkarisError(_MessageTag + "Initialize >> Not found Environment Variable VELKARIS_USR_DIR");
        return;
    }
    _UserDir = user;
    _TofShiftPtnId = 0xFFFFFFFFu;
    _TofShiftParams.clear();
    _TofShiftLambdas.clear();
    _InitStatus = true;
    _isReadTimeDependBackGround = false;
    _TimeDependBackGroundFile = "";
}

VELKARIS_GH_TEMPLATE
bool VELKARIS_GH::_CheckRuns(const std::vector<UInt4>& runs, const std::string& what) {
    if (runs.empty()) {
        VelkarisError(_MessageTag + "SetRunNo >> no run number in " + what);
        return false;
    }
    return _RunsHaveSixDigits(runs, _MessageTag + "SetRunNo >> ");
}

VELKARIS_GH_TEMPLATE
bool VELKARIS_GH::_RunsHaveSixDigits(const std::vector<UInt4>& runs, const std::string& head) const {
    for (size_t i = 0; i < runs.size(); ++i) {
        if (runs[i] > 999999) {
            VelkarisError(head + "run number " + _StringTools->UInt4ToString(runs[i]) + " has more than six digits");
            return false;
        }
    }
    return true;
}

VELKARIS_GH_TEMPLATE
void VELKARIS_GH::_TakeRunFromWiring() {
    _RunNo = _WiringInfoEditor->_runNo;
    _RunNoList = _WiringInfoEditor->_runNos;
}

VELKARIS_GH_TEMPLATE
bool VELKARIS_GH::SetRunNo(UInt4 runNo, UInt4 mode_no, std::string env_file) {
    return SetRunNo(_StringTools->UInt4ToString(runNo), _StringTools->UInt4ToString(mode_no), env_file);
}

VELKARIS_GH_TEMPLATE
bool VELKARIS_GH::SetRunNo(std::string runNos, std::string mode_no, std::string env_file) {
    if (!_CheckRuns(DivMultiContUInt4(runNos), runNos)) return false;
    if (!_WiringInfoEditor->SetRunNo(runNos, mode_no, env_file)) return false;
    if (!_DetectorInfoEditor->SetRunNo(runNos, mode_no, env_file)) return false;
    _EnvFile = env_file;
    _TakeRunFromWiring();
    return true;
}

VELKARIS_GH_TEMPLATE
bool VELKARIS_GH::SetRunNo(UInt4 runNo, std::string wfile, std::string dfile, std::string mode_no) {
    return SetRunNo(_StringTools->UInt4ToString(runNo), wfile, dfile, mode_no);
}

VELKARIS_GH_TEMPLATE
bool VELKARIS_GH::SetRunNo(std::string runNos, std::string wfile, std::string dfile, std::string mode_no) {
    if (!_CheckRuns(DivMultiContUInt4(runNos), runNos)) return false;
    if (wfile == "-" || wfile.empty()) {
        if (!_WiringInfoEditor->SetRunNo(runNos, mode_no, "")) return false;
    } else if (!_WiringInfoEditor->SetRunNoWithWiringInfo(runNos, wfile)) {
        VelkarisError(_MessageTag + "SetRunNo >> WiringInfo is invalid. (" + wfile + ")");
        return false;
    }
    if (dfile == "-" || dfile.empty()) {
        if (!_DetectorInfoEditor->SetRunNo(runNos, mode_no, "")) return false;
    } else if (!_DetectorInfoEditor->SetRunNoWithDetectorInfo(runNos, dfile)) {
        VelkarisError(_MessageTag + "SetRunNo >> DetectorInfo is invalid. (" + dfile + ")");
        return false;
    }
    _EnvFile = "";
    _TakeRunFromWiring();
    return true;
}

VELKARIS_GH_TEMPLATE
std::vector<std::string> VELKARIS_GH::MakeTempInfoFiles() {
    return VelkarisMakeRunInfoFiles(
        _WiringInfoEditor, [this] { return MakeTempDetectorInfo(); }, _EnvFile, _RunNo, _InstXmlPath, _UserDir,
        _MessageTag);
}

VELKARIS_GH_TEMPLATE
std::string VELKARIS_GH::MakeTempDetectorInfo() {
    if (_L1 >= 0.0) {
        if (!_DetectorInfoEditor->_CheckDEStatus("SetInstInfoL1") || !_DetectorInfoEditor->SetInstInfoL1(_L1)) {
            VelkarisError(_MessageTag + "MakeTempDetectorInfo >> Failed to set L1=" +
                          _StringTools->DoubleToString(_L1));
            return "";
        }
    }
    if (!_SamplePosition.empty()) {
        if (_SamplePosition.size() < 3 || !_DetectorInfoEditor->_CheckDEStatus("SetInstInfoSamplePosition") ||
            !_DetectorInfoEditor->SetInstInfoSamplePosition(_SamplePosition[0], _SamplePosition[1],
                                                            _SamplePosition[2])) {
            VelkarisError(_MessageTag + "MakeTempDetectorInfo >> Failed to set SamplePosition=");
            return "";
        }
    }
    return _DetectorInfoEditor->MakeTempDetectorInfo("");
}

VELKARIS_GH_TEMPLATE
bool VELKARIS_GH::SetDetRange(std::string params) {
    params = velkaris_frontend_detail::WithoutBlanks(params);
    return _WiringInfoEditor->SetDetRange(VelkarisExpandBanksInRange(_DetectorInfoEditor, params));
}

VELKARIS_GH_TEMPLATE
bool VELKARIS_GH::_SetMask(ElementContainerMatrix* ecm) {
    const std::string file = _WiringInfoEditor->_maskInfoPath;
    if (file.empty()) return true;
    VelkarisSetMask mask(ecm);
    if (!mask.ReadFile(file)) {
        VelkarisError(_MessageTag + "_SetMask >>> Fails SetMask::ReadFile " + file);
        return false;
    }
    if (!mask.Execute()) {
        VelkarisError(_MessageTag + "_SetMask >>> Fails SetMask::Execute ");
        return false;
    }
    VelkarisMessage(_MessageTag + "SetMask >>> MaskInfo = " + file);
    return true;
}

VELKARIS_GH_TEMPLATE
bool VELKARIS_GH::SetConversionParameter(std::string params, UInt4 _ptnId) {
    return _WiringInfoEditor->SetConversionParameter(params, _ptnId);
}

VELKARIS_GH_TEMPLATE
bool VELKARIS_GH::SetFrameInfo(std::string params) { return _WiringInfoEditor->SetFrameInfo(params); }

VELKARIS_GH_TEMPLATE
bool VELKARIS_GH::SetDetParam(std::string params) {
    if (!_WiringInfoEditor->SetDetParam(params)) return false;
    _DetType = _WiringInfoEditor->_DetType;
    _isPulseHeight = _WiringInfoEditor->_withPH;
    return true;
}

VELKARIS_GH_TEMPLATE
bool VELKARIS_GH::SetMaskInfo(std::string params, UInt4 _ptnId) {
    return _WiringInfoEditor->SetMaskInfo(params, _ptnId);
}

VELKARIS_GH_TEMPLATE
bool VELKARIS_GH::SetTimeDependBackGroundInfo(std::string params) {
    return _WiringInfoEditor->SetTimeDependBackGroundInfo(params);
}

VELKARIS_GH_TEMPLATE
UInt4 VELKARIS_GH::PutNumOfPixelForDet(UInt4 _detId) { return _WiringInfoEditor->PutNumOfPixelForDet(_detId); }

VELKARIS_GH_TEMPLATE
std::string VELKARIS_GH::MakeTempWiringInfo(std::string priv_path) {
    return _WiringInfoEditor->MakeTempWiringInfo(priv_path, false);
}

VELKARIS_GH_TEMPLATE
Double VELKARIS_GH::PutL1() { return _DetectorInfoEditor->PutInstL1(); }

VELKARIS_GH_TEMPLATE
Double VELKARIS_GH::PutTypicalL2() { return _DetectorInfoEditor->PutInstTypicalL2(); }

VELKARIS_GH_TEMPLATE
Double VELKARIS_GH::PutTypicalDS() { return _DetectorInfoEditor->PutInstTypicalDS(); }

VELKARIS_GH_TEMPLATE
void VELKARIS_GH::SetSaveFileOfTimeDependBackGround(std::string path) {
    _isReadTimeDependBackGround = false;
    _TimeDependBackGroundFile = path;
}

VELKARIS_GH_TEMPLATE
bool VELKARIS_GH::SetFileOfTimeDependBackGround(std::string path) {
    const std::string found = FindParamFilePath(path, "");
    if (found.empty()) return false;
    _isReadTimeDependBackGround = true;
    _TimeDependBackGroundFile = found;
    return true;
}

VELKARIS_GH_TEMPLATE
bool VELKARIS_GH::SetTimeRange(std::string params) {
    _StartTime = -1.0;
    _EndTime = -1.0;
    _StartDate = "";
    _EndDate = "";
    _TimeSliceList.clear();
    if (velkaris_frontend_detail::Upper(params) == "ALL") return true;
    const std::vector<std::string> pieces = _StringTools->SplitString(params, ",", true);
    if (pieces.size() == 1) {
        const std::string path = FindParamFilePath(params, "");
        if (path.empty()) return false;
        std::ifstream in(path.c_str());
        if (!in) {
            VelkarisError(_MessageTag + "SetTimeRange >>  Failed to read " + path);
            return false;
        }
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '#') continue;
            const std::vector<std::string> v = _StringTools->SplitString(line, ",", true);
            if (v.size() != 2) {
                VelkarisWarning(_MessageTag + "SetTimeRange : invalid text line (" + line + ")");
                continue;
            }
            _TimeSliceList.push_back(_StringTools->StringToDouble(v[0]));
            _TimeSliceList.push_back(_StringTools->StringToDouble(v[1]));
        }
        if (_TimeSliceList.empty()) {
            VelkarisWarning(_MessageTag + "SetTimeRange : file found but no content");
            return false;
        }
        // Time slices take the place of cases.
        _CaseInfoFile = "";
        return true;
    }
    if (pieces.size() == 2) {
        _StartTime = _StringTools->StringToDouble(pieces[0]);
        _EndTime = _StringTools->StringToDouble(pieces[1]);
        return true;
    }
    if (pieces.size() != 4) return false;
    const std::string invalid = _MessageTag + "SetTimeRange : parameters format is invalide. params=" + params;
    if (pieces[0].find('/') == std::string::npos || pieces[2].find('/') == std::string::npos ||
        pieces[1].find(':') == std::string::npos || pieces[3].find(':') == std::string::npos) {
        VelkarisError(invalid);
        return false;
    }
    for (int pair = 0; pair < 2; ++pair) {
        const std::vector<std::string> date = _StringTools->SplitString(pieces[2 * pair], "/", true);
        const std::vector<std::string> time = _StringTools->SplitString(pieces[2 * pair + 1], ":", true);
        if (date.size() != 3 || time.size() != 3) {
            VelkarisError(invalid);
            return false;
        }
        const std::string text =
            date[0] + "," + date[1] + "," + date[2] + "," + time[0] + "," + time[1] + "," + time[2] + ",0.0";
        VelkarisMessage(_MessageTag + "SetTImeRange >> Time Slice (Date form) = " + text);
        (pair == 0 ? _StartDate : _EndDate) = text;
    }
    return true;
}

VELKARIS_GH_TEMPLATE
bool VELKARIS_GH::SetCaseInfo(std::string params) {
    const std::vector<std::string> pieces = _StringTools->SplitString(params, ",", true);
    if (pieces.size() != 1) return true;
    if (velkaris_frontend_detail::Upper(pieces[0]).find("NONE") != std::string::npos) return true;
    _CaseInfoFile = FindParamFilePath(pieces[0], "");
    if (_CaseInfoFile.empty()) {
        VelkarisError(_MessageTag + "SetCaseInfo : not found parameter file = " + pieces[0]);
        return false;
    }
    return true;
}

VELKARIS_GH_TEMPLATE
bool VELKARIS_GH::SetTofShiftInfo(UInt4 ptnId, std::string xparams, std::string lambdas) {
    _TofShiftPtnId = ptnId;
    bool ok = false;
    if (ptnId != 0) {
        VelkarisTofOriginCorrection correction;
        if (!correction.SetTofOriginCorrectionType(ptnId)) {
            VelkarisError(_MessageTag + "SetTofShiftInfo >> ptnId is invalid.(" + _StringTools->UInt4ToString(ptnId) +
                          ")");
        } else if (xparams.empty()) {
            ok = true;
        } else {
            const std::vector<std::string> p = _StringTools->SplitString(xparams, ",", true);
            if (p.size() == correction.PutNumOfParam()) {
                _TofShiftParams.clear();
                for (size_t i = 0; i < p.size(); ++i) _TofShiftParams.push_back(_StringTools->StringToDouble(p[i]));
                ok = true;
            } else {
                VelkarisError(_MessageTag + "SetTofShiftInfo >> params size is not match. ");
            }
        }
    } else {
        const std::vector<std::string> x = _StringTools->SplitString(xparams, ",", true);
        const std::vector<std::string> l = _StringTools->SplitString(lambdas, ",", true);
        if (x.size() == l.size()) {
            _TofShiftParams.clear();
            _TofShiftLambdas.clear();
            for (size_t i = 0; i < x.size(); ++i) {
                _TofShiftParams.push_back(_StringTools->StringToDouble(x[i]));
                _TofShiftLambdas.push_back(_StringTools->StringToDouble(l[i]));
            }
            ok = true;
        } else {
            VelkarisWarning(_MessageTag + "SetTofShiftInfo >> two params conflict ");
        }
    }
    if (!ok) {
        _TofShiftPtnId = 0xFFFFFFFFu;
        _TofShiftParams.clear();
        _TofShiftLambdas.clear();
    }
    return ok;
}

VELKARIS_GH_TEMPLATE
bool VELKARIS_GH::SetTofShiftInfo(std::string params) {
    const std::vector<std::string> p = _StringTools->SplitString(params, ",", true);
    if (p.empty()) {
        VelkarisError(_MessageTag + "SetTofShiftInfo >> params are invalid.");
        return false;
    }
    std::string rest;
    for (size_t i = 1; i < p.size(); ++i) rest += (i == 1 ? "" : ",") + p[i];
    return SetTofShiftInfo(_StringTools->StringToUInt4(p[0]), rest, "");
}

VELKARIS_GH_TEMPLATE
bool VELKARIS_GH::SetL1(Double l1) {
    _L1 = l1;
    return true;
}

VELKARIS_GH_TEMPLATE
bool VELKARIS_GH::SetSamplePosition(Double px, Double py, Double pz) {
    _SamplePosition.clear();
    _SamplePosition.push_back(px);
    _SamplePosition.push_back(py);
    _SamplePosition.push_back(pz);
    return true;
}

#undef VELKARIS_GH
#undef VELKARIS_GH_TEMPLATE
