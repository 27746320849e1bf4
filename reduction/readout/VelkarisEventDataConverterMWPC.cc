/*
 * Supplies the MWPC tag, string tools and thread count to the matrix fill shared through the
 * readout template.
 */
#include "reduction/readout/VelkarisEventDataConverterMWPC.hh"

#include "reduction/environment/VelkarisEnvironment.hh"

VelkarisEventDataConverterMWPC::VelkarisEventDataConverterMWPC() : _NumOfMulThMWPC(1), _StringToolsMWPC(NULL) { Initialize(); }

VelkarisEventDataConverterMWPC::~VelkarisEventDataConverterMWPC() {
    delete _StringToolsMWPC;
    _StringToolsMWPC = NULL;
}

void VelkarisEventDataConverterMWPC::Initialize() {
    _MessageTagMWPC = "VelkarisEventDataConverterMWPC >> ";
    // Null when the constructor calls, so nothing is freed then; a repeated call releases the
    // previous tools before replacing them.
    delete _StringToolsMWPC;
    _StringToolsMWPC = new StringTools();
    _NumOfMulThMWPC = VelkarisGetNumOfMulTh();
}

Int4 VelkarisEventDataConverterMWPC::_SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId) {
    return _FillReadout2dMatrix(ecm, caseId, _MessageTagMWPC, _StringToolsMWPC, _NumOfMulThMWPC, false);
}
