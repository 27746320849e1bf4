// The event-data monitor of RPMT detectors on the readout electronics: the
// monitor template over the RPMT converter; reference pulse ids are kept
// relative to the first one sorted.
#ifndef VELKARIS_VELKARISEVENTDATAMONITORRPMT_HH
#define VELKARIS_VELKARISEVENTDATAMONITORRPMT_HH

#include "reduction/monitor/VelkarisEventDataMonitorTemplate.hh"
#include "reduction/readout/VelkarisEventDataConverterRPMT.hh"

template <>
struct VelkarisMonitorIsReadout<VelkarisEventDataConverterRPMT> {
    static const bool value = true;
};

#ifndef SWIG
// Compiled once, in the library.
extern template class VelkarisEventDataMonitorTemplate<VelkarisEventDataConverterRPMT>;
#endif

class VelkarisEventDataMonitorRPMT : public VelkarisEventDataMonitorTemplate<VelkarisEventDataConverterRPMT> {
public:
    VelkarisEventDataMonitorRPMT();
};

#endif
