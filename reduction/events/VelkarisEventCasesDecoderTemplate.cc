/*
 * Compiles the generic decoder instance that the header declares as extern.
 */
#include "reduction/events/VelkarisEventCasesDecoderTemplate.hh"

template class VelkarisEventCasesDecoderTemplate<T0TreatToolsBase, VelkarisFilterBase>;
