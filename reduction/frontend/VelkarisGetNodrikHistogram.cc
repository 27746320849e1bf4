/*
 * Fills histogram matrices from event data, either in two stages or in one call.
 * LoadEventDataFiles turns the choices held by the base class into a loaded converter, from which
 * SetElementContainerMatrix can then take one case after another; the longer
 * SetElementContainerMatrix takes runs and description files directly and does both at once. Two
 * converter kinds, plain and pulse-height, are held side by side, and shared templates drive
 * whichever is chosen. Both routes end in _Finish, which masks the filled matrix and then computes
 * its angles.
 */
#include "reduction/frontend/VelkarisGetNodrikHistogram.hh"

#include "reduction/environment/VelkarisLogger.hh"
#include "reduction/steps/VelkarisReductionCommon.hh"

template class VelkarisGetHistogramTemplate<VelkarisWiringInfoEditorNodrik, VelkarisDetectorInfoEditorNodrik>;

namespace {

// The converter's cases decoder refused nothing that was asked of it: the
// case information was read, and (when cases or slices are wanted) a case
// table was made.
template <class Conv>
bool CaseInfoRead(Conv* c) {
    // Meaningful only after LoadParamFiles, which is where the case file is handed over.
    return c->PutCaseDecoder()->PutFilter()->isCaseInfoReady;
}

// Asked after LoadKwistelEventFile, whose own result is not looked at: a NULL table is the sign
// that no cases came out of the run.
template <class Conv>
bool CaseTableMade(Conv* c) {
    return c->PutCaseDecoder()->PutCaseTable() != NULL;
}

// The plain converter keeps its thread count with 0; the pulse-height
// converter needs its own allocation to make the spectra.
void Allocate(VelkarisEventDataConverterNodrik* c) { c->SetHistAllocation(0); }
void Allocate(VelkarisEventDataConverterNodrikWithPH* c) { c->SetHistAllocation(); }

// The pulse-height road applies no TOF origin shift.
bool ShiftOrigin(VelkarisEventDataConverterNodrik* c, UInt4 id, const std::vector<Double>& params) {
    // Unset (0xFFFFFFFF) and the table pattern (0) leave the converter untouched and count as
    // success. Other patterns go to the converter, with the pattern's own defaults left to it when
    // no parameters were given.
    if (id == 0xFFFFFFFFu || id == 0) return true;
    return params.empty() ? c->SetTofOriginShift(id) : c->SetTofOriginShift(id, params);
}
bool ShiftOrigin(VelkarisEventDataConverterNodrikWithPH*, UInt4, const std::vector<Double>&) { return true; }

}  // namespace

// Both pointers must be NULL before Initialize runs, because it releases them first.
VelkarisGetNodrikHistogram::VelkarisGetNodrikHistogram() : _Converter(NULL), _ConverterWithPH(NULL) { Initialize(); }

VelkarisGetNodrikHistogram::~VelkarisGetNodrikHistogram() {
    _Release(false);
    _Release(true);
}

// Resets only what this class adds: the converters and two flags. Run, range and file choices in
// the base are left as they are.
void VelkarisGetNodrikHistogram::Initialize() {
    _MessageTag = "VelkarisGetNodrikHistogram >> ";
    _Release(false);
    _Release(true);
    _isPulseIdCheck = true;
    _isAddTofBin = false;
}

void VelkarisGetNodrikHistogram::_Release(bool withPH) {
    // Deleted as their own types.
    if (withPH)
        VelkarisDeleteOwned(_ConverterWithPH);
    else
        VelkarisDeleteOwned(_Converter);
}

// Seconds win over dates. -1.0 in both times means unset, so a range of 0 to 600 takes the first
// branch even if dates are also present, and a start of 100 with the end still -1.0 passes both
// values on as they stand. With neither kind set, nothing is applied and the result is true.
template <class Conv>
bool VelkarisGetNodrikHistogram::_ApplyTimeRange(Conv* c) {
    bool ok = true;
    if (_StartTime != -1.0 || _EndTime != -1.0)
        ok = c->PutCaseDecoder()->PutT0TreatTools()->SetRangeOfSingleTimeSlicing(_StartTime, _EndTime);
    else if (!_StartDate.empty() || !_EndDate.empty())
        ok = c->SetRangeOfSingleTimeSlicing(_StartDate, _EndDate);
    if (!ok) VelkarisError(_MessageTag + "SetElementContainerMatrix >> TimeRange is invalid ");
    return ok;
}

// Prepares a new converter in a fixed sequence: range or slices, description files, case table,
// allocation, background list, and finally the events of the whole run list. Needs at least two
// entries in files and a non-empty _RunNoList, both checked by LoadEventDataFiles.
template <class Conv>
bool VelkarisGetNodrikHistogram::_Load(Conv* c, const std::vector<std::string>& files, const std::string& dataPath,
                                       const std::string& t0dataPath) {
    // A time range, slicing file or case file that was asked for but cannot
    // be set up fails the load: the run is never converted as if nothing had
    // been asked.
    const bool noRange = _StartTime == -1.0 && _EndTime == -1.0 && _StartDate.empty() && _EndDate.empty();
    // Slices are handed over only when no range is set; a range in seconds or dates takes
    // precedence.
    if (noRange && !_TimeSliceList.empty())
        c->SetTimeSlicing(_TimeSliceList);
    else if (!_ApplyTimeRange(c))
        return false;
    if (!c->LoadParamFiles(files[0], files[1], _CaseInfoFile)) return false;
    if (!_CaseInfoFile.empty() && !CaseInfoRead(c)) {
        VelkarisError(_MessageTag + "LoadEventDataFiles >> case information cannot be read: " + _CaseInfoFile);
        return false;
    }
    if (!_CaseInfoFile.empty() || !_TimeSliceList.empty()) {
        if (!_CaseInfoFile.empty()) c->SetFlagOfPulseIdCheck(_isPulseIdCheck);
        // Only the first run is passed here, while the later load takes them all: for
        // 1234,1236-1238 the case table comes from 1234.
        c->LoadKwistelEventFile(_RunNoList[0], dataPath, t0dataPath);
        if (!CaseTableMade(c)) {
            VelkarisError(_MessageTag + "LoadEventDataFiles >> no case table could be made for run " +
                          _StringTools->UInt4ToString(_RunNoList[0]));
            return false;
        }
    }
    Allocate(c);
    // A background list asked for and not read would leave the counts
    // uncorrected without a word.
    if (_isReadTimeDependBackGround && !c->ReadTimeDependBackGroundListFromFile(_TimeDependBackGroundFile)) {
        VelkarisError(_MessageTag + "LoadEventDataFiles >> cannot read the background list " +
                      _TimeDependBackGroundFile);
        return false;
    }
    // Zero means success here, unlike the bool results above.
    if (c->LoadEventDataFiles(_RunNoList, dataPath, t0dataPath) != 0) {
        VelkarisError(_MessageTag + "LoadEventDataFiles >> Failed to load eventdata files ");
        return false;
    }
    return true;
}

bool VelkarisGetNodrikHistogram::LoadEventDataFiles(std::string dataPath, std::string t0dataPath) {
    const std::vector<std::string> files = MakeTempInfoFiles();
    if (files.empty() || files[0].empty()) {
        VelkarisError(_MessageTag + "LoadEventDataFiles >> Not found file = " + (files.empty() ? "" : files[0]));
        return false;
    }
    if (files.size() < 2 || files[1].empty()) {
        VelkarisError(_MessageTag + "LoadEventDataFiles >> Not found file = " + (files.size() < 2 ? "" : files[1]));
        return false;
    }
    if (_RunNoList.empty()) {
        VelkarisError(_MessageTag + "LoadEventDataFiles >> SetRunNo must be done first");
        return false;
    }
    // Read after MakeTempInfoFiles and held in a local, so creation, loading and release all act
    // on the same converter kind.
    const bool withPH = _isPulseHeight;
    // Each load starts from a new converter, so nothing carries over from an earlier one. The
    // other kind, if present, is left alone.
    _Release(withPH);
    if (withPH)
        _ConverterWithPH = new VelkarisEventDataConverterNodrikWithPH();
    else
        _Converter = new VelkarisEventDataConverterNodrik();

    const bool ok = withPH ? _Load(_ConverterWithPH, files, dataPath, t0dataPath)
                           : _Load(_Converter, files, dataPath, t0dataPath);
    // A failed load leaves no half-prepared converter behind for later calls.
    if (!ok) _Release(withPH);
    return ok;
}

// Takes one case from the converter made by LoadEventDataFiles. The converter is picked by the
// current _isPulseHeight, so that flag must still be what it was at loading.
bool VelkarisGetNodrikHistogram::SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId) {
    const bool withPH = _isPulseHeight;
    // The two pointers have unrelated types as far as the conditional operator goes; the casts
    // give them a common one.
    if ((withPH ? static_cast<void*>(_ConverterWithPH) : static_cast<void*>(_Converter)) == NULL) {
        VelkarisError(_MessageTag + "SetElementContainerMatrix( ecm, caseId ) >> LoadEventDataFiles is required.");
        return false;
    }
    if (ecm == NULL) {
        VelkarisError(_MessageTag + "SetElementContainerMatrix >> no matrix given");
        return false;
    }
    const Int4 r = withPH ? _ConverterWithPH->SetElementContainerMatrix(ecm, caseId)
                          : _Converter->SetElementContainerMatrix(ecm, caseId);
    if (_isAddTofBin) {
        if (withPH)
            _ConverterWithPH->SetHistBin(ecm, VELKARIS_KEY_TOF);
        else
            _Converter->SetHistBin(ecm, VELKARIS_KEY_TOF);
    }
    if (r != 0) return false;
    // _TimeDependBackGroundFile serves two directions: with the read flag set it is the input used
    // while loading, otherwise a non-empty name is the output written after a successful
    // conversion.
    if (!_isReadTimeDependBackGround && !_TimeDependBackGroundFile.empty()) {
        if (withPH)
            _ConverterWithPH->SaveTimeDependBackGroundListToFile(_TimeDependBackGroundFile, 1);
        else
            _Converter->SaveTimeDependBackGroundListToFile(_TimeDependBackGroundFile, 1);
    }
    return _Finish(ecm);
}

// A mask failure returns false with the matrix already filled, so the caller should not use its
// contents as a finished result.
bool VelkarisGetNodrikHistogram::_Finish(ElementContainerMatrix* ecm) {
    if (!_SetMask(ecm)) return false;
    VelkarisReductionCommon common(ecm);
    common.CalcPhi(0.0, 0.0, 0.0);
    return true;
}

// Result 0 is success, 1 means the description files did not load, and -1 a refused shift or time
// range; other values come from the converter. The caller keeps the converter on 1 and drops it on
// other non-zero values.
template <class Conv>
Int4 VelkarisGetNodrikHistogram::_OneCall(Conv* c, ElementContainerMatrix* ecm, const std::vector<UInt4>& runNos,
                                          const std::string& wfile, const std::string& dfile,
                                          const std::string& dataPath, const std::string& t0dataPath) {
    // The empty third argument means no case information: this route makes a single histogram set.
    if (!c->LoadParamFiles(wfile, dfile, "")) return 1;
    if (!ShiftOrigin(c, _TofShiftPtnId, _TofShiftParams)) {
        VelkarisError(_MessageTag + "SetElementContainerMatrix >> TOF origin shift " +
                      _StringTools->UInt4ToString(_TofShiftPtnId) + " is refused");
        return -1;
    }
    Allocate(c);
    if (!_ApplyTimeRange(c)) return -1;
    if (_isReadTimeDependBackGround) c->ReadTimeDependBackGroundListFromFile(_TimeDependBackGroundFile);
    const Int4 r = c->SetElementContainerMatrix(ecm, runNos, dataPath, t0dataPath, 1);
    if (r != 0) return r;
    if (_isAddTofBin) c->SetHistBin(ecm, VELKARIS_KEY_TOF);
    if (!_isReadTimeDependBackGround && !_TimeDependBackGroundFile.empty())
        c->SaveTimeDependBackGroundListToFile(_TimeDependBackGroundFile, 1);
    return 0;
}

// Uses the runs, files and withPH given here instead of _RunNoList and _isPulseHeight, but still
// follows the stored time range, TOF shift, background and mask choices.
bool VelkarisGetNodrikHistogram::SetElementContainerMatrix(ElementContainerMatrix* ecm, std::vector<UInt4> runNos,
                                                           std::string wfile, std::string dfile, bool withPH,
                                                           std::string dataPath, std::string t0dataPath) {
    if (ecm == NULL) {
        VelkarisError(_MessageTag + "SetElementContainerMatrix >> no matrix given");
        return false;
    }
    // Checked before a converter is made, so a run such as 1000000 costs nothing and leaves
    // existing converters untouched.
    if (!_RunsHaveSixDigits(runNos, _MessageTag + "SetElementContainerMatrix >> ")) return false;
    if (withPH) {
        // An existing converter is reused, including one left by LoadEventDataFiles.
        if (_ConverterWithPH == NULL) _ConverterWithPH = new VelkarisEventDataConverterNodrikWithPH();
    } else if (_Converter == NULL) {
        _Converter = new VelkarisEventDataConverterNodrik();
    }
    const Int4 r = withPH ? _OneCall(_ConverterWithPH, ecm, runNos, wfile, dfile, dataPath, t0dataPath)
                          : _OneCall(_Converter, ecm, runNos, wfile, dfile, dataPath, t0dataPath);
    // A converter that did not load its description files stays for the next call.
    if (r == 1) return false;
    if (r != 0) {
        _Release(withPH);
        return false;
    }
    return _Finish(ecm);
}

// Looks at the converter kind matching the current _isPulseHeight. Without one the list is empty
// and an error is logged.
std::vector<UInt4> VelkarisGetNodrikHistogram::PutListOfCases() {
    if (_isPulseHeight ? _ConverterWithPH == NULL : _Converter == NULL) {
        VelkarisError(_MessageTag + "SetElementContainerMatrix( ecm, caseId ) >> LoadEventDataFiles is required.");
        return std::vector<UInt4>();
    }
    return _isPulseHeight ? _ConverterWithPH->PutListOfCases() : _Converter->PutListOfCases();
}
