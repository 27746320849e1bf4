/*
 * Keeps the RPMT tag, string tools and thread count, and hands them to the readout template's
 * shared matrix fill.
 */
#include "reduction/readout/VelkarisEventDataConverterRPMT.hh"

#include "reduction/environment/VelkarisEnvironment.hh"

VelkarisEventDataConverterRPMT::VelkarisEventDataConverterRPMT() : _NumOfMulThRPMT(1), _StringToolsRPMT(NULL) { Initialize(); }

VelkarisEventDataConverterRPMT::~VelkarisEventDataConverterRPMT() {
    delete _StringToolsRPMT;
    _StringToolsRPMT = NULL;
}

void VelkarisEventDataConverterRPMT::Initialize() {
    _MessageTagRPMT = "VelkarisEventDataConverterRPMT >> ";
    // The constructor nulls the pointer before calling here, so the first delete does nothing and
    // later calls do not leak.
    delete _StringToolsRPMT;
    _StringToolsRPMT = new StringTools();
    _NumOfMulThRPMT = VelkarisGetNumOfMulTh();
}

Int4 VelkarisEventDataConverterRPMT::_SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId) {
    return _FillReadout2dMatrix(ecm, caseId, _MessageTagRPMT, _StringToolsRPMT, _NumOfMulThRPMT, false);
}
