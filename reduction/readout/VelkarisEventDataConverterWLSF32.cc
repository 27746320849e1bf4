#include "reduction/readout/VelkarisEventDataConverterWLSF32.hh"

VelkarisEventDataConverterWLSF32::VelkarisEventDataConverterWLSF32() : _StringToolsWLSF32(NULL) { Initialize(); }

VelkarisEventDataConverterWLSF32::~VelkarisEventDataConverterWLSF32() {
    delete _StringToolsWLSF32;
    _StringToolsWLSF32 = NULL;
}

void VelkarisEventDataConverterWLSF32::Initialize() {
    _MessageTagWLSF32 = "VelkarisEventDataConverterWLSF32 >> ";
    delete _StringToolsWLSF32;
    _StringToolsWLSF32 = new StringTools();
}

Int4 VelkarisEventDataConverterWLSF32::_SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId) {
    // The team of the converter template: this converter keeps no thread count of its own.
    return _FillReadout2dMatrix(ecm, caseId, _MessageTagWLSF32, _StringToolsWLSF32, _NumOfMulTh, true);
}
