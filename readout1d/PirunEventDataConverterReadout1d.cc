/*
 * Lays out the caller's matrix for the tubes of the wiring. The run keys go into the header first,
 * and an unusable TOF binning ends the fill there, before anything is allocated. The wiring tables
 * are then flattened into a list whose order fixes the array slots; each tube's spectra are made
 * in parallel and attached serially. Two closing passes work on the filled matrix: one adds a
 * missing time axis, the other reads the bank ids back from the arrays to build the header's bank
 * lists. The fill uses the string tools that Initialize makes, so the constructor calls it.
 */
#include "readout1d/PirunEventDataConverterReadout1d.hh"

#include "reduction/environment/VelkarisEnvironment.hh"

#include <omp.h>

namespace {

// One wiring entry reduced to its elements 1, 2 and 3: detector id, head pixel id and pixel count.
// The pixels of a tube are head to head + count - 1.
struct Tube {
    Int4 detId, head, count;
};

}  // namespace

// The tools pointer has to be NULL before Initialize runs, because Initialize deletes the old
// tools first.
PirunEventDataConverterReadout1d::PirunEventDataConverterReadout1d() : _NumOfMulThPirun(1), _StringToolsPirun(NULL) {
    Initialize();
}

PirunEventDataConverterReadout1d::~PirunEventDataConverterReadout1d() {
    delete _StringToolsPirun;
    _StringToolsPirun = NULL;
}

void PirunEventDataConverterReadout1d::Initialize() {
    _MessageTagPirun = "PirunEventDataConverterReadout1d >> ";
    delete _StringToolsPirun;
    _StringToolsPirun = new StringTools();
    _NumOfMulThPirun = VelkarisGetNumOfMulTh();
}

Int4 PirunEventDataConverterReadout1d::_SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId) {
    const std::string& tag = _MessageTagPirun;
    StringTools* st = _StringToolsPirun;
    if (ecm == NULL) {
        VelkarisError(tag + "SetElementContainerMatrix >> no matrix given");
        return -4;
    }
    PirunReadout1dEventDecoder* dec = _EventDecoder;
    HeaderBase* mh = ecm->PutHeaderPointer();

    std::string runs;
    for (size_t i = 0; i < _RunNumbers.size(); ++i) runs += (i == 0 ? "" : ",") + st->UInt4ToString(_RunNumbers[i]);
    mh->Add("RUNNUMBER", runs);
    mh->Add("MONITORCOUNT", 0.0);
    mh->Add("INSTRUMENT", _instCode);
    mh->Add("SAMPLETYPE", std::string("unknown"));
    mh->Add("MEASPERIOD", _CaseDecoder->PutMeasPeriodFromT0());
    _NumOfT0InCases = _CaseDecoder->PutNumOfT0ListInCases(1.0);
    Int4 kickers = 0;
    // A single frame count serves whatever case is asked for; with several, caseId is used
    // directly as the index, so case 1 takes the second entry.
    if (_NumOfT0InCases.size() == 1) {
        kickers = static_cast<Int4>(_NumOfT0InCases[0]);
    } else if (caseId < _NumOfT0InCases.size()) {
        kickers = static_cast<Int4>(_NumOfT0InCases[caseId]);
    } else {
        // No frame count for that case: none rather than a read past the list.
        VelkarisError(tag + "SetElementContainerMatrix >> no frame count for case " + st->UInt4ToString(caseId));
    }
    mh->Add("KICKERCOUNT", kickers);

    Int4 type = 0;
    // Leaving here keeps the matrix without arrays, and the header without DATAPROCESSED and L1.
    if (!_FirstConvType(&type) || type < 0) return -3;
    mh->Add("DATAPROCESSED", std::vector<std::string>(1, "E2H"));
    mh->Add("L1", dec->PutL1());

    // The tubes in the wiring's order; a tube's matrix slot is its place here.
    WiringInfoEditorReadout* wir = dec->_wirInfo;
    std::vector<Tube> tubes;
    if (wir != NULL && wir->PixelInfoStore != NULL) {
        for (const std::vector<std::vector<std::vector<Int4>*>*>* daq : *wir->PixelInfoStore) {
            if (daq == NULL) continue;
            for (const std::vector<std::vector<Int4>*>* mod : *daq) {
                if (mod == NULL) continue;
                for (const std::vector<Int4>* e : *mod) {
                    // Elements up to index 3 are read below. A short or null entry takes no slot,
                    // so the tubes after it move up by one.
                    if (e == NULL || e->size() < 4) continue;
                    // A tube without a head pixel id has no pixels to fill.
                    const Int4 n = (*e)[2] < 0 ? 0 : std::max((*e)[3], 0);
                    tubes.push_back(Tube{(*e)[1], (*e)[2], n});
                }
            }
        }
    }
    ecm->Allocate(static_cast<UInt4>(tubes.size()));

    PirunDetectorInfoEditorReadout* det = dec->_detInfo;
    const std::vector<Int4> ids = det == NULL ? std::vector<Int4>() : det->PutBankIdList();
    const std::vector<std::string> names = det == NULL ? std::vector<std::string>() : det->PutBankName();
    const bool banks = !ids.empty();
    // One more than the largest detector id, so that id is itself a valid index; 0 without banks,
    // which leaves both lookup tables empty.
    const size_t numDetIds = (wir == NULL || !banks) ? 0 : static_cast<size_t>(wir->MaxDetId) + 1;
    std::vector<Int4> bankOf(numDetIds, -1), indexInBank(numDetIds, -1), bankSize(ids.size(), 0);
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] < 0) continue;
        // Inverts the bank lists into tables by detector id. With detectors 2 and 3 in bank 1,
        // detector 3 gets bank 1 and index 1. A detector named by two banks keeps the later one in
        // ids order, and one in no bank keeps -1.
        const std::vector<Int4> l = det->PutDetIdInBank(static_cast<UInt4>(ids[i]));
        bankSize[i] = static_cast<Int4>(l.size());
        for (size_t j = 0; j < l.size(); ++j) {
            if (l[j] < 0 || static_cast<size_t>(l[j]) >= numDetIds) continue;
            bankOf[static_cast<size_t>(l[j])] = ids[i];
            indexInBank[static_cast<size_t>(l[j])] = static_cast<Int4>(j);
        }
    }

    // num_threads needs a positive value, so a count of 0 runs as one thread.
    const int team = static_cast<int>(_NumOfMulThPirun == 0 ? 1 : _NumOfMulThPirun);
    const std::string runText = st->UInt4ToString(_runNumber);
    _MakeXaxisCache();
    for (size_t t = 0; t < tubes.size(); ++t) {
        const Tube& tube = tubes[t];
        // A negative detector id becomes the largest size_t and fails the range tests below: the
        // tube counts as unmasked and gets bank and index -1.
        const size_t did = tube.detId < 0 ? static_cast<size_t>(-1) : static_cast<size_t>(tube.detId);
        const bool masked = did < _MaskedDetIds.size() && _MaskedDetIds[did];
        ElementContainerArray* eca = new ElementContainerArray();
        HeaderBase* ah = eca->PutHeaderPointer();
        ah->Add("MASKED", masked ? 1 : 0);
        ah->Add("TYPE", std::string("PSD"));
        ah->Add("PSDID", tube.detId);
        ah->Add("DETID", tube.detId);
        if (banks) {
            ah->Add("BANKID", did < numDetIds ? bankOf[did] : -1);
            ah->Add("INDEXINBANK", did < numDetIds ? indexInBank[did] : -1);
        }
        ah->Add("MASKEDElementContainer", std::vector<Int4>(1, -1));

        const Int4 n = tube.count;
        // Each worker writes its own element, so the loop needs no lock, and the spectra end up in
        // pixel order whichever thread finishes first.
        std::vector<ElementContainer*> made(static_cast<size_t>(n), NULL);
        const std::string prefix = "Run" + runText + "(" + st->Int4ToString(tube.detId) + ",";
#pragma omp parallel for num_threads(team) schedule(static)
        for (Int4 i = 0; i < n; ++i) {
            const UInt4 p = static_cast<UInt4>(tube.head + i);
            ElementContainer* ec = new ElementContainer();
            HeaderBase* ch = ec->PutHeaderPointer();
            ch->Add("PSDID", tube.detId);
            ch->Add("DETID", tube.detId);
            ch->Add("MASKED", 0);
            ch->Add("PIXELID", static_cast<Int4>(p));
            ch->Add("Label", prefix + std::to_string(i) + ")");
            SetElementContainerReadout(p, ec, caseId);
            // The sum has to follow SetElementContainerReadout, which fills the spectrum.
            ch->Add("TotalCounts", ec->Sum());
            made[static_cast<size_t>(i)] = ec;
        }
        eca->Allocate(static_cast<UInt4>(n));
        for (Int4 i = 0; i < n; ++i) eca->Set(static_cast<UInt4>(i), made[static_cast<size_t>(i)]);
        ecm->Set(static_cast<UInt4>(t), eca);
    }
    _XaxisCacheActive = false;

    // Spectra that came out of the fill without a TOF vector get the decoder's bins for their
    // pixel. A negative pixel id is passed over, as it would turn into a huge unsigned one.
    for (UInt4 a = 0; a < ecm->PutSize(); ++a) {
        ElementContainerArray* eca = ecm->PutPointer(a);
        if (eca == NULL) continue;
        for (UInt4 c = 0; c < eca->PutSize(); ++c) {
            ElementContainer* ec = eca->PutPointer(c);
            if (ec == NULL || ec->CheckKey("TOF") == 1) continue;
            HeaderBase* ch = ec->PutHeaderPointer();
            if (ch->PutKeyLocation("PIXELID") != 1) continue;
            const Int4 p = ch->PutInt4("PIXELID");
            if (p < 0) continue;
            ec->Add("TOF", dec->PutHistBin(static_cast<UInt4>(p)), "microsec");
        }
    }

    if (banks) {
        VelkarisMessage(tag + " Create Bank Info");
        // Indexed by bank id.
        std::vector<bool> used(ids.empty() ? 0 : static_cast<size_t>(ids.back()) + 1, false);
        for (UInt4 a = 0; a < ecm->PutSize(); ++a) {
            HeaderBase* ah = ecm->PutPointer(a)->PutHeaderPointer();
            if (ah->CheckKey("BANKID") != 1) {
                VelkarisMessage(tag + "ecm(" + st->UInt4ToString(a) + ") has no key BANKID");
                continue;
            }
            const Int4 b = ah->PutInt4("BANKID");
            if (b < 0) {
                VelkarisMessage(tag + "DETID=" + st->Int4ToString(ah->PutInt4("DETID")) + " is not set in bank info");
            } else if (static_cast<size_t>(b) < used.size()) {
                used[static_cast<size_t>(b)] = true;
            }
        }
        std::vector<Int4> listIds, listSizes;
        std::vector<std::string> listNames;
        // A bank is listed when at least one tube in the matrix carries its id. Names are looked
        // up by bank id but sizes by position in ids, and a size counts the bank's whole detector
        // list, not the tubes found. The three lists stay parallel, with an empty name where none
        // is known.
        for (size_t i = 0; i < ids.size(); ++i) {
            const size_t b = static_cast<size_t>(ids[i]);
            if (ids[i] < 0 || b >= used.size() || !used[b]) continue;
            listIds.push_back(ids[i]);
            listNames.push_back(b < names.size() ? names[b] : std::string());
            listSizes.push_back(bankSize[i]);
        }
        mh->Add("BANKIDLIST", listIds);
        mh->Add("BANKNAMELIST", listNames);
        mh->Add("BANKSIZELIST", listSizes);
    }
    return 0;
}
