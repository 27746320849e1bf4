// The cases decoders over the trigger-network filter, one per raw format of
// the T0 index, under the names scripts know them by. Compiled once, in the
// library; the generic instance (T0TreatToolsBase, VelkarisFilterBase) is
// with the template itself.
#ifndef VELKARIS_VELKARISEVENTCASESDECODERINSTANCES_HH
#define VELKARIS_VELKARISEVENTCASESDECODERINSTANCES_HH

#include "reduction/cases/VelkarisFilterKwistel.hh"
#include "reduction/events/T0TreatToolsNodrik.hh"
#include "reduction/events/T0TreatToolsReadout.hh"
#include "reduction/events/T0TreatToolsReadoutWLSF32.hh"
#include "reduction/events/VelkarisEventCasesDecoderTemplate.hh"

// Nodrik converters.
typedef VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik, VelkarisFilterKwistel> VelkarisEventCasesDecoderTrig;
// WLSF32 converters.
typedef VelkarisEventCasesDecoderTemplate<T0TreatToolsReadoutWLSF32, VelkarisFilterKwistel>
    VelkarisEventCasesDecoderWLSFTrig;
// MWPC and RPMT converters.
typedef VelkarisEventCasesDecoderTemplate<T0TreatToolsReadout, VelkarisFilterKwistel>
    VelkarisEventCasesDecoderReadoutTrig;

#ifndef SWIG
extern template class VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik, VelkarisFilterKwistel>;
extern template class VelkarisEventCasesDecoderTemplate<T0TreatToolsReadoutWLSF32, VelkarisFilterKwistel>;
extern template class VelkarisEventCasesDecoderTemplate<T0TreatToolsReadout, VelkarisFilterKwistel>;
#endif

#endif
