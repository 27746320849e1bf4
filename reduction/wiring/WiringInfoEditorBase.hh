// The in-memory model of one wiring-information file, its reading and
// writing, its editing operations, and the reader tables that the event
// decoders index once per neutron event.
//
// Ownership: the editor owns every record of the model (boards, modules,
// detectors, patterns, assignments), the detector locations of DetInfoList,
// its conversion dictionary, its XML store and every reader table. Pointers
// handed out (PutDetInfo, PutConversionDictionary, the tables) are lent.
// The reader tables are a snapshot of the model taken by SetInfoAsReader;
// their entries are allocated in blocks and may be shared between pixels
// (one bin-assignment vector serves all its pixels), so they are read, never
// freed or changed, by their users. Editors are not copied.
//
// The members are defined by what they do: the model, its lookups and its
// editing in WiringInfoEditorBase.cc, reading a file in
// WiringInfoEditorReading.cc, the reader tables in WiringInfoReaderTables.cc,
// writing in WiringInfoEditorWriting.cc.
#ifndef VELKARIS_WIRINGINFOEDITORBASE_HH
#define VELKARIS_WIRINGINFOEDITORBASE_HH

#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/wiring/WiringInfoDataBase.hh"
#include "reduction/binning/WiringInfoConversionDictionary.hh"

#include "facility/BoostXmlParser.hh"
#include "core/StringTools.hh"

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

// Every id taken from a file or a call (DAQ board, module, detector, pattern,
// pixel) is refused above this bound, so a typo cannot allocate gigabytes.
static const UInt4 WIRINGINFO_MAX_ID = 10000000u;

// Raw storage of the table blocks; the size given back must be the size
// asked for.
void* WiringInfoMapBlock(size_t bytes);
void WiringInfoUnmapBlock(void* p, size_t bytes);

// Stable storage for many small table entries: constructed in blocks, freed
// together; entries never move.
template <class T>
class WiringInfoBlockPool {
public:
    WiringInfoBlockPool() : _next(nullptr), _left(0), _nextSize(256), _hit(0) {}
    ~WiringInfoBlockPool() { Clear(); }
    WiringInfoBlockPool(const WiringInfoBlockPool&) = delete;
    WiringInfoBlockPool& operator=(const WiringInfoBlockPool&) = delete;

    T* New() {
        if (_left == 0) {
            _next = Block(_nextSize);
            _left = _nextSize;
            if (_nextSize < (size_t(1) << 16)) _nextSize *= 2;
        }
        --_left;
        return _next++;
    }
    // n entries in one block of their own. Without construct the caller
    // constructs every one of them before the pool is used or cleared.
    T* Block(size_t n, bool construct = true) {
        T* b = static_cast<T*>(WiringInfoMapBlock(n * sizeof(T)));
        if (construct) {
            for (size_t i = 0; i < n; ++i) new (b + i) T();
        }
        _blocks.push_back(std::make_pair(b, n));
        return b;
    }
    bool Owns(const T* p) const {
        if (_blocks.empty()) return false;
        if (_In(_hit, p)) return true;
        for (size_t i = 0; i < _blocks.size(); ++i) {
            if (_In(i, p)) {
                _hit = i;
                return true;
            }
        }
        return false;
    }
    void Clear() {
        for (auto& b : _blocks) {
            for (size_t i = 0; i < b.second; ++i) b.first[i].~T();
            WiringInfoUnmapBlock(b.first, b.second * sizeof(T));
        }
        _blocks.clear();
        _next = nullptr;
        _left = 0;
        _nextSize = 256;
        _hit = 0;
    }

private:
    bool _In(size_t i, const T* p) const {
        const T* b = _blocks[i].first;
        return !(p < b) && p < b + _blocks[i].second;
    }
    std::vector<std::pair<T*, size_t> > _blocks;
    T* _next;
    size_t _left;
    size_t _nextSize;
    mutable size_t _hit;
};

class WiringInfoEditorBase {
public:
    WiringInfoEditorBase();
    // A file path or the XML text itself; with workAsReader the reader
    // tables are built at once. The outcome is left in _Status.
    WiringInfoEditorBase(std::string _wFile, bool workAsReader = true);
    virtual ~WiringInfoEditorBase();
    WiringInfoEditorBase(const WiringInfoEditorBase&) = delete;
    WiringInfoEditorBase& operator=(const WiringInfoEditorBase&) = delete;

    static const std::string KEY_READ_XML;
    static const std::string KEY_WRITE_XML;
    static const std::string KEY_USE_DEF_MASK;
    static const Int4 DUMP_ALL;

    // ---- model and tables ---------------------------------------------------------
    void Clear(UInt4 index = 0);
    void ClearReader(UInt4 index = 0);
    bool SetInfoAsReader();
    virtual bool SetDetectorRange(std::vector<UInt4> list_of_num_pixels,
                                  std::vector<std::pair<Int4, Int4> > list_of_det_range, std::string det_type);
    void ResetHeadPixelId(Int4 first_detId = 0, Int4 last_detId = -1, Int4 headPixelId = 0);

    std::vector<UInt4> PutDaqList();
    std::vector<UInt4> PutModuleList(UInt4 daqId);
    std::vector<UInt4> PutDetectorList(UInt4 daqId, UInt4 modNo);
    VelkarisDetInfo* PutDetInfo(UInt4 daqId, UInt4 modNo, UInt4 detId);
    UInt4 PutNumOfPixelForDet(UInt4 _detId = 0);
    std::vector<Int4> PutPixelInfoStore(UInt4 daqId, UInt4 modeNo, UInt4 detNo);
    Int4 ConvertPixelIdToInnerId(UInt4 pixelId) {
        return pixelId < PixelIdToInnerId.size() ? PixelIdToInnerId[pixelId] : -1;
    }

    void FixHeadPixelId(bool isFixed = true) { _isFixedHeadPixelId = isFixed; }
    void IgnoredXml(bool isIgnoredXml = true) { _isReadXml = isIgnoredXml; }
    void SetIgnoreModuleType(std::string tmp) { _ignoreModuleType.push_back(tmp); }
    WiringInfoConversionDictionary* PutConversionDictionary() { return _wirDict; }
    std::vector<std::vector<Double>*>* PutTimeDependBackGroundList() { return _wirDict->TimeDependBackGroundRegion; }

    // ---- file ------------------------------------------------------------------------
    bool Read(std::string source);
    bool Write(std::string path);
    std::string OutXml(bool indent = false);
    void ImportPixelInfo();
    void ImportTofBinPattern();
    void ImportTofMaskPattern();
    void ImportTofBinInfo();
    void ImportFrameInfo();
    void ImportTimeDependBackGroundInfo();
    UInt4 CheckMultiContInfo(std::string text);
    bool _makeOutputXml();

    // ---- editing ---------------------------------------------------------------------
    void Dump(Int4 index = -1);
    bool SetInstInfo(std::string instCode = "", std::string update = "", std::string ver = "");
    bool SetPixelInfo(UInt4 daqId);
    bool SetPixelInfo(UInt4 daqId, UInt4 modNo);
    bool SetPixelInfo(UInt4 daqId, UInt4 modNo, UInt4 detId, Int4 headPixelId, UInt4 numPixel, std::string type,
                      UInt4 numAxis = 1);
    bool SetAllPixelInfo(UInt4 numPixel, std::string type = VELKARIS_KEY_HEAD_DETTYPE_PSD, UInt4 numAxis = 1,
                         Int4 daqId = -1, Int4 modNo = -1);
    bool DeleteDetector(UInt4 detId);
    bool DeleteModule(UInt4 daqId, UInt4 modNo);
    bool DeleteDaq(UInt4 daqId);
    void SetDaqAlive(bool isAlive, UInt4 first_daqId, UInt4 last_daqId = 999999999);
    void SetModAlive(bool isAlive, UInt4 daqId, UInt4 first_modNo, UInt4 last_modNo = 999999999);
    void SetDetAlive(bool isAlive, UInt4 first_detId, UInt4 last_detId = 999999999);
    bool SetTofBinPattern(UInt4 patternId, UInt4 type, std::vector<Double> params);
    bool SetTofMaskPattern(UInt4 patternId, std::vector<Double> params);
    bool DeleteTofBinPattern(UInt4 patternId);
    void DeleteAllTofBinPattern();
    bool SetTofBinInfo(UInt4 patternId, Double offsetBin = 0.0, Int4 maskPtnId = -1);
    bool SetTofBinInfo(UInt4 start_detId, UInt4 end_detId, UInt4 patternId, Double offsetBin = 0.0,
                       Int4 maskPtnId = -1);
    bool SetTofBinInfo(std::vector<UInt4> range, UInt4 patternId, Double offsetBin = 0.0, Int4 maskPtnId = -1);
    void DeleteAllTofBinInfo();
    bool SetFrameInfo(UInt4 frameNo, Double boundary, std::string type = "tof");
    bool SetFrameInfo(std::string params);
    bool SetDetParam(std::string params);
    bool SetUseDetectorType(std::string _detType);
    bool SetConversionParameter(std::string params, UInt4 _ptnId = 0);
    bool SetDetRange(std::string params);
    bool SetMaskInfo(std::string params, UInt4 _ptnId);
    bool SetTimeDependBackGroundInfo(std::string params);

    // ---- state --------------------------------------------------------------------------
    WiringInfoConversionDictionary* _wirDict;
    bool _isReadXml;
    WiringInfoTagDefineBase TAG;
    std::vector<VelkarisDaqInfo*>* PixelInfo;
    std::vector<std::vector<UInt4>*> DetInfoList;
    std::vector<VelkarisTofBinPattern*> TofBinPtnInfo;
    std::vector<VelkarisTofMaskPattern*> TofMaskPtnInfo;
    std::vector<VelkarisTofBinInfo*> TofBinInfo;
    VelkarisFrameBoundaryInfo FrameBoundaryInfo;
    VelkarisTimeDependBackGround TimeDependBackGroundRegion;
    std::string InstCode;
    std::string Version;
    std::string Update;
    UInt4 MaxPixelId;
    UInt4 MaxDetId;
    UInt4 NumOfInnerDet;
    UInt4 NumOfInnerPixel;
    std::vector<std::vector<std::vector<std::vector<Int4>*>*>*>* PixelInfoStore;
    std::vector<std::vector<Int4>*>* DetIdConvTable;
    std::vector<std::vector<Int4>*>* PixelConvTable;
    std::vector<Int4> PixelIdToInnerId;
    std::vector<std::vector<Int4>*>* TrigInfoStore;
    std::vector<std::vector<Double>*> TofBinInfoList;
    bool _Status;
    std::string _wiringFilePath;
    std::string _maskXmlFilePath;
    std::string _detType;
    std::vector<std::string> _ignoreModuleType;
    bool _isFixedHeadPixelId;

protected:
    void _AllocatePixelInfo(UInt4 daqId, UInt4 modNo);
    bool _CheckAlivePixelInfo();
    // The detector record that a DetInfoList entry points at, or null.
    VelkarisDetInfo* _DetOf(UInt4 detId);
    VelkarisModInfo* _ModOf(UInt4 detId);
    // Root element of the read document, or null.
    boost::property_tree::ptree* _ReadRoot();
    // Root element of the write document, created when missing.
    boost::property_tree::ptree* _WriteRoot();
    // Counts an element that a reader refused, for Read's warning.
    void _Refuse(const std::string& message);
    bool _SaveWriteDocument(const std::string& path);

    std::string _MessageTag;
    BoostXmlParser* _parser;
    StringTools* _st;
    UInt4 _refusedCount;

private:
    void _Initialize();
    bool _ImportPixelInfo();
    bool _ImportTofBinPattern();
    bool _ImportTofMaskPattern();
    bool _ImportTofBinInfo();
    bool _ImportFrameInfo();
    bool _ImportTimeDependBackGroundInfo();
    bool _BuildPixelTables();
    bool _BuildTofBinTable();
    void _WriteTofSections(boost::property_tree::ptree& root);
    std::vector<Int4>* _NewEntry(size_t n, Int4 value);
    // The entry (pixel id of inner index i, inner index of pixel id i,
    // detector of pixel id i) in every slot i of PixelConvTable where either
    // of the first two is set; PixelIdToInnerId holds the second.
    void _NewPixelEntries(const std::vector<Int4>& pixelOfInner, const std::vector<Int4>& detOfPixel);
    void _FreeTableEntries(std::vector<std::vector<Int4>*>* table);

    WiringInfoBlockPool<std::vector<Int4> > _entryPool;
    std::vector<std::unique_ptr<std::vector<Double> > > _tofBinValues;
};

// Reads a pixel list ("All", single ids and first-last ranges joined by ",")
// into inclusive ranges, exactly the listed ids. False for a malformed item,
// a reversed range or an id above WIRINGINFO_MAX_ID; isAll tells the "All"
// form, which lists no range. An empty text lists nothing.
bool WiringInfoParsePixelList(const std::string& text, std::vector<std::pair<UInt4, UInt4> >& ranges, bool& isAll);

#endif
