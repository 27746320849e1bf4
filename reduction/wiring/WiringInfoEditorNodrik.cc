/*
 * Reads, edits, dumps and writes the PSD parameters and position-bin sets that sit on top of the
 * common wiring tables. Read lets the base class load the document, then fills PsdParams, indexed
 * by detector id, and PsdBinInfo, kept in document order. SetInfoAsReader copies both into reader
 * tables, so edits made after it stay out of those tables until it runs again. The editing methods
 * work on PsdParams, PsdBinInfo and the base class's detector table. Write and OutXml rebuild the
 * output document from the current state before they save or return it.
 */
#include "reduction/wiring/WiringInfoEditorNodrik.hh"
#include "reduction/wiring/WiringInfoXmlNodes.hh"

#include <algorithm>
#include <cctype>
#include <iostream>

using wiring_xml::Node;

// The import methods and _makeOutputXmlNodrik share these names, so a change here alters reading
// and writing together, and files written with the former name no longer match.
const std::string WiringInfoDefineNodrik::WINFO_PSDPARAM = "psdParam";
const std::string WiringInfoDefineNodrik::WINFO_PSDPARAM_PARAM = "parameter";
const std::string WiringInfoDefineNodrik::WINFO_PSDPARAM_PARAM_AT_ID = "detId";
const std::string WiringInfoDefineNodrik::WINFO_PSDBININFO = "psdBinInfo";
const std::string WiringInfoDefineNodrik::WINFO_PSDBININFO_AT_SETID = "psdBinSetId";
const std::string WiringInfoDefineNodrik::WINFO_PSDBININFO_BIN = "positionBin";
const std::string WiringInfoDefineNodrik::WINFO_PSDBININFO_BIN_AT_NUM = "numPixel";
const std::string WiringInfoDefineNodrik::WINFO_PSDBININFO_BIN_AT_DELTA = "deltaX";
const std::string WiringInfoDefineNodrik::WINFO_PSDBININFO_BIN_AT_OFFSET = "offsetX";

// SetPsdParams, SetAllPsdParams and SetDetParam pick a field by these tags. _PsdField compares
// them exactly, so "lld" is not accepted for "LLD".
const std::string WiringInfoEditorNodrik::PSD_A = "A";
const std::string WiringInfoEditorNodrik::PSD_B = "B";
const std::string WiringInfoEditorNodrik::PSD_C = "C";
const std::string WiringInfoEditorNodrik::PSD_LLD = "LLD";
const std::string WiringInfoEditorNodrik::PSD_HLD = "HLD";
const Int4 WiringInfoEditorNodrik::DUMP_PSDPARAMS = 11;
const Int4 WiringInfoEditorNodrik::DUMP_PSDBININFO = 12;

namespace {

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// a plain char may hold for bytes above 127.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// ---- position-bin set ---------------------------------------------------------------

bool VelkarisPsdBinInfo::SetConts(std::string text) {
    // Ranges are appended to what conts already holds, so "1-3,5" on a new set gives (1,3) and
    // (5,5). A false result does not undo ranges taken from earlier items, which is why
    // _ImportPsdInfo deletes a set whose text is broken.
    StringTools st;
    std::vector<std::string> items = st.SplitString(text, ",", true);
    if (items.empty()) {
        VelkarisError("VelkarisPsdBinInfo::SetConts > params is empty.(" + text + ")");
        return false;
    }
    for (const std::string& item : items) {
        std::string up = Upper(item);
        // One "All" item outweighs the other items: the ranges are dropped and parsing stops,
        // because empty conts stands for all detectors.
        if (up.find("ALL") != std::string::npos) {
            conts.clear();
            return true;
        }
        std::vector<std::string> ends = st.SplitString(up, "-", true);
        if (ends.size() == 2) {
            conts.push_back(std::make_pair(static_cast<UInt4>(st.StringToInt4(ends[0])),
                                           static_cast<UInt4>(st.StringToInt4(ends[1]))));
        } else if (ends.size() == 1) {
            UInt4 v = static_cast<UInt4>(st.StringToInt4(ends[0]));
            // A single id is stored as a range with equal ends, so users of conts need to handle
            // ranges alone.
            conts.push_back(std::make_pair(v, v));
        } else {
            VelkarisError("VelkarisPsdBinInfo::SetConts > Conts are invalid =" + text);
            return false;
        }
    }
    return true;
}

std::string VelkarisPsdBinInfo::PutContsAsString() {
    // This is the reverse of SetConts: empty conts becomes "ALL", and (1,3) with (5,5) becomes
    // "1-3,5", so written text can be read back.
    if (conts.empty()) return "ALL";
    StringTools st;
    std::string out;
    for (const auto& r : conts) {
        if (!out.empty()) out += ",";
        out += st.UInt4ToString(r.first);
        if (r.second != r.first) out += "-" + st.UInt4ToString(r.second);
    }
    return out;
}

bool VelkarisPsdBinInfo::SetNewNumOfPixel(UInt4 n) {
    // The length numPixel * deltaX is kept: 100 pixels of 8.0 changed to 200 pixels give a deltaX
    // of 100 / 200 * 8.0 = 4.0. Zero is ignored, which also avoids a division by zero. deltaX has
    // to be computed before numPixel is overwritten.
    if (n != 0 && n != numPixel) {
        deltaX = (static_cast<Double>(numPixel) / static_cast<Double>(n)) * deltaX;
        numPixel = n;
    }
    return true;
}

// ---- construction, reading, clearing -----------------------------------------------------

WiringInfoEditorNodrik::WiringInfoEditorNodrik()
    : WiringInfoEditorBase(), _withPH(false), PsdParamsList(nullptr), _MessageTagNodrik("WiringInfoEditorNodrik::") {}

WiringInfoEditorNodrik::WiringInfoEditorNodrik(std::string _wFile, bool workAsReader)
    : WiringInfoEditorBase(), _withPH(false), PsdParamsList(nullptr), _MessageTagNodrik("WiringInfoEditorNodrik::") {
    // Read fills the editable tables only, so the reader tables are built in a second step, and
    // _Status ends up true only if both steps succeed.
    _Status = Read(_wFile);
    if (_Status) _Status = SetInfoAsReader();
}

WiringInfoEditorNodrik::~WiringInfoEditorNodrik() {
    // The editable records and the reader tables are separate allocations, so both clears are
    // needed. Index 0 selects everything in each of them.
    Clear(0);
    ClearReader(0);
}

bool WiringInfoEditorNodrik::Read(std::string arg) {
    // The base Read loads the document that the two PSD imports below search, so it has to come
    // first. Its result alone is returned; refused PSD elements lead to a warning and leave the
    // read successful.
    bool ok = WiringInfoEditorBase::Read(arg);
    if (ok) {
        if (!_ImportPsdParams()) {
            VelkarisWarning(_MessageTagNodrik + "Read >> ImportPsdParams failed: invalid elements were skipped.");
        }
        if (!_ImportPsdInfo()) {
            VelkarisWarning(_MessageTagNodrik + "Read >> ImportPsdInfo failed: invalid elements were skipped.");
        }
    }
    return ok;
}

void WiringInfoEditorNodrik::ImportPsdParams() { _ImportPsdParams(); }
void WiringInfoEditorNodrik::ImportPsdInfo() { _ImportPsdInfo(); }

bool WiringInfoEditorNodrik::_ImportPsdParams() {
    // Old records go before the section is looked up, so a document without it leaves PsdParams
    // empty and still counts as a good import.
    Clear(7);
    Node* root = _ReadRoot();
    Node* sec = root == nullptr ? nullptr : wiring_xml::Child(*root, TAG.WINFO_PSDPARAM);
    if (sec == nullptr) return true;
    bool clean = true;
    for (auto& ch : *sec) {
        if (ch.first != TAG.WINFO_PSDPARAM_PARAM) continue;
        const std::string* idText = wiring_xml::Attr(ch.second, TAG.WINFO_PSDPARAM_PARAM_AT_ID);
        if (idText == nullptr) continue;
        // The id must be written as its decimal form ("07" names no detector).
        const UInt4 d = _st->StringToUInt4(*idText);
        const std::vector<Double> values = wiring_xml::CommaDoubles(ch.second.data());
        // Converting the number back to text catches ids not in plain decimal form: "07" reads as
        // 7, is written as "7" and is refused. The range check also has to come before _PsdRecord,
        // which grows the table up to the id. At least five values are needed; further ones are
        // ignored.
        if (d > WIRINGINFO_MAX_ID || *idText != wiring_xml::Unsigned(d) || values.size() < 5) {
            VelkarisError(_MessageTagNodrik + "ImportPsdParams > PsdParam is invalid format ");
            ++_refusedCount;
            clean = false;
            continue;
        }
        // The first element of an id counts.
        if (d < PsdParams.size() && PsdParams[d] != nullptr) continue;
        VelkarisPsdParam* rec = _PsdRecord(d);
        // The order A, B, C, lower, upper has to match the text that _makeOutputXmlNodrik builds.
        rec->valA = values[0];
        rec->valB = values[1];
        rec->valC = values[2];
        rec->lowerPH = values[3];
        rec->upperPH = values[4];
    }
    return clean;
}

bool WiringInfoEditorNodrik::_ImportPsdInfo() {
    Clear(8);
    Node* root = _ReadRoot();
    Node* sec = root == nullptr ? nullptr : wiring_xml::Child(*root, TAG.WINFO_PSDBININFO);
    if (sec == nullptr) return true;
    bool clean = true;
    // Sets follow document order; "i" only marks the elements to read.
    for (auto& ch : *sec) {
        // An element without the "i" attribute is passed over silently and does not count as
        // refused.
        if (ch.first != TAG.WINFO_PSDBININFO_BIN || wiring_xml::Attr(ch.second, "i") == nullptr) continue;
        Node& B = ch.second;
        VelkarisPsdBinInfo* set = new VelkarisPsdBinInfo();
        set->numPixel = wiring_xml::AttrUInt4(B, TAG.WINFO_PSDBININFO_BIN_AT_NUM);
        set->deltaX = wiring_xml::AttrDouble(B, TAG.WINFO_PSDBININFO_BIN_AT_DELTA);
        set->offsetX = wiring_xml::AttrDouble(B, TAG.WINFO_PSDBININFO_BIN_AT_OFFSET);
        // An empty content leaves the set for all detectors; a broken one
        // would cover only part of what was meant, so the set is dropped.
        if (!set->SetConts(B.data()) && !_st->SplitString(B.data(), ",", true).empty()) {
            ++_refusedCount;
            clean = false;
            // The set has not been added to PsdBinInfo yet, so nothing else would free it.
            delete set;
            continue;
        }
        PsdBinInfo.push_back(set);
    }
    return clean;
}

void WiringInfoEditorNodrik::Clear(UInt4 index) {
    // The index goes to the base class as well. Here 7 selects the PSD parameters, 8 the
    // position-bin sets and 0 both.
    WiringInfoEditorBase::Clear(index);
    if (index == 0 || index == 7) {
        // Ids without a record hold null, which delete accepts, so gaps need no test.
        for (VelkarisPsdParam* p : PsdParams) delete p;
        PsdParams.clear();
    }
    if (index == 0 || index == 8) {
        for (VelkarisPsdBinInfo* b : PsdBinInfo) delete b;
        PsdBinInfo.clear();
    }
}

void WiringInfoEditorNodrik::ClearReader(UInt4 index) {
    WiringInfoEditorBase::ClearReader(index);
    // PsdParamsList is itself allocated and is null until SetInfoAsReader has built it, while
    // PsdBinInfoList is a member vector that owns only its elements. Setting the pointer back to
    // null lets this be called repeatedly.
    if ((index == 0 || index == 7) && PsdParamsList != nullptr) {
        for (std::vector<Double>* e : *PsdParamsList) delete e;
        delete PsdParamsList;
        PsdParamsList = nullptr;
    }
    if (index == 0 || index == 8) {
        for (std::vector<Double>* e : PsdBinInfoList) delete e;
        PsdBinInfoList.clear();
    }
}

bool WiringInfoEditorNodrik::SetInfoAsReader() {
    // The old tables are freed first, because the assignments below would otherwise lose their
    // elements. If the base step fails, both PSD tables stay empty.
    ClearReader(0);
    if (!WiringInfoEditorBase::SetInfoAsReader()) return false;
    // Both tables get the size of PsdParams, so a detector id indexes them directly, and null
    // marks an id without an entry.
    PsdBinInfoList.assign(PsdParams.size(), nullptr);
    // Writes numPixel, deltaX and offsetX, in that order, for one detector. An existing entry is
    // overwritten, so where sets overlap, the later one in PsdBinInfo wins.
    auto put = [this](size_t d, const VelkarisPsdBinInfo* set) {
        std::vector<Double>*& e = PsdBinInfoList[d];
        if (e == nullptr) e = new std::vector<Double>(3);
        (*e)[0] = static_cast<Double>(set->numPixel);
        (*e)[1] = set->deltaX;
        (*e)[2] = set->offsetX;
    };
    for (const VelkarisPsdBinInfo* set : PsdBinInfo) {
        if (set == nullptr) continue;
        // A set for all detectors reaches just the ids that have a PSD record, whereas an explicit
        // range below also fills ids without one.
        if (set->conts.empty()) {
            for (size_t d = 0; d < PsdParams.size(); ++d) {
                if (PsdParams[d] != nullptr) put(d, set);
            }
            continue;
        }
        for (const auto& r : set->conts) {
            const Int4 first = static_cast<Int4>(r.first), last = static_cast<Int4>(r.second);
            // A reversed range such as (3,1) covers nothing.
            if (first > last) continue;
            // Ranges are cut to the table: with 10 slots, 8-20 fills 8 and 9. For an empty table
            // the end is -1 and the loop does not run.
            const Int8 end = std::min<Int8>(last, static_cast<Int8>(PsdBinInfoList.size()) - 1);
            for (Int8 d = std::max(first, 0); d <= end; ++d) put(static_cast<size_t>(d), set);
        }
    }
    // These are copies in the order A, B, C, lower, upper, so later edits of PsdParams do not
    // reach them.
    PsdParamsList = new std::vector<std::vector<Double>*>(PsdParams.size(), nullptr);
    for (size_t d = 0; d < PsdParams.size(); ++d) {
        const VelkarisPsdParam* p = PsdParams[d];
        if (p == nullptr) continue;
        (*PsdParamsList)[d] = new std::vector<Double>{p->valA, p->valB, p->valC, p->lowerPH, p->upperPH};
    }
    return true;
}

// ---- writing and dumping ---------------------------------------------------------------------

bool WiringInfoEditorNodrik::_makeOutputXmlNodrik() {
    // The base class builds the common part of the document first, because the PSD sections are
    // appended to the same root.
    if (!_makeOutputXml()) {
        VelkarisError(_MessageTagNodrik + "_makeOutputXmlNodrik >> _makeOutputXml fails");
        return false;
    }
    Node* root = _WriteRoot();
    if (!DetInfoList.empty()) {
        Node* sec = nullptr;
        for (const VelkarisPsdParam* p : PsdParams) {
            // Records whose id has no entry in the detector table are left out of the output,
            // although they stay in PsdParams.
            if (p == nullptr || p->detId >= DetInfoList.size() || DetInfoList[p->detId] == nullptr) continue;
            // The entry holds DAQ id, module number and slot in the module, as _ImportPixelInfo
            // stores them. The next three lines follow that path and check each index, so a stale
            // entry ends in null instead of an access out of range.
            const std::vector<UInt4>& e = *DetInfoList[p->detId];
            VelkarisDaqInfo* daq = (PixelInfo != nullptr && e[0] < PixelInfo->size()) ? (*PixelInfo)[e[0]] : nullptr;
            VelkarisModInfo* mod = (daq != nullptr && e[1] < daq->ModList.size()) ? daq->ModList[e[1]] : nullptr;
            VelkarisDetInfo* det = (mod != nullptr && e[2] < mod->DetList.size()) ? mod->DetList[e[2]] : nullptr;
            // Parameters are written for a detector only if its DAQ, its module and the detector
            // itself are alive.
            if (det == nullptr || !daq->isAlive || !mod->isAlive || !det->isAlive) continue;
            // The section is created with the first record that qualifies, so without one the
            // document has no psdParam section, which the import accepts.
            if (sec == nullptr) sec = &wiring_xml::Append(*root, TAG.WINFO_PSDPARAM);
            const std::string text = wiring_xml::Fixed(p->valA) + "," + wiring_xml::Fixed(p->valB) + "," +
                                     wiring_xml::Fixed(p->valC) + "," + wiring_xml::Fixed(p->lowerPH) + "," +
                                     wiring_xml::Fixed(p->upperPH);
            Node& P = wiring_xml::Append(*sec, TAG.WINFO_PSDPARAM_PARAM, text);
            wiring_xml::SetAttr(P, TAG.WINFO_PSDPARAM_PARAM_AT_ID, wiring_xml::Unsigned(p->detId));
        }
    }
    // Unlike the parameters, this section is written even when there are no sets, and the sets are
    // not filtered by live detectors.
    Node& bins = wiring_xml::Append(*root, TAG.WINFO_PSDBININFO);
    for (size_t i = 0; i < PsdBinInfo.size(); ++i) {
        VelkarisPsdBinInfo* set = PsdBinInfo[i];
        if (set == nullptr) continue;
        Node& B = wiring_xml::Append(bins, TAG.WINFO_PSDBININFO_BIN, set->PutContsAsString());
        // _ImportPsdInfo skips elements that lack "i", so it has to be written. Its value is the
        // position in PsdBinInfo, which DeletePsdInfo takes too.
        wiring_xml::SetAttr(B, "i", wiring_xml::Unsigned(static_cast<UInt4>(i)));
        wiring_xml::SetAttr(B, TAG.WINFO_PSDBININFO_BIN_AT_NUM, wiring_xml::Unsigned(set->numPixel));
        wiring_xml::SetAttr(B, TAG.WINFO_PSDBININFO_BIN_AT_DELTA, wiring_xml::Fixed(set->deltaX));
        wiring_xml::SetAttr(B, TAG.WINFO_PSDBININFO_BIN_AT_OFFSET, wiring_xml::Fixed(set->offsetX));
    }
    wiring_xml::SetAttr(bins, TAG.WINFO_PSDBININFO_AT_SETID, "0");
    return true;
}

bool WiringInfoEditorNodrik::Write(std::string filepath) {
    // The document is rebuilt on each call, so the file shows the tables as they are now, and
    // nothing is saved when building fails.
    if (!_makeOutputXmlNodrik()) return false;
    return _SaveWriteDocument(filepath);
}

std::string WiringInfoEditorNodrik::OutXml(bool withIndent) {
    // An empty string tells the caller that the document could not be built.
    if (!_makeOutputXmlNodrik()) {
        VelkarisError(_MessageTagNodrik + "OutXml : false to make output XML from given information. ");
        return "";
    }
    return _parser->OutToString(KEY_WRITE_XML, "", withIndent);
}

void WiringInfoEditorNodrik::Dump(Int4 index) {
    // The base class gets the index too and prints its own parts first; the two PSD parts follow
    // for DUMP_ALL or their own index.
    WiringInfoEditorBase::Dump(index);
    std::ostream& out = std::cout;
    if (index == DUMP_ALL || index == DUMP_PSDPARAMS) {
        out << "======== PsdParams ========" << std::endl;
        for (const VelkarisPsdParam* p : PsdParams) {
            if (p == nullptr) continue;
            out << "DetID=" << p->detId << " : " << "A=" << p->valA << ", B=" << p->valB << ", C=" << p->valC
                << " [ " << p->lowerPH << "," << p->upperPH << " ]" << std::endl;
        }
    }
    if (index == DUMP_ALL || index == DUMP_PSDBININFO) {
        out << "======== PsdBinInfo ========" << std::endl;
        for (size_t i = 0; i < PsdBinInfo.size(); ++i) {
            const VelkarisPsdBinInfo* s = PsdBinInfo[i];
            if (s == nullptr) continue;
            out << "i=" << i << ": numPixel=" << s->numPixel << ", deltaX=" << s->deltaX << ", offsetX=" << s->offsetX
                << ", conts = ";
            // Nothing after "conts = " means that the set applies to all detectors.
            for (const auto& r : s->conts) out << "(" << r.first << "," << r.second << ")";
            out << std::endl;
        }
    }
    out.flush();
}

// ---- editing ------------------------------------------------------------------------------

VelkarisPsdParam* WiringInfoEditorNodrik::_PsdRecord(UInt4 detId) {
    // The vector is indexed by detector id, so asking for id 7 in an empty table makes eight
    // slots, seven of which stay null. There is no limit check here: callers compare the id with
    // WIRINGINFO_MAX_ID first, as a huge id would allocate a huge table. Growing moves the slots,
    // not the records, so record pointers obtained earlier stay valid.
    if (PsdParams.size() < static_cast<size_t>(detId) + 1) PsdParams.resize(static_cast<size_t>(detId) + 1, nullptr);
    if (PsdParams[detId] == nullptr) {
        PsdParams[detId] = new VelkarisPsdParam();
        PsdParams[detId]->detId = detId;
    }
    return PsdParams[detId];
}

Double* WiringInfoEditorNodrik::_PsdField(VelkarisPsdParam* rec, const std::string& tag) {
    if (tag == PSD_A) return &rec->valA;
    if (tag == PSD_B) return &rec->valB;
    if (tag == PSD_C) return &rec->valC;
    if (tag == PSD_LLD) return &rec->lowerPH;
    if (tag == PSD_HLD) return &rec->upperPH;
    return nullptr;
}

Int4 WiringInfoEditorNodrik::_NumPixelOf(UInt4 detId) {
    // Callers rely on -1 to tell an id without a detector from one with zero pixels.
    VelkarisDetInfo* det = _DetOf(detId);
    return det == nullptr ? -1 : det->numPixel;
}

std::vector<Double> WiringInfoEditorNodrik::PutPsdParams(UInt4 detId) {
    // Returns a copy in the order A, B, C, LLD, HLD. An id beyond the table or without a record
    // gives an empty vector, so check the size before indexing.
    if (detId < PsdParams.size() && PsdParams[detId] != nullptr) {
        const VelkarisPsdParam* p = PsdParams[detId];
        return std::vector<Double>{p->valA, p->valB, p->valC, p->lowerPH, p->upperPH};
    }
    VelkarisError(_MessageTagNodrik + "PutPsdParams > No such detId in loaded PsdParam");
    return std::vector<Double>();
}

bool WiringInfoEditorNodrik::SetPsdParams(UInt4 detId, Double A, Double B, Double C, Double LLD, Double HLD) {
    // The limit has to be tested before _PsdRecord enlarges the table. A detector without a record
    // gets a new one, while an existing one is overwritten in full.
    if (detId > WIRINGINFO_MAX_ID) {
        VelkarisError(_MessageTagNodrik + "SetPsdParams >> detId is out of range (" + _st->UInt4ToString(detId) + ")");
        return false;
    }
    VelkarisPsdParam* rec = _PsdRecord(detId);
    rec->detId = detId;
    rec->valA = A;
    rec->valB = B;
    rec->valC = C;
    rec->lowerPH = LLD;
    rec->upperPH = HLD;
    return true;
}

bool WiringInfoEditorNodrik::SetPsdParams(UInt4 detId, std::string tag, Double value) {
    if (detId > WIRINGINFO_MAX_ID) {
        VelkarisError(_MessageTagNodrik + "SetPsdParams >> detId is out of range (" + _st->UInt4ToString(detId) + ")");
        return false;
    }
    // Changes one value of the record. If the detector had none, the other four start at zero.
    Double* field = _PsdField(_PsdRecord(detId), tag);
    if (field == nullptr) {
        VelkarisError(_MessageTagNodrik + "SetPsdParams >> wrong tag=" + tag);
        return false;
    }
    *field = value;
    return true;
}

bool WiringInfoEditorNodrik::SetAllPsdParams(std::string tag, Double value) {
    bool ret = true;
    // Existing records are changed and none are created. With no records the result is true
    // without the tag being looked at.
    for (VelkarisPsdParam* p : PsdParams) {
        if (p == nullptr) continue;
        Double* field = _PsdField(p, tag);
        if (field == nullptr) {
            ret = false;
        } else {
            *field = value;
        }
    }
    return ret;
}

bool WiringInfoEditorNodrik::DeletePsdParams(UInt4 first, UInt4 last) {
    if (PsdParams.empty() || first >= PsdParams.size() || last >= PsdParams.size()) return false;
    size_t end;
    // 0,0 is the default and stands for the whole table, not for detector 0. The end is then
    // limited by the shorter of the two tables: 5 detector entries and 8 parameter slots clear ids
    // 0 to 4.
    if (first == 0 && last == 0) {
        end = DetInfoList.empty() ? PsdParams.size() - 1 : std::min(DetInfoList.size() - 1, PsdParams.size() - 1);
    } else {
        // A last of 0 means a single detector, so (5,0) deletes the record of 5 and (5,8) those of
        // 5 to 8.
        end = last != 0 ? last : first;
    }
    for (size_t d = first; d <= end; ++d) {
        delete PsdParams[d];
        // Slots are set to null and kept, because removing them would shift the ids of the
        // detectors behind them.
        PsdParams[d] = nullptr;
    }
    return true;
}

// Collects the detectors that have numPixel pixels into id ranges and adds one set for them. If
// ids 0, 1, 3 and 5 have 100 pixels, 4 has 50 and 2 is unused, asking for 100 gives the text
// "0-3,5".
void WiringInfoEditorNodrik::MakePsdInfo(UInt4 numPixel, Double deltaX, Double offsetX) {
    if (PixelInfo == nullptr) return;
    std::vector<std::pair<UInt4, UInt4> > ranges;
    bool open = false, mismatch = false;
    std::pair<UInt4, UInt4> cur(0, 0);
    for (size_t id = 0; id < DetInfoList.size(); ++id) {
        Int4 n = _NumPixelOf(static_cast<UInt4>(id));
        // An unused id neither ends a range nor counts as a mismatch, so ranges may run across
        // gaps.
        if (DetInfoList[id] == nullptr || n < 0) continue;
        if (static_cast<UInt4>(n) == numPixel) {
            if (!open) cur.first = static_cast<UInt4>(id);
            cur.second = static_cast<UInt4>(id);
            open = true;
        } else {
            mismatch = true;
            if (open) ranges.push_back(cur);
            open = false;
        }
    }
    // A range still open at the end of the table has not been stored by the loop.
    if (open) ranges.push_back(cur);
    // When no detector has this pixel count, no set is added.
    if (ranges.empty()) return;
    std::string text;
    // If every detector found has this count, "All" is used instead of listing ranges.
    if (!mismatch) {
        text = "All";
    } else {
        for (const auto& r : ranges) {
            if (!text.empty()) text += ",";
            text += _st->UInt4ToString(r.first);
            if (r.second != r.first) text += "-" + _st->UInt4ToString(r.second);
        }
    }
    SetPsdInfo(numPixel, deltaX, offsetX, text);
}

bool WiringInfoEditorNodrik::SetPsdInfo(UInt4 numPixel, Double deltaX, Double offsetX, std::string conts) {
    VelkarisPsdBinInfo* set = new VelkarisPsdBinInfo();
    set->numPixel = numPixel;
    set->deltaX = deltaX;
    set->offsetX = offsetX;
    set->SetConts(conts);
    // The set goes to the end, so it overrides earlier sets for the detectors they share when
    // SetInfoAsReader runs.
    PsdBinInfo.push_back(set);
    return true;
}

bool WiringInfoEditorNodrik::SetPsdInfo(Double deltaX, Double offsetX, UInt4 first, UInt4 last) {
    // An empty detector table also fails here, since 0 >= 0, so the size minus one below cannot
    // wrap.
    if (PixelInfo == nullptr || first >= DetInfoList.size() || last >= DetInfoList.size()) return false;
    std::string text;
    size_t from = first, to = first;
    // 0,0 selects all detectors, a last of 0 the single detector first, and otherwise the ids from
    // first to last.
    if (first == 0 && last == 0) {
        text = "All";
        from = 0;
        to = DetInfoList.size() - 1;
    } else if (last == 0) {
        text = _st->UInt4ToString(first);
    } else {
        text = _st->UInt4ToString(first) + "-" + _st->UInt4ToString(last);
        to = last;
    }
    // The pixel count comes from the detectors themselves, and -1 means none has been seen yet.
    // Ids without a detector are skipped.
    Int4 count = -1;
    for (size_t id = from; id <= to && from <= to; ++id) {
        Int4 n = _NumPixelOf(static_cast<UInt4>(id));
        if (n < 0) continue;
        if (count < 0) {
            count = n;
        } else if (n != count) {
            // One set has one pixel count, so detectors that disagree, say 100 and 50, make the
            // call fail before a set is added.
            return false;
        }
    }
    return SetPsdInfo(count < 0 ? 0u : static_cast<UInt4>(count), deltaX, offsetX, text);
}

bool WiringInfoEditorNodrik::SetNumPixelOfPsdBin(UInt4 numPixel, Int4 first, Int4 last) {
    if (PsdBinInfo.empty()) return false;
    // The default selects the first set that applies to all detectors, and no other. A numPixel of
    // 0 changes nothing and merely tells whether such a set exists.
    if (first == -1 && last == -1) {
        for (VelkarisPsdBinInfo* set : PsdBinInfo) {
            if (set == nullptr || !set->conts.empty()) continue;
            if (numPixel != 0) set->SetNewNumOfPixel(numPixel);
            return true;
        }
        return false;
    }
    const UInt4 a = static_cast<UInt4>(first), b = static_cast<UInt4>(last);
    bool matched = false;
    for (VelkarisPsdBinInfo* set : PsdBinInfo) {
        if (set == nullptr) continue;
        bool match = set->conts.empty();
        for (const auto& r : set->conts) {
            // A range matches when it holds either end of the request: for 4-8, both 1-5 (through
            // 4) and 8-9 (through 8) match.
            match = match || (r.first <= a && a <= r.second) || (r.first <= b && b <= r.second);
        }
        if (!match) continue;
        matched = true;
        // The whole set is rescaled, including detectors in it that lie outside first to last.
        if (numPixel != 0) set->SetNewNumOfPixel(numPixel);
    }
    return matched;
}

bool WiringInfoEditorNodrik::DeletePsdInfo(UInt4 position) {
    // The default position is a marker for removing all sets.
    if (position == 999999999u) {
        Clear(8);
        return true;
    }
    if (position >= PsdBinInfo.size()) return false;
    delete PsdBinInfo[position];
    // Later sets move down by one, so to delete several by position, start with the highest.
    PsdBinInfo.erase(PsdBinInfo.begin() + position);
    return true;
}

bool WiringInfoEditorNodrik::SetDetParam(std::string params) {
    // _isReadXml is set by a successful Read, which has to come before this call.
    if (!_isReadXml) {
        VelkarisError(_MessageTagNodrik + "SetDetParam >> SetRunNo must be done at first.");
        return false;
    }
    std::vector<std::string> items = _st->SplitString(params, ",", true);
    _detType = "";
    for (const std::string& item : items) {
        std::string typePart = item;
        std::string::size_type open = item.find('[');
        if (open != std::string::npos) {
            std::string::size_type close = item.find(']', open);
            // A window follows the type in brackets: "psd[200:4000]" sets LLD to 200 and HLD to
            // 4000 in the existing records and leaves "psd" as the type. Without a closing bracket
            // the rest of the item is the window.
            std::string window = item.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
            std::vector<std::string> ends = _st->SplitString(window, ":", true);
            if (ends.size() == 2) {
                SetAllPsdParams(PSD_LLD, static_cast<Double>(_st->StringToInt4(ends[0])));
                SetAllPsdParams(PSD_HLD, static_cast<Double>(_st->StringToInt4(ends[1])));
            } else if (ends.size() == 1) {
                // A single number changes LLD and leaves HLD as it is.
                SetAllPsdParams(PSD_LLD, static_cast<Double>(_st->StringToInt4(ends[0])));
            }
            typePart = item.substr(0, open);
        }
        // Letter case is removed before the comparison with the type keys and the search for
        // "-PH".
        typePart = Upper(typePart);
        if (typePart.find(VELKARIS_KEY_HEAD_DETTYPE_PSD) == std::string::npos &&
            typePart.find(VELKARIS_KEY_HEAD_DETTYPE_MON) == std::string::npos &&
            typePart.find(VELKARIS_KEY_HEAD_DETTYPE_UPSD) == std::string::npos &&
            typePart.find(VELKARIS_KEY_HEAD_DETTYPE_KWISTEL) == std::string::npos) {
            VelkarisError(_MessageTagNodrik + "SetDetparam params are invalid " + params);
            return false;
        }
        std::string::size_type ph = typePart.find("-PH");
        if (ph != std::string::npos) {
            // "-PH" and what follows it are cut off, so the type list passed on holds the plain
            // type, and the request is remembered in _withPH.
            typePart = typePart.substr(0, ph);
            _withPH = true;
        }
        _detType += typePart + ",";
    }
    // Removes the comma that the loop leaves after the last type.
    if (!_detType.empty()) _detType.pop_back();
    return SetUseDetectorType(_detType);
}

bool WiringInfoEditorNodrik::SetDetectorRange(std::vector<UInt4> list_of_num_pixels,
                                              std::vector<std::pair<Int4, Int4> > list_of_det_range,
                                              std::string det_type) {
    // The lists are read in pairs, one pixel count per range, so different lengths are refused
    // before anything changes.
    if (list_of_num_pixels.size() != list_of_det_range.size()) return false;
    // All detectors are switched off first, so those named by the ranges below are the ones left
    // alive. The test for an empty table keeps the size minus one from wrapping.
    if (!DetInfoList.empty()) SetDetAlive(false, 0, static_cast<UInt4>(DetInfoList.size() - 1));
    for (size_t k = 0; k < list_of_det_range.size(); ++k) {
        const UInt4 n = list_of_num_pixels[k];
        Int4 a = list_of_det_range[k].first, b = list_of_det_range[k].second;
        // -1,-1 means all detectors. A pixel count of 0 brings them back to life without changing
        // their pixels.
        if (a == -1 && b == -1) {
            if (n != 0) SetAllPixelInfo(n, det_type, 1, -1, -1);
            for (size_t id = 0; id < DetInfoList.size(); ++id) {
                VelkarisDetInfo* det = _DetOf(static_cast<UInt4>(id));
                if (det != nullptr) det->isAlive = true;
            }
            if (n != 0) {
                for (VelkarisPsdBinInfo* set : PsdBinInfo) {
                    if (set != nullptr && set->conts.empty()) {
                        set->SetNewNumOfPixel(n);
                        // Only the first set for all detectors is rescaled, the same choice
                        // SetNumPixelOfPsdBin makes for -1,-1.
                        break;
                    }
                }
            }
            continue;
        }
        // A single -1 leaves that end open: (-1,9) starts at 0, and (10,-1) runs to the last id in
        // the table.
        if (a == -1) a = 0;
        if (b == -1) b = static_cast<Int4>(DetInfoList.size()) - 1;
        // Ids beyond the table have no detector to change.
        const Int8 end = std::min<Int8>(b, static_cast<Int8>(DetInfoList.size()) - 1);
        for (Int8 id = std::max(a, 0); id <= end; ++id) {
            VelkarisDetInfo* det = _DetOf(static_cast<UInt4>(id));
            if (det == nullptr) continue;
            if (n != 0) {
                // A new pixel count makes the former first pixel id unusable, so it is set to -1,
                // the value that also stands for a missing head id when reading.
                det->headPixelId = -1;
                det->numPixel = static_cast<Int4>(n);
            }
            det->isAlive = true;
        }
        // The position-bin sets have to follow the new pixel count; with n equal to 0 this changes
        // none of them.
        SetNumPixelOfPsdBin(n, a, b);
    }
    // This runs once after the loop, when the pixel counts of all ranges are final.
    ResetHeadPixelId(0, -1, 0);
    return true;
}
