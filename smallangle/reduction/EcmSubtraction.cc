/*
 * Builds a new matrix holding the first input minus the given one. Subtract walks the detectors of
 * the first input, looks up the partner with the same DETID through a header search, and subtracts
 * on a copy of the array. Detectors without a usable partner are missing from the result, so its
 * array indices need not match those of the input.
 */
#include "smallangle/reduction/EcmSubtraction.hh"

#include "core/SearchInHeader.hh"
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/VelkarisLogger.hh"

#include <iostream>
#include <vector>

EcmSubtraction::EcmSubtraction() : _MessageTag("ECM subtraction>> ") {}

EcmSubtraction::EcmSubtraction(ElementContainerMatrix* ecm) : _MessageTag("ECM subtraction>> ") {
    if (ecm != NULL) SetInputP(ecm);
}

EcmSubtraction::~EcmSubtraction() {}

Bool EcmSubtraction::Subtract(ElementContainerMatrix* sub) {
    if (_Inputs.empty() || _Inputs[0] == NULL) {
        VelkarisError(_MessageTag + "Subtract >> no matrix to subtract from");
        return false;
    }
    if (sub == NULL) {
        VelkarisError(_MessageTag + "Subtract >> no matrix to subtract");
        return false;
    }
    ElementContainerMatrix* in = _Inputs[0];
    ElementContainerMatrix* res = new ElementContainerMatrix(in->PutHeader());
    // Stored before the loop, so an output exists even when no detector finds a partner.
    _Outputs.push_back(res);
    HeaderBase* rh = res->PutHeaderPointer();
    std::vector<std::string> done;
    if (rh->CheckKey(VELKARIS_KEY_HEAD_DATAPROCESSED) == 1) done = rh->PutStringVector(VELKARIS_KEY_HEAD_DATAPROCESSED);

    Bool allPaired = true;
    std::cout << _MessageTag << "Processing " << std::flush;
    SearchInHeader search(sub);
    for (UInt4 i = 0; i < in->PutSize(); ++i) {
        std::cout << "." << std::flush;
        ElementContainerArray* a = in->PutPointer(i);
        if (a == NULL) continue;
        HeaderBase* ah = a->PutHeaderPointer();
        // A detector without a DETID is searched for as -1.
        const Int4 id = ah->CheckKey(VELKARIS_KEY_HEAD_DETID) == 1 ? ah->PutInt4(VELKARIS_KEY_HEAD_DETID) : -1;
        std::vector<std::vector<UInt4> > hits;
        if (search.SearchArray(VELKARIS_KEY_HEAD_DETID, id)) hits = search.PutResults();
        // Only the first hit counts, and its index is checked against the size before the pointer
        // is fetched.
        if (hits.empty() || hits[0].empty() || hits[0][0] >= sub->PutSize() || sub->PutPointer(hits[0][0]) == NULL) {
            std::cout << "Not found. DETID " << id << std::endl;
            // A missing partner is only reported; unlike a differing pixel count it does not turn
            // the return value to false.
            continue;
        }
        ElementContainerArray* b = sub->PutPointer(hits[0][0]);
        if (a->PutSize() != b->PutSize()) {
            // The pair cannot be subtracted pixel by pixel: the detector is left out.
            std::cerr << "Sorry, the calculation in the operator-= failed." << std::endl;
            allPaired = false;
            continue;
        }
        ElementContainerArray* d = new ElementContainerArray(*a);
        *d -= *b;
        // The header is put back after the subtraction, so the result carries the one of the first
        // input whatever the operator did to it.
        d->InputHeader(a->PutHeader());
        res->AddPointer(d);
    }
    std::cout << std::endl;
    done.push_back("EcmSubtraction");
    rh->OverWrite(VELKARIS_KEY_HEAD_DATAPROCESSED, done);
    return allPaired;
}
