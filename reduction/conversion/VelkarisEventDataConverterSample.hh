// The converter template over the interface bases: the pattern of a
// converter for a new detector family, which replaces the decoder by its
// own (derived from VelkarisNeutronEventDecoderBase) and, for trigger
// cases, the filter by one derived from VelkarisFilterBase. Over the bases
// it reads files and T0 indexes but counts nothing, since the base decoder
// recognises no record. Everything is the template's.
#ifndef VELKARIS_VELKARISEVENTDATACONVERTERSAMPLE_HH
#define VELKARIS_VELKARISEVENTDATACONVERTERSAMPLE_HH

#include "reduction/conversion/VelkarisEventDataConverterTemplate.hh"

#include <string>

typedef VelkarisEventDataConverterTemplate<VelkarisNeutronEventDecoderBase,
                                           VelkarisEventCasesDecoderTemplate<T0TreatToolsBase, VelkarisFilterBase> >
    VelkarisEventDataConverterSampleBase;

class VelkarisEventDataConverterSample : public VelkarisEventDataConverterSampleBase {
public:
    VelkarisEventDataConverterSample() {}
    ~VelkarisEventDataConverterSample() {}

    // Where a family's converter keeps its own message prefix; unused here.
    std::string _MessageTagSample;

private:
    VelkarisEventDataConverterSample(const VelkarisEventDataConverterSample&);
    VelkarisEventDataConverterSample& operator=(const VelkarisEventDataConverterSample&);
};

#endif
