// The converter template over the Nodrik decoder and the trigger-network
// cases decoder, under the name scripts know it by; the Nodrik converters
// derive from it. Compiled once, in the library; the sample instance is with
// the template itself.
#ifndef VELKARIS_VELKARISEVENTDATACONVERTERINSTANCES_HH
#define VELKARIS_VELKARISEVENTDATACONVERTERINSTANCES_HH

#include "reduction/cases/VelkarisEventCasesDecoderInstances.hh"
#include "reduction/conversion/VelkarisEventDataConverterTemplate.hh"
#include "reduction/events/VelkarisNodrikEventDecoderBase.hh"

typedef VelkarisEventDataConverterTemplate<VelkarisNodrikEventDecoderBase, VelkarisEventCasesDecoderTrig>
    VelkarisEventDataConvNodrik;

#ifndef SWIG
extern template class VelkarisEventDataConverterTemplate<VelkarisNodrikEventDecoderBase,
                                                         VelkarisEventCasesDecoderTrig>;
#endif

#endif
