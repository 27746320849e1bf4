/*
 * Applies a mask file to a matrix, either by the mask flag in the headers of arrays and pixels or,
 * for part of an axis, by making the errors of the covered bins negative. ReadFile remembers a
 * text file by its path and parses an XML file at once; Execute then takes the matching route.
 * Both routes find arrays through a MatrixIndex built for the call, and the XML route tests ids
 * against IdRanges. UnmaskAll reverses flags and signs, and PutListOfTxtMask lists a text file
 * without touching the matrix. Python.h stands first because it has to precede the standard
 * headers.
 */
#include <Python.h>

#include "reduction/steps/VelkarisSetMask.hh"

#include "reduction/steps/VelkarisStepsTools.hh"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>

using namespace velkaris_steps;

namespace {

// Stands in for a zero error, which cannot carry the mask as a sign: -0.0 < 0 is false. After
// UnmaskAll such an error reads 1.0e-32.
const Double kMaskedZeroError = -1.0e-32;

// The largest detector id or pixel position a text mask may list, and the
// most pixel positions its listing may hold: the bound on pixel ids of the
// wiring information.
const UInt4 kMaxMaskId = 10000000u;

// Arrays by their "DETID", and spectra by their "PIXELID", each in matrix
// order: one pass over the headers instead of one search per token.
struct MatrixIndex {
    // Several arrays may carry the same id, so each id keeps a list. Arrays without the header
    // entry are not in the index.
    std::map<Int4, std::vector<UInt4> > detector;
    // Each pair is the array number and the position of the pixel in that array.
    std::map<Int4, std::vector<std::pair<UInt4, UInt4> > > pixel;

    void IndexDetectors(ElementContainerMatrix* ecm) {
        for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
            ElementContainerArray* eca = ecm->PutPointer(i);
            if (eca == NULL) continue;
            HeaderBase* h = eca->PutHeaderPointer();
            if (h->CheckKey(VELKARIS_KEY_HEAD_DETID)) detector[h->PutInt4(VELKARIS_KEY_HEAD_DETID)].push_back(i);
        }
    }
    // Kept apart from the detector pass because it visits every pixel; the XML route calls it only
    // once an entry lists pixel ids.
    void IndexPixels(ElementContainerMatrix* ecm) {
        for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
            ElementContainerArray* eca = ecm->PutPointer(i);
            if (eca == NULL) continue;
            for (UInt4 j = 0; j < eca->PutSize(); ++j) {
                ElementContainer* ec = eca->PutPointer(j);
                if (ec == NULL) continue;
                HeaderBase* h = ec->PutHeaderPointer();
                if (h->CheckKey(VELKARIS_KEY_HEAD_PIXELID))
                    pixel[h->PutInt4(VELKARIS_KEY_HEAD_PIXELID)].push_back(std::make_pair(i, j));
            }
        }
    }
    // An unknown id gives the shared empty list, so callers can loop over the result without a
    // test, and the reference outlives the call.
    const std::vector<UInt4>& Detectors(UInt4 id) const {
        static const std::vector<UInt4> none;
        std::map<Int4, std::vector<UInt4> >::const_iterator it = detector.find(static_cast<Int4>(id));
        return it == detector.end() ? none : it->second;
    }
};

// Value 1 masks and 0 unmasks; the entry itself stays in the header either way.
void MarkMasked(HeaderBase* h, Int4 value) { PutKey(h, VELKARIS_KEY_HEAD_MASKED, value); }

// The ids of a list such as "1,3-4,7:9" as sorted, merged inclusive ranges
// ("ALL" lists nothing, which means every one). Ids of a file are tested
// against its ranges, never expanded: "0-4000000000" costs what "0-1" does.
class IdRanges {
public:
    IdRanges(const std::string& conts, StringTools* st) {
        for (const std::string& piece : st->SplitString(conts, ",", true)) {
            // A colon is preferred over a hyphen as the separator; a piece with neither is a
            // single id or the word for all.
            std::string::size_type sep = piece.find(':');
            if (sep == std::string::npos) sep = piece.find('-');
            if (sep == std::string::npos) {
                if (piece == "ALL" || piece == "All") {
                    // Forgets the ranges read so far and ignores the rest of the list, because one
                    // such word covers everything.
                    _r.clear();
                    break;
                }
                const UInt4 v = st->StringToUInt4(piece);
                _r.push_back(std::make_pair(v, v));
                continue;
            }
            const UInt4 first = st->StringToUInt4(piece.substr(0, sep));
            const UInt4 last = st->StringToUInt4(piece.substr(sep + 1));
            // A range whose ends are reversed adds nothing.
            if (first <= last) _r.push_back(std::make_pair(first, last));
        }
        // Sorting lets one pass merge ranges that overlap or touch: "1,3-4,5:9" becomes 1-1 and
        // 3-9. The sum is formed in 64 bits because adding 1 to the largest 32-bit id would wrap
        // to 0.
        std::sort(_r.begin(), _r.end());
        std::vector<std::pair<UInt4, UInt4> > merged;
        for (const auto& r : _r) {
            if (!merged.empty() && static_cast<UInt8>(r.first) <= static_cast<UInt8>(merged.back().second) + 1)
                merged.back().second = std::max(merged.back().second, r.second);
            else
                merged.push_back(r);
        }
        _r.swap(merged);
    }
    // Callers read an empty list as no restriction, not as no ids.
    bool empty() const { return _r.empty(); }
    bool Has(UInt4 v) const {
        // Finds the first range that starts above v; since the ranges are disjoint, only the one
        // before it can hold v. With 1-1 and 3-9, v = 5 lands behind 3-9 and 5 <= 9 holds, while v
        // = 2 lands behind 1-1 and 2 <= 1 fails.
        auto it = std::upper_bound(_r.begin(), _r.end(), std::make_pair(v, std::numeric_limits<UInt4>::max()));
        return it != _r.begin() && v <= (it - 1)->second;
    }

private:
    std::vector<std::pair<UInt4, UInt4> > _r;
};

// ---- element kernel ----

inline Double Masked(Double e) { return e == 0.0 ? kMaskedZeroError : -std::fabs(e); }

}  // namespace

// The pointers must be null before Initialize runs, because it deletes the old parser and string
// tools.
VelkarisSetMask::VelkarisSetMask() : _Target(NULL), _parser(NULL), _st(NULL) { Initialize(); }

// The matrix is set after Initialize, which clears the target.
VelkarisSetMask::VelkarisSetMask(ElementContainerMatrix* ecm) : _Target(NULL), _parser(NULL), _st(NULL) {
    Initialize();
    _Target = ecm;
}

// The result of ReadFile is not passed on. If reading fails, Execute reports that no mask file is
// set and returns false.
VelkarisSetMask::VelkarisSetMask(ElementContainerMatrix* ecm, std::string filename) : VelkarisSetMask(ecm) {
    ReadFile(filename);
}

VelkarisSetMask::VelkarisSetMask(ElementContainerMatrix* ecm, std::string filename, std::string key)
    : VelkarisSetMask(ecm, filename) {
    // A key set here that is not empty takes precedence over the one named in an XML file.
    SetAxisKey(key);
}

// Frees the two helpers it created; the matrix belongs to the caller.
VelkarisSetMask::~VelkarisSetMask() {
    delete _parser;
    delete _st;
}

// Can be called again at any time, but drops the target, the axis key and the mask file, so these
// have to be given anew.
void VelkarisSetMask::Initialize() {
    _Target = NULL;
    delete _parser;
    _parser = new BoostXmlParser();
    _parser->SetQuiet(!VelkarisEnvGetDebugMode());
    _axisKey = "";
    delete _st;
    _st = new StringTools();
    _MessageTag = "_VelkarisSetMask >>";
    _txtMaskFile = "";
    _isXml = false;
}

void VelkarisSetMask::SetAxisKey(std::string a_key) { _axisKey = a_key; }

// ---- reading ----

Bool VelkarisSetMask::ReadFile(std::string filename) {
    // An empty name is no error and leaves an earlier mask file in force.
    if (filename.empty()) return true;
    const std::string::size_type dot = filename.rfind('.');
    if (dot == std::string::npos) return false;
    // Starts at the last dot, so "run.1.txt" yields ".txt".
    const std::string ext = filename.substr(dot, 4);
    if (ext != ".txt" && ext != ".xml") {
        VelkarisError(_MessageTag + "ReadFile fails to read " + filename);
        return false;
    }
    std::string path = filename;
    // The name is tried as it stands before the parameter directories are searched; the path that
    // worked is the one kept.
    if (!std::ifstream(path.c_str()).is_open()) {
        path = FindParamFilePath(filename, "");
        if (path.empty()) {
            VelkarisError(_MessageTag + "ReadFile >>  Failed to read " + filename);
            if (ext == ".txt") _txtMaskFile = "";
            return false;
        }
    }
    if (ext == ".txt") {
        // The text is not looked at here. It is opened anew by each Execute or listing, so later
        // changes to the file take effect and errors in it show up only then.
        _txtMaskFile = path;
        _isXml = false;
        return true;
    }
    // Should the file fail to load, Execute falls back to the text route.
    _isXml = _parser->Load(path);
    return _isXml;
}

Bool VelkarisSetMask::Execute() {
    if (_Target == NULL) {
        VelkarisError(_MessageTag + "Execute >> No data is set.");
        return false;
    }
    return _isXml ? ExecuteXmlMask() : ExecuteTxtMask();
}

Bool VelkarisSetMask::_OpenTxt(std::ifstream& in) {
    if (_txtMaskFile.empty()) {
        VelkarisError(_MessageTag + "ExecuteTxtMask > Mask file is not set");
        return false;
    }
    in.open(_txtMaskFile.c_str());
    if (!in.is_open()) {
        VelkarisError(_MessageTag + "ExecuteTxtMask > Failed to read " + _txtMaskFile);
        return false;
    }
    return true;
}

// Tokens are separated by blanks: "12" masks the whole detector 12, "12.5" the pixel at position 5
// of its array, counted from 0 and not a pixel id. Lines that start with # are skipped. Marks are
// set while reading, so those before an invalid token remain when the call returns false.
Bool VelkarisSetMask::ExecuteTxtMask() {
    std::ifstream in;
    if (!_OpenTxt(in)) return false;
    MatrixIndex index;
    index.IndexDetectors(_Target);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '#') continue;
        const std::vector<std::string> tokens = _st->SplitString(line, " ", true);
        for (const std::string& token : tokens) {
            const std::vector<std::string> parts = _st->SplitString(token, ".", true);
            if (parts.size() == 1) {
                // A detector that is not in the matrix gives an empty list and is passed over
                // silently.
                for (UInt4 a : index.Detectors(_st->StringToUInt4(parts[0]))) {
                    ElementContainerArray* eca = _Target->PutPointer(a);
                    MarkMasked(eca->PutHeaderPointer(), 1);
                    for (UInt4 j = 0; j < eca->PutSize(); ++j) {
                        ElementContainer* ec = eca->PutPointer(j);
                        if (ec != NULL) MarkMasked(ec->PutHeaderPointer(), 1);
                    }
                }
            } else if (parts.size() == 2) {
                const UInt4 p = _st->StringToUInt4(parts[1]);
                for (UInt4 a : index.Detectors(_st->StringToUInt4(parts[0]))) {
                    ElementContainerArray* eca = _Target->PutPointer(a);
                    // A position past the end of the array is ignored, as files may describe more
                    // pixels than the matrix holds.
                    if (eca->PutSize() <= p) continue;
                    ElementContainer* ec = eca->PutPointer(p);
                    if (ec != NULL) MarkMasked(ec->PutHeaderPointer(), 1);
                }
            } else {
                VelkarisError(_MessageTag + "ExecuteTxtMask > mask format (" + token + ") is invalid ");
                return false;
            }
        }
    }
    return true;
}

// Each mask entry selects spectra by pixel id or by detector and position, and may limit the mask
// to ranges of an axis. Entries are applied one after another and only add to the mask.
Bool VelkarisSetMask::ExecuteXmlMask() {
    if (!_parser->hasPath("maskInfo")) {
        VelkarisError(_MessageTag + " Mask file has no maskInfo tag.");
        return false;
    }
    if (!_parser->hasPath("maskInfo/masklist")) {
        VelkarisError(_MessageTag + " Mask file has no maskInfo/masklist tag.");
        return false;
    }
    boost::property_tree::ptree* masklist = _parser->PutNode("maskInfo/masklist", "");
    const std::vector<boost::property_tree::ptree*> entries = _parser->PutFoundChildNodes(masklist, "mask");
    MatrixIndex index;
    index.IndexDetectors(_Target);
    Bool pixelsIndexed = false;

    for (boost::property_tree::ptree* entry : entries) {
        const Bool hasAxis = _parser->hasPath(entry, "axis");
        const std::string axisText = hasAxis ? _parser->PutContent(entry, "axis", "") : std::string();
        // The first key found is kept for all later entries, and for later files too, until
        // SetAxisKey or Initialize changes it.
        if (_axisKey.empty() && hasAxis) _axisKey = _parser->PutContent(entry, "axis", "key");
        // The values are read in pairs of lower and upper limit; no values at all means the whole
        // spectrum.
        const std::vector<Double> ranges = axisText.empty() ? std::vector<Double>() : DivMultiContDouble(axisText);

        const std::string pidText = _parser->hasPath(entry, "pixelid") ? _parser->PutContent(entry, "pixelid", "") : "";
        if (!pidText.empty()) {
            const IdRanges ids(pidText, _st);
            // Pixel ids take precedence: the detector and position of such an entry are not read.
            // A list that names all ids comes out empty and goes on below with a warning.
            if (!ids.empty()) {
                // Built at the first entry that needs it and then reused by the others.
                if (!pixelsIndexed) {
                    index.IndexPixels(_Target);
                    pixelsIndexed = true;
                }
                for (const auto& pixel : index.pixel) {
                    if (!ids.Has(static_cast<UInt4>(pixel.first))) continue;
                    for (const auto& ij : pixel.second) {
                        ElementContainer* ec = _Target->PutPointer(ij.first)->PutPointer(ij.second);
                        // Flags the pixel directly, without asking whether it has the axis, which
                        // MaskRange would require.
                        if (ranges.empty()) MarkMasked(ec->PutHeaderPointer(), 1);
                        else MaskRange(ec, _axisKey, ranges);
                    }
                }
                continue;
            }
            VelkarisWarning(_MessageTag + "Execute >> MASK pid_info is empty");
        }

        const std::string detText = _parser->hasPath(entry, "detector") ? _parser->PutContent(entry, "detector", "") : "";
        const std::string pnoText = _parser->hasPath(entry, "pixelno") ? _parser->PutContent(entry, "pixelno", "") : "";
        const IdRanges dets(detText, _st);
        const IdRanges pnos(pnoText, _st);
        std::vector<UInt4> arrays;
        // No detector restriction takes every array, including those without a detector id. An
        // entry with no detector, position or range therefore covers the whole matrix.
        if (dets.empty()) {
            for (UInt4 i = 0; i < _Target->PutSize(); ++i) arrays.push_back(i);
        } else {
            for (const auto& d : index.detector)
                if (dets.Has(static_cast<UInt4>(d.first))) arrays.insert(arrays.end(), d.second.begin(), d.second.end());
        }
        for (UInt4 a : arrays) {
            ElementContainerArray* eca = _Target->PutPointer(a);
            if (eca == NULL) continue;
            if (pnos.empty()) {
                for (UInt4 j = 0; j < eca->PutSize(); ++j) {
                    ElementContainer* ec = eca->PutPointer(j);
                    if (ec != NULL) MaskRange(ec, _axisKey, ranges);
                }
                // The array itself is flagged only when all of its pixels are masked over their
                // full length.
                if (ranges.empty()) MarkMasked(eca->PutHeaderPointer(), 1);
            } else {
                // Positions are tested against the ranges while walking the array, so a list
                // reaching far beyond its end costs nothing extra.
                for (UInt4 p = 0; p < eca->PutSize(); ++p) {
                    if (!pnos.Has(p)) continue;
                    ElementContainer* ec = eca->PutPointer(p);
                    if (ec != NULL) MaskRange(ec, _axisKey, ranges);
                }
            }
        }
    }
    return true;
}

void VelkarisSetMask::MaskRange(ElementContainer* ec, std::string key, std::vector<Double> axrange) {
    if (ec == NULL) return;
    // Without a key the spectrum's own x axis is used; a spectrum that lacks the named axis is
    // left unmasked.
    if (key.empty()) key = ec->PutXKey();
    if (!ec->CheckKey(key)) return;
    if (axrange.empty()) {
        MarkMasked(ec->PutHeaderPointer(), 1);
        return;
    }
    const std::string ek = ec->PutEKey();
    const std::vector<Double>* x = Vec(ec, key);
    std::vector<Double>* e = Vec(ec, ek);
    if (e == NULL) return;
    // Equal lengths mean one axis value for each error; one value more means bin edges.
    const Bool points = x->size() == e->size();
    // An axis that fits neither point data nor bin edges has nothing to cover.
    if (!points && x->size() != e->size() + 1) return;
    // A last value without a partner opens no range.
    for (size_t r = 0; r + 1 < axrange.size(); r += 2) {
        const Double lo = axrange[r], hi = axrange[r + 1];
        for (size_t j = 0; j < e->size(); ++j) {
            // A point must lie strictly inside the range, a bin must lie wholly inside with its
            // edges allowed on the limits. For the range 1 to 3, points 0, 1, 2, 3 lose only the
            // one at 2, while edges 0, 1, 2, 3 lose the bins 1-2 and 2-3.
            const Bool covered = points ? (lo < (*x)[j] && (*x)[j] < hi) : ((*x)[j] >= lo && (*x)[j + 1] <= hi);
            // Masking a bin twice changes nothing, so ranges and entries may overlap.
            if (covered) (*e)[j] = Masked((*e)[j]);
        }
    }
    ec->ReSetUnit(ek, ec->PutUnit(ek));
}

void VelkarisSetMask::UnmaskAll() {
    if (_Target == NULL) {
        VelkarisError(_MessageTag + "UnmaskAll >> No data is set.");
        return;
    }
    for (UInt4 i = 0; i < _Target->PutSize(); ++i) {
        ElementContainerArray* eca = _Target->PutPointer(i);
        if (eca == NULL) continue;
        MarkMasked(eca->PutHeaderPointer(), 0);
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec == NULL) continue;
            MarkMasked(ec->PutHeaderPointer(), 0);
            const std::string ek = ec->PutEKey();
            std::vector<Double>* e = Vec(ec, ek);
            if (e == NULL) continue;
            // Clears every negative error, whichever step made it negative, not just those set
            // through this class.
            for (Double& v : *e) v = std::fabs(v);
            ec->ReSetUnit(ek, ec->PutUnit(ek));
        }
    }
}

// ---- listing the text form ----

Bool VelkarisSetMask::PutListOfTxtMask(std::vector<std::vector<std::vector<Double>*>*>* list) {
    // The vectors made here belong to the caller, who has to delete them. Slots that are already
    // filled are kept, so several files can be collected in one list.
    if (list == NULL) return false;
    std::ifstream in;
    if (!_OpenTxt(in)) return false;
    // The entries are read first: the lists are sized by the ids of the file,
    // so an id beyond any instrument is refused before anything is made, and
    // a refused file leaves the list as it was.
    struct Entry {
        UInt4 detector;
        UInt4 position;
        bool pixel;  // false: the whole detector
    };
    std::vector<Entry> entries;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '#') continue;
        const std::vector<std::string> tokens = _st->SplitString(line, " ", true);
        if (tokens.size() == 1) {
            entries.push_back(Entry{_st->StringToUInt4(tokens[0]), 0, false});
            continue;
        }
        if (tokens.size() < 2) continue;
        for (const std::string& token : tokens) {
            const std::vector<std::string> parts = _st->SplitString(token, ".", true);
            if (parts.size() != 2) continue;
            entries.push_back(Entry{_st->StringToUInt4(parts[0]), _st->StringToUInt4(parts[1]), true});
        }
    }
    // An instrument has at most kMaxMaskId pixels: more listed slots than
    // that (ids or positions beyond it) name no instrument.
    std::map<UInt4, size_t> slots;
    // Counts new slots over all detectors, so that many detectors with moderate positions are
    // bounded as well as a single huge one.
    size_t total = 0;
    for (const Entry& e : entries) {
        if (e.detector > kMaxMaskId || (e.pixel && e.position > kMaxMaskId)) {
            VelkarisError(_MessageTag + "PutListOfTxtMask > id beyond " + std::to_string(kMaxMaskId) + " in " +
                          _txtMaskFile);
            return false;
        }
        if (!e.pixel) continue;
        auto it = slots.find(e.detector);
        if (it == slots.end()) {
            // Begins with the size the caller's list already has, since only growth needs memory.
            const bool listed = e.detector < list->size() && (*list)[e.detector] != NULL;
            it = slots.emplace(e.detector, listed ? (*list)[e.detector]->size() : 0).first;
        }
        size_t& s = it->second;
        if (static_cast<size_t>(e.position) + 1 > s) {
            // Counts just the part beyond the highest position so far. Positions 5, 2 and 9 of a
            // new detector bring the total to 6, 6 and 10.
            total += static_cast<size_t>(e.position) + 1 - s;
            s = static_cast<size_t>(e.position) + 1;
        }
        if (total > kMaxMaskId) {
            VelkarisError(_MessageTag + "PutListOfTxtMask > more than " + std::to_string(kMaxMaskId) +
                          " pixel positions listed in " + _txtMaskFile);
            return false;
        }
    }
    // Makes the slot of a detector on demand. Slots skipped on the way stay null, which tells an
    // unlisted detector from one listed without pixels.
    auto detector = [list](UInt4 d) {
        if (list->size() < static_cast<size_t>(d) + 1) list->resize(static_cast<size_t>(d) + 1, NULL);
        if ((*list)[d] == NULL) (*list)[d] = new std::vector<std::vector<Double>*>();
        return (*list)[d];
    };
    for (const Entry& e : entries) {
        std::vector<std::vector<Double>*>* pixels = detector(e.detector);
        if (!e.pixel) continue;
        const UInt4 p = e.position;
        if (pixels->size() < static_cast<size_t>(p) + 1) pixels->resize(static_cast<size_t>(p) + 1, NULL);
        // The vector stays empty: its presence alone says that the position is listed.
        if ((*pixels)[p] == NULL) (*pixels)[p] = new std::vector<Double>();
    }
    return true;
}

// Returns a new reference to nested Python lists: None for what is not listed, an inner list per
// detector and an empty list per listed pixel. If the file is refused the result is None. The
// caller must hold the interpreter lock.
PyObject* VelkarisSetMask::PutListOfTxtMask() {
    std::vector<std::vector<std::vector<Double>*>*> list;
    const Bool ok = PutListOfTxtMask(&list);
    PyObject* out = NULL;
    if (ok) {
        out = PyList_New(static_cast<Py_ssize_t>(list.size()));
        for (size_t d = 0; d < list.size(); ++d) {
            PyObject* item = Py_None;
            if (list[d] != NULL) {
                item = PyList_New(static_cast<Py_ssize_t>(list[d]->size()));
                for (size_t p = 0; p < list[d]->size(); ++p) {
                    PyObject* px = (*list[d])[p] != NULL ? PyList_New(0) : (Py_INCREF(Py_None), Py_None);
                    PyList_SET_ITEM(item, static_cast<Py_ssize_t>(p), px);
                }
            } else {
                // PyList_SET_ITEM takes over a reference, so each None placed in a list needs one
                // of its own.
                Py_INCREF(Py_None);
            }
            PyList_SET_ITEM(out, static_cast<Py_ssize_t>(d), item);
        }
    } else {
        Py_INCREF(Py_None);
        out = Py_None;
    }
    // Runs after a refusal as well. The outer vector is local, while the inner ones were made with
    // new and are released here; deleting a null position does nothing.
    for (size_t d = 0; d < list.size(); ++d) {
        if (list[d] == NULL) continue;
        for (size_t p = 0; p < list[d]->size(); ++p) delete (*list[d])[p];
        delete list[d];
    }
    return out;
}
