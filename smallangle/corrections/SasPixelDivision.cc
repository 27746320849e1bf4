/*
 * Keeps the state of one division pass: the record and the x key are read once at construction,
 * divided pixels are stored back under that key, and the extended record is written at the end.
 */
#include "smallangle/corrections/SasPixelDivision.hh"

#include "smallangle/corrections/SasPolarizationTable.hh"
#include "reduction/environment/VelkarisLogger.hh"

SasPixelDivision::SasPixelDivision(ElementContainerMatrix* ecm)
    : _Ecm(ecm), _Processed(ecm->PutHeaderPointer()->PutStringVector("DATAPROCESSED")), _Masked(0) {
    ElementContainer* first = SasFirstPixel(ecm);
    _XKey = first == NULL ? std::string("") : first->PutXKey();
}

void SasPixelDivision::Store(ElementContainer* ec, const std::vector<Double>& intensity,
                             const std::vector<Double>& error) const {
    ec->Replace("Intensity", intensity);
    ec->Replace("Error", error);
    ec->SetUnit("Intensity", "counts");
    ec->SetUnit("Error", "counts");
    ec->SetKeys(_XKey, "Intensity", "Error");
}

void SasPixelDivision::Finish(const std::string& prefix, const std::string& what, const std::string& name) {
    if (_Masked > 0)
        VelkarisWarning(prefix + std::to_string(_Masked) + " bins " + what + " are kept undivided and masked");
    // The header entry is replaced by the copy taken at construction plus this name, so no other
    // step may write the record in between.
    _Processed.push_back(name);
    _Ecm->PutHeaderPointer()->OverWrite("DATAPROCESSED", _Processed);
}
