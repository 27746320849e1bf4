// Pieces of the Nodrik matrix fill that the pulse-height converters share:
// the detectors of the wiring information in matrix order, the conversion
// type of the binning, and the bank keys of the matrix header.
#ifndef VELKARIS_VELKARISNODRIKMATRIXTOOLS_HH
#define VELKARIS_VELKARISNODRIKMATRIXTOOLS_HH

#include "core/ElementContainerMatrix.hh"
#include "reduction/detector/DetectorInfoEditorNodrik.hh"
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/VelkarisLogger.hh"
#include "reduction/events/VelkarisNodrikEventDecoderBase.hh"
#include "reduction/wiring/WiringInfoEditorNodrik.hh"

#include <algorithm>
#include <string>
#include <vector>

// One detector of the wiring information, in the matrix's order.
struct VelkarisNodrikDetectorSlot {
    UInt4 daq, module;
    Int4 detId, headPixel, numPixels;
    // Pixels to fill: none for a tube that was never numbered.
    UInt4 Pixels() const {
        return (detId < 0 || headPixel < 0 || numPixels < 0) ? 0 : static_cast<UInt4>(numPixels);
    }
};

inline std::vector<VelkarisNodrikDetectorSlot> VelkarisNodrikDetectorSlots(const WiringInfoEditorBase* w) {
    std::vector<VelkarisNodrikDetectorSlot> slots;
    if (w == NULL || w->PixelInfoStore == NULL) return slots;
    const std::vector<std::vector<std::vector<std::vector<Int4>*>*>*>& table = *w->PixelInfoStore;
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i] == NULL) continue;
        for (size_t j = 0; j < table[i]->size(); ++j) {
            const std::vector<std::vector<Int4>*>* mod = (*table[i])[j];
            if (mod == NULL) continue;
            for (size_t k = 0; k < mod->size(); ++k) {
                const std::vector<Int4>* e = (*mod)[k];
                if (e == NULL) continue;
                VelkarisNodrikDetectorSlot s = {static_cast<UInt4>(i), static_cast<UInt4>(j), -1, -1, 0};
                if (e->size() >= 4) {
                    s.detId = (*e)[1];
                    s.headPixel = (*e)[2];
                    s.numPixels = (*e)[3];
                }
                slots.push_back(s);
            }
        }
    }
    return slots;
}

inline std::string VelkarisConversionTag(Int4 type) {
    if (type == 22) return "TOF TO Q";
    if (type == 21) return "TOF TO ENERGY";
    if (type == 20) return "TOF TO ENERGY TRANSFER";
    return "EVENTS TO TOF";
}

// The conversion type of the lowest pixel id with a TOF binning (-1: none)
// and the parameters of its pattern.
inline Int4 VelkarisNodrikConvType(VelkarisNodrikEventDecoderBase* dec, std::vector<Double>* params = NULL) {
    const WiringInfoEditorNodrik* w = dec->_wirInfo;
    if (w == NULL) return -1;
    for (size_t p = 0; p < w->TofBinInfoList.size(); ++p) {
        const std::vector<Double>* e = w->TofBinInfoList[p];
        if (e == NULL || e->empty()) continue;
        const Int4 t = dec->PutTofBinType(static_cast<UInt4>(p));
        if (t < 0) continue;
        if (params != NULL) {
            params->clear();
            const size_t id = static_cast<size_t>((*e)[0]);
            const VelkarisTofBinPattern* pat = id < w->TofBinPtnInfo.size() ? w->TofBinPtnInfo[id] : NULL;
            if (pat != NULL && pat->PatternVect != NULL) *params = *pat->PatternVect;
        }
        return t;
    }
    return -1;
}

// The banks of the detector information: which bank, and where in it, each
// detector id is. Any detector information with banks (the MuNid converter
// shares it).
class VelkarisNodrikBanks {
public:
    VelkarisNodrikBanks(DetectorInfoEditorBase* det, size_t numDetIds) : maxBankId(-1) {
        if (det != NULL) ids = det->PutBankIdList();
        if (ids.empty()) return;
        bankOf.assign(numDetIds, -1);
        indexInBank.assign(numDetIds, -1);
        names = det->PutBankName();
        for (size_t b = 0; b < ids.size(); ++b) {
            const Int4 id = ids[b];
            if (id < 0) continue;
            maxBankId = std::max(maxBankId, id);
            const std::vector<Int4> dets = det->PutDetIdInBank(static_cast<UInt4>(id));
            if (sizes.size() <= static_cast<size_t>(id)) sizes.resize(static_cast<size_t>(id) + 1, 0);
            sizes[static_cast<size_t>(id)] = static_cast<Int4>(dets.size());
            for (size_t j = 0; j < dets.size(); ++j) {
                if (dets[j] < 0 || static_cast<size_t>(dets[j]) >= numDetIds) continue;
                bankOf[static_cast<size_t>(dets[j])] = id;
                indexInBank[static_cast<size_t>(dets[j])] = static_cast<Int4>(j);
            }
        }
    }
    bool Any() const { return !ids.empty(); }
    // "BANKID" and "INDEXINBANK" of a detector array.
    void AddArrayKeys(HeaderBase* h, Int4 detId) const {
        const bool known = detId >= 0 && static_cast<size_t>(detId) < bankOf.size();
        h->Add(VELKARIS_KEY_HEAD_BANKID, known ? bankOf[static_cast<size_t>(detId)] : -1);
        h->Add(VELKARIS_KEY_HEAD_INDEXINBANK, known ? indexInBank[static_cast<size_t>(detId)] : -1);
    }
    // The bank lists of the matrix header: the banks some array belongs to.
    // reportBeyond: a bank id beyond the listed ones is reported.
    void AddMatrixKeys(ElementContainerMatrix* ecm, const std::string& tag, bool reportBeyond) const {
        std::vector<bool> used(static_cast<size_t>(maxBankId + 1), false);
        for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
            HeaderBase* ah = ecm->PutPointer(i)->PutHeaderPointer();
            if (ah->CheckKey(VELKARIS_KEY_HEAD_BANKID) != 1) {
                VelkarisWarning(tag + "ecm(" + std::to_string(i) + ") has no key BANKID");
                continue;
            }
            const Int4 b = ah->PutInt4(VELKARIS_KEY_HEAD_BANKID);
            if (b < 0) {
                VelkarisWarning(tag + "DETID=" + std::to_string(ah->PutInt4(VELKARIS_KEY_HEAD_DETID)) +
                                " is not set in bank info");
            } else if (b > maxBankId) {
                if (reportBeyond)
                    VelkarisMessage(tag + " bank_id>=reqBank.size() " + std::to_string(b) + "," +
                                    std::to_string(used.size()));
            } else {
                used[static_cast<size_t>(b)] = true;
            }
        }
        std::vector<Int4> outIds, outSizes;
        std::vector<std::string> outNames;
        for (size_t k = 0; k < ids.size(); ++k) {
            const Int4 b = ids[k];
            if (b < 0 || !used[static_cast<size_t>(b)]) continue;
            outIds.push_back(b);
            outNames.push_back(static_cast<size_t>(b) < names.size() ? names[static_cast<size_t>(b)] : std::string());
            outSizes.push_back(sizes[static_cast<size_t>(b)]);
        }
        HeaderBase* mh = ecm->PutHeaderPointer();
        mh->Add(VELKARIS_KEY_HEAD_BANKIDLIST, outIds);
        mh->Add(VELKARIS_KEY_HEAD_BANKNAMELIST, outNames);
        mh->Add(VELKARIS_KEY_HEAD_BANKSIZELIST, outSizes);
    }

private:
    std::vector<Int4> ids, bankOf, indexInBank, sizes;
    std::vector<std::string> names;
    Int4 maxBankId;
};

// Pulse height of a Nodrik neutron record: the sum of its two 12-bit pulse
// heights, or the one 14-bit value of a gate-network module.
inline UInt4 VelkarisNodrikPulseHeight(const UChar* r, bool isDovrel) {
    if (isDovrel)
        return (static_cast<UInt4>(r[5] >> 6) << 12) | (static_cast<UInt4>(r[6] & 0x0F) << 8) | r[7];
    const UInt4 first = (static_cast<UInt4>(r[5]) << 4) | (r[6] >> 4);
    const UInt4 second = (static_cast<UInt4>(r[6] & 0x0F) << 8) | r[7];
    return first + second;
}

// Texts of the event loading that differ between the Nodrik converters.
struct VelkarisNodrikLoadTexts {
    std::string noPixels;   // error, result -2
    std::string noData;     // error, result -1
    std::string failed;     // a module not read to its end
    bool failedIsError;
};

// Loading of the events of runs for the modules of the wiring information,
// as the Nodrik converter does it: 0 done (the detectors of modules that
// failed are marked in _MaskedDetIds), -1 no data folder, -2 no pixels.
template <class Conv>
Int4 VelkarisLoadNodrikEventFiles(Conv* c, std::vector<UInt4> runNumbers, const std::string& pathToData,
                                  const std::string& pathToT0data, const std::string& tag,
                                  const VelkarisNodrikLoadTexts& texts) {
    if (runNumbers.empty()) return 0;
    if (runNumbers[0] == 0) {
        c->_RunNumbers.assign(1, 0);
        return 0;
    }
    const WiringInfoEditorNodrik* w = c->PutEventDecoder()->_wirInfo;
    std::vector<std::vector<std::vector<std::vector<Int4>*>*>*>* table = w == NULL ? NULL : w->PixelInfoStore;
    if (table == NULL) {
        VelkarisError(tag + texts.noPixels);
        return -2;
    }
    c->SetDataPath(pathToData, pathToT0data, runNumbers, false, table, NULL, true);
    if (!c->_Status) {
        VelkarisError(tag + texts.noData);
        return -1;
    }
    for (size_t i = 0; i < table->size(); ++i) {
        const std::vector<std::vector<std::vector<Int4>*>*>* daq = (*table)[i];
        if (daq == NULL) continue;
        for (size_t j = 0; j < daq->size(); ++j) {
            const std::vector<std::vector<Int4>*>* mod = (*daq)[j];
            if (mod == NULL) continue;
            const std::string where = std::to_string(i) + "," + std::to_string(j);
            VelkarisMessage(tag + "ReadEventData >> Load event data file for daq,mod=" + where);
            c->ReadEventData(static_cast<UInt4>(i), static_cast<UInt4>(j));
            if (c->_Status) continue;
            if (texts.failedIsError)
                VelkarisError(tag + texts.failed + where);
            else
                VelkarisMessage(tag + texts.failed + where);
            for (size_t k = 0; k < mod->size(); ++k) {
                const std::vector<Int4>* e = (*mod)[k];
                if (e == NULL || e->size() < 2 || (*e)[1] < 0) continue;
                const size_t d = static_cast<size_t>((*e)[1]);
                if (c->_MaskedDetIds.size() <= d) c->_MaskedDetIds.resize(d + 1, false);
                c->_MaskedDetIds[d] = true;
                VelkarisMessage(tag + "ReadEventData >>> masked on detId=" + std::to_string((*e)[1]));
            }
        }
    }
    c->_ReleaseReadBuffer();
    return 0;
}

#endif
