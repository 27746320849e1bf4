/*
 * Builds the output XML tree from the editor's pixel, time-of-flight, frame and instrument data,
 * and saves it or returns it as text. Each build discards the previous tree under KEY_WRITE_XML,
 * refreshes the alive flags, writes the live boards with their modules and detectors, then the
 * remaining sections, and sets the root attributes last. Both saving and text output depend on a
 * build that returned true, since a failed one can leave a partial tree behind. Bin assignments
 * are joined where possible without changing which one comes last for a pixel.
 */
#include "reduction/wiring/WiringInfoEditorBase.hh"

#include "reduction/wiring/WiringInfoXmlNodes.hh"

#include <algorithm>
#include <exception>
#include <new>

using wiring_xml::Node;

// ---- writing --------------------------------------------------------------------------------

bool WiringInfoEditorBase::_makeOutputXml() {
    // Starting from an empty tree keeps elements of an earlier write out of this one.
    _parser->Clear(KEY_WRITE_XML, true);
    if (!_parser->CreateNewTree(KEY_WRITE_XML)) {
        VelkarisError(_MessageTag + "_makeOutputXml > False to make new tree.");
        return false;
    }
    if (PixelInfo != nullptr) {
        // Refreshes the flags that the board loop and the PutAliveList calls below rely on, so it
        // has to run before them.
        _CheckAlivePixelInfo();
        std::vector<UInt4> boards;
        for (size_t d = 0; d < PixelInfo->size(); ++d) {
            if ((*PixelInfo)[d] != nullptr && (*PixelInfo)[d]->isAlive) boards.push_back(static_cast<UInt4>(d));
        }
        // Pixel information without a single live board fails the build here, before a pixel
        // section is added. Having no PixelInfo at all is accepted and just omits the section.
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
                // Detectors are renumbered without gaps: live entries 0, 2 and 5 of DetList get
                // the indices 0, 1 and 2, and the module's detector count is 3. The detector's own
                // id is written separately and does not change.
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
    // An empty instrument code gets one attempt to be filled in through SetInstInfo; this has to
    // happen before the root attributes are written from these fields.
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
    // Set when a pixel list could not be parsed. Its pixels are then unknown, so it is taken to
    // overlap everything.
    bool opaque;
    // Pixel ranges with both ends included.
    std::vector<std::pair<UInt4, UInt4> > ranges;
};

bool Overlap(const TofBinElement& a, bool all, bool opaque, const std::vector<std::pair<UInt4, UInt4> >& ranges) {
    if (a.all || a.opaque || all || opaque) return true;
    for (const auto& r : a.ranges) {
        for (const auto& s : ranges) {
            // Two closed ranges meet when each starts no later than the other ends: 0-9 and 9-12
            // overlap at 9, while 0-9 and 10-12 do not.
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
        // All negative mask ids mean no mask and become -1, so that they compare equal when
        // joining.
        const Int4 mask = rec->maskPtnId < 0 ? -1 : rec->maskPtnId;
        size_t target = els.size();
        // Searches from the newest element back for one to join. Say pattern 1 covers pixels 0-9
        // and then pattern 2 covers 5-7. A further pattern 1 record for pixel 20 passes pattern 2
        // and joins the first element; one for pixel 6 stops at pattern 2 and becomes a third
        // element, so it still comes after it.
        for (size_t g = els.size(); g-- > 0;) {
            const TofBinElement& e = els[g];
            // The match is tested before the overlap, so an element with the same settings can be
            // joined even when the pixels coincide. Offsets must be exactly equal.
            if (e.patternId == rec->patternId && e.offset == rec->offset && e.maskPtnId == mask) {
                target = g;
                break;
            }
            // A later element covering these pixels must stay later.
            if (Overlap(e, all, opaque, ranges)) break;
        }
        // The target still equals the size when nothing could be joined, which includes the first
        // record, where the search loop does not run.
        if (target == els.size()) {
            els.push_back(TofBinElement{rec->patternId, rec->offset, mask, {}, false, false, {}});
        }
        // Taken after the push_back, which may move the elements and would invalidate an earlier
        // reference.
        TofBinElement& e = els[target];
        if (!rec->conts.empty()) e.conts.push_back(rec->conts);
        // The joined element takes over the coverage of the new record, so later overlap tests see
        // all its pixels.
        e.all = e.all || all;
        e.opaque = e.opaque || opaque;
        e.ranges.insert(e.ranges.end(), ranges.begin(), ranges.end());
    }
    if (!els.empty()) {
        Node& list = wiring_xml::Append(root, TAG.WINFO_TOFBININFO);
        for (const TofBinElement& e : els) {
            std::string text;
            // Joins the parts with commas and no leading one; empty texts were left out when
            // collecting, so no empty entry arises.
            for (const std::string& c : e.conts) text += (text.empty() ? "" : ",") + c;
            Node& T = wiring_xml::Append(list, TAG.WINFO_TOFBININFO_TOFBIN, text);
            wiring_xml::SetAttr(T, TAG.WINFO_TOFBININFO_TOFBIN_AT_PAT, wiring_xml::Unsigned(e.patternId));
            wiring_xml::SetAttr(T, TAG.WINFO_TOFBININFO_TOFBIN_AT_OFFSET, wiring_xml::Fixed(e.offset));
            // The attribute is left out when there is no mask, rather than written as -1.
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
        // The list element is created at the first non-null pattern, so a store with nothing but
        // empty slots writes no list.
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
            // Drops the comma after the last pair; the test protects a pattern without pairs,
            // since pop_back needs a non-empty string.
            if (!text.empty()) text.pop_back();
            Node& K = wiring_xml::Append(list, TAG.WINFO_TOFMASKPATLIST_PAT, text);
            wiring_xml::SetAttr(K, TAG.WINFO_TOFMASKPATLIST_PAT_AT_ID, wiring_xml::Unsigned(static_cast<UInt4>(s)));
            wiring_xml::SetAttr(K, TAG.WINFO_TOFMASKPATLIST_PAT_AT_ID, wiring_xml::Unsigned(pat->patternId));
            // Counts the patterns written, not the slots: with slots 0 and 2 filled and 1 null,
            // the values are 0 and 1, and the list's "n" is 2.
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

    // Only a region with both ends at exactly zero is written as "None"; one that starts at zero
    // and ends elsewhere is written as a range.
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
        // Writes whatever tree is currently stored, so the caller must have built it. A false
        // result and an exception end in the same error message and return value.
        if (_parser->Save(KEY_WRITE_XML, path)) return true;
    } catch (const std::exception&) {
    }
    VelkarisError(_MessageTag + "Write >> failed to write file = " + path);
    return false;
}

bool WiringInfoEditorBase::Write(std::string path) {
    // The tree is rebuilt on each call, so changes made to the editor since the last write are
    // included. If that fails, the file is not touched.
    if (!_makeOutputXml()) {
        VelkarisError(_MessageTag + "Write : false to make output XML from given information. ");
        return false;
    }
    return _SaveWriteDocument(path);
}

std::string WiringInfoEditorBase::OutXml(bool indent) {
    if (!_makeOutputXml()) {
        VelkarisError(_MessageTag + "OutXml : false to make output XML from given information. ");
        // An empty string is how the caller learns that the build failed.
        return "";
    }
    return _parser->OutToString(KEY_WRITE_XML, "", indent);
}
