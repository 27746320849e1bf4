// The matrix fill shared by the MWPC, RPMT and WLSF32 converters; included by
// the readout template's header.
#include <ctime>
#include <map>
#include <omp.h>

namespace velkaris_readout_detail {

// One two-dimensional detector of the wiring information, in the matrix's order.
struct Detector2d {
    Int4 detId, head, nx, ny;
};

// Records without both axes, without a detector id or with 1000 columns or
// more (the slot key detId x 1000 + x would collide) are left out with a warning.
inline std::vector<Detector2d> Detectors2d(const PixelTable* store, const std::string& tag) {
    std::vector<Detector2d> out;
    if (store == NULL) return out;
    for (size_t i = 0; i < store->size(); ++i) {
        const std::vector<std::vector<std::vector<Int4>*>*>* daq = (*store)[i];
        if (daq == NULL) continue;
        for (size_t j = 0; j < daq->size(); ++j) {
            const std::vector<std::vector<Int4>*>* mod = (*daq)[j];
            if (mod == NULL) continue;
            for (size_t k = 0; k < mod->size(); ++k) {
                const std::vector<Int4>* e = (*mod)[k];
                if (e == NULL) continue;
                if (e->size() < 8 || (*e)[1] < 0 || (*e)[2] < 0 || (*e)[5] >= 1000) {
                    VelkarisWarning(tag + "SetElementContainerMatrix >> detector record " + std::to_string(k) +
                                    " of daq,mod=" + std::to_string(i) + "," + std::to_string(j) +
                                    " is not a two-dimensional detector: left out");
                    continue;
                }
                Detector2d d = {(*e)[1], (*e)[2], std::max((*e)[5], 0), std::max((*e)[7], 0)};
                out.push_back(d);
            }
        }
    }
    return out;
}

}  // namespace velkaris_readout_detail

VELKARIS_RO_TEMPLATE
Int4 VELKARIS_RO::_FillReadout2dMatrix(ElementContainerMatrix* ecm, UInt4 caseId, const std::string& tag,
                                       StringTools* st, UInt4 threads, bool wlsfLayout) {
    using namespace velkaris_readout_detail;
    if (ecm == NULL) {
        VelkarisError(tag + "SetElementContainerMatrix >> no matrix given");
        return -4;
    }
    HeaderBase* mh = ecm->PutHeaderPointer();
    if (!this->AddRunInfoToHeader(mh, caseId)) return -4;
    Int4 type = 0;
    if (!_FirstConvType(&type) || type < 0) return -3;
    mh->Add(VELKARIS_KEY_HEAD_DATAPROCESSED, std::vector<std::string>(1, "E2H"));

    Decoder* dec = this->_EventDecoder;
    WiringInfoEditorReadout* wir = dec->_wirInfo;
    DetectorInfoEditorReadout2d* det = dec->_detInfo;
    const std::vector<Detector2d> dets = Detectors2d(wir == NULL ? NULL : wir->PixelInfoStore, tag);

    // Matrix slot of every column (key detId x 1000 + x), in the walk's order.
    std::map<Int8, UInt4> slotOf;
    UInt4 n = 0;
    for (size_t i = 0; i < dets.size(); ++i)
        for (Int4 x = 0; x < dets[i].nx; ++x) slotOf[static_cast<Int8>(dets[i].detId) * 1000 + x] = n++;

    const std::clock_t start = std::clock();
    ecm->Allocate(n);

    const std::vector<Int4> ids = det == NULL ? std::vector<Int4>() : det->PutBankIdList();
    const std::vector<std::string> names = det == NULL ? std::vector<std::string>() : det->PutBankName();
    const bool banks = !ids.empty();
    const size_t numDetIds = wir == NULL ? 0 : static_cast<size_t>(wir->MaxDetId) + 1;
    std::vector<Int4> bankOf(numDetIds, -1), indexInBank(numDetIds, -1), bankSize(ids.size(), 0);
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] < 0) continue;
        const std::vector<Int4> l = det->PutDetIdInBank(static_cast<UInt4>(ids[i]));
        if (l.empty()) continue;
        bankSize[i] = static_cast<Int4>(l.size());
        for (size_t j = 0; j < l.size(); ++j) {
            if (l[j] < 0 || static_cast<size_t>(l[j]) >= numDetIds) continue;
            bankOf[static_cast<size_t>(l[j])] = ids[i];
            indexInBank[static_cast<size_t>(l[j])] = static_cast<Int4>(j);
        }
    }

    this->_MakeXaxisCache();
    const int team = static_cast<int>(threads == 0 ? 1 : threads);
    const std::string runText = st->UInt4ToString(this->_runNumber);
    for (size_t i = 0; i < dets.size(); ++i) {
        const Detector2d& d = dets[i];
        const size_t did = static_cast<size_t>(d.detId);
        const bool masked = did < this->_MaskedDetIds.size() && this->_MaskedDetIds[did];
        const std::string detText = st->Int4ToString(d.detId);
        for (Int4 x = 0; x < d.nx; ++x) {
            ElementContainerArray* eca = new ElementContainerArray();
            HeaderBase* ah = eca->PutHeaderPointer();
            const Int4 column = d.detId * d.nx + x;
            ah->Add(VELKARIS_KEY_HEAD_MASKED, masked ? 1 : 0);
            ah->Add(VELKARIS_KEY_HEAD_DETTYPE, VELKARIS_KEY_HEAD_DETTYPE_PSD);
            ah->Add("PSDID", column);
            ah->Add(VELKARIS_KEY_HEAD_DETID, column);
            ah->Add(wlsfLayout ? VELKARIS_KEY_HEAD_YPOS : VELKARIS_KEY_HEAD_XPOS, x);
            if (banks) {
                ah->Add(VELKARIS_KEY_HEAD_BANKID, did < numDetIds ? bankOf[did] : -1);
                ah->Add(VELKARIS_KEY_HEAD_INDEXINBANK, did < numDetIds ? indexInBank[did] : -1);
            }
            ah->Add(VELKARIS_KEY_HEAD_MASKDEC, std::vector<Int4>(1, -1));

            const Int4 ny = d.ny;
            std::vector<ElementContainer*> made(static_cast<size_t>(ny), NULL);
            const std::string xText = st->Int4ToString(x);
#pragma omp parallel for num_threads(team) schedule(static)
            for (Int4 y = 0; y < ny; ++y) {
                const UInt4 p = static_cast<UInt4>(d.head + x * ny + y);
                ElementContainer* ec = new ElementContainer();
                HeaderBase* ch = ec->PutHeaderPointer();
                ch->Add("PSDID", d.detId);
                ch->Add(VELKARIS_KEY_HEAD_DETID, d.detId);
                ch->Add(VELKARIS_KEY_HEAD_MASKED, 0);
                ch->Add(VELKARIS_KEY_HEAD_PIXELID, static_cast<Int4>(p));
                if (wlsfLayout) {
                    ch->Add(VELKARIS_KEY_HEAD_XPOS, x);
                    ch->Add(VELKARIS_KEY_HEAD_YPOS, y);
                } else {
                    ch->Add(VELKARIS_KEY_HEAD_YPOS, y);
                    ch->Add(VELKARIS_KEY_HEAD_XPOS, x);
                }
                ch->Add(VELKARIS_KEY_HEAD_LABEL, "Run" + runText + "(" + detText + "," + xText + "," +
                                                     std::to_string(y) + ")");
                const std::vector<Double>* pos =
                    p < dec->_pixelPositionVect.size() ? dec->_pixelPositionVect[p] : NULL;
                if (pos != NULL && pos->size() >= 3) {
                    ch->Add(VELKARIS_KEY_HEAD_PIXELPOSITION, std::vector<Double>(pos->begin(), pos->begin() + 3));
                    if (pos->size() == 6)
                        ch->Add(VELKARIS_KEY_HEAD_PIXELCOVERAGE, std::vector<Double>(pos->begin() + 3, pos->end()));
                }
                ch->Add(VELKARIS_KEY_HEAD_PIXELSOLIDANGLE,
                        p < dec->_pixelSolidAngleVect.size() ? dec->_pixelSolidAngleVect[p] : 0.0);
                SetElementContainerReadout(p, ec, caseId);
                ch->Add(VELKARIS_KEY_HEAD_TOTALCOUNTS, ec->Sum());
                made[static_cast<size_t>(y)] = ec;
            }
            eca->Allocate(static_cast<UInt4>(ny));
            for (Int4 y = 0; y < ny; ++y) eca->Set(static_cast<UInt4>(y), made[static_cast<size_t>(y)]);
            ecm->Set(slotOf[static_cast<Int8>(d.detId) * 1000 + x], eca);
        }
    }
    this->_DropXaxisCache();
    if (wlsfLayout) return 0;

    if (banks) {
        VelkarisMessage(tag + " Create Bank Info");
        // Indexed by bank id; ids at or beyond the number of named banks
        // count as not set.
        std::vector<bool> used(ids.size(), false);
        for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
            HeaderBase* ah = ecm->PutPointer(i)->PutHeaderPointer();
            if (ah->CheckKey(VELKARIS_KEY_HEAD_BANKID) != 1) {
                VelkarisWarning(tag + "ecm(" + st->UInt4ToString(i) + ") has no key BANKID");
                continue;
            }
            const Int4 b = ah->PutInt4(VELKARIS_KEY_HEAD_BANKID);
            if (b < 0) {
                VelkarisWarning(tag + "DETID=" + st->Int4ToString(ah->PutInt4(VELKARIS_KEY_HEAD_DETID)) +
                                " is not set in bank info");
            } else if (static_cast<size_t>(b) >= used.size()) {
                VelkarisMessage(tag + " bank_id>=reqBank.size() " + st->Int4ToString(b) + "," +
                                st->UInt4ToString(static_cast<UInt4>(used.size())));
            } else {
                used[static_cast<size_t>(b)] = true;
            }
        }
        std::vector<Int4> listIds, listSizes;
        std::vector<std::string> listNames;
        for (size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] < 0 || static_cast<size_t>(ids[i]) >= used.size() || !used[static_cast<size_t>(ids[i])])
                continue;
            listIds.push_back(ids[i]);
            listNames.push_back(static_cast<size_t>(ids[i]) < names.size() ? names[static_cast<size_t>(ids[i])]
                                                                            : std::string());
            listSizes.push_back(bankSize[i]);
        }
        mh->Add(VELKARIS_KEY_HEAD_BANKIDLIST, listIds);
        mh->Add(VELKARIS_KEY_HEAD_BANKNAMELIST, listNames);
        mh->Add(VELKARIS_KEY_HEAD_BANKSIZELIST, listSizes);
    }
    VelkarisMessage(tag + ">> Cost of time=" + st->DoubleToString(static_cast<Double>(std::clock() - start)));
    return 0;
}
