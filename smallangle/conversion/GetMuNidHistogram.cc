/*
 * Drives a MuNid converter from the settings of its base class, such as run list, time range,
 * slices, case file and background list, to a masked matrix with pixel angles. The two-step road
 * builds a fresh converter for each load and keeps it, so that several cases can be taken from the
 * same events. The one-call road reuses a converter if there is one and does loading and filling
 * together. Both set the time range before any events are read, and both end in the same mask and
 * angle step. Most failures after the setup release the converter, so that later calls do not work
 * on half-loaded data.
 */
#include "smallangle/conversion/GetMuNidHistogram.hh"

#include "reduction/environment/VelkarisLogger.hh"
#include "reduction/steps/VelkarisReductionCommon.hh"

// Supplies the code for the instantiation that the header declares extern; without it, users of
// the header would not link.
template class VelkarisGetHistogramTemplate<SASWiringInfoEditorMuNid, SASDetectorInfoEditorMuNid>;

GetMuNidHistogram::GetMuNidHistogram()
    : VelkarisGetHistogramTemplate<SASWiringInfoEditorMuNid, SASDetectorInfoEditorMuNid>(),
      _MessageTag("GetMuNidHistogram >> "),
      _Status(false),
      _Converter(NULL),
      _isPulseIdCheck(true),
      _isAddTofBin(false) {}

GetMuNidHistogram::~GetMuNidHistogram() { _Release(); }

// Setting the pointer to NULL makes a second call harmless and lets the other methods see that
// nothing is loaded. Any pointer lent out by PutEventDataConverterMuNid is dead after this.
void GetMuNidHistogram::_Release() {
    delete _Converter;
    _Converter = NULL;
}

// Numeric limits win over dates, and -1.0 marks a limit as not set. One limit is enough: start 10
// with end -1.0 takes the first branch and passes both values on. With nothing set, the result is
// true and the converter is not touched.
bool GetMuNidHistogram::_ApplyTimeRange() {
    bool ok = true;
    if (_StartTime != -1.0 || _EndTime != -1.0)
        ok = _Converter->PutCaseDecoder()->PutT0TreatTools()->SetRangeOfSingleTimeSlicing(_StartTime, _EndTime);
    else if (!_StartDate.empty() || !_EndDate.empty())
        ok = _Converter->SetRangeOfSingleTimeSlicing(_StartDate, _EndDate);
    if (!ok) VelkarisError(_MessageTag + "SetElementContainerMatrix >> TimeRange is invalid ");
    return ok;
}

bool GetMuNidHistogram::_Load(const std::vector<std::string>& files, const std::string& dataPath,
                              const std::string& t0dataPath) {
    // A time range, slicing or case file asked for but refused fails the
    // load: the run is never converted as if nothing had been asked.
    const bool noRange = _StartTime == -1.0 && _EndTime == -1.0 && _StartDate.empty() && _EndDate.empty();
    // Slices are used only when no range is set; a range takes precedence over them. With neither,
    // _ApplyTimeRange has nothing to do and returns true.
    if (noRange && !_TimeSliceList.empty())
        _Converter->SetTimeSlicing(_TimeSliceList);
    else if (!_ApplyTimeRange())
        return false;
    // Index 0 is the wiring file and index 1 the detector file; LoadEventDataFiles has checked
    // that both are there.
    if (_Converter->LoadParamFiles(files[0], files[1], _CaseInfoFile) == 0) return false;
    // LoadParamFiles returns 1 even if the case file could not be read, so the filter itself has
    // to be asked.
    if (!_CaseInfoFile.empty() && !_Converter->PutCaseDecoder()->PutFilter()->isCaseInfoReady) {
        VelkarisError(_MessageTag + "LoadEventDataFiles >> case information cannot be read: " + _CaseInfoFile);
        return false;
    }
    // The trigger events (or the time slices) give the filter its table
    // here; the case table of the frames is made from it only when the
    // modules' own T0 indexes are read, during the load below.
    const bool withCases = !_CaseInfoFile.empty() || !_TimeSliceList.empty();
    if (withCases) {
        if (!_CaseInfoFile.empty()) _Converter->SetFlagOfPulseIdCheck(_isPulseIdCheck);
        // The cases come from the first run of the list, while the events of all runs in it are
        // loaded further down.
        _Converter->LoadKwistelEventFile(_RunNoList[0], dataPath, t0dataPath);
        if (!_Converter->PutCaseDecoder()->PutFilter()->isFilterReady) {
            _NoCaseTable();
            return false;
        }
    }
    // Comes after the parameter files and before the events, the same order as in the one-call
    // road.
    _Converter->SetHistAllocation(0);
    if (_isReadTimeDependBackGround && !_Converter->ReadTimeDependBackGroundListFromFile(_TimeDependBackGroundFile)) {
        VelkarisError(_MessageTag + "LoadEventDataFiles >> cannot read the background list " +
                      _TimeDependBackGroundFile);
        return false;
    }
    if (_Converter->LoadEventDataFiles(_RunNoList, dataPath, t0dataPath) != 0) {
        VelkarisError(_MessageTag + "LoadEventDataFiles >> Failed to load eventdata files ");
        return false;
    }
    // The table exists only once the event load has read the T0 indexes, so the filter test above
    // cannot replace this one.
    if (withCases && _Converter->PutCaseDecoder()->PutCaseTable() == NULL) {
        _NoCaseTable();
        return false;
    }
    return true;
}

void GetMuNidHistogram::_NoCaseTable() {
    VelkarisError(_MessageTag + "LoadEventDataFiles >> no case table could be made for run " +
                  _StringTools->UInt4ToString(_RunNoList[0]));
}

// The old converter is dropped only after the file and run checks have passed, so a call that
// fails on those leaves the previous load usable. A failure later on leaves no converter at all.
bool GetMuNidHistogram::LoadEventDataFiles(std::string dataPath, std::string t0dataPath) {
    const std::vector<std::string> files = MakeTempInfoFiles();
    // Both description files are required: a list that is too short and an empty name are treated
    // alike.
    for (size_t i = 0; i < 2; ++i) {
        if (files.size() > i && !files[i].empty()) continue;
        VelkarisError(_MessageTag + "LoadEventDataFiles >> Not found file = " + (files.size() > i ? files[i] : ""));
        return false;
    }
    if (_RunNoList.empty()) {
        VelkarisError(_MessageTag + "LoadEventDataFiles >> SetRunNo must be done first");
        return false;
    }
    _Release();
    _Converter = new EventDataConverterMuNid();
    const bool ok = _Load(files, dataPath, t0dataPath);
    // Keeps a partly set up converter from passing for a loaded one in SetElementContainerMatrix,
    // which tests only for NULL.
    if (!ok) _Release();
    return ok;
}

bool GetMuNidHistogram::SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId) {
    if (_Converter == NULL) {
        VelkarisError(_MessageTag + "SetElementContainerMatrix( ecm, caseId ) >> LoadEventDataFiles is required.");
        return false;
    }
    if (ecm == NULL) {
        VelkarisError(_MessageTag + "SetElementContainerMatrix >> no matrix given");
        return false;
    }
    const Int4 r = _Converter->SetElementContainerMatrix(ecm, caseId);
    if (_isAddTofBin) _Converter->SetHistBin(ecm, VELKARIS_KEY_TOF);
    if (r != 0) return false;
    // A background file name without the read flag means that the list is to be written. In read
    // mode the file is input and must not be overwritten.
    if (!_isReadTimeDependBackGround && !_TimeDependBackGroundFile.empty())
        _Converter->SaveTimeDependBackGroundListToFile(_TimeDependBackGroundFile, 1);
    return _Finish(ecm);
}

// Masking comes first; if it fails, the matrix keeps its histograms but gets no angles, and the
// caller sees false.
bool GetMuNidHistogram::_Finish(ElementContainerMatrix* ecm) {
    if (!_SetMask(ecm)) return false;
    VelkarisReductionCommon common(ecm);
    common.CalcPhi(0.0, 0.0, 0.0);
    return true;
}

bool GetMuNidHistogram::SetElementContainerMatrix(ElementContainerMatrix* ecm, std::vector<UInt4> runNos,
                                                  std::string wfile, std::string dfile, bool flag,
                                                  std::string dataPath, std::string t0dataPath) {
    (void)flag;
    if (ecm == NULL) {
        VelkarisError(_MessageTag + "SetElementContainerMatrix >> no matrix given");
        return false;
    }
    // Unlike LoadEventDataFiles, this keeps an existing converter, so settings made on it through
    // the lent pointer are not lost.
    if (_Converter == NULL) _Converter = new EventDataConverterMuNid();
    // Parameter files that cannot be loaded leave the matrix unfilled: that
    // is a failure, whatever the mask step would say.
    if (_Converter->LoadParamFiles(wfile, dfile, "") == 0) return false;
    // Both 0 and 0xFFFFFFFF mean that no origin shift was asked for. With any other id, an empty
    // parameter list selects the call that takes the id alone.
    if (_TofShiftPtnId != 0xFFFFFFFFu && _TofShiftPtnId != 0) {
        const bool ok = _TofShiftParams.empty() ? _Converter->SetTofOriginShift(_TofShiftPtnId)
                                                : _Converter->SetTofOriginShift(_TofShiftPtnId, _TofShiftParams);
        if (!ok) {
            VelkarisError(_MessageTag + "SetElementContainerMatrix >> TimeRange is invalid ");
            _Release();
            return false;
        }
    }
    _Converter->SetHistAllocation(0);
    // Must come before the conversion below, which reads the events in the same call.
    if (!_ApplyTimeRange()) {
        _Release();
        return false;
    }
    if (_isReadTimeDependBackGround) _Converter->ReadTimeDependBackGroundListFromFile(_TimeDependBackGroundFile);
    // Loads and fills in one go, always for case 1; any code other than 0 drops the converter.
    if (_Converter->SetElementContainerMatrix(ecm, runNos, dataPath, t0dataPath, 1) != 0) {
        _Release();
        return false;
    }
    if (_isAddTofBin) _Converter->SetHistBin(ecm, VELKARIS_KEY_TOF);
    if (!_isReadTimeDependBackGround && !_TimeDependBackGroundFile.empty())
        _Converter->SaveTimeDependBackGroundListToFile(_TimeDependBackGroundFile, 1);
    return _Finish(ecm);
}

std::vector<UInt4> GetMuNidHistogram::PutListOfCases() {
    if (_Converter == NULL) {
        VelkarisError(_MessageTag + "SetElementContainerMatrix( ecm, caseId ) >> LoadEventDataFiles is required.");
        return std::vector<UInt4>();
    }
    // The list comes from the filter, so it reflects the case information of the converter now
    // held.
    return _Converter->PutCaseDecoder()->PutFilter()->PutListOfCases();
}
