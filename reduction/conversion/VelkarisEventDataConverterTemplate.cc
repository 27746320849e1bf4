/*
 * Instantiates the converter template over the base classes, which other units only declare
 * extern.
 */
#include "reduction/conversion/VelkarisEventDataConverterTemplate.hh"

template class VelkarisEventDataConverterTemplate<VelkarisNeutronEventDecoderBase,
                                                  VelkarisEventCasesDecoderTemplate<T0TreatToolsBase, VelkarisFilterBase> >;
