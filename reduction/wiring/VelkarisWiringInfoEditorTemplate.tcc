// Members of VelkarisWiringInfoEditorTemplate; included by its header.

#include <algorithm>
#include <cctype>
#include <new>

template <class T>
VelkarisWiringInfoEditorTemplate<T>::VelkarisWiringInfoEditorTemplate() : _st(nullptr), _WE(nullptr) {
    Initialize();
}

template <class T>
VelkarisWiringInfoEditorTemplate<T>::~VelkarisWiringInfoEditorTemplate() {
    delete _st;
    delete _WE;
}

template <class T>
void VelkarisWiringInfoEditorTemplate<T>::Initialize() {
    delete _st;
    _st = new StringTools();
    _MessageTag = "VelkarisWiringInfoEditorTemplate<T1>::";
    delete _WE;
    _WE = nullptr;
    _tofBinPtnId = 0;
    _maskPtnId = -1;
    _wiringInfoPath = "";
    _Status = true;
    _DetType = VELKARIS_KEY_HEAD_DETTYPE_PSD;
    _runNo = 0;
    _runNos.clear();
    _maskInfoPath = "";
    VelkarisCheckLogQuiet();
}

template <class T>
void VelkarisWiringInfoEditorTemplate<T>::_RenewEditor() {
    if (_WE == nullptr) {
        _WE = new T();
        return;
    }
    // Rebuilt in its own place: an editor a script holds through PutWE then
    // is the new one, never freed memory.
    _WE->~T();
    new (_WE) T();
}

template <class T>
bool VelkarisWiringInfoEditorTemplate<T>::_ReadNew(const std::string& path) {
    _RenewEditor();
    return _WE->Read(path);
}

template <class T>
bool VelkarisWiringInfoEditorTemplate<T>::_HasEditor(const std::string& op) {
    if (_WE != nullptr) return true;
    VelkarisError(_MessageTag + op + " >> SetRunNo must be done at first.");
    return false;
}

template <class T>
bool VelkarisWiringInfoEditorTemplate<T>::SetRunNo(UInt4 runNo, UInt4 mode, std::string envFile) {
    return SetRunNo(_st->UInt4ToString(runNo), _st->UInt4ToString(mode), envFile);
}

template <class T>
bool VelkarisWiringInfoEditorTemplate<T>::SetRunNo(std::string runNos, std::string mode, std::string envFile) {
    if (runNos.empty()) {
        VelkarisError(_MessageTag + "SetRunNo >> run number argument is empty");
        return false;
    }
    std::vector<UInt4> runs = DivMultiContUInt4(runNos);
    if (runs.empty()) {
        VelkarisError(_MessageTag + "SetRunNo >> given runNo is invalid (params=" + runNos + ")");
        return false;
    }
    _runNos = runs;
    _runNo = runs[0];
    const UInt4 modeNo = _st->StringToUInt4(mode);
    VelkarisAnaEnvironReader* reader = new VelkarisAnaEnvironReader(_runNo, true);
    if (!reader->_Status) {
        delete reader;
        reader = new VelkarisAnaEnvironReader(envFile, "");
        if (!reader->_Status) {
            delete reader;
            return false;
        }
    }
    std::vector<std::string> files = reader->PutParamFiles(_runNo, modeNo, true);
    delete reader;
    if (files.empty()) {
        // A run in no period has no file: the previous run's file must not
        // stand in for it, so the facade is left with an editor that has
        // read nothing.
        _wiringInfoPath = "";
        _RenewEditor();
        VelkarisError(_MessageTag + "SetRunNo >> no wiring information for run " + _st->UInt4ToString(_runNo) +
                      " in the analysis environment");
        return false;
    }
    _wiringInfoPath = files[0];
    if (files.size() > 2) _maskInfoPath = files[2];
    VelkarisMessage(_MessageTag + "SetRunNo > _wiringInfoPath = " + _wiringInfoPath);
    return _ReadNew(_wiringInfoPath);
}

template <class T>
bool VelkarisWiringInfoEditorTemplate<T>::SetRunNo(UInt4 runNo, std::string wfile) {
    if (wfile == "-") return SetRunNo(runNo, 0u, "");
    _runNos.assign(1, runNo);
    _runNo = runNo;
    _wiringInfoPath = FindParamFilePath(wfile, "");
    if (_wiringInfoPath.empty()) {
        VelkarisError(_MessageTag + "Failed to read WiringInfo=" + _wiringInfoPath);
        return false;
    }
    return _ReadNew(_wiringInfoPath);
}

template <class T>
bool VelkarisWiringInfoEditorTemplate<T>::SetRunNoWithWiringInfo(std::string runNos, std::string wfile) {
    if (wfile == "-" || wfile.empty()) return SetRunNo(runNos, "0", "");
    if (runNos.empty()) {
        VelkarisError(_MessageTag + "SetRunNo >> run number argument is empty");
        return false;
    }
    std::vector<UInt4> runs = DivMultiContUInt4(runNos);
    if (runs.empty()) {
        VelkarisError(_MessageTag + "SetRunNo >> given runNo is invalid (params=" + runNos + ")");
        return false;
    }
    _runNos = runs;
    _runNo = runs[0];
    _wiringInfoPath = FindParamFilePath(wfile, "");
    if (_wiringInfoPath.empty()) {
        VelkarisError(_MessageTag + "Failed to read WiringInfo=" + _wiringInfoPath);
        return false;
    }
    return _ReadNew(_wiringInfoPath);
}

template <class T>
bool VelkarisWiringInfoEditorTemplate<T>::SetConversionParameter(std::string params, UInt4 ptnId) {
    if (!_HasEditor("SetConversionParameter")) return false;
    if (!_WE->SetConversionParameter(params, ptnId)) {
        VelkarisError(_MessageTag + "SetConversionParameter >> Some Parameters are invalid.");
        return false;
    }
    _tofBinPtnId = ptnId;
    return true;
}

template <class T>
bool VelkarisWiringInfoEditorTemplate<T>::SetDetRange(std::string params) {
    if (!_HasEditor("SetDetRange")) return false;
    return _WE->SetDetRange(params);
}

template <class T>
bool VelkarisWiringInfoEditorTemplate<T>::SetDetParam(std::string params) {
    if (!_HasEditor("SetDetParam")) return false;
    if (!_WE->SetDetParam(params)) return false;
    _DetType = _WE->_detType;
    return true;
}

template <class T>
bool VelkarisWiringInfoEditorTemplate<T>::SetFrameInfo(std::string params) {
    if (!_HasEditor("SetFrameInfo")) return false;
    std::vector<std::string> items = _st->SplitString(params, ",", true);
    if (items.size() == 1) {
        std::string up = items[0];
        for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (up.find("NONE") != std::string::npos) return true;
        VelkarisError(_MessageTag + "SetFrameInfo : Wrong parameters ( " + up + " )");
        return false;
    }
    if (items.size() != 2) return false;
    const Double boundary = _st->StringToDouble(items[1]);
    std::string low = items[0];
    for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    UInt4 frameNo = 1;
    std::string type = low;
    if (low != VelkarisFrameBoundaryInfo::BOUNDARYTYPE_LAMBDA && low != VelkarisFrameBoundaryInfo::BOUNDARYTYPE_ENERGY &&
        low != VelkarisFrameBoundaryInfo::BOUNDARYTYPE_EI && low != VelkarisFrameBoundaryInfo::BOUNDARYTYPE_TOF) {
        type = VelkarisFrameBoundaryInfo::BOUNDARYTYPE_TOF;
        frameNo = _st->StringToUInt4(items[0]);
    }
    if (frameNo > 3) {
        VelkarisError(_MessageTag + "SetFrameInfo params are invalid " + params);
        return false;
    }
    return _WE->SetFrameInfo(frameNo, boundary, type);
}

template <class T>
bool VelkarisWiringInfoEditorTemplate<T>::SetMaskInfo(std::string params, UInt4 _ptnId) {
    if (!_HasEditor("SetMaskParam")) return false;
    // The id is kept as a signed mask pattern id; -1 means none.
    if (_ptnId > WIRINGINFO_MAX_ID) {
        _maskPtnId = -1;
        VelkarisError(_MessageTag + "SetMaskParam >> mask pattern id is out of range (" + _st->UInt4ToString(_ptnId) +
                      ")");
        return false;
    }
    if (!_WE->SetMaskInfo(params, _ptnId)) {
        _maskPtnId = -1;
        VelkarisError(_MessageTag + "SetMaskParam >> Failed to SetMaskInfo.");
        return false;
    }
    const std::string name = _WE->_maskXmlFilePath;
    if (name.empty()) {
        _maskInfoPath = "";
    } else if (name != WiringInfoEditorBase::KEY_USE_DEF_MASK) {
        _maskInfoPath = FindParamFilePath(name, FindEnvironFolderInRunData(_runNo));
        if (_maskInfoPath.empty()) {
            VelkarisError(_MessageTag + "SetMaskParam >> mask file is not found (" + name + ")");
            return false;
        }
    }
    _maskPtnId = static_cast<Int4>(_ptnId);
    return true;
}

template <class T>
bool VelkarisWiringInfoEditorTemplate<T>::SetTimeDependBackGroundInfo(std::string params) {
    if (!_HasEditor("SetTimeDependBackGroundInfo")) return false;
    return _WE->SetTimeDependBackGroundInfo(params);
}

template <class T>
UInt4 VelkarisWiringInfoEditorTemplate<T>::PutNumOfPixelForDet(UInt4 _detId) {
    return _WE == nullptr ? 0 : _WE->PutNumOfPixelForDet(_detId);
}

template <class T>
std::string VelkarisWiringInfoEditorTemplate<T>::MakeTempWiringInfo(std::string folder, bool isFile) {
    if (_WE == nullptr || !_WE->_Status) {
        VelkarisError(_MessageTag + " MakeTempWiringInfo >> No SetRunNo ");
        return "";
    }
    _WE->DeleteAllTofBinInfo();
    _WE->SetTofBinInfo(_tofBinPtnId, 0.0, _maskPtnId);
    if (!isFile && !VelkarisEnvGetDebugMode()) return _WE->OutXml(false);

    std::string dir = folder;
    if (dir.empty()) {
        dir = VelkarisPrivateTempDir();
        if (dir.empty()) {
            VelkarisError(_MessageTag +
                          " MakeTempWiringInfo >> Not found temporal directory. Maybe you did not set Velkaris "
                          "environment variables ");
            return "";
        }
    }
    // The file is written from the indented text Write would save, into a
    // file made exclusively: no existing file or link is followed.
    const std::string text = _WE->OutXml(true);
    if (text.empty()) {
        VelkarisError(_MessageTag + " Fails to save temporal wiring info file as " + dir + "/");
        return "";
    }
    const std::string path =
        VelkarisWritePrivateTempFile(VELKARISUSERPRIVTEMPWIRINGINFOBASE, dir, text, _MessageTag, "wiring info");
    if (!path.empty()) VelkarisMessage(_MessageTag + "MakeTempWiringInfo : Temporal WiringInfo file path = " + path);
    return path;
}
