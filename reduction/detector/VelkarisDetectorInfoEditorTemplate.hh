// Run-number facade of the detector-information editors: given a run number
// and a mode it asks the analysis-environment file for the run's
// detector-information file, has a fresh editor of type T read it, lets the
// histogram front ends check and amend that editor, and hands the detector
// information on as XML text or, in debug mode, as a private temporary file.
//
// T is DetectorInfoEditorBase or one of its editors (tubes, area detectors).
// Ownership: the facade always holds one editor (_DE) and owns it; PutDE
// lends it. Every successful look-up replaces it, so changes made to the old
// editor are gone. Never copied.
#ifndef VELKARIS_VELKARISDETECTORINFOEDITORTEMPLATE_HH
#define VELKARIS_VELKARISDETECTORINFOEDITORTEMPLATE_HH

#include "reduction/detector/DetectorInfoEditorBase.hh"
#include "reduction/detector/VelkarisAnaEnvironReader.hh"
#include "reduction/environment/VelkarisPrivateTempFile.hh"
#include "reduction/environment/VelkarisFileSearch.hh"
#include "reduction/environment/VelkarisHeader.hh"

#include "core/StringTools.hh"

#include <string>
#include <vector>

template <class T>
class VelkarisDetectorInfoEditorTemplate {
public:
    std::string _MessageTag;
    StringTools* _st;
    std::string _detectorInfoPath;
    T* _DE;

    VelkarisDetectorInfoEditorTemplate();
    // A file path or the XML text itself; with reader also the reader tables.
    VelkarisDetectorInfoEditorTemplate(std::string pathOrXml, bool reader);
    ~VelkarisDetectorInfoEditorTemplate();
    VelkarisDetectorInfoEditorTemplate(const VelkarisDetectorInfoEditorTemplate&) = delete;
    VelkarisDetectorInfoEditorTemplate& operator=(const VelkarisDetectorInfoEditorTemplate&) = delete;

    bool SetRunNo(UInt4 runNo, UInt4 mode = 0, std::string envFile = "");
    // Run numbers as a list text ("1000-1002"); the first chooses the file.
    bool SetRunNo(std::string runNos, std::string mode = "0", std::string envFile = "");
    // A detector-information file given directly ("-": the look-up of the
    // run in mode 0), read into the editor in place.
    bool SetRunNo(UInt4 runNo, std::string dfile);
    // A detector-information file given directly ("-" or empty: the look-up
    // in mode 0), read by a new editor.
    bool SetRunNoWithDetectorInfo(std::string runNos, std::string dfile);
    bool _CheckDEStatus(std::string caller);
    // XML text; in debug mode the path of a private temporary file.
    std::string MakeTempDetectorInfo(std::string folder = "");

    bool SetInstInfoL1(Double L1);
    bool SetInstInfoSamplePosition(Double px, Double py, Double pz);
    Double PutInstL1();
    Double PutInstTypicalL2();
    Double PutInstTypicalDS();
    std::vector<Int4> PutBankIdList();
    std::vector<std::string> PutBankInfo(UInt4 bankId);
    // Lent: the facade keeps owning it. Later look-ups renew the editor where
    // it stands, so the pointer stays valid (and then shows the new run's
    // editor) as long as the facade lives.
    T* PutDE() { return _DE; }

protected:
    void Initialize();
    // A new, empty editor in place of the old one (see the .tcc).
    void _RenewEditor();
    bool _ReadNew(const std::string& path);
};

#include "reduction/detector/VelkarisDetectorInfoEditorTemplate.tcc"

#endif
