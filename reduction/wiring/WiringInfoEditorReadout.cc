/*
 * Adds readout gates to the base editor's reading, writing and dumping. A read runs the base
 * import first, then scans the same loaded document for modules whose type text contains the gate
 * name, allocates their pixel slots and stores one record for each. A write notes which gates are
 * live, lets the base build the output tree, then restores their flags and inserts the missing
 * gate elements into that tree before it is saved or turned into text. The gate records and the
 * flags in PixelInfo must agree for a gate to be written.
 */
#include "reduction/wiring/WiringInfoEditorReadout.hh"
#include "reduction/wiring/WiringInfoXmlNodes.hh"

#include <cstdlib>
#include <iostream>

using wiring_xml::Node;

// Serves both as the text searched for on import and as the exact type stored afterwards; the
// writer compares with it for equality.
const std::string WiringInfoEditorReadout::TYPEOFREADOUTGATE = "READOUTGATE";
const Int4 WiringInfoEditorReadout::DUMP_READOUTGATEINFO = 13;

namespace {

// The sign is tested first, so the cast to unsigned sees non-negative values; the upper limit
// itself is accepted.
bool InBound(Int4 v) { return v >= 0 && static_cast<UInt4>(v) <= WIRINGINFO_MAX_ID; }

// The child element name whose attribute key reads id; a new one, placed
// before the first sibling of that name with a larger id, when there is none.
Node& OrderedChild(Node& parent, const std::string& name, const std::string& key, UInt4 id, bool& created) {
    created = false;
    for (auto it = parent.begin(); it != parent.end(); ++it) {
        if (it->first != name) continue;
        const std::string* v = wiring_xml::Attr(it->second, key);
        // A sibling without the attribute counts as id 0, so a request for id 0 returns it instead
        // of creating an element.
        const UInt4 have = v == nullptr ? 0 : static_cast<UInt4>(std::strtoul(v->c_str(), nullptr, 10));
        if (have == id) return it->second;
        // Stopping at the first larger id keeps an ascending list ascending: with siblings 1 and 4
        // and id 2, the new element goes in front of 4.
        if (have > id) {
            created = true;
            Node& el = parent.insert(it, std::make_pair(name, Node()))->second;
            wiring_xml::SetAttr(el, key, wiring_xml::Unsigned(id));
            return el;
        }
    }
    created = true;
    Node& el = wiring_xml::Append(parent, name);
    wiring_xml::SetAttr(el, key, wiring_xml::Unsigned(id));
    return el;
}

}  // namespace

WiringInfoEditorReadout::WiringInfoEditorReadout()
    : WiringInfoEditorBase(), _MessageTagReadout("WiringInfoEditorReadout::") {}

WiringInfoEditorReadout::WiringInfoEditorReadout(std::string _wFile, bool workAsReader)
    : WiringInfoEditorBase(), _MessageTagReadout("WiringInfoEditorReadout::") {
    (void)workAsReader;
    // _Status ends true only when both the read and the building of the reader tables succeed;
    // after a failed read the tables are not attempted.
    _Status = Read(_wFile);
    if (_Status) _Status = SetInfoAsReader();
}

WiringInfoEditorReadout::~WiringInfoEditorReadout() { Clear(0); }

bool WiringInfoEditorReadout::Read(std::string arg) {
    const bool ok = WiringInfoEditorBase::Read(arg);
    // The gate import works on the document the base has just loaded, so it has to follow a
    // successful base read.
    if (ok) ImportReadoutGateInfo();
    return ok;
}

void WiringInfoEditorReadout::ImportReadoutGateInfo() {
    Node* root = _ReadRoot();
    Node* pix = root == nullptr ? nullptr : wiring_xml::Child(*root, TAG.WINFO_PIXELINFO);
    if (pix == nullptr) return;
    wiring_xml::Selector daqs(pix, TAG.WINFO_PIXELINFO_DAQ, TAG.WINFO_PIXELINFO_DAQ_AT_ID);
    for (const std::string& dv : daqs.DistinctValues()) {
        const Int4 d = _st->StringToInt4(dv);
        // Ids out of range were reported by the pixel import already.
        if (!InBound(d)) continue;
        wiring_xml::Selector mods(daqs.Find(dv), TAG.WINFO_PIXELINFO_DAQ_MOD, TAG.WINFO_PIXELINFO_DAQ_MOD_AT_NO);
        for (const std::string& mv : mods.DistinctValues()) {
            const std::string type = wiring_xml::AttrText(*mods.Find(mv), TAG.WINFO_PIXELINFO_DAQ_MOD_AT_TYPE);
            // A substring match, so a longer type text that contains the gate name is accepted
            // too; the stored type is then cut down to the bare name.
            if (type.find(TYPEOFREADOUTGATE) == std::string::npos) continue;
            const Int4 m = _st->StringToInt4(mv);
            if (!InBound(m)) continue;
            // Must come before the next statement, which dereferences the board and module slots
            // without a check.
            _AllocatePixelInfo(static_cast<UInt4>(d), static_cast<UInt4>(m));
            (*PixelInfo)[d]->ModList[m]->type = TYPEOFREADOUTGATE;
            _ignoreModuleType.push_back(TYPEOFREADOUTGATE);
            VelkarisReadoutGateInfo* gate = new VelkarisReadoutGateInfo();
            gate->DaqId = d;
            gate->ModNo = m;
            ReadoutGateStore.push_back(gate);
        }
    }
}

bool WiringInfoEditorReadout::SetInfoAsReader() { return WiringInfoEditorBase::SetInfoAsReader(); }

void WiringInfoEditorReadout::_ClearGates() {
    // The store owns its records through raw pointers, so they are deleted before the vector
    // forgets them.
    for (VelkarisReadoutGateInfo* g : ReadoutGateStore) delete g;
    ReadoutGateStore.clear();
}

void WiringInfoEditorReadout::Clear(UInt4 index) {
    WiringInfoEditorBase::Clear(index);
    // Index 0 drops the gates along with everything else, 9 selects them; with other indices the
    // gate records survive.
    if (index == 0 || index == 9) _ClearGates();
}

bool WiringInfoEditorReadout::_makeOutputXmlReadout() {
    // The base writer drops every module without a live detector, and a gate
    // has none: a file written without its gates would leave the converters
    // without pulse ids. Gates on live boards are put back as they were.
    struct Kept {
        UInt4 daq;
        UInt4 mod;
    };
    // Holds indices rather than pointers, because the slots are looked up again after the base
    // writer has run.
    std::vector<Kept> kept;
    for (const VelkarisReadoutGateInfo* g : ReadoutGateStore) {
        if (g == nullptr || !InBound(g->DaqId) || !InBound(g->ModNo) || PixelInfo == nullptr) continue;
        const UInt4 d = static_cast<UInt4>(g->DaqId), m = static_cast<UInt4>(g->ModNo);
        VelkarisDaqInfo* daq = d < PixelInfo->size() ? (*PixelInfo)[d] : nullptr;
        VelkarisModInfo* mod = (daq != nullptr && m < daq->ModList.size()) ? daq->ModList[m] : nullptr;
        // A record alone is not enough: its slot must still exist, still be typed as a gate, and
        // be live on a live board.
        if (mod == nullptr || mod->type != TYPEOFREADOUTGATE || !daq->isAlive || !mod->isAlive) continue;
        kept.push_back(Kept{d, m});
    }
    const bool ok = _makeOutputXml();
    // Runs before the result is tested, so a failed build also leaves the gates' flags as they
    // were.
    for (const Kept& k : kept) {
        (*PixelInfo)[k.daq]->isAlive = true;
        (*PixelInfo)[k.daq]->ModList[k.mod]->isAlive = true;
    }
    if (!ok) {
        VelkarisError(_MessageTagReadout + "_makeOutputXmlReadout >> _makeOutputXml fails");
        return false;
    }
    Node* root = _WriteRoot();
    Node* pix = root == nullptr ? nullptr : wiring_xml::Child(*root, TAG.WINFO_PIXELINFO);
    if (pix == nullptr) return true;
    for (const Kept& k : kept) {
        bool created = false;
        Node& D = OrderedChild(*pix, TAG.WINFO_PIXELINFO_DAQ, TAG.WINFO_PIXELINFO_DAQ_AT_ID, k.daq, created);
        Node& M = OrderedChild(D, TAG.WINFO_PIXELINFO_DAQ_MOD, TAG.WINFO_PIXELINFO_DAQ_MOD_AT_NO, k.mod, created);
        // The flag now reflects the module call, which overwrote the board's result. An element
        // that already exists is left untouched, so a gate recorded twice by repeated reads is
        // still written once.
        if (!created) continue;
        const VelkarisModInfo* mod = (*PixelInfo)[k.daq]->ModList[k.mod];
        wiring_xml::SetAttr(M, TAG.WINFO_PIXELINFO_DAQ_MOD_AT_TYPE, mod->type);
        wiring_xml::SetAttr(M, TAG.WINFO_PIXELINFO_DAQ_MOD_AT_NUMBER_DET, "0");
        for (const auto& at : mod->attributes) wiring_xml::SetAttr(M, at.first, at.second);
    }
    return true;
}

bool WiringInfoEditorReadout::Write(std::string filepath) {
    // A failed build returns before the save, so an existing file at this path is not overwritten.
    if (!_makeOutputXmlReadout()) return false;
    return _SaveWriteDocument(filepath);
}

std::string WiringInfoEditorReadout::OutXml(bool withIndent) {
    if (!_makeOutputXmlReadout()) {
        VelkarisError(_MessageTagReadout + "OutXml : false to make output XML from given information. ");
        return "";
    }
    return _parser->OutToString(KEY_WRITE_XML, "", withIndent);
}

void WiringInfoEditorReadout::Dump(Int4 index) {
    WiringInfoEditorBase::Dump(index);
    // The base has already handled the index by now; the gate list is added for a full dump or for
    // its own index, 13.
    if (index != DUMP_ALL && index != DUMP_READOUTGATEINFO) return;
    std::ostream& out = std::cout;
    out << "======== ReadoutGateInfo ========" << std::endl;
    for (const VelkarisReadoutGateInfo* g : ReadoutGateStore) {
        if (g == nullptr) continue;
        out << "DaqId=" << g->DaqId << std::endl;
        out << "ModuleNo=" << g->ModNo << std::endl;
    }
    out.flush();
}
