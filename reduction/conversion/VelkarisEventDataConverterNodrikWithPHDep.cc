/*
 * Builds a matrix in which each pixel has its own array and each pulse-height range of that pixel
 * its own container. The histograms inherited from the template lie in one flat list, the ranges
 * of a pixel side by side, and the container method computes the place in that list from pixel and
 * range. The fill walks detectors and pixels one after the other and shares out only the ranges of
 * a pixel among threads. The number of ranges therefore ties together the range list, the
 * histogram list and the array sizes. One overload does the whole job from a run number: it writes
 * description files, sets the ranges, loads the parameters, allocates the histograms, reads the
 * events and fills the matrix.
 */
#include "reduction/conversion/VelkarisEventDataConverterNodrikWithPHDep.hh"

#include "core/ElementContainerArray.hh"
#include "reduction/conversion/VelkarisCaseTableTools.hh"
#include "reduction/conversion/VelkarisPulseHeightTools.hh"
#include "reduction/conversion/VelkarisRunEventLoading.hh"
#include "reduction/conversion/VelkarisRunInfoFiles.hh"
#include "reduction/detector/VelkarisDetectorInfoEditorNodrik.hh"
#include "reduction/environment/VelkarisLogger.hh"
#include "reduction/wiring/VelkarisWiringInfoEditorNodrik.hh"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>

// Compiles the member functions of the template into this object file, where other translation
// units can link to them.
template class VelkarisEventDataConverterTemplateWithPHDep<VelkarisNodrikEventDecoderBase,
                                                           VelkarisEventCasesDecoderTrig>;

VelkarisEventDataConverterNodrikWithPHDep::VelkarisEventDataConverterNodrikWithPHDep()
    : _MessageTag("VelkarisEventDataConverterNodrikWithPHDep >> "), stools(new StringTools()) {}

VelkarisEventDataConverterNodrikWithPHDep::~VelkarisEventDataConverterNodrikWithPHDep() {
    delete stools;
    stools = NULL;
}

bool VelkarisEventDataConverterNodrikWithPHDep::LoadParamFiles(std::string w_file, std::string d_file,
                                                               std::string c_file) {
    if (!SetEventParams(w_file, d_file)) return false;
    // Case information is optional, and a problem in reading it does not change the result.
    if (!c_file.empty()) SetCaseInfoParams(c_file);
    return true;
}

void VelkarisEventDataConverterNodrikWithPHDep::SetElementContainerNodrikWithPHDep(UInt4 outer_pixel_id,
                                                                                   ElementContainer* ec, UInt4 ph_i,
                                                                                   UInt4 caseId) {
    if (caseId == 0 || ec == NULL) return;
    const Int4 t = _EventDecoder->PutTofBinType(outer_pixel_id);
    // The type must be known and also valid for conversion, because it selects the labels and the
    // axis direction below. On every early return the container gets no vectors, which the matrix
    // fill relies on when it writes the total counts.
    if (t < 0 || !_EventDecoder->isValidConvType(t)) {
        VelkarisWarning(_MessageTag + "There is no information of tof_bin_type.");
        return;
    }
    // A range beyond the pixel's would read the next pixel's histogram.
    if (ph_i >= _NumOfPHRanges) {
        VelkarisError(_MessageTag + "SetElementContainerNodrikWithPHDep >> range " + std::to_string(ph_i) +
                      " of " + std::to_string(_NumOfPHRanges));
        return;
    }
    // With 4 ranges, inner id 10 and range 2 the slot is 10 * 4 + 2 = 42; slots 40 to 43 belong to
    // this pixel and 44 starts the next. The cast comes before the multiplication so that the
    // product is formed in UInt8 and does not wrap at 32 bits.
    const UInt8 slot = static_cast<UInt8>(_EventDecoder->ConvertPixelIdToInnerId(outer_pixel_id)) * _NumOfPHRanges +
                       ph_i;
    const std::pair<std::string, std::string> xl = _EventDecoder->PutXLabel(t);
    const std::pair<std::string, std::string> yl = _EventDecoder->PutYLabel(t);
    const std::pair<std::string, std::string> el = _EventDecoder->PutELabel(t);
    // A copy of the axis, since it may be reversed in place below.
    std::vector<Double> x = _XaxisOf(outer_pixel_id);
    std::vector<Double> y, e;
    // Run number 0 reads no histogram: each bin gets the value 1.0 and the error 1.0. An axis of 5
    // edges gives 4 such bins, and one with fewer than 2 edges gives none.
    if (_runNumber == 0) {
        if (x.size() >= 2) y.assign(x.size() - 1, 1.0);
        e = y;
    } else {
        // A missing list, a slot past its end and an empty slot all end up as NULL and are
        // reported together; the size in the message tells the first two apart from the third.
        GslHistogram* h = (_gslHist != NULL && slot < _gslHist->size()) ? (*_gslHist)[slot] : NULL;
        if (h == NULL) {
            VelkarisError(_MessageTag + "SetElementContainerNodrikWithPHDep >> no histogram " + std::to_string(slot) +
                          " (" + std::to_string(_gslHist == NULL ? 0 : _gslHist->size()) + ")");
            return;
        }
        y = h->PutHistogram();
        e.resize(y.size());
        for (size_t i = 0; i < y.size(); ++i) e[i] = std::sqrt(y[i]);
        // The axis holds edges, so it must have one value more than there are bins. The test
        // stands before the first Add, so a mismatch leaves no half-filled container behind.
        if (y.size() + 1 != x.size()) {
            VelkarisError(_MessageTag + "SetElementContainerNodrikWithPHDep >> pixel " +
                          std::to_string(outer_pixel_id) + ": " + std::to_string(y.size()) +
                          " bins against an axis of " + std::to_string(x.size()) + " values");
            return;
        }
        // All three vectors are turned together so that counts stay with their edges: x {4, 2, 1}
        // with y {20, 10} becomes {1, 2, 4} with {10, 20}, and the 20 still lies between 2 and 4.
        if (_EventDecoder->isReverseAxis(t)) {
            std::reverse(x.begin(), x.end());
            std::reverse(y.begin(), y.end());
            std::reverse(e.begin(), e.end());
        }
    }
    ec->Add(xl.first, x, xl.second);
    ec->Add(yl.first, y, yl.second);
    ec->Add(el.first, e, el.second);
    // The keys name vectors, so they are set after the three have been added.
    ec->SetKeys(xl.first, yl.first, el.first);
}

Int4 VelkarisEventDataConverterNodrikWithPHDep::LoadEventDataFiles(UInt4 runNumber, std::string pathToData,
                                                                   std::string pathToT0data) {
    return LoadEventDataFiles(std::vector<UInt4>(1, runNumber), pathToData, pathToT0data);
}

Int4 VelkarisEventDataConverterNodrikWithPHDep::LoadEventDataFiles(std::vector<UInt4> runNumbers,
                                                                   std::string pathToData,
                                                                   std::string pathToT0data) {
    static const VelkarisRunLoadTexts texts = {
        "ReadEventData >>> There is no information about pixels from WiringInfo.xml",
        "LoadEventDataFiles >>> Not Found Data Folder.", "ReadEventData >> Load event data file for daq,mod=",
        "ReadEventData >>> fails to read Event data (daq=", true, ""};
    return VelkarisLoadRunEvents(this, runNumbers, pathToData, pathToT0data, false, _MessageTag, texts);
}

Int4 VelkarisEventDataConverterNodrikWithPHDep::SetElementContainerMatrix(ElementContainerMatrix* ecm,
                                                                          UInt4 runNumber, std::string pathToData,
                                                                          std::string pathToT0data, UInt4 caseId) {
    return SetElementContainerMatrix(ecm, std::vector<UInt4>(1, runNumber), pathToData, pathToT0data, caseId);
}

Int4 VelkarisEventDataConverterNodrikWithPHDep::SetElementContainerMatrix(ElementContainerMatrix* ecm,
                                                                          std::vector<UInt4> runNumbers,
                                                                          std::string pathToData,
                                                                          std::string pathToT0data, UInt4 caseId) {
    const Int4 r = LoadEventDataFiles(runNumbers, pathToData, pathToT0data);
    // The fill is skipped when loading fails, and the load code goes to the caller unchanged.
    if (r != 0) return r;
    return SetElementContainerMatrix(ecm, caseId);
}

Int4 VelkarisEventDataConverterNodrikWithPHDep::SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId) {
    return VelkarisFillAndTagNodrikMatrix(this, ecm, caseId);
}

Int4 VelkarisEventDataConverterNodrikWithPHDep::SetElementContainerMatrixForPseudOnLineMon(
    ElementContainerMatrix* ecm, UInt4 caseId, UInt4 runNo) {
    // Has to precede the fill, which puts the number into the labels. A value of 0 would also make
    // the containers come out with 1.0 in each bin instead of the recorded counts.
    _runNumber = runNo;
    return _SetElementContainerMatrix(ecm, caseId);
}

Int4 VelkarisEventDataConverterNodrikWithPHDep::_SetElementContainerMatrix(ElementContainerMatrix* ecm,
                                                                           UInt4 caseId) {
    Int4 type = -1;
    std::vector<Double> params;
    const Int4 begun = VelkarisBeginNodrikMatrix(this, ecm, caseId, &type, &params);
    // Nothing has been allocated at this point, so a nonzero code can be passed straight on.
    if (begun != 0) return begun;
    VelkarisNodrikEventDecoderBase* dec = _EventDecoder;
    WiringInfoEditorNodrik* wir = dec->_wirInfo;
    DetectorInfoEditorNodrik* det = dec->_detInfo;
    // Detector information may be absent; the matrix is then built without L1 and without detector
    // positions.
    if (det != NULL) ecm->PutHeaderPointer()->Add(VELKARIS_KEY_HEAD_L1, det->PutInstL1());

    const std::vector<VelkarisNodrikDetectorSlot> slots = VelkarisNodrikDetectorSlots(wir);
    UInt4 total = 0;
    // One array per pixel, so two detectors of 100 pixels each make 200 arrays. The sum must match
    // the number of Set calls below, which fill the places 0 to total - 1.
    for (size_t s = 0; s < slots.size(); ++s) total += slots[s].Pixels();
    const clock_t started = clock();
    ecm->Allocate(total);
    // Detector ids count from 0, so a highest id of 7 needs 8 places.
    const size_t numDetIds = wir == NULL ? 0 : static_cast<size_t>(wir->MaxDetId) + 1;
    const VelkarisNodrikBanks banks(det, numDetIds);

    // Made in the caller's thread before the parallel loops and dropped after them. No return lies
    // in between; an early exit added there would have to drop the cache too.
    _MakeXaxisCache();
    // A thread count of 0 becomes 1, since num_threads needs a positive number.
    const UInt4 team = _NumOfMulTh == 0 ? 1 : _NumOfMulTh;
    const UInt4 R = _NumOfPHRanges;
    const std::string runText = stools->UInt4ToString(_runNumber);
    // Runs on across detectors, so arrays follow the slot order and, within a slot, the pixel
    // order.
    UInt4 next = 0;
    for (size_t s = 0; s < slots.size(); ++s) {
        const VelkarisNodrikDetectorSlot& d = slots[s];
        const std::string detText = stools->Int4ToString(d.detId);
        std::vector<Double> detPos;
        // A negative id has no entry to look up; the empty vector then keeps the position key out
        // of the header.
        if (det != NULL && d.detId >= 0) detPos = det->PutPositionInfoParams(static_cast<UInt4>(d.detId));
        for (UInt4 k = 0; k < d.Pixels(); ++k) {
            // The pixel id runs on from the head pixel while the label uses the place in the
            // detector: with head pixel 300 and k = 5 the pixel is 305, and run 12, detector 3
            // gives "Run12(3,5)".
            const UInt4 pixel = static_cast<UInt4>(d.headPixel) + k;
            ElementContainerArray* eca = new ElementContainerArray();
            HeaderBase* ah = eca->PutHeaderPointer();
            // Never masked: a pixel's ranges are not a detector's data.
            VelkarisAddNodrikArrayKeys(ah, false, VELKARIS_KEY_HEAD_DETTYPE_PSD, d.detId, banks);
            if (!detPos.empty()) ah->Add(VELKARIS_KEY_HEAD_DETPOSINFO, detPos);
            const std::string label = "Run" + runText + "(" + detText + "," + std::to_string(k) + ")";
            // One place per range: each worker writes only its own element, so no lock is needed,
            // and the containers keep the range order whichever thread finishes first.
            std::vector<ElementContainer*> made(R, NULL);
#pragma omp parallel for num_threads(team) schedule(static)
            for (Int8 r = 0; r < static_cast<Int8>(R); ++r) {
                ElementContainer* ec = new ElementContainer();
                HeaderBase* ch = ec->PutHeaderPointer();
                VelkarisAddPixelKeys(ch, d.detId, pixel);
                // Range r lies between entries r and r + 1 of the list, so R ranges need R + 1
                // entries. For the list {0, 100, 200}, range 1 is 100 to 200.
                ch->Add("XRANGE", std::vector<Double>{static_cast<Double>(_PHRangeList[static_cast<size_t>(r)]),
                                                      static_cast<Double>(_PHRangeList[static_cast<size_t>(r) + 1])});
                ch->Add(VELKARIS_KEY_HEAD_LABEL, label);
                VelkarisAddNodrikPixelPlace(ch, dec, pixel, false);
                SetElementContainerNodrikWithPHDep(pixel, ec, static_cast<UInt4>(r), caseId);
                // The container is still empty when the call above gave up, for instance for a
                // pixel without TOF binning. It then gets a total of 0.0 without Sum being called
                // on it.
                ch->Add(VELKARIS_KEY_HEAD_TOTALCOUNTS, ec->PutSize() == 0 ? 0.0 : ec->Sum());
                made[static_cast<size_t>(r)] = ec;
            }
            eca->Allocate(R);
            // Done after the parallel loop has joined, so just one thread changes the array and
            // the matrix.
            for (UInt4 r = 0; r < R; ++r) eca->Set(r, made[r]);
            ecm->Set(next++, eca);
        }
    }
    _DropXaxisCache();
    if (banks.Any()) banks.AddMatrixKeys(ecm, _MessageTag, true);
    const clock_t finished = clock();
    // Processor time in clock ticks, not seconds; on POSIX systems it adds up the time of all
    // threads.
    VelkarisMessage(_MessageTag + ">> Cost of time=" + stools->DoubleToString(static_cast<Double>(finished - started)));
    return 0;
}

bool VelkarisEventDataConverterNodrikWithPHDep::SetElementContainerMatrix(
    ElementContainerMatrix* ecm, UInt4 runNumber, UInt4 det_min, UInt4 det_max, UInt4 num_of_pixel, UInt4 ph_min,
    UInt4 ph_max, UInt4 ph_bin, std::string histparam, std::string pathToData, std::string pathToT0data, UInt4) {
    // Declared outside the block because the file names outlive the two editors, which are gone
    // before the files are loaded.
    std::vector<std::string> files;
    {
        VelkarisWiringInfoEditorNodrik wiring;
        VelkarisDetectorInfoEditorNodrik detector;
        const std::string run = std::to_string(runNumber);
        // A longer run number cannot name a run folder.
        if (runNumber <= 999999 && wiring.SetRunNo(run, "0", "") && detector.SetRunNo(run, "0", "")) {
            wiring.SetConversionParameter(histparam, 0);
            wiring.SetDetParam("PSD");
            // Three numbers of at most 10 digits, two separators and the closing zero take 33
            // characters, so 64 are enough. Detectors 0 to 15 with 100 pixels give "0-15:100".
            char range[64];
            std::snprintf(range, sizeof(range), "%u-%u:%u", det_min, det_max, num_of_pixel);
            wiring.SetDetRange(VelkarisExpandBanksInRange(&detector, range));
            // The lambda holds detector by reference and may be called only while this block runs.
            files = VelkarisMakeRunInfoFiles(
                &wiring, [&detector] { return detector.MakeTempDetectorInfo(""); }, "", wiring._runNo,
                VelkarisInstInfoFolder(), VelkarisEnvGetUserDir(), _MessageTag);
        }
    }
    // This also catches a run number above 999999 and a failed SetRunNo, since the list is still
    // empty then. The first entry is used as the wiring file and the second as the detector file.
    if (files.size() < 2 || files[0].empty() || files[1].empty()) {
        VelkarisError(_MessageTag + "SetElementContainerMatrix >> no description files for run " +
                      std::to_string(runNumber));
        return false;
    }
    // Ranges and parameters come before SetHistAllocation because the histogram slots are counted
    // by pixel and range; the allocation in turn comes before the events are read. A failure in
    // either of the first two steps leaves the matrix untouched.
    if (!SetPulseHeightRange(ph_min, ph_max, ph_bin)) return false;
    if (!LoadParamFiles(files[0], files[1], "")) return false;
    SetHistAllocation();
    // The converter holds one case.
    return SetElementContainerMatrix(ecm, runNumber, pathToData, pathToT0data, 1) == 0;
}

void VelkarisEventDataConverterNodrikWithPHDep::LoadKwistelEventFile(UInt4 runno, std::string pathToData,
                                                                     std::string pathToT0data) {
    VelkarisLoadTriggerRun(this, runno, pathToData, pathToT0data, _MessageTag,
                           "LoadTrigEventFiles >>> fails to SetDataPath ", "", false);
}

void VelkarisEventDataConverterNodrikWithPHDep::ReadKwistelEventFile(std::string pathToTrigData, UInt4 index) {
    // A list of one file, with no T0 index file beside it.
    ReadCaseEventFiles(index, std::vector<std::string>(1, pathToTrigData), std::vector<std::string>());
}

std::vector<UInt4> VelkarisEventDataConverterNodrikWithPHDep::DumpCaseTable(UInt4 i1, UInt4 i2, bool isI1Size,
                                                                            bool isI2Size) {
    return VelkarisDumpCaseTable(_CaseDecoder->PutCaseTable(), i1, i2, isI1Size, isI2Size);
}

std::vector<Double> VelkarisEventDataConverterNodrikWithPHDep::PutListOfCounterConditions() {
    return VelkarisFlattenCounterConditions(_CaseDecoder->PutFilter()->PutListOfCounterConditions());
}

Int4 VelkarisEventDataConverterNodrikWithPHDep::SetDataPathTest(std::string dataPath, std::string t0Path,
                                                                UInt4 runNo) {
    // The result is read from _Status, so it has to be looked at after this call.
    SetDataPath(dataPath, t0Path, runNo, false, NULL, NULL, true);
    return _Status ? 0 : -1;
}
