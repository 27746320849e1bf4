/*
 * Turns the events of MuNid runs into a matrix of histograms, and the events of trigger modules
 * into a case table. Parameter files come first, because the event load and the matrix fill both
 * work from the decoder's wiring and detector tables. The fill then walks the wiring's pixel store
 * detector by detector, makes one array per X channel, and lets several threads fill the Y
 * channels of each array. The trigger road searches the files of a run, finds or makes a T0 index
 * for each usable module, and passes both to the case reader. The return codes of the load and the
 * fill go up to the caller unchanged.
 */
#include "smallangle/conversion/EventDataConverterMuNid.hh"

#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"
#include "reduction/conversion/VelkarisCaseTableTools.hh"
#include "reduction/conversion/VelkarisNodrikMatrixTools.hh"
#include "reduction/conversion/VelkarisRunEventLoading.hh"
#include "reduction/conversion/VelkarisRunFiles.hh"
#include "reduction/environment/VelkarisLogger.hh"
#include "reduction/events/T0TreatToolsNodrik.hh"

#include <omp.h>

// The header declares these two instantiations extern, so other sources that include it emit no
// code for them. Without these definitions the program would not link.
template class VelkarisEventCasesDecoderTemplate<T0TreatToolsMuNid, VelkarisFilterKwistel>;
template class VelkarisEventDataConverterTemplate<MuNidEventDecoder, VelkarisEventCasesDecoderMuNid>;

namespace {

// Indexed by DAQ, then module, then detector entry; the innermost vector is the integer record of
// one detector. A pointer at any level may be NULL.
typedef std::vector<std::vector<std::vector<std::vector<Int4>*>*>*> PixelTable;

// One detector entry of the pixel store, in store order.
struct Detector {
    // Here daq and module are positions in the store, while detId, head and the two axis sizes
    // come from the record itself.
    UInt4 daq, module;
    Int4 detId, head, nx, ny;
};

// Flattens the nested store into a plain list, skipping NULL at every level; a NULL store gives an
// empty list. The order of the list fixes the order of the arrays in the matrix.
std::vector<Detector> Detectors(const PixelTable* store) {
    std::vector<Detector> out;
    if (store == NULL) return out;
    for (size_t i = 0; i < store->size(); ++i) {
        if ((*store)[i] == NULL) continue;
        for (size_t j = 0; j < (*store)[i]->size(); ++j) {
            const std::vector<std::vector<Int4>*>* mod = (*(*store)[i])[j];
            if (mod == NULL) continue;
            for (const std::vector<Int4>* e : *mod) {
                // Entries without both axes or without a head pixel hold no pixels.
                if (e == NULL || e->size() < 8 || (*e)[1] < 0 || (*e)[2] < 0) continue;
                // The size test above makes index 7 readable. Negative axis sizes become 0, so
                // such a detector adds no arrays and cannot wrap the unsigned total made in
                // _FillMatrix.
                Detector d = {static_cast<UInt4>(i), static_cast<UInt4>(j), (*e)[1], (*e)[2],
                              std::max((*e)[5], 0), std::max((*e)[7], 0)};
                out.push_back(d);
            }
        }
    }
    return out;
}

}  // namespace

EventDataConverterMuNid::EventDataConverterMuNid()
    : _MessageTag("EventDataConverterMuNid >> "), stools(new StringTools()) {}

EventDataConverterMuNid::~EventDataConverterMuNid() {
    // The string tools belong to this object alone; the private copy constructor and assignment
    // keep two converters from deleting the same pointer.
    delete stools;
    stools = NULL;
}

Int4 EventDataConverterMuNid::LoadParamFiles(std::string w_file, std::string d_file, std::string c_file) {
    if (!SetEventParams(w_file, d_file)) return 0;
    // The outcome of the case file does not enter the return value. A caller that needs to know
    // looks at the filter's isCaseInfoReady, as GetMuNidHistogram does.
    if (!c_file.empty()) SetCaseInfoParams(c_file);
    return 1;
}

bool EventDataConverterMuNid::SetTofOriginShift(UInt4 cType) { return _EventDecoder->SetTofOriginShift(cType); }

bool EventDataConverterMuNid::SetTofOriginShift(UInt4 cType, std::vector<Double> params) {
    return _EventDecoder->SetTofOriginShift(cType, params);
}

// Scans the pixels by rising id and stops at the first whose binning names an existing pattern. An
// entry starting with 2.0, for example, selects TofBinPtnInfo[2]. When nothing fits, the result is
// -1 and params stays as the caller passed it.
Int4 EventDataConverterMuNid::PutConvType(std::vector<Double>* params) {
    const WiringInfoEditorBase* w = _EventDecoder->_wirInfo;
    if (w == NULL) return -1;
    for (size_t p = 0; p < w->TofBinInfoList.size(); ++p) {
        const std::vector<Double>* e = w->TofBinInfoList[p];
        // Written as a negated comparison so that NaN is refused along with negative values;
        // neither may reach the cast to size_t below.
        if (e == NULL || e->empty() || !((*e)[0] >= 0.0)) continue;
        const size_t id = static_cast<size_t>((*e)[0]);
        const VelkarisTofBinPattern* pat = id < w->TofBinPtnInfo.size() ? w->TofBinPtnInfo[id] : NULL;
        if (pat == NULL) continue;
        // A pattern without a vector empties params, so the caller never mistakes older values for
        // parameters of this pattern.
        if (params != NULL) *params = pat->PatternVect == NULL ? std::vector<Double>() : *pat->PatternVect;
        return pat->type;
    }
    return -1;
}

Int4 EventDataConverterMuNid::LoadEventDataFiles(UInt4 runNumber, std::string pathToData, std::string pathToT0data) {
    return LoadEventDataFiles(std::vector<UInt4>(1, runNumber), pathToData, pathToT0data);
}

Int4 EventDataConverterMuNid::LoadEventDataFiles(std::vector<UInt4> runNumbers, std::string pathToData,
                                                 std::string pathToT0data) {
    // Searched afresh: a case-table search of the same run lists the
    // trigger modules and makes no index of the detector modules.
    return VelkarisLoadRunEvents(this, runNumbers, pathToData, pathToT0data, true, _MessageTag,
                                 VelkarisPlainRunLoadTexts());
}

Int4 EventDataConverterMuNid::SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 runNumber,
                                                        std::string pathToData, std::string pathToT0data,
                                                        UInt4 caseId) {
    return SetElementContainerMatrix(ecm, std::vector<UInt4>(1, runNumber), pathToData, pathToT0data, caseId);
}

Int4 EventDataConverterMuNid::SetElementContainerMatrix(ElementContainerMatrix* ecm, std::vector<UInt4> runNumbers,
                                                        std::string pathToData, std::string pathToT0data,
                                                        UInt4 caseId) {
    const Int4 r = LoadEventDataFiles(runNumbers, pathToData, pathToT0data);
    // A failed load ends here with its own code, before the matrix is touched.
    if (r != 0) return r;
    return SetElementContainerMatrix(ecm, caseId);
}

Int4 EventDataConverterMuNid::SetElementContainerMatrixForPseudOnLineMon(ElementContainerMatrix* ecm, UInt4 caseId,
                                                                         UInt4 runNo) {
    // This road loads no run, so the number must be set by hand; it appears in every pixel label,
    // by default as "Run999999(...)".
    _runNumber = runNo;
    return SetElementContainerMatrix(ecm, caseId);
}

Int4 EventDataConverterMuNid::SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId) {
    std::vector<Double> params;
    // The binning is checked before the fill, so a -3 leaves the matrix as it was.
    const Int4 type = PutConvType(&params);
    if (type < 0) {
        VelkarisError(_MessageTag + "SetElementContainerMatrix >> no pixel has a valid TOF binning");
        return -3;
    }
    const Int4 r = _FillMatrix(ecm, caseId);
    // _FillMatrix refuses a NULL matrix with -4, which is why ecm can be used without a test from
    // here on.
    if (r != 0) return r;
    HeaderBase* h = ecm->PutHeaderPointer();
    // _FillMatrix has made sure that this key exists. On a header that had none, the list ends up
    // as "E2H" followed by the tag of the conversion type.
    std::vector<std::string> done = h->PutStringVector(VELKARIS_KEY_HEAD_DATAPROCESSED);
    done.push_back(VelkarisConversionTag(type));
    // The same condition decides in _FillMatrix whether the arrays get this key. Change both
    // together, or the matrix header and the array headers will disagree.
    if (type == 20 && !params.empty()) {
        h->Add(VELKARIS_KEY_HEAD_EI, params[0]);
    }
    h->OverWrite(VELKARIS_KEY_HEAD_DATAPROCESSED, done);
    return 0;
}

// Allocates the whole matrix first, then fills it slot by slot. The X loop is serial and only the
// Y loop is shared among threads, so the order of the arrays does not depend on the number of
// threads.
Int4 EventDataConverterMuNid::_FillMatrix(ElementContainerMatrix* ecm, UInt4 caseId) {
    if (ecm == NULL) {
        VelkarisError(_MessageTag + "SetElementContainerMatrix >> no matrix given");
        return -4;
    }
    std::vector<Double> params;
    const Int4 type = PutConvType(&params);
    if (type < 0) return -3;
    HeaderBase* mh = ecm->PutHeaderPointer();
    AddRunInfoToHeader(mh, caseId);
    if (mh->CheckKey(VELKARIS_KEY_HEAD_DATAPROCESSED) != 1)
        mh->Add(VELKARIS_KEY_HEAD_DATAPROCESSED, std::vector<std::string>(1, "E2H"));

    MuNidEventDecoder* dec = _EventDecoder;
    WiringInfoEditorBase* wir = dec->_wirInfo;
    DetectorInfoEditorReadout2d* det = dec->_detInfo;
    // Without wiring the list is empty and the detector loop does not run, so wir is not
    // dereferenced there.
    const std::vector<Detector> dets = Detectors(wir == NULL ? NULL : wir->PixelInfoStore);
    UInt4 total = 0;
    // The total must equal the number of Set calls below. Two detectors with 4 and 3 X channels
    // give 7 arrays: slots 0 to 3 for the first, 4 to 6 for the second.
    for (const Detector& d : dets) total += static_cast<UInt4>(d.nx);
    ecm->Allocate(total);

    const bool withEi = type == 20 && !params.empty();
    const Double ei = withEi ? params[0] : 0.0;

    // Bank of every detector id and its place in the bank's list; the bank
    // lists of the matrix header come from the same tables once the arrays
    // are in, as the Nodrik converter writes them.
    const size_t numDetIds = (wir == NULL || wir->MaxDetId == 0xFFFFFFFFu) ? 0 : static_cast<size_t>(wir->MaxDetId) + 1;
    // The id count is the highest detector id plus one, so a MaxDetId of 11 gives 12. It is 0
    // without wiring or when MaxDetId is 0xFFFFFFFF.
    const VelkarisNodrikBanks banks(det, numDetIds);

    // Made once before the threads start, so that they do not have to build it while filling; the
    // matching flag is cleared after the loop.
    _MakeXaxisCache();
    // OpenMP needs a positive thread count, so an unset 0 means one thread.
    const Int4 team = static_cast<Int4>(_NumOfMulTh == 0 ? 1 : _NumOfMulTh);
    const std::string runText = stools->UInt4ToString(_runNumber);
    UInt4 slot = 0;
    UInt4 withoutPosition = 0;
    for (const Detector& d : dets) {
        // A detector id beyond the end of the mask list counts as unmasked. Detectors() has
        // already dropped negative ids, so the cast keeps the value.
        const bool masked = static_cast<size_t>(d.detId) < _MaskedDetIds.size() && _MaskedDetIds[d.detId];
        const VelkarisDetInfo* info = wir->PutDetInfo(d.daq, d.module, static_cast<UInt4>(d.detId));
        // Stays empty when the detector table has no entry for this id; the position key is then
        // left out of the array headers.
        std::vector<Double> posInfo;
        if (det != NULL && det->detPositionInfoVect != NULL &&
            static_cast<size_t>(d.detId) < det->detPositionInfoVect->size() &&
            (*det->detPositionInfoVect)[d.detId] != NULL)
            posInfo = *(*det->detPositionInfoVect)[d.detId];
        const std::string detText = stools->Int4ToString(d.detId);
        for (Int4 x = 0; x < d.nx; ++x) {
            ElementContainerArray* eca = new ElementContainerArray();
            HeaderBase* ah = eca->PutHeaderPointer();
            ah->Add(VELKARIS_KEY_HEAD_MASKED, masked ? 1 : 0);
            ah->Add(VELKARIS_KEY_HEAD_DETTYPE, info == NULL ? std::string() : info->detType);
            // Numbers the arrays across detectors: detector 3 with 64 X channels gets 197 for x =
            // 5. The numbers stay distinct between detectors as long as these have the same X
            // size.
            ah->Add("PSDID", d.detId * d.nx + x);
            ah->Add(VELKARIS_KEY_HEAD_DETID, d.detId * d.nx + x);
            ah->Add(VELKARIS_KEY_HEAD_XPOS, x);
            if (banks.Any()) banks.AddArrayKeys(ah, d.detId);
            ah->Add(VELKARIS_KEY_HEAD_MASKDEC, std::vector<Int4>(1, -1));
            if (!posInfo.empty()) ah->Add(VELKARIS_KEY_HEAD_DETPOSINFO, posInfo);
            if (withEi) ah->Add(VELKARIS_KEY_HEAD_EI, ei);
            // The array gets its full size before the threads start. Each of them then sets only
            // its own y places, so no lock is needed here.
            eca->Allocate(static_cast<UInt4>(d.ny));
            const std::string xText = "," + std::to_string(x) + ",";
#pragma omp parallel for schedule(static) num_threads(team) reduction(+ : withoutPosition)
            for (Int4 y = 0; y < d.ny; ++y) {
                // Y runs fastest within a detector: with head 1000 and 128 Y channels, x = 2 and y
                // = 5 give 1000 + 256 + 5 = 1261.
                const UInt4 pixel = static_cast<UInt4>(d.head + x * d.ny + y);
                ElementContainer* ec = new ElementContainer();
                HeaderBase* ch = ec->PutHeaderPointer();
                VelkarisAddPixelKeys(ch, d.detId, pixel);
                ch->Add(VELKARIS_KEY_HEAD_XPOS, x);
                ch->Add(VELKARIS_KEY_HEAD_YPOS, y);
                // Run 123, detector 4, x = 2, y = 5 reads "Run123(4,2,5)"; xText already carries
                // both commas.
                ch->Add(VELKARIS_KEY_HEAD_LABEL, "Run" + runText + "(" + detText + xText + std::to_string(y) + ")");
                // A detector the geometry refused has no position: its pixels
                // keep their counts without position and solid angle.
                const std::vector<Double>* pos =
                    pixel < dec->_pixelPositionVect.size() ? dec->_pixelPositionVect[pixel] : NULL;
                if (pos != NULL && pos->size() >= 3) {
                    ch->Add(VELKARIS_KEY_HEAD_PIXELPOSITION, std::vector<Double>(pos->begin(), pos->begin() + 3));
                    // The first three values are the position. Only a vector of exactly six also
                    // holds the coverage, in its last three.
                    if (pos->size() == 6)
                        ch->Add(VELKARIS_KEY_HEAD_PIXELCOVERAGE, std::vector<Double>(pos->begin() + 3, pos->end()));
                    ch->Add(VELKARIS_KEY_HEAD_PIXELSOLIDANGLE, dec->_pixelSolidAngleVect[pixel]);
                } else {
                    // Each thread counts in its own copy, and the reduction adds the copies up at
                    // the end of the loop.
                    ++withoutPosition;
                }
                SetElementContainerNodrik(pixel, ec, caseId);
                // Must follow the fill. A container left empty, as for case 0 or a pixel without
                // binning, gets 0 without a call to Sum.
                ch->Add(VELKARIS_KEY_HEAD_TOTALCOUNTS, ec->PutSize() == 0 ? 0.0 : ec->Sum());
                eca->Set(static_cast<UInt4>(y), ec);
            }
            ecm->Set(slot++, eca);
        }
    }
    _XaxisCacheActive = false;
    if (banks.Any()) banks.AddMatrixKeys(ecm, _MessageTag, true);
    if (withoutPosition != 0)
        VelkarisWarning(_MessageTag + "SetElementContainerMatrix >> " + stools->UInt4ToString(withoutPosition) +
                        " pixels without a position");
    return 0;
}

// Case 0 leaves the container empty without a message, while a pixel without a binning type is
// reported. _FillMatrix calls this from several threads at once, each with a container of its own.
void EventDataConverterMuNid::SetElementContainerNodrik(UInt4 outer_pixel_id, ElementContainer* ec, UInt4 caseId) {
    if (caseId == 0) return;
    if (_EventDecoder->PutTofBinType(outer_pixel_id) < 0) {
        VelkarisError(_MessageTag + "There is no information of tof_bin_type.");
        return;
    }
    SetElementContainer(outer_pixel_id, ec, caseId);
}

Int4 EventDataConverterMuNid::SetDataPathTest(std::string dataPath, std::string t0Path, UInt4 runNo) {
    SetDataPath(dataPath, t0Path, runNo, false, NULL, NULL, true);
    // SetDataPath leaves its outcome in _Status, which is turned into a return code here.
    return _Status ? 0 : -1;
}

// Tries three sources in turn: an index the search already found, a new one beside the event
// files, and a new one in the private folder. An empty result means that there is no index.
std::vector<std::string> EventDataConverterMuNid::_TriggerIndex(const std::string& key,
                                                                const std::vector<std::string>& events) {
    if (_T0DataFiles._Check(key) >= 0 && !_T0DataFiles.Find(key).empty()) return _T0DataFiles.Find(key);
    if (events.empty()) return std::vector<std::string>();
    // Trigger records keep the Nodrik T0 and clock layout, whatever the detectors.
    T0TreatToolsNodrik tools;
    if (tools.readOrgEvent(events) != 0) return std::vector<std::string>();
    // The name is cut from the end of the first path: 20 characters of stem are kept and the last
    // 4 replaced by ".t0b". A path of 40 characters splits into a folder part of 16, the stem and
    // 4 dropped characters. The one index covers all files of the module but is named after the
    // first.
    const std::string name = events[0].size() >= 24 ? events[0].substr(events[0].size() - 24, 20) + ".t0b" : "";
    if (name.empty()) return std::vector<std::string>();
    // Cannot wrap below zero, because a path shorter than 24 characters has left the name empty
    // and returned above.
    const std::string folder = events[0].substr(0, events[0].size() - 24);
    if (VelkarisSaveT0IndexExclusive(&tools, folder, name, false) >= 0)
        return std::vector<std::string>(1, _JoinPath(folder, name));
    // Reached when the index could not be saved beside the event files, for example in a folder
    // without write permission.
    const std::string priv = VelkarisPrivateTempFolder();
    if (!priv.empty() && VelkarisSaveT0IndexExclusive(&tools, priv, name, true) >= 0)
        return std::vector<std::string>(1, _JoinPath(priv, name));
    VelkarisWarning(_MessageTag + "LoadTrigEventFiles >>> Fails to create .t0b files =" + name);
    return std::vector<std::string>();
}

void EventDataConverterMuNid::MakeCaseTable(UInt4 runno, std::string pathToData, std::string pathToT0data,
                                            std::string trigModKey) {
    // Indexes of the trigger modules are made below with their own tools:
    // the search must not scan their 8-byte records as MuNid records.
    SetDataPath(pathToData, pathToT0data, runno, true, NULL, NULL, false);
    if (!_Status) {
        VelkarisError(_MessageTag + "LoadTrigEventFiles >>> fails to SetDataPath ");
        return;
    }
    const std::vector<std::vector<Int4>*>* store =
        _EventDecoder->_wirInfo == NULL ? NULL : _EventDecoder->_wirInfo->TrigInfoStore;
    if (store != NULL) {
        for (size_t i = 0; i < store->size(); ++i) {
            const std::vector<Int4>* e = (*store)[i];
            if (e == NULL) continue;
            // Elements 1 and 2 are the DAQ and module numbers that make up the file key. Negative
            // values must be stopped here, before the casts to unsigned.
            if (e->size() < 3 || (*e)[1] < 0 || (*e)[2] < 0) continue;
            const std::string key = VelkarisModuleKey(static_cast<UInt4>((*e)[1]), static_cast<UInt4>((*e)[2]));
            const std::vector<std::string> events = _DataFiles.Find(key);
            // The reader gets the position in the store, and skipped entries still count: if entry
            // 0 is NULL, entry 1 is read with index 1, not 0.
            ReadCaseEvent(static_cast<UInt4>(i), events, _TriggerIndex(key, events));
        }
    } else {
        VelkarisWarning(_MessageTag + "LoadTrigEventFiles >>> caseInfoStore is NULL ");
        std::string key = trigModKey;
        // Without a trigger table the caller's key is used if the search found files for it,
        // otherwise the first key found. With no files at all the key is empty and the reader gets
        // empty lists.
        if (key.empty() || _DataFiles._Check(key) < 0) key = _DataFiles.Size() == 0 ? "" : _DataFiles.PutKey(0);
        const std::vector<std::string> events = key.empty() ? std::vector<std::string>() : _DataFiles.Find(key);
        ReadCaseEvent(0, events, _TriggerIndex(key, events));
    }
    // _Status was true when the search ended, so false here comes from the steps after it.
    if (!_Status) VelkarisError(_MessageTag + "LoadTrigEventFiles >>> fails to read event data files ");
}

void EventDataConverterMuNid::LoadKwistelEventFile(UInt4 runno, std::string pathToData, std::string pathToT0data) {
    MakeCaseTable(runno, pathToData, pathToT0data, "");
}

void EventDataConverterMuNid::ReadKwistelEventFile(std::string pathToTrigData, UInt4 index) {
    // Reads the one file named by the caller, with no search and an empty list of T0 indexes.
    ReadCaseEventFiles(index, std::vector<std::string>(1, pathToTrigData), std::vector<std::string>());
}

std::vector<UInt4> EventDataConverterMuNid::DumpCaseTable(UInt4 i1, UInt4 i2, bool isI1Size, bool isI2Size) {
    return VelkarisDumpCaseTable(_CaseDecoder->PutCaseTable(), i1, i2, isI1Size, isI2Size);
}

std::vector<Double> EventDataConverterMuNid::PutListOfCounterConditions() {
    return VelkarisFlattenCounterConditions(_CaseDecoder->PutFilter()->PutListOfCounterConditions());
}
