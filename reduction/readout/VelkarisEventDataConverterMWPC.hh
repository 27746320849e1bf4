// The event-data converter of MWPC detectors on the readout electronics: the
// readout converter template over the MWPC decoder, with the matrix laid out
// after the detectors' two-dimensional geometry (one array per detector
// column x, one spectrum per pixel of the column in y order) and the bank
// information of the detector information.
//
// The caller's matrix stays the caller's; its arrays and spectra are made
// here. Owns its string tools. Not copied.
#ifndef VELKARIS_VELKARISEVENTDATACONVERTERMWPC_HH
#define VELKARIS_VELKARISEVENTDATACONVERTERMWPC_HH

#include "reduction/readout/VelkarisEventDataConverterReadoutInstances.hh"

#include <string>

// The base spelled out, so the binding sees the script class behind it.
class VelkarisEventDataConverterMWPC
    : public VelkarisEventDataConverterReadoutTemplate<VelkarisReadoutMWPCEventDecoder,
                                                       VelkarisEventCasesDecoderTemplate<T0TreatToolsReadout,
                                                                                         VelkarisFilterKwistel> > {
public:
    VelkarisEventDataConverterMWPC();
    virtual ~VelkarisEventDataConverterMWPC();
    // Message tag, string tools and thread count again.
    void Initialize();

    // 0 done; -4 run keys not written (or no matrix); -3 no usable TOF binning.
    virtual Int4 _SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId = 1);

    std::string _MessageTagMWPC;
    // Team size of the matrix fill.
    UInt4 _NumOfMulThMWPC;

private:
    StringTools* _StringToolsMWPC;

    VelkarisEventDataConverterMWPC(const VelkarisEventDataConverterMWPC&);
    VelkarisEventDataConverterMWPC& operator=(const VelkarisEventDataConverterMWPC&);
};

#endif
