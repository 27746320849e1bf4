// The event-data converter of WLSF32 scintillator detectors: the WLSF32
// readout template over the WLSF32 decoder, with the matrix of the MWPC and
// RPMT converters except that an array names its column "YPOS", a spectrum
// gives "XPOS" before "YPOS", and the matrix header carries no bank lists.
// The analysis mode is set on the decoder (PutEventDecoder()->SetAnaModeReadout32).
//
// The caller's matrix stays the caller's. Owns its string tools. Not copied.
#ifndef VELKARIS_VELKARISEVENTDATACONVERTERWLSF32_HH
#define VELKARIS_VELKARISEVENTDATACONVERTERWLSF32_HH

#include "reduction/readout/VelkarisEventDataConverterReadoutInstances.hh"

#include <string>

class VelkarisEventDataConverterWLSF32
    : public VelkarisEventDataConverterReadoutWLSF32Template<
          VelkarisReadoutWLSF32EventDecoder, VelkarisEventCasesDecoderTemplate<T0TreatToolsReadoutWLSF32,
                                                                               VelkarisFilterKwistel> > {
public:
    VelkarisEventDataConverterWLSF32();
    virtual ~VelkarisEventDataConverterWLSF32();
    void Initialize();

    // 0 done; -4 run keys not written (or no matrix); -3 no usable TOF binning.
    virtual Int4 _SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId = 1);

    std::string _MessageTagWLSF32;

private:
    StringTools* _StringToolsWLSF32;

    VelkarisEventDataConverterWLSF32(const VelkarisEventDataConverterWLSF32&);
    VelkarisEventDataConverterWLSF32& operator=(const VelkarisEventDataConverterWLSF32&);
};

#endif
