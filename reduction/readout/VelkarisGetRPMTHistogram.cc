/*
 * Fills a matrix with RPMT histograms and then masks it, reporting failure as false. The short
 * form obtains the two description files from the template and hands them with the stored run list
 * to the long form. The long form sets up a local converter in a fixed order: parameter files, TOF
 * origin shift, histogram allocation, time range, then the fill. A failed step ends the call, so
 * the mask is applied only to a matrix whose fill returned 0.
 */
#include "reduction/readout/VelkarisGetRPMTHistogram.hh"

#include "reduction/environment/VelkarisLogger.hh"
#include "reduction/readout/VelkarisEventDataConverterRPMT.hh"

#include <memory>

VelkarisGetRPMTHistogram::VelkarisGetRPMTHistogram() { _MessageTag = "VelkarisGetRPMTHistogram >> "; }

void VelkarisGetRPMTHistogram::Initialize() {
    VelkarisGetHistogramTemplate<VelkarisWiringInfoEditorBase, VelkarisDetectorInfoEditorBase>::Initialize();
    _MessageTag = "VelkarisGetRPMTHistogram >> ";
}

bool VelkarisGetRPMTHistogram::SetElementContainerMatrix(ElementContainerMatrix* ecm, std::string dataPath,
                                                         std::string t0dataPath) {
    // Entry 0 is passed on as the wiring file and entry 1 as the detector file. A short list and
    // an empty name are both refused, and the size is tested before the entry is read.
    const std::vector<std::string> files = MakeTempInfoFiles();
    if (files.empty() || files[0].empty()) {
        VelkarisError(_MessageTag + "SetElementContainerMatrix >> Not found file = " +
                      (files.empty() ? "" : files[0]));
        return false;
    }
    if (files.size() < 2 || files[1].empty()) {
        VelkarisError(_MessageTag + "SetElementContainerMatrix >> Not found file = " +
                      (files.size() < 2 ? "" : files[1]));
        return false;
    }
    return SetElementContainerMatrix(ecm, _RunNoList, files[0], files[1], dataPath, t0dataPath);
}

bool VelkarisGetRPMTHistogram::SetElementContainerMatrix(ElementContainerMatrix* ecm, std::vector<UInt4> runNos,
                                                         std::string wfile, std::string dfile, std::string dataPath,
                                                         std::string t0dataPath) {
    if (ecm == NULL) {
        VelkarisError(_MessageTag + "SetElementContainerMatrix >> no matrix given");
        return false;
    }
    if (!_RunsHaveSixDigits(runNos, _MessageTag + "SetElementContainerMatrix >> ")) return false;
    // One converter per call, freed on every path.
    std::unique_ptr<VelkarisEventDataConverterRPMT> c(new VelkarisEventDataConverterRPMT());
    if (!c->LoadParamFiles(wfile, dfile, "")) return false;
    // Both 0xFFFFFFFF and 0 leave the converter's TOF origin untouched. For other patterns, an
    // empty parameter list selects the overload that takes the pattern alone.
    if (_TofShiftPtnId != 0xFFFFFFFFu && _TofShiftPtnId != 0) {
        const bool shifted = _TofShiftParams.empty() ? c->SetTofOriginShift(_TofShiftPtnId)
                                                     : c->SetTofOriginShift(_TofShiftPtnId, _TofShiftParams);
        if (!shifted) {
            VelkarisError(_MessageTag + "SetElementContainerMatrix >> TOF origin shift " +
                          _StringTools->UInt4ToString(_TofShiftPtnId) + " is refused");
            return false;
        }
    }
    c->SetHistAllocation(0);
    bool ok = true;
    // A numeric range takes precedence over dates, and one bound other than -1.0 is enough to
    // select it: start 10 with end -1 passes (10, -1) on. With neither kind set, ok stays true and
    // no range is applied.
    if (_StartTime != -1.0 || _EndTime != -1.0)
        ok = c->PutCaseDecoder()->PutT0TreatTools()->SetRangeOfSingleTimeSlicing(_StartTime, _EndTime);
    else if (!_StartDate.empty() || !_EndDate.empty())
        ok = c->SetRangeOfSingleTimeSlicing(_StartDate, _EndDate);
    if (!ok) {
        VelkarisError(_MessageTag + "SetElementContainerMatrix >> TimeRange is invalid ");
        return false;
    }
    // The converter reports success as 0, the reverse of the bool returned here.
    if (c->SetElementContainerMatrix(ecm, runNos, dataPath, t0dataPath, 1) != 0) return false;
    return _SetMask(ecm);
}
