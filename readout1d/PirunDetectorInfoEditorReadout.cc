/*
 * Loads a detector-information XML file and, when asked to act as a reader, turns its efficiency
 * section into efficiencyParam, a table of factors indexed by pixel id. Read has to come first,
 * since the import works on the document that Read leaves in the parser. _Status carries the
 * outcome from step to step, so a caller constructs the object and then tests it, as
 * EfficiencyCorrectionVosker does. Write goes the other way, from the records to a file.
 */
#include "readout1d/PirunDetectorInfoEditorReadout.hh"

#include <boost/property_tree/ptree.hpp>

#include <cerrno>
#include <cstdlib>
#include <map>

namespace {

using boost::property_tree::ptree;

// The result points into the tree, so it is valid only while that element lives; nullptr means the
// attribute is absent.
const std::string* AttrOf(const ptree& el, const std::string& key) {
    ptree::const_assoc_iterator a = el.find("<xmlattr>");
    if (a == el.not_found()) return nullptr;
    for (const auto& kv : a->second)
        if (kv.first == key) return &kv.second.data();
    return nullptr;
}

// Unsigned decimal text (blanks around allowed); false for anything else.
bool UnsignedOf(const std::string& text, unsigned long long* v) {
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    // strtoull accepts a sign and would turn "-1" into a huge positive number, so the first
    // character has to be a digit. This also refuses empty text.
    if (*p < '0' || *p > '9') return false;
    char* end = nullptr;
    // Overflow is recognised by errno, which strtoull never resets; an older error left in it
    // would refuse a good number.
    errno = 0;
    *v = std::strtoull(p, &end, 10);
    if (errno != 0) return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
    return *end == '\0';
}

}  // namespace

PirunDetectorInfoEditorReadout::PirunDetectorInfoEditorReadout() : DetectorInfoEditorBase() { Initialize(); }

PirunDetectorInfoEditorReadout::PirunDetectorInfoEditorReadout(std::string path, bool isReader)
    : DetectorInfoEditorBase() {
    Initialize();
    if (!Read(path)) {
        VelkarisMessage(_MessageTag + "constructor Base:Read fails");
        _Status = false;
        return;
    }
    // Replaces the status from Read, so a file that loads well but has no efficiency entries still
    // ends with _Status false.
    if (isReader) _Status = SetInfoAsReader();
}

PirunDetectorInfoEditorReadout::~PirunDetectorInfoEditorReadout() {
    DetectorInfoEditorBase::Clear(0);
    DetectorInfoEditorBase::ClearReader(0);
}

void PirunDetectorInfoEditorReadout::Initialize() { _MessageTag = "PirunDetectorInfoEditorReadout::"; }

bool PirunDetectorInfoEditorReadout::Read(std::string path) {
    // Cleared first so that a failed Load leaves it false; after each import step below, _Status
    // is what decides whether to go on.
    _Status = false;
    _detectorFilePath = "";
    _parser->Clear("", true);
    if (!_parser->Load(KEY_READ_XML, path)) {
        VelkarisError(_MessageTag + "::Read >> failed to open file = " + path);
    } else {
        InstCode = _parser->PutContent(KEY_READ_XML, TAG.DINFO, TAG.DINFO_AT_INST);
        Version = _parser->PutContent(KEY_READ_XML, TAG.DINFO, TAG.DINFO_AT_VER);
        Update = _parser->PutContent(KEY_READ_XML, TAG.DINFO, TAG.DINFO_AT_DATE);
        ImportTfpInfo();
        if (!_Status) {
            VelkarisError(_MessageTag + "::Read >> failed to import TfpInfo ");
        } else {
            ImportInstInfo();
            if (!_Status) VelkarisError(_MessageTag + "::Read >> failed to import InstInfo ");
        }
    }
    _isRead = _Status;
    _detectorFilePath = path;
    return _Status;
}

bool PirunDetectorInfoEditorReadout::SetInfoAsReader() {
    DetectorInfoEditorBase::ClearReader(0);
    if (!DetectorInfoEditorBase::SetInfoAsReader()) {
        VelkarisMessage(_MessageTag + "SetInfoAsReader : fails to do Base::SetInfoAsReader ");
        return false;
    }
    return ImportEfficiency();
}

bool PirunDetectorInfoEditorReadout::ImportEfficiency() {
    efficiencyParam.clear();
    const std::string section = TAG.DINFO + "/efficiency";
    ptree* node = _parser->hasPath(KEY_READ_XML, section) ? _parser->PutNode(KEY_READ_XML, section, "") : nullptr;
    // The first "param" carrying each ordinal, as a look-up by attribute
    // finds it; one walk instead of a search per entry.
    std::map<std::string, const ptree*> byOrdinal;
    size_t n = 0;
    if (node != nullptr) {
        for (const auto& ch : *node) {
            if (ch.first != "param") continue;
            ++n;
            const std::string* i = AttrOf(ch.second, "i");
            if (i != nullptr) byOrdinal.emplace(*i, &ch.second);
        }
    }
    VelkarisMessage(_MessageTag + "Num of efficiency: " + std::to_string(n));
    if (n == 0) return false;
    // A factor of 1.0 leaves a spectrum unchanged. The count is only a starting size: with three
    // entries for pixels 0, 2 and 5 the table grows from 3 to 6, and pixels 1, 3 and 4 keep 1.0.
    efficiencyParam.assign(n, 1.0);
    for (size_t i = 0; i < n; ++i) {
        // Ordinals are matched as text from "0" to n-1, so an entry with i "01", or with an
        // ordinal of n or more, is counted but not applied.
        std::map<std::string, const ptree*>::const_iterator it = byOrdinal.find(std::to_string(i));
        if (it == byOrdinal.end()) continue;
        const std::string* pixText = AttrOf(*it->second, "pixId");
        unsigned long long pixel = 0;
        // Tested before the resize below, so a stray huge id cannot make the table grow without
        // limit.
        if (pixText == nullptr || !UnsignedOf(*pixText, &pixel) || pixel > MAX_EFFICIENCY_PIXEL_ID) {
            VelkarisMessage(_MessageTag + "ImportEfficiency >> pixId of param i=" + std::to_string(i) +
                            " is not a pixel id up to " + std::to_string(MAX_EFFICIENCY_PIXEL_ID) + ": skipped");
            continue;
        }
        if (pixel >= efficiencyParam.size()) efficiencyParam.resize(static_cast<size_t>(pixel) + 1, 1.0);
        // If two ordinals name the same pixel, the higher one wins because it is stored last. The
        // factor is not judged here; EfficiencyCorrectionVosker masks pixels whose factor is 0,
        // negative or not finite.
        efficiencyParam[static_cast<size_t>(pixel)] = _st->StringToDouble(it->second->data());
    }
    return true;
}

bool PirunDetectorInfoEditorReadout::_makeOutputXmlReadout() {
    const bool ok = DetectorInfoEditorBase::_makeOutputXml();
    if (!ok) VelkarisMessage(_MessageTag + "_makeOutputXmlReadout >> _makeOutputXml fails");
    return ok;
}

// A failed build returns before _WriteRecords, so that step can rely on a finished document.
bool PirunDetectorInfoEditorReadout::Write(std::string path) {
    if (!_makeOutputXmlReadout()) {
        VelkarisMessage("Write : false to make output XML from given information. ");
        return false;
    }
    // The file of the document just built, made from the records.
    return _WriteRecords(path);
}
