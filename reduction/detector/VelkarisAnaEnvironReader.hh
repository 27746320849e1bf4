// Reader of the analysis-environment file ("environ_ana.xml"): the history of
// an instrument's description files, period by period of run numbers, with
// the wiring-, detector- and mask-information file of each mode. It finds
// the file (the run's own copy in its "params/Velkaris" folder first, else
// through the parameter-file search), keeps its periods and answers which
// files describe run N in mode M. The file is written by hand; there is no
// writer.
//
// A reader reads once in its constructor and is then only queried; it is
// never copied. It owns its XML store and string tools.
#ifndef VELKARIS_VELKARISANAENVIRONREADER_HH
#define VELKARIS_VELKARISANAENVIRONREADER_HH

#include "reduction/detector/AnaEnvironPeriodInfo.hh"
#include "reduction/environment/VelkarisHeader.hh"

#include "core/StringTools.hh"
#include "facility/BoostXmlParser.hh"

#include <string>
#include <vector>

class VelkarisAnaEnvironReader {
    BoostXmlParser* _parser;
    StringTools* _st;
    std::string _MessageTag;

public:
    bool _Status;
    std::string _InstCode;
    std::string _OrgWiringInfoFile;
    std::string _OrgDetectorInfoFile;
    std::string _OrgMaskInfoFile;
    std::string _AnaEnvironFile;
    std::string _VelkarisParamFolder;
    bool _isQuiet;
    std::vector<AnaEnvironPeriodInfo> _FileHistory;

    static const std::string KEY_READ_XML;
    static const std::string ENV;
    static const std::string ENV_ANA;
    static const std::string ENV_ANA_INSTCODE;
    static const std::string ENV_ANA_ORGWIRINGINFO;
    static const std::string ENV_ANA_ORGDETECTORINFO;
    static const std::string ENV_ANA_FILEHISTORY;
    static const std::string ENV_ANA_FILEHISTORY_PERIOD;
    static const std::string ENV_ANA_FILEHISTORY_PERIOD_STARTRUN;
    static const std::string ENV_ANA_FILEHISTORY_PERIOD_ENDRUN;
    static const std::string ENV_ANA_FILEHISTORY_PERIOD_WIRINGINFO;
    static const std::string ENV_ANA_FILEHISTORY_PERIOD_DETECTORINFO;
    static const std::string ENV_ANA_FILEHISTORY_PERIOD_MASKINFO;
    static const std::string ENV_ANA_FILEHISTORY_PERIOD_PARAMS;
    static const std::string ENV_ANA_FILEHISTORY_PERIOD_PARAMS_AT_MODE;

    // An empty name means "environ_ana.xml"; a name with a "/" brings its
    // own folder.
    VelkarisAnaEnvironReader(std::string fileName, std::string folder = "");
    // The run's own copy first, else the default file.
    VelkarisAnaEnvironReader(UInt4 runNo, bool isQuiet = false);
    ~VelkarisAnaEnvironReader();
    VelkarisAnaEnvironReader(const VelkarisAnaEnvironReader&) = delete;
    VelkarisAnaEnvironReader& operator=(const VelkarisAnaEnvironReader&) = delete;

    void Initialize();
    bool Read(std::string fileName, std::string folder = "");
    bool Read(UInt4 runNo, bool isQuiet = false);
    // A file path, or XML text beginning with "<?xml". Periods are appended
    // to those already held.
    bool Parse(std::string source);
    // Wiring, detector and (when given) mask file of the run and mode; run 0
    // is the latest period, a mode the period lacks falls back to mode 0.
    // With resolve, each name is looked up as a parameter file.
    std::vector<std::string> PutParamFiles(UInt4 runNo, UInt4 mode = 0, bool resolve = false);
    void Dump();
};

#endif
