// Editor of the detector-information file. It owns at most one record of each
// of the file's five sections (instrument, time focusing, time-focusing
// reference, positions, banks), reads and writes them through its private XML
// store, lets scripts edit them operation by operation, and, once prepared as
// a reader, answers the questions of the decoders and converters.
//
// Ownership: the records, the store and the time-focusing table belong to the
// editor. Record pointers are empty until their section is read or first
// edited. The table returned by PutTfp is lent and stays valid until the next
// SetInfoAsReader, ClearReader of kind 0, 2 or 3, or destruction.
//
// No virtual functions: the tube and area-detector editors hide Read,
// SetInfoAsReader, Clear, ClearReader, Write and OutXml with their own.
#ifndef VELKARIS_DETECTORINFOEDITORBASE_HH
#define VELKARIS_DETECTORINFOEDITORBASE_HH

#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/detector/DetectorInfoTagDefineBase.hh"
#include "reduction/detector/VelkarisDetectorInfoBankInfo.hh"
#include "reduction/detector/VelkarisDetectorInfoInstInfo.hh"
#include "reduction/detector/VelkarisDetectorInfoPosiInfo.hh"
#include "reduction/detector/VelkarisDetectorInfoTfp.hh"
#include "reduction/detector/VelkarisDetectorInfoTfpCalcParams.hh"

#include "core/StringTools.hh"
#include "facility/BoostXmlParser.hh"

#include <string>
#include <vector>

// Largest detector, bank or pixel id a description file or an editing call
// may use: the records are lists indexed by id, so an absurd id in a file
// would otherwise make them allocate without bound.
static const UInt4 VELKARIS_DETECTORINFO_MAX_ID = 10000000;

class DetectorInfoEditorBase {
protected:
    std::string _MessageTag;
    bool _isRead;

public:
    DetectorInfoTagDefineBase TAG;
    VelkarisDetectorInfoInstInfo* InstInfo;
    VelkarisDetectorInfoTfp* TfpInfo;
    VelkarisDetectorInfoTfpCalcParams* TfpCalcParams;
    VelkarisDetectorInfoPosiInfo* PosiInfo;
    VelkarisDetectorInfoBankInfo* BankInfo;
    std::string InstCode;
    std::string Version;
    std::string Update;
    BoostXmlParser* _parser;
    StringTools* _st;
    bool _Status;
    std::string _detectorFilePath;
    std::vector<std::vector<Double> >* _TimeFocParam;
    std::vector<std::vector<Int4> > _DetIdInBank;
    std::vector<std::string> _BankName;

    static const std::string KEY_READ_XML;
    static const std::string KEY_WRITE_XML;
    static const Int4 DUMP_ALL;
    static const Int4 DUMP_INSTINFO;
    static const Int4 DUMP_TFPINFO;
    static const Int4 DUMP_TFPCALCPARAMS;
    static const Int4 DUMP_POSIINFO;
    static const Int4 DUMP_BANKINFO;

    DetectorInfoEditorBase();
    // Reads a file path or XML text; with asReader also builds the reader tables.
    DetectorInfoEditorBase(std::string pathOrXml, bool asReader);
    ~DetectorInfoEditorBase();
    DetectorInfoEditorBase(const DetectorInfoEditorBase&) = delete;
    DetectorInfoEditorBase& operator=(const DetectorInfoEditorBase&) = delete;

    // ---- file -----------------------------------------------------------------
    // A text beginning with "<?xml" is parsed as XML, anything else is a file.
    // Records are not cleared first: sections a file lacks keep what was held.
    bool Read(std::string arg);
    void ImportInstInfo();
    void ImportTfpInfo();
    void ImportTfpCalcParams();
    void ImportPosiInfo();
    void ImportBankInfo();
    // False when the document cannot be built or the file cannot be written.
    bool Write(std::string path);
    std::string OutXml(bool indent = false);
    bool _makeOutputXml();
    void _makeInstInfoXml();
    void _makeTfpInfoXml();
    void _makeTfpCalcParamsXml();
    void _makePosiInfoXml();
    void _makeBankInfoXml();
    // 1: the text holds All/ALL/all, 2: it holds a hyphen, 0: otherwise.
    Int4 CheckMultiContInfo(std::string conts);

    // ---- records and reader tables ----------------------------------------------
    void Clear(UInt4 kind = 0);
    void ClearReader(UInt4 kind = 0);
    bool SetInfoAsReader();
    std::vector<std::vector<Double> >* PutTfp() { return _TimeFocParam; }
    void Dump(Int4 kind = -1);

    // ---- editing and questions -------------------------------------------------
    bool SetInstInfoL1(Double L1);
    bool SetInstInfoSamplePosition(Double px, Double py, Double pz);
    bool SetInstInfoTypicalL2(Double L2);
    bool SetInstInfoTypicalDS(Double DS);
    bool SetTfpInfo(UInt4 pixId, Double first, Double second);
    bool SetTfpInfo(std::vector<UInt4> pixIds, std::vector<Double> firsts, std::vector<Double> seconds);
    std::vector<Double> PutTfpInfo(UInt4 pixId);
    bool DeleteTfpInfo(UInt4 pixId, bool ignoreMissing = false);
    bool DeleteTfpInfo(std::vector<UInt4> pixIds, bool ignoreMissing = false);
    bool SetTfpCalcParamsPsdRef(Double L2, Double theta);
    bool SetPositionInfo(UInt4 detId, UInt4 numAxis, std::vector<Double> params);
    bool DeletePositionInfo(UInt4 detId, bool ignoreMissing = false);
    bool DeletePositionInfo(std::vector<UInt4> detIds, bool ignoreMissing = false);
    UInt4 PutPositionInfoNumAxis(UInt4 detId);
    std::vector<Double> PutPositionInfoParams(UInt4 detId);
    std::vector<UInt4> PutPositionInfoDetIdList();
    bool SetBankInfo(UInt4 bankId, std::string name, std::string conts);
    bool DeleteBankInfo(UInt4 bankId);
    std::vector<std::string> PutBankInfo(UInt4 bankId);
    Double PutInstL1();
    std::vector<Double> PutInstSamplePosition();
    Double PutInstTypicalL2();
    Double PutInstTypicalDS();
    std::vector<Int4> PutBankIdList();
    std::vector<std::string> PutBankName();
    std::vector<Int4> PutDetIdInBank(UInt4 bankId);
    // The first bank of that name that has contents; empty when none.
    std::vector<Int4> PutDetIdInBank(std::string bankName);

protected:
    void Initialize();
    // Id of a list entry of the file, or -1 when it is negative or above the
    // bound; the refusal is reported once per text.
    Int4 _FileId(const std::string& text);
    void _FileIdRefused(const std::string& text, const std::string& where, const std::string& what);
    bool _EditId(UInt4 id, const std::string& where);
    // What Write and OutXml of every editor do once the output document is
    // built (built false: it could not be); the "false to make output XML"
    // message goes behind tag, which this class leaves empty.
    bool _SaveOutputXml(bool built, const std::string& path, const std::string& tag);
    std::string _OutputXmlText(bool built, bool indent, const std::string& tag);
};

#endif
