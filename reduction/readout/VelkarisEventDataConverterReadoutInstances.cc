/*
 * Compiles the converter templates for the three readout decoders into one object, as the
 * definitions behind the header's extern template declarations. The two lists have to agree
 * argument for argument, or a unit that uses a declared member fails to link.
 */
#include "reduction/readout/VelkarisEventDataConverterReadoutInstances.hh"

// The base template is instantiated by itself because instantiating a derived class explicitly
// does not do so for inherited members.
template class VelkarisEventDataConverterTemplate<VelkarisReadoutMWPCEventDecoder, VelkarisEventCasesDecoderReadoutTrig>;
template class VelkarisEventDataConverterTemplate<VelkarisReadoutRPMTEventDecoder, VelkarisEventCasesDecoderReadoutTrig>;
template class VelkarisEventDataConverterTemplate<VelkarisReadoutWLSF32EventDecoder, VelkarisEventCasesDecoderWLSFTrig>;
template class VelkarisEventDataConverterReadoutTemplate<VelkarisReadoutMWPCEventDecoder,
                                                         VelkarisEventCasesDecoderReadoutTrig>;
template class VelkarisEventDataConverterReadoutTemplate<VelkarisReadoutRPMTEventDecoder,
                                                         VelkarisEventCasesDecoderReadoutTrig>;
template class VelkarisEventDataConverterReadoutTemplate<VelkarisReadoutWLSF32EventDecoder,
                                                         VelkarisEventCasesDecoderWLSFTrig>;
template class VelkarisEventDataConverterReadoutWLSF32Template<VelkarisReadoutWLSF32EventDecoder,
                                                               VelkarisEventCasesDecoderWLSFTrig>;
