// Run-number facade of the wiring-information editors: given a run number
// and a mode it asks the analysis-environment file for the run's wiring
// file (and mask file), has a fresh editor of type T read it, forwards the
// settings of a conversion (conversion parameters, detector types and range,
// mask, frame, background), and hands the edited wiring information on as
// XML text or as a private temporary file.
//
// T is WiringInfoEditorBase or WiringInfoEditorNodrik. Ownership: there is
// no editor until a run-number setter finds a file; from then on the facade
// owns one (_WE) and replaces it at every successful look-up, so settings
// given to the old editor are gone. Never copied.
#ifndef VELKARIS_VELKARISWIRINGINFOEDITORTEMPLATE_HH
#define VELKARIS_VELKARISWIRINGINFOEDITORTEMPLATE_HH

#include "reduction/detector/VelkarisAnaEnvironReader.hh"
#include "reduction/environment/VelkarisFileSearch.hh"
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/VelkarisPrivateTempFile.hh"
#include "reduction/environment/VelkarisRunDataPathDict.hh"
#include "reduction/wiring/WiringInfoEditorBase.hh"

#include "core/StringTools.hh"

#include <string>
#include <vector>

template <class T>
class VelkarisWiringInfoEditorTemplate {
public:
    VelkarisWiringInfoEditorTemplate();
    ~VelkarisWiringInfoEditorTemplate();
    VelkarisWiringInfoEditorTemplate(const VelkarisWiringInfoEditorTemplate&) = delete;
    VelkarisWiringInfoEditorTemplate& operator=(const VelkarisWiringInfoEditorTemplate&) = delete;

    void Initialize();
    bool SetRunNo(UInt4 runNo, UInt4 mode = 0, std::string envFile = "");
    // Run numbers as a list text ("1000-1002"); the first chooses the file.
    bool SetRunNo(std::string runNos, std::string mode = "0", std::string envFile = "");
    // A wiring-information file given directly ("-": the look-up of the run
    // in mode 0).
    bool SetRunNo(UInt4 runNo, std::string wfile);
    // A wiring-information file given directly ("-" or empty: the look-up
    // in mode 0).
    bool SetRunNoWithWiringInfo(std::string runNos, std::string wfile);
    bool SetConversionParameter(std::string params, UInt4 ptnId = 0);
    bool SetDetRange(std::string params = "All");
    bool SetDetParam(std::string params = "psd");
    bool SetFrameInfo(std::string params = "None");
    bool SetMaskInfo(std::string params = "NoFile", UInt4 _ptnId = 0);
    bool SetTimeDependBackGroundInfo(std::string params = "None");
    // 0 while there is no editor.
    UInt4 PutNumOfPixelForDet(UInt4 _detId = 0);
    // XML text; a private temporary file's path when a file is wanted or in
    // debug mode. "" after an error.
    std::string MakeTempWiringInfo(std::string folder = "", bool isFile = false);
    // Lent: the facade keeps owning it; null before a run-number setter.
    // Later look-ups renew the editor where it stands, so the pointer stays
    // valid (and then shows the new run's editor) as long as the facade lives.
    T* PutWE() { return _WE; }
    std::string PutWiringInfoPath() const { return _wiringInfoPath; }
    UInt4 PutTofBinPtnId() const { return _tofBinPtnId; }
    // -1: no mask pattern.
    Int4 PutMaskPtnId() const { return _maskPtnId; }

protected:
    StringTools* _st;
    std::string _MessageTag;
    T* _WE;
    UInt4 _tofBinPtnId;
    Int4 _maskPtnId;
    std::string _wiringInfoPath;

public:
    bool _Status;
    std::string _DetType;
    UInt4 _runNo;
    std::vector<UInt4> _runNos;
    std::string _maskInfoPath;

protected:
    // A new, empty editor in place of the old one (see the .tcc).
    void _RenewEditor();
    // Replaces the editor by a new one that reads path.
    bool _ReadNew(const std::string& path);
    // False, after the error ending "SetRunNo must be done at first.", when
    // there is no editor.
    bool _HasEditor(const std::string& op);
};

#include "reduction/wiring/VelkarisWiringInfoEditorTemplate.tcc"

#endif
