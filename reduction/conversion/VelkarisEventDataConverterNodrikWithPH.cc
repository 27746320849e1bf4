#include "reduction/conversion/VelkarisEventDataConverterNodrikWithPH.hh"

#include "core/SearchInHeader.hh"
#include "reduction/conversion/VelkarisCaseTableTools.hh"
#include "reduction/conversion/VelkarisPulseHeightTools.hh"
#include "reduction/environment/VelkarisLogger.hh"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iostream>

template class VelkarisEventDataConverterTemplateWithPH<VelkarisNodrikEventDecoderBase, VelkarisEventCasesDecoderTrig>;

VelkarisEventDataConverterNodrikWithPH::VelkarisEventDataConverterNodrikWithPH()
    : _MessageTag("VelkarisEventDataConverterNodrikWithPH >> "), stools(new StringTools()) {}

VelkarisEventDataConverterNodrikWithPH::~VelkarisEventDataConverterNodrikWithPH() {
    delete stools;
    stools = NULL;
}

bool VelkarisEventDataConverterNodrikWithPH::LoadParamFiles(std::string w_file, std::string d_file,
                                                            std::string c_file) {
    if (!SetEventParams(w_file, d_file)) return false;
    if (!c_file.empty()) SetCaseInfoParams(c_file);
    return true;
}

void VelkarisEventDataConverterNodrikWithPH::SetElementContainerNodrik(UInt4 outer_pixel_id, ElementContainer* ec,
                                                                       UInt4 caseId) {
    if (caseId == 0) return;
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
    static const VelkarisNodrikLoadTexts texts = {
        "ReadEventData > There is no information about pixels from WiringInfo.xml",
        "LoadEventDataFiles >>> fails to SetDataPath ", "ReadEventData >>> fails to read Event data (daq=", false};
    return VelkarisLoadNodrikEventFiles(this, runNumbers, pathToData, pathToT0data, _MessageTag, texts);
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
    if (r != 0) return r;
    return SetElementContainerMatrix(ecm, caseId);
}

Int4 VelkarisEventDataConverterNodrikWithPH::SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId) {
    return VelkarisFillAndTagNodrikMatrix(this, ecm, caseId);
}

Int4 VelkarisEventDataConverterNodrikWithPH::SetElementContainerMatrixForPseudOnLineMon(ElementContainerMatrix* ecm,
                                                                                        UInt4 caseId, UInt4 runNo) {
    _runNumber = runNo;
    return _SetElementContainerMatrix(ecm, caseId);
}

Int4 VelkarisEventDataConverterNodrikWithPH::_SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId) {
    if (ecm == NULL) {
        VelkarisError(_MessageTag + "SetElementContainerMatrix >> no matrix given");
        return -4;
    }
    HeaderBase* mh = ecm->PutHeaderPointer();
    if (!AddRunInfoToHeader(mh, caseId)) return -4;
    std::vector<Double> params;
    const Int4 type = VelkarisNodrikConvType(_EventDecoder, &params);
    if (type < 0) return -3;
    mh->Add(VELKARIS_KEY_HEAD_DATAPROCESSED, std::vector<std::string>(1, "E2H"));

    VelkarisNodrikEventDecoderBase* dec = _EventDecoder;
    WiringInfoEditorNodrik* wir = dec->_wirInfo;
    DetectorInfoEditorNodrik* det = dec->_detInfo;
    const std::vector<VelkarisNodrikDetectorSlot> slots = VelkarisNodrikDetectorSlots(wir);
    const clock_t started = clock();
    ecm->Allocate(static_cast<UInt4>(slots.size()));

    const bool withEi = type == 20 && !params.empty();
    const size_t numDetIds = wir == NULL ? 0 : static_cast<size_t>(wir->MaxDetId) + 1;
    const VelkarisNodrikBanks banks(det, numDetIds);

    _MakeXaxisCache();
    const UInt4 team = _NumOfMulTh == 0 ? 1 : _NumOfMulTh;
    const std::string runText = stools->UInt4ToString(_runNumber);
    for (size_t s = 0; s < slots.size(); ++s) {
        const VelkarisNodrikDetectorSlot& d = slots[s];
        ElementContainerArray* eca = new ElementContainerArray();
        HeaderBase* ah = eca->PutHeaderPointer();
        // Detectors of modules that failed to load are masked, as the plain
        // converter does: their empty spectra are not data.
        const bool masked = d.detId >= 0 && static_cast<size_t>(d.detId) < _MaskedDetIds.size() &&
                            _MaskedDetIds[static_cast<size_t>(d.detId)];
        ah->Add(VELKARIS_KEY_HEAD_MASKED, masked ? 1 : 0);
        ah->Add(VELKARIS_KEY_HEAD_DETTYPE, VELKARIS_KEY_HEAD_DETTYPE_PSD);
        ah->Add("PSDID", d.detId);
        ah->Add(VELKARIS_KEY_HEAD_DETID, d.detId);
        if (banks.Any()) banks.AddArrayKeys(ah, d.detId);
        ah->Add(VELKARIS_KEY_HEAD_MASKDEC, std::vector<Int4>(1, -1));
        ah->Add("PulseHeight", d.detId < 0 ? std::vector<Int4>(_MaxOfChannels, 0)
                                           : PutPulseHeight(static_cast<UInt4>(d.detId)));
        if (det != NULL && d.detId >= 0) {
            const std::vector<Double> pos = det->PutPositionInfoParams(static_cast<UInt4>(d.detId));
            if (!pos.empty()) ah->Add(VELKARIS_KEY_HEAD_DETPOSINFO, pos);
        }
        if (withEi) ah->Add(VELKARIS_KEY_HEAD_EI, params[0]);

        const UInt4 n = d.Pixels();
        std::vector<ElementContainer*> made(n, NULL);
        const UInt4 p0 = n == 0 ? 0 : static_cast<UInt4>(d.headPixel);
        const std::string detText = stools->Int4ToString(d.detId);
#pragma omp parallel for num_threads(team) schedule(static)
        for (Int8 i = 0; i < static_cast<Int8>(n); ++i) {
            const UInt4 pixel = p0 + static_cast<UInt4>(i);
            ElementContainer* ec = new ElementContainer();
            HeaderBase* ch = ec->PutHeaderPointer();
            ch->Add("PSDID", d.detId);
            ch->Add(VELKARIS_KEY_HEAD_DETID, d.detId);
            ch->Add(VELKARIS_KEY_HEAD_MASKED, 0);
            ch->Add(VELKARIS_KEY_HEAD_PIXELID, static_cast<Int4>(pixel));
            ch->Add(VELKARIS_KEY_HEAD_LABEL, "Run" + runText + "(" + detText + "," + std::to_string(i) + ")");
            const std::vector<Double>* pos =
                pixel < dec->_pixelPositionVect.size() ? dec->_pixelPositionVect[pixel] : NULL;
            if (pos != NULL && pos->size() >= 3)
                ch->Add(VELKARIS_KEY_HEAD_PIXELPOSITION, std::vector<Double>(pos->begin(), pos->begin() + 3));
            ch->Add(VELKARIS_KEY_HEAD_PIXELSOLIDANGLE,
                    pixel < dec->_pixelSolidAngleVect.size() ? dec->_pixelSolidAngleVect[pixel] : 0.0);
            SetElementContainerNodrik(pixel, ec, caseId);
            ch->Add(VELKARIS_KEY_HEAD_TOTALCOUNTS, ec->PutSize() == 0 ? 0.0 : ec->Sum());
            made[static_cast<size_t>(i)] = ec;
        }
        eca->Allocate(n);
        for (UInt4 i = 0; i < n; ++i) eca->Set(i, made[i]);
        ecm->Set(static_cast<UInt4>(s), eca);
    }
    _DropXaxisCache();

    if (banks.Any()) {
        VelkarisMessage(_MessageTag + " Create Bank Info");
        banks.AddMatrixKeys(ecm, _MessageTag, false);
    }
    const clock_t finished = clock();
    VelkarisMessage(_MessageTag + ">> Cost of time=" + stools->DoubleToString(static_cast<Double>(finished - started)));
    return 0;
}

void VelkarisEventDataConverterNodrikWithPH::LoadKwistelEventFile(UInt4 runno, std::string pathToData,
                                                                  std::string pathToT0data) {
    VelkarisLoadTriggerRun(this, runno, pathToData, pathToT0data, _MessageTag,
                           "LoadTrigEventFiles >>> Not Found Data Folder.", "", false);
}

void VelkarisEventDataConverterNodrikWithPH::ReadKwistelEventFile(std::string pathToTrigData, UInt4 index) {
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
    return _Status ? 0 : -1;
}

// ---- spectra as containers ----

bool VelkarisEventDataConverterNodrikWithPH::PutPulseHeightOfDet(ElementContainerArray* eca, ElementContainer* ec,
                                                                 UInt4 binSize) {
    if (eca == NULL || ec == NULL) return false;
    if (binSize == 0) {
        VelkarisError(_MessageTag + "PutPulseHeightOfDet >> binSize must be at least 1");
        return false;
    }
    HeaderBase* ah = eca->PutHeaderPointer();
    const std::vector<Int4> v = ah->PutInt4Vector("PulseHeight");
    const size_t N = v.size(), b = binSize;
    std::vector<Double> edges, counts, errors;
    // Every whole bin: [k b, (k + 1) b) for (k + 1) b <= N.
    for (size_t lo = 0; N >= b && lo <= N - b; lo += b) {
        Int8 sum = 0;
        for (size_t c = lo; c < lo + b; ++c) sum += v[c];
        edges.push_back(static_cast<Double>(lo));
        counts.push_back(static_cast<Double>(sum));
        errors.push_back(std::sqrt(static_cast<Double>(sum)));
    }
    edges.push_back(static_cast<Double>(counts.size() * b));
    ec->Add("PulseHeight", edges, "None");
    ec->Add("Counts", counts, "Counts");
    ec->Add("Error", errors, "Counts");
    // No bin makes no histogram: the vectors stay without keys.
    if (!counts.empty()) ec->SetKeys("PulseHeight", "Counts", "Error");
    const Int4 detId = ah->CheckKey(VELKARIS_KEY_HEAD_DETID) == 1 ? ah->PutInt4(VELKARIS_KEY_HEAD_DETID) : 0;
    HeaderBase* h = ec->PutHeaderPointer();
    h->Add("DetId", detId);
    h->Add(VELKARIS_KEY_HEAD_LABEL, "DetId=" + stools->Int4ToString(detId));
    return true;
}

ElementContainer VelkarisEventDataConverterNodrikWithPH::PutPulseHeightOfDet(ElementContainerArray* eca,
                                                                             UInt4 binSize) {
    ElementContainer ec;
    PutPulseHeightOfDet(eca, &ec, binSize);
    return ec;
}

bool VelkarisEventDataConverterNodrikWithPH::PutPulseHeightOfDet(ElementContainerMatrix* ecm, ElementContainer* ec,
                                                                 UInt4 OuterDetId, UInt4 binSize) {
    if (ecm == NULL) return false;
    SearchInHeader search(ecm);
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
    eca->InputHeader(ecm->PutHeader());
    if (ecm->PutSize() == 0) return false;
    if (binSize == 0) {
        VelkarisError(_MessageTag + "PutPulseHeightAll >> binSize must be at least 1");
        return false;
    }
    bool allHaveDetId = true;
    for (UInt4 i = 0; i < ecm->PutSize() && allHaveDetId; ++i)
        allHaveDetId = ecm->PutPointer(i)->PutHeaderPointer()->CheckKey("DetId") == 1;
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
    std::sort(ids.begin(), ids.end());
    for (size_t k = 0; k < ids.size(); ++k) {
        ElementContainer ec;
        if (PutPulseHeightOfDet(ecm, &ec, static_cast<UInt4>(ids[k]), binSize)) eca->Add(ec);
    }
    return true;
}

ElementContainerArray VelkarisEventDataConverterNodrikWithPH::PutPulseHeightAll(ElementContainerMatrix* ecm,
                                                                                UInt4 binSize) {
    ElementContainerArray eca;
    if (!PutPulseHeightAll(ecm, &eca, binSize)) {
        ElementContainerArray empty;
        return empty;
    }
    return eca;
}
