// Event-data converter of the one-dimensional readout detector: the readout
// converter template over the one-dimensional decoder, with the matrix laid
// out one array per tube (in the wiring's order: DAQ board, module, tube)
// and one spectrum per pixel of the tube, the run keys in the matrix header
// and, when the detector information was given banks, the bank keys.
//
// The caller's matrix stays the caller's; its arrays and spectra are made
// here. Owns its string tools. Not copied.
#ifndef PIRUN_PIRUNEVENTDATACONVERTERREADOUT1D_HH
#define PIRUN_PIRUNEVENTDATACONVERTERREADOUT1D_HH

#include "readout1d/PirunReadout1dEventDecoder.hh"
#include "reduction/cases/VelkarisEventCasesDecoderInstances.hh"
#include "reduction/readout/VelkarisEventDataConverterReadoutTemplate.hh"

#include <string>

// The base spelled out, so the binding sees the script class behind it.
class PirunEventDataConverterReadout1d
    : public VelkarisEventDataConverterReadoutTemplate<PirunReadout1dEventDecoder,
                                                       VelkarisEventCasesDecoderTemplate<T0TreatToolsReadout,
                                                                                         VelkarisFilterKwistel> > {
public:
    PirunEventDataConverterReadout1d();
    virtual ~PirunEventDataConverterReadout1d();
    // Message tag, string tools and thread count again.
    void Initialize();

    // 0 done; -3 no usable TOF binning or a negative conversion type (the
    // run keys already in the header); -4 no matrix.
    virtual Int4 _SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId = 1);

    std::string _MessageTagPirun;
    // Team size of the matrix fill.
    UInt4 _NumOfMulThPirun;

private:
    StringTools* _StringToolsPirun;

    PirunEventDataConverterReadout1d(const PirunEventDataConverterReadout1d&);
    PirunEventDataConverterReadout1d& operator=(const PirunEventDataConverterReadout1d&);
};

#endif
