#include "reduction/conversion/VelkarisEventDataConverterNodrik.hh"
#include "reduction/conversion/VelkarisCaseTableTools.hh"
#include "reduction/conversion/VelkarisNodrikMatrixTools.hh"

#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"
#include "reduction/environment/VelkarisLogger.hh"

#include <algorithm>
#include <omp.h>

namespace {

typedef std::vector<std::vector<std::vector<std::vector<Int4>*>*>*> PixelTable;

std::string ConversionTag(Int4 type) {
    if (type == 22) return "TOF TO Q";
    if (type == 21) return "TOF TO ENERGY";
    if (type == 20) return "TOF TO ENERGY TRANSFER";
    return "EVENTS TO TOF";
}

}  // namespace

VelkarisEventDataConverterNodrik::VelkarisEventDataConverterNodrik() : stools(NULL) { Initialize(); }

VelkarisEventDataConverterNodrik::~VelkarisEventDataConverterNodrik() {
    delete stools;
    stools = NULL;
}

void VelkarisEventDataConverterNodrik::Initialize() {
    _MessageTag = "VelkarisEventDataConverterNodrik >> ";
    delete stools;
    stools = new StringTools();
}

bool VelkarisEventDataConverterNodrik::LoadParamFiles(std::string w_file, std::string d_file, std::string c_file) {
    if (!SetEventParams(w_file, d_file)) return false;
    if (c_file.empty()) return true;
    SetCaseInfoParams(c_file);
    return true;
}

bool VelkarisEventDataConverterNodrik::SetTofOriginShift(UInt4 cType) { return _EventDecoder->SetTofOriginShift(cType); }

bool VelkarisEventDataConverterNodrik::SetTofOriginShift(UInt4 cType, std::vector<Double> params) {
    return _EventDecoder->SetTofOriginShift(cType, params);
}

Int4 VelkarisEventDataConverterNodrik::PutConvType() {
    const WiringInfoEditorNodrik* w = _EventDecoder->_wirInfo;
    if (w == NULL) return -1;
    for (size_t p = 0; p < w->TofBinInfoList.size(); ++p) {
        if (w->TofBinInfoList[p] == NULL) continue;
        const Int4 t = _EventDecoder->PutTofBinType(static_cast<UInt4>(p));
        if (t >= 0) return t;
    }
    return -1;
}

Int4 VelkarisEventDataConverterNodrik::SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 runNuber,
                                                                 std::string pathToData, std::string pathToT0data,
                                                                 UInt4 caseId) {
    return SetElementContainerMatrix(ecm, std::vector<UInt4>(1, runNuber), pathToData, pathToT0data, caseId);
}

Int4 VelkarisEventDataConverterNodrik::SetElementContainerMatrix(ElementContainerMatrix* ecm,
                                                                 std::vector<UInt4> runNuber, std::string pathToData,
                                                                 std::string pathToT0data, UInt4 caseId) {
    const Int4 r = LoadEventDataFiles(runNuber, pathToData, pathToT0data);
    if (r != 0) return r;
    return SetElementContainerMatrix(ecm, caseId);
}

// SetElementContainerMatrixForPseudOnLineMon: VelkarisEventDataConverterMonitorFill.cc.

Int4 VelkarisEventDataConverterNodrik::SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId) {
    const Int4 type = PutConvType();
    if (type < 0) {
        VelkarisError(_MessageTag + "SetElementContainerMatrix >> no pixel has a valid TOF binning");
        return -3;
    }
    const Int4 r = _SetElementContainerMatrix(ecm, caseId);
    if (r != 0) return r;
    HeaderBase* h = ecm->PutHeaderPointer();
    std::vector<std::string> done = h->PutStringVector(VELKARIS_KEY_HEAD_DATAPROCESSED);
    done.push_back(ConversionTag(type));
    if (type == 20 && _ConvTypeParams().size() > 0) h->Add(VELKARIS_KEY_HEAD_EI, _ConvTypeParams()[0]);
    h->OverWrite(VELKARIS_KEY_HEAD_DATAPROCESSED, done);
    return 0;
}

std::vector<Double> VelkarisEventDataConverterNodrik::_ConvTypeParams() {
    // The parameters of the pattern that gave the conversion type: those of
    // the lowest pixel id with a TOF binning.
    const WiringInfoEditorNodrik* w = _EventDecoder->_wirInfo;
    if (w == NULL) return std::vector<Double>();
    for (size_t p = 0; p < w->TofBinInfoList.size(); ++p) {
        const std::vector<Double>* e = w->TofBinInfoList[p];
        if (e == NULL || e->empty() || _EventDecoder->PutTofBinType(static_cast<UInt4>(p)) < 0) continue;
        const VelkarisTofBinPattern* pat = w->TofBinPtnInfo[static_cast<size_t>((*e)[0])];
        return pat->PatternVect == NULL ? std::vector<Double>() : *pat->PatternVect;
    }
    return std::vector<Double>();
}

Int4 VelkarisEventDataConverterNodrik::_SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId) {
    if (ecm == NULL) {
        VelkarisError(_MessageTag + "SetElementContainerMatrix >> no matrix given");
        return -4;
    }
    HeaderBase* mh = ecm->PutHeaderPointer();
    if (!AddRunInfoToHeader(mh, caseId)) return -4;
    const Int4 type = PutConvType();
    if (type < 0) return -3;
    mh->Add(VELKARIS_KEY_HEAD_DATAPROCESSED, std::vector<std::string>(1, "E2H"));

    VelkarisNodrikEventDecoderBase* dec = _EventDecoder;
    WiringInfoEditorNodrik* wir = dec->_wirInfo;
    DetectorInfoEditorNodrik* det = dec->_detInfo;
    const std::vector<VelkarisNodrikDetectorSlot> slots = VelkarisNodrikDetectorSlots(wir);
    ecm->Allocate(static_cast<UInt4>(slots.size()));

    const bool withEi = type == 20 && !_ConvTypeParams().empty();
    const Double ei = withEi ? _ConvTypeParams()[0] : 0.0;

    // Banks: the bank and the index in it of every detector id.
    const VelkarisNodrikBanks banks(det, wir == NULL ? 0 : static_cast<size_t>(wir->MaxDetId) + 1);

    _MakeXaxisCache();
    const UInt4 team = _NumOfMulTh == 0 ? 1 : _NumOfMulTh;
    const std::string runText = stools->UInt4ToString(_runNumber);

    // Headers detector by detector, then every pixel of every detector in
    // one team: a team per detector met at a barrier 1024 times a run of
    // 10^5 pixels, and on a busy machine each meeting waits for the worker
    // that lost its processor (8 threads: 10 s against 3 s on 2).
    struct Pixels {
        ElementContainerArray* eca;
        UInt4 p0, n;
        size_t first;  // of the detector's pixels in the team's list
        std::string detText;
    };
    std::vector<Pixels> dets(slots.size());
    size_t total = 0;
    for (size_t s = 0; s < slots.size(); ++s) {
        const VelkarisNodrikDetectorSlot& d = slots[s];
        ElementContainerArray* eca = new ElementContainerArray();
        HeaderBase* ah = eca->PutHeaderPointer();
        const bool masked = d.detId >= 0 && static_cast<size_t>(d.detId) < _MaskedDetIds.size() &&
                            _MaskedDetIds[static_cast<size_t>(d.detId)];
        ah->Add(VELKARIS_KEY_HEAD_MASKED, masked ? 1 : 0);
        const VelkarisDetInfo* info =
            (wir == NULL || d.detId < 0) ? NULL : wir->PutDetInfo(d.daq, d.module, static_cast<UInt4>(d.detId));
        if (info == NULL)
            VelkarisWarning(_MessageTag + "SetElementContainerMatrix >> no wiring record of DETID=" +
                            stools->Int4ToString(d.detId));
        ah->Add(VELKARIS_KEY_HEAD_DETTYPE, info == NULL ? std::string() : info->detType);
        ah->Add("PSDID", d.detId);
        ah->Add(VELKARIS_KEY_HEAD_DETID, d.detId);
        if (banks.Any()) banks.AddArrayKeys(ah, d.detId);
        ah->Add(VELKARIS_KEY_HEAD_MASKDEC, std::vector<Int4>(1, -1));
        if (det != NULL && d.detId >= 0) {
            const std::vector<Double> pos = det->PutPositionInfoParams(static_cast<UInt4>(d.detId));
            if (!pos.empty()) ah->Add(VELKARIS_KEY_HEAD_DETPOSINFO, pos);
        }
        if (withEi) ah->Add(VELKARIS_KEY_HEAD_EI, ei);

        // A tube that was never numbered has no pixels to fill.
        const UInt4 n = (d.detId < 0 || d.headPixel < 0 || d.numPixels < 0) ? 0 : static_cast<UInt4>(d.numPixels);
        Pixels& P = dets[s];
        P.eca = eca;
        P.p0 = n == 0 ? 0 : static_cast<UInt4>(d.headPixel);
        P.n = n;
        P.first = total;
        P.detText = stools->Int4ToString(d.detId);
        total += n;
    }

    std::vector<ElementContainer*> made(total, NULL);
    std::vector<UChar> withoutPosition(total, 0);
    std::vector<UInt4> detOf(total, 0);
    for (size_t s = 0; s < dets.size(); ++s)
        std::fill(detOf.begin() + dets[s].first, detOf.begin() + dets[s].first + dets[s].n, static_cast<UInt4>(s));
#pragma omp parallel num_threads(team)
    {
#pragma omp for schedule(dynamic, 64)
        for (Int8 k = 0; k < static_cast<Int8>(total); ++k) {
            const Pixels& P = dets[detOf[static_cast<size_t>(k)]];
            const VelkarisNodrikDetectorSlot& d = slots[detOf[static_cast<size_t>(k)]];
            const UInt4 i = static_cast<UInt4>(static_cast<size_t>(k) - P.first);
            const UInt4 pixel = P.p0 + i;
            ElementContainer* ec = new ElementContainer();
            HeaderBase* ch = ec->PutHeaderPointer();
            ch->Add("PSDID", d.detId);
            ch->Add(VELKARIS_KEY_HEAD_DETID, d.detId);
            ch->Add(VELKARIS_KEY_HEAD_MASKED, 0);
            ch->Add(VELKARIS_KEY_HEAD_PIXELID, static_cast<Int4>(pixel));
            ch->Add(VELKARIS_KEY_HEAD_LABEL, "Run" + runText + "(" + P.detText + "," + std::to_string(i) + ")");
            const std::vector<Double>* pos =
                pixel < dec->_pixelPositionVect.size() ? dec->_pixelPositionVect[pixel] : NULL;
            if (pos != NULL && pos->size() >= 3) {
                ch->Add(VELKARIS_KEY_HEAD_PIXELPOSITION, std::vector<Double>(pos->begin(), pos->begin() + 3));
                if (pos->size() == 6)
                    ch->Add(VELKARIS_KEY_HEAD_PIXELCOVERAGE, std::vector<Double>(pos->begin() + 3, pos->end()));
            } else {
                withoutPosition[static_cast<size_t>(k)] = 1;
            }
            ch->Add(VELKARIS_KEY_HEAD_PIXELSOLIDANGLE,
                    pixel < dec->_pixelSolidAngleVect.size() ? dec->_pixelSolidAngleVect[pixel] : 0.0);
            SetElementContainerNodrik(pixel, ec, caseId);
            ch->Add(VELKARIS_KEY_HEAD_TOTALCOUNTS, ec->PutSize() == 0 ? 0.0 : ec->Sum());
            made[static_cast<size_t>(k)] = ec;
        }
    }

    for (size_t s = 0; s < dets.size(); ++s) {
        const Pixels& P = dets[s];
        UInt4 without = 0;
        for (UInt4 i = 0; i < P.n; ++i) without += withoutPosition[P.first + i];
        if (without != 0)
            VelkarisWarning(_MessageTag + "SetElementContainerMatrix >> DETID=" + P.detText + ": " +
                            stools->UInt4ToString(without) + " pixels without a position");
        P.eca->Allocate(P.n);
        for (UInt4 i = 0; i < P.n; ++i) P.eca->Set(i, made[P.first + i]);
        ecm->Set(static_cast<UInt4>(s), P.eca);
    }
    _DropXaxisCache();

    if (banks.Any()) banks.AddMatrixKeys(ecm, _MessageTag, true);
    return 0;
}

void VelkarisEventDataConverterNodrik::SetElementContainerNodrik(UInt4 outer_pixel_id, ElementContainer* ec,
                                                                 UInt4 caseId) {
    if (caseId == 0) return;
    if (_EventDecoder->PutTofBinType(outer_pixel_id) < 0) {
        VelkarisError(_MessageTag + "There is no information of tof_bin_type.");
        return;
    }
    SetElementContainer(outer_pixel_id, ec, caseId);
}

Int4 VelkarisEventDataConverterNodrik::LoadEventDataFiles(UInt4 runNumber, std::string pathToData,
                                                          std::string pathToT0data) {
    return LoadEventDataFiles(std::vector<UInt4>(1, runNumber), pathToData, pathToT0data);
}

Int4 VelkarisEventDataConverterNodrik::LoadEventDataFiles(std::vector<UInt4> runNumbers, std::string pathToData,
                                                          std::string pathToT0data) {
    if (runNumbers.empty()) return 0;
    if (runNumbers[0] == 0) {
        _RunNumbers.assign(1, 0);
        return 0;
    }
    PixelTable* table = _EventDecoder->_wirInfo == NULL ? NULL : _EventDecoder->_wirInfo->PixelInfoStore;
    if (table == NULL) {
        VelkarisError(_MessageTag + "LoadEventDataFiles > There is no information about pixels from WiringInfo.xml");
        return -2;
    }
    SetDataPath(pathToData, pathToT0data, runNumbers, false, table, NULL, true);
    if (!_Status) {
        VelkarisError(_MessageTag + "LoadEventDataFiles >>> Not Found Data Folder.");
        return -1;
    }
    for (size_t i = 0; i < table->size(); ++i) {
        const std::vector<std::vector<std::vector<Int4>*>*>* daq = (*table)[i];
        if (daq == NULL) continue;
        for (size_t j = 0; j < daq->size(); ++j) {
            const std::vector<std::vector<Int4>*>* mod = (*daq)[j];
            if (mod == NULL) continue;
            const std::string where = stools->UInt4ToString(static_cast<UInt4>(i)) + "," +
                                      stools->UInt4ToString(static_cast<UInt4>(j));
            VelkarisMessage(_MessageTag + "LoadEventDataFiles >> Load event data file for daq,mod=" + where);
            ReadEventData(static_cast<UInt4>(i), static_cast<UInt4>(j));
            if (_Status) continue;
            VelkarisError(_MessageTag + "ReadEventDataFiles >>> fails to read Event data (daq=" + where);
            for (size_t k = 0; k < mod->size(); ++k) {
                const std::vector<Int4>* e = (*mod)[k];
                if (e == NULL || e->size() < 2 || (*e)[1] < 0) continue;
                const size_t d = static_cast<size_t>((*e)[1]);
                if (_MaskedDetIds.size() <= d) _MaskedDetIds.resize(d + 1, false);
                _MaskedDetIds[d] = true;
                VelkarisMessage(_MessageTag + "ReadEventData >>> masked on detId=" + stools->Int4ToString((*e)[1]));
            }
        }
    }
    if (!_Status) VelkarisError(_MessageTag + "LoadEventDataFiles >>> fails to read some event data files ");
    return 0;
}

Int4 VelkarisEventDataConverterNodrik::SetDataPathTest(std::string dataPath, std::string t0Path, UInt4 runNo) {
    SetDataPath(dataPath, t0Path, runNo, false, NULL, NULL, true);
    return _Status ? 0 : -1;
}

void VelkarisEventDataConverterNodrik::MakeCaseTable(UInt4 runno, std::string pathToData, std::string pathToT0data,
                                                     std::string trigModKey) {
    SetDataPath(pathToData, pathToT0data, runno, false, NULL, NULL, true);
    if (!_Status) {
        VelkarisError(_MessageTag + "LoadTrigEventFiles >>> fails to SetDataPath ");
        return;
    }
    VelkarisReadTriggerModules(this, _EventDecoder->_wirInfo, _MessageTag, trigModKey, true);
}

void VelkarisEventDataConverterNodrik::LoadKwistelEventFile(UInt4 runno, std::string pathToData,
                                                            std::string pathToT0data) {
    MakeCaseTable(runno, pathToData, pathToT0data, "");
}

void VelkarisEventDataConverterNodrik::ReadKwistelEventFile(std::string pathToTrigData, UInt4 index) {
    ReadCaseEventFiles(index, std::vector<std::string>(1, pathToTrigData), std::vector<std::string>());
}

std::vector<UInt4> VelkarisEventDataConverterNodrik::DumpCaseTable(UInt4 i1, UInt4 i2, bool isI1Size,
                                                                   bool isI2Size) {
    return VelkarisDumpCaseTable(_CaseDecoder->PutCaseTable(), i1, i2, isI1Size, isI2Size);
}

std::vector<Double> VelkarisEventDataConverterNodrik::PutListOfCounterConditions() {
    return VelkarisFlattenCounterConditions(_CaseDecoder->PutFilter()->PutListOfCounterConditions());
}
