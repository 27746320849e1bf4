// The readout converter templates over the three readout decoders, under the
// names scripts know them by; the MWPC, RPMT and WLSF32 converters derive
// from them. Compiled once, in the library.
#ifndef VELKARIS_VELKARISEVENTDATACONVERTERREADOUTINSTANCES_HH
#define VELKARIS_VELKARISEVENTDATACONVERTERREADOUTINSTANCES_HH

#include "reduction/cases/VelkarisEventCasesDecoderInstances.hh"
#include "reduction/events/VelkarisReadoutMWPCEventDecoder.hh"
#include "reduction/events/VelkarisReadoutRPMTEventDecoder.hh"
#include "reduction/events/VelkarisReadoutWLSF32EventDecoder.hh"
#include "reduction/readout/VelkarisEventDataConverterReadoutTemplate.hh"
#include "reduction/readout/VelkarisEventDataConverterReadoutWLSF32Template.hh"

// Still abstract, because the template leaves _SetElementContainerMatrix pure virtual; a derived
// class has to supply the fill before an object can be made.
typedef VelkarisEventDataConverterReadoutTemplate<VelkarisReadoutMWPCEventDecoder,
                                                  VelkarisEventCasesDecoderReadoutTrig>
    VelkarisEventDataConvReadoutMWPC;
typedef VelkarisEventDataConverterReadoutTemplate<VelkarisReadoutRPMTEventDecoder,
                                                  VelkarisEventCasesDecoderReadoutTrig>
    VelkarisEventDataConvReadoutRPMT;
// Pairs its decoder with the WLSF trigger cases decoder, not the ReadoutTrig one of the two
// aliases above; the pair is part of the type, so changing it here means changing the matching
// extern and instantiation lines too.
typedef VelkarisEventDataConverterReadoutTemplate<VelkarisReadoutWLSF32EventDecoder,
                                                  VelkarisEventCasesDecoderWLSFTrig>
    VelkarisEventDataConvReadoutTemp;
// Same decoder pair as the alias above but a different template, hence a separate type with its
// own instantiation.
typedef VelkarisEventDataConverterReadoutWLSF32Template<VelkarisReadoutWLSF32EventDecoder,
                                                        VelkarisEventCasesDecoderWLSFTrig>
    VelkarisEventDataConvReadoutWLSF32Temp;

#ifndef SWIG
// These declarations stop each including unit from instantiating the non-inline members again; the
// code comes from the matching definitions in the instances source. A new combination needs a line
// in both places. The guard hides them from SWIG, while the typedefs above stay visible to it.
extern template class VelkarisEventDataConverterTemplate<VelkarisReadoutMWPCEventDecoder,
                                                         VelkarisEventCasesDecoderReadoutTrig>;
extern template class VelkarisEventDataConverterTemplate<VelkarisReadoutRPMTEventDecoder,
                                                         VelkarisEventCasesDecoderReadoutTrig>;
extern template class VelkarisEventDataConverterTemplate<VelkarisReadoutWLSF32EventDecoder,
                                                         VelkarisEventCasesDecoderWLSFTrig>;
// Declared besides the converter template lines above, since an extern declaration covers a
// class's own members and not those it inherits.
extern template class VelkarisEventDataConverterReadoutTemplate<VelkarisReadoutMWPCEventDecoder,
                                                                VelkarisEventCasesDecoderReadoutTrig>;
extern template class VelkarisEventDataConverterReadoutTemplate<VelkarisReadoutRPMTEventDecoder,
                                                                VelkarisEventCasesDecoderReadoutTrig>;
extern template class VelkarisEventDataConverterReadoutTemplate<VelkarisReadoutWLSF32EventDecoder,
                                                                VelkarisEventCasesDecoderWLSFTrig>;
extern template class VelkarisEventDataConverterReadoutWLSF32Template<VelkarisReadoutWLSF32EventDecoder,
                                                                      VelkarisEventCasesDecoderWLSFTrig>;
#endif

#endif
