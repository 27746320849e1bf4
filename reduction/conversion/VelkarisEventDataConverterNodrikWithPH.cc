/*
 * Turns the recorded events of one or more runs into a matrix of spectra and regroups per-detector
 * pulse-height counts into histogram containers. Loading leaves the events in the state inherited
 * from the template; the fill then builds the matrix from that state and stores the channel counts
 * of a detector as an integer vector in its array header. The histogram methods work from that
 * header vector alone, so they need a filled matrix but no loaded events. Parameter files come
 * first, then the events, then the fill; the overloads that take run numbers do the last two in
 * one call.
 */
#include "reduction/conversion/VelkarisEventDataConverterNodrikWithPH.hh"

#include "core/SearchInHeader.hh"
#include "reduction/conversion/VelkarisCaseTableTools.hh"
#include "reduction/conversion/VelkarisPulseHeightTools.hh"
#include "reduction/conversion/VelkarisRunEventLoading.hh"
#include "reduction/environment/VelkarisLogger.hh"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iostream>

// Explicit instantiation: the member functions of the template are compiled into this object file,
// where other translation units can link to them.
template class VelkarisEventDataConverterTemplateWithPH<VelkarisNodrikEventDecoderBase, VelkarisEventCasesDecoderTrig>;

VelkarisEventDataConverterNodrikWithPH::VelkarisEventDataConverterNodrikWithPH()
    : _MessageTag("VelkarisEventDataConverterNodrikWithPH >> "), stools(new StringTools()) {}

VelkarisEventDataConverterNodrikWithPH::~VelkarisEventDataConverterNodrikWithPH() {
    // The object owns stools through a raw pointer; the private copy constructor and assignment in
    // the header keep two objects from deleting the same one.
    delete stools;
    stools = NULL;
}

bool VelkarisEventDataConverterNodrikWithPH::LoadParamFiles(std::string w_file, std::string d_file,
                                                            std::string c_file) {
    // A true result vouches for the wiring and detector files only; the outcome of reading the
    // case file does not enter it.
    if (!SetEventParams(w_file, d_file)) return false;
    if (!c_file.empty()) SetCaseInfoParams(c_file);
    return true;
}

void VelkarisEventDataConverterNodrikWithPH::SetElementContainerNodrik(UInt4 outer_pixel_id, ElementContainer* ec,
                                                                       UInt4 caseId) {
    if (caseId == 0) return;
    // A negative type means the pixel has no TOF binning. The container then stays as it was
    // passed in, and the caller gets a warning but no error code.
    if (_EventDecoder->PutTofBinType(outer_pixel_id) < 0) {
        VelkarisWarning(_MessageTag + "There is no information of tof_bin_type.");
        return;
    }
    SetElementContainer(outer_pixel_id, ec, caseId);
}

Int4 VelkarisEventDataConverterNodrikWithPH::LoadEventDataFiles(UInt4 runNumber, std::string pathToData,
                                                                std::string pathToT0data) {
    return LoadEventDataFiles(std::vector<UInt4>(1, runNumber), pathToData, pathToT0data);
}

Int4 VelkarisEventDataConverterNodrikWithPH::LoadEventDataFiles(std::vector<UInt4> runNumbers, std::string pathToData,
                                                                std::string pathToT0data) {
    static const VelkarisRunLoadTexts texts = {
        "ReadEventData > There is no information about pixels from WiringInfo.xml",
        "LoadEventDataFiles >>> fails to SetDataPath ", "ReadEventData >> Load event data file for daq,mod=",
        "ReadEventData >>> fails to read Event data (daq=", false, ""};
    return VelkarisLoadRunEvents(this, runNumbers, pathToData, pathToT0data, false, _MessageTag, texts);
}

Int4 VelkarisEventDataConverterNodrikWithPH::SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 runNumber,
                                                                       std::string pathToData,
                                                                       std::string pathToT0data, UInt4 caseId) {
    return SetElementContainerMatrix(ecm, std::vector<UInt4>(1, runNumber), pathToData, pathToT0data, caseId);
}

Int4 VelkarisEventDataConverterNodrikWithPH::SetElementContainerMatrix(ElementContainerMatrix* ecm,
                                                                       std::vector<UInt4> runNumbers,
                                                                       std::string pathToData,
                                                                       std::string pathToT0data, UInt4 caseId) {
    const Int4 r = LoadEventDataFiles(runNumbers, pathToData, pathToT0data);
    // A failed load returns its own code before the matrix is touched, so -1 and -2 come from
    // loading and the other codes from the fill.
    if (r != 0) return r;
    return SetElementContainerMatrix(ecm, caseId);
}

Int4 VelkarisEventDataConverterNodrikWithPH::SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId) {
    return VelkarisFillAndTagNodrikMatrix(this, ecm, caseId);
}

Int4 VelkarisEventDataConverterNodrikWithPH::SetElementContainerMatrixForPseudOnLineMon(ElementContainerMatrix* ecm,
                                                                                        UInt4 caseId, UInt4 runNo) {
    // The run number has to be in place before the fill starts. Calling the fill directly also
    // bypasses the tagging step that SetElementContainerMatrix goes through.
    _runNumber = runNo;
    return _SetElementContainerMatrix(ecm, caseId);
}

Int4 VelkarisEventDataConverterNodrikWithPH::_SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId) {
    // Every array a "PSD", without pixel coverage; the spectrum of each
    // detector beside its keys.
    static const VelkarisNodrikFillStyle style = {false, false, false, true, false};
    const clock_t started = clock();
    // The first callback makes the x axis cache on true and drops it on false; the second adds the
    // spectrum to an array header.
    const Int4 r = VelkarisFillNodrikMatrix(
        this, ecm, caseId, style, [this](bool make) { make ? _MakeXaxisCache() : _DropXaxisCache(); },
        [this](HeaderBase* ah, const VelkarisNodrikDetectorSlot& d) {
            // A slot without a detector has a negative id, which as UInt4 would become a huge
            // index (-1 gives 4294967295). It gets a spectrum of _MaxOfChannels zeros instead, so
            // the key is still there for the histogram methods.
            ah->Add("PulseHeight", d.detId < 0 ? std::vector<Int4>(_MaxOfChannels, 0)
                                               : PutPulseHeight(static_cast<UInt4>(d.detId)));
        });
    if (r != 0) return r;
    const clock_t finished = clock();
    // The figure is a difference of clock() values, thus processor time in clock ticks and not
    // seconds. On POSIX systems the time of all threads is added up, so a larger team does not
    // make it smaller.
    VelkarisMessage(_MessageTag + ">> Cost of time=" + stools->DoubleToString(static_cast<Double>(finished - started)));
    return 0;
}

void VelkarisEventDataConverterNodrikWithPH::LoadKwistelEventFile(UInt4 runno, std::string pathToData,
                                                                  std::string pathToT0data) {
    VelkarisLoadTriggerRun(this, runno, pathToData, pathToT0data, _MessageTag,
                           "LoadTrigEventFiles >>> Not Found Data Folder.", "", false);
}

void VelkarisEventDataConverterNodrikWithPH::ReadKwistelEventFile(std::string pathToTrigData, UInt4 index) {
    // The single file goes in as a list of one, with an empty second list because no T0 index file
    // belongs to it.
    ReadCaseEventFiles(index, std::vector<std::string>(1, pathToTrigData), std::vector<std::string>());
}

std::vector<UInt4> VelkarisEventDataConverterNodrikWithPH::DumpCaseTable(UInt4 i1, UInt4 i2, bool isI1Size,
                                                                         bool isI2Size) {
    return VelkarisDumpCaseTable(_CaseDecoder->PutCaseTable(), i1, i2, isI1Size, isI2Size);
}

std::vector<Double> VelkarisEventDataConverterNodrikWithPH::PutListOfCounterConditions() {
    return VelkarisFlattenCounterConditions(_CaseDecoder->PutFilter()->PutListOfCounterConditions());
}

Int4 VelkarisEventDataConverterNodrikWithPH::SetDataPathTest(std::string dataPath, std::string t0Path, UInt4 runNo) {
    std::cout << "@@@ " << dataPath << "," << t0Path << "," << runNo << std::endl;
    SetDataPath(dataPath, t0Path, runNo, false, NULL, NULL, true);
    // The outcome is taken from the _Status member after the SetDataPath call, not from a return
    // value.
    return _Status ? 0 : -1;
}

// ---- spectra as containers ----

bool VelkarisEventDataConverterNodrikWithPH::PutPulseHeightOfDet(ElementContainerArray* eca, ElementContainer* ec,
                                                                 UInt4 binSize) {
    if (eca == NULL || ec == NULL) return false;
    // With a width of 0 the loop below would never advance, so this test has to come before it.
    if (binSize == 0) {
        VelkarisError(_MessageTag + "PutPulseHeightOfDet >> binSize must be at least 1");
        return false;
    }
    HeaderBase* ah = eca->PutHeaderPointer();
    const std::vector<Int4> v = ah->PutInt4Vector("PulseHeight");
    // Both sizes are unsigned. The N >= b test in the loop condition keeps N - b from wrapping to
    // a huge number when the spectrum is shorter than one bin, for example 3 channels with a
    // binSize of 4.
    const size_t N = v.size(), b = binSize;
    std::vector<Double> edges, counts, errors;
    // Every whole bin: [k b, (k + 1) b) for (k + 1) b <= N.
    for (size_t lo = 0; N >= b && lo <= N - b; lo += b) {
        // For 10 channels and a binSize of 4, lo takes the values 0 and 4 and stops, since 8 is
        // above 10 - 4. Channels 8 and 9 fill no whole bin and are left out. The sum is kept in
        // Int8 because many Int4 channels together can exceed the Int4 range.
        Int8 sum = 0;
        for (size_t c = lo; c < lo + b; ++c) sum += v[c];
        edges.push_back(static_cast<Double>(lo));
        counts.push_back(static_cast<Double>(sum));
        // Counting error, the square root of the summed counts: 25 counts give 5, an empty bin
        // gives 0.
        errors.push_back(std::sqrt(static_cast<Double>(sum)));
    }
    // The closing edge makes one more edge than there are bins, as a histogram needs: two bins of
    // 4 give the edges 0, 4, 8. Without a bin the only edge is 0.
    edges.push_back(static_cast<Double>(counts.size() * b));
    ec->Add("PulseHeight", edges, "None");
    ec->Add("Counts", counts, "Counts");
    ec->Add("Error", errors, "Counts");
    // No bin makes no histogram: the vectors stay without keys.
    if (!counts.empty()) ec->SetKeys("PulseHeight", "Counts", "Error");
    // An array without a detector id is labelled 0, so a 0 here does not prove that the id was
    // present.
    const Int4 detId = ah->CheckKey(VELKARIS_KEY_HEAD_DETID) == 1 ? ah->PutInt4(VELKARIS_KEY_HEAD_DETID) : 0;
    HeaderBase* h = ec->PutHeaderPointer();
    h->Add("DetId", detId);
    h->Add(VELKARIS_KEY_HEAD_LABEL, "DetId=" + stools->Int4ToString(detId));
    return true;
}

ElementContainer VelkarisEventDataConverterNodrikWithPH::PutPulseHeightOfDet(ElementContainerArray* eca,
                                                                             UInt4 binSize) {
    ElementContainer ec;
    // The success flag is dropped, so a null array or a binSize of 0 shows up for the caller as an
    // empty container.
    PutPulseHeightOfDet(eca, &ec, binSize);
    return ec;
}

bool VelkarisEventDataConverterNodrikWithPH::PutPulseHeightOfDet(ElementContainerMatrix* ecm, ElementContainer* ec,
                                                                 UInt4 OuterDetId, UInt4 binSize) {
    // Only the matrix is tested here; a null ec and a binSize of 0 are caught by the array
    // overload at the end.
    if (ecm == NULL) return false;
    SearchInHeader search(ecm);
    // The header keeps the id as a signed value, so the cast back matters: 4294967295 looks for
    // arrays with the id -1. If several arrays match, the first one found is used.
    if (!search.SearchArray("DetId", static_cast<Int4>(OuterDetId))) return false;
    const std::vector<std::vector<UInt4> > found = search.PutResults();
    if (found.empty() || found[0].empty()) return false;
    return PutPulseHeightOfDet(ecm->PutPointer(found[0][0]), ec, binSize);
}

ElementContainer VelkarisEventDataConverterNodrikWithPH::PutPulseHeightOfDet(ElementContainerMatrix* ecm,
                                                                             UInt4 OuterDetId, UInt4 binSize) {
    ElementContainer ec;
    PutPulseHeightOfDet(ecm, &ec, OuterDetId, binSize);
    return ec;
}

bool VelkarisEventDataConverterNodrikWithPH::PutPulseHeightAll(ElementContainerMatrix* ecm, ElementContainerArray* eca,
                                                               UInt4 binSize) {
    if (ecm == NULL || eca == NULL) return false;
    // The header is copied before the size test, so eca has a new header even when the call then
    // returns false for an empty matrix or a binSize of 0.
    eca->InputHeader(ecm->PutHeader());
    if (ecm->PutSize() == 0) return false;
    if (binSize == 0) {
        VelkarisError(_MessageTag + "PutPulseHeightAll >> binSize must be at least 1");
        return false;
    }
    bool allHaveDetId = true;
    for (UInt4 i = 0; i < ecm->PutSize() && allHaveDetId; ++i)
        allHaveDetId = ecm->PutPointer(i)->PutHeaderPointer()->CheckKey("DetId") == 1;
    // One array without the key is enough to give up sorting: the spectra then follow the order of
    // the matrix.
    if (!allHaveDetId) {
        for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
            ElementContainer ec;
            PutPulseHeightOfDet(ecm->PutPointer(i), &ec, binSize);
            eca->Add(ec);
        }
        return true;
    }
    std::vector<Int4> ids;
    for (UInt4 i = 0; i < ecm->PutSize(); ++i) ids.push_back(ecm->PutPointer(i)->PutHeaderPointer()->PutInt4("DetId"));
    // With ids everywhere the output is in ascending id order, whatever the order in the matrix:
    // ids 7, -1, 3 come out as -1, 3, 7.
    std::sort(ids.begin(), ids.end());
    for (size_t k = 0; k < ids.size(); ++k) {
        ElementContainer ec;
        // A negative id survives the round trip through UInt4, because the search casts it back to
        // Int4. An array whose spectrum cannot be made is skipped and the result is still true.
        if (PutPulseHeightOfDet(ecm, &ec, static_cast<UInt4>(ids[k]), binSize)) eca->Add(ec);
    }
    return true;
}

ElementContainerArray VelkarisEventDataConverterNodrikWithPH::PutPulseHeightAll(ElementContainerMatrix* ecm,
                                                                                UInt4 binSize) {
    ElementContainerArray eca;
    if (!PutPulseHeightAll(ecm, &eca, binSize)) {
        // A fresh array is returned on failure because eca may already carry the header copied
        // from the matrix.
        ElementContainerArray empty;
        return empty;
    }
    return eca;
}
