/*
 * Builds and edits an in-memory wiring model and frees it together with the lookup tables of the
 * reading side. PixelInfo is a tree indexed by board number, module number and position, and
 * DetInfoList maps a detector id to those three numbers, so adding or removing a detector must
 * change both. Setters with typed arguments check their ranges and fill the model, while those
 * taking one parameter string split it first. Several string setters refuse to work until
 * _isReadXml is set, and SetDetRange also needs a successful SetDetParam before it. Clear frees
 * the model part by part, ClearReader the reader tables.
 */
#include "reduction/wiring/WiringInfoEditorBase.hh"

#include "reduction/wiring/WiringInfoEditorText.hh"
#include "reduction/wiring/WiringInfoXmlNodes.hh"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <new>

using wiring_xml::Node;
using wiring_text::HasAll;
using wiring_text::Upper;

const std::string WiringInfoEditorBase::KEY_READ_XML = "KEYREADXML";
const std::string WiringInfoEditorBase::KEY_WRITE_XML = "KEYWRITEXML";
const std::string WiringInfoEditorBase::KEY_USE_DEF_MASK = "DEFAULT";
const Int4 WiringInfoEditorBase::DUMP_ALL = -1;

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Digits only, so "07" and "7" differ only where the caller compares texts.
bool ReadId(const std::string& s, UInt4& out) {
    // Nine digits at most, so the sum cannot exceed 999999999 and the loop needs no overflow test.
    // Signs, blanks and an empty text are refused, and out is written only on success.
    if (s.empty() || s.size() > 9) return false;
    UInt8 v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<UInt8>(c - '0');
    }
    if (v > WIRINGINFO_MAX_ID) return false;
    out = static_cast<UInt4>(v);
    return true;
}

}  // namespace

// Turns a text such as 3,5-7,10:12 into the inclusive pairs (3,3), (5,7) and (10,12), neither
// sorted nor merged. A text that HasAll accepts sets isAll and leaves ranges empty, so a caller
// must look at isAll first. On false, ranges may already hold the items before the bad one.
bool WiringInfoParsePixelList(const std::string& text, std::vector<std::pair<UInt4, UInt4> >& ranges, bool& isAll) {
    ranges.clear();
    isAll = false;
    if (HasAll(text)) {
        isAll = true;
        return true;
    }
    StringTools st;
    for (const std::string& item : st.SplitString(text, ",", true)) {
        std::string::size_type sep = item.find_first_of("-:");
        UInt4 first = 0, last = 0;
        if (sep == std::string::npos) {
            if (!ReadId(item, first)) return false;
            last = first;
        } else if (!ReadId(item.substr(0, sep), first) || !ReadId(item.substr(sep + 1), last) || first > last) {
            return false;
        }
        ranges.push_back(std::make_pair(first, last));
    }
    return true;
}

// ---- construction and clearing -------------------------------------------------------

WiringInfoEditorBase::WiringInfoEditorBase() { _Initialize(); }

// _Initialize must come first: it creates the helpers and sets the raw pointers to null, so the
// clearing methods can work on the object whatever the reading has done.
WiringInfoEditorBase::WiringInfoEditorBase(std::string _wFile, bool workAsReader) {
    _Initialize();
    _Status = Read(_wFile);
    if (workAsReader) _Status = SetInfoAsReader();
}

WiringInfoEditorBase::~WiringInfoEditorBase() {
    Clear(0);
    delete _parser;
    delete _st;
    delete _wirDict;
    _parser = nullptr;
    _st = nullptr;
    _wirDict = nullptr;
    ClearReader(0);
}

// Meant for a new object only. It overwrites the pointers without deleting what they held, so a
// second call would leak the helpers and a model already built.
void WiringInfoEditorBase::_Initialize() {
    _wirDict = new WiringInfoConversionDictionary();
    _parser = new BoostXmlParser();
    if (!VelkarisEnvGetDebugMode()) _parser->SetQuiet(true);
    _st = new StringTools();
    _MessageTag = "WiringInfoEditorBase::";
    PixelInfo = nullptr;
    Version = "1.5";
    InstCode = "";
    Update = "";
    _wiringFilePath = "";
    _maskXmlFilePath = "";
    _detType = "";
    MaxPixelId = 0;
    MaxDetId = 0;
    _Status = false;
    _isReadXml = false;
    DetInfoList.clear();
    TrigInfoStore = nullptr;
    _isFixedHeadPixelId = false;
    NumOfInnerDet = 0;
    NumOfInnerPixel = 0;
    PixelInfoStore = nullptr;
    DetIdConvTable = nullptr;
    PixelConvTable = nullptr;
    _refusedCount = 0;
}

// Frees one part of the model: 1 boards and detector table, 2 bin patterns, 3 bin assignments, 4
// frame boundary, 5 mask patterns. 0 runs through all of these and other numbers do nothing. The
// background region is not touched. Pointers handed out by PutDetInfo are invalid after 0 or 1.
void WiringInfoEditorBase::Clear(UInt4 index) {
    if (index == 0) {
        for (UInt4 k : {1u, 2u, 3u, 4u, 5u}) Clear(k);
        return;
    }
    switch (index) {
    case 1:
        if (PixelInfo != nullptr) {
            for (VelkarisDaqInfo* d : *PixelInfo) delete d;
            delete PixelInfo;
            PixelInfo = nullptr;
        }
        // These entries hold positions inside PixelInfo, so they have to go in the same step; left
        // behind, they would describe boards that no longer exist.
        for (std::vector<UInt4>* e : DetInfoList) delete e;
        DetInfoList.clear();
        break;
    case 2:
        for (VelkarisTofBinPattern* p : TofBinPtnInfo) delete p;
        TofBinPtnInfo.clear();
        break;
    case 3:
        for (VelkarisTofBinInfo* b : TofBinInfo) delete b;
        TofBinInfo.clear();
        break;
    case 4:
        if (!FrameBoundaryInfo.SetParams(0, 0.0, VelkarisFrameBoundaryInfo::BOUNDARYTYPE_TOF)) {
            VelkarisWarning("Something wrong!");
        }
        break;
    case 5:
        for (VelkarisTofMaskPattern* p : TofMaskPtnInfo) delete p;
        TofMaskPtnInfo.clear();
        break;
    default:
        break;
    }
}

// Entries of the pool go with the pool; anything else put into a table is
// freed one by one.
void WiringInfoEditorBase::_FreeTableEntries(std::vector<std::vector<Int4>*>* table) {
    // Frees what the table points to but not the table, which the caller deletes. It must run
    // while the pool still holds its entries, because Owns decides who frees each one.
    if (table == nullptr) return;
    for (std::vector<Int4>* e : *table) {
        if (e != nullptr && !_entryPool.Owns(e)) delete e;
    }
}

// Numbers 1, 3 and 5 each free one group of reader tables, 0 frees all three groups, and other
// numbers do nothing. Freed table pointers become null, so the call can be repeated.
void WiringInfoEditorBase::ClearReader(UInt4 index) {
    if (index == 0) {
        ClearReader(1);
        ClearReader(3);
        ClearReader(5);
        return;
    }
    switch (index) {
    case 1:
        if (PixelInfoStore != nullptr) {
            for (auto* daq : *PixelInfoStore) {
                if (daq == nullptr) continue;
                for (auto* mod : *daq) {
                    _FreeTableEntries(mod);
                    delete mod;
                }
                delete daq;
            }
            delete PixelInfoStore;
            PixelInfoStore = nullptr;
        }
        _FreeTableEntries(DetIdConvTable);
        delete DetIdConvTable;
        DetIdConvTable = nullptr;
        _FreeTableEntries(PixelConvTable);
        delete PixelConvTable;
        PixelConvTable = nullptr;
        // The pool is cleared last, because the walks over the three tables above ask it which
        // entries are its own.
        _entryPool.Clear();
        break;
    case 3: {
        // TofBinInfoList can mix vectors held by _tofBinValues with vectors that are not. The held
        // addresses are collected and sorted so that each list entry can be found by binary
        // search: an entry found there is left to _tofBinValues, and another is deleted here.
        std::vector<const std::vector<Double>*> own;
        own.reserve(_tofBinValues.size());
        for (const auto& v : _tofBinValues) own.push_back(v.get());
        std::sort(own.begin(), own.end());
        const std::vector<Double>* lastOwn = nullptr;
        for (std::vector<Double>* e : TofBinInfoList) {
            // An owned vector may stand in the list several times, and remembering the last one
            // skips the search through a run of equal pointers. A vector that is not owned is
            // deleted where it is met, so it must stand in the list only once.
            if (e == nullptr || e == lastOwn) continue;
            if (std::binary_search(own.begin(), own.end(), e)) {
                lastOwn = e;
            } else {
                delete e;
            }
        }
        // Swapping with an empty vector also gives back the list's capacity, which clear would
        // keep. The owned vectors are released only after the list has stopped referring to them.
        std::vector<std::vector<Double>*>().swap(TofBinInfoList);
        _tofBinValues.clear();
        break;
    }
    case 5:
        if (TrigInfoStore != nullptr) {
            for (std::vector<Int4>* e : *TrigInfoStore) delete e;
            delete TrigInfoStore;
            TrigInfoStore = nullptr;
        }
        break;
    default:
        break;
    }
}

// ---- model helpers -------------------------------------------------------------------------

void WiringInfoEditorBase::_AllocatePixelInfo(UInt4 daqId, UInt4 modNo) {
    // Slots are found by number, so board 5 in a new model gives six slots with 0 to 4 null.
    // Existing records are kept. No upper limit is tested here, unlike in SetPixelInfo, so callers
    // must have checked both numbers.
    if (PixelInfo == nullptr) PixelInfo = new std::vector<VelkarisDaqInfo*>();
    if (PixelInfo->size() < static_cast<size_t>(daqId) + 1) PixelInfo->resize(static_cast<size_t>(daqId) + 1, nullptr);
    VelkarisDaqInfo*& daq = (*PixelInfo)[daqId];
    if (daq == nullptr) daq = new VelkarisDaqInfo();
    if (daq->ModList.size() < static_cast<size_t>(modNo) + 1) daq->ModList.resize(static_cast<size_t>(modNo) + 1, nullptr);
    if (daq->ModList[modNo] == nullptr) daq->ModList[modNo] = new VelkarisModInfo();
}

// Follows a detector's entry {board, module, position} to its module. An unknown id or a missing
// record on the way gives null, so a caller may pass any number.
VelkarisModInfo* WiringInfoEditorBase::_ModOf(UInt4 detId) {
    if (detId >= DetInfoList.size() || DetInfoList[detId] == nullptr || PixelInfo == nullptr) return nullptr;
    const std::vector<UInt4>& e = *DetInfoList[detId];
    if (e.size() < 3 || e[0] >= PixelInfo->size() || (*PixelInfo)[e[0]] == nullptr) return nullptr;
    VelkarisDaqInfo* daq = (*PixelInfo)[e[0]];
    if (e[1] >= daq->ModList.size()) return nullptr;
    return daq->ModList[e[1]];
}

VelkarisDetInfo* WiringInfoEditorBase::_DetOf(UInt4 detId) {
    VelkarisModInfo* mod = _ModOf(detId);
    if (mod == nullptr) return nullptr;
    UInt4 k = (*DetInfoList[detId])[2];
    return k < mod->DetList.size() ? mod->DetList[k] : nullptr;
}

// Makes the flags agree from the bottom up. For module types other than the KWISTEL one, a module
// without an alive detector is switched off, and one with at least one alive detector gets all of
// them switched on: {off, on, off} becomes {on, on, on}. Modules and boards are only switched off
// here, so one turned off earlier stays off.
bool WiringInfoEditorBase::_CheckAlivePixelInfo() {
    if (PixelInfo == nullptr) return false;
    for (VelkarisDaqInfo* daq : *PixelInfo) {
        if (daq == nullptr) continue;
        bool anyModule = false;
        for (VelkarisModInfo* mod : daq->ModList) {
            if (mod == nullptr) continue;
            if (mod->type != VELKARIS_KEY_HEAD_DETTYPE_KWISTEL) {
                bool anyDet = false;
                for (VelkarisDetInfo* det : mod->DetList) {
                    if (det != nullptr && det->isAlive) anyDet = true;
                }
                if (!anyDet) {
                    mod->isAlive = false;
                } else {
                    for (VelkarisDetInfo* det : mod->DetList) {
                        if (det != nullptr) det->isAlive = true;
                    }
                }
            }
            if (mod->isAlive) anyModule = true;
        }
        if (!anyModule) daq->isAlive = false;
    }
    return true;
}

// Hands out consecutive pixel ids to the alive detectors from first_detId to last_detId, where -1
// means up to the end. Three detectors of 100 pixels starting at 0 get heads 0, 100 and 200; with
// the middle one dead, the third gets 100 and the middle one keeps its old head. Ids outside the
// table are cut to its bounds.
void WiringInfoEditorBase::ResetHeadPixelId(Int4 first_detId, Int4 last_detId, Int4 headPixelId) {
    if (DetInfoList.empty()) return;
    Int8 last = last_detId == -1 ? static_cast<Int8>(DetInfoList.size()) - 1 : last_detId;
    if (last > static_cast<Int8>(DetInfoList.size()) - 1) last = static_cast<Int8>(DetInfoList.size()) - 1;
    Int8 next = headPixelId;
    for (Int8 id = std::max<Int8>(first_detId, 0); id <= last; ++id) {
        VelkarisDetInfo* det = DetInfoList[static_cast<size_t>(id)] == nullptr ? nullptr : _DetOf(static_cast<UInt4>(id));
        if (det == nullptr) continue;
        if (det->isAlive) {
            // With fixed heads, a head already set stays and counting goes on from it: a kept head
            // of 500 with 100 pixels puts the next unset detector at 600. A negative head counts
            // as unset.
            if (!(_isFixedHeadPixelId && det->headPixelId >= 0)) {
                // Kept inside Int4; a head this large is refused by SetInfoAsReader.
                det->headPixelId = static_cast<Int4>(std::min<Int8>(next, 0x7fffffff));
            }
            next = static_cast<Int8>(det->headPixelId) + std::max(det->numPixel, 0);
        }
        // next is one past the last id, so 300 gives a maximum of 299. The maximum only grows
        // here; renumbering to smaller ids does not lower it.
        if (static_cast<Int8>(MaxPixelId) < next) MaxPixelId = static_cast<UInt4>(std::min<Int8>(next - 1, 0xffffffffLL));
    }
}

// ---- lookups ------------------------------------------------------------------------------

std::vector<UInt4> WiringInfoEditorBase::PutDaqList() {
    std::vector<UInt4> ret;
    if (PixelInfo == nullptr) return ret;
    for (size_t d = 0; d < PixelInfo->size(); ++d) {
        if ((*PixelInfo)[d] != nullptr) ret.push_back(static_cast<UInt4>(d));
    }
    return ret;
}

std::vector<UInt4> WiringInfoEditorBase::PutModuleList(UInt4 daqId) {
    std::vector<UInt4> ret;
    if (PixelInfo == nullptr || daqId >= PixelInfo->size() || (*PixelInfo)[daqId] == nullptr) return ret;
    const std::vector<VelkarisModInfo*>& mods = (*PixelInfo)[daqId]->ModList;
    for (size_t m = 0; m < mods.size(); ++m) {
        if (mods[m] != nullptr) ret.push_back(static_cast<UInt4>(m));
    }
    return ret;
}

// Returns detector ids, not positions, in the order in which the module lists them. An unknown
// board or module gives an empty list, just as a module without detectors does.
std::vector<UInt4> WiringInfoEditorBase::PutDetectorList(UInt4 daqId, UInt4 modNo) {
    std::vector<UInt4> ret;
    if (PixelInfo == nullptr || daqId >= PixelInfo->size() || (*PixelInfo)[daqId] == nullptr) return ret;
    VelkarisDaqInfo* daq = (*PixelInfo)[daqId];
    if (modNo >= daq->ModList.size() || daq->ModList[modNo] == nullptr) return ret;
    for (VelkarisDetInfo* det : daq->ModList[modNo]->DetList) {
        if (det != nullptr) ret.push_back(static_cast<UInt4>(det->detId));
    }
    return ret;
}

// Searches only the named module by the stored id, without going through DetInfoList. The record
// stays owned by its module, so the pointer is good until the detector, its module or its board is
// deleted or the model is cleared.
VelkarisDetInfo* WiringInfoEditorBase::PutDetInfo(UInt4 daqId, UInt4 modNo, UInt4 detId) {
    if (PixelInfo == nullptr || daqId >= PixelInfo->size() || (*PixelInfo)[daqId] == nullptr) return nullptr;
    VelkarisDaqInfo* daq = (*PixelInfo)[daqId];
    if (modNo >= daq->ModList.size() || daq->ModList[modNo] == nullptr) return nullptr;
    for (VelkarisDetInfo* det : daq->ModList[modNo]->DetList) {
        if (det != nullptr && det->detId == static_cast<Int4>(detId)) return det;
    }
    return nullptr;
}

UInt4 WiringInfoEditorBase::PutNumOfPixelForDet(UInt4 _detId) {
    VelkarisDetInfo* det = _DetOf(_detId);
    // Id 0 doubles as a request for any detector: when detector 0 does not exist, the first one
    // found in ascending order answers. If ids start at 8, asking for 0 gives the count of
    // detector 8, while asking for 3 gives 0.
    if (det == nullptr && _detId == 0) {
        for (size_t id = 0; id < DetInfoList.size() && det == nullptr; ++id) det = _DetOf(static_cast<UInt4>(id));
    }
    return det == nullptr ? 0 : static_cast<UInt4>(std::max(det->numPixel, 0));
}

std::vector<Int4> WiringInfoEditorBase::PutPixelInfoStore(UInt4 daqId, UInt4 modeNo, UInt4 detNo) {
    if (PixelInfoStore == nullptr || daqId >= PixelInfoStore->size()) return std::vector<Int4>();
    auto* daq = (*PixelInfoStore)[daqId];
    if (daq == nullptr || modeNo >= daq->size() || (*daq)[modeNo] == nullptr) return std::vector<Int4>();
    auto* mod = (*daq)[modeNo];
    if (detNo >= mod->size() || (*mod)[detNo] == nullptr) return std::vector<Int4>();
    return *(*mod)[detNo];
}

// ---- the documents -------------------------------------------------------------------------

Node* WiringInfoEditorBase::_ReadRoot() {
    if (!_parser->hasKey(KEY_READ_XML)) return nullptr;
    Node* doc = _parser->PutNode(KEY_READ_XML, "", "");
    // TAG.WINFO is /wiringInfo, and substr(1) drops the slash to get the element name.
    return doc == nullptr ? nullptr : wiring_xml::Child(*doc, TAG.WINFO.substr(1));
}

// Unlike _ReadRoot, this creates the root element when the document lacks it, so null means that
// the document itself is absent.
Node* WiringInfoEditorBase::_WriteRoot() {
    if (!_parser->hasKey(KEY_WRITE_XML)) return nullptr;
    Node* doc = _parser->PutNode(KEY_WRITE_XML, "", "");
    if (doc == nullptr) return nullptr;
    Node* root = wiring_xml::Child(*doc, TAG.WINFO.substr(1));
    return root != nullptr ? root : &wiring_xml::Append(*doc, TAG.WINFO.substr(1));
}

void WiringInfoEditorBase::_Refuse(const std::string& message) {
    ++_refusedCount;
    VelkarisError(_MessageTag + message);
}

// ---- editing ------------------------------------------------------------------------------

void WiringInfoEditorBase::Dump(Int4 index) {
    std::ostream& out = std::cout;
    // Each section is printed for DUMP_ALL or for its own number, 1 to 4; mask patterns and the
    // background region have no section. O marks an alive record and X a dead one.
    if (index == DUMP_ALL || index == 1) {
        out << "======== PixelInfo ========" << std::endl;
        if (PixelInfo != nullptr) {
            for (size_t d = 0; d < PixelInfo->size(); ++d) {
                VelkarisDaqInfo* daq = (*PixelInfo)[d];
                if (daq == nullptr) continue;
                out << "---- DAQ ID=" << d << "----" << std::endl;
                for (size_t m = 0; m < daq->ModList.size(); ++m) {
                    VelkarisModInfo* mod = daq->ModList[m];
                    if (mod == nullptr) continue;
                    out << "DAQ ID=" << d << "(" << (daq->isAlive ? "O" : "X") << ")" << ", ModuleNo=" << m << "("
                        << (mod->isAlive ? "O" : "X") << ")" << std::endl;
                    for (VelkarisDetInfo* det : mod->DetList) {
                        if (det == nullptr) continue;
                        out << "           (" << (det->isAlive ? "O" : "X") << ") [" << det->detType
                            << "] detId= " << det->detId << ", headPixelId=" << det->headPixelId
                            << ", numPixels=" << det->numPixel << std::endl;
                    }
                }
            }
        }
        out << std::endl;
    }
    if (index == DUMP_ALL || index == 2) {
        out << "==== TofBinPattern ====" << std::endl;
        for (size_t i = 0; i < TofBinPtnInfo.size(); ++i) {
            VelkarisTofBinPattern* pat = TofBinPtnInfo[i];
            if (pat == nullptr) continue;
            out << "Pattern ID=" << i << ", Type=" << pat->type << std::endl;
            if (pat->PatternVect != nullptr) {
                for (Double v : *pat->PatternVect) out << v << ",";
            }
            out << std::endl;
        }
    }
    if (index == DUMP_ALL || index == 3) {
        out << "===== TofBinInfo ====" << std::endl;
        for (VelkarisTofBinInfo* b : TofBinInfo) {
            if (b == nullptr) continue;
            out << "Pattern ID=" << b->patternId << ", Offset=" << b->offset << ", cont=" << b->conts << std::endl;
        }
    }
    if (index == DUMP_ALL || index == 4) {
        out << "===== FrameBoundaryInfo ====" << std::endl;
        out << "FrameNo = " << FrameBoundaryInfo.frameNo << ", boundary=" << FrameBoundaryInfo.boundaryValue
            << ", type = " << FrameBoundaryInfo.boundaryType << std::endl;
    }
    out.flush();
}

// An empty instrument code is taken from the environment; if that is empty too, the call fails
// before a field has changed. An empty update text becomes the current local time as 14 digits,
// year first, and an empty version leaves the old one in place.
bool WiringInfoEditorBase::SetInstInfo(std::string instCode, std::string update, std::string ver) {
    if (instCode.empty()) instCode = VelkarisEnvGetInstCode();
    if (instCode.empty()) return false;
    InstCode = instCode;
    if (update.empty()) {
        time_t now = time(nullptr);
        struct tm local;
        localtime_r(&now, &local);
        char buf[32];
        strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &local);
        update = buf;
    }
    Update = update;
    if (!ver.empty()) Version = ver;
    return true;
}

// Makes sure a board exists and leaves an existing one untouched, modules included. The limit
// matters because the vector grows to daqId + 1 slots, so a huge number would allocate that many
// pointers.
bool WiringInfoEditorBase::SetPixelInfo(UInt4 daqId) {
    if (daqId > WIRINGINFO_MAX_ID) {
        VelkarisError(_MessageTag + "SetPixelInfo > DaqId is out of range (" + _st->UInt4ToString(daqId) + ")");
        return false;
    }
    if (PixelInfo == nullptr) PixelInfo = new std::vector<VelkarisDaqInfo*>();
    if (PixelInfo->size() < static_cast<size_t>(daqId) + 1) PixelInfo->resize(static_cast<size_t>(daqId) + 1, nullptr);
    if ((*PixelInfo)[daqId] == nullptr) (*PixelInfo)[daqId] = new VelkarisDaqInfo();
    return true;
}

bool WiringInfoEditorBase::SetPixelInfo(UInt4 daqId, UInt4 modNo) {
    // The module number is tested before the board is created, so a refused number leaves no empty
    // board behind.
    if (modNo > WIRINGINFO_MAX_ID) {
        VelkarisError(_MessageTag + "SetPixelInfo > ModNo is out of range (" + _st->UInt4ToString(modNo) + ")");
        return false;
    }
    if (!SetPixelInfo(daqId)) return false;
    std::vector<VelkarisModInfo*>& mods = (*PixelInfo)[daqId]->ModList;
    if (mods.size() < static_cast<size_t>(modNo) + 1) mods.resize(static_cast<size_t>(modNo) + 1, nullptr);
    if (mods[modNo] == nullptr) mods[modNo] = new VelkarisModInfo();
    return true;
}

// Adds a detector or updates it. A new one goes to the end of its module's list and gets an entry
// {board, module, position} in DetInfoList; a known one in the same module has only its head,
// pixel count and axis count replaced. An id that another module already holds is refused until
// DeleteDetector has released it.
bool WiringInfoEditorBase::SetPixelInfo(UInt4 daqId, UInt4 modNo, UInt4 detId, Int4 headPixelId, UInt4 numPixel,
                                        std::string type, UInt4 numAxis) {
    if (daqId > WIRINGINFO_MAX_ID || modNo > WIRINGINFO_MAX_ID || detId > WIRINGINFO_MAX_ID) {
        VelkarisError(_MessageTag + "SetPixelInfo > DaqId, ModNo or DetId is out of range");
        return false;
    }
    // A head of -1 means not yet assigned and skips the sum test. Otherwise the last pixel, head +
    // numPixel - 1, may be at most WIRINGINFO_MAX_ID: with the head at the limit, one pixel passes
    // and two do not. The cast to UInt8 keeps the sum from wrapping.
    if (numPixel > WIRINGINFO_MAX_ID || headPixelId < -1 || headPixelId > static_cast<Int4>(WIRINGINFO_MAX_ID) ||
        (headPixelId >= 0 && static_cast<UInt8>(headPixelId) + numPixel > WIRINGINFO_MAX_ID + 1ull)) {
        VelkarisError(_MessageTag + "SetPixelInfo > pixel ids are out of range (DetId=" + _st->UInt4ToString(detId) + ")");
        return false;
    }
    if (DetInfoList.size() < static_cast<size_t>(detId) + 1) DetInfoList.resize(static_cast<size_t>(detId) + 1, nullptr);
    std::vector<UInt4>* entry = DetInfoList[detId];
    if (entry != nullptr) {
        if ((*entry)[0] == daqId && (*entry)[1] == modNo) {
            VelkarisDetInfo* det = _DetOf(detId);
            if (det != nullptr) {
                det->headPixelId = headPixelId;
                det->numPixel = static_cast<Int4>(numPixel);
                det->numAxis = static_cast<Int4>(numAxis);
                return true;
            }
        } else {
            VelkarisError(_MessageTag + "SetPixelInfo > This DetId=" + _st->UInt4ToString(detId) +
                          " is already existed in other module (daq=" + _st->UInt4ToString((*entry)[0]) +
                          ",mod=" + _st->UInt4ToString((*entry)[1]) + ").");
            return false;
        }
    }
    SetPixelInfo(daqId, modNo);
    VelkarisModInfo* mod = (*PixelInfo)[daqId]->ModList[modNo];
    // The module takes the type of the detector added last, and SetUseDetectorType selects modules
    // by this value.
    mod->type = type;
    VelkarisDetInfo* det = new VelkarisDetInfo();
    det->detType = type;
    det->detId = static_cast<Int4>(detId);
    det->headPixelId = headPixelId;
    det->numPixel = static_cast<Int4>(numPixel);
    det->numAxis = static_cast<Int4>(numAxis);
    // Appending keeps earlier positions valid, null slots of deleted detectors included: after {a,
    // null} the new record gets position 2.
    mod->DetList.push_back(det);
    if (entry == nullptr) entry = DetInfoList[detId] = new std::vector<UInt4>(3, 0);
    (*entry)[0] = daqId;
    (*entry)[1] = modNo;
    (*entry)[2] = static_cast<UInt4>(mod->DetList.size() - 1);
    return true;
}

// Sets pixel and axis count for the detectors of one type: in the whole model when both numbers
// are negative, on one board when only modNo is negative, otherwise in one module. Heads are then
// renumbered, because a changed count shifts those that follow.
bool WiringInfoEditorBase::SetAllPixelInfo(UInt4 numPixel, std::string type, UInt4 numAxis, Int4 daqId, Int4 modNo) {
    if (numPixel > WIRINGINFO_MAX_ID) {
        VelkarisError(_MessageTag + "SetAllPixelInfo > numPixel is out of range (" + _st->UInt4ToString(numPixel) + ")");
        return false;
    }
    auto change = [&](VelkarisDetInfo* det) {
        det->numPixel = static_cast<Int4>(numPixel);
        det->numAxis = static_cast<Int4>(numAxis);
    };
    if (daqId < 0 && modNo < 0) {
        if (PixelInfo != nullptr) {
            for (VelkarisDaqInfo* daq : *PixelInfo) {
                if (daq == nullptr) continue;
                for (VelkarisModInfo* mod : daq->ModList) {
                    if (mod == nullptr) continue;
                    for (VelkarisDetInfo* det : mod->DetList) {
                        if (det == nullptr || det->detType != type) continue;
                        change(det);
                        // Clearing the head lets ResetHeadPixelId assign a new one even when heads
                        // are fixed; in that mode, detectors of other types keep the heads they
                        // have.
                        det->headPixelId = -1;
                    }
                }
            }
        }
        ResetHeadPixelId(0, -1, 0);
        return true;
    }
    if (daqId < 0 || PixelInfo == nullptr || static_cast<size_t>(daqId) >= PixelInfo->size() ||
        (*PixelInfo)[daqId] == nullptr) {
        VelkarisError(_MessageTag + " DaqId is invalid.");
        return false;
    }
    VelkarisDaqInfo* daq = (*PixelInfo)[daqId];
    std::vector<VelkarisModInfo*> mods;
    if (modNo < 0) {
        mods = daq->ModList;
    } else {
        if (static_cast<size_t>(modNo) >= daq->ModList.size() || daq->ModList[modNo] == nullptr) {
            VelkarisError(_MessageTag + " DaqId or ModNo is invalid.");
            return false;
        }
        mods.push_back(daq->ModList[modNo]);
    }
    bool first = true;
    Int4 f = 0, h = 0, l = 0;
    for (VelkarisModInfo* mod : mods) {
        if (mod == nullptr) continue;
        for (VelkarisDetInfo* det : mod->DetList) {
            if (det == nullptr || det->detType != type) continue;
            // The first match gives the start id and the head from which numbering resumes, and l
            // becomes the highest matching id. Detectors 4, 5 and 6 with a first head of 400 and a
            // new count of 128 get 400, 528 and 656 when all are alive and heads are not fixed.
            if (first) {
                f = det->detId;
                h = det->headPixelId;
                first = false;
            }
            if (det->detId > l) l = det->detId;
            change(det);
        }
    }
    // Renumbering goes by id, so alive detectors of other types or boards whose ids lie between f
    // and l take part as well.
    ResetHeadPixelId(f, l, h);
    return true;
}

// The module's slot is set to null rather than erased, because erasing would shift the positions
// held by the entries of later detectors. The DetInfoList entry goes too, which makes the id
// available to another module.
bool WiringInfoEditorBase::DeleteDetector(UInt4 detId) {
    if (detId >= DetInfoList.size() || DetInfoList[detId] == nullptr) return false;
    VelkarisModInfo* mod = _ModOf(detId);
    if (mod != nullptr) {
        UInt4 k = (*DetInfoList[detId])[2];
        if (k < mod->DetList.size()) {
            delete mod->DetList[k];
            mod->DetList[k] = nullptr;
        }
    }
    delete DetInfoList[detId];
    DetInfoList[detId] = nullptr;
    return true;
}

bool WiringInfoEditorBase::DeleteModule(UInt4 daqId, UInt4 modNo) {
    if (PixelInfo == nullptr || daqId >= PixelInfo->size() || (*PixelInfo)[daqId] == nullptr) return false;
    VelkarisDaqInfo* daq = (*PixelInfo)[daqId];
    if (modNo >= daq->ModList.size() || daq->ModList[modNo] == nullptr) return false;
    VelkarisModInfo* mod = daq->ModList[modNo];
    // The entries are dropped while the module still exists, since the ids are read from its
    // records; deleting the module first would leave nothing to find them by.
    for (VelkarisDetInfo* det : mod->DetList) {
        if (det == nullptr || det->detId < 0 || static_cast<size_t>(det->detId) >= DetInfoList.size()) continue;
        std::vector<UInt4>*& e = DetInfoList[det->detId];
        // Only the entry that points into this module belongs to it.
        if (e != nullptr && (*e)[0] == daqId && (*e)[1] == modNo) {
            delete e;
            e = nullptr;
        }
    }
    delete mod;
    daq->ModList[modNo] = nullptr;
    return true;
}

// Modules are removed through DeleteModule and not just by the board's destructor, because the
// destructor does not clear the entries in DetInfoList.
bool WiringInfoEditorBase::DeleteDaq(UInt4 daqId) {
    if (PixelInfo == nullptr || daqId >= PixelInfo->size() || (*PixelInfo)[daqId] == nullptr) return false;
    VelkarisDaqInfo* daq = (*PixelInfo)[daqId];
    for (size_t m = 0; m < daq->ModList.size(); ++m) {
        if (daq->ModList[m] != nullptr) DeleteModule(daqId, static_cast<UInt4>(m));
    }
    delete daq;
    (*PixelInfo)[daqId] = nullptr;
    // When the last board goes, the vector goes too, so an empty model is again a null PixelInfo,
    // as after Clear(1).
    bool any = false;
    for (VelkarisDaqInfo* d : *PixelInfo) any = any || d != nullptr;
    if (!any) {
        delete PixelInfo;
        PixelInfo = nullptr;
    }
    return true;
}

namespace {

// [first, last] of an alive setter: 999999999 as the last id means the first
// only; a last id beyond the list is cut to its end.
bool AliveSpan(UInt4 first, UInt4 last, size_t size, size_t& from, size_t& to) {
    if (size == 0 || first >= size) return false;
    from = first;
    // With a size of 10, first 8 and last 50 give 8 to 9, and first 8 with 999999999 gives 8
    // alone. A last id below first makes the result false, so from and to are usable only after
    // true.
    to = last == 999999999u ? first : std::min<size_t>(last, size - 1);
    return from <= to;
}

}  // namespace

void WiringInfoEditorBase::SetDaqAlive(bool isAlive, UInt4 first_daqId, UInt4 last_daqId) {
    size_t from = 0, to = 0;
    if (PixelInfo == nullptr || !AliveSpan(first_daqId, last_daqId, PixelInfo->size(), from, to)) return;
    for (size_t d = from; d <= to; ++d) {
        if ((*PixelInfo)[d] != nullptr) (*PixelInfo)[d]->isAlive = isAlive;
    }
}

void WiringInfoEditorBase::SetModAlive(bool isAlive, UInt4 daqId, UInt4 first_modNo, UInt4 last_modNo) {
    if (PixelInfo == nullptr || daqId >= PixelInfo->size() || (*PixelInfo)[daqId] == nullptr) return;
    std::vector<VelkarisModInfo*>& mods = (*PixelInfo)[daqId]->ModList;
    size_t from = 0, to = 0;
    if (!AliveSpan(first_modNo, last_modNo, mods.size(), from, to)) return;
    for (size_t m = from; m <= to; ++m) {
        if (mods[m] != nullptr) mods[m]->isAlive = isAlive;
    }
}

// The span counts detector ids, not positions, so it may cross modules and boards. Ids without a
// record are skipped.
void WiringInfoEditorBase::SetDetAlive(bool isAlive, UInt4 first_detId, UInt4 last_detId) {
    size_t from = 0, to = 0;
    if (PixelInfo == nullptr || !AliveSpan(first_detId, last_detId, DetInfoList.size(), from, to)) return;
    for (size_t id = from; id <= to; ++id) {
        VelkarisDetInfo* det = _DetOf(static_cast<UInt4>(id));
        if (det != nullptr) det->isAlive = isAlive;
    }
}

// Checks conversion type, number of parameters and pattern id in that order, and touches
// TofBinPtnInfo only when all pass. An existing pattern of the same id is overwritten in place.
bool WiringInfoEditorBase::SetTofBinPattern(UInt4 patternId, UInt4 type, std::vector<Double> params) {
    const Int4 code = static_cast<Int4>(type);
    if (type > 0x7fffffffu || !_wirDict->isValidConvType(code)) {
        VelkarisError(_MessageTag + "SetTofBinPattern > Conversion Type No is invalid.(" + _st->UInt4ToString(type) + ")");
        return false;
    }
    std::vector<UInt4> counts = _wirDict->PutNumOfParams(code);
    bool allowed = false;
    std::string list;
    for (UInt4 c : counts) {
        // A count of 0 from the dictionary allows any number of parameters. Counts {3, 4} accept
        // three or four values and refuse five, and the message then names 3,4.
        if (c == 0 || c == params.size()) allowed = true;
        list += (list.empty() ? "" : ",") + _st->UInt4ToString(c);
    }
    if (!allowed) {
        VelkarisError(_MessageTag + "SetTofBinPattern > the number of parameters for given conv type(" +
                      _st->UInt4ToString(type) + ") is invalid. It must be " + list);
        return false;
    }
    if (patternId > WIRINGINFO_MAX_ID) {
        VelkarisError(_MessageTag + "SetTofBinPattern > patternId is out of range (" + _st->UInt4ToString(patternId) + ")");
        return false;
    }
    if (TofBinPtnInfo.size() < static_cast<size_t>(patternId) + 1) TofBinPtnInfo.resize(static_cast<size_t>(patternId) + 1, nullptr);
    if (TofBinPtnInfo[patternId] == nullptr) TofBinPtnInfo[patternId] = new VelkarisTofBinPattern();
    VelkarisTofBinPattern* pat = TofBinPtnInfo[patternId];
    pat->patternId = patternId;
    pat->type = code;
    // The record owns its vector, so the old one, which may be the empty one made by the
    // constructor, is deleted before the pointer is replaced.
    delete pat->PatternVect;
    pat->PatternVect = new std::vector<Double>(params);
    return true;
}

// Takes a flat list of starts and ends: {100, 200, 300, 400} gives (100,200) and (300,400), and a
// last value without a partner is not stored. All pairs are checked before the pattern is touched,
// so a refused call leaves the old mask in place.
bool WiringInfoEditorBase::SetTofMaskPattern(UInt4 patternId, std::vector<Double> params) {
    if (patternId > WIRINGINFO_MAX_ID) {
        VelkarisError(_MessageTag + "SetTofMaskPattern > maskPtnId is out of range (" + _st->UInt4ToString(patternId) + ")");
        return false;
    }
    std::vector<std::pair<Double, Double> > pairs;
    for (size_t i = 0; i + 1 < params.size(); i += 2) {
        // The file writes a range as start:end; a sign there would make the
        // item unreadable.
        if (params[i] < 0.0 || params[i + 1] < 0.0) {
            VelkarisError(_MessageTag + "SetTofMaskPattern > Tof Mask range must not be negative (" +
                          _st->DoubleToString(params[i]) + "-" + _st->DoubleToString(params[i + 1]) + ")");
            return false;
        }
        pairs.push_back(std::make_pair(params[i], params[i + 1]));
    }
    if (TofMaskPtnInfo.size() < static_cast<size_t>(patternId) + 1) TofMaskPtnInfo.resize(static_cast<size_t>(patternId) + 1, nullptr);
    if (TofMaskPtnInfo[patternId] == nullptr) TofMaskPtnInfo[patternId] = new VelkarisTofMaskPattern();
    VelkarisTofMaskPattern* pat = TofMaskPtnInfo[patternId];
    pat->patternId = patternId;
    pat->PatternVect = pairs;
    std::string msg = _MessageTag + "SetTofMaskPattern > Tof Mask";
    for (const auto& p : pairs) msg += _st->DoubleToString(p.first) + "-" + _st->DoubleToString(p.second);
    VelkarisMessage(msg);
    return true;
}

bool WiringInfoEditorBase::DeleteTofBinPattern(UInt4 patternId) {
    if (patternId >= TofBinPtnInfo.size() || TofBinPtnInfo[patternId] == nullptr) return false;
    delete TofBinPtnInfo[patternId];
    TofBinPtnInfo[patternId] = nullptr;
    return true;
}

void WiringInfoEditorBase::DeleteAllTofBinPattern() { Clear(2); }

// Assigns a pattern to all pixels. The record is appended, so repeated calls add records in call
// order.
bool WiringInfoEditorBase::SetTofBinInfo(UInt4 patternId, Double offsetBin, Int4 maskPtnId) {
    if (patternId > WIRINGINFO_MAX_ID) {
        VelkarisError(_MessageTag + "SetTofBinInfo > patternId is out of range (" + _st->UInt4ToString(patternId) + ")");
        return false;
    }
    VelkarisTofBinInfo* rec = new VelkarisTofBinInfo();
    rec->patternId = patternId;
    rec->offset = offsetBin;
    rec->maskPtnId = maskPtnId;
    rec->conts = "All";
    TofBinInfo.push_back(rec);
    return true;
}

bool WiringInfoEditorBase::SetTofBinInfo(UInt4 start_detId, UInt4 end_detId, UInt4 patternId, Double offsetBin,
                                         Int4 maskPtnId) {
    if (patternId > WIRINGINFO_MAX_ID || start_detId > WIRINGINFO_MAX_ID || end_detId > WIRINGINFO_MAX_ID ||
        start_detId > end_detId) {
        VelkarisError(_MessageTag + "SetTofBinInfo > invalid range or patternId (" + _st->UInt4ToString(start_detId) +
                      "-" + _st->UInt4ToString(end_detId) + ", patternId=" + _st->UInt4ToString(patternId) + ")");
        return false;
    }
    VelkarisTofBinInfo* rec = new VelkarisTofBinInfo();
    rec->patternId = patternId;
    rec->offset = offsetBin;
    rec->maskPtnId = maskPtnId;
    // The span is inclusive and kept as text: 0 and 127 become 0-127.
    rec->conts = _st->UInt4ToString(start_detId) + "-" + _st->UInt4ToString(end_detId);
    TofBinInfo.push_back(rec);
    return true;
}

// Takes a flat list of pairs in which an end of 0 means a single id: {5, 0, 10, 20} becomes
// 5,10-20. The pair (0, 0) therefore stands for id 0 alone.
bool WiringInfoEditorBase::SetTofBinInfo(std::vector<UInt4> range, UInt4 patternId, Double offsetBin, Int4 maskPtnId) {
    std::string conts;
    bool bad = patternId > WIRINGINFO_MAX_ID;
    for (size_t i = 0; i + 1 < range.size() && !bad; i += 2) {
        UInt4 a = range[i], b = range[i + 1];
        if (a > WIRINGINFO_MAX_ID || b > WIRINGINFO_MAX_ID || (b != 0 && a > b)) {
            bad = true;
            break;
        }
        conts += (conts.empty() ? "" : ",") + _st->UInt4ToString(a);
        if (b != 0) conts += "-" + _st->UInt4ToString(b);
    }
    if (bad) {
        VelkarisError(_MessageTag + "SetTofBinInfo > invalid range or patternId (patternId=" +
                      _st->UInt4ToString(patternId) + ")");
        return false;
    }
    VelkarisTofBinInfo* rec = new VelkarisTofBinInfo();
    rec->patternId = patternId;
    rec->offset = offsetBin;
    rec->maskPtnId = maskPtnId;
    rec->conts = conts;
    // Stored at position patternId in place of the record there, so a second call for the same
    // pattern keeps only the later list. Resizing can leave null slots, which walks over
    // TofBinInfo have to skip.
    if (TofBinInfo.size() < static_cast<size_t>(patternId) + 1) TofBinInfo.resize(static_cast<size_t>(patternId) + 1, nullptr);
    delete TofBinInfo[patternId];
    TofBinInfo[patternId] = rec;
    return true;
}

void WiringInfoEditorBase::DeleteAllTofBinInfo() { Clear(3); }

bool WiringInfoEditorBase::SetFrameInfo(UInt4 frameNo, Double boundary, std::string type) {
    return FrameBoundaryInfo.SetParams(frameNo, boundary, type);
}

// Accepts a frame and a boundary, such as 2,20000, or a single item. That item is either
// type:value or a word containing none, which leaves the boundary as it is.
bool WiringInfoEditorBase::SetFrameInfo(std::string params) {
    if (!_isReadXml) {
        VelkarisError(_MessageTag + "SetFrameInfo >> Read( wiringInfo ) must be done at first.");
        return false;
    }
    std::vector<std::string> items = _st->SplitString(params, ",", true);
    if (items.size() == 2) {
        UInt4 fn = _st->StringToUInt4(items[0]);
        Double bv = _st->StringToDouble(items[1]);
        if (fn > 3) {
            VelkarisError(_MessageTag + "SetFrameInfo params are invalid " + params);
            return false;
        }
        FrameBoundaryInfo.SetParams(fn, bv, VelkarisFrameBoundaryInfo::BOUNDARYTYPE_TOF);
        return true;
    }
    if (items.size() == 1) {
        if (Lower(items[0]).find("none") != std::string::npos) return true;
        std::vector<std::string> parts = _st->SplitString(items[0], ":", true);
        if (parts.size() != 2) return false;
        // The type:value form carries no frame number; frame 1 is used because it is the one for
        // which SetParams keeps the given type. ei:50 thus stores frame 1, 50.0 and ei.
        if (!FrameBoundaryInfo.SetParams(1, _st->StringToDouble(parts[1]), parts[0])) {
            VelkarisError(_MessageTag + "SetFrameInfo params are invalid" + params);
            return false;
        }
        return true;
    }
    return true;
}

// Picks the type whose key is a prefix of the upper-cased text, so more text may follow the key;
// the first hit in array order wins. _detType is emptied at the start, so after a failed call
// SetDetRange refuses to run.
bool WiringInfoEditorBase::SetDetParam(std::string params) {
    static const std::string* const keys[] = {
        &VELKARIS_KEY_HEAD_DETTYPE_PSD,  &VELKARIS_KEY_HEAD_DETTYPE_UPSD,  &VELKARIS_KEY_HEAD_DETTYPE_MON,
        &VELKARIS_KEY_HEAD_DETTYPE_SCIN1D, &VELKARIS_KEY_HEAD_DETTYPE_RPMT, &VELKARIS_KEY_HEAD_DETTYPE_MWPC,
        &VELKARIS_KEY_HEAD_DETTYPE_WLSF32, &VELKARIS_KEY_HEAD_DETTYPE_MUNID};
    _detType = "";
    const std::string up = Upper(params);
    for (const std::string* key : keys) {
        if (up.compare(0, key->size(), *key) == 0) {
            _detType = *key;
            SetUseDetectorType(*key);
            return true;
        }
    }
    VelkarisError(_MessageTag + "SetDetparam > params are invalid " + params);
    return false;
}

// Works in two passes: it switches off the modules that DetInfoList leads to, then switches on
// those selected. An empty list of names therefore leaves them all off. Modules without detectors
// are not reached.
bool WiringInfoEditorBase::SetUseDetectorType(std::string _detType) {
    for (size_t id = 0; id < DetInfoList.size(); ++id) {
        VelkarisModInfo* mod = _ModOf(static_cast<UInt4>(id));
        if (mod != nullptr) mod->isAlive = false;
    }
    std::vector<std::string> names = _st->SplitString(_detType, ",", true);
    if (names.empty()) return true;
    for (size_t id = 0; id < DetInfoList.size(); ++id) {
        VelkarisModInfo* mod = _ModOf(static_cast<UInt4>(id));
        if (mod == nullptr) continue;
        // A module is used when its type is contained in one of the names, not the other way
        // round; one with an empty type is used whatever the names are. A module is visited once
        // per detector, which only repeats the same result.
        bool use = mod->type.empty();
        for (const std::string& n : names) use = use || n.find(mod->type) != std::string::npos;
        if (use) mod->isAlive = true;
    }
    return true;
}

// Reads a conversion name and its parameters from one comma-separated text and stores them as
// pattern _ptnId. Name, count and values are checked before SetTofBinPattern is called, so a bad
// text leaves the existing pattern alone.
bool WiringInfoEditorBase::SetConversionParameter(std::string params, UInt4 _ptnId) {
    if (!_isReadXml) {
        VelkarisError(_MessageTag + "SetConversionParameter >> Read( wiringInfo ) must be done at first.");
        return false;
    }
    std::vector<std::string> items = _st->SplitString(params, ",", true);
    if (items.empty()) {
        VelkarisError(_MessageTag + "SetConversionParameter >> params is empty.");
        return false;
    }
    const Int4 type = _wirDict->PutConvType(Lower(items[0]));
    if (type < 0) return false;
    // The first item is the name, so four items mean three parameters. The count must equal one
    // the dictionary lists; 0 does not stand for any number here, as it does in SetTofBinPattern.
    const size_t n = items.size() - 1;
    bool allowed = false;
    for (UInt4 c : _wirDict->PutNumOfParams(type)) allowed = allowed || c == n;
    if (!allowed) {
        VelkarisError(_MessageTag + "SetConversionParameter >> parameter is invalid ( the number of params is invalid.)");
        return false;
    }
    std::vector<Double> values;
    for (size_t i = 1; i < items.size(); ++i) values.push_back(_st->StringToDouble(items[i]));
    if (!_wirDict->CheckParams(type, values)) {
        VelkarisError(_MessageTag + "SetConversionParameter >> some parameters are invalid");
        return false;
    }
    if (!SetTofBinPattern(_ptnId, static_cast<UInt4>(type), values)) {
        VelkarisError(_MessageTag + "SetConversionParameter >> failed to SetTofBinPattern");
        return false;
    }
    return true;
}

// Parses items of the form range:count and hands them to SetDetectorRange in one call after the
// loop, so an item refused here means that nothing is applied. 0-7:100,12 gives the ranges (0,7)
// and (12,12) with the counts 100 and 0; all as a range is passed on as (-1,-1).
bool WiringInfoEditorBase::SetDetRange(std::string params) {
    if (!_isReadXml) {
        VelkarisError(_MessageTag + "SetDetRange >> Read( wiringInfo ) must be done at first.");
        return false;
    }
    if (_detType.empty()) {
        VelkarisError(_MessageTag + "SetDetRange >> SetDetParam must be done at first.");
        return false;
    }
    std::vector<UInt4> counts;
    std::vector<std::pair<Int4, Int4> > ranges;
    for (const std::string& item : _st->SplitString(params, ",", true)) {
        std::vector<std::string> parts = _st->SplitString(item, ":", true);
        bool ok = !parts.empty();
        UInt4 count = 0;
        std::pair<Int4, Int4> range(-1, -1);
        if (ok) {
            if (parts.size() > 1) count = _st->StringToUInt4(parts[1]);
            if (Upper(parts[0]).find("ALL") == std::string::npos) {
                std::vector<std::string> ends = _st->SplitString(parts[0], "-", true);
                if (ends.size() == 2) {
                    range = std::make_pair(_st->StringToInt4(ends[0]), _st->StringToInt4(ends[1]));
                } else if (ends.size() == 1) {
                    range.first = range.second = _st->StringToInt4(ends[0]);
                } else {
                    ok = false;
                }
            }
        }
        if (!ok || count > WIRINGINFO_MAX_ID) {
            VelkarisError(_MessageTag + "SetDetRange : Cannot read your parameters =" + params);
            return false;
        }
        counts.push_back(count);
        ranges.push_back(range);
    }
    return SetDetectorRange(counts, ranges, _detType);
}

// The first item names the mask file and the others are ranges: none,100-200,300-400 leaves the
// path alone and stores two ranges under _ptnId.
bool WiringInfoEditorBase::SetMaskInfo(std::string params, UInt4 _ptnId) {
    if (!_isReadXml) {
        VelkarisError(_MessageTag + "SetMaskInfo >> Read( wiringInfo ) must be done at first.");
        return false;
    }
    std::vector<std::string> items = _st->SplitString(params, ",", true);
    if (items.empty()) return false;
    const std::string up = Upper(items[0]);
    if (up != "NOFILE" && up != "NONE") _maskXmlFilePath = items[0];
    // Has to follow the line above, which has just stored the caller's own text: default, in
    // whatever case it was typed, is replaced by the fixed key.
    if (up.find(KEY_USE_DEF_MASK) != std::string::npos) _maskXmlFilePath = KEY_USE_DEF_MASK;
    if (items.size() == 1) return true;
    std::vector<Double> ranges;
    for (size_t i = 1; i < items.size(); ++i) {
        std::vector<std::string> ends = _st->SplitString(items[i], "-", true);
        if (ends.size() != 2) continue;
        ranges.push_back(_st->StringToDouble(ends[0]));
        ranges.push_back(_st->StringToDouble(ends[1]));
    }
    if (ranges.empty()) return false;
    return SetTofMaskPattern(_ptnId, ranges);
}

// Takes start-end, such as 100-200, or a word containing none, which sets the region to (0.0,
// 0.0).
bool WiringInfoEditorBase::SetTimeDependBackGroundInfo(std::string params) {
    if (!_isReadXml) {
        VelkarisError(_MessageTag + "SetTimeDependBackGroundInfo >> Read( wiringInfo ) must be done at first.");
        return false;
    }
    std::vector<std::string> parts = _st->SplitString(params, "-", true);
    if (parts.size() == 2) {
        TimeDependBackGroundRegion.TofRegion = std::make_pair(_st->StringToDouble(parts[0]), _st->StringToDouble(parts[1]));
    } else if (parts.size() == 1) {
        if (Upper(parts[0]).find("NONE") == std::string::npos) return false;
        TimeDependBackGroundRegion.TofRegion = std::make_pair(0.0, 0.0);
    }
    // The region is held here and also given to the dictionary, so code that changes it must do
    // both, or the dictionary would go on with the earlier values.
    _wirDict->SetTimeDependBackGroundRegion(TimeDependBackGroundRegion.TofRegion.first,
                                            TimeDependBackGroundRegion.TofRegion.second);
    return true;
}
