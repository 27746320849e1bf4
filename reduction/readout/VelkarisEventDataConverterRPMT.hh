// The event-data converter of RPMT detectors on the readout electronics: the
// readout converter template over the RPMT decoder, with the matrix laid out
// after the detectors' two-dimensional geometry (one array per detector
// column x, one spectrum per pixel of the column in y order) and the bank
// information of the detector information.
//
// The caller's matrix stays the caller's; its arrays and spectra are made
// here. Owns its string tools. Not copied.
#ifndef VELKARIS_VELKARISEVENTDATACONVERTERRPMT_HH
#define VELKARIS_VELKARISEVENTDATACONVERTERRPMT_HH

#include "reduction/readout/VelkarisEventDataConverterReadoutInstances.hh"

#include <string>

// The base spelled out, so the binding sees the script class behind it.
class VelkarisEventDataConverterRPMT
    : public VelkarisEventDataConverterReadoutTemplate<VelkarisReadoutRPMTEventDecoder,
                                                       VelkarisEventCasesDecoderTemplate<T0TreatToolsReadout,
                                                                                         VelkarisFilterKwistel> > {
public:
    VelkarisEventDataConverterRPMT();
    virtual ~VelkarisEventDataConverterRPMT();
    // Message tag, string tools and thread count again.
    void Initialize();

    // 0 done; -4 run keys not written (or no matrix); -3 no usable TOF binning.
    virtual Int4 _SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId = 1);

    std::string _MessageTagRPMT;
    // Team size of the matrix fill.
    UInt4 _NumOfMulThRPMT;

private:
    StringTools* _StringToolsRPMT;

    VelkarisEventDataConverterRPMT(const VelkarisEventDataConverterRPMT&);
    VelkarisEventDataConverterRPMT& operator=(const VelkarisEventDataConverterRPMT&);
};

#endif
