/*
 * Reads a detector description from XML into five records, lets callers query and edit them, and
 * writes them back as XML. Read loads the text into the parser and runs the section imports in a
 * fixed order; they share _Status, and the first failure ends the chain. Edits touch the records
 * alone, and each Write or OutXml builds a new tree from them under a key of its own.
 * SetInfoAsReader copies time-focusing values into a separate table, so it has to be called again
 * after an edit. Most records are lists indexed by id, with a marker value for unused ids.
 */
#include "reduction/detector/DetectorInfoEditorBase.hh"

#include <boost/property_tree/ptree.hpp>

#include <charconv>
#include <cstdlib>
#include <cstring>

#include <cmath>
#include <exception>
#include <iostream>
#include <unordered_set>

using boost::property_tree::ptree;

// Two keys keep two trees in one parser, so building output leaves the tree that was read
// untouched.
const std::string DetectorInfoEditorBase::KEY_READ_XML = "KEYREADXML";
const std::string DetectorInfoEditorBase::KEY_WRITE_XML = "KEYWRITEXML";
// The numbers 1 to 5 agree with the kinds of Clear, but the value for everything differs: -1 here
// and 0 there. Dump(0) prints nothing.
const Int4 DetectorInfoEditorBase::DUMP_ALL = -1;
const Int4 DetectorInfoEditorBase::DUMP_INSTINFO = 1;
const Int4 DetectorInfoEditorBase::DUMP_TFPINFO = 2;
const Int4 DetectorInfoEditorBase::DUMP_TFPCALCPARAMS = 3;
const Int4 DetectorInfoEditorBase::DUMP_POSIINFO = 4;
const Int4 DetectorInfoEditorBase::DUMP_BANKINFO = 5;

namespace {

const std::string kAttrSet = "<xmlattr>";
// The running number of an entry in its section.
const std::string kRunning = "i";

// The store keeps an element's attributes in a reserved child; the lists of
// a section are walked through the tree once instead of one condition query
// per entry, which scans the section again each time (quadratic: 200,000
// time-focusing params took minutes that way, 0.1 s this way).
const std::string* AttrText(const ptree& el, const std::string& key) {
    // The returned pointer refers into the tree, so it is good only while that node stays
    // unchanged. Null means the attribute is absent, which is not the same as an attribute with
    // empty text.
    ptree::const_assoc_iterator a = el.find(kAttrSet);
    if (a == el.not_found()) return nullptr;
    for (const auto& kv : a->second) {
        if (kv.first == key) return &kv.second.data();
    }
    return nullptr;
}

// New last child carrying its attributes in the order given, as the store
// would create it through a selector path. Nodes are appended as copies of
// empty prototypes (a name with an empty tree) and filled in place, which
// spares building each node outside first (one allocation and one free
// fewer per node).
typedef ptree::value_type Proto;
ptree& AppendElement(ptree& parent, const Proto& element,
                     std::initializer_list<std::pair<const Proto*, const std::string*> > attrs, std::string& text) {
    // Built once, on the first call, and copied for each element afterwards.
    static const Proto attrSet(kAttrSet, ptree());
    ptree& el = parent.push_back(element)->second;
    ptree& set = el.push_back(attrSet)->second;
    for (const auto& kv : attrs) set.push_back(*kv.first)->second.data() = *kv.second;
    // The swap hands the text over without copying it. The new element had no text, so the
    // caller's string is empty afterwards and must not be used again.
    el.data().swap(text);
    return el;
}

// The "%f" text of a value (six decimals, no exponent) and the "%u" text of
// an id, as StringTools writes them, without going through printf: the
// writer formats two numbers per time-focusing param, and printf was a tenth
// of its time.
void AppendFixed6(std::string& out, Double v) {
    // The longest double has 309 digits before the point; with sign, point and six decimals that
    // makes 317 characters, which fits.
    char buf[400];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    if (r.ec == std::errc()) {
        // to_chars writes no closing zero, so the end has to come from r.ptr.
        out.append(buf, r.ptr);
    } else {
        StringTools st;
        out += st.DoubleToString(v);
    }
}

std::string UIntText(UInt4 v) {
    // A 32-bit number has at most 10 digits, so the conversion cannot run out of room and its
    // error code is not examined.
    char buf[16];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The numbers of a comma list, as SplitString (blanks, tabs and line breaks
// removed, empty pieces dropped) and StringToDouble read them, without a
// string per piece.
void ReadNumbers(const std::string& text, std::vector<Double>& out) {
    // The caller's vector is emptied but keeps its memory, which pays off when one vector serves a
    // whole section.
    out.clear();
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        // Blanks are removed inside a number too, so "1 000,2" reads as 1000 and 2.
        if (c != ' ' && c != '\t' && c != '\n') clean.push_back(c);
    }
    const char* p = clean.c_str();
    const char* end = p + clean.size();
    while (p < end) {
        const char* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(end - p)));
        // The last piece has no comma after it and runs to the end of the text.
        if (comma == nullptr) comma = end;
        // A number never holds a comma, so atof stops inside the piece.
        if (comma > p) out.push_back(std::atof(p));
        // Steps over the comma. For "1.5, ,2" the cleaned text is "1.5,,2": the middle piece has
        // no length and is dropped, leaving 1.5 and 2. After the last piece p lies beyond end and
        // the loop stops.
        p = comma + 1;
    }
}

// Which id texts of a section were met before: of several elements with one
// id text the first supplies the values. Texts are told apart by their id
// first (one pointer per id), and only a text that names a known id in
// another way ("03" beside "3") or no valid id at all goes to a set of texts:
// a set of all 200,000 texts of a time-focusing section was a tenth of the
// reading's time in its own work, besides allocating and freeing its nodes.
class FirstOfId {
public:
    // True when the text is met for the first time; id is -1 for a text that
    // names no valid id.
    bool First(const std::string& text, Int4 id) {
        if (id >= 0) {
            // The vector grows to the largest id met, so ids must be bounded before they get here;
            // _FileId does that for the imports.
            if (static_cast<size_t>(id) >= _byId.size()) _byId.resize(static_cast<size_t>(id) + 1, nullptr);
            const std::string*& slot = _byId[static_cast<size_t>(id)];
            if (slot == nullptr) {
                // Keeps the address and not a copy, so the text must outlive this object. The
                // imports pass strings that live in the parser's tree, which they do not change
                // while looping.
                slot = &text;
                return true;
            }
            if (*slot == text) return false;
        }
        // With "3" in the slot, a first "03" is entered here and counts as new, so the import
        // handles both elements; a second "03" is turned down.
        return _others.insert(text).second;
    }

private:
    // Indexed by id; null means the id has not been met. The strings belong to the caller.
    std::vector<const std::string*> _byId;
    // Owns copies of the texts that have no slot of their own.
    std::unordered_set<std::string> _others;
};

}  // namespace

DetectorInfoEditorBase::DetectorInfoEditorBase() { Initialize(); }

// A failed read does not throw: the object exists, and _Status tells the caller. The reader table
// is built only from a description that was read completely.
DetectorInfoEditorBase::DetectorInfoEditorBase(std::string pathOrXml, bool asReader) {
    Initialize();
    const bool ok = Read(pathOrXml);
    if (ok && asReader) SetInfoAsReader();
    _Status = ok;
}

DetectorInfoEditorBase::~DetectorInfoEditorBase() {
    // Kind 0 deletes all five records; the helpers and the reader table are owned as well and
    // follow.
    Clear(0);
    delete _parser;
    delete _st;
    delete _TimeFocParam;
}

void DetectorInfoEditorBase::Initialize() {
    // Allocates without freeing anything first, so it belongs in the constructors alone; a call on
    // a live object would leak its helpers and records.
    _parser = new BoostXmlParser();
    // The parser reports its own messages only in debug mode.
    _parser->SetQuiet(!VelkarisEnvGetDebugMode());
    _st = new StringTools();
    _MessageTag = "DetectorInfoEditorBase::";
    InstInfo = nullptr;
    TfpInfo = nullptr;
    TfpCalcParams = nullptr;
    PosiInfo = nullptr;
    BankInfo = nullptr;
    InstCode = "";
    // The version that is written for a description built from scratch; Read replaces it with the
    // one of the file.
    Version = "1.5";
    Update = "";
    _Status = false;
    _isRead = false;
    _detectorFilePath = "";
    _TimeFocParam = nullptr;
}

Int4 DetectorInfoEditorBase::_FileId(const std::string& text) {
    const Int4 v = StringTools::ReadInt4(text.c_str());
    // Negative numbers are sorted out first, so the cast cannot turn them into large ids. The
    // upper limit matters because ids become list positions, and one huge id would ask for a huge
    // list.
    return v < 0 || static_cast<UInt4>(v) > VELKARIS_DETECTORINFO_MAX_ID ? -1 : v;
}

void DetectorInfoEditorBase::_FileIdRefused(const std::string& text, const std::string& where, const std::string& what) {
    // Reports only. The imports then go on with the next element, so one bad id does not fail the
    // section by itself.
    VelkarisError(_MessageTag + where + " >> " + what + " out of range (0 to " +
                  _st->UInt4ToString(VELKARIS_DETECTORINFO_MAX_ID) + ") : " + text);
}

bool DetectorInfoEditorBase::_EditId(UInt4 id, const std::string& where) {
    // Edits obey the same limit as files, so an id accepted here is also accepted when the written
    // file is read again.
    if (id <= VELKARIS_DETECTORINFO_MAX_ID) return true;
    VelkarisError(_MessageTag + where + " >> id out of range (0 to " +
                  _st->UInt4ToString(VELKARIS_DETECTORINFO_MAX_ID) + ") : " + _st->UInt4ToString(id));
    return false;
}

// ---- reading ---------------------------------------------------------------------

bool DetectorInfoEditorBase::Read(std::string arg) {
    // Cleared first, so that a load that fails leaves the object marked as unread and without a
    // path.
    _Status = false;
    _detectorFilePath = "";
    _parser->Clear("", true);
    // Decides which message is given and whether the path is kept. The text must begin with
    // exactly these five characters; with a leading blank it is treated as a path.
    const bool isXml = arg.compare(0, 5, "<?xml") == 0;
    if (_parser->Load(KEY_READ_XML, arg)) {
        InstCode = _parser->PutContent(KEY_READ_XML, TAG.DINFO, TAG.DINFO_AT_INST);
        Version = _parser->PutContent(KEY_READ_XML, TAG.DINFO, TAG.DINFO_AT_VER);
        Update = _parser->PutContent(KEY_READ_XML, TAG.DINFO, TAG.DINFO_AT_DATE);
        // Each import sets _Status to false on entry and to true on success. It must therefore be
        // tested before the next import starts, which would overwrite the result.
        ImportInstInfo();
        if (!_Status) {
            VelkarisError(_MessageTag + "Read >> failed to import InstInfo ");
        } else {
            ImportTfpInfo();
            if (!_Status) {
                VelkarisError(_MessageTag + "Read >> failed to import TfpInfo ");
            } else {
                ImportTfpCalcParams();
                if (!_Status) {
                    VelkarisError(_MessageTag + "Read >> failed to import TfpCalcParams ");
                } else {
                    ImportPosiInfo();
                    if (!_Status) {
                        VelkarisError(_MessageTag + "Read >> failed to import PosiInfo ");
                    } else {
                        ImportBankInfo();
                        if (!_Status) VelkarisError(_MessageTag + "Read >> failed to import BankInfo ");
                    }
                }
            }
        }
    }
    _isRead = _Status;
    if (!isXml) {
        // Only a file that was read completely is remembered; a description given as text has no
        // path.
        if (_Status) _detectorFilePath = arg;
        else VelkarisError(_MessageTag + "Read >> failed to open file = " + arg);
    } else if (!_Status) {
        VelkarisError(_MessageTag + "Read >> failed to read the given string.");
    }
    return _Status;
}

void DetectorInfoEditorBase::ImportInstInfo() {
    _Status = false;
    if (!_parser->hasPath(KEY_READ_XML, TAG.DINFO)) return;
    const std::string sec = TAG.DINFO + "/" + TAG.DINFO_INSTRINFO;
    if (!_parser->hasPath(KEY_READ_XML, sec)) return;
    // The old record goes only once the new section is known to exist. The delete must come before
    // the assignment, as the pointer is the sole owner.
    delete InstInfo;
    InstInfo = new VelkarisDetectorInfoInstInfo();

    const std::string pL1 = sec + "/" + TAG.DINFO_INSTRINFO_L1;
    const std::string pL2 = sec + "/" + TAG.DINFO_INSTRINFO_TYPICALL2;
    const std::string pDS = sec + "/" + TAG.DINFO_INSTRINFO_TYPICALDS;
    const std::string pSP = sec + "/" + TAG.DINFO_INSTRINFO_SAMPLEPOSI;
    // Elements that are missing leave the value the new record was constructed with.
    if (_parser->hasPath(KEY_READ_XML, pL1)) InstInfo->L1 = _st->StringToDouble(_parser->PutContent(KEY_READ_XML, pL1, ""));
    if (_parser->hasPath(KEY_READ_XML, pL2))
        InstInfo->TypicalL2 = _st->StringToDouble(_parser->PutContent(KEY_READ_XML, pL2, ""));
    if (_parser->hasPath(KEY_READ_XML, pDS))
        InstInfo->TypicalDS = _st->StringToDouble(_parser->PutContent(KEY_READ_XML, pDS, ""));
    if (_parser->hasPath(KEY_READ_XML, pSP)) {
        const std::string text = _parser->PutContent(KEY_READ_XML, pSP, "");
        std::vector<std::string> v = _st->SplitString(text, ",", true);
        if (v.size() == 3) {
            for (size_t i = 0; i < 3; ++i) InstInfo->SamplePosition[i] = _st->StringToDouble(v[i]);
        } else {
            // A position without exactly three numbers is reported but does not fail the import;
            // the record keeps its own start value.
            VelkarisError(_MessageTag + "ImportInstInfo >> invalid sample position : " + text);
        }
    }
    // The three distances must be above zero. A value that is not a number fails the comparison
    // too, so it is refused like 0 or a negative one.
    _Status = InstInfo->L1 > 0.0 && InstInfo->TypicalL2 > 0.0 && InstInfo->TypicalDS > 0.0;
}

void DetectorInfoEditorBase::ImportTfpInfo() {
    _Status = false;
    if (!_parser->hasPath(KEY_READ_XML, TAG.DINFO)) return;
    const std::string sec = TAG.DINFO + "/" + TAG.DINFO_TFP;
    if (!_parser->hasPath(KEY_READ_XML, sec)) {
        // The section is optional: a description without it is valid.
        _Status = true;
        return;
    }
    delete TfpInfo;
    TfpInfo = new VelkarisDetectorInfoTfp();
    ptree* node = _parser->PutNode(KEY_READ_XML, sec, "");
    // Holds addresses of attribute texts in the tree, so nothing in this loop may alter the tree.
    FirstOfId seen;
    // Kept outside the loop so its memory is reused for the next param.
    std::vector<Double> values;
    for (const auto& ch : *node) {
        if (ch.first != TAG.DINFO_TFP_PARAM) continue;
        const std::string* id = AttrText(ch.second, TAG.DINFO_TFP_PARAM_AT_PIXID);
        if (id == nullptr) continue;
        const Int4 pixId = _FileId(*id);
        // Comes before the range check, so an id text that is refused repeatedly is reported once.
        if (!seen.First(*id, pixId)) continue;
        if (pixId < 0) {
            _FileIdRefused(*id, "ImportTfpInfo", TAG.DINFO_TFP_PARAM_AT_PIXID);
            continue;
        }
        ReadNumbers(ch.second.data(), values);
        // The id text already counts as met here. If the first param with id 5 has one number and
        // a second has two, both are skipped.
        if (values.size() != 2) continue;
        TfpInfo->AddTfp(static_cast<UInt4>(pixId), values[0], values[1]);
    }
    _Status = true;
}

void DetectorInfoEditorBase::ImportTfpCalcParams() {
    _Status = false;
    if (!_parser->hasPath(KEY_READ_XML, TAG.DINFO)) return;
    const std::string sec = TAG.DINFO + "/" + TAG.DINFO_TFPCALCPARAMS;
    if (!_parser->hasPath(KEY_READ_XML, sec)) {
        // This section is optional as well.
        _Status = true;
        return;
    }
    delete TfpCalcParams;
    TfpCalcParams = new VelkarisDetectorInfoTfpCalcParams();
    const std::string ref = sec + "/" + TAG.DINFO_TFPCALCPARAMS_PSD + "/" + TAG.DINFO_TFPCALCPARAMS_PSD_REF;
    if (_parser->hasPath(KEY_READ_XML, ref)) {
        const std::string pL2 = ref + "/" + TAG.DINFO_TFPCALCPARAMS_PSD_REF_L2;
        const std::string pTh = ref + "/" + TAG.DINFO_TFPCALCPARAMS_PSD_REF_THETA;
        if (_parser->hasPath(KEY_READ_XML, pL2))
            TfpCalcParams->Psd_ref_L2 = _st->StringToDouble(_parser->PutContent(KEY_READ_XML, pL2, ""));
        if (_parser->hasPath(KEY_READ_XML, pTh))
            TfpCalcParams->Psd_ref_Theta = _st->StringToDouble(_parser->PutContent(KEY_READ_XML, pTh, ""));
    } else {
        // A section without the reference element gives no record. Null matters to
        // SetInfoAsReader, which prefers this record over the per-pixel list whenever it exists.
        delete TfpCalcParams;
        TfpCalcParams = nullptr;
    }
    _Status = true;
}

void DetectorInfoEditorBase::ImportPosiInfo() {
    _Status = false;
    if (!_parser->hasPath(KEY_READ_XML, TAG.DINFO)) return;
    const std::string sec = TAG.DINFO + "/" + TAG.DINFO_POSIINFO;
    // Unlike the two time-focusing sections this one is required, so its absence fails the read.
    if (!_parser->hasPath(KEY_READ_XML, sec)) return;
    delete PosiInfo;
    PosiInfo = new VelkarisDetectorInfoPosiInfo();
    ptree* node = _parser->PutNode(KEY_READ_XML, sec, "");
    FirstOfId seen;
    for (const auto& ch : *node) {
        if (ch.first != TAG.DINFO_POSIINFO_POSI) continue;
        const std::string* id = AttrText(ch.second, TAG.DINFO_POSIINFO_POSI_AT_DETID);
        if (id == nullptr) continue;
        const Int4 detId = _FileId(*id);
        // As in ImportTfpInfo, repeats are dropped before the range check to keep a refused text
        // from being reported twice.
        if (!seen.First(*id, detId)) continue;
        if (detId < 0) {
            _FileIdRefused(*id, "ImportPosiInfo", TAG.DINFO_POSIINFO_POSI_AT_DETID);
            continue;
        }
        const std::string* axes = AttrText(ch.second, TAG.DINFO_POSIINFO_POSI_AT_NUMAXIS);
        // Without the attribute the axis count is 0, and the position is still taken.
        const UInt4 numAxis = axes == nullptr ? 0 : _st->StringToUInt4(*axes);
        std::vector<Double> params;
        ReadNumbers(ch.second.data(), params);
        PosiInfo->AddPosi(static_cast<UInt4>(detId), numAxis, params);
        // One accepted position is enough for success.
        _Status = true;
    }
    // No position was accepted: the empty record is removed, so a null pointer keeps meaning that
    // there is no position information.
    if (!_Status) {
        delete PosiInfo;
        PosiInfo = nullptr;
    }
}

void DetectorInfoEditorBase::ImportBankInfo() {
    _Status = false;
    if (!_parser->hasPath(KEY_READ_XML, TAG.DINFO)) return;
    const std::string sec = TAG.DINFO + "/" + TAG.DINFO_BANKINFO;
    // Required, like the position section.
    if (!_parser->hasPath(KEY_READ_XML, sec)) return;
    delete BankInfo;
    BankInfo = new VelkarisDetectorInfoBankInfo();
    ptree* node = _parser->PutNode(KEY_READ_XML, sec, "");
    FirstOfId seen;
    for (const auto& ch : *node) {
        if (ch.first != TAG.DINFO_BANKINFO_BANK) continue;
        const std::string* id = AttrText(ch.second, TAG.DINFO_BANKINFO_BANK_AT_ID);
        if (id == nullptr) continue;
        const Int4 bankId = _FileId(*id);
        if (!seen.First(*id, bankId)) continue;
        if (bankId < 0) {
            _FileIdRefused(*id, "ImportBankInfo", TAG.DINFO_BANKINFO_BANK_AT_ID);
            continue;
        }
        const std::string* name = AttrText(ch.second, TAG.DINFO_BANKINFO_BANK_AT_NAME);
        // The contents are stored as text and expanded only when PutDetIdInBank is asked. A
        // missing name becomes an empty one.
        BankInfo->AddBank(static_cast<UInt4>(bankId), name == nullptr ? std::string() : *name, ch.second.data());
        _Status = true;
    }
    // Same rule as for positions: without one accepted bank there is no record, and the read
    // fails.
    if (!_Status) {
        delete BankInfo;
        BankInfo = nullptr;
    }
}

// ---- writing ---------------------------------------------------------------------

bool DetectorInfoEditorBase::_makeOutputXml() {
    // Drops the tree of the previous output; without this, elements deleted since then could
    // appear again.
    _parser->Clear(KEY_WRITE_XML, true);
    if (!_parser->CreateNewTree(KEY_WRITE_XML)) {
        VelkarisError(_MessageTag + "_makeOutputXml >> False to make new tree.");
        return false;
    }
    // The builders skip a record that is null, so a partly filled description can be written.
    // Success here therefore does not mean that Read would accept the result, as it requires
    // instrument, position and bank sections.
    _makeInstInfoXml();
    _makeTfpInfoXml();
    _makeTfpCalcParamsXml();
    _makePosiInfoXml();
    _makeBankInfoXml();
    std::vector<std::string> att = {TAG.DINFO_AT_INST, TAG.DINFO_AT_VER, TAG.DINFO_AT_DATE};
    std::vector<std::string> val = {InstCode, Version, Update};
    _parser->AddElement(KEY_WRITE_XML, TAG.DINFO, att, val);
    return true;
}

void DetectorInfoEditorBase::_makeInstInfoXml() {
    if (InstInfo == nullptr) return;
    const std::string sec = TAG.DINFO + "/" + TAG.DINFO_INSTRINFO + "/";
    std::string sp;
    // Three numbers are written in any case, with 0 for missing ones, because ImportInstInfo
    // refuses a list of another length.
    for (size_t i = 0; i < 3; ++i) {
        if (i != 0) sp += ",";
        sp += _st->DoubleToString(i < InstInfo->SamplePosition.size() ? InstInfo->SamplePosition[i] : 0.0);
    }
    _parser->AddElement(KEY_WRITE_XML, sec + TAG.DINFO_INSTRINFO_L1, _st->DoubleToString(InstInfo->L1));
    _parser->AddElement(KEY_WRITE_XML, sec + TAG.DINFO_INSTRINFO_SAMPLEPOSI, sp);
    _parser->AddElement(KEY_WRITE_XML, sec + TAG.DINFO_INSTRINFO_TYPICALL2, _st->DoubleToString(InstInfo->TypicalL2));
    _parser->AddElement(KEY_WRITE_XML, sec + TAG.DINFO_INSTRINFO_TYPICALDS, _st->DoubleToString(InstInfo->TypicalDS));
}

void DetectorInfoEditorBase::_makeTfpInfoXml() {
    if (TfpInfo == nullptr) return;
    const std::string sec = TAG.DINFO + "/" + TAG.DINFO_TFP;
    // Creates the empty section first, so there is a node to append to even when no param follows.
    _parser->AddElement(KEY_WRITE_XML, sec, std::vector<std::string>(), std::vector<std::string>());
    ptree* node = _parser->PutNode(KEY_WRITE_XML, sec, "");
    UInt4 n = 0;
    const Proto param(TAG.DINFO_TFP_PARAM, ptree()), pixId(TAG.DINFO_TFP_PARAM_AT_PIXID, ptree()),
        running(kRunning, ptree());
    const std::vector<std::pair<Double, Double> >& list = TfpInfo->TfpList;
    for (size_t j = 0; j < list.size(); ++j) {
        // The pair 0,0 marks an unused id. Leaving it out keeps the file short, but a param whose
        // two values are really 0 is not written either.
        if (list[j].first == 0.0 && list[j].second == 0.0) continue;
        // Counting before the element is written makes the running number start at 1 here;
        // positions and banks start at 0. For the pairs (0,0), (1.5,2), (0,0), (3,4) the output
        // has id 1 with number 1, id 3 with number 2, and n = 2.
        ++n;
        std::string text;
        AppendFixed6(text, list[j].first);
        text += ',';
        AppendFixed6(text, list[j].second);
        const std::string id = UIntText(static_cast<UInt4>(j)), count = UIntText(n);
        AppendElement(*node, param, {{&pixId, &id}, {&running, &count}}, text);
    }
    // The total is known only after the loop, so the attribute is added to the existing section at
    // the end.
    _parser->AddElement(KEY_WRITE_XML, sec, std::vector<std::string>(1, "n"),
                        std::vector<std::string>(1, _st->UInt4ToString(n)));
}

void DetectorInfoEditorBase::_makeTfpCalcParamsXml() {
    if (TfpCalcParams == nullptr) return;
    const std::string ref = TAG.DINFO + "/" + TAG.DINFO_TFPCALCPARAMS + "/" + TAG.DINFO_TFPCALCPARAMS_PSD + "/" +
                            TAG.DINFO_TFPCALCPARAMS_PSD_REF + "/";
    // Both values go below the reference element, whose presence is what ImportTfpCalcParams tests
    // for.
    _parser->AddElement(KEY_WRITE_XML, ref + TAG.DINFO_TFPCALCPARAMS_PSD_REF_L2,
                        _st->DoubleToString(TfpCalcParams->Psd_ref_L2));
    _parser->AddElement(KEY_WRITE_XML, ref + TAG.DINFO_TFPCALCPARAMS_PSD_REF_THETA,
                        _st->DoubleToString(TfpCalcParams->Psd_ref_Theta));
}

void DetectorInfoEditorBase::_makePosiInfoXml() {
    if (PosiInfo == nullptr) return;
    const std::string sec = TAG.DINFO + "/" + TAG.DINFO_POSIINFO;
    _parser->AddElement(KEY_WRITE_XML, sec, std::vector<std::string>(), std::vector<std::string>());
    ptree* node = _parser->PutNode(KEY_WRITE_XML, sec, "");
    UInt4 n = 0;
    const Proto position(TAG.DINFO_POSIINFO_POSI, ptree()), detId(TAG.DINFO_POSIINFO_POSI_AT_DETID, ptree()),
        running(kRunning, ptree()), axisCount(TAG.DINFO_POSIINFO_POSI_AT_NUMAXIS, ptree());
    const std::vector<std::vector<Double> >& list = PosiInfo->position_list;
    for (size_t d = 0; d < list.size(); ++d) {
        // An empty parameter list marks an id without a position.
        if (list[d].empty()) continue;
        std::string text;
        for (size_t k = 0; k < list[d].size(); ++k) {
            if (k != 0) text += ',';
            AppendFixed6(text, list[d][k]);
        }
        // The axis counts are a separate list; if it is shorter than the positions, 0 is written.
        const UInt4 axes = d < PosiInfo->numAxis_list.size() ? PosiInfo->numAxis_list[d] : 0;
        const std::string id = UIntText(static_cast<UInt4>(d)), count = UIntText(n), numAxis = UIntText(axes);
        AppendElement(*node, position, {{&detId, &id}, {&running, &count}, {&axisCount, &numAxis}}, text);
        // Counted after the element is appended, so the running number starts at 0 and n still
        // ends as the total.
        ++n;
    }
    _parser->AddElement(KEY_WRITE_XML, sec, std::vector<std::string>(1, "n"),
                        std::vector<std::string>(1, _st->UInt4ToString(n)));
}

void DetectorInfoEditorBase::_makeBankInfoXml() {
    if (BankInfo == nullptr) return;
    const std::string sec = TAG.DINFO + "/" + TAG.DINFO_BANKINFO;
    _parser->AddElement(KEY_WRITE_XML, sec, std::vector<std::string>(), std::vector<std::string>());
    ptree* node = _parser->PutNode(KEY_WRITE_XML, sec, "");
    UInt4 n = 0;
    const Proto bank(TAG.DINFO_BANKINFO_BANK, ptree()), bankId(TAG.DINFO_BANKINFO_BANK_AT_ID, ptree()),
        running(kRunning, ptree()), bankName(TAG.DINFO_BANKINFO_BANK_AT_NAME, ptree());
    const std::vector<std::string>& conts = BankInfo->bankConts;
    for (size_t b = 0; b < conts.size(); ++b) {
        // Empty contents mark an unused id, so a bank that has only a name is not written.
        if (conts[b].empty()) continue;
        const std::string name = b < BankInfo->bankNameList.size() ? BankInfo->bankNameList[b] : std::string();
        const std::string id = UIntText(static_cast<UInt4>(b)), count = UIntText(n);
        // A copy is needed because AppendElement takes the text out of the string it is given, and
        // the record must keep its contents.
        std::string text = conts[b];
        AppendElement(*node, bank, {{&bankId, &id}, {&running, &count}, {&bankName, &name}}, text);
        ++n;
    }
    _parser->AddElement(KEY_WRITE_XML, sec, std::vector<std::string>(1, "n"),
                        std::vector<std::string>(1, _st->UInt4ToString(n)));
}

// The tree is rebuilt on each call, so the file shows the records as they are now, including edits
// made since the last Write.
bool DetectorInfoEditorBase::Write(std::string path) { return _SaveOutputXml(_makeOutputXml(), path, ""); }

std::string DetectorInfoEditorBase::OutXml(bool indent) { return _OutputXmlText(_makeOutputXml(), indent, ""); }

bool DetectorInfoEditorBase::_SaveOutputXml(bool built, const std::string& path, const std::string& tag) {
    if (!built) {
        VelkarisError(tag + "Write : false to make output XML from given information. ");
        return false;
    }
    // The store hands on the writer's error when the file cannot be made.
    bool saved = false;
    try {
        saved = _parser->Save(KEY_WRITE_XML, path);
    } catch (const std::exception&) {
        // An exception from the save is turned into a plain false, so callers have one way of
        // learning about a failure.
        saved = false;
    }
    if (!saved) VelkarisError(_MessageTag + "Write >> failed to save file = " + path);
    return saved;
}

std::string DetectorInfoEditorBase::_OutputXmlText(bool built, bool indent, const std::string& tag) {
    if (!built) {
        VelkarisError(tag + "OutXml : false to make output XML from given information. ");
        // An empty string is the sign of failure.
        return "";
    }
    return _parser->OutToString(KEY_WRITE_XML, "", indent);
}

Int4 DetectorInfoEditorBase::CheckMultiContInfo(std::string conts) {
    // Tested first, so a text with both marks counts as 1. "1-8" gives 2, and "5" or "1,2" gives
    // 0. Three spellings are known; "aLL" is not among them.
    if (conts.find("All") != std::string::npos || conts.find("ALL") != std::string::npos ||
        conts.find("all") != std::string::npos)
        return 1;
    if (conts.find('-') != std::string::npos) return 2;
    return 0;
}

// ---- records and reader tables ----------------------------------------------------

void DetectorInfoEditorBase::Clear(UInt4 kind) {
    // Kind 0 clears everything, 1 to 5 one record. The pointers are set to null because the rest
    // of the class tests them for null, and a second delete would otherwise hit freed memory.
    if (kind == 0 || kind == 1) {
        delete InstInfo;
        InstInfo = nullptr;
    }
    if (kind == 0 || kind == 2) {
        delete TfpInfo;
        TfpInfo = nullptr;
    }
    if (kind == 0 || kind == 3) {
        delete TfpCalcParams;
        TfpCalcParams = nullptr;
    }
    if (kind == 0 || kind == 4) {
        delete PosiInfo;
        PosiInfo = nullptr;
    }
    if (kind == 0 || kind == 5) {
        delete BankInfo;
        BankInfo = nullptr;
    }
}

void DetectorInfoEditorBase::ClearReader(UInt4 kind) {
    // Kinds 2 and 3 lead to the same table, as it is built from either the per-pixel list or the
    // reference values.
    if (kind == 0 || kind == 2 || kind == 3) {
        delete _TimeFocParam;
        _TimeFocParam = nullptr;
    }
}

bool DetectorInfoEditorBase::SetInfoAsReader() {
    delete _TimeFocParam;
    _TimeFocParam = nullptr;
    // The reference values win when both records exist. The shape of the table tells them apart:
    // one row of three numbers here, a row of two numbers per pixel id below.
    if (TfpCalcParams != nullptr) {
        // The reference row needs L1; without instrument information the
        // table still gets its row, with 0 where L1 belongs.
        Double L1 = 0.0;
        if (InstInfo != nullptr) L1 = InstInfo->L1;
        else VelkarisWarning(_MessageTag + "SetInfoAsReader >> no instrument information; L1 of the reference row is 0");
        std::vector<Double> row = {L1, TfpCalcParams->Psd_ref_L2, TfpCalcParams->Psd_ref_Theta};
        _TimeFocParam = new std::vector<std::vector<Double> >(1, row);
    } else if (TfpInfo != nullptr) {
        _TimeFocParam = new std::vector<std::vector<Double> >();
        _TimeFocParam->reserve(TfpInfo->TfpList.size());
        // Unused ids keep their 0,0 row. Dropping them would break the rule that the row number is
        // the pixel id.
        for (const auto& p : TfpInfo->TfpList) _TimeFocParam->push_back(std::vector<Double>{p.first, p.second});
    }
    // True even when neither record exists; the table is then null.
    return true;
}

void DetectorInfoEditorBase::Dump(Int4 kind) {
    const bool all = kind == DUMP_ALL;
    if (all || kind == DUMP_INSTINFO) {
        std::cout << "======== InstrumentInfo ========" << std::endl;
        // Prints L1 alone; the typical distances and the sample position are not shown.
        if (InstInfo != nullptr) std::cout << "--- L1 = " << InstInfo->L1 << std::endl;
        else std::cout << "  Not Imported " << std::endl;
    }
    if (all || kind == DUMP_TFPINFO) {
        std::cout << "==== Time Focusing Parameter ====" << std::endl;
        if (TfpInfo != nullptr) {
            for (size_t n = 0; n < TfpInfo->TfpList.size(); ++n) {
                const auto& p = TfpInfo->TfpList[n];
                // Unused ids below the highest one are listed too, unlike in the position and bank
                // parts, which skip them.
                if (p.first == 0.0 && p.second == 0.0) std::cout << "pixId= " << n << " : not imported " << std::endl;
                else std::cout << "pixId= " << n << " : " << p.first << ", " << p.second << std::endl;
            }
        } else {
            std::cout << " Not Imported " << std::endl;
        }
    }
    if (all || kind == DUMP_TFPCALCPARAMS) {
        std::cout << "===== Time Focusing Calculation parameters ====" << std::endl;
        if (TfpCalcParams != nullptr) {
            std::cout << "  PSD/ Reference L2    = " << TfpCalcParams->Psd_ref_L2 << std::endl;
            std::cout << "  PSD/ Reference Theta = " << TfpCalcParams->Psd_ref_Theta << std::endl;
        } else {
            std::cout << " Not Imported " << std::endl;
        }
    }
    if (all || kind == DUMP_POSIINFO) {
        std::cout << "===== Position Info ====" << std::endl;
        if (PosiInfo != nullptr) {
            for (size_t n = 0; n < PosiInfo->position_list.size(); ++n) {
                const std::vector<Double>& p = PosiInfo->position_list[n];
                if (p.empty()) continue;
                std::cout << "DetId=" << n << " : ";
                for (size_t k = 0; k < p.size(); ++k) std::cout << (k == 0 ? "" : ", ") << p[k];
                std::cout << std::endl;
            }
        } else {
            std::cout << " Not Imported " << std::endl;
        }
    }
    if (all || kind == DUMP_BANKINFO) {
        std::cout << "===== Bank Info ====" << std::endl;
        if (BankInfo != nullptr) {
            for (size_t n = 0; n < BankInfo->bankConts.size(); ++n) {
                if (BankInfo->bankConts[n].empty()) continue;
                const std::string name = n < BankInfo->bankNameList.size() ? BankInfo->bankNameList[n] : std::string();
                std::cout << "BankId = " << n << ": " << "BankName=" << name << ": " << "Conts=" << BankInfo->bankConts[n]
                          << std::endl;
            }
        } else {
            std::cout << " Not Imported " << std::endl;
        }
    }
}

// ---- editing and questions ----------------------------------------------------------

bool DetectorInfoEditorBase::SetInstInfoL1(Double L1) {
    // The setters create a missing record, so a description can be built without reading a file
    // first.
    if (InstInfo == nullptr) InstInfo = new VelkarisDetectorInfoInstInfo();
    InstInfo->L1 = L1;
    return true;
}

bool DetectorInfoEditorBase::SetInstInfoSamplePosition(Double px, Double py, Double pz) {
    if (InstInfo == nullptr) InstInfo = new VelkarisDetectorInfoInstInfo();
    InstInfo->SamplePosition = {px, py, pz};
    return true;
}

bool DetectorInfoEditorBase::SetInstInfoTypicalL2(Double L2) {
    if (InstInfo == nullptr) InstInfo = new VelkarisDetectorInfoInstInfo();
    // Written as a negated comparison so that a value that is not a number is refused along with 0
    // and negative ones.
    if (!(L2 > 0.0)) return false;
    InstInfo->TypicalL2 = L2;
    return true;
}

bool DetectorInfoEditorBase::SetInstInfoTypicalDS(Double DS) {
    if (InstInfo == nullptr) InstInfo = new VelkarisDetectorInfoInstInfo();
    // Same test as for the typical L2; both values must be positive for a later read to succeed.
    if (!(DS > 0.0)) return false;
    InstInfo->TypicalDS = DS;
    return true;
}

bool DetectorInfoEditorBase::SetTfpInfo(UInt4 pixId, Double first, Double second) {
    if (!_EditId(pixId, "SetTfpInfo")) return false;
    if (TfpInfo == nullptr) TfpInfo = new VelkarisDetectorInfoTfp();
    TfpInfo->AddTfp(pixId, first, second);
    return true;
}

bool DetectorInfoEditorBase::SetTfpInfo(std::vector<UInt4> pixIds, std::vector<Double> firsts,
                                        std::vector<Double> seconds) {
    if (pixIds.size() != firsts.size() || pixIds.size() != seconds.size()) return false;
    // The ids are checked in a pass of their own, so a refused call has stored nothing.
    for (UInt4 id : pixIds) {
        if (!_EditId(id, "SetTfpInfo")) return false;
    }
    for (size_t i = 0; i < pixIds.size(); ++i) {
        // Created inside the loop, so empty lists do not leave an empty record behind.
        if (TfpInfo == nullptr) TfpInfo = new VelkarisDetectorInfoTfp();
        TfpInfo->AddTfp(pixIds[i], firsts[i], seconds[i]);
    }
    return true;
}

std::vector<Double> DetectorInfoEditorBase::PutTfpInfo(UInt4 pixId) {
    // An empty result means the id lies beyond the list. An unused id inside the list gives 0,0
    // instead.
    if (TfpInfo == nullptr || pixId >= TfpInfo->TfpList.size()) return std::vector<Double>();
    return std::vector<Double>{TfpInfo->TfpList[pixId].first, TfpInfo->TfpList[pixId].second};
}

bool DetectorInfoEditorBase::DeleteTfpInfo(UInt4 pixId, bool ignoreMissing) {
    if (TfpInfo == nullptr || pixId >= TfpInfo->TfpList.size()) return ignoreMissing;
    // Deleting means resetting to the unused mark. The list keeps its length, because removing the
    // entry would shift the ids after it.
    TfpInfo->TfpList[pixId] = std::make_pair(0.0, 0.0);
    return true;
}

bool DetectorInfoEditorBase::DeleteTfpInfo(std::vector<UInt4> pixIds, bool ignoreMissing) {
    // Works in the order given and stops at the first missing id. With 10 entries and the ids 2
    // and 900, id 2 is already reset when 900 makes the call return false.
    for (UInt4 id : pixIds) {
        if (TfpInfo != nullptr && id < TfpInfo->TfpList.size()) {
            TfpInfo->TfpList[id] = std::make_pair(0.0, 0.0);
        } else if (!ignoreMissing) {
            VelkarisError(_MessageTag + "DeleteTfpInfo >> No such pixId " + _st->UInt4ToString(id));
            return false;
        }
    }
    return true;
}

bool DetectorInfoEditorBase::SetTfpCalcParamsPsdRef(Double L2, Double theta) {
    if (TfpCalcParams == nullptr) TfpCalcParams = new VelkarisDetectorInfoTfpCalcParams();
    TfpCalcParams->Psd_ref_L2 = L2;
    TfpCalcParams->Psd_ref_Theta = theta;
    return true;
}

bool DetectorInfoEditorBase::SetPositionInfo(UInt4 detId, UInt4 numAxis, std::vector<Double> params) {
    if (!_EditId(detId, "SetPositionInfo")) return false;
    if (PosiInfo == nullptr) PosiInfo = new VelkarisDetectorInfoPosiInfo();
    PosiInfo->AddPosi(detId, numAxis, params);
    return true;
}

bool DetectorInfoEditorBase::DeletePositionInfo(UInt4 detId, bool ignoreMissing) {
    if (PosiInfo == nullptr) return ignoreMissing;
    // The record decides what a missing id means, guided by the flag; without a record the flag
    // itself is the answer.
    return PosiInfo->DelPosi(detId, ignoreMissing);
}

bool DetectorInfoEditorBase::DeletePositionInfo(std::vector<UInt4> detIds, bool ignoreMissing) {
    if (PosiInfo == nullptr) return ignoreMissing;
    // The length is taken before the first deletion, since DelPosi may shorten the list. With 5
    // entries and the ids 4 and 4, the second 4 is still measured against 5 and does not count as
    // missing.
    const size_t length = PosiInfo->position_list.size();
    for (UInt4 id : detIds) {
        if (id >= length) {
            if (ignoreMissing) continue;
            VelkarisError(_MessageTag + "DeletePositionInfo >> No such detId =" + _st->UInt4ToString(id));
            return false;
        }
        // An id already trimmed off the end by an earlier deletion stays removed.
        PosiInfo->DelPosi(id, true);
    }
    return true;
}

UInt4 DetectorInfoEditorBase::PutPositionInfoNumAxis(UInt4 detId) {
    // Without a record the answer is 0, and the two functions below give empty lists, so callers
    // need no check of their own.
    return PosiInfo == nullptr ? 0 : PosiInfo->PutPosiNumAxis(detId);
}

std::vector<Double> DetectorInfoEditorBase::PutPositionInfoParams(UInt4 detId) {
    return PosiInfo == nullptr ? std::vector<Double>() : PosiInfo->PutPosi(detId);
}

std::vector<UInt4> DetectorInfoEditorBase::PutPositionInfoDetIdList() {
    return PosiInfo == nullptr ? std::vector<UInt4>() : PosiInfo->PutDetIdList();
}

bool DetectorInfoEditorBase::SetBankInfo(UInt4 bankId, std::string name, std::string conts) {
    // The contents are not examined here; faults in the id list show up in PutDetIdInBank.
    if (!_EditId(bankId, "SetBankInfo")) return false;
    if (BankInfo == nullptr) BankInfo = new VelkarisDetectorInfoBankInfo();
    BankInfo->AddBank(bankId, name, conts);
    return true;
}

bool DetectorInfoEditorBase::DeleteBankInfo(UInt4 bankId) {
    // There is no flag for missing ids here: without a record the call returns false.
    if (BankInfo == nullptr) return false;
    return BankInfo->DelBank(bankId);
}

std::vector<std::string> DetectorInfoEditorBase::PutBankInfo(UInt4 bankId) {
    return BankInfo == nullptr ? std::vector<std::string>() : BankInfo->PutBank(bankId);
}

// -1 says that there is no instrument record, as in the functions for the typical L2 and DS.
Double DetectorInfoEditorBase::PutInstL1() { return InstInfo == nullptr ? -1.0 : InstInfo->L1; }

std::vector<Double> DetectorInfoEditorBase::PutInstSamplePosition() {
    return InstInfo == nullptr ? std::vector<Double>() : InstInfo->SamplePosition;
}

Double DetectorInfoEditorBase::PutInstTypicalL2() {
    if (InstInfo == nullptr) return -1.0;
    // A stored value has priority; 0 means not set and leads to an estimate from the positions.
    if (InstInfo->TypicalL2 != 0.0) return InstInfo->TypicalL2;
    if (PosiInfo == nullptr) return InstInfo->TypicalL2;
    for (const std::vector<Double>& p : PosiInfo->position_list) {
        if (p.empty()) continue;
        // Missing coordinates of a short parameter list count as 0.
        Double sum = 0.0;
        // Length of the first three parameters taken as a vector: 3, 4, 0 gives 5. The first
        // position that is not empty decides, and the result is not stored in the record.
        for (size_t i = 0; i < 3 && i < p.size(); ++i) sum += p[i] * p[i];
        return std::sqrt(sum);
    }
    return InstInfo->TypicalL2;
}

Double DetectorInfoEditorBase::PutInstTypicalDS() { return InstInfo == nullptr ? -1.0 : InstInfo->TypicalDS; }

std::vector<Int4> DetectorInfoEditorBase::PutBankIdList() {
    std::vector<Int4> ids;
    if (BankInfo == nullptr) return ids;
    for (size_t b = 0; b < BankInfo->bankConts.size(); ++b) {
        // The same test as in the writer, so the ids listed here are those that would be written.
        if (!BankInfo->bankConts[b].empty()) ids.push_back(static_cast<Int4>(b));
    }
    return ids;
}

std::vector<std::string> DetectorInfoEditorBase::PutBankName() {
    // The whole list, indexed by bank id and with the entries of unused ids. It does not run
    // parallel to PutBankIdList, which leaves those out.
    return BankInfo == nullptr ? std::vector<std::string>() : BankInfo->bankNameList;
}

std::vector<Int4> DetectorInfoEditorBase::PutDetIdInBank(UInt4 bankId) {
    std::vector<Int4> ids;
    if (BankInfo == nullptr || bankId >= BankInfo->bankConts.size()) return ids;
    // A range is bounded like the ids of the file, and so is the whole list,
    // so a contents string cannot ask for more entries than there can be ids.
    const size_t maxEntries = static_cast<size_t>(VELKARIS_DETECTORINFO_MAX_ID) + 1;
    // Ids come out in the order of the text and repeats are kept: "1-3,7,2" gives 1, 2, 3, 7, 2.
    for (const std::string& piece : _st->SplitString(BankInfo->bankConts[bankId], ",", true)) {
        if (piece.find('-') == std::string::npos) {
            ids.push_back(_st->StringToInt4(piece));
        } else {
            std::vector<std::string> v = _st->SplitString(piece, "-", true);
            // A dash at the front or the end leaves one part, as empty parts are dropped. The
            // whole piece is then read as a number, so a leading minus sign is kept.
            if (v.size() == 1) {
                ids.push_back(_st->StringToInt4(piece));
            } else if (v.size() >= 2) {
                // Only the first two parts count, so "1-3-9" is read as 1 to 3.
                const Int4 a = _st->StringToInt4(v[0]);
                const Int4 b = _st->StringToInt4(v[1]);
                // A reversed range such as "8-1" adds nothing and is not reported.
                if (a > b) continue;
                // The length is computed in 64 bits, so it cannot overflow, and a <= b keeps it
                // positive. The subtraction on the right cannot wrap, because the check at the end
                // of each round holds the list to maxEntries. The limit on b also keeps ++x below
                // from overflowing.
                if (b > static_cast<Int4>(VELKARIS_DETECTORINFO_MAX_ID) ||
                    static_cast<size_t>(static_cast<Int8>(b) - a + 1) > maxEntries - ids.size()) {
                    VelkarisError(_MessageTag + "PutDetIdInBank >> range out of bounds in bank " +
                                  _st->UInt4ToString(bankId) + " : " + piece);
                    // The range is dropped as a whole, not cut, and the pieces after it are still
                    // read.
                    continue;
                }
                for (Int4 x = a; x <= b; ++x) ids.push_back(x);
            }
        }
        // Ranges were measured before they were added, so single numbers are what can push the
        // list over the limit. It is cut back and the rest of the text is ignored.
        if (ids.size() > maxEntries) {
            VelkarisError(_MessageTag + "PutDetIdInBank >> too many detector ids in bank " + _st->UInt4ToString(bankId));
            ids.resize(maxEntries);
            break;
        }
    }
    return ids;
}

std::vector<Int4> DetectorInfoEditorBase::PutDetIdInBank(std::string bankName) {
    if (BankInfo == nullptr) return std::vector<Int4>();
    // The search ends at the shorter of the two lists, as both are read with the same index. If
    // two banks share a name, the one with the lower id and contents is used, and the other can be
    // reached only by its id.
    for (size_t b = 0; b < BankInfo->bankNameList.size() && b < BankInfo->bankConts.size(); ++b) {
        if (BankInfo->bankNameList[b] == bankName && !BankInfo->bankConts[b].empty())
            return PutDetIdInBank(static_cast<UInt4>(b));
    }
    // An unknown name gives an empty list without a message.
    return std::vector<Int4>();
}
