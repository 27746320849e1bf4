/*
 * Loads a case-information document and turns its time-slicing section into a table of
 * heap-allocated windows indexed by case number. ReadFile supplies the parser that ImportCaseInfo
 * works on, and the windows come from listed case ids, a reserved count or a start, end and step.
 * SetTimeSlicing then edits the table or creates one. An import with a loaded document drops the
 * old table first, so a failed one leaves no stale windows.
 */
#include "reduction/cases/CaseInfoReaderBase.hh"

#include "reduction/cases/VelkarisCaseLimits.hh"

#include <algorithm>
#include <cmath>

// The pointers must be NULL before Initialize runs, since it deletes whatever they hold.
CaseInfoReaderBase::CaseInfoReaderBase() : _parser(NULL), stools(NULL), _TimeSlicing(NULL) { Initialize(); }

// Initialize has to come first: it sets up the message tag that ReadFile uses, and it would delete
// a parser loaded earlier. The outcome of the read is kept in _Status.
CaseInfoReaderBase::CaseInfoReaderBase(std::string filename) : _parser(NULL), stools(NULL), _TimeSlicing(NULL) {
    Initialize();
    ReadFile(filename);
}

CaseInfoReaderBase::~CaseInfoReaderBase() {
    _DeleteTimeSlicing();
    delete _parser;
    delete stools;
}

// Returns the reader to its unloaded state, so a document has to be read again before the next
// import. It can be called repeatedly.
void CaseInfoReaderBase::Initialize() {
    _Status = false;
    delete _parser;
    _parser = NULL;
    _DeleteTimeSlicing();
    _MessageTag = "CaseInfoReaderBase > ";
    delete stools;
    stools = new StringTools();
}

// Entries may be null, which delete accepts. Resetting the pointer lets later calls return at
// once.
void CaseInfoReaderBase::_DeleteTimeSlicing() {
    if (_TimeSlicing == NULL) return;
    for (size_t i = 0; i < _TimeSlicing->size(); ++i) delete (*_TimeSlicing)[i];
    delete _TimeSlicing;
    _TimeSlicing = NULL;
}

// Drops the windows only; the loaded document and the status stay.
void CaseInfoReaderBase::Clear() { _DeleteTimeSlicing(); }

// The new parser is kept even when the root is wrong, so a non-null _parser does not prove a valid
// document. _Status does tell.
bool CaseInfoReaderBase::ReadFile(std::string filename) {
    delete _parser;
    _parser = new BoostXmlParser("CaseInfo", filename);
    _parser->SetQuiet(!VelkarisEnvGetDebugMode());
    VelkarisMessage(_MessageTag + "Read :" + filename);
    const bool ok = _parser->hasPath("CaseInfo", "caseInfo");
    if (!ok) VelkarisError(_MessageTag + "Invalid file");
    _Status = ok;
    return ok;
}

bool CaseInfoReaderBase::ImportCaseInfo(std::string filename) {
    if (_parser == NULL) {
        if (filename.empty()) return false;
        if (!ReadFile(filename)) return false;
    }
    _DeleteTimeSlicing();
    const std::string key = "CaseInfo";
    const std::string ts = "caseInfo/timeSlicing";
    if (!_parser->hasPath(key, ts)) return false;

    const std::string type = _parser->PutContent(key, ts, "type");
    if (type.empty() || type == "1") {
        std::vector<std::string> ids = _parser->PutAttValList(key, ts + "/time", "caseId");
        if (ids.empty()) {
            const std::string reserved = _parser->PutContent(key, ts, "reserved");
            if (reserved.empty()) return false;
            const UInt4 n = stools->StringToUInt4(reserved);
            if (n > VELKARIS_MAX_CASE_ID) {
                VelkarisError(_MessageTag + "ImportCaseInfo TimeSlicing reserved=" + reserved + " is too large.");
                return false;
            }
            // reserved=3 makes entries 0 to 3, each a window of (0, 0) that can be given its
            // limits afterwards.
            _TimeSlicing = new std::vector<std::pair<Double, Double>*>(static_cast<size_t>(n) + 1, NULL);
            for (size_t i = 0; i <= n; ++i) (*_TimeSlicing)[i] = new std::pair<Double, Double>(0.0, 0.0);
            return true;
        }
        std::vector<UInt4> caseIds;
        for (size_t i = 0; i < ids.size(); ++i) {
            const UInt4 id = stools->StringToUInt4(ids[i]);
            // The table is as long as the largest id, so one huge number would decide its size.
            // Such an id is skipped and the others are still read.
            if (id > VELKARIS_MAX_CASE_ID) {
                VelkarisError(_MessageTag + "ImportCaseInfo TimeSlicing caseId=" + ids[i] + " is too large.");
                continue;
            }
            caseIds.push_back(id);
        }
        // Sorting puts the largest id last, which sets the length: ids 5 and 2 give six slots,
        // with 0, 1, 3 and 4 left null.
        std::sort(caseIds.begin(), caseIds.end());
        const size_t slots = caseIds.empty() ? 0 : static_cast<size_t>(caseIds.back()) + 1;
        _TimeSlicing = new std::vector<std::pair<Double, Double>*>(slots, NULL);
        for (size_t i = 0; i < caseIds.size(); ++i) {
            const std::string text =
                _parser->PutContent(key, ts + "/time,caseId=" + stools->UInt4ToString(caseIds[i]), "");
            std::vector<std::string> items = stools->SplitString(text, ",", true);
            if (items.size() < 2) continue;
            std::pair<Double, Double>*& slot = (*_TimeSlicing)[caseIds[i]];
            // An id listed twice reaches the same slot again, so the earlier window is freed
            // before it is replaced.
            delete slot;
            slot = new std::pair<Double, Double>(stools->StringToDouble(items[0]), stools->StringToDouble(items[1]));
        }
        return true;
    }
    if (type == "2") {
        std::vector<std::string> items = stools->SplitString(_parser->PutContent(key, ts + "/time", ""), ",", true);
        if (items.size() < 3) return true;
        const Double start = stools->StringToDouble(items[0]);
        const Double end = stools->StringToDouble(items[1]);
        const Double step = stools->StringToDouble(items[2]);
        _TimeSlicing = new std::vector<std::pair<Double, Double>*>();
        // Written as a negation so that NaN limits end here too, leaving a table without windows.
        if (!(start <= end)) return true;
        // A step that never reaches the end, or too many windows, is refused
        // before anything is made.
        UInt4 n = 0;
        if (!VelkarisCountOfSlices(start, end, step, &n) || n + 1 > VELKARIS_MAX_CASE_ID) {
            VelkarisError("CaseInfoReaderBase::ImportCaseInfo TimeSlicing/time step is invalid.");
            _DeleteTimeSlicing();
            return false;
        }
        // Fills index 0, so the first window belongs to case 1.
        _TimeSlicing->push_back(NULL);
        Double t = start;
        UInt4 k = 0;
        // A window is made for each start up to and including the end: 0, 10 and step 5 give
        // (0,5), (5,10) and (10,15). The bound on k stops the loop even if rounding keeps t below
        // the end.
        do {
            ++k;
            _TimeSlicing->push_back(new std::pair<Double, Double>(t, t + step));
            t = t + step;
        } while (t <= end && k <= n + 1);
        return true;
    }
    VelkarisError("CaseInfoReaderBase::ImportCaseInfo TimeSlicing/time type is invalid.");
    return false;
}

// Five values give two windows, as an unpaired last value is dropped. The table grows when needed
// but never shrinks, so windows of cases beyond the list stay.
void CaseInfoReaderBase::SetTimeSlicing(std::vector<Double> tmp) {
    const size_t n = tmp.size() / 2;
    if (n > VELKARIS_MAX_CASE_ID) {
        VelkarisError(_MessageTag + "SetTimeSlicing > too many windows.");
        return;
    }
    if (_TimeSlicing == NULL) _TimeSlicing = new std::vector<std::pair<Double, Double>*>(n + 1, NULL);
    else if (_TimeSlicing->size() <= n) _TimeSlicing->resize(n + 1, NULL);
    for (size_t k = 1; k <= n; ++k) {
        const Double lo = tmp[2 * k - 2], hi = tmp[2 * k - 1];
        // A reference to the table's own pointer, so deleting and replacing through it changes the
        // table itself.
        std::pair<Double, Double>*& slot = (*_TimeSlicing)[k];
        // One negative limit alone does not remove a window; the pair is stored as given.
        if (lo < 0.0 && hi < 0.0) {
            delete slot;
            slot = NULL;
        } else if (slot == NULL) {
            slot = new std::pair<Double, Double>(lo, hi);
        } else {
            *slot = std::make_pair(lo, hi);
        }
    }
}
