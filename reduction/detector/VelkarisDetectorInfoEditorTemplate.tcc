// Members of VelkarisDetectorInfoEditorTemplate; included by its header.

#include <new>

template <class T>
VelkarisDetectorInfoEditorTemplate<T>::VelkarisDetectorInfoEditorTemplate() {
    Initialize();
    _DE = new T();
}

template <class T>
VelkarisDetectorInfoEditorTemplate<T>::VelkarisDetectorInfoEditorTemplate(std::string pathOrXml, bool reader) {
    Initialize();
    _DE = new T(pathOrXml, reader);
}

template <class T>
VelkarisDetectorInfoEditorTemplate<T>::~VelkarisDetectorInfoEditorTemplate() {
    delete _DE;
    delete _st;
}

template <class T>
void VelkarisDetectorInfoEditorTemplate<T>::Initialize() {
    _MessageTag = "VelkarisDetectorInfoEditorTemplate::";
    _st = new StringTools();
    _detectorInfoPath = "";
    _DE = nullptr;
}

template <class T>
void VelkarisDetectorInfoEditorTemplate<T>::_RenewEditor() {
    if (_DE == nullptr) {
        _DE = new T();
        return;
    }
    // Rebuilt in its own place: an editor a script holds through PutDE then
    // is the new one, never freed memory.
    _DE->~T();
    new (_DE) T();
}

template <class T>
bool VelkarisDetectorInfoEditorTemplate<T>::_ReadNew(const std::string& path) {
    _RenewEditor();
    return _DE->Read(path);
}

template <class T>
bool VelkarisDetectorInfoEditorTemplate<T>::SetRunNo(UInt4 runNo, UInt4 mode, std::string envFile) {
    return SetRunNo(_st->UInt4ToString(runNo), _st->UInt4ToString(mode), envFile);
}

template <class T>
bool VelkarisDetectorInfoEditorTemplate<T>::SetRunNo(std::string runNos, std::string mode, std::string envFile) {
    if (runNos.empty()) return false;
    std::vector<UInt4> runs = DivMultiContUInt4(runNos);
    if (runs.empty()) {
        VelkarisError(_MessageTag + "SetRunNo >> given runNo is invalid (params=" + runNos + ")");
        return false;
    }
    const UInt4 runNo = runs[0];
    const UInt4 modeNo = _st->StringToUInt4(mode);
    VelkarisAnaEnvironReader* reader = new VelkarisAnaEnvironReader(runNo, true);
    if (!reader->_Status) {
        delete reader;
        reader = new VelkarisAnaEnvironReader(envFile, "");
        if (!reader->_Status) {
            delete reader;
            return false;
        }
    }
    std::vector<std::string> files = reader->PutParamFiles(runNo, modeNo, true);
    delete reader;
    if (files.empty()) {
        // A run in no period has no file: the previous run's file must not
        // stand in for it, so the facade is left with an empty editor.
        _detectorInfoPath = "";
        _RenewEditor();
        VelkarisError(_MessageTag + "SetRunNo >> no detector information for run " + _st->UInt4ToString(runNo) +
                      " in the analysis environment");
        return false;
    }
    _detectorInfoPath = files[1];
    _RenewEditor();
    VelkarisMessage(_MessageTag + "SetRunNo >> _detectorfoPath = " + _detectorInfoPath);
    return _DE->Read(_detectorInfoPath);
}

template <class T>
bool VelkarisDetectorInfoEditorTemplate<T>::SetRunNo(UInt4 runNo, std::string dfile) {
    if (dfile == "-") return SetRunNo(runNo, 0, "");
    const std::string path = FindParamFilePath(dfile, "");
    if (path.empty()) {
        VelkarisError(_MessageTag + "Failed to read DetectorInfo=" + dfile);
        return false;
    }
    _detectorInfoPath = path;
    if (_DE == nullptr) _DE = new T();
    return _DE->Read(path);
}

template <class T>
bool VelkarisDetectorInfoEditorTemplate<T>::SetRunNoWithDetectorInfo(std::string runNos, std::string dfile) {
    if (dfile == "-" || dfile.empty()) return SetRunNo(runNos, "0", "");
    if (runNos.empty()) return false;
    if (DivMultiContUInt4(runNos).empty()) {
        VelkarisError(_MessageTag + "SetRunNo >> given runNo is invalid (params=" + runNos + ")");
        return false;
    }
    _detectorInfoPath = FindParamFilePath(dfile, "");
    if (_detectorInfoPath.empty()) {
        VelkarisError(_MessageTag + "Failed to read DetectorInfo=" + _detectorInfoPath);
        return false;
    }
    return _ReadNew(_detectorInfoPath);
}

template <class T>
bool VelkarisDetectorInfoEditorTemplate<T>::_CheckDEStatus(std::string caller) {
    if (_DE == nullptr) {
        VelkarisError(_MessageTag + caller + " >> SetRunNo is Not done.");
        return false;
    }
    if (!_DE->_Status) {
        VelkarisError(_MessageTag + caller + " >> Not ready ");
        return false;
    }
    return true;
}

template <class T>
std::string VelkarisDetectorInfoEditorTemplate<T>::MakeTempDetectorInfo(std::string folder) {
    if (!_CheckDEStatus("MakeTempDetectorInfo")) return "";
    if (!VelkarisEnvGetDebugMode()) return _DE->OutXml(false);
    // The file is written from the indented text Write would save, into a
    // file made exclusively: no existing file or link is followed.
    const std::string text = _DE->OutXml(true);
    if (text.empty()) {
        VelkarisError(_MessageTag + " Fails to save temporal detector info file as " + folder);
        return "";
    }
    const std::string path = VelkarisWritePrivateTempFile(VELKARISUSERPRIVTEMPDETECTORINFOBASE, folder, text,
                                                          _MessageTag, "detector info");
    if (!path.empty()) VelkarisMessage(_MessageTag + "MakeTempDetectorInfo : Temporal DetectorInfo file path = " + path);
    return path;
}

template <class T>
bool VelkarisDetectorInfoEditorTemplate<T>::SetInstInfoL1(Double L1) {
    if (!_CheckDEStatus("SetInstInfoL1")) return false;
    return _DE->SetInstInfoL1(L1);
}

template <class T>
bool VelkarisDetectorInfoEditorTemplate<T>::SetInstInfoSamplePosition(Double px, Double py, Double pz) {
    if (!_CheckDEStatus("SetInstInfoSamplePosition")) return false;
    return _DE->SetInstInfoSamplePosition(px, py, pz);
}

template <class T>
Double VelkarisDetectorInfoEditorTemplate<T>::PutInstL1() {
    if (!_CheckDEStatus("PutInstL1")) return 0.0;
    return _DE->PutInstL1();
}

template <class T>
Double VelkarisDetectorInfoEditorTemplate<T>::PutInstTypicalL2() {
    if (!_CheckDEStatus("PutInstTypicalL2")) return 0.0;
    return _DE->PutInstTypicalL2();
}

template <class T>
Double VelkarisDetectorInfoEditorTemplate<T>::PutInstTypicalDS() {
    if (!_CheckDEStatus("PutInstTypicalDS")) return 0.0;
    return _DE->PutInstTypicalDS();
}

template <class T>
std::vector<Int4> VelkarisDetectorInfoEditorTemplate<T>::PutBankIdList() {
    if (!_CheckDEStatus("PutBankIdList")) return std::vector<Int4>();
    return _DE->PutBankIdList();
}

template <class T>
std::vector<std::string> VelkarisDetectorInfoEditorTemplate<T>::PutBankInfo(UInt4 bankId) {
    if (!_CheckDEStatus("PutBankInfo")) return std::vector<std::string>();
    return _DE->PutBankInfo(bankId);
}
