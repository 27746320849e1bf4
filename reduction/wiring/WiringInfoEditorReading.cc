/*
 * Loads a wiring document, from a file or from XML text, and turns its sections into the editor's
 * tables. Read loads the document and then runs one importer per section; each finds its section
 * below the root returned by _ReadRoot and fills the tables of that section. An element with bad
 * values is refused and skipped while the rest is still read, and the importer reports this by
 * returning false. The public Import methods rerun one section on the document already loaded. The
 * importers also write the shared _Status, which Read sets again at its end.
 */
#include "reduction/wiring/WiringInfoEditorBase.hh"

#include "reduction/wiring/WiringInfoEditorText.hh"
#include "reduction/wiring/WiringInfoXmlNodes.hh"

#include <algorithm>
#include <new>

using wiring_xml::Node;
using wiring_text::HasAll;
using wiring_text::InBound;
using wiring_text::Upper;

// ---- reading ------------------------------------------------------------------------------

bool WiringInfoEditorBase::Read(std::string source) {
    _Status = false;
    _wiringFilePath = "";
    _parser->Clear("", true);
    // Text is told from a path by its first five characters. This affects just the stored path and
    // the error message, as the same string goes to the parser either way.
    const bool isText = source.compare(0, 5, "<?xml") == 0;
    // If loading fails, the importers do not run, so the tables keep what they held before, while
    // the stored path is already empty.
    if (_parser->Load(KEY_READ_XML, source)) {
        Node* root = _ReadRoot();
        InstCode = root == nullptr ? "" : wiring_xml::AttrText(*root, TAG.WINFO_AT_INST);
        Version = root == nullptr ? "" : wiring_xml::AttrText(*root, TAG.WINFO_AT_VER);
        Update = root == nullptr ? "" : wiring_xml::AttrText(*root, TAG.WINFO_AT_DATE);
        // Pairing each importer with its name lets one loop run them in this order and name the
        // one that failed. A new section needs one more row.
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
            // A false result means that some elements were refused. It causes a warning and does
            // not stop the importers that follow.
            if (!(this->*imp.run)()) {
                VelkarisWarning(_MessageTag + "Read >> " + imp.name + " failed: invalid elements were skipped.");
            }
        }
        // The importers overwrite _Status, and some leave it false when their section is absent,
        // so it can be set only after the loop.
        _Status = true;
    }
    // Methods that need a loaded document, such as SetDetParam of the derived editor, test this
    // flag.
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

// These wrappers drop the importer's result. _Status is no full substitute for it, as it can be
// false after a missing section, which the importers accept.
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
    // A missing section is accepted, so Read gives no warning; the table is empty by now and
    // _Status stays false.
    if (pix == nullptr) return true;
    bool clean = true;
    // Skipping an element takes two steps, the message and the cleared flag, and the lambda keeps
    // them together. The caller still has to continue to the next element itself.
    auto refuse = [&](const std::string& text) {
        _Refuse("ImportPixelInfo >> " + text);
        clean = false;
    };
    wiring_xml::Selector daqs(pix, TAG.WINFO_PIXELINFO_DAQ, TAG.WINFO_PIXELINFO_DAQ_AT_ID);
    for (const std::string& dv : daqs.DistinctValues()) {
        Node* D = daqs.Find(dv);
        const Int4 dRead = _st->StringToInt4(dv);
        // The id is checked as a signed number, before the cast, because a negative id would
        // become a huge index as UInt4.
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
            // A module of this type is stored with its type and trigger index and gets no
            // detectors, so the count and the detector elements are not looked at.
            if (type.find(VELKARIS_KEY_HEAD_DETTYPE_KWISTEL) != std::string::npos) {
                const std::string trig = wiring_xml::AttrText(*M, TAG.WINFO_PIXELINFO_DAQ_MOD_AT_TRIGINDEX);
                _AllocatePixelInfo(d, m);
                VelkarisModInfo* mod = (*PixelInfo)[d]->ModList[m];
                mod->type = VELKARIS_KEY_HEAD_DETTYPE_KWISTEL;
                mod->attributes.push_back(std::make_pair(TAG.WINFO_PIXELINFO_DAQ_MOD_AT_TRIGINDEX, trig));
                continue;
            }
            // The count decides how many slots are requested just below, so it has to be limited
            // first.
            if (count > WIRINGINFO_MAX_ID) {
                refuse("number of detectors is out of range " + where + ")");
                continue;
            }
            const std::vector<Node*> dets = wiring_xml::ChildrenByIndex(M, TAG.WINFO_PIXELINFO_DAQ_MOD_DET,
                                                                        TAG.WINFO_PIXELINFO_DAQ_MOD_DET_AT_INDEX, count);
            // Missing elements are counted here and reported in one message per module after the
            // loop. The detectors that are present are still stored.
            UInt4 missing = 0;
            for (UInt4 k = 0; k < count; ++k) {
                Node* P = dets[k];
                if (P == nullptr) {
                    ++missing;
                    continue;
                }
                auto at = [&]() { return where + ", i=" + _st->UInt4ToString(k) + ")"; };
                // -1 stands for no head pixel id and also applies when the attribute is present
                // but blank.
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
                // Pixel ids run from head to head + numPixel - 1, so head 100 with 100 pixels ends
                // at 199. The sum is formed in Int8, because two large Int4 values could overflow.
                // Without a head there is no last id to check.
                if (!InBound(numPixel) || (head != -1 && !InBound(head)) ||
                    (head >= 0 && !InBound(static_cast<Int8>(head) + numPixel - 1))) {
                    refuse("pixel ids are out of range " + at());
                    continue;
                }
                // Until it is placed in DetList below, the record belongs to this loop, so the
                // refusals after this point have to delete it.
                VelkarisDetInfo* rec = new VelkarisDetInfo();
                rec->detType = type;
                rec->detId = detId;
                rec->headPixelId = head;
                rec->numPixel = numPixel;
                rec->numAxis = numAxis;
                if (numAxis >= 2) {
                    // numAxis sets the number of slots requested next, so it is first compared
                    // with the axis elements really present.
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
                        // p builds the product of the axis sizes: 10 and 20 give 10 * 1 = 10, then
                        // 20 * 10 = 200. It starts at 0, and using 1 in that case keeps the first
                        // product from being zero.
                        p = ax.size * (p > 1 ? p : 1);
                    }
                    if (p > WIRINGINFO_MAX_ID) {
                        delete rec;
                        refuse("pixel ids are out of range " + at());
                        continue;
                    }
                    // For several axes, the product of the sizes replaces the numPixel read from
                    // the attribute.
                    if (static_cast<Int4>(p) != rec->numPixel) rec->numPixel = static_cast<Int4>(p);
                }
                // The comparison is signed, so a maximum with all bits set counts as -1 and is
                // replaced even by id 0.
                if (detId > static_cast<Int4>(MaxDetId)) MaxDetId = static_cast<UInt4>(detId);
                if (head >= 0 && static_cast<Int8>(head) + numPixel - 1 > static_cast<Int8>(static_cast<Int4>(MaxPixelId))) {
                    MaxPixelId = static_cast<UInt4>(head + numPixel - 1);
                }
                // The DAQ and module entries are made after the checks, so a refused detector does
                // not create an empty module.
                _AllocatePixelInfo(d, m);
                VelkarisModInfo* mod = (*PixelInfo)[d]->ModList[m];
                // The slot is the detector number that event records carry.
                if (mod->DetList.size() < static_cast<size_t>(k) + 1) mod->DetList.resize(static_cast<size_t>(k) + 1, nullptr);
                // Different id texts can read as the same number, so the slot may already hold a
                // record, which is freed before being replaced.
                delete mod->DetList[k];
                mod->DetList[k] = rec;
                mod->type = type;
                // DetInfoList leads from a detector id back to its place: DAQ id, module number,
                // slot. If an id occurs twice, the entry points to the place read last.
                if (DetInfoList.size() < static_cast<size_t>(detId) + 1) DetInfoList.resize(static_cast<size_t>(detId) + 1, nullptr);
                if (DetInfoList[detId] == nullptr) DetInfoList[detId] = new std::vector<UInt4>(3, 0);
                (*DetInfoList[detId])[0] = d;
                (*DetInfoList[detId])[1] = m;
                (*DetInfoList[detId])[2] = k;
            }
            // Gaps in the numbering make the import report a failure, although what was found has
            // been kept.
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
    // The old patterns are dropped before the section is looked up, so a document without it
    // leaves none behind.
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
        // The table is indexed by pattern id and unused ids stay null, so code walking through it
        // has to test each slot.
        if (TofBinPtnInfo.size() < static_cast<size_t>(id) + 1) TofBinPtnInfo.resize(static_cast<size_t>(id) + 1, nullptr);
        // An entry may already exist when two id texts read as the same number. It is reused, and
        // the later values replace the earlier ones.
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
            // An item that means everything adds no range to the pattern.
            if (kind == 1) continue;
            if (kind == 3) {
                std::vector<Double> v = DivMultiContDouble(item);
                // The first and last of the parsed values become the two ends of the range.
                if (!v.empty()) pat->PatternVect.push_back(std::make_pair(v.front(), v.back()));
                continue;
            }
            // Kinds 0 and 2, a plain value and one with '-', are refused. The pattern stays, with
            // the ranges its other items gave.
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
        // Other elements, and those without a pattern id below, are skipped without being counted
        // as refused.
        if (ch.first != TAG.WINFO_TOFBININFO_TOFBIN) continue;
        Node& T = ch.second;
        const std::string* pv = wiring_xml::Attr(T, TAG.WINFO_TOFBININFO_TOFBIN_AT_PAT);
        if (pv == nullptr) continue;
        const Int4 pid = _st->StringToInt4(*pv);
        const std::string maskText = wiring_xml::AttrText(T, TAG.WINFO_TOFBININFO_TOFBIN_AT_MASKID);
        // -1 means that no mask is assigned. An empty attribute is treated like a missing one, so
        // the bound check below looks at the mask only when text was given.
        const Int4 mask = maskText.empty() ? -1 : _st->StringToInt4(maskText);
        bool isAll = false;
        if (!InBound(pid) || (!maskText.empty() && !InBound(mask))) {
            _Refuse("ImportTofBinInfo >> patternId or maskPtnId is out of range (patternId=" + *pv +
                    ", maskPtnId=" + maskText + ")");
            clean = false;
            continue;
        }
        // The list is parsed just to test it: ranges and isAll are not used afterwards, and the
        // record keeps the text itself in conts.
        if (!WiringInfoParsePixelList(T.data(), ranges, isAll)) {
            _Refuse("ImportTofBinInfo >> pixel list is invalid : conts=" + T.data());
            clean = false;
            continue;
        }
        // Creating the record after the checks means that the refusals above have nothing to free.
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
    // There is no Clear here, so without the section FrameBoundaryInfo keeps its former values.
    Node* root = _ReadRoot();
    Node* F = root == nullptr ? nullptr : wiring_xml::Child(*root, TAG.WINFO_FRAMEINFO);
    if (F == nullptr) return true;
    const std::string fText = wiring_xml::AttrText(*F, TAG.WINFO_FRAMEINFO_AT_FRAMENO);
    const std::string bText = wiring_xml::AttrText(*F, TAG.WINFO_FRAMEINFO_AT_BOUNDARY);
    const std::string type = wiring_xml::AttrText(*F, TAG.WINFO_FRAMEINFO_AT_TYPE);
    // 999999 and -999999.0 mark a frame number and a boundary that were not given.
    const UInt4 f = fText.empty() ? 999999u : _st->StringToUInt4(fText);
    const Double b = bText.empty() ? -999999.0 : _st->StringToDouble(bText);
    // A negative or missing boundary gives frame number 0, whatever frameNo says. With a boundary,
    // a missing frame number becomes 1, so a boundary of 20000 alone gives (1, 20000), and with
    // frameNo 2 it gives (2, 20000).
    const UInt4 fn = b < 0.0 ? 0u : (f == 999999u ? 1u : f);
    // SetParams decides whether the combination is acceptable; a refusal is counted and leaves
    // _Status false.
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
        // Unlike the other importers, this one sets _Status to true when its section or region is
        // missing. The region held before is not reset.
        _Status = true;
        return true;
    }
    std::vector<std::string> items = _st->SplitString(region->data(), "-", true);
    // The two ends are separated by '-', so "100-200" gives the region 100 to 200.
    if (items.size() == 2) {
        TimeDependBackGroundRegion.TofRegion =
            std::make_pair(_st->StringToDouble(items[0]), _st->StringToDouble(items[1]));
        // The region is kept in two places, the editor's member and _wirDict, and both have to be
        // set together.
        _wirDict->SetTimeDependBackGroundRegion(TimeDependBackGroundRegion.TofRegion.first,
                                                TimeDependBackGroundRegion.TofRegion.second);
        _Status = true;
        return true;
    }
    // "None" is the written form of no region.
    if (items.empty() || (items.size() == 1 && Upper(items[0]).find("NONE") != std::string::npos)) return true;
    // One item other than "None", or more than two, is refused, and the former region stays in
    // place.
    _Refuse("ImportTimeDependBackGroundInfo >> region is invalid : " + region->data());
    return false;
}

UInt4 WiringInfoEditorBase::CheckMultiContInfo(std::string text) {
    // The result is 1 for all, 2 for text with '-', 3 for text with ':' and 0 for a plain item.
    // The order of the tests matters: "100:200" gives 3, but "5-10:20" gives 2 because '-' is
    // looked for first.
    if (HasAll(text)) return 1;
    if (text.find('-') != std::string::npos) return 2;
    if (text.find(':') != std::string::npos) return 3;
    return 0;
}
