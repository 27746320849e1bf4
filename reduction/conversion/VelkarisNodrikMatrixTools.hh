// The Nodrik matrix fill and its pieces, shared by the Nodrik converters:
// the detectors of the wiring information in matrix order, the conversion
// type of the binning, the bank keys, the keys every detector array and
// pixel container starts with, and the fill of one array per detector.
#ifndef VELKARIS_VELKARISNODRIKMATRIXTOOLS_HH
#define VELKARIS_VELKARISNODRIKMATRIXTOOLS_HH

#include "core/ElementContainerArray.hh"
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

// The keys a Nodrik detector array starts with.
inline void VelkarisAddNodrikArrayKeys(HeaderBase* ah, bool masked, const std::string& type, Int4 detId,
                                       const VelkarisNodrikBanks& banks) {
    ah->Add(VELKARIS_KEY_HEAD_MASKED, masked ? 1 : 0);
    ah->Add(VELKARIS_KEY_HEAD_DETTYPE, type);
    ah->Add("PSDID", detId);
    ah->Add(VELKARIS_KEY_HEAD_DETID, detId);
    if (banks.Any()) banks.AddArrayKeys(ah, detId);
    ah->Add(VELKARIS_KEY_HEAD_MASKDEC, std::vector<Int4>(1, -1));
}

// The keys a pixel container starts with (the MuNid converter's too).
inline void VelkarisAddPixelKeys(HeaderBase* ch, Int4 detId, UInt4 pixel) {
    ch->Add("PSDID", detId);
    ch->Add(VELKARIS_KEY_HEAD_DETID, detId);
    ch->Add(VELKARIS_KEY_HEAD_MASKED, 0);
    ch->Add(VELKARIS_KEY_HEAD_PIXELID, static_cast<Int4>(pixel));
}

// "PixelPosition" (with "PixelCoverage" when asked and the decoder has one)
// and "PixelSolidAngle" of a pixel; false when it has no position.
inline bool VelkarisAddNodrikPixelPlace(HeaderBase* ch, const VelkarisNodrikEventDecoderBase* dec, UInt4 pixel,
                                        bool coverage) {
    const std::vector<Double>* pos = pixel < dec->_pixelPositionVect.size() ? dec->_pixelPositionVect[pixel] : NULL;
    const bool placed = pos != NULL && pos->size() >= 3;
    if (placed) {
        ch->Add(VELKARIS_KEY_HEAD_PIXELPOSITION, std::vector<Double>(pos->begin(), pos->begin() + 3));
        if (coverage && pos->size() == 6)
            ch->Add(VELKARIS_KEY_HEAD_PIXELCOVERAGE, std::vector<Double>(pos->begin() + 3, pos->end()));
    }
    ch->Add(VELKARIS_KEY_HEAD_PIXELSOLIDANGLE,
            pixel < dec->_pixelSolidAngleVect.size() ? dec->_pixelSolidAngleVect[pixel] : 0.0);
    return placed;
}

// The run keys and the first processing step in the matrix header: 0,
// with the conversion type and its pattern's parameters; -4 no matrix or
// run keys not written; -3 no valid TOF binning.
template <class Conv>
Int4 VelkarisBeginNodrikMatrix(Conv* c, ElementContainerMatrix* ecm, UInt4 caseId, Int4* type,
                               std::vector<Double>* params) {
    if (ecm == NULL) {
        VelkarisError(c->_MessageTag + "SetElementContainerMatrix >> no matrix given");
        return -4;
    }
    HeaderBase* mh = ecm->PutHeaderPointer();
    if (!c->AddRunInfoToHeader(mh, caseId)) return -4;
    *type = VelkarisNodrikConvType(c->PutEventDecoder(), params);
    if (*type < 0) return -3;
    mh->Add(VELKARIS_KEY_HEAD_DATAPROCESSED, std::vector<std::string>(1, "E2H"));
    return 0;
}

// What tells the plain converter's matrix from the one with pulse heights.
struct VelkarisNodrikFillStyle {
    bool typeFromWiring;    // "TYPE" of the wiring's record (else "PSD")
    bool coverage;          // "PixelCoverage" beside the position
    bool reportUnplaced;    // a warning per detector with pixels without a position
    bool announceBanks;     // " Create Bank Info" before the matrix's bank lists
    bool reportBankBeyond;  // a bank id beyond the listed ones is said
};

// The matrix of a Nodrik converter c: one array per detector of the wiring
// information, one container per pixel filled by c->SetElementContainerNodrik.
// xaxisCache(true / false) makes and drops the converter's axis cache around
// the fill; arrayKeys(header, slot) adds a converter's own array keys after
// "MASKEDElementContainer". 0 done, -4 no matrix or run keys not written,
// -3 no valid TOF binning.
template <class Conv, class XaxisCache, class ArrayKeys>
Int4 VelkarisFillNodrikMatrix(Conv* c, ElementContainerMatrix* ecm, UInt4 caseId, const VelkarisNodrikFillStyle& style,
                              XaxisCache xaxisCache, ArrayKeys arrayKeys) {
    std::vector<Double> params;
    Int4 type = -1;
    const Int4 begun = VelkarisBeginNodrikMatrix(c, ecm, caseId, &type, &params);
    if (begun != 0) return begun;
    VelkarisNodrikEventDecoderBase* dec = c->PutEventDecoder();
    WiringInfoEditorNodrik* wir = dec->_wirInfo;
    DetectorInfoEditorNodrik* det = dec->_detInfo;
    const std::vector<VelkarisNodrikDetectorSlot> slots = VelkarisNodrikDetectorSlots(wir);
    ecm->Allocate(static_cast<UInt4>(slots.size()));
    const bool withEi = type == 20 && !params.empty();
    const VelkarisNodrikBanks banks(det, wir == NULL ? 0 : static_cast<size_t>(wir->MaxDetId) + 1);

    xaxisCache(true);
    const UInt4 team = c->_NumOfMulTh == 0 ? 1 : c->_NumOfMulTh;
    const std::string runText = std::to_string(c->_runNumber);
    const std::vector<bool>& maskedIds = c->_MaskedDetIds;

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
        const bool masked =
            d.detId >= 0 && static_cast<size_t>(d.detId) < maskedIds.size() && maskedIds[static_cast<size_t>(d.detId)];
        std::string detType = VELKARIS_KEY_HEAD_DETTYPE_PSD;
        if (style.typeFromWiring) {
            const VelkarisDetInfo* info =
                (wir == NULL || d.detId < 0) ? NULL : wir->PutDetInfo(d.daq, d.module, static_cast<UInt4>(d.detId));
            if (info == NULL)
                VelkarisWarning(c->_MessageTag + "SetElementContainerMatrix >> no wiring record of DETID=" +
                                std::to_string(d.detId));
            detType = info == NULL ? std::string() : info->detType;
        }
        VelkarisAddNodrikArrayKeys(ah, masked, detType, d.detId, banks);
        arrayKeys(ah, d);
        if (det != NULL && d.detId >= 0) {
            const std::vector<Double> pos = det->PutPositionInfoParams(static_cast<UInt4>(d.detId));
            if (!pos.empty()) ah->Add(VELKARIS_KEY_HEAD_DETPOSINFO, pos);
        }
        if (withEi) ah->Add(VELKARIS_KEY_HEAD_EI, params[0]);

        Pixels& P = dets[s];
        P.eca = eca;
        P.n = d.Pixels();
        P.p0 = P.n == 0 ? 0 : static_cast<UInt4>(d.headPixel);
        P.first = total;
        P.detText = std::to_string(d.detId);
        total += P.n;
    }

    std::vector<ElementContainer*> made(total, NULL);
    std::vector<UChar> unplaced(total, 0);
    std::vector<UInt4> detOf(total, 0);
    for (size_t s = 0; s < dets.size(); ++s)
        std::fill(detOf.begin() + dets[s].first, detOf.begin() + dets[s].first + dets[s].n, static_cast<UInt4>(s));
#pragma omp parallel num_threads(team)
    {
#pragma omp for schedule(dynamic, 64)
        for (Int8 k = 0; k < static_cast<Int8>(total); ++k) {
            const size_t at = static_cast<size_t>(k);
            const Pixels& P = dets[detOf[at]];
            const Int4 detId = slots[detOf[at]].detId;
            const UInt4 i = static_cast<UInt4>(at - P.first);
            const UInt4 pixel = P.p0 + i;
            ElementContainer* ec = new ElementContainer();
            HeaderBase* ch = ec->PutHeaderPointer();
            VelkarisAddPixelKeys(ch, detId, pixel);
            ch->Add(VELKARIS_KEY_HEAD_LABEL, "Run" + runText + "(" + P.detText + "," + std::to_string(i) + ")");
            unplaced[at] = VelkarisAddNodrikPixelPlace(ch, dec, pixel, style.coverage) ? 0 : 1;
            c->SetElementContainerNodrik(pixel, ec, caseId);
            ch->Add(VELKARIS_KEY_HEAD_TOTALCOUNTS, ec->PutSize() == 0 ? 0.0 : ec->Sum());
            made[at] = ec;
        }
    }

    for (size_t s = 0; s < dets.size(); ++s) {
        const Pixels& P = dets[s];
        if (style.reportUnplaced) {
            UInt4 without = 0;
            for (UInt4 i = 0; i < P.n; ++i) without += unplaced[P.first + i];
            if (without != 0)
                VelkarisWarning(c->_MessageTag + "SetElementContainerMatrix >> DETID=" + P.detText + ": " +
                                std::to_string(without) + " pixels without a position");
        }
        P.eca->Allocate(P.n);
        for (UInt4 i = 0; i < P.n; ++i) P.eca->Set(i, made[P.first + i]);
        ecm->Set(static_cast<UInt4>(s), P.eca);
    }
    xaxisCache(false);

    if (banks.Any()) {
        if (style.announceBanks) VelkarisMessage(c->_MessageTag + " Create Bank Info");
        banks.AddMatrixKeys(ecm, c->_MessageTag, style.reportBankBeyond);
    }
    return 0;
}

// A whole matrix fill of a Nodrik converter: the fill, then its conversion
// tag (and "Ei" for an energy transfer) in the matrix header. 0 done, -3 no
// valid TOF binning, else the fill's result.
template <class Conv>
Int4 VelkarisFillAndTagNodrikMatrix(Conv* c, ElementContainerMatrix* ecm, UInt4 caseId) {
    std::vector<Double> params;
    const Int4 type = VelkarisNodrikConvType(c->PutEventDecoder(), &params);
    if (type < 0) {
        VelkarisError(c->_MessageTag + "SetElementContainerMatrix >> no pixel has a valid TOF binning");
        return -3;
    }
    const Int4 r = c->_SetElementContainerMatrix(ecm, caseId);
    if (r != 0) return r;
    HeaderBase* h = ecm->PutHeaderPointer();
    std::vector<std::string> done = h->PutStringVector(VELKARIS_KEY_HEAD_DATAPROCESSED);
    done.push_back(VelkarisConversionTag(type));
    if (type == 20 && !params.empty()) h->Add(VELKARIS_KEY_HEAD_EI, params[0]);
    h->OverWrite(VELKARIS_KEY_HEAD_DATAPROCESSED, done);
    return 0;
}

// Pulse height of a Nodrik neutron record: the sum of its two 12-bit pulse
// heights, or the one 14-bit value of a gate-network module.
inline UInt4 VelkarisNodrikPulseHeight(const UChar* r, bool isDovrel) {
    if (isDovrel)
        return (static_cast<UInt4>(r[5] >> 6) << 12) | (static_cast<UInt4>(r[6] & 0x0F) << 8) | r[7];
    const UInt4 first = (static_cast<UInt4>(r[5]) << 4) | (r[6] >> 4);
    const UInt4 second = (static_cast<UInt4>(r[6] & 0x0F) << 8) | r[7];
    return first + second;
}

#endif
