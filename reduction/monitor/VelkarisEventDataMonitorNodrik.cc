/*
 * Compiles the monitor template for the Nodrik converter and adds the output of a single pixel's
 * spectrum, which the converter fills and the template's header methods complete.
 */
#include "reduction/monitor/VelkarisEventDataMonitorNodrik.hh"

template class VelkarisEventDataMonitorTemplate<VelkarisEventDataConverterNodrik>;

VelkarisEventDataMonitorNodrik::VelkarisEventDataMonitorNodrik()
    : VelkarisEventDataMonitorTemplate<VelkarisEventDataConverterNodrik>(8) {
    _MessageTag = "VelkarisEventDataMonitorNodrik::";
}

void VelkarisEventDataMonitorNodrik::OutputEC(ElementContainer* ec, UInt4 pixelId, UInt4 caseId) {
    // Cleared first, so that every early return leaves it false.
    isGoodStatus = false;
    if (_EDC == NULL) {
        VelkarisError(_MessageTag + " Did not set parameters (ParameterSet)");
        return;
    }
    if (ec == NULL) return;
    _EnsureRunNumber();
    _EDC->SetElementContainerNodrik(pixelId, ec, caseId);
    // A Y key still at "None" after the fill means no histogram arrived.
    if (ec->PutYKey() == "None") {
        VelkarisError(_MessageTag + "OutputEC >> no spectrum of pixel " + _Str(pixelId) + ", case " + _Str(caseId));
        return;
    }
    SetMeasTimeSliced(ec->PutHeaderPointer());
    SetKickers(ec->PutHeaderPointer(), caseId);
    isGoodStatus = true;
}
