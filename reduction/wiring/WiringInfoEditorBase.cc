#include "reduction/wiring/WiringInfoEditorBase.hh"

#include "reduction/wiring/WiringInfoXmlNodes.hh"

#include <omp.h>
#include <unistd.h>

#include <cstdint>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <exception>
#include <iostream>
#include <mutex>
#include <new>

using wiring_xml::Node;

const std::string WiringInfoEditorBase::KEY_READ_XML = "KEYREADXML";
const std::string WiringInfoEditorBase::KEY_WRITE_XML = "KEYWRITEXML";
const std::string WiringInfoEditorBase::KEY_USE_DEF_MASK = "DEFAULT";
const Int4 WiringInfoEditorBase::DUMP_ALL = -1;

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool HasAll(const std::string& s) {
    return s.find("All") != std::string::npos || s.find("ALL") != std::string::npos ||
           s.find("all") != std::string::npos;
}

bool InBound(Int8 v) { return v >= 0 && v <= static_cast<Int8>(WIRINGINFO_MAX_ID); }

// Digits only, so "07" and "7" differ only where the caller compares texts.
bool ReadId(const std::string& s, UInt4& out) {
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

// One detector of the first pass, with its first inner pixel index c.
struct DetBlock {
    Int4 inner;
    Int4 detId;
    Int4 head;
    Int4 n;
    UInt4 c;
};

}  // namespace

void* WiringInfoMapBlock(size_t bytes) { return ::operator new(bytes); }

void WiringInfoUnmapBlock(void* p, size_t bytes) { ::operator delete(p, bytes); }

namespace {

// A large table sized anew, its old storage given back before the new one
// is taken and written, once.
template <class T>
void SizeLarge(std::vector<T>& v, size_t n, const T& value) {
    std::vector<T>().swap(v);
    v.assign(n, value);
}

}  // namespace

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
    if (table == nullptr) return;
    for (std::vector<Int4>* e : *table) {
        if (e != nullptr && !_entryPool.Owns(e)) delete e;
    }
}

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
        _entryPool.Clear();
        break;
    case 3: {
        std::vector<const std::vector<Double>*> own;
        own.reserve(_tofBinValues.size());
        for (const auto& v : _tofBinValues) own.push_back(v.get());
        std::sort(own.begin(), own.end());
        const std::vector<Double>* lastOwn = nullptr;
        for (std::vector<Double>* e : TofBinInfoList) {
            if (e == nullptr || e == lastOwn) continue;
            if (std::binary_search(own.begin(), own.end(), e)) {
                lastOwn = e;
            } else {
                delete e;
            }
        }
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
    if (PixelInfo == nullptr) PixelInfo = new std::vector<VelkarisDaqInfo*>();
    if (PixelInfo->size() < static_cast<size_t>(daqId) + 1) PixelInfo->resize(static_cast<size_t>(daqId) + 1, nullptr);
    VelkarisDaqInfo*& daq = (*PixelInfo)[daqId];
    if (daq == nullptr) daq = new VelkarisDaqInfo();
    if (daq->ModList.size() < static_cast<size_t>(modNo) + 1) daq->ModList.resize(static_cast<size_t>(modNo) + 1, nullptr);
    if (daq->ModList[modNo] == nullptr) daq->ModList[modNo] = new VelkarisModInfo();
}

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

void WiringInfoEditorBase::ResetHeadPixelId(Int4 first_detId, Int4 last_detId, Int4 headPixelId) {
    if (DetInfoList.empty()) return;
    Int8 last = last_detId == -1 ? static_cast<Int8>(DetInfoList.size()) - 1 : last_detId;
    if (last > static_cast<Int8>(DetInfoList.size()) - 1) last = static_cast<Int8>(DetInfoList.size()) - 1;
    Int8 next = headPixelId;
    for (Int8 id = std::max<Int8>(first_detId, 0); id <= last; ++id) {
        VelkarisDetInfo* det = DetInfoList[static_cast<size_t>(id)] == nullptr ? nullptr : _DetOf(static_cast<UInt4>(id));
        if (det == nullptr) continue;
        if (det->isAlive) {
            if (!(_isFixedHeadPixelId && det->headPixelId >= 0)) {
                // Kept inside Int4; a head this large is refused by SetInfoAsReader.
                det->headPixelId = static_cast<Int4>(std::min<Int8>(next, 0x7fffffff));
            }
            next = static_cast<Int8>(det->headPixelId) + std::max(det->numPixel, 0);
        }
        if (static_cast<Int8>(MaxPixelId) < next) MaxPixelId = static_cast<UInt4>(std::min<Int8>(next - 1, 0xffffffffLL));
    }
}

// ---- reader tables ---------------------------------------------------------------------------

std::vector<Int4>* WiringInfoEditorBase::_NewEntry(size_t n, Int4 value) {
    std::vector<Int4>* e = _entryPool.New();
    e->assign(n, value);
    return e;
}

bool WiringInfoEditorBase::SetInfoAsReader() {
    if (PixelInfo == nullptr) return false;
    ResetHeadPixelId(0, -1, 0);
    ClearReader(0);
    try {
        if (_BuildPixelTables()) return _BuildTofBinTable();
    } catch (const std::bad_alloc&) {
        VelkarisError(_MessageTag + "SetInfoAsReader >> not enough memory for the reader tables");
    }
    ClearReader(0);
    std::vector<Int4>().swap(PixelIdToInnerId);
    return false;
}

bool WiringInfoEditorBase::_BuildPixelTables() {
    NumOfInnerDet = 0;
    NumOfInnerPixel = 0;
    UInt8 totalPixels = 0;
    PixelInfoStore = new std::vector<std::vector<std::vector<std::vector<Int4>*>*>*>(PixelInfo->size(), nullptr);

    // First pass: one entry per detector, in board, module and position order.
    for (size_t d = 0; d < PixelInfo->size(); ++d) {
        VelkarisDaqInfo* daq = (*PixelInfo)[d];
        if (daq == nullptr) continue;
        auto* daqStore = new std::vector<std::vector<std::vector<Int4>*>*>(daq->ModList.size(), nullptr);
        (*PixelInfoStore)[d] = daqStore;
        for (size_t m = 0; m < daq->ModList.size(); ++m) {
            VelkarisModInfo* mod = daq->ModList[m];
            if (mod == nullptr) continue;
            if (std::find(_ignoreModuleType.begin(), _ignoreModuleType.end(), mod->type) != _ignoreModuleType.end()) {
                continue;
            }
            if (mod->type == VELKARIS_KEY_HEAD_DETTYPE_KWISTEL) {
                for (const auto& at : mod->attributes) {
                    UInt4 s = _st->StringToUInt4(at.second);
                    if (s > WIRINGINFO_MAX_ID) {
                        VelkarisError(_MessageTag + "SetInfoAsReader >> trigger index is out of range (" + at.second + ")");
                        continue;
                    }
                    if (TrigInfoStore == nullptr) TrigInfoStore = new std::vector<std::vector<Int4>*>();
                    if (TrigInfoStore->size() < static_cast<size_t>(s) + 1) TrigInfoStore->resize(static_cast<size_t>(s) + 1, nullptr);
                    std::vector<Int4>*& slot = (*TrigInfoStore)[s];
                    if (slot == nullptr) slot = new std::vector<Int4>();
                    slot->push_back(1);
                    slot->push_back(static_cast<Int4>(d));
                    slot->push_back(static_cast<Int4>(m));
                }
                continue;
            }
            auto* modStore = new std::vector<std::vector<Int4>*>(mod->DetList.size(), nullptr);
            (*daqStore)[m] = modStore;
            for (size_t k = 0; k < mod->DetList.size(); ++k) {
                VelkarisDetInfo* det = mod->DetList[k];
                if (det == nullptr) continue;
                if (!InBound(det->detId) || det->headPixelId < -1 || det->headPixelId > static_cast<Int4>(WIRINGINFO_MAX_ID) ||
                    det->numPixel > static_cast<Int4>(WIRINGINFO_MAX_ID)) {
                    VelkarisError(_MessageTag + "SetInfoAsReader >> detId or pixel ids are out of range (detId=" +
                                  _st->Int4ToString(det->detId) + ")");
                    return false;
                }
                std::vector<Int4>* e = _entryPool.New();
                e->reserve(det->numAxis >= 2 ? 8 : 4);
                e->push_back(static_cast<Int4>(NumOfInnerDet));
                e->push_back(det->detId);
                e->push_back(det->headPixelId);
                e->push_back(det->numPixel);
                if (det->numAxis >= 2) {
                    Int4 xs = 0, xn = 0, ys = 0, yn = 0;
                    for (const VelkarisDetAxisInfo& ax : det->multiAxes) {
                        if (ax.label == "x") {
                            xs = static_cast<Int4>(ax.start);
                            xn = static_cast<Int4>(ax.size);
                        } else if (ax.label == "y") {
                            ys = static_cast<Int4>(ax.start);
                            yn = static_cast<Int4>(ax.size);
                        }
                    }
                    e->push_back(xs);
                    e->push_back(xn);
                    e->push_back(ys);
                    e->push_back(yn);
                }
                (*modStore)[k] = e;
                ++NumOfInnerDet;
                totalPixels += static_cast<UInt8>(std::max(det->numPixel, 0));
            }
        }
    }
    NumOfInnerPixel = static_cast<UInt4>(std::min<UInt8>(totalPixels, 0xffffffffULL));
    if (totalPixels > WIRINGINFO_MAX_ID || MaxPixelId > WIRINGINFO_MAX_ID) {
        VelkarisError(_MessageTag + "SetInfoAsReader >> too many pixels (" + _st->UInt4ToString(NumOfInnerPixel) +
                      " pixels, largest pixel id " + _st->UInt4ToString(MaxPixelId) + ")");
        return false;
    }

    // Second pass: both directions of the detector-id and pixel-id maps.
    std::vector<DetBlock> blocks;
    blocks.reserve(NumOfInnerDet);
    size_t dtSize = std::max(NumOfInnerDet, MaxDetId);
    size_t ptSize = std::max(NumOfInnerPixel, MaxPixelId);
    UInt4 c = 0;
    for (auto* daqStore : *PixelInfoStore) {
        if (daqStore == nullptr) continue;
        for (auto* modStore : *daqStore) {
            if (modStore == nullptr) continue;
            for (std::vector<Int4>* e : *modStore) {
                if (e == nullptr || e->size() < 4) continue;
                DetBlock b = {(*e)[0], (*e)[1], (*e)[2], std::max((*e)[3], 0), c};
                dtSize = std::max(dtSize, static_cast<size_t>(std::max(b.inner, b.detId)) + 1);
                // A detector that was never numbered has no pixel ids, but
                // still takes its block of inner indexes.
                if (b.head >= 0) ptSize = std::max(ptSize, static_cast<size_t>(std::max<Int8>(c, b.head)) + b.n + 1);
                blocks.push_back(b);
                c += static_cast<UInt4>(b.n);
            }
        }
    }
    DetIdConvTable = new std::vector<std::vector<Int4>*>(dtSize, nullptr);
    std::vector<std::vector<Int4>*>& dt = *DetIdConvTable;
    for (const DetBlock& b : blocks) {
        if (dt[b.inner] == nullptr) dt[b.inner] = _NewEntry(2, -1);
        if (dt[b.detId] == nullptr) dt[b.detId] = _NewEntry(2, -1);
        (*dt[b.inner])[0] = b.detId;
        (*dt[b.detId])[1] = b.inner;
    }

    // Both directions of the pixel map as flat columns first: the inner
    // index of each pixel id is kept as the lookup table itself; the pixel
    // id of each inner index and the detector of each pixel id only until
    // the entries are made.
    std::vector<Int4> pixelOfInner, detOfPixel;
    SizeLarge(pixelOfInner, ptSize, -1);
    SizeLarge(detOfPixel, ptSize, -1);
    SizeLarge(PixelIdToInnerId, ptSize, -1);
    // Detectors whose pixel ids do not overlap fill their columns in any
    // order; overlapping ones keep file order, the later one winning.
    std::vector<std::pair<Int4, Int4> > spans;
    for (const DetBlock& b : blocks) {
        if (b.head >= 0 && b.n > 0) spans.push_back(std::make_pair(b.head, b.n));
    }
    std::sort(spans.begin(), spans.end());
    bool disjoint = true;
    for (size_t k = 1; k < spans.size() && disjoint; ++k) {
        disjoint = static_cast<Int8>(spans[k - 1].first) + spans[k - 1].second <= spans[k].first;
    }
    const Int8 nb = static_cast<Int8>(blocks.size());
    Int4* inner = PixelIdToInnerId.data();
#pragma omp parallel for num_threads(disjoint ? VelkarisGetNumOfMulTh() : 1) schedule(static)
    for (Int8 k = 0; k < nb; ++k) {
        const DetBlock& b = blocks[static_cast<size_t>(k)];
        if (b.head < 0) continue;
        for (Int4 p = 0; p < b.n; ++p) {
            pixelOfInner[b.c + p] = b.head + p;
            inner[b.head + p] = static_cast<Int4>(b.c + p);
            detOfPixel[b.head + p] = b.detId;
        }
    }

    PixelConvTable = new std::vector<std::vector<Int4>*>();
    SizeLarge(*PixelConvTable, ptSize, static_cast<std::vector<Int4>*>(nullptr));
    _NewPixelEntries(pixelOfInner, detOfPixel);
    return true;
}

// The pixel entries take one allocation each (the public shape is a vector
// per pixel), made with their final values; the vectors themselves come
// from one block, each written once, in order.
void WiringInfoEditorBase::_NewPixelEntries(const std::vector<Int4>& pixelOfInner, const std::vector<Int4>& detOfPixel) {
    std::vector<std::vector<Int4>*>& pt = *PixelConvTable;
    const Int4* inner = PixelIdToInnerId.data();
    const size_t size = pt.size();
    size_t count = 0;
    for (size_t i = 0; i < size; ++i) count += (pixelOfInner[i] != -1) | (inner[i] != -1);
    if (count == 0) return;
    std::vector<Int4>* e = _entryPool.Block(count, false);
    std::vector<Int4>* slot = e;
    try {
        for (size_t i = 0; i < size; ++i) {
            if (pixelOfInner[i] == -1 && inner[i] == -1) continue;
            pt[i] = new (slot++) std::vector<Int4>{pixelOfInner[i], inner[i], detOfPixel[i]};
        }
    } catch (const std::bad_alloc&) {
        // The pool destroys every slot of its block.
        for (; slot != e + count; ++slot) new (slot) std::vector<Int4>();
        throw;
    }
}

bool WiringInfoEditorBase::_BuildTofBinTable() {
    size_t n = 0;
    if (NumOfInnerPixel != 0) n = NumOfInnerPixel > MaxPixelId ? NumOfInnerPixel : static_cast<size_t>(MaxPixelId) + 1;
    SizeLarge(TofBinInfoList, n, static_cast<std::vector<Double>*>(nullptr));
    std::vector<std::pair<UInt4, UInt4> > ranges;
    for (VelkarisTofBinInfo* rec : TofBinInfo) {
        if (rec == nullptr) continue;
        bool isAll = false;
        if (!WiringInfoParsePixelList(rec->conts, ranges, isAll)) {
            VelkarisError(_MessageTag + "SetInfoAsReader >> invalid pixel list of tofBin patternId=" +
                          _st->UInt4ToString(rec->patternId) + " : conts=" + rec->conts);
            return false;
        }
        Int4 mask = -1;
        if (!TofMaskPtnInfo.empty() && static_cast<UInt4>(rec->maskPtnId) < TofMaskPtnInfo.size()) mask = rec->maskPtnId;
        // One vector serves every pixel of the assignment.
        _tofBinValues.emplace_back(new std::vector<Double>());
        std::vector<Double>* values = _tofBinValues.back().get();
        values->push_back(static_cast<Double>(rec->patternId));
        values->push_back(rec->offset);
        if (mask >= 0) values->push_back(static_cast<Double>(mask));
        if (isAll) {
            std::fill(TofBinInfoList.begin(), TofBinInfoList.end(), values);
            continue;
        }
        for (const auto& r : ranges) {
            if (TofBinInfoList.size() < static_cast<size_t>(r.second) + 1) {
                TofBinInfoList.resize(static_cast<size_t>(r.second) + 1, nullptr);
            }
            std::fill(TofBinInfoList.begin() + r.first, TofBinInfoList.begin() + r.second + 1, values);
        }
    }
    return true;
}

bool WiringInfoEditorBase::SetDetectorRange(std::vector<UInt4> list_of_num_pixels,
                                            std::vector<std::pair<Int4, Int4> > list_of_det_range,
                                            std::string det_type) {
    if (list_of_num_pixels.size() != list_of_det_range.size()) return false;
    if (!DetInfoList.empty()) SetDetAlive(false, 0, static_cast<UInt4>(DetInfoList.size() - 1));
    for (size_t i = 0; i < list_of_det_range.size(); ++i) {
        UInt4 n = list_of_num_pixels[i];
        Int4 first = list_of_det_range[i].first;
        Int4 last = list_of_det_range[i].second;
        if (first == -1 && last == -1) {
            if (n != 0) SetAllPixelInfo(n, det_type, 1, -1, -1);
            for (size_t id = 0; id < DetInfoList.size(); ++id) {
                VelkarisDetInfo* det = _DetOf(static_cast<UInt4>(id));
                if (det != nullptr) det->isAlive = true;
            }
            continue;
        }
        if (first == -1) first = 0;
        if (last == -1) last = static_cast<Int4>(DetInfoList.size()) - 1;
        if (first > last) continue;
        if (first < 0 || last > static_cast<Int4>(WIRINGINFO_MAX_ID)) {
            VelkarisError(_MessageTag + "SetDetectorRange >> detector range is out of range (" +
                          _st->Int4ToString(first) + "-" + _st->Int4ToString(last) + ")");
            continue;
        }
        for (Int4 id = first; id <= last; ++id) {
            VelkarisDetInfo* det = _DetOf(static_cast<UInt4>(id));
            if (det == nullptr) {
                VelkarisWarning(_MessageTag + "SetDetectorRange >> Not found det_info of " + _st->Int4ToString(id));
                continue;
            }
            if (n != 0) {
                det->numPixel = static_cast<Int4>(n);
                det->headPixelId = -1;
            }
            det->isAlive = true;
        }
    }
    _CheckAlivePixelInfo();
    ResetHeadPixelId(0, -1, 0);
    return true;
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

// ---- reading ------------------------------------------------------------------------------

Node* WiringInfoEditorBase::_ReadRoot() {
    if (!_parser->hasKey(KEY_READ_XML)) return nullptr;
    Node* doc = _parser->PutNode(KEY_READ_XML, "", "");
    return doc == nullptr ? nullptr : wiring_xml::Child(*doc, TAG.WINFO.substr(1));
}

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

bool WiringInfoEditorBase::Read(std::string source) {
    _Status = false;
    _wiringFilePath = "";
    _parser->Clear("", true);
    const bool isText = source.compare(0, 5, "<?xml") == 0;
    if (_parser->Load(KEY_READ_XML, source)) {
        Node* root = _ReadRoot();
        InstCode = root == nullptr ? "" : wiring_xml::AttrText(*root, TAG.WINFO_AT_INST);
        Version = root == nullptr ? "" : wiring_xml::AttrText(*root, TAG.WINFO_AT_VER);
        Update = root == nullptr ? "" : wiring_xml::AttrText(*root, TAG.WINFO_AT_DATE);
        const struct {
            const char* name;
            bool (WiringInfoEditorBase::*run)();
        } importers[] = {
            {"ImportPixelInfo", &WiringInfoEditorBase::_ImportPixelInfo},
            {"ImportTofBinPattern", &WiringInfoEditorBase::_ImportTofBinPattern},
            {"ImportTofMaskPattern", &WiringInfoEditorBase::_ImportTofMaskPattern},
            {"ImportTofBinInfo", &WiringInfoEditorBase::_ImportTofBinInfo},
            {"ImportFrameInfo", &WiringInfoEditorBase::_ImportFrameInfo},
            {"ImportTimeDependBackGroundInfo", &WiringInfoEditorBase::_ImportTimeDependBackGroundInfo},
        };
        for (const auto& imp : importers) {
            if (!(this->*imp.run)()) {
                VelkarisWarning(_MessageTag + "Read >> " + imp.name + " failed: invalid elements were skipped.");
            }
        }
        _Status = true;
    }
    _isReadXml = _Status;
    if (isText) {
        if (!_Status) VelkarisError(_MessageTag + "Read >> failed to read the given string.");
    } else if (_Status) {
        _wiringFilePath = source;
    } else {
        VelkarisError(_MessageTag + "Read >> failed to open file = " + source);
    }
    return _Status;
}

void WiringInfoEditorBase::ImportPixelInfo() { _ImportPixelInfo(); }
void WiringInfoEditorBase::ImportTofBinPattern() { _ImportTofBinPattern(); }
void WiringInfoEditorBase::ImportTofMaskPattern() { _ImportTofMaskPattern(); }
void WiringInfoEditorBase::ImportTofBinInfo() { _ImportTofBinInfo(); }
void WiringInfoEditorBase::ImportFrameInfo() { _ImportFrameInfo(); }
void WiringInfoEditorBase::ImportTimeDependBackGroundInfo() { _ImportTimeDependBackGroundInfo(); }

bool WiringInfoEditorBase::_ImportPixelInfo() {
    _Status = false;
    Clear(1);
    Node* root = _ReadRoot();
    Node* pix = root == nullptr ? nullptr : wiring_xml::Child(*root, TAG.WINFO_PIXELINFO);
    if (pix == nullptr) return true;
    bool clean = true;
    auto refuse = [&](const std::string& text) {
        _Refuse("ImportPixelInfo >> " + text);
        clean = false;
    };
    wiring_xml::Selector daqs(pix, TAG.WINFO_PIXELINFO_DAQ, TAG.WINFO_PIXELINFO_DAQ_AT_ID);
    for (const std::string& dv : daqs.DistinctValues()) {
        Node* D = daqs.Find(dv);
        const Int4 dRead = _st->StringToInt4(dv);
        if (!InBound(dRead)) {
            refuse("daqId is out of range (" + dv + ")");
            continue;
        }
        const UInt4 d = static_cast<UInt4>(dRead);
        wiring_xml::Selector mods(D, TAG.WINFO_PIXELINFO_DAQ_MOD, TAG.WINFO_PIXELINFO_DAQ_MOD_AT_NO);
        for (const std::string& mv : mods.DistinctValues()) {
            Node* M = mods.Find(mv);
            const Int4 mRead = _st->StringToInt4(mv);
            if (!InBound(mRead)) {
                refuse("moduleNo is out of range (daqId=" + dv + ", moduleNo=" + mv + ")");
                continue;
            }
            const UInt4 m = static_cast<UInt4>(mRead);
            const std::string where = "(daqId=" + dv + ", moduleNo=" + mv;
            const std::string type = wiring_xml::AttrText(*M, TAG.WINFO_PIXELINFO_DAQ_MOD_AT_TYPE);
            const UInt4 count = _st->StringToUInt4(wiring_xml::AttrText(*M, TAG.WINFO_PIXELINFO_DAQ_MOD_AT_NUMBER_DET));
            if (type.find(VELKARIS_KEY_HEAD_DETTYPE_KWISTEL) != std::string::npos) {
                const std::string trig = wiring_xml::AttrText(*M, TAG.WINFO_PIXELINFO_DAQ_MOD_AT_TRIGINDEX);
                _AllocatePixelInfo(d, m);
                VelkarisModInfo* mod = (*PixelInfo)[d]->ModList[m];
                mod->type = VELKARIS_KEY_HEAD_DETTYPE_KWISTEL;
                mod->attributes.push_back(std::make_pair(TAG.WINFO_PIXELINFO_DAQ_MOD_AT_TRIGINDEX, trig));
                continue;
            }
            if (count > WIRINGINFO_MAX_ID) {
                refuse("number of detectors is out of range " + where + ")");
                continue;
            }
            const std::vector<Node*> dets = wiring_xml::ChildrenByIndex(M, TAG.WINFO_PIXELINFO_DAQ_MOD_DET,
                                                                        TAG.WINFO_PIXELINFO_DAQ_MOD_DET_AT_INDEX, count);
            UInt4 missing = 0;
            for (UInt4 k = 0; k < count; ++k) {
                Node* P = dets[k];
                if (P == nullptr) {
                    ++missing;
                    continue;
                }
                auto at = [&]() { return where + ", i=" + _st->UInt4ToString(k) + ")"; };
                Int4 head = -1;
                const std::string* headText = wiring_xml::Attr(*P, TAG.WINFO_PIXELINFO_DAQ_MOD_DET_AT_HEAD);
                if (headText != nullptr && !headText->empty()) head = StringTools::ReadInt4(headText->c_str());
                const Int4 detId = wiring_xml::AttrInt4(*P, TAG.WINFO_PIXELINFO_DAQ_MOD_DET_AT_ID);
                const Int4 numPixel = wiring_xml::AttrInt4(*P, TAG.WINFO_PIXELINFO_DAQ_MOD_DET_AT_NUM);
                const Int4 numAxis = wiring_xml::AttrInt4(*P, TAG.WINFO_PIXELINFO_DAQ_MOD_DET_AT_AXIS);
                if (!InBound(detId)) {
                    refuse("detId is out of range " + at());
                    continue;
                }
                if (!InBound(numPixel) || (head != -1 && !InBound(head)) ||
                    (head >= 0 && !InBound(static_cast<Int8>(head) + numPixel - 1))) {
                    refuse("pixel ids are out of range " + at());
                    continue;
                }
                VelkarisDetInfo* rec = new VelkarisDetInfo();
                rec->detType = type;
                rec->detId = detId;
                rec->headPixelId = head;
                rec->numPixel = numPixel;
                rec->numAxis = numAxis;
                if (numAxis >= 2) {
                    if (static_cast<size_t>(numAxis) > P->count(TAG.WINFO_PIXELINFO_DAQ_MOD_DET_AXIS)) {
                        delete rec;
                        refuse("fewer axis elements than numAxis " + at());
                        continue;
                    }
                    const std::vector<Node*> axes =
                        wiring_xml::ChildrenByIndex(P, TAG.WINFO_PIXELINFO_DAQ_MOD_DET_AXIS, "i", static_cast<size_t>(numAxis));
                    UInt4 p = 0;
                    for (Node* X : axes) {
                        VelkarisDetAxisInfo ax;
                        if (X != nullptr) {
                            ax.size = static_cast<UInt4>(wiring_xml::AttrInt4(*X, TAG.WINFO_PIXELINFO_DAQ_MOD_DET_AXIS_AT_SIZE));
                            ax.start = static_cast<UInt4>(wiring_xml::AttrInt4(*X, TAG.WINFO_PIXELINFO_DAQ_MOD_DET_AXIS_AT_START));
                            ax.label = wiring_xml::AttrText(*X, TAG.WINFO_PIXELINFO_DAQ_MOD_DET_AXIS_AT_LABEL);
                        }
                        rec->multiAxes.push_back(ax);
                        p = ax.size * (p > 1 ? p : 1);
                    }
                    if (p > WIRINGINFO_MAX_ID) {
                        delete rec;
                        refuse("pixel ids are out of range " + at());
                        continue;
                    }
                    if (static_cast<Int4>(p) != rec->numPixel) rec->numPixel = static_cast<Int4>(p);
                }
                if (detId > static_cast<Int4>(MaxDetId)) MaxDetId = static_cast<UInt4>(detId);
                if (head >= 0 && static_cast<Int8>(head) + numPixel - 1 > static_cast<Int8>(static_cast<Int4>(MaxPixelId))) {
                    MaxPixelId = static_cast<UInt4>(head + numPixel - 1);
                }
                _AllocatePixelInfo(d, m);
                VelkarisModInfo* mod = (*PixelInfo)[d]->ModList[m];
                // The slot is the detector number that event records carry.
                if (mod->DetList.size() < static_cast<size_t>(k) + 1) mod->DetList.resize(static_cast<size_t>(k) + 1, nullptr);
                delete mod->DetList[k];
                mod->DetList[k] = rec;
                mod->type = type;
                if (DetInfoList.size() < static_cast<size_t>(detId) + 1) DetInfoList.resize(static_cast<size_t>(detId) + 1, nullptr);
                if (DetInfoList[detId] == nullptr) DetInfoList[detId] = new std::vector<UInt4>(3, 0);
                (*DetInfoList[detId])[0] = d;
                (*DetInfoList[detId])[1] = m;
                (*DetInfoList[detId])[2] = k;
            }
            if (missing > 0) {
                refuse(_st->UInt4ToString(missing) + " of " + _st->UInt4ToString(count) +
                       " detector elements are missing " + where + ")");
            }
        }
    }
    _Status = clean;
    return clean;
}

bool WiringInfoEditorBase::_ImportTofBinPattern() {
    _Status = false;
    Clear(2);
    Node* root = _ReadRoot();
    Node* list = root == nullptr ? nullptr : wiring_xml::Child(*root, TAG.WINFO_TOFBINPATLIST);
    if (list == nullptr) return true;
    wiring_xml::Selector pats(list, TAG.WINFO_TOFBINPATLIST_PAT, TAG.WINFO_TOFBINPATLIST_PAT_AT_ID);
    bool clean = true;
    for (const std::string& pv : pats.DistinctValues()) {
        Node* B = pats.Find(pv);
        const Int4 idRead = _st->StringToInt4(pv);
        if (!InBound(idRead)) {
            _Refuse("ImportTofBinPattern >> patternId is out of range (" + pv + ")");
            clean = false;
            continue;
        }
        const UInt4 id = static_cast<UInt4>(idRead);
        if (TofBinPtnInfo.size() < static_cast<size_t>(id) + 1) TofBinPtnInfo.resize(static_cast<size_t>(id) + 1, nullptr);
        if (TofBinPtnInfo[id] == nullptr) TofBinPtnInfo[id] = new VelkarisTofBinPattern();
        VelkarisTofBinPattern* pat = TofBinPtnInfo[id];
        pat->patternId = id;
        pat->type = static_cast<Int4>(_st->StringToUInt4(wiring_xml::AttrText(*B, TAG.WINFO_TOFBINPATLIST_PAT_AT_TYPE)));
        if (pat->PatternVect == nullptr) pat->PatternVect = new std::vector<Double>();
        *pat->PatternVect = wiring_xml::CommaDoubles(B->data());
    }
    _Status = clean;
    return clean;
}

bool WiringInfoEditorBase::_ImportTofMaskPattern() {
    _Status = false;
    // Reading replaces the patterns, as it does the bin patterns, so a second
    // read does not append ranges to those of the first.
    Clear(5);
    Node* root = _ReadRoot();
    Node* list = root == nullptr ? nullptr : wiring_xml::Child(*root, TAG.WINFO_TOFMASKPATLIST);
    if (list == nullptr) return true;
    wiring_xml::Selector pats(list, TAG.WINFO_TOFMASKPATLIST_PAT, TAG.WINFO_TOFMASKPATLIST_PAT_AT_ID);
    bool clean = true;
    for (const std::string& qv : pats.DistinctValues()) {
        Node* K = pats.Find(qv);
        const Int4 idRead = _st->StringToInt4(qv);
        if (!InBound(idRead)) {
            _Refuse("ImportTofMaskPattern >> maskPtnId is out of range (" + qv + ")");
            clean = false;
            continue;
        }
        const UInt4 id = static_cast<UInt4>(idRead);
        if (TofMaskPtnInfo.size() < static_cast<size_t>(id) + 1) TofMaskPtnInfo.resize(static_cast<size_t>(id) + 1, nullptr);
        if (TofMaskPtnInfo[id] == nullptr) TofMaskPtnInfo[id] = new VelkarisTofMaskPattern();
        VelkarisTofMaskPattern* pat = TofMaskPtnInfo[id];
        pat->patternId = id;
        for (const std::string& item : _st->SplitString(K->data(), ",", true)) {
            UInt4 kind = CheckMultiContInfo(item);
            if (kind == 1) continue;
            if (kind == 3) {
                std::vector<Double> v = DivMultiContDouble(item);
                if (!v.empty()) pat->PatternVect.push_back(std::make_pair(v.front(), v.back()));
                continue;
            }
            _Refuse("ImportTofMaskPattern >> conts are invalid : conts=" + item);
            clean = false;
        }
    }
    _Status = clean;
    return clean;
}

bool WiringInfoEditorBase::_ImportTofBinInfo() {
    _Status = false;
    Clear(3);
    Node* root = _ReadRoot();
    Node* list = root == nullptr ? nullptr : wiring_xml::Child(*root, TAG.WINFO_TOFBININFO);
    if (list == nullptr) return true;
    bool clean = true;
    std::vector<std::pair<UInt4, UInt4> > ranges;
    // Every element in document order: the writer gives assignments of one
    // pattern with different offsets or masks elements of their own.
    for (auto& ch : *list) {
        if (ch.first != TAG.WINFO_TOFBININFO_TOFBIN) continue;
        Node& T = ch.second;
        const std::string* pv = wiring_xml::Attr(T, TAG.WINFO_TOFBININFO_TOFBIN_AT_PAT);
        if (pv == nullptr) continue;
        const Int4 pid = _st->StringToInt4(*pv);
        const std::string maskText = wiring_xml::AttrText(T, TAG.WINFO_TOFBININFO_TOFBIN_AT_MASKID);
        const Int4 mask = maskText.empty() ? -1 : _st->StringToInt4(maskText);
        bool isAll = false;
        if (!InBound(pid) || (!maskText.empty() && !InBound(mask))) {
            _Refuse("ImportTofBinInfo >> patternId or maskPtnId is out of range (patternId=" + *pv +
                    ", maskPtnId=" + maskText + ")");
            clean = false;
            continue;
        }
        if (!WiringInfoParsePixelList(T.data(), ranges, isAll)) {
            _Refuse("ImportTofBinInfo >> pixel list is invalid : conts=" + T.data());
            clean = false;
            continue;
        }
        VelkarisTofBinInfo* rec = new VelkarisTofBinInfo();
        rec->patternId = static_cast<UInt4>(pid);
        rec->offset = _st->StringToDouble(wiring_xml::AttrText(T, TAG.WINFO_TOFBININFO_TOFBIN_AT_OFFSET));
        rec->conts = T.data();
        rec->maskPtnId = mask;
        TofBinInfo.push_back(rec);
    }
    _Status = clean;
    return clean;
}

bool WiringInfoEditorBase::_ImportFrameInfo() {
    _Status = false;
    Node* root = _ReadRoot();
    Node* F = root == nullptr ? nullptr : wiring_xml::Child(*root, TAG.WINFO_FRAMEINFO);
    if (F == nullptr) return true;
    const std::string fText = wiring_xml::AttrText(*F, TAG.WINFO_FRAMEINFO_AT_FRAMENO);
    const std::string bText = wiring_xml::AttrText(*F, TAG.WINFO_FRAMEINFO_AT_BOUNDARY);
    const std::string type = wiring_xml::AttrText(*F, TAG.WINFO_FRAMEINFO_AT_TYPE);
    const UInt4 f = fText.empty() ? 999999u : _st->StringToUInt4(fText);
    const Double b = bText.empty() ? -999999.0 : _st->StringToDouble(bText);
    const UInt4 fn = b < 0.0 ? 0u : (f == 999999u ? 1u : f);
    if (!FrameBoundaryInfo.SetParams(fn, b, type)) {
        ++_refusedCount;
        return false;
    }
    _Status = true;
    return true;
}

bool WiringInfoEditorBase::_ImportTimeDependBackGroundInfo() {
    _Status = false;
    Node* root = _ReadRoot();
    Node* bg = root == nullptr ? nullptr : wiring_xml::Child(*root, TAG.WINFO_TOFTIMEDEPNDBACKGROUND);
    Node* region = bg == nullptr ? nullptr : wiring_xml::Child(*bg, TAG.WINFO_TOFTIMEDEPNDBACKGROUND_REGION);
    if (region == nullptr) {
        _Status = true;
        return true;
    }
    std::vector<std::string> items = _st->SplitString(region->data(), "-", true);
    if (items.size() == 2) {
        TimeDependBackGroundRegion.TofRegion =
            std::make_pair(_st->StringToDouble(items[0]), _st->StringToDouble(items[1]));
        _wirDict->SetTimeDependBackGroundRegion(TimeDependBackGroundRegion.TofRegion.first,
                                                TimeDependBackGroundRegion.TofRegion.second);
        _Status = true;
        return true;
    }
    // "None" is the written form of no region.
    if (items.empty() || (items.size() == 1 && Upper(items[0]).find("NONE") != std::string::npos)) return true;
    _Refuse("ImportTimeDependBackGroundInfo >> region is invalid : " + region->data());
    return false;
}

UInt4 WiringInfoEditorBase::CheckMultiContInfo(std::string text) {
    if (HasAll(text)) return 1;
    if (text.find('-') != std::string::npos) return 2;
    if (text.find(':') != std::string::npos) return 3;
    return 0;
}

// ---- writing --------------------------------------------------------------------------------

bool WiringInfoEditorBase::_makeOutputXml() {
    _parser->Clear(KEY_WRITE_XML, true);
    if (!_parser->CreateNewTree(KEY_WRITE_XML)) {
        VelkarisError(_MessageTag + "_makeOutputXml > False to make new tree.");
        return false;
    }
    if (PixelInfo != nullptr) {
        _CheckAlivePixelInfo();
        std::vector<UInt4> boards;
        for (size_t d = 0; d < PixelInfo->size(); ++d) {
            if ((*PixelInfo)[d] != nullptr && (*PixelInfo)[d]->isAlive) boards.push_back(static_cast<UInt4>(d));
        }
        if (boards.empty()) return false;
        Node& pix = wiring_xml::Append(*_WriteRoot(), TAG.WINFO_PIXELINFO);
        for (UInt4 d : boards) {
            VelkarisDaqInfo* daq = (*PixelInfo)[d];
            Node& D = wiring_xml::Append(pix, TAG.WINFO_PIXELINFO_DAQ);
            wiring_xml::SetAttr(D, TAG.WINFO_PIXELINFO_DAQ_AT_ID, wiring_xml::Unsigned(d));
            for (UInt4 m : daq->PutAliveList()) {
                VelkarisModInfo* mod = daq->ModList[m];
                std::vector<UInt4> alive = mod->PutAliveList();
                Node& M = wiring_xml::Append(D, TAG.WINFO_PIXELINFO_DAQ_MOD);
                wiring_xml::SetAttr(M, TAG.WINFO_PIXELINFO_DAQ_MOD_AT_NO, wiring_xml::Unsigned(m));
                wiring_xml::SetAttr(M, TAG.WINFO_PIXELINFO_DAQ_MOD_AT_TYPE, mod->type);
                wiring_xml::SetAttr(M, TAG.WINFO_PIXELINFO_DAQ_MOD_AT_NUMBER_DET,
                                    wiring_xml::Unsigned(static_cast<UInt4>(alive.size())));
                for (const auto& at : mod->attributes) wiring_xml::SetAttr(M, at.first, at.second);
                for (size_t j = 0; j < alive.size(); ++j) {
                    VelkarisDetInfo* det = mod->DetList[alive[j]];
                    Node& P = wiring_xml::Append(M, TAG.WINFO_PIXELINFO_DAQ_MOD_DET);
                    wiring_xml::SetAttr(P, TAG.WINFO_PIXELINFO_DAQ_MOD_DET_AT_INDEX, wiring_xml::Unsigned(static_cast<UInt4>(j)));
                    // Signed fields keep their sign, so what is written reads back.
                    wiring_xml::SetAttr(P, TAG.WINFO_PIXELINFO_DAQ_MOD_DET_AT_ID, wiring_xml::Signed(det->detId));
                    wiring_xml::SetAttr(P, TAG.WINFO_PIXELINFO_DAQ_MOD_DET_AT_AXIS, wiring_xml::Signed(det->numAxis));
                    wiring_xml::SetAttr(P, TAG.WINFO_PIXELINFO_DAQ_MOD_DET_AT_NUM, wiring_xml::Signed(det->numPixel));
                    for (size_t a = 0; a < det->multiAxes.size(); ++a) {
                        const VelkarisDetAxisInfo& ax = det->multiAxes[a];
                        Node& X = wiring_xml::Append(P, TAG.WINFO_PIXELINFO_DAQ_MOD_DET_AXIS);
                        wiring_xml::SetAttr(X, "i", wiring_xml::Unsigned(static_cast<UInt4>(a)));
                        wiring_xml::SetAttr(X, TAG.WINFO_PIXELINFO_DAQ_MOD_DET_AXIS_AT_SIZE, wiring_xml::Unsigned(ax.size));
                        wiring_xml::SetAttr(X, TAG.WINFO_PIXELINFO_DAQ_MOD_DET_AXIS_AT_LABEL, ax.label);
                        wiring_xml::SetAttr(X, TAG.WINFO_PIXELINFO_DAQ_MOD_DET_AXIS_AT_START, wiring_xml::Unsigned(ax.start));
                    }
                }
            }
        }
    }
    Node* root = _WriteRoot();
    _WriteTofSections(*root);
    if (InstCode.empty() && !SetInstInfo("", "", "")) {
        VelkarisError(_MessageTag + "_makeOutputXml >> InstCode is not set.");
        return false;
    }
    wiring_xml::SetAttr(*root, TAG.WINFO_AT_INST, InstCode);
    wiring_xml::SetAttr(*root, TAG.WINFO_AT_VER, Version);
    wiring_xml::SetAttr(*root, TAG.WINFO_AT_DATE, Update);
    return true;
}

namespace {

// One "tofBin" element to be written: assignments of one pattern, offset and
// mask joined, as long as no assignment written after it covers their pixels.
struct TofBinElement {
    UInt4 patternId;
    Double offset;
    Int4 maskPtnId;
    std::vector<std::string> conts;
    bool all;
    bool opaque;
    std::vector<std::pair<UInt4, UInt4> > ranges;
};

bool Overlap(const TofBinElement& a, bool all, bool opaque, const std::vector<std::pair<UInt4, UInt4> >& ranges) {
    if (a.all || a.opaque || all || opaque) return true;
    for (const auto& r : a.ranges) {
        for (const auto& s : ranges) {
            if (r.first <= s.second && s.first <= r.second) return true;
        }
    }
    return false;
}

}  // namespace

void WiringInfoEditorBase::_WriteTofSections(Node& root) {
    // Bin assignments.
    std::vector<TofBinElement> els;
    std::vector<std::pair<UInt4, UInt4> > ranges;
    for (VelkarisTofBinInfo* rec : TofBinInfo) {
        if (rec == nullptr) continue;
        bool all = false;
        const bool opaque = !WiringInfoParsePixelList(rec->conts, ranges, all);
        const Int4 mask = rec->maskPtnId < 0 ? -1 : rec->maskPtnId;
        size_t target = els.size();
        for (size_t g = els.size(); g-- > 0;) {
            const TofBinElement& e = els[g];
            if (e.patternId == rec->patternId && e.offset == rec->offset && e.maskPtnId == mask) {
                target = g;
                break;
            }
            // A later element covering these pixels must stay later.
            if (Overlap(e, all, opaque, ranges)) break;
        }
        if (target == els.size()) {
            els.push_back(TofBinElement{rec->patternId, rec->offset, mask, {}, false, false, {}});
        }
        TofBinElement& e = els[target];
        if (!rec->conts.empty()) e.conts.push_back(rec->conts);
        e.all = e.all || all;
        e.opaque = e.opaque || opaque;
        e.ranges.insert(e.ranges.end(), ranges.begin(), ranges.end());
    }
    if (!els.empty()) {
        Node& list = wiring_xml::Append(root, TAG.WINFO_TOFBININFO);
        for (const TofBinElement& e : els) {
            std::string text;
            for (const std::string& c : e.conts) text += (text.empty() ? "" : ",") + c;
            Node& T = wiring_xml::Append(list, TAG.WINFO_TOFBININFO_TOFBIN, text);
            wiring_xml::SetAttr(T, TAG.WINFO_TOFBININFO_TOFBIN_AT_PAT, wiring_xml::Unsigned(e.patternId));
            wiring_xml::SetAttr(T, TAG.WINFO_TOFBININFO_TOFBIN_AT_OFFSET, wiring_xml::Fixed(e.offset));
            if (e.maskPtnId >= 0) {
                wiring_xml::SetAttr(T, TAG.WINFO_TOFBININFO_TOFBIN_AT_MASKID,
                                    wiring_xml::Unsigned(static_cast<UInt4>(e.maskPtnId)));
            }
        }
    }

    // Bin patterns.
    Node* patList = nullptr;
    for (size_t s = 0; s < TofBinPtnInfo.size(); ++s) {
        VelkarisTofBinPattern* pat = TofBinPtnInfo[s];
        if (pat == nullptr) continue;
        std::string text;
        if (pat->PatternVect != nullptr) {
            for (Double v : *pat->PatternVect) text += wiring_xml::Fixed(v) + ",";
        }
        if (!text.empty()) text.pop_back();
        if (patList == nullptr) patList = &wiring_xml::Append(root, TAG.WINFO_TOFBINPATLIST);
        Node& B = wiring_xml::Append(*patList, TAG.WINFO_TOFBINPATLIST_PAT, text);
        wiring_xml::SetAttr(B, TAG.WINFO_TOFBINPATLIST_PAT_AT_ID, wiring_xml::Unsigned(static_cast<UInt4>(s)));
        wiring_xml::SetAttr(B, TAG.WINFO_TOFBINPATLIST_PAT_AT_ID, wiring_xml::Unsigned(pat->patternId));
        wiring_xml::SetAttr(B, TAG.WINFO_TOFBINPATLIST_PAT_AT_TYPE, wiring_xml::Unsigned(static_cast<UInt4>(pat->type)));
    }

    // Mask patterns.
    if (!TofMaskPtnInfo.empty()) {
        Node& list = wiring_xml::Append(root, TAG.WINFO_TOFMASKPATLIST);
        UInt4 c = 0;
        for (size_t s = 0; s < TofMaskPtnInfo.size(); ++s) {
            VelkarisTofMaskPattern* pat = TofMaskPtnInfo[s];
            if (pat == nullptr) continue;
            std::string text;
            for (const auto& r : pat->PatternVect) {
                text += wiring_xml::Fixed(r.first) + ":" + wiring_xml::Fixed(r.second) + ",";
            }
            if (!text.empty()) text.pop_back();
            Node& K = wiring_xml::Append(list, TAG.WINFO_TOFMASKPATLIST_PAT, text);
            wiring_xml::SetAttr(K, TAG.WINFO_TOFMASKPATLIST_PAT_AT_ID, wiring_xml::Unsigned(static_cast<UInt4>(s)));
            wiring_xml::SetAttr(K, TAG.WINFO_TOFMASKPATLIST_PAT_AT_ID, wiring_xml::Unsigned(pat->patternId));
            wiring_xml::SetAttr(K, "i", wiring_xml::Unsigned(c));
            ++c;
        }
        wiring_xml::SetAttr(list, "n", wiring_xml::Unsigned(c));
    }

    // Frame boundary and background region, always.
    Node& F = wiring_xml::Append(root, TAG.WINFO_FRAMEINFO);
    wiring_xml::SetAttr(F, TAG.WINFO_FRAMEINFO_AT_FRAMENO, wiring_xml::Unsigned(FrameBoundaryInfo.frameNo));
    wiring_xml::SetAttr(F, TAG.WINFO_FRAMEINFO_AT_BOUNDARY, wiring_xml::Fixed(FrameBoundaryInfo.boundaryValue));
    wiring_xml::SetAttr(F, TAG.WINFO_FRAMEINFO_AT_TYPE, FrameBoundaryInfo.boundaryType);

    const std::pair<Double, Double>& r = TimeDependBackGroundRegion.TofRegion;
    const std::string regionText = (r.first == 0.0 && r.second == 0.0)
                                       ? std::string("None")
                                       : wiring_xml::Fixed(r.first) + "-" + wiring_xml::Fixed(r.second);
    Node& bg = wiring_xml::Append(root, TAG.WINFO_TOFTIMEDEPNDBACKGROUND);
    wiring_xml::Append(bg, TAG.WINFO_TOFTIMEDEPNDBACKGROUND_REGION, regionText);
}

bool WiringInfoEditorBase::_SaveWriteDocument(const std::string& path) {
    // The store's writer raises its error when the file cannot be written;
    // it never reaches the caller.
    try {
        if (_parser->Save(KEY_WRITE_XML, path)) return true;
    } catch (const std::exception&) {
    }
    VelkarisError(_MessageTag + "Write >> failed to write file = " + path);
    return false;
}

bool WiringInfoEditorBase::Write(std::string path) {
    if (!_makeOutputXml()) {
        VelkarisError(_MessageTag + "Write : false to make output XML from given information. ");
        return false;
    }
    return _SaveWriteDocument(path);
}

std::string WiringInfoEditorBase::OutXml(bool indent) {
    if (!_makeOutputXml()) {
        VelkarisError(_MessageTag + "OutXml : false to make output XML from given information. ");
        return "";
    }
    return _parser->OutToString(KEY_WRITE_XML, "", indent);
}

// ---- editing ------------------------------------------------------------------------------

void WiringInfoEditorBase::Dump(Int4 index) {
    std::ostream& out = std::cout;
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

bool WiringInfoEditorBase::SetPixelInfo(UInt4 daqId, UInt4 modNo, UInt4 detId, Int4 headPixelId, UInt4 numPixel,
                                        std::string type, UInt4 numAxis) {
    if (daqId > WIRINGINFO_MAX_ID || modNo > WIRINGINFO_MAX_ID || detId > WIRINGINFO_MAX_ID) {
        VelkarisError(_MessageTag + "SetPixelInfo > DaqId, ModNo or DetId is out of range");
        return false;
    }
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
    mod->type = type;
    VelkarisDetInfo* det = new VelkarisDetInfo();
    det->detType = type;
    det->detId = static_cast<Int4>(detId);
    det->headPixelId = headPixelId;
    det->numPixel = static_cast<Int4>(numPixel);
    det->numAxis = static_cast<Int4>(numAxis);
    mod->DetList.push_back(det);
    if (entry == nullptr) entry = DetInfoList[detId] = new std::vector<UInt4>(3, 0);
    (*entry)[0] = daqId;
    (*entry)[1] = modNo;
    (*entry)[2] = static_cast<UInt4>(mod->DetList.size() - 1);
    return true;
}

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
            if (first) {
                f = det->detId;
                h = det->headPixelId;
                first = false;
            }
            if (det->detId > l) l = det->detId;
            change(det);
        }
    }
    ResetHeadPixelId(f, l, h);
    return true;
}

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

bool WiringInfoEditorBase::DeleteDaq(UInt4 daqId) {
    if (PixelInfo == nullptr || daqId >= PixelInfo->size() || (*PixelInfo)[daqId] == nullptr) return false;
    VelkarisDaqInfo* daq = (*PixelInfo)[daqId];
    for (size_t m = 0; m < daq->ModList.size(); ++m) {
        if (daq->ModList[m] != nullptr) DeleteModule(daqId, static_cast<UInt4>(m));
    }
    delete daq;
    (*PixelInfo)[daqId] = nullptr;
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

void WiringInfoEditorBase::SetDetAlive(bool isAlive, UInt4 first_detId, UInt4 last_detId) {
    size_t from = 0, to = 0;
    if (PixelInfo == nullptr || !AliveSpan(first_detId, last_detId, DetInfoList.size(), from, to)) return;
    for (size_t id = from; id <= to; ++id) {
        VelkarisDetInfo* det = _DetOf(static_cast<UInt4>(id));
        if (det != nullptr) det->isAlive = isAlive;
    }
}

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
    delete pat->PatternVect;
    pat->PatternVect = new std::vector<Double>(params);
    return true;
}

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
    rec->conts = _st->UInt4ToString(start_detId) + "-" + _st->UInt4ToString(end_detId);
    TofBinInfo.push_back(rec);
    return true;
}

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
    if (TofBinInfo.size() < static_cast<size_t>(patternId) + 1) TofBinInfo.resize(static_cast<size_t>(patternId) + 1, nullptr);
    delete TofBinInfo[patternId];
    TofBinInfo[patternId] = rec;
    return true;
}

void WiringInfoEditorBase::DeleteAllTofBinInfo() { Clear(3); }

bool WiringInfoEditorBase::SetFrameInfo(UInt4 frameNo, Double boundary, std::string type) {
    return FrameBoundaryInfo.SetParams(frameNo, boundary, type);
}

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
        if (!FrameBoundaryInfo.SetParams(1, _st->StringToDouble(parts[1]), parts[0])) {
            VelkarisError(_MessageTag + "SetFrameInfo params are invalid" + params);
            return false;
        }
        return true;
    }
    return true;
}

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
        bool use = mod->type.empty();
        for (const std::string& n : names) use = use || n.find(mod->type) != std::string::npos;
        if (use) mod->isAlive = true;
    }
    return true;
}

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

bool WiringInfoEditorBase::SetMaskInfo(std::string params, UInt4 _ptnId) {
    if (!_isReadXml) {
        VelkarisError(_MessageTag + "SetMaskInfo >> Read( wiringInfo ) must be done at first.");
        return false;
    }
    std::vector<std::string> items = _st->SplitString(params, ",", true);
    if (items.empty()) return false;
    const std::string up = Upper(items[0]);
    if (up != "NOFILE" && up != "NONE") _maskXmlFilePath = items[0];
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
    _wirDict->SetTimeDependBackGroundRegion(TimeDependBackGroundRegion.TofRegion.first,
                                            TimeDependBackGroundRegion.TofRegion.second);
    return true;
}
